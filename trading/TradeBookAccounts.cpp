// The account table's commands: each finds its account and changes it under one hold of the
// account lock, and tells what it did.
#include "trading/TradeBook.h"

#include "platform/core/Codec.h"

#include <cstring>

using ACCOUNTAT = CTradeBook::ACCOUNTAT;
using ACCOUNTDONE = CTradeBook::ACCOUNTDONE;

ACCOUNTAT CTradeBook::ACCOUNTAT::Row(std::size_t index)
{
    ACCOUNTAT at;
    at.nIndex = static_cast<long>(index);
    return at;
}

ACCOUNTAT CTradeBook::ACCOUNTAT::Investor(BYTE broker, const char* investor, bool fromLast)
{
    ACCOUNTAT at;
    at.bBroker = broker;
    at.szInvestor = investor;
    at.bFromLast = fromLast;
    return at;
}

long CTradeBook::FindAccount(const CTradeAccountTable& table, const ACCOUNTAT& at)
{
    const std::size_t n = table.GetSize();
    if (!at.szInvestor)
        return at.nIndex >= 0 && static_cast<std::size_t>(at.nIndex) < n ? at.nIndex : -1;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = at.bFromLast ? n - 1 - k : k;
        if (table[i].bBroker == at.bBroker && std::strncmp(table[i].szInvestor, at.szInvestor, 12) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

namespace {
// The found account's record (none when index is -1), kept as it was before the command's change.
struct Change {
    Change(CAccountTables& t, long index)
    {
        done.nIndex = index;
        if (index < 0)
            return;
        row = &t.m_arrAccount[static_cast<std::size_t>(index)];
        done.before = *row;
    }
    ACCOUNTDONE done;
    TRADEACCOUNT* row = nullptr;
    ACCOUNTDONE Finish(bool changed = true)
    {
        done.bChanged = changed;
        if (row)
            done.after = *row;
        return done;
    }
};
} // namespace

ACCOUNTDONE CTradeBook::MarkAccount(const ACCOUNTAT& at, AccountMark mark, DWORD now)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, at));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    switch (mark) {
    case AccountMark::LoggedIn:
        a.bLogin |= 1;
        a.bState |= AS_ACTIVE;
        break;
    case AccountMark::LoginRefused:
        a.bLogin |= 0x02;
        break;
    case AccountMark::LoginFailed:
        a.bState = AS_FAILED;
        a.bLogin |= 2;
        a.dwStamp = now;
        break;
    case AccountMark::LoginError:
        a.bState = AS_FAILED;
        a.dwStamp = now;
        break;
    case AccountMark::SettlementRefused:
        a.bState = AS_FAILED;
        break;
    case AccountMark::LinkLost:
        a.bLogin = 2;
        break;
    case AccountMark::LinkBack:
        a.bLogin = 3;
        break;
    case AccountMark::LinkClosed:
        if (!(a.bLogin & 1))
            return c.Finish(false);
        a.bLogin = 2;
        break;
    }
    return c.Finish();
}

ACCOUNTDONE CTradeBook::RecordCtpLogin(const ACCOUNTAT& at, DWORD tradingDay, bool reconnect)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, at));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (a.bState == AS_FAILED)
        return c.Finish(false);
    a.dwTradingDay = tradingDay;
    if (reconnect)
        a.bLogin |= 1;
    a.bState = AS_ACTIVE;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::RecordGatewayLogin(std::size_t index, bool ok, const char* name8, DWORD tradingDay, DWORD now)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (!ok) {
        a.bLogin |= 0x02;
        return c.Finish(false);
    }
    if (a.dwLastAlive > now)
        a.dwLastAlive = now;
    bool keepAlive = false;
    if (now - a.dwLastAlive > 600) {
        keepAlive = true;
        a.dwLastAlive = now;
    }
    std::memcpy(a.szName, name8, 8);
    a.szName[8] = 0;
    a.dwTradingDay = tradingDay;
    a.bLogin |= 0x01;
    return c.Finish(keepAlive);
}

ACCOUNTDONE CTradeBook::SetTradingDay(std::size_t index, DWORD tradingDay)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    a.dwTradingDay = tradingDay;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetGatewayFunds(std::size_t index, const void* figures, std::size_t size, DWORD now,
                                        bool equityOverMargin)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (offsetof(TRADEACCOUNT, dPreBalance) + size > sizeof(TRADEACCOUNT))
        return c.Finish(false);
    std::memcpy(reinterpret_cast<BYTE*>(&a) + offsetof(TRADEACCOUNT, dPreBalance), figures, size);
    a.dwLastAlive = now; // the funds time
    a.fRisk = AccountRisk(a.dEquity, a.dMargin1 + a.dMargin2, equityOverMargin);
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetCtpFunds(const ACCOUNTAT& at, const CTPFUNDS& f, bool equityOverMargin)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, at));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (f.bUsd) {
        std::memcpy(a.adUsd, f.adUsd, sizeof f.adUsd);
        return c.Finish();
    }
    a.dPreBalance = f.dPreBalance;
    a.dAvailable = f.dAvailable;
    a.dCloseProfit = f.dCloseProfit;
    a.dPositionProfit = f.dPositionProfit;
    a.dMargin1 = f.dMargin1;
    a.dMargin2 = f.dMargin2;
    a.dFrozen1 = f.dFrozen1;
    a.dDepositWithdraw = f.dDepositWithdraw;
    a.dCommission = f.dCommission;
    a.dDifference = f.dDifference;
    a.dCurrencyIn = f.dCurrencyIn;
    a.dEquity = f.dEquity;
    a.fRisk = AccountRisk(f.dEquity, f.dMargin1 + f.dMargin2, equityOverMargin);
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetAccountName(const ACCOUNTAT& at, const char* name)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, at));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    SetField(a.szName, name);
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetExchangeCode(const ACCOUNTAT& at, BYTE exchange, BYTE code)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, at));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (exchange >= sizeof a.abExch)
        return c.Finish(false);
    a.abExch[exchange] = code;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetPassword(std::size_t index, const char* password)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    SetField(a.szPassword, password);
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetGroupLeader(std::size_t index, const std::string& name, const BYTE (&markets)[8],
                                       DWORD weightBits, SHORT group, SHORT station)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    Utf8ToField(name, a.szName, sizeof a.szName);
    std::memcpy(a.abExch, markets, 8);
    std::memcpy(&a.fWeight, &weightBits, 4);
    a.nGroup = group;
    a.nStation = station;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetGroup(std::size_t index, SHORT group)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    a.nGroup = group;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetWeight(std::size_t index, float weight)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    const bool changed = a.fWeight != weight;
    a.fWeight = weight;
    return c.Finish(changed);
}

ACCOUNTDONE CTradeBook::NotePositionRefresh(std::size_t index, BYTE bits, DWORD now)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (bits == 0) {
        a.bPosRefresh = 0;
        return c.Finish();
    }
    a.bPosRefresh |= bits;
    a.dwPosRefreshTime = now;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::NoteFillNumber(std::size_t index, DWORD fillNo)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (fillNo <= a.dwLastFillNo)
        return c.Finish(false);
    a.dwLastFillNo = fillNo;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetMarginSlot(std::size_t index, int slot, long contract, DWORD state)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    if (slot < 0 || static_cast<std::size_t>(slot) >= sizeof a.adwMarginState / sizeof a.adwMarginState[0])
        return c.Finish(false);
    if (contract >= 0)
        a.awMarginContract[slot] = static_cast<WORD>(contract);
    a.adwMarginState[slot] = state;
    return c.Finish();
}

void CTradeBook::SetBatchVolumes(const std::vector<BATCHLOTS>& lots)
{
    auto tAcc = m_t.LockAccounts();
    auto& t = tAcc->m_arrAccount;
    for (std::size_t i = 0; i < t.GetSize(); ++i) {
        TRADEACCOUNT& a = t[i];
        a.nBatchVolume = 0;
        for (const BATCHLOTS& e : lots)
            if (!e.strInvestor.empty() ? a.bBroker == e.bBroker && FieldText(a.szInvestor) == e.strInvestor
                                       : static_cast<long>(i) == e.nRow)
                a.nBatchVolume = e.nLots;
    }
}
