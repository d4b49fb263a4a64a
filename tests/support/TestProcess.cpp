#include "TestProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace testprocess {

namespace {

QString folderTemplate(const char *program)
{
    const QString name = QFileInfo(QFile::decodeName(program)).fileName();
    return QDir(QDir::tempPath())
        .filePath((name.isEmpty() ? QStringLiteral("test") : name) + QStringLiteral("-XXXXXX"));
}

class QtTestChecks : public ::testing::EmptyTestEventListener
{
    // Runs before the result printer's own OnTestEnd (end events go to listeners in reverse), so
    // the test is reported as failed.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (m_reported || !QTest::currentTestFailed())
            return;
        m_reported = true;
        ADD_FAILURE() << "a Qt Test check (QVERIFY, QCOMPARE, QTRY_*) failed in this test; write it as a "
                         "GoogleTest assertion to see which";
    }
    bool m_reported = false;
};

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

void failOnQtTestChecks()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new QtTestChecks);
}

} // namespace testprocess
