// The frame's side of the page area: it makes the area in its client area and hands the pages
// their data requests, redraws and the window commands.
#include "app/App.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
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
    m_pPageArea->SetPanePacketSender([this](const std::string& packet) {
        if (m_pLink && m_pLink->IsConnected())
            m_pLink->SendRaw(reinterpret_cast<const BYTE*>(packet.data()), static_cast<int>(packet.size()));
    });
    if (!m_pPageArea->Create(AFX_IDW_PANE_FIRST))
        return FALSE;
    // the predefined screens of the single-window commands
    m_pScreens->LoadPredefinedScreens();
    RecalcLayout();
    return TRUE;
}

CBvSplitWnd* CMainFrame::SplitWnd() const { return m_pPageArea->SplitWnd(); }

WORD CMainFrame::PaneCodeOf(TOKEN32 view) { return m_pPageArea->PaneCodeOf(view); }

BOOL CMainFrame::SwitchPage(const PvInfo* pRec) { return m_pPageArea->SwitchPage(pRec) ? TRUE : FALSE; }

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
