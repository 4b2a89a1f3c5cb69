// The frame's tools: the tab bar and its editing, the settings dialogs (style, spacing, maximum
// rows, custom periods, about), the quick-order bar, the watched products of the status bar, price
// alerts, the upgrade download with its check, help pages and the external trade programs.
#include "app/AlertDlgs.h"
#include "app/FrameBars.h"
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

namespace {

std::string Cfg() { return g_paths.strCfgFile.c_str(); }
std::string Prof() { return g_paths.strProfile.c_str(); }
std::string BlkAttr() { return g_paths.strBlkAttrCfg.c_str(); }

// why the last upgrade download failed, for step 261's box
std::string g_strUpgradeWhy;

// the frame's three quote popups the tab editor picks from, by their titles
std::array<CMenu*, 3> QuoteMenus(CMenu& bar)
{
    static const char* const kTitles[3] = {"财经信息", "行情报价", "沪深排行"};
    std::array<CMenu*, 3> menus{};
    for (int i = 0; i < bar.GetMenuItemCount(); ++i) {
        const std::string t = bar.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).c_str();
        for (int k = 0; k < 3; ++k)
            if (t == kTitles[k])
                menus[static_cast<std::size_t>(k)] = bar.GetSubMenu(i);
    }
    return menus;
}

// the first command of a menu (submenus searched in order), 0 none
UINT FirstCommand(CMenu* m)
{
    for (int i = 0; m && i < m->GetMenuItemCount(); ++i) {
        const UINT id = m->GetMenuItemID(i);
        if (id == static_cast<UINT>(-1)) {
            if (const UINT sub = FirstCommand(m->GetSubMenu(i)))
                return sub;
        } else if (id != 0) {
            return id;
        }
    }
    return 0;
}

// the help pages: a profile [Help] key overrides each built-in address
struct HelpPage {
    UINT id;
    const char* key;
    const char* url;
};
constexpr HelpPage kHelpPages[] = {
    {ID_HELP_TOPICS, "Topics", "https://www.brenvik.com/velmar/help/"},
    {ID_HELP_SITE, "Site", "https://www.brenvik.com/"},
    {ID_HELP_WEB, "Web", "https://www.brenvik.com/velmar/webhelp/"},
    {ID_HELP_TRADER_WEB, "TraderWeb", "https://www.brenvik.com/velmar/trader/"},
    {ID_HELP_SMS, "Sms", "https://www.brenvik.com/sms/"},
};
// the update installer's address when the profile names none
constexpr const char* kDefaultDeltaUpdate = "https://www.brenvik.com/velmar/update/VELM.exe";

void TabEditorFor(CMainFrame& f, int i)
{
    CSwapBar* bar = f.TabBar();
    if (!bar || i < 0 || i >= static_cast<int>(bar->Tabs().size()))
        return;
    std::vector<TabEntry> tabs = bar->Tabs();
    CTabEditDlg dlg(tabs[static_cast<std::size_t>(i)], false, QuoteMenus(f.MainMenu()), &f);
    if (dlg.DoModal() != IDOK)
        return;
    tabs[static_cast<std::size_t>(i)] = dlg.m_tab;
    // the last tab got an item: an empty tab follows for the next one
    if (i + 1 == static_cast<int>(tabs.size()) && dlg.m_tab.dwItem)
        tabs.emplace_back();
    bar->SetTabs(std::move(tabs));
    f.m_bTabsModified = 1;
    f.SaveTabs();
}

} // namespace

// ---- tab bar

BOOL CMainFrame::CreateTabBars()
{
    m_pTabBar = std::make_unique<CSwapBar>();
    if (!m_pTabBar->Create(this, IDD_TAB_BAR))
        return FALSE;
    m_pTabBar->m_fnClick = [this](int i, CPoint pt, bool bRight) {
        if (bRight)
            OnTabRightClick(i, pt);
        else
            OnTabClick(i, pt);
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
    LoadTabs();
    m_bTabBarShown = GetPrivateProfileInt("Setup", "VmTab", 1, Cfg()) != 0;
    ShowControlBar(m_pTabBar.get(), m_bTabBarShown && !m_bTabBarHidden, FALSE);
    ShowControlBar(m_pQuickOrderBar.get(), m_settings.bKsxdBar != 0, FALSE);
    return TRUE;
}

void CMainFrame::LoadTabs()
{
    if (m_pTabBar)
        m_pTabBar->SetTabs(::LoadTabs(BlkAttr()));
}

void CMainFrame::SaveTabs()
{
    if (!m_pTabBar)
        return;
    if (!::SaveTabs(m_pTabBar->Tabs(), BlkAttr()))
        AfxMessageBox("选项卡保存失败!");
    m_bTabsModified = 0;
}

void CMainFrame::OnTabClick(int i, CPoint pt)
{
    if (!m_pTabBar || i < 0 || i >= static_cast<int>(m_pTabBar->Tabs().size()))
        return;
    const TabEntry tab = m_pTabBar->Tabs()[static_cast<std::size_t>(i)];
    if (tab.dwItem == 0) {
        TabEditorFor(*this, i);
        return;
    }
    m_pTabBar->SetSelected(i);
    if (tab.dwItem & TAB_SUBMENU) {
        MenuBlockEntry* e = nullptr;
        g_Menus.BlockIdToMenuId(tab.dwItem, &e);
        if (CMenu* sub = e ? CMenu::FromHandle(e->hMenu) : nullptr) {
            const CRect r = m_pTabBar->TabRect(i);
            // the left half opens the submenu's first list, the right half pops the submenu up
            if (pt.x <= (r.left + r.right) / 2 - 2) {
                if (const UINT cmd = FirstCommand(sub))
                    PostMessage(WM_COMMAND, cmd, 0);
                return;
            }
            POINT sp{pt.x, pt.y};
            m_pTabBar->ClientToScreen(&sp);
            const UINT cmd = static_cast<UINT>(sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, sp.x, sp.y, this));
            if (cmd && cmd < 200000)
                PostMessage(WM_COMMAND, cmd, 0);
            return;
        }
    }
    PostMessage(WM_COMMAND, g_Menus.BlockIdToMenuId(tab.dwItem, nullptr), 0);
}

void CMainFrame::OnTabRightClick(int i, CPoint pt)
{
    m_nTabRightClick = i;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, ID_TAB_INSERT, "插入");
    menu.AppendMenu(MF_STRING, ID_TAB_APPEND, "追加");
    menu.AppendMenu(MF_STRING, ID_TAB_DELETE, "删除");
    menu.AppendMenu(MF_STRING, ID_TAB_EDIT, "修改");
    POINT sp{pt.x, pt.y};
    m_pTabBar->ClientToScreen(&sp);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, sp.x, sp.y, this);
}

void CMainFrame::OnTabEditCommand(UINT id)
{
    const int i = m_nTabRightClick;
    if (!m_pTabBar || i < 0 || i >= static_cast<int>(m_pTabBar->Tabs().size()))
        return;
    if (id == ID_TAB_EDIT) {
        TabEditorFor(*this, i);
        return;
    }
    std::vector<TabEntry> tabs = m_pTabBar->Tabs();
    if (id == ID_TAB_INSERT)
        tabs.insert(tabs.begin() + i, TabEntry{});
    else if (id == ID_TAB_APPEND)
        tabs.emplace_back();
    else if (id == ID_TAB_DELETE) {
        tabs.erase(tabs.begin() + i);
        if (tabs.empty())
            tabs.emplace_back();
    }
    m_pTabBar->SetSelected(-1);
    m_pTabBar->SetTabs(std::move(tabs));
    m_bTabsModified = 1;
    SaveTabs();
}

void CMainFrame::OnTabBarToggle(UINT)
{
    m_bTabBarShown = !m_bTabBarShown;
    WriteIniString("Setup", "VmTab", m_bTabBarShown ? "1" : "0", Cfg().c_str());
    ShowControlBar(m_pTabBar.get(), m_bTabBarShown && !m_bTabBarHidden, FALSE);
}

void CMainFrame::UpdateTabBarToggle(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bTabBarShown ? 1 : 0); }

void CMainFrame::SetTabBarHidden(BOOL bHidden)
{
    m_bTabBarHidden = bHidden ? 1 : 0;
    if (m_pTabBar)
        ShowControlBar(m_pTabBar.get(), m_bTabBarShown && !m_bTabBarHidden, FALSE);
}

void CMainFrame::OnHotKeySettings(UINT)
{
    CTabEditDlg dlg(TabEntry{}, true, QuoteMenus(m_menu), this);
    if (dlg.DoModal() != IDOK || !dlg.m_dwPicked || dlg.m_strHotKey.empty())
        return;
    const DWORD item = dlg.m_dwPicked;
    WritePrivateProfileString("HotKey", std::to_string(item),
                              HotKeyValue(dlg.m_strName, dlg.m_strPicked, dlg.m_strHotKey), BlkAttr());
    // the keyboard wizard lists the key at once
    bool known = false;
    for (std::size_t k = 0; k < g_Menus.m_aHotKeyIds.size() && k < g_Menus.m_aHotKeyTexts.size(); ++k)
        if (g_Menus.m_aHotKeyIds[k] == item) {
            g_Menus.m_aHotKeyTexts[k] = dlg.m_strHotKey;
            known = true;
        }
    if (!known) {
        g_Menus.m_aHotKeyIds.push_back(item);
        g_Menus.m_aHotKeyTexts.push_back(dlg.m_strHotKey);
    }
}

// ---- settings dialogs

void CMainFrame::ChooseStyle(BOOL bAtStartup)
{
    if (bAtStartup && StoredTabStyle(BlkAttr()) != -1)
        return;
    CStyleDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    if (ApplyTabStyle(dlg.m_nTabStyle, g_paths.strMenuCfg.c_str(), BlkAttr())) {
        m_bTabSetReplaced = 1;
        if (m_pTabBar)
            m_pTabBar->SetSelected(-1);
        LoadTabs();
    }
    if (bAtStartup && dlg.m_nWindowStyle == 0 && !m_aScreens.empty())
        WritePrivateProfileString("System", "启动屏幕", m_aScreens.front(), Prof());
}

void CMainFrame::OnStyleCommand(UINT) { ChooseStyle(FALSE); }

void CMainFrame::OnRowColSpace(UINT)
{
    CRowColSpaceDlg dlg(m_settings.nRowSpace, m_settings.nColSpace, this);
    if (dlg.DoModal() != IDOK)
        return;
    const bool rows = dlg.m_nRowSpace != m_settings.nRowSpace, cols = dlg.m_nColSpace != m_settings.nColSpace;
    if (!rows && !cols)
        return;
    if (rows) {
        m_settings.nRowSpace = g_nRowSpace = dlg.m_nRowSpace;
        WriteIniString("Setup", "行间隔", std::to_string(dlg.m_nRowSpace).c_str(), Cfg().c_str());
    }
    if (cols) {
        m_settings.nColSpace = dlg.m_nColSpace;
        WriteIniString("Setup", "ColSpace", std::to_string(dlg.m_nColSpace).c_str(), Cfg().c_str());
    }
    // every page lays itself out again; no history is recorded for it
    m_bGoBack = 1;
    if (m_pDoc)
        for (CView* v : std::vector<CView*>(m_pDoc->GetViews()))
            if (auto* page = dynamic_cast<CBasePageView*>(v)) {
                CRect rc;
                page->GetClientRect(&rc);
                page->RecalcLayout();
                page->OnViewSize(rc.Width(), rc.Height(), TRUE);
                page->Invalidate();
            }
    m_bGoBack = 0;
}

void CMainFrame::OnMaxRows(UINT)
{
    CMaxRowsDlg dlg(m_settings.nMaxRows, this);
    if (dlg.DoModal() != IDOK || dlg.m_nRows < 25 || dlg.m_nRows > 99)
        return;
    m_settings.nMaxRows = g_nMaxRows = dlg.m_nRows;
    WriteIniString("Setup", "最大行数", std::to_string(dlg.m_nRows).c_str(), Cfg().c_str());
}

void CMainFrame::OnCustomPeriod(UINT)
{
    int* p = m_settings.anPeriodFlex;
    CCustomPeriodDlg dlg(p[0], p[1], p[2], this);
    if (dlg.DoModal() != IDOK)
        return;
    p[0] = dlg.m_nMinutes;
    p[1] = dlg.m_nDays;
    p[2] = dlg.m_nSeconds;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d %d %d", p[0], p[1], p[2]);
    WriteIniString("Setup", "PeriodFlex", buf, Cfg().c_str());
    std::memcpy(m_settings.anPeriodFlexStart, p, sizeof m_settings.anPeriodFlex);
    if (g_pfnSetCustomPeriods)
        g_pfnSetCustomPeriods(p[0], p[1]);
}

void CMainFrame::OnAbout(UINT)
{
    CAboutDlg dlg(m_pLink ? m_pLink->MinVersion() : 0, g_nQhCount, this);
    dlg.DoModal();
}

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

void CMainFrame::StartUpgrade(DWORD)
{
    // the station offers the upgrade at every connection: once a download was kept or refused, only the
    // user's command fetches it again in this run
    if (!m_bUpgradeSuppressed)
        StartUpgradeDownload();
}

void CMainFrame::StartUpgradeDownload()
{
    if (m_bDownloadState || m_pUpgradeBox)
        return;
    // the update installer serves a client the station still accepts, the full one otherwise
    const DWORD minimum = m_pLink ? m_pLink->MinVersion() : 0;
    std::string url = GetPrivateProfileString("System", minimum < 416 ? "DeltaUpdLink" : "UpdateLink", "", Prof());
    if (url.empty() && minimum < 416)
        url = kDefaultDeltaUpdate;
    if (url.empty())
        return;
    m_bDownloadState = 1;
    m_pUpgradeBox = std::make_unique<CWaitDlg>();
    if (m_pUpgradeBox->Create("后台正在下载Velmar升级文件,请稍候...", this)) {
        m_pUpgradeBox->SetProgress(0);
        m_pUpgradeBox->ShowWindow(SW_SHOW);
    }
    m_pUpgrade = std::make_unique<CHttpGet>();
    const HWND hSelf = m_hWnd;
    const bool started = m_pUpgrade->Start(
        url, g_paths.strExeFile.c_str(), m_pLink ? m_pLink->UpgradeDigest() : std::string(),
        m_pLink ? m_pLink->UpgradeSize() : 0,
        [this](std::int64_t done, std::int64_t total) {
            if (m_pUpgradeBox && total > 0)
                m_pUpgradeBox->SetProgress(static_cast<double>(done) / static_cast<double>(total));
        },
        [hSelf](const CHttpGet::Result& r) {
            g_strUpgradeWhy = r.strWhy;
            ::PostMessage(hSelf, WM_STARTUP_STEP, r.bOk ? STEP_UPGRADE_READY : STEP_UPGRADE_FAILED, 0);
        });
    if (!started) {
        g_strUpgradeWhy = "升级地址有误";
        PostMessage(WM_STARTUP_STEP, STEP_UPGRADE_FAILED, 0);
        return;
    }
    m_bDownloadState = 2;
}

void CMainFrame::OnUpgradeCommand(UINT) { StartUpgradeDownload(); }

void CMainFrame::StepUpgradeReady(UINT, LPARAM)
{
    m_bDownloadState = 0;
    m_bUpgradeSuppressed = 1;
    m_pUpgradeBox.reset();
    // the checked file is offered to the user; the program never starts it
    WriteIniString("Setup", "Update", "1", Cfg().c_str());
    m_bUpdatePending = 1;
    AfxMessageBox(("升级文件下载完毕并已通过校验:\n" + std::string(MapPath(g_paths.strExeFile.c_str())) +
                   "\n请退出本程序后运行它安装.")
                      .c_str());
}

void CMainFrame::StepUpgradeFailed(UINT, LPARAM)
{
    m_bDownloadState = 0;
    m_bUpgradeSuppressed = 1;
    m_pUpgradeBox.reset();
    m_pUpgrade.reset();
    AfxMessageBox(g_strUpgradeWhy.empty() ? "升级文件下载失败!"
                                          : ("升级文件下载失败! (" + g_strUpgradeWhy + ")").c_str());
    g_strUpgradeWhy.clear();
}

void CMainFrame::OnHelpPage(UINT id)
{
    for (const HelpPage& h : kHelpPages)
        if (h.id == id) {
            const std::string url = GetPrivateProfileString("Help", h.key, h.url, Prof());
            if (!OpenUrl(url))
                AfxMessageBox(("不能打开网页: " + url).c_str());
            return;
        }
}

void CMainFrame::OnHeaderSettingsFrame(UINT)
{
    if (auto* page = dynamic_cast<CBasePageView*>(GetActiveView()))
        page->HeaderSettings();
}

// ---- dispatch

BOOL CMainFrame::OnToolCommand(UINT id)
{
    using Handler = void (CMainFrame::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_TAB_INSERT, &CMainFrame::OnTabEditCommand},
        {ID_TAB_APPEND, ID_TAB_EDIT, &CMainFrame::OnTabEditCommand},
        {ID_TAB_BAR, &CMainFrame::OnTabBarToggle},
        {ID_HOTKEY_SETTINGS, &CMainFrame::OnHotKeySettings},
        {ID_STOCK_OR_FUTURES_STYLE, &CMainFrame::OnStyleCommand},
        {ID_ROWCOL_SPACE, &CMainFrame::OnRowColSpace},
        {ID_MAX_ROWS, &CMainFrame::OnMaxRows},
        {ID_CUSTOM_PERIOD_SETTINGS, &CMainFrame::OnCustomPeriod},
        {ID_APP_ABOUT, &CMainFrame::OnAbout},
        {ID_MULTI_CONTRACT, &CMainFrame::OnMultiContract},
        {ID_HELP_TOPICS, ID_HELP_SMS, &CMainFrame::OnHelpPage},
        {ID_UPGRADE, &CMainFrame::OnUpgradeCommand},
        {ID_FRAME_HEADER_SETTINGS, &CMainFrame::OnHeaderSettingsFrame},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CMainFrame::OnToolUpdateCmdUI(CCmdUI* pCmdUI)
{
    // chart commands are offered on chart pages only; there the page shows their state
    if (pCmdUI->m_nID == ID_TOGGLE_MINI_TREND || pCmdUI->m_nID == ID_INDICATOR_OVERLAY ||
        pCmdUI->m_nID == ID_CHART_DATA) {
        if (dynamic_cast<IPageSink*>(GetActiveView()))
            return FALSE;
        pCmdUI->Enable(FALSE);
        return TRUE;
    }
    using Handler = void (CMainFrame::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_TAB_BAR, &CMainFrame::UpdateTabBarToggle},
    };
    return CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI) ? TRUE : FALSE;
}
