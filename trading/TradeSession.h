// What the order engine needs of an account's link: the trading-gateway connection and the
// CTP session each implement this. The engine builds gateway packets itself and hands them over;
// CTP requests are built by the session from the order record.
#pragma once
#include "trading/SelfClose.h"
#include "trading/TradeRecords.h"

#include <string>
#include <string_view>
#include <vector>

struct BANKACCOUNT;

// The login flags of a CTP session (ICtpAccountSession::LoginFlags).
enum : BYTE {
    LF_CHANGE131 = 0x01,
    LF_CHANGE140 = 0x02,
    LF_CHANGE141 = 0x04,
    LF_LOGGINGIN = 0x20,
    LF_CHANGEFAILED = 0x40,
    LF_CHANGED = 0x80,
};

// CTP: the session as its rows (CCtpRows) reach it while they book its answers: whose answers they
// are, the trading day of its login, the re-queries a fill or a local booking calls for, and the
// confirmation of the login's settlement statement. A request answers 0 when sent.
class ICtpRowsSession {
public:
    virtual BYTE AccountIndex() const = 0;
    virtual const char* InvestorId() const = 0;
    virtual int LoginTradingDay() const = 0;
    virtual int RequeryPositions() = 0;
    virtual int RequeryFunds() = 0;
    virtual int ConfirmSettlement() = 0;

protected:
    ~ICtpRowsSession() = default;
};

// CTP: the account's administration at its front, which a gateway account does not have: what the
// login reported, the settlement statement, the password changes, the margin-monitoring centre's
// token and the bank transfers. Texts are GBK as the front sent them. A request answers 0 when sent.
class ICtpAccountSession {
public:
    virtual ~ICtpAccountSession() = default;

    // the login's flags (LF_*), its message, the last error's text
    virtual BYTE LoginFlags() const = 0;
    virtual std::string LoginMessage() const = 0;
    virtual std::string ErrorMessage() const = 0;
    virtual void SetErrorMessage(const std::string& text) = 0;
    virtual bool LoggedInBefore() const = 0;
    virtual DWORD LoginTime() const = 0;
    virtual int TradingDay() const = 0;
    // the account is leaving: what the session still receives reaches no account
    virtual void MarkClosing() = 0;
    // the day's records of the account are in: what they hold as sent and unconfirmed is settled
    // by the front's order list
    virtual void SettleStoredOrders() = 0;
    // where the session's order references stand (the next it gives; 0 before its login), kept with
    // the account when it leaves
    virtual LONG OrderRefToKeep() const { return 0; }
    // the token the session's posted notices carry
    virtual DWORD SessionToken() const = 0;
    // the side of the session the rows that book its answers reach
    virtual ICtpRowsSession& RowsSide() = 0;

    // the account's tables asked of the front again (none before the login); the paced queries the
    // bar's timer runs one at a time
    enum class Table { Funds, Positions, Orders, Fills };
    virtual int QueryTable(Table table) = 0;
    virtual void RunNextQuery() = 0;

    // a statement asked for from the account menu (day yyyymmdd, "M" the latest), only to be read;
    // true while such an answer is awaited, false for the login's own statement
    virtual int QuerySettlement(const std::string& day) = 0;
    virtual bool SettlementAskedByMenu() const = 0;
    // the login's statement confirmed (or refused: the account's login fails)
    virtual void AnswerSettlement(bool accepted) = 0;
    virtual int QueryCfmmcToken() = 0;

    // the login password (the front's answer keeps the new one, which StorePassword copies into the
    // account's record) and the funds password (dollar: the dollar account's)
    virtual int ChangeLoginPassword(const std::string& oldPwd, const std::string& newPwd) = 0;
    virtual int ChangeFundsPassword(const std::string& oldPwd, const std::string& newPwd, bool dollar) = 0;
    virtual void StorePassword(TRADEACCOUNT& account) const = 0;

    // the bank accounts the login's queries brought, and the transfers (the bank selection the bar
    // holds says which account and amount)
    virtual std::vector<BANKACCOUNT> BankAccounts() = 0;
    virtual int QueryBankBalance() = 0;
    virtual int QueryTransferList() = 0;
    virtual int TransferToBank() = 0;
    virtual int TransferFromBank() = 0;
};

class ITradeSession {
public:
    enum class Kind { Gateway, Ctp };
    virtual ~ITradeSession() = default;

    virtual Kind GetKind() const = 0;

    // Link check: 0 up; -2 the link to the gateway is down; -10 the gateway's link to the
    // exchange is down (gateway only). A CTP session whose front is not logged in gives -2.
    virtual int CheckLink() const = 0;

    // Gateway: takes one packet into the connection's send queue. false only when the packet was
    // refused (link gone, queue full). A socket that would block keeps the queued packets and
    // sends them at the next writable event; it never drops them.
    virtual bool SendPacket(std::string_view packet) { return false; }

    // CTP: order insert for a record already in the order table (the session stamps the reference,
    // front and session ids into it). Non-zero when the API refused the request; the engine then
    // removes the order itself, so the session must not remove it too.
    virtual int InsertOrder(TRADEORDER& order, const TRADEACCOUNT& account) { return -1; }

    // CTP: order action (action '0' = delete). Non-zero when refused.
    virtual int CancelOrder(TRADEORDER& order, const TRADEACCOUNT& account, char action) { return -1; }

    // CTP: an exercise or abandon declaration already in the exercise table (the caller holds its
    // lock; the session stamps the reference, front and session ids into it), and its cancel.
    // Non-zero when refused.
    virtual int InsertExecOrder(EXECORDER& e) { return -1; }
    virtual int CancelExecOrder(EXECORDER& e) { return -1; }

    // CTP: an option self-close application (hedge and self-close flag characters as CTP takes
    // them), the query of the account's applications (the list arrives as a notice), the cancel of
    // a listed one, and a copy of the list. Non-zero when refused.
    virtual int InsertSelfClose(const std::string& code, LONG volume, char hedge, char flag) { return -1; }
    virtual int QuerySelfClose() { return -1; }
    virtual int CancelSelfClose(std::size_t index) { return -1; }
    virtual std::vector<SELFCLOSE> SelfCloseRecords() { return {}; }

    // CTP: a request for quote of the contract; the margin rates of the contracts asked for (queued
    // behind the session's paced queries). Non-zero when refused.
    virtual int RequestForQuote(const std::string& code) { return -1; }
    virtual int QueryMarginRates(const std::vector<std::string>& codes) { return -1; }
    // the margin rate a window the user has open waits for: asked before the session's other queries
    virtual int QueryMarginRateFirst(const std::string& code) { return QueryMarginRates({code}); }

    // CTP: the account's administration (null for a gateway session)
    virtual ICtpAccountSession* CtpAccount() { return nullptr; }
};
