#pragma once

// One box's database transaction, opened, committed or dropped by the cycle.
#include "Transaction.h"

#include <optional>

namespace station {

// The transaction of the box in hand and the rule of what it keeps, in one place:
// - a registered box commits whole (the lot step's writes, the stock entry, the item's
//   conclusion, the station record and the owed label) or not at all;
// - a box the lot step refused after writing keeps those writes: they commit with its refusal
//   record, so the lot, the pre-label's values and its sample mark stay;
// - any other refusal, and every exception, drops whatever the box wrote.
class TransacaoCaixa
{
public:
    // Opens the box's transaction unless it is open already.
    void inicia()
    {
        if (!m_transacao)
            m_transacao.emplace();
    }
    // The lot step wrote and then refused the box.
    void recusadaPeloLote() { m_recusaDoLote = m_transacao.has_value(); }
    // A registered box: everything it wrote commits. A failed commit leaves the transaction to
    // be dropped.
    void confirma()
    {
        if (!m_transacao)
            return;
        m_transacao->commit();
        fecha();
    }
    // A refused box keeps what it wrote only after the lot step's refusal: its refusal record is
    // then written inside the transaction and commits with it (on a failure, neither). Otherwise
    // what it wrote is dropped before the record, which stands alone.
    bool recusaMantemEscritas() const { return m_transacao && m_recusaDoLote; }
    // Drops what the box wrote (an exception, a refusal, the thread's end); true when something
    // was open. Never throws.
    bool desfaz() noexcept
    {
        if (!m_transacao)
            return false;
        m_transacao->rollback();
        fecha();
        return true;
    }

private:
    void fecha() noexcept
    {
        m_transacao.reset();
        m_recusaDoLote = false;
    }

    std::optional<db::Transaction> m_transacao;
    bool m_recusaDoLote = false;
};

} // namespace station
