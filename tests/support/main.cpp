// Test programs run on Qt's offscreen platform, with the module's regional format, in a temporary
// folder and against a database of their own.
#include "Dialogs.h"
#include "GeraEtiquetaProducao.h"
#include "Modulo.h"
#include "TestDatabase.h"
#include "TestProcess.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {
class DatabaseEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { testdb::setUp(); }
    void TearDown() override { testdb::tearDown(); }
};
// Every test starts from the demo plant: when one process runs several tests, the database is
// replaced between them. Label jobs a test started end with it, before its database goes.
class FreshDatabasePerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        if (m_started++)
            testdb::reset();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        labels::TGeraEtiquetaTesteira::TerminaTodas();
        labels::TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(30000));
    }
    int m_started = 0;
};
} // namespace

int main(int argc, char **argv)
{
    const testprocess::OwnFolder folder(argv[0]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    modulo::carregar();
    ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDatabasePerTest);
    return RUN_ALL_TESTS();
}
