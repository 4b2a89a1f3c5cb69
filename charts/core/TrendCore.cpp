/*
 * Trading-date, average-price, answer-parsing and minute-axis helpers for the intraday trend
 * chart. Each parser checks every offset it will read against the packet length first, builds its
 * result in a local and moves it into the caller's object only on success; on failure the caller's
 * object is untouched and the reason goes to why. MakeTrendSessions and MakeSpanSessions build a
 * TrendSessions that TrendDayEnd, TrendMinuteTime and TrendMinuteOfTime then read. When aSpans is
 * non-empty, those three ignore the two-session fields.
 */
#include "charts/core/TrendCore.h"

#include <algorithm>
#include <cstring>

namespace {
template <class T>
T Get(const BYTE* p)
{
    // memcpy reads a field at any byte offset without an alignment or aliasing fault, in host byte
    // order.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// a malformed answer: its reason for the log line, nothing read
bool Fail(std::string* why, const char* text)
{
    // Callers write `return fail(...)`, so the false also ends the parse.
    if (why)
        *why = text;
    return false;
}
} // namespace

// A 4-hour shift sends 20:00 onwards to the next date. Example: Friday 21:00 becomes Saturday
// 01:00, whose date is a Saturday, so it rolls on to Monday.
int TradingDateOf(time_t t, bool futures) { return futures ? ContractTradingDate(t, 4 * 3600) : TimeToDate(t); }

int ContractTradingDate(time_t t, DWORD dayOffset)
{
    // the hours from the day start on run into the next date; Saturday and Sunday roll on to the Monday
    time_t d = DayStart(t + static_cast<time_t>(dayOffset % 86400)) + 12 * 3600;
    std::tm tm{};
    localtime_r(&d, &tm);
    if (tm.tm_wday == 6)
        d += 2 * 86400;
    else if (tm.tm_wday == 0)
        d += 86400;
    return TimeToDate(d);
}

std::vector<float> AveragePrices(const Bar* bars, int n, const std::vector<int>& dayStarts, bool stock, int priceUnit)
{
    // A negative n gives an empty result.
    std::vector<float> out(static_cast<std::size_t>(n > 0 ? n : 0));
    std::size_t day = 0;
    double vol = 0, value = 0;
    std::int32_t high = 0, low = 0; // the day's traded range so far (0: none yet)
    for (int i = 0; i < n; ++i) {
        // A day start is used only when i reaches it exactly, so dayStarts must be ascending.
        // Reaching one clears the running sums and the range.
        if (day < dayStarts.size() && dayStarts[day] == i) {
            vol = value = 0;
            high = low = 0;
            ++day;
        }
        const Bar& b = bars[i];
        if (b.nVolume > 0) {
            vol += b.nVolume;
            // Stocks add the bar's amount (nExtra); futures add close times volume.
            value += stock ? static_cast<double>(b.nExtra) : static_cast<double>(b.nClose) * b.nVolume;
            high = high ? std::max(high, b.nHigh) : b.nHigh;
            low = low ? std::min(low, b.nLow) : b.nLow;
        }
        // a day whose amount is not yet a whole unit has no average of its own: the close stands in
        double avg =
            vol <= 0 || (stock && value <= 0) ? b.nClose : (stock ? value * 100.0 * priceUnit / vol : value / vol);
        // a share's amount counts whole ten thousands of yuan, mostly rounding over a thin share's first
        // hands; the average of the day's deals lies within the day's traded range, where it is held
        if (vol > 0 && low > 0 && high >= low)
            avg = std::clamp(avg, static_cast<double>(low), static_cast<double>(high));
        out[static_cast<std::size_t>(i)] = static_cast<float>(avg);
    }
    return out;
}

bool ParseMinuteAnswer(const BYTE* p, std::size_t len, MinuteAnswer& out, std::string* why)
{
    auto fail = [&](const char* text) { return Fail(why, text); };
    if (!p || len < 12)
        return fail("minute answer shorter than its head");
    const WORD t = Get<WORD>(p);
    if (t < 0x0401 || t > 0x0403)
        return fail("not a minute answer");
    // The count is read as a signed 16-bit value, so a huge raw word shows up as a negative count
    // and is refused.
    const int n = Get<SHORT>(p + 10);
    if (n < 0 || n > kMaxDayMinutes)
        return fail("minute count outside a day");
    const std::size_t rec = t == 0x0403 ? 16 : 8;
    // 0x0402 records start right after the 12-byte head. The other types first carry the 11 ticks
    // of 18 bytes, putting records at 210. Example: 0x0401 with 240 minutes needs 210 + 8 * 240 =
    // 2130 bytes.
    const std::size_t at = t == 0x0402 ? 12 : 12 + kAnswerTicks * sizeof(TICKRECORD);
    if (at + rec * static_cast<std::size_t>(n) > len)
        return fail("minute records pass the answer's end");
    MinuteAnswer a;
    a.wAskType = t;
    a.wSerial = Get<WORD>(p + 8);
    if (t != 0x0402)
        for (int i = 0; i < kAnswerTicks; ++i)
            a.aTicks.push_back(Get<TICKRECORD>(p + 12 + i * sizeof(TICKRECORD)));
    for (int i = 0; i < n; ++i) {
        const BYTE* r = p + at + rec * static_cast<std::size_t>(i);
        if (t == 0x0402) {
            a.aBuy.push_back(Get<std::int32_t>(r));
            a.aSell.push_back(Get<std::int32_t>(r + 4));
            continue;
        }
        a.aPrice.push_back(Get<std::int32_t>(r));
        a.aCumVol.push_back(Get<std::int32_t>(r + 4));
        if (t == 0x0403) {
            a.aBuy.push_back(Get<std::int32_t>(r + 8));
            a.aSell.push_back(Get<std::int32_t>(r + 12));
        }
    }
    out = std::move(a);
    return true;
}

bool ParseMinuteTickAnswer(const BYTE* p, std::size_t len, MinuteTickAnswer& out, std::string* why)
{
    auto fail = [&](const char* text) { return Fail(why, text); };
    if (!p || len < 12)
        return fail("minute answer shorter than its head");
    // The mask clears bits 2 and 3, so 0x8917, 0x891B and 0x891F pass as well as 0x8913.
    if ((Get<WORD>(p) & 0xFFF3) != 0x8913) // bit 2 (no older history) may ride along
        return fail("not a futures minute answer");
    // a trend of several days, or a wide one-minute chart, asks for more than a day's minutes: the
    // lengths alone bound the count
    const int n = Get<SHORT>(p + 10);
    if (n < 0)
        return fail("negative minute count");
    // After the 28-byte bars come the u32 volume, the u32 amount and the u16 tick count (10
    // bytes), then the ticks.
    const std::size_t tail = 12 + 28 * static_cast<std::size_t>(n);
    if (tail + 10 > len)
        return fail("minute bars pass the answer's end");
    // The count is an unsigned word, so only its upper bound needs checking.
    const int k = Get<WORD>(p + tail + 8);
    if (k > kAnswerTicks)
        return fail("more ticks than the answer holds");
    if (tail + 10 + sizeof(TICKRECORD) * static_cast<std::size_t>(k) > len)
        return fail("ticks pass the answer's end");
    MinuteTickAnswer a;
    a.wSerial = Get<WORD>(p + 8);
    a.aBars.resize(static_cast<std::size_t>(n));
    // The bars are copied byte for byte, since Bar has the same 28-byte layout.
    if (n > 0)
        std::memcpy(a.aBars.data(), p + 12, 28 * static_cast<std::size_t>(n));
    a.dwCumVol = Get<DWORD>(p + tail);
    a.dwCumAmount = Get<DWORD>(p + tail + 4);
    for (int i = 0; i < k; ++i)
        a.aTicks.push_back(Get<TICKRECORD>(p + tail + 10 + i * sizeof(TICKRECORD)));
    out = std::move(a);
    return true;
}

bool ParseKLineAnswerTicks(const BYTE* p, std::size_t len, std::vector<TICKRECORD>& out, std::string* why)
{
    auto fail = [&](const char* text) { return Fail(why, text); };
    if (!p || len < 12)
        return fail("K-line answer shorter than its head");
    const WORD t = Get<WORD>(p);
    // The test needs 0x9 in the high byte's low nibble and both low bits set, and it refuses 0xDx
    // low bytes, which the tick answers use.
    if ((t & 0x0F00) != 0x0900 || (t & 3) != 3 || (t & 0xF0) == 0xD0)
        return fail("not a first K-line answer");
    const int n = Get<SHORT>(p + 10);
    if (n < 0)
        return fail("negative bar count");
    const std::size_t at = 22 + 28 * static_cast<std::size_t>(n);
    if (at + sizeof(TICKRECORD) * kAnswerTicks > len)
        return fail("ticks pass the answer's end");
    // out is cleared only after every check has passed.
    out.clear();
    for (int i = 0; i < kAnswerTicks; ++i)
        out.push_back(Get<TICKRECORD>(p + at + i * sizeof(TICKRECORD)));
    return true;
}

int FillMinuteSeries(const std::int32_t* price, const std::int32_t* cum, int n, std::int32_t ref,
                     std::int32_t* outPrice, std::int32_t* outVolume, int capacity, std::int32_t& runningCum)
{
    // A negative n makes m negative, so no records are taken and 0 is returned.
    const int m = std::min(n, capacity);
    for (int i = 0; i < m; ++i) {
        std::int32_t vol = 0;
        if (cum[i] != 0) {
            // The difference is taken in 64 bits before narrowing. runningCum carries over to the
            // next call. Example: cum 100, 0, 250 from running 0 gives volumes 100, 0, 150.
            vol = static_cast<std::int32_t>(static_cast<std::int64_t>(cum[i]) - runningCum);
            runningCum = cum[i];
        }
        outVolume[i] = vol;
        // A minute whose cumulative equals the running value also counts as having no volume here.
        outPrice[i] = vol == 0 && price[i] == 0 ? (i == 0 ? ref : outPrice[i - 1]) : price[i];
    }
    return std::max(0, m);
}

TrendSessions MakeTrendSessions(int open1, int close1, int open2, int totalBars, int date)
{
    TrendSessions s;
    // Both ends count. Example: open1 570 and close1 690 give 121 minutes.
    s.nFirstMinutes = close1 - open1 + 1;
    s.nMinutes = totalBars + 1;
    const time_t day = DateToTime(date);
    s.tStart1 = day + open1 * 60;
    // With open2 780, tStart2 is 13:01, which is where minute nFirstMinutes falls.
    s.tStart2 = day + (open2 + 1) * 60;
    return s;
}

TrendSessions MakeSpanSessions(int nightOpen, int nightMinutes, int dayOpen, int dayMinutes,
                               const std::vector<std::pair<int, int>>& breaks, int tradingDate)
{
    TrendSessions s;
    const time_t day = DateToTime(tradingDate);
    if (nightMinutes > 0) {
        // the evening of the weekday before: Friday's night belongs to Monday
        time_t eve = day - 86400;
        // The loop walks back over at most a weekend. A Monday trading date steps Sunday, then
        // Saturday, then Friday.
        for (int i = 0; i < 3; ++i) {
            std::tm tm{};
            const time_t noon = eve + 43200;
            localtime_r(&noon, &tm);
            if (tm.tm_wday != 0 && tm.tm_wday != 6)
                break;
            eve -= 86400;
        }
        s.aSpans.push_back({eve + static_cast<time_t>(nightOpen) * 60, nightMinutes});
    }
    std::vector<std::pair<int, int>> cuts;
    for (const auto& b : breaks)
        if (b.first > dayOpen && b.second > 0)
            cuts.push_back(b);
    std::sort(cuts.begin(), cuts.end());
    int at = dayOpen, left = std::max(0, dayMinutes);
    for (const auto& [start, len] : cuts) {
        if (left <= 0)
            break;
        // Example: open 540, 225 minutes, breaks {615,15} and {690,120}. This gives spans 540 for
        // 75 minutes, 630 for 60 and 810 for 90. An overlapping break gives n <= 0 and is skipped
        // without spending minutes.
        const int n = std::min(left, start - at);
        if (n > 0)
            s.aSpans.push_back({day + static_cast<time_t>(at) * 60, n});
        left -= std::max(0, n);
        at = start + len;
    }
    if (left > 0)
        s.aSpans.push_back({day + static_cast<time_t>(at) * 60, left});
    int total = 0;
    for (const TrendSpan& sp : s.aSpans)
        total += sp.nMinutes;
    // One extra slot holds the closing minute, and the total is capped at a day's minutes.
    s.nMinutes = std::min(total + 1, kMaxDayMinutes);
    s.nFirstMinutes = s.aSpans.empty() ? 0 : s.aSpans.front().nMinutes;
    s.tStart1 = s.aSpans.empty() ? day : s.aSpans.front().tStart;
    s.tStart2 = s.aSpans.size() > 1 ? s.aSpans[1].tStart : s.tStart1;
    return s;
}

time_t TrendDayEnd(const TrendSessions& s)
{
    if (!s.aSpans.empty())
        return s.aSpans.back().tStart + static_cast<time_t>(s.aSpans.back().nMinutes + 1) * 60;
    // Example: 241 and 121 minutes with tStart2 at 13:01 end at 15:01.
    return s.tStart2 + static_cast<time_t>(s.nMinutes - s.nFirstMinutes) * 60;
}

time_t TrendMinuteTime(const TrendSessions& s, int minute)
{
    if (!s.aSpans.empty()) {
        int first = 0;
        for (const TrendSpan& sp : s.aSpans) {
            if (minute < first + sp.nMinutes)
                return sp.tStart + static_cast<time_t>(std::max(0, minute - first)) * 60;
            first += sp.nMinutes;
        }
        const TrendSpan& last = s.aSpans.back();
        // Minutes past every span run on from the last span's end.
        return last.tStart + static_cast<time_t>(last.nMinutes + minute - first) * 60;
    }
    if (minute < s.nFirstMinutes)
        return s.tStart1 + static_cast<time_t>(minute) * 60;
    return s.tStart2 + static_cast<time_t>(minute - s.nFirstMinutes) * 60;
}

int TrendMinuteOfTime(const TrendSessions& s, time_t t)
{
    if (!s.aSpans.empty()) {
        if (t < s.aSpans.front().tStart)
            return -1;
        int first = 0;
        for (const TrendSpan& sp : s.aSpans) {
            if (t < sp.tStart)
                return first - 1; // in a break: the minute before it
            if (t < sp.tStart + static_cast<time_t>(sp.nMinutes) * 60)
                return first + static_cast<int>((t - sp.tStart) / 60);
            first += sp.nMinutes;
        }
        // the closing minute's own slot, then nothing
        return t < TrendDayEnd(s) && first < s.nMinutes ? first : -2;
    }
    if (t < s.tStart1)
        return -1;
    if (t < s.tStart1 + static_cast<time_t>(s.nFirstMinutes) * 60)
        return static_cast<int>((t - s.tStart1) / 60);
    if (t < s.tStart2)
        return s.nFirstMinutes - 1;
    const int m = s.nFirstMinutes + static_cast<int>((t - s.tStart2) / 60);
    return m < s.nMinutes ? m : -2;
}

int TrendLabelMinute(int t, bool futures)
{
    if (!futures)
        return t - t % 30;
    const int r = t % 30;
    if (r >= 27)
        return t - r + 30;
    if (r <= 3)
        return t - r;
    if (r >= 13 && r <= 17)
        return t - r + 15;
    return t;
}
