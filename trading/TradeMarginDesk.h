// The margin rates of the trade bar's accounts, for the order dialogs' figures: a CTP account's
// rates come from its session (asked for the contracts of its positions once its tables are in,
// and for a contract a ticket names), a gateway account's are worked out of the 0x8D00 figures of
// its two query slots. The rates of a day are kept in a cache file per account, read at the
// account's first login of a run and written back when the bar goes. The bar model owns it; the
// windows reach it through CTradeBarModel::Margins().
//
// Threads: GUI thread only.
#pragma once
#include "trading/CtpRows.h"
#include "trading/GatewayPackets.h"
#include "trading/TradeCore.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class ITradeSession;

// What the margin desk asks of the bar it sits in.
class ITradeMarginDeskHost {
public:
    // The account's session (null when it has none) and its CTP session (null for a gateway account).
    virtual ITradeSession* SessionOf(std::size_t index) = 0;
    virtual ITradeSession* CtpSessionOf(std::size_t index) = 0;
    // The message line and the error log.
    virtual void ShowTradeMessage(const std::string& text) = 0;
    // The folder of the rate caches.
    virtual std::string RateCacheDir() = 0;
    // Rates came in: the open order dialogs show them.
    virtual void MarginsArrived() = 0;

protected:
    ~ITradeMarginDeskHost() = default;
};

class CTradeMarginDesk {
public:
    CTradeMarginDesk(CTradeCore& core, ITradeMarket& market, CCtpRows& rows, ITradeMarginDeskHost& host)
        : m_core(core), m_market(market), m_rows(rows), m_host(host)
    {}
    CTradeMarginDesk(const CTradeMarginDesk&) = delete;
    CTradeMarginDesk& operator=(const CTradeMarginDesk&) = delete;

    // Margin rate for the order dialog: 1 (gateway, found), 8 (CTP, found), 0 asked for.
    int RequestMarginRate(std::size_t accountIndex, int contract, double& rate);
    // The rate as far as it is known (no query sent).
    bool FindMarginRate(std::size_t accountIndex, int contract, double& rate);
    // A gateway account's query slot (key: slot | account id << 16) sends its 0x8D00 question when
    // it is due.
    void OnMarginQuery(DWORD key, int slot);
    // A CTP account's tables are in: the rates of its positions' contracts not known yet are asked.
    void AskPositionRates(std::size_t accountIndex);
    // A CTP session's rates came in.
    void OnRatesArrived() { m_host.MarginsArrived(); }
    // A gateway account's 0x8D00 figures (already parsed, of this account): the slot's state and the
    // contract's rate from the account's available funds.
    void OnGatewayFigures(std::size_t accountIndex, const gw::GwReply& reply);

    // "VmRatio<investor>_<broker>.dat" in the second trade directory: the trading day, then the
    // account's margin-rate records; read at the account's first login of a run, written when the
    // bar goes while the account's trading day is today
    std::string RatioCacheFile(std::size_t account);
    void LoadRatioCache(std::size_t account);
    void SaveRatioCaches(DWORD today);

private:
    CTradeCore& m_core;
    ITradeMarket& m_market;
    CCtpRows& m_rows;
    ITradeMarginDeskHost& m_host;
    std::set<WORD> m_setRatesLoaded;                       // accounts whose margin-rate cache was read this run
    std::map<WORD, std::vector<MARGINRATE>> m_mapGwMargin; // gateway per-contract figures by account id
};
