/*
 * Builds the overview page of an index and sends its requests. OnInitialUpdate resolves the page's
 * index from its page info and creates the trend through the virtual MakeTrend, which
 * CDaPanADMPageView overrides. When the page has tables, it also adds a right-hand column with the
 * index's name over a small table of related indices, then lays the page out and calls
 * RequestData. A page whose index cannot be found sets m_bFailed; RequestData then sends nothing
 * and GetCurrentStock returns null. RegisterIndexPages maps each index page kind to the maker that
 * builds it.
 */
#include "charts/DaPanPageView.h"

#include "charts/BigMainIndexPageView.h"
#include "charts/BigTechAnalisysPageView.h"
#include "charts/DaPanADMPageView.h"
#include "charts/LeadPageView.h"

#include "charts/TrendChartDaPan.h"
#include "charts/TrendChartDaPanADM.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/DrawSmallTable.h"
#include "pages/FrameServices.h"
#include "pages/PageStyle.h"
#include "platform/core/Codec.h"
#include "platform/ui/DC.h"

#include <algorithm>
#include <cstring>

namespace {
// the volume pane's share of the trend (the f32 nearest 5/12)
constexpr float kVolumeSplit = 0.41667f;
constexpr DWORD kFontTitle = 7;
// Pixel width of the fixed right-hand column that holds the index title and the small table, used
// by SetupCells.
constexpr int kRightWidth = 210;

// The 9-byte key is the record's 7-byte key followed by its position in the tables as a 16-bit
// integer, copied in memory order.
std::array<BYTE, 9> Key9Of(const SecurityTableViews& views, const STOCKCODE* rec)
{
    std::array<BYTE, 9> k{};
    std::memcpy(k.data(), rec->abKey, 7);
    const auto i = static_cast<int16_t>(GetStockIndex(views, rec));
    std::memcpy(k.data() + 7, &i, 2);
    return k;
}
} // namespace

// Returns the page's own key first, then up to three more: the market index of the exchange named
// by the key's first byte and two board indices. Missing records are skipped, and so is any record
// whose 7-byte key equals the page's own, so the result holds one to four keys.
std::vector<std::array<BYTE, 9>> CollectIndexKeys(const SecurityTableViews& views, const BYTE* key9)
{
    std::vector<std::array<BYTE, 9>> out;
    std::array<BYTE, 9> own{};
    std::memcpy(own.data(), key9, 9);
    out.push_back(own);
    // A first byte of 16 selects boards 17 and 18; any other value selects boards 30 and 31.
    const bool first = key9[0] == 16;
    const STOCKCODE* others[3] = {GetMarketIndexRecord(views, key9[0]),
                                  GetIndexSecurityForBoard(views, first ? 17 : 30),
                                  GetIndexSecurityForBoard(views, first ? 18 : 31)};
    for (const STOCKCODE* rec : others) {
        if (!rec || std::memcmp(rec->abKey, key9, 7) == 0)
            continue;
        out.push_back(Key9Of(views, rec));
    }
    return out;
}

CView* CreateDaPanPage(const PvInfo& rec)
{
    auto* v = new CDaPanPageView(rec);
    return v;
}

// Each kind is registered with exactly one maker: nine kinds build the plain overview, six build
// the ADM variant, two build the lead page, kind 47 builds the big main index page and the big
// technical-analysis page registers under its own kind.
void RegisterIndexPages(void (*fnRegister)(WORD kind, CView* (*maker)(const PvInfo& rec)))
{
    for (WORD k : {16, 17, 18, 20, 29, 30, 31, 33, 39})
        fnRegister(k, &CreateDaPanPage);
    for (WORD k : {21, 22, 23, 34, 35, 36})
        fnRegister(k, &CreateDaPanADMPage);
    for (WORD k : {19, 32})
        fnRegister(k, &CreateLeadPage);
    fnRegister(47, &CreateBigMainIndexPage);
    fnRegister(CBigTechAnalisysPageView::PAGE_KIND, &CreateBigTechAnalisysPage);
}

CDaPanPageView::CDaPanPageView(const PvInfo& rec)
{
    SetPageInfo(rec);
    SetTitle("大盘走势");
}

// Returns null while m_bFailed is set; otherwise it looks the record up by the first 9 bytes of
// m_key.
const STOCKCODE* CDaPanPageView::GetCurrentStock()
{
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    return m_bFailed ? nullptr : FindStockRecord(Services().Securities(), key, false);
}

CTrendComposite* CDaPanPageView::MakeTrend(const CRect& rect)
{
    auto* t = new CTrendChartDaPan(rect, kVolumeSplit, m_key.data(), Services(), this);
    m_pQuote = t->m_pQuote;
    m_pTitleTable = t->m_pTitle;
    return t;
}

// A repeated call returns at once because the trend already exists, so the draw objects are built
// only once.
void CDaPanPageView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    if (m_pTrend)
        return;
    // the page's index, by its code
    BYTE key[9] = {};
    std::memcpy(key, m_pvInfo.abKey, 7);
    std::memcpy(key + 7, &m_pvInfo.nIndex, 2);
    int index = -1;
    const STOCKCODE* rec = FindSecurityByCode(Services().Securities(), key, &index);
    // The page is marked failed, and nothing more is built, when the code is unknown or its first
    // byte is 48 or above.
    if (!rec || key[0] >= 48) {
        m_bFailed = true;
        return;
    }
    m_key = Key9Of(Services().Securities(), rec);
    // Exchange 0 when the first byte's high nibble is 0x1, otherwise 1.
    m_nExchange = (key[0] & 0xF0) == 0x10 ? 0 : 1;
    CRect rc;
    GetDrawRect(&rc);
    m_pTrend = MakeTrend(rc);
    {
        CDC dc;
        dc.SelectObject(PageFont(kFontTitle));
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        m_nTitleHeight = tm.tmHeight + 2;
    }
    if (HasTables()) {
        // the index's name and code over the small table
        std::string name = FieldToUtf8(rec->szName, 8);
        const std::string code(reinterpret_cast<const char*>(rec->abKey + 1),
                               strnlen(reinterpret_cast<const char*>(rec->abKey + 1), 6));
        m_pIndexTitle = new CDrawTitle(CRect(0, 0, 0, 0), (name + "  " + code).c_str(), PageFont(kFontTitle),
                                       DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        AddDrawObject(m_pIndexTitle);
        const auto keys = CollectIndexKeys(Services().Securities(), m_key.data());
        // Each row is 10 bytes: the 9 key bytes followed by a zero byte.
        std::vector<BYTE> rows(keys.size() * 10, 0);
        for (std::size_t i = 0; i < keys.size(); ++i)
            std::memcpy(rows.data() + 10 * i, keys[i].data(), 9);
        m_pSmall = new CDrawSmallTable(CRect(0, 0, 0, 0));
        m_pSmall->ServeFrom(Services());
        m_pSmall->SetupColumns(static_cast<int>(keys.size()), keys.size() == 3 ? 3 : 0, this);
        AddDrawObject(m_pSmall);
        m_pSmall->SetRows(rows.data(), static_cast<int>(keys.size()), this);
    }
    // the composite draws its panes; its tables lie over it
    AddDrawObject(m_pTrend);
    if (m_pTitleTable)
        AddDrawObject(m_pTitleTable);
    if (m_pQuote)
        AddDrawObject(m_pQuote);
    // The cells must be set up before RecalcCellRects and RecalcLayout can place the objects, and
    // RequestData comes last because it reads the trend and the small table's rows.
    SetupCells();
    RecalcCellRects();
    RecalcLayout();
    Select(m_pTrend);
    RequestData();
}

// Two columns (the rest of the width and the fixed right column) by two rows (the title row and
// the rest). RecalcLayout reads the trend from cell (0,0), the title from (1,0) and the small
// table from (1,1).
void CDaPanPageView::SetupCells()
{
    // the trend on the left; on the right the index's name over the small table
    const LayoutSpec cols[2] = {{LAYOUT_REST, 0, 0, 0.0f}, {0, kRightWidth, kRightWidth, 0.0f}};
    const LayoutSpec rows[2] = {{0, m_nTitleHeight + 6, m_nTitleHeight + 6, 0.0f}, {LAYOUT_REST, 0, 0, 0.0f}};
    const LayoutCell cells[3] = {{1, 1, 0, 0, 1, 2}, {2, 1, 1, 0, 1, 1}, {3, 1, 1, 1, 1, 1}};
    SetLayout(2, 2, cols, rows, cells);
}

// Returns TRUE while no trend exists yet and FALSE when the trend's cell has no height.
// Invalidate(FALSE) repaints without erasing the background.
BOOL CDaPanPageView::RecalcLayout()
{
    if (!m_pTrend)
        return TRUE;
    const CRect trend = GetLayoutCellRect(0, 0);
    if (trend.Height() <= 0)
        return FALSE;
    m_pTrend->MoveTo(trend, this);
    if (m_pIndexTitle)
        m_pIndexTitle->MoveTo(GetLayoutCellRect(1, 0), this);
    if (m_pSmall)
        m_pSmall->MoveTo(GetLayoutCellRect(1, 1), this);
    Invalidate(FALSE);
    return TRUE;
}

// The info-mine tip follows the pointer only over a CTrendChartDaPan trend, with no mouse button
// held and the mouse not captured by this view.
void CDaPanPageView::OnMouseMove(UINT nFlags, CPoint point)
{
    CBasePageView::OnMouseMove(nFlags, point);
    if (auto* t = dynamic_cast<CTrendChartDaPan*>(m_pTrend);
        t && !(nFlags & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() != this)
        t->ShowInfoMineTip(point.x, point.y, this);
}

// A double-click goes first to the trend's ShowInfoMine; the base handler runs only when
// ShowInfoMine returns false.
void CDaPanPageView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (auto* t = dynamic_cast<CTrendChartDaPan*>(m_pTrend); t && t->ShowInfoMine(this))
        return;
    CBasePageView::OnLButtonDblClk(nFlags, point);
}

// The 19-byte request carries the ask type at offset 0, a new serial at offset 8, the byte 1 at
// offset 10 and the index's 7-byte key at offset 12.
void CDaPanPageView::RequestData()
{
    if (!m_pTrend || m_bFailed)
        return;
    BYTE p[19] = {};
    std::memcpy(p, &m_wAskType, 2);
    m_wSerial = Services().Market().NextRequestSerial();
    std::memcpy(p + 8, &m_wSerial, 2);
    p[10] = 1;
    std::memcpy(p + 12, m_key.data(), 7);
    // The trend is given the serial before the request goes out. When there is no frame, the
    // serial is kept but nothing is sent.
    m_pTrend->SetRequestSerial(m_wSerial);
    IFrameServices* f = Services().Frame();
    if (!f)
        return;
    f->SendRequest(p, sizeof p, ViewToken(), m_pvInfo.wKind);
    // The marks request is sent only for a CTrendChartDaPan trend and a key whose first byte is
    // below 48.
    if (dynamic_cast<CTrendChartDaPan*>(m_pTrend) && m_key[0] < 48) {
        // the day's marks: their own tag in place of the serial, the whole set replaced (bit 0)
        BYTE marks[19] = {};
        const WORD markType = 0x0B31, tag = 0x73F3;
        std::memcpy(marks, &markType, 2);
        std::memcpy(marks + 8, &tag, 2);
        std::memcpy(marks + 12, m_key.data(), 7);
        f->SendRequest(marks, sizeof marks, ViewToken(), m_pvInfo.wKind);
    }
    if (!m_pSmall || m_pSmall->RowCount() == 0)
        return;
    // the small table's indices are quoted and pushed as a quote list's rows are
    const int n = m_pSmall->RowCount();
    // The quote list is a 12-byte header (type at offset 0, serial at offset 8, row count at
    // offset 10) followed by the first 7 bytes of each row's key. For example, three rows make a
    // 33-byte packet.
    std::vector<BYTE> q(12 + 7 * static_cast<std::size_t>(n), 0);
    const WORD type = 0x0300, serial = Services().Market().NextRequestSerial();
    std::memcpy(q.data(), &type, 2);
    std::memcpy(q.data() + 8, &serial, 2);
    std::memcpy(q.data() + 10, &n, 2);
    for (int i = 0; i < n; ++i)
        std::memcpy(q.data() + 12 + 7 * i, m_pSmall->Row(i).data(), 7);
    f->SendRequest(q.data(), static_cast<int>(q.size()), ViewToken(), m_pvInfo.wKind);
}
