#include "charts/core/IntervalStat.h"

#include <algorithm>

namespace {
// a stock bar's amount counts ten thousands of yuan (see Records.h)
constexpr double kBarAmountUnit = 10000.0;
} // namespace

bool ComputeIntervalStats(const Bar* bars, int count, int first, int last, bool stock, bool openInterest, int divisor,
                          IntervalStats& out)
{
    out = IntervalStats{};
    if (!bars || first < 0 || last >= count || last < first)
        return false;
    out.nPeriods = last - first + 1;
    out.nOpen = bars[first].nOpen;
    out.nClose = bars[last].nClose;
    out.nHigh = bars[first].nHigh;
    out.nLow = bars[first].nLow;
    bool allAmounts = true;
    for (int i = first; i <= last; ++i) {
        const Bar& b = bars[i];
        out.nHigh = std::max<LONG>(out.nHigh, b.nHigh);
        out.nLow = std::min<LONG>(out.nLow, b.nLow);
        out.fVolume += b.nVolume;
        out.fWeighted += (static_cast<double>(b.nOpen) + b.nHigh + b.nLow + b.nClose) * b.nVolume * 0.25;
        if (stock) {
            out.fAmount += b.nExtra * kBarAmountUnit;
            allAmounts = allAmounts && b.nExtra > 0;
        }
    }
    out.bAmountValid = stock && allAmounts;
    if (!out.bAmountValid)
        out.fAmount = 0;
    if (openInterest)
        out.nOiChange = bars[last].nExtra - bars[first].nExtra;
    if (out.fVolume < 1)
        out.fAverage = 0;
    else if (stock && out.bAmountValid && out.fAmount > 0) {
        // each bar's amount counts whole ten thousands of yuan; the average of the deals lies within the
        // range's prices, where it is held (a thin share's few hands are mostly rounding)
        const double unit = divisor > 1 ? divisor : 1;
        out.fAverage = out.fAmount / out.fVolume * 0.01;
        if (out.nLow > 0 && out.nLow <= out.nHigh)
            out.fAverage = std::clamp(out.fAverage, out.nLow / unit, out.nHigh / unit);
    } else
        out.fAverage = divisor > 1 ? out.fWeighted / out.fVolume / divisor : out.fWeighted / out.fVolume;
    return true;
}

int DateToBarIndex(const Bar* bars, int count, time_t picked)
{
    if (!bars || count < 1)
        return -1;
    // the first bar not earlier than the picked time
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (bars[mid].nTime < picked)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= count)
        return count - 1;
    if (bars[lo].nTime != picked && lo > 0 && TimeToDate(bars[lo - 1].nTime) == TimeToDate(picked))
        return lo - 1;
    return lo;
}
