/*
 * Builds the big-order page: on first update it creates a four-column grid, applies the display
 * settings and sends one request for the day's big deals. Comm events reach WindowProc, which
 * passes answer and push packets to OnBigDeals. An answer replaces every row and a push appends
 * rows below the old ones. Grid notifications open a row's security through the frame (OpenRow) or
 * jump to the last row. ApplyLook, RecalcLayout and Redraw re-read colours, row height and
 * grid-line style from the shared services. m_bFailed blocks requests once grid creation has
 * failed.
 */
#include "quotes/DadanView.h"
#include "pages/PageCommands.h"

#include "pages/PageServices.h"
#include "comm/BvComm.h"
#include "market/Log.h"
#include "market/MarketData.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "platform/ui/AppFrame.h"
#include "pages/SysControl.h"
#include "pages/core/Formatters.h"
#include "platform/core/MsgBox.h"
#include "quotes/core/DealTables.h"

#include <cstdio>
#include <cstring>

CView* CreateDadanPage(const PvInfo& rec)
{
    auto* v = new CDadanView;
    v->SetPageInfo(rec);
    return v;
}

CDadanView::CDadanView() : m_grid(0, 4, 1, 0) {}

// m_bGridLines caches the style last applied (it starts at 0xFF), so SetGridLines runs only when
// the display setting differs from it.
void CDadanView::ApplyLook()
{
    m_grid.m_clrGridBack = m_grid.m_clrBack = Services().Color(87);
    m_grid.m_clrText = Services().Color(97);
    m_grid.SetDefaultRowHeight(Services().Display().nRowSpace + 17);
    if (m_bGridLines != Services().Display().nGridStyle) {
        m_bGridLines = Services().Display().nGridStyle;
        m_grid.SetGridLines(Services().Display().nGridStyle);
    }
}

void CDadanView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    if (!m_grid.GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        // On failure m_bFailed is set, so RequestData sends nothing; the grid has no window, so
        // OnBigDeals refuses every packet.
        if (!m_grid.Create(rc, this, IDC_DADAN_GRID)) {
            AfxMessageBox("DadanDetail窗口创建失败!");
            m_bFailed = true;
            return;
        }
        m_grid.m_bMode = 1;
        m_grid.SetColumnCount(4);
        m_grid.SetFixedRowCount(1);
        static const char* const kTitles[4] = {"时间", "名称", "成交", "现手"};
        static const int kWidths[4] = {42, 65, 60, 60};
        for (int c = 0; c < 4; ++c) {
            // Time and name are centred text; the price and volume columns are right-aligned and
            // typed as signed values.
            m_grid.SetColumnInfo(c, (c < 2 ? DT_CENTER : DT_RIGHT) | DT_SINGLELINE | DT_VCENTER,
                                 c >= 2 ? GCK_SIGNED : GCK_TEXT, kTitles[c]);
            m_grid.SetItemText(0, c, kTitles[c]);
            m_grid.SetColumnWidth(c, kWidths[c], FALSE);
        }
        if (CFont* f = GetPageSetting())
            m_grid.SetFont(f);
    }
    ApplyLook();
    SetTitle("主力大单成交明细");
    UpdateFrameTitle();
    CRect rc;
    GetClientRect(&rc);
    // Sizes the grid to the current client area, since no size message may arrive after it was
    // created.
    OnSize(0, rc.Width(), rc.Height());
    RequestData();
}

void CDadanView::RequestData()
{
    if (m_bFailed)
        return;
    // The 19-byte request holds the type in bytes 0-1, the new serial in bytes 8-9, a count of 1
    // in bytes 10-11 and the big-deal level in byte 13; every other byte is zero.
    BYTE p[19] = {};
    const WORD type = BIG_DEALS_ANSWER, one = 1;
    std::memcpy(p, &type, 2);
    m_wSerial = Services().Market().NextRequestSerial();
    std::memcpy(p + 8, &m_wSerial, 2);
    std::memcpy(p + 10, &one, 2);
    p[13] = Services().Market().Push().nBigDealLevel;
    // Without a frame the request is not sent, though the serial has already been taken.
    if (IFrameServices* f = Services().Frame())
        f->SendRequest(p, sizeof p, ViewToken(), m_pvInfo.wKind);
}

bool CDadanView::OnBigDeals(const std::string& packet)
{
    // Bytes 0-1 (type) and 10-11 (count) are read directly below, so anything shorter than 12
    // bytes is refused.
    if (!m_grid.GetSafeHwnd() || packet.size() < 12)
        return false;
    // The answer to the page's request is the day's big orders from its start (the frame asks again when
    // a new trading day begins, or the link comes back): it takes the place of the rows, so that a new
    // day starts the list anew and one day is never listed twice. A push adds the newest ones.
    WORD type = 0;
    int16_t count = 0;
    std::memcpy(&type, packet.data(), 2);
    std::memcpy(&count, packet.data() + 10, 2);
    const bool whole = type == BIG_DEALS_ANSWER;
    // An empty answer cuts the grid back to its header row without parsing the packet.
    if (whole && count == 0) {
        m_grid.SetRowCount(m_grid.GetFixedRowCount());
        m_grid.ResetScrollBarsNow();
        m_grid.Invalidate();
        return true;
    }
    std::vector<BigDealItem> items;
    if (!ParseBigDeals(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), items))
        return false;
    // an item whose security is not in the tables is left out, said once for the packet
    struct Row {
        DWORD key;
        std::vector<std::string> texts;
    };
    std::vector<Row> rows;
    int unknown = 0;
    SecurityTableViews& views = Services().Securities();
    // Items are walked from last to first, so rows are appended in the reverse of packet order.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const STOCKCODE* rec = GetStockByNumber(views, static_cast<int16_t>(it->wNumber));
        if (!rec) {
            ++unknown;
            continue;
        }
        const int minute = BarIndexToMinute(views, rec->abKey[0], it->wBar);
        char time[16];
        // minute counts from midnight, e.g. 570 gives "09:30"; the % 100 keeps the hour to two
        // digits.
        std::snprintf(time, sizeof time, "%02d:%02d", (minute / 60) % 100, minute % 60);
        char price[FORMAT_BUFFER];
        // std::max keeps the third argument at least 1 even when the session word is 0.
        FormatPriceVsRef(it->nPrice, rec->nPrevClose, std::max(GetSessionWordB(views, rec->abKey[0]), 1),
                         static_cast<int16_t>(GetPriceDecimals(rec)), price);
        rows.push_back(
            {it->wNumber, {time, GetStockDisplayName(views, rec), price, BigDealVolumeText(it->fVolume, it->bFlags)}});
    }
    if (unknown > 0) {
        char line[80];
        std::snprintf(line, sizeof line, "DaDanDetail Comm Data Error! %d unknown securities", unknown);
        WriteLog(line);
    }
    // The clear comes after parsing, so a packet that fails to parse leaves the old list as it
    // was. An answer whose securities are all unknown still empties the list.
    if (whole) {
        m_grid.SetRowCount(m_grid.GetFixedRowCount());
        m_grid.ResetScrollBarsNow();
        m_grid.Invalidate();
    }
    if (rows.empty())
        return true;
    const int old = m_grid.GetRowCount();
    const int r = m_grid.GetFirstSelectableRow();
    // The view follows the newest row after an answer, or when the selectable row is not strictly
    // between 0 and the last old row. With 10 rows, r = 5 keeps the view where it is; r = 9 or r =
    // 0 follows.
    const bool follow = whole || !(r > 0 && r < old - 1);
    // If the grid cannot grow, the call returns false before any new row is written.
    if (!m_grid.SetRowCount(old + static_cast<int>(rows.size())))
        return false;
    for (std::size_t k = 0; k < rows.size(); ++k)
        m_grid.SetKeyedRow(old + static_cast<int>(k), rows[k].key, rows[k].texts, 0, 0, 0);
    if (follow)
        m_grid.SetTopRow(m_grid.GetRowCount() - 1, FALSE);
    m_grid.ResetScrollBarsNow();
    m_grid.Invalidate();
    return true;
}

bool CDadanView::OpenRow(int row)
{
    // Header rows and rows past the end are refused.
    if (row < m_grid.GetFixedRowCount() || row >= m_grid.GetRowCount())
        return false;
    const STOCKCODE* rec = GetStockByNumber(Services().Securities(), static_cast<int16_t>(m_grid.GetRowKey(row)));
    IFrameServices* f = Services().Frame();
    // Returns false with nothing changed when the security, the frame or its window is missing.
    if (!rec || !f || !f->FrameWnd())
        return false;
    // The security is stored as the linked stock before link mode is set and the open command is
    // posted.
    Services().Securities().pLinkStock = rec;
    f->SetLinkMode(1);
    PostFramePageCommand(f, PageCommand::OpenSelection);
    return true;
}

LRESULT CDadanView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Every comm event is consumed here (returns 0). Only complete packets of at least 2 bytes
    // whose type is an answer or a push go on to OnBigDeals.
    if (message == BvMessageId()) {
        const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
        if (ev && ev->State() == BV_PACKET_COMPLETE && ev->strPacket.size() >= 2) {
            WORD t = 0;
            std::memcpy(&t, ev->strPacket.data(), 2);
            if (t == BIG_DEALS_ANSWER || t == BIG_DEALS_PUSH)
                OnBigDeals(ev->strPacket);
        }
        return 0;
    }
    // Double click opens the row. Right click scrolls to the last row when there is more than the
    // header.
    if (message == WM_NOTIFY && wParam == IDC_DADAN_GRID) {
        const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
        if (nm && static_cast<int>(nm->hdr.code) == GVN_DBLCLK)
            OpenRow(nm->iRow);
        else if (nm && static_cast<int>(nm->hdr.code) == GVN_RCLICK && m_grid.GetRowCount() > 1)
            m_grid.SetTopRow(m_grid.GetRowCount() - 1, TRUE);
        return 0;
    }
    return CBasePageView::WindowProc(message, wParam, lParam);
}

void CDadanView::OnSize(UINT nType, int cx, int cy)
{
    CBasePageView::OnSize(nType, cx, cy);
    // Zero sizes, such as from a minimised window, leave the grid as it is.
    if (m_grid.GetSafeHwnd() && cx > 0 && cy > 0)
        m_grid.MoveWindow(0, 0, cx, cy);
}

void CDadanView::OnSetFocus(CWnd*)
{
    if (m_grid.GetSafeHwnd())
        m_grid.SetFocus();
}

BOOL CDadanView::RecalcLayout()
{
    // Acts only when the row height no longer matches the display setting; returns TRUE in every
    // case.
    if (m_grid.GetSafeHwnd() && m_grid.GetDefaultRowHeight() != Services().Display().nRowSpace + 17) {
        m_grid.SetDefaultRowHeight(Services().Display().nRowSpace + 17);
        m_grid.ResetScrollBarsNow();
        m_grid.Invalidate();
    }
    return TRUE;
}

void CDadanView::Redraw()
{
    if (!m_grid.GetSafeHwnd())
        return;
    // Colours and grid lines are read again before the repaint.
    ApplyLook();
    m_grid.Invalidate();
}
