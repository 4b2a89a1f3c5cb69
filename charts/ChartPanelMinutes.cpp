// The minute axis of the chart panel base: where each minute of a trading day lies, the 30-minute
// grid, the row lines, and the axis labels and minute series the intraday panes draw with it.
#include "charts/DrawChart.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Pixels from a value's place on the scale; a value far off the scale (a malformed answer) stays off the
// pane without leaving the range of a pixel position. The caller clamps it into the plot.
int PixelOffset(double d) { return static_cast<int>(std::clamp(d + 0.5, -1e6, 1e6)); }

// the panel's position met with the caller's clip; empty: nothing to draw
CRect ClipOf(const CRect& pos, const CRect& clip)
{
    CRect r;
    // When the rectangles do not overlap, an all-zero rectangle is returned, so callers only need
    // to test IsRectEmpty.
    if (!r.IntersectRect(&pos, &clip))
        return CRect(0, 0, 0, 0);
    return r;
}
} // namespace

// The axis is laid out again at once, so that m_aMinuteX matches the new count. A count below 1
// keeps the previous arrays.
void CChartPanelBase::SetMinuteCount(int n)
{
    m_nMinuteCount = n;
    LayoutMinuteAxis();
}

// Spreads the minutes evenly from one pixel inside the left edge to one pixel inside the right.
// For example, inner left 0 and right 242 with 241 minutes gives a step of 240/240 = 1, placing
// minutes at x = 1 … 241. That is 241/30 = 8 grid cells, so m_aGridX holds the left edge, the x of
// minutes 30 … 210 and the right edge.
void CChartPanelBase::LayoutMinuteAxis()
{
    const int n = m_nMinuteCount;
    if (n < 1)
        return;
    const CRect& in = m_rcInner;
    m_aMinuteX.assign(static_cast<std::size_t>(n), 0.0f);
    // A single minute gets step 0 and sits at left + 1.
    const double step = n > 1 ? static_cast<double>(in.right - in.left - 2) / (n - 1) : 0.0;
    double x = in.left + 1;
    for (int i = 0; i < n; ++i, x += step)
        m_aMinuteX[static_cast<std::size_t>(i)] =
            x < in.right ? static_cast<float>(x) : static_cast<float>(in.right - 1);
    // With fewer than 30 minutes there are no grid cells: m_aGridX keeps only the left edge and no
    // right edge is stored.
    m_nGridCount = n / 30;
    m_aGridX.assign(static_cast<std::size_t>(m_nGridCount) + 1, 0);
    m_aGridX[0] = in.left;
    for (int k = 1; k < m_nGridCount; ++k)
        m_aGridX[static_cast<std::size_t>(k)] = static_cast<int>(m_aMinuteX[static_cast<std::size_t>(30 * k)]);
    if (m_nGridCount > 0)
        m_aGridX[static_cast<std::size_t>(m_nGridCount)] = in.right;
    const int height = in.bottom - in.top;
    // With a fixed row count the row height follows the height; otherwise the count follows a
    // fixed row height. For example, height 200 with row height 30 gives 6 rows.
    if (m_bFixedRows) {
        if (m_nRows > 0)
            m_nRowHeight = height / m_nRows;
    } else if (m_nRowHeight > 0) {
        m_nRows = height / m_nRowHeight;
    }
    // A parity of 2 forces an even row count: 7 rows become 6, and a fixed-row layout recomputes
    // the row height, for example 210/6 = 35.
    if (m_nRowParity == 2 && m_nRows % 2 != 0) {
        --m_nRows;
        if (m_nRows >= 1 && m_bFixedRows)
            m_nRowHeight = height / m_nRows;
    }
    // With no rows, m_aRowY keeps its previous contents.
    if (m_nRows < 1)
        return;
    // Rows are counted from the bottom: m_aRowY[0] is the bottom edge and the last entry is
    // exactly the top, with the lines between rounded from float steps. For example, height 100
    // with 3 rows puts lines at 33 and 67 pixels above the bottom.
    m_aRowY.assign(static_cast<std::size_t>(m_nRows) + 1, 0);
    m_aRowY[0] = in.bottom;
    const float d = static_cast<float>(height) / static_cast<float>(m_nRows);
    float y = static_cast<float>(in.bottom);
    for (int k = 1; k < m_nRows; ++k) {
        y -= d;
        m_aRowY[static_cast<std::size_t>(k)] = static_cast<int>(y + 0.5f);
    }
    m_aRowY[static_cast<std::size_t>(m_nRows)] = in.top;
}

// Returns −1 for an index outside the laid-out minutes, so callers can tell that a minute lies off
// the axis.
int CChartPanelBase::MinuteToX(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_aMinuteX.size()))
        return -1;
    return static_cast<int>(m_aMinuteX[static_cast<std::size_t>(i)]);
}

// Returns −1 outside the grid; DrawGrid skips such lines.
int CChartPanelBase::GridToX(int i) const
{
    if (i < 0 || i > m_nGridCount || i >= static_cast<int>(m_aGridX.size()))
        return -1;
    return m_aGridX[static_cast<std::size_t>(i)];
}

// The ends may come in either order and are clamped to the axis: (10, 3) gives the same span as
// (3, 10), and −5 maps to minute 0. The span reaches one pixel past each end but never past the
// inner rectangle; with no minutes laid out, the whole inner rectangle is returned.
CRect CChartPanelBase::GetMinuteSpanRect(int a, int b) const
{
    CRect r = m_rcInner;
    if (m_aMinuteX.empty())
        return r;
    const int last = static_cast<int>(m_aMinuteX.size()) - 1;
    const int lo = std::clamp(std::min(a, b), 0, last), hi = std::clamp(std::max(a, b), 0, last);
    r.left = std::max(static_cast<int>(m_aMinuteX[static_cast<std::size_t>(lo)] - 1), static_cast<int>(m_rcInner.left));
    r.right =
        std::min(static_cast<int>(m_aMinuteX[static_cast<std::size_t>(hi)] + 1), static_cast<int>(m_rcInner.right));
    return r;
}

// Returns a 1-based minute number, or 0 when the point is outside the inner rectangle. With
// minutes at x = 1, 2 and 3, the column boundaries are 1.5 and 2.5, so x = 2 returns 2 (minute
// index 1). Points left of the first minute fall to minute 1.
int CChartPanelBase::HitTestMinute(int x, int y) const
{
    // each minute's column reaches half-way to its neighbours, so a click on a minute's own x finds it
    if (m_aMinuteX.empty() || y < m_rcInner.top || y > m_rcInner.bottom || x < m_rcInner.left || x > m_rcInner.right)
        return 0;
    const int n = static_cast<int>(m_aMinuteX.size());
    for (int i = 0; i < n; ++i) {
        const float right =
            i + 1 < n ? (m_aMinuteX[static_cast<std::size_t>(i)] + m_aMinuteX[static_cast<std::size_t>(i + 1)]) / 2
                      : static_cast<float>(m_rcInner.right);
        if (static_cast<float>(x) <= right)
            return i + 1;
    }
    return 0;
}

// Scans the half-open range [first, last), with first raised to 0. A null array returns startMax
// unchanged. *pMin is lowered only from the value the caller put there.
float CChartPanelBase::FindMaxIntInRange(const std::int32_t* v, int first, int last, float startMax, float* pMin)
{
    float mx = startMax;
    for (int i = std::max(0, first); v && i < last; ++i) {
        const float f = static_cast<float>(v[i]);
        mx = std::max(mx, f);
        if (pMin)
            *pMin = std::min(*pMin, f);
    }
    return mx;
}

std::int32_t CChartPanelBase::FindMaxAbsDeviation(const std::int32_t* v, int first, int last, std::int32_t ref,
                                                  std::int32_t startMax)
{
    // The difference is taken in 64 bits because two 32-bit values can differ by more than
    // INT32_MAX; the result is capped at INT32_MAX.
    std::int64_t mx = startMax;
    for (int i = std::max(0, first); v && i < last; ++i)
        mx = std::max<std::int64_t>(mx, std::llabs(static_cast<std::int64_t>(v[i]) - ref));
    return static_cast<std::int32_t>(std::min<std::int64_t>(mx, INT32_MAX));
}

namespace {
// row lines in colour 37, the 30-minute grid in colour 38: even lines solid, odd ones dotted
void DrawGrid(const CChartPanelBase& p, CDC* dc, bool doubleMiddle)
{
    CPen rowPen(PS_SOLID, p.m_nPenWidth, p.Services().Color(37));
    CPen* old = dc->SelectObject(&rowPen);
    const CRect& in = p.m_rcInner;
    for (int k = 0; k <= p.m_nRows && k < static_cast<int>(p.m_aRowY.size()); ++k) {
        const int y = p.m_aRowY[static_cast<std::size_t>(k)];
        dc->MoveTo(in.left, y);
        dc->LineTo(in.right, y);
        if (doubleMiddle && k == (p.m_nRows + 1) / 2 && p.m_nRows > 1) {
            dc->MoveTo(in.left, y - p.m_nPenWidth);
            dc->LineTo(in.right, y - p.m_nPenWidth);
            dc->MoveTo(in.left, y + p.m_nPenWidth);
            dc->LineTo(in.right, y + p.m_nPenWidth);
        }
    }
    CPen gridPen(PS_SOLID, p.m_nPenWidth, p.Services().Color(38));
    dc->SelectObject(&gridPen);
    const COLORREF dot = p.Services().Color(38);
    for (int g = 0; g <= p.m_nGridCount; ++g) {
        const int x = p.GridToX(g);
        if (x < 0)
            continue;
        // Even grid lines are solid and run to bottom + 1 because LineTo leaves out its last
        // pixel; odd ones are drawn as every second pixel.
        if (g % 2 == 0) {
            dc->MoveTo(x, in.top);
            dc->LineTo(x, in.bottom + 1);
        } else {
            for (int y = in.top; y < in.bottom; y += 2)
                dc->SetPixel(x, y, dot);
        }
    }
    // The previous pen is put back before rowPen and gridPen are destroyed at the end of the
    // function, since a pen still selected into the DC must not be deleted.
    dc->SelectObject(old);
}
} // namespace

void CChartPanelBase::DrawVolumeAxis(CDC* dc, const CRect& clip, int base, double step, int divisor, int decimals,
                                     COLORREF text, bool bSigned) const
{
    // Nothing is drawn without rows or minutes, or when the panel lies outside the clip. Past this
    // point the grid is always drawn, even when the labels are skipped.
    if (m_nRows < 1 || m_nMinuteCount < 1 || ClipOf(m_rcPos, clip).IsRectEmpty())
        return;
    dc->SetBkMode(TRANSPARENT);
    DrawGrid(*this, dc, false);
    const CRect label(m_rcPos.left, m_rcPos.top, m_rcInner.left - 2, m_rcPos.bottom);
    if (label.Width() <= 0 || step <= 0 || (step < 1.0 && decimals <= 0))
        return;
    CFont* old = dc->SelectObject(SysCtrlGetFont(20));
    dc->SetTextColor(text);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const int div = divisor > 0 ? divisor : 1;
    // scale is 10 to the power of decimals: the number of fraction digits to show.
    int scale = 1;
    for (int d = 0; d < decimals; ++d)
        scale *= 10;
    // Labels go on the inner row lines only, not on the top or bottom edge, right-aligned to the
    // strip left of the plot and vertically centred on their line.
    for (int k = 1; k < m_nRows && k < static_cast<int>(m_aRowY.size()); ++k) {
        // Example: divisor 100, 1 decimal, value 1234: whole is 12; the fraction 34 is divided by
        // 100/10 = 10 to give 3, so the label reads "12.3". Values whose whole part is negative
        // get no label.
        const int iv = static_cast<int>(base + k * step + 0.5);
        const int whole = iv / div;
        if (whole < 0)
            continue;
        char buf[40];
        std::snprintf(buf, sizeof buf, bSigned ? "%+d" : "%d", whole);
        std::string s = buf;
        if (decimals > 0) {
            const int f = std::abs(iv) % div;
            const int scaled = div < scale ? f * (scale / div) : f / (div / scale);
            std::snprintf(buf, sizeof buf, ".%0*d", decimals, scaled);
            s += buf;
        }
        const int y = m_aRowY[static_cast<std::size_t>(k)];
        CRect r(label.left, y - tm.tmHeight / 2, label.right, y + tm.tmHeight / 2 + 1);
        dc->DrawText(s.c_str(), -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(old);
}

void CChartPanelBase::DrawPercentAxis(CDC* dc, const CRect& clip, int ref, double step, int divisor, int decimals,
                                      COLORREF above, COLORREF equal, COLORREF below, bool bPercent) const
{
    if (m_nRows < 1 || m_nMinuteCount < 1 || ClipOf(m_rcPos, clip).IsRectEmpty())
        return;
    dc->SetBkMode(TRANSPARENT);
    DrawGrid(*this, dc, true);
    CFont* old = dc->SelectObject(SysCtrlGetFont(20));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    // The reference price sits on row line rows/2, counted from the bottom. For example, with 4
    // rows, ref 1000 and step 10, the lines read 980, 990, 1000, 1010 and 1020 from bottom to top:
    // below the middle in the below colour, the middle in the equal colour and above it in the
    // above colour.
    const int middle = m_nRows / 2;
    char fmt[16];
    // Builds a format such as "%.2lf" for the decimals wanted; a negative count is treated as 0.
    std::snprintf(fmt, sizeof fmt, "%%.%dlf", std::max(0, decimals));
    for (int k = 0; k <= m_nRows && k < static_cast<int>(m_aRowY.size()); ++k) {
        const double price = ref + (k - middle) * step;
        dc->SetTextColor(k > middle ? above : (k == middle ? equal : below));
        char text[40];
        std::snprintf(text, sizeof text, fmt, divisor ? price / divisor : price);
        const int y = m_aRowY[static_cast<std::size_t>(k)];
        // The label's top is clamped so that the labels on the bottom and top lines stay inside
        // the panel instead of hanging half outside.
        const int top = std::clamp(y - static_cast<int>(tm.tmHeight) / 2, static_cast<int>(m_rcPos.top),
                                   static_cast<int>(m_rcPos.bottom) - static_cast<int>(tm.tmHeight));
        CRect lr(m_rcPos.left, top, m_rcInner.left - 2, top + tm.tmHeight);
        // Labels of 16 characters or more are not drawn.
        if (std::strlen(text) < 16)
            dc->DrawText(text, -1, &lr, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
        // The right-hand percentages are skipped when ref is 0, which avoids a division by zero.
        // For example, 1020 against 1000 shows "2.00%", and the middle line shows "0.00" without a
        // sign.
        if (!bPercent || ref == 0)
            continue;
        std::snprintf(text, sizeof text, k == middle ? "%.2f" : "%.2f%%", std::fabs(price - ref) * 100.0 / ref);
        CRect pr(m_rcInner.right + 2, top, m_rcPos.right, top + tm.tmHeight);
        dc->DrawText(text, -1, &pr, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(old);
}

void CChartPanelBase::DrawMinuteVolumeSticks(CDC* dc, const CRect& clip, int penWidth, const std::int32_t* values,
                                             const std::int32_t* prices, std::int32_t max, std::int32_t min,
                                             int count) const
{
    const CRect c = ClipOf(m_rcPos, clip);
    // A flat range (max equal to min) would divide by zero, so nothing is drawn.
    if (c.IsRectEmpty() || !values || max == min)
        return;
    const CRect& in = m_rcInner;
    CPen up(PS_SOLID, penWidth, Services().Color(55)), down(PS_SOLID, penWidth, Services().Color(56));
    CPen* pen = &up;
    CPen* old = dc->SelectObject(pen);
    const int n = std::min(count, static_cast<int>(m_aMinuteX.size()));
    for (int i = 0; i < n; ++i) {
        // The colour follows the last price change: a rise picks the up pen (colour 55), a fall
        // the down pen (colour 56), and an unchanged price keeps the current pen. This runs before
        // the skip below, so minutes that draw nothing still carry the colour forward.
        if (prices && i > 0 && prices[i] != prices[i - 1])
            pen = prices[i] > prices[i - 1] ? &up : &down;
        if (values[i] == min)
            continue;
        const int x = MinuteToX(i);
        // Columns whose stick would lie wholly outside the clip, allowing for the pen width, are
        // skipped.
        if (x + penWidth < c.left || x - penWidth > c.right)
            continue;
        // The height is proportional to (value − min)/(max − min). For example, an inner height of
        // 100 with min 0, max 500 and value 250 puts the top 50 pixels above the bottom; the clamp
        // then keeps each stick one pen width inside the plot.
        int y = in.bottom - PixelOffset(static_cast<double>(in.Height()) * (static_cast<double>(values[i]) - min) /
                                        (static_cast<double>(max) - min));
        y = std::clamp(y, static_cast<int>(in.top) + m_nPenWidth, static_cast<int>(in.bottom) - m_nPenWidth);
        dc->SelectObject(pen);
        dc->MoveTo(x, in.bottom - m_nPenWidth);
        dc->LineTo(x, y);
    }
    dc->SelectObject(old);
}

void CChartPanelBase::DrawSignedMinuteSticks(CDC* dc, const CRect& clip, int penWidth, COLORREF up, COLORREF down,
                                             const std::int32_t* values, std::int32_t scale, int baseY, int count) const
{
    const CRect c = ClipOf(m_rcPos, clip);
    if (c.IsRectEmpty() || !values || scale == 0)
        return;
    const CRect& in = m_rcInner;
    CPen upPen(PS_SOLID, penWidth, up), downPen(PS_SOLID, penWidth, down);
    CPen* old = dc->SelectObject(&upPen);
    const int n = std::min(count, static_cast<int>(m_aMinuteX.size()));
    // Sticks start at baseY and go up for positive values and down for negative ones. For example,
    // height 100, scale 1000 and value −200 end 20 pixels below baseY in the down pen. Zero values
    // draw nothing.
    for (int i = 0; i < n; ++i) {
        if (values[i] == 0)
            continue;
        const int x = MinuteToX(i);
        int y = baseY - PixelOffset(static_cast<double>(in.Height()) * values[i] / scale);
        y = std::clamp(y, static_cast<int>(in.top) + m_nPenWidth, static_cast<int>(in.bottom) - m_nPenWidth);
        dc->SelectObject(values[i] > 0 ? &upPen : &downPen);
        dc->MoveTo(x, baseY);
        dc->LineTo(x, y);
    }
    dc->SelectObject(old);
}

void CChartPanelBase::DrawMinuteLine(CDC* dc, const CRect& clip, int penWidth, COLORREF colour,
                                     const std::int32_t* values, std::int32_t max, std::int32_t min, int count) const
{
    const CRect c = ClipOf(m_rcPos, clip);
    if (c.IsRectEmpty() || !values || max == min)
        return;
    const CRect& in = m_rcInner;
    // A pen width below 1 gives a dotted 1-pixel line.
    CPen pen(penWidth < 1 ? PS_DOT : PS_SOLID, std::max(1, penWidth), colour);
    CPen* old = dc->SelectObject(&pen);
    const int n = std::min(count, static_cast<int>(m_aMinuteX.size()));
    bool open = false;
    for (int i = 0; i < n; ++i) {
        const int x = MinuteToX(i);
        int y = in.bottom - PixelOffset(static_cast<double>(in.Height()) * (static_cast<double>(values[i]) - min) /
                                        (static_cast<double>(max) - min));
        y = std::clamp(y, static_cast<int>(in.top) + m_nPenWidth, static_cast<int>(in.bottom) - m_nPenWidth);
        // A segment into a minute is drawn only when the previous minute lay within two pixels of
        // the clip; otherwise the pen just moves there. SetPixel adds the end point that LineTo
        // leaves out.
        const bool inside = x >= c.left - 2 && x <= c.right + 2;
        if (open)
            dc->LineTo(x, y);
        else
            dc->MoveTo(x, y);
        if (inside)
            dc->SetPixel(x, y, colour);
        open = inside;
    }
    dc->SelectObject(old);
}
