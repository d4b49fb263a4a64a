// The simulator's "Torfresma" line controller: connecting to the station, sending the script's
// reading strings, and matching each reply to its box in order.
#include "TorfresmaClient.h"

#include "SimLogging.h"
#include "Wire.h"

namespace sim {

// Runs one TCP session with the station, driven by socket signals and single-shot timers. send()
// queues its messages in m_pending, and incoming bytes gather in m_burst until the quiet timer,
// the next send, a disconnection or stop() closes the burst. closeBurst() then splits it and gives
// each reply to the oldest pending box. A box leaves the queue by reply, deadline or lost
// connection, with one boxDone each time. The run succeeds in finishIfDone() once the script is
// sent, nothing is pending or unread and no settle time is running.
TorfresmaClient::TorfresmaClient(TorfresmaOptions options, Script script, QObject *parent)
    : Controller(std::move(script), options.intervalMs, options.terminator, parent), m_options(std::move(options))
{
    m_retry.setSingleShot(true);
    m_quiet.setSingleShot(true);
    m_replyTimer.setSingleShot(true);
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        resume();
        finishIfDone();
    });
    connect(&m_retry, &QTimer::timeout, this, &TorfresmaClient::connectNow);
    connect(&m_quiet, &QTimer::timeout, this, &TorfresmaClient::closeBurst);
    connect(&m_replyTimer, &QTimer::timeout, this, &TorfresmaClient::expire);
    connect(&m_socket, &QTcpSocket::connected, this, &TorfresmaClient::onConnected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TorfresmaClient::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TorfresmaClient::onError);
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket.readAll();
        qCDebug(lcTorfresmaWire) << "<-" << bytes.toHex(' ');
        m_burst += bytes;
        m_quiet.start(m_options.quietMs);
    });
}

QString TorfresmaClient::peer() const
{
    return m_options.host + u':' + QString::number(m_options.port);
}

void TorfresmaClient::start()
{
    m_connecting.start();
    connectNow();
}

void TorfresmaClient::connectNow()
{
    if (isOver())
        return;
    // A new attempt needs an unconnected socket, so whatever the last one left behind is
    // discarded.
    m_socket.abort();
    m_socket.connectToHost(m_options.host, m_options.port);
}

void TorfresmaClient::onConnected()
{
    m_connected = true;
    m_dropping = false;
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit note(QStringLiteral("conectado a %1").arg(peer()));
    connectionUp();
}

void TorfresmaClient::onError()
{
    // Errors on a live connection end in disconnected(); only failed attempts are handled here.
    if (m_connected || isOver())
        return;
    // The time counts from the last restart of m_connecting, not from this attempt. With the
    // defaults, a failure at 4800 ms still earns one more try at about 5300 ms.
    if (m_connecting.elapsed() < m_options.connectTimeoutMs) {
        m_retry.start(m_options.reconnectDelayMs);
        return;
    }
    fail(QStringLiteral("cannot connect to %1: %2").arg(peer(), m_socket.errorString()));
}

void TorfresmaClient::onDisconnected()
{
    if (!m_connected)
        return;
    // Cleared before closeBurst(), so that readyToSend() is already false when that calls
    // resume(). Replies already received are matched before the remaining boxes are given up.
    m_connected = false;
    closeBurst();
    giveUpPending();
    connectionDown();
    if (isOver())
        return;
    emit note(
        m_dropping ? QStringLiteral("desconectado de %1").arg(peer()) : QStringLiteral("a estação fechou a conexão"));
    m_dropping = false;
    // Once the whole script is sent there is nothing to reconnect for.
    if (m_allSent) {
        finishIfDone();
        return;
    }
    m_connecting.start();
    m_retry.start(m_options.reconnectDelayMs);
}

bool TorfresmaClient::readyToSend() const
{
    // One write can carry several messages; with waitReply all of them must be answered or expired
    // first.
    return m_connected && !(m_options.waitReply && !m_pending.isEmpty()) && !m_settle.isActive();
}

void TorfresmaClient::send(const QList<Message> &messages, const QByteArray &wire, int first)
{
    // Whatever came before this box belongs to the boxes before it.
    closeBurst();
    qCDebug(lcTorfresmaWire) << "->" << wire.toHex(' ');
    m_socket.write(wire);
    m_socket.flush();
    // Boxes are numbered on from `first`: three messages with first 4 become 4, 5 and 6. Appending
    // keeps the queue in deadline order, which expire() and armReplyTimer() rely on.
    for (int i = 0; i < messages.size(); ++i)
        m_pending << Pending {first + i, printable(messages[i].bytes), QDeadlineTimer(m_options.replyTimeoutMs)};
    armReplyTimer();
}

void TorfresmaClient::drop()
{
    // Lets onDisconnected() report this as the simulator's own disconnection; with script left to
    // send, it then reconnects.
    m_dropping = true;
    m_socket.disconnectFromHost();
}

void TorfresmaClient::allSent()
{
    m_allSent = true;
    finishIfDone();
}

void TorfresmaClient::closeBurst()
{
    m_quiet.stop();
    if (m_burst.isEmpty())
        return;
    const QString text = fromWindows1252(m_burst);
    // Emptied before delivery, because finishIfDone() does not end the run while bytes remain
    // here.
    m_burst.clear();
    for (const QString &reply : splitReplies(text))
        deliver(reply);
    armReplyTimer();
    resume();
    finishIfDone();
}

void TorfresmaClient::deliver(const QString &reply)
{
    // A surplus reply is reported against the last box that got a reply, or 0 before the first;
    // timed-out boxes do not move that number.
    if (m_pending.isEmpty()) {
        ++m_extra;
        emit extraReply(m_lastAnswered, reply);
        return;
    }
    const Pending p = m_pending.takeFirst();
    if (reply.startsWith(QStringLiteral("200: ")))
        ++m_ok;
    else if (reply.startsWith(kReplyErrorPrefix))
        ++m_rejected;
    else
        ++m_other;
    m_lastAnswered = p.number;
    // Only the reply that empties the queue starts the settle time; its timeout calls resume(),
    // since readyToSend() refuses until then.
    if (m_options.waitReply && m_options.settleMs > 0 && m_pending.isEmpty())
        m_settle.start(m_options.settleMs);
    emit boxDone(p.number, p.sent, reply);
}

void TorfresmaClient::expire()
{
    // A reply still arriving gets its quiet time first.
    if (!m_burst.isEmpty()) {
        m_replyTimer.start(m_options.quietMs);
        return;
    }
    while (!m_pending.isEmpty() && m_pending.first().deadline.hasExpired()) {
        const Pending p = m_pending.takeFirst();
        ++m_unanswered;
        emit boxDone(p.number, p.sent, QString());
    }
    armReplyTimer();
    resume();
    finishIfDone();
}

void TorfresmaClient::giveUpPending()
{
    while (!m_pending.isEmpty()) {
        const Pending p = m_pending.takeFirst();
        ++m_unanswered;
        emit boxDone(p.number, p.sent, QString());
    }
    m_replyTimer.stop();
}

void TorfresmaClient::armReplyTimer()
{
    // Only the oldest box is watched. If its deadline has already passed, the timer runs with 0 ms
    // and expires it from the event loop.
    if (m_pending.isEmpty())
        m_replyTimer.stop();
    else
        m_replyTimer.start(std::max<qint64>(0, m_pending.first().deadline.remainingTime()));
}

void TorfresmaClient::finishIfDone()
{
    if (!m_allSent || !m_pending.isEmpty() || !m_burst.isEmpty() || m_settle.isActive() || isOver())
        return;
    m_retry.stop();
    // Over first, so that the disconnection below is not taken for the station's.
    succeed();
    // After a disconnection the run can end here with the socket already down.
    if (m_connected)
        m_socket.disconnectFromHost();
}

void TorfresmaClient::stop()
{
    if (isOver())
        return;
    closeBurst();
    giveUpPending();
    m_retry.stop();
    // Ended before the abort, so that a resulting disconnected() neither emits a note nor
    // schedules a reconnection.
    fail(QStringLiteral("time limit reached after %1 of %2 messages").arg(messagesSent()).arg(messagesTotal()));
    m_socket.abort();
}

QString TorfresmaClient::summary() const
{
    return QStringLiteral("resumo: enviados %1, 200: %2, 400: %3, outras: %4, sem resposta: %5, extras: %6")
        .arg(messagesSent())
        .arg(m_ok)
        .arg(m_rejected)
        .arg(m_other)
        .arg(m_unanswered)
        .arg(m_extra);
}

} // namespace sim
