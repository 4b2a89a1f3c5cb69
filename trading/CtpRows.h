// The trade bar's side of the CTP sessions: the storing operations that read answer rows and book them
// through the engine's booking commands (funds, positions, orders with their status ranks, fills without
// double counting, refused orders, trading codes, logins, error reports), margin rates, and the queue of
// notifications for the trade bar's model. Called on the CTP threads; they read tables through the views.
#pragma once
#include "ctpapi/CtpFields.h"
#include "trading/TradeCore.h"
#include "trading/TradeSession.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Error report classes (ReportCtpError).
enum CtpErrorClass { CEC_LOGIN, CEC_ORDERACTION, CEC_SETTLEMENT, CEC_OTHER };

// One notification. lParam is a counter or, for a session's notice, the session's token
// (ICtpAccountSession::SessionToken; never a pointer); a text notification carries its text here
// instead of a heap block.
struct CTPNOTICE {
    WPARAM code = 0;
    LPARAM arg = 0;
    std::string text; // settlement: u8 account index, 13 bytes investor id, then the statement (GBK);
                      // bank balance, transfer list and transfer results: UTF-8 texts to show
};

// The bank-transfer dialog's choice, copied into the bar for the session's bank requests.
struct CTPBANKSELECTION {
    bool bActive = false;
    int nBankIndex = -1; // into the session's bank-account list
    char szFundsPassword[41] = {};
    char szBankPassword[41] = {};
    double dAmount = 0;
};

#pragma pack(push, 1)
struct MARGINRATE {
    BYTE key[10];
    double dLongByMoney;
    BYTE abZero[8];
};
static_assert(sizeof(MARGINRATE) == 26);
#pragma pack(pop)

class CCtpRows {
public:
    explicit CCtpRows(CTradeCore& core) : m_core(core) {}

    // ---- what a session reaches of the host ----
    // The host's clock and its message line, so that a session never goes round the engine.
    DWORD Now() { return m_core.Host().Now(); }
    void ShowTradeMessage(const std::string& text) { m_core.Host().ShowTradeMessage(text); }

    // ---- notifications ----
    // A session's notice (arg: the session's token) goes to the host with its data; one no bar
    // takes (a host without the bar) waits here for WaitNotice or DrainNotices.
    void Post(WPARAM code, LPARAM arg, std::string text = std::string());
    // Waits for the next notice of a code (any code when 0); false on time-out. Earlier notices
    // of other codes stay queued.
    bool WaitNotice(WPARAM code, int timeoutMs, CTPNOTICE* out = nullptr);
    std::vector<CTPNOTICE> DrainNotices();

    // ---- storing operations ----
    int OnCtpLogin(BYTE accountIndex, const char* investor, int tradingDay, bool reconnect, const char* loginMsg);
    void OnCtpFunds(BYTE accountIndex, const char* investor, const CThostFtdcTradingAccountField& f);
    void OnCtpInvestor(BYTE accountIndex, const char* investor, const CThostFtdcInvestorField& f);
    void OnCtpTradingCode(BYTE accountIndex, const char* investor, const CThostFtdcTradingCodeField& f);
    void OnCtpPosition(BYTE accountIndex, const char* investor, const CThostFtdcInvestorPositionField* p, DWORD row);
    // The positions answer's last row came: the rows are the front's word, and the stops are tied to them.
    void OnCtpPositionsDone(BYTE accountIndex, const char* investor);
    // row: the row's number in a query's answer, or kReturnRow for a return
    static constexpr DWORD kReturnRow = 0xFFFF;
    void OnCtpOrder(BYTE accountIndex, const char* investor, const CThostFtdcOrderField& f, DWORD row);
    void OnCtpTrade(BYTE accountIndex, const char* investor, const CThostFtdcTradeField& f, DWORD row);
    // Local bookkeeping of funds, frozen volumes and positions between queries, for the order of
    // the account (by id, OrderRef number, FrontID and SessionID): a status change when filled is
    // 0, else a fill of that many lots at the order's latest fill price.
    void ApplyCtpOrderChange(WORD accountId, LONG orderRef, int frontId, int sessionId, LONG filled);
    // One exercise-declaration return: updates or appends the account's exec-order record and
    // tells the user of a new or changed result.
    void OnCtpExecOrder(BYTE accountIndex, const CThostFtdcExecOrderField& f, DWORD row);
    void OnCtpMarginRate(BYTE accountIndex, const char* investor, const CThostFtdcInstrumentMarginRateField& f);
    void OnCtpInstrumentStatus(const CThostFtdcInstrumentStatusField& f, DWORD loginTime);
    void OnCtpOrderRefused(BYTE accountIndex, const char* investor, const CThostFtdcInputOrderField& f,
                           const CThostFtdcRspInfoField* info, int frontId, int sessionId);
    // After a re-login's order query answered in full: an order still waiting for its first
    // answer ('g' or 'U', no exchange number) that was sent in one of the earlier sessions is one
    // the front never received (its query would have returned it): it is marked as not sent.
    // The number of orders marked.
    int ReconcileUnseenOrders(const std::vector<std::pair<int, int>>& earlierSessions);
    // The account's orders sent and never confirmed, by key; those of them still unconfirmed after
    // the front's order list are marked as not sent.
    std::vector<ORDERKEY> UnconfirmedOrders(WORD accountId);
    int ReconcileStoredOrders(const std::vector<ORDERKEY>& keys);
    void ReportCtpError(BYTE accountIndex, const char* investor, const CThostFtdcRspInfoField& info, int cls);

    // The user's answer to a settlement statement. Accepted: the confirmation is sent and the day
    // recorded under [AccountDate]; refused: nothing is recorded (the next login asks again) and
    // the account is marked to be removed.
    void AnswerSettlement(ICtpRowsSession& session, bool accepted);

    // ---- bank transfer ----
    // The dialog's entries for the next bank request; a new call replaces the previous one.
    void SetBankSelection(int bankIndex, const std::string& fundsPassword, const std::string& bankPassword,
                          double amount);
    // The dialog closed: no bank request is sent any more and the passwords are wiped.
    void EndBankSelection();
    // A copy of the selection; false when none is active. With takePasswords the bar's copies of
    // the passwords are wiped, so each entry serves one request only.
    bool GetBankSelection(CTPBANKSELECTION& out, bool takePasswords);

    // ---- login-wait window ----
    // The window is open for this broker index and investor (a group login shows no progress).
    void OpenLoginWait(BYTE brokerIndex, const std::string& investor, WORD group);
    void CloseLoginWait();
    // Sets the window's status text when it is open for this single (non-group) account.
    void ShowLoginProgress(BYTE brokerIndex, const char* investor, WORD group, const char* text);
    // Every status text the window has shown since it was opened, oldest first.
    std::vector<std::string> LoginWaitTexts();

    // First margin rate of the account for a 7-byte key; false when none.
    bool FindMarginRate(WORD accountId, const BYTE* key7, double& rate);
    // the account's margin rates as stored in its cache file, and taking a stored table back
    std::vector<MARGINRATE> MarginRates(WORD accountId);
    void SetMarginRates(WORD accountId, std::vector<MARGINRATE> rates);

    // ---- shared conversions ----
    static char ExchangeChar(const char* exchangeId);
    static BYTE ExchangeIndex(const char* exchangeId);
    static LONG NumberField(const char* text, std::size_t n);
    static DWORD TimeOf(const char* date, const char* time);
    static char MapOrderStatus(char ctpStatus, int sequenceNo);
    static int CtpOrderStatusRank(char status);
    static bool IsCombination(const char* instrument);

    // Contract lookup by instrument id: fills the 10-byte key; the contract index or -1.
    int FindContract(const char* instrument, char exch, BYTE* key10);
    template <std::size_t N>
    int RowContract(const char (&instrument)[N], char exch, BYTE* key10, const char* what);
    // The highest order reference among the account's stored orders (0 none).
    LONG HighestOrderRef(WORD accountId);
    // The key of the logged-in account of this broker and investor; kNoKey when there is none.
    WORD AccountKey(BYTE idx, const char* inv);
    long FindAccountIds(BYTE idx, const char* inv, WORD& wSlot, WORD& wId);
    // The account and the contract an order's or a fill's row names; false (the contract's fault said
    // with what) when either is unknown.
    struct RowTarget {
        WORD wSlot = 0, wId = 0;
        char cExch = 0;
        BYTE key[10] = {};
        int nContract = -1;
    };
    template <std::size_t N>
    bool FindRowTarget(BYTE idx, const char* inv, const char* exchangeId, const char (&instrument)[N], const char* what,
                       RowTarget& t);
    long AccountIndexById(WORD wId);

    CTradeCore& m_core;
    std::string m_strTradeIni = "VuZoved.ini";
    // risk as equity / margin; the settings sheet sets it on the GUI thread, the CTP thread reads it
    std::atomic<bool> m_bAltRisk{false};
    // TradingActive: set on the CTP thread at a login's answer, read by the bar's timer
    std::atomic<BYTE> m_bTradingActive{TA_NONE};

private:
    long FindAccount(BYTE accountIndex, const char* investor, bool fromLast = false);
    ICtpRowsSession* SessionOf(std::size_t accountIndex);

public:
    // At most this many notifications nobody took wait here.
    static constexpr std::size_t kNoticeLimit = 4096;
    std::size_t NoticesDropped()
    {
        std::lock_guard<std::mutex> lk(m_mtxNotice);
        return m_nNoticesDropped;
    }

private:
    std::size_t m_nNoticesDropped = 0;
    std::mutex m_mtxNotice;
    std::condition_variable m_cvNotice;
    std::deque<CTPNOTICE> m_dqNotice;
    std::mutex m_mtxMargin;
    std::map<WORD, std::vector<MARGINRATE>> m_mapMargin;
    std::mutex m_mtxBank;
    CTPBANKSELECTION m_bank;
    std::mutex m_mtxLoginWait;
    bool m_bLoginWaitOpen = false;
    BYTE m_nLoginWaitBroker = 0;
    WORD m_wLoginWaitGroup = 0;
    std::string m_strLoginWaitInvestor;
    std::vector<std::string> m_arrLoginWaitTexts;
};
