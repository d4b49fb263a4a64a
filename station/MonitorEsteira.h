#pragma once

// The station's monitor lines between the threads that add them and the one that shows them.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// The station's monitor as the pipeline sees it: whether the operator has it on, each line stamped
// as the monitor keeps it (LinhaMonitor), and the lines waiting, in order, for whoever shows them.
// Any thread adds lines (the reading thread, the window's own); the one showing them takes them
// all at once, when it is told that some wait, so that a fast line is shown in batches rather than
// a line at a time. It knows nothing of a window.
class MonitorEsteira : public QObject
{
    Q_OBJECT
public:
    explicit MonitorEsteira(QObject *parent = nullptr);

    // "Monitorar": off, no line is stamped, kept or shown.
    void liga(bool ligado) { m_ligado.store(ligado); }
    bool ligado() const { return m_ligado.load(); }

    // Any thread: the line as the monitor keeps it, now waiting to be shown; the empty text (and
    // nothing waits) while the monitor is off. The reading thread's log file keeps what this
    // returns.
    QString adiciona(const QString &mensagem);
    // Every line waiting, oldest first; none waits afterwards.
    QStringList retira();

signals:
    // Lines wait where none did: emitted once on the thread that added the first of them, until
    // they are taken.
    void linhasEsperando();

private:
    std::atomic<bool> m_ligado {false};
    QMutex m_trava;
    QStringList m_esperando;
};
