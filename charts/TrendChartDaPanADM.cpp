/*
 * Chooses one indicator pane and its request type from the page kind, and places that pane under
 * price and volume. OnCommData reads each minute record with the stride of that sub-pane, fills
 * the ADL, long/short or buy/sell series, and then passes the records to the base for price and
 * volume. OnQuoteUpdate fills the gap minutes and the deal's minute from slots of the pushed
 * quote. HandOut gives price and volume first, then one or two series to the sub-pane. With no
 * sub-pane, every sub-pane step is skipped.
 */
#include "charts/TrendChartDaPanADM.h"

#include "pages/PageServices.h"
#include "market/PageRecords.h"
#include "market/Records.h"
#include "pages/BasePageView.h"
#include "pages/SysControl.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Left 64 and right 45 pixels, with no top or bottom margin.
constexpr RECT kLowerMargins{64, 0, 45, 0};
constexpr int kPriceBottomMargin = 10;
} // namespace

// Each pair of page kinds shares one sub-pane.
IndexSubPane SubPaneOfKind(int kind)
{
    switch (kind) {
    case PAGE_SH_ADL:
    case PAGE_SZ_ADL:
        return IndexSubPane::Adl;
    case PAGE_SH_BULL_BEAR:
    case PAGE_SZ_BULL_BEAR:
        return IndexSubPane::LongShort;
    case PAGE_SH_FORCE:
    case PAGE_SZ_FORCE:
        return IndexSubPane::BuySell;
    default:
        return IndexSubPane::None;
    }
}

// These types pair with RecordSize: 0x0600 is read as 8-byte records.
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

CTrendChartDaPanADM::CTrendChartDaPanADM(const CRect& rect, const CPageServices& services, CBasePageView* pView,
                                         const BYTE* key7, int pageKind)
    : CIndexTrend(rect), m_sub(SubPaneOfKind(pageKind))
{
    ServeFrom(services);
    // With None, m_pSub stays null.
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
    LayoutPanes();
    SetStock(key7, pView);
}

// Records are an 8-byte price part plus the sub-data: ADL int32 at 8, long/short two int16 at 10
// and 12, buy and sell int32 at 8 and 12.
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
    // All four arrays follow the price length whatever the sub-pane, so any index valid for price
    // is valid here.
    for (auto* v : {&m_aAdl, &m_aLongShort, &m_aBuy, &m_aSell})
        v->assign(n, 0);
}

void CTrendChartDaPanADM::SetStock(const BYTE* key7, CBasePageView* pView)
{
    // The key is taken before SetupIndex, so a failed setup still keeps the new key.
    if (key7)
        std::memcpy(m_abKey.data(), key7, 7);
    if (!SetupIndex(pView, 0))
        return;
    if (m_pSub) {
        // The buy/sell axis is divided by 100. Other sub-panes use their values as is, with no
        // decimals.
        m_pSub->m_nAxisDivisor = m_sub == IndexSubPane::BuySell ? 100 : 1;
        m_pSub->m_nAxisDecimals = 0;
    }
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
    // Height 300, sub split 0.2 and volume split 0.33 give: sub-pane from b−60 to b−20, volume
    // from b−160 to b−61, price ending at b−151.
    const int subTop = m_pSub ? b - static_cast<int>(std::lround(m_fSubSplit * h)) : b - 20;
    const int volTop = subTop - 1 - static_cast<int>(std::lround(m_fVolumeSplit * h));
    if (CTrendPane* p = PricePane())
        p->MoveTo(CRect(r.left, r.top, r.right, std::max<int>(r.top, volTop - 1 + kPriceBottomMargin)));
    if (CTrendPane* v = VolumePane())
        v->MoveTo(CRect(r.left, std::max<int>(r.top, volTop), r.right, std::max<int>(r.top, subTop - 1)));
    if (m_pSub)
        m_pSub->MoveTo(CRect(r.left, std::max<int>(r.top, subTop), r.right, std::max<int>(r.top, b - 20)));
}

void CTrendChartDaPanADM::HandOut(int first, std::int32_t high, std::int32_t low, CBasePageView* pView)
{
    HandOutPriceVolume(first, high, low, nullptr, nullptr, pView);
    if (!m_pSub)
        return;
    TrendSeriesArgs a = SeriesArgs(first, high, low);
    // The second slot is used only by buy/sell, which has two series.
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
    // The stride must match the request type sent, or every field after the first record is
    // misread.
    const int size = RecordSize();
    int n = 0;
    const BYTE* records = MinuteRecords(lParam, size, n, m_nHigh, m_nLow);
    if (!records)
        return;
    for (int i = 0; i < n; ++i) {
        const BYTE* r = records + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        const auto k = static_cast<std::size_t>(i);
        switch (m_sub) {
        case IndexSubPane::Adl:
            m_aAdl[k] = ReadLe<std::int32_t>(r + 8);
            break;
        case IndexSubPane::LongShort:
            // The long/short value is the field at 10 minus the field at 12.
            m_aLongShort[k] = ReadLe<int16_t>(r + 10) - ReadLe<int16_t>(r + 12);
            break;
        case IndexSubPane::BuySell:
            m_aBuy[k] = ReadLe<std::int32_t>(r + 8);
            m_aSell[k] = ReadLe<std::int32_t>(r + 12);
            break;
        default:
            break;
        }
    }
    TakeMinuteRecords(records, size, n);
    HandOut(0, m_nHigh, m_nLow, pView);
    InvalidateAll(pView);
}

void CTrendChartDaPanADM::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    int m = 0;
    const STOCKHQ* hq = NewDeal(m);
    if (!hq)
        return;
    // The quote's long/short is computed once and used for the gap minutes too.
    const std::int32_t longShort = static_cast<std::int32_t>(hq->Slot(18)) - static_cast<std::int32_t>(hq->Slot(19));
    // the minutes before the deal's: the ADL as before, no buying or selling, today's long/short
    for (int i = m_nFilled; i < m; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The ADL carries forward and starts at 0.
        m_aAdl[k] = i > 0 ? m_aAdl[k - 1] : 0;
        m_aBuy[k] = m_aSell[k] = 0;
        m_aLongShort[k] = longShort;
    }
    const int old = TakeDeal(*hq, m);
    const auto k = static_cast<std::size_t>(m);
    m_aAdl[k] = static_cast<std::int32_t>(hq->Slot(16));
    m_aLongShort[k] = longShort;
    m_aBuy[k] = static_cast<std::int32_t>(hq->Slot(14));
    m_aSell[k] = static_cast<std::int32_t>(hq->Slot(15));
    HandOut(old - 1, static_cast<std::int32_t>(hq->Slot(6)), static_cast<std::int32_t>(hq->Slot(7)), pView);
    if (m == m_nCursor)
        OnCursorReadout(m, pView);
}

void CTrendChartDaPanADM::DrawOverlay(CDC* pDC, const CRect&)
{
    // The title is drawn only when the sub-pane has height.
    if (!m_pSub || m_pSub->m_rcPos.Height() <= 0)
        return;
    const char* title =
        m_sub == IndexSubPane::Adl ? "ＡＤＬ" : (m_sub == IndexSubPane::LongShort ? "多空指标" : "买卖力道");
    // The previous font is restored after the text is drawn.
    CFont* old = pDC->SelectObject(SysCtrlGetFont(3));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(Services().Color(21));
    pDC->TextOut(m_pSub->m_rcPos.left + 2, m_pSub->m_rcPos.top + 2, title);
    pDC->SelectObject(old);
}
