#pragma once

// How a kind of line controller's byte stream is cut into whole messages: one framer per
// connection, made by the factory the line's kind gives its controller's socket.
#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class Framer
{
public:
    virtual ~Framer() = default;
    // Adds received bytes; returns the messages they complete, in order.
    virtual QList<QByteArray> feed(const QByteArray &bytes) = 0;
    // The connection went quiet: the pending text, if any, is one message.
    virtual std::optional<QByteArray> flush() = 0;
    virtual bool hasPending() const = 0;
    // Bytes thrown away since the last call because no message end came within the limit.
    virtual qsizetype takeDiscarded() = 0;
};

using FramerFactory = std::function<std::unique_ptr<Framer>()>;
