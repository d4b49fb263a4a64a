// The simulated line controllers against stand-in stations on loopback: the Torfresma client,
// the Aplipack server, and linha_sim run as a program.
#include "AplipackServer.h"
#include "TorfresmaClient.h"
#include "Wire.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Upper bound for a single wait, not a delay: a wait returns as soon as its signal arrives, so
// only a failing test uses it all. It has to stay well above the reply time-out of 3000 ms that
// one of the runs sits through.
constexpr int kDeadlineMs = 20000;

// Replies are kept as the single-byte Windows-1252 text that goes over the wire, where \xe7 is ç
// and \xe3 is ã, so the tests also cover the client's decoding.
const QByteArray kOk1252("200: Transa\xe7\xe3o OK");
// The literal is split after \xf3 because the next letter, d, is a hex digit: written in one
// piece, the escape would swallow it and be out of range for a char.
const QByteArray kE0004_1252("400: ERROR_0004: C\xf3"
                             "digo n\xe3o gerado no encaixotamento (Caixa n\xe3o existe)");
// What the client must report once it has decoded kE0004_1252.
const QString kE0004 = QStringLiteral("400: ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");

// The station's side of a Torfresma line: a loopback server that keeps what each connection
// received and answers through `answer` (called once per read).
class StationStub : public QObject
{
public:
    // May be left empty, in which case the station only records. The read number starts at 0 and
    // runs across all connections of the station, so it does not restart after a reconnect.
    std::function<void(QTcpSocket *, const QByteArray &, int read)> answer;
    QList<QByteArray> received; // one entry per connection

    // Listening without a port number lets the system pick a free one, which port() then gives to
    // the test.
    StationStub()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // The index is fixed when the connection is accepted. Entries are only appended,
                // so it keeps pointing at the right one even when a later connection is added.
                const int index = int(received.size());
                received << QByteArray();
                // TCP keeps no message boundaries: one read may hold several boxes that were sent
                // close together. A test that counts on one read per box has to space the boxes
                // out or make the client wait for replies.
                connect(s, &QTcpSocket::readyRead, this, [this, s, index] {
                    const QByteArray bytes = s->readAll();
                    received[index] += bytes;
                    if (answer)
                        answer(s, bytes, m_reads++);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    // Owns the accepted sockets, which are its children and go away with it.
    QTcpServer m_server;
    int m_reads = 0;
};

struct BoxLine
{
    // Box numbers start at 1 in the order sent, and a repeated box gets a number of its own.
    int number;
    QString sent;
    // Empty when the box got no reply. QString compares null and empty as equal, so QString() in
    // an expected value matches either.
    QString reply;
    bool operator==(const BoxLine &) const = default;
};

// Lets googletest print readable boxes when a comparison fails. It sits in the same namespace as
// BoxLine so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const BoxLine &b)
{
    return os << b.number << " " << b.sent.toStdString() << " -> " << b.reply.toStdString();
}

// Runs a Torfresma controller to its end and keeps every line it reports.
struct TorfresmaRun
{
    sim::TorfresmaClient client;
    std::vector<BoxLine> boxes;
    std::vector<BoxLine> extras;

    // The signals are connected before the client starts, so no box can be missed. The handlers
    // hold this, so the object has to stay where it was built.
    TorfresmaRun(sim::TorfresmaOptions o, const QString &script) : client(o, sim::parseScript(script))
    {
        QObject::connect(&client, &sim::TorfresmaClient::boxDone, [this](int n, const QString &s, const QString &r) {
            boxes.push_back({n, s, r});
        });
        QObject::connect(&client, &sim::TorfresmaClient::extraReply, [this](int n, const QString &r) {
            // An extra reply carries the number of the box it followed but no sent text, hence the
            // empty middle field.
            extras.push_back({n, QString(), r});
        });
    }
    // True when the run ended by itself and reached its peer.
    bool run()
    {
        QSignalSpy finished(&client, &sim::Controller::finished);
        client.start();
        // The wait runs this thread's event loop, which serves the StationStub as well, so client
        // and station take turns without a second thread. False here means the deadline passed; in
        // that case errorString() may have nothing to tell.
        if (!finished.wait(kDeadlineMs))
            return false;
        return finished.first().first().toBool();
    }
};

// Short times for loopback. Tests that depend on a particular pace override single fields
// afterwards.
sim::TorfresmaOptions torfresmaTo(quint16 port)
{
    sim::TorfresmaOptions o;
    o.port = port;
    o.intervalMs = 20;
    o.quietMs = 50;
    o.replyTimeoutMs = 3000;
    o.reconnectDelayMs = 50;
    return o;
}

// The number is read while the server still listens; the server closes on return, so a connection
// to that port finds no listener.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

} // namespace

TEST(SimTorfresma, RepliesAreDecodedAndMatchedToTheirBoxes)
{
    for (bool waitReply : {true, false}) {
        SCOPED_TRACE(waitReply ? "waiting for each reply" : "at a fixed rate");
        StationStub station;
        station.answer = [](QTcpSocket *s, const QByteArray &bytes, int) {
            s->write(bytes.contains("1000003101") ? kOk1252 : kE0004_1252);
        };
        auto o = torfresmaTo(station.port());
        o.waitReply = waitReply;
        // The stub answers once per read, so two boxes merged into one read would get a single
        // reply. At a fixed rate nothing but this gap keeps them apart.
        o.intervalMs = 300;
        TorfresmaRun run(o, QStringLiteral("0000202011000003101R1012%20350g\n0000202011000009999R1012%20350g"));
        ASSERT_TRUE(run.run()) << run.client.errorString().toStdString();

        EXPECT_EQ(run.boxes,
            (std::vector<BoxLine> {{1, "0000202011000003101R1012%20350g", sim::kReplyOk},
                {2, "0000202011000009999R1012%20350g", kE0004}}));
        EXPECT_TRUE(run.extras.empty());
        ASSERT_EQ(station.received.size(), 1);
        // Both boxes travel on one connection, back to back, with no terminator between them.
        EXPECT_EQ(station.received[0], "0000202011000003101R1012%20350g0000202011000009999R1012%20350g");
        EXPECT_EQ(run.client.summary(), "resumo: enviados 2, 200: 1, 400: 1, outras: 0, sem resposta: 0, extras: 0");
    }
}

TEST(SimTorfresma, TwoRepliesForOneBoxAreSplit)
{
    // A box registered whose label then fails gets "200" and then "400" back to back.
    StationStub station;
    const QByteArray e9992("400: ERROR_9992: Erro na impress\xe3o da etiqueta testeira");
    // The first read is answered with both texts in one write, so the client cannot rely on read
    // boundaries to tell them apart.
    station.answer
        = [&](QTcpSocket *s, const QByteArray &, int read) { s->write(read == 0 ? kOk1252 + e9992 : kOk1252); };
    auto o = torfresmaTo(station.port());
    o.waitReply = true;
    TorfresmaRun run(o, QStringLiteral("CAIXA1\nCAIXA2"));
    ASSERT_TRUE(run.run()) << run.client.errorString().toStdString();
    EXPECT_EQ(run.boxes, (std::vector<BoxLine> {{1, "CAIXA1", sim::kReplyOk}, {2, "CAIXA2", sim::kReplyOk}}));
    // The second text must be booked as an extra of box 1. Taken as the reply to CAIXA2, it would
    // shift every later match by one.
    EXPECT_EQ(run.extras,
        (std::vector<BoxLine> {
            {1, QString(), QStringLiteral("400: ERROR_9992: Erro na impressão da etiqueta testeira")}}));
    // The extra counts only under extras: the 400 total stays at 0 although its text begins with
    // 400.
    EXPECT_EQ(run.client.summary(), "resumo: enviados 2, 200: 2, 400: 0, outras: 0, sem resposta: 0, extras: 1");
}

TEST(SimTorfresma, UnansweredBoxIsReportedAndTheNextOneStillMatches)
{
    // The station ignores a message equal to the last one it consumed.
    StationStub station;
    station.answer = [](QTcpSocket *s, const QByteArray &, int read) {
        // Reads count from 0, so read 1 is the repeated CAIXA1, which is left unanswered.
        if (read != 1)
            s->write(kOk1252);
    };
    // The usual reply time-out: box 2 is given up after it, box 1's reply comes well within it
    // however slow the machine.
    auto o = torfresmaTo(station.port());
    o.waitReply = true;
    TorfresmaRun run(o, QStringLiteral("CAIXA1\n#!repeat\nCAIXA2"));
    ASSERT_TRUE(run.run()) << run.client.errorString().toStdString();
    EXPECT_EQ(run.boxes,
        (std::vector<BoxLine> {{1, "CAIXA1", sim::kReplyOk}, {2, "CAIXA1", QString()}, {3, "CAIXA2", sim::kReplyOk}}));
    EXPECT_EQ(run.client.summary(), "resumo: enviados 3, 200: 2, 400: 0, outras: 0, sem resposta: 1, extras: 0");
}

TEST(SimTorfresma, ConnectionLossesAreSurvived)
{
    struct Case
    {
        const char *what;
        QString script;
        bool stationHangsUpOnFirstBox;
        bool waitReply;
        std::vector<BoxLine> boxes;
    };
    // The box lost with the connection must not take the reply meant for the next one.
    const Case cases[] = {
        {"disconnect directive", "CAIXA1\n#!disconnect\nCAIXA2", false, true,
            {{1, "CAIXA1", sim::kReplyOk}, {2, "CAIXA2", sim::kReplyOk}}},
        {"station hangs up", "CAIXA1\nCAIXA2", true, false, {{1, "CAIXA1", QString()}, {2, "CAIXA2", sim::kReplyOk}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StationStub station;
        station.answer = [&](QTcpSocket *s, const QByteArray &, int read) {
            // The read number spans connections, so only the very first box is hung up on; the box
            // sent after the reconnect is read 1 and gets its reply.
            if (read == 0 && c.stationHangsUpOnFirstBox)
                s->disconnectFromHost();
            else
                s->write(kOk1252);
        };
        auto o = torfresmaTo(station.port());
        o.waitReply = c.waitReply;
        // Long enough for the hang-up to be seen before the next box is due.
        o.intervalMs = 1000;
        TorfresmaRun run(o, c.script);
        QStringList notes;
        QObject::connect(&run.client, &sim::Controller::note, [&](const QString &n) { notes << n; });
        ASSERT_TRUE(run.run()) << run.client.errorString().toStdString();
        EXPECT_EQ(run.boxes, c.boxes);
        // One entry per connection: this shows that CAIXA2 went out on a new connection and that
        // CAIXA1 was not sent again.
        EXPECT_EQ(station.received, (QList<QByteArray> {"CAIXA1", "CAIXA2"}));
        EXPECT_EQ(notes.count(QStringLiteral("conectado a 127.0.0.1:%1").arg(station.port())), 2)
            << notes.join(u'\n').toStdString();
    }
}

TEST(SimTorfresma, UnreachableStationFails)
{
    auto o = torfresmaTo(closedPort());
    o.connectTimeoutMs = 200;
    TorfresmaRun run(o, QStringLiteral("CAIXA1"));
    EXPECT_FALSE(run.run());
    // run() also returns false on a deadline, so the message is what proves the connection
    // failure. Only the start is compared, since the rest is the reason for the failed connection.
    EXPECT_TRUE(run.client.errorString().startsWith(QStringLiteral("cannot connect to 127.0.0.1:%1: ").arg(o.port)))
        << run.client.errorString().toStdString();
    EXPECT_TRUE(run.boxes.empty());
}

namespace {

// The station's side of an Aplipack line: a client that keeps every read.
struct StationClient
{
    QTcpSocket socket;
    QList<QByteArray> reads;

    // Connecting only begins here and completes while a later wait runs the event loop. The read
    // handler is attached first so that no data goes unseen.
    explicit StationClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { reads << socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Joins the reads, which hides how the bytes were split; look at reads when the boundaries
    // matter.
    QByteArray all() const { return reads.join(); }
    bool waitClosed()
    {
        // A socket that has already closed will not emit disconnected again, and waiting for it
        // would run into the deadline. Right after construction the socket has already left this
        // state, so the check does not mistake a pending connection for a closed one.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        return closed.wait(kDeadlineMs);
    }
};

sim::AplipackOptions aplipackOptions()
{
    sim::AplipackOptions o;
    o.intervalMs = 20;
    o.holdMs = 50;
    return o;
}

} // namespace

TEST(SimAplipack, MessagesReachTheStationInOrder)
{
    sim::Generator g;
    g.productCode = "10102";
    g.firstPreLabel = "P200101";
    g.count = 3;
    g.pieces = 10;
    // Equal limits make the weight predictable: 12500 g appears as 12.50 in each message.
    g.minGrams = g.maxGrams = 12500;
    g.noReadEvery = 2;
    g.repeatEvery = 3;
    sim::AplipackServer server(aplipackOptions(), sim::generate(g, sim::Layout::Aplipack));
    QSignalSpy finished(&server, &sim::Controller::finished);
    server.start();
    ASSERT_NE(server.serverPort(), 0);

    StationClient station(server.serverPort());
    ASSERT_TRUE(finished.wait(kDeadlineMs));
    EXPECT_TRUE(finished.first().first().toBool());
    // The controller may finish before the station has read the last bytes, so the comparison
    // waits for the close.
    ASSERT_TRUE(station.waitClosed());
    // Three boxes give four messages: the second is unread but still uses up its number, so the
    // third is P200103, and that one is sent twice. NO LEIDO fills the same eight columns as
    // "P200101 ".
    EXPECT_EQ(station.all(),
        "00P200101 010102010 12.50"
        "00NO LEIDO010102010 12.50"
        "00P200103 010102010 12.50"
        "00P200103 010102010 12.50");
    EXPECT_EQ(server.summary(), "resumo: enviados 4, NO LEIDO: 1, repetidos: 1, lixo: 0");
}

TEST(SimAplipack, PairArrivesInOneRead)
{
    sim::AplipackServer server(aplipackOptions(), sim::parseScript(QStringLiteral("#!pair\nMSG-A\nMSG-B\nMSG-C")));
    QSignalSpy finished(&server, &sim::Controller::finished);
    server.start();
    StationClient station(server.serverPort());
    ASSERT_TRUE(finished.wait(kDeadlineMs));
    ASSERT_TRUE(station.waitClosed());
    EXPECT_EQ(station.all(), "MSG-AMSG-BMSG-C");
    // The joined bytes would look the same if the pair came in two reads, so the first read is
    // checked by itself. Comparing only its start leaves room for MSG-C to arrive with it.
    EXPECT_TRUE(station.reads.first().startsWith("MSG-AMSG-B")) << station.reads.join('|').toStdString();
}

TEST(SimAplipack, AfterADisconnectTheStationsNextConnectionGetsTheRest)
{
    auto o = aplipackOptions();
    o.terminator = "\r\n";
    sim::AplipackServer server(o, sim::parseScript(QStringLiteral("MSG-1\n#!disconnect\nMSG-2\n#!garbage \\x00x")));
    QSignalSpy finished(&server, &sim::Controller::finished);
    server.start();

    StationClient first(server.serverPort());
    ASSERT_TRUE(first.waitClosed());
    EXPECT_EQ(first.all(), "MSG-1\r\n");
    // Losing the station is not the end of the run while messages remain.
    EXPECT_TRUE(finished.isEmpty());

    StationClient second(server.serverPort());
    ASSERT_TRUE(finished.wait(kDeadlineMs));
    EXPECT_TRUE(finished.first().first().toBool());
    ASSERT_TRUE(second.waitClosed());
    // The length is given because the text contains a zero byte, at which the plain constructor
    // would stop: 7 bytes for MSG-2 and its terminator, 2 of garbage, 2 for the terminator that
    // garbage gets as well.
    EXPECT_EQ(second.all(), QByteArray("MSG-2\r\n\0x\r\n", 11));
    EXPECT_EQ(server.summary(), "resumo: enviados 3, NO LEIDO: 0, repetidos: 0, lixo: 1");
}

TEST(SimAplipack, PortInUseFails)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    auto o = aplipackOptions();
    o.port = taken.serverPort();
    sim::AplipackServer server(o, sim::parseScript(QStringLiteral("MSG-1")));
    QSignalSpy finished(&server, &sim::Controller::finished);
    server.start();
    // The failure is signalled from within start(), so the spy is read directly; wait() would look
    // for a further signal.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(server.errorString().startsWith(QStringLiteral("cannot listen on 127.0.0.1:%1: ").arg(o.port)));
}

namespace {

struct ProgramRun
{
    // Stays at -1, with both texts empty, when the program had to be killed.
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QStringList &args)
{
    QProcess p;
    // Waits through the event loop rather than with waitForFinished(), because the StationStub the
    // program talks to lives in this thread and has to keep answering meanwhile.
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QStringLiteral(LINHA_SIM_PROGRAM), args);
    ProgramRun r;
    if (!finished.wait(kDeadlineMs)) {
        p.kill();
        // Lets the killed process end before its QProcess is destroyed.
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Each box with its reply on the output and, with --ledger, in a file of tab-separated lines
// (box, time in ms, box sent, reply) for scripts to load.
TEST(SimProgram, ReportsEveryBoxAndASummary)
{
    StationStub station;
    station.answer
        = [](QTcpSocket *s, const QByteArray &bytes, int) { s->write(bytes.contains("3102") ? kE0004_1252 : kOk1252); };
    QTemporaryDir dir;
    const QString ledger = dir.filePath(QStringLiteral("livro.tsv"));
    // Taken before the program starts, so it is a lower bound for the times in the ledger.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ProgramRun r = runProgram({"--mode", "torfresma", "--port", QString::number(station.port()), "--product",
        "20201", "--first-pre-label", "1000003101", "--count", "2", "--pieces", "12", "--weight-min", "20.350",
        "--interval", "20", "--wait-reply", "--quiet", "50", "--ledger", ledger});
    QFile f(ledger);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    QStringList withoutTimes;
    for (const QString &line : lines) {
        QStringList fields = line.split(u'\t');
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_GE(fields[1].toLongLong(), before);
        // The time differs on every run, so it is dropped before the exact comparison.
        fields.removeAt(1);
        withoutTimes << fields.join(u'|');
    }
    EXPECT_EQ(withoutTimes,
        (QStringList {
            "1|0000202011000003101R1012%20350g|200: Transação OK", "2|0000202011000003102R1012%20350g|" + kE0004}));
    // A 400 reply is a result to report, not a failure of the run, so the exit code is still 0.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The %20 inside the box text is a place marker to arg() too. It survives because each call
    // fills the lowest marker left, and the two calls use up %1 and %2; a third arg() would
    // overwrite it.
    EXPECT_EQ(r.out,
        QStringLiteral("conectado a 127.0.0.1:%1\n"
                       "caixa 1: 0000202011000003101R1012%20350g -> 200: Transação OK\n"
                       "caixa 2: 0000202011000003102R1012%20350g -> %2\n"
                       "resumo: enviados 2, 200: 1, 400: 1, outras: 0, sem resposta: 0, extras: 0\n")
            .arg(station.port())
            .arg(kE0004));
    EXPECT_EQ(r.err, QString());
}

TEST(SimProgram, FailuresExitNonZeroWithOneLine)
{
    QTemporaryDir dir;
    const QString badFile = dir.filePath(QStringLiteral("bad.txt"));
    {
        // The inner block closes the file, so its content is on disk before the program reads it.
        QFile f(badFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CAIXA1\n#!pair\n");
    }
    const QString closed = QString::number(closedPort());
    struct Case
    {
        QStringList args;
        int exitCode;
        // Only the start of the error output, since some messages go on with a reason from the
        // system.
        QString err;
    };
    const Case cases[] = {
        {{"--mode", "torfresma", "--port", closed, "--file", dir.filePath("none.txt")}, 1,
            "linha_sim: cannot read " + dir.filePath("none.txt")},
        {{"--mode", "aplipack", "--port", "0", "--file", badFile}, 1,
            "linha_sim: " + badFile + ": line 2: #!pair must be followed by two messages\n"},
        {{"--mode", "torfresma", "--port", closed, "--product", "20201", "--first-pre-label", "1", "--connect-timeout",
             "0"},
            1, "linha_sim: cannot connect to 127.0.0.1:" + closed + ": "},
        {{"--mode", "bogus", "--port", closed}, 1,
            "linha_sim: --mode is torfresma, aplipack, asuan, serial or printer\n"},
        {{"--mode", "serial", "--frame", "{X}", "--product", "10101", "--first-pre-label", "1000001101"}, 1,
            "linha_sim: unknown field {X} in the frame layout\n"},
        {{"--mode", "aplipack", "--port", "0", "--product", "20201", "--first-pre-label", "P300101", "--timeout", "1"},
            2, "linha_sim: time limit reached after 0 of 1 messages\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramRun r = runProgram(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        // Together with the prefix check, this holds each failure to a single line, with no usage
        // text or second message after it.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    }
}
