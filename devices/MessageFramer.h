#pragma once

// The framer of the line controllers' messages: reading strings ("Torfresma") and "Aplipack"
// messages.
#include "Framer.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Cuts a line controller's byte stream into whole messages. Controllers send one text per box
// with or without a line end, and TCP may join two boxes in one read or split one over two, so
// a message ends:
// - at a line end (CR or LF), which is not part of it;
// - for a reading string, at the "g" that closes its weight (the first "g" after the 25 fixed
//   characters), which is;
// - when the connection has been quiet for a short time (flush()): the pending text is then one
//   message, as a controller that sends no end at all would mean it.
// An "Aplipack" message is never cut at a length: its 25 characters are only the fields the
// station reads, and controllers send longer ones ("NO LEIDO" texts, a checksum, padding).
// Blanks and control characters before a message are dropped, so positions count from its first
// character as the station's trimming does. Single-byte text: bytes are characters.
class MessageFramer : public Framer
{
public:
    enum class Layout { ReadingString, Aplipack };

    static constexpr qsizetype kFixedLength = 25;
    // Far longer than any message: past it without an end, the pending bytes are garbage.
    static constexpr qsizetype kLimit = 4096;

    explicit MessageFramer(Layout layout) : m_layout(layout) { }

    // The framer of a controller that sends reading strings ("Torfresma") or "Aplipack" messages.
    static FramerFactory factory(Layout layout)
    {
        return [layout] { return std::make_unique<MessageFramer>(layout); };
    }

    QList<QByteArray> feed(const QByteArray &bytes) override;
    std::optional<QByteArray> flush() override;
    bool hasPending() const override { return !m_pending.isEmpty(); }
    qsizetype takeDiscarded() override;

private:
    void dropLeadingBlanks();

    Layout m_layout;
    QByteArray m_pending;
    qsizetype m_discarded = 0;
};
