// The deal pages' two loads: a 5,000-deal day filled into the deal page (the answer read, the shown page
// written), as a ratio to copying the records; and 1,000 big deals appended to the big-order list while
// it follows the end, as a ratio to appending the same records alone. The two sides alternate.
#include "bench/Goal.h"
#include "bench/ProgramLook.h"
#include "InitPackets.h"
#include "market/StockTables.h"
#include "platform/ui/AppFrame.h"
#include "quotes/DadanView.h"
#include "quotes/StockDealTablePageView.h"

#include <QApplication>

#include "bench/OffscreenMain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The day's deal count and the big deals per pushed packet; both size their packets' headers as
// well as their loops.
constexpr int DEALS = 5000;
constexpr int BIG = 1000;

// Installs 50 shares coded 600000 to 600049, so Securities() holds the records both benches read;
// the deal table takes its first one.
void InstallShares()
{
    std::vector<bvtest::StockSeed> seeds;
    for (int i = 0; i < 50; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", 600000 + i);
        seeds.push_back({0x11, code, "测试股票", static_cast<WORD>(i), 2000 + i});
    }
    bvtest::InstallStockPacket(bvtest::StockInitPacket(seeds, 50, 0));
}

// a day of deals: prices walking around 20.00, a growing cumulative volume
std::string DealDay()
{
    // A 12-byte header with the packet type at offset 0 and the record count at offset 10; each
    // deal then appends 18 bytes.
    std::string a(12, '\0');
    const WORD type = 0x0201, n = DEALS;
    std::memcpy(&a[0], &type, 2);
    std::memcpy(&a[10], &n, 2);
    uint32_t cum = 0;
    for (int i = 0; i < DEALS; ++i) {
        // Minutes spread the day over 1 to 240: deal 0 falls on 1 and deal 4999 on 1 +
        // 4999*240/5000 = 240; every third deal carries 0x4000, the others 0x2000.
        const WORD minute = static_cast<WORD>(1 + i * 240 / DEALS) | (i % 3 == 0 ? 0x4000 : 0x2000);
        // Prices stay within 1980 to 2020; deal 1 gives 7919 % 41 = 6, so 1986, with bid 1985 and
        // ask 1987.
        const int32_t price = 2000 + (i * 7919) % 41 - 20, bid = price - 1, ask = price + 1;
        // Each deal adds 100 to 3000, so the day ends at 7,740,000, well inside 32 bits.
        cum += static_cast<uint32_t>(100 * (1 + i % 30));
        a.append(reinterpret_cast<const char*>(&minute), 2);
        a.append(reinterpret_cast<const char*>(&price), 4);
        a.append(reinterpret_cast<const char*>(&cum), 4);
        a.append(reinterpret_cast<const char*>(&bid), 4);
        a.append(reinterpret_cast<const char*>(&ask), 4);
    }
    return a;
}

void BM_DealDayFilledVsCopy(benchmark::State& state)
{
    LoadProgramLook();
    InstallShares();
    const std::string day = DealDay();
    const STOCKCODE* rec = &Securities().pStockCode[0];
    CStockDealTable table;
    table.ServeFrom(bvtest::ProgramBundle());
    // The table is given its 1600x900 area before Setup and again through MoveTo, so a fill lays
    // out rows over the whole page.
    table.m_position = CRect(0, 0, 1600, 900);
    table.Setup({"时间", "成交价", "涨跌值", "买入价", "卖出价", "现量"}, rec, 0x0201, nullptr);
    table.MoveTo(CRect(0, 0, 1600, 900), nullptr);
    std::vector<char> copy;
    double ours = 0, base = 0;
    // Each turn times the fill, then a plain copy of the same records past the 12-byte header;
    // both sums run over all turns, so the ratio compares their totals.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        table.Fill(reinterpret_cast<const BYTE*>(day.data()), day.size(), nullptr);
        const auto t1 = Clock::now();
        copy.assign(day.begin() + 12, day.end());
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    // With no measured copy time the ratio reports 0 instead of dividing by zero.
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0);
    state.counters["rows_shown"] = table.RowCount();
    state.counters["us_per_fill"] = ours * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DealDayFilledVsCopy)->Unit(benchmark::kMicrosecond);

// 1,000 big deals over the 50 shares, as the station pushes them
std::string BigDeals(int round)
{
    std::string a(12, '\0');
    const WORD type = 0x0011, n = BIG;
    std::memcpy(&a[0], &type, 2);
    std::memcpy(&a[10], &n, 2);
    for (int i = 0; i < BIG; ++i) {
        // Deals cycle over the 50 shares, starting one share later each round; bars run 1 to 240.
        const WORD number = static_cast<WORD>((i + round) % 50), bar = static_cast<WORD>(1 + i % 240);
        const int32_t price = 2000 + i % 50;
        const float hands = static_cast<float>(500 + i % 700);
        const BYTE flags = i % 2 ? 0x20 : 0x10;
        a.append(reinterpret_cast<const char*>(&number), 2);
        a.append(reinterpret_cast<const char*>(&bar), 2);
        a.append(reinterpret_cast<const char*>(&price), 4);
        a.append(reinterpret_cast<const char*>(&hands), 4);
        a.append(reinterpret_cast<const char*>(&flags), 1);
    }
    return a;
}

// The frame is a member of this struct, so its auto-delete is off and the destructor only destroys
// its window; the page is created as the frame's first pane before the layout and the initial
// update.
struct BigOrderWindow {
    CFrameWnd frame;
    CDadanView* page = new CDadanView;
    BigOrderWindow()
    {
        frame.m_bAutoDelete = false;
        frame.Create(nullptr, "大单", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 700));
        page->GiveServices(bvtest::ProgramBundle());
        page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST);
        frame.RecalcLayout();
        frame.ShowWindow(SW_SHOW);
        page->OnInitialUpdate();
    }
    ~BigOrderWindow() { frame.DestroyWindow(); }
};

// The fields of one 13-byte big-deal record; the struct may be padded, so records are read field
// by field.
struct Record {
    WORD wNumber, wBar;
    int32_t nPrice;
    float fVolume;
    BYTE bFlags;
};

void BM_BigDealsFollowedVsAppend(benchmark::State& state)
{
    LoadProgramLook();
    InstallShares();
    BigOrderWindow w;
    std::vector<Record> records;
    double ours = 0, base = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string packet = BigDeals(++round);
        // a list of a day's size, followed at its end
        if (w.page->Grid().GetRowCount() > 20 * BIG) {
            state.PauseTiming();
            w.page->Grid().SetRowCount(1);
            records.clear();
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        w.page->OnBigDeals(packet);
        const auto t1 = Clock::now();
        // Walks the packet's records from the last to the first: record 999 starts at 12 + 13*999
        // = 12999 and ends at 13011, the packet's last byte.
        for (int i = BIG - 1; i >= 0; --i) {
            const char* p = packet.data() + 12 + 13 * i;
            Record r;
            std::memcpy(&r.wNumber, p, 2);
            std::memcpy(&r.wBar, p + 2, 2);
            std::memcpy(&r.nPrice, p + 4, 4);
            std::memcpy(&r.fVolume, p + 8, 4);
            r.bFlags = static_cast<BYTE>(p[12]);
            records.push_back(r);
        }
        benchmark::DoNotOptimize(records.data());
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    ReportRatio(state, "ratio", base > 0 ? ours / base : 0);
    // Our microseconds per 1,000-deal packet, averaged over the iterations.
    state.counters["us_per_1000"] = ours * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BigDealsFollowedVsAppend)->Unit(benchmark::kMicrosecond);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QApplication)
