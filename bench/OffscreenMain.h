// The main() of a benchmark program that draws: the offscreen platform, one application object of
// the given class (QGuiApplication or QApplication), then every benchmark asked for.
#pragma once
#include <benchmark/benchmark.h>

#include <QByteArray>

#define BV_OFFSCREEN_BENCH_MAIN(AppClass)                                                                              \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        AppClass app(argc, argv);                                                                                      \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
