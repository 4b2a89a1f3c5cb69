// The panel while the CTP thread works: a second thread appends and changes orders, fills and
// positions and removes refused orders, while the main thread builds every page, refills and sorts
// the list and acts on rows (run under the address and thread sanitizers).
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/PanelFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tfake;

TEST(PanelConcurrency, RowsBuiltSortedAndActedOnWhileTheTablesChange)
{
    Desk d;
    d.core.m_set.nOrderReserve = 8; // many reallocations
    const int c = d.market.Add('0', "cu2405", 10, 5);
    d.AddAccount(9, true, "10001");
    d.market.Quote(c, 68000, 67990, 68010);
    const TRADEORDER proto = d.Order(c, 9, 0, 68000, 1);
    PanelBar bar;
    d.AddIdleStops(proto, 10);

    constexpr int N = 2000;
    std::atomic<bool> done{false};
    std::thread ctp([&] {
        for (int k = 0; k < N; ++k) {
            d.AppendNumbered(proto, k, [&](TRADEORDER& o, CRecordArray<TRADEORDER>& orders) {
                o.dwSessionId = 1;
                o.cStatus = (k % 3) ? 'a' : 'j';
                o.cCancelHeld = (k % 5) ? 0 : 'h';
                if (const std::size_t half = static_cast<std::size_t>(k) / 2; half < orders.GetSize())
                    orders[half].cStatus = (k % 2) ? 'p' : 'd';
                if (k % 11 == 0 && orders.GetSize() > 4)
                    orders.RemoveAt(1); // a refused order leaves the table
            });
            {
                auto tPos = TablesOf(d.core).LockPositions();
                if (tPos->m_arrPosition.GetSize() < 50) {
                    TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
                    std::memcpy(p.key, proto.key, 9);
                    p.acc.wId = 9;
                    SetField(p.szCode, "cu2405");
                    p.nLong = 1 + k % 4;
                    p.nShort = k % 2;
                    tPos->m_arrPosition.Add(p);
                } else {
                    tPos->m_arrPosition.RemoveAt(static_cast<std::size_t>(k) % 50);
                }
                auto tFill = TablesOf(d.core).LockFills();
                TRADEDEAL x = ZeroRecord<TRADEDEAL>();
                std::memcpy(&x, proto.key, 9);
                x.acc.wId = 9;
                x.dwFillNo = static_cast<DWORD>(k + 1);
                x.nVolume = 1;
                tFill->m_arrDeal.Add(x);
            }
        }
        done = true;
    });

    INFOCONTEXT ctx;
    ctx.brokerNames = {"模拟期货"};
    CTradeInfoActions act(d.core, bar);
    CInfoList list;
    list.Sort(0, false);
    int round = 0;
    while (!done || round < 5) {
        for (int page : {IP_FUNDS, IP_POSITIONS, IP_ORDERS, IP_FILLS, IP_TRIGGERS, IP_PARKED, IP_ARBS}) {
            const INFOPAGE pg = BuildInfoPage(d.core, d.market, page, ctx);
            ASSERT_EQ(pg.rows.size(), pg.keys.size());
            for (const INFOROW& r : pg.rows)
                ASSERT_EQ(r.size(), pg.columns.size());
            list.Fill(pg);
            if (page == IP_ORDERS && list.GetRowCount() > 0) {
                // act on the first row as the list shows it: the record may have moved meanwhile
                INFOROWREF row;
                row.nKey = list.Key(0);
                row.strNumber = list.Row(0)[0].strText;
                row.strAccount = list.Row(0)[18].strText;
                act.OrderAction(row, -1, 1);
            }
            if (page == IP_POSITIONS && list.GetRowCount() > 0) {
                INFOROWREF row;
                row.nKey = list.Key(0);
                row.strNumber = list.Row(0)[0].strText;
                row.strAccount = list.Row(0)[16].strText;
                act.PositionAction(row, -1, ctx);
            }
        }
        act.TriggerAction(round % 10, 1);
        act.GroupSummary();
        ++round;
    }
    ctp.join();
    {
        // every order the panel turned from 'j' to 'k' was one held for the opening
        auto tOrd = TablesOf(d.core).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
            const TRADEORDER& o = tOrd->m_arrOrder[i];
            ASSERT_EQ(o.szCode[0], 'c');
            if (o.cStatus == 'k') {
                ASSERT_EQ((o.dwOrderNo - 1) % 3, 0u);
            }
        }
    }
    // with the tables still, a position row that is shown is acted on (under load the rows the
    // loop saw may all have moved before their action, which then rightly did nothing)
    const INFOPAGE pg = BuildInfoPage(d.core, d.market, IP_POSITIONS, ctx);
    list.Fill(pg);
    if (list.GetRowCount() > 0) {
        const std::size_t before = bar.dialogs.size();
        INFOROWREF row;
        row.nKey = list.Key(0);
        row.strNumber = list.Row(0)[0].strText;
        row.strAccount = list.Row(0)[16].strText;
        act.PositionAction(row, -1, ctx);
        EXPECT_GT(bar.dialogs.size(), before);
    }
}
