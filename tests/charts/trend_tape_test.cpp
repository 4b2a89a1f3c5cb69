// The station's intraday tape (trading days, sessions, minutes from deals, the market's rhythm, the
// K-lines and the session tables that agree with it) and the checked reading of the stock analysis
// answers 0x0401-0x0403 and of the futures minutes with their ticks 0x8913.
#include "charts/core/TrendCore.h"
#include "comm/BvWire.h"
#include "sim/station/SimMarket.h"
#include "sim/station/Station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::time_t At(int date, int hh, int mm, int ss = 0) { return DateToTime(date) + hh * 3600 + mm * 60 + ss; }

TEST(StationTape, TradingDaysFollowTheSessionsAndANightOpensTheNextDay)
{
    // 2026-12-11 is a Friday
    struct Case {
        BYTE market;
        std::time_t now;
        int day;
    } cases[] = {
        {0x11, At(20261211, 8, 0), 20261210},  // before the open: yesterday's session is shown
        {0x11, At(20261211, 9, 30), 20261211}, // the open
        {0x11, At(20261213, 20, 0), 20261211}, // Sunday: Friday
        {48, At(20261210, 20, 59), 20261210},  // Thursday before the night session
        {48, At(20261210, 21, 0), 20261211},   // the night opens Friday's trading day
        {48, At(20261211, 1, 30), 20261211},   // after midnight, the same night
        {48, At(20261211, 21, 30), 20261214},  // Friday's night belongs to Monday
        {48, At(20261213, 12, 0), 20261214},   // and so does the weekend
        {50, At(20261211, 21, 30), 20261211},  // a market without night sessions
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::CSimTape::TradingDay(c.market, c.now), c.day) << int(c.market) << " " << c.now;
    // stocks: minute index of the record, 1..240 the minute in progress; before the open the day shown is
    // the last one, closed
    EXPECT_EQ(sim::CSimTape::MinuteIndex(0x11, At(20261211, 9, 0)), 240);
    EXPECT_EQ(sim::CSimTape::MinuteIndex(0x11, At(20261211, 9, 30, 10)), 1);
    EXPECT_EQ(sim::CSimTape::MinuteIndex(0x11, At(20261211, 13, 0, 5)), 121);
    EXPECT_EQ(sim::CSimTape::MinuteIndex(0x11, At(20261211, 16, 0)), 240);
    EXPECT_FALSE(sim::CSimTape::InSession(0x11, At(20261211, 12, 0)));
    EXPECT_TRUE(sim::CSimTape::InSession(48, At(20261211, 2, 0)));
}

TEST(StationTape, MinutesAreTheDealsAndTheMarketTradesAtItsRhythm)
{
    sim::CSimTape tape(7);
    sim::CSimTape::Security busy{0x11, 1900, 1, 100, 4, 100}, rare{0x11, 2500, 1, 100, 60, 100};
    tape.Add(1, busy);
    tape.Add(2, rare);
    const std::time_t now = At(20261211, 13, 10, 30);
    const auto minutes = tape.Minutes(1, now);
    ASSERT_EQ(minutes.size(), 131u); // 120 in the morning, 10 whole and one begun after lunch
    EXPECT_EQ(minutes.front().tTime, At(20261211, 9, 31));
    EXPECT_EQ(minutes[120].tTime, At(20261211, 13, 1));
    // each minute is made of the deals in it; the cumulative volume is theirs
    const auto& deals = tape.Deals(1, now);
    LONG vol = 0;
    for (const sim::SimDeal& d : deals) {
        EXPECT_GE(d.tTime, At(20261211, 9, 30));
        EXPECT_LE(d.tTime, now);
        vol += d.nVolume;
        EXPECT_EQ(d.nVolume % 100, 0); // shares in whole hands
    }
    EXPECT_EQ(minutes.back().nCumVolume, vol);
    EXPECT_EQ(minutes.back().nClose, deals.back().nPrice);
    for (std::size_t i = 1; i < minutes.size(); ++i)
        if (minutes[i].nVolume == 0) { // a minute without deals stays at the close before it
            EXPECT_EQ(minutes[i].nClose, minutes[i - 1].nClose);
        }
    // the busy share trades every few seconds, the rare one now and then, neither at lunch
    int busyDeals = 0, rareDeals = 0, lunch = 0;
    for (std::time_t t = At(20261211, 10, 0); t < At(20261211, 11, 0); ++t) {
        busyDeals += tape.DealDue(1, t);
        rareDeals += tape.DealDue(2, t);
    }
    for (std::time_t t = At(20261211, 11, 30); t < At(20261211, 13, 0); ++t)
        lunch += tape.DealDue(1, t);
    EXPECT_GT(busyDeals, 600);
    EXPECT_LT(busyDeals, 1200);
    EXPECT_GT(rareDeals, 20);
    EXPECT_LT(rareDeals, 120);
    EXPECT_EQ(lunch, 0);
    // a deal appended later lands in the minute in progress
    tape.Append(1, now + 5, 1950, 300, 'B');
    const auto after = tape.Minutes(1, now + 5);
    ASSERT_EQ(after.size(), minutes.size());
    EXPECT_EQ(after.back().nClose, 1950);
    EXPECT_EQ(after.back().nCumVolume, vol + 300);
    EXPECT_EQ(after.back().nBuy, minutes.back().nBuy + 300);
}

TEST(StationTape, QuotesKLinesAndSessionTablesAgreeWithTheTape)
{
    sim::StationConfig cfg;
    cfg.nPushMs = 0;
    cfg.market.tNow = At(20261211, 10, 0, 40);
    sim::CSimStation station(cfg);
    sim::CSimMarket& m = station.Market();
    // the session tables are dated by the tape's trading day
    const std::string init = m.BuildStockInit();
    EXPECT_EQ(bvwire::GetU32(&init[14]), 20261211u);
    EXPECT_EQ(bvwire::GetU32(&init[138]), 20261211u);
    for (int i : {1, 2, 3}) {
        const sim::SimQuote& q = m.Stocks()[static_cast<std::size_t>(i)].q;
        const int id = sim::CSimMarket::StockId(i);
        const sim::SimDaySummary d = m.Tape().Summary(id, m.Now());
        // units: volume in shares, amount in ten thousands of yuan, rounded
        EXPECT_EQ(q.nLast, d.nLast);
        EXPECT_EQ(q.nVolume, d.nVolume);
        const LONG unit = sim::CSimMarket::StockUnit(m.Stocks()[static_cast<std::size_t>(i)]);
        const double yuan = static_cast<double>(d.nValue) / unit;
        EXPECT_LE(std::fabs(q.nAmount * 10000.0 - yuan), 5000.0) << yuan;
        // the one-minute K-lines of the day are the tape's minutes, in hands
        const auto bars = station.KLineSeries(false, i, 0x10, 0);
        const auto mins = m.Tape().Minutes(id, m.Now());
        ASSERT_GE(bars.size(), mins.size());
        const std::size_t off = bars.size() - mins.size();
        for (std::size_t k = 0; k < mins.size(); ++k) {
            ASSERT_EQ(bars[off + k].nTime, mins[k].tTime);
            ASSERT_EQ(bars[off + k].nClose, mins[k].nClose);
            ASSERT_EQ(bars[off + k].nVolume, mins[k].nVolume / 100);
        }
        // the day before closed at the previous close, and today's day bar is the tape's day
        const auto days = station.KLineSeries(false, i, 0x90, 0);
        ASSERT_GE(days.size(), 2u);
        EXPECT_EQ(TimeToDate(days.back().nTime), 20261211);
        EXPECT_EQ(days[days.size() - 2].nClose, q.nPrevClose);
        EXPECT_EQ(days.back().nVolume, d.nVolume / 100);
        EXPECT_EQ(bars[off - 1].nClose, q.nPrevClose);
        // every earlier day's minutes end at that day's close
        for (std::size_t k = 1; k < off; ++k)
            if (TimeToDate(bars[k].nTime) != TimeToDate(bars[k - 1].nTime)) {
                const int date = TimeToDate(bars[k - 1].nTime);
                const auto day = std::find_if(days.begin(), days.end(),
                                              [&](const sim::SimBar& b) { return TimeToDate(b.nTime) == date; });
                ASSERT_NE(day, days.end());
                EXPECT_EQ(bars[k - 1].nClose, day->nClose) << date;
                EXPECT_EQ(bars[k].nOpen, std::next(day)->nOpen) << date;
            }
    }
}

// a packet of a minute answer: head, count, then the given bytes
std::string Answer(WORD type, int count, std::size_t body)
{
    std::string a(12, '\0');
    bvwire::PutU16(&a[0], type);
    bvwire::PutU16(&a[8], 42);
    bvwire::PutU16(&a[10], static_cast<WORD>(count));
    a.append(body, '\x01');
    return a;
}

TEST(TrendAnswers, WholeAnswersAreReadAndMalformedOnesDropped)
{
    const std::size_t ticks = kAnswerTicks * sizeof(TICKRECORD);
    MinuteAnswer m;
    std::string why;
    ASSERT_TRUE(ParseMinuteAnswer(reinterpret_cast<const BYTE*>(Answer(0x0401, 3, ticks + 24).data()), 12 + ticks + 24,
                                  m, &why));
    EXPECT_EQ(m.wSerial, 42);
    EXPECT_EQ(m.aTicks.size(), 11u);
    EXPECT_EQ(m.aPrice.size(), 3u);
    ASSERT_TRUE(ParseMinuteAnswer(reinterpret_cast<const BYTE*>(Answer(0x0403, 2, ticks + 32).data()), 12 + ticks + 32,
                                  m, &why));
    EXPECT_EQ(m.aBuy.size(), 2u);
    ASSERT_TRUE(ParseMinuteAnswer(reinterpret_cast<const BYTE*>(Answer(0x0402, 2, 16).data()), 28, m, &why));
    EXPECT_EQ(m.aSell.size(), 2u);

    struct Bad {
        const char* name;
        std::string packet;
    } bad[] = {
        {"head cut", Answer(0x0401, 0, 0).substr(0, 11)},
        {"another type", Answer(0x0404, 0, ticks)},
        {"negative count", Answer(0x0401, -1, ticks)},
        {"more minutes than a day", Answer(0x0402, 1441, 1441 * 8)},
        {"ticks cut", Answer(0x0401, 0, ticks - 1)},
        {"records cut", Answer(0x0401, 3, ticks + 23)},
        {"four-field records cut", Answer(0x0403, 2, ticks + 31)},
    };
    MinuteAnswer held = m;
    for (const Bad& b : bad) {
        why.clear();
        EXPECT_FALSE(ParseMinuteAnswer(reinterpret_cast<const BYTE*>(b.packet.data()), b.packet.size(), m, &why))
            << b.name;
        EXPECT_FALSE(why.empty()) << b.name;
        EXPECT_EQ(m.aSell, held.aSell) << b.name; // nothing changed
    }

    // 0x8913: bars, volume, amount, tick count, ticks
    auto futures = [](int bars, int tickCount, int ticksSent) {
        std::string a = Answer(0x8913, bars, static_cast<std::size_t>(bars) * 28 + 8);
        a.append(2, '\0');
        bvwire::PutU16(&a[12 + 28 * bars + 8], static_cast<WORD>(tickCount));
        a.append(static_cast<std::size_t>(ticksSent) * sizeof(TICKRECORD), '\x02');
        return a;
    };
    MinuteTickAnswer f;
    std::string ok = futures(5, 3, 3);
    ASSERT_TRUE(ParseMinuteTickAnswer(reinterpret_cast<const BYTE*>(ok.data()), ok.size(), f, &why));
    EXPECT_EQ(f.aBars.size(), 5u);
    EXPECT_EQ(f.aTicks.size(), 3u);
    Bad badF[] = {
        {"not 0x8913", Answer(0x8912, 0, 10)},
        {"bars cut", futures(5, 0, 0).substr(0, 12 + 28 * 5 - 1)},
        {"tail cut", futures(5, 0, 0).substr(0, 12 + 28 * 5 + 9)},
        {"more ticks than eleven", futures(1, 12, 12)},
        {"ticks cut", futures(1, 3, 2)},
        {"negative count", Answer(0x8913, -2, 10)},
    };
    for (const Bad& b : badF) {
        why.clear();
        EXPECT_FALSE(ParseMinuteTickAnswer(reinterpret_cast<const BYTE*>(b.packet.data()), b.packet.size(), f, &why))
            << b.name;
        EXPECT_FALSE(why.empty()) << b.name;
        EXPECT_EQ(f.aBars.size(), 5u) << b.name;
    }
}

TEST(TrendAnswers, AveragePricesRestartEachTradingDay)
{
    // stocks: amount in ten thousands of yuan over hands, times 100 and the price unit
    std::vector<Bar> bars = {
        {0, 0, 0, 0, 1000, 100, 10}, // 100 hands for 100 000 yuan: 10.00
        {0, 0, 0, 0, 1200, 0, 0},    // no deal: the average stays
        {0, 0, 0, 0, 1200, 100, 12}, // 200 hands for 220 000 yuan: 11.00
        {0, 0, 0, 0, 1900, 1, 0},    // a new day, its amount not yet a whole unit: the close
        {0, 0, 0, 0, 2100, 49, 10},  // 50 hands for 100 000 yuan: 20.00
    };
    const auto s = AveragePrices(bars.data(), 5, {0, 3}, true, 100);
    EXPECT_FLOAT_EQ(s[0], 1000);
    EXPECT_FLOAT_EQ(s[1], 1000);
    EXPECT_FLOAT_EQ(s[2], 1100);
    EXPECT_FLOAT_EQ(s[3], 1900);
    EXPECT_FLOAT_EQ(s[4], 2000);
    // futures: closes weighted by volume
    const auto f = AveragePrices(bars.data(), 3, {0}, false, 1);
    EXPECT_FLOAT_EQ(f[2], (1000.0f * 10 + 1200.0f * 10) / 20);
    // a night minute opens the next trading day, the weekend's the Monday's
    EXPECT_EQ(TradingDateOf(At(20261210, 21, 0), true), 20261211);
    EXPECT_EQ(TradingDateOf(At(20261211, 21, 0), true), 20261214);
    EXPECT_EQ(TradingDateOf(At(20261212, 2, 0), true), 20261214);
    EXPECT_EQ(TradingDateOf(At(20261211, 14, 59), true), 20261211);
    EXPECT_EQ(TradingDateOf(At(20261210, 21, 0), false), 20261210);
}

} // namespace
