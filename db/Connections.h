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
};

} // namespace db
