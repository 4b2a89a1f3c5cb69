// The frame's tools: the tab bar and its editing, the settings dialogs (style, spacing, maximum
// rows, custom periods, about), the quick-order bar, the watched products of the status bar, price
// alerts, the upgrade download with its check, help pages and the external trade programs.
#include "app/AlertDlgs.h"
#include "app/FrameBars.h"
#include "app/ToolsController.h"
#include "app/TradeDeskController.h"
#include "app/MainFrame.h"
#include "app/MessageBoxDlg.h"
#include "app/SettingsDlgs.h"
#include "app/TabEditDlg.h"
#include "app/WaitDlg.h"
#include "app/MultiContractDlg.h"
#include "app/WatchSettingDlg.h"
#include "market/CareList.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/Menus.h"
#include "pages/PageDoc.h"
#include "pages/SysControl.h"
#include "pages/core/PageInfo.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/HttpGet.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Shell.h"

#include <cstring>
#include <mutex>

void (*g_pfnSetCustomPeriods)(int minutes, int days) = nullptr;

// ---- tab bar

BOOL CMainFrame::CreateTabBars()
{
    m_pTabBar = std::make_unique<CSwapBar>();
    if (!m_pTabBar->Create(this, IDD_TAB_BAR))
        return FALSE;
    m_pTabBar->m_fnClick = [this](int i, CPoint pt, bool bRight) {
        if (bRight)
            m_pTools->OnTabRightClick(i, pt);
        else
            m_pTools->OnTabClick(i, pt);
    };
    m_pQuickOrderBar = std::make_unique<CQuickOrderBar>();
    if (!m_pQuickOrderBar->Create(this))
        return FALSE;
    // the bar's order goes to the trading side once it is there; before, the trade login starts
    m_pQuickOrderBar->m_fnOrder = [this](UINT button, int lots, BYTE options) {
        if (m_pTradeBar && m_pTradeBar->AnyAccountLoggedIn())
            m_pTradeBar->QuickOrderEntry(button, lots, options);
        else
            m_pTradeDeskCommands->OnTradeCommand();
    };
    m_pTools->InitTabBar();
    ShowControlBar(m_pQuickOrderBar.get(), m_settings.bKsxdBar != 0, FALSE);
    return TRUE;
}

// ---- settings dialogs

// ---- multi-contract (arbitrage) analysis

void CMainFrame::OnMultiContract(UINT)
{
    if (m_pMultiContractDlg && m_pMultiContractDlg->GetSafeHwnd()) {
        m_pMultiContractDlg->ShowWindow(SW_SHOW);
        return;
    }
    HeadRecordFile* saved = UserFile("Cvi.dat");
    m_pMultiContractDlg = std::make_unique<CMultiContractDlg>(saved ? &saved->records : nullptr, this);
    if (!m_pMultiContractDlg->CreateModeless()) {
        m_pMultiContractDlg.reset();
        return;
    }
    m_pMultiContractDlg->ShowWindow(SW_SHOW);
}

void CMainFrame::StepMultiContractClosed(UINT code, LPARAM)
{
    m_pMultiContractDlg.reset();
    if (!(code & STEP_FLAG))
        return;
    // the arbitrage page opens on the current setting; its record names contract A
    m_pvCurrent = FreshPvInfo();
    m_pvCurrent.wKind = PAGE_MULTI_CHART;
    std::memcpy(m_pvCurrent.abKey, g_abCompSetting, 7);
    std::memcpy(&m_pvCurrent.nIndex, g_abCompSetting + 7, 2);
    SwitchPage(nullptr);
}

void CMainFrame::ApplyListSettings()
{
    g_nRowSpace = m_settings.nRowSpace;
    g_nMaxRows = m_settings.nMaxRows;
    if (g_pfnSetCustomPeriods)
        g_pfnSetCustomPeriods(m_settings.anPeriodFlex[0], m_settings.anPeriodFlex[1]);
}

// ---- upgrade and help

// ---- dispatch
