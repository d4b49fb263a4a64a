#pragma once

// The simulator's "Aplipack" line controller, a TCP server that sends the station one message a
// box.
#include "Controller.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace sim {

struct AplipackOptions
{
    QString host = QStringLiteral("127.0.0.1");
    // 0 picks a free port (serverPort() tells which).
    quint16 port = 0;
    int intervalMs = 500;
    // Keeps the connection open this long after the last message, so that the station reads
    // it before seeing the connection close.
    int holdMs = 1000;
    QByteArray terminator;
};

// The controller of an Aplipack line: waits for the station to connect and sends it one
// message a box. It expects nothing back. When the station connects again, the newer
// connection takes over.
class AplipackServer : public Controller
{
    Q_OBJECT
public:
    AplipackServer(AplipackOptions options, Script script, QObject *parent = nullptr);

    void start() override;
    void stop() override;
    QString summary() const override;
    quint16 serverPort() const { return m_server.serverPort(); }

signals:
    void messageSent(int number, const QString &text, sim::Message::Kind kind);

protected:
    bool readyToSend() const override;
    void send(const QList<Message> &messages, const QByteArray &wire, int first) override;
    void drop() override;
    void allSent() override;

private:
    void onNewConnection();
    void onClientGone(QTcpSocket *socket);
    void finish();

    AplipackOptions m_options;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QTimer m_hold;
    bool m_allSent = false;
    int m_noRead = 0;
    int m_repeated = 0;
    int m_garbage = 0;
};

} // namespace sim
