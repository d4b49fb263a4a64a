#pragma once

// The simulator's "Torfresma" line controller, a TCP client that sends reading strings and
// matches the station's replies.
#include "Controller.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>

namespace sim {

struct TorfresmaOptions
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    int intervalMs = 500;
    // Send the next box only once the previous one has its reply (or has timed out).
    bool waitReply = false;
    // A reply ends when nothing more arrives for this long, or when the next box goes out.
    int quietMs = 100;
    int replyTimeoutMs = 5000;
    // How long to keep trying to reach the station, at the start and after each disconnection.
    int connectTimeoutMs = 5000;
    int reconnectDelayMs = 500;
    // With waitReply: the next box goes out only this long after the last reply, so that a second
    // reply to one box arrives while nothing is pending and counts as extra, not as the next
    // box's.
    int settleMs = 0;
    QByteArray terminator;
};

// The controller of a Torfresma line: connects to the station, sends it one reading string a
// box and matches the replies to the boxes in the order they were sent.
class TorfresmaClient : public Controller
{
    Q_OBJECT
public:
    TorfresmaClient(TorfresmaOptions options, Script script, QObject *parent = nullptr);

    void start() override;
    void stop() override;
    QString summary() const override;

    int replied200() const { return m_ok; }
    int replied400() const { return m_rejected; }
    int repliedOther() const { return m_other; }
    int unanswered() const { return m_unanswered; }
    int extraReplies() const { return m_extra; }

signals:
    // An empty reply means none came in time ("sem resposta").
    void boxDone(int number, const QString &sent, const QString &reply);
    // A reply that came when every box sent already had one; `number` is the last box answered.
    void extraReply(int number, const QString &reply);

protected:
    bool readyToSend() const override;
    void send(const QList<Message> &messages, const QByteArray &wire, int first) override;
    void drop() override;
    void allSent() override;

private:
    struct Pending
    {
        int number;
        QString sent;
        QDeadlineTimer deadline;
    };

    void connectNow();
    void onConnected();
    void onError();
    void onDisconnected();
    void closeBurst();
    void deliver(const QString &reply);
    void expire();
    void giveUpPending();
    void finishIfDone();
    void armReplyTimer();
    QString peer() const;

    TorfresmaOptions m_options;
    QTcpSocket m_socket;
    bool m_connected = false;
    bool m_dropping = false;
    bool m_allSent = false;
    QElapsedTimer m_connecting;
    QTimer m_retry;
    QTimer m_quiet;
    QTimer m_replyTimer;
    QTimer m_settle;
    QByteArray m_burst;
    QList<Pending> m_pending;
    int m_lastAnswered = 0;
    int m_ok = 0;
    int m_rejected = 0;
    int m_other = 0;
    int m_unanswered = 0;
    int m_extra = 0;
};

} // namespace sim
