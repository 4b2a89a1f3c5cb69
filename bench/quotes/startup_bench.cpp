// Whole-program start-up as processes: from exec to the first painted report list (the program
// against the simulated station with 30,000 securities, the init cache present), against a bare Qt
// window process of the same size from exec to its first paint of a screen of texts (bare_window.cpp).
// Both offscreen, alternated; "ratio" is the median of the program's times over the median of the bare
// window's. And the program's resident memory then, against the bare window's and over a small market's.
// Against a bare window that drew nothing the start was 4.1-4.4 times its 10.5-12.3 ms on a fast quiet
// machine (44-50 ms): the font system's first use (its configuration, matching, loading, shaping and
// glyphs) alone takes such a window from 11 to 18 ms.
#include "bench/Goal.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// the resident memory of a process (VmRSS of /proc/<pid>/status), in bytes; 0 unknown
double ResidentBytes(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024;
    return 0;
}

// Starts a process and waits for its "first-paint <ns> ..." line; returns milliseconds from the start,
// or -1. The process is ended afterwards, once keep (when given) holds or 30 s have passed. out
// receives the rest of the line; rss (when given) the process's resident memory a second after its
// first paint, when what the start asked for has come and the list has taken its first pushes.
double TimeToFirstPaint(const QString& exe, const QStringList& args, const QString& dir, std::string* out = nullptr,
                        const std::function<bool()>& keep = {}, double* rss = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BV_REPORT_FIRST_PAINT", "1");
    env.insert("TZ", "Asia/Shanghai");
    p.setProcessEnvironment(env);
    const long long t0 = Now();
    p.start(exe, args);
    double ms = -1;
    const long long deadline = t0 + 60'000'000'000LL;
    std::string line;
    while (Now() < deadline && p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(100) && !p.canReadLine())
            continue;
        while (p.canReadLine()) {
            line = p.readLine().toStdString();
            long long t = 0;
            if (std::sscanf(line.c_str(), "first-paint %lld", &t) == 1) {
                ms = static_cast<double>(t - t0) / 1e6;
                break;
            }
        }
        if (ms >= 0)
            break;
    }
    if (out)
        *out = line;
    if (rss && ms >= 0) {
        p.waitForFinished(1000);
        *rss = ResidentBytes(p.processId());
    }
    for (const long long until = Now() + 30'000'000'000LL; keep && !keep() && Now() < until;)
        p.waitForFinished(50);
    p.kill();
    p.waitForFinished(5000);
    return ms;
}

// Sets one "key=value" line of a profile (the line that starts with the key).
void SetProfileLine(const std::string& path, const std::string& key, const std::string& value)
{
    std::ifstream in(path, std::ios::binary);
    std::string text, line;
    while (std::getline(in, line))
        text += (line.rfind(key + "=", 0) == 0 ? key + "=" + value + (line.back() == '\r' ? "\r" : "") : line) + "\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A program directory with the shipped resources, a station of the given number of stocks and funds
// per type and exchange (four times that many securities) it points at, and the program started once
// there, which writes the init caches (after its first paint, on a thread of its own: it is ended only
// once both are there) and tells the window's size.
class CProgramAtStation {
public:
    CProgramAtStation(benchmark::State& state, int stocksPerType)
    {
        const int port = 30000 + static_cast<int>(Now() / 1000 % 20000);
        std::filesystem::copy(std::string(BV_SOURCE_DIR) + "/resources", prog,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        SetProfileLine(prog + "/bvterm.ini", "Port0", std::to_string(port));
        station.start(BV_STATION, {"--port", QString::number(port), "--dir", QString::fromStdString(prog), "--stocks",
                                   QString::number(stocksPerType)});
        if (!station.waitForStarted(5000)) {
            state.SkipWithError("the station did not start");
            return;
        }
        // a market of 30,000 securities takes the station a while to lay out: wait for its word
        std::string said;
        for (int i = 0; i < 240 && said.find("listening") == std::string::npos; ++i)
            if (station.waitForReadyRead(500))
                said += station.readAllStandardOutput().toStdString();
        if (said.find("listening") == std::string::npos) {
            state.SkipWithError("the station did not listen");
            return;
        }
        std::string line;
        if (TimeToFirstPaint(BV_TERM, {}, Dir(), &line, [&] { return Cached(); }) < 0 || !Cached()) {
            state.SkipWithError(Cached() ? "the program never painted its list"
                                         : "the first start wrote no init cache");
            return;
        }
        long long ignored = 0;
        std::sscanf(line.c_str(), "first-paint %lld %d %d", &ignored, &w, &h);
        ok = true;
    }
    ~CProgramAtStation()
    {
        station.kill();
        station.waitForFinished(5000);
    }
    QString Dir() const { return QString::fromStdString(prog); }
    bool Cached() const
    {
        return std::filesystem::exists(prog + "/VidaVozo0.dat") && std::filesystem::exists(prog + "/VidaVozo1.dat");
    }
    // the bytes of the two init caches
    double CacheBytes() const
    {
        return static_cast<double>(std::filesystem::file_size(prog + "/VidaVozo0.dat") +
                                   std::filesystem::file_size(prog + "/VidaVozo1.dat"));
    }
    QStringList BareArgs() const { return {QString::number(w), QString::number(h)}; }

    bool ok = false;

private:
    QTemporaryDir dir;
    std::string prog = dir.path().toStdString();
    QProcess station;
    int w = 1000, h = 700;
};

void BM_ProgramStartVsBareWindow(benchmark::State& state)
{
    // 7,500 stocks and funds per type and exchange: 30,000 securities
    CProgramAtStation at(state, 7500);
    if (!at.ok)
        return;
    const QString prog = at.Dir();
    const QStringList bareArgs = at.BareArgs();
    TimeToFirstPaint(BV_BARE, bareArgs, prog);
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const bool programFirst = ours.size() % 2 == 0; // the two sides alternate which goes first
        if (programFirst)
            ours.push_back(TimeToFirstPaint(BV_TERM, {}, prog));
        bare.push_back(TimeToFirstPaint(BV_BARE, bareArgs, prog));
        if (!programFirst)
            ours.push_back(TimeToFirstPaint(BV_TERM, {}, prog));
    }
    if (std::any_of(ours.begin(), ours.end(), [](double v) { return v < 0; })) {
        state.SkipWithError("a start never painted its list");
        return;
    }
    state.counters["program_ms"] = Median(ours);
    state.counters["bare_ms"] = Median(bare);
    ReportRatio(state, "ratio", Median(bare) > 0 ? Median(ours) / Median(bare) : 0, 3);
}
BENCHMARK(BM_ProgramStartVsBareWindow)->Unit(benchmark::kMillisecond)->Iterations(7);

// Resident memory a second after the first painted list, the init caches present: the program with
// the 30,000-security market against a bare Qt window process of the same size ("ratio", goal 2), and
// what the 30,000 securities cost over a small market of 28 against the bytes of their init caches,
// which hold what the program must keep of them ("market_ratio", goal 2).
void BM_ProgramMemoryVsBareWindow(benchmark::State& state)
{
    CProgramAtStation big(state, 7500);
    if (!big.ok)
        return;
    CProgramAtStation small(state, 6);
    if (!small.ok)
        return;
    double rssBig = 0, rssSmall = 0, rssBare = 0;
    for (auto _ : state) {
        double r = 0;
        TimeToFirstPaint(BV_TERM, {}, big.Dir(), nullptr, {}, &r);
        rssBig += r;
        TimeToFirstPaint(BV_TERM, {}, small.Dir(), nullptr, {}, &r);
        rssSmall += r;
        TimeToFirstPaint(BV_BARE, big.BareArgs(), big.Dir(), nullptr, {}, &r);
        rssBare += r;
    }
    const double n = static_cast<double>(state.iterations());
    rssBig /= n;
    rssSmall /= n;
    rssBare /= n;
    state.counters["program_mb"] = rssBig / 1e6;
    state.counters["small_market_mb"] = rssSmall / 1e6;
    state.counters["bare_mb"] = rssBare / 1e6;
    state.counters["cache_mb"] = big.CacheBytes() / 1e6;
    ReportRatio(state, "ratio", rssBare > 0 ? rssBig / rssBare : 0, 2);
    ReportRatio(state, "market_ratio", (rssBig - rssSmall) / big.CacheBytes(), 2);
}
BENCHMARK(BM_ProgramMemoryVsBareWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
