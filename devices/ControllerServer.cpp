#include "ControllerServer.h"

#include "Logging.h"

#include <QHostInfo>

ControllerServer::ControllerServer(QObject *parent) : QTcpServer(parent) { }

ControllerServer::~ControllerServer()
{
    for (auto &[id, c] : m_clients) {
        if (c.connection)
            c.connection->disconnect(this);
    }
}

void ControllerServer::setAllowedHost(const QString &host)
{
    m_allowed.clear();
    m_restricted = !host.trimmed().isEmpty();
    if (!m_restricted)
        return;
    QHostAddress literal;
    if (literal.setAddress(host.trimmed())) {
        m_allowed << literal;
        return;
    }
    // A name that does not resolve leaves nobody allowed: a configured controller host is a
    // restriction, never an opening.
    m_allowed = QHostInfo::fromName(host.trimmed()).addresses();
    if (m_allowed.isEmpty())
        qCWarning(lcController).noquote()
            << "controller host" << host.trimmed() << "does not resolve: nobody may connect";
}

bool ControllerServer::allows(const QHostAddress &peer) const
{
    if (!m_restricted)
        return true;
    for (const QHostAddress &a : m_allowed) {
        if (a.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4 | QHostAddress::ConvertLocalHost))
            return true;
    }
    return false;
}

void ControllerServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (!allows(socket->peerAddress())) {
        const QString peer = socket->peerAddress().toString();
        qCWarning(lcController).noquote() << "refused controller connection from" << peer;
        emit refused(peer);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (int(m_clients.size()) >= kMaxConnections) {
        // A controller that reconnects leaves its dead connections behind: the longest idle goes.
        auto oldest = m_clients.end();
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (it->second.connection
                && (oldest == m_clients.end() || it->second.connection->idleMs() > oldest->second.connection->idleMs()))
                oldest = it;
        }
        if (oldest != m_clients.end()) {
            qCInfo(lcController) << "too many controller connections: dropping idle connection" << oldest->first;
            oldest->second.connection->abort();
        }
    }
    const quint64 id = m_nextId++;
    auto *c = new ControllerConnection(
        socket, MessageFramer::Layout::ReadingString, id, m_queue ? m_queue : &m_discard, this);
    qCInfo(lcController).noquote() << "controller connection" << id << "from" << c->peer();
    m_clients[id].connection = c;
    connect(c, &ControllerConnection::messageQueued, this, [this](quint64 conn) {
        auto it = m_clients.find(conn);
        if (it != m_clients.end())
            it->second.lastMessage.start();
        emit messageQueued(conn);
    });
    connect(c, &ControllerConnection::gone, this, [this](quint64 conn) { m_clients.erase(conn); });
}

bool ControllerServer::reply(quint64 connection, const QByteArray &data)
{
    auto it = m_clients.find(connection);
    if (it == m_clients.end() || !it->second.connection || !it->second.connection->write(data)) {
        qCWarning(lcController) << "reply not sent: controller connection" << connection << "is gone";
        return false;
    }
    if (it->second.lastMessage.isValid())
        emit replied(it->second.lastMessage.nsecsElapsed());
    return true;
}

int ControllerServer::clientCount() const
{
    int n = 0;
    for (const auto &[id, c] : m_clients)
        n += c.connection && c.connection->isConnected() ? 1 : 0;
    return n;
}

void ControllerServer::closeAll()
{
    close();
    const auto clients = std::exchange(m_clients, {});
    for (const auto &[id, c] : clients) {
        if (c.connection) {
            c.connection->disconnect(this);
            c.connection->close();
        }
    }
}
