// The station's serial devices: port names to device paths, the ports' settings file (PORT.INI),
// opening and reopening ports, cutting packets, and the network scale's socket.
#include "PortaSerial.h"

#include "LeituraLinha.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

// "PORT.INI" keeps the settings of the station's ports in a section named after each port
// object, and those objects have no name: the section is literally "[]". Qt's own INI format
// cannot write an empty section name, so this format reads and writes sections as written; keys
// of the empty section are top-level keys.
bool LeIni(QIODevice &dispositivo, QSettings::SettingsMap &mapa)
{
    QString secao;
    // Splitting at LF leaves the CR of a CR LF line end on each line; the trimming below removes
    // it.
    const QStringList linhas = QString::fromUtf8(dispositivo.readAll()).split(QLatin1Char('\n'));
    for (QString linha : linhas) {
        linha = linha.trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')))
            continue;
        if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
            // For "[]" this takes 0 characters, which makes the section empty and its keys
            // top-level again.
            secao = linha.mid(1, linha.size() - 2).trimmed();
            continue;
        }
        // The first equals sign separates key and value, so a value may itself contain one.
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign (-1) and lines with nothing before it (0).
        if (igual <= 0)
            continue;
        const QString chave = linha.left(igual).trimmed();
        // Under "[A]", the line "Port=COM3" becomes the key "A/Port" with the value "COM3"; under
        // "[]" the key is just "Port". A repeated key replaces the earlier one.
        mapa.insert(secao.isEmpty() ? chave : secao + QLatin1Char('/') + chave, linha.mid(igual + 1).trimmed());
    }
    return true;
}

// The reverse of LeIni(): keys are grouped by the part before their first slash and each group is
// written under its bracketed name. Only the map is written, so the comments and other lines that
// LeIni() skipped do not survive a save.
bool GravaIni(QIODevice &dispositivo, const QSettings::SettingsMap &mapa)
{
    // Collected first because a section heading must be written once, ahead of all its keys. The
    // map sorts the sections, which puts the empty one first.
    QMap<QString, QStringList> secoes;
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it) {
        const qsizetype barra = it.key().indexOf(QLatin1Char('/'));
        const QString secao = barra < 0 ? QString() : it.key().left(barra);
        const QString chave = barra < 0 ? it.key() : it.key().mid(barra + 1);
        secoes[secao] << chave + QLatin1Char('=') + it.value().toString();
    }
    QByteArray texto;
    for (auto it = secoes.cbegin(); it != secoes.cend(); ++it) {
        texto += '[' + it.key().toUtf8() + "]\r\n";
        for (const QString &linha : it.value())
            texto += linha.toUtf8() + "\r\n";
        texto += "\r\n";
    }
    // A short write counts as a failure. QSettings then reports an error status, which
    // storeSettings() checks.
    return dispositivo.write(texto) == texto.size();
}

QSettings::Format FormatoIni()
{
    // Each registerFormat() call registers another format, and Qt has room for a limited number.
    // The local static runs it once and every later call shares the result.
    static const QSettings::Format formato = QSettings::registerFormat(QStringLiteral("ini"), LeIni, GravaIni);
    return formato;
}

// The rates stored as a plain number. storeSettings() writes any other rate as "Custom" plus a
// separate key, and loadSettings() accepts a plain number only if it is in this list.
const QList<qint32> &TaxasIni()
{
    static const QList<qint32> taxas {
        110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return taxas;
}

// Builds keys in the form LeIni() produces. With an empty section it gives "Port", not "/Port".
QString Chave(const QString &secao, const char *chave)
{
    return secao.isEmpty() ? QString::fromLatin1(chave) : secao + QLatin1Char('/') + QLatin1String(chave);
}

// Case-insensitive lookup of each missing component of an absolute path.
QString ResolveSemCaixa(const QString &caminho)
{
    if (QFileInfo::exists(caminho))
        return caminho;
    const QStringList partes = caminho.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString atual = QStringLiteral("/");
    for (const QString &parte : partes) {
        const QString direto = QDir(atual).filePath(parte);
        // An exact match wins at each level, so names differing only in case are told apart when
        // written correctly.
        if (QFileInfo::exists(direto)) {
            atual = direto;
            continue;
        }
        // QDir::System is needed because Qt lists Unix device nodes as system files; without it
        // the entries of /dev that matter here would be left out.
        const QStringList entradas = QDir(atual).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QString achado;
        for (const QString &e : entradas) {
            if (e.compare(parte, Qt::CaseInsensitive) == 0) {
                achado = e;
                break;
            }
        }
        // With one component missing, the path goes back as it was given, without the parts
        // resolved so far.
        if (achado.isEmpty())
            return caminho;
        atual = QDir(atual).filePath(achado);
    }
    return atual;
}

} // namespace

// COM names count from 1 and the system's ports from 0: "COM3" gives "/dev/ttyS2". A name
// containing a slash is taken as a path, any other is looked up under /dev regardless of case, and
// an empty name gives an empty path.
QString CaminhoPorta(const QString &nome)
{
    const QString n = nome.trimmed();
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(n);
    // "COM0", or a number too large for int (toInt() then gives 0), is not a valid COM name and is
    // treated as a device name below.
    if (m.hasMatch() && m.captured(1).toInt() >= 1)
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (n.isEmpty())
        return QString();
    return ResolveSemCaixa(n.contains(QLatin1Char('/')) ? n : QStringLiteral("/dev/") + n);
}

// --- SerialPort ---------------------------------------------------------------------------

SerialPort::SerialPort(Category categoria, Category fios, QObject *parent)
    : QObject(parent), m_categoria(categoria), m_fios(fios)
{
    connect(&m_porta, &QSerialPort::readyRead, this, &SerialPort::lerDisponivel);
    connect(&m_porta, &QSerialPort::errorOccurred, this, &SerialPort::erro);
    // Single shot, so that the next attempt is scheduled only after the previous one failed, with
    // its own pause.
    m_reabre.setSingleShot(true);
    connect(&m_reabre, &QTimer::timeout, this, &SerialPort::tentaReabrir);
}

SerialPort::~SerialPort()
{
    if (m_porta.isOpen())
        m_porta.close();
}

// Resolved again at each call, so every reopening attempt looks in /dev anew.
QString SerialPort::systemLocation() const
{
    return CaminhoPorta(m_nome);
}

// Forgets any earlier loss and tries once. A failure schedules nothing: a caller that wants the
// port retried calls keepTrying() afterwards.
bool SerialPort::open()
{
    m_reabre.stop();
    m_perdida = false;
    m_pausaReabre = kFirstReopenPauseMs;
    return abre();
}

// One attempt with the current settings, shared by open() and tentaReabrir(). It leaves the retry
// state to them and reads m_perdida only to choose the log level. On failure m_erro holds the text
// that lost() later carries.
bool SerialPort::abre()
{
    if (m_porta.isOpen())
        m_porta.close();
    m_erro.clear();
    m_errosLeitura = 0;
    m_porta.setPortName(systemLocation());
    m_porta.setBaudRate(m_baud);
    m_porta.setDataBits(m_dados);
#ifdef Q_OS_WIN
    m_porta.setStopBits(m_parada);
#else
    // The terminal interface has no one and a half stop bits: its two-stop setting is what a
    // UART sends with five data bits, and the nearest it can do otherwise.
    m_porta.setStopBits(m_parada == QSerialPort::OneAndHalfStop ? QSerialPort::TwoStop : m_parada);
#endif
    m_porta.setParity(m_paridade);
    m_porta.setFlowControl(m_fluxo);
    if (!m_porta.open(QIODevice::ReadWrite)) {
        m_erro = m_porta.errorString();
        // A device that stays away is tried every few seconds: said once, not at every attempt.
        if (m_perdida)
            qCDebug(m_categoria).noquote() << "porta" << m_nome << "ainda não abriu:" << m_erro;
        else
            qCWarning(m_categoria).noquote() << "porta" << m_nome << "não abriu:" << m_erro;
        return false;
    }
    qCInfo(m_categoria).noquote() << "porta" << m_nome << "aberta a" << m_baud << "baud";
    return true;
}

// Stopping the timer comes before the open test, because a lost port is already closed and would
// otherwise be reopened by the pending attempt.
void SerialPort::close()
{
    m_reabre.stop();
    m_perdida = false;
    if (!m_porta.isOpen())
        return;
    m_porta.close();
    qCInfo(m_categoria).noquote() << "porta" << m_nome << "fechada";
}

// Starts the retry cycle for a port that is not open. It does nothing without a name or while an
// attempt is already scheduled, so repeated calls do not restart the pause.
void SerialPort::keepTrying()
{
    if (m_porta.isOpen() || m_nome.trimmed().isEmpty() || m_reabre.isActive())
        return;
    perdida();
}

// Lost, or wanted and not there: said once, then tried again and again under the same name.
void SerialPort::perdida()
{
    if (!m_perdida) {
        m_perdida = true;
        m_pausaReabre = kFirstReopenPauseMs;
        emit lost(m_erro);
    }
    // The first attempt comes after the shortest pause; tentaReabrir() lengthens the following
    // ones.
    m_reabre.start(m_pausaReabre);
}

void SerialPort::tentaReabrir()
{
    if (abre()) {
        m_perdida = false;
        m_pausaReabre = kFirstReopenPauseMs;
        qCInfo(m_categoria).noquote() << "porta" << m_nome << "reaberta";
        // Clears what the port buffered before anyone is told, so receivers of reopened() start
        // with fresh data.
        clearBuffers();
        emit reopened();
        return;
    }
    // The pause doubles up to the maximum: starting from p, the waits are p, 2p, 4p and so on.
    m_pausaReabre = std::min(m_pausaReabre * 2, kMaxReopenPauseMs);
    m_reabre.start(m_pausaReabre);
}

void SerialPort::clearBuffers()
{
    if (m_porta.isOpen())
        m_porta.clear(QSerialPort::AllDirections);
}

// Waits up to ms milliseconds, or until maximo bytes are there, and returns what arrived, at most
// maximo bytes. These bytes are not sent out through textReceived(). The result is empty when the
// port is closed or was lost during the wait.
QByteArray SerialPort::probe(int ms, int maximo)
{
    if (!m_porta.isOpen())
        return QByteArray();
    // waitForReadyRead() also emits readyRead; the flag keeps lerDisponivel() from taking the
    // bytes that are being counted here.
    m_sondando = true;
    const QDeadlineTimer prazo(ms);
    while (!prazo.hasExpired() && m_porta.bytesAvailable() < maximo && m_porta.isOpen()) {
        // Clears the error left by an earlier wait, so that the test below judges this wait alone.
        m_porta.clearError();
        // At least 1 ms, since the time may run out between the loop test and this call, and a
        // negative value would mean no limit. A timeout goes back to the loop test; any other
        // error ends the wait.
        if (!m_porta.waitForReadyRead(int(qMax<qint64>(prazo.remainingTime(), 1)))
            && m_porta.error() != QSerialPort::TimeoutError && m_porta.error() != QSerialPort::NoError)
            break;
    }
    m_sondando = false;
    // erro() may have closed the port during the wait, and then there is nothing to read.
    if (!m_porta.isOpen())
        return QByteArray();
    const QByteArray lidos = m_porta.read(maximo);
    if (!lidos.isEmpty())
        qCDebug(m_fios) << "<- (sonda)" << lidos.toHex(' ');
    return lidos;
}

void SerialPort::lerDisponivel()
{
    if (m_sondando)
        return;
    const QByteArray bytes = m_porta.readAll();
    if (bytes.isEmpty())
        return;
    // Data arrived, so the run of consecutive read errors is broken and erro() counts from zero
    // again.
    m_errosLeitura = 0;
    qCDebug(m_fios) << "<-" << bytes.toHex(' ');
    emit textReceived(DeAnsi(bytes));
}

void SerialPort::erro(QSerialPort::SerialPortError e)
{
    // While a lost port is being retried, abre() reports each failed attempt itself, so the same
    // error is not logged twice.
    if (e == QSerialPort::NoError || (m_perdida && !m_porta.isOpen()))
        return;
    m_erro = m_porta.errorString();
    // The device went away (unplugged, its driver or peer gone). A hung-up terminal reads as a
    // read error over and over, while a healthy one may report a single empty read now and
    // then: only errors without any data between them close the port.
    if (e == QSerialPort::ReadError && ++m_errosLeitura < kErrosDeLeituraSeguidos)
        return;
    // A resource error closes the port at once; a read error gets here only after enough repeats
    // without data.
    if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && m_porta.isOpen()) {
        qCWarning(m_categoria).noquote() << "porta" << m_nome << "perdida:" << m_erro;
        m_porta.close();
        // Not from inside the port's own error report: the next attempt runs from the event loop.
        if (!m_sondando)
            perdida();
        return;
    }
    // Timeouts are the normal end of a quiet wait in probe(), so they are not logged.
    if (e != QSerialPort::TimeoutError)
        qCWarning(m_categoria).noquote() << "porta" << m_nome << "erro:" << m_erro;
}

// Writes the settings under the object's name as section, which LeIni() reads back the same way.
// Returns false if the file could not be written.
bool SerialPort::storeSettings(const QString &arquivo) const
{
    QSettings s(arquivo, FormatoIni());
    const QString secao = objectName();
    s.setValue(Chave(secao, "Port"), m_nome);
    if (TaxasIni().contains(m_baud)) {
        s.setValue(Chave(secao, "BaudRate"), QString::number(m_baud));
        // The stale custom rate must go, or the file would show two rates. For example 9600 is
        // written as "9600", while 12345 becomes "Custom" with CustomBaudRate=12345.
        s.remove(Chave(secao, "CustomBaudRate"));
    } else {
        s.setValue(Chave(secao, "BaudRate"), QStringLiteral("Custom"));
        s.setValue(Chave(secao, "CustomBaudRate"), QString::number(m_baud));
    }
    s.setValue(Chave(secao, "StopBits"),
        m_parada == QSerialPort::OneStop              ? QStringLiteral("1")
            : m_parada == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5")
                                                      : QStringLiteral("2"));
    s.setValue(Chave(secao, "DataBits"), QString::number(int(m_dados)));
    QString paridade = QStringLiteral("None");
    switch (m_paridade) {
    case QSerialPort::OddParity:
        paridade = QStringLiteral("Odd");
        break;
    case QSerialPort::EvenParity:
        paridade = QStringLiteral("Even");
        break;
    case QSerialPort::MarkParity:
        paridade = QStringLiteral("Mark");
        break;
    case QSerialPort::SpaceParity:
        paridade = QStringLiteral("Space");
        break;
    default:
        break;
    }
    s.setValue(Chave(secao, "Parity"), paridade);
    s.setValue(Chave(secao, "FlowControl"),
        m_fluxo == QSerialPort::HardwareControl       ? QStringLiteral("Hardware")
            : m_fluxo == QSerialPort::SoftwareControl ? QStringLiteral("Software")
                                                      : QStringLiteral("None"));
    // Writes now rather than at destruction, so the status tested next covers the actual write.
    s.sync();
    if (s.status() != QSettings::NoError) {
        qCWarning(m_categoria).noquote() << "não foi possível gravar" << arquivo;
        return false;
    }
    return true;
}

// Changes only the members, which take effect at the next open(). A missing key or a value not
// recognised leaves the current setting alone, so the presets remain; a file that does not exist
// is no error to QSettings and changes nothing.
bool SerialPort::loadSettings(const QString &arquivo)
{
    QSettings s(arquivo, FormatoIni());
    if (s.status() != QSettings::NoError)
        return false;
    const QString secao = objectName();
    auto texto = [&](const char *chave) { return s.value(Chave(secao, chave)).toString().trimmed(); };
    auto tem = [&](const char *chave) { return s.contains(Chave(secao, chave)); };

    if (tem("Port"))
        m_nome = texto("Port");
    if (tem("BaudRate")) {
        const QString b = texto("BaudRate");
        if (b.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int custom = texto("CustomBaudRate").toInt(&ok);
            // Unlike the other keys, a custom rate that is missing, unreadable or not positive
            // does not keep the preset but gives 9600.
            m_baud = ok && custom > 0 ? custom : 9600;
        } else {
            bool ok = false;
            const int baud = b.toInt(&ok);
            if (ok && TaxasIni().contains(baud))
                m_baud = baud;
        }
    }
    if (tem("StopBits")) {
        const QString p = texto("StopBits");
        if (p == QLatin1String("1"))
            m_parada = QSerialPort::OneStop;
        else if (p == QLatin1String("1.5"))
            m_parada = QSerialPort::OneAndHalfStop;
        else if (p == QLatin1String("2"))
            m_parada = QSerialPort::TwoStop;
    }
    if (tem("DataBits")) {
        const int d = texto("DataBits").toInt();
        // Text that is no number converts to 0 and is refused by the same range test.
        if (d >= 5 && d <= 8)
            m_dados = QSerialPort::DataBits(d);
    }
    if (tem("Parity")) {
        const QString p = texto("Parity").toLower();
        if (p == QLatin1String("none"))
            m_paridade = QSerialPort::NoParity;
        else if (p == QLatin1String("odd"))
            m_paridade = QSerialPort::OddParity;
        else if (p == QLatin1String("even"))
            m_paridade = QSerialPort::EvenParity;
        else if (p == QLatin1String("mark"))
            m_paridade = QSerialPort::MarkParity;
        else if (p == QLatin1String("space"))
            m_paridade = QSerialPort::SpaceParity;
    }
    if (tem("FlowControl")) {
        // "Custom" names line signals set one by one, which this port does not have: it keeps
        // its preset.
        const QString f = texto("FlowControl").toLower();
        if (f == QLatin1String("none"))
            m_fluxo = QSerialPort::NoFlowControl;
        else if (f == QLatin1String("hardware"))
            m_fluxo = QSerialPort::HardwareControl;
        else if (f == QLatin1String("software"))
            m_fluxo = QSerialPort::SoftwareControl;
    }
    return true;
}

// --- PacketSplitter -----------------------------------------------------------------------

PacketSplitter::PacketSplitter(SerialPort::Category categoria, QObject *parent)
    : QObject(parent), m_categoria(categoria)
{
}

// Moves the splitter to another port, or to none with a null pointer. The old connections go
// first, so that two ports never feed one buffer, and text half received from the old port is
// dropped.
void PacketSplitter::setPort(SerialPort *porta)
{
    if (m_conexao)
        disconnect(m_conexao);
    if (m_conexaoPerda)
        disconnect(m_conexaoPerda);
    m_porta = porta;
    clear();
    if (porta) {
        m_conexao = connect(porta, &SerialPort::textReceived, this, &PacketSplitter::addText);
        // What was half received when the device vanished is no packet.
        m_conexaoPerda = connect(porta, &SerialPort::lost, this, &PacketSplitter::clear);
    }
}

void PacketSplitter::clear()
{
    m_buffer.clear();
    m_noPacote = false;
}

// Cuts tamanho characters off the front of the buffer and emits them. The buffer and the flag are
// settled before the signal, so a receiver that calls clear() finds a consistent state.
void PacketSplitter::entregar(qsizetype tamanho)
{
    QString p = m_buffer.left(tamanho);
    m_buffer.remove(0, tamanho);
    m_noPacote = false;
    if (!m_incluiTextos) {
        if (!m_inicio.isEmpty() && p.startsWith(m_inicio))
            p.remove(0, m_inicio.size());
        // A packet cut by length need not end in the stop text, hence the test before chopping.
        if (!m_fim.isEmpty() && p.endsWith(m_fim))
            p.chop(m_fim.size());
    }
    emit packet(p);
}

// Adds text and emits every packet it completes. m_noPacote means that the buffer begins with a
// start text, or that none is needed. With "<" and ">" as start and stop, "xx<12>" first loses
// "xx", then the stop is found at 3 and 4 characters are delivered, as "12" when the texts are not
// included.
void PacketSplitter::addText(const QString &texto)
{
    m_buffer += texto;
    for (;;) {
        if (!m_noPacote) {
            if (m_inicio.isEmpty()) {
                m_noPacote = true;
            } else {
                const qsizetype i = m_buffer.indexOf(m_inicio);
                if (i < 0) {
                    // Keep what could still be the beginning of a start text.
                    const qsizetype guarda = qMin<qsizetype>(m_buffer.size(), m_inicio.size() - 1);
                    // With the start text "ABC" and "xyAB" in the buffer, the last 2 characters,
                    // "AB", stay, and a following "C" completes the start.
                    m_buffer = m_buffer.right(guarda);
                    break;
                }
                m_buffer.remove(0, i);
                m_noPacote = true;
            }
        }
        // Ends the loop once all text is delivered; without a start text the flag is set again at
        // every turn, so nothing else would stop it.
        if (m_buffer.isEmpty())
            break;
        // The length counts from the start text, which is part of it: 5 with "<" takes "<1234". It
        // is tested before the stop text.
        if (m_tamanho > 0 && m_buffer.size() >= m_tamanho) {
            entregar(m_tamanho);
            continue;
        }
        if (!m_fim.isEmpty()) {
            // The stop text is looked for after the start text, which may share characters with it.
            const qsizetype f = m_buffer.indexOf(m_fim, m_inicio.size());
            // No stop text yet: everything stays in the buffer until more text arrives.
            if (f < 0)
                break;
            entregar(f + m_fim.size());
            continue;
        }
        // Without length or stop text there is no end to wait for, so whatever has arrived is one
        // packet.
        if (m_tamanho == 0) {
            entregar(m_buffer.size());
            continue;
        }
        break;
    }
    if (m_buffer.size() > kMaxBufferSize) {
        qCWarning(m_categoria).noquote() << "pacote sem fim em" << m_buffer.size() << "caracteres: descartado";
        clear();
    }
}

// --- ClientSocket -------------------------------------------------------------------------

ClientSocket::ClientSocket(QObject *parent) : QTcpSocket(parent)
{
    m_tentativa.setSingleShot(true);
    // The wish or the state may have changed since the timer started, so both are checked again
    // before connecting.
    connect(&m_tentativa, &QTimer::timeout, this, [this] {
        if (m_desejada && state() == UnconnectedState)
            connectToHost(m_host, m_porta);
    });
    connect(this, &QAbstractSocket::connected, this, [this] {
        m_pausa = kFirstRetryPauseMs;
        // Only a connection that follows a reported loss is announced as reconnected(); the first
        // success after open() is not.
        if (m_perdida) {
            m_perdida = false;
            emit reconnected();
        }
    });
    connect(this, &QAbstractSocket::disconnected, this, &ClientSocket::caiu);
    // A connection attempt that fails never emits disconnected(), so it is caught here. Errors
    // raised while the socket is still connected are left to disconnected().
    connect(this, &QAbstractSocket::errorOccurred, this, [this] {
        if (state() == UnconnectedState)
            caiu();
    });
}

// Remembers the target, since the retries use it long after this call, and starts with a clean
// retry state. From here on the socket reconnects by itself until release().
void ClientSocket::open(const QString &host, quint16 porta)
{
    m_host = host;
    m_porta = porta;
    m_desejada = true;
    m_perdida = false;
    m_pausa = kFirstRetryPauseMs;
    m_tentativa.stop();
    connectToHost(host, porta);
}

// One drop can be reported by both signals, so a running timer means it has been handled. The
// first call of an outage emits lost() and waits the shortest pause; each failed retry after it
// doubles the pause up to the maximum, until a connection resets it.
void ClientSocket::caiu()
{
    if (!m_desejada || m_tentativa.isActive())
        return;
    if (!m_perdida) {
        m_perdida = true;
        emit lost(errorString());
    } else {
        m_pausa = std::min(m_pausa * 2, kMaxRetryPauseMs);
    }
    m_tentativa.start(m_pausa);
}

void ClientSocket::release()
{
    // Must be cleared before abort(), which can emit disconnected() and so call caiu(); with the
    // flag still set, that would schedule a new attempt.
    m_desejada = false;
    m_perdida = false;
    m_tentativa.stop();
    abort();
}
