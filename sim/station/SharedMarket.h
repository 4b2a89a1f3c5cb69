// The one market of the test peers: the futures the station lists, as its seeded tables hold them,
// with the exchange's instrument id (the contract's name in the tables, e.g. cu2509), exchange,
// lot size and the station's price. The CTP front and the gateway trade exactly these, so an order
// entered on a quote of the station reaches a front that knows its contract.
#pragma once
#include "sim/station/SimMarket.h"

#include <cstring>
#include <string>
#include <vector>

namespace sim {

// The station's market as the run command starts it (bvstation's defaults).
inline MarketConfig SharedMarketConfig()
{
    MarketConfig c;
    c.nStocksPerType = 30;
    c.nIndices = 5; // each exchange's composite, A and B share, and board indices the overview pages show
    return c;
}

struct SHAREDCONTRACT {
    std::string strInstrument; // the exchange's id, the name in the futures tables
    std::string strExchange;   // SHFE, DCE, CZCE
    BYTE bMarket = 0;          // market byte of the security key
    int nMultiple = 1;         // lot size
    int nDivisor = 1;          // the tables' price units per yuan
    double dPrice = 0;         // the station's last price
};

// The listed futures (first part of the futures table) of a market.
inline std::vector<SHAREDCONTRACT> SharedFutures(const CSimMarket& m)
{
    std::vector<SHAREDCONTRACT> out;
    const auto& cs = m.Contracts();
    const auto& vs = m.Varieties();
    for (int i = 0; i < m.FuturesCountA() && i < static_cast<int>(cs.size()); ++i) {
        const SimContract& c = cs[static_cast<std::size_t>(i)];
        SHAREDCONTRACT s;
        s.strInstrument.assign(reinterpret_cast<const char*>(c.abRec + 8),
                               strnlen(reinterpret_cast<const char*>(c.abRec + 8), 14));
        s.bMarket = c.abRec[0];
        s.strExchange = s.bMarket == 48 ? "SHFE" : s.bMarket == 49 ? "DCE" : "CZCE";
        WORD v = 0;
        std::memcpy(&v, c.abRec + 47, 2);
        DWORD divisor = 1, multiple = 1;
        if (v < vs.size() && vs[v].size() >= 30) {
            std::memcpy(&multiple, vs[v].data() + 8, 4);
            std::memcpy(&divisor, vs[v].data() + 26, 4);
        }
        s.nMultiple = multiple ? static_cast<int>(multiple) : 1;
        s.nDivisor = divisor ? static_cast<int>(divisor) : 1;
        s.dPrice = static_cast<double>(c.q.nLast) / s.nDivisor;
        out.push_back(s);
    }
    return out;
}

} // namespace sim
