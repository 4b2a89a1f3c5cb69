// Stop settings of a filled order or of a position: the dialog's values become the order's stop
// record (a trigger record watched by the local monitor), created or changed under the order lock.
#include "platform/core/Codec.h"
#include "trading/StopSettings.h"
#include "trading/TradeCore.h"
#include "trading/TradeLimits.h"

#include <cstdio>
#include <cstring>

namespace {

// Two records are taken as the same order when their first 7 key bytes, account, order number and
// flags all match. This is used to check that an index still points at the same order after the
// dialog.
bool SameOrder(const TRADEORDER& a, const TRADEORDER& b)
{
    return std::memcmp(a.key, b.key, 7) == 0 && a.acc.wId == b.acc.wId && a.dwOrderNo == b.dwOrderNo &&
           a.bFlags == b.bFlags;
}

} // namespace

// Returns -100 when the account is not found, -1 when the order changed, the dialog was dismissed
// or the trigger table is full, and -200 when the stop was removed. Otherwise it returns the
// trigger index. The dialog runs with no lock held.
int CTradeCore::EditStops(long orderIndex, const TRADEORDER& record, bool position,
                          const std::function<bool(CStopSettingsModel&)>& runDialog)
{
    ACCOUNTREF ref = record.acc;
    const WORD ai = FindAccountById(ref);
    if (ai == kNoAccount)
        return -100;
    TRADEACCOUNT acc;
    {
        auto tAcc = m_t.LockAccounts();
        if (ai >= tAcc->m_arrAccount.GetSize())
            return -100;
        acc = tAcc->m_arrAccount[ai];
    }
    TRADEORDER rec = record;
    if (!position) {
        // the order as it stands now, with its stop record link
        auto tOrd = m_t.LockOrders();
        if (!tOrd->m_arrOrder.IsValid(orderIndex) ||
            !SameOrder(tOrd->m_arrOrder[static_cast<std::size_t>(orderIndex)], record))
            return -1;
        rec = tOrd->m_arrOrder[static_cast<std::size_t>(orderIndex)];
        // A link flag without a valid trigger index is treated as no link.
        if (!(rec.bLinkKind & LK_STOPMADE) || !tOrd->m_arrTrigger.IsValid(rec.nRelated))
            rec.nRelated = -1;
        else {
            // the dialog shows the stop record's current values
            const TRIGGERORDER& t = tOrd->m_arrTrigger[static_cast<std::size_t>(rec.nRelated)];
            rec.bCond = t.o.bCond;
            rec.dStopLoss = t.o.dStopLoss;
            rec.dTakeProfit = t.o.dTakeProfit;
            rec.dTrail = t.o.dTrail;
        }
    }
    CStopSettingsModel dlg(m_market, rec, position);
    dlg.Describe(acc);
    dlg.Init();
    // A missing dialog callback counts as a dismissed dialog.
    if (!runDialog || !runDialog(dlg))
        return -1;

    int result = -1;
    bool noRoom = false;
    {
        auto tOrd = m_t.LockOrders();
        // the link is found again: the tables may have changed while the dialog was open
        long linked = -1;
        if (position) {
            if (tOrd->m_arrTrigger.IsValid(rec.nRelated)) {
                const TRIGGERORDER& t = tOrd->m_arrTrigger[static_cast<std::size_t>(rec.nRelated)];
                // A position's stop is reused only when its trigger is in mode 2 and matches the
                // same contract key, side and account.
                if (t.bMode == 2 && std::memcmp(t.o.key, rec.key, 7) == 0 && t.o.IsSell() == rec.IsSell() &&
                    t.o.acc.wId == rec.acc.wId)
                    linked = rec.nRelated;
            }
        } else {
            if (!tOrd->m_arrOrder.IsValid(orderIndex) ||
                !SameOrder(tOrd->m_arrOrder[static_cast<std::size_t>(orderIndex)], record))
                return -1;
            const TRADEORDER& o = tOrd->m_arrOrder[static_cast<std::size_t>(orderIndex)];
            if ((o.bLinkKind & LK_STOPMADE) && tOrd->m_arrTrigger.IsValid(o.nRelated))
                linked = o.nRelated;
        }

        // A dialog result of 16 marks the linked trigger cancelled, if there is one, and returns
        // -200.
        if (dlg.m_nResult == 16) {
            if (linked >= 0)
                tOrd->m_arrTrigger[static_cast<std::size_t>(linked)].bState |= TS_CANCELLED;
            result = -200;
        } else {
            rec.dTrail = (dlg.m_byStopFlags & CF_TRAIL) ? dlg.m_dTrail : 0;
            rec.dStopLoss = (dlg.m_byStopFlags & CF_STOPLOSS) ? dlg.m_dStopLoss : 0;
            rec.dTakeProfit = (dlg.m_byStopFlags & CF_TAKEPROFIT) ? dlg.m_dTakeProfit : 0;
            const bool distances = (record.bCond & CF_DISTANCE) != 0;
            double sl = rec.dStopLoss, tp = rec.dTakeProfit;
            // In distance mode the prices come from the fill price plus the record's distances.
            // For example, a fill of 3500 with a stop-loss distance of -20 gives 3480.
            if (distances) {
                sl = (dlg.m_byStopFlags & CF_STOPLOSS) ? rec.dFillPrice + record.dStopLossDist : 0;
                tp = (dlg.m_byStopFlags & CF_TAKEPROFIT) ? rec.dFillPrice + record.dTakeProfitDist : 0;
            }
            // The stop-loss and take-profit flags are set only for a nonzero resulting price, so a
            // value of 0 switches that stop off.
            BYTE f = static_cast<BYTE>(dlg.m_byStopFlags & CF_TRAIL);
            if (sl != 0)
                f |= CF_STOPLOSS;
            if (tp != 0)
                f |= CF_TAKEPROFIT;
            TRIGGERORDER t;
            if (linked >= 0) {
                t = tOrd->m_arrTrigger[static_cast<std::size_t>(linked)];
            } else {
                // A new trigger starts from the order with its status, link and distance fields
                // cleared.
                t = NewTriggerOrder();
                t.o = rec;
                t.o.cStatus = 0;
                t.o.bLinkKind = 0;
                t.o.bDone = 0;
                t.o.nRelated = -1;
                t.o.nLinkIndex = 0;
                t.o.dStopLossDist = t.o.dTakeProfitDist = 0;
                t.o.dTrailStop = 0;
                if (position) {
                    // a position stop closes the side's whole volume, today's part first where that counts
                    t.o.dwSendTime = static_cast<DWORD>(rec.nVolume);
                    t.o.nCancelTime = rec.nCancelTime;
                } else {
                    // An order's stop covers the filled lots, or the whole volume when nothing is
                    // filled.
                    t.o.nVolume = rec.nFilled > 0 ? rec.nFilled : rec.nVolume;
                }
                t.dwStoreTime = m_host.Now();
            }
            t.bState = TS_WATCHING;
            t.dTrigger = 0;
            t.o.bCond = f;
            t.o.dTrail = rec.dTrail;
            t.o.dStopLoss = sl;
            t.o.dTakeProfit = tp;
            if (!(f & CF_TRAIL))
                t.o.dTrailStop = 0;
            if (position)
                t.bMode = 2;
            if (linked >= 0) {
                tOrd->m_arrTrigger[static_cast<std::size_t>(linked)] = t;
                result = static_cast<int>(linked);
            } else if (LinkedTableFull(tOrd->m_arrTrigger)) {
                noRoom = true;
            } else {
                result = static_cast<int>(tOrd->m_arrTrigger.Add(t));
                if (!position) {
                    TRADEORDER& o = tOrd->m_arrOrder[static_cast<std::size_t>(orderIndex)];
                    o.bLinkKind |= LK_STOPMADE;
                    // The order records the new trigger index with the link flag, so the next edit
                    // finds this stop.
                    o.nRelated = static_cast<SHORT>(result);
                    MarkDirty(TT_ORDER);
                }
            }
        }
        // a stop removed or changed by the user is on disk at once, as a cancelled trigger is
        StoreLocalOrders(TT_TRIGGER);
    }
    // The note appears only after the order lock has been released.
    if (noRoom) {
        m_host.ShowTradeMessage(LinkedFullNote("触发单", "止损止盈未能设置"));
        return -1;
    }
    PostTableChange(TN_TRIGGERS);
    PostTableChange(position ? TN_POSITIONS : TN_ORDERS);
    return result;
}
