// The price-alert check after a quote push: a push of every security applied with the check of
// 1,000 alerts after it, as a ratio to the same push applied alone (the two sides alternated).
#include "bench/Goal.h"
#include "bench/SimTables.h"
#include "market/QuotePush.h"
#include "program/ProgramLookups.h"
#include "quotes/core/PriceAlerts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void BM_AlertCheckPerPush(benchmark::State& state)
{
    sim::MarketConfig cfg;
    cfg.nStocksPerType = 40;
    sim::CSimMarket m(cfg);
    if (!InstallSimTables(m)) {
        state.SkipWithError("tables");
        return;
    }
    std::vector<int> stocks, contracts;
    for (int i = 0; i < static_cast<int>(m.Stocks().size()); ++i)
        stocks.push_back(i);
    for (int i = 0; i < static_cast<int>(m.Contracts().size()); ++i)
        contracts.push_back(i);
    const std::vector<bool> fullS(stocks.size(), true), fullC(contracts.size(), true);
    // a handful of pushes that move the market, applied in turn
    std::vector<std::string> pushes;
    for (int k = 0; k < 8; ++k) {
        m.Step(stocks, contracts);
        pushes.push_back(m.BuildPush(stocks, fullS, contracts, fullC, static_cast<DWORD>(std::time(nullptr))));
    }
    // 1,000 alerts over the securities, prices around the last price so that some cross each push
    std::vector<PriceAlertRec> alerts(1000);
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        PriceAlertRec& a = alerts[i];
        std::memset(&a, 0, sizeof a);
        const bool stock = i % 2 == 0;
        const int n = stock ? Securities().nStockCount : Securities().nQhCount;
        const int idx = static_cast<int>(i / 2) % n;
        const STOCKCODE& rec = stock ? Securities().pStockCode[idx] : Securities().pQhCode[idx];
        std::memcpy(a.abKey, rec.abKey, 7);
        a.nIndex = static_cast<int16_t>(idx);
        const int32_t last = rec.nPrevClose;
        a.nUp = last + static_cast<int32_t>(i % 7);
        a.nDown = last - static_cast<int32_t>(i % 5);
    }
    double tPush = 0, tBoth = 0;
    std::size_t fired = 0, k = 0;
    bool checkFirst = false;
    for (auto _ : state) {
        const std::string& p = pushes[k++ % pushes.size()];
        const auto* bytes = reinterpret_cast<const BYTE*>(p.data());
        auto run = [&](bool check) {
            const auto t0 = Clock::now();
            ApplyQuotePush(bytes, p.size());
            if (check)
                fired += CheckPriceAlerts(Securities(), alerts).size();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        if (checkFirst) {
            tBoth += run(true);
            tPush += run(false);
        } else {
            tPush += run(false);
            tBoth += run(true);
        }
        checkFirst = !checkFirst;
    }
    benchmark::DoNotOptimize(fired);
    state.counters["fired_per_push"] = static_cast<double>(fired) / static_cast<double>(state.iterations());
    ReportRatio(state, "ratio", tPush > 0 ? tBoth / tPush : 0);
}
BENCHMARK(BM_AlertCheckPerPush)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
