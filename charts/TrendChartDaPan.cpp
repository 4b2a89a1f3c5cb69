#include "charts/TrendChartDaPan.h"

#include "charts/LeadPageView.h"
#include "charts/TrendChartDaPanADM.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr RECT kPriceMargins{64, 20, 45, 10};
constexpr RECT kLowerMargins{64, 0, 45, 0};
constexpr int kIndexMinutes = 241;

std::int32_t I32(const BYTE* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::int16_t I16(const BYTE* p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

CTrendChartDaPan::CTrendChartDaPan(const CRect& rect, float volumeSplit, const BYTE* key7, CBasePageView* pView)
    : CTrendComposite(rect), m_fVolumeSplit(volumeSplit)
{
    m_bLeadPage = dynamic_cast<CLeadPageView*>(pView) != nullptr;
    RECT top = kPriceMargins;
    top.top = IndexTitleHeight() + 4;
    AddPane(std::make_unique<CTrendPricePane>(rect, top, true));
    AddPane(std::make_unique<CTrendVolumePane>(rect, kLowerMargins));
    m_pQuote = new CDrawQuoteTable(CRect(0, 40, 0, 40));
    m_pTitle = new CDrawReportTable(CRect(64, 0, 600, 16), 0);
    if (key7)
        std::memcpy(m_abKey.data(), key7, 7);
    LayoutPanes();
    SetStock(pView);
}

void CTrendChartDaPan::ResizeMinuteArrays()
{
    CTrendComposite::ResizeMinuteArrays();
    m_aLead.assign(m_aPrice.size(), 0);
    m_aBars.assign(m_aPrice.size(), 0);
}

void CTrendChartDaPan::SetStock(CBasePageView* pView)
{
    m_wStamp = 0;
    BYTE key[10] = {};
    std::memcpy(key, m_abKey.data(), 7);
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(key, false);
    if (!rec)
        return;
    if (m_pTitle)
        m_pTitle->SetCodeList(key, 1, nullptr, pView);
    if (m_pQuote) {
        m_pQuote->SetKey(key);
        m_pQuote->SetupRows(pView, m_bLeadPage ? QUOTE_LEAD : 0);
    }
    if (CTrendPane* p = PricePane()) {
        p->m_nAxisDivisor = GetSessionWordB(m_abKey[0]);
        p->m_nAxisDecimals = GetPriceDecimals(rec);
    }
    if (CTrendPane* v = VolumePane()) {
        v->m_nAxisDivisor = 1;
        v->m_nAxisDecimals = 0;
    }
    m_nRef = rec->nPrevClose;
    // the index day: 241 minutes from 09:30, the afternoon from 13:01, on the session table's date
    const SESSIONTABLE* t = GetMarketSessionTable(m_abKey[0]);
    const TrendSessions s = MakeTrendSessions(570, 690, 780, kIndexMinutes - 1, t ? static_cast<int>(t->dwDate) : 0);
    if (!(s == m_sessions) || static_cast<int>(m_aPrice.size()) != kIndexMinutes)
        ApplySessions(s);
    m_bLead = m_bBars = false;
    ClearPanes(pView);
}

void CTrendChartDaPan::LoadMacd()
{
    BYTE key[10] = {};
    std::memcpy(key, m_abKey.data(), 7);
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(key, false);
    IndexMacdState s;
    m_fSavedEma12 = 0;
    if (rec && g_pIndexMacd) {
        const int number = (m_abKey[0] & 0xF0) == 0x10 ? rec->wNumber : g_nShNumCount + rec->wNumber;
        if (number >= 0 && number < g_nIndexMacd) {
            const INDEXMACD& m = g_pIndexMacd[number];
            m_fSavedEma12 = m.fEma12;
            s.dEma12 = m.fEma12;
            s.dEma26 = m.fEma26;
            s.dDea = m.fDea;
        }
    }
    if (s.dEma12 <= 0)
        s.dEma12 = m_nRef;
    if (s.dEma26 <= 0)
        s.dEma26 = m_nRef;
    SetCommittedMacd(s);
}

std::int32_t CTrendChartDaPan::MacdBar(std::int32_t price, int minute)
{
    if (minute > m_nLastCommitted) {
        m_committed = m_working;
        m_nLastCommitted = minute;
    } else {
        m_working = m_committed;
    }
    IndexMacdState& w = m_working;
    w.dEma12 += (price - w.dEma12) * 2.0 / 13.0;
    w.dEma26 += (price - w.dEma26) * 2.0 / 27.0;
    w.dDea += ((w.dEma12 - w.dEma26) - w.dDea) * 0.2;
    // without a reference there is no scale to show it on
    if (m_nRef == 0)
        return 0;
    const double r = (w.dEma12 - w.dEma26 - w.dDea) * 100000.0 / m_nRef;
    if (!std::isfinite(r) || std::fabs(r) > 2e9)
        return 0;
    return static_cast<std::int32_t>(r) / 4;
}

std::int32_t CTrendChartDaPan::SecondLine(int change) const
{
    return static_cast<std::int32_t>((1.0 + change * 0.0001) * m_nRef);
}

void CTrendChartDaPan::SetLayout(float volumeSplit, CBasePageView* pView)
{
    if (volumeSplit >= 0)
        m_fVolumeSplit = volumeSplit;
    LayoutPanes();
    InvalidateIn(pView);
}

void CTrendChartDaPan::LayoutPanes()
{
    const CRect r = m_position;
    const int volTop = r.bottom - static_cast<int>(std::lround(m_fVolumeSplit * r.Height()));
    if (CTrendPane* p = PricePane())
        p->MoveTo(CRect(r.left, r.top, r.right, std::max<int>(r.top, volTop - 1 + kPriceMargins.bottom)));
    if (CTrendPane* v = VolumePane())
        v->MoveTo(CRect(r.left, std::max<int>(r.top, volTop), r.right, std::max<int>(r.top, r.bottom - 20)));
}

BOOL CTrendChartDaPan::MoveTo(const CRect& rect, CBasePageView* pView)
{
    CTrendComposite::MoveTo(rect, pView);
    PlaceIndexTables(m_pTitle, m_pQuote, m_position, PricePane() ? PricePane()->m_rcInner : m_position, pView);
    return TRUE;
}

void CTrendChartDaPan::HandOut(int first, std::int32_t high, std::int32_t low, CBasePageView* pView)
{
    TrendSeriesArgs a;
    a.nCount = m_nFilled;
    a.nFirstChanged = std::max(0, first);
    a.nRef = m_nRef;
    a.nHigh = high;
    a.nLow = low;
    const std::int32_t* price[3] = {m_aPrice.data(), m_bLead ? m_aLead.data() : nullptr,
                                    m_bBars ? m_aBars.data() : nullptr};
    a.nSeries = m_bBars ? 3 : (m_bLead ? 2 : 1);
    a.ppSeries = price;
    if (CTrendPane* p = PricePane())
        p->SetData(a, pView);
    const std::int32_t* vol[2] = {m_aVolume.data(), m_aPrice.data()};
    a.nSeries = 2;
    a.ppSeries = vol;
    if (CTrendPane* v = VolumePane())
        v->SetData(a, pView);
}

void CTrendChartDaPan::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const std::string* packet = AcceptAnswer(lParam);
    if (!packet || packet->size() < 20)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(packet->data());
    WORD type;
    std::memcpy(&type, p, 2);
    if (type != 0x0600 && type != 0x0700)
        return;
    const int size = type == 0x0700 ? 14 : 8;
    const int n = I16(p + 18);
    // a count the packet does not hold is no answer: the page stays as it was
    if (n < 0 || 20 + static_cast<std::size_t>(n) * static_cast<std::size_t>(size) > packet->size())
        return;
    const int take = std::min({n, kIndexMinutes, static_cast<int>(m_aPrice.size())});
    std::vector<std::int32_t> price(static_cast<std::size_t>(take)), cum(static_cast<std::size_t>(take));
    for (int i = 0; i < take; ++i) {
        const BYTE* r = p + 20 + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        price[static_cast<std::size_t>(i)] = I32(r);
        cum[static_cast<std::size_t>(i)] = I32(r + 4);
    }
    FillFromRecords(price.data(), cum.data(), take);
    if (type == 0x0700) {
        LoadMacd();
        m_bLead = true;
        m_bBars = m_fSavedEma12 != 0;
        int change = 0;
        for (int i = 0; i < take; ++i) {
            const int c = I16(p + 20 + static_cast<std::size_t>(i) * 14 + 8);
            if (c != 0 || i == 0)
                change = c;
            m_aLead[static_cast<std::size_t>(i)] = SecondLine(change);
            m_aBars[static_cast<std::size_t>(i)] = MacdBar(m_aPrice[static_cast<std::size_t>(i)], i);
        }
    }
    m_nHigh = I32(p + 10);
    m_nLow = I32(p + 14);
    HandOut(0, m_nHigh, m_nLow, pView);
    InvalidateAll(pView);
}

void CTrendChartDaPan::OnQuoteUpdate(CBasePageView* pView)
{
    if (m_nFilled <= 0 || m_abKey[0] >= 48 || !g_pStockHq)
        return;
    const STOCKCODE* rec = nullptr;
    const int idx = SearchStockKey(m_abKey.data(), &rec);
    if (idx < 0 || !rec)
        return;
    const STOCKHQ& hq = g_pStockHq[idx];
    if (m_wStamp != 0 && hq.wStamp == m_wStamp)
        return;
    m_wStamp = hq.wStamp;
    if (!(hq.wTick & 1))
        return;
    const int m = static_cast<int>(hq.Slot(1));
    if (m < 0 || m >= static_cast<int>(m_aPrice.size()))
        return;
    m_nRef = rec->nPrevClose;
    const int oldFilled = m_nFilled;
    if (m >= m_nFilled) {
        for (int i = m_nFilled; i < m; ++i) {
            const auto k = static_cast<std::size_t>(i);
            m_aLead[k] = i > 0 ? m_aLead[k - 1] : m_nRef;
            m_aBars[k] = 0;
        }
        FillGapTo(m);
        m_aVolume[static_cast<std::size_t>(m)] = 0;
        m_nFilled = m + 1;
    }
    const auto k = static_cast<std::size_t>(m);
    m_aPrice[k] = static_cast<std::int32_t>(hq.Slot(8));
    m_aVolume[k] += static_cast<std::int32_t>(hq.Slot(9)) - m_nCumVolume;
    m_nCumVolume = static_cast<std::int32_t>(hq.Slot(9));
    if (m_bLead) {
        m_aLead[k] = SecondLine(static_cast<std::int32_t>(hq.Slot(17)));
        m_aBars[k] = MacdBar(m_aPrice[k], m);
    }
    HandOut(oldFilled - 1, static_cast<std::int32_t>(hq.Slot(6)), static_cast<std::int32_t>(hq.Slot(7)), pView);
    if (m == m_nCursor)
        OnCursorReadout(m, pView);
}

void CTrendChartDaPan::OnCursorReadout(int minute, CBasePageView* pView)
{
    if (!m_pQuote)
        return;
    if (minute < 0 || minute >= m_nFilled) {
        m_pQuote->SetSourceAndRedraw(0, pView);
        return;
    }
    const auto k = static_cast<std::size_t>(minute);
    std::int32_t a[10] = {};
    a[0] = MinuteStamp(minute);
    a[1] = m_aPrice[k];
    a[3] = m_bLead ? m_aLead[k] : 0;
    a[6] = m_aVolume[k];
    m_pQuote->UpdateValues(a, pView, nullptr);
    m_pQuote->SetSourceAndRedraw(1, pView);
}
