/*
 * Gives the local zone's offset from UTC through a per-thread table of two-day spans, indexed by
 * span number modulo the table size. Each slot holds the offset both ends of its span share, or a
 * mark that it changes within. OffsetFromCache fills a slot with two localtime_r calls on first
 * use. For mixed or out-of-range spans it asks per time. CurrentCache rebuilds the table when TZ
 * differs from what it last saw, unless a LocalZoneScope is alive on the thread. DaysFromCivil and
 * CivilFromDays convert civil dates to and from days since 1970-01-01, counting 400-year eras of
 * 146097 days from March.
 */
#include "platform/core/LocalZone.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr long long kSpan = 2 * 86400;
constexpr int kSlots = 8192; // a power of two: 44 years of spans without two sharing a slot
constexpr int kMixed = INT_MIN;

// Rounds toward minus infinity: FloorDiv(-1, 172800) is -1, where plain division gives 0, so times
// before 1970 fall in their own span.
long long FloorDiv(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counts January and February as the end of the previous year. Traced for 1970-01-01: y 1969,
    // era 4, yoe 369, doy 306, doe 135080, so 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = FloorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// what the C library's fields add to t: its offset less any leap seconds the zone counts
bool AskOffset(std::time_t t, long& offset)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return false;
    const long long local =
        DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) *
            86400 +
        tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // The localtime_r fields read as if they were UTC, minus t, give the offset; east of Greenwich
    // it is positive.
    offset = static_cast<long>(local - t);
    return true;
}

struct Slot {
    std::int32_t nSpan = 0;
    std::int32_t nOffset = kMixed; // kMixed: the offset changes within the span
    bool bFilled = false;
};

struct ZoneCache {
    std::string strZone;
    bool bZoneSet = false;
    int nScopes = 0; // LocalZoneScopes alive on this thread: TZ was looked at when the first was made
    std::unique_ptr<Slot[]> slots;
};

bool OffsetFromCache(ZoneCache& cache, std::time_t t, long& offset)
{
    const long long span = FloorDiv(static_cast<long long>(t), kSpan);
    if (span < INT_MIN || span > INT_MAX)
        return AskOffset(t, offset);
    // 8192 slots of two days cover about 44 years; a span 8192 away shares the slot, and nSpan
    // tells them apart.
    Slot& s = cache.slots[static_cast<std::size_t>(span & (kSlots - 1))];
    if (!s.bFilled || s.nSpan != span) {
        const std::time_t from = static_cast<std::time_t>(span * kSpan), to = from + kSpan - 1;
        long a = 0, b = 0;
        s.nSpan = static_cast<std::int32_t>(span);
        s.bFilled = true;
        // An offset equal to kMixed cannot be stored, so that value and any failed look-up both
        // mark the span for per-time asking.
        s.nOffset = AskOffset(from, a) && AskOffset(to, b) && a == b && a > kMixed && a <= INT_MAX
                        ? static_cast<std::int32_t>(a)
                        : kMixed;
    }
    if (s.nOffset == kMixed) // the span the offset changes in
        return AskOffset(t, offset);
    offset = s.nOffset;
    return true;
}

ZoneCache& ThreadCache()
{
    thread_local ZoneCache cache;
    return cache;
}

// the cache of this thread, emptied when TZ changed since it was last looked at
ZoneCache& CurrentCache()
{
    ZoneCache& cache = ThreadCache();
    // While a scope is alive, TZ is not read again, even if it changed.
    if (cache.nScopes > 0 && cache.slots)
        return cache;
    const char* zone = std::getenv("TZ");
    if (!cache.slots || (zone != nullptr) != cache.bZoneSet || (zone && cache.strZone != zone)) {
        cache.slots = std::make_unique<Slot[]>(kSlots);
        cache.bZoneSet = zone != nullptr;
        cache.strZone = zone ? zone : "";
    }
    return cache;
}

} // namespace

LocalZoneScope::LocalZoneScope()
{
    CurrentCache();
    // CurrentCache runs before the count rises, so the first scope re-reads TZ and nested ones do
    // not.
    ++ThreadCache().nScopes;
}

LocalZoneScope::~LocalZoneScope() { --ThreadCache().nScopes; }

bool LocalOffsetAt(std::time_t t, long& offset) { return OffsetFromCache(CurrentCache(), t, offset); }

bool LocalOffsetsAt(const std::time_t* t, long* offset, int n)
{
    ZoneCache& cache = CurrentCache();
    for (int i = 0; i < n; ++i)
        if (!OffsetFromCache(cache, t[i], offset[i]))
            return false;
    return true;
}

void CivilFromDays(long long days, int& year, int& month, int& day)
{
    days += 719468;
    const long long era = FloorDiv(days, 146097);
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Traced for days 0: doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1, year 369 +
    // 1600 + 1 = 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}
