// The front's answers to each request.
#include "sim/ctpfront/CtpFront.h"

#include "platform/core/Codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/ctpfront/FieldText.h"

using namespace ctpwire;

namespace {
using simctp::Get;
using simctp::Put;
// Copies the frame's bytes into a zero-initialised T only when the byte count equals sizeof T
// exactly. Any other size leaves every field zeroed, so a short or long row never reads past the
// frame.
template <class T>
T Row(const Frame& f)
{
    T r{};
    if (f.row.size() == sizeof r)
        std::memcpy(&r, f.row.data(), sizeof r);
    return r;
}
// An instrument with no recorded exchange is reported as SHFE. Otherwise the pointer refers into
// ex, so it is valid only while that string lives.
const char* ExchangeOf(const std::string& ex) { return ex.empty() ? "SHFE" : ex.c_str(); }
// The rows of one investor.
template <class T>
std::vector<T> InvestorRows(const std::vector<T>& all, const std::string& user)
{
    // Filters on the InvestorID stored in each row, not on the link, and keeps the source order.
    std::vector<T> rows;
    for (const T& r : all)
        if (Get(r.InvestorID) == user)
            rows.push_back(r);
    return rows;
}
} // namespace

// Routes one decoded frame. Resume frames are stored first, empty rows are refused, and every
// other type goes through the table below, with a login gate before its handler runs.
void CCtpFront::Handle(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    const uint16_t t = f.h.type;
    // A resume frame is taken even with a wrong-size row, which Row turns into zeroes. It only
    // records where the private stream should be replayed from. OnReqUserLogin reads it, so it has
    // to come before the login to have any effect.
    if (t == T_RESUME) {
        c.resume = Row<RESUME>(f);
        return;
    }
    // Every other request must carry a row body. An empty one gets error 1 with no echoed row.
    if (f.row.empty()) {
        Error(c, T_RSPERROR, id, 1, "CTP:请求字段为空", nullptr, 0);
        return;
    }
    struct Entry {
        uint16_t type;
        bool bLoggedIn; // only on a logged-in link
        void (CCtpFront::*fn)(Conn&, const Frame&);
    };
    // Maps each request type to one member handler. Both bank-transfer directions share
    // OnReqBankFutureTransfer, which tells them apart by frame type. Types missing here fall
    // through to error 2, or error 4 on a link that is not logged in.
    static const Entry kHandlers[] = {
        {T_ReqAuthenticate, false, &CCtpFront::OnReqAuthenticate},
        {T_ReqUserLogin, false, &CCtpFront::OnReqUserLogin},
        {T_ReqUserPasswordUpdate, true, &CCtpFront::OnReqUserPasswordUpdate},
        {T_ReqTradingAccountPasswordUpdate, true, &CCtpFront::OnReqTradingAccountPasswordUpdate},
        {T_ReqSettlementInfoConfirm, true, &CCtpFront::OnReqSettlementInfoConfirm},
        {T_ReqQrySettlementInfo, true, &CCtpFront::OnReqQrySettlementInfo},
        {T_ReqQryInvestor, true, &CCtpFront::OnReqQryInvestor},
        {T_ReqQryTradingCode, true, &CCtpFront::OnReqQryTradingCode},
        {T_ReqQryTradingAccount, true, &CCtpFront::OnReqQryTradingAccount},
        {T_ReqQryInvestorPosition, true, &CCtpFront::OnReqQryInvestorPosition},
        {T_ReqQryOrder, true, &CCtpFront::OnReqQryOrder},
        {T_ReqQryTrade, true, &CCtpFront::OnReqQryTrade},
        {T_ReqQryInstrumentMarginRate, true, &CCtpFront::OnReqQryInstrumentMarginRate},
        {T_ReqQryNotice, true, &CCtpFront::OnReqQryNotice},
        {T_ReqQryTradingNotice, true, &CCtpFront::OnReqQryTradingNotice},
        {T_ReqQryContractBank, true, &CCtpFront::OnReqQryContractBank},
        {T_ReqQryAccountregister, true, &CCtpFront::OnReqQryAccountregister},
        {T_ReqQryTransferSerial, true, &CCtpFront::OnReqQryTransferSerial},
        {T_ReqQryOptionSelfClose, true, &CCtpFront::OnReqQryOptionSelfClose},
        {T_ReqQueryCFMMCTradingAccountToken, true, &CCtpFront::OnReqQueryCFMMCTradingAccountToken},
        {T_ReqQueryBankAccountMoneyByFuture, true, &CCtpFront::OnReqQueryBankAccountMoneyByFuture},
        {T_ReqFromBankToFutureByFuture, true, &CCtpFront::OnReqBankFutureTransfer},
        {T_ReqFromFutureToBankByFuture, true, &CCtpFront::OnReqBankFutureTransfer},
        {T_ReqOrderInsert, true, &CCtpFront::OnReqOrderInsert},
        {T_ReqOrderAction, true, &CCtpFront::OnReqOrderAction},
        {T_ReqExecOrderInsert, true, &CCtpFront::OnReqExecOrderInsert},
        {T_ReqExecOrderAction, true, &CCtpFront::OnReqExecOrderAction},
        {T_ReqForQuoteInsert, true, &CCtpFront::OnReqForQuoteInsert},
        {T_ReqOptionSelfCloseInsert, true, &CCtpFront::OnReqOptionSelfCloseInsert},
        {T_ReqOptionSelfCloseAction, true, &CCtpFront::OnReqOptionSelfCloseAction},
    };
    for (const Entry& e : kHandlers)
        if (e.type == t) {
            // A logged-in-only request on a link that is not logged in breaks out to the
            // not-logged-in error. The one exception is a password update on a link that
            // RefuseForPasswordState has flagged. Example: first login with passwordState 2 gets
            // error 140, and the link keeps the user and the flag. ReqUserPasswordUpdate then
            // passes here and updates that user's account.
            if (e.bLoggedIn && !c.loggedIn && !(c.mustChangePassword && t == T_ReqUserPasswordUpdate))
                break;
            return (this->*e.fn)(c, f);
        }
    // An unknown or refused type on a link that is not logged in reports error 4, not error 2.
    if (!c.loggedIn)
        return Error(c, T_RSPERROR, id, 4, "CTP:还没有登录", nullptr, 0);
    Error(c, T_RSPERROR, id, 2, "CTP:不支持的请求", nullptr, 0);
}

// An unknown user or a mismatched auth code gets error 63. Success sets c.authed, which login
// checks only for accounts whose authCode is non-empty.
void CCtpFront::OnReqAuthenticate(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcReqAuthenticateField>(f);
    Account* a = FindAccount(Get(r.UserID));
    CThostFtdcRspAuthenticateField out{};
    std::memcpy(out.BrokerID, r.BrokerID, sizeof out.BrokerID);
    std::memcpy(out.UserID, r.UserID, sizeof out.UserID);
    if (!a || a->authCode != Get(r.AuthCode)) {
        Error(c, T_OnRspAuthenticate, id, 63, "CTP:客户端认证失败", &out, sizeof out);
        return;
    }
    c.authed = true;
    Reply(c, T_OnRspAuthenticate, id, true, nullptr, &out, sizeof out);
}

// Checks run in a fixed order: broker and password, then authentication, then any configured login
// error, then password state. Each failure echoes the row with the trading day and IDs filled in.
// The link is marked logged in only after all four checks pass.
void CCtpFront::OnReqUserLogin(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcReqUserLoginField>(f);
    Account* a = FindAccount(Get(r.UserID));
    CThostFtdcRspUserLoginField out{};
    Put(out.TradingDay, m_strDay);
    std::memcpy(out.BrokerID, r.BrokerID, sizeof out.BrokerID);
    std::memcpy(out.UserID, r.UserID, sizeof out.UserID);
    // An unknown user, a wrong broker and a wrong password all give the same error 3.
    if (!a || a->broker != Get(r.BrokerID) || a->password != Get(r.Password)) {
        Error(c, T_OnRspUserLogin, id, 3, "CTP:不合法的登录", &out, sizeof out);
        return;
    }
    if (!a->authCode.empty() && !c.authed) {
        Error(c, T_OnRspUserLogin, id, 63, "CTP:客户端未认证", &out, sizeof out);
        return;
    }
    // A nonzero loginError on the account refuses every login with that code and text. Only a
    // successful password update clears it.
    if (a->loginError) {
        Error(c, T_OnRspUserLogin, id, a->loginError, a->loginErrorMsg.c_str(), &out, sizeof out);
        return;
    }
    if (RefuseForPasswordState(c, *a, id, &out, sizeof out))
        return;
    c.user = a->user;
    c.loggedIn = true;
    // m_mapLogins counts successful logins per user. Nothing in this file decrements it.
    ++m_mapLogins[c.user];
    out.FrontID = c.frontId;
    out.SessionID = c.sessionId;
    StampTimes(nullptr, out.LoginTime);
    // MaxOrderRef is the highest numeric OrderRef among this user's orders from index m_nRefsFrom
    // onward. Example: refs "5" and "12" after that index give "12". RestartSessions moves
    // m_nRefsFrom to the end, so refs restart from 0 while the older orders stay queryable. atoi
    // counts a non-numeric ref as 0.
    int maxRef = 0;
    for (std::size_t i = m_nRefsFrom; i < m_arrOrder.size(); ++i)
        if (m_arrOrder[i].user == c.user)
            maxRef = std::max(maxRef, std::atoi(m_arrOrder[i].f.OrderRef));
    std::snprintf(out.MaxOrderRef, sizeof out.MaxOrderRef, "%d", maxRef);
    Put(out.SystemName, "SIMFRONT");
    CThostFtdcRspInfoField ok{};
    // The success text is converted to GBK before it is copied, and snprintf cuts it to the field
    // size.
    std::snprintf(ok.ErrorMsg, sizeof ok.ErrorMsg, "%s", Utf8ToGbk("CTP:正确").c_str());
    Reply(c, T_OnRspUserLogin, id, true, &ok, &out, sizeof out);
    // the private stream from the resume point
    auto& stream = m_mapStream[c.user];
    // The default start is the end of the stream, so nothing old is replayed. Replay-all mode or a
    // RESTART resume sends everything. A RESUME starts at nLastPrivateSeq, clamped to the stream
    // length. Example: 10 stored messages and seq 7 send indexes 7 to 9, while seq 20 sends
    // nothing.
    std::size_t from = stream.size();
    if (m_bReplayAll || c.resume.bPrivateType == THOST_TERT_RESTART)
        from = 0;
    else if (c.resume.bPrivateType == THOST_TERT_RESUME)
        from = std::min<std::size_t>(c.resume.nLastPrivateSeq, stream.size());
    // Holding the send lock for the whole replay keeps other sends on this link from interleaving
    // with it. The loop stops early if the socket is closed meanwhile.
    std::lock_guard<std::mutex> ls(c.mtxSend);
    for (std::size_t i = from; i < stream.size() && c.fd >= 0; ++i)
        SendAll(c.fd, stream[i]);
}

// Success clears loginError, passwordState and the must-change flag. It does not set loggedIn, so
// a link that came in through the password-state refusal must log in again.
void CCtpFront::OnReqUserPasswordUpdate(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcUserPasswordUpdateField>(f);
    if (Get(r.OldPassword) != a.password)
        return Error(c, T_OnRspUserPasswordUpdate, id, 12, "CTP:原口令不匹配", &r, sizeof r);
    a.password = Get(r.NewPassword);
    a.loginError = 0;
    a.passwordState = 0;
    c.mustChangePassword = false;
    Reply(c, T_OnRspUserPasswordUpdate, id, true, nullptr, &r, sizeof r);
}

// The funds password is separate from the login password. Bank queries and transfers check it, and
// a mismatch gives the same error 12 as a login-password mismatch.
void CCtpFront::OnReqTradingAccountPasswordUpdate(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcTradingAccountPasswordUpdateField>(f);
    if (Get(r.OldPassword) != a.fundsPassword)
        return Error(c, T_OnRspTradingAccountPasswordUpdate, id, 12, "CTP:原口令不匹配", &r, sizeof r);
    a.fundsPassword = Get(r.NewPassword);
    Reply(c, T_OnRspTradingAccountPasswordUpdate, id, true, nullptr, &r, sizeof r);
}

// Only the trading day is stored as the confirmation. The date and time are stamped into the
// echoed row and are not kept.
void CCtpFront::OnReqSettlementInfoConfirm(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcSettlementInfoConfirmField>(f);
    a.confirmedDay = m_strDay;
    StampTimes(r.ConfirmDate, r.ConfirmTime);
    Reply(c, T_OnRspSettlementInfoConfirm, id, true, nullptr, &r, sizeof r);
}

void CCtpFront::OnReqQrySettlementInfo(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcQrySettlementInfoField>(f);
    // An empty day or today's day returns all of today's statements, and any other day looks in
    // settlementByDay. An unknown day returns no rows. Texts are cut into 500-character rows
    // numbered across all texts. Example: one 1200-character text gives rows of 500, 500 and 200
    // with SequenceNo 1, 2, 3.
    return Rows(c, T_OnRspQrySettlementInfo, id, SettlementRows(a, Get(r.TradingDay)));
}

void CCtpFront::OnReqQryInvestor(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    CThostFtdcInvestorField r{};
    Put(r.InvestorID, a.user);
    Put(r.BrokerID, a.broker);
    Put(r.InvestorName, a.name);
    return Rows(c, T_OnRspQryInvestor, id, std::vector<CThostFtdcInvestorField>{r});
}

void CCtpFront::OnReqQryTradingCode(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    std::vector<CThostFtdcTradingCodeField> rows;
    // Gives one row per listed exchange, all with the same client ID, "8" followed by the user.
    for (const char* ex : {"SHFE", "DCE", "CZCE", "CFFEX", "INE"}) {
        CThostFtdcTradingCodeField r{};
        Put(r.InvestorID, a.user);
        Put(r.BrokerID, a.broker);
        Put(r.ExchangeID, ex);
        Put(r.ClientID, "8" + a.user);
        rows.push_back(r);
    }
    return Rows(c, T_OnRspQryTradingCode, id, rows);
}

void CCtpFront::OnReqQryTradingAccount(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    CThostFtdcTradingAccountField r{};
    Put(r.BrokerID, a.broker);
    Put(r.AccountID, a.user);
    r.PreBalance = a.preBalance;
    r.Available = a.available;
    r.CurrMargin = a.currMargin;
    r.FrozenMargin = a.frozenMargin;
    r.CloseProfit = a.closeProfit;
    r.Deposit = a.deposit;
    r.Withdraw = a.withdraw;
    // Balance is derived here rather than stored, and margins are left out of it. Example:
    // preBalance 100000, closeProfit 500, deposit 2000, withdraw 1000 give 101500.
    r.Balance = a.preBalance + a.closeProfit + a.deposit - a.withdraw;
    Put(r.CurrencyID, "CNY");
    std::vector<CThostFtdcTradingAccountField> rows{r};
    // A USD row is added only when either USD amount is nonzero. Its withdraw quota equals its
    // available amount.
    if (a.usdPreDeposit || a.usdAvailable) {
        CThostFtdcTradingAccountField u{};
        Put(u.BrokerID, a.broker);
        Put(u.AccountID, a.user);
        u.PreDeposit = a.usdPreDeposit;
        u.Available = u.WithdrawQuota = a.usdAvailable;
        Put(u.CurrencyID, "USD");
        rows.push_back(u);
    }
    return Rows(c, T_OnRspQryTradingAccount, id, rows);
}

void CCtpFront::OnReqQryInvestorPosition(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    std::vector<CThostFtdcInvestorPositionField> rows;
    // Positions with a zero or negative Position are not reported.
    for (const auto& p : a.positions)
        if (p.Position > 0)
            rows.push_back(p);
    return Rows(c, T_OnRspQryInvestorPosition, id, rows);
}

void CCtpFront::OnReqQryOrder(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    std::vector<CThostFtdcOrderField> rows;
    // Returns all of the user's orders, including those before a RestartSessions. The m_nRefsFrom
    // cut applies only to MaxOrderRef.
    for (const Order& o : m_arrOrder)
        if (o.user == c.user)
            rows.push_back(o.f);
    return Rows(c, T_OnRspQryOrder, id, rows);
}

void CCtpFront::OnReqQryTrade(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    return Rows(c, T_OnRspQryTrade, id, InvestorRows(m_arrTrade, c.user));
}

void CCtpFront::OnReqQryInstrumentMarginRate(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcQryInstrumentMarginRateField>(f);
    std::vector<CThostFtdcInstrumentMarginRateField> rows;
    // An unknown instrument returns an empty list. A known one gives a single row with the same
    // by-money ratio for long and short.
    auto it = m_mapInstrument.find(Get(r.InstrumentID));
    if (it != m_mapInstrument.end()) {
        CThostFtdcInstrumentMarginRateField m{};
        std::memcpy(m.InstrumentID, r.InstrumentID, sizeof m.InstrumentID);
        Put(m.InvestorID, a.user);
        m.HedgeFlag = r.HedgeFlag;
        m.LongMarginRatioByMoney = m.ShortMarginRatioByMoney = it->second.marginRate;
        rows.push_back(m);
    }
    return Rows(c, T_OnRspQryInstrumentMarginRate, id, rows);
}

void CCtpFront::OnReqQryNotice(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    std::vector<CThostFtdcNoticeField> rows;
    // The notice is cut into 500-character rows, so an empty notice yields no rows.
    for (std::size_t p = 0; p < m_strNotice.size(); p += 500) {
        CThostFtdcNoticeField n{};
        Put(n.Content, m_strNotice.substr(p, 500));
        rows.push_back(n);
    }
    return Rows(c, T_OnRspQryNotice, id, rows);
}

void CCtpFront::OnReqQryTradingNotice(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    return Rows(c, T_OnRspQryTradingNotice, id, std::vector<CThostFtdcTradingNoticeField>{});
}

void CCtpFront::OnReqQryContractBank(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    // Builds two bank rows. The second is a copy of the first with BankID "2" and a different
    // name. The memset zeroes any padding as well as the fields before they are filled.
    std::vector<CThostFtdcContractBankField> rows(2);
    std::memset(rows.data(), 0, rows.size() * sizeof rows[0]);
    Put(rows[0].BrokerID, a.broker);
    Put(rows[0].BankID, "1");
    Put(rows[0].BankBrchID, "0000");
    Put(rows[0].BankName, "模拟银行");
    rows[1] = rows[0];
    Put(rows[1].BankID, "2");
    Put(rows[1].BankName, "停用");
    return Rows(c, T_OnRspQryContractBank, id, rows);
}

void CCtpFront::OnReqQryAccountregister(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcQryAccountregisterField>(f);
    CThostFtdcAccountregisterField out{};
    Put(out.BrokerID, a.broker);
    Put(out.AccountID, a.user);
    std::memcpy(out.BankID, r.BankID, sizeof out.BankID);
    // The bank account number is a fixed prefix followed by the user. BankID is echoed from the
    // query.
    Put(out.BankAccount, "62220000" + a.user);
    Put(out.CurrencyID, "CNY");
    return Rows(c, T_OnRspQryAccountregister, id, std::vector<CThostFtdcAccountregisterField>{out});
}

void CCtpFront::OnReqQryTransferSerial(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    // Lists every recorded transfer, including failed withdrawals, in the order
    // OnReqBankFutureTransfer stored them.
    return Rows(c, T_OnRspQryTransferSerial, id, a.transfers);
}

void CCtpFront::OnReqQryOptionSelfClose(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    return Rows(c, T_OnRspQryOptionSelfClose, id, InvestorRows(m_arrSelfClose, c.user));
}

void CCtpFront::OnReqQueryCFMMCTradingAccountToken(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcQueryCFMMCTradingAccountTokenField>(f);
    // The response goes out first, and then the token is published to the user as a separate
    // return.
    Reply(c, T_OnRspQueryCFMMCTradingAccountToken, id, true, nullptr, &r, sizeof r);
    CThostFtdcCFMMCTradingAccountTokenField tk{};
    Put(tk.ParticipantID, a.broker + "_1");
    Put(tk.AccountID, a.user);
    tk.KeyID = 1;
    Put(tk.Token, "SIMTOKEN");
    Publish(c.user, T_OnRtnCFMMCTradingAccountToken, &tk, sizeof tk);
}

void CCtpFront::OnReqQueryBankAccountMoneyByFuture(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto q = Row<CThostFtdcReqQueryAccountField>(f);
    if (Get(q.Password) != a.fundsPassword)
        return Error(c, T_OnRspQueryBankAccountMoneyByFuture, id, 12, "CTP:资金密码错误", &q, sizeof q);
    Reply(c, T_OnRspQueryBankAccountMoneyByFuture, id, true, nullptr, &q, sizeof q);
    CThostFtdcNotifyQueryAccountField n{};
    std::memcpy(n.BankAccount, q.BankAccount, sizeof n.BankAccount);
    std::memcpy(n.CurrencyID, q.CurrencyID, sizeof n.CurrencyID);
    // After the funds password check, both bank amounts are fixed at 50000 whatever account is
    // asked for.
    n.BankUseAmount = n.BankFetchAmount = 50000;
    Publish(c.user, T_OnRtnQueryBankBalanceByFuture, &n, sizeof n);
}

void CCtpFront::OnReqBankFutureTransfer(Conn& c, const Frame& f)
{
    const uint16_t t = f.h.type;
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    auto r = Row<CThostFtdcReqTransferField>(f);
    uint16_t rsp =
        t == T_ReqFromBankToFutureByFuture ? T_OnRspFromBankToFutureByFuture : T_OnRspFromFutureToBankByFuture;
    if (Get(r.Password) != a.fundsPassword)
        return Error(c, rsp, id, 12, "CTP:资金密码错误", &r, sizeof r);
    // The success response is sent before the funds check. An overdrawn withdrawal therefore fails
    // only in the published return and in the serial record, with ErrorID 31. Example: available
    // 1000 and a withdrawal of 1500 leave the balances unchanged, but the transfer is still
    // recorded.
    Reply(c, rsp, id, true, nullptr, &r, sizeof r);
    CThostFtdcRspTransferField out{};
    std::memcpy(out.TradeCode, r.TradeCode, sizeof out.TradeCode);
    std::memcpy(out.BankAccount, r.BankAccount, sizeof out.BankAccount);
    std::memcpy(out.CurrencyID, r.CurrencyID, sizeof out.CurrencyID);
    out.TradeAmount = r.TradeAmount;
    bool in = t == T_ReqFromBankToFutureByFuture;
    if (!in && r.TradeAmount > a.available) {
        out.ErrorID = 31;
        Put(out.ErrorMsg, "CTP:资金不足");
    } else {
        // A deposit raises available and deposit, and a withdrawal lowers available and raises
        // withdraw. The account query's Balance moves by the same amount.
        a.available += in ? r.TradeAmount : -r.TradeAmount;
        (in ? a.deposit : a.withdraw) += r.TradeAmount;
    }
    // The serial number counts every stored transfer, failed ones included, so numbers start at 1
    // and have no gaps.
    out.FutureSerial = static_cast<int>(a.transfers.size()) + 1;
    CThostFtdcTransferSerialField s{};
    StampTimes(s.TradingDay, s.TradeTime);
    std::memcpy(s.TradeCode, r.TradeCode, sizeof s.TradeCode);
    std::memcpy(s.BankID, r.BankID, sizeof s.BankID);
    std::memcpy(s.BankAccount, r.BankAccount, sizeof s.BankAccount);
    std::memcpy(s.AccountID, r.AccountID, sizeof s.AccountID);
    std::memcpy(s.CurrencyID, r.CurrencyID, sizeof s.CurrencyID);
    s.FutureSerial = out.FutureSerial;
    s.TradeAmount = r.TradeAmount;
    s.ErrorID = out.ErrorID;
    std::memcpy(s.ErrorMsg, out.ErrorMsg, sizeof s.ErrorMsg);
    a.transfers.push_back(s);
    Publish(c.user, in ? T_OnRtnFromBankToFutureByFuture : T_OnRtnFromFutureToBankByFuture, &out, sizeof out);
}

void CCtpFront::OnReqOrderInsert(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    Account& a = m_mapAccount[c.user];
    // Checks run in order: known instrument, positive volume, funds for opens, held volume for
    // closes. Only then is the order stored and matched.
    auto r = Row<CThostFtdcInputOrderField>(f);
    auto it = m_mapInstrument.find(Get(r.InstrumentID));
    if (it == m_mapInstrument.end())
        return Error(c, T_OnRspOrderInsert, id, 16, "CTP:找不到合约", &r, sizeof r);
    if (r.VolumeTotalOriginal <= 0)
        return Error(c, T_OnRspOrderInsert, id, 15, "CTP:报单字段有误", &r, sizeof r);
    const Instrument& ins = it->second;
    bool open = r.CombOffsetFlag[0] == THOST_FTDC_OF_Open;
    const sim::LIVEQUOTE q = QuoteLocked(it->first);
    // The price for the funds check is the limit price. For any-price orders it is the current ask
    // when buying and the bid when selling.
    double px = r.OrderPriceType != THOST_FTDC_OPT_AnyPrice ? r.LimitPrice
                : r.Direction == THOST_FTDC_D_Buy           ? q.dAsk
                                                            : q.dBid;
    // Only opens are checked against funds, and available is not reduced here. Example: 2 lots at
    // 4000 with multiple 10 and margin rate 0.1 need 8000.
    if (open && px * r.VolumeTotalOriginal * ins.multiple * ins.marginRate > a.available)
        return Error(c, T_OnRspOrderInsert, id, 31, "CTP:资金不足", &r, sizeof r);
    if (!open) {
        // as a real front: a close takes the opposite side's position, close-today its today's part
        const char side = r.Direction == THOST_FTDC_D_Buy ? THOST_FTDC_PD_Short : THOST_FTDC_PD_Long;
        // Close-today counts TodayPosition. Any other close offset counts the whole Position.
        // Example: a short position of 5 with 2 today and a buy close-today of 3 gives held 2, so
        // error 30.
        const bool today = r.CombOffsetFlag[0] == THOST_FTDC_OF_CloseToday;
        int held = 0;
        for (const CThostFtdcInvestorPositionField& p : a.positions)
            if (Get(p.InstrumentID) == Get(r.InstrumentID) && p.PosiDirection == side)
                held += today ? p.TodayPosition : p.Position;
        if (r.VolumeTotalOriginal > held)
            return Error(c, T_OnRspOrderInsert, id, 30, "CTP:平仓量超过持仓数", &r, sizeof r);
    }
    Order o;
    o.user = c.user;
    std::memcpy(o.f.BrokerID, r.BrokerID, sizeof o.f.BrokerID);
    std::memcpy(o.f.InvestorID, r.InvestorID, sizeof o.f.InvestorID);
    std::memcpy(o.f.InstrumentID, r.InstrumentID, sizeof o.f.InstrumentID);
    std::memcpy(o.f.OrderRef, r.OrderRef, sizeof o.f.OrderRef);
    o.f.OrderPriceType = r.OrderPriceType;
    o.f.Direction = r.Direction;
    std::memcpy(o.f.CombOffsetFlag, r.CombOffsetFlag, sizeof o.f.CombOffsetFlag);
    std::memcpy(o.f.CombHedgeFlag, r.CombHedgeFlag, sizeof o.f.CombHedgeFlag);
    o.f.LimitPrice = r.LimitPrice;
    o.f.VolumeTotalOriginal = r.VolumeTotalOriginal;
    o.f.TimeCondition = r.TimeCondition;
    o.f.VolumeCondition = r.VolumeCondition;
    Put(o.f.ExchangeID, ExchangeOf(ins.exchange));
    // Local and system IDs come from separate counters, right-aligned in 12 characters. SequenceNo
    // uses m_nSeq, which cancels and self-close requests share.
    std::snprintf(o.f.OrderLocalID, sizeof o.f.OrderLocalID, "%12d", ++m_nLocalId);
    std::snprintf(o.f.OrderSysID, sizeof o.f.OrderSysID, "%12d", ++m_nSysId);
    o.f.OrderStatus = THOST_FTDC_OST_NoTradeQueueing;
    o.f.VolumeTotal = r.VolumeTotalOriginal;
    StampTimes(o.f.InsertDate, o.f.InsertTime);
    o.f.FrontID = c.frontId;
    o.f.SessionID = c.sessionId;
    o.f.SequenceNo = ++m_nSeq;
    Put(o.f.StatusMsg, "未成交");
    // The order is stored before matching, because MatchLocked receives a pointer to the stored
    // element. The element is then read again through back().
    m_arrOrder.push_back(o);
    Publish(c.user, T_OnRtnOrder, &o.f, sizeof o.f);
    MatchLocked(Get(r.InstrumentID), &m_arrOrder.back());
    // an immediate order that found no price does not rest
    Order& k = m_arrOrder.back();
    // Statuses '1' and '3' are the ones the cancel handler also treats as still cancellable. An
    // IOC order still in either status after one match pass becomes Canceled, even if part of it
    // traded.
    if (k.f.TimeCondition == THOST_FTDC_TC_IOC && (k.f.OrderStatus == '1' || k.f.OrderStatus == '3')) {
        k.f.OrderStatus = THOST_FTDC_OST_Canceled;
        Put(k.f.StatusMsg, "已撤单报单已提交");
        StampTimes(nullptr, k.f.CancelTime);
        k.f.SequenceNo = ++m_nSeq;
        Publish(c.user, T_OnRtnOrder, &k.f, sizeof k.f);
    }
}

// Finds the first order with the same user, numeric OrderRef, FrontID and SessionID. A finished
// order gets error 26 and no match gets error 25. Success sends no OnRspOrderAction, only the
// updated order return. A partly traded order ends as PartTradedNotQueueing, an untraded one as
// Canceled.
void CCtpFront::OnReqOrderAction(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcInputOrderActionField>(f);
    int ref = std::atoi(r.OrderRef);
    for (Order& o : m_arrOrder) {
        if (o.user != c.user || std::atoi(o.f.OrderRef) != ref || o.f.FrontID != r.FrontID ||
            o.f.SessionID != r.SessionID)
            continue;
        if (o.f.OrderStatus != '1' && o.f.OrderStatus != '3')
            return Error(c, T_OnRspOrderAction, id, 26, "CTP:报单已全成交或已撤销，不能再撤", &r, sizeof r);
        o.f.OrderStatus = o.f.VolumeTraded ? THOST_FTDC_OST_PartTradedNotQueueing : THOST_FTDC_OST_Canceled;
        Put(o.f.StatusMsg, "已撤单");
        StampTimes(nullptr, o.f.CancelTime);
        o.f.SequenceNo = ++m_nSeq;
        Publish(c.user, T_OnRtnOrder, &o.f, sizeof o.f);
        return;
    }
    return Error(c, T_OnRspOrderAction, id, 25, "CTP:撤单找不到相应报单", &r, sizeof r);
}

// Runs no checks and sends no response, only the published return. ExecResult 'n' marks the record
// as open to cancel. An unknown instrument leaves ExchangeID empty, with no SHFE default as orders
// get.
void CCtpFront::OnReqExecOrderInsert(Conn& c, const Frame& f)
{
    auto r = Row<CThostFtdcInputExecOrderField>(f);
    CThostFtdcExecOrderField e{};
    std::memcpy(e.BrokerID, r.BrokerID, sizeof e.BrokerID);
    std::memcpy(e.InvestorID, r.InvestorID, sizeof e.InvestorID);
    std::memcpy(e.InstrumentID, r.InstrumentID, sizeof e.InstrumentID);
    std::memcpy(e.ExecOrderRef, r.ExecOrderRef, sizeof e.ExecOrderRef);
    e.Volume = r.Volume;
    e.OffsetFlag = r.OffsetFlag;
    e.HedgeFlag = r.HedgeFlag;
    e.ActionType = r.ActionType;
    e.ExecResult = 'n';
    auto ins = m_mapInstrument.find(Get(r.InstrumentID));
    if (ins != m_mapInstrument.end())
        Put(e.ExchangeID, ins->second.exchange);
    std::snprintf(e.ExecOrderSysID, sizeof e.ExecOrderSysID, "%12d", ++m_nSysId);
    StampTimes(e.InsertDate, e.InsertTime);
    e.FrontID = c.frontId;
    e.SessionID = c.sessionId;
    m_arrExec.push_back(e);
    Publish(c.user, T_OnRtnExecOrder, &e, sizeof e);
}

void CCtpFront::OnReqExecOrderAction(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcInputExecOrderActionField>(f);
    // Only a record still at 'n' matches, so a repeated cancel finds nothing and gets error 90.
    for (CThostFtdcExecOrderField& e : m_arrExec) {
        if (Get(e.InvestorID) != c.user || Get(e.ExecOrderRef) != Get(r.ExecOrderRef) || e.FrontID != r.FrontID ||
            e.SessionID != r.SessionID || e.ExecResult != 'n')
            continue;
        e.ExecResult = 'c';
        StampTimes(nullptr, e.CancelTime);
        Reply(c, T_OnRspExecOrderAction, id, true, nullptr, &r, sizeof r);
        Publish(c.user, T_OnRtnExecOrder, &e, sizeof e);
        return;
    }
    return Error(c, T_OnRspExecOrderAction, id, 90, "CTP:找不到执行宣告", &r, sizeof r);
}

void CCtpFront::OnReqForQuoteInsert(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcInputForQuoteField>(f);
    // Duplicates are kept. ForQuotes returns this user's instruments in insertion order.
    m_arrForQuote.emplace_back(c.user, Get(r.InstrumentID));
    return Reply(c, T_OnRspForQuoteInsert, id, true, nullptr, &r, sizeof r);
}

void CCtpFront::OnReqOptionSelfCloseInsert(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcInputOptionSelfCloseField>(f);
    CThostFtdcOptionSelfCloseField s{};
    std::memcpy(s.BrokerID, r.BrokerID, sizeof s.BrokerID);
    std::memcpy(s.InvestorID, r.InvestorID, sizeof s.InvestorID);
    std::memcpy(s.InstrumentID, r.InstrumentID, sizeof s.InstrumentID);
    std::memcpy(s.OptionSelfCloseRef, r.OptionSelfCloseRef, sizeof s.OptionSelfCloseRef);
    s.Volume = r.Volume;
    s.HedgeFlag = r.HedgeFlag;
    s.OptSelfCloseFlag = r.OptSelfCloseFlag;
    // Unlike an exec order, nothing is published. The client sees the record only through this
    // response with its explicit success text and through later queries.
    s.OrderSubmitStatus = '3'; // accepted
    s.ExecResult = 'n';
    auto ins = m_mapInstrument.find(Get(r.InstrumentID));
    if (ins != m_mapInstrument.end())
        Put(s.ExchangeID, ins->second.exchange);
    s.SequenceNo = ++m_nSeq;
    s.FrontID = c.frontId;
    s.SessionID = c.sessionId;
    StampTimes(nullptr, s.InsertTime);
    m_arrSelfClose.push_back(s);
    CThostFtdcRspInfoField ok{};
    std::snprintf(ok.ErrorMsg, sizeof ok.ErrorMsg, "%s", Utf8ToGbk("CTP:正确").c_str());
    return Reply(c, T_OnRspOptionSelfCloseInsert, id, true, &ok, &r, sizeof r);
}

void CCtpFront::OnReqOptionSelfCloseAction(Conn& c, const Frame& f)
{
    const int id = f.h.reqId;
    auto r = Row<CThostFtdcInputOptionSelfCloseActionField>(f);
    // A match must still be at 'n', the same rule as exec cancels. The cancel changes only the
    // stored record and replies, with nothing published.
    for (CThostFtdcOptionSelfCloseField& s : m_arrSelfClose) {
        if (Get(s.InvestorID) != c.user || Get(s.OptionSelfCloseRef) != Get(r.OptionSelfCloseRef) ||
            s.FrontID != r.FrontID || s.SessionID != r.SessionID || s.ExecResult != 'n')
            continue;
        s.ExecResult = 'c';
        s.OrderSubmitStatus = '1';
        StampTimes(nullptr, s.CancelTime);
        return Reply(c, T_OnRspOptionSelfCloseAction, id, true, nullptr, &r, sizeof r);
    }
    return Error(c, T_OnRspOptionSelfCloseAction, id, 90, "CTP:找不到自对冲申请", &r, sizeof r);
}
