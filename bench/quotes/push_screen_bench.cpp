// The report list's and the status bar's push to the screen: quote pushes applied to an open 5,000-row
// list, or to the three watched securities of the status bar, at the market's pace, each timed from its
// due time to its picture in the display server (a private Xvfb with a window manager,
// bench/DisplayServer.h; "window_managed" says whether one took the screen). Built twice: at scale 1
// (quotes_push_screen_bench) and at device pixel ratio 2 (quotes_push_screen_hidpi_bench, a dense
// screen).
#include "app/StatusBar.h"
#include "bench/DisplayServer.h"
#include "bench/Goal.h"
#include "bench/ProgramLook.h"
#include "bench/quotes/ReportList.h"
#include "market/MarketData.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "pages/PushPacer.h"
#include "platform/core/Resource.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace report_list;

// The pushes each paint of a window shows: applied before the paint, they are in the window's picture
// once Qt has flushed it, and in the server's once a round trip after that has come back
struct PushTimes {
    std::vector<Clock::time_point> waiting; // pushes applied since the last paint
    std::vector<Clock::time_point> painted; // pushes painted, not yet known to be in the server
    std::vector<double> latencies;          // push to the server's picture, milliseconds
    int paints = 0;
    void Painted()
    {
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

struct TimedList : CReportPageView {
    PushTimes times;
    void OnDraw(CDC* pDC) override
    {
        CReportPageView::OnDraw(pDC);
        times.Painted();
    }
};

// the frame's status bar, as the frame makes it, noting its paints
struct TimedBar : CInfoStatusBar {
    PushTimes times;
    TimedBar() : CInfoStatusBar(StatusBarQuotes(), MarketData()) {}
    void OnPaint() override
    {
        CInfoStatusBar::OnPaint();
        times.Painted();
    }
};

// the window mapped and shown by the server before the pushes come
void Exposed(CWnd& frame)
{
    for (int i = 0; i < 500 && !(frame.GetWidget()->windowHandle() && frame.GetWidget()->windowHandle()->isExposed());
         ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    PaintPending();
}

// 300 pushes of 200 securities spread over the market, each with one of the given rows (in turn), due
// every 10 ms or at random between 1 and 19 ms apart
struct Pushes {
    std::vector<std::string> packets;
    std::vector<int> gaps;
    Pushes(const std::vector<int>& watched, bool bRandom)
    {
        constexpr int PUSHES = 300;
        std::mt19937 rng(bRandom ? 5 : 3);
        std::uniform_int_distribution<int> any(0, ROWS - 1), gap(1, 19);
        for (int tick = 1; tick <= PUSHES; ++tick) {
            std::vector<int> rows(199);
            for (int& r : rows)
                r = any(rng);
            rows.push_back(watched[static_cast<std::size_t>(tick * 7 % static_cast<int>(watched.size()))]);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            packets.push_back(Push(rows, tick));
            gaps.push_back(bRandom ? gap(rng) : 10);
        }
    }
};

// Push to pixels: pushes of 200 securities spread over the market, each with one or two of the rows
// an open 5,000-row list shows, are due every 10 ms (or at random between 1 and 19 ms apart); a sender
// thread of their own hands each over at its due time through a socket the program's thread reads
// when woken, as the link's socket does, and each is applied through the market-data service as the
// link hands it over. Each push's time runs from its due time, on the sender's side, to the display
// server holding the first paint after it (the paint over, the window flushed, then a round trip to
// the server when the event loop would next sleep): a thread woken late counts, as the user waits for
// it. The goals are what a window paced on the display's frame can meet and what a user sees: the
// newest value on the screen within one display frame at the median ("p50_ms") and within two at the
// 99th percentile ("p99_ms"), and at most one paint a frame ("paints_per_frame", the window's paints a
// second over the display's frames a second). At 100 pushes a second at random no window that paints
// once a frame can show every push within one frame at p99: the push that comes just after a paint
// waits the rest of that frame (up to 16.5 ms) before its paint, flush and round trip. "lost" counts
// pushes still not painted 100 ms after the last one (a lost final paint); "paints_per_s", for
// reading, the window's paints a second, "frame_ms" the display frame its pushes are paced on.
// Measured for the list (8 cores shared with other developers' builds, every 10 ms / at random). This
// list keeps an image of its own (as the program's lists do from the frame's first measure of the
// screen through the start page, or a rubber band drawn over them). Painted through Qt's paint at
// nearly every push, as before, at load 2-7 over three runs: scale 1 p99 3.2 / 16.3 / 48.8 and 3.7 /
// 8.0 / 26.7 ms, scale 2 109 / 286 / 296 and 7.4 / 63.3 / 66.0 (the first round in the process held a
// stall, see below), p50 1.1-1.9 ms, 81-95 paints a second. Paced on the display's frame as
// straight-painting pages are (the cells waiting in the pacer), at load 2-5 over two runs: scale 1
// p99 18.0 / 18.7 and 18.6 / 18.7, scale 2 18.4 / 19.0 and 18.3 / 18.9, max 18.9-22.3, p50 8.8-9.7 ms,
// 55-56 paints a second, the window's paints under a display's 60: the slowest pushes take the frame
// (16.7 ms) and the paint, flush and round trip after it (2-3 ms), and p50 is half a frame more than
// a push painted at once. perf of a paced run at scale 2 (the process's own samples; 200 ms of CPU
// over its start and 6 s of pushes, so its thread is idle most of each frame and the wait is the
// pacing's, not the work's): the kernel 30 % (the hypervisor's interrupt enabling 16 %), Qt's painting
// 25 %, copies 6 %, the pushes' application 4 %.
void TimePushes(benchmark::State& state, PushTimes& times, const Pushes& pushes, const CPushPacer& pacer)
{
    const std::vector<std::string>& packets = pushes.packets;
    // the pushes painted are in the server once a round trip after the flush has come back
    const QMetaObject::Connection onSleep =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp,
                         [&times] { times.Shown(); });
    std::vector<double> all;
    int lost = 0, paints = 0;
    double wall = 0;
    // one round of the pushes; an untimed one first, as the desk leaves out its first second: at scale 2
    // the first round in the process, whichever benchmark runs it, holds a stall of 150-250 ms, paced
    // or not, that sets its p99 (a profile of it shows page faults, 13 % of the samples)
    auto round = [&](bool timed) -> bool {
        times.latencies.clear();
        times.waiting.clear();
        times.painted.clear();
        const int paints0 = times.paints;
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            state.SkipWithError("no socket pair");
            return false;
        }
        // each push's due time, the first a little after the sender starts
        std::vector<Clock::time_point> due(packets.size());
        const auto t0 = Clock::now();
        auto t = t0 + std::chrono::milliseconds(20);
        for (std::size_t i = 0; i < packets.size(); ++i)
            due[i] = t += std::chrono::milliseconds(pushes.gaps[i]);
        QEventLoop loop;
        QSocketNotifier arrivals(fds[0], QSocketNotifier::Read);
        QObject::connect(&arrivals, &QSocketNotifier::activated, [&] {
            std::uint32_t i = 0;
            while (recv(fds[0], &i, sizeof i, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof i)) {
                const std::string& p = packets[i];
                times.waiting.push_back(due[i]);
                MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size());
                if (i + 1 == packets.size())
                    QTimer::singleShot(100, &loop, &QEventLoop::quit);
            }
        });
        std::thread sender([&] {
            for (std::uint32_t i = 0; i < packets.size(); ++i) {
                std::this_thread::sleep_until(due[i]);
                if (send(fds[1], &i, sizeof i, 0) != static_cast<ssize_t>(sizeof i))
                    break;
            }
        });
        loop.exec();
        sender.join();
        close(fds[0]);
        close(fds[1]);
        if (timed)
            wall += std::chrono::duration<double>(Clock::now() - t0).count();
        times.Shown();
        if (!timed)
            return true;
        lost += static_cast<int>(times.waiting.size());
        paints += times.paints - paints0;
        all.insert(all.end(), times.latencies.begin(), times.latencies.end());
        return true;
    };
    if (!round(false))
        return;
    for (auto _ : state)
        if (!round(true))
            break;
    QObject::disconnect(onSleep);
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
    const double frameMs = static_cast<double>(pacer.FrameMicroseconds()) / 1000;
    const double paintsPerSecond = wall > 0 ? paints / wall : 0;
    state.counters["window_managed"] = WindowManaged() ? 1 : 0;
    state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
    state.counters["paints_per_s"] = paintsPerSecond;
    state.counters["frame_ms"] = frameMs;
    ReportRatio(state, "p50_ms", at(0.5), frameMs);
    ReportRatio(state, "p99_ms", at(0.99), 2 * frameMs);
    ReportRatio(state, "paints_per_frame", paintsPerSecond * frameMs / 1000, 1);
    ReportRatio(state, "lost", lost, 0);
}

void ListPushToPixels(benchmark::State& state, bool bRandom)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the pushes to");
        return;
    }
    InstallInit();
    Catalogue();
    auto* page = new TimedList;
    ListWindow w(page);
    Exposed(w.frame);
    TimePushes(state, page->times, Pushes(ShownRows(w), bRandom), CPushPacer(*page));
}
void BM_PushToPixelsEvery10ms(benchmark::State& state) { ListPushToPixels(state, false); }
void BM_PushToPixelsAtRandom(benchmark::State& state) { ListPushToPixels(state, true); }
BENCHMARK(BM_PushToPixelsEvery10ms)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PushToPixelsAtRandom)->Unit(benchmark::kMillisecond)->Iterations(2);

// The status bar's three watched securities, each push carrying one of them (in turn) among 199 others
// of the market, timed as the list's pushes are and against the same goals; the bar in a frame as
// wide as the list's, its quotes read again at every push as the frame reads them. Before its quote
// panes were paced, the bar repainted 64-71 times a second at 100 pushes a second. Not yet measured in
// the release tree; a sanitizer build at load 22 on 8 cores (every 10 ms / at random; indicative
// only): 53 / 55 paints a second, p50 13.9 / 12.7 ms, p99 89.1 / 25.4 ms.
void StatusBarPushToPixels(benchmark::State& state, bool bRandom)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the pushes to");
        return;
    }
    InstallInit();
    CFrameWnd frame;
    frame.m_bAutoDelete = false;
    frame.Create(nullptr, "行情", WS_OVERLAPPEDWINDOW, CRect(0, 0, W, H));
    TimedBar bar;
    const UINT panes[] = {ID_PANE_QUOTE1, ID_PANE_QUOTE2,    ID_PANE_QUOTE3,
                          ID_PANE_COMMHQ, ID_PANE_COMMTRADE, ID_PANE_CLOCK};
    bar.Create(&frame, 0x50008200, ID_INFO_STATUS_BAR);
    bar.SetIndicators(panes, 6);
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout(); // the bar laid out once shown
    // three shares of the market watched, as the settings name them
    const std::vector<int> watched = {17, 2500, 4990};
    for (std::size_t k = 0; k < watched.size(); ++k) {
        StatusQuoteEntry& e = StatusBarQuotes().aStatusQuotes[k];
        std::memset(&e, 0, sizeof e);
        e.abKey[0] = 0x11;
        char code[8];
        std::snprintf(code, sizeof code, "%06d", 600000 + watched[k]);
        std::memcpy(&e.abKey[1], code, 6);
        e.nCodeIndex = e.nHqIndex = -1;
    }
    Exposed(frame);
    CRect pane;
    bar.GetItemRect(0, &pane);
    if (pane.Width() <= 0) {
        state.SkipWithError("the status bar was not laid out");
        return;
    }
    BindStatusQuotes(StatusBarQuotes(), Securities(), true);
    bar.ShowQuotes();
    PaintPending();
    CQuoteCallback frameSide([&bar](const CQuoteChanges&) { bar.ShowQuotes(); });
    MarketData().Subscribe(&frameSide);
    TimePushes(state, bar.times, Pushes(watched, bRandom), CPushPacer(bar));
    MarketData().Unsubscribe(&frameSide);
    bar.DestroyWindow();
    frame.DestroyWindow();
    std::memset(StatusBarQuotes().aStatusQuotes, 0, sizeof StatusBarQuotes().aStatusQuotes);
}
void BM_StatusBarPushToPixelsEvery10ms(benchmark::State& state) { StatusBarPushToPixels(state, false); }
void BM_StatusBarPushToPixelsAtRandom(benchmark::State& state) { StatusBarPushToPixels(state, true); }
BENCHMARK(BM_StatusBarPushToPixelsEvery10ms)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StatusBarPushToPixelsAtRandom)->Unit(benchmark::kMillisecond)->Iterations(2);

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
