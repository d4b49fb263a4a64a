// linha_sim: plays a line controller against the station (see README.md).
#include "AplipackServer.h"
#include "PlcServer.h"
#include "PrinterSink.h"
#include "SerialSim.h"
#include "TorfresmaClient.h"
#include "Wire.h"
#include "ZplRenderer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace {

// The report stream on standard output, built on first use and shared by the code below. Lines
// sent to it end with Qt::endl, which flushes as well as ending the line, so a program reading
// through a pipe sees each box as it happens and not when a buffer fills.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Writes the message to standard error, which keeps it out of the report on standard output. It
// returns 1 so that a caller can end with `return failWith(...)` and pass the failure on as the
// exit code.
int failWith(const QString &line)
{
    QTextStream(stderr) << "linha_sim: " << line << Qt::endl;
    return 1;
}

// The command line of all modes in one place. The option members describe the options to the
// parser and later serve as keys to look up their values. Values are converted and checked by the
// getters below only when a mode asks for them, so a bad value of an option that the chosen mode
// does not use goes unnoticed. Except for kindNote-style helpers, the getters report bad input by
// throwing std::invalid_argument.
struct Settings
{
    QCommandLineParser parser;
    QCommandLineOption mode {QStringLiteral("mode"),
        QStringLiteral("Controller to play: torfresma (connects to the station), aplipack (waits for the station), "
                       "asuan (a PLC the station reads over Modbus TCP), serial (a label reader and a scale on "
                       "pseudo-terminals); printer: a raw TCP label printer that saves every job to a file."),
        QStringLiteral("kind")};
    // Also the address handed to the Asuan PLC and the printer, and the one the scale listens on
    // when --scale-tcp is given.
    QCommandLineOption host {QStringLiteral("host"),
        QStringLiteral("Torfresma: station to connect to; Aplipack: address to listen on."), QStringLiteral("address"),
        QStringLiteral("127.0.0.1")};
    QCommandLineOption port {QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("n")};
    QCommandLineOption file {QStringLiteral("file"),
        QStringLiteral("Messages and directives, one a line (instead of the generator)."), QStringLiteral("path")};
    QCommandLineOption product {
        QStringLiteral("product"), QStringLiteral("Generator: product code."), QStringLiteral("code")};
    QCommandLineOption firstPreLabel {QStringLiteral("first-pre-label"),
        QStringLiteral("Generator: first pre-label (Torfresma: 10-digit serial; Aplipack: 7-character id)."),
        QStringLiteral("id")};
    QCommandLineOption count {QStringLiteral("count"), QStringLiteral("Generator: number of boxes."),
        QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption weightMin {QStringLiteral("weight-min"), QStringLiteral("Generator: lightest box in kg."),
        QStringLiteral("kg"), QStringLiteral("10.000")};
    // Has no default value on purpose of script(), which tests isSet() and falls back to the
    // lightest weight.
    QCommandLineOption weightMax {QStringLiteral("weight-max"),
        QStringLiteral("Generator: heaviest box in kg (default: --weight-min)."), QStringLiteral("kg")};
    QCommandLineOption pieces {QStringLiteral("pieces"), QStringLiteral("Generator: pieces per box."),
        QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption temperature {QStringLiteral("temperature"),
        QStringLiteral("Generator, Torfresma: temperature code."), QStringLiteral("c"), QStringLiteral("R")};
    QCommandLineOption lineType {QStringLiteral("line-type"), QStringLiteral("Generator, Torfresma: line type code."),
        QStringLiteral("c"), QStringLiteral("1")};
    QCommandLineOption seed {QStringLiteral("seed"), QStringLiteral("Generator: seed of the weights."),
        QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption noReadEvery {QStringLiteral("no-read-every"),
        QStringLiteral("Generator, Aplipack: every n-th box is \"NO LEIDO\"."), QStringLiteral("n"),
        QStringLiteral("0")};
    QCommandLineOption repeatEvery {QStringLiteral("repeat-every"),
        QStringLiteral("Generator: every n-th box is sent twice."), QStringLiteral("n"), QStringLiteral("0")};
    QCommandLineOption interval {QStringLiteral("interval"), QStringLiteral("Time between messages."),
        QStringLiteral("ms"), QStringLiteral("500")};
    QCommandLineOption waitReply {QStringLiteral("wait-reply"),
        QStringLiteral("Torfresma: send the next box only after the reply (or its time-out).")};
    QCommandLineOption quiet {QStringLiteral("quiet"),
        QStringLiteral("Torfresma: a reply ends after this much silence."), QStringLiteral("ms"),
        QStringLiteral("100")};
    // Also used by the Asuan mode, where it becomes takeTimeoutMs. Both uses require at least 1
    // ms.
    QCommandLineOption replyTimeout {QStringLiteral("reply-timeout"),
        QStringLiteral("Torfresma: \"sem resposta\" after this long."), QStringLiteral("ms"), QStringLiteral("5000")};
    QCommandLineOption connectTimeout {QStringLiteral("connect-timeout"),
        QStringLiteral("Torfresma: keep trying to reach the station this long."), QStringLiteral("ms"),
        QStringLiteral("5000")};
    QCommandLineOption reconnectDelay {QStringLiteral("reconnect-delay"),
        QStringLiteral("Torfresma: pause between connection attempts."), QStringLiteral("ms"), QStringLiteral("500")};
    QCommandLineOption settleReply {QStringLiteral("settle-reply"),
        QStringLiteral("Torfresma, with --wait-reply: the next box goes out this long after a reply, so that a "
                       "second reply to a box is an extra one, not the next box's."),
        QStringLiteral("ms"), QStringLiteral("0")};
    QCommandLineOption ledger {QStringLiteral("ledger"),
        QStringLiteral("Torfresma: also write every reply to this file, one tab-separated line a reply: box number, "
                       "time (ms since the epoch), the box sent (\"(extra)\" for an extra reply), the reply (empty "
                       "for none)."),
        QStringLiteral("path")};
    // Also read by the Asuan and serial modes, which put it into their own holdMs.
    QCommandLineOption hold {QStringLiteral("hold"),
        QStringLiteral("Aplipack: keep the connection this long after the last message."), QStringLiteral("ms"),
        QStringLiteral("1000")};
    QCommandLineOption terminator {QStringLiteral("terminator"),
        QStringLiteral("Sent after every message: none, cr, lf or crlf."), QStringLiteral("kind"),
        QStringLiteral("none")};
    QCommandLineOption dir {
        QStringLiteral("dir"), QStringLiteral("Printer: folder of the saved jobs."), QStringLiteral("path")};
    QCommandLineOption jobs {QStringLiteral("jobs"),
        QStringLiteral("Printer: stop after this many jobs (0: run until --timeout)."), QStringLiteral("n"),
        QStringLiteral("0")};
    QCommandLineOption png {QStringLiteral("png"),
        QStringLiteral("Printer: also save a picture of every label next to its job (FILE.png; further labels of "
                       "one job FILE-2.png, ...), drawn at --dpi.")};
    QCommandLineOption dpi {QStringLiteral("dpi"),
        QStringLiteral("Printer: resolution of the pictures: 203, 300 or 600."), QStringLiteral("n"),
        QStringLiteral("203")};
    QCommandLineOption printer {QStringLiteral("printer"),
        QStringLiteral("Printer: accept, refuse (close every connection), stall (never read), pause or paper-out "
                       "(hold every job and say so to the host-status request ~HS), or mute (print, but answer no "
                       "~HS)."),
        QStringLiteral("kind"), QStringLiteral("accept")};
    QCommandLineOption readerLink {QStringLiteral("reader-link"),
        QStringLiteral("Serial: a symbolic link to the reader's device."), QStringLiteral("path")};
    QCommandLineOption scaleLink {QStringLiteral("scale-link"),
        QStringLiteral("Serial: a symbolic link to the scale's device."), QStringLiteral("path")};
    QCommandLineOption scaleTcp {QStringLiteral("scale-tcp"),
        QStringLiteral("Serial: the scale listens on this TCP port instead (0: any free port)."),
        QStringLiteral("port")};
    QCommandLineOption frame {QStringLiteral("frame"),
        QStringLiteral("Serial: the scale's frame layout ({E} {S} {Wn} {Pn}, \\r \\n \\xHH)."),
        QStringLiteral("pattern"), QStringLiteral("{E}{W6}\\r")};
    QCommandLineOption decimals {QStringLiteral("decimals"),
        QStringLiteral("Serial: implied decimals of the weight field."), QStringLiteral("n"), QStringLiteral("3")};
    QCommandLineOption stableChar {QStringLiteral("stable-char"),
        QStringLiteral("Serial: stability character of a stable weight."), QStringLiteral("c"), QStringLiteral("E")};
    QCommandLineOption unstableChar {QStringLiteral("unstable-char"),
        QStringLiteral("Serial: stability character of an unstable weight."), QStringLiteral("c"), QStringLiteral("I")};
    QCommandLineOption rate {QStringLiteral("rate"), QStringLiteral("Serial: time between scale frames."),
        QStringLiteral("ms"), QStringLiteral("100")};
    QCommandLineOption scaleMode {QStringLiteral("scale-mode"),
        QStringLiteral("Serial: stable, settle, flicker, sign, letter or silent."), QStringLiteral("mode"),
        QStringLiteral("stable")};
    QCommandLineOption settle {QStringLiteral("settle"),
        QStringLiteral("Serial: a settling weight takes this long to settle."), QStringLiteral("ms"),
        QStringLiteral("1000")};
    QCommandLineOption readDelay {QStringLiteral("read-delay"),
        QStringLiteral("Serial: the label is read this long after the box reaches the scale."), QStringLiteral("ms"),
        QStringLiteral("200")};
    QCommandLineOption readerStart {QStringLiteral("reader-start"),
        QStringLiteral("Serial: text in front of every reader packet (escapes as in --frame)."), QStringLiteral("text"),
        QString()};
    // The default is two characters, a backslash and an r. It becomes a single carriage return
    // only when escaped() runs it through buildFrame().
    QCommandLineOption readerEnd {QStringLiteral("reader-end"),
        QStringLiteral("Serial: text after every reader packet."), QStringLiteral("text"), QStringLiteral("\\r")};
    QCommandLineOption dribble {
        QStringLiteral("dribble"), QStringLiteral("Serial: reader and scale send their bytes one at a time.")};
    QCommandLineOption garbageEvery {QStringLiteral("garbage-every"),
        QStringLiteral("Serial: noise in front of every n-th scale frame."), QStringLiteral("n"), QStringLiteral("0")};
    QCommandLineOption timeout {QStringLiteral("timeout"), QStringLiteral("The whole run ends after this long."),
        QStringLiteral("s"), QStringLiteral("120")};
    QCommandLineOption plcFlag {QStringLiteral("plc-flag"),
        QStringLiteral("Asuan: register of the PLC's flag (the station's identifier tag)."), QStringLiteral("address"),
        QStringLiteral("100")};
    QCommandLineOption stationFlag {QStringLiteral("station-flag"),
        QStringLiteral("Asuan: register of the station's flag (its write tag)."), QStringLiteral("address"),
        QStringLiteral("101")};
    QCommandLineOption data {QStringLiteral("data"),
        QStringLiteral("Asuan: first of the 32 character registers (the data tag)."), QStringLiteral("address"),
        QStringLiteral("200")};
    QCommandLineOption neverLower {QStringLiteral("never-lower"),
        QStringLiteral("Asuan: the PLC's flag stays at 1 after the station took the box.")};
    QCommandLineOption lettersEvery {QStringLiteral("letters-every"),
        QStringLiteral("Asuan: every n-th box holds the letter \"A\" itself in its first register."),
        QStringLiteral("n"), QStringLiteral("0")};
    QCommandLineOption dropEvery {QStringLiteral("drop-every"),
        QStringLiteral("Asuan: every n-th box, the connection drops while the station reads it."), QStringLiteral("n"),
        QStringLiteral("0")};
    QCommandLineOption slow {QStringLiteral("slow"), QStringLiteral("Asuan: every reply goes out this late."),
        QStringLiteral("ms"), QStringLiteral("0")};

    // The member initializers have run by the time this body starts, so the options are complete
    // when they are handed over. A new option needs both a member above and an entry in this list:
    // one that is missing here is unknown to the parser, which then rejects it on the command
    // line.
    Settings()
    {
        parser.setApplicationDescription(
            QStringLiteral("Plays a Torfresma or Aplipack line controller, or an Asuan PLC, against the station."));
        parser.addHelpOption();
        parser.addOptions({mode, host, port, file, product, firstPreLabel, count, weightMin, weightMax, pieces,
            temperature, lineType, seed, noReadEvery, repeatEvery, interval, waitReply, quiet, replyTimeout,
            connectTimeout, reconnectDelay, settleReply, ledger, hold, terminator, dir, jobs, png, dpi, printer,
            timeout, plcFlag, stationFlag, data, neverLower, lettersEvery, dropEvery, slow, readerLink, scaleLink,
            scaleTcp, frame, decimals, stableChar, unstableChar, rate, scaleMode, settle, readDelay, readerStart,
            readerEnd, dribble, garbageEvery});
    }

    // Converts the option's text, or its default when it was not given. An option with neither
    // yields empty text, which fails the conversion and throws just like "abc" or a number below
    // `min`. The upper end is left to the callers; ports, for example, are compared with 65535
    // where they are read.
    int integer(const QCommandLineOption &o, int min = 0) const
    {
        bool ok = false;
        const int n = parser.value(o).toInt(&ok);
        if (!ok || n < min)
            throw std::invalid_argument(QStringLiteral("--%1 needs a whole number of at least %2")
                                            .arg(o.names().first())
                                            .arg(min)
                                            .toStdString());
        return n;
    }
    // Reads kilograms and returns whole grams. The limit of 1000000 kg gives 1000000000 g, which
    // still fits in an int.
    int grams(const QCommandLineOption &o) const
    {
        bool ok = false;
        const double kg = parser.value(o).toDouble(&ok);
        if (!ok || kg < 0 || kg > 1000000)
            throw std::invalid_argument(
                QStringLiteral("--%1 needs a weight in kg such as 20.350").arg(o.names().first()).toStdString());
        // Rounded because the product of a decimal fraction can fall just below the whole number:
        // 1.005 * 1000 is 1004.999... as a double, which truncation would turn into 1004 instead
        // of 1005.
        return qRound(kg * 1000);
    }
    // The size counts UTF-16 units, so empty text, two letters and a character outside the basic
    // plane, which takes two units, are all refused.
    QChar character(const QCommandLineOption &o) const
    {
        const QString v = parser.value(o);
        if (v.size() != 1)
            throw std::invalid_argument(
                QStringLiteral("--%1 needs one character").arg(o.names().first()).toStdString());
        return v[0];
    }
    // Turns option text with escapes into raw bytes by letting buildFrame() treat it as a frame
    // layout without fields. That keeps one set of escapes for --frame, --reader-start and
    // --reader-end.
    QByteArray escaped(const QCommandLineOption &o) const
    {
        // The frame layout's escapes, on a layout made of the text alone.
        sim::FrameLayout l;
        l.pattern = parser.value(o);
        // A brace opens a field such as {W6} in a frame layout. With braces refused, the weight 0
        // and the stable flag passed to buildFrame() below have no field to appear in.
        if (l.pattern.contains(u'{'))
            throw std::invalid_argument(
                QStringLiteral("--%1 takes plain text and escapes").arg(o.names().first()).toStdString());
        return sim::buildFrame(l, 0, true);
    }
    // Maps the name to the bytes sent after a message; "none" gives an empty array. The name is
    // lowered first, so CRLF and crlf mean the same, and an unknown name throws instead of quietly
    // meaning none.
    QByteArray terminatorBytes() const
    {
        const QString t = parser.value(terminator).toLower();
        if (t == QStringLiteral("none"))
            return {};
        if (t == QStringLiteral("cr"))
            return "\r";
        if (t == QStringLiteral("lf"))
            return "\n";
        if (t == QStringLiteral("crlf"))
            return "\r\n";
        throw std::invalid_argument("--terminator is none, cr, lf or crlf");
    }

    // Produces the boxes to play, either from a file or from the generator. `layout` reaches only
    // the generator; a script file is read without it.
    sim::Script script(sim::Layout layout) const
    {
        // A file wins over the generator: with --file set, the generator options are neither used
        // nor checked.
        if (parser.isSet(file))
            return sim::readScriptFile(parser.value(file));
        if (!parser.isSet(product) || !parser.isSet(firstPreLabel))
            throw std::invalid_argument("give --file, or --product and --first-pre-label for the generator");
        sim::Generator g;
        g.productCode = parser.value(product);
        g.firstPreLabel = parser.value(firstPreLabel);
        g.count = integer(count);
        g.minGrams = grams(weightMin);
        // Without --weight-max both ends of the range are the same. The default --weight-min of
        // 10.000 then gives 10000 g for the lightest and the heaviest box.
        g.maxGrams = parser.isSet(weightMax) ? grams(weightMax) : g.minGrams;
        g.pieces = integer(pieces);
        g.temperature = character(temperature);
        g.lineType = character(lineType);
        // integer() has already refused negative numbers, so the conversion to unsigned keeps the
        // value as typed.
        g.seed = quint32(integer(seed));
        g.noReadEvery = integer(noReadEvery);
        g.repeatEvery = integer(repeatEvery);
        return sim::generate(g, layout);
    }
};

// The remark put behind a message in the Aplipack report. Kinds other than Repeat and Garbage fall
// to the default and get no remark, so a kind added later prints plainly until it gets a case
// here.
QString kindNote(sim::Message::Kind kind)
{
    switch (kind) {
    case sim::Message::Kind::Repeat:
        return QStringLiteral(" (repetida)");
    case sim::Message::Kind::Garbage:
        return QStringLiteral(" (lixo)");
    default:
        return {};
    }
}

// Builds the Asuan PLC from the settings and hooks up its report line. The returned object has no
// owner yet; the caller must take it over, as main() does by putting it into its unique_ptr. Bad
// options and script errors leave as exceptions for main() to report.
sim::PlcServer *plc(const Settings &s, quint16 port)
{
    sim::PlcOptions o;
    o.host = s.parser.value(s.host);
    o.port = port;
    o.intervalMs = s.integer(s.interval);
    o.plcFlag = s.integer(s.plcFlag);
    o.stationFlag = s.integer(s.stationFlag);
    o.data = s.integer(s.data);
    o.takeTimeoutMs = s.integer(s.replyTimeout, 1);
    o.holdMs = s.integer(s.hold);
    o.neverLower = s.parser.isSet(s.neverLower);
    o.lettersEvery = s.integer(s.lettersEvery);
    o.dropEvery = s.integer(s.dropEvery);
    o.slowMs = s.integer(s.slow);
    // Asuan boxes are generated in the same reading-string layout as those of the Torfresma and
    // serial modes; only Aplipack asks for another.
    auto *p = new sim::PlcServer(o, s.script(sim::Layout::ReadingString));
    QObject::connect(p, &sim::PlcServer::boxDone, [](int n, const QString &text, const QString &outcome) {
        out() << "caixa " << n << ": " << text << " -> " << outcome << Qt::endl;
    });
    return p;
}

// The printer sink: one line per saved job, a summary at the end; it ends after --jobs jobs or at
// --timeout, both normal ends for a printer.
int runPrinter(QCoreApplication &app, Settings &s)
{
    sim::PrinterSinkOptions o;
    try {
        o.host = s.parser.value(s.host);
        // The port is optional here, unlike in the other network modes: 9100 is the customary raw
        // printing port.
        const int port = s.parser.isSet(s.port) ? s.integer(s.port) : 9100;
        if (port > 65535)
            throw std::invalid_argument("--port is at most 65535");
        o.port = quint16(port);
        o.jobs = s.integer(s.jobs);
        const QString kind = s.parser.value(s.printer).toLower();
        const QHash<QString, sim::PrinterBehaviour> kinds {{QStringLiteral("accept"), sim::PrinterBehaviour::Accept},
            {QStringLiteral("refuse"), sim::PrinterBehaviour::Refuse},
            {QStringLiteral("stall"), sim::PrinterBehaviour::Stall},
            {QStringLiteral("pause"), sim::PrinterBehaviour::Paused},
            {QStringLiteral("paper-out"), sim::PrinterBehaviour::PaperOut},
            {QStringLiteral("mute"), sim::PrinterBehaviour::Mute}};
        if (!kinds.contains(kind))
            throw std::invalid_argument("--printer is accept, refuse, stall, pause, paper-out or mute");
        o.behaviour = kinds.value(kind);
        // A printer that refuses or stalls never gets a job to save, so only the other behaviours
        // insist on --dir.
        const bool takes = o.behaviour != sim::PrinterBehaviour::Refuse && o.behaviour != sim::PrinterBehaviour::Stall;
        if (takes && !s.parser.isSet(s.dir))
            throw std::invalid_argument("--dir is required for a printer that takes jobs");
        o.directory = s.parser.value(s.dir);
    } catch (const std::invalid_argument &e) {
        return failWith(QString::fromStdString(e.what()));
    }
    int seconds = 0;
    try {
        seconds = s.integer(s.timeout, 1);
    } catch (const std::invalid_argument &) {
        return failWith(QStringLiteral("--timeout needs a whole number of seconds"));
    }

    sim::PrinterSink sink(o);
    // The resolution is looked at only when pictures are wanted; without --png a wrong --dpi has
    // no effect.
    if (s.parser.isSet(s.png)) {
        const int dpi = s.parser.value(s.dpi).toInt();
        if (dpi != 203 && dpi != 300 && dpi != 600)
            return failWith(QStringLiteral("--dpi is 203, 300 or 600"));
        // Draws the labels of a saved job next to its file and reports what the renderer skipped
        // or warned about. A picture that cannot be written is reported on standard error, but the
        // remaining labels are still tried and the run goes on.
        sink.afterSave = [dpi](const QString &file, const QByteArray &job) {
            const QFileInfo info(file);
            const zpl::ZplRenderResult r = zpl::renderZpl(job, dpi);
            for (qsizetype i = 0; i < r.labels.size(); ++i) {
                // completeBaseName() drops only the last suffix, and the first label gets no
                // number. A job saved as a.b.zpl with three labels gives a.b.png for i = 0,
                // a.b-2.png for i = 1 and a.b-3.png for i = 2.
                const QString png = info.dir().filePath(info.completeBaseName()
                    + (i ? QStringLiteral("-%1").arg(i + 1) : QString()) + QStringLiteral(".png"));
                if (r.labels[i].save(png, "PNG"))
                    out() << "  figura: " << png << Qt::endl;
                else
                    QTextStream(stderr) << "linha_sim: " << png << " não pôde ser gravada" << Qt::endl;
            }
            for (const zpl::SkippedCommand &c : r.skipped)
                out() << "  ignorado: " << c.command << " (posição " << c.offset << "): " << c.reason << Qt::endl;
            for (const QString &w : r.warnings)
                out() << "  aviso: " << w << Qt::endl;
        };
    }
    // The connections are made before start() is called below, so that a signal emitted while the
    // sink is starting is not missed.
    QObject::connect(&sink, &sim::PrinterSink::listening,
        [](const QString &address) { out() << "impressora escutando em " << address << Qt::endl; });
    QObject::connect(&sink, &sim::PrinterSink::jobSaved, [](int n, const QString &file, qint64 bytes) {
        out() << "etiqueta " << n << ": " << file << " (" << bytes << " bytes)" << Qt::endl;
    });
    QObject::connect(&sink, &sim::PrinterSink::jobFailed,
        [](const QString &error) { QTextStream(stderr) << "linha_sim: " << error << Qt::endl; });
    bool ended = false;
    // The single way out of a started printer, reached from the job limit, the time-out and a
    // termination signal. More than one of these can occur in a run, so the flag lets just the
    // first one stop the sink, print the summary and leave the loop with 0.
    auto end = [&] {
        if (std::exchange(ended, true))
            return;
        // Stopping comes before the summary so that whatever stop() still adds to the job count is
        // included in the printed numbers.
        sink.stop();
        out() << "resumo: etiquetas " << sink.jobsSaved() << ", conexões " << sink.connections() << Qt::endl;
        QCoreApplication::exit(0);
    };
    // Queued, so that end() runs from the event loop once the sink's own code has returned, and
    // not in the middle of it. It also matters if the signal comes before app.exec(): an exit()
    // called before the loop runs would have no effect.
    QObject::connect(&sink, &sim::PrinterSink::finished, &app, end, Qt::QueuedConnection);
    QTimer::singleShot(std::chrono::seconds(seconds), &app, end);
    // A printer switched off (SIGTERM, SIGINT) keeps the jobs it has taken: what its side of a
    // connection acknowledged is saved before it goes.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    // The signals must be blocked before they can be taken from a descriptor; otherwise their
    // default action would end the process at once, without the summary. Blocked, they stay
    // pending and make the descriptor readable, so they arrive as ordinary events in the Qt loop,
    // where end() may use Qt freely, unlike in a signal handler.
    const int fd = sigprocmask(SIG_BLOCK, &sinais, nullptr) == 0 ? signalfd(-1, &sinais, SFD_CLOEXEC) : -1;
    std::unique_ptr<QSocketNotifier> desligar;
    if (fd >= 0) {
        desligar = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(desligar.get(), &QSocketNotifier::activated, &app, [&, fd] {
            signalfd_siginfo info {};
            // Reading takes the signal off the descriptor. Left unread, it would keep the
            // descriptor readable and the notifier would fire again and again.
            if (::read(fd, &info, sizeof info) > 0)
                end();
        });
    }
    QString error;
    // A failed start, such as a port that cannot be opened, returns 1 here without entering the
    // loop or printing a summary.
    if (!sink.start(&error))
        return failWith(error);
    return app.exec();
}

// The serial line: a reader and a scale on pseudo-terminals (or the scale on TCP), playing the
// script's boxes. The devices' paths go out first, for the station's settings.
std::unique_ptr<sim::Controller> makeSerial(const Settings &s)
{
    sim::FrameLayout layout;
    layout.pattern = s.parser.value(s.frame);
    layout.decimals = s.integer(s.decimals);
    layout.stableChar = s.character(s.stableChar);
    layout.unstableChar = s.character(s.unstableChar);
    // The layout is checked before any device is created, so a bad --frame is dealt with before a
    // path is printed or a link is made.
    sim::checkLayout(layout);

    auto *reader = new sim::ReaderSim;
    auto *readerPty = new sim::PtyPair(reader);
    reader->attach(readerPty);
    reader->setStart(s.escaped(s.readerStart));
    reader->setEnd(s.escaped(s.readerEnd));
    reader->setDribble(s.parser.isSet(s.dribble));

    // The time between frames has to be at least 1 ms; a rate of 0 is refused.
    auto *scale = new sim::ScaleSim(layout, s.integer(s.rate, 1));
    scale->setMode(sim::scaleModeFromName(s.parser.value(s.scaleMode)));
    scale->setSettleMs(s.integer(s.settle));
    scale->setDribble(s.parser.isSet(s.dribble));
    scale->setGarbageEvery(s.integer(s.garbageEvery));

    // The link is made before the path is printed, so when the line appears in the report the link
    // can already be used. The printed path is the device itself, also when a link was asked for.
    if (s.parser.isSet(s.readerLink) && !readerPty->link(s.parser.value(s.readerLink)))
        throw std::invalid_argument("cannot make the --reader-link");
    out() << "leitor: " << readerPty->slavePath() << Qt::endl;
    if (s.parser.isSet(s.scaleTcp)) {
        const int port = s.integer(s.scaleTcp);
        if (port > 65535)
            throw std::invalid_argument("--scale-tcp is at most 65535");
        if (!scale->listen(QHostAddress(s.parser.value(s.host)), quint16(port)))
            throw std::invalid_argument("the scale's TCP port is not available");
        // Prints the port really in use: with --scale-tcp 0 the system picks one, and this line is
        // how the user learns which.
        out() << "balança: escutando em " << s.parser.value(s.host) << ":" << scale->serverPort() << Qt::endl;
    } else {
        // The pseudo-terminal is the scale's alternative to TCP, so --scale-link counts only in
        // this branch and is ignored with --scale-tcp.
        auto *scalePty = new sim::PtyPair(scale);
        scale->attach(scalePty);
        if (s.parser.isSet(s.scaleLink) && !scalePty->link(s.parser.value(s.scaleLink)))
            throw std::invalid_argument("cannot make the --scale-link");
        out() << "balança: " << scalePty->slavePath() << Qt::endl;
    }

    sim::SerialLineOptions o;
    o.intervalMs = s.integer(s.interval);
    o.readDelayMs = s.integer(s.readDelay);
    o.holdMs = s.integer(s.hold);
    auto *line = new sim::SerialLine(o, s.script(sim::Layout::ReadingString), reader, scale);
    // The reader and the scale become children of the line, so deleting the line through the
    // returned unique_ptr deletes them too. They must not be deleted separately.
    reader->setParent(line);
    scale->setParent(line);
    QObject::connect(line, &sim::SerialLine::boxSent, [](int n, const QString &packet, int grams) {
        // Grams are shown as kilograms with three decimals: 20350 becomes 20.350.
        out() << "caixa " << n << ": " << packet << " -> balança " << QString::number(grams / 1000.0, 'f', 3) << " kg"
              << Qt::endl;
    });
    return std::unique_ptr<sim::Controller>(line);
}

} // namespace

// Picks the application type, reads the options, then either hands over to runPrinter() or builds
// one controller and runs it until it reports that it has finished. Exit codes: 0 for success, 1
// for wrong options or a failed run, 2 for a failed run that had reached --timeout.
int main(int argc, char **argv)
{
    // Pictures of labels need fonts, hence a GUI application; no display is ever needed.
    bool pictures = false;
    // The arguments are searched by hand because the kind of application must be settled before it
    // is constructed, while the parser only runs after that.
    for (int i = 1; i < argc; ++i)
        pictures = pictures || !std::strcmp(argv[i], "--png");
    // The offscreen platform lets the GUI application start on a machine without a display. A
    // platform the user has already chosen in the environment is kept.
    if (pictures && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the settings and the controller so that it is destroyed after them; Qt
    // objects such as the controller should not outlive the application.
    std::unique_ptr<QCoreApplication> application
        = pictures ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("linha_sim"));
    Settings s;
    // process() prints the help or an error for unknown options and ends the program itself, so
    // the code after it sees only options that exist. Their values are still unchecked.
    s.parser.process(app);

    // The printer is handled apart because its sink is not a sim::Controller: it has its own ends,
    // where the time-out counts as success.
    if (s.parser.value(s.mode).toLower() == QStringLiteral("printer"))
        return runPrinter(app, s);

    std::unique_ptr<sim::Controller> controller;
    try {
        const QString mode = s.parser.value(s.mode).toLower();
        const bool serial = mode == QStringLiteral("serial");
        if (mode != QStringLiteral("torfresma") && mode != QStringLiteral("aplipack") && mode != QStringLiteral("asuan")
            && !serial)
            throw std::invalid_argument("--mode is torfresma, aplipack, asuan, serial or printer");
        if (!serial && !s.parser.isSet(s.port))
            throw std::invalid_argument("--port is required");
        // Torfresma connects to the port, so 0 makes no sense and is refused. The Aplipack and
        // Asuan modes listen, and there 0 asks the system for a free port. The serial mode takes
        // no --port.
        const int port = serial ? 0 : s.integer(s.port, mode == QStringLiteral("torfresma") ? 1 : 0);
        if (port > 65535)
            throw std::invalid_argument("--port is at most 65535");
        if (serial) {
            controller = makeSerial(s);
        } else if (mode == QStringLiteral("torfresma")) {
            sim::TorfresmaOptions o;
            o.host = s.parser.value(s.host);
            o.port = quint16(port);
            o.intervalMs = s.integer(s.interval);
            o.waitReply = s.parser.isSet(s.waitReply);
            o.quietMs = s.integer(s.quiet, 1);
            o.replyTimeoutMs = s.integer(s.replyTimeout, 1);
            o.connectTimeoutMs = s.integer(s.connectTimeout);
            o.reconnectDelayMs = s.integer(s.reconnectDelay);
            o.settleMs = s.integer(s.settleReply);
            o.terminator = s.terminatorBytes();
            // The script is read before the ledger is opened, so a mistake in the boxes does not
            // cost the user an earlier ledger, which the Truncate below would empty.
            auto *t = new sim::TorfresmaClient(o, s.script(sim::Layout::ReadingString));
            std::shared_ptr<QFile> livro;
            if (s.parser.isSet(s.ledger)) {
                livro = std::make_shared<QFile>(s.parser.value(s.ledger));
                // Unbuffered writes hand each reply to the system at once, so another program can
                // follow the ledger during the run and the lines written so far survive an abrupt
                // end.
                if (!livro->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                    throw std::invalid_argument(
                        QStringLiteral("--ledger %1: %2").arg(livro->fileName(), livro->errorString()).toStdString());
            }
            // The lambda holds a shared pointer to the file and is itself copied into both
            // connections below, which keeps the ledger open as long as the client's connections
            // exist. Without --ledger the pointer is null and nothing is written.
            const auto registra = [livro](int n, const QString &sent, const QString &reply) {
                if (!livro)
                    return;
                // Tabs and line feeds inside a text become spaces, since a tab would add a column
                // and a line feed would split the record.
                const auto semTab = [](QString t) { return t.replace(u'\t', u' ').replace(u'\n', u' '); };
                livro->write(QStringLiteral("%1\t%2\t%3\t%4\n")
                                 .arg(n)
                                 .arg(QDateTime::currentMSecsSinceEpoch())
                                 .arg(semTab(sent), semTab(reply))
                                 .toUtf8());
            };
            QObject::connect(
                t, &sim::TorfresmaClient::boxDone, [registra](int n, const QString &sent, const QString &reply) {
                    // The report spells out a missing reply as "sem resposta", while the ledger
                    // gets the empty text and so has an empty last column.
                    out() << "caixa " << n << ": " << sent << " -> "
                          << (reply.isEmpty() ? QStringLiteral("sem resposta") : reply) << Qt::endl;
                    registra(n, sent, reply);
                });
            QObject::connect(t, &sim::TorfresmaClient::extraReply, [registra](int n, const QString &reply) {
                out() << "caixa " << n << ": resposta extra: " << reply << Qt::endl;
                registra(n, QStringLiteral("(extra)"), reply);
            });
            controller.reset(t);
        } else if (mode == QStringLiteral("asuan")) {
            controller.reset(plc(s, quint16(port)));
        } else {
            sim::AplipackOptions o;
            o.host = s.parser.value(s.host);
            o.port = quint16(port);
            o.intervalMs = s.integer(s.interval);
            o.holdMs = s.integer(s.hold);
            o.terminator = s.terminatorBytes();
            auto *a = new sim::AplipackServer(o, s.script(sim::Layout::Aplipack));
            QObject::connect(
                a, &sim::AplipackServer::messageSent, [](int n, const QString &text, sim::Message::Kind kind) {
                    out() << "mensagem " << n << ": " << text << kindNote(kind) << Qt::endl;
                });
            controller.reset(a);
        }
    } catch (const std::invalid_argument &e) {
        return failWith(QString::fromStdString(e.what()));
    } catch (const std::runtime_error &e) {
        // std::runtime_error and std::invalid_argument have no common base below std::exception,
        // hence the two handlers with the same action.
        return failWith(QString::fromStdString(e.what()));
    }

    // The option must be at least 1, so -1 cannot be a real value and stands for a failed check.
    const int seconds = [&] {
        try {
            return s.integer(s.timeout, 1);
        } catch (const std::invalid_argument &) {
            return -1;
        }
    }();
    if (seconds < 0)
        return failWith(QStringLiteral("--timeout needs a whole number of seconds"));

    // Set by the timer and read by the finished handler. Both capture it by reference, which holds
    // because the event loop ends before main() returns.
    bool timedOut = false;
    sim::Controller *c = controller.get();
    QObject::connect(c, &sim::Controller::note, [](const QString &text) { out() << text << Qt::endl; });
    QObject::connect(c, &sim::Controller::finished, [&](bool ok) {
        // A run that failed after sending something still gets its summary; one that failed before
        // the first message prints only the error.
        if (ok || c->messagesSent() > 0)
            out() << c->summary() << Qt::endl;
        if (ok) {
            QCoreApplication::exit(0);
            return;
        }
        QTextStream(stderr) << "linha_sim: " << c->errorString() << Qt::endl;
        QCoreApplication::exit(timedOut ? 2 : 1);
    });
    QTimer::singleShot(std::chrono::seconds(seconds), c, [&] {
        // Set before stop(), because the finished handler may run inside that call and needs the
        // flag to choose exit code 2. If the controller then finishes with ok, the exit code is 0
        // despite the time-out.
        timedOut = true;
        c->stop();
    });
    // Starts the controller from inside the event loop. If it failed at once in a direct call
    // here, the exit() in the finished handler would come before app.exec() and be lost, leaving
    // the program running.
    QTimer::singleShot(0, c, [c] { c->start(); });
    return app.exec();
}
