#include "market/FutVariety.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "InitPackets.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bvtest;

namespace {

FUTVARIETYREC Rec(BYTE market, const char* code3)
{
    FUTVARIETYREC r{};
    BYTE k[4] = {market, static_cast<BYTE>(code3[0]), static_cast<BYTE>(code3[1]), static_cast<BYTE>(code3[2])};
    std::memcpy(&r.dwKey, k, 4);
    r.nDefaultLots = 3;
    return r;
}

std::string KeyText(const FUTVARIETYREC& r) { return std::string(reinterpret_cast<const char*>(&r.dwKey) + 1, 3); }

class FutVarietyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // varieties: 0 kind 1 with step 2/10, 1 kind 0 (never gets a record), 2 kind 1 with a zero divisor
        QhPacketExtras x;
        x.varieties = {Variety(1, 2, 10, 300), Variety(0), Variety(1, 5, 0, 10)};
        std::vector<QhSeed> seeds = {
            {48, "IFA501", "IF", 0x02, 0x01, 1, 0, 0},
            {48, "IFA502", "IF", 0x02, 0x01, 1, 0, 0}, // same variety: one record
            {49, "mAA501", "m9", 0x02, 0x01, 1, 0, 0}, // market with no record yet: appended
            {48, "ICA501", "IC", 0x02, 0x01, 1, 0, 0}, // market 48 has records: after the last of them
            {48, "IHA501", "IH", 0x00, 0x01, 1, 0, 0}, // no listed-month flag
            {48, "IMA501", "IM", 0x02, 0x01, 1, 0, 1}, // variety of kind 0
            {48, "IOA501", "IO", 0x02, 0x41, 1, 0, 0}, // variety in the second table
            {54, "CUA501", "CU", 0x02, 0x01, 1, 0, 0}, // market above 53
            {50, "SRA501", "SR", 0x02, 0x01, 1, 0, 2}, // zero divisor
        };
        InstallQhPacket(QhInitPacket(seeds, x));
    }
    void TearDown() override
    {
        FreeSecurityTables();
        MarketData().FutVarieties().clear();
    }
    TempProgramDir m_dir;
};

} // namespace

TEST_F(FutVarietyTest, ExtendsTheFileInsertingByMarketAndReindexes)
{
    MarketData().FutVarieties() = {Rec(48, "TFA"), Rec(48, "TSA"), Rec(52, "ZZA")};
    SaveFutureVarieties(MarketData());

    std::vector<std::string> keys;
    for (const auto& r : MarketData().FutVarieties())
        keys.push_back(KeyText(r));
    // IFA and ICA go after the last market-48 record, mAA and SRA (no records of their market) at the end
    std::vector<std::string> want = {"TFA", "TSA", "IFA", "ICA", "ZZA", "mAA", "SRA"};
    EXPECT_EQ(keys, want);

    const FUTVARIETYREC& f = MarketData().FutVarieties()[2];
    EXPECT_EQ(f.achShort[0], 'I');
    EXPECT_EQ(f.achShort[1], 'F'); // 'F' is above '9'
    EXPECT_DOUBLE_EQ(+f.dPriceStep, 0.2);
    EXPECT_EQ(+f.nMultiplier, 300);
    EXPECT_EQ(+f.nDefaultLots, 1);
    EXPECT_EQ(+f.nStopLoss, 0);
    EXPECT_EQ(MarketData().FutVarieties()[5].achShort[1], 0);          // '9' is not above '9'
    EXPECT_DOUBLE_EQ(+MarketData().FutVarieties()[6].dPriceStep, 0.0); // zero divisor: unknown step

    // indices rebuilt after the inserts
    EXPECT_EQ(+Securities().pQhInfo[0].wFutVariety, 2);
    EXPECT_EQ(+Securities().pQhInfo[1].wFutVariety, 2);
    EXPECT_EQ(+Securities().pQhInfo[2].wFutVariety, 5);
    EXPECT_EQ(+Securities().pQhInfo[3].wFutVariety, 3);
    EXPECT_EQ(+Securities().pQhInfo[4].wFutVariety, 0xFFFF);
    EXPECT_EQ(+Securities().pQhInfo[5].wFutVariety, 0xFFFF);
    EXPECT_EQ(+Securities().pQhInfo[6].wFutVariety, 0xFFFF);
    EXPECT_EQ(+Securities().pQhInfo[7].wFutVariety, 0xFFFF);

    // the file is the bare array
    std::string bytes = m_dir.read(kFutVarietyFile);
    ASSERT_EQ(bytes.size(), 7 * sizeof(FUTVARIETYREC));
    EXPECT_EQ(std::memcmp(bytes.data(), MarketData().FutVarieties().data(), bytes.size()), 0);

    // a second pass finds every record and writes nothing
    m_dir.write(kFutVarietyFile, "marker");
    SaveFutureVarieties(MarketData());
    EXPECT_EQ(MarketData().FutVarieties().size(), 7u);
    EXPECT_EQ(m_dir.read(kFutVarietyFile), "marker");
}

TEST_F(FutVarietyTest, EmptyArrayCreatesNothing)
{
    SaveFutureVarieties(MarketData());
    EXPECT_TRUE(MarketData().FutVarieties().empty());
    EXPECT_FALSE(m_dir.exists(kFutVarietyFile));
}

TEST_F(FutVarietyTest, LoadIgnoresAPartialRecordAndAMissingFile)
{
    EXPECT_FALSE(LoadFutureVarieties(MarketData()));
    EXPECT_TRUE(MarketData().FutVarieties().empty());

    FUTVARIETYREC a = Rec(48, "IFA"), b = Rec(49, "mAA");
    b.dPriceStep = 1.5;
    std::string bytes(reinterpret_cast<const char*>(&a), sizeof a);
    bytes.append(reinterpret_cast<const char*>(&b), sizeof b);
    bytes.append("partial");
    m_dir.write(kFutVarietyFile, bytes);
    EXPECT_TRUE(LoadFutureVarieties(MarketData()));
    ASSERT_EQ(MarketData().FutVarieties().size(), 2u);
    EXPECT_DOUBLE_EQ(+MarketData().FutVarieties()[1].dPriceStep, 1.5);

    ASSERT_TRUE(WriteFutureVarieties(MarketData()));
    EXPECT_EQ(m_dir.read(kFutVarietyFile), bytes.substr(0, 2 * sizeof(FUTVARIETYREC)));
}
