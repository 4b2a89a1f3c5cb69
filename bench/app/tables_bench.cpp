// Sorted-table search and security lookups, each reported as "ratio" = our time / a baseline measured
// in the same iteration over the same data (std::lower_bound, a plain array index).
#include "program/ProgramLookups.h"
#include "market/Utils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

#pragma pack(push, 1)
// Packed so that each record is 31 bytes with its 7-byte key at offset 0, as the search table's
// record size and key offset below describe it.
struct Row {
    BYTE key[7];
    BYTE payload[24];
};
#pragma pack(pop)

// Keys ascend with the row index: byte 0 is 0x11, bytes 1-6 are i*3 as six zero-padded digits (row
// 4 gives "000012"), and fixed-width digits compare by memcmp in numeric order while i*3 stays
// under a million.
std::vector<Row> SortedRows(int n)
{
    std::vector<Row> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Row& r = rows[static_cast<std::size_t>(i)];
        std::memset(&r, 0, sizeof r);
        r.key[0] = 0x11;
        // A size of 7 writes six digits plus a NUL; the NUL falls on payload[0], inside the zeroed
        // record.
        std::snprintf(reinterpret_cast<char*>(r.key + 1), 7, "%06d", i * 3);
    }
    return rows;
}

// The fixed seed gives every run the same probe indices; n must be at least 1 for the
// distribution's range.
std::vector<int> Probes(int n, int count)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(0, n - 1);
    std::vector<int> v(static_cast<std::size_t>(count));
    for (int& x : v)
        x = d(rng);
    return v;
}

// Each iteration times 4096 BinarySearchRecord lookups, then std::lower_bound over the same keys.
// Adding one side's results and subtracting the other's keeps both loops' results live through
// DoNotOptimize.
void BM_SortedSearchVsLowerBound(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Row> rows = SortedRows(n);
    std::vector<int> probes = Probes(n, 4096);
    SortTable t;
    t.pBase = rows.data();
    t.nRecSize = sizeof(Row);
    t.nKeyOffset = 0;
    t.nKeyType = 7;
    t.nLow = 0;
    // nHigh is the last row's index; 30000 rows give 29999, which fits in int16_t.
    t.nHigh = static_cast<int16_t>(n - 1);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        long sum = 0;
        for (int p : probes)
            sum += BinarySearchRecord(&t, rows[static_cast<std::size_t>(p)].key);
        auto t1 = Clock::now();
        for (int p : probes) {
            const BYTE* k = rows[static_cast<std::size_t>(p)].key;
            auto it = std::lower_bound(rows.begin(), rows.end(), k,
                                       [](const Row& r, const BYTE* key) { return std::memcmp(r.key, key, 7) < 0; });
            sum -= static_cast<long>(it - rows.begin());
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    // "ratio" is the search's total time over lower_bound's across all iterations; it is 0 if the
    // baseline time is zero.
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.SetItemsProcessed(state.iterations() * static_cast<long>(probes.size()));
}
BENCHMARK(BM_SortedSearchVsLowerBound)->Arg(1000)->Arg(30000);

// 30,000 securities: 15,000 shares on each exchange.
void InstallLargeTable()
{
    // The init answer is 274 header bytes: session tables at offsets 14 and 138 and the two
    // exchanges' counts at 262 and 264. Then come 30,000 STOCKCODE records and a zeroed INDEXMACD
    // and STOCKCAPITAL per security. A failed build aborts the benchmark.
    const int perExchange = 15000;
    std::string p(274, '\0');
    SESSIONTABLE tables[2]{};
    for (auto& tb : tables) {
        tb.aEntry[1].wCount = perExchange;
        for (int k = 2; k < 6; ++k)
            tb.aEntry[k].wFirst = perExchange;
        tb.aEntry[1].wPriceUnit = 100;
    }
    std::memcpy(&p[14], &tables[1], sizeof(SESSIONTABLE));
    std::memcpy(&p[138], &tables[0], sizeof(SESSIONTABLE));
    int16_t map = perExchange;
    std::memcpy(&p[262], &map, 2);
    std::memcpy(&p[264], &map, 2);
    for (int ex = 0; ex < 2; ++ex) {
        for (int i = 0; i < perExchange; ++i) {
            STOCKCODE c{};
            // The two exchanges share the digits 000000-014999 and differ only in the key's first
            // byte; wNumber is the index within the exchange.
            c.abKey[0] = ex == 0 ? 0x11 : 0x21;
            std::snprintf(reinterpret_cast<char*>(c.abKey + 1), 7, "%06d", i);
            c.wNumber = static_cast<WORD>(i);
            p.append(reinterpret_cast<const char*>(&c), sizeof c);
        }
    }
    p.append(static_cast<std::size_t>(2 * perExchange) * (sizeof(INDEXMACD) + sizeof(STOCKCAPITAL)), '\0');
    auto set = std::make_unique<StockTableSet>();
    if (!BuildStockTables(reinterpret_cast<const BYTE*>(p.data()), p.size(), *set))
        std::abort();
    InstallStockTables(std::move(set));
}

enum LookupKind { kHandle, kCachedKey, kSearchKey };

void BM_LookupVsArrayIndex(benchmark::State& state)
{
    // Each run installs the table afresh and frees it at its end.
    InstallLargeTable();
    const auto kind = static_cast<LookupKind>(state.range(0));
    std::vector<int> probes = Probes(Securities().nStockCount, 4096);
    std::vector<std::string> keys;
    // Each probe's lookup key is 9 bytes: the record's 7-byte key, then its table index as int16_t
    // in bytes 7-8, which the cached-key lookup reads.
    for (int i : probes) {
        std::string k(9, '\0');
        std::memcpy(&k[0], Securities().pStockCode[i].abKey, 7);
        int16_t cached = static_cast<int16_t>(i);
        std::memcpy(&k[7], &cached, 2);
        keys.push_back(k);
    }
    std::vector<STOCKCODE> plain(Securities().pStockCode, Securities().pStockCode + Securities().nStockCount);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        long sum = 0;
        for (std::size_t j = 0; j < probes.size(); ++j) {
            const STOCKCODE* r = nullptr;
            if (kind == kHandle)
                r = GetStockByHandle(0x10000u + static_cast<DWORD>(probes[j]));
            else if (kind == kCachedKey)
                r = FindStockRecord(reinterpret_cast<BYTE*>(keys[j].data()), false);
            else
                SearchStockKey(reinterpret_cast<const BYTE*>(keys[j].data()), &r);
            // Every probe names an installed record, so r is read without a null check.
            sum += r->abKey[6];
        }
        auto t1 = Clock::now();
        // The baseline reads the same byte from a plain copy of the table by index.
        for (int i : probes)
            sum -= plain[static_cast<std::size_t>(i)].abKey[6];
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    // Lookups per second are counted over the lookups' own time only.
    state.counters["lookups_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                         static_cast<double>(probes.size()) / (ours > 0 ? ours : 1));
    FreeSecurityTables();
}
BENCHMARK(BM_LookupVsArrayIndex)->Arg(kHandle)->Arg(kCachedKey)->Arg(kSearchKey);

} // namespace

BENCHMARK_MAIN();
