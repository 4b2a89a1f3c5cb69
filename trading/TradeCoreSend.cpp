// Order sending and cancelling: gateway packets or CTP inserts, orders held while an exchange
// takes none, cancels with their refusals and questions.
#include "platform/core/String.h"
#include "platform/core/Codec.h"
#include "trading/TradeCore.h"
#include "trading/TradeLimits.h"
#include "trading/TradeQuestions.h"

#include <utility>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Writes the low sizeof(T) bytes of v at s[at] in little-endian order, whatever the host's byte
// order; for example, a WORD of 0x0800 becomes the bytes 0x00 then 0x08. The string must already
// hold at + sizeof(T) bytes.
template <class T>
void PutLe(std::string& s, std::size_t at, T v)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        s[at + i] = static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

} // namespace

// Builds a fixed 61-byte packet. A 12-byte header holds the type word, the total length, the
// serial, the order's decimals code and a count of 1. After it come 49 bytes copied from the order
// record, starting at its byte offset 10.
std::string CTradeCore::BuildOrderPacket(const TRADEORDER& order, WORD serial)
{
    std::string p(61, '\0');
    PutLe<WORD>(p, 0, 0x0800);
    PutLe<DWORD>(p, 2, 61);
    PutLe<WORD>(p, 6, serial);
    PutLe<WORD>(p, 8, order.bDecimals);
    PutLe<WORD>(p, 10, 1);
    std::memcpy(&p[12], reinterpret_cast<const char*>(&order) + 10, 49);
    return p;
}

// Uses the same 12-byte header and 49 order bytes as an insert, then adds three 4-byte fields: the
// open lots at 61, the order number at 65 and the exchange order number at 69. That gives 61 + 12
// = 73 bytes.
std::string CTradeCore::BuildCancelPacket(const TRADEORDER& order, WORD serial, BYTE decimals)
{
    std::string p(73, '\0');
    PutLe<WORD>(p, 0, 0x0900);
    PutLe<DWORD>(p, 2, 73);
    PutLe<WORD>(p, 6, serial);
    PutLe<WORD>(p, 8, decimals);
    PutLe<WORD>(p, 10, 1);
    std::memcpy(&p[12], reinterpret_cast<const char*>(&order) + 10, 49);
    LONG open;
    OpenLots(order, open); // never a wrapped volume on the wire
    PutLe<LONG>(p, 61, open);
    PutLe<DWORD>(p, 65, order.dwOrderNo);
    PutLe<DWORD>(p, 69, order.dwExchOrderNo);
    return p;
}

// Returns a copy of the order carrying the id of the account at accountIndex. An index outside the
// account table leaves the copy's id as it was.
TRADEORDER CTradeCore::OnWire(const TRADEORDER& order, WORD accountIndex)
{
    TRADEORDER w = order;
    auto tAcc = m_t.LockAccounts();
    if (accountIndex < tAcc->m_arrAccount.GetSize())
        w.acc.wId = tAcc->m_arrAccount[accountIndex].wId;
    return w;
}

// The array's growth step and reserve are set only when it is empty, so later adds grow by the
// configured amount. Returns the index of the new default record.
std::size_t CTradeCore::NewOrderRecord()
{
    auto tOrd = m_t.LockOrders();
    auto& a = tOrd->m_arrOrder;
    if (a.IsEmpty()) {
        a.SetGrowBy(m_set.nOrderReserve);
        a.Reserve(m_set.nOrderReserve);
    }
    return a.Add(NewTradeOrder());
}

bool CTradeCore::SendOrder(std::size_t index)
{
    auto tOrd = m_t.LockOrders();
    return SendOrderLocked(index);
}

// Returns true when the record stays in the table: sent, held, or left alone because it was
// already past sending. Returns false only when the index is invalid or the record was removed.
// SendOrders relies on this to shift its remaining indices.
bool CTradeCore::SendOrderLocked(std::size_t index)
{
    auto tOrd = m_t.LockOrders(); // the caller's, re-entered
    auto& a = tOrd->m_arrOrder;
    if (index >= a.GetSize())
        return false;
    TRADEORDER& o = a[index];
    // a record goes out once: it is new or held for its exchange
    if (o.cStatus != OrderStatus::NotSent && o.cStatus != OrderStatus::Held) {
        LogRefusedMove(o, OrderStatus::Sent, "SendOrder");
        return true;
    }
    // only two exchanges take close-today orders
    if ((o.bFlags & OF_CLOSETODAY) && !HasCloseToday(o.cExchange)) {
        o.bFlags &= static_cast<BYTE>(~OF_CLOSETODAY);
        o.bFlags |= OF_CLOSE;
    }
    // The send time is stamped before the exchange check, so a held order also carries the time it
    // was first submitted.
    DWORD now = m_host.Now();
    o.dwSendTime = now;
    BYTE ex = ExchangeCharToIndex(o.cExchange);
    // An exchange character with no index removes the record with an empty reason.
    if (ex == 255) {
        RemoveFailedOrder(index, std::string());
        return false;
    }
    BYTE st = m_abExchState[ex];
    // A held record stays in the table and returns true. ResumeExchangeOrders sends it when the
    // exchange opens.
    if (ExchangeHoldsOrders(st)) {
        SetOrderStatus(o, OrderStatus::Held, "SendOrder");
        MarkDirty(TT_ORDER);
        return true;
    }
    // The serial becomes the record's reference before anything goes out. Until an order number
    // arrives, IsOrder matches a gateway order's answers by this reference.
    WORD serial = NextPacketSerial();
    o.dwRef = serial;
    MarkDirty(TT_ORDER);

    WORD ai = FindAccountById(o.acc);
    ITradeSession* s = ai == kNoAccount ? nullptr : SessionOf(ai);
    if (!s) {
        RemoveFailedOrder(index, "交易通讯断开");
        return false;
    }
    if (s->GetKind() == ITradeSession::Kind::Gateway) {
        // sent only once the link took the packet
        if (!s->SendPacket(BuildOrderPacket(OnWire(o, ai), serial))) {
            RemoveFailedOrder(index, "交易通讯断开");
            return false;
        }
        SetOrderStatus(o, OrderStatus::Sent, "SendOrder");
        o.dwTime = now;
        return true;
    }
    // The account is copied under the account lock and the lock is released before InsertOrder is
    // called.
    TRADEACCOUNT acc;
    {
        auto tAcc = m_t.LockAccounts();
        if (ai >= tAcc->m_arrAccount.GetSize()) {
            RemoveFailedOrder(index, "交易通讯断开");
            return false;
        }
        acc = tAcc->m_arrAccount[ai];
    }
    // a CTP answer may come before the call returns: the record is marked sent first
    SetOrderStatus(o, OrderStatus::Sent, "SendOrder");
    o.dwTime = now;
    // A failed insert removes the record. The move from Sent to Refused is allowed, so the removal
    // goes through.
    if (s->InsertOrder(o, acc) != 0) {
        RemoveFailedOrder(index, std::string());
        return false;
    }
    return true;
}

// Takes the indices by value so it can adjust them as records are removed. For example, with {2,
// 5}, if record 2 fails and is removed, the next entry becomes 4.
void CTradeCore::SendOrders(std::vector<std::size_t> indices)
{
    auto tOrd = m_t.LockOrders();
    for (std::size_t k = 0; k < indices.size(); ++k) {
        std::size_t i = indices[k];
        if (!SendOrderLocked(i)) {
            // the record left the table: the ones behind it moved down
            for (std::size_t j = k + 1; j < indices.size(); ++j)
                if (indices[j] > i)
                    --indices[j];
        }
    }
}

// Copies the order into a new record and sends it under one order lock. Returns its index, which
// includes a held order, or -1 if it was removed. The table notice is posted after the lock is
// released.
long CTradeCore::AppendAndSendOrder(const TRADEORDER& order)
{
    long idx;
    {
        auto tOrd = m_t.LockOrders();
        std::size_t i = NewOrderRecord();
        tOrd->m_arrOrder[i] = order;
        idx = SendOrderLocked(i) ? static_cast<long>(i) : -1;
    }
    PostTableChange(TN_ORDERS);
    return idx;
}

// Shows the failure text and deletes the record. This is refused for a record whose status may not
// move to Refused; for example, a Queued order is left in place and the refused move is logged.
bool CTradeCore::RemoveFailedOrder(std::size_t index, const std::string& reason)
{
    {
        auto tOrd = m_t.LockOrders();
        auto& a = tOrd->m_arrOrder;
        if (index >= a.GetSize())
            return false;
        // an order the peer answered is no longer one that failed to go out
        if (!OrderStatusMoveAllowed(a[index].cStatus, OrderStatus::Refused)) {
            LogRefusedMove(a[index], OrderStatus::Refused, "RemoveFailedOrder");
            return false;
        }
        m_host.ShowTradeMessage(FormatFillText(a[index], "报单失败", 0, reason));
        a.RemoveAt(index);
        MarkDirty(TT_ORDER);
    }
    PostTableChange(TN_ORDERS);
    return true;
}

// Only a record that has no order number yet can be removed this way.
bool CTradeCore::RemoveFailedOrder(const ORDERKEY& key, const std::string& reason)
{
    auto tOrd = m_t.LockOrders();
    const long at = FindOrder(tOrd->m_arrOrder, key);
    if (at < 0 || tOrd->m_arrOrder[static_cast<std::size_t>(at)].dwOrderNo != 0)
        return false;
    return RemoveFailedOrder(static_cast<std::size_t>(at), reason);
}

// Records that match stay in the table with status NotSendable, and each one shows a failure text.
// Only Sent or Unconfirmed records without an order number are considered. Returns how many were
// marked.
int CTradeCore::MarkOrdersNotSent(const std::function<bool(const TRADEORDER&)>& pick, const std::string& reason)
{
    int marked = 0;
    {
        auto tOrd = m_t.LockOrders();
        auto& a = tOrd->m_arrOrder;
        for (std::size_t i = 0; i < a.GetSize(); ++i) {
            // The record is read through a const view. After SetOrderStatus, o still refers to
            // a[i], so the text shows the new status.
            const TRADEORDER& o = std::as_const(a)[i];
            if (o.dwOrderNo != 0 || (o.cStatus != OrderStatus::Sent && o.cStatus != OrderStatus::Unconfirmed) ||
                !pick(o))
                continue;
            if (!SetOrderStatus(a[i], OrderStatus::NotSendable, "MarkOrdersNotSent"))
                continue;
            m_host.ShowTradeMessage(FormatFillText(o, "报单失败", 0, reason));
            ++marked;
        }
        if (marked)
            MarkDirty(TT_ORDER);
    }
    if (marked)
        PostTableChange(TN_ORDERS);
    return marked;
}

void CTradeCore::ResumeExchangeOrders(char market)
{
    std::vector<ORDERKEY> cancels;
    {
        auto tOrd = m_t.LockOrders();
        // Walks backwards: when SendOrderLocked removes record k, only records above k shift, so
        // the lower indices still to be visited stay valid.
        for (std::size_t k = tOrd->m_arrOrder.GetSize(); k-- > 0;) {
            if (k >= tOrd->m_arrOrder.GetSize())
                continue;
            const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[k];
            if (o.cExchange != market)
                continue;
            ACCOUNTREF ref = o.acc;
            // FindAccountById may update the hint in ref. A changed hint is written back to the
            // record.
            if (FindAccountById(ref) == 0xFFFF)
                continue;
            if (ref.wHint != o.acc.wHint)
                tOrd->m_arrOrder[k].acc.wHint = ref.wHint;
            if (o.cStatus == OrderStatus::Held)
                SendOrderLocked(k);
            else if (o.cCancelHeld == 'h')
                cancels.push_back(OrderKey(o));
        }
    }
    // cancels may ask questions: never while holding the order lock
    for (const ORDERKEY& c : cancels)
        CancelOrder(c, false);
}

// Checks and questions work on a snapshot taken under the lock, with the lock released. The order
// is looked up by key again before anything is sent. With quiet set, every refusal returns without
// a message or question.
void CTradeCore::CancelOrder(const ORDERKEY& key, bool quiet)
{
    TRADEORDER snap;
    {
        auto tOrd = m_t.LockOrders();
        const long at = FindOrder(tOrd->m_arrOrder, key);
        if (at < 0)
            return;
        snap = tOrd->m_arrOrder[static_cast<std::size_t>(at)];
    }
    if (snap.dwOrderNo == 0 && snap.dwSessionId == 0) {
        if (!quiet)
            m_host.PostTextMessage("委托号或系统号为零, 无法撤单!");
        return;
    }
    LONG open;
    if (!OpenLots(snap, open)) {
        if (!quiet)
            m_host.PostTextMessage("委托手数无效, 无法撤单!");
        return;
    }
    if (open <= 0) {
        if (!quiet)
            m_host.PostTextMessage("未成交手数为零, 无法撤单!");
        return;
    }
    // An order already being cancelled or already cancelled is cancelled again only after the user
    // answers 1 to the question.
    if (IsCancelledOrCancelling(snap.cStatus)) {
        if (quiet)
            return;
        if (m_host.Ask(OrderQuestion(TradeQuestion::CancelAgain, snap, nullptr)) != 1)
            return;
    }
    // only the session of the account that placed the order can cancel it; found again after a
    // question, while which accounts may have left
    WORD ai = kNoAccount;
    TRADEACCOUNT acc;
    const auto placedBy = [&] {
        ACCOUNTREF ref = snap.acc;
        ai = FindAccountById(ref);
        auto tAcc = m_t.LockAccounts();
        if (ai < tAcc->m_arrAccount.GetSize()) {
            acc = tAcc->m_arrAccount[ai];
            return true;
        }
        if (!quiet)
            m_host.PostTextMessage(
                FormatText("委托号: %d\r\n\r\n下单帐户未登录, 无法撤单!", static_cast<int>(snap.dwOrderNo)));
        return false;
    };
    if (!placedBy())
        return;
    // The contract is found by the first 9 bytes of the order record. An unknown contract sends a
    // decimals code of 0.
    BYTE key9[9];
    std::memcpy(key9, &snap, 9);
    int c = m_market.FindContract(key9);
    BYTE decimals = c < 0 ? 0 : m_market.DecimalsCode(c);
    if (!quiet && m_set.bCancelConfirm) {
        // The account is looked up again after the question, so a cancel never goes out through an
        // account that logged out while the question was open.
        if (m_host.Ask(OrderQuestion(TradeQuestion::Cancel, snap, &acc)) != 1 || !placedBy())
            return;
    }
    BYTE ex = ExchangeCharToIndex(snap.cExchange);
    if (ex == 255)
        return;
    bool gateway = !acc.IsCtp();
    // For a gateway account, outside exchange states 5 and 9, a failing link check stops the
    // cancel.
    if (gateway && m_abExchState[ex] != 5 && m_abExchState[ex] != 9 && CheckLink(ai) != 0) {
        m_host.PostTextMessage("交易通讯断开, 无法撤单!  请您在交易通讯正常后再撤单");
        return;
    }
    ITradeSession* s = SessionOf(ai);
    TRADEORDER refused = NewTradeOrder();
    bool notSent = false;
    {
        auto tOrd = m_t.LockOrders();
        // the table may have changed while a question was open: find the same order again
        auto& a = tOrd->m_arrOrder;
        const long at = FindOrder(a, key);
        if (at < 0)
            return;
        TRADEORDER& o = a[static_cast<std::size_t>(at)];
        // it may also have filled meanwhile: nothing left, nothing to cancel
        LONG left;
        if (!OpenLots(o, left) || left <= 0)
            return;
        // While the exchange is in either closed state, the cancel is only marked 'h'.
        // ResumeExchangeOrders sends it later, and no table notice is posted here.
        if (m_abExchState[ex] == ES_AUCTIONCLOSED || m_abExchState[ex] == ES_SESSIONCLOSED) {
            o.cCancelHeld = 'h';
            MarkDirty(TT_ORDER);
            return;
        }
        o.cCancelHeld = 0;
        bool sent = false;
        if (gateway) {
            if (s) {
                WORD serial = NextPacketSerial();
                // The cancel goes out under a new serial. If the send fails, or the status may not
                // move to CancelSent, the old reference is restored.
                const DWORD oldRef = o.dwRef;
                o.dwRef = serial;
                sent = s->SendPacket(BuildCancelPacket(OnWire(o, ai), serial, decimals));
                // a repeated cancel of a finished order leaves its status as it is
                if (sent && OrderStatusMoveAllowed(o.cStatus, OrderStatus::CancelSent))
                    SetOrderStatus(o, OrderStatus::CancelSent, "CancelOrder");
                else
                    o.dwRef = oldRef;
            }
        } else if (s) {
            sent = s->CancelOrder(o, acc, '0') == 0;
        }
        // A missing session also counts as a cancel that did not go out.
        if (!sent) {
            // A copy is kept, so the message is shown after the order lock is released.
            refused = o;
            notSent = true;
        }
        MarkDirty(TT_ORDER);
    }
    // the order still works: the user is told the cancel did not go out
    if (notSent)
        m_host.ShowTradeMessage(FormatFillText(refused, "撤单失败", refused.nFilled, "交易通讯断开, 撤单未发出"));
    PostTableChange(TN_ORDERS);
}

// Table 1 means positions, 2 orders, 5 triggers, 7 arbitrage and 6 parked; -1 means all of them.
// Each record's own address is passed as its quote key.
void CTradeCore::WatchTableContracts(int table)
{
    bool resubscribe = false;
    // a contract newly among the extra keys takes effect with the next subscription
    auto add = [this, &resubscribe](const void* key10) {
        if (m_market.AddExtraQuoteKey(static_cast<const BYTE*>(key10)))
            resubscribe = true;
    };
    if (table == 1 || table == -1) {
        // The position lock ends with this block, before the order lock is taken.
        auto tPos = m_t.LockPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i)
            add(&std::as_const(tPos->m_arrPosition)[i]);
    }
    auto tOrd = m_t.LockOrders();
    if (table == 2 || table == -1)
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            add(&std::as_const(tOrd->m_arrOrder)[i]);
    if (table == 5 || table == -1)
        for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i)
            if (!tOrd->m_arrTrigger[i].IsDone()) {
                add(&tOrd->m_arrTrigger[i]);
                // A live trigger, arbitrage pair or parked order forces a resubscription even when
                // its key was already known.
                resubscribe = true;
            }
    if (table == 7 || table == -1)
        for (std::size_t i = 0; i < tOrd->m_arrArb.GetSize(); ++i)
            if (!tOrd->m_arrArb[i].IsDone()) {
                add(&tOrd->m_arrArb[i].leg[0]);
                add(&tOrd->m_arrArb[i].leg[1]);
                resubscribe = true;
            }
    if (table == 6 || table == -1)
        for (std::size_t i = 0; i < tOrd->m_arrParked.GetSize(); ++i) {
            add(&std::as_const(tOrd->m_arrParked)[i]);
            resubscribe = true;
        }
    if (resubscribe)
        m_market.ResubscribeQuotes();
}

// Runs on each quote push: trigger orders first, then arbitrage orders.
void CTradeCore::OnQuotePush()
{
    MonitorTriggers();
    MonitorArbOrders();
}
