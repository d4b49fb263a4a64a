#pragma once

// The simulator's label printer: a raw TCP printer that saves each job and answers host status.
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace sim {

// How the sink treats a connection: take the job; close it at once (a printer that refuses);
// accept it and never read (a printer that stalls: its receive window is kept at the kernel's
// least, about 1 KB, so a longer label is never wholly acknowledged); not listen at all (a
// printer that is off: connections are refused, the port stays the sink's); take the job but
// hold it unprinted, answering the host-status request (~HS) with the pause flag or the paper-out
// flag set (the held jobs print once the sink accepts again, unless ~JA cancelled them); or take
// and print the job but answer no status request (a printer that speaks no host status).
enum class PrinterBehaviour { Accept, Refuse, Stall, Offline, Paused, PaperOut, Mute };

struct PrinterSinkOptions
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 9100; // 0: any free port
    QString directory; // where the jobs are saved
    QString prefix = QStringLiteral("etiqueta");
    QString extension = QStringLiteral("zpl");
    int jobs = 0; // stop after this many saved jobs; 0: no limit
    int idleMs = 5000; // a connection silent this long ends its job
    PrinterBehaviour behaviour = PrinterBehaviour::Accept;
};

// A raw label printer on TCP (the port-9100 kind): every connection is one job, saved to a file
// of its own when the sender closes (or falls silent). Files are never overwritten: the number
// goes on past names that exist. Like a ZPL printer it answers the host-status request ~HS on the
// connection it came on (three strings framed by STX and ETX) and cancels the jobs it holds on
// ~JA; neither command is part of the job saved.
class PrinterSink : public QObject
{
    Q_OBJECT
public:
    explicit PrinterSink(PrinterSinkOptions options, QObject *parent = nullptr);
    ~PrinterSink() override;

    bool start(QString *error);
    void stop();
    // Changes how later connections are treated, at run time; going offline stops listening
    // (jobs already open are still taken), coming back listens on the same port again. False
    // (error set) when the port cannot be taken again.
    bool setBehaviour(PrinterBehaviour behaviour, QString *error = nullptr);
    PrinterBehaviour behaviour() const { return m_options.behaviour; }
    quint16 port() const { return m_port; }
    int jobsSaved() const { return m_saved; }
    int connections() const { return m_connections; }
    // Host-status requests answered, jobs held (paused or out of paper) and jobs cancelled by ~JA.
    int statusAnswered() const { return m_statusAnswered; }
    int jobsHeld() const { return int(m_held.size()); }
    int jobsCancelled() const { return m_cancelled; }

    // The host-status answer of a printer in that state (ready unless paused or out of paper).
    static QByteArray hostStatus(PrinterBehaviour behaviour);

    // Runs after every saved job with its file and bytes: the place to add a picture of the label
    // (a PNG next to the file) once a renderer exists.
    std::function<void(const QString &file, const QByteArray &job)> afterSave;

signals:
    void listening(const QString &address);
    void jobSaved(int number, const QString &file, qint64 bytes);
    void jobFailed(const QString &error);
    // The job limit was reached.
    void finished();

private:
    struct Job
    {
        QByteArray bytes; // the label's, without the commands the printer acts on at once
        QByteArray pending; // the end of what came, which may be the start of such a command
        QTimer *idle = nullptr;
    };
    void accept();
    bool listen(QString *error);
    void setReceiveWindow();
    void take(QTcpSocket *socket, Job &job, const QByteArray &bytes);
    void save(QTcpSocket *socket);
    void print(const QByteArray &bytes);
    QString nextFile();

    PrinterSinkOptions m_options;
    QTcpServer m_server {this}; // a child, so that it moves along to the sink's thread
    QHash<QTcpSocket *, Job> m_open;
    QList<QByteArray> m_held;
    int m_saved = 0;
    int m_statusAnswered = 0;
    int m_cancelled = 0;
    int m_connections = 0;
    int m_next = 1;
    quint16 m_port = 0;
    bool m_narrowWindow = false;
};

} // namespace sim
