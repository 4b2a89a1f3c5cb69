// Push records applied per second against a memcpy of the same bytes, and a full init of
// 30,000 securities from the cache file against reading that file.
#include "bench/Goal.h"
#include "market/InitData.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "platform/core/FileIO.h"
#include "sim/station/SimMarket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

namespace {

template <class F>
double Seconds(F&& f, int reps)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void BM_PushApply(benchmark::State& state)
{
    sim::MarketConfig cfg;
    cfg.nStocksPerType = 1000;
    sim::CSimMarket m(cfg);
    std::string init = m.BuildStockInit();
    auto set = std::make_unique<StockTableSet>();
    BuildStockTables(reinterpret_cast<const BYTE*>(init.data()), init.size(), *set);
    InstallStockTables(std::move(set));
    std::vector<int> idx;
    for (int i = 0; i < static_cast<int>(m.Stocks().size()); ++i)
        idx.push_back(i);
    // successive pushes of a moving market: every one changes prices and volumes, as a real one does
    std::vector<std::string> pushes;
    for (int k = 0; k < 64; ++k) {
        m.Step(idx, {});
        pushes.push_back(m.BuildPush(idx, std::vector<bool>(idx.size(), false), {}, {}, 1));
    }
    std::size_t next = 0;
    std::string sink(pushes.front().size(), '\0');
    double tApply = 0, tCopy = 0;
    for (auto _ : state) {
        const std::string& push = pushes[next];
        next = (next + 1) % pushes.size();
        sink.resize(push.size());
        // each push applied once: applied again it would move nothing
        tApply += Seconds([&] { ApplyQuotePush(reinterpret_cast<const BYTE*>(push.data()), push.size()); }, 1);
        tCopy += Seconds(
            [&] {
                std::memcpy(sink.data(), push.data(), push.size());
                benchmark::DoNotOptimize(sink.data());
            },
            1);
    }
    state.counters["records_per_s"] = static_cast<double>(idx.size()) * state.iterations() / tApply;
    state.counters["ratio"] = tApply / tCopy;
    FreeSecurityTables();
}
BENCHMARK(BM_PushApply)->Unit(benchmark::kMicrosecond);

// Initialisation from the cache against reading the same file into a buffer, in two memories. Fresh, as
// a starting program does them: a loop would otherwise hand both sides warm memory from the second time
// on (freed blocks stay with malloc, and glibc raises its mmap threshold once a large block is freed),
// which a starting program does not have: its large blocks are new pages, each first touch a page fault,
// which is most of the cost of both sides where faults are dear. So the threshold stays pinned (the fresh
// run is the program's last benchmark), free memory goes back to the system before each side, each read
// has a buffer of its own, and each init starts with no tables installed. Warm, as an init done again in
// a running program (a reconnect): malloc keeps what was freed and the read reuses its buffer, so the
// ratio shows the init's own work rather than the page faults both sides share. Neither side is charged
// for freeing what it built. The two sides alternate.
void InitFromCache(benchmark::State& state, bool fresh)
{
    auto dir = std::filesystem::temp_directory_path() / ("bvbench" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto prev = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        sim::MarketConfig cfg;
        cfg.nStocksPerType = 7500; // 2 exchanges x 2 kinds x 7,500 = 30,000 securities
        sim::CSimMarket m(cfg);
        WriteFileAtomic(CInitData::kStockCache, m.BuildStockInit());
    }
    auto coldStart = [fresh] {
#ifdef __GLIBC__
        if (fresh)
            malloc_trim(0);
#endif
    };
#ifdef __GLIBC__
    if (fresh)
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    double tInit = 0, tRead = 0;
    int taken = 0;
    std::string warmBytes;
    for (auto _ : state) {
        for (int rep = 0; rep < 3; ++rep) {
            FreeSecurityTables();
            coldStart();
            CInitData init(MarketData());
            tInit += Seconds([&] { taken += init.LoadInitDataFile(CInitData::kStockCache) == 0; }, 1);
            coldStart();
            std::string freshBytes;
            std::string& bytes = fresh ? freshBytes : warmBytes;
            tRead += Seconds([&] { ReadFileBytes(CInitData::kStockCache, bytes); }, 1);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    if (taken != 3 * static_cast<int>(state.iterations()))
        state.SkipWithError("the cache was refused");
    state.counters["securities"] = Securities().nStockCount;
    state.counters["init_ms"] = tInit * 1000 / (3 * state.iterations());
    state.counters["read_ms"] = tRead * 1000 / (3 * state.iterations());
    ReportRatio(state, "ratio", tInit / tRead, 2);
    FreeSecurityTables();
    std::filesystem::current_path(prev);
    std::filesystem::remove_all(dir);
}

void BM_InitFromCacheWarm(benchmark::State& state) { InitFromCache(state, false); }
void BM_InitFromCache(benchmark::State& state) { InitFromCache(state, true); }

// warm first: the fresh run pins malloc's threshold for the rest of the program
BENCHMARK(BM_InitFromCacheWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InitFromCache)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
