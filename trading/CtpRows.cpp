/*
 * Turns rows answered or pushed by a CTP trading front into the core's trade book: logins, funds,
 * names, trading codes, positions, orders, fills, margin rates, instrument status and exercise
 * declarations. Each row is first tied to an account by broker index and investor id, then to a
 * contract key, and then handed to the book. Any follow-up goes back through the account's session
 * (re-queries), the host (messages) or the core (table changes). Accounts are carried by their key
 * (wKey) rather than their index, since an index is looked up again under the account lock
 * whenever it is needed later. Notices, margin rates, the bank selection and the login-wait texts
 * are each kept under a mutex of their own. For positions, row 0 clears the account's positions,
 * and OnCtpPositionsDone closes the answer.
 */
#include "trading/CtpRows.h"

#include "platform/core/Codec.h"
#include "platform/core/Profile.h"
#include "trading/TradeInfoRows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
// Our order flags from a row's direction, offset and hedge codes.
BYTE RowFlags(char direction, char offset, char hedge)
{
    // A sell direction adds OF_SELL. Offsets '1', '2' and '4' count as a close, while '3' sets
    // only OF_CLOSETODAY; for example, a sell with offset '3' gives OF_SELL|OF_CLOSETODAY without
    // OF_CLOSE.
    BYTE flags = 0;
    if (direction == THOST_FTDC_D_Sell)
        flags |= OF_SELL;
    if (offset == '1' || offset == '2' || offset == '4')
        flags |= OF_CLOSE;
    if (offset == '3')
        flags |= OF_CLOSETODAY;
    if (hedge == '3')
        flags |= OF_HEDGE;
    return flags;
}

template <std::size_t N>
std::string Text(const char (&f)[N])
{
    return FieldText(f);
}
// Investor ids are compared on at most 12 characters. strncmp stops at a terminator, so ids
// shorter than 12 must match exactly, and longer ids that agree in their first 12 characters count
// as the same.
bool SameId(const char* a, const char* b) { return std::strncmp(a, b, 12) == 0; }
// The account of a broker index and investor.
auto OfInvestor(BYTE accountIndex, const char* investor)
{
    // The lambda holds the investor pointer, not a copy, so it must be used while that string
    // still lives; FindAccount calls it at once.
    return [accountIndex, investor](const TRADEACCOUNT& a) {
        return a.bBroker == accountIndex && SameId(a.szInvestor, investor);
    };
}
} // namespace

// ---- notifications ----

void CCtpRows::Post(WPARAM code, LPARAM arg, std::string text)
{
    // The host gets the first try. Only when PostNotice declines is the notice queued for
    // WaitNotice or DrainNotices, and the queued copy keeps the whole LPARAM rather than the DWORD
    // given to the host.
    TRADENOTICE notice{code, 0, static_cast<DWORD>(arg), std::move(text)};
    if (m_core.Host().PostNotice(notice))
        return;
    {
        std::lock_guard<std::mutex> lk(m_mtxNotice);
        // bounded: a bar that stopped draining costs no more than this; the oldest go first
        while (m_dqNotice.size() >= kNoticeLimit) {
            m_dqNotice.pop_front();
            ++m_nNoticesDropped;
        }
        m_dqNotice.push_back(CTPNOTICE{code, arg, std::move(notice.text)});
    }
    // Every waiter is woken, because each WaitNotice looks for its own code and rescans the whole
    // queue.
    m_cvNotice.notify_all();
}

bool CCtpRows::WaitNotice(WPARAM code, int timeoutMs, CTPNOTICE* out)
{
    std::unique_lock<std::mutex> lk(m_mtxNotice);
    // The deadline is fixed once, so wakeups for other codes or spurious ones never stretch the
    // total wait past timeoutMs.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Code 0 takes the oldest notice of any code; otherwise it takes the oldest with that
        // code, and all others stay queued in order. A null out still removes the match.
        for (auto it = m_dqNotice.begin(); it != m_dqNotice.end(); ++it)
            if (code == 0 || it->code == code) {
                if (out)
                    *out = std::move(*it);
                m_dqNotice.erase(it);
                return true;
            }
        // False only when the deadline passes with no match; a match found after a wakeup returns
        // true even if the deadline is near.
        if (m_cvNotice.wait_until(lk, until) == std::cv_status::timeout)
            return false;
    }
}

std::vector<CTPNOTICE> CCtpRows::DrainNotices()
{
    std::lock_guard<std::mutex> lk(m_mtxNotice);
    // Copies every queued notice in arrival order and empties the queue, so each notice reaches
    // either a drain or one waiter, never both.
    std::vector<CTPNOTICE> v(m_dqNotice.begin(), m_dqNotice.end());
    m_dqNotice.clear();
    return v;
}

// ---- conversions ----

char CCtpRows::ExchangeChar(const char* e)
{
    // Decided by the first letter, and for 'C' by the second as well. For example, "CZCE" gives
    // '2', "CFFEX" gives '5', and "CX" gives 0. The result 0 means unknown, and every id starting
    // with 'S', 'D' or 'I' maps alike.
    switch (e[0]) {
    case 'S':
        return '0';
    case 'D':
        return '1';
    case 'I':
        return '3';
    case 'C':
        return e[1] == 'Z' ? '2' : e[1] == 'F' ? '5' : 0;
    default:
        return 0;
    }
}

// Callers compare the result with 255 to skip rows whose exchange they cannot place.
BYTE CCtpRows::ExchangeIndex(const char* e) { return ExchangeCharToIndex(ExchangeChar(e)); }

// Only the first n bytes are read, up to a terminator, and only the last ten characters are
// parsed. For example, "123456789012" is parsed as "3456789012", and 3456789012 is clamped to
// 2147483647. Text with no leading digits gives 0.
LONG CCtpRows::NumberField(const char* text, std::size_t n)
{
    std::size_t len = 0;
    while (len < n && text[len])
        ++len;
    const char* p = len >= 10 ? text + len - 10 : text; // long numbers keep their last 10 digits
    long long v = std::strtoll(std::string(p, text + len).c_str(), nullptr, 10);
    // ten digits may exceed the 32-bit range: clamped, never wrapped
    if (v > 0x7FFFFFFFLL)
        v = 0x7FFFFFFFLL;
    if (v < -0x7FFFFFFFLL)
        v = -0x7FFFFFFFLL;
    return static_cast<LONG>(v);
}

DWORD CCtpRows::TimeOf(const char* date, const char* time)
{
    // both are 9-byte fields that the front need not terminate: read within their width
    if (!time || !date)
        return 0;
    // Each field is copied for at most 8 bytes into a zeroed 9-byte buffer, so an unterminated
    // field still ends in a terminator.
    char d8[9] = {}, t8[9] = {};
    std::memcpy(d8, date, strnlen(date, 8));
    std::memcpy(t8, time, strnlen(time, 8));
    if (!d8[0] || !t8[0])
        return 0;
    long d = std::strtol(d8, nullptr, 10);
    int hh = 0, mm = 0, ss = 0;
    // Each part takes at most two digits, and at least hours and minutes are needed; missing
    // seconds stay 0. "093000" yields only the hour, because the colon is not found, so it returns
    // 0.
    if (std::sscanf(t8, "%2d:%2d:%2d", &hh, &mm, &ss) < 2)
        return 0;
    // Hours up to 47 pass, and mktime carries them into the next day; for example, 25:10:00
    // becomes 01:10:00 on the following date. A seconds value of 60 is let through as well.
    if (d < 19000101 || d > 99991231 || hh < 0 || hh > 47 || mm < 0 || mm > 59 || ss < 0 || ss > 60)
        return 0;
    std::tm tm{};
    tm.tm_year = static_cast<int>(d / 10000) - 1900;
    tm.tm_mon = static_cast<int>(d / 100 % 100) - 1;
    tm.tm_mday = static_cast<int>(d % 100);
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    // With -1, mktime decides daylight saving itself, and the result is read in the process's
    // local time zone. A negative time_t maps to 0, the same "no time" as every rejected input.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return t < 0 ? 0 : static_cast<DWORD>(t);
}

// An 'a' row with a positive sequence number maps to Unknown, and one without maps to Entering.
// Any code not listed returns 0.
char CCtpRows::MapOrderStatus(char s, int seq)
{
    switch (s) {
    case '0':
        return OrderStatus::Filled;
    case '1':
        return OrderStatus::Partial;
    case '2':
        return OrderStatus::PartCancelled;
    case '3':
        return OrderStatus::Queued;
    case '4':
    case '5':
        return OrderStatus::Cancelled;
    case 'a':
        return seq > 0 ? OrderStatus::Unknown : OrderStatus::Entering;
    default:
        return 0;
    }
}

// The ranks are handed to BookCtpOrder with each order row. The eight letters in the first group
// share the top rank 80, and every unlisted letter shares rank 0.
int CCtpRows::CtpOrderStatusRank(char s)
{
    switch (s) {
    case 'C':
    case 'X':
    case 'b':
    case 'c':
    case 'd':
    case 'k':
    case 'm':
    case 'q':
        return 80;
    case 'f':
        return 35;
    case 'p':
        return 30;
    case 'a':
        return 25;
    case 'l':
        return 20;
    case 'U':
        return 13;
    case 's':
        return 10;
    case 'n':
        return 9;
    case 'g':
        return 7;
    case 'j':
        return 6;
    default:
        return 0;
    }
}

bool CCtpRows::IsCombination(const char* id)
{
    if (std::strncmp(id, "PRT ", 4) == 0)
        return true;
    // For example, "SPX" counts as a combination and "SP1" does not. The third-character test also
    // needs it to be non-empty, so a bare "SP" is not one; the short-circuit reads past a
    // terminator nowhere.
    return id[0] == 'S' && (id[1] == 'P' || id[1] == 'T') && id[2] && (id[2] < '0' || id[2] > '9');
}

int CCtpRows::FindContract(const char* instrument, char exch, BYTE* key10)
{
    // Zeroed first, so every failure returns -1 with an all-zero key.
    std::memset(key10, 0, 10);
    if (!exch)
        return -1;
    // by the whole instrument id (an option's id is longer than a security key's six characters)
    char id[32] = {};
    const std::size_t n = strnlen(instrument, 31);
    std::memcpy(id, instrument, n);
    int c = m_core.Market().FindContractByName(id, key10);
    // A match by name counts only when the found key's first byte is the row's exchange character.
    if (c >= 0 && key10[0] == static_cast<BYTE>(exch))
        return c;
    std::memset(key10, 0, 10);
    // a security key holds six characters: a longer id never stands for the key of its first six
    if (n > 6)
        return -1;
    // The key is the exchange byte followed by up to six id characters, with the rest zero. For
    // example, "abcdef" with '1' gives {'1','a','b','c','d','e','f',0,0,0}.
    key10[0] = static_cast<BYTE>(exch);
    std::memcpy(key10 + 1, id, n);
    return m_core.Market().FindContract(key10);
}

long CCtpRows::FindAccount(BYTE accountIndex, const char* investor, bool fromLast)
{
    // The returned index names an entry only while the account lock is held. Callers that keep
    // using it take ReadAccounts themselves around the call.
    auto tAcc = m_core.ReadAccounts();
    auto& a = tAcc->m_arrAccount;
    std::size_t n = a.GetSize();
    for (std::size_t k = 0; k < n; ++k) {
        // With fromLast set, the scan runs from the end, so the last of several entries for the
        // same investor is found.
        std::size_t i = fromLast ? n - 1 - k : k;
        if (OfInvestor(accountIndex, investor)(a[i]))
            return static_cast<long>(i);
    }
    return -1;
}

ICtpRowsSession* CCtpRows::SessionOf(std::size_t i)
{
    auto tAcc = m_core.ReadAccounts();
    // Null when the index has no session or its session is not a CTP account session.
    ITradeSession* s = tAcc->m_arrAccount.Session(i);
    ICtpAccountSession* ctp = s ? s->CtpAccount() : nullptr;
    return ctp ? &ctp->RowsSide() : nullptr;
}

LONG CCtpRows::HighestOrderRef(WORD wId)
{
    auto tOrd = m_core.ReadOrders();
    // Refs are compared as LONG from 0, so an account with no orders gives 0, and a dwRef above
    // the LONG range reads as negative and is never picked.
    LONG best = 0;
    auto& a = tOrd->m_arrOrder;
    for (std::size_t k = 0; k < a.GetSize(); ++k)
        if (a[k].acc.wId == wId && static_cast<LONG>(a[k].dwRef) > best)
            best = static_cast<LONG>(a[k].dwRef);
    return best;
}

// ---- storing operations ----

int CCtpRows::OnCtpLogin(BYTE idx, const char* inv, int day, bool reconnect, const char* loginMsg)
{
    const CTradeBook::ACCOUNTDONE done = m_core.Book().RecordCtpLogin(CTradeBook::ACCOUNTAT::Investor(idx, inv, true),
                                                                      static_cast<DWORD>(day), reconnect);
    // Returns 1 both when the account is missing and when the login changed it, and 0 only when it
    // was found unchanged.
    if (!done.Found())
        return 1;
    if (!done.bChanged)
        return 0;
    if (reconnect) {
        m_core.Host().ShowTradeMessage(FieldText(done.after.szInvestor) + " 交易登录（重连）成功 " +
                                       GbkToUtf8(loginMsg ? loginMsg : ""));
    } else {
        // The compare-exchange moves only TA_NONE to TA_CTPLOGIN, so a state already set by an
        // earlier login or failure is kept.
        BYTE none = TA_NONE;
        m_bTradingActive.compare_exchange_strong(none, TA_CTPLOGIN);
        // a new login asks for the day's rates afresh: none of an earlier login is used
        const WORD id = done.after.wKey; // a packed field: copied, never bound by reference
        // m_mtxMargin guards m_mapMargin, which OnCtpMarginRate, FindMarginRate and the booking
        // callback also touch.
        std::lock_guard<std::mutex> lm(m_mtxMargin);
        m_mapMargin.erase(id);
    }
    return 1;
}

void CCtpRows::OnCtpFunds(BYTE idx, const char* inv, const CThostFtdcTradingAccountField& f)
{
    CTradeBook::CTPFUNDS funds;
    // A USD row fills only bUsd and the 11-value adUsd array in the order listed; every other row
    // fills the main fields instead.
    if (Text(f.CurrencyID) == "USD") {
        const double usd[11] = {f.PreDeposit,         f.Deposit,
                                f.Withdraw,           f.Available,
                                f.WithdrawQuota,      f.PreFundMortgageIn,
                                f.PreFundMortgageOut, f.FundMortgageIn,
                                f.FundMortgageOut,    f.FundMortgageAvailable,
                                f.MortgageableFund};
        funds.bUsd = true;
        std::memcpy(funds.adUsd, usd, sizeof usd);
    } else {
        funds.dPreBalance = f.PreBalance;
        funds.dAvailable = f.Available;
        funds.dCloseProfit = f.CloseProfit;
        funds.dPositionProfit = f.PositionProfit;
        funds.dMargin1 = f.CurrMargin;
        funds.dMargin2 = f.DeliveryMargin;
        funds.dFrozen1 = f.FrozenMargin;
        funds.dDepositWithdraw = f.Deposit - f.Withdraw;
        funds.dCommission = f.Commission;
        funds.dDifference = f.CashIn;
        funds.dCurrencyIn = f.FundMortgageIn;
        // Example: PreBalance 1000, Deposit 200, Withdraw 50, CloseProfit 30, PositionProfit -10,
        // Commission 5 and CashIn 0 give 1000 + 150 + 30 - 10 - 5 + 0 = 1165.
        funds.dEquity =
            f.PreBalance + (f.Deposit - f.Withdraw) + f.CloseProfit + f.PositionProfit - f.Commission + f.CashIn;
    }
    m_core.Book().SetCtpFunds(CTradeBook::ACCOUNTAT::Investor(idx, inv), funds, m_bAltRisk);
}

void CCtpRows::OnCtpInvestor(BYTE idx, const char* inv, const CThostFtdcInvestorField& f)
{
    char name[9] = {};
    std::memcpy(name, f.InvestorName, 8);
    // never cut a double-byte character in half
    int k = 0;
    // A byte of 0x81 or more is taken as the first of a two-byte character and skipped with its
    // partner. For example, a lead byte at index 7 has no partner within 8 bytes, so the name is
    // cut to 7 bytes.
    while (k < 8 && name[k]) {
        if (static_cast<unsigned char>(name[k]) >= 0x81) {
            if (k + 1 >= 8 || !name[k + 1]) {
                name[k] = 0;
                break;
            }
            k += 2;
        } else {
            ++k;
        }
    }
    m_core.Book().SetAccountName(CTradeBook::ACCOUNTAT::Investor(idx, inv), name);
}

void CCtpRows::OnCtpTradingCode(BYTE idx, const char* inv, const CThostFtdcTradingCodeField& f)
{
    char c = ExchangeChar(f.ExchangeID);
    BYTE x = ExchangeIndex(f.ExchangeID);
    // Rows of an unknown exchange, or with an empty ClientID, set nothing.
    if (x == 255 || !f.ClientID[0])
        return;
    m_core.Book().SetExchangeCode(CTradeBook::ACCOUNTAT::Investor(idx, inv), x, static_cast<BYTE>(c));
}

// The account of a row and its slot and key, found and read under one hold of the account lock.
long CCtpRows::FindAccountIds(BYTE idx, const char* inv, WORD& wSlot, WORD& wId)
{
    auto tAcc = m_core.ReadAccounts();
    // wSlot and wId are copied while tAcc still holds the lock, since the index alone may name
    // another account later.
    long ai = FindAccount(idx, inv);
    if (ai < 0)
        return -1;
    const auto& a = tAcc->m_arrAccount[static_cast<std::size_t>(ai)];
    wSlot = a.wSlot;
    wId = a.wKey;
    return ai;
}

WORD CCtpRows::AccountKey(BYTE idx, const char* inv)
{
    auto tAcc = m_core.ReadAccounts();
    const long ai = FindAccount(idx, inv);
    // An unknown account gives kNoKey instead of an index.
    if (ai < 0)
        return CTradeAccountTable::kNoKey;
    const WORD key = tAcc->m_arrAccount[static_cast<std::size_t>(ai)].wKey; // a packed field: copied
    return key;
}

// The account's index now, by its key; the caller holds the account lock to keep it. -1 when it is gone.
long CCtpRows::AccountIndexById(WORD wId)
{
    auto tAcc = m_core.ReadAccounts();
    auto& a = tAcc->m_arrAccount;
    // Keys stay with their account while indices can shift, so the index is found afresh by key
    // each time it is needed.
    for (std::size_t k = 0; k < a.GetSize(); ++k)
        if (a[k].wKey == wId)
            return static_cast<long>(k);
    return -1;
}

// The contract a row names; an unknown one is reported (combinations have no code of ours and are skipped quietly).
template <std::size_t N>
int CCtpRows::RowContract(const char (&instrument)[N], char exch, BYTE* key10, const char* what)
{
    int c = FindContract(instrument, exch, key10);
    // Only an unknown non-combination id is reported, together with the caller's prefix.
    if (c < 0 && !IsCombination(instrument))
        m_core.Host().ShowTradeMessage(std::string(what) + Text(instrument) + "找不到对应的Velmar代码!");
    return c;
}

namespace {
// what every row of a contract carries: its key, its account, the exchange and the CTP code
template <class R, std::size_t N>
void SetRowContract(R& r, const BYTE* key10, WORD wSlot, WORD wId, char exch, const char (&instrument)[N])
{
    // The source array must be at least as long as szCode, so the fixed-size copy stays inside it.
    // The last byte is then forced to 0, which cuts a longer id to fit.
    static_assert(N >= sizeof r.szCode);
    std::memcpy(r.key, key10, 10);
    r.acc.wHint = wSlot;
    r.acc.wId = wId;
    r.cExchange = exch;
    std::memcpy(r.szCode, instrument, sizeof r.szCode);
    r.szCode[sizeof r.szCode - 1] = 0;
}
} // namespace

void CCtpRows::OnCtpPosition(BYTE idx, const char* inv, const CThostFtdcInvestorPositionField* p, DWORD row)
{
    WORD wSlot = 0, wId = 0;
    long ai = FindAccountIds(idx, inv, wSlot, wId);
    if (ai < 0)
        return;
    // Row 0 opens a new answer and clears the account's positions first. An answer whose first row
    // carries no position (null p) still leaves the account with none.
    if (row == 0)
        m_core.Book().ClearAccountPositions(wId);
    // Empty rows and net-direction rows add nothing.
    if (!p || p->Position == 0 || p->PosiDirection == THOST_FTDC_PD_Net)
        return;
    // Each of the five lot counts must pass PeerLotsOk, or else the whole row is dropped with a
    // message.
    if (!PeerLotsOk(p->Position) || !PeerLotsOk(p->TodayPosition) || !PeerLotsOk(p->YdPosition) ||
        !PeerLotsOk(p->LongFrozen) || !PeerLotsOk(p->ShortFrozen)) {
        m_core.Host().ShowTradeMessage("Sfit查询持仓有误: 合约" + Text(p->InstrumentID) + "的手数不合理, 已丢弃");
        return;
    }
    char exch = ExchangeChar(p->ExchangeID);
    BYTE key[10];
    int c = RowContract(p->InstrumentID, exch, key, "Sfit查询持仓有误: 合约");
    if (c < 0)
        return;
    const TRADEVARIETY* v = m_core.Market().VarietyOf(c);
    if (!v || v->nMultiplier <= 0) {
        m_core.Host().ShowTradeMessage("合约" + Text(p->InstrumentID) +
                                       "在交易品种代码表找不到相应记录, 可能需升级本软件!");
        return;
    }
    TRADEPOSITION shape = ZeroRecord<TRADEPOSITION>();
    SetRowContract(shape, key, wSlot, wId, exch, p->InstrumentID);
    // HedgeFlag '2', '3' and '5' each map to a bit of their own in bHedge; any other flag leaves
    // it 0.
    shape.bHedge = p->HedgeFlag == '2' ? 0x10 : p->HedgeFlag == '3' ? 0x04 : p->HedgeFlag == '5' ? 0x20 : 0;
    POSITIONSIDE side;
    side.bLong = p->PosiDirection == THOST_FTDC_PD_Long;
    side.nPosition = p->Position;
    side.nToday = p->TodayPosition;
    side.nYesterday = p->YdPosition;
    // A long side takes its frozen count from ShortFrozen, and a short side from LongFrozen.
    side.nFrozen = side.bLong ? p->ShortFrozen : p->LongFrozen;
    side.dProfit = p->PositionProfit;
    side.dOpenCost = p->OpenCost;
    side.dPositionCost = p->PositionCost;
    side.dMargin = p->UseMargin;
    side.nExecFrozen = p->StrikeFrozen;
    side.nAbandonFrozen = p->AbandonFrozen;
    // Rows after the first are passed with the last argument true. A false result means the book
    // refused the totals, and the row is reported as dropped.
    if (!m_core.Book().BookCtpPositionSide(shape, static_cast<std::size_t>(ai), c, *v, side, row != 0))
        m_core.Host().ShowTradeMessage("Sfit查询持仓有误: 合约" + Text(p->InstrumentID) + "的手数合计不合理, 已丢弃");
}

void CCtpRows::OnCtpPositionsDone(BYTE idx, const char* inv)
{
    WORD wSlot = 0, wId = 0;
    if (FindAccountIds(idx, inv, wSlot, wId) < 0)
        return;
    // This closes the answer that row 0 opened.
    m_core.Book().EndPositionsAnswer(wId);
    // on this thread, before the next query can start rebuilding the rows
    m_core.OnTradeDataChanged(0, wId, false);
}

template <std::size_t N>
bool CCtpRows::FindRowTarget(BYTE idx, const char* inv, const char* exchangeId, const char (&instrument)[N],
                             const char* what, RowTarget& t)
{
    if (FindAccountIds(idx, inv, t.wSlot, t.wId) < 0)
        return false;
    t.cExch = ExchangeChar(exchangeId);
    t.nContract = RowContract(instrument, t.cExch, t.key, what);
    // On failure, t.key is left all zero by FindContract.
    return t.nContract >= 0;
}

void CCtpRows::OnCtpOrder(BYTE idx, const char* inv, const CThostFtdcOrderField& f, DWORD row)
{
    RowTarget t;
    if (!FindRowTarget(idx, inv, f.ExchangeID, f.InstrumentID, "SfitRtnOrder有误: 合约", t))
        return;
    auto& [wSlot, wId, exch, key, c] = t;
    // Only pushed returns (kReturnRow) get a stamped cancel time and trigger an order change and
    // table notice; query rows are only booked.
    const bool ret = row == kReturnRow;
    if (!PeerLotsOk(f.VolumeTotalOriginal) || !PeerLotsOk(f.VolumeTraded) || !PeerLotsOk(f.VolumeTotal) ||
        f.VolumeTraded > f.VolumeTotalOriginal) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "SfitRtnOrder有误: 合约%s 手数不合理 (%d/%d/%d), 已丢弃",
                      Text(f.InstrumentID).c_str(), f.VolumeTotalOriginal, f.VolumeTraded, f.VolumeTotal);
        m_core.Host().ShowTradeMessage(buf);
        return;
    }
    char st = MapOrderStatus(f.OrderStatus, f.SequenceNo);
    LONG ref = NumberField(f.OrderRef, sizeof f.OrderRef);
    DWORD insert = TimeOf(f.InsertDate, f.InsertTime);
    DWORD cancel = TimeOf(f.InsertDate, f.CancelTime);
    // A cancelled return that carries no cancel time is stamped with the host's current time.
    if (ret && !cancel && (st == OrderStatus::PartCancelled || st == OrderStatus::Cancelled))
        cancel = m_core.Host().Now();
    // the row as an order record of its own
    TRADEORDER o = NewTradeOrder();
    SetRowContract(o, key, wSlot, wId, exch, f.InstrumentID);
    o.bFlags = RowFlags(f.Direction, f.CombOffsetFlag[0], f.CombHedgeFlag[0]);
    o.dPrice = f.LimitPrice;
    o.nVolume = f.VolumeTotalOriginal;
    o.dwOrderNo = static_cast<DWORD>(NumberField(f.OrderLocalID, sizeof f.OrderLocalID));
    o.dwExchOrderNo = static_cast<DWORD>(NumberField(f.OrderSysID, sizeof f.OrderSysID));
    o.cStatus = st;
    o.dwTime = insert;
    o.dwInsertTime = insert;
    o.nCancelTime = static_cast<LONG>(cancel);
    o.nFilled = f.VolumeTraded;
    o.nWorking = f.VolumeTotal;
    o.dwRef = static_cast<DWORD>(ref);
    o.nFrontId = f.FrontID;
    o.dwSessionId = static_cast<DWORD>(f.SessionID);
    o.nSeqNo = f.SequenceNo;
    o.bDecimals = m_core.Market().DecimalsCode(c);
    // Only IOC orders set bTimeCond: 2 with complete-volume VC_CV and 1 otherwise.
    if (f.TimeCondition == THOST_FTDC_TC_IOC)
        o.bTimeCond = f.VolumeCondition == THOST_FTDC_VC_CV ? 2 : 1;
    // An order ref that starts with a space sets bit 0x80; the exercise path sets bForeign by the
    // same test.
    if (f.OrderRef[0] == ' ')
        o.bMisc |= 0x80;
    const CTradeBook::ORDERROW booked = m_core.Book().BookCtpOrder(
        o, ret, &CtpOrderStatusRank, f.StatusMsg[0] ? GbkToUtf8(Text(f.StatusMsg)) : std::string());
    // A row the book finds stale changes nothing and shows nothing.
    if (booked.bStale)
        return;
    if (!booked.strText.empty())
        m_core.Host().ShowTradeMessage(booked.strText);
    // On a status change with a positive sequence number but no change in traded lots, the order
    // change is applied with 0 lots. A traded change is left to the fill path.
    if (ret && booked.bStatusChanged) {
        if (f.SequenceNo > 0 && !booked.bTradedChanged)
            ApplyCtpOrderChange(wId, ref, f.FrontID, f.SessionID, 0);
        m_core.PostTableChange(TN_ORDERS);
    }
}

void CCtpRows::OnCtpTrade(BYTE idx, const char* inv, const CThostFtdcTradeField& f, DWORD row)
{
    RowTarget t;
    if (!FindRowTarget(idx, inv, f.ExchangeID, f.InstrumentID, "SfitRtnTrade: 合约", t))
        return;
    auto& [wSlot, wId, exch, key, c] = t;
    const bool ret = row == kReturnRow;
    // Fill lots must lie in 1..kPeerMaxLots; zero or negative volumes are dropped as well.
    if (f.Volume <= 0 || f.Volume > kPeerMaxLots) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "SfitRtnTrade有误: 合约%s 成交手数%d不合理, 已丢弃",
                      Text(f.InstrumentID).c_str(), f.Volume);
        m_core.Host().ShowTradeMessage(buf);
        return;
    }
    LONG ref = NumberField(f.OrderRef, sizeof f.OrderRef);
    TRADEDEAL d = ZeroRecord<TRADEDEAL>();
    SetRowContract(d, key, wSlot, wId, exch, f.InstrumentID);
    d.bFlags = RowFlags(f.Direction, f.OffsetFlag, f.HedgeFlag);
    d.dPrice = f.Price;
    d.nVolume = f.Volume;
    d.dwTime = TimeOf(f.TradeDate, f.TradeTime);
    d.dwFillNo = static_cast<DWORD>(NumberField(f.TradeID, sizeof f.TradeID));
    d.dwExchOrderNo = static_cast<DWORD>(NumberField(f.OrderSysID, sizeof f.OrderSysID));
    d.dwOrderNo = static_cast<DWORD>(NumberField(f.OrderLocalID, sizeof f.OrderLocalID));
    d.nSeqNo = f.SequenceNo;
    const CTradeBook::FILLROW booked = m_core.Book().BookCtpFill(d, ret, static_cast<DWORD>(ref));
    // Repeated fills, query rows and fills the book could not link to an order stop here. A linked
    // fill takes its front and session from that order.
    if (booked.bRepeated || !ret || !booked.bLinked)
        return;
    ApplyCtpOrderChange(wId, ref, booked.nFrontId, booked.nSessionId, f.Volume);
    // When lots are still left to fill, only the positions table is told to refresh. Otherwise the
    // account's session is asked to re-query positions, with its index found again by key under
    // the account lock.
    if (booked.bLeftToFill) {
        m_core.PostTableChange(TN_POSITIONS);
    } else {
        auto tAcc = m_core.ReadAccounts();
        long cur = AccountIndexById(wId);
        if (ICtpRowsSession* s = cur < 0 ? nullptr : SessionOf(static_cast<std::size_t>(cur)))
            s->RequeryPositions();
    }
    m_core.PostTableChange(TN_ORDERS);
}

void CCtpRows::OnCtpMarginRate(BYTE idx, const char* inv, const CThostFtdcInstrumentMarginRateField& f)
{
    // The index is checked against the table size under the lock, because it was found under a
    // separate hold and the table may have shrunk since.
    long ai = FindAccount(idx, inv);
    if (ai < 0)
        return;
    WORD wId;
    {
        auto tAcc = m_core.ReadAccounts();
        if (static_cast<std::size_t>(ai) >= tAcc->m_arrAccount.GetSize())
            return;
        wId = tAcc->m_arrAccount[static_cast<std::size_t>(ai)].wKey;
    }
    // the row carries no exchange: try each exchange character for the code
    BYTE key[10];
    int c = -1;
    // The row names no exchange, so the exchange characters are tried in this order and the first
    // contract found wins.
    for (char e : {'0', '1', '2', '3', '5'})
        if ((c = FindContract(f.InstrumentID, e, key)) >= 0)
            break;
    if (c < 0 || !m_core.Market().VarietyOf(c))
        return;
    MARGINRATE m{};
    std::memcpy(m.key, key, 10);
    m.dLongByMoney = f.LongMarginRatioByMoney;
    std::lock_guard<std::mutex> lk(m_mtxMargin);
    // the newest rate of a contract replaces the one before
    auto& rates = m_mapMargin[wId];
    for (MARGINRATE& x : rates)
        if (std::memcmp(x.key, key, 7) == 0) {
            x = m;
            return;
        }
    rates.push_back(m);
}

bool CCtpRows::FindMarginRate(WORD accountId, const BYTE* key7, double& rate)
{
    std::lock_guard<std::mutex> lk(m_mtxMargin);
    auto it = m_mapMargin.find(accountId);
    // False when the account has no rates, for example after a new login erased them, or when the
    // contract is not listed; rate is then left as given.
    if (it == m_mapMargin.end())
        return false;
    for (const MARGINRATE& m : it->second)
        if (std::memcmp(m.key, key7, 7) == 0) {
            rate = m.dLongByMoney;
            return true;
        }
    return false;
}

std::vector<MARGINRATE> CCtpRows::MarginRates(WORD accountId)
{
    std::lock_guard<std::mutex> lk(m_mtxMargin);
    auto it = m_mapMargin.find(accountId);
    // A copy is returned, so the caller can use it without holding m_mtxMargin.
    return it == m_mapMargin.end() ? std::vector<MARGINRATE>{} : it->second;
}

void CCtpRows::SetMarginRates(WORD accountId, std::vector<MARGINRATE> rates)
{
    std::lock_guard<std::mutex> lk(m_mtxMargin);
    // The account's whole list is replaced, not merged.
    m_mapMargin[accountId] = std::move(rates);
}

void CCtpRows::OnCtpInstrumentStatus(const CThostFtdcInstrumentStatusField& f, DWORD loginTime)
{
    BYTE x = ExchangeIndex(f.ExchangeID);
    if (x == 255)
        return;
    DWORD now = m_core.Host().Now();
    int secs = 0;
    // Only a leading digit counts as a time; otherwise secs stays 0, which is midnight.
    bool hasTime = f.EnterTime[0] >= '0' && f.EnterTime[0] <= '9';
    if (hasTime) {
        // two digits each, read within the field's width: a time without separators stays small
        char t8[9] = {};
        std::memcpy(t8, f.EnterTime, strnlen(f.EnterTime, 8));
        int h = 0, m = 0, s = 0;
        std::sscanf(t8, "%2d:%2d:%2d", &h, &m, &s);
        secs = h * 3600 + m * 60 + s;
    }
    std::time_t tt = now;
    std::tm tm{};
    localtime_r(&tt, &tm);
    int nowSecs = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // Rows more than 60 seconds from the local clock are ignored. For example, now 10:00:00
    // (36000) and enter 09:58:30 (35910) differ by 90, so nothing is shown. Exchange index 2 rows
    // without a time pass once at least 181 seconds have gone since login.
    bool czceLate = x == 2 && !hasTime && now - loginTime >= 181;
    if (!czceLate && (secs - nowSecs > 60 || nowSecs - secs > 60))
        return;
    BYTE state = 0;
    // Status codes '0' to '6', except '4', map to fixed states; any other code shows state 0.
    switch (f.InstrumentStatus) {
    case '0':
    case '1':
        state = 9;
        break;
    case '2':
        state = 8;
        break;
    case '3':
        state = 4;
        break;
    case '5':
        state = 5;
        break;
    case '6':
        state = 11;
        break;
    default:
        break;
    }
    m_core.ShowExchangeStatus(x, state, CTradeCore::ESS_TRADING);
}

void CCtpRows::OnCtpOrderRefused(BYTE idx, const char* inv, const CThostFtdcInputOrderField& f,
                                 const CThostFtdcRspInfoField* info, int frontId, int sessionId)
{
    WORD wSlot = 0;
    ORDERKEY k;
    // The key is the account key plus the given front and session and the row's order ref, parsed
    // the way OnCtpOrder parses it.
    if (FindAccountIds(idx, inv, wSlot, k.wAccountId) < 0)
        return;
    k.nFrontId = frontId;
    k.dwSessionId = static_cast<DWORD>(sessionId);
    k.dwRef = static_cast<DWORD>(NumberField(f.OrderRef, sizeof f.OrderRef));
    // found and removed under one hold of the order lock: another removal cannot slip in between
    m_core.RemoveFailedOrder(k, info ? GbkToUtf8(Text(info->ErrorMsg)) : std::string());
}

int CCtpRows::ReconcileUnseenOrders(const std::vector<std::pair<int, int>>& earlier)
{
    // Marks every order whose front and session pair appears in earlier, and returns what
    // MarkOrdersNotSent returns.
    return m_core.MarkOrdersNotSent(
        [&](const TRADEORDER& o) {
            for (const auto& [front, session] : earlier)
                if (o.nFrontId == front && static_cast<int>(o.dwSessionId) == session)
                    return true;
            return false;
        },
        "交易所未收到(断线)");
}

std::vector<ORDERKEY> CCtpRows::UnconfirmedOrders(WORD wId)
{
    std::vector<ORDERKEY> keys;
    auto tOrd = m_core.ReadOrders();
    auto& a = tOrd->m_arrOrder;
    for (std::size_t k = 0; k < a.GetSize(); ++k) {
        const TRADEORDER& o = a[k];
        // Only orders of this account with no local order number that are still Sent or
        // Unconfirmed are taken. The keys are a snapshot for a later ReconcileStoredOrders.
        if (o.acc.wId == wId && o.dwOrderNo == 0 &&
            (o.cStatus == OrderStatus::Sent || o.cStatus == OrderStatus::Unconfirmed)) {
            ORDERKEY key;
            key.wAccountId = wId;
            key.nFrontId = o.nFrontId;
            key.dwSessionId = o.dwSessionId;
            key.dwRef = o.dwRef;
            keys.push_back(key);
        }
    }
    return keys;
}

int CCtpRows::ReconcileStoredOrders(const std::vector<ORDERKEY>& keys)
{
    return m_core.MarkOrdersNotSent(
        [&](const TRADEORDER& o) {
            for (const ORDERKEY& k : keys)
                if (o.acc.wId == k.wAccountId && o.nFrontId == k.nFrontId && o.dwSessionId == k.dwSessionId &&
                    o.dwRef == k.dwRef)
                    return true;
            return false;
        },
        "交易所未收到(断线)");
}

void CCtpRows::ReportCtpError(BYTE idx, const char* inv, const CThostFtdcRspInfoField& info, int cls)
{
    long ai = FindAccount(idx, inv);
    if (ai < 0)
        return;
    std::string msg = GbkToUtf8(Text(info.ErrorMsg));
    // A login error marks the account, sets the trading state only if none was set yet, posts the
    // front's message and returns without a trade message.
    if (cls == CEC_LOGIN) {
        const DWORD now = m_core.Host().Now();
        m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Investor(idx, inv), CTradeBook::AccountMark::LoginError, now);
        BYTE none = TA_NONE;
        m_bTradingActive.compare_exchange_strong(none, TA_LOGINFAILED);
        // the front's reason, under its own title: the account's failure line follows it
        Post(TN_LOGINREFUSED, 0, msg);
        return;
    }
    if (cls == CEC_ORDERACTION)
        m_core.Host().ShowTradeMessage("撤单错误:" + msg);
    else {
        char buf[64];
        // Errors other than login and order action carry the front's ErrorID before the text.
        std::snprintf(buf, sizeof buf, "错误: 代码%d, ", info.ErrorID);
        m_core.Host().ShowTradeMessage(buf + msg);
    }
}

void CCtpRows::AnswerSettlement(ICtpRowsSession& session, bool accepted)
{
    if (!accepted) {
        m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Investor(session.AccountIndex(), session.InvestorId()),
                                  CTradeBook::AccountMark::SettlementRefused);
        return;
    }
    // the day is recorded only with a confirmation actually sent
    if (session.ConfirmSettlement() == 0) {
        char key[64];
        std::snprintf(key, sizeof key, "Js%s_%d", session.InvestorId(), session.AccountIndex());
        WritePrivateProfileString("AccountDate", key, std::to_string(session.LoginTradingDay()), m_strTradeIni);
    }
}

void CCtpRows::ApplyCtpOrderChange(WORD wId, LONG ref, int frontId, int sessionId, LONG n)
{
    const CTradeBook::ORDERCHANGE booked = m_core.Book().BookCtpOrderChange(
        wId, ref, frontId, sessionId, n, m_bAltRisk,
        [this, wId](std::size_t ai, const TRADEORDER& o, double& multiplier, double& rate) {
            BYTE key[10];
            const int c = FindContract(o.szCode, o.cExchange, key);
            const TRADEVARIETY* v = c >= 0 ? m_core.Market().VarietyOf(c) : nullptr;
            if (!SessionOf(ai) || !FindMarginRate(wId, o.key, rate) || !v || v->nMultiplier <= 0)
                return false;
            multiplier = v->nMultiplier;
            return true;
        });
    if (booked.bAnnounce) {
        // the fill moved the position: its stop closes what is held now
        m_core.OnTradeDataChanged(0, wId, false);
        // the booking moved the account's funds: a shown funds page is stale until told
        m_core.PostTableChange(TN_FUNDS, wId);
    }
    if (booked.bQueryFunds) {
        auto tAcc = m_core.ReadAccounts();
        long cur = AccountIndexById(wId);
        // The index is found again by key under the account lock, because booking may have moved
        // the account.
        if (ICtpRowsSession* s = cur < 0 ? nullptr : SessionOf(static_cast<std::size_t>(cur)))
            s->RequeryFunds();
    }
}

// ---- bank transfer ----

namespace {
void Wipe(CTPBANKSELECTION& b)
{
    // explicit_bzero is not removed by the optimiser as a dead store; only the two passwords are
    // wiped.
    explicit_bzero(b.szFundsPassword, sizeof b.szFundsPassword);
    explicit_bzero(b.szBankPassword, sizeof b.szBankPassword);
}
template <std::size_t N>
void CopyText(char (&dst)[N], const std::string& src)
{
    // Always terminated: the copy keeps at most N-1 bytes, so a 10-character source in an 8-byte
    // field keeps 7.
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(N - 1, src.size()));
}
} // namespace

void CCtpRows::SetBankSelection(int bankIndex, const std::string& fundsPassword, const std::string& bankPassword,
                                double amount)
{
    std::lock_guard<std::mutex> lk(m_mtxBank);
    m_bank.bActive = true;
    m_bank.nBankIndex = bankIndex;
    CopyText(m_bank.szFundsPassword, fundsPassword);
    CopyText(m_bank.szBankPassword, bankPassword);
    m_bank.dAmount = amount;
}

void CCtpRows::EndBankSelection()
{
    std::lock_guard<std::mutex> lk(m_mtxBank);
    m_bank.bActive = false;
    m_bank.nBankIndex = -1;
    m_bank.dAmount = 0;
    Wipe(m_bank);
}

bool CCtpRows::GetBankSelection(CTPBANKSELECTION& out, bool takePasswords)
{
    std::lock_guard<std::mutex> lk(m_mtxBank);
    // The caller's copy keeps the passwords. With takePasswords, the stored ones are wiped right
    // after copying, so only that copy still has them.
    out = m_bank;
    if (takePasswords)
        Wipe(m_bank);
    return out.bActive;
}

// ---- login-wait window ----

void CCtpRows::OpenLoginWait(BYTE brokerIndex, const std::string& investor, WORD group)
{
    std::lock_guard<std::mutex> lk(m_mtxLoginWait);
    m_bLoginWaitOpen = true;
    m_nLoginWaitBroker = brokerIndex;
    m_strLoginWaitInvestor = investor;
    m_wLoginWaitGroup = group;
    // Texts from an earlier window are dropped when a new one opens.
    m_arrLoginWaitTexts.clear();
}

void CCtpRows::CloseLoginWait()
{
    std::lock_guard<std::mutex> lk(m_mtxLoginWait);
    m_bLoginWaitOpen = false;
}

void CCtpRows::ShowLoginProgress(BYTE brokerIndex, const char* investor, WORD group, const char* text)
{
    std::lock_guard<std::mutex> lk(m_mtxLoginWait);
    // Texts are kept only while the window is open, both groups are 0, and the broker and investor
    // match the opened ones.
    if (!m_bLoginWaitOpen || group != 0 || m_wLoginWaitGroup != 0 || brokerIndex != m_nLoginWaitBroker ||
        m_strLoginWaitInvestor != investor)
        return;
    m_arrLoginWaitTexts.push_back(text);
}

std::vector<std::string> CCtpRows::LoginWaitTexts()
{
    std::lock_guard<std::mutex> lk(m_mtxLoginWait);
    return m_arrLoginWaitTexts;
}

// ---- exercise declarations ----

namespace {
const char* ExecResultText(char c)
{
    switch (c) {
    case '0':
        return "执行成功";
    case '1':
        return "期权持仓不够";
    case '2':
        return "资金不够";
    case '3':
        return "会员不存在";
    case '4':
        return "客户不存在";
    case '6':
        return "合约不存在";
    case '7':
        return "没有执行权限";
    case '8':
        return "不合理的数量";
    case '9':
        return "没有足够的历史成交";
    case 'c':
        return "已经撤消";
    case 'n':
        return "等待执行";
    default:
        // Any result code not listed gives "未知".
        return "未知";
    }
}
} // namespace

void CCtpRows::OnCtpExecOrder(BYTE accountIndex, const CThostFtdcExecOrderField& f, DWORD)
{
    std::string investor = FieldText(f.InvestorID);
    long ai = FindAccount(accountIndex, investor.c_str());
    if (ai < 0)
        return;
    WORD wId, wWord;
    {
        auto tAcc = m_core.ReadAccounts();
        if (static_cast<std::size_t>(ai) >= tAcc->m_arrAccount.GetSize())
            return;
        const TRADEACCOUNT& a = tAcc->m_arrAccount[static_cast<std::size_t>(ai)];
        wId = a.wKey;
        wWord = a.wSlot;
    }
    std::string code = FieldText(f.InstrumentID);
    std::string exchange = FieldText(f.ExchangeID);
    char exch = ExchangeChar(exchange.c_str());
    BYTE key[10];
    int ci = FindContract(code.c_str(), exch, key);
    if (ci < 0) {
        m_core.Host().ShowTradeMessage("SfitRtnExecOrder: 合约" + GbkToUtf8(code) + "找不到对应的Velmar代码!");
        return;
    }
    // Offset '1' gives 0x02 and '3' gives 0x08, hedge '3' adds 0x04, and action type '1' adds
    // 0x40. The 0x04 and 0x40 bits also choose the words in the message below.
    BYTE flags = f.OffsetFlag == '1' ? 0x02 : f.OffsetFlag == '3' ? 0x08 : 0;
    if (f.HedgeFlag == '3')
        flags |= 0x04;
    if (f.ActionType == '1')
        flags |= 0x40;
    bool cancelled = f.ExecResult == 'c';
    std::string sys = FieldText(f.ExecOrderSysID);
    // Ids of ten or more characters keep their last ten digits. For example, "000012345678" is
    // read as "0012345678", which is 12345678, and a value above the DWORD range is cut by the
    // cast.
    DWORD sysId = sys.size() < 10 ? static_cast<DWORD>(std::atoi(sys.c_str()))
                                  : static_cast<DWORD>(std::strtoull(sys.c_str() + sys.size() - 10, nullptr, 10));
    std::string date = FieldText(f.InsertDate);
    DWORD insertTime = TimeOf(date.c_str(), FieldText(f.InsertTime).c_str());
    DWORD cancelTime = TimeOf(date.c_str(), FieldText(f.CancelTime).c_str());
    if (cancelled && cancelTime == 0)
        cancelTime = m_core.Host().Now();
    std::string refText = FieldText(f.ExecOrderRef);
    LONG ref = std::atoi(refText.c_str());
    DWORD localId = static_cast<DWORD>(std::atoi(FieldText(f.ExecOrderLocalID).c_str()));

    EXECORDER e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.key, key, sizeof e.key);
    e.wIndex = static_cast<WORD>(ci);
    e.wSlot = wWord;
    e.wId = wId;
    SetField(e.szCode, code.c_str());
    e.bFlags = flags;
    e.nVolume = f.Volume;
    e.dwInsertTime = insertTime;
    e.dwActionTime = cancelTime;
    e.dwLocalId = localId;
    e.dwSysId = sysId;
    e.cResult = f.ExecResult;
    e.nFrontId = f.FrontID;
    e.nSessionId = f.SessionID;
    e.nRef = ref;
    // The same leading-space test as OnCtpOrder's bMisc bit.
    e.bForeign = !refText.empty() && refText[0] == ' ' ? 0x80 : 0;
    // a return that changes nothing of a declaration already listed is not told again
    if (!m_core.Book().BookExecOrder(e))
        return;
    char buf[160];
    std::snprintf(buf, sizeof buf, "执行宣告通知: %s %s %d手 %s %s", GbkToUtf8(code).c_str(),
                  (flags & 0x04) ? "保值" : "投机", static_cast<int>(f.Volume), (flags & 0x40) ? "执行" : "放弃",
                  ExecResultText(f.ExecResult));
    m_core.Host().ShowTradeMessage(buf);
    // Uses the index found earlier, and positions are asked afresh after each declaration that the
    // book took.
    if (ICtpRowsSession* s = SessionOf(static_cast<std::size_t>(ai)))
        s->RequeryPositions();
}
