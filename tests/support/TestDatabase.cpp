// Each test process's database: the template built once per schema version under a shared lock,
// copies made and dropped, the host connection adopted, and SQL helpers.
#include "TestDatabase.h"

#include "Connections.h"
#include "HostDb.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <stdexcept>

namespace testdb {

namespace {

// Keeps one PostgreSQL database per test process and the connection that the SQL helpers run on.
// setUp makes sure the template exists, copies it, opens the copy as "host" and hands that
// connection to db::Connections; tearDown undoes this in reverse. exec and scalar use the shared
// handle, so they work only between the two. Creating and dropping go through separate connections
// to the "postgres" database, because a database cannot be dropped from a session connected to it.
QSqlDatabase g_host;
QString g_name;

// A variable that is set but empty counts as unset and gives the fallback.
QString env(const char *name, const QString &fallback = {})
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

[[noreturn]] void raise(const QString &what, const QSqlError &e)
{
    throw std::runtime_error((what + QStringLiteral(": ") + e.text()).toStdString());
}

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        raise(sql, q.lastError());
}

// The digest is part of the name, so a changed schema looks for a template that does not exist yet
// and gets it built.
QString templateName()
{
    return QStringLiteral("trumo_tpl_") + QString::fromLatin1(hostdb::digest(true));
}

// Builds the template under a lock shared by every test process, once per schema version.
void ensureTemplate()
{
    QSqlDatabase admin = open(QStringLiteral("postgres"), QStringLiteral("testdb_admin_tpl"));
    const QString tpl = templateName();
    // Waits while another process holds the lock. It belongs to the session, and this connection
    // stays open, so both ways out must release it explicitly.
    run(admin, QStringLiteral("select pg_advisory_lock(4711)"));
    try {
        QSqlQuery q(admin);
        q.exec(QStringLiteral("select 1 from pg_database where datname = '%1'").arg(tpl));
        if (!q.next()) {
            // The work is done under a temporary name and renamed last, so a database with the
            // template's name is always fully loaded. Leftovers of an interrupted build are
            // dropped first.
            const QString building = tpl + QStringLiteral("_build");
            run(admin, QStringLiteral("drop database if exists %1").arg(building));
            run(admin, QStringLiteral("create database %1").arg(building));
            {
                // The handle must go out of scope before removeDatabase, or Qt reports the
                // connection as still in use. It is closed because PostgreSQL refuses to rename a
                // database that has open sessions.
                QSqlDatabase db = open(building, QStringLiteral("testdb_build"));
                hostdb::load(db, true);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("testdb_build"));
            run(admin, QStringLiteral("alter database %1 rename to %2").arg(building, tpl));
        }
    } catch (...) {
        run(admin, QStringLiteral("select pg_advisory_unlock(4711)"));
        throw;
    }
    run(admin, QStringLiteral("select pg_advisory_unlock(4711)"));
}

} // namespace

QSqlDatabase open(const QString &dbName, const QString &connectionName)
{
    // An existing connection is reused, since addDatabase would replace one of the same name. The
    // false keeps Qt from opening it before the new settings are in place.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(env("PGHOST"));
    db.setPort(env("PGPORT", QStringLiteral("5432")).toInt());
    db.setUserName(env("PGUSER"));
    db.setDatabaseName(dbName);
    if (!db.open())
        raise(QStringLiteral("open ") + dbName, db.lastError());
    run(db, QStringLiteral("set client_min_messages to warning"));
    return db;
}

QString createDatabase(const QString &suffix)
{
    ensureTemplate();
    // Program Test_Window with process id 812 and suffix main gives t_test_window_812_main. Lower
    // case matters because PostgreSQL folds unquoted names in SQL but not the name given when
    // connecting, so the suffix must be lower case too.
    const QString name = QStringLiteral("t_%1_%2_%3")
                             .arg(QFileInfo(QCoreApplication::applicationFilePath()).baseName().toLower())
                             .arg(QCoreApplication::applicationPid())
                             .arg(suffix);
    QSqlDatabase admin = open(QStringLiteral("postgres"), QStringLiteral("testdb_admin"));
    run(admin, QStringLiteral("drop database if exists %1").arg(name));
    // The template may be busy for a moment while another process copies it.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(admin);
        if (q.exec(QStringLiteral("create database %1 template %2").arg(name, templateName())))
            break;
        // Any error is retried, not only a busy template: 51 attempts with 50 pauses of 100 ms, so
        // a lasting error surfaces after about five seconds.
        if (attempt == 50)
            raise(QStringLiteral("create database ") + name, q.lastError());
        QThread::msleep(100);
    }
    return name;
}

void dropDatabase(const QString &name)
{
    QSqlDatabase admin = open(QStringLiteral("postgres"), QStringLiteral("testdb_admin"));
    // The force option ends sessions still connected to the database, which would otherwise block
    // the drop.
    run(admin, QStringLiteral("drop database if exists %1 with (force)").arg(name));
}

void setUp()
{
    // The name is stored before the connection is opened, so tearDown can drop the database even
    // if opening fails.
    g_name = createDatabase(QStringLiteral("main"));
    g_host = open(g_name, QStringLiteral("host"));
    run(g_host, QStringLiteral("select trumo.set_nls_parameters(), trumo.pkg_trumo_set_empresa(1)"));
    db::Connections::adopt(g_host);
}

void tearDown()
{
    db::Connections::release();
    if (g_host.isValid())
        g_host.close();
    g_host = QSqlDatabase();
    // An empty name means there is nothing to drop, which lets tearDown run twice or without a
    // setUp.
    if (!g_name.isEmpty())
        dropDatabase(g_name);
    g_name.clear();
}

void reset()
{
    tearDown();
    setUp();
}

QSqlDatabase &host()
{
    return g_host;
}

QString name()
{
    return g_name;
}

void exec(const QString &sql)
{
    run(g_host, sql);
}

QVariant scalar(const QString &sql)
{
    QSqlQuery q(g_host);
    if (!q.exec(sql))
        raise(sql, q.lastError());
    // Only the first column of the first row is read; a query without rows gives a null QVariant.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace testdb
