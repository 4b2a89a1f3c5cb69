#include "trading/TradeAccountDesk.h"
#include "trading/GatewayConn.h"
#include "trading/TradeCore.h"

#include <algorithm>

ITradeSession* CTradeAccountDesk::SessionOf(std::size_t i)
{
    auto tAcc = m_core.ReadAccounts();
    return tAcc->m_arrAccount.Session(i);
}

ITradeSession* CTradeAccountDesk::CtpSessionOf(std::size_t i)
{
    ITradeSession* s = SessionOf(i);
    return s && s->GetKind() == ITradeSession::Kind::Ctp ? s : nullptr;
}

ICtpAccountSession* CTradeAccountDesk::CtpAccountOf(std::size_t i)
{
    ITradeSession* s = SessionOf(i);
    return s ? s->CtpAccount() : nullptr;
}

long CTradeAccountDesk::FindAccountBySession(LPARAM token)
{
    auto tAcc = m_core.ReadAccounts();
    auto& a = tAcc->m_arrAccount;
    for (std::size_t i = 0; i < a.GetSize(); ++i) {
        ICtpAccountSession* ctp = a.Session(i) ? a.Session(i)->CtpAccount() : nullptr;
        if (ctp && static_cast<LPARAM>(ctp->SessionToken()) == token)
            return static_cast<long>(i);
    }
    return -1;
}

void CTradeAccountDesk::ConnectCtp(std::size_t i, const CTPLOGIN& login, const TRADEACCOUNT& account, CCtpRows& rows)
{
    std::unique_ptr<ITradeSession> t = m_sessions.MakeCtpSession(login, account, rows);
    ITradeSession* s = t.get();
    m_arrOwned.push_back(std::move(t));
    m_core.SetAccountSession(i, s);
}

CGatewayConn& CTradeAccountDesk::ConnectGateway(std::size_t i, std::unique_ptr<CGatewayConn> link)
{
    CGatewayConn* raw = link.get();
    m_arrOwned.push_back(std::move(link));
    m_core.SetAccountSession(i, raw);
    return *raw;
}

std::unique_ptr<ITradeSession> CTradeAccountDesk::Release(const ITradeSession* s)
{
    for (auto it = m_arrOwned.begin(); it != m_arrOwned.end(); ++it)
        if (it->get() == s) {
            std::unique_ptr<ITradeSession> p = std::move(*it);
            m_arrOwned.erase(it);
            return p;
        }
    return nullptr;
}

void CTradeAccountDesk::Drop(std::size_t i)
{
    ITradeSession* s = m_core.SetAccountSession(i, nullptr);
    if (!s)
        return;
    if (auto* gc = dynamic_cast<CGatewayConn*>(s)) {
        gc->m_bRetired = 1;
        gc->m_wAccountId = 0xFFFF;
        gc->Reset();
    }
    // deleted at the next timer tick, never inside the call that reported it
    if (auto p = Release(s))
        m_arrRetired.push_back(std::move(p));
}

void CTradeAccountDesk::Leave(std::size_t i, CGatewayConn& link, DWORD closeAt)
{
    // nothing the link brings reaches an account now
    link.m_bRetired = 1;
    link.m_wAccountId = 0xFFFF;
    m_core.SetAccountSession(i, nullptr);
    if (auto p = Release(&link))
        m_arrLeaving.emplace_back(std::move(p), closeAt);
}

void CTradeAccountDesk::OnSecond(DWORD now)
{
    m_arrRetired.clear();
    std::erase_if(m_arrLeaving, [now](const auto& l) { return now >= l.second; });
}

void CTradeAccountDesk::CloseLeft()
{
    m_arrRetired.clear();
    m_arrLeaving.clear();
}

void CTradeAccountDesk::CloseAll()
{
    // sessions go before the tables their callbacks write
    for (std::size_t i = 0, n = m_core.ReadAccounts()->m_arrAccount.GetSize(); i < n; ++i)
        m_core.SetAccountSession(i, nullptr);
    m_arrOwned.clear();
    CloseLeft();
}
