// The booking of accounts, orders, fills and exercise declarations from the peers' answers.
#include "trading/TradeBook.h"

#include <utility>
#include <cstring>

// ---- CTP rows ----

CTradeBook::ORDERROW CTradeBook::BookCtpOrder(const TRADEORDER& row, bool isReturn, int (*rank)(char),
                                              const std::string& statusText)
{
    // Matches an existing order on account id, reference, front id and session id. A miss adds the
    // row as a new order; a hit updates counts and numbers, unless a late return would lower the
    // status rank or SetOrderStatus refuses the new status.
    ORDERROW out;
    const char st = row.cStatus;
    // fills are taken before orders: an order the query rebuilds takes its price from them
    auto tFill = m_t.LockFills();
    // Fills are locked before orders here, and BookCtpFill takes the two locks in the same order.
    auto tOrd = m_t.LockOrders();
    auto& a = tOrd->m_arrOrder;
    const auto& ro = std::as_const(a); // the search only reads: the table's change log notes only writes
    long at = -1;
    for (std::size_t k = 0; k < ro.GetSize(); ++k)
        if (ro[k].acc.wId == row.acc.wId && ro[k].dwRef == row.dwRef && ro[k].nFrontId == row.nFrontId &&
            ro[k].dwSessionId == row.dwSessionId) {
            at = static_cast<long>(k);
            break;
        }
    if (at < 0) {
        m_core.MarkDirty(TT_ORDER);
        TRADEORDER o = row;
        // the row carries no fill price: the fills booked for the order give it (a query of fills
        // that came before the order's)
        if (o.nFilled > 0 && o.dFillPrice == 0 && o.dwOrderNo != 0) {
            // Averages the matching fills by volume: 2 lots at 100 and 3 at 105 give 515 / 5 =
            // 103.
            double amount = 0;
            long long lots = 0;
            const auto& d = tFill->m_arrDeal;
            for (std::size_t k = 0; k < d.GetSize(); ++k)
                if (d[k].acc.wId == o.acc.wId && d[k].cExchange == o.cExchange && d[k].dwOrderNo == o.dwOrderNo &&
                    d[k].nVolume > 0) {
                    amount += d[k].dPrice * d[k].nVolume;
                    lots += d[k].nVolume;
                }
            // Without matching lots the fill price stays zero, and the division is never reached.
            if (lots > 0)
                o.dFillPrice = amount / static_cast<double>(lots);
        }
        a.Add(o);
        // A newly added order returns with every flag left at its default.
        return out;
    }
    TRADEORDER& o = a[static_cast<std::size_t>(at)];
    // Only returns are ranked, through the caller's rank function; query rows skip this check.
    if (isReturn && rank(st) < rank(o.cStatus)) {
        out.bStale = true; // an older return arriving late
        return out;
    }
    // A zero status means the row carries none, and it is never counted as a change.
    out.bStatusChanged = st && st != o.cStatus;
    // a row that would move the order back in its life is stale: it changes nothing
    if (st && !m_core.SetOrderStatus(o, st, "OnCtpOrder")) {
        out.bStale = true;
        return out;
    }
    out.bTradedChanged = o.nFilled != row.nFilled;
    o.nSeqNo = row.nSeqNo;
    o.dwOrderNo = row.dwOrderNo;
    o.dwExchOrderNo = row.dwExchOrderNo;
    o.dwInsertTime = row.dwInsertTime;
    // The cancel time is taken from the row only while the record has none, so a cancel time
    // already set is kept.
    if (!o.nCancelTime)
        o.nCancelTime = row.nCancelTime;
    o.nVolume = row.nVolume;
    o.nFilled = row.nFilled;
    o.nWorking = row.nWorking;
    if (out.bStatusChanged || out.bTradedChanged) {
        // Only returns mark the order table dirty here; a query row that changes a record does
        // not.
        if (isReturn)
            m_core.MarkDirty(TT_ORDER);
        // Queued orders get no text, and none is built when the caller passed an empty status
        // text.
        if (st != OrderStatus::Queued && !statusText.empty())
            out.strText = m_core.FormatFillText(o, "报单回报", 0, statusText);
        // still under the order lock: the index names this record only while it is held
        if (row.dwOrderNo)
            m_core.OnOrderRecordUpdate(static_cast<std::size_t>(at));
    }
    return out;
}

// Finds the fill on account, fill number, order number and exchange, or adds a zeroed record, then
// copies the row in. With the fill lock still held it links the fill to its order, and an order
// left with nothing working is finished after both locks are released.
CTradeBook::FILLROW CTradeBook::BookCtpFill(const TRADEDEAL& row, bool isReturn, DWORD ref)
{
    FILLROW out;
    const WORD wId = row.acc.wId;
    // the order of the fill: account, exchange, local number and reference
    const auto ofFill = [&](const TRADEORDER& o) {
        return o.acc.wId == wId && o.cExchange == row.cExchange && o.dwOrderNo == row.dwOrderNo && o.dwRef == ref;
    };
    bool finished = false;
    {
        auto tFill = m_t.LockFills();
        auto& d = tFill->m_arrDeal;
        long at = -1;
        // The search runs from the end and stops at the latest matching record.
        for (std::size_t k = d.GetSize(); k-- > 0;)
            if (d[k].acc.wId == wId && d[k].dwFillNo == row.dwFillNo && d[k].dwOrderNo == row.dwOrderNo &&
                d[k].cExchange == row.cExchange) {
                at = static_cast<long>(k);
                break;
            }
        if (at >= 0) {
            // a repeated return (a resume replays the stream) changes nothing
            if (isReturn && row.nSeqNo <= d[static_cast<std::size_t>(at)].nSeqNo) {
                out.bRepeated = true;
                return out;
            }
            // the query row came first: the return still applies the fill, once
        } else {
            // Add returns the new record's index, which the copy below then fills.
            at = static_cast<long>(d.Add(ZeroRecord<TRADEDEAL>()));
        }
        TRADEDEAL& r = d[static_cast<std::size_t>(at)];
        if (isReturn)
            r.nSeqNo = row.nSeqNo;
        std::memcpy(r.key, row.key, sizeof r.key);
        r.wIndex = row.wIndex;
        r.bZero9 = row.bZero9;
        r.acc = row.acc;
        r.cExchange = row.cExchange;
        std::memcpy(r.szCode, row.szCode, sizeof r.szCode);
        r.bFlags = row.bFlags;
        r.dPrice = row.dPrice;
        r.nVolume = row.nVolume;
        r.dwTime = row.dwTime;
        r.dwFillNo = row.dwFillNo;
        r.dwExchOrderNo = row.dwExchOrderNo;
        r.dwOrderNo = row.dwOrderNo;
        // -1 marks a fill with no linked order, and it stays that way unless an order matches
        // below.
        r.nOrderLeft = -1;
        r.bZero79 = 0;

        auto tOrd = m_t.LockOrders();
        auto& o = tOrd->m_arrOrder;
        for (std::size_t k = 0; k < o.GetSize(); ++k)
            if (ofFill(std::as_const(o)[k])) {
                o[k].dFillPrice = row.dPrice;
                r.nOrderLeft = o[k].nWorking;
                out.bLinked = true;
                out.nFrontId = o[k].nFrontId;
                out.nSessionId = static_cast<LONG>(o[k].dwSessionId);
                out.bLeftToFill = o[k].nWorking > 0;
                // An order counts as finished only when it was found and has no working lots.
                finished = !out.bLeftToFill;
                break;
            }
    }
    // Runs after the block has closed, so neither lock is held; FinishFilledOrder takes the order
    // lock again and searches once more.
    if (finished)
        FinishFilledOrder(ofFill);
    return out;
}

// Matches on account, reference, front id and session id. It returns true when the result
// character changed or the row was added, and an action time, once set, is never replaced.
bool CTradeBook::BookExecOrder(const EXECORDER& row)
{
    auto tExec = m_t.LockExec();
    auto& arr = tExec->m_arrExec;
    for (std::size_t i = 0; i < arr.GetSize(); ++i) {
        EXECORDER& e = arr[i];
        if (e.wId != row.wId || e.nRef != row.nRef || e.nFrontId != row.nFrontId || e.nSessionId != row.nSessionId)
            continue;
        const bool changed = e.cResult != row.cResult;
        e.cResult = row.cResult;
        e.dwLocalId = row.dwLocalId;
        e.dwSysId = row.dwSysId;
        e.dwInsertTime = row.dwInsertTime;
        if (e.dwActionTime == 0 && row.dwActionTime != 0)
            e.dwActionTime = row.dwActionTime;
        e.bFlags = row.bFlags;
        e.nVolume = row.nVolume;
        return changed;
    }
    arr.Add(row);
    return true;
}

// ---- gateway replies ----

CTradeBook::Confirm CTradeBook::BookOrderConfirm(WORD accountId, WORD serial, bool ok, DWORD orderNo, char status,
                                                 DWORD time, BYTE flags, TRADEORDER& copy)
{
    // Takes the first order of the account whose reference equals the serial, that has no order
    // number yet and that is Sent or Unconfirmed.
    auto tOrd = m_t.LockOrders();
    auto& orders = tOrd->m_arrOrder;
    std::size_t found = SIZE_MAX;
    for (std::size_t i = 0; i < orders.GetSize(); i++) {
        const TRADEORDER& o = std::as_const(orders)[i];
        if (o.dwRef == serial && o.dwOrderNo == 0 && o.acc.wId == accountId &&
            (o.cStatus == OrderStatus::Sent || o.cStatus == OrderStatus::Unconfirmed)) {
            found = i;
            break;
        }
    }
    if (found == SIZE_MAX)
        return Confirm::NotFound;
    TRADEORDER& o = orders[found];
    // A refusal marks the order Erroneous, and the caller gets a copy of the record.
    if (!ok) {
        m_core.SetOrderStatus(o, OrderStatus::Erroneous, "OrderConfirm");
        m_core.MarkDirty(TT_ORDER);
        copy = o;
        return Confirm::Refused;
    }
    // the gateway took the order: its number holds even when the status it gives cannot be taken
    o.dwOrderNo = orderNo;
    m_core.SetOrderStatus(o, status, "OrderConfirm");
    // A peer time that fails PeerTimeOk is replaced with the host's current time.
    o.dwTime = PeerTimeOk(time) ? time : m_core.Host().Now();
    // The gateway's flags are taken only when they carry a close bit, differ from the order's
    // flags and keep the same buy or sell side.
    if ((flags & (OF_CLOSE | OF_CLOSETODAY)) && flags != o.bFlags && (flags & OF_SELL) == (o.bFlags & OF_SELL))
        o.bFlags = flags;
    if (IsFinalStatus(o.cStatus) && o.cCancelHeld == 'h')
        o.cCancelHeld = 0;
    copy = o;
    // still under the order lock: the index names this record only while it is held
    m_core.OnOrderRecordUpdate(found);
    return Confirm::Taken;
}

// Matches only on account and reference, and the first such order wins. A miss still marks the
// order table dirty.
CTradeBook::Cancel CTradeBook::BookCancelConfirm(WORD accountId, WORD serial, bool ok, WORD orderNoLow,
                                                 TRADEORDER& copy)
{
    auto tOrd = m_t.LockOrders();
    auto& orders = tOrd->m_arrOrder;
    std::size_t i = 0;
    for (const auto& ro = std::as_const(orders); i < ro.GetSize(); i++)
        if (ro[i].dwRef == serial && ro[i].acc.wId == accountId)
            break;
    if (i == orders.GetSize()) {
        m_core.MarkDirty(TT_ORDER);
        return Cancel::NotFound;
    }
    TRADEORDER& o = orders[i];
    if (!ok) {
        // the order still works: it is no longer shown as being cancelled
        if (o.cStatus == OrderStatus::CancelSent) {
            // The order goes back to Partial if it has fills, otherwise to Queued.
            m_core.SetOrderStatus(o, o.nFilled > 0 ? OrderStatus::Partial : OrderStatus::Queued, "CancelConfirm");
            m_core.MarkDirty(TT_ORDER);
        }
        copy = o;
        return Cancel::Refused;
    }
    // Only the low 16 bits of the order number are compared: order number 0x00012345 matches
    // 0x2345. A mismatch returns Other and changes nothing.
    if (WORD(o.dwOrderNo) != orderNoLow)
        return Cancel::Other;
    o.nCancelTime = LONG(m_core.Host().Now());
    if (o.cCancelHeld == 'h')
        o.cCancelHeld = 0;
    copy = o;
    return Cancel::Confirmed;
}

// Walks the account's orders for one with the return's order number and the same wire bytes, then
// applies the return to it. A page return may adopt an order through the callback. When nothing
// matches and no mismatch was seen, the return is either deferred or added as a new order.
CTradeBook::ORDERRETURN CTradeBook::BookOrderReturn(WORD accountIndex, WORD accountId, const TRADEORDER& rec,
                                                    bool known, ReturnKind kind,
                                                    const std::function<long(const CRecordArray<TRADEORDER>&)>& adopt,
                                                    const std::function<bool()>& defer)
{
    ORDERRETURN out;
    const char recStatus = rec.cStatus;
    bool unconfirmed = false, updated = false;
    long match = -1;
    // A status that SetOrderStatus refuses leaves the record untouched. Times are copied only if
    // PeerTimeOk accepts them, and the fill price only if it is positive.
    auto apply = [&](TRADEORDER& o) {
        // a return that would move the order back in its life is stale: it changes nothing
        if (!m_core.SetOrderStatus(o, recStatus, "OrderReturn"))
            return;
        o.dwOrderNo = rec.dwOrderNo;
        if (PeerTimeOk(rec.dwTime))
            o.dwTime = rec.dwTime;
        if (rec.dFillPrice > 0)
            o.dFillPrice = rec.dFillPrice;
        o.nFilled = rec.nFilled;
        o.nWorking = rec.nWorking;
        o.dwExchOrderNo = rec.dwExchOrderNo;
        if (PeerTimeOk(rec.dwInsertTime))
            o.dwInsertTime = rec.dwInsertTime;
        if (PeerTimeOk(static_cast<DWORD>(rec.nCancelTime)))
            o.nCancelTime = rec.nCancelTime;
        if (IsFinalStatus(o.cStatus) && o.cCancelHeld == 'h')
            o.cCancelHeld = 0;
        updated = true;
    };
    // what names the order on the wire: its exchange, code and flags
    const auto sameWire = [&rec](const TRADEORDER& o) {
        // Compares 33 bytes starting at byte offset 14 of both records, so this depends on
        // TRADEORDER's layout.
        return std::memcmp(reinterpret_cast<const BYTE*>(&o) + 14, reinterpret_cast<const BYTE*>(&rec) + 14, 33) == 0;
    };
    auto tOrd = m_t.LockOrders();
    auto& orders = tOrd->m_arrOrder;
    for (std::size_t i = 0; i < orders.GetSize(); i++) {
        const TRADEORDER& o = std::as_const(orders)[i];
        if (o.acc.wId != accountId)
            continue;
        // The unconfirmed flag is gathered over all of the account's orders, even after a match
        // has been found.
        if (kind == ReturnKind::Order && o.dwOrderNo == 0 && o.cStatus == OrderStatus::Sent)
            unconfirmed = true;
        // Only the first order with the same number and wire bytes becomes the match; a differing
        // one seen before it sets bMismatch.
        if (o.dwOrderNo != rec.dwOrderNo || match >= 0)
            continue;
        if (!sameWire(o)) {
            out.bMismatch = true;
            continue;
        }
        match = long(i);
        // For order returns where either side has status 'c' or 'p', the match is recorded but not
        // applied.
        if (kind == ReturnKind::Order && (o.cStatus == 'c' || o.cStatus == 'p' || recStatus == 'c' || recStatus == 'p'))
            continue;
        apply(orders[i]);
    }
    // an order whose confirmation the closed link lost: the page names it by the gateway's number
    if (match < 0 && !out.bMismatch && kind == ReturnKind::Page) {
        // adopt gets the whole order array and returns an index, or a negative value when it
        // adopts nothing.
        match = adopt(orders);
        if (match >= 0)
            apply(orders[std::size_t(match)]);
    }
    if (updated)
        m_core.OnOrderRecordUpdate(std::size_t(match));
    if (match >= 0 || out.bMismatch)
        return out;
    // defer is called only when an unconfirmed Sent order exists, and when it returns true the
    // record is not added.
    if (unconfirmed && defer()) {
        out.bDeferred = true;
        return out;
    }
    TRADEORDER o = rec;
    // Writes a terminator at index 30 of the copied code.
    o.szCode[30] = 0;
    if (!PeerTimeOk(o.dwTime))
        o.dwTime = m_core.Host().Now();
    if (!PeerTimeOk(o.dwInsertTime))
        o.dwInsertTime = 0;
    if (!PeerTimeOk(static_cast<DWORD>(o.nCancelTime)))
        o.nCancelTime = 0;
    // The record's account fields are replaced with the caller's index and id.
    o.acc.wHint = accountIndex;
    o.acc.wId = accountId;
    out.bAddedUnknown = !known;
    orders.Add(o);
    m_core.MarkDirty(TT_ORDER);
    return out;
}

// Takes the first order of the account with the fill's order number and exchange. Counts are
// updated from the fill's remaining lots, or derived from its volume, and a return also sets the
// status.
CTradeBook::FILLORDER CTradeBook::BookFillOnOrder(WORD accountId, const TRADEDEAL& rec, char status, bool isReturn,
                                                  const std::function<bool()>& defer)
{
    FILLORDER out;
    bool unconfirmed = false;
    auto tOrd = m_t.LockOrders();
    auto& orders = tOrd->m_arrOrder;
    long orderIdx = -1;
    for (std::size_t i = 0; i < orders.GetSize(); i++) {
        const TRADEORDER& o = std::as_const(orders)[i];
        if (o.acc.wId != accountId)
            continue;
        if (isReturn && o.dwOrderNo == 0 && o.cStatus == OrderStatus::Sent)
            unconfirmed = true;
        if (orderIdx < 0 && o.dwOrderNo == rec.dwOrderNo && o.cExchange == rec.cExchange)
            orderIdx = long(i);
    }
    if (orderIdx < 0) {
        if (isReturn && unconfirmed)
            out.bDeferred = defer();
        return out;
    }
    out.bFound = true;
    TRADEORDER& o = orders[std::size_t(orderIdx)];
    // An order whose filled count already equals its volume keeps its counts when a return
    // arrives.
    const bool complete = isReturn && o.nVolume == o.nFilled;
    if (!complete) {
        // With a remaining count, volume 10 and remainder 4 give 4 working and 6 filled; a
        // remainder above the volume is ignored.
        const LONG rem = rec.nOrderLeft, v = rec.nVolume;
        if (rem >= 0) {
            if (rem <= o.nVolume) {
                o.nWorking = rem;
                o.nFilled = o.nVolume - rem;
                out.bApplied = true;
            }
        } else if (v != o.nVolume) {
            // both operands are within the lot bounds: no overflow
            const LONG left = o.dFillPrice == 0 ? o.nVolume - v : o.nWorking - v;
            if (left >= 0) {
                o.nWorking = left;
                o.nFilled = o.nVolume - left;
                out.bApplied = true;
            }
        }
        if (out.bApplied) {
            o.dFillPrice = rec.dPrice;
            o.dwExchOrderNo = rec.dwExchOrderNo;
            if (isReturn)
                m_core.SetOrderStatus(o, status, "FillReturn");
            m_core.MarkDirty(TT_ORDER);
        }
    }
    // The caller gets the order's working lots and a copy of it even when nothing was applied.
    out.nOrderLeft = o.nWorking;
    out.order = o;
    return out;
}

// A fill with the same account, fill number and exchange replaces the latest such record, or the
// fill is appended. The fill table is marked dirty in both cases.
void CTradeBook::BookFillRecord(const TRADEDEAL& rec)
{
    auto tFill = m_t.LockFills();
    auto& deals = tFill->m_arrDeal;
    long at = -1;
    for (long i = long(deals.GetSize()) - 1; i >= 0; i--) {
        const TRADEDEAL& x = deals[std::size_t(i)];
        if (x.acc.wId == rec.acc.wId && x.dwFillNo == rec.dwFillNo && x.cExchange == rec.cExchange) {
            at = i;
            break;
        }
    }
    if (at >= 0)
        deals[std::size_t(at)] = rec;
    else
        deals.Add(rec);
    m_core.MarkDirty(TT_DEAL);
}

// ---- both ----

void CTradeBook::FinishFilledOrder(const std::function<bool(const TRADEORDER&)>& pick)
{
    // found again under the order lock: the table may have moved since the fill was booked
    auto tOrd = m_t.LockOrders();
    // OnTradeRecord is given the index of the first picked order while the lock is still held.
    const auto& o = std::as_const(tOrd->m_arrOrder);
    for (std::size_t k = 0; k < o.GetSize(); ++k)
        if (pick(o[k])) {
            m_core.OnTradeRecord(k);
            break;
        }
}
