// Safe label files: the private temporary folder, files created only where none existed, and reads
// that never follow a symbolic link.
#include "ArquivoSeguro.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace labels {

namespace {

QString erroSistema(int codigo)
{
    // strerror answers in the encoding of the process's locale, so the text is decoded as local
    // 8-bit.
    return QString::fromLocal8Bit(std::strerror(codigo));
}

} // namespace

// When this returns, the path is a real folder owned by the effective user and closed to group and
// others; otherwise it throws. CriaArquivoExclusivo and LeArquivoSeguro depend on such a folder,
// since O_NOFOLLOW covers only the last part of a path.
void GarantePastaPrivada(const QString &pasta)
{
    // Drops a trailing slash, with which lstat would follow a link instead of describing it.
    QString caminho = QDir::cleanPath(pasta);
    const QByteArray nativo = QFile::encodeName(caminho);
    struct stat st
    {
    };
    if (::lstat(nativo.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw trumo::Error(QStringLiteral("Pasta %1 inacessível: %2").arg(caminho, erroSistema(errno)));
        const QString pai = QFileInfo(caminho).path();
        if (!QDir().mkpath(pai))
            throw trumo::Error(QStringLiteral("Pasta %1 não pôde ser criada").arg(pai));
        // EEXIST is accepted because another process may have created the folder since the first
        // lstat; the second lstat then makes the checks below judge what is really there.
        if (::mkdir(nativo.constData(), 0700) != 0 && errno != EEXIST)
            throw trumo::Error(QStringLiteral("Pasta %1 não pôde ser criada: %2").arg(caminho, erroSistema(errno)));
        if (::lstat(nativo.constData(), &st) != 0)
            throw trumo::Error(QStringLiteral("Pasta %1 inacessível: %2").arg(caminho, erroSistema(errno)));
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw trumo::Error(QStringLiteral("Pasta %1 não é uma pasta (atalho ou arquivo plantado)").arg(caminho));
    if (st.st_uid != ::geteuid())
        throw trumo::Error(QStringLiteral("Pasta %1 pertence a outro usuário").arg(caminho));
    // Mode 0755 leaves 0055 under the mask and is tightened to 0700; mode 0700 leaves 0 and needs
    // no call.
    if ((st.st_mode & 0077) != 0 && ::chmod(nativo.constData(), 0700) != 0)
        throw trumo::Error(QStringLiteral("Pasta %1 aberta a outros usuários: %2").arg(caminho, erroSistema(errno)));
}

std::unique_ptr<QFile> CriaArquivoExclusivo(const QString &caminho, QString *erro)
{
    const QByteArray nativo = QFile::encodeName(caminho);
    // O_EXCL makes the test for an existing name and the creation a single step, and fails on a
    // link too.
    const int fd = ::open(nativo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (erro)
            *erro = erroSistema(errno);
        return nullptr;
    }
    auto arquivo = std::make_unique<QFile>(caminho);
    // Once opened, the QFile owns the descriptor and closes it when destroyed; if opening fails it
    // must be closed by hand.
    if (!arquivo->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (erro)
            *erro = arquivo->errorString();
        return nullptr;
    }
    return arquivo;
}

// Acesso means that the file could not be opened or is not a regular one; Leitura, that reading
// broke off, when dados may hold a part.
LeituraArquivo LeArquivoSeguro(const QString &caminho, QByteArray *dados, QString *erro)
{
    dados->clear();
    const QByteArray nativo = QFile::encodeName(caminho);
    const int fd = ::open(nativo.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (erro)
            *erro = erroSistema(errno);
        return LeituraArquivo::Acesso;
    }
    struct stat st
    {
    };
    // Checks the open descriptor, not the name, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (erro)
            *erro = QStringLiteral("não é um arquivo comum");
        return LeituraArquivo::Acesso;
    }
    QFile arquivo;
    if (!arquivo.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (erro)
            *erro = arquivo.errorString();
        return LeituraArquivo::Acesso;
    }
    *dados = arquivo.readAll();
    // readAll has no failure result of its own; an empty file is still Ok.
    if (arquivo.error() != QFileDevice::NoError) {
        if (erro)
            *erro = arquivo.errorString();
        return LeituraArquivo::Leitura;
    }
    return LeituraArquivo::Ok;
}

// A link whose target is gone counts as existing, which agrees with CriaArquivoExclusivo refusing
// that name.
bool NomeExiste(const QString &caminho)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(caminho).constData(), &st) == 0;
}

} // namespace labels
