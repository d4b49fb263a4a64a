#pragma once

// The station's serial devices: a serial port by the station's name for it, the packet splitter on
// its text, and a network scale's client socket; port and socket are opened again when lost.
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

// The serial-port component the station drives: a port known by the station's name for it
// ("COM3", a device name such as "ttyUSB0", or a path), line settings applied when it opens, and
// every byte received handed on as text in the ANSI code page. Lives on the user-interface
// thread; logs under the category of the device it serves.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    using Category = const QLoggingCategory &(*)();

    // A new port is COM1, 9600 baud, 8 data bits, 1 stop bit, no parity, no flow control.
    explicit SerialPort(Category categoria, Category fios, QObject *parent = nullptr);
    ~SerialPort() override;

    const QString &portName() const { return m_nome; }
    void setPortName(const QString &nome) { m_nome = nome; }
    qint32 baudRate() const { return m_baud; }
    void setBaudRate(qint32 baud) { m_baud = baud; }
    QSerialPort::DataBits dataBits() const { return m_dados; }
    void setDataBits(QSerialPort::DataBits d) { m_dados = d; }
    QSerialPort::StopBits stopBits() const { return m_parada; }
    void setStopBits(QSerialPort::StopBits s) { m_parada = s; }
    QSerialPort::Parity parity() const { return m_paridade; }
    void setParity(QSerialPort::Parity p) { m_paridade = p; }
    QSerialPort::FlowControl flowControl() const { return m_fluxo; }
    void setFlowControl(QSerialPort::FlowControl f) { m_fluxo = f; }

    // Opens the device the name stands for with the settings above; false (and errorString)
    // when it cannot be opened. An opened port that is lost (the device vanished: an adapter
    // unplugged, its driver gone) is opened again under the same name, 1 s later and then at a
    // growing pause up to kMaxReopenPauseMs, until close().
    bool open();
    // The port is no longer wanted: closed, and never opened again by itself.
    void close();
    // A port the station wants that could not be opened (its device missing at the start) is
    // tried again as a lost one is; nothing when it is open or has no name.
    void keepTrying();
    bool reopening() const { return m_reabre.isActive(); }
    static constexpr int kFirstReopenPauseMs = 1000;
    static constexpr int kMaxReopenPauseMs = 5000;
    bool connected() const { return m_porta.isOpen(); }
    void clearBuffers();
    QString errorString() const { return m_erro; }
    // The device path the name stands for.
    QString systemLocation() const;

    // Waits `ms` for bytes and returns up to `maximo` of them, without handing them on (the
    // port search reads a port directly).
    QByteArray probe(int ms, int maximo);

    // The basic settings in an INI file, in the section named after the port object (the
    // station's ports have no name: the section with the empty name). Loading keeps the current
    // value of every key the file lacks. False when the file cannot be read or written.
    bool storeSettings(const QString &arquivo) const;
    bool loadSettings(const QString &arquivo);

signals:
    void textReceived(const QString &texto);
    // The device went away (once per loss); it is being opened again.
    void lost(const QString &erro);
    // The lost port is open again.
    void reopened();

private:
    void lerDisponivel();
    void erro(QSerialPort::SerialPortError e);
    bool abre();
    void perdida();
    void tentaReabrir();

    QSerialPort m_porta;
    Category m_categoria;
    Category m_fios;
    QString m_nome = QStringLiteral("COM1");
    qint32 m_baud = 9600;
    QSerialPort::DataBits m_dados = QSerialPort::Data8;
    QSerialPort::StopBits m_parada = QSerialPort::OneStop;
    QSerialPort::Parity m_paridade = QSerialPort::NoParity;
    QSerialPort::FlowControl m_fluxo = QSerialPort::NoFlowControl;
    QString m_erro;
    bool m_sondando = false;
    QTimer m_reabre; // the next attempt to open a lost port
    int m_pausaReabre = kFirstReopenPauseMs;
    bool m_perdida = false;
    static constexpr int kErrosDeLeituraSeguidos = 50;
    int m_errosLeitura = 0;
};

// Cuts the text a serial port delivers into packets between a start text and a stop text
// (either may be empty) and hands each one on without them. Text before a start text is
// dropped; with neither a stop text nor a size everything buffered is one packet. The buffer
// holds 1024 characters: past that, what was collected is dropped and the search starts over.
class PacketSplitter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxBufferSize = 1024;

    explicit PacketSplitter(SerialPort::Category categoria, QObject *parent = nullptr);

    // Listens to this port (nullptr: none); a new port starts with an empty buffer.
    void setPort(SerialPort *porta);
    SerialPort *port() const { return m_porta; }
    void setStartString(const QString &s) { m_inicio = s; }
    const QString &startString() const { return m_inicio; }
    void setStopString(const QString &s) { m_fim = s; }
    const QString &stopString() const { return m_fim; }
    // Packets of exactly this many characters (0: cut by the texts only).
    void setSize(int n) { m_tamanho = n; }
    // Packets keep their start and stop texts.
    void setIncludeStrings(bool b) { m_incluiTextos = b; }
    void clear();

    // Text as the port delivers it.
    void addText(const QString &texto);

signals:
    void packet(const QString &pacote);

private:
    void entregar(qsizetype tamanho);

    SerialPort::Category m_categoria;
    QPointer<SerialPort> m_porta;
    QMetaObject::Connection m_conexao;
    QMetaObject::Connection m_conexaoPerda;
    QString m_inicio;
    QString m_fim;
    int m_tamanho = 0;
    bool m_incluiTextos = false;
    QString m_buffer;
    bool m_noPacote = false;
};

// The TCP client socket of a network scale: remembers the address it was asked to reach, which
// the connection check reports when it is not connected. A connection that is lost (or never
// made) is tried again, 1 s later and then at a growing pause up to kMaxRetryPauseMs, until
// release() (Qt disconnects a socket itself when its peer closes, so a disconnection does not
// say that the station is done with it).
class ClientSocket : public QTcpSocket
{
    Q_OBJECT
public:
    static constexpr int kFirstRetryPauseMs = 1000;
    static constexpr int kMaxRetryPauseMs = 5000;

    explicit ClientSocket(QObject *parent = nullptr);
    void open(const QString &host, quint16 porta);
    const QString &host() const { return m_host; }
    quint16 port() const { return m_porta; }
    // The station is done with the connection: closed, and no longer tried again.
    void release();
    bool retrying() const { return m_tentativa.isActive(); }

signals:
    // The connection was lost or could not be made (once until it is made); tried again.
    void lost(const QString &erro);
    // Connected again after a loss.
    void reconnected();

private:
    void caiu();

    QString m_host;
    quint16 m_porta = 0;
    bool m_desejada = false;
    bool m_perdida = false;
    QTimer m_tentativa;
    int m_pausa = kFirstRetryPauseMs;
};

// The device path a port name stands for: COMn is /dev/ttyS(n-1), a name without "/" lives in
// /dev, a path is itself. Settings keep port names upper-cased, so a path that does not exist as
// written is looked up without regard to case.
QString CaminhoPorta(const QString &nome);
