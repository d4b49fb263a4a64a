#include "PrinterSink.h"

#include "Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>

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
    QHostAddress address;
    if (!address.setAddress(m_options.host)) {
        if (error)
            *error = QStringLiteral("%1 is not an address").arg(m_options.host);
        return false;
    }
    if (!m_server.listen(address, m_options.port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_options.host)
                         .arg(m_options.port)
                         .arg(m_server.errorString());
        return false;
    }
    emit listening(QStringLiteral("%1:%2").arg(m_options.host).arg(m_server.serverPort()));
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
            continue;
        case PrinterBehaviour::Accept:
            break;
        }
        Job &job = m_open[socket];
        job.idle = new QTimer(socket);
        job.idle->setSingleShot(true);
        job.idle->setInterval(m_options.idleMs);
        connect(job.idle, &QTimer::timeout, this, [this, socket] { save(socket); });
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
