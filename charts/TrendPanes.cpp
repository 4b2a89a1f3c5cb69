/*
 * Implements the trend page's lower and price panes on the shared CTrendPane base: a single series
 * (with long/short and volume-ratio variants), buy and sell with their difference, volume, a
 * stock's price about its reference, and an index's price. SetData keeps the pointers it is given
 * and widens the scale over the minutes from nFirstChanged on. It then invalidates only the
 * changed strip, or the whole pane when the scale or reference moved. LayoutMinuteAxis lays out
 * rows first and then calls OnLayout, which rounds the scale again through CalcScaleStep. Draw
 * paints the frame, then the axis, then the lines. SetCursor redraws the cursor minute's label at
 * once or invalidates its strip.
 */
#include "charts/TrendPanes.h"
#include "pages/PageServices.h"
#include "charts/core/KLineCore.h"

#include "pages/BasePageView.h"
#include "pages/SysControl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Multiplies up n tens; n of 0 or less gives 1.
int Pow10(int n)
{
    int v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}
// a span of the range as the integer the scale step takes
int TruncSpan(double span) { return span >= INT32_MAX ? INT32_MAX : (span <= 0 ? 0 : static_cast<int>(span)); }
} // namespace

// ---- the pane base ----

CTrendPane::CTrendPane(const RECT& position, const RECT& margins, int extraTop)
    : CChartPanelBase(position, CRect(margins.left, margins.top + extraTop, margins.right, margins.bottom))
{
    // A call made from this constructor does not reach a derived class's OnLayout, so derived
    // constructors call OnLayout or LayoutMinuteAxis again after setting their own fields.
    LayoutMinuteAxis();
}

void CTrendPane::MoveTo(const RECT& rect)
{
    CChartPanelBase::MoveTo(rect);
    LayoutMinuteAxis();
}

void CTrendPane::LayoutMinuteAxis()
{
    // The base sets m_nRows and the row positions first; OnLayout rounds the scale with those
    // rows, so the order matters.
    CChartPanelBase::LayoutMinuteAxis();
    OnLayout();
}

void CTrendPane::InvalidateRect(CBasePageView* view, const CRect& r)
{
    // The rectangle is recorded in logical coordinates even when there is no window to invalidate.
    m_rcLastInvalid = r;
    if (!view || !view->GetSafeHwnd())
        return;
    // The rectangle is mapped to device units and normalized, since the mapping may flip it. It is
    // then grown by a pixel so edge lines are repainted too; FALSE leaves the background unerased.
    CRect d = r;
    view->LPtoDP(&d);
    d.NormalizeRect();
    d.InflateRect(1, 1);
    view->InvalidateRect(&d, FALSE);
}

void CTrendPane::InvalidateAll(CBasePageView* view) { InvalidateRect(view, m_rcPos); }

void CTrendPane::InvalidateStrip(CBasePageView* view, int first)
{
    // Covers the first changed minute through the last; with m_nCount 0 both ends clamp to minute
    // 0.
    InvalidateRect(view, GetMinuteSpanRect(std::max(0, first), std::max(0, m_nCount - 1)));
}

void CTrendPane::TakeRange(float mx, float mn, int first, CBasePageView* view)
{
    // unchanged extremes repaint only the changed minutes; new ones rescale the whole pane
    if (mx == m_fMax && mn == m_fMin) {
        InvalidateStrip(view, first);
        return;
    }
    // CalcScaleStep rounds the span to a scale step and sets the value per row. The top is min
    // plus the larger of the rounded range and the raw span, so it never falls below the data.
    m_fMin = mn;
    const int span = TruncSpan(static_cast<double>(mx) - mn);
    const int range = CalcScaleStep(span, &m_dValuePerRow);
    m_fMax = mn + static_cast<float>(std::max(range, span));
    InvalidateAll(view);
}

void CTrendPane::DrawFrame(CDC* dc) const
{
    // The top and bottom edges span only the plot's width in colour 37; the two sides run the full
    // height in colour 38.
    CPen edge(PS_SOLID, m_nPenWidth, Services().Color(37));
    CPen* old = dc->SelectObject(&edge);
    dc->MoveTo(m_rcInner.left, m_rcPos.top);
    dc->LineTo(m_rcInner.right, m_rcPos.top);
    dc->MoveTo(m_rcInner.left, m_rcPos.bottom - 1);
    dc->LineTo(m_rcInner.right, m_rcPos.bottom - 1);
    CPen side(PS_SOLID, m_nPenWidth, Services().Color(38));
    dc->SelectObject(&side);
    dc->MoveTo(m_rcInner.left, m_rcPos.top);
    dc->LineTo(m_rcInner.left, m_rcPos.bottom);
    dc->MoveTo(m_rcInner.right, m_rcPos.top);
    dc->LineTo(m_rcInner.right, m_rcPos.bottom);
    dc->SelectObject(old);
}

void CTrendPane::DrawValueAxis(CDC* dc, const CRect& clip, double min, double step, int divisor, int decimals) const
{
    // the grid through the base (its labels are for unsigned volumes); signed values labelled here
    DrawVolumeAxis(dc, clip, 0, 0, 1, 0, 0, false);
    // No labels are drawn without a positive step or without at least two pixels left of the plot.
    if (step <= 0 || m_rcInner.left - 2 <= m_rcPos.left)
        return;
    CFont* old = dc->SelectObject(SysCtrlGetFont(20));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Services().Color(80));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%.%dlf", std::max(0, decimals));
    // Only the inner rows are labelled, never the edges, and never past the row positions laid
    // out. With min -500, step 250, divisor 100 and 2 decimals, row 1 reads "-2.50".
    for (int k = 1; k < m_nRows && k < static_cast<int>(m_aRowY.size()); ++k) {
        const double v = min + k * step;
        char text[40];
        std::snprintf(text, sizeof text, fmt, v / (divisor ? divisor : 1));
        const int y = m_aRowY[static_cast<std::size_t>(k)];
        CRect r(m_rcPos.left, y - tm.tmHeight / 2, m_rcInner.left - 2, y + tm.tmHeight / 2 + 1);
        dc->DrawText(text, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(old);
}

// ---- one series: ADL, long/short, volume ratio ----

CTrendSeriesPane::CTrendSeriesPane(const RECT& position, const RECT& margins, int extraTop)
    : CTrendPane(position, margins, extraTop)
{
    // An inverted range marks "no data": the first values replace both ends, and OnLayout and Draw
    // skip a range whose top is below its bottom.
    m_fMax = -FLT_MAX;
    m_fMin = FLT_MAX;
    OnLayout();
}

void CTrendSeriesPane::OnLayout()
{
    m_rcLabel = CRect(m_rcInner.left + 10, m_rcPos.top, m_rcInner.right - 30, m_rcPos.top + 14);
    if (m_nRows >= 1 && m_pSeries && m_fMax >= m_fMin) {
        const int range = CalcScaleStep(TruncSpan(static_cast<double>(m_fMax) - m_fMin), &m_dValuePerRow);
        m_fMax = m_fMin + static_cast<float>(range);
    }
}

void CTrendSeriesPane::SetData(const TrendSeriesArgs& a, CBasePageView* view)
{
    // Without data the pane returns to that empty state; Draw then paints only the frame and axis.
    if (a.nCount <= 0 || !a.Series(0)) {
        m_pSeries = nullptr;
        m_nCount = 0;
        m_fMax = -FLT_MAX;
        m_fMin = FLT_MAX;
        m_nCursor = -1;
        return;
    }
    // The count is capped at the axis's minutes, so no column falls past the plot.
    m_nCount = std::min(a.nCount, m_nMinuteCount);
    m_pSeries = a.Series(0);
    m_nCursor = m_nCount - 1;
    // The current extremes are the starting values, so only minutes from nFirstChanged are
    // scanned, even when nFirstChanged is 0.
    float mn = m_fMin;
    const float mx = FindMaxIntInRange(m_pSeries, a.nFirstChanged, m_nCount, m_fMax, &mn);
    TakeRange(mx, mn, a.nFirstChanged, view);
}

void CTrendSeriesPane::SetCursor(int minute, CBasePageView* view, CDC* dc)
{
    // With LastOnNegative, a negative minute shows the last minute, and a pane at most one pixel
    // high does nothing. Otherwise the negative cursor stays and DrawLabel draws nothing.
    if (minute < 0 && LastOnNegative()) {
        if (m_rcPos.Height() <= 1)
            return;
        minute = m_nCount - 1;
    }
    // Minutes past the data show the last one.
    m_nCursor = minute < m_nCount ? minute : m_nCount - 1;
    // With a DC the label is drawn now; otherwise its strip is invalidated for the next paint.
    if (dc)
        DrawLabel(dc);
    else
        InvalidateRect(view, m_rcLabel);
}

std::string CTrendSeriesPane::LabelText(std::int32_t v) const
{
    char buf[32];
    // The sign is always shown, and a divisor of 0 counts as 1. The division truncates: 12345 over
    // 100 gives "+123".
    std::snprintf(buf, sizeof buf, "%+ld", static_cast<long>(v / (m_nAxisDivisor ? m_nAxisDivisor : 1)));
    return buf;
}

void CTrendSeriesPane::DrawLabel(CDC* dc) const
{
    if (m_nCursor < 0 || !m_pSeries || m_nCursor >= m_nCount)
        return;
    // The strip is filled with background colour 1 first, since the text is drawn transparent over
    // the old label.
    dc->FillSolidRect(&m_rcLabel, Services().Color(1));
    CFont* old = dc->SelectObject(SysCtrlGetFont(22));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Services().Color(51));
    const std::string text = LabelText(m_pSeries[m_nCursor]);
    dc->TextOut(m_rcLabel.left, m_rcLabel.top, text.c_str());
    dc->SelectObject(old);
}

void CTrendSeriesPane::DrawAxis(CDC* dc, const CRect& clip) const
{
    DrawValueAxis(dc, clip, m_fMin, m_dValuePerRow, m_nAxisDivisor, m_nAxisDecimals);
}

void CTrendSeriesPane::DrawSeries(CDC* dc, const CRect& clip)
{
    DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(51), m_pSeries, TruncToInt(m_fMax), TruncToInt(m_fMin),
                   m_nCount);
}

void CTrendSeriesPane::Draw(CDC* dc, const CRect& clip)
{
    if (!Drawable() || m_rcPos.Height() <= 0)
        return;
    DrawFrame(dc);
    DrawAxis(dc, clip);
    // The frame and axis show even without data; the line needs a range with its top above its
    // bottom.
    if (!m_pSeries || m_nCount < 1 || !(m_fMax > m_fMin))
        return;
    DrawSeries(dc, clip);
    DrawLabel(dc);
}

void CTrendLongShortPane::DrawSeries(CDC* dc, const CRect& clip)
{
    // The zero line sits at -min's share of the height above the bottom. With a height of 100, min
    // -50 and max 150, it lies 25 pixels up. The clamp keeps lround inside int, and the line is
    // drawn only when zero falls inside the plot.
    const double span = static_cast<double>(m_fMax) - m_fMin;
    const int h = m_rcInner.Height();
    const int y = m_rcInner.bottom -
                  static_cast<int>(std::lround(std::clamp(h * -static_cast<double>(m_fMin) / span, -1e6, 1e6)));
    if (y >= m_rcInner.top && y <= m_rcInner.bottom) {
        CPen zero(PS_SOLID, 1, Services().Color(65));
        CPen* old = dc->SelectObject(&zero);
        // The line is inset by the pen width at both ends so it leaves the side edges alone.
        dc->MoveTo(m_rcInner.left + m_nPenWidth, y);
        dc->LineTo(m_rcInner.right - m_nPenWidth + 1, y);
        dc->SelectObject(old);
    }
    CTrendSeriesPane::DrawSeries(dc, clip);
}

CTrendVolRatioPane::CTrendVolRatioPane(const RECT& position, const RECT& margins)
    : CTrendSeriesPane(position, margins, 17)
{
    // Values are hundredths: the axis divides by 100 and shows two decimals. 17 extra pixels on
    // top hold the label.
    m_nAxisDivisor = 100;
    m_nAxisDecimals = 2;
    OnLayout();
}

void CTrendVolRatioPane::OnLayout()
{
    CTrendSeriesPane::OnLayout();
    // This replaces the base's label strip with one that starts 30 pixels in and is 15 pixels
    // high.
    m_rcLabel = CRect(m_rcInner.left + 30, m_rcPos.top + 1, m_rcInner.right - 1, m_rcPos.top + 16);
}

std::string CTrendVolRatioPane::LabelText(std::int32_t v) const
{
    char buf[32];
    // 125 reads "+1.25".
    std::snprintf(buf, sizeof buf, "%+.2f", v * 0.01);
    return buf;
}

void CTrendVolRatioPane::DrawAxis(CDC* dc, const CRect& clip) const
{
    // The axis always uses 100 and 2, whatever m_nAxisDivisor and m_nAxisDecimals hold.
    DrawValueAxis(dc, clip, m_fMin, m_dValuePerRow, 100, 2);
}

// ---- buy and sell ----

CTrendBuySellPane::CTrendBuySellPane(const RECT& position, const RECT& margins) : CTrendPane(position, margins, 15)
{
    m_fMax = -FLT_MAX;
    m_fMin = FLT_MAX;
    // Holds each minute's buy minus sell for the difference sticks, one slot per axis minute.
    m_aDiff.assign(static_cast<std::size_t>(std::max(0, m_nMinuteCount)), 0);
    OnLayout();
}

void CTrendBuySellPane::SetMinuteCount(int n)
{
    CChartPanelBase::SetMinuteCount(n);
    // The buffer is reallocated, zeroed, only when the minute count really changes.
    if (static_cast<int>(m_aDiff.size()) != n)
        m_aDiff.assign(static_cast<std::size_t>(std::max(0, n)), 0);
}

void CTrendBuySellPane::OnLayout()
{
    m_nBarWidth = 1;
    m_rcLabel = CRect(m_rcInner.left + 10, m_rcPos.top, m_rcInner.right - 30, m_rcPos.top + 14);
    if (m_nRows >= 1 && m_pBuy && m_fMax >= m_fMin) {
        const int range = CalcScaleStep(TruncSpan(static_cast<double>(m_fMax) - m_fMin), &m_dValuePerRow);
        m_fMax = m_fMin + static_cast<float>(range);
    }
}

void CTrendBuySellPane::SetData(const TrendSeriesArgs& a, CBasePageView* view)
{
    if (a.nCount <= 0 || !a.Series(0) || !a.Series(1)) {
        m_pBuy = m_pSell = nullptr;
        m_nCount = 0;
        m_fMax = -FLT_MAX;
        m_fMin = FLT_MAX;
        m_nCursor = -1;
        return;
    }
    m_nCount = std::min(a.nCount, m_nMinuteCount);
    m_pBuy = a.Series(0);
    m_pSell = a.Series(1);
    m_nCursor = m_nCount - 1;
    // A change from minute 0 restarts both extremes from empty; a later change continues from the
    // current ones. Buy and sell feed one range, so both lines share a scale.
    const float startMax = a.nFirstChanged == 0 ? -FLT_MAX : m_fMax;
    float mn = a.nFirstChanged == 0 ? FLT_MAX : m_fMin;
    float mx = FindMaxIntInRange(m_pBuy, a.nFirstChanged, m_nCount, startMax, &mn);
    mx = FindMaxIntInRange(m_pSell, a.nFirstChanged, m_nCount, mx, &mn);
    TakeRange(mx, mn, a.nFirstChanged, view);
}

void CTrendBuySellPane::SetCursor(int minute, CBasePageView* view, CDC* dc)
{
    if (m_rcPos.Height() <= 0)
        return;
    // A negative minute, or one past the data, shows the last minute.
    m_nCursor = minute < 0 || minute >= m_nCount ? m_nCount - 1 : minute;
    if (dc)
        DrawLabel(dc);
    else
        InvalidateRect(view, m_rcLabel);
}

void CTrendBuySellPane::DrawLabel(CDC* dc) const
{
    if (m_nCursor < 0 || m_nCursor >= m_nCount || !m_pBuy || !m_pSell)
        return;
    dc->FillSolidRect(&m_rcLabel, Services().Color(1));
    CFont* old = dc->SelectObject(SysCtrlGetFont(22));
    dc->SetBkMode(TRANSPARENT);
    // "Buy" starts at the left with its value right-aligned at a quarter of the width. "Sell"
    // starts at three eighths with its value ending at five eighths. "Diff" starts at three
    // quarters with its value ending at the right edge. At width 400 these are 0 and 100, 150 and
    // 250, 300 and 400.
    const int w = m_rcLabel.Width(), x0 = m_rcLabel.left, y = m_rcLabel.top;
    const long div = m_nAxisDivisor ? m_nAxisDivisor : 1;
    const std::int32_t buy = m_pBuy[m_nCursor], sell = m_pSell[m_nCursor];
    auto right = [&](const char* text, int edge, COLORREF c) {
        dc->SetTextColor(c);
        const CSize sz = dc->GetTextExtent(text, static_cast<int>(std::strlen(text)));
        dc->TextOut(edge - sz.cx, y, text);
    };
    char buf[32];
    dc->SetTextColor(Services().Color(49));
    dc->TextOut(x0, y, "Buy");
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(buy / div));
    right(buf, x0 + w / 4, Services().Color(49));
    const int sx = x0 + w / 4 + w / 8;
    dc->SetTextColor(Services().Color(50));
    dc->TextOut(sx, y, "Sell");
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(sell / div));
    right(buf, sx + w / 4, Services().Color(50));
    dc->SetTextColor(Services().Color(51));
    dc->TextOut(x0 + w / 2 + w / 4, y, "Diff");
    // The difference is taken in 64 bits so buy minus sell cannot overflow before dividing.
    std::snprintf(buf, sizeof buf, "%+ld", static_cast<long>((static_cast<std::int64_t>(buy) - sell) / div));
    right(buf, m_rcLabel.right, Services().Color(51));
    dc->SelectObject(old);
}

void CTrendBuySellPane::Draw(CDC* dc, const CRect& clip)
{
    if (!Drawable() || m_rcPos.Height() <= 0)
        return;
    DrawFrame(dc);
    // An empty range labels the axis from 0.
    DrawValueAxis(dc, clip, m_fMin > m_fMax ? 0 : m_fMin, m_dValuePerRow, m_nAxisDivisor, m_nAxisDecimals);
    if (m_nCount < 1 || !m_pBuy || !m_pSell)
        return;
    // n is also bounded by the buffer, in case the data outgrows it.
    const int n = std::min(m_nCount, static_cast<int>(m_aDiff.size()));
    std::int32_t dmax = 0, dmin = 0;
    for (int i = 0; i < n; ++i) {
        // Each difference is clamped to half the int range. dmax and dmin start at 0, so zero
        // always lies inside the sticks' range.
        const std::int64_t d = static_cast<std::int64_t>(m_pBuy[i]) - m_pSell[i];
        m_aDiff[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT32_MIN / 2, INT32_MAX / 2));
        dmax = std::max(dmax, m_aDiff[static_cast<std::size_t>(i)]);
        dmin = std::min(dmin, m_aDiff[static_cast<std::size_t>(i)]);
    }
    // When every difference is 0, neither the sticks nor the buy and sell lines are drawn, only
    // the label.
    if (dmax != dmin) {
        const double h = m_rcInner.Height();
        const double span = static_cast<double>(dmax) - dmin;
        // The sticks' zero line sits a quarter of the height above the bottom, plus half of dmin's
        // share of the span. With a height of 200, dmin -100 and dmax 300, that is 50 + 25 = 75
        // pixels up. Their range of twice the span is capped at 2e9 to fit an int32.
        const int y0 = m_rcInner.bottom - static_cast<int>(h * 0.25 - h * dmin / span * 0.5 + 0.5);
        DrawSignedMinuteSticks(dc, clip, m_nBarWidth, Services().Color(16), Services().Color(18), m_aDiff.data(),
                               static_cast<std::int32_t>(std::min(2.0 * span, 2.0e9)), y0, n);
        DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(49), m_pBuy, TruncToInt(m_fMax), TruncToInt(m_fMin), n);
        DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(50), m_pSell, TruncToInt(m_fMax), TruncToInt(m_fMin),
                       n);
    }
    DrawLabel(dc);
}

// ---- volume ----

CTrendVolumePane::CTrendVolumePane(const RECT& position, const RECT& margins) : CTrendPane(position, margins)
{
    m_nAxisDivisor = 1;
    m_nAxisDecimals = 0;
    OnLayout();
}

void CTrendVolumePane::OnLayout()
{
    m_nBarWidth = 1;
    // The volume scale runs from 0, so only the top is rounded.
    if (m_nRows >= 1 && m_pVolume && m_fMax > 0)
        m_fMax = static_cast<float>(CalcScaleStep(TruncSpan(m_fMax), &m_dValuePerRow));
}

void CTrendVolumePane::SetData(const TrendSeriesArgs& a, CBasePageView* view)
{
    if (a.nCount <= 0 || !a.Series(0)) {
        m_pVolume = m_pPrice = m_pThird = nullptr;
        m_nCount = 0;
        m_fMax = m_fMin = 0;
        m_fThirdMax = m_fThirdMin = 0;
        return;
    }
    m_nCount = std::min(a.nCount, m_nMinuteCount);
    m_pVolume = a.Series(0);
    m_pPrice = a.Series(1);
    // The third line is kept only when exactly three series come.
    m_pThird = a.nSeries == 3 ? a.Series(2) : nullptr;
    bool whole = false;
    float dummy = 0;
    // A change from minute 0 rescans from a top of 0. The minimum is discarded, since volume
    // sticks stand on 0.
    const float mx = FindMaxIntInRange(m_pVolume, a.nFirstChanged, m_nCount, a.nFirstChanged == 0 ? 0 : m_fMax, &dummy);
    // A new top is rounded through CalcScaleStep and never set below the data. It repaints the
    // whole pane.
    if (mx != m_fMax) {
        m_fMax = static_cast<float>(CalcScaleStep(TruncSpan(mx), &m_dValuePerRow));
        m_fMax = std::max(m_fMax, mx);
        whole = true;
    }
    if (m_pThird) {
        // On a change from minute 0, the third series' extremes restart from its first value;
        // otherwise they continue from the stored ones.
        float tmin = a.nFirstChanged == 0 ? static_cast<float>(m_pThird[0]) : m_fThirdMin;
        const float tmax =
            FindMaxIntInRange(m_pThird, a.nFirstChanged, m_nCount,
                              a.nFirstChanged == 0 ? static_cast<float>(m_pThird[0]) : m_fThirdMax, &tmin);
        if (tmax != m_fThirdMax || tmin != m_fThirdMin)
            whole = true;
        m_fThirdMax = tmax;
        m_fThirdMin = tmin;
    }
    if (whole)
        InvalidateAll(view);
    else
        InvalidateStrip(view, a.nFirstChanged);
}

void CTrendVolumePane::Draw(CDC* dc, const CRect& clip)
{
    if (!m_bVisible || !Drawable() || m_rcPos.Height() <= 0)
        return;
    DrawFrame(dc);
    DrawVolumeAxis(dc, clip, 0, m_dValuePerRow, m_nAxisDivisor, m_nAxisDecimals, Services().Color(9), false);
    if (m_nCount < 1 || !m_pVolume || m_fMax <= 0)
        return;
    DrawMinuteVolumeSticks(dc, clip, m_nBarWidth, m_pVolume, m_pPrice, TruncToInt(m_fMax), 0, m_nCount);
    // The third line has its own scale, separate from the volume's.
    if (m_pThird && m_fThirdMax > m_fThirdMin)
        DrawMinuteLine(dc, clip, 1, Services().Color(66), m_pThird, TruncToInt(m_fThirdMax), TruncToInt(m_fThirdMin),
                       m_nCount);
}

// ---- a stock's price ----

CTrendStockPricePane::CTrendStockPricePane(const RECT& position, const RECT& margins, bool bPercentAxis)
    : CTrendPane(position, margins), m_bPercentAxis(bPercentAxis)
{
    // The scale spans m_nRows / 2 rows above and below m_nRef, so the rows are asked for in an
    // even count.
    m_nRowParity = 2;
    LayoutMinuteAxis();
}

int CTrendStockPricePane::SmallestHalfRange() const
{
    if (m_nAxisDecimals <= 0)
        return 0;
    // The half range is at least one unit of the last shown decimal per row. A reference of 1000
    // with 8 rows, divisor 100 and 2 decimals gives 1000 + 4 * 100 / 100 + 0.5 = 1004.5, so 4.
    // Without decimals there is no floor.
    const double v = m_nRef + (m_nRows / 2) * static_cast<double>(m_nAxisDivisor) / Pow10(m_nAxisDecimals) + 0.5;
    return static_cast<int>(static_cast<std::int64_t>(v) - m_nRef);
}

void CTrendStockPricePane::Rescale(int oldHalf, int oldRef, CBasePageView* view, int first)
{
    // The same half range and reference repaint only the changed minutes.
    if (m_nHalfRange == oldHalf && m_nRef == oldRef) {
        InvalidateStrip(view, first);
        return;
    }
    // The whole range is rounded to a scale step and halved again, which also sets the value per
    // row.
    const int range = CalcScaleStep(2 * m_nHalfRange, &m_dValuePerRow);
    m_nHalfRange = range / 2;
    InvalidateAll(view);
}

void CTrendStockPricePane::OnLayout()
{
    if (m_nRows >= 1 && m_nHalfRange > 0) {
        const int range = CalcScaleStep(2 * m_nHalfRange, &m_dValuePerRow);
        m_nHalfRange = range / 2;
    }
}

void CTrendStockPricePane::SetData(const TrendSeriesArgs& a, CBasePageView* view)
{
    if (a.nCount <= 0 || !a.Series(0)) {
        m_pPrice = m_pAverage = nullptr;
        m_nCount = 0;
        m_nHalfRange = 0;
        m_dValuePerRow = 0;
        return;
    }
    const int oldHalf = m_nHalfRange, oldRef = m_nRef;
    m_nCount = std::min(a.nCount, m_nMinuteCount);
    m_pPrice = a.Series(0);
    m_pAverage = a.Series(1);
    m_nRef = a.nRef;
    const int smallest = SmallestHalfRange();
    int half = 0;
    // Equal high and low bring no day range. Both 0 repaint the pane but keep the previous half
    // range.
    if (a.nHigh == a.nLow) {
        if (a.nHigh == 0) {
            InvalidateAll(view);
            return;
        }
        // Then the half range is the farthest deviation of either line from the reference over all
        // minutes.
        half = std::max(FindMaxAbsDeviation(m_pAverage, 0, m_nCount, m_nRef, 0),
                        FindMaxAbsDeviation(m_pPrice, 0, m_nCount, m_nRef, 0));
    } else {
        // The farther of high and low from the reference: reference 1000, high 1030, low 990 gives
        // 30. It is taken in 64 bits and clamped so that twice it still fits an int. Only the
        // average is scanned here, from the old half range; the price enters through high and low.
        const std::int64_t hl = std::max<std::int64_t>(static_cast<std::int64_t>(a.nHigh) - m_nRef,
                                                       static_cast<std::int64_t>(m_nRef) - a.nLow);
        half = std::max(static_cast<int>(std::clamp<std::int64_t>(hl, 0, INT32_MAX / 2)),
                        FindMaxAbsDeviation(m_pAverage, 0, m_nCount, m_nRef, oldHalf));
    }
    // The upper bound keeps 2 * m_nHalfRange, passed to CalcScaleStep, inside int.
    m_nHalfRange = std::min(std::max(half, smallest), INT32_MAX / 4);
    Rescale(oldHalf, oldRef, view, a.nFirstChanged);
}

double CTrendStockPricePane::PriceAtY(int y) const
{
    const int h = m_rcInner.Height();
    // A plot with no height maps every y to the reference.
    if (h <= 0)
        return m_nRef;
    // The mapping is linear from the bottom row's price at the inner bottom to the top row's price
    // at the inner top.
    const double top = m_nRef + (m_nRows / 2) * m_dValuePerRow, bottom = m_nRef - (m_nRows / 2) * m_dValuePerRow;
    return bottom + (top - bottom) * (m_rcInner.bottom - y) / h;
}

int CTrendStockPricePane::PriceToY(std::int32_t price) const
{
    const double top = m_nRef + (m_nRows / 2) * m_dValuePerRow, bottom = m_nRef - (m_nRows / 2) * m_dValuePerRow;
    // A scale with no value per row puts every price on the middle line.
    if (top <= bottom)
        return m_rcInner.CenterPoint().y;
    // a price far outside the scale lies off the pane, never past the range of a pixel position
    const double dy = std::clamp(m_rcInner.Height() * (price - bottom) / (top - bottom) + 0.5, -1e6, 1e6);
    return m_rcInner.bottom - static_cast<int>(dy);
}

void CTrendStockPricePane::Draw(CDC* dc, const CRect& clip)
{
    if (!m_bVisible || !Drawable() || m_rcPos.Height() <= 0)
        return;
    DrawFrame(dc);
    DrawPercentAxis(dc, clip, m_nRef, m_dValuePerRow, m_nAxisDivisor, m_nAxisDecimals, Services().Color(16),
                    Services().Color(17), Services().Color(18), m_bPercentAxis);
    if (m_nCount < 1 || !m_pPrice)
        return;
    // Both ends are rounded to the nearest unit. The average line is drawn first and the price
    // over it.
    const std::int32_t max = TruncToInt(m_nRef + (m_nRows / 2) * m_dValuePerRow + 0.5);
    const std::int32_t min = TruncToInt(m_nRef - (m_nRows / 2) * m_dValuePerRow + 0.5);
    if (m_pAverage)
        DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(50), m_pAverage, max, min, m_nCount);
    DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(49), m_pPrice, max, min, m_nCount);
}

// ---- an index's price ----

CTrendPricePane::CTrendPricePane(const RECT& position, const RECT& margins, bool bPercentAxis)
    : CTrendPane(position, margins), m_bPercentAxis(bPercentAxis)
{
    m_nRowParity = 2;
    LayoutMinuteAxis();
}

void CTrendPricePane::OnLayout()
{
    m_nBarWidth = 1;
    // The value per row follows the exact double half range, not the rounded int one.
    if (m_nRows >= 1)
        m_dValuePerRow = 2 * m_dHalfRange / m_nRows;
}

void CTrendPricePane::SetData(const TrendSeriesArgs& a, CBasePageView* view)
{
    if (a.nCount <= 0 || !a.Series(0)) {
        m_apSeries[0] = m_apSeries[1] = m_apSeries[2] = nullptr;
        m_nCount = 0;
        m_nHalfRange = 0;
        m_dHalfRange = 0;
        m_dValuePerRow = 0;
        return;
    }
    m_nCount = std::min(a.nCount, m_nMinuteCount);
    for (int i = 0; i < 3; ++i)
        m_apSeries[i] = i < std::min(a.nSeries, 3) ? a.Series(i) : nullptr;
    // The first two lines' deviation from the new reference, with the current half range as the
    // starting value.
    std::int32_t dev = FindMaxAbsDeviation(m_apSeries[0], 0, m_nCount, a.nRef, m_nHalfRange);
    dev = FindMaxAbsDeviation(m_apSeries[1], 0, m_nCount, a.nRef, dev);
    // The same deviation and reference repaint only the changed minutes.
    if (dev == m_nHalfRange && a.nRef == m_nRef) {
        InvalidateStrip(view, a.nFirstChanged);
        return;
    }
    m_nRef = a.nRef;
    // a whole percent of the reference above the deviation (a reference of 0 takes the deviation)
    if (m_nRef != 0 && (static_cast<std::int64_t>(dev) * 10000 / m_nRef) % 100 != 0) {
        // Truncating the negative percent toward zero rounds the positive one up. Reference 1000
        // and deviation 23 give 230 % 100 = 30, and k = 1 - (-2) = 3, so a half range of 30 (3%).
        // Deviation 20 hits 2% exactly and stays 20.
        const std::int64_t k = 1 - static_cast<std::int64_t>(-100.0 * dev / m_nRef);
        m_dHalfRange = static_cast<double>(m_nRef) * static_cast<double>(k) * 0.01;
    } else {
        m_dHalfRange = dev;
    }
    // A negative reference gives a negative product, so the half range is made positive.
    m_dHalfRange = std::fabs(m_dHalfRange);
    // The int copy is capped for the comparison in later calls.
    m_nHalfRange = static_cast<int>(std::min(m_dHalfRange, static_cast<double>(INT32_MAX / 4)));
    m_dValuePerRow = m_nRows >= 1 ? 2 * m_dHalfRange / m_nRows : 0;
    InvalidateAll(view);
}

void CTrendPricePane::Draw(CDC* dc, const CRect& clip)
{
    if (!Drawable() || m_rcPos.Height() <= 0)
        return;
    DrawFrame(dc);
    DrawPercentAxis(dc, clip, m_nRef, m_dValuePerRow, m_nAxisDivisor, m_nAxisDecimals, Services().Color(16),
                    Services().Color(17), Services().Color(18), m_bPercentAxis);
    if (m_nCount < 1 || !m_apSeries[0])
        return;
    const std::int32_t max = TruncToInt(m_nRef + (m_nRows / 2) * m_dValuePerRow + 0.5);
    const std::int32_t min = TruncToInt(m_nRef - (m_nRows / 2) * m_dValuePerRow + 0.5);
    DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(49), m_apSeries[0], max, min, m_nCount);
    if (m_apSeries[2]) {
        // The signed sticks stand on the middle row, where the reference lies, or on the plot's
        // centre before rows are laid out. Their range is fixed at 200, and the second line is
        // drawn over them.
        const int mid = m_nRows >= 1 && static_cast<int>(m_aRowY.size()) > m_nRows / 2
                            ? m_aRowY[static_cast<std::size_t>(m_nRows / 2)]
                            : m_rcInner.CenterPoint().y;
        DrawSignedMinuteSticks(dc, clip, m_nBarWidth, Services().Color(16), Services().Color(18), m_apSeries[2], 200,
                               mid, m_nCount);
    }
    if (m_apSeries[1])
        DrawMinuteLine(dc, clip, m_nLineWidth, Services().Color(50), m_apSeries[1], max, min, m_nCount);
}
