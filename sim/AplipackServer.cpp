// The simulator's "Aplipack" line controller: the station connects, the newest connection takes
// over, and the script's messages go out on it.
#include "AplipackServer.h"

#include "SimLogging.h"
#include "Wire.h"

namespace sim {

namespace {
// Sends a script's messages to one TCP client at a time, paced by the Controller base. An accepted
// socket becomes m_client and connectionUp() starts the pace; when the pace elapses the base calls
// readyToSend() and then send(). After the last step allSent() starts a hold timer, whose expiry,
// or an earlier disconnect by the client, leads to finish(). m_client marks the current socket, so
// signals from any other socket must not touch the pace.
QString address(const QTcpSocket *s)
{
    return s->peerAddress().toString() + u':' + QString::number(s->peerPort());
}
} // namespace

AplipackServer::AplipackServer(AplipackOptions options, Script script, QObject *parent)
    : Controller(std::move(script), options.intervalMs, options.terminator, parent), m_options(std::move(options))
{
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &AplipackServer::finish);
    connect(&m_server, &QTcpServer::newConnection, this, &AplipackServer::onNewConnection);
}

void AplipackServer::start()
{
    if (!m_server.listen(QHostAddress(m_options.host), m_options.port)) {
        fail(QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(m_options.host)
                 .arg(m_options.port)
                 .arg(m_server.errorString()));
        return;
    }
    emit note(QStringLiteral("escutando em %1:%2").arg(m_options.host).arg(m_server.serverPort()));
}

void AplipackServer::onNewConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        if (isOver()) {
            s->abort();
            continue;
        }
        // abort() emits disconnected at once, which runs onClientGone() for the old socket.
        // Clearing m_client first makes that call return early, so the replacement is not reported
        // as a disconnect and cannot end the run. connectionUp() below then restarts the interval
        // for the new socket.
        if (m_client) {
            emit note(QStringLiteral("nova conexão de %1 substitui a anterior").arg(address(s)));
            QTcpSocket *old = m_client;
            m_client = nullptr;
            old->abort();
        }
        m_client = s;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(s, &QTcpSocket::disconnected, this, [this, s] { onClientGone(s); });
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            const QByteArray bytes = s->readAll();
            emit note(QStringLiteral("a estação enviou %1 bytes (ignorados)").arg(bytes.size()));
        });
        emit note(QStringLiteral("estação conectada de %1").arg(address(s)));
        connectionUp();
    }
}

void AplipackServer::onClientGone(QTcpSocket *socket)
{
    // A socket that was replaced or dropped on purpose is no longer m_client, so its late
    // disconnect is ignored.
    if (socket != m_client)
        return;
    m_client = nullptr;
    connectionDown();
    if (isOver())
        return;
    emit note(QStringLiteral("a estação desconectou"));
    // With everything sent there is no point in waiting out the hold. The timer may still fire
    // later, which is harmless because succeed() acts once.
    if (m_allSent)
        finish();
}

bool AplipackServer::readyToSend() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

void AplipackServer::send(const QList<Message> &messages, const QByteArray &wire, int first)
{
    qCDebug(lcAplipackWire) << "->" << wire.toHex(' ');
    m_client->write(wire);
    m_client->flush();
    // One write may carry several messages, yet each is counted and signalled under its own
    // number: with first at 4, two messages are reported as 4 and 5.
    for (int i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        if (m.kind == Message::Kind::NoRead)
            ++m_noRead;
        else if (m.kind == Message::Kind::Repeat)
            ++m_repeated;
        else if (m.kind == Message::Kind::Garbage)
            ++m_garbage;
        emit messageSent(first + i, printable(m.bytes), m.kind);
    }
}

void AplipackServer::drop()
{
    // Forgetting the socket before closing it keeps onClientGone() from treating this as the
    // station leaving. resume() has already called connectionDown(), so the script goes on only
    // after a new connection.
    QTcpSocket *s = m_client;
    m_client = nullptr;
    emit note(QStringLiteral("desconectando a estação"));
    s->disconnectFromHost();
}

void AplipackServer::allSent()
{
    m_allSent = true;
    m_hold.start(m_options.holdMs);
}

void AplipackServer::finish()
{
    // The run is marked over before the socket closes, so the disconnect that follows finds
    // isOver() true and neither emits a note nor calls finish() again.
    succeed();
    if (m_client)
        m_client->disconnectFromHost();
    m_server.close();
}

void AplipackServer::stop()
{
    if (isOver())
        return;
    // fail() comes first for the same reason as in finish(): abort() reports the disconnect
    // immediately, and onClientGone() must already see the run as over.
    fail(QStringLiteral("time limit reached after %1 of %2 messages").arg(messagesSent()).arg(messagesTotal()));
    if (m_client)
        m_client->abort();
    m_server.close();
}

QString AplipackServer::summary() const
{
    return QStringLiteral("resumo: enviados %1, NO LEIDO: %2, repetidos: %3, lixo: %4")
        .arg(messagesSent())
        .arg(m_noRead)
        .arg(m_repeated)
        .arg(m_garbage);
}

} // namespace sim
