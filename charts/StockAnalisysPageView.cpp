/*
 * Shows one security's intraday page: once its key resolves, a trend chart and three side tables
 * (quote, list, ticks) are laid out in a two-column, three-row grid, and a request packet for its
 * data is sent. The arrangement ('0', '1' or '2') lives in the low byte of m_pvInfo.dwSubKind.
 * RecalcLayout reads the grid's row percentages back into the trend's ratio fields, so resized
 * rows are kept. OnInitialUpdate must succeed first: m_bDrawable and a non-negative m_nIndex gate
 * RequestData, mode switching and relative-contract selection.
 */
#include "charts/StockAnalisysPageView.h"
#include "pages/SecurityKey.h"

#include "charts/DrawTickTable.h"
#include "charts/TrendChartStock.h"
#include "market/MarketData.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "pages/DrawIndexTable.h"
#include "pages/DrawListTable.h"
#include "pages/FrameServices.h"
#include "platform/ui/Menu.h"
#include "platform/core/Message.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kIndexTableHeight = 52;
constexpr int kListLineHeight = 20;

void PutU16(BYTE* p, WORD v) { std::memcpy(p, &v, 2); }
void PutU32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
} // namespace

// Only stores the record and normalizes the mode; the drawing objects are made later, in
// OnInitialUpdate.
CView* CreateStockAnalysisPage(const PvInfo& rec) { return new CStockAnalisysPageView(rec); }

CStockAnalisysPageView::CStockAnalisysPageView(const PvInfo& rec)
{
    SetPageInfo(rec);
    const char mode = Mode();
    // Any other low byte becomes '0' and the upper 24 bits stay, e.g. dwSubKind 0x1234 (low byte
    // '4') becomes 0x1230.
    if (mode != '0' && mode != '1' && mode != '2')
        m_pvInfo.dwSubKind = (m_pvInfo.dwSubKind & ~0xFFu) | '0';
}

const STOCKCODE* CStockAnalisysPageView::GetCurrentStock()
{
    auto key = SecurityKey9(m_key.data());
    // Returns null while m_nIndex is negative, i.e. before a security resolved or after SetStock
    // met an unknown key.
    return m_nIndex >= 0 ? FindStockRecord(Services().Securities(), key.data(), false) : nullptr;
}

void CStockAnalisysPageView::OnMouseMove(UINT nFlags, CPoint point)
{
    CBasePageView::OnMouseMove(nFlags, point);
    // No tip while a button is held or the view holds the capture, so drags don't raise tips.
    if (m_pTrend && !(nFlags & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() != this)
        m_pTrend->ShowInfoMineTip(point.x, point.y, this);
}

void CStockAnalisysPageView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The base handler runs only when the trend did not show its information list.
    if (m_pTrend && m_pTrend->ShowInfoMine(this))
        return;
    CBasePageView::OnLButtonDblClk(nFlags, point);
}

void CStockAnalisysPageView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    if (const char mode = Mode(); mode != '0' && mode != '1' && mode != '2')
        SetMode('0');
    const STOCKCODE* rec = nullptr;
    const int index = SearchStockKey(Services().Securities(), m_pvInfo.abKey, &rec);
    // An unknown key leaves the page undrawable: no trend or tables exist, and RequestData and
    // SwitchTrendMode do nothing.
    if (index < 0 || !rec)
        return;
    std::memcpy(m_key.data(), m_pvInfo.abKey, 7);
    // The table index is narrowed to 16 bits; a negative value marks an unresolved security
    // everywhere else.
    m_nIndex = static_cast<std::int16_t>(index);
    m_byInfoFlags = 0;
    if (m_key[0] >= 48) {
        // a contract's information record decides whether it can be shown at all
        const int qi = Services().Securities().pQhCode && rec >= Services().Securities().pQhCode &&
                               rec < Services().Securities().pQhCode + Services().Securities().nQhCount
                           ? static_cast<int>(rec - Services().Securities().pQhCode)
                           : -1;
        m_byInfoFlags = qi >= 0 && Services().Securities().pQhInfo ? Services().Securities().pQhInfo[qi].bFlags : 0;
        if (m_byInfoFlags == 0)
            return;
        // Bit 0x02 also enables CanSelectRelativeContract.
        if (m_byInfoFlags & 0x02)
            m_bPopupMenuKind = 1;
    }
    m_bDrawable = true;
    CRect draw;
    GetDrawRect(&draw);
    m_pTrend = new CTrendChartStock(draw, Services(), this, m_key.data());
    AddDrawObject(m_pTrend);
    m_pQuoteTable = new CDrawIndexTable(CRect());
    m_pListTable = new CDrawListTable(CRect());
    m_pTickTable = new CDrawTickTable(CRect());
    for (CDrawObj* t : std::initializer_list<CDrawObj*>{m_pQuoteTable, m_pListTable, m_pTickTable}) {
        t->ServeFrom(Services()); // its rows are filled before the page takes it
        t->SetRows(m_key.data(), 1, this);
        AddDrawObject(t);
    }
    // Layout and title come before the first request, which needs m_bDrawable already set.
    SetupLayout();
    SetTitle("分时走势");
    UpdateFrameTitle();
    RequestData();
}

void CStockAnalisysPageView::SetupLayout()
{
    // the trend spans the first column's three rows; the right column stacks the name header, the quote
    // column and the ticks; the second and third rows are the trend's volume and sub-pane splits
    const char mode = Mode();
    // Mode '0' gives 34% and 0% with the defaults; modes '1' and '2' give 20% and 20%; adding 0.5
    // rounds, so 0.199 becomes 20.
    const float second = mode == '0' ? m_fSmallRatio : m_fVolRatio;
    const float third = mode == '0' ? 0.0f : m_fSubRatio;
    CRect draw;
    GetDrawRect(&draw);
    // The right column vanishes (width 0) below 600 pixels of drawing width; otherwise it is at
    // least 200 wide.
    const int width = draw.Width() >= 600 && m_pListTable ? std::max(m_pListTable->Width(), 200) : 0;
    const LayoutSpec cols[2] = {{LAYOUT_REST, 0, 0, 0.0f}, {0, width, 0, 0.0f}};
    const LayoutSpec rows[3] = {{LAYOUT_REST, 0, 0, 0.0f},
                                {LAYOUT_PERCENT | static_cast<DWORD>(second * 100.0f + 0.5f), 0, 0, 0.0f},
                                {LAYOUT_PERCENT | static_cast<DWORD>(third * 100.0f + 0.5f), 0, 0, 0.0f}};
    const LayoutCell cells[2] = {{0, 1, 0, 0, 1, 3}, {0, 1, 1, 0, 1, 3}};
    if (m_pTrend)
        m_pTrend->SetLayout(mode == '0' ? '0' : mode, second, third);
    SetLayout(2, 3, cols, rows, cells);
    RecalcCellRects();
}

BOOL CStockAnalisysPageView::RecalcLayout()
{
    // Nothing moves until the trend exists and the grid has three rows.
    if (!m_pTrend || m_layout.Rows() != 3)
        return TRUE;
    const CRect chart = GetLayoutCellRect(0, 0);
    const CRect right = GetLayoutCellRect(1, 0);
    // the rows' heights give the trend its fractions
    const auto& specs = m_layout.RowSpecs();
    const char mode = Mode();
    const int total = chart.Height();
    if (total > 0 && specs.size() == 3) {
        // Only the low byte of the flags is read as the percentage; in mode '0' both rows fold
        // into m_fSmallRatio (34 + 0 gives 0.34), while the other modes keep the volume and
        // sub-pane fractions apart.
        const float f1 = (specs[1].dwFlags & 0xFF) / 100.0f, f2 = (specs[2].dwFlags & 0xFF) / 100.0f;
        if (mode == '0') {
            m_fSmallRatio = f1 + f2;
        } else {
            m_fVolRatio = f1;
            m_fSubRatio = f2;
        }
    }
    m_pTrend->SetLayout(mode, mode == '0' ? m_fSmallRatio : m_fVolRatio, mode == '0' ? 0.0f : m_fSubRatio);
    m_pTrend->MoveTo(chart, this);
    if (right.Width() > 0) {
        // The list gets its lines but leaves the ticks 72 pixels: right height 400 with 10 lines
        // gives min(204, 276) = 204, so the ticks get 400 - 52 - 204 = 144.
        const int listHeight = std::min(m_pListTable->Lines() * kListLineHeight + 4,
                                        std::max(0, right.Height() - kIndexTableHeight - 4 * 18));
        CRect q(right.left, right.top, right.right, right.top + kIndexTableHeight);
        CRect l(right.left, q.bottom, right.right, q.bottom + listHeight);
        CRect t(right.left, l.bottom, right.right, right.bottom);
        m_pQuoteTable->MoveTo(q, this);
        m_pListTable->MoveTo(l, this);
        m_pTickTable->MoveTo(t, this);
    } else {
        // With no right column all three tables get an empty rectangle.
        for (CDrawObj* o : std::initializer_list<CDrawObj*>{m_pQuoteTable, m_pListTable, m_pTickTable})
            o->MoveTo(CRect(), this);
    }
    Invalidate(FALSE);
    return TRUE;
}

void CStockAnalisysPageView::RequestData()
{
    if (!m_bDrawable || m_nIndex < 0)
        return;
    // A zero-filled 19-byte packet: type at offset 0, serial at 8, a count at 10, the security
    // from 12.
    std::array<BYTE, 19> req{};
    if (m_key[0] >= 48) {
        // a contract's minutes carry an even serial
        const WORD serial = Services().Market().NextRequestSerial(NextEvenSerial);
        m_wReqSerial = serial;
        PutU16(&req[0], 0x8913);
        PutU16(&req[8], serial);
        // The count is written negative: a tick counter of 10 gives -60, stored as 0xFFC4.
        PutU16(&req[10], static_cast<WORD>(static_cast<std::int16_t>(-50 - (m_pTrend ? m_pTrend->TickCounter() : 0))));
        req[12] = m_key[0];
        PutU32(&req[13], static_cast<DWORD>(m_nIndex));
        req[17] = 0;
        m_bRequestedTick = 0;
    } else {
        WORD type = 0x0401;
        // Tick mode wins over the arrangement; m_bRequestedTick records whether this answer
        // carries the 0x0402/0x0403 data that SwitchTrendMode checks.
        if (m_bTickMode) {
            type = 0x0402;
            m_bRequestedTick = 1;
        } else if (Mode() == '1') {
            type = 0x0403;
            m_bRequestedTick = 1;
        } else {
            m_bRequestedTick = 0;
        }
        m_wReqSerial =
            Services().Market().NextRequestSerial([](WORD last) { return static_cast<WORD>(last + 1 ? last + 1 : 1); });
        PutU16(&req[0], type);
        PutU16(&req[8], m_wReqSerial);
        PutU16(&req[10], 1);
        std::memcpy(&req[12], m_key.data(), 7);
    }
    // The trend and the tick table both get the serial so each can tell its answer apart.
    if (m_pTrend)
        m_pTrend->SetRequestSerial(m_wReqSerial);
    if (m_pTickTable)
        m_pTickTable->SetRequestSerial(m_wReqSerial);
    // Kept even when no frame exists to send it.
    m_aLastRequest.assign(req.begin(), req.end());
    IFrameServices* f = Services().Frame();
    if (!f)
        return;
    f->SendRequest(req.data(), static_cast<int>(req.size()), ViewToken(), m_wPageId);
    if (m_key[0] < 48) {
        // the day's marks: their own tag in place of the serial, the whole set replaced (bit 0)
        std::array<BYTE, 19> marks{};
        PutU16(&marks[0], 0x0B31);
        PutU16(&marks[8], 0x73F3);
        std::memcpy(&marks[12], m_key.data(), 7);
        f->SendRequest(marks.data(), static_cast<int>(marks.size()), ViewToken(), m_wPageId);
    }
}

void CStockAnalisysPageView::SetMode(char mode)
{
    // Only the low byte is replaced; the upper bits of the record stay.
    m_pvInfo.dwSubKind = (m_pvInfo.dwSubKind & ~0xFFu) | static_cast<BYTE>(mode);
}

void CStockAnalisysPageView::SwitchTrendMode(bool forward)
{
    if (!m_bDrawable || m_key[0] >= 48)
        return;
    const char mode = Mode();
    // Forward cycles '0' to '1' to '2' to '0'; backward goes '0' to '2'.
    char next =
        forward ? (mode == '2' ? '0' : static_cast<char>(mode + 1)) : (mode == '0' ? '2' : static_cast<char>(mode - 1));
    if (next < '0' || next > '2')
        next = '0';
    SetMode(next);
    SetupLayout();
    // the buy/sell pane needs the 0x0403 answer: ask again unless the last answer carried it
    if (next == '1' && !m_bRequestedTick) {
        m_bTickMode = 1;
        RequestData();
    } else {
        // Cleared so the next request type follows the arrangement again.
        m_bTickMode = 0;
    }
    Invalidate(FALSE);
}

void CStockAnalisysPageView::SetStock(const BYTE* key7)
{
    if (!key7)
        return;
    const STOCKCODE* rec = nullptr;
    const int index = SearchStockKey(Services().Securities(), key7, &rec);
    std::memcpy(m_key.data(), key7, 7);
    // Key and index are stored even when not found, which stops RequestData and GetCurrentStock
    // while m_pvInfo keeps the previous key.
    m_nIndex = static_cast<std::int16_t>(index);
    if (index < 0 || !rec || !m_pTrend)
        return;
    std::memcpy(m_pvInfo.abKey, key7, 7);
    m_pvInfo.nIndex = m_nIndex;
    m_pTrend->SetStock(key7, this);
    for (CDrawObj* t : std::initializer_list<CDrawObj*>{m_pQuoteTable, m_pListTable, m_pTickTable})
        t->SetRows(key7, 1, this);
    // A new security starts without tick mode; the request type follows the arrangement.
    m_bTickMode = 0;
    SetupLayout();
    RequestData();
    UpdateFrameTitle();
}

BOOL CStockAnalisysPageView::OnPageCommand(PageCommand c, UINT nCount)
{
    if (CBasePageView::OnPageCommand(c, nCount))
        return TRUE;
    if (c == PageCommand::NextKind || c == PageCommand::PreviousKind) {
        // FALSE lets a contract's or an undrawable page's command go elsewhere.
        if (!m_bDrawable || m_key[0] >= 48)
            return FALSE;
        SwitchTrendMode(c == PageCommand::NextKind);
        return TRUE;
    }
    if (c == PageCommand::Information && m_key[0] < 48 && m_nIndex >= 0) {
        if (IFrameServices* f = Services().Frame())
            f->ShowF10Info(m_key.data(), this);
        // TRUE even without a frame, so the command is taken.
        return TRUE;
    }
    return FALSE;
}

BOOL CStockAnalisysPageView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_TOGGLE_MINI_TREND) {
        SwitchTrendMode(true);
        return TRUE;
    }
    return CBasePageView::OnCommand(wParam, lParam);
}

BOOL CStockAnalisysPageView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    // the arrangements cycle on a share's page
    if (pCmdUI->m_nID == ID_TOGGLE_MINI_TREND) {
        pCmdUI->Enable(m_bDrawable && m_key[0] < 48);
        return TRUE;
    }
    return CBasePageView::OnUpdateCmdUI(pCmdUI);
}

BOOL CStockAnalisysPageView::CanSelectRelativeContract()
{
    // Needs a contract key, a resolved index and info flag bit 0x02, set only in OnInitialUpdate.
    return m_key[0] >= 48 && m_nIndex >= 0 && (m_byInfoFlags & 0x02) != 0;
}

BOOL CStockAnalisysPageView::SelectRelativeContract(int n)
{
    if (!CanSelectRelativeContract())
        return FALSE;
    if (IFrameServices* f = Services().Frame())
        f->SetLinkMode(n + 3);
    Services().Securities().pLinkStock = GetCurrentStock();
    return TRUE;
}
