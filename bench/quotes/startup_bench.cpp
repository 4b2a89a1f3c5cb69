// Whole-program start-up as processes: from exec to the first painted report list (the program
// against the simulated station with 30,000 securities, the init cache present), against a bare Qt
// window process of the same size from exec to its first paint. Both offscreen, alternated; "ratio"
// is the median of the program's times over the median of the bare window's.
#include "bench/Goal.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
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

// Starts a process and waits for its "first-paint <ns> ..." line; returns milliseconds from the start,
// or -1. The process is ended afterwards, once keep (when given) holds or 30 s have passed. out
// receives the rest of the line.
double TimeToFirstPaint(const QString& exe, const QStringList& args, const QString& dir, std::string* out = nullptr,
                        const std::function<bool()>& keep = {})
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

void BM_ProgramStartVsBareWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string prog = dir.path().toStdString();
    std::filesystem::copy(std::string(BV_SOURCE_DIR) + "/resources", prog,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const int port = 30000 + static_cast<int>(Now() / 1000 % 20000);
    SetProfileLine(prog + "/bvterm.ini", "Port0", std::to_string(port));
    // 7,500 stocks and funds per type and exchange: 30,000 securities
    QProcess station;
    station.start(BV_STATION,
                  {"--port", QString::number(port), "--dir", QString::fromStdString(prog), "--stocks", "7500"});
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
        station.kill();
        state.SkipWithError("the station did not listen");
        return;
    }
    // a first start writes the init caches (after its first paint, on a thread of its own: it is
    // ended only once both are there); it also tells the window's size
    std::string line;
    const auto cached = [&] {
        return std::filesystem::exists(prog + "/VidaVozo0.dat") && std::filesystem::exists(prog + "/VidaVozo1.dat");
    };
    if (TimeToFirstPaint(BV_TERM, {}, QString::fromStdString(prog), &line, cached) < 0 || !cached()) {
        station.kill();
        state.SkipWithError(cached() ? "the program never painted its list" : "the first start wrote no init cache");
        return;
    }
    int w = 1000, h = 700;
    long long ignored = 0;
    std::sscanf(line.c_str(), "first-paint %lld %d %d", &ignored, &w, &h);
    const QStringList bareArgs{QString::number(w), QString::number(h)};
    TimeToFirstPaint(BV_BARE, bareArgs, QString::fromStdString(prog));
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const bool programFirst = ours.size() % 2 == 0; // the two sides alternate which goes first
        if (programFirst)
            ours.push_back(TimeToFirstPaint(BV_TERM, {}, QString::fromStdString(prog)));
        bare.push_back(TimeToFirstPaint(BV_BARE, bareArgs, QString::fromStdString(prog)));
        if (!programFirst)
            ours.push_back(TimeToFirstPaint(BV_TERM, {}, QString::fromStdString(prog)));
    }
    station.kill();
    station.waitForFinished(5000);
    if (std::any_of(ours.begin(), ours.end(), [](double v) { return v < 0; })) {
        state.SkipWithError("a start never painted its list");
        return;
    }
    state.counters["program_ms"] = Median(ours);
    state.counters["bare_ms"] = Median(bare);
    ReportRatio(state, "ratio", Median(bare) > 0 ? Median(ours) / Median(bare) : 0, 3);
}
BENCHMARK(BM_ProgramStartVsBareWindow)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
