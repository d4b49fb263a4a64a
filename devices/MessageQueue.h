#pragma once

// The queue of whole device messages from the devices' thread to the reading thread.
#include "Espera.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <optional>

// One whole message a device delivered: its text (decoded as the device's peer speaks), and the
// connection it came from, so that a reply goes back where the message came from.
struct DeviceMessage
{
    QString text;
    quint64 connection = 0; // 0: the device has a single line (serial port, client socket)
};

// Messages from a device object (user-interface thread) to the reading thread, in arrival order.
// Nothing a peer sends is dropped because the thread was busy; a waiter wakes on a new message or
// on wake() (a stop request), never sleeping blindly.
class MessageQueue
{
public:
    // Far more than a line sends while one box is processed: past it the oldest go first.
    static constexpr size_t kLimit = 10000;

    // Returns false when the oldest message had to be dropped to make room.
    bool push(DeviceMessage message)
    {
        QMutexLocker lock(&m_mutex);
        bool kept = true;
        if (m_messages.size() >= kLimit) {
            m_messages.pop_front();
            kept = false;
        }
        m_messages.push_back(std::move(message));
        m_changed.wakeAll();
        return kept;
    }

    std::optional<DeviceMessage> take()
    {
        QMutexLocker lock(&m_mutex);
        return takeLocked();
    }

    // Waits for a message until the deadline passes or wake() is called.
    std::optional<DeviceMessage> waitTake(QDeadlineTimer deadline)
    {
        QMutexLocker lock(&m_mutex);
        const quint64 wakes = m_wakes;
        while (m_messages.empty() && wakes == m_wakes) {
            if (!trumo::AguardaCondicao(m_changed, m_mutex, deadline))
                break;
        }
        return takeLocked();
    }

    // Wakes every waiter without a message (a stop request or another reason to look again).
    void wake()
    {
        QMutexLocker lock(&m_mutex);
        ++m_wakes;
        m_changed.wakeAll();
    }

    // Drops every pending message; returns how many.
    size_t clear()
    {
        QMutexLocker lock(&m_mutex);
        const size_t n = m_messages.size();
        m_messages.clear();
        return n;
    }

    size_t size() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages.size();
    }

private:
    std::optional<DeviceMessage> takeLocked()
    {
        if (m_messages.empty())
            return std::nullopt;
        DeviceMessage m = std::move(m_messages.front());
        m_messages.pop_front();
        return m;
    }

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<DeviceMessage> m_messages;
    quint64 m_wakes = 0;
};
