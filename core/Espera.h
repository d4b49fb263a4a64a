#pragma once

// Waiting on a condition variable so that ThreadSanitizer sees its mutex released and taken
// again.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <QtCore/qtsan_impl.h>

namespace trumo {

// QWaitCondition::wait on a mutex the caller holds. Qt's library releases and takes the mutex
// again out of the thread sanitizer's sight (its mutexes announce themselves only from Qt's
// headers): this says so, or every hand-over through the condition would look like a race.
// Nothing is added outside a sanitizer build.
inline bool AguardaCondicao(QWaitCondition &condicao, QMutex &mutex, QDeadlineTimer prazo)
{
    QtTsan::mutexPreUnlock(&mutex, 0u);
    QtTsan::mutexPostUnlock(&mutex, 0u);
    const bool acordou = condicao.wait(&mutex, prazo);
    QtTsan::mutexPreLock(&mutex, 0u);
    QtTsan::mutexPostLock(&mutex, 0u, 0);
    return acordou;
}

} // namespace trumo
