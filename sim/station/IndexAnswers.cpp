// The index pages' answers: an index's minutes of the trading day from the tape, each with what its
// exchange's other securities did by that minute (advancing less declining, above and below their
// average, buy and sell hands, the lead change), and the two-index overview's points.
#include "comm/BvWire.h"
#include "sim/station/Station.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace bvwire;

std::vector<int> CSimMarket::IndexMembers(int stock) const
{
    std::vector<int> out;
    if (stock < 0 || stock >= static_cast<int>(m_aStocks.size()) ||
        !IsIndex(m_aStocks[static_cast<std::size_t>(stock)]))
        return out;
    const int ex = m_aStocks[static_cast<std::size_t>(stock)].nExchange;
    for (std::size_t i = 0; i < m_aStocks.size(); ++i)
        if (m_aStocks[i].nExchange == ex && !IsIndex(m_aStocks[i]))
            out.push_back(static_cast<int>(i));
    return out;
}

void CSimMarket::FollowIndex(int stock)
{
    const std::vector<int> members = IndexMembers(stock);
    if (members.empty())
        return;
    const std::vector<SimIndexMinute> mins = m_tape.IndexMinutes(members, Now());
    LONG* v = m_aStocks[static_cast<std::size_t>(stock)].q.anIndex;
    if (mins.empty()) {
        std::fill(v, v + 9, 0);
        v[8] = static_cast<LONG>(members.size());
        return;
    }
    const SimIndexMinute& m = mins.back();
    v[0] = m.nBuy;
    v[1] = m.nSell;
    v[2] = m.nAdvance - m.nDecline;
    v[3] = m.nLead;
    v[4] = m.nAbove;
    v[5] = m.nBelow;
    v[6] = m.nAdvance;
    v[7] = m.nDecline;
    v[8] = static_cast<LONG>(members.size());
}

namespace {

// the index's day as points: the opening point first, then one per elapsed minute, so that point m
// is the minute the pushes name m (their minute index counts the minute in progress from 1)
struct IndexPoint {
    LONG nPrice = 0, nCumVolume = 0;
    SimIndexMinute x;
};

std::vector<IndexPoint> IndexPoints(CSimMarket& market, int stock, LONG* high, LONG* low)
{
    std::vector<IndexPoint> out;
    CSimTape& tape = market.Tape();
    const std::time_t now = market.Now();
    const std::vector<SimMinute> mins = tape.Minutes(CSimMarket::StockId(stock), now);
    const std::vector<SimIndexMinute> agg = tape.IndexMinutes(market.IndexMembers(stock), now);
    const SimDaySummary day = tape.Summary(CSimMarket::StockId(stock), now);
    *high = day.nHigh;
    *low = day.nLow;
    if (mins.empty())
        return out;
    IndexPoint open;
    open.nPrice = mins.front().nOpen;
    out.push_back(open);
    for (std::size_t i = 0; i < mins.size(); ++i) {
        IndexPoint p;
        p.nPrice = mins[i].nClose;
        p.nCumVolume = mins[i].nCumVolume;
        if (i < agg.size())
            p.x = agg[i];
        out.push_back(p);
    }
    return out;
}

std::string Head(WORD type, const std::string& p)
{
    std::string a(10, '\0');
    PutU16(&a[0], type);
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    std::memcpy(&a[8], &p[8], 2);
    return a;
}

} // namespace

void CSimStation::AddIndexMembers(std::set<int>& stocks) const
{
    std::set<int> more;
    for (int i : stocks)
        for (int m : m_market.IndexMembers(i))
            more.insert(m);
    stocks.insert(more.begin(), more.end());
}

void CSimStation::OnIndexRequest(Session* s, const std::string& p)
{
    if (p.size() < 10)
        return;
    const WORD t = GetU16(p.data());
    const int keys = t == 0x0D00 ? 2 : 1;
    for (int k = 0; k < keys; ++k) {
        const std::size_t at = 12 + 7 * static_cast<std::size_t>(k);
        int stock = -1;
        if (p.size() >= at + 7) {
            stock = m_market.FindStock(reinterpret_cast<const BYTE*>(&p[at]));
            // the page follows the index's pushes from now on
            std::string ask = p.substr(0, 12) + p.substr(at, 7);
            SubscribeAsked(s, ask);
        }
        LONG high = 0, low = 0;
        std::vector<IndexPoint> pts;
        if (stock >= 0 && CSimMarket::IsIndex(m_market.Stocks()[static_cast<std::size_t>(stock)]))
            pts = IndexPoints(m_market, stock, &high, &low);
        std::string a = Head(t, p);
        if (t == 0x0D00) {
            // one answer per index: its number, the point count, {price, cumulative volume}
            AppendU16(a, static_cast<WORD>(k));
            AppendU16(a, static_cast<WORD>(pts.size()));
            for (const IndexPoint& x : pts) {
                AppendU32(a, static_cast<DWORD>(x.nPrice));
                AppendU32(a, static_cast<DWORD>(x.nCumVolume));
            }
            Send(s, a);
            continue;
        }
        AppendU32(a, static_cast<DWORD>(high));
        AppendU32(a, static_cast<DWORD>(low));
        AppendU16(a, static_cast<WORD>(pts.size()));
        for (const IndexPoint& x : pts) {
            AppendU32(a, static_cast<DWORD>(x.nPrice));
            AppendU32(a, static_cast<DWORD>(x.nCumVolume));
            switch (t) {
            case 0x0602:
                AppendU32(a, static_cast<DWORD>(x.x.nAdvance - x.x.nDecline));
                break;
            case 0x0601:
            case 0x0700:
                AppendU16(a, static_cast<WORD>(static_cast<SHORT>(std::clamp(x.x.nLead, -32768, 32767))));
                AppendU16(a, static_cast<WORD>(x.x.nAbove));
                AppendU16(a, static_cast<WORD>(x.x.nBelow));
                break;
            case 0x0603:
                AppendU32(a, static_cast<DWORD>(x.x.nBuy));
                AppendU32(a, static_cast<DWORD>(x.x.nSell));
                break;
            default:
                break;
            }
        }
        Send(s, a);
    }
}

} // namespace sim
