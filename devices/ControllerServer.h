#pragma once

// The station's server socket for a "Torfresma" line controller, which lets in only the line's
// controller host.
#include "ControllerConnection.h"
#include "MessageFramer.h"
#include "MessageQueue.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QTcpServer>

#include <map>

// The station's server socket for a line controller that connects to it ("Torfresma"). Only the
// line's controller host may connect: a host that names another address, does not resolve or is
// empty lets nobody in (a station that takes boxes from any peer would register whatever a
// program on the network sends). Refused peers are reported once each and dropped. Every
// connection frames its own bytes; each whole message goes to the queue with its connection's
// id, and its reply goes back on that connection.
class ControllerServer : public QTcpServer
{
    Q_OBJECT
public:
    // More connections than a controller ever needs; past it new connections are refused (an
    // established one, the controller waiting for its reply, is never dropped to make room).
    static constexpr int kMaxConnections = 8;

    explicit ControllerServer(QObject *parent = nullptr);
    ~ControllerServer() override;

    // Where whole messages go.
    void setQueue(MessageQueue *queue) { m_queue = queue; }
    // How the controller's messages are framed, for connections accepted from now on (reading
    // strings unless told).
    void setFramer(FramerFactory framer) { m_framer = std::move(framer); }

    // The line's controller host (an address or a name, resolved here, once); only its
    // addresses may connect. Empty, or a name that does not resolve: nobody may.
    void setAllowedHost(const QString &host);
    const QList<QHostAddress> &allowedAddresses() const { return m_allowed; }
    // The host as configured (trimmed).
    const QString &allowedHost() const { return m_host; }
    bool allows(const QHostAddress &peer) const;

    // Writes a reply on the connection a message came from; false (and logged) when it is gone.
    bool reply(quint64 connection, const QByteArray &data);
    int clientCount() const;
    // Connections still open or still writing what was pending when they were closed.
    int openConnections() const;
    // Stops accepting connections; the connected controllers stay until closeAll().
    void stopListening() { close(); }
    // Stops listening and closes every connection after writing what is pending to it.
    void closeAll();

signals:
    // A whole message was queued (after it is in the queue).
    void messageQueued(quint64 connection);
    // A reply went out; nanoseconds since its connection's last message was queued.
    void replied(qint64 nsSinceReceived);
    // A peer that is not the line's controller was refused; once per address until
    // setAllowedHost() again (each refusal is logged).
    void refused(const QString &peer);
    // A connection was refused because kMaxConnections are open.
    void full(const QString &peer);
    // The line's controller connected.
    void accepted(const QString &peer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Client
    {
        QPointer<ControllerConnection> connection;
        QElapsedTimer lastMessage;
    };

    QList<QHostAddress> m_allowed;
    QString m_host;
    QSet<QString> m_refusedPeers;
    MessageQueue *m_queue = nullptr;
    MessageQueue m_discard; // for a server nobody gave a queue (never read)
    FramerFactory m_framer = MessageFramer::factory(MessageFramer::Layout::ReadingString);
    std::map<quint64, Client> m_clients;
    quint64 m_nextId = 1;
};
