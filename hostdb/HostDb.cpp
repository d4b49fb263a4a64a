// Loading the host database stand-in: the schema files (and the demo plant) run whole through
// libpq, their digest, and dropping the host's schemas.
#include "HostDb.h"

#include "Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

namespace hostdb {

namespace {

const QStringList kSchemas {QStringLiteral("trumo"), QStringLiteral("trumo_pcp"), QStringLiteral("trumo_ven"),
    QStringLiteral("trumo_mat"), QStringLiteral("trumo_fis"), QStringLiteral("trumo_pec")};

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw trumo::Error(QStringLiteral("Arquivo do banco não encontrado: %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// Runs a whole file of statements. Qt's driver reports only the first statement's outcome of a
// multi-statement text, so a later failure would pass unnoticed; libpq's own call reports the
// first failure of any statement (and the text runs as one transaction).
void exec(QSqlDatabase &db, const QString &sql, const QString &what)
{
    const QVariant handle = db.driver()->handle();
    // The driver hands its connection out as an opaque libpq connection pointer.
    const QByteArray type = QByteArray(handle.typeName()).replace(' ', "");
    PGconn *conn = handle.isValid() && (type == "PGconn*" || type == "pg_conn*")
        ? *static_cast<PGconn *const *>(handle.constData())
        : nullptr;
    if (!conn)
        throw trumo::DatabaseError(what + QStringLiteral(": not a PostgreSQL connection"));
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    const QString message = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    PQclear(res);
    if (!ok)
        throw trumo::DatabaseError(what + QStringLiteral(": ") + message);
}

QStringList files(bool withDemo)
{
    QStringList all = schemaFiles();
    if (withDemo) {
        // The plant's base rows, then each capability's own demo rows in name order.
        all << QStringLiteral(":/hostdb/demo.sql");
        QDir dir(QStringLiteral(":/hostdb/demo"));
        for (const QString &n : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            all << dir.filePath(n);
    }
    return all;
}

} // namespace

QStringList schemaFiles()
{
    QDir dir(QStringLiteral(":/hostdb/schema"));
    QStringList out;
    const QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString &n : names)
        out << dir.filePath(n);
    return out;
}

QByteArray digest(bool withDemo)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString &f : files(withDemo))
        h.addData(readResource(f).toUtf8());
    return h.result().toHex().left(12);
}

bool isEmpty(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from pg_namespace where nspname like 'trumo%'")))
        throw trumo::DatabaseError(q.lastError().databaseText().trimmed());
    q.next();
    return q.value(0).toInt() == 0;
}

void drop(QSqlDatabase &db)
{
    for (const QString &s : kSchemas)
        exec(db, QStringLiteral("drop schema if exists %1 cascade").arg(s), s);
    exec(db, QStringLiteral("drop view if exists public.dual"), QStringLiteral("dual"));
}

void runFile(QSqlDatabase &db, const QString &path)
{
    exec(db, readResource(path), QFileInfo(path).fileName());
}

void runSql(QSqlDatabase &db, const QString &sql)
{
    exec(db, sql, QStringLiteral("SQL"));
}

void load(QSqlDatabase &db, bool withDemo)
{
    exec(db, QStringLiteral("set check_function_bodies = off; set client_min_messages = warning"),
        QStringLiteral("set-up"));
    for (const QString &f : files(withDemo))
        exec(db, readResource(f), QFileInfo(f).fileName());
    exec(db, QStringLiteral("reset check_function_bodies; reset client_min_messages"), QStringLiteral("set-up"));
}

} // namespace hostdb
