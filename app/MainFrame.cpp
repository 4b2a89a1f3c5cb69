/*
 * Builds and runs the program's main window. The constructor makes the page area and the
 * controllers over it; their order in m_aControllers is the order in which commands, command-state
 * queries and startup steps are offered before the frame's own tables. OnCreate sets g_pMainFrame,
 * creates menus, bars, viewers, the communication library, the market link and the trade desk,
 * loads formulas and user files, and posts STEP_FRAME_READY so startup continues through
 * WindowProc. A one-second timer drives the link, the tabs and the page ticks. Closing runs in
 * stages (exit dialog, trade logout, closing links, WM_FRAME_DESTROY), and the destructor saves
 * the user files once and clears the global hooks.
 */
#include "app/MainFrame.h"
#include "platform/core/Clock.h"
#include "pages/core/TechDrawPool.h"
#include "app/AlertDlgs.h"
#include "app/WaitDlg.h"
#include "app/MultiContractDlg.h"
#include "app/WatchSettingDlg.h"
#include "platform/core/HttpGet.h"
#include "app/CommOptionsDlg.h"
#include "app/DownloadProgressDlg.h"
#include "market/AfterHoursTransfer.h"
#include "app/NoticeInputDlg.h"
#include "app/ProxyDlg.h"

#include "app/App.h"
#include "app/NewsController.h"
#include "app/PageArea.h"
#include "app/PagesController.h"
#include "app/ScreensController.h"
#include "app/ToolsController.h"
#include "app/TradeDeskController.h"
#include "app/AlertsController.h"
#include "app/DownloadController.h"
#include "app/BlankView.h"
#include "app/BvSplitWnd.h"
#include "pages/CodeInputDlg.h"
#include "market/CareList.h"
#include "app/ColorSetDlg.h"
#include "market/ColumnDefs.h"
#include "market/Crc32.h"
#include "app/ExitDlg.h"
#include "quotes/core/PriceAlerts.h"
#include "app/FrameBars.h"
#include "app/InfoViewDlg.h"
#include "platform/ui/MeasureDlg.h"
#include "pages/core/NewsStore.h"
#include "market/FutVariety.h"
#include "market/InstallKey.h"
#include "market/Log.h"
#include "market/PageViewRegistry.h"
#include "trading/Des.h"
#include "app/LoginDlg.h"
#include "app/MenusFrame.h"
#include "app/MessageBoxDlg.h"
#include "app/PageKinds.h"
#include "pages/ContractEntryDlg.h"
#include "market/Utils.h"
#include "pages/PageDoc.h"
#include "market/StatusBarQuotes.h"
#include "market/MarketData.h"
#include "pages/SysControl.h"
#include "app/WizardChoice.h"
#include "app/TradeDesk.h"
#include "formula/FormulaFiles.h"
#include "pages/BasePageView.h"
#include "pages/core/PageInfo.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "comm/BvComm.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Set in OnCreate once the base window exists, and cleared by the destructor only while it still
// names this frame. Code that reaches the frame through it must accept null.
CMainFrame* g_pMainFrame = nullptr;
// ApplyListSettings calls it with the two flexible periods, when something has set it.
void (*g_pfnSetCustomPeriods)(int minutes, int days) = nullptr;

namespace {

// The home folder, the config file and the profile as std::string, ready for joining with file
// names.
std::string Home() { return ProgramPaths().strHomeDir.c_str(); }
std::string Cfg() { return ProgramPaths().strCfgFile.c_str(); }
std::string Prof() { return ProgramPaths().strProfile.c_str(); }

// a failed save leaves the old file whole; the failure goes to the log
void LogTraceFailure(const std::string& name) { WriteLog(("保存失败: " + name).c_str()); }

// the user files the frame loads at creation and saves when it goes: name, head size, record size
struct UserFileDef {
    const char* name;
    std::size_t head;
    std::size_t record;
};
// Loaded in this order in OnCreate into m_aUserFiles from the home folder; SaveUserFiles writes
// each back under the same name. The last three have no head bytes.
const UserFileDef kUserFiles[] = {
    {"Cvi.dat", 1261, 1317}, {"TorPanhou.dat", 1261, 1277}, {"TorTick.dat", 1261, 1277}, {"TorZoushi.dat", 1261, 1277},
    {"FormWid.dat", 0, 14},  {"FmFldBlk.dat", 0, 4},        {"FmFld.dat", 0, 356},
};

// The order matters: OnCreate styles panes 0..2 as fields, 3 and 4 with icons and 5 as fill, and
// SetIndicators is told there are six.
const UINT kIndicators[] = {ID_PANE_QUOTE1, ID_PANE_QUOTE2,    ID_PANE_QUOTE3,
                            ID_PANE_COMMHQ, ID_PANE_COMMTRADE, ID_PANE_CLOCK};

} // namespace

// bNoSave becomes the dialog's 1/0 flag. The result is what the dialog left in m_bResult, which
// OnClose compares with EXIT_CANCEL and EXIT_SAVE_SCREEN.
int RunExitDialog(BYTE bDownloadState, bool bNoSave)
{
    CExitDlg dlg(bDownloadState, bNoSave ? 1 : 0, AfxGetMainWnd());
    dlg.DoModal();
    return dlg.m_bResult;
}

// The page area comes first, because each controller is built over it.
CMainFrame::CMainFrame(const CPageServices& services)
    : CGivenServices(services), m_wndStatusBar(services.StatusQuotes(), services.Market())
{
    m_pPageArea = std::make_unique<CPageArea>(*this, Services());
    m_pNews = std::make_unique<CNewsController>(*this, *m_pPageArea);
    m_pDownload = std::make_unique<CDownloadController>(*this, *m_pPageArea);
    m_pAlerts = std::make_unique<CAlertsController>(*this, *m_pPageArea);
    m_pTradeDeskCommands = std::make_unique<CTradeDeskController>(*this, *m_pPageArea);
    m_pTools = std::make_unique<CToolsController>(*this, *m_pPageArea);
    m_pScreens = std::make_unique<CScreensController>(*this, *m_pPageArea);
    m_pPages = std::make_unique<CPagesController>(*this, *m_pPageArea);
    // the tab bar marks the tab of the page each switch shows
    m_pPageArea->fnPageShown = [this](const PvInfo& rec) { m_pTools->MarkTabOfPage(rec); };
    // Routing order: pages, screens, tools, news, download, alerts, trade desk. The first
    // controller that takes a command ends the search.
    m_aControllers = {m_pPages.get(),  m_pScreens.get(),          m_pTools.get(), m_pNews.get(), m_pDownload.get(),
                      m_pAlerts.get(), m_pTradeDeskCommands.get()};
    // the trading-time tables and night varieties come first: the security tables use them
    m_nStockCode = static_cast<int>(GetPrivateProfileInt("System", "Stock_Code", 0, Home() + "duZezera.ini"));
    LoadTradeTimes(Home() + "JyTime.cfg");
    LoadNightVarieties(Home() + "NightTrade.cfg");
}

// The hooks that point at this frame go first. The user files are saved while the global still
// names the frame, then the page area, the poster, the market subscriptions and the link are let
// go, and the trade desk's day files are saved last. SaveUserFiles does nothing when creation
// never finished or a save already ran.
CMainFrame::~CMainFrame()
{
    FlushLogRepeats();
    if (g_pMainFrame == this)
        g_pfnShowSystemMessage = nullptr;
    SetQuoteResubscribeHandler(nullptr);
    SaveUserFiles();
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
    if (::FrameServices() == this)
        SetFrameServices(nullptr);
    // the splitters keep the page area's state while their windows go; the frame's hooks go now
    m_pPageArea->Detach();
    BVSetPoster(nullptr);
    Services().Market().Unsubscribe(this);
    Services().Market().Unsubscribe(&m_afterPagesQuotes);
    m_pLink.reset();
    DestroyKeyboardWizardBar();
    if (m_pTradeDesk)
        m_pTradeDesk->m_core.SaveDayFiles();
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Set right after the base window exists, so the steps below and anything they call can reach
    // the frame through the global.
    g_pMainFrame = this;
    // The trade ini path is fixed under home before m_settings.Read takes it.
    m_strTradeIni = Home() + "VuZoved.ini";
    // the per-install value and the group-account files' key derived from it; the shell folders
    InitInstallKeyAndShellFolders(
        [](const BYTE key[8], const BYTE in[8], BYTE out[8]) { DesEncryptEcb(in, 8, key, out); });
    EnableDocking(CBRS_ALIGN_ANY);
    m_abTaBase = ReadTaBaseCfg(Home() + "TaBaseCfg.dat");
    Crc32_InitTable();

    // colours: the defaults, then the scheme of the profile (relative to the program directory
    // when it does not exist as given)
    Services().SysControl().Load(Services());
    // A scheme name that is not an existing file is tried again under the home folder. The default
    // is the home folder's default.clr.
    std::string scheme = GetPrivateProfileString("System", "颜色文件", Home() + "default.clr", Prof());
    if (!FileExists(scheme))
        scheme = Home() + scheme;
    m_pTools->SetColorFile(scheme);

    // The settings are read before the bars, since the quick-order bar's visibility and the list
    // settings come from them.
    m_settings.Read(Cfg(), m_strTradeIni, Prof());

    // menus before the bars so that the menu bar is laid out first
    RegisterFrameMenuResource();
    if (!m_menu.LoadMenu(IDR_MAINFRAME))
        return -1;

    // Six panes from kIndicators, with the style value passed as given; any failure aborts
    // creation.
    if (!m_wndStatusBar.Create(this, 0x50008200, ID_INFO_STATUS_BAR) || !m_wndStatusBar.SetIndicators(kIndicators, 6))
        return -1;
    // Panes 0..2 lose SBPS_NOBORDERS and fill, and pane 2 also stretches. The two link panes get
    // icons and the clock pane fills.
    for (int i = 0; i < 3; ++i) {
        UINT style = m_wndStatusBar.GetPaneStyle(i) & ~SBPS_NOBORDERS;
        style |= SBPS_FILL;
        if (i == 2)
            style |= SBPS_STRETCHED;
        m_wndStatusBar.SetPaneStyle(i, style);
    }
    m_wndStatusBar.SetPaneStyle(3, m_wndStatusBar.GetPaneStyle(3) | SBPS_ICON);
    m_wndStatusBar.SetPaneStyle(4, m_wndStatusBar.GetPaneStyle(4) | SBPS_ICON);
    m_wndStatusBar.SetPaneStyle(5, m_wndStatusBar.GetPaneStyle(5) | SBPS_FILL);
    m_wndStatusBar.Tick();
    if (!CreateDrawToolBars())
        return -1;
    if (!CreateTabBars())
        return -1;

    // the trading defaults of the futures varieties, extended after each futures init
    LoadFutureVarieties(Services().Market(), Home() + kFutVarietyFile);
    LoadExchangeTable();
    CreateKeyboardWizardBar(this);
    // the information viewer lives as long as the frame, hidden until something is shown
    m_pInfoView = std::make_unique<CInfoViewDlg>();
    if (!m_pInfoView->Create(this))
        m_pInfoView.reset();
    m_pTipWnd = std::make_unique<CMeasureDlg>();
    if (!m_pTipWnd->Create(this))
        m_pTipWnd.reset();

    // the communication library with the full profile path; its events go to the market-data
    // service as "BV Message", which hands them to the link
    if (!BVDllInit(Prof().c_str()))
        return -1;
    BVSetOptionsDialog(&ShowCommOptions);
    // The link takes the market data, the status quotes, this frame and the profile path.
    m_pLink = std::make_unique<CMarketLink>(Services().Market(), Services().StatusQuotes(), this, Prof());
    // the list of the last session shows while the station is reached
    m_pLink->SetCachedTablesFirst(true);
    m_pTradeDesk = std::make_unique<CTradeDesk>(Services().Market(), m_hWnd, m_strTradeIni.c_str(),
                                                Services().Paths().strTradeDir.c_str());
    m_pLink->LoadStationRelations();

    // the quote-table columns; a line out of its place is fatal, as the tables cannot be trusted
    Services().Columns() = LoadColumnDefs(Services().Paths().strTblColCfg.c_str(), Cfg());
    // A bad column line shows the message and posts WM_CLOSE with m_bClosing set, so OnClose skips
    // the exit dialog. Creation itself carries on.
    if (Services().Columns().nBadLine >= 0) {
        AfxMessageBox("行情字段配置文件有误!");
        m_bClosing = 1;
        PostMessage(WM_CLOSE);
    }
    // The handle is captured by value for the resubscribe hook, which runs on the trading side's
    // thread and only posts STEP_RESUBSCRIBE to the frame's queue.
    const HWND hSelf = m_hWnd;
    Services().Market().InstallPoster();
    Services().Market().Subscribe(this);
    Services().Market().Subscribe(&m_afterPagesQuotes, CMarketData::Turn::AfterOthers);

    // text files ("免责声明" and the like) show in the frame's system-message window
    g_pfnShowSystemMessage = [](const char* text, const char* title, int flag) {
        if (g_pMainFrame)
            g_pMainFrame->ShowSystemMessage(text ? text : "", title ? title : "", flag);
    };
    // the trading side's thread asks for a new subscription through the frame's own queue
    SetQuoteResubscribeHandler([hSelf] { ::PostMessage(hSelf, WM_STARTUP_STEP, STEP_RESUBSCRIBE, 0); });

    // The menus are built from the paths and the news and screens menus are added, before the
    // finished menu is set on the frame.
    Services().Menus().BuildMenus(Services().Paths(), &m_menu);
    m_pNews->BuildNewsMenu();
    m_pScreens->BuildScreensMenu();
    SetMenu(&m_menu);

    // the formula categories and catalogue must be sound; the store loads what it can and its
    // reports go to the trace log
    SetFormulaProgressSink([](int level, int module, int place, const std::string& text) {
        LogTrace(level, module, place, text.c_str());
    });
    {
        // Every message is shown, even when loading succeeded; only a failed load aborts creation.
        std::vector<std::string> messages;
        const bool ok = LoadFormulaFiles(Home(), Prof(), m_formerConfig, m_pFormulas, messages);
        for (const std::string& m : messages)
            AfxMessageBox(m.c_str());
        if (!ok)
            return -1;
    }

    // settings other parts read
    ReadFrameStartSettings(Services().Paths(), Services().Display(), Prof(), Services().Paths().strDataDir.c_str());
    // what saves cut short by a kill left behind (the formula store has settled its own by now)
    g_pfnFileLog = [](const char* text) { WriteLog(text); };
    RemoveInterruptedSaves(ProgramStoreFiles(Home(), Services().Paths().strDataDir.c_str(),
                                             Services().Paths().strQhDataDir.c_str(), Services().Paths().strInfoDir));
    // A missing ex-rights file that cannot be made or read back aborts creation.
    if (!OpenFhkgFiles(Services().Paths().strInfoDir)) {
        AfxMessageBox("无法打开Fhkg文件！");
        return -1;
    }

    // Each file is loaded with its head and record sizes and kept in order for SaveUserFiles.
    for (const UserFileDef& d : kUserFiles) {
        HeadRecordFile f;
        f.strName = d.name;
        f.nHead = d.head;
        f.nRecord = d.record;
        f.Load(Home() + d.name);
        m_aUserFiles.push_back(std::move(f));
    }
    m_pAlerts->CreateAlertWindows();
    ApplyListSettings();
    // the status bar's watched securities
    LoadCarePz(Services().StatusQuotes(), Cfg());
    // the drawings' index (a damaged pool tells the user and is left alone)
    Services().DrawPool().LoadIndex(Home() + "TechDraw.idx", Home() + "TechDraw.dat");
    Services().DrawPool().m_nToolContinuous = static_cast<DWORD>(m_settings.nToolDraw);
    FormerChoices().nFenShiTuMa = m_settings.nFenShiTuMa;
    m_aStationPartner = ReadStationPartners(Prof());

    // a downloaded upgrade that was not installed yet
    if (GetPrivateProfileInt("Setup", "Update", 0, Cfg()) == 1 && FileExists(Services().Paths().strExeFile.c_str())) {
        // the program never starts an installer: the question says where the file lies, so the user
        // can run it after this program has closed
        const std::string file = MapPath(Services().Paths().strExeFile.c_str());
        const size_t slash = file.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
        const std::string ask =
            "发现未安装的升级文件:\n" + file + "\n所在文件夹: " + folder + "\n现在退出本程序, 去运行它安装吗?";
        // Yes clears the pending flag and the Update key, posts WM_CLOSE with closing set, and
        // returns at once, skipping the icon, the grid columns, the timer and the ready step.
        // m_bCreated is still set, so the user files are saved. No leaves the key as it is and
        // marks the upgrade pending.
        if (AfxMessageBox(ask.c_str(), MB_YESNO) == IDYES) {
            m_bUpdatePending = 0;
            WriteIniString("Setup", "Update", "0", Cfg().c_str());
            m_bClosing = 1;
            PostMessage(WM_CLOSE);
            m_bCreated = true;
            return 0;
        }
        m_bUpdatePending = 1;
    }

    // the program's own small icon, when one lies beside it
    if (FileExists(Home() + "VmClient.ico") && GetWidget())
        GetWidget()->setWindowIcon(QIcon(QString::fromStdString(MapPath(Home() + "VmClient.ico"))));
    m_gridCols.Load(std::string(Services().Paths().strTradeDir2.c_str()) + "GridColInfo.dat");
    // Set to -1 before the first step; OnClose sets it to 1.
    m_nReconnectState = -1;
    // The ready step arrives after OnCreate has returned, through WindowProc and OnStartupStep,
    // when the window is fully made.
    PostMessage(WM_STARTUP_STEP, STEP_FRAME_READY, 0);
    // The one-second timer that OnTimer handles.
    SetTimer(FRAME_TIMER_ID, 1000);
    // From here on, SaveUserFiles writes.
    m_bCreated = true;
    RecalcLayout();
    return 0;
}

// main and mainText are parallel arrays of 18 entries. Separators keep their empty text and get no
// label. A failed create or button set makes OnCreate fail.
BOOL CMainFrame::CreateDrawToolBars()
{
    static const UINT main[] = {
        ID_CONNECT_SERVER, ID_DISCONNECT_SERVER, ID_SEPARATOR,    ID_PERIOD_TREND, ID_PERIOD_1MIN,      ID_PERIOD_5MIN,
        ID_PERIOD_15MIN,   ID_PERIOD_30MIN,      ID_PERIOD_60MIN, ID_PERIOD_DAY,   ID_PERIOD_WEEK,      ID_PERIOD_MONTH,
        ID_SEPARATOR,      ID_COLOR_SETTINGS,    ID_SPLIT_SCREEN, ID_SEPARATOR,    ID_BIG_ORDER_DETAIL, ID_APP_EXIT};
    static const char* const mainText[] = {"连接",   "断开",   "",       "分时", "1分钟", "5分钟",
                                           "15分钟", "30分钟", "60分钟", "日线", "周线",  "月线",
                                           "",       "颜色",   "屏幕",   "",     "大单",  "退出"};
    if (!m_wndDrawBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS, CRect(), ID_DRAW_TOOLBAR) ||
        !m_wndDrawBar.SetButtons(main, static_cast<int>(std::size(main))))
        return FALSE;
    for (int i = 0; i < static_cast<int>(std::size(main)); ++i)
        if (main[i] != ID_SEPARATOR)
            m_wndDrawBar.SetButtonText(i, mainText[i]);
    // the chart's drawing commands: stop, every tool, delete all, hide/show and the settings
    static const UINT tools[] = {ID_DRAW_STOP,
                                 ID_DRAW_SEGMENT,
                                 ID_DRAW_LINE,
                                 ID_DRAW_RAY,
                                 ID_DRAW_RECT,
                                 ID_DRAW_PARALLEL,
                                 ID_DRAW_GOLDEN,
                                 ID_DRAW_GANN,
                                 ID_DRAW_SPEED,
                                 ID_DRAW_CHANNEL,
                                 ID_DRAW_ELLIPSE,
                                 ID_DRAW_GOLDEN_CIRCLES,
                                 ID_DRAW_GOLDEN_VERTICALS,
                                 ID_DRAW_CYCLE,
                                 ID_DRAW_FIBONACCI,
                                 ID_DRAW_HLINE,
                                 ID_DRAW_VLINE,
                                 ID_DRAW_RISE_MARK,
                                 ID_DRAW_FALL_MARK,
                                 ID_DRAW_TEXT,
                                 ID_DRAW_DELETE_ALL,
                                 ID_DRAW_HIDE,
                                 ID_DRAW_SETTINGS};
    static const char* const toolText[] = {"停止", "线段", "直线", "射线", "矩形", "平行", "黄金", "甘氏",
                                           "阻速", "回归", "椭圆", "同心", "黄竖", "周期", "费氏", "水平",
                                           "竖直", "上涨", "下跌", "文字", "全删", "隐藏", "设置"};
    // Keeps the two tool tables the same length, so every button gets its label.
    static_assert(std::size(tools) == std::size(toolText));
    if (!m_wndDrawTools.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_TOOLTIPS, CRect(),
                                 ID_DRAW_TOOLS_BAR) ||
        !m_wndDrawTools.SetButtons(tools, static_cast<int>(std::size(tools))))
        return FALSE;
    for (int i = 0; i < static_cast<int>(std::size(tools)); ++i)
        m_wndDrawTools.SetButtonText(i, toolText[i]);
    m_wndDrawTools.SetWindowText("画线工具");
    // The tools bar docks on the left, so its buttons are stacked.
    if (auto* t = qobject_cast<QToolBar*>(m_wndDrawTools.GetWidget()))
        t->setOrientation(Qt::Vertical);
    RecalcLayout();
    return TRUE;
}

BOOL CMainFrame::CreateTabBars()
{
    m_pTabBar = std::make_unique<CSwapBar>();
    if (!m_pTabBar->Create(this, IDD_TAB_BAR))
        return FALSE;
    // Tab clicks go to the tools controller, with left and right clicks handled apart.
    m_pTabBar->m_fnClick = [this](int i, CPoint pt, bool bRight) {
        if (bRight)
            m_pTools->OnTabRightClick(i, pt);
        else
            m_pTools->OnTabClick(i, pt);
    };
    m_pQuickOrderBar = std::make_unique<CQuickOrderBar>();
    if (!m_pQuickOrderBar->Create(this))
        return FALSE;
    // the bar's order goes to the trading side once its window is there; before, it does nothing
    m_pQuickOrderBar->m_fnOrder = [this](UINT button, int lots, BYTE options) {
        if (m_pTradeBar)
            m_pTradeBar->QuickOrderEntry(button, lots, options);
    };
    m_pTools->InitTabBar();
    // The quick-order bar's visibility follows bKsxdBar without a relayout here.
    ShowControlBar(m_pQuickOrderBar.get(), m_settings.bKsxdBar != 0, FALSE);
    return TRUE;
}

// Copies row spacing and the row limit into the display settings that the pages read.
void CMainFrame::ApplyListSettings()
{
    Services().Display().nRowSpace = m_settings.nRowSpace;
    Services().Display().nMaxRows = m_settings.nMaxRows;
    if (g_pfnSetCustomPeriods)
        g_pfnSetCustomPeriods(m_settings.anPeriodFlex[0], m_settings.anPeriodFlex[1]);
}

// Rebuilds the table from the menu file's two sections, pairing keys and values by position up to
// the shorter list. "Stock" values are decimal numbers. "交易所" values must hold a word and then a
// hex number, and lines without both are skipped: "X 1A" gives 26. Each number is stored as a
// byte, and the key, the name, as a GBK field.
void CMainFrame::LoadExchangeTable()
{
    std::vector<ExchangeEntry>& exchanges = Services().FrameTables().aExchange;
    exchanges.clear();
    const std::string menu = Services().Paths().strMenuCfg.c_str();
    auto add = [&exchanges](int number, const std::string& name) {
        ExchangeEntry e{};
        e.bNumber = static_cast<BYTE>(number);
        // the record holds GBK: 15 GBK bytes and the terminator
        Utf8ToField(name, e.szName, sizeof e.szName);
        exchanges.push_back(e);
    };
    std::vector<std::string> k = IniSectionKeys("Stock", menu), v = IniSectionValues("Stock", menu);
    for (std::size_t i = 0; i < k.size() && i < v.size(); ++i)
        add(std::atoi(v[i].c_str()), k[i]);
    k = IniSectionKeys("交易所", menu);
    v = IniSectionValues("交易所", menu);
    for (std::size_t i = 0; i < k.size() && i < v.size(); ++i) {
        char word[64];
        unsigned int n = 0;
        if (std::sscanf(v[i].c_str(), "%63s%x", word, &n) == 2)
            add(static_cast<int>(n), k[i]);
    }
}

// The closing flag makes OnClose skip the exit dialog.
void CMainFrame::CloseWithoutAsking()
{
    m_bClosing = 1;
    PostMessage(WM_CLOSE);
}

void CMainFrame::OnClose()
{
    // The close is refused while a print preview shows.
    if (m_bInPrintPreview) {
        AfxMessageBox("请先退出打印预览!");
        return;
    }
    if (!m_bClosing) {
        // nothing to keep when the one page shown is the blank page (a single list is a screen too)
        const bool blankOnly =
            m_pDoc && m_pDoc->GetViewCount() == 1 && dynamic_cast<CBlankView*>(m_pDoc->GetViews().front());
        // Only a close not yet marked as closing asks the user. Cancel stops there, and the save
        // choice stores the start screen first.
        int r = RunExitDialog(m_pTools->DownloadState(), blankOnly);
        if (r == EXIT_CANCEL)
            return;
        if (r == EXIT_SAVE_SCREEN)
            m_pScreens->SaveStartScreen();
    }
    m_bClosing = 1;
    // the trading accounts log out first; the trade bar closes the frame again once they have
    if (m_pTradeBar && !m_bTradeCloseAsked) {
        // m_bTradeCloseAsked lets the second pass go on. When PrepareClose returns false, the
        // close continues at once.
        m_bTradeCloseAsked = 1;
        if (m_pTradeBar->PrepareClose())
            return;
    }
    // The timer stops, trading shuts down, reconnecting stops, and the frame's own windows close
    // before the links do.
    KillTimer(FRAME_TIMER_ID);
    if (m_pTradeBar)
        m_pTradeBar->Shutdown();
    m_nReconnectState = 1;
    if (m_pLink)
        m_pLink->StopReconnecting();
    m_pServerMsg.reset();
    for (auto& w : m_apSystemMsg)
        w.reset();
    m_pBlockSetDlg.reset();
    m_pAlerts->CloseWindows();
    m_pPages->CloseWindows();
    m_pTools->CloseWindows();
    // the library reports when every link is closed; the frame goes then
    if (!m_pLink || !BVCloseAll(m_hWnd))
        DestroyWindow();
}

// WindowProc handles WM_FRAME_DESTROY with DestroyWindow.
void CMainFrame::CloseFrame()
{
    // the library reports from inside this frame's own message handling: go once it has returned
    if (m_hWnd)
        PostMessage(WM_FRAME_DESTROY);
}

// Runs once, and only after OnCreate got far enough to set m_bCreated. The draw-pool and chart
// choices are copied back into the settings before they are written. A failed file is logged and
// the rest are still saved.
void CMainFrame::SaveUserFiles()
{
    if (m_bSaved || !m_bCreated)
        return;
    m_bSaved = true;
    m_settings.nToolDraw = static_cast<int>(Services().DrawPool().m_nToolContinuous);
    m_settings.nFenShiTuMa = FormerChoices().nFenShiTuMa;
    m_settings.WriteBack(Cfg(), m_strTradeIni, Prof());
    SaveCarePzIfChanged(Services().StatusQuotes(), Cfg());
    if (PriceAlerts().bDirty && !SavePriceAlerts(PriceAlerts().aAlerts, Home() + "PredictAlert.dat"))
        LogTraceFailure("PredictAlert.dat");
    m_pNews->SaveNews();
    Services().Menus().FreeMenus(Services().Paths());
    for (const HeadRecordFile& f : m_aUserFiles)
        if (!f.Save(Home() + f.strName))
            LogTraceFailure(f.strName);
    if (!Services().DrawPool().SaveIndex())
        LogTraceFailure("TechDraw.idx");
    if (!m_gridCols.Save(std::string(Services().Paths().strTradeDir2.c_str()) + "GridColInfo.dat"))
        LogTraceFailure("GridColInfo.dat");
}

// Other timer ids are ignored. m_tmExit, when set, closes without asking at the first tick at or
// after it, and is cleared so it fires once. The page views are walked over a copy, so a tick that
// changes the document's views does not disturb the loop.
void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != FRAME_TIMER_ID)
        return;
    const std::time_t now = ClockNow();
    if (m_pLink)
        m_pLink->OnTimer(now);
    if (m_tmExit && now >= m_tmExit) {
        m_tmExit = 0;
        CloseWithoutAsking();
    }
    if (m_pTabBar)
        m_pTabBar->Tick(now);
    UpdateLinkPane();
    // every page view's per-second tick
    if (m_pDoc)
        for (CView* v : std::vector<CView*>(m_pDoc->GetViews()))
            if (auto* page = dynamic_cast<CBasePageView*>(v))
                page->OnTimerTick(now);
}

// Skips work when the lamp state is unchanged and the bar has more than three panes. Otherwise the
// link pane's popout style is set while the link is up and cleared while it is down.
void CMainFrame::UpdateLinkPane()
{
    const BYTE on = m_pLink && m_pLink->IsConnected();
    if (on == m_bLinkLamp && m_wndStatusBar.GetCount() > 3)
        return;
    m_bLinkLamp = on;
    int i = m_wndStatusBar.CommandToIndex(ID_PANE_COMMHQ);
    if (i >= 0) {
        UINT style = m_wndStatusBar.GetPaneStyle(i);
        m_wndStatusBar.SetPaneStyle(i, on ? style | SBPS_POPOUT : style & ~SBPS_POPOUT);
    }
}

void CMainFrame::RefreshStatusQuotes() { m_wndStatusBar.ShowQuotes(); }

void CMainFrame::BindStatusQuotes(bool bStocks)
{
    ::BindStatusQuotes(Services().StatusQuotes(), Services().Securities(), bStocks);
    RefreshStatusQuotes();
}

void CMainFrame::OnQuotesChanged(const CQuoteChanges&, SecurityTableViews&)
{
    RefreshStatusQuotes();
    UpdateLinkPane();
}

void CMainFrame::OnQuotesShownByPages()
{
    RunPriceAlerts();
    if (m_pTradeBar)
        m_pTradeBar->OnQuotesPushed();
}

// Hands a station answer to the view that owns the token, through the market data.
bool CMainFrame::DeliverToView(TOKEN32 view, const CBvEvent& ev) { return Services().Market().DeliverAnswer(view, ev); }

void CMainFrame::OnLinkEvent()
{
    EndTransferOnDrop();
    UpdateLinkPane();
    // once the link is up and the station's init answers are in, those pages ask again
    // (a screen restored from the last session's tables at start, a page opened during a reconnection)
    if (!m_aAskedWithoutLink.empty() && m_pLink && m_pLink->IsConnected() && m_pLink->InitRequestTime() == 0 &&
        !m_bClosing)
        RequestAllPages();
}

CView* (*g_pfnCreateTechPage)(const BYTE* key7, int period) = nullptr;

// The active view takes the security when it is an IPageSink and accepts it. Otherwise a fresh
// K-line record is switched to: periods 4..15 set its sub-kind, and others, such as -1 from
// OnChar, keep the record's default. Returns false without a page creator or a split window.
bool CMainFrame::OpenTechPage(const BYTE* key7, int period)
{
    if (auto* sink = dynamic_cast<IPageSink*>(m_pPageArea->ActiveView()); sink && sink->SetPageSecurity(key7, period)) {
        // the chart page follows the security itself; its pane's record follows too
        if (CBvSplitWnd* leaf = m_pPageArea->ActiveLeaf())
            std::memcpy(leaf->GetPaneInfo()->pvShown.abKey, key7, 7);
        return true;
    }
    if (!g_pfnCreateTechPage || !m_pPageArea->SplitWnd())
        return false;
    PvInfo rec = FreshPvInfo();
    rec.wKind = PAGE_KLINE;
    std::memcpy(rec.abKey, key7, 7);
    if (period >= 4 && period <= 15)
        rec.dwSubKind = static_cast<DWORD>(period);
    return m_pPageArea->SwitchPage(&rec);
}

// A function-local static, so the factory exists on first use, whichever code sets or reads it
// first.
static TradeBarFactory& TradeBarFactoryRef()
{
    static TradeBarFactory f;
    return f;
}
void SetTradeBarFactory(TradeBarFactory factory) { TradeBarFactoryRef() = std::move(factory); }
const TradeBarFactory& GetTradeBarFactory() { return TradeBarFactoryRef(); }

// Made once, and only when a factory is set and the trade desk exists; otherwise the result is
// null.
ITradeBarWindow* CMainFrame::MakeTradeBar()
{
    if (!m_pTradeBar && GetTradeBarFactory() && m_pTradeDesk)
        m_pTradeBar = GetTradeBarFactory()(*this, Services());
    return m_pTradeBar.get();
}

CView* (*g_pfnCreateStartPage)() = nullptr;
CWnd* (*g_pfnCreateCompoundFieldDlg)(CWnd* owner) = nullptr;

// Only a dialog that was made and is visible counts; a hidden one gives null.
CWnd* CMainFrame::CompoundFieldDialog() const
{
    return m_pCompoundFieldDlg && m_pCompoundFieldDlg->GetSafeHwnd() && m_pCompoundFieldDlg->IsWindowVisible()
               ? m_pCompoundFieldDlg.get()
               : nullptr;
}

void CMainFrame::OnConnectServer(UINT)
{
    if (m_pLink)
        m_pLink->OnConnectServer();
    UpdateLinkPane();
}

void CMainFrame::OnDisconnectServer(UINT)
{
    if (m_pLink)
        m_pLink->OnDisconnect();
    UpdateLinkPane();
}

void CMainFrame::OnAppExit(UINT) { PostMessage(WM_CLOSE); }

void CMainFrame::StartUpgrade(DWORD) { m_pTools->StartUpgrade(); }

void CMainFrame::RunPriceAlerts() { m_pAlerts->RunPriceAlerts(); }

bool CMainFrame::IsDownloadWindowOpen() { return m_pDownload->IsWindowOpen(); }
void CMainFrame::EndTransferOnDrop() { m_pDownload->EndTransferOnDrop(); }

bool CMainFrame::RequestNewsText(DWORD id, CWnd* pView) { return m_pNews->RequestNewsText(id, pView); }

// Offers the id to each controller in order; the first that takes it ends the search. The two
// methods below do the same for command states and startup steps.
BOOL CMainFrame::RouteCommand(UINT id, LPARAM lParam)
{
    for (CFrameController* c : m_aControllers)
        if (c->OnCommand(id, lParam))
            return TRUE;
    return FALSE;
}

BOOL CMainFrame::RouteUpdateCmdUI(CCmdUI* pCmdUI)
{
    for (CFrameController* c : m_aControllers)
        if (c->OnUpdateCmdUI(pCmdUI))
            return TRUE;
    return FALSE;
}

BOOL CMainFrame::RouteStep(UINT code, LPARAM lParam)
{
    for (CFrameController* c : m_aControllers)
        if (c->OnStep(code, lParam))
            return TRUE;
    return FALSE;
}

// Controllers get every command first, and only then do the wizard choice and the frame's table.
// The wizard choice clears the typed code before applying the choice from lParam. A range entry
// covers ID_WINDOW_SIZE..ID_WINDOW_MOVE.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (RouteCommand(id, lParam))
        return TRUE;
    if (id == ID_WIZARD_CHOICE) { // the choice comes in lParam
        m_strTyped.clear();
        ApplyWizardChoice(this, lParam);
        return TRUE;
    }
    using Handler = void (CMainFrame::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_CONNECT_SERVER, &CMainFrame::OnConnectServer},
        {ID_DISCONNECT_SERVER, &CMainFrame::OnDisconnectServer},
        {ID_APP_EXIT, &CMainFrame::OnAppExit},
        {ID_INFO_STATUS_BAR, &CMainFrame::OnStatusBarToggle},
        {ID_DRAW_TOOLBAR, &CMainFrame::OnDrawToolsToggle},
        {ID_SHOW_DRAW_TOOLBAR, &CMainFrame::OnDrawToolsToggle},
        {ID_WINDOW_MAXIMIZE, &CMainFrame::OnWindowMaximize},
        {ID_WINDOW_MINIMIZE, &CMainFrame::OnWindowMinimize},
        {ID_WINDOW_RESTORE, &CMainFrame::OnWindowRestore},
        // nothing of their own
        {ID_WINDOW_SIZE, ID_WINDOW_MOVE, &CMainFrame::OnNoOwnCommand},
        {ID_SPLIT_SCREEN, &CMainFrame::OnNoOwnCommand},
        {ID_ABOUT_ORDER_LIBRARY, &CMainFrame::OnNoOwnCommand},
        {ID_SCREEN_NO_OP, &CMainFrame::OnNoOwnCommand},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

void CMainFrame::OnStatusBarToggle(UINT) { ShowControlBar(&m_wndStatusBar, !m_wndStatusBar.IsWindowVisible(), FALSE); }

void CMainFrame::UpdateStatusBarToggle(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_wndStatusBar.IsWindowVisible() ? 1 : 0); }

// 窗口 › 画线工具栏 and "选择画线工具": the drawing tools' bar shown or hidden
void CMainFrame::OnDrawToolsToggle(UINT) { ShowControlBar(&m_wndDrawTools, !m_wndDrawTools.IsWindowVisible(), FALSE); }

void CMainFrame::UpdateDrawToolsToggle(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_wndDrawTools.IsWindowVisible() ? 1 : 0); }

// "屏幕划分" (panes are split by dragging) and "关于闪电下单动态库" have no action of their own: they
// show as unavailable
void CMainFrame::UpdateSplitScreen(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

// Connect is available without a link or while it is down; disconnect only while it is up.
void CMainFrame::UpdateConnectServer(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_pLink || !m_pLink->IsConnected()); }

void CMainFrame::UpdateDisconnectServer(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pLink && m_pLink->IsConnected()); }

void CMainFrame::UpdateEnabledPane(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CMainFrame::UpdateLinkStatePane(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_pLink && m_pLink->IsConnected() ? 1 : 0);
}

// Controllers first, then the frame's table, then the base class. The pane ids keep the status-bar
// panes enabled, and the link pane is also checked while connected.
BOOL CMainFrame::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    if (RouteUpdateCmdUI(pCmdUI))
        return TRUE;
    using Handler = void (CMainFrame::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_CONNECT_SERVER, &CMainFrame::UpdateConnectServer},
        {ID_DISCONNECT_SERVER, &CMainFrame::UpdateDisconnectServer},
        {ID_INFO_STATUS_BAR, &CMainFrame::UpdateStatusBarToggle},
        {ID_DRAW_TOOLBAR, &CMainFrame::UpdateDrawToolsToggle},
        {ID_SHOW_DRAW_TOOLBAR, &CMainFrame::UpdateDrawToolsToggle},
        {ID_SPLIT_SCREEN, &CMainFrame::UpdateSplitScreen},
        {ID_ABOUT_ORDER_LIBRARY, &CMainFrame::UpdateSplitScreen},
        {ID_PANE_QUOTE1, ID_PANE_QUOTE3, &CMainFrame::UpdateEnabledPane},
        {ID_PANE_CLOCK, &CMainFrame::UpdateEnabledPane},
        {ID_PANE_COMMHQ, &CMainFrame::UpdateLinkStatePane},
        {ID_PANE_COMMTRADE, &CMainFrame::UpdateEnabledPane},
        {ID_WINDOW_MAXIMIZE, &CMainFrame::UpdateUnlessMaximized},
        {ID_WINDOW_SIZE, ID_WINDOW_MOVE, &CMainFrame::UpdateUnlessMaximized},
        {ID_WINDOW_RESTORE, &CMainFrame::UpdateWindowRestore},
        {ID_WINDOW_MINIMIZE, &CMainFrame::UpdateWindowMinimize},
    };
    if (CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI))
        return TRUE;
    return CFrameWnd::OnUpdateCmdUI(pCmdUI);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_STARTUP_STEP:
        return OnStartupStep(wParam, lParam);
    case WM_BEEP_REQUEST:
        // The beep posted by RequestBeep, silenced by bSoundOff.
        if (!m_settings.bSoundOff)
            Beep(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_FRAME_DESTROY:
        DestroyWindow();
        return 0;
    case WM_TRANSFER_END:
        m_pDownload->OnTransferEnd();
        return 0;
    case WM_CODE_INPUT_NOTICE:
        // notices of the code-input dialog carry small values, never a block: nothing to free
        return 0;
    case WM_KEYDOWN:
        // the keys the pages leave to the frame
        if (m_pPageArea->OnPageKey(static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_PAGE_COMMAND:
        m_pPageArea->RunPageCommand(static_cast<PageCommand>(wParam));
        return 0;
    case WM_TRADE_NOTICE:
        return m_pTradeDeskCommands->OnTradeNotice(wParam, lParam);
    case WM_PERIOD_SWITCH:
        m_pPageArea->OnPeriodSwitch(lParam);
        return 0;
    case WM_SIZE:
        // Keeps the size type only as 0, 1 or 2, with any other type counted as 0. The message
        // still reaches the base class.
        m_nSizeType = static_cast<UINT>(wParam) <= 2 ? static_cast<UINT>(wParam) : 0;
        break;
    default:
        break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

IPageCommands* CMainFrame::PageCommands() { return m_pPageArea.get(); }

// Routes a character through OnChar as if it were typed on the frame.
void CMainFrame::TypeOnFrame(UINT ch) { OnChar(ch, 1, 0); }

// Digits collect up to six and a seventh is dropped. Enter with a code clears it and the keyboard
// input, then opens the K-line page of the first security whose key bytes 1..6 equal the code; a
// shorter code matches nothing. Escape clears the code. Every other character, digits and an Enter
// with nothing typed included, also goes to the keyboard wizard.
void CMainFrame::OnChar(UINT nChar, UINT, UINT)
{
    // a typed code ended by Enter opens the security's K-line page
    if (nChar >= '0' && nChar <= '9' && m_strTyped.size() < 6)
        m_strTyped.push_back(static_cast<char>(nChar));
    if (nChar == VK_RETURN && !m_strTyped.empty()) {
        std::string code = m_strTyped;
        m_strTyped.clear();
        ClearKeyboardInput();
        for (int i = 0; i < Services().Securities().nStockCount; ++i)
            if (code.size() == 6 && std::memcmp(Services().Securities().pStockCode[i].abKey + 1, code.data(), 6) == 0) {
                OpenTechPage(Services().Securities().pStockCode[i].abKey, -1);
                break;
            }
        return;
    }
    if (nChar == VK_ESCAPE)
        m_strTyped.clear();
    // typing on the frame opens the keyboard wizard with the character typed
    KeyboardWizardChar(nChar);
}

bool CMainFrame::RunLoginDialog(LoginData& d) { return RunMarketLogin(Prof(), this, d); }

// Replaces any earlier box; a failed create leaves none.
void CMainFrame::ShowConnectBox(const std::string& text, bool progress)
{
    m_pConnectDlg = std::make_unique<CConnectDlg>();
    if (!m_pConnectDlg->Create(text.c_str(), progress, m_hWnd)) {
        m_pConnectDlg.reset();
        return;
    }
    m_pConnectDlg->ShowWindow(SW_SHOW);
}

void CMainFrame::SetConnectBoxText(const std::string& text)
{
    if (HasConnectBox())
        m_pConnectDlg->SetText(text.c_str());
}

void CMainFrame::SetConnectProgress(double fraction)
{
    if (HasConnectBox())
        m_pConnectDlg->SetProgress(fraction);
}

void CMainFrame::CloseConnectBox() { m_pConnectDlg.reset(); }

// a box the user closed counts as gone
bool CMainFrame::HasConnectBox() { return m_pConnectDlg && !m_pConnectDlg->IsClosedByUser(); }

// An empty caption is passed as null.
bool CMainFrame::AskYesNo(const std::string& text, const std::string& caption)
{
    return MessageBox(text.c_str(), caption.empty() ? nullptr : caption.c_str(), MB_YESNO) == IDYES;
}

void CMainFrame::ShowMessage(const std::string& text, const std::string& caption)
{
    MessageBox(text.c_str(), caption.empty() ? nullptr : caption.c_str(), MB_OK);
}

// The old window goes first, and a failed create leaves none.
void CMainFrame::ShowServerMessage(const std::string& title, const std::string& text, int style)
{
    // one modeless window, replaced by the next notice: the link's handler never waits on a box
    m_pServerMsg.reset();
    auto dlg = std::make_unique<CMessageBoxDlg>(title, text, style);
    if (!dlg->Create(nullptr))
        return;
    dlg->ShowWindow(SW_SHOW);
    m_pServerMsg = std::move(dlg);
}

// A visible current window with the same text takes nothing new, and a hidden one is freed. The
// next slot is the one after the current, skipped once when it is visible: with the current at 0
// and slot 1 visible, slot 2 is replaced. An empty title becomes 系统消息, and flag 0 becomes style 4.
void CMainFrame::ShowSystemMessage(const std::string& text, const std::string& title, int flag)
{
    // a ring of three windows: a new text goes into the next one, so the last texts stay readable
    auto shown = [&](int i) {
        const auto& w = m_apSystemMsg[i];
        return w && w->GetSafeHwnd() && w->IsWindowVisible();
    };
    auto& cur = m_apSystemMsg[m_nSystemMsg];
    if (cur && cur->GetSafeHwnd()) {
        if (!cur->IsWindowVisible())
            cur.reset();
        else if (cur->Text() == text)
            return;
    }
    int next = (m_nSystemMsg + 1) % 3;
    if (shown(next))
        next = (next + 1) % 3;
    m_nSystemMsg = next;
    m_apSystemMsg[next].reset();
    auto dlg = std::make_unique<CMessageBoxDlg>(title.empty() ? "系统消息" : title, text, flag ? flag : 4);
    if (!dlg->Create(nullptr))
        return;
    dlg->ShowWindow(SW_SHOW);
    m_apSystemMsg[next] = std::move(dlg);
}

// Only slots 0..2; a slot without a window gives null.
CMessageBoxDlg* CMainFrame::SystemMessageWindow(int i) const
{
    if (i < 0 || i > 2)
        return nullptr;
    const auto& w = m_apSystemMsg[i];
    return w && w->GetSafeHwnd() ? w.get() : nullptr;
}

CMessageBoxDlg* CMainFrame::ServerMessageWindow() const
{
    return m_pServerMsg && m_pServerMsg->GetSafeHwnd() ? m_pServerMsg.get() : nullptr;
}

CMessageBoxDlg* CMainFrame::SystemMessageWindow() const { return SystemMessageWindow(m_nSystemMsg); }

void CMainFrame::PostStep(int step) { PostMessage(WM_STARTUP_STEP, static_cast<WPARAM>(step), 0); }
void CMainFrame::PostCommand(UINT id) { PostMessage(WM_COMMAND, id, 0); }

// Returns false only without a link. While disconnected, each asking token is noted once so
// OnLinkEvent can have those pages ask again; the request still goes to the link either way.
bool CMainFrame::SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId)
{
    if (!m_pLink)
        return false;
    if (!m_pLink->IsConnected() && view &&
        std::find(m_aAskedWithoutLink.begin(), m_aAskedWithoutLink.end(), view) == m_aAskedWithoutLink.end())
        m_aAskedWithoutLink.push_back(view);
    m_pLink->SendRequest(packet, len, view, pageId);
    return true;
}

void CMainFrame::PostStartupStep(int step, LPARAM arg) { PostMessage(WM_STARTUP_STEP, static_cast<WPARAM>(step), arg); }
void CMainFrame::RequestBeep() { PostMessage(WM_BEEP_REQUEST, 0, 0); }
int CMainFrame::ShowF10Info(const BYTE* key7, CWnd* pOwner) { return ::ShowF10Info(this, key7, pOwner); }

void CMainFrame::ShowStockInfoList(const BYTE* key7, const std::vector<InfoItem>& items, int selected, CWnd* pOwner,
                                   int kind)
{
    if (InfoView())
        InfoView()->ShowStockInfoList(key7, items, selected, pOwner, kind);
}

bool OpenFhkgFiles(const std::string& dir)
{
    // the ex-rights files of both exchanges: made empty when missing, so that the charts find them
    MakeDirs(dir);
    // Each of the four files must read back; the first failure returns false, and OnCreate then
    // ends.
    for (const char* name : {"FhkgSh.dat", "FhkgSh.Idx", "FhkgSz.dat", "FhkgSz.Idx"}) {
        std::string bytes;
        if ((!FileExists(dir + name) && !WriteFileAtomic(dir + name, {})) || !ReadFileBytes(dir + name, bytes))
            return false;
    }
    return true;
}
CCodeInputDlg* CMainFrame::FrameCodeInput() { return ::FrameCodeInput(); }
const STOCKCODE* CMainFrame::WizardChoiceCode() const { return KeyboardWizard().pChoiceCode; }
void CMainFrame::TakeWizardChoiceCode() { KeyboardWizard().pChoiceCode = nullptr; }

void CMainFrame::SetLinkMode(int type)
{
    KeyboardWizard().nChoiceType = type;
    KeyboardWizard().nLinkMode = type; // the frame's Enter and F1/F2 read the link mode
}

// Null without a trade desk.
CTradeCore* CMainFrame::TradeCore() { return m_pTradeDesk ? &m_pTradeDesk->m_core : nullptr; }

void CMainFrame::ForwardTradeHost(ITradeHost* host)
{
    if (m_pTradeDesk)
        m_pTradeDesk->m_host.SetForward(host);
}

CDialog* (*g_pfnCreateBlockSetDlg)(CWnd* pFrame) = nullptr;
bool (*g_pfnNewBlankBlock)(CWnd* pFrame) = nullptr;

// Only one window at a time. A window from the factory that has no handle is freed at once.
void CMainFrame::OpenBlockSettings()
{
    if (m_pBlockSetDlg || !g_pfnCreateBlockSetDlg)
        return;
    m_pBlockSetDlg.reset(g_pfnCreateBlockSetDlg(this));
    if (m_pBlockSetDlg && !m_pBlockSetDlg->GetSafeHwnd())
        m_pBlockSetDlg.reset();
}

void CMainFrame::CloseBlockSettings() { m_pBlockSetDlg.reset(); }
