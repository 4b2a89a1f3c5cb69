// The report list at scale: a quote push applied and the changed rows repainted on a 5,000-row
// list, as a ratio to drawing the changed texts bare (the push's way to the screen is timed by
// push_screen_bench.cpp); the fill of the rows a push changed against reading
// every shown row again; and the way from installed init data to the first painted list, as a ratio
// to showing a bare Qt window of the same size.
#include "bench/Goal.h"
#include "bench/CellColours.h"
#include "bench/GlyphCells.h"
#include "bench/ProgramLook.h"
#include "bench/quotes/ReportList.h"
#include "InitPackets.h"
#include "market/ColumnDefs.h"
#include "market/StatusBarQuotes.h"
#include "market/MarketData.h"
#include "market/MarketLink.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "comm/BvComm.h"
#include "market/QuotePush.h"
#include "market/Records.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "pages/PushPacer.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/HeaderSets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <chrono>
#include <malloc.h>
#include <random>
#include <pthread.h>
#include <sys/resource.h>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace report_list;

// the pace clock of push repaints read as if each push came a second after the last
std::int64_t g_spacedNow = 0;
std::int64_t SpacedPushes() { return g_spacedNow += 1'000'000; }

// A push of every shown row on a 5,000-row list: the repaint of its changed cells (the cells' texts
// filled and painted, the event loop's turn) against bare QPainter drawing the same texts in the same
// cells with the same font and the program's colours at the same device pixel ratio, as one glyph run
// per colour of glyphs looked up once (bench/GlyphCells.h), into an image drawn on once before the
// timing as the screen's is. The two sides alternate. Each push is
// the first of its frame, which paints at once (later ones in the frame wait for the next).
// The repaint does more than the bare side: it makes the changed cells' texts from the records and
// goes through the window's paint (the region of the changed cells, Qt's paint event, a painter
// clipped to that region). A profile of the repaint at scale 1 (perf, load 16 on 8 cores) gave the
// cells' drawing 1,431 samples against the bare side's 1,346 (glyph runs 744 against 734, once the
// texts inside one piece of the clip were drawn unclipped: before, every run was clipped and took
// 991), the texts' fill 192 and the window's paint around the drawing 258 (176 of them the page's
// background laid over the changed cells, the work of the bare side's fills). The measured limits,
// medians of three runs: 1.9 at scale 1 and 1.5 at device pixel ratio 2 (where the glyphs and fills,
// the same work on both sides, weigh more), against a goal of 1: the texts' fill and the paint around
// the drawing are the program's to cut.
void BM_PushRepaintVsBareText(benchmark::State& state)
{
    InstallInit();
    Catalogue();
    std::int64_t (*const steady)() = CPushPacer::s_fnClock;
    CPushPacer::s_fnClock = SpacedPushes;
    ListWindow w;
    PaintPending();
    CDrawTable& table = *w.page->m_pTable;
    const std::vector<int> shown = ShownRows(w);
    const qreal dpr = w.frame.GetWidget()->devicePixelRatioF();
    QImage bare(static_cast<int>(W * dpr), static_cast<int>(H * dpr), QImage::Format_RGB32);
    bare.setDevicePixelRatio(dpr);
    CGlyphCells glyphs(table.m_pFont ? table.m_pFont->GetQFont() : QFont());
    struct Changed {
        QRect rc;
        std::string text;
        DWORD colour; // the column's colour id
    };
    // the bare side draws once, untimed, every shown cell: its image's pages and its glyphs are at
    // hand as the page's are after its first paint
    {
        QPainter painter(&bare);
        painter.fillRect(QRect(0, 0, W, H), Qt::black);
        for (int i = 0; i < table.CellCount(); ++i) {
            int c, r;
            table.CellFromIndex(i, c, r);
            CRect rc;
            if (table.GetCellRect(c, r, rc)) {
                const CellLook look =
                    LookOfCell(table.GetCellString(c, r), table.Columns()[static_cast<std::size_t>(c)].dwColor);
                glyphs.Add(QRectF(rc.left, rc.top, rc.Width(), rc.Height()), look.text,
                           Qt::AlignRight | Qt::AlignVCenter, look.colour);
            }
        }
        glyphs.Draw(painter);
    }
    std::vector<Changed> changed;
    std::vector<std::string> before;
    double ours = 0, base = 0;
    int tick = 0, cells = 0, drawn = 0;
    CQuoteChanges changes;
    for (auto _ : state) {
        before.resize(static_cast<std::size_t>(table.CellCount()));
        for (int i = 0; i < table.CellCount(); ++i) {
            int c, r;
            table.CellFromIndex(i, c, r);
            before[static_cast<std::size_t>(i)] = table.GetCellString(c, r);
        }
        const std::string p = Push(shown, ++tick);
        changes.Clear();
        ApplyQuotePush(reinterpret_cast<const BYTE*>(p.data()), p.size(), &changes);
        const auto t0 = Clock::now();
        w.page->OnQuotesChanged(changes,
                                w.page->Services().Securities()); // as the market-data service tells its subscribers
        PaintPending();
        const auto t1 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        drawn += table.LastDrawnCells();
        changed.clear();
        for (int i = 0; i < table.CellCount(); ++i) {
            int c, r;
            table.CellFromIndex(i, c, r);
            const std::string& now = table.GetCellString(c, r);
            CRect rc;
            if (now != before[static_cast<std::size_t>(i)] && table.GetCellRect(c, r, rc))
                changed.push_back({QRect(rc.left, rc.top, rc.Width(), rc.Height()), now,
                                   table.Columns()[static_cast<std::size_t>(c)].dwColor});
        }
        cells += static_cast<int>(changed.size());
        const auto t2 = Clock::now();
        {
            QPainter painter(&bare);
            for (const Changed& c : changed) {
                painter.fillRect(c.rc, Qt::black);
                const CellLook look = LookOfCell(c.text, c.colour);
                glyphs.Add(c.rc, look.text, Qt::AlignRight | Qt::AlignVCenter, look.colour);
            }
            glyphs.Draw(painter);
        }
        base += std::chrono::duration<double>(Clock::now() - t2).count();
    }
    const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["shown_rows"] = static_cast<double>(shown.size());
    state.counters["changed_cells"] = cells / n;
    state.counters["drawn_cells"] = drawn / n;
    state.counters["repaint_us"] = ours / n * 1e6;
    state.counters["bare_us"] = base / n * 1e6;
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 1);
    CPushPacer::s_fnClock = steady;
}
BENCHMARK(BM_PushRepaintVsBareText)->Unit(benchmark::kMicrosecond);
// built a second time as quotes_report_hidpi_bench, at device pixel ratio 2 (a dense screen), for the
// push repaint alone
#ifndef BENCH_AT_RATIO_TWO

// A list that counts its paints
struct TimedList : CReportPageView {
    int paints = 0;
    void OnDraw(CDC* pDC) override
    {
        CReportPageView::OnDraw(pDC);
        ++paints;
    }
};

// The station of the market's peak, on a thread of its own (its CPU is not the program's): logged in
// to by the list's link, it then sends each 10 ms, while asked to, the next of its pushes, each of 200
// securities spread over its 5,000 (every one a deal that moves its price and volume), built before
// the timed window.
class CPeakStation {
public:
    explicit CPeakStation(const std::string& dir)
    {
        std::promise<quint16> port;
        std::future<quint16> started = port.get_future();
        m_pThread.reset(QThread::create([this, dir, &port] { Run(dir, port); }));
        m_pThread->start();
        m_nPort = started.get();
    }
    ~CPeakStation()
    {
        m_bStop = true;
        m_pThread->wait();
    }
    quint16 Port() const { return m_nPort; }
    // the CPU time (seconds) of the station's thread so far; -1: not to be read
    double CpuSeconds() const
    {
        clockid_t clock;
        timespec ts{};
        if (pthread_getcpuclockid(m_thread, &clock) != 0 || clock_gettime(clock, &ts) != 0)
            return -1;
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    void Send(bool on) { m_bSending = on; }
    int Sent() const { return m_nSent; }

private:
    void Run(const std::string& dir, std::promise<quint16>& port)
    {
        m_thread = pthread_self();
        sim::StationConfig cfg;
        cfg.strDir = dir;
        cfg.nPushMs = 0;
        cfg.nNewsMs = 0;
        cfg.market.nStocksPerType = 1250; // shares and funds of two exchanges: 5,000 securities
        sim::CSimStation station(cfg);
        station.AddUser("demo", "demo");
        if (!station.Start()) {
            port.set_value(0);
            return;
        }
        sim::CSimMarket& m = station.Market();
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> any(0, static_cast<int>(m.Stocks().size()) - 1);
        std::vector<std::string> packets;
        std::vector<int> rows;
        for (int k = 0; k < 700; ++k) {
            rows.resize(200);
            for (int& r : rows)
                r = any(rng);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            m.Step(rows, {});
            packets.push_back(m.BuildPush(rows, std::vector<bool>(rows.size(), false), {}, {}, 1));
        }
        port.set_value(station.Port());
        QEventLoop loop;
        QTimer shots;
        shots.setTimerType(Qt::PreciseTimer);
        QObject::connect(&shots, &QTimer::timeout, [&] {
            if (m_bStop)
                loop.quit();
            else if (m_bSending)
                station.SendPacket(packets[static_cast<std::size_t>(m_nSent++) % packets.size()]);
        });
        shots.start(10);
        loop.exec();
    }

    std::unique_ptr<QThread> m_pThread;
    pthread_t m_thread{}; // set before the port is told
    quint16 m_nPort = 0;
    std::atomic<bool> m_bSending{false}, m_bStop{false};
    std::atomic<int> m_nSent{0};
};

// the frame's side of the list's link: the login the station knows
class CPeakLinkHost : public ILinkHost {
public:
    bool RunLoginDialog(LoginData& d) override
    {
        d.strUserId = "demo";
        d.strPassword = "demo";
        return true;
    }
};

// the CPU time (seconds) of the calling thread (RUSAGE_THREAD) or of the whole process, its threads
// ended included (RUSAGE_SELF)
double RusageSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The whole market's peak as the running program meets it: 20,000 quote updates a second (a push of
// 200 securities every 10 ms from a station on loopback, spread over its 5,000 securities, some among
// the rows an open list of the first exchange's shares shows), each read from the socket, framed,
// dispatched through the market-data service to its subscribers, applied and painted by the list as
// the program does, on the GUI thread. "cpu_share" is the program's CPU time over the wall time (one
// core is 1): the whole process's but the station's thread, that is the GUI thread and any thread of
// the program's own. "idle_share" is the same process waking at the same rate with nothing to do (a
// timer every 10 ms, an empty handler), the two sides alternating in the same run: what any process
// woken 100 times a second pays the system, which the program cannot spend less than. "own_share",
// the figure with the goal, is the difference: what the program itself spends on the market's peak.
// Each side runs five rounds of a second, alternating. "gui_own" is the GUI thread's part of own_share;
// "wakes_per_s" and "idle_wakes_per_s" are how often the GUI thread woke in a round of each side.
// "paints_per_frame" is the list's paints a second in the push rounds over the display's frames a
// second, its goal at most one paint a frame (the paced list's; push_screen_bench.cpp times the
// pushes to the screen against one frame at p50 and two at p99).
// The measured limit, on a loaded machine (load 12-20 on 8 cores, every core busy): own_share
// 0.029-0.041 over seven runs, the GUI thread's alone within 0.0035 of it (the program's other threads
// next to nothing), where a wake-up costs the idle side some 200-330 us. A profile of the GUI thread in
// the push rounds (perf, 12 rounds, cpu_share 0.069): poll, the sleeping and waking, 43 %; the list's
// paced repaint (CPushPacer::OnRefresh) 28 %; CMarketData::ApplyPush 22 % (ApplyQuotePush 12 %, the
// list's OnQuotesChanged 10 %); the socket's read 7.5 %. The push side wakes 120-136 times a second
// against the idle side's 100 (the paced repaints that fall between pushes): about 0.004-0.012 of
// own_share; the repaints, the pushes' apply and the reads are the remaining 0.025-0.03, some 300 us a
// push at that load.
void BM_CpuAtMarketPeak(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string profile = dir.filePath("bvterm.ini").toStdString();
    QFile::copy(QString::fromStdString(std::string(BV_SOURCE_DIR) + "/resources/bvterm.ini"),
                QString::fromStdString(profile));
    QFile(QString::fromStdString(profile)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString home = QDir::currentPath();
    QDir::setCurrent(dir.path()); // the init caches the link writes
    Catalogue();
    FreeSecurityTables();
    CPeakStation station(dir.path().toStdString());
    WritePrivateProfileString("行情主站", "Port0", std::to_string(station.Port()), profile);
    CPeakLinkHost host;
    BVDllInit(profile.c_str());
    MarketData().InstallPoster();
    {
        CMarketLink link(MarketData(), StatusBarQuotes(), &host, profile);
        link.LoadStationRelations();
        link.OnConnectServer();
        QElapsedTimer waited;
        waited.start();
        while (!(link.IsConnected() && Securities().nStockCount > 0 && !link.InitRequestTime()) &&
               waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!link.IsConnected() || Securities().nStockCount == 0) {
            state.SkipWithError("no login at the station");
            QDir::setCurrent(home);
            return;
        }
        // the list opens on the tables the link installed, as the program's start page does
        auto* page = new TimedList;
        ListWindow w(page);
        PaintPending();
        constexpr int ROUNDS = 5, ROUND_MS = 1000, EVERY_MS = 10;
        if (station.CpuSeconds() < 0)
            state.SkipWithError("the station's CPU time is not to be read"); // no round runs
        // the program's CPU time: the whole process's but the station's thread
        auto programCpu = [&] { return RusageSeconds(RUSAGE_SELF) - station.CpuSeconds(); };
        struct Round {
            double cpu, gui, wall; // seconds: the program's CPU, the GUI thread's, the wall time
            long wakes;            // the GUI thread's sleeps ended (voluntary context switches)
        };
        auto sleeps = [] {
            rusage u{};
            getrusage(RUSAGE_THREAD, &u);
            return u.ru_nvcsw;
        };
        // one round: the event loop runs for a second, sleeping between its wake-ups as the
        // program's does
        auto round = [&](const std::function<void()>& start, const std::function<void()>& stop) {
            QEventLoop loop;
            QTimer::singleShot(ROUND_MS, &loop, &QEventLoop::quit);
            QElapsedTimer wall;
            const double c0 = programCpu(), g0 = RusageSeconds(RUSAGE_THREAD);
            const long w0 = sleeps();
            wall.start();
            start();
            loop.exec();
            stop();
            const double t = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
            return Round{programCpu() - c0, RusageSeconds(RUSAGE_THREAD) - g0, t, sleeps() - w0};
        };
        QTimer shots;
        shots.setTimerType(Qt::PreciseTimer);
        int idleShots = 0;
        QObject::connect(&shots, &QTimer::timeout, [&] { ++idleShots; });
        // each side's rounds summed: the program's own work that comes now and then (a cache
        // written, a timer's task) counts in the figure as it does in use
        auto add = [](Round& sum, const Round& r) {
            sum = Round{sum.cpu + r.cpu, sum.gui + r.gui, sum.wall + r.wall, sum.wakes + r.wakes};
        };
        double share = 0, idle = 0, own = 0, guiOwn = 0, wakes = 0, idleWakes = 0, paintsPerFrame = 0;
        const double frameSeconds = static_cast<double>(CPushPacer(*page).FrameMicroseconds()) * 1e-6;
        for (auto _ : state) {
            Round ours{0, 0, 0, 0}, bare{0, 0, 0, 0};
            const int sent0 = station.Sent();
            const int paints0 = page->paints;
            for (int k = 0; k < ROUNDS; ++k) {
                add(ours, round([&] { station.Send(true); }, [&] { station.Send(false); }));
                // what the socket still holds is read before the idle round
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                add(bare, round([&] { shots.start(EVERY_MS); }, [&] { shots.stop(); }));
            }
            if (ours.wall > 0 && bare.wall > 0) {
                share = ours.cpu / ours.wall;
                idle = bare.cpu / bare.wall;
                own = share - idle;
                guiOwn = ours.gui / ours.wall - bare.gui / bare.wall;
                wakes = static_cast<double>(ours.wakes) / ours.wall;
                idleWakes = static_cast<double>(bare.wakes) / bare.wall;
                paintsPerFrame = (page->paints - paints0) / ours.wall * frameSeconds;
            }
            state.counters["pushes"] = station.Sent() - sent0;
            state.counters["paints"] = page->paints - paints0;
            state.counters["idle_shots"] = idleShots;
        }
        ReportRatio(state, "own_share", own, 0.01);
        ReportRatio(state, "cpu_share", share);
        ReportRatio(state, "idle_share", idle);
        state.counters["gui_own"] = guiOwn; // the GUI thread's part of own_share
        state.counters["wakes_per_s"] = wakes;
        state.counters["idle_wakes_per_s"] = idleWakes;
        ReportRatio(state, "paints_per_frame", paintsPerFrame, 1);
        link.StopReconnecting();
        link.OnDisconnect();
    }
    BVSetPoster(nullptr);
    QDir::setCurrent(home);
}
BENCHMARK(BM_CpuAtMarketPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

// The fill a push makes on the list when the push says which securities it changed, against the fill
// that reads every shown row again to find the changed ones (what the list did before pushes named
// their securities). Each push names 200 securities spread over the 5,000 of the market, four of them
// among the rows the list shows; the two sides take alternate pushes. The pushes of a run fall in one
// display frame, so the figure holds the fill and not the painting (which both sides share).
void BM_PushFillChangedRowsVsEveryShownRow(benchmark::State& state)
{
    InstallInit();
    Catalogue();
    std::int64_t (*const steady)() = CPushPacer::s_fnClock;
    CPushPacer::s_fnClock = [] { return std::int64_t{0}; };
    ListWindow w;
    PaintPending();
    const std::vector<int> shown = ShownRows(w);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(0, ROWS - 1);
    constexpr int PACKETS = 512;
    std::vector<std::string> packets;
    for (int tick = 1; tick <= PACKETS; ++tick) {
        std::vector<int> rows(196);
        for (int& r : rows)
            r = any(rng);
        for (int k = 0; k < 4; ++k)
            rows.push_back(shown[static_cast<std::size_t>((tick * 7 + k * 11) % static_cast<int>(shown.size()))]);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        packets.push_back(Push(rows, tick));
    }
    CQuoteChanges changes;
    std::size_t next = 0;
    auto apply = [&] {
        const std::string& p = packets[next++ % packets.size()];
        changes.Clear();
        ApplyQuotePush(reinterpret_cast<const BYTE*>(p.data()), p.size(), &changes);
    };
    double ours = 0, base = 0;
    for (auto _ : state) {
        apply();
        ours += TimedSeconds([&] { w.page->OnQuotesChanged(changes, w.page->Services().Securities()); });
        apply();
        base += TimedSeconds(
            [&] { w.page->OnQuotesChanged(CQuoteChanges::Everything(), w.page->Services().Securities()); });
    }
    const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["shown_rows"] = static_cast<double>(shown.size());
    state.counters["changed_us"] = ours / n * 1e6;
    state.counters["every_row_us"] = base / n * 1e6;
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 1);
    CPushPacer::s_fnClock = steady;
    PaintPending();
}
BENCHMARK(BM_PushFillChangedRowsVsEveryShownRow)->Unit(benchmark::kMicrosecond);

// init data from the cache, the column file, the list window, its first paint
void StartList()
{
    InstallInit();
    Catalogue();
    ListWindow w;
    QPixmap shot = w.frame.GetWidget()->grab();
    benchmark::DoNotOptimize(shot);
}

void StartBare()
{
    QWidget plain;
    plain.resize(W, H);
    plain.show();
    QPixmap shot = plain.grab();
    benchmark::DoNotOptimize(shot);
}

void BM_StartToFirstPaintedList(benchmark::State& state)
{
    InstallInit();
    // one untimed round of each first: what a process pays once (font database, glyph pictures,
    // Qt's own first window) would otherwise land on whichever half runs first, and the figure would
    // depend on whether another benchmark ran before this one
    StartList();
    StartBare();
    double ours = 0, bare = 0;
    // Each start begins from a trimmed heap, untimed: a window started in a heap where the other
    // one just freed its images reuses pages that are already mapped and skips the page faults a
    // real start pays (the bare window then took 0.16 ms instead of 0.75 ms, and the ratio measured
    // what the allocator kept rather than either window)
    auto trimmed = [&] {
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
    };
    for (auto _ : state) {
        trimmed();
        const auto t0 = Clock::now();
        StartList();
        const auto t1 = Clock::now();
        trimmed();
        const auto t2 = Clock::now();
        StartBare();
        const auto t3 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t3 - t2).count();
    }
    ReportRatio(state, "ratio", bare > 0 ? ours / bare : 0, 3); // goal: within 3
    state.counters["ours_ms"] = 1e3 * ours / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1e3 * bare / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToFirstPaintedList)->Unit(benchmark::kMillisecond)->Iterations(20);
#endif

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef BENCH_AT_RATIO_TWO
    setenv("QT_SCALE_FACTOR", "2", 1);
#endif
    setenv("TZ", "Asia/Shanghai", 1);
    QApplication app(argc, argv);
    LoadProgramLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
