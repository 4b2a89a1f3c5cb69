// CTP rows as the front sends them: values out of range are refused before any arithmetic, and
// fixed-width fields are read within their width whether or not the front terminated them.
#include "support/TradeFakes.h"
#include "trading/CtpRows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace tfake;

namespace {

struct CtpRowsFixture : ::testing::Test {
    Desk d;
    int m = d.market.Add('1', "m2405");
    WORD acc = d.AddAccount(9, true, "10001");
    CCtpRows rows {d.core};

    std::size_t PutOrder(DWORD ref, LONG volume)
    {
        TRADEORDER o = d.Order(m, 9, 0, 3000, volume);
        o.dwRef = ref;
        o.cStatus = OrderStatus::Sent;
        return d.Put(o);
    }
    CThostFtdcOrderField OrderRow(DWORD ref, int total, int traded, int left)
    {
        CThostFtdcOrderField f {};
        std::strcpy(f.InstrumentID, "m2405");
        std::strcpy(f.ExchangeID, "DCE");
        std::snprintf(f.OrderRef, sizeof f.OrderRef, "%u", static_cast<unsigned>(ref));
        std::strcpy(f.OrderLocalID, "88");
        f.OrderStatus = '3';
        f.VolumeTotalOriginal = total;
        f.VolumeTraded = traded;
        f.VolumeTotal = left;
        f.SequenceNo = 1;
        return f;
    }
    bool Said(const char* part)
    {
        for (const std::string& s : d.host.messages)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(CtpRowsFixture, TradeReturnWithVolumeOutOfRangeIsRefused)
{
    std::size_t i = PutOrder(5, 2);
    {
        TradeLock lk(d.core.m_t.m_mtxOrder);
        d.core.m_t.m_arrOrder[i].dwOrderNo = 88;
    }
    for (int v : {-5, INT_MIN, 0, kPeerMaxLots + 1}) {
        SCOPED_TRACE(v);
        d.host.messages.clear();
        CThostFtdcTradeField f {};
        std::strcpy(f.InstrumentID, "m2405");
        std::strcpy(f.ExchangeID, "DCE");
        std::strcpy(f.TradeID, "1");
        std::strcpy(f.OrderLocalID, "88");
        std::strcpy(f.OrderRef, "5");
        f.Volume = v;
        f.Price = 3000;
        f.SequenceNo = 1;
        rows.OnCtpTrade(0, "10001", f, 0xFFFF);
        EXPECT_EQ(d.core.m_t.m_arrDeal.GetSize(), 0u);
        EXPECT_EQ(d.core.m_t.m_arrPosition.GetSize(), 0u);
        EXPECT_TRUE(Said("不合理"));
    }
}

TEST_F(CtpRowsFixture, OrderReturnWithVolumesOutOfRangeIsRefused)
{
    struct Case {
        int total, traded, left;
    } cases[] = {{2, -1, 3}, {INT_MIN, 0, 0}, {2, 3, 0}, {2, 0, INT_MIN}, {kPeerMaxLots + 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << "/" << c.traded << "/" << c.left);
        Desk e;
        e.market.Add('1', "m2405");
        e.AddAccount(9, true, "10001");
        CCtpRows r {e.core};
        TRADEORDER o = e.Order(0, 9, 0, 3000, 2);
        o.dwRef = 5;
        o.cStatus = OrderStatus::Sent;
        std::size_t i = e.Put(o);
        r.OnCtpOrder(0, "10001", OrderRow(5, c.total, c.traded, c.left), 0xFFFF);
        EXPECT_EQ(+e.At(i).nVolume, 2);
        EXPECT_EQ(+e.At(i).nFilled, 0);
        EXPECT_EQ(e.At(i).cStatus, OrderStatus::Sent);
        EXPECT_EQ(e.Orders(), 1u);
    }
}

TEST_F(CtpRowsFixture, PositionRowsSummedPastTheLotBoundAreRefused)
{
    auto row = [](int position, int today, int yd) {
        CThostFtdcInvestorPositionField p {};
        std::strcpy(p.InstrumentID, "m2405");
        std::strcpy(p.ExchangeID, "DCE");
        p.PosiDirection = THOST_FTDC_PD_Long;
        p.HedgeFlag = '1';
        p.Position = position;
        p.TodayPosition = today;
        p.YdPosition = yd;
        return p;
    };
    auto p1 = row(kPeerMaxLots, 0, kPeerMaxLots);
    rows.OnCtpPosition(0, "10001", &p1, 0);
    ASSERT_EQ(d.core.m_t.m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+d.core.m_t.m_arrPosition[0].nLong, kPeerMaxLots);
    auto p2 = row(5, 5, 0);  // a second row of the same contract would pass the bound
    rows.OnCtpPosition(0, "10001", &p2, 1);
    EXPECT_EQ(+d.core.m_t.m_arrPosition[0].nLong, kPeerMaxLots);
    EXPECT_TRUE(Said("不合理"));
    auto p3 = row(-4, 0, 0);
    rows.OnCtpPosition(0, "10001", &p3, 1);
    EXPECT_EQ(+d.core.m_t.m_arrPosition[0].nLong, kPeerMaxLots);
}

TEST_F(CtpRowsFixture, FixedFieldsAreReadWithinTheirWidth)
{
    // dates and times that fill their fields without a terminator
    CThostFtdcOrderField f = OrderRow(7, 1, 0, 1);
    std::memcpy(f.InsertDate, "202311157", 9);  // nine digits: the ninth is not part of the date
    std::memcpy(f.InsertTime, "09:30:001", 9);
    std::memcpy(f.CancelTime, "", 1);
    rows.OnCtpOrder(0, "10001", f, 0);
    ASSERT_EQ(d.Orders(), 1u);
    std::tm tm {};
    tm.tm_year = 123;
    tm.tm_mon = 10;
    tm.tm_mday = 15;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    EXPECT_EQ(+d.At(0).dwInsertTime, static_cast<DWORD>(std::mktime(&tm)));

    struct Case {
        const char* what;
        const char date[9];
        const char time[9];
    } cases[] = {{"time without separators", {'2', '0', '2', '3', '1', '1', '1', '5', 0}, {'9', '9', '9', '9', '9', '9', '9', '9', '9'}},
                 {"date of letters", {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}, {'0', '9', ':', '3', '0', 0}},
                 {"empty time", {'2', '0', '2', '3', '1', '1', '1', '5', 0}, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CCtpRows::TimeOf(c.date, c.time), 0u);
    }

    // an instrument status time without separators is no time of day
    CThostFtdcInstrumentStatusField s {};
    std::strcpy(s.ExchangeID, "DCE");
    std::memcpy(s.EnterTime, "999999999", 9);
    s.InstrumentStatus = '2';
    rows.OnCtpInstrumentStatus(s, d.host.now - 600);
    EXPECT_EQ(d.core.GetExchangeState(1), 0);

    // long numbers keep their last ten digits and never wrap negative
    EXPECT_EQ(CCtpRows::NumberField("99999999999", 12), 0x7FFFFFFF);
    char ref[13];
    std::memset(ref, '7', sizeof ref);
    EXPECT_EQ(CCtpRows::NumberField(ref, sizeof ref), 0x7FFFFFFF);
}

} // namespace
