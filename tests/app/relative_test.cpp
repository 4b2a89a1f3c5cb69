#include "program/ProgramLookups.h"
#include "InitPackets.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bvtest;

namespace {

BYTE* K(std::string& s) { return reinterpret_cast<BYTE*>(s.data()); }

std::string Code(const char* prefix, int yearDigit, int month)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%d%02d", prefix, yearDigit % 10, month);
    return buf;
}

// Market 60 (calendar rules): every month listed, roll day 15.
void InstallCalendarProduct(const std::vector<QhSeed>& seeds, int16_t mask = 0x7FF8)
{
    QhPacketExtras x;
    x.products.push_back(Product(60, "CUF", mask, 15));
    InstallQhPacket(QhInitPacket(seeds, x));
}

std::string Resolve(BYTE market, const char* product, BYTE selector, int today, int* result)
{
    std::string key = Key(market, std::string(product) + "000", -1, selector);
    *result = ResolveRelativeContract(K(key), today);
    return *result ? key.substr(1, 6) : std::string();
}

class RelativeTest : public ::testing::Test {
protected:
    void TearDown() override { FreeSecurityTables(); }
};

} // namespace

TEST_F(RelativeTest, CalendarSelectorsCountListedMonthsAcrossTheYearEnd)
{
    std::vector<QhSeed> seeds;
    for (int y : {5, 6})
        for (int m = 1; m <= 12; ++m)
            seeds.push_back({60, Code("CUF", y, m), "铜"});
    InstallCalendarProduct(seeds);

    struct Case {
        int today;
        BYTE selector;
        const char* code;
    } cases[] = {
        {20251210, 1, "CUF512"},                            // on or before the roll day the current month counts
        {20251215, 1, "CUF512"}, {20251216, 1, "CUF601"},   // after it, the next month is the first
        {20251216, 2, "CUF602"}, {20251216, 255, "CUF601"}, // 255 counts as 1
        {20251101, 3, "CUF601"}, {20260301, 10, "CUF612"},
    };
    for (const auto& c : cases) {
        int r = 0;
        EXPECT_EQ(Resolve(60, "CUF", c.selector, c.today, &r), c.code) << c.today << " " << int(c.selector);
        EXPECT_EQ(r, 1);
    }
    // a month with no contract in the table fails; so does a selector beyond 24 months
    int r = 1;
    Resolve(60, "CUF", 13, 20261216, &r);
    EXPECT_EQ(r, 0);
    Resolve(60, "CUF", 30, 20250101, &r);
    EXPECT_EQ(r, 0);

    std::string key = Key(60, "CUF000", -1, 255);
    ASSERT_EQ(ResolveRelativeContract(K(key), 20251216), 1);
    EXPECT_EQ(KeyCachedIndex(K(key)), 12);     // the index comes with the code
    EXPECT_EQ(static_cast<BYTE>(key[9]), 255); // the selector stays as asked
}

TEST_F(RelativeTest, CalendarSkipsUnlistedMonths)
{
    std::vector<QhSeed> seeds;
    for (int m : {1, 3, 5, 7, 9, 11})
        seeds.push_back({60, Code("CUF", 6, m), "铜"});
    // odd months only: January = 0x4000, March = 0x1000, ...
    InstallCalendarProduct(seeds, 0x4000 | 0x1000 | 0x0400 | 0x0100 | 0x0040 | 0x0010);
    int r = 0;
    EXPECT_EQ(Resolve(60, "CUF", 1, 20251220, &r), "CUF601");
    EXPECT_EQ(Resolve(60, "CUF", 2, 20251220, &r), "CUF603");
    EXPECT_EQ(Resolve(60, "CUF", 2, 20260202, &r), "CUF605");
}

TEST_F(RelativeTest, MainContractOfCalendarMarketsResolvesInEveryComingYear)
{
    // each year: last year's December (large open interest, expired), this year's June and next
    // year's March (the largest among the live ones)
    for (int year = 2021; year <= 2035; ++year) {
        std::vector<QhSeed> seeds = {
            {60, Code("CUF", year - 1, 12), "铜", 0x02, 0x01, 2, 9000},
            {60, Code("CUF", year, 6), "铜", 0x02, 0x01, 2, 100},
            {60, Code("CUF", year + 1, 3), "铜", 0x02, 0x01, 2, 500},
        };
        // index 0 ends a product row, so the row starts at index 1
        seeds.insert(seeds.begin(), QhSeed{61, "ZZZ000", "x", 0});
        InstallCalendarProduct(seeds);
        int r = 0;
        EXPECT_EQ(Resolve(60, "CUF", 240, year * 10000 + 315, &r), Code("CUF", year + 1, 3)) << year;
        EXPECT_EQ(r, 1) << year;
        // a contract in its own month still counts
        Securities().pQhHq[3].Slot(23) = 50;
        EXPECT_EQ(Resolve(60, "CUF", 240, year * 10000 + 620, &r), Code("CUF", year, 6)) << year;
    }
}

TEST_F(RelativeTest, MainContractTiesAndZeroOpenInterest)
{
    std::vector<QhSeed> seeds = {
        {61, "ZZZ000", "x", 0},
        {60, Code("CUF", 6, 1), "铜", 0x02, 0x01, 2, 400},
        {60, Code("CUF", 6, 2), "铜", 0x02, 0x01, 2, 400},
    };
    InstallCalendarProduct(seeds);
    int r = 0;
    EXPECT_EQ(Resolve(60, "CUF", 240, 20251201, &r), "CUF601"); // the earlier of equals
    Securities().pQhHq[1].Slot(23) = 0;
    Securities().pQhHq[2].Slot(23) = 0;
    Resolve(60, "CUF", 240, 20251201, &r);
    EXPECT_EQ(r, 0);
}

namespace {

// Market 48 (variety rules): varieties 0..3 have kinds 0, 1, 2, 3.
// Table: 0 other product, 1 kind 1 (oi 10), 2 kind 2 (oi 20), 3 kind 0 (oi 999), then contracts
// outside the row: 4 kind 3 (oi 50), 5 another product kind 3 (oi 70), 6 kind 0 (oi 99).
void InstallVarietyProduct(BYTE productFlags)
{
    QhPacketExtras x;
    x.products.push_back(Product(48, "IFA", 0x7FF8, 31, 0, productFlags));
    x.products.push_back(Product(48, "ZZZ", 0x7FF8));
    x.varieties = {Variety(0), Variety(1), Variety(2), Variety(3)};
    std::vector<QhSeed> seeds = {
        {48, "ZZZ501", "z", 0x02, 0x01, 1, 5, 1},  {48, "IFA501", "a", 0x02, 0x01, 1, 10, 1},
        {48, "IFA502", "b", 0x02, 0x01, 1, 20, 2}, {48, "IFA503", "c", 0x02, 0x01, 1, 999, 0},
        {48, "IFA506", "d", 0x00, 0x01, 1, 50, 3}, {48, "ZZZ506", "f", 0x00, 0x01, 1, 70, 3},
        {48, "IFA509", "e", 0x00, 0x01, 1, 99, 0},
    };
    InstallQhPacket(QhInitPacket(seeds, x));
}

} // namespace

TEST_F(RelativeTest, VarietyKindSelectsWithinTheProductRow)
{
    InstallVarietyProduct(0);
    ASSERT_EQ(Securities().pQhProductRows[0].bCount, 3);
    struct Case {
        BYTE selector;
        const char* code;
    } cases[] = {
        {1, "IFA501"},   {2, "IFA502"},
        {255, "IFA501"}, {240, "IFA502"}, // kind 0 does not compete, however large its open interest
        {3, ""},                          // no such kind in the row, and no range
    };
    for (const auto& c : cases) {
        int r = 0;
        EXPECT_EQ(Resolve(48, "IFA", c.selector, 20250110, &r), c.code) << int(c.selector);
        EXPECT_EQ(r, *c.code ? 1 : 0);
    }
    int r = 1;
    Resolve(48, "NOP", 1, 20250110, &r); // no product
    EXPECT_EQ(r, 0);
    std::string first = Key(48, "IFA000", -1, 255);
    ASSERT_EQ(ResolveRelativeContract(K(first), 20250110), 1);
    EXPECT_EQ(first[9], 1); // 255 is stored as the 1 it stands for
    EXPECT_EQ(KeyCachedIndex(K(first)), 1);
    std::string plain = Key(48, "IFA501", -1, 0);
    EXPECT_EQ(ResolveRelativeContract(K(plain)), 1);
    EXPECT_EQ(plain.substr(1, 6), "IFA501");
}

TEST_F(RelativeTest, ContractRangeAfterTheRow)
{
    InstallVarietyProduct(0x10);
    QHPRODUCTROW& row = Securities().pQhProductRows[0];
    // main contract: the walk stops at the 0 entry at 4; entries 2 and 3 give the range 1+1 .. 6
    row = QHPRODUCTROW{};
    WORD shortRow[] = {1, 2, 1, 6};
    std::memcpy(row.awIndex, shortRow, sizeof shortRow);
    int r = 0;
    EXPECT_EQ(Resolve(48, "IFA", 240, 20250110, &r), "IFA506"); // 50 beats 20; 5 is another product

    // other selectors reach the range only after all 24 entries
    EXPECT_EQ(Resolve(48, "IFA", 3, 20250110, &r), "");
    EXPECT_EQ(r, 0);
    for (int j = 0; j < 22; ++j)
        row.awIndex[j] = static_cast<WORD>(1 + j % 2);
    row.awIndex[22] = 1;
    row.awIndex[23] = 6;
    EXPECT_EQ(Resolve(48, "IFA", 3, 20250110, &r), "IFA506");
    EXPECT_EQ(Resolve(48, "IFA", 240, 20250110, &r), "IFA506");
    // a range that ends beyond the table fails
    row.awIndex[23] = 7;
    EXPECT_EQ(Resolve(48, "IFA", 3, 20250110, &r), "");
    EXPECT_EQ(r, 0);
    // a row match keeps a tie against the range
    row.awIndex[23] = 6;
    Securities().pQhHq[4].Slot(23) = 20;
    EXPECT_EQ(Resolve(48, "IFA", 240, 20250110, &r), "IFA502");
}

// Keys kept across a rebuild of the tables (the test clock's day, 2026-12-09, is before the roll day):
// the relative one follows to the first month, the plain one finds its row again, an empty one stays.
TEST_F(RelativeTest, RefreshStockKeysResolvesRelativeKeysAndRefindsCachedIndexes)
{
    std::vector<QhSeed> seeds;
    for (int m = 1; m <= 12; ++m)
        seeds.push_back({60, Code("CUF", 6, m), "铜"});
    seeds.push_back({60, Code("CUF", 7, 1), "铜"});
    InstallCalendarProduct(seeds);
    std::string keys = Key(60, "CUF000", -1, 1) + Key(60, Code("CUF", 6, 3), 9) + std::string(10, '\0');
    RefreshStockKeys(K(keys), 3);
    EXPECT_EQ(keys.substr(1, 6), "CUF612");
    EXPECT_EQ(static_cast<BYTE>(keys[9]), 1) << "it stays relative for the next rebuild";
    int16_t index = 0;
    std::memcpy(&index, keys.data() + 17, 2);
    EXPECT_EQ(index, 2) << "CUF603 is the third row";
    EXPECT_EQ(keys.substr(20), std::string(10, '\0'));
}
