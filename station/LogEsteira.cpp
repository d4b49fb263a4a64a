#include "LogEsteira.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int criaExclusivo(const QByteArray &caminho)
{
    return ::open(caminho.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

QString textoErrno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString EscapaControle(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    for (QChar c : texto) {
        const ushort u = c.unicode();
        if (u < 32 || u == 127)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

TLogEsteira::TLogEsteira(const QString &pasta) : m_pasta(pasta)
{
    for (int tentativa = 0; tentativa < 20 && m_fd < 0; ++tentativa) {
        m_temporario
            = QDir(m_pasta).filePath(QStringLiteral(".logEsteira_%1_%2.tmp")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        m_fd = criaExclusivo(QFile::encodeName(m_temporario));
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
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
    QByteArray bytes = linha.toUtf8();
    bytes += '\n';
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + feito, size_t(bytes.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_erro = textoErrno();
            return;
        }
        feito += n;
    }
}

QString TLogEsteira::fecha(const QString &nomeFinal)
{
    if (m_fd < 0)
        return QString();
    ::close(m_fd);
    m_fd = -1;
    const QByteArray origem = QFile::encodeName(m_temporario);
    const QFileInfo nome(QDir(m_pasta).filePath(nomeFinal));
    for (int n = 0; n < 1000; ++n) {
        const QString destino = n == 0
            ? nome.filePath()
            : QDir(m_pasta).filePath(QStringLiteral("%1_%2.%3").arg(nome.completeBaseName()).arg(n).arg(nome.suffix()));
        // A name that exists (a file, a planted link, anything) is never replaced.
        if (::renameat2(
                AT_FDCWD, origem.constData(), AT_FDCWD, QFile::encodeName(destino).constData(), RENAME_NOREPLACE)
            == 0)
            return destino;
        if (errno != EEXIST) {
            m_erro = textoErrno();
            break;
        }
    }
    ::unlink(origem.constData());
    if (m_erro.isEmpty())
        m_erro = QStringLiteral("no free name for %1").arg(nomeFinal);
    return QString();
}
