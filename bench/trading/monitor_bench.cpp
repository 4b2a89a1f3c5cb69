// Quote pushes checked against 1,000 armed local orders, as a ratio to a plain loop that compares
// the same prices with the same stop values.
#include "tests/trading/support/TradeCoreAccess.h"
#include "bench/Goal.h"
#include "tests/trading/support/TradeFakes.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The facts of one armed order that the plain loop compares: its contract's index into last, its
// side and its two stop values.
struct Plain {
    int contract;
    bool sell;
    double stopLoss;
    double takeProfit;
};

// Twenty contracts are quoted, then 1,000 trigger orders in the watching state are added under the
// orders lock, spread over the contracts by k % 20 with odd k selling; each round moves every
// contract's last price, then times OnQuotePush against the plain loop over the same prices and
// stops.
void BM_QuotePushWith1000ArmedOrders(benchmark::State& state)
{
    tfake::Desk d;
    constexpr int kContracts = 20;
    constexpr int kArmed = 1000;
    for (int c = 0; c < kContracts; ++c) {
        char code[8];
        std::snprintf(code, sizeof code, "c%04d", c);
        d.market.Add('1', code);
        d.market.Quote(c, 1000, 999, 1001);
    }
    d.AddAccount(7, false);
    std::vector<Plain> plain;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        for (int k = 0; k < kArmed; ++k) {
            int c = k % kContracts;
            TRIGGERORDER t = NewTriggerOrder();
            t.o = d.Order(c, 7, (k & 1) ? OF_SELL : 0, 0, 1);
            t.o.bCond = CF_STOPLOSS | CF_TAKEPROFIT;
            // armed, never reached
            t.o.dStopLoss = (k & 1) ? 2000 : 10;
            t.o.dTakeProfit = (k & 1) ? 10 : 2000;
            t.bState = TS_WATCHING;
            tOrd->m_arrTrigger.Add(t);
            plain.push_back({c, (k & 1) != 0, t.o.dStopLoss, t.o.dTakeProfit});
        }
    }
    std::vector<double> last(kContracts, 1000);
    double monitorSec = 0, plainSec = 0;
    long tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int c = 0; c < kContracts; ++c) {
            // The last price stays in 1000-1006, e.g. tick 1 on contract 19 gives 1000 + 20 % 7 =
            // 1006, and bid and ask sit one below and one above it.
            last[static_cast<std::size_t>(c)] = 1000 + static_cast<double>((tick + c) % 7);
            d.market.Quote(c, last[static_cast<std::size_t>(c)], last[static_cast<std::size_t>(c)] - 1,
                           last[static_cast<std::size_t>(c)] + 1);
        }
        auto t0 = Clock::now();
        d.core.OnQuotePush();
        auto t1 = Clock::now();
        int fired = 0;
        for (const Plain& p : plain) {
            double x = last[static_cast<std::size_t>(p.contract)];
            // A sell fires at or below its take profit or at or above its stop, a buy the other
            // way round; with these prices none does and fired stays 0.
            fired += p.sell ? (x <= p.takeProfit || x >= p.stopLoss) : (x >= p.takeProfit || x <= p.stopLoss);
        }
        benchmark::DoNotOptimize(fired);
        auto t2 = Clock::now();
        monitorSec += std::chrono::duration<double>(t1 - t0).count();
        plainSec += std::chrono::duration<double>(t2 - t1).count();
    }
    // No stop is ever reached, so any order on the desk marks the run as failed.
    if (d.Orders() != 0)
        state.SkipWithError("an armed order fired");
    state.counters["pushes_per_s"] = monitorSec > 0 ? static_cast<double>(state.iterations()) / monitorSec : 0;
    // The ratio is the monitor's time over the plain loop's, reported against a goal of 3.
    ReportRatio(state, "ratio", plainSec > 0 ? monitorSec / plainSec : 0, 3);
}
BENCHMARK(BM_QuotePushWith1000ArmedOrders);

} // namespace

BENCHMARK_MAIN();
