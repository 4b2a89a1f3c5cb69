// The tick chart's records without a window: the request bytes, tick answers read with their lengths
// checked (malformed ones refused whole), older blocks in front, a new deal from a quote; the deal
// kinds, the futures key from a typed code, the interval statistics and the data list's rows and file.
#include "charts/ChartDataDlg.h"
#include "charts/DrawLevelTable.h"
#include "charts/IntervalStatDlg.h"
#include "charts/core/IntervalStat.h"
#include "charts/core/TickCore.h"
#include "market/ContractLookups.h"
#include "tests/support/pages/ProgramBundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

Bar Deal(int t, int price, int vol, char side = 'B', int day = 0, int oi = 0, short tickOi = 0)
{
    Bar b{};
    DEALRECORD& d = AsDeal(b);
    d.nTime = t;
    d.nPrice = price;
    d.nVolume = vol;
    d.chSide = side;
    d.nDayVolume = day;
    d.nOpenInterest = oi;
    d.nTickOi = tickOi;
    return b;
}

std::string Answer(WORD type, WORD serial, const std::vector<Bar>& deals, int count, bool total)
{
    std::string p(12, '\0');
    std::memcpy(&p[0], &type, 2);
    std::memcpy(&p[8], &serial, 2);
    const SHORT n = static_cast<SHORT>(count);
    std::memcpy(&p[10], &n, 2);
    for (const Bar& b : deals)
        p.append(reinterpret_cast<const char*>(&b), sizeof b);
    if (total) {
        const DWORD v = 777;
        p.append(reinterpret_cast<const char*>(&v), 4);
    }
    return p;
}

TEST(TickCore, RequestBytesAreAllWritten)
{
    WORD plain, first, follow;
    MakeTickAskTypes(true, plain, first, follow);
    EXPECT_EQ(plain, 0x89D0);
    EXPECT_EQ(first, 0x89D3);
    EXPECT_EQ(follow, 0x89D1);
    MakeTickAskTypes(false, plain, first, follow);
    EXPECT_EQ(first, 0x09D3);

    const BYTE contract[7] = {48, '1', '1', '7', '6', '0', '5'};
    auto r = BuildTickRequest(0x89D3, 42, 300, contract, 0x01020304);
    EXPECT_EQ(r[8] | r[9] << 8, 42);
    SHORT n = 0;
    std::memcpy(&n, &r[10], 2);
    EXPECT_EQ(n, -300);
    EXPECT_EQ(r[12], 48);
    LONG idx = 0;
    std::memcpy(&idx, &r[13], 4);
    EXPECT_EQ(idx, 0x01020304);
    // nothing of an earlier packet: the selector, reserved and N bytes are zero
    for (int i : {17, 18, 19, 20})
        EXPECT_EQ(r[static_cast<std::size_t>(i)], 0) << i;

    const BYTE stock[7] = {0x11, '6', '0', '0', '0', '0', '1'};
    r = BuildTickRequest(0x09D3, 2, 50, stock, 9);
    EXPECT_EQ(std::memcmp(&r[12], stock, 7), 0);
    EXPECT_EQ(r[19], 0);
    EXPECT_EQ(r[20], 0);
}

TEST(TickCore, MalformedAnswersAreRefusedWhole)
{
    const std::vector<Bar> three{Deal(100, 10, 1), Deal(101, 11, 2), Deal(102, 12, 3)};
    struct Case {
        const char* what;
        std::string packet;
    };
    std::string cut = Answer(0x89D3, 2, three, 3, true);
    cut.resize(cut.size() - 1);
    const Case cases[] = {
        {"shorter than its head", std::string(11, '\0')},
        {"a K-line answer", Answer(0x8993, 2, three, 3, true)},
        {"a minute answer", Answer(0x0401, 2, three, 3, false)},
        {"negative count", Answer(0x89D0, 2, three, -1, false)},
        {"count past the end", Answer(0x89D0, 2, three, 4, false)},
        {"huge count", Answer(0x89D0, 2, three, 32767, false)},
        {"total missing", Answer(0x89D1, 2, three, 3, false)},
        {"last byte missing", cut},
    };
    for (const Case& c : cases) {
        TickAnswer a;
        std::string why;
        EXPECT_FALSE(ParseTickAnswer(reinterpret_cast<const BYTE*>(c.packet.data()), c.packet.size(), a, &why))
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    TickAnswer a;
    const std::string ok = Answer(0x89D1, 6, three, 3, true);
    ASSERT_TRUE(ParseTickAnswer(reinterpret_cast<const BYTE*>(ok.data()), ok.size(), a, nullptr));
    EXPECT_EQ(a.wSerial, 6);
    EXPECT_EQ(a.aDeals.size(), 3u);
    EXPECT_TRUE(a.bHasTotal);
    EXPECT_EQ(a.dwTotal, 777u);
}

TEST(TickCore, ALastDealOutOfOrderIsLeftOut)
{
    TickAnswer a;
    const std::string p = Answer(0x89D0, 2, {Deal(100, 1, 1), Deal(101, 1, 1), Deal(99, 1, 1)}, 3, false);
    ASSERT_TRUE(ParseTickAnswer(reinterpret_cast<const BYTE*>(p.data()), p.size(), a, nullptr));
    ASSERT_EQ(a.aDeals.size(), 2u);
    EXPECT_EQ(a.aDeals.back().nTime, 101);
    // with two records nothing is judged
    const std::string two = Answer(0x89D0, 2, {Deal(101, 1, 1), Deal(99, 1, 1)}, 2, false);
    ASSERT_TRUE(ParseTickAnswer(reinterpret_cast<const BYTE*>(two.data()), two.size(), a, nullptr));
    EXPECT_EQ(a.aDeals.size(), 2u);
}

TEST(TickCore, OlderBlocksGoInFrontAndStockVolumesCountHands)
{
    std::vector<Bar> held{Deal(200, 5, 3)};
    EXPECT_EQ(PrependDeals(held, {Deal(100, 4, 1), Deal(150, 4, 2)}, false, 0), 2);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].nTime, 100);
    EXPECT_EQ(held[2].nTime, 200);
    std::vector<Bar> stock;
    PrependDeals(stock, {Deal(1, 1, 500, 'B', 1500)}, true, 0);
    EXPECT_EQ(AsDeal(stock[0]).nVolume, 5);
    EXPECT_EQ(AsDeal(stock[0]).nDayVolume, 15);
}

TEST(TickCore, QuotesMakeDealsOnlyWhenTheDayMoved)
{
    TickQuote q;
    q.wStamp = 1;
    q.wTick = 1 | 0x10;
    q.nTime = 1000;
    q.nLast = 3500;
    q.nTotal = 40;
    q.nDealVolume = 4;
    q.nOpenInterest = 900;
    q.nPrevOpenInterest = 880;
    q.wTickOi = 3;
    TickLiveState st;
    Bar out{};
    // the first quote with a volume only tells where the day stands
    EXPECT_EQ(MakeTickDeal(q, 2, nullptr, st, out), 0);
    EXPECT_EQ(st.dwLastTotal, 40u);
    // the same stamp again: nothing
    q.nTotal = 44;
    EXPECT_EQ(MakeTickDeal(q, 2, nullptr, st, out), 0);
    // a new stamp with more volume: a deal at the bid with the contract's open interest
    q.wStamp = 2;
    ASSERT_EQ(MakeTickDeal(q, 2, nullptr, st, out), 1);
    const DEALRECORD& d = AsDeal(out);
    EXPECT_EQ(d.nTime, 1000);
    EXPECT_EQ(d.nPrice, 3500);
    EXPECT_EQ(d.nVolume, 4);
    EXPECT_EQ(d.nDayVolume, 44);
    EXPECT_EQ(d.chSide, 'B');
    EXPECT_EQ(d.nOpenInterest, 900);
    EXPECT_EQ(d.nOiChange, 20);
    EXPECT_EQ(d.nTickOi, 3);
    // no more volume: no deal; no new-deal flag: no deal
    q.wStamp = 3;
    EXPECT_EQ(MakeTickDeal(q, 2, &out, st, out), 0);
    q.wStamp = 4;
    q.wTick = 0;
    q.nTotal = 50;
    EXPECT_EQ(MakeTickDeal(q, 2, &out, st, out), 0);

    // flags bit 4: a deal only when the price moves
    TickLiveState s2;
    s2.dwLastTotal = 1;
    Bar prev = Deal(1, 3500, 1);
    q.wTick = 1 | 0x20;
    q.wStamp = 10;
    EXPECT_EQ(MakeTickDeal(q, 0x10, &prev, s2, out), 0);
    q.wStamp = 11;
    q.nLast = 3501;
    ASSERT_EQ(MakeTickDeal(q, 0x10, &prev, s2, out), 1);
    EXPECT_EQ(AsDeal(out).chSide, 'S');
}

// A page left open across the open: the new trading day's first pushes carry totals below the day
// before's last; each is a deal of the new day, and the pushes after it follow from its total.
TEST(TickCore, ANewTradingDaysTotalsBelowTheDayBeforesMakeItsDeals)
{
    for (const bool stock : {false, true}) {
        SCOPED_TRACE(stock ? "share" : "contract");
        TickLiveState st;
        st.dwLastTotal = stock ? 18063400u : 180634u; // the day before's close
        TickQuote q;
        q.bStock = stock;
        q.nLot = stock ? 100 : 1;
        q.wTick = 1 | 0x10;
        q.nTime = 1000;
        q.nLast = 3500;
        Bar prev = Deal(1, 3490, 7);
        Bar out{};
        struct Push {
            WORD stamp;
            LONG total, deal;
            int made;
        };
        const Push pushes[] = {{5, 1049, 24, 1}, {6, 1049, 24, 0}, {7, 1060, 11, 1}, {8, 1060, 11, 0}};
        for (const Push& p : pushes) {
            q.wStamp = p.stamp;
            q.nTotal = p.total * q.nLot;
            q.nDealVolume = p.deal * q.nLot;
            EXPECT_EQ(MakeTickDeal(q, stock ? 0 : 2, &prev, st, out), p.made) << p.stamp;
            if (!p.made)
                continue;
            EXPECT_EQ(AsDeal(out).nDayVolume, p.total) << p.stamp;
            EXPECT_EQ(AsDeal(out).nVolume, p.deal) << p.stamp;
            prev = out;
        }
        EXPECT_EQ(st.dwLastTotal, static_cast<DWORD>(1060 * q.nLot));
    }
}

// a quote push whose open interests lie far apart: the change is a figure near the end of its range
TEST(TickCore, AnOpenInterestChangePastTheRangeStaysAtItsEnd)
{
    struct Case {
        LONG oi, prev;
        std::int32_t change;
    } cases[] = {{2147483647, -2147483647 - 1, 2000000000}, {-2000000000, 2000000000, -2000000000}, {5, 9, -4}};
    for (const Case& c : cases) {
        TickQuote q;
        q.wStamp = 2;
        q.wTick = 1;
        q.nLast = 3500;
        q.nTotal = 44;
        q.nOpenInterest = c.oi;
        q.nPrevOpenInterest = c.prev;
        TickLiveState st;
        st.dwLastTotal = 40;
        Bar out{};
        ASSERT_EQ(MakeTickDeal(q, 2, nullptr, st, out), 1);
        EXPECT_EQ(AsDeal(out).nOiChange, c.change) << c.oi << " " << c.prev;
    }
}

TEST(TickCore, DealKinds)
{
    struct Case {
        char side;
        int v, d;
        const char* kind;
    };
    const Case cases[] = {
        {'+', 10, 10, "双开"}, {'-', 10, -10, "双平"}, {'+', 10, 0, "换手"}, {'+', 10, 4, "多开"},
        {'-', 4, 4, "双开"},   {'+', 10, -4, "空平"},  {'-', 10, 4, "空开"}, {'-', 10, -4, "多平"},
        {'+', 3, 5, "----"},   {' ', 10, 4, "----"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDrawLevelTable::SetDealKinds(c.side, c.v, c.d), c.kind) << c.side << c.v << " " << c.d;
    EXPECT_EQ(CDrawLevelTable::SetDealKinds('+', 10, 4, true), "多头开仓");
    EXPECT_EQ(CDrawLevelTable::SetDealKinds(' ', 10, 4, true), "--------");
}

TEST(TickCore, FuturesKeyFromTypedCode)
{
    struct Case {
        BYTE market;
        const char* code;
        bool ok;
        const char* chars;
    };
    const Case cases[] = {
        {'0', "cu605", true, "117605"},   {'1', "m609", true, "282609"}, {'2', "CF701", true, "771701"},
        {'1', "cu605", true, "cu0605"},   {'0', "x605", true, "x00605"}, {'0', "605", false, "ZZZZZZ"},
        {'0', "abc605", false, "ZZZZZZ"}, {'0', "c5", false, "ZZZZZZ"},
    };
    for (const Case& c : cases) {
        BYTE key[7] = {c.market, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
        EXPECT_EQ(MakeFuturesKey(key, c.code), c.ok) << c.code;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key + 1), 6), c.chars) << c.code;
        EXPECT_EQ(key[0], c.market);
    }
}

TEST(IntervalStat, SumsOverTheRange)
{
    // a single bar: n 1, amplitude and change from its own prices
    const std::vector<Bar> one{Bar{0, 1000, 1100, 950, 1050, 20, 0}};
    IntervalStats s;
    ASSERT_TRUE(ComputeIntervalStats(one.data(), 1, 0, 0, false, false, 100, s));
    EXPECT_EQ(s.nPeriods, 1);
    EXPECT_EQ(s.nHigh - s.nLow, 150);
    EXPECT_DOUBLE_EQ(s.fAverage, (1000 + 1100 + 950 + 1050) * 0.25 / 100);

    // a stock whose amounts are all positive averages amount over volume; one zero amount falls back
    std::vector<Bar> bars{Bar{0, 10, 12, 9, 11, 100, 11}, Bar{1, 11, 13, 10, 12, 300, 36}};
    ASSERT_TRUE(ComputeIntervalStats(bars.data(), 2, 0, 1, true, false, 1, s));
    EXPECT_TRUE(s.bAmountValid);
    EXPECT_DOUBLE_EQ(s.fAmount, 470000.0); // ten thousands of yuan as yuan
    EXPECT_DOUBLE_EQ(s.fAverage, 470000.0 / 400 * 0.01);
    // a thin share's few hands: their amount is mostly rounding (6 hands at 27.16 are 2 ten thousands,
    // 33.33 a share); the average stays within the range's prices
    const std::vector<Bar> thin{Bar{0, 2716, 2716, 2716, 2716, 6, 2}};
    ASSERT_TRUE(ComputeIntervalStats(thin.data(), 1, 0, 0, true, false, 100, s));
    EXPECT_DOUBLE_EQ(s.fAverage, 27.16);
    bars[1].nExtra = 0;
    ASSERT_TRUE(ComputeIntervalStats(bars.data(), 2, 0, 1, true, false, 1, s));
    EXPECT_FALSE(s.bAmountValid);
    EXPECT_DOUBLE_EQ(s.fAverage, ((10 + 12 + 9 + 11) * 100 + (11 + 13 + 10 + 12) * 300) * 0.25 / 400);

    // a contract with open interest: the last bar's less the first's
    bars[0].nExtra = 5000;
    bars[1].nExtra = 5230;
    ASSERT_TRUE(ComputeIntervalStats(bars.data(), 2, 0, 1, false, true, 1, s));
    EXPECT_EQ(s.nOiChange, 230);
    EXPECT_FALSE(ComputeIntervalStats(bars.data(), 2, 1, 0, false, true, 1, s));
    EXPECT_FALSE(ComputeIntervalStats(bars.data(), 2, 0, 2, false, true, 1, s));
}

TEST(IntervalStat, AnOpenOfZeroShowsNoPercentages)
{
    const BYTE contract[7] = {0x30, '1', '1', '7', '6', '0', '5'};
    const std::vector<Bar> bars{Bar{0, 0, 110, 90, 100, 5, 7000}, Bar{1, 100, 120, 95, 105, 5, 7040}};
    CIntervalStatDlg d(bvtest::ProgramBundle(), 1, contract, 0, 1, bars.data(), 2);
    d.m_nDivisor = 1;
    d.m_nDecimals = 0;
    d.Compute(0, 1);
    EXPECT_EQ(d.m_aText[IDC_IS_CHANGE], "105 -");
    EXPECT_EQ(d.m_aText[IDC_IS_AMPLITUDE], "-");
    EXPECT_EQ(d.m_aText[IDC_IS_PERIODS], "2");
}

TEST(IntervalStat, PickedDatesFallOnBars)
{
    // Monday, Tuesday, Friday at midnight
    const time_t mon = DateToTime(20261207);
    const std::vector<Bar> days{Bar{static_cast<std::int32_t>(mon), 1, 1, 1, 1, 1, 0},
                                Bar{static_cast<std::int32_t>(mon + 86400), 1, 1, 1, 1, 1, 0},
                                Bar{static_cast<std::int32_t>(mon + 4 * 86400), 1, 1, 1, 1, 1, 0}};
    EXPECT_EQ(DateToBarIndex(days.data(), 3, mon + 86400), 1);        // a bar's own day
    EXPECT_EQ(DateToBarIndex(days.data(), 3, mon + 2 * 86400), 2);    // between days: the next bar
    EXPECT_EQ(DateToBarIndex(days.data(), 3, mon + 86400 + 3600), 1); // later on a bar's day: that bar
    EXPECT_EQ(DateToBarIndex(days.data(), 3, mon + 9 * 86400), 2);    // after the last: the last
    EXPECT_EQ(DateToBarIndex(days.data(), 3, mon - 86400), 0);
    EXPECT_EQ(DateToBarIndex(days.data(), 0, mon), -1);
}

TEST(ChartDataList, ColumnsFactorsAndPrefixes)
{
    const BYTE stock[7] = {0x11, '6', '0', '0', '0', '0', '1'};
    struct Case {
        BYTE flags;
        int mode, period;
        std::size_t columns;
        double factor;
    };
    const Case cases[] = {
        {0, 4, PERIOD_DAY, 6, -0.25}, {2, 4, PERIOD_DAY, 7, -0.20}, {2, 4, 7, 8, -0.15},
        {0, 2, 0, 5, -0.5},           {2, 2, 0, 11, 0.0},           {6, 2, 0, 7, -0.3},
    };
    for (const Case& c : cases) {
        CChartDataDlg d(bvtest::ProgramBundle(), stock, c.flags, nullptr, 0, c.mode, c.period, 0, "日线");
        EXPECT_EQ(d.Columns().size(), c.columns) << int(c.flags) << " " << c.mode << " " << c.period;
        EXPECT_DOUBLE_EQ(d.WidthFactor(), c.factor);
    }
    const std::pair<BYTE, const char*> prefixes[] = {{0x11, "sh"},  {0x21, "sz"},  {0x30, "shfe"}, {0x31, "dce"},
                                                     {0x32, "zce"}, {0x35, "cff"}, {0x40, "lme"},  {0x75, "lme"},
                                                     {0x52, "hk"},  {0x46, "hz"},  {0x47, "fx"},   {0x48, "48"}};
    for (const auto& [m, p] : prefixes)
        EXPECT_EQ(ExportMarketPrefix(m), p) << int(m);
}

TEST(ChartDataList, ExportHoldsTheLast100Bars)
{
    const BYTE stock[7] = {0x11, '6', '0', '0', '0', '0', '1'};
    std::vector<Bar> bars;
    const time_t d0 = DateToTime(20260101);
    for (int i = 0; i < 250; ++i)
        bars.push_back(Bar{static_cast<std::int32_t>(d0 + i * 86400), 1000 + i, 1010 + i, 990 + i, 1005 + i, i, 0});
    CChartDataDlg d(bvtest::ProgramBundle(), stock, 0, bars.data(), 250, 4, PERIOD_DAY, 0, "日线");
    d.m_nDivisor = 100;
    d.m_nDecimals = 2;
    const std::string text = d.ExportText();
    std::vector<std::string> lines;
    for (std::size_t a = 0, b; (b = text.find("\r\n", a)) != std::string::npos; a = b + 2)
        lines.push_back(text.substr(a, b - a));
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "2026-05-31\t11.50\t11.60\t11.40\t11.55\t150");
    EXPECT_EQ(lines.back().substr(0, 10), "2026-09-07");
    // a row of the list holds what the file's line holds
    std::string joined;
    for (const std::string& c : d.RowTexts(249))
        joined += (joined.empty() ? "" : "\t") + c;
    EXPECT_EQ(joined, lines.back());
}

TEST(ChartDataList, DealRowsShowSideKindAndOpenClose)
{
    const BYTE contract[7] = {0x30, '1', '1', '7', '6', '0', '5'};
    const std::vector<Bar> deals{
        Deal(static_cast<int>(DateToTime(20261211) + 9 * 3600 + 5), 35000, 10, 'S', 400, 8000, 4)};
    CChartDataDlg d(bvtest::ProgramBundle(), contract, 2, deals.data(), 1, 2, 0, 0, "Tick");
    d.m_nDivisor = 1;
    d.m_nDecimals = 0;
    const std::vector<std::string> r = d.RowTexts(0);
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], "12-11 09:00:05");
    EXPECT_EQ(r[3], "B"); // a deal at the ask was bought
    EXPECT_EQ(r[5], "多开");
    EXPECT_EQ(r[8], "4");
    EXPECT_EQ(r[9], "7");  // opened (4 + 10) / 2
    EXPECT_EQ(r[10], "3"); // closed (10 - 4) / 2
}

} // namespace
