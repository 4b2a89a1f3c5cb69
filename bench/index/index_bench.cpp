// The market-overview page: a quote push of its index reaching the open page (the record written, the
// trend's current minute and the small table refilled, what they invalidated drawn again) against the
// push alone. "ratio" is the first time over its baseline, same run.
#include "bench/OffscreenMain.h"
#include "bench/ProgramLook.h"
#include "bench/SimTables.h"
#include "charts/TrendChartDaPan.h"
#include "charts/core/TrendCore.h"
#include "comm/BvComm.h"
#include "market/ColumnDefs.h"
#include "market/QuotePush.h"
#include "program/ProgramLookups.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"
#include "pages/DrawSmallTable.h"
#include "sim/station/SimMarket.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

// Logical page size: the trend takes the left kW - kRight = 950 pixels and the small table the
// right 210, starting 30 pixels down.
constexpr int kW = 1160, kH = 700, kRight = 210;
// The image is drawn at twice the logical size, so it is 2320 x 1400 pixels.
constexpr qreal kDpr = 2.0;

// Times one call of fn on the steady clock and returns the elapsed time in seconds.
template <class Fn>
double Seconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// the index's minutes as the station answers them (0x0600): the opening point, then each minute
std::string Answer(sim::CSimMarket& m, int index, WORD serial)
{
    const auto mins = m.Tape().Minutes(index, m.Now());
    // The 20-byte header holds the type in bytes 0–1, the serial in bytes 8–9 and the point count
    // in bytes 18–19, and every other header byte stays zero.
    std::string p(20, '\0');
    const WORD t = 0x0600;
    std::memcpy(&p[0], &t, 2);
    std::memcpy(&p[8], &serial, 2);
    // The count includes the opening point: 60 minutes give 61 points of 8 bytes each, so the
    // answer is 20 + 61 * 8 = 508 bytes.
    const SHORT n = static_cast<SHORT>(mins.size() + 1);
    std::memcpy(&p[18], &n, 2);
    // Each point is a price followed by a cumulative volume, 4 bytes each, in the machine's byte
    // order.
    auto put = [&](LONG price, LONG cum) {
        p.append(reinterpret_cast<const char*>(&price), 4);
        p.append(reinterpret_cast<const char*>(&cum), 4);
    };
    // The opening point is the first minute's open with volume 0; with no minutes it is price 0,
    // and the count is then 1.
    put(mins.empty() ? 0 : mins.front().nOpen, 0);
    for (const sim::SimMinute& x : mins)
        put(x.nClose, x.nCumVolume);
    return p;
}

void BM_PushReachesOverviewVsPushAlone(benchmark::State& state)
{
    LoadProgramLook();
    const std::string res = std::string(BV_SOURCE_DIR) + "/resources/";
    ColumnDefs() = LoadColumnDefs(res + "TblCol.cfg", res + "duZezera.cfg");
    sim::MarketConfig cfg;
    cfg.nIndices = 5;
    cfg.tNow = DateToTime(20261211) + 10 * 3600 + 30 * 60;
    sim::CSimMarket m(cfg);
    if (!InstallSimTables(m)) {
        state.SkipWithError("tables");
        return;
    }
    int index = -1;
    // Picks the first security that IsIndex accepts, and the loop stops as soon as index is set.
    for (std::size_t i = 0; i < m.Stocks().size() && index < 0; ++i)
        if (sim::CSimMarket::IsIndex(m.Stocks()[i]))
            index = static_cast<int>(i);
    // The key is the record's first 7 bytes followed by the 16-bit stock index in bytes 7–8, with
    // byte 9 left zero.
    BYTE key[10] = {};
    std::memcpy(key, m.Stocks()[static_cast<std::size_t>(index)].abRec, 7);
    const auto idx = static_cast<int16_t>(GetStockIndex(key));
    std::memcpy(key + 7, &idx, 2);
    // the page: the trend at the left, the small table in the right column
    CTrendChartDaPan trend(CRect(0, 0, kW - kRight, kH), 0.41667f, key, bvtest::ProgramBundle(), nullptr);
    // These unique_ptrs delete the quote and title tables the trend holds when the function
    // returns.
    std::unique_ptr<CDrawQuoteTable> quote(trend.m_pQuote);
    std::unique_ptr<CDrawReportTable> title(trend.m_pTitle);
    trend.MoveTo(CRect(0, 0, kW - kRight, kH), nullptr);
    CDrawSmallTable small(CRect(kW - kRight, 30, kW, kH));
    small.ServeFrom(bvtest::ProgramBundle());
    small.SetupColumns(1, 0, nullptr);
    small.MoveTo(CRect(kW - kRight, 30, kW, kH), nullptr);
    small.SetRows(key, 1, nullptr);
    const std::string first = m.BuildPush({index}, {true}, {}, {}, static_cast<DWORD>(m.Now()));
    ApplyQuotePush(reinterpret_cast<const BYTE*>(first.data()), first.size());
    // The answer below carries the same serial, 2, that is set here just before it.
    trend.SetRequestSerial(2);
    auto ev = CBvEvent::MakeData(0, Answer(m, index, 2), BV_PACKET_COMPLETE, 0, 0);
    trend.OnCommData(reinterpret_cast<LPARAM>(ev.get()), nullptr);
    // One full draw before the loop, so the image already holds the whole page and each timed pass
    // only redraws clipped parts.
    QImage img(static_cast<int>(kW * kDpr), static_cast<int>(kH * kDpr), QImage::Format_RGB32);
    img.setDevicePixelRatio(kDpr);
    {
        CDC dc;
        dc.AttachImage(&img);
        trend.Draw(&dc, CRect(0, 0, kW, kH));
        small.Draw(&dc, CRect(0, 0, kW, kH));
        dc.ReleaseDevice();
    }
    double tPage = 0, tAlone = 0;
    int filled = 0;
    double lastClip = 0;
    for (auto _ : state) {
        // Each iteration steps the market twice, so the page path and the push-alone path each
        // apply a push built after its own fresh step.
        m.Step({index}, {});
        const std::string push = m.BuildPush({index}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tPage += Seconds([&] {
            ApplyQuotePush(reinterpret_cast<const BYTE*>(push.data()), push.size());
            // Emptied before the update, so afterwards only the rects this update set are
            // non-empty.
            for (CTrendPane* p : trend.Panes())
                p->m_rcLastInvalid.SetRectEmpty();
            trend.OnQuoteUpdate(nullptr, Securities());
            small.OnQuoteUpdate(nullptr, Securities());
            // what the panes and the table invalidated, each drawn again
            std::vector<CRect> rects = small.LastFillRects();
            for (CTrendPane* p : trend.Panes())
                if (!p->m_rcLastInvalid.IsRectEmpty())
                    rects.push_back(p->m_rcLastInvalid);
            // Only the last iteration's total is kept. For example, a 210x20 table row plus a
            // 950x300 pane gives 4200 + 285000 = 289200, and overlapping rects count twice.
            lastClip = 0;
            CDC dc;
            dc.AttachImage(&img);
            for (const CRect& r : rects) {
                lastClip += static_cast<double>(r.Width()) * r.Height();
                // SaveDC and RestoreDC(-1) drop each rect's clip before the next rect, so the
                // clips don't narrow cumulatively.
                dc.SaveDC();
                dc.IntersectClipRect(&r);
                trend.Draw(&dc, r);
                small.Draw(&dc, r);
                dc.RestoreDC(-1);
            }
            dc.ReleaseDevice();
        });
        // Read outside the timing, so the page's time leaves it out.
        filled = trend.Filled();
        m.Step({index}, {});
        const std::string alone = m.BuildPush({index}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tAlone += Seconds([&] { ApplyQuotePush(reinterpret_cast<const BYTE*>(alone.data()), alone.size()); });
    }
    state.counters["minutes"] = filled;
    state.counters["clip_px"] = lastClip;
    // Summed page time over summed push-alone time for all 200 iterations; 0.8 ms against 0.1 ms
    // gives 8.
    state.counters["ratio"] = tPage / tAlone;
    FreeSecurityTables();
}
BENCHMARK(BM_PushReachesOverviewVsPushAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QGuiApplication)
