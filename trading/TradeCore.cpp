// Accounts, counters and change notifications of the trading engine.
#include "trading/TradeCore.h"

#include "platform/core/Codec.h"

#include <algorithm>
#include <ctime>
#include <map>

// Takes the local calendar date of a Unix time in seconds and returns that date's 00:00:00 as a
// time value, so every time on one date maps to the same start.
DWORD TradeDayStart(DWORD t)
{
    // Values below this threshold are not treated as times and give 0.
    if (t < 22118401)
        return 0;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // With -1, mktime works out daylight saving for the date itself, so midnight stays exact on
    // days when the offset changes.
    tm.tm_isdst = -1;
    return static_cast<DWORD>(std::mktime(&tm));
}

CTradeCore::CTradeCore(ITradeMarket& market, ITradeHost& host) : m_market(market), m_host(host) {}

ITradeSession* CTradeCore::SessionOf(WORD accountIndex)
{
    auto tAcc = m_t.LockAccounts();
    return tAcc->m_arrAccount.Session(accountIndex);
}

// Returns 0 when the link is up. Otherwise it shows a link message and returns -1 when the account
// has no session, -10 when a gateway session reports -10, and -2 for any other failure.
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
    // Only a gateway session's -10 gets the second message; the same code from another kind falls
    // through to -2.
    if (r == -10 && s->GetKind() == ITradeSession::Kind::Gateway) {
        m_host.ShowTradeMessage(kGatewayLink);
        return -10;
    }
    m_host.ShowTradeMessage(kClientLink);
    return -2;
}

// Returns the current number and advances the counter. On wraparound the counter skips 0, so a
// batch number handed out after the wrap is never 0.
DWORD CTradeCore::NextBatchNo()
{
    DWORD n = m_nBatchNo++;
    if (m_nBatchNo == 0)
        m_nBatchNo = 1;
    return n;
}

char CTradeCore::ExchangeMarket(BYTE index)
{
    static const char kMarket[5] = {'0', '1', '2', '5', '3'};
    return index < 5 ? kMarket[index] : 0;
}

// The state and its time change together under m_mtxExch, and a repeat of the stored state does
// nothing.
void CTradeCore::SetExchangeState(BYTE index, BYTE state)
{
    if (index >= 5)
        return;
    bool resume = false;
    {
        std::lock_guard<std::mutex> lk(m_mtxExch);
        if (m_abExchState[index] == state)
            return;
        m_abExchState[index] = state;
        m_adwExchStateTime[index] = m_host.Now();
        resume = ExchangeTakesOrders(state);
    }
    // The trading-day check and the resume run after the lock is released, so m_mtxExch is never
    // held while they take the table locks.
    if (state <= ES_SESSIONOPEN)
        CheckTradingDay();
    if (resume)
        ResumeExchangeOrders(ExchangeMarket(index));
}

// Returns true only when the state was stored and shown.
bool CTradeCore::ShowExchangeStatus(BYTE index, BYTE state, int source)
{
    static const char* const kName[5] = {"上期所 ", "大商所 ", "郑商所 ", "中金所 ", "沪能源"};
    if (index >= 5)
        return false;
    const DWORD now = m_host.Now();
    {
        std::lock_guard<std::mutex> lk(m_mtxExch);
        const BYTE old = m_abExchState[index];
        if (state == old)
            return false;
        std::time_t tt = static_cast<std::time_t>(now);
        std::tm tm{};
        localtime_r(&tt, &tm);
        // at night only the opening states count: the rest are the day session's leftovers
        if ((tm.tm_hour >= 22 || tm.tm_hour < 5) && !ExchangeTakesOrders(state))
            return false;
        // The time since this exchange's last accepted change decides which reports are too soon.
        // Example: a change stored at 1000 and a quote report at 1015 give since = 15, which is
        // below 20, so the report is ignored and the stored state stays.
        const DWORD since = now - m_adwExchStateTime[index];
        if (source == ESS_QUOTES && since < 20)
            return false;
        // A trading-side report may replace a state that takes orders only after 10 s.
        if (source == ESS_TRADING && ExchangeTakesOrders(old) && since < 10)
            return false;
        m_adwExchStateTime[index] = now;
        m_abExchState[index] = state;
    }
    std::string text = kName[index];
    switch (state) {
    case ES_INIT:
        text += "初始化";
        break;
    case ES_AUCTIONORDER:
        text += "集合竞价报单开始";
        break;
    case ES_AUCTIONCLOSED:
        text += "集合竞价报单结束";
        break;
    case ES_SESSIONOPEN:
        text += "节开盘";
        break;
    case ES_SESSIONCLOSED:
        text += "节收盘";
        break;
    case ES_CLOSED:
        text += "收市";
        break;
    default:
        break;
    }
    // Held orders resume before the message is shown.
    if (source == ESS_QUOTES)
        text += " 行情已变化!";
    if (ExchangeTakesOrders(state))
        ResumeExchangeOrders(ExchangeMarket(index));
    m_host.ShowTradeMessage(text);
    if (state < ES_SESSIONOPEN)
        CheckTradingDay();
    return true;
}

// Because m_dwDayCleared is compared with m_dwTradingDay, repeated calls clear the lists at most
// once per day, and only if ClearLists records the cleared day.
void CTradeCore::CheckTradingDay()
{
    if (m_dwTradingDay != m_dwDayCleared)
        ClearLists();
}

void CTradeCore::NoteLocalOrdersSetAside(DWORD newDay)
{
    const DWORD oldDay = m_dwTradingDay;
    // A missing day on either side, or no actual change of day, leaves the earlier note in place.
    if (oldDay == 0 || newDay == 0 || newDay == oldDay)
        return;
    // Counts of waiting local orders, keyed by the account key the records store.
    std::map<WORD, std::size_t> local;
    const auto count = [&local](WORD key) { ++local[key]; }; // the records are packed: keys by value
    {
        // The order lock is released before the account lock is taken, so the two locks are never
        // held together here.
        auto tOrd = m_t.LockOrders();
        // a trigger that fired has its order at the front: only those still watching wait
        for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i)
            if (tOrd->m_arrTrigger[i].IsWatching())
                count(tOrd->m_arrTrigger[i].o.acc.wId);
        for (std::size_t i = 0; i < tOrd->m_arrParked.GetSize(); ++i)
            count(tOrd->m_arrParked[i].acc.wId);
        for (std::size_t i = 0; i < tOrd->m_arrArb.GetSize(); ++i)
            if (!tOrd->m_arrArb[i].IsDone())
                count(tOrd->m_arrArb[i].acc.wId);
    }
    std::string accounts;
    {
        auto tAcc = m_t.LockAccounts();
        const auto& a = tAcc->m_arrAccount;
        // Accounts are listed in account-table order. Keys with no logged-in account in the table
        // are left out of the note.
        for (std::size_t i = 0; i < a.GetSize(); ++i) {
            const WORD key = a[i].wKey;
            const auto n = local.find(key);
            if (n == local.end())
                continue;
            accounts += (accounts.empty() ? "帐户" : "、帐户") + FieldToUtf8(a[i].szInvestor, sizeof a[i].szInvestor) +
                        "的" + std::to_string(n->second) + "个";
        }
    }
    // With nothing set aside, m_strSetAside keeps its previous value.
    if (accounts.empty())
        return;
    m_strSetAside = "交易日换为" + std::to_string(newDay) + ": " + accounts +
                    "本地委托(条件单、止损单、预埋单、套利单)暂停, 回到交易日" + std::to_string(oldDay) + "时恢复";
}

void CTradeCore::PostDayTablesChanged()
{
    for (WPARAM code : {TN_POSITIONS, TN_ORDERS, TN_FILLS, TN_TRIGGERS, TN_PARKED, TN_ARBS})
        PostTableChange(code);
}

// Each call takes a fresh counter value and attaches it to the notice. For codes below 8, the
// value is also stored as that code's latest.
void CTradeCore::PostTableChange(WPARAM code)
{
    LONG n = ++m_nChangeCounter;
    if (code < 8)
        m_anChangeLatest[code] = n;
    m_host.PostNotice(TRADENOTICE{code, n, 0, {}});
}

void CTradeCore::PostTableChange(WPARAM code, WORD accountKey)
{
    // Only funds and positions are tracked per account. Each key is noted once, however often it
    // changes before the next take.
    if (code == TN_FUNDS || code == TN_POSITIONS) {
        std::lock_guard<std::mutex> lk(m_mtxChanged);
        std::vector<WORD>& keys = m_arrChanged[code];
        if (std::find(keys.begin(), keys.end(), accountKey) == keys.end())
            keys.push_back(accountKey);
    }
    PostTableChange(code);
}

std::vector<WORD> CTradeCore::TakeChangedAccounts(WPARAM code)
{
    if (code != TN_FUNDS && code != TN_POSITIONS)
        return {};
    std::lock_guard<std::mutex> lk(m_mtxChanged);
    // Swaps in an empty list, so every change is handed out once.
    return std::exchange(m_arrChanged[code], {});
}

void CTradeCore::MarkDirty(TradeTable t)
{
    switch (t) {
    case TT_ORDER:
        m_t.LockOrders()->m_arrOrder.m_bDirty = true;
        break;
    case TT_TRIGGER:
        m_t.LockOrders()->m_arrTrigger.m_bDirty = true;
        // The generation bump tells the monitor to rebuild its armed list even when the table size
        // has not changed.
        ++m_nTriggerGen;
        break;
    case TT_ARB:
        m_t.LockOrders()->m_arrArb.m_bDirty = true;
        break;
    case TT_PARKED:
        m_t.LockOrders()->m_arrParked.m_bDirty = true;
        break;
    case TT_POSITION:
        m_t.LockPositions()->m_arrPosition.m_bDirty = true;
        break;
    case TT_DEAL:
        m_t.LockFills()->m_arrDeal.m_bDirty = true;
        break;
    case TT_EXEC:
        m_t.LockExec()->m_arrExec.m_bDirty = true;
        break;
    default:
        break;
    }
}
