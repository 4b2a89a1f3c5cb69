// The multi-account ticket's logic: which accounts a typed selection lists, and the lots each
// account gets by allocation mode.
#include "trading/MultiAccountOrder.h"

#include <gtest/gtest.h>

namespace {

// Four accounts. The group test reads the second field as the group, the third as the server and
// the fourth as the weight: 880002 sits in group 3 with weight 2, and 880001 and 770055 are both
// on server 1.
std::vector<MULTIACCOUNTINFO> Accounts()
{
    return {{"880001", 0, 1, 1.0F}, {"880002", 3, 1, 2.0F}, {"9100123", 0, 2, 1.0F}, {"770055", 5, 1, 1.0F}};
}

// A nonzero number of one or two digits picks a group, even when an id ends with it ("3" also ends
// 9100123). Longer digit strings such as "002" and "0123" pick the account whose id ends with
// them, and so does an id followed by '-' and more text. Anything that picks nothing, such as "0",
// letters, "100" or an over-long number, falls back to all accounts.
TEST(MultiAccountOrder, TypedSelections)
{
    struct Case {
        const char* text;
        int kind, group, account;
    };
    const Case cases[] = {
        {"", MAS_ALL, 0, -1},
        {"0", MAS_ALL, 0, -1},
        {"3", MAS_GROUP, 3, -1},
        {"99", MAS_GROUP, 99, -1},
        {"ab", MAS_ALL, 0, -1},
        {"100", MAS_ALL, 0, -1}, // no id ends with it
        {"0123", MAS_ACCOUNT, 0, 2},
        {"002", MAS_ACCOUNT, 0, 1},
        {"组7", MAS_GROUP, 7, -1},
        {"组100", MAS_ALL, 0, -1},
        {"全部帐户", MAS_ALL, 0, -1},
        {"880002-某客户", MAS_ACCOUNT, 0, 1},
        {"123456789012", MAS_ALL, 0, -1}, // longer than every id
    };
    for (const Case& c : cases) {
        const MULTISELECTION s = ParseMultiSelection(c.text, Accounts());
        EXPECT_EQ(s.nKind, c.kind) << c.text;
        // Group and account numbers are compared only for the kind that uses them, so an
        // all-accounts result is checked by kind alone.
        if (c.kind == MAS_GROUP) {
            EXPECT_EQ(s.nGroup, c.group) << c.text;
        }
        if (c.kind == MAS_ACCOUNT) {
            EXPECT_EQ(s.nAccount, c.account) << c.text;
        }
    }
}

// Group 3 lists 880002 through its own group with its own weight 2, and 880001 through the group
// file with the file's weight 4. The 770055 entry names server 9 while that account is on server
// 1, so it is left out. Here index 0 comes first.
TEST(MultiAccountOrder, GroupListsItsOwnAccountsAndThoseTheGroupFileNamesWithTheirWeights)
{
    const std::vector<MULTITEAMMEMBER> team = {{3, 1, "880001", 4.0F}, {3, 9, "770055", 1.0F}}; // second: other server
    const auto g3 = MultiSelectedAccounts(MULTISELECTION{MAS_GROUP, 3, -1}, Accounts(), team);
    ASSERT_EQ(g3.size(), 2u);
    EXPECT_EQ(g3[0], (std::pair<int, double>{0, 4.0}));
    EXPECT_EQ(g3[1], (std::pair<int, double>{1, 2.0}));
    // An empty selection lists all four accounts, and a single-account selection lists only that
    // index.
    EXPECT_EQ(MultiSelectedAccounts(MULTISELECTION{}, Accounts(), team).size(), 4u);
    const auto one = MultiSelectedAccounts(MULTISELECTION{MAS_ACCOUNT, 0, 3}, Accounts(), team);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].first, 3);
}

TEST(MultiAccountOrder, GroupFileLines)
{
    // Each entry is key=group server investor [weight]. The third to sixth entries are dropped: a
    // non-numeric group, group 0, an 18-digit investor and a missing investor.
    const auto m = ParseMultiTeamLines({"1=3 1 880001 2.5", "2=3 2 9100123", "3=x 1 880002 1", "4=0 1 880003 1",
                                        "5=7 1 123456789012345678 1", "6=7 1"});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].nGroup, 3);
    EXPECT_EQ(m[0].nServer, 1);
    EXPECT_EQ(m[0].strInvestor, "880001");
    EXPECT_FLOAT_EQ(m[0].fWeight, 2.5F);
    EXPECT_EQ(m[1].strInvestor, "9100123");
    EXPECT_FLOAT_EQ(m[1].fWeight, 1.0F) << "no weight reads as 1";
}

// Most ratio modes add 0.51 before truncating, so 2.5 becomes 3 (5 longs at 50%) but 0.86 becomes
// 0, while funds percent truncates 5.6 to 5. Mode 3 scales the other rows by funds against the
// first row's, and mode 5 by position against the first row's. Mode 6 shares n by weight out of
// 4.5 (9 * 1.5 / 4.5 = 3), and mode 7 multiplies each weight by n.
TEST(MultiAccountOrder, LotsPerAccountByMode)
{
    struct Case {
        const char* what;
        int mode;
        double n;
        int offset, direction;
        std::vector<LONG> lots;
    };
    // rows: openable 7 / 20 / -1 (unknown); funds 200000 / 100000 / 50; long 5 (today 4), 6 (0), 0;
    // short 4, 0, 2; weights 1, 1.5, 2
    const Case cases[] = {
        {"same lots", 0, 3, 0, 0, {3, 3, 3}},
        {"same amount", 1, 10000, 0, 0, {0, 2, 0}},                  // 7*1e4/2e5+.51 = .86; 20*1e4/1e5+.51 = 2.51
        {"funds percent", 2, 80, 0, 0, {5, 16, 0}},                  // 560/100 truncated
        {"first by number, others by funds", 3, 2, 0, 0, {2, 1, 0}}, // 1e5*2/2e5+.51, 50*1e-5+.51
        {"position percent", 4, 50, 1, 1, {3, 3, 0}},                // longs 5, 6 closed by a sell
        {"whole position", 4, 100, 1, 0, {4, 0, 2}},                 // shorts closed by a buy
        {"position percent, close today", 4, 100, 2, 1, {4, 0, 0}},
        {"first by number, others by position", 5, 2, 1, 1, {2, 2, 0}}, // 6*2/5+.51 = 2.91
        {"weights", 6, 9, 0, 0, {2, 3, 4}},                             // 1/4.5*9+.51, 1.5/4.5*9+.51, 2/4.5*9+.51
        {"multiple", 7, 2, 0, 0, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Rows are rebuilt for each case because AllocateMultiLots writes nLots into them.
        std::vector<MULTIACCOUNTROW> rows(3);
        rows[0].nOpenable = 7, rows[1].nOpenable = 20;
        rows[0].dAvailable = 200000, rows[1].dAvailable = 100000, rows[2].dAvailable = 50;
        rows[0].nLong = 5, rows[0].nLongToday = 4, rows[1].nLong = 6;
        rows[0].nShort = 4, rows[2].nShort = 2;
        rows[0].dWeight = 1, rows[1].dWeight = 1.5, rows[2].dWeight = 2;
        ASSERT_TRUE(AllocateMultiLots(rows, c.mode, c.n, c.offset, c.direction, true)) << c.what;
        std::vector<LONG> got;
        for (const MULTIACCOUNTROW& r : rows)
            got.push_back(r.nLots);
        EXPECT_EQ(got, c.lots) << c.what;
    }
}

// With 99 in the first account's funds, mode 3 succeeds but zeroes every row, overwriting the
// stale 9s. Mode 5 does the same when the first account holds nothing. Position modes 4 and 5
// return false for an opening (offset 0).
TEST(MultiAccountOrder, RatioModesStopOnAPoorFirstAccountAndPositionModesNeverOpen)
{
    std::vector<MULTIACCOUNTROW> rows(2);
    rows[0].dAvailable = 99, rows[1].dAvailable = 1e6;
    rows[0].nLots = rows[1].nLots = 9;
    ASSERT_TRUE(AllocateMultiLots(rows, 3, 2, 0, 0, false));
    EXPECT_EQ(rows[0].nLots + rows[1].nLots, 0);
    ASSERT_TRUE(AllocateMultiLots(rows, 5, 2, 1, 1, false)); // first account holds nothing
    EXPECT_EQ(rows[0].nLots + rows[1].nLots, 0);
    EXPECT_FALSE(AllocateMultiLots(rows, 4, 100, 0, 0, false));
    EXPECT_FALSE(AllocateMultiLots(rows, 5, 1, 0, 0, false));
    // nothing negative or unbounded from odd funds
    rows[0].nOpenable = 3, rows[0].dAvailable = -5;
    rows[1].dWeight = 1e300;
    ASSERT_TRUE(AllocateMultiLots(rows, 1, 10000, 0, 0, false));
    EXPECT_EQ(rows[0].nLots, 0);
    ASSERT_TRUE(AllocateMultiLots(rows, 7, 1e300, 0, 0, false));
    EXPECT_GE(rows[1].nLots, 0);
}

TEST(MultiAccountOrder, ModesNamesCaptionsAndRememberedNumbers)
{
    EXPECT_STREQ(MultiModeName(2), "资金%下单");
    EXPECT_STREQ(MultiModeCaption(1), "金额");
    EXPECT_STREQ(MultiModeCaption(7), "倍数");
    // A fresh memory starts with 10000 for mode 1 and 100 for mode 4, and with its modes and group
    // at zero.
    const MULTIORDERMEMORY fresh;
    EXPECT_DOUBLE_EQ(fresh.adNumber[1], 10000);
    EXPECT_DOUBLE_EQ(fresh.adNumber[4], 100);
    EXPECT_EQ(fresh.nOpenMode + fresh.nCloseMode + fresh.nGroup, 0);
}

} // namespace
