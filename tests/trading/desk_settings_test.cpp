// The trade desk's windowless rules: the settings sheet's switch block ("最简洁" and its four
// hiding switches, the risk and font bytes), the [System] numbers as saved (a changed
// "OnekeyWtAutoDelSecs" is written whatever it was), the keypad order's short codes and its split
// into close-today, close and open, the bank account's masked line, and the US-dollar summary.
#include "market/FutVariety.h"
#include "market/StockTables.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "tests/support/TestSupport.h"
#include "trading/QuickOrderEntry.h"
#include "trading/SmallDialogs.h"
#include "trading/TradeSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::array<int, 27> PageOf(const TABASEBLOCK& b)
{
    std::array<int, 27> p{};
    for (int i = 0; i < 27; ++i)
        p[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)];
    return p;
}

TEST(DeskSettings, TheMinimalSwitchAndItsFourHidingSwitchesFollowEachOther)
{
    TABASEBLOCK old{};
    bool changed = false;
    // ticking "最简洁" sets the four
    auto page = PageOf(old);
    page[26] = 1;
    TABASEBLOCK b = ApplyBasePage(old, page, changed);
    EXPECT_TRUE(changed);
    for (int i : {16, 23, 24, 25})
        EXPECT_EQ(b[static_cast<std::size_t>(i)], 1) << i;
    // clearing one of them clears it
    page = PageOf(b);
    page[24] = 0;
    b = ApplyBasePage(b, page, changed);
    EXPECT_EQ(b[26], 0);
    EXPECT_EQ(b[23], 1);
    // all four ticked by hand make it set
    page = PageOf(b);
    page[24] = 1;
    b = ApplyBasePage(b, page, changed);
    EXPECT_EQ(b[26], 1);
    // nothing different: unchanged; a font of 3 is kept as 0, the risk radio 1
    page = PageOf(b);
    ApplyBasePage(b, page, changed);
    EXPECT_FALSE(changed);
    page[21] = 3;
    page[15] = 1;
    b = ApplyBasePage(b, page, changed);
    EXPECT_EQ(b[21], 0);
    EXPECT_EQ(b[15], 1);
    // the boxes skip the risk and font bytes
    EXPECT_EQ(TaBaseSwitchBox(0), IDC_TCFG_SWITCH_FIRST);
    EXPECT_EQ(TaBaseSwitchBox(15), 0u);
    EXPECT_EQ(TaBaseSwitchBox(16), IDC_TCFG_SWITCH_FIRST + 15);
    EXPECT_EQ(TaBaseSwitchBox(26), IDC_TCFG_SWITCH_LAST);
}

TEST(DeskSettings, TheSystemNumbersAreSavedAsEntered)
{
    bvtest::TempProgramDir dir;
    const std::string ini = "VuZoved.ini";
    // a stored value of 100 used to freeze the setting
    WritePrivateProfileString("System", "OnekeyWtAutoDelSecs", "100", ini);
    TRADESYSTEMVALUES was = TRADESYSTEMVALUES::Load(ini);
    EXPECT_EQ(was.nOnekeyAutoDelSecs, 100);
    TRADESYSTEMVALUES now = was;
    now.nOnekeyAutoDelSecs = 30;
    now.nPriceMoreDots = 101; // out of range: not written
    now.nWtFocus = 3;
    now.Save(ini, was);
    const TRADESYSTEMVALUES back = TRADESYSTEMVALUES::Load(ini);
    EXPECT_EQ(back.nOnekeyAutoDelSecs, 30);
    EXPECT_EQ(back.nPriceMoreDots, 0);
    EXPECT_EQ(back.nWtFocus, 3);
    // the stored block is the 27 bytes the frame reads back
    TABASEBLOCK b{};
    b[9] = 1;
    b[21] = 2;
    ASSERT_TRUE(WriteTaBaseBlock("TaBaseCfg.dat", b));
    EXPECT_EQ(dir.read("TaBaseCfg.dat"), std::string(reinterpret_cast<const char*>(b.data()), 27));
}

class QuickOrderCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // two varieties: "cu" of market '0' (key "117"), "m" of market '1' (key "282")
        saved = MarketData().FutVarieties();
        MarketData().FutVarieties().clear();
        for (auto [market, key, code] : {std::tuple{'0', "117", "cu"}, std::tuple{'1', "282", "m"}}) {
            FUTVARIETYREC r{};
            char k[4] = {market, key[0], key[1], key[2]};
            std::memcpy(&r.dwKey, k, 4);
            std::memcpy(r.achShort, code, std::strlen(code) < 2 ? std::strlen(code) : 2);
            MarketData().FutVarieties().push_back(r);
        }
        codes.clear();
        // market byte, variety key, year digit, month
        for (const char* k : {"01173"
                              "09",
                              "01174"
                              "09",
                              "01174"
                              "10",
                              "12824"
                              "09"}) {
            STOCKCODE s{};
            std::memcpy(s.abKey, k, 7);
            codes.push_back(s);
        }
        savedCodes = Securities().pQhCode;
        savedCount = Securities().nQhCount;
        Securities().pQhCode = codes.data();
        Securities().nQhCount = static_cast<int>(codes.size());
    }
    void TearDown() override
    {
        MarketData().FutVarieties() = saved;
        Securities().pQhCode = savedCodes;
        Securities().nQhCount = savedCount;
    }
    std::vector<FUTVARIETYREC> saved;
    std::vector<STOCKCODE> codes;
    STOCKCODE* savedCodes = nullptr;
    int savedCount = 0;
};

TEST_F(QuickOrderCodes, ShortCodesNameTheContract)
{
    const BYTE cu[4] = {'0', '1', '1', '7'}, none[4] = {};
    const struct {
        const char* text;
        const BYTE* variety;
        int contract;
    } cases[] = {
        {"09", cu, 0},       // the default variety's month: the first year that has it
        {"409", cu, 1},      // a year digit first
        {"09", none, -1},    // no default variety
        {"0109", none, 0},   // variety 1, month 09, any year
        {"01409", none, 1},  // with the year digit 4
        {"012409", none, 1}, // six: the year digit is the fourth, the third ignored
        {"0209", none, 3},   // variety 2
        {"0309", none, -1},  // no variety 3
        {"0112", none, -1},  // no such month
        {"1", cu, -1},       // too short
        {"0a09", none, -1},  // not digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindQuickOrderContract(MarketData(), c.text, c.variety), c.contract) << c.text;
}

TEST(DeskSettings, AQuickOrderClosesTodayThenOlderLotsAndOpensTheRest)
{
    const struct {
        LONG lots, closable, today;
        bool apart;
        LONG closeToday, close, open;
    } cases[] = {
        {10, 7, 4, true, 4, 3, 3},  // 4 closable today and 3 more
        {2, 7, 4, true, 2, 0, 0},   // today's first
        {5, 0, 0, true, 0, 0, 5},   // nothing to close
        {10, 7, 4, false, 0, 7, 3}, // an exchange without today's lots apart
        {3, 5, 9, true, 3, 0, 0},   // today's never more than the closable
    };
    for (const auto& c : cases) {
        const QUICKORDERSPLIT s = SplitQuickOrder(c.lots, c.closable, c.today, c.apart);
        EXPECT_EQ(s.nCloseToday, c.closeToday) << c.lots << "/" << c.closable << "/" << c.today;
        EXPECT_EQ(s.nClose, c.close);
        EXPECT_EQ(s.nOpen, c.open);
    }
}

TEST(DeskSettings, BankAccountNumbersShowOnlyTheirLastSix)
{
    EXPECT_EQ(BankAccountLine("工行", "123456", false), "工行 123456 人民币");
    EXPECT_EQ(BankAccountLine("工行", "6222001234567", true), "工行 ***234567 美元");
    EXPECT_EQ(BankAccountLine("工行", "", false), "工行");
}

} // namespace
