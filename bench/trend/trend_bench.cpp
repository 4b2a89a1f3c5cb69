// The intraday trend at device pixel ratios 1 and 2 (the argument): a 240-minute answer parsed and
// drawn (price and average lines, volume bars, scales) against bare QPainter drawing the same two
// polylines (one logical pixel wide, as the chart's) and bars into an image of the same ratio; a quote
// push reaching an open trend page (the record written, the minute moved, the parts it changed
// repainted) against the push alone. "ratio" is the first time over its baseline, same run.
#include "bench/OffscreenMain.h"
#include "bench/SimTables.h"
#include "charts/KLineChartObj.h"
#include "charts/core/TrendCore.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "sim/station/SimMarket.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 1160, kH = 700, kMinutes = 240;

template <class Fn>
double Seconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// a stock's day of one-minute bars as the station answers them (times packed mmddhhmm)
std::string Answer(WORD serial)
{
    std::string p(12, '\0');
    const WORD t = 0x0911;
    std::memcpy(&p[0], &t, 2);
    std::memcpy(&p[8], &serial, 2);
    const SHORT n = kMinutes;
    std::memcpy(&p[10], &n, 2);
    unsigned s = 7;
    int close = 1900;
    for (int i = 0; i < kMinutes; ++i) {
        s = s * 1103515245u + 12345u;
        const int o = close;
        close = std::max(100, close + static_cast<int>((s >> 16) % 5) - 2);
        const int minute = i < 120 ? 9 * 60 + 31 + i : 13 * 60 + 1 + (i - 120);
        const int vol = 10 + static_cast<int>((s >> 8) % 900);
        const Bar b{12 * 1000000 + 11 * 10000 + minute / 60 * 100 + minute % 60,
                    o,
                    std::max(o, close),
                    std::min(o, close),
                    close,
                    vol,
                    vol * close / 100};
        p.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    p.append(8, '\0');
    return p;
}

struct Trend {
    std::unique_ptr<CKLineChartObj> c;
    explicit Trend(const BYTE* key9)
    {
        c = std::make_unique<CKLineChartObj>(bvtest::ProgramBundle(), key9, PERIOD_MIN1, 0);
        c->SetTrendDays(1);
        c->MoveTo(CRect(0, 0, kW, kH));
    }
    void Take(const std::string& answer, WORD serial)
    {
        c->m_series.ResetBars();
        c->m_series.AddRequest(serial);
        c->OnCommData(reinterpret_cast<const BYTE*>(answer.data()), answer.size());
    }
    void Draw(QImage& img)
    {
        CDC dc;
        dc.AttachImage(&img);
        c->Draw(&dc, CRect(0, 0, kW, kH));
        dc.ReleaseDevice();
    }
    // what a window's paint does with the parts a push invalidated: each drawn alone, clipped to it
    void DrawParts(QImage& img, const std::vector<CRect>& parts)
    {
        CDC dc;
        dc.AttachImage(&img);
        for (const CRect& r : parts) {
            const int saved = dc.SaveDC();
            dc.IntersectClipRect(&r);
            c->Draw(&dc, r);
            dc.RestoreDC(saved);
        }
        dc.ReleaseDevice();
    }
};

// the same price and average polylines and volume bars with bare QPainter calls
void BareTrend(QImage& img, const std::vector<Bar>& bars, const std::vector<float>& avg)
{
    QPainter p(&img);
    p.fillRect(0, 0, kW, kH, Qt::black);
    int hi = INT32_MIN, lo = INT32_MAX, vmax = 1;
    for (const Bar& b : bars) {
        hi = std::max(hi, b.nHigh);
        lo = std::min(lo, b.nLow);
        vmax = std::max(vmax, b.nVolume);
    }
    const double pitch = (kW - 60.0) / kMinutes;
    auto y = [&](double v) { return 20 + 400.0 * (hi - v) / std::max(1, hi - lo); };
    QPolygonF price, average;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        price << QPointF(i * pitch + 1, y(bars[i].nClose));
        average << QPointF(i * pitch + 1, y(avg[i]));
    }
    p.setPen(QColor(255, 255, 0));
    p.drawPolyline(average);
    p.setPen(Qt::white);
    p.drawPolyline(price);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        p.setPen(i > 0 && bars[i].nClose < bars[i - 1].nClose ? QColor(0, 255, 255) : QColor(255, 80, 80));
        const int x = static_cast<int>(i * pitch) + 1;
        p.drawLine(x, 560 - static_cast<int>(120.0 * bars[i].nVolume / vmax), x, 559);
    }
}

QImage Image(qreal ratio)
{
    QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    return img;
}

void BM_TrendAnswerDrawnVsBarePainter(benchmark::State& state)
{
    BYTE key[9] = {0x11, '6', '0', '0', '0', '0', '0', 0xFF, 0xFF};
    Trend tr(key);
    const std::string answer = Answer(2);
    tr.Take(answer, 2);
    const std::vector<Bar> bars(tr.c->Bars(), tr.c->Bars() + tr.c->BarCount());
    const std::vector<float> avg = AveragePrices(bars.data(), static_cast<int>(bars.size()), {0}, true, 100);
    QImage a = Image(static_cast<qreal>(state.range(0))), b = Image(static_cast<qreal>(state.range(0)));
    double tTrend = 0, tBare = 0;
    for (auto _ : state) {
        tTrend += Seconds([&] {
            tr.Take(answer, 2);
            tr.Draw(a);
        });
        tBare += Seconds([&] { BareTrend(b, bars, avg); });
    }
    state.counters["minutes"] = tr.c->BarCount();
    state.counters["trend_ms"] = tTrend * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = tTrend / tBare;
}
BENCHMARK(BM_TrendAnswerDrawnVsBarePainter)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_PushReachesTrendVsPushAlone(benchmark::State& state)
{
    sim::MarketConfig cfg;
    cfg.tNow = DateToTime(20261211) + 10 * 3600 + 30 * 60;
    sim::CSimMarket m(cfg);
    if (!InstallSimTables(m)) {
        state.SkipWithError("tables");
        return;
    }
    const int stock = 3;
    BYTE key[9];
    std::memcpy(key, m.Stocks()[stock].abRec, 7);
    key[7] = key[8] = 0xFF;
    Trend tr(key);
    const std::string first = m.BuildPush({stock}, {true}, {}, {}, static_cast<DWORD>(m.Now()));
    ApplyQuotePush(reinterpret_cast<const BYTE*>(first.data()), first.size());
    tr.Take(Answer(2), 2);
    QImage img = Image(static_cast<qreal>(state.range(0)));
    tr.Draw(img);
    double tPage = 0, tAlone = 0, tWhole = 0, area = 0;
    int moved = 0;
    for (auto _ : state) {
        m.Step({stock}, {});
        const std::string push = m.BuildPush({stock}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tPage += Seconds([&] {
            ApplyQuotePush(reinterpret_cast<const BYTE*>(push.data()), push.size());
            moved += tr.c->OnQuoteUpdate() ? 1 : 0;
            // the page repaints what the push changed, as its window's paint would
            tr.DrawParts(img, tr.c->m_aRepaint);
        });
        for (const CRect& r : tr.c->m_aRepaint)
            area += static_cast<double>(r.Width()) * r.Height();
        m.Step({stock}, {});
        const std::string alone = m.BuildPush({stock}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tAlone += Seconds([&] { ApplyQuotePush(reinterpret_cast<const BYTE*>(alone.data()), alone.size()); });
        // the same push with the whole chart drawn again, as every push was before
        m.Step({stock}, {});
        const std::string whole = m.BuildPush({stock}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tWhole += Seconds([&] {
            ApplyQuotePush(reinterpret_cast<const BYTE*>(whole.data()), whole.size());
            tr.c->OnQuoteUpdate();
            tr.Draw(img);
        });
    }
    state.counters["moved"] = moved;
    // the share of the chart a push repaints, on average
    state.counters["repainted"] = area / (static_cast<double>(kW) * kH * static_cast<double>(state.iterations()));
    state.counters["ratio"] = tPage / tAlone;
    state.counters["whole_chart_ratio"] = tWhole / tAlone;
    FreeSecurityTables();
}
BENCHMARK(BM_PushReachesTrendVsPushAlone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QGuiApplication)
