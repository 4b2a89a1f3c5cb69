// What the order engine needs of an account's link: the trading-gateway connection and the
// CTP session each implement this. The engine builds gateway packets itself and hands them over;
// CTP requests are built by the session from the order record.
#pragma once
#include "trading/SelfClose.h"
#include "trading/TradeRecords.h"

#include <string>
#include <string_view>
#include <vector>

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
};
