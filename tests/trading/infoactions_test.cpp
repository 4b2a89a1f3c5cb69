// Actions on the rows of the trade information panel: each finds its record again and checks it
// against the row before it acts.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/PanelFakes.h"
#include "trading/OrderTicket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace tfake;

namespace {

// A desk with two quoted contracts, cu on exchange '0' and m on exchange '1', and logged-in
// account 9 with investor id "10001". Closes use each quote's second and third prices as bid and
// ask: 67990 and 68010 for cu.
struct ActionDesk : Desk {
    int cu = market.Add('0', "cu2405", 10, 5);
    int m = market.Add('1', "m2409", 1, 10);
    PanelBar bar;
    INFOACTIONSETTINGS set;
    ActionDesk()
    {
        AddAccount(9, true, "10001");
        market.Quote(cu, 68000, 67990, 68010, 61000, 75000);
        market.Quote(m, 3000, 2999, 3001, 2700, 3300);
    }
    // Builds a new action object over the desk's core, bar and settings on every call, so settings
    // changed beforehand take effect.
    CTradeInfoActions Actions() { return CTradeInfoActions(core, bar, set); }
    // Puts a 3-lot cu order at 68000 for account 9 with the given status, number, flags and batch.
    // Returns its index in the order table, which OrderRow uses as the row key.
    std::size_t PutOrder(char status, DWORD no, BYTE flags = 0, DWORD batch = 0)
    {
        TRADEORDER o = Order(cu, 9, flags, 68000, 3);
        o.cStatus = status;
        o.dwOrderNo = no;
        o.dwBatch = batch;
        o.dwSessionId = 1;
        return Put(o);
    }
    // A row names its order by table index and by number text. A row whose number differs from the
    // record's is treated as stale, as the stale-row case shows.
    INFOROWREF OrderRow(std::size_t i, DWORD no, const char* account = "10001")
    {
        INFOROWREF r;
        r.nKey = static_cast<long>(i);
        r.strAccount = account;
        r.strNumber = std::to_string(no);
        return r;
    }
    std::size_t PutPosition(int c, LONG l, LONG lt, LONG s, LONG st)
    {
        TRADEPOSITION p = PositionRecord(c, 9, l, s);
        p.nLongToday = lt;
        p.nShortToday = st;
        // The position's last price is copied from the market quote, so defaults taken off the
        // last price see 68000 for cu.
        p.dLast = market.c[static_cast<std::size_t>(c)].q.dLast;
        return AddPosition(p);
    }
    // Each position has two rows: long at key 2i and short at 2i + 1. The code must match the
    // record's contract, or the action is ignored.
    INFOROWREF PositionRow(std::size_t i, bool sell, const char* code)
    {
        INFOROWREF r;
        r.nKey = static_cast<long>(2 * i + (sell ? 1 : 0));
        r.strAccount = "10001";
        r.strNumber = code;
        return r;
    }
    // Returns a copy taken under the orders lock. The lock is released on return, so callers never
    // assert while holding it.
    TRIGGERORDER Trigger(std::size_t i)
    {
        auto tOrd = TablesOf(core).LockOrders();
        return tOrd->m_arrTrigger[i];
    }
};

} // namespace

TEST(InfoActions, OrderActionsByStatusColumnAndMode)
{
    // A queued order is cancelled through the link and keeps its status until an answer comes. A
    // held order sends no cancel and only turns 'k'. A stale row does neither.
    struct Case {
        const char* name;
        char status;
        int column, mode;
        bool staleRow;
        char statusAfter;
        std::size_t cancels;
        std::string call; // the bar's call made, "" none
    } cases[] = {
        {"cancel a queued order", 'a', -1, 1, false, 'a', 1, ""},
        {"enter on a queued order", 'a', 3, 0, false, 'a', 1, ""},
        {"held for the opening: dropped here", 'j', -1, 1, false, 'k', 0, "PostFrame 1165 330 100"},
        {"a stale row does nothing", 'a', -1, 1, true, 'a', 0, ""},
        {"re-price", 'b', -1, 2, false, 'b', 0, "Reprice 0 0"},
        {"double-click on the batch", 'q', 9, 0, false, 'q', 0, "Reprice 7 0"},
    };
    // Each case starts from a new desk, so the cancel list and the bar calls hold only that case's
    // effects.
    for (const Case& c : cases) {
        ActionDesk d;
        // Batch 7 matches the row's batch text below, which the double-click on column 9 reprices.
        const std::size_t i = d.PutOrder(c.status, 501, 0, 7);
        INFOROWREF row = d.OrderRow(i, c.staleRow ? 502 : 501);
        row.strBatch = "7";
        d.Actions().OrderAction(row, c.column, c.mode);
        EXPECT_EQ(d.At(i).cStatus, c.statusAfter) << c.name;
        EXPECT_EQ(d.ctp.cancelled.size(), c.cancels) << c.name;
        // The bar's last call is compared, or an empty string when no call was made.
        EXPECT_EQ(d.bar.calls.empty() ? "" : d.bar.calls.back(), c.call) << c.name;
    }
}

TEST(InfoActions, HeldOrderCancelAsksWhenTheSettingSaysSo)
{
    ActionDesk d;
    // With the setting on, cancelling a held order asks the host first. Answer 0 leaves the order
    // held, answer 1 drops it, and neither sends a cancel to the link.
    d.set.bUnsentCancelConfirm = true;
    const std::size_t i = d.PutOrder('j', 501);
    d.host.answers = {0};
    d.Actions().OrderAction(d.OrderRow(i, 501), -1, 1);
    EXPECT_EQ(d.At(i).cStatus, 'j');
    d.host.answers = {1};
    d.Actions().OrderAction(d.OrderRow(i, 501), -1, 1);
    EXPECT_EQ(d.At(i).cStatus, 'k');
    EXPECT_TRUE(d.ctp.cancelled.empty());
}

TEST(InfoActions, StopsOfAFilledOrderFromItsStopColumn)
{
    ActionDesk d;
    // Status 'c' with all three lots filled at 68000 gives the stop a fill price to stand off.
    std::size_t i = d.PutOrder('c', 501);
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        TRADEORDER& o = tOrd->m_arrOrder[i];
        o.nFilled = 3;
        o.dFillPrice = 68000;
    }
    d.bar.stopDialog = [](CStopSettingsModel& m) {
        m.Check(CStopSettingsModel::BOX_STOPLOSS, true); // 20 steps of 10 below the fill
        std::string e;
        return m.Accept(e);
    };
    // Column 11 is the stop column. For a filled order without a stop, it opens the stop dialog.
    d.Actions().OrderAction(d.OrderRow(i, 501), 11, 0);
    ASSERT_EQ(d.bar.stopDialogs, 1);
    ASSERT_EQ(TablesOf(d.core).LockOrders()->m_arrTrigger.GetSize(), 1u);
    // The stop is watched with a volume equal to the three filled lots. The order is marked so the
    // column does not open the dialog a second time.
    const TRIGGERORDER t = d.Trigger(0);
    EXPECT_EQ(t.bState, TS_WATCHING);
    EXPECT_EQ(t.o.bCond, CF_STOPLOSS);
    EXPECT_DOUBLE_EQ(t.o.dStopLoss, 67800);
    EXPECT_EQ(+t.o.nVolume, 3);
    EXPECT_TRUE(d.At(i).bLinkKind & LK_STOPMADE);
    EXPECT_EQ(+d.At(i).nRelated, 0);
    // with its stop made, the stop column cancels like any other (nothing left to cancel: filled)
    d.Actions().OrderAction(d.OrderRow(i, 501), 11, 0);
    // The dialog count stays at one.
    EXPECT_EQ(d.bar.stopDialogs, 1);
}

TEST(InfoActions, PositionCloseTakesTodayFirstWhereItCountsAndTheQuickCloseSetting)
{
    // Long rows close with a sell at the bid and short rows with a buy at the ask. On exchange
    // '0', a long holding today's lots closes only those 2 lots as close-today, while exchange '1'
    // closes all 5 as a plain close.
    struct Case {
        int contract;
        bool sell;
        bool quick;
        BYTE flags;
        LONG volume;
        double price;
    } cases[] = {
        {0, false, false, OF_SELL | OF_CLOSETODAY, 2, 67990}, // '0' with today's lots: close today
        {0, true, true, OF_CLOSE, 4, 68010},                  // no short lots of today
        {1, false, false, OF_SELL | OF_CLOSE, 5, 2999},       // '1' has no close today
    };
    for (const Case& c : cases) {
        ActionDesk d;
        d.set.bQuickClose = c.quick;
        const int contract = c.contract == 0 ? d.cu : d.m;
        // Each position holds 5 long lots (2 of them today's) and 4 short lots (none of them
        // today's).
        const std::size_t i = d.PutPosition(contract, 5, 2, 4, 0);
        const char* code = c.contract == 0 ? "cu2405" : "m2409";
        EXPECT_EQ(d.Actions().PositionAction(d.PositionRow(i, c.sell, code), -1, {}), InfoActionResult::Done);
        // The quick-close setting decides whether the order reaches the bar as a quick close or as
        // a dialog preset.
        const std::vector<TRADEORDER>& got = c.quick ? d.bar.quickCloses : d.bar.dialogs;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bFlags, c.flags);
        EXPECT_EQ(+got[0].nVolume, c.volume);
        EXPECT_DOUBLE_EQ(got[0].dPrice, c.price);
        // a row whose contract cell no longer matches is ignored
        d.Actions().PositionAction(d.PositionRow(i, c.sell, "al2405"), -1, {});
        // The mismatched row adds neither a dialog nor a quick close.
        EXPECT_EQ(d.bar.dialogs.size() + d.bar.quickCloses.size(), 1u);
    }
}

TEST(InfoActions, PositionStopsSetThenFireOnceAndRemoved)
{
    ActionDesk d;
    // A long of 3 lots, 1 of them today's, with no short.
    const std::size_t i = d.PutPosition(d.cu, 3, 1, 0, 0);
    d.bar.stopDialog = [](CStopSettingsModel& m) {
        EXPECT_STREQ(m.Caption(), "持仓信息");
        EXPECT_NE(m.m_strText.find("持仓: 买、3手 其中今仓:1手"), std::string::npos);
        m.m_abChecked[CStopSettingsModel::BOX_STOPLOSS] = true;
        m.m_astrBox[CStopSettingsModel::BOX_STOPLOSS] = "67500";
        std::string e;
        return m.Accept(e);
    };
    // Column 19 opens the long side's stop dialog. The typed 67500 becomes one watched trigger,
    // and the position's long stop link is set.
    EXPECT_EQ(d.Actions().PositionAction(d.PositionRow(i, false, "cu2405"), 19, {}), InfoActionResult::Done);
    ASSERT_EQ(TablesOf(d.core).LockOrders()->m_arrTrigger.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(d.core).LockPositions()->m_arrPosition[i].nLongStop, 1);
    TRIGGERORDER t = d.Trigger(0);
    // The expected 3 and 1 equal the position's total lots and its lots of today.
    EXPECT_EQ(t.bMode, 2);
    EXPECT_EQ(+t.o.dwSendTime, 3u);
    EXPECT_EQ(+t.o.nCancelTime, 1);

    // the quote crosses the stop: one close of today's lot, one of the older lots, and only once
    d.market.Quote(d.cu, 67400, 67390, 67410, 61000, 75000);
    // 67400 lies below the 67500 stop, so the long stop fires. The stamp is set to 2 along with
    // the new prices.
    d.market.c[static_cast<std::size_t>(d.cu)].q.wStamp = 2;
    d.core.OnQuotePush();
    // A second push of the same quote must not send again: two orders, not four.
    d.core.OnQuotePush();
    ASSERT_EQ(d.ctp.inserted.size(), 2u);
    // Today's lot closes first with close-today, then the 2 older lots follow.
    EXPECT_EQ(d.ctp.inserted[0].bFlags, OF_SELL | OF_CLOSETODAY);
    EXPECT_EQ(+d.ctp.inserted[0].nVolume, 1);
    EXPECT_EQ(+d.ctp.inserted[1].nVolume, 2);

    // opened again on the same side: the linked record is shown and can be removed
    d.bar.stopDialog = [](CStopSettingsModel& m) {
        EXPECT_TRUE(m.RemoveShown());
        m.Remove();
        return true;
    };
    // Column 20 on the same long row opens the dialog again. Removing the stop there clears the
    // position's link and marks the trigger cancelled.
    d.Actions().PositionAction(d.PositionRow(i, false, "cu2405"), 20, {});
    EXPECT_EQ(+TablesOf(d.core).LockPositions()->m_arrPosition[i].nLongStop, 0);
    EXPECT_TRUE(d.Trigger(0).bState & TS_CANCELLED);
}

// A new stop's default stands off the last price the row shows, or, before the contract's first quote,
// off the side's holding price: never off a price of nothing.
TEST(InfoActions, APositionsNewStopDefaultsOffTheLastPriceOrElseTheHoldingPrice)
{
    for (const bool sell : {false, true})
        for (const bool quoted : {true, false}) {
            SCOPED_TRACE(std::string(sell ? "short" : "long") + (quoted ? ", quoted" : ", before a quote"));
            ActionDesk d;
            TRADEPOSITION p = d.PositionRecord(d.cu, 9, sell ? 0 : 2, sell ? 2 : 0);
            p.dLongHold = p.dShortHold = 66000;
            // the record's own last price waits for a push; the row shows the quote's
            if (!quoted)
                d.market.c[static_cast<std::size_t>(d.cu)].q = TRADEQUOTE{};
            const std::size_t i = d.AddPosition(p);
            std::string shown;
            double expected = 0;
            // Reads the default shown once the box is checked and works out the expected value
            // from the same distance function. It then returns false.
            d.bar.stopDialog = [&](CStopSettingsModel& m) {
                m.Check(CStopSettingsModel::BOX_STOPLOSS, true);
                shown = m.m_astrBox[CStopSettingsModel::BOX_STOPLOSS];
                const double d0 = DefaultStopLossDistance(m.m_c);
                const double base = quoted ? 68000 : 66000;
                // A long's stop sits below the base and a short's above it. The base is 68000 when
                // quoted and the 66000 holding price before a quote.
                expected = sell ? base + d0 : base - d0;
                return false;
            };
            d.Actions().PositionAction(d.PositionRow(i, sell, "cu2405"), 19, {});
            EXPECT_DOUBLE_EQ(std::atof(shown.c_str()), expected) << shown;
        }
}

TEST(InfoActions, TriggerCancelAndRestoreGiveTheEarlierStateBack)
{
    ActionDesk d;
    // A conditional trigger on cu at 67000, the only record, at index 0.
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(d.cu, 9, 0, 68000, 1);
    t.o.bCond = CF_TRIGGER;
    t.dTrigger = 67000;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    const std::string before = TriggerStateWord(d.Trigger(0));
    d.bar.confirmAnswers = {1}; // "撤单"
    d.Actions().TriggerAction(0, 0);
    // Cancelling appends a word to the state text, and restoring gives back exactly the earlier
    // text.
    EXPECT_EQ(TriggerStateWord(d.Trigger(0)), before + " 撤单");
    d.bar.confirmAnswers = {1}; // "恢复"
    d.Actions().TriggerAction(0, 0);
    EXPECT_EQ(TriggerStateWord(d.Trigger(0)), before);
    // The restore prompt was shown exactly once.
    EXPECT_EQ(Count(d.bar.calls, "Confirm3 Velmar触发单恢复|触发单号:1"), 1u);
    // Command id 35388 executes the trigger, and action 2 opens its modification; each reaches the
    // bar once.
    d.Actions().TriggerAction(0, 35388);
    d.Actions().TriggerAction(0, 2);
    EXPECT_EQ(Count(d.bar.calls, "ExecuteTrigger 0 1"), 1u);
    EXPECT_EQ(Count(d.bar.calls, "ModifyTrigger 0"), 1u);
    // a filled record is left alone
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrTrigger[0].bState = 0x84;
    }
    d.Actions().TriggerAction(0, 1);
    EXPECT_EQ(d.Trigger(0).bState, 0x84);
}

TEST(InfoActions, ParkedOrderSentTwiceIsTwoOrdersAndDeleted)
{
    ActionDesk d;
    TRADEORDER p = d.Order(d.cu, 9, 0, 68000, 2);
    // The parked record starts marked done. A send copies it into a new order with bDone cleared
    // and keeps the parked record.
    p.bDone = '1';
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrParked.Add(p);
    }
    d.Actions().ParkedAction(0, 0);
    // Sending twice gives two orders and two inserts, and the parked table still holds its one
    // record.
    d.Actions().ParkedAction(0, 0);
    EXPECT_EQ(d.Orders(), 2u);
    EXPECT_EQ(d.ctp.inserted.size(), 2u);
    EXPECT_EQ(d.At(0).bDone, 0);
    EXPECT_EQ(TablesOf(d.core).LockOrders()->m_arrParked.GetSize(), 1u);
    d.ctp.link = -2; // link down: nothing goes
    d.Actions().ParkedAction(0, 0);
    EXPECT_EQ(d.Orders(), 2u);
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrParked.Add(p);
        // There are now two parked records, the first marked with dwRef 1.
        tOrd->m_arrParked[0].dwRef = 1;
    }
    d.Actions().MarkParkedRows({1, 5}); // a key past the table is ignored
    // Marking sets dwRef only on the listed rows, so the first record's mark is cleared and the
    // second's is set.
    EXPECT_EQ(+TablesOf(d.core).LockOrders()->m_arrParked[0].dwRef, 0u);
    EXPECT_EQ(+TablesOf(d.core).LockOrders()->m_arrParked[1].dwRef, 1u);
    // Action 1 deletes. Deleting index 0 twice removes both records, because the second moves to
    // index 0 once the first is gone.
    d.Actions().ParkedAction(0, 1);
    d.Actions().ParkedAction(0, 1);
    EXPECT_EQ(TablesOf(d.core).LockOrders()->m_arrParked.GetSize(), 0u);
}

TEST(InfoActions, ArbitrageCancelAndModifyOnlyWhileLive)
{
    ActionDesk d;
    ARBORDER a = ZeroRecord<ARBORDER>();
    a.acc.wId = 9;
    // State 1 counts as live for both cancel and modify.
    a.bState = 1;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrArb.Add(a);
    }
    d.bar.confirmAnswers = {2};
    // Confirm answer 2 on action 0 opens the modification.
    d.Actions().ArbAction(0, 0);
    EXPECT_EQ(Count(d.bar.calls, "ModifyArb 0"), 1u);
    // Action 1 cancels and sets the state to 0x41. After that, action 2 no longer reaches
    // ModifyArb, so the count stays 1.
    d.Actions().ArbAction(0, 1);
    EXPECT_EQ(TablesOf(d.core).LockOrders()->m_arrArb[0].bState, 0x41);
    d.Actions().ArbAction(0, 2);
    EXPECT_EQ(Count(d.bar.calls, "ModifyArb 0"), 1u);
}

TEST(InfoActions, BatchGroupAndFilterCommands)
{
    ActionDesk d;
    // Order a has no batch (0); order b is in batch 12.
    const std::size_t a = d.PutOrder('a', 501, 0, 0);
    const std::size_t b = d.PutOrder('a', 502, 0, 12);
    CTradeInfoActions act = d.Actions();
    // On order a, the batch commands do nothing except the reprice, which shows a message box. On
    // b they cancel and reprice batch 12. The group cancel needs the account's group, so it acts
    // only once the group is 4.
    act.CancelBatch(d.OrderRow(a, 501));
    act.CancelGroup(d.OrderRow(a, 501)); // group 0: nothing
    act.RepriceBatch(d.OrderRow(a, 501));
    act.CancelBatch(d.OrderRow(b, 502));
    act.RepriceBatch(d.OrderRow(b, 502));
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        tAcc->m_arrAccount[0].nGroup = 4;
    }
    act.CancelGroup(d.OrderRow(a, 501));
    EXPECT_EQ(d.bar.calls, (std::vector<std::string>{"CancelOrdersBy 0 12", "Reprice 12 1", "CancelOrdersBy 4 0"}));
    EXPECT_EQ(d.bar.boxes, (std::vector<std::string>{"不能按批号改价下单!"}));

    int filter = 0;
    const std::size_t notes = d.host.notes.size();
    // The first call sets the filter to 1 and reports a change, and repeating it reports none. The
    // host gets one note across the two calls.
    EXPECT_TRUE(act.SetOrderFilter(35396, filter));
    EXPECT_EQ(filter, 1);
    EXPECT_FALSE(act.SetOrderFilter(35396, filter));
    EXPECT_EQ(d.host.notes.size(), notes + 1);
}

TEST(InfoActions, SelfCloseNeedsAnAccountAndTheSelfHedgeTakesOneTo4999)
{
    ActionDesk d;
    CTradeInfoActions act = d.Actions();
    WORD cur = 5;
    // Command 35401 resets the current selection to 0 and opens the self-close dialog with it.
    act.OptionSelfClose(35401, cur);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(d.bar.calls.back(), "SelfCloseDialog 0");
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        // Without accounts, neither command reaches the bar.
        tAcc->m_arrAccount.RemoveAll();
    }
    cur = 0;
    d.bar.calls.clear();
    act.OptionSelfClose(35401, cur);
    act.OptionSelfClose(35403, cur);
    EXPECT_TRUE(d.bar.calls.empty());

    ActionDesk e;
    const std::size_t i = e.PutPosition(e.cu, 2, 0, 0, 0);
    INFOCONTEXT ctx;
    // The option callback supplies an underlying and an expiry, which the prompt text shows.
    ctx.fnOption = [](int, TRADEOPTIONINFO& o) {
        o.bHasUnderlying = true;
        o.nExpiry = 20240520;
        return true;
    };
    // The number prompt answers 4999, then 5000, then 0. Only 4999 is accepted, so one self-close
    // is sent while the prompt is shown all three times.
    e.bar.numbers = {4999, 5000, 0};
    CTradeInfoActions ea = e.Actions();
    for (int k = 0; k < 3; ++k)
        ea.QuickSelfHedge(e.PositionRow(i, false, "cu2405"), ctx);
    EXPECT_EQ(Count(e.bar.calls, "SelfClose "), 1u);
    EXPECT_EQ(Count(e.bar.calls, "SelfClose 0 0 4999"), 1u);
    EXPECT_EQ(Count(e.bar.calls, "AskNumber 期权自对冲申请|期权自对冲, cu2405\r\n投机, 到期日 20240520"), 3u);
}

TEST(InfoActions, ExerciseChoicesByAvailableLots)
{
    struct Case {
        LONG frozen, exec;
        int answer;
        std::string call;
    } cases[] = {
        {0, 0, 1, "Exec 49"},  // '1': exercise with lots available
        {2, 0, 1, ""},         // nothing available
        {0, 0, 2, "Exec 50"},  // '2': abandon
        {0, 2, 2, ""},         // everything declared for exercise already
        {0, 1, 4, "Exec 100"}, // cancel the declaration
        {0, 0, 4, ""},
    };
    for (const Case& c : cases) {
        ActionDesk d;
        // Each position holds 2 long lots, 1 of them today's. The case sets its frozen and
        // exercise-frozen lots.
        const std::size_t i = d.PutPosition(d.cu, 2, 1, 0, 0);
        {
            auto tPos = TablesOf(d.core).LockPositions();
            tPos->m_arrPosition[i].nLongFrozen = c.frozen;
            tPos->m_arrPosition[i].nExecFrozen = c.exec;
        }
        INFOCONTEXT ctx;
        ctx.fnOption = [](int, TRADEOPTIONINFO& o) {
            o.nExpiry = 20240520;
            return true;
        };
        // In every case the first bar call is the three-way prompt showing today's and yesterday's
        // lots and the expiry. The second call, when there is one, is the chosen command.
        d.bar.confirmAnswers = {c.answer};
        d.Actions().PositionAction(d.PositionRow(i, false, "cu2405"), 14, ctx);
        ASSERT_FALSE(d.bar.calls.empty());
        EXPECT_EQ(d.bar.calls[0], "Confirm3 行权操作|cu2405, 今仓:1 昨仓:1\r\n\r\n到期日:20240520");
        EXPECT_EQ(d.bar.calls.size() > 1 ? d.bar.calls[1] : "", c.call);
    }
}

TEST(InfoActions, RollSkipsItsOwnAndUntradableContracts)
{
    ActionDesk d;
    const int cu2 = d.market.Add('0', "cu2406", 10, 5);
    const int cu3 = d.market.Add('0', "cu2407", 10, 5);
    // Only cu2406 gets a quote, and it is also marked untradable in the product list.
    d.market.Quote(cu2, 68100, 68090, 68110);
    const std::size_t i = d.PutPosition(d.cu, 4, 0, 0, 0);
    // The list offers only contracts other than the position's own that are marked tradable, which
    // leaves cu2407.
    d.bar.products = {{d.cu, "沪铜2405", true}, {cu2, "沪铜2406", false}, {cu3, "沪铜2407", true}};
    d.bar.listPick = 0;
    d.Actions().Roll(d.PositionRow(i, false, "cu2405"));
    EXPECT_EQ(d.bar.listShown, (std::vector<std::string>{"沪铜2407"}));
    ASSERT_EQ(d.ctp.inserted.size(), 1u);
    const TRADEORDER o = d.ctp.inserted[0];
    // The roll sends a 4-lot sell close of the held contract with cu2407 as its target. It also
    // subscribes the target's key once.
    EXPECT_EQ(o.bLinkState, 0xC0);
    EXPECT_EQ(+o.nRollTarget, cu3);
    EXPECT_EQ(o.bFlags, OF_SELL | OF_CLOSE);
    EXPECT_EQ(+o.nVolume, 4);
    EXPECT_EQ(d.market.extraKeys.size(), 1u);
    EXPECT_EQ(d.market.resubscribed, 1);
}

TEST(InfoActions, HotKeysAndTheDoubleMinus)
{
    struct Case {
        int vk;
        bool match;
    } cases[] = {{'1', true},   {'5', false}, {0x61, true}, {0x64, true},
                 {0x65, false}, {0x66, true}, {0x67, true}, {0x69, false}};
    for (const Case& c : cases)
        EXPECT_EQ(MatchOneKeyHotkey("123479", c.vk), c.match) << c.vk;

    ActionDesk d;
    CTradeInfoActions act = d.Actions();
    // Times are in seconds. A press 4 s after the last one is not a double press, but 2 s is, and
    // the double press cancels all orders through the bar.
    EXPECT_FALSE(act.MinusPressed(1000));
    EXPECT_FALSE(act.MinusPressed(1004)); // 4 s apart
    EXPECT_TRUE(act.MinusPressed(1006));  // 2 s apart
    EXPECT_EQ(d.bar.calls, (std::vector<std::string>{"CancelOrdersBy 0 0"}));
}

TEST(InfoActions, GroupSummaryMergesByGroupAndContract)
{
    // Builds a long position with 1 lot of today. The key is the exchange byte '0' followed by six
    // code bytes.
    auto pos = [](const char* code, LONG l, double hold, double open, double mark) {
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        p.key[0] = '0';
        std::memcpy(p.key + 1, code, 6);
        SetField(p.szCode, code);
        p.nLong = l;
        p.nLongToday = 1;
        p.dLongHold = hold;
        p.dLongOpen = open;
        p.dLongProfit = mark;
        return p;
    };
    const std::vector<TRADEPOSITION> p = {pos("cu2405", 1, 100, 90, 10), pos("al2405", 2, 50, 50, 1),
                                          pos("cu2405", 3, 200, 190, 20), pos("cu2405", 5, 1, 1, 1)};
    // Groups are given per position by index: the first three positions are group 2 and the last
    // is group 1.
    const std::vector<int> groups = {2, 2, 2, 1};
    const auto lines = SummarizePositionsByGroup(p, groups, [](const TRADEPOSITION&) { return 7.0; });
    // Lines come sorted by group, with group 1 first. Within group 2 the two cu2405 positions
    // merge, and al2405 stays its own line after them.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(+lines[0].nGroup, 1);
    EXPECT_EQ(lines[1].strCode, "cu2405");
    EXPECT_EQ(+lines[1].nVolume, 4);
    EXPECT_EQ(+lines[1].nToday, 2);
    // Prices are volume-weighted: hold is (1×100 + 3×200) / 4 = 175 and open is (1×90 + 3×190) / 4
    // = 165. Marked profit adds to 10 + 20 = 30, and today's lots add to 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(lines[1].dHoldPrice, 175);
    EXPECT_DOUBLE_EQ(lines[1].dOpenPrice, 165);
    EXPECT_DOUBLE_EQ(lines[1].dMarkProfit, 30);
    EXPECT_EQ(lines[2].strCode, "al2405");
    // The last price comes from the callback, 7 for every line.
    EXPECT_DOUBLE_EQ(lines[2].dLast, 7);
}

TEST(InfoActions, EnterAndDoubleClickByPage)
{
    struct Case {
        int page;
        bool dbl;
        int column;
        const char* expect; // what reached the bar or the tables
    } cases[] = {
        {IP_ORDERS, false, -1, "cancel"},
        {IP_ORDERS, true, 9, "Reprice 268435441 0"}, // no batch: 0x0FFFFFF1
        {IP_POSITIONS, false, -1, "close"},
        {IP_TWOLIST, true, 2, "close"},
        {IP_TRIGGERS, false, -1, "Confirm3 Velmar触发单"},
        {IP_ARBS, true, 3, "Confirm3 Velmar套利"},
        {IP_PARKED, false, -1, "sent"},
        {IP_FILLS, true, 0, ""},
        {IP_FUNDS, false, -1, ""},
    };
    for (const Case& c : cases) {
        ActionDesk d;
        const std::size_t i = d.PutOrder('a', 501);
        d.PutPosition(d.cu, 2, 0, 0, 0);
        TRIGGERORDER t = NewTriggerOrder();
        t.o = d.Order(d.cu, 9, 0, 1, 1);
        ARBORDER a = ZeroRecord<ARBORDER>();
        a.acc.wId = 9;
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            tOrd->m_arrTrigger.Add(t);
            tOrd->m_arrArb.Add(a);
            tOrd->m_arrParked.Add(d.Order(d.cu, 9, 0, 1, 1));
        }
        INFOROWREF row =
            (c.page == IP_POSITIONS || c.page == IP_TWOLIST) ? d.PositionRow(0, false, "cu2405") : d.OrderRow(i, 501);
        // Order and position pages use the desk's row keys. Every other page's table holds one
        // record at index 0, so its key is 0.
        row.nKey = c.page == IP_ORDERS || c.page == IP_POSITIONS || c.page == IP_TWOLIST ? row.nKey : 0;
        d.Actions().OnListAction(c.page, row, c.column, c.dbl, {});
        // The first effect found names the case: a link cancel, a close dialog, a second order
        // from the parked send, or the first bar call up to its '|'.
        std::string got;
        if (!d.ctp.cancelled.empty())
            got = "cancel";
        else if (!d.bar.dialogs.empty())
            got = "close";
        else if (d.Orders() > 1)
            got = "sent";
        else if (!d.bar.calls.empty())
            got = d.bar.calls[0].substr(0, d.bar.calls[0].find('|'));
        EXPECT_EQ(got, c.expect) << c.page << "/" << c.dbl;
    }
}

// The list was filled before a query's answer moved the positions: the row still names its own
// position, found again by account and contract; a row whose position went does nothing.
TEST(InfoActions, APositionRowActsOnItsPositionAfterTheTableMoved)
{
    struct Case {
        const char* code;
        bool acts;
    } cases[] = {{"cu2405", true}, {"IF2409", false}};
    for (const Case& c : cases) {
        ActionDesk d;
        d.PutPosition(d.m, 1, 0, 0, 0); // came in front of the row's position after the fill
        d.PutPosition(d.cu, 2, 0, 0, 0);
        const INFOROWREF row = d.PositionRow(0, false, c.code); // where the list last saw it
        // Enter on the row opens a close dialog only when the account holds the row's contract.
        d.Actions().OnListAction(IP_POSITIONS, row, -1, false, {});
        EXPECT_EQ(!d.bar.dialogs.empty(), c.acts) << c.code;
    }
}

TEST(InfoActions, FundsClicksAndContextMenus)
{
    EXPECT_EQ(FundsDoubleClickCommand(15, 0, 2), 35377u);
    EXPECT_EQ(FundsDoubleClickCommand(3, 1, 2), 35379u);
    // The double-click with these arguments gives 0, meaning no command.
    EXPECT_EQ(FundsDoubleClickCommand(3, 2, 2), 0u);
    WORD cur = 0;
    // Only a selection of 1 reports a change and stores it; 0 and 5 leave cur as it was.
    EXPECT_FALSE(FundsSelectionChanged(0, 2, cur));
    EXPECT_FALSE(FundsSelectionChanged(5, 2, cur));
    EXPECT_TRUE(FundsSelectionChanged(1, 2, cur));
    EXPECT_EQ(cur, 1);

    // One menu id per page from 0 to 7, with 0 where the page has no menu. The fills page gives
    // another menu when the flag is set.
    const int menus[] = {336, 344, 341, 0, 344, 342, 0, 335};
    for (int page = 0; page < 8; ++page)
        EXPECT_EQ(InfoContextMenu(page, false), menus[page]) << page;
    EXPECT_EQ(InfoContextMenu(IP_FILLS, true), 343);
    const auto items = InfoMenuItems(341);
    // Menu 341 has 13 items; the test pins the id of the eleventh item and the text of the
    // thirteenth.
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[10].nId, 35395u);
    EXPECT_STREQ(items[12].pszText, "显示不可撤委托单");
}

TEST(InfoActions, CloseFromAPositionRowThroughTheTicket)
{
    ActionDesk d;
    const std::size_t i = d.PutPosition(d.cu, 5, 2, 0, 0);
    // Enter on the long row puts a close preset on the bar's dialogs, which the ticket then
    // applies.
    d.Actions().PositionAction(d.PositionRow(i, false, "cu2405"), -1, {});
    ASSERT_EQ(d.bar.dialogs.size(), 1u);
    COrderTicket t(d.market, OK_SINGLE);
    ASSERT_TRUE(t.ApplyPreset(d.bar.dialogs[0], 0));
    LONG l, s, lt, st;
    // The ticket gets its closable lots from the core for account index 0 and the preset's key: 5
    // long, 2 of them today's.
    ASSERT_TRUE(d.core.GetPositionVolumes(0, t.m_Key, l, s, lt, st));
    t.SetPositionVolumes(l, s, lt, st);
    t.Init(0); // no linkage: the preset price stays
    EXPECT_EQ(t.OrderButtonCaption(), "平今仓");
    EXPECT_EQ(t.ClosableText(), "可平/今:5/2");
    std::string err;
    int focus = 0;
    // Collecting the order gives a sell (direction 1) that closes today's 2 lots at the 67990 bid.
    // Offset 2 and source 1 are the values the ticket records for this preset.
    ASSERT_EQ(t.CollectOrder(IDC_OT_ORDER, err, focus), 0);
    EXPECT_EQ(t.m_byDirection, 1);
    EXPECT_EQ(t.m_nOffset, 2);
    EXPECT_EQ(t.m_nLots, 2);
    EXPECT_DOUBLE_EQ(t.m_dPrice, 67990);
    EXPECT_EQ(t.m_nSource, 1u);
}
