// CMainFrame's steps: deferred start-up work and state changes that other windows ask the frame for,
// through one posted message whose wParam is the step code; a step no entry here takes goes to the
// controllers.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "app/PageArea.h"
#include "app/WizardChoice.h"
#include "market/CareList.h"
#include "app/FrameBars.h"
#include "app/ToolsController.h"
#include "app/MainFrame.h"
#include "app/MenusFrame.h"
#include "pages/ContractEntryDlg.h"
#include "pages/PageDoc.h"
#include "pages/SysControl.h"
#include "market/StatusBarQuotes.h"
#include "program/ProgramLookups.h"
#include "pages/core/DialogChoices.h"
#include "platform/ui/DC.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

#include <array>
#include <cstring>
#include <mutex>

void CMainFrame::StepFrameReady(UINT, LPARAM)
{
    m_pDoc = m_pOwnDoc;
    if (CView* v = GetActiveView()) {
        CClientDC dc(v);
        v->OnPrepareDC(&dc);
        Services().SysControl().m_nLogPixelsX = dc.GetDeviceCaps(LOGPIXELSX);
        Services().SysControl().m_nLogPixelsY = dc.GetDeviceCaps(LOGPIXELSY);
    }
    // the first run chooses its tab style before anything else
    m_pTools->ChooseStyle(TRUE);
    if (m_bConnectOnStart)
        SendMessage(WM_COMMAND, ID_CONNECT_SERVER, 0);
}

void CMainFrame::StepTablesRenewed(UINT, LPARAM)
{
    // the tables may be new: bind the watched securities again and renew the subscription
    // before the pages ask
    if (m_pLink && m_pLink->IsConnected())
        m_pLink->SendCareList(1);
    else {
        ::BindStatusQuotes(Services().StatusQuotes(), Services().Securities(), true);
        ::BindStatusQuotes(Services().StatusQuotes(), Services().Securities(), false);
    }
    RefreshStatusQuotes();
    // the arbitrage contracts chosen before keep naming the month and the table row they mean
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        RefreshStockKeys(DialogChoices().ArbContracts()[0], 4);
    }
    RequestAllPages();
    if (CView* v = GetActiveView())
        v->Invalidate();
    // the start page replaces the blank page once the tables are in
    if (g_pfnCreateStartPage && dynamic_cast<CBlankView*>(m_pPageArea->ActiveView()))
        m_pPageArea->ReplacePageView(g_pfnCreateStartPage());
}

void CMainFrame::StepExtraQuotes(UINT code, LPARAM lParam)
{
    RebuildExtraQuoteKeys();
    StepResubscribe(code, lParam);
}

void CMainFrame::StepResubscribe(UINT, LPARAM)
{
    if (m_pLink)
        m_pLink->SendCareList(2);
}

void CMainFrame::StepCompoundAssoc(UINT, LPARAM)
{
    // one association dialog: an open one stays as it is, a closed one is made again
    if (!CompoundFieldDialog()) {
        m_pCompoundFieldDlg.reset();
        if (g_pfnCreateCompoundFieldDlg)
            m_pCompoundFieldDlg.reset(g_pfnCreateCompoundFieldDlg(this));
    }
}

void CMainFrame::StepStatusLink(UINT, LPARAM lParam)
{
    // the watched security of a status-bar quote pane becomes the linked one and opens as Enter opens it
    if (lParam < static_cast<LPARAM>(ID_PANE_QUOTE1) || lParam > static_cast<LPARAM>(ID_PANE_QUOTE3))
        return;
    const StatusQuoteEntry& e = Services().StatusQuotes().aStatusQuotes[lParam - ID_PANE_QUOTE1];
    SecurityTableViews& t = Services().Securities();
    {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        if (e.nCodeIndex < 0)
            return;
        const bool stock = e.abKey[0] < 48;
        const STOCKCODE* rec = nullptr;
        if (stock && t.pStockCode && e.nCodeIndex < t.nStockCount)
            rec = &t.pStockCode[e.nCodeIndex];
        else if (!stock && t.pQhCode && e.nCodeIndex < t.nQhCount)
            rec = &t.pQhCode[e.nCodeIndex];
        if (!rec)
            return;
        t.pLinkStock = rec;
        KeyboardWizard().dwCode = static_cast<DWORD>(e.nCodeIndex);
        // chosen from a watched quote: a share's or a contract's own page, whatever the page shown
        KeyboardWizard().nLinkMode = stock ? LINK_STATUS_STOCK : LINK_STATUS_CONTRACT;
    }
    m_pPageArea->RunPageCommand(PageCommand::OpenSelection);
}

void CMainFrame::StepStatusMenu(UINT, LPARAM lParam)
{
    if (lParam < static_cast<LPARAM>(ID_PANE_QUOTE1) || lParam > static_cast<LPARAM>(ID_PANE_QUOTE3))
        return;
    m_nStatusMenuEntry = static_cast<int>(lParam - ID_PANE_QUOTE1);
    CMenu menu;
    if (menu.LoadMenu(IDR_STATUS_QUOTE_MENU)) {
        POINT pt{};
        GetCursorPos(&pt);
        if (CMenu* sub = menu.GetSubMenu(0))
            sub->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
        menu.DestroyMenu();
    }
}

void CMainFrame::StepBlockSettingsClosed(UINT, LPARAM) { CloseBlockSettings(); }

void CMainFrame::StepBlockChanged(UINT, LPARAM lParam)
{
    // a block file changed: the lists that show it read it again
    std::vector<CBvSplitWnd*> leaves;
    if (SplitWnd())
        SplitWnd()->CollectLeaves(leaves);
    for (CBvSplitWnd* leaf : leaves)
        if (auto* list = dynamic_cast<IListPage*>(leaf->GetView()))
            list->OnBlockChanged(static_cast<int>(lParam));
}

LRESULT CMainFrame::OnStartupStep(WPARAM wParam, LPARAM lParam)
{
    // STEP_FLAG marks a contract-entry dialog closed with OK
    const UINT code = static_cast<UINT>(wParam) & 0xFFF;
    using Handler = void (CMainFrame::*)(UINT, LPARAM);
    // the trade bar, made by its factory, shows itself (WM_TRADE_SHOWBAR), so no step is taken for it; a
    // modeless dialog that ends itself posts its kind, which the controller holding it takes (the block
    // settings window is the frame's own)
    static constexpr IdHandler<Handler> kSteps[] = {
        {STEP_FRAME_READY, &CMainFrame::StepFrameReady},
        {STEP_TABLES_RENEWED, &CMainFrame::StepTablesRenewed},
        {STEP_EXTRA_QUOTES, &CMainFrame::StepExtraQuotes},
        {STEP_RESUBSCRIBE, &CMainFrame::StepResubscribe},
        {STEP_COMPOUND_ASSOC, &CMainFrame::StepCompoundAssoc},
        {STEP_STATUS_LINK, &CMainFrame::StepStatusLink},
        {STEP_STATUS_MENU, &CMainFrame::StepStatusMenu},
        {KIND_BLOCK_SETTINGS, &CMainFrame::StepBlockSettingsClosed},
        {STEP_BLOCK_CHANGED, &CMainFrame::StepBlockChanged},
    };
    // a handler sees the flag in the code it is given
    if (!CallIdHandler(kSteps, this, code, static_cast<UINT>(wParam), lParam))
        RouteStep(static_cast<UINT>(wParam), lParam);
    return 0;
}
