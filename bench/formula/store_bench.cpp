// Loading a store of 1000 formulas at start-up (read, check every blob, relocate, attach), as a
// ratio to reading the same two files whole in the same run: "ratio" is load time / read time.
#include "formula/FormulaParser.h"
#include "formula/FormulaStore.h"
#include "platform/core/FileIO.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Ten lines using the parameters SHORT, LONG and MID, which MakeStore names in the header before
// compiling.
const char* kText =
    "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*2,COLORSTICK;\n"
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;\nK:SMA(RSV,3,1);\nD:SMA(K,3,1);\nJ:3*K-2*D;\n"
    "TYP:=(HIGH+LOW+CLOSE)/3;\nCCI:(TYP-MA(TYP,14))/(0.015*AVEDEV(TYP,14));\nZ:ZIG(3,10);\n";

// A program directory holding former\former.idx and former\former.con, written as the original
// program wrote them (each blob with the address it had in memory).
std::string MakeStore(int count)
{
    // mkdtemp replaces the trailing XXXXXX in place, which needs the string's buffer to be
    // writable; failure aborts, since there is nowhere to write the store.
    std::string home = (std::filesystem::temp_directory_path() / "bvterm-store-bench-XXXXXX").string();
    if (!mkdtemp(home.data()))
        std::abort();
    home += "/";
    CFormula f;
    std::strcpy(f.m_header.aParams[0].szName, "SHORT");
    std::strcpy(f.m_header.aParams[1].szName, "LONG");
    std::strcpy(f.m_header.aParams[2].szName, "MID");
    std::vector<BYTE> blob;
    // The program aborts if compiling or flattening fails, because a store of broken blobs could
    // not measure loading.
    if (CompileFormula(f, kText, 0, nullptr) != 0 || !f.Flatten(blob))
        std::abort();
    std::string idx, con;
    for (int i = 0; i < count; ++i) {
        // Each entry relocates its own copy, so every relocation starts from the compiled blob,
        // not from the previous entry's.
        std::vector<BYTE> b = blob;
        // Each blob's base is 0x00A00000 plus its offset in former.con: if the first blob is 300
        // bytes, the second gets offset 300 and base 0x00A0012C.
        const DWORD base = 0x00A00000 + static_cast<DWORD>(con.size());
        RelocateFormulaBlob(b.data(), b.size(), base);
        FORMERINDEX e{};
        std::snprintf(e.szName, sizeof e.szName, "F%d", i);
        e.dwOffset = static_cast<DWORD>(con.size());
        e.dwSize = static_cast<DWORD>(b.size());
        e.dwBase = base;
        // Index entries are appended as raw struct bytes, so former.idx holds count ×
        // sizeof(FORMERINDEX) bytes.
        idx.append(reinterpret_cast<const char*>(&e), sizeof e);
        con.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    MakeDirs(home + "former");
    WriteFileAtomic(home + "former/former.idx", idx);
    WriteFileAtomic(home + "former/former.con", con);
    return home;
}

void BM_LoadThousandFormulas(benchmark::State& state)
{
    const std::string home = MakeStore(1000);
    using clock = std::chrono::steady_clock;
    double loadNs = 0, readNs = 0;
    for (auto _ : state) {
        // The baseline reads both files whole; DoNotOptimize keeps those reads from being dropped.
        auto t0 = clock::now();
        std::string a, b;
        ReadFileBytes(home + "former/former.idx", a);
        ReadFileBytes(home + "former/former.con", b);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        auto t1 = clock::now();
        // The store is built inside the timed region, so its construction counts toward the load.
        CFormulaStore s(CFormulaStore::Paths::InProgramDir(home));
        s.LoadFormulaIndex();
        // A short or damaged load would make the ratio meaningless, so the run is marked as an
        // error.
        if (s.GetCount() != 1000 || s.IsDamaged())
            state.SkipWithError("the store did not load whole");
        benchmark::DoNotOptimize(s.GetFormula(999));
        auto t2 = clock::now();
        readNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        loadNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = benchmark::Counter(loadNs / readNs);
    // The temporary program directory is removed after all iterations.
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_LoadThousandFormulas)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
