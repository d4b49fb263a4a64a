#pragma once

// The simulator's base for a line controller: a script played at a pace over one connection.
#include "Script.h"

#include <QObject>
#include <QTimer>

namespace sim {

// Plays a script over one connection at a time: a message step every `intervalMs` (the first
// one `intervalMs` after a connection comes up), pauses and dropped connections as the script
// says. Subclasses own the socket.
class Controller : public QObject
{
    Q_OBJECT
public:
    Controller(Script script, int intervalMs, QByteArray terminator, QObject *parent = nullptr);

    virtual void start() = 0;
    // Ends a run that overran its time; what is pending is reported as it stands.
    virtual void stop() = 0;
    virtual QString summary() const = 0;

    // More steps after the script, for a peer fed box by box (tests); a run that sent everything
    // and is still holding goes on with them.
    void append(const Script &more);

    QString errorString() const { return m_error; }
    int messagesSent() const { return m_sent; }
    int messagesTotal() const { return messageCount(m_script); }

signals:
    // Connection events, one line each.
    void note(const QString &text);
    // Once per run; false with errorString() when the peer cannot be reached.
    void finished(bool ok);

protected:
    virtual bool readyToSend() const = 0;
    // Writes all messages in one write; the first message is number `first`.
    virtual void send(const QList<Message> &messages, const QByteArray &wire, int first) = 0;
    virtual void drop() = 0;
    virtual void allSent() = 0;
    // append() brought more to send after allSent().
    virtual void moreToSend() { }

    void connectionUp();
    void connectionDown();
    // Runs steps while the connection and the pace allow.
    void resume();
    void succeed();
    void fail(const QString &error);
    bool isOver() const { return m_over; }

private:
    Script m_script;
    int m_interval;
    QByteArray m_terminator;
    QTimer m_pace;
    bool m_paceElapsed = false;
    bool m_running = false;
    bool m_allSentCalled = false;
    bool m_over = false;
    qsizetype m_next = 0;
    int m_sent = 0;
    QString m_error;
};

} // namespace sim
