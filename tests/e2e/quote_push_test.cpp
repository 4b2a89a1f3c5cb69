// Push records against tables built from the station's init answer: tick flags, inner/outer split,
// big-order thresholds, and packets that stop at a bad record.
#include "market/MarketData.h"
#include "market/QuotePush.h"
#include "program/ProgramLookups.h"
#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "sim/station/SimMarket.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Rec {
    BYTE flags;
    BYTE market;
    SHORT index;
    std::vector<std::pair<int, LONG>> values; // mask bit, value
};

std::string Push(const std::vector<Rec>& stocks, const std::vector<Rec>& futures = {})
{
    std::string p(6, '\0');
    bvwire::PutU16(&p[0], 0x0500);
    bvwire::PutU16(&p[2], static_cast<WORD>(stocks.size()));
    bvwire::PutU16(&p[4], static_cast<WORD>(futures.size()));
    for (const auto* list : {&stocks, &futures}) {
        for (const Rec& r : *list) {
            p.push_back(static_cast<char>(r.flags));
            p.push_back(static_cast<char>(r.market));
            bvwire::AppendU16(p, static_cast<WORD>(r.index));
            DWORD mask = 0;
            for (auto& [bit, v] : r.values)
                mask |= 1u << bit;
            bvwire::AppendU32(p, mask);
            for (int bit = 0; bit < 32; ++bit)
                for (auto& [b, v] : r.values)
                    if (b == bit)
                        bvwire::AppendU32(p, static_cast<DWORD>(v));
        }
    }
    return p;
}

bool Apply(const std::string& p) { return ApplyQuotePush(reinterpret_cast<const BYTE*>(p.data()), p.size()); }

class QuotePush : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::CSimMarket m;
        std::string s = m.BuildStockInit(), f = m.BuildFuturesInit();
        auto set = std::make_unique<StockTableSet>();
        ASSERT_TRUE(BuildStockTables(reinterpret_cast<const BYTE*>(s.data()), s.size(), *set));
        InstallStockTables(std::move(set));
        auto qh = std::make_unique<FuturesTableSet>();
        ASSERT_TRUE(BuildFuturesTables(reinterpret_cast<const BYTE*>(f.data()), f.size(), *qh));
        InstallFuturesTables(std::move(qh));
        MarketData().Push().nBigDealLevel = 0;
    }
    void TearDown() override { FreeSecurityTables(); }
    bvtest::TempProgramDir dir;
};

// last 8, volume 9, amount 10, bid 11, ask 17; bits are slot - 4
Rec Quote(BYTE flags, SHORT index, LONG last, LONG vol, LONG bid, LONG ask, LONG amount = 0)
{
    return {flags, 0x11, index, {{4, last}, {5, vol}, {6, amount}, {7, bid}, {13, ask}}};
}

} // namespace

TEST_F(QuotePush, IncrementalTicksSplitVolumeByWhereTheDealWas)
{
    struct Case {
        LONG bid0, ask0, last1;
        DWORD inner, outer;
        WORD tickBits; // up/down and side
    } cases[] = {
        {1000, 1000, 1000, 50, 50, 0x00}, // equal bid and ask: half split, price unchanged
        {999, 1001, 1000, 50, 50, 0x00},  // between bid and ask: half split
        {999, 1001, 999, 100, 0, 0x14},   // at the bid: inner, down
        {999, 1001, 1001, 0, 100, 0x22},  // at the ask: outer, up
        {999, 0, 1005, 50, 50, 0x02},     // no ask: above the bid splits
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(Apply(Push({Quote(1, 2, 1000, 500, c.bid0, c.ask0)})));
        STOCKHQ& hq = Securities().pStockHq[2];
        DWORD in0 = hq.Slot(3), out0 = hq.Slot(2);
        ASSERT_TRUE(Apply(Push({Quote(0, 2, c.last1, 600, c.bid0, c.ask0)})));
        EXPECT_EQ(hq.Slot(3) - in0, c.inner) << c.last1;
        EXPECT_EQ(hq.Slot(2) - out0, c.outer) << c.last1;
        EXPECT_EQ(hq.Slot(4), 100u);
        EXPECT_EQ(hq.wTick & 0x37, c.tickBits | 1) << c.last1;
    }
}

TEST_F(QuotePush, FullRecordZeroesWhatItDoesNotCarry)
{
    Securities().pStockHq[1].Slot(2) = 77;
    Securities().pStockHq[1].Slot(20) = 5;
    ASSERT_TRUE(Apply(Push({Quote(1, 1, 1000, 10, 999, 1001)})));
    EXPECT_EQ(Securities().pStockHq[1].Slot(2), 0u);
    EXPECT_EQ(Securities().pStockHq[1].Slot(20), 0u);
    EXPECT_EQ(Securities().pStockHq[1].Slot(8), 1000u);
}

TEST_F(QuotePush, BigOrdersCountOnlyAboveTheThreshold)
{
    // a share's record counts shares; a deal must be above 100 hands, and its amount (ten thousands of
    // yuan) above the level's
    const LONG unit = GetSessionWordB(0x11);
    ASSERT_GT(unit, 1);
    struct Case {
        BYTE level;
        LONG shares;
        double yuan;      // the deal's price
        LONG amountDelta; // the record's amount growth (ten thousands)
        WORD count;
        float amount; // what the side's sum takes
    } cases[] = {
        {0, 10000, 1000, 0, 0, 0},    // exactly 100 hands never counts
        {0, 10100, 1000, 0, 1, 1010}, // 101 hands at 1000 yuan: 1010 ten thousands
        {0, 2300, 50, 0, 0, 0},       // 23 hands, 11.5 ten thousands: no big order
        {0, 25000, 20, 0, 0, 0},      // 50 ten thousands: not above the level
        {0, 25100, 20, 0, 1, 50.2f},  // above it
        {1, 25100, 20, 0, 0, 0},      // below 100 ten thousands
        {5, 49900, 10, 50, 0, 0},     // the volume rule needs 500 hands
        {5, 50000, 10, 50, 1, 50},    // then the record's amount growth counts
        {6, 500000, 1000, 0, 0, 0},   // off
    };
    for (const Case& c : cases) {
        SetUp();
        MarketData().Push().nBigDealLevel = c.level;
        // the deal takes the ask
        const auto price = static_cast<LONG>(c.yuan * unit);
        ASSERT_TRUE(Apply(Push({Quote(1, 3, price - 1, 100000, price - 2, price, 1000)})));
        ASSERT_TRUE(Apply(Push({Quote(0, 3, price, 100000 + c.shares, price - 2, price, 1000 + c.amountDelta)})));
        const STOCKHQ& hq = Securities().pStockHq[3];
        EXPECT_EQ(hq.wAskBigCount, c.count) << int(c.level) << " " << c.shares;
        EXPECT_NEAR(hq.fAskBigAmount, c.amount, 0.01) << int(c.level) << " " << c.shares;
        EXPECT_EQ(hq.fAskBigVolume, c.count ? static_cast<float>(c.shares) : 0.0f);
    }
}

TEST_F(QuotePush, BadRecordStopsThePacketKeepingEarlierRecords)
{
    WORD stamp = MarketData().Push().wPushStamp;
    // second record's index lies beyond the first exchange's part
    EXPECT_FALSE(Apply(Push({Quote(1, 0, 1234, 10, 1, 2), Quote(1, 999, 1, 1, 1, 1)})));
    EXPECT_EQ(Securities().pStockHq[0].Slot(8), 1234u);
    EXPECT_EQ(MarketData().Push().wPushStamp, stamp); // no notification, no new stamp
    // a record cut short
    std::string p = Push({Quote(1, 1, 4321, 10, 1, 2)});
    EXPECT_FALSE(Apply(p.substr(0, p.size() - 2)));
    EXPECT_EQ(Securities().pStockHq[1].Slot(8), 0u);
    // a futures contract beyond the table, a stock market byte in the futures part
    EXPECT_FALSE(Apply(Push({}, {{1, 48, static_cast<SHORT>(Securities().nQhCount), {{4, 1}}}})));
    EXPECT_FALSE(Apply(Push({}, {{1, 0x11, 0, {{4, 1}}}})));
    // the stamp skips 0
    MarketData().Push().wPushStamp = 0xFFFF;
    EXPECT_TRUE(Apply(Push({Quote(1, 4, 1, 1, 1, 1)})));
    EXPECT_EQ(MarketData().Push().wPushStamp, 1);
}

namespace {

// a subscriber that keeps the notices it got
struct NoticeLog : IQuoteSubscriber {
    NoticeLog() { MarketData().Subscribe(this); }
    ~NoticeLog() override { MarketData().Unsubscribe(this); }
    void OnQuotesChanged(const CQuoteChanges& c, SecurityTableViews&) override
    {
        notices.push_back(c);
        if (onNotice)
            onNotice();
    }
    TOKEN32 SubscriberToken() const override { return token; }
    void OnMarketAnswer(const CBvEvent& ev) override { answers.push_back(ev.strPacket); }
    std::vector<CQuoteChanges> notices;
    std::vector<std::string> answers;
    TOKEN32 token = 0;
    std::function<void()> onNotice;
};

bool ApplyThroughService(const std::string& p)
{
    return MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size());
}

} // namespace

TEST_F(QuotePush, TheServiceTellsItsSubscribersWhichSecuritiesEachWholePushChanged)
{
    // the install marked everything: a first notice clears that
    NoticeLog log;
    ASSERT_TRUE(ApplyThroughService(Push({})));
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_TRUE(log.notices[0].All());

    // stocks by their place in the whole stock table (the second exchange after the first), contracts by index
    const int second = Securities().nShCount + 2;
    ASSERT_TRUE(ApplyThroughService(
        Push({Quote(0, 5, 1000, 10, 999, 1001), {0, 0x21, 2, {{4, 2000}}}}, {{0, 48, 3, {{4, 1}}}})));
    ASSERT_EQ(log.notices.size(), 2u);
    const CQuoteChanges& c = log.notices[1];
    EXPECT_FALSE(c.All());
    struct Case {
        const char* what;
        bool stock;
        int index;
        bool changed;
    } const cases[] = {
        {"first-exchange stock named", true, 5, true},
        {"second-exchange stock named", true, second, true},
        {"contract named", false, 3, true},
        {"stock not named", true, 4, false},
        {"second exchange's index as a first's", true, 2, false},
        {"contract not named", false, 5, false},
        {"beyond every table", true, 1 << 20, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.stock ? c.Stock(k.index) : c.Contract(k.index), k.changed) << k.what;

    // a packet refused after its first record tells nobody; the record it applied comes with the next notice
    EXPECT_FALSE(ApplyThroughService(Push({Quote(0, 7, 1500, 20, 1, 2), Quote(1, 999, 1, 1, 1, 1)})));
    EXPECT_EQ(log.notices.size(), 2u);
    ASSERT_TRUE(ApplyThroughService(Push({Quote(0, 8, 1600, 30, 1, 2)})));
    ASSERT_EQ(log.notices.size(), 3u);
    EXPECT_TRUE(log.notices[2].Stock(7));
    EXPECT_TRUE(log.notices[2].Stock(8));
    EXPECT_FALSE(log.notices[2].Stock(5)) << "the changes of a notice are not told again";

    // new tables: the next notice names everything
    SetUp();
    ASSERT_TRUE(ApplyThroughService(Push({Quote(0, 8, 1700, 40, 1, 2)})));
    ASSERT_EQ(log.notices.size(), 4u);
    EXPECT_TRUE(log.notices[3].All());
}

TEST_F(QuotePush, SubscribersAreToldInTheirTurnMayLeaveMeanwhileAndAnswersFindTheirsByToken)
{
    // one subscribed for the turn after the others (the frame's alerts after the pages) comes last
    std::vector<std::string> order;
    NoticeLog late, early;
    MarketData().Subscribe(&late, CMarketData::Turn::AfterOthers);
    late.onNotice = [&] { order.push_back("late"); };
    early.onNotice = [&] { order.push_back("early"); };
    ASSERT_TRUE(ApplyThroughService(Push({Quote(0, 1, 999, 9, 1, 2)})));
    EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));
    late.onNotice = early.onNotice = nullptr;

    NoticeLog first;
    auto second = std::make_unique<NoticeLog>();
    NoticeLog third;
    // the first closes the second (a page closing another as it takes a push)
    first.onNotice = [&] { second.reset(); };
    ASSERT_TRUE(ApplyThroughService(Push({Quote(0, 1, 1000, 10, 1, 2)})));
    EXPECT_EQ(first.notices.size(), 1u);
    EXPECT_EQ(third.notices.size(), 1u);
    first.onNotice = nullptr;
    ASSERT_TRUE(ApplyThroughService(Push({Quote(0, 1, 1001, 11, 1, 2)})));
    EXPECT_EQ(third.notices.size(), 2u);

    // an answer goes to the subscriber whose token its request carried; a token nobody holds finds nothing
    first.token = 0x5001;
    third.token = 0x5002;
    CBvEvent ev;
    ev.strPacket = "answer";
    EXPECT_TRUE(MarketData().DeliverAnswer(0x5002, ev));
    EXPECT_TRUE(first.answers.empty());
    EXPECT_EQ(third.answers, std::vector<std::string>{"answer"});
    EXPECT_FALSE(MarketData().DeliverAnswer(0x5003, ev));
    EXPECT_FALSE(MarketData().DeliverAnswer(0, ev)) << "0: the request named no view";
}
