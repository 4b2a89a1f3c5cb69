/*
 * Tests the security tables built from stock and futures init packets and the lookups that read
 * them through Securities(). The fixture installs two stock exchanges and four futures contracts.
 * Tests then query by handle, number, key, code or name, convert between minutes and bar indexes,
 * and read session words and display names. Many tests poke fields of Securities() directly to
 * build an edge case. TearDown frees the tables after each test, and SetUp rebuilds them, so no
 * state carries over. Keys come from Key(market, code, cachedIndex, selector), and several lookups
 * write a corrected index or code back into the key.
 */
#include "program/ProgramLookups.h"
#include "platform/core/Codec.h"
#include "InitPackets.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bvtest;

namespace {

// First exchange: 10 indices (type 0), 3 shares (type 1), 1 fund (type 3); second: 3 indices, 2 shares.
std::vector<StockSeed> StockSeeds()
{
    // Each seed gives the market byte (exchange in the high nibble, type in the low), the code,
    // the name, the number and the value that GetStockRefValue later returns.
    std::vector<StockSeed> s;
    for (int i = 0; i < 10; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", i + 1);
        // Index 2 alone gets a real index name, so the name search by mode 2 has one distinctive
        // target.
        s.push_back({0x10, code, i == 2 ? "上证180" : "指数" + std::to_string(i), static_cast<WORD>(i), 3000 + i});
    }
    // The shares are seeded out of code order (600009, 600000, 600004) so the test can prove the
    // builder sorts them into 600000, 600004, 600009 at 10..12.
    s.push_back({0x11, "600009", "上海机场", 12, 5000});
    s.push_back({0x11, "600000", "浦发银行", 10, 1000});
    s.push_back({0x11, "600004", "白云机场", 11, 1200});
    s.push_back({0x13, "510050", "50ETF", 13, 2500});
    s.push_back({0x20, "399001", "深证成指", 0, 9000});
    s.push_back({0x20, "399106", "深证综指", 2, 1800});
    s.push_back({0x20, "399002", "深成指R", 1, 9100});
    s.push_back({0x21, "000002", "万科A", 4, 800});
    s.push_back({0x21, "000001", "平安银行", 3, 1100});
    return s;
}

void InstallFixture()
{
    // 20 and 10 are the sizes of the two number maps, so each exchange has unused numbers that
    // must map to 0xFFFF.
    InstallStockPacket(StockInitPacket(StockSeeds(), 20, 10));
    QhPacketExtras x;
    x.products.push_back(Product(48, "IFA", 0x7FF8));
    x.varieties = {Variety(1), Variety(2)};
    // Splits the two varieties so that nQhVariety and nQhVariety2 are each 1.
    x.variety2First = 1;
    // The fourth number in each seed ends up as open interest in Slot(23), and the next-but-one as
    // the previous close. The option is the only seed that joins no product row.
    std::vector<QhSeed> q = {
        {48, "IFA501", "沪深IF2501", 0x02, 0x01, 1, 100, 0, 38000, "IF2501"},
        {48, "IFA502", "沪深IF2502", 0x02, 0x01, 1, 300, 0, 38100, "IF2502"},
        {48, "IOA501", "沪深300期权2501C", 0x00, 0x02, 1, 0, 0, 50, "IO"},
        {60, "CUF503", "铜2503", 0x02, 0x01, 2, 0, 0, 70000, "铜2503"},
    };
    InstallQhPacket(QhInitPacket(q, x));
}

const BYTE* K(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
// A non-const overload is needed because FindStockRecord, ResolveRelativeContract and
// BindQuoteRefs write back into the key bytes.
BYTE* K(std::string& s) { return reinterpret_cast<BYTE*>(s.data()); }

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFixture(); }
    void TearDown() override { FreeSecurityTables(); }
};

} // namespace

TEST(TablesEmpty, EveryLookupFindsNothingBeforeTheTablesExist)
{
    // Frees first so the absence of tables does not depend on what ran before. Lookups must then
    // return null, -1 or the neutral values 0 and 1.
    FreeSecurityTables();
    std::string key = Key(0x11, "600000");
    EXPECT_EQ(GetStockByHandle(0x10000), nullptr);
    EXPECT_EQ(GetStockByNumber(0), nullptr);
    EXPECT_EQ(FindStockRecord(K(key), false), nullptr);
    EXPECT_EQ(SearchStockKey(K(key)), -1);
    EXPECT_EQ(FindSecurityIndex("600000", 0x11, 1), -1);
    EXPECT_EQ(GetMarketSessionTable(0x11), nullptr);
    EXPECT_EQ(GetMarketIndexRecord(0x10), nullptr);
    EXPECT_EQ(MinuteToBarIndex(0x11, 600), 0);
    EXPECT_EQ(GetSessionWordB(0x11), 1);
    EXPECT_EQ(GetIndexSecurityForBoard(17), nullptr);
}

TEST_F(TablesTest, BuildsTablesFromTheStationsByteImages)
{
    // 14 = 10 indices + 3 shares + 1 fund, and 5 = 3 indices + 2 shares.
    EXPECT_EQ(Securities().nShCount, 14);
    EXPECT_EQ(Securities().nSzCount, 5);
    EXPECT_EQ(Securities().nStockCount, 19);
    // Both exchanges share one real-time array, and the second exchange's part starts right after
    // the first's 14 records.
    EXPECT_EQ(Securities().pSzHq, Securities().pStockHq + 14);
    // the second exchange's first indices are absolute
    EXPECT_EQ(+Securities().SessionTableSz.aEntry[0].wFirst, 14);
    EXPECT_EQ(+Securities().SessionTableSz.aEntry[1].wFirst, 17);
    EXPECT_EQ(+Securities().SessionTableSh.dwDate, 20250106u);
    // blocks are sorted by key
    EXPECT_EQ(std::memcmp(Securities().pStockCode[10].abKey,
                          "\x11"
                          "600000",
                          7),
              0);
    // 600009 was seeded first but sorts last of the share block.
    EXPECT_EQ(std::memcmp(Securities().pStockCode[12].abKey,
                          "\x11"
                          "600009",
                          7),
              0);
    // number maps: known numbers point at their record, unused ones hold 0xFFFF
    ASSERT_EQ(Securities().nShNumCount, 20);
    ASSERT_EQ(Securities().nSzNumCount, 10);
    // Number 12 belongs to 600009, which now sits at index 12 after sorting.
    EXPECT_EQ(Securities().aShNumToIndex[12], 12);
    EXPECT_EQ(Securities().aShNumToIndex[19], 0xFFFF);
    // Second-exchange number 3 is 000001, which sorts before 000002, so it sits at 14 + 3 = 17.
    EXPECT_EQ(Securities().aSzNumToIndex[3], 17);
    // per-number records are kept
    EXPECT_EQ(Securities().nIndexMacd, 30);
    EXPECT_FLOAT_EQ(+Securities().pIndexMacd[5].fEma12, 5.0f);
    ASSERT_EQ(Securities().nSzCapital, 10);
    EXPECT_DOUBLE_EQ(+Securities().aSzCapital[0].dCapital, 1020.0);
    // futures: contract record split into code, information and real-time records
    ASSERT_EQ(Securities().nQhCount, 4);
    // Index 1 is IFA502, whose seed set a previous close of 38100 and number 1.
    EXPECT_EQ(+Securities().pQhCode[1].nPrevClose, 38100);
    EXPECT_EQ(+Securities().pQhCode[1].wNumber, 1);
    EXPECT_EQ(Securities().pQhHq[1].Slot(23), 300u);
    EXPECT_EQ(std::string(Securities().pQhCode[0].szName, 6), "IF2501");
    EXPECT_EQ(+Securities().pQhInfo[0].nProduct, 0);
    EXPECT_EQ(+Securities().pQhInfo[2].nProduct, -1); // options join no product row
    // The IFA row holds only IFA501 and IFA502: the option joins no row and CUF503 belongs to
    // another product.
    EXPECT_EQ(Securities().pQhProductRows[0].bCount, 2);
    EXPECT_EQ(Securities().nQhVariety, 1);
    EXPECT_EQ(Securities().nQhVariety2, 1);
}

TEST_F(TablesTest, RefusesShortOrInconsistentPacketsAndKeepsTheOldTables)
{
    std::string good = StockInitPacket(StockSeeds(), 20, 10);
    std::string negMap = good;
    int16_t neg = -1;
    // Patching bytes in a copy keeps every other byte identical to the good packet, so a failure
    // can only come from the patched field.
    std::memcpy(&negMap[262], &neg, 2);
    std::string badBlock = good;
    WORD huge = 500; // a block that runs past the exchange's count
    std::memcpy(&badBlock[138 + 4 + 20 * 1 + 2], &huge, 2);
    std::string qh = QhInitPacket({{48, "IFA501", "x"}}, {});

    struct Case {
        const char* what;
        std::string bytes;
        bool futures;
    } cases[] = {
        {"one byte short", good.substr(0, good.size() - 1), false},
        {"head only", good.substr(0, 273), false},
        {"negative map size", negMap, false},
        {"block beyond its exchange", badBlock, false},
        {"futures one byte short", qh.substr(0, qh.size() - 1), true},
        {"futures head only", qh.substr(0, 21), true},
    };
    // Each case builds into its own empty set, and a refusal must also set an error text.
    for (const Case& c : cases) {
        std::string err;
        bool ok;
        if (c.futures) {
            FuturesTableSet set;
            ok = BuildFuturesTables(K(c.bytes), c.bytes.size(), set, &err);
        } else {
            StockTableSet set;
            ok = BuildStockTables(K(c.bytes), c.bytes.size(), set, &err);
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
    // The counts from SetUp survive, because the Build functions fill their own set and never
    // touch Securities().
    EXPECT_EQ(Securities().nStockCount, 19);
    EXPECT_EQ(Securities().nQhCount, 4);
}

TEST_F(TablesTest, RealTimeRecordsStartAtZeroWhateverTheOldTablesHeld)
{
    // new init data after a day of pushes: the old records are freed full of values, and the new
    // set's records (taken zeroed, never written) must all read zero, small set or large
    for (int count : {19, 19, 3000, 19}) {
        for (int i = 0; i < Securities().nStockCount; ++i)
            std::memset(static_cast<void*>(&Securities().pStockHq[i]), 0xA5, sizeof(STOCKHQ));
        std::vector<bvtest::StockSeed> seeds = StockSeeds();
        for (int i = static_cast<int>(seeds.size()); i < count; ++i)
            seeds.push_back({0x11, std::to_string(601000 + i), "股票", static_cast<WORD>(20 + i), 1000 + count});
        InstallStockPacket(StockInitPacket(seeds, 20 + count, 10));
        ASSERT_EQ(Securities().nStockCount, count);
        const STOCKHQ zero{};
        for (int i = 0; i < Securities().nStockCount; ++i)
            ASSERT_EQ(std::memcmp(&Securities().pStockHq[i], &zero, sizeof zero), 0) << count << " record " << i;
    }
}

TEST_F(TablesTest, SearchStockKeyHitsMissesAndBlockEdges)
{
    struct Case {
        BYTE market;
        const char* code;
        int index;
    } cases[] = {
        {0x10, "000001", 0},  // first of the table
        {0x10, "000010", 9},  // last of a block
        {0x11, "600000", 10}, // first of a block
        {0x11, "600004", 11}, {0x11, "600009", 12},
        {0x13, "510050", 13}, {0x20, "399001", 14}, // first of the second exchange
        {0x21, "000002", 18},                       // last of the table
        {0x11, "600001", -1},                       // miss inside a block
        {0x12, "600000", -1},                       // empty block
        {0x16, "600000", -1},                       // no session entry for type 6
        {0x21, "600000", -1},                       // other exchange
        {48, "IFA502", 1},                          // futures: linear
        {60, "CUF503", 3},    {48, "IFA599", -1},
    };
    for (const auto& c : cases) {
        std::string key = Key(c.market, c.code);
        const STOCKCODE* rec = nullptr;
        // The record pointer is filled only on a hit, which the next line checks against the
        // expected index.
        EXPECT_EQ(SearchStockKey(K(key), &rec), c.index) << c.code;
        EXPECT_EQ(rec != nullptr, c.index >= 0) << c.code;
    }
}

TEST_F(TablesTest, HandlesAndNumbersAreBoundsChecked)
{
    struct HCase {
        DWORD handle;
        const STOCKCODE* want;
    } handles[] = {
        {0x10000, &Securities().pStockCode[0]},
        {0x10000 + 18, &Securities().pStockCode[18]},
        {0x10000 + 19, nullptr},
        {0x20000, &Securities().pQhCode[0]},
        {0x20000 + 3, &Securities().pQhCode[3]},
        {0x20000 + 4, nullptr}, // beyond the futures count: no stock record either
        {0xFFFFFFFF, nullptr},
        {0xFFFF, nullptr},
        {0x30000, nullptr},
    };
    for (const auto& c : handles)
        EXPECT_EQ(GetStockByHandle(c.handle), c.want) << std::hex << c.handle;

    struct NCase {
        int16_t number;
        int index;
    } numbers[] = {
        {0, 0},          {12, 12},    {13, 13},    {19, -1}, // inside the map, no security
        {20, -1},                                            // beyond the map
        {-1, -1},        {10000, 14},                        // second exchange's number 0
        {10004, 17 + 1}, {10009, -1}, {10010, -1},
    };
    for (const auto& c : numbers) {
        const STOCKCODE* rec = GetStockByNumber(c.number);
        EXPECT_EQ(rec ? static_cast<int>(rec - Securities().pStockCode) : -1, c.index) << c.number;
    }
    // a map entry that names a record of another number is refused
    Securities().aShNumToIndex[19] = 12;
    // The map entry is followed only when the record it names carries the requested number.
    EXPECT_EQ(GetStockByNumber(19), nullptr);
}

TEST_F(TablesTest, FindStockRecordRepairsOrFollowsTheCachedIndex)
{
    // Cached index 12 holds 600009, not 600004. The lookup searches instead and rewrites the key's
    // index to 11.
    std::string key = Key(0x11, "600004", 12); // cached index points at 600009
    const STOCKCODE* rec = FindStockRecord(K(key), false);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec - Securities().pStockCode, 11);
    EXPECT_EQ(KeyCachedIndex(K(key)), 11);

    std::string follow = Key(0x11, "600004", 12);
    // With following on, the cached index wins and the key's code is rewritten to 600009.
    rec = FindStockRecord(K(follow), true);
    EXPECT_EQ(rec - Securities().pStockCode, 12);
    EXPECT_EQ(follow.substr(1, 6), "600009");

    std::string outOfRange = Key(0x11, "600004", 500);
    // An index past the table cannot be followed, so even with following on, the code is searched
    // and 11 is found.
    EXPECT_EQ(FindStockRecord(K(outOfRange), true) - Securities().pStockCode, 11);
    std::string miss = Key(0x11, "600005", 3);
    EXPECT_EQ(FindStockRecord(K(miss), false), nullptr);
    // A miss stores -1 as the cached index.
    EXPECT_EQ(KeyCachedIndex(K(miss)), -1);
    std::string zero = Key(0, "600004", 11);
    // Market byte 0 is refused outright.
    EXPECT_EQ(FindStockRecord(K(zero), false), nullptr);
    std::string fut = Key(48, "IFA502", 0);
    // For futures the cached index points into the futures table; index 0 names IFA501, so IFA502
    // is found by search.
    EXPECT_EQ(FindStockRecord(K(fut), false), &Securities().pQhCode[1]);

    struct SCase {
        std::string key;
        bool stale;
    } stale[] = {
        {Key(0x11, "600004", 11), false}, {Key(0x11, "600004", 12), true}, {Key(0x11, "600004", -1), true},
        {Key(0x11, "600004", 19), true},  {Key(0, "600004", 11), true},    {Key(48, "IFA502", 1), false},
        {Key(48, "IFA502", 4), true},
    };
    // A key is stale unless its cached index is in range and points at the record with its market
    // and code; -1, market 0 and null also count as stale.
    for (const auto& c : stale)
        EXPECT_EQ(IsStockKeyStale(K(c.key)), c.stale);
    EXPECT_TRUE(IsStockKeyStale(nullptr));
}

TEST_F(TablesTest, ReferenceValueIsPreviousCloseOrSettlement)
{
    std::string stock = Key(0x11, "600009");
    // For a stock, the reference value is the seed's previous close.
    EXPECT_EQ(GetStockRefValue(K(stock)), 5000);
    Securities().pQhHq[1].Slot(26) = 38123;
    std::string fut = Key(48, "IFA502");
    // For futures, it is Slot(26) of the real-time record; a miss gives 0.
    EXPECT_EQ(GetStockRefValue(K(fut)), 38123);
    std::string metal = Key(60, "CUF503");
    Securities().pQhHq[3].Slot(26) = 70500;
    EXPECT_EQ(GetStockRefValue(K(metal)), 70500);
    std::string miss = Key(0x11, "600001");
    EXPECT_EQ(GetStockRefValue(K(miss)), 0);
}

TEST_F(TablesTest, FindSecurityIndexByCodeNameAndLink)
{
    // Name searches in mode 2 take GBK text, so the UTF-8 literals are converted first.
    std::string name = Utf8ToGbk("白云机场");
    std::string prefixName = Utf8ToGbk("上证180");
    struct Case {
        const char* code;
        BYTE market;
        int mode;
        int index;
    } cases[] = {
        {"600000", 0x11, 1, 10},     {"600009", 0x11, 1, 12},
        {"600001", 0x11, 1, -1},     {"000001", 0x21, 1, 17},
        {"000001", 0x10, 1, 0},      {"600", 0x11, 1, -1}, // a short code is blank-filled, no prefix match
        {name.c_str(), 0x11, 2, 11}, {prefixName.c_str(), 0x10, 2, 2},
        {"600000", 0x11, 3, -1},     {"", 0x11, 1, 10}, // empty code gives the block's first index
        {"399106", 0x30, 1, 16},                        // other markets scan the whole table
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSecurityIndex(c.code, c.market, c.mode), c.index) << c.code;
    EXPECT_EQ(FindSecurityRecord("600004", 0x11, 1), &Securities().pStockCode[11]);

    // the linked security wins on its code alone
    Securities().pLinkStock = &Securities().pStockCode[17];
    EXPECT_EQ(FindSecurityIndex("000001", 0x10, 1), 17);
    int idx = -2;
    std::string key = Key(0x21, "000001");
    EXPECT_EQ(FindSecurityByCode(K(key), &idx), &Securities().pStockCode[17]);
    EXPECT_EQ(idx, 17);
    // Cleared so the following lookups are not redirected.
    Securities().pLinkStock = nullptr;
}

TEST_F(TablesTest, MinuteAndBarIndexAcrossTheBreakAndTheNight)
{
    struct Case {
        int minute;
        int bar;
    } day[] = {
        {500, 0},   {570, 0},   {571, 1},   {690, 120}, {691, 120}, {720, 120},
        {780, 120}, {781, 121}, {899, 239}, {900, 240}, {901, 240},
    };
    for (const auto& c : day)
        EXPECT_EQ(MinuteToBarIndex(0x11, c.minute), c.bar) << c.minute;

    // a night session 21:00-23:00 with a break to 23:30 and the close at 23:59
    SESSIONENTRY& night = Securities().SessionTableSz.aEntry[5];
    night.wOpen1 = 1260;
    night.wClose1 = 1380;
    night.wOpen2 = 1410;
    night.wClose2 = 1439;
    // 149 = 120 bars before the break + 29 bars after it (1410..1439).
    night.wTotalBars = 149;
    Case nightCases[] = {{540, 0}, {1260, 0}, {1290, 30}, {1380, 120}, {1400, 120}, {1411, 121}, {1439, 149}};
    for (const auto& c : nightCases)
        EXPECT_EQ(MinuteToBarIndex(0x25, c.minute), c.bar) << c.minute;
    // types 6 and above use entry 0
    EXPECT_EQ(MinuteToBarIndex(0x27, 781), 121);

    // The reverse mapping clamps bars past the last one to the close: bars 240 and 300 both give
    // 900.
    Case back[] = {{570, 0}, {630, 60}, {690, 120}, {781, 121}, {900, 240}, {900, 300}};
    for (const auto& c : back)
        EXPECT_EQ(BarIndexToMinute(0x11, c.bar), c.minute) << c.bar;
    EXPECT_EQ(BarIndexToMinute(0x25, 121), 1411);
    EXPECT_EQ(BarIndexToMinute(0x25, 500), 1439);

    // minute -> bar -> minute is the identity on trading minutes
    for (int m = 571; m <= 900; ++m) {
        // Break minutes all map to bar 120, which maps back to 690, so they are left out of the
        // round trip.
        if (m > 690 && m <= 780)
            continue;
        EXPECT_EQ(BarIndexToMinute(0x11, MinuteToBarIndex(0x11, m)), m);
    }
}

TEST_F(TablesTest, SessionWordsDecimalsAndExchangeInfo)
{
    // The first index of a type is absolute across both exchanges; 0x30 names no exchange and
    // gives 0.
    EXPECT_EQ(GetTypeFirstIndex(0x11), 10);
    EXPECT_EQ(GetTypeFirstIndex(0x21), 17);
    EXPECT_EQ(GetTypeFirstIndex(0x30), 0);
    EXPECT_EQ(GetSessionWordA(0x11), 3);
    EXPECT_EQ(GetSessionWordA(48), 0);
    // In this fixture word B equals 10 to the power of the type's decimals: the fund, with 3
    // decimals, gives 1000, and the shares, with 2, give 100.
    EXPECT_EQ(GetSessionWordB(0x13), 1000);
    EXPECT_EQ(GetSessionWordB(0x21), 100);
    EXPECT_EQ(GetSessionWordB(48), 1);
    Securities().SessionTableSh.aEntry[4].wPriceUnit = 0;
    // A stored unit of 0 reads as 1.
    EXPECT_EQ(GetSessionWordB(0x14), 1);
    EXPECT_EQ(GetMarketSessionTable(0x11), &Securities().SessionTableSh);
    // 0x30 falls to the second exchange's table.
    EXPECT_EQ(GetMarketSessionTable(0x30), &Securities().SessionTableSz);

    struct DCase {
        BYTE type;
        int decimals;
    } dec[] = {{18, 3}, {0x13, 3}, {0x23, 3}, {0x11, 2}, {0x10, 2}, {0x22, 2}, {0x33, 3}};
    for (const auto& c : dec)
        EXPECT_EQ(GetTypeDecimals(c.type), c.decimals) << int(c.type);

    int16_t d = -1;
    BYTE f = 9;
    DWORD idx = 0;
    std::string stock = Key(0x13, "510050");
    // The result is the session word B, 1000, with decimals 3 and flag 0 written to the outputs.
    EXPECT_EQ(GetCodeExchangeInfoEx(K(stock), &d, &f, &idx), 1000);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(f, 0);
    std::string fut = Key(60, "CUF503", 0); // stale cached index: found by search
    // CUF503 gives 100 and the flag byte 0x02 from its seed, and its index 3 is found by search.
    EXPECT_EQ(GetKeyExchangeInfo(K(fut), &d, &f), 100);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(f, 0x02);
    EXPECT_EQ(GetCodeExchangeInfoEx(K(fut), &d, &f, &idx), 100);
    EXPECT_EQ(idx, 3u);
    std::string miss = Key(48, "ZZZ999");
    idx = 7;
    // A miss returns 1 and zeroes both the decimals and the index output.
    EXPECT_EQ(GetCodeExchangeInfoEx(K(miss), &d, &f, &idx), 1);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(GetContractExchangeInfo(0, &d), 10);
    // Contract 4 is past the four futures contracts, so the neutral 1 comes back.
    EXPECT_EQ(GetContractExchangeInfo(4, &d), 1);
}

TEST_F(TablesTest, PageKindsAndBoardIndices)
{
    // The page kind depends on nDefaultPeriod, so the test pins it and restores 0 at the end.
    Securities().nDefaultPeriod = 0;
    struct Case {
        int index;
        int kind;
    } cases[] = {
        {8, 16}, {0, 20}, {1, 17}, {2, 18}, {5, 17}, {14 + 0, 33}, {14 + 1, 30}, {14 + 2, 31}, {10, 32864},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSecurityPageKind(&Securities().pStockCode[c.index]), c.kind) << c.index;
    Securities().nDefaultPeriod = 1;
    EXPECT_EQ(GetSecurityPageKind(&Securities().pStockCode[10]), 96);
    EXPECT_EQ(GetSecurityPageKind(&Securities().pQhCode[0]), 96);
    Securities().nDefaultPeriod = 2;
    EXPECT_EQ(GetSecurityPageKind(&Securities().pStockCode[10]), 99);
    EXPECT_EQ(GetSecurityPageKind(&Securities().pQhCode[0]), 32867);
    Securities().nDefaultPeriod = 0;

    // Offset 4 makes record 4 the first exchange's market index record, as checked after the board
    // cases.
    Securities().nShIndexOffset = 4;
    struct BCase {
        int kind;
        int index;
    } boards[] = {
        {16, 2},                                          // by its name
        {17, 1},  {18, 2},  {19, 0},  {23, 0},  {29, 16}, // by its name
        {30, 15}, {31, 16}, {32, 14}, {36, 14}, {47, 4},  {24, -1}, {15, -1}, {48, -1},
    };
    for (const auto& c : boards) {
        const STOCKCODE* rec = GetIndexSecurityForBoard(c.kind);
        EXPECT_EQ(rec ? static_cast<int>(rec - Securities().pStockCode) : -1, c.index) << c.kind;
    }
    EXPECT_EQ(GetMarketIndexRecord(0x11), &Securities().pStockCode[4]);
    Securities().nShIndexOffset = 10; // beyond the index block
    // Offset 10 is past the 10-record index block, so no record comes back.
    EXPECT_EQ(GetMarketIndexRecord(0x10), nullptr);
    Securities().nShIndexOffset = 0;
}

TEST_F(TablesTest, DisplayNames)
{
    EXPECT_STREQ(GetStockDisplayName(&Securities().pStockCode[11]), "白云机场");
    // pDisplayQhInfo stays null until a futures display name is requested, then points at that
    // contract's information record.
    EXPECT_EQ(Securities().pDisplayQhInfo, nullptr);
    // a futures contract of the first variety table shows the short name
    EXPECT_STREQ(GetStockDisplayName(&Securities().pQhCode[0]), "IF2501");
    EXPECT_EQ(Securities().pDisplayQhInfo, &Securities().pQhInfo[0]);
    // an option shows its 30-character name, trailing blanks cut
    std::memset(Securities().pQhInfo[2].szName + 20, ' ', 10);
    EXPECT_STREQ(GetStockDisplayName(&Securities().pQhCode[2]), "沪深300期权2501C");
    // a futures contract whose variety lies in the second table shows the long name too
    Securities().pQhInfo[1].bKind |= 0x40;
    EXPECT_STREQ(GetStockDisplayName(&Securities().pQhCode[1]), "沪深IF2502");
    // markets above 53 show the short name
    EXPECT_STREQ(GetStockDisplayName(&Securities().pQhCode[3]), "铜2503");
}

TEST_F(TablesTest, BindQuoteRefsMarksUnchangedComponents)
{
    // Keys sit at offsets 10 and 20, the zero market byte at 30 ends the walk, and each
    // component's stamp is stored as a little-endian word at 40 + 2 * i.
    BYTE block[46] = {};
    std::string a = Key(0x11, "600004");
    std::string b = Key(48, "IFA502");
    std::memcpy(block + 10, a.data(), 10);
    std::memcpy(block + 20, b.data(), 10);
    Securities().pStockHq[11].wStamp = 5;
    Securities().pQhHq[1].wStamp = 7;

    QuoteRefHolder h;
    h.pBlock = block;
    // The first bind has no earlier stamps, so nothing is marked unchanged; scales are 100 for the
    // share and 10 for the contract.
    BindQuoteRefs(&h);
    EXPECT_EQ(h.apRecord[0], &Securities().pStockCode[11]);
    EXPECT_EQ(h.apHq[0], &Securities().pStockHq[11]);
    EXPECT_EQ(h.anScale[0], 100);
    EXPECT_EQ(h.apRecord[1], &Securities().pQhCode[1]);
    EXPECT_EQ(h.apHq[1], &Securities().pQhHq[1]);
    EXPECT_EQ(h.anScale[1], 10);
    EXPECT_EQ(h.abFlags[1], 0x02);
    EXPECT_EQ(h.apRecord[2], nullptr); // the walk ends at market byte 0
    EXPECT_FALSE(h.abUnchanged[0]);
    EXPECT_EQ(ReadLe<WORD>(block + 40), 5);

    Securities().pQhHq[1].wStamp = 8;
    // Only the futures stamp moved, so component 0 is unchanged, component 1 is not, and 8 is
    // stored at offset 42.
    BindQuoteRefs(&h);
    EXPECT_TRUE(h.abUnchanged[0]);
    EXPECT_FALSE(h.abUnchanged[1]);
    EXPECT_EQ(ReadLe<WORD>(block + 42), 8);

    // a first component that is not found drops the block
    std::string gone = Key(0x11, "600001");
    std::memcpy(block + 10, gone.data(), 10);
    BindQuoteRefs(&h);
    // Dropping the block clears pBlock.
    EXPECT_EQ(h.pBlock, nullptr);
}

TEST_F(TablesTest, ReinstallDropsTheLinkAndOldHandlesFindNothing)
{
    Securities().pLinkStock = &Securities().pStockCode[12];
    std::vector<StockSeed> fewer = {{0x11, "600000", "浦发银行", 0}};
    // Reinstalling with a single security must clear the link, so it cannot point at a freed
    // record.
    InstallStockPacket(StockInitPacket(fewer, 1, 0));
    EXPECT_EQ(Securities().pLinkStock, nullptr);
    EXPECT_EQ(GetStockByHandle(0x10000 + 12), nullptr);
    std::string key = Key(0x11, "600009", 12);
    EXPECT_TRUE(IsStockKeyStale(K(key)));
    // Old handle 12 and cached index 12 now lie beyond the one-record table: the handle gives
    // null, the key is stale and following fails.
    EXPECT_EQ(FindStockRecord(K(key), true), nullptr);
}
