// The built-in functions of the formula language, computed at one bar of a call.
//
// CallBuiltin is written once over a context that hands out the call's arguments by bar, so the
// formula evaluator (arguments from the compiled formula) and EvalBuiltinOverSeries (arguments
// from plain series) run the same code. Functions with history keep work series in the call's
// CCallState: values [0, nDone) are valid, so a recalculation from bar b only redoes bars >= b and
// a recurrence continues from its stored value for an appended bar.
//
// Context requirements (Ctx):
//   double Arg(int k, int bar)      argument k at bar (0 and error 133 past the call's arguments)
//   int ArgCount() const
//   int CalcBegin() const, CalcEnd() const   the running calculation's bar range
//   const BARRECORD* Bars() const   the own security's bars (null when there are none)
//   double Series(int bar, int code)  a price series of the own security (HIGH 2, LOW 3, VOL 5)
//   double Capital()                the share capital (financial field 7)
//   double PriceDivisor() const
//   void Error(int code, int level) a calculation error (the result is 0)
#pragma once

#include "formula/BarRecord.h"
#include "formula/BuiltinSar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

constexpr double kFormulaNoValue = FLT_MAX; // no value at this bar

enum : int {
    BF_MA = 2100,
    BF_EMA = 2101,
    BF_EXPMEMA = 2103,
    BF_SMA = 2104,
    BF_MEMA = 2105,
    BF_REF = 2106,
    BF_EXPMA = 2107,
    BF_SUM = 2120,
    BF_COUNT = 2121,
    BF_HHV = 2122,
    BF_LLV = 2123,
    BF_HHVBARS = 2124,
    BF_LLVBARS = 2125,
    BF_SAR = 2126,
    BF_BACKSET = 2128,
    BF_AVEDEV = 2161,
    BF_DEVSQ = 2162,
    BF_VARP = 2163,
    BF_VAR = 2164,
    BF_STDP = 2165,
    BF_STD = 2166,
    BF_FORCAST = 2167,
    BF_SLOPE = 2168,
    BF_DMA = 2171,
    BF_WINNER = 2172,
    BF_COST = 2173,
    BF_BARSCOUNT = 2181,
    BF_SUMBARS = 2182,
    BF_FILTER = 2183,
    BF_REFDATE = 2184,
    BF_BARSLAST = 2185,
    BF_BARSSINCE = 2186,
    BF_BARSLASTCOUNT = 2187,
    BF_ZIG = 2188,
    BF_PEAK = 2189,
    BF_PEAKBARS = 2190,
    BF_TROUGH = 2191,
    BF_TROUGHBARS = 2192,
    BF_CROSS = 2200,
    BF_LONGCROSS = 2201,
    BF_EXIST = 2202,
    BF_EVERY = 2203,
    BF_LAST = 2204,
    BF_UPNDAY = 2206,
    BF_DOWNNDAY = 2207,
    BF_RETRUN = 2208,
    BF_IF = 2300,
    BF_IFN = 2301,
    BF_MAX = 2302,
    BF_MIN = 2303,
    BF_SIN = 2401,
    BF_COS = 2402,
    BF_TAN = 2403,
    BF_ASIN = 2404,
    BF_ACOS = 2405,
    BF_ATAN = 2406,
    BF_EXP = 2407,
    BF_LN = 2408,
    BF_LOG = 2409,
    BF_ABS = 2410,
    BF_SQRT = 2411,
    BF_POW = 2412,
    BF_DRAWTEXT = 2500,
    BF_PARTLINE = 2503,
};

// Truncation toward zero that never overflows (NaN gives 0).
inline int TruncToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2.0e9)
        return 2000000000;
    if (v <= -2.0e9)
        return -2000000000;
    return static_cast<int>(v);
}

struct CWorkSeries {
    std::vector<double> v;
    int nDone = 0; // values [nBase, nDone) are computed
    int nBase = 0; // v[k] is bar nBase + k: a recurrence nobody reads back keeps only its newest values

    void Ensure(int n)
    {
        if (static_cast<int>(v.size()) < n) {
            if (static_cast<int>(v.capacity()) < n)
                v.reserve(std::max<std::size_t>(n, v.capacity() * 2));
            v.resize(n, 0.0);
        }
    }
    void ResetTo(int b)
    {
        if (b < nDone)
            nDone = b < 0 ? 0 : b;
        // continuing from bar b needs the value of bar b - 1: without it, start again from bar 0
        if (nBase > 0 && nDone <= nBase)
            nDone = nBase = 0;
    }
    // The stored value of bar i, or null. A series that keeps only its newest values is given up
    // when bar i is not among them (computed again from bar 0), so the bar-by-bar code that
    // follows may index it by bar.
    const double* Kept(int i)
    {
        if (nBase > 0 && (i < nBase || i >= nDone))
            nDone = nBase = 0;
        return i < nDone ? &v[i - nBase] : nullptr;
    }
};

// The zig-zag of a series: a value and a pivot flag (2 peak, 1 trough, 0 none) per bar.
struct CZigZag {
    std::vector<double> z;
    std::vector<std::uint8_t> flags;
    std::vector<int> peaks, troughs; // pivot bars in increasing order
};
// p is the reversal fraction (0.05 for 5 percent); 0 and 1 mean one half.
void ComputeZigZag(const double* s, int n, double p, CZigZag& out);

// COST over bars [0, n): the price below which the fraction q of the volume lies, FLT_MAX where
// the grid holds less; 0 everywhere for q outside (0, 1) or a share capital of 0.
void ComputeCost(const double* high, const double* low, const double* vol, int n, double q, double capital,
                 std::vector<double>& out);

// State kept per call node.
struct CCallState {
    CWorkSeries res; // the result or the function's recurrence
    CWorkSeries arg; // a copy of argument 0 (or per-bar flags of the cross family)
    CWorkSeries aux; // a second per-bar series where a function needs one
    CZigZag zig;
    std::unique_ptr<CSarIndicator> pSar;
    bool bWholeDone = false; // whole-range functions (zig-zag, BACKSET, COST) done in this calculation

    void ResetTo(int begin)
    {
        res.ResetTo(begin);
        arg.ResetTo(begin);
        aux.ResetTo(begin);
        if (pSar)
            pSar->ResetCount(begin);
        bWholeDone = false;
    }
};

// The functions of plain numbers, which need no bars: MAX, MIN and POW of a and b (two arguments),
// SIN to SQRT of a (one argument). False, v untouched, for another id or argument count.
inline bool PlainFunctionValue(int id, int argc, double a, double b, double& v)
{
    if (argc == 2 && (id == BF_MAX || id == BF_MIN || id == BF_POW)) {
        v = id == BF_MAX ? (a < b ? b : a) : id == BF_MIN ? (a > b ? b : a) : std::pow(a, b);
        return true;
    }
    if (argc != 1 || id < BF_SIN || id > BF_SQRT)
        return false;
    switch (id) {
    case BF_SIN:
        v = std::sin(a);
        break;
    case BF_COS:
        v = std::cos(a);
        break;
    case BF_TAN:
        v = std::tan(a);
        break;
    case BF_ASIN:
        v = std::asin(a);
        break;
    case BF_ACOS:
        v = std::acos(a);
        break;
    case BF_ATAN:
        v = std::atan(a);
        break;
    case BF_EXP:
        v = std::exp(a);
        break;
    case BF_LN:
        v = std::log(a);
        break;
    case BF_LOG:
        v = std::log10(a);
        break;
    case BF_ABS:
        v = std::fabs(a);
        break;
    default:
        v = std::sqrt(a);
        break;
    }
    return true;
}

namespace builtin_detail {

// Argument k over bars [0, upto], copied into a work series so every bar is evaluated once.
template <class Ctx>
inline const double* ArgSeries(Ctx& c, CWorkSeries& s, int k, int upto)
{
    if (s.nDone <= upto) {
        s.Ensure(upto + 1);
        for (int j = s.nDone; j <= upto; ++j)
            s.v[j] = c.Arg(k, j);
        s.nDone = upto + 1;
    }
    return s.v.data();
}

// One bar of a recurrence, shared by the bar-at-a-time and the range evaluation so both give
// the same bits. l is the work series; l[j - 1] is read only where the recurrence needs it.
inline double EmaStep(int j, int s, int last, double a, double x, const double* l)
{
    double v;
    if (j < s)
        v = 0;
    else if (j == s)
        v = x;
    else if (j <= last)
        v = l[j - 1] + x;
    else
        v = l[j - 1] + (x - l[j - 1]) * a;
    if (j == last)
        v /= (last - s + 1);
    return v;
}
inline double SmaStep(int N, double M, double x, double prev) { return (M * x + (N - M) * prev) / N; }
inline double ExpmaStep(int j, int W, int N, double x, const double* l)
{
    return (j <= W || j == 0) ? x : l[j - 1] + 2 * (x - l[j - 1]) / (N + 1);
}
inline double RunningSumStep(int j, int s, double x, const double* l)
{
    return j < s ? 0 : (j == s ? x : l[j - 1] + x);
}

// One bar of a window function over x[s..i] (s <= i): MA, SUM, COUNT, HHV, LLV and the dispersion
// functions. Shared by the bar-at-a-time and the range evaluation so both give the same bits.
inline double WindowValue(int id, const double* x, int s, int i)
{
    switch (id) {
    case BF_MA: {
        double sum = 0;
        for (int j = s; j <= i; ++j)
            sum += x[j];
        return sum / (i - s + 1);
    }
    case BF_SUM:
    case BF_EXPMEMA: {
        double sum = 0;
        for (int j = s; j <= i; ++j)
            sum += x[j];
        return sum;
    }
    case BF_COUNT: {
        double v = x[s] != 0.0 ? 1 : 0;
        for (int j = s + 1; j <= i; ++j)
            v = v + (x[j] != 0.0 ? 1 : 0);
        return v;
    }
    case BF_HHV: {
        double v = x[s];
        for (int j = s + 1; j <= i; ++j)
            if (v == kFormulaNoValue || x[j] > v)
                v = x[j];
        return v;
    }
    case BF_LLV: {
        double v = x[s];
        for (int j = s + 1; j <= i; ++j)
            if (x[j] < v)
                v = x[j];
        return v;
    }
    default: {
        // AVEDEV, DEVSQ, VARP, VAR, STDP, STD
        const int n = i - s + 1;
        double m = 0;
        for (int j = s; j <= i; ++j)
            m += x[j];
        m /= n;
        double S = 0;
        if (id == BF_AVEDEV) {
            for (int j = s; j <= i; ++j)
                S += std::fabs(x[j] - m);
            return S / n;
        }
        for (int j = s; j <= i; ++j)
            S += (x[j] - m) * (x[j] - m);
        switch (id) {
        case BF_DEVSQ:
            return S;
        case BF_VARP:
            return S / n;
        case BF_VAR:
            return n > 1 ? S / (n - 1) : 0;
        case BF_STDP:
            return std::sqrt(S / n);
        default:
            return n > 1 ? std::sqrt(S / (n - 1)) : 0;
        }
    }
    }
}

template <class Ctx>
double Family2100(Ctx& c, int id, int argc, int i, int W, CCallState& st)
{
    if (argc < 2) {
        c.Error(113, 100);
        return 0;
    }
    const int N = TruncToInt(c.Arg(1, i));
    if (N < 0 || i + 1 < W)
        return 0;
    CWorkSeries& L = st.res;
    switch (id) {
    case BF_MA: {
        if (N == 0)
            return 0;
        const double* x = ArgSeries(c, st.arg, 0, i);
        return WindowValue(BF_MA, x, std::max(i - N + 1, 0), i);
    }
    case BF_EMA: {
        if (N == 0)
            return 0;
        if (const double* kept = L.Kept(i))
            return *kept;
        const double* x = ArgSeries(c, st.arg, 0, i);
        L.Ensure(i + 1);
        const int last = std::max(W - 1, 0);
        const int s = std::max(W - N, 0);
        const double a = 2.0 / (N + 1);
        double* l = L.v.data();
        for (int j = L.nDone; j <= i; ++j)
            l[j] = EmaStep(j, s, last, a, x[j], l);
        L.nDone = i + 1;
        return l[i];
    }
    case BF_SMA:
    case BF_MEMA: {
        double M = 1;
        if (id == BF_SMA) {
            if (argc < 3) {
                c.Error(116, 100);
                return 0;
            }
            M = c.Arg(2, i);
        }
        if (N == 0)
            return 0;
        if (const double* kept = L.Kept(i))
            return *kept;
        const double* x = ArgSeries(c, st.arg, 0, i);
        L.Ensure(i + 1);
        double* l = L.v.data();
        for (int j = L.nDone; j <= i; ++j) {
            if (j < W - 1) {
                l[j] = kFormulaNoValue;
            } else if (j == W - 1 || j == 0) {
                if (id == BF_SMA) {
                    l[j] = x[j];
                } else {
                    const int s = std::max(j - N + 1, 0);
                    double sum = 0;
                    for (int k = s; k <= j; ++k)
                        sum += x[k];
                    l[j] = sum / (j - s + 1);
                }
            } else {
                l[j] = SmaStep(N, M, x[j], l[j - 1]);
            }
        }
        L.nDone = i + 1;
        return l[i];
    }
    case BF_REF: {
        const double* x = ArgSeries(c, st.arg, 0, i);
        return x[std::max(i - N, 0)];
    }
    case BF_EXPMA: {
        if (i < L.nDone)
            return L.v[i];
        const double* x = ArgSeries(c, st.arg, 0, i);
        L.Ensure(i + 1);
        double* l = L.v.data();
        for (int j = L.nDone; j <= i; ++j)
            l[j] = ExpmaStep(j, W, N, x[j], l);
        L.nDone = i + 1;
        return l[i];
    }
    case BF_SUM:
    case BF_EXPMEMA: {
        const double* x = ArgSeries(c, st.arg, 0, i);
        if (N == 0) {
            // running total from the first bar the call has a value
            if (i < L.nDone)
                return L.v[i];
            L.Ensure(i + 1);
            double* l = L.v.data();
            const int s = std::max(W - 1, 0);
            for (int j = L.nDone; j <= i; ++j)
                l[j] = RunningSumStep(j, s, x[j], l);
            L.nDone = i + 1;
            return l[i];
        }
        const int s = std::max({i - N + 1, 0, W - 1});
        return s <= i ? WindowValue(BF_SUM, x, s, i) : 0;
    }
    case BF_COUNT:
    case BF_HHV:
    case BF_LLV:
    case BF_HHVBARS:
    case BF_LLVBARS: {
        const double* x = ArgSeries(c, st.arg, 0, i);
        auto step = [&](double v, int k, int j, double& nv, int& nk) {
            nv = v;
            nk = k;
            switch (id) {
            case BF_COUNT:
                nv = v + (x[j] != 0.0 ? 1 : 0);
                break;
            case BF_HHV:
                if (v == kFormulaNoValue || x[j] > v)
                    nv = x[j];
                break;
            case BF_LLV:
                if (x[j] < v)
                    nv = x[j];
                break;
            case BF_HHVBARS:
                if (x[j] > x[k])
                    nk = j;
                break;
            default:
                if (x[j] < x[k])
                    nk = j;
                break;
            }
        };
        auto first = [&](int s, double& v, int& k) {
            k = s;
            v = id == BF_COUNT ? (x[s] != 0.0 ? 1 : 0) : x[s];
        };
        const bool bars = id == BF_HHVBARS || id == BF_LLVBARS;
        if (N == 0) {
            // the window is every bar so far: keep the running result (value, or bar of the extreme)
            if (i >= L.nDone) {
                L.Ensure(i + 1);
                double* l = L.v.data();
                for (int j = L.nDone; j <= i; ++j) {
                    double v;
                    int k;
                    if (j == 0) {
                        first(0, v, k);
                    } else {
                        double pv = bars ? 0 : l[j - 1];
                        int pk = bars ? static_cast<int>(l[j - 1]) : 0;
                        step(pv, pk, j, v, k);
                    }
                    l[j] = bars ? k : v;
                }
                L.nDone = i + 1;
            }
            return bars ? i - L.v[i] : L.v[i];
        }
        const int s = std::max(i - N + 1, 0);
        if (!bars)
            return WindowValue(id, x, s, i);
        double v;
        int k;
        first(s, v, k);
        for (int j = s + 1; j <= i; ++j)
            step(v, k, j, v, k);
        return i - k;
    }
    case BF_SAR: {
        if (!c.Bars())
            return 0;
        if (!st.pSar)
            st.pSar = std::make_unique<CSarIndicator>();
        if (st.pSar->Count() < c.CalcEnd()) {
            st.pSar->SetParams(static_cast<float>(c.Arg(0, i)), N, static_cast<float>(c.Arg(2, i)));
            st.pSar->Calculate(c.Bars(), st.pSar->Count(), c.CalcEnd());
        }
        const float v = st.pSar->Value(i);
        // the no-value marker stays the marker; only real values are scaled
        return v >= FLT_MAX ? kFormulaNoValue : v / c.PriceDivisor();
    }
    case BF_BACKSET: {
        if (!st.bWholeDone) {
            const int begin = c.CalcBegin(), end = c.CalcEnd();
            L.Ensure(end);
            const double* x = ArgSeries(c, st.arg, 0, end - 1);
            for (int j = std::max(begin, W); j < end; ++j) {
                if (x[j] == 1.0) {
                    for (int k = std::max(j - N + 1, 0); k <= j; ++k)
                        L.v[k] = 1;
                } else {
                    L.v[j] = 0;
                }
            }
            st.bWholeDone = true;
        }
        return i < static_cast<int>(L.v.size()) ? L.v[i] : 0;
    }
    case BF_AVEDEV:
    case BF_DEVSQ:
    case BF_VARP:
    case BF_VAR:
    case BF_STDP:
    case BF_STD: {
        if (N == 0)
            return 0;
        const double* x = ArgSeries(c, st.arg, 0, i);
        return WindowValue(id, x, std::max(i - N + 1, 0), i);
    }
    case BF_FORCAST:
    case BF_SLOPE: {
        if (N == 0)
            return 0;
        const double* x = ArgSeries(c, st.arg, 0, i);
        const int s = std::max(i - N + 1, 0);
        const int n = i - s + 1;
        double sx = 0, sjx = 0;
        std::int64_t sjj = 0;
        for (int j = s; j <= i; ++j) {
            sx += x[j];
            sjj += static_cast<std::int64_t>(j) * j;
            sjx += static_cast<double>(j) * x[j];
        }
        const std::int64_t m = (static_cast<std::int64_t>(s) + i) / 2;
        const double mean = sx / n;
        double d = static_cast<double>(sjj) - static_cast<double>(n) * static_cast<double>(m) * static_cast<double>(m);
        if (d == 0)
            d = 1.0;
        const double slope = (sjx - n * mean * static_cast<double>(m)) / d;
        return id == BF_SLOPE ? slope : mean + slope * (i + 1);
    }
    default:
        c.Error(119, 100);
        return 0;
    }
}

template <class Ctx>
double Family2171(Ctx& c, int id, int argc, int i, CCallState& st)
{
    CWorkSeries& L = st.res;
    switch (id) {
    case BF_DMA: {
        if (argc != 2) {
            c.Error(120, 100);
            return 0;
        }
        if (i < L.nDone)
            return L.v[i];
        const double* x = ArgSeries(c, st.arg, 0, i);
        L.Ensure(i + 1);
        double* l = L.v.data();
        for (int j = L.nDone; j <= i; ++j) {
            if (j == 0) {
                l[0] = x[0];
                continue;
            }
            double a = c.Arg(1, j);
            if (a == kFormulaNoValue || std::abs(TruncToInt(a)) >= 1)
                a = 0;
            l[j] = (1 - a) * l[j - 1] + a * x[j];
        }
        L.nDone = i + 1;
        return l[i];
    }
    case BF_WINNER: {
        if (argc != 1) {
            c.Error(123, 100);
            return 0;
        }
        const double cap = c.Capital();
        if (cap == 0)
            return 0;
        if (i < L.nDone)
            return L.v[i];
        const double* x = ArgSeries(c, st.arg, 0, i);
        L.Ensure(i + 1);
        auto below = [&](int j, double px) {
            const double h = c.Series(j, 2), lo = c.Series(j, 3);
            if (h == lo)
                return px == h ? 0.5 : (px < h ? 0.0 : 1.0);
            if (px <= lo)
                return 0.0;
            if (px >= h)
                return 1.0;
            return (px - lo) / (h - lo);
        };
        for (int k = L.nDone; k <= i; ++k) {
            double t = below(0, x[k]);
            for (int j = 1; j <= k; ++j) {
                const double r = c.Series(j, 5) * 130 / cap;
                t = (1 - r) * t + r * below(j, x[k]);
            }
            L.v[k] = t;
        }
        L.nDone = i + 1;
        return L.v[i];
    }
    case BF_COST: {
        if (argc != 1) {
            c.Error(123, 100);
            return 0;
        }
        if (!st.bWholeDone) {
            const int n = c.CalcEnd();
            std::vector<double> h(n), lo(n), vol(n);
            for (int j = 0; j < n; ++j) {
                h[j] = c.Series(j, 2);
                lo[j] = c.Series(j, 3);
                vol[j] = c.Series(j, 5);
            }
            ComputeCost(h.data(), lo.data(), vol.data(), n, c.Arg(0, 0) * 0.01, c.Capital(), L.v);
            st.bWholeDone = true;
        }
        return i < static_cast<int>(L.v.size()) ? L.v[i] : 0;
    }
    default:
        c.Error(124, 100);
        return 0;
    }
}

template <class Ctx>
double ZigFamily(Ctx& c, int id, int argc, int i, CCallState& st)
{
    if (argc < 2) {
        c.Error(112, 100);
        return 0;
    }
    if (!st.bWholeDone) {
        const int n = c.CalcEnd();
        const double* s = ArgSeries(c, st.arg, 0, n - 1);
        ComputeZigZag(s, n, c.Arg(1, 0) * 0.01, st.zig);
        st.bWholeDone = true;
    }
    const CZigZag& z = st.zig;
    if (i < 0 || i >= static_cast<int>(z.z.size()))
        return 0;
    if (id == BF_ZIG)
        return z.z[i];
    const int M = TruncToInt(c.Arg(2, 0));
    const std::vector<int>& piv = (id == BF_PEAK || id == BF_PEAKBARS) ? z.peaks : z.troughs;
    const int upto = static_cast<int>(std::upper_bound(piv.begin(), piv.end(), i) - piv.begin());
    if (M <= 0 || M > upto)
        return kFormulaNoValue;
    const int bar = piv[upto - M];
    return (id == BF_PEAK || id == BF_TROUGH) ? z.z[bar] : i - bar;
}

template <class Ctx>
double CrossFamily(Ctx& c, int id, int argc, int i, CCallState& st)
{
    CWorkSeries& F = st.arg; // per-bar flags
    auto flagsUpTo = [&](int upto, bool less) {
        if (F.nDone <= upto) {
            F.Ensure(upto + 1);
            for (int j = F.nDone; j <= upto; ++j)
                F.v[j] = less ? (c.Arg(0, j) < c.Arg(1, j) ? 1 : 0) : (c.Arg(0, j) == 1.0 ? 1 : 0);
            F.nDone = upto + 1;
        }
        return F.v.data();
    };
    switch (id) {
    case BF_CROSS: {
        if (argc != 2)
            return 0;
        const double* f = flagsUpTo(i, true);
        return i > 0 && f[i - 1] != 0 && f[i] == 0 ? 1 : 0;
    }
    case BF_LONGCROSS: {
        if (argc != 3)
            return 0;
        const int N = TruncToInt(c.Arg(2, i));
        const double* f = flagsUpTo(i, true);
        if (i == 0 || N <= 0 || f[i] != 0)
            return 0;
        for (int j = std::max(i - N, 0); j < i; ++j)
            if (f[j] == 0)
                return 0;
        return 1;
    }
    case BF_EXIST:
    case BF_EVERY: {
        if (argc != 2)
            return 0;
        const int N = TruncToInt(c.Arg(1, i));
        const double* f = flagsUpTo(i, false);
        if (N <= 0 || i - N + 1 < 0)
            return 0;
        for (int j = i - N + 1; j <= i; ++j) {
            if (id == BF_EXIST && f[j] != 0)
                return 1;
            if (id == BF_EVERY && f[j] == 0)
                return 0;
        }
        return id == BF_EXIST ? 0 : 1;
    }
    default:
        c.Error(125, 100);
        return 0;
    }
}

template <class Ctx>
double Family2204(Ctx& c, int id, int argc, int i, CCallState& st)
{
    switch (id) {
    case BF_LAST: {
        if (argc != 3)
            return 0;
        const int A = TruncToInt(c.Arg(1, i)), B = TruncToInt(c.Arg(2, i));
        if (A <= 0 || B <= 0 || A <= B || i - A + 1 < 0)
            return 0;
        const double* x = ArgSeries(c, st.arg, 0, i);
        for (int j = i - A + 1; j <= i - B + 1; ++j)
            if (x[j] != 1.0)
                return 0;
        return 1;
    }
    case BF_UPNDAY:
    case BF_DOWNNDAY: {
        if (argc != 2)
            return 0;
        const int N = TruncToInt(c.Arg(1, i));
        if (N == 0)
            return 1;
        if (N < 0 || i - N < 0)
            return 0;
        const double* x = ArgSeries(c, st.arg, 0, i);
        for (int j = i - N; j < i; ++j) {
            if (id == BF_UPNDAY ? !(x[j] <= x[j + 1]) : !(x[j] >= x[j + 1]))
                return 0;
        }
        return 1;
    }
    default:
        c.Error(126, 100);
        return 0;
    }
}

template <class Ctx>
double TwoArgs(Ctx& c, int id, int i, CCallState& st)
{
    const double a = c.Arg(0, i);
    const double b = c.Arg(1, i);
    switch (id) {
    case BF_SUMBARS: {
        if (a >= b)
            return 1;
        const double* x = ArgSeries(c, st.arg, 0, i);
        double sum = 0;
        for (int j = i; j >= 0; --j) {
            sum += x[j];
            if (sum >= b)
                return i - j + 1;
        }
        return 0;
    }
    case BF_FILTER: {
        // a signal is kept when no kept signal lies within the N bars before it; aux holds, per
        // bar, the last bar that the most recent kept signal silences
        CWorkSeries& out = st.res;
        if (i >= out.nDone) {
            const double* x = ArgSeries(c, st.arg, 0, i);
            out.Ensure(i + 1);
            st.aux.Ensure(i + 1);
            for (int j = std::min(out.nDone, st.aux.nDone); j <= i; ++j) {
                const double until = j > 0 ? st.aux.v[j - 1] : -1;
                const bool keep = x[j] == 1.0 && j > until;
                out.v[j] = keep ? 1 : 0;
                st.aux.v[j] = keep ? static_cast<double>(j) + std::max(TruncToInt(c.Arg(1, j)), 0) : until;
            }
            out.nDone = st.aux.nDone = i + 1;
        }
        return out.v[i];
    }
    case BF_REFDATE:
        return a;
    default: {
        double v = 0;
        if (PlainFunctionValue(id, 2, a, b, v))
            return v;
        c.Error(128, 100);
        return 0;
    }
    }
}

template <class Ctx>
double OneArg(Ctx& c, int id, int i, CCallState& st)
{
    const double a = c.Arg(0, i);
    switch (id) {
    case BF_BARSCOUNT:
    case BF_BARSLAST:
    case BF_BARSSINCE: {
        // res holds, per bar, the bar found so far (-1 none)
        CWorkSeries& L = st.res;
        if (i >= L.nDone) {
            const double* x = ArgSeries(c, st.arg, 0, i);
            L.Ensure(i + 1);
            for (int j = L.nDone; j <= i; ++j) {
                const double prev = j > 0 ? L.v[j - 1] : -1;
                const bool hit = id == BF_BARSCOUNT ? x[j] != kFormulaNoValue : x[j] != 0.0;
                if (id == BF_BARSLAST)
                    L.v[j] = hit ? j : prev;
                else
                    L.v[j] = (prev < 0 && hit) ? j : prev;
            }
            L.nDone = i + 1;
        }
        return L.v[i] < 0 ? 0 : i - L.v[i] + 1;
    }
    case BF_RETRUN:
        return -kFormulaNoValue;
    default: {
        double v = 0;
        if (PlainFunctionValue(id, 1, a, 0, v))
            return v;
        c.Error(130, 100);
        return 0;
    }
    }
}

} // namespace builtin_detail

// The value of built-in function id at bar i; W is the call's warm-up.
template <class Ctx>
double CallBuiltin(Ctx& c, int id, int i, int W, CCallState& st)
{
    using namespace builtin_detail;
    const int argc = c.ArgCount();
    if (id >= BF_ZIG && id <= BF_TROUGHBARS)
        return ZigFamily(c, id, argc, i, st);
    if (id >= 2100 && id <= 2169)
        return Family2100(c, id, argc, i, W, st);
    if (id >= 2171 && id <= 2180)
        return Family2171(c, id, argc, i, st);
    if (id >= BF_CROSS && id <= BF_EVERY)
        return CrossFamily(c, id, argc, i, st);
    if (id >= BF_LAST && id <= BF_DOWNNDAY)
        return Family2204(c, id, argc, i, st);
    switch (argc) {
    case 3:
        if (id == BF_IF)
            return c.Arg(0, i) == 1.0 ? c.Arg(1, i) : c.Arg(2, i);
        if (id == BF_IFN)
            return c.Arg(0, i) == 1.0 ? c.Arg(2, i) : c.Arg(1, i);
        c.Error(127, 100);
        return 0;
    case 2:
        return TwoArgs(c, id, i, st);
    case 1:
        return OneArg(c, id, i, st);
    default:
        c.Error(131, 100);
        return 0;
    }
}

// A built-in function over plain series, bar by bar from 0: args[k][j] is argument k at bar j
// (every series as long as the first). Errors are collected in pErrors when given.
struct CBuiltinSeriesInput {
    std::vector<std::vector<double>> args;
    int nWarm = 1;                    // the call's warm-up
    const BARRECORD* pBars = nullptr; // for SAR, WINNER, COST (as many bars as args[0])
    double dCapital = 0;
    double dDivisor = 1;
};
std::vector<double> EvalBuiltinOverSeries(int id, const CBuiltinSeriesInput& in, std::vector<int>* pErrors = nullptr);
