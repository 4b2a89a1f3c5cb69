// The frame's page area: page switching and history, the keys and commands that decide pages,
// screens saved and loaded, F11 enlarge, display toggles, colour files and the window commands.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "app/PagesController.h"
#include "app/ScreensController.h"
#include "app/ToolsController.h"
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

BOOL CMainFrame::OnCreateClient()
{
    PvInfo blank = FreshPvInfo();
    blank.wKind = PAGE_BLANK;
    m_pPageArea->fnSendPanePacket = [this](const std::string& packet) {
        if (m_pLink && m_pLink->IsConnected())
            m_pLink->SendRaw(reinterpret_cast<const BYTE*>(packet.data()), static_cast<int>(packet.size()));
    };
    m_pSplitWnd = CBvSplitWnd::CreateNested(this, blank, AFX_IDW_PANE_FIRST, m_pPageArea);
    if (!m_pSplitWnd)
        return FALSE;
    // the predefined screens of the single-window commands
    m_pScreens->LoadPredefinedScreens();
    SetActiveView(m_pSplitWnd->Children().front()->GetView());
    RecalcLayout();
    return TRUE;
}

WORD CMainFrame::PaneCodeOf(TOKEN32 view)
{
    if (CView* enlarged = m_pPages->EnlargedView();
        m_pPageArea->bEnlarged && m_pPages->EnlargedPane() && enlarged && CWnd::FromHandle(view) == enlarged)
        return m_pPages->EnlargedPane()->m_wPaneCode;
    for (CWnd* w = CWnd::FromHandle(view); w; w = w->GetParent())
        if (auto* leaf = dynamic_cast<CBvSplitWnd*>(w); leaf && leaf->IsLeaf())
            return leaf->m_wPaneCode;
    return 0;
}

CBvSplitWnd* CMainFrame::ActiveLeaf()
{
    if (m_pPageArea->bEnlarged && m_pPages->EnlargedPane())
        return m_pPages->EnlargedPane();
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
    } else if (auto* sink = dynamic_cast<IPageSink*>(nv); !sink || !sink->SetTitleByViewKind()) {
        SetWindowText(PageCaption()); // no title of its own: no earlier page's stays
    }
    nv->PostMessage(WM_QUOTE_UPDATE, 0, 1);
    if (leaf->GetWidget())
        nv->SetFocus();
    m_pTools->MarkTabOfPage(GetViewRecord(nv));
    return TRUE;
}

void CMainFrame::RequestAllPages()
{
    if (!m_pDoc)
        return;
    // only once the link is up does a lost request count as lost
    std::vector<TOKEN32> lost;
    if (m_pLink && m_pLink->IsConnected())
        lost.swap(m_aAskedWithoutLink);
    for (CView* v : std::vector<CView*>(m_pDoc->GetViews())) {
        if (auto* page = dynamic_cast<CBasePageView*>(v))
            page->RequestData();
        else if (auto* sink = dynamic_cast<IPageSink*>(v))
            sink->AskForDataAgain(std::find(lost.begin(), lost.end(), v->GetSafeHwnd()) != lost.end());
    }
}

std::string CMainFrame::PageTitle(const PvInfo& rec) const { return GetPageTitle(rec); }

void CMainFrame::RedrawAllPages()
{
    if (m_pDoc)
        for (CView* v : std::vector<CView*>(m_pDoc->GetViews())) {
            if (auto* page = dynamic_cast<CBasePageView*>(v)) {
                page->ApplyTableStyle(FALSE); // the grid-line choice, a setting or a colour scheme's
                page->RecalcLayout();
            }
            v->Invalidate();
        }
    m_wndStatusBar.Invalidate();
}

void CMainFrame::OnWindowMaximize(UINT) { ShowWindow(SW_MAXIMIZE); }

void CMainFrame::OnWindowMinimize(UINT) { ShowWindow(SW_SHOWMINIMIZED); }

void CMainFrame::OnWindowRestore(UINT) { ShowWindow(SW_RESTORE); }

void CMainFrame::OnNoOwnCommand(UINT) {}

// maximise, size and move: not when maximised already
void CMainFrame::UpdateUnlessMaximized(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nSizeType != 2); }

void CMainFrame::UpdateWindowRestore(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nSizeType == 2); }

void CMainFrame::UpdateWindowMinimize(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nSizeType != 1); }
