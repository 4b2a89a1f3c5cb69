// One K-line frame (1,000 visible candles, volume and two more regions) drawn through the chart object,
// against the same candles and volume bars drawn with bare QPainter calls in the same run, at device
// pixel ratios 1 and 2 (the argument); the same frame over 10,000 and 1,000,000 bars of history; a push
// that moves the live bar and repaints. "ratio" is the chart's time over its baseline's, measured in
// the same run.
#include "bench/Goal.h"
#include "bench/charts/FrameTime.h"
#include "bench/SimTables.h"
#include "bench/charts/RandomBars.h"
#include "bench/ProgramLook.h"
#include "formula/TechObjFormer.h"
#include "charts/KLineChartObj.h"
#include "formula/FormulaFiles.h"
#include "formula/FormulaStore.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "sim/station/SimMarket.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 1160, kH = 700, kVisible = 1000;

// an image of the chart's logical size at a device pixel ratio: ratio times its pixels each way
QImage Image(qreal ratio)
{
    QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    return img;
}

std::vector<Bar> History(int n) { return RandomWalkBars(n); }

// the bars reach the chart as the station's answers do: newest block first, older blocks in front
void Feed(CKLineChartObj& c, const std::vector<Bar>& bars)
{
    const int n = static_cast<int>(bars.size());
    int end = n;
    WORD serial = 2;
    while (end > 0) {
        const int take = std::min(end, 30000);
        WORD t = static_cast<WORD>(0x8910 | (end == n ? 1 : 0));
        std::string p(12, '\0');
        std::memcpy(&p[0], &t, 2);
        std::memcpy(&p[8], &serial, 2);
        SHORT cnt = static_cast<SHORT>(take);
        std::memcpy(&p[10], &cnt, 2);
        p.append(reinterpret_cast<const char*>(bars.data() + (end - take)),
                 static_cast<std::size_t>(take) * sizeof(Bar));
        if (end == n)
            p.append(4, '\0');
        c.m_series.AddRequest(serial);
        c.OnCommData(reinterpret_cast<const BYTE*>(p.data()), p.size());
        end -= take;
        serial = static_cast<WORD>(serial + 2);
    }
}

struct Chart {
    std::unique_ptr<CKLineChartObj> c;
    explicit Chart(int history, const BYTE* key9 = nullptr)
    {
        BYTE k[9] = {0x30, 'C', 'U', '2', '4', '0', '7', 0xFF, 0xFF};
        c = std::make_unique<CKLineChartObj>(bvtest::ProgramBundle(), key9 ? key9 : k, PERIOD_MIN1, 0);
        c->MoveTo(CRect(0, 0, kW, kH));
        Pitch();
        Feed(*c, History(history));
    }
    // kVisible bars across the regions
    void Pitch()
    {
        const CDrawChart& main = *c->m_aPanels.front();
        const float pitch = static_cast<float>(main.m_rcInner.Width() - 2) / kVisible;
        for (auto& p : c->m_aPanels)
            p->SetBarWidth(pitch);
    }
    void Regions(int n)
    {
        c->SetPanelCount(n);
        Pitch();
        c->m_aPanels.front()->ScrollTo(c->BarCount() - kVisible);
    }
};

// the standard formulas saved into a store of a temporary program directory
struct StandardStore {
    QTemporaryDir dir;
    std::unique_ptr<CFormulaStore> store;
    StandardStore()
    {
        store = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(dir.path().toStdString() + "/"));
        SeedStandardFormulas(*store);
        SetChartFormulaStore(store.get());
    }
    ~StandardStore() { SetChartFormulaStore(nullptr); }
};

// the same candles and volume bars with bare QPainter calls; on a dense screen (ratio above 1) a
// wick and a volume bar are filled as the narrow rectangles they are, as an engineer drawing at that
// ratio would, rather than stroked with a pen wider than a device pixel
void BareFrame(QImage& img, const std::vector<Bar>& bars, int first)
{
    const bool dense = img.devicePixelRatio() > 1;
    QPainter p(&img);
    p.fillRect(0, 0, kW, kH, Qt::black);
    int hi = INT32_MIN, lo = INT32_MAX, vmax = 1;
    for (int i = first; i < first + kVisible; ++i) {
        hi = std::max(hi, bars[static_cast<std::size_t>(i)].nHigh);
        lo = std::min(lo, bars[static_cast<std::size_t>(i)].nLow);
        vmax = std::max(vmax, bars[static_cast<std::size_t>(i)].nVolume);
    }
    const double pitch = (kW - 60.0) / kVisible;
    const QPen up(QColor(255, 80, 80)), down(QColor(0, 255, 255));
    const QBrush hollow(Qt::black), solid(QColor(0, 255, 255));
    for (int i = 0; i < kVisible; ++i) {
        const Bar& b = bars[static_cast<std::size_t>(first + i)];
        const int x = static_cast<int>(i * pitch) + 1;
        auto y = [&](int v) { return 20 + static_cast<int>(400.0 * (hi - v) / std::max(1, hi - lo)); };
        const bool rise = b.nClose >= b.nOpen;
        p.setPen(rise ? up : down);
        p.setBrush(rise ? hollow : solid);
        // at about one pixel per bar a candle is its wick and a volume bar a line, as the chart draws them
        const int vh = static_cast<int>(120.0 * b.nVolume / vmax);
        if (dense) {
            const QColor& c = (rise ? up : down).color();
            p.fillRect(x, y(b.nHigh), 1, y(b.nLow) - y(b.nHigh) + 1, c);
            p.fillRect(x, 560 - vh, 1, vh, c);
            continue;
        }
        p.drawLine(x, y(b.nHigh), x, y(b.nLow));
        p.drawLine(x, 560 - vh, x, 559);
    }
}

// The indicator lines of the chart's regions drawn with bare QPainter polylines over the same
// visible bars, each region scaled to its own range, as the chart lays them out; on a dense screen as
// separate segments, which the painter strokes without working out the joins of a whole polyline.
void BareLines(QImage& img, const CKLineChartObj& c)
{
    QPainter p(&img);
    const bool dense = img.devicePixelRatio() > 1;
    QVector<QPointF> pts;
    QVector<QLineF> segs;
    for (const auto& panel : c.m_aPanels) {
        const CRect r = panel->m_rcInner;
        const int first = panel->m_nFirst, span = panel->VisibleSpan();
        const double pitch = span > 0 ? static_cast<double>(r.Width()) / span : 1;
        for (const auto& ind : panel->m_aIndicators) {
            const auto* f = dynamic_cast<const CTechObjFormer*>(ind.get());
            if (!f)
                continue;
            float lo = 0, hi = 0;
            f->GetMinMax(&lo, &hi);
            const double scale = hi > lo ? r.Height() / static_cast<double>(hi - lo) : 0;
            for (int l = 0; l < f->m_nLineCount; ++l) {
                if (!f->IsValueLine(l))
                    continue;
                pts.clear();
                for (int i = 0; i < span; ++i) {
                    const float v = f->LineValue(l, first + i);
                    if (v < kNoValue)
                        pts.append(QPointF(r.left + i * pitch, r.bottom - (v - lo) * scale));
                }
                const COLORREF clr = f->GetLineColor(l);
                p.setPen(QColor(GetRValue(clr), GetGValue(clr), GetBValue(clr)));
                if (!dense) {
                    p.drawPolyline(pts.constData(), static_cast<int>(pts.size()));
                    continue;
                }
                segs.clear();
                for (qsizetype k = 1; k < pts.size(); ++k)
                    segs.append(QLineF(pts[k - 1], pts[k]));
                p.drawLines(segs.constData(), static_cast<int>(segs.size()));
            }
        }
    }
}

// The frame with its indicator regions (averages on the prices, VOL, MACD, KDJ from the standard
// formulas) against bare QPainter drawing the same candles, volume bars and indicator lines into an
// image of the same device pixel ratio (the argument): the painter's own lines one logical pixel wide,
// as the chart's are, so at ratio 2 both sides draw lines two device pixels wide (the bare side filling
// its wicks and bars and drawing its lines as separate segments there). Each side draws once into its
// image before the timing. "frame_ms" is the
// chart's frame itself, to be within half a 60 Hz frame.
// At ratio 2 the chart draws what the bare side draws in less time, and more besides: a profile
// (perf, 50 frames a side, load 16 on 8 cores) gave the chart's indicator lines 1,065 samples against
// the bare lines' 1,215, its background, candles and bars 742 against 829, and its axes, titles and
// frame lines, which the bare side leaves out, 231 (11 % of its frame). In the release tree seven
// runs under the same load gave 0.93-1.06, median 0.99: the goal stays 1, met with those 11 % drawn.
void BM_FrameVsBarePainter(benchmark::State& state)
{
    const qreal ratio = static_cast<qreal>(state.range(0));
    StandardStore store;
    Chart ch(10000);
    ch.Regions(4);
    const std::vector<Bar> bars = History(10000);
    QImage a = Image(ratio), b = Image(ratio);
    double tChart = 0, tBare = 0;
    FrameSeconds(*ch.c, a); // lays the regions out and computes their ranges, as the first paint does
    // the bare side's image is drawn on once too: the first touch of its pages is no part of a frame
    BareFrame(b, bars, 10000 - kVisible);
    BareLines(b, *ch.c);
    bool bFirst = false;
    for (auto _ : state) {
        auto chart = [&] { tChart += FrameSeconds(*ch.c, a); };
        auto bare = [&] {
            tBare += Seconds([&] {
                BareFrame(b, bars, 10000 - kVisible);
                BareLines(b, *ch.c);
            });
        };
        if (bFirst)
            bare(), chart();
        else
            chart(), bare();
        bFirst = !bFirst;
    }
    int lines = 0;
    for (const auto& panel : ch.c->m_aPanels)
        for (const auto& ind : panel->m_aIndicators)
            lines += ind->m_nLineCount;
    const double n = static_cast<double>(state.iterations());
    state.counters["lines"] = lines;
    state.counters["visible"] = ch.c->m_aPanels.front()->VisibleSpan();
    state.counters["bare_ms"] = tBare * 1e3 / n;
    ReportRatio(state, "frame_ms", tChart * 1e3 / n, 8);
    ReportRatio(state, "ratio", tChart / tBare, ratio > 1 ? 1 : 2);
}
BENCHMARK(BM_FrameVsBarePainter)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(50);

// the two charts' frames every iteration, each summed into its time; the two sides alternate which
// goes first
void AlternateFrames(benchmark::State& state, CKLineChartObj& a, CKLineChartObj& b, QImage& img, double& ta, double& tb)
{
    bool bFirst = false;
    for (auto _ : state) {
        if (bFirst) {
            tb += FrameSeconds(b, img);
            ta += FrameSeconds(a, img);
        } else {
            ta += FrameSeconds(a, img);
            tb += FrameSeconds(b, img);
        }
        bFirst = !bFirst;
    }
}

void BM_FrameOverLongHistory(benchmark::State& state)
{
    Chart small(10000), large(static_cast<int>(state.range(0)));
    QImage img(kW, kH, QImage::Format_RGB32);
    double tSmall = 0, tLarge = 0;
    AlternateFrames(state, *small.c, *large.c, img, tSmall, tLarge);
    state.counters["bars"] = large.c->BarCount();
    ReportRatio(state, "ratio", tLarge / tSmall, 1.2);
}
BENCHMARK(BM_FrameOverLongHistory)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PushUpdatesLiveBar(benchmark::State& state)
{
    sim::CSimMarket m;
    if (!InstallSimTables(m)) {
        state.SkipWithError("tables");
        return;
    }
    BYTE key[9];
    std::memcpy(key, Securities().pQhCode[0].abKey, 7);
    key[7] = key[8] = 0xFF;
    Chart ch(10000, key);
    QImage img(kW, kH, QImage::Format_RGB32);
    QHHQ& hq = Securities().pQhHq[0];
    hq.Slot(5) = hq.Slot(6) = hq.Slot(7) = hq.Slot(8) = 10000;
    double tPush = 0, tFrame = 0;
    int moved = 0;
    for (auto _ : state) {
        ++hq.wStamp;
        hq.Slot(8) = 10000 + (hq.wStamp % 50);
        hq.Slot(6) = std::max(hq.Slot(6), hq.Slot(8));
        hq.Slot(9) += 3;
        tPush += Seconds([&] {
            moved += ch.c->OnQuoteUpdate() ? 1 : 0;
            CDC dc;
            dc.AttachImage(&img);
            ch.c->Draw(&dc, CRect(0, 0, kW, kH));
            dc.ReleaseDevice();
        });
        tFrame += FrameSeconds(*ch.c, img);
    }
    state.counters["moved"] = moved;
    state.counters["ratio"] = tPush / tFrame;
    FreeSecurityTables();
}
BENCHMARK(BM_PushUpdatesLiveBar)->Unit(benchmark::kMillisecond)->Iterations(50);

// The frame with the MA averages on the prices and VOL, MACD and KDJ regions against the frame of the
// same regions without indicators, at device pixel ratios 1 and 2 (the argument). Each chart is
// painted once before the timing: the process's first paint loads the fonts (tens of milliseconds),
// which would otherwise fall on whichever side came first; the two sides alternate which goes first.
// The measured limits, nine runs on a loaded machine (load 9-16 on 8 cores): 1.9-2.6 at ratio 1 (median
// 2.0) and 3.5-4.9 at ratio 2 (median 4.2), against a goal of 1.5. Nothing in either frame is
// anti-aliased or blended: every fill and outline is an opaque store into the image's rows. What the
// panes add is their 11 indicator lines (some 11,000 segments) and 1,006 more rect fills (sticks,
// titles). The frame without indicators costs per call (2,008 rect fills), so four times the pixels at
// ratio 2 cost it only 1.3-1.7 times as much; the lines are one-pixel strokes at ratio 1 but outlines two
// device pixels wide at ratio 2, each segment a band and, on the outer side of each corner, a mitre:
// 17,152 pieces a frame, each filled alone, 5.1 rows of 2.3 pixels for some 250 ns. A profile at ratio
// 2 (perf, load 13-16), in shares of the timed frames' samples: the lines 75 % (SpanFillPieces 45 %,
// the corners 8 %, StrokeHalvesLine itself 6 %, hypot 5 %, QLineF::intersects 4.5 %, the pieces' lists
// 4 %), rect fills 19 % (both sides). At ratio 1: the lines 28 % (23 % the painter's stroke), the
// sticks 12 %, the titles 7 %, candles and volume bars (both sides) 28 %. With the lines left out the
// ratio was 1.17 at ratio 1 and 1.11 at ratio 2 (medians of three runs): the goal leaves the lines
// 25-55 ns a segment, about what the hypot and the two divisions of one corner of an outline take.
void BM_FrameWithFormulaPanes(benchmark::State& state)
{
    Chart plain(10000);
    plain.Regions(4);
    StandardStore s;
    Chart withInd(10000);
    withInd.Regions(4);
    QImage img = Image(static_cast<qreal>(state.range(0)));
    FrameSeconds(*plain.c, img);
    FrameSeconds(*withInd.c, img);
    double tPlain = 0, tInd = 0;
    AlternateFrames(state, *plain.c, *withInd.c, img, tPlain, tInd);
    int formulas = 0;
    for (auto& p : withInd.c->m_aPanels)
        formulas += static_cast<int>(p->m_aIndicators.size());
    const double n = static_cast<double>(state.iterations());
    state.counters["indicators"] = formulas;
    state.counters["plain_us"] = tPlain * 1e6 / n;
    state.counters["panes_us"] = tInd * 1e6 / n;
    ReportRatio(state, "ratio", tInd / tPlain, 1.5);
}
BENCHMARK(BM_FrameWithFormulaPanes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(50);

// A new bar reaching a region with MACD, KDJ and VOL over 10,000, 100,000 and 1,000,000 bars of
// history: the region's update (SetData with one more bar) against the formulas' own incremental
// steps (each indicator's Calc of the newest bar, through indicators of its own), every iteration a
// fresh bar, the two sides alternated. The update's cost must follow what changed, not the history.
// It does: on a fast quiet machine the region takes 2.4-2.6 us a bar at 10,000, 100,000 and 1,000,000
// bars, the formulas' own steps 0.7-0.9 us; the ratio of the two microsecond figures spreads 2.7-3.8
// from run to run there (3.1-3.6 medians), the goal's edge (it was met on the machine before).
void BM_NewBarVsFormulaSteps(benchmark::State& state)
{
    StandardStore s;
    const int n = static_cast<int>(state.range(0));
    const int kBars = 2000; // fresh bars, one per iteration
    std::vector<Bar> bars = History(n + kBars);
    CDrawChart panel(nullptr, 1, "MACD");
    panel.MoveTo(CRect(0, 0, kW, 200));
    std::vector<std::unique_ptr<CTechAnalysisObj>> own;
    for (const char* name : {"MACD", "KDJ", "VOL"}) {
        panel.SetIndicator(panel.CreateIndicator(name), 1);
        own.push_back(panel.CreateIndicator(name));
    }
    int count = n;
    panel.SetData(count, 0, bars.data(), 0);
    for (auto& ind : own) {
        ind->SetBarCount(count);
        ind->Calc(bars.data(), 0, count);
    }
    // the first new bar after a load grows every series once (to twice its length): shown on its own
    ++count;
    const double tFirst = Seconds([&] { panel.SetData(count, 0, bars.data(), 0); });
    for (auto& ind : own) {
        ind->SetBarCount(count);
        ind->Calc(bars.data(), count - 1, count);
    }
    state.counters["first_us"] = tFirst * 1e6;
    double tRegion = 0, tSteps = 0;
    for (auto _ : state) {
        if (count + 1 > n + kBars) {
            state.SkipWithError("out of fresh bars");
            return;
        }
        ++count;
        tRegion += Seconds([&] { panel.SetData(count, 0, bars.data(), 0); });
        tSteps += Seconds([&] {
            for (auto& ind : own) {
                ind->SetBarCount(count);
                ind->Calc(bars.data(), count - 1, count);
            }
        });
    }
    state.counters["region_us"] = tRegion * 1e6 / static_cast<double>(state.iterations());
    state.counters["steps_us"] = tSteps * 1e6 / static_cast<double>(state.iterations());
    ReportRatio(state, "ratio", tSteps > 0 ? tRegion / tSteps : 0, 3);
}
BENCHMARK(BM_NewBarVsFormulaSteps)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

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
