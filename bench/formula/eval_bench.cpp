// MACD(12,26,9) through the formula evaluator against a hand-written loop over the same bars.
// "ratio" is evaluator time / loop time, measured in the same run.
#include "formula/FormulaEval.h"
#include "formula/FormulaParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

std::vector<BARRECORD> Bars(int n)
{
    std::vector<BARRECORD> b(n);
    unsigned s = 7;
    int close = 150000;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        close = std::max(1000, close + static_cast<int>((s >> 16) % 2001) - 1000);
        b[i] = BARRECORD{i * 60, close, close + 100, close - 100, close, 1000, 0};
    }
    return b;
}

std::vector<BYTE> MacdBlob()
{
    CFormula f;
    const char* names[] = {"SHORT", "LONG", "MID"};
    const float values[] = {12, 26, 9};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(f.m_header.aParams[i].szName, names[i]);
        f.m_header.aParams[i].fMax = 200;
        f.m_header.aParams[i].fDefault = f.m_header.aParams[i].fCurrent = values[i];
    }
    CompileFormula(f, "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);DEA:EMA(DIF,MID);MACD:(DIF-DEA)*2,COLORSTICK;", 0, nullptr);
    std::vector<BYTE> blob;
    f.Flatten(blob);
    return blob;
}

// The same values by hand: EMAs seeded with the mean of their first N bars, lines as floats.
double HandMacd(const std::vector<BARRECORD>& b, std::vector<float>& dif, std::vector<float>& dea,
                std::vector<float>& macd)
{
    const int n = static_cast<int>(b.size());
    double e12 = 0, e26 = 0, d = 0;
    for (int j = 0; j < n; ++j) {
        const double c = b[j].nClose / 100.0;
        if (j < 11)
            e12 += c;
        else if (j == 11)
            e12 = (e12 + c) / 12;
        else
            e12 += (c - e12) * (2.0 / 13);
        if (j < 25)
            e26 += c;
        else if (j == 25)
            e26 = (e26 + c) / 26;
        else
            e26 += (c - e26) * (2.0 / 27);
        dif[j] = j < 25 ? FLT_MAX : static_cast<float>(e12 - e26);
        if (j >= 25) {
            if (j < 33)
                d += dif[j];
            else if (j == 33)
                d = (d + dif[j]) / 9;
            else
                d += (dif[j] - d) * (2.0 / 10);
        }
        dea[j] = j < 33 ? FLT_MAX : static_cast<float>(d);
        macd[j] = j < 33 ? FLT_MAX : (dif[j] - dea[j]) * 2;
    }
    return macd[n - 1];
}

template <class Fn>
double Seconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MacdWhole(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<BARRECORD> bars = Bars(n);
    const std::vector<BYTE> blob = MacdBlob();
    CFormulaEval e;
    if (!e.Init(blob.data(), blob.size())) {
        state.SkipWithError("formula did not compile");
        return;
    }
    e.SetupLines("MACD", 0);
    e.SetBarCount(n);
    std::vector<float> dif(n), dea(n), macd(n);
    double tEval = 0, tLoop = 0;
    for (auto _ : state) {
        tEval += Seconds([&] { e.Calc(bars.data(), 0, n); });
        tLoop += Seconds([&] { benchmark::DoNotOptimize(HandMacd(bars, dif, dea, macd)); });
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = tEval / tLoop;
}
BENCHMARK(BM_MacdWhole)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One new bar after a full calculation: only that bar is computed, continuing the EMAs.
void BM_MacdAppendBar(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<BARRECORD> bars = Bars(n + 1);
    const std::vector<BYTE> blob = MacdBlob();
    CFormulaEval e;
    if (!e.Init(blob.data(), blob.size())) {
        state.SkipWithError("formula did not compile");
        return;
    }
    e.SetupLines("MACD", 0);
    e.SetBarCount(n);
    e.Calc(bars.data(), 0, n);
    e.SetBarCount(n + 1);
    double tEval = 0;
    for (auto _ : state)
        tEval += Seconds([&] { e.Calc(bars.data(), n, n + 1); });
    // baseline: the hand loop's cost of one bar (whole run / bars)
    std::vector<float> dif(n + 1), dea(n + 1), macd(n + 1);
    const double tLoopBar = Seconds([&] { benchmark::DoNotOptimize(HandMacd(bars, dif, dea, macd)); }) / (n + 1);
    const double perBar = tEval / static_cast<double>(state.iterations());
    state.counters["us_per_append"] = perBar * 1e6;
    state.counters["ratio"] = perBar / tLoopBar;
}
BENCHMARK(BM_MacdAppendBar)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
