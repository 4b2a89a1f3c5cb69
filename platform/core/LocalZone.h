// The local zone's offset from UTC, asked of the C library once per two-day span and kept per thread:
// charts pair and list thousands of bars, and the C library parses the zone's rules on every call.
#pragma once
#include <ctime>

// The seconds local time runs ahead of UTC at t, exactly as localtime_r's fields have it (false when
// the C library cannot convert t). A span whose two ends disagree is asked per time; no zone returns
// to an offset within two days, so two ends that agree hold for the whole span. A change of TZ empties
// the cache.
bool LocalOffsetAt(std::time_t t, long& offset);

// The same for n times under one look at TZ (false when any of them cannot be converted).
bool LocalOffsetsAt(const std::time_t* t, long* offset, int n);

// Within its lifetime the thread's look-ups take TZ as it stood when it was made: a loop over thousands
// of times asks the environment once. Nothing in its lifetime may change TZ.
class LocalZoneScope {
public:
    LocalZoneScope();
    ~LocalZoneScope();
    LocalZoneScope(const LocalZoneScope&) = delete;
    LocalZoneScope& operator=(const LocalZoneScope&) = delete;
};

// Days since 1970-01-01 as a civil date (month 1-12).
void CivilFromDays(long long days, int& year, int& month, int& day);
