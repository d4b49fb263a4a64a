#pragma once

// A transaction on the calling thread's session, rolled back unless committed.
#include "Connections.h"

#include <QSqlDatabase>
#include <QString>

namespace db {

// One transaction on the calling thread's session of an alias: everything run there between the
// construction and commit() commits together or, on rollback() or destruction, not at all. The
// module's statements otherwise commit one by one.
class Transaction
{
public:
    explicit Transaction(const QString &alias = QString::fromLatin1(kSharedAlias));
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Never throws: a session that is gone has rolled back already.
    void rollback() noexcept;
    bool active() const { return m_active; }

private:
    QSqlDatabase m_db;
    bool m_active = false;
};

} // namespace db
