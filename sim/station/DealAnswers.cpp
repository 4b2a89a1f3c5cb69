/*
 * Answers the station's deal, index-minute, big-deal and ranking requests by reading the shared
 * CSimMarket and its tape at the market's current time. Answer dispatches on the request type, and
 * each answer starts with a 12-byte header that echoes the request's bytes 2..9. Fixed-size
 * records follow, and their count is patched into bytes 10..11 last. A big-deal request also
 * primes the session's BigDealFeed with each stock's deal count, so later PushNew calls send only
 * deals added since. Rankings compute one value per stock of a market and sort by it, and every
 * stock they name is also reported through ranked.
 */
#include "sim/station/DealAnswers.h"

#include "comm/BvWire.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace bvwire;

namespace {

// Yuan thresholds for levels 0..4, compared with a deal's value divided by its stock's unit; level
// 5 uses a volume rule instead and never indexes this table.
constexpr double kBigAmount[5] = {500000.0, 1000000.0, 2000000.0, 3000000.0, 5000000.0};

// Bytes 10..11 stay zero until the caller patches the count; p must hold at least 10 bytes, which
// Answer checks before any answer is built.
std::string Head(WORD type, const std::string& p)
{
    std::string a(12, '\0');
    PutU16(&a[0], type);
    std::memcpy(&a[2], &p[2], 8); // page, view, serial as asked
    return a;
}

LONG HandSize(const SimStock& s)
{
    // A zero hand size in the record is read as 1, so the division in AppendItem can never divide
    // by zero.
    const LONG h = static_cast<LONG>(GetU16(s.abRec + 15));
    return h > 0 ? h : 1;
}

// A nonzero exchange adds 10000, so table index 25 on exchange 1 is sent as 10025.
WORD StockNumber(const SimStock& s) { return static_cast<WORD>(s.nIndexInPart + (s.nExchange ? 10000 : 0)); }

// the 13-byte item: security number, minute index, price, hands, side
void AppendItem(std::string& a, const SimStock& s, const SimDeal& d)
{
    AppendU16(a, StockNumber(s));
    AppendU16(a, static_cast<WORD>(CSimTape::MinuteIndex(s.abRec[0], static_cast<std::time_t>(d.tTime))));
    AppendU32(a, static_cast<DWORD>(d.nPrice));
    // The integer division runs before the float conversion, so 350 shares with 100 per hand is
    // sent as 3.0 hands and odd lots are dropped.
    const float hands = static_cast<float>(d.nVolume / HandSize(s));
    a.append(reinterpret_cast<const char*>(&hands), 4);
    a.push_back(static_cast<char>(d.chSide == 'B' ? 0x20 : (d.chSide == 'S' ? 0x10 : 0)));
}

bool InMarket(const SimStock& s, BYTE market)
{
    // A market byte below 0x10 matches on the low nibble only, so 0x01 matches both 0x11 and 0x21,
    // while 0x11 matches 0x11 alone.
    return market < 0x10 ? (s.abRec[0] & 0x0F) == market : s.abRec[0] == market;
}

} // namespace

bool CDealAnswers::IsBig(int level, const SimDeal& deal, LONG unit)
{
    // Levels outside 0..5 never count, so a feed at level 6 or above collects no deals.
    if (level < 0 || level > 5)
        return false;
    if (level == 5)
        return deal.nVolume >= 500 * 100;
    // For example, at level 1 a deal worth 1,200,000 with unit 1 gives 1.2 million, which is at
    // least 1,000,000 and counts; a unit of zero or below is clamped to 1.
    return static_cast<double>(deal.nValue) / static_cast<double>(std::max<LONG>(unit, 1)) >= kBigAmount[level];
}

RankKind CDealAnswers::KindOfRequest(WORD type)
{
    switch (type) {
    case 0x0802:
        return RANK_AMPLITUDE;
    case 0x0803:
        return RANK_VOLUME_RATIO;
    case 0x0804:
        return RANK_VOLUME;
    case 0x0805:
        return RANK_FALL;
    case 0x0806:
        return RANK_RISE5;
    case 0x0807:
        return RANK_FALL5;
    case 0x0808:
        return RANK_AMOUNT;
    case 0x0809:
        return RANK_ORDER_TOP;
    default:
        // 0x0801 and any unlisted type fall through to RANK_RISE; RANK_ORDER_BOTTOM is reachable
        // only through the nine-list request 0x080A.
        return RANK_RISE;
    }
}

std::vector<std::string> CDealAnswers::Answer(const std::string& p, BigDealFeed& feed, std::vector<int>* ranked)
{
    // Requests shorter than 10 bytes get no answer at all, since Head copies bytes 2..9.
    if (p.size() < 10)
        return {};
    const WORD t = GetU16(p.data());
    if (t == 0x0201)
        return {DealAnswer(p)};
    if (t == 0x0202)
        return {IndexMinuteAnswer(p)};
    if (t == 0x0010)
        return {BigDealAnswer(p, feed)};
    // Every other type, 0x0801..0x080A included, goes to the rankings, so callers filter with
    // Handles first.
    return RankingAnswers(p, ranked);
}

std::string CDealAnswers::DealAnswer(const std::string& p)
{
    // 18-byte records: minute index with the side bits, price, cumulative volume (shares), bid, ask
    std::string a = Head(0x0201, p);
    // The 7-byte security key sits at bytes 12..18, hence the 19-byte minimum; an unknown or
    // missing key answers with the bare header and a count of zero.
    const int index = p.size() >= 19 ? m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12])) : -1;
    if (index < 0)
        return a;
    const SimStock& s = m_market.Stocks()[static_cast<std::size_t>(index)];
    const CSimTape::Security* sec = m_market.Tape().Find(CSimMarket::StockId(index));
    // The tick is kept at least 1, so the synthetic bid and ask always lie one tick on either side
    // of the deal price.
    const LONG tick = std::max<LONG>(1, sec ? sec->nTick : 1);
    const auto& deals = m_market.Tape().Deals(CSimMarket::StockId(index), m_market.Now());
    LONG cum = 0;
    for (const SimDeal& d : deals) {
        cum += d.nVolume;
        const int minute = CSimTape::MinuteIndex(s.abRec[0], static_cast<std::time_t>(d.tTime));
        // Sell sets 0x2000 and buy sets 0x4000 over the minute index, so the minute must stay
        // below 0x2000 for the bits to read back apart.
        AppendU16(a, static_cast<WORD>(minute | (d.chSide == 'S' ? 0x2000 : 0) | (d.chSide == 'B' ? 0x4000 : 0)));
        AppendU32(a, static_cast<DWORD>(d.nPrice));
        AppendU32(a, static_cast<DWORD>(cum));
        AppendU32(a, static_cast<DWORD>(d.nPrice - tick));
        AppendU32(a, static_cast<DWORD>(d.nPrice + tick));
    }
    PutU16(&a[10], static_cast<WORD>(deals.size()));
    return a;
}

std::string CDealAnswers::IndexMinuteAnswer(const std::string& p)
{
    // 16-byte records of an index, one per minute index: value, cumulative volume, cumulative amount (ten
    // thousands of yuan), and how many of its exchange's shares and funds stood above and below their close
    std::string a = Head(0x0202, p);
    const int index = p.size() >= 19 ? m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12])) : -1;
    if (index < 0)
        return a;
    const std::time_t now = m_market.Now();
    CSimTape& tape = m_market.Tape();
    const SimStock& idx = m_market.Stocks()[static_cast<std::size_t>(index)];
    const std::vector<SimMinute> minutes = tape.Minutes(CSimMarket::StockId(index), now);
    std::vector<int> up(minutes.size(), 0), down(minutes.size(), 0);
    for (std::size_t i = 0; i < m_market.Stocks().size(); ++i) {
        const SimStock& s = m_market.Stocks()[i];
        // Only entries of the index's own exchange count, and market bytes whose low nibble is
        // zero are left out.
        if (s.nExchange != idx.nExchange || (s.abRec[0] & 0x0F) == 0)
            continue;
        const std::vector<SimMinute> m = tape.Minutes(CSimMarket::StockId(static_cast<int>(i)), now);
        for (std::size_t k = 0; k < m.size() && k < minutes.size(); ++k) {
            // Each comparison adds 0 or 1; a stock's minutes past the index's own count are
            // ignored.
            up[k] += m[k].nClose > s.q.nPrevClose;
            down[k] += m[k].nClose < s.q.nPrevClose;
        }
    }
    const LONG unit = CSimMarket::StockUnit(idx);
    // record 0 is the open (minute index 0), record k the day's minute k
    AppendU32(a, static_cast<DWORD>(minutes.empty() ? idx.q.nPrevClose : minutes[0].nOpen));
    a.append(12, '\0');
    for (std::size_t k = 0; k < minutes.size(); ++k) {
        AppendU32(a, static_cast<DWORD>(minutes[k].nClose));
        AppendU32(a, static_cast<DWORD>(minutes[k].nCumVolume));
        AppendU32(a, static_cast<DWORD>(TenThousandYuan(minutes[k].nCumValue, unit)));
        AppendU16(a, static_cast<WORD>(up[k]));
        AppendU16(a, static_cast<WORD>(down[k]));
    }
    PutU16(&a[10], static_cast<WORD>(minutes.size() + 1));
    return a;
}

void CDealAnswers::AppendBigDeals(std::string& a, int stock, std::size_t from, int level, int& count)
{
    const SimStock& s = m_market.Stocks()[static_cast<std::size_t>(stock)];
    const auto& deals = m_market.Tape().Deals(CSimMarket::StockId(stock), m_market.Now());
    const LONG unit = CSimMarket::StockUnit(s);
    // from lets PushNew resume after the deals a feed has already looked at.
    for (std::size_t k = from; k < deals.size(); ++k) {
        const SimDeal& d = deals[k];
        if (!IsBig(level, d, unit))
            continue;
        AppendItem(a, s, d);
        ++count;
    }
}

namespace {
// the 13-byte items of a packet, newest first: the client adds a packet's items last to first
void NewestFirst(std::string& a, int count)
{
    // Items are appended per stock in table order and then deal order, so this reversal makes each
    // stock's latest deal lead and the last stock come first. a must hold exactly 12 + 13 × count
    // bytes.
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back(a.substr(12 + 13 * static_cast<std::size_t>(i), 13));
    a.resize(12);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        a += *it;
}
} // namespace

std::string CDealAnswers::BigDealAnswer(const std::string& p, BigDealFeed& feed)
{
    // the day's big deals so far at the level asked, in time order over the market; the session
    // follows the new ones from now on
    std::string a = Head(0x0010, p);
    // Turning the feed on and clearing seen means a repeated 0x0010 restarts following from this
    // moment.
    feed.bOn = true;
    feed.wPage = GetU16(&p[2]);
    feed.dwTag = GetU32(&p[4]);
    if (p.size() >= 14)
        feed.nLevel = static_cast<BYTE>(p[13]);
    feed.seen.clear();
    struct Item {
        std::int64_t t;
        int stock;
        std::size_t k;
    };
    std::vector<Item> items;
    const std::time_t now = m_market.Now();
    for (std::size_t i = 0; i < m_market.Stocks().size(); ++i) {
        const SimStock& s = m_market.Stocks()[i];
        const int id = CSimMarket::StockId(static_cast<int>(i));
        const auto& deals = m_market.Tape().Deals(id, now);
        // Seen is recorded for every stock, skipped ones too, so the first push starts strictly
        // after what this answer covered.
        feed.seen[static_cast<int>(i)] = deals.size();
        if ((s.abRec[0] & 0x0F) == 0)
            continue;
        for (std::size_t k = 0; k < deals.size(); ++k)
            if (IsBig(feed.nLevel, deals[k], CSimMarket::StockUnit(s)))
                items.push_back({deals[k].tTime, static_cast<int>(i), k});
    }
    // The stable sort keeps table order among deals with the same time.
    std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.t < y.t; });
    // an i16 count: the newest that fit
    constexpr std::size_t kMax = 5000;
    // Only the newest 5000 are kept by erasing the oldest, e.g. 6200 items lose their first 1200.
    if (items.size() > kMax)
        items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(kMax));
    int count = 0;
    // Walking in reverse sends the newest deal first.
    for (auto it = items.rbegin(); it != items.rend(); ++it, ++count)
        AppendItem(a, m_market.Stocks()[static_cast<std::size_t>(it->stock)],
                   m_market.Tape().Deals(CSimMarket::StockId(it->stock), now)[it->k]);
    PutU16(&a[10], static_cast<WORD>(count));
    return a;
}

std::string CDealAnswers::PushNew(BigDealFeed& feed)
{
    if (!feed.bOn || feed.nLevel > 5)
        return {};
    std::string a(12, '\0');
    PutU16(&a[0], 0x0011);
    PutU16(&a[2], feed.wPage);
    PutU32(&a[4], feed.dwTag);
    int count = 0;
    const std::time_t now = m_market.Now();
    for (std::size_t i = 0; i < m_market.Stocks().size(); ++i) {
        const int stock = static_cast<int>(i);
        const std::size_t n = m_market.Tape().Deals(CSimMarket::StockId(stock), now).size();
        std::size_t& seen = feed.seen[stock];
        // A tape holding fewer deals than were seen means the day restarted, so reading starts
        // again at deal 0.
        if (seen > n) // a new trading day
            seen = 0;
        if ((m_market.Stocks()[i].abRec[0] & 0x0F) != 0)
            AppendBigDeals(a, stock, seen, feed.nLevel, count);
        // Seen advances for every stock, skipped ones included, so the next push starts after
        // these deals.
        seen = n;
    }
    // An empty string tells the caller there is nothing to push.
    if (count == 0)
        return {};
    PutU16(&a[10], static_cast<WORD>(count));
    NewestFirst(a, count);
    return a;
}

double CDealAnswers::RankValue(RankKind kind, int stock)
{
    const SimStock& s = m_market.Stocks()[static_cast<std::size_t>(stock)];
    const SimQuote& q = s.q;
    const double prev = q.nPrevClose;
    switch (kind) {
    case RANK_RISE:
    case RANK_FALL:
        // For example, last 10500 against prev 10000 gives 0.05; a zero last or zero prev gives 0.
        return q.nLast && prev ? (q.nLast - prev) / prev : 0.0;
    case RANK_RISE5:
    case RANK_FALL5: {
        // against the last deal five minutes ago (the previous close before any)
        const std::time_t now = m_market.Now();
        LONG before = q.nPrevClose;
        for (const SimDeal& d : m_market.Tape().Deals(CSimMarket::StockId(stock), now))
            if (d.tTime <= now - 300)
                before = d.nPrice;
        return q.nLast && before ? static_cast<double>(q.nLast - before) / before : 0.0;
    }
    case RANK_ORDER_TOP:
    case RANK_ORDER_BOTTOM: {
        const double sum = static_cast<double>(q.nBidVol) + q.nAskVol;
        // The bid-ask imbalance lies in -1..1, e.g. bid 300 and ask 100 give 0.5.
        return sum > 0 ? (static_cast<double>(q.nBidVol) - q.nAskVol) / sum : 0.0;
    }
    case RANK_AMPLITUDE:
        return prev ? (q.nHigh - q.nLow) / prev : 0.0;
    case RANK_VOLUME_RATIO: {
        // the day's volume against the base's share of the minutes gone
        const double base = GetU32(s.abRec + 27);
        const int minutes = std::max(1, CSimTape::MinuteIndex(s.abRec[0], m_market.Now()));
        // The base at record bytes 27..30 is spread over 241 minutes, so base 24100 at minute 10
        // expects 1000, and a volume of 2000 gives 2.0; the minute is clamped to at least 1.
        return base > 0 ? q.nVolume / (base * minutes / 241.0) : 0.0;
    }
    case RANK_AMOUNT:
        return static_cast<double>(q.nValue);
    case RANK_VOLUME:
        return q.nVolume;
    }
    return 0.0;
}

std::vector<int> CDealAnswers::Ranking(RankKind kind, BYTE market)
{
    std::vector<int> idx;
    std::vector<double> value(m_market.Stocks().size(), 0.0);
    for (std::size_t i = 0; i < m_market.Stocks().size(); ++i)
        if (InMarket(m_market.Stocks()[i], market)) {
            idx.push_back(static_cast<int>(i));
            value[i] = RankValue(kind, static_cast<int>(i));
        }
    // Fall-type lists sort ascending, all others descending; the stable sort keeps table order for
    // ties.
    const bool ascending = kind == RANK_FALL || kind == RANK_FALL5 || kind == RANK_ORDER_BOTTOM;
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        return ascending ? value[static_cast<std::size_t>(a)] < value[static_cast<std::size_t>(b)]
                         : value[static_cast<std::size_t>(a)] > value[static_cast<std::size_t>(b)];
    });
    return idx;
}

std::vector<std::string> CDealAnswers::RankingAnswers(const std::string& p, std::vector<int>* ranked)
{
    if (p.size() < 17)
        return {};
    const WORD t = GetU16(p.data());
    const BYTE market = static_cast<BYTE>(p[12]);
    std::vector<std::string> out;
    auto item = [&](std::string& a, int stock, RankKind kind, std::size_t size) {
        std::string it(size, '\0');
        std::memcpy(it.data(), m_market.Stocks()[static_cast<std::size_t>(stock)].abRec, 7);
        const float v = static_cast<float>(RankValue(kind, stock));
        std::memcpy(&it[7], &v, 4);
        a += it;
        if (ranked)
            ranked->push_back(stock);
    };
    if (t == 0x080A) {
        // one answer per list bit of the mask: 15-byte items
        const int per = std::max(0, static_cast<int>(static_cast<SHORT>(GetU16(&p[13]))));
        // Without the mask bytes, all nine lists are answered (0x1FF).
        const DWORD mask = p.size() >= 19 ? GetU32(&p[15]) : 0x1FF;
        static constexpr RankKind kLists[9] = {RANK_RISE,      RANK_FALL,         RANK_RISE5,
                                               RANK_FALL5,     RANK_ORDER_TOP,    RANK_ORDER_BOTTOM,
                                               RANK_AMPLITUDE, RANK_VOLUME_RATIO, RANK_AMOUNT};
        for (int b = 0; b < 9; ++b) {
            if (!(mask & (1u << b)))
                continue;
            const std::vector<int> r = Ranking(kLists[b], market);
            const int n = std::min(per, static_cast<int>(r.size()));
            // The 18-byte header holds the type, the echoed bytes 2..9, the single list bit at
            // 10..13 and the count at 16..17, with bytes 14..15 zero.
            std::string a(18, '\0');
            PutU16(&a[0], t);
            std::memcpy(&a[2], &p[2], 8);
            PutU32(&a[10], 1u << b);
            PutU16(&a[16], static_cast<WORD>(n));
            for (int i = 0; i < n; ++i)
                item(a, r[static_cast<std::size_t>(i)], kLists[b], 15);
            out.push_back(a);
        }
        return out;
    }
    // one list from the first row asked: 130-byte items
    const RankKind kind = KindOfRequest(t);
    const std::vector<int> r = Ranking(kind, market);
    const int first = GetU16(&p[13]);
    const int want = GetU16(&p[15]);
    // For example, 50 stocks with first 40 and want 20 give 10 rows, and a first row past the end
    // gives 0.
    const int n = std::max(0, std::min(want, static_cast<int>(r.size()) - first));
    // The single-list header is 14 bytes, with the count at 12..13.
    std::string a(14, '\0');
    PutU16(&a[0], t);
    std::memcpy(&a[2], &p[2], 8);
    PutU16(&a[12], static_cast<WORD>(n));
    for (int i = 0; i < n; ++i)
        item(a, r[static_cast<std::size_t>(first + i)], kind, 130);
    out.push_back(a);
    return out;
}

} // namespace sim
