// The windowless side of the intraday trend: the trading date a minute belongs to, the average-price
// line over the minutes, and the checked reading of the stock analysis answers (0x0401-0x0403) and of
// the futures minutes with their ticks (0x8913).
#pragma once
#include "charts/core/KLineCore.h"

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// The trading date (yyyymmdd) of a minute bar. Stocks: its calendar date. Futures: a night session
// (from 20:00) opens the next trading day, and hours of the weekend belong to the Monday.
int TradingDateOf(time_t t, bool futures);
// The same for a contract whose series starts its trading day dayOffset seconds before midnight (a
// metal's 21:00 is 10800): its deal at 20:59 is the day session's, at 21:00 the next trading day's.
int ContractTradingDate(time_t t, DWORD dayOffset);

// The average price of each minute bar since its trading day began, in price units: stocks take the
// amount (ten thousands of yuan) over the volume (hands) times 100 and the price unit; futures the closes weighted by
// volume; either held within the day's traded range so far (where the average of its deals lies, however
// the amount was rounded). dayStarts: the index of each day's first bar, ascending. A minute before the
// day's first deal (or, for a stock, before its first whole unit of amount) takes its close.
std::vector<float> AveragePrices(const Bar* bars, int n, const std::vector<int>& dayStarts, bool stock, int priceUnit);

#pragma pack(push, 1)
// the 18-byte tick record of the stock analysis answers
struct TICKRECORD {
    WORD wIndex; // stocks: minute index | 0x2000 at the bid | 0x4000 at the ask; others: side char, byte
    DWORD dwPrice;
    std::int32_t nVolume; // stocks: cumulative volume; others: the deal's volume
    std::int32_t nTime;
    std::int32_t nOiChange;
};
#pragma pack(pop)
static_assert(sizeof(TICKRECORD) == 18);

constexpr int kAnswerTicks = 11;
constexpr int kMaxDayMinutes = 1440; // no trading day holds more minutes

// 0x0401 {price, cumulative volume}, 0x0402 {buy, sell}, 0x0403 {price, cumulative volume, buy, sell}
struct MinuteAnswer {
    WORD wAskType = 0;
    WORD wSerial = 0;
    std::vector<TICKRECORD> aTicks; // 0x0401 and 0x0403: the 11 ticks at offset 12
    std::vector<std::int32_t> aPrice, aCumVol, aBuy, aSell;
};
// false, with the reason in why, for anything but a whole answer of its type: a count below 0 or above
// a day's minutes, or records that pass the packet's end
bool ParseMinuteAnswer(const BYTE* p, std::size_t len, MinuteAnswer& out, std::string* why);

// 0x8913: the newest one-minute bars (a day's, or several days' for a trend of several days), then u32
// volume, u32 amount, u16 tick count, the ticks at 22 + 28n
struct MinuteTickAnswer {
    WORD wSerial = 0;
    std::vector<Bar> aBars;
    DWORD dwCumVol = 0, dwCumAmount = 0;
    std::vector<TICKRECORD> aTicks;
};
bool ParseMinuteTickAnswer(const BYTE* p, std::size_t len, MinuteTickAnswer& out, std::string* why);

// A stock's first K-line answer ((AskType & 3) == 3): after the bars, the day's volume and amount and the
// minute count, the day's last 11 ticks (at 22 + 28n), as the stock analysis answer lays them; false when
// they pass the packet's end.
bool ParseKLineAnswerTicks(const BYTE* p, std::size_t len, std::vector<TICKRECORD>& out, std::string* why);

// The minute series of a day from records {price, cumulative volume}: volume[i] = cumulative[i] less the
// running cumulative (a record with cumulative 0 gives 0 and leaves the running value), price[i] the
// record's, except that a minute without volume and with price 0 repeats the minute before (the
// reference at minute 0). Records beyond capacity are not taken; returns the minutes filled.
int FillMinuteSeries(const std::int32_t* price, const std::int32_t* cum, int n, std::int32_t ref,
                     std::int32_t* outPrice, std::int32_t* outVolume, int capacity, std::int32_t& runningCum);

// The two sessions of an intraday trend: the minute axis holds total + 1 minutes, the first session
// first-session minutes of them; minute i's time is the session's start plus its index there.
// A contract's day is rather a list of trading spans (a night session the evening before, the day
// session cut by its breaks): when spans are given they alone map minutes and times.
struct TrendSpan {
    time_t tStart = 0;
    int nMinutes = 0;
    bool operator==(const TrendSpan&) const = default;
};
struct TrendSessions {
    int nMinutes = 241;
    int nFirstMinutes = 121;
    time_t tStart1 = 0; // the first session's open
    time_t tStart2 = 0; // one minute past the second session's open
    std::vector<TrendSpan> aSpans;
    bool operator==(const TrendSessions&) const = default;
};
// from a session table entry's minutes of the day (open1, close1, open2, total bars) on date yyyymmdd
TrendSessions MakeTrendSessions(int open1, int close1, int open2, int totalBars, int date);
// The trading spans of a contract's trading day from its trading-time record's minutes of the day:
// the night session (open, length; length 0 none) on the weekday evening before the trading date, then
// the day from its open for dayMinutes trading minutes, cut by up to three breaks {start, length}.
TrendSessions MakeSpanSessions(int nightOpen, int nightMinutes, int dayOpen, int dayMinutes,
                               const std::vector<std::pair<int, int>>& breaks, int tradingDate);
// the end of the day's last minute slot (the close's minute included)
time_t TrendDayEnd(const TrendSessions& s);
time_t TrendMinuteTime(const TrendSessions& s, int minute);
// the minute of a time: -1 before the open, -2 after the day's end, a time in the break the first session's last
int TrendMinuteOfTime(const TrendSessions& s, time_t t);
// the label of a time-axis grid line: minute t rounded down to its half hour; futures rather move
// t by its remainder r = t mod 30 (r >= 27 up, r <= 3 down, 13..17 to the quarter, others stay)
int TrendLabelMinute(int t, bool futures);
