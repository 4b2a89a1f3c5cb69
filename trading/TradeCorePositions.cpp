// Fills and positions: what an order's change carries over to the records that depend on it
// (trigger and arbitrage records, replacement, reverse-open and roll orders, stop records),
// and the position arithmetic (closable and today volumes, averages, floating profit).
#include "trading/TradeCore.h"
#include "trading/TradeQuestions.h"
#include "trading/TradeLimits.h"

#include <utility>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// True for the two cancel end states, partly cancelled and fully cancelled. A fully filled order
// is not counted.
bool EndsBad(char c) { return c == OrderStatus::PartCancelled || c == OrderStatus::Cancelled; }

// Compares only the first 7 bytes of both keys, so keys that differ only after byte 7 still match.
// Callers pass the 7-byte contract key as the second argument.
bool SameKey(const void* a, const void* b) { return std::memcmp(a, b, 7) == 0; }

} // namespace

// Runs at most once per order record, guarded by bit 0x01 of bDone. It carries the order number
// and any cancel onto the linked arbitrage or trigger record. The table notices are posted only
// after the order lock's scope has ended.
void CTradeCore::OnOrderRecordUpdate(std::size_t idx)
{
    bool postArb = false, postTrig = false;
    {
        auto tOrd = m_t.LockOrders();
        if (idx >= tOrd->m_arrOrder.GetSize())
            return;
        {
            TRADEORDER& o = tOrd->m_arrOrder[idx];
            // Bit 0x10 of bMisc asks for a replacement and bit 0x10 of bDone records that one was
            // sent. A later update for the same cancelled order therefore sends nothing.
            if ((o.bMisc & 0x10) && !(o.bDone & 0x10) && EndsBad(o.cStatus)) {
                // the old order is off the market: its replacement goes out once
                o.bDone |= 0x10;
                SendReplacementOrder(idx);
            }
        }
        // SendReplacementOrder appends a record under the same, re-entered lock, which may move
        // the table. The index is checked again and o is taken afresh rather than kept from above.
        if (idx >= tOrd->m_arrOrder.GetSize())
            return;
        TRADEORDER& o = tOrd->m_arrOrder[idx];
        if (o.bDone & 0x01)
            return;
        o.bDone |= 0x01;
        // nLinkIndex names the arbitrage record. IsValid keeps a stale or negative link from being
        // used.
        if ((o.bLinkKind & LK_ARB) && tOrd->m_arrArb.IsValid(o.nLinkIndex)) {
            ARBORDER& a = tOrd->m_arrArb[static_cast<std::size_t>(o.nLinkIndex)];
            // Only the low bit of bLeg is used, so the leg is always 0 or 1.
            const int leg = o.bLeg & 1;
            MarkDirty(TT_ARB);
            if (o.bLinkState == AST_OPENSENT || o.bLinkState == AST_CLOSESENT) {
                const bool opening = o.bLinkState == AST_OPENSENT;
                if (opening)
                    a.adwOpenNo[leg] = o.dwOrderNo;
                else
                    a.adwCloseNo[leg] = o.dwOrderNo;
                // Flag 0x40 on a leg marks that leg's order as ended by a cancel.
                if (EndsBad(o.cStatus))
                    a.abLegFlags[leg] |= 0x40;
                DWORD no0 = opening ? a.adwOpenNo[0] : a.adwCloseNo[0];
                DWORD no1 = opening ? a.adwOpenNo[1] : a.adwCloseNo[1];
                // The pair moves one state on only when both legs of the same phase have order
                // numbers and the pair is still in the state this order was sent from. For
                // example, leg 0 numbered and leg 1 still 0 leaves the state unchanged.
                if (no0 && no1 && a.bState == o.bLinkState)
                    a.bState = static_cast<BYTE>(a.bState + 1);
            }
            postArb = true;
        }
        // Triggers in TS_POSSTOP are skipped by this update.
        if ((o.bLinkKind & LK_TRIGGER) && tOrd->m_arrTrigger.IsValid(o.nLinkIndex) &&
            tOrd->m_arrTrigger[static_cast<std::size_t>(o.nLinkIndex)].bState != TS_POSSTOP) {
            TRIGGERORDER& t = tOrd->m_arrTrigger[static_cast<std::size_t>(o.nLinkIndex)];
            MarkDirty(TT_TRIGGER);
            // For the trigger's own order, a cancel sets TS_CANCELLED first. After that the state
            // no longer equals TS_OWNSENT, so a cancelled order is never marked accepted.
            if (o.bLinkState == TS_OWNSENT) {
                if (o.dwOrderNo)
                    t.o.dwOrderNo = o.dwOrderNo;
                if (EndsBad(o.cStatus))
                    t.bState |= TS_CANCELLED;
                if (o.dwOrderNo && t.bState == TS_OWNSENT)
                    t.bState = TS_OWNACCEPTED;
            } else if (o.bLinkState == TS_STOPSENT || o.bLinkState == TS_HANDSENT) {
                // For a stop or manual close order, the number is kept in dwCloseOrderNo, and flag
                // 0x40 of bCloseFlags marks a cancel.
                t.dwCloseOrderNo = o.dwOrderNo;
                if (EndsBad(o.cStatus))
                    t.bCloseFlags |= 0x40;
                // A numbered, uncancelled close order moves the trigger one step on from its sent
                // state.
                if (o.dwOrderNo && !(t.bCloseFlags & 0x40) && (t.bState == TS_STOPSENT || t.bState == TS_HANDSENT))
                    t.bState = static_cast<BYTE>(t.bState + 1);
            }
            postTrig = true;
        }
    }
    if (postArb)
        PostTableChange(TN_ARBS);
    if (postTrig)
        PostTableChange(TN_TRIGGERS);
}

// Sends a new order for the lots still open on order idx, at the old order's dNewPrice. Nothing is
// sent when OpenLots fails or reports no open lots.
void CTradeCore::SendReplacementOrder(std::size_t idx)
{
    {
        auto tOrd = m_t.LockOrders();
        if (idx >= tOrd->m_arrOrder.GetSize())
            return;
        LONG open;
        if (!OpenLots(tOrd->m_arrOrder[idx], open) || open <= 0)
            return;
        // The old order's nRelated is set to the new record's index, linking the two.
        std::size_t ni = NewOrderRecord();
        TRADEORDER& old = tOrd->m_arrOrder[idx]; // found again: the append may have moved the table
        old.nRelated = static_cast<SHORT>(ni);
        TRADEORDER n = NewTradeOrder();
        // Copies the first 59 bytes of the old order, then overwrites price, volume and send time.
        // The batch and decimals are copied one by one.
        std::memcpy(&n, &old, 59);
        n.dPrice = old.dNewPrice;
        // The replacement carries only the open lots, not the old order's full volume.
        n.nVolume = open;
        n.dwBatch = old.dwBatch;
        n.bDecimals = old.bDecimals;
        n.dwSendTime = m_host.Now();
        tOrd->m_arrOrder[ni] = n;
        ACCOUNTREF ref = n.acc;
        // The order goes out only when its account is found. Otherwise the record stays in the
        // table unsent.
        if (FindAccountById(ref) != 0xFFFF)
            SendOrderLocked(ni);
        MarkDirty(TT_ORDER);
    }
    PostTableChange(TN_ORDERS);
}

// Handles a fill update for order idx. Arbitrage legs take the working lots and fill price, and a
// linked trigger advances. A finished order without a trigger link may make a roll trigger, a
// reverse-open order or a stop trigger. The message, quote subscription and notices follow once
// the lock's scope has ended.
void CTradeCore::OnTradeRecord(std::size_t idx)
{
    bool postArb = false, postTrig = false, postOrders = false;
    bool noRoom = false; // the trigger the fill was to make (stops, a roll) found its table full
    BYTE watchKey[10] = {};
    bool watch = false; // a new trigger's contract needs quotes
    {
        auto tOrd = m_t.LockOrders();
        if (idx >= tOrd->m_arrOrder.GetSize())
            return;
        // The order is copied by value because storeMade and the reverse-open path append records,
        // which may move the table. Writes to the stored order go back through idx.
        TRADEORDER o = tOrd->m_arrOrder[idx];
        if (o.bDone & 0x02)
            return;
        // handled once, when the order is finished; earlier calls only carry partial fills over
        if (o.nWorking == 0)
            tOrd->m_arrOrder[idx].bDone |= 0x02;

        if ((o.bLinkKind & LK_ARB) && tOrd->m_arrArb.IsValid(o.nLinkIndex)) {
            ARBORDER& a = tOrd->m_arrArb[static_cast<std::size_t>(o.nLinkIndex)];
            const int leg = o.bLeg & 1;
            // While opening, each fill stores the leg's working lots and fill price. The pair
            // becomes AST_OPEN only once it was accepted, both legs have no working lots and both
            // fill prices are nonzero.
            if (a.bState == AST_OPENSENT || a.bState == AST_OPENACCEPTED) {
                a.abLegFlags[leg] |= 0x80;
                a.anLegWorking[leg] = o.nWorking;
                a.adOpenFill[leg] = o.dFillPrice;
                if (a.bState == AST_OPENACCEPTED && a.anLegWorking[0] == 0 && a.anLegWorking[1] == 0 &&
                    a.adOpenFill[0] != 0 && a.adOpenFill[1] != 0) {
                    a.bState = AST_OPEN;
                    // The opening spread is leg 0 minus leg 1; fills of 3520 and 3490 give 30.
                    a.dOpenDiff = a.adOpenFill[0] - a.adOpenFill[1];
                    // Without a trail, stop-loss or take-profit condition, the pair is marked
                    // finished right away in the open state.
                    if (!(a.bFlags & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT)))
                        a.bState = static_cast<BYTE>(TS_FINISHED | BYTE(AST_OPEN));
                }
            } else if (a.bState == AST_CLOSESENT || a.bState == AST_CLOSEACCEPTED) {
                a.abLegFlags[leg] |= 0x80;
                a.anLegWorking[leg] = o.nWorking;
                a.adCloseFill[leg] = o.dFillPrice;
                // A close completes under the same rule as an open, with both close fills nonzero.
                // It ends finished in the closed state.
                if (a.bState == AST_CLOSEACCEPTED && a.anLegWorking[0] == 0 && a.anLegWorking[1] == 0 &&
                    a.adCloseFill[0] != 0 && a.adCloseFill[1] != 0)
                    a.bState = static_cast<BYTE>(TS_FINISHED | BYTE(AST_CLOSED));
            }
            MarkDirty(TT_ARB);
            postArb = true;
        }

        if (!(o.bLinkKind & LK_TRIGGER)) {
            // only a finished order that filled something carries over
            if (o.nWorking == 0 && o.nFilled > 0 && o.nRelated < 0) {
                const DWORD now = m_host.Now();
                // the trigger the filled order made: stored, its contract watched, the order linked to it
                auto storeMade = [&](const TRIGGERORDER& t) {
                    // A full trigger table sets noRoom, which is reported after the lock's scope
                    // ends, and no trigger is made.
                    if (LinkedTableFull(tOrd->m_arrTrigger)) {
                        noRoom = true;
                        return;
                    }
                    const std::size_t ti = tOrd->m_arrTrigger.Add(t);
                    // Only the first 9 key bytes go to watchKey; its tenth byte stays zero.
                    std::memcpy(watchKey, t.o.key, 9);
                    watch = true;
                    // The source order is fetched fresh after Add. LK_STOPMADE marks it as having
                    // made a trigger, and nRelated holds that trigger's index.
                    TRADEORDER& src = tOrd->m_arrOrder[idx];
                    src.bLinkKind |= LK_STOPMADE;
                    src.nRelated = static_cast<SHORT>(ti);
                    MarkDirty(TT_TRIGGER);
                    postTrig = true;
                };
                if (o.bLinkState == LS_ROLL) {
                    BYTE key7[7];
                    std::string code;
                    // The roll target must be a contract index other than the order's own, and the
                    // market must resolve it to a key and a code.
                    if (o.nRollTarget >= 0 && o.nRollTarget != static_cast<SHORT>(o.wIndex) &&
                        m_market.ContractByIndex(o.nRollTarget, key7, code)) {
                        TRIGGERORDER t = NewTriggerOrder();
                        t.o = o;
                        std::memcpy(t.o.key, key7, 7);
                        t.o.wIndex = static_cast<WORD>(o.nRollTarget);
                        SetField(t.o.szCode, code.c_str());
                        // Flipping OF_SELL and clearing the close flags makes the roll open the
                        // other way. A closing sell of the old contract becomes an opening buy of
                        // the target.
                        t.o.bFlags = static_cast<BYTE>((o.bFlags ^ OF_SELL) & ~(OF_CLOSE | OF_CLOSETODAY));
                        t.o.cStatus = 0;
                        t.o.dwOrderNo = 0;
                        t.o.nFilled = t.o.nWorking = 0;
                        t.o.bLinkKind = 0;
                        t.o.bLinkState = 0;
                        t.o.bDone = 0;
                        t.o.nRelated = -1;
                        t.bMode = 1;
                        t.dwStoreTime = now;
                        storeMade(t);
                    }
                } else if (o.bLinkState == LS_REVERSEWAITS) {
                    // Reverse open places the same order again with its close flags cleared, so it
                    // keeps the order's side but opens instead of closing.
                    std::size_t ni = NewOrderRecord();
                    TRADEORDER n = NewTradeOrder();
                    // The copy is read from the stored record after NewOrderRecord, so it comes
                    // from the current table rather than a moved one.
                    std::memcpy(&n, &std::as_const(tOrd->m_arrOrder)[idx], 59);
                    n.bFlags &= static_cast<BYTE>(~(OF_CLOSE | OF_CLOSETODAY));
                    n.bDecimals = o.bDecimals;
                    n.dwSendTime = now;
                    tOrd->m_arrOrder[ni] = n;
                    tOrd->m_arrOrder[idx].nRelated = static_cast<SHORT>(ni);
                    MarkDirty(TT_ORDER);
                    SendOrderLocked(ni);
                    postOrders = true;
                } else if (o.bCond & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT)) {
                    TRIGGERORDER t = NewTriggerOrder();
                    t.o = o;
                    t.o.nVolume = o.nFilled;
                    t.o.bLinkKind = 0;
                    t.o.bDone = 0;
                    t.o.nRelated = -1;
                    t.o.dStopLossDist = t.o.dTakeProfitDist = 0;
                    t.o.dTrailStop = 0;
                    BYTE f = 0;
                    if (o.bCond & CF_TRAIL)
                        f |= CF_TRAIL;
                    // Without CF_DISTANCE the prices are absolute, and a condition is kept only if
                    // its price is above zero.
                    if (!(o.bCond & CF_DISTANCE)) {
                        if ((o.bCond & CF_STOPLOSS) && o.dStopLoss > 0)
                            f |= CF_STOPLOSS;
                        if ((o.bCond & CF_TAKEPROFIT) && o.dTakeProfit > 0)
                            f |= CF_TAKEPROFIT;
                    } else {
                        // With CF_DISTANCE the price is the fill price plus the signed distance. A
                        // fill at 4000 with a distance of -20 gives 3980, and a zero distance
                        // drops that condition.
                        if ((o.bCond & CF_STOPLOSS) && o.dStopLossDist != 0) {
                            t.o.dStopLoss = o.dFillPrice + o.dStopLossDist;
                            f |= CF_STOPLOSS;
                        }
                        if ((o.bCond & CF_TAKEPROFIT) && o.dTakeProfitDist != 0) {
                            t.o.dTakeProfit = o.dFillPrice + o.dTakeProfitDist;
                            f |= CF_TAKEPROFIT;
                        }
                    }
                    // Only the trail, stop-loss and take-profit bits kept above survive.
                    // CF_DISTANCE and any other bits are dropped.
                    t.o.bCond = f;
                    t.bState = TS_WATCHING;
                    t.dTrigger = 0;
                    t.dwStoreTime = now;
                    storeMade(t);
                }
            }
        } else if (tOrd->m_arrTrigger.IsValid(o.nLinkIndex) &&
                   tOrd->m_arrTrigger[static_cast<std::size_t>(o.nLinkIndex)].bState != TS_POSSTOP) {
            TRIGGERORDER& t = tOrd->m_arrTrigger[static_cast<std::size_t>(o.nLinkIndex)];
            // When the own order is accepted, its fill data is copied over. A finished fill with a
            // price starts watching if exit conditions exist; otherwise the trigger ends finished.
            if (t.bState == TS_OWNACCEPTED) {
                t.o.dFillPrice = o.dFillPrice;
                t.o.nFilled = o.nFilled;
                t.o.nWorking = o.nWorking;
                if (o.nWorking == 0 && o.dFillPrice != 0)
                    t.bState = (t.o.bCond & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT)) ? TS_WATCHING
                                                                                      : TS_FINISHED | TS_WATCHING;
            } else if (t.bState == TS_STOPACCEPTED || t.bState == TS_HANDACCEPTED) {
                // When a close order finishes with a fill price, the trigger moves one state on
                // and is marked finished.
                t.o.nWorking = o.nWorking;
                t.dClosePrice = o.dFillPrice;
                if (o.nWorking == 0 && o.dFillPrice != 0)
                    t.bState = static_cast<BYTE>((t.bState + 1) | TS_FINISHED);
            }
            MarkDirty(TT_TRIGGER);
            postTrig = true;
        }
    }
    if (noRoom)
        m_host.ShowTradeMessage(LinkedFullNote("触发单", "委托成交后的触发单未能生成"));
    // Quotes are resubscribed only when AddExtraQuoteKey reports the key as newly added.
    if (watch && m_market.AddExtraQuoteKey(watchKey))
        m_market.ResubscribeQuotes();
    if (postArb)
        PostTableChange(TN_ARBS);
    if (postTrig)
        PostTableChange(TN_TRIGGERS);
    if (postOrders)
        PostTableChange(TN_ORDERS);
}

// Returns the index of the first position of the account and key with lots on the asked side, or
// -1. It takes the positions lock itself, which a caller already holding it re-enters.
long CTradeCore::FindOpenPosition(WORD accountId, const BYTE* key7, bool shortSide)
{
    auto tPos = m_t.LockPositions();
    for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i) {
        const TRADEPOSITION& p = tPos->m_arrPosition[i];
        if (p.acc.wId == accountId && SameKey(p.key, key7) && (shortSide ? p.nShort : p.nLong) > 0)
            return static_cast<long>(i);
    }
    return -1;
}

// Posts the positions notice for the account. Unless quiet, it then ties each live mode-2 exit
// trigger of that account to its position and keeps the trigger's volume at the position's size.
void CTradeCore::OnTradeDataChanged(WORD value, WORD accountId, bool quiet)
{
    PostTableChange(TN_POSITIONS, accountId);
    if (quiet)
        return;
    const DWORD now = m_host.Now();
    bool changed = false;
    // Positions are locked before orders here, and FindOpenPosition re-enters the positions lock.
    auto tPos = m_t.LockPositions();
    // rows half rebuilt, or a day file's, would take a held position's stop away
    if (!tPos->m_setAnswered.count(accountId))
        return;
    auto tOrd = m_t.LockOrders();
    for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i) {
        TRIGGERORDER& t = tOrd->m_arrTrigger[i];
        if (t.IsDone() || t.bMode != 2 || t.o.acc.wId != accountId ||
            !(t.o.bCond & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT)))
            continue;
        // A sell trigger watches the short side and a buy trigger the long side.
        const bool shortSide = t.o.IsSell();
        long pi = FindOpenPosition(accountId, t.o.key, shortSide);
        if (pi < 0) {
            // a stop waits a while for its position to appear
            if (now >= static_cast<long long>(t.dwStoreTime) + 10) {
                t.bState |= TS_CANCELLED;
                changed = true;
            }
            continue;
        }
        TRADEPOSITION& p = tPos->m_arrPosition[static_cast<std::size_t>(pi)];
        // The position stores the trigger index plus one, so trigger 0 is stored as 1.
        const SHORT link = static_cast<SHORT>(i + 1);
        const LONG whole = shortSide ? p.nShort : p.nLong;
        const LONG today = shortSide ? p.nShortToday : p.nLongToday;
        if ((shortSide ? p.nShortStop : p.nLongStop) != link) {
            if (shortSide)
                p.nShortStop = link;
            else
                p.nLongStop = link;
            MarkDirty(TT_POSITION);
        }
        // the stop closes what is held: a partly closed position's stop closes the rest, no more
        if (t.o.dwSendTime != static_cast<DWORD>(whole) || t.o.nCancelTime != today || t.o.nVolume != whole) {
            t.o.dwSendTime = static_cast<DWORD>(whole);
            t.o.nCancelTime = today;
            t.o.nVolume = whole;
            changed = true;
        }
    }
    if (changed)
        MarkDirty(TT_TRIGGER);
}

// Recomputes floating and holding profit from the last price for each side with lots. It returns
// true only if a stored value changed, and updates dProfit only then.
bool CTradeCore::UpdatePositionProfit(TRADEPOSITION& p, const TRADEVARIETY& v)
{
    // Without a last price nothing is computed and the old values stay.
    if (p.dLast <= 0)
        return false;
    const double m = v.nMultiplier;
    bool changed = false;
    // packed fields: compared and stored by value, never through a reference
#define BV_SET_PROFIT(field, value)                                                                                    \
    do {                                                                                                               \
        const double nv = (value);                                                                                     \
        if (p.field != nv) {                                                                                           \
            p.field = nv;                                                                                              \
            changed = true;                                                                                            \
        }                                                                                                              \
    } while (0)
    // For example, 2 long lots opened at 3500, a last price of 3520 and a multiplier of 10 give a
    // float of (3520-3500)*10*2 = 400. A short is priced the other way round.
    if (p.nLong > 0 && m != 0) {
        if (p.dLongOpen > 0)
            BV_SET_PROFIT(dLongFloat, (p.dLast - p.dLongOpen) * m * p.nLong);
        if (p.dLongHold > 0)
            BV_SET_PROFIT(dLongProfit, (p.dLast - p.dLongHold) * m * p.nLong);
    }
    if (p.nShort > 0 && m != 0) {
        if (p.dShortOpen > 0)
            BV_SET_PROFIT(dShortFloat, (p.dShortOpen - p.dLast) * m * p.nShort);
        if (p.dShortHold > 0)
            BV_SET_PROFIT(dShortProfit, (p.dShortHold - p.dLast) * m * p.nShort);
    }
#undef BV_SET_PROFIT
    // dProfit sums the holding profits, not the open-price floats.
    if (changed)
        p.dProfit = p.dLongProfit + p.dShortProfit;
    return changed;
}

// Gateway accounts: the day's fills newer than the position's stamp are carried into it.
// The position's stamp advances to the newest fill applied, so no fill counts twice.
void CTradeCore::ApplyGatewayFills(WORD accountIndex, const BYTE* key7, long pi)
{
    auto tPos = m_t.LockPositions(); // the caller's, re-entered
    auto tFill = m_t.LockFills();
    TRADEACCOUNT acc;
    {
        auto tAcc = m_t.LockAccounts();
        if (accountIndex >= tAcc->m_arrAccount.GetSize())
            return;
        // The account is copied out so the accounts lock is held only briefly.
        acc = tAcc->m_arrAccount[accountIndex];
    }
    auto& pos = tPos->m_arrPosition;
    // A missing row starts from zero and takes its key, account and code from the first matching
    // fill.
    TRADEPOSITION p = pi >= 0 ? pos[static_cast<std::size_t>(pi)] : ZeroRecord<TRADEPOSITION>();
    const DWORD posStamp = pi >= 0 ? p.dwFillNo : 0;
    // running volumes are summed wide: a day's fills may add up past what a LONG holds
    long long lv = p.nLong, lt = p.nLongToday, sv = p.nShort, st = p.nShortToday;
    double lTodayAvg = p.dLongTodayOpen, sTodayAvg = p.dShortTodayOpen;
    // Averages are kept as sums of price times lots, so closes can scale them and a final division
    // restores the average.
    double lOpenSum = p.dLongOpen * lv, lHoldSum = p.dLongHold * lv;
    double sOpenSum = p.dShortOpen * sv, sHoldSum = p.dShortHold * sv;
    DWORD newest = posStamp;
    // a position row holds the fills up to its stamp; a contract without one, those the gateway
    // had sent when its position pages came (packed fields: read by value)
    const DWORD accountStamp = acc.dwPosFillNo;
    const DWORD baseline = posStamp ? posStamp : accountStamp;
    const TRADEDEAL* first = nullptr;
    for (std::size_t i = 0; i < tFill->m_arrDeal.GetSize(); ++i) {
        const TRADEDEAL& d = tFill->m_arrDeal[i];
        // Deals match on the account's wKey and the first 7 key bytes.
        if (d.acc.wId != acc.wKey || !SameKey(d.key, key7))
            continue;
        if (d.dwFillNo <= baseline)
            continue;
        // first records that at least one fill was applied and supplies the identity for a new
        // row.
        if (!first)
            first = &d;
        if (d.dwFillNo > newest)
            newest = d.dwFillNo;
        const long long v = d.nVolume;
        const bool closeToday = (d.bFlags & OF_CLOSETODAY) != 0;
        const bool close = (d.bFlags & (OF_CLOSE | OF_CLOSETODAY)) != 0;
        // on the two close-today exchanges a plain close takes yesterday's lots; elsewhere today's go first
        const bool touchesToday = closeToday || !HasCloseToday(d.cExchange);
        // An opening fill first resets negative lots to 0. For example, 2 lots today at 100 plus 2
        // at 104 give a today average of 102.
        if (!close) {
            long long& vol = (d.bFlags & OF_SELL) ? sv : lv;
            long long& today = (d.bFlags & OF_SELL) ? st : lt;
            double& tAvg = (d.bFlags & OF_SELL) ? sTodayAvg : lTodayAvg;
            if (today < 0)
                today = 0;
            if (vol < 0)
                vol = 0;
            tAvg = today + v > 0 ? (tAvg * today + d.dPrice * v) / (today + v) : 0;
            ((d.bFlags & OF_SELL) ? sOpenSum : lOpenSum) += d.dPrice * v;
            ((d.bFlags & OF_SELL) ? sHoldSum : lHoldSum) += d.dPrice * v;
            vol += v;
            today += v;
        } else {
            // a closing buy takes short lots, a closing sell long lots
            const bool shortSide = !(d.bFlags & OF_SELL);
            long long& vol = shortSide ? sv : lv;
            long long& today = shortSide ? st : lt;
            double& openSum = shortSide ? sOpenSum : lOpenSum;
            double& holdSum = shortSide ? sHoldSum : lHoldSum;
            const long long before = vol;
            // A close lowers the lots but never below 0. Today's lots drop only when the close
            // touches today's lots.
            vol = vol > v ? vol - v : 0;
            if (touchesToday)
                today = today > v ? today - v : 0;
            // The sums scale by the fraction of lots left, which keeps the average. For example, 4
            // lots summing 400 closed by 1 leave 3 lots summing 300, still 100 each.
            if (before > 0) {
                openSum = openSum * static_cast<double>(vol) / static_cast<double>(before);
                holdSum = holdSum * static_cast<double>(vol) / static_cast<double>(before);
            }
        }
    }
    // When no newer fill exists, the row, its stamp and the dirty flag stay untouched.
    if (!first)
        return;
    // Today's lots cannot exceed the total, so the total is raised to match.
    if (lt > lv)
        lv = lt;
    if (st > sv)
        sv = st;
    if (pi < 0) {
        std::memcpy(p.key, first->key, 10);
        p.acc = first->acc;
        p.cExchange = first->cExchange;
        std::memcpy(p.szCode, first->szCode, sizeof p.szCode);
    }
    // ClampLots brings the wide sums back into the row's LONG fields.
    p.nLong = ClampLots(lv);
    p.nLongToday = ClampLots(lt);
    p.nShort = ClampLots(sv);
    p.nShortToday = ClampLots(st);
    p.dLongOpen = lv > 0 ? lOpenSum / static_cast<double>(lv) : 0;
    p.dLongHold = lv > 0 ? lHoldSum / static_cast<double>(lv) : 0;
    p.dShortOpen = sv > 0 ? sOpenSum / static_cast<double>(sv) : 0;
    p.dShortHold = sv > 0 ? sHoldSum / static_cast<double>(sv) : 0;
    p.dLongTodayOpen = lt > 0 ? lTodayAvg : 0;
    p.dShortTodayOpen = st > 0 ? sTodayAvg : 0;
    p.dwFillNo = newest;
    p.dwUpdate = m_host.Now();
    // A row with both sides empty is removed. A new row is inserted only if it holds lots.
    if (pi >= 0) {
        if (lv == 0 && sv == 0)
            pos.RemoveAt(static_cast<std::size_t>(pi));
        else
            pos[static_cast<std::size_t>(pi)] = p;
    } else if (lv != 0 || sv != 0) {
        tPos->InsertInPlace(p);
    }
    MarkDirty(TT_POSITION);
}

// Gives the closable lots per side for a contract, by account kind. Broker type 0x22 reads
// available fields, CTP subtracts frozen lots, and gateway accounts rebuild from fills and working
// closes. Returns false when the account or position is not found.
bool CTradeCore::GetPositionVolumes(WORD accountIndex, const BYTE* key7, LONG& nLong, LONG& nShort, LONG& nLongToday,
                                    LONG& nShortToday, long pi)
{
    // The outputs stay zero on every early false return.
    nLong = nShort = nLongToday = nShortToday = 0;
    TRADEACCOUNT acc;
    {
        auto tAcc = m_t.LockAccounts();
        if (accountIndex >= tAcc->m_arrAccount.GetSize())
            return false;
        acc = tAcc->m_arrAccount[accountIndex];
    }
    auto tPos = m_t.LockPositions();
    auto& pos = tPos->m_arrPosition;
    // A valid pi is used as given; otherwise the first row of the account and key is looked up.
    const bool given = pos.IsValid(pi);
    auto findFirst = [&]() -> long {
        for (std::size_t i = 0; i < pos.GetSize(); ++i)
            if (pos[i].acc.wId == acc.wKey && SameKey(pos[i].key, key7))
                return static_cast<long>(i);
        return -1;
    };
    if (!given)
        pi = findFirst();

    if (acc.bBrokerType == 0x22) {
        if (pi < 0)
            return false;
        const TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
        nLong = p.nLongAvail;
        nShort = p.nShortAvail;
        // Today's lots are reported only for exchanges HasCloseToday accepts, read from
        // dwLongValue and dwShortValue.
        if (HasCloseToday(p.cExchange)) {
            nLongToday = static_cast<LONG>(p.dwLongValue);
            nShortToday = static_cast<LONG>(p.dwShortValue);
        }
        return true;
    }

    if (acc.IsCtp()) {
        if (pi < 0)
            return false;
        const TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
        // Held minus frozen is taken in long long and clamped, so frozen lots above held lots
        // cannot wrap.
        nLong = ClampLots(static_cast<long long>(p.nLong) - p.nLongFrozen);
        nShort = ClampLots(static_cast<long long>(p.nShort) - p.nShortFrozen);
        nLongToday = ClampLots(static_cast<long long>(p.nLongToday) - p.nLongTodayFrozen);
        nShortToday = ClampLots(static_cast<long long>(p.nShortToday) - p.nShortTodayFrozen);
        if (!HasCloseToday(p.cExchange))
            nLongToday = nShortToday = 0;
        return true;
    }

    // gateway accounts
    auto tFill = m_t.LockFills();
    // Only a given row has its yesterday/today split recomputed, and this happens before the fills
    // are applied.
    if (given) {
        TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
        int c = -1;
        {
            BYTE key9[9];
            std::memcpy(key9, p.key, 9);
            c = m_market.FindContract(key9);
        }
        const TRADEVARIETY* v = m_market.VarietyOf(c);
        // An unknown variety gives multiplier 0, so the yesterday costs come out 0.
        const double mult = v ? v->nMultiplier : 0;
        for (int side = 0; side < 2; ++side) {
            const bool isShort = side == 1;
            const LONG vol = isShort ? p.nShort : p.nLong;
            const LONG today = isShort ? p.nShortToday : p.nLongToday;
            const double open = isShort ? p.dShortOpen : p.dLongOpen;
            const double hold = isShort ? p.dShortHold : p.dLongHold;
            double todayAvg = 0, ydOpen = 0, ydHold = 0;
            // With no today lots, everything is yesterday's. With all lots today, today's average
            // is the holding average. With a mix, today's average comes from the day's opening
            // fills and yesterday's is what remains.
            if (today <= 0) {
                ydOpen = vol > 0 ? open : 0;
                ydHold = vol > 0 ? hold : 0;
            } else if (today >= vol) {
                todayAvg = hold;
            } else {
                double sum = 0;
                long long n = 0;
                for (std::size_t i = 0; i < tFill->m_arrDeal.GetSize(); ++i) {
                    const TRADEDEAL& d = tFill->m_arrDeal[i];
                    if (d.acc.wId == acc.wKey && SameKey(d.key, key7) && !(d.bFlags & (OF_CLOSE | OF_CLOSETODAY)) &&
                        ((d.bFlags & OF_SELL) != 0) == isShort) {
                        sum += d.dPrice * static_cast<double>(d.nVolume);
                        n += d.nVolume;
                    }
                }
                todayAvg = n > 0 ? sum / static_cast<double>(n) : 0;
                // Here today is below vol, so the divisor is positive. For example, 5 lots at 100
                // with 2 today at 103 give (500-206)/3 = 98.
                ydOpen = (vol * open - today * todayAvg) / (vol - today);
                ydHold = (vol * hold - today * todayAvg) / (vol - today);
            }
            const double yd = vol > today ? static_cast<double>(static_cast<long long>(vol) - today) : 0;
            if (isShort) {
                p.dShortTodayOpen = todayAvg;
                p.dShortYdPrice = ydHold;
                p.dShortYdPosCost = ydHold * yd * mult;
                p.dShortYdOpenCost = ydOpen * yd * mult;
            } else {
                p.dLongTodayOpen = todayAvg;
                p.dLongYdPrice = ydHold;
                p.dLongYdPosCost = ydHold * yd * mult;
                p.dLongYdOpenCost = ydOpen * yd * mult;
            }
        }
    }
    ApplyGatewayFills(accountIndex, key7, pi);
    // ApplyGatewayFills may insert or remove rows, so the row is found again rather than kept by
    // pi.
    pi = findFirst();
    if (pi < 0)
        return false;
    TRADEPOSITION& p = pos[static_cast<std::size_t>(pi)];
    // closable volumes, taken wide while the working closes are subtracted
    long long rl = p.nLong, rs = p.nShort, rlt = p.nLongToday, rst = p.nShortToday;
    {
        auto tOrd = m_t.LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
            const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[i];
            if (o.acc.wId != acc.wKey || !SameKey(o.key, key7) || !o.IsClose())
                continue;
            // For orders in a status from "agns", nWorking is refreshed from OpenLots. Those in
            // "lp" keep their stored nWorking, and any other status freezes nothing.
            if (o.cStatus && std::strchr("agns", o.cStatus)) {
                LONG open;
                if (!OpenLots(o, open))
                    continue;
                if (o.nWorking != open)
                    tOrd->m_arrOrder[i].nWorking = open;
            } else if (!(o.cStatus && std::strchr("lp", o.cStatus)))
                continue;
            const LONG w = o.nWorking;
            if (w <= 0)
                continue; // nothing working freezes nothing
            const bool today = (o.bFlags & OF_CLOSETODAY) != 0;
            // A closing sell freezes long lots and a closing buy freezes short lots. Close-today
            // orders also freeze today's lots.
            if (o.IsSell()) {
                rl -= w;
                if (today)
                    rlt -= w;
            } else {
                rs -= w;
                if (today)
                    rst -= w;
            }
        }
    }
    // each result at least 0; none above the position's own volume, so the frozen parts never wrap
    nLong = static_cast<LONG>(rl < 0 ? 0 : rl);
    nShort = static_cast<LONG>(rs < 0 ? 0 : rs);
    nLongToday = static_cast<LONG>(rlt < 0 ? 0 : rlt);
    nShortToday = static_cast<LONG>(rst < 0 ? 0 : rst);
    // Frozen lots are stored as held minus closable.
    p.nLongFrozen = ClampLots(static_cast<long long>(p.nLong) - nLong);
    p.nShortFrozen = ClampLots(static_cast<long long>(p.nShort) - nShort);
    p.nLongTodayFrozen = ClampLots(static_cast<long long>(p.nLongToday) - nLongToday);
    p.nShortTodayFrozen = ClampLots(static_cast<long long>(p.nShortToday) - nShortToday);
    // Today's lots are returned only when cExchange is '0'.
    if (p.cExchange != '0')
        nLongToday = nShortToday = 0;
    return true;
}

// Builds the order's fill message from the prefix, code, price at the order's decimals, side,
// volume, any filled lots, any order number, offset, hedge flag and extra text.
std::string CTradeCore::FormatFillText(const TRADEORDER& o, const std::string& prefix, LONG filled,
                                       const std::string& extra) const
{
    std::string filledText, noText, extraText;
    char buf[64];
    if (filled) {
        std::snprintf(buf, sizeof buf, "  成交%d手", filled);
        filledText = buf;
    }
    if (o.dwOrderNo) {
        std::snprintf(buf, sizeof buf, "委托号%d", static_cast<int>(o.dwOrderNo));
        noText = buf;
    }
    if (!extra.empty())
        extraText = "   " + extra;
    // Close-today is tested before close, so an order with both flags reads as close-today.
    const char* offset = (o.bFlags & OF_CLOSETODAY) ? "平今仓" : (o.bFlags & OF_CLOSE) ? "平仓" : "开仓";
    std::string out = prefix + ": " + FieldText(o.szCode) + " " + TradePriceText(o.dPrice, o.bDecimals) + " " +
                      (o.IsSell() ? "卖" : "买") + " " + std::to_string(o.nVolume) + "手" + filledText + " " + noText +
                      " " + offset + " " + ((o.bFlags & OF_HEDGE) ? "保值" : "投机") + " " + extraText;
    return out;
}
