#include "app/PagesController.h"
#include "app/BvSplitWnd.h"
#include "app/MainFrame.h"
#include "app/MultiContractDlg.h"
#include "app/PageKinds.h"
#include "app/WizardChoice.h"
#include "market/PageCommands.h"
#include "market/QuotePush.h"
#include "program/ProgramLookups.h"
#include "pages/BasePageView.h"
#include "pages/CodeInputDlg.h"
#include "pages/ContractEntryDlg.h"
#include "pages/Menus.h"
#include "pages/PageDoc.h"
#include "pages/core/PageInfo.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "quotes/core/ReportRows.h"

#include <cstring>
#include <mutex>

namespace {

// the overview pages of the index menu
struct IndexCommand {
    UINT id;
    WORD kind;
};
constexpr IndexCommand kIndexCommands[] = {
    {ID_INDEX_SH30, PAGE_SH_30},
    {ID_INDEX_SH_TREND, PAGE_SH_TREND},
    {ID_INDEX_SH_A, PAGE_SH_A},
    {ID_INDEX_SH_B, PAGE_SH_B},
    {ID_INDEX_SH_ADL, PAGE_SH_ADL},
    {ID_INDEX_SH_BULL_BEAR, PAGE_SH_BULL_BEAR},
    {ID_INDEX_SH_FORCE, PAGE_SH_FORCE},
    {ID_INDEX_SH_LEAD, PAGE_SH_LEAD},
    {ID_INDEX_SZ_COMPOSITE, PAGE_SZ_COMPOSITE},
    {ID_INDEX_SZ_COMPONENT, PAGE_SZ_TREND},
    {ID_INDEX_SZ_A, PAGE_SZ_A},
    {ID_INDEX_SZ_B, PAGE_SZ_B},
    {ID_INDEX_SZ_ADL, PAGE_SZ_ADL},
    {ID_INDEX_SZ_BULL_BEAR, PAGE_SZ_BULL_BEAR},
    {ID_INDEX_SZ_FORCE, PAGE_SZ_FORCE},
    {ID_INDEX_SZ_LEAD, PAGE_SZ_LEAD},
    {ID_INDEX_SH_SZ, PAGE_SH_SZ},
};

// the key and cached index of a code record as a 9-byte key
void Key9Of(const SecurityTableViews& t, const STOCKCODE* rec, BYTE* key9)
{
    std::memcpy(key9, rec->abKey, 7);
    SHORT idx = -1;
    if (rec->abKey[0] >= 48) {
        if (t.pQhCode && rec >= t.pQhCode && rec < t.pQhCode + t.nQhCount)
            idx = static_cast<SHORT>(rec - t.pQhCode);
    } else if (t.pStockCode && rec >= t.pStockCode && rec < t.pStockCode + t.nStockCount) {
        idx = static_cast<SHORT>(rec - t.pStockCode);
    }
    std::memcpy(key9 + 7, &idx, 2);
}

} // namespace

CPagesController::CPagesController(CMainFrame& frame) : CFrameController(frame) {}

CPagesController::~CPagesController() = default;

void CPagesController::CloseWindows() { m_pMultiContractDlg.reset(); }

void CPagesController::GoBack()
{
    if (CCodeInputDlg* d = m_frame.FrameCodeInput(); d && d->IsWindowVisible()) {
        ClearKeyboardInput();
        return;
    }
    CBvSplitWnd* leaf = m_frame.ActiveLeaf();
    if (!leaf || !m_frame.PopPvInfo(leaf->GetPaneInfo()))
        return;
    m_frame.m_bGoBack = 1;
    m_frame.SwitchPage(nullptr);
    m_frame.m_bGoBack = 0;
}

void CPagesController::StepLinkedRow(UINT vk)
{
    CView* v = m_frame.GetActiveView();
    CBvSplitWnd* leaf = m_frame.ActiveLeaf();
    if (!v || !leaf)
        return;
    const PvInfo shown = GetViewRecord(v);
    PaneInfo* p = leaf->GetPaneInfo();
    if (!IsStockPageType(shown.wKind) || p->aRows.empty())
        return;
    const int next = StepCarriedRow(p->nCurRow, static_cast<int>(p->aRows.size()), vk);
    m_frame.m_pvCurrent = shown;
    std::memcpy(m_frame.m_pvCurrent.abKey, p->aRows[static_cast<std::size_t>(next)].data(), 7);
    std::memcpy(&m_frame.m_pvCurrent.nIndex, p->aRows[static_cast<std::size_t>(next)].data() + 7, 2);
    p->nCurRow = next;
    m_frame.SwitchPage(nullptr);
}

BOOL CPagesController::OnEnterKey()
{
    CView* v = m_frame.GetActiveView();
    int choiceType = 0;
    if (const STOCKCODE* chosen = WizardEnterChoice(choiceType)) {
        // the list passed the wizard's Enter on after linking its own row
        m_frame.Services().Securities().pLinkStock = chosen;
        KeyboardWizard().nLinkMode = choiceType;
    }
    const STOCKCODE* linked = m_frame.Services().Securities().pLinkStock;
    auto done = [] {
        KeyboardWizard().nLinkMode = 0;
        ClearKeyboardInput();
    };
    if (!v || !linked) {
        done();
        return FALSE;
    }
    BYTE key9[9];
    Key9Of(m_frame.Services().Securities(), linked, key9);
    SHORT idx;
    std::memcpy(&idx, key9 + 7, 2);
    if (idx < 0) {
        done();
        return FALSE;
    }
    const PvInfo shown = GetViewRecord(v);
    PvInfo rec;
    const bool go =
        DecideEnterPage(shown, key9, KeyboardWizard().nLinkMode, m_frame.Services().Securities().nDefaultPeriod, rec);
    done();
    if (!go)
        return FALSE;
    // window linkage: from a quote list, the chart pages of the other panes follow the security
    if (m_frame.Services().Display().bLinkWindows && !m_frame.PageArea().bEnlarged && shown.wKind == PAGE_REPORT &&
        m_frame.SplitWnd()) {
        std::vector<CBvSplitWnd*> leaves;
        m_frame.SplitWnd()->CollectLeaves(leaves);
        bool linked = false;
        for (CBvSplitWnd* leaf : leaves) {
            CView* other = leaf->GetView();
            if (!other || other == v)
                continue;
            PvInfo r = GetViewRecord(other);
            const bool chart = r.wKind == PAGE_KLINE || r.wKind == PAGE_INDEX_KLINE || r.wKind == PAGE_FUTURES_KLINE ||
                               r.wKind == PAGE_TICK;
            auto* page = dynamic_cast<CBasePageView*>(other);
            if (!chart || (page && page->m_bLinkOff))
                continue;
            linked = true;
            std::memcpy(r.abKey, key9, 7);
            std::memcpy(&r.nIndex, key9 + 7, 2);
            m_frame.SetActiveView(other);
            m_frame.SwitchPage(&r);
        }
        if (linked) {
            if (CBvSplitWnd* own = m_frame.SplitWnd()->LeafOfView(v); own && own->GetView())
                m_frame.SetActiveView(own->GetView());
            return TRUE;
        }
    }
    m_frame.m_pvCurrent = rec;
    return m_frame.SwitchPage(nullptr);
}

void CPagesController::OnPeriodSwitch(WPARAM, LPARAM lParam)
{
    CView* v = m_frame.GetActiveView();
    if (!v)
        return;
    const PvInfo shown = GetViewRecord(v);
    const WORD overview = static_cast<WORD>(GetSecurityPageKindByCode(shown.abKey));
    PvInfo rec;
    if (!DecidePeriodPage(shown, static_cast<UINT>(lParam), overview, rec))
        return;
    m_frame.m_pvCurrent = rec;
    m_frame.SwitchPage(nullptr);
}

void CPagesController::OpenIndexPage(WORD kind)
{
    const STOCKCODE* index = GetIndexSecurityForBoard(kind);
    if (!index) {
        // the station lists no such index: said, rather than a command that does nothing
        AfxMessageBox("行情中没有该指数!");
        return;
    }
    m_frame.m_pvCurrent = FreshPvInfo();
    m_frame.m_pvCurrent.wKind = kind;
    BYTE key9[9];
    Key9Of(m_frame.Services().Securities(), index, key9);
    std::memcpy(m_frame.m_pvCurrent.abKey, key9, 7);
    std::memcpy(&m_frame.m_pvCurrent.nIndex, key9 + 7, 2);
    m_frame.SwitchPage(nullptr);
}

void CPagesController::OnEnlarge()
{
    if (m_frame.PageArea().bEnlarged) {
        RestoreEnlarged();
        return;
    }
    CView* v = m_frame.GetActiveView();
    if (!v || !m_frame.m_pDoc || m_frame.m_pDoc->GetViewCount() < 2 || !m_frame.SplitWnd() ||
        m_frame.SplitWnd()->Children().empty())
        return;
    CBvSplitWnd* leaf = m_frame.SplitWnd()->LeafOfView(v);
    if (!leaf)
        return;
    m_frame.PageArea().bEnlarged = true;
    m_pEnlargedPane = leaf;
    m_pEnlargedView = v;
    // the page goes over the whole area; the tree waits hidden underneath
    m_frame.SplitWnd()->Children().front()->ShowWindow(SW_HIDE);
    v->SetParent(m_frame.SplitWnd());
    CRect rc;
    m_frame.SplitWnd()->GetClientRect(&rc);
    m_frame.SplitWnd()->SetPaneSizes({0, m_frame.SplitWnd()->IsRowsLayout() ? rc.Height() : rc.Width()});
    v->SetFocus();
}

void CPagesController::RestoreEnlarged()
{
    if (!m_frame.PageArea().bEnlarged)
        return;
    m_frame.PageArea().bEnlarged = false;
    CView* v = m_pEnlargedView;
    m_pEnlargedView = nullptr;
    if (v && m_pEnlargedPane && CWnd::FromHandle(v->m_hWnd) == v) {
        v->SetParent(m_pEnlargedPane);
        v->ShowWindow(SW_SHOW);
    }
    if (m_frame.SplitWnd() && !m_frame.SplitWnd()->Children().empty())
        m_frame.SplitWnd()->Children().front()->ShowWindow(SW_SHOW);
    m_pEnlargedPane = nullptr;
    if (v)
        v->SetFocus();
}

BOOL CPagesController::OnPageKey(UINT vk)
{
    PageCommand c;
    return PageCommandOfKey(vk, c) && RunPageCommand(c);
}

bool CPagesController::RunPageCommand(PageCommand c)
{
    CView* v = m_frame.GetActiveView();
    const PvInfo shown = v ? GetViewRecord(v) : FreshPvInfo();
    PvInfo rec;
    switch (c) {
    case PageCommand::OpenSelection:
        return OnEnterKey();
    case PageCommand::GoBack:
        GoBack();
        return TRUE;
    case PageCommand::PreviousRow:
    case PageCommand::NextRow:
        StepLinkedRow(c == PageCommand::NextRow ? VK_NEXT : VK_PRIOR);
        return TRUE;
    case PageCommand::NextKind:
    case PageCommand::PreviousKind:
        rec = shown;
        if (v && CyclePageRecord(rec, c == PageCommand::NextKind)) {
            m_frame.m_pvCurrent = rec;
            m_frame.SwitchPage(nullptr);
        }
        return TRUE;
    case PageCommand::Deals:
    case PageCommand::OtherDeals: {
        BYTE key9[9];
        const BYTE* linked = nullptr;
        if (m_frame.Services().Securities().pLinkStock) {
            Key9Of(m_frame.Services().Securities(), m_frame.Services().Securities().pLinkStock, key9);
            linked = key9;
        }
        bool used = false;
        if (v && DecideDealPage(shown, c == PageCommand::OtherDeals, KeyboardWizard().nLinkMode, linked, rec, used)) {
            if (used)
                KeyboardWizard().nLinkMode = 0;
            m_frame.m_pvCurrent = rec;
            m_frame.SwitchPage(nullptr);
        }
        return TRUE;
    }
    case PageCommand::ToggleChart:
        if (v && DecideChartToggle(shown, static_cast<WORD>(GetSecurityPageKindByCode(shown.abKey)), rec)) {
            m_frame.m_pvCurrent = rec;
            m_frame.SwitchPage(nullptr);
        }
        return TRUE;
    case PageCommand::UserBlock: {
        // the quote list of the default user block, through its menu item
        MenuBlockEntry* e = nullptr;
        const DWORD cmd = m_frame.Services().Menus().BlockIdToMenuId(5000, &e);
        if (e)
            m_frame.PostMessage(WM_COMMAND, cmd, 0);
        return TRUE;
    }
    case PageCommand::OtherExchange:
        if (const WORD kind = OtherExchangeKind(shown.wKind); kind && v)
            OpenIndexPage(kind);
        return TRUE;
    case PageCommand::Enlarge:
        OnEnlarge();
        return TRUE;
    case PageCommand::TradeTerminal:
        m_frame.PostMessage(WM_COMMAND,
                            m_frame.Services().Menus().TradeF12Command() ? m_frame.Services().Menus().TradeF12Command()
                                                                         : ID_TRADE_TERMINAL,
                            0);
        return TRUE;
    case PageCommand::NextPeriod:
    case PageCommand::Information:
    case PageCommand::RowsUp:
    case PageCommand::RowsDown:
        break; // the pages' own
    }
    return false;
}

BOOL CPagesController::OnMenuPageCommand(UINT id)
{
    const MenuBlockEntry* e = m_frame.Services().Menus().FindMenuBlockEntryByKey(id);
    if (!e)
        return FALSE;
    MenuPageEntry m;
    m.dwCmdId = e->dwCmdId;
    m.dwParam = e->dwBlockId;
    m.cKind = static_cast<char>(e->cKind);
    m.strText = e->strParam.c_str();
    PvInfo rec;
    int sort = -1;
    if (!DecideMenuPage(
            m, [this](DWORD param) { return m_frame.Services().Menus().SortColumnOf(param); }, rec, sort))
        return TRUE;
    m_nMenuSortColumn = sort;
    m_frame.m_pvCurrent = rec;
    m_frame.SwitchPage(nullptr);
    return TRUE;
}

void CPagesController::OnBigOrderDetail(UINT)
{
    // the big-order list takes the current pane
    m_frame.m_pvCurrent.wKind = PAGE_BIG_ORDERS;
    m_frame.m_pvCurrent.dwSubKind = 0;
    m_frame.SwitchPage(nullptr);
}

void CPagesController::SetBigOrderLevel(int level)
{
    if (level == m_frame.Services().Market().Push().nBigDealLevel)
        return;
    m_frame.Services().Market().Push().nBigDealLevel = static_cast<BYTE>(level);
    if (m_frame.Link() && m_frame.Link()->IsConnected()) {
        const std::string req =
            BuildBigOrderLevelRequest(m_frame.Services().Market().NextRequestSerial(), static_cast<BYTE>(level));
        m_frame.Link()->SendRaw(reinterpret_cast<const BYTE*>(req.data()), static_cast<int>(req.size()));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        for (int i = 0; m_frame.Services().Securities().pStockHq && i < m_frame.Services().Securities().nStockCount;
             ++i) {
            STOCKHQ& hq = m_frame.Services().Securities().pStockHq[i];
            hq.wBidBigCount = hq.wAskBigCount = 0;
            hq.fBidBigAmount = hq.fBidBigVolume = hq.fAskBigAmount = hq.fAskBigVolume = 0;
        }
    }
    if (m_frame.m_pDoc)
        for (CView* v : std::vector<CView*>(m_frame.m_pDoc->GetViews()))
            v->SendMessage(WM_BIG_ORDER_RESEND, 0, 0);
}

void CPagesController::OnIndexPageCommand(UINT id)
{
    for (const IndexCommand& c : kIndexCommands)
        if (c.id == id)
            OpenIndexPage(c.kind);
}

void CPagesController::OnBigLevelCommand(UINT id) { SetBigOrderLevel(static_cast<int>(id - ID_BIG_LEVEL_FIRST)); }

void CPagesController::OnPeriodPageCommand(UINT id) { OnPeriodSwitch(0, static_cast<LPARAM>(id)); }

void CPagesController::OnEnlargeCommand(UINT) { OnEnlarge(); }

void CPagesController::OnSh50IndexCommand(UINT)
{
    // the index named "上证50" (the names are GBK)
    const std::string name = Utf8ToGbk("上证50");
    for (int i = 0; i < m_frame.Services().Securities().nStockCount; ++i)
        if (m_frame.Services().Securities().pStockCode[i].abKey[0] == 16 &&
            std::strncmp(m_frame.Services().Securities().pStockCode[i].szName, name.c_str(), 8) == 0) {
            m_frame.m_pvCurrent = FreshPvInfo();
            m_frame.m_pvCurrent.wKind = PAGE_SH_A;
            std::memcpy(m_frame.m_pvCurrent.abKey, m_frame.Services().Securities().pStockCode[i].abKey, 7);
            m_frame.m_pvCurrent.nIndex = static_cast<SHORT>(i);
            m_frame.SwitchPage(nullptr);
            return;
        }
    AfxMessageBox("行情中没有该指数!");
}

void CPagesController::OnMiniTrendCommand(UINT) { RunPageCommand(PageCommand::NextKind); }

void CPagesController::UpdateBigLevel(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Services().Market().Push().nBigDealLevel == pCmdUI->m_nID - ID_BIG_LEVEL_FIRST);
}

void CPagesController::UpdateEnlarge(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.PageArea().bEnlarged ? 1 : 0);
    // one pane has nothing to enlarge over
    std::vector<CBvSplitWnd*> leaves;
    if (m_frame.SplitWnd())
        m_frame.SplitWnd()->CollectLeaves(leaves);
    pCmdUI->Enable(m_frame.PageArea().bEnlarged || leaves.size() > 1);
}

void CPagesController::OnKLinePeriod(UINT id)
{
    // the open K-line page changes period, any other page opens the linked security's
    if (auto* sink = dynamic_cast<IPageSink*>(m_frame.GetActiveView());
        sink && sink->SetPagePeriod(static_cast<int>(id - ID_PERIOD_FIRST)))
        return;
    const STOCKCODE* rec = m_frame.Services().Securities().pLinkStock ? m_frame.Services().Securities().pLinkStock
                                                                      : GetStockByHandle(HANDLE_STOCK_BASE);
    if (rec)
        m_frame.OpenTechPage(rec->abKey, static_cast<int>(id - ID_PERIOD_FIRST));
}

void CPagesController::OnCategoryIndexTrend(UINT id)
{
    // the exchange's indices in one list, each opening its trend with Enter
    PvInfo rec = FreshPvInfo();
    rec.wKind = PAGE_REPORT;
    rec.dwSubKind = static_cast<DWORD>(LIST_MARKET) << 8;
    rec.abKey[0] = id == ID_INDEX_SZ_SECTORS ? 0x20 : 0x10;
    rec.nColumnState = -1;
    m_frame.m_pvCurrent = rec;
    m_frame.SwitchPage(nullptr);
}
void CPagesController::OnMultiContract(UINT)
{
    if (m_pMultiContractDlg && m_pMultiContractDlg->GetSafeHwnd()) {
        m_pMultiContractDlg->ShowWindow(SW_SHOW);
        return;
    }
    HeadRecordFile* saved = m_frame.UserFile("Cvi.dat");
    m_pMultiContractDlg = std::make_unique<CMultiContractDlg>(saved ? &saved->records : nullptr, &m_frame);
    if (!m_pMultiContractDlg->CreateModeless()) {
        m_pMultiContractDlg.reset();
        return;
    }
    m_pMultiContractDlg->ShowWindow(SW_SHOW);
}

void CPagesController::StepMultiContractClosed(UINT code, LPARAM)
{
    m_pMultiContractDlg.reset();
    if (!(code & STEP_FLAG))
        return;
    // the arbitrage page opens on the current setting; its record names contract A
    m_frame.m_pvCurrent = FreshPvInfo();
    m_frame.m_pvCurrent.wKind = PAGE_MULTI_CHART;
    std::memcpy(m_frame.m_pvCurrent.abKey, DialogChoices().abCompSetting, 7);
    std::memcpy(&m_frame.m_pvCurrent.nIndex, DialogChoices().abCompSetting + 7, 2);
    m_frame.SwitchPage(nullptr);
}

BOOL CPagesController::OnCommand(UINT id, LPARAM)
{
    // the generated quote menus: handled when the menu has the item
    if (id >= ID_QUOTE_MENU_FIRST && id < ID_COLOR_STYLE_FIRST)
        return OnMenuPageCommand(id);
    using Handler = void (CPagesController::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_INDEX_SH30, ID_INDEX_SH_A, &CPagesController::OnIndexPageCommand},
        {ID_INDEX_SH_B, ID_INDEX_SZ_LEAD, &CPagesController::OnIndexPageCommand},
        {ID_INDEX_SH_SZ, &CPagesController::OnIndexPageCommand},
        {ID_BIG_LEVEL_FIRST, ID_BIG_LEVEL_LAST, &CPagesController::OnBigLevelCommand},
        {ID_BIG_ORDER_DETAIL, &CPagesController::OnBigOrderDetail},
        {ID_PERIOD_TICK, ID_PERIOD_TREND, &CPagesController::OnPeriodPageCommand},
        {ID_PERIOD_CUSTOM_MINUTES, ID_PERIOD_MONTH, &CPagesController::OnKLinePeriod},
        {ID_ENLARGE, &CPagesController::OnEnlargeCommand},
        {ID_INDEX_SH50, &CPagesController::OnSh50IndexCommand},
        {ID_TOGGLE_MINI_TREND, &CPagesController::OnMiniTrendCommand},
        {ID_INDEX_SH_SECTORS, &CPagesController::OnCategoryIndexTrend},
        {ID_INDEX_SZ_SECTORS, &CPagesController::OnCategoryIndexTrend},
        {ID_MULTI_CONTRACT, &CPagesController::OnMultiContract},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CPagesController::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    // chart commands are offered on chart pages only; there the page shows their state
    if (pCmdUI->m_nID == ID_TOGGLE_MINI_TREND || pCmdUI->m_nID == ID_INDICATOR_OVERLAY ||
        pCmdUI->m_nID == ID_CHART_DATA) {
        CView* v = m_frame.GetActiveView();
        // a page that carries the command out says so itself
        if (v && v->OnUpdateCmdUI(pCmdUI))
            return TRUE;
        if (dynamic_cast<IPageSink*>(v))
            return FALSE;
        pCmdUI->Enable(FALSE);
        return TRUE;
    }
    using Handler = void (CPagesController::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_BIG_LEVEL_FIRST, ID_BIG_LEVEL_LAST, &CPagesController::UpdateBigLevel},
        {ID_ENLARGE, &CPagesController::UpdateEnlarge},
    };
    return CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI) ? TRUE : FALSE;
}

BOOL CPagesController::OnStep(UINT code, LPARAM lParam)
{
    using Handler = void (CPagesController::*)(UINT, LPARAM);
    static constexpr IdHandler<Handler> kSteps[] = {
        {KIND_MULTI_CONTRACT, &CPagesController::StepMultiContractClosed},
    };
    return CallIdHandler(kSteps, this, code & ~STEP_FLAG, code, lParam) ? TRUE : FALSE;
}
