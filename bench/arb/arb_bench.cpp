// The arbitrage chart's windowless work: two legs' answers of 10,000 daily bars each taken, paired by time and
// combined as a ratio, against the least any merge must do: the two legs' bars copied out of their answers into
// vectors of their own, built from the bytes (nothing zero-filled first). "ratio" is the first time over the second
// on this thread's CPU time (on wall time other load on the machine decided it: 1-32 over 19 runs at a load of 20),
// same run, after one untimed round of each; "first_merge_us" is the program's side's cold round: the process's heap
// grown to a merge's size and faulted in (4-73 ms on a virtual machine whose page faults cost 12-20 us each), paid
// once per process, not per chart. 400 rounds: with 50, one round the scheduler stopped moved the mean more than the
// work did.
// Measured limit (goal 4 not met): 8.2-15.7, median 8.8 on 8 cores under a load of 17-21; medians of 400 rounds: the
// program's side takes 137-248 us and the bare side 16-17 us. The floor: a bare loop doing only what no merge can
// skip (both answers copied as the bare side does, then each of the 8,572 pairs' bars written to the aligned A, B
// and C arrays with its four quotients), without pairing, repair look or zero-fill, takes 62 us: 5 times the bare
// side; the combining alone 33 us, bound by the divisions and conversions (each quotient a double division truncated
// as the program truncates it). Profile of this benchmark (perf, -g): CArbCombo::Merge self 50 % (the combining
// about half of it, the stores of the combined bars into lines not yet cached 17 %, the pairing 12 %), memmove 21 %
// (the series' copy of each answer, the bare side's copies), the calendar look for legs a day apart (LocalOffsetsAt,
// CompareArbTime) 12 %, CKLineSeries::StoreBars 6 % (the repair look, four bars at a time), kernel page faults 4 %.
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
    std::size_t made = 0;
    // the program's side: a new combo, as a chart opening makes one, takes both answers and merges them
    auto merged = [&] {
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
    };
    // the bare side: each leg's bars copied straight out of its answer into a vector of their own
    auto copied = [&] {
        std::vector<Bar> legs[2];
        for (int k = 0; k < 2; ++k) {
            const std::string& ans = k == 0 ? a : b;
            SHORT count = 0;
            std::memcpy(&count, ans.data() + 10, 2);
            const Bar* from = reinterpret_cast<const Bar*>(ans.data() + 12);
            legs[k].assign(from, from + count);
        }
        benchmark::DoNotOptimize(legs[0].data());
        benchmark::DoNotOptimize(legs[1].data());
    };
    // one round of each before the timing: the process's heap grows to what a merge needs once (the
    // bare side's copies reuse what the program's side freed, so an untimed round leaves both warm);
    // the program's side's cold round is shown apart
    const double first = CpuSeconds(merged);
    copied();
    double tArb = 0, tTwo = 0;
    for (auto _ : state) {
        tArb += CpuSeconds(merged);
        tTwo += CpuSeconds(copied);
    }
    state.counters["first_merge_us"] = first * 1e6;
    state.counters["combined_bars"] = static_cast<double>(made);
    state.counters["merge_us"] = tArb * 1e6 / static_cast<double>(state.iterations());
    state.counters["copies_us"] = tTwo * 1e6 / static_cast<double>(state.iterations());
    ReportRatio(state, "ratio", tArb / tTwo, 4.0);
}
BENCHMARK(BM_TwoLegsMergedAsRatioVsTwoLegsCopied)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

BENCHMARK_MAIN();
