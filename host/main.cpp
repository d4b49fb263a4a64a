#include "HostApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstring>

namespace {

// libpq's own environment variables make the default connection string.
QString defaultConninfo()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    QStringList parts;
    const QList<QPair<const char *, const char *>> vars {
        {"PGHOST", "host"}, {"PGPORT", "port"}, {"PGUSER", "user"}, {"PGDATABASE", "dbname"}};
    for (const auto &[var, key] : vars) {
        const QString v = env.value(QString::fromLatin1(var));
        if (!v.isEmpty())
            parts << QString::fromLatin1(key) + QLatin1Char('=') + v;
    }
    return parts.join(QLatin1Char(' '));
}

// Qt's offscreen platform with one 1366 x 768 screen, so that a maximised window has a
// workstation's size.
void useOffscreenPlatform()
{
    // Qt wants a private runtime folder and says so on standard error when there is none; a
    // headless run should print only its own lines.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime(QDir(QDir::tempPath()).filePath(QStringLiteral("trumo_host-runtime-XXXXXX")));
        if (runtime.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("trumo_host_offscreen.json"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,)"
                R"( "screens": [{"name": "Offscreen", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--headless") || !std::strcmp(argv[i], "--init-db")
            || !std::strncmp(argv[i], "--report-pdf", 12) || !std::strncmp(argv[i], "--preview-label", 15))
            useOffscreenPlatform();
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trumo_host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in host of the automated production station module."));
    parser.addHelpOption();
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
    QCommandLineOption start(QStringLiteral("start"), QStringLiteral("Start the station."));
    QCommandLineOption runSeconds(
        QStringLiteral("run-seconds"), QStringLiteral("Stop and close after S seconds."), QStringLiteral("S"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the station window once shown."), QStringLiteral("file"));
    QCommandLineOption gridAtEnd(QStringLiteral("grid-at-end"),
        QStringLiteral("Headless: print the grid once, when the run ends, instead of at every refresh."));
    QCommandLineOption language(QStringLiteral("language"),
        QStringLiteral("Interface language: 1 Portuguese, 2 Spanish, 3 English."), QStringLiteral("n"),
        QStringLiteral("1"));
    QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Default company of the session."),
        QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption reportPdf(QStringLiteral("report-pdf"),
        QStringLiteral("Write the station's error table to a PDF file, then exit (no display needed)."),
        QStringLiteral("file"));
    QCommandLineOption previewLabel(QStringLiteral("preview-label"),
        QStringLiteral("Render a ZPL file to a PNG (with --out), then exit (no database or display needed)."),
        QStringLiteral("file.zpl"));
    QCommandLineOption out(QStringLiteral("out"),
        QStringLiteral("With --preview-label: the PNG to write (a second label goes to FILE-2.png, and so on)."),
        QStringLiteral("file.png"));
    QCommandLineOption dpi(QStringLiteral("dpi"),
        QStringLiteral("With --preview-label: printer resolution, 203, 300 or 600."), QStringLiteral("dpi"),
        QStringLiteral("203"));
    parser.addOptions({db, initDb, force, modal, headless, line, date, start, runSeconds, screenshot, gridAtEnd,
        language, company, reportPdf, previewLabel, out, dpi});
    parser.process(app);

    HostOptions o;
    if (parser.isSet(previewLabel)) {
        bool ok = false;
        const int d = parser.value(dpi).toInt(&ok);
        if (!ok || (d != 203 && d != 300 && d != 600)) {
            qCritical("trumo_host: --dpi must be 203, 300 or 600");
            return 1;
        }
        if (!parser.isSet(out)) {
            qCritical("trumo_host: --preview-label needs --out FILE.png");
            return 1;
        }
        return HostApp::previewLabel(parser.value(previewLabel), parser.value(out), d);
    }
    o.conninfo = parser.isSet(db) ? parser.value(db) : defaultConninfo();
    o.initDb = parser.isSet(initDb);
    o.force = parser.isSet(force);
    o.modal = parser.isSet(modal);
    o.headless = parser.isSet(headless);
    o.line = parser.isSet(line) ? parser.value(line).toLongLong() : -1;
    if (parser.isSet(date)) {
        o.date = QDate::fromString(parser.value(date), Qt::ISODate);
        if (!o.date.isValid()) {
            qCritical("trumo_host: invalid --date (expected YYYY-MM-DD)");
            return 1;
        }
    }
    o.start = parser.isSet(start);
    o.runSeconds = parser.isSet(runSeconds) ? parser.value(runSeconds).toInt() : -1;
    o.screenshot = parser.value(screenshot);
    o.gridAtEnd = parser.isSet(gridAtEnd);
    o.reportPdf = parser.value(reportPdf);
    o.language = parser.value(language).toInt();
    o.company = parser.value(company).toInt();

    HostApp host(o);
    return host.run();
}
