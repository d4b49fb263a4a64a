#include "ControllerServer.h"

#include <QHostInfo>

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
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (!allows(socket->peerAddress())) {
        emit refused(socket->peerAddress().toString());
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_clients << socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_lastReceived.start();
        emit received(socket->readAll());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_clients.removeAll(socket);
        socket->deleteLater();
    });
    // The server keeps its clients itself; handing them to the pending queue too would leave it
    // pointing at sockets deleted on disconnection.
}

bool ControllerServer::sendToFirstClient(const QByteArray &data)
{
    for (const QPointer<QTcpSocket> &c : std::as_const(m_clients)) {
        if (c && c->state() == QAbstractSocket::ConnectedState) {
            c->write(data);
            c->flush();
            if (m_lastReceived.isValid())
                emit replied(m_lastReceived.nsecsElapsed());
            return true;
        }
    }
    return false;
}

int ControllerServer::clientCount() const
{
    int n = 0;
    for (const QPointer<QTcpSocket> &c : m_clients)
        n += c && c->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void ControllerServer::closeAll()
{
    const auto clients = m_clients;
    m_clients.clear();
    for (const QPointer<QTcpSocket> &c : clients) {
        if (c) {
            c->disconnect(this);
            c->abort();
            c->deleteLater();
        }
    }
    close();
}
