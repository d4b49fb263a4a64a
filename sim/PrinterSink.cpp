// The simulator's label printer: accepting jobs and saving each to its own file, answering ~HS,
// cancelling on ~JA, and refusing, stalling, holding or being off on request.
#include "PrinterSink.h"

#include "SimLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <utility>

namespace sim {

PrinterSink::PrinterSink(PrinterSinkOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    connect(&m_server, &QTcpServer::newConnection, this, &PrinterSink::accept);
}

namespace {

// The behaviours that take the job off the connection (and answer for it).
bool takesJobs(PrinterBehaviour b)
{
    return b == PrinterBehaviour::Accept || b == PrinterBehaviour::Paused || b == PrinterBehaviour::PaperOut
        || b == PrinterBehaviour::Mute;
}

bool holdsJobs(PrinterBehaviour b)
{
    return b == PrinterBehaviour::Paused || b == PrinterBehaviour::PaperOut;
}

const char *behaviourName(PrinterBehaviour b)
{
    switch (b) {
    case PrinterBehaviour::Accept:
        return "aceitando";
    case PrinterBehaviour::Refuse:
        return "recusando";
    case PrinterBehaviour::Stall:
        return "parada";
    case PrinterBehaviour::Offline:
        return "desligada";
    case PrinterBehaviour::Paused:
        return "pausada";
    case PrinterBehaviour::PaperOut:
        return "sem papel";
    case PrinterBehaviour::Mute:
        return "sem resposta de situação";
    }
    return "?";
}

} // namespace

QByteArray PrinterSink::hostStatus(PrinterBehaviour behaviour)
{
    const char *paper = behaviour == PrinterBehaviour::PaperOut ? "1" : "0";
    const char *pause = behaviour == PrinterBehaviour::Paused ? "1" : "0";
    return QByteArrayLiteral("\x02") + "030," + paper + "," + pause + ",1245,000,0,0,0,000,0,0,0"
        + QByteArrayLiteral("\x03\r\n\x02") + "001,0,0,0,1,2,6,0,00000000,1,000" + QByteArrayLiteral("\x03\r\n\x02")
        + "1234,0" + QByteArrayLiteral("\x03\r\n");
}

PrinterSink::~PrinterSink()
{
    // The connections still open go with the server, after the jobs' table: they must not come
    // back to it as they close.
    const auto sockets = findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets)
        s->disconnect(this);
}

bool PrinterSink::start(QString *error)
{
    if (takesJobs(m_options.behaviour)) {
        if (m_options.directory.isEmpty() || !QDir().mkpath(m_options.directory)) {
            if (error)
                *error = QStringLiteral("the job folder %1 cannot be made").arg(m_options.directory);
            return false;
        }
    }
    m_port = m_options.port;
    if (m_options.behaviour == PrinterBehaviour::Offline)
        return true;
    if (!listen(error))
        return false;
    emit listening(QStringLiteral("%1:%2").arg(m_options.host).arg(m_port));
    return true;
}

bool PrinterSink::listen(QString *error)
{
    QHostAddress address;
    if (!address.setAddress(m_options.host)) {
        if (error)
            *error = QStringLiteral("%1 is not an address").arg(m_options.host);
        return false;
    }
    if (!m_server.listen(address, m_port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_options.host)
                         .arg(m_port)
                         .arg(m_server.errorString());
        return false;
    }
    m_port = m_server.serverPort();
    m_narrowWindow = false;
    setReceiveWindow();
    return true;
}

// The window a connection offers is set when it is accepted, from the listening socket's receive
// buffer: the kernel's least for a printer that stalls, a roomy one again once it takes jobs.
void PrinterSink::setReceiveWindow()
{
    const qintptr fd = m_server.socketDescriptor();
    const bool narrow = m_options.behaviour == PrinterBehaviour::Stall;
    if (fd < 0 || narrow == m_narrowWindow)
        return;
    const int size = narrow ? 1 : 256 * 1024;
    if (::setsockopt(int(fd), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        qCWarning(lcSimPrinter).noquote() << "janela de recepção não ajustada:" << std::strerror(errno);
    else
        m_narrowWindow = narrow;
}

bool PrinterSink::setBehaviour(PrinterBehaviour behaviour, QString *error)
{
    if (behaviour == m_options.behaviour)
        return true;
    if (takesJobs(behaviour) && !QDir().mkpath(m_options.directory)) {
        if (error)
            *error = QStringLiteral("the job folder %1 cannot be made").arg(m_options.directory);
        return false;
    }
    m_options.behaviour = behaviour;
    qCInfo(lcSimPrinter).noquote() << "impressora:" << behaviourName(behaviour);
    if (!holdsJobs(behaviour)) {
        // Resumed, or paper loaded: what it held comes out now, late.
        const QList<QByteArray> held = std::exchange(m_held, {});
        for (const QByteArray &job : held)
            print(job);
    }
    if (behaviour == PrinterBehaviour::Offline) {
        m_server.close();
        return true;
    }
    if (!m_server.isListening())
        return listen(error);
    setReceiveWindow();
    return true;
}

void PrinterSink::stop()
{
    m_server.close();
    // Jobs still open are saved with what they brought.
    const auto sockets = m_open.keys();
    for (QTcpSocket *s : sockets)
        save(s);
}

void PrinterSink::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        const QString peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        switch (m_options.behaviour) {
        case PrinterBehaviour::Refuse:
            qCInfo(lcSimPrinter).noquote() << "recusada:" << peer;
            socket->abort();
            socket->deleteLater();
            continue;
        case PrinterBehaviour::Stall:
            // Nothing is read: the sender's bytes pile up until its writes stop.
            qCInfo(lcSimPrinter).noquote() << "parada:" << peer;
            socket->setReadBufferSize(1);
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        case PrinterBehaviour::Offline: // a connection accepted just before going offline
        case PrinterBehaviour::Accept:
        case PrinterBehaviour::Paused:
        case PrinterBehaviour::PaperOut:
        case PrinterBehaviour::Mute:
            break;
        }
        Job &job = m_open[socket];
        job.idle = new QTimer(socket);
        job.idle->setSingleShot(true);
        job.idle->setInterval(m_options.idleMs);
        connect(job.idle, &QTimer::timeout, this, [this, socket] {
            // A loop held up may serve this timer before the socket: bytes the kernel already holds
            // are the job's, and restart its idle time through readyRead.
            if (!socket->waitForReadyRead(0))
                save(socket);
        });
        job.idle->start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            auto it = m_open.find(socket);
            if (it == m_open.end())
                return;
            const QByteArray bytes = socket->readAll();
            qCDebug(lcSimPrinterWire) << "<-" << bytes.toHex(' ');
            take(socket, *it, bytes);
            it->idle->start();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { save(socket); });
        if (socket->state() != QAbstractSocket::ConnectedState)
            save(socket);
    }
}

QString PrinterSink::nextFile()
{
    const QDir dir(m_options.directory);
    for (;; ++m_next) {
        const QString name = dir.filePath(QStringLiteral("%1-%2.%3")
                                              .arg(m_options.prefix)
                                              .arg(m_next, 4, 10, QLatin1Char('0'))
                                              .arg(m_options.extension));
        if (!QFileInfo::exists(name)) {
            ++m_next;
            return name;
        }
    }
}

// The commands a printer acts on as they arrive: ~HS is answered on the connection, ~JA cancels
// the job in hand and every job held. A command cut between two reads waits for its end.
void PrinterSink::take(QTcpSocket *socket, Job &job, const QByteArray &bytes)
{
    const QByteArray data = job.pending + bytes;
    job.pending.clear();
    qsizetype i = 0;
    for (;;) {
        const qsizetype tilde = data.indexOf('~', i);
        if (tilde < 0) {
            job.bytes += data.mid(i);
            return;
        }
        job.bytes += data.mid(i, tilde - i);
        if (data.size() - tilde < 3) {
            job.pending = data.mid(tilde);
            return;
        }
        const QByteArray command = data.mid(tilde, 3).toUpper();
        if (command == "~HS") {
            if (m_options.behaviour != PrinterBehaviour::Mute) {
                socket->write(hostStatus(m_options.behaviour));
                ++m_statusAnswered;
            }
        } else if (command == "~JA") {
            m_cancelled += int(m_held.size()) + (job.bytes.trimmed().isEmpty() ? 0 : 1);
            qCInfo(lcSimPrinter).noquote() << "cancelados:" << m_held.size() + (job.bytes.isEmpty() ? 0 : 1);
            job.bytes.clear();
            m_held.clear();
        } else {
            job.bytes += '~';
            i = tilde + 1;
            continue;
        }
        i = tilde + 3;
    }
}

void PrinterSink::save(QTcpSocket *socket)
{
    auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    if (socket->bytesAvailable() > 0)
        take(socket, *it, socket->readAll());
    const QByteArray bytes = it->bytes + it->pending;
    m_open.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (bytes.isEmpty())
        return; // a connection that brought nothing is no job
    if (holdsJobs(m_options.behaviour)) {
        qCInfo(lcSimPrinter).noquote() << "trabalho retido:" << bytes.size() << "bytes";
        m_held << bytes;
        return;
    }
    print(bytes);
}

void PrinterSink::print(const QByteArray &bytes)
{
    const QString file = nextFile();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qCWarning(lcSimPrinter).noquote() << "trabalho não gravado:" << file << out.errorString();
        emit jobFailed(QStringLiteral("%1: %2").arg(file, out.errorString()));
        return;
    }
    ++m_saved;
    qCInfo(lcSimPrinter).noquote() << "trabalho" << m_saved << ":" << file << bytes.size() << "bytes";
    if (afterSave)
        afterSave(file, bytes);
    emit jobSaved(m_saved, file, bytes.size());
    if (m_options.jobs > 0 && m_saved >= m_options.jobs)
        emit finished();
}

} // namespace sim
