// The sessions of the trade bar's accounts: the desk makes an account's CTP session through the
// factory it is given and its gateway link, hands them to the engine's account table, keeps them
// and closes them. A dropped session is deleted at the next second, never inside the call that
// reported it; a gateway link that says goodbye stays until its packet is out.
//
// Threads: GUI thread only (the sessions' own threads reach the engine, never the desk).
#pragma once
#include "trading/TradeSessionFactory.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class CGatewayConn;
class CTradeCore;
class CCtpRows;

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

    // The account's CTP session made and given to the account.
    void ConnectCtp(std::size_t index, const CTPLOGIN& login, const TRADEACCOUNT& account, CCtpRows& rows);
    // The account's gateway link given to the account (the caller connects it).
    CGatewayConn& ConnectGateway(std::size_t index, std::unique_ptr<CGatewayConn> link);
    // The account's session leaves it; a gateway link stops reporting to any account.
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
};
