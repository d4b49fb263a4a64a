// The health status file of a headless station: the window's state and today's box counts,
// written whole through a temporary file at most once a second and on a heartbeat.
#include "StatusFile.h"

#include "HostLogging.h"
#include "HostStatements.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString textoErrno(int erro)
{
    return QString::fromLocal8Bit(std::strerror(erro));
}

} // namespace

bool StatusFile::writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // A temporary file of our own beside the target, renamed over it: a reader never sees half
    // a file, and neither name follows a link someone planted (the rename replaces a link at
    // the target instead of writing through it).
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temporary = folder + "/." + QFile::encodeName(target.fileName()) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = textoErrno(errno);
        return false;
    }
    // The mode asked for at creation is narrowed by the umask, never widened; make it exact.
    int failure = ::fchmod(fd, kMode) == 0 ? 0 : errno;
    qsizetype done = 0;
    while (!failure && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            done += n;
    }
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) == 0)
        return true;
    *error = textoErrno(failure ? failure : errno);
    ::unlink(temporary.constData());
    return false;
}

StatusFile::StatusFile(const QString &path, const QSqlDatabase &db, QObject *parent)
    : QObject(parent), m_path(path), m_connection(QStringLiteral("trumo_host_status"))
{
    // A connection of its own: the status query never interleaves with the module's statements,
    // and the database being away shows here whatever the station's session is doing.
    QSqlDatabase::cloneDatabase(db, m_connection);
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    connect(m_pending, &QTimer::timeout, this, &StatusFile::writeNow);
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(kHeartbeatMs);
    connect(m_heartbeat, &QTimer::timeout, this, &StatusFile::request);
    m_heartbeat->start();
}

StatusFile::~StatusFile()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

void StatusFile::attach(QDialog *window)
{
    m_window = window;
    if (auto *status = window->findChild<QLineEdit *>(QStringLiteral("edtprogresso")))
        connect(status, &QLineEdit::textChanged, this, &StatusFile::request);
    if (auto *button = window->findChild<QPushButton *>(QStringLiteral("btnInicio")))
        connect(button, &QPushButton::clicked, this, &StatusFile::request);
    // Every box refreshes the grid.
    if (auto *grid = window->findChild<QTableView *>(QStringLiteral("cxGrid1")))
        connect(grid->model(), &QAbstractItemModel::modelReset, this, &StatusFile::request);
    connect(window, SIGNAL(etiquetasPendentesMudaram(int)), this, SLOT(request()));
    connect(window, SIGNAL(etiquetasAguardandoMudou(int)), this, SLOT(request()));
    request();
}

void StatusFile::request()
{
    if (m_stopped || m_pending->isActive())
        return;
    const qint64 since = m_last.isValid() ? m_last.elapsed() : kMinimumIntervalMs;
    if (since >= kMinimumIntervalMs)
        writeNow();
    else
        m_pending->start(int(kMinimumIntervalMs - since));
}

StatusFile::Day StatusFile::countToday(qint64 line)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen() && !db.open()) {
        qCWarning(lcHostService).noquote() << "status: database unreachable:" << db.lastError().text().simplified();
        return {};
    }
    QSqlQuery q(db);
    q.prepare(QString::fromUtf8(host::sql::StatusToday));
    q.addBindValue(line);
    q.addBindValue(line);
    if (!q.exec() || !q.next()) {
        qCWarning(lcHostService).noquote() << "status: database unreachable:" << q.lastError().text().simplified();
        // A dropped session is opened again at the next write.
        db.close();
        return {};
    }
    Day day;
    day.reachable = true;
    day.boxes = q.value(0).toLongLong();
    day.rejections = q.value(1).toLongLong();
    day.lastBox = q.value(2).toDateTime();
    return day;
}

bool StatusFile::writeNow()
{
    return write(false);
}

bool StatusFile::writeStopped()
{
    m_stopped = true;
    m_heartbeat->stop();
    return write(true);
}

bool StatusFile::write(bool stopped)
{
    m_pending->stop();
    m_last.start();
    QJsonObject o;
    qint64 line = 0;
    if (m_window) {
        const auto *button = m_window->findChild<QPushButton *>(QStringLiteral("btnInicio"));
        const auto *status = m_window->findChild<QLineEdit *>(QStringLiteral("edtprogresso"));
        const auto *lines = m_window->findChild<QComboBox *>(QStringLiteral("DBLookupComboBox1"));
        const auto *date = m_window->findChild<QDateEdit *>(QStringLiteral("cxDateEdit1"));
        // The Portuguese source texts the window keeps beside what it shows in its language.
        const auto original = [](const auto *w) {
            const QVariant v = w->property("textoOriginal");
            return v.isValid() ? v.toString() : w->text();
        };
        const bool running = !stopped && button && original(button) == QLatin1String("Parar");
        o.insert(QStringLiteral("state"), running ? QStringLiteral("running") : QStringLiteral("stopped"));
        o.insert(QStringLiteral("status"), status ? original(status) : QString());
        if (lines && lines->currentIndex() >= 0) {
            line = lines->currentData().toLongLong();
            o.insert(QStringLiteral("line"), line);
            o.insert(QStringLiteral("line_name"), lines->currentText());
        } else {
            o.insert(QStringLiteral("line"), QJsonValue());
        }
        if (date)
            o.insert(QStringLiteral("production_date"), date->date().toString(Qt::ISODate));
        // Owed labels (the operator's to reprint), live labels waiting for the printer, its fault.
        if (const auto *owed = m_window->findChild<QLabel *>(QStringLiteral("lblEtiquetasPendentes"))) {
            o.insert(QStringLiteral("labels_owed"), owed->property("pendentes").toInt());
            o.insert(QStringLiteral("labels_waiting"), owed->property("aguardando").toInt());
            o.insert(QStringLiteral("printer_fault"), owed->property("falhaImpressora").toString());
        }
    } else {
        o.insert(QStringLiteral("state"), stopped ? QStringLiteral("stopped") : QStringLiteral("starting"));
    }
    const Day day = countToday(line);
    if (day.reachable)
        m_day = day;
    o.insert(QStringLiteral("database_reachable"), day.reachable);
    o.insert(QStringLiteral("boxes_today"), m_day.boxes);
    o.insert(QStringLiteral("rejections_today"), m_day.rejections);
    o.insert(QStringLiteral("last_box"),
        m_day.lastBox.isValid() ? QJsonValue(m_day.lastBox.toString(Qt::ISODate)) : QJsonValue());
    o.insert(QStringLiteral("updated"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());

    QString error;
    if (!writeFile(m_path, QJsonDocument(o).toJson(), &error)) {
        qCWarning(lcHostService).noquote() << "status file" << m_path << "not written:" << error;
        return false;
    }
    return true;
}
