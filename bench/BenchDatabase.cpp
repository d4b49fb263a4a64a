// The benchmarks' scratch database (the host schema and the demo plant, dropped afterwards), and
// the percentiles and resident memory they report.
#include "BenchDatabase.h"

#include "Connections.h"
#include "HostDb.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <stdexcept>

namespace {
// The connection name outlives the returned handle, so passing false to database() hands back an
// existing connection without opening it. The settings below are then in place before open(),
// which throws on failure.
QSqlDatabase openDb(const QString &dbName, const QString &connection)
{
    // A second scratch database in one program finds its administration connection still there.
    QSqlDatabase db = QSqlDatabase::contains(connection)
        ? QSqlDatabase::database(connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(qEnvironmentVariable("PGHOST"));
    db.setPort(qEnvironmentVariableIntValue("PGPORT"));
    db.setUserName(qEnvironmentVariable("PGUSER"));
    db.setDatabaseName(dbName);
    if (!db.open())
        throw std::runtime_error(("open " + dbName + ": " + db.lastError().text()).toStdString());
    QSqlQuery(db).exec(QStringLiteral("set client_min_messages to warning"));
    return db;
}

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql.left(200) + ": " + q.lastError().text()).toStdString());
}
} // namespace

BenchDatabase::BenchDatabase(const QString &name) : m_name(name)
{
    {
        // A database cannot be dropped or created from a session inside it, so both go through the
        // server's own "postgres" database. The block drops only this handle: "bench_admin" stays
        // registered for the destructor to reuse.
        QSqlDatabase admin = openDb(QStringLiteral("postgres"), QStringLiteral("bench_admin"));
        // The name goes in unquoted, so it must be a plain lower-case identifier: the server folds
        // capitals here, while openDb asks for the name as given.
        run(admin, QStringLiteral("drop database if exists %1 with (force)").arg(name));
        run(admin, QStringLiteral("create database %1").arg(name));
    }
    m_db = openDb(name, QStringLiteral("bench"));
    hostdb::load(m_db, true);
    run(m_db, QStringLiteral("select trumo.set_nls_parameters(), trumo.pkg_trumo_set_empresa(1)"));
    db::Connections::adopt(m_db);
    // The bench's own set-up (a history of days) runs longer than a station's statement may.
    run(m_db, QStringLiteral("set statement_timeout = 0"));
}

BenchDatabase::~BenchDatabase()
{
    db::Connections::release();
    m_db.close();
    // Qt wants no handle left on a connection when it is removed, so the member is emptied first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    // An exception leaving a destructor would end the program. A drop that fails is passed over,
    // and the next run under the same name drops the database first.
    try {
        QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("bench_admin"));
        run(admin, QStringLiteral("drop database if exists %1 with (force)").arg(m_name));
    } catch (...) {
    }
}

void BenchDatabase::exec(const QString &sql)
{
    hostdb::runSql(m_db, sql);
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank, without interpolation: four samples at p 0.5 give ceil(2) - 1 = 1, the lower
    // of the two middle ones. For p 0 nothing is subtracted, which keeps the unsigned index from
    // wrapping.
    const size_t i = std::min(samples.size() - 1, size_t(std::ceil(p * double(samples.size()))) - (p > 0 ? 1 : 0));
    return samples[i];
}

double residentMb(qint64 pid)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The kernel counts in units of 1024 bytes: "VmRSS: 51200 kB" gives 50.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
