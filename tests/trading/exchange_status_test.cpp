// Exchange states: an order held while an exchange takes none goes out when it opens, from the
// gateway's status packets and from CTP instrument status alike; the night filter, the repeats
// and the debounce; the trading day's lists cleared before the session opens.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "trading/CtpRows.h"
#include "trading/GatewayDispatch.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace tfake;

namespace {

// Local time (Shanghai) of a day in seconds.
DWORD At(int hh, int mm)
{
    // Builds a local time on one fixed day with std::mktime. tm_isdst = -1 lets the library decide
    // on daylight saving, and tm_mon counts from 0.
    std::tm tm{};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 10;
    tm.tm_mday = 15;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_isdst = -1;
    return static_cast<DWORD>(std::mktime(&tm));
}

// Builds an 8-byte gateway packet: a 2-byte type, a 4-byte length equal to the whole packet, then
// the exchange index and its new state. Fields are copied in host byte order.
std::vector<uint8_t> StatusPacket(BYTE exchange, BYTE state)
{
    std::vector<uint8_t> p(8, 0);
    WORD type = 0x8280;
    DWORD len = 8;
    std::memcpy(&p[0], &type, 2);
    std::memcpy(&p[2], &len, 4);
    p[6] = exchange;
    p[7] = state;
    return p;
}

// Holds a desk with two contracts, rb2405 on market '0' and m2405 on market '1'. rb and m are the
// indexes Add returns, and they are passed to Place as contract numbers. Members initialise in
// declaration order, so d exists before its market gets the contracts and before disp is built on
// d.core.
struct ExchangeStatus : ::testing::Test {
    Desk d;
    int rb = d.market.Add('0', "rb2405");
    int m = d.market.Add('1', "m2405");
    CGatewayConn conn;
    CGatewayDispatch disp{d.core};
    WORD acc = 0;

    // The clock starts at 09:00. Account 7 is bound to conn so that packets handed to Deliver
    // count as its reports. Account 8 is the one whose orders Place sends.
    void SetUp() override
    {
        d.host.now = At(9, 0);
        // the link whose reports arrive, and the account whose orders go out
        TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
        a.wId = 7;
        SetField(a.szInvestor, "10001");
        {
            // The braces end the lock on the account table before AddAccount runs.
            auto tAcc = TablesOf(d.core).LockAccounts();
            tAcc->m_arrAccount.Add(a, &conn);
        }
        acc = d.AddAccount(8, false, "10002");
    }
    void Deliver(const std::vector<uint8_t>& p)
    {
        GWHOLDER h;
        h.packet = p;
        // 7u << 16 puts 7, the wId of the account bound to conn, in the upper 16 bits of the link
        // argument.
        disp.OnTradePacket(7u << 16, h);
    }
    std::size_t Place(int contract)
    {
        // Stores the order through d.Put and sends it at once, returning its index for d.At and
        // d.KeyAt.
        std::size_t i = d.Put(d.Order(contract, 8, 0, 3500, 2));
        d.core.SendOrder(i);
        return i;
    }
};

TEST_F(ExchangeStatus, OrderHeldWhileClosedIsSentWhenTheGatewaySaysTheExchangeOpened)
{
    // State 5 for exchange 0 arrives before the order, so SendOrder holds it and no packet reaches
    // the gateway.
    Deliver(StatusPacket(0, 5));
    std::size_t i = Place(rb);
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::Held);
    EXPECT_TRUE(d.gateway.packets.empty());

    // The clock moves 60 s so that the next state lies outside the windows exercised in
    // NightFilterRepeatsAndDebounce.
    d.host.now += 60;
    Deliver(StatusPacket(0, 8));
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::Sent);
    ASSERT_EQ(d.gateway.packets.size(), 1u);
    ASSERT_FALSE(d.host.messages.empty());
    EXPECT_EQ(d.host.messages.back(), "上期所 节开盘");
}

TEST_F(ExchangeStatus, OrderHeldWhileClosedIsSentWhenCtpSaysTheExchangeOpened)
{
    CCtpRows rows(d.core);
    // EnterTime is formatted from the fake clock, so the record's time matches d.host.now. The
    // second argument is ten minutes earlier.
    auto status = [&](const char* exchange, char s) {
        CThostFtdcInstrumentStatusField f{};
        std::strcpy(f.ExchangeID, exchange);
        std::time_t tt = d.host.now;
        std::tm tm{};
        localtime_r(&tt, &tm);
        std::snprintf(f.EnterTime, sizeof f.EnterTime, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        f.InstrumentStatus = s;
        rows.OnCtpInstrumentStatus(f, d.host.now - 600);
    };
    status("DCE", '5'); // call-auction entry closed
    std::size_t i = Place(m);
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::Held);
    d.host.now += 30;
    status("DCE", '2'); // continuous trading
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::Sent);
    EXPECT_EQ(d.gateway.packets.size(), 1u);
    // After CTP status '2' for DCE, exchange 1 stores state 8, the same state that released the
    // held order in the gateway test.
    EXPECT_EQ(d.core.GetExchangeState(1), 8);
}

TEST_F(ExchangeStatus, HeldCancelIsRetriedWhenTheExchangeOpens)
{
    std::size_t i = Place(rb);
    {
        // Giving the order a number and a queued status makes it cancellable. The lock is released
        // before the exchange state changes.
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder[i].dwOrderNo = 41;
        tOrd->m_arrOrder[i].cStatus = OrderStatus::Queued;
    }
    Deliver(StatusPacket(0, 5));
    d.core.CancelOrder(d.KeyAt(i), true);
    // With exchange 0 closed the cancel is only marked 'h', and the packet count stays at the one
    // order sent by Place.
    EXPECT_EQ(d.At(i).cCancelHeld, 'h');
    EXPECT_EQ(d.gateway.packets.size(), 1u);
    d.host.now += 60;
    Deliver(StatusPacket(0, 4));
    ASSERT_EQ(d.gateway.packets.size(), 2u);
    EXPECT_EQ(d.At(i).cStatus, OrderStatus::CancelSent);
    EXPECT_EQ(d.At(i).cCancelHeld, 0);
}

// Each case starts a fresh desk whose exchange 2 state was set ago seconds (or 100) before the
// check time. It then offers a new state from source 0, the gateway, or 1, the quote side. A taken
// state must be stored and shown as one message. A quote-side message must contain " 行情已变化!".
TEST_F(ExchangeStatus, NightFilterRepeatsAndDebounce)
{
    struct Case {
        const char* what;
        int hh, mm;
        BYTE before; // state already stored (100 s earlier unless `recent`)
        bool recent; // the stored state changed `ago` seconds before
        int ago;
        BYTE state;
        int source;
        bool taken;
    } cases[] = {
        {"state 5 at 23:00 is ignored", 23, 0, 9, false, 0, 5, 0, false},
        {"state 8 at 23:00 is taken", 23, 0, 9, false, 0, 8, 0, true},
        {"state 4 at 03:00 is taken", 3, 0, 9, false, 0, 4, 0, true},
        {"the same state again is ignored", 10, 0, 8, false, 0, 8, 0, false},
        {"quote side within 20 s of the last change", 10, 0, 9, true, 19, 8, 1, false},
        {"quote side after 20 s", 10, 0, 9, true, 20, 8, 1, true},
        {"gateway within 10 s of an opening", 10, 0, 8, true, 9, 9, 0, false},
        {"gateway 10 s after an opening", 10, 0, 8, true, 10, 9, 0, true},
        {"gateway soon after a closing", 10, 0, 9, true, 1, 8, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk e;
        // SetExchangeState runs at the earlier moment, and the clock is moved to the check time
        // only afterwards, so the age of the stored state is exactly ago or 100 s.
        e.host.now = At(c.hh, c.mm) - (c.recent ? c.ago : 100);
        e.core.SetExchangeState(2, c.before);
        e.host.now = At(c.hh, c.mm);
        e.host.messages.clear();
        EXPECT_EQ(e.core.ShowExchangeStatus(2, c.state, c.source), c.taken);
        EXPECT_EQ(e.core.GetExchangeState(2), c.taken ? c.state : c.before);
        EXPECT_EQ(e.host.messages.size(), c.taken ? 1u : 0u);
        if (c.taken && c.source == 1) {
            EXPECT_NE(e.host.messages[0].find(" 行情已变化!"), std::string::npos);
        }
    }
}

TEST_F(ExchangeStatus, StatesBeforeTheOpeningStartANewDaysLists)
{
    std::size_t i = Place(rb);
    ASSERT_EQ(d.Orders(), 1u);
    (void)i;
    // SetTradingDay marks a new day whose lists are still to be cleared. State 8 keeps the order
    // list, while state 1 empties it.
    d.core.SetTradingDay(20231116); // a new trading day whose lists were not cleared yet
    d.host.now += 100;
    Deliver(StatusPacket(0, 8)); // an opening keeps the lists
    EXPECT_EQ(d.Orders(), 1u);
    d.host.now += 100;
    Deliver(StatusPacket(0, 1)); // initialising: the new day starts empty
    EXPECT_EQ(d.Orders(), 0u);
}

} // namespace
