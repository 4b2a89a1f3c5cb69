// One-key orders: the strip's prices by mode, the order a button or hot key places (closing the
// opposite side first, default stops on an opening), its refusals, and the hot-key matching.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "trading/OneKeyOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tfake;

namespace {

// Desk with three contracts: cu with a 0.2 price step on exchange byte '0', m on '1', and zz with
// no variety record for the refusal cases. key is the 9-byte selection the one-key code reads: 7
// bytes of contract key, then the contract's index as a WORD, both written by Select.
struct OneKeyDesk : Desk {
    int cu = market.Add('0', "cu2405", 0.2, 5);
    int m = market.Add('1', "m2409", 1, 10);
    int bare = market.Add('0', "zz2409", 0); // no variety record
    COneKeyOrders ok{core};
    BYTE key[9] = {};
    OneKeyDesk()
    {
        // Account 9 is added with the ctp flag set. Zeroing its abExch bytes is what produces the
        // no-trading-code refusal below.
        const WORD a = AddAccount(9, true);
        {
            auto tAcc = TablesOf(core).LockAccounts();
            std::memcpy(tAcc->m_arrAccount[a].abExch, "01235", 5);
        }
        // Quote takes last, bid, ask, lower limit and upper limit. The lower limit of 3499.8 sits
        // one tick under the 3500.0 bid, so over-priced sells get clamped.
        market.Quote(cu, 3500.4, 3500.0, 3500.8, 3499.8, 3700);
        market.Quote(m, 3000, 2999, 3001, 2700, 3300);
        market.Quote(bare, 10, 9, 11);
        Select(cu);
    }
    void Select(int c)
    {
        std::memcpy(key, market.c[static_cast<std::size_t>(c)].key, 7);
        const WORD w = static_cast<WORD>(c);
        std::memcpy(key + 7, &w, 2);
    }
    void Position(int c, LONG l, LONG lt, LONG s, LONG st)
    {
        TRADEPOSITION p = PositionRecord(c, 9, l, s);
        p.nLongToday = lt;
        p.nShortToday = st;
        AddPosition(p);
    }
    // Returns what OneKeyOrder returns: 1 when an order was placed and 0 on a refusal. Character
    // codes act as hot keys, and the small codes 1 and 2 act as the strip's buttons, which take
    // their price from the buy or sell field text.
    int Place(int keyCode, const char* lots = "5", const char* buy = "", const char* sell = "")
    {
        return ok.OneKeyOrder(keyCode, key, 0, lots, buy, sell);
    }
};

} // namespace

// Mode 2 with over-pricing moves the buy nPriceMoreDots ticks up from the ask (3500.8 + 0.4 =
// 3501.2), then clamps it to the 3501.0 upper limit. The sell goes to 3500.0 - 0.4 = 3499.6 and is
// raised to 3499.8. Mode 3 uses nGuajiaMoreDots instead: 3500.0 + 0.2 and 3500.8 - 0.2.
TEST(OneKey, StripPricesByModeWithTicksClampedIntoTheLimits)
{
    TRADEQUOTE q;
    q.dLast = 3500.4;
    q.dBid1 = 3500.0;
    q.dAsk1 = 3500.8;
    q.dLower = 3499.8;
    q.dUpper = 3501.0;
    ONEKEYSETTINGS s;
    s.nPriceMoreDots = 2;
    s.nGuajiaMoreDots = 1;
    struct Case {
        int mode;
        bool over;
        double buy, sell;
    } cases[] = {
        {0, true, 3500.0, 3500.8},  // queue prices, never moved by ticks
        {1, true, 3500.4, 3500.4},  // last price both
        {2, false, 3500.8, 3500.0}, // opposite prices
        {2, true, 3501.0, 3499.8},  // +-2 ticks of 0.2, held inside the limits
        {3, true, 3500.2, 3500.6},  // queue prices, 1 tick towards the other side
    };
    for (const Case& c : cases) {
        double buy = 0, sell = 0;
        OneKeyStripPrices(c.mode, c.over, s, q, 0.2, buy, sell);
        EXPECT_NEAR(buy, c.buy, 1e-9) << "mode " << c.mode;
        EXPECT_NEAR(sell, c.sell, 1e-9) << "mode " << c.mode;
    }
    // a side without a quote stays 0 rather than becoming a tick price
    q.dBid1 = 0;
    double buy = 0, sell = 0;
    OneKeyStripPrices(3, true, s, q, 0.2, buy, sell);
    EXPECT_EQ(buy, 0);
    // Field text is the price with the given decimals plus a side word chosen by the bool. Parsing
    // back reads the leading number and gives 0 when there is none.
    EXPECT_EQ(OneKeyFieldText(3500.8, 2, false), "3500.80 买");
    EXPECT_EQ(OneKeyFieldText(3001, 0, true), "3001 卖");
    EXPECT_EQ(OneKeyFieldPrice("3500.80 买"), 3500.8);
    EXPECT_EQ(OneKeyFieldPrice(" 买"), 0);
    EXPECT_EQ(OneKeyFieldPrice("abc 买"), 0);
}

// The upper limit is raised to 3501.2 so hot key 1 with over-pricing just reaches it. An opposite
// position is closed first and the order is cut to what can be closed: 5 lots against 3 shorts, 2
// of them today's, send only 2 with OF_CLOSETODAY, and a sell against 4 older longs sends 4 with
// OF_CLOSE. Button 2 takes its price from the sell field, 3500.2.
TEST(OneKey, OrdersByKeyCodeCloseTheOppositeSideFirst)
{
    struct Case {
        const char* name;
        int key;
        bool over;
        LONG longs, longToday, shorts, shortToday;
        const char* lots;
        double price;
        BYTE flags;
        LONG volume;
    } cases[] = {
        {"hot 1 buys at ask", '1', false, 0, 0, 0, 0, "5", 3500.8, 0, 5},
        {"hot 1 over 2 ticks, clamped to the limit", '1', true, 0, 0, 0, 0, "5", 3501.2, 0, 5},
        {"hot 3 sells 2 ticks under bid", '3', true, 0, 0, 0, 0, "5", 3499.8, OF_SELL, 5},
        {"hot 2 queue buy", '2', false, 0, 0, 0, 0, "1", 3500.0, 0, 1},
        {"hot 6 sells at last", '6', false, 0, 0, 0, 0, "2", 3500.4, OF_SELL, 2},
        {"buy closes today's short only", '1', false, 0, 0, 3, 2, "5", 3500.8, OF_CLOSETODAY, 2},
        {"sell closes the older long", '4', false, 4, 0, 0, 0, "5", 3500.8, OF_SELL | OF_CLOSE, 4},
        {"sell button closes part of the long", 2, false, 4, 0, 0, 0, "3", 3500.2, OF_SELL | OF_CLOSE, 3},
    };
    for (const Case& c : cases) {
        OneKeyDesk d;
        d.ok.m_set.nPriceMoreDots = 2;
        d.ok.m_bOverPrice = c.over;
        d.market.c[static_cast<std::size_t>(d.cu)].q.dUpper = 3501.2;
        if (c.longs || c.shorts)
            d.Position(d.cu, c.longs, c.longToday, c.shorts, c.shortToday);
        ASSERT_EQ(d.Place(c.key, c.lots, "3500.6 买", "3500.2 卖"), 1) << c.name;
        ASSERT_EQ(d.ctp.inserted.size(), 1u) << c.name;
        const TRADEORDER& o = d.ctp.inserted[0];
        EXPECT_NEAR(o.dPrice, c.price, 1e-9) << c.name;
        EXPECT_EQ(int(o.bFlags), int(c.flags)) << c.name;
        EXPECT_EQ(+o.nVolume, c.volume) << c.name;
        // Each placed order has bit 0 of bMisc set, and with no default stops configured it
        // carries no condition flags.
        EXPECT_EQ(int(d.At(0).bMisc & 1), 1) << c.name;
        EXPECT_EQ(int(o.bCond), 0) << c.name;
    }
}

// Stops are the variety's tick counts times the 0.2 step: trail 5 ticks = 1.0, stop loss 10 ticks
// = 2.0 and take profit 20 ticks = 4.0. For a sell they are signed so the loss lies above the
// price and the profit below.
TEST(OneKey, OpeningOrdersCarryTheVarietysDefaultStops)
{
    OneKeyDesk d;
    TRADEVARIETY& v = d.market.v[static_cast<std::size_t>(d.market.c[static_cast<std::size_t>(d.cu)].variety)];
    v.nStopLossTicks = 10;
    v.nTakeProfitTicks = 20;
    v.nTrailTicks = 5;
    d.ok.m_set.bDefaultStopLoss = d.ok.m_set.bDefaultTakeProfit = d.ok.m_set.bDefaultTrail = true;
    ASSERT_EQ(d.Place('3'), 1);
    const TRADEORDER o = d.At(0);
    EXPECT_EQ(int(o.bCond), int(CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT | CF_DISTANCE));
    EXPECT_NEAR(o.dTrail, 1.0, 1e-9);
    EXPECT_NEAR(o.dStopLossDist, 2.0, 1e-9); // above the price for a sell
    EXPECT_NEAR(o.dTakeProfitDist, -4.0, 1e-9);
    // a closing order carries none
    d.Position(d.cu, 0, 0, 1, 0);
    ASSERT_EQ(d.Place('1'), 1);
    EXPECT_EQ(int(d.At(1).bCond), 0);
}

// Every refusal returns 0 and neither stores nor sends an order. Lots are refused when empty, zero
// or 1001. A hot buy needs an ask, and a button price must be present and inside the limits (3800
// is over the 3700 upper limit). A declined confirmation and a key outside the hot-key set stop
// with no message.
TEST(OneKey, RefusalsShowTheirMessageAndSendNothing)
{
    struct Case {
        const char* name;
        int key;
        const char* lots;
        const char* buyField;
        std::function<void(OneKeyDesk&)> setup;
        const char* message; // posted text, or the message line with a leading '!'
    } cases[] = {
        {"empty lots", '1', "", "", nullptr, "一键下单下单手数错误!"},
        {"1001 lots", '1', "1001", "", nullptr, "一键下单下单手数错误!"},
        {"zero lots", '1', "0", "", nullptr, "一键下单下单手数错误!"},
        {"no ask", '1', "1", "", [](OneKeyDesk& d) { d.market.c[0].q.dAsk1 = 0; },
         "忽略一键下单: 当前行情不适合一键下单!"},
        {"button over the limit", 1, "1", "3800 买", nullptr, "忽略一键下单: 当前行情不适合一键下单!"},
        {"button without a price", 1, "1", "", nullptr, "忽略一键下单: 当前行情不适合一键下单!"},
        {"no variety", '1', "1", "", [](OneKeyDesk& d) { d.Select(d.bare); }, "一键下单错误: pFutVarity==NULL!"},
        {"no trading code", '1', "1", "",
         [](OneKeyDesk& d) {
             auto tAcc = TablesOf(d.core).LockAccounts();
             std::memset(tAcc->m_arrAccount[0].abExch, 0, 8);
         },
         "!该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!"},
        {"link down", '1', "1", "", [](OneKeyDesk& d) { d.ctp.link = -1; }, "!链路不通:客户<==>Velmar网关!"},
        {"refused confirmation", '1', "1", "",
         [](OneKeyDesk& d) {
             d.ok.m_set.bConfirm = true;
             d.host.answers.push_back(0);
         },
         nullptr},
        {"not a one-key code", '7', "1", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        OneKeyDesk d;
        if (c.setup)
            c.setup(d);
        EXPECT_EQ(d.Place(c.key, c.lots, c.buyField, ""), 0) << c.name;
        EXPECT_EQ(d.Orders(), 0u) << c.name;
        EXPECT_TRUE(d.ctp.inserted.empty()) << c.name;
        if (!c.message)
            continue;
        // An expected text starting with '!' is looked for in host.messages without the '!'; any
        // other text is looked for in host.texts.
        const std::vector<std::string>& got = c.message[0] == '!' ? d.host.messages : d.host.texts;
        const std::string want = c.message[0] == '!' ? c.message + 1 : c.message;
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(got.back(), want) << c.name;
    }
}

// Refresh reports changes since its last call. A new contract sets bContractChanged and fills the
// code, default lots and both prices even in mode 0. Later quotes refresh prices only in a
// market-following mode such as 2 (buy shows the ask 3502.4, sell the bid 3501.6), and not at all
// while bKeyboard is set.
TEST(OneKey, StripFollowsTheContractAndTheMarketByMode)
{
    OneKeyDesk d;
    d.market.v[0].nDefaultLots = 3;
    // a new contract: name and lots, and its prices even in the mode set by hand
    d.ok.m_nMode = 0;
    ONEKEYSTRIPVIEW v = d.ok.Refresh(d.key);
    EXPECT_TRUE(v.bContractChanged);
    EXPECT_EQ(v.strCode, "cu2405");
    EXPECT_EQ(+v.nDefaultLots, 3);
    ASSERT_TRUE(v.bPrices);
    EXPECT_EQ(v.strBuy, "3500.00 买");
    EXPECT_EQ(v.strSell, "3500.80 卖");
    // mode 0 no longer follows the quotes once the contract is set
    d.market.Quote(d.cu, 3502, 3501.6, 3502.4, 3000, 4000);
    v = d.ok.Refresh(d.key);
    EXPECT_FALSE(v.bContractChanged);
    EXPECT_FALSE(v.bPrices);
    // the opposite prices do
    d.ok.m_nMode = 2;
    v = d.ok.Refresh(d.key);
    ASSERT_TRUE(v.bPrices);
    EXPECT_EQ(v.strBuy, "3502.40 买");
    EXPECT_EQ(v.strSell, "3501.60 卖");
    // the keyboard setting leaves the fields alone
    d.ok.m_set.bKeyboard = true;
    EXPECT_FALSE(d.ok.Refresh(d.key).bPrices);
    // a stock key or none clears the strip
    BYTE stock[9] = {0x11, '6', '0', '0', '0', '0', '0', 0, 0};
    v = d.ok.Refresh(stock);
    EXPECT_TRUE(v.bContractChanged);
    EXPECT_FALSE(v.bHasContract);
    EXPECT_FALSE(d.ok.HasContract());
    // a spin moves a field by one price step; nothing without a contract
    std::string text = "3500.00 买";
    EXPECT_FALSE(d.ok.Spin(false, -1, text));
    d.ok.Refresh(d.key);
    EXPECT_TRUE(d.ok.Spin(false, -1, text));
    EXPECT_EQ(text, "3500.20 买");
    EXPECT_TRUE(d.ok.Spin(true, 1, text));
    EXPECT_EQ(text, "3500.00 卖");
}

TEST(OneKey, HotKeysMatchTheirCharacterOrTheirNumpadKey)
{
    struct Case {
        const char* keys;
        int vk, n;
    } cases[] = {
        {"123479", '1', 1},  {"123479", 0x61, 1}, {"123479", '7', 5}, {"123479", 0x66, 5}, {"123479", 0x67, 6},
        {"123479", 0x65, 0}, {"123479", '5', 0},  {"123479", '9', 6}, {"12", '3', 0},      {"", '1', 0},
    };
    // The number is the key's position in the string, counted from 1, so in "123479" '7' is 5 and
    // '9' is 6. A key not in the string, or any key against an empty string, gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(OneKeyHotkeyNumber(c.keys, c.vk), c.n) << c.keys << " " << c.vk;
}

// A long is closed by a sell at the bid and a short by a buy at the ask, replacing the price of 1
// the page set while keeping volume 2. Confirmation follows the engine's bOrderConfirm, not the
// one-key bConfirm, and its question names the operation.
TEST(OneKey, QuickCloseGoesAtTheOppositePriceOnlyAfterItsChecks)
{
    struct Case {
        const char* name;
        BYTE flags;
        std::function<void(OneKeyDesk&)> setup;
        double price;        // 0: nothing is sent
        const char* message; // posted text, or the message line with a leading '!'
    } cases[] = {
        {"a long closed today at the bid", OF_SELL | OF_CLOSETODAY, nullptr, 3500.0, nullptr},
        {"a short closed at the ask", OF_CLOSE, nullptr, 3500.8, nullptr},
        {"no bid: never an order at any price", OF_SELL | OF_CLOSE, [](OneKeyDesk& d) { d.market.c[0].q.dBid1 = 0; }, 0,
         "忽略快速平仓: 当前行情不适合快速平仓!"},
        {"no variety", OF_SELL | OF_CLOSE, nullptr, 0, "快速平仓错误: pFutVarity==NULL!"},
        {"no trading code", OF_SELL | OF_CLOSE,
         [](OneKeyDesk& d) {
             auto tAcc = TablesOf(d.core).LockAccounts();
             std::memset(tAcc->m_arrAccount[0].abExch, 0, 8);
         },
         0, "!该帐户无交易编码! 如帐户分组中某帐户新开通交易编码,需重新建立分组!"},
        {"link down", OF_SELL | OF_CLOSE, [](OneKeyDesk& d) { d.ctp.link = -1; }, 0, "!链路不通:客户<==>Velmar网关!"},
        {"confirmation refused", OF_SELL | OF_CLOSE,
         [](OneKeyDesk& d) {
             d.core.m_set.bOrderConfirm = true;
             d.host.answers.push_back(0);
         },
         0, nullptr},
        {"confirmed", OF_SELL | OF_CLOSE, [](OneKeyDesk& d) { d.core.m_set.bOrderConfirm = true; }, 3500.0, nullptr},
    };
    for (const Case& c : cases) {
        OneKeyDesk d;
        if (c.setup)
            c.setup(d);
        // the positions page prepares the close at the quote it saw
        const TRADEORDER o = d.Order(std::strstr(c.name, "variety") ? d.bare : d.cu, 9, c.flags, 1, 2);
        EXPECT_EQ(d.ok.QuickClose(o), c.price > 0 ? 1 : 0) << c.name;
        if (c.price > 0) {
            ASSERT_EQ(d.ctp.inserted.size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(d.ctp.inserted[0].dPrice, c.price) << c.name;
            EXPECT_EQ(int(d.ctp.inserted[0].bFlags), int(c.flags)) << c.name;
            EXPECT_EQ(+d.ctp.inserted[0].nVolume, 2) << c.name;
        } else {
            EXPECT_EQ(d.Orders(), 0u) << c.name;
            EXPECT_TRUE(d.ctp.inserted.empty()) << c.name;
        }
        if (d.core.m_set.bOrderConfirm) {
            ASSERT_EQ(d.host.questions.size(), 1u) << c.name;
            EXPECT_EQ(d.host.questions[0].substr(0, d.host.questions[0].find('|')), "Velmar一键下单确认");
            EXPECT_NE(d.host.questions[0].find("操作: 卖、平仓"), std::string::npos) << d.host.questions[0];
        }
        if (!c.message)
            continue;
        const std::vector<std::string>& got = c.message[0] == '!' ? d.host.messages : d.host.texts;
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(got.back(), c.message[0] == '!' ? c.message + 1 : c.message) << c.name;
    }
}
