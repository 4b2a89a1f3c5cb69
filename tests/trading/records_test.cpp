// Record defaults, account lookup with a stale hint, the message ring.
#include "trading/TradeTables.h"

#include <gtest/gtest.h>

TEST(TradeRecords, NewRecordsAreZeroButTheRelatedIndex)
{
    TRADEORDER o = NewTradeOrder();
    TRIGGERORDER t = NewTriggerOrder();
    const BYTE* po = reinterpret_cast<const BYTE*>(&o);
    const BYTE* pt = reinterpret_cast<const BYTE*>(&t);
    for (std::size_t i = 0; i < sizeof o; ++i)
        EXPECT_EQ(po[i], (i == 158 || i == 159) ? 0xFF : 0) << i;
    for (std::size_t i = 0; i < sizeof t; ++i)
        EXPECT_EQ(pt[i], (i == 158 || i == 159) ? 0xFF : 0) << i;
}

TEST(TradeRecords, AccountLookupRepairsAStaleHint)
{
    CTradeAccountTable a;
    for (WORD id : {11, 12, 13}) {
        TRADEACCOUNT r = ZeroRecord<TRADEACCOUNT>();
        r.wId = id;
        a.Add(r);
    }
    ACCOUNTREF ref{2, 13};
    EXPECT_EQ(a.FindAccountById(ref), 2);
    a.RemoveAt(0);
    // Once slot 0 goes, account 13 moves from slot 2 to slot 1; the lookup finds it by id,
    // rewrites the hint to 1, and the account's wSlot reads 1.
    EXPECT_EQ(a.FindAccountById(ref), 1);
    EXPECT_EQ(ref.wHint, 1);
    EXPECT_EQ(+a[1].wSlot, 1);
    ACCOUNTREF gone{0, 11};
    // An id no longer in the table gives 0xFFFF.
    EXPECT_EQ(a.FindAccountById(gone), 0xFFFF);
}

TEST(TradeRecords, MessageRingKeepsTheLatestHundred)
{
    CTradeMsgRing r;
    for (int i = 1; i <= 101; ++i) {
        TRADEMSG m;
        m.strText = std::to_string(i);
        r.Add(m);
    }
    EXPECT_EQ(r.GetSize(), 100u);
    // After 101 messages the first is dropped, so the oldest is 2 and the newest 101.
    EXPECT_EQ(r.Oldest(0).strText, "2");
    EXPECT_EQ(r.Oldest(99).strText, "101");
    EXPECT_EQ(r.Latest()->strText, "101");
}
