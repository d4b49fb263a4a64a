#include "Connections.h"

#include "Errors.h"
#include "Query.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSqlError>
#include <QThread>

namespace db {

namespace {

struct State
{
    QMutex mutex;
    QString sharedConnection; // Qt connection name of the adopted handle
    QThread *owner = nullptr; // thread that adopted it
    QHash<QString, QString> aliases; // lower-case alias -> Qt connection name
    QStringList parameters;
    double company = 1;
};

State &state()
{
    static State s;
    return s;
}

QAtomicInteger<quint64> g_sessionCounter;

// This thread's own sessions, closed when the thread ends.
struct ThreadSessions
{
    QHash<QString, QString> byConnection; // source connection name -> own connection name
    ~ThreadSessions() { closeAll(); }
    void closeAll()
    {
        const auto names = byConnection.values();
        byConnection.clear();
        for (const QString &name : names) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                if (db.isValid())
                    db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};

thread_local ThreadSessions t_sessions;

} // namespace

void Connections::adopt(const QSqlDatabase &handle)
{
    if (!handle.isValid() || !handle.isOpen())
        throw trumo::Error(QStringLiteral("Conexão do sistema não está aberta"));
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.sharedConnection = handle.connectionName();
    s.owner = QThread::currentThread();
    s.aliases.insert(QStringLiteral("data_base"), s.sharedConnection);
}

void Connections::release()
{
    t_sessions.closeAll();
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.aliases.remove(QStringLiteral("data_base"));
    s.sharedConnection.clear();
    s.owner = nullptr;
}

bool Connections::adopted()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return !s.sharedConnection.isEmpty();
}

void Connections::registerAlias(const QString &alias, const QString &connectionName)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.aliases.insert(alias.toLower(), connectionName);
}

QSqlDatabase Connections::database(const QString &alias)
{
    QString source;
    bool own = false;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        source = s.aliases.value(alias.toLower());
        own = s.owner == QThread::currentThread();
    }
    if (source.isEmpty())
        throw trumo::Error(QStringLiteral("Unknown database alias: %1").arg(alias));
    if (own)
        return QSqlDatabase::database(source, false);

    const QString existing = t_sessions.byConnection.value(source);
    if (!existing.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(existing, false);
        if (db.isOpen())
            return db;
        {
            db = QSqlDatabase();
        }
        QSqlDatabase::removeDatabase(existing);
        t_sessions.byConnection.remove(source);
    }

    const QString name = QStringLiteral("trumo_session_%1").arg(++g_sessionCounter);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
    if (!db.open()) {
        const QString message = db.lastError().databaseText().trimmed().isEmpty()
            ? db.lastError().text()
            : db.lastError().databaseText().trimmed();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw trumo::DatabaseError(message);
    }
    t_sessions.byConnection.insert(source, name);
    try {
        afterConnect(db);
    } catch (...) {
        t_sessions.byConnection.remove(source);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    return db;
}

void Connections::closeThreadSessions()
{
    t_sessions.closeAll();
}

void Connections::setParameters(const QStringList &lines)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.parameters = lines;
}

QStringList Connections::parameters()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.parameters;
}

QString Connections::parameter(const QString &name)
{
    const QStringList lines = parameters();
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString(QLatin1String("")) : line.mid(eq + 1);
    }
    return QString();
}

void Connections::setSessionCompany(double company)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.company = company;
}

double Connections::sessionCompany()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.company;
}

void Connections::afterConnect(QSqlDatabase &db)
{
    // Run directly on db: this is called while the session is being set up for the thread.
    auto run = [&db](const QString &statement) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw trumo::DatabaseError(q.lastError().databaseText().trimmed(), statement);
    };
    run(QStringLiteral("SET ROLE trumo_user"));
    run(QStringLiteral("select trumo.set_nls_parameters()"));
    run(QStringLiteral("select trumo.pkg_trumo_set_empresa(%1::numeric)")
            .arg(QString::number(sessionCompany(), 'g', QLocale::FloatingPointShortest)));
}

} // namespace db
