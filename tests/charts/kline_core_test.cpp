// The bar series without windows: request bytes, answers read with their lengths and serials
// checked, repair and older blocks in front, bar positions, the trend's minute splice and the live bar.
#include "charts/core/KLineCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const BYTE kKey[7] = {0x11, '6', '0', '0', '0', '0', '1'};

Bar MakeBar(int t, int o, int h, int l, int c, int v = 100, int x = 0) { return Bar{t, o, h, l, c, v, x}; }

// a K-line answer: type, serial, bars, optional tail words
std::string Answer(WORD type, WORD serial, const std::vector<Bar>& bars, int tailWords = -1,
                   int countOverride = INT32_MIN)
{
    std::string p(12, '\0');
    std::memcpy(&p[0], &type, 2);
    std::memcpy(&p[8], &serial, 2);
    SHORT n = static_cast<SHORT>(countOverride == INT32_MIN ? static_cast<int>(bars.size()) : countOverride);
    std::memcpy(&p[10], &n, 2);
    for (const Bar& b : bars)
        p.append(reinterpret_cast<const char*>(&b), sizeof b);
    if (tailWords < 0)
        tailWords = (type & 1) ? ((type & 0x8000) ? 1 : 2) : 0;
    for (int i = 0; i < tailWords; ++i) {
        DWORD w = 5000u + static_cast<DWORD>(i);
        p.append(reinterpret_cast<const char*>(&w), 4);
    }
    return p;
}

int Take(CKLineSeries& s, const std::string& p, int* state = nullptr)
{
    int st = REQ_RUNNING;
    int r = s.TakeAnswer(reinterpret_cast<const BYTE*>(p.data()), p.size(), state ? state : &st, 1'900'000'000);
    return r;
}

CKLineSeries FuturesMinutes()
{
    CKLineSeries s;
    s.m_bMarket = 0x30;
    s.m_bMarketFlag = 1;
    s.m_nPeriod = PERIOD_MIN1;
    return s;
}

} // namespace

TEST(KLineRequest, AskTypesSerialsAndPacketBytes)
{
    struct Case {
        int period;
        WORD plain;
    } cases[] = {{4, 0x0930},  {5, 0x0910},  {6, 0x0920},  {7, 0x0940},  {8, 0x0950},  {9, 0x0960}, {10, 0x0970},
                 {11, 0x0980}, {12, 0x0990}, {13, 0x09A0}, {14, 0x09B0}, {15, 0x0990}, {3, 0x0900}};
    for (const Case& c : cases) {
        WORD plain, first, follow;
        MakeAskTypes(0x0900, c.period, plain, first, follow);
        EXPECT_EQ(plain, c.plain) << c.period;
        EXPECT_EQ(first, c.plain | 3) << c.period;
        EXPECT_EQ(follow, c.plain | 1) << c.period;
    }
    EXPECT_EQ(DayAskType(0x09A1), 0x0991);
    EXPECT_EQ(DayAskType(0x09B3), 0x0993);
    EXPECT_EQ(NextEvenSerial(7), 8);
    EXPECT_EQ(NextEvenSerial(8), 10);
    EXPECT_EQ(NextEvenSerial(0xFFFF), 2); // never the "no request" serial 0
    EXPECT_EQ(PeriodLabel(4, 10), "10分钟");
    EXPECT_EQ(PeriodLabel(12, 0), "日线");

    BYTE pkt[KLINE_REQ_SIZE];
    std::memset(pkt, 0xCC, sizeof pkt);
    FillKLineRequest(pkt, 0x0993, 10, 150, kKey, 0);
    EXPECT_EQ(pkt[0] | pkt[1] << 8, 0x0993);
    EXPECT_EQ(pkt[8] | pkt[9] << 8, 10);
    EXPECT_EQ(static_cast<SHORT>(pkt[10] | pkt[11] << 8), -150);
    EXPECT_EQ(std::memcmp(pkt + 12, kKey, 7), 0);
    EXPECT_EQ(pkt[19] | pkt[20] << 8, 0);
    EXPECT_EQ(pkt[2], 0); // no stale bytes where the sender stamps the page and view
    auto mark = BuildInfoMarkRequest(kKey, 20240603, 930);
    EXPECT_EQ(mark[0] | mark[1] << 8, 0x0B20);
    EXPECT_EQ(mark[8] | mark[9] << 8, 0x72F2);
    EXPECT_EQ(mark[10], 1);
    EXPECT_EQ(std::memcmp(mark.data() + 12, kKey, 7), 0);
    DWORD d;
    std::memcpy(&d, mark.data() + 19, 4);
    EXPECT_EQ(d, 20240603u);
    EXPECT_EQ(mark[23] | mark[24] << 8, 930);
}

TEST(KLineAnswer, MalformedAnswersChangeNothing)
{
    const std::vector<Bar> two = {MakeBar(1'800'000'000, 10, 12, 9, 11), MakeBar(1'800'000'060, 11, 13, 10, 12)};
    const std::string good = Answer(0x8911, 8, two);
    std::string cut = good.substr(0, good.size() - 3);    // tail word cut
    std::string noTail = Answer(0x8911, 8, two, 0);       // newest block without its tail
    std::string beyond = Answer(0x8910, 8, two, 0, 3);    // count beyond the packet
    std::string negative = Answer(0x8910, 8, two, 0, -2); // negative count
    std::string stale = Answer(0x8911, 6, two);           // another request's serial
    std::string tick = Answer(0x89D1, 8, two);            // not a K-line answer
    for (const std::string* bad : {&cut, &noTail, &beyond, &negative, &stale, &tick}) {
        CKLineSeries s = FuturesMinutes();
        s.AddRequest(8);
        int state = REQ_RUNNING;
        EXPECT_EQ(Take(s, *bad, &state), -1);
        EXPECT_EQ(s.Count(), 0);
        EXPECT_FALSE(s.m_bLiveReady);
        EXPECT_EQ(s.m_nLastCumVol, 0u);
        EXPECT_EQ(state, REQ_RUNNING);
    }
    CKLineSeries s = FuturesMinutes();
    s.AddRequest(8);
    EXPECT_EQ(Take(s, good), 2);
    EXPECT_TRUE(s.m_bLiveReady);
    EXPECT_EQ(s.m_nLastCumVol, 5000u);
    // the same packet again belongs to no outstanding request
    EXPECT_EQ(Take(s, good), -1);
    EXPECT_EQ(s.Count(), 2);
    // a request made before the security or period changed is never taken afterwards
    s.AddRequest(10);
    s.ResetBars();
    EXPECT_EQ(Take(s, Answer(0x8911, 10, two)), -1);
    EXPECT_EQ(s.Count(), 0);
}

TEST(KLineAnswer, OlderBlocksGoInFrontAndCompletionStops)
{
    CKLineSeries s = FuturesMinutes();
    s.AddRequest(2);
    EXPECT_EQ(Take(s, Answer(0x8911, 2, {MakeBar(1200, 5, 6, 4, 5), MakeBar(1260, 5, 7, 5, 6)})), 2);
    s.AddRequest(4);
    int state = REQ_RUNNING;
    EXPECT_EQ(Take(s, Answer(0x8914, 4, {MakeBar(1080, 0, 6, 0, 0, -5), MakeBar(1140, 0, 0, 0, 7)}), &state), 2);
    ASSERT_EQ(s.Count(), 4);
    EXPECT_EQ(state, REQ_STOPPED); // bit 2: nothing older remains
    const Bar* b = s.Bars();
    EXPECT_EQ(b[0].nTime, 1080);
    EXPECT_EQ(b[2].nTime, 1200);
    // repair: an open of 0 takes the previous close (the first bar its own high); a negative volume is 0
    EXPECT_EQ(b[0].nOpen, 6);
    EXPECT_EQ(b[0].nLow, 6);
    EXPECT_EQ(b[0].nClose, 6);
    EXPECT_EQ(b[0].nVolume, 0);
    EXPECT_EQ(b[1].nOpen, 6);
    EXPECT_EQ(b[1].nHigh, 6);

    // an answer of 0 bars with the newest bit still makes the live bar ready
    CKLineSeries e = FuturesMinutes();
    e.AddRequest(2);
    EXPECT_EQ(Take(e, Answer(0x8911, 2, {})), 0);
    EXPECT_TRUE(e.m_bLiveReady);
    EXPECT_EQ(e.m_nLastCumVol, 5000u);
}

// A long answer is looked at several bars at a time: a bad field at any place in it, first, last, at
// either end of such a group or in the few bars after the last whole one, is repaired as a lone bar's
// would be (or kept where the series keeps it), and no other bar changes.
TEST(KLineAnswer, ABadFieldAnywhereInALongAnswerIsMendedAloneAsItsSeriesMendsIt)
{
    enum Series { Minutes, Days, NoPriceFill, StockDays };
    enum Field { Time, Open, High, Low, Close, Volume, Extra };
    enum Becomes { Kept, PrevCloseOrOwnHigh, OwnOpen, OwnHigh, Zero };
    struct Case {
        const char* what;
        Series series;
        Field field;
        int bad;
        Becomes becomes;
    };
    const Case cases[] = {
        {"open 0", Minutes, Open, 0, PrevCloseOrOwnHigh},
        {"high 0", Minutes, High, 0, OwnOpen},
        {"low below 0", Minutes, Low, -3, OwnHigh},
        {"close 0", Minutes, Close, 0, OwnOpen},
        {"volume below 0", Minutes, Volume, -1, Zero},
        {"a minute before 1970", Minutes, Time, -60, Kept},
        {"a contract's interest below 0", Minutes, Extra, -5, Kept},
        {"a day before 1970", Days, Time, -86400, Zero},
        {"volume below 0 of a day", Days, Volume, -7, Zero},
        {"open 0 where prices are not filled", NoPriceFill, Open, 0, Kept},
        {"close 0 where prices are not filled", NoPriceFill, Close, 0, Kept},
        {"a share's amount below 0", StockDays, Extra, -5, Zero},
        {"a share's high 0", StockDays, High, 0, OwnOpen},
    };
    constexpr int kCount = 13; // three groups of four and one bar after them
    auto good = [](Series s, int i) {
        const int t = s == StockDays ? 20240603 + i
                                     : (s == Days ? static_cast<int>(DateToTime(20240603)) + i * 86400 : 1200 + 60 * i);
        return MakeBar(t, 100 + i, 110 + i, 90 + i, 105 + i, 50, 7);
    };
    auto word = [](Bar& b, Field f) -> std::int32_t& {
        std::int32_t* w[] = {&b.nTime, &b.nOpen, &b.nHigh, &b.nLow, &b.nClose, &b.nVolume, &b.nExtra};
        return *w[f];
    };
    for (const Case& c : cases) {
        for (int at = 0; at < kCount; ++at) {
            SCOPED_TRACE(std::string(c.what) + " at bar " + std::to_string(at));
            CKLineSeries s = FuturesMinutes();
            if (c.series == Days)
                s.m_nPeriod = PERIOD_DAY;
            if (c.series == NoPriceFill)
                s.m_bMarketFlag = 0x09;
            if (c.series == StockDays) {
                s = CKLineSeries{};
                s.m_nPeriod = PERIOD_DAY;
            }
            std::vector<Bar> sent;
            for (int i = 0; i < kCount; ++i)
                sent.push_back(good(c.series, i));
            word(sent[static_cast<std::size_t>(at)], c.field) = c.bad;
            s.AddRequest(2);
            ASSERT_EQ(Take(s, Answer(c.series == StockDays ? 0x0991 : 0x8911, 2, sent)), kCount);
            ASSERT_EQ(s.Count(), kCount);
            for (int i = 0; i < kCount; ++i) {
                Bar want = good(c.series, i), got = s.Bars()[i];
                if (c.series == StockDays) // a share's packed date arrives as a time
                    got.nTime = TimeToDate(got.nTime);
                if (i == at) {
                    const std::int32_t own[] = {want.nTime, want.nOpen, want.nHigh};
                    std::int32_t& w = word(want, c.field);
                    switch (c.becomes) {
                    case Kept:
                        w = c.bad;
                        break;
                    case PrevCloseOrOwnHigh:
                        w = at > 0 ? good(c.series, at - 1).nClose : own[2];
                        break;
                    case OwnOpen:
                        w = own[1];
                        break;
                    case OwnHigh:
                        w = own[2];
                        break;
                    case Zero:
                        w = 0;
                        break;
                    }
                }
                EXPECT_EQ(std::memcmp(&got, &want, sizeof(Bar)), 0)
                    << "bar " << i << ": " << got.nTime << " " << got.nOpen << " " << got.nHigh << " " << got.nLow
                    << " " << got.nClose << " " << got.nVolume << " " << got.nExtra;
            }
        }
    }
}

TEST(KLineAnswer, StockTimesArrivePacked)
{
    CKLineSeries s;
    s.m_nPeriod = PERIOD_DAY;
    s.AddRequest(2);
    ASSERT_EQ(Take(s, Answer(0x0991, 2, {MakeBar(20240603, 10, 12, 9, 11)})), 1);
    EXPECT_EQ(TimeToDate(s.Bars()[0].nTime), 20240603);
    EXPECT_EQ(s.m_nLastCumAmount, 5001u);
    EXPECT_EQ(PackedToTime(6031015, DateToTime(20240701)), DateToTime(20240603) + 10 * 3600 + 15 * 60);
    // a month that lies ahead of now belongs to last year
    EXPECT_EQ(TimeToDate(PackedToTime(12310930, DateToTime(20240110))), 20231231);
}

TEST(KLineSeries, FindBarPosModes)
{
    CKLineSeries s = FuturesMinutes();
    s.AddRequest(2);
    const int t0 = 1'800'000'000 - 1'800'000'000 % 60;
    Take(s, Answer(0x8911, 2, {MakeBar(t0, 1, 1, 1, 1), MakeBar(t0 + 120, 1, 1, 1, 1), MakeBar(t0 + 240, 1, 1, 1, 1)}));
    struct Case {
        int t, mode, want;
    } cases[] = {
        {t0 + 30, 1, 0},   {t0 + 30, 2, 0},  // in the first bar's minute
        {t0 - 60, 1, 0},   {t0 - 60, 2, -2}, // before the first bar
        {t0 + 240, 1, 2},  {t0 + 300, 2, 2}, // the last bar; later with mode 2
        {t0 + 300, 1, -3}, {t0 + 250, 1, 2}, // later, or inside the last bar's minute
        {t0 + 60, 1, 1},   {t0 + 60, 2, 0},  // between bars
        {t0 + 130, 1, 1},  {t0 + 130, 2, 1}, // inside the middle bar's minute
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.FindBarPos(c.t, c.mode), c.want) << c.t - t0 << " mode " << c.mode;
    CKLineSeries empty;
    EXPECT_EQ(empty.FindBarPos(t0, 1), -1);
}

TEST(KLineSeries, TrendDaysTakeOlderDaysInFrontAndSpliceNewerMinutes)
{
    // the multi-day trend's one-minute bars, as its answers arrive
    CKLineSeries s = FuturesMinutes();
    s.m_nDays = 2;
    const int t0 = 1'800'000'000 - 1'800'000'000 % 60;
    auto times = [&] {
        std::vector<int> v;
        for (int i = 0; i < s.Count(); ++i)
            v.push_back(s.Bars()[i].nTime - t0);
        return v;
    };
    s.AddRequest(2);
    // today: a traded minute, an empty slot (no volume, flat at the last price), a traded minute
    Take(s, Answer(0x8911, 2,
                   {MakeBar(t0, 10, 12, 9, 11, 10), MakeBar(t0 + 60, 11, 11, 11, 11, 0),
                    MakeBar(t0 + 120, 11, 13, 11, 12, 10)}));
    // the day before, asked for when the trend shows two days: in front, the empty slot kept
    s.AddRequest(4);
    Take(s, Answer(0x8910, 4, {MakeBar(t0 - 86400, 9, 10, 9, 10, 5), MakeBar(t0 - 86340, 10, 10, 9, 9, 5)}));
    EXPECT_EQ(times(), (std::vector<int>{-86400, -86340, 0, 60, 120}));
    // newer minutes overlapping the newest held one: empty slots go, the block replaces what it covers
    s.AddRequest(6);
    Take(s, Answer(0x8911, 6, {MakeBar(t0 + 120, 11, 14, 11, 14, 99), MakeBar(t0 + 180, 14, 15, 13, 15, 7)}));
    EXPECT_EQ(times(), (std::vector<int>{-86400, -86340, 0, 120, 180}));
    EXPECT_EQ(s.Bars()[3].nVolume, 99);
    EXPECT_EQ(s.Bars()[3].nClose, 14);
    // a block inside the held minutes replaces just those
    s.AddRequest(8);
    Take(s, Answer(0x8910, 8, {MakeBar(t0 - 86340, 10, 11, 9, 11, 6), MakeBar(t0, 10, 12, 9, 11, 12)}));
    EXPECT_EQ(times(), (std::vector<int>{-86400, -86340, 0, 120, 180}));
    EXPECT_EQ(s.Bars()[1].nVolume, 6);
    EXPECT_EQ(s.Bars()[2].nVolume, 12);
}

TEST(LiveBar, FuturesMinuteBarsAndFilters)
{
    CKLineSeries s = FuturesMinutes();
    s.AddRequest(2);
    const int t0 = 1'800'000'000 - 1'800'000'000 % 60;
    Take(s, Answer(0x8911, 2, {MakeBar(t0, 100, 110, 90, 105, 50)}));
    ASSERT_EQ(s.m_nLastCumVol, 5000u);
    LiveQuote q;
    q.wStamp = 1;
    q.nOpen = 100;
    q.nHigh = 120;
    q.nLow = 80;
    q.nLast = 115;
    q.dwCumVol = 5010;
    q.tQuote = t0 + 59;
    int at = -1;
    ASSERT_EQ(s.UpdateLive(q, &at, nullptr), 1);
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Bars()[0].nClose, 115);
    EXPECT_EQ(s.Bars()[0].nHigh, 115);
    EXPECT_EQ(s.Bars()[0].nVolume, 60);
    // the same stamp changes nothing; a price below 1 neither
    q.nLast = 200;
    EXPECT_EQ(s.UpdateLive(q, &at, nullptr), 0);
    q.wStamp = 2;
    q.nLow = 0;
    EXPECT_EQ(s.UpdateLive(q, &at, nullptr), 0);
    // 60 s after the bar's time a new bar opens at the minute
    q.wStamp = 3;
    q.nLow = 80;
    q.nLast = 101;
    q.dwCumVol = 5030;
    q.tQuote = t0 + 75;
    ASSERT_EQ(s.UpdateLive(q, &at, nullptr), 1);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(s.Bars()[1].nTime, t0 + 60);
    EXPECT_EQ(s.Bars()[1].nOpen, 101);
    EXPECT_EQ(s.Bars()[1].nVolume, 20);
    // a quote older than the newest bar opens no bar behind it
    q.wStamp = 5;
    q.tQuote = t0 - 86400;
    EXPECT_EQ(s.UpdateLive(q, &at, nullptr), 0);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Bars()[1].nTime, t0 + 60);
    // an index contract keeps no live bar
    s.m_bSelector = 8;
    q.wStamp = 4;
    EXPECT_EQ(s.UpdateLive(q, &at, nullptr), 0);
}

// A quote of a new trading day carries that day's totals from its start, below the day before's: they
// are the new day's volume and amount, never a difference wrapped around the old totals.
TEST(LiveBar, TotalsBelowTheLastCountFromTheNewDaysStart)
{
    const int t0 = 1'800'000'000 - 1'800'000'000 % 60;
    struct Case {
        const char* name;
        bool stock;
        int period;
        WORD answer;
        Bar held;       // the answer's bar; its totals 5000 (and 5001 of amount)
        int after;      // seconds from the held bar to the quote
        int newBars;    // the quote opens a bar (1) or adds to the held one (0)
        int volume;     // of the quote's bar
        int extra = -1; // a share's amount in it (-1: not checked)
    };
    const Case cases[] = {
        // the night session's first minute after the day session's last
        {"contract minute", false, PERIOD_MIN1, 0x8911, MakeBar(t0, 100, 110, 90, 105, 50), 6 * 3600, 1, 120},
        // the same week's bar grows by the new day's lots
        {"contract week", false, PERIOD_WEEK, 0x89A1, MakeBar(t0, 100, 110, 90, 105, 50), 6 * 3600, 0, 50 + 120},
        // a share's first minute of the next day: 300 shares are three hands, the amount all of the day's
        {"share minute", true, PERIOD_MIN1, 0x0911, MakeBar(6031500, 100, 110, 90, 105, 50), 18 * 3600 + 31 * 60, 1, 3,
         40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CKLineSeries s = k.stock ? CKLineSeries{} : FuturesMinutes();
        s.m_nPeriod = k.period;
        s.AddRequest(2);
        ASSERT_EQ(Take(s, Answer(k.answer, 2, {k.held})), 1);
        ASSERT_EQ(s.m_nLastCumVol, 5000u);
        LiveQuote q;
        q.wStamp = 7;
        q.nOpen = q.nHigh = q.nLow = q.nLast = 101;
        q.dwCumVol = k.stock ? 300 : 120;
        q.dwCumAmount = 40;
        q.tQuote = s.Bars()[0].nTime + k.after;
        q.nMinuteIndex = 1;
        int at = -1;
        ASSERT_EQ(s.UpdateLive(q, &at, nullptr), 1);
        ASSERT_EQ(s.Count(), 1 + k.newBars);
        EXPECT_EQ(s.Bars()[at].nVolume, k.volume);
        if (k.extra >= 0) {
            EXPECT_EQ(s.Bars()[at].nExtra, k.extra);
        }
        // the next quote of the day adds its own deals only
        q.wStamp = 8;
        q.dwCumVol += k.stock ? 200 : 5;
        ASSERT_EQ(s.UpdateLive(q, &at, nullptr), 1);
        EXPECT_EQ(s.Bars()[at].nVolume, k.volume + (k.stock ? 2 : 5));
    }
}

// A day's bar, and a bar of several days ending on its newest day, takes the quotes of that date only:
// the next date opens a bar, and so does the same day and month a year on (a contract back from a long
// pause), whose quote must never be added to the year-old bar.
TEST(LiveBar, ADaysBarTakesTheQuotesOfItsOwnDateOnly)
{
    struct Case {
        const char* name;
        int period;
        int quoteDate;
        int newBars;
    };
    const Case cases[] = {
        {"day, same date", PERIOD_DAY, 20251216, 0},          {"day, next date", PERIOD_DAY, 20251217, 1},
        {"day, a year on", PERIOD_DAY, 20261216, 1},          {"days, same date", PERIOD_CUSTOM_DAYS, 20251216, 0},
        {"days, next date", PERIOD_CUSTOM_DAYS, 20251217, 1}, {"days, a year on", PERIOD_CUSTOM_DAYS, 20261216, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CKLineSeries s = FuturesMinutes();
        s.m_nPeriod = k.period;
        s.AddRequest(2);
        const int held = static_cast<int>(DateToTime(20251216));
        ASSERT_EQ(Take(s, Answer(0x8991, 2, {MakeBar(held, 100, 110, 90, 105, 50)})), 1);
        LiveQuote q;
        q.wStamp = 7;
        q.nOpen = q.nLow = 95;
        q.nHigh = 130;
        q.nLast = 120;
        q.dwCumVol = 5020;
        q.tQuote = DateToTime(k.quoteDate) + 10 * 3600;
        int at = -1;
        ASSERT_EQ(s.UpdateLive(q, &at, nullptr), 1);
        ASSERT_EQ(s.Count(), 1 + k.newBars);
        EXPECT_EQ(TimeToDate(s.Bars()[0].nTime), 20251216);
        EXPECT_EQ(s.Bars()[0].nHigh, k.newBars ? 110 : 130) << "the held bar";
        EXPECT_EQ(s.Bars()[at].nClose, 120);
    }
}

// A share's minute over its first deals after an answer of a day that had not traded (its totals 0): a
// thin share's amount stays 0 over its first hands. Every deal's hands and the amount they run up to count
// in the minute.
TEST(LiveBar, AShareMinuteCountsItsFirstDealsFromTotalsOfZero)
{
    CKLineSeries s;
    s.m_nPeriod = PERIOD_MIN1;
    s.AddRequest(2);
    // the day's first minute, no deal yet: the answer's totals are 0
    std::string a = Answer(0x0911, 2, {MakeBar(12110931, 2716, 2716, 2716, 2716, 0, 0)});
    std::memset(&a[a.size() - 8], 0, 8);
    ASSERT_EQ(Take(s, a), 1);
    ASSERT_TRUE(s.m_bLiveReady);
    ASSERT_EQ(s.m_nLastCumVol, 0u);
    struct Step {
        DWORD shares, amount; // the record's totals
        int hands, extra;     // the minute's
    } steps[] = {
        {100, 0, 1, 0}, // a hand at 27.16: no whole ten thousand yet
        {600, 2, 6, 2}, // five more: 16 296 yuan
        {700, 2, 7, 2},
    };
    WORD stamp = 1;
    for (const Step& k : steps) {
        LiveQuote q;
        q.wStamp = ++stamp;
        q.nOpen = q.nHigh = q.nLow = q.nLast = 2716;
        q.dwCumVol = k.shares;
        q.dwCumAmount = k.amount;
        q.tQuote = s.Bars()[0].nTime;
        q.nMinuteIndex = q.nBarMinuteIndex = 1;
        int at = -1;
        ASSERT_EQ(s.UpdateLive(q, &at, nullptr), 1) << k.shares;
        ASSERT_EQ(s.Count(), 1);
        EXPECT_EQ(s.Bars()[0].nVolume, k.hands) << k.shares;
        EXPECT_EQ(s.Bars()[0].nExtra, k.extra) << k.shares;
    }
}

namespace {
// a 121-byte trading-time record: day session 9:00-10:15, 10:30-11:30, 13:30-15:00 (225 minutes), night
// 21:00-23:00 (120 minutes) when night is set
std::vector<BYTE> TradeTimeRecord(bool night)
{
    std::vector<BYTE> r(121, 0);
    auto put = [&](int at, int v) {
        r[static_cast<std::size_t>(at)] = static_cast<BYTE>(v);
        r[static_cast<std::size_t>(at + 1)] = static_cast<BYTE>(v >> 8);
    };
    r[0] = night ? 'N' : 'S';
    put(1, 540);
    put(7, 899);
    put(9, night ? 345 : 225);
    put(101, 225);
    put(13, 615), put(15, 15), put(17, 74);   // 10:15, 15 minutes
    put(19, 690), put(21, 120), put(23, 134); // 11:30, two hours
    if (night)
        put(107, 1260), put(109, 1380), put(111, 120), put(113, 20), put(115, 4), put(117, 8), put(119, 16);
    return r;
}
time_t At(int date, int hh, int mm) { return DateToTime(date) + hh * 3600 + mm * 60; }
} // namespace

TEST(TrendSlots, MinutesMapToTheirSessionSlotsAndBack)
{
    const SlotTimeRec share = SlotTimeForShares(570, 690, 780, 900);
    const SlotTimeRec fut = SlotTimeFromTradeTime(TradeTimeRecord(false).data());
    const SlotTimeRec night = SlotTimeFromTradeTime(TradeTimeRecord(true).data());
    EXPECT_EQ(share.TradingDaySlots(), 240);
    EXPECT_EQ(fut.TradingDaySlots(), 225);
    EXPECT_EQ(night.TradingDaySlots(), 345);
    struct Case {
        const char* what;
        const SlotTimeRec* rec;
        time_t t;
        int slot;
        bool afterClose;
        bool roundTrip; // the slot's time is t
    } cases[] = {
        {"share's first minute (named by its end)", &share, At(20261209, 9, 31), 0, false, true},
        {"share's last morning minute", &share, At(20261209, 11, 30), 119, false, true},
        {"share's first afternoon minute", &share, At(20261209, 13, 1), 120, false, true},
        {"share's close", &share, At(20261209, 15, 0), 239, true, true},
        {"share's minute before the open", &share, At(20261209, 9, 20), 0, false, false},
        {"share's lunch, its first minutes", &share, At(20261209, 11, 33), 119, true, false},
        {"share's lunch, later", &share, At(20261209, 12, 0), 120, true, false},
        {"contract's open (named by its start)", &fut, At(20261209, 9, 0), 0, false, true},
        {"contract's minute before its break", &fut, At(20261209, 10, 14), 74, false, true},
        {"contract's minute after its break", &fut, At(20261209, 10, 30), 75, false, true},
        {"contract's afternoon", &fut, At(20261209, 13, 30), 135, false, true},
        {"contract's last minute", &fut, At(20261209, 14, 59), 224, true, true},
        {"night's open", &night, At(20261208, 21, 0), 0, false, false},
        {"night's last minute", &night, At(20261208, 22, 59), 119, false, false},
        {"after the night's end", &night, At(20261208, 23, 30), 119, true, false},
        {"day session after the night", &night, At(20261209, 9, 0), 120, false, false},
        {"night record's afternoon", &night, At(20261209, 13, 30), 255, false, false},
        // outside both sessions a minute still has its slot: none is dropped
        {"after the night's end, before the morning", &night, At(20261209, 5, 0), 119, true, false},
        {"after the day's close", &night, At(20261209, 17, 30), 344, true, false},
        {"between the evening's start and the night's open", &night, At(20261209, 20, 30), 0, false, false},
    };
    for (const Case& c : cases) {
        bool after = !c.afterClose;
        EXPECT_EQ(TradingSlotOf(c.t, *c.rec, &after), c.slot) << c.what;
        EXPECT_EQ(after, c.afterClose) << c.what;
        if (c.roundTrip) {
            EXPECT_EQ(BarIdxToTime(DayStart(c.t - 60), c.slot, *c.rec), c.t) << c.what;
        }
    }
    // a night record's slots as times: the night's from the evening before, the day's from its midnight
    EXPECT_EQ(NightBarIdxToTime(DateToTime(20261208), DateToTime(20261209), 5, night), At(20261208, 21, 5));
    EXPECT_EQ(NightBarIdxToTime(DateToTime(20261208), DateToTime(20261209), 120, night), At(20261209, 9, 0));
}

TEST(TrendSlots, DaysShownAreLaidIntoTheirSlotsWithGapsFilledAtTheCloseBefore)
{
    const SlotTimeRec share = SlotTimeForShares(570, 690, 780, 900);
    auto minute = [](int date, int hh, int mm, int close, int vol) {
        return MakeBar(static_cast<int>(At(date, hh, mm)), close, close + 1, close - 1, close, vol, vol * 10);
    };
    // a held minute of the day before the days shown, then two days with minutes missing: 9:31 and
    // 9:32-9:33 on the first, the whole afternoon's end on it; on the second its first minutes, a
    // minute after the close is merged into 15:00 on the first
    std::vector<Bar> bars = {minute(20261207, 15, 0, 90, 1),  minute(20261208, 9, 32, 100, 5),
                             minute(20261208, 9, 35, 103, 6), minute(20261208, 14, 58, 110, 7),
                             minute(20261208, 15, 0, 111, 8), minute(20261208, 15, 1, 112, 9),
                             minute(20261209, 9, 34, 120, 4)};
    const std::vector<int> dayStarts = {0, 1, 6};
    int days = 0;
    const int base = FindDayBase(dayStarts, 2, &days);
    ASSERT_EQ(base, 1);
    ASSERT_EQ(days, 2);
    const std::vector<Bar> laid = LayTrendSlots(bars.data(), static_cast<int>(bars.size()), dayStarts, 1, share, true);
    // the day before stays; the first day shown is whole (240 slots); the second runs to its last minute
    ASSERT_EQ(laid.size(), 1u + 240u + 4u);
    EXPECT_EQ(laid[0].nTime, bars[0].nTime);
    struct Slot {
        int at;
        time_t t;
        int close, volume;
    } want[] = {
        {1, At(20261208, 9, 31), 90, 0},  // before the first deal: the day before's close
        {2, At(20261208, 9, 32), 100, 5}, // the first deal in its own slot
        {3, At(20261208, 9, 33), 100, 0},        {4, At(20261208, 9, 34), 100, 0},
        {5, At(20261208, 9, 35), 103, 6},        {1 + 120, At(20261208, 13, 1), 103, 0},
        {1 + 237, At(20261208, 14, 58), 110, 7}, {1 + 238, At(20261208, 14, 59), 110, 0},
        {1 + 239, At(20261208, 15, 0), 112, 17}, // 15:00 and the minute after the close
        {241, At(20261209, 9, 31), 112, 0},      // the next day opens at the close before
        {244, At(20261209, 9, 34), 120, 4},
    };
    for (const Slot& s : want) {
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nTime, s.t) << s.at;
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nClose, s.close) << s.at;
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nVolume, s.volume) << s.at;
    }
    EXPECT_EQ(laid[1 + 239].nExtra, 170); // the amounts of a merged minute add up
    EXPECT_EQ(laid[1 + 239].nHigh, 113);
    // laid again, nothing moves
    const std::vector<int> again = {0, 1, 241};
    EXPECT_EQ(std::memcmp(LayTrendSlots(laid.data(), static_cast<int>(laid.size()), again, 1, share, true).data(),
                          laid.data(), laid.size() * sizeof(Bar)),
              0);
}

TEST(TrendSlots, ANightRecordLaysTheNightFirstAndTheDaySessionAfterIt)
{
    const SlotTimeRec night = SlotTimeFromTradeTime(TradeTimeRecord(true).data());
    auto minute = [](time_t t, int close) { return MakeBar(static_cast<int>(t), close, close, close, close, 3, 500); };
    // the trading day of 12-09: its night on the evening of 12-08 (21:00 and 21:03 traded), its morning
    // (9:00 and 10:30, the break 10:15-10:30 between); then the night of 12-09 has begun (21:01)
    std::vector<Bar> bars = {minute(At(20261208, 21, 0), 100), minute(At(20261208, 21, 3), 101),
                             minute(At(20261209, 9, 0), 102), minute(At(20261209, 10, 30), 103),
                             minute(At(20261209, 21, 1), 104)};
    const std::vector<int> dayStarts = {0, 4};
    const std::vector<Bar> laid = LayTrendSlots(bars.data(), static_cast<int>(bars.size()), dayStarts, 0, night, false);
    // the first day whole (345 slots), the second to its minute 21:01 (slot 1)
    ASSERT_EQ(laid.size(), 345u + 2u);
    struct Slot {
        int at;
        time_t t;
        int close, volume;
    } want[] = {
        {0, At(20261208, 21, 0), 100, 3},         {1, At(20261208, 21, 1), 100, 0},
        {3, At(20261208, 21, 3), 101, 3},         {119, At(20261208, 22, 59), 101, 0},
        {120, At(20261209, 9, 0), 102, 3},        {120 + 74, At(20261209, 10, 14), 102, 0},
        {120 + 75, At(20261209, 10, 30), 103, 3}, {344, At(20261209, 14, 59), 103, 0},
        {345, At(20261209, 21, 0), 103, 0},       {346, At(20261209, 21, 1), 104, 3},
    };
    for (const Slot& s : want) {
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nTime, s.t) << s.at;
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nClose, s.close) << s.at;
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nVolume, s.volume) << s.at;
        EXPECT_EQ(laid[static_cast<std::size_t>(s.at)].nExtra, 500) << s.at; // a contract's open interest stays
    }
}
