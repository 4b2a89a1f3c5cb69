// The security tables of a simulated market, installed as the program installs the station's init
// answers.
#pragma once

#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "sim/station/SimMarket.h"

#include <memory>
#include <string>

inline bool InstallSimTables(sim::CSimMarket& m)
{
    const std::string s = m.BuildStockInit(), f = m.BuildFuturesInit();
    auto set = std::make_unique<StockTableSet>();
    auto qh = std::make_unique<FuturesTableSet>();
    if (!BuildStockTables(reinterpret_cast<const BYTE*>(s.data()), s.size(), *set) ||
        !BuildFuturesTables(reinterpret_cast<const BYTE*>(f.data()), f.size(), *qh))
        return false;
    InstallStockTables(std::move(set));
    InstallFuturesTables(std::move(qh));
    return true;
}
