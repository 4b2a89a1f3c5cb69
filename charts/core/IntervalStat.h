// The numbers of the interval statistics over a range of bars: open, close, high, low, volume, amount,
// the volume-weighted average, the number of periods and the open-interest change; and the bar a
// picked date falls on.
#pragma once
#include "charts/core/KLineCore.h"

struct IntervalStats {
    int nPeriods = 0;
    LONG nOpen = 0, nClose = 0, nHigh = 0, nLow = 0;
    double fVolume = 0;
    double fAmount = 0; // stocks, in yuan: only when every bar's amount is positive, else 0
    bool bAmountValid = false;
    double fWeighted = 0; // sum of (open + high + low + close) / 4 x volume
    double fAverage = 0;  // in price units (divided by the divisor)
    LONG nOiChange = 0;   // last bar's open interest less the first's
};

// Over bars [first, last] (inclusive); false for an empty or out-of-range interval. divisor: the price
// divisor (at least 1).
bool ComputeIntervalStats(const Bar* bars, int count, int first, int last, bool stock, bool openInterest, int divisor,
                          IntervalStats& out);
// The bar a picked time falls on: the bar of that time or the next one; a time after the last bar the
// last; a time between two bars the earlier one when it lies on the picked day. -1 without bars.
int DateToBarIndex(const Bar* bars, int count, time_t picked);
