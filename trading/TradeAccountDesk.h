// The sessions of the trade bar's accounts: the desk makes an account's CTP session through the
// factory it is given and its gateway link, hands them to the engine's account table, keeps them
// and closes them. A dropped session is deleted at the next second, never inside the call that
// reported it; a gateway link that says goodbye stays until its packet is out.
//
// Threads: GUI thread only (the sessions' own threads reach the engine, never the desk).
#pragma once
#include "market/ProxySet.h"
#include "trading/GatewayConn.h"
#include "trading/TradeSessionFactory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTradeCore;
class CCtpRows;
class CTradeLoginTables;
struct TRADESTATION;

// What an account's login is built with besides its record; the trade bar fills it at each login.
struct ACCOUNTLOGINSETUP {
    const CTradeLoginTables* pTables = nullptr; // the stations and brokers
    std::string strTradeIni;                    // the stations' fronts, the accounts' saved states
    std::string strTradeDir2;                   // the CTP sessions' flow folders go under it
    bool bClearFlow = false;                    // the login running clears its sessions' flow files
    bool bGroupImported = false;
    std::function<ProxySet()> fnProxy;                 // the application proxy, read at the login
    std::function<void(const std::string&)> fnMessage; // a line for the message ring
    CCtpRows* pRows = nullptr;                         // the CTP sessions' rows
    IGatewayOwner* pOwner = nullptr;                   // a gateway link's reports go there
    std::function<DWORD()> fnNow;                      // a gateway link's clock
    uint8_t abEnvelopeKey[8] = {};
    GatewayTimeouts timeouts;
};

class CTradeAccountDesk {
public:
    CTradeAccountDesk(CTradeCore& core, ITradeSessionFactory& sessions) : m_core(core), m_sessions(sessions) {}
    CTradeAccountDesk(const CTradeAccountDesk&) = delete;
    CTradeAccountDesk& operator=(const CTradeAccountDesk&) = delete;

    // The account's session (null when it has none), its CTP session and administration (null for a
    // gateway account), all null for an index past the table.
    ITradeSession* SessionOf(std::size_t index);
    ITradeSession* CtpSessionOf(std::size_t index);
    ICtpAccountSession* CtpAccountOf(std::size_t index);
    // The account whose CTP session posted a notice (its token); -1 when that session is gone.
    long FindAccountBySession(LPARAM token);

    // The account's login: a CTP account's session is made through the factory from its station's
    // fronts, its broker and its saved state; a gateway account's link is made and connected. Nothing
    // when the account's station is not in the login tables.
    void ConnectAccount(std::size_t index, const ACCOUNTLOGINSETUP& setup);
    // The front addresses of a CTP station, from the trade settings file.
    static std::vector<std::string> StationFronts(const TRADESTATION& s, const std::string& tradeIni);

    // The account's CTP session made and given to the account.
    void ConnectCtp(std::size_t index, const CTPLOGIN& login, const TRADEACCOUNT& account, CCtpRows& rows);
    // The account's gateway link given to the account (the caller connects it).
    CGatewayConn& ConnectGateway(std::size_t index, std::unique_ptr<CGatewayConn> link);
    // The account's session leaves it; a gateway link stops reporting to any account. A CTP session
    // that logged in leaves its last order reference and trading day in the account's saved state,
    // which its next login on that day goes on past.
    void Drop(std::size_t index);
    // The account's gateway link leaves it once its goodbye is out: closed at the second closeAt.
    void Leave(std::size_t index, CGatewayConn& link, DWORD closeAt);
    // Every second: dropped sessions are deleted, leaving links closed when due.
    void OnSecond(DWORD now);
    // A gateway link is still saying goodbye.
    bool Leaving() const { return !m_arrLeaving.empty(); }
    // The dropped and leaving sessions end now.
    void CloseLeft();
    // Every session ends (the accounts first lose them).
    void CloseAll();

private:
    CTradeCore& m_core;
    ITradeSessionFactory& m_sessions;
    std::unique_ptr<ITradeSession> Release(const ITradeSession* session);
    std::vector<std::unique_ptr<ITradeSession>> m_arrOwned; // the links of the accounts
    std::vector<std::unique_ptr<ITradeSession>> m_arrRetired;
    // gateway links of accounts that logged out, with the second they close at
    std::vector<std::pair<std::unique_ptr<ITradeSession>, DWORD>> m_arrLeaving;
    std::string m_strTradeIni; // where the accounts' saved states are (the logins' settings)
};
