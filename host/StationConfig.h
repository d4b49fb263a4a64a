#pragma once

// The configuration file of a headless station run as a service, and the libpq connection-string
// helpers it needs.
#include <QString>

#include <optional>

// The configuration file of a headless station run as a service (/etc/trumo/estacao/NAME.conf):
// "key = value" lines, '#' comments and blank lines. Keys are the command-line options of the
// same name; an option given on the command line wins over the file.
//   db               libpq connection string, without a password (required)
//   workstation      workstation name the peripheral settings are kept under (required)
//   line             production line, 0 for every line (required)
//   language         1 Portuguese, 2 Spanish, 3 English
//   company          session company
//   recycle-minutes  interval of the station's periodic restart
//   db-statement-timeout-ms, db-lock-timeout-ms  the database time-outs of the station's sessions
//   status-file      where the health status is written
//   listen           address the controller server listens on (every address by default)
//   log-days         days the monitor log files are kept (0: for ever)
//   label-retry-ms   how long the newest box's label is tried again after its printer failed
//   label-max-lag-ms labels older than this are owed instead of printed (0: no limit)
//   label-queue-warn live labels waiting beyond this: the printer is slower than the line
//   printer-status   on: a raw TCP printer's host status (~HS) says a label was printed; off: the
//                    kernel's acknowledgement of its bytes does
struct StationConfig
{
    QString conninfo;
    QString workstation;
    qint64 line = -1;
    std::optional<int> language;
    std::optional<int> company;
    std::optional<int> recycleMinutes;
    std::optional<qint64> statementTimeoutMs;
    std::optional<qint64> lockTimeoutMs;
    QString statusFile;
    QString listen;
    std::optional<int> logDays;
    std::optional<int> labelRetryMs;
    std::optional<int> labelMaxLagMs;
    std::optional<int> labelQueueWarn;
    std::optional<bool> printerStatus;
};

// Reads the file; on failure returns nothing and sets error to one line naming the file (and
// line number) and the key at fault.
std::optional<StationConfig> readStationConfig(const QString &path, QString *error);

// A libpq connection string that carries a password (the process list and the configuration
// would show it): passwords come from ~/.pgpass, PGPASSFILE or PGPASSWORD instead.
bool conninfoHasPassword(const QString &conninfo);

// The value of one key of a libpq connection string ("" when absent), and the string without
// that key.
QString conninfoValue(const QString &conninfo, const QString &key);
QString conninfoWithout(const QString &conninfo, const QString &key);
