// The monitor log files: written a whole line at a time, outages counted, named when the thread
// ends, and old or orphaned files cleared away.
#include "LogEsteira.h"

#include "StationLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Negative means nothing was set, so DiasRetencaoLog goes on to the environment. Atomic, so that
// one thread may set it while another opens a log.
std::atomic<int> g_diasRetencao {-1};

// The process that wrote a temporary file is in its name (".logEsteira_<pid>_<random>.tmp").
bool processoVivo(pid_t pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it
    // does, under another user, so its file is left alone.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

int criaExclusivo(const QByteArray &caminho)
{
    // With O_EXCL a taken name fails with EEXIST, which the constructor answers with another
    // random name.
    return ::open(caminho.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

QString textoErrno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString LinhaMonitor(const QDateTime &quando, const QString &texto)
{
    return quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz")) + QStringLiteral(": ") + EscapaControle(texto);
}

QString EscapaControle(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    for (QChar c : texto) {
        const ushort u = c.unicode();
        // A line feed (10) becomes \x0a and DEL (127) becomes \x7f, two hex digits each.
        if (u < 32 || u == 127)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

int DiasRetencaoLog()
{
    const int definido = g_diasRetencao.load();
    // Zero is a real choice (keep for ever), so it must not fall through to the environment.
    if (definido >= 0)
        return definido;
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("TRUMO_LOG_DIAS", &ok);
    return ok && env >= 0 ? env : kDiasRetencaoLog;
}

void DefineDiasRetencaoLog(int dias)
{
    g_diasRetencao = dias;
}

TLimpezaLog LimpaLogsEsteira(const QString &pasta, int dias, const QDateTime &agora)
{
    static const QRegularExpression temporario(QStringLiteral("^\\.logEsteira_([0-9]+)_[0-9a-f]{8}\\.tmp$"));
    // The optional group matches the suffix fecha adds to a taken name, as in
    // logEsteira01022024_101500_1.doc.
    static const QRegularExpression terminado(QStringLiteral("^logEsteira[0-9]{8}_[0-9]{6}(_[0-9]+)?\\.doc$"));
    TLimpezaLog feito;
    DIR *dir = ::opendir(QFile::encodeName(pasta).constData());
    if (!dir)
        return feito;
    // Names are looked up relative to the opened folder, so the file examined and the file removed
    // are sought in the same directory even if its path changes meanwhile. The descriptor belongs
    // to dir and ends with closedir.
    const int dfd = ::dirfd(dir);
    // For 30 days the limit lies 2,592,000 seconds before agora. The product is widened first
    // because an int would overflow from 24,856 days on.
    const qint64 limite = agora.toSecsSinceEpoch() - qint64(dias) * 86400;
    while (const dirent *e = ::readdir(dir)) {
        const QString nome = QFile::decodeName(e->d_name);
        const auto t = temporario.match(nome);
        // A retention of 0 spares only the finished files; orphaned temporary ones are still
        // cleared.
        const bool antigo = dias > 0 && terminado.match(nome).hasMatch();
        if (!t.hasMatch() && !antigo)
            continue;
        struct stat st = {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        if (t.hasMatch()) {
            bool ok = false;
            const qint64 pid = t.captured(1).toLongLong(&ok);
            // The range is checked before the cast: a pid of 0 would make kill address the process
            // group, and a larger number could be narrowed to some other process.
            if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || processoVivo(pid_t(pid)))
                continue;
        } else if (qint64(st.st_mtim.tv_sec) >= limite) {
            continue;
        }
        if (::unlinkat(dfd, e->d_name, 0) == 0)
            ++(t.hasMatch() ? feito.temporarios : feito.antigos);
        else
            qCWarning(lcStation).noquote() << "monitor log" << nome << "not removed:" << std::strerror(errno);
    }
    ::closedir(dir);
    if (feito.temporarios || feito.antigos)
        qCInfo(lcStation).noquote() << "monitor logs removed from" << pasta << ":" << feito.temporarios
                                    << "left by a killed station," << feito.antigos << "older than" << dias << "days";
    return feito;
}

TLogEsteira::TLogEsteira(const QString &pasta, Escrita escrita)
    : m_pasta(pasta), m_escrita(escrita ? std::move(escrita) : Escrita(::write))
{
    // Logs that other threads of this process have open survive this, since processoVivo counts
    // its own pid as running.
    LimpaLogsEsteira(m_pasta, DiasRetencaoLog());
    for (int tentativa = 0; tentativa < 20 && m_fd < 0; ++tentativa) {
        m_temporario
            = QDir(m_pasta).filePath(QStringLiteral(".logEsteira_%1_%2.tmp")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        m_fd = criaExclusivo(QFile::encodeName(m_temporario));
        // Only a name collision is worth another try; a missing folder or a denied permission
        // would fail the same way under any name.
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    // The object stays usable without a file: escreve and fecha return at once, and erro() gives
    // the reason.
    if (m_fd < 0) {
        m_erro = textoErrno();
        m_temporario.clear();
    }
}

TLogEsteira::~TLogEsteira()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_temporario).constData());
    }
}

void TLogEsteira::escreve(const QString &linha)
{
    if (m_fd < 0)
        return;
    const QDateTime agora = QDateTime::currentDateTime();
    if (m_perdidas > 0) {
        // The hole is told before the first line after it; while that cannot be written, the
        // line cannot either.
        const QString perda = textoDaPerda();
        if (!grava(LinhaMonitor(agora, perda).toUtf8() + '\n')) {
            // The notice was built without this line; the next attempt composes it again with the
            // higher count.
            contaPerdida(agora);
            return;
        }
        qCInfo(lcStation).noquote() << "monitor log" << m_temporario << "written again:" << perda;
        m_perdidas = 0;
    }
    // The notice is already in the file, so a failure here starts a new outage with this line as
    // its first.
    if (!grava(linha.toUtf8() + '\n'))
        contaPerdida(agora);
}

// The whole of `bytes` after the file's last whole line, or nothing of it.
bool TLogEsteira::grava(const QByteArray &bytes)
{
    // While the fragment cannot be cut off nothing is written, or the new bytes would be joined to
    // it.
    if (m_linhaPartida && !cortaLinhaPartida())
        return false;
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        // A write may take only part: if 60 of 100 bytes go through, the next round sends the
        // other 40.
        const ssize_t n = m_escrita(m_fd, bytes.constData() + feito, size_t(bytes.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, otherwise the loop might never end.
        if (n <= 0) {
            m_erro = n < 0 ? textoErrno() : QStringLiteral("nothing written");
            if (feito > 0) {
                m_linhaPartida = true;
                // If this cut fails the flag stays set, and the next grava or fecha tries again.
                cortaLinhaPartida();
            }
            return false;
        }
        feito += n;
    }
    // Grows only once all the bytes are in, so it is always a length the file can be cut back to.
    m_tamanho += bytes.size();
    return true;
}

// Takes off what a failed write left of its line, so that the next line starts a line of its own.
bool TLogEsteira::cortaLinhaPartida()
{
    // Truncating does not move the write position. With 500 good bytes and 60 of a broken line,
    // the next write would start at 560 and leave 60 zero bytes in between.
    if (::ftruncate(m_fd, off_t(m_tamanho)) != 0 || ::lseek(m_fd, off_t(m_tamanho), SEEK_SET) != off_t(m_tamanho)) {
        m_erro = textoErrno();
        return false;
    }
    m_linhaPartida = false;
    return true;
}

void TLogEsteira::contaPerdida(const QDateTime &quando)
{
    // The start and cause are fixed by the first loss, and the warning is given once per outage;
    // later losses only move the count and the end time.
    if (m_perdidas == 0) {
        m_primeiraPerdida = quando;
        m_causaPerda = m_erro;
        qCWarning(lcStation).noquote() << "monitor log" << m_temporario << "not written:" << m_erro
                                       << "- the lines lost are counted until it can be written again";
    }
    ++m_perdidas;
    m_ultimaPerdida = quando;
}

QString TLogEsteira::textoDaPerda() const
{
    const QString formato = QStringLiteral("HH:mm:ss.zzz");
    if (m_perdidas == 1)
        return QStringLiteral("1 linha do monitor perdida às %1: %2")
            .arg(m_primeiraPerdida.toString(formato), m_causaPerda);
    // The cause goes in with the last, multi-argument call, so a percent sign in it is not taken
    // for a placeholder.
    return QStringLiteral("%1 linhas do monitor perdidas entre %2 e %3: %4")
        .arg(m_perdidas)
        .arg(m_primeiraPerdida.toString(formato), m_ultimaPerdida.toString(formato), m_causaPerda);
}

QString TLogEsteira::fecha(const QString &nomeFinal)
{
    if (m_fd < 0)
        return QString();
    // An outage that lasted to the end: said in the warning log, and in the file if it takes it.
    QString perda;
    if (m_perdidas > 0) {
        perda = textoDaPerda();
        // The result can be ignored: perda keeps the text for the warnings below, whether or not
        // the file takes it.
        grava(LinhaMonitor(QDateTime::currentDateTime(), perda).toUtf8() + '\n');
        m_perdidas = 0;
    }
    if (m_linhaPartida)
        cortaLinhaPartida();
    ::close(m_fd);
    // From here the destructor leaves the file alone, and a second fecha returns an empty name.
    m_fd = -1;
    // Cleared so that an error found after the loop can only come from the renaming.
    m_erro.clear();
    const QByteArray origem = QFile::encodeName(m_temporario);
    const QFileInfo nome(QDir(m_pasta).filePath(nomeFinal));
    // The plain name is tried first, then _1 to _999 before the extension.
    for (int n = 0; n < 1000; ++n) {
        const QString destino = n == 0
            ? nome.filePath()
            : QDir(m_pasta).filePath(QStringLiteral("%1_%2.%3").arg(nome.completeBaseName()).arg(n).arg(nome.suffix()));
        // A name that exists (a file, a planted link, anything) is never replaced.
        if (::renameat2(
                AT_FDCWD, origem.constData(), AT_FDCWD, QFile::encodeName(destino).constData(), RENAME_NOREPLACE)
            == 0) {
            if (!perda.isEmpty())
                qCWarning(lcStation).noquote() << "monitor log" << destino << "is missing lines:" << perda;
            return destino;
        }
        if (errno != EEXIST) {
            m_erro = textoErrno();
            break;
        }
    }
    ::unlink(origem.constData());
    // Still empty means that every name tried was taken, since any other rename error was
    // recorded.
    if (m_erro.isEmpty())
        m_erro = QStringLiteral("no free name for %1").arg(nomeFinal);
    if (!perda.isEmpty())
        qCWarning(lcStation).noquote() << "monitor log" << nomeFinal << "not kept, and it was missing lines:" << perda;
    return QString();
}
