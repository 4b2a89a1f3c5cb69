// The trade bar without its window: the CTP rows and gateway packets over the frame's engine it works
// on, the message ring and its logs, its own notifications, the timer, account queries and group logins.
// Its parts: the list presenter (the shown page and the refill of the lists it was given), the
// account desk (the accounts' sessions and logins), the order desk (order entry) and the margin desk
// (the accounts' margin rates). The window (trading/ui/TradeBar) only shows: it answers through
// ITradeBarView.
//
// Threads: everything runs on the GUI thread except AppendMessage and the host's notification
// post, which the CTP threads call; they only take the message lock and post.
#pragma once
#include "market/ProxySet.h"
#include "trading/CtpRows.h"
#include "trading/GatewayConn.h"
#include "trading/GatewayDispatch.h"
#include "trading/GroupAccounts.h"
#include "trading/TradeCore.h"
#include "trading/TradeInfoRows.h"
#include "trading/TradeListPresenter.h"
#include "trading/TradeLogin.h"
#include "trading/TradeQuestions.h"
#include "trading/TradeAccountDesk.h"
#include "trading/OrderTicket.h"
#include "trading/TradeOrderDesk.h"
#include "trading/TradeMarginDesk.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The bank dialog's request, the argument of TN_BANKCOMMAND: the id of the dialog's button.
enum BankCommand : LPARAM {
    BANK_BALANCE = IDC_BANK_BALANCE,
    BANK_TRANSFERLIST = IDC_BANK_TRANSFERS,
    BANK_FUTURETOBANK = IDC_BANK_TO_BANK,
    BANK_BANKTOFUTURE = IDC_BANK_TO_FUTURES,
};

// What the model asks of its window. Defaults do nothing; tests record the calls.
class ITradeBarView {
public:
    virtual ~ITradeBarView() = default;
    virtual void ShowMessageLine(const std::string& text, COLORREF color) {}
    virtual void Beep() {}
    // The funds (TN_FUNDS) or positions (TN_POSITIONS) of the account with this key changed.
    virtual void AccountDataChanged(WPARAM code, WORD accountKey) {}
    virtual bool IsBarVisible() { return true; }
    virtual void ShowBar() {}
    virtual void ShowFrameText(const std::string& text) {}
    virtual void ShowSystemMessage(const std::string& text, const std::string& title, int style) {}
    // the self-close list of the account (by key) arrived from its CTP session
    virtual void ShowOptionSelfCloseList(WORD accountId) {}
    // The statement in a modal confirmation; 1 = OK.
    virtual int AskSettlement(const std::string& statement) { return 0; }
    virtual void PostFrameStep(int step, int arg) {}
    virtual void OpenLoginWait(const std::string& caption, const std::string& text) {}
    virtual void CloseLoginWait() {}
    virtual bool LoginWaitOpen() { return false; }
    virtual void SetLoginWaitText(const std::string& text) {}
    virtual void ShowCurrentAccount(const std::string& name) {}
    virtual void FocusVisiblePage() {}
    virtual void Relayout() {}
    virtual void RepaintFrame() {}
    virtual void OrderDialogMarginsArrived() {}
    virtual void CloseMainFrame() {}
    // The margin-monitoring centre's login form (URL-encoded; carries the account's token).
    virtual void OpenMarginCenter(const std::string& form) {}
    // A confirmation with its words: 1 yes, 0 no.
    virtual int Confirm3(const std::string& title, const std::string& text, const std::string& button) { return 1; }
    // The engine's and the model's questions, for the window to word and show: 1 yes, 0 no.
    virtual int Ask(const TRADEQUESTION& question) { return 1; }
    // An account-menu command for an account (the front demanded a new password: ID_PASSWORD_TRADE).
    virtual void AccountCommand(UINT id, std::size_t account) {}
};

class CTradeBarModel : public IGatewayOwner {
public:
    // With its own engine (tests), or over the program's engine, whose host must then hand its
    // calls to Host(). The accounts' CTP sessions come from the factory.
    CTradeBarModel(ITradeMarket& market, ITradeBarView& view, const std::string& homeDir,
                   ITradeSessionFactory& sessions = CtpSessionFactory());
    CTradeBarModel(CTradeCore& core, ITradeBarView& view, const std::string& homeDir,
                   ITradeSessionFactory& sessions = CtpSessionFactory());
    ITradeHost& Host();
    ~CTradeBarModel() override;
    CTradeBarModel(const CTradeBarModel&) = delete;
    CTradeBarModel& operator=(const CTradeBarModel&) = delete;

    // The clock; tests move it.
    std::function<DWORD()> m_fnNow;
    DWORD Now() const { return m_fnNow(); }

    // Initialisation of the bar: the message log, the gateway serial, the login tables. false when
    // the trade INI has no broker platforms (the bar then shows "Error in VuZoved.ini").
    bool Init();
    // The program is to end: every account logs out as ID_TRADE_EXIT_ALL does; true while the logouts are on
    // their way (the timer closes the frame again once they are out, or after a few seconds).
    bool PrepareExit();
    void Shutdown();

    // ---- messages ----
    void AppendMessage(const std::string& text, BYTE kind, BYTE sub);
    void ShowLatestMessage();
    // The message line and "TradeErrlog.txt". A packet is written to "log.txt" only when it carries
    // no password.
    void ShowTradeMessage(const std::string& text, const BYTE* packet = nullptr, int packetLen = 0);
    void PostTextMessage(const std::string& text);
    bool SaveMessageLog();
    bool LoadMessageLog();
    // The recent messages, newest first, for the message digest.
    std::string MessageDigest(DWORD now);

    // ---- notifications ----
    // A posted notice, with its data: the one place the engine's, the sessions' and the model's own
    // notices are taken.
    void OnPostedNotice(const TRADENOTICE& notice);
    // The lists the model refills, from the window that shows them (nullptr: none any more). While
    // lists are given the model takes its notices: the engine's and the sessions' notices come to
    // the model's own receiver with their data and go to OnPostedNotice.
    void AttachLists(ITradeListView* list, ITradeListView* orderList);
    // The shown page, the orders filter and the refill of the lists.
    CTradeListPresenter& Lists() { return m_lists; }
    // What the lists' rows are built with: the orders filter, the brokers, the current account.
    INFOCONTEXT ListContext() const { return m_lists.Context(); }
    // The receiver of the model's notifications (the login-wait window's cancel goes there too).
    HWND NotifyHandle() const;
    // The dispatcher: one notification with its text (settlement block, notice text).
    void OnTradeNotify(WPARAM code, LPARAM arg, const std::string& text = std::string());
    // The bank dialog of the account (by key) is open: the bank's answers are shown only meanwhile.
    void BankDialogOpened(WORD accountKey);
    void BankDialogClosed() { m_bBankDialogOpen = false; }
    bool BankDialogOpen() const { return m_bBankDialogOpen; }

    void OnAccountLoggedIn(std::size_t index);
    // Tells on the message line which local orders a day switch set aside, if it set any.
    void ShowSetAsideNote();
    void CloseLoginWait();
    void OnAccountLoginFailed(std::size_t index, bool quiet);

    // ---- timer ----
    // Timer 200 (every 200 ms); the real work runs on every fifth call.
    void OnTimer(DWORD now);
    void OnSecond(DWORD now);
    // Account queries: kind 0 funds, 1 positions, 2 orders, 3 fills, 4 positions and orders due.
    void QueryAccounts(int kind, bool force, std::size_t accountIndex);
    void SendGatewayQuery(std::size_t accountIndex, WORD type);
    DWORD m_atDue[5] = {}, m_atSent[5] = {};
    DWORD m_tLastQuery = 0;
    int m_nNextQueryKind = 0;

    // ---- positions close to expiry ----
    static std::string ExpiryHeader();
    // One line of the summary: code padded to 31 columns, the side, then the figures from column 36.
    static std::string ExpiryLine(const std::string& code, bool shortSide, LONG total, LONG available, DWORD expiry,
                                  int days);
    // The summary of an account's positions that expire within the set days of the trading day.
    std::string ExpirySummary(WORD accountId, DWORD tradingDay);

    // ---- current account (kept by key, so that a removal does not move it to another account) ----
    std::size_t CurrentAccount();
    void SelectAccount(std::size_t index);
    // The account becomes the current one without being shown (the window shows it itself).
    void SetCurrentAccount(std::size_t index);

    // ---- order entry (the tickets, the keypad order, a trigger closed by hand) ----
    CTradeOrderDesk& Orders() { return m_orders; }
    // ---- margin rates (the order dialogs' figures, a day's cache per account) ----
    CTradeMarginDesk& Margins() { return m_margins; }

    // ---- accounts ----
    // The login command after the login dialog's OK: 0 done, or the refusal's message.
    std::string GroupLogin(TRADELOGINCHOICE& c);
    // The group import: the text of the chosen file. An empty result is success.
    std::string ImportGroupAccounts(const std::string& text);
    // Writes the group file of the logged-in accounts of a group.
    bool SaveGroupFile(int group);
    std::string GroupFilePath(int group) const;
    bool m_bGroupImported = false;
    ITradeSession* SessionOf(std::size_t index) { return m_desk.SessionOf(index); }
    // The account's session when it is a CTP one (exercise and self-close go only there); null
    // for a gateway account or an index past the table.
    ITradeSession* CtpSessionOf(std::size_t index) { return m_desk.CtpSessionOf(index); }
    // The account's CTP administration (settlement, passwords, bank transfers); null for a gateway
    // account or an index past the table.
    ICtpAccountSession* CtpAccountOf(std::size_t index) { return m_desk.CtpAccountOf(index); }
    // At an account's login the day's records are in: the orders they hold as sent and never
    // confirmed (the program ended before their answer came) are settled by its peer's order lists,
    // as after a lost link; none stays unconfirmed, none is listed twice.
    void SettleStoredOrders(std::size_t index);
    // The account whose CTP session posted a notice (its token); -1 when that session is gone.
    long FindAccountBySession(LPARAM token) { return m_desk.FindAccountBySession(token); }
    std::size_t AccountCount();
    TRADEACCOUNT AccountAt(std::size_t index);

    // IGatewayOwner
    bool OnGatewayPacket(DWORD key, GWHOLDER& holder) override;
    void PostGatewayMessage(UINT msg, DWORD key, CGatewayConn* conn) override;
    void OnGatewayProxyRefused(DWORD key, const std::string& reason) override;
    void OnGatewayPacketsLost(DWORD key, size_t count) override;
    void OnGatewayHeldExpired(DWORD key, size_t count) override;
    void OnGatewayMessage(UINT msg, DWORD key);
    // What the packet layer leaves to the bar: the 0x1000 statement and the 0x8D00 figures.
    void GatewayWindowPacket(DWORD key, const std::vector<uint8_t>& packet);

    // ---- the account menu (the funds list's menu; window thread only) ----
    // The account may take the menu's commands: in the table and of a broker of the login tables.
    bool MenuAccountValid(std::size_t index);
    // Accounts leave (by key): a CTP session ends at once; a gateway link is told (0x3F00) and
    // closed a moment later, once the packet is out. Their records leave the table.
    void LogoutAccounts(const std::vector<WORD>& keys);
    // ID_ACCOUNT_LOGOUT the current account, ID_GROUP_LOGOUT its group (nothing when its group is 0),
    // ID_TRADE_EXIT_ALL every account
    void LogoutCurrent();
    void LogoutGroup();
    void LogoutAll();
    // The statement of a day (yyyymmdd) or the latest (empty day), shown when it arrives; false
    // when the account has no CTP session past its first login.
    bool QuerySettlement(std::size_t index, const std::string& day);
    bool QueryCfmmcToken(std::size_t index);
    // The password dialog's title for ID_PASSWORD_USD..ID_PASSWORD_TRADE, with the front's reason for a forced change.
    std::string PasswordTitle(UINT cmd, std::size_t index);
    // A change typed in the password dialog: 0 sent, 1 the old trading password is not the
    // account's (nothing sent), -1 no CTP session.
    int ChangePassword(UINT cmd, std::size_t index, const std::string& oldPwd, const std::string& newPwd);
    // The dialog closed without a change: a change the front demanded ends the account's login.
    void PasswordNotChanged(std::size_t index);
    // Every account into group file n (0-99); n > 0 also becomes every account's group.
    bool SaveAccountsToGroup(int n);
    // The account's weight from the typed text; true when it changed.
    bool SetWeight(std::size_t index, const std::string& text);
    // The US-dollar summary; empty when the account has no US-dollar values.
    std::string UsdSummary(std::size_t index);

    // ---- engine ----
    CTradeCore& Core() { return m_core; }
    CCtpRows& Rows() { return m_rows; }
    CGatewayDispatch& Gateway() { return m_gw; }
    // The brokers, stations and login choices of the trade INI.
    CTradeLoginTables& LoginTables() { return m_login; }
    const TRADEBARSETTINGS& Settings() const { return m_set; }
    void SetSettings(const TRADEBARSETTINGS& set) { m_set = set; }
    // A CTP account is logged in.
    bool CtpLoggedIn() const { return m_bLoggedIn != 0; }
    const std::string& TradeIni() const { return m_strTradeIni; }
    const std::string& TradeDir() const { return m_strTradeDir; }
    // The per-install key of the group files; set by the application.
    void SetFileKey(const BYTE (&key)[8]);
    const BYTE* FileKey() const { return m_abFileKey; }
    BYTE m_bTradingActive = TA_NONE; // TradingActive
    BYTE m_bLoggedIn = 0;
    bool m_bClosing = false;
    bool m_bExitWhenDone = false;
    bool m_bLoginRunning = false;
    bool m_bClearFlow = false;  // the login running clears its CTP sessions' flow files ("CTP流清空")
    int m_nLoginWaitGroup = -1; // -1 none, 0 single, else the group
    std::string m_strLoginWaitInvestor;
    BYTE m_nLoginWaitBroker = 0;

    std::string m_strHome, m_strTradeDir2, m_strErrLog, m_strLogFile;
    // The gateway envelope key, read once from the trade settings file by Init.
    uint8_t m_abEnvelopeKey[8] = {};
    GatewayTimeouts m_gwTimeouts;
    // The application proxy (kind 0 none, 1 SOCKS4, 2 SOCKS5, 3 and 4 HTTP).
    std::function<ProxySet()> m_fnProxy;

private:
    bool m_bBankDialogOpen = false;
    WORD m_wBankAccountId = 0;
    WORD m_wCurAccountKey = CTradeAccountTable::kNoKey;
    CTradeLoginTables m_login;
    TRADEBARSETTINGS m_set;
    std::string m_strTradeDir, m_strTradeIni;
    BYTE m_abFileKey[8] = {};

    // the handlers of OnTradeNotify, one a code (TN_*)
    void OnNotifyLatestMessage(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyBankCommand(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyBankText(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifySettlement(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyGatewaySettlement(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyLoginWaitEnded(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyDisconnected(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyLoginFailed(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyLoginRefused(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyTablesDone(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyPasswordChanged(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyFundsPasswordChanged(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyNotice(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifySelfCloseList(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyMarginCentre(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyRelayout(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyRepaintFrame(WPARAM code, LPARAM arg, const std::string& text);
    void OnNotifyChangePassword(WPARAM code, LPARAM arg, const std::string& text);
    class CBarHost;
    void SetPaths();
    // what the account desk builds an account's login with
    ACCOUNTLOGINSETUP LoginSetup();
    // the brokers and the current account the lists' rows are built with
    INFOCONTEXT RowContext();
    void RemoveAccount(std::size_t index);
    void CheckGatewayLogins();
    void UpdatePositionPrices();
    void SendGatewaySettlement(std::size_t index);
    std::string AccountTitle(std::size_t index);

    ITradeMarket& m_market;
    ITradeBarView& m_view;
    class CNotifyTarget;
    std::unique_ptr<CNotifyTarget> m_pNotify;
    std::atomic<bool> m_bReceiving{false};
    // posts a notice to the model's own receiver; false (nothing posted) while no lists are given
    bool PostNotice(const TRADENOTICE& notice);
    std::unique_ptr<CBarHost> m_pHost;
    std::unique_ptr<CTradeCore> m_pOwnCore;
    CTradeCore& m_core;
    CCtpRows m_rows;
    CGatewayDispatch m_gw;
    CTradeListPresenter m_lists;
    CTradeAccountDesk m_desk; // the accounts' sessions
    class COrderHost;
    std::unique_ptr<COrderHost> m_pOrderHost;
    CTradeOrderDesk m_orders; // order entry
    class CMarginHost;
    std::unique_ptr<CMarginHost> m_pMarginHost;
    CTradeMarginDesk m_margins;    // margin rates
    std::set<WORD> m_setAnnounced; // accounts whose login was reported
    std::set<WORD> m_setDropped;   // gateway accounts whose link dropped after their login
    BYTE m_nTick = 0;
    DWORD m_tLastSave = 0, m_tLastPricePass = 0;
    DWORD m_tExitBy = 0;         // the exit waits for the logouts until then
    std::size_t m_nMsgShown = 0; // the message ring's serial last shown
    std::size_t m_nLoginWaitTexts = 0;
};
