#pragma once

#include "ControllerConnection.h"
#include "MessageQueue.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

// The station as TCP client of a line controller that sends it one message per box
// ("Aplipack"). Frames what arrives into whole messages for the queue; nothing is ever sent.
class ControllerClient : public QObject
{
    Q_OBJECT
public:
    explicit ControllerClient(QObject *parent = nullptr);
    ~ControllerClient() override;

    void setQueue(MessageQueue *queue) { m_queue = queue; }

    // Starts connecting (completes asynchronously); any earlier connection is dropped first.
    void connectToHost(const QString &host, quint16 port);
    bool isConnected() const;
    QAbstractSocket::SocketState state() const;
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // The last error's own text (empty when none).
    QString errorString() const { return m_error; }
    // Waits up to ms for the connection to complete.
    bool waitForConnected(int ms);
    // Closes the connection (nothing is ever pending for a controller that only talks).
    void close();

signals:
    void messageQueued(quint64 connection);
    void connected();
    void disconnected();

private:
    QPointer<QTcpSocket> m_socket;
    QPointer<ControllerConnection> m_connection;
    MessageQueue *m_queue = nullptr;
    MessageQueue m_discard;
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
    quint64 m_nextId = 1;
};
