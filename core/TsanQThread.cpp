// Built only with ThreadSanitizer (TRUMO_TSAN): Debian's Qt runs its threads detached and keeps
// their end under its own mutex, out of the sanitizer's sight, so it never learns that a
// QThread's work came before a wait() that saw it end, and reports every result read after it
// as a race. These stand in for Qt's own (the executable's definitions come first), call them,
// and say so: a thread releases itself as it finishes; a wait that saw it end acquires it.
#include <QThread>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {
template <typename F>
F original(const char *nome)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}
} // namespace

void QThread::start(Priority prioridade)
{
    static const auto start = original<void (*)(QThread *, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // Direct: runs on the thread itself, after everything its run() did.
    QObject::connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    start(this, prioridade);
}

bool QThread::wait(QDeadlineTimer prazo)
{
    static const auto wait = original<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool terminou = wait(this, prazo);
    if (terminou)
        __tsan_acquire(this);
    return terminou;
}

bool QThread::isFinished() const
{
    static const auto isFinished = original<bool (*)(const QThread *)>("_ZNK7QThread10isFinishedEv");
    const bool terminou = isFinished(this);
    if (terminou)
        __tsan_acquire(const_cast<QThread *>(this));
    return terminou;
}
