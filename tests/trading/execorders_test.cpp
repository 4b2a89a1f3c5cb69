// Exercise and abandon declarations of an option position and their cancellation.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "trading/ExecOrders.h"

#include <gtest/gtest.h>

using namespace tfake;

namespace {

// Adds an option contract to the fake market on construction. Position copies the key of
// market.c[0] and builds a position of account 9 with long lots, today's long lots and hedge bits.
struct ExecDesk : Desk {
    int opt = market.Add('0', "cu2405C70000", 10, 5);
    TRADEPOSITION Position(char exch, LONG l, LONG lt, BYTE hedge = 0)
    {
        TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
        std::memcpy(p.key, market.c[0].key, 7);
        p.acc.wId = 9;
        p.cExchange = exch;
        SetField(p.szCode, "cu2405C70000");
        p.nLong = l;
        p.nLongToday = lt;
        p.bHedge = hedge;
        return p;
    }
};

} // namespace

// Exchange '0' declares older and today's lots as separate parts, older first: 5 long with 2 today
// gives 3 older, then 2 today. When all lots are today's or none are, only one part is made.
// Exchange '1' declares all 5 lots as one non-today part. No lots give no parts.
TEST(ExecOrders, ExchangeZeroDeclaresOlderAndTodaysLotsApart)
{
    struct Case {
        char exch;
        LONG l, lt;
        std::vector<std::pair<LONG, bool>> parts;
    } cases[] = {
        {'0', 5, 2, {{3, false}, {2, true}}},
        {'0', 2, 2, {{2, true}}},
        {'0', 4, 0, {{4, false}}},
        {'1', 5, 2, {{5, false}}},
        {'0', 0, 0, {}},
    };
    for (const Case& c : cases) {
        ExecDesk d;
        const std::vector<EXECPART> parts = ExecParts(d.Position(c.exch, c.l, c.lt));
        ASSERT_EQ(parts.size(), c.parts.size()) << c.exch << c.l << c.lt;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Unary plus turns the field into a plain integer so gtest compares and prints a
            // number.
            EXPECT_EQ(+parts[i].nVolume, c.parts[i].first);
            EXPECT_EQ(parts[i].bToday, c.parts[i].second);
        }
    }
}

TEST(ExecOrders, DeclarationsAreStoredSentAndCancelledByTheirOwnRecord)
{
    ExecDesk d;
    // The true argument makes account 9 one whose declarations go through the CTP fake.
    // GatewayAccountsAndMissingAccountsDeclareNothing shows that false declares nothing.
    d.AddAccount(9, true);
    const TRADEPOSITION p = d.Position('0', 5, 2, 0x04);
    // Action '1' with hedge bits 0x04 splits into 3 older lots with flags 0x44 and 2 today's lots
    // with 0x4C. The two differ only in bit 0x08, and the today part also carries its position
    // volume.
    EXPECT_EQ(d.core.SendExecOrder(p, '1'), 2);
    ASSERT_EQ(d.ctp.execInserted.size(), 2u);
    EXPECT_EQ(int(d.ctp.execInserted[0].bFlags), 0x44);
    EXPECT_EQ(+d.ctp.execInserted[0].nVolume, 3);
    EXPECT_EQ(int(d.ctp.execInserted[1].bFlags), 0x4C);
    EXPECT_EQ(+d.ctp.execInserted[1].nVolume, 2);
    EXPECT_EQ(+d.ctp.execInserted[1].nPosVolume, 2);
    {
        // the table holds them with the session's reference
        auto tExec = TablesOf(d.core).LockExec();
        ASSERT_EQ(tExec->m_arrExec.GetSize(), 2u);
        EXPECT_EQ(+tExec->m_arrExec[1].nRef, 2);
        EXPECT_EQ(+tExec->m_arrExec[0].wId, 9u);
    }
    // an abandon carries no exercise bit
    EXPECT_EQ(d.core.SendExecOrder(d.Position('1', 1, 0), '2'), 1);
    EXPECT_EQ(int(d.ctp.execInserted[2].bFlags), 0);
    // cancelling finds each part's latest record of the same lots, day and hedge
    EXPECT_EQ(d.core.SendExecOrder(p, 100), 2);
    ASSERT_EQ(d.ctp.execCancelled.size(), 2u);
    EXPECT_EQ(+d.ctp.execCancelled[0].nRef, 1);
    EXPECT_EQ(+d.ctp.execCancelled[1].nRef, 2);
    // no record of a part's lots: nothing is cancelled
    EXPECT_EQ(d.core.SendExecOrder(d.Position('0', 7, 1, 0x04), 100), 0);
}

// A gateway account, or a CTP account other than the position's 9, gives 0 declarations and no CTP
// inserts.
TEST(ExecOrders, GatewayAccountsAndMissingAccountsDeclareNothing)
{
    {
        ExecDesk d;
        d.AddAccount(9, false);
        EXPECT_EQ(d.core.SendExecOrder(d.Position('0', 5, 2), '1'), 0);
        EXPECT_TRUE(d.ctp.execInserted.empty());
    }
    {
        ExecDesk d;
        d.AddAccount(8, true);
        EXPECT_EQ(d.core.SendExecOrder(d.Position('0', 5, 2), '1'), 0);
        EXPECT_TRUE(d.ctp.execInserted.empty());
    }
}

TEST(ExecOrders, SelfCloseHedgeFlagsFromThePositionsHedgeBits)
{
    // Hedge bits map to self-close hedge flags: none gives '1', 0x04 '3', 0x20 '5' and 0x10 '2',
    // while 0x01 is treated like none.
    const std::pair<BYTE, char> cases[] = {{0, '1'}, {0x04, '3'}, {0x20, '5'}, {0x10, '2'}, {0x01, '1'}};
    for (const auto& [bits, flag] : cases)
        EXPECT_EQ(SelfCloseHedgeFlag(bits), flag) << int(bits);
}

TEST(ExecOrders, SelfCloseApplicationChoices)
{
    struct Case {
        long lots;
        int hedge, type;
        bool ok;
        char h, f;
    } cases[] = {
        {1, 0, 0, true, '1', '1'}, {5000, 1, 1, true, '3', '3'}, {3, 2, 2, true, '2', '2'}, {3, 3, 0, true, '5', '1'},
        {0, 0, 0, false, 0, 0},    {5001, 0, 0, false, 0, 0},    {3, 4, 0, false, 0, 0},    {3, 0, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        char h = 0, f = 0;
        EXPECT_EQ(SelfCloseChoice(c.lots, c.hedge, c.type, h, f), c.ok) << c.lots << " " << c.hedge << " " << c.type;
        if (c.ok) {
            EXPECT_EQ(h, c.h);
            EXPECT_EQ(f, c.f);
        }
    }
}
