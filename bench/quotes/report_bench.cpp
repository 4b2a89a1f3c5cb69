// The report list at scale: a quote push applied and the changed rows repainted on a 5,000-row
// list, as a ratio to applying the push alone; and the way from installed init data to the first
// painted list, as a ratio to showing a bare Qt window of the same size.
#include "bench/Goal.h"
#include "InitPackets.h"
#include "market/ColumnDefs.h"
#include "market/QuotePush.h"
#include "market/Records.h"
#include "market/StockTables.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/HeaderSets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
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
    g_ColumnDefs = LoadColumnDefs(res + "TblCol.cfg", res + "duZezera.cfg");
    g_HeaderSets.Load(res + "duZezera.cfg");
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

// a push of n records spread over the list, every one with a new last price, volume and amount
std::string Push(int n, int tick)
{
    std::string p(6, '\0');
    WriteLe<WORD>(&p[0], 0x0500);
    WriteLe<WORD>(&p[2], static_cast<WORD>(n));
    auto u32 = [&](DWORD v) { p.append(reinterpret_cast<const char*>(&v), 4); };
    for (int k = 0; k < n; ++k) {
        const int i = (k * (ROWS / n) + tick) % ROWS;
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

void BM_PushAndRepaintOn5000Rows(benchmark::State& state)
{
    InstallInit();
    Catalogue();
    ListWindow w;
    PaintPending();
    double push = 0, repaint = 0, handled = 0;
    int tick = 0, cells = 0;
    for (auto _ : state) {
        const std::string p = Push(500, ++tick);
        const auto t0 = Clock::now();
        ApplyQuotePush(reinterpret_cast<const BYTE*>(p.data()), p.size());
        const auto t1 = Clock::now();
        // what the frame does after every push: each page fills its cells, and paints what changed
        // (at once where it shows on the screen, else in the event loop's turn)
        w.page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
        const auto tf = Clock::now();
        PaintPending();
        const auto t2 = Clock::now();
        handled += std::chrono::duration<double>(tf - t1).count();
        cells += w.page->m_pTable->LastDrawnCells();
        push += std::chrono::duration<double>(t1 - t0).count();
        repaint += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = push > 0 ? (push + repaint) / push : 0; // goal: at most 3 (the repaint adds 2x)
    // of the repaint: what the push's handling does (the cells' texts and, for a page on the
    // screen, their paint); the rest is the event loop's turn
    state.counters["handled_share"] = repaint > 0 ? handled / repaint : 0;
    const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["push_us"] = push / n * 1e6;
    state.counters["repaint_us"] = repaint / n * 1e6;
    state.counters["rows"] = static_cast<double>(w.page->m_aRows.size());
    state.counters["cells_drawn"] = state.iterations() ? static_cast<double>(cells) / state.iterations() : 0;
}
BENCHMARK(BM_PushAndRepaintOn5000Rows)->Unit(benchmark::kMicrosecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
