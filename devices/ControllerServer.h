#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// The station's server socket for a line controller that connects to it. Only the line's
// controller host may connect when one is configured (any peer otherwise); refused peers are
// reported and dropped. Replies go to the first client still connected.
class ControllerServer : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

    // Addresses allowed to connect; empty: any. Host names are resolved here, once.
    void setAllowedHost(const QString &host);
    const QList<QHostAddress> &allowedAddresses() const { return m_allowed; }
    bool allows(const QHostAddress &peer) const;

    // Writes to the first connected client; false when there is none.
    bool sendToFirstClient(const QByteArray &data);
    int clientCount() const;
    // Drops every client and stops listening.
    void closeAll();

signals:
    void received(const QByteArray &data);
    // A reply went out; nanoseconds since the last message arrived (the station's own time).
    void replied(qint64 nsSinceReceived);
    void refused(const QString &peer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QList<QHostAddress> m_allowed;
    bool m_restricted = false;
    QList<QPointer<QTcpSocket>> m_clients;
    QElapsedTimer m_lastReceived;
};
