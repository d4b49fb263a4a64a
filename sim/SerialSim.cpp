// The simulator's serial line: pseudo-terminal pairs, scale frames by pattern, the scale and the
// label reader, and a script played on them.
#include "SerialSim.h"

#include "SimLogging.h"
#include "Wire.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Simulates a scale and a label reader on pseudo-terminals, the scale on TCP as well, and plays a
// script on the two. A layout pattern is rendered into frames, which the scale sends on its own
// timer whatever the script is doing. The script sets the weight those frames carry and, after a
// delay, has the reader send the matching packet. Both devices can queue their output and let it
// trickle out by a second timer. Once the scale has vanished, the script goes on with the reader
// alone.
QString weightDigits(int grams, int decimals, int width)
{
    // grams carry three decimals of a kilogram; the field carries `decimals`.
    qint64 units = qAbs(grams);
    // Dropping decimals truncates: 1239 g with two decimals gives 123, where the pointed form
    // rounds to 1.24.
    for (int d = decimals; d < 3; ++d)
        units /= 10;
    for (int d = 3; d < decimals; ++d)
        units *= 10;
    QString s = QString::number(units).rightJustified(width, u'0');
    // A number too long for the field loses its leading digits: 1234567 in a width of 6 becomes
    // 234567.
    return s.right(width);
}

// The width includes the decimal point, and blanks fill the left: 1239 g with two decimals and
// width 6 gives two blanks and "1.24". The sign is dropped here as well.
QString pointed(int grams, int decimals, int width)
{
    const double kg = qAbs(grams) / 1000.0;
    return QString::number(kg, 'f', decimals).rightJustified(width, u' ').right(width);
}

// Runs the pattern; `field` receives each field's text (start, length) for faults.
QByteArray render(const FrameLayout &layout, int grams, bool stable, WeightFault fault)
{
    QString text;
    qsizetype fieldStart = -1;
    qsizetype fieldLength = 0;
    QByteArray raw;
    // Text is converted in runs so that bytes written as escapes can be put between them
    // unconverted.
    auto flush = [&] {
        raw += toWindows1252(text);
        text.clear();
    };
    const QString &p = layout.pattern;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'{') {
            const qsizetype end = p.indexOf(u'}', i);
            if (end < 0)
                throw std::invalid_argument("unclosed field in the frame layout");
            const QString field = p.mid(i + 1, end - i - 1);
            i = end;
            if (field == QStringLiteral("E")) {
                text += stable ? layout.stableChar : layout.unstableChar;
            } else if (field == QStringLiteral("S")) {
                // The weight fields hold the absolute value, so this field is what shows a
                // negative weight. Zero counts as positive.
                text += grams < 0 ? u'-' : u'+';
            } else if ((field.startsWith(u'W') || field.startsWith(u'P')) && field.size() > 1) {
                bool ok = false;
                const int width = field.mid(1).toInt(&ok);
                if (!ok || width < 1 || width > 20)
                    throw std::invalid_argument("a weight field needs a width from 1 to 20");
                const QString value = field.startsWith(u'W') ? weightDigits(grams, layout.decimals, width)
                                                             : pointed(grams, layout.decimals, width);
                // The offset is in bytes of the finished frame: those already in raw plus those
                // the waiting text will become. In "AB{W6}" it is 2. With several weight fields
                // the last one is remembered, and takes the fault.
                fieldStart = raw.size() + toWindows1252(text).size();
                fieldLength = width;
                text += value;
            } else {
                throw std::invalid_argument(
                    QStringLiteral("unknown field {%1} in the frame layout").arg(field).toStdString());
            }
            continue;
        }
        if (c != u'\\') {
            text += c;
            continue;
        }
        QChar character;
        int byte = -1;
        if (!decodeEscape(p, i, &character, &byte))
            throw std::invalid_argument("unknown escape in the frame layout");
        if (byte < 0) {
            text += character;
        } else {
            flush();
            raw += char(byte);
        }
    }
    flush();
    // Faults overwrite a byte after rendering, so the frame keeps its length: "001234" becomes
    // "-01234" with a sign fault and "00123X" with a letter fault. A layout without a weight field
    // is left unchanged.
    if (fieldStart >= 0 && fault == WeightFault::Sign)
        raw[fieldStart] = '-';
    if (fieldStart >= 0 && fault == WeightFault::Letter)
        raw[fieldStart + fieldLength - 1] = 'X';
    return raw;
}

} // namespace

// --- PtyPair ------------------------------------------------------------------------------

PtyPair::PtyPair(QObject *parent) : QObject(parent)
{
    // Non-blocking, so that reads and writes on the event loop cannot hang it. O_NOCTTY keeps the
    // terminal from becoming the simulator's controlling one.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal name: ") + std::strerror(errno));
    m_path = QString::fromLocal8Bit(name);
    // The slave side stays open here as well. Without a holder, the master's reads would fail with
    // EIO each time the program at the other end closes the port.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(errno));
    // Raw: no echo, no line editing, every byte as it is.
    termios t {};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    // What the other program writes to the slave side becomes readable on the master.
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyPair::readMaster);
}

PtyPair::~PtyPair()
{
    vanish();
}

bool PtyPair::link(const QString &path)
{
    // Only a link left by an earlier run is replaced; anything else at that path stays.
    const QFileInfo existing(path);
    // The link test comes first because exists() follows links and is false for one whose target
    // is gone, as an ended run leaves it.
    if (existing.isSymLink())
        QFile::remove(path);
    else if (existing.exists())
        return false;
    if (!QFile::link(m_path, path))
        return false;
    // Remembered once the link is made, so vanish() removes no file that this object did not put
    // there.
    m_link = path;
    return true;
}

// Returns how many bytes the terminal took, which may be fewer than given; a failure counts as 0.
// The rest is neither kept nor tried again.
qint64 PtyPair::write(const QByteArray &bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return 0;
    const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
    if (n > 0)
        qCDebug(lcSerialWire).noquote() << m_path << "->" << bytes.left(n).toHex(' ');
    return n < 0 ? 0 : n;
}

void PtyPair::readMaster()
{
    char buffer[512];
    // One read per activation is enough: if more is waiting, the notifier fires again. The pieces
    // emitted follow the reads, not the other side's messages.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n > 0) {
        const QByteArray bytes(buffer, int(n));
        qCDebug(lcSerialWire).noquote() << m_path << "<-" << bytes.toHex(' ');
        emit received(bytes);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // EIO: nobody holds the slave side just now; wait for the next write.
        m_notifier->setEnabled(false);
        // The error would keep the descriptor ready and the notifier firing without pause, so it
        // rests for 50 ms. vanish() may run in the meantime, hence the checks before it is enabled
        // again.
        QTimer::singleShot(50, this, [this] {
            if (m_notifier && m_master >= 0)
                m_notifier->setEnabled(true);
        });
    }
}

// May be called again, as the destructor does after an explicit call: each part is checked and
// then reset, so a second call finds nothing to do.
void PtyPair::vanish()
{
    if (m_notifier) {
        // The notifier must go before the descriptor closes, or it would watch a number that is
        // closed or already reused.
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // With the master at -1, later writes return 0 instead of reaching a closed descriptor.
    m_slave = m_master = -1;
    if (!m_link.isEmpty())
        QFile::remove(m_link);
    m_link.clear();
}

// --- Frames -------------------------------------------------------------------------------

void checkLayout(const FrameLayout &layout)
{
    if (layout.decimals < 0 || layout.decimals > 6)
        throw std::invalid_argument("decimals go from 0 to 6");
    // A trial frame whose bytes are dropped: a bad pattern throws here, not later from a timer.
    render(layout, 0, true, WeightFault::None);
}

QByteArray buildFrame(const FrameLayout &layout, int grams, bool stable, WeightFault fault)
{
    return render(layout, grams, stable, fault);
}

ScaleMode scaleModeFromName(const QString &name)
{
    const QString n = name.toLower();
    if (n == QStringLiteral("stable"))
        return ScaleMode::Stable;
    if (n == QStringLiteral("settle"))
        return ScaleMode::Settle;
    if (n == QStringLiteral("flicker"))
        return ScaleMode::Flicker;
    if (n == QStringLiteral("sign"))
        return ScaleMode::Sign;
    if (n == QStringLiteral("letter"))
        return ScaleMode::Letter;
    if (n == QStringLiteral("silent"))
        return ScaleMode::Silent;
    throw std::invalid_argument("the scale mode is stable, settle, flicker, sign, letter or silent");
}

// --- ScaleSim -----------------------------------------------------------------------------

ScaleSim::ScaleSim(FrameLayout layout, int periodMs, QObject *parent) : QObject(parent), m_layout(std::move(layout))
{
    // A bad layout throws before any timer or connection is set up.
    checkLayout(m_layout);
    m_clock.start();
    m_timer.setInterval(qMax(1, periodMs));
    connect(&m_timer, &QTimer::timeout, this, &ScaleSim::tick);
    m_dribbleTimer.setInterval(1);
    connect(&m_dribbleTimer, &QTimer::timeout, this, &ScaleSim::drain);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            // Entries are not taken out when a client leaves. The socket deletes itself and its
            // QPointer turns null, which is why the loops over the clients check each one.
            m_clients << s;
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

bool ScaleSim::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void ScaleSim::setWeight(int grams)
{
    // With a settling time of 500 ms, a scale going from 0 to 1000 g that gets a new weight after
    // 200 ms starts again from 400 g, so the shown weight does not jump.
    const qint64 now = m_clock.elapsed();
    // A settling scale starts from what it showed at this moment.
    if (m_mode == ScaleMode::Settle && m_settleMs > 0 && now - m_changedAt < m_settleMs)
        m_from = m_from + int(qint64(m_target - m_from) * (now - m_changedAt) / m_settleMs);
    else
        m_from = m_target;
    // Replaced after m_from is worked out, which needs the old target and the old time of change.
    m_target = grams;
    m_changedAt = now;
}

void ScaleSim::start()
{
    m_timer.start();
}

void ScaleSim::stop()
{
    m_timer.stop();
}

void ScaleSim::vanish()
{
    stop();
    // stop() ends new frames but leaves queued bytes to trickle out; clearing the queue cuts a
    // frame off midway.
    m_pending.clear();
    if (m_pty)
        m_pty->vanish();
    m_server.close();
    for (const QPointer<QTcpSocket> &s : std::as_const(m_clients))
        if (s)
            s->abort();
    m_clients.clear();
}

void ScaleSim::tick()
{
    // Silent ticks are not counted as frames and emit no signal.
    if (m_mode == ScaleMode::Silent)
        return;
    int grams = m_target;
    bool stable = true;
    WeightFault fault = WeightFault::None;
    const qint64 since = m_clock.elapsed() - m_changedAt;
    switch (m_mode) {
    case ScaleMode::Settle:
        if (m_settleMs > 0 && since < m_settleMs) {
            // A straight line from the old weight to the new. The product is taken in 64 bits:
            // 100000 g times 30000 ms is already past the range of int.
            grams = m_from + int(qint64(m_target - m_from) * since / m_settleMs);
            stable = false;
        }
        break;
    case ScaleMode::Flicker:
        // Alternates by frame count, starting below: a target of 1000 g gives 997, 1003, 997, and
        // is never marked stable.
        grams = m_target + ((m_frames % 2) ? 3 : -3);
        stable = false;
        break;
    case ScaleMode::Sign:
        fault = WeightFault::Sign;
        break;
    case ScaleMode::Letter:
        fault = WeightFault::Letter;
        break;
    default:
        break;
    }
    QByteArray frame = buildFrame(m_layout, grams, stable, fault);
    ++m_frames;
    // The count already includes this frame, so with m_garbageEvery at 5 the fifth and tenth
    // frames get the extra bytes in front. frameSent carries them too.
    if (m_garbageEvery > 0 && m_frames % m_garbageEvery == 0)
        frame.prepend(QByteArray("\x7f#?", 3));
    out(frame);
    emit frameSent(frame);
}

void ScaleSim::out(const QByteArray &bytes)
{
    if (m_dribble) {
        m_pending += bytes;
        // The clock starts with the timer and is left alone while bytes are still draining;
        // restarting it would lose the time already owed to them.
        if (!m_dribbleTimer.isActive()) {
            m_dribbleClock.start();
            m_dribbleTimer.start();
        }
        return;
    }
    if (m_pty)
        m_pty->write(bytes);
    for (const QPointer<QTcpSocket> &s : std::as_const(m_clients))
        if (s && s->state() == QAbstractSocket::ConnectedState)
            s->write(bytes);
}

void ScaleSim::drain()
{
    // A byte a millisecond, one write each, however late the timer comes.
    for (qint64 due = m_dribbleClock.restart(); !m_pending.isEmpty() && due >= 0; --due) {
        const QByteArray one = m_pending.left(1);
        m_pending.remove(0, 1);
        if (m_pty)
            m_pty->write(one);
        for (const QPointer<QTcpSocket> &s : std::as_const(m_clients))
            if (s && s->state() == QAbstractSocket::ConnectedState) {
                s->write(one);
                // Flushed at once, or the socket's buffer could join the bytes of one pass into a
                // single write.
                s->flush();
            }
    }
    // Idle until out() queues more and starts both timer and clock again.
    if (m_pending.isEmpty())
        m_dribbleTimer.stop();
}

// --- ReaderSim ----------------------------------------------------------------------------

ReaderSim::ReaderSim(QObject *parent) : QObject(parent)
{
    m_dribbleTimer.setInterval(1);
    connect(&m_dribbleTimer, &QTimer::timeout, this, &ReaderSim::drain);
}

void ReaderSim::sendPacket(const QString &packet)
{
    // The start and end bytes are added here, so sendRaw() is the way to send something that is
    // not a well-formed packet.
    out(m_start + toWindows1252(packet) + m_end);
}

void ReaderSim::sendRaw(const QByteArray &bytes)
{
    out(bytes);
}

// Without a terminal the bytes are lost, either at once or as the queue drains.
void ReaderSim::out(const QByteArray &bytes)
{
    if (!m_dribble) {
        if (m_pty)
            m_pty->write(bytes);
        return;
    }
    m_pending += bytes;
    if (!m_dribbleTimer.isActive()) {
        m_dribbleClock.start();
        m_dribbleTimer.start();
    }
}

void ReaderSim::drain()
{
    // Works off the time since the last pass, so a late timer is made up for by several
    // single-byte writes.
    for (qint64 due = m_dribbleClock.restart(); !m_pending.isEmpty() && due >= 0; --due) {
        if (m_pty)
            m_pty->write(m_pending.left(1));
        m_pending.remove(0, 1);
    }
    if (m_pending.isEmpty())
        m_dribbleTimer.stop();
}

// --- SerialLine ---------------------------------------------------------------------------

SerialBox splitReading(const QString &text)
{
    // Exactly 25 characters, then digits and a final "g": 25 characters followed by "12340g" give
    // those 25 as the packet and 12340 grams.
    static const QRegularExpression reading(QStringLiteral("^(.{25})([0-9]+)g$"));
    const QRegularExpressionMatch m = reading.match(text);
    // Any other text is a packet as a whole, and -1 says it brought no weight.
    if (!m.hasMatch())
        return {text, -1};
    return {m.captured(1), m.captured(2).toInt()};
}

SerialLine::SerialLine(SerialLineOptions options, Script script, ReaderSim *reader, ScaleSim *scale, QObject *parent)
    : Controller(std::move(script), options.intervalMs, QByteArray(), parent), m_options(options), m_reader(reader),
      m_scale(scale)
{
}

void SerialLine::start()
{
    // The scale is already sending when the script begins. Reader and scale must both be set, as
    // they are used without a check.
    m_scale->start();
    connectionUp();
    resume();
}

// Ends the run as failed; a run that plays to its end finishes through allSent().
void SerialLine::stop()
{
    m_scale->stop();
    fail(QStringLiteral("the run took longer than --timeout"));
}

QString SerialLine::summary() const
{
    return QStringLiteral("resumo: caixas %1, lixo %2, quadros da balança %3")
        .arg(m_boxes)
        .arg(m_garbage)
        .arg(m_scale->framesSent());
}

void SerialLine::send(const QList<Message> &messages, const QByteArray &, int first)
{
    int n = first;
    for (const Message &m : messages) {
        // Garbage goes out at once and without framing, so with a read delay it overtakes the
        // packet of a box sent just before it.
        if (m.kind == Message::Kind::Garbage) {
            ++m_garbage;
            m_reader->sendRaw(m.bytes);
            emit note(QStringLiteral("lixo %1: %2").arg(n++).arg(printable(m.bytes)));
            continue;
        }
        const SerialBox box = splitReading(fromWindows1252(m.bytes));
        // The weight is set before the packet is due, which gives the scale the read delay to show
        // it. A box without a weight leaves the scale as it is and is reported with the scale's
        // current weight.
        if (box.grams >= 0)
            m_scale->setWeight(box.grams);
        ++m_boxes;
        emit boxSent(n++, box.packet, box.grams >= 0 ? box.grams : m_scale->weight());
        // The timer outlives this loop, so it gets its own copy of the packet, and a guarded
        // pointer that turns null if the reader is deleted during the delay.
        QPointer<ReaderSim> reader = m_reader;
        const QString packet = box.packet;
        QTimer::singleShot(m_options.readDelayMs, this, [reader, packet] {
            if (reader)
                reader->sendPacket(packet);
        });
    }
}

// On this line a disconnect step takes away the scale, not the reader; later boxes still send
// their packets.
void SerialLine::drop()
{
    emit note(QStringLiteral("a balança sumiu"));
    m_scale->vanish();
    // The line goes on without its scale.
    connectionUp();
}

void SerialLine::allSent()
{
    // The last packet is itself sent after the read delay, so the hold time counts from there: a
    // delay of 300 ms and a hold of 1000 ms end the run 1300 ms after the last step.
    QTimer::singleShot(m_options.readDelayMs + m_options.holdMs, this, [this] {
        m_scale->stop();
        succeed();
    });
}

} // namespace sim
