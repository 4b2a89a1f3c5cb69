// The report list at scale: a quote push applied and the changed rows repainted on a 5,000-row
// list, as a ratio to applying the push alone; the fill of the rows a push changed against reading
// every shown row again; and the way from installed init data to the first painted list, as a ratio
// to showing a bare Qt window of the same size.
#include "bench/Goal.h"
#include "bench/ProgramLook.h"
#include "InitPackets.h"
#include "market/ColumnDefs.h"
#include "market/MarketData.h"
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
    CReportPageView* page = new CReportPageView;
    ListWindow()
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
// cells with the same font at the same device pixel ratio. The two sides alternate. Each push is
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
    const QFont font = table.m_pFont ? table.m_pFont->GetQFont() : QFont();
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
        w.page->OnQuotesChanged(changes); // as the market-data service tells its subscribers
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
            painter.setFont(font);
            painter.setPen(QColor(255, 80, 80));
            for (const Changed& c : changed) {
                painter.fillRect(c.rc, Qt::black);
                painter.drawText(c.rc, Qt::AlignRight | Qt::AlignVCenter, c.text);
            }
        }
        base += std::chrono::duration<double>(Clock::now() - t2).count();
    }
    const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["shown_rows"] = static_cast<double>(shown.size());
    state.counters["changed_cells"] = cells / n;
    state.counters["repaint_us"] = ours / n * 1e6;
    state.counters["bare_us"] = base / n * 1e6;
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 2);
    CPushPacer::s_fnClock = steady;
}
BENCHMARK(BM_PushRepaintVsBareText)->Unit(benchmark::kMicrosecond);

// The whole market's peak as the running program meets it: 20,000 quote updates a second (a push of
// 200 securities every 10 ms, spread over the market, some of them among the 40 rows an open
// 5,000-row list shows), each applied and handed to the list as the frame does, the event loop
// painting what changed. "cpu_share" is the process's CPU time over the wall time: one core is 1.
// The program receives its pushes, it does not build them: the packets (each with new prices and
// moving volumes) are made before the timed window, so the figure holds only what the program
// spends on them.
// "idle_share" is the same process waking at the same rate with nothing to do (the same timer, an
// empty handler), taken in the same run, the two sides alternating: what any process receiving 100
// packets a second pays the system for waking up, which the program cannot spend less than. It is
// shown for reading; the goal stays on "cpu_share". The list paints pushes at most 30 times a second.
void BM_CpuAtMarketPeak(benchmark::State& state)
{
    InstallInit();
    Catalogue();
    ListWindow w;
    PaintPending();
    constexpr int ROUNDS = 3, ROUND_MS = 1000, EVERY_MS = 10;
    // more packets than the rounds take, so that none is applied twice
    constexpr int PACKETS = ROUNDS * ROUND_MS / EVERY_MS * 2;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(0, ROWS - 1);
    std::vector<std::string> packets;
    packets.reserve(PACKETS);
    std::vector<int> rows(200);
    for (int tick = 1; tick <= PACKETS; ++tick) {
        rows.resize(200);
        for (int& r : rows)
            r = any(rng);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        packets.push_back(Push(rows, tick));
    }
    auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    // one round: a timer every 10 ms for a second, the event loop sleeping between its shots, as the
    // program's does between packets; returns (cpu, wall) seconds
    auto round = [&](const std::function<void()>& each) {
        QTimer shots;
        shots.setTimerType(Qt::PreciseTimer);
        QObject::connect(&shots, &QTimer::timeout, each);
        QEventLoop loop;
        QTimer::singleShot(ROUND_MS, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        const double c0 = cpu();
        wall.start();
        shots.start(EVERY_MS);
        loop.exec();
        shots.stop();
        return std::pair<double, double>(cpu() - c0, static_cast<double>(wall.nsecsElapsed()) * 1e-9);
    };
    double share = 0, idle = 0;
    for (auto _ : state) {
        std::size_t next = 0;
        int idleShots = 0;
        double cpuOurs = 0, wallOurs = 0, cpuIdle = 0, wallIdle = 0;
        for (int k = 0; k < ROUNDS; ++k) {
            const auto [c, t] = round([&] {
                const std::string& p = packets[next++ % packets.size()];
                MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size());
            });
            cpuOurs += c;
            wallOurs += t;
            const auto [ci, ti] = round([&] { ++idleShots; });
            cpuIdle += ci;
            wallIdle += ti;
        }
        share = wallOurs > 0 ? cpuOurs / wallOurs : 0;
        idle = wallIdle > 0 ? cpuIdle / wallIdle : 0;
        state.counters["pushes"] = static_cast<double>(next);
        state.counters["idle_shots"] = idleShots;
    }
    ReportRatio(state, "cpu_share", share, 0.02);
    ReportRatio(state, "idle_share", idle);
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
        ours += TimedSeconds([&] { w.page->OnQuotesChanged(changes); });
        apply();
        base += TimedSeconds([&] { w.page->OnQuotesChanged(CQuoteChanges::Everything()); });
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

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Shanghai", 1);
    QApplication app(argc, argv);
    LoadProgramLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
