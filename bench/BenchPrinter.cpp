// The benchmarks' label printer: the line simulator's printer sink on a thread of its own, counting
// the jobs it throws away.
#include "BenchPrinter.h"

#include "PrinterSink.h"

#include <QDeadlineTimer>
#include <QFile>

BenchPrinter::BenchPrinter()
{
    sim::PrinterSinkOptions o;
    o.port = 0;
    o.directory = m_dir.path();
    m_sink = new sim::PrinterSink(o);
    // Set before the thread starts. The count is shared with the callers' threads, hence the
    // mutex, and wakeAll lets waitFor look at it again.
    m_sink->afterSave = [this](const QString &file, const QByteArray &) {
        QFile::remove(file);
        QMutexLocker lock(&m_mutex);
        ++m_jobs;
        m_arrived.wakeAll();
    };
    m_sink->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the sink has started on its own thread, so m_port is set before the constructor
    // returns; it stays 0 if start fails.
    QMetaObject::invokeMethod(
        m_sink,
        [this] {
            QString error;
            if (m_sink->start(&error))
                m_port = m_sink->port();
        },
        Qt::BlockingQueuedConnection);
}

BenchPrinter::~BenchPrinter()
{
    // The sink is deleted on the thread it lives on, while that thread's event loop still runs;
    // after quit() this blocking call could wait forever.
    QMetaObject::invokeMethod(
        m_sink, [this] { delete m_sink; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString BenchPrinter::address() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port);
}

int BenchPrinter::jobs()
{
    QMutexLocker lock(&m_mutex);
    return m_jobs;
}

bool BenchPrinter::waitFor(int n)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(20000);
    while (m_jobs < n && !deadline.hasExpired())
        m_arrived.wait(&m_mutex, deadline);
    return m_jobs >= n;
}
