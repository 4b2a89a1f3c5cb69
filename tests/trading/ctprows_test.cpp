// CTP rows as the front sends them: values out of range are refused before any arithmetic, and
// fixed-width fields are read within their width whether or not the front terminated them.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "trading/CtpRows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace tfake;

namespace {

struct CtpRowsFixture : ::testing::Test {
    Desk d;
    int m = d.market.Add('1', "m2405");
    WORD acc = d.AddAccount(9, true, "10001");
    CCtpRows rows{d.core};

    std::size_t PutOrder(DWORD ref, LONG volume)
    {
        TRADEORDER o = d.Order(m, 9, 0, 3000, volume);
        o.dwRef = ref;
        o.cStatus = OrderStatus::Sent;
        return d.Put(o);
    }
    CThostFtdcOrderField OrderRow(DWORD ref, int total, int traded, int left)
    {
        CThostFtdcOrderField f{};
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
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder[i].dwOrderNo = 88;
    }
    for (int v : {-5, INT_MIN, 0, kPeerMaxLots + 1}) {
        SCOPED_TRACE(v);
        d.host.messages.clear();
        CThostFtdcTradeField f{};
        std::strcpy(f.InstrumentID, "m2405");
        std::strcpy(f.ExchangeID, "DCE");
        std::strcpy(f.TradeID, "1");
        std::strcpy(f.OrderLocalID, "88");
        std::strcpy(f.OrderRef, "5");
        f.Volume = v;
        f.Price = 3000;
        f.SequenceNo = 1;
        rows.OnCtpTrade(0, "10001", f, 0xFFFF);
        EXPECT_EQ(TablesOf(d.core).LockFills()->m_arrDeal.GetSize(), 0u);
        EXPECT_EQ(TablesOf(d.core).LockPositions()->m_arrPosition.GetSize(), 0u);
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
        CCtpRows r{e.core};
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
        CThostFtdcInvestorPositionField p{};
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
    ASSERT_EQ(TablesOf(d.core).LockPositions()->m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(d.core).LockPositions()->m_arrPosition[0].nLong, kPeerMaxLots);
    auto p2 = row(5, 5, 0); // a second row of the same contract would pass the bound
    rows.OnCtpPosition(0, "10001", &p2, 1);
    EXPECT_EQ(+TablesOf(d.core).LockPositions()->m_arrPosition[0].nLong, kPeerMaxLots);
    EXPECT_TRUE(Said("不合理"));
    auto p3 = row(-4, 0, 0);
    rows.OnCtpPosition(0, "10001", &p3, 1);
    EXPECT_EQ(+TablesOf(d.core).LockPositions()->m_arrPosition[0].nLong, kPeerMaxLots);
}

// The order query rebuilds an order the table does not hold (another trading day's tables were just
// loaded) after the fill query brought its fills: the order's fill price is theirs, not 0.
TEST_F(CtpRowsFixture, AnOrderRebuiltAfterItsFillsTakesTheirPrice)
{
    for (const auto& [id, price] : {std::pair<const char*, double>{"1", 3000}, {"2", 3010}}) {
        CThostFtdcTradeField f{};
        std::strcpy(f.InstrumentID, "m2405");
        std::strcpy(f.ExchangeID, "DCE");
        std::strcpy(f.TradeID, id);
        std::strcpy(f.OrderLocalID, "88");
        std::strcpy(f.OrderRef, "5");
        f.Volume = 1;
        f.Price = price;
        rows.OnCtpTrade(0, "10001", f, 0);
    }
    ASSERT_EQ(TablesOf(d.core).LockFills()->m_arrDeal.GetSize(), 2u);
    CThostFtdcOrderField o = OrderRow(5, 2, 2, 0);
    o.OrderStatus = THOST_FTDC_OST_AllTraded;
    rows.OnCtpOrder(0, "10001", o, 0);
    ASSERT_EQ(d.Orders(), 1u);
    EXPECT_EQ(+d.At(0).dFillPrice, 3005);
}

TEST_F(CtpRowsFixture, FixedFieldsAreReadWithinTheirWidth)
{
    // dates and times that fill their fields without a terminator
    CThostFtdcOrderField f = OrderRow(7, 1, 0, 1);
    std::memcpy(f.InsertDate, "202311157", 9); // nine digits: the ninth is not part of the date
    std::memcpy(f.InsertTime, "09:30:001", 9);
    std::memcpy(f.CancelTime, "", 1);
    rows.OnCtpOrder(0, "10001", f, 0);
    ASSERT_EQ(d.Orders(), 1u);
    std::tm tm{};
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
    } cases[] = {{"time without separators",
                  {'2', '0', '2', '3', '1', '1', '1', '5', 0},
                  {'9', '9', '9', '9', '9', '9', '9', '9', '9'}},
                 {"date of letters", {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}, {'0', '9', ':', '3', '0', 0}},
                 {"empty time", {'2', '0', '2', '3', '1', '1', '1', '5', 0}, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CCtpRows::TimeOf(c.date, c.time), 0u);
    }

    // an instrument status time without separators is no time of day
    CThostFtdcInstrumentStatusField s{};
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

// A market whose contracts also answer to their full names, as the application's tables do.
class NamedMarket : public Market {
public:
    std::vector<std::string> names;
    int AddNamed(char exch, const char* name)
    {
        int i = Add(exch, name);
        names.resize(c.size());
        names[static_cast<std::size_t>(i)] = name;
        return i;
    }
    int FindContractByName(const char* name, BYTE* key10) override
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                std::memcpy(key10, c[i].key, 7);
                WORD w = static_cast<WORD>(i);
                std::memcpy(key10 + 7, &w, 2);
                key10[9] = 0;
                return static_cast<int>(i);
            }
        return -1;
    }
};

TEST(CtpRowsContracts, OptionsAreResolvedByTheirWholeInstrumentId)
{
    NamedMarket market;
    Host host;
    CTradeCore core{market, host};
    TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
    a.wId = 9;
    a.bBrokerType = 0x80;
    SetField(a.szInvestor, "10001");
    TablesOf(core).LockAccounts()->m_arrAccount.Add(a);
    CCtpRows rows{core};
    market.AddNamed('1', "m2405-C-3000");
    const int put = market.AddNamed('1', "m2405-P-3000");
    market.Add('1', "m2405-"); // a contract keyed by the first six characters only

    BYTE key[10];
    EXPECT_EQ(rows.FindContract("m2405-P-3000", '1', key), put);
    EXPECT_EQ(rows.FindContract("m2405-P-3000", '0', key), -1); // another exchange
    EXPECT_EQ(rows.FindContract("m2405-P-9999", '1', key), -1); // never its first six characters

    CThostFtdcOrderField f{};
    std::strcpy(f.InstrumentID, "m2405-P-3000");
    std::strcpy(f.ExchangeID, "DCE");
    std::strcpy(f.OrderRef, "3");
    std::strcpy(f.OrderLocalID, "12");
    f.OrderStatus = '3';
    f.VolumeTotalOriginal = 1;
    f.VolumeTotal = 1;
    rows.OnCtpOrder(0, "10001", f, 0);
    ASSERT_EQ(TablesOf(core).LockOrders()->m_arrOrder.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(core).LockOrders()->m_arrOrder[0].wIndex, put);
}

TEST_F(CtpRowsFixture, NewestMarginRateIsFoundAndALoginClearsTheAccountsRates)
{
    auto rate = [&](double r) {
        CThostFtdcInstrumentMarginRateField f{};
        std::strcpy(f.InstrumentID, "m2405");
        f.LongMarginRatioByMoney = r;
        rows.OnCtpMarginRate(0, "10001", f);
    };
    rate(0.10);
    rate(0.12); // the front's newer answer
    BYTE key7[7];
    std::memcpy(key7, d.market.c[0].key, 7);
    double r = 0;
    ASSERT_TRUE(rows.FindMarginRate(9, key7, r));
    EXPECT_DOUBLE_EQ(r, 0.12);
    // a reconnect keeps them; a new login asks afresh
    rows.OnCtpLogin(0, "10001", 20231115, true, "");
    EXPECT_TRUE(rows.FindMarginRate(9, key7, r));
    rows.OnCtpLogin(0, "10001", 20231116, false, "");
    EXPECT_FALSE(rows.FindMarginRate(9, key7, r));
}

TEST_F(CtpRowsFixture, NotificationsWaitingForTheBarAreBounded)
{
    const std::size_t n = CCtpRows::kNoticeLimit + 100;
    for (std::size_t k = 0; k < n; ++k)
        rows.Post(TN_FILLS, static_cast<LPARAM>(k));
    std::vector<CTPNOTICE> v = rows.DrainNotices();
    ASSERT_EQ(v.size(), CCtpRows::kNoticeLimit);
    EXPECT_EQ(v.back().arg, static_cast<LPARAM>(n - 1)); // the newest are kept
    EXPECT_EQ(rows.NoticesDropped(), 100u);
    EXPECT_TRUE(rows.DrainNotices().empty());
}

} // namespace

// A CTP account and a gateway account, each holding several contracts: every positions answer
// takes the account's rows away and brings them back, in whatever order its peer lists them; the
// rows stay where they were, the accounts in their order and each account's rows in theirs, and a
// contract new to an answer goes after its account's other rows.
TEST_F(CtpRowsFixture, PositionAnswersInAnyOrderLeaveEveryRowInItsPlace)
{
    d.market.Add('1', "y2405");
    const int a = d.market.Add('1', "a2405");
    d.AddAccount(10, false, "20001");
    auto ctpRow = [](const char* code, char side) {
        CThostFtdcInvestorPositionField p{};
        std::strcpy(p.InstrumentID, code);
        std::strcpy(p.ExchangeID, "DCE");
        p.PosiDirection = side;
        p.HedgeFlag = '1';
        p.Position = p.TodayPosition = 1;
        return p;
    };
    auto ctpAnswer = [&](std::initializer_list<std::pair<const char*, char>> list) {
        DWORD n = 0;
        for (const auto& [code, side] : list) {
            const auto p = ctpRow(code, side);
            rows.OnCtpPosition(0, "10001", &p, n++);
        }
    };
    auto gatewayAnswer = [&](std::initializer_list<std::pair<int, bool>> list) {
        bool first = true;
        for (const auto& [contract, shortSide] : list) {
            TRADEPOSITION p = d.PositionRecord(contract, 10, shortSide ? 0 : 2, shortSide ? 2 : 0);
            p.acc.wHint = 1;
            d.core.Book().BookPositionPage(1, 10, first, &p);
            first = false;
        }
    };
    // the table's rows as account, code and sides
    auto table = [&] {
        std::vector<std::string> v;
        auto tPos = TablesOf(d.core).LockPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i) {
            const TRADEPOSITION& p = tPos->m_arrPosition[i];
            v.push_back(std::to_string(p.acc.wId) + " " + FieldText(p.szCode) + (p.nLong > 0 ? " L" : "") +
                        (p.nShort > 0 ? " S" : ""));
        }
        return v;
    };
    using Rows = std::vector<std::string>;
    ctpAnswer({{"m2405", THOST_FTDC_PD_Long}, {"y2405", THOST_FTDC_PD_Short}});
    gatewayAnswer({{m, false}, {a, false}, {m, true}});
    const Rows first = {"9 m2405 L", "9 y2405 S", "10 m2405 L", "10 a2405 L", "10 m2405 S"};
    ASSERT_EQ(table(), first);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ctpAnswer({{"y2405", THOST_FTDC_PD_Short}, {"m2405", THOST_FTDC_PD_Long}});
        EXPECT_EQ(table(), first);
        gatewayAnswer({{m, true}, {a, false}, {m, false}});
        EXPECT_EQ(table(), first);
    }
    // both sides of a contract are one CTP row; a contract new to the answer comes last
    ctpAnswer({{"a2405", THOST_FTDC_PD_Long},
               {"y2405", THOST_FTDC_PD_Short},
               {"m2405", THOST_FTDC_PD_Short},
               {"m2405", THOST_FTDC_PD_Long}});
    EXPECT_EQ(table(), (Rows{"9 m2405 L S", "9 y2405 S", "9 a2405 L", "10 m2405 L", "10 a2405 L", "10 m2405 S"}));
}
