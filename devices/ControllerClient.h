#pragma once

// The station as TCP client of an "Aplipack" line controller, connecting again until stopped.
#include "ControllerConnection.h"
#include "MessageFramer.h"
#include "MessageQueue.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// The station as TCP client of a line controller that sends it one message per box
// ("Aplipack"). Frames what arrives into whole messages for the queue; nothing is ever sent. A
// controller that is down, or closes the connection, is tried again after 1, 2, 4 and then every
// 5 seconds until stop().
class ControllerClient : public QObject
{
    Q_OBJECT
public:
    explicit ControllerClient(QObject *parent = nullptr);
    ~ControllerClient() override;

    void setQueue(MessageQueue *queue) { m_queue = queue; }
    // How the controller's messages are framed, for the next connection ("Aplipack" messages
    // unless told).
    void setFramer(FramerFactory framer) { m_framer = std::move(framer); }

    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kMaxPauseMs = 5000;

    // Starts connecting (completes asynchronously); any earlier connection is dropped first.
    void connectTo(const QString &host, quint16 port);
    bool isConnected() const;
    QAbstractSocket::SocketState socketState() const;
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // The last error's own text (empty when none).
    QString errorString() const { return m_error; }
    // Waits up to ms for the connection to complete.
    bool waitForConnected(int ms);
    // Closes the connection (nothing is ever pending for a controller that only talks) and stops
    // trying again.
    void stop();

signals:
    void messageQueued(quint64 connection);
    void connected();
    void disconnected();
    // The controller is not reachable; the next attempt comes in ms.
    void reconnecting(int ms, const QString &reason);

private:
    void start();
    void dropSocket();
    void retryLater(const QString &reason);

    QTimer m_retry;
    int m_pause = kFirstPauseMs;
    bool m_wanted = false;
    QPointer<QTcpSocket> m_socket;
    QPointer<ControllerConnection> m_connection;
    MessageQueue *m_queue = nullptr;
    MessageQueue m_discard;
    FramerFactory m_framer = MessageFramer::factory(MessageFramer::Layout::Aplipack);
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
    quint64 m_nextId = 1;
};
