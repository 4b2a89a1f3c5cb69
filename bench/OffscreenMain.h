// The main() of a benchmark program that draws: the offscreen platform (unless one is chosen), the
// market's time zone, one application object of the given class (QGuiApplication or QApplication),
// then every benchmark asked for.
#pragma once
#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdlib>

#define BV_OFFSCREEN_BENCH_MAIN(AppClass)                                                                              \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        setenv("TZ", "Asia/Shanghai", 1);                                                                              \
        AppClass app(argc, argv);                                                                                      \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
