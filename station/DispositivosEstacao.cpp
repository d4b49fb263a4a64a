// The station's line devices: the serial reader and scale, the controller's client or listening
// server, their retries, and their release at a stop or a recycle.
#include "DispositivosEstacao.h"

#include "Legendas.h"
#include "Rotinas.h"
#include "StationLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The variable is read on each call, so a retry by TentaEscutar goes by the value of that moment.
// Unset, blank and unparsable values all end in listening on every interface; only the unparsable
// one leaves a warning.
QHostAddress DispositivosEstacao::enderecoEscuta()
{
    const QString env = qEnvironmentVariable("TRUMO_CONTROLLER_LISTEN").trimmed();
    if (env.isEmpty())
        return QHostAddress(QHostAddress::Any);
    // This parses a literal address and looks nothing up, so a name such as "localhost" gives a
    // null address and takes the fallback below.
    const QHostAddress endereco(env);
    if (endereco.isNull()) {
        qCWarning(lcStation).noquote() << "TRUMO_CONTROLLER_LISTEN is not an address:" << env << "(listening on all)";
        return QHostAddress(QHostAddress::Any);
    }
    return endereco;
}

DispositivosEstacao::DispositivosEstacao(QObject *parent)
    : QObject(parent), dispositivosSerial(new DispositivosSerial(this)),
      ssClientAutomatizacao(new ControllerClient(this)), ssServerAutomatizacao(new ControllerServer(this)),
      m_timerEscuta(new QTimer(this))
{
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    ssClientAutomatizacao->setQueue(&vRetornossClientAutomatizacao);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    ssServerAutomatizacao->setQueue(&vRetornossServerAutomatizacao);
    // Single shot, because each failed attempt sets its own longer pause and starts the timer
    // again; a successful one simply doesn't.
    m_timerEscuta->setSingleShot(true);
    connect(m_timerEscuta, &QTimer::timeout, this, [this] { TentaEscutar(); });

    // The devices queue whole messages for the reading thread themselves.
    connect(ssServerAutomatizacao, &ControllerServer::refused, this, [this](const QString &peer) {
        const QString host = ssServerAutomatizacao->allowedHost();
        // The first argument of alerta is the key of a condition, and an empty text under the same
        // key ends it. A handler that raises a condition therefore needs a counterpart that emits
        // the same key with an empty string.
        emit alerta(QStringLiteral("servidor"),
            host.isEmpty()
                ? QStringLiteral("Conexão recusada de %1: a linha não tem host do controlador (host_automatizacao)")
                      .arg(peer)
                : QStringLiteral("Conexão recusada de %1: a linha espera %2").arg(peer, host));
    });
    // The line's controller is in: a refusal of some other peer is no longer the news.
    connect(ssServerAutomatizacao, &ControllerServer::accepted, this,
        [this](const QString &) { emit alerta(QStringLiteral("servidor"), QString()); });
    connect(ssServerAutomatizacao, &ControllerServer::messageQueued, this,
        [this](quint64) { emit alerta(QStringLiteral("servidor"), QString()); });
    // A serial device or network scale that went away is reopened by itself; meanwhile the
    // status says which one is missing.
    connect(dispositivosSerial, &DispositivosSerial::alerta, this, &DispositivosEstacao::alerta);
    connect(dispositivosSerial, &DispositivosSerial::aviso, this, &DispositivosEstacao::aviso);
    connect(dispositivosSerial, &DispositivosSerial::avisoOperador, this, &DispositivosEstacao::avisoOperador);
    connect(ssClientAutomatizacao, &ControllerClient::reconnecting, this, [this](int ms, const QString &motivo) {
        // Remembers that a loss was announced, so that the connected handler reports a return only
        // after one; a first connection that succeeds straight away stays quiet.
        m_clienteAusente = true;
        emit aviso(QStringLiteral("Controlador Aplipack %1:%2 indisponível (%3); nova tentativa em %4 s")
                       .arg(ssClientAutomatizacao->host())
                       .arg(ssClientAutomatizacao->port())
                       .arg(motivo)
                       .arg(trumo::NumeroTexto(ms / 1000.0)));
        emit alerta(
            QStringLiteral("aplipack"), QStringLiteral("Sem conexão com o controlador Aplipack - reconectando..."));
    });
    connect(ssClientAutomatizacao, &ControllerClient::connected, this, [this] {
        // The flag is read and cleared in one step, so one loss gives at most one "connected"
        // notice.
        if (std::exchange(m_clienteAusente, false))
            emit aviso(QStringLiteral("Conectado ao controlador Aplipack %1:%2")
                           .arg(ssClientAutomatizacao->host())
                           .arg(ssClientAutomatizacao->port()));
        emit alerta(QStringLiteral("aplipack"), QString());
    });
}

namespace {
// The system's own text for an argument it refuses (a port out of range).
QString textoArgumentoInvalido()
{
    return QString::fromLocal8Bit(std::strerror(EINVAL));
}

// Accepts 1 to 65535 and writes *valor only on success, so a caller that starts from 0 can still
// tell a bad port by that 0. The range is checked before narrowing: 70000 cast to quint16 would
// otherwise pass as port 4464.
bool portaValida(const QVariant &porta, quint16 *valor)
{
    bool ok = false;
    const qlonglong p = porta.toLongLong(&ok);
    if (!ok || p <= 0 || p > 65535)
        return false;
    *valor = quint16(p);
    return true;
}
} // namespace

// The framer is set before the device opens, so that the first bytes to arrive are already cut
// into messages by the right rule.
void DispositivosEstacao::openController(
    Controller controller, const QString &host, const QVariant &port, const FramerFactory &framer)
{
    if (controller == Controller::Client) {
        ssClientAutomatizacao->setFramer(framer);
        AbreClienteAutomatizacao(host, port);
    } else {
        ssServerAutomatizacao->setFramer(framer);
        AbreServidorAutomatizacao(host, port);
    }
}

// Returns nothing: failures reach the operator through avisoOperador. It blocks the calling
// thread, for about 850 ms at worst in its own waits (250 ms after the stop, then twice 300 ms). A
// client already connected is kept, and host and port are then used only for messages.
void DispositivosEstacao::AbreClienteAutomatizacao(const QString &host, const QVariant &porta)
{
    const QString aviso = QStringLiteral("Não foi possível abrir a porta de comunicação \"");
    if (!ssClientAutomatizacao->isConnected()) {
        ssClientAutomatizacao->stop();
        QThread::msleep(250);
        quint16 p = 0;
        if (!portaValida(porta, &p)) {
            emit avisoOperador(trumo::kCaptionAdvertencia, aviso + textoArgumentoInvalido());
        } else {
            ssClientAutomatizacao->connectTo(host.trimmed(), p);
            // A name that cannot be looked up fails at once; a refused connection shows below.
            if (ssClientAutomatizacao->socketState() == QAbstractSocket::UnconnectedState
                && !ssClientAutomatizacao->errorString().isEmpty())
                emit avisoOperador(trumo::kCaptionAdvertencia, aviso + ssClientAutomatizacao->errorString());
        }
    }
    // The connection completes asynchronously: two short chances, as the window would give it.
    for (int i = 0; i < 2 && !ssClientAutomatizacao->isConnected(); ++i)
        ssClientAutomatizacao->waitForConnected(300);
    if (!ssClientAutomatizacao->isConnected())
        emit avisoOperador(trumo::kCaptionAdvertencia,
            QStringLiteral("Porta de Comunicação parametrizada \"%1:%2\" não existe ou está indisponível.")
                .arg(host.trimmed(), porta.toString()));
}

// Does nothing while the server is listening, so a new host or port takes effect only after the
// listening socket has been closed. Otherwise it makes one attempt here and leaves later ones to
// the timer and TentaEscutar.
void DispositivosEstacao::AbreServidorAutomatizacao(const QString &hostPermitido, const QVariant &porta)
{
    if (ssServerAutomatizacao->isListening())
        return;
    // A retry still pending from an earlier call would try the old port; it is cancelled before
    // the new attempt.
    m_timerEscuta->stop();
    ssServerAutomatizacao->closeAll();
    QThread::msleep(250);
    // Set before listen, so that no connection can be judged against the previous host.
    ssServerAutomatizacao->setAllowedHost(hostPermitido);
    // The restriction stays; a station that can take no controller says so from the start.
    if (ssServerAutomatizacao->allowedAddresses().isEmpty())
        emit alerta(QStringLiteral("host"),
            hostPermitido.trimmed().isEmpty()
                ? QStringLiteral(
                    "A linha não tem host do controlador (host_automatizacao): nenhuma conexão será aceita")
                : QStringLiteral("O host do controlador %1 não resolve: nenhuma conexão será aceita")
                      .arg(hostPermitido.trimmed()));
    // Stays 0 when the port is invalid, which is how the end of this method tells a hopeless port
    // from a busy one.
    quint16 p = 0;
    QString erro;
    if (!portaValida(porta, &p))
        erro = textoArgumentoInvalido();
    else if (!ssServerAutomatizacao->listen(enderecoEscuta(), p))
        erro = ssServerAutomatizacao->errorString();
    if (erro.isEmpty()) {
        qCInfo(lcStation).noquote() << "controller server listening on" << enderecoEscuta().toString() << "port" << p;
        return;
    }
    qCWarning(lcStation).noquote() << "controller server not listening on port" << porta.toString() << ":" << erro;
    emit avisoOperador(
        trumo::kCaptionAdvertencia, QStringLiteral("Não foi possível abrir a porta de comunicação \"") + erro);
    if (p == 0)
        return; // a port that can never be opened is not tried again
    // A port still taken (by a station closing, another program) is tried again until the stop.
    m_portaEscuta = p;
    // The first retry comes after 1 s. TentaEscutar doubles the pause from here, and each new
    // failed opening starts again at this value.
    m_pausaEscuta = 1000;
    emit alerta(QStringLiteral("escuta"),
        QStringLiteral("A estação não está escutando o controlador: porta %1 indisponível").arg(p));
    m_timerEscuta->start(m_pausaEscuta);
}

// Runs from the timer, with the port saved by AbreServidorAutomatizacao and the allowed host the
// server already holds. It either ends the "escuta" alert or starts the timer again.
void DispositivosEstacao::TentaEscutar()
{
    if (ssServerAutomatizacao->isListening())
        return;
    if (ssServerAutomatizacao->listen(enderecoEscuta(), m_portaEscuta)) {
        emit aviso(QStringLiteral("Escutando o controlador na porta %1").arg(m_portaEscuta));
        qCInfo(lcStation) << "controller server listening on port" << m_portaEscuta;
        emit alerta(QStringLiteral("escuta"), QString());
        return;
    }
    // With the initial 1000 ms the pauses run 1, 2, 4, 8, 16 and then 30 s: 32000 is cut to 30000
    // and stays there.
    m_pausaEscuta = std::min(m_pausaEscuta * 2, 30000);
    emit aviso(QStringLiteral("Porta %1 ainda indisponível (%2); nova tentativa em %3 s")
                   .arg(m_portaEscuta)
                   .arg(ssServerAutomatizacao->errorString())
                   .arg(m_pausaEscuta / 1000));
    m_timerEscuta->start(m_pausaEscuta);
}

// Ends the listening retries and the client, but leaves the server's socket and its open
// connections alone. Clearing the flag keeps the next connection from being announced as a return.
void DispositivosEstacao::ParaDeEscutar()
{
    m_timerEscuta->stop();
    m_clienteAusente = false;
    ssClientAutomatizacao->stop();
}

// The first half of a release: new connections are no longer taken, while those already open
// remain for replies still on their way. FechaDispositivos closes them.
void DispositivosEstacao::LiberaDispositivosNaParada()
{
    // During a recycle both release methods return here, so the devices stay open and the queued
    // messages are kept.
    if (m_reciclando)
        return;
    ssServerAutomatizacao->stopListening();
    ssClientAutomatizacao->stop();
}

void DispositivosEstacao::FechaDispositivos()
{
    if (m_reciclando)
        return;
    // The retry timer goes first, so that it cannot reopen the port, and the devices close before
    // the queues are emptied, so that they add nothing after the clearing.
    m_timerEscuta->stop();
    ssClientAutomatizacao->stop();
    ssServerAutomatizacao->closeAll();
    // Messages nobody will process: their controllers get no reply and send them again.
    for (MessageQueue *fila : {&vRetornossClientAutomatizacao, &vRetornossServerAutomatizacao}) {
        if (const size_t n = fila->clear())
            qCWarning(lcStation) << n << "controller messages left unprocessed when the devices were released";
    }
}

MessageQueue &DispositivosEstacao::controllerMessages(Controller controller)
{
    return controller == Controller::Client ? vRetornossClientAutomatizacao : vRetornossServerAutomatizacao;
}

// Meant for a caller on another thread: the sockets belong to this object's thread, so the reply
// is posted there and the call returns at once, with no word on delivery. The lambda holds its own
// copy of the data, and the QPointer covers a server destroyed in the meantime.
void DispositivosEstacao::replyToController(quint64 connection, const QByteArray &data)
{
    QPointer<ControllerServer> servidor = ssServerAutomatizacao;
    QMetaObject::invokeMethod(
        this,
        [servidor, connection, data] {
            if (servidor)
                servidor->reply(connection, data);
        },
        Qt::QueuedConnection);
}

// Posted like the replies. Qt delivers events of equal priority to one object in posting order, so
// replies queued earlier by the same thread are handed over before the connections close.
// m_reciclando is tested when the call runs, not when it is posted.
void DispositivosEstacao::releaseDevices()
{
    QMetaObject::invokeMethod(
        this, [this] { FechaDispositivos(); }, Qt::QueuedConnection);
}

// Called directly instead of posted, so a waiting thread is woken even while this object's thread
// is busy. Both queues and the serial devices are woken, whichever one is being waited on.
void DispositivosEstacao::wakeWaiters()
{
    vRetornossClientAutomatizacao.wake();
    vRetornossServerAutomatizacao.wake();
    dispositivosSerial->Acorda();
}

// Must run on this object's thread, since it delivers that thread's events itself. Other slots can
// run inside the loop, so the caller's state may change before it returns.
void DispositivosEstacao::AguardaRespostasFinais(int ms)
{
    // The replies and the release were queued here as the thread ended: they run now.
    QCoreApplication::sendPostedEvents(this);
    QDeadlineTimer prazo(ms);
    while (ssServerAutomatizacao->openConnections() > 0 && !prazo.hasExpired()) {
        // Sockets finish writing and closing only while events are processed; the short sleep
        // below keeps the loop from spinning. The deadline is checked between rounds, so the wait
        // can run slightly over ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ssServerAutomatizacao->openConnections() > 0)
            QThread::msleep(5);
    }
    // Running out of time is only logged; the remaining connections are not closed here.
    if (const int n = ssServerAutomatizacao->openConnections())
        qCWarning(lcStation) << n << "controller connections still open after" << ms << "ms";
}
