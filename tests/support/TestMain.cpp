// GoogleTest entry of the windowless tests: one event loop for the whole run, local time pinned to the exchanges' zone
// and the program's clock to the default moment of the tests (tests/support/TestSupport.h).
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // every test runs at a stated moment of the market's week, whatever the hour of the run
    bvtest::PinDefaultMoment();
    // the user's configuration folder (registry store, secret key) of the run, never the real one
    QTemporaryDir userConfig;
    if (!getenv("BV_REGISTRY_FILE") && userConfig.isValid())
        setenv("BV_REGISTRY_FILE", (userConfig.path() + "/registry.ini").toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
