#pragma once

// The module's database sessions: the host's adopted connection, each thread's own sessions by
// alias, their set-up, time-outs and reconnection.
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace db {

inline constexpr auto kSharedAlias = "Data_Base";

// The module's connections, found by alias without regard to case. The alias Data_Base is the
// host's connection, adopted by DBSync. A QSqlDatabase may only be used by the thread that
// opened it, so any other thread asking for an alias gets a session of its own on the same
// login, set up like the module's own connections (role, language settings, session company).
class Connections
{
public:
    // Adopts the host's open connection as Data_Base for the calling (user-interface) thread.
    static void adopt(const QSqlDatabase &handle);
    // Drops the adopted handle; per-thread sessions are closed as their threads end.
    static void release();
    static bool adopted();

    // Registers another alias that resolves to the named Qt connection.
    static void registerAlias(const QString &alias, const QString &connectionName);

    // The connection for alias on the calling thread; throws trumo::Error when unknown. A thread's
    // own session that has lost its server is never replaced behind the back of its statements
    // and transaction: it throws a DatabaseError (connectionLost()) until the thread closes it or
    // asks for a new one (closeBrokenThreadSessions(), closeThreadSessions(), reconnect()).
    static QSqlDatabase database(const QString &alias = QString::fromLatin1(kSharedAlias));

    // The parameter list (name=value lines) the host published for the session.
    static void setParameters(const QStringList &lines);
    static QStringList parameters();
    // The first line with that name (case-insensitive); null when missing.
    static QString parameter(const QString &name);

    // Company set on the sessions the module opens itself.
    static void setSessionCompany(double company);
    static double sessionCompany();

    // Statements run on every session the module opens itself: the host role (PostgreSQL grants
    // it by membership of the login, so no role password exists to configure), the language
    // settings, the time-outs and the session company.
    static void afterConnect(QSqlDatabase &db);

    // How long one statement may run and how long it may wait for a lock, in milliseconds (0: no
    // limit). A statement past either fails (DatabaseError::timedOut()) and its session stays.
    struct TimeOuts
    {
        int statementMs = 10000;
        int lockMs = 3000;
    };
    // The environment's TRUMO_DB_STATEMENT_TIMEOUT_MS and TRUMO_DB_LOCK_TIMEOUT_MS, else the
    // defaults above; read whenever a session is set up.
    static TimeOuts timeOuts();
    // Sets them on db's session: every session the module opens, and the host's when adopted, so
    // that no thread of the station (the user-interface thread included) waits on a lock for long.
    static void applyTimeOuts(QSqlDatabase &db);

    // Closes this thread's own sessions now (they also close when the thread ends). Statements
    // that ran on them keep their current row; their next execution opens a new session.
    static void closeThreadSessions();
    // Closes those of this thread's own sessions that have lost their server, looking at what the
    // server sent without a round trip (a session ended by the server while idle is seen here);
    // how many were closed. Call it where nothing depends on the old session (between boxes,
    // between jobs): a session found lost anywhere else is an error (see database()).
    static int closeBrokenThreadSessions();

    // Whether the session behind db has lost its server (libpq says so, or the server ended it).
    static bool isBroken(const QSqlDatabase &db);
    // Whether a transaction is open on db's session and a statement in it has failed.
    static bool inFailedTransaction(const QSqlDatabase &db);
    // Gives the calling thread a fresh session for alias: its own session is closed and a new one
    // opened and set up, the adopted one is reopened in place and set up again. Throws
    // DatabaseError when the server cannot be reached. Every statement object stays valid: those
    // that ran on the old session keep their current row, and prepare themselves again on the
    // new one (see generation()).
    static void reconnect(const QString &alias = QString::fromLatin1(kSharedAlias));
    // Changes every time a connection of that name is reopened.
    static quint64 generation(const QString &connectionName);
    // Names the calling thread's session of alias as it is now (its connection and its reopenings;
    // opens one when there is none): a session-level lock taken on one session is released on that
    // session only. Throws like database().
    static QString sessionKey(const QString &alias = QString::fromLatin1(kSharedAlias));
};

} // namespace db
