// The stock analysis page under quote pushes: a push reaching the page (the record written, the trend's
// minute moved, a tick row added, the trend, quote column and tick list drawn again) at device pixel
// ratios 1 and 2 (the argument) against the push alone; "page_ms" is the page's share of it, the
// push taken out. "ratio" is the first time over its baseline, same run.
#include "bench/OffscreenMain.h"
#include "bench/Goal.h"
#include "bench/ProgramLook.h"
#include "bench/SimTables.h"
#include "charts/DrawTickTable.h"
#include "charts/TrendChartStock.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "pages/DrawListTable.h"
#include "platform/ui/DC.h"
#include "sim/station/SimMarket.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

// The page is 1160 by 700 logical pixels, with a right column 240 wide for the quote list and the
// tick list.
constexpr int kW = 1160, kH = 700, kRight = 240;
// The trend and the tick list expect this serial, and MinuteAnswer writes it at bytes 8-9 of the
// answer.
constexpr WORD kSerial = 2;

template <class Fn>
double Seconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// These append a value's raw bytes in the machine's byte order, 2 or 4 of them.
void Put16(std::string& a, WORD v) { a.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& a, DWORD v) { a.append(reinterpret_cast<const char*>(&v), 4); }

// the 0x0401 answer of the station's tape: the opening minute, the minutes so far, the last 11 deals
std::string MinuteAnswer(sim::CSimMarket& m, int stock)
{
    const auto minutes = m.Tape().Minutes(sim::CSimMarket::StockId(stock), m.Now());
    const auto deals = m.Tape().Ticks(sim::CSimMarket::StockId(stock), m.Now(), 11);
    std::string a;
    Put16(a, 0x0401);
    a.append(6, '\0');
    Put16(a, kSerial);
    Put16(a, static_cast<WORD>(minutes.size() + 1));
    // The cumulative volume starts at the last minute's less all the deals' volumes and adds each
    // deal back. With 5000 and deals of 100 and 200, the deals carry 4800 and 5000.
    LONG cum = minutes.empty() ? 0 : minutes.back().nCumVolume;
    for (const auto& d : deals)
        cum -= d.nVolume;
    for (const auto& d : deals) {
        cum += d.nVolume;
        Put16(a, static_cast<WORD>(sim::CSimTape::MinuteIndex(m.Stocks()[static_cast<std::size_t>(stock)].abRec[0],
                                                              static_cast<std::time_t>(d.tTime))));
        Put32(a, static_cast<DWORD>(d.nPrice));
        Put32(a, static_cast<DWORD>(cum));
        Put32(a, static_cast<DWORD>(d.tTime));
        Put32(a, 0);
    }
    // Fewer than 11 deals leave a gap, so the area is zero-padded to 210 bytes and the minutes
    // always start there.
    a.resize(12 + 11 * 18, '\0');
    Put32(a, static_cast<DWORD>(minutes.empty() ? 0 : minutes.front().nOpen));
    Put32(a, 0);
    for (const auto& mi : minutes) {
        Put32(a, static_cast<DWORD>(mi.nClose));
        Put32(a, static_cast<DWORD>(mi.nCumVolume));
    }
    return a;
}

// One timed round applies a push and has the trend, tick list and quote list update and draw into
// an image at the argument's ratio. An untimed step then builds a second push, timed alone, so
// page_ms is the difference per round.
void BM_PushReachesStockPageVsPushAlone(benchmark::State& state)
{
    LoadProgramLook();
    sim::MarketConfig cfg;
    cfg.tNow = DateToTime(20261211) + 10 * 3600 + 30 * 60;
    sim::CSimMarket m(cfg);
    if (!InstallSimTables(m)) {
        state.SkipWithError("tables");
        return;
    }
    const int stock = 3;
    const BYTE* key = m.Stocks()[stock].abRec;
    // The first push is built with the flag true, where the timed ones pass false, and it is
    // applied before the panels are made.
    const std::string first = m.BuildPush({stock}, {true}, {}, {}, static_cast<DWORD>(m.Now()));
    ApplyQuotePush(reinterpret_cast<const BYTE*>(first.data()), first.size());
    // the page's panels where the page places them
    CTrendChartStock trend(CRect(0, 0, kW - kRight, kH), bvtest::ProgramBundle(), nullptr, key);
    // The quote list spans y 52 to 436 (20 rows of 19 plus 4), and the tick list fills 436 to 700.
    CDrawListTable list(CRect(kW - kRight, 52, kW, 52 + 20 * 19 + 4));
    CDrawTickTable ticks(CRect(kW - kRight, 52 + 20 * 19 + 4, kW, kH));
    list.ServeFrom(bvtest::ProgramBundle());
    ticks.ServeFrom(bvtest::ProgramBundle());
    list.SetRows(key, 1, nullptr);
    ticks.SetRows(key, 1, nullptr);
    trend.SetRequestSerial(kSerial);
    ticks.SetRequestSerial(kSerial);
    const std::string answer = MinuteAnswer(m, stock);
    // Both panels take the same answer, matched by the serial set just above.
    trend.OnAnswer(reinterpret_cast<const BYTE*>(answer.data()), answer.size(), nullptr);
    ticks.OnAnswer(reinterpret_cast<const BYTE*>(answer.data()), answer.size(), nullptr);
    const qreal ratio = static_cast<qreal>(state.range(0));
    // The image is 1160x700 pixels at ratio 1 and 2320x1400 at ratio 2, while the panels draw in
    // logical coordinates.
    QImage img(static_cast<int>(kW * ratio), static_cast<int>(kH * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    double tPage = 0, tAlone = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        // Each push comes 7 seconds after the last, two per round, so 100 rounds cover about 23
        // minutes and the trend's minute moves.
        m.SetNow(m.Now() + 7);
        m.Step({stock}, {});
        const std::string push = m.BuildPush({stock}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tPage += Seconds([&] {
            ApplyQuotePush(reinterpret_cast<const BYTE*>(push.data()), push.size());
            trend.OnQuoteUpdate(nullptr, Securities());
            ticks.OnQuoteUpdate(nullptr, Securities());
            list.OnQuoteUpdate(nullptr, Securities());
            // The device context is made and attached inside the timed part, as each push's
            // drawing would do.
            CDC dc;
            dc.AttachImage(&img);
            const CRect all(0, 0, kW, kH);
            trend.Draw(&dc, all);
            list.Draw(&dc, all);
            ticks.Draw(&dc, all);
            dc.ReleaseDevice();
        });
        rows += ticks.Rows().size();
        m.SetNow(m.Now() + 7);
        m.Step({stock}, {});
        const std::string alone = m.BuildPush({stock}, {false}, {}, {}, static_cast<DWORD>(m.Now()));
        tAlone += Seconds([&] { ApplyQuotePush(reinterpret_cast<const BYTE*>(alone.data()), alone.size()); });
    }
    state.counters["minutes"] = trend.Filled();
    state.counters["tick_rows"] = static_cast<double>(ticks.Rows().size());
    state.counters["page_ms"] = (tPage - tAlone) * 1e3 / static_cast<double>(state.iterations());
    ReportRatio(state, "ratio", tPage / tAlone);
    FreeSecurityTables();
}
// A fixed 100 rounds gives both ratios the same pushes and the same span of minutes.
BENCHMARK(BM_PushReachesStockPageVsPushAlone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QGuiApplication)
