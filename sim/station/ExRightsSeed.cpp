#include "sim/station/ExRightsSeed.h"

#include "charts/core/ExRights.h"
#include "sim/station/Station.h"

#include <ctime>

namespace sim {

// Events for the first shares of each exchange: a large market (the start-up benchmark's 30,000
// securities) would otherwise keep the station from answering for minutes while it lays out every
// share's days before its first login.
constexpr std::size_t kSeededPerExchange = 200;

bool SeedExRightsFiles(CSimStation& station, const std::string& dir)
{
    std::vector<FhkgStockSpec> sh, sz;
    const auto& stocks = station.Market().Stocks();
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        const SimStock& s = stocks[i];
        const BYTE m = s.abRec[0];
        if (CSimMarket::IsIndex(s) || m >= 48 || !(m & 0x30))
            continue;
        if (((m & 0x10) ? sh : sz).size() >= kSeededPerExchange)
            continue;
        const std::vector<SimBar> days = station.KLineSeries(false, static_cast<int>(i), 0x90, 0);
        auto dateBack = [&](std::size_t back) {
            const std::time_t t = days[days.size() - 1 - back].nTime;
            std::tm tm{};
            localtime_r(&t, &tm);
            return static_cast<std::uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
        };
        if (days.size() < 320)
            continue;
        FhkgStockSpec spec;
        spec.strCode.assign(reinterpret_cast<const char*>(s.abRec + 1), 6);
        // a dividend, bonus shares with a dividend, then a rights issue below the price of its day
        const float close = static_cast<float>(days[days.size() - 31].nClose) / 1000.0f;
        spec.aEvents = {
            {0x00, dateBack(300), {{0x20, 1.5f}}},
            {0x00, dateBack(120), {{0x03, 3.0f}, {0x20, 0.5f}}},
            {0x00, dateBack(30), {{0x11, 2.0f}, {0x30, static_cast<float>(static_cast<int>(close * 80)) / 100.0f}}},
        };
        ((m & 0x10) ? sh : sz).push_back(std::move(spec));
    }
    return WriteFhkgFiles(dir, "FhkgSh", sh) && WriteFhkgFiles(dir, "FhkgSz", sz);
}

} // namespace sim
