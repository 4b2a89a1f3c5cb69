#include "sim/station/TickAnswers.h"

#include "comm/BvWire.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace sim {

using namespace bvwire;

namespace {

// how far back each requester's follow-up requests have been answered
std::map<std::string, std::size_t>& Answered()
{
    static std::map<std::string, std::size_t> m;
    return m;
}

} // namespace

// seeded by the deal's time, never more than its lots
LONG DealOiChange(const SimDeal& d, LONG lot)
{
    const LONG lots = std::max<LONG>(1, d.nVolume / std::max<LONG>(1, lot));
    const std::uint64_t h = (static_cast<std::uint64_t>(d.tTime) * 0x9E3779B97F4A7C15ull) >> 40;
    return static_cast<LONG>(h % static_cast<std::uint64_t>(2 * lots + 1)) - lots;
}

std::string DealRecords(CSimMarket& market, bool futures, int index)
{
    std::string out;
    const std::time_t now = market.Now();
    if (futures) {
        if (index < 0 || index >= static_cast<int>(market.Contracts().size()))
            return out;
    } else if (index < 0 || index >= static_cast<int>(market.Stocks().size())) {
        return out;
    }
    const int id = futures ? CSimMarket::ContractId(index) : CSimMarket::StockId(index);
    const std::vector<SimDeal>& deals = market.Tape().Deals(id, now);
    const CSimTape::Security* sec = market.Tape().Find(id);
    const LONG lot = sec ? sec->nLot : 1;
    // the open interest walks with the deals and ends at the contract's own; the day's change counts from
    // the open interest the day began with
    const SimQuote* q = futures ? &market.Contracts()[static_cast<std::size_t>(index)].q : nullptr;
    LONG change = 0;
    if (futures)
        for (const SimDeal& d : deals)
            change += DealOiChange(d, lot);
    LONG oi = q ? q->nOpenInterest - change : 0;
    LONG cumVol = 0;
    out.reserve(deals.size() * 28);
    for (const SimDeal& d : deals) {
        cumVol += d.nVolume;
        const LONG c = futures ? DealOiChange(d, lot) : 0;
        oi += c;
        AppendU32(out, static_cast<DWORD>(d.tTime));
        AppendU32(out, static_cast<DWORD>(q ? oi - q->nPrevOpenInterest : 0));
        AppendU32(out, static_cast<DWORD>(cumVol));
        AppendU16(out, static_cast<WORD>(static_cast<SHORT>(c)));
        out.push_back('\0');
        // a seller who hit the bid dealt at the bid ('B'); a buyer who took the ask at the ask ('S')
        out.push_back(d.chSide == 'S' ? 'B' : (d.chSide == 'B' ? 'S' : '-'));
        AppendU32(out, static_cast<DWORD>(d.nPrice));
        AppendU32(out, static_cast<DWORD>(d.nVolume));
        AppendU32(out, static_cast<DWORD>(futures ? oi : 0));
    }
    return out;
}

bool IsTickOrPastDayRequest(WORD t) { return t == 0x0F00 || ((t & 0x7F00) == 0x0900 && (t & 0xF0) == 0xD0); }

std::string AnswerTickOrPastDay(CSimMarket& market, const std::string& p)
{
    if (p.size() < 12)
        return {};
    const WORD t = GetU16(p.data());
    if (t == 0x0F00) {
        // one past day's minutes of a stock: date at 19 in the request
        if (p.size() < 23)
            return {};
        const int index = market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
        if (index < 0)
            return {};
        const int day = static_cast<int>(GetU32(&p[19]));
        const std::vector<SimMinute> minutes = market.Tape().DayMinutes(CSimMarket::StockId(index), day);
        std::string a(20, '\0');
        PutU16(&a[0], t);
        PutU16(&a[2], GetU16(&p[2]));
        PutU32(&a[4], GetU32(&p[4]));
        std::memcpy(&a[8], &p[8], 2);
        PutU32(&a[10], static_cast<DWORD>(day));
        PutU32(&a[14], static_cast<DWORD>(market.Stocks()[static_cast<std::size_t>(index)].q.nPrevClose));
        PutU16(&a[18], static_cast<WORD>(minutes.size()));
        for (const SimMinute& m : minutes) {
            AppendU32(a, static_cast<DWORD>(m.nClose));
            AppendU32(a, static_cast<DWORD>(m.nCumVolume));
            AppendU32(a, static_cast<DWORD>(m.nHigh));
            AppendU32(a, static_cast<DWORD>(m.nLow));
            AppendU32(a, static_cast<DWORD>(m.nVolume));
        }
        return a;
    }
    if ((t & 0x7F00) != 0x0900 || (t & 0xF0) != 0xD0 || p.size() < 19)
        return {};
    const bool futures = (t & 0x8000) != 0;
    const int index = futures ? static_cast<int>(static_cast<LONG>(GetU32(&p[13])))
                              : market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
    const std::string all = DealRecords(market, futures, index);
    if (all.empty() && index < 0)
        return {};
    const std::size_t total = all.size() / 28;
    const int asked = -static_cast<SHORT>(GetU16(&p[10]));
    // a first request (bit 0) asks for the newest block; a plain or follow-up one for the block before
    // the last one this view was sent
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&market)) + "/" +
                            std::to_string(GetU32(&p[4])) + "/" + std::to_string(GetU16(&p[2])) + "/" +
                            std::to_string(futures) + "/" + std::to_string(index);
    std::size_t& back = Answered()[key];
    if ((t & 3) == 3)
        back = 0;
    back = std::min(back, total);
    const std::size_t take = std::min<std::size_t>(asked > 0 ? static_cast<std::size_t>(asked) : 0, total - back);
    const std::size_t end = total - back, begin = end - take;
    const bool newest = back == 0;
    back += take;
    std::string a(12, '\0');
    PutU16(&a[0], static_cast<WORD>((t & 0xFFF0) | (newest ? 1 : 0)));
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    std::memcpy(&a[8], &p[8], 2);
    PutU16(&a[10], static_cast<WORD>(take));
    a.append(all, begin * 28, take * 28);
    if (newest) {
        const SimQuote& q = futures ? market.Contracts()[static_cast<std::size_t>(index)].q
                                    : market.Stocks()[static_cast<std::size_t>(index)].q;
        AppendU32(a, static_cast<DWORD>(q.nVolume));
    }
    return a;
}

void AppendFirstAnswerMinutes(CSimMarket& market, int stockIndex, std::string& a)
{
    if (stockIndex < 0 || stockIndex >= static_cast<int>(market.Stocks().size()))
        return;
    const int id = CSimMarket::StockId(stockIndex);
    const std::vector<SimMinute> minutes = market.Tape().Minutes(id, market.Now());
    AppendU16(a, static_cast<WORD>(minutes.size()));
    // the 11 tick records (18 bytes each) the page's tick list reads, as the stock analysis answer lays
    // them: the side in the minute index, the cumulative volume (the reader differences them)
    const std::vector<SimDeal> ticks = market.Tape().Ticks(id, market.Now(), 11);
    LONG cum = 0;
    for (const SimDeal& d : market.Tape().Deals(id, market.Now()))
        cum += d.nVolume;
    for (const SimDeal& d : ticks)
        cum -= d.nVolume;
    std::string t;
    for (const SimDeal& d : ticks) {
        cum += d.nVolume;
        const int minute = CSimTape::MinuteIndex(market.Stocks()[static_cast<std::size_t>(stockIndex)].abRec[0],
                                                 static_cast<std::time_t>(d.tTime));
        AppendU16(t, static_cast<WORD>(minute | (d.chSide == 'S' ? 0x2000 : 0) | (d.chSide == 'B' ? 0x4000 : 0)));
        AppendU32(t, static_cast<DWORD>(d.nPrice));
        AppendU32(t, static_cast<DWORD>(cum));
        AppendU32(t, static_cast<DWORD>(d.tTime));
        AppendU32(t, 0);
    }
    t.resize(11 * 18, '\0');
    a += t;
    for (const SimMinute& m : minutes) {
        AppendU32(a, static_cast<DWORD>(m.nClose));
        AppendU32(a, static_cast<DWORD>(m.nCumVolume));
    }
}

} // namespace sim
