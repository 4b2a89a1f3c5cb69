// The trading-state watch of the quote push: a contract that trades outside its exchange's breaks
// marks the exchange as trading, and the trade bar says so once (" 行情已变化!").
#include "tests/trading/support/TradeCoreAccess.h"
#include "market/MarketData.h"
#include "platform/core/Clock.h"
#include "comm/BvWire.h"
#include "market/QuotePush.h"
#include "support/TradeFrame.h"

#include <ctime>

namespace {

using bvtest::WaitFor;

// local time of Friday 2026-12-11 at h:m:s
std::time_t At(int h, int m, int s = 0)
{
    // The date is fixed so that every case runs on the same weekday; tm_isdst of -1 lets mktime
    // decide daylight saving itself.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 11;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(ExchangeWatch, ATickWithANewVolumeOutsideTheBreaksNotesItsExchange)
{
    struct Case {
        const char* what;
        bool watch;
        BYTE market;
        DWORD oldVol, newVol;
        std::time_t tick, now;
        BYTE noted;
    } cases[] = {
        {"morning session", true, 48, 10, 12, At(10, 0), At(10, 0, 30), 0x01},
        {"the morning break", true, 48, 10, 12, At(10, 20), At(10, 20), 0},
        {"the break's last second", true, 49, 10, 12, At(10, 29), At(10, 29), 0},
        {"just after it", true, 49, 10, 12, At(10, 29, 1), At(10, 29, 1), 0x02},
        {"the financial exchange trades at 10:20", true, 53, 10, 12, At(10, 20), At(10, 20), 0x08},
        {"its own break before the open", true, 53, 10, 12, At(9, 12), At(9, 12), 0},
        {"lunch for both", true, 53, 10, 12, At(12, 0), At(12, 0), 0},
        {"energy and its market share an index", true, 51, 10, 12, At(14, 0), At(14, 0), 0x10},
        {"", true, 52, 10, 12, At(21, 30), At(21, 30), 0x10},
        {"a tick two minutes old", true, 50, 10, 12, At(14, 0), At(14, 2, 1), 0},
        {"a tick within two minutes", true, 50, 10, 12, At(14, 0), At(14, 2), 0x04},
        {"a tick from the future", true, 50, 10, 12, At(14, 2, 1), At(14, 0), 0},
        {"no volume before", true, 48, 0, 12, At(10, 0), At(10, 0), 0},
        {"the same volume", true, 48, 12, 12, At(10, 0), At(10, 0), 0},
        {"a market of no exchange", true, 55, 10, 12, At(10, 0), At(10, 0), 0},
        {"the watch off", false, 48, 10, 12, At(10, 0), At(10, 0), 0},
    };
    // Each row starts from an empty note set, because the take on the next line returns the notes
    // and clears them.
    for (const Case& c : cases) {
        TakeTradingExchanges();
        // The watch flag is read by WatchContractTick, so it is set before the call. The "the
        // watch off" row shows that nothing is noted while it is false.
        MarketData().Push().bTradeStateWatch = c.watch;
        // The tick's time is cast to DWORD, as the push carries it, while now stays a time_t. This
        // is how the stale and future rows differ by one second around the two-minute edge.
        WatchContractTick(MarketData().Push(), c.market, c.oldVol, c.newVol, static_cast<DWORD>(c.tick), c.now);
        EXPECT_EQ(TakeTradingExchanges(), c.noted) << c.what << " market " << int(c.market);
    }
    // The watch is left off after the table, and a second take must then come back as 0.
    MarketData().Push().bTradeStateWatch = false;
    EXPECT_EQ(TakeTradingExchanges(), 0) << "the notes go with the first take";
}

class DeskExchangeWatch : public tradeui::TradeFrame {
protected:
    // an incremental push of one contract: its volume and its last deal's time
    static std::string Push(int contract, DWORD volume, DWORD time)
    {
        // The packet is a 6-byte header followed by one 16-byte record for the contract.
        std::string p(6, '\0');
        bvwire::PutU16(&p[0], 0x0500);
        bvwire::PutU16(&p[4], 1);
        std::string r(16, '\0');
        // The record carries the first byte of the contract's key and, next to it, the contract's
        // index.
        r[1] = static_cast<char>(Securities().pQhCode[contract].abKey[0]);
        bvwire::PutU16(&r[2], static_cast<WORD>(contract));
        // These flag bits are set as the record needs; volume and time follow at offsets 8 and 12.
        bvwire::PutU32(&r[4], (1u << 5) | (1u << 31));
        bvwire::PutU32(&r[8], volume);
        bvwire::PutU32(&r[12], time);
        return p + r;
    }
    std::size_t Messages(CTradeBar* bar, const std::string& part)
    {
        auto& t = TablesOf(bar->Model().Core());
        // The message table stays locked while tMsg lives, so the count is taken under the lock.
        auto tMsg = t.LockMessages();
        std::size_t n = 0;
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            n += tMsg->m_arrMessage.Oldest(i).strText.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(DeskExchangeWatch, AContractTradingOutsideTheBreaksOpensItsExchangeOnce)
{
    CTradeBar* bar = StartBar({0});
    ASSERT_NE(bar, nullptr);
    frame->ShowControlBar(bar, TRUE, FALSE);
    const BYTE market = Securities().pQhCode[0].abKey[0];
    // WatchedExchange gives a negative value when the market belongs to no exchange, which stops
    // the test here.
    const int x = WatchedExchange(market);
    ASSERT_GE(x, 0);
    CTradeCore& core = bar->Model().Core();
    // The exchange must not already be in the state checked at the end, or that check would prove
    // nothing.
    ASSERT_NE(core.GetExchangeState(static_cast<BYTE>(x)), 8);
    // whether the clock stands in a break decides what the push may say
    const std::time_t now = ClockNow();
    const bool trading = !InExchangeBreak(market, now);
    // Starting 100 above the current volume makes each push a new volume. For example, a slot of
    // 500 gives 600, 605 and 609.
    const DWORD base = Securities().pQhHq[0].Slot(9) + 100;
    for (DWORD step : {0u, 5u, 9u}) {
        station->SendPacket(Push(0, base + step, static_cast<DWORD>(now)));
        // Each push must land before the next is sent, so the three volumes arrive in order.
        ASSERT_TRUE(WaitFor([&] { return Securities().pQhHq[0].Slot(9) == base + step; }, 5000));
    }
    // The bar's messages are posted, so they are pumped before counting.
    PumpWaitingMessages();
    // Three pushes, but at most one message, because the state changes only once.
    EXPECT_EQ(Messages(bar, "节开盘 行情已变化!"), trading ? 1u : 0u) << "the same state says nothing twice";
    EXPECT_EQ(core.GetExchangeState(static_cast<BYTE>(x)) == 8, trading);
    tradeui::Shot(bar->GetWidget(), "desk_exchange_watch");
}

} // namespace
