#pragma once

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

    // The connection for alias on the calling thread; throws trumo::Error when unknown.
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
    // settings and the session company.
    static void afterConnect(QSqlDatabase &db);

    // Closes this thread's own sessions now (they also close when the thread ends).
    static void closeThreadSessions();
    // Closes those of this thread's own sessions that have lost their server.
    static void closeBrokenThreadSessions();

    // Whether the session behind db has lost its server (libpq says so, or the server ended it).
    static bool isBroken(const QSqlDatabase &db);
    // Whether a transaction is open on db's session and a statement in it has failed.
    static bool inFailedTransaction(const QSqlDatabase &db);
    // Gives the calling thread a fresh session for alias: its own session is dropped (a new one
    // opens at the next use), the adopted one is reopened in place and set up again. Throws
    // DatabaseError when the server cannot be reached. Statements prepared on the old session
    // prepare themselves again (see generation()).
    static void reconnect(const QString &alias = QString::fromLatin1(kSharedAlias));
    // Changes every time a connection of that name is reopened.
    static quint64 generation(const QString &connectionName);
};

} // namespace db
