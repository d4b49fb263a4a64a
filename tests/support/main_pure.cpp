// Test programs that need no database (wire texts, parsing, checks, the simulator): Qt's
// offscreen platform, the module's regional format and a temporary folder of their own only.
#include "TestProcess.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    const testprocess::OwnFolder folder(argv[0]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return RUN_ALL_TESTS();
}
