#include "charts/TrendDraw.h"

#include "pages/PageServices.h"
#include "charts/KLineChartObj.h"
#include "charts/core/TrendCore.h"
#include "formula/TechObjFormer.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const TradeTimeRec* FindJyTimeRecord(const FrameFileTables& tables, const BYTE* key7)
{
    if (!key7)
        return nullptr;
    auto night = [&](int chars) -> const TradeTimeRec* {
        for (const NightVarietyEntry& e : tables.aNightVarieties)
            if (e.bMarket == key7[0] && std::memcmp(e.achCode, key7 + 1, static_cast<std::size_t>(chars)) == 0 &&
                (chars == 3 || e.achCode[2] == 0) && e.bNightRec < tables.aNightTime.size())
                return &tables.aNightTime[e.bNightRec];
        return nullptr;
    };
    if (const TradeTimeRec* r = night(3))
        return r;
    if (!(key7[1] >= '0' && key7[1] <= '9'))
        if (const TradeTimeRec* r = night(2))
            return r;
    if (key7[0] == '5' && key7[1] == 'I' && tables.aTradeTime.size() > 4)
        return &tables.aTradeTime[4];
    for (const TradeTimeRec& r : tables.aTradeTime) {
        if (r[0] == 'P')
            break;
        if ((r[0] == 'S' && r[11] == key7[0]) || (r[0] == 'C' && key7[0] >= r[11] && key7[0] <= r[12]))
            return &r;
    }
    return nullptr;
}

int TradeTimeSlots(const TradeTimeRec* rec) { return rec ? RecU16(*rec, 9) : 0; }

int TrendReference(const CDrawChart& panel)
{
    const CKLineChartObj* c = panel.m_pOwner;
    if (!c)
        return 0;
    // several days: the close before the oldest day shown; one day (or none before): the security's
    // reference price, as the list shows it
    if (c->m_series.m_nDays > 1 && c->m_nBaseSlot > 0 && c->m_nBaseSlot <= c->BarCount())
        return c->Bars()[c->m_nBaseSlot - 1].nClose;
    BYTE key[9];
    std::memcpy(key, c->m_key.data(), 9);
    const int ref = GetStockRefValue(c->Services().Securities(), key);
    if (ref > 0)
        return ref;
    return c->BarCount() > 0 ? c->Bars()[std::min(c->m_nBaseSlot, c->BarCount() - 1)].nOpen : 0;
}

const CTechObjFormer* TrendFormula(const CDrawChart& panel)
{
    if (panel.m_aIndicators.size() != 1)
        return nullptr;
    const auto* f = dynamic_cast<const CTechObjFormer*>(panel.m_aIndicators.front().get());
    return f && f->HasAverageLineSwitch() ? f : nullptr;
}

bool IsTrendPriceRegion(const CDrawChart& panel)
{
    return panel.m_kind == PanelKind::Price && panel.m_pOwner && panel.m_pOwner->IsTrendMode() &&
           (panel.m_aIndicators.empty() || TrendFormula(panel));
}

std::vector<float> TrendAverages(const CDrawChart& panel)
{
    const CKLineChartObj* c = panel.m_pOwner;
    if (!c)
        return {};
    const CTechObjFormer* f = TrendFormula(panel);
    if (!f || !f->ShowsMovingAverage() || f->m_nBarCount < c->BarCount())
        return AveragePrices(c->Bars(), c->BarCount(), c->m_aDayStarts, c->m_series.IsStock(), c->m_nPriceDivisor);
    // the indicator's line 1 in the chart's price units
    const double divisor = c->m_nPriceDivisor > 0 ? c->m_nPriceDivisor : 1;
    std::vector<float> out(static_cast<std::size_t>(c->BarCount()));
    for (int i = 0; i < c->BarCount(); ++i) {
        const float v = f->LineValue(1, i);
        out[static_cast<std::size_t>(i)] = v < FLT_MAX ? static_cast<float>(v * divisor) : FLT_MAX;
    }
    return out;
}

bool TrendTitled(const CDrawChart& panel)
{
    const CTechObjFormer* f = TrendFormula(panel);
    return f && f->ShowsMovingAverage();
}

namespace {
// the average line is drawn unless the day's average has no volume to weigh with: a market without
// volume (data kind bit 4) while the moving average is not asked for
bool DrawsAverage(const CDrawChart& p) { return TrendTitled(p) || !(p.m_pOwner->m_series.m_bMarketFlag & 0x10); }
} // namespace

int TrendRows(const CDrawChart& p)
{
    int rows = std::max(2, p.m_rcInner.Height() / 28);
    return rows - rows % 2;
}

bool TrendRange(const CDrawChart& p, float* max, float* min)
{
    const int n = p.VisibleSpan();
    if (!p.m_pOwner || n <= 0 || !p.m_pBars)
        return false;
    const std::vector<float> avg = TrendAverages(p);
    const int ref = TrendReference(p);
    // half the range: the farthest price or average from the reference, at least one price step a row
    double half = 0;
    for (int k = 0; k < n; ++k) {
        const Bar& b = p.m_pBars[p.m_nFirst + k];
        const float a = avg[static_cast<std::size_t>(p.m_nFirst + k)];
        half =
            std::max({half, std::fabs(static_cast<double>(b.nHigh) - ref), std::fabs(static_cast<double>(b.nLow) - ref),
                      a < FLT_MAX ? std::fabs(static_cast<double>(a) - ref) : 0.0});
    }
    half = std::max({half, TrendRows(p) / 2.0, ref * 0.002});
    *max = static_cast<float>(ref + half * 1.08); // a little room above and below the extremes
    *min = static_cast<float>(ref - half * 1.08);
    return true;
}

std::vector<CDrawChart::AxisLabel> TrendAxisLabels(const CDrawChart& p)
{
    std::vector<CDrawChart::AxisLabel> out;
    const CKLineChartObj* c = p.m_pOwner;
    if (!c || p.m_fMax <= p.m_fMin)
        return out;
    const int rows = TrendRows(p);
    const int ref = TrendReference(p);
    const double divisor = c->m_nPriceDivisor > 0 ? c->m_nPriceDivisor : 1;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%.%dlf", std::max<int>(0, c->m_nDecimals));
    // the middle row is the reference itself, the others evenly above and below it
    for (int r = 1; r < rows; ++r) {
        const double v = r == rows / 2 ? ref : p.m_fMin + (p.m_fMax - p.m_fMin) * r / rows;
        char text[40];
        std::snprintf(text, sizeof text, fmt, v / divisor);
        out.push_back({p.ValueToYClamped(static_cast<float>(p.m_fMin + (p.m_fMax - p.m_fMin) * r / rows)), text});
    }
    return out;
}

std::vector<CDrawChart::AxisLabel> TrendChangeLabels(const CDrawChart& p)
{
    std::vector<CDrawChart::AxisLabel> out;
    const int ref = TrendReference(p);
    if (!p.m_pOwner || p.m_fMax <= p.m_fMin || ref <= 0)
        return out;
    const int rows = TrendRows(p);
    for (int r = 1; r < rows; ++r) {
        const bool middle = r == rows / 2;
        const double v = p.m_fMin + (p.m_fMax - p.m_fMin) * r / rows;
        char text[40];
        std::snprintf(text, sizeof text, middle ? "%.2f" : "%.2f%%", middle ? 0.0 : std::fabs(v - ref) * 100.0 / ref);
        out.push_back({p.ValueToYClamped(static_cast<float>(v)), text});
    }
    return out;
}

void DrawTrendPrice(CDrawChart& p, CDC* dc, const CRect& clip)
{
    const CKLineChartObj* c = p.m_pOwner;
    const int n = p.VisibleSpan();
    if (!c || n <= 0 || !p.m_pBars || p.m_fMax <= p.m_fMin)
        return;
    const std::vector<float> avg = TrendAverages(p);
    const int ref = TrendReference(p);
    const CRect& in = p.m_rcInner;
    const int rows = TrendRows(p);
    const std::vector<CDrawChart::AxisLabel> labels = TrendAxisLabels(p);
    const std::vector<CDrawChart::AxisLabel> changes = TrendChangeLabels(p);

    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    CPen grid(PS_SOLID, p.m_nPenWidth, p.Services().Color(37));
    CPen* oldPen = dc->SelectObject(&grid);
    for (int r = 0; r <= rows; ++r) {
        const double v = p.m_fMin + (p.m_fMax - p.m_fMin) * r / rows;
        const int y = p.ValueToYClamped(static_cast<float>(v));
        const bool middle = r == rows / 2;
        dc->MoveTo(in.left + 1, y);
        dc->LineTo(in.right, y);
        if (middle) { // the reference line shows double
            dc->MoveTo(in.left + 1, y + 1);
            dc->LineTo(in.right, y + 1);
        }
        if (r == 0 || r == rows || static_cast<std::size_t>(r - 1) >= labels.size())
            continue;
        const double price = middle ? ref : v;
        dc->SetTextColor(p.Services().Color(middle ? 17 : (price > ref ? 16 : 18)));
        // the price left of the plot, the change right of it: each label in its own strip, centred
        // on its grid line, none over the lines
        CRect lr(p.m_rcPos.left + 1, y - tm.tmHeight / 2 - 1, in.left - 2, y + tm.tmHeight / 2 + 1);
        CRect pr(in.right + 2, lr.top, p.m_rcPos.right - 1, lr.bottom);
        // labels outside a partial repaint stay as they are
        if (CRect meet; meet.IntersectRect(&lr, &clip))
            dc->DrawText(labels[static_cast<std::size_t>(r - 1)].text.c_str(), -1, &lr,
                         DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        if (CRect meet; static_cast<std::size_t>(r - 1) < changes.size() && meet.IntersectRect(&pr, &clip))
            dc->DrawText(changes[static_cast<std::size_t>(r - 1)].text.c_str(), -1, &pr,
                         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    p.DrawSessionSeparators(dc, p.Services().Color(38));
    // only the columns a partial repaint reaches, with the segment from the column before them
    int from = 0, to = n;
    if (clip.left > in.left || clip.right < in.right) {
        const float pitch = std::max(p.m_fPitch, 0.25f);
        from = std::clamp(static_cast<int>((clip.left - in.left - 1) / pitch) - 2, 0, n);
        to = std::clamp(static_cast<int>((clip.right - in.left - 1) / pitch) + 2, from, n);
    }
    // the average line first, the price line over it
    // a moving average has no value before its first whole window: the line starts there
    auto line = [&](COLORREF colour, auto value) {
        CPen pen(PS_SOLID, 1, colour);
        dc->SelectObject(&pen);
        bool started = false;
        for (int k = from; k < to; ++k) {
            const float v = value(p.m_nFirst + k);
            if (!(v < FLT_MAX)) {
                started = false;
                continue;
            }
            const int x = p.ColX(k);
            const int y = p.ValueToYClamped(v);
            if (!started) {
                dc->MoveTo(x, y);
                dc->SetPixel(x, y, colour);
                started = true;
            } else {
                dc->LineTo(x, y);
            }
        }
        dc->SelectObject(&grid);
    };
    // the indicator's line colours, as its dialog sets them (by default the same colours 49 and 50)
    const CTechObjFormer* f = TrendFormula(p);
    if (DrawsAverage(p))
        line(f ? f->GetLineColor(1) : p.Services().Color(50), [&](int i) { return avg[static_cast<std::size_t>(i)]; });
    line(f ? f->GetLineColor(0) : p.Services().Color(49),
         [&](int i) { return static_cast<float>(p.m_pBars[i].nClose); });
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
}
