// The frame's page area: page switching and history, the keys and commands that decide pages,
// screens saved and loaded, F11 enlarge, display toggles, colour files and the window commands.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "app/ScreensController.h"
#include "pages/Menus.h"
#include "pages/PageDoc.h"
#include "pages/PageStyle.h"
#include "app/PageKinds.h"
#include "pages/SysControl.h"
#include "app/WizardChoice.h"
#include "market/Log.h"
#include "market/PageCommands.h"
#include "market/QuotePush.h"
#include "market/ScreenFile.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/ui/DialogCommon.h"

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>

int g_nChartCursorX = 0;
BYTE g_bRowStepped = 0;
BYTE g_bEnlarged = 0;
CBvSplitWnd* g_pEnlargedPane = nullptr;

namespace {

// the overview pages of the index menu
struct IndexCommand {
    UINT id;
    WORD kind;
};
constexpr IndexCommand kIndexCommands[] = {
    {ID_INDEX_SH30, 16},         {ID_INDEX_SH_TREND, 20},     {ID_INDEX_SH_A, 17},     {ID_INDEX_SH_B, 18},
    {ID_INDEX_SH_ADL, 21},       {ID_INDEX_SH_BULL_BEAR, 22}, {ID_INDEX_SH_FORCE, 23}, {ID_INDEX_SH_LEAD, 19},
    {ID_INDEX_SZ_COMPOSITE, 29}, {ID_INDEX_SZ_COMPONENT, 33}, {ID_INDEX_SZ_A, 30},     {ID_INDEX_SZ_B, 31},
    {ID_INDEX_SZ_ADL, 34},       {ID_INDEX_SZ_BULL_BEAR, 35}, {ID_INDEX_SZ_FORCE, 36}, {ID_INDEX_SZ_LEAD, 32},
    {ID_INDEX_SH_SZ, 47},
};

// the key and cached index of a code record as a 9-byte key
void Key9Of(const STOCKCODE* rec, BYTE* key9)
{
    std::memcpy(key9, rec->abKey, 7);
    SHORT idx = -1;
    if (rec->abKey[0] >= 48) {
        if (g_pQhCode && rec >= g_pQhCode && rec < g_pQhCode + g_nQhCount)
            idx = static_cast<SHORT>(rec - g_pQhCode);
    } else if (g_pStockCode && rec >= g_pStockCode && rec < g_pStockCode + g_nStockCount) {
        idx = static_cast<SHORT>(rec - g_pStockCode);
    }
    std::memcpy(key9 + 7, &idx, 2);
}

} // namespace

BOOL CMainFrame::OnCreateClient()
{
    PvInfo blank = FreshPvInfo();
    blank.wKind = PAGE_BLANK;
    g_fnSendPanePacket = [this](const std::string& packet) {
        if (m_pLink && m_pLink->IsConnected())
            m_pLink->SendRaw(reinterpret_cast<const BYTE*>(packet.data()), static_cast<int>(packet.size()));
    };
    m_pSplitWnd = CBvSplitWnd::CreateNested(this, blank, AFX_IDW_PANE_FIRST);
    if (!m_pSplitWnd)
        return FALSE;
    m_pEnlargedView = nullptr;
    // the predefined screens of the single-window commands
    m_pScreens->LoadPredefinedScreens();
    SetActiveView(m_pSplitWnd->Children().front()->GetView());
    RecalcLayout();
    return TRUE;
}

WORD CMainFrame::PaneCodeOf(TOKEN32 view)
{
    if (g_bEnlarged && g_pEnlargedPane && m_pEnlargedView && CWnd::FromHandle(view) == m_pEnlargedView)
        return g_pEnlargedPane->m_wPaneCode;
    for (CWnd* w = CWnd::FromHandle(view); w; w = w->GetParent())
        if (auto* leaf = dynamic_cast<CBvSplitWnd*>(w); leaf && leaf->IsLeaf())
            return leaf->m_wPaneCode;
    return 0;
}

CBvSplitWnd* CMainFrame::ActiveLeaf()
{
    if (g_bEnlarged && g_pEnlargedPane)
        return g_pEnlargedPane;
    return m_pSplitWnd ? m_pSplitWnd->LeafOfView(GetActiveView()) : nullptr;
}

void CMainFrame::SetPvInfo(CView* pView)
{
    CBvSplitWnd* leaf = m_pSplitWnd ? m_pSplitWnd->LeafOfView(pView) : nullptr;
    if (!leaf)
        return;
    PaneInfo* p = leaf->GetPaneInfo();
    const PvInfo rec = GetViewRecord(pView);
    if (p->history.Count() > kMaxPaneHistory) {
        AfxMessageBox("Bv Error : in SetPvInfo(), m_nCntPvInfo bigger than MaxCntPvInfo!");
        return;
    }
    if (!p->history.Push(rec))
        return;
    // the list's state and row come back with it
    if (auto* list = dynamic_cast<IListPage*>(pView);
        list && (rec.wKind == PAGE_REPORT || (rec.wKind == PAGE_RANKING && rec.dwSubKind != SUBKIND_NINE_RANKINGS))) {
        p->dwSavedState = list->GetListState();
        p->nSavedRow = static_cast<SHORT>(list->GetListRow());
    }
}

PvInfo* CMainFrame::PopPvInfo(PaneInfo* pPane)
{
    if (!pPane || !pPane->history.Pop(m_pvCurrent))
        return nullptr;
    return &m_pvCurrent;
}

BOOL CMainFrame::SwitchPage(const PvInfo* pRec)
{
    PvInfo rec = pRec ? *pRec : m_pvCurrent;
    CView* v = GetActiveView();
    CBvSplitWnd* leaf = ActiveLeaf();
    if (!leaf)
        return FALSE;
    PaneInfo* p = leaf->GetPaneInfo();
    const PvInfo shown = v ? GetViewRecord(v) : p->pvShown;
    if (!IsStockPageType(rec.wKind)) {
        // leaving the stock pages lets the carried rows go
        if (!m_bGoBack && IsStockPageType(shown.wKind)) {
            p->aRows.clear();
            p->strSecond.clear();
        }
    } else {
        if (!IsStockPageType(shown.wKind) || std::memcmp(shown.abKey, rec.abKey, 7) != 0)
            g_nChartCursorX = 0;
        NormalisePageKind(rec);
        // a stock page opened from the quote list steps through its rows
        if (auto* list = dynamic_cast<IListPage*>(v); list && IsListPageType(shown.wKind)) {
            std::vector<std::array<BYTE, 10>> rows;
            BYTE state = 0xFF;
            std::string second;
            if (list->TakeCarriedRows(rows, state, second)) {
                p->aRows = std::move(rows);
                p->bState = state;
                p->strSecond = std::move(second);
            }
        }
        if (!p->aRows.empty()) {
            for (std::size_t i = 0; i < p->aRows.size(); ++i)
                if (std::memcmp(p->aRows[i].data(), rec.abKey, 7) == 0) {
                    p->nCurRow = static_cast<int>(i);
                    break;
                }
        }
    }
    if (!GetPageRuntimeClass(rec))
        return FALSE;
    if (!m_bGoBack && v)
        SetPvInfo(v);
    CView* nv = leaf->ReplaceView(rec);
    if (!nv)
        return FALSE;
    SetActiveView(nv);
    auto* list = dynamic_cast<IListPage*>(nv);
    const bool ranking = rec.wKind == PAGE_RANKING && rec.dwSubKind != SUBKIND_NINE_RANKINGS;
    if (m_bGoBack && list && (rec.wKind == PAGE_REPORT || ranking)) {
        // the list comes back as it was left
        list->SetListState(p->dwSavedState);
        if (rec.wKind == PAGE_REPORT) {
            if (!p->aRows.empty())
                list->GiveCarriedRows(std::move(p->aRows), std::move(p->strSecond));
            else
                p->bState = 0xFF;
            p->aRows.clear();
            p->strSecond.clear();
        }
    }
    nv->OnInitialUpdate();
    if (auto* sink = dynamic_cast<IPageSink*>(nv); sink && sink->PageSetupFailed()) {
        // the page's security is unknown: the blank page takes its place
        m_pvCurrent = PvInfo{};
        m_pvCurrent.wKind = PAGE_BLANK;
        if (CView* b = leaf->ReplaceView(m_pvCurrent)) {
            SetActiveView(b);
            b->OnInitialUpdate();
        }
        return TRUE;
    }
    if (m_bGoBack && list && (rec.wKind == PAGE_REPORT || ranking)) {
        if (static_cast<signed char>(p->bState) > 0)
            list->SetCarriedState(p->bState);
        if (p->nSavedRow < list->GetListRowCount())
            list->SetListRow(p->nSavedRow);
    }
    if (auto* page = dynamic_cast<CBasePageView*>(nv)) {
        page->UpdateFrameTitle();
        page->RecalcLayout();
    } else {
        SetWindowText(PageCaption()); // a chart page has no title of its own: no earlier page's stays
    }
    nv->PostMessage(WM_QUOTE_UPDATE, 0, 1);
    if (leaf->GetWidget())
        nv->SetFocus();
    return TRUE;
}

void CMainFrame::GoBack()
{
    if (CCodeInputDlg* d = FrameCodeInput(); d && d->IsWindowVisible()) {
        ClearKeyboardInput();
        return;
    }
    CBvSplitWnd* leaf = ActiveLeaf();
    if (!leaf || !PopPvInfo(leaf->GetPaneInfo()))
        return;
    m_bGoBack = 1;
    SwitchPage(nullptr);
    m_bGoBack = 0;
}

void CMainFrame::StepLinkedRow(UINT vk)
{
    CView* v = GetActiveView();
    CBvSplitWnd* leaf = ActiveLeaf();
    if (!v || !leaf)
        return;
    const PvInfo shown = GetViewRecord(v);
    PaneInfo* p = leaf->GetPaneInfo();
    if (!IsStockPageType(shown.wKind) || p->aRows.empty())
        return;
    const int next = StepCarriedRow(p->nCurRow, static_cast<int>(p->aRows.size()), vk);
    m_pvCurrent = shown;
    std::memcpy(m_pvCurrent.abKey, p->aRows[static_cast<std::size_t>(next)].data(), 7);
    std::memcpy(&m_pvCurrent.nIndex, p->aRows[static_cast<std::size_t>(next)].data() + 7, 2);
    g_bRowStepped = 1;
    p->nCurRow = next;
    SwitchPage(nullptr);
}

BOOL CMainFrame::OnEnterKey()
{
    CView* v = GetActiveView();
    int choiceType = 0;
    if (const STOCKCODE* chosen = WizardEnterChoice(choiceType)) {
        // the list passed the wizard's Enter on after linking its own row
        g_pLinkStock = chosen;
        g_nLinkMode = choiceType;
    }
    const STOCKCODE* linked = g_pLinkStock;
    auto done = [] {
        g_nLinkMode = 0;
        ClearKeyboardInput();
    };
    if (!v || !linked) {
        done();
        return FALSE;
    }
    BYTE key9[9];
    Key9Of(linked, key9);
    SHORT idx;
    std::memcpy(&idx, key9 + 7, 2);
    if (idx < 0) {
        done();
        return FALSE;
    }
    const PvInfo shown = GetViewRecord(v);
    PvInfo rec;
    const bool go = DecideEnterPage(shown, key9, g_nLinkMode, g_nDefaultPeriod, rec);
    done();
    if (!go)
        return FALSE;
    // window linkage: from a quote list, the chart pages of the other panes follow the security
    if (g_bLinkWindows && !g_bEnlarged && shown.wKind == PAGE_REPORT && m_pSplitWnd) {
        std::vector<CBvSplitWnd*> leaves;
        m_pSplitWnd->CollectLeaves(leaves);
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
            SetActiveView(other);
            g_bRowStepped = 1;
            SwitchPage(&r);
        }
        if (linked) {
            if (CBvSplitWnd* own = m_pSplitWnd->LeafOfView(v); own && own->GetView())
                SetActiveView(own->GetView());
            return TRUE;
        }
    }
    m_pvCurrent = rec;
    return SwitchPage(nullptr);
}

void CMainFrame::OnPeriodSwitch(WPARAM, LPARAM lParam)
{
    CView* v = GetActiveView();
    if (!v)
        return;
    const PvInfo shown = GetViewRecord(v);
    const WORD overview = static_cast<WORD>(GetSecurityPageKindByCode(shown.abKey));
    PvInfo rec;
    if (!DecidePeriodPage(shown, static_cast<UINT>(lParam), overview, rec))
        return;
    m_pvCurrent = rec;
    SwitchPage(nullptr);
}

void CMainFrame::OpenIndexPage(WORD kind)
{
    const STOCKCODE* index = GetIndexSecurityForBoard(kind);
    if (!index) {
        // the station lists no such index: said, rather than a command that does nothing
        AfxMessageBox("行情中没有该指数!");
        return;
    }
    m_pvCurrent = FreshPvInfo();
    m_pvCurrent.wKind = kind;
    BYTE key9[9];
    Key9Of(index, key9);
    std::memcpy(m_pvCurrent.abKey, key9, 7);
    std::memcpy(&m_pvCurrent.nIndex, key9 + 7, 2);
    SwitchPage(nullptr);
}

void CMainFrame::RequestAllPages()
{
    if (!m_pDoc)
        return;
    for (CView* v : std::vector<CView*>(m_pDoc->GetViews()))
        if (auto* page = dynamic_cast<CBasePageView*>(v))
            page->RequestData();
}

void CMainFrame::OnEnlarge()
{
    if (g_bEnlarged) {
        RestoreEnlarged();
        return;
    }
    CView* v = GetActiveView();
    if (!v || !m_pDoc || m_pDoc->GetViewCount() < 2 || !m_pSplitWnd || m_pSplitWnd->Children().empty())
        return;
    CBvSplitWnd* leaf = m_pSplitWnd->LeafOfView(v);
    if (!leaf)
        return;
    g_bEnlarged = 1;
    g_pEnlargedPane = leaf;
    m_pEnlargedView = v;
    // the page goes over the whole area; the tree waits hidden underneath
    m_pSplitWnd->Children().front()->ShowWindow(SW_HIDE);
    v->SetParent(m_pSplitWnd);
    CRect rc;
    m_pSplitWnd->GetClientRect(&rc);
    m_pSplitWnd->SetPaneSizes({0, m_pSplitWnd->IsRowsLayout() ? rc.Height() : rc.Width()});
    v->SetFocus();
}

void CMainFrame::RestoreEnlarged()
{
    if (!g_bEnlarged)
        return;
    g_bEnlarged = 0;
    CView* v = m_pEnlargedView;
    m_pEnlargedView = nullptr;
    if (v && g_pEnlargedPane && CWnd::FromHandle(v->m_hWnd) == v) {
        v->SetParent(g_pEnlargedPane);
        v->ShowWindow(SW_SHOW);
    }
    if (m_pSplitWnd && !m_pSplitWnd->Children().empty())
        m_pSplitWnd->Children().front()->ShowWindow(SW_SHOW);
    g_pEnlargedPane = nullptr;
    if (v)
        v->SetFocus();
}

BOOL CMainFrame::OnPageKey(UINT vk)
{
    CView* v = GetActiveView();
    const PvInfo shown = v ? GetViewRecord(v) : FreshPvInfo();
    PvInfo rec;
    switch (vk) {
    case 13:
        return OnEnterKey();
    case 27:
        GoBack();
        return TRUE;
    case 33:
    case 34:
        StepLinkedRow(vk);
        return TRUE;
    case 35:
    case 36:
        rec = shown;
        if (v && CyclePageRecord(rec, vk == 35)) {
            m_pvCurrent = rec;
            SwitchPage(nullptr);
        }
        return TRUE;
    case 112:
    case 113: {
        BYTE key9[9];
        const BYTE* linked = nullptr;
        if (g_pLinkStock) {
            Key9Of(g_pLinkStock, key9);
            linked = key9;
        }
        bool used = false;
        if (v && DecideDealPage(shown, vk == 113, g_nLinkMode, linked, rec, used)) {
            if (used)
                g_nLinkMode = 0;
            m_pvCurrent = rec;
            SwitchPage(nullptr);
        }
        return TRUE;
    }
    case 116:
        if (v && DecideChartToggle(shown, static_cast<WORD>(GetSecurityPageKindByCode(shown.abKey)), rec)) {
            m_pvCurrent = rec;
            SwitchPage(nullptr);
        }
        return TRUE;
    case 117: {
        // the quote list of the default user block, through its menu item
        MenuBlockEntry* e = nullptr;
        const DWORD cmd = g_Menus.BlockIdToMenuId(5000, &e);
        if (e)
            PostMessage(WM_COMMAND, cmd, 0);
        return TRUE;
    }
    case 118:
        if (const WORD kind = OtherExchangeKind(shown.wKind); kind && v)
            OpenIndexPage(kind);
        return TRUE;
    case 122:
        OnEnlarge();
        return TRUE;
    case 123:
        PostMessage(WM_COMMAND, g_Menus.TradeF12Command() ? g_Menus.TradeF12Command() : ID_TRADE_TERMINAL, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

std::string CMainFrame::PageTitle(const PvInfo& rec) const { return GetPageTitle(rec); }

BOOL CMainFrame::OnMenuPageCommand(UINT id)
{
    const MenuBlockEntry* e = g_Menus.FindMenuBlockEntryByKey(id);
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
            m, [](DWORD param) { return g_Menus.SortColumnOf(param); }, rec, sort))
        return TRUE;
    m_nMenuSortColumn = sort;
    m_pvCurrent = rec;
    SwitchPage(nullptr);
    return TRUE;
}

void CMainFrame::OnBigOrderDetail(UINT)
{
    // the big-order list takes the current pane
    m_pvCurrent.wKind = PAGE_BIG_ORDERS;
    m_pvCurrent.dwSubKind = 0;
    SwitchPage(nullptr);
}

void CMainFrame::SetBigOrderLevel(int level)
{
    if (level == g_nBigDealLevel)
        return;
    g_nBigDealLevel = static_cast<BYTE>(level);
    if (m_pLink && m_pLink->IsConnected()) {
        const std::string req = BuildBigOrderLevelRequest(++g_wReqSerial, static_cast<BYTE>(level));
        m_pLink->SendRaw(reinterpret_cast<const BYTE*>(req.data()), static_cast<int>(req.size()));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        for (int i = 0; g_pStockHq && i < g_nStockCount; ++i) {
            STOCKHQ& hq = g_pStockHq[i];
            hq.wBidBigCount = hq.wAskBigCount = 0;
            hq.fBidBigAmount = hq.fBidBigVolume = hq.fAskBigAmount = hq.fAskBigVolume = 0;
        }
    }
    if (m_pDoc)
        for (CView* v : std::vector<CView*>(m_pDoc->GetViews()))
            v->SendMessage(WM_BIG_ORDER_RESEND, 0, 0);
}

void CMainFrame::RedrawAllPages()
{
    if (m_pDoc)
        for (CView* v : std::vector<CView*>(m_pDoc->GetViews())) {
            if (auto* page = dynamic_cast<CBasePageView*>(v))
                page->RecalcLayout();
            v->Invalidate();
        }
    m_wndStatusBar.Invalidate();
}

void CMainFrame::OnIndexPageCommand(UINT id)
{
    for (const IndexCommand& c : kIndexCommands)
        if (c.id == id)
            OpenIndexPage(c.kind);
}

void CMainFrame::OnBigLevelCommand(UINT id) { SetBigOrderLevel(static_cast<int>(id - ID_BIG_LEVEL_FIRST)); }

void CMainFrame::OnPeriodPageCommand(UINT id) { OnPeriodSwitch(0, static_cast<LPARAM>(id)); }

void CMainFrame::OnEnlargeCommand(UINT) { OnEnlarge(); }

void CMainFrame::OnSh50IndexCommand(UINT)
{
    // the index named "上证50" (the names are GBK)
    const std::string name = Utf8ToGbk("上证50");
    for (int i = 0; i < g_nStockCount; ++i)
        if (g_pStockCode[i].abKey[0] == 16 && std::strncmp(g_pStockCode[i].szName, name.c_str(), 8) == 0) {
            m_pvCurrent = FreshPvInfo();
            m_pvCurrent.wKind = 17;
            std::memcpy(m_pvCurrent.abKey, g_pStockCode[i].abKey, 7);
            m_pvCurrent.nIndex = static_cast<SHORT>(i);
            SwitchPage(nullptr);
            return;
        }
    AfxMessageBox("行情中没有该指数!");
}

void CMainFrame::OnMiniTrendCommand(UINT) { OnPageKey(VK_END); }

void CMainFrame::OnWindowMaximize(UINT) { ShowWindow(SW_MAXIMIZE); }

void CMainFrame::OnWindowMinimize(UINT) { ShowWindow(SW_SHOWMINIMIZED); }

void CMainFrame::OnWindowRestore(UINT) { ShowWindow(SW_RESTORE); }

void CMainFrame::OnNoOwnCommand(UINT) {}

BOOL CMainFrame::OnPageCommand(UINT id)
{
    // the generated quote menus: handled when the menu has the item
    if (id >= ID_QUOTE_MENU_FIRST && id < ID_COLOR_STYLE_FIRST)
        return OnMenuPageCommand(id);
    using Handler = void (CMainFrame::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_INDEX_SH30, ID_INDEX_SH_A, &CMainFrame::OnIndexPageCommand},
        {ID_INDEX_SH_B, ID_INDEX_SZ_LEAD, &CMainFrame::OnIndexPageCommand},
        {ID_INDEX_SH_SZ, &CMainFrame::OnIndexPageCommand},
        {ID_BIG_LEVEL_FIRST, ID_BIG_LEVEL_LAST, &CMainFrame::OnBigLevelCommand},
        {ID_PERIOD_TICK, ID_PERIOD_TREND, &CMainFrame::OnPeriodPageCommand},
        {ID_ENLARGE, &CMainFrame::OnEnlargeCommand},
        {ID_INDEX_SH50, &CMainFrame::OnSh50IndexCommand},
        {ID_TOGGLE_MINI_TREND, &CMainFrame::OnMiniTrendCommand},
        {ID_WINDOW_MAXIMIZE, &CMainFrame::OnWindowMaximize},
        {ID_WINDOW_MINIMIZE, &CMainFrame::OnWindowMinimize},
        {ID_WINDOW_RESTORE, &CMainFrame::OnWindowRestore},
        // nothing of their own
        {ID_WINDOW_SIZE, ID_WINDOW_MOVE, &CMainFrame::OnNoOwnCommand},
        {ID_INDEX_SH_SECTORS, &CMainFrame::OnCategoryIndexTrend},
        {ID_INDEX_SZ_SECTORS, &CMainFrame::OnCategoryIndexTrend},
        {ID_SPLIT_SCREEN, &CMainFrame::OnNoOwnCommand},
        {ID_ABOUT_ORDER_LIBRARY, &CMainFrame::OnNoOwnCommand},
        {ID_SCREEN_NO_OP, &CMainFrame::OnNoOwnCommand},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

void CMainFrame::UpdateBigLevel(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(g_nBigDealLevel == pCmdUI->m_nID - ID_BIG_LEVEL_FIRST);
}

void CMainFrame::UpdateEnlarge(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(g_bEnlarged ? 1 : 0);
    // one pane has nothing to enlarge over
    std::vector<CBvSplitWnd*> leaves;
    if (m_pSplitWnd)
        m_pSplitWnd->CollectLeaves(leaves);
    pCmdUI->Enable(g_bEnlarged || leaves.size() > 1);
}

// maximise, size and move: not when maximised already
void CMainFrame::UpdateUnlessMaximized(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nSizeType != 2); }

void CMainFrame::UpdateWindowRestore(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nSizeType == 2); }

void CMainFrame::UpdateWindowMinimize(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nSizeType != 1); }

BOOL CMainFrame::OnPageUpdateCmdUI(CCmdUI* pCmdUI)
{
    using Handler = void (CMainFrame::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_BIG_LEVEL_FIRST, ID_BIG_LEVEL_LAST, &CMainFrame::UpdateBigLevel},
        {ID_ENLARGE, &CMainFrame::UpdateEnlarge},
        {ID_WINDOW_MAXIMIZE, &CMainFrame::UpdateUnlessMaximized},
        {ID_WINDOW_SIZE, ID_WINDOW_MOVE, &CMainFrame::UpdateUnlessMaximized},
        {ID_WINDOW_RESTORE, &CMainFrame::UpdateWindowRestore},
        {ID_WINDOW_MINIMIZE, &CMainFrame::UpdateWindowMinimize},
    };
    return CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI) ? TRUE : FALSE;
}
