/*
 * Builds a repeatable simulated trade tape for each security from a hash of the seed, the security
 * id and the second, and derives per-minute bars, day summaries and index breadth from it. DayFor
 * sits under Deals, Append, Summary and Minutes: on the first call for a new trading day it stores
 * the finished day in m_aEnded, carries that day's close into the security's nPrevClose, and seeds
 * the new day's deals up to the current time. The calendar helpers turn dates and session spans
 * into local times, and TradingDay decides which day a moment belongs to.
 */
#include "sim/station/Tape.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Splits yyyymmdd into year, month and day; tm_isdst of -1 lets mktime decide daylight saving, so
// the result is local midnight.
std::time_t DateMidnight(int yyyymmdd)
{
    std::tm tm{};
    tm.tm_year = yyyymmdd / 10000 - 1900;
    tm.tm_mon = yyyymmdd / 100 % 100 - 1;
    tm.tm_mday = yyyymmdd % 100;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::tm LocalTm(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

namespace {

std::time_t Midnight(int yyyymmdd) { return DateMidnight(yyyymmdd); }
std::tm Local(std::time_t t) { return LocalTm(t); }

int DateOf(std::time_t t)
{
    const std::tm tm = Local(t);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// the date n calendar days after a date (n may be negative)
int AddDays(int date, int n) { return DateOf(Midnight(date) + n * 86400LL + 43200); }

// Uses noon of the date so a daylight-saving hour cannot push the time into the next or previous
// day; tm_wday 0 is Sunday and 6 is Saturday.
bool Weekday(int date)
{
    const int wd = Local(Midnight(date) + 43200).tm_wday;
    return wd != 0 && wd != 6;
}

// Always steps back at least one day, skipping Saturdays and Sundays only.
int PrevWeekday(int date)
{
    int d = AddDays(date, -1);
    while (!Weekday(d))
        d = AddDays(d, -1);
    return d;
}

} // namespace

// Spans are minutes from midnight, e.g. 570 is 9:30. A negative open is counted back from the
// midnight that ends the evening before, so -180 is 21:00. The night span comes first, so front()
// is always the earliest open.
std::vector<SessionSpan> MarketSessions(BYTE market)
{
    if (market < 48) // 9:30-11:30, 13:00-15:00
        return {{570, 690}, {780, 900}};
    // futures day sessions 9:00-10:15, 10:30-11:30, 13:30-15:00, with the night sessions of the shipped
    // night table: metals 21:00-02:30, meal 21:00-23:30, the third market none
    std::vector<SessionSpan> v;
    if (market == 48)
        v.push_back({-180, 150});
    else if (market == 49)
        v.push_back({-180, -30});
    v.insert(v.end(), {{540, 615}, {630, 690}, {810, 900}});
    return v;
}

// Night spans are measured from eve, the midnight after the previous weekday. For a Monday, eve is
// Saturday 00:00, so market 48's span {-180, 150} runs from Friday 21:00 to Saturday 02:30.
std::vector<std::pair<std::time_t, std::time_t>> CSimTape::SessionTimes(BYTE market, int tradingDay)
{
    std::vector<std::pair<std::time_t, std::time_t>> out;
    const std::time_t day = Midnight(tradingDay);
    // a night session runs on the evening of the weekday before (Friday for a Monday)
    const std::time_t eve = Midnight(PrevWeekday(tradingDay)) + 86400;
    for (const SessionSpan& s : MarketSessions(market)) {
        const std::time_t base = s.nOpen < 0 ? eve : day;
        out.emplace_back(base + s.nOpen * 60LL, base + s.nClose * 60LL);
    }
    return out;
}

// Starts four days ahead and walks back up to 14 days, returning the first weekday whose first
// open has already passed. This lets a Friday 21:30 moment on a night market fall into Monday's
// trading day. If no such day is found, it falls back to the weekday before today.
int CSimTape::TradingDay(BYTE market, std::time_t now)
{
    int d = AddDays(DateOf(now), 4);
    for (int i = 0; i < 14; ++i, d = AddDays(d, -1)) {
        if (!Weekday(d))
            continue;
        if (SessionTimes(market, d).front().first <= now)
            return d;
    }
    return PrevWeekday(DateOf(now));
}

// Returns a 1-based count of the current minute across all sessions, e.g. a stock at 9:31:20 gives
// 80/60+1 = 2. Before the first open it gives 0, and between sessions it stays at the count of
// minutes already elapsed (120 during a stock's lunch break).
int CSimTape::MinuteIndex(BYTE market, std::time_t now)
{
    int index = 0;
    for (const auto& [a, b] : SessionTimes(market, TradingDay(market, now))) {
        if (now < a)
            return index;
        if (now < b)
            return index + static_cast<int>((now - a) / 60) + 1;
        index += static_cast<int>((b - a) / 60);
    }
    return index;
}

// Spans are half-open, so the closing second itself is out of session.
bool CSimTape::InSession(BYTE market, std::time_t now)
{
    for (const auto& [a, b] : SessionTimes(market, TradingDay(market, now)))
        if (now >= a && now < b)
            return true;
    return false;
}

const CSimTape::Security* CSimTape::Find(int id) const
{
    auto it = m_aSec.find(id);
    return it == m_aSec.end() ? nullptr : &it->second;
}

// Mixes the seed, id and the two inputs, then applies the splitmix64 finalizer. The same inputs
// always give the same value, so Seed and DealDue agree on which seconds trade. Salt 0xD1 decides
// whether a second trades; 0xD2 shapes the deal.
std::uint32_t CSimTape::Hash(int id, std::uint32_t a, std::uint32_t b) const
{
    std::uint64_t x = (static_cast<std::uint64_t>(m_nSeed) << 32) ^
                      (static_cast<std::uint64_t>(id + 7) * 0x9E3779B97F4A7C15ull) ^
                      (static_cast<std::uint64_t>(a) << 24) ^ b;
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return static_cast<std::uint32_t>(x);
}

bool CSimTape::DealDue(int id, std::time_t now) const
{
    const Security* s = Find(id);
    if (!s || !InSession(s->bMarket, now))
        return false;
    // Repeats Seed's first test, so live deals land on the same seconds that seeding would pick.
    // An nMeanGap of zero or less counts as 1, meaning every in-session second trades.
    return Hash(id, static_cast<std::uint32_t>(now), 0xD1) % static_cast<std::uint32_t>(std::max(1, s->nMeanGap)) == 0;
}

// operator[] creates an empty day for an id seen for the first time. An unknown security gets that
// day back without it being dated or seeded.
CSimTape::Day& CSimTape::DayFor(int id, std::time_t now)
{
    Day& day = m_aDays[id];
    const Security* s = Find(id);
    if (!s)
        return day;
    const int date = TradingDay(s->bMarket, now);
    if (day.nDate == date)
        return day;
    // a new trading day: its deals up to now, seeded; the day it replaces is kept as it went, and the
    // security opens from where that one closed
    if (day.nDate != 0) {
        // An empty finished day gives 0, which keeps the old previous close.
        if (const LONG close = CloseOf(*s, day.aDeals); close > 0)
            m_aSec[id].nPrevClose = close;
        // Only the most recent finished day per id is kept; an earlier one is overwritten.
        m_aEnded[id] = std::move(day);
    }
    day = Day{};
    day.nDate = date;
    day.nBase = s->nPrevClose;
    Seed(id, *s, date, now, day.aDeals);
    return day;
}

// Walks every second from each session's open up to until. A second trades when its hash is
// divisible by nMeanGap.
void CSimTape::Seed(int id, const Security& sec, int date, std::time_t until, std::vector<SimDeal>& out) const
{
    const Security* s = &sec;
    LONG price = s->nPrevClose;
    const LONG tick = std::max<LONG>(1, s->nTick);
    for (const auto& [a, b] : SessionTimes(s->bMarket, date)) {
        for (std::time_t t = a; t < b && t <= until; ++t) {
            const std::uint32_t h = Hash(id, static_cast<std::uint32_t>(t), 0xD1);
            if (h % static_cast<std::uint32_t>(std::max(1, s->nMeanGap)) != 0)
                continue;
            const std::uint32_t h2 = Hash(id, static_cast<std::uint32_t>(t), 0xD2);
            // a walk of a few steps that leans back toward the previous close
            int move = static_cast<int>(h2 % 5) - 2;
            // Holds the walk within 5% of the previous close: with a close of 1000, an up-move
            // above 1050 is turned down, and a down-move below 950 is turned up.
            if (price > s->nPrevClose + s->nPrevClose / 20 && move > 0)
                move = -move;
            else if (price < s->nPrevClose - s->nPrevClose / 20 && move < 0)
                move = -move;
            // A move is -2..+2 ticks, and the price never drops below one tick.
            price = std::max<LONG>(tick, price + move * tick);
            LONG lots = 1 + static_cast<LONG>((h2 >> 8) % 30);
            if ((h2 >> 16) % 100 == 0) // now and then a big deal
                lots *= 40;
            // The side follows the move's direction; a flat move takes its side from bit 24 of the
            // hash.
            const char side = move > 0 ? 'B' : (move < 0 ? 'S' : ((h2 >> 24) & 1 ? 'B' : 'S'));
            const LONG vol = lots * std::max<LONG>(1, s->nLot);
            out.push_back({t, price, vol, static_cast<std::int64_t>(price) * vol, side});
        }
    }
}

std::vector<SimDeal> CSimTape::SeededDeals(int id, int tradingDay) const
{
    std::vector<SimDeal> out;
    if (const Security* s = Find(id))
        Seed(id, *s, tradingDay, SessionTimes(s->bMarket, tradingDay).back().second, out);
    return out;
}

std::vector<SimMinute> CSimTape::DayMinutes(int id, int tradingDay) const
{
    const Security* s = Find(id);
    if (!s)
        return {};
    const auto spans = SessionTimes(s->bMarket, tradingDay);
    // Passes the last session second as the time, so every minute of the day is built.
    return MinutesOf(*s, SeededDeals(id, tradingDay), spans, spans.back().second - 1);
}

const std::vector<SimDeal>& CSimTape::Deals(int id, std::time_t now) { return DayFor(id, now).aDeals; }

void CSimTape::Append(int id, std::time_t now, LONG price, LONG volume, char side)
{
    Day& day = DayFor(id, now);
    // Clamps the time so the deals stay in non-decreasing time order, which MinutesOf relies on.
    if (!day.aDeals.empty() && day.aDeals.back().tTime > now)
        now = static_cast<std::time_t>(day.aDeals.back().tTime);
    day.aDeals.push_back({now, price, volume, static_cast<std::int64_t>(price) * volume, side});
}

int CSimTape::DayOf(int id) const
{
    auto it = m_aDays.find(id);
    return it == m_aDays.end() ? 0 : it->second.nDate;
}

int CSimTape::EndedDay(int id, SimDaySummary& summary, std::vector<SimMinute>& minutes) const
{
    const auto it = m_aEnded.find(id);
    const Security* s = Find(id);
    if (it == m_aEnded.end() || !s)
        return 0;
    const Day& day = it->second;
    summary = SummaryOf(day.aDeals);
    const auto spans = SessionTimes(s->bMarket, day.nDate);
    // its minutes before the first deal stand at the close it opened from
    Security opened = *s;
    opened.nPrevClose = day.nBase;
    // Uses the close the day opened from, so minutes before its first deal stand at that price and
    // not at the close carried forward since.
    minutes = MinutesOf(opened, day.aDeals, spans, spans.back().second - 1);
    return day.nDate;
}

SimDaySummary CSimTape::Summary(int id, std::time_t now) { return SummaryOf(Deals(id, now)); }

// Stocks close at their last price. Futures close at the volume-weighted average rounded to the
// tick: with tick 2 and an average of 1001.4, llround(500.7) = 501, giving 1002.
LONG CSimTape::CloseOf(const Security& s, const std::vector<SimDeal>& deals)
{
    if (deals.empty())
        return 0;
    if (s.bMarket < 48)
        return deals.back().nPrice;
    const SimDaySummary d = SummaryOf(deals);
    if (d.nVolume <= 0)
        return deals.back().nPrice;
    const LONG tick = std::max<LONG>(1, s.nTick);
    const double average = static_cast<double>(d.nValue) / d.nVolume;
    return std::max<LONG>(tick, static_cast<LONG>(std::llround(average / tick)) * tick);
}

SimDaySummary CSimTape::SummaryOf(const std::vector<SimDeal>& deals)
{
    SimDaySummary r;
    for (const SimDeal& d : deals) {
        // The first deal sets open, high and low before they are compared.
        if (r.nDeals++ == 0)
            r.nOpen = r.nHigh = r.nLow = d.nPrice;
        r.nHigh = std::max(r.nHigh, d.nPrice);
        r.nLow = std::min(r.nLow, d.nPrice);
        r.nLast = d.nPrice;
        r.nVolume += d.nVolume;
        r.nValue += d.nValue;
    }
    return r;
}

std::vector<SimMinute> CSimTape::Minutes(int id, std::time_t now)
{
    const Security* s = Find(id);
    if (!s)
        return {};
    const std::vector<SimDeal>& deals = Deals(id, now);
    return MinutesOf(*s, deals, SessionTimes(s->bMarket, TradingDay(s->bMarket, now)), now);
}

std::vector<SimMinute> CSimTape::MinutesOf(const Security& sec, const std::vector<SimDeal>& deals,
                                           const std::vector<std::pair<std::time_t, std::time_t>>& spans,
                                           std::time_t now)
{
    std::vector<SimMinute> out;
    const Security* s = &sec;
    const bool stock = s->bMarket < 48;
    // the session minutes elapsed, by their start
    std::vector<std::time_t> starts;
    for (const auto& [a, b] : spans)
        for (std::time_t t = a; t < b && t <= now; t += 60)
            starts.push_back(t);
    LONG close = s->nPrevClose, cumVol = 0;
    std::int64_t cumValue = 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SimMinute m;
        // Stock minutes are stamped at their end and futures minutes at their start.
        m.tTime = stock ? starts[i] + 60 : starts[i];
        // A minute without deals is flat at the previous minute's close, with zero volume.
        m.nOpen = m.nHigh = m.nLow = m.nClose = close;
        bool any = false;
        // deals before the next minute's start (after the close: into the last minute)
        const bool last = i + 1 == starts.size();
        // Needs the deals sorted by time. Deals before the second minute's start fall into the
        // first minute, and every deal left when the last elapsed minute is reached goes into that
        // minute.
        while (k < deals.size() && (last || deals[k].tTime < starts[i + 1])) {
            const SimDeal& d = deals[k++];
            if (!any)
                m.nOpen = m.nHigh = m.nLow = d.nPrice;
            any = true;
            m.nHigh = std::max(m.nHigh, d.nPrice);
            m.nLow = std::min(m.nLow, d.nPrice);
            m.nClose = d.nPrice;
            m.nVolume += d.nVolume;
            m.nValue += d.nValue;
            (d.chSide == 'B' ? m.nBuy : m.nSell) += d.nVolume;
        }
        close = m.nClose;
        cumVol += m.nVolume;
        cumValue += m.nValue;
        m.nCumVolume = cumVol;
        m.nCumValue = cumValue;
        out.push_back(m);
    }
    return out;
}

// Adds up per-minute breadth over the members, skipping unknown ones and any without a positive
// previous close.
std::vector<SimIndexMinute> CSimTape::IndexMinutes(const std::vector<int>& members, std::time_t now)
{
    std::vector<SimIndexMinute> out;
    std::vector<std::int64_t> leadSum;
    int counted = 0;
    for (int id : members) {
        const Security* s = Find(id);
        if (!s || s->nPrevClose <= 0)
            continue;
        const std::vector<SimMinute> mins = Minutes(id, now);
        if (out.size() < mins.size()) {
            out.resize(mins.size());
            leadSum.resize(mins.size(), 0);
        }
        const LONG lot = std::max<LONG>(1, s->nLot);
        for (std::size_t i = 0; i < mins.size(); ++i) {
            const SimMinute& m = mins[i];
            SimIndexMinute& x = out[i];
            x.nAdvance += m.nClose > s->nPrevClose;
            x.nDecline += m.nClose < s->nPrevClose;
            // the day's average so far; before the first deal there is none
            if (m.nCumVolume > 0) {
                // Compares close × cumulative volume against cumulative value, which decides above
                // or below the running average price without dividing.
                const std::int64_t close = static_cast<std::int64_t>(m.nClose) * m.nCumVolume;
                x.nAbove += close > m.nCumValue;
                x.nBelow += close < m.nCumValue;
            }
            // Change in basis points: a close of 1010 against 1000 adds 100. It is averaged over
            // all counted members, including members with fewer minutes.
            leadSum[i] += (static_cast<std::int64_t>(m.nClose) - s->nPrevClose) * 10000 / s->nPrevClose;
        }
        // the buy and sell hands add up minute by minute
        LONG buy = 0, sell = 0;
        for (std::size_t i = 0; i < mins.size(); ++i) {
            // Buy and sell volumes are converted to lots and accumulated, so each minute carries
            // running totals.
            buy += mins[i].nBuy / lot;
            sell += mins[i].nSell / lot;
            out[i].nBuy += buy;
            out[i].nSell += sell;
        }
        ++counted;
    }
    for (std::size_t i = 0; i < out.size() && counted > 0; ++i)
        out[i].nLead = static_cast<int>(leadSum[i] / counted);
    return out;
}

std::vector<SimDeal> CSimTape::Ticks(int id, std::time_t now, int n)
{
    const std::vector<SimDeal>& d = Deals(id, now);
    // Returns the last n deals of the current day, or all of them when there are fewer.
    const std::size_t from = d.size() > static_cast<std::size_t>(std::max(0, n)) ? d.size() - n : 0;
    return {d.begin() + static_cast<std::ptrdiff_t>(from), d.end()};
}

std::vector<SimDeal> CSimTape::BigDeals(int id, std::time_t now, LONG minVolume)
{
    std::vector<SimDeal> out;
    // minVolume is compared with the volume as it is stored, which is lots × nLot, not with the
    // lot count.
    for (const SimDeal& d : Deals(id, now))
        if (d.nVolume >= minVolume)
            out.push_back(d);
    return out;
}

} // namespace sim
