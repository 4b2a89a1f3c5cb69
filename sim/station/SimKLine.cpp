#include "sim/station/SimKLine.h"

#include <algorithm>

namespace sim {

namespace {

std::time_t LocalMidnight(int y, int m, int d)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::tm Local(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::time_t NextDay(std::time_t midnight)
{
    std::tm tm = Local(midnight + 36 * 3600);
    return LocalMidnight(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// groups in order by a key; a group's bar is {last time, first open, max high, min low, last close,
// summed volume, last extra}
template <class KeyFn>
std::vector<SimBar> Group(const std::vector<SimBar>& in, KeyFn key)
{
    std::vector<SimBar> out;
    long long cur = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const SimBar& b = in[i];
        long long k = key(i, b);
        if (out.empty() || k != cur) {
            out.push_back(b);
            cur = k;
            continue;
        }
        SimBar& g = out.back();
        g.nTime = b.nTime;
        g.nHigh = std::max(g.nHigh, b.nHigh);
        g.nLow = std::min(g.nLow, b.nLow);
        g.nClose = b.nClose;
        g.nVolume += b.nVolume;
        g.nExtra = b.nExtra;
    }
    return out;
}

} // namespace

CSimKLine::CSimKLine(std::uint32_t seed, std::time_t now) : m_nSeed(seed), m_tNow(now ? now : std::time(nullptr)) {}

std::uint32_t CSimKLine::Hash(int security, std::uint32_t a, std::uint32_t b) const
{
    std::uint64_t x = (static_cast<std::uint64_t>(m_nSeed) << 32) ^
                      (static_cast<std::uint64_t>(security) * 0x9E3779B97F4A7C15ull) ^
                      (static_cast<std::uint64_t>(a) << 20) ^ b;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<std::uint32_t>(x);
}

const std::vector<SimBar>& CSimKLine::Days(int security, LONG basePrice, LONG openInterest)
{
    auto it = m_days.find(security);
    if (it != m_days.end())
        return it->second;
    std::vector<SimBar>& v = m_days[security];
    LONG close = std::max<LONG>(100, basePrice);
    std::uint32_t n = 0;
    for (std::time_t d = LocalMidnight(2016, 1, 4); d <= m_tNow; d = NextDay(d), ++n) {
        std::tm tm = Local(d);
        if (tm.tm_wday == 0 || tm.tm_wday == 6)
            continue;
        std::uint32_t h = Hash(security, n, 1), h2 = Hash(security, n, 2);
        LONG open = close + static_cast<LONG>(static_cast<long long>(close) * (static_cast<int>(h % 21) - 10) / 1000);
        LONG c = close + static_cast<LONG>(static_cast<long long>(close) * (static_cast<int>(h2 % 61) - 30) / 1000);
        open = std::max<LONG>(10, open);
        c = std::max<LONG>(10, c);
        LONG hi = std::max(open, c) + static_cast<LONG>(static_cast<long long>(close) * (h % 13) / 1000);
        LONG lo =
            std::max<LONG>(1, std::min(open, c) - static_cast<LONG>(static_cast<long long>(close) * (h2 % 13) / 1000));
        LONG vol = 1000 + static_cast<LONG>(Hash(security, n, 3) % 90000);
        v.push_back({static_cast<std::int32_t>(d), open, hi, lo, c, vol,
                     static_cast<std::int32_t>(static_cast<long long>(vol) * c / 1000)});
        close = c;
    }
    // the walk is scaled so that its last close is the security's base price: the history meets the quotes
    if (!v.empty() && v.back().nClose > 0) {
        const long long last = v.back().nClose, base = std::max<LONG>(100, basePrice);
        auto scale = [&](std::int32_t x) { return static_cast<std::int32_t>(std::max<long long>(1, x * base / last)); };
        for (SimBar& b : v) {
            b.nOpen = scale(b.nOpen);
            b.nHigh = scale(b.nHigh);
            b.nLow = scale(b.nLow);
            b.nClose = scale(b.nClose);
            b.nExtra = static_cast<std::int32_t>(static_cast<long long>(b.nVolume) * b.nClose / 1000);
        }
    }
    if (openInterest > 0) {
        // walked back from today's open interest, a few percent a day, never below a tenth of it
        long long oi = openInterest;
        for (std::size_t i = v.size(); i-- > 0;) {
            v[i].nExtra = static_cast<std::int32_t>(oi);
            const long long step = std::max<long long>(1, oi / 25);
            oi += static_cast<long long>(Hash(security, static_cast<std::uint32_t>(i), 5) % (2 * step + 1)) - step;
            oi = std::max<long long>(openInterest / 10 + 1, oi);
        }
    }
    return v;
}

const std::vector<SimBar>& CSimKLine::Minutes(int security, LONG basePrice, LONG openInterest)
{
    auto it = m_minutes.find(security);
    if (it != m_minutes.end())
        return it->second;
    const std::vector<SimBar>& days = Days(security, basePrice, openInterest);
    std::vector<SimBar>& v = m_minutes[security];
    std::size_t first = days.size() > static_cast<std::size_t>(kMinuteDays) ? days.size() - kMinuteDays : 0;
    for (std::size_t di = first; di < days.size(); ++di) {
        const SimBar& d = days[di];
        LONG price = d.nOpen;
        for (int i = 0; i < 240; ++i) {
            int minute = i < 120 ? 9 * 60 + 31 + i : 13 * 60 + 1 + (i - 120);
            std::time_t t = d.nTime + minute * 60;
            if (t > m_tNow)
                break;
            std::uint32_t h = Hash(security, static_cast<std::uint32_t>(di), 1000 + i);
            LONG step = std::max<LONG>(1, price / 500);
            LONG c = std::max<LONG>(10, price + step * (static_cast<int>(h % 5) - 2));
            LONG hi = std::max(price, c) + step * static_cast<LONG>(h % 3);
            LONG lo = std::max<LONG>(1, std::min(price, c) - step * static_cast<LONG>((h >> 3) % 3));
            LONG vol = 10 + static_cast<LONG>((h >> 8) % 900);
            // futures minutes carry their day's open interest, moving by a few lots
            const std::int32_t extra =
                openInterest > 0 ? std::max<std::int32_t>(1, d.nExtra + static_cast<std::int32_t>((h >> 16) % 41) - 20)
                                 : static_cast<std::int32_t>(static_cast<long long>(vol) * c / 1000);
            v.push_back({static_cast<std::int32_t>(t), price, hi, lo, c, vol, extra});
            price = c;
        }
    }
    return v;
}

std::vector<SimBar> CSimKLine::Series(int security, LONG basePrice, int code, int n, LONG openInterest)
{
    switch (code) {
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
    case 0x80:
    case 0x30: {
        static const int kMinutes[16] = {0, 1, 3, 0, 5, 15, 30, 60, 120, 0, 0, 0, 0, 0, 0, 0};
        int k = code == 0x30 ? std::max(1, n) : kMinutes[code >> 4];
        const std::vector<SimBar>& m = Minutes(security, basePrice, openInterest);
        // k-minute groups counted from each day's first minute
        return Group(m, [&](std::size_t i, const SimBar& b) {
            std::tm tm = Local(b.nTime);
            int minute = tm.tm_hour * 60 + tm.tm_min;
            int idx = minute <= 11 * 60 + 30 ? minute - (9 * 60 + 31) : 120 + minute - (13 * 60 + 1);
            return static_cast<long long>(tm.tm_year * 400 + tm.tm_yday) * 1000 + idx / k;
        });
    }
    case 0x90: {
        const std::vector<SimBar>& d = Days(security, basePrice, openInterest);
        if (n <= 1)
            return d;
        // groups of n days counted back from the newest, so that the last group ends today
        std::size_t total = d.size();
        return Group(d, [&](std::size_t i, const SimBar&) { return static_cast<long long>((total - 1 - i) / n); });
    }
    case 0xA0:
        return Group(Days(security, basePrice, openInterest), [](std::size_t, const SimBar& b) {
            std::tm tm = Local(b.nTime);
            // the Monday of the week, as a day number
            return static_cast<long long>((b.nTime - ((tm.tm_wday + 6) % 7) * 86400LL + 43200) / 86400);
        });
    case 0xB0:
        return Group(Days(security, basePrice, openInterest), [](std::size_t, const SimBar& b) {
            std::tm tm = Local(b.nTime);
            return static_cast<long long>(tm.tm_year * 12 + tm.tm_mon);
        });
    default:
        return {};
    }
}

} // namespace sim
