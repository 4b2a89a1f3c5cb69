// A second thread appends orders and fills, changes statuses and removes refused orders, as the
// CTP thread does, while the main thread reads, cancels and runs the monitor (run under ASan).
#include "support/TradeFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tfake;

TEST(Concurrency, SecondThreadAppendsWhileMainReadsAndCancels)
{
    Desk d;
    d.core.m_set.nOrderReserve = 8;  // many reallocations of the order table
    int c = d.market.Add('1', "m2405");
    d.AddAccount(9, true);
    d.market.Quote(c, 100, 99, 101);
    const TRADEORDER proto = d.Order(c, 9, 0, 100, 1);
    {
        // a few stops that never fire, so the monitor walks the tables too
        TradeLock lk(d.core.m_t.m_mtxOrder);
        for (int k = 0; k < 20; ++k) {
            TRIGGERORDER t = NewTriggerOrder();
            t.o = proto;
            t.o.bCond = CF_STOPLOSS;
            t.o.dStopLoss = 1;
            t.bState = TS_WATCHING;
            d.core.m_t.m_arrTrigger.Add(t);
        }
    }

    constexpr int N = 3000;
    std::atomic<bool> done {false};
    std::thread worker([&] {
        for (int k = 0; k < N; ++k) {
            {
                TradeLock lk(d.core.m_t.m_mtxOrder);
                std::size_t i = d.core.NewOrderRecord();
                TRADEORDER& o = d.core.m_t.m_arrOrder[i];
                o = proto;
                o.dwOrderNo = static_cast<DWORD>(k + 1);
                o.nVolume = 1 + k % 5;
                o.cStatus = 'a';
                std::size_t half = static_cast<std::size_t>(k) / 2;
                if (half < d.core.m_t.m_arrOrder.GetSize())
                    d.core.m_t.m_arrOrder[half].cStatus = 'p';
            }
            if (k % 7 == 0) {
                // an order the API refuses leaves the table
                TradeLock lk(d.core.m_t.m_mtxOrder);
                std::size_t i = d.core.NewOrderRecord();
                d.core.m_t.m_arrOrder[i] = proto;
                d.core.m_t.m_arrOrder[i].cExchange = 'Z';
                d.core.SendOrder(i);
            }
            {
                TradeLock lkt(d.core.m_t.m_mtxTrade);
                TRADEDEAL x = ZeroRecord<TRADEDEAL>();
                x.dwFillNo = static_cast<DWORD>(k + 1);
                x.nVolume = 1;
                d.core.m_t.m_arrDeal.Add(x);
            }
        }
        done = true;
    });

    unsigned seed = 1;
    int cancels = 0;
    while (!done) {
        std::size_t n;
        {
            TradeLock lk(d.core.m_t.m_mtxOrder);
            n = d.core.m_t.m_arrOrder.GetSize();
            // the records read here are whole
            for (std::size_t i = 0; i < n; ++i) {
                const TRADEORDER& o = d.core.m_t.m_arrOrder[i];
                if (o.cExchange == '1') {
                    ASSERT_EQ(+o.nVolume, 1 + static_cast<int>((o.dwOrderNo - 1) % 5));
                }
            }
        }
        if (n) {
            seed = seed * 1103515245 + 12345;
            d.core.CancelOrder((seed >> 8) % n, true);
            ++cancels;
        }
        d.core.OnQuotePush();
        LONG l, s, lt, st;
        d.core.GetPositionVolumes(0, proto.key, l, s, lt, st);
    }
    worker.join();

    TradeLock lk(d.core.m_t.m_mtxOrder);
    ASSERT_EQ(d.core.m_t.m_arrOrder.GetSize(), static_cast<std::size_t>(N));
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        ASSERT_EQ(+d.core.m_t.m_arrOrder[i].dwOrderNo, i + 1);
    EXPECT_EQ(d.core.m_t.m_arrDeal.GetSize(), static_cast<std::size_t>(N));
    EXPECT_GT(cancels, 0);
    // every cancel went out for a whole record
    for (const TRADEORDER& o : d.ctp.cancelled)
        EXPECT_EQ(+o.nVolume, 1 + static_cast<int>((o.dwOrderNo - 1) % 5));
}
