// The code-input search and the grid's painting, each reported as "ratio" = our time / a baseline
// measured in the same iteration over the same data:
// - one keystroke's search over 30,000 securities / a bare prefix scan of the same codes (goal: 3);
// - painting a full screen (40 rows x 20 columns) of a 5,000-row grid / drawing the same texts
//   with QPainter as glyph runs (bench/GlyphCells.h; goal: 2), both in the program's font and colours
//   (bench/ProgramLook.h) at device pixel ratios 1 and 2; "rows_ratio" compares the paint of a 50,000-row grid with that of a
//   500-row grid: the rows that are not visible must cost nothing (goal: about 1).
// The keystroke once read the code text of every row its packed hint let through, a cache miss a row
// (4.0-4.5 on a fast quiet machine; perf: a quarter of the samples on that one load); the hints now
// hold a code's first and last four characters, so a start or a stock code's end is decided from them.
#include "bench/Goal.h"
#include "bench/GlyphCells.h"
#include "bench/ProgramLook.h"
#include "pages/GridCtrl.h"
#include "tests/pages/support/SecurityRows.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void BM_SearchKeystrokeVsPrefixScan(benchmark::State& state)
{
    static const bvfix::SecurityTable table = bvfix::MakeSecurities();
    CGridModel grid;
    table.Fill(grid);
    grid.SetClientSize(220, 400);
    std::vector<std::string> codes;
    for (int r = 0; r < grid.GetRowCount(); ++r)
        codes.push_back(grid.GetItemText(r, 0));
    // the user types "6", "60", "600", "6000", then edits back
    const char* const typed[] = {"6", "60", "600", "6000", "600", "60", "PFYH", "CU09", "A01", ""};
    double ours = 0, base = 0;
    long sum = 0;
    for (auto _ : state) {
        for (const char* t : typed) {
            const auto t0 = Clock::now();
            sum += grid.FilterRows(t, 0);
            const auto t1 = Clock::now();
            const std::size_t n = std::strlen(t);
            int best = -1;
            for (std::size_t i = 0; i < codes.size(); ++i)
                if (codes[i].size() >= n && codes[i].compare(0, n, t) == 0 && best < 0)
                    best = static_cast<int>(i);
            sum += best;
            const auto t2 = Clock::now();
            ours += std::chrono::duration<double>(t1 - t0).count();
            base += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    benchmark::DoNotOptimize(sum);
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 3);
    state.counters["us_per_key"] = ours * 1e6 / (static_cast<double>(state.iterations()) * 10);
}
BENCHMARK(BM_SearchKeystrokeVsPrefixScan)->Unit(benchmark::kMillisecond);

constexpr int kCols = 20, kVisibleRows = 40, kColWidth = 80, kRowHeight = 20;

// a grid in the program's grid font (its colours are the program's through the grid's look)
std::unique_ptr<CGridCtrl> MakeGrid(int rows)
{
    auto g = std::make_unique<CGridCtrl>(rows + 1, kCols, 1, 0);
    LOGFONT lf{};
    CFont* font = GridLookHooks().pfnFont ? GridLookHooks().pfnFont(25) : nullptr;
    if (!font || !font->GetLogFont(&lf)) {
        lf.lfHeight = -12;
        std::strcpy(lf.lfFaceName, "宋体");
    }
    g->SetGridFont(lf);
    for (int c = 0; c < kCols; ++c) {
        g->SetColumnWidth(c, kColWidth);
        g->SetItemText(0, c, "列" + std::to_string(c));
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < kCols; ++c)
            g->SetItemText(r, c, std::to_string(600000 + r) + "." + std::to_string(c));
    g->SetClientSize(kCols * kColWidth, (kVisibleRows + 1) * kRowHeight);
    g->m_nVScroll = (rows / 2) * kRowHeight; // somewhere in the middle
    g->ClampScroll();
    return g;
}

double PaintSeconds(CGridCtrl& g, QImage& img, int times)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < times; ++i) {
        CDC dc;
        dc.AttachImage(&img);
        g.OnDraw(&dc);
        dc.ReleaseDevice();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// the grid's colour of a colour-table id, the system's where the table lacks it
QRgb GridColour(DWORD id, int sysFallback)
{
    COLORREF c = GridLookHooks().pfnColor ? GridLookHooks().pfnColor(id) : 0xFFFFFFFF;
    if (c == 0xFFFFFFFF)
        c = GetSysColor(sysFallback);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// an image of the grid's size at a device pixel ratio
QImage GridImage(int dpr)
{
    QImage img(kCols * kColWidth * dpr, (kVisibleRows + 1) * kRowHeight * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    return img;
}

// at device pixel ratios 1 and 2 (the argument): both sides draw on an image of that ratio, in the
// program's font and colours, the bare side one glyph run per colour; each paints once untimed first
void BM_PaintScreenVsQPainter(benchmark::State& state)
{
    const int dpr = static_cast<int>(state.range(0));
    auto grid = MakeGrid(5000);
    const GridRange vis = grid->GetVisibleNonFixedRange();
    QImage img = GridImage(dpr), ref = GridImage(dpr);
    const QFont font = grid->GetGridFont()->GetQFont();
    CGlyphCells glyphs(font);
    const COLORREF fixed = GetSysColor(COLOR_WINDOWTEXT); // the header row's text, as the grid draws it
    const QRgb header = qRgb(GetRValue(fixed), GetGValue(fixed), GetBValue(fixed));
    const QRgb body = GridColour(256, COLOR_WINDOWTEXT);
    // the same texts at the same places, in the grid's rows
    struct Text {
        QRect rc;
        QString s;
        QRgb colour;
    };
    std::vector<Text> texts;
    const int h0 = grid->GetRowHeight(0);
    for (int c = 0; c < kCols; ++c)
        texts.push_back(
            {QRect(c * kColWidth + 2, 0, kColWidth - 4, h0), QString::fromStdString(grid->GetItemText(0, c)), header});
    for (int r = vis.nMinRow, y = h0; r <= vis.nMaxRow; y += grid->GetRowHeight(r), ++r)
        for (int c = 0; c < kCols; ++c)
            texts.push_back({QRect(c * kColWidth + 2, y, kColWidth - 4, grid->GetRowHeight(r)),
                             QString::fromStdString(grid->GetItemText(r, c)), body});
    auto bare = [&] {
        QPainter p(&ref);
        p.fillRect(QRect(0, 0, kCols * kColWidth, (kVisibleRows + 1) * kRowHeight), Qt::white);
        for (const Text& t : texts)
            glyphs.Add(t.rc, t.s, Qt::AlignLeft | Qt::AlignVCenter, t.colour);
        glyphs.Draw(p);
    };
    PaintSeconds(*grid, img, 1);
    bare();
    double ours = 0, base = 0;
    bool bFirst = false;
    for (auto _ : state) {
        if (bFirst)
            base += TimedSeconds(bare);
        ours += PaintSeconds(*grid, img, 1);
        if (!bFirst)
            base += TimedSeconds(bare);
        bFirst = !bFirst;
    }
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 2);
    state.counters["cells"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_PaintScreenVsQPainter)->Arg(1)->Arg(2)->ArgName("dpr")->Unit(benchmark::kMillisecond);

void BM_PaintCostIgnoresRowsOutOfView(benchmark::State& state)
{
    auto small = MakeGrid(500), large = MakeGrid(50000);
    QImage img(kCols * kColWidth, (kVisibleRows + 1) * kRowHeight, QImage::Format_RGB32);
    double tSmall = 0, tLarge = 0;
    for (auto _ : state) {
        tSmall += PaintSeconds(*small, img, 1);
        tLarge += PaintSeconds(*large, img, 1);
    }
    ReportRatio(state, "rows_ratio", tSmall > 0 ? tLarge / tSmall : 0, 1.2);
}
BENCHMARK(BM_PaintCostIgnoresRowsOutOfView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    LoadProgramLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
