/*
 * Runs one CTP trading session: CCtpTrader creates the API object and its callback object
 * CSfitTraderSpi, connects them to the fronts and forwards the bar's calls to the callback object,
 * which holds the session's state. Queries pass a gate, Query, that awaits one answer at a time
 * and spaces sends apart; held-back queries wait as bits in m_dwPending until RunNextQuery sends
 * them in a fixed order. On the API's thread, connection leads to authentication, login and the
 * settlement confirmation, which releases the account queries. Answer rows are stored through
 * CCtpRows, and notices carry the session's token. Order references only rise.
 */
#include "trading/CtpTrader.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <limits>
#include <thread>

namespace {
template <std::size_t N>
void Copy(char (&dst)[N], const char* src)
{
    // The whole field is cleared first and at most N-1 bytes of src are copied, so a terminator
    // always follows; a longer source is cut, and a null source leaves an empty field.
    std::memset(dst, 0, N);
    std::size_t n = src ? std::strlen(src) : 0;
    std::memcpy(dst, src, n < N - 1 ? n : N - 1);
}
template <class T>
T Zero()
{
    // Every field a request builder below leaves unset goes out as zero bytes.
    T t;
    std::memset(&t, 0, sizeof t);
    return t;
}
// The first order reference past a used one by gap: near the counter's end the step shrinks, and
// it never lands on or below the used one while a reference above it is left.
LONG RefPast(LONG used, LONG gap)
{
    // Far from the end the gap is added whole: with gap 100 and kMaxOrderRef above 600, used 500
    // gives 600. Within the gap of the end the result is kMaxOrderRef itself, at or past it the
    // step is one, and at the largest LONG the used value comes back unchanged.
    if (used < kMaxOrderRef - gap)
        return used + gap;
    if (used < kMaxOrderRef)
        return kMaxOrderRef;
    return used < std::numeric_limits<LONG>::max() ? used + 1 : used;
}
// The next reference raised to at least next, never lowered: a reference this session already
// gave out stays given out whichever answer comes after it.
void RaiseOrderRef(std::atomic<LONG>& ref, LONG next)
{
    // compare_exchange_weak reloads cur when it fails, so the loop ends once the store succeeds or
    // another thread has set a value of at least next; with the counter at 40 and next 35 nothing
    // changes.
    LONG cur = ref;
    while (cur < next && !ref.compare_exchange_weak(cur, next)) {
    }
}
} // namespace

// ---- session ----

std::string CCtpTrader::ProxySuffix(const CTPLOGIN& l)
{
    // Proxy type 1 writes a socks4 prefix and 2 a socks5 one, with user, password, host and port
    // in the address; any other type adds nothing. snprintf cuts the result at 511 characters.
    if (l.nProxyType != 1 && l.nProxyType != 2)
        return std::string();
    char buf[512];
    std::snprintf(buf, sizeof buf, " sock%c://%s:%s@%s:%d", l.nProxyType == 1 ? '4' : '5', l.strProxyUser.c_str(),
                  l.strProxyPassword.c_str(), l.strProxyHost.c_str(), l.nProxyPort);
    return buf;
}

CCtpTrader::CCtpTrader(const CTPLOGIN& l, const TRADEACCOUNT& account, CCtpRows& bar) : m_rows(bar)
{
    MakeDirs(l.strFlowDir);
    // The flow files are removed before the API is created on the directory, so it finds none of
    // them; the directory string is joined to the file names as it is, so it carries its own
    // trailing separator.
    if (l.bClearFlow)
        for (const char* f : {"DialogRsp.con", "Private.con", "Public.con", "QueryRsp.con", "TradingDay.con"})
            RemoveFile(l.strFlowDir + f);
    m_pApi = CThostFtdcTraderApi::CreateFtdcTraderApi(MapPath(l.strFlowDir).c_str());
    m_pSpi = new CSfitTraderSpi(m_pApi, l, account, bar);
    // The callback object, the topic subscriptions and the fronts are all registered before Init,
    // which starts the API's own thread; the connection callbacks arrive on that thread
    // afterwards.
    m_pApi->RegisterSpi(m_pSpi);
    // The resume mode takes up both flows from the position the flow files record.
    m_pApi->SubscribePublicTopic(THOST_TERT_RESUME);
    m_pApi->SubscribePrivateTopic(THOST_TERT_RESUME);
    std::string suffix = ProxySuffix(l);
    if (l.bFens) {
        // Under FENS the broker and investor are registered with login mode '0' before any name
        // server.
        CThostFtdcFensUserInfoField u = Zero<CThostFtdcFensUserInfoField>();
        Copy(u.BrokerID, l.strBrokerID.c_str());
        Copy(u.UserID, FieldText(account.szInvestor).c_str());
        u.LoginMode = '0';
        m_pApi->RegisterFensUserInfo(&u);
    }
    for (const std::string& a : l.arrFront) {
        // Each front gets the same proxy suffix and is registered as a name server or as a front
        // address according to bFens.
        std::string addr = a + suffix;
        if (l.bFens) {
            m_pApi->RegisterNameServer(addr.data());
            m_pApi->RegisterNameServer(addr.data());
        } else {
            m_pApi->RegisterFront(addr.data());
        }
    }
    m_pApi->Init();
}

CCtpTrader::~CCtpTrader()
{
    // The closing mark comes first so that a disconnection reported while Release tears the link
    // down posts no notice; the callback object is deleted only after Release.
    m_pSpi->m_bClosing = true;
    m_pApi->Release(); // no callback runs after this
    delete m_pSpi;
}

int CCtpTrader::CheckLink() const { return m_pSpi->m_bLoggedIn ? 0 : -2; }
int CCtpTrader::InsertOrder(TRADEORDER& order, const TRADEACCOUNT&) { return m_pSpi->InsertOrder(order); }
int CCtpTrader::CancelOrder(TRADEORDER& order, const TRADEACCOUNT&, char action)
{
    return m_pSpi->CancelOrder(order, action);
}

int CCtpTrader::InsertExecOrder(EXECORDER& e) { return m_pSpi->ReqExecOrderInsert(e); }

int CCtpTrader::CancelExecOrder(EXECORDER& e) { return m_pSpi->ReqExecOrderAction(e); }

int CCtpTrader::InsertSelfClose(const std::string& code, LONG volume, char hedge, char flag)
{
    return m_pSpi->ReqOptionSelfCloseInsert(code, volume, hedge, flag);
}

int CCtpTrader::QuerySelfClose() { return m_pSpi->ReqQryOptionSelfClose(); }

int CCtpTrader::CancelSelfClose(std::size_t index) { return m_pSpi->ReqOptionSelfCloseAction(index); }

std::vector<SELFCLOSE> CCtpTrader::SelfCloseRecords() { return m_pSpi->SelfCloseRecords(); }

int CCtpTrader::RequestForQuote(const std::string& code) { return m_pSpi->ReqForQuoteInsert(code); }

int CCtpTrader::QueryMarginRates(const std::vector<std::string>& codes)
{
    // Every code is queued and one query is sent; its answer marks the margin query pending again
    // while codes remain, so the rest follow one per round of RunNextQuery.
    for (const std::string& c : codes)
        m_pSpi->QueueMarginRateQuery(c);
    return m_pSpi->ReqQryInstrumentMarginRate();
}

int CCtpTrader::QueryMarginRateFirst(const std::string& code) { return m_pSpi->ReqMarginRateFirst(code); }

// ---- callback object ----

namespace {
DWORD NextSessionToken()
{
    // One process-wide counter for all sessions; when it wraps to zero it is incremented once
    // more, so no session gets token 0.
    static std::atomic<DWORD> s_next{0};
    DWORD t = ++s_next;
    return t ? t : ++s_next;
}
} // namespace

CSfitTraderSpi::CSfitTraderSpi(CThostFtdcTraderApi* api, const CTPLOGIN& l, const TRADEACCOUNT& acc, CCtpRows& bar)
    : m_pApi(api), m_dwSessionToken(NextSessionToken()), m_bar(bar)
{
    // a 17-character code fills the field without a terminator
    std::memcpy(m_szAuthCode, l.strAuthCode.data(), l.strAuthCode.size() < 17 ? l.strAuthCode.size() : 17);
    Copy(m_szBrokerID, l.strBrokerID.c_str());
    Copy(m_szInvestorID, FieldText(acc.szInvestor).c_str());
    Copy(m_szPassword, FieldText(acc.szPassword).c_str());
    Copy(m_szOneTimePassword, l.strOneTimePassword.c_str());
    Copy(m_szProductInfo, l.strProductInfo.c_str());
    // The broker index, key, group, saved trading day and saved reference are kept for the login
    // answer's reference rules, the query choice and the progress window.
    m_nAccountIndex = acc.bBroker;
    m_wAccountId = acc.wKey;
    m_wGroup = acc.nGroup;
    m_nSavedDay = acc.dwTradingDay;
    m_nSavedOrderRef = l.nSavedOrderRef;
    m_bGroupImported = l.bGroupImported;
    m_fnRetryWait = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
}

CSfitTraderSpi::~CSfitTraderSpi()
{
    // the password leaves memory with the session
    explicit_bzero(m_szPassword, sizeof m_szPassword);
    explicit_bzero(m_szOneTimePassword, sizeof m_szOneTimePassword);
}

// Every notice names its session: two accounts that remember no number share the account id 0.
void CSfitTraderSpi::Notify(WPARAM code, std::string text)
{
    m_bar.Post(code, static_cast<LPARAM>(m_dwSessionToken), std::move(text));
}

template <class F>
int CSfitTraderSpi::Query(DWORD bit, bool retry, bool setsSent, F&& send)
{
    // The gate holds a send back while an answer is awaited (m_tQuerySent set), while less than 2
    // units of Now have passed since the last send, or while a reconciliation allows only other
    // bits; the bit is then parked in m_dwPending for RunNextQuery and 0 is returned, the same as
    // for a sent query.
    DWORD now = m_bar.Now();
    {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        if (m_tQuerySent != 0 || now - m_tLastQuery < 2 || (m_dwReconcileFirst && !(bit & m_dwReconcileFirst))) {
            m_dwPending |= bit;
            return 0;
        }
        // Passing the gate stamps the send time and drops the bit from the hurried set; a setsSent
        // query keeps the gate shut until its answer calls ClearGate.
        m_tLastQuery = now;
        m_dwHurried &= ~bit;
        if (setsSent)
            m_tQuerySent = now; // closed before sending: the answer may arrive at once
    }
    int r;
    for (;;) {
        // Each try takes a new request id; only -2 and -3, the API's refusals for too many pending
        // requests or too many per second, are retried, and only when retry is set.
        r = send(++m_nRequestID);
        if (!retry || (r != -2 && r != -3))
            break;
        if (std::this_thread::get_id() == m_idCallbackThread.load()) {
            // never wait on the API's thread: the scheduler's next tick sends it again
            std::lock_guard<std::mutex> lk(m_mtxQuery);
            m_dwPending |= bit;
            if (setsSent)
                m_tQuerySent = 0;
            return 0;
        }
        // Off the API's thread the caller blocks here, one wait per refused try, until the API
        // takes the request or gives another result.
        m_fnRetryWait();
    }
    {
        // asked (or lost with the link, whose re-login asks again): the queries behind it may go
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_dwReconcileFirst &= ~bit;
        // A failed send gets no answer, so a gate it shut is opened again; r is passed back
        // unchanged.
        if (r != 0 && setsSent)
            m_tQuerySent = 0;
    }
    return r;
}

void CSfitTraderSpi::ClearGate()
{
    // The answer handlers call this on their last row, and a disconnection calls it because the
    // awaited answer will not come.
    std::lock_guard<std::mutex> lk(m_mtxQuery);
    m_tQuerySent = 0;
}

int CSfitTraderSpi::ReqAuthenticate()
{
    auto f = Zero<CThostFtdcReqAuthenticateField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.UserID, m_szInvestorID);
    Copy(f.UserProductInfo, m_szProductInfo);
    // Authentication goes straight to the API, past the query gate, with a fresh request id.
    std::memcpy(f.AuthCode, m_szAuthCode, sizeof m_szAuthCode);
    return m_pApi->ReqAuthenticate(&f, ++m_nRequestID);
}

int CSfitTraderSpi::ReqUserLogin()
{
    auto f = Zero<CThostFtdcReqUserLoginField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.UserID, m_szInvestorID);
    std::memcpy(f.Password, m_szPassword, sizeof f.Password);
    Copy(f.UserProductInfo, m_szProductInfo);
    if (m_szOneTimePassword[0])
        std::memcpy(f.OneTimePassword, m_szOneTimePassword, sizeof f.OneTimePassword);
    // The login flag is set before the send, so IsErrorRspInfo reads an error answer with a
    // password-change code as a login-time one; the record holding the password is wiped after the
    // send.
    m_byLoginFlags = LF_LOGGINGIN;
    int r = m_pApi->ReqUserLogin(&f, ++m_nRequestID);
    explicit_bzero(&f, sizeof f);
    return r;
}

int CSfitTraderSpi::ReqSettlementInfoConfirm()
{
    auto f = Zero<CThostFtdcSettlementInfoConfirmField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    return m_pApi->ReqSettlementInfoConfirm(&f, ++m_nRequestID);
}

// Defines a query sender for records that need only broker and investor ids; each retries a busy
// API and keeps the gate shut until its answer.
#define CTP_SIMPLE_QUERY(name, field, bit)                                                                             \
    int CSfitTraderSpi::name()                                                                                         \
    {                                                                                                                  \
        return Query(bit, true, true, [this](int id) {                                                                 \
            auto f = Zero<field>();                                                                                    \
            Copy(f.BrokerID, m_szBrokerID);                                                                            \
            Copy(f.InvestorID, m_szInvestorID);                                                                        \
            return m_pApi->name(&f, id);                                                                               \
        });                                                                                                            \
    }
CTP_SIMPLE_QUERY(ReqQryInvestor, CThostFtdcQryInvestorField, PQ_INVESTOR)
CTP_SIMPLE_QUERY(ReqQryTradingCode, CThostFtdcQryTradingCodeField, PQ_TRADINGCODE)
CTP_SIMPLE_QUERY(ReqQryTradingAccount, CThostFtdcQryTradingAccountField, PQ_FUNDS)
CTP_SIMPLE_QUERY(ReqQryTradingNotice, CThostFtdcQryTradingNoticeField, PQ_TRADINGNOTICE)
#undef CTP_SIMPLE_QUERY

int CSfitTraderSpi::ReqQrySettlementInfo()
{
    return Query(PQ_SETTLEMENT, true, true, [this](int id) {
        // The statement buffer is reset inside the sender, so a retried send starts from nothing;
        // a settle day of fewer than two characters leaves TradingDay empty.
        m_strSettlement.clear();
        m_bSettlementRows = false;
        auto f = Zero<CThostFtdcQrySettlementInfoField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        if (std::strlen(m_szSettleDay) >= 2)
            Copy(f.TradingDay, m_szSettleDay);
        return m_pApi->ReqQrySettlementInfo(&f, id);
    });
}

int CSfitTraderSpi::ReqQryInvestorPosition()
{
    return Query(PQ_POSITIONS, true, true, [this](int id) {
        // Row numbering restarts with each sent query; OnRspQryInvestorPosition counts from it and
        // treats row 0 apart.
        m_nPositionSeq = 0;
        auto f = Zero<CThostFtdcQryInvestorPositionField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        int r = m_pApi->ReqQryInvestorPosition(&f, id);
        if (r == 0)
            LoginProgress("请求查询持仓......");
        return r;
    });
}

int CSfitTraderSpi::ReqQryOrder()
{
    return Query(PQ_ORDERS, true, true, [this](int id) {
        m_nOrderSeq = 0;
        auto f = Zero<CThostFtdcQryOrderField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        {
            // the stored orders taken before this query are settled by its answer, whose last row may
            // come before the send returns: they are handed over first, and taken back if it did not go
            std::lock_guard<std::mutex> lk(m_mtxQuery);
            m_arrSettleAsked.insert(m_arrSettleAsked.end(), m_arrSettleTaken.begin(), m_arrSettleTaken.end());
            m_arrSettleTaken.clear();
        }
        // On a failed send the handed-over keys go back to the taken list to wait for the next
        // order query; on success the last row's handler swaps them out.
        const int r = m_pApi->ReqQryOrder(&f, id);
        if (r != 0) {
            std::lock_guard<std::mutex> lk(m_mtxQuery);
            m_arrSettleTaken.insert(m_arrSettleTaken.end(), m_arrSettleAsked.begin(), m_arrSettleAsked.end());
            m_arrSettleAsked.clear();
        }
        return r;
    });
}

void CSfitTraderSpi::SettleStoredOrders()
{
    const WORD id = m_bar.AccountKey(m_nAccountIndex, m_szInvestorID);
    // a front that restarted may give this run the session of a stored order: a new order's
    // reference never meets a stored one's
    RaiseOrderRef(m_nOrderRef, RefPast(m_bar.HighestOrderRef(id), 1));
    // With no unconfirmed key the function ends here; otherwise the keys wait in the taken list
    // and the pending order query, sent later by RunNextQuery, hands them over in ReqQryOrder.
    std::vector<ORDERKEY> keys = m_bar.UnconfirmedOrders(id);
    if (keys.empty())
        return;
    std::lock_guard<std::mutex> lk(m_mtxQuery);
    m_arrSettleTaken.insert(m_arrSettleTaken.end(), keys.begin(), keys.end());
    m_dwPending |= PQ_ORDERS;
}

void CSfitTraderSpi::PassOrderRef(const TThostFtdcOrderRefType ref, int frontId, int sessionId)
{
    // References of other fronts or sessions belong to other counters and change nothing; a row of
    // this session raises the counter past it, so a return with reference 120 leaves the next
    // order at 121 or more.
    if (frontId != m_nFrontID || sessionId != m_nSessionID)
        return;
    RaiseOrderRef(m_nOrderRef, RefPast(CCtpRows::NumberField(ref, sizeof(TThostFtdcOrderRefType)), 1));
}

void CSfitTraderSpi::PassFillOrderRef(const CThostFtdcTradeField& f)
{
    // a fill names no session: its order's record does, when the order is known
    const WORD id = m_bar.AccountKey(m_nAccountIndex, m_szInvestorID);
    const DWORD localId = static_cast<DWORD>(CCtpRows::NumberField(f.OrderLocalID, sizeof f.OrderLocalID));
    const DWORD ref = static_cast<DWORD>(CCtpRows::NumberField(f.OrderRef, sizeof f.OrderRef));
    {
        auto tOrd = m_bar.m_core.ReadOrders();
        const auto& a = tOrd->m_arrOrder;
        // The read view is held only for this scan. A stored order of this account with the same
        // local id and reference but another front or session claims the fill, and nothing is
        // raised; a fill whose order is unknown counts as this session's.
        for (std::size_t k = 0; k < a.GetSize(); ++k)
            if (a[k].acc.wId == id && a[k].dwOrderNo == localId && a[k].dwRef == ref &&
                (a[k].nFrontId != m_nFrontID || static_cast<int>(a[k].dwSessionId) != m_nSessionID))
                return;
    }
    PassOrderRef(f.OrderRef, m_nFrontID, m_nSessionID);
}

int CSfitTraderSpi::ReqQryTrade()
{
    return Query(PQ_TRADES, true, true, [this](int id) {
        m_nTradeSeq = 0;
        auto f = Zero<CThostFtdcQryTradeField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        return m_pApi->ReqQryTrade(&f, id);
    });
}

void CSfitTraderSpi::QueueMarginRateQuery(const std::string& code)
{
    std::lock_guard<std::mutex> lk(m_mtxMargin);
    // Codes are queued as given, duplicates included; the margin query asks them from the back of
    // the queue.
    m_arrMarginQueue.push_back(code);
}

void CSfitTraderSpi::Hurry(DWORD bits)
{
    std::lock_guard<std::mutex> lk(m_mtxQuery);
    // Marked bits are picked first by RunNextQuery; Query clears a bit from the set when it goes
    // out.
    m_dwHurried |= bits;
}

int CSfitTraderSpi::ReqMarginRateFirst(const std::string& code)
{
    {
        // the queue is asked from its back: the contract waited for goes there, once
        std::lock_guard<std::mutex> lk(m_mtxMargin);
        // std::erase removes every queued copy of the code before it is pushed, so it is asked
        // once and next.
        std::erase(m_arrMarginQueue, code);
        m_arrMarginQueue.push_back(code);
    }
    Hurry(PQ_MARGINRATE);
    return ReqQryInstrumentMarginRate();
}

int CSfitTraderSpi::ReqQryInstrumentMarginRate()
{
    {
        std::lock_guard<std::mutex> lk(m_mtxMargin);
        // An empty queue returns at once, so no margin bit is parked with nothing to ask.
        if (m_arrMarginQueue.empty())
            return 0;
    }
    return Query(PQ_MARGINRATE, true, true, [this](int id) {
        auto f = Zero<CThostFtdcQryInstrumentMarginRateField>();
        {
            std::lock_guard<std::mutex> lk(m_mtxMargin);
            // The queue is checked again inside the sender, as the query may have waited at the
            // gate; only the back entry is read here.
            if (m_arrMarginQueue.empty())
                return 0;
            Copy(f.InstrumentID, m_arrMarginQueue.back().c_str());
        }
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        f.HedgeFlag = THOST_FTDC_HF_Speculation;
        int r = m_pApi->ReqQryInstrumentMarginRate(&f, id);
        // The entry is removed only after the API took the send, so a refused send leaves it for
        // the next try.
        if (r == 0) {
            std::lock_guard<std::mutex> lk(m_mtxMargin);
            if (!m_arrMarginQueue.empty())
                m_arrMarginQueue.pop_back();
        }
        return r;
    });
}

int CSfitTraderSpi::ReqQryNotice()
{
    return Query(PQ_NOTICE, true, true, [this](int id) {
        auto f = Zero<CThostFtdcQryNoticeField>();
        Copy(f.BrokerID, m_szBrokerID);
        m_strNotice.clear();
        return m_pApi->ReqQryNotice(&f, id);
    });
}

int CSfitTraderSpi::ReqQueryCFMMCTradingAccountToken()
{
    // The token query is not retried and leaves the gate open; the token itself is taken in
    // OnRtnCFMMCTradingAccountToken.
    return Query(PQ_TOKEN, false, false, [this](int id) {
        auto f = Zero<CThostFtdcQueryCFMMCTradingAccountTokenField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        // stamped before it goes: the token may come back on the API's thread before the send returns
        m_tTokenQuery = m_bar.Now();
        const int r = m_pApi->ReqQueryCFMMCTradingAccountToken(&f, id);
        if (r != 0)
            m_tTokenQuery = 0;
        return r;
    });
}

int CSfitTraderSpi::ReqQryContractBank()
{
    return Query(PQ_CONTRACTBANK, true, true, [this](int id) {
        auto f = Zero<CThostFtdcQryContractBankField>();
        Copy(f.BrokerID, m_szBrokerID);
        return m_pApi->ReqQryContractBank(&f, id);
    });
}

int CSfitTraderSpi::ReqQryAccountregister()
{
    // Registrations are walked bank by bank through m_nBankIndex; an index outside the
    // contract-bank list sends nothing.
    if (m_nBankIndex < 0 || static_cast<std::size_t>(m_nBankIndex) >= m_arrContractBank.size())
        return 0;
    return Query(PQ_ACCOUNTREGISTER, true, true, [this](int id) {
        auto f = Zero<CThostFtdcQryAccountregisterField>();
        Copy(f.BrokerID, m_szBrokerID);
        // The investor id serves as the account id, and the bank id comes from the contract-bank
        // row at the current index.
        Copy(f.AccountID, m_szInvestorID);
        std::memcpy(f.BankID, m_arrContractBank[static_cast<std::size_t>(m_nBankIndex)].BankID, sizeof f.BankID);
        return m_pApi->ReqQryAccountregister(&f, id);
    });
}

int CSfitTraderSpi::ReqUserPasswordUpdate(const std::string& oldPwd, const std::string& newPwd)
{
    auto f = Zero<CThostFtdcUserPasswordUpdateField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.UserID, m_szInvestorID);
    Copy(f.OldPassword, oldPwd.c_str());
    Copy(f.NewPassword, newPwd.c_str());
    // Password changes go past the gate but stamp the last-query time, so the next query keeps its
    // spacing; the gate is shut only when the API took the send, and the answer's ClearGate opens
    // it. The record with both passwords is wiped right after the send.
    DWORD now = m_bar.Now();
    {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_tLastQuery = now;
    }
    int r = m_pApi->ReqUserPasswordUpdate(&f, ++m_nRequestID);
    explicit_bzero(&f, sizeof f);
    if (r == 0) {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_tQuerySent = now;
    }
    return r;
}

int CSfitTraderSpi::ReqTradingAccountPasswordUpdate(const std::string& oldPwd, const std::string& newPwd, bool dollar)
{
    auto f = Zero<CThostFtdcTradingAccountPasswordUpdateField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.AccountID, m_szInvestorID);
    Copy(f.OldPassword, oldPwd.c_str());
    Copy(f.NewPassword, newPwd.c_str());
    Copy(f.CurrencyID, dollar ? "USD" : "CNY");
    DWORD now = m_bar.Now();
    {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_tLastQuery = now;
    }
    int r = m_pApi->ReqTradingAccountPasswordUpdate(&f, ++m_nRequestID);
    explicit_bzero(&f, sizeof f);
    if (r == 0) {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_tQuerySent = now;
    }
    return r;
}

int CSfitTraderSpi::InsertOrder(TRADEORDER& o)
{
    // between a reconnection and its login the record would carry the previous session's ids
    // while the front books the order under the new ones: nothing goes out until the login
    if (!m_bLoggedIn)
        return -1;
    // The counter is read and advanced in one atomic step, so two orders sent at once never share
    // a reference; the record keeps it as dwRef for matching and cancelling.
    LONG ref = m_nOrderRef++;
    o.dwRef = static_cast<DWORD>(ref);
    char szRef[13];
    std::snprintf(szRef, sizeof szRef, "%d", static_cast<int>(ref));
    std::memcpy(m_szOrderRef, szRef, sizeof szRef);
    auto f = Zero<CThostFtdcInputOrderField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    Copy(f.InstrumentID, FieldText(o.szCode).c_str());
    Copy(f.OrderRef, szRef);
    f.Direction = (o.bFlags & OF_SELL) ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy;
    // Offset: OF_CLOSETODAY gives '3', OF_CLOSE '1', neither '0', and OF_CLOSETODAY wins when both
    // are set. Hedge is '3' with OF_HEDGE, else '1'.
    f.CombOffsetFlag[0] = (o.bFlags & OF_CLOSETODAY) ? '3' : (o.bFlags & OF_CLOSE) ? '1' : '0';
    f.CombHedgeFlag[0] = (o.bFlags & OF_HEDGE) ? '3' : '1';
    f.VolumeTotalOriginal = o.nVolume;
    f.MinVolume = 1;
    f.ContingentCondition = THOST_FTDC_CC_Immediately;
    f.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
    double price = o.dPrice;
    // A zero price is a market order: any price, immediate-or-cancel, any volume. A limit order
    // with bTimeCond 0 is good for the day with any volume, 1 is immediate-or-cancel with any
    // volume, 2 immediate-or-cancel with the whole volume.
    if (price == 0) {
        f.OrderPriceType = THOST_FTDC_OPT_AnyPrice;
        f.TimeCondition = THOST_FTDC_TC_IOC;
        f.VolumeCondition = THOST_FTDC_VC_AV;
    } else {
        f.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
        f.LimitPrice = price;
        f.TimeCondition = o.bTimeCond == 0 ? THOST_FTDC_TC_GFD : THOST_FTDC_TC_IOC;
        f.VolumeCondition = o.bTimeCond == 2 ? THOST_FTDC_VC_CV : THOST_FTDC_VC_AV;
    }
    // The record takes this session's front and session ids before the send, so the returns that
    // carry them find it.
    o.nFrontId = m_nFrontID;
    o.dwSessionId = static_cast<DWORD>(m_nSessionID.load());
    return m_pApi->ReqOrderInsert(&f, ++m_nRequestID);
}

int CSfitTraderSpi::CancelOrder(const TRADEORDER& o, char action)
{
    char szRef[13];
    // With bit 0x80 of bMisc the reference is written right-aligned in 12 characters, else
    // plainly; with FrontID and SessionID it names the order to the front.
    if (o.bMisc & 0x80)
        std::snprintf(szRef, sizeof szRef, "%12d", static_cast<int>(o.dwRef));
    else
        std::snprintf(szRef, sizeof szRef, "%d", static_cast<int>(o.dwRef));
    std::memcpy(m_szOrderRef, szRef, sizeof szRef);
    auto f = Zero<CThostFtdcInputOrderActionField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    Copy(f.OrderRef, szRef);
    f.FrontID = o.nFrontId;
    f.SessionID = static_cast<int>(o.dwSessionId);
    f.ActionFlag = action;
    Copy(f.InstrumentID, FieldText(o.szCode).c_str());
    return m_pApi->ReqOrderAction(&f, ++m_nRequestID);
}

int CSfitTraderSpi::ReqForQuoteInsert(const std::string& code)
{
    auto f = Zero<CThostFtdcInputForQuoteField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    Copy(f.InstrumentID, code.c_str());
    // The for-quote reference is drawn from the order counter, so it advances the next order's
    // reference too.
    std::snprintf(f.ForQuoteRef, sizeof f.ForQuoteRef, "%d", static_cast<int>(m_nOrderRef++));
    return m_pApi->ReqForQuoteInsert(&f, ++m_nRequestID);
}

void CSfitTraderSpi::MapHedgeFlag(BYTE flags, char& out)
{
    // Flags 0 map to '1'. Otherwise 0x04 gives '3', then 0x20 '5', then 0x10 '2', the first set
    // bit in that order winning: 0x24 gives '3'. With none of them set, out keeps its value.
    if (flags == 0)
        out = '1';
    else if (flags & 0x04)
        out = '3';
    else if (flags & 0x20)
        out = '5';
    else if (flags & 0x10)
        out = '2';
}

void CSfitTraderSpi::RunNextQuery()
{
    DWORD bit = 0;
    {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        DWORD now = m_bar.Now();
        // An awaited answer blocks every query; after 120 units of Now without it the gate is
        // opened and this call returns, so the query goes out on a later call.
        if (m_tQuerySent) {
            if (now - m_tQuerySent >= 120)
                m_tQuerySent = 0; // the answer is given up
            return;
        }
        if (now - m_tLastQuery < 2)
            return;
        static const DWORD kOrder[] = {
            PQ_SETTLEMENT,      PQ_INVESTOR,   PQ_TRADINGCODE,    PQ_FUNDS,         PQ_POSITIONS,    PQ_ORDERS,
            PQ_TRADES,          PQ_MARGINRATE, PQ_NOTICE,         PQ_TRADINGNOTICE, PQ_TOKEN,        PQ_CONTRACTBANK,
            PQ_ACCOUNTREGISTER, PQ_BANKMONEY,  PQ_TRANSFERSERIAL, PQ_BANKTOFUTURE,  PQ_FUTURETOBANK, PQ_SELFCLOSE};
        // While a reconciliation runs, first holds the pending bits it allows, and other bits are
        // skipped until those are sent.
        const DWORD first = m_dwPending & m_dwReconcileFirst;
        // what an open window waits for goes first, then the rest in their order
        const DWORD hurried = m_dwPending & m_dwHurried;
        // Two passes over the fixed order, the hurried bits first and then every pending bit; the
        // first bit that passes the checks is taken.
        for (DWORD among : {hurried, ~DWORD(0)}) {
            for (DWORD b : kOrder) {
                if (!(m_dwPending & b & among) || (first && !(b & first)))
                    continue;
                // Before the settlement is confirmed only the settlement query may go; bits
                // numerically above PQ_POSITIONS also wait for the first positions answer, which
                // sets m_bLoggedInBefore.
                if (b != PQ_SETTLEMENT && !m_bConfirmed)
                    continue;
                if (b > PQ_POSITIONS && b != PQ_SETTLEMENT && !m_bLoggedInBefore)
                    continue;
                // The bit leaves the pending set here; the sender puts it back if Query parks it
                // again.
                m_dwPending &= ~b;
                m_dwHurried &= ~b;
                bit = b;
                break;
            }
            if (bit)
                break;
        }
    }
    // Sent after the lock is released: each sender takes m_mtxQuery again inside Query, and
    // std::mutex is not recursive.
    switch (bit) {
    case PQ_SETTLEMENT:
        ReqQrySettlementInfo();
        break;
    case PQ_INVESTOR:
        ReqQryInvestor();
        break;
    case PQ_TRADINGCODE:
        ReqQryTradingCode();
        break;
    case PQ_FUNDS:
        ReqQryTradingAccount();
        break;
    case PQ_POSITIONS:
        ReqQryInvestorPosition();
        break;
    case PQ_ORDERS:
        ReqQryOrder();
        break;
    case PQ_TRADES:
        ReqQryTrade();
        break;
    case PQ_MARGINRATE:
        ReqQryInstrumentMarginRate();
        break;
    case PQ_NOTICE:
        ReqQryNotice();
        break;
    case PQ_TRADINGNOTICE:
        ReqQryTradingNotice();
        break;
    case PQ_TOKEN:
        ReqQueryCFMMCTradingAccountToken();
        break;
    case PQ_CONTRACTBANK:
        ReqQryContractBank();
        break;
    case PQ_ACCOUNTREGISTER:
        ReqQryAccountregister();
        break;
    case PQ_BANKMONEY:
        ReqQueryBankAccountMoneyByFuture();
        break;
    case PQ_TRANSFERSERIAL:
        ReqQryTransferSerial();
        break;
    case PQ_BANKTOFUTURE:
        ReqFromBankToFutureByFuture();
        break;
    case PQ_FUTURETOBANK:
        ReqFromFutureToBankByFuture();
        break;
    case PQ_SELFCLOSE:
        ReqQryOptionSelfClose();
        break;
    default:
        break;
    }
}

void CSfitTraderSpi::CheckSettlementConfirmed()
{
    char key[64];
    // The key joins investor id and account index, so investor 1234 at index 2 gives Js1234_2. A
    // stored day equal to the trading day means the statement was accepted today, and it is
    // confirmed again without being shown; any other value, 0 when the key is missing, asks for
    // the statement.
    std::snprintf(key, sizeof key, "Js%s_%d", m_szInvestorID, m_nAccountIndex);
    UINT day = GetPrivateProfileInt("AccountDate", key, 0, m_bar.m_strTradeIni);
    if (static_cast<int>(day) == m_nTradingDay) {
        m_bConfirmedToday = true;
        ReqSettlementInfoConfirm();
    } else {
        ReqQrySettlementInfo();
    }
}

bool CSfitTraderSpi::IsErrorRspInfo(CThostFtdcRspInfoField* info, CtpErrorClass cls)
{
    // A null record or error id 0 is no error; otherwise the message and id are kept for
    // ErrorMessage.
    if (!info || info->ErrorID == 0)
        return false;
    Copy(m_szErrorMsg, FieldText(info->ErrorMsg).c_str());
    m_nErrorID = info->ErrorID;
    // Error ids 131, 140 and 141 during a login only set their login flag and are not reported;
    // OnRspUserLogin reads the flags to ask for a password change. Any other error goes to
    // ReportCtpError with its class, and true is returned for every error.
    BYTE bit = info->ErrorID == 131   ? LF_CHANGE131
               : info->ErrorID == 140 ? LF_CHANGE140
               : info->ErrorID == 141 ? LF_CHANGE141
                                      : 0;
    if (bit && (m_byLoginFlags & LF_LOGGINGIN)) {
        m_byLoginFlags |= bit;
        return true;
    }
    m_bar.ReportCtpError(m_nAccountIndex, m_szInvestorID, *info, cls);
    return true;
}

// ---- callbacks ----

void CSfitTraderSpi::OnFrontConnected()
{
    // The API's thread is recorded on each connection so Query can tell a call made on it; an
    // authentication code makes the session authenticate before the login.
    m_idCallbackThread = std::this_thread::get_id();
    if (m_szAuthCode[0])
        ReqAuthenticate();
    else
        ReqUserLogin();
}

void CSfitTraderSpi::OnFrontDisconnected(int)
{
    // The login mark is dropped so InsertOrder and QueryTable refuse until the next login answer.
    m_bLoggedIn = false;
    ClearGate();
    if (!m_bClosing)
        Notify(TN_DISCONNECTED);
}

void CSfitTraderSpi::OnHeartBeatWarning(int nTimeLapse)
{
    // the link is still up but the front says nothing: the user learns why orders stay unconfirmed
    if (!m_bClosing)
        m_bar.ShowTradeMessage(std::string(m_szInvestorID) + " 交易前置" + std::to_string(nTimeLapse) +
                               "秒无应答, 等待恢复或重连");
}

void CSfitTraderSpi::OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField* info, int, bool last)
{
    // An authentication error ends the attempt with a failed-login notice; success logs in on the
    // last row.
    if (IsErrorRspInfo(info, CEC_LOGIN)) {
        Notify(TN_LOGINFAILED);
        return;
    }
    if (last)
        ReqUserLogin();
}

void CSfitTraderSpi::OnRspUserLogin(CThostFtdcRspUserLoginField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    if (IsErrorRspInfo(info, CEC_LOGIN)) {
        // With any of the bits 0x0F in the login flags the host is asked for a password change,
        // else the login failed.
        if (m_byLoginFlags & 0x0F)
            Notify(TN_CHANGEPASSWORD);
        else
            Notify(TN_LOGINFAILED);
        return;
    }
    if (!last || !p)
        return;
    m_byLoginFlags = 0;
    // The session being replaced is remembered for ReconcileUnseenOrders; a pair with both ids 0
    // is not recorded.
    if (m_nFrontID != 0 || m_nSessionID != 0)
        m_arrEarlierSessions.emplace_back(m_nFrontID.load(), m_nSessionID.load());
    m_nFrontID = p->FrontID;
    m_nSessionID = p->SessionID;
    m_nTradingDay = std::atoi(m_pApi->GetTradingDay());
    // the reference only grows: never below what this session or the saved day already used, nor
    // below the references of the day's stored orders of this account, so a return of a new order
    // never lands on a record of an earlier run (a front may give a restarted run the same session)
    if (m_nOrderRef == 0)
        m_nOrderRef = RefPast(CCtpRows::NumberField(p->MaxOrderRef, sizeof p->MaxOrderRef), 1);
    if (m_nSavedDay == static_cast<DWORD>(m_nTradingDay) && m_nSavedOrderRef > m_nOrderRef)
        RaiseOrderRef(m_nOrderRef, RefPast(m_nSavedOrderRef, 100));
    RaiseOrderRef(m_nOrderRef, RefPast(m_bar.HighestOrderRef(m_bar.AccountKey(m_nAccountIndex, m_szInvestorID)), 1));
    Copy(m_szLoginMsg, info ? FieldText(info->ErrorMsg).c_str() : "");
    bool reconnect = m_bLoggedInBefore;
    // A zero result of the store's login ends here, and the session is not marked logged in.
    if (!m_bar.OnCtpLogin(m_nAccountIndex, m_szInvestorID, m_nTradingDay, reconnect, m_szLoginMsg))
        return;
    m_tLogin = m_bar.Now();
    m_bLoggedIn = true;
    if (reconnect) {
        // orders and fills may have moved, or never reached the front, while the link was down:
        // the front's lists settle them (an order it does not list is marked as not sent)
        m_bReconcile = true;
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_dwPending |= PQ_ORDERS | PQ_TRADES;
        // Until both the order and the fill queries have gone out, Query and RunNextQuery let no
        // other query through; a re-login skips the settlement check.
        m_dwReconcileFirst = PQ_ORDERS | PQ_TRADES;
        return;
    }
    CheckSettlementConfirmed();
}

void CSfitTraderSpi::OnRspUserPasswordUpdate(CThostFtdcUserPasswordUpdateField* p, CThostFtdcRspInfoField* info, int,
                                             bool last)
{
    // The gate opens on the last row before the error check, so a failed answer does not keep it
    // shut.
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER)) {
        // During a login both outcomes end the attempt with a failed-login notice, LF_CHANGEFAILED
        // or LF_CHANGED telling which; a new password is kept in m_szPassword for later logins and
        // StorePassword.
        if (m_byLoginFlags & LF_LOGGINGIN) {
            m_byLoginFlags |= LF_CHANGEFAILED;
            Notify(TN_LOGINFAILED);
        }
        return;
    }
    if (!last || !p)
        return;
    Copy(m_szPassword, FieldText(p->NewPassword).c_str());
    Notify(TN_PASSWORDCHANGED);
    if (m_byLoginFlags & LF_LOGGINGIN) {
        m_byLoginFlags |= LF_CHANGED;
        Notify(TN_LOGINFAILED);
    }
}

void CSfitTraderSpi::OnRspTradingAccountPasswordUpdate(CThostFtdcTradingAccountPasswordUpdateField*,
                                                       CThostFtdcRspInfoField* info, int, bool last)
{
    if (last)
        ClearGate();
    if (!IsErrorRspInfo(info, CEC_OTHER) && last)
        Notify(TN_FUNDSPASSWORDCHANGED);
}

void CSfitTraderSpi::OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*, CThostFtdcRspInfoField* info,
                                                int, bool last)
{
    if (IsErrorRspInfo(info, CEC_OTHER) || !last)
        return;
    // m_bConfirmed lets RunNextQuery send more than the settlement query. A group account not yet
    // imported queues only the base set; others also queue investor and trading codes, plus the
    // token query unless m_bConfirmedToday is set.
    m_bConfirmed = true;
    {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        DWORD base = PQ_FUNDS | PQ_POSITIONS | PQ_NOTICE | PQ_CONTRACTBANK | PQ_TRADINGNOTICE; // 0x82218
        if (m_wGroup != 0 && !m_bGroupImported)
            m_dwPending |= base;
        else
            m_dwPending |= PQ_INVESTOR | PQ_TRADINGCODE | (m_bConfirmedToday ? DWORD(0) : DWORD(PQ_TOKEN)) | base;
    }
    RunNextQuery();
}

void CSfitTraderSpi::OnRspQrySettlementInfo(CThostFtdcSettlementInfoField* p, CThostFtdcRspInfoField* info, int,
                                            bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_SETTLEMENT))
        return;
    // Statement rows are pieces of one text, joined until the last row.
    if (p) {
        m_strSettlement += FieldText(p->Content);
        m_bSettlementRows = true;
    }
    if (!last)
        return;
    if (m_bSettlementRows) {
        // Only an answer that had rows posts the statement; the buffer and the row mark are reset
        // for the next query.
        std::string block(14, '\0');
        block[0] = static_cast<char>(m_nAccountIndex);
        std::memcpy(&block[1], m_szInvestorID, 13);
        block += m_strSettlement;
        m_strSettlement.clear();
        m_bSettlementRows = false;
        Notify(TN_SETTLEMENT, std::move(block));
    } else if (m_szSettleDay[0]) {
        // asked for from the account menu: an answer without a statement says so, not nothing
        const bool latest = std::strlen(m_szSettleDay) < 2;
        m_bar.ShowTradeMessage(std::string(m_szInvestorID) + (latest ? " 当前" : " " + std::string(m_szSettleDay)) +
                               " 没有结算单");
    } else if (!m_bLoggedInBefore) {
        ReqSettlementInfoConfirm(); // nothing to show
    }
}

void CSfitTraderSpi::OnRspQryInvestor(CThostFtdcInvestorField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER) || !last || !p)
        return;
    m_bar.OnCtpInvestor(m_nAccountIndex, m_szInvestorID, *p);
    LoginProgress("查询投资者成功");
}

void CSfitTraderSpi::OnRspQryTradingCode(CThostFtdcTradingCodeField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    if (p)
        m_bar.OnCtpTradingCode(m_nAccountIndex, m_szInvestorID, *p);
    if (last)
        LoginProgress("查询交易编码成功");
}

void CSfitTraderSpi::OnRspQryTradingAccount(CThostFtdcTradingAccountField* p, CThostFtdcRspInfoField* info, int,
                                            bool last)
{
    // Funds rows are stored before the error check, so a row that comes with an error record is
    // still booked.
    if (p)
        m_bar.OnCtpFunds(m_nAccountIndex, m_szInvestorID, *p);
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    if (!last)
        return;
    m_bar.m_core.PostTableChange(TN_FUNDS, m_bar.AccountKey(m_nAccountIndex, m_szInvestorID));
    LoginProgress("查询资金账户成功");
}

void CSfitTraderSpi::OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* p, CThostFtdcRspInfoField* info, int,
                                              bool last)
{
    if (IsErrorRspInfo(info, CEC_OTHER)) {
        if (last)
            ClearGate();
        return;
    }
    // A present row is passed on, and a first callback without a row is passed as row 0 with a
    // null record, so an answer with no positions still reaches the store.
    if (p || m_nPositionSeq == 0)
        m_bar.OnCtpPosition(m_nAccountIndex, m_szInvestorID, p, m_nPositionSeq++);
    if (!last)
        return;
    m_bar.OnCtpPositionsDone(m_nAccountIndex, m_szInvestorID);
    // the gate opens once the row count is done with: the next query starts it again
    ClearGate();
    // The first positions answer posts TN_INITDONE and queues orders and fills, later ones post
    // TN_POSITIONSDONE; setting m_bLoggedInBefore also frees the queries ordered after the
    // positions.
    Notify(m_bLoggedInBefore ? TN_POSITIONSDONE : TN_INITDONE);
    if (!m_bLoggedInBefore) {
        // orders and fills follow once the positions are in
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_dwPending |= PQ_ORDERS | PQ_TRADES;
    }
    m_bLoggedInBefore = true;
    m_bar.m_core.PostTableChange(TN_POSITIONS, m_bar.AccountKey(m_nAccountIndex, m_szInvestorID));
}

void CSfitTraderSpi::OnRspQryOrder(CThostFtdcOrderField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    if (IsErrorRspInfo(info, CEC_OTHER)) {
        if (last)
            ClearGate();
        return;
    }
    if (p) {
        // Each row first raises the counter past its reference when it is this session's, then is
        // stored with its row number.
        PassOrderRef(p->OrderRef, p->FrontID, p->SessionID);
        m_bar.OnCtpOrder(m_nAccountIndex, m_szInvestorID, *p, m_nOrderSeq++);
    }
    if (last)
        ClearGate(); // after the row count: the next query starts it again
    // On a re-login's last order row the earlier sessions are reconciled; on any last row the keys
    // ReqQryOrder handed over are settled against what the front listed.
    if (last && m_bReconcile) {
        m_bReconcile = false;
        m_bar.ReconcileUnseenOrders(m_arrEarlierSessions);
    }
    if (last) {
        std::vector<ORDERKEY> asked;
        {
            std::lock_guard<std::mutex> lk(m_mtxQuery);
            asked.swap(m_arrSettleAsked);
        }
        if (!asked.empty())
            m_bar.ReconcileStoredOrders(asked);
    }
    // The orders table change is posted after every callback, not only the last.
    m_bar.m_core.PostTableChange(TN_ORDERS);
}

void CSfitTraderSpi::OnRspQryTrade(CThostFtdcTradeField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    if (IsErrorRspInfo(info, CEC_OTHER)) {
        if (last)
            ClearGate();
        return;
    }
    if (p) {
        // The counter is raised from the fill's order reference before the row is stored.
        PassFillOrderRef(*p);
        m_bar.OnCtpTrade(m_nAccountIndex, m_szInvestorID, *p, m_nTradeSeq++);
    }
    if (last)
        ClearGate(); // after the row count: the next query starts it again
    m_bar.m_core.PostTableChange(TN_FILLS);
    // an order the order query rebuilt takes its fills' price from these rows: its row shows it now
    m_bar.m_core.PostTableChange(TN_ORDERS);
}

void CSfitTraderSpi::OnRspQryInstrumentMarginRate(CThostFtdcInstrumentMarginRateField* p, CThostFtdcRspInfoField* info,
                                                  int, bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    // The queue is read before storing: empty means this answer was for the last queued contract.
    bool empty;
    {
        std::lock_guard<std::mutex> lk(m_mtxMargin);
        empty = m_arrMarginQueue.empty();
    }
    if (p) {
        m_bar.OnCtpMarginRate(m_nAccountIndex, m_szInvestorID, *p);
        // a window waiting for this contract's rate shows it now, not after the other contracts'
        if (empty || last)
            Notify(TN_MARGINDONE);
    }
    // Codes still queued after an answer mark the margin query pending, so RunNextQuery asks the
    // next one.
    if (last && !empty) {
        std::lock_guard<std::mutex> lk(m_mtxQuery);
        m_dwPending |= PQ_MARGINRATE;
    }
}

void CSfitTraderSpi::OnRspQryNotice(CThostFtdcNoticeField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    if (p)
        m_strNotice += FieldText(p->Content);
    if (!last)
        return;
    // Text of fewer than 5 bytes is not posted; the buffer is reset either way.
    if (m_strNotice.size() >= 5)
        Notify(TN_NOTICE, m_strNotice);
    m_strNotice.clear();
}

void CSfitTraderSpi::OnRspQryTradingNotice(CThostFtdcTradingNoticeField* p, CThostFtdcRspInfoField* info, int,
                                           bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    if (p && p->FieldContent[0]) {
        std::string row = FieldText(p->FieldContent);
        m_strTradingNotice += row;
        // Rows shorter than 498 bytes end with CRLF, a longer row runs on into the next; rows with
        // empty content are not counted.
        if (row.size() < 498)
            m_strTradingNotice += "\r\n";
        ++m_nTradingNoticeRows;
    }
    if (!last)
        return;
    // A lone tiny row is dropped: row ab becomes ab plus CRLF, 4 bytes, below 5.
    bool tiny = m_nTradingNoticeRows == 1 && m_strTradingNotice.size() < 3 + 2;
    if (!m_strTradingNotice.empty() && !tiny)
        Notify(TN_TRADINGNOTICE, m_strTradingNotice);
    m_strTradingNotice.clear();
    m_nTradingNoticeRows = 0;
}

void CSfitTraderSpi::OnRspQryContractBank(CThostFtdcContractBankField* p, CThostFtdcRspInfoField* info, int, bool last)
{
    // Rows whose bank name equals either of the two excluded names are not kept; kept rows are
    // added before the error check.
    if (p && FieldText(p->BankName) != "\xCD\xA3\xD3\xC3" && FieldText(p->BankName) != "停用")
        m_arrContractBank.push_back(*p);
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER) || !last)
        return;
    // The registration walk starts at the first kept bank; each answer asks the next bank until
    // the list ends.
    m_nBankIndex = 0;
    if (!m_arrContractBank.empty())
        ReqQryAccountregister();
}

void CSfitTraderSpi::OnRspQryAccountregister(CThostFtdcAccountregisterField* p, CThostFtdcRspInfoField* info, int,
                                             bool last)
{
    if (last)
        ClearGate();
    // Each row becomes a bank account under the bank at the current index, its account number cut
    // to the field and terminated; the list is locked because BankAccounts copies it under the
    // same lock.
    if (p && m_nBankIndex >= 0 && static_cast<std::size_t>(m_nBankIndex) < m_arrContractBank.size()) {
        BANKACCOUNT b;
        std::memset(&b, 0, sizeof b);
        b.bank = m_arrContractBank[static_cast<std::size_t>(m_nBankIndex)];
        std::memcpy(b.szBankAccount, p->BankAccount, sizeof b.szBankAccount);
        b.szBankAccount[sizeof b.szBankAccount - 1] = 0;
        b.bDollar = FieldText(p->CurrencyID) == "USD";
        std::lock_guard<std::mutex> lk(m_mtxBankAccount);
        m_arrBankAccount.push_back(b);
    }
    if (IsErrorRspInfo(info, CEC_OTHER) || !last)
        return;
    // An error stops the walk; otherwise the next bank is asked after this one's last row.
    ++m_nBankIndex;
    if (static_cast<std::size_t>(m_nBankIndex) < m_arrContractBank.size())
        ReqQryAccountregister();
}

void CSfitTraderSpi::OnRspOrderInsert(CThostFtdcInputOrderField* p, CThostFtdcRspInfoField* info, int, bool)
{
    if (!p || !info || info->ErrorID == 0)
        return;
    // every error answer is a refusal, whatever its code: the order leaves the table. An order the
    // front never received gets no answer; the order query after the re-login marks it not sent.
    m_bar.OnCtpOrderRefused(m_nAccountIndex, m_szInvestorID, *p, info, m_nFrontID, m_nSessionID);
}

void CSfitTraderSpi::OnRspOrderAction(CThostFtdcInputOrderActionField*, CThostFtdcRspInfoField* info, int, bool)
{
    IsErrorRspInfo(info, CEC_ORDERACTION);
}

void CSfitTraderSpi::OnRspError(CThostFtdcRspInfoField* info, int, bool last)
{
    if (last)
        ClearGate();
    IsErrorRspInfo(info, CEC_OTHER);
}

void CSfitTraderSpi::OnRtnOrder(CThostFtdcOrderField* p)
{
    // Returns of another investor are ignored; the comparison spans the whole id buffer.
    if (std::strncmp(p->InvestorID, m_szInvestorID, sizeof m_szInvestorID) != 0)
        return;
    PassOrderRef(p->OrderRef, p->FrontID, p->SessionID);
    m_bar.OnCtpOrder(m_nAccountIndex, m_szInvestorID, *p, CCtpRows::kReturnRow);
}

void CSfitTraderSpi::OnRtnTrade(CThostFtdcTradeField* p)
{
    if (std::strncmp(p->InvestorID, m_szInvestorID, sizeof m_szInvestorID) != 0)
        return;
    m_bar.OnCtpTrade(m_nAccountIndex, m_szInvestorID, *p, CCtpRows::kReturnRow);
    m_bar.m_core.PostTableChange(TN_FILLS);
}

void CSfitTraderSpi::OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* p)
{
    m_bar.OnCtpInstrumentStatus(*p, m_tLogin);
}

void CSfitTraderSpi::OnRtnTradingNotice(CThostFtdcTradingNoticeInfoField* p)
{
    // Returns with fewer than 5 bytes of content are dropped; the send time goes before the text.
    if (strnlen(p->FieldContent, sizeof p->FieldContent) >= 5)
        Notify(TN_TRADINGNOTICE, FieldText(p->SendTime) + " " + FieldText(p->FieldContent));
}

namespace {
// application/x-www-form-urlencoded: a value never adds or changes a field of the form
std::string FormValue(const std::string& v)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
        // Letters, digits and -_.~ pass; every other byte, GBK bytes included, becomes %XY in
        // upper-case hex, so a&b becomes a%26b and no value can begin a field.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
} // namespace

void CSfitTraderSpi::OnRtnCFMMCTradingAccountToken(CThostFtdcCFMMCTradingAccountTokenField* p)
{
    // only a token that was asked for, and within ten minutes of asking
    const DWORD now = m_bar.Now();
    // exchange(0) takes the stamp and clears it, so one query admits one token; a token with no
    // stamp, or 601 or more units after it, is dropped.
    const DWORD asked = m_tTokenQuery.exchange(0);
    if (asked == 0 || now - asked >= 601)
        return;
    std::string company = FieldText(p->ParticipantID);
    // The company id is the participant id up to its first underscore, so ab_cd gives ab; an id
    // without one is kept whole.
    company = company.substr(0, company.find('_'));
    std::string form = "companyID=" + FormValue(company) + "&userid=" + FormValue(FieldText(p->AccountID)) +
                       "&keyid=" + std::to_string(p->KeyID) + "&passwd=" + FormValue(FieldText(p->Token)) +
                       "&pcompinfo=BV&productinfo=VM&productversion=V3.80.0";
    Notify(TN_MARGINCENTRE, std::move(form));
}

void CSfitTraderSpi::OnRspForQuoteInsert(CThostFtdcInputForQuoteField*, CThostFtdcRspInfoField* info, int, bool)
{
    IsErrorRspInfo(info, CEC_OTHER);
}

void CSfitTraderSpi::OnErrRtnForQuoteInsert(CThostFtdcInputForQuoteField*, CThostFtdcRspInfoField* info)
{
    IsErrorRspInfo(info, CEC_OTHER);
}

void CSfitTraderSpi::OnErrRtnOrderAction(CThostFtdcOrderActionField*, CThostFtdcRspInfoField* info)
{
    IsErrorRspInfo(info, CEC_ORDERACTION);
}

// ---- bank transfer ----

namespace {
__attribute__((format(printf, 1, 2))) std::string Format(const char* fmt, ...)
{
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    // The first pass measures the text and uses up ap, so the copy ap2 writes it. A negative
    // length gives an empty string, and size()+1 lets vsnprintf put its terminator in the slot
    // std::string keeps.
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
    va_end(ap2);
    return s;
}
template <std::size_t N>
std::string Utf8Field(const char (&f)[N])
{
    return GbkToUtf8(FieldText(f));
}
std::string Currency(const char (&id)[4])
{
    std::string c = FieldText(id);
    // An empty currency field shows as CNY.
    return c.empty() ? "CNY" : c;
}
} // namespace

std::vector<BANKACCOUNT> CSfitTraderSpi::BankAccounts()
{
    std::lock_guard<std::mutex> lk(m_mtxBankAccount);
    return m_arrBankAccount;
}

int CSfitTraderSpi::BankRequest(DWORD bit, bool transfer, const char* tradeCode)
{
    // the bank record is chosen now; the entries are taken when the request leaves, so a request
    // held back by the gate still goes out with what the user entered
    CTPBANKSELECTION sel;
    // This first read only checks the selection and picks the bank record; its password copies are
    // wiped at once, and a missing selection or an index outside the account list sends nothing.
    bool active = m_bar.GetBankSelection(sel, false);
    explicit_bzero(sel.szFundsPassword, sizeof sel.szFundsPassword);
    explicit_bzero(sel.szBankPassword, sizeof sel.szBankPassword);
    BANKACCOUNT b;
    {
        std::lock_guard<std::mutex> lk(m_mtxBankAccount);
        if (!active || sel.nBankIndex < 0 || static_cast<std::size_t>(sel.nBankIndex) >= m_arrBankAccount.size())
            return 0;
        b = m_arrBankAccount[static_cast<std::size_t>(sel.nBankIndex)];
    }
    // Bank requests are not retried and leave the gate open.
    return Query(bit, false, false, [&](int id) {
        CTPBANKSELECTION take;
        // Taking the selection wipes the bar's password copies, so each entry serves one request;
        // the local copies and the record are wiped after the send.
        m_bar.GetBankSelection(take, true);
        // the balance query and the transfers have records of their own
        auto fill = [&](auto& f) {
            Copy(f.TradeCode, tradeCode);
            std::memcpy(f.BankID, b.bank.BankID, sizeof f.BankID);
            std::memcpy(f.BankBranchID, b.bank.BankBrchID, sizeof f.BankBranchID);
            Copy(f.BrokerID, m_szBrokerID);
            Copy(f.AccountID, m_szInvestorID);
            std::memcpy(f.Password, take.szFundsPassword, sizeof f.Password);
            std::memcpy(f.BankPassWord, take.szBankPassword, sizeof f.BankPassWord);
            Copy(f.CurrencyID, b.bDollar == 1 ? "USD" : "CNY");
            std::memcpy(f.BankAccount, b.szBankAccount, sizeof f.BankAccount);
        };
        int r;
        if (bit == PQ_BANKMONEY) {
            auto q = Zero<CThostFtdcReqQueryAccountField>();
            fill(q);
            r = m_pApi->ReqQueryBankAccountMoneyByFuture(&q, id);
            explicit_bzero(&q, sizeof q);
        } else {
            auto f = Zero<CThostFtdcReqTransferField>();
            fill(f);
            // Only transfers carry the amount; PQ_BANKTOFUTURE picks the bank-to-futures request,
            // any other bit the opposite direction.
            if (transfer)
                f.TradeAmount = take.dAmount;
            r = bit == PQ_BANKTOFUTURE ? m_pApi->ReqFromBankToFutureByFuture(&f, id)
                                       : m_pApi->ReqFromFutureToBankByFuture(&f, id);
            explicit_bzero(&f, sizeof f);
        }
        explicit_bzero(take.szFundsPassword, sizeof take.szFundsPassword);
        explicit_bzero(take.szBankPassword, sizeof take.szBankPassword);
        return r;
    });
}

int CSfitTraderSpi::ReqQueryBankAccountMoneyByFuture() { return BankRequest(PQ_BANKMONEY, false, "204002"); }
int CSfitTraderSpi::ReqFromBankToFutureByFuture() { return BankRequest(PQ_BANKTOFUTURE, true, "202001"); }
int CSfitTraderSpi::ReqFromFutureToBankByFuture() { return BankRequest(PQ_FUTURETOBANK, true, "202002"); }

int CSfitTraderSpi::ReqQryTransferSerial()
{
    CTPBANKSELECTION sel;
    bool active = m_bar.GetBankSelection(sel, false);
    explicit_bzero(sel.szFundsPassword, sizeof sel.szFundsPassword);
    explicit_bzero(sel.szBankPassword, sizeof sel.szBankPassword);
    char bankId[sizeof(CThostFtdcContractBankField::BankID)];
    {
        std::lock_guard<std::mutex> lk(m_mtxBankAccount);
        if (!active || sel.nBankIndex < 0 || static_cast<std::size_t>(sel.nBankIndex) >= m_arrBankAccount.size())
            return 0;
        // The transfer list needs only the chosen bank's id; the selection's passwords were wiped
        // above.
        std::memcpy(bankId, m_arrBankAccount[static_cast<std::size_t>(sel.nBankIndex)].bank.BankID, sizeof bankId);
    }
    return Query(PQ_TRANSFERSERIAL, true, true, [&](int id) {
        m_strTransferList.clear();
        auto f = Zero<CThostFtdcQryTransferSerialField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.AccountID, m_szInvestorID);
        std::memcpy(f.BankID, bankId, sizeof f.BankID);
        return m_pApi->ReqQryTransferSerial(&f, id);
    });
}

void CSfitTraderSpi::OnRspQryTransferSerial(CThostFtdcTransferSerialField* p, CThostFtdcRspInfoField* info, int,
                                            bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    if (p) {
        std::string code = FieldText(p->TradeCode);
        // Trade codes 202001 and 202002 get direction texts; any other code is shown as it is.
        std::string trade = code == "202001"   ? "银行=>期货转帐"
                            : code == "202002" ? "期货=>银行转帐"
                                               : "交易码:" + code;
        m_strTransferList +=
            Format("银行帐号:%s 期货流水:%d %s 金额:%.2f%s %s   %s %s %s\r\n\r\n", Utf8Field(p->BankAccount).c_str(),
                   p->FutureSerial, trade.c_str(), p->TradeAmount, FieldText(p->CurrencyID) == "USD" ? "＄" : "￥",
                   p->ErrorID != 0 ? "失败" : "成功", Utf8Field(p->TradingDay).c_str(), Utf8Field(p->TradeTime).c_str(),
                   Utf8Field(p->ErrorMsg).c_str());
    }
    if (!last)
        return;
    // The list goes out as one notice on the last row, and the buffer is reset after the move.
    Notify(TN_TRANSFERLIST, std::move(m_strTransferList));
    m_strTransferList.clear();
}

// Bank answers open the gate on every call, whatever the last flag, and only report errors;
// balance and transfer results come through the return callbacks below.
#define CTP_BANK_RSP(name, field)                                                                                      \
    void CSfitTraderSpi::name(field*, CThostFtdcRspInfoField* info, int, bool)                                         \
    {                                                                                                                  \
        ClearGate();                                                                                                   \
        IsErrorRspInfo(info, CEC_OTHER);                                                                               \
    }
CTP_BANK_RSP(OnRspQueryBankAccountMoneyByFuture, CThostFtdcReqQueryAccountField)
CTP_BANK_RSP(OnRspFromBankToFutureByFuture, CThostFtdcReqTransferField)
CTP_BANK_RSP(OnRspFromFutureToBankByFuture, CThostFtdcReqTransferField)
#undef CTP_BANK_RSP

void CSfitTraderSpi::TransferResult(WPARAM code, const CThostFtdcRspTransferField& p)
{
    // A failed transfer starts with a failure line; account, amount, currency (empty shown as CNY)
    // and the bank's message follow.
    Notify(code,
           Format("%s银行帐号：             %s\r\n转帐金额：             %16.2f\r\n币种：                 %s\r\n%s\r\n",
                  p.ErrorID != 0 ? "转帐不成功!\r\n" : "", Utf8Field(p.BankAccount).c_str(), p.TradeAmount,
                  Currency(p.CurrencyID).c_str(), Utf8Field(p.ErrorMsg).c_str()));
}
void CSfitTraderSpi::OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField* p)
{
    TransferResult(TN_BANKTOFUTURE, *p);
}
void CSfitTraderSpi::OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField* p)
{
    TransferResult(TN_FUTURETOBANK, *p);
}

void CSfitTraderSpi::OnRtnQueryBankBalanceByFuture(CThostFtdcNotifyQueryAccountField* p)
{
    Notify(TN_BANKBALANCE,
           Format("银行帐号：             %s\r\n银行可用余额：         %16.2f\r\n银行可取余额：         %16.2f\r\n"
                  "币种：                 %s\r\n",
                  Utf8Field(p->BankAccount).c_str(), p->BankUseAmount, p->BankFetchAmount,
                  Currency(p->CurrencyID).c_str()));
}

void CSfitTraderSpi::LoginProgress(const char* text)
{
    m_bar.ShowLoginProgress(m_nAccountIndex, m_szInvestorID, static_cast<WORD>(m_wGroup), text);
}

// ---- exercise declarations ----

int CSfitTraderSpi::ReqExecOrderInsert(EXECORDER& e)
{
    // The declaration takes this session's ids and a reference from the order counter, so it never
    // shares one with an order.
    e.nFrontId = m_nFrontID;
    e.nSessionId = m_nSessionID;
    LONG ref = m_nOrderRef++;
    e.nRef = ref;
    std::snprintf(m_szOrderRef, sizeof m_szOrderRef, "%d", static_cast<int>(ref));
    auto f = Zero<CThostFtdcInputExecOrderField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    Copy(f.InstrumentID, FieldText(e.szCode).c_str());
    f.Volume = e.nVolume;
    Copy(f.ExecOrderRef, m_szOrderRef);
    char exch = static_cast<char>(e.key[0]);
    // Offset: flag 0x08 gives '3', else exchange char '0' gives '4', else '1'. Hedge is '3' with
    // 0x04; action type is '1' with 0x40, else '2'. Exchange char '5' sets the reserve flag and
    // clears the close flag; others do the reverse.
    f.OffsetFlag = (e.bFlags & 0x08) ? '3' : exch == '0' ? '4' : '1';
    f.HedgeFlag = (e.bFlags & 0x04) ? '3' : '1';
    f.ActionType = (e.bFlags & 0x40) ? '1' : '2';
    f.PosiDirection = '2';
    f.ReservePositionFlag = exch == '5' ? '1' : '0';
    f.CloseFlag = exch == '5' ? '0' : '1';
    int r = m_pApi->ReqExecOrderInsert(&f, ++m_nRequestID);
    // A refused send sets send status 'C'; an accepted one leaves the record as the caller set it.
    if (r != 0)
        e.cSendStatus = 'C';
    return r;
}

int CSfitTraderSpi::ReqOptionSelfCloseInsert(const std::string& code, LONG volume, char hedge, char flag)
{
    auto f = Zero<CThostFtdcInputOptionSelfCloseField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    Copy(f.InstrumentID, code.c_str());
    LONG ref = m_nOrderRef++;
    std::snprintf(f.OptionSelfCloseRef, sizeof f.OptionSelfCloseRef, "%d", static_cast<int>(ref));
    f.Volume = volume;
    f.HedgeFlag = hedge;
    f.OptSelfCloseFlag = flag;
    return m_pApi->ReqOptionSelfCloseInsert(&f, ++m_nRequestID);
}

int CSfitTraderSpi::ReqQryOptionSelfClose()
{
    return Query(PQ_SELFCLOSE, true, true, [this](int id) {
        auto f = Zero<CThostFtdcQryOptionSelfCloseField>();
        Copy(f.BrokerID, m_szBrokerID);
        Copy(f.InvestorID, m_szInvestorID);
        {
            std::lock_guard<std::mutex> lk(m_mtxSelfClose);
            // The flag makes the first answer row replace this account's earlier records; it is
            // set under m_mtxSelfClose, the lock rows are stored under.
            m_bSelfCloseFirst = true;
        }
        return m_pApi->ReqQryOptionSelfClose(&f, id);
    });
}

int CSfitTraderSpi::ReqOptionSelfCloseAction(std::size_t index)
{
    auto f = Zero<CThostFtdcInputOptionSelfCloseActionField>();
    std::string code;
    {
        std::lock_guard<std::mutex> lk(m_mtxSelfClose);
        // The index is into m_arrSelfClose as SelfCloseRecords returns it; out of range gives -1
        // without a send. The fields are copied under the lock and sent after it.
        if (index >= m_arrSelfClose.size())
            return -1;
        const SELFCLOSE& s = m_arrSelfClose[index];
        Copy(f.OptionSelfCloseRef, FieldText(s.szRef).c_str());
        f.FrontID = s.nFrontID;
        f.SessionID = s.nSessionID;
        code = FieldText(s.szCode);
    }
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    Copy(f.InstrumentID, code.c_str());
    f.ActionFlag = '0';
    const int r = m_pApi->ReqOptionSelfCloseAction(&f, ++m_nRequestID);
    if (r != 0)
        m_bar.ShowTradeMessage("期权自对冲申请撤销操作失败: " + std::string(m_szInvestorID) + " " + GbkToUtf8(code) +
                               "\r\n");
    return r;
}

std::vector<SELFCLOSE> CSfitTraderSpi::SelfCloseRecords()
{
    std::lock_guard<std::mutex> lk(m_mtxSelfClose);
    return m_arrSelfClose;
}

void CSfitTraderSpi::StoreSelfCloseRow(const CThostFtdcOptionSelfCloseField* p)
{
    std::lock_guard<std::mutex> lk(m_mtxSelfClose);
    if (m_bSelfCloseFirst) {
        // the first answer of a query: the account's earlier list goes
        for (std::size_t i = m_arrSelfClose.size(); i-- > 0;)
            if (m_arrSelfClose[i].wAccountId == m_wAccountId)
                m_arrSelfClose.erase(m_arrSelfClose.begin() + static_cast<std::ptrdiff_t>(i));
    }
    m_bSelfCloseFirst = false;
    // The flag drops on any callback, so later rows append; one without a row or instrument only
    // clears.
    if (!p || !p->InstrumentID[0])
        return;
    const std::string code = FieldText(p->InstrumentID);
    const char exch = CCtpRows::ExchangeChar(p->ExchangeID);
    SELFCLOSE s{};
    // A row whose exchange or contract is unknown is shown as a message and not kept.
    if (exch == 0 || m_bar.FindContract(code.c_str(), exch, s.key) < 0) {
        m_bar.ShowTradeMessage("SfitRspQryOptionSelfClose: 合约" + GbkToUtf8(code) + "找不到对应的Velmar代码!");
        return;
    }
    s.wAccountIndex = m_nAccountIndex;
    s.wAccountId = m_wAccountId;
    std::memcpy(s.szCode, p->InstrumentID, sizeof s.szCode);
    s.szCode[sizeof s.szCode - 1] = 0;
    s.nVolume = p->Volume;
    s.cHedge = p->HedgeFlag;
    s.cSelfClose = p->OptSelfCloseFlag;
    s.cSubmitStatus = p->OrderSubmitStatus;
    s.cResult = p->ExecResult;
    s.nSequenceNo = p->SequenceNo;
    s.nFrontID = p->FrontID;
    s.nSessionID = p->SessionID;
    // snprintf cuts the texts to the record's fields.
    std::snprintf(s.szRef, sizeof s.szRef, "%s", FieldText(p->OptionSelfCloseRef).c_str());
    std::snprintf(s.szInsertTime, sizeof s.szInsertTime, "%s", FieldText(p->InsertTime).c_str());
    std::snprintf(s.szCancelTime, sizeof s.szCancelTime, "%s", FieldText(p->CancelTime).c_str());
    m_arrSelfClose.push_back(s);
}

void CSfitTraderSpi::OnRspQryOptionSelfClose(CThostFtdcOptionSelfCloseField* p, CThostFtdcRspInfoField* info, int,
                                             bool last)
{
    if (last)
        ClearGate();
    if (IsErrorRspInfo(info, CEC_OTHER))
        return;
    StoreSelfCloseRow(p);
    if (last)
        Notify(TN_SELFCLOSELIST);
}

int CSfitTraderSpi::ReqExecOrderAction(EXECORDER& e)
{
    auto f = Zero<CThostFtdcInputExecOrderActionField>();
    Copy(f.BrokerID, m_szBrokerID);
    Copy(f.InvestorID, m_szInvestorID);
    std::snprintf(f.ExecOrderRef, sizeof f.ExecOrderRef, "%d", static_cast<int>(e.nRef));
    f.FrontID = e.nFrontId;
    f.SessionID = e.nSessionId;
    f.ActionFlag = '0';
    Copy(f.InstrumentID, FieldText(e.szCode).c_str());
    // The record is marked 'f' with the action time before the send, and 'F' when the API refuses
    // it.
    e.cSendStatus = 'f';
    e.dwActionTime = m_bar.Now();
    int r = m_pApi->ReqExecOrderAction(&f, ++m_nRequestID);
    if (r != 0)
        e.cSendStatus = 'F';
    return r;
}

void CSfitTraderSpi::OnRspExecOrderInsert(CThostFtdcInputExecOrderField*, CThostFtdcRspInfoField* info, int, bool)
{
    IsErrorRspInfo(info, CEC_OTHER);
}

void CSfitTraderSpi::OnRspExecOrderAction(CThostFtdcInputExecOrderActionField*, CThostFtdcRspInfoField* info, int, bool)
{
    IsErrorRspInfo(info, CEC_OTHER);
}

void CSfitTraderSpi::OnRtnExecOrder(CThostFtdcExecOrderField* p)
{
    // 0xFFFF is the value of CCtpRows::kReturnRow, marking a return; other investors' declarations
    // are ignored.
    if (FieldText(p->InvestorID) == m_szInvestorID)
        m_bar.OnCtpExecOrder(m_nAccountIndex, *p, 0xFFFF);
}

BYTE CCtpTrader::LoginFlags() const { return m_pSpi->m_byLoginFlags.load(); }

std::string CCtpTrader::LoginMessage() const { return FieldText(m_pSpi->m_szLoginMsg); }

std::string CCtpTrader::ErrorMessage() const { return FieldText(m_pSpi->m_szErrorMsg); }

void CCtpTrader::SetErrorMessage(const std::string& text)
{
    std::snprintf(m_pSpi->m_szErrorMsg, sizeof m_pSpi->m_szErrorMsg, "%s", text.c_str());
}

bool CCtpTrader::LoggedInBefore() const { return m_pSpi->m_bLoggedInBefore; }

DWORD CCtpTrader::LoginTime() const { return m_pSpi->m_tLogin; }

int CCtpTrader::TradingDay() const { return m_pSpi->m_nTradingDay; }

void CCtpTrader::MarkClosing() { m_pSpi->m_bClosing = true; }

void CCtpTrader::SettleStoredOrders() { m_pSpi->SettleStoredOrders(); }
// The counter's current value, the reference the next order of this session would take.
LONG CCtpTrader::OrderRefToKeep() const { return m_pSpi->m_nOrderRef; }

DWORD CCtpTrader::SessionToken() const { return m_pSpi->m_dwSessionToken; }

int CCtpTrader::QueryTable(Table table)
{
    // Table queries need a logged-in session; an unknown table also gives -1.
    if (!m_pSpi->m_bLoggedIn)
        return -1;
    switch (table) {
    case Table::Funds:
        return m_pSpi->ReqQryTradingAccount();
    case Table::Positions:
        return m_pSpi->ReqQryInvestorPosition();
    case Table::Orders:
        return m_pSpi->ReqQryOrder();
    case Table::Fills:
        return m_pSpi->ReqQryTrade();
    }
    return -1;
}

void CCtpTrader::RunNextQuery() { m_pSpi->RunNextQuery(); }

int CCtpTrader::QuerySettlement(const std::string& day)
{
    // The day is kept for the answer: a non-empty one marks the query as asked from the menu, and
    // fewer than two characters ask for the latest statement.
    std::snprintf(m_pSpi->m_szSettleDay, sizeof m_pSpi->m_szSettleDay, "%s", day.c_str());
    return m_pSpi->ReqQrySettlementInfo();
}

bool CCtpTrader::SettlementAskedByMenu() const { return m_pSpi->m_szSettleDay[0] != 0; }

void CCtpTrader::AnswerSettlement(bool accepted) { m_rows.AnswerSettlement(*m_pSpi, accepted); }

int CCtpTrader::QueryCfmmcToken() { return m_pSpi->ReqQueryCFMMCTradingAccountToken(); }

int CCtpTrader::ChangeLoginPassword(const std::string& oldPwd, const std::string& newPwd)
{
    return m_pSpi->ReqUserPasswordUpdate(oldPwd, newPwd);
}

int CCtpTrader::ChangeFundsPassword(const std::string& oldPwd, const std::string& newPwd, bool dollar)
{
    return m_pSpi->ReqTradingAccountPasswordUpdate(oldPwd, newPwd, dollar);
}

// Copies the session's password, which a password-change answer may have replaced, back into the
// account.
void CCtpTrader::StorePassword(TRADEACCOUNT& account) const { SetField(account.szPassword, m_pSpi->m_szPassword); }

std::vector<BANKACCOUNT> CCtpTrader::BankAccounts() { return m_pSpi->BankAccounts(); }

int CCtpTrader::QueryBankBalance() { return m_pSpi->ReqQueryBankAccountMoneyByFuture(); }

int CCtpTrader::QueryTransferList() { return m_pSpi->ReqQryTransferSerial(); }

int CCtpTrader::TransferToBank() { return m_pSpi->ReqFromFutureToBankByFuture(); }

int CCtpTrader::TransferFromBank() { return m_pSpi->ReqFromBankToFutureByFuture(); }
