/*
 * Turns the page commands of the menus into page records and opens them through the page area.
 * OnCommand, OnUpdateCmdUI and OnStep each route an id through a static table to one handler. Most
 * handlers build a PvInfo and call SwitchPage, which opens it in the active pane. The big-order
 * level is shared state: it is kept in the market push settings, sent to the server and reset in
 * every security's quote. The modeless multi-contract dialog is owned here, and its closing step
 * opens the arbitrage page.
 */
#include "app/PagesController.h"
#include "app/BvSplitWnd.h"
#include "app/MainFrame.h"
#include "app/MultiContractDlg.h"
#include "app/PageArea.h"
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
// OnIndexPageCommand scans this table in order, so an id listed twice would open both kinds, one
// after the other.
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

} // namespace

CPagesController::CPagesController(CMainFrame& frame, CPageArea& pages) : CFrameController(frame, pages) {}

CPagesController::~CPagesController() = default;

void CPagesController::CloseWindows() { m_pMultiContractDlg.reset(); }

// Returns FALSE only when the menus have no entry for the id. When DecideMenuPage declines the
// entry, the command still counts as handled and nothing opens.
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
    // The sort column is stored only when a page is about to open, so a declined entry keeps the
    // previous value.
    m_nMenuSortColumn = sort;
    m_pages.SwitchPage(&rec);
    return TRUE;
}

// Starting from the current record keeps its security key. Only the kind changes, and the sub-kind
// is cleared so that none of the old page's choice carries over.
void CPagesController::OnBigOrderDetail(UINT)
{
    // the big-order list takes the active pane
    PvInfo rec = m_pages.CurrentRecord();
    rec.wKind = PAGE_BIG_ORDERS;
    rec.dwSubKind = 0;
    m_pages.SwitchPage(&rec);
}

void CPagesController::SetBigOrderLevel(int level)
{
    // An unchanged level returns here, so no request is sent, no counters are cleared and no view
    // is asked to resend.
    if (level == m_frame.Services().Market().Push().nBigDealLevel)
        return;
    // The local level changes even when there is no connection. The cast to BYTE keeps only the
    // low byte of the level.
    m_frame.Services().Market().Push().nBigDealLevel = static_cast<BYTE>(level);
    if (m_frame.Link() && m_frame.Link()->IsConnected()) {
        const std::string req =
            BuildBigOrderLevelRequest(m_frame.Services().Market().NextRequestSerial(), static_cast<BYTE>(level));
        m_frame.Link()->SendRaw(reinterpret_cast<const BYTE*>(req.data()), static_cast<int>(req.size()));
    }
    {
        // Every security's big-order counts and amounts are zeroed while the tables' lock is held.
        // A null quote table ends the loop before its first pass.
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        for (int i = 0; m_frame.Services().Securities().pStockHq && i < m_frame.Services().Securities().nStockCount;
             ++i) {
            STOCKHQ& hq = m_frame.Services().Securities().pStockHq[i];
            hq.wBidBigCount = hq.wAskBigCount = 0;
            hq.fBidBigAmount = hq.fBidBigVolume = hq.fAskBigAmount = hq.fAskBigVolume = 0;
        }
    }
    // This comes after the reset, so each view asks again for data at the new level and does not
    // show the old counts.
    for (CView* v : m_pages.Views())
        v->SendMessage(WM_BIG_ORDER_RESEND, 0, 0);
}

void CPagesController::OnIndexPageCommand(UINT id)
{
    // An id that is not in the table opens nothing.
    for (const IndexCommand& c : kIndexCommands)
        if (c.id == id)
            m_pages.OpenIndexPage(c.kind);
}

// The level is the id's offset from the first level command. For example, ID_BIG_LEVEL_FIRST + 2
// gives level 2.
void CPagesController::OnBigLevelCommand(UINT id) { SetBigOrderLevel(static_cast<int>(id - ID_BIG_LEVEL_FIRST)); }

void CPagesController::OnPeriodPageCommand(UINT id) { m_pages.OnPeriodSwitch(static_cast<LPARAM>(id)); }

void CPagesController::OnEnlargeCommand(UINT) { m_pages.RunPageCommand(PageCommand::Enlarge); }

// Searches for a security with market byte 16 whose name matches in its first 8 bytes, then opens
// the first match as a PAGE_SH_A page.
void CPagesController::OnSh50IndexCommand(UINT)
{
    // the index named "上证50" (the names are GBK)
    const std::string name = Utf8ToGbk("上证50");
    for (int i = 0; i < m_frame.Services().Securities().nStockCount; ++i)
        if (m_frame.Services().Securities().pStockCode[i].abKey[0] == 16 &&
            std::strncmp(m_frame.Services().Securities().pStockCode[i].szName, name.c_str(), 8) == 0) {
            PvInfo rec = FreshPvInfo();
            rec.wKind = PAGE_SH_A;
            std::memcpy(rec.abKey, m_frame.Services().Securities().pStockCode[i].abKey, 7);
            // The record keeps the table position as well as the key.
            rec.nIndex = static_cast<SHORT>(i);
            m_pages.SwitchPage(&rec);
            return;
        }
    AfxMessageBox("行情中没有该指数!");
}

void CPagesController::OnMiniTrendCommand(UINT) { m_pages.RunPageCommand(PageCommand::NextKind); }

void CPagesController::UpdateBigLevel(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_frame.Services().Market().Push().nBigDealLevel == pCmdUI->m_nID - ID_BIG_LEVEL_FIRST);
}

void CPagesController::UpdateEnlarge(CCmdUI* pCmdUI)
{
    // The command stays enabled while a pane is enlarged, so the enlargement can be undone.
    // Otherwise it needs at least two leaves. With no tree, the leaf list stays empty.
    pCmdUI->SetCheck(m_pages.IsEnlarged() ? 1 : 0);
    // one pane has nothing to enlarge over
    std::vector<CBvSplitWnd*> leaves;
    if (m_pages.SplitWnd())
        m_pages.SplitWnd()->CollectLeaves(leaves);
    pCmdUI->Enable(m_pages.IsEnlarged() || leaves.size() > 1);
}

// The period is the id's offset from ID_PERIOD_FIRST. If the active page takes the period, the
// page stays. If it refuses, or it is not a page sink, the linked security opens at that period.
// With no linked security, the stock of HANDLE_STOCK_BASE opens instead. If neither exists,
// nothing opens.
void CPagesController::OnKLinePeriod(UINT id)
{
    // the open K-line page changes period, any other page opens the linked security's
    if (auto* sink = dynamic_cast<IPageSink*>(m_pages.ActiveView());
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
    // LIST_MARKET goes into the second byte of the sub-kind. The market byte chooses the exchange:
    // 0x20 for the SZ command and 0x10 otherwise.
    rec.dwSubKind = static_cast<DWORD>(LIST_MARKET) << 8;
    rec.abKey[0] = id == ID_INDEX_SZ_SECTORS ? 0x20 : 0x10;
    rec.nColumnState = -1;
    m_pages.SwitchPage(&rec);
}
void CPagesController::OnMultiContract(UINT)
{
    // A dialog whose window still exists is only shown again, which keeps one instance.
    if (m_pMultiContractDlg && m_pMultiContractDlg->GetSafeHwnd()) {
        m_pMultiContractDlg->ShowWindow(SW_SHOW);
        return;
    }
    // The dialog is given the saved records of Cvi.dat only when the frame has that user file.
    HeadRecordFile* saved = m_frame.UserFile("Cvi.dat");
    m_pMultiContractDlg = std::make_unique<CMultiContractDlg>(saved ? &saved->records : nullptr, &m_frame);
    // A failed creation drops the object, so the next command tries again from the start.
    if (!m_pMultiContractDlg->CreateModeless()) {
        m_pMultiContractDlg.reset();
        return;
    }
    m_pMultiContractDlg->ShowWindow(SW_SHOW);
}

void CPagesController::StepMultiContractClosed(UINT code, LPARAM)
{
    // The dialog object is released before the flag is checked, so it is gone whichever way it
    // closed.
    m_pMultiContractDlg.reset();
    if (!(code & STEP_FLAG))
        return;
    // the arbitrage page opens on the current setting; its record names contract A
    PvInfo rec = FreshPvInfo();
    rec.wKind = PAGE_MULTI_CHART;
    // The first 7 bytes of the setting are contract A's key, and the next 2 bytes are its index.
    std::memcpy(rec.abKey, DialogChoices().abCompSetting, 7);
    std::memcpy(&rec.nIndex, DialogChoices().abCompSetting + 7, 2);
    m_pages.SwitchPage(&rec);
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
    // The handler receives the id itself. What CallIdHandler reports becomes the BOOL result.
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CPagesController::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    // chart commands are offered on chart pages only; there the page shows their state
    if (pCmdUI->m_nID == ID_TOGGLE_MINI_TREND || pCmdUI->m_nID == ID_INDICATOR_OVERLAY ||
        pCmdUI->m_nID == ID_CHART_DATA) {
        // The active view decides first. A page sink that leaves the command unhandled returns
        // FALSE here, so the command goes on to the frame's other handlers. Any other view, or no
        // view at all, gets the command disabled.
        CView* v = m_pages.ActiveView();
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
    // The table is searched with STEP_FLAG cleared, but the handler gets the full code, so
    // StepMultiContractClosed can still test the flag.
    return CallIdHandler(kSteps, this, code & ~STEP_FLAG, code, lParam) ? TRUE : FALSE;
}
