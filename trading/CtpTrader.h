// The CTP session of one account: CCtpTrader owns the API object and the callback object
// CSfitTraderSpi, which sends every request (with the query gate, the pending-query bits and the
// retry on a full API queue), runs the login sequence and turns answers into rows for the trade
// tables (CCtpRows) and notifications for the trade bar.
//
// Threads: callbacks run on the API's thread; requests come from the GUI thread and from the
// callbacks. The scheduler state (pending bits, query times) is changed only under m_mtxQuery,
// so a pending bit is never lost and no two queries leave at once.
#pragma once
#include "ctpapi/CtpApi.h"
#include "trading/BankAccount.h"
#include "trading/CtpRows.h"
#include "trading/SelfClose.h"
#include "trading/TradeSession.h"
#include "trading/TradeSessionFactory.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Pending-query bits.
enum : DWORD {
    PQ_SETTLEMENT = 0x1,
    PQ_INVESTOR = 0x2,
    PQ_TRADINGCODE = 0x4,
    PQ_FUNDS = 0x8,
    PQ_POSITIONS = 0x10,
    PQ_MARGINRATE = 0x40,
    PQ_ORDERS = 0x80,
    PQ_TRADES = 0x100,
    PQ_NOTICE = 0x200,
    PQ_TOKEN = 0x1000,
    PQ_CONTRACTBANK = 0x2000,
    PQ_BANKMONEY = 0x4000,
    PQ_TRANSFERSERIAL = 0x8000,
    PQ_BANKTOFUTURE = 0x10000,
    PQ_FUTURETOBANK = 0x20000,
    PQ_ACCOUNTREGISTER = 0x40000,
    PQ_TRADINGNOTICE = 0x80000,
    PQ_SELFCLOSE = 0x100000,
};

// The highest order reference the session hands out; references never wrap past it.
constexpr LONG kMaxOrderRef = 2147483000;

class CSfitTraderSpi : public CThostFtdcTraderSpi, public ICtpRowsSession {
public:
    CSfitTraderSpi(CThostFtdcTraderApi* api, const CTPLOGIN& login, const TRADEACCOUNT& account, CCtpRows& bar);
    virtual ~CSfitTraderSpi();

    // ---- requests ----
    int ReqAuthenticate();
    int ReqUserLogin();
    int ReqSettlementInfoConfirm();
    int ReqQrySettlementInfo();
    int ReqQryInvestor();
    int ReqQryTradingCode();
    int ReqQryTradingAccount();
    int ReqQryInvestorPosition();
    int ReqQryInstrumentMarginRate();
    int ReqQryOrder();
    int ReqQryTrade();
    int ReqQryNotice();
    int ReqQryTradingNotice();
    int ReqQueryCFMMCTradingAccountToken();
    int ReqQryContractBank();
    int ReqQryAccountregister();
    // Bank requests for the bar's bank-transfer selection (nothing happens without one).
    int ReqQueryBankAccountMoneyByFuture();
    int ReqQryTransferSerial();
    int ReqFromBankToFutureByFuture();
    int ReqFromFutureToBankByFuture();
    // The bank accounts found so far (the list grows on the API thread).
    std::vector<BANKACCOUNT> BankAccounts();
    int ReqUserPasswordUpdate(const std::string& oldPwd, const std::string& newPwd);
    int ReqTradingAccountPasswordUpdate(const std::string& oldPwd, const std::string& newPwd, bool dollar);
    int InsertOrder(TRADEORDER& order);
    int CancelOrder(const TRADEORDER& order, char action);
    // The account's records of the day are in (its first login in this run): references go on past
    // the stored ones, and its orders stored as sent and never confirmed are settled by an order
    // query asked from now on (one the front does not list is marked as not sent).
    void SettleStoredOrders();
    int ReqForQuoteInsert(const std::string& code);
    // Exercise or abandon declaration of the record (caller holds the exec-order lock): the
    // record takes the front, session and reference; status 'C' when the API refuses it.
    int ReqExecOrderInsert(EXECORDER& e);
    // Cancel of a declaration: status 'f' and action time now, 'F' when the API refuses it.
    int ReqExecOrderAction(EXECORDER& e);
    // An option self-close (self-hedge) request: hedge and self-close flag characters as CTP takes them.
    int ReqOptionSelfCloseInsert(const std::string& code, LONG volume, char hedge, char flag);
    // The account's self-close requests; the list arrives as the notification 0xFFA3.
    int ReqQryOptionSelfClose();
    // Cancels the listed request index; non-zero when the API refuses it (a trade message says so).
    int ReqOptionSelfCloseAction(std::size_t index);
    // A copy of the listed requests, taken under their lock.
    std::vector<SELFCLOSE> SelfCloseRecords();
    void QueueMarginRateQuery(const std::string& code);
    // Queries a window the user has open waits for: they leave before the session's other paced
    // queries (still one at a time, two seconds apart).
    void Hurry(DWORD bits);
    // The margin rate of a contract an open window waits for, asked before the other contracts'.
    int ReqMarginRateFirst(const std::string& code);
    static void MapHedgeFlag(BYTE flags, char& out);

    // ---- what the rows reach ----
    BYTE AccountIndex() const override { return m_nAccountIndex; }
    const char* InvestorId() const override { return m_szInvestorID; }
    int LoginTradingDay() const override { return m_nTradingDay; }
    int RequeryPositions() override { return ReqQryInvestorPosition(); }
    int RequeryFunds() override { return ReqQryTradingAccount(); }
    int ConfirmSettlement() override { return ReqSettlementInfoConfirm(); }

    // One step of the query scheduler (200-ms tick and the confirmation answer).
    void RunNextQuery();
    void CheckSettlementConfirmed();

    // ---- callbacks ----
    void OnFrontConnected() override;
    void OnFrontDisconnected(int nReason) override;
    void OnHeartBeatWarning(int nTimeLapse) override;
    void OnRspAuthenticate(CThostFtdcRspAuthenticateField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspUserLogin(CThostFtdcRspUserLoginField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspUserPasswordUpdate(CThostFtdcUserPasswordUpdateField* p, CThostFtdcRspInfoField* info, int id,
                                 bool last) override;
    void OnRspTradingAccountPasswordUpdate(CThostFtdcTradingAccountPasswordUpdateField* p, CThostFtdcRspInfoField* info,
                                           int id, bool last) override;
    void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField* p, CThostFtdcRspInfoField* info, int id,
                                    bool last) override;
    void OnRspQrySettlementInfo(CThostFtdcSettlementInfoField* p, CThostFtdcRspInfoField* info, int id,
                                bool last) override;
    void OnRspQryInvestor(CThostFtdcInvestorField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspQryTradingCode(CThostFtdcTradingCodeField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspQryTradingAccount(CThostFtdcTradingAccountField* p, CThostFtdcRspInfoField* info, int id,
                                bool last) override;
    void OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* p, CThostFtdcRspInfoField* info, int id,
                                  bool last) override;
    void OnRspQryOrder(CThostFtdcOrderField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspQryTrade(CThostFtdcTradeField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspQryInstrumentMarginRate(CThostFtdcInstrumentMarginRateField* p, CThostFtdcRspInfoField* info, int id,
                                      bool last) override;
    void OnRspQryNotice(CThostFtdcNoticeField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspQryTradingNotice(CThostFtdcTradingNoticeField* p, CThostFtdcRspInfoField* info, int id,
                               bool last) override;
    void OnRspQryContractBank(CThostFtdcContractBankField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspQryAccountregister(CThostFtdcAccountregisterField* p, CThostFtdcRspInfoField* info, int id,
                                 bool last) override;
    void OnRspQryTransferSerial(CThostFtdcTransferSerialField* p, CThostFtdcRspInfoField* info, int id,
                                bool last) override;
    void OnRspQueryBankAccountMoneyByFuture(CThostFtdcReqQueryAccountField* p, CThostFtdcRspInfoField* info, int id,
                                            bool last) override;
    void OnRspFromBankToFutureByFuture(CThostFtdcReqTransferField* p, CThostFtdcRspInfoField* info, int id,
                                       bool last) override;
    void OnRspFromFutureToBankByFuture(CThostFtdcReqTransferField* p, CThostFtdcRspInfoField* info, int id,
                                       bool last) override;
    void OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField* p) override;
    void OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField* p) override;
    void OnRtnQueryBankBalanceByFuture(CThostFtdcNotifyQueryAccountField* p) override;
    void OnRspOrderInsert(CThostFtdcInputOrderField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspOrderAction(CThostFtdcInputOrderActionField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRspExecOrderInsert(CThostFtdcInputExecOrderField* p, CThostFtdcRspInfoField* info, int id,
                              bool last) override;
    void OnRspExecOrderAction(CThostFtdcInputExecOrderActionField* p, CThostFtdcRspInfoField* info, int id,
                              bool last) override;
    void OnRtnExecOrder(CThostFtdcExecOrderField* p) override;
    void OnRspError(CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnRtnOrder(CThostFtdcOrderField* p) override;
    void OnRtnTrade(CThostFtdcTradeField* p) override;
    void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* p) override;
    void OnRtnTradingNotice(CThostFtdcTradingNoticeInfoField* p) override;
    void OnRtnCFMMCTradingAccountToken(CThostFtdcCFMMCTradingAccountTokenField* p) override;
    void OnRspForQuoteInsert(CThostFtdcInputForQuoteField* p, CThostFtdcRspInfoField* info, int id, bool last) override;
    void OnErrRtnForQuoteInsert(CThostFtdcInputForQuoteField* p, CThostFtdcRspInfoField* info) override;
    void OnErrRtnOrderAction(CThostFtdcOrderActionField* p, CThostFtdcRspInfoField* info) override;
    void OnRspQryOptionSelfClose(CThostFtdcOptionSelfCloseField* p, CThostFtdcRspInfoField* info, int id,
                                 bool last) override;

    bool IsErrorRspInfo(CThostFtdcRspInfoField* info, CtpErrorClass cls);

    // ---- state (written by the API thread; read by others after the matching notification) ----
    CThostFtdcTraderApi* m_pApi;
    char m_szAuthCode[17] = {};
    std::atomic<int> m_nFrontID{0}, m_nSessionID{0};
    std::atomic<int> m_nRequestID{0};
    std::atomic<LONG> m_nOrderRef{0};
    char m_szOrderRef[13] = {};
    char m_szBrokerID[11] = {};
    char m_szInvestorID[13] = {};
    char m_szPassword[41] = {};
    char m_szOneTimePassword[41] = {};
    char m_szProductInfo[11] = {};
    BYTE m_nAccountIndex = 0;
    WORD m_wAccountId = 0;
    // The token every notice of this session carries (the bar finds the account by it; a token
    // of a session that is gone finds nothing). Never 0, never reused in a run.
    const DWORD m_dwSessionToken;
    std::atomic<DWORD> m_tTokenQuery{0}; // set by the GUI thread, taken by the callback
    char m_szLoginMsg[81] = {};
    std::atomic<bool> m_bLoggedInBefore{false};
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bConfirmed{false};
    bool m_bConfirmedToday = false;
    std::atomic<BYTE> m_byLoginFlags{0};
    std::atomic<bool> m_bLoggedIn{false};
    char m_szErrorMsg[128] = {};
    int m_nErrorID = 0;
    char m_szSettleDay[10] = {};
    std::atomic<int> m_nTradingDay{0}; // set at each login (the callback thread), read by the bar
    SHORT m_wGroup = 0;
    DWORD m_nSavedDay = 0;
    LONG m_nSavedOrderRef = 0;
    DWORD m_tLogin = 0;
    bool m_bGroupImported = false;
    // Front and session ids of this session's earlier logins, and whether the order query after
    // the latest re-login still has to settle their unanswered orders (the API thread only).
    std::vector<std::pair<int, int>> m_arrEarlierSessions;
    std::atomic<bool> m_bReconcile{false};
    // Stored orders to settle (under m_mtxQuery): taken at the first login, awaiting an order query
    // sent after that, then awaiting its last answer.
    std::vector<ORDERKEY> m_arrSettleTaken, m_arrSettleAsked;
    std::mutex m_mtxBankAccount; // the list is read by the GUI thread while the API thread fills it
    std::vector<BANKACCOUNT> m_arrBankAccount;
    std::string m_strTransferList; // transfer list being collected (UTF-8)
    std::vector<CThostFtdcContractBankField> m_arrContractBank;
    int m_nBankIndex = 0;
    DWORD m_nPositionSeq = 0, m_nOrderSeq = 0, m_nTradeSeq = 0;
    std::string m_strSettlement; // statement being collected
    bool m_bSettlementRows = false;
    std::string m_strNotice, m_strTradingNotice;
    // self-close list of the account, filled by the query's answers
    std::mutex m_mtxSelfClose;
    std::vector<SELFCLOSE> m_arrSelfClose;
    bool m_bSelfCloseFirst = true; // the next answer starts a new list
    DWORD m_nTradingNoticeRows = 0;

    // Scheduler state, under m_mtxQuery.
    std::mutex m_mtxQuery;
    DWORD m_dwPending = 0;
    // the reconcile's order and trade queries not yet asked after a re-login: until they are, no
    // other query (a fill's positions or funds) takes the link's one query slot before them
    DWORD m_dwReconcileFirst = 0;
    DWORD m_dwHurried = 0; // pending bits an open window waits for
    DWORD m_tLastQuery = 0;
    DWORD m_tQuerySent = 0;

    std::mutex m_mtxMargin;
    std::vector<std::string> m_arrMarginQueue;

    // The wait before a refused query is tried again (one second; tests shorten it). Never taken
    // on the API's callback thread, whose id is kept here.
    std::function<void()> m_fnRetryWait;
    std::atomic<std::thread::id> m_idCallbackThread{};

private:
    // Gate, send with retry, and pending bit of a query.
    template <class F>
    int Query(DWORD bit, bool retry, bool setsSent, F&& send);
    void ClearGate();
    void Notify(WPARAM code, std::string text = std::string());
    // A bank request with the bar's selection: the selected record and the bar's entries.
    int BankRequest(DWORD bit, bool transfer, const char* tradeCode);
    void TransferResult(WPARAM code, const CThostFtdcRspTransferField& p);
    void StoreSelfCloseRow(const CThostFtdcOptionSelfCloseField* p);
    void LoginProgress(const char* text);
    // The next reference goes past one the front showed for this session (an order of an earlier
    // run that a restarted front gave the same session), so no new order takes its key.
    void PassOrderRef(const TThostFtdcOrderRefType ref, int frontId, int sessionId);
    // A fill's reference counts unless its order is known as another session's.
    void PassFillOrderRef(const CThostFtdcTradeField& f);
    CCtpRows& m_bar;
};

class CCtpTrader : public ITradeSession, public ICtpAccountSession {
public:
    CCtpTrader(const CTPLOGIN& login, const TRADEACCOUNT& account, CCtpRows& bar);
    ~CCtpTrader() override;

    Kind GetKind() const override { return Kind::Ctp; }
    int CheckLink() const override;
    int InsertOrder(TRADEORDER& order, const TRADEACCOUNT& account) override;
    int CancelOrder(TRADEORDER& order, const TRADEACCOUNT& account, char action) override;
    int InsertExecOrder(EXECORDER& e) override;
    int CancelExecOrder(EXECORDER& e) override;
    int InsertSelfClose(const std::string& code, LONG volume, char hedge, char flag) override;
    int QuerySelfClose() override;
    int CancelSelfClose(std::size_t index) override;
    std::vector<SELFCLOSE> SelfCloseRecords() override;
    int RequestForQuote(const std::string& code) override;
    int QueryMarginRates(const std::vector<std::string>& codes) override;
    int QueryMarginRateFirst(const std::string& code) override;
    ICtpAccountSession* CtpAccount() override { return this; }

    BYTE LoginFlags() const override;
    std::string LoginMessage() const override;
    std::string ErrorMessage() const override;
    void SetErrorMessage(const std::string& text) override;
    bool LoggedInBefore() const override;
    DWORD LoginTime() const override;
    int TradingDay() const override;
    void MarkClosing() override;
    void SettleStoredOrders() override;
    LONG OrderRefToKeep() const override;
    DWORD SessionToken() const override;
    ICtpRowsSession& RowsSide() override { return *m_pSpi; }
    int QueryTable(Table table) override;
    void RunNextQuery() override;
    int QuerySettlement(const std::string& day) override;
    bool SettlementAskedByMenu() const override;
    void AnswerSettlement(bool accepted) override;
    int QueryCfmmcToken() override;
    int ChangeLoginPassword(const std::string& oldPwd, const std::string& newPwd) override;
    int ChangeFundsPassword(const std::string& oldPwd, const std::string& newPwd, bool dollar) override;
    void StorePassword(TRADEACCOUNT& account) const override;
    std::vector<BANKACCOUNT> BankAccounts() override;
    int QueryBankBalance() override;
    int QueryTransferList() override;
    int TransferToBank() override;
    int TransferFromBank() override;

    // " sock4://user:pass@host:port" for proxy types 1 and 2, else empty. Never logged.
    static std::string ProxySuffix(const CTPLOGIN& login);

    CThostFtdcTraderApi* m_pApi = nullptr;
    CSfitTraderSpi* m_pSpi = nullptr;

private:
    CCtpRows& m_rows; // the engine's row writer the session reports to
};
