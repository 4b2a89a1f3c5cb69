/*
 * Keeps one trading day of deals for one contract or stock in the K-line chart's series and
 * regions. Reset clears the deals and pending serials, sets the key and reads the lot from the
 * security record. OnTickAnswer puts a block of older deals in front of the held ones, but only
 * for a serial registered through AddRequest. OnTickQuote builds a deal from the quote tables, and
 * AppendDeal puts it at the end. Both paths keep the cursor on the same deal or the newest,
 * refresh the regions and tell m_fnDealsChanged.
 */
#include "charts/QhTickTu.h"

#include "charts/core/TrendCore.h"
#include "market/ContractLookups.h"
#include "market/Log.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstring>

CQhTickTu::CQhTickTu(CWnd* view, const BYTE* key9, BYTE flags) : CKLineChartObj(view, key9, PERIOD_TICK, 0)
{
    // Both constructors end in Reset, so a chart starts with no deals and no pending serial.
    Reset(key9, flags);
}

CQhTickTu::CQhTickTu(const CPageServices& services, const BYTE* key9, BYTE flags)
    : CKLineChartObj(services, key9, PERIOD_TICK, 0)
{
    Reset(key9, flags);
}

void CQhTickTu::Reset(const BYTE* key9, BYTE flags)
{
    m_bFlags = flags;
    m_live = TickLiveState{};
    SetContract(key9);
    PlainRegions();
    m_series.m_aSerials.clear();
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    m_nLot = 0;
    if (const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false)) {
        SHORT lot = 0;
        // Two bytes at offset 15 of the security record are copied byte by byte into the lot; if
        // the security is not found, the lot stays 0.
        std::memcpy(&lot, reinterpret_cast<const BYTE*>(rec) + 15, sizeof lot);
        m_nLot = lot;
    }
}

void CQhTickTu::PlainRegions()
{
    // a deal record is no bar: the regions show the formulas' lines (price and average, volume) and
    // never draw the records as candles or range over their fields
    for (auto& p : m_aPanels)
        if (p->m_kind == PanelKind::Price)
            p->m_kind = PanelKind::Empty;
}

int CQhTickTu::OnTickAnswer(const BYTE* p, std::size_t len)
{
    if (!p || len < 2)
        return -1;
    const WORD t = static_cast<WORD>(p[0] | p[1] << 8);
    // The word is read low byte first and must have 9 in bits 8 to 11 and D in bits 4 to 7, so
    // 0x09D0 and 0x19DF pass while 0x08D0 fails.
    if ((t & 0x0F00) != 0x0900 || (t & 0xF0) != 0xD0)
        return -1;
    TickAnswer a;
    std::string why;
    if (!ParseTickAnswer(p, len, a, &why)) {
        m_strLastDrop = why;
        WriteLog(("tick answer dropped: " + why).c_str());
        return -1;
    }
    // only an answer to a request still pending for this security
    auto it = std::find(m_series.m_aSerials.begin(), m_series.m_aSerials.end(), a.wSerial);
    if (it == m_series.m_aSerials.end()) {
        m_strLastDrop = "serial";
        return -1;
    }
    // The serial is taken out, so a second answer with the same serial is dropped.
    m_series.m_aSerials.erase(it);
    if (a.bHasTotal)
        m_live.dwLastTotal = a.dwTotal;
    std::vector<Bar>& held = m_series.RawBars();
    const bool hadDeals = !held.empty();
    const int n = PrependDeals(held, a.aDeals, m_key[0] < 48, m_nLot);
    m_series.m_nLastCount = static_cast<int>(a.aDeals.size());
    // Deals put in front move every held index up by n, so the cursor shifts by n to stay on its
    // deal; with nothing held before, there is nothing to shift.
    if (n > 0 && hadDeals && m_nCursor >= 0)
        m_nCursor += n;
    // Recalc gets -n when the block went in front of held deals and 0 for the first block.
    if (n > 0)
        Recalc(true, hadDeals ? -n : 0);
    if (n > 0 && m_fnDealsChanged)
        m_fnDealsChanged(held.data(), static_cast<int>(held.size()), 0);
    return n;
}

bool CQhTickTu::OnTickQuote()
{
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    if (!rec)
        return false;
    const int idx = KeyCachedIndex(key);
    TickQuote q;
    q.nLot = m_nLot;
    // A key whose first byte is 48 or more reads the futures quote table, with the index checked
    // against nQhCount. A lower key reads the stock table, with the trading day and the minute of
    // day taken from the market's session table.
    if (m_key[0] >= 48) {
        if (!Services().Securities().pQhHq || idx < 0 || idx >= Services().Securities().nQhCount)
            return false;
        const QHHQ& hq = Services().Securities().pQhHq[idx];
        q.wStamp = hq.wStamp;
        q.wTick = hq.wTick;
        q.nTime = static_cast<LONG>(hq.Slot(1));
        q.nDealVolume = static_cast<LONG>(hq.Slot(4));
        q.nLast = static_cast<LONG>(hq.Slot(8));
        q.nTotal = static_cast<LONG>(hq.Slot(9));
        q.nSlot11 = static_cast<LONG>(hq.Slot(11));
        q.nSlot17 = static_cast<LONG>(hq.Slot(17));
        q.nOpenInterest = static_cast<LONG>(hq.Slot(23));
        q.nPrevOpenInterest = static_cast<LONG>(hq.Slot(24));
        q.wTickOi = static_cast<WORD>(hq.Slot(31) & 0xFFFF);
    } else {
        if (!Services().Securities().pStockHq || idx < 0)
            return false;
        const STOCKHQ& hq = Services().Securities().pStockHq[idx];
        q.bStock = true;
        q.wStamp = hq.wStamp;
        q.wTick = hq.wTick;
        q.nDealVolume = static_cast<LONG>(hq.Slot(4));
        q.nLast = static_cast<LONG>(hq.Slot(8));
        q.nTotal = static_cast<LONG>(hq.Slot(9));
        const SESSIONTABLE* sess = GetMarketSessionTable(Services().Securities(), m_key[0]);
        q.tTradingDay = sess ? DateToTime(static_cast<int>(sess->dwDate)) : 0;
        q.nMinuteOfDay = BarIndexToMinute(Services().Securities(), m_key[0], static_cast<int>(hq.Slot(1)));
    }
    std::vector<Bar>& held = m_series.RawBars();
    Bar deal{};
    bool newDay = false;
    // A false result means no deal is appended, and the page does not redraw.
    if (!MakeTickDeal(q, m_bFlags, held.empty() ? nullptr : &held.back(), m_live, deal, &newDay))
        return false;
    // the chart holds one trading day: a new day's first deal (its total below the last, or its time
    // in a later trading day than the newest deal's) starts it again, never one line over both days
    if (!held.empty()) {
        // For futures the trading date uses the contract's day offset; stocks use the plain date
        // of the deal time.
        const DWORD offset = m_key[0] >= 48 ? GetContractDayOffset(Services().Securities(), idx) : 0;
        const auto dayOf = [&](const Bar& b) {
            return m_key[0] >= 48 ? ContractTradingDate(AsDeal(b).nTime, offset) : TimeToDate(AsDeal(b).nTime);
        };
        if (newDay || dayOf(deal) > dayOf(held.back())) {
            // Clearing the deals also sets the cursor to -1, so AppendDeal treats the new deal as
            // the newest.
            held.clear();
            m_nCursor = -1;
            Recalc(true, 0);
        }
    }
    AppendDeal(deal);
    return true;
}

void CQhTickTu::AppendDeal(const Bar& deal)
{
    std::vector<Bar>& held = m_series.RawBars();
    // This is checked before the push: the shown cursor follows the new deal only if it stood on
    // the newest deal or on none.
    const bool onNewest = m_nCursor < 0 || m_nCursor == static_cast<int>(held.size()) - 1;
    held.push_back(deal);
    const int n = static_cast<int>(held.size());
    if (m_fnDealsChanged)
        m_fnDealsChanged(held.data(), n, n - 1);
    // a new bar after the last one: the indicators go on from there, a full window follows it
    for (auto& p : m_aPanels) {
        p->SetData(n, 0, held.data(), 0);
        // With no chart cursor, each region's cursor stays on the newest deal.
        if (m_nCursor < 0)
            p->m_nCursor = n - 1;
    }
    if (onNewest && m_bCursorShown)
        MoveCursor(n - 1, m_nCursorY);
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

void CQhTickTu::Draw(CDC* dc, const CRect& clip)
{
    PlainRegions(); // regions made again (their count changed) start as price regions
    CKLineChartObj::Draw(dc, clip);
}
