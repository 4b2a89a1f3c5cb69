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
    // Only nIndex is set, so szInvestor stays null and FindAccount takes the row by index.
    at.nIndex = static_cast<long>(index);
    return at;
}

ACCOUNTAT CTradeBook::ACCOUNTAT::Investor(BYTE broker, const char* investor, bool fromLast)
{
    // szInvestor is only pointed to, not copied: it must stay valid until the command that takes
    // this ACCOUNTAT has found its row.
    ACCOUNTAT at;
    at.bBroker = broker;
    at.szInvestor = investor;
    at.bFromLast = fromLast;
    return at;
}

long CTradeBook::FindAccount(const CTradeAccountTable& table, const ACCOUNTAT& at)
{
    const std::size_t n = table.GetSize();
    // By row: an index out of the table, or the default -1, gives -1. For example, index 5 in a
    // table of 5 rows finds nothing.
    if (!at.szInvestor)
        return at.nIndex >= 0 && static_cast<std::size_t>(at.nIndex) < n ? at.nIndex : -1;
    for (std::size_t k = 0; k < n; ++k) {
        // With bFromLast the scan runs backwards, so of two rows with the same broker and investor
        // the later one wins. For example, with n = 4 and k = 0, row 3 is checked first.
        const std::size_t i = at.bFromLast ? n - 1 - k : k;
        // strncmp stops at 12 characters, so ids that differ only after the twelfth character
        // match the same row.
        if (table[i].bBroker == at.bBroker && std::strncmp(table[i].szInvestor, at.szInvestor, 12) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

namespace {
// The found account's record (none when index is -1), kept as it was before the command's change.
struct Change {
    // The record is copied before any change, so done.before is the account as the command found
    // it. An index of -1 leaves row null and done.nIndex at -1.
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
    // after is read while the caller still holds the account lock, so before and after come from
    // one hold and no other thread's change falls between them.
    ACCOUNTDONE Finish(bool changed = true)
    {
        done.bChanged = changed;
        if (row)
            done.after = *row;
        return done;
    }
};
} // namespace

// Every account command has this shape: the account found under one hold of the accounts' lock, its record
// before and after; change says whether it changed anything (a record not found changes nothing).
template <class Fn>
ACCOUNTDONE CTradeBook::ChangeAccount(const ACCOUNTAT& at, Fn&& change)
{
    auto tAcc = m_t.LockAccounts();
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, at));
    // Not found: the change function never runs, and the caller gets nIndex -1 with bChanged
    // false.
    if (!c.row)
        return c.done;
    return c.Finish(change(*c.row));
}

ACCOUNTDONE CTradeBook::MarkAccount(const ACCOUNTAT& at, AccountMark mark, DWORD now)
{
    return ChangeAccount(at, [&](TRADEACCOUNT& a) {
        switch (mark) {
        case AccountMark::LoggedIn:
            a.bLogin |= 1;
            a.bState |= AS_ACTIVE;
            break;
        case AccountMark::LoginRefused:
            a.bLogin |= 0x02;
            break;
        case AccountMark::LoginFailed:
            // The assignment replaces all of bState, so AS_ACTIVE and any other state bits are
            // cleared. Bit 2 of bLogin marks the refusal.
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
            // Assigned, not OR'd: the logged-in bit 1 is cleared and only the refusal bit is left.
            // LinkBack's 3 sets both bits.
            a.bLogin = 2;
            break;
        case AccountMark::LinkBack:
            a.bLogin = 3;
            break;
        case AccountMark::LinkClosed:
            // An account that was not logged in is left untouched and reported with bChanged
            // false.
            if (!(a.bLogin & 1))
                return false;
            a.bLogin = 2;
            break;
        }
        return true;
    });
}

ACCOUNTDONE CTradeBook::RecordCtpLogin(const ACCOUNTAT& at, DWORD tradingDay, bool reconnect)
{
    return ChangeAccount(at, [&](TRADEACCOUNT& a) {
        // A login that failed meanwhile keeps its failed state; the trading day is not taken
        // either.
        if (a.bState == AS_FAILED)
            return false;
        a.dwTradingDay = tradingDay;
        if (reconnect)
            a.bLogin |= 1;
        a.bState = AS_ACTIVE;
        return true;
    });
}

ACCOUNTDONE CTradeBook::RecordGatewayLogin(std::size_t index, bool ok, const char* name8, DWORD tradingDay, DWORD now)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        // The refusal bit is set even though false is returned, so done.after still shows it.
        if (!ok) {
            a.bLogin |= 0x02;
            return false;
        }
        // dwLastAlive is clamped to now first, so the unsigned subtraction below cannot wrap. For
        // example, last 2000 and now 1700 gives last 1700 and a difference of 0, so no keep-alive
        // is due.
        if (a.dwLastAlive > now)
            a.dwLastAlive = now;
        bool keepAlive = false;
        // For example, last 1000 and now 1700 gives 700 > 600: a keep-alive is due and the time
        // moves to 1700.
        if (now - a.dwLastAlive > 600) {
            keepAlive = true;
            a.dwLastAlive = now;
        }
        // Exactly 8 bytes are copied and then terminated at index 8, so szName must hold at least
        // 9 bytes.
        std::memcpy(a.szName, name8, 8);
        a.szName[8] = 0;
        a.dwTradingDay = tradingDay;
        a.bLogin |= 0x01;
        return keepAlive;
    });
}

ACCOUNTDONE CTradeBook::SetTradingDay(std::size_t index, DWORD tradingDay)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        a.dwTradingDay = tradingDay;
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetGatewayFunds(std::size_t index, const void* figures, std::size_t size, DWORD now,
                                        bool equityOverMargin)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        // A block that would run past the end of the record is refused whole, and nothing is
        // copied.
        if (offsetof(TRADEACCOUNT, dPreBalance) + size > sizeof(TRADEACCOUNT))
            return false;
        // The figures are laid byte for byte over the record from dPreBalance on, so the block
        // must follow the record's field order from there.
        std::memcpy(reinterpret_cast<BYTE*>(&a) + offsetof(TRADEACCOUNT, dPreBalance), figures, size);
        a.dwLastAlive = now; // the funds time
        // The risk is computed from the fields just copied, using both margins summed.
        a.fRisk = AccountRisk(a.dEquity, a.dMargin1 + a.dMargin2, equityOverMargin);
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetCtpFunds(const ACCOUNTAT& at, const CTPFUNDS& f, bool equityOverMargin)
{
    return ChangeAccount(at, [&](TRADEACCOUNT& a) {
        // A US-dollar answer replaces only adUsd. The yuan figures and fRisk stay as they were.
        if (f.bUsd) {
            std::memcpy(a.adUsd, f.adUsd, sizeof f.adUsd);
            return true;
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
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetAccountName(const ACCOUNTAT& at, const char* name)
{
    return ChangeAccount(at, [&](TRADEACCOUNT& a) {
        SetField(a.szName, name);
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetExchangeCode(const ACCOUNTAT& at, BYTE exchange, BYTE code)
{
    return ChangeAccount(at, [&](TRADEACCOUNT& a) {
        // An exchange index past abExch changes nothing and reports false.
        if (exchange >= sizeof a.abExch)
            return false;
        a.abExch[exchange] = code;
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetPassword(std::size_t index, const char* password)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        SetField(a.szPassword, password);
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetGroupLeader(std::size_t index, const std::string& name, const BYTE (&markets)[8],
                                       DWORD weightBits, SHORT group, SHORT station)
{
    auto tAcc = m_t.LockAccounts();
    // This is the same shape as ChangeAccount, written out in place, and its change always counts
    // as made.
    Change c(*tAcc, FindAccount(tAcc->m_arrAccount, ACCOUNTAT::Row(index)));
    if (!c.row)
        return c.done;
    TRADEACCOUNT& a = *c.row;
    Utf8ToField(name, a.szName, sizeof a.szName);
    std::memcpy(a.abExch, markets, 8);
    // The weight arrives as the float's raw 4 bits and is copied as they are, not converted from
    // an integer.
    std::memcpy(&a.fWeight, &weightBits, 4);
    a.nGroup = group;
    a.nStation = station;
    return c.Finish();
}

ACCOUNTDONE CTradeBook::SetGroup(std::size_t index, SHORT group)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        a.nGroup = group;
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetWeight(std::size_t index, float weight)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        // bChanged reports only whether the value differed, but the weight is written either way.
        const bool changed = a.fWeight != weight;
        a.fWeight = weight;
        return changed;
    });
}

ACCOUNTDONE CTradeBook::NotePositionRefresh(std::size_t index, BYTE bits, DWORD now)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        // Clearing leaves dwPosRefreshTime as it was. Only a non-zero request stamps the time.
        if (bits == 0) {
            a.bPosRefresh = 0;
            return true;
        }
        a.bPosRefresh |= bits;
        a.dwPosRefreshTime = now;
        return true;
    });
}

ACCOUNTDONE CTradeBook::NoteFillNumber(std::size_t index, DWORD fillNo)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        // The number only grows: an equal or lower fill number is ignored with bChanged false.
        if (fillNo <= a.dwLastFillNo)
            return false;
        a.dwLastFillNo = fillNo;
        return true;
    });
}

ACCOUNTDONE CTradeBook::SetMarginSlot(std::size_t index, int slot, long contract, DWORD state)
{
    return ChangeAccount(ACCOUNTAT::Row(index), [&](TRADEACCOUNT& a) {
        // The slot is bounded by adwMarginState's element count, and awMarginContract is indexed
        // with the same slot. The contract is narrowed to WORD.
        if (slot < 0 || static_cast<std::size_t>(slot) >= sizeof a.adwMarginState / sizeof a.adwMarginState[0])
            return false;
        if (contract >= 0)
            a.awMarginContract[slot] = static_cast<WORD>(contract);
        a.adwMarginState[slot] = state;
        return true;
    });
}

void CTradeBook::SetBatchVolumes(const std::vector<BATCHLOTS>& lots)
{
    auto tAcc = m_t.LockAccounts();
    auto& t = tAcc->m_arrAccount;
    for (std::size_t i = 0; i < t.GetSize(); ++i) {
        TRADEACCOUNT& a = t[i];
        // Every account is reset first, so an account no entry names ends with 0 lots.
        a.nBatchVolume = 0;
        // Each matching entry overwrites the previous one, so the last matching entry wins.
        // Investors match by full text here, not by FindAccount's 12 characters.
        for (const BATCHLOTS& e : lots)
            if (!e.strInvestor.empty() ? a.bBroker == e.bBroker && FieldText(a.szInvestor) == e.strInvestor
                                       : static_cast<long>(i) == e.nRow)
                a.nBatchVolume = e.nLots;
    }
}
