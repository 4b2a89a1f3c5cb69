#include "trading/TradeInfoRows.h"

#include "market/Utils.h"
#include "platform/core/Codec.h"
#include "platform/core/LocalZone.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ColDef {
    const char* header;
    int width;
    char align;
    BYTE kind;
};

const ColDef kFunds[] = {
    {"帐号", 90, 'R', 0},     {"上日结存", 80, 'R', 0},  {"可用资金", 80, 'R', 0}, {"平仓盈亏", 80, 'R', 3},
    {"持仓盈亏", 80, 'R', 3}, {"保证金", 80, 'R', 0},    {"冻结", 80, 'R', 0},     {"出入金", 80, 'R', 0},
    {"手续费", 80, 'R', 0},   {"动态权益", 80, 'R', 0},  {"质押金", 80, 'R', 0},   {"差额", 80, 'R', 0},
    {"货币质入", 80, 'R', 0}, {"风险度", 50, 'R', 0},    {"组", 22, 'R', 0},       {"权数", 38, 'R', 0},
    {"户名", 60, 'L', 0},     {"经纪平台", 100, 'C', 0},
};
const ColDef kPositions[] = {
    {"合约", 50, 'L', 0},     {"买卖", 40, 'L', 3},     {"总仓", 60, 'R', 0},      {"今仓", 60, 'R', 0},
    {"可用", 60, 'R', 0},     {"盯市盈亏", 60, 'R', 3}, {"浮动盈亏", 60, 'R', 3},  {"持仓均价", 60, 'R', 0},
    {"开仓均价", 60, 'R', 0}, {"最新价", 60, 'R', 0},   {"保证金", 60, 'R', 0},    {"投保", 40, 'L', 0},
    {"实值_均", 60, 'R', 3},  {"实值_新", 60, 'R', 3},  {"操作", 30, 'L', 0},      {"到期日", 60, 'L', 0},
    {"帐号", 90, 'R', 0},     {"户名", 60, 'L', 0},     {"经纪平台", 100, 'C', 0}, {"止损价", 60, 'R', 0},
    {"止盈价", 60, 'R', 0},   {"追踪止损", 60, 'R', 0},
};
constexpr ColDef kOrders[] = {
    {"委托号", 50, 'R', 0},    {"合约", 50, 'L', 0},     {"状态", 60, 'L', 3},     {"买卖", 40, 'L', 3},
    {"开平", 40, 'L', 0},      {"委托价", 60, 'R', 0},   {"手数", 50, 'R', 0},     {"成交手", 50, 'R', 0},
    {"成交价", 60, 'R', 0},    {"批号", 50, 'R', 0},     {"委托时间", 60, 'L', 0}, {"止损价", 60, 'R', 0},
    {"止盈价", 60, 'R', 0},    {"追踪止损", 60, 'R', 0}, {"撤单时间", 60, 'L', 0}, {"投保", 40, 'L', 0},
    {"条件", 25, 'L', 0},      {"系统编号", 60, 'R', 0}, {"帐号", 90, 'R', 0},     {"户名", 60, 'L', 0},
    {"经纪平台", 100, 'C', 0},
};
const ColDef kFills[] = {
    {"成交号", 60, 'R', 0}, {"合约", 50, 'L', 0},   {"买卖", 40, 'L', 3},     {"开平", 40, 'L', 0},
    {"成交价", 60, 'R', 0}, {"成交手", 50, 'R', 0}, {"成交时间", 60, 'L', 0}, {"委托号", 50, 'R', 0},
    {"投保", 40, 'L', 0},   {"帐号", 90, 'R', 0},   {"户名", 60, 'L', 0},     {"经纪平台", 100, 'C', 0},
};
const ColDef kTriggers[] = {
    {"", 30, 'C', 0},          {"合约", 50, 'L', 0},   {"买卖", 40, 'L', 0},   {"开平", 40, 'L', 0},
    {"状态", 90, 'L', 0},      {"委托手", 50, 'R', 0}, {"委托价", 60, 'R', 0}, {"成交价", 60, 'R', 0},
    {"委托号", 50, 'R', 0},    {"触发价", 60, 'R', 0}, {"止损价", 60, 'R', 0}, {"止盈价", 60, 'R', 0},
    {"追踪止损", 60, 'R', 0},  {"平仓价", 60, 'R', 0}, {"平仓号", 50, 'R', 0}, {"帐号", 90, 'R', 0},
    {"经纪平台", 100, 'C', 0},
};
const ColDef kParked[] = {
    {"", 19, 'C', 2},          {"合约", 50, 'L', 0},     {"买卖", 40, 'L', 0}, {"开平", 40, 'L', 0},
    {"委托价", 60, 'R', 0},    {"手数", 50, 'R', 0},     {"条件", 25, 'L', 0}, {"止损价", 60, 'R', 0},
    {"止盈价", 60, 'R', 0},    {"追踪止损", 60, 'R', 0}, {"投保", 40, 'L', 0}, {"帐号", 90, 'R', 0},
    {"经纪平台", 100, 'C', 0},
};
const ColDef kArbs[] = {
    {"", 30, 'C', 0},         {"套利组合", 120, 'L', 0}, {"买卖", 45, 'L', 0},   {"份数", 50, 'R', 0},
    {"开平", 60, 'L', 0},     {"触发", 60, 'R', 0},      {"止损", 60, 'R', 0},   {"止盈", 60, 'R', 0},
    {"追踪止损", 60, 'R', 0}, {"成交价", 60, 'R', 0},    {"平仓价", 60, 'R', 0}, {"状态", 90, 'L', 0},
    {"A单号", 50, 'R', 0},    {"B单号", 50, 'R', 0},     {"A单号2", 50, 'R', 0}, {"B单号2", 50, 'R', 0},
    {"帐号", 90, 'R', 0},     {"经纪平台", 100, 'C', 0},
};

template <std::size_t N>
std::vector<INFOCOLUMN> Cols(const ColDef (&d)[N])
{
    std::vector<INFOCOLUMN> v;
    for (const ColDef& c : d)
        v.push_back({c.header, c.width, c.align, c.kind});
    return v;
}

std::string Fmt(const char* fmt, double v)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, fmt, std::isfinite(v) ? v : 0.0);
    return buf;
}
std::string Int(long long v) { return std::to_string(v); }

// A row being built: each cell bounded to what the list's cell holds.
class RowBuilder {
public:
    RowBuilder(const std::vector<INFOCOLUMN>& cols) : m_cols(cols), m_row(cols.size()) {}
    void Set(std::size_t col, std::string_view text, BYTE color = 0)
    {
        if (col >= m_row.size())
            return;
        const bool coded = m_cols[col].bKind == 3;
        m_row[col].bColor = coded ? (color ? color : BYTE(CC_NORMAL)) : BYTE(0);
        if (FitsGbkWidth(text, kTradeCellBytes - 1 - (coded ? 1 : 0)))
            m_row[col].strText.assign(text.data(), text.size());
        else
            m_row[col].strText = BoundCellText(text, coded);
    }
    INFOROW Take() { return INFOROW(Cells()); }
    // the cells as set, colour-coded cells left empty carrying the normal colour
    const std::vector<INFOCELL>& Cells()
    {
        for (std::size_t i = 0; i < m_row.size(); ++i)
            if (m_cols[i].bKind == 3 && m_row[i].bColor == 0)
                m_row[i].bColor = CC_NORMAL;
        return m_row;
    }

private:
    const std::vector<INFOCOLUMN>& m_cols;
    std::vector<INFOCELL> m_row;
};

// Accounts copied under the account lock; looked up by reference in the copy.
struct AccountCopy {
    std::vector<TRADEACCOUNT> a;
    const TRADEACCOUNT* Find(ACCOUNTREF ref) const
    {
        if (ref.wHint < a.size() && a[ref.wHint].wKey == ref.wId)
            return &a[ref.wHint];
        for (const TRADEACCOUNT& x : a)
            if (x.wKey == ref.wId)
                return &x;
        return nullptr;
    }
};

AccountCopy CopyAccounts(CTradeCore& t)
{
    AccountCopy c;
    auto tAcc = t.ReadAccounts();
    c.a.reserve(tAcc->m_arrAccount.GetSize());
    for (std::size_t i = 0; i < tAcc->m_arrAccount.GetSize(); ++i)
        c.a.push_back(tAcc->m_arrAccount[i]);
    return c;
}

// A copy of a table; the caller's handle holds its lock for the whole expression.
template <class T>
std::vector<T> CopyTable(const CRecordArray<T>& arr)
{
    std::vector<T> v(arr.GetSize());
    if (!v.empty())
        std::memcpy(static_cast<void*>(v.data()), &arr[0], v.size() * sizeof(T));
    return v;
}

std::string BrokerName(const INFOCONTEXT& ctx, const TRADEACCOUNT& a)
{
    return a.bBroker < ctx.brokerNames.size() ? ctx.brokerNames[a.bBroker] : std::string();
}

template <std::size_t N>
std::string Text(const char (&f)[N])
{
    return FieldToUtf8(f, N);
}

// Stop and take-profit cells of orders and parked orders.
std::string StopCell(const TRADEORDER& o, bool stop)
{
    const BYTE bit = stop ? CF_STOPLOSS : CF_TAKEPROFIT;
    if (!(o.bCond & bit))
        return std::string();
    if (o.bCond & CF_DISTANCE) {
        const double d = stop ? o.dStopLossDist : o.dTakeProfitDist;
        return (d > 0 ? "+" : "") + FormatCellPrice(d, o.bDecimals);
    }
    return FormatCellPrice(stop ? o.dStopLoss : o.dTakeProfit, o.bDecimals);
}

ACCOUNTREF RecordAccount(const TRIGGERORDER& r) { return r.o.acc; }
template <class T>
ACCOUNTREF RecordAccount(const T& r)
{
    return r.acc;
}

// a record's contract (its 9-byte key) is one the information pages show; contract: its index
template <class T>
bool RecordVisible(ITradeMarket& m, const T& rec, int* contract = nullptr)
{
    BYTE key9[9];
    std::memcpy(key9, rec.key, 9);
    return InfoContractVisible(m, key9, contract);
}

// The rows of a table, newest record first: a record whose account is still known gets the row
// fill(row, record, its account) builds, unless fill returns false (a record the page leaves out); a
// row's key is its record's index.
template <class T, class Fill>
void AddRowsNewestFirst(INFOPAGE& pg, const AccountCopy& acc, const std::vector<T>& records, Fill fill)
{
    for (std::size_t k = records.size(); k-- > 0;) {
        const TRADEACCOUNT* a = acc.Find(RecordAccount(records[k]));
        if (!a)
            continue;
        RowBuilder r(pg.columns);
        if (!fill(r, records[k], k, *a))
            continue;
        pg.rows.push_back(r.Take());
        pg.keys.push_back(static_cast<long>(k));
    }
}

std::string NonZeroInt(long long v) { return v ? Int(v) : std::string(); }
std::string NonZeroPrice(double v, BYTE dec) { return v != 0 ? FormatCellPrice(v, dec) : std::string(); }

void BuildFunds(INFOPAGE& pg, CTradeCore& t, const INFOCONTEXT& ctx)
{
    const AccountCopy acc = CopyAccounts(t);
    for (std::size_t i = 0; i < acc.a.size(); ++i) {
        const TRADEACCOUNT& a = acc.a[i];
        RowBuilder r(pg.columns);
        r.Set(0, Text(a.szInvestor));
        r.Set(1, Fmt("%.2f", a.dPreBalance));
        r.Set(2, Fmt("%.2f", a.dAvailable));
        r.Set(3, Fmt("%.2f", a.dCloseProfit), SignCode(a.dCloseProfit));
        r.Set(4, Fmt("%.2f", a.dPositionProfit), SignCode(a.dPositionProfit));
        r.Set(5, Fmt("%.2f", a.dMargin1 + a.dMargin2));
        r.Set(6, Fmt("%.2f", a.dFrozen1 + a.dFrozen2));
        r.Set(7, Fmt("%.2f", a.dDepositWithdraw));
        r.Set(8, Fmt("%.2f", a.dCommission));
        r.Set(9, Fmt("%.2f", a.dEquity));
        r.Set(10, Fmt("%.2f", a.dPledge));
        r.Set(11, Fmt("%.2f", a.dDifference));
        r.Set(12, Fmt("%.2f", a.dCurrencyIn));
        r.Set(13, Fmt("%.2f", a.fRisk));
        r.Set(14, a.nGroup > 0 ? Int(a.nGroup) : std::string());
        r.Set(15, a.fWeight > 0 ? FormatPriceTrim(a.fWeight) : std::string());
        r.Set(16, Text(a.szName));
        r.Set(17, BrokerName(ctx, a));
        pg.rows.push_back(r.Take());
        pg.keys.push_back(static_cast<long>(i));
    }
    if (ctx.wCurAccount < acc.a.size())
        pg.nTopKey = ctx.wCurAccount;
}

void AccountCells(RowBuilder& r, std::size_t first, const TRADEACCOUNT& a, const INFOCONTEXT& ctx, bool name)
{
    r.Set(first, Text(a.szInvestor));
    if (name) {
        r.Set(first + 1, Text(a.szName));
        r.Set(first + 2, BrokerName(ctx, a));
    } else {
        r.Set(first + 1, BrokerName(ctx, a));
    }
}

void BuildPositions(INFOPAGE& pg, CTradeCore& t, ITradeMarket& m, const INFOCONTEXT& ctx)
{
    const AccountCopy acc = CopyAccounts(t);
    const std::vector<TRADEPOSITION> pos = CopyTable(t.ReadPositions()->m_arrPosition);
    const std::vector<TRIGGERORDER> trig = CopyTable(t.ReadOrders()->m_arrTrigger);
    if (!acc.a.empty() && acc.a[0].bBrokerType == 0x22)
        pg.columns[3].strHeader = "今可用";
    for (std::size_t i = 0; i < pos.size(); ++i) {
        const TRADEPOSITION& p = pos[i];
        int c = -1;
        if (!RecordVisible(m, p, &c))
            continue;
        const TRADEACCOUNT* a = acc.Find(p.acc);
        if (!a)
            continue;
        const BYTE dec = m.DecimalsCode(c);
        TRADEQUOTE q;
        double last = 0;
        if (m.GetQuote(c, q))
            last = q.dLast != 0 ? q.dLast : q.dPreSettle;
        TRADEOPTIONINFO opt;
        const bool isOption = ctx.fnOption && p.key[0] <= 53 && ctx.fnOption(c, opt);
        for (int side = 0; side < 2; ++side) {
            const bool sell = side == 1;
            const LONG vol = sell ? p.nShort : p.nLong;
            if (vol <= 0)
                continue;
            RowBuilder r(pg.columns);
            r.Set(0, Text(p.szCode));
            r.Set(1, sell ? "　卖" : "买", sell ? CC_BLUE : CC_RED);
            r.Set(2, Int(vol));
            r.Set(3, Int(sell ? p.nShortToday : p.nLongToday));
            long long avail;
            if (a->bBrokerType == 0x22)
                avail = sell ? p.nShortAvail : p.nLongAvail;
            else
                avail = sell ? static_cast<long long>(p.nShort) - p.nShortFrozen
                             : static_cast<long long>(p.nLong) - p.nExecFrozen - p.nLongFrozen;
            r.Set(4, Int(avail));
            const double mtm = sell ? p.dShortProfit : p.dLongProfit;
            r.Set(5, mtm != 0 ? Fmt("%.0f", mtm) : std::string(), SignCode(mtm));
            const double flt = sell ? p.dShortFloat : p.dLongFloat;
            r.Set(6, flt != 0 ? Fmt("%.0f", flt) : std::string(), SignCode(flt));
            r.Set(7, NonZeroPrice(sell ? p.dShortHold : p.dLongHold, dec));
            r.Set(8, FormatCellPrice(sell ? p.dShortOpen : p.dLongOpen, dec));
            // no quote yet: no price, rather than a price of 0
            r.Set(9, NonZeroPrice(last, dec));
            const double margin = sell ? p.dShortMargin : p.dLongMargin;
            r.Set(10, margin != 0 ? Fmt("%.0f", margin) : std::string());
            r.Set(11, HedgeFlagShortText(p.bHedge));
            if (isOption) {
                INFOCELL avg = IntrinsicValueCell(opt, opt.nUnderAvg), now = IntrinsicValueCell(opt, opt.nUnderLast);
                r.Set(12, avg.strText, avg.bColor);
                r.Set(13, now.strText, now.bColor);
                r.Set(15, Int(opt.nExpiry));
            }
            if (!sell)
                r.Set(14, p.nExecFrozen > 0 ? "报执行" : p.nAbandonFrozen > 0 ? "报放弃" : "");
            AccountCells(r, 16, *a, ctx, true);
            // the side's protecting trigger order, when the link still names one of this contract and side
            const SHORT link = sell ? p.nShortStop : p.nLongStop;
            if (link > 0 && static_cast<std::size_t>(link) <= trig.size()) {
                const TRIGGERORDER& tr = trig[static_cast<std::size_t>(link - 1)];
                if (tr.bMode == 2 && std::memcmp(tr.o.key, p.key, 7) == 0 && tr.o.IsSell() == sell) {
                    if (tr.o.bCond & CF_STOPLOSS)
                        r.Set(19, FormatCellPrice(tr.o.dStopLoss, dec));
                    if (tr.o.bCond & CF_TAKEPROFIT)
                        r.Set(20, FormatCellPrice(tr.o.dTakeProfit, dec));
                    if (tr.o.bCond & CF_TRAIL)
                        r.Set(21, FormatCellPrice(tr.o.dTrail, dec));
                }
            }
            pg.rows.push_back(r.Take());
            pg.keys.push_back(static_cast<long>(2 * i + side));
        }
    }
}

// Rows a refill let go of (a page's rows equal to the ones shown), kept on the thread for its next
// build to write over: a full build of the orders page writes its texts into rows and strings that
// exist, rather than allocating and freeing thousands of them on every refill. Bounded: at most
// as many rows as a list of that many orders holds.
constexpr std::size_t kMostSpareRows = std::size_t{1} << 16;
// taken in the order they were let go of, which is the order a build writes its rows in: the
// build walks memory the way the refill before it did
struct SpareRowStore {
    std::vector<INFOROW> rows;
    std::size_t next = 0; // rows before it were taken
};
SpareRowStore& SpareRows()
{
    thread_local SpareRowStore s_store;
    return s_store;
}
void KeepSpareRow(INFOROW& row)
{
    SpareRowStore& s = SpareRows();
    if (s.next > 0 && s.next == s.rows.size()) {
        s.rows.clear();
        s.next = 0;
    }
    // only the orders page's rows are written over: another page's would only pile up
    if (s.rows.size() - s.next < kMostSpareRows && row.size() == std::size(kOrders))
        s.rows.push_back(std::move(row));
    INFOROW().swap(row);
}
// a row of that many cells, a spare one when there is one (its cells hold what they held)
INFOROW SpareRow()
{
    SpareRowStore& s = SpareRows();
    INFOROW row;
    if (s.next < s.rows.size())
        row = std::move(s.rows[s.next++]);
    return row;
}

// What the orders page shows of each account copied (investor, name, broker), bounded to its
// columns once per build rather than once per order.
struct AccountTexts {
    std::string investor, name, broker;
};
std::vector<AccountTexts> OrderAccountTexts(const std::vector<INFOCOLUMN>& cols, const AccountCopy& acc,
                                            const INFOCONTEXT& ctx)
{
    std::vector<AccountTexts> v;
    v.reserve(acc.a.size());
    for (const TRADEACCOUNT& a : acc.a) {
        RowBuilder r(cols);
        AccountCells(r, 18, a, ctx, true);
        const std::vector<INFOCELL>& row = r.Cells();
        v.push_back({row[18].strText, row[19].strText, row[20].strText});
    }
    return v;
}

// The row of one order shown on the orders page (its columns: kOrders), each cell's text written
// once, straight into its cell, as a page of thousands of rows needs: numbers, prices and times
// (ASCII, so their bytes are their width) are bounded by their length alone, the page's words fit
// any cell, the account's texts come bounded.
INFOROW OrderRow(const TRADEORDER& o, const ORDERSTATUSWORD& sw, const AccountTexts& a)
{
    static_assert(std::size(kOrders) == 21 && kOrders[2].kind == 3 && kOrders[3].kind == 3);
    // the cells are written into strings kept on the thread, every cell (texts left empty are
    // cleared), then packed over a row a refill let go of
    thread_local std::vector<INFOCELL> t_cells(21);
    std::vector<INFOCELL>& row = t_cells;
    for (INFOCELL& c : row)
        c.bColor = 0;
    char buf[kCellPriceChars + 1];
    auto ascii = [&](int c, const char* s, std::size_t n) {
        std::string& t = row[static_cast<std::size_t>(c)].strText;
        if (n < kTradeCellBytes)
            t.assign(s, n);
        else
            t = BoundCellText(std::string_view(s, n), false);
    };
    auto number = [&](int c, long long v) {
        ascii(c, buf, static_cast<std::size_t>(std::to_chars(buf, buf + 24, v).ptr - buf));
    };
    auto price = [&](int c, double v) { ascii(c, buf, FormatCellPrice(v, o.bDecimals, buf)); };
    auto time = [&](int c, DWORD t) {
        char hms[8];
        ascii(c, hms, FormatCellTime(t, hms));
    };
    auto word = [&](int c, const char* w) { row[static_cast<std::size_t>(c)].strText.assign(w); };
    number(0, o.dwOrderNo);
    // the code's length and whether it is ASCII (a GBK name or a stray high byte is converted)
    std::size_t len = 0;
    bool plain = true;
    for (; len < sizeof o.szCode && o.szCode[len] != '\0'; ++len)
        plain = plain && static_cast<unsigned char>(o.szCode[len]) < 0x80;
    if (plain)
        ascii(1, o.szCode, len);
    else
        row[1].strText = BoundCellText(Text(o.szCode), false);
    if (o.cCancelHeld == 'h') {
        word(2, "待开盘撤");
        row[2].bColor = CC_RED;
    } else {
        word(2, sw.pszWord);
        row[2].bColor = sw.bColor ? sw.bColor : BYTE(CC_NORMAL);
    }
    word(3, DirectionWord(o.bFlags));
    row[3].bColor = o.IsSell() ? CC_BLUE : CC_RED;
    word(4, OffsetWord(o.bFlags));
    price(5, o.dPrice);
    number(6, o.nVolume);
    number(7, o.nFilled);
    price(8, o.dFillPrice);
    if (o.dwBatch)
        number(9, o.dwBatch);
    else
        row[9].strText.clear();
    time(10, o.dwTime ? o.dwTime : o.dwSendTime);
    for (const bool stop : {true, false}) {
        const int c = stop ? 11 : 12;
        if (!(o.bCond & (stop ? CF_STOPLOSS : CF_TAKEPROFIT))) {
            row[static_cast<std::size_t>(c)].strText.clear();
            continue;
        }
        if (o.bCond & CF_DISTANCE) {
            // as StopCell: a distance above 0 with its sign
            const double d = stop ? o.dStopLossDist : o.dTakeProfitDist;
            buf[0] = '+';
            const std::size_t n = FormatCellPrice(d, o.bDecimals, buf + 1);
            ascii(c, d > 0 ? buf : buf + 1, d > 0 ? n + 1 : n);
        } else {
            price(c, stop ? o.dStopLoss : o.dTakeProfit);
        }
    }
    if (o.bCond & CF_TRAIL)
        price(13, o.dTrail);
    else
        row[13].strText.clear();
    time(14, static_cast<DWORD>(o.nCancelTime));
    word(15, OrderHedgeWord(o.bFlags));
    word(16, ConditionWord(o.bTimeCond));
    number(17, o.dwExchOrderNo);
    row[18].strText.assign(a.investor);
    row[19].strText.assign(a.name);
    row[20].strText.assign(a.broker);
    INFOROW packed = SpareRow();
    packed.Assign(row.data(), row.size());
    return packed;
}

// The fingerprint a kept orders page compares an order record by: the record's 25 words, each times
// an odd constant of its own, summed. A change of one word always changes it (an odd factor keeps
// every bit of the change); a change of several leaves it the same only where their products cancel
// to 64 zero bits, about one chance in 2^64.
std::uint64_t OrderFingerprint(const TRADEORDER& o)
{
    static_assert(sizeof(TRADEORDER) % 8 == 0);
    constexpr std::size_t kWords = sizeof(TRADEORDER) / 8;
    static constexpr auto kFactors = [] {
        std::array<std::uint64_t, kWords> f{};
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t& v : f) {
            x ^= x >> 31;
            x *= 0xBF58476D1CE4E5B9ull;
            x ^= x >> 29;
            v = x | 1;
        }
        return f;
    }();
    const auto* p = reinterpret_cast<const unsigned char*>(&o);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kWords; ++i) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        sum += w * kFactors[i];
    }
    return sum;
}

// What all rows show of the accounts: their keys, investors, names and brokers (funds moving every
// few seconds leave the rows alone)
std::string ShownOfAccounts(const AccountCopy& acc)
{
    std::string shown;
    for (const TRADEACCOUNT& a : acc.a) {
        shown.append(reinterpret_cast<const char*>(&a.wKey), sizeof a.wKey);
        shown.push_back(static_cast<char>(a.bBroker));
        shown.append(a.szInvestor, sizeof a.szInvestor);
        shown.append(a.szName, sizeof a.szName);
    }
    return shown;
}

// A kept orders page reads the table a run of records at a time: the lock is held for one run's
// fingerprints (where every record is read: a list's first refill, or the table's new epoch) and
// copies, and only the records whose rows are written are copied, into storage the thread keeps for
// the next run (a day's orders are megabytes, which a copy of every record would take from the system
// on a list's first show)
constexpr std::size_t kOrdersRun = 1024;

// Renews the record's stamp when its bytes changed since they were last fingerprinted.
void RestampOrder(INFOREUSE& reuse, const TRADEORDER& o, std::size_t k)
{
    const std::uint64_t print = OrderFingerprint(o);
    if (!reuse.stamps[k] || print != reuse.prints[k]) {
        reuse.prints[k] = print;
        reuse.stamps[k] = reuse.nNext++;
        reuse.facts[k].nContract = -1; // taken from the copy
    }
}

// Whether the page shows a record of these facts under the list's filter (its contract aside).
bool OrderFactsShown(const INFOREUSE::FACTS& f, const INFOCONTEXT& ctx)
{
    return f.nAccount >= 0 && !(ctx.nOrderFilter == 1 && !f.bCancellable) && !(ctx.nOrderFilter == 2 && f.bCancellable);
}

// Whether BuildKeptOrders reads the record's copy: its facts are to be taken again, or its row may
// show and the list was not given the row of its stamp.
bool OrderNeedsCopy(const INFOREUSE& reuse, std::size_t k, const INFOCONTEXT& ctx)
{
    if (reuse.given[k] == reuse.stamps[k])
        return false;
    const INFOREUSE::FACTS& f = reuse.facts[k];
    return f.nContract < 0 || OrderFactsShown(f, ctx);
}

// Copies the run's records BuildKeptOrders reads, from the newest down, fingerprinting each first
// where restamp says (the caller holds the order lock).
void TakeOrdersRun(INFOREUSE& reuse, const CRecordArray<TRADEORDER>& arr, std::size_t from, std::size_t to,
                   const INFOCONTEXT& ctx, bool restamp, std::vector<TRADEORDER>& copies)
{
    copies.clear();
    for (std::size_t k = to; k-- > from;) {
        if (restamp)
            RestampOrder(reuse, arr[k], k);
        if (OrderNeedsCopy(reuse, k, ctx))
            copies.push_back(arr[k]);
    }
}

// The rows of a kept orders page, newest first; false where the table started a new epoch while it
// was read a run at a time (records removed, a day file read again): the caller starts over
template <class AccountTextsOf>
bool BuildKeptOrders(INFOPAGE& pg, CTradeCore& t, ITradeMarket& m, const INFOCONTEXT& ctx, INFOREUSE& reuse,
                     const AccountCopy& acc, AccountTextsOf accountTexts, bool bOneLock)
{
    thread_local std::vector<TRADEORDER> t_copies;
    std::vector<TRADEORDER>& copies = t_copies;
    std::size_t n = 0, to = 0;
    const bool runs = !bOneLock; // many records may need rows (a filter shows them again)
    std::uint64_t epoch = 0;
    bool logged = false; // only the records the log names were fingerprinted: the runs copy alone
    {
        auto tOrd = t.ReadOrders();
        t.ForgetStaleCancelHolds();
        const CRecordArray<TRADEORDER>& arr = tOrd->m_arrOrder;
        n = arr.GetSize();
        // the accounts' texts changed: every row is written again; fewer records: some were removed
        // and the rest moved, so no index keeps its record
        std::string shown = ShownOfAccounts(acc);
        if (shown != reuse.strAccounts || reuse.brokerNames != ctx.brokerNames || n < reuse.stamps.size()) {
            const std::uint64_t next = reuse.nNext;
            reuse.Clear();
            reuse.nNext = next;
            reuse.strAccounts = std::move(shown);
            reuse.brokerNames = ctx.brokerNames;
        }
        // the records the table's writers noted since the last refill, and those added since: only
        // these can have changed. At another epoch (records removed or moved, the table read again or
        // written through its raw array, its log cut) every record is fingerprinted again.
        const std::size_t kept = reuse.stamps.size();
        std::span<const std::uint32_t> noted;
        logged = arr.NotedSince(reuse.place, noted);
        reuse.prints.resize(n, 0);
        reuse.stamps.resize(n, 0);
        reuse.given.resize(n, 0);
        reuse.facts.resize(n);
        if (logged) {
            for (const std::uint32_t k : noted)
                if (k < kept)
                    RestampOrder(reuse, arr[k], k);
            for (std::size_t k = kept; k < n; ++k)
                RestampOrder(reuse, arr[k], k);
        }
        reuse.place = arr.LogPlace();
        epoch = reuse.place.nEpoch;
        to = n;
        TakeOrdersRun(reuse, arr, !runs || n < kOrdersRun ? 0 : n - kOrdersRun, n, ctx, !logged, copies);
    }
    pg.rows.reserve(n);
    pg.keys.reserve(n);
    pg.stamps.reserve(n);
    // the loop reads the records' few deciding facts only; a contract is looked up once
    std::vector<signed char> visible;
    for (;;) {
        const std::size_t from = !runs || to < kOrdersRun ? 0 : to - kOrdersRun;
        std::size_t next = 0; // the next copy, in the order taken (newest first)
        for (std::size_t k = to; k-- > from;) {
            INFOREUSE::FACTS& f = reuse.facts[k];
            const TRADEORDER* o = nullptr;
            if (OrderNeedsCopy(reuse, k, ctx))
                o = &copies[next++];
            if (f.nContract < 0) {
                const TRADEACCOUNT* a = acc.Find(o->acc);
                f.nAccount = a ? static_cast<std::int32_t>(a - acc.a.data()) : -1;
                f.bCancellable = OrderStatusWord(o->cStatus).bCancellable;
                std::array<BYTE, 9> key;
                std::memcpy(key.data(), o->key, 9);
                const auto [it, added] =
                    reuse.contractIndex.emplace(key, static_cast<std::int32_t>(reuse.contracts.size()));
                if (added)
                    reuse.contracts.push_back(key);
                f.nContract = it->second;
            }
            bool shown = OrderFactsShown(f, ctx);
            if (shown) {
                if (visible.size() < reuse.contracts.size())
                    visible.resize(reuse.contracts.size(), -1);
                signed char& v = visible[static_cast<std::size_t>(f.nContract)];
                if (v < 0)
                    v = InfoContractVisible(m, reuse.contracts[static_cast<std::size_t>(f.nContract)].data()) ? 1 : 0;
                shown = v == 1;
            }
            if (!shown) {
                reuse.given[k] = 0;
                continue;
            }
            const std::uint64_t stamp = reuse.stamps[k];
            pg.keys.push_back(static_cast<long>(k));
            pg.stamps.push_back(stamp);
            if (!o) {
                pg.rows.emplace_back();
                continue;
            }
            reuse.given[k] = stamp;
            pg.rows.push_back(
                OrderRow(*o, OrderStatusWord(o->cStatus), accountTexts(static_cast<std::size_t>(f.nAccount))));
        }
        if (from == 0)
            return true;
        to = from;
        auto tOrd = t.ReadOrders();
        const CRecordArray<TRADEORDER>& arr = tOrd->m_arrOrder;
        // records removed or moved since the first run: no index is sure to keep its record
        if (arr.LogEpoch() != epoch)
            return false;
        TakeOrdersRun(reuse, arr, to < kOrdersRun ? 0 : to - kOrdersRun, to, ctx, !logged, copies);
    }
}

void BuildOrders(INFOPAGE& pg, CTradeCore& t, ITradeMarket& m, const INFOCONTEXT& ctx, INFOREUSE* reuse)
{
    const AccountCopy acc = CopyAccounts(t);
    // what the rows show of the accounts, made when the first row is formatted: a refill that
    // formats none (nothing changed) allocates nothing more than the page
    std::vector<AccountTexts> accTexts;
    auto accountTexts = [&](std::size_t i) -> const AccountTexts& {
        if (accTexts.empty())
            accTexts = OrderAccountTexts(pg.columns, acc, ctx);
        return accTexts[i];
    };
    const LocalZoneScope zone; // the rows' times, thousands of them, under one look at TZ
    if (reuse) {
        // a table that lost records while it was read starts over, at last under one lock
        for (int attempt = 0;; ++attempt) {
            if (BuildKeptOrders(pg, t, m, ctx, *reuse, acc, accountTexts, attempt >= 2))
                return;
            pg.rows.clear();
            pg.keys.clear();
            pg.stamps.clear();
            // no index keeps its record
            const std::uint64_t next = reuse->nNext;
            reuse->Clear();
            reuse->nNext = next;
        }
    }
    // a full build copies the orders into storage kept from the last one: a day's orders are
    // megabytes, which a fresh vector would take from the system again on every refill
    thread_local std::vector<TRADEORDER> s_copy;
    std::vector<TRADEORDER>& copy = s_copy;
    copy.clear();
    {
        auto tOrd = t.ReadOrders();
        t.ForgetStaleCancelHolds();
        const CRecordArray<TRADEORDER>& arr = tOrd->m_arrOrder;
        if (arr.GetSize())
            copy.assign(&arr[0], &arr[0] + arr.GetSize());
    }
    pg.rows.reserve(copy.size());
    pg.keys.reserve(copy.size());
    // a day's orders come in runs of one contract: its lookup is asked once per run
    BYTE lastKey[9] = {};
    bool lastVisible = false, looked = false;
    for (std::size_t k = copy.size(); k-- > 0;) {
        const TRADEORDER& o = copy[k];
        const TRADEACCOUNT* a = acc.Find(o.acc);
        if (!a)
            continue;
        const ORDERSTATUSWORD sw = OrderStatusWord(o.cStatus);
        if ((ctx.nOrderFilter == 1 && !sw.bCancellable) || (ctx.nOrderFilter == 2 && sw.bCancellable))
            continue;
        if (!looked || std::memcmp(lastKey, o.key, 9) != 0) {
            std::memcpy(lastKey, o.key, 9);
            lastVisible = RecordVisible(m, o);
            looked = true;
        }
        if (!lastVisible)
            continue;
        pg.rows.push_back(OrderRow(o, sw, accountTexts(static_cast<std::size_t>(a - acc.a.data()))));
        pg.keys.push_back(static_cast<long>(k));
    }
}

void BuildFills(INFOPAGE& pg, CTradeCore& t, ITradeMarket& m, const INFOCONTEXT& ctx)
{
    const AccountCopy acc = CopyAccounts(t);
    const std::vector<TRADEDEAL> deals = CopyTable(t.ReadFills()->m_arrDeal);
    AddRowsNewestFirst(pg, acc, deals, [&](RowBuilder& r, const TRADEDEAL& d, std::size_t, const TRADEACCOUNT& a) {
        int c = -1;
        if (!RecordVisible(m, d, &c))
            return false;
        const BYTE dec = m.DecimalsCode(c);
        r.Set(0, Int(d.dwFillNo));
        r.Set(1, Text(d.szCode));
        r.Set(2, DirectionWord(d.bFlags), (d.bFlags & OF_SELL) ? CC_BLUE : CC_RED);
        r.Set(3, OffsetWord(d.bFlags));
        r.Set(4, FormatCellPrice(d.dPrice, dec));
        r.Set(5, Int(d.nVolume));
        r.Set(6, FormatCellTime(d.dwTime));
        r.Set(7, Int(d.dwOrderNo));
        r.Set(8, OrderHedgeWord(d.bFlags));
        AccountCells(r, 9, a, ctx, true);
        return true;
    });
}

void BuildTriggers(INFOPAGE& pg, CTradeCore& t, ITradeMarket& m, const INFOCONTEXT& ctx)
{
    const AccountCopy acc = CopyAccounts(t);
    const std::vector<TRIGGERORDER> trig = CopyTable(t.ReadOrders()->m_arrTrigger);
    AddRowsNewestFirst(pg, acc, trig, [&](RowBuilder& r, const TRIGGERORDER& tr, std::size_t k, const TRADEACCOUNT& a) {
        const TRADEORDER& o = tr.o;
        if (!RecordVisible(m, o))
            return false;
        r.Set(0, Int(static_cast<long long>(k) + 1));
        r.Set(1, Text(o.szCode));
        r.Set(2, DirectionWord(o.bFlags));
        r.Set(3, tr.bMode == 2 ? "持仓" : OffsetWord(o.bFlags));
        r.Set(4, TriggerStateWord(tr));
        r.Set(5, Int(o.nVolume));
        r.Set(6, FormatCellPrice(o.dPrice, o.bDecimals));
        r.Set(7, NonZeroPrice(o.dFillPrice, o.bDecimals));
        r.Set(8, NonZeroInt(o.dwOrderNo));
        r.Set(9, NonZeroPrice(tr.dTrigger, o.bDecimals));
        if (o.bCond & CF_STOPLOSS)
            r.Set(10, FormatCellPrice(o.dStopLoss, o.bDecimals));
        if (o.bCond & CF_TAKEPROFIT)
            r.Set(11, FormatCellPrice(o.dTakeProfit, o.bDecimals));
        if (o.bCond & CF_TRAIL)
            r.Set(12, FormatCellPrice(o.dTrail, o.bDecimals));
        r.Set(13, NonZeroPrice(tr.dClosePrice, o.bDecimals));
        r.Set(14, NonZeroInt(tr.dwCloseOrderNo));
        AccountCells(r, 15, a, ctx, false);
        return true;
    });
}

void BuildParked(INFOPAGE& pg, CTradeCore& t, const INFOCONTEXT& ctx)
{
    const AccountCopy acc = CopyAccounts(t);
    const std::vector<TRADEORDER> parked = CopyTable(t.ReadOrders()->m_arrParked);
    AddRowsNewestFirst(pg, acc, parked, [&](RowBuilder& r, const TRADEORDER& o, std::size_t, const TRADEACCOUNT& a) {
        r.Set(0, o.bDone == '1' ? "1" : "0");
        r.Set(1, Text(o.szCode));
        r.Set(2, DirectionWord(o.bFlags));
        r.Set(3, OffsetWord(o.bFlags));
        r.Set(4, FormatCellPrice(o.dPrice, o.bDecimals));
        r.Set(5, Int(o.nVolume));
        r.Set(6, ConditionWord(o.bTimeCond));
        r.Set(7, StopCell(o, true));
        r.Set(8, StopCell(o, false));
        if (o.bCond & CF_TRAIL)
            r.Set(9, FormatCellPrice(o.dTrail, o.bDecimals));
        r.Set(10, OrderHedgeWord(o.bFlags));
        AccountCells(r, 11, a, ctx, false);
        return true;
    });
}

void BuildArbs(INFOPAGE& pg, CTradeCore& t, const INFOCONTEXT& ctx)
{
    static const char* const kOffsets[] = {"开-开", "平-平", "平今-平今", "平-平今", "平今-平"};
    const AccountCopy acc = CopyAccounts(t);
    const std::vector<ARBORDER> arbs = CopyTable(t.ReadOrders()->m_arrArb);
    AddRowsNewestFirst(pg, acc, arbs, [&](RowBuilder& r, const ARBORDER& a, std::size_t k, const TRADEACCOUNT& ac) {
        const BYTE dec = a.bDecimals;
        r.Set(0, Int(static_cast<long long>(k) + 1));
        r.Set(1, Text(a.leg[0].szCode) + "*" + Int(a.leg[0].nLots) + "-" + Text(a.leg[1].szCode) + "*" +
                     Int(a.leg[1].nLots));
        r.Set(2, a.bDirection == 0 ? "买-卖" : "卖-买");
        r.Set(3, Int(a.nUnits));
        r.Set(4, a.bOffsetKind < 5 ? kOffsets[a.bOffsetKind] : "");
        if (a.bFlags & CF_TRIGGER)
            r.Set(5, FormatCellPrice(a.dLimit, dec));
        r.Set(6, NonZeroPrice(a.dStopLoss, dec));
        r.Set(7, NonZeroPrice(a.dTakeProfit, dec));
        r.Set(8, NonZeroPrice(a.dTrail, dec));
        if (a.adOpenFill[0] != 0 && a.adOpenFill[1] != 0)
            r.Set(9, FormatCellPrice(a.dOpenDiff, dec));
        if (a.adCloseFill[0] != 0 && a.adCloseFill[1] != 0)
            r.Set(10, FormatCellPrice(a.adCloseFill[0] - a.adCloseFill[1], dec));
        r.Set(11, ArbStateWord(a));
        r.Set(12, NonZeroInt(a.adwOpenNo[0]));
        r.Set(13, NonZeroInt(a.adwOpenNo[1]));
        r.Set(14, NonZeroInt(a.adwCloseNo[0]));
        r.Set(15, NonZeroInt(a.adwCloseNo[1]));
        AccountCells(r, 16, ac, ctx, false);
        return true;
    });
}

// A cell as the sort compares it: as a number when it reads as one, else as its text.
struct SORTKEY {
    bool bNumber = false;
    double dValue = 0;
    std::string_view text;
};
SORTKEY SortKeyOf(std::string_view text)
{
    SORTKEY k;
    k.text = text;
    if (text.empty())
        return k;
    const std::string s(text); // strtod reads up to a NUL
    char* end = nullptr;
    k.dValue = std::strtod(s.c_str(), &end);
    k.bNumber = end && *end == 0;
    return k;
}
// numbers before texts and empty cells, numbers by value, texts by their bytes
bool SortLess(const SORTKEY& a, const SORTKEY& b)
{
    if (a.bNumber && b.bNumber)
        return a.dValue < b.dValue;
    if (a.bNumber != b.bNumber)
        return a.bNumber;
    return a.text < b.text;
}

// Whether two rows show the same texts in the same colours: their packed blocks are alike.
bool SameRow(const INFOROW& a, const INFOROW& b) { return a == b; }

} // namespace

std::vector<INFOCOLUMN> InfoPageColumns(int page, bool brokerVolumes)
{
    switch (page == IP_TWOLIST ? IP_POSITIONS : page) {
    case IP_FUNDS:
        return Cols(kFunds);
    case IP_POSITIONS: {
        auto v = Cols(kPositions);
        if (brokerVolumes)
            v[3].strHeader = "今可用";
        return v;
    }
    case IP_ORDERS:
        return Cols(kOrders);
    case IP_FILLS:
        return Cols(kFills);
    case IP_TRIGGERS:
        return Cols(kTriggers);
    case IP_PARKED:
        return Cols(kParked);
    case IP_ARBS:
        return Cols(kArbs);
    default:
        return {};
    }
}

INFOCOLUMNPOS InfoColumnPositions(int page)
{
    INFOCOLUMNPOS p;
    switch (page == IP_TWOLIST ? IP_POSITIONS : page) {
    case IP_FUNDS:
        p.wWeight = 15;
        break;
    case IP_POSITIONS:
        p.wContract = 0;
        p.wFloat = 6;
        p.wOptionFirst = 12;
        p.wOptionEnd = 16;
        p.wAccount = 16;
        p.wPositionStop = 19;
        break;
    case IP_ORDERS:
        p.wOrderNo = 0;
        p.wBatch = 9;
        p.wOrderStop = 11;
        p.wAccount = 18;
        break;
    default:
        break;
    }
    return p;
}

bool InfoContractVisible(ITradeMarket& m, const BYTE* key9, int* contract)
{
    if (key9[0] < 48 || key9[0] > 63)
        return false;
    // found by its key: a cached index gone stale with a rebuilt code table must not hide a live
    // position; a contract that left the table is not shown
    BYTE k[9];
    std::memcpy(k, key9, 9);
    const int c = m.FindContract(k);
    if (c < 0)
        return false;
    if (contract)
        *contract = c;
    return true;
}

INFOCELL IntrinsicValueCell(const TRADEOPTIONINFO& o, long long under)
{
    INFOCELL c;
    c.bColor = CC_NORMAL;
    if (!o.bHasUnderlying)
        return c;
    const int d = static_cast<int>(o.bOptionDecimals) - static_cast<int>(o.bUnderDecimals);
    if (d < 0 || d > 3 || under == 0)
        return c;
    static const long long kPow[] = {1, 10, 100, 1000};
    const long long price = under * kPow[d];
    const long long v = o.bPut ? o.nStrike - price : price - o.nStrike;
    const int digits = DecimalsDigits(o.bOptionDecimals);
    const double scale = PriceDecimalsToScale(o.bOptionDecimals);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(v) / scale);
    c.strText = BoundCellText(buf, true);
    c.bColor = SignCode(static_cast<double>(v));
    return c;
}

INFOPAGE BuildInfoPage(CTradeCore& t, ITradeMarket& m, int page, const INFOCONTEXT& ctx)
{
    return BuildInfoPage(t, m, page, ctx, nullptr);
}

void INFOROW::Assign(const INFOCELL* cells, std::size_t n)
{
    n = std::min<std::size_t>(n, 0xFFFF);
    if (n == 0) {
        m_data.clear();
        return;
    }
    // sized once, then written in place: a page of thousands of rows packs every one of them
    std::size_t texts = 0, coloured = 0;
    for (std::size_t i = 0; i < n; ++i) {
        texts += std::min<std::size_t>(cells[i].strText.size(), 0xFFFF);
        coloured += cells[i].bColor != 0;
    }
    const std::size_t ends = texts <= 0xFF ? 1 : texts <= 0xFFFF ? 2 : 4;
    // most rows colour two or three of their cells: those are listed, not a byte for every cell
    const bool sparse = n <= 0x100 && 1 + 2 * coloured < n;
    BYTE form = ends == 4 ? kEnds4 : ends == 2 ? kEnds2 : 0;
    if (sparse)
        form |= kSparseColors;
    m_data.resize(3 + (sparse ? 1 + 2 * coloured : n) + ends * n + texts);
    char* p = m_data.data();
    auto put = [&p](std::size_t v, std::size_t width) {
        for (std::size_t k = 0; k < width; ++k, v >>= 8)
            *p++ = static_cast<char>(v & 0xFF);
    };
    put(form, 1);
    put(n, 2);
    if (sparse) {
        put(coloured, 1);
        for (std::size_t i = 0; i < n; ++i)
            if (cells[i].bColor) {
                put(i, 1);
                put(cells[i].bColor, 1);
            }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            *p++ = static_cast<char>(cells[i].bColor);
    }
    std::size_t end = 0;
    if (ends == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            end += cells[i].strText.size();
            *p++ = static_cast<char>(end);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            end += std::min<std::size_t>(cells[i].strText.size(), 0xFFFF);
            put(end, ends);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t len = std::min<std::size_t>(cells[i].strText.size(), 0xFFFF);
        std::memcpy(p, cells[i].strText.data(), len);
        p += len;
    }
}

std::string_view INFOROW::Text(std::size_t i) const
{
    const std::size_t n = size(), width = EndsWidth(), ends = EndsAt();
    const std::size_t texts = ends + width * n;
    const std::size_t from = i ? Load(ends + width * (i - 1), width) : 0;
    return std::string_view(m_data).substr(texts + from, Load(ends + width * i, width) - from);
}

BYTE INFOROW::Color(std::size_t i) const
{
    if (!(static_cast<BYTE>(m_data[0]) & kSparseColors))
        return static_cast<BYTE>(m_data[3 + i]);
    const std::size_t coloured = Load(3, 1);
    for (std::size_t k = 0; k < coloured; ++k)
        if (Load(4 + 2 * k, 1) == i)
            return static_cast<BYTE>(m_data[5 + 2 * k]);
    return 0;
}

INFOPAGE BuildInfoPage(CTradeCore& t, ITradeMarket& m, int page, const INFOCONTEXT& ctx, INFOREUSE* reuse)
{
    INFOPAGE pg;
    pg.nPage = page == IP_TWOLIST ? IP_POSITIONS : page;
    pg.columns = InfoPageColumns(pg.nPage);
    pg.pos = InfoColumnPositions(pg.nPage);
    switch (pg.nPage) {
    case IP_FUNDS:
        BuildFunds(pg, t, ctx);
        break;
    case IP_POSITIONS:
        BuildPositions(pg, t, m, ctx);
        break;
    case IP_ORDERS:
        BuildOrders(pg, t, m, ctx, reuse);
        break;
    case IP_FILLS:
        BuildFills(pg, t, m, ctx);
        break;
    case IP_TRIGGERS:
        BuildTriggers(pg, t, m, ctx);
        break;
    case IP_PARKED:
        BuildParked(pg, t, ctx);
        break;
    case IP_ARBS:
        BuildArbs(pg, t, ctx);
        break;
    default:
        break;
    }
    return pg;
}

CInfoList::FILLRESULT CInfoList::Fill(const INFOPAGE& page) { return Take(page, nullptr); }

CInfoList::FILLRESULT CInfoList::Fill(INFOPAGE&& page) { return Take(page, &page); }

CInfoList::FILLRESULT CInfoList::Take(const INFOPAGE& page, INFOPAGE* owned)
{
    // a row given anew is copied, or moved over from a page the caller gave away
    auto give = [owned](INFOROW& to, std::size_t src, const INFOROW& row) {
        if (owned)
            to = std::move(owned->rows[src]);
        else
            to = row;
    };
    FILLRESULT r;
    const std::size_t n = page.rows.size();
    const std::size_t old = m_rows.size();
    // a stamped row without cells keeps the list's own row of its key: where each key stood
    const bool stamped = page.stamps.size() == n && page.keys.size() == n;
    // the rows from `from` on are the same records in the same places: each is rewritten when given
    // anew (a stamped page) or when it changed
    auto rewriteFrom = [&](std::size_t from) {
        for (std::size_t i = from; i < n; ++i) {
            if (stamped && page.rows[i].empty())
                continue;
            if (SameRow(m_rows[i], page.rows[i])) {
                // a page given away lets go of a row it need not keep while the row is at hand
                if (owned)
                    KeepSpareRow(owned->rows[i]);
                continue;
            }
            give(m_rows[i], i, page.rows[i]);
            r.aChanged[i] = 1;
            ++r.nRewritten;
        }
    };
    // unsorted, the same records in the same places: each row stays where it is, rewritten when
    // given anew (a stamped page) or when it changed
    if (m_nSortColumn < 0 && n == old && page.keys.size() == n &&
        std::equal(m_keys.begin(), m_keys.end(), page.keys.begin())) {
        r.aChanged.assign(n, 0);
        rewriteFrom(0);
        m_nDrawnPage = page.nPage;
        return r;
    }
    // unsorted, records new at the top and the others the same records in the same places: the new
    // rows go in front, the others are rewritten where they changed (a new order costs its own row,
    // not a pass that moves every row)
    const std::size_t added = n > old ? n - old : 0;
    if (m_nSortColumn < 0 && added > 0 && old > 0 && page.keys.size() == n &&
        std::equal(m_keys.begin(), m_keys.end(), page.keys.begin() + static_cast<std::ptrdiff_t>(added)) &&
        std::none_of(page.rows.begin(), page.rows.begin() + static_cast<std::ptrdiff_t>(added),
                     [stamped](const INFOROW& row) { return stamped && row.empty(); })) {
        r.nInsertedTop = added;
        r.aChanged.assign(n, 0);
        m_rows.insert(m_rows.begin(), added, INFOROW{});
        m_keys.insert(m_keys.begin(), page.keys.begin(), page.keys.begin() + static_cast<std::ptrdiff_t>(added));
        for (std::size_t i = 0; i < added; ++i) {
            give(m_rows[i], i, page.rows[i]);
            r.aChanged[i] = 1;
            ++r.nAppended;
        }
        rewriteFrom(added);
        m_nDrawnPage = page.nPage;
        return r;
    }
    // the first fill of an unsorted list takes the page's rows as they stand: the list's first show
    // of a day's orders builds no second row array beside the page's
    if (old == 0 && m_nSortColumn < 0 && page.keys.size() == n &&
        std::none_of(page.rows.begin(), page.rows.end(),
                     [stamped](const INFOROW& row) { return stamped && row.empty(); })) {
        r.aChanged.assign(n, 1);
        r.nAppended = n;
        if (owned) {
            m_rows = std::move(owned->rows);
            m_keys = std::move(owned->keys);
        } else {
            m_rows = page.rows;
            m_keys = page.keys;
        }
        m_nDrawnPage = page.nPage;
        return r;
    }
    std::vector<long> at;
    if (stamped) {
        long most = -1;
        for (long k : m_keys)
            most = std::max(most, k);
        at.assign(static_cast<std::size_t>(most + 1), -1);
        for (std::size_t i = 0; i < old; ++i)
            if (m_keys[i] >= 0)
                at[static_cast<std::size_t>(m_keys[i])] = static_cast<long>(i);
    }
    static const INFOROW kNoRow;
    auto kept = [&](std::size_t i) -> long {
        const long key = page.keys[i];
        return key >= 0 && static_cast<std::size_t>(key) < at.size() ? at[static_cast<std::size_t>(key)] : -1;
    };
    auto rowAt = [&](std::size_t i) -> const INFOROW& {
        if (!stamped || !page.rows[i].empty())
            return page.rows[i];
        const long k = kept(i);
        return k >= 0 ? m_rows[static_cast<std::size_t>(k)] : kNoRow;
    };
    // the page's rows in the order shown: as built, or by the last sort column
    std::vector<std::size_t> idx(n);
    for (std::size_t i = 0; i < n; ++i)
        idx[i] = i;
    // sorted, with none of the rows given anew and the same records: the order stands
    bool keepOrder = stamped && m_nSortColumn >= 0 && n == old;
    for (std::size_t i = 0; keepOrder && i < n; ++i)
        keepOrder = page.rows[i].empty() && kept(i) >= 0;
    if (keepOrder) {
        for (std::size_t i = 0; i < n; ++i)
            idx[static_cast<std::size_t>(kept(i))] = i;
    } else if (m_nSortColumn >= 0) {
        SortOrder(idx, rowAt);
    }
    // the newest records come first: rows new at the top go in front of the rows shown, so that
    // the rows kept compare equal where they stand and are not rewritten
    std::size_t top = 0;
    if (n > old && old > 0) {
        top = n - old;
        for (std::size_t i = 0; i < old && top; ++i)
            if (page.keys[idx[top + i]] != m_keys[i])
                top = 0;
    }
    r.nInsertedTop = top;
    r.aChanged.assign(n, 0);
    // rows rewritten in place where they changed, appended after; the rest cut. A funds page without
    // accounts is cut to its header like any other page, so no logged-out account lingers. A row
    // kept moves over from where it stood; each old row is taken by its own key only.
    std::vector<INFOROW> rows(n);
    std::vector<long> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t src = idx[i];
        const INFOROW& row = page.rows[src];
        const long key = page.keys[src];
        const bool ownRow = stamped && row.empty();
        // the row shown here before
        const std::size_t was = i >= top && i - top < old ? i - top : old;
        const bool same = was < old && m_keys[was] == key && (ownRow || SameRow(m_rows[was], row));
        keys[i] = key;
        if (same) {
            rows[i] = std::move(m_rows[was]);
            continue;
        }
        if (ownRow) {
            const long k = kept(src);
            if (k >= 0)
                rows[i] = std::move(m_rows[static_cast<std::size_t>(k)]);
            else
                r.bMissing = true;
        } else {
            give(rows[i], src, row);
        }
        ++(i >= top && i < old + top ? r.nRewritten : r.nAppended);
        r.aChanged[i] = 1;
    }
    if (old + top > n)
        r.nCut = old + top - n;
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    m_nDrawnPage = page.nPage;
    return r;
}

void CInfoList::Sort(int column, bool ascending)
{
    m_nSortColumn = column;
    m_bAscending = ascending;
    Resort();
}

template <class RowAt>
void CInfoList::SortOrder(std::vector<std::size_t>& idx, RowAt rowAt) const
{
    // each cell read once: a sort compares every row many times
    const std::size_t col = static_cast<std::size_t>(m_nSortColumn);
    std::vector<SORTKEY> keys(idx.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        const INFOROW& row = rowAt(i);
        keys[i] = SortKeyOf(col < row.size() ? row.Text(col) : std::string_view());
    }
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        return m_bAscending ? SortLess(keys[a], keys[b]) : SortLess(keys[b], keys[a]);
    });
}

void CInfoList::Resort()
{
    if (m_nSortColumn < 0 || m_rows.empty())
        return;
    std::vector<std::size_t> idx(m_rows.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    SortOrder(idx, [&](std::size_t i) -> const INFOROW& { return m_rows[i]; });
    std::vector<INFOROW> rows;
    std::vector<long> keys;
    rows.reserve(idx.size());
    keys.reserve(idx.size());
    for (std::size_t i : idx) {
        rows.push_back(std::move(m_rows[i]));
        keys.push_back(m_keys[i]);
    }
    m_rows = std::move(rows);
    m_keys = std::move(keys);
}

long CInfoList::FindKey(long key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key)
            return static_cast<long>(i);
    return -1;
}

CInfoColumnMemory::LAYOUT& CInfoColumnMemory::For(int page, std::size_t columns)
{
    LAYOUT& l = m_a[page >= 0 && page < 8 ? (page == IP_TWOLIST ? IP_POSITIONS : page) : 0];
    if (l.order.size() != columns)
        l.order.clear();
    if (l.widths.size() != columns)
        l.widths.clear();
    if (l.hidden.size() != columns)
        l.hidden.assign(columns, false);
    return l;
}

void CInfoColumnMemory::HideColumn(int page, std::size_t columns, int column)
{
    LAYOUT& l = For(page, columns);
    if (column >= 0 && static_cast<std::size_t>(column) < columns)
        l.hidden[static_cast<std::size_t>(column)] = true;
}

void CInfoColumnMemory::ShowAllColumns(int page, std::size_t columns)
{
    For(page, columns).hidden.assign(columns, false);
}

bool CInfoRefreshLimit::Allow(DWORD now, bool enabled)
{
    if (!enabled)
        return true;
    const DWORD e = now - m_dwMark;
    m_dwMark = now;
    // the timer follows up even a refill that ran, so the last change of a burst is always drawn
    m_bPending = true;
    return e >= kInterval;
}

bool CInfoRefreshLimit::TimerDue(DWORD now)
{
    if (!m_bPending || now - m_dwMark < kInterval)
        return false;
    m_bPending = false;
    m_dwMark = m_dwLastTimer = now;
    return true;
}
