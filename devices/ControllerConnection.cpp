// One TCP connection to a line controller: framing what arrives into queued messages, flushing on
// quiet, writing replies, keep-alive, and wire dumps for the log.
#include "ControllerConnection.h"

#include "DevicesLogging.h"
#include "LeituraLinha.h"
#include "Rotinas.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Control bytes as escapes, so that a dump is one readable line.
QString printable(const QByteArray &bytes)
{
    QString out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c < 32 || c == 127)
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += DeAnsi(QByteArray(1, ch));
    }
    return out;
}
} // namespace

ControllerConnection::ControllerConnection(
    QTcpSocket *socket, std::unique_ptr<Framer> framer, quint64 id, MessageQueue *queue, QObject *parent)
    : QObject(parent), m_socket(socket), m_framer(std::move(framer)), m_id(id), m_queue(queue)
{
    socket->setParent(this);
    m_peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    m_lastActivity.start();
    enableKeepAlive(socket);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &ControllerConnection::onQuiet);
    connect(socket, &QTcpSocket::readyRead, this, &ControllerConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_socket && m_socket->bytesAvailable())
            onReadyRead();
        onQuiet(); // what a controller sent just before closing still counts
        if (!m_gone) {
            m_gone = true;
            qCInfo(lcController).noquote() << "connection" << m_id << "from" << m_peer << "closed";
            emit gone(m_id);
        }
        deleteLater();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError && m_socket)
            qCInfo(lcController).noquote()
                << "connection" << m_id << "from" << m_peer << ":" << m_socket->errorString();
    });
}

ControllerConnection::~ControllerConnection()
{
    if (!m_gone) {
        m_gone = true;
        emit gone(m_id);
    }
}

bool ControllerConnection::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_gone;
}

void ControllerConnection::enableKeepAlive(QAbstractSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    const int idle = 30, interval = 10, count = 3;
    setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

void ControllerConnection::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_lastActivity.start();
    qCDebug(lcControllerWire).noquote() << "<-" << m_id << printable(bytes);
    for (const QByteArray &m : m_framer->feed(bytes))
        deliver(m);
    if (const qsizetype lixo = m_framer->takeDiscarded())
        qCWarning(lcController).noquote()
            << "connection" << m_id << "from" << m_peer << ":" << lixo << "bytes without a message end discarded";
    if (m_framer->hasPending())
        m_quiet.start();
    else
        m_quiet.stop();
}

void ControllerConnection::onQuiet()
{
    m_quiet.stop();
    // A busy event loop may run this timer before the read of bytes that came in time: what
    // the socket holds is read first, and only a connection that is really quiet is flushed.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->waitForReadyRead(0);
        if (m_socket->bytesAvailable()) {
            onReadyRead();
            return;
        }
    }
    if (const auto m = m_framer->flush())
        deliver(*m);
}

void ControllerConnection::deliver(const QByteArray &message)
{
    const QString text = trumo::TrimPadrao(DeAnsi(message));
    if (text.isEmpty())
        return;
    if (!m_queue->push({text, m_id}))
        qCWarning(lcController) << "message queue full: the oldest message was dropped";
    emit messageQueued(m_id);
}

bool ControllerConnection::write(const QByteArray &data)
{
    if (!isConnected())
        return false;
    qCDebug(lcControllerWire).noquote() << "->" << m_id << printable(data);
    const bool ok = m_socket->write(data) == data.size();
    m_socket->flush();
    return ok;
}

void ControllerConnection::close()
{
    m_quiet.stop();
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    // Pending replies go out before the FIN; the socket reports disconnected afterwards. A peer
    // that takes nothing any more does not keep the connection alive for long.
    m_socket->disconnectFromHost();
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(5000, this, [this] { abort(); });
}

void ControllerConnection::abort()
{
    m_quiet.stop();
    if (m_socket)
        m_socket->abort();
    deleteLater();
}
