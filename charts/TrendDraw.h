// The price region of the intraday trend: the minutes' price line and the average-price line over the
// session slots, about the reference price as the middle line, with price and percent labels and the
// session separators.
#pragma once
#include "platform/ui/DC.h"

#include <vector>

class CDrawChart;

// the reference the trend is drawn about: the day before the oldest day shown closed there
int TrendReference(const CDrawChart& panel);
// the average-price line of the panel's bars (price units)
std::vector<float> TrendAverages(const CDrawChart& panel);
void DrawTrendPrice(CDrawChart& panel, CDC* dc, const CRect& clip);
