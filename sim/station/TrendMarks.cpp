/*
 * Answers a stock's trend-mark request with up to three of its largest deals of the day so far.
 * After checking the tag and finding the stock by its 7-byte key, it copies the tape's deals,
 * ranks them by volume, keeps the top three and puts them back in time order. The answer is a
 * 72-byte header that echoes the request's type, tag bytes and key and gives the count, then one
 * 80-byte record per deal: its date, its time and a GBK note of side and hands.
 */
#include "sim/station/TrendMarks.h"

#include "comm/BvWire.h"
#include "platform/core/Codec.h"
#include "sim/station/SimMarket.h"

#include <algorithm>
#include <cstring>

namespace sim {

std::string BuildTrendMarkAnswer(const std::string& p, CSimMarket& market)
{
    if (p.size() < 19 || bvwire::GetU16(&p[8]) != 0x73F3)
        return {};
    const int index = market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
    if (index < 0)
        return {};
    // the three largest deals of the day so far, in time order
    std::vector<SimDeal> deals = market.Tape().Deals(CSimMarket::StockId(index), market.Now());
    // Stable, so among deals of equal volume the earlier ones stay ahead and are the ones kept.
    std::stable_sort(deals.begin(), deals.end(),
                     [](const SimDeal& a, const SimDeal& b) { return a.nVolume > b.nVolume; });
    if (deals.size() > 3)
        deals.resize(3);
    std::sort(deals.begin(), deals.end(), [](const SimDeal& a, const SimDeal& b) { return a.tTime < b.tTime; });
    std::string a(72, '\0');
    // bit 0 set: the marks replace those the chart holds
    bvwire::PutU16(&a[0], static_cast<WORD>((bvwire::GetU16(p.data()) & 0xFFF0) | 1));
    bvwire::PutU16(&a[2], bvwire::GetU16(&p[2]));
    bvwire::PutU32(&a[4], bvwire::GetU32(&p[4]));
    bvwire::PutU16(&a[8], 0x73F3);
    std::memcpy(&a[10], &p[12], 7);
    bvwire::PutU32(&a[17], static_cast<DWORD>(deals.size()));
    for (const SimDeal& d : deals) {
        std::tm tm{};
        const std::time_t t = static_cast<std::time_t>(d.tTime);
        localtime_r(&t, &tm);
        std::string r(80, '\0');
        bvwire::PutU32(&r[0], static_cast<DWORD>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday));
        bvwire::PutU32(&r[4], static_cast<DWORD>(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec));
        const std::string text = Utf8ToGbk(std::string(d.chSide == 'S' ? "大单卖出 " : "大单买入 ") +
                                           std::to_string(d.nVolume / 100) + "手");
        std::memcpy(&r[8], text.data(), std::min<std::size_t>(text.size(), 71));
        a += r;
    }
    return a;
}

} // namespace sim
