/*
 * Runs the tick page of one contract or stock. The frame's maker builds it from a page record, and
 * OnInitialUpdate resolves the key (a relative page takes its real contract) and creates the
 * CQhTickTu chart before loading starts. Requests go out one at a time: m_bReqPending stays set
 * from RequestData until OnPageAnswer sees the chart accept an answer, and each request's serial
 * is registered with the chart before it is sent. Quote pushes go to the chart, which appends
 * deals. The right column shows the cursor deal, or the newest, through a quote table that is
 * rebuilt whenever the key changes.
 */
#include "charts/QhTickPageView.h"
#include "pages/PageCommands.h"

#include "charts/ChartDataDlg.h"
#include "formula/FormulaFiles.h"
#include "market/ContractLookups.h"
#include "market/MarketLink.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/core/PageInfo.h"
#include "pages/SysControl.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {
// The width PlaceChart keeps for the deal values column to the right of the chart.
constexpr int kDataColumnWidth = 150;

// The deal chart's menus: kind 6 for a contract without relative months, kind 7 with them first.
void RegisterTickMenus()
{
    // The guard makes every later right click reuse the registered menus; the chart items are
    // built once and copied into both templates.
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<MenuTemplateItem> chart = {
        {1, MF_STRING, ID_SELECT_INDICATOR, "选择指标 专家指示"},
        {1, MF_STRING, ID_INDICATOR_PARAMS, "参数设置,颜色设置"},
    };
    AppendPanelCountMenu(chart, 1, 4);
    chart.insert(chart.end(), {
                                  {1, MF_STRING, ID_CHART_DATA, "查看图表数据"},
                                  {1, MF_SEPARATOR, 0, nullptr},
                                  {1, MF_STRING, ID_ALERT_SETTINGS, "预警设置"},
                              });
    std::vector<MenuTemplateItem> plain = {{0, MF_POPUP, 0, "Tick图表"}};
    plain.insert(plain.end(), chart.begin(), chart.end());
    RegisterMenuResource(IDR_PAGE_MENU_KIND6, std::move(plain));
    std::vector<MenuTemplateItem> relative = {{0, MF_POPUP, 0, "Tick图表"}};
    AppendRelativeMonthsMenu(relative, 1);
    relative.push_back({1, MF_SEPARATOR, 0, nullptr});
    relative.insert(relative.end(), chart.begin(), chart.end());
    RegisterMenuResource(IDR_PAGE_MENU_KIND7, std::move(relative));
}
} // namespace

CView* CreateQhTickPage(const PvInfo& rec)
{
    // The relative selector is bits 8 to 15 of dwSubKind, the same bits KeepInPageRecord writes
    // back, so a saved page reopens on the same selector.
    return new CQhTickPageView(rec.abKey, static_cast<BYTE>((rec.dwSubKind >> 8) & 0xFF));
}

CQhTickPageView::CQhTickPageView(const BYTE* key7, BYTE selector) : CBarPageView(PAGE_KIND)
{
    std::memcpy(m_key.data(), key7, 7);
    // Bytes 7 and 8 are set to 0xFF here, as SetPageSecurity also does; a selector above 8 becomes
    // 0.
    m_key[7] = m_key[8] = 0xFF;
    m_key[9] = selector <= 8 ? selector : 0;
}

CQhTickPageView::~CQhTickPageView() = default;

BYTE CQhTickPageView::ContractFlags(const BYTE* key) const
{
    // The index is used only for a futures key (first byte 48 or more), with the info table
    // present and the index inside nQhCount; every other case yields 0, so bit 1 (relative
    // contracts) is then clear.
    const int idx = KeyCachedIndex(key);
    return key[0] >= 48 && Services().Securities().pQhInfo && idx >= 0 && idx < Services().Securities().nQhCount
               ? Services().Securities().pQhInfo[idx].bFlags
               : 0;
}

void CQhTickPageView::SetTickAskTypes() { MakeTickAskTypes(m_key[0] >= 48, m_wAskPlain, m_wAskFirst, m_wAskFollow); }

void CQhTickPageView::OnInitialUpdate()
{
    BYTE key[10];
    std::memcpy(key, m_key.data(), 10);
    // An unknown security stops the page with no chart: PageSetupFailed reports it, and
    // RequestData, RecalcLayout and the handlers that check m_pChart do nothing.
    if (!FindStockRecord(Services().Securities(), key, false)) {
        m_bNoSecurity = true;
        m_nReqState = REQ_STOPPED;
        Invalidate(FALSE);
        return;
    }
    // a relative page shows the real contract it stands for (the main one: the product's busiest month)
    ResolvePageContract(Services().Securities(), key, PageContractMonth());
    std::memcpy(m_key.data(), key, 10);
    m_bFlags = ContractFlags(key);
    // Bit 1 of the flags picks the menu: (0|12)/2 = 6 without relative months and (2|12)/2 = 7
    // with them, matching the two menus RegisterTickMenus makes.
    m_bMenuKind = static_cast<BYTE>(((m_bFlags & 2) | 12) / 2);
    SetTickAskTypes();
    // the price region's formula, for a store that has none yet
    if (CFormulaStore* store = ChartFormulaStore(Services().Frame()))
        EnsureTickFormula(*store);
    m_pChart = std::make_unique<CQhTickTu>(this, m_key.data(), m_bFlags);
    // The chart's own requests leave through the page's Send.
    m_pChart->m_fnSend = [this](BYTE* p, int n) { Send(p, n); };
    StartLoading();
}

BOOL CQhTickPageView::RecalcLayout()
{
    if (!m_pChart)
        return TRUE;
    if (!PlaceChart(kDataColumnWidth))
        return FALSE;
    // A larger chart may show more deals than are held, so the missing ones are asked for unless
    // the page has stopped.
    if (m_nReqState != REQ_STOPPED)
        RequestBars(m_pChart->MissingBars(), false, 0);
    Invalidate(FALSE);
    return TRUE;
}

void CQhTickPageView::RequestData()
{
    // Only one request is in flight: m_bReqPending stays set until OnPageAnswer sees an accepted
    // answer.
    if (m_bReqPending || m_nReqState == REQ_STOPPED || !m_pChart)
        return;
    const WORD ask = TakeAskType(m_wAskFirst);
    const WORD serial = TakeSerial();
    auto req = BuildTickRequest(ask, serial, m_nLastAsked, m_key.data(), static_cast<LONG>(m_pChart->m_nContractIndex));
    // The serial is registered before sending so the chart's OnTickAnswer accepts the answer
    // carrying it; an answer with an unregistered serial is dropped.
    m_pChart->AddRequest(serial);
    m_bReqPending = 1;
    Send(req.data(), static_cast<int>(req.size()));
}

void CQhTickPageView::OnPageAnswer(const std::string& packet)
{
    if (!m_pChart)
        return;
    // A negative result (another packet type, an unknown serial or lengths that do not fit) leaves
    // the request pending and the page undrawn; an answer taking zero deals still clears it.
    if (m_pChart->OnTickAnswer(reinterpret_cast<const BYTE*>(packet.data()), packet.size()) < 0)
        return;
    m_bReqPending = 0;
    Invalidate(FALSE);
}

void CQhTickPageView::OnPageQuotes(SecurityTableViews&)
{
    if (m_pChart && m_pChart->OnTickQuote())
        Invalidate(FALSE);
}

void CQhTickPageView::KeepInPageRecord(PvInfo& rec) const
{
    if (!m_pChart)
        return;
    std::memcpy(rec.abKey, m_key.data(), 7);
    // The key bytes from the eighth on are copied into nIndex, and only bits 8 to 15 of dwSubKind
    // are replaced, so its other bits are kept.
    std::memcpy(&rec.nIndex, m_key.data() + 7, sizeof rec.nIndex);
    rec.dwSubKind = (rec.dwSubKind & ~DWORD{0xFF00}) | static_cast<DWORD>(m_key[9]) << 8;
}

bool CQhTickPageView::SetPageSecurity(const BYTE* key7, int)
{
    BYTE key[10]{};
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    // An unknown key leaves the page on its old security; true is returned either way.
    if (!FindStockRecord(Services().Securities(), key, false))
        return true;
    std::memcpy(m_key.data(), key, 10);
    m_bFlags = ContractFlags(key);
    SetTickAskTypes();
    if (!m_pChart)
        return true;
    m_pChart->Reset(m_key.data(), m_bFlags);
    // A new security drops any pending request and starts the request state over, asking for as
    // many deals as the chart can show.
    m_bReqPending = 0;
    m_nReqState = REQ_FIRST;
    RequestBars(m_pChart->MissingBars(), false, REQ_FIRST);
    Invalidate(FALSE);
    return true;
}

void CQhTickPageView::StartOver()
{
    // This is the same chart reset as a security change, but it leaves m_bReqPending and the
    // request state as they are.
    m_pChart->Reset(m_key.data(), m_bFlags);
    RequestBars(m_pChart->MissingBars(), false, REQ_FIRST);
}

BOOL CQhTickPageView::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_CHART_DATA) {
        ShowDataList();
        return TRUE;
    }
    if (id >= ID_RELATIVE_FIRST && id <= ID_RELATIVE_LAST) {
        // The command's offset from ID_RELATIVE_BASE is the relative contract number; the frame
        // opens the selection only when the link moved.
        if (SelectRelativeContract(static_cast<int>(id - ID_RELATIVE_BASE)))
            if (IFrameServices* fs = Services().Frame(); fs && fs->FrameWnd())
                RunFramePageCommand(fs, PageCommand::OpenSelection);
        return TRUE;
    }
    // the deals have no period: a period command leaves them for that period's chart (or the trend);
    // Tick is this page already
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        // Every period command, Tick included, becomes the default period; only the other periods
        // leave this page.
        Services().Securities().nDefaultPeriod = static_cast<int>(id - ID_PERIOD_FIRST);
        if (id != ID_PERIOD_TICK)
            SwitchFramePage(id);
        return TRUE;
    }
    return OnChartCommand(id) ? TRUE : FALSE;
}

BOOL CQhTickPageView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    // the deals as a list are this page's own
    if (pCmdUI->m_nID == ID_CHART_DATA) {
        pCmdUI->Enable(m_pChart != nullptr);
        return TRUE;
    }
    return CBarPageView::OnUpdateCmdUI(pCmdUI);
}

BOOL CQhTickPageView::CanSelectRelativeContract() const { return (ContractFlags(m_key.data()) & 2) ? TRUE : FALSE; }

BOOL CQhTickPageView::SelectRelativeContract(int n)
{
    if (!CanSelectRelativeContract())
        return FALSE;
    // The link stock is pointed at this contract's code record at its cached index; the frame's
    // link mode is the relative number plus 3.
    Services().Securities().pLinkStock = &Services().Securities().pQhCode[KeyCachedIndex(m_key.data())];
    if (IFrameServices* fs = Services().Frame())
        fs->SetLinkMode(n + 3);
    return TRUE;
}

void CQhTickPageView::ShowDataList()
{
    if (m_pChart)
        ShowChartDataDlg(*m_pChart, this, 2);
}

BOOL CQhTickPageView::OnViewKey(UINT vk)
{
    if (!m_pChart)
        return FALSE;
    // The first shown deal is noted before the chart handles the key, so Left can tell whether the
    // view already stood on the first deal.
    const int first = m_pChart->m_aPanels.empty() ? 0 : m_pChart->m_aPanels.front()->m_nFirst;
    if (m_pChart->OnKeyDown(vk, CtrlHeld())) {
        Invalidate(FALSE);
        return TRUE;
    }
    if (vk < VK_LEFT || vk > VK_F10)
        return FALSE;
    switch (vk) {
    case VK_LEFT: // at the first deal: the block before it
        if (!m_pChart->m_aPanels.empty() && m_pChart->m_aPanels.front()->m_nFirst == first)
            RequestBars(m_nLastAsked, true, REQ_FOLLOW);
        return TRUE;
    case VK_UP:
    case VK_DOWN:
        // Up zooms by +1 and Down by -1; the count Zoom returns goes to RequestBars.
        RequestBars(m_pChart->Zoom(vk == VK_UP ? 1 : -1), false, 0);
        Invalidate(FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CQhTickPageView::OnPageCommand(PageCommand c, UINT)
{
    if (!m_pChart)
        return FALSE;
    switch (c) {
    case PageCommand::Deals: // the deals as a list
        ShowDataList();
        return TRUE;
    case PageCommand::Information: // a stock's information; nothing more for a contract
        // F10 information is shown only for stock keys (first byte below 48); for a contract the
        // command is still taken.
        if (m_key[0] < 48 && Services().Frame())
            Services().Frame()->ShowF10Info(m_key.data(), this);
        return TRUE;
    default:
        return FALSE;
    }
}

void CQhTickPageView::OnLButtonDblClk(UINT, CPoint point)
{
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    m_pChart->HitTest(point, 0x81);
    Invalidate(FALSE);
}

void CQhTickPageView::OnRButtonUp(UINT, CPoint point)
{
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    RegisterTickMenus();
    // The popup is kind 6 or 7, from the m_bMenuKind set in OnInitialUpdate.
    TrackChartMenu(this, *m_pChart, point, PopupMenuId(m_bMenuKind, false));
}

void CQhTickPageView::DrawDealColumn(CDC* dc, const CRect& rc)
{
    DrawColumnFrame(dc, rc);
    if (!m_pChart || m_pChart->DealCount() == 0)
        return;
    // The table is built again only on first use or after the key changed, not on every paint.
    if (!m_pDealTable || m_abDealKey != m_key) {
        m_abDealKey = m_key;
        m_pDealTable = std::make_unique<CDrawQuoteTable>(CRect(0, 40, 0, 40));
        m_pDealTable->ServeFrom(Services());
        m_pDealTable->SetKey(m_key.data());
        m_pDealTable->SetupRows(nullptr, QUOTE_TICK);
    }
    const int n = m_pChart->DealCount();
    // The column shows the cursor deal while the cross-hair is shown and the cursor lies inside
    // the deals, and the newest deal otherwise; DealCount is above 0 here, so n - 1 is a valid
    // index.
    const int at =
        m_pChart->m_bCursorShown && m_pChart->m_nCursor >= 0 && m_pChart->m_nCursor < n ? m_pChart->m_nCursor : n - 1;
    const DEALRECORD& d = AsDeal(m_pChart->Deals()[static_cast<std::size_t>(at)]);
    // the deal's values as the tick layout reads them: time, price, volume, the day's and the deal's
    // open-interest change, the side, the day's volume and the open interest
    const std::time_t t = d.nTime;
    std::tm tm{};
    localtime_r(&t, &tm);
    std::int32_t a[10] = {};
    // Month, day, hour and minute are packed in decimal: March 5 at 14:30 gives 3*1000000 +
    // 5*10000 + 14*100 + 30 = 3051430. The year and seconds are dropped, and a[8] and a[9] stay 0.
    a[0] = (tm.tm_mon + 1) * 1000000 + tm.tm_mday * 10000 + tm.tm_hour * 100 + tm.tm_min;
    a[1] = d.nPrice;
    a[2] = d.nVolume;
    a[3] = d.nOiChange;
    a[4] = d.nTickOi;
    a[5] = static_cast<BYTE>(d.chSide);
    a[6] = d.nDayVolume;
    a[7] = d.nOpenInterest;
    m_pDealTable->MoveTo(CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1), nullptr);
    m_pDealTable->UpdateValues(a, nullptr, nullptr);
    m_pDealTable->SetSourceAndRedraw(1, nullptr);
    m_pDealTable->Draw(dc, rc);
}

void CQhTickPageView::DrawPage(CDC* pDC, const CRect& rc)
{
    // The cross-hair is drawn last so neither the chart nor the deal column paints over it.
    m_pChart->Draw(pDC, rc);
    DrawDealColumn(pDC, m_rcData);
    m_pChart->DrawCrossHair(pDC);
}
