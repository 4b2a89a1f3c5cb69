// The station's K-line history: per security a deterministic (seeded) run of trading days from a
// fixed start up to today, one-minute bars of the last days, and every period aggregated from them.
// Bar times are local: midnight for days, the bar's last minute for minutes.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

class CSimTape;
struct SimDaySummary;
struct SimMinute;

struct SimBar {
    std::int32_t nTime, nOpen, nHigh, nLow, nClose, nVolume, nExtra;
};
static_assert(sizeof(SimBar) == 28);

class CSimKLine {
public:
    // now = 0: the clock; the history ends with the last trading day not after now
    explicit CSimKLine(std::uint32_t seed, std::time_t now = 0);

    // The tape of the trading day (and the market's clock): the days before its trading day are the
    // seeded walk, the trading day itself and its minutes are the tape's. Without one the walk runs
    // up to now.
    void SetTape(CSimTape* tape, std::function<std::time_t()> clock);

    // days oldest first (sessions Monday to Friday from 2016-01-04). Stocks: volume in hands, the extra
    // field the amount in ten thousands of yuan; with an open interest given (futures) the extra field is a
    // walk of the open interest that ends at it.
    std::vector<SimBar> Days(int security, LONG basePrice, LONG openInterest = 0);
    // one-minute bars of the last five trading days over the security's sessions (stocks labelled by
    // the minute's end, futures by its start; the trading day up to now)
    std::vector<SimBar> Minutes(int security, LONG basePrice, LONG openInterest = 0);
    // bars of a K-line period code (0x10..0xB0; 0x30 custom minutes and 0x90 custom days take n)
    std::vector<SimBar> Series(int security, LONG basePrice, int code, int n, LONG openInterest = 0);

    static constexpr int kMinuteDays = 5;

private:
    std::uint32_t Hash(int security, std::uint32_t a, std::uint32_t b) const;
    // the days before the tape's trading day (all up to now without a tape), cached
    const std::vector<SimBar>& PastDays(int security, LONG basePrice, LONG openInterest);
    const std::vector<SimBar>& PastMinutes(int security, LONG basePrice, LONG openInterest);
    // a station that runs across a trading day's start: the day the tape ended goes behind the
    // cached days (and minutes), so that the history meets the tape's new day without a gap
    void CatchUp(int security, LONG openInterest);
    // a day of the tape as a day bar, and its minutes as one-minute bars
    SimBar TapeDayBar(int security, int date, const SimDaySummary& d, LONG openInterest,
                      const std::vector<SimBar>& before) const;
    void AppendTapeMinutes(int security, const std::vector<SimMinute>& minutes, LONG openInterest,
                           std::vector<SimBar>& out) const;
    BYTE MarketOf(int security) const;
    // the funds trade thinly: their one-minute bars leave out the minutes without a deal
    bool Illiquid(int security) const;
    LONG UnitOf(int security) const;
    std::uint32_t m_nSeed;
    std::time_t m_tNow;
    CSimTape* m_pTape = nullptr;
    std::function<std::time_t()> m_fnClock;
    std::map<int, std::vector<SimBar>> m_days, m_minutes;
    std::map<int, int> m_aCachedBefore; // per security: the trading day its cached days end before
};

} // namespace sim
