// The station's intraday tape: per security and trading day the deals (time, price, volume, amount,
// side), and what the pages read from them: per-minute records, the last ticks and the big deals.
// The trading day's deals up to the station's start are seeded; later deals are appended as the
// market moves, so the pushes, the one-minute K-lines and the minute answers all come from one record.
// Units (the record definitions of the quote tables, market/Records.h): stock volumes in shares, stock
// amounts in ten thousands of yuan (`TenThousandYuan`); futures volumes in lots. Stock minute bars carry
// hands (volume / 100), as the day bars do.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <vector>

namespace sim {

// One trading session as minutes from the trading day's midnight; a night session starts on the
// evening of the trading day before (negative minutes) and may run past that midnight.
struct SessionSpan {
    int nOpen, nClose; // [open, close)
};

// a stock's amount as every record carries it: ten thousands of yuan, rounded; value in price units x
// shares, unit the price units a yuan. A running amount is rounded as a whole and a part of it (a
// minute, a bar) is the difference of two rounded running amounts, so that the parts add up.
inline LONG TenThousandYuan(std::int64_t value, LONG unit)
{
    const std::int64_t d = static_cast<std::int64_t>(unit > 0 ? unit : 1) * 10000;
    return static_cast<LONG>((value + d / 2) / d);
}

// local midnight of a yyyymmdd date, and the local calendar fields of a time
std::time_t DateMidnight(int yyyymmdd);
std::tm LocalTm(std::time_t t);

// the sessions of a market as the shipped trading-time tables give them, in trading order
std::vector<SessionSpan> MarketSessions(BYTE market);

struct SimDeal {
    std::int64_t tTime = 0;
    LONG nPrice = 0;
    LONG nVolume = 0;        // shares or lots
    std::int64_t nValue = 0; // price x volume (price units x shares), exact
    char chSide = ' ';       // 'B' a buyer took the ask, 'S' a seller hit the bid
};

struct SimMinute {
    std::int64_t tTime = 0; // stocks: the minute's end; futures: its start (as the K-line bars)
    LONG nOpen = 0, nHigh = 0, nLow = 0, nClose = 0;
    LONG nVolume = 0;        // shares or lots in the minute
    std::int64_t nValue = 0; // price x volume in the minute
    LONG nCumVolume = 0;     // from the day's first deal to the minute's end
    std::int64_t nCumValue = 0;
    LONG nBuy = 0, nSell = 0; // volume taken at the ask, given at the bid
};

// what an index shows of its exchange at the end of a minute, over the securities it is made of
struct SimIndexMinute {
    int nAdvance = 0, nDecline = 0; // above / below their previous close
    int nAbove = 0, nBelow = 0;     // above / below their own average price of the day so far
    LONG nBuy = 0, nSell = 0;       // hands taken at the ask / given at the bid since the open
    int nLead = 0; // the members' mean change, in 1/10000 of the previous close (every member weighs alike)
};

// the day so far, as the real-time record carries it
struct SimDaySummary {
    LONG nOpen = 0, nHigh = 0, nLow = 0, nLast = 0;
    LONG nVolume = 0;        // shares or lots
    std::int64_t nValue = 0; // price x volume
    int nDeals = 0;
};

class CSimTape {
public:
    struct Security {
        BYTE bMarket = 0;
        LONG nPrevClose = 0;
        LONG nTick = 1;   // price step
        LONG nUnit = 100; // stocks: price units per yuan
        int nMeanGap = 5; // mean seconds between deals
        LONG nLot = 100;  // stocks trade in hands of 100 shares; futures in lots of 1
    };

    explicit CSimTape(std::uint32_t seed) : m_nSeed(seed) {}
    // A security's nPrevClose is the base of its current trading day: at each new trading day it rolls to
    // the close (a contract's settlement) of the day before, when that one traded.

    // registers a security (stocks by table index, futures 100000 + contract index)
    void Add(int id, const Security& s) { m_aSec[id] = s; }
    const Security* Find(int id) const;

    // the trading day (yyyymmdd) a moment belongs to: the last weekday whose first session has begun
    static int TradingDay(BYTE market, std::time_t now);
    // absolute session spans [start, end) of a trading day
    static std::vector<std::pair<std::time_t, std::time_t>> SessionTimes(BYTE market, int tradingDay);
    // minute index of a stock's record (slot 1): 0 before the open, 1..240 the minute in progress
    static int MinuteIndex(BYTE market, std::time_t now);
    static bool InSession(BYTE market, std::time_t now);

    // the deals of the security's trading day at now (seeded up to the first call, then appended)
    const std::vector<SimDeal>& Deals(int id, std::time_t now);
    // appends a deal at now (the security's trading day rolls over first when now lies in a new one)
    void Append(int id, std::time_t now, LONG price, LONG volume, char side);
    SimDaySummary Summary(int id, std::time_t now);
    // one record per elapsed session minute (the one in progress included), gap minutes flat at the
    // close before them (the previous close before the first deal)
    std::vector<SimMinute> Minutes(int id, std::time_t now);
    // per elapsed session minute (as Minutes counts them) the figures of a set of securities of one
    // exchange; empty when none of them is known
    std::vector<SimIndexMinute> IndexMinutes(const std::vector<int>& members, std::time_t now);
    // the newest deals, oldest first (at most n)
    std::vector<SimDeal> Ticks(int id, std::time_t now, int n);
    // deals of at least minVolume
    std::vector<SimDeal> BigDeals(int id, std::time_t now, LONG minVolume);
    // the trading day the security's deals belong to (0 before any)
    int DayOf(int id) const;
    // the price a day that ended leaves for the next to open from, as an exchange sets it: a share's
    // close, a contract's settlement (its deals' average price on whole price steps); 0 without a deal
    static LONG CloseOf(const Security& s, const std::vector<SimDeal>& deals);
    // whether a deal falls due for the security in the second at now (the market's rhythm)
    bool DealDue(int id, std::time_t now) const;
    // the seeded deals of a whole trading day and its minutes, without touching the day the tape keeps
    // (an earlier day asked for its intraday picture)
    std::vector<SimDeal> SeededDeals(int id, int tradingDay) const;
    std::vector<SimMinute> DayMinutes(int id, int tradingDay) const;
    // the trading day the tape held before its current one, as it went (its deals, appended ones
    // included): its date (0 when none has ended), its summary and its minutes
    int EndedDay(int id, SimDaySummary& summary, std::vector<SimMinute>& minutes) const;

private:
    std::uint32_t Hash(int id, std::uint32_t a, std::uint32_t b) const;
    struct Day {
        int nDate = 0;
        LONG nBase = 0; // the previous close the day opened from
        std::vector<SimDeal> aDeals;
    };
    Day& DayFor(int id, std::time_t now);
    static SimDaySummary SummaryOf(const std::vector<SimDeal>& deals);
    void Seed(int id, const Security& s, int date, std::time_t until, std::vector<SimDeal>& out) const;
    static std::vector<SimMinute> MinutesOf(const Security& s, const std::vector<SimDeal>& deals,
                                            const std::vector<std::pair<std::time_t, std::time_t>>& spans,
                                            std::time_t now);
    std::uint32_t m_nSeed;
    std::map<int, Security> m_aSec;
    std::map<int, Day> m_aDays;
    std::map<int, Day> m_aEnded; // the day each security's current one replaced
};

} // namespace sim
