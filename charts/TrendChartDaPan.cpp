/*
 * Draws one index day of 241 minutes, in price and volume panes. A 0x0600 or 0x0700 minute answer
 * fills the price arrays through the base class. A 0x0700 answer also fills the lead line and the
 * MACD bars, and then every pane is handed the series. OnQuoteUpdate then extends the same arrays
 * with each pushed deal. MacdBar keeps a committed state and a working state, so a minute that is
 * pushed again is recomputed from the close of the minute before. LoadMacd has to seed that state
 * before any bar is computed.
 */
#include "charts/TrendChartDaPan.h"

#include "charts/LeadPageView.h"
#include "comm/BvComm.h"
#include "market/Records.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/DrawQuoteTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The price pane's bottom runs this many pixels past the volume pane's top, so the two panes
// overlap.
constexpr int kPriceBottomMargin = 10;
// SetStock compares the array length against this value, and OnCommData caps the minute count with
// it, which keeps every index in range.
constexpr int kIndexMinutes = 241;
} // namespace

CTrendChartDaPan::CTrendChartDaPan(const CRect& rect, float volumeSplit, const BYTE* key7,
                                   const CPageServices& services, CBasePageView* pView)
    : CIndexTrend(rect), m_fVolumeSplit(volumeSplit)
{
    ServeFrom(services);
    // On a lead page SetupIndex is asked with QUOTE_LEAD.
    m_bLeadPage = dynamic_cast<CLeadPageView*>(pView) != nullptr;
    if (key7)
        std::memcpy(m_abKey.data(), key7, 7);
    LayoutPanes();
    SetStock(pView);
}

void CTrendChartDaPan::ResizeMinuteArrays()
{
    CTrendComposite::ResizeMinuteArrays();
    // The lead and bars arrays are sized like the price arrays, so one minute index is valid in
    // all three.
    m_aLead.assign(m_aPrice.size(), 0);
    m_aBars.assign(m_aPrice.size(), 0);
}

void CTrendChartDaPan::SetStock(CBasePageView* pView)
{
    if (!SetupIndex(pView, m_bLeadPage ? QUOTE_LEAD : 0))
        return;
    // the index day: 241 minutes from 09:30, the afternoon from 13:01, on the session table's date
    const SESSIONTABLE* t = GetMarketSessionTable(Services().Securities(), m_abKey[0]);
    const TrendSessions s = MakeTrendSessions(570, 690, 780, kIndexMinutes - 1, t ? static_cast<int>(t->dwDate) : 0);
    // Sessions are rebuilt only when they change or the arrays are not 241 long, so repeating
    // SetStock on the same day keeps the arrays.
    if (!(s == m_sessions) || static_cast<int>(m_aPrice.size()) != kIndexMinutes)
        ApplySessions(s);
    // HandOut passes null lead and bar series until a 0x0700 answer sets these flags again.
    m_bLead = m_bBars = false;
    m_marks.Clear();
    ClearPanes(pView);
}

void CTrendChartDaPan::LoadMacd()
{
    BYTE key[10] = {};
    std::memcpy(key, m_abKey.data(), 7);
    // The lookup key is the 7-byte code, then 0xFF in bytes 7 and 8, then zero in byte 9.
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    IndexMacdState s;
    m_fSavedEma12 = 0;
    if (rec && Services().Securities().pIndexMacd) {
        // A key whose first byte has 0x10 as its high nibble indexes the MACD table by its own
        // number. Any other key indexes past the first nShNumCount entries.
        const int number =
            (m_abKey[0] & 0xF0) == 0x10 ? rec->wNumber : Services().Securities().nShNumCount + rec->wNumber;
        if (number >= 0 && number < Services().Securities().nIndexMacd) {
            const INDEXMACD& m = Services().Securities().pIndexMacd[number];
            // With no table entry, m_fSavedEma12 stays 0, and OnCommData turns the bars off.
            m_fSavedEma12 = m.fEma12;
            s.dEma12 = m.fEma12;
            s.dEma26 = m.fEma26;
            s.dDea = m.fDea;
        }
    }
    // An unset EMA starts at the reference while dDea stays 0. With m_nRef 3000, both EMAs start
    // at 3000.
    if (s.dEma12 <= 0)
        s.dEma12 = m_nRef;
    if (s.dEma26 <= 0)
        s.dEma26 = m_nRef;
    SetCommittedMacd(s);
}

std::int32_t CTrendChartDaPan::MacdBar(std::int32_t price, int minute)
{
    // A later minute commits the previous working state. A repeated minute restores it instead:
    // pushes at 3001 and then 3003 for minute 5 both start from minute 4's state, so minute 5
    // counts once.
    if (minute > m_nLastCommitted) {
        m_committed = m_working;
        m_nLastCommitted = minute;
    } else {
        m_working = m_committed;
    }
    IndexMacdState& w = m_working;
    // Exponential averages with weight 2/(n+1) for 12 and 26 periods, and 0.2 for the DEA.
    w.dEma12 += (price - w.dEma12) * 2.0 / 13.0;
    w.dEma26 += (price - w.dEma26) * 2.0 / 27.0;
    w.dDea += ((w.dEma12 - w.dEma26) - w.dDea) * 0.2;
    // without a reference there is no scale to show it on
    if (m_nRef == 0)
        return 0;
    // The histogram is scaled to 1/100000 of the reference. With ref 3000 and DIF−DEA 0.3:
    // 0.3×100000/3000 = 10, and 10/4 = 2.
    const double r = (w.dEma12 - w.dEma26 - w.dDea) * 100000.0 / m_nRef;
    // A non-finite or oversized value gives 0 rather than an out-of-range cast.
    if (!std::isfinite(r) || std::fabs(r) > 2e9)
        return 0;
    return static_cast<std::int32_t>(r) / 4;
}

std::int32_t CTrendChartDaPan::SecondLine(int change) const
{
    // The change is in 1/10000. Change 125 with ref 3000 gives 1.0125×3000 = 3037.5, which
    // truncates to 3037.
    return static_cast<std::int32_t>((1.0 + change * 0.0001) * m_nRef);
}

void CTrendChartDaPan::SetLayout(float volumeSplit, CBasePageView* pView)
{
    // A negative split keeps the current one.
    if (volumeSplit >= 0)
        m_fVolumeSplit = volumeSplit;
    LayoutPanes();
    InvalidateIn(pView);
}

void CTrendChartDaPan::LayoutPanes()
{
    const CRect r = m_position;
    // With height 240 and split 5/12, the volume pane is 100 px tall and ends 20 px above the
    // bottom. The price pane ends 9 px below volTop. max keeps small rectangles from inverting.
    const int volTop = r.bottom - static_cast<int>(std::lround(m_fVolumeSplit * r.Height()));
    if (CTrendPane* p = PricePane())
        p->MoveTo(CRect(r.left, r.top, r.right, std::max<int>(r.top, volTop - 1 + kPriceBottomMargin)));
    if (CTrendPane* v = VolumePane())
        v->MoveTo(CRect(r.left, std::max<int>(r.top, volTop), r.right, std::max<int>(r.top, r.bottom - 20)));
}

void CTrendChartDaPan::HandOut(int first, std::int32_t high, std::int32_t low, CBasePageView* pView)
{
    HandOutPriceVolume(first, high, low, m_bLead ? m_aLead.data() : nullptr, m_bBars ? m_aBars.data() : nullptr, pView);
}

void CTrendChartDaPan::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    // The type is the packet's first little-endian word, or 0 when there is no event or the packet
    // is shorter than 2 bytes.
    const WORD type = ev && ev->strPacket.size() >= 2 ? ReadLe<WORD>(ev->strPacket.data()) : 0;
    // information marks carry their own tag where other answers carry the serial
    if ((type & 0xFFF0) == 0x0B30 && ev->State() == BV_PACKET_COMPLETE) {
        if (m_marks.OnAnswer(reinterpret_cast<const BYTE*>(ev->strPacket.data()), ev->strPacket.size(),
                             m_abKey.data()) &&
            m_marks.Count() > 0 && m_nFilled > 0)
            InvalidateAll(pView);
        return;
    }
    if (type != 0x0600 && type != 0x0700)
        return;
    // A 0x0700 record is 14 bytes and holds the change at offset 8. A 0x0600 record is 8 bytes.
    const int size = type == 0x0700 ? 14 : 8;
    int n = 0;
    const BYTE* records = MinuteRecords(lParam, size, n, m_nHigh, m_nLow);
    if (!records)
        return;
    n = std::min(n, kIndexMinutes);
    TakeMinuteRecords(records, size, n);
    if (type == 0x0700) {
        // LoadMacd resets the last committed minute to -1, so the loop computes minute 0 onward
        // afresh.
        LoadMacd();
        m_bLead = true;
        // Bars are shown only when the init data gave an EMA12. Otherwise only the lead line is
        // shown.
        m_bBars = m_fSavedEma12 != 0;
        int change = 0;
        for (int i = 0; i < n; ++i) {
            // a change of 0 after the opening repeats the one before
            const int c = ReadLe<int16_t>(records + static_cast<std::size_t>(i) * 14 + 8);
            if (c != 0 || i == 0)
                change = c;
            m_aLead[static_cast<std::size_t>(i)] = SecondLine(change);
            m_aBars[static_cast<std::size_t>(i)] = MacdBar(m_aPrice[static_cast<std::size_t>(i)], i);
        }
    }
    HandOut(0, m_nHigh, m_nLow, pView);
    InvalidateAll(pView);
}

void CTrendChartDaPan::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    int m = 0;
    const STOCKHQ* hq = NewDeal(m);
    if (!hq)
        return;
    // the minutes before the deal's: the lead line as before, no bars
    for (int i = m_nFilled; i < m; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A gap at minute 0 starts at the reference.
        m_aLead[k] = i > 0 ? m_aLead[k - 1] : m_nRef;
        m_aBars[k] = 0;
    }
    // Panes are refreshed from one minute before TakeDeal's returned value, with the deal's slots
    // 6 and 7 as high and low.
    const int old = TakeDeal(*hq, m);
    const auto k = static_cast<std::size_t>(m);
    if (m_bLead) {
        // Without lead data, the deal's minute keeps the values the gap loop or earlier answers
        // left.
        m_aLead[k] = SecondLine(static_cast<std::int32_t>(hq->Slot(17)));
        m_aBars[k] = MacdBar(m_aPrice[k], m);
    }
    HandOut(old - 1, static_cast<std::int32_t>(hq->Slot(6)), static_cast<std::int32_t>(hq->Slot(7)), pView);
    // The readout is refreshed only when the cursor sits on the updated minute.
    if (m == m_nCursor)
        OnCursorReadout(m, pView);
}

void CTrendChartDaPan::OnCursorReadout(int minute, CBasePageView* pView)
{
    // Outside the filled minutes, or with no lead data, the readout gets 0 for the lead.
    const bool in = minute >= 0 && minute < m_nFilled && m_bLead;
    Readout(minute, in ? m_aLead[static_cast<std::size_t>(minute)] : 0, pView);
}

void CTrendChartDaPan::DrawOverlay(CDC* pDC, const CRect&)
{
    // the day's information marks at the price plot's top
    if (m_nFilled > 0)
        if (const CTrendPane* price = PricePane())
            m_marks.Draw(pDC, *price, Services().Securities(), m_abKey[0]);
}

std::string CTrendChartDaPan::HitTestInfoMine(int x, int y) const
{
    const CTrendPane* price = PricePane();
    // Without a price pane there is no tip, and the result is an empty string.
    return price ? m_marks.TipAt(*price, Services().Securities(), m_abKey[0], x, y) : std::string();
}

bool CTrendChartDaPan::ShowInfoMineTip(int x, int y, CWnd* pView)
{
    const CTrendPane* price = PricePane();
    return price && m_marks.ShowTip(*price, Services().Securities(), m_abKey[0], x, y, pView);
}

bool CTrendChartDaPan::ShowInfoMine(CWnd* pView) { return m_marks.ShowList(m_abKey.data(), pView); }
