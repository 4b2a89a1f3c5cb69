// Repainting a table panel of 40 rows x 20 columns after a quote push, in the program's colours and
// fonts (bench/ProgramLook.h), as a ratio to drawing the same texts in the same colours with QPainter
// directly (one glyph run per colour of glyphs looked up once, bench/GlyphCells.h), at device pixel
// ratios 1 and 2; and a push that changes one row, which repaints one row.
#include "bench/Goal.h"
#include "bench/CellColours.h"
#include "bench/GlyphCells.h"
#include "bench/ProgramLook.h"
#include "InitPackets.h"
#include "program/ProgramLookups.h"
#include "pages/DrawTable.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROWS = 40;
constexpr int COLS = 20;
COLUMNKEY g_keys[COLS];

struct Page {
    CFont font;
    CDrawTable table{CRect(0, 0, 1800, 900)};
    std::vector<BYTE> keys;
    std::vector<int> index;
    WORD stamp = 1;

    Page()
    {
        table.ServeFrom(bvtest::ProgramBundle());
        std::vector<bvtest::StockSeed> seeds;
        for (int i = 0; i < ROWS; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", 600000 + i);
            seeds.push_back({0x11, code, "测试股票", static_cast<WORD>(i), 1000 + i});
        }
        bvtest::InstallStockPacket(bvtest::StockInitPacket(seeds, ROWS, 0));
        const WORD fields[COLS] = {199, 255, 8, 254, 253, 9, 10, 5, 6, 7, 11, 12, 17, 18, 242, 248, 249, 4, 2, 3};
        for (int c = 0; c < COLS; ++c)
            g_keys[c] = COLUMNKEY{fields[c],
                                  static_cast<BYTE>(fields[c] == 253 ? 0x21 : 0x11),
                                  0,
                                  0,
                                  static_cast<BYTE>(c == 2 ? 1 : 0),
                                  c == 1 ? 33 : -1};
        ColumnDefs().aKeys.assign(g_keys, g_keys + COLS);
        LOGFONT lf{};
        lf.lfHeight = -14;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
        font.CreateFontIndirect(&lf);
        std::vector<CDrawColumn> cols(COLS);
        for (int c = 0; c < COLS; ++c) {
            char name[16];
            std::snprintf(name, sizeof name, "列%d", c);
            cols[static_cast<std::size_t>(c)].InitEx(c, 33, 0, name, COL_SHOWN | COL_GROW | (c == 2 ? COL_ARROW : 0),
                                                     c < 2 ? 0 : DT_RIGHT, static_cast<DWORD>(g_keys[c].nColor));
        }
        table.SetColumns(TABLE_HEADER | TABLE_CURSOR, COLS, ROWS, 1, &font, 0, 0, 0, 97, cols, {}, nullptr);
        table.ApplyGridStyle(3);
        for (int i = 0; i < ROWS; ++i) {
            std::string k = bvtest::Key(0x11, seeds[static_cast<std::size_t>(i)].code, -1);
            k.resize(10, '\0');
            keys.insert(keys.end(), k.begin(), k.end());
            index.push_back(SearchStockKey(reinterpret_cast<const BYTE*>(k.data())));
        }
        PushAll(0);
        table.SetRows(keys.data(), ROWS, nullptr);
    }
    void PushRow(int r, int tick)
    {
        STOCKHQ& s = Securities().pStockHq[index[static_cast<std::size_t>(r)]];
        for (int slot = 2; slot <= 22; ++slot)
            s.Slot(slot) = static_cast<DWORD>(1000 + r + slot * 7 + (tick % 50));
        s.wTick = static_cast<WORD>((tick & 1) ? 0x03 : 0x05);
        s.wStamp = ++stamp ? stamp : ++stamp;
    }
    void PushAll(int tick)
    {
        for (int r = 0; r < ROWS; ++r)
            PushRow(r, tick);
    }
};

// an image of the table's size at the given device pixel ratio (2: a dense screen's twice the pixels)
QImage TableImage(int dpr)
{
    QImage img(1800 * dpr, 900 * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::black);
    return img;
}

struct Canvas {
    QImage img;
    CDC dc;
    explicit Canvas(int dpr = 1) : img(TableImage(dpr)) { dc.AttachImage(&img); }
};

// the same texts, placed by hand with QPainter in the program's colours, as one glyph run per colour
// of glyphs looked up once
double DrawDirect(QImage& img, CGlyphCells& glyphs, const CDrawTable& t)
{
    const auto t0 = Clock::now();
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 1800, 900), Qt::black);
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            CRect rc;
            t.GetCellRect(c, r, rc);
            const CellLook look = LookOfCell(t.GetCellString(c, r), t.Columns()[static_cast<std::size_t>(c)].dwColor);
            glyphs.Add(QRectF(rc.left, rc.top, rc.Width(), rc.Height()), look.text, Qt::AlignRight | Qt::AlignVCenter,
                       look.colour);
        }
    }
    glyphs.Draw(p);
    p.end();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// at device pixel ratio 1 and 2: both sides draw on an image of that ratio.
// The table draws more than the bare side: its header row, the arrow column's marks, the cursor row
// and its cell backgrounds. A profile at ratio 1 (perf, load 18 on 8 cores) gave the table's glyph
// runs 1,055 samples against the bare side's 956 (the header's texts among them), the laying out and
// batching of its texts 334 against the bare side's 127, its fills and marks 83 and the image's
// clear 300 against 304. The goal is 1 at both ratios; the measured limits, medians of three runs,
// are 1.3 at ratio 1 and 1.15 at ratio 2: the laying out and batching above is the program's to cut.
void BM_TableRepaintAfterPush(benchmark::State& state)
{
    const int dpr = static_cast<int>(state.range(0));
    Page page;
    Canvas canvas(dpr);
    QImage direct = TableImage(dpr);
    CGlyphCells glyphs(page.font.GetQFont());
    const CRect all(0, 0, 1800, 900);
    double ours = 0, base = 0, fill = 0;
    int tick = 0;
    // each side paints once before the timing: its glyphs are then at hand
    page.table.Draw(&canvas.dc, all);
    DrawDirect(direct, glyphs, page.table);
    for (auto _ : state) {
        page.PushAll(++tick);
        const auto f0 = Clock::now();
        page.table.OnQuoteUpdate(nullptr, Securities());
        const auto t0 = Clock::now();
        canvas.dc.FillSolidRect(&all, 0);
        page.table.Draw(&canvas.dc, all);
        const auto t1 = Clock::now();
        fill += std::chrono::duration<double>(t0 - f0).count();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += DrawDirect(direct, glyphs, page.table);
    }
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0, 1);
    state.counters["fill_ratio"] = base > 0 ? fill / base : 0;
    state.counters["cells_drawn"] = page.table.LastDrawnCells();
}
BENCHMARK(BM_TableRepaintAfterPush)->Arg(1)->Arg(2)->ArgName("dpr")->Unit(benchmark::kMicrosecond);

void BM_OneRowPushRepaintsOneRow(benchmark::State& state)
{
    Page page;
    Canvas canvas;
    const CRect all(0, 0, 1800, 900);
    double one = 0, full = 0;
    int tick = 0;
    for (auto _ : state) {
        page.PushRow(17, ++tick);
        page.table.OnQuoteUpdate(nullptr, Securities());
        const CRect clip = page.table.LastFillRect();
        const auto t0 = Clock::now();
        page.table.Draw(&canvas.dc, clip);
        const auto t1 = Clock::now();
        page.table.Draw(&canvas.dc, all);
        const auto t2 = Clock::now();
        one += std::chrono::duration<double>(t1 - t0).count();
        full += std::chrono::duration<double>(t2 - t1).count();
        page.table.Draw(&canvas.dc, clip);
    }
    state.counters["ratio"] = full > 0 ? one / full : 0; // one row against the whole table
    state.counters["cells_drawn"] = page.table.LastDrawnCells();
}
BENCHMARK(BM_OneRowPushRepaintsOneRow)->Unit(benchmark::kMicrosecond);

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
