// GoogleTest entry of the windowless tests: one event loop for the whole run, local time pinned to the exchanges' zone.
#include <QCoreApplication>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
