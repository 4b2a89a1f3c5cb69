// Field values of stocks, indices, futures and options over installed security tables, with the
// zero divisors and access rules that must give 0 or the empty mark.
#include "InitPackets.h"
#include "program/ProgramLookups.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace bvtest;

namespace {

// The text a cell gets when its value cannot be shown, such as a ratio with a zero divisor or a
// column the row has no value for.
const std::string E = EMPTY_MARK;

class FieldValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last number of each row is the previous close that share fields use as their
        // reference: 1000 for 600000 and 0 for 600100, which the no-divisor cases rely on.
        InstallStockPacket(StockInitPacket({{0x10, "000001", "上证指数", 0, 300000},
                                            {0x11, "600000", "浦发银行", 1, 1000},
                                            {0x11, "600100", "同方股份", 3, 0},
                                            {0x13, "510050", "50ETF", 4, 2500}},
                                           20, 10));
        QhPacketExtras x;
        x.varieties = {Variety(0), Variety(0)};
        // Contracts are later reached by their index in pQhHq: 0 IF2501, 2 CU2501, 3 IH2501, 5
        // IC2501, with the option IO2501 at 1. IF2501 and IH2501 differ in the fourth field (0x02
        // against 0x00), the difference the access-2 cases test.
        std::vector<QhSeed> q = {
            {48, "IF2501", "沪深300指数2501", 0x02, 0x01, 1, 0, 0, 38000},
            {48, "IO2501", "沪深300看涨2501", 0x00, 0x02, 1, 0, 1, 0},
            {80, "CU2501", "沪铜2501", 0x02, 0x01, 0, 0, 0, 70000},
            {48, "IH2501", "上证50指数2501", 0x00, 0x81, 1, 0, 0, 26000},
            {64, "XX0001", "外盘合约", 0x02, 0x01, 0, 0, 0, 0},
            {48, "IC2501", "中证500指数2501", 0x02, 0x01, 1, 0, 0, 0},
        };
        InstallQhPacket(QhInitPacket(q, x));

        STOCKHQ& s = Stock("600000");
        // With these slots 600000 trades at 10.50 against 10.00, giving a change of 50 and 5%. The
        // amplitude is (1100 - 950) / 1000 = 15%, and the average is 21 ten thousands over 200
        // hands, 10.50. Slots 12, 14, 16, 24 and 26 sum to 1500 and slots 18, 20, 22, 28 and 30 to
        // 250, so the difference is 1250 and the ratio is 1250 * 100 / 1750.
        const int stockSlots[][2] = {{1, 10},    {6, 1100}, {7, 950},  {8, 1050}, {9, 20000}, {10, 21},
                                     {11, 1049}, {12, 100}, {14, 200}, {16, 300}, {24, 400},  {26, 500},
                                     {18, 50},   {20, 50},  {22, 50},  {28, 50},  {30, 50}};
        for (auto& kv : stockSlots)
            s.Slot(kv[0]) = static_cast<DWORD>(kv[1]);
        s.wTick = 0x02 | 0x20;
        STOCKHQ& i = Stock("000001", 0x10);
        // Slots 20, 21 and 22 hold up, down and total counts, so the unchanged count is 1000 - 600
        // - 300 = 100 and the up-down ratio is 300 * 100 / 900. Slots 14 and 15 come back as
        // fields 12 and 18.
        const int indexSlots[][2] = {{8, 310000}, {11, 7}, {14, 600}, {15, 300}, {20, 600}, {21, 300}, {22, 1000}};
        for (auto& kv : indexSlots)
            i.Slot(kv[0]) = static_cast<DWORD>(kv[1]);
        Stock("600100").Slot(8) = 500;

        QHHQ& f = Securities().pQhHq[0];
        // IF2501's reference is its settlement of 38000, so price 38500 gives a change of 500, and
        // 38800 - 37900 gives an amplitude of 900. Volume 1000 with open interest up 5000 - 4800 =
        // 200 splits into (1000 + 200) / 2 = 600 opened and 400 closed. Level-1 slots 10 and 4
        // give a difference of 6 and a ratio of 600 / 14.
        const int futSlots[][2] = {{1, 1736127000}, {6, 38800}, {7, 37900}, {8, 38500}, {9, 1000},
                                   {12, 10},        {18, 4},    {23, 5000}, {24, 4800}, {26, 38000}};
        for (auto& kv : futSlots)
            f.Slot(kv[0]) = static_cast<DWORD>(kv[1]);
        QHHQ& cu = Securities().pQhHq[2];
        // CU2501's open interest rises 400 on a volume of only 10, so its open and close volumes
        // both come out 0. Its three levels, 1+2+3 against 3+2+1, give a difference of 0.
        const int cuSlots[][2] = {{8, 70100}, {9, 10}, {12, 1}, {14, 2},   {16, 3},
                                  {18, 3},    {20, 2}, {22, 1}, {23, 900}, {24, 500}};
        for (auto& kv : cuSlots)
            cu.Slot(kv[0]) = static_cast<DWORD>(kv[1]);
        Securities().pQhHq[3].Slot(8) = 26100;
        // IC2501: no settlement, no deal: its reference is 0
        Securities().pQhHq[5].Slot(6) = 100;
        // the option's underlying is IF2501; strike 3800.0, expiry in its variety record
        Securities().pQhInfo[1].nProduct = 0;
        // The variety record is written as raw little-endian bytes at fixed offsets. With IF2501
        // at 38500, a call struck at 38000 is worth 500, shown as +50.0.
        BYTE* var = reinterpret_cast<BYTE*>(&Securities().pQhVariety[1]);
        WriteLe<int32_t>(var + 4, 38000);
        WriteLe<int32_t>(var + 14, 20250117);
    }

    // Finds a share's quote record by its market-and-code key; callers pass only codes that SetUp
    // installed.
    static STOCKHQ& Stock(const char* code, BYTE market = 0x11)
    {
        const std::string k = Key(market, code);
        const int i = SearchStockKey(reinterpret_cast<const BYTE*>(k.data()));
        EXPECT_GE(i, 0) << code;
        return Securities().pStockHq[i];
    }
    // Pads the key to 10 bytes with zeros before BuildFieldContext reads it; an unknown security
    // makes the expectation here fail.
    static FieldContext Ctx(BYTE market, const char* code)
    {
        std::string k = Key(market, code, -1);
        k.resize(10, '\0');
        FieldContext c;
        EXPECT_TRUE(BuildFieldContext(Securities(), reinterpret_cast<BYTE*>(k.data()), c)) << code;
        return c;
    }
};

// want is the integer GetFieldValue returns; FIELD_DOUBLE there means the result went into the
// double out-parameter instead.
struct ValueCase {
    const char* what;
    BYTE market;
    const char* code;
    WORD field;
    BYTE access;
    int32_t want;
    double wantDouble; // checked when want is FIELD_DOUBLE
};

TEST_F(FieldValues, ValuesByFieldIdTable)
{
    const ValueCase cases[] = {
        {"stock slot 8", 0x11, "600000", 8, 0, 1050, 0},
        {"stock slot 11", 0x11, "600000", 11, 0, 1049, 0},
        {"stock previous close", 0x11, "600000", 32, 0, 1000, 0},
        {"stock amplitude", 0x11, "600000", 242, 0, FIELD_DOUBLE, 15.0},
        {"stock average price: 21 ten thousands over 200 hands", 0x11, "600000", 246, 0, 1050, 0},
        {"stock volume ratio with base 0", 0x11, "600000", 247, 0, FIELD_DOUBLE, 0.0},
        {"stock bid-ask difference over 5 levels", 0x11, "600000", 248, 0, 1250, 0},
        {"stock bid-ask ratio", 0x11, "600000", 249, 0, FIELD_DOUBLE, 1250 * 100.0 / 1750},
        {"stock change %", 0x11, "600000", 253, 0, FIELD_DOUBLE, 5.0},
        {"stock change", 0x11, "600000", 254, 0, 50, 0},
        {"stock index-only count", 0x11, "600000", 244, 0, 0, 0},
        {"stock futures-only column", 0x11, "600000", 8, 1, 0, 0},
        {"stock unknown id", 0x11, "600000", 150, 0, 0, 0},
        {"stock previous close 0: change % has no divisor", 0x11, "600100", 253, 0, FIELD_DOUBLE, 0.0},
        {"stock previous close 0: amplitude has no divisor", 0x11, "600100", 242, 0, FIELD_DOUBLE, 0.0},
        {"stock no volume: average 0", 0x11, "600100", 246, 0, 0, 0},
        {"stock no bids or asks: ratio has no divisor", 0x11, "600100", 249, 0, FIELD_DOUBLE, 0.0},
        {"fund without a trade yet: no change %", 0x13, "510050", 253, 0, FIELD_DOUBLE, 0.0},
        {"fund without a trade yet: no change", 0x13, "510050", 254, 0, 0, 0},
        {"index slot 8", 0x10, "000001", 8, 0, 310000, 0},
        {"index field 11 is 0", 0x10, "000001", 11, 0, 0, 0},
        {"index field 12 is slot 14", 0x10, "000001", 12, 0, 600, 0},
        {"index field 18 is slot 15", 0x10, "000001", 18, 0, 300, 0},
        {"index up count", 0x10, "000001", 244, 0, 600, 0},
        {"index down count", 0x10, "000001", 245, 0, 300, 0},
        {"index unchanged count", 0x10, "000001", 243, 0, 100, 0},
        {"index up-down ratio", 0x10, "000001", 249, 0, FIELD_DOUBLE, 300 * 100.0 / 900},
        {"index amplitude is 0", 0x10, "000001", 242, 0, 0, 0},
        {"futures slot 23", 48, "IF2501", 23, 0, 5000, 0},
        {"futures change vs settlement", 48, "IF2501", 254, 0, 500, 0},
        {"futures change %", 48, "IF2501", 253, 0, FIELD_DOUBLE, 500 * 100.0 / 38000},
        {"futures amplitude", 48, "IF2501", 242, 0, FIELD_DOUBLE, 900 * 100.0 / 38000},
        {"futures close volume", 48, "IF2501", 250, 0, 400, 0},
        {"futures open volume", 48, "IF2501", 251, 0, 600, 0},
        {"futures open-interest change", 48, "IF2501", 252, 0, 200, 0},
        {"futures bid-ask level 1", 48, "IF2501", 248, 0, 6, 0},
        {"futures bid-ask ratio level 1", 48, "IF2501", 249, 0, FIELD_DOUBLE, 600.0 / 14},
        {"futures average is slot 15", 48, "IF2501", 246, 0, 0, 0},
        {"futures of market 80: three levels", 80, "CU2501", 248, 0, 0, 0},
        {"open-interest change beyond volume: close 0", 80, "CU2501", 250, 0, 0, 0},
        {"open-interest change beyond volume: open 0", 80, "CU2501", 251, 0, 0, 0},
        {"futures reference 0: amplitude has no divisor", 48, "IC2501", 242, 0, FIELD_DOUBLE, 0.0},
        {"futures no deal: change 0", 48, "IC2501", 254, 0, 0, 0},
        {"access 1 on market 64", 64, "XX0001", 8, 1, 0, 0},
        {"access 1 below market 64", 48, "IF2501", 8, 1, 38500, 0},
        {"access 2 on a contract without the relative flag", 48, "IH2501", 8, 2, 0, 0},
        {"access 2 on a relative contract", 48, "IF2501", 8, 2, 38500, 0},
        {"unknown access", 48, "IF2501", 8, 5, 0, 0},
        {"access 0x81 counts as 1", 48, "IF2501", 8, 0x81, 38500, 0},
    };
    for (const ValueCase& c : cases) {
        const FieldContext ctx = Ctx(c.market, c.code);
        // The COLUMNKEY carries the field id and the access byte; its other bytes are the same for
        // every case.
        const COLUMNKEY col{c.field, 0, c.access, 0, 0, 33};
        // d starts at -1 so the test sees it written: 0 for integer results, the value itself when
        // FIELD_DOUBLE comes back.
        double d = -1;
        const int32_t v = GetFieldValue(ctx, col, d);
        EXPECT_EQ(v, c.want) << c.what;
        if (c.want == FIELD_DOUBLE) {
            EXPECT_TRUE(std::isfinite(d)) << c.what;
            EXPECT_NEAR(d, c.wantDouble, 1e-9) << c.what;
        } else {
            EXPECT_EQ(d, 0.0) << c.what;
        }
    }
}

// A share's 均价 is the day's amount over its hands, held within the day's traded range: the amount counts
// whole ten thousands of yuan, which over a thin share's first hands is mostly rounding.
TEST_F(FieldValues, AShareAverageStaysWithinTheDaysTradedRange)
{
    // Traced: 2 ten thousands over 6 hands is 33.33, cut to the high of 27.16, and 0 over 1 hand
    // is 0, raised to the low. 5 over 20 hands is 25.00, above 23.22, and 4 over 20 hands is
    // 20.00, below 23.21.
    struct Case {
        const char* what;
        int32_t high, low, shares, amount, want;
    } cases[] = {
        {"6 hands at 27.16: 2 ten thousands", 2716, 2716, 600, 2, 2716},
        {"1 hand at 27.16: no whole ten thousand yet", 2716, 2716, 100, 0, 2716},
        {"20 hands at 23.21-23.22: 5 ten thousands", 2322, 2321, 2000, 5, 2322},
        {"a low side the same way", 2322, 2321, 2000, 4, 2321},
        {"a well traded day: the amount over the hands", 1100, 950, 20000, 21, 1050},
    };
    // Slots 6, 7, 9 and 10 are rewritten for each case on the same share; field 246 is the
    // average.
    STOCKHQ& s = Stock("600000");
    for (const Case& c : cases) {
        s.Slot(6) = static_cast<DWORD>(c.high);
        s.Slot(7) = static_cast<DWORD>(c.low);
        s.Slot(9) = static_cast<DWORD>(c.shares);
        s.Slot(10) = static_cast<DWORD>(c.amount);
        double d = 0;
        EXPECT_EQ(GetFieldValue(Ctx(0x11, "600000"), COLUMNKEY{246, 0, 0, 0, 0, 33}, d), c.want) << c.what;
    }
}

// Station values at the ends of their 32 bits: the differences and counts made of them stay within the
// field's range instead of wrapping, and never come out as the mark that says "double".
TEST_F(FieldValues, DifferencesOfExtremeStationValuesStopAtTheRangesEnds)
{
    // kLowest is one above FIELD_DOUBLE: the lowest integer a field may return without being read
    // as the double mark.
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN, kLowest = FIELD_DOUBLE + 1;
    STOCKHQ& share = Stock("600000");
    STOCKHQ& index = Stock("000001", 0x10);
    QHHQ& contract = Securities().pQhHq[0]; // IF2501: its reference is its settlement (slot 26)
    // The share's code record holds the previous close that its change is measured against.
    STOCKCODE& shareCode =
        Securities().pStockCode[SearchStockKey(reinterpret_cast<const BYTE*>(Key(0x11, "600000").data()))];
    // Each setter changes the shared records in place, and its values stay for later cases.
    // Traced: INT32_MAX - (-5) passes the top and stops at kMax, while (kMin + 3) - 1000 passes
    // the bottom and stops at kLowest.
    struct Case {
        const char* what;
        std::function<void()> set;
        BYTE market;
        const char* code;
        WORD field;
        int32_t want;
    } cases[] = {
        {"share change above the range", [&] { share.Slot(8) = kMax, shareCode.nPrevClose = -5; }, 0x11, "600000", 254,
         kMax},
        {"share change below the range",
         [&] { share.Slot(8) = static_cast<DWORD>(kMin + 3), shareCode.nPrevClose = 1000; }, 0x11, "600000", 254,
         kLowest},
        {"share change of exactly the lowest 32-bit value",
         [&] { share.Slot(8) = static_cast<DWORD>(-1), shareCode.nPrevClose = kMax; }, 0x11, "600000", 254, kLowest},
        {"share bid-ask difference beyond the range",
         [&] {
             // Five slots on one side at INT32_MAX against the other side's 50s sum far past 32
             // bits, so the difference stops at kMax.
             for (int slot : {12, 14, 16, 24, 26})
                 share.Slot(slot) = kMax;
         },
         0x11, "600000", 248, kMax},
        {"contract change above the range",
         [&] { contract.Slot(8) = kMax, contract.Slot(26) = static_cast<DWORD>(-7); }, 48, "IF2501", 254, kMax},
        {"contract change below the range",
         [&] { contract.Slot(8) = static_cast<DWORD>(kMin + 1), contract.Slot(26) = 38000; }, 48, "IF2501", 254,
         kLowest},
        {"contract open-interest change beyond the range",
         [&] { contract.Slot(23) = static_cast<DWORD>(kMin + 1), contract.Slot(24) = kMax; }, 48, "IF2501", 252,
         kLowest},
        {"index unchanged count below the range", [&] { index.Slot(20) = kMax, index.Slot(21) = kMax; }, 0x10, "000001",
         243, kLowest},
        {"index unchanged count above the range",
         [&] { index.Slot(20) = static_cast<DWORD>(kMin), index.Slot(21) = static_cast<DWORD>(kMin); }, 0x10, "000001",
         243, kMax},
    };
    // d must stay 0 because a clamped result is still an integer. For the index, 1000 - 2 *
    // INT32_MAX falls below the range, and 1000 - 2 * INT32_MIN rises above it.
    for (const Case& c : cases) {
        c.set();
        double d = -1;
        EXPECT_EQ(GetFieldValue(Ctx(c.market, c.code), COLUMNKEY{c.field, 0, 0, 0, 0, 33}, d), c.want) << c.what;
        EXPECT_EQ(d, 0.0) << c.what;
    }
}

// A case for FormatFieldText: the COLUMNKEY picks the field and display bytes, and want is the
// exact text, mark characters included.
struct TextCase {
    const char* what;
    BYTE market;
    const char* code;
    COLUMNKEY col;
    std::string want;
};

TEST_F(FieldValues, CellTextsTable)
{
    // Capital record 1 gets earnings 0.5 at offset 16, 5.0 at offset 20 and a quarter byte of 4 at
    // offset 32. That gives earnings of 0.500 and a ratio of 5.0 / 0.5 = 10.00.
    BYTE* fin = reinterpret_cast<BYTE*>(&Securities().aShCapital[1]);
    WriteLe<float>(fin + 16, 0.5f);
    WriteLe<float>(fin + 20, 5.0f);
    fin[32] = 4;
    // The 2000 bid volume over the day's 20000 shares is the 10.00 share, and 1000 - 2000 = -1000
    // shares is -10 hands. Counts of 12 and 3 show as 12/3: 15.
    Stock("600000").fBidBigVolume = 2000;
    Stock("600000").fAskBigVolume = 1000;
    Stock("600000").wBidBigCount = 3;
    Stock("600000").wAskBigCount = 12;
    const TextCase cases[] = {
        {"price vs reference", 0x11, "600000", {8, 0x11, 0, 0, 0, 33}, "+10.50"},
        {"price vs 0", 0x11, "600000", {8, 0x10, 0, 0, 0, 33}, "+10.50"},
        {"percent ratio compared with the reference", 0x11, "600000", {253, 0x21, 0, 0, 0, 33}, "+5.00"},
        {"percent ratio as an amount, its sign's mark first", 0x11, "600000", {253, 0x20, 0, 0, 0, 33}, "+5.00"},
        {"percent ratio as an amount in a wide column", 0x11, "600000", {253, 0x20, 0, 3, 0, 33}, "5.00"},
        {"ratio without divisor is the empty mark", 0x11, "600100", {253, 0x21, 0, 0, 0, 33}, E},
        {"change % of a row without a trade is the empty mark", 0x13, "510050", {253, 0x21, 0, 0, 0, 33}, E},
        {"tick arrow mark: up",
         0x11,
         "600000",
         {8, 0x11, 0, 0, 0x01, 33},
         "\xAB"
         "10.50"},
        {"deal side mark: at the ask", 0x11, "600000", {8, 0x11, 0, 0, 0x08, 33}, "+10.50"},
        // the share's code record has a lot of 0, which counts 100 shares a hand: 20000 shares, 200 hands
        {"day volume in hands", 0x11, "600000", {9, 0x40, 0, 0, 0, 33}, "+200"},
        {"code", 0x11, "600000", {199, 0, 0, 0, 0, 33}, "600000"},
        {"name", 0x11, "600000", {255, 0, 0, 0, 0, 33}, "浦发银行"},
        {"stock time from the minute index", 0x11, "600000", {1, 0, 0, 0, 0, 33}, "09:40"},
        {"futures time from seconds", 48, "IF2501", {1, 0, 0, 0, 0, 33}, "09:30"},
        {"futures price with decimals", 48, "IF2501", {8, 0x11, 0, 0, 0, 33}, "+3850.0"},
        {"no rights: last price", 48, "IH2501", {8, 0x11, 0, 0, 0, 33}, " 无权限"},
        {"no rights: other columns", 48, "IH2501", {9, 0, 0, 0, 0, 33}, E},
        {"option expiry", 48, "IO2501", {128, 0, 0, 0, 0, 33}, "20250117"},
        {"option intrinsic value of a call", 48, "IO2501", {129, 0, 0, 0, 0, 33}, "+50.0"},
        {"option expiry of a future without variety date", 48, "IF2501", {128, 0, 0, 0, 0, 33}, "-"},
        {"big-order bid share", 0x11, "600000", {187, 0, 0, 0, 0, 33}, "10.00"},
        {"big-order share with no volume", 0x11, "600100", {187, 0, 0, 0, 0, 33}, E},
        {"a difference below zero: its mark, then its own sign (in hands)",
         0x11,
         "600000",
         {189, 0, 0, 1, 0, 33},
         "--10"},
        {"the same in a wide column, whose mark stays in view", 0x11, "600000", {189, 0, 0, 3, 0, 33}, "-10"},
        {"big-order counts", 0x11, "600000", {196, 0, 0, 0, 0, 33}, "12/3: 15"},
        {"earnings with quarter 4: no suffix", 0x11, "600000", {202, 0, 0, 0, 0, 33}, "0.500"},
        {"earnings ratio", 0x11, "600000", {206, 0, 0, 0, 0, 33}, "10.00"},
        {"big-order value on a futures row", 48, "IF2501", {187, 0, 0, 0, 0, 33}, E},
        {"financial value without a record", 0x11, "600100", {209, 0, 0, 0, 0, 33}, E},
    };
    // Each call builds its context anew, so the writes after this loop are seen by the next calls.
    for (const TextCase& c : cases)
        EXPECT_EQ(FormatFieldText(Ctx(c.market, c.code), c.col, false, false), c.want) << c.what;

    // the option's expiry outside its valid years shows "-"
    WriteLe<int32_t>(reinterpret_cast<BYTE*>(&Securities().pQhVariety[1]) + 14, 20280228);
    EXPECT_EQ(FormatFieldText(Ctx(48, "IO2501"), COLUMNKEY{128, 0, 0, 0, 0, 33}, false, false), "-");
    // a quarter byte of 1..3 adds its mark
    fin[32] = 2;
    EXPECT_EQ(FormatFieldText(Ctx(0x11, "600000"), COLUMNKEY{202, 0, 0, 0, 0, 33}, false, false), "0.500㈡");
}

// A cell's mark byte comes off as it is drawn; a ratio without one keeps its first digit (5.39, not .39).
TEST(ShownFieldText, TakesOffOnlyAMark)
{
    // A leading '+', '-' or space, with or without the high bit set, is removed and returned
    // through mark. Any other first character leaves the text whole with a space as mark, and
    // empty text gives an empty result.
    struct Case {
        std::string text, shown;
        char mark;
    } cases[] = {{"+19.31", "19.31", '+'},
                 {"-0.67", "0.67", '-'},
                 {" 18.98", "18.98", ' '},
                 {std::string(1, static_cast<char>('+' | 0x80)) + "7", "7", '+'},
                 {"5.39", "5.39", ' '},
                 {".99", ".99", ' '},
                 {"", "", ' '}};
    for (const Case& c : cases) {
        char mark = 0;
        EXPECT_EQ(ShownFieldText(c.text, &mark), c.shown) << c.text;
        EXPECT_EQ(mark, c.mark) << c.text;
    }
}

TEST_F(FieldValues, UnknownSecurityHasNoContext)
{
    // A code that SetUp never installed, under 600000's market, gives no context.
    std::string k = Key(0x11, "999999", -1);
    k.resize(10, '\0');
    FieldContext c;
    EXPECT_FALSE(BuildFieldContext(Securities(), reinterpret_cast<BYTE*>(k.data()), c));
}

} // namespace
