// The init cache replayed at start-up: the stock tables read from the file straight into their storage
// must be the tables the station's packet gives, and a damaged or vanished file leaves the tables alone.
#include "market/InitData.h"
#include "market/MarketData.h"
#include "market/MarketLink.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "platform/core/FileIO.h"
#include "InitPackets.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace bvtest;

namespace {

// Two indexes plus `shares` stocks alternating between markets 0x11 and 0x21, with codes from
// 600000; 40 shares make 42 records and the last two arguments 24 and 23.
std::string StockPacket(int shares)
{
    std::vector<StockSeed> s = {{0x10, "000001", "上证指数", 0, 3000}, {0x20, "399001", "深证成指", 0, 9000}};
    for (int i = 0; i < shares; ++i)
        s.push_back({static_cast<BYTE>(i % 2 ? 0x21 : 0x11), std::to_string(600000 + i), "股票",
                     static_cast<WORD>(1 + i / 2), 1000 + i});
    return StockInitPacket(s, shares / 2 + 4, shares / 2 + 3);
}

// True when n equals the vector's size and the bytes match; n == 0 skips memcmp, whose pointers
// must not be null even for a zero length.
template <class T, class A>
bool SameBytes(const T* a, const std::vector<T, A>& b, int n)
{
    return n == static_cast<int>(b.size()) && (n == 0 || !std::memcmp(a, b.data(), b.size() * sizeof(T)));
}

class InitCacheTest : public ::testing::Test {
protected:
    // Freeing the tables after each test keeps them from reaching the next one.
    void TearDown() override { FreeSecurityTables(); }
    TempProgramDir m_dir;
};

} // namespace

TEST_F(InitCacheTest, CacheFileGivesTheTablesOfThePacketAndStaysAsItIs)
{
    // An empty share list and a large one, each loaded with no tables installed.
    for (int shares : {0, 3000}) {
        FreeSecurityTables();
        const std::string packet = StockPacket(shares);
        m_dir.write(CInitData::kStockCache, packet);
        // The reference tables, built straight from the same bytes that the cache file holds.
        StockTableSet want;
        ASSERT_TRUE(BuildStockTables(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), want));

        CInitData init(MarketData());
        // Zero is success; the damaged-file cases below expect -1 and -2.
        ASSERT_EQ(init.LoadInitDataFile(CInitData::kStockCache), 0) << shares;
        EXPECT_EQ(init.m_dwStockStamp, want.dwStamp);
        EXPECT_EQ(Securities().nShCount, want.nShCount);
        EXPECT_EQ(Securities().nSzCount, want.nSzCount);
        EXPECT_TRUE(SameBytes(Securities().pStockCode, want.codes, Securities().nStockCount));
        EXPECT_TRUE(SameBytes(Securities().pIndexMacd, want.indexMacd, Securities().nIndexMacd));
        EXPECT_TRUE(SameBytes(Securities().aShCapital, want.shCapital, Securities().nShCapital));
        EXPECT_TRUE(SameBytes(Securities().aSzCapital, want.szCapital, Securities().nSzCapital));
        EXPECT_TRUE(SameBytes(Securities().aShNumToIndex, want.shNumToIndex, Securities().nShNumCount));
        EXPECT_TRUE(SameBytes(Securities().aSzNumToIndex, want.szNumToIndex, Securities().nSzNumCount));
        EXPECT_FALSE(std::memcmp(&Securities().SessionTableSz, &want.sessionSz, sizeof want.sessionSz));
        EXPECT_FALSE(std::memcmp(&Securities().SessionTableSh, &want.sessionSh, sizeof want.sessionSh));
        // After a replay every quote row must be all zero.
        const STOCKHQ zero{};
        for (int i = 0; i < Securities().nStockCount; ++i)
            ASSERT_FALSE(std::memcmp(&Securities().pStockHq[i], &zero, sizeof zero)) << i;
        // a replay never rewrites the cache (the replay mark is not written back)
        EXPECT_EQ(m_dir.read(CInitData::kStockCache), packet);
    }

    // the futures cache still replays whole
    QhPacketExtras x;
    const std::string qh = QhInitPacket({{48, "IFA501", "a"}, {48, "IFA502", "b"}}, x);
    m_dir.write(CInitData::kFuturesCache, qh);
    CInitData init(MarketData());
    // Zero means the futures cache replayed, and its two contracts become the count.
    EXPECT_EQ(init.LoadInitDataFile(CInitData::kFuturesCache), 0);
    EXPECT_EQ(Securities().nQhCount, 2);
}

// The init handler, and the link that holds one, work on the market-data service they were made with:
// the tables of both caches go into that service, the link's timer
// sets that service's clock, and the program's service keeps neither.
TEST_F(InitCacheTest, AHandlerAndALinkMadeWithAServiceWorkOnThatService)
{
    FreeSecurityTables();
    m_dir.write(CInitData::kStockCache, StockPacket(40));
    QhPacketExtras x;
    m_dir.write(CInitData::kFuturesCache, QhInitPacket({{48, "IFA501", "a"}, {48, "IFA502", "b"}}, x));
    // A service of its own, apart from the program-wide one behind Securities().
    CMarketData own;
    {
        CInitData init(own);
        ASSERT_EQ(init.LoadInitDataFile(CInitData::kStockCache), 0);
        ASSERT_EQ(init.LoadInitDataFile(CInitData::kFuturesCache), 0);
        // 42 is the two indexes plus the 40 shares.
        EXPECT_EQ(own.Views().nStockCount, 42);
        EXPECT_EQ(own.Views().nQhCount, 2);
        EXPECT_EQ(init.m_dwFuturesStamp, own.FuturesTables()->dwStamp);
        // The program's tables, freed above, stay empty because the handler touched only own.
        EXPECT_EQ(Securities().nStockCount, 0);
        EXPECT_EQ(Securities().nQhCount, 0);
        EXPECT_EQ(CurrentStockTables(), nullptr);
        EXPECT_EQ(CurrentFuturesTables(), nullptr);
    }
    CMarketData other;
    ILinkHost host;
    const std::time_t programs = MarketData().Now();
    // One day past the program's clock, so whichever clock shows t is the one the timer set.
    const std::time_t t = programs + 86400;
    {
        CMarketLink link(other, StatusBarQuotes(), &host, "bvterm.ini");
        link.OnTimer(t);
        EXPECT_EQ(other.Now(), t);
        EXPECT_NE(MarketData().Now(), t);
        // The link's own handler loads into other, again leaving the program's tables empty.
        ASSERT_EQ(link.InitData().LoadInitDataFile(CInitData::kStockCache), 0);
        EXPECT_EQ(other.Views().nStockCount, 42);
        EXPECT_EQ(Securities().nStockCount, 0);
    }
}

TEST_F(InitCacheTest, DamagedOrMissingCacheLeavesTheTables)
{
    const std::string good = StockPacket(40);
    // Writes -1 as a 16-bit value at offset 262, the field that the case below names the map size.
    std::string negMap = good;
    const int16_t neg = -1;
    std::memcpy(&negMap[262], &neg, 2);
    // Each case gives a file and the code LoadInitDataFile must return: -1 when there is no file,
    // -2 when the file is too short or inconsistent.
    const struct {
        const char* what;
        std::string bytes; // empty: no file
        int result;
    } cases[] = {
        {"missing", "", -1},
        {"shorter than a head word", good.substr(0, 5), -2},
        {"head only", good.substr(0, 274), -2},
        {"one byte short", good.substr(0, good.size() - 1), -2},
        {"negative map size", negMap, -2},
    };
    // A small valid set is installed afresh before each case, so a bad load has real tables to
    // leave alone.
    const std::string kept = StockPacket(6);
    for (const auto& c : cases) {
        InstallStockPacket(kept);
        // Count and pointer are kept so the checks below show that the load neither changed nor
        // reallocated the installed tables.
        const int count = Securities().nStockCount;
        const STOCKCODE* codes = Securities().pStockCode;
        // Removing the file first means the missing case does not see the file the previous case
        // wrote.
        std::filesystem::remove(m_dir.file(CInitData::kStockCache));
        if (!c.bytes.empty())
            m_dir.write(CInitData::kStockCache, c.bytes);
        CInitData init(MarketData());
        EXPECT_EQ(init.LoadInitDataFile(CInitData::kStockCache), c.result) << c.what;
        EXPECT_EQ(Securities().nStockCount, count) << c.what;
        EXPECT_EQ(Securities().pStockCode, codes) << c.what;
        // A refused file leaves the stamp at zero.
        EXPECT_EQ(init.m_dwStockStamp, 0u) << c.what;
    }
}

TEST_F(InitCacheTest, FileReaderStopsWhereTheFileEnds)
{
    m_dir.write("f.dat", "0123456789");
    CReadFile f("f.dat");
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Size(), 10u);
    char buf[8] = {};
    EXPECT_TRUE(f.Read(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "0123");
    // a file cut short after it was opened: the rest is not there, and a read says so
    std::filesystem::resize_file(m_dir.file("f.dat"), 6);
    // Position 4 in a 6-byte file leaves only two bytes for this 4-byte read.
    EXPECT_FALSE(f.Read(buf, 4));
    // Reading from a file that never opened fails too.
    EXPECT_FALSE(CReadFile("none.dat").IsOpen());
    EXPECT_FALSE(CReadFile("none.dat").Read(buf, 1));
}
