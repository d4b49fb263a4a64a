// The host under systemd: readiness, status and stopping notifications, the watchdog timer, and
// SIGTERM and SIGINT brought into the event loop through a pipe.
#include "ServiceSupervisor.h"

#include "HostLogging.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace {

// The self-pipe: the handler only writes the signal's number; the event loop does the rest.
int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ServiceSupervisor::ServiceSupervisor(QObject *parent) : QObject(parent)
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        m_watchdogMs = qint64(usec / 1000);
        m_watchdog = new QTimer(this);
        // Twice per interval, as systemd recommends: one late ping is not a restart.
        m_watchdog->setInterval(int(std::max<qint64>(m_watchdogMs / 2, 1)));
        connect(m_watchdog, &QTimer::timeout, this, [this] { notify("WATCHDOG=1"); });
        m_watchdog->start();
        qCInfo(lcHostService) << "watchdog every" << m_watchdog->interval() << "ms";
    }
}

ServiceSupervisor::~ServiceSupervisor()
{
    if (m_notifier) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void ServiceSupervisor::catchStopSignals()
{
    if (m_notifier)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcHostService) << "SIGTERM not caught: pipe2:" << std::strerror(errno);
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServiceSupervisor::readSignals);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void ServiceSupervisor::readSignals()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        qCInfo(lcHostService).noquote() << "signal" << sigabbrev_np(byte) << "received: stopping the station";
        emit stopRequested(byte);
    }
}

void ServiceSupervisor::ready(const QString &status)
{
    m_lastStatus = status;
    notify("READY=1\nSTATUS=" + status.toUtf8());
    qCInfo(lcHostService).noquote() << "ready:" << status;
}

void ServiceSupervisor::reportStatus(const QString &status)
{
    if (status == m_lastStatus)
        return;
    m_lastStatus = status;
    notify("STATUS=" + status.toUtf8());
}

void ServiceSupervisor::stopping()
{
    notify("STOPPING=1");
}

void ServiceSupervisor::extendStartTimeout(int ms)
{
    notify("EXTEND_TIMEOUT_USEC=" + QByteArray::number(qint64(ms) * 1000));
}

void ServiceSupervisor::notify(const QByteArray &state)
{
    // Not under systemd (no notification socket): nothing to tell.
    const int r = sd_notify(0, state.constData());
    if (r < 0)
        qCWarning(lcHostService).noquote() << "sd_notify failed:" << std::strerror(-r);
}
