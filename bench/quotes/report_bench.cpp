// The report list at scale: a quote push applied and the changed rows repainted on a 5,000-row
// list, as a ratio to applying the push alone; the fill of the rows a push changed against reading
// every shown row again; and the way from installed init data to the first painted list, as a ratio
// to showing a bare Qt window of the same size.
#include "bench/Goal.h"
#include "bench/GlyphCells.h"
#include "bench/ProgramLook.h"
#include "InitPackets.h"
#include "market/ColumnDefs.h"
#include "market/MarketData.h"
#include "market/MarketLink.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "comm/BvComm.h"
#include "market/QuotePush.h"
#include "market/Records.h"
#include "market/StockTables.h"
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
#include <sys/resource.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROWS = 5000;
constexpr int W = 1000, H = 700;

std::string g_initPacket;

void Catalogue()
{
    const std::string res = std::string(BV_SOURCE_DIR) + "/resources/";
    ColumnDefs() = LoadColumnDefs(res + "TblCol.cfg", res + "duZezera.cfg");
    HeaderSets().Load(res + "duZezera.cfg");
}

void InstallInit()
{
    if (g_initPacket.empty()) {
        std::vector<bvtest::StockSeed> seeds;
        for (int i = 0; i < ROWS; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", 600000 + i);
            seeds.push_back({0x11, code, "测试股票", static_cast<WORD>(i), 1000 + i % 300});
        }
        g_initPacket = bvtest::StockInitPacket(seeds, ROWS, 0);
    }
    bvtest::InstallStockPacket(g_initPacket);
}

// a push of the given securities, every one with a new last price, volume and amount
std::string Push(const std::vector<int>& rows, int tick)
{
    const int n = static_cast<int>(rows.size());
    std::string p(6, '\0');
    WriteLe<WORD>(&p[0], 0x0500);
    WriteLe<WORD>(&p[2], static_cast<WORD>(n));
    auto u32 = [&](DWORD v) { p.append(reinterpret_cast<const char*>(&v), 4); };
    for (int k = 0; k < n; ++k) {
        const int i = rows[static_cast<std::size_t>(k)];
        p.push_back(static_cast<char>(0x02));
        p.push_back(static_cast<char>(0x11));
        const WORD idx = static_cast<WORD>(i);
        p.append(reinterpret_cast<const char*>(&idx), 2);
        u32((1u << 4) | (1u << 5) | (1u << 6));
        u32(static_cast<DWORD>(1000 + i % 300 + tick % 17));
        u32(static_cast<DWORD>(100 * tick + i));
        u32(static_cast<DWORD>(1000 * tick + i));
    }
    return p;
}

struct ListWindow {
    CFrameWnd frame;
    CReportPageView* page;
    explicit ListWindow(CReportPageView* pPage = new CReportPageView) : page(pPage)
    {
        frame.m_bAutoDelete = false;
        frame.Create(nullptr, "行情", WS_OVERLAPPEDWINDOW, CRect(0, 0, W, H));
        page->m_fnSend = [](BYTE*, int) {};
        page->m_strBlockDir = "./";
        page->SetPageInfo(CReportPageView::MarketPage(0x11));
        page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST);
        frame.RecalcLayout();
        frame.ShowWindow(SW_SHOW);
        page->OnInitialUpdate();
        frame.SetActiveView(page);
    }
    ~ListWindow() { frame.DestroyWindow(); }
};

// The event loop's turn after a push, as the running program takes it: whatever the push left for
// Qt's paint (a page on the screen has painted its changed cells already) is painted and shown.
void PaintPending() { QCoreApplication::processEvents(); }

// the rows the list shows (the page's visible rows; the market page lists the securities in order)
std::vector<int> ShownRows(const ListWindow& w)
{
    std::vector<int> rows;
    for (int r = 0; r < w.page->m_pTable->m_nVisibleRows && r < ROWS; ++r)
        rows.push_back(w.page->m_nTopRow + r);
    return rows;
}

// the pace clock of push repaints read as if each push came a second after the last
std::int64_t g_spacedNow = 0;
std::int64_t SpacedPushes() { return g_spacedNow += 1'000'000; }

// A push of every shown row on a 5,000-row list: the repaint of its changed cells (the cells' texts
// filled and painted, the event loop's turn) against bare QPainter drawing the same texts in the same
// cells with the same font at the same device pixel ratio, as glyph runs of glyphs looked up once
// (bench/GlyphCells.h). The two sides alternate. Each push is
// the first of its frame, which paints at once (later ones in the frame wait for the next).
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
        QString text;
    };
    std::vector<Changed> changed;
    std::vector<std::string> before;
    double ours = 0, base = 0;
    int tick = 0, cells = 0;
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
        changed.clear();
        for (int i = 0; i < table.CellCount(); ++i) {
            int c, r;
            table.CellFromIndex(i, c, r);
            const std::string& now = table.GetCellString(c, r);
            CRect rc;
            if (now != before[static_cast<std::size_t>(i)] && table.GetCellRect(c, r, rc))
                changed.push_back({QRect(rc.left, rc.top, rc.Width(), rc.Height()), QString::fromStdString(now)});
        }
        cells += static_cast<int>(changed.size());
        const auto t2 = Clock::now();
        {
            QPainter painter(&bare);
            painter.setPen(QColor(255, 80, 80));
            for (const Changed& c : changed) {
                painter.fillRect(c.rc, Qt::black);
                glyphs.Draw(painter, c.rc, c.text, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
        base += std::chrono::duration<double>(Clock::now() - t2).count();
    }
    const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["shown_rows"] = static_cast<double>(shown.size());
    state.counters["changed_cells"] = cells / n;
    state.counters["repaint_us"] = ours / n * 1e6;
    state.counters["bare_us"] = base / n * 1e6;
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 1);
    CPushPacer::s_fnClock = steady;
}
BENCHMARK(BM_PushRepaintVsBareText)->Unit(benchmark::kMicrosecond);
// built a second time as quotes_report_hidpi_bench, at device pixel ratio 2 (a dense screen), for the
// push repaint alone
#ifndef BENCH_AT_RATIO_TWO

// A list that notes when each paint of it is over: the pushes applied before that paint are on the
// screen from then on (the page paints straight into the screen's image, and a paint paints every
// cell that is invalid)
struct TimedList : CReportPageView {
    std::vector<Clock::time_point> waiting; // pushes applied since the last paint
    std::vector<double> latencies;          // push to pixels, milliseconds
    int paints = 0;
    void OnDraw(CDC* pDC) override
    {
        CReportPageView::OnDraw(pDC);
        ++paints;
        const auto now = Clock::now();
        for (const auto& t : waiting)
            latencies.push_back(std::chrono::duration<double, std::milli>(now - t).count());
        waiting.clear();
    }
};

// Push to pixels: pushes of 200 securities spread over the market, each with one or two of the rows
// an open 5,000-row list shows, arrive on a timer (every 10 ms, or at random between 1 and 19 ms
// apart), each applied through the market-data service as the link hands it over; each push's time
// runs from its arrival to the end of the first paint after it. "p99_ms" is that time's 99th
// percentile, its goal one display frame at 60 Hz; "lost" counts pushes still not painted 100 ms
// after the last one (a lost final paint).
void PushToPixels(benchmark::State& state, bool bRandom)
{
    InstallInit();
    Catalogue();
    auto* page = new TimedList;
    ListWindow w(page);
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
    std::vector<double> all;
    int lost = 0, paints = 0;
    double wall = 0;
    for (auto _ : state) {
        page->latencies.clear();
        page->waiting.clear();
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
        lost += static_cast<int>(page->waiting.size());
        paints += page->paints - paints0;
        all.insert(all.end(), page->latencies.begin(), page->latencies.end());
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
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
    void Send(bool on) { m_bSending = on; }
    int Sent() const { return m_nSent; }

private:
    void Run(const std::string& dir, std::promise<quint16>& port)
    {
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

// the CPU time of the calling thread (seconds): the GUI thread, where the program receives, frames,
// dispatches, applies and paints its pushes
double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The whole market's peak as the running program meets it: 20,000 quote updates a second (a push of
// 200 securities every 10 ms from a station on loopback, spread over its 5,000 securities, some among
// the rows an open list of the first exchange's shares shows), each read from the socket, framed,
// dispatched through the market-data service to its subscribers, applied and painted by the list as
// the program does, on the GUI thread. "cpu_share" is that thread's CPU time over the wall time (one
// core is 1). "idle_share" is the same process waking at the same rate with nothing to do (a timer
// every 10 ms, an empty handler), the two sides alternating in the same run: what any process woken
// 100 times a second pays the system, which the program cannot spend less than. "own_share", the
// figure with the goal, is the difference: what the program itself spends on the market's peak.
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
        CMarketLink link(&host, profile);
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
        constexpr int ROUNDS = 3, ROUND_MS = 1000, EVERY_MS = 10;
        // one round: the event loop runs for a second, sleeping between its wake-ups as the
        // program's does; returns (cpu, wall) seconds
        auto round = [&](const std::function<void()>& start, const std::function<void()>& stop) {
            QEventLoop loop;
            QTimer::singleShot(ROUND_MS, &loop, &QEventLoop::quit);
            QElapsedTimer wall;
            const double c0 = ThreadCpuSeconds();
            wall.start();
            start();
            loop.exec();
            stop();
            return std::pair<double, double>(ThreadCpuSeconds() - c0, static_cast<double>(wall.nsecsElapsed()) * 1e-9);
        };
        QTimer shots;
        shots.setTimerType(Qt::PreciseTimer);
        int idleShots = 0;
        QObject::connect(&shots, &QTimer::timeout, [&] { ++idleShots; });
        double share = 0, idle = 0;
        for (auto _ : state) {
            double cpuOurs = 0, wallOurs = 0, cpuIdle = 0, wallIdle = 0;
            const int sent0 = station.Sent();
            const int paints0 = page->paints;
            for (int k = 0; k < ROUNDS; ++k) {
                const auto [c, t] = round([&] { station.Send(true); }, [&] { station.Send(false); });
                cpuOurs += c;
                wallOurs += t;
                // what the socket still holds is read before the idle round
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                const auto [ci, ti] = round([&] { shots.start(EVERY_MS); }, [&] { shots.stop(); });
                cpuIdle += ci;
                wallIdle += ti;
            }
            share = wallOurs > 0 ? cpuOurs / wallOurs : 0;
            idle = wallIdle > 0 ? cpuIdle / wallIdle : 0;
            state.counters["pushes"] = station.Sent() - sent0;
            state.counters["paints"] = page->paints - paints0;
            state.counters["idle_shots"] = idleShots;
        }
        ReportRatio(state, "own_share", share - idle, 0.01);
        ReportRatio(state, "cpu_share", share);
        ReportRatio(state, "idle_share", idle);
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
