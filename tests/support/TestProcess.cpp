// A test process's own temporary folder, with TMPDIR and the state folder pointed into it.
#include "TestProcess.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace testprocess {

namespace {

QString folderTemplate(const char *program)
{
    const QString name = QFileInfo(QFile::decodeName(program)).fileName();
    return QDir(QDir::tempPath())
        .filePath((name.isEmpty() ? QStringLiteral("test") : name) + QStringLiteral("-XXXXXX"));
}

} // namespace

OwnFolder::OwnFolder(const char *program) : m_dir(folderTemplate(program))
{
    if (!m_dir.isValid()) {
        std::fprintf(stderr, "cannot make the test's temporary folder %s: %s\n", qPrintable(folderTemplate(program)),
            qPrintable(m_dir.errorString()));
        std::exit(1);
    }
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    const QString state = m_dir.filePath(QStringLiteral("state"));
    QDir().mkpath(state);
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    // Only a service run under systemd has it; a test never uses the machine's.
    qunsetenv("STATE_DIRECTORY");
}

} // namespace testprocess
