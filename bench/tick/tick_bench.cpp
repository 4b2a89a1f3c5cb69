// The tick chart: a contract's day of 20,000 deals drawn (the price and average lines, the volume
// sticks with the open interest, MACD, axes and titles) against bare QPainter drawing the polyline of the
// same deals shown, into an image of the same device pixel ratio; a quote push appending one deal
// (the record written, the deal made, the indicators carried on) against the push alone, and the same
// push with the chart redrawn against the push alone with the bare polyline redrawn ("with_redraw_ratio").
// "ratio" is the first time over its baseline, same run.
#include "bench/OffscreenMain.h"
#include "bench/Goal.h"
#include "bench/SimTables.h"
#include "tests/support/pages/ProgramBundle.h"
#include "charts/QhTickTu.h"
#include "formula/FormulaFiles.h"
#include "formula/FormulaStore.h"
#include "market/QuotePush.h"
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

constexpr int kW = 1160, kH = 700, kDeals = 20000;
constexpr qreal kDpr = 2.0;

template <class Fn>
double Seconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// the standard formulas and the tick chart's own, in a store of a temporary program directory
struct TickStore {
    QTemporaryDir dir;
    std::unique_ptr<CFormulaStore> store;
    TickStore()
    {
        store = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(dir.path().toStdString() + "/"));
        SeedStandardFormulas(*store);
        EnsureTickFormula(*store);
        SetChartFormulaStore(store.get());
    }
    ~TickStore() { SetChartFormulaStore(nullptr); }
};

// a tick answer of n deals from a given time on, a deal every three seconds
std::string Answer(WORD serial, int n, std::int32_t t0, DWORD total)
{
    std::string p(12, '\0');
    const WORD t = 0x89D3 & 0xFFF1;
    std::memcpy(&p[0], &t, 2);
    std::memcpy(&p[8], &serial, 2);
    const SHORT k = static_cast<SHORT>(n);
    std::memcpy(&p[10], &k, 2);
    unsigned s = 7;
    int price = 35000, day = 0, oi = 10000;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        price = std::max(100, price + static_cast<int>((s >> 16) % 5) - 2);
        const int vol = 1 + static_cast<int>((s >> 8) % 30);
        const int c = static_cast<int>((s >> 4) % 7) - 3;
        day += vol;
        oi += c;
        Bar b{};
        DEALRECORD& d = AsDeal(b);
        d.nTime = t0 + 3 * i;
        d.nDayVolume = day;
        d.nTickOi = static_cast<std::int16_t>(c);
        d.chSide = (s & 1) ? 'B' : 'S';
        d.nPrice = price;
        d.nVolume = vol;
        d.nOpenInterest = oi;
        d.nOiChange = oi - 10000;
        p.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    p.append(reinterpret_cast<const char*>(&total), 4);
    return p;
}

QImage Image()
{
    QImage img(static_cast<int>(kW * kDpr), static_cast<int>(kH * kDpr), QImage::Format_RGB32);
    img.setDevicePixelRatio(kDpr);
    return img;
}

void Draw(CQhTickTu& c, QImage& img)
{
    CDC dc;
    dc.AttachImage(&img);
    c.Draw(&dc, CRect(0, 0, kW, kH));
    dc.ReleaseDevice();
}

// the deals shown by the chart as one bare polyline
void BarePolyline(QImage& img, const std::vector<Bar>& deals, int first, int n, float pitch)
{
    QPainter p(&img);
    p.fillRect(0, 0, kW, kH, Qt::black);
    int hi = INT32_MIN, lo = INT32_MAX;
    for (int i = first; i < first + n; ++i) {
        hi = std::max(hi, AsDeal(deals[static_cast<std::size_t>(i)]).nPrice);
        lo = std::min(lo, AsDeal(deals[static_cast<std::size_t>(i)]).nPrice);
    }
    QPolygonF line;
    for (int i = 0; i < n; ++i)
        line << QPointF(i * pitch + 1, 20 + 400.0 * (hi - AsDeal(deals[static_cast<std::size_t>(first + i)]).nPrice) /
                                                std::max(1, hi - lo));
    p.setPen(Qt::white);
    p.drawPolyline(line);
}

struct Market {
    sim::CSimMarket m;
    bool ok;
    Market()
        : m([] {
              sim::MarketConfig cfg;
              cfg.tNow = DateToTime(20261211) + 10 * 3600;
              return cfg;
          }()),
          ok(InstallSimTables(m))
    {}
    ~Market() { FreeSecurityTables(); }
};

std::unique_ptr<CQhTickTu> MakeChart(const sim::CSimMarket& m)
{
    BYTE key[9];
    std::memcpy(key, m.Contracts()[0].abRec, 7);
    key[7] = key[8] = 0xFF;
    auto c = std::make_unique<CQhTickTu>(bvtest::ProgramBundle(), key, 2);
    c->MoveTo(CRect(0, 0, kW, kH));
    c->AddRequest(2);
    // the day's volume where the station's quote stands, so that its next deal is a new one
    const std::string a = Answer(2, kDeals, static_cast<std::int32_t>(DateToTime(20261210) + 21 * 3600),
                                 static_cast<DWORD>(m.Contracts()[0].q.nVolume));
    c->OnTickAnswer(reinterpret_cast<const BYTE*>(a.data()), a.size());
    // every region at its narrowest deal: as many deals shown as the width holds
    for (int i = 0; i < 40; ++i)
        c->Zoom(-1);
    return c;
}

void BM_TickChartOf20000DealsVsBarePolyline(benchmark::State& state)
{
    Market mk;
    if (!mk.ok) {
        state.SkipWithError("tables");
        return;
    }
    TickStore store;
    auto c = MakeChart(mk.m);
    const CDrawChart& main = *c->m_aPanels.front();
    const std::vector<Bar> deals = c->Deals();
    QImage a = Image(), b = Image();
    double tChart = 0, tBare = 0;
    for (auto _ : state) {
        tChart += Seconds([&] { Draw(*c, a); });
        tBare += Seconds([&] { BarePolyline(b, deals, main.m_nFirst, main.VisibleSpan(), main.m_fPitch); });
    }
    state.counters["deals"] = c->DealCount();
    state.counters["shown"] = main.VisibleSpan();
    ReportRatio(state, "ratio", tChart / tBare);
}
BENCHMARK(BM_TickChartOf20000DealsVsBarePolyline)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PushAppendingOneDealVsPushAlone(benchmark::State& state)
{
    Market mk;
    if (!mk.ok) {
        state.SkipWithError("tables");
        return;
    }
    TickStore store;
    auto c = MakeChart(mk.m);
    sim::CSimMarket& m = mk.m;
    const std::string first = m.BuildPush({}, {}, {0}, {true}, static_cast<DWORD>(m.Now()));
    ApplyQuotePush(reinterpret_cast<const BYTE*>(first.data()), first.size());
    c->OnTickQuote();
    QImage img = Image(), bare = Image();
    const CDrawChart& main = *c->m_aPanels.front();
    double tPage = 0, tAlone = 0, tDrawn = 0, tBare = 0;
    int appended = 0;
    for (auto _ : state) {
        m.SetNow(m.Now() + 1);
        m.Step({}, {0});
        const std::string push = m.BuildPush({}, {}, {0}, {false}, static_cast<DWORD>(m.Now()));
        tPage += Seconds([&] {
            ApplyQuotePush(reinterpret_cast<const BYTE*>(push.data()), push.size());
            appended += c->OnTickQuote() ? 1 : 0;
        });
        tDrawn += Seconds([&] { Draw(*c, img); });
        m.SetNow(m.Now() + 1);
        m.Step({}, {0});
        const std::string alone = m.BuildPush({}, {}, {0}, {false}, static_cast<DWORD>(m.Now()));
        tAlone += Seconds([&] { ApplyQuotePush(reinterpret_cast<const BYTE*>(alone.data()), alone.size()); });
        const std::vector<Bar>& deals = c->Deals();
        tBare += Seconds([&] { BarePolyline(bare, deals, main.m_nFirst, main.VisibleSpan(), main.m_fPitch); });
    }
    state.counters["appended"] = appended;
    ReportRatio(state, "ratio", tPage / tAlone);
    // what the user sees: the push with the chart's redraw, against the push alone with the bare
    // polyline of the deals shown redrawn
    ReportRatio(state, "with_redraw_ratio", (tPage + tDrawn) / (tAlone + tBare));
}
BENCHMARK(BM_PushAppendingOneDealVsPushAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QGuiApplication)
