// The station's device routines: its private folder, the ports' line settings, opening and
// releasing the scale and reader, the search for the scale's port and the socket check.
#include "RotinasPorta.h"

#include "ControllerServer.h"
#include "DevicesLogging.h"
#include "Legendas.h"
#include "LeituraLinha.h"
#include "PerifericoStatements.h"
#include "Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTcpServer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Built once on the first call and shared by reference. ConfiguraLinha only tests membership, so
// the order of the rates has no effect.
const QList<qint32> &TaxasBalanca()
{
    static const QList<qint32> t {
        110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return t;
}

// Shorter than the scale's table: 115200 is accepted for a scale, while a reader set to 115200
// keeps the rate its port already has.
const QList<qint32> &TaxasLeitor()
{
    static const QList<qint32> t {2400, 4800, 9600, 14400, 19200, 38400};
    return t;
}

void Avisa(AvisosOperador &avisos, const QString &texto)
{
    // Appends and shows nothing itself, so several warnings from one operation reach the caller in
    // the order they arose.
    avisos.append({trumo::kCaptionAdvertencia, texto});
}

// A TCP port as the settings keep it: a signed 16-bit number, so ports above 32767 arrive
// negative. The bits are the port's.
quint16 PortaTcp(qint16 valor)
{
    // A stored -25536 becomes 65536 - 25536 = 40000; 0 stays 0, which AbrePortaBalanca takes as
    // "not informed".
    return static_cast<quint16>(valor);
}

QString ErroSistema(int codigo)
{
    // The text comes in the locale's encoding and is copied at once, because strerror may reuse
    // its buffer. Callers must pass an errno that no later call has overwritten.
    return QString::fromLocal8Bit(std::strerror(codigo));
}

// The private folder must be a real folder of this user that nobody else may enter: anything
// planted in its place is refused, never followed. Empty when it is (made) so, else why not.
QString GarantePastaPrivada(const QString &pasta)
{
    const QByteArray nativo = QFile::encodeName(pasta);
    struct stat st
    {
    };
    // lstat describes the name itself, so a link is seen as a link and not as its target. Only
    // ENOENT leads to creating the folder; another failure, such as a parent that may not be
    // searched, is reported.
    if (::lstat(nativo.constData(), &st) != 0) {
        if (errno != ENOENT)
            return QStringLiteral("Pasta privada %1 inacessível: %2").arg(pasta, ErroSistema(errno));
        const QString pai = QFileInfo(pasta).path();
        // Missing parents get the default permissions; only the last folder is made with 0700, by
        // the mkdir below.
        if (!QDir().mkpath(pai))
            return QStringLiteral("Pasta %1 não pôde ser criada").arg(pai);
        // EEXIST is let through because another process may create the folder after the first
        // lstat. Whatever now stands there goes through the same checks below.
        if (::mkdir(nativo.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("Pasta privada %1 não pôde ser criada: %2").arg(pasta, ErroSistema(errno));
        // The failed lstat left nothing usable in st, so the checks below need this second
        // reading.
        if (::lstat(nativo.constData(), &st) != 0)
            return QStringLiteral("Pasta privada %1 inacessível: %2").arg(pasta, ErroSistema(errno));
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("Pasta privada %1 recusada: é um atalho").arg(pasta);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("Pasta privada %1 recusada: não é uma pasta").arg(pasta);
    // The owner is compared before the mode is touched, so a folder of another user is refused and
    // not changed.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("Pasta privada %1 recusada: pertence a outro usuário").arg(pasta);
    // The mask takes in the setuid, setgid and sticky bits too: 0755 and 02700 both differ from
    // 0700 and are reset.
    if ((st.st_mode & 07777) != 0700) {
        // Through the folder itself, not its name: a link swapped in meanwhile is not followed.
        const int fd = ::open(nativo.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool fechada = fd >= 0 && ::fchmod(fd, 0700) == 0;
        // Kept before close, which may change errno; it is used only when the open or the fchmod
        // failed.
        const int codigo = errno;
        if (fd >= 0)
            ::close(fd);
        if (!fechada)
            return QStringLiteral("Pasta privada %1 aberta a outros usuários: %2").arg(pasta, ErroSistema(codigo));
    }
    return QString();
}

// Loads a port's settings from PORT.INI in the private folder, when there is one to read.
void LeConfiguracaoPorta(SerialPort *porta)
{
    // The folder ends in "/", so the file name can simply be appended. An empty result was already
    // logged by PastaPrivada.
    const QString pasta = PastaPrivada();
    if (pasta.isEmpty())
        return;
    const QString arquivo = pasta + kArquivoPortas;
    // A missing file gives no reason for refusal, so loadSettings is also called when PORT.INI
    // does not exist yet.
    const QString motivo = MotivoArquivoRecusado(arquivo);
    if (!motivo.isEmpty()) {
        qCWarning(lcPorts).noquote() << "configuração da porta não lida:" << motivo;
        return;
    }
    porta->loadSettings(arquivo);
}

} // namespace

QString MensagemPortaInexistente(const QString &porta)
{
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(porta);
}

QString MensagemSocketNaoAberto(const QString &ip, int porta, const QString &erro)
{
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"%1:%2\r%3").arg(ip).arg(porta).arg(erro);
}

QString MensagemDispositivoDesconhecido()
{
    return QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
}

QString PastaPrivada(QString *erro)
{
    // The variable may hold several folders separated by colons: "/var/lib/a:/var/lib/b" gives
    // "/var/lib/a".
    QString pasta = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    if (pasta.isEmpty()) {
        QString estado = qEnvironmentVariable("XDG_STATE_HOME");
        // An unset variable gives an empty text, which is not absolute either, so one test covers
        // both cases.
        if (!QDir::isAbsolutePath(estado)) // relative ones are to be ignored
            estado = QDir::homePath() + QStringLiteral("/.local/state");
        pasta = estado + QStringLiteral("/trumo-estacao");
    }
    // Also removes a trailing slash. With one, lstat would follow a link and the link check in
    // GarantePastaPrivada would not see it.
    pasta = QDir::cleanPath(pasta);
    // The folder is checked again on every call, so a change made while the station runs is
    // noticed at the next use.
    const QString motivo = GarantePastaPrivada(pasta);
    if (!motivo.isEmpty()) {
        qCWarning(lcPorts).noquote() << motivo;
        if (erro)
            *erro = motivo;
        return QString();
    }
    return pasta + QLatin1Char('/');
}

QString MotivoArquivoRecusado(const QString &caminho)
{
    struct stat st
    {
    };
    // Missing is acceptable because the caller may be about to create the file; other lstat
    // failures become the reason.
    if (::lstat(QFile::encodeName(caminho).constData(), &st) != 0)
        return errno == ENOENT ? QString() : QStringLiteral("%1 inacessível: %2").arg(caminho, ErroSistema(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 é um atalho: não é seguido").arg(caminho);
    // Also turns away folders, devices and named pipes, where reading or writing would not behave
    // as with a settings file.
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 não é um arquivo comum").arg(caminho);
    return QString();
}

bool PortaExiste(const QString &nome)
{
    const QString caminho = CaminhoPorta(nome);
    if (caminho.isEmpty())
        return false;
    // A short trial open: O_NONBLOCK avoids waiting for a carrier signal, and O_NOCTTY keeps the
    // device from becoming the process's controlling terminal. The descriptor is closed before the
    // answer is returned, so the port's own open comes later.
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An ordinary file or /dev/null can be opened too; isatty leaves only terminal devices.
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

void ConfiguraLinha(SerialPort &porta, qint32 baud, qint32 dados, double parada, TParidadePeriferico paridade,
    TControleFluxo fluxo, TabelaBaud tabela)
{
    const QList<qint32> &taxas = tabela == TabelaBaud::Balanca ? TaxasBalanca() : TaxasLeitor();
    if (taxas.contains(baud))
        porta.setBaudRate(baud);
    // The values of QSerialPort::DataBits are the bit counts themselves, so the cast is valid only
    // inside this range.
    if (dados >= 5 && dados <= 8)
        porta.setDataBits(QSerialPort::DataBits(dados));
    // The exact comparison works because 1.0 and 1.5 have exact binary forms. Any other value, 0
    // included, gives two stop bits.
    porta.setStopBits(parada == 1.0 ? QSerialPort::OneStop
            : parada == 1.5         ? QSerialPort::OneAndHalfStop
                                    : QSerialPort::TwoStop);
    switch (paridade) {
    case ppNenhum:
        porta.setParity(QSerialPort::NoParity);
        break;
    case ppPar:
        porta.setParity(QSerialPort::EvenParity);
        break;
    case ppImpar:
        porta.setParity(QSerialPort::OddParity);
        break;
    case ppMarca:
        porta.setParity(QSerialPort::MarkParity);
        break;
    // Takes every value not listed above, so a number outside the known settings also selects
    // space parity.
    default:
        porta.setParity(QSerialPort::SpaceParity);
        break;
    }
    porta.setFlowControl(fluxo == cfHardware ? QSerialPort::HardwareControl
            : fluxo == cfSoftware            ? QSerialPort::SoftwareControl
                                             : QSerialPort::NoFlowControl);
}

bool AbrePortaBalanca(QObject *dispositivo, TParametrizacaoPeriferico p, AvisosOperador &avisos)
{
    // Comes before any new setting: closing a connected port writes its current settings to
    // PORT.INI, and doing it later would store the new ones instead.
    FechaPeriferico(dispositivo);

    if (auto *porta = qobject_cast<SerialPort *>(dispositivo)) {
        if (p.Parametrizado) {
            porta->setPortName(p.PortaComunicacao);
            ConfiguraLinha(
                *porta, p.BitsSegundos, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo, TabelaBaud::Balanca);
        } else {
            LeConfiguracaoPorta(porta);
        }
        // With no port name configured the answer is false without a warning, unlike a name whose
        // device is missing.
        if (p.PortaComunicacao.isEmpty())
            return false;
        if (!PortaExiste(p.PortaComunicacao)) {
            Avisa(avisos, MensagemPortaInexistente(p.PortaComunicacao));
            return false;
        }
        if (!porta->open())
            return false;
        // Drops what the buffers hold, so the first weight is not read from old bytes.
        porta->clearBuffers();
        return true;
    }

    if (auto *socket = qobject_cast<QTcpSocket *>(dispositivo)) {
        // connectToHost needs an unconnected socket; abort ends any earlier attempt at once.
        socket->abort();
        const quint16 tcp = PortaTcp(p.balancaIpPorta);
        if (p.balancaIP.trimmed().isEmpty() || tcp == 0) {
            Avisa(avisos,
                MensagemSocketNaoAberto(
                    p.balancaIP, tcp, QStringLiteral("Endereço ou porta da balança não informados.")));
            return false;
        }
        qCInfo(lcScale).noquote() << "conectando à balança em" << p.balancaIP << ":" << tcp;
        // ClientSocket has its own open, and VerificaConexaoSocket later asks the same class for
        // host and port to word its warning.
        if (auto *cliente = qobject_cast<ClientSocket *>(socket))
            cliente->open(p.balancaIP.trimmed(), tcp);
        else
            socket->connectToHost(p.balancaIP.trimmed(), tcp);
        return false;
    }

    // qobject_cast gives nullptr for a null object too, so a missing device also ends here.
    Avisa(avisos, MensagemDispositivoDesconhecido());
    return false;
}

bool AbrePortaLeitor(QObject *dispositivo, PacketSplitter *pacote, TParametrizacaoPeriferico p, AvisosOperador &avisos)
{
    FechaPeriferico(dispositivo);
    auto *porta = qobject_cast<SerialPort *>(dispositivo);
    if (!porta) {
        Avisa(avisos, MensagemDispositivoDesconhecido());
        return false;
    }
    // The file is loaded before the existence check because it supplies the port name. Only the
    // local copy of the settings is changed, not the caller's.
    if (!p.Parametrizado) {
        LeConfiguracaoPorta(porta);
        p.PortaComunicacaoLeitor = porta->portName();
    }
    // For a port set by parameters this comes before the port is renamed or configured, so a
    // missing device leaves it as it was.
    if (!PortaExiste(p.PortaComunicacaoLeitor)) {
        Avisa(avisos, MensagemPortaInexistente(p.PortaComunicacaoLeitor));
        return false;
    }
    if (p.Parametrizado) {
        porta->setPortName(p.PortaComunicacaoLeitor);
        ConfiguraLinha(*porta, p.BitsSegundosLeitor, p.BitsDadosLeitor, p.BitsParadaLeitor, p.ParidadeLeitor,
            p.ControleFluxoLeitor, TabelaBaud::Leitor);
    }
    // The splitter is attached before the port opens, so its start and stop texts are in place
    // when the first bytes arrive. It may be null.
    if (pacote) {
        pacote->setPort(porta);
        pacote->setStartString(p.StringInicioLeitor);
        pacote->setStopString(p.StringFimLeitor);
    }
    if (!porta->open())
        return false;
    porta->clearBuffers();
    return true;
}

void GravaConfiguracaoPorta(QObject *dispositivo, const QString &pasta, const QString &arquivo)
{
    auto *porta = qobject_cast<SerialPort *>(dispositivo);
    if (!porta)
        return;
    const QString destino = pasta.trimmed().isEmpty() ? PastaPrivada() : pasta;
    if (destino.isEmpty())
        return;
    // The settings are written by name (a temporary file renamed over it, which would follow a
    // link there): a link is refused first.
    const QString caminho = QDir(destino).filePath(arquivo);
    const QString motivo = MotivoArquivoRecusado(caminho);
    if (!motivo.isEmpty()) {
        qCWarning(lcPorts).noquote() << "configuração da porta não gravada:" << motivo;
        return;
    }
    porta->storeSettings(caminho);
}

void FechaPeriferico(QObject *dispositivo)
{
    if (auto *porta = qobject_cast<SerialPort *>(dispositivo)) {
        // A port that is not open returns before the settings are stored, so PORT.INI keeps what
        // the last open port left there.
        if (!porta->connected())
            return;
        GravaConfiguracaoPorta(porta, QString(), kArquivoPortas);
        porta->clearBuffers();
        porta->close();
    } else if (auto *socket = qobject_cast<QTcpSocket *>(dispositivo)) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return;
        // disconnectFromHost may linger to send pending data; the abort that follows ends that
        // wait and drops whatever is still unsent.
        socket->disconnectFromHost();
        socket->abort();
    } else if (auto *servidor = qobject_cast<QTcpServer *>(dispositivo)) {
        // closeAll runs whether or not the server is listening, while a plain server is closed
        // only when it listens.
        if (auto *controlador = qobject_cast<ControllerServer *>(servidor))
            controlador->closeAll();
        else if (servidor->isListening())
            servidor->close();
    }
}

QString TestaPorta(SerialPort *porta, const QString &nome)
{
    if (!porta)
        return QString();
    // Closes directly and not through FechaPeriferico, which would write the port's settings to
    // PORT.INI for each name tried.
    porta->close();
    porta->setPortName(nome);
    if (!porta->open())
        return QString();
    // A silent port costs about 31 x 4 = 124 ms, so twenty silent candidates take roughly 2.5
    // seconds on the calling thread.
    for (int i = 0; i < 31; ++i) {
        const QByteArray lidos = porta->probe(4, 1024);
        if (!lidos.isEmpty())
            return DeAnsi(lidos);
        if (!porta->connected())
            break;
    }
    return QString();
}

QStringList PortasCandidatas()
{
    const QString definidas = qEnvironmentVariable(kVariavelPortasCandidatas);
    if (!definidas.trimmed().isEmpty()) {
        QStringList nomes;
        // " COM3; /dev/ttyUSB0,," gives "COM3" and "/dev/ttyUSB0". A value made only of separators
        // is not blank, so it gives an empty list and no other port is tried.
        for (const QString &n : definidas.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty())
                nomes << n.trimmed();
        return nomes;
    }
    QStringList nomes;
    QStringList caminhos;
    for (int i = 1; i <= 20; ++i) {
        nomes << QStringLiteral("COM%1").arg(i);
        // Kept beside the names so that a device already covered by a COM name is not tried again
        // under its system path.
        caminhos << CaminhoPorta(nomes.last());
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (!caminhos.contains(info.systemLocation())) {
            nomes << info.systemLocation();
            caminhos << info.systemLocation();
        }
    }
    return nomes;
}

void DetectaPortaBalanca(const TParametrizacaoPeriferico &p, SerialPort *porta, AvisosOperador &avisos)
{
    if (p.detectar_porta_serial != 1 || !porta)
        return;
    QString lido = TestaPorta(porta, porta->portName());
    // Stays empty when the port's own name answers; that is how the end of the search tells this
    // case from a port found among the candidates.
    QString achada;
    if (lido.isEmpty()) {
        for (const QString &nome : PortasCandidatas()) {
            // A successful trial leaves the port open under the found name, so the loop must stop
            // at the first answer.
            lido = TestaPorta(porta, nome);
            if (!lido.isEmpty()) {
                achada = nome;
                break;
            }
        }
    }
    if (lido.isEmpty()) {
        qCWarning(lcScale) << "nenhuma porta respondeu à busca da balança";
        avisos.append({kCaptionAviso, kMensagemBalancaNaoLocalizada});
        return;
    }
    if (achada.isEmpty()) {
        qCInfo(lcScale).noquote() << "balança responde na porta configurada" << porta->portName();
        return;
    }
    qCInfo(lcScale).noquote() << "balança encontrada na porta" << achada;
    // "com3" and "COM3" count as the same port, so the database is written only for a real change.
    if (achada.compare(p.PortaComunicacao, Qt::CaseInsensitive) != 0)
        GravaPortaDetectada(p, achada);
}

void GravaPortaDetectada(const TParametrizacaoPeriferico &p, const QString &porta)
{
    if (porta.trimmed().isEmpty())
        return;
    db::Query q(QStringLiteral("data_base"));
    q.setSql(QString::fromUtf8(devices::sql::GravaPortaDetectada));
    q.setReal(QStringLiteral("p_id_parametro_balanca_item"), p.id_parametro_balanca_item.toDouble());
    q.setText(QStringLiteral("p_porta"), porta);
    q.open();
    // Logged after the query, so a failure that throws leaves no line saying the port was stored.
    qCInfo(lcScale).noquote() << "porta" << porta << "gravada para o item" << p.id_parametro_balanca_item.toDouble();
}

bool VerificaConexaoSocket(QTcpSocket *socket, AvisosOperador &avisos)
{
    if (!socket)
        return false;
    // The state is tested before each wait, so a connection made during the first 300 ms skips the
    // second wait.
    for (int i = 0; i < 2 && socket->state() != QAbstractSocket::ConnectedState; ++i)
        socket->waitForConnected(300);
    if (socket->state() == QAbstractSocket::ConnectedState)
        return true;
    // Away from the connected state Qt reports peer port 0, so a ClientSocket is asked for the
    // address it was given.
    QString host = socket->peerName();
    int porta = socket->peerPort();
    if (auto *cliente = qobject_cast<ClientSocket *>(socket)) {
        host = cliente->host();
        porta = cliente->port();
    }
    Avisa(avisos,
        QStringLiteral("Porta de Comunicação parametrizada \"%1:%2\" não existe ou está indisponível.")
            .arg(host)
            .arg(porta));
    return false;
}
