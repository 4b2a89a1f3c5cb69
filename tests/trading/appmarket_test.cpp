// The engine reads contracts, quotes and varieties from the application's futures tables.
#include "trading/AppTradeMarket.h"
#include "trading/TradeInfoRows.h"

#include "market/FutVariety.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"

#include <gtest/gtest.h>

#include <cstring>

// Builds two futures contracts, installs them as the application's tables, then reads them through
// CAppTradeMarket. ag2406's wFutVariety is 0xFFFF, while rb2405's points at record 0 of
// FutVarieties.
TEST(AppTradeMarket, ContractsQuotesAndVarieties)
{
    auto set = std::make_unique<FuturesTableSet>();
    const char* codes[] = {"ag2406", "rb2405"};
    for (int i = 0; i < 2; ++i) {
        STOCKCODE c{};
        c.abKey[0] = '0';
        // Each key is the byte '0' followed by the six code characters. The keys given to
        // FindContract below are the same seven bytes padded with two zero bytes to nine.
        std::memcpy(c.abKey + 1, codes[i], 6);
        c.wNumber = static_cast<WORD>(i);
        set->codes.push_back(c);
        QHINFO info{};
        info.bDecimals = 1;
        info.wFutVariety = i == 1 ? 0 : 0xFFFF;
        info.wVariety = 0;
        set->info.push_back(info);
        set->hq.push_back(QHHQ{});
    }
    QHVARIETY v{};
    v.nPriceUnit = 1;
    v.nDivisor = 2;
    v.dwMultiplier = 15;
    set->varieties.push_back(v);
    set->nVariety2First = 1;
    set->hq[1].wStamp = 3;
    // Quote slots hold integers scaled by bDecimals = 1, so 35105 reads back as dLast 3510.5,
    // 35100 as dBid1 3510.0 and 33000 as dLower 3300.0.
    set->hq[1].Slot(8) = 35105;
    set->hq[1].Slot(11) = 35100;
    set->hq[1].Slot(17) = 35110;
    set->hq[1].Slot(19) = 37000;
    set->hq[1].Slot(21) = 33000;
    InstallFuturesTables(std::move(set));
    FUTVARIETYREC fr{};
    fr.dPriceStep = 1;
    fr.nMultiplier = 10;
    // rb2405's wFutVariety 0 selects this record, so its multiplier comes back as 10, not the
    // exchange variety's 15.
    MarketData().FutVarieties().assign(1, fr);

    CAppTradeMarket m(MarketData());
    BYTE key9[9] = {'0', 'r', 'b', '2', '4', '0', '5', 0, 0};
    int c = m.FindContract(key9);
    EXPECT_EQ(c, 1);
    TRADEQUOTE q;
    ASSERT_TRUE(m.GetQuote(c, q));
    EXPECT_EQ(q.wStamp, 3);
    EXPECT_DOUBLE_EQ(q.dLast, 3510.5);
    EXPECT_DOUBLE_EQ(q.dBid1, 3510.0);
    EXPECT_DOUBLE_EQ(q.dLower, 3300.0);
    const TRADEVARIETY* tv = m.VarietyOf(c);
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->nMultiplier, 10);
    // without a record of its own: a scratch record from the exchange variety
    BYTE ag[9] = {'0', 'a', 'g', '2', '4', '0', '6', 0, 0};
    const TRADEVARIETY* sv = m.VarietyOf(m.FindContract(ag));
    ASSERT_NE(sv, nullptr);
    // With no record of its own, the scratch step is nPriceUnit / nDivisor = 1 / 2 = 0.5, and the
    // multiplier is dwMultiplier 15.
    EXPECT_DOUBLE_EQ(sv->dPriceStep, 0.5);
    EXPECT_EQ(sv->nMultiplier, 15);
    BYTE key7[7];
    std::string code;
    ASSERT_TRUE(m.ContractByIndex(1, key7, code));
    EXPECT_EQ(code, "rb2405");
    BYTE stock[9] = {0x10, '6', '0', '0', '0', '0', '0', 0, 0};
    // A key that matches no installed code gives -1.
    EXPECT_EQ(m.FindContract(stock), -1);
    // The installed tables and MarketData's variety list outlive this test, so both are emptied
    // here to keep these contracts out of later tests.
    FreeSecurityTables();
    MarketData().FutVarieties().clear();
}

// Two contracts without records of their own, both in use at once (a stop on one, a position on
// the other): each keeps its own step and multiplier.
TEST(AppTradeMarket, ScratchVarietiesOfTwoContractsDoNotAlias)
{
    auto set = std::make_unique<FuturesTableSet>();
    const char* codes[] = {"ag2406", "au2406"};
    for (int i = 0; i < 2; ++i) {
        STOCKCODE c{};
        c.abKey[0] = '0';
        std::memcpy(c.abKey + 1, codes[i], 6);
        c.wNumber = static_cast<WORD>(i);
        set->codes.push_back(c);
        QHINFO info{};
        info.wFutVariety = 0xFFFF;
        info.wVariety = static_cast<WORD>(i);
        set->info.push_back(info);
        set->hq.push_back(QHHQ{});
        QHVARIETY v{};
        v.nPriceUnit = i == 0 ? 1 : 2;
        v.nDivisor = i == 0 ? 1 : 100;
        v.dwMultiplier = i == 0 ? 15 : 1000;
        set->varieties.push_back(v);
    }
    set->nVariety2First = 2;
    InstallFuturesTables(std::move(set));
    // With no futures variety records, both contracts take scratch varieties, built from exchange
    // varieties 0 and 1 through their wVariety.
    MarketData().FutVarieties().clear();

    CAppTradeMarket m(MarketData());
    const TRADEVARIETY* ag = m.VarietyOf(0);
    const TRADEVARIETY* au = m.VarietyOf(1);
    ASSERT_NE(ag, nullptr);
    ASSERT_NE(au, nullptr);
    // ag is fetched before au, and both pointers are checked only afterwards. If the two scratch
    // records shared storage, ag would show au's 1000 and 0.02 instead of 15 and 1 / 1 = 1.0.
    EXPECT_EQ(ag->nMultiplier, 15);
    EXPECT_DOUBLE_EQ(ag->dPriceStep, 1.0);
    EXPECT_EQ(au->nMultiplier, 1000);
    EXPECT_DOUBLE_EQ(au->dPriceStep, 0.02);
    FreeSecurityTables();
}

TEST(AppTradeMarket, OptionSeriesValues)
{
    auto set = std::make_unique<FuturesTableSet>();
    const char* codes[] = {"cu2405", "cu24P7"};
    for (int i = 0; i < 2; ++i) {
        STOCKCODE c{};
        c.abKey[0] = '0';
        std::memcpy(c.abKey + 1, codes[i], 6);
        c.wNumber = static_cast<WORD>(i);
        set->codes.push_back(c);
        QHINFO info{};
        info.bDecimals = static_cast<BYTE>(i == 0 ? 1 : 2);
        info.wFutVariety = 0xFFFF;
        info.wVariety = static_cast<WORD>(i);
        // The future gets series -1 and product -1, while the option gets 0 for both. The
        // underlying's quote below is read from hq[0].
        info.chSeries = static_cast<int8_t>(i == 1 ? 0 : -1);
        info.bKind = static_cast<BYTE>(i == 1 ? 0x02 : 0x01);
        info.nProduct = static_cast<int16_t>(i == 1 ? 0 : -1);
        set->info.push_back(info);
        set->hq.push_back(QHHQ{});
    }
    QHVARIETY fut{}, opt{};
    fut.nPriceUnit = opt.nPriceUnit = 1;
    fut.nDivisor = opt.nDivisor = 1;
    const int32_t strike = 7000000;
    // The strike is four raw bytes in ab4, and the expiry is four bytes at offset 2 of ab12. Both
    // come back unscaled as nStrike and nExpiry.
    std::memcpy(opt.ab4, &strike, 4);
    opt.ab12[0] = 0x40; // put
    const uint32_t expiry = 20240425;
    std::memcpy(opt.ab12 + 2, &expiry, 4);
    set->varieties.push_back(fut);
    set->varieties.push_back(opt);
    set->nVariety2First = 2;
    // These underlying slots come back unscaled as nUnderLast and nUnderAvg. The underlying's
    // bDecimals 1 is reported apart from the option's 2.
    set->hq[0].Slot(8) = 701000;
    set->hq[0].Slot(15) = 700500;
    InstallFuturesTables(std::move(set));

    TRADEOPTIONINFO o;
    EXPECT_FALSE(AppOptionInfo(Securities(), 0, o)); // the underlying future is no option
    // Index 5 lies past the two installed contracts, so no option info is returned.
    EXPECT_FALSE(AppOptionInfo(Securities(), 5, o));
    ASSERT_TRUE(AppOptionInfo(Securities(), 1, o));
    EXPECT_TRUE(o.bPut);
    EXPECT_EQ(o.nStrike, 7000000);
    EXPECT_EQ(o.nExpiry, 20240425);
    ASSERT_TRUE(o.bHasUnderlying);
    EXPECT_EQ(o.nUnderLast, 701000);
    EXPECT_EQ(o.nUnderAvg, 700500);
    EXPECT_EQ(int(o.bOptionDecimals), 2);
    EXPECT_EQ(int(o.bUnderDecimals), 1);
}
