// The module's database sessions: adopting the host's connection, opening and setting up each
// thread's own, their time-outs, and noticing a session the server has ended.
#include "Connections.h"

#include "Errors.h"
#include "Logging.h"
#include "Query.h"
#include "Rotinas.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <libpq-fe.h>

namespace db {

namespace {

// The server's text of a failure, else the driver's (a session that went says only that), never
// nothing.
QString textoDoErro(const QSqlError &e)
{
    QString texto = e.databaseText().trimmed();
    if (texto.isEmpty())
        texto = e.text().trimmed();
    return texto.isEmpty() ? QStringLiteral("a sessão com o banco de dados foi perdida") : texto;
}

struct State
{
    QMutex mutex;
    QString sharedConnection; // Qt connection name of the adopted handle
    QThread *owner = nullptr; // thread that adopted it
    QHash<QString, QString> aliases; // lower-case alias -> Qt connection name
    QStringList parameters;
    double company = 1;
    QHash<QString, quint64> generations; // connection name -> times reopened
};

State &state()
{
    static State s;
    return s;
}

QAtomicInteger<quint64> g_sessionCounter;

// Ends one of this thread's own sessions: its statements keep their current row and let go of
// the session's results while its driver still exists, then the session goes.
void encerraSessao(const QString &name, bool forgetStatements)
{
    Query::sessionEnding(name);
    if (forgetStatements)
        Query::forgetSession(name);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// This thread's own sessions, closed when the thread ends.
struct ThreadSessions
{
    QHash<QString, QString> byConnection; // source connection name -> own connection name
    QHash<QString, double> companies; // own connection name -> the session company set on it
    // At the thread's end the statement lists of its sessions go with the thread.
    ~ThreadSessions() { closeAll(false); }
    void closeAll(bool forgetStatements = true)
    {
        const auto names = byConnection.values();
        byConnection.clear();
        companies.clear();
        for (const QString &name : names)
            encerraSessao(name, forgetStatements);
    }
};

PGconn *conexaoPg(const QSqlDatabase &db)
{
    if (!db.isValid())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver registers the handle under the structure's own name.
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

// Whether the server has ended db's session, from what it already sent: reads what is waiting on
// the socket without blocking or sending anything (a terminated backend says so and closes).
bool perdida(const QSqlDatabase &db)
{
    if (Connections::isBroken(db))
        return true;
    PGconn *conn = conexaoPg(db);
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        return false;
    // One read takes what arrived (the server's last word), the next finds the end of the stream.
    for (int leitura = 0; leitura < 3; ++leitura) {
        if (PQconsumeInput(conn) == 0 || PQstatus(conn) == CONNECTION_BAD)
            return true;
    }
    return false;
}

int variavel(const char *nome, int padrao)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(nome, &ok);
    return ok && v >= 0 ? v : padrao;
}

thread_local ThreadSessions t_sessions;

} // namespace

void Connections::adopt(const QSqlDatabase &handle)
{
    if (!handle.isValid() || !handle.isOpen())
        throw trumo::Error(QStringLiteral("Conexão do sistema não está aberta"));
    // A handle adopted again under an earlier name is another session.
    Query::forgetSession(handle.connectionName());
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.sharedConnection = handle.connectionName();
    s.owner = QThread::currentThread();
    s.aliases.insert(QStringLiteral("data_base"), s.sharedConnection);
    lock.unlock();
    try {
        QSqlDatabase db = handle;
        applyTimeOuts(db);
    } catch (const trumo::DatabaseError &e) {
        qCWarning(lcSql).noquote() << "time-outs not set on the host's session:" << e.message();
    }
}

void Connections::release()
{
    t_sessions.closeAll();
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.owner == QThread::currentThread())
        Query::forgetSession(s.sharedConnection);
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
    double company = 1;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        source = s.aliases.value(alias.toLower());
        own = s.owner == QThread::currentThread();
        company = s.company;
    }
    if (source.isEmpty())
        throw trumo::Error(QStringLiteral("Unknown database alias: %1").arg(alias));
    if (own)
        return QSqlDatabase::database(source, false);

    const QString existing = t_sessions.byConnection.value(source);
    if (!existing.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(existing, false);
        if (db.isOpen()) {
            // A session kept from job to job follows a change of the session company.
            if (t_sessions.companies.value(existing, company) != company) {
                QSqlQuery q(db);
                const QString statement = QStringLiteral("select trumo.pkg_trumo_set_empresa(%1::numeric)")
                                              .arg(trumo::NumeroTexto(company));
                if (!q.exec(statement))
                    throw trumo::DatabaseError(
                        textoDoErro(q.lastError()), statement, q.lastError().nativeErrorCode(), isBroken(db));
                t_sessions.companies.insert(existing, company);
            }
            return db;
        }
        // Lost: replacing it here would leave the thread's transaction and the results its
        // statements stand on with a session that no longer exists.
        const QString causa = db.lastError().text().trimmed();
        throw trumo::DatabaseError(causa.isEmpty()
                ? QStringLiteral("a sessão com o banco de dados foi perdida")
                : QStringLiteral("a sessão com o banco de dados foi perdida: ") + causa,
            {}, {}, true);
    }

    const QString name = QStringLiteral("trumo_session_%1").arg(++g_sessionCounter);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
    if (!db.open()) {
        const QString message = db.lastError().databaseText().trimmed().isEmpty()
            ? db.lastError().text()
            : db.lastError().databaseText().trimmed();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw trumo::DatabaseError(message, {}, {}, true);
    }
    t_sessions.byConnection.insert(source, name);
    t_sessions.companies.insert(name, company);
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

int Connections::closeBrokenThreadSessions()
{
    int fechadas = 0;
    for (auto it = t_sessions.byConnection.begin(); it != t_sessions.byConnection.end();) {
        const QString name = it.value();
        if (!perdida(QSqlDatabase::database(name, false))) {
            ++it;
            continue;
        }
        t_sessions.companies.remove(name);
        it = t_sessions.byConnection.erase(it);
        encerraSessao(name, true);
        ++fechadas;
    }
    return fechadas;
}

bool Connections::isBroken(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return true;
    PGconn *conn = conexaoPg(db);
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

bool Connections::inFailedTransaction(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return false;
    PGconn *conn = conexaoPg(db);
    return conn && PQtransactionStatus(conn) == PQTRANS_INERROR;
}

quint64 Connections::generation(const QString &connectionName)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.generations.value(connectionName);
}

QString Connections::sessionKey(const QString &alias)
{
    const QString name = database(alias).connectionName();
    return name + QLatin1Char('#') + QString::number(generation(name));
}

void Connections::reconnect(const QString &alias)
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
    if (!own) {
        const QString existing = t_sessions.byConnection.take(source);
        if (!existing.isEmpty()) {
            t_sessions.companies.remove(existing);
            encerraSessao(existing, true);
        }
        database(alias); // opens and sets up the new session, or throws
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(source, false);
    db.close();
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        ++s.generations[source];
    }
    if (!db.open()) {
        const QSqlError e = db.lastError();
        throw trumo::DatabaseError(e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText().trimmed(), {},
            e.nativeErrorCode(), true);
    }
    afterConnect(db);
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
    // A session the server ends while it is being set up is a lost session like any other (the
    // driver then says only that the database is not open).
    auto run = [&db](const QString &statement) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            const QSqlError e = q.lastError();
            throw trumo::DatabaseError(textoDoErro(e), statement, e.nativeErrorCode(), isBroken(db));
        }
    };
    run(QStringLiteral("SET ROLE trumo_user"));
    run(QStringLiteral("select trumo.set_nls_parameters()"));
    applyTimeOuts(db);
    run(QStringLiteral("select trumo.pkg_trumo_set_empresa(%1::numeric)").arg(trumo::NumeroTexto(sessionCompany())));
}

Connections::TimeOuts Connections::timeOuts()
{
    const TimeOuts padrao;
    return {variavel("TRUMO_DB_STATEMENT_TIMEOUT_MS", padrao.statementMs),
        variavel("TRUMO_DB_LOCK_TIMEOUT_MS", padrao.lockMs)};
}

void Connections::applyTimeOuts(QSqlDatabase &db)
{
    const TimeOuts t = timeOuts();
    QSqlQuery q(db);
    const QString statement = QStringLiteral("select set_config('statement_timeout', '%1', false), "
                                             "set_config('lock_timeout', '%2', false)")
                                  .arg(t.statementMs)
                                  .arg(t.lockMs);
    if (!q.exec(statement))
        throw trumo::DatabaseError(
            textoDoErro(q.lastError()), statement, q.lastError().nativeErrorCode(), isBroken(db));
}

} // namespace db
