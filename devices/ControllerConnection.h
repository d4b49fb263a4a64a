#pragma once

// One TCP connection to a line controller: messages framed and queued, replies written back.
#include "Framer.h"
#include "MessageQueue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// One TCP connection to a line controller: frames what arrives into whole messages, queues each
// for the reading thread tagged with this connection's id, and writes the replies to it. A
// connection that is closed writes what is still pending first.
class ControllerConnection : public QObject
{
    Q_OBJECT
public:
    // How long a connection must stay quiet before its pending text counts as one message.
    static constexpr int kQuietMs = 100;

    // Takes the socket over (it becomes a child of this object).
    ControllerConnection(
        QTcpSocket *socket, std::unique_ptr<Framer> framer, quint64 id, MessageQueue *queue, QObject *parent = nullptr);
    ~ControllerConnection() override;

    quint64 id() const { return m_id; }
    QTcpSocket *socket() const { return m_socket; }
    bool isConnected() const;
    QString peer() const { return m_peer; }
    // Milliseconds since this connection last sent anything (or was made).
    qint64 idleMs() const { return m_lastActivity.elapsed(); }

    // Queues the bytes for writing; false when the connection is gone.
    bool write(const QByteArray &data);
    // Writes what is pending, then closes; the object deletes itself once the socket is gone.
    void close();
    // Drops the connection at once, unsent bytes included.
    void abort();

    // TCP keep-alive with short timings, so that a controller that vanished without closing is
    // noticed in about a minute instead of the system's two hours.
    static void enableKeepAlive(QAbstractSocket *socket);

signals:
    // A message of this connection was queued.
    void messageQueued(quint64 id);
    // The connection ended (closed by either side or lost).
    void gone(quint64 id);

private:
    void onReadyRead();
    void onQuiet();
    void deliver(const QByteArray &message);

    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<Framer> m_framer;
    quint64 m_id;
    MessageQueue *m_queue;
    QTimer m_quiet;
    QElapsedTimer m_lastActivity;
    QString m_peer;
    bool m_gone = false;
};
