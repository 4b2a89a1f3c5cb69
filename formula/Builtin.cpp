/*
 * Supplies the whole-range computations behind ZIG, PEAK, TROUGH and COST, and a context over
 * plain series so that EvalBuiltinOverSeries runs the same CallBuiltin code as the formula
 * evaluator. ComputeZigZag picks an anchor pivot and runs ZigPass away from it in each direction,
 * and both passes draw into one shared CZigZag. ComputeCost rebuilds its volume grid bar by bar
 * and reads a quantile price out of it at each bar.
 */
#include "formula/Builtin.h"

namespace {

// Draws a straight line from (a, za) to (b, zb) into z over the bars between them, in either
// order. For example, a=2, za=10, b=4, zb=20 gives z[3]=15.
void Line(std::vector<double>& z, int a, double za, int b, double zb)
{
    if (a == b) {
        z[a] = za;
        return;
    }
    const int lo = std::min(a, b), hi = std::max(a, b);
    for (int j = lo; j <= hi; ++j)
        z[j] = za + (zb - za) * (j - a) / (b - a);
}

// One pass of the zig-zag from the anchor toward bar 0 (dir -1) or the last bar (dir +1).
void ZigPass(const double* s, int n, double p, int anchor, int dir, CZigZag& out)
{
    const bool back = dir < 0;
    const int endBar = back ? 0 : n - 1;
    auto inRange = [&](int j) { return back ? j >= 0 : j < n; };
    int lastPiv = anchor;
    double lastVal = s[anchor];
    const double v = s[anchor];
    int cand = -1;
    bool candPeak = false;
    double c = 0;
    for (int j = anchor + dir; inRange(j); j += dir) {
        // The first bar that moves at least p away from the anchor value fixes the direction of
        // the first pivot. Going back, the test is on the earlier bar. For example, with p=0.1 and
        // v=90, the backward peak threshold is 100 and the forward one is 99.
        if (back ? s[j] >= v / (1 - p) : s[j] >= (1 + p) * v) {
            cand = j, candPeak = true, c = s[j];
            break;
        }
        if (back ? s[j] <= v / (1 + p) : s[j] <= (1 - p) * v) {
            cand = j, candPeak = false, c = s[j];
            break;
        }
    }
    // A peak candidate moves to any higher bar and a trough candidate to any lower bar. It becomes
    // a pivot only when a later bar reverses from it by the fraction p.
    if (cand >= 0) {
        for (int k = cand + dir; inRange(k); k += dir) {
            bool confirm = false;
            if (candPeak) {
                if (s[k] > c)
                    cand = k, c = s[k];
                else
                    confirm = back ? s[k] < c / (1 + p) : s[k] < (1 - p) * c;
            } else {
                if (s[k] < c)
                    cand = k, c = s[k];
                else
                    confirm = back ? s[k] > c / (1 - p) : s[k] > (1 + p) * c;
            }
            if (confirm) {
                Line(out.z, lastPiv, lastVal, cand, c);
                out.flags[cand] = candPeak ? 2 : 1;
                lastPiv = cand;
                lastVal = c;
                // The confirming bar becomes the first candidate of the opposite kind.
                cand = k;
                c = s[k];
                candPeak = !candPeak;
            }
        }
    }
    // A candidate still waiting for confirmation is drawn to but left unflagged. The line then
    // runs on to the end bar's own value.
    if (cand >= 0 && cand != lastPiv) {
        Line(out.z, lastPiv, lastVal, cand, c);
        Line(out.z, cand, c, endBar, s[endBar]);
    } else {
        Line(out.z, lastPiv, lastVal, endBar, s[endBar]);
    }
}

// Satisfies the Ctx contract of CallBuiltin over CBuiltinSeriesInput, so the calculation range is
// always all n bars.
struct CSeriesCtx {
    const CBuiltinSeriesInput& in;
    std::vector<int>* pErrors;
    int n;

    double Arg(int k, int bar)
    {
        // A missing argument records error 133 and yields 0. A bar outside the argument series
        // yields 0 with no error.
        if (k >= static_cast<int>(in.args.size())) {
            Error(133, 100);
            return 0;
        }
        const std::vector<double>& a = in.args[k];
        return bar >= 0 && bar < static_cast<int>(a.size()) ? a[bar] : 0;
    }
    int ArgCount() const { return static_cast<int>(in.args.size()); }
    int CalcBegin() const { return 0; }
    int CalcEnd() const { return n; }
    const BARRECORD* Bars() const { return in.pBars; }
    double Series(int bar, int code)
    {
        // Prices are divided by the divisor but volume is not. Codes other than HIGH, LOW and VOL
        // give 0.
        if (!in.pBars || bar < 0 || bar >= n)
            return 0;
        const BARRECORD& b = in.pBars[bar];
        switch (code) {
        case 2:
            return b.nHigh / in.dDivisor;
        case 3:
            return b.nLow / in.dDivisor;
        case 5:
            return b.nVolume;
        default:
            return 0;
        }
    }
    double Capital() { return in.dCapital; }
    double PriceDivisor() const { return in.dDivisor; }
    void Error(int code, int)
    {
        if (pErrors)
            pErrors->push_back(code);
    }
};

} // namespace

void ComputeZigZag(const double* s, int n, double p, CZigZag& out)
{
    out.z.assign(n, kFormulaNoValue);
    out.flags.assign(n, 0);
    out.peaks.clear();
    out.troughs.clear();
    if (n <= 0)
        return;
    // p of 0 or 1 would make thresholds with no width or a zero divisor, so both use one half.
    if (p == 0 || p == 1.0)
        p = 0.5;
    int hi = 0, lo = 0;
    for (int j = 1; j < n; ++j) {
        if (s[j] >= s[hi])
            hi = j;
        if (s[j] < s[lo])
            lo = j;
    }
    // Ties in the high scan keep the latest bar and ties in the low scan keep the earliest. The
    // extreme that comes first becomes the anchor.
    const bool peak = hi <= lo;
    const int anchor = peak ? hi : lo;
    out.z[anchor] = s[anchor];
    out.flags[anchor] = peak ? 2 : 1;
    ZigPass(s, n, p, anchor, -1, out);
    ZigPass(s, n, p, anchor, +1, out);
    for (int j = 0; j < n; ++j) {
        if (out.flags[j] == 2)
            out.peaks.push_back(j);
        else if (out.flags[j] == 1)
            out.troughs.push_back(j);
    }
}

void ComputeCost(const double* high, const double* low, const double* vol, int n, double q, double capital,
                 std::vector<double>& out)
{
    out.assign(std::max(n, 0), 0.0);
    if (n <= 0 || !(q > 0 && q < 1) || capital == 0)
        return;
    // the step H / 4010 puts the highest price in cell 4010, so the grid has one cell more than
    // 4000; every index is clamped so odd prices (negative, huge) cannot leave it
    constexpr int kCells = 4011;
    std::vector<double> grid(kCells, 0.0);
    double H = high[0], Lo = low[0], T = 0;
    for (int j = 0; j < n; ++j) {
        if (high[j] > H)
            H = high[j];
        if (low[j] < Lo)
            Lo = low[j];
        // Each bar's turnover r decays the old holdings, both in the grid and in the total T.
        const double r = vol[j] * 100 / capital;
        T = T * (1 - r) + vol[j];
        // The cell step is 0.01 below a high of 40, otherwise H/4010. For example, H=80 gives a
        // step of about 0.01995, and the cell of 80 is then 4010.
        const double g = 100 * H < 4000 ? 0.01 : H * 0.000249376558603491;
        auto cell = [&](double x) {
            const double c = x / g;
            if (!(c > 0))
                return 0;
            return c >= kCells - 1 ? kCells - 1 : static_cast<int>(c);
        };
        if (j > 0)
            for (int k = cell(Lo); k <= cell(H); ++k)
                grid[k] *= (1 - r);
        // The bar's volume is spread evenly over its cells. A bar with no range is treated as one
        // 0.01 wide.
        const double range = high[j] == low[j] ? 0.01 : high[j] - low[j];
        const double add = vol[j] / (range / g);
        for (int k = cell(low[j]); k <= cell(high[j]); ++k)
            grid[k] += add;
        double sum = 0;
        out[j] = kFormulaNoValue;
        // The scan runs up from the running low and stops at the first cell where the cumulative
        // volume passes q of T.
        for (int k = cell(Lo); k < kCells && k * g <= H; ++k) {
            sum += grid[k];
            if (sum > T * q) {
                out[j] = k * g;
                break;
            }
        }
    }
}

std::vector<double> EvalBuiltinOverSeries(int id, const CBuiltinSeriesInput& in, std::vector<int>* pErrors)
{
    const int n = in.args.empty() ? 0 : static_cast<int>(in.args[0].size());
    CSeriesCtx ctx{in, pErrors, n};
    // A fresh CCallState per evaluation means every work series starts from bar 0.
    CCallState st;
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = CallBuiltin(ctx, id, i, in.nWarm, st);
    return out;
}
