/*
 * Keeps one process-wide offset in seconds that ClockNow adds to the system time, so a pin moves
 * the clock and lets it keep running from there.
 */
#include "platform/core/Clock.h"

#include <atomic>

namespace {
std::atomic<long long> g_nClockOffset{0};
}

std::time_t ClockNow() { return std::time(nullptr) + static_cast<std::time_t>(g_nClockOffset.load()); }

void PinClock(std::time_t at) { g_nClockOffset.store(at ? static_cast<long long>(at - std::time(nullptr)) : 0); }

std::time_t ClockOffset() { return static_cast<std::time_t>(g_nClockOffset.load()); }

std::time_t LocalMomentTime(long long v)
{
    // Any value at or before 190001010000 gives 0, as does a moment mktime cannot place.
    if (v <= 190001010000LL)
        return 0;
    std::tm tm{};
    tm.tm_year = static_cast<int>(v / 100000000) - 1900;
    tm.tm_mon = static_cast<int>(v / 1000000 % 100) - 1;
    tm.tm_mday = static_cast<int>(v / 10000 % 100);
    tm.tm_hour = static_cast<int>(v / 100 % 100);
    tm.tm_min = static_cast<int>(v % 100);
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t > 0 ? t : 0;
}
