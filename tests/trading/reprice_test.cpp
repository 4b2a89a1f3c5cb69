// Re-pricing from the order list: a working order is cancelled with its new price remembered and
// replaced for its unfilled lots once the cancel arrives; refused orders go out again at once;
// "撤单" only cancels; batch numbers are assigned to a range of order numbers.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "trading/Reprice.h"

#include <gtest/gtest.h>

using namespace tfake;

namespace {

struct RepriceDesk : Desk {
    int cu = market.Add('0', "cu2405", 10, 5);
    CRepricer r{core};
    RepriceDesk() { AddAccount(9, true); }
    std::size_t PutOrder(char status, DWORD no, LONG volume, LONG filled, DWORD batch = 0)
    {
        TRADEORDER o = Order(cu, 9, 0, 68000, volume);
        o.cStatus = status;
        o.dwOrderNo = no;
        o.nFilled = filled;
        o.nWorking = volume - filled;
        o.dwBatch = batch;
        o.dwSessionId = 1;
        return Put(o);
    }
    void SetStatus(std::size_t i, char status)
    {
        {
            auto tOrd = TablesOf(core).LockOrders();
            tOrd->m_arrOrder[i].cStatus = status;
        }
        core.OnOrderRecordUpdate(i);
    }
    void Run(DWORD batch, std::size_t i, const char* price, bool cancelOnly, REPRICEASK* asked = nullptr)
    {
        r.Run(
            batch, At(i), i, [](DWORD&, DWORD&) { return false; },
            [&](const REPRICEASK& ask, REPRICEANSWER& a) {
                if (asked)
                    *asked = ask;
                a.strPrice = price;
                a.bCancelOnly = cancelOnly;
                return true;
            });
    }
};

} // namespace

TEST(Reprice, APartlyFilledOrderIsCancelledThenReplacedForItsOpenLots)
{
    RepriceDesk d;
    const std::size_t i = d.PutOrder('p', 101, 5, 2);
    REPRICEASK ask;
    d.Run(0, i, "68100", false, &ask);
    EXPECT_EQ(ask.strCaption, "改价下单");
    EXPECT_EQ(ask.strPrice, "68000.00");
    EXPECT_TRUE(ask.bShowCancel);
    EXPECT_EQ(ask.strHint, "原委托单未成交手数作为新单手数");
    ASSERT_EQ(d.ctp.cancelled.size(), 1u);
    EXPECT_TRUE(d.ctp.inserted.empty()); // nothing new before the cancel is confirmed
    EXPECT_EQ(+d.At(i).dNewPrice, 68100);
    // the cancel arrives: one replacement for the three open lots at the new price, once
    d.SetStatus(i, OrderStatus::PartCancelled);
    d.SetStatus(i, OrderStatus::PartCancelled);
    ASSERT_EQ(d.ctp.inserted.size(), 1u);
    EXPECT_EQ(+d.ctp.inserted[0].nVolume, 3);
    EXPECT_EQ(+d.ctp.inserted[0].dPrice, 68100);
}

TEST(Reprice, CancelOnlyFinalOrdersStaleRowsAndBadPricesSendNothingNew)
{
    {
        // "撤单" in the dialog only cancels
        RepriceDesk d;
        const std::size_t i = d.PutOrder('a', 101, 5, 0);
        d.Run(0, i, "68100", true);
        ASSERT_EQ(d.ctp.cancelled.size(), 1u);
        d.SetStatus(i, OrderStatus::Cancelled);
        EXPECT_TRUE(d.ctp.inserted.empty());
    }
    {
        // a filled order is left alone
        RepriceDesk d;
        const std::size_t i = d.PutOrder('c', 101, 5, 5);
        d.Run(0, i, "68100", false);
        EXPECT_TRUE(d.ctp.cancelled.empty());
        EXPECT_EQ(int(d.At(i).bMisc & 0x10), 0);
    }
    {
        // the row's order was replaced in the table meanwhile: the row is stale
        RepriceDesk d;
        const std::size_t i = d.PutOrder('a', 101, 5, 0);
        const TRADEORDER shown = d.At(i);
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            tOrd->m_arrOrder[i].dwOrderNo = 202;
        }
        d.r.Run(
            0, shown, i, [](DWORD&, DWORD&) { return false; },
            [](const REPRICEASK&, REPRICEANSWER& a) {
                a.strPrice = "68100";
                return true;
            });
        EXPECT_TRUE(d.ctp.cancelled.empty());
    }
    {
        // a price that is no number would be an order at any price
        RepriceDesk d;
        const std::size_t i = d.PutOrder('a', 101, 5, 0);
        d.Run(0, i, "6x", false);
        EXPECT_TRUE(d.ctp.cancelled.empty());
        ASSERT_FALSE(d.host.texts.empty());
    }
}

TEST(Reprice, ARefusedBatchIsSentAgainOrderByOrder)
{
    RepriceDesk d;
    const std::size_t a = d.PutOrder('X', 0, 3, 0, 7);
    const std::size_t b = d.PutOrder('X', 0, 2, 0, 7);
    d.PutOrder('X', 0, 4, 4, 7); // filled: not again
    d.PutOrder('X', 0, 1, 0, 8); // another batch
    REPRICEASK ask;
    d.Run(7, a, "67900", false, &ask);
    EXPECT_EQ(ask.strCaption, "按批号改价下单");
    EXPECT_TRUE(ask.bErrorMode);
    EXPECT_FALSE(ask.bShowCancel);
    EXPECT_EQ(ask.strHint, "本批号的错误单改价下单");
    ASSERT_EQ(d.ctp.inserted.size(), 2u);
    EXPECT_EQ(+d.ctp.inserted[0].nVolume, 3);
    EXPECT_EQ(+d.ctp.inserted[1].nVolume, 2);
    for (const TRADEORDER& o : d.ctp.inserted) {
        EXPECT_EQ(+o.dPrice, 67900);
        EXPECT_EQ(+o.dwBatch, 7u);
    }
    EXPECT_EQ(+d.At(a).nRelated, 4);
    EXPECT_EQ(+d.At(b).nRelated, 5);
}

TEST(Reprice, BatchHintCountsTheBatchsLots)
{
    RepriceDesk d;
    const std::size_t a = d.PutOrder('p', 11, 5, 2, 3);
    d.PutOrder('a', 12, 4, 0, 3);
    d.PutOrder('a', 13, 9, 1, 4);
    REPRICEASK ask;
    ASSERT_TRUE(d.r.Ask(3, d.At(a), a, ask));
    EXPECT_EQ(ask.strHint, "本批 共委托:9手  成交:2手");
}

TEST(Reprice, BatchNumbersGoToARangeOfOrders)
{
    RepriceDesk d;
    for (DWORD no = 1; no <= 4; ++no)
        d.PutOrder('a', no, 1, 0);
    const DWORD c = d.core.GetBatchNo();
    EXPECT_FALSE(d.r.AssignBatch(0, 3));
    EXPECT_EQ(d.core.GetBatchNo(), c);
    ASSERT_TRUE(d.r.AssignBatch(2, 3));
    EXPECT_EQ(+d.At(0).dwBatch, 0u);
    EXPECT_EQ(+d.At(1).dwBatch, c + 1);
    EXPECT_EQ(+d.At(2).dwBatch, c + 1);
    EXPECT_EQ(+d.At(3).dwBatch, 0u);
    ASSERT_TRUE(d.r.AssignBatch(4, 4));
    EXPECT_EQ(+d.At(3).dwBatch, c + 3);
    // the range dialog starts from the row's order number
    DWORD first = 0;
    d.r.Run(
        kAssignBatch, d.At(2), 2,
        [&](DWORD& f, DWORD&) {
            first = f;
            return false;
        },
        nullptr);
    EXPECT_EQ(first, 3u);
}
