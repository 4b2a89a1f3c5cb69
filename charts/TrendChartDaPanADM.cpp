#include "charts/TrendChartDaPanADM.h"

#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/PageStyle.h"
#include "pages/SysControl.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr RECT kPriceMargins{64, 20, 45, 10};
constexpr RECT kLowerMargins{64, 0, 45, 0};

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

IndexSubPane SubPaneOfKind(int kind)
{
    switch (kind) {
    case 21:
    case 34:
        return IndexSubPane::Adl;
    case 22:
    case 35:
        return IndexSubPane::LongShort;
    case 23:
    case 36:
        return IndexSubPane::BuySell;
    default:
        return IndexSubPane::None;
    }
}

WORD IndexAskType(IndexSubPane sub)
{
    switch (sub) {
    case IndexSubPane::Adl:
        return 0x0602;
    case IndexSubPane::LongShort:
        return 0x0601;
    case IndexSubPane::BuySell:
        return 0x0603;
    default:
        return 0x0600;
    }
}

int IndexTitleHeight()
{
    CDC dc;
    dc.SelectObject(PageFont(3));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    return 2 * (tm.tmHeight + tm.tmExternalLeading) + 4;
}

void PlaceIndexTables(CDrawReportTable* title, CDrawQuoteTable* quote, const CRect& rect, const CRect& pricePlot,
                      CBasePageView* pView)
{
    if (title) {
        const CRect strip(rect.left + kPriceMargins.left, rect.top + 1, rect.right - kPriceMargins.right,
                          rect.top + 1 + IndexTitleHeight());
        title->MoveTo(strip, pView);
    }
    if (quote) {
        // the readout floats at the top left of the price plot while the cursor is shown
        const int w = std::min(170, std::max(0, pricePlot.Width() / 2));
        quote->MoveTo(CRect(pricePlot.left + 2, pricePlot.top + 2, pricePlot.left + 2 + w, pricePlot.top + 130), pView);
    }
}

CTrendChartDaPanADM::CTrendChartDaPanADM(const CRect& rect, CBasePageView* pView, const BYTE* key7, int pageKind)
    : CTrendComposite(rect), m_sub(SubPaneOfKind(pageKind))
{
    RECT top = kPriceMargins;
    top.top = IndexTitleHeight() + 4;
    AddPane(std::make_unique<CTrendPricePane>(rect, top, true));
    AddPane(std::make_unique<CTrendVolumePane>(rect, kLowerMargins));
    switch (m_sub) {
    case IndexSubPane::Adl:
        m_pSub = AddPane(std::make_unique<CTrendAdlPane>(rect, kLowerMargins));
        break;
    case IndexSubPane::LongShort:
        m_pSub = AddPane(std::make_unique<CTrendLongShortPane>(rect, kLowerMargins));
        break;
    case IndexSubPane::BuySell:
        m_pSub = AddPane(std::make_unique<CTrendBuySellPane>(rect, kLowerMargins));
        break;
    default:
        break;
    }
    m_pQuote = new CDrawQuoteTable(CRect(0, 40, 0, 40));
    m_pTitle = new CDrawReportTable(CRect(64, 0, 600, 16), 0);
    LayoutPanes();
    SetStock(key7, pView);
}

int CTrendChartDaPanADM::RecordSize() const
{
    switch (m_sub) {
    case IndexSubPane::Adl:
        return 12;
    case IndexSubPane::LongShort:
        return 14;
    case IndexSubPane::BuySell:
        return 16;
    default:
        return 8;
    }
}

void CTrendChartDaPanADM::ResizeMinuteArrays()
{
    CTrendComposite::ResizeMinuteArrays();
    const auto n = m_aPrice.size();
    for (auto* v : {&m_aAdl, &m_aLongShort, &m_aBuy, &m_aSell})
        v->assign(n, 0);
}

void CTrendChartDaPanADM::SetStock(const BYTE* key7, CBasePageView* pView)
{
    m_wStamp = 0;
    if (key7)
        std::memcpy(m_abKey.data(), key7, 7);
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
        m_pQuote->SetupRows(pView, 0);
    }
    if (CTrendPane* p = PricePane()) {
        p->m_nAxisDivisor = GetSessionWordB(m_abKey[0]);
        p->m_nAxisDecimals = GetPriceDecimals(rec);
    }
    if (CTrendPane* v = VolumePane()) {
        v->m_nAxisDivisor = 1;
        v->m_nAxisDecimals = 0;
    }
    if (m_pSub) {
        m_pSub->m_nAxisDivisor = m_sub == IndexSubPane::BuySell ? 100 : 1;
        m_pSub->m_nAxisDecimals = 0;
    }
    m_nRef = rec->nPrevClose;
    if (SetupStockSessions())
        m_nFilled = 0;
    ClearPanes(pView);
}

void CTrendChartDaPanADM::SetLayout(float volumeSplit, float subSplit, CBasePageView* pView)
{
    if (volumeSplit >= 0)
        m_fVolumeSplit = volumeSplit;
    if (subSplit >= 0)
        m_fSubSplit = subSplit;
    LayoutPanes();
    InvalidateIn(pView);
}

void CTrendChartDaPanADM::LayoutPanes()
{
    const CRect r = m_position;
    const int h = r.Height(), b = r.bottom;
    const int subTop = m_pSub ? b - static_cast<int>(std::lround(m_fSubSplit * h)) : b - 20;
    const int volTop = subTop - 1 - static_cast<int>(std::lround(m_fVolumeSplit * h));
    if (CTrendPane* p = PricePane())
        p->MoveTo(CRect(r.left, r.top, r.right, std::max<int>(r.top, volTop - 1 + kPriceMargins.bottom)));
    if (CTrendPane* v = VolumePane())
        v->MoveTo(CRect(r.left, std::max<int>(r.top, volTop), r.right, std::max<int>(r.top, subTop - 1)));
    if (m_pSub)
        m_pSub->MoveTo(CRect(r.left, std::max<int>(r.top, subTop), r.right, std::max<int>(r.top, b - 20)));
}

BOOL CTrendChartDaPanADM::MoveTo(const CRect& rect, CBasePageView* pView)
{
    CTrendComposite::MoveTo(rect, pView);
    PlaceIndexTables(m_pTitle, m_pQuote, m_position, PricePane() ? PricePane()->m_rcInner : m_position, pView);
    return TRUE;
}

void CTrendChartDaPanADM::HandOut(int first, std::int32_t high, std::int32_t low, CBasePageView* pView)
{
    TrendSeriesArgs a;
    a.nCount = m_nFilled;
    a.nFirstChanged = std::max(0, first);
    a.nRef = m_nRef;
    a.nHigh = high;
    a.nLow = low;
    const std::int32_t* price[1] = {m_aPrice.data()};
    a.nSeries = 1;
    a.ppSeries = price;
    if (CTrendPane* p = PricePane())
        p->SetData(a, pView);
    const std::int32_t* vol[2] = {m_aVolume.data(), m_aPrice.data()};
    a.nSeries = 2;
    a.ppSeries = vol;
    if (CTrendPane* v = VolumePane())
        v->SetData(a, pView);
    if (!m_pSub)
        return;
    const std::int32_t* sub[2] = {nullptr, nullptr};
    a.nSeries = 1;
    if (m_sub == IndexSubPane::Adl)
        sub[0] = m_aAdl.data();
    else if (m_sub == IndexSubPane::LongShort)
        sub[0] = m_aLongShort.data();
    else {
        sub[0] = m_aBuy.data();
        sub[1] = m_aSell.data();
        a.nSeries = 2;
    }
    a.ppSeries = sub;
    m_pSub->SetData(a, pView);
}

void CTrendChartDaPanADM::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const std::string* packet = AcceptAnswer(lParam);
    if (!packet || packet->size() < 20)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(packet->data());
    WORD type;
    std::memcpy(&type, p, 2);
    if ((type & 0xFF00) != 0x0600 && (type & 0xFF00) != 0x0700)
        return;
    const int size = RecordSize();
    const int n = I16(p + 18);
    // a count the packet does not hold is no answer: the page stays as it was
    if (n < 0 || 20 + static_cast<std::size_t>(n) * static_cast<std::size_t>(size) > packet->size())
        return;
    const int take = std::min(n, static_cast<int>(m_aPrice.size()));
    std::vector<std::int32_t> price(static_cast<std::size_t>(take)), cum(static_cast<std::size_t>(take));
    for (int i = 0; i < take; ++i) {
        const BYTE* r = p + 20 + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        price[static_cast<std::size_t>(i)] = I32(r);
        cum[static_cast<std::size_t>(i)] = I32(r + 4);
        switch (m_sub) {
        case IndexSubPane::Adl:
            m_aAdl[static_cast<std::size_t>(i)] = I32(r + 8);
            break;
        case IndexSubPane::LongShort:
            m_aLongShort[static_cast<std::size_t>(i)] = I16(r + 10) - I16(r + 12);
            break;
        case IndexSubPane::BuySell:
            m_aBuy[static_cast<std::size_t>(i)] = I32(r + 8);
            m_aSell[static_cast<std::size_t>(i)] = I32(r + 12);
            break;
        default:
            break;
        }
    }
    FillFromRecords(price.data(), cum.data(), take);
    m_nHigh = I32(p + 10);
    m_nLow = I32(p + 14);
    HandOut(0, m_nHigh, m_nLow, pView);
    InvalidateAll(pView);
}

void CTrendChartDaPanADM::OnQuoteUpdate(CBasePageView* pView)
{
    if (m_nFilled <= 0 || m_abKey[0] >= 48 || !g_pStockHq)
        return;
    const int idx = GetStockIndex(m_abKey.data());
    if (idx < 0)
        return;
    const STOCKHQ& hq = g_pStockHq[idx];
    if (m_wStamp != 0 && hq.wStamp == m_wStamp)
        return;
    m_wStamp = hq.wStamp;
    if (!(hq.wTick & 1))
        return;
    const int m = static_cast<int>(hq.Slot(1));
    // the arrays hold one entry per minute of the day: a minute beyond it is dropped
    if (m < 0 || m >= static_cast<int>(m_aPrice.size()))
        return;
    const std::int32_t longShort = static_cast<std::int32_t>(hq.Slot(18)) - static_cast<std::int32_t>(hq.Slot(19));
    const int oldFilled = m_nFilled;
    if (m >= m_nFilled) {
        for (int i = m_nFilled; i < m; ++i) {
            const auto k = static_cast<std::size_t>(i);
            m_aAdl[k] = i > 0 ? m_aAdl[k - 1] : 0;
            m_aBuy[k] = m_aSell[k] = 0;
            m_aLongShort[k] = longShort;
        }
        FillGapTo(m);
        m_aVolume[static_cast<std::size_t>(m)] = 0;
        m_nFilled = m + 1;
    }
    const auto k = static_cast<std::size_t>(m);
    m_aPrice[k] = static_cast<std::int32_t>(hq.Slot(8));
    m_aVolume[k] += static_cast<std::int32_t>(hq.Slot(9)) - m_nCumVolume;
    m_nCumVolume = static_cast<std::int32_t>(hq.Slot(9));
    m_aAdl[k] = static_cast<std::int32_t>(hq.Slot(16));
    m_aLongShort[k] = longShort;
    m_aBuy[k] = static_cast<std::int32_t>(hq.Slot(14));
    m_aSell[k] = static_cast<std::int32_t>(hq.Slot(15));
    HandOut(oldFilled - 1, static_cast<std::int32_t>(hq.Slot(6)), static_cast<std::int32_t>(hq.Slot(7)), pView);
    if (m == m_nCursor)
        OnCursorReadout(m, pView);
}

void CTrendChartDaPanADM::OnCursorReadout(int minute, CBasePageView* pView)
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
    a[6] = m_aVolume[k];
    m_pQuote->UpdateValues(a, pView, nullptr);
    m_pQuote->SetSourceAndRedraw(1, pView);
}

void CTrendChartDaPanADM::DrawOverlay(CDC* pDC, const CRect&)
{
    if (!m_pSub || m_pSub->m_rcPos.Height() <= 0)
        return;
    const char* title =
        m_sub == IndexSubPane::Adl ? "ＡＤＬ" : (m_sub == IndexSubPane::LongShort ? "多空指标" : "买卖力道");
    CFont* old = pDC->SelectObject(SysCtrlGetFont(3));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(SysCtrlGetColor(21));
    pDC->TextOut(m_pSub->m_rcPos.left + 2, m_pSub->m_rcPos.top + 2, title);
    pDC->SelectObject(old);
}
