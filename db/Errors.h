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

// A statement the server refused; carries the server's own text.
class DatabaseError : public Error
{
public:
    DatabaseError(const QString &message, const QString &statement = {}) : Error(message), m_statement(statement) { }
    const QString &statement() const { return m_statement; }

private:
    QString m_statement;
};

} // namespace trumo
