#pragma once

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

private:
    QString m_statement;
    QString m_sqlState;
    bool m_connectionLost;
};

} // namespace trumo
