#pragma once

// The health status file of a headless station, for a monitoring system.
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

#include <sys/types.h>

class QDialog;
class QTimer;

// The health status of a headless station for a monitoring system: a small JSON file (state,
// status text, line, last box time, boxes and rejections today, database reachable), rewritten
// whole through a temporary file and a rename, so a reader never sees half of it. It follows the
// window's widgets on the user-interface thread and counts the day with one cheap query on a
// connection of its own; it is written at most once per interval (a second), and every few
// seconds even when nothing changed, so its time stamp shows the host is alive.
class StatusFile : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinimumIntervalMs = 1000;
    static constexpr int kHeartbeatMs = 5000;

    // db: the host's connection, cloned for the status query.
    StatusFile(const QString &path, const QSqlDatabase &db, QObject *parent = nullptr);
    ~StatusFile() override;

    void attach(QDialog *window);
    // Writes the file at once; false (logged) when it cannot be written.
    bool writeNow();
    // The last write of a run: the station has stopped, whatever its window still shows.
    bool writeStopped();

    // Owner read-write, group read: monitoring reads it through the service's group.
    static constexpr mode_t kMode = 0640;
    // Replaces path with bytes through a new temporary file in its folder (mode kMode); never
    // writes through a link. False with the reason in error.
    static bool writeFile(const QString &path, const QByteArray &bytes, QString *error);

public slots:
    // A write now, or at the end of the interval when the last one is more recent.
    void request();

private:
    struct Day
    {
        bool reachable = false;
        qint64 boxes = 0;
        qint64 rejections = 0;
        QDateTime lastBox;
    };
    Day countToday(qint64 line);
    bool write(bool stopped);

    QString m_path;
    QString m_connection;
    QPointer<QDialog> m_window;
    QElapsedTimer m_last;
    QTimer *m_pending;
    QTimer *m_heartbeat;
    Day m_day; // the last figures read, kept while the database is away
    bool m_stopped = false;
};
