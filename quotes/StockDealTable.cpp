/*
 * Three paged tables for one security: its deals, the volume at each price and an index's minutes.
 * CDealTableBase holds the security's row key, reference price and formatting values from Setup,
 * and gives each title an equal-width column. A derived Fill parses an answer, and its RowTexts
 * gives the texts of one row, which FillPage writes into the visible page. OnCommData passes an
 * answer to Fill only when its type word and serial word match the table's. The volume-by-price
 * and minute tables also take pushes from the live quote record in OnQuoteUpdate.
 */
#include "quotes/StockDealTable.h"

#include "comm/BvComm.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/core/Formatters.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::string ClockText(const SecurityTableViews& views, BYTE market, int minuteIndex)
{
    // A negative index counts as 0, and hours are taken modulo 100 so the text keeps two digits.
    // Minute 570 gives "09:30".
    const int m = BarIndexToMinute(views, market, std::max(minuteIndex, 0));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", (m / 60) % 100, m % 60);
    return buf;
}

std::string Int(long long v)
{
    char buf[32];
    // The leading space leaves room that the deal rows overwrite with the side character.
    std::snprintf(buf, sizeof buf, " %lld", v);
    return buf;
}

} // namespace

CDealTableBase::CDealTableBase()
{
    m_bHighlight = 0;
    m_nColumnGroups = 1;
}

void CDealTableBase::Setup(const std::vector<const char*>& titles, const STOCKCODE* rec, WORD wType,
                           CBasePageView* pView)
{
    m_wType = wType;
    if (rec) {
        // Every row's key is these 7 key bytes followed by the 2-byte index of the security in the
        // security table.
        std::memcpy(m_key.data(), rec->abKey, 7);
        const int16_t idx = static_cast<int16_t>(GetStockIndex(Services().Securities(), rec));
        std::memcpy(m_key.data() + 7, &idx, 2);
        m_nPrevClose = rec->nPrevClose;
        m_nDivisor = std::max(GetSessionWordB(Services().Securities(), rec->abKey[0]), 1);
        m_nDecimals = static_cast<int16_t>(GetPriceDecimals(rec));
        int16_t hand = 0;
        std::memcpy(&hand, rec->abReserved, 2);
        // The lot size comes from the first two reserved bytes only for a market byte below 48 and
        // a positive value. Otherwise it is 1, so the volume divisions below never divide by zero.
        m_nHand = rec->abKey[0] < 48 && hand > 0 ? hand : 1;
    }
    CFont* font = pView ? pView->GetPageSetting() : nullptr;
    SetFont(font);
    // a column as wide as a long price or volume, or its title
    CDC* dc = MeasureDC();
    const int sample = dc->GetTextExtent("8888888.88", 10).cx + 8;
    std::vector<CDrawColumn> cols;
    m_nGroupWidth = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        CDrawColumn c;
        // a time column in the text colour, the others by their mark
        const bool time = std::strcmp(titles[i], "时间") == 0;
        const int w = time ? dc->GetTextExtent("88:88", 5).cx + 12 : sample;
        c.Init(w, titles[i], COL_SHOWN, time ? DT_CENTER : DT_RIGHT, time ? COLOR_TEXT : 0xFFFFFFFF, COLOR_TEXT);
        c.nWanted = w;
        m_nGroupWidth += w;
        cols.push_back(c);
    }
    CDrawTable::SetColumns(TABLE_HEADER | TABLE_HEADER_BAR, static_cast<int>(cols.size()), 1, 1, font, 0, 4, 2, 97,
                           cols, {}, pView);
}

BOOL CDealTableBase::MoveTo(const CRect& rect, CBasePageView* pView)
{
    // as many column groups side by side as the width takes
    if (m_nGroupWidth > 0)
        m_nColumnGroups = std::max(1, rect.Width() / (m_nGroupWidth + 2 * m_nMarginX + 8));
    if (!CDrawTable::MoveTo(rect, pView))
        return FALSE;
    // the visible rows follow the height: the top row stays on a page boundary
    const int page = PageRows();
    // A top of 37 on 20-row pages becomes 20.
    m_nTop = m_nTop / page * page;
    FillPage(pView);
    return TRUE;
}

void CDealTableBase::FillPage(CBasePageView* pView)
{
    const int page = PageRows();
    const int n = TextRows();
    // A top past the data moves to the last page's start: 45 rows on 20-row pages give 40, and 0
    // rows give 0.
    if (m_nTop >= n)
        m_nTop = n > 0 ? (n - 1) / page * page : 0;
    // With 45 rows and top 40, 5 rows are shown.
    const int shown = std::max(0, std::min(page, n - m_nTop));
    m_aRows.assign(static_cast<std::size_t>(shown), m_key);
    m_aRowFlags.assign(static_cast<std::size_t>(shown), 0);
    ResizeCellStore();
    std::vector<std::string> texts;
    for (int r = 0; r < shown; ++r) {
        texts.clear();
        RowTexts(m_nTop + r, texts);
        // Texts beyond the column count are dropped, and a short row leaves its later cells
        // untouched.
        for (int c = 0; c < ColumnCount() && c < static_cast<int>(texts.size()); ++c)
            SetCellText(c, r, texts[static_cast<std::size_t>(c)], true);
    }
    InvalidateIn(pView);
}

void CDealTableBase::ShowLastPage(CBasePageView* pView)
{
    const int n = TextRows(), page = PageRows();
    m_nTop = n > 0 ? (n - 1) / page * page : 0;
    FillPage(pView);
}

BOOL CDealTableBase::OnPageCommand(PageCommand c, UINT, CBasePageView* pView)
{
    // the page before or after (round the ends), the first or the last page
    PageStep step;
    switch (c) {
    case PageCommand::PreviousRow:
        step = PageStep::Previous;
        break;
    case PageCommand::NextRow:
        step = PageStep::Next;
        break;
    case PageCommand::PreviousKind:
        step = PageStep::First;
        break;
    case PageCommand::NextKind:
        step = PageStep::Last;
        break;
    default:
        return FALSE;
    }
    m_nTop = StepPageTop(step, m_nTop, TextRows(), PageRows());
    FillPage(pView);
    return TRUE;
}

std::string CDealTableBase::ShownText(int dataRow, int column) const
{
    const int r = dataRow - m_nTop;
    // A data row outside the shown page gives empty text.
    if (r < 0 || r >= RowCount())
        return {};
    return GetCellString(column, r);
}

void CDealTableBase::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    if (!ev || ev->State() != BV_PACKET_COMPLETE || ev->strPacket.size() < 10)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(ev->strPacket.data());
    // The type word is at offset 0 and the serial word at offset 8. m_bTookAnswer records whether
    // Fill accepted the answer.
    if (ReadLe<WORD>(p) != m_wType || ReadLe<WORD>(p + 8) != m_wSerial)
        return;
    m_bTookAnswer = Fill(p, ev->strPacket.size(), pView);
}

const STOCKHQ* CDealTableBase::LiveRecord(const STOCKCODE** ppRec) const
{
    RowKey k = m_key;
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), k.data(), false);
    const int i = rec ? GetStockIndex(Services().Securities(), rec) : -1;
    // A live record exists only for a found security with a market byte below 48 while the quote
    // array is loaded.
    if (i < 0 || rec->abKey[0] >= 48 || !Services().Securities().pStockHq)
        return nullptr;
    if (ppRec)
        *ppRec = rec;
    return &Services().Securities().pStockHq[i];
}

std::string CDealTableBase::Price(int32_t value) const
{
    char buf[FORMAT_BUFFER];
    FormatPriceVsRef(value, m_nPrevClose, m_nDivisor, m_nDecimals, buf);
    return buf;
}

std::string CDealTableBase::Signed(std::int64_t value) const
{
    // the change of two received prices may pass the i32 the formatter takes: it stays at the end
    value = std::clamp<std::int64_t>(value, -INT32_MAX, INT32_MAX);
    char buf[FORMAT_BUFFER];
    FormatPriceVsRefSigned(static_cast<int32_t>(value), 0, m_nDivisor, m_nDecimals, buf);
    return buf;
}

// ---- the deals ----

bool CStockDealTable::Fill(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    std::vector<DealRow> deals;
    if (!ParseDealAnswer(p, len, m_nPrevClose, deals))
        return false;
    // A failed parse keeps the old rows. A good one replaces the whole list and jumps to the last
    // page.
    m_aDeals = std::move(deals);
    ShowLastPage(pView);
    return true;
}

void CStockDealTable::RowTexts(int row, std::vector<std::string>& out) const
{
    const DealRow& d = m_aDeals[static_cast<std::size_t>(row)];
    out.push_back(ClockText(Services().Securities(), m_key[0], d.nMinute));
    out.push_back(Price(d.nPrice));
    // A zero price shows EMPTY_MARK instead of a change against the previous close.
    out.push_back(d.nPrice ? Signed(static_cast<std::int64_t>(d.nPrice) - m_nPrevClose) : std::string(EMPTY_MARK));
    out.push_back(Price(d.nBid));
    out.push_back(Price(d.nAsk));
    std::string v = Int(d.nVolume / m_nHand);
    // The side character replaces the leading space of the volume, which is counted in lots.
    v[0] = d.chSide;
    out.push_back(v);
}

// ---- volume by price ----

bool CDrawPriceVolTable::Fill(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    std::vector<DealRow> deals;
    if (!ParseDealAnswer(p, len, m_nPrevClose, deals))
        return false;
    m_dist.TakeDeals(deals);
    ShowLastPage(pView);
    return true;
}

void CDrawPriceVolTable::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    const STOCKHQ* live = LiveRecord(nullptr);
    // A push counts only when its stamp differs from the last one seen and bit 0 of wTick is set.
    // The page is refilled only when AddPush reports a change.
    if (!live || live->wStamp == m_wStamp || !(live->wTick & 1))
        return;
    const STOCKHQ& hq = *live;
    m_wStamp = hq.wStamp;
    if (m_dist.AddPush(static_cast<int32_t>(hq.Slot(8)), hq.Slot(9)))
        FillPage(pView);
}

void CDrawPriceVolTable::RowTexts(int row, std::vector<std::string>& out) const
{
    const CPriceVolume::Entry& e = m_dist.Entries()[static_cast<std::size_t>(row)];
    out.push_back(Price(e.nPrice));
    out.push_back(Int(e.dwVolume / static_cast<uint32_t>(m_nHand)));
}

// ---- an index's minutes ----

bool CBigDealTable::Fill(const BYTE* p, std::size_t len, CBasePageView* pView)
{
    std::vector<IndexMinuteRow> rows;
    if (!ParseIndexMinutes(p, len, m_nPrevClose, m_bFive, rows))
        return false;
    m_aRowsData = std::move(rows);
    // Remembers the last cumulative volume and amount, so that a push adds only its difference to
    // the live row. The last row starts as the live row.
    m_dwLastVolume = m_aRowsData.empty() ? 0 : m_aRowsData.back().dwCumVolume;
    m_dwLastAmount = m_aRowsData.empty() ? 0 : m_aRowsData.back().dwCumAmount;
    m_nLiveRow = static_cast<int>(m_aRowsData.size()) - 1;
    ShowLastPage(pView);
    return true;
}

void CBigDealTable::OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views)
{
    const STOCKCODE* rec = nullptr;
    const STOCKHQ* hqp = LiveRecord(&rec);
    // The push is skipped when the cumulative volume slot is unchanged, as well as for a repeated
    // stamp or a clear tick bit.
    if (!hqp || m_aRowsData.empty() || hqp->wStamp == m_wStamp || !(hqp->wTick & 1) || hqp->Slot(9) == m_dwLastVolume)
        return;
    const STOCKHQ& hq = *hqp;
    m_wStamp = hq.wStamp;
    // the minute of the push, kept within the trading day
    const SESSIONTABLE* st = GetMarketSessionTable(views, rec->abKey[0]);
    // The bar count comes from the session entry picked by the low nibble of the market byte, and
    // is 240 without a session table.
    const int bars = st ? st->aEntry[rec->abKey[0] & 0x0F].wTotalBars : 240;
    const int m = std::clamp(static_cast<int>(hq.Slot(1)), 0, std::max(bars, 0));
    // For five-minute rows at minute 12, need = 11 / 5 + 2 = 4 and live = 11 / 5 + 1 = 3, while
    // minute 0 uses row 0. For one-minute rows at minute 12, need = 13 and live = 12.
    const int need = m_bFive ? (m == 0 ? 1 : (m - 1) / 5 + 2) : m + 1;
    const int live = m_bFive ? (m == 0 ? 0 : (m - 1) / 5 + 1) : m;
    // The differences are taken in unsigned arithmetic.
    const uint32_t dv = hq.Slot(9) - m_dwLastVolume, da = hq.Slot(10) - m_dwLastAmount;
    while (static_cast<int>(m_aRowsData.size()) < need) {
        // Padding rows copy the last row's cumulative values with zero volume and zero amount of
        // their own.
        IndexMinuteRow r = m_aRowsData.back();
        r.dwVolume = r.dwAmount = 0;
        m_aRowsData.push_back(r);
    }
    if (live >= static_cast<int>(m_aRowsData.size()))
        return;
    IndexMinuteRow& r = m_aRowsData[static_cast<std::size_t>(live)];
    // A row that becomes live starts its own volume and amount from zero.
    if (live != m_nLiveRow) {
        r.dwVolume = r.dwAmount = 0;
        m_nLiveRow = live;
    }
    // Five-minute row 3 at minute 12 is labelled min(15, 12) = 12.
    r.nMinute = m_bFive ? (live == 0 ? 0 : std::min(live * 5, m)) : live;
    r.dwVolume += dv;
    r.dwAmount += da;
    r.nValue = static_cast<int32_t>(hq.Slot(8));
    r.dwCumVolume = m_dwLastVolume = hq.Slot(9);
    r.dwCumAmount = m_dwLastAmount = hq.Slot(10);
    // The page is refilled only when the live row is on it.
    if (live >= m_nTop && live < m_nTop + PageRows())
        FillPage(pView);
}

void CBigDealTable::RowTexts(int row, std::vector<std::string>& out) const
{
    const IndexMinuteRow& r = m_aRowsData[static_cast<std::size_t>(row)];
    out.push_back(ClockText(Services().Securities(), m_key[0], r.nMinute));
    out.push_back(Price(r.nValue));
    out.push_back(r.nValue ? Signed(static_cast<std::int64_t>(r.nValue) - m_nPrevClose) : std::string(EMPTY_MARK));
    char buf[FORMAT_BUFFER];
    if (r.nValue && m_nPrevClose) {
        // A value of 3030 against a previous close of 3000 gives 1.00%.
        FormatDoubleVsRef2((static_cast<double>(r.nValue) - m_nPrevClose) * 100.0 / m_nPrevClose, 0.0, 2, buf);
        out.push_back(std::string(buf) + "%");
    } else {
        out.push_back(EMPTY_MARK);
    }
    out.push_back(Int(r.nUp));
    out.push_back(Int(r.nDown));
    out.push_back(Int(r.dwCumAmount));
    out.push_back(Int(r.dwAmount));
    // The cumulative volume and the row's own volume are both shown divided by 100.
    out.push_back(Int(r.dwCumVolume / 100));
    out.push_back(Int(r.dwVolume / 100));
}
