// A second thread appends orders and fills, changes statuses and removes refused orders, as the
// CTP thread does, while the main thread reads, cancels and runs the monitor (run under ASan).
#include "support/TradeFakes.h"
#include "trading/CtpRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace tfake;

TEST(Concurrency, SecondThreadAppendsWhileMainReadsAndCancels)
{
    Desk d;
    d.core.m_set.nOrderReserve = 8; // many reallocations of the order table
    int c = d.market.Add('1', "m2405");
    d.AddAccount(9, true);
    d.market.Quote(c, 100, 99, 101);
    const TRADEORDER proto = d.Order(c, 9, 0, 100, 1);
    // a few stops that never fire, so the monitor walks the tables too
    d.AddIdleStops(proto, 20);

    constexpr int N = 3000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int k = 0; k < N; ++k) {
            {
                auto tOrd = d.core.m_t.LockOrders();
                std::size_t i = d.core.NewOrderRecord();
                TRADEORDER& o = tOrd->m_arrOrder[i];
                o = proto;
                o.dwOrderNo = static_cast<DWORD>(k + 1);
                o.nVolume = 1 + k % 5;
                o.cStatus = 'a';
                std::size_t half = static_cast<std::size_t>(k) / 2;
                if (half < tOrd->m_arrOrder.GetSize())
                    tOrd->m_arrOrder[half].cStatus = 'p';
            }
            if (k % 7 == 0) {
                // an order the API refuses leaves the table
                auto tOrd = d.core.m_t.LockOrders();
                std::size_t i = d.core.NewOrderRecord();
                tOrd->m_arrOrder[i] = proto;
                tOrd->m_arrOrder[i].cExchange = 'Z';
                d.core.SendOrder(i);
            }
            {
                auto tFill = d.core.m_t.LockFills();
                TRADEDEAL x = ZeroRecord<TRADEDEAL>();
                x.dwFillNo = static_cast<DWORD>(k + 1);
                x.nVolume = 1;
                tFill->m_arrDeal.Add(x);
            }
        }
        done = true;
    });

    unsigned seed = 1;
    int cancels = 0;
    while (!done) {
        std::size_t n;
        {
            auto tOrd = d.core.m_t.LockOrders();
            n = tOrd->m_arrOrder.GetSize();
            // the records read here are whole
            for (std::size_t i = 0; i < n; ++i) {
                const TRADEORDER& o = tOrd->m_arrOrder[i];
                if (o.cExchange == '1') {
                    ASSERT_EQ(+o.nVolume, 1 + static_cast<int>((o.dwOrderNo - 1) % 5));
                }
            }
        }
        if (n) {
            seed = seed * 1103515245 + 12345;
            d.core.CancelOrder(d.KeyAt((seed >> 8) % n), true);
            ++cancels;
        }
        d.core.OnQuotePush();
        LONG l, s, lt, st;
        d.core.GetPositionVolumes(0, proto.key, l, s, lt, st);
    }
    worker.join();

    EXPECT_EQ(d.core.m_t.LockFills()->m_arrDeal.GetSize(), static_cast<std::size_t>(N));
    {
        auto tOrd = d.core.m_t.LockOrders();
        ASSERT_EQ(tOrd->m_arrOrder.GetSize(), static_cast<std::size_t>(N));
        for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
            ASSERT_EQ(+tOrd->m_arrOrder[i].dwOrderNo, i + 1);
    }
    EXPECT_GT(cancels, 0);
    // every cancel went out for a whole record
    for (const TRADEORDER& o : d.ctp.cancelled)
        EXPECT_EQ(+o.nVolume, 1 + static_cast<int>((o.dwOrderNo - 1) % 5));
}

// The CTP thread finishes an order with a stop-loss while the GUI thread removes a refused order
// in front of it: the stop record is made for the filled order, never for the one that moved into
// its place (run under ThreadSanitizer and AddressSanitizer).
TEST(Concurrency, FilledOrdersStopStaysWithThatOrderWhileOrdersAreRemoved)
{
    Desk d;
    int c = d.market.Add('1', "m2405");
    d.AddAccount(9, true, "10001");
    CCtpRows rows(d.core);
    constexpr int kRounds = 3000;
    int wrong = 0, missing = 0;
    for (int r = 0; r < kRounds; ++r) {
        const DWORD targetNo = 1000 + static_cast<DWORD>(r);
        {
            auto tOrd = d.core.m_t.LockOrders();
            tOrd->m_arrOrder.RemoveAll();
            tOrd->m_arrTrigger.RemoveAll();
            TRADEORDER refused = d.Order(c, 9, 0, 3000, 1);
            refused.cExchange = 'Z';
            tOrd->m_arrOrder.Add(refused);
            for (DWORD no : {targetNo, targetNo + 500000}) {
                TRADEORDER o = d.Order(c, 9, 0, 3000, 2);
                o.dwOrderNo = no;
                o.dwRef = no;
                o.nFilled = 2;
                o.nWorking = 0;
                o.cStatus = OrderStatus::Filled;
                o.bCond = CF_STOPLOSS;
                o.dStopLoss = 2900;
                tOrd->m_arrOrder.Add(o);
            }
        }
        {
            auto tFill = d.core.m_t.LockFills();
            tFill->m_arrDeal.RemoveAll();
        }
        CThostFtdcTradeField f{};
        std::strcpy(f.InstrumentID, "m2405");
        std::strcpy(f.ExchangeID, "DCE");
        std::snprintf(f.TradeID, sizeof f.TradeID, "%u", static_cast<unsigned>(r + 1));
        std::snprintf(f.OrderLocalID, sizeof f.OrderLocalID, "%u", static_cast<unsigned>(targetNo));
        std::snprintf(f.OrderRef, sizeof f.OrderRef, "%u", static_cast<unsigned>(targetNo));
        f.Direction = THOST_FTDC_D_Buy;
        f.OffsetFlag = '0';
        f.Price = 3000;
        f.Volume = 2;
        f.SequenceNo = r + 1;

        std::atomic<bool> go{false};
        std::thread gui([&] {
            while (!go)
                std::this_thread::yield();
            d.core.RemoveFailedOrder(0, std::string());
        });
        go = true;
        rows.OnCtpTrade(0, "10001", f, 0xFFFF);
        gui.join();

        auto tOrd = d.core.m_t.LockOrders();
        auto& t = tOrd->m_arrTrigger;
        if (t.GetSize() != 1)
            ++missing;
        else if (t[0].o.dwOrderNo != targetNo)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(missing, 0);
}
