// Common formulas (MA, EMA, MACD with and without a line between its lines, KDJ, RSI, BOLL, a user
// formula mixing them) through the formula evaluator against hand-written loops computing the same
// values over the same bars, one pass each, the way a demanding reader writes them: averages over a
// window keep a running sum (whose last bits may differ from re-summing the window, as the evaluator
// does; the values are compared within a tolerance). "ratio" is evaluator time / loop time, measured
// in the same run.
#include "bench/Goal.h"
#include "formula/FormulaEval.h"
#include "formula/FormulaParser.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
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
        const int up = static_cast<int>((s >> 8) % 150), down = static_cast<int>((s >> 12) % 150);
        b[i] = BARRECORD{i * 60, close, close + up, close - down, close, 500 + static_cast<int>(s % 1000), 0};
    }
    return b;
}

// A compiled formula with its parameters (name, value).
std::vector<BYTE> Blob(const char* source, std::initializer_list<std::pair<const char*, float>> params)
{
    CFormula f;
    int i = 0;
    for (const auto& [name, value] : params) {
        std::strcpy(f.m_header.aParams[i].szName, name);
        f.m_header.aParams[i].fMax = 500;
        f.m_header.aParams[i].fDefault = f.m_header.aParams[i].fCurrent = value;
        ++i;
    }
    std::vector<BYTE> blob;
    if (CompileFormula(f, source, 0, nullptr) != 0)
        return blob;
    f.Flatten(blob);
    return blob;
}

constexpr float kNone = FLT_MAX;

inline float F(double v) { return v >= FLT_MAX ? FLT_MAX : (v <= -FLT_MAX ? -FLT_MAX : static_cast<float>(v)); }

// An exponential average seeded with the mean of its first N values (j counts from its first value).
inline void SeededEma(double& e, int j, int N, double x)
{
    if (j < N - 1)
        e += x;
    else if (j == N - 1)
        e = (e + x) / N;
    else
        e += (x - e) * (2.0 / (N + 1));
}

// The values of the hand loops: the same recurrences and windows as the evaluator's functions, one
// pass over the bars, every line stored as the evaluator stores it (floats).
struct Lines {
    std::vector<std::vector<float>> v;
    std::vector<double> work; // a loop's own series, allocated once like the evaluator's
    Lines(int lines, int n) : v(lines, std::vector<float>(n, kNone)), work(n) {}
};

double Close(const BARRECORD& b) { return b.nClose / 100.0; }

void HandMa(const std::vector<BARRECORD>& b, Lines& out)
{
    const int n = static_cast<int>(b.size());
    const int N[4] = {5, 10, 20, 60};
    double* c = out.work.data();
    double sum[4] = {};
    for (int i = 0; i < n; ++i) {
        c[i] = Close(b[i]);
        for (int k = 0; k < 4; ++k) {
            sum[k] += i >= N[k] ? c[i] - c[i - N[k]] : c[i];
            if (i + 1 >= N[k])
                out.v[k][i] = F(sum[k] / N[k]);
        }
    }
}

void HandEma(const std::vector<BARRECORD>& b, Lines& out)
{
    const int n = static_cast<int>(b.size());
    double e = 0;
    for (int i = 0; i < n; ++i) {
        SeededEma(e, i, 12, Close(b[i]));
        if (i >= 11)
            out.v[0][i] = F(e);
    }
}

// MACD(12,26,9); with bExtra a line between DIF and DEA (HIGH-LOW) is computed too
void HandMacdLines(const std::vector<BARRECORD>& b, Lines& out, bool bExtra)
{
    const int n = static_cast<int>(b.size());
    float* dif = out.v[0].data();
    float* x = bExtra ? out.v[1].data() : nullptr;
    float* dea = out.v[bExtra ? 2 : 1].data();
    float* macd = out.v[bExtra ? 3 : 2].data();
    double e12 = 0, e26 = 0, d = 0;
    for (int j = 0; j < n; ++j) {
        const double c = Close(b[j]);
        if (x)
            x[j] = F(b[j].nHigh / 100.0 - b[j].nLow / 100.0);
        SeededEma(e12, j, 12, c);
        SeededEma(e26, j, 26, c);
        if (j < 25)
            continue;
        dif[j] = F(e12 - e26);
        SeededEma(d, j - 25, 9, dif[j]);
        if (j < 33)
            continue;
        dea[j] = F(d);
        macd[j] = F((static_cast<double>(dif[j]) - dea[j]) * 2);
    }
}

// KDJ(9,3,3)
void HandKdj(const std::vector<BARRECORD>& b, Lines& out)
{
    const int n = static_cast<int>(b.size());
    constexpr int N = 9;
    double k = 0, d = 0;
    for (int i = 0; i < n; ++i) {
        if (i + 1 < N)
            continue;
        double hh = b[i - N + 1].nHigh / 100.0, ll = b[i - N + 1].nLow / 100.0;
        for (int j = i - N + 2; j <= i; ++j) {
            hh = std::max(hh, b[j].nHigh / 100.0);
            ll = std::min(ll, b[j].nLow / 100.0);
        }
        const double range = hh - ll;
        const double rsv = range == 0.0 ? 0 : (Close(b[i]) - ll) / range * 100;
        out.v[0][i] = F(rsv); // a hidden variable with a warm-up is drawn too
        k = i == N - 1 ? rsv : (1 * rsv + (3 - 1) * k) / 3;
        out.v[1][i] = F(k);
        d = i == N - 1 ? out.v[1][i] : (1 * static_cast<double>(out.v[1][i]) + (3 - 1) * d) / 3;
        out.v[2][i] = F(d);
        out.v[3][i] = F(3 * static_cast<double>(out.v[1][i]) - 2 * static_cast<double>(out.v[2][i]));
    }
}

// RSI(6,12,24)
void HandRsi(const std::vector<BARRECORD>& b, Lines& out)
{
    const int n = static_cast<int>(b.size());
    const int N[3] = {6, 12, 24};
    double up[3] = {}, all[3] = {};
    for (int i = 1; i < n; ++i) {
        // LC and the arguments of the averages are variables with a warm-up: drawn lines, read back
        // as the floats they are drawn with
        out.v[0][i] = F(Close(b[i - 1]));
        const double diff = Close(b[i]) - static_cast<double>(out.v[0][i]);
        const double u = F(diff < 0 ? 0 : diff), a = F(std::fabs(diff));
        for (int k = 0; k < 3; ++k) {
            // an average is seeded at the end of its warm-up: its argument's (2) and its count's
            if (i < N[k])
                continue;
            if (i == N[k]) {
                up[k] = u;
                all[k] = a;
            } else {
                up[k] = (u + (N[k] - 1) * up[k]) / N[k];
                all[k] = (a + (N[k] - 1) * all[k]) / N[k];
            }
            out.v[k + 1][i] = F(all[k] == 0.0 ? 0 : up[k] / all[k] * 100);
        }
    }
}

// BOLL(20)
void HandBoll(const std::vector<BARRECORD>& b, Lines& out)
{
    const int n = static_cast<int>(b.size());
    constexpr int N = 20;
    double* c = out.work.data();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        c[i] = Close(b[i]);
        sum += i >= N ? c[i] - c[i - N] : c[i];
        if (i + 1 < N)
            continue;
        const double m = sum / N;
        double S = 0;
        for (int j = i - N + 1; j <= i; ++j)
            S += (c[j] - m) * (c[j] - m);
        const double sd = std::sqrt(S / (N - 1));
        const float mid = F(m);
        out.v[0][i] = mid;
        out.v[1][i] = F(mid + 2 * sd);
        out.v[2][i] = F(mid - 2 * sd);
    }
}

// A user's formula of 20 lines mixing the common ones (averages, MACD, KDJ, RSI, bands, ratios)
constexpr const char* kUserFormula =
    "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);"
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;"
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;"
    "LC:=REF(CLOSE,1);RSI:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;"
    "MID:MA(CLOSE,20);UB:MID+2*STD(CLOSE,20);LB:MID-2*STD(CLOSE,20);"
    "BIAS:(CLOSE-MA5)/MA5*100;VMA:MA(VOL,5);VR:VOL/VMA;HL:HIGH-LOW;ATR:MA(HL,14);AMP:HL/LC*100;";

// The same 20 lines in one pass; a line that a later line reads is read back as the float it is drawn
// with, as the evaluator reads it.
void HandUser(const std::vector<BARRECORD>& b, Lines& out)
{
    enum { MA5, MA10, DIF, DEA, MACD, RSV, K, D, J, LC, RSI, MID, UB, LB, BIAS, VMA, VR, HL, ATR, AMP };
    const int n = static_cast<int>(b.size());
    double* c = out.work.data();
    auto& v = out.v;
    double e12 = 0, e26 = 0, dea = 0, k = 0, d = 0, up = 0, all = 0;
    // the running sums of the averages, each with the series it averages and its window
    double sums[5] = {};
    auto ma = [&](double& sum, const auto& x, int i, int N) {
        sum += i >= N ? x(i) - x(i - N) : x(i);
        return sum / N;
    };
    for (int i = 0; i < n; ++i) {
        c[i] = Close(b[i]);
        const double high = b[i].nHigh / 100.0, low = b[i].nLow / 100.0, vol = b[i].nVolume;
        auto close = [&](int j) { return c[j]; };
        const double ma5 = ma(sums[0], close, i, 5), ma10 = ma(sums[1], close, i, 10);
        if (i >= 4)
            v[MA5][i] = F(ma5);
        if (i >= 9)
            v[MA10][i] = F(ma10);
        SeededEma(e12, i, 12, c[i]);
        SeededEma(e26, i, 26, c[i]);
        if (i >= 25) {
            v[DIF][i] = F(e12 - e26);
            SeededEma(dea, i - 25, 9, v[DIF][i]);
            if (i >= 33) {
                v[DEA][i] = F(dea);
                v[MACD][i] = F((static_cast<double>(v[DIF][i]) - v[DEA][i]) * 2);
            }
        }
        if (i >= 8) {
            double hh = b[i - 8].nHigh / 100.0, ll = b[i - 8].nLow / 100.0;
            for (int j = i - 7; j <= i; ++j) {
                hh = std::max(hh, b[j].nHigh / 100.0);
                ll = std::min(ll, b[j].nLow / 100.0);
            }
            const double range = hh - ll;
            v[RSV][i] = F(range == 0.0 ? 0 : (c[i] - ll) / range * 100);
            k = i == 8 ? v[RSV][i] : (v[RSV][i] + 2 * k) / 3;
            v[K][i] = F(k);
            d = i == 8 ? v[K][i] : (v[K][i] + 2 * d) / 3;
            v[D][i] = F(d);
            v[J][i] = F(3 * static_cast<double>(v[K][i]) - 2 * static_cast<double>(v[D][i]));
        }
        if (i >= 1) {
            v[LC][i] = F(c[i - 1]);
            const double diff = F(c[i] - static_cast<double>(v[LC][i]));
            const double u = F(diff < 0 ? 0 : diff), a = F(std::fabs(diff));
            up = i == 1 ? u : (u + 5 * up) / 6;
            all = i == 1 ? a : (a + 5 * all) / 6;
            v[RSI][i] = F(all == 0.0 ? 0 : up / all * 100);
        }
        const double m20 = ma(sums[2], close, i, 20);
        if (i >= 19) {
            const double m = m20;
            double S = 0;
            for (int j = i - 19; j <= i; ++j)
                S += (c[j] - m) * (c[j] - m);
            const double sd = std::sqrt(S / 19);
            v[MID][i] = F(m);
            v[UB][i] = F(v[MID][i] + 2 * sd);
            v[LB][i] = F(v[MID][i] - 2 * sd);
        }
        const double vma = ma(
            sums[3], [&](int j) { return static_cast<double>(b[j].nVolume); }, i, 5);
        if (i >= 4) {
            const double m5 = v[MA5][i];
            v[BIAS][i] = F(m5 == 0.0 ? 0 : (c[i] - m5) / m5 * 100);
            v[VMA][i] = F(vma);
            v[VR][i] = F(v[VMA][i] == 0.0f ? 0 : vol / v[VMA][i]);
        }
        v[HL][i] = F(high - low);
        const double atr = ma(
            sums[4], [&](int j) { return static_cast<double>(v[HL][j]); }, i, 14);
        if (i >= 13)
            v[ATR][i] = F(atr);
        if (i >= 1)
            v[AMP][i] = F(v[LC][i] == 0.0f ? 0 : v[HL][i] / static_cast<double>(v[LC][i]) * 100);
    }
}

struct Case {
    const char* name;
    const char* source;
    std::initializer_list<std::pair<const char*, float>> params;
    int lines;
    void (*hand)(const std::vector<BARRECORD>&, Lines&);
};

void HandMacd3(const std::vector<BARRECORD>& b, Lines& out) { HandMacdLines(b, out, false); }
void HandMacd4(const std::vector<BARRECORD>& b, Lines& out) { HandMacdLines(b, out, true); }

const Case kCases[] = {
    {"MA",
     "MA_1:MA(CLOSE,M1);MA_2:MA(CLOSE,M2);MA_3:MA(CLOSE,M3);MA_4:MA(CLOSE,M4);",
     {{"M1", 5}, {"M2", 10}, {"M3", 20}, {"M4", 60}},
     4,
     HandMa},
    {"EMA", "E:EMA(CLOSE,N);", {{"N", 12}}, 1, HandEma},
    {"MACD",
     "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);DEA:EMA(DIF,MID);MACD:(DIF-DEA)*2,COLORSTICK;",
     {{"SHORT", 12}, {"LONG", 26}, {"MID", 9}},
     3,
     HandMacd3},
    {"MACD+line",
     "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);HL:HIGH-LOW;DEA:EMA(DIF,MID);MACD:(DIF-DEA)*2,COLORSTICK;",
     {{"SHORT", 12}, {"LONG", 26}, {"MID", 9}},
     4,
     HandMacd4},
    {"KDJ",
     "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;K:SMA(RSV,M1,1);D:SMA(K,M2,1);J:3*K-2*D;",
     {{"N", 9}, {"M1", 3}, {"M2", 3}},
     4,
     HandKdj},
    {"RSI",
     "LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;"
     "RSI2:SMA(MAX(CLOSE-LC,0),N2,1)/SMA(ABS(CLOSE-LC),N2,1)*100;"
     "RSI3:SMA(MAX(CLOSE-LC,0),N3,1)/SMA(ABS(CLOSE-LC),N3,1)*100;",
     {{"N1", 6}, {"N2", 12}, {"N3", 24}},
     4,
     HandRsi},
    {"BOLL", "BOLL:MA(CLOSE,M);UB:BOLL+2*STD(CLOSE,M);LB:BOLL-2*STD(CLOSE,M);", {{"M", 20}}, 3, HandBoll},
    {"USER20", kUserFormula, {}, 20, HandUser},
};

// How many bars differ between the hand loop's lines and the evaluator's (the baseline must compute the
// same values for the ratio to mean anything); the first bars are left out, where the seeds of the
// averages (which the hand loops do not copy in every detail) still show. The evaluator also draws
// the hidden variables that have a warm-up, so each hand line is matched, in order, with the next
// evaluator line that agrees with it at a few bars.
constexpr int kCompareFrom = 2000;

int Mismatches(const CFormulaEval& e, const Lines& hand, int n)
{
    auto same = [](float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); };
    int bad = 0, l = 0;
    for (const std::vector<float>& h : hand.v) {
        while (l < e.LineCount() &&
               !(same(e.Line(l).aValues[kCompareFrom], h[kCompareFrom]) && same(e.Line(l).aValues[n - 1], h[n - 1])))
            ++l;
        if (l == e.LineCount())
            return n;
        for (int i = kCompareFrom; i < n; ++i)
            bad += !same(e.Line(l).aValues[i], h[i]);
        ++l;
    }
    return bad;
}

// Each formula over 1,000,000 bars through the evaluator against its hand loop, alternated.
void BM_FormulaWhole(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    const int n = 1000000;
    const std::vector<BARRECORD> bars = Bars(n);
    const std::vector<BYTE> blob = Blob(c.source, c.params);
    CFormulaEval e;
    if (blob.empty() || !e.Init(blob.data(), blob.size())) {
        state.SkipWithError("formula did not compile");
        return;
    }
    CFormulaLegData leg;
    leg.dDivisor = 100; // prices in cents, as the bars carry them
    e.SetLegData(0, leg);
    e.SetupLines(c.name, 0);
    e.SetBarCount(n);
    Lines hand(c.lines, n);
    // both sides once before timing: the work series are allocated at the first calculation and kept
    e.Calc(bars.data(), 0, n);
    c.hand(bars, hand);
    double tEval = 0, tLoop = 0;
    for (auto _ : state) {
        tEval += CpuSeconds([&] { e.Calc(bars.data(), 0, n); });
        tLoop += CpuSeconds([&] { c.hand(bars, hand); });
        benchmark::ClobberMemory();
    }
    if (const int bad = Mismatches(e, hand, n)) {
        state.SkipWithError(("the hand loop computes other values: " + std::to_string(bad) + " bars, e.g. " +
                             std::to_string(e.Line(0).aValues[500]) + " against " + std::to_string(hand.v[0][500]) +
                             ", lines " + std::to_string(e.LineCount()))
                                .c_str());
        return;
    }
    ReportRatio(state, "ratio", tEval / tLoop, 2);
}
BENCHMARK(BM_FormulaWhole)->DenseRange(0, std::size(kCases) - 1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One new bar after a full calculation: only that bar is computed, continuing the EMAs; every
// iteration a fresh bar.
void BM_MacdAppendBar(benchmark::State& state)
{
    const Case& macd = kCases[2];
    const int n = static_cast<int>(state.range(0));
    constexpr int kFresh = 20000;
    const std::vector<BARRECORD> bars = Bars(n + kFresh);
    const std::vector<BYTE> blob = Blob(macd.source, macd.params);
    CFormulaEval e;
    if (blob.empty() || !e.Init(blob.data(), blob.size())) {
        state.SkipWithError("formula did not compile");
        return;
    }
    CFormulaLegData leg;
    leg.dDivisor = 100;
    e.SetLegData(0, leg);
    e.SetupLines(macd.name, 0);
    e.SetBarCount(n);
    e.Calc(bars.data(), 0, n);
    int count = n;
    double tEval = 0;
    for (auto _ : state) {
        if (count == n + kFresh) {
            state.SkipWithError("out of fresh bars");
            return;
        }
        ++count;
        tEval += CpuSeconds([&] {
            e.SetBarCount(count);
            e.Calc(bars.data(), count - 1, count);
        });
    }
    // baseline: the hand loop's cost of one bar (whole run / bars)
    Lines hand(macd.lines, n);
    const std::vector<BARRECORD> head(bars.begin(), bars.begin() + n);
    const double tLoopBar = CpuSeconds([&] { macd.hand(head, hand); }) / n;
    const double perBar = tEval / static_cast<double>(state.iterations());
    state.counters["ratio"] = perBar / tLoopBar;
    ReportRatio(state, "us_per_append", perBar * 1e6, 10);
}
BENCHMARK(BM_MacdAppendBar)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace

BENCHMARK_MAIN();
