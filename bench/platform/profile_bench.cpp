// Profile reads, reported as "ratio" = time of a GetPrivateProfileString lookup / time of merely reading
// the same file's bytes (what any lookup that does not keep the parsed file pays at least).
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Writes sections of CRLF lines; for example, (1, 2) gives "[Section0]", "Key0 = value 0 of
// section 0" and "Key1 = value 1 of section 0".
std::string MakeIni(int sections, int keys)
{
    std::string s;
    char line[96];
    for (int i = 0; i < sections; ++i) {
        std::snprintf(line, sizeof line, "[Section%d]\r\n", i);
        s += line;
        for (int k = 0; k < keys; ++k) {
            std::snprintf(line, sizeof line, "Key%d = value %d of section %d\r\n", k, k, i);
            s += line;
        }
    }
    return s;
}

void BM_ProfileLookupVsFileRead(benchmark::State& state)
{
    // The process id in the name keeps concurrent runs from sharing one file in the temp
    // directory.
    std::string path =
        (std::filesystem::temp_directory_path() / ("bv_profile_bench_" + std::to_string(::getpid()) + ".ini")).string();
    // Each section gets 20 keys, and the argument gives 10 or 100 sections.
    WriteFileAtomic(path, MakeIni(static_cast<int>(state.range(0)), 20));
    const int lookups = 256;
    double ours = 0, base = 0;
    std::size_t sink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < lookups; ++i) {
            // The section cycles with i. With 10 sections the 256 lookups hit each section 25 or
            // 26 times; with 100 sections they go 0–99 twice, then 0–55.
            std::string sec = "section" + std::to_string(i % state.range(0));
            sink += GetPrivateProfileString(sec, "KEY7", "", path).size();
        }
        auto t1 = Clock::now();
        // The baseline reads the whole file as many times as there are lookups, 256.
        for (int i = 0; i < lookups; ++i) {
            std::string bytes;
            ReadFileBytes(path, bytes);
            sink += bytes.size();
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    // Removed after the loop, so the file exists for every iteration.
    std::remove(path.c_str());
}
BENCHMARK(BM_ProfileLookupVsFileRead)->Arg(10)->Arg(100);

} // namespace

BENCHMARK_MAIN();
