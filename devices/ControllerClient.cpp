#include "ControllerClient.h"

#include "Logging.h"

ControllerClient::ControllerClient(QObject *parent) : QObject(parent) { }

ControllerClient::~ControllerClient()
{
    if (m_connection)
        m_connection->disconnect(this);
    if (m_socket)
        m_socket->disconnect(this);
}

void ControllerClient::connectToHost(const QString &host, quint16 port)
{
    close();
    m_host = host;
    m_port = port;
    m_error.clear();
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        m_error = socket->errorString();
        // Socket errors never raise a dialog: the cycle notices a silent controller by its waits.
        qCInfo(lcController).noquote() << "controller" << QStringLiteral("%1:%2").arg(m_host).arg(m_port) << ":"
                                       << m_error;
    });
    connect(socket, &QAbstractSocket::connected, this, [this, socket] {
        const quint64 id = m_nextId++;
        qCInfo(lcController).noquote() << "connected to controller" << QStringLiteral("%1:%2").arg(m_host).arg(m_port);
        auto *c = new ControllerConnection(
            socket, MessageFramer::Layout::Aplipack, id, m_queue ? m_queue : &m_discard, this);
        m_connection = c;
        connect(c, &ControllerConnection::messageQueued, this, &ControllerClient::messageQueued);
        connect(c, &ControllerConnection::gone, this, [this] {
            m_socket = nullptr;
            emit disconnected();
        });
        emit connected();
    });
    socket->connectToHost(host, port);
}

bool ControllerClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QAbstractSocket::SocketState ControllerClient::state() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

bool ControllerClient::waitForConnected(int ms)
{
    return m_socket && m_socket->waitForConnected(ms);
}

void ControllerClient::close()
{
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->abort();
    } else if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_connection = nullptr;
    m_socket = nullptr;
}
