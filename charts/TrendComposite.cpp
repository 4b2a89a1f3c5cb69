/*
 * Implements what every intraday trend composite shares: answer filtering, the trading-minute
 * setup, the price and volume series, the cursor and the time labels. The hosting page stores each
 * request's serial, and AcceptAnswer passes on only complete packets that carry it. Sessions come
 * from the market's session table through ApplySessions, which resizes the minute arrays, resets
 * the filled count and gives every pane the new minute count. FillFromRecords and FillGapTo fill
 * the arrays, and HandOutPriceVolume sends them to the first pane (price) and the second (volume).
 * Keys and mouse hits move the cursor through SetCursor, which repaints the line strips and
 * refreshes the derived class's readout.
 */
#include "charts/TrendComposite.h"
#include "pages/PageServices.h"
#include "charts/core/ChartChoices.h"
#include "pages/SecurityKey.h"

#include "charts/KLineChartObj.h"
#include "comm/BvComm.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/SysControl.h"
#include "pages/core/PageInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CTrendComposite::CTrendComposite(const CRect& rect) : CDrawObj(rect)
{
    // the mouse moves the cursor: the view asks the selected composite on every move
    m_bHitRefresh = 1;
}

CTrendComposite::~CTrendComposite() = default;

int CTrendComposite::MinuteStamp(int minute) const
{
    const time_t t = MinuteTime(minute);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Packs the local time as MMDDhhmm in decimal, so 14 March at 10:25 gives 3*1000000 + 14*10000
    // + 10*100 + 25 = 3141025.
    return (tm.tm_mon + 1) * 1000000 + tm.tm_mday * 10000 + tm.tm_hour * 100 + tm.tm_min;
}

const std::string* CTrendComposite::AcceptAnswer(LPARAM lParam) const
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    // The serial is read from bytes 8 and 9, so a shorter packet, or an event that is not
    // complete, is rejected.
    if (!ev || ev->State() != BV_PACKET_COMPLETE || ev->strPacket.size() < 10)
        return nullptr;
    WORD serial = 0;
    std::memcpy(&serial, ev->strPacket.data() + 8, 2);
    // An answer to an earlier request is dropped once the page has sent a newer one. Every answer
    // is dropped while the security has no code record.
    if (serial != m_wRequestSerial || !HasCodeRecord())
        return nullptr;
    return &ev->strPacket;
}

bool CTrendComposite::HasCodeRecord() const
{
    auto key = SecurityKey9(m_abKey.data());
    return FindStockRecord(Services().Securities(), key.data(), false) != nullptr;
}

void CTrendComposite::ResizeMinuteArrays()
{
    // A negative minute count gives empty arrays instead of wrapping to a huge size_t.
    const auto n = static_cast<std::size_t>(std::max(0, m_sessions.nMinutes));
    m_aPrice.assign(n, 0);
    m_aVolume.assign(n, 0);
}

void CTrendComposite::ApplySessions(const TrendSessions& s)
{
    m_sessions = s;
    // Keeps at least one minute, and never lets the first session exceed the day: a first session
    // of 300 in a 240-minute day becomes 240.
    m_sessions.nMinutes = std::clamp(m_sessions.nMinutes, 1, kMaxDayMinutes);
    m_sessions.nFirstMinutes = std::clamp(m_sessions.nFirstMinutes, 0, m_sessions.nMinutes);
    // This is virtual, so a derived composite's override runs here.
    ResizeMinuteArrays();
    for (CTrendPane* p : m_apPanes)
        p->SetMinuteCount(m_sessions.nMinutes);
    // The arrays were just zeroed, so nothing counts as filled until an answer fills them again.
    m_nFilled = 0;
}

bool CTrendComposite::SetupStockSessions()
{
    const SESSIONTABLE* t = GetMarketSessionTable(Services().Securities(), m_abKey[0]);
    if (!t)
        return false;
    // The key's low nibble picks the session entry: 0x23 uses entry 3, and 0x27 falls back to
    // entry 0.
    int type = m_abKey[0] & 0x0F;
    if (type > 5)
        type = 0;
    const SESSIONENTRY& e = t->aEntry[type];
    const TrendSessions s = MakeTrendSessions(e.wOpen1, e.wClose1, e.wOpen2, e.wTotalBars, static_cast<int>(t->dwDate));
    // If the sessions are unchanged and the arrays already fit, nothing is reset and the day's
    // data survives. The size check still forces a reset on the first call, when the arrays are
    // empty.
    if (s == m_sessions && static_cast<int>(m_aPrice.size()) == s.nMinutes)
        return false;
    ApplySessions(s);
    return true;
}

void CTrendComposite::ClearPanes(CBasePageView* pView)
{
    // The cursor is dropped directly rather than through SetCursor, because the whole composite is
    // invalidated at the end anyway.
    m_nCursor = -1;
    m_bCursorMode = false;
    OnCursorReadout(-1, pView);
    const TrendSeriesArgs none;
    for (CTrendPane* p : m_apPanes)
        p->SetData(none, pView);
    InvalidateAll(pView);
}

int CTrendComposite::FillFromRecords(const std::int32_t* price, const std::int32_t* cum, int n)
{
    // The cumulative volume restarts here, because FillMinuteSeries accumulates into it.
    m_nCumVolume = 0;
    // The arrays' size is passed as the limit, so a long answer cannot fill past the sessions'
    // minutes.
    m_nFilled = FillMinuteSeries(price, cum, n, m_nRef, m_aPrice.data(), m_aVolume.data(),
                                 static_cast<int>(m_aPrice.size()), m_nCumVolume);
    return m_nFilled;
}

int CTrendComposite::FillGapTo(int m)
{
    // With 5 minutes filled and m = 8, minutes 5 to 7 repeat minute 4's price with zero volume and
    // the count becomes 8. The returned 5 lets the caller hand the panes data from minute 5 on.
    // Minute 0 takes the reference price, and an m at or below the count changes nothing.
    const int old = m_nFilled;
    for (int i = std::max(0, m_nFilled); i < m && i < static_cast<int>(m_aPrice.size()); ++i) {
        m_aPrice[static_cast<std::size_t>(i)] = i > 0 ? m_aPrice[static_cast<std::size_t>(i - 1)] : m_nRef;
        m_aVolume[static_cast<std::size_t>(i)] = 0;
    }
    m_nFilled = std::max(m_nFilled, std::min(m, static_cast<int>(m_aPrice.size())));
    return old;
}

TrendSeriesArgs CTrendComposite::SeriesArgs(int first, std::int32_t high, std::int32_t low) const
{
    TrendSeriesArgs a;
    a.nCount = m_nFilled;
    a.nFirstChanged = std::max(0, first);
    a.nRef = m_nRef;
    a.nHigh = high;
    a.nLow = low;
    return a;
}

void CTrendComposite::HandOutPriceVolume(int first, std::int32_t high, std::int32_t low, const std::int32_t* second,
                                         const std::int32_t* bars, CBasePageView* pView, const std::int32_t* oi)
{
    TrendSeriesArgs a = SeriesArgs(first, high, low);
    // The series count checks bars first, so passing bars always means three series.
    const std::int32_t* price[3] = {m_aPrice.data(), second, bars};
    a.nSeries = bars ? 3 : (second ? 2 : 1);
    // The pointer arrays are locals, so the panes can use them only during their SetData calls.
    a.ppSeries = price;
    if (CTrendPane* p = PricePane())
        p->SetData(a, pView);
    // The volume pane gets the prices as its second series and the open interest as its third.
    const std::int32_t* vol[3] = {m_aVolume.data(), m_aPrice.data(), oi};
    a.nSeries = oi ? 3 : 2;
    a.ppSeries = vol;
    if (CTrendPane* v = VolumePane())
        v->SetData(a, pView);
}

void CTrendComposite::InvalidateAll(CBasePageView* pView) { InvalidateIn(pView); }

CTrendPane* CTrendComposite::PaneAt(int x, int y) const
{
    // The first pane in drawing order wins, and panes with empty rectangles are skipped.
    for (CTrendPane* p : m_apPanes)
        if (!p->m_rcPos.IsRectEmpty() && p->m_rcPos.PtInRect(CPoint(x, y)))
            return p;
    return nullptr;
}

int CTrendComposite::CursorBottom() const
{
    int bottom = PricePane() ? PricePane()->m_rcInner.bottom : m_position.bottom;
    for (CTrendPane* p : m_apPanes)
        if (p->m_rcPos.Height() > 0)
            bottom = std::max(bottom, static_cast<int>(p->m_rcInner.bottom));
    return bottom;
}

BOOL CTrendComposite::MoveTo(const CRect& rect, CBasePageView* pView)
{
    // The old area is invalidated before the move and the new one after, so both repaint.
    if (pView)
        InvalidateIn(pView);
    m_position = rect;
    LayoutPanes();
    if (pView)
        InvalidateIn(pView);
    return TRUE;
}

void CTrendComposite::SetCursor(int minute, CBasePageView* pView)
{
    // The minute is clamped to the last filled one. With nothing filled it becomes -1, which
    // leaves cursor mode.
    if (minute >= m_nFilled)
        minute = m_nFilled - 1;
    // An unchanged cursor skips the repaint.
    if (minute == m_nCursor && (minute >= 0) == m_bCursorMode)
        return;
    // the old line and the new one repaint (the line is drawn with the panes, not over the window)
    auto lineRect = [&](int m) {
        const CTrendPane* p = PricePane();
        const int x = p ? p->MinuteToX(m) : -1;
        // The strip is 3 pixels wide around the line and as tall as the composite. A minute off
        // the plot gives an empty rectangle, which invalidate ignores.
        return x < 0 ? CRect(0, 0, 0, 0) : CRect(x - 1, m_position.top, x + 2, m_position.bottom);
    };
    auto invalidate = [&](const CRect& r) {
        if (!pView || !pView->GetSafeHwnd() || r.IsRectEmpty())
            return;
        CRect d = r;
        // The strip is in logical coordinates, so it must become device coordinates before
        // InvalidateRect.
        pView->LPtoDP(&d);
        d.NormalizeRect();
        pView->InvalidateRect(&d, FALSE);
    };
    // The old line's strip is invalidated before the cursor moves.
    if (m_bCursorMode)
        invalidate(lineRect(m_nCursor));
    if (minute < 0) {
        m_bCursorMode = false;
        m_nCursor = -1;
        OnCursorReadout(-1, pView);
        if (CTrendPane* sub = CursorLabelPane())
            sub->SetCursor(-1, pView, nullptr);
        return;
    }
    m_bCursorMode = true;
    m_nCursor = minute;
    if (CTrendPane* sub = CursorLabelPane())
        sub->SetCursor(minute, pView, nullptr);
    invalidate(lineRect(minute));
    OnCursorReadout(minute, pView);
}

void CTrendComposite::OnEnter(CBasePageView* pView)
{
    // In cursor mode, or when the choices say Enter is passed on, Enter only repaints.
    if (m_bCursorMode || ChartChoices().bEnterPassedOn) {
        InvalidateAll(pView);
        return;
    }
    // alternately F5 (the chart page) and Esc (back), shared with the K-line chart
    if (ChartChoices().nChartEnterToggle > 0) {
        ChartChoices().nChartEnterToggle = 0;
        if (pView)
            pView->PostPageCommand(PageCommand::GoBack);
    } else {
        ++ChartChoices().nChartEnterToggle;
        if (pView)
            pView->PostPageCommand(PageCommand::ToggleChart);
    }
}

BOOL CTrendComposite::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags, CBasePageView* pView)
{
    switch (nChar) {
    case VK_RETURN:
        OnEnter(pView);
        return TRUE;
    case VK_ESCAPE:
        if (!m_bCursorMode)
            break;
        SetCursor(-1, pView);
        return TRUE;
    case VK_HOME:
    case VK_END:
        if (!m_bCursorMode)
            break;
        SetCursor(nChar == VK_HOME ? 0 : m_nFilled - 1, pView);
        return TRUE;
    case VK_LEFT:
    case VK_RIGHT:
        if (m_nFilled <= 0)
            break;
        // An arrow key entering cursor mode jumps there: Left to the last filled minute, Right to
        // the first. In cursor mode each press steps one minute, clamped to the ends, so Left at
        // minute 0 stays at 0.
        if (!m_bCursorMode)
            SetCursor(nChar == VK_LEFT ? m_nFilled - 1 : 0, pView);
        else
            SetCursor(std::clamp(m_nCursor + (nChar == VK_LEFT ? -1 : 1), 0, m_nFilled - 1), pView);
        return TRUE;
    default:
        break;
    }
    return CDrawObj::OnKeyDown(nChar, nRepCnt, nFlags, pView);
}

int CTrendComposite::HitTest(int x, int y, CBasePageView* pView, int flags)
{
    if (!m_position.PtInRect(CPoint(x, y)))
        return 0;
    const CTrendPane* price = PricePane();
    const bool leftOfPlot = price && x < price->m_rcInner.left;
    if (flags & 0x80) {
        if (leftOfPlot) {
            OnEnter(pView); // a double click there is the chart's Enter
        } else if (m_bCursorMode) {
            SetCursor(-1, pView);
        }
        return 0;
    }
    if ((flags & 0x20) && leftOfPlot) {
        if (m_bCursorMode)
            SetCursor(-1, pView);
        return 0;
    }
    // Only with bit 0x01 or 0x20 set does a point pick a minute.
    if (!(flags & 0x21))
        return 0;
    m_pMousePane = PaneAt(x, y);
    if (!m_pMousePane)
        return 0;
    // HitTestMinute is one-based: 1 selects minute 0, while 0 and anything past the filled count
    // leave the cursor alone.
    const int hit = m_pMousePane->HitTestMinute(x, y);
    if (hit >= 1 && hit <= m_nFilled)
        SetCursor(hit - 1, pView);
    return 0;
}

void CTrendComposite::DrawCursorLine(CDC* pDC) const
{
    const CTrendPane* p = PricePane();
    if (!m_bCursorMode || !p || m_nCursor < 0)
        return;
    const int x = p->MinuteToX(m_nCursor);
    if (x < 0)
        return;
    CPen pen(PS_SOLID, 1, Services().Color(39));
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(x, p->m_rcInner.top + 1);
    pDC->LineTo(x, CursorBottom());
    pDC->SelectObject(old);
}

std::vector<std::string> CTrendComposite::TimeLabels() const
{
    std::vector<std::string> out;
    const CTrendPane* vol = VolumePane() ? VolumePane() : PricePane();
    if (!vol)
        return out;
    // half hours from the first session's open, then from the second's (less the first's half hours)
    const int firstHalves = m_sessions.nFirstMinutes / 30;
    // Labels fall on every second grid line, 60 minutes apart, until GridToX turns negative. With
    // a 120-minute first session, g = 4 lands exactly on tStart2.
    for (int g = 0; vol->GridToX(g) >= 0; g += 2) {
        const bool second = 30 * g >= m_sessions.nFirstMinutes;
        // a contract's spans name their own minutes; two sessions count half hours from each open
        const time_t at = !m_sessions.aSpans.empty() ? TrendMinuteTime(m_sessions, 30 * g)
                                                     : (second ? m_sessions.tStart2 : m_sessions.tStart1) +
                                                           static_cast<time_t>(second ? g - firstHalves : g) * 30 * 60;
        std::tm tm{};
        localtime_r(&at, &tm);
        const int clock = TrendLabelMinute(tm.tm_hour * 60 + tm.tm_min, FuturesLabels());
        // Taking the hour modulo 24 keeps a label past midnight in range.
        tm.tm_hour = clock / 60 % 24;
        const int minute = clock % 60;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, minute);
        out.emplace_back(buf);
    }
    return out;
}

void CTrendComposite::DrawTimeLabels(CDC* pDC, const CRect& clip) const
{
    const CRect strip(m_position.left, m_position.bottom - 19, m_position.right, m_position.bottom);
    CRect meet;
    const CTrendPane* vol = VolumePane() ? VolumePane() : PricePane();
    if (!vol || !meet.IntersectRect(&strip, &clip))
        return;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(Services().Color(21));
    CFont* old = pDC->SelectObject(SysCtrlGetFont(21));
    const std::vector<std::string> labels = TimeLabels();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const int x = vol->GridToX(static_cast<int>(2 * k));
        const CSize sz = pDC->GetTextExtent(labels[k].c_str(), static_cast<int>(labels[k].size()));
        // Each label is centred on its grid line but clamped inside the composite's left and right
        // edges.
        pDC->TextOut(
            std::clamp(x - sz.cx / 2, static_cast<int>(m_position.left), static_cast<int>(m_position.right) - sz.cx),
            strip.top + 2, labels[k].c_str());
    }
    pDC->SelectObject(old);
}

void CTrendComposite::Draw(CDC* pDC, const CRect& clip)
{
    // Only panes that meet the clip are drawn. The overlay comes last, after the cursor line and
    // the labels, so it lies on top.
    for (CTrendPane* p : m_apPanes) {
        CRect meet;
        if (!p->m_rcPos.IsRectEmpty() && meet.IntersectRect(&p->m_rcPos, &clip))
            p->Draw(pDC, clip);
    }
    DrawCursorLine(pDC);
    DrawTimeLabels(pDC, clip);
    DrawOverlay(pDC, clip);
}
