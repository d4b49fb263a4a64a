// The station's server socket for a "Torfresma" line controller: the allowed host, accepting and
// refusing connections, and replies on the connection a message came from.
#include "ControllerServer.h"

#include "DevicesLogging.h"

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
    m_refusedPeers.clear();
    m_host = host.trimmed();
    if (m_host.isEmpty()) {
        qCWarning(lcController) << "no controller host configured for the line: nobody may connect";
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(m_host)) {
        m_allowed << literal;
        return;
    }
    // A name that does not resolve leaves nobody allowed: a configured controller host is a
    // restriction, never an opening.
    m_allowed = QHostInfo::fromName(m_host).addresses();
    if (m_allowed.isEmpty())
        qCWarning(lcController).noquote() << "controller host" << m_host << "does not resolve: nobody may connect";
}

bool ControllerServer::allows(const QHostAddress &peer) const
{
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
    // An IPv4 peer of the dual-stack socket reads as the operator knows it, not as "::ffff:…".
    QHostAddress endereco = socket->peerAddress();
    bool v4 = false;
    if (const quint32 ipv4 = endereco.toIPv4Address(&v4); v4)
        endereco = QHostAddress(ipv4);
    const QString peer = endereco.toString();
    if (!allows(socket->peerAddress())) {
        const bool primeira = !m_refusedPeers.contains(peer);
        qCWarning(lcController).noquote() << "refused controller connection from" << peer << "(the line expects"
                                          << (m_host.isEmpty() ? QStringLiteral("no host configured") : m_host) << ")";
        socket->abort();
        socket->deleteLater();
        if (primeira) {
            m_refusedPeers.insert(peer);
            emit refused(peer);
        }
        return;
    }
    if (int(m_clients.size()) >= kMaxConnections) {
        // Room is never made by dropping an established connection: that may be the controller
        // waiting for its reply. A controller that left dead connections behind gets in again
        // once keep-alive has reaped them.
        qCWarning(lcController).noquote()
            << "controller connection from" << peer << "refused:" << kMaxConnections << "connections already open";
        socket->abort();
        socket->deleteLater();
        emit full(peer);
        return;
    }
    const quint64 id = m_nextId++;
    auto *c = new ControllerConnection(socket, m_framer(), id, m_queue ? m_queue : &m_discard, this);
    qCInfo(lcController).noquote() << "controller connection" << id << "from" << c->peer();
    m_clients[id].connection = c;
    connect(c, &ControllerConnection::messageQueued, this, [this](quint64 conn) {
        auto it = m_clients.find(conn);
        if (it != m_clients.end())
            it->second.lastMessage.start();
        emit messageQueued(conn);
    });
    connect(c, &ControllerConnection::gone, this, [this](quint64 conn) { m_clients.erase(conn); });
    emit accepted(peer);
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

int ControllerServer::openConnections() const
{
    int n = 0;
    for (const ControllerConnection *c : findChildren<ControllerConnection *>(Qt::FindDirectChildrenOnly))
        n += c->socket() && c->socket()->state() != QAbstractSocket::UnconnectedState ? 1 : 0;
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
