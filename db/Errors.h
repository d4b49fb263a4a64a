#pragma once

// The module's exceptions: a general failure, and a database failure with the server's text, its
// SQLSTATE and whether the session is gone.
#include <QString>

#include <stdexcept>

namespace trumo {

// Every failure that is not a box-level coded text travels as one of these and ends at the
// module's error window (or the host, for entry points).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) { }
    QString message() const { return QString::fromUtf8(what()); }
};

// A statement the server refused, or a session that could not be had; carries the server's own
// text, its SQLSTATE when it gave one, and whether the session itself is gone (the server went
// away or restarted), which no retry on that session can mend.
class DatabaseError : public Error
{
public:
    DatabaseError(const QString &message, const QString &statement = {}, const QString &sqlState = {},
        bool connectionLost = false)
        : Error(message), m_statement(statement), m_sqlState(sqlState), m_connectionLost(connectionLost)
    {
    }
    const QString &statement() const { return m_statement; }
    const QString &sqlState() const { return m_sqlState; }
    bool connectionLost() const { return m_connectionLost; }
    bool uniqueViolation() const { return m_sqlState == QLatin1String("23505"); }
    // The server's own sentence, without its severity, further lines or code ("canceling statement
    // due to lock timeout"), for a text that names the cause in a line.
    QString cause() const
    {
        QString first = message().section(QLatin1Char('\n'), 0, 0).trimmed();
        for (const QLatin1String severity :
            {QLatin1String("ERROR:"), QLatin1String("FATAL:"), QLatin1String("PANIC:")}) {
            if (first.startsWith(severity)) {
                first = first.mid(severity.size()).trimmed();
                break;
            }
        }
        return first.isEmpty() ? message().simplified() : first;
    }
    // The server gave up on the statement: its statement or lock time-out ran out (or someone
    // cancelled it). The session is still there; the statement had no effect.
    bool timedOut() const { return m_sqlState == QLatin1String("57014") || m_sqlState == QLatin1String("55P03"); }
    // The session went, or the statement ran out of time: nothing about the statement's own data.
    bool sessionFailure() const { return connectionLost() || timedOut(); }

private:
    QString m_statement;
    QString m_sqlState;
    bool m_connectionLost;
};

// A lost session or a time-out says nothing about the statement's own data: code that carries on
// without a statement's result when it fails must let these through, so that the work in hand
// (the box) fails whole rather than on a session that is gone or without a step.
inline bool isSessionFailure(const std::exception &e)
{
    const auto *d = dynamic_cast<const DatabaseError *>(&e);
    return d && d->sessionFailure();
}

} // namespace trumo
