/*
 * Draws the bar-chart panels: the frame, title line, value axis, price bars or volume, indicators
 * and open interest. CChartPanelBase turns a position and margins into an inner plot rectangle,
 * splits its height into label rows and draws a row-based axis in a side strip. CDrawChart, held
 * by a CKLineChartObj, spaces bar columns by a pitch and keeps its first visible bar (m_nFirst)
 * steady across resizes and new data. It works out the value range in Recalc, from the bars, the
 * indicators, a formula's fixed scale or the trend's own scale, and Draw paints everything from
 * that state. A size or pitch change runs LayoutColumns, then ScrollTo, then Recalc, so the column
 * and row tables and m_fMax/m_fMin are current before Draw reads them.
 */
#include "charts/DrawChart.h"

#include "pages/DrawObj.h"
#include "pages/PageServices.h"
#include "charts/DrawChartFills.h"
#include "charts/TrendDraw.h"
#include "charts/core/TrendCore.h"
#include "formula/TechObjFormer.h"

#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/SysControl.h"
#include "charts/KLineChartObj.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// ---- CChartPanelBase ----

const CPageServices& CChartPanelBase::Services() const
{
    // Services are looked for first on the serving panel, then on the serving page, then on the
    // pointer handed over directly; a pane with none of these goes to ServicesNotHandedOver, named
    // by its type.
    if (m_pServingPanel)
        return m_pServingPanel->Services();
    if (m_pServingPage)
        return m_pServingPage->Services();
    if (m_pServed)
        return *m_pServed;
    ServicesNotHandedOver(("the pane " + PartName(typeid(*this)) + ", which no composite or page holds,").c_str());
}

// A panel held by a chart takes the chart's services, so every region of one chart shares the same
// colours and frame.
const CPageServices& CDrawChart::Services() const
{
    // a panel of no chart reads what it was served from
    return m_pOwner ? m_pOwner->Services() : CChartPanelBase::Services();
}

// The inner rectangle is worked out at once, so YToValue and the layouts can read it right after
// construction.
CChartPanelBase::CChartPanelBase(const RECT& position, const RECT& margins) : m_rcPos(position), m_rcMargin(margins)
{
    ComputeInner();
}

void CChartPanelBase::ComputeInner()
{
    // Example: position (0,0,200,100) with margins (50,14,60,0) gives an inner rectangle of
    // (50,14,140,100).
    m_rcInner = CRect(m_rcPos.left + m_rcMargin.left, m_rcPos.top + m_rcMargin.top, m_rcPos.right - m_rcMargin.right,
                      m_rcPos.bottom - m_rcMargin.bottom);
    // When the margins are larger than the panel, that side collapses to zero width or height at
    // 0, and every later `Height() <= 0` or `Width()` check then skips the layout.
    if (m_rcInner.right < m_rcInner.left)
        m_rcInner.left = m_rcInner.right = 0;
    if (m_rcInner.bottom < m_rcInner.top)
        m_rcInner.top = m_rcInner.bottom = 0;
}

void CChartPanelBase::MoveTo(const RECT& rect)
{
    m_rcPos = rect;
    ComputeInner();
}

// Linear map from a pixel to a value. Example: min 10, max 20, inner top 0 and bottom 100, y = 25:
// from the top d = 25 gives 12.5, from the bottom d = 75 gives 17.5. An empty range or a flat
// rectangle gives 0.
double CChartPanelBase::YToValue(int y, bool bFromTop) const
{
    if (m_fMax <= m_fMin || m_rcInner.Height() <= 0)
        return 0.0;
    int d = bFromTop ? y - m_rcInner.top : m_rcInner.bottom - y;
    return m_fMin + static_cast<double>(m_fMax - m_fMin) * d / m_rcInner.Height();
}

// With no rows the range comes back and *step is left alone. A range smaller than the row count is
// labelled one unit per row. Example: range 3 over 5 rows gives a step of 0.6, which becomes 1,
// and the function returns 5.
int CChartPanelBase::CalcScaleStep(int range, double* step) const
{
    if (m_nRows < 1)
        return range;
    *step = static_cast<double>(range) / m_nRows;
    if (*step >= 1.0)
        return range;
    *step = 1.0;
    return m_nRows;
}

// m_aRowY holds m_nRows + 1 y positions: index 0 is the inner bottom and the last is the inner
// top. PriceAxisLabels and DrawPriceAxis both check this size before indexing.
void CChartPanelBase::FillRowY()
{
    const int h = m_rcInner.Height();
    if (h <= 0 || m_nRows < 1) {
        m_aRowY.clear();
        return;
    }
    // The row height is the truncated quotient, but the lines in between use the exact float step.
    // Example: height 100, bottom 110, 3 rows: step 33.33, lines at 110, 77, 43 and 10, and
    // m_nRowHeight is 33.
    m_nRowHeight = h / m_nRows;
    m_aRowY.assign(static_cast<std::size_t>(m_nRows) + 1, 0);
    const float step = static_cast<float>(h) / m_nRows;
    float y = static_cast<float>(m_rcInner.bottom);
    m_aRowY[0] = m_rcInner.bottom;
    for (int k = 1; k < m_nRows; ++k) {
        y -= step;
        m_aRowY[static_cast<std::size_t>(k)] = static_cast<int>(y + 0.5f);
    }
    // The top is set exactly, so float drift never leaves a gap under the frame's top edge.
    m_aRowY.back() = m_rcInner.top;
}

void CChartPanelBase::LayoutRows()
{
    const int h = m_rcInner.Height();
    if (h <= 0) {
        m_aRowY.clear();
        return;
    }
    // Unless a positive row count is fixed, the count follows the height. Example: height 200 with
    // row height 45 gives 4 rows; a tiny height still gives 1.
    if (!(m_bFixedRows && m_nRows > 0))
        m_nRows = std::max(1, h / std::max(1, m_nRowHeight));
    FillRowY();
}

CRect CChartPanelBase::LabelStrip(bool* right) const
{
    const bool r = LabelsRight();
    if (right)
        *right = r;
    // The strip takes the full panel height between the inner edge and the panel edge, on
    // whichever side LabelsRight picks.
    return r ? CRect(m_rcInner.right + 1, m_rcPos.top, m_rcPos.right, m_rcPos.bottom)
             : CRect(m_rcPos.left, m_rcPos.top, m_rcInner.left, m_rcPos.bottom);
}

// Nothing is returned unless the row table matches m_nRows, step is nonzero, and step2 is nonzero
// when a second column is asked for (decimals2 other than -1). Flag bits: 0x04 signed, 0x08 label
// the bottom row, 0x10 label the top row, 0x40 inverted axis.
std::vector<CChartPanelBase::RowLabel> CChartPanelBase::PriceAxisLabels(double base, double step, int divisor,
                                                                        int decimals, UINT flags, int decimals2,
                                                                        double base2, double step2) const
{
    std::vector<RowLabel> out;
    if (m_nRows < 1 || m_aRowY.size() != static_cast<std::size_t>(m_nRows) + 1 || step == 0 ||
        (decimals2 != -1 && step2 == 0))
        return out;
    // the bottom and top rows join the labelled ones by flag; an inverted axis trades the two
    bool bottom = (flags & 0x08) != 0, top = (flags & 0x10) != 0;
    if (flags & 0x40)
        std::swap(bottom, top);
    // A fractional step shown with no decimals would print repeated whole numbers, so two decimals
    // are forced.
    if (step < 1.0 && decimals == 0)
        decimals = 2;
    char fmt[16], fmt2[16];
    // The doubled percent signs leave a format such as "%.2lf" or "%+.2lf" for the loop.
    std::snprintf(fmt, sizeof fmt, (flags & 0x04) ? "%%+.%dlf" : "%%.%dlf", decimals);
    std::snprintf(fmt2, sizeof fmt2, (flags & 0x04) ? "%%+.%dlf" : "%%.%dlf", std::max(0, decimals2));
    // Values count from the first labelled row, so base always sits on it. Example: 5 rows, no
    // bottom or top flag, base 10, step 2: rows 1 to 4 read 10, 12, 14 and 16.
    const int first = bottom ? 0 : 1, last = top ? m_nRows : m_nRows - 1;
    for (int k = first; k <= last; ++k) {
        const double v = base + (k - first) * step, v2 = base2 + (k - first) * step2;
        // row k counts from the bottom; an inverted axis counts from the top
        const int y = m_aRowY[static_cast<std::size_t>((flags & 0x40) ? m_nRows - k : k)];
        char text[64], text2[64] = "";
        // A divisor of 0 prints the raw value. Example: 12345 with divisor 100 and 2 decimals
        // prints "123.45".
        std::snprintf(text, sizeof text, fmt, divisor ? v / divisor : v);
        if (decimals2 != -1)
            std::snprintf(text2, sizeof text2, fmt2, divisor ? v2 / divisor : v2);
        out.push_back({y, text, text2});
    }
    return out;
}

// Only the inner grid lines (rows 1 to m_nRows-1) are drawn here; the frame draws the edges. Flag
// 0x02 makes them dotted.
void CChartPanelBase::DrawPriceAxis(CDC* dc, const CRect& clip, double base, double step, int divisor, int decimals,
                                    UINT flags, int decimals2, double base2, double step2)
{
    CRect vis;
    if (m_nRows < 1 || m_aRowY.size() != static_cast<std::size_t>(m_nRows) + 1 || !vis.IntersectRect(&m_rcPos, &clip))
        return;
    const COLORREF grid = Services().Color(37);
    CPen pen(PS_SOLID, m_nPenWidth, grid);
    CPen* oldPen = dc->SelectObject(&pen);
    for (int k = 1; k < m_nRows; ++k) {
        const int y = m_aRowY[static_cast<std::size_t>(k)];
        if (flags & 0x02) {
            DrawDottedHLine(dc, grid, m_rcInner.left + 2, y, m_rcInner.right - 1, 2);
        } else {
            dc->MoveTo(m_rcInner.left, y);
            dc->LineTo(m_rcInner.right, y);
        }
    }
    dc->SelectObject(oldPen);
    const std::vector<RowLabel> labels = PriceAxisLabels(base, step, divisor, decimals, flags, decimals2, base2, step2);
    if (labels.empty())
        return;
    bool right = false;
    const CRect strip = LabelStrip(&right);
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    dc->SetBkMode(TRANSPARENT);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const COLORREF text = Services().Color(m_byLabelMode == 3 ? 67 : 80);
    for (const RowLabel& l : labels) {
        CRect r(strip.left + 2, l.y - tm.tmHeight / 2 - 1, strip.right - 2, l.y + tm.tmHeight / 2 + 1);
        // With one label column, labels outside the repaint area are skipped. With a second column
        // every label is drawn.
        if (CRect meet; !meet.IntersectRect(&r, &clip) && decimals2 == -1)
            continue;
        // with a second axis the two sides take their own colours
        dc->SetTextColor(decimals2 != -1 ? Services().Color(49) : text);
        dc->DrawText(l.text.c_str(), -1, &r, (right ? DT_LEFT : DT_RIGHT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (decimals2 != -1) {
            dc->SetTextColor(Services().Color(144));
            // With the strip on the right, the second value goes left-aligned inside the plot.
            // With the strip on the left it shares the strip rectangle, left-aligned against the
            // first value, which is right-aligned.
            CRect r2 = right ? CRect(m_rcInner.left + 2, r.top, m_rcInner.right - 2, r.bottom) : r;
            dc->DrawText(l.text2.c_str(), -1, &r2, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    dc->SelectObject(oldFont);
}

void DrawDottedHLine(CDC* dc, COLORREF c, int x1, int y, int x2, int step)
{
    // The start is rounded down to an even x, so dotted lines drawn from different lefts keep
    // their dots in the same columns. Example: x1 = 13 with step 2 sets 12, 14, 16 and so on. A
    // step below 1 is taken as 1.
    for (int x = x1 & ~1; x < x2; x += std::max(1, step))
        dc->SetPixel(x, y, c);
}

void DrawDottedVLine(CDC* dc, COLORREF c, int x, int y1, int y2)
{
    // A dot on every second pixel from an even y.
    for (int y = y1 & ~1; y < y2; y += 2)
        dc->SetPixel(x, y, c);
}

// 设置 › K线坐标考虑均线: the price scale takes in the lines drawn over the bars
static bool ScaleTakesAverages(IFrameServices* f) { return f && f->Settings().bAxisWithMa; }

// ---- CDrawChart ----

CDrawChart::CDrawChart(CKLineChartObj* owner, int index, const std::string& name)
    : CChartPanelBase(CRect(), CRect(kAxisStrip, 14, kRightEdge, 0)), m_pOwner(owner), m_nIndex(index), m_strName(name)
{
    // Only the first region is a price region. A later region named VOL or VOLFS is a volume
    // region, and any other starts empty until indicators are added. The price region alone gets a
    // 10% range margin.
    m_kind = index == 0 ? PanelKind::Price : (name == "VOL" || name == "VOLFS" ? PanelKind::Volume : PanelKind::Empty);
    m_bMargin = index == 0;
    m_nMarginPct = index == 0 ? 10 : 0;
    m_nRows = 5;
}

void CDrawChart::MoveTo(const RECT& rect)
{
    // A move also lays out the columns again and keeps the window anchored, through Relayout.
    CChartPanelBase::MoveTo(rect);
    Relayout();
}

void CDrawChart::LayoutColumns()
{
    const int width = m_rcInner.Width() - 2;
    m_aColX.clear();
    // The visible bar count is the whole number of pitches in the inner width less 2. Example:
    // width 302 and pitch 6 give 50 bars.
    m_nVisible = m_fPitch > 0 ? static_cast<int>(width / m_fPitch) : 0;
    // With no room for a bar this returns before the rows are laid out, leaving m_aRowY as it was.
    if (m_nVisible < 1) {
        m_nVisible = 0;
        return;
    }
    m_aColX.resize(static_cast<std::size_t>(m_nVisible) + 1);
    // Column centres start half a pitch in from left + 1. Example: left 50, pitch 6: 54, 60, 66
    // and so on. The extra last entry holds the inner right edge.
    float x = m_fPitch * 0.5f + m_rcInner.left + 1.0f;
    for (int i = 0; i < m_nVisible; ++i, x += m_fPitch)
        m_aColX[static_cast<std::size_t>(i)] = x;
    m_aColX.back() = static_cast<float>(m_rcInner.right);
    // rows: derived from the height unless fixed
    const int h = m_rcInner.Height();
    if (h <= 0) {
        m_nRows = 0;
        m_aRowY.clear();
        return;
    }
    if (!(m_bFixedRows && m_nRows > 0)) {
        // Row height steps up with panel height. Example: h = 300 gives 300/35 = 8, so rows of 50
        // and 6 rows; h = 200 gives 5, so rows of 45 and 4 rows; h = 100 keeps 100/35 = 2. There
        // are always at least 2 rows, and in the smallest case m_nRowHeight keeps its earlier
        // value.
        int count = h / 35;
        if (count >= 8) {
            m_nRowHeight = 50;
            count = h / 50;
        } else if (count >= 5) {
            m_nRowHeight = 45;
            count = h / 45;
        }
        m_nRows = std::max(2, count);
    }
    FillRowY();
    // the title line fills the top margin and leaves the plot's top edge to the plot
    m_rcTitle = CRect(m_rcInner.left + 10, m_rcPos.top + 1, m_rcInner.right - 30, m_rcPos.top + m_rcMargin.top);
}

int CDrawChart::BodyWidthForPitch(float pitch)
{
    // Picks the largest of 1, 2, 3, 5 and 7 below the pitch, then leaves a gap. Examples: pitch 3
    // gives 2; pitch 6 gives 5, then 4, then 3; pitch 8 gives 7-2 = 5; pitch 20 gives 10, made odd
    // as 9.
    if (pitch < 1.0f)
        return 1;
    static const int kWidths[5] = {1, 2, 3, 5, 7};
    int w = kWidths[0];
    for (int k : kWidths) {
        if (static_cast<float>(k) >= pitch)
            break;
        w = k;
    }
    float d = pitch - static_cast<float>(w);
    int r;
    if (pitch > 7 && d <= 2)
        r = w - 2;
    else if (pitch > 5 && d <= 1)
        r = w - 1;
    else if (d > 7)
        r = static_cast<int>(pitch * 0.5f);
    else
        r = w;
    // Even widths of 4 or more drop by one. With half = width/2, an odd body spans the same pixels
    // on both sides of the one-pixel wick: width 5 covers x-2 to x+2.
    if (r >= 4 && r % 2 == 0)
        --r;
    return std::max(1, r);
}

int CDrawChart::GetMaxCurveWidth() const
{
    // The widest parameter over the indicators, or 0 with none.
    int w = 0;
    for (const auto& ind : m_aIndicators)
        w = std::max(w, ind->MaxParam());
    return w;
}

int CDrawChart::SetBarWidth(float pitch)
{
    // A non-positive pitch changes nothing and returns 0. Otherwise the layout is redone and the
    // count comes from GetMissingBarCount.
    if (pitch <= 0)
        return 0;
    m_fPitch = pitch;
    m_nBodyWidth = BodyWidthForPitch(pitch);
    Relayout();
    return GetMissingBarCount();
}

void CDrawChart::Relayout()
{
    // When the visible count changes, the first bar moves so the right-most bar stays in place.
    const int old = m_nVisible;
    LayoutColumns();
    const int now = m_nVisible;
    // Same count, or a layout with no bars on either side: the current first bar is only clamped
    // again.
    if (old == now || old == 0 || now == 0) {
        ScrollTo(m_nFirst);
        return;
    }
    m_nPending = 0;
    // Shrinking while the window already reached the last bar shows the last `now` bars, so the
    // newest stays at the right edge.
    if (now < old && m_nBarCount - m_nFirst < old) {
        ScrollTo(m_nBarCount - now);
        return;
    }
    // Example: first 100, old 50, now 60 gives want 90. First 5 gives -5: there are too few older
    // bars, so the shortfall waits in m_nPending for SetData's negative-hint path and the window
    // stays put.
    int want = m_nFirst + old - now;
    if (want < 0) {
        m_nPending = want;
        Recalc();
        return;
    }
    ScrollTo(want);
}

void CDrawChart::ScrollTo(int first)
{
    // the trend's window may begin just after the bars held: a day opened before its first deal
    const bool openDay = m_pOwner && m_pOwner->IsTrendMode();
    // In trend mode first may equal the bar count; otherwise it stops at the last bar. The range
    // is always worked out again afterward.
    first = std::min(first, openDay ? m_nBarCount : m_nBarCount - 1);
    m_nFirst = std::max(0, first);
    Recalc();
}

void CDrawChart::SetBarCount(int count)
{
    m_nBarCount = count;
    // An empty series has no bar under the cursor.
    if (count == 0)
        m_nCursor = -1;
}

void CDrawChart::SetData(int count, int changedFrom, const Bar* bars, int hint)
{
    // A zero count is ignored whole: the old bar pointer and window stay.
    if (count == 0)
        return;
    m_pBars = bars;
    const int oldCount = m_nBarCount;
    if (count != m_nBarCount)
        SetBarCount(count);
    // the newest bar appended (or changed) recomputes from the bar before it; anything else all bars
    int from = 0;
    // Only a plain update (hint 0) of a series whose first bar time matches the computed one can
    // recompute from a late bar. Example: 100 computed, 101 arrive with changedFrom 0: from 99.
    // 100 arrive with changedFrom 99: from 99. Anything else recomputes from bar 0.
    if (hint == 0 && m_nComputedCount > 1 && bars[0].nTime == m_nComputedFirstTime) {
        if (count == m_nComputedCount + 1 && changedFrom == 0)
            from = m_nComputedCount - 1; // a new bar after the last one (which may have changed too)
        else if (count == m_nComputedCount && changedFrom > 0)
            from = std::min(changedFrom, m_nComputedCount - 1); // the live bar changed
    }
    ComputeIndicators(from);
    // A change to bars inside or before the window's end only rescales; the window does not move.
    if (changedFrom != 0 && count <= m_nFirst + m_nVisible) {
        Recalc();
        return;
    }
    if (hint >= 0) {
        // On first data, or when the window showed the last bar and bars were added, it scrolls to
        // keep the newest at the right; otherwise first stays.
        if (oldCount == 0 || (oldCount - m_nFirst == m_nVisible && count > oldCount))
            ScrollTo(count - m_nVisible);
        else
            ScrollTo(m_nFirst);
    } else if (m_nFirst == 0 && oldCount <= m_nVisible) {
        // the window was not full: older bars fill it from the left, the newest stays at the right edge
        m_nPending = 0;
        ScrollTo(count - m_nVisible);
    } else if (m_nPending != 0) {
        // A negative hint moves the window right by that many bars. Example: pending -5 and hint
        // -20 give a first bar of 15.
        int p = m_nPending - hint;
        m_nPending = 0;
        ScrollTo(p);
    } else {
        ScrollTo(m_nFirst - hint);
    }
}

void CDrawChart::Recalc()
{
    // a single formula with a fixed scale sets the rows and the range whatever its values
    const FormulaScale fs = FixedFormulaScale();
    // Level labels apply only when the formula fixes levels but no row count. The grid is fixed in
    // trend mode or with a formula row count.
    m_nFixedLevels = fs.nRows == 0 && fs.nLevels > 1 ? fs.nLevels : 0;
    m_bFixedGrid = (m_pOwner && m_pOwner->IsTrendMode()) || fs.nRows > 0;
    // Entering a formula's row count fixes the rows and refills their positions. Leaving it gives
    // the count back to LayoutColumns.
    if (fs.nRows > 0 && (!m_bScaleRows || m_nRows != fs.nRows)) {
        m_bScaleRows = m_bFixedRows = true;
        m_nRows = fs.nRows;
        FillRowY();
    } else if (fs.nRows == 0 && m_bScaleRows) {
        m_bScaleRows = m_bFixedRows = false;
        LayoutColumns();
    }
    // The fixed range is multiplied by m_fIndScale, into the same units as the bars.
    if (fs.nRows > 0 && fs.fMax > fs.fMin) {
        m_fMax = fs.fMax * m_fIndScale;
        m_fMin = fs.fMin * m_fIndScale;
        m_dGridStep = (m_fMax - m_fMin) / m_nRows;
        return;
    }
    if (IsTrendPriceRegion(*this)) {
        // the trend's percent scale about its reference
        if (!TrendRange(*this, &m_fMax, &m_fMin))
            m_fMax = m_fMin = 0;
        m_dGridStep = m_nRows > 0 ? (m_fMax - m_fMin) / m_nRows : 0;
        return;
    }
    // hi and lo start inverted, so hi < lo after the scans means nothing gave a value.
    float hi = -FLT_MAX, lo = FLT_MAX;
    const int end = m_nFirst + VisibleSpan();
    if (m_pBars && m_kind == PanelKind::Price) {
        for (int i = m_nFirst; i < end; ++i) {
            hi = std::max(hi, static_cast<float>(m_pBars[i].nHigh));
            lo = std::min(lo, static_cast<float>(m_pBars[i].nLow));
        }
    } else if (m_pBars && m_kind == PanelKind::Volume && m_aIndicators.empty()) {
        lo = 0;
        for (int i = m_nFirst; i < end; ++i)
            hi = std::max(hi, static_cast<float>(m_pBars[i].nVolume));
    }
    // the indicators' ranges: one far off the others keeps its own scale. The lines drawn over the
    // price bars (the moving averages) widen the bars' scale only when 设置 › K线坐标考虑均线 asks it.
    m_bScaleWithAverages = ScaleTakesAverages(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    const bool overBars = m_kind == PanelKind::Price && hi >= lo && !m_bScaleWithAverages;
    if (m_pBars && end > m_nFirst) {
        bool any = hi >= lo;
        for (auto& ind : m_aIndicators) {
            ind->CalcRange(m_pBars, m_nFirst, end, 1);
            float imin, imax;
            ind->GetMinMax(&imin, &imax);
            const bool overTheBars = overBars && dynamic_cast<const CTechObjFormer*>(ind.get());
            if (imax < imin)
                continue;
            // the tower's records are bar prices already; formula lines are in shown units
            const float scale = dynamic_cast<const CTechAnalysisTow*>(ind.get()) ? 1.0f : m_fIndScale;
            imin *= scale;
            imax *= scale;
            // one far off what the panel shows so far (volumes over the price bars) keeps its own scale
            if (any && (ind.get() != m_aIndicators.front().get() || overTheBars)) {
                const float ref = imax != 0 ? imax : imin;
                if (ref != 0) {
                    const float q = std::fabs(hi / ref);
                    ind->m_bOwnScale = (q < 0.4f || q > 2.0f) ? 1 : 0;
                }
                if (ind->m_bOwnScale)
                    continue;
            }
            if (overTheBars)
                continue; // a line over the bars leaves their scale as it is
            hi = std::max(hi, imax);
            lo = std::min(lo, imin);
            any = true;
        }
    }
    if (hi < lo) {
        m_fMax = m_fMin = 0;
        m_dGridStep = 0;
        return;
    }
    if (m_bMargin) {
        // Example: hi 110, lo 90, 10%: a margin of 2 gives 112 and 88.
        float margin = (hi - lo) * m_nMarginPct * 0.01f;
        hi += margin;
        lo -= margin;
    }
    // A flat series still gets a range of 1, so no axis divides by zero.
    if (hi == lo)
        hi = lo + 1;
    if (m_bFixedGrid && m_nRows > 0)
        RoundToRows(hi, lo, m_nRows);
    m_fMax = hi;
    m_fMin = lo;
    m_dGridStep = m_nRows > 0 ? (m_fMax - m_fMin) / m_nRows : 0;
}

void CDrawChart::RoundToRows(float& hi, float& lo, int rows)
{
    // each row a round step (1, 2, 2.5 or 5 times a power of ten) from a multiple of it: the labels are
    // round numbers, and a live minute's volume or value growing inside the top row keeps the scale
    const double need = (static_cast<double>(hi) - lo) / rows;
    // Zero, negative, NaN or infinite spans leave the range as it is, as does a search that finds
    // no step within 8 decades.
    if (!(need > 0) || !std::isfinite(need))
        return;
    double p = std::pow(10.0, std::floor(std::log10(need)));
    for (int guard = 0; guard < 8; ++guard, p *= 10)
        for (double f : {1.0, 2.0, 2.5, 5.0}) {
            const double step = f * p;
            const double base = std::floor(lo / step) * step;
            if (step >= need && base + rows * step >= hi) {
                lo = static_cast<float>(base);
                hi = static_cast<float>(base + rows * step);
                return;
            }
        }
}

int CDrawChart::ValueToYClamped(float value) const
{
    if (m_fMax <= m_fMin)
        return m_rcInner.bottom;
    const int h = m_rcInner.Height();
    // Example: min 0, max 100, height 200, bottom 300: value 25 gives d = 50 and y = 250. A
    // nonzero m_byFlag counts from the top instead.
    int d = static_cast<int>(h * (static_cast<double>(value) - m_fMin) / (m_fMax - m_fMin) + 0.5);
    int y = m_byFlag ? m_rcInner.top + d : m_rcInner.bottom - d;
    // Values at or past an edge are pulled in by the pen width, so lines do not sit on the frame.
    // An empty range returns the bottom.
    if (y <= m_rcInner.top)
        y = m_rcInner.top + m_nPenWidth;
    if (y >= m_rcInner.bottom)
        y = m_rcInner.bottom - m_nPenWidth;
    return y;
}

int CDrawChart::GetBarX(int bar) const
{
    // Bars outside the window give -1.
    int c = bar - m_nFirst;
    if (c < 0 || c >= m_nVisible)
        return -1;
    return static_cast<int>(m_aColX[static_cast<std::size_t>(c)]);
}

int CDrawChart::HitTest(int x, int y, int code) const
{
    const bool inside = x >= m_rcInner.left && x < m_rcInner.right && y >= m_rcInner.top && y < m_rcInner.bottom;
    // Code 215 only asks whether the point is inside. Code 0 always misses. Left of the first
    // column gives -1.
    if (code == 215)
        return inside ? 1 : 0;
    if (code == 0)
        return 0;
    if (x < m_rcInner.left + 2)
        return -1;
    // Code 18 keeps a bar hit outside the plot, which the other codes reject.
    if (code != 18 && !inside)
        return 0;
    if (m_fPitch <= 0)
        return 0;
    int col = static_cast<int>((x - m_rcInner.left - 2) / m_fPitch);
    if (col >= m_nVisible)
        return 0;
    // The result is one-based so 0 can mean no bar. Example: pitch 6, x at left + 2 + 13: column
    // 2, bar m_nFirst + 3.
    return m_nFirst + col + 1;
}

void CDrawChart::SetCursorIndex(int bar)
{
    m_nCursor = bar;
    // A negative cursor is stored without scrolling. Otherwise the window moves just enough to
    // show the bar at its nearer edge.
    if (bar < 0)
        return;
    if (bar < m_nFirst)
        ScrollTo(bar);
    else if (bar >= m_nFirst + m_nVisible && m_nVisible > 0)
        ScrollTo(bar - m_nVisible + 1);
}

double CDrawChart::NiceStep(double r, int n, int* decimals)
{
    if (r <= 2.0 && *decimals == 0)
        *decimals = 2;
    if (n == 0)
        n = 2;
    const double scale = std::pow(10.0, *decimals);
    // s is the per-row range counted in units of the last decimal. An n of 1 or less returns the
    // raw quotient, and s up to 1 gives one unit.
    const long long s = static_cast<long long>(r / n * scale);
    if (n <= 1)
        return r / n;
    if (s <= 1)
        return 1.0 / scale;
    // The leading digit picks the step. Example: r 37, n 4, 0 decimals: s 9, q 9, so the step is
    // 10. Example: r 1.5, n 5: decimals become 2, s 30, q 3 with n > 3 gives 5 × 10 / 100 = 0.5.
    double p = std::pow(10.0, static_cast<int>(std::log10(static_cast<double>(s))));
    int q = static_cast<int>(s / static_cast<long long>(p));
    double factor = 1;
    if (q == 2 || q == 3)
        factor = n <= 3 ? 2.5 : 5;
    else if (q >= 4 && q <= 7)
        factor = 5;
    else if (q >= 8) {
        p *= 10;
        factor = 1;
    }
    double step = factor * p / scale;
    return step > 0 ? step : r / n;
}

void CDrawChart::DrawFrame(CDC* dc, int flag)
{
    const bool active = m_pOwner && m_pOwner->m_nActivePanel == m_nIndex;
    COLORREF c = Services().Color(96);
    // Colour 1 also fills the title line and hollow bodies. Flag 1 draws the frame in it; an
    // active panel at flag 0 takes colour 4.
    if (active || flag == 1)
        c = flag == 0 ? Services().Color(4) : Services().Color(1);
    CPen pen(PS_SOLID, m_nPenWidth, c);
    CPen* old = dc->SelectObject(&pen);
    const CRect& r = m_rcInner;
    // The top edge is drawn only for the first region, with flag 2, or for the active panel;
    // otherwise the region above supplies it.
    if (m_nIndex == 0 || flag == 2 || active) {
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.right, r.top);
    }
    dc->MoveTo(r.left, r.bottom);
    dc->LineTo(r.right, r.bottom);
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.left, r.bottom);
    dc->MoveTo(r.right, r.top);
    // The right edge goes one pixel further, to reach the bottom line's corner.
    dc->LineTo(r.right, r.bottom + 1);
    dc->SelectObject(old);
}

void CDrawChart::DrawTitles(CDC* dc)
{
    // Regions with no top margin or no title space draw no title.
    if (m_rcMargin.top == 0 || m_rcTitle.IsRectEmpty())
        return;
    dc->FillSolidRect(&m_rcTitle, Services().Color(1));
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(22));
    dc->SetBkMode(TRANSPARENT);
    std::string text = m_pOwner ? m_pOwner->PanelTitle(*this) : m_strName;
    dc->SetTextColor(Services().Color(80));
    CRect r = m_rcTitle;
    int left = m_rcTitle.left;
    // an indicator region titles its indicators only; the price region its bar, then its indicators
    if (m_aIndicators.empty() || m_kind == PanelKind::Price) {
        dc->DrawText(text.c_str(), static_cast<int>(text.size()), &r,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // Indicator titles start 12 pixels after the region's own text.
        left += dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx + 12;
    }
    // the trend's day average is the chart's own: its indicator is titled only with the moving average
    if (!IsTrendPriceRegion(*this) || TrendTitled(*this))
        DrawIndicatorTitles(dc, left);
    dc->SelectObject(oldFont);
}

namespace {

void TrimAxisLabel(CDC* dc, char* text, int width)
{
    // Labels without a decimal point are never trimmed.
    char* dot = std::strchr(text, '.');
    if (!dot)
        return;
    std::size_t len = std::strlen(text);
    // Trailing zeros go one at a time while the text is too wide. A nonzero digit stops the
    // trimming even if it is still too wide; reaching the point removes it too. Example:
    // "123.4500" in a width that fits "123.45" drops two zeros.
    while (dc->GetTextExtent(text, static_cast<int>(len)).cx > width) {
        char& last = text[len - 1];
        if (&last == dot) {
            last = '\0';
            return;
        }
        if (last != '0')
            return;
        last = '\0';
        --len;
    }
    // the zeros went and the number fits: a bare point after it says nothing ("5000000000.")
    if (len > 0 && &text[len - 1] == dot)
        *dot = '\0';
}

} // namespace

UINT CDrawChart::AxisStyle() const
{
    const UINT style = m_aIndicators.empty() ? 0 : m_aIndicators.front()->m_dwStyle;
    // Only bits 0x01 to 0x04 come from the first indicator's style (0xFFFF counts as none), plus
    // 0x40 when the region is inverted. So 0x08 and 0x10 are never set here, and fixed-row labels
    // cover rows 1 to m_nRows-1.
    return (style == 0xFFFF ? 0 : style & 0x07) | (m_byFlag ? 0x40u : 0u);
}

CDrawChart::AxisKind CDrawChart::Axis() const
{
    // Formula levels come first, then fixed rows, then computed round steps.
    if (m_nFixedLevels > 1)
        return AxisKind::Levels;
    return m_bFixedGrid ? AxisKind::FixedRows : AxisKind::Nice;
}

std::vector<CDrawChart::AxisLabel> CDrawChart::AxisLabels() const
{
    std::vector<AxisLabel> out;
    if (IsTrendPriceRegion(*this))
        return TrendAxisLabels(*this);
    if (Axis() == AxisKind::Levels)
        return LevelAxisLabels();
    if (Axis() == AxisKind::FixedRows) {
        if (m_fMax <= m_fMin)
            return out;
        // Starting at min + step puts the first label on row 1, off the bottom frame.
        for (const RowLabel& l :
             PriceAxisLabels(m_fMin + m_dGridStep, m_dGridStep, m_nAxisDivisor, m_nAxisDecimals, AxisStyle()))
            out.push_back({l.y, l.text});
        return out;
    }
    const double r = m_fMax - m_fMin;
    if (r <= 0)
        return out;
    const int divisor = m_nAxisDivisor;
    int decimals = m_nAxisDecimals;
    // the step is chosen on shown values (price / divisor)
    const double shown = divisor ? r / divisor : r;
    int n = m_nRows > 0 ? m_nRows : 2;
    double step = NiceStep(shown, n, &decimals) * (divisor ? divisor : 1);
    if (step <= 0)
        return out;
    // A positive minimum starts at the first multiple of step above it; zero or negative starts at
    // the first multiple not below it. Example: 88 to 112, 5 rows: NiceStep gives 5 and labels 90,
    // 95, 100, 105 and 110.
    double f = m_fMin > 0 ? m_fMin + step : m_fMin;
    f = std::floor(f / step) * step;
    if (f < m_fMin)
        f += step;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%.%dlf", decimals);
    int lines = 0;
    // The loop stops within a pixel of the top, or after 64 lines.
    for (double v = f; v <= m_fMax && lines < 64; v += step, ++lines) {
        const int y = ValueToYClamped(static_cast<float>(v));
        if (y <= m_rcInner.top + 1)
            break;
        char text[64];
        std::snprintf(text, sizeof text, fmt, divisor ? v / divisor : v);
        out.push_back({y, text});
    }
    return out;
}

std::string CDrawChart::ShortestAxisText(const std::string& text)
{
    // Example: "12.500" gives "12.5" and "12.000" gives "12"; text without a point comes back
    // unchanged.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return text;
    std::size_t end = text.find_last_not_of('0');
    if (end == dot)
        return text.substr(0, dot);
    return text.substr(0, end + 1);
}

void CDrawChart::DrawNiceAxis(CDC* dc) { DrawAxisLines(dc, AxisLabels(), AxisStyle()); }

void CDrawChart::DrawAxisLines(CDC* dc, const std::vector<AxisLabel>& labels, UINT flags)
{
    if (labels.empty())
        return;
    const COLORREF grid = Services().Color(37);
    CPen pen(PS_SOLID, m_nPenWidth, grid);
    CPen* oldPen = dc->SelectObject(&pen);
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Services().Color(80));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    CLineFills rows(dc);
    for (const AxisLabel& l : labels) {
        // Dotted lines here use a 3-pixel step. One-pixel lines go through CLineFills; wider pens
        // use the pen.
        if (flags & 0x02)
            DrawDottedHLine(dc, grid, m_rcInner.left + 2, l.y, m_rcInner.right - 1, 3);
        else if (m_nPenWidth <= 1)
            rows.Line(m_rcInner.left + 1, l.y, m_rcInner.right, l.y, grid);
        else {
            dc->MoveTo(m_rcInner.left + 1, l.y);
            dc->LineTo(m_rcInner.right, l.y);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%s", l.text.c_str());
        // Labels are right-aligned between the panel's left edge and 2 pixels short of the plot.
        CRect lr(m_rcPos.left + 1, l.y - tm.tmHeight / 2 - 1, m_rcInner.left - 2, l.y + tm.tmHeight / 2 + 1);
        // a label wider than the axis strip loses trailing zero decimals; the chart widens the strip
        // for its digits (CKLineChartObj::FitAxisStrip)
        TrimAxisLabel(dc, text, lr.Width());
        dc->DrawText(text, -1, &lr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

std::vector<CDrawChart::AxisLabel> CDrawChart::LevelAxisLabels() const
{
    std::vector<AxisLabel> out;
    const double r = m_fMax - m_fMin;
    const FormulaScale fs = FixedFormulaScale();
    if (r <= 0 || fs.aLevels.size() < 2)
        return out;
    int decimals = m_nAxisDecimals;
    // A range under 10 shown with no decimals gets two.
    if (r < 10 && decimals == 0)
        decimals = 2;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, (AxisStyle() & 0x04) ? "%%+.%dlf" : "%%.%dlf", decimals);
    for (float level : fs.aLevels) {
        const double v = static_cast<double>(level) * m_fIndScale;
        // a level at the scale's lower edge would sit on the frame
        if (v < m_fMin || v > m_fMax || v - m_fMin < r * 0.05)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, fmt, m_nAxisDivisor ? v / m_nAxisDivisor : v);
        out.push_back({ValueToYClamped(static_cast<float>(v)), text});
    }
    return out;
}

void CDrawChart::DrawLevelAxis(CDC* dc, const CRect& clip, UINT flags)
{
    if (CRect meet; !meet.IntersectRect(&m_rcPos, &clip))
        return;
    DrawAxisLines(dc, LevelAxisLabels(), flags);
}

std::vector<CDrawChart::SessionMark> CDrawChart::SessionSeparators() const
{
    std::vector<SessionMark> out;
    const CKLineChartObj* c = m_pOwner;
    const int n = VisibleSpan();
    // Marks are made only in trend mode with at least two visible bars.
    if (!c || !c->IsTrendMode() || !m_pBars || n < 2)
        return out;
    const bool oneDay = c->m_series.m_nDays <= 1;
    // the chart's day table holds the first bar of each trading day
    const std::vector<int>& days = c->m_aDayStarts;
    // upper_bound needs m_aDayStarts ascending. It skips a day start equal to m_nFirst, which has
    // no bar before it in view.
    auto next = std::upper_bound(days.begin(), days.end(), m_nFirst);
    for (int k = 1; k < n; ++k) {
        const Bar& a = m_pBars[m_nFirst + k - 1];
        const Bar& b = m_pBars[m_nFirst + k];
        const bool day = next != days.end() && *next == m_nFirst + k;
        if (day)
            ++next;
        // a session starts after a pause longer than a few missing minutes (the lunch break, a
        // contract's morning break, the night session's end)
        if (!day && b.nTime - a.nTime <= 600)
            continue;
        // The mark sits midway between the two columns and is solid at a day start or on a one-day
        // chart; other pauses longer than 600 get a dotted line.
        out.push_back({(ColX(k - 1) + ColX(k)) / 2, day || oneDay, m_nFirst + k});
    }
    return out;
}

void CDrawChart::DrawSessionSeparators(CDC* dc, COLORREF c)
{
    CPen pen(PS_SOLID, 1, c);
    CPen* oldPen = dc->SelectObject(&pen);
    for (const SessionMark& m : SessionSeparators()) {
        if (m.bSolid) {
            dc->MoveTo(m.x, m_rcInner.top + 1);
            dc->LineTo(m.x, m_rcInner.bottom);
        } else {
            DrawDottedVLine(dc, c, m.x, m_rcInner.top + 2, m_rcInner.bottom);
        }
    }
    dc->SelectObject(oldPen);
}

void CDrawChart::DrawCandles(CDC* dc, const CRect& clip, int first, int end, BYTE colour)
{
    DrawPriceBars(dc, clip, first, end, colour, false);
}

void CDrawChart::DrawOhlcBars(CDC* dc, const CRect& clip, int first, int end, BYTE colour)
{
    DrawPriceBars(dc, clip, first, end, colour, true);
}

void CDrawChart::DrawPriceBars(CDC* dc, const CRect& clip, int first, int end, BYTE colour, bool ohlc)
{
    CRect vis;
    // Nothing is drawn for an empty range, a bad span past the bar count, no bars, or a plot off
    // the repaint area.
    if (!vis.IntersectRect(&m_rcInner, &clip) || m_fMax <= m_fMin || first < 0 || first >= end || end > m_nBarCount ||
        !m_pBars)
        return;
    // colour byte bit 6: rising and falling bars alike in blue
    const bool blue = (colour & 0x40) != 0;
    const COLORREF rise = blue ? RGB(0, 0, 255) : Services().Color(55),
                   fall = blue ? RGB(0, 0, 255) : Services().Color(56);
    CPen risePen(PS_SOLID, 1, rise), fallPen(PS_SOLID, 1, fall);
    CBrush hollow(Services().Color(1)), solid(fall);
    CPen* oldPen = dc->SelectObject(&risePen);
    CBrush* oldBrush = dc->SelectObject(&hollow);
    // Pen and brush change only when the direction flips. They start as rising: hollow body in the
    // background colour, and a falling body filled in its colour.
    int dir = 1;
    const int half = m_nBodyWidth / 2;
    CLineFills lines(dc); // the wicks and ticks
    const auto [c0, c1] = VisibleColumns(first, end);
    for (int c = c0; c < c1; ++c) {
        const Bar& b = m_pBars[m_nFirst + c];
        const float xf = m_aColX[static_cast<std::size_t>(c)];
        const int x = static_cast<int>(xf);
        const int left = static_cast<int>(xf - half), right = left + m_nBodyWidth;
        if (right < clip.left || left > clip.right)
            continue;
        const int up = b.nClose >= b.nOpen ? 1 : 0;
        if (up != dir) {
            dir = up;
            dc->SelectObject(up ? &risePen : &fallPen);
            if (!ohlc)
                dc->SelectObject(up ? &hollow : &solid);
        }
        const int yH = ValueToYClamped(static_cast<float>(b.nHigh));
        const int yL = ValueToYClamped(static_cast<float>(b.nLow)) + 1;
        const int yO = ValueToYClamped(static_cast<float>(b.nOpen));
        const int yC = ValueToYClamped(static_cast<float>(b.nClose)) + 1;
        const COLORREF clr = up ? rise : fall;
        lines.Line(x, yH, x, yL, clr);
        if (ohlc) { // the open's tick on the left, the close's on the right
            lines.Line(left, yO, x, yO, clr);
            lines.Line(x, yC, right, yC, clr);
            continue;
        }
        if (m_nBodyWidth <= 1)
            continue;
        // The min and max keep a body at least one pixel tall. Example: open equals close, so yC =
        // yO + 1 and the body spans yO to yO+1. Width 1 or less draws the wick alone.
        dc->Rectangle(left, std::min(yO, yC - 1), right, std::max(yO + 1, yC));
    }
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CDrawChart::DrawVolume(CDC* dc, const CRect& clip, int first, int end, bool tickMode)
{
    if (!m_pBars || m_fMax <= m_fMin || first < 0 || first >= end || end > m_nBarCount)
        return;
    if (tickMode) {
        // the side byte is the high byte of the fourth field
        const COLORREF sell = Services().Color(55), buy = Services().Color(56), other = Services().Color(17);
        CPen sellPen(PS_SOLID, 1, sell), buyPen(PS_SOLID, 1, buy), otherPen(PS_SOLID, 1, other);
        CPen* oldPen = dc->SelectObject(&otherPen);
        int side = 0;
        // Tick lines run from each volume down to the scale's minimum.
        const int bottom = ValueToYClamped(m_fMin) + 1;
        for (int i = std::max(first, m_nFirst); i < end && i - m_nFirst < m_nVisible; ++i) {
            const int x = static_cast<int>(m_aColX[static_cast<std::size_t>(i - m_nFirst)]);
            if (x < clip.left || x > clip.right)
                continue;
            const int s = static_cast<int>(static_cast<std::uint32_t>(m_pBars[i].nLow) >> 24);
            // 'S' takes colour 55, 'B' colour 56, any other side colour 17. The pen changes only
            // when the side changes.
            const int want = s == 'S' ? 1 : s == 'B' ? 2 : 0;
            if (want != side) {
                side = want;
                dc->SelectObject(side == 1 ? &sellPen : side == 2 ? &buyPen : &otherPen);
            }
            dc->MoveTo(x, ValueToYClamped(static_cast<float>(m_pBars[i].nVolume)));
            dc->LineTo(x, bottom);
        }
        dc->SelectObject(oldPen);
        if (ShowsOpenInterest())
            DrawOpenInterest(dc, clip, first, end);
        return;
    }
    const COLORREF rise = Services().Color(55), fall = Services().Color(56);
    CPen risePen(PS_SOLID, 1, rise), fallPen(PS_SOLID, 1, fall);
    CBrush hollow(Services().Color(1)), solid(fall);
    CPen* oldPen = dc->SelectObject(&risePen);
    CBrush* oldBrush = dc->SelectObject(&hollow);
    int dir = 1;
    const int half = m_nBodyWidth / 2;
    CLineFills sticks(dc);
    for (int i = first; i < end; ++i) {
        const int c = i - m_nFirst;
        // Bars before the window are skipped and the loop ends past it.
        if (c < 0)
            continue;
        if (c >= m_nVisible)
            break;
        const Bar& b = m_pBars[i];
        const float xf = m_aColX[static_cast<std::size_t>(c)];
        const int left = static_cast<int>(xf - half), right = left + m_nBodyWidth;
        if (right < clip.left || left > clip.right)
            continue;
        const int up = b.nClose >= b.nOpen ? 1 : 0;
        if (up != dir) {
            dir = up;
            dc->SelectObject(up ? &risePen : &fallPen);
            dc->SelectObject(up ? &hollow : &solid);
        }
        const int y = ValueToYClamped(static_cast<float>(b.nVolume));
        if (m_nBodyWidth <= 1) {
            // A one-pixel width draws a stick up from the bottom in the rise or fall colour; wider
            // bars are rectangles, hollow when rising.
            sticks.Line(left, m_rcInner.bottom - 1, left, y, up ? rise : fall);
        } else {
            dc->Rectangle(left, y, right, m_rcInner.bottom);
        }
    }
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    if (ShowsOpenInterest())
        DrawOpenInterest(dc, clip, first, end);
}

// Open interest shows when bit 2 of the series' market flag is set.
bool CDrawChart::ShowsOpenInterest() const { return m_pOwner && (m_pOwner->m_series.m_bMarketFlag & 2) != 0; }

void CDrawChart::DrawOpenInterest(CDC* dc, const CRect& clip, int first, int end)
{
    if (!m_pBars || first < 0 || first >= end || end > m_nBarCount)
        return;
    // The range covers every bar asked for, including ones left of the window, though the line
    // starts at the first visible one.
    std::vector<float> oi(static_cast<std::size_t>(end - first));
    float max = -FLT_MAX, min = FLT_MAX;
    for (int i = first; i < end; ++i) {
        const float v = static_cast<float>(m_pBars[i].nExtra);
        oi[static_cast<std::size_t>(i - first)] = v;
        max = std::max(max, v);
        min = std::min(min, v);
    }
    // The range and flag are kept for DrawOpenInterestLabels, called later in the same paint.
    m_fOiMax = max;
    m_fOiMin = min;
    m_bOiDrawn = true;
    // the columns start at the first visible bar
    const int skip = std::max(0, m_nFirst - first);
    if (skip < end - first)
        DrawPolyline(dc, clip, 1, Services().Color(66), oi.data() + skip, end - first - skip, max, min);
}

void CDrawChart::DrawOpenInterestLabels(CDC* dc)
{
    // Labels appear only after open interest was drawn in this paint: the maximum top-left, the
    // minimum bottom-left.
    if (!m_bOiDrawn || m_rcInner.Height() <= 0)
        return;
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    // on the background colour: the labels sit over the volume bars
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(Services().Color(1));
    dc->SetTextColor(Services().Color(66));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    char text[40];
    std::snprintf(text, sizeof text, "%.0lf", static_cast<double>(m_fOiMax));
    CRect top(m_rcInner.left + 2, m_rcInner.top + 1, m_rcInner.right, m_rcInner.top + 1 + tm.tmHeight);
    dc->DrawText(text, -1, &top, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    std::snprintf(text, sizeof text, "%.0lf", static_cast<double>(m_fOiMin));
    CRect bottom(m_rcInner.left + 2, m_rcInner.bottom - 1 - tm.tmHeight, m_rcInner.right, m_rcInner.bottom - 1);
    dc->DrawText(text, -1, &bottom, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(oldFont);
}

void CDrawChart::Draw(CDC* dc, const CRect& clip)
{
    // a repaint of a few columns leaves the regions it does not reach alone
    if (CRect meet; m_rcPos.IsRectEmpty() || !meet.IntersectRect(&m_rcPos, &clip))
        return;
    // Cleared each paint, so open-interest labels from an earlier series are never drawn again.
    m_bOiDrawn = false;
    // 设置 › K线坐标考虑均线 changed since the scale was worked out (the frame repaints every page)
    if (m_kind == PanelKind::Price &&
        m_bScaleWithAverages != ScaleTakesAverages(m_pOwner ? m_pOwner->Services().Frame() : nullptr))
        Recalc();
    // The frame is drawn first, then the title when the repaint reaches it.
    DrawFrame(dc, 0);
    if (CRect meet; meet.IntersectRect(&m_rcTitle, &clip))
        DrawTitles(dc);
    // a repaint of the title line alone (a push's new values) ends there
    if (CRect meet, body(m_rcPos.left, m_rcInner.top - 1, m_rcPos.right, m_rcPos.bottom);
        !meet.IntersectRect(&body, &clip))
        return;
    // MIKE keeps no range of its own: its table shows whatever the scale
    DrawLevelTable(dc, clip);
    // a region without anything to show draws its frame and title line only
    if ((m_kind == PanelKind::Empty && m_aIndicators.empty()) || m_nBarCount == 0 || m_fMax <= m_fMin)
        return;
    // The trend's price region takes its own path; its other regions use fixed rows and get
    // session separators.
    const int n = VisibleSpan();
    if (IsTrendPriceRegion(*this)) {
        // the trend draws its own percent scale about the reference (charts/TrendDraw.cpp)
        DrawTrendPrice(*this, dc, clip);
        return;
    }
    switch (Axis()) {
    case AxisKind::Levels:
        DrawLevelAxis(dc, clip, AxisStyle());
        break;
    case AxisKind::FixedRows:
        DrawPriceAxis(dc, clip, m_fMin + m_dGridStep, m_dGridStep, m_nAxisDivisor, m_nAxisDecimals, AxisStyle());
        if (m_pOwner && m_pOwner->IsTrendMode())
            DrawSessionSeparators(dc, Services().Color(38));
        break;
    case AxisKind::Nice:
        DrawNiceAxis(dc);
        break;
    }
    // an indicator that draws the prices itself (the tower) takes the bars' place
    const bool barsDrawn = std::none_of(m_aIndicators.begin(), m_aIndicators.end(),
                                        [](const auto& ind) { return ind->m_byMainStyle == 3; });
    if (!barsDrawn) {
    } else if (m_kind == PanelKind::Price && m_byUserBarStyle == 2) {
        DrawOhlcBars(dc, clip, m_nFirst, m_nFirst + n);
    } else if (m_kind == PanelKind::Price && m_byUserBarStyle == 4) {
        DrawPointFigure(dc, clip, m_nFirst, m_nFirst + n);
    } else if (m_kind == PanelKind::Price)
        DrawCandles(dc, clip, m_nFirst, m_nFirst + n);
    else if (m_aIndicators.empty())
        DrawVolume(dc, clip, m_nFirst, m_nFirst + n);
    // Indicators go after the bars, so their lines lie over them, and the open-interest labels go
    // last, over everything.
    DrawIndicators(dc, clip);
    DrawOpenInterestLabels(dc);
}
