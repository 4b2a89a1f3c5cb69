// Order sending and cancelling: the wire bytes, orders held while an exchange takes none,
// cancels with their refusals and questions, and records that leave the table mid-send.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"

#include <gtest/gtest.h>

using namespace tfake;

// The engine's tables have one door: outside the engine they are read through the views and
// changed through the commands, never reached as a member.
template <class T>
concept TablesReachable = requires(T& core)
{
    core.m_t;
};
template <class T>
concept TablesReadable = requires(T& core)
{
    core.ReadOrders();
};
// Compile-time check that CTradeCore offers ReadOrders but no reachable m_t, so the tests reach
// the tables only through TablesOf.
static_assert(!TablesReachable<CTradeCore> && TablesReadable<CTradeCore>);

namespace {

// Copies sizeof(T) bytes from the offset into a T, so fields read in the machine's own byte order.
// The caller must keep at + sizeof(T) inside the string.
template <class T>
T Le(const std::string& s, std::size_t at)
{
    T v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}

struct OrderSend : ::testing::Test {
    Desk d;
    int rb = d.market.Add('0', "rb2405");
    // Account 7 is added without the ctp flag, so its orders and cancels leave as gateway packets.
    WORD acc = d.AddAccount(7, false);
};

// The 61-byte order packet holds a WORD command 0x0800, a DWORD total length, a WORD reference
// equal to the stored dwRef, WORDs 2 and 1, then 49 bytes copied from the order record from offset
// 10 (12 + 49 = 61). Sending stamps status 'g' and the host's current time.
TEST_F(OrderSend, GatewayOrderAndCancelPackets)
{
    TRADEORDER o = d.Order(rb, 7, OF_SELL | OF_CLOSETODAY, 3512.5, 5);
    std::size_t i = d.Put(o);
    ASSERT_TRUE(d.core.SendOrder(i));
    TRADEORDER s = d.At(i);
    EXPECT_EQ(s.cStatus, 'g');
    EXPECT_EQ(+s.dwTime, d.host.now);
    ASSERT_EQ(d.gateway.packets.size(), 1u);
    const std::string p = d.gateway.packets[0];
    ASSERT_EQ(p.size(), 61u);
    EXPECT_EQ(Le<WORD>(p, 0), 0x0800);
    EXPECT_EQ(Le<DWORD>(p, 2), 61u);
    EXPECT_EQ(Le<WORD>(p, 6), s.dwRef);
    EXPECT_EQ(Le<WORD>(p, 8), 2);
    EXPECT_EQ(Le<WORD>(p, 10), 1);
    EXPECT_EQ(0, std::memcmp(p.data() + 12, reinterpret_cast<const char*>(&s) + 10, 49));

    // the exchange accepted 2 of 5
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder[i].dwOrderNo = 77;
        tOrd->m_arrOrder[i].dwExchOrderNo = 88;
        tOrd->m_arrOrder[i].nFilled = 2;
        tOrd->m_arrOrder[i].cStatus = 'p';
    }
    // The 73-byte cancel packet uses command 0x0900 and the next reference. From offset 61 it
    // holds the unfilled lots 5 - 2 = 3, the order number and the exchange order number. A first
    // cancel asks nothing and sets 'f'.
    d.core.CancelOrder(d.KeyAt(i), false);
    ASSERT_EQ(d.gateway.packets.size(), 2u);
    const std::string c = d.gateway.packets[1];
    ASSERT_EQ(c.size(), 73u);
    EXPECT_EQ(Le<WORD>(c, 0), 0x0900);
    EXPECT_EQ(Le<DWORD>(c, 2), 73u);
    EXPECT_EQ(Le<WORD>(c, 6), Le<WORD>(p, 6) + 1);
    EXPECT_EQ(Le<LONG>(c, 61), 3);
    EXPECT_EQ(Le<DWORD>(c, 65), 77u);
    EXPECT_EQ(Le<DWORD>(c, 69), 88u);
    EXPECT_EQ(d.At(i).cStatus, 'f');
    EXPECT_TRUE(d.host.questions.empty());
}

// Close-today is kept only for exchange bytes '0' and '3'; on the others SendOrder turns it into a
// plain close.
TEST_F(OrderSend, CloseTodayOnlyOnTheTwoExchanges)
{
    struct Case {
        char exch;
        BYTE sent;
    } cases[] = {{'0', OF_CLOSETODAY}, {'3', OF_CLOSETODAY}, {'1', OF_CLOSE}, {'2', OF_CLOSE}, {'5', OF_CLOSE}};
    for (const Case& k : cases) {
        char code[8] = {'x', 'y', k.exch, 0};
        int c = d.market.Add(k.exch, code);
        std::size_t i = d.Put(d.Order(c, 7, OF_CLOSETODAY, 10, 1));
        d.core.SendOrder(i);
        EXPECT_EQ(d.At(i).bFlags & (OF_CLOSE | OF_CLOSETODAY), k.sent) << k.exch;
    }
}

TEST_F(OrderSend, HeldWhileTheExchangeTakesNoOrdersAndSentWhenItOpens)
{
    // In state 5 the order is held as 'j' with no packet. After state 8, ResumeExchangeOrders('0')
    // sends it with price and volume unchanged.
    d.core.SetExchangeState(0, 5);
    std::size_t i = d.Put(d.Order(rb, 7, 0, 3500, 2));
    d.core.SendOrder(i);
    EXPECT_EQ(d.At(i).cStatus, 'j');
    EXPECT_TRUE(d.gateway.packets.empty());

    d.core.SetExchangeState(0, 8);
    d.core.ResumeExchangeOrders('0');
    TRADEORDER s = d.At(i);
    EXPECT_EQ(s.cStatus, 'g');
    EXPECT_EQ(+s.dPrice, 3500);
    EXPECT_EQ(+s.nVolume, 2);
    EXPECT_EQ(d.gateway.packets.size(), 1u);
}

// An unknown market byte makes SendOrder return false and delete that order, leaving the other
// one. The user gets a failure message naming the contract, and the orders view is notified.
TEST_F(OrderSend, UnknownMarketByteRemovesTheOrder)
{
    std::size_t keep = d.Put(d.Order(rb, 7, 0, 3500, 1));
    TRADEORDER bad = d.Order(rb, 7, 0, 3500, 4);
    bad.cExchange = 'Z';
    std::size_t i = d.Put(bad);
    EXPECT_FALSE(d.core.SendOrder(i));
    EXPECT_EQ(d.Orders(), 1u);
    EXPECT_EQ(+d.At(keep).nVolume, 1);
    ASSERT_EQ(d.host.messages.size(), 1u);
    EXPECT_EQ(d.host.messages[0].rfind("报单失败: rb2405", 0), 0u);
    ASSERT_FALSE(d.host.notes.empty());
    EXPECT_EQ(d.host.notes.back().first, TN_ORDERS);
}

// The fake refuses any insert of 3 lots. SendOrders removes only the refused close, and the
// reverse open still goes out, now at row 0 because the row before it left. Both attempts reach
// inserted.
TEST_F(OrderSend, RefusedCtpInsertLeavesTheOtherOrderOfAPairIntact)
{
    WORD cid = 9;
    d.AddAccount(cid, true);
    d.ctp.refuseVolume = 3;
    std::size_t a = d.Put(d.Order(rb, cid, OF_CLOSE, 3500, 3)); // the close, refused
    std::size_t b = d.Put(d.Order(rb, cid, 0, 3500, 4));        // its reverse open
    d.core.SendOrders({a, b});
    ASSERT_EQ(d.Orders(), 1u);
    TRADEORDER left = d.At(0);
    EXPECT_EQ(+left.nVolume, 4);
    EXPECT_EQ(left.cStatus, 'g');
    ASSERT_EQ(d.ctp.inserted.size(), 2u);
    EXPECT_EQ(+d.ctp.inserted[1].nVolume, 4);
}

// Each refusal is silent for a quiet cancel (true) and posts its text otherwise; the status stays
// 'a' and no packet leaves. Both cases are refused: both numbers zero, or all 5 lots filled.
TEST_F(OrderSend, CancelRefusals)
{
    struct Case {
        DWORD orderNo, sysNo;
        LONG volume, filled;
        const char* text;
    } cases[] = {
        {0, 0, 5, 0, "委托号或系统号为零, 无法撤单!"},
        {12, 0, 5, 5, "未成交手数为零, 无法撤单!"},
    };
    for (const Case& k : cases) {
        TRADEORDER o = d.Order(rb, 7, 0, 3500, k.volume);
        o.dwOrderNo = k.orderNo;
        o.dwSessionId = k.sysNo;
        o.nFilled = k.filled;
        o.cStatus = 'a';
        std::size_t i = d.Put(o);
        d.host.texts.clear();
        d.core.CancelOrder(d.KeyAt(i), true);
        EXPECT_TRUE(d.host.texts.empty());
        d.core.CancelOrder(d.KeyAt(i), false);
        ASSERT_EQ(d.host.texts.size(), 1u);
        EXPECT_EQ(d.host.texts[0], k.text);
        EXPECT_EQ(d.At(i).cStatus, 'a');
    }
    EXPECT_TRUE(d.gateway.packets.empty());

    // the gateway link is down
    TRADEORDER o = d.Order(rb, 7, 0, 3500, 5);
    o.dwOrderNo = 5;
    o.cStatus = 'a';
    std::size_t i = d.Put(o);
    d.gateway.link = -2;
    d.host.texts.clear();
    d.core.CancelOrder(d.KeyAt(i), false);
    ASSERT_EQ(d.host.texts.size(), 1u);
    EXPECT_EQ(d.host.texts[0], "交易通讯断开, 无法撤单!  请您在交易通讯正常后再撤单");
    EXPECT_EQ(d.At(i).cStatus, 'a');
}

// An order is cancelled only through the session of the account that placed it: once that account
// left, before the cancel or while its question was open (the accounts behind it move up a row),
// nothing is sent through another account's session and the user is told.
TEST(CancelSession, OnlyThePlacingAccountsSessionCancels)
{
    // Run twice: with the placing account removed before the cancel, and with it removed by
    // host.whileAsked during the cancel question, which bCancelConfirm turns on.
    for (const bool whileAsked : {false, true}) {
        SCOPED_TRACE(whileAsked ? "left while the question was open" : "left before");
        Desk d;
        d.core.m_set.bCancelConfirm = true;
        const int c = d.market.Add('0', "rb2405");
        Session other{ITradeSession::Kind::Ctp};
        // two accounts without a number: the placer, and one logged in after it
        WORD placer = 0;
        {
            auto tAcc = TablesOf(d.core).LockAccounts();
            // After RemoveAt(0), the other account moves into row 0 where the placer was. A cancel
            // that found the placer by row would then go through the other account's session.
            const std::pair<const char*, ITradeSession*> accounts[] = {{"10001", &d.ctp}, {"10003", &other}};
            for (const auto& [investor, session] : accounts) {
                TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
                a.bBrokerType = 0x80;
                SetField(a.szInvestor, investor);
                tAcc->m_arrAccount.Add(a, session);
            }
            placer = tAcc->m_arrAccount[0].wKey;
        }
        TRADEORDER o = d.Order(c, placer, 0, 3500, 1);
        o.dwOrderNo = 5;
        o.nFrontId = 1;
        o.dwSessionId = 1;
        o.cStatus = 'a';
        const std::size_t i = d.Put(o);
        const auto leave = [&] { TablesOf(d.core).LockAccounts()->m_arrAccount.RemoveAt(0); };
        if (whileAsked)
            d.host.whileAsked = leave;
        else
            leave();
        d.core.CancelOrder(d.KeyAt(i), false);
        // Neither session may receive a cancel. The order stays 'a', and one text names the order
        // number.
        EXPECT_TRUE(other.cancelled.empty());
        EXPECT_TRUE(d.ctp.cancelled.empty());
        EXPECT_EQ(d.host.texts, std::vector<std::string>{"委托号: 5\r\n\r\n下单帐户未登录, 无法撤单!"});
        EXPECT_EQ(d.At(i).cStatus, 'a');
    }
}

// Status 'f' follows a cancel already sent, so a second non-quiet cancel asks first, and the
// queued answer 2 declines it. A quiet cancel neither asks nor sends. The third call, with no
// answer queued, sends the packet.
TEST_F(OrderSend, SecondCancelAsksFirst)
{
    TRADEORDER o = d.Order(rb, 7, 0, 3500, 5);
    o.dwOrderNo = 31;
    o.cStatus = 'f';
    std::size_t i = d.Put(o);
    d.host.answers = {2};
    d.core.CancelOrder(d.KeyAt(i), false);
    ASSERT_EQ(d.host.questions.size(), 1u);
    EXPECT_NE(d.host.questions[0].find("委托号: 31"), std::string::npos);
    EXPECT_TRUE(d.gateway.packets.empty());
    d.core.CancelOrder(d.KeyAt(i), true); // quiet: no question, nothing sent
    EXPECT_EQ(d.host.questions.size(), 1u);
    EXPECT_TRUE(d.gateway.packets.empty());
    d.core.CancelOrder(d.KeyAt(i), false); // confirmed
    EXPECT_EQ(d.gateway.packets.size(), 1u);
}

TEST_F(OrderSend, CancelHeldWhileTheExchangeIsClosedGoesOutWhenItOpens)
{
    TRADEORDER o = d.Order(rb, 7, 0, 3500, 5);
    o.dwOrderNo = 40;
    o.cStatus = 'a';
    std::size_t i = d.Put(o);
    // State 9 holds the cancel itself, marked cCancelHeld 'h'. State 4 plus ResumeExchangeOrders
    // sends the cancel packet, sets 'f' and clears the mark.
    d.core.SetExchangeState(0, 9);
    d.core.CancelOrder(d.KeyAt(i), false);
    EXPECT_EQ(d.At(i).cCancelHeld, 'h');
    EXPECT_TRUE(d.gateway.packets.empty());
    d.core.SetExchangeState(0, 4);
    d.core.ResumeExchangeOrders('0');
    ASSERT_EQ(d.gateway.packets.size(), 1u);
    EXPECT_EQ(Le<WORD>(d.gateway.packets[0], 0), 0x0900);
    EXPECT_EQ(d.At(i).cStatus, 'f');
    EXPECT_EQ(d.At(i).cCancelHeld, 0);
}

// Distance stops print relative to the fill price with two decimals. Absolute stops print as
// prices with the order's bDecimals (0 here). Passing true adds the same-lots reverse-open remark,
// and order number 15 is appended.
TEST_F(OrderSend, ConfirmTexts)
{
    TRADEACCOUNT a;
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        a = tAcc->m_arrAccount[acc];
    }
    TRADEORDER o = d.Order(rb, 7, 0, 3500, 2);
    o.bCond = CF_DISTANCE | CF_STOPLOSS | CF_TAKEPROFIT;
    o.dStopLossDist = -5;
    o.dTakeProfitDist = 10;
    EXPECT_EQ(OrderQuestionText(o, &a, false, {}),
              "客户: 10001 acc\r\n合约: rb2405\r\n操作: 买、开仓、投机\r\n价格: 3500.00\r\n手数: 2"
              "\r\n当买价<=成交价-5.00时, 止损\r\n当买价>=成交价+10.00时, 止盈");

    TRADEORDER c = d.Order(rb, 7, OF_SELL | OF_CLOSE | OF_HEDGE, 3500, 1);
    c.bDecimals = 0;
    c.bCond = CF_STOPLOSS | CF_TAKEPROFIT;
    c.dStopLoss = 3600;
    c.dTakeProfit = 3400;
    c.dwOrderNo = 15;
    EXPECT_EQ(OrderQuestionText(c, &a, true, {}),
              "客户: 10001 acc\r\n合约: rb2405\r\n操作: 卖、平仓、保值\r\n价格: 3500\r\n手数: 1"
              "      并且相同手数反手开仓\r\n止损价: 3600    止盈价: 3400 委托号:15");

    // several accounts: one line per account of the batch with its lots
    TRADEQUESTION batch = OrderQuestion(TradeQuestion::SendBatchOrder, c, nullptr);
    // WordQuestion puts the contract, operation, price and stops once, then one account-and-lots
    // line per batch entry.
    batch.batch = {{"10001", 3}, {"20002", 5}};
    const QUESTIONWORDS w = WordQuestion(batch);
    EXPECT_EQ(w.title, "Velmar多帐户批量下单确认");
    EXPECT_EQ(w.text, "合约: rb2405   操作: 卖、平仓、保值\r\n价格: 3500\r\n止损价: 3600    止盈价: 3400"
                      "\r\n帐户: 10001  手数: 3\r\n帐户: 20002  手数: 5 委托号:15");
    EXPECT_EQ(w.button, "确认");
}

} // namespace

// The link's answer decides: a packet the link refused leaves no order marked sent, and a cancel
// that did not go out leaves the order working; the user is told either way.
TEST_F(OrderSend, RefusedSendIsNotMarkedSent)
{
    // With refuseSend the gateway rejects the packet: the order is removed instead of marked 'g',
    // and the failure message carries the link-down text.
    d.gateway.refuseSend = true;
    std::size_t i = d.Put(d.Order(rb, 7, 0, 3500, 2));
    EXPECT_FALSE(d.core.SendOrder(i));
    EXPECT_EQ(d.Orders(), 0u);
    ASSERT_FALSE(d.host.messages.empty());
    EXPECT_EQ(d.host.messages.back().rfind("报单失败", 0), 0u);
    EXPECT_NE(d.host.messages.back().find("交易通讯断开"), std::string::npos);
}

TEST_F(OrderSend, CancelThatDidNotGoOutLeavesTheOrderWorking)
{
    struct Case {
        const char* what;
        bool ctp;
    } cases[] = {{"gateway link refuses the packet", false}, {"CTP API refuses the request", true}};
    // The gateway path (account without the ctp flag) and the ctp path (cancelResult -1) are each
    // tried. In both, the order keeps OrderStatus::Queued and the last message starts with the
    // cancel-failure text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk e;
        int k = e.market.Add('0', "rb2405");
        e.AddAccount(7, c.ctp);
        TRADEORDER o = e.Order(k, 7, 0, 3500, 2);
        o.dwOrderNo = 5;
        o.dwSessionId = 3;
        o.cStatus = OrderStatus::Queued;
        std::size_t i = e.Put(o);
        e.gateway.refuseSend = true;
        e.ctp.cancelResult = -1;
        e.core.CancelOrder(e.KeyAt(i), false);
        EXPECT_EQ(e.At(i).cStatus, OrderStatus::Queued);
        ASSERT_FALSE(e.host.messages.empty());
        EXPECT_EQ(e.host.messages.back().rfind("撤单失败", 0), 0u);
    }
}
