/*
 * Turns clicks, menu commands and keys on the trade bar's info lists (positions, orders, triggers,
 * parked orders, arbitrage orders, funds) into engine calls on m_core and dialogs or sends on
 * m_bar. Each action first finds the row's record again from the INFOROWREF the list kept, copying
 * it out under the table's read lock. It then asks the user and checks the account with that lock
 * released, and finally hands m_core the copy or a comparer against it, posting a TN_* table
 * change after a change. Each position fills two list rows, so a row key halved is the table index
 * and its low bit picks the sell side. The free functions map pages to menus, menus to items, keys
 * to hotkeys and positions to per-group summary lines.
 */
#include "trading/TradeInfoActions.h"
#include "trading/TradeQuestions.h"

#include "platform/core/String.h"
#include "platform/core/Codec.h"
#include "platform/core/Resource.h"
#include "trading/StopSettings.h"
#include "trading/TradeLimits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The account's investor id as UTF-8; FindOrder and FindPosition compare it with the row's account
// text.
std::string Investor(const TRADEACCOUNT& a) { return FieldToUtf8(a.szInvestor, sizeof a.szInvestor); }
template <std::size_t N>
std::string Code(const char (&f)[N])
{
    // The whole array length is passed, so the conversion is bounded by the field's size whatever
    // N is.
    return FieldToUtf8(f, N);
}

// Tells the order a row showed from a different order that took its slot meanwhile; status and
// price are not compared, so the same order after a fill or a status change still matches.
bool SameOrderRecord(const TRADEORDER& a, const TRADEORDER& b)
{
    return std::memcmp(a.key, b.key, 7) == 0 && a.acc.wId == b.acc.wId && a.dwOrderNo == b.dwOrderNo &&
           a.bFlags == b.bFlags && a.nVolume == b.nVolume;
}

// The trigger's state is not compared, so a trigger that was cancelled or finished since the row
// was drawn still counts as the same one.
bool SameTrigger(const TRIGGERORDER& a, const TRIGGERORDER& b)
{
    return std::memcmp(a.o.key, b.o.key, 7) == 0 && a.o.acc.wId == b.o.acc.wId && a.dwStoreTime == b.dwStoreTime &&
           a.o.bFlags == b.o.bFlags && a.bMode == b.bMode;
}

// The legs are compared bytewise as a whole array, not field by field.
bool SameArb(const ARBORDER& a, const ARBORDER& b)
{
    return a.acc.wId == b.acc.wId && a.dwStoreTime == b.dwStoreTime && std::memcmp(a.leg, b.leg, sizeof a.leg) == 0;
}

} // namespace

bool CTradeInfoActions::AccountOf(ACCOUNTREF ref, TRADEACCOUNT& a, WORD* index)
{
    // CopyAccount answers 0xFFFF when the reference names no account; index is only written on
    // success and may be null.
    const WORD i = m_core.CopyAccount(ref, a);
    if (i == 0xFFFF)
        return false;
    if (index)
        *index = i;
    return true;
}

// row.nKey is the order table index. The record is copied inside the block so the orders lock is
// released before the accounts are read. Success needs the row's account and number texts to still
// match, e.g. a row that showed order 1234 fails once the slot holds order 1235.
bool CTradeInfoActions::FindOrder(const INFOROWREF& row, TRADEORDER& o, TRADEACCOUNT& a)
{
    {
        auto tOrd = m_core.ReadOrders();
        if (!tOrd->m_arrOrder.IsValid(row.nKey))
            return false;
        o = tOrd->m_arrOrder[static_cast<std::size_t>(row.nKey)];
    }
    if (!AccountOf(o.acc, a))
        return false;
    return row.strAccount == Investor(a) && row.strNumber == std::to_string(o.dwOrderNo);
}

bool CTradeInfoActions::FindPosition(const INFOROWREF& row, TRADEPOSITION& p, TRADEACCOUNT& a, long* index)
{
    if (row.nKey < 0)
        return false;
    // A position belongs to the row when its account's investor id and its contract code equal the
    // row's texts.
    const auto isRows = [&](const TRADEPOSITION& q) {
        return AccountOf(q.acc, a) && row.strAccount == Investor(a) && row.strNumber == Code(q.szCode);
    };
    // the position where the list saw it; if the table moved since (a query's answer came between),
    // it is found again by its account and contract (the accounts' lock comes after the positions')
    auto tPos = m_core.ReadPositions();
    const auto& t = tPos->m_arrPosition;
    // Copies the found position out while the positions lock is still held and reports its table
    // index.
    const auto take = [&](long k) {
        p = t[static_cast<std::size_t>(k)];
        if (index)
            *index = k;
        return true;
    };
    // Two rows per position: row key 7 names position 3, its sell side; row key 6 names its buy
    // side.
    const long seen = row.nKey / 2;
    if (t.IsValid(seen) && isRows(t[static_cast<std::size_t>(seen)]))
        return take(seen);
    // The slot already tried is skipped; the first other match wins, and false means the position
    // is gone.
    for (long k = 0; t.IsValid(k); ++k)
        if (k != seen && isRows(t[static_cast<std::size_t>(k)]))
            return take(k);
    return false;
}

// IP_TWOLIST is handled as the positions page. Only a double click passes the column; a single
// click passes -1, so no column-specific action runs. On orders a double click passes mode 0 and a
// single click mode 1, the cancel path. Triggers, parked and arbitrage rows always get mode 0; for
// parked rows that sends the order. Other pages answer None.
InfoActionResult CTradeInfoActions::OnListAction(int page, const INFOROWREF& row, int column, bool dblClick,
                                                 const INFOCONTEXT& ctx)
{
    switch (page == IP_TWOLIST ? IP_POSITIONS : page) {
    case IP_POSITIONS:
        return PositionAction(row, dblClick ? column : -1, ctx);
    case IP_ORDERS:
        OrderAction(row, dblClick ? column : -1, dblClick ? 0 : 1);
        return InfoActionResult::Done;
    case IP_TRIGGERS:
        TriggerAction(row.nKey, 0);
        return InfoActionResult::Done;
    case IP_PARKED:
        ParkedAction(row.nKey, 0);
        return InfoActionResult::Done;
    case IP_ARBS:
        ArbAction(row.nKey, 0);
        return InfoActionResult::Done;
    default:
        return InfoActionResult::None;
    }
}

// mode 0 chooses by the double-clicked column, 1 cancels, 2 reprices; mode 0 falls back to
// cancelling when no column action applies.
void CTradeInfoActions::OrderAction(const INFOROWREF& row, int column, int mode)
{
    TRADEORDER o;
    TRADEACCOUNT a;
    if (!FindOrder(row, o, a))
        return;
    const std::size_t index = static_cast<std::size_t>(row.nKey);
    const INFOCOLUMNPOS cp = InfoColumnPositions(IP_ORDERS);
    // The batch column reprices only while the row's batch text still equals the record's (empty
    // for no batch); an order without a batch passes 0x0FFFFFF1 in place of 0.
    if (mode == 0 && column == cp.wBatch) {
        const std::string batch = o.dwBatch ? std::to_string(o.dwBatch) : std::string();
        if (row.strBatch == batch)
            m_bar.RepriceFailedOrders(o.dwBatch ? o.dwBatch : 0x0FFFFFF1, o, index);
        return;
    }
    // The three stop columns edit stops only for a filled opening order whose stop is not made
    // yet; any other order falls through to cancelling.
    if (mode == 0 && column >= cp.wOrderStop && column < cp.wOrderStop + 3) {
        if (o.cStatus == OrderStatus::Filled && !(o.bFlags & (OF_CLOSE | OF_CLOSETODAY)) &&
            !(o.bLinkKind & LK_STOPMADE)) {
            m_core.EditStops(static_cast<long>(index), o, false,
                             [this](CStopSettingsModel& m) { return m_bar.RunStopDialog(m); });
            return;
        }
        mode = 1;
    }
    if (mode == 0)
        mode = 1;
    if (mode == 1) {
        if (o.cStatus == OrderStatus::Held) {
            // held for the opening: it never reached the exchange, so it is dropped here
            if (m_set.bUnsentCancelConfirm && m_core.Host().Ask(OrderQuestion(TradeQuestion::CancelUnsent, o, &a)) != 1)
                return;
            // The held order is removed only while its slot still holds the same record; false
            // leaves the list without a change notice.
            if (!m_core.CancelHeldOrder(index, [&o](const TRADEORDER& cur) { return SameOrderRecord(cur, o); }))
                return;
            m_core.PostTableChange(TN_ORDERS);
            m_bar.PostFrame(0x48D, 330, 100);
            return;
        }
        // the row still shows this order: from here on the cancel names it by its key
        ORDERKEY key;
        {
            // Re-read because the lock was dropped while the account was checked; if the slot now
            // holds another record nothing is cancelled. The key is taken under the lock and the
            // cancel sent after it is released.
            auto tOrd = m_core.ReadOrders();
            if (!tOrd->m_arrOrder.IsValid(row.nKey) || !SameOrderRecord(tOrd->m_arrOrder[index], o))
                return;
            key = CTradeCore::OrderKey(tOrd->m_arrOrder[index]);
        }
        m_core.CancelOrder(key, false);
        return;
    }
    // The reprice gets a fresh copy taken under the lock, so fields SameOrderRecord ignores, such
    // as status, are current.
    if (mode == 2) {
        {
            auto tOrd = m_core.ReadOrders();
            if (!tOrd->m_arrOrder.IsValid(row.nKey) || !SameOrderRecord(tOrd->m_arrOrder[index], o))
                return;
            o = tOrd->m_arrOrder[index];
        }
        m_bar.RepriceFailedOrders(0, o, index);
    }
}

// Builds an order closing one side of the position; false when the side holds nothing. A side with
// today's lots on an exchange with close-today closes only those, e.g. long 5 with 2 today gives
// close-today 2; otherwise the whole side closes, giving close 5. Bit 0x04 of the hedge flag makes
// it a hedge order. A sell is priced at bid 1 and a buy at ask 1; without a quote the price stays
// as NewTradeOrder left it.
bool CTradeInfoActions::PrepareClose(const TRADEPOSITION& p, bool sellRow, TRADEORDER& o)
{
    o = NewTradeOrder();
    std::memcpy(o.key, p.key, 10);
    o.acc = p.acc;
    o.cExchange = p.cExchange;
    std::memcpy(o.szCode, p.szCode, sizeof o.szCode);
    // a buy row is closed by selling, a sell row by buying
    const bool closeSell = !sellRow;
    const LONG today = sellRow ? p.nShortToday : p.nLongToday;
    const LONG all = sellRow ? p.nShort : p.nLong;
    if (today != 0 && HasCloseToday(p.cExchange)) {
        o.bFlags = static_cast<BYTE>((closeSell ? OF_SELL : 0) | OF_CLOSETODAY);
        o.nVolume = today;
    } else {
        o.bFlags = static_cast<BYTE>((closeSell ? OF_SELL : 0) | OF_CLOSE);
        o.nVolume = all;
    }
    if (p.bHedge & 0x04)
        o.bFlags |= OF_HEDGE;
    // FindContract takes a writable key whose cached index it may rewrite, so it gets a local copy
    // of the key's first 9 bytes.
    BYTE key9[9];
    std::memcpy(key9, p.key, 9);
    ITradeMarket& m = m_core.Market();
    const int c = m.FindContract(key9);
    TRADEQUOTE q;
    if (c >= 0 && m.GetQuote(c, q))
        o.dPrice = closeSell ? q.dBid1 : q.dAsk1;
    o.bDecimals = c >= 0 ? m.DecimalsCode(c) : 0;
    return o.nVolume > 0;
}

// A single click (column -1) skips every column action and goes to closing. The contract index is
// looked up once and serves the stop, option and close paths.
InfoActionResult CTradeInfoActions::PositionAction(const INFOROWREF& row, int column, const INFOCONTEXT& ctx)
{
    TRADEPOSITION p;
    TRADEACCOUNT a;
    long index = -1;
    if (!FindPosition(row, p, a, &index))
        return InfoActionResult::None;
    const bool sellRow = (row.nKey & 1) != 0;
    const INFOCOLUMNPOS cp = InfoColumnPositions(IP_POSITIONS);
    ITradeMarket& m = m_core.Market();
    BYTE key9[9];
    std::memcpy(key9, p.key, 9);
    const int contract = m.FindContract(key9);

    // rec describes the side for the stop editor; for keys whose first byte is 48 or 51 its
    // nCancelTime field carries the side's today volume.
    if (column >= cp.wPositionStop && column < cp.wPositionStop + 3) {
        TRADEORDER rec = NewTradeOrder();
        std::memcpy(rec.key, p.key, 10);
        rec.acc = p.acc;
        rec.cExchange = p.cExchange;
        std::memcpy(rec.szCode, p.szCode, sizeof rec.szCode);
        rec.bFlags = sellRow ? OF_SELL : 0;
        rec.nVolume = sellRow ? p.nShort : p.nLong;
        if (p.key[0] == 48 || p.key[0] == 51)
            rec.nCancelTime = sellRow ? p.nShortToday : p.nLongToday;
        rec.bDecimals = contract >= 0 ? m.DecimalsCode(contract) : 0;
        // The position's stop link is 1-based into the trigger table (link 3 is trigger 2); it is
        // reused only for a mode-2 trigger on the same contract and side, and then keeps the
        // position's current volume and today figure.
        const SHORT link = sellRow ? p.nShortStop : p.nLongStop;
        bool linked = false;
        {
            auto tOrd = m_core.ReadOrders();
            if (link > 0 && static_cast<std::size_t>(link) <= tOrd->m_arrTrigger.GetSize()) {
                const TRIGGERORDER& t = tOrd->m_arrTrigger[static_cast<std::size_t>(link - 1)];
                if (t.bMode == 2 && std::memcmp(t.o.key, p.key, 7) == 0 && t.o.IsSell() == sellRow) {
                    const LONG vol = rec.nVolume, today = rec.nCancelTime;
                    rec = t.o;
                    rec.nVolume = vol;
                    rec.nCancelTime = today;
                    rec.nRelated = static_cast<SHORT>(link - 1);
                    linked = true;
                }
            }
        }
        // a new stop's defaults stand off the last price the row shows; before the contract's first
        // quote, off the position's holding price (never off nothing)
        if (!linked) {
            TRADEQUOTE q;
            double last = p.dLast;
            // The quote's last price wins, then its pre-settlement price, then the row's last
            // price; with none of them above 0, e.g. no quote and a long hold of 3500, the default
            // is 3500.
            if (contract >= 0 && m.GetQuote(contract, q) && (q.dLast != 0 || q.dPreSettle != 0))
                last = q.dLast != 0 ? q.dLast : q.dPreSettle;
            rec.dFillPrice = last > 0 ? last : sellRow ? p.dShortHold : p.dLongHold;
        }
        // A result of 0 or more is a trigger index, stored as the 1-based link n + 1; -200 stores
        // link 0; any other result leaves the link unchanged.
        const int n = m_core.EditStops(-1, rec, true, [this](CStopSettingsModel& d) { return m_bar.RunStopDialog(d); });
        if (n == -200 || n >= 0) {
            m_core.LinkPositionStop(index, p, sellRow, n == -200 ? 0 : static_cast<SHORT>(n + 1));
        }
        return InfoActionResult::Done;
    }

    TRADEOPTIONINFO opt;
    // Exercise is offered only on a buy row with long volume, in the option columns, when the
    // context can report option info for the contract.
    if (column >= cp.wOptionFirst && column < cp.wOptionEnd && !sellRow && p.nLong > 0 && ctx.fnOption &&
        contract >= 0 && ctx.fnOption(contract, opt)) {
        std::string vol;
        // For keys whose first byte is 48 the volume text splits today's lots from older ones;
        // other keys show the whole long volume.
        if (p.key[0] == 48) {
            const LONG older = p.nLong - p.nLongToday;
            if (p.nLongToday && older)
                vol = FormatText("今仓:%d 昨仓:%d", static_cast<int>(p.nLongToday), static_cast<int>(older));
            else if (p.nLongToday)
                vol = FormatText("今仓:%d", static_cast<int>(p.nLongToday));
            else
                vol = FormatText("昨仓:%d", static_cast<int>(older));
        } else {
            vol = FormatText("持仓:%d", static_cast<int>(p.nLong));
        }
        const std::string text =
            FormatText("%s, %s\r\n\r\n到期日:%d", Code(p.szCode).c_str(), vol.c_str(), opt.nExpiry);
        const int r = m_bar.Confirm3("行权操作", text, "执行", "放弃", "宣告撤单");
        // Free lots are long minus frozen minus exercise-frozen, computed in long long, e.g. 10 -
        // 2 - 3 = 5. Answer 1 needs free lots; answer 2 needs long minus frozen to differ from the
        // exercise-frozen lots and free lots not negative; answer 4 needs exercise-frozen lots.
        const long long avail = static_cast<long long>(p.nLong) - p.nLongFrozen - p.nExecFrozen;
        if (r == 1 && avail > 0)
            m_bar.SendExecOrder(p, '1');
        else if (r == 2 && static_cast<long long>(p.nLong) - p.nLongFrozen != p.nExecFrozen && avail >= 0)
            m_bar.SendExecOrder(p, '2');
        else if (r == 4 && p.nExecFrozen > 0)
            m_bar.SendExecOrder(p, 100);
        return InfoActionResult::Done;
    }

    // Clicking the float column with more than one account asks the caller for the group summary;
    // with one account it goes on to closing.
    if (column >= 0 && column == cp.wFloat) {
        auto tAcc = m_core.ReadAccounts();
        if (tAcc->m_arrAccount.GetSize() > 1)
            return InfoActionResult::GroupSummary;
    }

    TRADEORDER o;
    if (!PrepareClose(p, sellRow, o))
        return InfoActionResult::None;
    // The quick-close setting decides between sending at once and opening the order dialog with
    // the prepared order.
    if (m_set.bQuickClose)
        m_bar.QuickClose(o);
    else
        m_bar.OpenOrderDialog(o);
    return InfoActionResult::Done;
}

// key is the trigger table index; the dialog text numbers it from 1. mode 0 asks, 1 cancels, 2
// modifies, and the two close menu ids execute it by hand or at market.
void CTradeInfoActions::TriggerAction(long key, int mode)
{
    TRIGGERORDER t;
    {
        auto tOrd = m_core.ReadOrders();
        if (!tOrd->m_arrTrigger.IsValid(key))
            return;
        t = tOrd->m_arrTrigger[static_cast<std::size_t>(key)];
    }
    const std::size_t i = static_cast<std::size_t>(key);
    const std::string text = FormatText("触发单号:%d", static_cast<int>(key + 1));
    // the cancelled bit changes only while the record is the one the row showed and still unfinished
    auto setCancelled = [&](bool on) {
        if (!m_core.SetTriggerCancelled(
                i, [&t](const TRIGGERORDER& cur) { return SameTrigger(cur, t); }, on))
            return;
        m_core.PostTableChange(TN_TRIGGERS);
    };
    // Only a trigger neither cancelled nor finished can be cancelled, modified or executed.
    if (!(t.bState & (TS_CANCELLED | TS_FINISHED))) {
        if (mode == 0)
            mode = m_bar.Confirm3("Velmar触发单", text, "撤单", "修改");
        if (mode == 1)
            setCancelled(true);
        else if (mode == 2) {
            m_bar.OpenTriggerModifyDialog(i);
            // The change is posted after the modify dialog returns, whatever the dialog did.
            m_core.PostTableChange(TN_TRIGGERS);
        } else if (mode == ID_TRIGGER_CLOSE_BY_HAND || mode == ID_TRIGGER_CLOSE_AT_MARKET)
            m_bar.ExecuteTrigger(i, mode == ID_TRIGGER_CLOSE_AT_MARKET ? 1 : 0);
        return;
    }
    // A cancelled, unfinished trigger can be restored, but only from a click (mode 0); finished
    // triggers take no action.
    if ((t.bState & TS_CANCELLED) && !(t.bState & TS_FINISHED) && mode == 0) {
        if (m_bar.Confirm3("Velmar触发单恢复", text, "恢复") == 1)
            setCancelled(false);
    }
}

// mode 1 removes the parked order; any other mode sends it after the optional confirmation and a
// link check on its account.
void CTradeInfoActions::ParkedAction(long key, int mode)
{
    TRADEORDER o;
    {
        auto tOrd = m_core.ReadOrders();
        if (!tOrd->m_arrParked.IsValid(key))
            return;
        o = tOrd->m_arrParked[static_cast<std::size_t>(key)];
    }
    if (mode == 1) {
        // The removal gets the copy taken under the lock; false posts nothing.
        if (!m_core.RemoveParkedOrder(static_cast<std::size_t>(key), o))
            return;
        m_core.PostTableChange(TN_PARKED);
        return;
    }
    TRADEACCOUNT a;
    WORD ai = 0xFFFF;
    if (!AccountOf(o.acc, a, &ai))
        return;
    if (m_set.bParkedSendConfirm && m_core.Host().Ask(OrderQuestion(TradeQuestion::SendParked, o, &a)) != 1)
        return;
    // Any nonzero answer from the link check stops the send.
    if (m_core.CheckLink(ai) != 0)
        return;
    // The send is given a comparer, so a slot that now holds another parked order is not sent.
    m_core.SendParkedOrder(static_cast<std::size_t>(key),
                           [&o](const TRADEORDER& cur) { return SameOrderRecord(cur, o); });
}

// Finished arbitrage orders are ignored. An answer other than 1 or 2 returns without a change
// notice; a cancel posts one only when the slot still held the same arbitrage order.
void CTradeInfoActions::ArbAction(long key, int mode)
{
    ARBORDER a;
    {
        auto tOrd = m_core.ReadOrders();
        if (!tOrd->m_arrArb.IsValid(key))
            return;
        a = tOrd->m_arrArb[static_cast<std::size_t>(key)];
    }
    if (a.IsDone())
        return;
    if (mode == 0)
        mode = m_bar.Confirm3("Velmar套利", FormatText("套利单号:%d", static_cast<int>(key + 1)), "撤单", "修改");
    if (mode == 1) {
        if (!m_core.CancelArbOrder(static_cast<std::size_t>(key),
                                   [&a](const ARBORDER& cur) { return SameArb(cur, a); }))
            return;
    } else if (mode == 2) {
        m_bar.OpenArbModifyDialog(static_cast<std::size_t>(key));
    } else {
        return;
    }
    m_core.PostTableChange(TN_ARBS);
}

void CTradeInfoActions::CancelBatch(const INFOROWREF& row)
{
    TRADEORDER o;
    TRADEACCOUNT a;
    // An order without a batch (0) cancels nothing.
    if (FindOrder(row, o, a) && o.dwBatch != 0)
        m_bar.CancelOrdersBy(0, o.dwBatch);
}

void CTradeInfoActions::CancelGroup(const INFOROWREF& row)
{
    TRADEORDER o;
    TRADEACCOUNT a;
    // An account in group 0 cancels nothing.
    if (FindOrder(row, o, a) && a.nGroup != 0)
        m_bar.CancelOrdersBy(a.nGroup, 0);
}

void CTradeInfoActions::RepriceBatch(const INFOROWREF& row)
{
    TRADEORDER o;
    TRADEACCOUNT a;
    if (!FindOrder(row, o, a))
        return;
    // Repricing by batch needs a batch number; without one the user only gets a message box.
    if (o.dwBatch == 0) {
        m_bar.MessageBox("不能按批号改价下单!");
        return;
    }
    m_bar.RepriceFailedOrders(o.dwBatch, o, static_cast<std::size_t>(row.nKey));
}

bool CTradeInfoActions::SetOrderFilter(int command, int& filter)
{
    // The command is taken as an offset from ID_FILTER_ALL_ORDERS and must be 0 to 2, e.g.
    // ID_FILTER_ALL_ORDERS + 1 gives filter 1. Out of range or unchanged returns false and posts
    // nothing.
    const int f = command - ID_FILTER_ALL_ORDERS;
    if (f < 0 || f > 2 || f == filter)
        return false;
    filter = f;
    m_core.PostTableChange(TN_ORDERS);
    return true;
}

// Rolls one side of a position: the close order from PrepareClose is tagged LS_ROLL with the
// chosen target contract and sent; the list offers the product's tradable contracts other than the
// position's own.
void CTradeInfoActions::Roll(const INFOROWREF& row)
{
    TRADEPOSITION p;
    TRADEACCOUNT a;
    if (!FindPosition(row, p, a))
        return;
    const bool sellRow = (row.nKey & 1) != 0;
    TRADEORDER o;
    if (!PrepareClose(p, sellRow, o))
        return;
    ITradeMarket& m = m_core.Market();
    BYTE key9[9];
    std::memcpy(key9, p.key, 9);
    const int own = m.FindContract(key9);
    if (own < 0)
        return;
    std::vector<ROLLCANDIDATE> cands;
    for (const ROLLCANDIDATE& c : m_bar.ProductContracts(own))
        if (c.nContract != own && c.bTradable)
            cands.push_back(c);
    if (cands.empty())
        return;
    std::vector<std::string> names;
    for (const ROLLCANDIDATE& c : cands)
        names.push_back(c.strName);
    const int pick = m_bar.SelectFromList("请选择移仓新合约", names);
    if (pick < 0 || static_cast<std::size_t>(pick) >= cands.size())
        return;
    const int target = cands[static_cast<std::size_t>(pick)].nContract;
    // ContractByIndex fills the first 7 bytes; the target index goes into bytes 7 and 8 in the
    // machine's byte order and byte 9 stays 0 from the initializer.
    BYTE key10[10] = {};
    std::string code;
    if (!m.ContractByIndex(target, key10, code))
        return;
    const WORD ti = static_cast<WORD>(target);
    std::memcpy(key10 + 7, &ti, 2);
    // The quote subscription is resent only when the target was newly added to the extra quote
    // keys.
    if (m.AddExtraQuoteKey(key10))
        m.ResubscribeQuotes();
    o.bLinkState = LS_ROLL;
    o.nRollTarget = static_cast<SHORT>(target);
    m_core.AppendAndSendOrder(o);
}

void CTradeInfoActions::QuickSelfHedge(const INFOROWREF& row, const INFOCONTEXT& ctx)
{
    TRADEPOSITION p;
    TRADEACCOUNT a;
    if (!FindPosition(row, p, a))
        return;
    // Only keys whose first byte is 48 or 51 qualify, and the contract must report option info
    // that has an underlying.
    if (p.key[0] != 48 && p.key[0] != 51)
        return;
    BYTE key9[9];
    std::memcpy(key9, p.key, 9);
    const int c = m_core.Market().FindContract(key9);
    TRADEOPTIONINFO opt;
    if (c < 0 || !ctx.fnOption || !ctx.fnOption(c, opt) || !opt.bHasUnderlying)
        return;
    const bool sellRow = (row.nKey & 1) != 0;
    const std::string text = FormatText("%s, %s\r\n%s, 到期日 %d", sellRow ? "履约方期货自对冲" : "期权自对冲",
                                        Code(p.szCode).c_str(), HedgeFlagLongText(p.bHedge), opt.nExpiry);
    long v = 0;
    if (!m_bar.AskNumber("期权自对冲申请", "自对冲手数:", text, v))
        return;
    // Lot counts outside 1 to 4999 are dropped without a message.
    if (v < 1 || v > 4999)
        return;
    WORD ai = 0xFFFF;
    if (!AccountOf(p.acc, a, &ai))
        return;
    m_bar.SendOptionSelfClose(p, sellRow, ai, static_cast<LONG>(v));
}

// cur is the selected account index; past the end it is reset to 0, e.g. 3 accounts and cur 5 give
// 0, so the dialogs always get a valid account.
void CTradeInfoActions::OptionSelfClose(int command, WORD& cur)
{
    std::size_t n;
    {
        auto tAcc = m_core.ReadAccounts();
        n = tAcc->m_arrAccount.GetSize();
    }
    // without a logged-in account there is nobody to ask for
    if (n == 0)
        return;
    if (cur >= n)
        cur = 0;
    if (command == ID_SELF_CLOSE_REQUEST)
        m_bar.OptionSelfCloseDialog(cur);
    else if (command == ID_SELF_CLOSE_QUERY)
        m_bar.QueryOptionSelfClose(cur);
}

// Positions are copied under the lock, and account groups are read after it is released; a
// position whose account is gone counts in group 0. The price is the quote's last, else its
// pre-settlement price, else 0.
std::vector<GROUPSUMMARYLINE> CTradeInfoActions::GroupSummary()
{
    std::vector<TRADEPOSITION> pos;
    {
        auto tPos = m_core.ReadPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i)
            pos.push_back(tPos->m_arrPosition[i]);
    }
    std::vector<int> groups;
    for (const TRADEPOSITION& p : pos) {
        TRADEACCOUNT a;
        groups.push_back(AccountOf(p.acc, a) ? a.nGroup : 0);
    }
    ITradeMarket& m = m_core.Market();
    return SummarizePositionsByGroup(pos, groups, [&m](const TRADEPOSITION& p) {
        BYTE key9[9];
        std::memcpy(key9, p.key, 9);
        const int c = m.FindContract(key9);
        TRADEQUOTE q;
        if (c < 0 || !m.GetQuote(c, q))
            return 0.0;
        return q.dLast != 0 ? q.dLast : q.dPreSettle;
    });
}

void CTradeInfoActions::MarkParkedRows(const std::vector<long>& checked) { m_core.MarkParkedOrders(checked); }

bool CTradeInfoActions::MinusPressed(DWORD now)
{
    // A second press within 3 seconds of the one before, e.g. at 100 then 102 but not 100 then
    // 103, cancels with both arguments 0. A clock that went back does not count. Each press
    // restarts the window, so three quick presses cancel twice.
    const bool twice = m_dwLastMinus != 0 && now >= m_dwLastMinus && now - m_dwLastMinus < 3;
    m_dwLastMinus = now;
    if (twice)
        m_bar.CancelOrdersBy(0, 0);
    return twice;
}

UINT FundsDoubleClickCommand(int column, long key, std::size_t accounts)
{
    // Keys outside the account table give 0; the weight column gives the weight editor, any other
    // column the account-row command.
    if (key < 0 || static_cast<std::size_t>(key) >= accounts)
        return 0;
    return column == InfoColumnPositions(IP_FUNDS).wWeight ? ID_FUNDS_EDIT_WEIGHT : ID_FUNDS_ACCOUNT_ROW;
}

bool FundsSelectionChanged(long key, std::size_t accounts, WORD& cur)
{
    // The selection is updated only for a valid key that differs from the current one.
    if (key < 0 || static_cast<std::size_t>(key) >= accounts || key == cur)
        return false;
    cur = static_cast<WORD>(key);
    return true;
}

int InfoContextMenu(int page, bool headerRow)
{
    // The header row wins over the page; pages not listed, the parked page among them, get 0.
    if (headerRow)
        return IDR_HEADER_MENU;
    switch (page == IP_TWOLIST ? IP_POSITIONS : page) {
    case IP_FUNDS:
        return IDR_FUNDS_MENU;
    case IP_POSITIONS:
        return IDR_POSITIONS_MENU;
    case IP_ORDERS:
        return IDR_ORDERS_MENU;
    case IP_TRIGGERS:
        return IDR_TRIGGERS_MENU;
    case IP_ARBS:
        return IDR_ARBS_MENU;
    default:
        return 0;
    }
}

std::vector<INFOMENUITEM> InfoMenuItems(int menu)
{
    // Entries with id 0 and empty text sit between item groups. The two display entries of the
    // orders menu both carry ID_SHOW_ACCOUNTS. Unknown menus give an empty list.
    switch (menu) {
    case IDR_ARBS_MENU:
        return {{ID_ORDER_CANCEL, "撤单"}, {ID_ORDER_MODIFY, "修改"}};
    case IDR_ORDERS_MENU:
        return {{ID_ORDER_CANCEL, "单笔撤单"},
                {ID_CANCEL_ALL, "全部撤单"},
                {ID_CANCEL_BATCH, "本批号撤单"},
                {ID_CANCEL_GROUP, "本组撤单"},
                {0, ""},
                {ID_REPRICE_BATCH, "本批号改价下单"},
                {ID_ORDER_MODIFY, "改价下单"},
                {ID_SHOW_ACCOUNTS, "显示全部帐户"},
                {ID_SHOW_ACCOUNTS, "显示组"},
                {0, ""},
                {ID_FILTER_ALL_ORDERS, "显示全部委托单"},
                {ID_FILTER_CANCELLABLE, "显示可撤委托单"},
                {ID_FILTER_DONE, "显示不可撤委托单"}};
    case IDR_TRIGGERS_MENU:
        return {{ID_ORDER_CANCEL, "撤单"},
                {ID_ORDER_MODIFY, "修改"},
                {ID_TRIGGER_CLOSE_BY_HAND, "手动平仓"},
                {ID_TRIGGER_CLOSE_AT_MARKET, "市价平仓"}};
    case IDR_FUNDS_MENU:
        return {{ID_FUNDS_ACCOUNT_ROW, "美元帐户(双击鼠标)"},
                {0, ""},
                {ID_SETTLEMENT_LATEST, "查阅结算单"},
                {ID_SETTLEMENT_BY_DATE, "按日期查阅结算单"},
                {ID_CFMMC_TOKEN, "CFMMC结算单"},
                {0, ""},
                {ID_ACCOUNT_LOGOUT, "帐户退出"},
                {ID_GROUP_LOGOUT, "组退出"},
                {ID_TRADE_EXIT_ALL, "交易退出"},
                {0, ""},
                {ID_PASSWORD_TRADE, "修改交易密码"},
                {ID_PASSWORD_FUNDS, "修改资金密码"},
                {ID_PASSWORD_USD, "修改美元资金密码"},
                {0, ""},
                {ID_FUNDS_EDIT_WEIGHT, "修改权数"},
                {ID_ACCOUNTS_SAVE, "帐户保存"}};
    case IDR_HEADER_MENU:
        return {{ID_HIDE_COLUMN, "隐藏本字段"}, {ID_SHOW_ALL_COLUMNS, "显示全部字段"}};
    case IDR_POSITIONS_MENU:
        return {{ID_GROUP_SUMMARY, "按组汇总"},
                {ID_ROLL_POSITION, "移仓"},
                {0, ""},
                {ID_SELF_CLOSE_REQUEST, "自对冲申请"},
                {ID_QUICK_SELF_HEDGE, "自对冲快捷申请"},
                {ID_SELF_CLOSE_QUERY, "自对冲查询"}};
    default:
        return {};
    }
}

bool MatchOneKeyHotkey(const std::string& keys, int vk)
{
    // Up to the first 6 characters are each a hotkey; a key matches a character's code or that
    // code plus the shift at the same position, e.g. '1' (49) first matches 49 or 97. Empty text
    // never matches.
    static const int kNumpadShift[] = {48, 48, 48, 48, 47, 46};
    for (std::size_t n = 0; n < keys.size() && n < 6; ++n) {
        const int c = static_cast<unsigned char>(keys[n]);
        if (vk == c || vk - c == kNumpadShift[n])
            return true;
    }
    return false;
}

// pos and groups run in parallel: groups[i] is the group of pos[i]. Positions of the same group
// and the same 7-byte contract key make one cluster, giving one line per side with volume. Hold
// and open prices are volume-weighted, e.g. 2 lots at 100 and 3 at 110 give (200 + 330) / 5 = 106.
std::vector<GROUPSUMMARYLINE> SummarizePositionsByGroup(const std::vector<TRADEPOSITION>& pos,
                                                        const std::vector<int>& groups,
                                                        const std::function<double(const TRADEPOSITION&)>& last)
{
    std::vector<GROUPSUMMARYLINE> out;
    std::vector<bool> taken(pos.size(), false);
    std::vector<std::size_t> order(pos.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // groups in ascending order, the table's order within a group
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return groups[a] < groups[b]; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        // A position already added to an earlier cluster is not summed again.
        if (taken[i])
            continue;
        struct Side {
            long long vol = 0, today = 0;
            double hold = 0, open = 0, mark = 0, flt = 0;
        } s[2];
        // Scanning from k covers the cluster's first position itself; earlier entries are already
        // taken or in a lower group.
        for (std::size_t k2 = k; k2 < order.size(); ++k2) {
            const std::size_t j = order[k2];
            if (taken[j] || groups[j] != groups[i] || std::memcmp(pos[j].key, pos[i].key, 7) != 0)
                continue;
            taken[j] = true;
            const TRADEPOSITION& p = pos[j];
            const LONG v[2] = {p.nLong, p.nShort};
            const LONG t[2] = {p.nLongToday, p.nShortToday};
            const double h[2] = {p.dLongHold, p.dShortHold}, o[2] = {p.dLongOpen, p.dShortOpen};
            const double mk[2] = {p.dLongProfit, p.dShortProfit}, fl[2] = {p.dLongFloat, p.dShortFloat};
            for (int sd = 0; sd < 2; ++sd) {
                // A side without volume adds nothing, not even its profit or today figures.
                if (v[sd] <= 0)
                    continue;
                s[sd].hold += h[sd] * v[sd];
                s[sd].open += o[sd] * v[sd];
                s[sd].vol += v[sd];
                s[sd].today += t[sd];
                s[sd].mark += mk[sd];
                s[sd].flt += fl[sd];
            }
        }
        // The price function is called once per cluster, on its first position; a null function
        // gives 0.
        const double lastPrice = last ? last(pos[i]) : 0;
        for (int sd = 0; sd < 2; ++sd) {
            if (s[sd].vol <= 0)
                continue;
            GROUPSUMMARYLINE l;
            l.nGroup = groups[i];
            l.strCode = FieldToUtf8(pos[i].szCode, sizeof pos[i].szCode);
            l.bSell = sd == 1;
            // The long long sums are narrowed through ClampLots before they are stored.
            l.nVolume = ClampLots(s[sd].vol);
            l.nToday = ClampLots(s[sd].today);
            l.dMarkProfit = s[sd].mark;
            l.dFloatProfit = s[sd].flt;
            l.dHoldPrice = s[sd].hold / static_cast<double>(s[sd].vol);
            l.dOpenPrice = s[sd].open / static_cast<double>(s[sd].vol);
            l.dLast = lastPrice;
            out.push_back(l);
        }
    }
    return out;
}
