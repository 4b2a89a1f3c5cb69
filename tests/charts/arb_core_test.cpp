// The arbitrage chart without a window: leg requests, the answers each leg takes, the pairing of the
// legs by bar time, the spread and ratio combiner, and the live bar of either leg.
#include "charts/core/ArbCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDay = 86400;
const int kT0 = static_cast<int>(DateToTime(20261201));
constexpr int kAsHeld = -99999; // the answer's count is its bars'

Bar MakeBar(int t, LONG o, LONG h, LONG l, LONG c, LONG v = 10)
{
    Bar b{};
    b.nTime = t;
    b.nOpen = o;
    b.nHigh = h;
    b.nLow = l;
    b.nClose = c;
    b.nVolume = v;
    return b;
}

// a leg answer as the station sends it: type, serial, bars, the volume word when it ends at the newest
std::string Answer(WORD type, WORD serial, const std::vector<Bar>& bars, int count = kAsHeld, bool tail = true)
{
    std::string a(12, '\0');
    std::memcpy(&a[0], &type, 2);
    std::memcpy(&a[8], &serial, 2);
    const SHORT n = static_cast<SHORT>(count == kAsHeld ? static_cast<int>(bars.size()) : count);
    std::memcpy(&a[10], &n, 2);
    for (const Bar& b : bars)
        a.append(reinterpret_cast<const char*>(&b), sizeof b);
    if (tail && (type & 1))
        a.append(4, '\0');
    return a;
}

// two futures legs of daily bars with a spread setting
struct Legs {
    CArbCombo c;
    ArbSetting s{};
    Legs(bool ratio = false)
    {
        s.bMode = ratio ? 1 : 0;
        s.fMultiplier = 1;
        s.fConstant = 0;
        for (ArbLeg& l : c.m_legs) {
            l.series.m_bMarket = 0x30;
            l.series.m_bMarketFlag = 1;
        }
        c.Reset(PERIOD_DAY);
        c.m_k = MakeArbCoeffs(s, 1, 0, 1, 0, 0, 0);
    }
    // leg k's request is pending with serial; an answer of bars to it
    bool Feed(int k, WORD serial, const std::vector<Bar>& bars, WORD type = 0xC99D)
    {
        c.m_legs[k].wReqSeq = serial;
        c.m_legs[k].series.AddRequest(serial);
        const std::string a = Answer(type, serial, bars);
        int leg = -1;
        bool done = false;
        return c.TakeLegAnswer(reinterpret_cast<const BYTE*>(a.data()), a.size(), &leg, &done, kT0 + 100 * kDay) == 1 &&
               leg == k;
    }
};

TEST(ArbCore, LegRequestsCarryTheirTypeSerialAndKeys)
{
    WORD plain, first, follow;
    MakeLegAskTypes(true, PERIOD_DAY, plain, first, follow);
    EXPECT_EQ(plain, 0xC998);
    EXPECT_EQ(first, 0xC99B);
    EXPECT_EQ(follow, 0xC999);
    MakeLegAskTypes(false, 7, plain, first, follow);
    EXPECT_EQ(first, 0x494B);
    MakeLegAskTypes(false, 4, plain, first, follow); // a period without a leg code keeps 0x08
    EXPECT_EQ(plain, 0x4908);
    // serials: A even, B odd, never equal, never 0
    for (WORD g : {WORD{0}, WORD{7}, WORD{8}, WORD{0xFFFE}, WORD{0xFFFF}}) {
        const WORD a = NextLegSerial(g, 0), b = NextLegSerial(a, 1);
        EXPECT_EQ(a % 2, 0) << g;
        EXPECT_EQ(b % 2, 1) << g;
        EXPECT_NE(a, 0) << g;
        EXPECT_NE(a, b) << g;
    }
    ArbLegKey a{{0x30, 'C', 'U', '2', '6', '0', '3'}, 5, 0}, b{{0x30, 'C', 'U', '2', '6', '0', '5'}, 6, 0};
    const auto p = BuildLegRequest(first, 42, 150, a, true, 5, b.abKey);
    ASSERT_EQ(p.size(), 26u);
    EXPECT_EQ(p[0] | p[1] << 8, first);
    EXPECT_EQ(p[8] | p[9] << 8, 42);
    EXPECT_EQ(static_cast<SHORT>(p[10] | p[11] << 8), -150);
    EXPECT_EQ(p[12], 0x30);
    EXPECT_EQ(p[13], 5);
    EXPECT_EQ(p[18], 0);
    EXPECT_EQ(std::memcmp(p.data() + 19, b.abKey, 7), 0);
    ArbLegKey st{{0x11, '6', '0', '0', '0', '0', '0'}, 3, 0};
    const auto q = BuildLegRequest(0x4949, 43, 10, st, false, 0, nullptr);
    ASSERT_EQ(q.size(), 19u);
    EXPECT_EQ(std::memcmp(q.data() + 12, st.abKey, 7), 0);
}

TEST(ArbCore, CombinerSpreadAndRatio)
{
    ArbSetting s{};
    s.fMultiplier = 2;
    s.fConstant = 1.5f;
    // leg A in cents (divisor 100), leg B in whole units: the spread is in cents
    const ArbCoeffs sp = MakeArbCoeffs(s, 100, 2, 1, 0, 0, 0);
    EXPECT_EQ(sp.nScale, 100);
    const Bar a = MakeBar(kT0, 1000, 1200, 900, 1100), b = MakeBar(kT0, 5, 7, 4, 6);
    const Bar c = CombineArbBar(a, b, sp, 0);
    EXPECT_EQ(c.nTime, kT0);
    EXPECT_EQ(c.nOpen, 1000 * 2 - 500 + 150);
    EXPECT_EQ(c.nHigh, 1200 * 2 - 400 + 150); // A's high against B's low
    EXPECT_EQ(c.nLow, 900 * 2 - 700 + 150);   // A's low against B's high
    EXPECT_EQ(c.nClose, 1100 * 2 - 600 + 150);

    s.bMode = 1;
    ArbCoeffs r = MakeArbCoeffs(s, 1, 0, 1, 0, 1100, 100); // around 11: two decimals
    EXPECT_EQ(r.nScale, 100);
    EXPECT_EQ(r.nDecimals, 2);
    const Bar q = CombineArbBar(MakeBar(kT0, 1000, 1200, 900, 1100), MakeBar(kT0, 100, 110, 90, 100), r, 0);
    EXPECT_EQ(q.nOpen, 1000);
    EXPECT_EQ(q.nHigh, 1200 * 100 / 90);
    EXPECT_EQ(q.nLow, 900 * 100 / 110);
    EXPECT_EQ(q.nClose, 1100);
    // a B price of 0 divides nothing: the bar stands flat where C stood
    for (int field = 0; field < 4; ++field) {
        Bar z = MakeBar(kT0, 100, 110, 90, 100);
        (&z.nOpen)[field] = 0;
        const Bar f = CombineArbBar(MakeBar(kT0, 1000, 1200, 900, 1100), z, r, 777);
        EXPECT_EQ(f.nOpen, 777) << field;
        EXPECT_EQ(f.nHigh, 777) << field;
        EXPECT_EQ(f.nClose, 777) << field;
    }
}

TEST(ArbCore, RatioScaleAndTimeComparison)
{
    struct {
        double v;
        int scale, decimals;
    } const cases[] = {{10, 10000, 4}, {10.5, 100, 2}, {100, 100, 2}, {100.5, 10, 1}, {10000.5, 1, 0}, {0.3, 10000, 4}};
    for (const auto& k : cases) {
        int s = 0, d = 0;
        ChooseRatioScale(k.v, s, d);
        EXPECT_EQ(s, k.scale) << k.v;
        EXPECT_EQ(d, k.decimals) << k.v;
    }
    const int mon = kT0 + 9 * 3600; // Tuesday 2026-12-01 09:00
    EXPECT_EQ(CompareArbTime(mon, mon + 3600, PERIOD_DAY, 86400), 0);
    EXPECT_EQ(CompareArbTime(mon + kDay, mon, PERIOD_DAY, 86400), 1);
    EXPECT_EQ(CompareArbTime(mon, mon + 2 * kDay, PERIOD_WEEK, 604800), 0); // Tuesday and Thursday
    EXPECT_EQ(CompareArbTime(mon + 7 * kDay, mon, PERIOD_WEEK, 604800), 1);
    EXPECT_EQ(CompareArbTime(mon, mon + 59, PERIOD_MIN1, 60), 0);
    EXPECT_EQ(CompareArbTime(mon + 60, mon + 59, PERIOD_MIN1, 60), 1);
    EXPECT_EQ(CompareArbTime(mon, mon + 299, 7, 300), 0);
    EXPECT_EQ(CompareArbTime(mon, mon + 300, 7, 300), -1);
}

TEST(ArbCore, LegsPairByTimeAndLeadingBarsStandAgainstAFlatLeg)
{
    Legs l;
    // A trades on days 0..5; B starts on day 2 and misses day 4
    std::vector<Bar> a, b;
    for (int d = 0; d < 6; ++d)
        a.push_back(MakeBar(kT0 + d * kDay, 100 + d, 110 + d, 90 + d, 105 + d));
    for (int d : {2, 3, 5})
        b.push_back(MakeBar(kT0 + d * kDay + 3600, 50 + d, 55 + d, 45 + d, 52 + d));
    ASSERT_TRUE(l.Feed(0, 2, a));
    ASSERT_TRUE(l.Feed(1, 3, b));
    ASSERT_EQ(l.c.Merge(), 5);
    // day 4 has no B bar: no C bar; days 0 and 1 lead B: B's oldest close, flat, volume 0
    const int days[] = {0, 1, 2, 3, 5};
    ASSERT_EQ(l.c.m_aC.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const int d = days[i];
        const Bar& c = l.c.m_aC[i];
        EXPECT_EQ(c.nTime, kT0 + d * kDay) << d;
        const Bar& bb = l.c.m_aB[i];
        if (d < 2) {
            EXPECT_EQ(bb.nOpen, 54) << d;
            EXPECT_EQ(bb.nHigh, 54) << d;
            EXPECT_EQ(bb.nVolume, 0) << d;
        }
        EXPECT_EQ(c.nClose, (105 + d) - bb.nClose) << d;
        EXPECT_EQ(c.nHigh, (110 + d) - bb.nLow) << d;
    }
    // a second merge finds nothing new
    EXPECT_EQ(l.c.Merge(), 0);
}

TEST(ArbCore, ALegThatStartsLaterStandsFlatAndUndatedOrUnpricedBarsAreMended)
{
    Legs l;
    // B trades on days 0..8, its day-5 bar without an open; A starts on day 3, its day-6 bar undated
    std::vector<Bar> a, b;
    for (int d = 3; d < 9; ++d)
        a.push_back(MakeBar(d == 6 ? 0 : kT0 + d * kDay, 200 + d, 220 + d, 190 + d, 210 + d));
    for (int d = 0; d < 9; ++d)
        b.push_back(MakeBar(kT0 + d * kDay, d == 5 ? 0 : 100 + d, 120 + d, 90 + d, 110 + d));
    ASSERT_TRUE(l.Feed(0, 2, a));
    ASSERT_TRUE(l.Feed(1, 3, b));
    ASSERT_EQ(l.c.Merge(), 8);
    const int days[] = {0, 1, 2, 3, 4, 5, 7, 8};
    ASSERT_EQ(l.c.m_aC.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const int d = days[i];
        const Bar& ca = l.c.m_aA[i];
        const Bar& cb = l.c.m_aB[i];
        const Bar& c = l.c.m_aC[i];
        EXPECT_EQ(c.nTime, kT0 + d * kDay) << d;
        EXPECT_EQ(ca.nTime, kT0 + d * kDay) << d;
        EXPECT_EQ(cb.nTime, kT0 + d * kDay) << d;
        if (d < 3) { // before A's first bar: A's oldest close, flat, no volume
            EXPECT_EQ(ca.nOpen, 213) << d;
            EXPECT_EQ(ca.nHigh, 213) << d;
            EXPECT_EQ(ca.nLow, 213) << d;
            EXPECT_EQ(ca.nVolume, 0) << d;
        } else {
            EXPECT_EQ(ca.nClose, 210 + d) << d;
        }
        // B's missing open is the close before it
        EXPECT_EQ(cb.nOpen, d == 5 ? 114 : 100 + d) << d;
        EXPECT_EQ(c.nOpen, ca.nOpen - cb.nOpen) << d;
        EXPECT_EQ(c.nClose, ca.nClose - cb.nClose) << d;
        EXPECT_EQ(c.nHigh, ca.nHigh - cb.nLow) << d;
        EXPECT_EQ(c.nLow, ca.nLow - cb.nHigh) << d;
    }
    EXPECT_EQ(l.c.Merge(), 0);
}

TEST(ArbCore, OlderBlocksMergeInFrontAndStaleOrForeignAnswersChangeNothing)
{
    Legs l;
    std::vector<Bar> a, b, oa, ob;
    for (int d = 10; d < 20; ++d) {
        a.push_back(MakeBar(kT0 + d * kDay, 200, 210, 190, 200 + d));
        b.push_back(MakeBar(kT0 + d * kDay, 100, 110, 90, 100));
    }
    for (int d = 5; d < 10; ++d) {
        oa.push_back(MakeBar(kT0 + d * kDay, 200, 210, 190, 200 + d));
        ob.push_back(MakeBar(kT0 + d * kDay, 100, 110, 90, 100));
    }
    ASSERT_TRUE(l.Feed(0, 10, a));
    ASSERT_TRUE(l.Feed(1, 11, b));
    ASSERT_EQ(l.c.Merge(), 10);
    const std::vector<Bar> before = l.c.m_aC;

    // answers that are not for a pending leg request, or do not hold together
    l.c.m_legs[0].wReqSeq = 12;
    l.c.m_legs[0].series.AddRequest(12);
    struct Case {
        const char* what;
        std::string packet;
        const char* why;
    } const cases[] = {
        {"answered serial", Answer(0xC999, 10, oa), "serial"},
        {"serial of no leg", Answer(0xC999, 14, oa), "serial"},
        {"tick answer", Answer(0xC9D1, 12, oa), "type"},
        {"not a K-line", Answer(0xCA01, 12, oa), "type"},
        {"count past the end", Answer(0xC998, 12, oa, 9), "lengths"},
        {"negative count", Answer(0xC998, 12, oa, -3), "lengths"},
        {"volume word missing", Answer(0xC999, 12, oa, kAsHeld, false), "lengths"},
        {"head only", Answer(0xC998, 12, oa).substr(0, 10), "short"},
    };
    for (const Case& k : cases) {
        int leg = -1;
        bool done = false;
        EXPECT_EQ(l.c.TakeLegAnswer(reinterpret_cast<const BYTE*>(k.packet.data()), k.packet.size(), &leg, &done, kT0),
                  0)
            << k.what;
        EXPECT_EQ(l.c.m_strLastDrop, k.why) << k.what;
        EXPECT_EQ(l.c.m_legs[0].series.Count(), 10) << k.what;
    }
    EXPECT_EQ(l.c.Merge(), 0);
    ASSERT_EQ(l.c.m_aC.size(), before.size());
    EXPECT_EQ(std::memcmp(l.c.m_aC.data(), before.data(), before.size() * sizeof(Bar)), 0);

    // the older blocks of both legs go in front
    ASSERT_TRUE(l.Feed(0, 12, oa, 0xC998));
    EXPECT_EQ(l.c.Merge(), 0); // B's block is still out
    ASSERT_TRUE(l.Feed(1, 13, ob, 0xC998));
    ASSERT_EQ(l.c.Merge(), 5);
    ASSERT_EQ(l.c.m_aC.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(l.c.m_aC[static_cast<std::size_t>(i)].nTime, kT0 + (5 + i) * kDay) << i;
        EXPECT_EQ(l.c.m_aC[static_cast<std::size_t>(i)].nClose, 100 + 5 + i) << i;
    }
}

TEST(ArbCore, ALiveBarOnEitherLegMovesTheNewestCBar)
{
    Legs l;
    std::vector<Bar> a, b;
    for (int d = 0; d < 3; ++d) {
        a.push_back(MakeBar(kT0 + d * kDay, 200, 210, 190, 200));
        b.push_back(MakeBar(kT0 + d * kDay, 100, 110, 90, 100));
    }
    ASSERT_TRUE(l.Feed(0, 2, a));
    ASSERT_TRUE(l.Feed(1, 3, b));
    ASSERT_EQ(l.c.Merge(), 3);
    // a quote on leg k: its live bar moves, then C follows
    WORD stamp = 0;
    auto push = [&](int k, LONG o, LONG h, LONG lo, LONG last, int t) {
        LiveQuote q;
        q.nOpen = o;
        q.nHigh = h;
        q.nLow = lo;
        q.nLast = last;
        q.dwCumVol = 50;
        q.wStamp = ++stamp;
        q.tQuote = t;
        int at = -1;
        const int before = l.c.m_legs[k].series.Count();
        return l.c.m_legs[k].series.UpdateLive(q, &at, nullptr) == 1 && l.c.OnLegBarChanged(k, before);
    };
    // A's newest bar moves: C's newest bar follows, no bar is added
    ASSERT_TRUE(push(0, 200, 230, 190, 225, kT0 + 2 * kDay + 10 * 3600));
    ASSERT_EQ(l.c.m_aC.size(), 3u);
    EXPECT_EQ(l.c.m_aC.back().nClose, 225 - 100);
    EXPECT_EQ(l.c.m_aC.back().nHigh, 230 - 90);
    // B opens the next day first: a new C bar with A standing flat at its close
    ASSERT_TRUE(push(1, 101, 104, 99, 103, kT0 + 3 * kDay + 9 * 3600));
    ASSERT_EQ(l.c.m_aC.size(), 4u);
    EXPECT_EQ(l.c.m_aA.back().nVolume, 0);
    EXPECT_EQ(l.c.m_aC.back().nClose, 225 - 103);
    EXPECT_EQ(l.c.m_aC.back().nHigh, 225 - 99);
    EXPECT_EQ(l.c.m_aC.back().nTime, kT0 + 3 * kDay + 9 * 3600);
    // then A deals on that day too: the slot takes A's real bar
    ASSERT_TRUE(push(0, 226, 228, 220, 221, kT0 + 3 * kDay + 9 * 3600));
    ASSERT_EQ(l.c.m_aC.size(), 4u);
    EXPECT_EQ(l.c.m_aC.back().nClose, 221 - 103);
    EXPECT_EQ(l.c.m_aC.back().nHigh, 228 - 99);
    // the merge takes none of the live bars again
    EXPECT_EQ(l.c.Merge(), 0);

    // F5: the same aligned bars as a ratio
    l.s.bMode = 1;
    l.c.m_k = MakeArbCoeffs(l.s, 1, 0, 1, 0, 0, 0);
    l.c.EnsureRatioScale();
    l.c.Recombine();
    EXPECT_EQ(l.c.m_k.nScale, 10000); // 221 / 103 is about 2.1
    EXPECT_EQ(l.c.m_aC.back().nClose, 221 * 10000 / 103);
    EXPECT_EQ(l.c.m_aC.front().nClose, 200 * 10000 / 100);
}

} // namespace
