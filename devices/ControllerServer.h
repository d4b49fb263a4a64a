#pragma once

#include "ControllerConnection.h"
#include "MessageQueue.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <map>

// The station's server socket for a line controller that connects to it ("Torfresma"). Only the
// line's controller host may connect when one is configured (any peer otherwise); refused peers
// are reported and dropped. Every connection frames its own bytes; each whole message goes to the
// queue with its connection's id, and its reply goes back on that connection.
class ControllerServer : public QTcpServer
{
    Q_OBJECT
public:
    // More connections than a controller ever needs; past it the longest idle one is dropped.
    static constexpr int kMaxConnections = 8;

    explicit ControllerServer(QObject *parent = nullptr);
    ~ControllerServer() override;

    // Where whole messages go.
    void setQueue(MessageQueue *queue) { m_queue = queue; }

    // Addresses allowed to connect; empty: any. Host names are resolved here, once.
    void setAllowedHost(const QString &host);
    const QList<QHostAddress> &allowedAddresses() const { return m_allowed; }
    bool allows(const QHostAddress &peer) const;

    // Writes a reply on the connection a message came from; false (and logged) when it is gone.
    bool reply(quint64 connection, const QByteArray &data);
    int clientCount() const;
    // Stops accepting connections; the connected controllers stay until closeAll().
    void stopListening() { close(); }
    // Stops listening and closes every connection after writing what is pending to it.
    void closeAll();

signals:
    // A whole message was queued (after it is in the queue).
    void messageQueued(quint64 connection);
    // A reply went out; nanoseconds since its connection's last message was queued.
    void replied(qint64 nsSinceReceived);
    void refused(const QString &peer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Client
    {
        QPointer<ControllerConnection> connection;
        QElapsedTimer lastMessage;
    };

    QList<QHostAddress> m_allowed;
    bool m_restricted = false;
    MessageQueue *m_queue = nullptr;
    MessageQueue m_discard; // for a server nobody gave a queue (never read)
    std::map<quint64, Client> m_clients;
    quint64 m_nextId = 1;
};
