// The test programs keep to their own folders: tests that write the station's monitor log, its
// port settings and a label's export file, run as CI runs them, leave nothing in the temporary
// folder they were given.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(OwnFolder, TestsLeaveNothingInTheTemporaryFolderTheyWereGiven)
{
    QTemporaryDir dado;
    ASSERT_TRUE(dado.isValid());
    const struct
    {
        const char *programa;
        const char *filtro;
    } execucoes[] = {
        {TEST_CICLO, "Ciclo.StopWhileWaitingEndsTheThreadWritesTheLogAndNoRecord"},
        {TEST_DEVICES, "ArquivoDePortas.*"},
        {TEST_LABELS, "LabelData.ExportRouteEndToEnd"},
    };
    for (const auto &e : execucoes) {
        SCOPED_TRACE(e.filtro);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dado.path());
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(e.programa), {QStringLiteral("--gtest_filter=") + QString::fromUtf8(e.filtro)});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
        const QStringList deixados
            = QDir(dado.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_TRUE(deixados.isEmpty()) << deixados.join(QLatin1Char(' ')).toStdString();
    }
}
