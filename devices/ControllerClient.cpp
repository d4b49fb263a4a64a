// The station as TCP client of an "Aplipack" line controller: connecting, framing what arrives
// and trying again at a growing pause when the controller is down.
#include "ControllerClient.h"

#include "DevicesLogging.h"

// Keeps one outgoing connection going as a loop around a single-shot timer. connectTo() sets
// m_wanted and calls start(); once connected, the socket passes to a ControllerConnection, which
// frames and queues the messages. A failed attempt or an ended connection leads to retryLater(),
// whose timer calls start() again. stop() clears m_wanted and so ends the loop.
ControllerClient::ControllerClient(QObject *parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_wanted)
            start();
    });
}

ControllerClient::~ControllerClient()
{
    if (m_connection)
        m_connection->disconnect(this);
    if (m_socket)
        m_socket->disconnect(this);
}

void ControllerClient::connectTo(const QString &host, quint16 port)
{
    // Must come before the new settings, because it clears m_wanted and the waiting retry.
    stop();
    m_host = host;
    m_port = port;
    m_wanted = true;
    m_pause = kFirstPauseMs;
    start();
}

void ControllerClient::start()
{
    dropSocket();
    m_error.clear();
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        m_error = socket->errorString();
        // Socket errors never raise a dialog: the cycle notices a silent controller by its waits.
        qCInfo(lcController).noquote() << "controller" << QStringLiteral("%1:%2").arg(m_host).arg(m_port) << ":"
                                       << m_error;
        // Covers only attempts that never connected; an established connection reports its end
        // through gone.
        if (socket->state() == QAbstractSocket::UnconnectedState && !m_connection)
            retryLater(m_error);
    });
    connect(socket, &QAbstractSocket::connected, this, [this, socket] {
        const quint64 id = m_nextId++;
        m_pause = kFirstPauseMs;
        qCInfo(lcController).noquote() << "connected to controller" << QStringLiteral("%1:%2").arg(m_host).arg(m_port);
        auto *c = new ControllerConnection(socket, m_framer(), id, m_queue ? m_queue : &m_discard, this);
        m_connection = c;
        connect(c, &ControllerConnection::messageQueued, this, &ControllerClient::messageQueued);
        connect(c, &ControllerConnection::gone, this, [this] {
            // The connection deletes itself after gone, taking the socket with it, so both are
            // forgotten before the next start() calls dropSocket().
            m_socket = nullptr;
            m_connection = nullptr;
            emit disconnected();
            retryLater(QStringLiteral("connection closed"));
        });
        emit connected();
    });
    socket->connectToHost(m_host, m_port);
}

void ControllerClient::retryLater(const QString &reason)
{
    // While a retry is waiting, further calls change nothing, so one failure cannot double the
    // pause twice.
    if (!m_wanted || m_retry.isActive())
        return;
    const int pause = m_pause;
    // Sets the pause after this one: 2000 gives 4000, and 4000 gives 5000, not 8000.
    m_pause = std::min(m_pause * 2, kMaxPauseMs);
    m_retry.start(pause);
    emit reconnecting(pause, reason);
}

bool ControllerClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QAbstractSocket::SocketState ControllerClient::socketState() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

bool ControllerClient::waitForConnected(int ms)
{
    return m_socket && m_socket->waitForConnected(ms);
}

void ControllerClient::dropSocket()
{
    if (m_connection) {
        // Disconnected before abort(), so that a deliberate drop neither emits disconnected() nor
        // schedules a retry.
        m_connection->disconnect(this);
        m_connection->abort();
    } else if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_connection = nullptr;
    m_socket = nullptr;
}

void ControllerClient::stop()
{
    m_wanted = false;
    m_retry.stop();
    dropSocket();
}
