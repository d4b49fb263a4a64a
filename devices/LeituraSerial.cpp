// The serial line's reading: the window's reader and scale devices and their queues, their set-up
// from the peripheral settings, and reading each box's label and weight on the reading thread.
#include "LeituraSerial.h"

#include "DevicesLogging.h"
#include "Errors.h"
#include "LeituraLinha.h"
#include "PerifericoStatements.h"
#include "Query.h"
#include "Rotinas.h"
#include "RotinasPorta.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <exception>

namespace {

// How long a wait for the reader sleeps before it looks at the stop request again, should a
// wake-up have come just before the wait began.
constexpr int kVigiaMs = 1000;

const QString kMensagemSemBalanca
    = QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.");
const QString kMensagemSemPortaSerial
    = QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique.");
const QString kCaptionErro = QStringLiteral("Erro");

// A code as the one character of the ANSI code page it stands for; empty for 0.
QString CaracterDeCodigo(int codigo)
{
    if (codigo <= 0)
        return QString();
    if (codigo <= 255)
        return DeAnsi(QByteArray(1, char(codigo)));
    return QString(QChar(codigo));
}

// Runs f on the thread of `dono`: at once when already there, else queued (the caller does not
// wait for it).
template <typename F> void NaThreadDe(QObject *dono, F f)
{
    if (QThread::currentThread() == dono->thread())
        f();
    else
        QMetaObject::invokeMethod(dono, std::move(f), Qt::QueuedConnection);
}

} // namespace

QString PesoEmGramas(const QString &pesoKg)
{
    bool ok = false;
    const double kg = pesoKg.isEmpty() ? 0 : LeNumeroRegional(pesoKg, &ok);
    return ok ? NumeroRegional(kg * 1000) : QString();
}

// --- DispositivosSerial -------------------------------------------------------------------

DispositivosSerial::DispositivosSerial(QObject *parent)
    : QObject(parent), ComPortLeitor(new SerialPort(lcReader, lcReaderWire, this)),
      DataPacketLeitor(new PacketSplitter(lcReader, this)), ComPortBalanca(new SerialPort(lcScale, lcScaleWire, this)),
      DataPacketBalanca(new PacketSplitter(lcScale, this)), ssClientBalanca(new ClientSocket(this))
{
    connect(DataPacketLeitor, &PacketSplitter::packet, this, &DispositivosSerial::DataPacketLeitorPacket);
    connect(DataPacketBalanca, &PacketSplitter::packet, this, &DispositivosSerial::DataPacketBalancaPacket);
    connect(ssClientBalanca, &QTcpSocket::readyRead, this, &DispositivosSerial::ssClientBalancaRead);
    // Socket errors raise nothing: a scale that sends nothing leaves the weighing without weight.
    connect(ssClientBalanca, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        qCInfo(lcScale).noquote() << "balança em rede:" << ssClientBalanca->errorString();
    });
    acompanha(ComPortLeitor, QStringLiteral("leitor"), QStringLiteral("Leitor de etiquetas desconectado"),
        QStringLiteral("Leitor de etiquetas reconectado"));
    acompanha(ComPortBalanca, QStringLiteral("balanca"), QStringLiteral("Balança desconectada"),
        QStringLiteral("Balança reconectada"));
    acompanha(ssClientBalanca, QStringLiteral("balanca"));
}

void DispositivosSerial::acompanha(
    SerialPort *porta, const QString &chave, const QString &perdido, const QString &devolvido)
{
    connect(porta, &SerialPort::lost, this, [this, porta, chave, perdido](const QString &erro) {
        const QString texto = QStringLiteral("%1 (porta %2) - reconectando...").arg(perdido, porta->portName());
        emit alerta(chave, texto);
        if (!erro.isEmpty())
            emit aviso(QStringLiteral("Porta %1: %2").arg(porta->portName(), erro));
    });
    connect(porta, &SerialPort::reopened, this, [this, porta, chave, devolvido] {
        emit alerta(chave, QString());
        emit aviso(QStringLiteral("%1 (porta %2)").arg(devolvido, porta->portName()));
    });
}

void DispositivosSerial::acompanha(ClientSocket *socket, const QString &chave)
{
    connect(socket, &ClientSocket::lost, this, [this, socket, chave](const QString &erro) {
        const QString onde = QStringLiteral("%1:%2").arg(socket->host()).arg(socket->port());
        emit alerta(chave, QStringLiteral("Balança em rede desconectada (%1) - reconectando...").arg(onde));
        emit aviso(QStringLiteral("Balança em rede %1: %2").arg(onde, erro));
    });
    connect(socket, &ClientSocket::reconnected, this, [this, socket, chave] {
        emit alerta(chave, QString());
        emit aviso(QStringLiteral("Balança em rede reconectada (%1:%2)").arg(socket->host()).arg(socket->port()));
    });
}

SerialPort *DispositivosSerial::NovaPortaBalanca()
{
    auto *porta = new SerialPort(lcScale, lcScaleWire, this);
    acompanha(porta, QStringLiteral("balanca"), QStringLiteral("Balança desconectada"),
        QStringLiteral("Balança reconectada"));
    return porta;
}

ClientSocket *DispositivosSerial::NovoSocketBalanca()
{
    auto *socket = new ClientSocket(this);
    acompanha(socket, QStringLiteral("balanca"));
    return socket;
}

void DispositivosSerial::Acorda()
{
    vRetornoComPortLeitor.wake();
    vRetornoComPortBalanca.wake();
    vRetornossClientBalanca.wake();
}

void DispositivosSerial::Avisa(const AvisosOperador &avisos)
{
    for (const AvisoOperador &a : avisos)
        emit avisoOperador(a.titulo, a.texto);
}

void DispositivosSerial::DataPacketLeitorPacket(const QString &pacote)
{
    const QString texto = trumo::TrimPadrao(pacote);
    qCInfo(lcReader).noquote() << "pacote:" << texto;
    if (!texto.isEmpty() && !vRetornoComPortLeitor.push({texto, 0}))
        qCWarning(lcReader) << "fila do leitor cheia: o pacote mais antigo foi descartado";
}

void DispositivosSerial::DataPacketBalancaPacket(const QString &pacote)
{
    const QString texto = trumo::TrimPadrao(pacote);
    qCDebug(lcScale).noquote() << "pacote:" << texto;
    // A weighing only wants the last packet: older ones may go when the line is long idle.
    vRetornoComPortBalanca.push({texto, 0});
}

void DispositivosSerial::ssClientBalancaRead()
{
    const QByteArray bytes = ssClientBalanca->readAll();
    if (bytes.isEmpty())
        return;
    qCDebug(lcScaleWire) << "<-" << bytes.toHex(' ');
    vRetornossClientBalanca.push({DeAnsi(bytes), 0});
}

// --- LeituraSerial: set-up ----------------------------------------------------------------

LeituraSerial::LeituraSerial(DispositivosSerial &dispositivos)
    : ComPortLeitor(dispositivos.ComPortLeitor), DataPacketLeitor(dispositivos.DataPacketLeitor),
      ComPortBalanca(dispositivos.ComPortBalanca), DataPacketBalanca(dispositivos.DataPacketBalanca),
      ssClientBalanca(dispositivos.ssClientBalanca), m_dispositivos(dispositivos)
{
}

LeituraSerial::~LeituraSerial()
{
    // The scale list is this thread's: its devices go with it, after any release already queued.
    for (const QPointer<QObject> &d : FListaDeBalanca)
        if (d)
            d->deleteLater();
}

bool LeituraSerial::VerificarPerifericos(int codigoEmpresa, const QString &nomeEstacao)
{
    // Packets left from before this start belong to no box of it.
    m_dispositivos.vRetornoComPortLeitor.clear();
    m_dispositivos.vRetornoComPortBalanca.clear();
    m_dispositivos.vRetornossClientBalanca.clear();

    db::Query balanca;
    balanca.setSql(QString::fromUtf8(devices::sql::Q_Balanca));
    balanca.setText(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    balanca.setReal(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    balanca.open();
    if (balanca.isEmpty()) {
        emit m_dispositivos.avisoOperador(kCaptionAviso, kMensagemSemBalanca);
        return false;
    }
    m_indiceBalanca = balanca.field(QStringLiteral("indice")).toInt();
    m_itemBalanca = balanca.field(QStringLiteral("id_parametro_balanca_item"));

    objBalanca = TBalanca();
    parametroPeriferico = BuscaParametrizacaoPeriferico(codigoEmpresa, nomeEstacao, m_itemBalanca.toLongLong());
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        emit m_dispositivos.avisoOperador(kCaptionAviso, kMensagemSemPortaSerial);
        return false;
    }
    parametrizado = true;
    CriaListaBalanca(codigoEmpresa, nomeEstacao);
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
    // A device missing at the start (its warning shown) is waited for as a lost one is: the
    // station runs, says what is missing, and opens it under its configured name once it is there.
    const TParametrizacaoPeriferico &p = parametroPeriferico;
    if (ComPortLeitor && !ComPortLeitor->connected() && !p.PortaComunicacaoLeitor.trimmed().isEmpty()) {
        ComPortLeitor->setPortName(p.PortaComunicacaoLeitor);
        ConfiguraLinha(*ComPortLeitor, p.BitsSegundosLeitor, p.BitsDadosLeitor, p.BitsParadaLeitor, p.ParidadeLeitor,
            p.ControleFluxoLeitor, TabelaBaud::Leitor);
        if (DataPacketLeitor) {
            DataPacketLeitor->setPort(ComPortLeitor.data());
            DataPacketLeitor->setStartString(p.StringInicioLeitor);
            DataPacketLeitor->setStopString(p.StringFimLeitor);
        }
        ComPortLeitor->keepTrying();
    }
    if (p.balancaComunicacao == QLatin1String("S") && ComPortBalanca && !ComPortBalanca->connected()
        && !p.PortaComunicacao.trimmed().isEmpty()) {
        // A port search that found nothing leaves the port on the last name it tried.
        ComPortBalanca->setPortName(p.PortaComunicacao);
        ComPortBalanca->keepTrying();
    }
    return true;
}

void LeituraSerial::CriaListaBalanca(int codigoEmpresa, const QString &nomeEstacao)
{
    if (listaCriada)
        return;
    listaCriada = true;
    db::Query lista;
    lista.setSql(QString::fromUtf8(devices::sql::Q_ListaBalanca));
    lista.setInteger(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    lista.setText(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    lista.open();
    for (; !lista.eof(); lista.next()) {
        // Each port's own settings only say which kind of device it is; the station keeps the
        // default item's settings for the scale it opens.
        const TParametrizacaoPeriferico p = BuscaParametrizacaoPeriferico(
            codigoEmpresa, nomeEstacao, lista.field(QStringLiteral("id_parametro_balanca_item")).toLongLong());
        if (p.balancaComunicacao == QLatin1String("S"))
            FListaDeBalanca.emplace_back(m_dispositivos.NovaPortaBalanca());
        else if (p.balancaComunicacao == QLatin1String("I"))
            FListaDeBalanca.emplace_back(m_dispositivos.NovoSocketBalanca());
    }
}

QObject *LeituraSerial::BalancaPorIndice(int indice) const
{
    if (indice < 0 || indice >= int(FListaDeBalanca.size()))
        return nullptr;
    return FListaDeBalanca[size_t(indice)].data();
}

void LeituraSerial::SetarConfiguracaoLeitor()
{
    AvisosOperador avisos;
    AbrePortaLeitor(ComPortLeitor.data(), DataPacketLeitor.data(), parametroPeriferico, avisos);
    m_dispositivos.Avisa(avisos);
}

void LeituraSerial::SetarConfiguracaoBalancaGenerica()
{
    const TParametrizacaoPeriferico &p = parametroPeriferico;
    objBalanca.setPosicaoCaracterEstabilizacao(qint16(p.PosicoesInicioEstab));
    objBalanca.setCaracterPesoEstavel(p.CaracterEstab);
    objBalanca.setPosicaoInicioPeso(qint16(p.PosicoesInicioPeso));
    objBalanca.setTamanhoPeso(qint16(p.TamanhoString));
    objBalanca.setCasasDecimaisPeso(qint16(p.NumeroDecimais));
    objBalanca.setUtilizaEstabilizacaoBalanca(qint16(p.UtilizaEstabilizacaoBalanca));
    objBalanca.setQuantidadeVerificacoesPeso(qint16(p.QuantidadeVerificacaoPeso));
    objBalanca.setUtilizaProtocoloPrt1(p.protocoloBalancaPrix == 1);
    objBalanca.setTamanhoBuffer(qint16(p.TamanhoBuffer));
    objBalanca.setCaracterInicioString(p.CaracterInicio);
}

void LeituraSerial::SetarConfiguracaoBalanca()
{
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        FechaPeriferico(ssClientBalanca.data());
        if (ssClientBalanca)
            ssClientBalanca->release();
        ComPortBalanca = qobject_cast<SerialPort *>(BalancaPorIndice(m_indiceBalanca));
        if (!ComPortBalanca)
            qCWarning(lcScale) << "nenhuma porta serial na posição" << m_indiceBalanca << "da lista de balanças";
        if (DataPacketBalanca) {
            DataPacketBalanca->setPort(ComPortBalanca.data());
            DataPacketBalanca->setStartString(CaracterDeCodigo(parametroPeriferico.CaracterInicio));
            DataPacketBalanca->setStopString(CaracterDeCodigo(parametroPeriferico.CaracterFim));
        }
        if (ComPortBalanca && ComPortBalanca->connected())
            ComPortBalanca->close();
        AvisosOperador avisos;
        AbrePortaBalanca(ComPortBalanca.data(), parametroPeriferico, avisos);
        m_dispositivos.Avisa(std::exchange(avisos, {}));
        parametroPeriferico.id_parametro_balanca_item = m_itemBalanca.toDouble();
        DetectaPortaBalanca(parametroPeriferico, ComPortBalanca.data(), avisos);
        m_dispositivos.Avisa(avisos);
    } else if (parametroPeriferico.balancaComunicacao == QLatin1String("I") && ssClientBalanca
        && ssClientBalanca->state() == QAbstractSocket::UnconnectedState) {
        FechaPeriferico(ComPortBalanca.data());
        AvisosOperador avisos;
        AbrePortaBalanca(ssClientBalanca.data(), parametroPeriferico, avisos);
        m_dispositivos.Avisa(std::exchange(avisos, {}));
        VerificaConexaoSocket(ssClientBalanca.data(), avisos);
        m_dispositivos.Avisa(avisos);
    }
}

// A device released is no longer wanted: one being opened again (lost) stops trying too.
static void Libera(SerialPort *leitor, SerialPort *balanca, ClientSocket *socket)
{
    FechaPeriferico(leitor);
    FechaPeriferico(balanca);
    FechaPeriferico(socket);
    for (SerialPort *p : {leitor, balanca})
        if (p)
            p->close();
    if (socket)
        socket->release();
}

void LeituraSerial::DesconectarThread()
{
    pesagemAtiva = false;
    Libera(ComPortLeitor.data(), ComPortBalanca.data(), ssClientBalanca.data());
}

// --- LeituraSerial: the cycle -------------------------------------------------------------

void LeituraSerial::Acorda()
{
    m_dispositivos.Acorda();
}

void LeituraSerial::ZeraLeituras()
{
    m_dispositivos.vRetornoComPortBalanca.clear();
    m_dispositivos.vRetornossClientBalanca.clear();
}

void LeituraSerial::FechaPerifericos()
{
    QPointer<SerialPort> leitor = ComPortLeitor;
    QPointer<SerialPort> balanca = ComPortBalanca;
    QPointer<ClientSocket> socket = ssClientBalanca;
    NaThreadDe(&m_dispositivos, [leitor, balanca, socket] { Libera(leitor.data(), balanca.data(), socket.data()); });
}

// Only the scale's port: bytes waiting on the reader's are the next boxes' labels (this runs
// later, on the devices' thread, when the next label may already be there), and a re-read of
// the label in hand is dropped from the queue instead.
void LeituraSerial::LimpaBuffers()
{
    QPointer<SerialPort> balanca = ComPortBalanca;
    NaThreadDe(&m_dispositivos, [balanca] {
        if (balanca && balanca->connected())
            balanca->clearBuffers();
    });
}

QString LeituraSerial::LeituraGenerica(const QString &pacote)
{
    if (!pesagemAtiva)
        return QString();
    Peso_Gravar = 0;
    try {
        if (parametroPeriferico.TempoEspera > 0)
            QThread::msleep(ulong(parametroPeriferico.TempoEspera));
        objBalanca.processarString(pacote);
        Peso_Gravar = double(objBalanca.Peso());
        return NumeroRegional(Peso_Gravar);
    } catch (const std::exception &e) {
        const QString texto = QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what());
        qCWarning(lcScale).noquote() << texto;
        // The operator's dialog is the window's (queued to it); the weighing goes on meanwhile.
        emit m_dispositivos.avisoOperador(kCaptionErro, texto);
        return QString();
    }
}

QString LeituraSerial::Decodifica(const QString &pacote, bool &pesoDaCaixa)
{
    const QString peso = LeituraGenerica(pacote);
    if (peso.isEmpty())
        return peso;
    if (objBalanca.PesoDoQuadro())
        pesoDaCaixa = true;
    // Until a frame of this box gives a weight, the decoder only repeats an earlier box's.
    return pesoDaCaixa ? peso : QString();
}

QString LeituraSerial::PesoDaBalancaSerial(
    std::optional<DeviceMessage> chegou, QString &ultimoPacote, bool &pesoDaCaixa)
{
    if (chegou)
        ultimoPacote = chegou->text;
    while (std::optional<DeviceMessage> m = m_dispositivos.vRetornoComPortBalanca.take())
        ultimoPacote = m->text;
    const QString pacote = trumo::TrimPadrao(ultimoPacote);
    return pacote.isEmpty() ? QString() : Decodifica(pacote, pesoDaCaixa);
}

QString LeituraSerial::PesoDaBalancaRede(std::optional<DeviceMessage> chegou, QString &quadro, bool &pesoDaCaixa)
{
    objBalanca.setUltimaLeituraBalanca(QDateTime::currentDateTime());
    QString novos = chegou ? chegou->text : QString();
    while (std::optional<DeviceMessage> m = m_dispositivos.vRetornossClientBalanca.take())
        novos += m->text;
    // Each text the scale sent is assembled once; a poll without news decodes the last frame
    // again, as a serial scale's last packet is.
    if (!novos.isEmpty()) {
        QString saida = quadro;
        if (objBalanca.geraStringLeitura(novos, saida)) {
            // Whole frames already buffered behind it are newer.
            QString seguinte = saida;
            while (objBalanca.geraStringLeitura(QString(), seguinte))
                saida = seguinte;
        }
        quadro = saida;
    }
    return quadro.isEmpty() ? QString() : Decodifica(quadro, pesoDaCaixa);
}

QString LeituraSerial::Pesa()
{
    const bool rede = parametroPeriferico.balancaComunicacao == QLatin1String("I");
    MessageQueue &fila = rede ? m_dispositivos.vRetornossClientBalanca : m_dispositivos.vRetornoComPortBalanca;
    QString peso;
    QString ultimoPacote;
    QString quadro;
    bool pesoDaCaixa = false;
    std::optional<DeviceMessage> chegou;
    QElapsedTimer relogio;
    relogio.start();
    // The weighing always lasts its whole time and keeps the last poll's weight; between polls
    // it sleeps until the scale sends something or the time is over.
    for (;;) {
        peso = rede ? PesoDaBalancaRede(std::move(chegou), quadro, pesoDaCaixa)
                    : PesoDaBalancaSerial(std::move(chegou), ultimoPacote, pesoDaCaixa);
        chegou.reset();
        const qint64 passou = relogio.elapsed();
        if (passou >= vLimite)
            break;
        chegou = fila.waitTake(QDeadlineTimer(vLimite - passou));
    }
    return peso;
}

// A reader reads the label in front of it again and again while the box is on the scale: those
// reads are the box in hand, not a new box (the station used to clear the reader at the end of
// each weighing). Every other packet, however early it came, is a box of its own; the same label
// read after the weighing is a box again (a refused box presented once more).
void LeituraSerial::DescartaReleituras()
{
    MessageQueue &fila = m_dispositivos.vRetornoComPortLeitor;
    while (std::optional<DeviceMessage> m = fila.take())
        m_pacotesRecebidos.push_back(trumo::TrimPadrao(m->text));
    if (m_pacoteEmMaos.isEmpty())
        return;
    if (const auto repetidos = std::erase(m_pacotesRecebidos, m_pacoteEmMaos))
        qCInfo(lcReader).noquote() << "etiqueta" << m_pacoteEmMaos << "lida de novo" << repetidos
                                   << "vez(es) com a caixa em mãos: ignorada";
}

QString LeituraSerial::ProximoPacote(const CicloLeitura &ciclo)
{
    MessageQueue &fila = m_dispositivos.vRetornoComPortLeitor;
    while (!ciclo.pararPedido()) {
        if (!m_pacotesRecebidos.empty()) {
            QString pacote = std::move(m_pacotesRecebidos.front());
            m_pacotesRecebidos.pop_front();
            if (!pacote.isEmpty())
                return pacote;
            continue;
        }
        if (std::optional<DeviceMessage> m = fila.waitTake(QDeadlineTimer(kVigiaMs)))
            m_pacotesRecebidos.push_back(trumo::TrimPadrao(m->text));
    }
    return QString();
}

ResultadoLeitura LeituraSerial::GetValue(const CicloLeitura &ciclo)
{
    ResultadoLeitura r;
    const QString pacote = ProximoPacote(ciclo);
    if (!pacote.isEmpty())
        m_pacoteEmMaos = pacote;
    if (ciclo.pararPedido()) {
        LimpaBuffers();
        return r;
    }
    if (pacote.size() != 25) {
        r.leitura = kLeituraPlaceholder;
        r.vERRO = trumo::RejeicaoComCausa(19, pacote);
        DescartaReleituras();
        LimpaBuffers();
        return r;
    }
    r.leitura = pacote;

    const QString numeroCaixa = r.leitura.mid(9, 10);
    if (numeroCaixa.isEmpty() || numeroCaixa == QLatin1String("0000000000")) {
        r.vERRO = trumo::erro::ERROR_0001;
    }

    if (r.vERRO.isEmpty()) {
        // A box number that is not a number ends the cycle, as one that cannot be read at all
        // must not be registered under a guess.
        bool ok = false;
        const double id = LeNumeroRegional(numeroCaixa, &ok);
        if (!ok)
            throw trumo::Error(QStringLiteral("'%1' is not a valid floating point value").arg(numeroCaixa));
        static_cast<LinhaDaEtiqueta &>(r) = ciclo.resolve(id);
        if (r.vERRO.isEmpty())
            vLimite = r.timeoutPesagem;
    }

    if (r.vERRO.isEmpty()) {
        pesagemAtiva = true;
        ciclo.pesagemIniciada();
        const QString peso = Pesa();
        const QString gramas = PesoEmGramas(peso);
        if (gramas.isEmpty()) {
            r.vERRO = trumo::erro::ERROR_0002;
            qCInfo(lcScale).noquote() << "caixa" << numeroCaixa << "sem peso em" << vLimite << "ms";
        } else {
            r.leitura += gramas + QStringLiteral("g");
            qCInfo(lcScale).noquote() << "caixa" << numeroCaixa << "pesou" << peso << "kg";
        }
        pesagemAtiva = false;
    }
    DescartaReleituras();
    LimpaBuffers();
    return r;
}
