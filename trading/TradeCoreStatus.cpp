// Order records by their own key, and the one way an order's status changes: the moves of an
// order's life as a table, every other move refused and logged.
#include "trading/TradeCore.h"

#include <cstdio>

namespace {

// The stages of an order's life the status characters fall into.
enum Stage : int {
    kNew,        // 0: not sent yet
    kHeld,       // 'j': waits for its exchange to take orders
    kSent,       // 'g', 'U': out, no answer yet
    kEntering,   // 'n', 's', 'l': the peer is entering it at the exchange
    kAccepted,   // 'a': working at the exchange
    kPartFilled, // 'p'
    kCancelling, // 'f': a cancel is on its way
    kFilled,     // 'c'
    kCancelled,  // 'b', 'd', 'm', 'k'
    kRefused,    // 'q'
    kNotSent,    // 'C': never reached the peer
    kErroneous,  // 'X': the gateway refused its confirmation
    kStages,
    kNone = kStages // not a status character of an order
};

Stage StageOf(char c)
{
    switch (c) {
    case OrderStatus::NotSent:
        return kNew;
    case OrderStatus::Held:
        return kHeld;
    case OrderStatus::Sent:
    case OrderStatus::Unconfirmed:
        return kSent;
    case OrderStatus::WaitEnter:
    case OrderStatus::Entering:
    case OrderStatus::Unknown:
        return kEntering;
    case OrderStatus::Queued:
        return kAccepted;
    case OrderStatus::Partial:
        return kPartFilled;
    case OrderStatus::CancelSent:
        return kCancelling;
    case OrderStatus::Filled:
        return kFilled;
    case OrderStatus::PartCancelled:
    case OrderStatus::Cancelled:
    case OrderStatus::SysCancelled:
    case OrderStatus::CancelledUnsent:
        return kCancelled;
    case OrderStatus::Refused:
        return kRefused;
    case OrderStatus::NotSendable:
        return kNotSent;
    case OrderStatus::Erroneous:
        return kErroneous;
    default:
        return kNone;
    }
}

// kMoves[from][to]: the moves an order may make. A finished order (filled, cancelled, refused, not
// sent, erroneous) makes none; nothing goes back to an earlier stage except a refused cancel.
constexpr bool kMoves[kStages][kStages] = {
    //            New    Held   Sent   Enter  Acc    Part   Cancg  Fill   Cxl    Ref    NotS   Err
    /* New    */ {false, true, true, false, false, false, false, false, false, true, true, false},
    /* Held   */ {false, false, true, false, false, false, false, false, true, true, true, false},
    /* Sent   */ {false, false, true, true, true, true, true, true, true, true, true, true},
    /* Enter  */ {false, false, false, true, true, true, true, true, true, true, false, false},
    /* Acc    */ {false, false, false, false, false, true, true, true, true, false, false, false},
    /* Part   */ {false, false, false, false, false, true, true, true, true, false, false, false},
    /* Cancg  */ {false, false, false, false, true, true, true, true, true, false, false, false},
    /* Fill   */ {},
    /* Cxl    */ {},
    /* Ref    */ {},
    /* NotS   */ {},
    /* Err    */ {},
};

} // namespace

ORDERKEY CTradeCore::OrderKey(const TRADEORDER& o)
{
    ORDERKEY k;
    k.wAccountId = o.acc.wId;
    k.cExchange = o.cExchange;
    k.nFrontId = o.nFrontId;
    k.dwSessionId = o.dwSessionId;
    k.dwRef = o.dwRef;
    k.dwOrderNo = o.dwOrderNo;
    return k;
}

bool CTradeCore::IsOrder(const TRADEORDER& o, const ORDERKEY& k)
{
    if (o.acc.wId != k.wAccountId)
        return false;
    // a CTP order keeps its reference, front and session for its whole life
    if (k.nFrontId != 0 || k.dwSessionId != 0)
        return o.nFrontId == k.nFrontId && o.dwSessionId == k.dwSessionId && o.dwRef == k.dwRef;
    if (o.nFrontId != 0 || o.dwSessionId != 0 || o.cExchange != k.cExchange)
        return false;
    // a gateway order: its number once confirmed (its serial moves with each cancel), before that
    // the serial of its insert
    if (k.dwOrderNo != 0)
        return o.dwOrderNo == k.dwOrderNo;
    return o.dwOrderNo == 0 && o.dwRef == k.dwRef;
}

long CTradeCore::FindOrder(const CRecordArray<TRADEORDER>& orders, const ORDERKEY& key)
{
    for (std::size_t i = 0; i < orders.GetSize(); ++i)
        if (IsOrder(orders[i], key))
            return static_cast<long>(i);
    return -1;
}

bool CTradeCore::OrderStatusMoveAllowed(char from, char to)
{
    if (from == to)
        return StageOf(to) != kNone;
    const Stage a = StageOf(from), b = StageOf(to);
    return a != kNone && b != kNone && kMoves[a][b];
}

bool CTradeCore::SetOrderStatus(TRADEORDER& o, char status, const char* by)
{
    if (o.cStatus == status && StageOf(status) != kNone)
        return true;
    if (!OrderStatusMoveAllowed(o.cStatus, status)) {
        LogRefusedMove(o, status, by);
        return false;
    }
    o.cStatus = status;
    return true;
}

void CTradeCore::LogRefusedMove(const TRADEORDER& o, char status, const char* by)
{
    char line[200];
    std::snprintf(line, sizeof line, "委托状态变更被拒绝(%s): 委托号%u 引用%u 会话%u 状态 0x%02X -> 0x%02X", by,
                  static_cast<unsigned>(o.dwOrderNo), static_cast<unsigned>(o.dwRef),
                  static_cast<unsigned>(o.dwSessionId), static_cast<unsigned>(static_cast<BYTE>(o.cStatus)),
                  static_cast<unsigned>(static_cast<BYTE>(status)));
    m_host.LogError(line);
}
