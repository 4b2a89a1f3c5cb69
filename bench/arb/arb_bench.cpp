// The arbitrage chart's windowless work: two legs' answers of 10,000 daily bars each taken, paired by
// time and combined as a ratio, against the least any merge must do: the two legs' bars copied out of
// their answers. "ratio" is the first time over the second, same run.
// Measured limit (goal 4 not met: 14-25 on 8 cores under a load of 23-28, too noisy to rank the change
// that combines each run of pairs right after copying it instead of zero-filling the combined bars and
// filling them in a second pass). Profile of this benchmark (perf, -g): memmove 33 % (the series' copy of
// each answer and the merge's copies of both legs into the aligned A and B arrays, plus the bare side's
// two copies), CArbCombo::Merge self 23 % (36 % of it on the first store into each fresh page of the
// combined bars: a page fault, the divisions around it cost little), kernel page faults 10-15 %,
// CKLineSeries::StoreBars 6-10 % (the look for bars to repair), the calendar look for legs a day apart
// (LocalOffsetsAt, CompareArbTime) 5 %. The program keeps each leg's bars, both legs aligned and the
// combined bars: five arrays against the bare side's two, allocated afresh each time as a new chart is.
#include "bench/Goal.h"
#include "charts/core/ArbCore.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 10000;

// a futures leg's answer of n daily bars ending at the newest one (bit 0, with the volume word); every
// seventh day one leg has no bar, so that the pairing has gaps to step over
std::string LegAnswer(WORD serial, int n, unsigned seed, int skipEvery)
{
    std::string p(12, '\0');
    const WORD t = 0xC99D;
    std::memcpy(&p[0], &t, 2);
    std::memcpy(&p[8], &serial, 2);
    int price = 35000, taken = 0;
    std::string bars;
    const std::int32_t t0 = static_cast<std::int32_t>(DateToTime(19900102));
    for (int i = 0; i < n + n / 5; ++i) {
        seed = seed * 1103515245u + 12345u;
        price = std::max(1000, price + static_cast<int>((seed >> 16) % 201) - 100);
        if (skipEvery && i % skipEvery == skipEvery - 1)
            continue;
        if (taken == n)
            break;
        const Bar b{t0 + i * 86400, price, price + 80, price - 80, price + 10, 100 + static_cast<int>(seed % 50), 0};
        bars.append(reinterpret_cast<const char*>(&b), sizeof b);
        ++taken;
    }
    const SHORT k = static_cast<SHORT>(std::min(taken, 32767));
    std::memcpy(&p[10], &k, 2);
    p += bars;
    p.append(4, '\0');
    return p;
}

void Prepare(CKLineSeries& s)
{
    s.m_bMarket = 0x30;
    s.m_bMarketFlag = 1;
    s.m_nPeriod = PERIOD_DAY;
}

void BM_TwoLegsMergedAsRatioVsTwoLegsCopied(benchmark::State& state)
{
    const std::string a = LegAnswer(2, kBars, 7, 0), b = LegAnswer(3, kBars, 11, 7);
    ArbSetting def{};
    def.bMode = 1;
    double tArb = 0, tTwo = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        tArb += TimedSeconds([&] {
            CArbCombo c;
            for (ArbLeg& l : c.m_legs)
                Prepare(l.series);
            c.Reset(PERIOD_DAY);
            c.m_k = MakeArbCoeffs(def, 1, 0, 1, 0, 0, 0);
            const std::string* answers[2] = {&a, &b};
            for (int k = 0; k < 2; ++k) {
                const WORD serial = static_cast<WORD>(2 + k);
                c.m_legs[k].wReqSeq = serial;
                c.m_legs[k].series.AddRequest(serial);
                c.TakeLegAnswer(reinterpret_cast<const BYTE*>(answers[k]->data()), answers[k]->size(), nullptr, nullptr,
                                0x7FFFFFFF);
            }
            c.Merge();
            made = c.m_aC.size();
            benchmark::DoNotOptimize(c.m_aC.data());
        });
        tTwo += TimedSeconds([&] {
            std::vector<Bar> legs[2];
            for (int k = 0; k < 2; ++k) {
                const std::string& ans = k == 0 ? a : b;
                SHORT count = 0;
                std::memcpy(&count, ans.data() + 10, 2);
                legs[k].resize(static_cast<std::size_t>(count));
                std::memcpy(legs[k].data(), ans.data() + 12, legs[k].size() * sizeof(Bar));
            }
            benchmark::DoNotOptimize(legs[0].data());
            benchmark::DoNotOptimize(legs[1].data());
        });
    }
    state.counters["combined_bars"] = static_cast<double>(made);
    state.counters["merge_us"] = tArb * 1e6 / static_cast<double>(state.iterations());
    state.counters["copies_us"] = tTwo * 1e6 / static_cast<double>(state.iterations());
    ReportRatio(state, "ratio", tArb / tTwo, 4.0);
}
BENCHMARK(BM_TwoLegsMergedAsRatioVsTwoLegsCopied)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();
