// Refill of the orders page of the trade information panel from a day's 300, 3,000 and 30,000 orders
// (records copied under the lock, every cell of every row formatted and bounded, rows rewritten in
// place), against the least a page of the same 21 columns must do: the same records copied under the
// lock and every one of their 21 cells formatted by hand into text kept from the last refill (numbers
// and prices printed with std::to_chars and integer arithmetic, times of day from the zone's offset,
// words and names copied).
// Counters: "refills_per_s" and "ratio" = refill time / hand-formatting time (goal 2 at every size, so
// the refill grows linearly with the orders). Measured at the goal's edge, 1.95-2.10 at every size on
// two machines (quiet); three runs back to back at load 1.5-2, 1.94-2.06 with a colour byte and a
// length for every cell of a row, 1.96-2.12 with the coloured cells listed and the cells' ends. The
// refill's surplus is packing each row's texts into its one block (INFOROW::Assign 10 % of both sides'
// samples) where the hand side formats into strings it keeps; the copies (memmove 22 %) and the
// strings' replace (16 %) are both sides'.
// The list window as the bar drives it, at the same sizes: "one_change_ms", the refill after one order
// changed (goal 1 ms at every size: only what changed is redone); at 30,000 orders "switch_ms", a
// refill with nothing changed, as when the user comes back to the page (goal 16.7 ms, one frame), and
// "first_show_ms", the process's first fill of a new list window (goal 50 ms; "own_ms" is the same
// less what its fresh pages cost the system); a new order at
// 30,000 orders ("new_order_ms", goal 1 ms, and "change_ratio" to a status change, goal 1.5).
// Measured before (8 cores shared with other builds, load 35-40, three runs): with a kept copy of every
// order record compared byte for byte on each refill, new_order_ms 1.57 / 2.36 / 3.05 and size_ratio
// 15.6 / 15.6 / 25.1; with a fingerprint of every record read on each refill, 0.86 / 1.14 / 1.54 and
// 18.2 / 25.1 / 32.7. A refill now learns which records may have changed from the order table's change
// log (the table's writers note each record they touch; a removal, a reload or a write through the raw
// array starts the log over) and fingerprints only those and the new ones; the trading core's look for
// stale cancel holds reads the same log. scripts/bench, min / median / max of three, the two trees run
// back to back at load 1.5-2: reading every record, new_order_ms 0.59 / 0.67 / 0.94, size_ratio 26.8 /
// 28.9 / 34.7, one_change_ms at 30,000 0.50 / 0.55 / 0.78, switch_ms 0.47 / 0.57 / 0.78; from the log,
// 0.27 / 0.42 / 0.46, 28.1 / 29.1 / 31.4, 0.20 / 0.31 / 0.33 and 0.19 / 0.30 / 0.31 (the new order at
// 300, small_ms, 0.008-0.016 ms where it took 0.017-0.032). Stated limit: a refill still costs some
// 30 times more at 30,000 orders than at 300, as every shown order is listed on every refill and both
// sizes got cheaper alike. perf of the new order's refill at 30,000 (load 9): the page's pass over
// every record's kept facts, with the pass that picks the records to copy, 45 % of its samples; the
// list's move of its rows for a row at the top 24 % (34 % the list in all); the list window's pass
// over its rows and the grid's 16 %. The reads of every record (32 % before) and the core's pass over
// the orders for stale cancel holds (8 %) are gone. A refill that costs only what changed needs a page
// that names only its changed and new rows, which the list and its window do not take.
#include "bench/Goal.h"
#include "tests/trading/support/TradeCoreAccess.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/TradeInfoRows.h"
#include "trading/ui/TradeInfoDlg.h"
#include "bench/OffscreenMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// The local time's offset from UTC, taken once: the market's zone keeps no summer time, so a demanding
// hand loop converts a moment with integer arithmetic rather than calling the C library per cell.
long LocalOffsetSeconds()
{
    const std::time_t t = 1700000000;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// the 21 cells of one row formatted by hand: integers and prices with std::to_chars and integer
// arithmetic, times of day from the moment and the zone's offset
void HandRow(const TRADEORDER& o, const TRADEACCOUNT& a, const std::string& broker, long offset,
             std::array<std::string, 21>& row)
{
    char buf[64];
    auto put = [&](int c, const char* s) { row[static_cast<std::size_t>(c)].assign(s); };
    auto putn = [&](int c, const char* end) {
        row[static_cast<std::size_t>(c)].assign(buf, static_cast<std::size_t>(end - buf));
    };
    auto num = [&](int c, long long v) { putn(c, std::to_chars(buf, buf + sizeof buf, v).ptr); };
    auto price = [&](int c, double v) {
        const long long cents = std::llround(v * 100);
        const long long whole = cents / 100, frac = cents < 0 ? -(cents % 100) : cents % 100;
        char* p = buf;
        if (cents < 0 && whole == 0)
            *p++ = '-';
        p = std::to_chars(p, buf + sizeof buf, whole).ptr;
        *p++ = '.';
        *p++ = static_cast<char>('0' + frac / 10);
        *p++ = static_cast<char>('0' + frac % 10);
        putn(c, p);
    };
    auto time = [&](int c, DWORD t) {
        const long s = static_cast<long>((static_cast<long long>(t) + offset) % 86400);
        const long h = s / 3600, m = s / 60 % 60, sec = s % 60;
        const char text[8] = {static_cast<char>('0' + h / 10),   static_cast<char>('0' + h % 10),  ':',
                              static_cast<char>('0' + m / 10),   static_cast<char>('0' + m % 10),  ':',
                              static_cast<char>('0' + sec / 10), static_cast<char>('0' + sec % 10)};
        row[static_cast<std::size_t>(c)].assign(text, sizeof text);
    };
    num(0, o.dwOrderNo);
    row[1].assign(o.szCode, strnlen(o.szCode, sizeof o.szCode));
    put(2, "已成交");
    put(3, o.IsSell() ? "卖" : "买");
    put(4, "开仓");
    price(5, o.dPrice);
    num(6, o.nVolume);
    num(7, o.nFilled);
    price(8, o.dFillPrice);
    num(9, o.dwBatch);
    time(10, o.dwTime);
    price(11, o.dStopLoss);
    price(12, o.dTakeProfit);
    price(13, o.dTrail);
    time(14, static_cast<DWORD>(o.nCancelTime));
    put(15, "投");
    put(16, "");
    num(17, o.dwExchOrderNo);
    row[18].assign(a.szInvestor, strnlen(a.szInvestor, sizeof a.szInvestor));
    row[19].assign(a.szName, strnlen(a.szName, sizeof a.szName));
    row[20] = broker;
}

// the desk of n orders of one account in one contract and the panel's context
struct OrdersDesk {
    tfake::Desk d;
    INFOCONTEXT ctx;
    int contract = 0, orders = 0;
    explicit OrdersDesk(int n)
    {
        contract = d.market.Add('0', "cu2405", 10, 5);
        d.AddAccount(9, true, "10001");
        for (int i = 0; i < n; ++i)
            PutOrder();
        ctx.brokerNames = {"模拟期货"};
    }
    // the day's next order
    void PutOrder()
    {
        const int i = orders++;
        TRADEORDER o = d.Order(contract, 9, static_cast<BYTE>(i % 4), 68000 + i, 1 + i % 7);
        o.dwOrderNo = static_cast<DWORD>(i + 1);
        o.cStatus = "acpdj"[i % 5];
        o.dwTime = 1700000000 + static_cast<DWORD>(i);
        o.nCancelTime = i % 5 == 3 ? 1700000100 + i : 0;
        d.Put(o);
    }
    INFOPAGE Page() { return BuildInfoPage(d.core, d.market, IP_ORDERS, ctx); }
};

void BM_OrdersPageRefill(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    OrdersDesk desk(n);
    tfake::Desk& d = desk.d;
    const INFOCONTEXT& ctx = desk.ctx;
    CInfoList list;
    std::vector<TRADEORDER> copy;
    std::vector<std::array<std::string, 21>> hand;
    TRADEACCOUNT acc{};
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        acc = tAcc->m_arrAccount[0];
    }
    const long offset = LocalOffsetSeconds();
    // one untimed round of each side: both then rewrite rows and texts kept from the last refill
    list.Fill(desk.Page());
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        copy.assign(std::as_const(tOrd->m_arrOrder).GetData(),
                    std::as_const(tOrd->m_arrOrder).GetData() + tOrd->m_arrOrder.GetSize());
    }
    hand.resize(copy.size());
    for (std::size_t i = 0; i < copy.size(); ++i)
        HandRow(copy[i], acc, ctx.brokerNames[0], offset, hand[i]);
    double refillSec = 0, handSec = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        list.Fill(desk.Page());
        auto t1 = Clock::now();
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            copy.assign(std::as_const(tOrd->m_arrOrder).GetData(),
                        std::as_const(tOrd->m_arrOrder).GetData() + tOrd->m_arrOrder.GetSize());
        }
        hand.resize(copy.size());
        for (std::size_t i = 0; i < copy.size(); ++i)
            HandRow(copy[i], acc, ctx.brokerNames[0], offset, hand[i]);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(list.GetRowCount());
        benchmark::DoNotOptimize(hand.data());
        refillSec += std::chrono::duration<double>(t1 - t0).count();
        handSec += std::chrono::duration<double>(t2 - t1).count();
    }
    if (list.GetRowCount() != static_cast<std::size_t>(n))
        state.SkipWithError("the page left orders out");
    state.counters["refills_per_s"] = refillSec > 0 ? static_cast<double>(state.iterations()) / refillSec : 0;
    ReportRatio(state, "ratio", handSec > 0 ? refillSec / handSec : 0, 2);
}
BENCHMARK(BM_OrdersPageRefill)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// the bar's refill of a list window from the tables
void Refill(CTradeInfoDlg& list, OrdersDesk& desk) { list.Refill(desk.d.core, desk.d.market, IP_ORDERS, desk.ctx); }

void BM_OrdersListAfterOneChange(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    OrdersDesk desk(n);
    CInfoColumnMemory memory;
    CTradeInfoDlg list(nullptr, 1, memory);
    Refill(list, desk);
    double sec = 0;
    char status = 0;
    for (auto _ : state) {
        // one order in the middle changes its status back and forth
        status = status == 'a' ? 'c' : 'a';
        {
            auto tOrd = TablesOf(desk.d.core).LockOrders();
            tOrd->m_arrOrder[static_cast<std::size_t>(n / 2)].cStatus = status;
        }
        sec += TimedSeconds([&] { Refill(list, desk); });
    }
    if (list.RowCount() != n || list.Cell(n - 1 - n / 2, 2) != OrderStatusWord(status).pszWord)
        state.SkipWithError("the list did not show the change");
    ReportRatio(state, "one_change_ms", sec * 1000 / static_cast<double>(state.iterations()), 1);
}
BENCHMARK(BM_OrdersListAfterOneChange)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// A new order reaching a list of 30,000 orders against an order changing its status on the same list
// (each refill by the bar after the tables changed, the two taking turns), and against a new order
// reaching a list of 300. "new_order_ms" is the new order's refill at 30,000 (goal 1 ms, as for a
// changed order); "change_ratio" the new order's refill over the status change's (goal 1.5: a new
// order goes in at the top and costs what a changed order costs, not a move of every row);
// "size_ratio", for reading, the new order at 30,000 over the new order at 300.
void BM_OrdersListAfterNewOrder(benchmark::State& state)
{
    OrdersDesk small(300), large(30000);
    CInfoColumnMemory memory;
    CTradeInfoDlg listSmall(nullptr, 1, memory), listLarge(nullptr, 1, memory);
    Refill(listSmall, small);
    Refill(listLarge, large);
    double tSmall = 0, tLarge = 0, tChange = 0;
    char status = 0;
    for (auto _ : state) {
        small.PutOrder();
        large.PutOrder();
        tSmall += TimedSeconds([&] { Refill(listSmall, small); });
        tLarge += TimedSeconds([&] { Refill(listLarge, large); });
        status = status == 'a' ? 'c' : 'a';
        {
            auto tOrd = TablesOf(large.d.core).LockOrders();
            tOrd->m_arrOrder[static_cast<std::size_t>(large.orders / 2)].cStatus = status;
        }
        tChange += TimedSeconds([&] { Refill(listLarge, large); });
    }
    // the newest order is the list's first row
    if (listLarge.RowCount() != large.orders || listLarge.Cell(0, 0) != std::to_string(large.orders) ||
        listSmall.RowCount() != small.orders || listSmall.Cell(0, 0) != std::to_string(small.orders))
        state.SkipWithError("the list did not show the new orders at the top");
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = tSmall * 1000 / n;
    state.counters["change_ms"] = tChange * 1000 / n;
    ReportRatio(state, "new_order_ms", tLarge * 1000 / n, 1);
    ReportRatio(state, "change_ratio", tChange > 0 ? tLarge / tChange : 0, 1.5);
    ReportRatio(state, "size_ratio", tSmall > 0 ? tLarge / tSmall : 0);
}
BENCHMARK(BM_OrdersListAfterNewOrder)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_OrdersListSwitch(benchmark::State& state)
{
    OrdersDesk desk(30000);
    CInfoColumnMemory memory;
    CTradeInfoDlg list(nullptr, 1, memory);
    Refill(list, desk);
    double sec = 0;
    for (auto _ : state)
        sec += TimedSeconds([&] { Refill(list, desk); });
    if (list.RowCount() != 30000)
        state.SkipWithError("the list left orders out");
    ReportRatio(state, "switch_ms", sec * 1000 / static_cast<double>(state.iterations()), 16.7);
}
BENCHMARK(BM_OrdersListSwitch)->Unit(benchmark::kMillisecond);

// The minor page faults the process has taken so far
long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The least a first show of that many fresh pages costs on this machine: as many pages mapped from
// the system and each written once (seconds)
double FreshPagesSeconds(long pages)
{
    const std::size_t bytes = static_cast<std::size_t>(std::max(pages, 1L)) * 4096;
    return TimedSeconds([&] {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        auto* b = static_cast<volatile char*>(p);
        for (std::size_t at = 0; at < bytes; at += 4096)
            b[at] = 1;
        munmap(p, bytes);
    });
}

// The process's first show of a long list, timed once: its memory is taken from the system as a first
// show's is, not reused from a list shown before (what the process pays once for any list, Qt's fonts
// and styles, is paid by a small list shown untimed before). Every page the show takes is fresh, and on
// a virtual machine a page's first write costs tens of microseconds (20-30 us on this one, 60+ under
// load), so the show's time is mostly the memory it touches. The grid keeps no texts of its own for
// the rows (it reads them from the list when it draws) and a row keeps its cells packed in one block:
// the show takes about 1,630 fresh pages (222 bytes an order: a row lists only its coloured cells and
// where each cell ends, one byte each while its texts take at most 255 bytes; 1,880 pages, 257 bytes,
// with a colour byte and a two-byte length for every cell; 3,300 pages, 450 bytes, when the list kept a
// copy of every order record to compare the next refill with, and 13,600 pages, 1.8 KB an order, when
// the grid and the rows kept a string per cell). Of those about 1,050 are the rows' packed texts; the
// rest the rows' array, keys, stamps, each record's fingerprint and facts and the grid's row records
// (the refill copies the records a run of 1,024 at a time into storage the thread keeps). So the show
// is timed against the same number of fresh pages mapped and written once in the same run
// ("fresh_pages_ms"): "first_show_ms", what the user waits, is to be within 50 ms, which these pages
// alone come near or exceed on a loaded machine (3,300 took 80-90 ms unloaded). At load 35-40, three
// runs: first_show_ms 325 / 386 / 390 with the copy kept (fresh_pages_ms 219-344), 84 / 186 / 196
// without (fresh_pages_ms 39-115). Six runs each of the two trees in turn at load 1.6: 37.8-59.0 ms
// (median 48.5; fresh_pages_ms 21-30, own_ms 17-29) with a colour and a length for every cell, 35.0-52.0
// ms (median 36; fresh_pages_ms 19-26, own_ms 16-26) now. perf of the show before (load 9): formatting
// the rows 42 % of its samples, most of it the packing of their texts into fresh memory (page faults
// 23 % of the show); the list window's fitting of its columns 22 %, of which reading a cell through
// the lengths before it 11 % (a cell is now read at once).
// "own_ms", the show less what its fresh pages cost the system, is for reading (the program's own
// share). "faults" counts the show's minor page faults and "bytes_per_row" the memory they are per
// order shown (goal 600: it does not depend on the machine's load).
void BM_OrdersListFirstShow(benchmark::State& state)
{
    OrdersDesk desk(30000);
    CInfoColumnMemory memory;
    {
        OrdersDesk few(30);
        CTradeInfoDlg list(nullptr, 1, memory);
        Refill(list, few);
    }
    double sec = 0, fresh = 0;
    long faults = 0;
    int rows = 0;
    for (auto _ : state) {
        // the benchmarks run before this one in the process left their freed memory with the allocator:
        // given back to the system, the show takes fresh pages as a process's first show does (without
        // it, after the other benchmarks, the show took no fresh page at all)
        malloc_trim(0);
        const long f0 = MinorFaults();
        sec += TimedSeconds([&] {
            CTradeInfoDlg list(nullptr, 1, memory);
            Refill(list, desk);
            rows = list.RowCount();
        });
        const long taken = MinorFaults() - f0;
        faults += taken;
        // twice, the mean taken: one touch of fresh pages on a loaded machine varies by a third
        fresh += (FreshPagesSeconds(taken) + FreshPagesSeconds(taken)) / 2;
    }
    if (rows != 30000)
        state.SkipWithError("the list left orders out");
    const double n = static_cast<double>(state.iterations());
    state.counters["faults"] = static_cast<double>(faults) / n;
    ReportRatio(state, "bytes_per_row", static_cast<double>(faults) * 4096 / n / 30000, 600);
    state.counters["fresh_pages_ms"] = fresh * 1000 / n;
    ReportRatio(state, "first_show_ms", sec * 1000 / n, 50);
    ReportRatio(state, "own_ms", (sec - fresh) * 1000 / n);
}
BENCHMARK(BM_OrdersListFirstShow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BV_OFFSCREEN_BENCH_MAIN(QApplication)
