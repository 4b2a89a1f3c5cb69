// The one main window: builds every setting, user file, bar and menu at creation, owns the
// market-data link (whose events reach it through the market-data service, not through this window),
// lays out the bars and the page area, runs the start-up steps and the one-second timer, asks before
// closing, and writes back what changed when it goes. Its commands, menu states and steps are routed to
// the controllers of their areas (app/*Controller.h); it keeps only the link, window and bar commands
// itself. The class spans MainFrame.cpp, MainFramePages.cpp (its side of the page area, CPageArea) and MainFrameSteps.cpp (the
// posted steps).
#pragma once
#include "pages/MainFrameFiles.h"
#include "market/MarketData.h"
#include "market/MarketLink.h"
#include "app/StatusBar.h"
#include "pages/FrameServices.h"
#include "pages/PageServices.h"
#include "pages/TradeBarWindow.h"
#include "formula/FormerConfig.h"
#include "market/PageRecords.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>

class CBvSplitWnd;
class CPageArea;
class CConnectDlg;
class CMessageBoxDlg;
class CFormulaStore;
struct CTradeDesk;
class CPageDoc;
class CSwapBar;
class CInfoViewDlg;
class CMeasureDlg;
class CDialog;
class CQuickOrderBar;
class CFrameController;
class CNewsController;
class CPagesController;
class CScreensController;
class CToolsController;
class CTradeDeskController;
class CAlertsController;
class CDownloadController;

// results of the exit confirmation
enum ExitChoice { EXIT_CANCEL = 0, EXIT_QUIT = 1, EXIT_SAVE_SCREEN = 2 };
// runs the exit confirmation dialog: "退出" quits, "保存后退出" saves the screen and quits
// (offered unless bNoSave), "取消" stays
int RunExitDialog(BYTE bDownloadState, bool bNoSave);

class CMainFrame : public CFrameWnd,
                   public ILinkHost,
                   public IFrameServices,
                   public IQuoteSubscriber,
                   public CGivenServices {
public:
    ITradeBarWindow* TradeBar() const { return m_pTradeBar.get(); }
    // the trade bar, made (hidden) when there is none yet; null without a maker or a desk
    ITradeBarWindow* MakeTradeBar();
    ITradeBarWindow* TradeBarWindow() override { return m_pTradeBar.get(); }
    // Closes the orderly way without the exit question (a scheduled exit, the end of an unattended run).
    void CloseWithoutAsking();
    // the program's bundle, which the frame hands every page it places
    explicit CMainFrame(const CPageServices& services);
    ~CMainFrame() override;

    // steps of the creation that can fail make it return -1
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnClose() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnStartupStep(WPARAM wParam, LPARAM lParam);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    BOOL CreateDrawToolBars();
    void LoadExchangeTable();
    // the three status quote panes from the current tables
    void RefreshStatusQuotes();
    void BindStatusQuotes(bool bStocks);
    // writes back the changed settings and the user files (the destructor's work)
    void SaveUserFiles();

    // ILinkHost
    DWORD WindowToken() override { return m_hWnd; }
    bool RunLoginDialog(LoginData& d) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void PostStep(int step) override;
    void PostCommand(UINT id) override;
    void OnLinkEvent() override;
    // IQuoteSubscriber: after a push, the status-bar quotes and the link pane before the pages, the
    // price alerts and the trade bar after them (the pages hear of it from the service themselves)
    void OnQuotesChanged(const CQuoteChanges& changes, SecurityTableViews& views) override;
    // an answer to the view of the token, through the market-data service
    bool DeliverToView(TOKEN32 view, const CBvEvent& ev);
    WORD PaneCodeOf(TOKEN32 view) override;
    // opens the K-line page of a security (or switches the open one to it); false without a page maker
    bool OpenTechPage(const BYTE* key7, int period);
    void OnTablesReady() override { RefreshStatusQuotes(); }
    // every other request waits while the after-hours download's window is open
    bool IsDownloadWindowOpen() override;
    // a drop the user did not ask for ends a download under way
    void EndTransferOnDrop();
    bool RequestNewsText(DWORD id, CWnd* pView) override;
    // ID_USER_BLOCK_SETTINGS and ID_BLOCK_SETTINGS_ADMIN: the block settings window, made once while it exists
    void OpenBlockSettings();
    // the block settings window went (its close asked for it)
    void CloseBlockSettings();
    CDialog* BlockSettings() const { return m_pBlockSetDlg.get(); }
    void CloseFrame() override;
    void ShowServerMessage(const std::string& title, const std::string& text, int style) override;
    void ShowConnectBox(const std::string& text, bool progress) override;
    void SetConnectBoxText(const std::string& text) override;
    void SetConnectProgress(double fraction) override;
    void CloseConnectBox() override;
    bool HasConnectBox() override;
    CConnectDlg* ConnectBox() const { return m_pConnectDlg.get(); }
    // the server-message window ("主站消息") and the shared system-message window, or null
    CMessageBoxDlg* ServerMessageWindow() const;
    CMessageBoxDlg* SystemMessageWindow() const;
    void ShowSystemMessage(const std::string& text, const std::string& title, int flag);

    CMarketLink* Link() const { return m_pLink.get(); }
    CFormulaStore* Formulas() const override { return m_pFormulas.get(); }
    const CFormerConfig* FormulaConfig() const override { return &m_formerConfig; }
    // a record file the frame loads and saves ("TorPanhou.dat", ...); null when it is none of them
    HeadRecordFile* UserFile(const std::string& name) override
    {
        for (HeadRecordFile& f : m_aUserFiles)
            if (f.strName == name)
                return &f;
        return nullptr;
    }
    CTradeDesk* TradeDesk() const { return m_pTradeDesk.get(); }
    CInfoStatusBar& StatusBar() { return m_wndStatusBar; }
    CToolBar& DrawBar(int i) { return i == 0 ? m_wndDrawBar : m_wndDrawTools; }
    FrameSettings& Settings() override { return m_settings; }

    // IFrameServices: what the pages ask of the frame
    CFrameWnd* FrameWnd() override { return this; }
    bool SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId) override;
    void PostStartupStep(int step, LPARAM arg) override;
    void RequestBeep() override;
    const std::array<BYTE, 27>& TaBase() const override { return m_abTaBase; }
    void SetTaBase(const std::array<BYTE, 27>& block) override { m_abTaBase = block; }
    int ShowF10Info(const BYTE* key7, CWnd* pOwner) override;
    CMeasureDlg* TipWindow() override { return m_pTipWnd.get(); }
    IPageCommands* PageCommands() override;
    void TypeOnFrame(UINT ch) override;
    // the information viewer (null when it could not be made)
    CInfoViewDlg* InfoView() const { return m_pInfoView.get(); }
    DWORD ServerVersion() const override { return m_pLink ? m_pLink->ServerVersion() : 0; }
    void ShowStockInfoList(const BYTE* key7, const std::vector<InfoItem>& items, int selected, CWnd* pOwner,
                           int kind) override;
    CCodeInputDlg* FrameCodeInput() override;
    const STOCKCODE* WizardChoiceCode() const override;
    void TakeWizardChoiceCode() override;
    void SetLinkMode(int type) override;
    void SetCtpLoggedIn(bool bLoggedIn) override { m_wndStatusBar.SetTradeLamp(bLoggedIn); }
    void SetInPrintPreview(bool bInPreview) override { m_bInPrintPreview = bInPreview ? 1 : 0; }
    CTradeCore* TradeCore() override;
    void ForwardTradeHost(ITradeHost* host) override;
    CMenu& MainMenu() { return m_menu; }
    // the compound-field association dialog while it is shown (start-up step 270), else null
    CWnd* CompoundFieldDialog() const;
    CPageDoc* m_pDoc = nullptr;
    CPageDoc* m_pOwnDoc = nullptr; // the document the application made for this frame
    BYTE m_bClosing = 0;
    // the views whose request went out while the link was down: it reached no station
    std::vector<TOKEN32> m_aAskedWithoutLink;
    BYTE m_bInPrintPreview = 0;
    std::time_t m_tmExit = 0;
    BYTE m_bUpdatePending = 0;
    int m_nReconnectState = -1;
    int m_nStockCode = 0;
    bool m_bConnectOnStart = true; // step 0 connects (tests of the frame alone turn it off)
    std::vector<WORD> m_aStationPartner;
    std::array<BYTE, 27> m_abTaBase{};

    // ---- the page area (MainFramePages.cpp) ----
    // the page area in the frame's client area, showing the blank page
    BOOL OnCreateClient();
    // the panes, the active pane, the pages they show and their history, the page commands
    CPageArea& PageArea() { return *m_pPageArea; }
    CBvSplitWnd* SplitWnd() const;
    // opens rec in the active pane (IFrameServices: the pages' door to it)
    BOOL SwitchPage(const PvInfo* rec = nullptr) override;
    // every page asks for its data again; a chart asks afresh only when nothing is on its way to it
    // (its request went out while the link was down, or it never asked)
    void RequestAllPages();
    std::string PageTitle(const PvInfo& rec) const;

    // the tab bar and the quick-order bar, at creation
    BOOL CreateTabBars();
    // after each applied push: the alert list gets the rows of the alerts that fired
    void RunPriceAlerts();
    // the custom periods and the list spacing of the settings, at creation
    void ApplyListSettings();
    void StartUpgrade(DWORD serverVersion) override;
    CSwapBar* TabBar() const { return m_pTabBar.get(); }
    CQuickOrderBar* QuickOrderBar() const { return m_pQuickOrderBar.get(); }
    // the three system-message windows of the ring (null where none)
    CMessageBoxDlg* SystemMessageWindow(int i) const;

    int m_nStatusMenuEntry = -1; // the status-bar quote entry whose menu was opened last, -1 none
    UINT m_nSizeType = 0;        // 0 restored, 1 minimised, 2 maximised

    // the link lamp of the status bar follows the link
    void UpdateLinkPane();
    void RedrawAllPages();

    // the areas of the frame's commands
    CNewsController& News() { return *m_pNews; }
    CDownloadController& Download() { return *m_pDownload; }
    CAlertsController& Alerts() { return *m_pAlerts; }
    CTradeDeskController& TradeDeskCommands() { return *m_pTradeDeskCommands; }
    CToolsController& Tools() { return *m_pTools; }
    CScreensController& Screens() { return *m_pScreens; }
    CPagesController& Pages() { return *m_pPages; }

private:
    // a command, a menu state or a step goes to the first area whose table has it
    BOOL RouteCommand(UINT id, LPARAM lParam);
    BOOL RouteUpdateCmdUI(CCmdUI* pCmdUI);
    BOOL RouteStep(UINT code, LPARAM lParam);
    void OnWindowMaximize(UINT id);
    void OnWindowMinimize(UINT id);
    void OnWindowRestore(UINT id);
    void OnNoOwnCommand(UINT id);
    void OnStatusBarToggle(UINT id);
    void OnDrawToolsToggle(UINT id);
    void UpdateDrawToolsToggle(CCmdUI* pCmdUI);
    void OnConnectServer(UINT id);
    void OnDisconnectServer(UINT id);
    void OnAppExit(UINT id);
    // the steps of WM_STARTUP_STEP the frame keeps (MainFrameSteps.cpp)
    void StepFrameReady(UINT code, LPARAM lParam);
    void StepTablesRenewed(UINT code, LPARAM lParam);
    void StepExtraQuotes(UINT code, LPARAM lParam);
    void StepResubscribe(UINT code, LPARAM lParam);
    void StepCompoundAssoc(UINT code, LPARAM lParam);
    void StepStatusLink(UINT code, LPARAM lParam);
    void StepStatusMenu(UINT code, LPARAM lParam);
    void StepBlockSettingsClosed(UINT code, LPARAM lParam);
    void StepBlockChanged(UINT code, LPARAM lParam);
    void UpdateUnlessMaximized(CCmdUI* pCmdUI);
    void UpdateWindowRestore(CCmdUI* pCmdUI);
    void UpdateWindowMinimize(CCmdUI* pCmdUI);
    void UpdateConnectServer(CCmdUI* pCmdUI);
    void UpdateDisconnectServer(CCmdUI* pCmdUI);
    void UpdateStatusBarToggle(CCmdUI* pCmdUI);
    void UpdateSplitScreen(CCmdUI* pCmdUI);
    void UpdateEnabledPane(CCmdUI* pCmdUI);
    void UpdateLinkStatePane(CCmdUI* pCmdUI);

    CInfoStatusBar m_wndStatusBar;
    CToolBar m_wndDrawBar;
    CToolBar m_wndDrawTools;
    std::unique_ptr<CSwapBar> m_pTabBar;
    CMenu m_menu;
    CQuoteCallback m_afterPagesQuotes{[this](const CQuoteChanges&) { OnQuotesShownByPages(); }};
    void OnQuotesShownByPages();
    std::unique_ptr<CMarketLink> m_pLink;
    std::unique_ptr<CConnectDlg> m_pConnectDlg;
    std::unique_ptr<CMessageBoxDlg> m_pServerMsg;
    std::unique_ptr<CInfoViewDlg> m_pInfoView;
    std::unique_ptr<CMeasureDlg> m_pTipWnd;
    std::unique_ptr<CDialog> m_pBlockSetDlg;
    std::unique_ptr<CFormulaStore> m_pFormulas;
    CFormerConfig m_formerConfig;
    std::unique_ptr<CTradeDesk> m_pTradeDesk;
    FrameSettings m_settings;
    GridColInfoFile m_gridCols;
    std::vector<HeadRecordFile> m_aUserFiles;
    std::string m_strTradeIni;                 // the trading side's settings file, "VuZoved.ini" beside the program
    BYTE m_bLinkLamp = 0;                      // the link state the status bar's "CommHq" icon shows
    std::unique_ptr<CWnd> m_pCompoundFieldDlg; // modeless, made by the quote pages' maker
    std::string m_strTyped;                    // digits typed on the frame, until Enter
    bool m_bCreated = false;
    bool m_bSaved = false;
    BYTE m_bTradeCloseAsked = 0;
    std::unique_ptr<CQuickOrderBar> m_pQuickOrderBar;
    std::unique_ptr<CMessageBoxDlg> m_apSystemMsg[3]; // the ring of system-message windows
    int m_nSystemMsg = 0;
    std::unique_ptr<ITradeBarWindow> m_pTradeBar; // goes before the engine it works on
    std::unique_ptr<CPageArea> m_pPageArea;       // before the controllers it is handed to
    std::unique_ptr<CNewsController> m_pNews;
    std::unique_ptr<CDownloadController> m_pDownload;
    std::unique_ptr<CAlertsController> m_pAlerts;
    std::unique_ptr<CTradeDeskController> m_pTradeDeskCommands;
    std::unique_ptr<CToolsController> m_pTools;
    std::unique_ptr<CScreensController> m_pScreens;
    std::unique_ptr<CPagesController> m_pPages;
    std::vector<CFrameController*> m_aControllers; // in routing order
};

extern CMainFrame* g_pMainFrame;
// makes the technical-analysis page (kind 99); set by the executable's assembly
extern CView* (*g_pfnCreateTechPage)(const BYTE* key7, int period);
// makes the page shown in place of the blank page once the security tables are in; set by the executable
extern CView* (*g_pfnCreateStartPage)();
// makes the block settings window (modeless, not yet created); set by the executable's assembly
extern CDialog* (*g_pfnCreateBlockSetDlg)(CWnd* pFrame);
// asks for a name and makes a new empty user block (true when one was made); set by the executable
extern bool (*g_pfnNewBlankBlock)(CWnd* pFrame);
// makes the compound-field association dialog (shown, modeless); set by the executable
extern CWnd* (*g_pfnCreateCompoundFieldDlg)(CWnd* owner);
// the formula manager of the formula library's windows (分析 › 公式管理)
extern void (*g_pfnOpenFormulaManager)(CWnd* pFrame);
// sets the charts' custom minute and day periods; set by the executable's assembly
extern void (*g_pfnSetCustomPeriods)(int minutes, int days);
// the ex-rights files of the information directory made when missing; false when one cannot be used
bool OpenFhkgFiles(const std::string& dir);
