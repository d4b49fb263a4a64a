#include "PrinterSink.h"

#include "SimLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace sim {

PrinterSink::PrinterSink(PrinterSinkOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    connect(&m_server, &QTcpServer::newConnection, this, &PrinterSink::accept);
}

bool PrinterSink::start(QString *error)
{
    if (m_options.behaviour == PrinterBehaviour::Accept) {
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
    if (behaviour == PrinterBehaviour::Accept && !QDir().mkpath(m_options.directory)) {
        if (error)
            *error = QStringLiteral("the job folder %1 cannot be made").arg(m_options.directory);
        return false;
    }
    m_options.behaviour = behaviour;
    qCInfo(lcSimPrinter).noquote() << "impressora:"
                                   << (behaviour == PrinterBehaviour::Accept          ? "aceitando"
                                              : behaviour == PrinterBehaviour::Refuse ? "recusando"
                                              : behaviour == PrinterBehaviour::Stall  ? "parada"
                                                                                      : "desligada");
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
            it->bytes += bytes;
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

void PrinterSink::save(QTcpSocket *socket)
{
    auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    it->bytes += socket->readAll();
    const QByteArray bytes = it->bytes;
    m_open.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (bytes.isEmpty())
        return; // a connection that brought nothing is no job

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
