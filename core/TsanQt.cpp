// Stand-ins for Qt's thread hand-overs that tell ThreadSanitizer what passes between threads.

// Built only with ThreadSanitizer (TRUMO_TSAN). Debian's Qt is not built with the sanitizer: the
// locks with which it hands work from one thread to another (a thread's end, a posted event, a
// queued call or signal, a finished future) are taken inside its library, out of the sanitizer's
// sight, which then reports every value handed over as a race. These definitions stand in for
// Qt's own where this project calls them (an executable's definitions come first), call Qt's,
// and tell the sanitizer of the hand-over: a release where the work is handed over, an acquire
// where it is taken (every event Qt delivers passes the event-notify callback registered here).
#include <QCoreApplication>
#include <QEvent>
#include <QFutureInterfaceBase>
#include <QThread>

#include "Espera.h"

#include <functional>
#include <memory>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {
template <typename F>
F original(const char *nome)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}

// Queued signals and finished futures reach their receivers through events Qt makes inside its
// library: their hand-over is this one address, released by every emission and acquired by the
// delivery of every queued call.
char g_chamadas;

bool aoEntregar(void **dados)
{
    auto *receptor = static_cast<QObject *>(dados[0]);
    auto *evento = static_cast<QEvent *>(dados[1]);
    __tsan_acquire(receptor);
    if (evento->type() == QEvent::MetaCall || evento->type() == QEvent::FutureCallOut)
        __tsan_acquire(&g_chamadas);
    return false; // delivered as usual
}

// Let go of when this file's library is unloaded: a callback left registered would point into it.
struct Registro
{
    Registro() { QInternal::registerCallback(QInternal::EventNotifyCallback, aoEntregar); }
    ~Registro() { QInternal::unregisterCallback(QInternal::EventNotifyCallback, aoEntregar); }
} g_registro;

// A call handed to another thread, whose last reference Qt lets go of inside its library, on
// either thread: the call releases, the deletion acquires, so whoever deletes it has seen the call
// and everything its caller did before letting go (which releases too).
class ChamadaVigiada : public QtPrivate::QSlotObjectBase
{
public:
    explicit ChamadaVigiada(std::function<void(QObject *, void **)> f) : QSlotObjectBase(&impl), m_f(std::move(f)) { }

    void solta()
    {
        __tsan_release(this);
        destroyIfLastRef();
    }

private:
    static void impl(int operacao, QSlotObjectBase *base, QObject *receptor, void **argumentos, bool *resultado)
    {
        auto *self = static_cast<ChamadaVigiada *>(base);
        switch (operacao) {
        case Destroy:
            __tsan_acquire(self);
            delete self;
            break;
        case Call:
            self->m_f(receptor, argumentos);
            __tsan_release(self);
            break;
        case Compare:
            if (resultado)
                *resultado = false;
            break;
        }
    }

    std::function<void(QObject *, void **)> m_f;
};

// Made on a thread as it finishes and deleted by Qt right after its finished() signal: its end
// comes after every slot of that signal, also those connected after the thread started.
class MarcaFim : public QObject
{
public:
    explicit MarcaFim(QThread *thread) : m_thread(thread) { }
    ~MarcaFim() override { __tsan_release(m_thread); }

private:
    QThread *m_thread;
};
} // namespace

void QThread::start(Priority prioridade)
{
    static const auto start = original<void (*)(QThread *, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // Direct: runs on the thread itself, after everything its run() did; the mark it leaves
    // releases after the signal's other slots too. It captures nothing: a thread deleted on this
    // signal frees the slot on another thread while Qt's own wait, out of the sanitizer's sight,
    // orders the two.
    QObject::connect(
        this, &QThread::finished, this, [] { (new MarcaFim(QThread::currentThread()))->deleteLater(); },
        Qt::DirectConnection);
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

void QCoreApplication::postEvent(QObject *receptor, QEvent *evento, int prioridade)
{
    static const auto postEvent
        = original<void (*)(QObject *, QEvent *, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(receptor);
    postEvent(receptor, evento, prioridade);
}

bool QMetaObject::invokeMethodImpl(
    QObject *objeto, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType tipo, void *retorno)
{
    static const auto invokeMethodImpl
        = original<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (tipo != Qt::BlockingQueuedConnection || !objeto || objeto->thread() == QThread::currentThread()) {
        // The caller's slot goes with the stand-in, on whichever thread lets go of it last.
        std::shared_ptr<QtPrivate::QSlotObjectBase> original(slot, [](QtPrivate::QSlotObjectBase *s) {
            s->destroyIfLastRef();
        });
        auto *chamada = new ChamadaVigiada([original](QObject *r, void **a) { original->call(r, a); });
        __tsan_release(objeto);
        return invokeMethodImpl(objeto, chamada, tipo, retorno);
    }
    // A blocking call: the caller goes on with what the receiver's thread did (and frees the slot)
    // once Qt's semaphore says so, which the sanitizer cannot see; the same wait, said aloud.
    QMutex trava;
    QWaitCondition feito;
    bool terminou = false;
    auto *chamada = new ChamadaVigiada([&](QObject *, void **) {
        void *argumentos[] = {retorno};
        slot->call(objeto, argumentos);
        slot->destroyIfLastRef();
        QMutexLocker travado(&trava);
        terminou = true;
        feito.wakeAll();
    });
    chamada->ref(); // let go of here, after the wait, not by Qt's own count
    __tsan_release(objeto);
    const bool posta = invokeMethodImpl(objeto, chamada, Qt::QueuedConnection, nullptr);
    if (posta) {
        QMutexLocker travado(&trava);
        while (!terminou)
            trumo::AguardaCondicao(feito, trava, QDeadlineTimer(QDeadlineTimer::Forever));
    } else {
        slot->destroyIfLastRef();
    }
    chamada->solta();
    return posta;
}

void QMetaObject::activate(QObject *emissor, const QMetaObject *meta, int indice, void **argumentos)
{
    static const auto activate = original<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_chamadas);
    activate(emissor, meta, indice, argumentos);
    // A queued connection copies the arguments inside the call, just before it posts them.
    __tsan_release(&g_chamadas);
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto reportFinished
        = original<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(&g_chamadas);
    reportFinished(this);
}
