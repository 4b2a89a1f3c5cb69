// Importing one after-hours daily block of 3,000 securities x 250 days (merge into the day files, the
// week and month files rebuilt) against writing the same three files of every security (the bytes the
// import wrote, its folders made) with the same file helper: the least any import of the block must do.
// "ratio" is the import's time over its baseline's, measured in the same run.
#include "bench/Goal.h"
#include "bench/OffscreenMain.h"
#include "charts/core/AfterHoursImport.h"
#include "charts/core/DataFiles.h"
#include "platform/core/FileIO.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSecurities = 3000, kDays = 250;

struct Security {
    BYTE key[7];
    std::vector<Bar> days;
};

std::vector<Security> Market()
{
    std::vector<Security> v(kSecurities);
    unsigned s = 7;
    const time_t first = DateToTime(20230102);
    for (int i = 0; i < kSecurities; ++i) {
        Security& sec = v[static_cast<std::size_t>(i)];
        sec.key[0] = i % 2 ? 0x11 : 0x21;
        std::snprintf(reinterpret_cast<char*>(sec.key + 1), 7, "%06d", 600000 + i);
        int close = 1000 + i;
        for (int d = 0, day = 0; d < kDays; ++day) {
            const time_t t = first + day * 86400LL;
            std::tm tm{};
            localtime_r(&t, &tm);
            if (tm.tm_wday == 0 || tm.tm_wday == 6)
                continue;
            s = s * 1103515245u + 12345u;
            const int o = close;
            close = std::max(100, close + static_cast<int>((s >> 16) % 41) - 20);
            sec.days.push_back(Bar{static_cast<std::int32_t>(t), o, std::max(o, close) + 5, std::min(o, close) - 5,
                                   close, 1000 + static_cast<int>((s >> 8) % 9000), 50000});
            ++d;
        }
    }
    return v;
}

void Import(benchmark::State& state)
{
    const std::vector<Security> market = Market();
    CDownloadBlockWriter w(DLKIND_DAY);
    for (const Security& s : market)
        w.AddKLineItem(s.key, s.days.data(), kDays);
    const std::string block = w.Take();
    double importSec = 0, baseSec = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString() + "/";
        InitDataPaths(root + "imp/", "");
        MakeDirs(root + "phtemp/");
        WriteWholeFile(block.data(), block.size(), root + "phtemp/ph1.tmp");
        auto t0 = std::chrono::steady_clock::now();
        const IMPORTRESULT r = ImportAfterHoursFiles(root + "phtemp/*.tmp", 0);
        auto t1 = std::chrono::steady_clock::now();
        if (r.nItems != kSecurities)
            state.SkipWithError("not every item was imported");
        // the files the import wrote (day, week and month of every security), read back untimed
        std::vector<std::pair<std::string, std::string>> files;
        std::set<std::string> dirs;
        for (QDirIterator it(QString::fromStdString(root + "imp/"), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const std::string path = it.next().toStdString();
            const std::string rel = path.substr(root.size() + 4);
            std::string bytes;
            if (!ReadFileBytes(path, bytes))
                state.SkipWithError("an imported file could not be read");
            files.emplace_back(root + "base/" + rel, std::move(bytes));
            dirs.insert(files.back().first.substr(0, files.back().first.rfind('/') + 1));
        }
        auto t2 = std::chrono::steady_clock::now();
        for (const std::string& d : dirs)
            MakeDirs(d);
        for (const auto& [path, bytes] : files)
            WriteFileAtomic(path, bytes);
        auto t3 = std::chrono::steady_clock::now();
        importSec += std::chrono::duration<double>(t1 - t0).count();
        baseSec += std::chrono::duration<double>(t3 - t2).count();
    }
    ReportRatio(state, "ratio", importSec / baseSec, 4.0);
    state.counters["import_ms"] = importSec * 1000 / static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baseSec * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(Import)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QCoreApplication)
