/*
 * Lays out and feeds an index trend composite: a price pane under a title strip, a volume pane,
 * and a quote table that floats over the price plot as a readout. SetupIndex looks up the index's
 * code record and sets the tables, the axis scales, the reference price and the lot. A minute
 * answer is checked and located by MinuteRecords, then converted to hands by TakeMinuteRecords.
 * Quote pushes pass through NewDeal, which drops repeats, pushes without a deal and out-of-range
 * minutes, and then TakeDeal adds the deal at its minute. Readout shows one minute's values in the
 * quote table.
 */
#include "charts/IndexTrend.h"

#include "market/Records.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/PageStyle.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int kPriceLeft = 64, kPriceRight = 45;
constexpr RECT kLowerMargins{64, 0, 45, 0};
} // namespace

// The height fits two lines of page font 3 plus 4 pixels. With a 12-pixel font and no external
// leading, it is 28.
int IndexTitleHeight()
{
    CDC dc;
    dc.SelectObject(PageFont(3));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    return 2 * (tm.tmHeight + tm.tmExternalLeading) + 4;
}

CIndexTrend::CIndexTrend(const CRect& rect) : CTrendComposite(rect)
{
    // the price pane leaves room for the title strip above its plot
    const RECT price{kPriceLeft, IndexTitleHeight() + 4, kPriceRight, 10};
    AddPane(std::make_unique<CTrendPricePane>(rect, price, true));
    AddPane(std::make_unique<CTrendVolumePane>(rect, kLowerMargins));
    m_pQuote = new CDrawQuoteTable(CRect(0, 40, 0, 40));
    m_pTitle = new CDrawReportTable(CRect(64, 0, 600, 16), 0);
    m_pQuote->ServedBy(*this);
    m_pTitle->ServedBy(*this);
}

BOOL CIndexTrend::MoveTo(const CRect& rect, CBasePageView* pView)
{
    CTrendComposite::MoveTo(rect, pView);
    const CRect plot = PricePane() ? PricePane()->m_rcInner : m_position;
    if (m_pTitle)
        m_pTitle->MoveTo(CRect(m_position.left + kPriceLeft, m_position.top + 1, m_position.right - kPriceRight,
                               m_position.top + 1 + IndexTitleHeight()),
                         pView);
    if (m_pQuote) {
        // the readout floats at the top left of the price plot while the cursor is shown
        const int w = std::min(170, std::max(0, plot.Width() / 2));
        m_pQuote->MoveTo(CRect(plot.left + 2, plot.top + 2, plot.left + 2 + w, plot.top + 130), pView);
    }
    return TRUE;
}

bool CIndexTrend::SetupIndex(CBasePageView* pView, int quoteLayout)
{
    m_wStamp = 0;
    // The lookup key is the 7 stored bytes followed by two 0xFF bytes; the last byte of the array
    // stays zero.
    BYTE key[10] = {};
    std::memcpy(key, m_abKey.data(), 7);
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    if (!rec)
        return false;
    if (m_pTitle)
        m_pTitle->SetCodeList(key, 1, nullptr, pView);
    if (m_pQuote) {
        m_pQuote->SetKey(key);
        m_pQuote->SetupRows(pView, quoteLayout);
    }
    if (CTrendPane* p = PricePane()) {
        // The price axis takes its divisor from the session word for the key's first byte, while
        // the volume axis shows plain counts.
        p->m_nAxisDivisor = GetSessionWordB(Services().Securities(), m_abKey[0]);
        p->m_nAxisDecimals = GetPriceDecimals(rec);
    }
    if (CTrendPane* v = VolumePane()) {
        v->m_nAxisDivisor = 1;
        v->m_nAxisDecimals = 0;
    }
    m_nRef = rec->nPrevClose;
    m_nLot = LotOf(*rec);
    return true;
}

const BYTE* CIndexTrend::MinuteRecords(LPARAM lParam, int size, int& n, std::int32_t& high, std::int32_t& low) const
{
    n = 0;
    const std::string* packet = AcceptAnswer(lParam);
    if (!packet || packet->size() < 20)
        return nullptr;
    const BYTE* p = reinterpret_cast<const BYTE*>(packet->data());
    // The 20-byte head holds the type word at 0, the high at 10, the low at 14 and the record
    // count at 18, and the records start at 20. Only types whose high byte is 0x06 or 0x07 are
    // taken.
    const WORD type = ReadLe<WORD>(p);
    if ((type & 0xFF00) != 0x0600 && (type & 0xFF00) != 0x0700)
        return nullptr;
    const int count = ReadLe<int16_t>(p + 18);
    // a count the packet does not hold is no answer: the page stays as it was
    if (count < 0 || 20 + static_cast<std::size_t>(count) * static_cast<std::size_t>(size) > packet->size())
        return nullptr;
    // the arrays hold the day's minutes: records beyond them are not taken
    n = std::min(count, static_cast<int>(m_aPrice.size()));
    high = ReadLe<std::int32_t>(p + 10);
    low = ReadLe<std::int32_t>(p + 14);
    return p + 20;
}

void CIndexTrend::TakeMinuteRecords(const BYTE* records, int size, int n)
{
    std::vector<std::int32_t> price(static_cast<std::size_t>(n)), cum(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const BYTE* r = records + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        price[static_cast<std::size_t>(i)] = ReadLe<std::int32_t>(r);
        // The cumulative volume is divided by the lot to count hands, so 250000 shares at a lot of
        // 100 give 2500.
        cum[static_cast<std::size_t>(i)] = ReadLe<std::int32_t>(r + 4) / m_nLot;
    }
    FillFromRecords(price.data(), cum.data(), n);
}

const STOCKHQ* CIndexTrend::NewDeal(int& minute)
{
    // Deals are only taken for a key whose first byte is below 48, once some minutes are filled
    // and a quote table exists.
    if (m_nFilled <= 0 || m_abKey[0] >= 48 || !Services().Securities().pStockHq)
        return nullptr;
    const STOCKCODE* rec = nullptr;
    const int idx = SearchStockKey(Services().Securities(), m_abKey.data(), &rec);
    if (idx < 0 || !rec)
        return nullptr;
    const STOCKHQ& hq = Services().Securities().pStockHq[idx];
    // The stamp filters out repeated pushes. A stamp equal to the last one means nothing new,
    // while a stored stamp of 0 (SetupIndex resets it) lets the first push through.
    if (m_wStamp != 0 && hq.wStamp == m_wStamp)
        return nullptr;
    m_wStamp = hq.wStamp;
    // Bit 0 of wTick marks a push that carries a deal. Without it the stamp is still stored, so
    // the same push is not looked at again.
    if (!(hq.wTick & 1))
        return nullptr;
    minute = static_cast<int>(hq.Slot(1));
    // the arrays hold one entry per minute of the day: a minute beyond it is dropped
    if (minute < 0 || minute >= static_cast<int>(m_aPrice.size()))
        return nullptr;
    m_nRef = rec->nPrevClose;
    return &hq;
}

int CIndexTrend::TakeDeal(const STOCKHQ& hq, int minute)
{
    const int old = m_nFilled;
    const auto k = static_cast<std::size_t>(minute);
    // A minute at or past the filled count opens a new minute: the gap before it is filled first
    // and its volume starts at 0. An earlier minute is updated in place.
    if (minute >= m_nFilled) {
        FillGapTo(minute);
        m_aVolume[k] = 0;
        m_nFilled = minute + 1;
    }
    m_aPrice[k] = static_cast<std::int32_t>(hq.Slot(8));
    const auto hands = static_cast<std::int32_t>(hq.Slot(9) / static_cast<DWORD>(m_nLot));
    // The minute's volume grows by the hands dealt since the last push; a total of 3000 after 2800
    // adds 200.
    m_aVolume[k] += hands - m_nCumVolume;
    m_nCumVolume = hands;
    // The count from before the call is returned, so a larger m_nFilled afterwards shows how many
    // minutes were added.
    return old;
}

void CIndexTrend::Readout(int minute, std::int32_t lead, CBasePageView* pView)
{
    if (!m_pQuote)
        return;
    // A negative minute or one not yet filled sets source 0. Source 1 shows the values passed just
    // below.
    if (minute < 0 || minute >= m_nFilled) {
        m_pQuote->SetSourceAndRedraw(0, pView);
        return;
    }
    const auto k = static_cast<std::size_t>(minute);
    // Only a[0] (the minute's stamp), a[1] (price), a[3] (lead) and a[6] (volume) are set; the
    // other slots stay 0.
    std::int32_t a[10] = {};
    a[0] = MinuteStamp(minute);
    a[1] = m_aPrice[k];
    a[3] = lead;
    a[6] = m_aVolume[k];
    m_pQuote->UpdateValues(a, pView, nullptr);
    m_pQuote->SetSourceAndRedraw(1, pView);
}
