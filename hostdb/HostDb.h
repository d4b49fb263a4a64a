#pragma once

// Loads the host database stand-in (schema, and the demo plant when asked) into a database.
#include <QByteArray>
#include <QSqlDatabase>
#include <QStringList>

namespace hostdb {

QStringList schemaFiles();
// A digest of everything load() would run, to name template databases.
QByteArray digest(bool withDemo);
// True when the database holds none of the host's schemas.
bool isEmpty(QSqlDatabase &db);
// Drops the host's schemas (for --force).
void drop(QSqlDatabase &db);
// Creates the schema and, with withDemo, the demo plant; throws trumo::DatabaseError.
void load(QSqlDatabase &db, bool withDemo);
// Runs one file, or one text, of statements as a whole; the first failing statement fails it all.
void runFile(QSqlDatabase &db, const QString &path);
void runSql(QSqlDatabase &db, const QString &sql);

} // namespace hostdb
