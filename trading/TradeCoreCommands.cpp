// The engine's commands that windows and the bar model call to change the tables: reprice and
// batches, the bar's account states, its messages, and the order and trigger marks of its lists.
#include "trading/TradeCells.h"
#include "trading/TradeCore.h"

#include <utility>
#include <cstring>
#include <span>
#include <vector>

// ---- reprice ----

bool CTradeCore::IsShownOrder(const TRADEORDER& o, const TRADEORDER& shown)
{
    // A record counts as the shown one only when its order number, account id, the first 7 key
    // bytes, volume and flags all agree, so a command whose table has shifted or changed since the
    // window read it does nothing.
    return o.dwOrderNo == shown.dwOrderNo && o.acc.wId == shown.acc.wId && std::memcmp(o.key, shown.key, 7) == 0 &&
           o.nVolume == shown.nVolume && o.bFlags == shown.bFlags;
}

// Returns false only when index is out of range or no longer holds the shown order, and true even
// when nothing was taken. With batch 0 only the shown order is taken; otherwise each order of that
// batch that is not fully filled is taken. cancels is appended to and never cleared.
bool CTradeCore::RepriceOrders(DWORD batch, std::size_t index, const TRADEORDER& shown, bool errorMode, bool cancelOnly,
                               double price, std::vector<ORDERKEY>& cancels)
{
    std::vector<std::size_t> resend;
    // The orders lock stays held to the end, through the replacement sends.
    auto tOrd = m_t.LockOrders();
    if (index >= tOrd->m_arrOrder.GetSize() || !IsShownOrder(tOrd->m_arrOrder[index], shown))
        return false;
    auto take = [&](std::size_t i) {
        TRADEORDER& o = tOrd->m_arrOrder[i];
        // In error mode the order gets the new price and is resent directly: no cancel is queued
        // and the final-status check below is not made.
        if (errorMode) {
            o.dNewPrice = price;
            resend.push_back(i);
            return;
        }
        // An order already in a final status is left as it is, with no new price and no cancel.
        if (IsFinalStatus(o.cStatus))
            return;
        // With cancelOnly the order is cancelled and keeps its old dNewPrice.
        if (!cancelOnly) {
            o.dNewPrice = price;
            o.bMisc |= 0x10;
        }
        cancels.push_back(OrderKey(o));
    };
    if (batch == 0) {
        take(index);
    } else {
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
            const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[i];
            // For example, an order of 5 lots with 5 filled is skipped, while one with 3 filled is
            // taken.
            if (o.dwBatch == batch && o.nVolume != o.nFilled)
                take(i);
        }
    }
    // The order table is marked only when at least one order was taken.
    if (!cancels.empty() || !resend.empty())
        MarkDirty(TT_ORDER);
    // replacements are appended behind: the indices taken above stay valid while they go out
    for (std::size_t i : resend)
        SendReplacementOrder(i);
    return true;
}

// Every order whose number lies in [first, last], both ends included, gets the same batch number.
// With first > last no order matches, but NextBatchNo is still called twice and the table is still
// marked.
void CTradeCore::AssignBatch(DWORD first, DWORD last)
{
    auto tOrd = m_t.LockOrders();
    NextBatchNo();
    const DWORD b = GetBatchNo();
    for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
        const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[i];
        if (o.dwOrderNo >= first && o.dwOrderNo <= last)
            tOrd->m_arrOrder[i].dwBatch = b;
    }
    NextBatchNo();
    MarkDirty(TT_ORDER);
}

// ---- local orders on disk ----

void CTradeCore::StoreLocalOrders(TradeTable t)
{
    // RewriteDayFile skips a table whose m_bDirty is clear, so the mark comes first and the file
    // is written even when the change itself set no mark.
    MarkDirty(t);
    RewriteDayFile(t);
}

// Unlike StoreLocalOrders it marks nothing: the order file is written only if the table is already
// dirty.
void CTradeCore::StoreSentOrders() { RewriteDayFile(TT_ORDER); }

// ---- list marks ----

void CTradeCore::ForgetStaleCancelHolds()
{
    auto tOrd = m_t.LockOrders();
    CRecordArray<TRADEORDER>& arr = tOrd->m_arrOrder;
    const CRecordArray<TRADEORDER>& ro = arr;
    auto stale = [&ro](std::size_t i) {
        const TRADEORDER& o = ro[i];
        // An order loses its 'h' hold mark once its status word no longer lets it be cancelled.
        return o.cCancelHeld == 'h' && !OrderStatusWord(o.cStatus).bCancellable;
    };
    std::vector<std::size_t> forget;
    std::span<const std::uint32_t> noted;
    // When the array can list the indices written since m_holdsPlace, only those are checked.
    // Otherwise the whole table is scanned. Listed indices at or past the current size are
    // skipped.
    if (ro.NotedSince(m_holdsPlace, noted)) {
        for (const std::uint32_t i : noted)
            if (i < ro.GetSize() && stale(i))
                forget.push_back(i);
    } else {
        for (std::size_t i = 0; i < ro.GetSize(); ++i)
            if (stale(i))
                forget.push_back(i);
    }
    // Writes go through the non-const arr only after the scan, and each cleared mark sets m_bDirty
    // for the next save.
    for (const std::size_t i : forget) {
        arr[i].cCancelHeld = 0;
        arr.m_bDirty = true;
    }
    // its own writes need no second look
    m_holdsPlace = ro.LogPlace();
}

// Only a Held order that still passes same is cancelled, and only locally as CancelledUnsent. It
// gives false when the index is gone, the record changed, the status is not Held, or
// SetOrderStatus refuses.
bool CTradeCore::CancelHeldOrder(std::size_t index, const std::function<bool(const TRADEORDER&)>& same)
{
    {
        auto tOrd = m_t.LockOrders();
        if (index >= tOrd->m_arrOrder.GetSize())
            return false;
        TRADEORDER& cur = tOrd->m_arrOrder[index];
        if (!same(cur) || cur.cStatus != OrderStatus::Held)
            return false;
        if (!SetOrderStatus(cur, OrderStatus::CancelledUnsent, "OrderAction"))
            return false;
        MarkDirty(TT_ORDER);
    }
    return true;
}

void CTradeCore::LinkPositionStop(long positionIndex, const TRADEPOSITION& shown, bool shortSide, SHORT link)
{
    auto tPos = m_t.LockPositions();
    if (!tPos->m_arrPosition.IsValid(positionIndex))
        return;
    TRADEPOSITION& cur = tPos->m_arrPosition[static_cast<std::size_t>(positionIndex)];
    // The link is stored only if the record at positionIndex still has the shown contract key and
    // account. The day files read these fields as trigger index + 1, with 0 meaning none.
    if (std::memcmp(cur.key, shown.key, 7) != 0 || cur.acc.wId != shown.acc.wId)
        return;
    if (shortSide)
        cur.nShortStop = link;
    else
        cur.nLongStop = link;
    MarkDirty(TT_POSITION);
}

bool CTradeCore::SetTriggerCancelled(std::size_t index, const std::function<bool(const TRIGGERORDER&)>& same, bool on)
{
    {
        auto tOrd = m_t.LockOrders();
        if (index >= tOrd->m_arrTrigger.GetSize())
            return false;
        TRIGGERORDER& cur = tOrd->m_arrTrigger[index];
        // A finished trigger can be neither cancelled nor restored. Clearing the flag uses a BYTE
        // mask so the other state bits survive.
        if (!same(cur) || (cur.bState & TS_FINISHED))
            return false;
        if (on)
            cur.bState |= TS_CANCELLED;
        else
            cur.bState &= static_cast<BYTE>(~TS_CANCELLED);
    }
    // The orders lock is released by the scope above before the trigger file is written.
    StoreLocalOrders(TT_TRIGGER);
    return true;
}

// ---- parked orders ----

bool CTradeCore::RemoveParkedOrder(std::size_t index, const TRADEORDER& shown)
{
    {
        auto tOrd = m_t.LockOrders();
        // The whole record is compared byte for byte with shown, including any padding, so any
        // change at all makes the removal fail.
        if (index >= tOrd->m_arrParked.GetSize() || std::memcmp(&tOrd->m_arrParked[index], &shown, sizeof shown) != 0)
            return false;
        tOrd->m_arrParked.RemoveAt(index);
        MarkDirty(TT_PARKED);
    }
    return true;
}

// Returns -1 when the index is gone or same rejects the record, and otherwise what
// AppendAndSendOrder returns. The parked table is written first, then the copy is appended and
// sent, then the order table is written.
long CTradeCore::SendParkedOrder(std::size_t index, const std::function<bool(const TRADEORDER&)>& same)
{
    auto tOrd = m_t.LockOrders();
    if (index >= tOrd->m_arrParked.GetSize() || !same(tOrd->m_arrParked[index]))
        return -1;
    // the parked order stays: each send is an order of its own; the table is on disk before it leaves
    StoreLocalOrders(TT_PARKED);
    // The copy starts with done flag, reference and status cleared and no related order, so it
    // carries nothing of earlier sends.
    TRADEORDER n = tOrd->m_arrParked[index];
    n.bDone = 0;
    n.dwRef = 0;
    n.cStatus = 0;
    n.nRelated = -1;
    const long sent = AppendAndSendOrder(n);
    StoreSentOrders();
    return sent;
}

void CTradeCore::MarkParkedOrders(const std::vector<long>& checked)
{
    auto tOrd = m_t.LockOrders();
    auto& parked = tOrd->m_arrParked;
    for (std::size_t i = 0; i < parked.GetSize(); ++i)
        parked[i].dwRef &= 0xFFFF0000u;
    for (long k : checked)
        if (parked.IsValid(k))
            parked[static_cast<std::size_t>(k)].dwRef = (parked[static_cast<std::size_t>(k)].dwRef & 0xFFFF0000u) | 1u;
}

// ---- arbitrage orders ----

bool CTradeCore::CancelArbOrder(std::size_t index, const std::function<bool(const ARBORDER&)>& same)
{
    auto tOrd = m_t.LockOrders();
    if (index >= tOrd->m_arrArb.GetSize())
        return false;
    ARBORDER& cur = tOrd->m_arrArb[index];
    if (!same(cur) || cur.IsDone())
        return false;
    // Only the TS_CANCELLED flag is set and the arbitrage file rewritten; nothing is sent from
    // here.
    cur.bState |= TS_CANCELLED;
    StoreLocalOrders(TT_ARB);
    return true;
}

// ---- accounts ----

std::size_t CTradeCore::AddAccount(const TRADEACCOUNT& account, ITradeSession* session)
{
    std::size_t i = 0;
    std::vector<std::pair<WORD, WORD>> merged;
    {
        auto tAcc = m_t.LockAccounts();
        i = tAcc->m_arrAccount.Add(account, session);
        // The merged keys are taken under the accounts lock. The lock is released before the two
        // calls below, and AdoptHeldRecords takes it again together with the table locks.
        merged = tAcc->m_arrAccount.TakeMergedKeys();
    }
    // the account owned records under more than one key: they all take its key
    if (!merged.empty())
        RenameAccountRecords(merged);
    // the records of its that the load left out of a damaged day's tables join them now
    AdoptHeldRecords();
    return i;
}

void CTradeCore::RemoveAccount(std::size_t index)
{
    auto tAcc = m_t.LockAccounts();
    tAcc->m_arrAccount.RemoveAt(index);
}

ITradeSession* CTradeCore::SetAccountSession(std::size_t index, ITradeSession* session)
{
    auto tAcc = m_t.LockAccounts();
    // The new session is swapped in under the lock, and the one it replaced is returned.
    ITradeSession* old = tAcc->m_arrAccount.Session(index);
    tAcc->m_arrAccount.SetSession(index, session);
    return old;
}

// ---- messages ----

void CTradeCore::AddMessage(TRADEMSG message)
{
    auto tMsg = m_t.LockMessages();
    tMsg->m_arrMessage.Add(std::move(message));
}

void CTradeCore::LoadMessages(std::vector<TRADEMSG> messages)
{
    auto tMsg = m_t.LockMessages();
    // The whole message list is replaced: the old messages go first, then the given ones are moved
    // in, in order.
    tMsg->m_arrMessage.RemoveAll();
    for (TRADEMSG& m : messages)
        tMsg->m_arrMessage.Add(std::move(m));
}

// ---- placing orders ----

// A local order's page shows it at once: the change is posted like every other table's.
void CTradeCore::ParkOrder(const TRADEORDER& order)
{
    {
        auto tOrd = m_t.LockOrders();
        tOrd->m_arrParked.Add(order);
        // The parked table is only flagged dirty and posted here; no file is written by this call.
        tOrd->m_arrParked.m_bDirty = true;
    }
    PostTableChange(TN_PARKED);
}

template <class T>
bool CTradeCore::AddLinkedRecord(CRecordArray<T> COrderTables::*table, const T& rec, TradeTable t, WPARAM notice,
                                 const char* kind)
{
    bool added = false;
    {
        auto tOrd = m_t.LockOrders();
        CRecordArray<T>& a = (*tOrd).*table;
        // When the table is already full, the record is refused. The note is shown after the
        // orders lock is released, and no table change is posted.
        if (!LinkedTableFull(a)) {
            a.Add(rec);
            MarkDirty(t);
            added = true;
        }
    }
    if (!added) {
        m_host.ShowTradeMessage(LinkedFullNote(kind, (std::string("不能再下") + kind).c_str()));
        return false;
    }
    PostTableChange(notice);
    return true;
}

bool CTradeCore::AddTrigger(const TRIGGERORDER& trigger)
{
    return AddLinkedRecord(&COrderTables::m_arrTrigger, trigger, TT_TRIGGER, TN_TRIGGERS, "触发单");
}

bool CTradeCore::AddArbOrder(const ARBORDER& arb)
{
    return AddLinkedRecord(&COrderTables::m_arrArb, arb, TT_ARB, TN_ARBS, "套利单");
}

std::string CTradeCore::LinkedFullNote(const char* kind, const char* what)
{
    // The note joins kind, the limit kMaxLinkedRecords and what, so the trader sees which list is
    // full and at what count.
    return kind + ("已达" + std::to_string(kMaxLinkedRecords) + "条, ") + what;
}

void CTradeCore::PlaceOrders(const std::vector<TRADEORDER>& orders, bool send)
{
    auto tOrd = m_t.LockOrders();
    std::vector<std::size_t> indices;
    for (const TRADEORDER& o : orders) {
        const std::size_t i = NewOrderRecord();
        // Each new record is overwritten wholesale by the caller's order.
        tOrd->m_arrOrder[i] = o;
        indices.push_back(i);
    }
    MarkDirty(TT_ORDER);
    // sent under the same hold: the indices name these records only while it lasts
    if (send)
        SendOrders(indices);
}

bool CTradeCore::MarkTriggerHandSent(std::size_t index)
{
    auto tOrd = m_t.LockOrders();
    if (index >= tOrd->m_arrTrigger.GetSize())
        return false;
    // bState is set outright to TS_HANDSENT, so any other state bit, TS_CANCELLED included, is
    // dropped.
    tOrd->m_arrTrigger[index].bState = TS_HANDSENT;
    // on disk before the hand's order leaves: it must not fire after a restart
    StoreLocalOrders(TT_TRIGGER);
    return true;
}

namespace {
// A ticket's modify changes a record that is still live; false when it is done or gone.
template <class R>
bool ModifyLive(CRecordArray<R>& table, std::size_t index, const std::function<void(R&)>& change)
{
    if (index >= table.GetSize() || table[index].IsDone())
        return false;
    change(table[index]);
    return true;
}
} // namespace

bool CTradeCore::ModifyTrigger(std::size_t index, const std::function<void(TRIGGERORDER&)>& change)
{
    // The lock returned by LockOrders() is a temporary that lives until the end of this statement:
    // change runs under it, and the file is written after it is released.
    const bool live = ModifyLive(m_t.LockOrders()->m_arrTrigger, index, change);
    if (live)
        StoreLocalOrders(TT_TRIGGER);
    return live;
}

bool CTradeCore::ModifyArbOrder(std::size_t index, const std::function<void(ARBORDER&)>& change)
{
    const bool live = ModifyLive(m_t.LockOrders()->m_arrArb, index, change);
    if (live)
        StoreLocalOrders(TT_ARB);
    return live;
}

int CTradeCore::CheckUnconfirmedOrders(DWORD now, DWORD autoCancelSecs, std::vector<ORDERKEY>& cancel)
{
    int unconfirmed = 0;
    auto tOrd = m_t.LockOrders();
    auto& orders = tOrd->m_arrOrder;
    // each second: the orders are read, and only those that change are written
    for (std::size_t i = 0; i < orders.GetSize(); ++i) {
        const TRADEORDER& o = std::as_const(orders)[i];
        // A sent order still without an exchange number becomes Unconfirmed once more than 10
        // seconds pass. For example, dwTime 1000 turns Unconfirmed at now 1011.
        if (o.dwOrderNo == 0 && o.cStatus == OrderStatus::Sent && now > o.dwTime + 10 &&
            SetOrderStatus(orders[i], OrderStatus::Unconfirmed, "OnSecond")) {
            orders.m_bDirty = true;
            ++unconfirmed;
        }
        // the seconds count from the exchange's acceptance, not from the sending
        const DWORD accepted = o.dwInsertTime ? o.dwInsertTime : o.dwSendTime;
        // Only orders with bit 0 of bMisc set are auto-cancelled. With acceptance at 2000 and
        // autoCancelSecs 30, the order is queued from 2031 on, on every call until it reaches a
        // final status.
        if (autoCancelSecs > 0 && (o.bMisc & 1) && o.dwOrderNo != 0 && now > accepted + autoCancelSecs &&
            !IsFinalStatus(o.cStatus))
            cancel.push_back(OrderKey(o));
    }
    return unconfirmed;
}

bool CTradeCore::CancelAllOrders(DWORD batch, const std::function<bool(const TRADEORDER&)>& pick,
                                 std::vector<ORDERKEY>& cancel)
{
    bool held = false;
    auto tOrd = m_t.LockOrders();
    auto& orders = tOrd->m_arrOrder;
    for (std::size_t i = 0; i < orders.GetSize(); ++i) {
        const TRADEORDER& o = std::as_const(orders)[i];
        if (batch && o.dwBatch != batch)
            continue;
        if (pick && !pick(o))
            continue;
        // Searching for 0 would match the string's terminator, so the cStatus != 0 test keeps an
        // order with no status from being skipped. Orders whose status is in the list are skipped.
        if (o.cStatus != 0 && std::strchr("CXbcdfkmq", o.cStatus))
            continue;
        // Held orders never reach the exchange and are cancelled locally. The result tells whether
        // any such order changed.
        if (o.cStatus == OrderStatus::Held) {
            held |= SetOrderStatus(orders[i], OrderStatus::CancelledUnsent, "CancelAllOrders");
            continue;
        }
        cancel.push_back(OrderKey(o));
    }
    // The table is flagged dirty even when no order was touched.
    orders.m_bDirty = true;
    return held;
}

bool CTradeCore::UpdatePositionPrices()
{
    bool changed = false;
    auto tPos = m_t.LockPositions();
    auto& pos = tPos->m_arrPosition;
    for (std::size_t i = 0; i < pos.GetSize(); ++i) {
        TRADEPOSITION& p = pos[i];
        if (p.key[0] < 48)
            continue;
        // The contract lookup key is the position's 7 key bytes followed by the 2 bytes of wIndex.
        BYTE key9[9];
        std::memcpy(key9, p.key, 7);
        std::memcpy(key9 + 7, &p.wIndex, 2);
        int c = m_market.FindContract(key9);
        TRADEQUOTE q;
        if (c < 0 || !m_market.GetQuote(c, q) || q.wStamp == 0)
            continue;
        // When an upper limit is given, a last price outside [dLower, dUpper] is ignored. A last
        // price of 0 falls back to the previous settlement.
        if (q.dUpper > 0 && (q.dLast > q.dUpper || q.dLast < q.dLower))
            continue;
        double price = q.dLast != 0 ? q.dLast : q.dPreSettle;
        const TRADEVARIETY* v = m_market.VarietyOf(c);
        // Profit is recomputed only when the price changed and the contract's variety is known.
        if (price != p.dLast && v) {
            p.dLast = price;
            UpdatePositionProfit(p, *v);
            changed = true;
        }
    }
    return changed;
}

void CTradeCore::ReplaceAccountPositions(WORD accountId, const std::vector<TRADEPOSITION>& rows, bool answered)
{
    auto tPos = m_t.LockPositions();
    auto& pos = tPos->m_arrPosition;
    // The removal runs backwards, so RemoveAt never shifts a record that has not been visited yet.
    for (std::size_t k = pos.GetSize(); k-- > 0;)
        if (pos[k].acc.wId == accountId)
            pos.RemoveAt(k);
    // back in the places the account's last answer gave them
    for (const TRADEPOSITION& p : rows)
        tPos->InsertInPlace(p);
    if (answered)
        tPos->m_setAnswered.insert(accountId);
    else
        tPos->m_setAnswered.erase(accountId);
}

// True only while the account's last call to ReplaceAccountPositions was made with answered set.
bool CTradeCore::PositionsAnswered(WORD accountId) { return m_t.LockPositions()->m_setAnswered.count(accountId) != 0; }
