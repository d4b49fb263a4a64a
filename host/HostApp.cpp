// The stand-in host: connecting to the database, loading the module and calling its entry
// points, driving the window headless, and the label previews, reports and owed labels it offers.
#include "HostApp.h"

#include "Connections.h"
#include "HostDb.h"
#include "HostLogging.h"
#include "HostStatements.h"
#include "ServiceSupervisor.h"
#include "StatusFile.h"
#include "ZplRenderer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <libpq-fe.h>

namespace {

namespace {
// The start button in the running state, whatever language its caption is shown in: the window
// keeps the caption's Portuguese source in a property.
bool emExecucao(const QPushButton *inicio)
{
    // Without the property the caption itself is compared. A button showing "Stop" whose property
    // holds "Parar" still counts as running.
    const QVariant original = inicio->property("textoOriginal");
    return (original.isValid() ? original.toString() : inicio->text()) == QLatin1String("Parar");
}
} // namespace

// One stream for all standard output, so lines written from different places keep their order.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void say(const QString &line)
{
    // Qt::endl flushes, so a program reading the host through a pipe gets each line as it is
    // written.
    out() << line << Qt::endl;
}

// One line per failure, whatever the server's text looks like.
void fail(const QString &line)
{
    QTextStream(stderr) << "trumo_host: " << line.simplified() << Qt::endl;
}

// Finds the window by object name among the application's top-level windows. Gives nullptr while
// it does not exist or when it is not a QDialog, so callers must test the result.
QDialog *stationWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("F_ProducaoAutomatizada"))
            return qobject_cast<QDialog *>(w);
    }
    return nullptr;
}

} // namespace

HostApp::HostApp(HostOptions options) : m_options(std::move(options)) { }

// Turns a libpq connection string into Qt's separate settings and opens it under the given name.
// On failure the result is invalid, but the name stays registered until removeDatabase.
QSqlDatabase HostApp::openDatabase(const QString &conninfo, const QString &name, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    QStringList options;
    // Splits at every blank, so a value must not contain blanks, and quoting is not interpreted.
    const QStringList parts = conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        // "host=db port=5433 sslmode=require" sets the host and port and leaves "sslmode=require"
        // as an option. A password in the string is dropped, so the login depends on what libpq
        // finds itself, such as the password file.
        if (key == QLatin1String("host"))
            db.setHostName(value);
        else if (key == QLatin1String("port"))
            db.setPort(value.toInt());
        else if (key == QLatin1String("user"))
            db.setUserName(value);
        else if (key == QLatin1String("dbname"))
            db.setDatabaseName(value);
        else if (key != QLatin1String("password"))
            options << key + QLatin1Char('=') + value;
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        // The server's own text is preferred; the general text is used when the server sent none,
        // as when it was never reached.
        if (error)
            *error = db.lastError().databaseText().trimmed().isEmpty() ? db.lastError().text()
                                                                       : db.lastError().databaseText();
        return QSqlDatabase();
    }
    return db;
}

namespace {

// A full server does answer, so PQping alone would class it with the refused logins. Its
// PostgreSQL wording is matched instead, and connectDatabase treats it as worth waiting for.
bool tooManyClients(const QString &error)
{
    return error.contains(QLatin1String("too many clients")) || error.contains(QLatin1String("connection slots"));
}

// Bounds libpq's connection attempt, so that a host that never answers cannot outlast the
// service's watchdog; a connection string's own connect_timeout wins.
QString withConnectTimeout(const QString &conninfo)
{
    return conninfo.contains(QLatin1String("connect_timeout")) ? conninfo
                                                               : conninfo + QStringLiteral(" connect_timeout=10");
}

// What to do about a server that refused the login: where a password goes, when the server asked
// for one, with this connection's own values.
QString passwordHint(const QString &conninfo)
{
    // A second attempt made directly with libpq, because Qt does not tell whether a password was
    // asked for. Even a failed attempt returns an object that PQfinish must free.
    PGconn *probe = PQconnectdb(conninfo.toUtf8().constData());
    const bool password = PQconnectionNeedsPassword(probe) || PQconnectionUsedPassword(probe);
    // These texts belong to the probe, so they are copied before PQfinish releases it.
    const QString host = QString::fromLocal8Bit(PQhost(probe));
    const QString port = QString::fromLocal8Bit(PQport(probe));
    const QString db = QString::fromLocal8Bit(PQdb(probe));
    const QString user = QString::fromLocal8Bit(PQuser(probe));
    PQfinish(probe);
    if (!password)
        return QStringLiteral(
            "o servidor respondeu e recusou a conexão: verifique o usuário e o banco em db, o pg_hba.conf "
            "do servidor e o papel (trumo_host --grant-workstation)");
    // PGPASSFILE replaces the default file for libpq, so the hint must name whichever file will
    // really be read.
    const QString file = qEnvironmentVariableIsSet("PGPASSFILE") ? qEnvironmentVariable("PGPASSFILE")
                                                                 : QDir::home().filePath(QStringLiteral(".pgpass"));
    // libpq matches the host as written in the connection: a name ("localhost" for TCP on this
    // computer) or, for a local socket, the socket's folder.
    return QStringLiteral("o servidor pede uma senha: uma linha \"%1:%2:%3:%4:SENHA\" em %5 (modo 0600)")
        .arg(host.isEmpty() ? QStringLiteral("localhost") : host, port.isEmpty() ? QStringLiteral("5432") : port, db,
            user, file);
}

} // namespace

// Returns 0 with m_db open, an exit code on failure, or -1 when a stop was requested during the
// wait. Only a run that lasts until stopped keeps trying; the others give up at the first failure.
int HostApp::connectDatabase()
{
    const QString conninfo = withConnectTimeout(m_options.conninfo);
    int pauseMs = 1000;
    for (;;) {
        QString error;
        m_db = openDatabase(conninfo, QStringLiteral("trumo_host"), &error);
        if (m_db.isValid())
            return 0;
        // Frees the name for the next pass. m_db is already invalid here and openDatabase's own
        // handle is gone, so nothing still holds the connection.
        QSqlDatabase::removeDatabase(QStringLiteral("trumo_host"));
        // libpq's own probe tells a server that is not there (or not yet accepting) from one that
        // refused this login, database or password, which no waiting mends.
        const PGPing ping = PQping(conninfo.toUtf8().constData());
        // NO_RESPONSE means nothing answered and REJECT that the server is not accepting
        // connections yet. Any other result after a failed open points to the settings, except for
        // a full server.
        const bool unreachable = ping == PQPING_NO_RESPONSE || ping == PQPING_REJECT || tooManyClients(error);
        if (!unreachable) {
            fail(QStringLiteral("não foi possível conectar ao banco de dados: %1").arg(error));
            fail(passwordHint(conninfo));
            return kExitConfig;
        }
        if (!runsUntilStopped()) {
            fail(QStringLiteral("não foi possível conectar ao banco de dados: %1").arg(error));
            return kExitDatabaseUnreachable;
        }
        const QString waiting = QStringLiteral("aguardando o banco de dados (nova tentativa em %1 s): %2")
                                    .arg(pauseMs / 1000)
                                    .arg(error.simplified());
        qCWarning(lcHostService).noquote() << waiting;
        // The supervisor exists here because run creates it before this call under the same
        // runsUntilStopped condition.
        m_supervisor->reportStatus(waiting);
        // Waiting is part of starting: systemd's start time-out is extended while it lasts.
        m_supervisor->extendStartTimeout(pauseMs + 30000);
        // A local event loop instead of a sleep, so stop signals and the watchdog are still served
        // during the pause. It ends by the timer or by a stop request, and m_stopWhileWaiting
        // tells which.
        QEventLoop loop;
        QTimer::singleShot(pauseMs, &loop, &QEventLoop::quit);
        const auto stop = QObject::connect(m_supervisor, &ServiceSupervisor::stopRequested, &loop, [&] {
            m_stopWhileWaiting = true;
            loop.quit();
        });
        loop.exec();
        // The handler refers to this pass's loop, which is about to go out of scope; the next pass
        // connects its own.
        QObject::disconnect(stop);
        if (m_stopWhileWaiting) {
            m_supervisor->stopping();
            return -1;
        }
        // The pauses run 1, 2, 4, 8 and 16 seconds, then stay at 30.
        pauseMs = std::min(pauseMs * 2, 30000);
    }
}

// Checks that the schema exists and that the login has its role, then prepares the session. The
// query's columns are, in order, schema present, role granted and login name.
int HostApp::checkSession()
{
    QSqlQuery check(m_db);
    if (!check.exec(QString::fromUtf8(host::sql::SessionCheck)) || !check.next()) {
        fail(QStringLiteral("não foi possível verificar a sessão: %1").arg(check.lastError().text()));
        return kExitDatabaseUnreachable;
    }
    // Kept before the checks can return; drive needs the login later for its message about a line
    // that is not in the list.
    m_login = check.value(2).toString();
    if (!check.value(0).toBool()) {
        fail(QStringLiteral("o banco não tem o esquema do sistema (schema trumo); crie-o com --init-db"));
        return kExitConfig;
    }
    if (!check.value(1).toBool()) {
        fail(QStringLiteral("permission denied: grant trumo_user to %1 (trumo_host --grant-workstation NOME --role %1, "
                            "como dono do banco)")
                 .arg(check.value(2).toString()));
        return kExitConfig;
    }
    // The host's own session set-up: day-first dates and the session company.
    QSqlQuery setup(m_db);
    // Both functions are called for their effect on this session, so they must run on m_db, the
    // connection later handed to the module.
    if (!setup.exec(QStringLiteral("select trumo.set_nls_parameters(), trumo.pkg_trumo_set_empresa(%1)")
                        .arg(m_options.company))) {
        fail(QStringLiteral("a sessão não pôde ser preparada: %1").arg(setup.lastError().databaseText().trimmed()));
        return kExitConfig;
    }
    return 0;
}

// Opens its own connection without the waiting loop, and needs neither the session check nor the
// module. Each configured item is printed as a line.
int HostApp::grantWorkstation()
{
    QString error;
    m_db = openDatabase(withConnectTimeout(m_options.conninfo), QStringLiteral("trumo_host"), &error);
    if (!m_db.isValid()) {
        fail(QStringLiteral("não foi possível conectar ao banco de dados: %1").arg(error));
        return kExitDatabaseUnreachable;
    }
    try {
        // The leading :: selects the free function; without it the name would find this method.
        for (const QString &line : ::grantWorkstation(m_db, m_options.grant))
            say(line);
    } catch (const std::exception &e) {
        fail(QStringLiteral("estação %1 não configurada: %2")
                 .arg(m_options.grant.workstation, QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}

// The order matters: the supervisor before the wait for the database, the session before the
// module, and DBSync before any other module call. Once DBSync has succeeded, the ways out below
// go through LibExit.
int HostApp::run()
{
    if (!m_options.grant.workstation.isEmpty())
        return grantWorkstation();
    if (runsUntilStopped()) {
        // A service: SIGTERM and the watchdog are served from here on, also while the database
        // is waited for.
        m_supervisor = new ServiceSupervisor(this);
        m_supervisor->catchStopSignals();
    }
    // -1 is a stop requested during the wait, an orderly end, so the process returns 0 and not a
    // failure.
    if (const int code = connectDatabase())
        return code < 0 ? 0 : code;
    // Comes before checkSession, which would refuse a database that has no schema yet.
    if (m_options.initDb)
        return initDb();
    if (const int code = checkSession())
        return code;

    if (!loadModule())
        return 3;
    try {
        // The session rows are written before DBSync, so they are already there when the module
        // receives the connection. An exception from either step gives exit code 4.
        publishSession();
        m_dbSync(nullptr, &m_db, nullptr);
    } catch (const std::exception &e) {
        fail(QStringLiteral("DBSync falhou: %1").arg(QString::fromUtf8(e.what())));
        return 4;
    }

    // The one-shot jobs are tried in this order and the first one requested ends the run, so two
    // requested together do not both run.
    if (!m_options.reportPdf.isEmpty()) {
        const int code = reportPdf();
        m_libExit();
        return code;
    }
    if (!m_options.shiftReport.isEmpty()) {
        const int code = shiftReport();
        m_libExit();
        return code;
    }
    if (m_options.previewLayout >= 0) {
        const int code = previewLayout();
        m_libExit();
        return code;
    }
    if (m_options.owedLabels || m_options.reprintOwed) {
        // When both are set, the list wins and nothing is reprinted.
        const int code = m_options.owedLabels ? owedLabels() : reprintOwed();
        m_libExit();
        return code;
    }

    // SIGTERM (systemctl stop) and SIGINT stop the station as its "Parar" button does.
    if (!m_supervisor) {
        m_supervisor = new ServiceSupervisor(this);
        m_supervisor->catchStopSignals();
    }
    QObject::connect(m_supervisor, &ServiceSupervisor::stopRequested, this, &HostApp::stopOnSignal);
    if (!m_options.statusFile.isEmpty()) {
        // The status query runs on the window's thread: a table locked elsewhere must not hold it.
        const db::Connections::TimeOuts limites = db::Connections::timeOuts();
        // A copied QSqlDatabase stands for the same connection, so the options set on it are
        // m_db's. Qt applies options when a connection opens: the session already open is
        // unchanged, and only a later opening from these settings gets the time-outs.
        QSqlDatabase opcoes = m_db;
        QString atuais = opcoes.connectOptions();
        // Options the user gave in the connection string win. Otherwise "sslmode=require" becomes
        // "sslmode=require;options='...'", with the statement and lock limits in milliseconds.
        if (!atuais.contains(QLatin1String("options="))) {
            if (!atuais.isEmpty())
                atuais += QLatin1Char(';');
            opcoes.setConnectOptions(atuais
                + QStringLiteral("options='-c statement_timeout=%1 -c lock_timeout=%2'")
                      .arg(limites.statementMs)
                      .arg(limites.lockMs));
        }
        m_status = new StatusFile(m_options.statusFile, m_db, this);
    }

    // The window too takes its line, date and start from the command line.
    if (m_options.headless || !m_options.screenshot.isEmpty() || m_options.line >= 0 || m_options.date.isValid()
        || m_options.start)
        QTimer::singleShot(0, this, &HostApp::drive);
    int code = 0;
    try {
        // The drive call queued above waits for an event loop, so it runs after this call has
        // begun. For a window that is not modal the loop is started here, and the code passed to
        // QApplication::exit becomes the result.
        m_ex(nullptr, m_options.modal);
        if (!m_options.modal && stationWindow())
            code = QApplication::exec();
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        code = 5;
    }
    m_libExit();
    return code;
}

// Draws a ZPL file without database or module. An unreadable or oversized file gives 11; a file
// with nothing to draw, or a picture that cannot be saved, gives 12.
int HostApp::previewLabel(const QString &zplFile, const QString &out, int dpi)
{
    QFile in(zplFile);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("não foi possível ler %1: %2").arg(zplFile, in.errorString()));
        return 11;
    }
    // Far beyond any label; keeps a wrong file from filling the memory.
    constexpr qint64 maxBytes = 64 * 1024 * 1024;
    if (in.size() > maxBytes) {
        fail(QStringLiteral("%1 tem mais de 64 MiB; não parece uma etiqueta ZPL").arg(zplFile));
        return 11;
    }
    return savePreview(in.readAll(), out, dpi);
}

// Shared by the file preview and the layout preview. Skipped commands and warnings are printed
// before the check for labels, so a job that draws nothing still says why.
int HostApp::savePreview(const QByteArray &zpl, const QString &out, int dpi)
{
    const zpl::ZplRenderResult result = zpl::renderZpl(zpl, dpi);
    for (const zpl::SkippedCommand &s : result.skipped)
        say(QStringLiteral("ignorado: %1 (posição %2): %3").arg(s.command).arg(s.offset).arg(s.reason));
    for (const QString &w : result.warnings)
        say(QStringLiteral("aviso: %1").arg(w));
    if (result.labels.isEmpty()) {
        fail(QStringLiteral("nenhuma etiqueta (^XA … ^XZ) para desenhar"));
        return 12;
    }
    const QFileInfo info(out);
    for (qsizetype i = 0; i < result.labels.size(); ++i) {
        QString path = out;
        // The first label takes the name as given and the others a number: "etq.png", "etq-2.png",
        // "etq-3.png". A name without a suffix gets ".png" from the second on.
        if (i > 0) {
            const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
            path = info.dir().filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i + 1).arg(suffix));
        }
        // The format is named explicitly, so the file holds a PNG whatever its suffix.
        if (!result.labels[i].save(path, "PNG")) {
            fail(QStringLiteral("não foi possível gravar %1").arg(path));
            return 12;
        }
        say(QStringLiteral("etiqueta %1: %2 (%3 x %4 pontos, %5 dpi)")
                .arg(i + 1)
                .arg(path)
                .arg(result.labels[i].width())
                .arg(result.labels[i].height())
                .arg(dpi));
    }
    return 0;
}

// The module assembles the label as its label job would; the host only draws it.
int HostApp::previewLayout()
{
    using PreviewLayoutFn
        = int (*)(double, const char *, int, void (*)(const char *, int, void *), void *, int *, char *, int);
    // The cast is unchecked, so the signature above must match the module's export exactly. The
    // function is resolved on use, and a module without it fails only this job.
    auto fn = reinterpret_cast<PreviewLayoutFn>(m_module.resolve("TrumoHost_PreviewLayout"));
    if (!fn) {
        fail(QStringLiteral("o módulo não exporta TrumoHost_PreviewLayout"));
        return 9;
    }
    QByteArray zpl;
    int dpi = 0;
    char erro[1024] = {};
    // A lambda without captures can be passed as a plain C function pointer, so its target travels
    // in the context argument. The size is passed on because label data may contain zero bytes;
    // each piece is closed with a line end.
    const auto collect = [](const char *bytes, int size, void *context) {
        static_cast<QByteArray *>(context)->append(bytes, size).append("\r\n");
    };
    // The module fills in dpi, which the drawing below then uses. The temporary UTF-8 texts live
    // until the call returns, so the module must not keep their pointers.
    if (fn(double(m_options.previewLayout), m_options.previewBox.toUtf8().constData(), m_options.previewDpi, collect,
            &zpl, &dpi, erro, int(sizeof erro))
        != 0) {
        fail(QStringLiteral("etiqueta não montada: %1").arg(QString::fromUtf8(erro)));
        return 10;
    }
    return savePreview(zpl, m_options.out, dpi);
}

// The module lists the workstation's owed labels; one line each, fields separated by tabs.
int HostApp::owedLabels()
{
    using OwedFn = int (*)(const char *, void (*)(const char *, void *), void *, char *, int);
    auto fn = reinterpret_cast<OwedFn>(m_module.resolve("TrumoHost_EtiquetasDevidas"));
    if (!fn) {
        fail(QStringLiteral("o módulo não exporta TrumoHost_EtiquetasDevidas"));
        return 9;
    }
    int count = 0;
    // Called once per owed label: it prints the line and counts it through the context pointer,
    // giving the total printed at the end.
    const auto line = [](const char *text, void *context) {
        ++*static_cast<int *>(context);
        say(QString::fromUtf8(text));
    };
    char erro[1024] = {};
    // On failure the lines already printed remain, but no total follows, so the total line marks a
    // complete list.
    if (fn("", line, &count, erro, int(sizeof erro)) != 0) {
        fail(QStringLiteral("etiquetas pendentes não lidas: %1").arg(QString::fromUtf8(erro)));
        return 10;
    }
    say(QStringLiteral("etiquetas pendentes: %1").arg(count));
    return 0;
}

// The module prints the owed labels asked for, as reprints, one line per label.
int HostApp::reprintOwed()
{
    using ReprintFn = int (*)(const char *, void (*)(const char *, void *), void *, char *, int);
    auto fn = reinterpret_cast<ReprintFn>(m_module.resolve("TrumoHost_ReimprimeDevidas"));
    if (!fn) {
        fail(QStringLiteral("o módulo não exporta TrumoHost_ReimprimeDevidas"));
        return 9;
    }
    const auto line = [](const char *text, void *) { say(QString::fromUtf8(text)); };
    char erro[1024] = {};
    // The result has three meanings: negative when the job failed as a whole, 0 when nothing was
    // left unprinted, and otherwise the number of labels not printed, which becomes exit code 14.
    const int notPrinted
        = fn(m_options.reprintBoxes.join(QLatin1Char(',')).toUtf8().constData(), line, nullptr, erro, int(sizeof erro));
    if (notPrinted < 0) {
        fail(QStringLiteral("reimpressão não feita: %1").arg(QString::fromUtf8(erro)));
        return 10;
    }
    return notPrinted > 0 ? 14 : 0;
}

// The module's own helper prints the error table as the station window would.
int HostApp::reportPdf()
{
    using ReportPdfFn = int (*)(const char *, char *, int);
    auto fn = reinterpret_cast<ReportPdfFn>(m_module.resolve("TrumoHost_ReportPdf"));
    if (!fn) {
        fail(QStringLiteral("o módulo não exporta TrumoHost_ReportPdf"));
        return 9;
    }
    // Starts out zeroed, so the message is an empty text if the module fails without writing one.
    char erro[1024] = {};
    if (fn(m_options.reportPdf.toUtf8().constData(), erro, int(sizeof erro)) != 0) {
        fail(QStringLiteral("relatório não gerado: %1").arg(QString::fromUtf8(erro)));
        return 10;
    }
    say(QStringLiteral("relatório: %1").arg(m_options.reportPdf));
    return 0;
}

// The module's own helper prints the shift panel as the station window shows it.
int HostApp::shiftReport()
{
    using ShiftReportFn = int (*)(const char *, double, const char *, char *, int);
    auto fn = reinterpret_cast<ShiftReportFn>(m_module.resolve("TrumoHost_ShiftReport"));
    if (!fn) {
        fail(QStringLiteral("o módulo não exporta TrumoHost_ShiftReport"));
        return 9;
    }
    QDate date = m_options.date;
    if (!date.isValid()) {
        // The production date the window would offer: the server's.
        QSqlQuery today(m_db);
        // If this query fails the date stays invalid, and the module receives an empty text in its
        // place.
        if (today.exec(QStringLiteral("select current_date")) && today.next())
            date = today.value(0).toDate();
    }
    // A negative number means no line was given on the command line; the module then receives 0.
    const double line = m_options.line >= 0 ? double(m_options.line) : 0;
    char erro[1024] = {};
    if (fn(m_options.shiftReport.toUtf8().constData(), line, date.toString(Qt::ISODate).toUtf8().constData(), erro,
            int(sizeof erro))
        != 0) {
        fail(QStringLiteral("painel do turno não gerado: %1").arg(QString::fromUtf8(erro)));
        return 10;
    }
    say(QStringLiteral("painel do turno: %1").arg(m_options.shiftReport));
    return 0;
}

bool HostApp::runsUntilStopped() const
{
    // A negative runSeconds means no time limit, while 0 is already a limited run. This answer
    // decides whether the host waits for the database and whether a station that does not start,
    // or stops alone, is a failure.
    return m_options.headless && m_options.start && m_options.runSeconds < 0;
}

void HostApp::stopOnSignal()
{
    // Reported before the window is closed, because closing waits for the reading thread and may
    // take a while.
    m_supervisor->stopping();
    QDialog *window = stationWindow();
    // A signal can arrive before the window exists; there is then no station to stop and leaving
    // the event loop is enough.
    if (!window) {
        QApplication::quit();
        return;
    }
    finish(window);
}

int HostApp::initDb()
{
    try {
        // An existing schema is dropped only with --force; without it nothing is changed and the
        // code is 6. Errors while dropping or loading give 7.
        if (!hostdb::isEmpty(m_db)) {
            if (!m_options.force) {
                fail(QStringLiteral("o banco já contém o esquema; use --force para recriá-lo"));
                return 6;
            }
            hostdb::drop(m_db);
        }
        hostdb::load(m_db, true);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        return 7;
    }
    say(QStringLiteral("banco criado com o esquema e a planta de demonstração"));
    return 0;
}

// The connection parameters the module may need, never a password.
void HostApp::publishSession()
{
    // The order of the rows matters, since n_value numbers them from 1 (LANGUAGE) to 6 (USER
    // NAME). The port is left empty when none was set, because Qt then reports -1.
    const QList<QPair<QString, QString>> rows {
        {QStringLiteral("LANGUAGE"), QString::number(m_options.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(m_options.company)},
        {QStringLiteral("SERVER NAME"), m_db.databaseName()},
        {QStringLiteral("HOST NAME"), m_db.hostName()},
        {QStringLiteral("PORT"), m_db.port() > 0 ? QString::number(m_db.port()) : QString()},
        {QStringLiteral("USER NAME"), m_db.userName()},
    };
    QSqlQuery q(m_db);
    // Prepared once and run for each row; the three values are bound by position, so they must be
    // added in the order of the columns.
    q.prepare(QStringLiteral("insert into trumo.trumo_session (name, n_value, c_value) values (?, ?, ?)"));
    int n = 0;
    for (const auto &[name, value] : rows) {
        q.addBindValue(QStringLiteral("*BDE*") + name);
        q.addBindValue(++n);
        q.addBindValue(value);
        // Thrown so that run reports it together with DBSync failures and ends before the window
        // opens.
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
}

// Loads the library that lies beside the executable, whatever the current folder. The three
// functions resolved here are required; the helpers for previews, labels and reports are looked up
// only when used.
bool HostApp::loadModule()
{
    const QString path
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libproducao_automatizada.so"));
    m_module.setFileName(path);
    if (!m_module.load()) {
        fail(QStringLiteral("não foi possível carregar o módulo %1: %2").arg(path, m_module.errorString()));
        return false;
    }
    m_dbSync = reinterpret_cast<DBSyncFn>(m_module.resolve("DBSync"));
    m_ex = reinterpret_cast<ExFn>(m_module.resolve("Ex_F_ProducaoAutomatizada"));
    m_libExit = reinterpret_cast<LibExitFn>(m_module.resolve("LibExit"));
    if (!m_dbSync || !m_ex || !m_libExit) {
        fail(QStringLiteral("o módulo %1 não exporta DBSync, Ex_F_ProducaoAutomatizada e LibExit").arg(path));
        return false;
    }
    return true;
}

// Acts as the operator once the window is up.
void HostApp::drive()
{
    QDialog *window = stationWindow();
    if (!window) {
        // The window may not exist yet on the first pass, so the call is repeated every 50 ms
        // until it does.
        QTimer::singleShot(50, this, &HostApp::drive);
        return;
    }
    // Headless (or for a screenshot) the host prints what the window shows; the window itself
    // only takes its line, date and start from the command line.
    const bool prints = m_options.headless || !m_options.screenshot.isEmpty();
    if (prints)
        attach(window);
    // The controls are found by the object names the module gives them; renaming one there breaks
    // the lookup here, and the result is used without a test.
    auto *linhas = window->findChild<QComboBox *>(QStringLiteral("DBLookupComboBox1"));
    if (prints) {
        say(QStringLiteral("janela: %1").arg(window->windowTitle()));
        for (int i = 0; i < linhas->count(); ++i)
            say(QStringLiteral("linha: %1 | %2").arg(linhas->itemData(i).toString(), linhas->itemText(i)));
    }
    if (m_options.line >= 0) {
        const int i = linhas->findData(m_options.line);
        if (i < 0) {
            // The list holds the lines this login is registered on: nothing changes until it is.
            fail(QStringLiteral("linha %1 não está na lista das linhas que o usuário %2 pode usar; libere-a com "
                                "trumo_host --grant-workstation")
                     .arg(m_options.line)
                     .arg(m_login));
            // Ends the event loop before the start button is touched, so no station starts on a
            // wrong line.
            QApplication::exit(kExitConfig);
            return;
        }
        linhas->setCurrentIndex(i);
    }
    if (m_options.date.isValid())
        window->findChild<QDateEdit *>(QStringLiteral("cxDateEdit1"))->setDate(m_options.date);
    if (prints)
        say(QStringLiteral("linha escolhida: %1, data: %2")
                .arg(linhas->currentText(),
                    window->findChild<QDateEdit *>(QStringLiteral("cxDateEdit1"))
                        ->date()
                        .toString(QStringLiteral("dd/MM/yyyy"))));

    // Pressed after the line and date are set, so the refresh works with the chosen values and not
    // the initial ones.
    window->findChild<QToolButton *>(QStringLiteral("btnatualizar"))->click();
    if (!m_options.screenshot.isEmpty()) {
        // Lets pending paint and update events run, so the picture shows the refreshed window.
        QApplication::processEvents();
        if (window->grab().save(m_options.screenshot))
            say(QStringLiteral("screenshot: %1").arg(m_options.screenshot));
        else
            fail(QStringLiteral("não foi possível salvar %1").arg(m_options.screenshot));
    }
    auto *inicio = window->findChild<QPushButton *>(QStringLiteral("btnInicio"));
    if (m_options.start)
        inicio->click();
    if (m_status)
        m_status->attach(window);
    auto *status = window->findChild<QLineEdit *>(QStringLiteral("edtprogresso"));
    const QString linha = linhas->currentText();
    // The supervisor is the context object, so the connection ends with it. The line's text is
    // captured by value and stays the one chosen at start.
    connect(status, &QLineEdit::textChanged, m_supervisor,
        [this, linha](const QString &t) { m_supervisor->reportStatus(linha + QStringLiteral(": ") + t); });
    if (runsUntilStopped()) {
        // A service whose station cannot start is a failed service, not an idle one.
        if (!emExecucao(inicio)) {
            fail(QStringLiteral("a estação não iniciou na linha %1").arg(linha));
            finish(window);
            // After finish, not before: finish may quit the application with code 0, and the later
            // call sets the code that run returns.
            QApplication::exit(12);
            return;
        }
        m_supervisor->ready(linha + QStringLiteral(": ") + status->text());
        // A station that stops by itself (its reading thread ended with an error) leaves the
        // service to be restarted. A recycle stops and starts at once: look once it is over.
        const QPointer<QDialog> janela = window;
        connect(status, &QLineEdit::textChanged, this, [this, janela, inicio, status] {
            QTimer::singleShot(0, this, [this, janela, inicio, status] {
                // m_finished covers a stop made by finish itself, and the null test a window
                // already destroyed. The window is tested before the button, which is its child
                // and would be gone with it.
                if (m_finished || !janela || emExecucao(inicio))
                    return;
                fail(QStringLiteral("a estação parou sozinha (%1)").arg(status->text()));
                finish(janela);
                // 13 marks a station that ran and then stopped, as opposed to 12 for one that did
                // not start. It too must follow finish to take effect.
                QApplication::exit(13);
            });
        });
        return;
    }
    m_supervisor->ready(linha + QStringLiteral(": ") + status->text());
    // Without a time limit a headless run counts as 0 seconds and finishes as soon as the event
    // loop is reached again. A visible window without a limit stays open for the operator.
    if (m_options.headless || m_options.runSeconds >= 0) {
        const int seconds = std::max(0, m_options.runSeconds);
        QTimer::singleShot(seconds * 1000, this, [this, window] { finish(window); });
    }
}

// Connects the window's status, monitor, owed labels and grid to standard output. It runs before
// drive changes anything, so the effects of choosing the line and starting are printed too.
void HostApp::attach(QDialog *window)
{
    auto *status = window->findChild<QLineEdit *>(QStringLiteral("edtprogresso"));
    connect(status, &QLineEdit::textChanged, this, [](const QString &t) { say(QStringLiteral("status: %1").arg(t)); });
    auto *monitorar = window->findChild<QCheckBox *>(QStringLiteral("cbMonitorar"));
    // click toggles the box, so a monitor that is already on must be left alone or it would be
    // switched off.
    if (!monitorar->isChecked())
        monitorar->click();
    // Each monitor line once, as the window adds it (re-reading the whole monitor for every line
    // would grow without bound once the monitor is full).
    connect(window, SIGNAL(linhaMonitor(QString)), this, SLOT(printMonitorLine(QString)));
    // Connected by name in text form because the host knows the window only as a QDialog; its own
    // signals are looked up at run time, so their names and parameters must match.
    connect(window, SIGNAL(etiquetasPendentesMudaram(int)), this, SLOT(printOwedLabels(int)));
    auto *grid = window->findChild<QTableView *>(QStringLiteral("cxGrid1"));
    // Prints the grid after each reload; with gridAtEnd it is printed once, by finish.
    if (!m_options.gridAtEnd)
        connect(grid->model(), &QAbstractItemModel::modelReset, this, [this, window] { printGrid(window); });
}

void HostApp::printMonitorLine(const QString &line)
{
    say(QStringLiteral("monitor: %1").arg(line));
}

void HostApp::printOwedLabels(int owed)
{
    say(QStringLiteral("etiquetas pendentes: %1").arg(owed));
}

void HostApp::printGrid(QDialog *window)
{
    auto *grid = window->findChild<QTableView *>(QStringLiteral("cxGrid1"));
    QAbstractItemModel *m = grid->model();
    QStringList heads;
    for (int c = 0; c < m->columnCount(); ++c)
        heads << m->headerData(c, Qt::Horizontal).toString();
    say(QStringLiteral("grade: %1").arg(heads.join(QStringLiteral(" | "))));
    // A model that loads in steps counts only the rows fetched so far, so everything is fetched
    // before the rows are walked and counted.
    while (m->canFetchMore({}))
        m->fetchMore({});
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        // The first cell's background stands for the whole row. Rows without a colour show seven
        // dashes, as wide as a value like "#ff0000", which keeps the output aligned.
        const QVariant bg = m->index(r, 0).data(Qt::BackgroundRole);
        const QString cor = bg.isValid() ? bg.value<QColor>().name() : QStringLiteral("-------");
        say(QStringLiteral("grade [%1]: %2").arg(cor, cells.join(QStringLiteral(" | "))));
    }
    say(QStringLiteral("grade: %1 registros").arg(m->rowCount()));
}

void HostApp::finish(QDialog *window)
{
    // The run timer, a stop signal and the watch for a stopped station can all lead here; the
    // first call does the work and the others return.
    if (m_finished)
        return;
    // Set before the stop button is clicked, because that click changes the status text and the
    // watch in drive must not take it for a station that stopped by itself.
    m_finished = true;
    auto *btn = window->findChild<QPushButton *>(QStringLiteral("btnInicio"));
    if (!m_options.screenshot.isEmpty() && emExecucao(btn)) {
        // The window as the operator leaves it: the day's boxes in the grid, the last label drawn.
        window->findChild<QToolButton *>(QStringLiteral("btnatualizar"))->click();
        QApplication::processEvents();
        // Gives background jobs up to two seconds to end; the processEvents after it delivers
        // their results to the window before the picture is taken.
        QThreadPool::globalInstance()->waitForDone(2000);
        QApplication::processEvents();
        if (window->grab().save(m_options.screenshot))
            say(QStringLiteral("screenshot: %1").arg(m_options.screenshot));
    }
    // The button both starts and stops, so it is clicked only while running; otherwise it would
    // start the station.
    if (emExecucao(btn))
        btn->click();
    if (m_options.gridAtEnd) {
        // Refreshes first, so the printed grid includes the boxes read up to the stop.
        window->findChild<QToolButton *>(QStringLiteral("btnatualizar"))->click();
        printGrid(window);
    }
    // Closing waits for the reading thread to end: its log file is written, its devices released.
    window->close();
    qCInfo(lcHost) << "station window closed";
    // Written after the close, when the reading thread has ended, so the file does not report a
    // stop too early.
    if (m_status)
        m_status->writeStopped();
    // Ends the event loop that run started, which it does only for a window that is not modal.
    if (!m_options.modal)
        QApplication::quit();
}
