#pragma once

// The test programs' own database and its helpers, and QString values readable in failures.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Each test process works on a database of its own, made from a template that holds the host
// schema and the demo plant (built once per schema version and shared by every test program).
// The connection is opened on the main thread as the host would, and adopted as Data_Base.
namespace testdb {

// Creates (if needed) the template and this process's database; opens and adopts it.
void setUp();
// Drops this process's database.
void tearDown();
// Replaces this process's database by a fresh copy of the template (between tests of one run).
void reset();
QSqlDatabase &host();
QString name();
// A fresh copy of the template under a new name (own tests of loading and syncing).
QString createDatabase(const QString &suffix);
void dropDatabase(const QString &name);
QSqlDatabase open(const QString &dbName, const QString &connectionName);

// Runs SQL on the host connection; fails the test (throws) with the server's message.
void exec(const QString &sql);
QVariant scalar(const QString &sql);

} // namespace testdb
