// Local calendar time as the program uses it: seconds since the epoch broken down in the local zone.
#pragma once
#include "platform/String.h"
#include "platform/WinTypes.h"

#include <ctime>

// A signed length in seconds. The parts use truncating division, so -90 s gives GetMinutes -1 and
// GetSeconds -30.
class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(time_t seconds) : m_span(seconds) {}
    // Example: (1, 2, 3, 4) gives ((24+2)*60+3)*60+4 = 93784 seconds.
    CTimeSpan(LONG days, int hours, int mins, int secs)
        : m_span(((static_cast<time_t>(days) * 24 + hours) * 60 + mins) * 60 + secs)
    {
    }
    // For 93784 s: GetDays 1, GetTotalHours 26, GetHours 2, GetMinutes 3, GetSeconds 4.
    LONGLONG GetDays() const { return m_span / 86400; }
    LONGLONG GetTotalHours() const { return m_span / 3600; }
    LONGLONG GetTotalMinutes() const { return m_span / 60; }
    LONGLONG GetTotalSeconds() const { return m_span; }
    int GetHours() const { return static_cast<int>(m_span / 3600 % 24); }
    int GetMinutes() const { return static_cast<int>(m_span / 60 % 60); }
    int GetSeconds() const { return static_cast<int>(m_span % 60); }
    time_t GetTimeSpan() const { return m_span; }

    CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_span + o.m_span); }
    CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_span - o.m_span); }
    CTimeSpan& operator+=(CTimeSpan o) { m_span += o.m_span; return *this; }
    CTimeSpan& operator-=(CTimeSpan o) { m_span -= o.m_span; return *this; }
    auto operator<=>(const CTimeSpan&) const = default;

private:
    time_t m_span = 0;
};

// Holds seconds since the epoch. Each calendar getter converts to local time again, so reading
// several fields does several conversions.
class CTime {
public:
    CTime() = default;
    // Implicit, like CTimeSpan's constructor from time_t, so t + 60 adds 60 seconds.
    CTime(time_t t) : m_time(t) {}
    // local time; out-of-range fields roll over as mktime does; dst -1 lets the zone decide
    CTime(int year, int month, int day, int hour, int min, int sec, int dst = -1);

    static CTime GetCurrentTime();

    time_t GetTime() const { return m_time; }
    int GetYear() const { return local().tm_year + 1900; }
    int GetMonth() const { return local().tm_mon + 1; }
    int GetDay() const { return local().tm_mday; }
    int GetHour() const { return local().tm_hour; }
    int GetMinute() const { return local().tm_min; }
    int GetSecond() const { return local().tm_sec; }
    // 1 = Sunday .. 7 = Saturday
    int GetDayOfWeek() const { return local().tm_wday + 1; }
    struct tm* GetLocalTm(struct tm* out) const;

    // strftime pattern ("%Y%m%d", "%H:%M:%S", ...) in local time
    CString Format(const char* pattern) const;
    // Same as Format, but the fields are broken down in UTC.
    CString FormatGmt(const char* pattern) const;

    CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
    CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
    // The difference is a span in seconds, negative when o is later.
    CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
    CTime& operator+=(CTimeSpan s) { m_time += s.GetTimeSpan(); return *this; }
    CTime& operator-=(CTimeSpan s) { m_time -= s.GetTimeSpan(); return *this; }
    // Ordered by the seconds value alone.
    auto operator<=>(const CTime&) const = default;

private:
    struct tm local() const;
    // 0 is the epoch and is also what a failed field constructor stores.
    time_t m_time = 0;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    // Months and years are stored 1-based and in full.
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* st);
