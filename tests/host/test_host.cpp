// The stand-in host as a program: its command line, its configuration file, running as a
// supervised service (readiness, watchdog, status file, SIGTERM) and the shift report, each run
// as a child process on this test's database.
#include "PrinterSink.h"
#include "TestDatabase.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The path is fixed at build time by the TRUMO_HOST_FILE macro, so the tests run the program of
// this build whatever PATH holds.
QString hostProgram()
{
    return QStringLiteral(TRUMO_HOST_FILE);
}

// The connection string handed to each child. PGHOST, PGPORT and PGUSER must be set, as there is
// no default here. It carries no password, which the host refuses in a configuration file's "db"
// key. The four-argument arg() fills all the places in one pass, so a "%1" inside a value is not
// replaced again.
QString conninfo()
{
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"), qEnvironmentVariable("PGUSER"),
            testdb::name());
}

// What a finished child leaves for the assertions: its exit code and both output streams decoded
// as UTF-8.
struct Outcome
{
    // -1 stands for a run that timed out or ended by a crash. A process's own exit status on this
    // platform lies between 0 and 255, so the two cannot be confused.
    int code = -1;
    QString out;
    QString err;
};

// Runs the host to its end and blocks meanwhile. This thread's event loop does not turn, so
// nothing served from this process (the relay, the printer sink) answers during the call. Tests
// that need those drive their own QProcess and wait with a turning loop.
Outcome runHost(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
    int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(hostProgram(), args);
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        // The second wait collects the killed child, so that the QProcess is not destroyed with
        // its program still running. The code stays -1.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Creates or overwrites a file under the test's folder and returns its full path. The name may
// hold a subfolder, as "tmp/x" does, which must exist already. The QFile closes on return, so the
// text is on disk before a child is started with the path.
QString write(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
}

// Listening on port 0 lets the system choose an unused port. The server closes on return, which
// leaves the number free for the host to listen on.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// systemd's side of sd_notify: a datagram socket the child is told about through NOTIFY_SOCKET.
class NotifySocket
{
public:
    // Binds at construction, so the object must exist before the child starts: a datagram sent to
    // a path nobody has bound is refused, not kept.
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        // Non-blocking, so that receive() can empty the queue and return instead of hanging on the
        // last recv. Close-on-exec keeps the descriptor out of the child processes.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // sun_path is a small fixed array (108 bytes on Linux). qstrncpy cuts a longer path and
        // still ends it with a zero byte, so the temporary folder's path has to be short.
        qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    ~NotifySocket() { ::close(m_fd); }
    const QString &path() const { return m_path; }
    // Every state received so far, one per datagram line.
    const QStringList &receive()
    {
        char buffer[4096];
        ssize_t n;
        // Each recv takes one whole datagram, and the loop ends at -1 once the queue is empty. One
        // datagram may carry several states: "READY=1\nSTATUS=x" adds two entries to the list.
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_states << QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The list grows and is never cleared, so the reference shows later states as well, and
        // counts of a repeated state only go up.
        return m_states;
    }
    // Polls while this thread's event loop turns. The state must equal a whole line, and one that
    // came before the call counts too.
    bool waitFor(const QString &state, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return receive().contains(state); }, ms);
    }

private:
    QString m_path;
    int m_fd = -1;
    QStringList m_states;
};

// The template database keeps the day it was made as the demo's day: move that day to today.
void demoDayIsToday()
{
    // The shift is a whole number of days, the same for each row, so the times of day and the gaps
    // between rows stay. With a newest row on the 10th and today the 13th, all rows move by 3
    // days. A second call on the same day adds 0.
    testdb::exec(
        QStringLiteral("update trumo_pcp.producao_automatica set data_criacao = data_criacao + (current_date - "
                       "(select max(data_criacao)::date from trumo_pcp.producao_automatica)) * interval '1 day'"));
}

// An ssh session or the service's environment: no display of any kind.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM has to go as well: a test run with "offscreen" would pass it on, and the
    // window would open without a display.
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    return env;
}

// Sets both the access and the modification time, in whole seconds. With AT_SYMLINK_NOFOLLOW a
// link's own times change instead of its target's. The ASSERT leaves only this function, so a
// failure is recorded and the caller goes on.
void setFileTime(const QString &path, const QDateTime &time, int flags = 0)
{
    const timespec t {time.toSecsSinceEpoch(), 0};
    const timespec both[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, flags), 0) << path.toStdString();
}

// A file that is missing or does not parse gives an empty object, whose values read as "" and
// false. Callers that poll therefore see "not yet" and try again.
QJsonObject readStatus(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(HostCommandLine, HelpAndVersionInTheUsualFormAndEveryOptionInTheReadme)
{
    // Without any display too (an ssh session, the service): printed, not aborted.
    const Outcome version = runHost({QStringLiteral("--version")}, withoutDisplay());
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    // The program's name and the version given to the build must make up the whole output, apart
    // from surrounding white space.
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("trumo_host ") + QStringLiteral(TRUMO_VERSION));
    const Outcome shortHelp = runHost({QStringLiteral("-h")}, withoutDisplay());
    EXPECT_EQ(shortHelp.code, 0) << shortHelp.err.toStdString();
    EXPECT_TRUE(shortHelp.out.startsWith(QStringLiteral("Usage: "))) << shortHelp.out.toStdString();
    // The window cannot open there: one line that says why.
    const Outcome window = runHost({QStringLiteral("--db"), conninfo()}, withoutDisplay());
    EXPECT_EQ(window.code, 1);
    EXPECT_TRUE(window.err.contains(QStringLiteral("--headless"))) << window.err.toStdString();

    const Outcome help = runHost({QStringLiteral("--help")}, withoutDisplay());
    ASSERT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: "))) << help.out.toStdString();
    QFile readme(QStringLiteral(TRUMO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    QStringList options;
    // Takes the long name from each option line of the help text. A line such as "  -l, --line
    // <n>" would give "--line": the short form is skipped, and the capture stops at the first
    // character that is neither a lower-case letter nor a hyphen.
    const QRegularExpression option(QStringLiteral("^\\s+(?:-\\w, )?(--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (auto it = option.globalMatch(help.out); it.hasNext();)
        options << it.next().captured(1);
    // This list guards the check after it: if the help's layout changed and the pattern found
    // nothing, the loop over the options would pass without testing any.
    for (const char *expected : {"--config", "--status-file", "--shift-report", "--workstation", "--recycle-minutes",
             "--listen", "--log-days", "--grant-workstation", "--role"})
        EXPECT_TRUE(options.contains(QString::fromLatin1(expected))) << expected;
    for (const QString &o : options)
        EXPECT_TRUE(text.contains(QLatin1Char('`') + o)) << "the README does not document " << o.toStdString();

    const Outcome unknown = runHost({QStringLiteral("--no-such-option")});
    EXPECT_NE(unknown.code, 0);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no-such-option")));
}

TEST(HostCommandLine, ConfigurationErrorsAreOneLineNamingFileAndKey)
{
    QTemporaryDir dir;
    const QString base = QStringLiteral("db = %1\nworkstation = DEMO-ESTACAO\nline = 3\n").arg(conninfo());
    struct Case
    {
        const char *what;
        QString text;
        QString expected; // after "<file>"
    } cases[] = {
        {"unknown key", base + QStringLiteral("linha = 3\n"), QStringLiteral(":4: chave desconhecida \"linha\"")},
        {"missing value", base + QStringLiteral("language =\n"), QStringLiteral(":4: chave \"language\" sem valor")},
        {"no equals sign", base + QStringLiteral("company\n"), QStringLiteral(":4: chave \"company\" sem valor")},
        {"missing key", QStringLiteral("# a station\ndb = %1\nline = 3\n").arg(conninfo()),
            QStringLiteral(": falta a chave \"workstation\"")},
        {"repeated key", base + QStringLiteral("line = 4\n"), QStringLiteral(":4: chave \"line\" repetida")},
        {"bad number", base + QStringLiteral("language = 4\n"),
            QStringLiteral(":4: valor inválido para a chave \"language\": 4")},
        {"password", QStringLiteral("db = dbname=x password=secret\nworkstation = A\nline = 3\n"),
            QStringLiteral(":1: chave \"db\" com senha")},
        {"listen not an address", base + QStringLiteral("listen = todas\n"),
            QStringLiteral(":4: valor inválido para a chave \"listen\": todas")},
        {"negative log days", base + QStringLiteral("log-days = -1\n"),
            QStringLiteral(":4: valor inválido para a chave \"log-days\": -1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = write(dir, QStringLiteral("estacao.conf"), c.text);
        // The full command that would start a station is used on purpose: if a bad file were
        // accepted, the station would run and print, and the checks on the code and on the output
        // would fail.
        const Outcome r
            = runHost({QStringLiteral("--config"), file, QStringLiteral("--headless"), QStringLiteral("--start")});
        // 78 is EX_CONFIG of sysexits.h, a code a service manager can be told not to restart on.
        EXPECT_EQ(r.code, 78);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("trumo_host: ") + file + c.expected)) << r.err.toStdString();
        // The password case has "secret" in its file. The message may name the key but must not
        // repeat its value.
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret")));
        EXPECT_TRUE(r.out.isEmpty()) << "the station must not start: " << r.out.toStdString();
    }
    // A file that cannot be found is a configuration error too, with the same code and its path in
    // the message.
    const Outcome missing = runHost({QStringLiteral("--config"), dir.filePath(QStringLiteral("none.conf"))});
    EXPECT_EQ(missing.code, 78);
    EXPECT_TRUE(missing.err.contains(dir.filePath(QStringLiteral("none.conf"))));
}

// The service's run: configuration file, readiness and watchdog, the status file (never through
// a planted link, group-readable at most, "stopped" once stopped), the controller server on the
// configured address only, what earlier runs left in the temporary folder cleared, and SIGTERM
// stopping the station as "Parar" does.
TEST(HostService, RunsSupervisedWritesItsStatusAndStopsOnSigterm)
{
    // The status file counts today's boxes and rejections. Without this move the demo's rows would
    // lie in the past and the 3 and 2 expected below would not be met.
    demoDayIsToday();
    const quint16 port = freePort();
    // The station takes its controller port from the line's row, so the free port must be written
    // there before the host starts.
    testdb::exec(
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
            .arg(port));
    QTemporaryDir dir;
    // Two settings decide checks further down. log-days = 10 lies between the planted logs of 11
    // days and of 1 day. language = 3 turns the printed texts to English while the status file
    // stays in Portuguese.
    const QString config = write(dir, QStringLiteral("LINHA3.conf"),
        QStringLiteral("# line 3 of the demo plant\ndb = %1\nworkstation = DEMO-ESTACAO\nline = 3\nlanguage = 3\n"
                       "recycle-minutes = 25\nlisten = 127.0.0.1\nlog-days = 10\n")
            .arg(conninfo()));
    const QString status = dir.filePath(QStringLiteral("status.json"));
    // A temporary folder of the test's own, given to the child as TMPDIR: the clean-up can touch
    // only planted files, and the logs can be counted exactly.
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    NotifySocket notify(dir.filePath(QStringLiteral("notify")));

    // A link planted where the status file goes must not lead the host to its target.
    const QString target = write(dir, QStringLiteral("target"), QStringLiteral("untouched"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(status).constData()), 0);
    // What earlier runs left: a killed station's temporary log, logs of 11 days and of 1 day ago,
    // and a link with a log's name.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted());
    // Read while the QProcess still has its child, since processId() is 0 after the end. Once the
    // wait below has collected the child, the number belongs to a process that is gone.
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // This file is new and its time is not set back, so its removal cannot come from log-days.
    // What marks it as left over is the dead process's number in its name.
    const QString orphan
        = write(dir, QStringLiteral("tmp/.logEsteira_%1_0badcafe.tmp").arg(deadPid), QStringLiteral("partial"));
    const QString old = write(dir, QStringLiteral("tmp/logEsteira01012020_000000.doc"), QStringLiteral("old"));
    // Its name bears a date of 2020, yet it must stay: the age that counts is the file's
    // modification time, not the date in the name.
    const QString recent = write(dir, QStringLiteral("tmp/logEsteira02012020_000000.doc"), QStringLiteral("recent"));
    const QString link = QDir(tmp).filePath(QStringLiteral("logEsteira03012020_000000.doc"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // The times are set after all the files are written, as writing would set them to now again.
    setFileTime(old, QDateTime::currentDateTime().addDays(-11));
    setFileTime(recent, QDateTime::currentDateTime().addDays(-1));
    // The link's own time and then its target's are both set 11 days back, so neither is young
    // enough to be the reason the link is kept.
    setFileTime(link, QDateTime::currentDateTime().addDays(-11), AT_SYMLINK_NOFOLLOW);
    setFileTime(target, QDateTime::currentDateTime().addDays(-11));

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    // In microseconds, so 0.4 s. The short interval lets two further pings arrive well inside the
    // 5 seconds allowed below.
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.remove(QStringLiteral("ClientName"));
    host.setProcessEnvironment(env);
    // start() returns at once. From here the test follows the child through the notify socket and
    // the status file while both run.
    host.start(hostProgram(),
        {QStringLiteral("--config"), config, QStringLiteral("--headless"), QStringLiteral("--start"),
            QStringLiteral("--status-file"), status});

    // ASSERT, because the rest needs a running station. On failure the states received and the
    // child's error output show how far it got.
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1")))
        << notify.receive().join(' ').toStdString() << QString::fromUtf8(host.readAllStandardError()).toStdString();
    // The event loop keeps the watchdog alive: pings keep coming.
    const int before = notify.receive().count(QStringLiteral("WATCHDOG=1"));
    // The list keeps old pings, so only a count above the earlier one proves that they go on: with
    // 3 before, it waits for 5.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return notify.receive().count(QStringLiteral("WATCHDOG=1")) >= before + 2; }, 5000));

    // The station passes through other texts on its way to waiting for a box: wait for that one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The file is read once per attempt, so both values come from the same writing of it.
            const QJsonObject now = readStatus(status);
            return now.value("state").toString() == "running"
                && now.value("status").toString() == QStringLiteral("Aguardando a pesagem...");
        },
        30000))
        << QJsonDocument(readStatus(status)).toJson().toStdString();
    const QJsonObject s = readStatus(status);
    EXPECT_EQ(s.value("line").toInt(), 3);
    EXPECT_TRUE(s.value("database_reachable").toBool());
    // The wait above: in English too the status file carries the station's own (Portuguese) texts.
    // The demo day on line 3: three boxes registered, two rejected (ERROR_0006 and ERROR_0012;
    // the manual line's ERROR_0014 read there is recorded on line 5).
    EXPECT_EQ(s.value("boxes_today").toInt(), 3);
    EXPECT_EQ(s.value("rejections_today").toInt(), 2);
    EXPECT_FALSE(s.value("last_box").toString().isEmpty());
    const QFileInfo statusInfo(status);
    // The planted link has been replaced by a regular file, not written through.
    EXPECT_FALSE(statusInfo.isSymLink());
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(status).constData(), &st), 0);
    // The mask drops the file type bits. 0640 lets the owner read and write, the group read, and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    QFile untouched(target);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), "untouched");
    // No helper file with the status file's name may be left beside it. QDir::Hidden is needed
    // because such names start with a dot and would not be listed otherwise.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".status.json*")}, QDir::Files | QDir::Hidden).isEmpty());

    // The controller server listens on 127.0.0.1 only: another loopback address keeps the port.
    QTcpSocket controller;
    controller.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(controller.waitForConnected(5000)) << controller.errorString().toStdString();
    controller.abort();
    {
        QTcpServer elsewhere;
        // Had the host listened on all addresses, this would fail with the address in use. The
        // inner block closes the server again before the host is stopped.
        EXPECT_TRUE(elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2")), port))
            << elsewhere.errorString().toStdString();
    }

    ::kill(pid_t(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(30000));
    // Without a handler SIGTERM would end the process by signal, which QProcess reports as a crash
    // exit. A normal exit shows that the host shut itself down.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    EXPECT_EQ(host.exitCode(), 0) << err.toStdString();
    // Datagrams already sent wait in this socket's queue, so the host's last words can still be
    // read after it has ended.
    EXPECT_TRUE(notify.receive().contains(QStringLiteral("STOPPING=1")));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    // Standard output follows the configured language, here English, while the status file below
    // says "Parado" for the same state.
    EXPECT_TRUE(out.contains(QStringLiteral("status: Stopped"))) << out.toStdString();
    EXPECT_EQ(readStatus(status).value("state").toString(), QStringLiteral("stopped"));
    EXPECT_EQ(readStatus(status).value("status").toString(), QStringLiteral("Parado"));
    EXPECT_FALSE(err.contains(QStringLiteral("propagateSizeHints"))) << err.toStdString();
    // The reading thread ended as on "Parar": its log file is written to the temporary folder,
    // beside the recent one; the killed run's file and the old log are gone, the link is left.
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // NoSymLinks leaves out the planted link, so the two files are the recent log and the one
    // written by this run.
    const QStringList logs = QDir(tmp).entryList({QStringLiteral("logEsteira*.doc")}, QDir::Files | QDir::NoSymLinks);
    EXPECT_EQ(logs.size(), 2) << logs.join(' ').toStdString() << out.toStdString();
    // The controller's port was released.
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::Any, port));
}

// The window takes --line and --start as the headless host does: it reports the line's status to
// its supervisor and stops on SIGTERM.
TEST(HostService, TheWindowSelectsTheLineAndStarts)
{
    const quint16 port = freePort();
    testdb::exec(
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
            .arg(port));
    QTemporaryDir dir;
    NotifySocket notify(dir.filePath(QStringLiteral("notify")));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    // The offscreen platform lets the window be created on a machine without a display, and
    // --headless is not needed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(hostProgram(),
        {QStringLiteral("--db"), conninfo(), QStringLiteral("--workstation"), QStringLiteral("DEMO-ESTACAO"),
            QStringLiteral("--line"), QStringLiteral("3"), QStringLiteral("--start")});
    EXPECT_TRUE(notify.waitFor(QStringLiteral("STATUS=LINHA 3 - TORFRESMA: Aguardando a pesagem...")))
        << notify.receive().join(' ').toStdString() << QString::fromUtf8(host.readAllStandardError()).toStdString();
    QTcpSocket controller;
    controller.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(controller.waitForConnected(5000)) << "the station listens for line 3's controller";
    controller.abort();
    ::kill(pid_t(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0) << QString::fromUtf8(host.readAllStandardError()).toStdString();
}

// A database server that is down is waited for, with the start time-out extended, and the station
// starts once it answers; errors that no waiting mends end the service with 78 at once.
TEST(HostService, WaitsForTheDatabaseServerAndStopsForGoodOnConfigurationErrors)
{
    const quint16 port = freePort();
    testdb::exec(
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
            .arg(port));
    QTemporaryDir dir;
    // The server is reached through a socket of this test's own, which does not exist yet.
    const QString socket
        = dir.filePath(QStringLiteral(".s.PGSQL.%1").arg(qEnvironmentVariable("PGPORT", QStringLiteral("5432"))));
    const QString db
        = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
              .arg(dir.path(), qEnvironmentVariable("PGPORT"), qEnvironmentVariable("PGUSER"), testdb::name());
    const QString config = write(
        dir, QStringLiteral("LINHA3.conf"), QStringLiteral("db = %1\nworkstation = DEMO-ESTACAO\nline = 3\n").arg(db));
    NotifySocket notify(dir.filePath(QStringLiteral("notify")));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    host.setProcessEnvironment(env);
    host.start(
        hostProgram(), {QStringLiteral("--config"), config, QStringLiteral("--headless"), QStringLiteral("--start")});
    // filter() matches part of a line, so whatever follows the text does not matter. Two such
    // states show that the host keeps trying and has not stopped after its first failure.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notify.receive().filter(QStringLiteral("STATUS=aguardando o banco de dados")).size() >= 2; },
        30000))
        << notify.receive().join(' ').toStdString() << QString::fromUtf8(host.readAllStandardError()).toStdString();
    EXPECT_EQ(host.state(), QProcess::Running);
    EXPECT_FALSE(notify.receive().filter(QStringLiteral("EXTEND_TIMEOUT_USEC=")).isEmpty());

    // The server comes: a relay from this socket to the cluster's.
    QLocalServer relay;
    // Access for the current user is enough, since the host is run by the same user as the test.
    relay.setSocketOptions(QLocalServer::UserAccessOption);
    // A full path is used as it stands, so the socket appears exactly where libpq looks for it.
    ASSERT_TRUE(relay.listen(socket)) << relay.errorString().toStdString();
    // The relay works in this thread's event loop. Until the host has ended, waits must keep that
    // loop turning, or the host's database traffic would stop.
    QObject::connect(&relay, &QLocalServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QLocalSocket *in = relay.nextPendingConnection()) {
            // The outgoing socket is a child of the incoming one and goes with it. The incoming
            // one belongs to the relay.
            auto *out = new QLocalSocket(in);
            // The last object named in each of these two connections is its context: Qt drops the
            // connection when that socket is destroyed, so the lambda cannot run on a dead one.
            QObject::connect(in, &QLocalSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
            QObject::connect(out, &QLocalSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            // An end on either side is passed to the other, so that neither the host nor the
            // server keeps half of a session open.
            QObject::connect(in, &QLocalSocket::disconnected, out, &QLocalSocket::disconnectFromServer);
            QObject::connect(out, &QLocalSocket::disconnected, in, &QLocalSocket::disconnectFromServer);
            // PGHOST must be the directory of the cluster's socket here, not a host name. The file
            // name is the same on both sides because the port is.
            out->connectToServer(QDir(qEnvironmentVariable("PGHOST")).filePath(QFileInfo(socket).fileName()));
        }
    });
    EXPECT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 60000))
        << notify.receive().join(' ').toStdString() << QString::fromUtf8(host.readAllStandardError()).toStdString();
    ::kill(pid_t(host.processId()), SIGTERM);
    // Not waitForFinished(), which would block the relay while the host is still closing its
    // database sessions.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(host.exitCode(), 0) << QString::fromUtf8(host.readAllStandardError()).toStdString();

    // A database that does not exist, one without the system's schema, a line the login may not
    // use: each one line and 78, the service's "do not restart".
    const QString empty = testdb::name() + QStringLiteral("_vazio");
    testdb::exec(QStringLiteral("create database %1").arg(empty));
    testdb::exec(QStringLiteral("delete from trumo_pcp.usuario_linha_producao where id_linha_producao = 3"));
    // Each case expects a word that leads to the cure: the name of the database that was not
    // found, the option that makes the schema, or the option that grants the line.
    const struct
    {
        const char *what;
        QString db;
        const char *message;
    } permanent[] = {
        {"no such database", QString(conninfo()).replace(testdb::name(), QStringLiteral("nao_existe_xyz")),
            "nao_existe_xyz"},
        {"no schema", QString(conninfo()).replace(testdb::name(), empty), "--init-db"},
        {"line not granted", conninfo(), "--grant-workstation"},
    };
    for (const auto &c : permanent) {
        SCOPED_TRACE(c.what);
        const QString file = write(dir, QStringLiteral("erro.conf"),
            QStringLiteral("db = %1\nworkstation = DEMO-ESTACAO\nline = 3\n").arg(c.db));
        // A blocking run is fine here: these connection strings lead straight to the cluster and
        // not through the relay.
        const Outcome r
            = runHost({QStringLiteral("--config"), file, QStringLiteral("--headless"), QStringLiteral("--start")}, env);
        EXPECT_EQ(r.code, 78) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // PostgreSQL refuses to drop a database in use. Each run has ended by now, so no child is
    // still connected.
    testdb::exec(QStringLiteral("drop database %1").arg(empty));
}

// --grant-workstation: the login role, its membership of trumo_user, its lines and companies, in
// one transaction, with the role's name never pasted into a statement.
TEST(HostGrantWorkstation, SetsUpTheLoginOnceAndQuotesItsName)
{
    // Roles belong to the cluster, which other test processes share: names of this test's own.
    const QString role = QStringLiteral("e%1\"; drop role x; --").arg(::getpid());
    // An ordinary name goes through the same steps, so a failure with only one of the two points
    // at the quoting.
    const QString plain = QStringLiteral("estacao_%1").arg(::getpid());
    // The role is an argument of its own and no shell is involved, so its quotes and spaces reach
    // the host unchanged.
    const auto grant = [&](const QString &r, const QStringList &more) {
        return runHost(QStringList {QStringLiteral("--db"), conninfo(), QStringLiteral("--grant-workstation"),
                           QStringLiteral("LINHA3-ESTACAO"), QStringLiteral("--role"), r}
            + more);
    };
    // The role is bound as a value, so the odd name needs no quoting. -1 marks a query that
    // failed, which would otherwise look like a count of 0.
    const auto count = [](const QString &sql, const QString &role) {
        QSqlQuery q(testdb::host());
        q.prepare(sql);
        q.addBindValue(role);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };

    for (const QString &r : {role, plain}) {
        SCOPED_TRACE(r.toStdString());
        const Outcome first = grant(r, {QStringLiteral("--line"), QStringLiteral("3")});
        ASSERT_EQ(first.code, 0) << first.err.toStdString();
        EXPECT_TRUE(first.out.contains(QStringLiteral("trumo_user concedido a ") + r)) << first.out.toStdString();
        EXPECT_TRUE(first.out.contains(QStringLiteral("aviso: a estação LINHA3-ESTACAO não tem parametrização")))
            << first.out.toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from pg_roles where rolname = ? and rolcanlogin"), r), 1);
        // Asks the server whether the role is a member of trumo_user. The role goes in by its oid,
        // so its name needs no quoting inside the function call.
        EXPECT_EQ(count(QStringLiteral("select count(*) from pg_roles r where r.rolname = ? and "
                                       "pg_has_role(r.oid, 'trumo_user', 'member')"),
                      r),
            1);
        // These tables keep the user in upper case, hence upper(): estacao_123 is stored as
        // ESTACAO_123.
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from trumo_pcp.usuario_linha_producao where usuario = upper(?)"), r),
            1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from trumo.usuario_empresa where usuario = upper(?)"), r), 1);
        // Again, with every line: nothing twice.
        const Outcome again = grant(r, {QStringLiteral("--line"), QStringLiteral("0")});
        ASSERT_EQ(again.code, 0) << again.err.toStdString();
        EXPECT_TRUE(again.out.contains(QStringLiteral("já é membro de trumo_user"))) << again.out.toStdString();
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from trumo_pcp.usuario_linha_producao where usuario = upper(?)"), r),
            4);
    }
    EXPECT_EQ(testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.linha_producao")).toInt(), 5);

    // A line that does not exist changes nothing: no role made.
    const QString none = QStringLiteral("sem_linha_%1").arg(::getpid());
    const Outcome bad = grant(none, {QStringLiteral("--line"), QStringLiteral("77")});
    EXPECT_NE(bad.code, 0);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("linha 77"))) << bad.err.toStdString();
    // The role would be the first thing needed, so its absence shows that nothing was kept from
    // the refused call.
    EXPECT_EQ(count(QStringLiteral("select count(*) from pg_roles where rolname = ?"), none), 0);

    // Roles outlive the test's database, so they are removed here by hand.
    for (const QString &r : {role, plain}) {
        QSqlQuery drop(testdb::host());
        // A role with privileges left cannot be dropped, so "drop owned" comes first and takes
        // them away. A name cannot be bound as a value in these statements. The driver's
        // escapeIdentifier() puts it in double quotes and doubles those inside.
        ASSERT_TRUE(drop.exec(QStringLiteral("drop owned by %1")
                                  .arg(testdb::host().driver()->escapeIdentifier(r, QSqlDriver::TableName))));
        ASSERT_TRUE(drop.exec(
            QStringLiteral("drop role %1").arg(testdb::host().driver()->escapeIdentifier(r, QSqlDriver::TableName))))
            << drop.lastError().text().toStdString();
    }
}

TEST(HostShiftReport, PdfShowsTheDaysFiguresAndAnEmptyDayASentence)
{
    demoDayIsToday();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("turno.pdf"));
    // No --date is given, and the report then covers today, to which the demo's rows have just
    // been moved.
    const Outcome r = runHost({QStringLiteral("--db"), conninfo(), QStringLiteral("--shift-report"), pdf,
        QStringLiteral("--line"), QStringLiteral("1")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    QProcess text;
    // pdftotext must be installed. -layout keeps words that stand side by side on one line, and
    // the last "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // simplified() turns each run of spaces and line breaks into one space, so a label and its
    // figure can be matched as one phrase. The mean expected below is (20.110 + 20.240 + 20.300) /
    // 3 = 20.2167, shown as 20,217 with a decimal comma.
    const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    // Line 1 today in the demo plant: three boxes registered (20.110, 20.240 and 20.300 kg) and
    // five rejections, one each of ERROR_0002, 0004, 0005, 0008 and 0019.
    // Every chart's legend entries, and each rejection's code with its count and the start of
    // its text.
    for (const char *expected :
        {"Caixas aceitas 3", "Caixas rejeitadas 5", "Peso líquido médio 20,217 kg", "Caixas por faixa de 0,050 kg",
            "Mínimo 19,000 kg", "Padrão 20,000 kg", "Máximo 21,500 kg", "Aceitas Rejeitadas",
            "Erros gerais Caixa já utilizada", "ERROR_0005 (1) Código com", "ERROR_0008 (1) Peso abaixo do permitido",
            "Caixas por hora", "Rejeições por código de erro", "Pesos líquidos das caixas aceitas"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n" << page.toStdString();

    // A rendered page shows the rejection bars in the grid's colours.
    QProcess render;
    // 60 dpi keeps the pixel loop short. -singlefile leaves the page number out of the name, so
    // the output is exactly p.png.
    render.start(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
            dir.filePath(QStringLiteral("p"))});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage image(dir.filePath(QStringLiteral("p.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), image.height()) << "landscape";
    int vermelho = 0, amarelo = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison gives 0 or 1, so this counts pixels of exactly that colour. Blended
            // edge pixels do not match. The low limits below ask only that areas in both colours
            // were drawn, not how large they are.
            vermelho += c == QColor(255, 117, 117);
            amarelo += c == QColor(255, 255, 128);
        }
    }
    EXPECT_GT(vermelho, 50);
    EXPECT_GT(amarelo, 20);

    // In English, English texts and numbers.
    const QString english = dir.filePath(QStringLiteral("shift.pdf"));
    // The same day and line as before, so the figures are equal and only the form differs: 20.217
    // with a point instead of 20,217.
    const Outcome en = runHost({QStringLiteral("--db"), conninfo(), QStringLiteral("--language"), QStringLiteral("3"),
        QStringLiteral("--shift-report"), english, QStringLiteral("--line"), QStringLiteral("1")});
    ASSERT_EQ(en.code, 0) << en.err.toStdString();
    // The finished QProcess is used again, and only the new run's output is read after it.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), english, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shift = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const char *expected : {"Mean net weight 20.217 kg", "Minimum 19.000 kg", "Accepted Rejected",
             "General errors Box already used", "ERROR_0008 (1) Weight below the allowed"})
        EXPECT_TRUE(shift.contains(QString::fromUtf8(expected))) << expected << "\n" << shift.toStdString();

    const QString empty = dir.filePath(QStringLiteral("vazio.pdf"));
    // The demo has nothing on this day. The run must still succeed and write a readable PDF, as an
    // empty day is not an error.
    const Outcome e = runHost({QStringLiteral("--db"), conninfo(), QStringLiteral("--shift-report"), empty,
        QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--date"), QStringLiteral("2001-02-03")});
    ASSERT_EQ(e.code, 0) << e.err.toStdString();
    text.start(QStringLiteral("pdftotext"), {empty, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput())
                    .simplified()
                    .contains(QStringLiteral("Nenhuma caixa foi registrada ou rejeitada")));

    // An unknown line is an error, unlike an empty day: the exit code is not 0 and the message
    // names the line.
    const Outcome noLine = runHost({QStringLiteral("--db"), conninfo(), QStringLiteral("--shift-report"), empty,
        QStringLiteral("--line"), QStringLiteral("999")});
    EXPECT_NE(noLine.code, 0);
    EXPECT_TRUE(noLine.err.contains(QStringLiteral("999")));
}

// --preview-layout draws what the station would print for a registered box (the workstation's
// resolution unless --dpi picks another template) and says in one line why it cannot.
TEST(HostPreviewLayout, DrawsARegisteredBoxsLabelAndFailsInOneLine)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("caixa.png"));
    // The two tables below vary only what follows the database and the workstation.
    const auto preview = [&](const QStringList &more) {
        return runHost(QStringList {QStringLiteral("--db"), conninfo(), QStringLiteral("--workstation"),
                           QStringLiteral("DEMO-ESTACAO")}
            + more);
    };
    // The size shows which template was used. 1200 pixels at 300 dpi are 4 inches, and 812 pixels
    // over the same 4 inches come to 203 dpi.
    const struct
    {
        QStringList args;
        QSize size;
    } drawn[] = {
        {{QStringLiteral("--preview-layout"), QStringLiteral("1"), QStringLiteral("--box"),
             QStringLiteral("00000003001"), QStringLiteral("--out"), png},
            {812, 812}},
        {{QStringLiteral("--preview-layout"), QStringLiteral("1"), QStringLiteral("--box"),
             QStringLiteral("00000003001"), QStringLiteral("--out"), png, QStringLiteral("--dpi"),
             QStringLiteral("300")},
            {1200, 1200}},
    };
    for (const auto &d : drawn) {
        // Both cases write to the same path, so the earlier picture is removed and cannot pass for
        // this one's.
        QFile::remove(png);
        const Outcome r = preview(d.args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(png)) << r.out.toStdString();
        // A missing or unreadable picture gives a null image, whose size is 0 x 0, so this also
        // proves that the file was written.
        EXPECT_EQ(QImage(png).size(), d.size);
    }

    // In turn: a box that does not exist, a layout that does not exist, no box given, and a layout
    // that is not a number. For the last two the message must name the option at fault.
    const struct
    {
        QStringList args;
        const char *message;
    } failures[] = {
        {{QStringLiteral("--preview-layout"), QStringLiteral("1"), QStringLiteral("--box"), QStringLiteral("404"),
             QStringLiteral("--out"), png},
            "Caixa 404 não encontrada"},
        {{QStringLiteral("--preview-layout"), QStringLiteral("77"), QStringLiteral("--box"),
             QStringLiteral("00000003001"), QStringLiteral("--out"), png},
            "Verifique a existência do Layout Informado(77)!"},
        {{QStringLiteral("--preview-layout"), QStringLiteral("1"), QStringLiteral("--out"), png}, "--box"},
        {{QStringLiteral("--preview-layout"), QStringLiteral("x"), QStringLiteral("--box"), QStringLiteral("1"),
             QStringLiteral("--out"), png},
            "--preview-layout"},
    };
    for (const auto &f : failures) {
        const Outcome r = preview(f.args);
        EXPECT_NE(r.code, 0) << f.message;
        // trimmed() takes off the closing line break, so any other would mean a second line. The
        // check below rules out empty output.
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
    }
}

// A table the station reads, locked outright by someone else: the host's thread (status file,
// watchdog, window) gives up on its statements within the configured lock time-out and goes on.
TEST(HostService, ALockedTableHoldsNeitherTheStatusFileNorTheWatchdog)
{
    const quint16 port = freePort();
    testdb::exec(
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
            .arg(port));
    QTemporaryDir dir;
    // The lock time-out of 300 ms is far below the 20 s for a whole statement, so it ends the wait
    // for the locked table. It is also shorter than the 400 ms watchdog interval set below.
    const QString config = write(dir, QStringLiteral("LINHA3.conf"),
        QStringLiteral("db = %1\nworkstation = DEMO-ESTACAO\nline = 3\ndb-lock-timeout-ms = 300\n"
                       "db-statement-timeout-ms = 20000\n")
            .arg(conninfo()));
    const QString status = dir.filePath(QStringLiteral("status.json"));
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    NotifySocket notify(dir.filePath(QStringLiteral("notify")));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    host.setProcessEnvironment(env);
    host.start(hostProgram(),
        {QStringLiteral("--config"), config, QStringLiteral("--headless"), QStringLiteral("--start"),
            QStringLiteral("--status-file"), status});
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1")))
        << QString::fromUtf8(host.readAllStandardError()).toStdString();
    // The lock is taken only once the station runs, so the test covers a working host and not its
    // start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readStatus(status).value("state").toString() == "running"; }, 10000));

    // The lock lasts as long as its transaction, so it gets a connection of its own that stays
    // open while the host is watched.
    QSqlDatabase trava = testdb::open(testdb::name(), QStringLiteral("trava"));
    QSqlQuery t(trava);
    // Access exclusive conflicts with all other lock modes, so even a plain select has to wait.
    // "lock table" works only inside a transaction, hence the begin.
    ASSERT_TRUE(t.exec("begin") && t.exec("lock table trumo_pcp.producao_automatica in access exclusive mode"));
    // Both must follow: a new time, which shows that the file is still being written, and
    // database_reachable turned false, which shows that the host met the lock.
    const QString antes = readStatus(status).value("updated").toString();
    // The status file's heartbeat writes it again, its count given up on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            notify.receive(); // a full socket would hold the host's pings
            const QJsonObject s = readStatus(status);
            return s.value("updated").toString() != antes && !s.value("database_reachable").toBool();
        },
        30000))
        << QString::fromUtf8(host.readAllStandardError()).toStdString();
    // receive() first takes in what is queued, so the two further pings must come while the table
    // is still locked.
    const int pings = notify.receive().count(QStringLiteral("WATCHDOG=1"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return notify.receive().count(QStringLiteral("WATCHDOG=1")) >= pings + 2; }, 5000));
    // Ends the transaction and frees the table, with no data changed.
    t.exec("rollback");
    trava.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            notify.receive();
            // The station must notice by itself that the database answers again, without a
            // restart.
            return readStatus(status).value("database_reachable").toBool();
        },
        30000))
        << QString::fromUtf8(host.readAllStandardError()).toStdString();

    ::kill(pid_t(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0) << QString::fromUtf8(host.readAllStandardError()).toStdString();
}

// The headless host lists the workstation's owed labels and prints the ones named (or all) on its
// printer, as reprints, in box order: one line per label, an exit status that says whether all
// were printed.
TEST(HostOwedLabels, ListedAndReprintedInBoxOrder)
{
    QTemporaryDir pasta;
    sim::PrinterSinkOptions o;
    o.port = 0;
    o.directory = pasta.path();
    // The sink works in this process on this thread's event loop, so it can take a job only while
    // the test keeps that loop turning.
    sim::PrinterSink impressora(o);
    QString erro;
    ASSERT_TRUE(impressora.start(&erro)) << erro.toStdString();
    // Must come after start(), since port 0 was asked for and the real number is known only then.
    // It points the workstation's printer at the sink and enters boxes 9, 10 and 11 of
    // lote_entrada as owed.
    testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%1' "
                                "where estacao = 'DEMO-ESTACAO';"
                                "insert into trumo_pcp.etiqueta_caixa (id_lote_entrada, numero_caixa, estacao, "
                                "id_linha_producao, situacao, causa) select id_lote_entrada, numero_caixa, "
                                "'DEMO-ESTACAO', id_linha_producao, 'devida', 'impressora desligada' "
                                "from trumo_pcp.lote_entrada where id_lote_entrada in (9, 10, 11)")
                     .arg(impressora.port()));
    // The command line takes box numbers while the rows were chosen by id, so this looks up one
    // from the other.
    const auto numero = [](int entrada) {
        return testdb::scalar(QStringLiteral("select numero_caixa from trumo_pcp.lote_entrada where "
                                             "id_lote_entrada = %1")
                                  .arg(entrada))
            .toString();
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRUMO_LABEL_PAUSE_MS"), QStringLiteral("0"));
    const QStringList base {
        QStringLiteral("--db"), conninfo(), QStringLiteral("--workstation"), QStringLiteral("DEMO-ESTACAO")};

    // Listing prints nothing on the printer, so the blocking run does no harm here.
    const Outcome lista = runHost(base + QStringList {QStringLiteral("--owed-labels")}, env);
    ASSERT_EQ(lista.code, 0) << lista.err.toStdString();
    const QStringList linhas = lista.out.split(u'\n', Qt::SkipEmptyParts);
    // One line for each of the three owed labels, and the total last.
    ASSERT_EQ(linhas.size(), 4) << lista.out.toStdString();
    EXPECT_TRUE(linhas[0].startsWith(numero(9) + u'\t')) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[0].endsWith(QStringLiteral("\timpressora desligada"))) << linhas[0].toStdString();
    // Six fields separated by tabs: the box number comes first and the cause last.
    EXPECT_EQ(linhas[0].split(u'\t').size(), 6);
    EXPECT_EQ(linhas[3], QStringLiteral("etiquetas pendentes: 3"));

    // The printer gets its job on this thread's loop: the host runs in another process.
    Outcome uma;
    QProcess p;
    p.setProcessEnvironment(env);
    // The boxes are named out of order, together with one that is not owed, to show that the
    // answer does not follow the order of the arguments.
    p.start(hostProgram(), base + QStringList {QStringLiteral("--reprint-owed"), numero(11), numero(9), "0000"});
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 60000);
    uma.code = p.exitCode();
    uma.out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(uma.code, 0) << p.readAllStandardError().toStdString();
    // The number that is not owed is reported first, then 9 before 11 although 11 was asked for
    // first. It does not spoil the exit status, which is still 0.
    EXPECT_EQ(uma.out.split(u'\n', Qt::SkipEmptyParts),
        (QStringList {"não devida\t0000", "reimpressa\t" + numero(9), "reimpressa\t" + numero(11)}));
    // The sink may finish saving a job after the host has ended, so the count is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(impressora.jobsSaved(), 2, 10000);
    // One word per label, as id:state:number of reprints. Box 10 was not named, so it is still
    // "devida" with 0, while the other two went up to 1.
    EXPECT_EQ(testdb::scalar("select string_agg(id_lote_entrada || ':' || situacao || ':' || reimpressoes, ' ' "
                             "order by id_lote_entrada) from trumo_pcp.etiqueta_caixa")
                  .toString(),
        "9:reimpressa:1 10:devida:0 11:reimpressa:1");

    // A printer that is away: the label stays owed with why, and the status says not all were printed.
    impressora.stop();
    QProcess q;
    q.setProcessEnvironment(env);
    // Without box numbers all the owed labels are taken, and after the run above only box 10 is
    // left.
    q.start(hostProgram(), base + QStringList {QStringLiteral("--reprint-owed")});
    QTRY_VERIFY_WITH_TIMEOUT(q.state() == QProcess::NotRunning, 60000);
    EXPECT_EQ(q.exitCode(), 14);
    const QString saida = QString::fromUtf8(q.readAllStandardOutput());
    // Only the start is compared, so whatever detail follows the port message may vary.
    EXPECT_TRUE(saida.startsWith("não reimpressa\t" + numero(10) + "\tProblemas ao abrir a porta"))
        << saida.toStdString();
    // The failed attempt leaves the label owed, so a later run can still print it.
    EXPECT_EQ(testdb::scalar("select situacao from trumo_pcp.etiqueta_caixa where id_lote_entrada = 10").toString(),
        "devida");
}
