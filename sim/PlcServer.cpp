// The simulator's "Asuan" PLC: the Modbus TCP server on the event loop, the flag handshake with
// the station, each box's character registers, and misbehaviour on request.
#include "PlcServer.h"

#include "SimLogging.h"
#include "Wire.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// Serves a Modbus register map in which two flags pass boxes to the station one by one. Socket
// notifiers lead from accept() to readFrom() and handle(), which answers each request and passes
// writes of the station's flag to stationFlagChanged(). That method, the take timer and the base's
// pace together decide when a box goes up, is taken and is finished. m_shown holds the box on
// display and m_pending those queued behind it; a new step starts only when both are empty. All
// clients share one libmodbus context, so its socket must be set before each receive or reply.
constexpr int kDataRegisters = 32;

int word(const QByteArray &query, int offset)
{
    // Modbus sends the high byte first: bytes 0x01 0x2C give 300. The caller must make sure that
    // offset + 1 lies inside the query.
    return (quint8(query[offset]) << 8) | quint8(query[offset + 1]);
}

} // namespace

PlcServer::PlcServer(PlcOptions options, Script script, QObject *parent)
    : Controller(std::move(script), options.intervalMs, QByteArray(), parent), m_options(std::move(options))
{
    m_takeTimer.setSingleShot(true);
    m_hold.setSingleShot(true);
    connect(&m_takeTimer, &QTimer::timeout, this, &PlcServer::notTaken);
    connect(&m_hold, &QTimer::timeout, this, &PlcServer::succeed);
}

PlcServer::~PlcServer()
{
    // keys() returns a separate list, so closeClient() can remove entries from m_clients during
    // the loop.
    for (int client : m_clients.keys())
        closeClient(client);
    delete m_listenNotifier;
    if (m_listen != -1)
        ::close(m_listen);
    if (m_map)
        modbus_mapping_free(m_map);
    if (m_ctx)
        modbus_free(m_ctx);
}

void PlcServer::start()
{
    const int a = m_options.plcFlag, b = m_options.stationFlag, d = m_options.data;
    // The character registers cover d to d + 31. With data at 200, a flag at 231 overlaps and is
    // refused, while 232 is accepted; the highest data address that fits is 65504, ending at
    // 65535.
    const bool overlap = a == b || (a >= d && a < d + kDataRegisters) || (b >= d && b < d + kDataRegisters);
    if (std::min({a, b, d}) < 0 || std::max({a, b, d + kDataRegisters - 1}) > 65535 || overlap) {
        fail(QStringLiteral("the flags and the 32 character registers need distinct addresses from 0 to 65535"));
        return;
    }
    const QByteArray host = m_options.host.toUtf8();
    const QByteArray port = QByteArray::number(m_options.port);
    m_ctx = modbus_new_tcp_pi(host.constData(), port.constData());
    // Only holding registers are mapped, from 0 up to the highest address in use. The defaults
    // 100, 101 and 200 give max(100, 101, 231) + 1 = 232 registers.
    m_map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, std::max({a, b, d + kDataRegisters - 1}) + 1, 0, 0);
    if (!m_ctx || !m_map) {
        fail(QStringLiteral("cannot set up the Modbus server: %1").arg(QString::fromUtf8(modbus_strerror(errno))));
        return;
    }
    if (!listen()) {
        fail(QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(m_options.host)
                 .arg(m_options.port)
                 .arg(QString::fromUtf8(modbus_strerror(errno))));
        return;
    }
    emit note(QStringLiteral("PLC escutando em %1:%2 (bandeira do PLC %3, da estação %4, dados %5 a %6)")
                  .arg(m_options.host)
                  .arg(m_port)
                  .arg(a)
                  .arg(b)
                  .arg(d)
                  .arg(d + kDataRegisters - 1));
}

bool PlcServer::listen()
{
    m_listen = modbus_tcp_pi_listen(m_ctx, 4);
    if (m_listen == -1)
        return false;
    // The port is read back from the socket because a configured 0 lets the system choose one.
    // setOffline() later needs this real number to return to the same port.
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                                     : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    m_listenNotifier = new QSocketNotifier(m_listen, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &PlcServer::accept);
    return true;
}

void PlcServer::setOffline(bool offline)
{
    if (offline == m_offline || !m_ctx)
        return;
    m_offline = offline;
    // m_map is left alone, so the registers keep their values. A box on show also stays, with its
    // take timer running, and can end as "não lida" while the PLC is away.
    if (offline) {
        emit note(QStringLiteral("PLC fora do ar"));
        for (int client : m_clients.keys())
            closeClient(client);
        delete m_listenNotifier;
        m_listenNotifier = nullptr;
        ::close(m_listen);
        m_listen = -1;
        connectionDown();
        return;
    }
    // Back on the port it had, whatever port it was first asked for.
    modbus_free(m_ctx);
    m_ctx = modbus_new_tcp_pi(m_options.host.toUtf8().constData(), QByteArray::number(m_port).constData());
    if (!m_ctx || !listen()) {
        fail(QStringLiteral("cannot listen again on %1:%2: %3")
                 .arg(m_options.host)
                 .arg(m_port)
                 .arg(QString::fromUtf8(modbus_strerror(errno))));
        return;
    }
    emit note(QStringLiteral("PLC de volta em %1:%2").arg(m_options.host).arg(m_port));
}

void PlcServer::accept()
{
    // libmodbus takes the listening socket by pointer, so it is given a copy and m_listen stays as
    // it was.
    int listen = m_listen;
    const int client = modbus_tcp_pi_accept(m_ctx, &listen);
    if (client == -1)
        return;
    if (isOver()) {
        ::close(client);
        return;
    }
    auto *notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, client] { readFrom(client); });
    // Only the first of several clients starts the pace; a further connection must not restart an
    // interval already under way. Likewise connectionDown() waits until the last client is gone.
    const bool first = m_clients.isEmpty();
    m_clients.insert(client, notifier);
    emit note(QStringLiteral("estação conectada"));
    if (first)
        connectionUp();
}

void PlcServer::readFrom(int client)
{
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_socket(m_ctx, client);
    const int n = modbus_receive(m_ctx, query);
    if (n == -1) {
        // The station closed the connection (or sent something that is not Modbus).
        closeClient(client);
        emit note(QStringLiteral("a estação desconectou"));
        if (m_clients.isEmpty())
            connectionDown();
        return;
    }
    if (n == 0)
        return;
    ++m_requests;
    // A slow reply runs after this method has returned, when the query array on the stack no
    // longer exists, so the lambda needs its own copy.
    const QByteArray bytes(reinterpret_cast<const char *>(query), n);
    qCDebug(lcSimPlcWire) << "<-" << bytes.toHex(' ');
    if (m_options.slowMs > 0)
        QTimer::singleShot(m_options.slowMs, this, [this, client, bytes] {
            if (m_clients.contains(client))
                handle(client, bytes);
        });
    else
        handle(client, bytes);
}

void PlcServer::handle(int client, const QByteArray &query)
{
    const int header = modbus_get_header_length(m_ctx);
    const auto *raw = reinterpret_cast<const uint8_t *>(query.constData());
    const int function = quint8(query[header]);
    modbus_set_socket(m_ctx, client);
    // Reads and writes of registers carry an address and a count (or value); anything else is
    // left to libmodbus.
    const bool registros = function == MODBUS_FC_READ_HOLDING_REGISTERS || function == MODBUS_FC_WRITE_SINGLE_REGISTER
        || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
    // With the 7-byte TCP header the function code is byte 7, the address bytes 8 and 9, and the
    // count or value bytes 10 and 11. The query must therefore hold 12 bytes, header + 5, before
    // word() may read them.
    if (!registros || query.size() < header + 5) {
        reply(raw, query.size());
        return;
    }
    const int address = word(query, header + 1);

    if (function == MODBUS_FC_READ_HOLDING_REGISTERS) {
        const int count = word(query, header + 3);
        const int data = m_options.data;
        // True if the read shares at least one register with the data range. With data at 200, ten
        // registers from 190 end at 199 and do not count, while eleven reach 200 and do.
        if (address < data + kDataRegisters && address + count > data) {
            ++m_dataReads;
            // Drop the connection in the middle of a box's characters, without a reply.
            if (m_shown && m_shown->dropMidway && !m_shown->dropped && address <= data + kDataRegisters / 2
                && address + count > data + kDataRegisters / 2) {
                m_shown->dropped = true;
                ++m_drops;
                emit note(QStringLiteral("caixa %1: conexão derrubada no meio da leitura").arg(m_shown->number));
                closeClient(client);
                if (m_clients.isEmpty())
                    connectionDown();
                return;
            }
        }
        reply(raw, query.size());
        return;
    }
    // A single-register write carries the value where the other functions carry a count, so its
    // count is fixed at 1.
    const int count = function == MODBUS_FC_WRITE_SINGLE_REGISTER ? 1 : word(query, header + 3);
    if (address != m_options.stationFlag || count != 1) {
        // Only the station's flag is the station's to write.
        ++m_replies;
        modbus_reply_exception(m_ctx, raw, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        return;
    }
    // modbus_reply() stores the written value in m_map, and the flag is read back from there. The
    // handshake moves on only after the reply was sent, so a failed reply does not advance it.
    if (reply(raw, query.size()))
        stationFlagChanged(m_map->tab_registers[m_options.stationFlag]);
}

bool PlcServer::reply(const uint8_t *query, int length)
{
    ++m_replies;
    return modbus_reply(m_ctx, query, length, m_map) != -1;
}

void PlcServer::closeClient(int client)
{
    // take() gives null for a client that is already gone, which makes a second call harmless. The
    // notifier is disabled before its descriptor closes, and deleted later because this can run
    // inside its own activated signal.
    QSocketNotifier *notifier = m_clients.take(client);
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(client);
}

quint16 PlcServer::registerValue(int address) const
{
    // Before start() there is no map, and the 0 returned then also keeps readyToSend() false.
    if (!m_map || address < 0 || address >= m_map->nb_registers)
        return 0;
    return m_map->tab_registers[address];
}

void PlcServer::setRegister(int address, quint16 value)
{
    m_map->tab_registers[address] = value;
}

bool PlcServer::readyToSend() const
{
    // The flag must be 1, so nothing goes up until the station has written it at least once. A box
    // still shown or queued also holds back the next script step.
    return !m_clients.isEmpty() && registerValue(m_options.stationFlag) == 1 && !m_shown && m_pending.isEmpty();
}

void PlcServer::send(const QList<Message> &messages, const QByteArray &, int first)
{
    // Every message of the step becomes a box, but only the first is shown now; next() brings up
    // the rest. The misbehaviour follows the box number: with lettersEvery at 5, boxes 5, 10 and
    // 15 get the letter, and 0 turns it off.
    for (int i = 0; i < messages.size(); ++i) {
        Box box;
        box.number = first + i;
        box.bytes = messages[i].bytes;
        box.letters = m_options.lettersEvery > 0 && box.number % m_options.lettersEvery == 0;
        box.dropMidway = m_options.dropEvery > 0 && box.number % m_options.dropEvery == 0;
        m_pending << box;
    }
    show(m_pending.takeFirst());
}

void PlcServer::show(Box box)
{
    if (box.bytes.size() > kDataRegisters)
        emit note(QStringLiteral("caixa %1: só os primeiros %2 caracteres cabem nos registros")
                      .arg(box.number)
                      .arg(kDataRegisters));
    // The characters first, the flag last: a station that sees the flag finds the whole box.
    for (int i = 0; i < kDataRegisters; ++i)
        setRegister(m_options.data + i, i < box.bytes.size() ? quint8(box.bytes[i]) : 0);
    // The character sits in the high byte: "A" is 0x41, so the register reads 0x4100 (16640)
    // instead of 65.
    if (box.letters) {
        // The letter itself where its code belongs, as a PLC storing text would.
        setRegister(m_options.data, quint16('A') << 8);
        ++m_letters;
    }
    // The registers now belong to the new box, so a further take must no longer count as a reread
    // of the previous one.
    m_last.reset();
    box.shown.start();
    m_shown = box;
    setRegister(m_options.plcFlag, 1);
    m_takeTimer.start(m_options.takeTimeoutMs);
}

void PlcServer::stationFlagChanged(int value)
{
    m_stationWrites << value;
    emit stationFlagWritten(value);
    // Read before anything below lowers it. A 0 written while the PLC's flag is down takes
    // nothing, so repeating the write after a normal take has no effect.
    const bool plcFlagUp = registerValue(m_options.plcFlag) == 1;
    if (value == 0) {
        if (m_shown && plcFlagUp) {
            // Only the first take stops the timer and records the time, for example 12,500,000 ns
            // as 12.5 ms. Further takes are possible only while neverLower keeps the flag up, and
            // they count as rereads.
            if (m_shown->takes++ == 0) {
                m_shown->takenMs = m_shown->shown.nsecsElapsed() / 1e6;
                ++m_taken;
                m_takeTimer.stop();
                emit boxTaken(m_shown->number, m_shown->takenMs);
            } else {
                ++m_rereads;
                emit note(QStringLiteral("caixa %1: lida de novo").arg(m_shown->number));
            }
            if (!m_options.neverLower)
                setRegister(m_options.plcFlag, 0);
        } else if (m_last && plcFlagUp) {
            // The flag never went down: the station takes the same box again.
            ++m_rereads;
            emit note(QStringLiteral("caixa %1: lida de novo (a bandeira do PLC ficou em 1)").arg(m_last->number));
        }
        return;
    }
    if (value != 1)
        return;
    // A 1 written before the box was taken does not finish it; the box stays up until it is taken
    // or the timer runs out.
    if (m_shown && m_shown->takes > 0) {
        QString outcome = QStringLiteral("lida em %1 ms").arg(m_shown->takenMs, 0, 'f', 1);
        if (m_shown->takes > 1)
            outcome += QStringLiteral(", %1 leituras").arg(m_shown->takes);
        finishBox(outcome);
    }
    next();
    finishIfDone();
}

void PlcServer::next()
{
    if (m_shown)
        return;
    // The second box of a pair goes up as soon as the station is ready; others keep the pace.
    if (m_pending.isEmpty())
        resume();
    else if (!m_clients.isEmpty() && registerValue(m_options.stationFlag) == 1)
        show(m_pending.takeFirst());
}

void PlcServer::finishBox(const QString &outcome)
{
    QString text = outcome;
    if (m_shown->letters)
        text += QStringLiteral(" (letra num registro)");
    if (m_shown->dropped)
        text += QStringLiteral(" (conexão derrubada)");
    emit boxDone(m_shown->number, printable(m_shown->bytes), text);
    // The box is kept only if its flag is still up, so that a later 0 from the station can be
    // counted as a reread under its number. This must come before the reset.
    if (m_options.neverLower && registerValue(m_options.plcFlag) == 1)
        m_last = m_shown;
    m_shown.reset();
}

void PlcServer::notTaken()
{
    if (!m_shown)
        return;
    ++m_notTaken;
    // The flag goes down even with neverLower, and before finishBox(), which would otherwise keep
    // the untaken box in m_last.
    setRegister(m_options.plcFlag, 0);
    finishBox(QStringLiteral("não lida"));
    next();
    finishIfDone();
}

void PlcServer::drop()
{
    emit note(QStringLiteral("desconectando a estação"));
    // No box is lost here: resume() reaches a disconnect step only when readyToSend() holds, which
    // means none is shown or queued.
    for (int client : m_clients.keys())
        closeClient(client);
}

void PlcServer::allSent()
{
    m_allSent = true;
    finishIfDone();
}

void PlcServer::moreToSend()
{
    // Without stopping the hold, its timeout would end the run while the added steps are still
    // being played.
    m_allSent = false;
    m_hold.stop();
}

void PlcServer::finishIfDone()
{
    // Called after each event that may complete the run. The isActive() test keeps repeated calls
    // from restarting a hold already counting, so they cannot postpone the end.
    if (m_allSent && !m_shown && m_pending.isEmpty() && !m_hold.isActive() && !isOver())
        m_hold.start(m_options.holdMs);
}

void PlcServer::stop()
{
    if (isOver())
        return;
    fail(QStringLiteral("time limit reached after %1 of %2 boxes").arg(messagesSent()).arg(messagesTotal()));
    // Clients go now, while the listening socket stays open until the destructor; accept() closes
    // any connection that arrives after the run is over.
    for (int client : m_clients.keys())
        closeClient(client);
}

QString PlcServer::summary() const
{
    return QStringLiteral("resumo: caixas %1, lidas %2, não lidas %3, releituras %4, letras %5, derrubadas %6, "
                          "requisições %7")
        .arg(messagesSent())
        .arg(m_taken)
        .arg(m_notTaken)
        .arg(m_rereads)
        .arg(m_letters)
        .arg(m_drops)
        .arg(m_requests.load());
}

} // namespace sim
