// Adjusting 10,000 day bars over a stock's ex-rights events (forward and backward), as a ratio to
// copying the same bars in the same run, the two sides alternated.
#include "bench/Goal.h"
#include "charts/core/ExRights.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// 10,000 weekday bars from 1990 on and two events a year, as an old share carries them
void MakeData(std::vector<Bar>& bars, ExRights& exr)
{
    std::vector<FhkgEventSpec> events;
    // Steps one day at a time from the start date, skipping Saturdays and Sundays by local
    // weekday; the bar count, not the date, ends the loop.
    for (std::time_t t = DateToTime(19900102); bars.size() < 10000; t += 86400) {
        std::tm tm{};
        localtime_r(&t, &tm);
        if (tm.tm_wday == 0 || tm.tm_wday == 6)
            continue;
        const int i = static_cast<int>(bars.size());
        bars.push_back({static_cast<std::int32_t>(DayStart(t)), 10000 + i % 500, 10300 + i % 500, 9800 + i % 500,
                        10100 + i % 500, 5000, 9000});
        // Events fall on bars 60, 185, 310 and so on; every other one (60, 310, ...) takes the
        // first item list, the rest the second.
        if (i % 125 == 60)
            events.push_back({0x00, static_cast<std::uint32_t>(TimeToDate(t)),
                              i % 250 == 60 ? std::vector<FhkgItemSpec>{{0x03, 2.0f}, {0x20, 1.0f}}
                                            : std::vector<FhkgItemSpec>{{0x11, 1.5f}, {0x30, 6.0f}}});
    }
    std::string dat, idx;
    // The files are built and then parsed back; the first FhkgIdxEntry of idx gives the event and
    // item counts that ParseExRightsBlock reads from dat.
    BuildFhkgFiles({{"600000", events}}, dat, idx);
    FhkgIdxEntry e{};
    std::memcpy(&e, idx.data(), sizeof e);
    ParseExRightsBlock(reinterpret_cast<const BYTE*>(dat.data()), dat.size(), e.nEvents, e.nItems, 1000, exr);
}

void Run(benchmark::State& state, int mode)
{
    std::vector<Bar> bars, out(10000), copy(10000);
    ExRights exr;
    MakeData(bars, exr);
    using clock = std::chrono::steady_clock;
    double adjustNs = 0, copyNs = 0;
    // Each iteration times the copy, then the adjustment; DoNotOptimize and ClobberMemory keep
    // either write from being dropped or moved past its clock read.
    for (auto _ : state) {
        auto t0 = clock::now();
        std::memcpy(copy.data(), bars.data(), bars.size() * sizeof(Bar));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto t1 = clock::now();
        AdjustBars(bars.data(), static_cast<int>(bars.size()), out.data(), exr.aRecs, mode);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        auto t2 = clock::now();
        copyNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        adjustNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Summed adjust time over summed copy time, so the iteration count cancels out.
    ReportRatio(state, "ratio", adjustNs / copyNs);
    state.counters["events"] = static_cast<double>(exr.aRecs.size());
}

void BM_AdjustForward(benchmark::State& state) { Run(state, ADJUST_FORWARD); }
void BM_AdjustBackward(benchmark::State& state) { Run(state, ADJUST_BACKWARD); }
BENCHMARK(BM_AdjustForward)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdjustBackward)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
