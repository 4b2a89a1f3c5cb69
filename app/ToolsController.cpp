/*
 * Handles the frame's tools, settings and help commands. It edits the tab bar and saves it to
 * BlkAttr, records hot keys, runs the style, spacing, row and period dialogs and writes their
 * values to the profiles, and opens help pages. It also downloads the upgrade in the background:
 * the result comes back as a WM_STARTUP_STEP message that OnStep sends to the ready or failed
 * handler. OnCommand and OnUpdateCmdUI look ids up in fixed tables and pass anything unmatched to
 * the display handlers.
 */
#include "app/ToolsController.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/NoticeInputDlg.h"
#include "app/ProxyDlg.h"
#include "app/ScreensController.h"
#include "app/SettingsDlgs.h"
#include "app/TabEditDlg.h"
#include "app/WaitDlg.h"
#include "app/WizardChoice.h"
#include "comm/BvComm.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "pages/ContractEntryDlg.h"
#include "pages/Menus.h"
#include "pages/PageDoc.h"
#include "pages/SysControl.h"
#include "pages/core/PageInfo.h"
#include "pages/core/ProgramPaths.h"
#include "quotes/core/ReportRows.h"
#include "platform/core/FileIO.h"
#include "platform/core/HttpGet.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Shell.h"

#include <cstring>
#include <mutex>

// While this is null, OnFormulaManager does nothing.
void (*g_pfnOpenFormulaManager)(CWnd* pFrame) = nullptr;

namespace {

// The station's user id whose notices go to other users (the operator's form of the dialog).
constexpr const char* kNoticeOperatorId = "zurov";

// the frame's three quote popups the tab editor picks from, by their titles
std::array<CMenu*, 3> QuoteMenus(CMenu& bar)
{
    // Titles must match the menu strings exactly. A title that is not found leaves its slot null,
    // and if a title appears twice the later popup wins.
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
    // Searches depth-first through submenus in order and skips separators (id 0).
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
// Each entry's key is looked up in the [Help] section of Prof(); the built-in address is used only
// when the key is absent.
constexpr HelpPage kHelpPages[] = {
    {ID_HELP_TOPICS, "Topics", "https://www.brenvik.com/velmar/help/"},
    {ID_HELP_SITE, "Site", "https://www.brenvik.com/"},
    {ID_HELP_WEB, "Web", "https://www.brenvik.com/velmar/webhelp/"},
    {ID_HELP_TRADER_WEB, "TraderWeb", "https://www.brenvik.com/velmar/trader/"},
    {ID_HELP_SMS, "Sms", "https://www.brenvik.com/sms/"},
};
// the update installer's address when the profile names none
constexpr const char* kDefaultDeltaUpdate = "https://www.brenvik.com/velmar/update/VELM.exe";

} // namespace

CToolsController::CToolsController(CMainFrame& frame, CPageArea& pages) : CFrameController(frame, pages) {}

CToolsController::~CToolsController() = default;

void CToolsController::InitTabBar()
{
    LoadTabs();
    // The bar is shown by default. It is visible only when the user's setting allows it and
    // SetTabBarHidden has not hidden it.
    m_bTabBarShown = GetPrivateProfileInt("Setup", "VmTab", 1, Cfg()) != 0;
    m_frame.ShowControlBar(m_frame.TabBar(), m_bTabBarShown && !m_bTabBarHidden, FALSE);
}

void CToolsController::CloseWindows()
{
    // Drops any running download and its wait box.
    m_pUpgrade.reset();
    m_pUpgradeBox.reset();
}

void CToolsController::TabEditor(int i)
{
    CSwapBar* bar = m_frame.TabBar();
    if (!bar || i < 0 || i >= static_cast<int>(bar->Tabs().size()))
        return;
    // Edits a copy of the tabs and installs it only if the user presses OK.
    std::vector<TabEntry> tabs = bar->Tabs();
    CTabEditDlg dlg(tabs[static_cast<std::size_t>(i)], false, QuoteMenus(m_frame.MainMenu()), &m_frame);
    if (dlg.DoModal() != IDOK)
        return;
    tabs[static_cast<std::size_t>(i)] = dlg.m_tab;
    // the last tab got an item: an empty tab follows for the next one
    if (i + 1 == static_cast<int>(tabs.size()) && dlg.m_tab.dwItem)
        tabs.emplace_back();
    // Installs the tabs, marks them changed and saves them at once.
    bar->SetTabs(std::move(tabs));
    m_bTabsModified = 1;
    SaveTabs();
}

void CToolsController::LoadTabs()
{
    if (m_frame.TabBar())
        m_frame.TabBar()->SetTabs(::LoadTabs(BlkAttr()));
}

void CToolsController::SaveTabs()
{
    if (!m_frame.TabBar())
        return;
    // A failed save shows a message but still clears the changed flag.
    if (!::SaveTabs(m_frame.TabBar()->Tabs(), BlkAttr()))
        ShowSaveFailure("选项卡保存失败!", BlkAttr());
    m_bTabsModified = 0;
}

void CToolsController::OnTabClick(int i, CPoint pt)
{
    if (!m_frame.TabBar() || i < 0 || i >= static_cast<int>(m_frame.TabBar()->Tabs().size()))
        return;
    const TabEntry tab = m_frame.TabBar()->Tabs()[static_cast<std::size_t>(i)];
    // Clicking an empty tab opens the editor instead of running a command.
    if (tab.dwItem == 0) {
        TabEditor(i);
        return;
    }
    m_frame.TabBar()->SetSelected(i);
    // For a submenu tab with no menu handle, the code falls through and posts the item's command
    // like a plain tab.
    if (tab.dwItem & TAB_SUBMENU) {
        MenuBlockEntry* e = nullptr;
        m_frame.Services().Menus().BlockIdToMenuId(tab.dwItem, &e);
        if (CMenu* sub = e ? CMenu::FromHandle(e->hMenu) : nullptr) {
            const CRect r = m_frame.TabBar()->TabRect(i);
            // the left half opens the submenu's first list, the right half pops the submenu up
            if (pt.x <= (r.left + r.right) / 2 - 2) {
                if (const UINT cmd = FirstCommand(sub))
                    m_frame.PostMessage(WM_COMMAND, cmd, 0);
                return;
            }
            POINT sp{pt.x, pt.y};
            m_frame.TabBar()->ClientToScreen(&sp);
            const UINT cmd =
                static_cast<UINT>(sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, sp.x, sp.y, &m_frame));
            // 0 means the menu was dismissed; ids of 200000 and above are not forwarded.
            if (cmd && cmd < 200000)
                m_frame.PostMessage(WM_COMMAND, cmd, 0);
            return;
        }
    }
    // Posted, so the command runs after this click handler returns.
    m_frame.PostMessage(WM_COMMAND, m_frame.Services().Menus().BlockIdToMenuId(tab.dwItem, nullptr), 0);
}

void CToolsController::MarkTabOfPage(const PvInfo& rec)
{
    CSwapBar* bar = m_frame.TabBar();
    if (!bar || rec.wKind != PAGE_REPORT)
        return;
    int mark = -1;
    // Only report pages whose subkind bits 8 to 11 equal LIST_CATEGORY mark a tab; the block id is
    // read little-endian from key bytes 1 to 4.
    if (((rec.dwSubKind >> 8) & 0x0F) == static_cast<DWORD>(LIST_CATEGORY)) {
        const DWORD block = ReadLe<DWORD>(rec.abKey + 1);
        const CMenuSet& menus = m_frame.Services().Menus();
        MenuBlockEntry* shown = nullptr;
        menus.BlockIdToMenuId(block, &shown);
        const std::vector<TabEntry>& tabs = bar->Tabs();
        // A tab that holds the block directly wins over a submenu tab.
        for (std::size_t i = 0; i < tabs.size() && mark < 0; ++i) {
            if (tabs[i].dwItem == block)
                mark = static_cast<int>(i);
        }
        // else a submenu tab whose submenu holds the list
        for (std::size_t i = 0; i < tabs.size() && mark < 0 && shown; ++i) {
            if (!(tabs[i].dwItem & TAB_SUBMENU))
                continue;
            MenuBlockEntry* e = nullptr;
            menus.BlockIdToMenuId(tabs[i].dwItem & ~TAB_SUBMENU, &e);
            if (e && e->hMenu == shown->hMenu)
                mark = static_cast<int>(i);
        }
    }
    // Any other page leaves mark at -1, which clears the selection; SetSelected runs only on a
    // change.
    if (mark != bar->Selected())
        bar->SetSelected(mark);
}

void CToolsController::OnTabRightClick(int i, CPoint pt)
{
    // Remembers the tab so that OnTabEditCommand, reached through OnCommand once the user picks
    // from the menu, knows which tab to change.
    m_nTabRightClick = i;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, ID_TAB_INSERT, "插入");
    menu.AppendMenu(MF_STRING, ID_TAB_APPEND, "追加");
    menu.AppendMenu(MF_STRING, ID_TAB_DELETE, "删除");
    menu.AppendMenu(MF_STRING, ID_TAB_EDIT, "修改");
    POINT sp{pt.x, pt.y};
    m_frame.TabBar()->ClientToScreen(&sp);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, sp.x, sp.y, &m_frame);
}

void CToolsController::OnTabEditCommand(UINT id)
{
    const int i = m_nTabRightClick;
    // The stored index is checked again because the tabs may have changed since the right click.
    if (!m_frame.TabBar() || i < 0 || i >= static_cast<int>(m_frame.TabBar()->Tabs().size()))
        return;
    if (id == ID_TAB_EDIT) {
        TabEditor(i);
        return;
    }
    std::vector<TabEntry> tabs = m_frame.TabBar()->Tabs();
    if (id == ID_TAB_INSERT)
        tabs.insert(tabs.begin() + i, TabEntry{});
    else if (id == ID_TAB_APPEND)
        tabs.emplace_back();
    else if (id == ID_TAB_DELETE) {
        tabs.erase(tabs.begin() + i);
        // Deleting the only tab leaves one empty tab, so the bar is never empty.
        if (tabs.empty())
            tabs.emplace_back();
    }
    // The selection is cleared because inserting or deleting shifts the tab indexes.
    m_frame.TabBar()->SetSelected(-1);
    m_frame.TabBar()->SetTabs(std::move(tabs));
    m_bTabsModified = 1;
    SaveTabs();
}

void CToolsController::OnTabBarToggle(UINT)
{
    m_bTabBarShown = !m_bTabBarShown;
    // Saves the setting as "1" or "0" under VmTab, the key InitTabBar reads.
    WriteIniString("Setup", "VmTab", m_bTabBarShown ? "1" : "0", Cfg().c_str());
    m_frame.ShowControlBar(m_frame.TabBar(), m_bTabBarShown && !m_bTabBarHidden, FALSE);
}

void CToolsController::UpdateTabBarToggle(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bTabBarShown ? 1 : 0); }

void CToolsController::SetTabBarHidden(BOOL bHidden)
{
    // Separate from the user's setting; the bar shows only when both allow it.
    m_bTabBarHidden = bHidden ? 1 : 0;
    if (m_frame.TabBar())
        m_frame.ShowControlBar(m_frame.TabBar(), m_bTabBarShown && !m_bTabBarHidden, FALSE);
}

void CToolsController::OnHotKeySettings(UINT)
{
    CTabEditDlg dlg(TabEntry{}, true, QuoteMenus(m_frame.MainMenu()), &m_frame);
    // Nothing is saved unless an item was picked and a key was typed.
    if (dlg.DoModal() != IDOK || !dlg.m_dwPicked || dlg.m_strHotKey.empty())
        return;
    const DWORD item = dlg.m_dwPicked;
    // The [HotKey] key is the item id in decimal: item 1234, no name, menu text "Abc" and key "61"
    // write 1234=Abc 61.
    WritePrivateProfileString("HotKey", std::to_string(item),
                              HotKeyValue(dlg.m_strName, dlg.m_strPicked, dlg.m_strHotKey), BlkAttr());
    // the keyboard wizard lists the key at once
    bool known = false;
    // The two lists run in parallel; the loop stops at the shorter one and updates every entry
    // that matches.
    for (std::size_t k = 0;
         k < m_frame.Services().Menus().m_aHotKeyIds.size() && k < m_frame.Services().Menus().m_aHotKeyTexts.size();
         ++k)
        if (m_frame.Services().Menus().m_aHotKeyIds[k] == item) {
            m_frame.Services().Menus().m_aHotKeyTexts[k] = dlg.m_strHotKey;
            known = true;
        }
    if (!known) {
        m_frame.Services().Menus().m_aHotKeyIds.push_back(item);
        m_frame.Services().Menus().m_aHotKeyTexts.push_back(dlg.m_strHotKey);
    }
}

void CToolsController::ChooseStyle(BOOL bAtStartup)
{
    // At startup the dialog appears only when no tab style is stored (-1).
    if (bAtStartup && StoredTabStyle(BlkAttr()) != -1)
        return;
    CStyleDlg dlg(&m_frame);
    if (dlg.DoModal() != IDOK)
        return;
    if (ApplyTabStyle(dlg.m_nTabStyle, m_frame.Services().Paths().strMenuCfg.c_str(), BlkAttr())) {
        // A new tab set is flagged, the selection is cleared and the tabs are loaded again from
        // the file ApplyTabStyle wrote.
        m_bTabSetReplaced = 1;
        if (m_frame.TabBar())
            m_frame.TabBar()->SetSelected(-1);
        LoadTabs();
    }
    // A startup choice of window style 0 makes the first predefined screen the startup screen.
    if (bAtStartup && dlg.m_nWindowStyle == 0 && !m_frame.Screens().PredefinedScreens().empty())
        WritePrivateProfileString("System", "启动屏幕", m_frame.Screens().PredefinedScreens().front(), Prof());
}

void CToolsController::OnStyleCommand(UINT) { ChooseStyle(FALSE); }

void CToolsController::OnRowColSpace(UINT)
{
    CRowColSpaceDlg dlg(m_frame.Settings().nRowSpace, m_frame.Settings().nColSpace, &m_frame);
    if (dlg.DoModal() != IDOK)
        return;
    const bool rows = dlg.m_nRowSpace != m_frame.Settings().nRowSpace,
               cols = dlg.m_nColSpace != m_frame.Settings().nColSpace;
    // Nothing is written or laid out again when both values are unchanged.
    if (!rows && !cols)
        return;
    if (rows) {
        // Row spacing also goes to the display services; column spacing is kept only in the frame
        // settings.
        m_frame.Settings().nRowSpace = m_frame.Services().Display().nRowSpace = dlg.m_nRowSpace;
        WriteIniString("Setup", "行间隔", std::to_string(dlg.m_nRowSpace).c_str(), Cfg().c_str());
    }
    if (cols) {
        m_frame.Settings().nColSpace = dlg.m_nColSpace;
        WriteIniString("Setup", "ColSpace", std::to_string(dlg.m_nColSpace).c_str(), Cfg().c_str());
    }
    // every page lays itself out again; no history is recorded for it
    m_pages.RelayoutListPages();
}

void CToolsController::OnMaxRows(UINT)
{
    CMaxRowsDlg dlg(m_frame.Settings().nMaxRows, &m_frame);
    // Values outside 25 to 99 are dropped without a message.
    if (dlg.DoModal() != IDOK || dlg.m_nRows < 25 || dlg.m_nRows > 99)
        return;
    m_frame.Settings().nMaxRows = m_frame.Services().Display().nMaxRows = dlg.m_nRows;
    WriteIniString("Setup", "最大行数", std::to_string(dlg.m_nRows).c_str(), Cfg().c_str());
}

void CToolsController::OnCustomPeriod(UINT)
{
    int* p = m_frame.Settings().anPeriodFlex;
    CCustomPeriodDlg dlg(p[0], p[1], p[2], &m_frame);
    if (dlg.DoModal() != IDOK)
        return;
    p[0] = dlg.m_nMinutes;
    p[1] = dlg.m_nDays;
    p[2] = dlg.m_nSeconds;
    char buf[48];
    // Saved as three numbers in the order minutes, days, seconds.
    std::snprintf(buf, sizeof buf, "%d %d %d", p[0], p[1], p[2]);
    WriteIniString("Setup", "PeriodFlex", buf, Cfg().c_str());
    // The start copy gets the same three values; the hook receives only minutes and days.
    std::memcpy(m_frame.Settings().anPeriodFlexStart, p, sizeof m_frame.Settings().anPeriodFlex);
    if (g_pfnSetCustomPeriods)
        g_pfnSetCustomPeriods(p[0], p[1]);
}

void CToolsController::OnAbout(UINT)
{
    // Without a link, the version shown is 0.
    CAboutDlg dlg(m_frame.Link() ? m_frame.Link()->MinVersion() : 0, m_frame.Services().Securities().nQhCount,
                  &m_frame);
    dlg.DoModal();
}

void CToolsController::StartUpgradeDownload()
{
    // m_bDownloadState is 0 when idle, 1 while starting and 2 while running. An open wait box also
    // blocks a second download.
    if (m_bDownloadState || m_pUpgradeBox)
        return;
    // the update installer serves a client the station still accepts, the full one otherwise
    const DWORD minimum = m_frame.Link() ? m_frame.Link()->MinVersion() : 0;
    // When the link's minimum version is below 416, the DeltaUpdLink address is used, with a
    // built-in default. Otherwise UpdateLink is used, with no default, so an empty value ends the
    // attempt here.
    std::string url = GetPrivateProfileString("System", minimum < 416 ? "DeltaUpdLink" : "UpdateLink", "", Prof());
    if (url.empty() && minimum < 416)
        url = kDefaultDeltaUpdate;
    if (url.empty())
        return;
    m_bDownloadState = 1;
    m_pUpgradeBox = std::make_unique<CWaitDlg>();
    // The wait box is shown only if it was created; the download goes ahead either way.
    if (m_pUpgradeBox->Create("后台正在下载Velmar升级文件,请稍候...", &m_frame)) {
        m_pUpgradeBox->SetProgress(0);
        m_pUpgradeBox->ShowWindow(SW_SHOW);
    }
    m_pUpgrade = std::make_unique<CHttpGet>();
    // The completion callback captures only the window handle and posts a step message, so the
    // result is handled through OnStep in the frame's message loop.
    const HWND hSelf = m_frame.GetSafeHwnd();
    const bool started = m_pUpgrade->Start(
        url, m_frame.Services().Paths().strExeFile.c_str(),
        m_frame.Link() ? m_frame.Link()->UpgradeDigest() : std::string(),
        m_frame.Link() ? m_frame.Link()->UpgradeSize() : 0,
        [this](std::int64_t done, std::int64_t total) {
            // A total of 0 or less leaves the progress bar as it is.
            if (m_pUpgradeBox && total > 0)
                m_pUpgradeBox->SetProgress(static_cast<double>(done) / static_cast<double>(total));
        },
        [this, hSelf](const CHttpGet::Result& r) {
            // The reason is stored before the message is posted, so StepUpgradeFailed can show it.
            m_strUpgradeWhy = r.strWhy;
            ::PostMessage(hSelf, WM_STARTUP_STEP, r.bOk ? STEP_UPGRADE_READY : STEP_UPGRADE_FAILED, 0);
        });
    // A failed start reports itself through the same failed step; the state stays 1 until that
    // handler sets it back to 0.
    if (!started) {
        m_strUpgradeWhy = "升级地址有误";
        m_frame.PostMessage(WM_STARTUP_STEP, STEP_UPGRADE_FAILED, 0);
        return;
    }
    m_bDownloadState = 2;
}

void CToolsController::OnUpgradeCommand(UINT) { StartUpgradeDownload(); }

void CToolsController::StepUpgradeReady(UINT, LPARAM)
{
    m_bDownloadState = 0;
    // Stops StartUpgrade from starting the download again on later connections.
    m_bUpgradeSuppressed = 1;
    m_pUpgradeBox.reset();
    // the checked file is offered to the user; the program never starts it
    WriteIniString("Setup", "Update", "1", Cfg().c_str());
    m_frame.m_bUpdatePending = 1;
    AfxMessageBox(("升级文件下载完毕并已通过校验:\n" +
                   std::string(MapPath(m_frame.Services().Paths().strExeFile.c_str())) + "\n请退出本程序后运行它安装.")
                      .c_str());
}

void CToolsController::StepUpgradeFailed(UINT, LPARAM)
{
    m_bDownloadState = 0;
    m_bUpgradeSuppressed = 1;
    m_pUpgradeBox.reset();
    m_pUpgrade.reset();
    // The reason, when there is one, is shown in brackets after the message and then cleared for
    // the next try.
    AfxMessageBox(m_strUpgradeWhy.empty() ? "升级文件下载失败!"
                                          : ("升级文件下载失败! (" + m_strUpgradeWhy + ")").c_str());
    m_strUpgradeWhy.clear();
}

void CToolsController::OnHelpPage(UINT id)
{
    for (const HelpPage& h : kHelpPages)
        if (h.id == id) {
            const std::string url = GetPrivateProfileString("Help", h.key, h.url, Prof());
            // If the page cannot be opened, the message shows the address that was tried.
            if (!OpenUrl(url))
                AfxMessageBox(("不能打开网页: " + url).c_str());
            return;
        }
}

void CToolsController::OnHeaderSettingsFrame(UINT)
{
    // Only pages derived from CBasePageView have header settings; any other view ignores the
    // command.
    if (auto* page = dynamic_cast<CBasePageView*>(m_pages.ActiveView()))
        page->HeaderSettings();
}

void CToolsController::StartUpgrade()
{
    // the station offers the upgrade at every connection: once a download was kept or refused, only the
    // user's command fetches it again in this run
    if (!m_bUpgradeSuppressed)
        StartUpgradeDownload();
}

void CToolsController::OnCommSettings(UINT)
{
    // the link's own options dialog over the market-data stations; the login reads them anew
    BVSetCommOptions("行情主站", m_frame.GetSafeHwnd());
}

void CToolsController::OnProxySettings(UINT)
{
    CProxyDlg dlg(Prof(), &m_frame);
    dlg.DoModal();
}

void CToolsController::OnUserNotice(UINT)
{
    CMarketLink* link = m_frame.Link();
    // The dialog opens in operator form (1) only when the link's user id equals kNoticeOperatorId.
    CNoticeInputDlg dlg(link && link->UserId() == kNoticeOperatorId ? 1 : 0, &m_frame);
    // Without a link the dialog is still shown, but nothing is sent.
    if (dlg.DoModal() != IDOK || dlg.m_strText.empty() || !link)
        return;
    CView* pView = m_pages.ActiveView();
    link->SendUserNotice(dlg.m_strText, dlg.m_strUser, pView ? pView->GetSafeHwnd() : 0);
}

void CToolsController::OnFormulaManager(UINT)
{
    if (g_pfnOpenFormulaManager)
        g_pfnOpenFormulaManager(&m_frame);
}

// the association dialog over the key the report list left (the list puts its row there first)
void CToolsController::OnCompoundAssoc(UINT) { m_frame.PostStartupStep(STEP_COMPOUND_ASSOC, 0); }

void CToolsController::OnBlockSettingsCommand(UINT) { m_frame.OpenBlockSettings(); }

void CToolsController::OnNewBlankBlock(UINT)
{
    // the new block gets its item in the block menus at once
    if (g_pfnNewBlankBlock && g_pfnNewBlankBlock(&m_frame))
        m_frame.Services().Menus().RebuildUserBlockMenu(m_frame.Services().Paths());
}

void CToolsController::OnArbContractA(UINT)
{
    // the status-bar entry whose menu this is
    if (m_frame.m_nStatusMenuEntry >= 0 && m_frame.m_nStatusMenuEntry < 3) {
        const StatusQuoteEntry& e = m_frame.Services().StatusQuotes().aStatusQuotes[m_frame.m_nStatusMenuEntry];
        // The contract is 10 bytes: 7 key bytes, a 2-byte code index (a negative index becomes 0)
        // and a final 0. The tables' lock is held while the index is read.
        std::memcpy(DialogChoices().ArbContracts()[0], e.abKey, 7);
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        const WORD index = e.nCodeIndex >= 0 ? static_cast<WORD>(e.nCodeIndex) : WORD{0};
        std::memcpy(DialogChoices().ArbContracts()[0] + 7, &index, 2);
        DialogChoices().ArbContracts()[0][9] = 0;
    }
    // The entry is reset whether or not it was used, so a later command without a new status menu
    // copies nothing.
    m_frame.m_nStatusMenuEntry = -1;
}

void CToolsController::OnCodeFlag(UINT) { KeyboardWizard().bCodeFlag = !KeyboardWizard().bCodeFlag; }

void CToolsController::UpdateCodeFlag(CCmdUI* pCmdUI) { pCmdUI->SetCheck(KeyboardWizard().bCodeFlag ? 1 : 0); }

BOOL CToolsController::OnCommand(UINT id, LPARAM)
{
    using Handler = void (CToolsController::*)(UINT);
    // Each handler receives the id, so one handler can serve several entries, as OnTabEditCommand
    // and OnBlockSettingsCommand do.
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_TAB_INSERT, &CToolsController::OnTabEditCommand},
        {ID_TAB_APPEND, ID_TAB_EDIT, &CToolsController::OnTabEditCommand},
        {ID_TAB_BAR, &CToolsController::OnTabBarToggle},
        {ID_HOTKEY_SETTINGS, &CToolsController::OnHotKeySettings},
        {ID_STOCK_OR_FUTURES_STYLE, &CToolsController::OnStyleCommand},
        {ID_ROWCOL_SPACE, &CToolsController::OnRowColSpace},
        {ID_MAX_ROWS, &CToolsController::OnMaxRows},
        {ID_CUSTOM_PERIOD_SETTINGS, &CToolsController::OnCustomPeriod},
        {ID_APP_ABOUT, &CToolsController::OnAbout},
        {ID_HELP_TOPICS, ID_HELP_SMS, &CToolsController::OnHelpPage},
        {ID_UPGRADE, &CToolsController::OnUpgradeCommand},
        {ID_FRAME_HEADER_SETTINGS, &CToolsController::OnHeaderSettingsFrame},
        {ID_COMM_SETTINGS, &CToolsController::OnCommSettings},
        {ID_PROXY_SETTINGS, &CToolsController::OnProxySettings},
        {ID_USER_NOTICE, &CToolsController::OnUserNotice},
        {ID_FORMULA_MANAGER, &CToolsController::OnFormulaManager},
        {ID_COMPOUND_ASSOC, &CToolsController::OnCompoundAssoc},
        {ID_USER_BLOCK_SETTINGS, &CToolsController::OnBlockSettingsCommand},
        {ID_BLOCK_SETTINGS_ADMIN, &CToolsController::OnBlockSettingsCommand},
        {ID_BLOCK_NEW, &CToolsController::OnNewBlankBlock},
        {ID_ARB_CONTRACT_A, &CToolsController::OnArbContractA},
        {ID_CODE_FLAG, &CToolsController::OnCodeFlag},
    };
    if (CallIdHandler(kCommands, this, id, id))
        return TRUE;
    // Commands not in the table go to the display handlers.
    return OnDisplayCommand(id);
}

BOOL CToolsController::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    using Handler = void (CToolsController::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_TAB_BAR, &CToolsController::UpdateTabBarToggle},
        {ID_CODE_FLAG, &CToolsController::UpdateCodeFlag},
    };
    if (CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI))
        return TRUE;
    return OnDisplayUpdateCmdUI(pCmdUI);
}

BOOL CToolsController::OnStep(UINT code, LPARAM lParam)
{
    using Handler = void (CToolsController::*)(UINT, LPARAM);
    static constexpr IdHandler<Handler> kSteps[] = {
        {STEP_UPGRADE_FAILED, &CToolsController::StepUpgradeFailed},
        {STEP_UPGRADE_READY, &CToolsController::StepUpgradeReady},
    };
    // STEP_FLAG is masked off for the lookup, but the handler gets the full code.
    return CallIdHandler(kSteps, this, code & ~STEP_FLAG, code, lParam) ? TRUE : FALSE;
}
