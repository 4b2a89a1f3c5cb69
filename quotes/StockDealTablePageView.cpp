/*
 * Creates the three deal pages and runs their shared life. OnInitialUpdate turns the page key into
 * a code record, builds the subclass's table, and then either replays the kept answer or asks the
 * station. The page and its table share one serial, which RequestData renews on each request.
 * WindowProc wraps each comm message: it keeps the packet only when the table marks it taken, so a
 * rebuilt page can show its data again without a new request.
 */
#include "quotes/StockDealTablePageView.h"

#include "comm/BvComm.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"

#include <cstring>

namespace {
template <class T>
CView* MakePage(const PvInfo& rec)
{
    auto* v = new T;
    v->SetPageInfo(rec);
    return v;
}
// A null record gives an empty name, so the title is only the suffix.
std::string NameOf(SecurityTableViews& views, const STOCKCODE* rec)
{
    return rec ? GetStockDisplayName(views, rec) : std::string();
}
} // namespace

CView* CreateStockDealPage(const PvInfo& rec) { return MakePage<CStockDealTablePageView>(rec); }
CView* CreateFenPricePage(const PvInfo& rec) { return MakePage<CFenPriceTablePageView>(rec); }
CView* CreateBigDealTablePage(const PvInfo& rec) { return MakePage<CBigDealTablePageView>(rec); }

CDealPageBase::~CDealPageBase() = default;

void CDealPageBase::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    BYTE key9[9];
    std::memcpy(key9, m_pvInfo.abKey, 9);
    m_pRec = FindStockRecord(Services().Securities(), key9, false);
    // A missing record, or one numbered 0xFFFF, marks the page failed before any table is made;
    // RequestData then sends nothing.
    if (!m_pRec || m_pRec->wNumber == 0xFFFF) {
        m_bFailed = true;
        return;
    }
    // Only the 7 key bytes are kept; RequestData sends them at offset 12.
    std::memcpy(m_abKey, m_pRec->abKey, 7);
    m_wNumber = m_pRec->wNumber;
    SetTitle(PageTitleText(m_pRec).c_str());
    UpdateFrameTitle();
    // The table is made once; a later call keeps it and RecalcLayout moves it to the current draw
    // rectangle.
    if (!m_pTable) {
        m_pTable = MakeTable();
        CRect rc;
        GetDrawRect(&rc);
        m_pTable->m_position = rc;
        AddDrawObject(m_pTable);
    }
    RecalcLayout();
    if (!m_strSaved.empty()) {
        // rebuilt from the answer kept: nothing is asked again
        auto ev = CBvEvent::MakeData(0, m_strSaved, BV_PACKET_COMPLETE, static_cast<DWORD>(m_strSaved.size()),
                                     static_cast<DWORD>(m_strSaved.size()));
        // The kept packet's serial at offset 8 is overwritten with the page's serial, and the
        // table is given the same one, so the table's serial check accepts the replay.
        std::memcpy(ev->strPacket.data() + 8, &m_wSerial, 2);
        m_pTable->m_wSerial = m_wSerial;
        m_pTable->OnCommData(reinterpret_cast<LPARAM>(ev.get()), this);
        return;
    }
    RequestData();
}

void CDealPageBase::RequestData()
{
    if (m_bFailed || !m_pTable)
        return;
    // The 19-byte request holds the type at 0, the serial at 8, a count of 1 at 10 and the key at
    // 12; bytes 2 to 7 stay zero.
    BYTE p[19] = {};
    const WORD type = RequestType();
    std::memcpy(p, &type, 2);
    // A fresh serial is copied to the table, so an answer to an earlier request no longer matches
    // and is refused.
    m_wSerial = Services().Market().NextRequestSerial();
    m_pTable->m_wSerial = m_wSerial;
    std::memcpy(p + 8, &m_wSerial, 2);
    const WORD one = 1;
    std::memcpy(p + 10, &one, 2);
    std::memcpy(p + 12, m_abKey, 7);
    if (IFrameServices* f = Services().Frame())
        f->SendRequest(p, sizeof p, ViewToken(), m_pvInfo.wKind);
}

BOOL CDealPageBase::RecalcLayout()
{
    if (!m_pTable)
        return TRUE;
    CRect rc;
    GetDrawRect(&rc);
    m_pTable->MoveTo(rc, this);
    Invalidate();
    return TRUE;
}

void CDealPageBase::OnSize(UINT nType, int cx, int cy)
{
    CBasePageView::OnSize(nType, cx, cy);
    // A zero width or height skips the layout.
    if (cx > 0 && cy > 0)
        RecalcLayout();
}

LRESULT CDealPageBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BvMessageId() && m_pTable) {
        // Cleared before dispatch, so a flag left from an earlier answer cannot make this packet
        // kept.
        m_pTable->m_bTookAnswer = false;
        const LRESULT r = CBasePageView::WindowProc(message, wParam, lParam);
        // the answer the table took is kept; one it refused leaves the page as it was
        if (m_pTable && m_pTable->m_bTookAnswer)
            m_strSaved = reinterpret_cast<const CBvEvent*>(lParam)->strPacket;
        // The page is redrawn for every comm message, taken or not.
        Invalidate();
        return r;
    }
    return CBasePageView::WindowProc(message, wParam, lParam);
}

CDealTableBase* CStockDealTablePageView::MakeTable()
{
    auto* t = new CStockDealTable;
    t->ServeFrom(Services());
    // This page and the volume-by-price page both take and ask with type 0x0201; each table's Fill
    // reads the answer its own way.
    t->Setup({"时间", "成交价", "涨跌值", "买入价", "卖出价", "现量"}, m_pRec, 0x0201, this);
    return t;
}

std::string CStockDealTablePageView::PageTitleText(const STOCKCODE* rec) const
{
    return NameOf(Services().Securities(), rec) + " 成交明细";
}

CDealTableBase* CFenPriceTablePageView::MakeTable()
{
    auto* t = new CDrawPriceVolTable;
    t->ServeFrom(Services());
    t->Setup({"成交价", "分手"}, m_pRec, 0x0201, this);
    return t;
}

std::string CFenPriceTablePageView::PageTitleText(const STOCKCODE* rec) const
{
    return NameOf(Services().Securities(), rec) + " 分价表";
}

CDealTableBase* CBigDealTablePageView::MakeTable()
{
    // The 5-minute table is used only for PAGE_MARKET_DEALS_5MIN; any other kind gives the
    // 1-minute table.
    auto* t = new CBigDealTable(m_pvInfo.wKind == PAGE_MARKET_DEALS_5MIN);
    t->ServeFrom(Services());
    t->Setup({"时间", "指数", "涨跌值", "涨跌幅", "涨数", "跌数", "累计成交值", "成交值", "累计成交量", "成交量"},
             m_pRec, 0x0202, this);
    return t;
}

std::string CBigDealTablePageView::PageTitleText(const STOCKCODE* rec) const
{
    // A high nibble of 0x10 in the first key byte gives the "[沪]" prefix; any other value, or a
    // null record, gives "[深]".
    const bool first = rec && (rec->abKey[0] & 0xF0) == 0x10;
    return std::string(first ? "[沪]" : "[深]") + NameOf(Services().Securities(), rec) +
           (m_pvInfo.wKind == PAGE_MARKET_DEALS_5MIN ? "  每5分钟成交明细" : "  每1分钟成交明细");
}
