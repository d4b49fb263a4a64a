// trumo_host's entry point: the command line and the service's configuration file turned into the
// host's options, the Qt platform chosen (a window, offscreen or none), and the host run.
#include "HostApp.h"
#include "StationConfig.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstring>
#include <limits>
#include <optional>

namespace {

// libpq's own environment variables make the default connection string.
QString defaultConninfo()
{
    // Unset and empty variables are both left out, so libpq applies its own default for that key.
    // With PGHOST=db1 and PGPORT=5433 the result is "host=db1 port=5433"; with none of the four
    // set it is an empty string.
    const auto env = QProcessEnvironment::systemEnvironment();
    QStringList parts;
    // Each pair is the environment variable and libpq's keyword for it; the two differ in more
    // than the prefix, as PGDATABASE becomes dbname.
    const QList<QPair<const char *, const char *>> vars {
        {"PGHOST", "host"}, {"PGPORT", "port"}, {"PGUSER", "user"}, {"PGDATABASE", "dbname"}};
    for (const auto &[var, key] : vars) {
        const QString v = env.value(QString::fromLatin1(var));
        if (!v.isEmpty())
            parts << QString::fromLatin1(key) + QLatin1Char('=') + v;
    }
    return parts.join(QLatin1Char(' '));
}

// The handler that was in place before useOffscreenPlatform installed dropOffscreenNoise, which
// passes on to it whatever it does not drop. It is null until then, so dropOffscreenNoise must not
// be called without that set-up.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform has no window manager to pass a window's size limits on to, and says so
// every time a layout sets them: noise in every service's journal, and nothing to act on.
void dropOffscreenNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Both the type and the whole text must match, so any other warning of the platform still gets
    // through.
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_previousHandler(type, context, message);
}

// Qt's offscreen platform with one 1366 x 768 screen, so that a maximised window has a
// workstation's size.
void useOffscreenPlatform()
{
    // Qt wants a private runtime folder and says so on standard error when there is none; a
    // headless run should print only its own lines.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Static, because QTemporaryDir deletes its folder when destroyed and Qt needs it for as
        // long as the process runs. The X's are replaced to make a name that is not yet taken.
        static QTemporaryDir runtime(QDir(QDir::tempPath()).filePath(QStringLiteral("trumo_host-runtime-XXXXXX")));
        // If the folder could not be made the variable stays unset, and the run goes on with Qt's
        // own fallback and its message.
        if (runtime.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    // A file of this process's own (a fixed name in a shared folder could be a planted link); the
    // platform reads it when the application starts.
    static QTemporaryFile config(QDir(QDir::tempPath()).filePath(QStringLiteral("trumo_host_offscreen-XXXXXX.json")));
    // The file object is static for the same reason as the folder: it removes its file when
    // destroyed, and the platform opens it only after this function has returned.
    if (config.open()) {
        config.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,)"
                     R"( "screens": [{"name": "Offscreen", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                     R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // The object stays open, so without the flush the text could still sit in its buffer when
        // the platform reads the file by name.
        config.flush();
        // This replaces any QT_QPA_PLATFORM from the caller's environment: a run that needs the
        // offscreen platform gets it whatever was set before.
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toLocal8Bit());
    } else {
        // Without the file the run still works, but on the platform's built-in screen, so the 1366
        // x 768 size no longer holds.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    g_previousHandler = qInstallMessageHandler(dropOffscreenNoise);
}

// "--name" or "--name=value".
bool isOption(const char *arg, const char *name)
{
    // The character after the name decides: "--help" and "--help=x" match "--help", but
    // "--help-all" does not, which is why platformFor tests both names. It is read only once the
    // first n characters are known to be equal, so it lies within the argument or is its end.
    const size_t n = std::strlen(name);
    return !std::strncmp(arg, name, n) && (arg[n] == '\0' || arg[n] == '=');
}

// Any means that the run shows no window, so it takes a display if there is one and goes offscreen
// if not; Window cannot run without a display, and Offscreen does not look for one.
enum class Platform { Window, Offscreen, Any };

// What the command line asks of the platform, read before the application exists (Qt picks its
// platform then): the window, the offscreen platform, or nothing at all (help, version, the
// database set-up).
Platform platformFor(int argc, char **argv)
{
    // A window is the default, so a new option that must work without a display has to be added to
    // one of the two lists below.
    Platform p = Platform::Window;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Returning at once lets these options win wherever they stand: "--headless --help" and
        // "--help --headless" both give Any.
        if (isOption(a, "--help") || isOption(a, "--help-all") || !std::strcmp(a, "-h") || !std::strcmp(a, "-?")
            || isOption(a, "--version") || !std::strcmp(a, "-v") || isOption(a, "--grant-workstation"))
            return Platform::Any;
        // The loop goes on after a match, because a later argument may still turn the answer into
        // Any.
        if (isOption(a, "--headless") || isOption(a, "--init-db") || isOption(a, "--report-pdf")
            || isOption(a, "--shift-report") || isOption(a, "--preview-label") || isOption(a, "--preview-layout")
            || isOption(a, "--owed-labels") || isOption(a, "--reprint-owed"))
            p = Platform::Offscreen;
    }
    return p;
}

// Only looks at the environment and does not connect to the display. QT_QPA_PLATFORM counts as
// well, since whoever sets it has already chosen a platform, perhaps one that needs no display
// server.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Journald reads a "<n>" prefix on a line of standard error as its priority; the category's
// name stays in every line either way.
void useJournalPattern()
{
    // systemd sets JOURNAL_STREAM when it connects a service's output to the journal. On a
    // terminal the prefixes would show up as plain text, so Qt's usual pattern is kept there.
    if (qEnvironmentVariableIsEmpty("JOURNAL_STREAM"))
        return;
    // A warning in category "station" comes out as "<4>station: text", and a critical message as
    // "<3>station: text".
    qSetMessagePattern(QStringLiteral("%{if-debug}<7>%{endif}%{if-info}<6>%{endif}%{if-warning}<4>%{endif}"
                                      "%{if-critical}<3>%{endif}%{if-fatal}<2>%{endif}%{category}: %{message}"));
}

// Hands the code back so that main can report and leave in one statement, "return fail(...)". The
// number lambda ignores the result and signals the failure in its own way.
int fail(const QString &line, int code)
{
    QTextStream(stderr) << "trumo_host: " << line << Qt::endl;
    return code;
}

} // namespace

// The order matters: first the platform, then QApplication, then the command line over the
// configuration file, then the environment variables the module reads, and HostApp last. Bad input
// ends the run with a message before HostApp is made.
int main(int argc, char **argv)
{
    // This has to come before QApplication is constructed, which is when Qt reads QT_QPA_PLATFORM.
    switch (platformFor(argc, argv)) {
    case Platform::Offscreen:
        useOffscreenPlatform();
        break;
    case Platform::Any:
        // Help and version print anywhere: an ssh session, the service's environment.
        if (!displayAvailable())
            useOffscreenPlatform();
        break;
    // Without this test QApplication itself would abort the process when it found no usable
    // platform; here the user gets a plain message and exit code 1.
    case Platform::Window:
        if (!displayAvailable())
            return fail(QStringLiteral("no display (DISPLAY or WAYLAND_DISPLAY) for the station window; "
                                       "run it with --headless, or see --help"),
                1);
        break;
    }
    // Set before the application exists, so that messages from its start-up carry the priority
    // too.
    useJournalPattern();
    QApplication app(argc, argv);
    // The name and version must be known before parser.process, because --version prints them.
    QApplication::setApplicationName(QStringLiteral("trumo_host"));
    QApplication::setApplicationVersion(QStringLiteral(TRUMO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in host of the automated production station module."));
    parser.addHelpOption();
    parser.addVersionOption();
    // An option with a third text, the value's name, takes a value; one without it, such as
    // --force, is a plain flag. These objects are also the keys for isSet and value further down.
    QCommandLineOption config(QStringLiteral("config"),
        QStringLiteral("Read the station's settings from a configuration file (keys db, workstation, line, language, "
                       "company, recycle-minutes, db-statement-timeout-ms, db-lock-timeout-ms, status-file, listen, "
                       "log-days, label-retry-ms, label-max-lag-ms, label-queue-warn, printer-status); options given "
                       "here win over it."),
        QStringLiteral("file"));
    QCommandLineOption db(QStringLiteral("db"),
        QStringLiteral("libpq connection string (default: PGHOST, PGPORT, PGUSER, PGDATABASE)."),
        QStringLiteral("conninfo"));
    QCommandLineOption initDb(
        QStringLiteral("init-db"), QStringLiteral("Create the host schema and the demo plant, then exit."));
    QCommandLineOption force(QStringLiteral("force"), QStringLiteral("With --init-db: drop an existing schema first."));
    QCommandLineOption modal(QStringLiteral("modal"), QStringLiteral("Open the station window modally."));
    QCommandLineOption headless(
        QStringLiteral("headless"), QStringLiteral("Run on the offscreen platform and print what the window shows."));
    QCommandLineOption line(
        QStringLiteral("line"), QStringLiteral("Production line to choose (0: TODAS)."), QStringLiteral("id"));
    QCommandLineOption date(QStringLiteral("date"), QStringLiteral("Production date."), QStringLiteral("YYYY-MM-DD"));
    QCommandLineOption start(QStringLiteral("start"),
        QStringLiteral("Start the station. Headless without --run-seconds it runs until SIGTERM or SIGINT."));
    QCommandLineOption runSeconds(
        QStringLiteral("run-seconds"), QStringLiteral("Stop and close after S seconds."), QStringLiteral("S"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the station window once shown."), QStringLiteral("file"));
    QCommandLineOption gridAtEnd(QStringLiteral("grid-at-end"),
        QStringLiteral("Headless: print the grid once, when the run ends, instead of at every refresh."));
    QCommandLineOption language(QStringLiteral("language"),
        QStringLiteral("Interface language: 1 Portuguese (default), 2 Spanish, 3 English."), QStringLiteral("n"));
    QCommandLineOption company(
        QStringLiteral("company"), QStringLiteral("Default company of the session (default 1)."), QStringLiteral("n"));
    QCommandLineOption workstation(QStringLiteral("workstation"),
        QStringLiteral("Workstation name (default: ClientName, else the computer's name)."), QStringLiteral("name"));
    QCommandLineOption recycleMinutes(QStringLiteral("recycle-minutes"),
        QStringLiteral("Interval of the station's periodic restart (default 25)."), QStringLiteral("m"));
    QCommandLineOption statementTimeout(QStringLiteral("db-statement-timeout-ms"),
        QStringLiteral("Longest a database statement of the station may run; a box whose statement runs longer is "
                       "refused with ERROR_9999 (default 10000, 0: no limit)."),
        QStringLiteral("ms"));
    QCommandLineOption lockTimeout(QStringLiteral("db-lock-timeout-ms"),
        QStringLiteral("Longest a database statement of the station may wait for a lock held elsewhere (default "
                       "3000, 0: no limit)."),
        QStringLiteral("ms"));
    QCommandLineOption statusFile(QStringLiteral("status-file"),
        QStringLiteral("Write the station's health status (JSON) to this file, at most once a second."),
        QStringLiteral("path"));
    QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address the controller server of a Torfresma line listens on (default: every address)."),
        QStringLiteral("address"));
    QCommandLineOption logDays(QStringLiteral("log-days"),
        QStringLiteral(
            "Days the station's monitor log files are kept in its temporary folder (default 30; 0: for ever)."),
        QStringLiteral("n"));
    QCommandLineOption grantWorkstation(QStringLiteral("grant-workstation"),
        QStringLiteral("Set up the database for a workstation, then exit: the login role (--role, else the user of the "
                       "configuration's db, else trumo-estacao) gets trumo_user and the lines of --line (or the "
                       "configuration's line) with their companies. Run it as the database's owner; --db defaults to "
                       "the configuration's database without its user."),
        QStringLiteral("name"));
    QCommandLineOption role(QStringLiteral("role"),
        QStringLiteral("With --grant-workstation: the station's login role."), QStringLiteral("role"));
    QCommandLineOption reportPdf(QStringLiteral("report-pdf"),
        QStringLiteral("Write the station's error table to a PDF file, then exit (no display needed)."),
        QStringLiteral("file"));
    QCommandLineOption shiftReport(QStringLiteral("shift-report"),
        QStringLiteral("Write the shift panel of --line (default 0) and --date (default today) to a PDF file, or a "
                       "PNG picture for a name ending in .png, then exit (no display needed)."),
        QStringLiteral("file"));
    QCommandLineOption previewLabel(QStringLiteral("preview-label"),
        QStringLiteral("Render a ZPL file to a PNG (with --out), then exit (no database or display needed)."),
        QStringLiteral("file.zpl"));
    QCommandLineOption previewLayout(QStringLiteral("preview-layout"),
        QStringLiteral("Render what the station would print with this label layout for --box (with --out), without "
                       "printing it, then exit."),
        QStringLiteral("id"));
    QCommandLineOption box(QStringLiteral("box"),
        QStringLiteral("With --preview-layout: a registered box's number, or a station record's identifier for an "
                       "error label."),
        QStringLiteral("n"));
    QCommandLineOption out(QStringLiteral("out"),
        QStringLiteral("With --preview-label or --preview-layout: the PNG to write (a second label goes to "
                       "FILE-2.png, and so on)."),
        QStringLiteral("file.png"));
    QCommandLineOption dpi(QStringLiteral("dpi"),
        QStringLiteral("With --preview-label: printer resolution, 203 (default), 300 or 600; with --preview-layout: "
                       "the layout's template of that resolution (default: the workstation's)."),
        QStringLiteral("dpi"));
    QCommandLineOption labelRetry(QStringLiteral("label-retry-ms"),
        QStringLiteral("How long the newest box's label is tried again after its printer failed, before it is owed "
                       "(default 5000)."),
        QStringLiteral("ms"));
    QCommandLineOption labelMaxLag(QStringLiteral("label-max-lag-ms"),
        QStringLiteral("Labels waiting longer than this for the printer are owed instead of printed (default 0: no "
                       "limit)."),
        QStringLiteral("ms"));
    QCommandLineOption labelQueueWarn(QStringLiteral("label-queue-warn"),
        QStringLiteral("More labels waiting for the printer than this is reported: the printer is slower than the "
                       "line (default 3)."),
        QStringLiteral("n"));
    QCommandLineOption printerStatus(QStringLiteral("printer-status"),
        QStringLiteral("on (default): a raw TCP printer's answer to the host-status request (~HS) tells that a label "
                       "was printed; off, for printers that answer none: the acknowledgement of its bytes does."),
        QStringLiteral("on|off"));
    QCommandLineOption owedLabels(QStringLiteral("owed-labels"),
        QStringLiteral("List the workstation's owed labels (box, registered, product, net weight, cause), then exit."));
    QCommandLineOption reprintOwed(QStringLiteral("reprint-owed"),
        QStringLiteral("Print the workstation's owed labels of the boxes given as arguments (all of them when none "
                       "is given), in box order, as reprints, then exit."));
    parser.addPositionalArgument(QStringLiteral("box"),
        QStringLiteral("With --reprint-owed: the box numbers to reprint."), QStringLiteral("[box...]"));
    // An option that is declared above but missing from this list is unknown to the parser: using
    // it on the command line would end the run with an error.
    parser.addOptions({config, db, initDb, force, modal, headless, line, date, start, runSeconds, screenshot, gridAtEnd,
        language, company, workstation, recycleMinutes, statementTimeout, lockTimeout, statusFile, listen, logDays,
        grantWorkstation, role, reportPdf, shiftReport, previewLabel, previewLayout, box, out, dpi, labelRetry,
        labelMaxLag, labelQueueWarn, printerStatus, owedLabels, reprintOwed});
    // Handles --help and --version and rejects unknown options or missing values, ending the
    // process itself in those cases. The code below therefore sees only a command line that
    // parsed.
    parser.process(app);

    // Without --config this stays as constructed, so the code below can ask it for every setting
    // without testing whether a file was read.
    StationConfig file;
    if (parser.isSet(config)) {
        QString error;
        // The configuration is read before any mode is looked at, so a bad file stops even a run
        // that would not use its settings. It ends with kExitConfig rather than the 1 used for bad
        // options.
        const auto read = readStationConfig(parser.value(config), &error);
        if (!read)
            return fail(error, kExitConfig);
        file = *read;
    }
    // Picks one numeric setting: the option, else the file's value, else the fallback. An empty
    // result means that the option was bad and has already been reported. Only the option's text
    // is held to min and max, which lets a fallback of -1 stand for "not given" where 0 is a real
    // value.
    const auto number = [&](const QCommandLineOption &o, const char *name, qint64 min, qint64 max,
                            std::optional<qint64> fromFile, qint64 fallback) -> std::optional<qint64> {
        if (!parser.isSet(o))
            return fromFile ? *fromFile : fallback;
        bool ok = false;
        const qint64 v = parser.value(o).toLongLong(&ok);
        // The ok flag is needed besides the range: text such as "abc" converts to 0, which would
        // pass wherever min is 0.
        if (!ok || v < min || v > max) {
            fail(QStringLiteral("invalid --%1: %2").arg(QLatin1String(name), parser.value(o)), 1);
            return std::nullopt;
        }
        return v;
    };

    HostOptions o;
    // 0 stands for "no --dpi given": --preview-label then takes 203, while --preview-layout passes
    // the 0 on in previewDpi.
    int resolution = 0;
    if (parser.isSet(dpi)) {
        bool ok = false;
        resolution = parser.value(dpi).toInt(&ok);
        if (!ok || (resolution != 203 && resolution != 300 && resolution != 600))
            return fail(QStringLiteral("--dpi must be 203, 300 or 600"), 1);
    }
    // Returns before a connection string is even built, so this mode needs no database settings.
    // It also wins when --preview-layout is given as well.
    if (parser.isSet(previewLabel)) {
        if (!parser.isSet(out))
            return fail(QStringLiteral("--preview-label needs --out FILE.png"), 1);
        return HostApp::previewLabel(parser.value(previewLabel), parser.value(out), resolution ? resolution : 203);
    }
    // Unlike --preview-label this only fills in the options and goes on, because it needs the
    // connection and the other settings prepared below.
    if (parser.isSet(previewLayout)) {
        bool ok = false;
        o.previewLayout = parser.value(previewLayout).toLongLong(&ok);
        // Layout 0 is accepted; a text that is not a number also converts to 0, and only the ok
        // flag tells the two apart.
        if (!ok || o.previewLayout < 0)
            return fail(QStringLiteral("invalid --preview-layout: %1").arg(parser.value(previewLayout)), 1);
        if (!parser.isSet(box) || parser.value(box).trimmed().isEmpty())
            return fail(QStringLiteral("--preview-layout needs --box N"), 1);
        if (!parser.isSet(out))
            return fail(QStringLiteral("--preview-layout needs --out FILE.png"), 1);
        o.previewBox = parser.value(box).trimmed();
        o.previewDpi = resolution;
        o.out = parser.value(out);
    }
    // The first source that applies is used whole and the strings are not merged: "--db dbname=x"
    // takes no host from the file or from PGHOST. A --db given with an empty text still counts as
    // given.
    o.conninfo = parser.isSet(db) ? parser.value(db) : !file.conninfo.isEmpty() ? file.conninfo : defaultConninfo();
    if (parser.isSet(grantWorkstation)) {
        // The database's owner runs it, on the station's database: the configuration's connection
        // without its user, unless --db names another.
        if (!parser.isSet(db) && !file.conninfo.isEmpty())
            o.conninfo = conninfoWithout(file.conninfo, QStringLiteral("user"));
        o.grant.workstation = parser.value(grantWorkstation).trimmed();
        // The user is looked up in the file's own string, not in o.conninfo, from which it may
        // just have been removed. A --role given as blank does not fall through to the next
        // source; it is refused below.
        o.grant.role = parser.isSet(role) ? parser.value(role).trimmed()
            : !conninfoValue(file.conninfo, QStringLiteral("user")).isEmpty()
            ? conninfoValue(file.conninfo, QStringLiteral("user"))
            : QStringLiteral("trumo-estacao");
        for (const QString &v : parser.values(line)) {
            bool ok = false;
            const qint64 id = v.toLongLong(&ok);
            if (!ok || id < 0)
                return fail(QStringLiteral("invalid --line: %1").arg(v), 1);
            o.grant.lines << id;
        }
        // The file's line serves only when the command line names none; a negative value there
        // means that the file sets no line.
        if (o.grant.lines.isEmpty() && file.line >= 0)
            o.grant.lines << file.line;
        // With neither source o.grant.company keeps its initial value. The ok flag starts as true
        // because the file's number needs no conversion.
        if (parser.isSet(company) || file.company) {
            bool ok = true;
            const int n = parser.isSet(company) ? parser.value(company).toInt(&ok) : *file.company;
            if (!ok || n < 1)
                return fail(QStringLiteral("invalid --company: %1").arg(parser.value(company)), 1);
            o.grant.company = n;
        }
        // The names were trimmed above, so one made only of spaces counts as empty here.
        if (o.grant.workstation.isEmpty() || o.grant.role.isEmpty() || o.grant.lines.isEmpty())
            return fail(
                QStringLiteral("--grant-workstation needs a workstation name, a role and --line (or --config)"), 1);
    }
    // Every user of the machine can read a process's command line.
    if (conninfoHasPassword(o.conninfo))
        return fail(QStringLiteral("no password in --db (the process list shows it to every user); "
                                   "use PGPASSWORD or ~/.pgpass"),
            1);
    o.initDb = parser.isSet(initDb);
    o.force = parser.isSet(force);
    o.modal = parser.isSet(modal);
    o.headless = parser.isSet(headless);
    // The file's line is a plain number with a negative value for "none", so it is wrapped to fit
    // the lambda; -1 then means that no line was chosen.
    const auto lineId = number(line, "line", 0, std::numeric_limits<qint64>::max(),
        file.line >= 0 ? std::optional<qint64>(file.line) : std::nullopt, -1);
    const auto lang = number(language, "language", 1, 3, file.language, 1);
    const auto comp = number(company, "company", 1, std::numeric_limits<int>::max(), file.company, 1);
    // The minimum of 1 keeps 0 free for "not given". At the maximum, 35000 minutes are
    // 2,100,000,000 ms, which still fits a 32-bit signed integer (2,147,483,647).
    const auto recycle = number(recycleMinutes, "recycle-minutes", 1, 35000, file.recycleMinutes, 0);
    // Dividing the limit by 1000 keeps the time within an int after conversion to milliseconds: at
    // most 2,147,483 seconds, or 2,147,483,000 ms. The empty braces say that the file has no such
    // key.
    const auto seconds = number(runSeconds, "run-seconds", 0, std::numeric_limits<int>::max() / 1000, {}, -1);
    // 0 is a real setting (no limit), so "not given" has to be -1. The upper bound is one hour.
    const auto statementMs
        = number(statementTimeout, "db-statement-timeout-ms", 0, 3600000, file.statementTimeoutMs, -1);
    const auto lockMs = number(lockTimeout, "db-lock-timeout-ms", 0, 3600000, file.lockTimeoutMs, -1);
    // Tested together after all seven were read, so that one run reports every bad value among
    // them and not just the first.
    if (!lineId || !lang || !comp || !recycle || !seconds || !statementMs || !lockMs)
        return 1;
    o.line = *lineId;
    // Without the option o.date stays as HostOptions made it. A date that does not exist, such as
    // 30 February, is refused like badly formed text.
    if (parser.isSet(date)) {
        o.date = QDate::fromString(parser.value(date), Qt::ISODate);
        if (!o.date.isValid())
            return fail(QStringLiteral("invalid --date (expected YYYY-MM-DD)"), 1);
    }
    o.start = parser.isSet(start);
    o.runSeconds = int(*seconds);
    // For an option that was not given, value returns an empty string, so an empty path means "not
    // asked for" here and in the two report paths below.
    o.screenshot = parser.value(screenshot);
    o.gridAtEnd = parser.isSet(gridAtEnd);
    o.reportPdf = parser.value(reportPdf);
    o.shiftReport = parser.value(shiftReport);
    o.statusFile = parser.isSet(statusFile) ? parser.value(statusFile) : file.statusFile;
    o.language = int(*lang);
    o.company = int(*comp);

    // The module reads the workstation and the recycle interval from the environment.
    const QString station = parser.isSet(workstation) ? parser.value(workstation) : file.workstation;
    // With no name from either source, a ClientName already in the environment is left as it is.
    if (!station.isEmpty())
        qputenv("ClientName", station.toUtf8());
    // The variable takes milliseconds: 25 minutes become 1500000. When no interval was given
    // nothing is written, and an inherited value stays.
    if (*recycle > 0)
        qputenv("TRUMO_TIMER_THREAD_MS", QByteArray::number(*recycle * 60000));
    const auto days = number(logDays, "log-days", 0, 36500, file.logDays, -1);
    if (!days)
        return 1;
    // The test includes 0, which means that the files are kept for ever and must reach the module;
    // only -1 leaves the variable alone.
    if (*days >= 0)
        qputenv("TRUMO_LOG_DIAS", QByteArray::number(*days));
    // The labels' settings reach the module through its environment too.
    const auto retryMs = number(labelRetry, "label-retry-ms", 0, 3600000, file.labelRetryMs, -1);
    const auto maxLagMs = number(labelMaxLag, "label-max-lag-ms", 0, 3600000, file.labelMaxLagMs, -1);
    const auto queueWarn = number(labelQueueWarn, "label-queue-warn", 0, 1000000, file.labelQueueWarn, -1);
    if (!retryMs || !maxLagMs || !queueWarn)
        return 1;
    // As with the log days, 0 is passed on and -1 leaves the environment untouched; the same goes
    // for the next two settings.
    if (*retryMs >= 0)
        qputenv("TRUMO_LABEL_RETRY_MS", QByteArray::number(*retryMs));
    if (*maxLagMs >= 0)
        qputenv("TRUMO_LABEL_MAX_LAG_MS", QByteArray::number(*maxLagMs));
    if (*queueWarn >= 0)
        qputenv("TRUMO_LABEL_QUEUE_WARN", QByteArray::number(*queueWarn));
    // Three states: on, off, and not set by either source. The option, when given, replaces the
    // file's choice.
    std::optional<bool> status = file.printerStatus;
    if (parser.isSet(printerStatus)) {
        const QString v = parser.value(printerStatus);
        // The comparison is exact, so "ON" or "1" is refused rather than read as off.
        if (v != QLatin1String("on") && v != QLatin1String("off"))
            return fail(QStringLiteral("invalid --printer-status: %1 (on or off)").arg(v), 1);
        status = v == QLatin1String("on");
    }
    // Asks whether there is a choice at all, not whether it is "on": an explicit off must still be
    // written, as "0".
    if (status)
        qputenv("TRUMO_PRINTER_STATUS", *status ? "1" : "0");
    // Without this check a stray word, such as a value typed after a flag that takes none, would
    // be ignored without notice.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(reprintOwed))
        return fail(QStringLiteral("unexpected arguments: %1 (box numbers go with --reprint-owed)")
                        .arg(parser.positionalArguments().join(QLatin1Char(' '))),
            1);
    o.owedLabels = parser.isSet(owedLabels);
    o.reprintOwed = parser.isSet(reprintOwed);
    // The numbers are passed on as text, unchecked here; an empty list with --reprint-owed asks
    // for all the owed labels.
    o.reprintBoxes = parser.positionalArguments();
    const QString address = parser.isSet(listen) ? parser.value(listen).trimmed() : file.listen;
    if (!address.isEmpty()) {
        // QHostAddress reads numeric addresses only and looks up no names, so a host name is
        // refused here instead of failing later when the server starts to listen.
        if (QHostAddress(address).isNull())
            return fail(QStringLiteral("invalid --listen: %1 (an IPv4 or IPv6 address)").arg(address), 1);
        qputenv("TRUMO_CONTROLLER_LISTEN", address.toUtf8());
    }
    // The module sets the time-outs on every session it uses; the host's own sessions take them too.
    if (*statementMs >= 0)
        qputenv("TRUMO_DB_STATEMENT_TIMEOUT_MS", QByteArray::number(*statementMs));
    if (*lockMs >= 0)
        qputenv("TRUMO_DB_LOCK_TIMEOUT_MS", QByteArray::number(*lockMs));

    // Made after the last qputenv, so that whatever it starts sees the complete environment. Being
    // declared after app, it is also destroyed first, while the QApplication still exists.
    HostApp host(o);
    return host.run();
}
