// Cutting a line controller's byte stream into reading strings or "Aplipack" messages.
#include "MessageFramer.h"

namespace {
// Collects received bytes in one pending buffer and takes whole messages off its front. feed()
// appends, strips leading blanks and cuts until no end is found, and the rest waits for the next
// feed() or for flush(). Bytes given up for want of an end are counted until takeDiscarded() reads
// and resets the count.
bool isBlank(char c)
{
    // Without the cast, a signed char would make bytes from 128 up negative, and accented letters
    // would count as blanks.
    return static_cast<unsigned char>(c) <= 32;
}
} // namespace

void MessageFramer::dropLeadingBlanks()
{
    qsizetype i = 0;
    while (i < m_pending.size() && isBlank(m_pending.at(i)))
        ++i;
    m_pending.remove(0, i);
}

QList<QByteArray> MessageFramer::feed(const QByteArray &bytes)
{
    QList<QByteArray> messages;
    m_pending += bytes;
    for (;;) {
        // Also eats the LF left over after a cut at the CR of a CR LF pair, so the pair yields no
        // empty message.
        dropLeadingBlanks();
        if (m_pending.isEmpty())
            break;
        qsizetype end = -1; // one past the last byte of the message
        qsizetype next = -1; // where the next message may start
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            const char c = m_pending.at(i);
            if (c == '\r' || c == '\n') {
                end = i;
                next = i + 1;
                break;
            }
            // Index 25 is the 26th character: a "g" among the first 25 closes nothing.
            if (m_layout == Layout::ReadingString && c == 'g' && i >= kFixedLength) {
                end = next = i + 1;
                break;
            }
        }
        if (end < 0) {
            if (m_pending.size() > kLimit) {
                m_discarded += m_pending.size();
                m_pending.clear();
            }
            break;
        }
        messages << m_pending.left(end);
        m_pending.remove(0, next);
    }
    return messages;
}

std::optional<QByteArray> MessageFramer::flush()
{
    dropLeadingBlanks();
    if (m_pending.isEmpty())
        return std::nullopt;
    QByteArray m;
    m.swap(m_pending);
    return m;
}

qsizetype MessageFramer::takeDiscarded()
{
    const qsizetype n = m_discarded;
    m_discarded = 0;
    return n;
}
