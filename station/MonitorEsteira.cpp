// The station's monitor lines: stamped once, handed over in order between threads.
#include "MonitorEsteira.h"

#include "LogEsteira.h"

#include <QDateTime>
#include <QMutexLocker>

MonitorEsteira::MonitorEsteira(QObject *parent) : QObject(parent) { }

QString MonitorEsteira::adiciona(const QString &mensagem)
{
    if (!ligado())
        return QString();
    const QString linha = LinhaMonitor(QDateTime::currentDateTime(), mensagem);
    // Tested under the same lock as the append, so when several threads add at once just one of
    // them finds the list empty.
    bool primeira = false;
    {
        QMutexLocker travado(&m_trava);
        primeira = m_esperando.isEmpty();
        m_esperando << linha;
    }
    // Emitted with the lock released, since a directly connected slot may call retira(), which
    // locks this mutex.
    if (primeira)
        emit linhasEsperando();
    return linha;
}

QStringList MonitorEsteira::retira()
{
    QStringList linhas;
    QMutexLocker travado(&m_trava);
    linhas.swap(m_esperando);
    return linhas;
}
