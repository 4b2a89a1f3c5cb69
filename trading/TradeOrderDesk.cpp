// The order entry: tickets, arbitrage records, triggers closed by hand, cancels by batch or group.
#include "trading/TradeOrderDesk.h"

#include "platform/core/Codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

// The 9-byte key splits into o.key (7 bytes) and wIndex (the last 2), and key[0] is also the
// exchange. A nonzero direction sells, speculation 0 hedges, offset 1 closes and offset 2 closes
// today.
void CTradeOrderDesk::FillOrderFromDialog(const ORDERDLGVALUES& d, LONG volume, TRADEORDER& o)
{
    std::memcpy(o.key, d.key, 7);
    std::memcpy(&o.wIndex, d.key + 7, 2);
    o.bZero9 = 0;
    o.cExchange = static_cast<char>(d.key[0]);
    SetField(o.szCode, d.strCode.c_str());
    o.bDecimals = d.bDecimals;
    o.bTimeCond = d.bTimeCond;
    o.bFlags = static_cast<BYTE>((d.nDirection ? OF_SELL : 0) | (d.nSpeculation == 0 ? OF_HEDGE : 0) |
                                 (d.nOffset == 1 ? OF_CLOSE : 0) | (d.nOffset == 2 ? OF_CLOSETODAY : 0));
    o.dPrice = d.dPrice;
    o.nVolume = volume;
    // a trigger closed by hand is marked sent whichever ticket closes it: it must not fire again
    if (d.bLinkKind) {
        o.bLinkKind = d.bLinkKind;
        o.bLinkState = d.bLinkState;
        o.nLinkIndex = d.nLinkIndex < 0 ? 0 : d.nLinkIndex;
        // This runs on every fill of a linked ticket, which is why ConfirmTicketOrder clears
        // bLinkKind on its copy. A negative link index is clamped to 0 first.
        if (m_core.MarkTriggerHandSent(static_cast<std::size_t>(o.nLinkIndex)))
            o.bLinkState = TS_HANDSENT;
    }
    if (!d.bOneKey) {
        o.dTrail = d.dTrail;
        o.dStopLoss = d.dStopLoss;
        o.dTakeProfit = d.dTakeProfit;
        o.bCond = d.bCond;
        return;
    }
    // A one-key ticket never copies d.bCond or the stop boxes. Only an opening order with default
    // stops switched on takes the variety's tick distances.
    if (d.nOffset != 0 || !m_set.bDefaultStops)
        return;
    BYTE key9[9];
    std::memcpy(key9, d.key, 9);
    int c = m_market.FindContract(key9);
    const TRADEVARIETY* v = c < 0 ? nullptr : m_market.VarietyOf(c);
    if (!v)
        return;
    const bool buy = d.nDirection == 0;
    if (m_set.bStopTrail && v->nTrailTicks > 0) {
        o.dTrail = v->nTrailTicks * v->dPriceStep;
        o.bCond = CF_TRAIL;
    }
    if (m_set.bStopLoss && v->nStopLossTicks > 0) {
        // Distances are signed against the side: 5 ticks of step 0.2 give -1.0 for a buy and +1.0
        // for a sell, and take-profit is the reverse. CF_TRAIL is assigned, and the later flags
        // are or-ed onto it.
        o.dStopLossDist = (buy ? -1 : 1) * v->nStopLossTicks * v->dPriceStep;
        o.bCond |= CF_STOPLOSS | CF_DISTANCE;
    }
    if (m_set.bStopProfit && v->nTakeProfitTicks > 0) {
        o.dTakeProfitDist = (buy ? 1 : -1) * v->nTakeProfitTicks * v->dPriceStep;
        o.bCond |= CF_TAKEPROFIT | CF_DISTANCE;
    }
}

bool CTradeOrderDesk::PlaceOrder(const ORDERDLGVALUES& d, std::size_t ai, LONG volume, BYTE flags)
{
    if (ai >= m_core.AccountCount())
        return false;
    if (volume <= 0) {
        ShowTradeMessage("委托手数应大于0!");
        return false;
    }
    const TRADEACCOUNT a = m_core.AccountAt(ai);
    if (!std::memchr(a.abExch, d.key[0], 5) || d.key[0] == 0) {
        ShowTradeMessage("该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!");
        return false;
    }
    const bool trigger = (flags & CF_TRIGGER) != 0;
    // Only a gateway account sending now, outside a trigger, needs a live link. CTP accounts,
    // parked orders and triggers skip this check.
    if (!a.IsCtp() && d.nSendMode == SM_SEND && !trigger && m_core.CheckLink(static_cast<WORD>(ai)) != 0) {
        ShowTradeMessage("断线, 不能委托!");
        return false;
    }
    {
        TRADEORDER o = NewTradeOrder();
        o.acc = ACCOUNTREF{static_cast<WORD>(ai), a.wKey};
        FillOrderFromDialog(d, volume, o);
        // Parked orders and triggers return from inside the block, so only placed orders post the
        // orders table change.
        if (d.nSendMode == SM_PARK) {
            o.dwSendTime = Now();
            m_core.ParkOrder(o);
            return true;
        }
        if (trigger) {
            TRIGGERORDER t = NewTriggerOrder();
            t.o = o;
            // The trigger keeps the whole flags byte, CF_TRIGGER included, as its condition.
            t.o.bCond = flags;
            t.dwStoreTime = Now();
            t.dTrigger = d.dTrigger;
            t.bDirection = static_cast<BYTE>(d.nTriggerDirection);
            return m_core.AddTrigger(t);
        }
        // A reverse needs a closing order. When sent together, a copy with its close flags cleared
        // opens the same side, placed after the close in the same call. Otherwise the close alone
        // carries LS_REVERSEWAITS.
        const bool reverse = d.bReverse && d.nOffset != 0;
        if (reverse && !m_set.bSendReverseTogether)
            o.bLinkState = LS_REVERSEWAITS;
        if (flags & PF_TODAYPART) {
            o.bFlags = static_cast<BYTE>((o.bFlags & ~OF_CLOSE) | OF_CLOSETODAY);
            // The close-today part takes the number before the current one, the first of the two
            // OnOrderDialogOk draws for a split close.
            o.dwBatch = m_core.GetBatchNo() - 1;
        } else if (d.nKind == OK_MULTI) {
            o.dwBatch = m_core.GetBatchNo();
        }
        std::vector<TRADEORDER> place{o};
        if (reverse && m_set.bSendReverseTogether) {
            TRADEORDER r = o;
            r.bFlags &= static_cast<BYTE>(~(OF_CLOSE | OF_CLOSETODAY));
            r.bLinkState = 0;
            place.push_back(r);
        }
        m_core.PlaceOrders(place, d.nSendMode == SM_SEND);
    }
    m_core.PostTableChange(TN_ORDERS);
    return true;
}

long CTradeOrderDesk::TicketAccount(const TRADEACCOUNTKEY& key, int row)
{
    // Without an identity, the row is used when it is in range. With one, the first row with the
    // same broker and investor id is used.
    if (!key.IsSet())
        return row >= 0 && static_cast<std::size_t>(row) < m_core.AccountCount() ? row : -1;
    {
        auto tAcc = m_core.ReadAccounts();
        auto& a = tAcc->m_arrAccount;
        for (std::size_t i = 0; i < a.GetSize(); ++i)
            if (a[i].bBroker == key.bBroker && FieldText(a[i].szInvestor) == key.strInvestor)
                return static_cast<long>(i);
    }
    // never to another account: the one the ticket showed is gone
    ShowTradeMessage("交易帐户" + key.strInvestor + "已退出, 委托未发送!");
    return -1;
}

bool CTradeOrderDesk::ConfirmTicketOrder(const ORDERDLGVALUES& d, const TRADEACCOUNT* account, TradeQuestion kind)
{
    if (!m_core.m_set.bOrderConfirm || d.nSendMode != SM_SEND || (d.bCond & CF_TRIGGER))
        return true;
    if (!account) {
        // the question lists each account of the batch with its lots
        std::vector<CTradeBook::BATCHLOTS> lots;
        for (std::size_t k = 0; k < d.arrAccountLots.size(); ++k) {
            const TRADEACCOUNTKEY key = k < d.arrAccountKeys.size() ? d.arrAccountKeys[k] : TRADEACCOUNTKEY{};
            lots.push_back({key.bBroker, key.strInvestor, d.arrAccountLots[k].first, d.arrAccountLots[k].second});
        }
        // Entries past the end of arrAccountKeys get an empty key. The question's batch list is
        // later read back from the account table: every account not excluded whose nBatchVolume is
        // above 0.
        m_core.Book().SetBatchVolumes(lots);
    }
    ORDERDLGVALUES shown = d;
    shown.bLinkKind = 0; // asking must not mark the linked trigger as sent
    TRADEORDER o = NewTradeOrder();
    // The question shows d.nVolume, the ticket's total, rather than one account's lots.
    FillOrderFromDialog(shown, d.nVolume, o);
    TRADEQUESTION q = OrderQuestion(kind, o, account, d.bReverse);
    if (!account) {
        auto tAcc = m_core.ReadAccounts();
        for (std::size_t i = 0; i < tAcc->m_arrAccount.GetSize(); ++i) {
            const TRADEACCOUNT& a = tAcc->m_arrAccount[i];
            if (a.bExcluded == 0 && a.nBatchVolume > 0)
                q.batch.emplace_back(FieldText(a.szInvestor), a.nBatchVolume);
        }
    }
    return m_core.Host().Ask(q) == 1;
}

bool CTradeOrderDesk::OnOrderDialogOk(const ORDERDLGVALUES& d)
{
    if (d.nSendMode == SM_NONE)
        return false;
    if (d.nKind == OK_ARB) {
        // An arbitrage ticket goes only when sent now. A modify ignores the resolved row but still
        // needs the account present.
        if (!d.account.IsSet() && (d.nAccount < 0 || static_cast<std::size_t>(d.nAccount) >= m_core.AccountCount())) {
            ShowTradeMessage("下单输入有误!");
            return false;
        }
        const long ai = TicketAccount(d.account, d.nAccount);
        if (ai < 0 || d.nSendMode != SM_SEND)
            return false;
        return d.nModifyIndex >= 0 ? ModifyArb(d) : PlaceArbOrder(static_cast<std::size_t>(ai), d.arb);
    }
    if (d.nKind != OK_MULTI) {
        // A trigger modify is neither checked against the account nor asked about.
        if (d.nModifyIndex >= 0)
            return ModifyTrigger(d);
        const long ai = TicketAccount(d.account, d.nAccount);
        if (ai < 0)
            return false;
        const TRADEACCOUNT a = m_core.AccountAt(static_cast<std::size_t>(ai));
        return ConfirmTicketOrder(d, &a, TradeQuestion::SendOrder) &&
               PlaceOrder(d, static_cast<std::size_t>(ai), d.nVolume, d.bCond);
    }
    if (!ConfirmTicketOrder(d, nullptr, TradeQuestion::SendBatchOrder))
        return false;
    // several accounts, one batch number; a split close takes a second one for its close-today part
    m_core.NextBatchNo();
    const bool split = d.nOffset == 1 && HasCloseToday(static_cast<char>(d.key[0]));
    if (split)
        m_core.NextBatchNo();
    bool any = false;
    for (std::size_t k = 0; k < d.arrAccountLots.size(); ++k) {
        const LONG volume = d.arrAccountLots[k].second;
        if (volume <= 0)
            continue;
        const long ai = TicketAccount(k < d.arrAccountKeys.size() ? d.arrAccountKeys[k] : TRADEACCOUNTKEY{},
                                      d.arrAccountLots[k].first);
        if (ai < 0)
            continue;
        LONG today = 0, older = 0;
        if (split) {
            LONG nl = 0, ns = 0, nlt = 0, nst = 0;
            // A buy closes short lots and a sell closes long ones, hence ns/nst for a buy and
            // nl/nlt for a sell.
            m_core.GetPositionVolumes(static_cast<WORD>(ai), d.key, nl, ns, nlt, nst);
            const bool buy = d.nDirection == 0;
            if (SplitClose(volume, buy ? ns : nl, buy ? nst : nlt, today, older) && today > 0) {
                // PlaceOrder sits to the left of ||, so it still runs for later accounts after an
                // earlier success. When SplitClose fails or leaves no today part, the whole volume
                // goes below as one order.
                any = PlaceOrder(d, static_cast<std::size_t>(ai), today, static_cast<BYTE>(d.bCond | PF_TODAYPART)) ||
                      any;
                if (older > 0)
                    any = PlaceOrder(d, static_cast<std::size_t>(ai), older, d.bCond) || any;
                continue;
            }
        }
        any = PlaceOrder(d, static_cast<std::size_t>(ai), volume, d.bCond) || any;
    }
    if (any)
        m_core.StoreSentOrders();
    return any;
}

namespace {
// what the arbitrage ticket sets of an order: limit, sides, units and the exit conditions
void CopyArbTerms(ARBORDER& r, const ARBORDER& e)
{
    r.dLimit = e.dLimit;
    r.bLimitMode = e.bLimitMode;
    r.bDirection = e.bDirection;
    r.bOffsetKind = e.bOffsetKind;
    r.nUnits = e.nUnits;
    r.dTrail = e.dTrail;
    r.dStopLoss = e.dStopLoss;
    r.dTakeProfit = e.dTakeProfit;
    r.bDecimals = e.bDecimals;
}
} // namespace

bool CTradeOrderDesk::PlaceArbOrder(std::size_t ai, const ARBORDER& e)
{
    if (ai >= m_core.AccountCount())
        return false;
    const TRADEACCOUNT a = m_core.AccountAt(ai);
    for (const ARBLEG& l : e.leg)
        if (l.key[0] == 0 || !std::memchr(a.abExch, l.key[0], 5)) {
            ShowTradeMessage("该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!");
            return false;
        }
    {
        ARBORDER r;
        std::memset(&r, 0, sizeof r);
        r.acc = ACCOUNTREF{static_cast<WORD>(ai), a.wKey};
        std::memcpy(r.leg, e.leg, sizeof r.leg);
        // Keeps only the four condition kinds from the entered flags. The record starts zeroed, so
        // anything else, such as CF_TRAILSTARTED, is clear.
        r.bFlags = static_cast<BYTE>(e.bFlags & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT | CF_TRIGGER));
        CopyArbTerms(r, e);
        r.dwStoreTime = Now();
        // When the core refuses the record, nothing is monitored or posted.
        if (!m_core.AddArbOrder(r))
            return false;
    }
    m_core.MonitorArbOrders();
    m_core.PostTableChange(TN_ARBS);
    return true;
}

bool CTradeOrderDesk::ModifyArb(const ORDERDLGVALUES& d)
{
    const bool live = m_core.ModifyArbOrder(static_cast<std::size_t>(d.nModifyIndex), [&d](ARBORDER& r) {
        const ARBORDER& e = d.arb;
        // CF_TRAILSTARTED comes from the stored record and the rest from the ticket. A running
        // trail of 5 re-entered as 5 keeps its started flag; changed to 6, it is cleared below.
        BYTE flags = static_cast<BYTE>((e.bFlags & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT | CF_TRIGGER)) |
                                       (r.bFlags & CF_TRAILSTARTED));
        // a new or changed trailing distance starts its watch again
        if ((flags & CF_TRAIL) && (!(r.bFlags & CF_TRAIL) || e.dTrail != r.dTrail))
            flags = static_cast<BYTE>(flags & ~CF_TRAILSTARTED);
        r.bFlags = flags;
        CopyArbTerms(r, e);
    });
    if (!live) {
        ShowTradeMessage("套利单已经撤单或完成, 不能再修改!");
        return false;
    }
    m_core.MonitorArbOrders();
    m_core.PostTableChange(TN_ARBS);
    return true;
}

// Older lots close first and today's lots cover the rest. For example, with 8 closable of which 3
// are today: volume 7 gives older 5 and today 2; volume 5 gives today 0; volume 10 needs 5 today
// and fails. A closableToday above closable clamps older to 0.
bool CTradeOrderDesk::SplitClose(LONG volume, LONG closable, LONG closableToday, LONG& today, LONG& older)
{
    older = std::max<LONG>(0, closable - closableToday);
    today = older < volume ? volume - older : 0;
    if (today > closableToday)
        return false;
    older = volume - today;
    return true;
}

bool CTradeOrderDesk::ModifyTrigger(const ORDERDLGVALUES& d)
{
    char line[160];
    const bool live = m_core.ModifyTrigger(static_cast<std::size_t>(d.nModifyIndex), [&](TRIGGERORDER& t) {
        const BYTE old = t.o.bCond;
        const double oldTrail = t.o.dTrail;
        // CF_DISTANCE and CF_TRAILSTARTED are kept from the stored trigger, and the other four
        // come from the ticket. Each value is written only when its flag is on, and the price only
        // while t.bState is 0.
        BYTE cond = static_cast<BYTE>((d.bCond & (CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT | CF_TRIGGER)) |
                                      (old & (CF_DISTANCE | CF_TRAILSTARTED)));
        if (d.bCond & CF_TRIGGER) {
            t.dTrigger = d.dTrigger;
            t.bDirection = static_cast<BYTE>(d.nTriggerDirection);
            if (t.bState == 0)
                t.o.dPrice = d.dPrice;
        }
        if (d.bCond & CF_TRAIL)
            t.o.dTrail = d.dTrail;
        if (d.bCond & CF_STOPLOSS)
            t.o.dStopLoss = d.dStopLoss;
        if (d.bCond & CF_TAKEPROFIT)
            t.o.dTakeProfit = d.dTakeProfit;
        // a new or changed trailing distance starts its watch again
        if ((d.bCond & CF_TRAIL) && (!(old & CF_TRAIL) || t.o.dTrail != oldTrail))
            cond = static_cast<BYTE>(cond & ~CF_TRAILSTARTED);
        t.o.bCond = cond;
        // Formats the log line from the new values inside the callback; it is appended after a
        // live modify.
        std::snprintf(line, sizeof line, "ModiTrig: Num=%d TriType=%x Zz=%0.2f Zs=%0.2f Hl=%0.2f", d.nModifyIndex, cond,
                      t.o.dTrail, t.o.dStopLoss, t.o.dTakeProfit);
    });
    if (!live) {
        ShowTradeMessage("触发单已经撤单或完成, 不能再修改!");
        return false;
    }
    m_core.Host().AppendTriggerLog(line);
    m_core.PostTableChange(TN_TRIGGERS);
    return true;
}

bool CTradeOrderDesk::TriggerClosePrice(const TRADEORDER& o, double& price)
{
    // Exchanges without close-today lots get price 0 and success.
    if (!HasCloseToday(o.cExchange)) {
        price = 0;
        return true;
    }
    BYTE key9[9];
    std::memcpy(key9, o.key, 7);
    std::memcpy(key9 + 7, &o.wIndex, 2);
    int c = m_market.FindContract(key9);
    TRADEQUOTE q;
    if (c < 0 || !m_market.GetQuote(c, q))
        return false;
    // no price at all: the limit on the order's side, or no order (never a price made from nothing)
    if ((o.IsSell() ? q.dBid1 : q.dAsk1) == 0 && q.dLast == 0) {
        price = o.IsSell() ? q.dLower : q.dUpper;
        return price > 0;
    }
    return m_core.MarketPrice(o.cExchange, o.IsSell(), q, m_market.VarietyOf(c), true, price);
}

bool CTradeOrderDesk::ExecuteTrigger(std::size_t index, bool sendNow, TRADEORDER* out)
{
    // The three tables are marked before any check, so a call that returns false still marks them.
    m_core.MarkDirty(TT_ORDER);
    m_core.MarkDirty(TT_TRIGGER);
    m_core.MarkDirty(TT_ARB);
    if (m_core.AccountCount() == 0)
        return false;
    TRIGGERORDER t;
    {
        auto tOrd = m_core.ReadOrders();
        if (index >= tOrd->m_arrTrigger.GetSize() || tOrd->m_arrTrigger[index].IsDone())
            return false;
        // The trigger is copied and the read let go before the account is checked. Unlike
        // PlaceOrder, CTP accounts need a live link here too.
        t = tOrd->m_arrTrigger[index];
    }
    ACCOUNTREF ref = t.o.acc;
    WORD ai = m_core.FindAccountById(ref);
    if (ai == kNoAccount || m_core.CheckLink(ai) != 0)
        return false;
    TRADEORDER o = NewTradeOrder();
    std::memcpy(o.key, t.o.key, 7);
    o.wIndex = t.o.wIndex;
    o.acc = ref;
    o.cExchange = t.o.cExchange;
    std::memcpy(o.szCode, t.o.szCode, sizeof o.szCode);
    o.nVolume = t.o.nVolume;
    o.bDecimals = t.o.bDecimals;
    // The close goes against the trigger's side, so a buy trigger closes with a sell. It is
    // close-today on exchanges that keep today's lots apart.
    o.bFlags =
        static_cast<BYTE>((HasCloseToday(o.cExchange) ? OF_CLOSETODAY : OF_CLOSE) | (t.o.IsSell() ? 0 : OF_SELL));
    o.bLinkKind = LK_TRIGGER;
    o.bLinkState = t.bState;
    o.nLinkIndex = static_cast<SHORT>(index);
    // When only prepared, the order keeps the trigger's state and price 0, and the trigger is not
    // marked.
    if (!sendNow) {
        if (out)
            *out = o;
        return true;
    }
    double price = 0;
    if (!TriggerClosePrice(o, price))
        return false;
    o.dPrice = price;
    o.bLinkState = TS_HANDSENT;
    m_core.MarkTriggerHandSent(index);
    if (out)
        *out = o;
    // out is filled before the send, so it holds the order even when AppendAndSendOrder fails with
    // a result below 0.
    return m_core.AppendAndSendOrder(o) >= 0;
}

void CTradeOrderDesk::CancelAllOrders(DWORD batch, int group)
{
    std::vector<ORDERKEY> cancel;
    std::function<bool(const TRADEORDER&)> inGroup;
    // With group 0, inGroup stays empty. With a group, orders whose account is gone count as in
    // it.
    if (group)
        inGroup = [this, group](const TRADEORDER& o) {
            ACCOUNTREF ref = o.acc;
            WORD ai = m_core.FindAccountById(ref);
            return ai == kNoAccount || m_core.AccountAt(ai).nGroup == group;
        };
    const bool held = m_core.CancelAllOrders(batch, inGroup, cancel);
    // The table change is posted only when the core reports held orders. Each collected key is
    // then cancelled through CancelOrder.
    if (held)
        m_core.PostTableChange(TN_ORDERS);
    for (const ORDERKEY& k : cancel)
        m_core.CancelOrder(k, true);
}
