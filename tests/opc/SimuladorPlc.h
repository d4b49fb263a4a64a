#pragma once

// The line's simulated PLC for the tag tests, run on a thread of its own.

#include "PlcServer.h"
#include "Script.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <type_traits>

// The line's PLC (linha_sim's server) on a thread of its own, so that a test can call the
// blocking tag library against it from the test's thread.
class SimuladorPlc
{
public:
    // Runs f on the server's thread and returns its result.
    template <typename F> auto no(F f)
    {
        if constexpr (std::is_void_v<decltype(f())>) {
            QMetaObject::invokeMethod(&m_contexto, f, Qt::BlockingQueuedConnection);
        } else {
            decltype(f()) r {};
            QMetaObject::invokeMethod(
                &m_contexto, [&] { r = f(); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }

    explicit SimuladorPlc(sim::PlcOptions options = opcoes(), const QString &script = QString())
    {
        m_contexto.moveToThread(&m_thread);
        m_thread.start();
        no([&] {
            m_server = new sim::PlcServer(options, sim::parseScript(script));
            m_server->start();
        });
    }
    SimuladorPlc(const SimuladorPlc &) = delete;
    SimuladorPlc &operator=(const SimuladorPlc &) = delete;
    ~SimuladorPlc()
    {
        no([&] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }

    static sim::PlcOptions opcoes()
    {
        sim::PlcOptions o;
        o.intervalMs = 5;
        o.takeTimeoutMs = 20000;
        o.holdMs = 60000;
        return o;
    }

    sim::PlcServer &servidor() { return *m_server; }
    quint16 porta()
    {
        return no([&] { return m_server->serverPort(); });
    }
    QString nome() { return QStringLiteral("127.0.0.1:%1").arg(porta()); }
    QVector<int> escritasDaEstacao()
    {
        return no([&] { return m_server->stationFlagWrites(); });
    }
    int leiturasDeDados()
    {
        return no([&] { return m_server->dataReads(); });
    }
    quint16 registro(int endereco)
    {
        return no([&] { return m_server->registerValue(endereco); });
    }

    // Waits until cond() holds on the server's thread, or the deadline passes.
    bool aguarda(const std::function<bool(sim::PlcServer &)> &cond, int ms = 10000)
    {
        QDeadlineTimer prazo(ms);
        while (!prazo.hasExpired()) {
            if (no([&] { return cond(*m_server); }))
                return true;
            QThread::msleep(2);
        }
        return no([&] { return cond(*m_server); });
    }

private:
    // Where the server is made: an object living on the server's thread.
    class Contexto : public QObject
    {
    };

    QThread m_thread;
    Contexto m_contexto;
    sim::PlcServer *m_server = nullptr;
};
