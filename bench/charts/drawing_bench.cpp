// The user's drawings on a K-line frame: the frame (candles, volume and two indicator regions) with 200
// drawings of every kind on its price region against the same frame without them, and the hit test a
// mouse move over those 200 drawings makes against that frame. Each "ratio" is measured in one run,
// the two sides alternated.
#include "bench/Goal.h"
#include "bench/charts/FrameTime.h"
#include "bench/ProgramLook.h"
#include "charts/ChartDrawings.h"
#include "charts/KLineChartObj.h"
#include "platform/core/Resource.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 1160, kH = 700, kBars = 2000, kDrawings = 200;

void Feed(CKLineChartObj& c)
{
    std::vector<Bar> v(kBars);
    unsigned s = 7;
    int close = 10000;
    for (int i = 0; i < kBars; ++i) {
        s = s * 1103515245u + 12345u;
        const int o = close;
        close = std::max(100, close + static_cast<int>((s >> 16) % 201) - 100);
        v[static_cast<std::size_t>(i)] = Bar{86400 * (i + 1),
                                             o,
                                             std::max(o, close) + 20,
                                             std::min(o, close) - 20,
                                             close,
                                             1000 + static_cast<int>((s >> 8) % 5000),
                                             0};
    }
    std::string p(12, '\0');
    const WORD t = 0x8911, serial = 2;
    std::memcpy(&p[0], &t, 2);
    std::memcpy(&p[8], &serial, 2);
    const SHORT n = kBars;
    std::memcpy(&p[10], &n, 2);
    p.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(Bar));
    p.append(4, '\0');
    c.m_series.AddRequest(serial);
    c.OnCommData(reinterpret_cast<const BYTE*>(p.data()), p.size());
}

std::unique_ptr<CKLineChartObj> MakeChart()
{
    BYTE k[9] = {0x30, 'C', 'U', '2', '4', '0', '7', 0xFF, 0xFF};
    auto c = std::make_unique<CKLineChartObj>(bvtest::ProgramBundle(), k, PERIOD_DAY, 0);
    c->MoveTo(CRect(0, 0, kW, kH));
    Feed(*c);
    return c;
}

// every figure tool in turn, anchored on visible bars all over the price region
void AddDrawings(CKLineChartObj& c)
{
    static const UINT kTools[] = {ID_DRAW_SEGMENT, ID_DRAW_LINE,           ID_DRAW_RAY,
                                  ID_DRAW_RECT,    ID_DRAW_PARALLEL,       ID_DRAW_GOLDEN,
                                  ID_DRAW_GANN,    ID_DRAW_SPEED,          ID_DRAW_CHANNEL,
                                  ID_DRAW_ELLIPSE, ID_DRAW_GOLDEN_CIRCLES, ID_DRAW_GOLDEN_VERTICALS,
                                  ID_DRAW_CYCLE,   ID_DRAW_FIBONACCI,      ID_DRAW_HLINE,
                                  ID_DRAW_VLINE,   ID_DRAW_RISE_MARK,      ID_DRAW_FALL_MARK};
    CDrawChart& main = *c.m_aPanels.front();
    CChartDrawings& d = main.Drawings();
    d.Sync();
    const CRect r = main.m_rcInner;
    const int span = main.VisibleSpan();
    for (int i = 0; i < kDrawings; ++i) {
        const int b0 = main.m_nFirst + (i * 7) % (span - 12);
        const POINT pts[3] = {{main.GetBarX(b0), r.top + 20 + (i * 37) % (r.Height() - 40)},
                              {main.GetBarX(b0 + 6), r.top + 20 + (i * 53 + 90) % (r.Height() - 40)},
                              {main.GetBarX(b0 + 3), r.top + 20 + (i * 29 + 40) % (r.Height() - 40)}};
        d.CreateDrawing(nullptr, pts, kTools[static_cast<std::size_t>(i) % std::size(kTools)]);
    }
    d.CreateTextDrawing(nullptr, POINT{r.left + 40, r.top + 40}, "note", RGB(255, 255, 0), 12);
}

void BM_FrameWithDrawingsVsWithout(benchmark::State& state)
{
    auto with = MakeChart(), without = MakeChart();
    AddDrawings(*with);
    QImage a(kW, kH, QImage::Format_RGB32), b(kW, kH, QImage::Format_RGB32);
    FrameSeconds(*with, a);
    FrameSeconds(*without, b);
    double tWith = 0, tWithout = 0;
    bool withFirst = false;
    for (auto _ : state) {
        if (withFirst) {
            tWith += FrameSeconds(*with, a);
            tWithout += FrameSeconds(*without, b);
        } else {
            tWithout += FrameSeconds(*without, b);
            tWith += FrameSeconds(*with, a);
        }
        withFirst = !withFirst;
    }
    state.counters["drawings"] = static_cast<double>(with->m_aPanels.front()->Drawings().Records().size());
    state.counters["frame_ms"] = 1000 * tWithout / static_cast<double>(state.iterations());
    state.counters["with_ms"] = 1000 * tWith / static_cast<double>(state.iterations());
    // 200 figures of every kind may cost at most three frames more
    ReportRatio(state, "ratio", tWith / tWithout, 4.0);
}
BENCHMARK(BM_FrameWithDrawingsVsWithout)->Unit(benchmark::kMillisecond)->Iterations(40);

// a mouse move beside every drawing (each of the 200 is tried) against one frame
void BM_HitTestPerMoveVsFrame(benchmark::State& state)
{
    auto c = MakeChart();
    AddDrawings(*c);
    QImage img(kW, kH, QImage::Format_RGB32);
    FrameSeconds(*c, img);
    CChartDrawings& d = c->m_aPanels.front()->Drawings();
    const CRect r = c->m_aPanels.front()->m_rcInner;
    double tHit = 0, tFrame = 0;
    int misses = 0;
    for (auto _ : state) {
        tFrame += FrameSeconds(*c, img);
        tHit += Seconds([&] {
            int part = -1;
            // a point the figures miss: the right edge of the plot at mid height sits beside them all
            misses += d.HitTestDrawing(r.right - 1, r.top + 1, &part) < 0;
        });
    }
    state.counters["tested"] = static_cast<double>(d.Records().size());
    state.counters["misses"] = misses;
    ReportRatio(state, "ratio", tHit / tFrame, 0.05);
}
BENCHMARK(BM_HitTestPerMoveVsFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    LoadProgramLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
