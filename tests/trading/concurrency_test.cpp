// A second thread appends orders and fills, changes statuses and removes refused orders, as the
// CTP thread does, while the main thread reads, cancels and runs the monitor (run under ASan).
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"
#include "trading/CtpRows.h"
#include "trading/TradeBarModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
            d.AppendNumbered(proto, k, [&](TRADEORDER& o, CRecordArray<TRADEORDER>& orders) {
                o.nVolume = 1 + k % 5;
                o.cStatus = 'a';
                if (const std::size_t half = static_cast<std::size_t>(k) / 2; half < orders.GetSize())
                    orders[half].cStatus = 'p';
            });
            if (k % 7 == 0) {
                // an order the API refuses leaves the table
                auto tOrd = TablesOf(d.core).LockOrders();
                std::size_t i = d.core.NewOrderRecord();
                tOrd->m_arrOrder[i] = proto;
                tOrd->m_arrOrder[i].cExchange = 'Z';
                d.core.SendOrder(i);
            }
            {
                auto tFill = TablesOf(d.core).LockFills();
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
            auto tOrd = TablesOf(d.core).LockOrders();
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

    EXPECT_EQ(TablesOf(d.core).LockFills()->m_arrDeal.GetSize(), static_cast<std::size_t>(N));
    {
        auto tOrd = TablesOf(d.core).LockOrders();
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
            auto tOrd = TablesOf(d.core).LockOrders();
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
            auto tFill = TablesOf(d.core).LockFills();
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

        auto tOrd = TablesOf(d.core).LockOrders();
        auto& t = tOrd->m_arrTrigger;
        if (t.GetSize() != 1)
            ++missing;
        else if (t[0].o.dwOrderNo != targetNo)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(missing, 0);
}

// Two CTP sessions refuse and reconcile their orders (undelivered: sent in the earlier session and
// never answered; unseen: not yet confirmed there) and cancel returns come in, while the GUI thread resumes held orders whose sends fail, sends orders that fail and cancels
// the working ones: each order ends once in the state its peer gave (refused and failed sends gone
// with one "报单失败" each, undelivered and unseen ones not sent, working ones cancelled), and every
// cancel went to a working order, once (run under ThreadSanitizer and AddressSanitizer).
TEST(Concurrency, RefusalsFailedSendsReconcilesAndCancelsEachEndTheirOwnOrderOnce)
{
    enum Kind { kRefused, kUndelivered, kUnseen, kWorking, kHeldFails, kSendFails };
    struct Placed {
        Kind kind;
        int account; // 0 or 1
        DWORD ref;
        double price; // names the order in the messages
    };
    constexpr int kRounds = 40, kPerAccount = 40;
    constexpr LONG kFailingLots = 7;
    const char* const investors[2] = {"10001", "10002"};
    const WORD ids[2] = {9, 8};
    const int fronts[2] = {1, 2};
    for (int round = 0; round < kRounds; ++round) {
        Desk d;
        int c = d.market.Add('1', "m2405");
        d.AddAccount(ids[0], true, investors[0]);
        d.AddAccount(ids[1], true, investors[1]);
        d.ctp.refuseVolume = kFailingLots;
        CCtpRows rows(d.core);
        std::vector<Placed> placed;
        double nextPrice = 1000;
        auto record = [&](Kind kind, int a, DWORD ref) {
            const bool fails = kind == kHeldFails || kind == kSendFails;
            TRADEORDER o = d.Order(c, ids[a], 0, nextPrice, fails ? kFailingLots : static_cast<LONG>(1 + ref % 2));
            o.dwRef = ref;
            o.nFrontId = fronts[a];
            const bool earlier = kind == kUnseen || kind == kUndelivered;
            o.dwSessionId = static_cast<DWORD>(fronts[a] * 100 + (earlier ? -1 : 0));
            o.cStatus = kind == kUnseen ? OrderStatus::Unconfirmed : OrderStatus::Sent;
            if (kind == kWorking) {
                o.dwOrderNo = ref;
                o.cStatus = OrderStatus::Queued;
            } else if (fails) {
                o.nFrontId = 0;
                o.dwSessionId = 0;
                o.dwRef = 0;
                o.cStatus = kind == kHeldFails ? OrderStatus::Held : OrderStatus::NotSent;
            }
            placed.push_back({kind, a, ref, nextPrice++});
            return o;
        };
        // held orders in front of the others: their failed sends move everything behind them
        for (int k = 0; k < 6; ++k)
            d.Put(record(kHeldFails, k % 2, 0));
        for (int k = 0; k < kPerAccount; ++k)
            for (int a = 0; a < 2; ++a)
                d.Put(record(static_cast<Kind>(k % 4), a, static_cast<DWORD>(k + 1)));
        std::vector<TRADEORDER> sendFails;
        for (int k = 0; k < kPerAccount / 4; ++k)
            sendFails.push_back(record(kSendFails, k % 2, 0));
        std::vector<ORDERKEY> working;
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
                if (tOrd->m_arrOrder[i].cStatus == OrderStatus::Queued)
                    working.push_back(CTradeCore::OrderKey(tOrd->m_arrOrder[i]));
        }

        std::atomic<bool> go{false};
        auto session = [&](int a) {
            while (!go)
                std::this_thread::yield();
            CThostFtdcRspInfoField info{};
            info.ErrorID = 31;
            std::strcpy(info.ErrorMsg, "CTP:refused");
            int step = 0;
            for (const Placed& p : placed) {
                if (p.account != a)
                    continue;
                if (++step == kPerAccount / 2)
                    rows.ReconcileUnseenOrders({{fronts[a], fronts[a] * 100 - 1}});
                if (p.kind == kRefused) {
                    CThostFtdcInputOrderField f{};
                    std::snprintf(f.OrderRef, sizeof f.OrderRef, "%u", static_cast<unsigned>(p.ref));
                    rows.OnCtpOrderRefused(0, investors[a], f, &info, fronts[a], fronts[a] * 100);
                } else if (p.kind == kWorking) {
                    CThostFtdcOrderField f{};
                    std::strcpy(f.InstrumentID, "m2405");
                    std::strcpy(f.ExchangeID, "DCE");
                    std::snprintf(f.OrderRef, sizeof f.OrderRef, "%u", static_cast<unsigned>(p.ref));
                    std::snprintf(f.OrderLocalID, sizeof f.OrderLocalID, "%u", static_cast<unsigned>(p.ref));
                    f.FrontID = fronts[a];
                    f.SessionID = fronts[a] * 100;
                    f.OrderStatus = '5';
                    f.VolumeTotalOriginal = static_cast<int>(1 + p.ref % 2);
                    f.SequenceNo = static_cast<int>(p.ref);
                    rows.OnCtpOrder(0, investors[a], f, 0xFFFF);
                }
            }
        };
        std::thread s0(session, 0), s1(session, 1);
        go = true;
        d.core.ResumeExchangeOrders('1');
        for (std::size_t k = 0; k < working.size(); ++k) {
            d.core.CancelOrder(working[k], true);
            if (k % 2 == 0 && k / 2 < sendFails.size())
                d.core.AppendAndSendOrder(sendFails[k / 2]);
        }
        s0.join();
        s1.join();

        // the table holds the undelivered, unseen and working orders, once each, in their end state
        std::map<double, TRADEORDER> left;
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
                const TRADEORDER& o = tOrd->m_arrOrder[i];
                const double price = o.dPrice; // the record is packed
                ASSERT_TRUE(left.emplace(price, o).second) << "round " << round << " twice: " << price;
            }
        }
        std::map<double, int> failedTexts;
        for (const std::string& m : d.host.messages)
            if (m.rfind("报单失败", 0) == 0)
                for (const Placed& p : placed) {
                    char t[32];
                    std::snprintf(t, sizeof t, " %.2f ", p.price);
                    if (m.find(t) != std::string::npos)
                        ++failedTexts[p.price];
                }
        std::map<double, Kind> kindOf;
        for (const Placed& p : placed) {
            kindOf[p.price] = p.kind;
            SCOPED_TRACE("round " + std::to_string(round) + " order " + std::to_string(p.price));
            auto it = left.find(p.price);
            switch (p.kind) {
            case kRefused:
            case kHeldFails:
            case kSendFails:
                EXPECT_TRUE(it == left.end());
                EXPECT_EQ(failedTexts[p.price], 1);
                break;
            case kUndelivered:
            case kUnseen:
                ASSERT_TRUE(it != left.end());
                EXPECT_EQ(it->second.cStatus, OrderStatus::NotSendable);
                EXPECT_EQ(failedTexts[p.price], 1);
                break;
            case kWorking:
                ASSERT_TRUE(it != left.end());
                EXPECT_EQ(it->second.cStatus, OrderStatus::Cancelled);
                EXPECT_EQ(failedTexts[p.price], 0);
                break;
            }
        }
        EXPECT_EQ(left.size(), static_cast<std::size_t>(kPerAccount * 2 * 3 / 4));
        // each cancel went to a working order, at most once
        std::map<double, int> cancels;
        for (const TRADEORDER& o : d.ctp.cancelled) {
            const double price = o.dPrice;
            EXPECT_EQ(kindOf[price], kWorking) << "round " << round << " cancel of " << price;
            EXPECT_EQ(++cancels[price], 1) << "round " << round << " cancel of " << price;
        }
        EXPECT_TRUE(d.host.errors.empty()) << d.host.errors.front();
        if (::testing::Test::HasFailure())
            break;
    }
}

// 全撤 while two CTP sessions refuse the orders between the working ones: every working order gets
// its cancel once, and no cancel goes twice to one order (run under ThreadSanitizer and
// AddressSanitizer).
TEST(Concurrency, CancelAllReachesEveryWorkingOrderOnceWhileRefusalsRemoveOthers)
{
    struct View : ITradeBarView {};
    constexpr int kRounds = 40, kPerAccount = 40;
    const char* const investors[2] = {"10001", "10002"};
    const WORD ids[2] = {9, 8};
    for (int round = 0; round < kRounds; ++round) {
        bvtest::TempProgramDir dir;
        Desk d;
        View view;
        CTradeBarModel bar(d.core, view, dir.path().string() + "/");
        int c = d.market.Add('1', "m2405");
        d.AddAccount(ids[0], true, investors[0]);
        d.AddAccount(ids[1], true, investors[1]);
        CCtpRows rows(d.core);
        for (int k = 0; k < kPerAccount; ++k)
            for (int a = 0; a < 2; ++a) {
                TRADEORDER o = d.Order(c, ids[a], 0, 1000 + k, 1);
                o.dwRef = static_cast<DWORD>(k + 1);
                o.nFrontId = a + 1;
                o.dwSessionId = static_cast<DWORD>(100 * (a + 1));
                o.cStatus = OrderStatus::Sent;
                if (k % 2) { // working at the exchange
                    o.dwOrderNo = o.dwRef;
                    o.cStatus = OrderStatus::Queued;
                }
                d.Put(o);
            }
        std::atomic<bool> go{false};
        auto refuse = [&](int a) {
            while (!go)
                std::this_thread::yield();
            CThostFtdcRspInfoField info{};
            std::strcpy(info.ErrorMsg, "CTP:refused");
            for (int k = 0; k < kPerAccount; k += 2) {
                CThostFtdcInputOrderField f{};
                std::snprintf(f.OrderRef, sizeof f.OrderRef, "%d", k + 1);
                rows.OnCtpOrderRefused(0, investors[a], f, &info, a + 1, 100 * (a + 1));
            }
        };
        std::thread s0(refuse, 0), s1(refuse, 1);
        go = true;
        bar.Orders().CancelAllOrders(0, 0);
        s0.join();
        s1.join();

        std::map<std::pair<LONG, DWORD>, int> cancels; // by front and reference
        for (const TRADEORDER& o : d.ctp.cancelled) {
            const LONG front = o.nFrontId; // the record is packed
            const DWORD ref = o.dwRef;
            ++cancels[{front, ref}];
        }
        for (const auto& [k, n] : cancels)
            EXPECT_EQ(n, 1) << "round " << round << " front " << k.first << " ref " << k.second;
        for (int a = 0; a < 2; ++a)
            for (int k = 1; k < kPerAccount; k += 2)
                EXPECT_EQ(cancels.count({a + 1, static_cast<DWORD>(k + 1)}), 1u)
                    << "round " << round << " working order " << a + 1 << "/" << k + 1 << " not cancelled";
        EXPECT_EQ(d.Orders(), static_cast<std::size_t>(kPerAccount));
        if (::testing::Test::HasFailure())
            break;
    }
}
