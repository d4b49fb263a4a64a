#pragma once

// The stand-in for the ERP that hosts the module: opens the database, publishes the session
// rows, loads the module from its own folder and calls its entry points. Headless, it also
// acts as the operator through the window's widget tree and prints what the window shows.
#include "Workstation.h"

#include <QDate>
#include <QLibrary>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QDialog;
class ServiceSupervisor;
class StatusFile;

// What the command line and the service's configuration file ask of the host.
struct HostOptions
{
    QString conninfo;
    bool initDb = false;
    bool force = false;
    bool modal = false;
    bool headless = false;
    qint64 line = -1;
    QDate date;
    bool start = false;
    int runSeconds = -1;
    QString screenshot;
    bool gridAtEnd = false;
    QString reportPdf;
    QString shiftReport;
    QString statusFile;
    int language = 1;
    int company = 1;
    // --preview-layout: the layout (-1: none), the box, the resolution (0: the workstation's) and
    // the picture to write.
    qint64 previewLayout = -1;
    QString previewBox;
    int previewDpi = 0;
    QString out;
    // --grant-workstation: the set-up to make (no workstation: none).
    WorkstationGrant grant;
    // --owed-labels, --reprint-owed [box...]: the workstation's owed labels, listed or printed.
    bool owedLabels = false;
    bool reprintOwed = false;
    QStringList reprintBoxes;
};

// Exit statuses a supervisor can act on. A configuration or permission error stays until someone
// changes something (sysexits' EX_CONFIG; the service unit does not restart on it); a database
// that cannot be reached at all is a status of its own when the host does not wait for it.
inline constexpr int kExitConfig = 78;
inline constexpr int kExitDatabaseUnreachable = 2;

class HostApp : public QObject
{
    Q_OBJECT
public:
    explicit HostApp(HostOptions options);
    // Runs the whole session; returns the process exit code.
    int run();

    // Opens a connection from a libpq connection string (key=value pairs); the password, if
    // any, comes from libpq's own sources (PGPASSWORD, the password file), never from us.
    static QSqlDatabase openDatabase(const QString &conninfo, const QString &name, QString *error);

    // Renders a ZPL file to PNG pictures at the printer's resolution: the first label to out,
    // further ones to out with "-2", "-3", ... before the suffix. Prints every file written and
    // every command left out; returns the process exit code.
    static int previewLabel(const QString &zplFile, const QString &out, int dpi);
    static int savePreview(const QByteArray &zpl, const QString &out, int dpi);

private slots:
    void printMonitorLine(const QString &line);
    void printOwedLabels(int owed);
    void stopOnSignal();

private:
    // Connects m_db. A server that is not there is waited for with back-off when the host runs as
    // a service (until it comes or a stop is asked for), else reported. Returns 0 when connected,
    // else the exit status.
    int connectDatabase();
    int checkSession();
    int grantWorkstation();
    int initDb();
    void publishSession();
    bool loadModule();
    void drive();
    void attach(QDialog *window);
    void printGrid(QDialog *window);
    void finish(QDialog *window);
    int reportPdf();
    int shiftReport();
    int previewLayout();
    int owedLabels();
    int reprintOwed();
    // Headless, started and without --run-seconds: the station runs until SIGTERM or SIGINT.
    bool runsUntilStopped() const;

    HostOptions m_options;
    QSqlDatabase m_db;
    QLibrary m_module;
    using DBSyncFn = void (*)(void *, QSqlDatabase *, void *);
    using ExFn = void (*)(void *, bool);
    using LibExitFn = void (*)();
    DBSyncFn m_dbSync = nullptr;
    ExFn m_ex = nullptr;
    LibExitFn m_libExit = nullptr;
    ServiceSupervisor *m_supervisor = nullptr;
    StatusFile *m_status = nullptr;
    bool m_finished = false;
    bool m_stopWhileWaiting = false;
    QString m_login; // the session's login, as the server knows it
};
