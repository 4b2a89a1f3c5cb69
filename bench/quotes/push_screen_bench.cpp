// The report list's push to the screen: quote pushes applied to an open 5,000-row list at the
// market's pace, each timed from its arrival to its picture in the display server (a private Xvfb
// with a window manager, bench/DisplayServer.h; "window_managed" says whether one took the screen). Built twice: at scale 1 (quotes_push_screen_bench) and at device pixel ratio 2
// (quotes_push_screen_hidpi_bench, a dense screen).
#include "bench/DisplayServer.h"
#include "bench/Goal.h"
#include "bench/ProgramLook.h"
#include "bench/quotes/ReportList.h"
#include "market/MarketData.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace report_list;

// A list that notes the pushes each paint of it shows: applied before the paint, they are in the
// window's picture once Qt has flushed it, and in the server's once a round trip after that has
// come back
struct TimedList : CReportPageView {
    std::vector<Clock::time_point> waiting; // pushes applied since the last paint
    std::vector<Clock::time_point> painted; // pushes painted, not yet known to be in the server
    std::vector<double> latencies;          // push to the server's picture, milliseconds
    int paints = 0;
    void OnDraw(CDC* pDC) override
    {
        CReportPageView::OnDraw(pDC);
        ++paints;
        painted.insert(painted.end(), waiting.begin(), waiting.end());
        waiting.clear();
    }
    // called where Qt's paint and flush are over: the server takes what was painted
    void Shown()
    {
        if (painted.empty())
            return;
        ServerHasIt();
        const auto now = Clock::now();
        for (const auto& t : painted)
            latencies.push_back(std::chrono::duration<double, std::milli>(now - t).count());
        painted.clear();
    }
};

// Push to pixels: pushes of 200 securities spread over the market, each with one or two of the rows
// an open 5,000-row list shows, arrive on a timer (every 10 ms, or at random between 1 and 19 ms
// apart), each applied through the market-data service as the link hands it over; each push's time
// runs from its arrival to the display server holding the first paint after it (the paint over, the
// window flushed, then a round trip to the server when the event loop would next sleep). "p99_ms" is
// that time's 99th percentile, its goal one display frame at 60 Hz; "lost" counts pushes still not
// painted 100 ms after the last one (a lost final paint).
void PushToPixels(benchmark::State& state, bool bRandom)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the pushes to");
        return;
    }
    InstallInit();
    Catalogue();
    auto* page = new TimedList;
    ListWindow w(page);
    // the window mapped and shown by the server before the pushes come
    for (int i = 0;
         i < 500 && !(w.frame.GetWidget()->windowHandle() && w.frame.GetWidget()->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    PaintPending();
    const std::vector<int> shown = ShownRows(w);
    constexpr int PUSHES = 300;
    std::mt19937 rng(bRandom ? 5 : 3);
    std::uniform_int_distribution<int> any(0, ROWS - 1), gap(1, 19);
    std::vector<std::string> packets;
    std::vector<int> gaps;
    for (int tick = 1; tick <= PUSHES; ++tick) {
        std::vector<int> rows(199);
        for (int& r : rows)
            r = any(rng);
        rows.push_back(shown[static_cast<std::size_t>(tick * 7 % static_cast<int>(shown.size()))]);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        packets.push_back(Push(rows, tick));
        gaps.push_back(bRandom ? gap(rng) : 10);
    }
    // the pushes painted are in the server once a round trip after the flush has come back
    const QMetaObject::Connection onSleep = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [page] { page->Shown(); });
    std::vector<double> all;
    int lost = 0, paints = 0;
    double wall = 0;
    for (auto _ : state) {
        page->latencies.clear();
        page->waiting.clear();
        page->painted.clear();
        const int paints0 = page->paints;
        std::size_t next = 0;
        QEventLoop loop;
        QTimer shots;
        shots.setSingleShot(true);
        shots.setTimerType(Qt::PreciseTimer);
        QObject::connect(&shots, &QTimer::timeout, [&] {
            const std::string& p = packets[next];
            page->waiting.push_back(Clock::now());
            MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size());
            if (++next < packets.size())
                shots.start(gaps[next]);
            else
                QTimer::singleShot(100, &loop, &QEventLoop::quit);
        });
        const auto t0 = Clock::now();
        shots.start(gaps[0]);
        loop.exec();
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        page->Shown();
        lost += static_cast<int>(page->waiting.size());
        paints += page->paints - paints0;
        all.insert(all.end(), page->latencies.begin(), page->latencies.end());
    }
    QObject::disconnect(onSleep);
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
    state.counters["window_managed"] = WindowManaged() ? 1 : 0;
    state.counters["p50_ms"] = at(0.5);
    state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
    state.counters["paints_per_s"] = wall > 0 ? paints / wall : 0;
    ReportRatio(state, "p99_ms", at(0.99), 17);
    ReportRatio(state, "lost", lost, 0);
}
void BM_PushToPixelsEvery10ms(benchmark::State& state) { PushToPixels(state, false); }
void BM_PushToPixelsAtRandom(benchmark::State& state) { PushToPixels(state, true); }
BENCHMARK(BM_PushToPixelsEvery10ms)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PushToPixelsAtRandom)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    UseDeskDisplay();
    setenv("TZ", "Asia/Shanghai", 1);
    QApplication app(argc, argv);
    LoadProgramLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
