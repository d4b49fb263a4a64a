#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// The latest text a device delivered. Device events overwrite it on the user-interface thread;
// the reading thread reads and clears it, and may sleep until a new text (or a wake-up for a
// stop request) arrives.
class Mailbox
{
public:
    void put(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        m_text = text;
        ++m_serial;
        m_changed.wakeAll();
    }
    QString peek() const
    {
        QMutexLocker lock(&m_mutex);
        return m_text;
    }
    QString take()
    {
        QMutexLocker lock(&m_mutex);
        QString t = m_text;
        m_text.clear();
        return t;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_text.clear();
    }
    // Wakes every waiter without new text (a stop request).
    void wake() { m_changed.wakeAll(); }
    quint64 serial() const
    {
        QMutexLocker lock(&m_mutex);
        return m_serial;
    }
    // Waits until a text newer than `seen` arrives or the deadline passes; returns the serial
    // now held (equal to `seen` on time-out or wake-up).
    quint64 waitNewer(quint64 seen, QDeadlineTimer deadline)
    {
        QMutexLocker lock(&m_mutex);
        if (m_serial == seen)
            m_changed.wait(&m_mutex, deadline);
        return m_serial;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QString m_text;
    quint64 m_serial = 0;
};
