// Refill of the orders page of the trade information panel from a day's 3,000 orders (records copied
// under the lock, every cell formatted and bounded, rows rewritten in place), as a ratio to a plain
// loop that copies the same records and prints one number per row.
// Counters: "refills_per_s" and "ratio" = refill time / plain-loop time.
#include "tests/trading/support/TradeCoreAccess.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/TradeInfoRows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void BM_OrdersPageRefill(benchmark::State& state)
{
    tfake::Desk d;
    const int c = d.market.Add('0', "cu2405", 10, 5);
    d.AddAccount(9, true, "10001");
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        TRADEORDER o = d.Order(c, 9, static_cast<BYTE>(i % 4), 68000 + i, 1 + i % 7);
        o.dwOrderNo = static_cast<DWORD>(i + 1);
        o.cStatus = "acpdj"[i % 5];
        o.dwTime = 1700000000 + static_cast<DWORD>(i);
        d.Put(o);
    }
    INFOCONTEXT ctx;
    ctx.brokerNames = {"模拟期货"};
    CInfoList list;
    std::vector<TRADEORDER> copy;
    std::vector<std::string> plain;
    double refillSec = 0, plainSec = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        list.Fill(BuildInfoPage(d.core, d.market, IP_ORDERS, ctx));
        auto t1 = Clock::now();
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            copy.assign(tOrd->m_arrOrder.GetData(), tOrd->m_arrOrder.GetData() + tOrd->m_arrOrder.GetSize());
        }
        plain.resize(copy.size());
        char buf[32];
        for (std::size_t i = 0; i < copy.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%u", copy[i].dwOrderNo);
            plain[i] = buf;
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(list.GetRowCount());
        benchmark::DoNotOptimize(plain.data());
        refillSec += std::chrono::duration<double>(t1 - t0).count();
        plainSec += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["refills_per_s"] = refillSec > 0 ? static_cast<double>(state.iterations()) / refillSec : 0;
    state.counters["ratio"] = plainSec > 0 ? refillSec / plainSec : 0;
}
BENCHMARK(BM_OrdersPageRefill)->Arg(3000);

} // namespace

BENCHMARK_MAIN();
