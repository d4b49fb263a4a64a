#pragma once

// The host under systemd: notifications, the watchdog and the stop signals.
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

// The host's side of running under systemd: readiness, status and stopping notifications, a
// watchdog kept alive from the event loop (so a hung loop gets the service restarted), and
// SIGTERM/SIGINT turned into a signal on the event loop. Every notification is a no-op when
// the process was not started by systemd.
class ServiceSupervisor : public QObject
{
    Q_OBJECT
public:
    explicit ServiceSupervisor(QObject *parent = nullptr);
    ~ServiceSupervisor() override;

    // From now on SIGTERM and SIGINT emit stopRequested() instead of ending the process.
    void catchStopSignals();
    void ready(const QString &status);
    void reportStatus(const QString &status);
    void stopping();
    // Still starting: systemd's start time-out is pushed this far from now.
    void extendStartTimeout(int ms);
    // The watchdog interval systemd asked for (0: none).
    qint64 watchdogMs() const { return m_watchdogMs; }

signals:
    void stopRequested(int signal);

private:
    void notify(const QByteArray &state);
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_watchdog = nullptr;
    qint64 m_watchdogMs = 0;
    QString m_lastStatus;
};
