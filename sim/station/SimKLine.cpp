#include "sim/station/SimKLine.h"
#include "platform/core/Clock.h"

#include "sim/station/Tape.h"

#include <algorithm>
#include <cstddef>

namespace sim {

namespace {

std::time_t LocalMidnight(int y, int m, int d) { return DateMidnight(y * 10000 + m * 100 + d); }

std::tm Local(std::time_t t) { return LocalTm(t); }

std::time_t NextDay(std::time_t midnight)
{
    std::tm tm = Local(midnight + 36 * 3600);
    return LocalMidnight(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// groups in order by a key; a group's bar is {last time, first open, max high, min low, last close,
// summed volume, extra}: a share's amount adds up, a contract's open interest is the last bar's
template <class KeyFn>
std::vector<SimBar> Group(const std::vector<SimBar>& in, bool sumExtra, KeyFn key)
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
        g.nExtra = sumExtra ? g.nExtra + b.nExtra : b.nExtra;
    }
    return out;
}

// The day's volume shared out over its minutes in the proportion of their drawn volumes, every minute
// at least one when there is enough to go round: a day's minutes (and any period built from them) add
// up to the day's bar.
void SpreadVolume(std::vector<SimBar>::iterator first, std::vector<SimBar>::iterator last, std::int32_t total)
{
    const long long n = last - first;
    if (n <= 0)
        return;
    const long long least = total >= n ? 1 : 0;
    const long long rest = total - least * n;
    long long weights = 0;
    for (auto it = first; it != last; ++it)
        weights += std::max<std::int32_t>(1, it->nVolume);
    long long seen = 0, given = 0;
    for (auto it = first; it != last; ++it) {
        seen += std::max<std::int32_t>(1, it->nVolume);
        const long long upTo = rest * seen / weights;
        it->nVolume = static_cast<std::int32_t>(least + upTo - given);
        given = upTo;
    }
}

} // namespace

CSimKLine::CSimKLine(std::uint32_t seed, std::time_t now) : m_nSeed(seed), m_tNow(now ? now : ClockNow()) {}

void CSimKLine::SetTape(CSimTape* tape, std::function<std::time_t()> clock)
{
    m_pTape = tape;
    m_fnClock = std::move(clock);
    m_days.clear();
    m_minutes.clear();
}

BYTE CSimKLine::MarketOf(int security) const
{
    const CSimTape::Security* s = m_pTape ? m_pTape->Find(security) : nullptr;
    return s ? s->bMarket : static_cast<BYTE>(security >= 100000 ? 48 : 0x11);
}

bool CSimKLine::Illiquid(int security) const
{
    const BYTE market = MarketOf(security);
    return market < 48 && (market & 0x0F) == 3;
}

LONG CSimKLine::UnitOf(int security) const
{
    const CSimTape::Security* s = m_pTape ? m_pTape->Find(security) : nullptr;
    return s && s->nUnit > 0 ? s->nUnit : 100;
}

SimBar CSimKLine::TapeDayBar(int security, int date, const SimDaySummary& d, LONG openInterest,
                             const std::vector<SimBar>& before) const
{
    const bool stock = MarketOf(security) < 48;
    const std::int32_t extra = stock ? TenThousandYuan(d.nValue, UnitOf(security))
                                     : (openInterest > 0 ? openInterest : (before.empty() ? 0 : before.back().nExtra));
    return {static_cast<std::int32_t>(DateMidnight(date)), d.nOpen, d.nHigh, d.nLow, d.nLast,
            stock ? d.nVolume / 100 : d.nVolume,           extra};
}

void CSimKLine::AppendTapeMinutes(int security, const std::vector<SimMinute>& minutes, LONG openInterest,
                                  std::vector<SimBar>& out) const
{
    const bool stock = MarketOf(security) < 48;
    const bool thin = Illiquid(security);
    for (const SimMinute& m : minutes) {
        if (thin && m.nVolume == 0)
            continue; // no deal in the minute: no bar
        // a minute's amount: the growth of the day's rounded running amount, so that the minutes add up
        const std::int32_t extra = stock ? TenThousandYuan(m.nCumValue, UnitOf(security)) -
                                               TenThousandYuan(m.nCumValue - m.nValue, UnitOf(security))
                                         : (openInterest > 0 ? openInterest : 0);
        out.push_back({static_cast<std::int32_t>(m.tTime), m.nOpen, m.nHigh, m.nLow, m.nClose,
                       stock ? m.nVolume / 100 : m.nVolume, extra});
    }
}

void CSimKLine::CatchUp(int security, LONG openInterest)
{
    const auto it = m_aCachedBefore.find(security);
    if (!m_pTape || it == m_aCachedBefore.end())
        return;
    const std::time_t now = m_fnClock ? m_fnClock() : m_tNow;
    const int today = CSimTape::TradingDay(MarketOf(security), now);
    if (today <= it->second)
        return;
    // the tape turns to the new day first, so that the day it held is the one that ended
    m_pTape->Deals(security, now);
    SimDaySummary d;
    std::vector<SimMinute> minutes;
    const int ended = m_pTape->EndedDay(security, d, minutes);
    if (ended >= it->second && ended < today && d.nDeals > 0) {
        if (auto days = m_days.find(security); days != m_days.end())
            days->second.push_back(TapeDayBar(security, ended, d, openInterest, days->second));
        if (auto mins = m_minutes.find(security); mins != m_minutes.end())
            AppendTapeMinutes(security, minutes, openInterest, mins->second);
    }
    it->second = today;
}

std::vector<SimBar> CSimKLine::Days(int security, LONG basePrice, LONG openInterest)
{
    CatchUp(security, openInterest);
    std::vector<SimBar> v = PastDays(security, basePrice, openInterest);
    if (!m_pTape || !m_pTape->Find(security))
        return v;
    const std::time_t now = m_fnClock ? m_fnClock() : m_tNow;
    const SimDaySummary d = m_pTape->Summary(security, now);
    if (d.nDeals == 0)
        return v;
    v.push_back(TapeDayBar(security, CSimTape::TradingDay(MarketOf(security), now), d, openInterest, v));
    return v;
}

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

const std::vector<SimBar>& CSimKLine::PastDays(int security, LONG basePrice, LONG openInterest)
{
    auto it = m_days.find(security);
    if (it != m_days.end())
        return it->second;
    std::vector<SimBar>& v = m_days[security];
    LONG close = std::max<LONG>(100, basePrice);
    std::uint32_t n = 0;
    // with a tape the walk stops before its trading day, which the tape holds
    std::time_t end = m_tNow;
    if (m_pTape && m_pTape->Find(security)) {
        const int date = CSimTape::TradingDay(MarketOf(security), m_fnClock ? m_fnClock() : m_tNow);
        end = LocalMidnight(date / 10000, date / 100 % 100, date % 100) - 1;
        m_aCachedBefore[security] = date;
    }
    const LONG unit = UnitOf(security);
    for (std::time_t d = LocalMidnight(2016, 1, 4); d <= end; d = NextDay(d), ++n) {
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
        // hands of 100 shares at the close
        v.push_back({static_cast<std::int32_t>(d), open, hi, lo, c, vol, TenThousandYuan(vol * 100LL * c, unit)});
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
            b.nExtra = TenThousandYuan(b.nVolume * 100LL * b.nClose, unit);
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

const std::vector<SimBar>& CSimKLine::PastMinutes(int security, LONG basePrice, LONG openInterest)
{
    auto it = m_minutes.find(security);
    if (it != m_minutes.end())
        return it->second;
    const std::vector<SimBar>& days = PastDays(security, basePrice, openInterest);
    std::vector<SimBar>& v = m_minutes[security];
    const BYTE market = MarketOf(security);
    const bool stock = market < 48;
    const bool thin = Illiquid(security);
    // with a tape its trading day is the newest of the five
    const int past = m_pTape && m_pTape->Find(security) ? kMinuteDays - 1 : kMinuteDays;
    std::size_t first = days.size() > static_cast<std::size_t>(past) ? days.size() - past : 0;
    for (std::size_t di = first; di < days.size(); ++di) {
        const SimBar& d = days[di];
        std::tm tm = Local(d.nTime);
        const int date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
        LONG price = d.nOpen;
        int i = 0;
        const std::size_t dayFirst = v.size();
        for (const auto& [a, b] : CSimTape::SessionTimes(market, date)) {
            for (std::time_t s0 = a; s0 < b; s0 += 60, ++i) {
                const std::time_t t = stock ? s0 + 60 : s0;
                if (t > m_tNow)
                    break;
                std::uint32_t h = Hash(security, static_cast<std::uint32_t>(di), 1000 + i);
                // a thinly traded fund has minutes without a deal, which the answers leave out
                if (thin && (h >> 24) % 3 == 0)
                    continue;
                LONG step = std::max<LONG>(1, price / (stock ? 500 : 2000));
                LONG c = std::max<LONG>(10, price + step * (static_cast<int>(h % 5) - 2));
                LONG hi = std::max(price, c) + step * static_cast<LONG>(h % 3);
                LONG lo = std::max<LONG>(1, std::min(price, c) - step * static_cast<LONG>((h >> 3) % 3));
                LONG vol = 10 + static_cast<LONG>((h >> 8) % 900);
                // futures minutes carry their day's open interest, moving by a few lots
                const std::int32_t extra =
                    openInterest > 0
                        ? std::max<std::int32_t>(1, d.nExtra + static_cast<std::int32_t>((h >> 16) % 41) - 20)
                        : 0; // the amounts follow the spread volumes below
                v.push_back({static_cast<std::int32_t>(t), price, hi, lo, c, vol, extra});
                price = c;
            }
        }
        const std::size_t count = v.size() - dayFirst;
        SpreadVolume(v.begin() + static_cast<std::ptrdiff_t>(dayFirst), v.end(), d.nVolume);
        // the walk is bent to end at the day's close, so that the next day opens where this one closed
        if (count > 1) {
            const long long miss = static_cast<long long>(d.nClose) - v.back().nClose;
            for (std::size_t k = 0; k < count; ++k) {
                SimBar& m = v[dayFirst + k];
                const auto shift =
                    static_cast<std::int32_t>(miss * static_cast<long long>(k) / static_cast<long long>(count - 1));
                const auto prevShift = static_cast<std::int32_t>(
                    k == 0 ? 0 : miss * static_cast<long long>(k - 1) / static_cast<long long>(count - 1));
                m.nOpen = std::max<std::int32_t>(1, m.nOpen + prevShift);
                m.nClose = std::max<std::int32_t>(1, m.nClose + shift);
                m.nHigh = std::max({m.nHigh + std::max(shift, prevShift), m.nOpen, m.nClose});
                m.nLow = std::max<std::int32_t>(1, std::min({m.nLow + std::min(shift, prevShift), m.nOpen, m.nClose}));
            }
        }
        if (openInterest <= 0) {
            // a stock minute's amount is the growth of the day's rounded running amount, at the prices the
            // bent walk shows
            std::int64_t value = 0;
            for (std::size_t k = dayFirst; k < v.size(); ++k) {
                const LONG before = TenThousandYuan(value, UnitOf(security));
                value += static_cast<std::int64_t>(v[k].nVolume) * (stock ? 100 : 1) * v[k].nClose;
                v[k].nExtra = stock ? TenThousandYuan(value, UnitOf(security)) - before
                                    : static_cast<std::int32_t>(static_cast<long long>(v[k].nVolume) * v[k].nClose /
                                                                UnitOf(security));
            }
        }
    }
    return v;
}

std::vector<SimBar> CSimKLine::Minutes(int security, LONG basePrice, LONG openInterest)
{
    CatchUp(security, openInterest);
    std::vector<SimBar> v = PastMinutes(security, basePrice, openInterest);
    if (!m_pTape || !m_pTape->Find(security))
        return v;
    const std::time_t now = m_fnClock ? m_fnClock() : m_tNow;
    AppendTapeMinutes(security, m_pTape->Minutes(security, now), openInterest, v);
    return v;
}

std::vector<SimBar> CSimKLine::Series(int security, LONG basePrice, int code, int n, LONG openInterest)
{
    const bool amounts = MarketOf(security) < 48;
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
        const std::vector<SimBar> m = Minutes(security, basePrice, openInterest);
        if (k == 1)
            return m;
        // k-minute groups counted from each trading day's first minute (a night session opens the
        // next trading day)
        const BYTE market = MarketOf(security);
        std::vector<long long> keys(m.size());
        int date = 0;
        std::size_t dayStart = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (i == 0 || m[i].nTime - m[i - 1].nTime > 3600) {
                const int d = CSimTape::TradingDay(market, m[i].nTime - (market < 48 ? 60 : 0));
                if (d != date) {
                    date = d;
                    dayStart = i;
                }
            }
            keys[i] = static_cast<long long>(date) * 100000 + static_cast<long long>(i - dayStart) / k;
        }
        return Group(m, amounts, [&](std::size_t i, const SimBar&) { return keys[i]; });
    }
    case 0x90: {
        const std::vector<SimBar> d = Days(security, basePrice, openInterest);
        if (n <= 1)
            return d;
        // groups of n days counted back from the newest, so that the last group ends today
        std::size_t total = d.size();
        return Group(d, amounts,
                     [&](std::size_t i, const SimBar&) { return static_cast<long long>((total - 1 - i) / n); });
    }
    case 0xA0:
        return Group(Days(security, basePrice, openInterest), amounts, [](std::size_t, const SimBar& b) {
            std::tm tm = Local(b.nTime);
            // the Monday of the week, as a day number
            return static_cast<long long>((b.nTime - ((tm.tm_wday + 6) % 7) * 86400LL + 43200) / 86400);
        });
    case 0xB0:
        return Group(Days(security, basePrice, openInterest), amounts, [](std::size_t, const SimBar& b) {
            std::tm tm = Local(b.nTime);
            return static_cast<long long>(tm.tm_year * 12 + tm.tm_mon);
        });
    default:
        return {};
    }
}

} // namespace sim
