/*
 * Shows server-ranked lists of one market's securities, either as a single paged list in a
 * CSpecialTable or as nine lists in a three-by-three grid of CRankingTable, chosen by
 * CreateRankingPage from the sub kind. Each request carries a fresh serial from the market
 * service, and only an answer echoing the latest serial is taken. The single list asks for only
 * the visible window of rows and turns each answer into 10-byte row keys that it keeps in m_aKeys
 * and gives to the table. The nine-list page sends one request for all nine lists at once. Both
 * pages ask again after more than 30 seconds while visible, and Enter makes the current row's
 * security the linked one, then returns FALSE so the frame opens it.
 */
#include "quotes/SpecialReportPageView.h"
#include "platform/core/Clock.h"

#include "comm/BvComm.h"
#include "market/MarketData.h"
#include "market/PageCommands.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Resource.h"
#include "platform/ui/DC.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/DealTables.h"
#include "quotes/core/ReportRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Without a frame the request is dropped. The frame gets the view token and page kind along with
// the bytes.
void SendPage(BYTE* p, int len, CBasePageView* view)
{
    if (IFrameServices* f = view->Services().Frame())
        f->SendRequest(p, len, view->ViewToken(), view->m_pvInfo.wKind);
}

// the security of a row key, made the linked one for the frame's Enter
bool LinkRow(const CPageServices& services, const RowKey& key)
{
    RowKey k = key;
    // An unknown key returns false and leaves the link as it was. A known one becomes pLinkStock,
    // and link mode 1 is set for the frame.
    const STOCKCODE* rec = FindStockRecord(services.Securities(), k.data(), false);
    if (!rec)
        return false;
    services.Securities().pLinkStock = rec;
    if (IFrameServices* f = services.Frame())
        f->SetLinkMode(1);
    return true;
}

// "加入主自选板": the security joins the main user block as the report list adds its row
void AddToMainBlock(const CPageServices& services, const STOCKCODE* rec)
{
    if (!rec)
        return;
    // The first key byte picks which of the two tables the record must lie in. A pointer outside
    // that table is rejected, so the index taken below is a real row of it.
    const bool stock = rec->abKey[0] < 48;
    const SecurityTableViews& tables = services.Securities();
    const STOCKCODE* table = stock ? tables.pStockCode : tables.pQhCode;
    const int count = stock ? tables.nStockCount : tables.nQhCount;
    if (!table || rec < table || rec >= table + count)
        return;
    // The row index is the pointer's distance from the table start: a record at table + 5 gives
    // index 5.
    const ReportRowKey row = RowOf(*rec, static_cast<int>(rec - table));
    IFrameServices* f = services.Frame();
    // The block-changed step is posted only when the file write succeeded and a frame exists.
    if (AddStockToBlockFile(services.Securities(), BlockFilePath(services.Paths().strHomeDir.c_str(), MAIN_WATCH_BLOCK),
                            row) &&
        f)
        f->PostStartupStep(STEP_BLOCK_CHANGED, MAIN_WATCH_BLOCK);
}

} // namespace

CView* CreateRankingPage(const PvInfo& rec)
{
    CBasePageView* v = nullptr;
    // SUBKIND_NINE_RANKINGS gets the grid page and every other sub kind gets the single list. The
    // page record is set before OnInitialUpdate reads it.
    if (rec.dwSubKind == SUBKIND_NINE_RANKINGS)
        v = new CSpecialReportPageView11;
    else
        v = new CSpecialReportPageView;
    v->SetPageInfo(rec);
    return v;
}

// ---- one ranked list ----

int CSpecialReportPageView::CountMarket() const
{
    // The list's row count is taken as the number of securities the tables hold for the market in
    // abKey[0]. Short answers lower it later.
    return static_cast<int>(LoadMarketRows(Services().Securities(), m_pvInfo.abKey[0]).size());
}

void CSpecialReportPageView::OnInitialUpdate()
{
    m_bPopupMenuKind = 4;
    CBasePageView::OnInitialUpdate();
    SetTitle(BuildPageTitle(m_pvInfo, &GetMarketName, nullptr).c_str());
    const BYTE low = static_cast<BYTE>(m_pvInfo.dwSubKind & 0xFF);
    // Low byte 0x4A builds no table, and every method below then returns early on the null
    // m_pTable.
    if (low != 0x4A && !m_pTable) {
        m_pTable = new CSpecialTable;
        m_pTable->ServeFrom(Services()); // it lays out its columns before the page takes it
        if ((low >= 0x40 && low <= 0x43) || low == 0x48 || low == 0x49)
            m_pTable->m_nHeaderSet = 1;
        CRect rc;
        GetDrawRect(&rc);
        m_pTable->m_position = rc;
        // The columns are first laid out for one row, so the table can tell how many rows fit the
        // height. They are then laid out again for that many rows.
        m_pTable->SetColumns(this, 1, nullptr);
        m_nPerPage = m_pTable->RowsForHeight(rc.Height());
        m_pTable->SetColumns(this, m_nPerPage, nullptr);
        AddDrawObject(m_pTable);
        m_pTable->MoveTo(rc, this);
        // m_nTotal must be set before RequestData, which clamps the window against it.
        m_nTotal = CountMarket();
        RequestData();
    }
    UpdateFrameTitle();
}

void CSpecialReportPageView::RequestData()
{
    if (!m_pTable)
        return;
    const int last = std::min(m_nTotal, m_nFirst + m_nPerPage);
    int n = last - m_nFirst;
    // A window past the end moves back to end on the last full page. With total 50, 20 per page
    // and first 60: last = 50 and n = -10, so first becomes 30 and rows 30..49 are asked for. With
    // total 0, first would go negative, so it is reset to 0 and nothing is sent.
    if (n < 1) {
        m_nFirst = last - m_nPerPage;
        n = m_nPerPage;
        if (m_nFirst < 0 || m_nPerPage < 1) {
            m_nFirst = 0;
            return;
        }
    }
    const WORD type = RankingRequestType(m_pvInfo.dwSubKind);
    // A zero type means this sub kind has no ranking request, and nothing goes out.
    if (!type)
        return;
    // Type at 0, serial at 8, the value 1 at 10, market at 12, first row at 13, count at 15. The
    // other bytes stay zero.
    BYTE p[19] = {};
    std::memcpy(p, &type, 2);
    // Answers to any earlier request stop matching once the serial moves on.
    m_wSerial = Services().Market().NextRequestSerial();
    std::memcpy(p + 8, &m_wSerial, 2);
    const WORD one = 1, first = static_cast<WORD>(m_nFirst), count = static_cast<WORD>(n);
    std::memcpy(p + 10, &one, 2);
    p[12] = m_pvInfo.abKey[0];
    std::memcpy(p + 13, &first, 2);
    std::memcpy(p + 15, &count, 2);
    // OnTimerTick measures its 30 seconds from this time.
    m_tLastRequest = Services().Market().Now();
    SendPage(p, sizeof p, this);
}

bool CSpecialReportPageView::OnRankedList(const std::string& packet)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(packet.data());
    // Accepted only with at least 10 bytes, type high byte 0x08 and a matching serial. Type 0x080A
    // is turned away, since the nine-list page uses that type.
    if (packet.size() < 10 || (ReadLe<WORD>(p) >> 8) != 0x08 || ReadLe<WORD>(p) == 0x080A ||
        ReadLe<WORD>(p + 8) != m_wSerial || !m_pTable)
        return false;
    std::vector<SecurityKey7> keys;
    if (!ParseRankedKeys(p, packet.size(), keys))
        return false;
    const int count = static_cast<int>(keys.size());
    // Fewer keys than the window asked for shrinks the total by the shortfall. With total 50,
    // first 40 and 20 per page, n = 10; if 7 keys come back the total becomes 47.
    const int n = std::min(m_nTotal - m_nFirst, m_nPerPage);
    if (count < n)
        m_nTotal -= n - count;
    if (count < 1) {
        // the list shrank: the last page asked again
        if (m_nTotal > 0) {
            // An empty answer jumps to the start of the last page. Total 47 at 20 per page gives
            // (46 / 20) * 20 = 40. The max guards a zero page size.
            m_nFirst = (m_nTotal - 1) / std::max(m_nPerPage, 1) * std::max(m_nPerPage, 1);
            RequestData();
        }
        return true;
    }
    // keys the tables do not know are left out
    std::vector<BYTE> rows;
    m_aKeys.clear();
    // Each row key is the 7-byte code plus the table index as a 16-bit value at byte 7, with byte
    // 9 zero. Skipped keys keep m_aKeys and the table rows aligned by position.
    for (const SecurityKey7& k : keys) {
        int index = -1;
        if (!FindSecurityByCode(Services().Securities(), k.data(), &index) || index < 0)
            continue;
        std::array<BYTE, 10> key10{};
        std::memcpy(key10.data(), k.data(), 7);
        const int16_t i16 = static_cast<int16_t>(index);
        std::memcpy(key10.data() + 7, &i16, 2);
        m_aKeys.push_back(key10);
        rows.insert(rows.end(), key10.begin(), key10.end());
    }
    // The offset lets the table number its rows from the window's first row.
    m_pTable->m_nRowOffset = m_nFirst;
    m_pTable->SetRows(rows.data(), static_cast<int>(m_aKeys.size()), this);
    // The first row is selected only when none is current yet.
    if (m_pTable->m_nCurRow < 0 && !m_aKeys.empty())
        m_pTable->SetCurrentCellAt(0, 0, this);
    Invalidate();
    return true;
}

LRESULT CSpecialReportPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BvMessageId()) {
        const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
        // Only completed packets are read, and every message still reaches the base.
        if (ev && ev->State() == BV_PACKET_COMPLETE)
            OnRankedList(ev->strPacket);
    }
    return CBasePageView::WindowProc(message, wParam, lParam);
}

BOOL CSpecialReportPageView::OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (CBasePageView::OnViewKey(nChar, nRepCnt, nFlags))
        return TRUE;
    if (!m_pTable || nChar != VK_TAB)
        return FALSE;
    // Tab steps to the next ranking market. When the market comes back unchanged the key is still
    // used up, with no new request.
    const BYTE next = NextRankingMarket(m_pvInfo.abKey[0]);
    if (next == m_pvInfo.abKey[0])
        return TRUE;
    m_pvInfo.abKey[0] = next;
    m_nFirst = 0;
    m_nTotal = CountMarket();
    SetTitle(BuildPageTitle(m_pvInfo, &GetMarketName, nullptr).c_str());
    UpdateFrameTitle();
    RequestData();
    return TRUE;
}

BOOL CSpecialReportPageView::OnPageCommand(PageCommand c, UINT nCount)
{
    if (CBasePageView::OnPageCommand(c, nCount))
        return TRUE;
    if (!m_pTable)
        return FALSE;
    switch (c) {
    case PageCommand::OpenSelection: {
        if (m_aKeys.empty())
            return FALSE;
        const int row = m_pTable->CurrentRow();
        // A current row outside the keys falls back to row 0.
        LinkRow(Services(),
                m_aKeys[static_cast<std::size_t>(row >= 0 && row < static_cast<int>(m_aKeys.size()) ? row : 0)]);
        return FALSE; // the frame opens the linked security
    }
    case PageCommand::PreviousRow:
        m_nFirst -= m_nPerPage;
        // Paging up from the first page wraps to the last page's start: total 47 at 20 per page
        // gives 40.
        if (m_nFirst < 0)
            m_nFirst = m_nTotal > 0 ? (m_nTotal - 1) / m_nPerPage * m_nPerPage : 0;
        break;
    case PageCommand::NextRow:
        m_nFirst += m_nPerPage;
        // Paging past the end wraps to the first page.
        if (m_nFirst >= m_nTotal)
            m_nFirst = 0;
        break;
    case PageCommand::RowsUp:
        // One-row scrolling stops at the top and at the last row. The key is used up there and
        // nothing is sent.
        if (m_nFirst == 0)
            return TRUE;
        --m_nFirst;
        break;
    case PageCommand::RowsDown:
        if (m_nFirst + 1 >= m_nTotal)
            return TRUE;
        ++m_nFirst;
        break;
    default:
        return FALSE;
    }
    // Every move asks again; the rows change only when the answer arrives.
    RequestData();
    return TRUE;
}

BOOL CSpecialReportPageView::RecalcLayout()
{
    if (!m_pTable)
        return TRUE;
    CRect rc;
    GetDrawRect(&rc);
    // Rects under 10 pixels are ignored, so no page size is measured from them.
    if (rc.Width() < 10 || rc.Height() < 10)
        return TRUE;
    // a row spacing changed in the settings re-measures the open list's rows first
    m_pTable->FollowRowSpace();
    const int rows = m_pTable->RowsForHeight(rc.Height());
    // Only a changed page size sends a new request; otherwise the table is only moved.
    if (rows != m_nPerPage) {
        m_nPerPage = rows;
        m_pTable->SetColumns(this, rows, nullptr);
        RequestData();
    }
    m_pTable->MoveTo(rc, this);
    return TRUE;
}

void CSpecialReportPageView::OnSize(UINT nType, int cx, int cy)
{
    CBasePageView::OnSize(nType, cx, cy);
    if (cx > 0 && cy > 0)
        RecalcLayout();
}

void CSpecialReportPageView::OnTimerTick(std::time_t now)
{
    CBasePageView::OnTimerTick(now);
    // Hidden pages send nothing, however long it has been.
    if (now - m_tLastRequest > 30 && IsWindowVisible())
        RequestData();
}

BOOL CSpecialReportPageView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_ADD_TO_MAIN_BLOCK) {
        AddToMainBlock(Services(), GetCurrentStock());
        return TRUE;
    }
    return CBasePageView::OnCommand(wParam, lParam);
}

const STOCKCODE* CSpecialReportPageView::GetCurrentStock()
{
    // Null with no table, no current row, or a row past the keys.
    const int row = m_pTable ? m_pTable->CurrentRow() : -1;
    if (row < 0 || row >= static_cast<int>(m_aKeys.size()))
        return nullptr;
    RowKey k = m_aKeys[static_cast<std::size_t>(row)];
    return FindStockRecord(Services().Securities(), k.data(), false);
}

void CSpecialReportPageView::SetListRow(int row)
{
    // Rows outside the table are ignored.
    if (m_pTable && row >= 0 && row < m_pTable->RowCount())
        m_pTable->SetCurrentCellAt(0, row, this);
}

// ---- nine lists ----

DWORD CSpecialReportPageView11::PositionBit(int position)
{
    // Each grid position, counted row by row, gets its own bit. All nine together make 0x1FF, the
    // mask RequestData sends.
    static constexpr DWORD kBits[9] = {1, 4, 16, 2, 8, 32, 64, 128, 256};
    return position >= 0 && position < 9 ? kBits[position] : 0;
}

const char* CSpecialReportPageView11::PositionTitle(int position)
{
    // Titles in grid order: index = row * 3 + column. An out-of-range position gets an empty
    // string.
    static const char* const kTitles[9] = {"今日涨幅排名", "5分钟涨幅排名", "今日委比前六名",
                                           "今日跌幅排名", "5分钟跌幅排名", "今日委比后六名",
                                           "今日震幅排名", "今日量比排名",  "今日总金额排名"};
    return position >= 0 && position < 9 ? kTitles[position] : "";
}

void CSpecialReportPageView11::OnInitialUpdate()
{
    // the lists' rows take the list menu, as on the single ranking
    m_bPopupMenuKind = 4;
    CBasePageView::OnInitialUpdate();
    SetTitle(BuildPageTitle(m_pvInfo, &GetMarketName, nullptr).c_str());
    UpdateFrameTitle();
    // The tables are made only once. Layout runs before Setup so each table already has a
    // position, and runs again after it.
    if (!m_apTables[0]) {
        for (int i = 0; i < 9; ++i) {
            auto* t = new CRankingTable(PositionBit(i));
            m_apTables[static_cast<std::size_t>(i)] = t;
            AddDrawObject(t);
        }
        RecalcLayout();
        for (CRankingTable* t : m_apTables)
            t->Setup(this);
        RecalcLayout();
    }
    // The first list is made current, then one request fills all nine.
    SetCurrent(0);
    RequestData();
}

void CSpecialReportPageView11::RequestData()
{
    if (!m_apTables[0])
        return;
    BYTE p[19] = {};
    // kRows rows are asked for each list, with all nine list bits in the mask.
    const WORD type = 0x080A, kind = 0xFFF7, per = CRankingTable::kRows;
    const DWORD mask = 0x1FF;
    std::memcpy(p, &type, 2);
    m_wSerial = Services().Market().NextRequestSerial();
    std::memcpy(p + 8, &m_wSerial, 2);
    std::memcpy(p + 10, &kind, 2);
    p[12] = m_pvInfo.abKey[0];
    std::memcpy(p + 13, &per, 2);
    std::memcpy(p + 15, &mask, 4);
    // All tables take the same serial, because one answer serves them all.
    for (CRankingTable* t : m_apTables)
        t->m_wSerial = m_wSerial;
    m_tLastRequest = Services().Market().Now();
    SendPage(p, sizeof p, this);
}

BOOL CSpecialReportPageView11::RecalcLayout()
{
    if (!m_apTables[0])
        return TRUE;
    CRect rc;
    GetDrawRect(&rc);
    if (CFont* f = GetPageSetting()) {
        LOGFONT lf{};
        // The title band is the font height plus 8, at least 20: lfHeight -16 gives 24.
        if (f->GetLogFont(&lf))
            m_nTitleHeight = std::max(20, static_cast<int>(std::abs(lf.lfHeight)) + 8);
    }
    // three columns and rows: the first takes what the other two (a third each) leave
    const int w3 = rc.Width() / 3, h3 = rc.Height() / 3;
    for (int i = 0; i < 9; ++i) {
        const int col = i % 3, row = i / 3;
        // With width 100, w3 = 33: column 0 spans 0..34, column 1 spans 34..67 and column 2 spans
        // 67..100.
        const int left = rc.left + (col == 0 ? 0 : rc.Width() - (3 - col) * w3);
        const int right = col == 0 ? rc.right - 2 * w3 : left + w3;
        const int top = rc.top + (row == 0 ? 0 : rc.Height() - (3 - row) * h3);
        const int bottom = row == 0 ? rc.bottom - 2 * h3 : top + h3;
        // The band is clipped to the cell, and the table takes what is below it. A cell too short
        // for a table gets an empty rect.
        CRect band(left, top, right, std::min(bottom, top + m_nTitleHeight));
        m_arcTitles[static_cast<std::size_t>(i)] = band;
        CRect table(left, band.bottom, right, bottom);
        if (table.Height() <= 0)
            table.SetRectEmpty();
        m_apTables[static_cast<std::size_t>(i)]->MoveTo(table, this);
    }
    Invalidate();
    return TRUE;
}

void CSpecialReportPageView11::OnSize(UINT nType, int cx, int cy)
{
    CBasePageView::OnSize(nType, cx, cy);
    if (cx > 0 && cy > 0)
        RecalcLayout();
}

void CSpecialReportPageView11::DrawBackground(CDC* pDC)
{
    CFont* old = nullptr;
    if (CFont* f = GetPageSetting())
        old = pDC->SelectObject(f);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    for (int i = 0; i < 9; ++i) {
        CRect band = m_arcTitles[static_cast<std::size_t>(i)];
        // A band with no room is not drawn.
        if (band.IsRectEmpty())
            continue;
        // the current list's title stands out
        pDC->SetTextColor(Services().Color(i == m_nCurrent ? 4 : COLOR_TEXT));
        const char* t = PositionTitle(i);
        pDC->DrawText(t, static_cast<int>(std::strlen(t)), &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    pDC->SetBkMode(oldMode);
    if (old)
        pDC->SelectObject(old);
}

void CSpecialReportPageView11::SetCurrent(int position)
{
    // Out-of-range positions and a page without tables are ignored.
    if (position < 0 || position > 8 || !m_apTables[0])
        return;
    CRankingTable* from = m_apTables[static_cast<std::size_t>(m_nCurrent)];
    CRankingTable* to = m_apTables[static_cast<std::size_t>(position)];
    // The new list takes the old list's current row, clamped to its last row: row 7 into a list of
    // 5 rows gives row 4. The old list is left with no current row.
    const int row = from->CurrentRow() >= 0 ? from->CurrentRow() : 0;
    m_nPrevious = m_nCurrent;
    m_nCurrent = position;
    if (from != to)
        from->m_nCurRow = -1;
    if (to->RowCount() > 0)
        to->SetCurrentCellAt(0, std::min(row, to->RowCount() - 1), this);
    Select(to);
    Invalidate();
}

BOOL CSpecialReportPageView11::OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Left and right cycle through all nine lists with wraparound, before the base sees the key.
    if (nChar == VK_LEFT) {
        SetCurrent(m_nCurrent == 0 ? 8 : m_nCurrent - 1);
        return TRUE;
    }
    if (nChar == VK_RIGHT) {
        SetCurrent(m_nCurrent == 8 ? 0 : m_nCurrent + 1);
        return TRUE;
    }
    return CBasePageView::OnViewKey(nChar, nRepCnt, nFlags);
}

BOOL CSpecialReportPageView11::OnPageCommand(PageCommand c, UINT nCount)
{
    if (c == PageCommand::OpenSelection) {
        CRankingTable* t = m_apTables[static_cast<std::size_t>(m_nCurrent)];
        // Only a valid current row is linked. FALSE goes back either way, so the frame handles the
        // Enter.
        if (t && t->CurrentRow() >= 0 && t->CurrentRow() < t->RowCount())
            LinkRow(Services(), t->Row(t->CurrentRow()));
        return FALSE; // the frame opens the linked security
    }
    return CBasePageView::OnPageCommand(c, nCount);
}

void CSpecialReportPageView11::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBasePageView::OnLButtonDown(nFlags, point);
    CPoint lp = point;
    // Clicks are tested in logical units, against each table's rect joined with its title band.
    DPtoLP(&lp);
    for (int i = 0; i < 9; ++i) {
        CRankingTable* t = m_apTables[static_cast<std::size_t>(i)];
        CRect r = t ? t->m_position : CRect();
        r.UnionRect(&r, &m_arcTitles[static_cast<std::size_t>(i)]);
        if (r.PtInRect(lp)) {
            // the row the mouse pressed stays current: the list change would take the old list's row
            const int pressed =
                t && t->m_position.PtInRect(lp) && t->HitTest(lp.x, lp.y, this, 0) ? t->CurrentRow() : -1;
            SetCurrent(i);
            // The pressed row is put back after SetCurrent moved it.
            if (pressed >= 0 && pressed < t->RowCount())
                t->SetCurrentCellAt(0, pressed, this);
            break;
        }
    }
}

LRESULT CSpecialReportPageView11::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r = CBasePageView::WindowProc(message, wParam, lParam);
    // After the base handles it, any Bv message repaints the whole grid.
    if (message == BvMessageId())
        Invalidate();
    return r;
}

void CSpecialReportPageView11::OnTimerTick(std::time_t now)
{
    CBasePageView::OnTimerTick(now);
    // The same 30-second refresh as the single list.
    if (now - m_tLastRequest > 30 && IsWindowVisible())
        RequestData();
}

BOOL CSpecialReportPageView11::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_ADD_TO_MAIN_BLOCK) {
        AddToMainBlock(Services(), GetCurrentStock());
        return TRUE;
    }
    return CBasePageView::OnCommand(wParam, lParam);
}

const STOCKCODE* CSpecialReportPageView11::GetCurrentStock()
{
    CRankingTable* t = m_apTables[static_cast<std::size_t>(m_nCurrent)];
    // Null when the current list has no valid current row.
    if (!t || t->CurrentRow() < 0 || t->CurrentRow() >= t->RowCount())
        return nullptr;
    RowKey k = t->Row(t->CurrentRow());
    return FindStockRecord(Services().Securities(), k.data(), false);
}
