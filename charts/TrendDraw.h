// The price region of the intraday trend: the minutes' price line and the average-price line over the
// session slots, about the reference price as the middle line, with price and percent labels and the
// session separators.
#pragma once
#include "charts/DrawChart.h"
#include "pages/MainFrameFiles.h"
#include "platform/ui/DC.h"

#include <vector>

// The trading-time record of a contract (the tables loaded from "JyTime.cfg" and "NightTrade.cfg"):
// its night-session record by market and first three code characters (two for a code that starts with
// a letter), the built-in "5I" prefix, else the first record of the table whose kind and match bytes
// take the market; null when none does.
const TradeTimeRec* FindJyTimeRecord(const FrameFileTables& tables, const BYTE* key7);
// the minutes of one trading day of a record (night and day sessions), 0 without one
int TradeTimeSlots(const TradeTimeRec* rec);

// The trend's own price region: the price region of a chart in trend mode holding no indicator or only
// its "FenShiTu" indicator, which draws through the trend's scale and lines.
bool IsTrendPriceRegion(const CDrawChart& panel);
// that region's "FenShiTu" indicator; null without one
const CTechObjFormer* TrendFormula(const CDrawChart& panel);
// the region's title line names its indicator's lines: while the moving average is shown
bool TrendTitled(const CDrawChart& panel);

// the reference the trend is drawn about: the day before the oldest day shown closed there
int TrendReference(const CDrawChart& panel);
// the average line of the panel's bars (price units): the day's average price, or the moving average of
// the "FenShiTu" indicator while its average-line switch is set (no value where its window is not
// whole yet)
std::vector<float> TrendAverages(const CDrawChart& panel);
// the percent scale's grid rows (even, so that the reference is the middle line)
int TrendRows(const CDrawChart& panel);
// The scale about the reference: the farthest price or average from it, with a little room; false
// without bars shown.
bool TrendRange(const CDrawChart& panel, float* max, float* min);
// the price labels of the rows between the edges, the middle one the reference
std::vector<CDrawChart::AxisLabel> TrendAxisLabels(const CDrawChart& panel);
// the change labels of the same rows (percent from the reference, the middle one "0.00"); they stand
// in a strip of their own right of the plot
std::vector<CDrawChart::AxisLabel> TrendChangeLabels(const CDrawChart& panel);
// the grid, labels, session separators and the two lines; a clip narrower than the plot draws only the
// columns it reaches
void DrawTrendPrice(CDrawChart& panel, CDC* dc, const CRect& clip);
