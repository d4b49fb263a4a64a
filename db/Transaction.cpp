// A transaction on the calling thread's session: begun on construction, committed, or rolled back
// without throwing.
#include "Transaction.h"

#include "Errors.h"
#include "Logging.h"

#include <QSqlDriver>
#include <QSqlError>

namespace db {

namespace {
// Ties one transaction to an object's lifetime through m_active, which is set only once BEGIN
// succeeds and cleared before COMMIT or ROLLBACK is sent. A failed BEGIN or COMMIT throws with the
// driver's error; a failed rollback is only logged.
[[noreturn]] void falha(const QSqlDatabase &db, const char *o_que)
{
    const QSqlError e = db.lastError();
    const QString texto = e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
    throw trumo::DatabaseError(texto, QString::fromLatin1(o_que), e.nativeErrorCode(), Connections::isBroken(db));
}
} // namespace

Transaction::Transaction(const QString &alias) : m_db(Connections::database(alias))
{
    if (!m_db.transaction())
        falha(m_db, "BEGIN");
    m_active = true;
}

Transaction::~Transaction()
{
    // Does nothing after commit(), which has cleared m_active; an exception leaving the scope
    // before that undoes the work here.
    rollback();
}

void Transaction::commit()
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_db.commit())
        falha(m_db, "COMMIT");
}

void Transaction::rollback() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_db.rollback())
        qCInfo(lcSql).noquote() << "rollback:" << m_db.lastError().text();
}

} // namespace db
