#pragma once

// The stand-in label printer of the benchmarks that print.
#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>

namespace sim {
class PrinterSink;
}

// A raw TCP label printer on loopback, on a thread of its own: takes every job, throws it away
// and counts it.
class BenchPrinter
{
public:
    BenchPrinter();
    ~BenchPrinter();
    quint16 port() const { return m_port; }
    // The printer as a workstation's printer setting names it: "tcp://127.0.0.1:<port>".
    QString address() const;
    int jobs();
    // Waits up to 20 s until n jobs have arrived in all.
    bool waitFor(int n);

private:
    QTemporaryDir m_dir;
    QThread m_thread;
    sim::PrinterSink *m_sink = nullptr;
    quint16 m_port = 0;
    QMutex m_mutex;
    QWaitCondition m_arrived;
    int m_jobs = 0;
};
