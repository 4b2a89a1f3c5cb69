#include "trading/CtpRows.h"

#include "platform/core/Codec.h"
#include "platform/core/Profile.h"
#include "trading/CtpTrader.h"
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
bool SameId(const char* a, const char* b) { return std::strncmp(a, b, 12) == 0; }
} // namespace

// ---- notifications ----

void CCtpRows::Post(WPARAM code, LPARAM arg, std::string text)
{
    {
        std::lock_guard<std::mutex> lk(m_mtxNotice);
        // bounded: a bar that stopped draining costs no more than this; the oldest go first
        while (m_dqNotice.size() >= kNoticeLimit) {
            m_dqNotice.pop_front();
            ++m_nNoticesDropped;
        }
        m_dqNotice.push_back(CTPNOTICE{code, arg, std::move(text)});
    }
    m_cvNotice.notify_all();
    m_core.Host().PostNotify(code, arg);
}

bool CCtpRows::WaitNotice(WPARAM code, int timeoutMs, CTPNOTICE* out)
{
    std::unique_lock<std::mutex> lk(m_mtxNotice);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = m_dqNotice.begin(); it != m_dqNotice.end(); ++it)
            if (code == 0 || it->code == code) {
                if (out)
                    *out = std::move(*it);
                m_dqNotice.erase(it);
                return true;
            }
        if (m_cvNotice.wait_until(lk, until) == std::cv_status::timeout)
            return false;
    }
}

std::vector<CTPNOTICE> CCtpRows::DrainNotices()
{
    std::lock_guard<std::mutex> lk(m_mtxNotice);
    std::vector<CTPNOTICE> v(m_dqNotice.begin(), m_dqNotice.end());
    m_dqNotice.clear();
    return v;
}

// ---- conversions ----

char CCtpRows::ExchangeChar(const char* e)
{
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

BYTE CCtpRows::ExchangeIndex(const char* e) { return ExchangeCharToIndex(ExchangeChar(e)); }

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
    char d8[9] = {}, t8[9] = {};
    std::memcpy(d8, date, strnlen(date, 8));
    std::memcpy(t8, time, strnlen(time, 8));
    if (!d8[0] || !t8[0])
        return 0;
    long d = std::strtol(d8, nullptr, 10);
    int hh = 0, mm = 0, ss = 0;
    if (std::sscanf(t8, "%2d:%2d:%2d", &hh, &mm, &ss) < 2)
        return 0;
    if (d < 19000101 || d > 99991231 || hh < 0 || hh > 47 || mm < 0 || mm > 59 || ss < 0 || ss > 60)
        return 0;
    std::tm tm{};
    tm.tm_year = static_cast<int>(d / 10000) - 1900;
    tm.tm_mon = static_cast<int>(d / 100 % 100) - 1;
    tm.tm_mday = static_cast<int>(d % 100);
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return t < 0 ? 0 : static_cast<DWORD>(t);
}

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
    return id[0] == 'S' && (id[1] == 'P' || id[1] == 'T') && id[2] && (id[2] < '0' || id[2] > '9');
}

int CCtpRows::FindContract(const char* instrument, char exch, BYTE* key10)
{
    std::memset(key10, 0, 10);
    if (!exch)
        return -1;
    // by the whole instrument id (an option's id is longer than a security key's six characters)
    char id[32] = {};
    const std::size_t n = strnlen(instrument, 31);
    std::memcpy(id, instrument, n);
    int c = m_core.Market().FindContractByName(id, key10);
    if (c >= 0 && key10[0] == static_cast<BYTE>(exch))
        return c;
    std::memset(key10, 0, 10);
    // a security key holds six characters: a longer id never stands for the key of its first six
    if (n > 6)
        return -1;
    key10[0] = static_cast<BYTE>(exch);
    std::memcpy(key10 + 1, id, n);
    return m_core.Market().FindContract(key10);
}

long CCtpRows::FindAccount(BYTE accountIndex, const char* investor, bool fromLast)
{
    auto tAcc = m_core.m_t.LockAccounts();
    auto& a = tAcc->m_arrAccount;
    std::size_t n = a.GetSize();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t i = fromLast ? n - 1 - k : k;
        if (a[i].bBroker == accountIndex && SameId(a[i].szInvestor, investor))
            return static_cast<long>(i);
    }
    return -1;
}

CSfitTraderSpi* CCtpRows::SessionOf(std::size_t i)
{
    auto tAcc = m_core.m_t.LockAccounts();
    auto* s = dynamic_cast<CCtpTrader*>(tAcc->m_arrAccount.Session(i));
    return s ? s->m_pSpi : nullptr;
}

LONG CCtpRows::HighestOrderRef(WORD wId)
{
    auto tOrd = m_core.m_t.LockOrders();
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
    auto tAcc = m_core.m_t.LockAccounts(); // the index stays good while held
    long i = FindAccount(idx, inv, true);
    if (i < 0)
        return 1;
    std::string msg;
    {
        auto& t = tAcc->m_arrAccount;
        TRADEACCOUNT& a = t[static_cast<std::size_t>(i)];
        if (a.bState == AS_FAILED)
            return 0;
        a.dwTradingDay = static_cast<DWORD>(day);
        if (reconnect) {
            a.bLogin |= 1;
            msg = FieldText(a.szInvestor) + " 交易登录（重连）成功 " + GbkToUtf8(loginMsg ? loginMsg : "");
        } else {
            BYTE none = TA_NONE;
            m_bTradingActive.compare_exchange_strong(none, TA_CTPLOGIN);
            // a new login asks for the day's rates afresh: none of an earlier login is used
            const WORD id = a.wKey; // a packed field: copied, never bound by reference
            std::lock_guard<std::mutex> lm(m_mtxMargin);
            m_mapMargin.erase(id);
        }
        a.bState = AS_ACTIVE;
    }
    tAcc.Unlock(); // the message ring's lock is never taken under the account lock
    if (!msg.empty())
        m_core.Host().ShowTradeMessage(msg);
    return 1;
}

void CCtpRows::OnCtpFunds(BYTE idx, const char* inv, const CThostFtdcTradingAccountField& f)
{
    auto tAcc = m_core.m_t.LockAccounts(); // the index stays good while held
    long i = FindAccount(idx, inv);
    if (i < 0)
        return;
    auto& t = tAcc->m_arrAccount;
    TRADEACCOUNT& a = t[static_cast<std::size_t>(i)];
    if (Text(f.CurrencyID) == "USD") {
        const double usd[11] = {f.PreDeposit,         f.Deposit,
                                f.Withdraw,           f.Available,
                                f.WithdrawQuota,      f.PreFundMortgageIn,
                                f.PreFundMortgageOut, f.FundMortgageIn,
                                f.FundMortgageOut,    f.FundMortgageAvailable,
                                f.MortgageableFund};
        std::memcpy(a.adUsd, usd, sizeof usd);
        return;
    }
    a.dPreBalance = f.PreBalance;
    a.dAvailable = f.Available;
    a.dCloseProfit = f.CloseProfit;
    a.dPositionProfit = f.PositionProfit;
    a.dMargin1 = f.CurrMargin;
    a.dMargin2 = f.DeliveryMargin;
    a.dFrozen1 = f.FrozenMargin;
    a.dDepositWithdraw = f.Deposit - f.Withdraw;
    a.dCommission = f.Commission;
    a.dDifference = f.CashIn;
    a.dCurrencyIn = f.FundMortgageIn;
    double equity =
        f.PreBalance + (f.Deposit - f.Withdraw) + f.CloseProfit + f.PositionProfit - f.Commission + f.CashIn;
    a.dEquity = equity;
    double margin = f.CurrMargin + f.DeliveryMargin;
    if (m_bAltRisk)
        a.fRisk = static_cast<float>(margin == 0 ? 10.0 : equity / margin);
    else
        a.fRisk = static_cast<float>(equity != 0 ? margin / equity * 100 : (margin < 2.0 ? 0 : 999));
}

void CCtpRows::OnCtpInvestor(BYTE idx, const char* inv, const CThostFtdcInvestorField& f)
{
    auto tAcc = m_core.m_t.LockAccounts(); // the index stays good while held
    long i = FindAccount(idx, inv);
    if (i < 0)
        return;
    auto& t = tAcc->m_arrAccount;
    char name[9] = {};
    std::memcpy(name, f.InvestorName, 8);
    // never cut a double-byte character in half
    int k = 0;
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
    SetField(t[static_cast<std::size_t>(i)].szName, name);
}

void CCtpRows::OnCtpTradingCode(BYTE idx, const char* inv, const CThostFtdcTradingCodeField& f)
{
    auto tAcc = m_core.m_t.LockAccounts(); // the index stays good while held
    long i = FindAccount(idx, inv);
    char c = ExchangeChar(f.ExchangeID);
    BYTE x = ExchangeIndex(f.ExchangeID);
    if (i < 0 || x == 255 || !f.ClientID[0])
        return;
    auto& t = tAcc->m_arrAccount;
    t[static_cast<std::size_t>(i)].abExch[x] = static_cast<BYTE>(c);
}

// The account of a row and its slot and key, found and read under one hold of the account lock.
long CCtpRows::FindAccountIds(BYTE idx, const char* inv, WORD& wSlot, WORD& wId)
{
    auto tAcc = m_core.m_t.LockAccounts();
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
    auto tAcc = m_core.m_t.LockAccounts();
    const long ai = FindAccount(idx, inv);
    if (ai < 0)
        return CTradeAccountTable::kNoKey;
    const WORD key = tAcc->m_arrAccount[static_cast<std::size_t>(ai)].wKey; // a packed field: copied
    return key;
}

// The account's index now, by its key; the caller holds the account lock to keep it. -1 when it is gone.
long CCtpRows::AccountIndexById(WORD wId)
{
    auto tAcc = m_core.m_t.LockAccounts();
    auto& a = tAcc->m_arrAccount;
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
    if (c < 0 && !IsCombination(instrument))
        m_core.Host().ShowTradeMessage(std::string(what) + Text(instrument) + "找不到对应的Velmar代码!");
    return c;
}

namespace {
// what every row of a contract carries: its key, its account, the exchange and the CTP code
template <class R, std::size_t N>
void SetRowContract(R& r, const BYTE* key10, WORD wSlot, WORD wId, char exch, const char (&instrument)[N])
{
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
    auto tPos = m_core.m_t.LockPositions();
    auto& pos = tPos->m_arrPosition;
    if (row == 0) {
        for (std::size_t k = pos.GetSize(); k-- > 0;)
            if (pos[k].acc.wId == wId)
                pos.RemoveAt(k);
    }
    if (!p || p->Position == 0 || p->PosiDirection == THOST_FTDC_PD_Net)
        return;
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
    BYTE hedge = p->HedgeFlag == '2' ? 0x10 : p->HedgeFlag == '3' ? 0x04 : p->HedgeFlag == '5' ? 0x20 : 0;
    long at = -1;
    if (row != 0)
        for (std::size_t k = 0; k < pos.GetSize(); ++k)
            if (pos[k].acc.wId == wId && pos[k].bHedge == hedge && SameId(pos[k].szCode, p->InstrumentID) &&
                std::strncmp(pos[k].szCode, p->InstrumentID, sizeof pos[k].szCode) == 0) {
                at = static_cast<long>(k);
                break;
            }
    bool fresh = at < 0;
    if (fresh) {
        TRADEPOSITION n = ZeroRecord<TRADEPOSITION>();
        SetRowContract(n, key, wSlot, wId, exch, p->InstrumentID);
        n.bHedge = hedge;
        at = static_cast<long>(pos.Add(n));
        if (m_core.Market().AddExtraQuoteKey(key))
            m_core.Market().ResubscribeQuotes();
    }
    TRADEPOSITION& r = pos[static_cast<std::size_t>(at)];
    const double m = v->nMultiplier;
    const bool lng = p->PosiDirection == THOST_FTDC_PD_Long;
    // packed fields: work on plain copies of the side's values, then store them back
    LONG vol = lng ? r.nLong : r.nShort;
    LONG today = lng ? r.nLongToday : r.nShortToday;
    double profit = lng ? r.dLongProfit : r.dShortProfit;
    double todayCost = lng ? r.dLongTodayOpenCost : r.dShortTodayOpenCost;
    double todayOpen = lng ? r.dLongTodayOpen : r.dShortTodayOpen;
    double ydPosCost = lng ? r.dLongYdPosCost : r.dShortYdPosCost;
    double ydOpenCost = lng ? r.dLongYdOpenCost : r.dShortYdOpenCost;
    double ydPrice = lng ? r.dLongYdPrice : r.dShortYdPrice;
    LONG frozen = lng ? r.nLongFrozen : r.nShortFrozen;
    LONG todayFrozen = lng ? r.nLongTodayFrozen : r.nShortTodayFrozen;
    if (static_cast<long long>(vol) + p->Position > kPeerMaxLots ||
        static_cast<long long>(frozen) + (lng ? p->ShortFrozen : p->LongFrozen) > kPeerMaxLots) {
        m_core.Host().ShowTradeMessage("Sfit查询持仓有误: 合约" + Text(p->InstrumentID) + "的手数合计不合理, 已丢弃");
        return;
    }
    profit += p->PositionProfit;
    vol += p->Position;
    bool todayPart = p->YdPosition == 0;
    if (todayPart) {
        today = p->TodayPosition;
        todayCost += p->OpenCost;
        double d = p->TodayPosition * m;
        todayOpen = d > 0 ? todayCost / d : 0; // no division by a zero volume
    } else {
        ydPosCost += p->PositionCost;
        ydOpenCost += p->OpenCost;
        double d = (vol - today) * m;
        ydPrice = d > 0 ? ydPosCost / d : 0;
    }
    double d = vol * m;
    double hold = d > 0 ? (ydPosCost + todayCost) / d : 0;
    double open = d > 0 ? (ydOpenCost + todayCost) / d : 0;
    LONG fz = lng ? p->ShortFrozen : p->LongFrozen;
    if (fz > 0) {
        if (frozen < 0)
            frozen = 0;
        frozen += fz;
        if (todayPart)
            todayFrozen += fz;
    }
    if (lng) {
        r.nLong = vol;
        r.nLongToday = today;
        r.dLongProfit = profit;
        r.dLongTodayOpenCost = todayCost;
        r.dLongTodayOpen = todayOpen;
        r.dLongYdPosCost = ydPosCost;
        r.dLongYdOpenCost = ydOpenCost;
        r.dLongYdPrice = ydPrice;
        r.dLongHold = hold;
        r.dLongOpen = open;
        r.nLongFrozen = frozen;
        r.nLongTodayFrozen = todayFrozen;
        r.dLongMargin = p->UseMargin;
        r.nExecFrozen = p->StrikeFrozen;
        r.nAbandonFrozen = p->AbandonFrozen;
    } else {
        r.nShort = vol;
        r.nShortToday = today;
        r.dShortProfit = profit;
        r.dShortTodayOpenCost = todayCost;
        r.dShortTodayOpen = todayOpen;
        r.dShortYdPosCost = ydPosCost;
        r.dShortYdOpenCost = ydOpenCost;
        r.dShortYdPrice = ydPrice;
        r.dShortHold = hold;
        r.dShortOpen = open;
        r.nShortFrozen = frozen;
        r.nShortTodayFrozen = todayFrozen;
        r.dShortMargin = p->UseMargin;
    }
    r.dProfit = r.dLongProfit + r.dShortProfit;
    TRADEQUOTE q;
    if (m_core.Market().GetQuote(c, q))
        r.dLast = q.dLast > 0 ? q.dLast : q.dPreSettle;
    CTradeCore::UpdatePositionProfit(r, *v);
    r.dwUpdate = m_core.Host().Now();
    auto tFill = m_core.m_t.LockFills();
    DWORD lastFill = 0, lastContractFill = 0;
    auto& deals = tFill->m_arrDeal;
    for (std::size_t k = 0; k < deals.GetSize(); ++k)
        if (deals[k].acc.wId == wId) {
            lastFill = deals[k].dwFillNo;
            if (std::memcmp(deals[k].key, r.key, 7) == 0)
                lastContractFill = deals[k].dwFillNo;
        }
    r.dwFillNo = lastContractFill;
    auto tAcc = m_core.m_t.LockAccounts();
    if (static_cast<std::size_t>(ai) < tAcc->m_arrAccount.GetSize())
        tAcc->m_arrAccount[static_cast<std::size_t>(ai)].dwLastFillNo = lastFill;
}

void CCtpRows::OnCtpOrder(BYTE idx, const char* inv, const CThostFtdcOrderField& f, DWORD row)
{
    WORD wSlot = 0, wId = 0;
    long ai = FindAccountIds(idx, inv, wSlot, wId);
    if (ai < 0)
        return;
    char exch = ExchangeChar(f.ExchangeID);
    BYTE key[10];
    int c = RowContract(f.InstrumentID, exch, key, "SfitRtnOrder有误: 合约");
    if (c < 0)
        return;
    const bool ret = row == 0xFFFF;
    if (!PeerLotsOk(f.VolumeTotalOriginal) || !PeerLotsOk(f.VolumeTraded) || !PeerLotsOk(f.VolumeTotal) ||
        f.VolumeTraded > f.VolumeTotalOriginal) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "SfitRtnOrder有误: 合约%s 手数不合理 (%d/%d/%d), 已丢弃",
                      Text(f.InstrumentID).c_str(), f.VolumeTotalOriginal, f.VolumeTraded, f.VolumeTotal);
        m_core.Host().ShowTradeMessage(buf);
        return;
    }
    const BYTE flags = RowFlags(f.Direction, f.CombOffsetFlag[0], f.CombHedgeFlag[0]);
    char st = MapOrderStatus(f.OrderStatus, f.SequenceNo);
    LONG ref = NumberField(f.OrderRef, sizeof f.OrderRef);
    DWORD insert = TimeOf(f.InsertDate, f.InsertTime);
    DWORD cancel = TimeOf(f.InsertDate, f.CancelTime);
    if (ret && !cancel && (st == OrderStatus::PartCancelled || st == OrderStatus::Cancelled))
        cancel = m_core.Host().Now();
    std::string text;
    long changedAt = -1;
    bool statusChanged = false, tradedChanged = false;
    {
        auto tOrd = m_core.m_t.LockOrders();
        auto& a = tOrd->m_arrOrder;
        long at = -1;
        for (std::size_t k = 0; k < a.GetSize(); ++k)
            if (a[k].acc.wId == wId && static_cast<LONG>(a[k].dwRef) == ref && a[k].nFrontId == f.FrontID &&
                static_cast<int>(a[k].dwSessionId) == f.SessionID) {
                at = static_cast<long>(k);
                break;
            }
        if (at >= 0) {
            TRADEORDER& o = a[static_cast<std::size_t>(at)];
            if (ret && CtpOrderStatusRank(st) < CtpOrderStatusRank(o.cStatus))
                return; // an older return arriving late
            statusChanged = st && st != o.cStatus;
            // a row that would move the order back in its life is stale: it changes nothing
            if (st && !m_core.SetOrderStatus(o, st, "OnCtpOrder"))
                return;
            tradedChanged = o.nFilled != f.VolumeTraded;
            o.nSeqNo = f.SequenceNo;
            o.dwOrderNo = static_cast<DWORD>(NumberField(f.OrderLocalID, sizeof f.OrderLocalID));
            o.dwExchOrderNo = static_cast<DWORD>(NumberField(f.OrderSysID, sizeof f.OrderSysID));
            o.dwInsertTime = insert;
            if (!o.nCancelTime)
                o.nCancelTime = static_cast<LONG>(cancel);
            o.nVolume = f.VolumeTotalOriginal;
            o.nFilled = f.VolumeTraded;
            o.nWorking = f.VolumeTotal;
            if (statusChanged || tradedChanged) {
                if (ret)
                    m_core.MarkDirty(TT_ORDER);
                changedAt = at;
                if (st != OrderStatus::Queued && f.StatusMsg[0])
                    text = m_core.FormatFillText(o, "报单回报", 0, GbkToUtf8(Text(f.StatusMsg)));
            }
        } else {
            m_core.MarkDirty(TT_ORDER);
            TRADEORDER o = NewTradeOrder();
            SetRowContract(o, key, wSlot, wId, exch, f.InstrumentID);
            o.bFlags = flags;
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
            if (f.TimeCondition == THOST_FTDC_TC_IOC)
                o.bTimeCond = f.VolumeCondition == THOST_FTDC_VC_CV ? 2 : 1;
            if (f.OrderRef[0] == ' ')
                o.bMisc |= 0x80;
            a.Add(o);
        }
        // still under the order lock: the index names this record only while it is held
        if (changedAt >= 0 && static_cast<DWORD>(NumberField(f.OrderLocalID, sizeof f.OrderLocalID)))
            m_core.OnOrderRecordUpdate(static_cast<std::size_t>(changedAt));
    }
    if (!text.empty())
        m_core.Host().ShowTradeMessage(text);
    if (ret && statusChanged) {
        if (f.SequenceNo > 0 && !tradedChanged)
            ApplyCtpOrderChange(wId, ref, f.FrontID, f.SessionID, 0);
        if (m_nTradePage == IP_ORDERS || m_nTradePage == IP_TWOLIST)
            m_core.PostTableChange(TN_ORDERS);
    }
}

void CCtpRows::OnCtpTrade(BYTE idx, const char* inv, const CThostFtdcTradeField& f, DWORD row)
{
    WORD wSlot = 0, wId = 0;
    long ai = FindAccountIds(idx, inv, wSlot, wId);
    if (ai < 0)
        return;
    char exch = ExchangeChar(f.ExchangeID);
    BYTE key[10];
    int c = RowContract(f.InstrumentID, exch, key, "SfitRtnTrade: 合约");
    if (c < 0)
        return;
    const bool ret = row == 0xFFFF;
    if (f.Volume <= 0 || f.Volume > kPeerMaxLots) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "SfitRtnTrade有误: 合约%s 成交手数%d不合理, 已丢弃",
                      Text(f.InstrumentID).c_str(), f.Volume);
        m_core.Host().ShowTradeMessage(buf);
        return;
    }
    const BYTE flags = RowFlags(f.Direction, f.OffsetFlag, f.HedgeFlag);
    DWORD tradeId = static_cast<DWORD>(NumberField(f.TradeID, sizeof f.TradeID));
    DWORD localId = static_cast<DWORD>(NumberField(f.OrderLocalID, sizeof f.OrderLocalID));
    LONG ref = NumberField(f.OrderRef, sizeof f.OrderRef);
    long finished = -1;
    bool leftToFill = false, linked = false;
    int orderFront = 0, orderSession = 0;
    // the order of the fill: account, exchange, local number and reference
    const auto ofFill = [&](const TRADEORDER& o) {
        return o.acc.wId == wId && o.cExchange == exch && o.dwOrderNo == localId && static_cast<LONG>(o.dwRef) == ref;
    };
    {
        auto tFill = m_core.m_t.LockFills();
        auto& d = tFill->m_arrDeal;
        long at = -1;
        for (std::size_t k = d.GetSize(); k-- > 0;)
            if (d[k].acc.wId == wId && d[k].dwFillNo == tradeId && d[k].dwOrderNo == localId &&
                d[k].cExchange == exch) {
                at = static_cast<long>(k);
                break;
            }
        if (at >= 0) {
            // a repeated return (a resume replays the stream) changes nothing
            if (ret && f.SequenceNo <= d[static_cast<std::size_t>(at)].nSeqNo)
                return;
            // the query row came first: the return still applies the fill, once
        } else {
            TRADEDEAL n = ZeroRecord<TRADEDEAL>();
            at = static_cast<long>(d.Add(n));
        }
        TRADEDEAL& r = d[static_cast<std::size_t>(at)];
        r.nSeqNo = ret ? f.SequenceNo : r.nSeqNo;
        SetRowContract(r, key, wSlot, wId, exch, f.InstrumentID);
        r.bFlags = flags;
        r.dPrice = f.Price;
        r.nVolume = f.Volume;
        r.dwTime = TimeOf(f.TradeDate, f.TradeTime);
        r.dwFillNo = tradeId;
        r.dwExchOrderNo = static_cast<DWORD>(NumberField(f.OrderSysID, sizeof f.OrderSysID));
        r.dwOrderNo = localId;
        r.nOrderLeft = -1;
        r.bZero79 = 0;

        auto tOrd = m_core.m_t.LockOrders();
        auto& o = tOrd->m_arrOrder;
        for (std::size_t k = 0; k < o.GetSize(); ++k)
            if (ofFill(o[k])) {
                o[k].dFillPrice = f.Price;
                r.nOrderLeft = o[k].nWorking;
                linked = true;
                orderFront = o[k].nFrontId;
                orderSession = static_cast<int>(o[k].dwSessionId);
                leftToFill = o[k].nWorking > 0;
                if (!leftToFill)
                    finished = static_cast<long>(k);
                break;
            }
    }
    if (finished >= 0) {
        // found again under the order lock: the fill lock is gone and the table may have moved
        auto tOrd = m_core.m_t.LockOrders();
        auto& o = tOrd->m_arrOrder;
        for (std::size_t k = 0; k < o.GetSize(); ++k)
            if (ofFill(o[k])) {
                m_core.OnTradeRecord(k);
                break;
            }
    }
    if (!ret || !linked)
        return;
    ApplyCtpOrderChange(wId, ref, orderFront, orderSession, f.Volume);
    if (leftToFill) {
        if (m_nTradePage == IP_POSITIONS || m_nTradePage == IP_TWOLIST)
            m_core.PostTableChange(TN_POSITIONS);
    } else {
        auto tAcc = m_core.m_t.LockAccounts();
        long cur = AccountIndexById(wId);
        if (CSfitTraderSpi* s = cur < 0 ? nullptr : SessionOf(static_cast<std::size_t>(cur)))
            s->ReqQryInvestorPosition();
    }
    if (m_nTradePage == IP_ORDERS || m_nTradePage == IP_TWOLIST)
        m_core.PostTableChange(TN_ORDERS);
}

void CCtpRows::OnCtpMarginRate(BYTE idx, const char* inv, const CThostFtdcInstrumentMarginRateField& f)
{
    long ai = FindAccount(idx, inv);
    if (ai < 0)
        return;
    WORD wId;
    {
        auto tAcc = m_core.m_t.LockAccounts();
        wId = tAcc->m_arrAccount[static_cast<std::size_t>(ai)].wKey;
    }
    // the row carries no exchange: try each exchange character for the code
    BYTE key[10];
    int c = -1;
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
    return it == m_mapMargin.end() ? std::vector<MARGINRATE>{} : it->second;
}

void CCtpRows::SetMarginRates(WORD accountId, std::vector<MARGINRATE> rates)
{
    std::lock_guard<std::mutex> lk(m_mtxMargin);
    m_mapMargin[accountId] = std::move(rates);
}

void CCtpRows::OnCtpInstrumentStatus(const CThostFtdcInstrumentStatusField& f, DWORD loginTime)
{
    BYTE x = ExchangeIndex(f.ExchangeID);
    if (x == 255)
        return;
    DWORD now = m_core.Host().Now();
    int secs = 0;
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
    bool czceLate = x == 2 && !hasTime && now - loginTime >= 181;
    if (!czceLate && (secs - nowSecs > 60 || nowSecs - secs > 60))
        return;
    BYTE state = 0;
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
    return m_core.MarkOrdersNotSent(
        [&](const TRADEORDER& o) {
            for (const auto& [front, session] : earlier)
                if (o.nFrontId == front && static_cast<int>(o.dwSessionId) == session)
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
    if (cls == CEC_LOGIN) {
        {
            auto tAcc = m_core.m_t.LockAccounts();
            TRADEACCOUNT& a = tAcc->m_arrAccount[static_cast<std::size_t>(ai)];
            a.bState = AS_FAILED;
            a.dwStamp = m_core.Host().Now();
        }
        BYTE none = TA_NONE;
        m_bTradingActive.compare_exchange_strong(none, TA_LOGINFAILED);
        m_core.Host().PostTextMessage("交易登录失败\r\n" + msg);
        return;
    }
    if (cls == CEC_ORDERACTION)
        m_core.Host().ShowTradeMessage("撤单错误:" + msg);
    else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "错误: 代码%d, ", info.ErrorID);
        m_core.Host().ShowTradeMessage(buf + msg);
    }
}

void CCtpRows::AnswerSettlement(CSfitTraderSpi& spi, bool accepted)
{
    if (!accepted) {
        long ai = FindAccount(spi.m_nAccountIndex, spi.m_szInvestorID);
        if (ai >= 0) {
            auto tAcc = m_core.m_t.LockAccounts();
            tAcc->m_arrAccount[static_cast<std::size_t>(ai)].bState = AS_FAILED;
        }
        return;
    }
    // the day is recorded only with a confirmation actually sent
    if (spi.ReqSettlementInfoConfirm() == 0) {
        char key[64];
        std::snprintf(key, sizeof key, "Js%s_%d", spi.m_szInvestorID, spi.m_nAccountIndex);
        WritePrivateProfileString("AccountDate", key, std::to_string(spi.m_nTradingDay), m_strTradeIni);
    }
}

void CCtpRows::ApplyCtpOrderChange(WORD wId, LONG ref, int frontId, int sessionId, LONG n)
{
    if (n < 0 || n > kPeerMaxLots)
        return; // refused where the row came in
    bool queryFunds = false, announce = false;
    {
        auto tPos = m_core.m_t.LockPositions();
        auto tOrd = m_core.m_t.LockOrders();
        // the account by its id under its lock: an index from before may name another account now
        auto tAcc = m_core.m_t.LockAccounts();
        const long cur = AccountIndexById(wId);
        if (cur < 0)
            return;
        const std::size_t ai = static_cast<std::size_t>(cur);
        auto& orders = tOrd->m_arrOrder;
        long oi = -1;
        for (std::size_t k = 0; k < orders.GetSize(); ++k)
            if (orders[k].acc.wId == wId && static_cast<LONG>(orders[k].dwRef) == ref &&
                orders[k].nFrontId == frontId && static_cast<int>(orders[k].dwSessionId) == sessionId) {
                oi = static_cast<long>(k);
                break;
            }
        if (oi < 0)
            return;
        TRADEORDER& o = orders[static_cast<std::size_t>(oi)];
        const bool close = o.IsClose();
        const bool sell = o.IsSell();
        const bool closeToday = (o.bFlags & OF_CLOSETODAY) != 0;
        const bool shfeLike = o.cExchange == '0' || o.cExchange == '3';
        auto& pos = tPos->m_arrPosition;
        long pi = -1;
        for (std::size_t k = 0; k < pos.GetSize(); ++k)
            if (pos[k].acc.wId == wId && std::memcmp(pos[k].key, o.key, 7) == 0) {
                pi = static_cast<long>(k);
                break;
            }
        BYTE key[10];
        const int c = FindContract(o.szCode, o.cExchange, key);
        const TRADEVARIETY* v = c >= 0 ? m_core.Market().VarietyOf(c) : nullptr;
        double r = 0;
        if (pi < 0 && close) {
            queryFunds = true;
        } else if (!SessionOf(ai) || !FindMarginRate(wId, o.key, r) || !v || v->nMultiplier <= 0) {
            queryFunds = true;
        } else if (n == 0 && o.dPrice == 0) {
            // an any-price order has no price to freeze by: the front's funds tell
            queryFunds = announce = true;
        } else {
            if (pi < 0 && n > 0) {
                TRADEPOSITION np = ZeroRecord<TRADEPOSITION>();
                std::memcpy(np.key, o.key, 10);
                np.acc = o.acc;
                np.cExchange = o.cExchange;
                std::memcpy(np.szCode, o.szCode, sizeof np.szCode);
                pi = static_cast<long>(pos.Add(np));
            }
            const double m = v->nMultiplier;
            const LONG vol = o.nVolume;
            bool clamped = false;
            auto fall = [&clamped](LONG& x, LONG by) {
                x -= by;
                if (x < 0) {
                    x = 0;
                    clamped = true;
                }
            };
            auto tAcc = m_core.m_t.LockAccounts();
            TRADEACCOUNT& a = tAcc->m_arrAccount[ai];
            if (n == 0) {
                const LONG remaining = o.nVolume - o.nFilled;
                o.nWorking = remaining;
                const char st = o.cStatus;
                const bool working = st == 'a' || st == 'l' || st == 's';
                const bool cancelled = st == 'b' || st == 'd' || st == 'm' || st == 'q';
                if (working && !(o.bBook & 0x01)) {
                    o.bBook |= 0x01;
                    if (!close) {
                        const double f = m * vol * r * o.dPrice;
                        o.dMarginFrozen = f;
                        a.dAvailable = a.dAvailable - f;
                        a.dFrozen1 = a.dFrozen1 + f;
                    } else {
                        TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
                        const bool today = !shfeLike || closeToday;
                        // a buy closes the short side, a sell the long side
                        if (sell) {
                            p.nLongFrozen = p.nLongFrozen + vol;
                            if (today)
                                p.nLongTodayFrozen = p.nLongTodayFrozen + vol;
                        } else {
                            p.nShortFrozen = p.nShortFrozen + vol;
                            if (today)
                                p.nShortTodayFrozen = p.nShortTodayFrozen + vol;
                        }
                    }
                } else if (cancelled && !(o.bBook & 0x02)) {
                    o.bBook |= 0x02;
                    if (!close) {
                        const double released = vol > 0 ? remaining * o.dMarginFrozen / vol : 0;
                        a.dAvailable = a.dAvailable + released;
                        a.dFrozen1 = a.dFrozen1 - released;
                    } else if (o.bBook & 0x01) {
                        // only volumes this order froze are given back
                        TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
                        const bool today = !shfeLike || closeToday;
                        LONG fz = sell ? p.nLongFrozen : p.nShortFrozen;
                        LONG tfz = sell ? p.nLongTodayFrozen : p.nShortTodayFrozen;
                        fall(fz, remaining);
                        if (today)
                            fall(tfz, remaining);
                        if (sell) {
                            p.nLongFrozen = fz;
                            p.nLongTodayFrozen = tfz;
                        } else {
                            p.nShortFrozen = fz;
                            p.nShortTodayFrozen = tfz;
                        }
                    }
                }
            } else {
                o.bBook |= 0x04;
                const double price = o.dFillPrice;
                TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
                if (!close) {
                    const double released = vol > 0 ? n * o.dMarginFrozen / vol : 0;
                    a.dMargin1 = a.dMargin1 + released;
                    a.dFrozen1 = a.dFrozen1 - released;
                    const bool lng = !sell;
                    LONG side = lng ? p.nLong : p.nShort;
                    LONG today = lng ? p.nLongToday : p.nShortToday;
                    double hold = lng ? p.dLongHold : p.dShortHold;
                    double open = lng ? p.dLongOpen : p.dShortOpen;
                    double todayOpen = lng ? p.dLongTodayOpen : p.dShortTodayOpen;
                    const LONG nv = side + n, nt = today + n;
                    hold = (side * hold + n * price) / nv;
                    open = (side * open + n * price) / nv;
                    todayOpen = (today * todayOpen + n * price) / nt;
                    if (lng) {
                        p.nLong = nv;
                        p.nLongToday = nt;
                        p.dLongHold = hold;
                        p.dLongOpen = open;
                        p.dLongTodayOpen = todayOpen;
                    } else {
                        p.nShort = nv;
                        p.nShortToday = nt;
                        p.dShortHold = hold;
                        p.dShortOpen = open;
                        p.dShortTodayOpen = todayOpen;
                    }
                } else {
                    const bool lng = sell; // the side this order closes
                    LONG side = lng ? p.nLong : p.nShort;
                    LONG today = lng ? p.nLongToday : p.nShortToday;
                    LONG fz = lng ? p.nLongFrozen : p.nShortFrozen;
                    LONG tfz = lng ? p.nLongTodayFrozen : p.nShortTodayFrozen;
                    const double hold = lng ? p.dLongHold : p.dShortHold;
                    const double todayOpen = lng ? p.dLongTodayOpen : p.dShortTodayOpen;
                    const double ydPrice = lng ? p.dLongYdPrice : p.dShortYdPrice;
                    const double released = m * n * hold * r;
                    fall(fz, n);
                    fall(side, n);
                    LONG t = 0;
                    if (shfeLike) {
                        if (closeToday) {
                            t = n;
                            fall(today, n);
                            fall(tfz, n);
                        }
                    } else {
                        t = today > 0 ? std::min(n, today) : 0;
                        // the today part taken is at most what was opened today
                        today -= t;
                        fall(tfz, n);
                    }
                    double profit = t * m * (price - todayOpen) + (n - t) * m * (price - ydPrice);
                    if (!lng)
                        profit = -profit;
                    if (lng) {
                        p.nLong = side;
                        p.nLongToday = today;
                        p.nLongFrozen = fz;
                        p.nLongTodayFrozen = tfz;
                    } else {
                        p.nShort = side;
                        p.nShortToday = today;
                        p.nShortFrozen = fz;
                        p.nShortTodayFrozen = tfz;
                    }
                    a.dAvailable = a.dAvailable + profit + released;
                    a.dMargin1 = a.dMargin1 - released;
                    a.dEquity = a.dEquity + profit;
                    a.dCloseProfit = a.dCloseProfit + profit;
                }
            }
            announce = !clamped;
        }
    }
    if (announce) {
        m_core.OnTradeDataChanged(0, wId, true);
        // the booking above moved the account's funds: a shown funds page is stale until told
        m_core.PostTableChange(TN_FUNDS, wId);
    }
    if (queryFunds) {
        auto tAcc = m_core.m_t.LockAccounts();
        long cur = AccountIndexById(wId);
        if (CSfitTraderSpi* s = cur < 0 ? nullptr : SessionOf(static_cast<std::size_t>(cur)))
            s->ReqQryTradingAccount();
    }
}

// ---- bank transfer ----

namespace {
void Wipe(CTPBANKSELECTION& b)
{
    explicit_bzero(b.szFundsPassword, sizeof b.szFundsPassword);
    explicit_bzero(b.szBankPassword, sizeof b.szBankPassword);
}
template <std::size_t N>
void CopyText(char (&dst)[N], const std::string& src)
{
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
        auto tAcc = m_core.m_t.LockAccounts();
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
    BYTE flags = f.OffsetFlag == '1' ? 0x02 : f.OffsetFlag == '3' ? 0x08 : 0;
    if (f.HedgeFlag == '3')
        flags |= 0x04;
    if (f.ActionType == '1')
        flags |= 0x40;
    bool cancelled = f.ExecResult == 'c';
    std::string sys = FieldText(f.ExecOrderSysID);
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

    {
        auto tExec = m_core.m_t.LockExec();
        auto& arr = tExec->m_arrExec;
        bool found = false;
        for (std::size_t i = 0; i < arr.GetSize(); ++i) {
            EXECORDER& e = arr[i];
            if (e.wId != wId || e.nRef != ref || e.nFrontId != f.FrontID || e.nSessionId != f.SessionID)
                continue;
            found = true;
            bool changed = e.cResult != f.ExecResult;
            e.cResult = f.ExecResult;
            e.dwLocalId = localId;
            e.dwSysId = sysId;
            e.dwInsertTime = insertTime;
            if (e.dwActionTime == 0 && cancelTime != 0)
                e.dwActionTime = cancelTime;
            e.bFlags = flags;
            e.nVolume = f.Volume;
            if (!changed)
                return;
            break;
        }
        if (!found) {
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
            e.bForeign = !refText.empty() && refText[0] == ' ' ? 0x80 : 0;
            arr.Add(e);
        }
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "执行宣告通知: %s %s %d手 %s %s", GbkToUtf8(code).c_str(),
                  (flags & 0x04) ? "保值" : "投机", static_cast<int>(f.Volume), (flags & 0x40) ? "执行" : "放弃",
                  ExecResultText(f.ExecResult));
    m_core.Host().ShowTradeMessage(buf);
    if (CSfitTraderSpi* s = SessionOf(static_cast<std::size_t>(ai)))
        s->ReqQryInvestorPosition();
}
