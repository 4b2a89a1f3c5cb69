/*
 * Builds the trade bar's list pages as plain strings: each page case names its columns and widths,
 * copies its table's records under that table's lock, then formats the copies after the lock is
 * released. The account column comes from InvestorOf, which takes the account lock on its own for
 * each row, so it is never held together with the position, order or fill lock. Each row's key is
 * its record's index in the copied table. Orders and fills are listed last to first, and the other
 * pages in table order.
 */
#include "trading/TradeBarPages.h"

#include "platform/core/Codec.h"

#include <cstdio>
#include <ctime>

namespace {

// Formats with "%.*f", so the precision comes from the argument: Num(1234.567) gives "1234.57" and
// Num(7.0, 0) gives "7".
std::string Num(double v, int decimals = 2)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}
std::string Int(long v) { return std::to_string(v); }
// A zero time leaves the cell empty; any other value is taken as seconds since the epoch and shown
// as local HH:MM:SS through localtime_r.
std::string Clock(DWORD t)
{
    if (!t)
        return "";
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}
std::string Side(BYTE flags) { return (flags & OF_SELL) ? "卖" : "买"; }
// The close-today bit is tested before the close bit, so flags carrying both show 平今; flags with
// neither show 开仓.
std::string Offset(BYTE flags) { return (flags & OF_CLOSETODAY) ? "平今" : (flags & OF_CLOSE) ? "平仓" : "开仓"; }
// N is deduced from the field's array type, so the whole fixed-width field is handed to
// FieldToUtf8 without relying on a terminator.
template <std::size_t N>
std::string Code(const char (&f)[N])
{
    return FieldToUtf8(f, N);
}

// The investor ids by account id, read under the account lock.
std::string InvestorOf(CTradeTables& t, ACCOUNTREF ref)
{
    // Each call takes and releases the account lock on its own, so callers must not already hold
    // it.
    TradeLock lk(t.m_arrAccount.m_mtx);
    WORD i = t.m_arrAccount.FindAccountById(ref);
    // A 0xFFFF index from FindAccountById is treated as not found, and the row's account cell is
    // left empty.
    return i == 0xFFFF ? std::string() : FieldText(t.m_arrAccount[i].szInvestor);
}

} // namespace

// Several status characters share one text (both cancel outcomes show 已撤, for example), and any
// character not listed shows 未知.
const char* OrderStatusText(char c)
{
    switch (c) {
    case OrderStatus::NotSent:
        return "未发";
    case OrderStatus::Sent:
        return "已发出";
    case OrderStatus::WaitEnter:
    case OrderStatus::Entering:
        return "正报";
    case OrderStatus::Queued:
        return "已报";
    case OrderStatus::Unconfirmed:
        return "未确认";
    case OrderStatus::Held:
        return "暂存";
    case OrderStatus::Partial:
        return "部分成交";
    case OrderStatus::Filled:
        return "全部成交";
    case OrderStatus::PartCancelled:
        return "部成部撤";
    case OrderStatus::CancelSent:
        return "撤单已发";
    case OrderStatus::SysCancelled:
    case OrderStatus::Cancelled:
    case OrderStatus::CancelledUnsent:
        return "已撤";
    case OrderStatus::Refused:
        return "拒绝";
    case OrderStatus::NotSendable:
    case OrderStatus::Erroneous:
        return "错单";
    default:
        return "未知";
    }
}

// A page number without a case, 4 among them, returns a page with no columns, rows or keys.
TRADEPAGE BuildTradePage(CTradeTables& t, int page, int orderFilter)
{
    TRADEPAGE p;
    // Pushes each name and its width together, so columns and widths always have the same length.
    auto cols = [&](std::initializer_list<std::pair<const char*, int>> c) {
        for (auto& [name, w] : c) {
            p.columns.push_back(name);
            p.widths.push_back(w);
        }
    };
    switch (page) {
    case 0: {
        cols({{"帐号", 90},
              {"名称", 80},
              {"上日结存", 100},
              {"可用资金", 100},
              {"平仓盈亏", 80},
              {"持仓盈亏", 80},
              {"保证金", 90},
              {"冻结", 80},
              {"手续费", 70},
              {"动态权益", 100},
              {"风险度", 60},
              {"状态", 60}});
        // The records are copied while the lock is held and formatted only after the inner scope
        // ends, which keeps the lock short.
        std::vector<TRADEACCOUNT> a;
        {
            TradeLock lk(t.m_arrAccount.m_mtx);
            for (std::size_t i = 0; i < t.m_arrAccount.GetSize(); ++i)
                a.push_back(t.m_arrAccount[i]);
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            const TRADEACCOUNT& r = a[i];
            // Margin and frozen cells are each the sum of two fields, and risk gets a "%"
            // appended. Login bit 1 is tested first, so a record with both bits set shows 已登录, and
            // one with neither shows 登录中.
            p.rows.push_back({FieldText(r.szInvestor), FieldToUtf8(r.szName, sizeof r.szName), Num(r.dPreBalance),
                              Num(r.dAvailable), Num(r.dCloseProfit), Num(r.dPositionProfit),
                              Num(r.dMargin1 + r.dMargin2), Num(r.dFrozen1 + r.dFrozen2), Num(r.dCommission),
                              Num(r.dEquity), Num(r.fRisk) + "%",
                              (r.bLogin & 1)   ? "已登录"
                              : (r.bLogin & 2) ? "断开"
                                               : "登录中"});
            // The key is the record's index in the copy, which matches the table's index at the
            // moment of the copy.
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    case 1: {
        cols({{"帐号", 90},
              {"合约", 80},
              {"买持", 50},
              {"买均价", 80},
              {"卖持", 50},
              {"卖均价", 80},
              {"今买", 50},
              {"今卖", 50},
              {"最新价", 80},
              {"持仓盈亏", 90}});
        std::vector<TRADEPOSITION> v;
        {
            TradeLock lk(t.m_mtxPos);
            for (std::size_t i = 0; i < t.m_arrPosition.GetSize(); ++i)
                v.push_back(t.m_arrPosition[i]);
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            const TRADEPOSITION& r = v[i];
            // Flat positions are skipped, so keys can have gaps: if position 1 has no lots, the
            // keys run 0, 2, 3.
            if (r.nLong == 0 && r.nShort == 0)
                continue;
            p.rows.push_back({InvestorOf(t, r.acc), Code(r.szCode), Int(r.nLong), Num(r.dLongOpen), Int(r.nShort),
                              Num(r.dShortOpen), Int(r.nLongToday), Int(r.nShortToday), Num(r.dLast), Num(r.dProfit)});
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    case 2: {
        cols({{"帐号", 90},
              {"委托号", 70},
              {"合约", 80},
              {"买卖", 40},
              {"开平", 50},
              {"价格", 80},
              {"委托", 50},
              {"成交", 50},
              {"状态", 80},
              {"时间", 70}});
        std::vector<TRADEORDER> v;
        {
            TradeLock lk(t.m_mtxOrder);
            for (std::size_t i = 0; i < t.m_arrOrder.GetSize(); ++i)
                v.push_back(t.m_arrOrder[i]);
        }
        // Walks from the end, so the newest order comes first while its key still holds the
        // original index.
        for (std::size_t i = v.size(); i-- > 0;) {
            const TRADEORDER& r = v[i];
            // An order counts as cancellable only if it is neither final nor unsent. Filter 1
            // keeps only those, filter 2 keeps only the rest, and any other value keeps every
            // order.
            const bool cancellable = !IsFinalStatus(r.cStatus) && r.cStatus != OrderStatus::NotSent;
            if ((orderFilter == 1 && !cancellable) || (orderFilter == 2 && cancellable))
                continue;
            // A price of zero is shown as 市价 instead of a number.
            p.rows.push_back({InvestorOf(t, r.acc), Int(static_cast<long>(r.dwOrderNo)), Code(r.szCode), Side(r.bFlags),
                              Offset(r.bFlags), r.dPrice == 0 ? "市价" : Num(r.dPrice), Int(r.nVolume), Int(r.nFilled),
                              OrderStatusText(r.cStatus), Clock(r.dwTime)});
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    case 3: {
        cols({{"帐号", 90},
              {"成交号", 70},
              {"合约", 80},
              {"买卖", 40},
              {"开平", 50},
              {"价格", 80},
              {"手数", 50},
              {"委托号", 70},
              {"时间", 70}});
        std::vector<TRADEDEAL> v;
        {
            TradeLock lk(t.m_mtxTrade);
            for (std::size_t i = 0; i < t.m_arrDeal.GetSize(); ++i)
                v.push_back(t.m_arrDeal[i]);
        }
        // Fills are also listed newest first, each keyed by its own index.
        for (std::size_t i = v.size(); i-- > 0;) {
            const TRADEDEAL& r = v[i];
            p.rows.push_back({InvestorOf(t, r.acc), Int(static_cast<long>(r.dwFillNo)), Code(r.szCode), Side(r.bFlags),
                              Offset(r.bFlags), Num(r.dPrice), Int(r.nVolume), Int(static_cast<long>(r.dwOrderNo)),
                              Clock(r.dwTime)});
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    case 5: {
        cols({{"帐号", 90},
              {"合约", 80},
              {"买卖", 40},
              {"开平", 50},
              {"触发价", 80},
              {"条件", 60},
              {"手数", 50},
              {"状态", 60}});
        std::vector<TRIGGERORDER> v;
        {
            TradeLock lk(t.m_mtxOrder);
            for (std::size_t i = 0; i < t.m_arrTrigger.GetSize(); ++i)
                v.push_back(t.m_arrTrigger[i]);
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            const TRIGGERORDER& r = v[i];
            // A nonzero direction shows ≥. The cancelled bit is tested before the finished bit, so
            // a trigger with both shows 已撤.
            p.rows.push_back({InvestorOf(t, r.o.acc), Code(r.o.szCode), Side(r.o.bFlags), Offset(r.o.bFlags),
                              Num(r.dTrigger), r.bDirection ? "≥" : "≤", Int(r.o.nVolume),
                              (r.bState & TS_CANCELLED)  ? "已撤"
                              : (r.bState & TS_FINISHED) ? "已触发"
                                                         : "监控中"});
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    case 6: {
        cols({{"帐号", 90}, {"合约", 80}, {"买卖", 40}, {"开平", 50}, {"价格", 80}, {"手数", 50}, {"时间", 70}});
        std::vector<TRADEORDER> v;
        {
            TradeLock lk(t.m_mtxOrder);
            for (std::size_t i = 0; i < t.m_arrParked.GetSize(); ++i)
                v.push_back(t.m_arrParked[i]);
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            const TRADEORDER& r = v[i];
            // Parked orders show their send time, not the order time used on the orders page.
            p.rows.push_back({InvestorOf(t, r.acc), Code(r.szCode), Side(r.bFlags), Offset(r.bFlags), Num(r.dPrice),
                              Int(r.nVolume), Clock(r.dwSendTime)});
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    case 7: {
        cols({{"帐号", 90}, {"合约一", 80}, {"合约二", 80}, {"方向", 50}, {"价差", 80}, {"手数", 50}, {"状态", 60}});
        std::vector<ARBORDER> v;
        {
            TradeLock lk(t.m_mtxOrder);
            for (std::size_t i = 0; i < t.m_arrArb.GetSize(); ++i)
                v.push_back(t.m_arrArb[i]);
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            const ARBORDER& r = v[i];
            // A nonzero direction shows 卖. IsDone alone decides between 结束 and 监控中.
            p.rows.push_back({InvestorOf(t, r.acc), Code(r.leg[0].szCode), Code(r.leg[1].szCode),
                              r.bDirection ? "卖" : "买", Num(r.dLimit), Int(r.nUnits),
                              r.IsDone() ? "结束" : "监控中"});
            p.keys.push_back(static_cast<long>(i));
        }
        break;
    }
    default:
        break;
    }
    return p;
}
