// Local order monitor: trigger, stop-loss, take-profit, trailing-stop and arbitrage orders,
// watched against the live quotes after every quote push.
#include "trading/TradeCore.h"
#include "trading/TradeLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Tolerance for trigger, stop-loss and take-profit comparisons, so a price that equals its level
// up to floating noise still counts. For example, with dTrigger 3500 and direction 0, a last of
// 3500.0000000000005 still fires. The trailing stops compare without it.
constexpr double kEps = 1e-11;

// Reasons passed to FireTrigger and logged as cHowdo. R_OPEN fires the record's own opening order,
// and the other three send a closing order. Each pass sets at most one of them.
enum : int { R_TRAIL = 1, R_STOPLOSS = 2, R_TAKEPROFIT = 4, R_OPEN = 8 };

// Offsets of the two legs' opening orders by offset kind.
constexpr BYTE kArbOffset[7][2] = {
    {0, 0},
    {OF_CLOSE, OF_CLOSE},
    {OF_CLOSETODAY, OF_CLOSETODAY},
    {OF_CLOSE, OF_CLOSETODAY},
    {OF_CLOSETODAY, OF_CLOSE},
    {OF_CLOSE, 0},
    {OF_CLOSETODAY, 0},
};

// Resolves the 9-byte key to a contract index and reads its quote. It fails when the contract is
// unknown, when no quote is read, or when the quote has a zero stamp or a zero last price. The key
// is a writable buffer, and the arbitrage monitor copies it back into its leg after the call.
bool UsableQuote(ITradeMarket& m, BYTE* key9, int& contract, TRADEQUOTE& q)
{
    contract = m.FindContract(key9);
    if (contract < 0 || !m.GetQuote(contract, q))
        return false;
    return q.wStamp != 0 && q.dLast != 0;
}

} // namespace

// For an exchange without close-today, the price is 0 and the call succeeds. Otherwise the base is
// bid1 for a sell or ask1 for a buy, falling back to last, and it is moved nShfeDots ticks against
// the trader and clamped to whichever limits are positive. For example, a buy with ask1 3500, step
// 1 and nShfeDots 3 gives 3503, which becomes 3502 if the upper limit is 3502. Without a usable
// price step it fails, unless limitFallback is set, in which case the limit price is used.
bool CTradeCore::MarketPrice(char exchange, bool sell, const TRADEQUOTE& q, const TRADEVARIETY* v, bool limitFallback,
                             double& price) const
{
    if (!HasCloseToday(exchange)) {
        price = 0;
        return true;
    }
    if (!v || v->dPriceStep <= 0) {
        if (!limitFallback)
            return false;
        price = sell ? q.dLower : q.dUpper;
        return true;
    }
    double base = sell ? q.dBid1 : q.dAsk1;
    if (base == 0)
        base = q.dLast;
    price = base + (sell ? -1 : 1) * m_set.nShfeDots * v->dPriceStep;
    if (q.dUpper > 0 && price > q.dUpper)
        price = q.dUpper;
    if (q.dLower > 0 && price < q.dLower)
        price = q.dLower;
    return true;
}

// The reason is appended in hex only when reason is not negative and the first part fitted the
// buffer. Callers pass -1 for the logs of trailing-stop moves.
void CTradeCore::TriggerLog(const char* tag, std::size_t index, const TRIGGERORDER& t, double last, int reason)
{
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "%s: Num=%d TriType=%x Zz=%0.2f Zs=%0.2f Hl=%0.2f Zzzs=%0.2f Hq=%0.2f", tag,
                          static_cast<int>(index), t.o.bCond, t.o.dTrail, t.o.dStopLoss, t.o.dTakeProfit,
                          t.o.dTrailStop, last);
    if (reason >= 0 && n > 0 && static_cast<std::size_t>(n) < sizeof buf)
        std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " cHowdo=%x", reason);
    m_host.AppendTriggerLog(buf);
}

// Builds the armed list that MonitorTriggers pre-checks. It skips finished records, mode-1 records
// past state 0, and records in TS_POSSTOP, which is the same test the full path repeats. Each
// entry keeps the contract key, its index in the table, and the fields the quick check reads.
void CTradeCore::RebuildArmed()
{
    auto tOrd = m_t.LockOrders(); // the caller's, re-entered
    auto& table = tOrd->m_arrTrigger;
    m_vecArmed.clear();
    for (std::size_t i = 0; i < table.GetSize(); ++i) {
        const TRIGGERORDER& t = table[i];
        if (t.IsDone() || (t.bMode == 1 && t.bState != 0) || t.bState == TS_POSSTOP)
            continue;
        ARMED a;
        std::memcpy(a.key9, &t.o, 9);
        a.nIndex = i;
        a.wAccount = t.o.acc.wId;
        a.bMode = t.bMode;
        a.bState = t.bState;
        a.bCond = t.o.bCond;
        a.bSell = t.o.IsSell();
        a.bDirection = t.bDirection;
        a.dTrigger = t.dTrigger;
        a.dStopLoss = t.o.dStopLoss;
        a.dTakeProfit = t.o.dTakeProfit;
        m_vecArmed.push_back(a);
    }
    // A stable sort keeps table order within a contract, so records on one contract are picked in
    // the order they were stored.
    std::stable_sort(m_vecArmed.begin(), m_vecArmed.end(),
                     [](const ARMED& x, const ARMED& y) { return std::memcmp(x.key9, y.key9, 7) < 0; });
    m_vecArmedGroups.clear();
    // Splits the sorted list into [from, to) runs that share the first 7 key bytes. For example,
    // keys A, A, B give the runs (0, 2) and (2, 3).
    for (std::size_t i = 0; i < m_vecArmed.size();) {
        std::size_t j = i + 1;
        while (j < m_vecArmed.size() && std::memcmp(m_vecArmed[j].key9, m_vecArmed[i].key9, 7) == 0)
            ++j;
        m_vecArmedGroups.emplace_back(i, j);
        i = j;
    }
    // Both the size and the generation are stored. A size change catches appended records, and a
    // generation change catches records changed in place.
    m_nArmedSize = table.GetSize();
    m_nArmedGen = m_nTriggerGen.load();
}

void CTradeCore::MonitorTriggers()
{
    // One pass under the lock picks the records that may act on this push. It walks a compact list
    // of the armed records, grouped by contract and rebuilt whenever the trigger table changed
    // (every change marks the table for its day file); each contract's quote is read once per push.
    // The picked records then take the full path below, which reads the records themselves.
    std::vector<std::size_t> due;
    {
        auto tOrd = m_t.LockOrders();
        auto& table = tOrd->m_arrTrigger;
        // A new generation or a new table size forces a rebuild before the armed list is read.
        const DWORD gen = m_nTriggerGen.load();
        if (table.GetSize() != m_nArmedSize || gen != m_nArmedGen)
            RebuildArmed();
        // accounts looked up once per push (the last one answers at once)
        WORD lastId = 0;
        bool lastThere = false, haveLast = false;
        std::vector<std::pair<WORD, bool>> accounts;
        // Caches whether each account exists, negative answers included, for this push only. The
        // last id answers directly, then the list of ids already seen, and only then
        // FindAccountById, where 0xFFFF means not found.
        auto accountThere = [&](WORD id) {
            if (haveLast && id == lastId)
                return lastThere;
            bool there = false, known = false;
            for (const auto& x : accounts)
                if (x.first == id) {
                    there = x.second;
                    known = true;
                    break;
                }
            if (!known) {
                ACCOUNTREF r{0, id};
                there = FindAccountById(r) != 0xFFFF;
                accounts.emplace_back(id, there);
            }
            lastId = id;
            lastThere = there;
            haveLast = true;
            return there;
        };
        const ARMED* all = m_vecArmed.data();
        for (const auto& [from, to] : m_vecArmedGroups) {
            // one contract: its quote once
            BYTE key9[9];
            std::memcpy(key9, all[from].key9, 9);
            int c;
            TRADEQUOTE q;
            // Without a usable quote the whole contract group is skipped on this push.
            if (!UsableQuote(m_market, key9, c, q))
                continue;
            const double last = q.dLast;
            for (const ARMED* a = all + from; a < all + to; ++a) {
                bool act;
                // Mode-1 records are picked on every push that has a usable quote, and the full
                // path then sends them at market.
                if (a->bMode == 1) {
                    act = true;
                } else if (a->bState <= 1 && (a->bCond & CF_TRIGGER)) {
                    // Direction 0 fires when the price falls to the trigger or below, and any
                    // other direction fires when it rises to it or above. For example, with
                    // dTrigger 100 and direction 1, a last of 100 fires.
                    act = a->bDirection == 0 ? last <= a->dTrigger + kEps : last >= a->dTrigger - kEps;
                } else if (a->bState == TS_WATCHING) {
                    // For a record whose order buys, take-profit fires at or above its level and
                    // stop-loss at or below; the comparisons are mirrored for a record whose order
                    // sells.
                    if (a->bCond & CF_TRAIL)
                        act = true; // the trailing stop moves with the price
                    else if (!a->bSell)
                        act = ((a->bCond & CF_TAKEPROFIT) && last >= a->dTakeProfit - kEps) ||
                              ((a->bCond & CF_STOPLOSS) && last <= a->dStopLoss + kEps);
                    else
                        act = ((a->bCond & CF_TAKEPROFIT) && last <= a->dTakeProfit + kEps) ||
                              ((a->bCond & CF_STOPLOSS) && last >= a->dStopLoss - kEps);
                } else {
                    act = false;
                }
                if (act && accountThere(a->wAccount))
                    due.push_back(a->nIndex);
            }
        }
    }
    // Indices are visited in ascending order, so the break below is valid: once one index is past
    // the table's end, every later one is too.
    std::sort(due.begin(), due.end());
    bool sent = false; // the orders this pass sent are written once, after the pass
    for (std::size_t i : due) {
        TRIGGERORDER t;
        {
            auto tOrd = m_t.LockOrders();
            if (i >= tOrd->m_arrTrigger.GetSize())
                break;
            // one bit test skips finished records
            if (tOrd->m_arrTrigger[i].IsDone())
                continue;
            // The record is copied so that the quote and price work below run without holding the
            // lock.
            t = tOrd->m_arrTrigger[i];
        }
        // The record may have changed since the pre-pass, so the rules of RebuildArmed are checked
        // again on the fresh copy.
        if ((t.bMode == 1 && t.bState != 0) || t.bState == TS_POSSTOP)
            continue;
        WORD ai = FindAccountById(t.o.acc);
        if (ai == kNoAccount)
            continue;
        BYTE key9[9];
        std::memcpy(key9, &t.o, 9);
        int c;
        TRADEQUOTE q;
        // The quote is read again per record, since the one from the pre-pass is not kept.
        if (!UsableQuote(m_market, key9, c, q))
            continue;
        const TRADEVARIETY* v = m_market.VarietyOf(c);

        // Mode-1 records are sent at market once. This needs a working link (CheckLink returns 0),
        // a variety on close-today exchanges, and a price from MarketPrice without the limit
        // fallback.
        if (t.bMode == 1) {
            if (CheckLink(ai) != 0 || (HasCloseToday(t.o.cExchange) && !v))
                continue;
            double price;
            if (!MarketPrice(t.o.cExchange, t.o.IsSell(), q, v, false, price))
                continue;
            std::size_t oi;
            {
                auto tOrd = m_t.LockOrders();
                // The record is re-checked under the lock. Setting TS_OWNSENT before the send
                // makes every later pass skip it, so it is sent only once.
                if (i >= tOrd->m_arrTrigger.GetSize() || tOrd->m_arrTrigger[i].bState != 0 ||
                    tOrd->m_arrTrigger[i].IsDone())
                    continue;
                TRIGGERORDER& rec = tOrd->m_arrTrigger[i];
                rec.bState = TS_OWNSENT;
                // The new order copies the trigger's order and links back to it by LK_TRIGGER and
                // index i.
                oi = NewOrderRecord();
                TRADEORDER& o = tOrd->m_arrOrder[oi];
                o = rec.o;
                o.dPrice = price;
                o.bLinkKind = LK_TRIGGER;
                o.nLinkIndex = static_cast<SHORT>(i);
                o.bLinkState = TS_OWNSENT;
                o.nRelated = -1;
                // the trigger is on disk as sent before its order leaves
                StoreLocalOrders(TT_TRIGGER);
                SendOrderLocked(oi);
                sent = true;
            }
            // Table-change notices are posted after the lock is released.
            PostTableChange(TN_ORDERS);
            PostTableChange(TN_TRIGGERS);
            continue;
        }

        const bool sell = t.o.IsSell();
        const double last = q.dLast;
        int reason = 0;
        bool trailMoved = false;
        // Same opening test as the pre-pass, now run on the fresh record.
        if (t.bState <= 1 && (t.o.bCond & CF_TRIGGER)) {
            if (t.bDirection == 0 ? last <= t.dTrigger + kEps : last >= t.dTrigger - kEps)
                reason = R_OPEN;
        } else if (t.bState == TS_WATCHING) {
            if ((t.o.bCond & CF_TRAIL) && last != 0) {
                const double dist = t.o.dTrail;
                // On its first watched push the trailing stop is placed dTrail away from the fill
                // price. For example, a buy filled at 100 with a distance of 5 gets a stop of 95.
                // CF_TRAILSTARTED keeps later pushes from resetting it.
                if (!(t.o.bCond & CF_TRAILSTARTED)) {
                    t.o.dTrailStop = sell ? t.o.dFillPrice + dist : t.o.dFillPrice - dist;
                    t.o.bCond |= CF_TRAILSTARTED;
                    trailMoved = true;
                    TriggerLog("ZzMonitorBegin", i, t, last, -1);
                }
                // the trailing stop compares exactly
                if (!sell) {
                    // The stop only ratchets toward the price and never back. With a stop of 95
                    // and a distance of 5, a last of 103 moves the stop to 98, a later 97 leaves
                    // it unchanged, and a later 98 fires.
                    if (last <= t.o.dTrailStop)
                        reason = R_TRAIL;
                    else if (last - dist > t.o.dTrailStop) {
                        t.o.dTrailStop = last - dist;
                        trailMoved = true;
                        TriggerLog("ZzNewZsprice", i, t, last, -1);
                    }
                } else {
                    // Mirror for a sell. A fill at 100 with a distance of 5 starts the stop at
                    // 105, a last of 96 moves it to 101, and any last at or above the stop fires.
                    if (last >= t.o.dTrailStop)
                        reason = R_TRAIL;
                    else if (last + dist < t.o.dTrailStop) {
                        t.o.dTrailStop = last + dist;
                        trailMoved = true;
                        TriggerLog("ZzNewZsprice", i, t, last, -1);
                    }
                }
            }
            // Stop-loss and take-profit are checked only when the trailing stop did not fire.
            if (!reason && (t.o.bCond & (CF_STOPLOSS | CF_TAKEPROFIT))) {
                // take-profit first
                if (!sell) {
                    if ((t.o.bCond & CF_TAKEPROFIT) && last >= t.o.dTakeProfit - kEps)
                        reason = R_TAKEPROFIT;
                    else if ((t.o.bCond & CF_STOPLOSS) && last <= t.o.dStopLoss + kEps)
                        reason = R_STOPLOSS;
                } else {
                    if ((t.o.bCond & CF_TAKEPROFIT) && last <= t.o.dTakeProfit + kEps)
                        reason = R_TAKEPROFIT;
                    else if ((t.o.bCond & CF_STOPLOSS) && last >= t.o.dStopLoss - kEps)
                        reason = R_STOPLOSS;
                }
            }
        }
        // FireTrigger reads the record afresh, so the moved stop and the started flag reach it
        // only through this write. The write is dropped if the record's state changed since the
        // copy.
        if (trailMoved) {
            auto tOrd = m_t.LockOrders();
            if (i < tOrd->m_arrTrigger.GetSize() && tOrd->m_arrTrigger[i].bState == t.bState) {
                tOrd->m_arrTrigger[i].o.dTrailStop = t.o.dTrailStop;
                tOrd->m_arrTrigger[i].o.bCond = t.o.bCond;
                MarkDirty(TT_TRIGGER);
            }
        }
        if (reason) {
            TriggerLog("!!!!Triggered", i, t, last, reason);
            // The call comes first so that a sent flag from an earlier record never short-circuits
            // it.
            sent = FireTrigger(i, reason, q, v) || sent;
        }
    }
    if (sent)
        StoreSentOrders();
}

// Re-reads the record and re-checks the account, link and variety, then, under the lock, confirms
// the state is unchanged. R_OPEN sends the record's own order, and any other reason sends an
// opposite-side closing order: either one order, or the mode-2 split by lots. It returns false on
// every early exit, and true after the orders were handed to SendOrders.
bool CTradeCore::FireTrigger(std::size_t i, int reason, const TRADEQUOTE& q, const TRADEVARIETY* v)
{
    // The trigger table is marked dirty before any check, so even an abandoned fire marks it for
    // its day file.
    MarkDirty(TT_TRIGGER);
    TRIGGERORDER t;
    {
        auto tOrd = m_t.LockOrders();
        if (i >= tOrd->m_arrTrigger.GetSize())
            return false;
        t = tOrd->m_arrTrigger[i];
    }
    if (t.dTrigger < 0 || t.o.dPrice < 0) {
        m_host.ShowTradeMessage("Error: TriggerCheck pos 123!");
        return false;
    }
    WORD ai = FindAccountById(t.o.acc);
    if (ai == kNoAccount || CheckLink(ai) != 0 || (HasCloseToday(t.o.cExchange) && !v))
        return false;

    std::vector<std::size_t> toSend;
    {
        auto tOrd = m_t.LockOrders();
        // If another path moved the record on since the copy, the fire is abandoned.
        if (i >= tOrd->m_arrTrigger.GetSize() || tOrd->m_arrTrigger[i].IsDone() ||
            tOrd->m_arrTrigger[i].bState != t.bState)
            return false;
        TRIGGERORDER& rec = tOrd->m_arrTrigger[i];
        rec.o.dTrailStop = t.o.dTrailStop;
        rec.o.bCond = t.o.bCond;
        if (reason == R_OPEN) {
            double price = rec.o.dPrice;
            // For a price of 0, the price comes from bid1 for a sell or ask1 for a buy, then last,
            // then the trigger price. For example, a buy with ask1 0 and last 3500 is sent at
            // 3500.
            if (price == 0) {
                price = rec.o.IsSell() ? q.dBid1 : q.dAsk1;
                if (price == 0)
                    price = q.dLast;
                if (price == 0)
                    price = rec.dTrigger;
            }
            rec.bState = TS_OWNSENT;
            std::size_t oi = NewOrderRecord();
            TRADEORDER& o = tOrd->m_arrOrder[oi];
            o = rec.o;
            o.dPrice = price;
            o.nRelated = -1;
            toSend.push_back(oi);
        } else {
            // The close takes the side opposite to the record's order, on the close-today offset
            // where the exchange has one and the close offset otherwise.
            const bool closeSell = !rec.o.IsSell();
            double price = 0;
            if (!MarketPrice(rec.o.cExchange, closeSell, q, v, false, price))
                return false;
            TRADEORDER base = NewTradeOrder();
            std::memcpy(&base, &rec.o, 10);
            base.acc = rec.o.acc;
            base.cExchange = rec.o.cExchange;
            std::memcpy(base.szCode, rec.o.szCode, sizeof base.szCode);
            base.bDecimals = rec.o.bDecimals;
            base.nVolume = rec.o.nVolume;
            base.dPrice = price;
            base.bFlags = static_cast<BYTE>((closeSell ? OF_SELL : 0) |
                                            (HasCloseToday(rec.o.cExchange) ? OF_CLOSETODAY : OF_CLOSE));
            rec.bReason = static_cast<BYTE>(reason);
            if (rec.bMode != 2) {
                rec.bState = TS_STOPSENT;
                std::size_t oi = NewOrderRecord();
                tOrd->m_arrOrder[oi] = base;
                toSend.push_back(oi);
            } else {
                // In mode 2, the whole and today's lot counts are taken from the record's
                // dwSendTime and nCancelTime fields. Both must pass LotsInRange before any order
                // is made.
                const LONG whole = static_cast<LONG>(rec.o.dwSendTime);
                const LONG today = rec.o.nCancelTime;
                if (!LotsInRange(whole) || !LotsInRange(today))
                    return false;
                // On close-today exchanges, today's lots close first and the rest close as older
                // lots. For example, whole 5 with today 3 gives 3 lots on close-today and 2 on
                // close. Whole 5 with today 0 gives 5 lots on close, and whole 0 sends nothing.
                if (HasCloseToday(rec.o.cExchange)) {
                    if (whole < 1)
                        return false;
                    if (today > 0) {
                        std::size_t oi = NewOrderRecord();
                        tOrd->m_arrOrder[oi] = base;
                        tOrd->m_arrOrder[oi].nVolume = today;
                        toSend.push_back(oi);
                        if (whole > today) {
                            std::size_t o2 = NewOrderRecord();
                            tOrd->m_arrOrder[o2] = base;
                            tOrd->m_arrOrder[o2].nVolume = whole - today;
                            tOrd->m_arrOrder[o2].bFlags = static_cast<BYTE>((base.bFlags & OF_SELL) | OF_CLOSE);
                            toSend.push_back(o2);
                        }
                    } else {
                        std::size_t oi = NewOrderRecord();
                        tOrd->m_arrOrder[oi] = base;
                        tOrd->m_arrOrder[oi].nVolume = whole;
                        tOrd->m_arrOrder[oi].bFlags = static_cast<BYTE>((base.bFlags & OF_SELL) | OF_CLOSE);
                        toSend.push_back(oi);
                    }
                } else {
                    std::size_t oi = NewOrderRecord();
                    tOrd->m_arrOrder[oi] = base;
                    tOrd->m_arrOrder[oi].nVolume = whole;
                    toSend.push_back(oi);
                }
                // TS_POSSTOP takes the record out of arming and of the full path, so a position
                // stop fires once.
                rec.bState = TS_POSSTOP;
            }
        }
        // Every order sent here links back to the trigger with its new state.
        for (std::size_t oi : toSend) {
            TRADEORDER& o = tOrd->m_arrOrder[oi];
            o.bLinkKind = LK_TRIGGER;
            o.nLinkIndex = static_cast<SHORT>(i);
            o.bLinkState = rec.bState;
        }
        // the trigger is on disk as fired before its orders leave
        StoreLocalOrders(TT_TRIGGER);
        SendOrders(toSend);
    }
    PostTableChange(TN_ORDERS);
    PostTableChange(TN_TRIGGERS);
    return true;
}

// The count is read once per push, so records appended during the pass wait for the next one. Each
// record is copied, both legs' quotes are refreshed, and the open or close is decided on the
// spread. The refreshed fields are then written back, and on firing two leg orders go out under
// the lock.
void CTradeCore::MonitorArbOrders()
{
    std::size_t count;
    {
        auto tOrd = m_t.LockOrders();
        count = tOrd->m_arrArb.GetSize();
    }
    bool sent = false; // the legs this pass sent are written once, after the pass
    for (std::size_t i = 0; i < count; ++i) {
        ARBORDER a;
        {
            auto tOrd = m_t.LockOrders();
            if (i >= tOrd->m_arrArb.GetSize())
                break;
            if (tOrd->m_arrArb[i].IsDone())
                continue;
            a = tOrd->m_arrArb[i];
        }
        WORD ai = FindAccountById(a.acc);
        if (ai == kNoAccount)
            continue;
        TRADEQUOTE q[2];
        const TRADEVARIETY* v[2] = {nullptr, nullptr};
        bool usable = true;
        // The quote and variety references are stored as index plus 1, so 0 means none. If either
        // leg lacks a usable quote, the record is skipped and nothing is written back.
        for (int k = 0; k < 2 && usable; ++k) {
            ARBLEG& l = a.leg[k];
            l.dBid = l.dAsk = 0;
            l.dwQuote = 0;
            l.dwVariety = 0;
            BYTE key9[9];
            std::memcpy(key9, &l, 9);
            int c;
            if (!UsableQuote(m_market, key9, c, q[k])) {
                usable = false;
                break;
            }
            std::memcpy(&l, key9, 9);
            l.dBid = q[k].dBid1;
            l.dAsk = q[k].dAsk1;
            l.dwQuote = static_cast<DWORD>(c) + 1;
            int vi = m_market.VarietyIndex(c);
            l.dwVariety = vi < 0 ? 0 : static_cast<DWORD>(vi) + 1;
            v[k] = vi < 0 ? nullptr : m_market.VarietyAt(vi);
        }
        if (!usable)
            continue;

        // When bDirection is nonzero the spread is sold: leg 0 sells and leg 1 buys on the open.
        const bool sold = a.bDirection != 0;
        bool open = false;
        int reason = 0;
        // Without CF_TRIGGER the record opens at once. Otherwise the spread is taken at the prices
        // the open would trade at. For example, a sold spread with leg 0 bid 3520 and leg 1 ask
        // 3500 gives 20. A nonzero bLimitMode then opens at a diff of 18 or more, and a zero one
        // opens at 18 or less.
        if (a.bState < AST_OPENSENT) {
            if (!(a.bFlags & CF_TRIGGER))
                open = true;
            else {
                double diff = sold ? a.leg[0].dBid - a.leg[1].dAsk : a.leg[0].dAsk - a.leg[1].dBid;
                open = a.bLimitMode ? diff >= a.dLimit - kEps : diff <= a.dLimit + kEps;
            }
        } else if (a.bState == AST_OPEN) {
            // Once open, the spread is taken at the closing prices: a sold spread buys back leg 0
            // at its ask and sells leg 1 at its bid.
            double diff = sold ? a.leg[0].dAsk - a.leg[1].dBid : a.leg[0].dBid - a.leg[1].dAsk;
            if (a.bFlags & CF_TRAIL) {
                // The trailing stop starts from the opening spread. For example, a sold spread
                // opened at 20 with a trail of 3 starts its stop at 23.
                if (!(a.bFlags & CF_TRAILSTARTED)) {
                    a.dTrailStop = a.dOpenDiff + (sold ? a.dTrail : -a.dTrail);
                    a.bFlags |= CF_TRAILSTARTED;
                }
                // For a sold spread, the trail fires when the spread rises to the stop and
                // otherwise ratchets the stop down. With a stop of 23, a spread of 15 moves it to
                // 18. The bought case mirrors this.
                if (sold) {
                    if (diff >= a.dTrailStop)
                        reason = R_TRAIL;
                    else if (diff + a.dTrail < a.dTrailStop)
                        a.dTrailStop = diff + a.dTrail;
                } else {
                    if (diff <= a.dTrailStop)
                        reason = R_TRAIL;
                    else if (diff - a.dTrail > a.dTrailStop)
                        a.dTrailStop = diff - a.dTrail;
                }
            }
            if (!reason) {
                if (sold) {
                    if ((a.bFlags & CF_TAKEPROFIT) && diff <= a.dTakeProfit + kEps)
                        reason = R_TAKEPROFIT;
                    else if ((a.bFlags & CF_STOPLOSS) && diff >= a.dStopLoss - kEps)
                        reason = R_STOPLOSS;
                } else {
                    if ((a.bFlags & CF_TAKEPROFIT) && diff >= a.dTakeProfit - kEps)
                        reason = R_TAKEPROFIT;
                    else if ((a.bFlags & CF_STOPLOSS) && diff <= a.dStopLoss + kEps)
                        reason = R_STOPLOSS;
                }
            }
        }
        const bool fire = open || reason != 0;
        // The link is consulted only for a record that fires.
        bool linkUp = fire && CheckLink(ai) == 0;
        std::vector<std::size_t> toSend;
        {
            auto tOrd = m_t.LockOrders();
            // A record whose state moved on since the copy is left for the next push, with nothing
            // written.
            if (i >= tOrd->m_arrArb.GetSize() || tOrd->m_arrArb[i].bState != a.bState || tOrd->m_arrArb[i].IsDone())
                continue;
            ARBORDER& rec = tOrd->m_arrArb[i];
            // refreshed legs and the trailing state
            for (int k = 0; k < 2; ++k) {
                rec.leg[k].dBid = a.leg[k].dBid;
                rec.leg[k].dAsk = a.leg[k].dAsk;
                rec.leg[k].dwQuote = a.leg[k].dwQuote;
                rec.leg[k].dwVariety = a.leg[k].dwVariety;
            }
            rec.bFlags = a.bFlags;
            rec.dTrailStop = a.dTrailStop;
            if (!fire)
                continue;
            MarkDirty(TT_ARB);
            // With the link down, the record keeps its state and is tried again on the next push.
            if (!linkUp)
                continue;
            // each leg's order is its lots per unit times the units: taken wide and checked before
            // anything is sent, so that no wrapped volume goes out
            LONG legLots[2];
            bool lotsOk = true;
            for (int k = 0; k < 2; ++k) {
                // For example, nLots 3 with nUnits 4 gives 12 lots. Once one leg fails, both legs'
                // volumes stay 0.
                const long long lots = static_cast<long long>(rec.leg[k].nLots) * rec.nUnits;
                lotsOk = lotsOk && lots >= 1 && lots <= kMaxLots;
                legLots[k] = lotsOk ? static_cast<LONG>(lots) : 0;
            }
            // Invalid lots cancel the record. It is stored, the message is shown, and no leg is
            // sent.
            if (!lotsOk) {
                rec.bState |= TS_CANCELLED;
                StoreLocalOrders(TT_ARB);
                m_host.ShowTradeMessage("套利单手数无效, 未发送委托, 已撤销");
                PostTableChange(TN_ARBS);
                continue;
            }
            // The state and time advance before the legs are built, and each leg carries that
            // state as its bLinkState.
            const DWORD now = m_host.Now();
            if (open) {
                rec.bState = AST_OPENSENT;
                rec.dwOpenTime = now;
            } else {
                rec.bState = AST_CLOSESENT;
                rec.dwCloseTime = now;
                rec.bCloseReason = static_cast<BYTE>(reason);
            }
            // For an open, the offset comes from kArbOffset, with the row chosen by kind and the
            // column by leg. An out-of-range kind uses row 0. A close uses close-today on
            // exchanges that have it, and close otherwise.
            const BYTE kind = rec.bOffsetKind < 7 ? rec.bOffsetKind : 0;
            for (int k = 0; k < 2; ++k) {
                const ARBLEG& l = rec.leg[k];
                // For a sold spread, the open sells leg 0 and buys leg 1, and the close buys leg 0
                // and sells leg 1. A bought spread reverses each of these.
                bool legSellsOnOpen = (k == 0) == sold;
                bool sell = open ? legSellsOnOpen : !legSellsOnOpen;
                char exch = static_cast<char>(l.key[0]);
                double price = 0;
                // With limitFallback set, MarketPrice always returns true, so its result is not
                // checked.
                MarketPrice(exch, sell, q[k], v[k], true, price);
                std::size_t oi = NewOrderRecord();
                TRADEORDER& o = tOrd->m_arrOrder[oi];
                std::memcpy(&o, &l, 10);
                o.acc = rec.acc;
                o.cExchange = exch;
                std::memcpy(o.szCode, l.szCode, sizeof o.szCode);
                o.bDecimals = l.bDecimals;
                o.nVolume = legLots[k];
                o.dPrice = price;
                BYTE offs =
                    open ? kArbOffset[kind][k] : static_cast<BYTE>(HasCloseToday(exch) ? OF_CLOSETODAY : OF_CLOSE);
                o.bFlags = static_cast<BYTE>((sell ? OF_SELL : 0) | offs);
                o.bLinkKind = LK_ARB;
                o.bLeg = static_cast<BYTE>(k);
                o.bLinkState = rec.bState;
                o.nLinkIndex = static_cast<SHORT>(i);
                toSend.push_back(oi);
            }
            // the legs' state is on disk before they leave; leg 0 goes out first
            StoreLocalOrders(TT_ARB);
            SendOrders(toSend);
        }
        // The list is nonempty only when legs were built, and the notices go out after the lock is
        // released.
        if (!toSend.empty()) {
            sent = true;
            PostTableChange(TN_ORDERS);
            PostTableChange(TN_ARBS);
        }
    }
    // Every leg sent during the pass is written in this single store.
    if (sent)
        StoreSentOrders();
}
