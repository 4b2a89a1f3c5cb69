/*
 * Converts between time_t and local or UTC broken-down time with the C library's reentrant calls,
 * and formats times through strftime.
 */
#include "platform/Time.h"

#include <chrono>
#include <cstring>
#include <vector>

CTime::CTime(int year, int month, int day, int hour, int min, int sec, int dst)
{
    struct tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    // Any negative dst means "let the zone decide", and any positive dst means summer time.
    t.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
    time_t v = std::mktime(&t);
    // A date mktime cannot represent becomes the epoch, 0, rather than -1.
    m_time = v == static_cast<time_t>(-1) ? 0 : v;
}

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

struct tm CTime::local() const
{
    struct tm t{};
    time_t v = m_time;
    // On failure all fields read zero, so GetYear gives 1900, GetMonth 1 and GetDay 0.
    if (!localtime_r(&v, &t))
        std::memset(&t, 0, sizeof t);
    return t;
}

struct tm* CTime::GetLocalTm(struct tm* out) const
{
    if (!out)
        return nullptr;
    *out = local();
    return out;
}

namespace {

CString formatTm(const char* pattern, const struct tm& t)
{
    if (!pattern || !*pattern)
        return CString();
    // strftime gives 0 both for "too small" and for an empty result: grow a few times, then give up
    std::vector<char> buf(128);
    // Tries buffers of 128, 512, 2048, 8192, 32768 and 131072 bytes. A pattern whose real result
    // is empty costs all six attempts.
    for (int i = 0; i < 6; ++i) {
        std::size_t n = std::strftime(buf.data(), buf.size(), pattern, &t);
        if (n > 0)
            return CString(buf.data(), static_cast<int>(n));
        buf.resize(buf.size() * 4);
    }
    return CString();
}

} // namespace

CString CTime::Format(const char* pattern) const { return formatTm(pattern, local()); }

CString CTime::FormatGmt(const char* pattern) const
{
    struct tm t{};
    time_t v = m_time;
    // The result is not checked; on failure the zeroed tm is formatted.
    gmtime_r(&v, &t);
    return formatTm(pattern, t);
}

void GetLocalTime(SYSTEMTIME* st)
{
    if (!st)
        return;
    auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from the same clock reading, so they agree.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t secs = static_cast<time_t>(ms / 1000);
    struct tm t{};
    localtime_r(&secs, &t);
    st->wYear = static_cast<WORD>(t.tm_year + 1900);
    st->wMonth = static_cast<WORD>(t.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st->wDay = static_cast<WORD>(t.tm_mday);
    st->wHour = static_cast<WORD>(t.tm_hour);
    st->wMinute = static_cast<WORD>(t.tm_min);
    st->wSecond = static_cast<WORD>(t.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ms % 1000);
}
