// Accounts, counters and change notifications of the trading engine.
#include "trading/TradeCore.h"

#include <ctime>

DWORD TradeDayStart(DWORD t)
{
    if (t < 22118401)
        return 0;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm {};
    localtime_r(&tt, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<DWORD>(std::mktime(&tm));
}

CTradeCore::CTradeCore(ITradeMarket& market, ITradeHost& host) : m_market(market), m_host(host) {}

ITradeSession* CTradeCore::SessionOf(WORD accountIndex)
{
    TradeLock lk(m_t.m_arrAccount.m_mtx);
    return m_t.m_arrAccount.Session(accountIndex);
}

int CTradeCore::CheckLink(WORD accountIndex)
{
    static const char kClientLink[] = "链路不通:客户<==>Velmar网关!";
    static const char kGatewayLink[] = "链路不通:Velmar网关<==>交易网关!";
    ITradeSession* s = SessionOf(accountIndex);
    if (!s) {
        m_host.ShowTradeMessage(kClientLink);
        return -1;
    }
    int r = s->CheckLink();
    if (r == 0)
        return 0;
    if (r == -10 && s->GetKind() == ITradeSession::Kind::Gateway) {
        m_host.ShowTradeMessage(kGatewayLink);
        return -10;
    }
    m_host.ShowTradeMessage(kClientLink);
    return -2;
}

DWORD CTradeCore::NextBatchNo()
{
    DWORD n = m_nBatchNo++;
    if (m_nBatchNo == 0)
        m_nBatchNo = 1;
    return n;
}

void CTradeCore::SetExchangeState(BYTE index, BYTE state)
{
    if (index >= 5)
        return;
    m_abExchState[index] = state;
    m_adwExchStateTime[index] = m_host.Now();
}

void CTradeCore::PostTableChange(WPARAM code)
{
    LONG n = ++m_nChangeCounter;
    if (code < 8)
        m_anChangeLatest[code] = n;
    m_host.PostNotify(code, n);
}

void CTradeCore::MarkDirty(TradeTable t)
{
    switch (t) {
    case TT_ORDER: m_t.m_arrOrder.m_bDirty = true; break;
    case TT_TRIGGER: m_t.m_arrTrigger.m_bDirty = true; break;
    case TT_ARB: m_t.m_arrArb.m_bDirty = true; break;
    case TT_PARKED: m_t.m_arrParked.m_bDirty = true; break;
    case TT_POSITION: m_t.m_arrPosition.m_bDirty = true; break;
    case TT_DEAL: m_t.m_arrDeal.m_bDirty = true; break;
    case TT_EXEC: m_t.m_arrExec.m_bDirty = true; break;
    default: break;
    }
}
