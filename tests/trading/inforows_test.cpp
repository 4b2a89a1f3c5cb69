// Rows of the trade information panel: the cell texts per page, which rows show, the bounds of a
// cell, the list's refill, column memory and the refresh limit.
#include "tests/trading/support/TradeCoreAccess.h"
#include "platform/core/Codec.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"
#include "trading/TradeInfoRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

using namespace tfake;

namespace {

std::vector<std::string> Texts(const INFOROW& r)
{
    std::vector<std::string> v;
    for (const INFOCELL& c : r)
        v.push_back(c.strText);
    return v;
}

struct PanelDesk : Desk {
    int cu = market.Add('0', "cu2405", 10, 5);
    int m = market.Add('1', "m2409", 1, 10);
    PanelDesk()
    {
        AddAccount(9, true, "10001");
        market.Quote(cu, 68000, 67990, 68010, 61000, 75000);
    }
    void PutTrigger(const TRIGGERORDER& t)
    {
        auto tOrd = TablesOf(core).LockOrders();
        tOrd->m_arrTrigger.Add(t);
    }
    TRADEPOSITION Position(int c, LONG l, LONG s) { return PositionRecord(c, 9, l, s); }
    INFOPAGE Page(int page, int filter = 0)
    {
        INFOCONTEXT ctx;
        ctx.brokerNames = {"模拟期货"};
        ctx.nOrderFilter = filter;
        return BuildInfoPage(core, market, page, ctx);
    }
};

} // namespace

TEST(InfoCells, CellsAreCutOnACharacterBoundary)
{
    const std::string ascii60(60, 'A');
    std::string han;
    for (int i = 0; i < 30; ++i)
        han += "期"; // 2 bytes each in the record code page
    struct Case {
        std::string in;
        bool coded;
        std::string out;
    } cases[] = {
        {"cu2405", false, "cu2405"},
        {ascii60, false, std::string(49, 'A')},
        {ascii60, true, std::string(48, 'A')},
        {han, false, han.substr(0, 24 * 3)}, // 24 characters = 48 bytes; a 25th would need 50
        {han, true, han.substr(0, 24 * 3)},
        {"A" + han, false, "A" + han.substr(0, 24 * 3)}, // 49 bytes exactly
        {"A" + han, true, "A" + han.substr(0, 23 * 3)},
        {std::string("x\xff"
                     "y"),
         false, "x?y"}, // not UTF-8: never passed on raw
    };
    for (const Case& c : cases) {
        const std::string got = BoundCellText(c.in, c.coded);
        EXPECT_EQ(got, c.out) << c.in.size();
        EXPECT_TRUE(IsValidUtf8(got));
        EXPECT_LE(Utf8ToGbk(got).size(), c.coded ? 48u : 49u);
    }
}

TEST(InfoRows, OrdersPageTextsFilterAndTheCancelAtOpenMark)
{
    PanelDesk d;
    struct Order {
        char status;
        char mark;
        BYTE flags;
    } orders[] = {{'a', 0, 0}, {'c', 0, OF_SELL | OF_CLOSE}, {'d', 'h', OF_CLOSETODAY}, {'j', 'h', OF_HEDGE}};
    for (std::size_t i = 0; i < 4; ++i) {
        TRADEORDER o = d.Order(d.cu, 9, orders[i].flags, 68000 + static_cast<double>(i), 2);
        o.cStatus = orders[i].status;
        o.cCancelHeld = orders[i].mark;
        o.dwOrderNo = static_cast<DWORD>(101 + i);
        o.dwBatch = i == 0 ? 7 : 0;
        o.nFilled = orders[i].status == 'c' ? 2 : 0;
        o.dFillPrice = orders[i].status == 'c' ? 68001 : 0;
        o.bTimeCond = static_cast<BYTE>(i % 3);
        o.dwExchOrderNo = 5000 + static_cast<DWORD>(i);
        d.Put(o);
    }
    const INFOPAGE all = d.Page(IP_ORDERS);
    ASSERT_EQ(all.rows.size(), 4u);
    EXPECT_EQ(all.keys, (std::vector<long>{3, 2, 1, 0})); // newest first
    // the 'h' mark of the cancelled order went with the fill, under the order lock; the held one keeps it
    EXPECT_EQ(d.At(2).cCancelHeld, 0);
    EXPECT_EQ(d.At(3).cCancelHeld, 'h');

    struct Expect {
        std::size_t row;
        std::vector<std::string> head; // columns 0..8
        BYTE statusColor;
        std::string batch, hedge, cond, exch;
    } rows[] = {
        {0, {"104", "cu2405", "待开盘撤", "买", "开", "68003.00", "2", "0", "0.00"}, CC_RED, "", "  保", "", "5003"},
        {1, {"103", "cu2405", "已经撤消", "买", "平今", "68002.00", "2", "0", "0.00"}, CC_RED, "", "投", "FOK", "5002"},
        {2,
         {"102", "cu2405", "全部成交", "　卖", "　平", "68001.00", "2", "2", "68001.00"},
         CC_BLUE,
         "",
         "投",
         "FAK",
         "5001"},
        {3, {"101", "cu2405", "在队列中", "买", "开", "68000.00", "2", "0", "0.00"}, CC_BLACK, "7", "投", "", "5000"},
    };
    for (const Expect& e : rows) {
        const std::vector<std::string> t = Texts(all.rows[e.row]);
        EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 9), e.head) << e.row;
        EXPECT_EQ(all.rows[e.row][2].bColor, e.statusColor) << e.row;
        EXPECT_EQ(t[9], e.batch);
        EXPECT_EQ(t[15], e.hedge);
        EXPECT_EQ(t[16], e.cond);
        EXPECT_EQ(t[17], e.exch);
        EXPECT_EQ(t[18], "10001");
        EXPECT_EQ(t[20], "模拟期货");
    }
    EXPECT_EQ(d.Page(IP_ORDERS, 1).keys, (std::vector<long>{3, 0})); // 'j' and 'a' can be cancelled
    EXPECT_EQ(d.Page(IP_ORDERS, 2).keys, (std::vector<long>{2, 1}));
}

TEST(InfoRows, OrdersPageStopCellsTimesAndLongTexts)
{
    PanelDesk d;
    struct Order {
        BYTE cond;
        double stop, profit, stopDist, profitDist, trail;
        DWORD time, sendTime;
        LONG cancelTime;
        std::vector<std::string> want; // columns 10..14
    } orders[] = {
        {CF_STOPLOSS | CF_TAKEPROFIT | CF_TRAIL,
         67950,
         68100.5,
         0,
         0,
         30,
         1700000000,
         0,
         1700000100,
         {"06:13:20", "67950.00", "68100.50", "30.00", "06:15:00"}},
        // distances: above 0 with their sign, else as they stand; the send time when not yet sent
        {CF_STOPLOSS | CF_TAKEPROFIT | CF_DISTANCE,
         0,
         0,
         12.5,
         -0.004,
         0,
         0,
         1700003599,
         0,
         {"07:13:19", "+12.50", "-0.00", "", ""}},
        // a value too wide for a cell, in hundred millions and cut to the cell
        {CF_STOPLOSS | CF_TRAIL, 1e300, 0, 0, 0, -1e13, 1700000000, 0, 0, {"06:13:20", "", "", "-100000.00Y", ""}},
    };
    for (const Order& o : orders) {
        TRADEORDER r = d.Order(d.cu, 9, 0, 68000, 1);
        r.bCond = o.cond;
        r.dStopLoss = o.stop;
        r.dTakeProfit = o.profit;
        r.dStopLossDist = o.stopDist;
        r.dTakeProfitDist = o.profitDist;
        r.dTrail = o.trail;
        r.dwTime = o.time;
        r.dwSendTime = o.sendTime;
        r.nCancelTime = o.cancelTime;
        d.Put(r);
    }
    char wide[400];
    std::snprintf(wide, sizeof wide, "%.2fY", 1e300 / 1e8);
    orders[2].want[1] = std::string(wide, 49);
    const INFOPAGE page = d.Page(IP_ORDERS);
    ASSERT_EQ(page.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<std::string> t = Texts(page.rows[2 - i]);
        EXPECT_EQ(std::vector<std::string>(t.begin() + 10, t.begin() + 15), orders[i].want) << i;
    }
}

TEST(InfoCells, PricesAreWrittenAsPrintfWritesThem)
{
    // halves that printf rounds to even, values next to them, negative zeros, the scaled product's
    // rounding error, and the ends of the integer path
    std::vector<double> values = {0,      -0.0,       0.125,     0.375,     2.675, 1.005,          -0.001, -0.005,
                                  68000,  68000.005,  4.35,      0.1 + 0.2, 1e-9,  -1e-9,          99.995, 1099511.6277,
                                  0x1p39, 0x1p40 / 3, 109951.16, 5e11 + .5, -5e11, 999999999999.99};
    std::srand(7);
    for (int i = 0; i < 4000; ++i) {
        const double scale = std::pow(10.0, std::rand() % 14 - 4);
        values.push_back((std::rand() - RAND_MAX / 2) / static_cast<double>(RAND_MAX) * scale);
        values.push_back(std::round(values.back() * 100) / 100 + (std::rand() % 3 - 1) * 0.005);
    }
    for (const double v : values) {
        for (BYTE code = 0; code <= 5; ++code) {
            char want[512];
            std::snprintf(want, sizeof want, "%.*f", DecimalsDigits(code), v);
            EXPECT_EQ(FormatCellPrice(v, code), want) << v << " " << int(code);
        }
    }
    EXPECT_EQ(FormatCellPrice(1.5e12, 2), "15000.00Y");
    EXPECT_EQ(FormatCellPrice(std::nan(""), 2), "-");
    EXPECT_EQ(FormatCellPrice(-INFINITY, 2), "-");
}

TEST(InfoRows, RowsOfGoneContractsAccountsAndStockKeysAreHidden)
{
    PanelDesk d;
    TRADEORDER ok = d.Order(d.cu, 9, 0, 1, 1);
    TRADEORDER stale = ok;
    stale.wIndex = static_cast<WORD>(d.m); // a stale cached index: still shown, found by its key
    TRADEORDER left = ok;
    std::memcpy(left.key + 1, "zn2405", 6); // the contract left the code table
    TRADEORDER gone = ok;
    gone.acc.wId = 77; // logged out
    TRADEORDER stock = ok;
    stock.key[0] = 0x11;
    for (const TRADEORDER& o : {ok, stale, gone, stock, left})
        d.Put(o);
    EXPECT_EQ(d.Page(IP_ORDERS).keys, (std::vector<long>{1, 0}));

    // fills and triggers follow the same rule; parked orders need only their account
    {
        auto tFill = TablesOf(d.core).LockFills();
        for (const TRADEORDER& o : {ok, left, gone}) {
            TRADEDEAL x = ZeroRecord<TRADEDEAL>();
            std::memcpy(&x, &o, 46);
            x.dwFillNo = 1;
            tFill->m_arrDeal.Add(x);
        }
    }
    EXPECT_EQ(d.Page(IP_FILLS).keys, (std::vector<long>{0}));
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        for (const TRADEORDER& o : {ok, stale, gone})
            tOrd->m_arrParked.Add(o);
    }
    EXPECT_EQ(d.Page(IP_PARKED).keys, (std::vector<long>{1, 0}));
}

TEST(InfoRows, PositionRowsPerSideWithAvailableAndLinkedStops)
{
    PanelDesk d;
    TRADEPOSITION p = d.Position(d.cu, 5, 3);
    p.nLongToday = 2;
    p.nShortToday = 1;
    p.nExecFrozen = 1;
    p.nLongFrozen = 1;
    p.nShortFrozen = 2;
    p.dLongProfit = 500;
    p.dShortProfit = -150;
    p.dLongFloat = 0;
    p.dLongHold = 67900;
    p.dLongOpen = 67800;
    p.dLongMargin = 34000.4;
    p.nLongStop = 1;  // the trigger below
    p.nShortStop = 9; // out of the table: no cells
    d.AddPosition(p);
    d.AddPosition(d.Position(d.m, 0, 0)); // nothing held: no row
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(d.cu, 9, 0, 0, 5);
    t.bMode = 2;
    t.o.bCond = CF_STOPLOSS | CF_TRAIL;
    t.o.dStopLoss = 67500;
    t.o.dTrail = 30;
    d.PutTrigger(t);

    const INFOPAGE pg = d.Page(IP_POSITIONS);
    ASSERT_EQ(pg.keys, (std::vector<long>{0, 1}));
    const std::vector<std::string> buy = Texts(pg.rows[0]), sell = Texts(pg.rows[1]);
    EXPECT_EQ(std::vector<std::string>(buy.begin(), buy.begin() + 12),
              (std::vector<std::string>{"cu2405", "买", "5", "2", "3", "500", "", "67900.00", "67800.00", "68000.00",
                                        "34000", "投  "}));
    EXPECT_EQ(pg.rows[0][5].bColor, CC_RED);
    EXPECT_EQ(pg.rows[0][6].bColor, CC_NORMAL);
    EXPECT_EQ(std::vector<std::string>(sell.begin(), sell.begin() + 6),
              (std::vector<std::string>{"cu2405", "　卖", "3", "1", "1", "-150"}));
    EXPECT_EQ(pg.rows[1][5].bColor, CC_BLUE);
    EXPECT_EQ(buy[14], "报执行");
    EXPECT_EQ(std::vector<std::string>(buy.begin() + 19, buy.end()),
              (std::vector<std::string>{"67500.00", "", "30.00"}));
    EXPECT_EQ(std::vector<std::string>(sell.begin() + 19, sell.end()), (std::vector<std::string>{"", "", ""}));

    // a trigger of the other side is not this row's stop
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrTrigger[0].o.bFlags = OF_SELL;
    }
    EXPECT_EQ(Texts(d.Page(IP_POSITIONS).rows[0])[19], "");
}

TEST(InfoRows, LongCodesAndChineseNamesStayInsideTheirCells)
{
    PanelDesk d;
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "经纪";
    ARBORDER a = ZeroRecord<ARBORDER>();
    a.acc.wId = 9;
    SetField(a.leg[0].szCode, std::string(30, 'A').c_str());
    SetField(a.leg[1].szCode, std::string(30, 'B').c_str());
    a.leg[0].nLots = 1;
    a.leg[1].nLots = 12;
    a.bState = 0x47;
    a.bCloseReason = 2;
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrArb.Add(a);
    }
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        Utf8ToField("张三丰李四", tAcc->m_arrAccount[0].szName, sizeof tAcc->m_arrAccount[0].szName);
    }
    INFOCONTEXT ctx;
    ctx.brokerNames = {longName};
    const INFOPAGE pg = BuildInfoPage(d.core, d.market, IP_ARBS, ctx);
    ASSERT_EQ(pg.rows.size(), 1u);
    const std::string combo = pg.rows[0][1].strText;
    EXPECT_EQ(combo, std::string(30, 'A') + "*1-" + std::string(16, 'B')); // 49 bytes
    EXPECT_EQ(pg.rows[0][11].strText, "止损成交 撤单");
    EXPECT_EQ(pg.rows[0][17].strText, longName.substr(0, 24 * 3));

    const INFOPAGE funds = BuildInfoPage(d.core, d.market, IP_FUNDS, ctx);
    // a name cut by its 9-byte field keeps whole characters only
    EXPECT_EQ(funds.rows[0][16].strText, "张三丰李");
    for (const INFOPAGE* p : {&pg, &funds})
        for (const INFOCELL& c : p->rows[0]) {
            EXPECT_TRUE(IsValidUtf8(c.strText));
            EXPECT_LE(Utf8ToGbk(c.strText).size(), 49u);
        }
}

TEST(InfoRows, FundsRowsAndTheListCutWhenTheLastAccountLeaves)
{
    PanelDesk d;
    d.AddAccount(10, false, "20002");
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        TRADEACCOUNT& a = tAcc->m_arrAccount[1];
        a.dPreBalance = 1000000;
        a.dCloseProfit = -12.5;
        a.dMargin1 = 100;
        a.dMargin2 = 23.456;
        a.fRisk = 0.25f;
        a.nGroup = 3;
        a.fWeight = 1.5f;
        a.bBroker = 5; // no such broker platform
    }
    INFOCONTEXT ctx;
    ctx.brokerNames = {"模拟期货"};
    ctx.wCurAccount = 1;
    const INFOPAGE pg = BuildInfoPage(d.core, d.market, IP_FUNDS, ctx);
    ASSERT_EQ(pg.rows.size(), 2u);
    EXPECT_EQ(+pg.nTopKey, 1);
    const std::vector<std::string> t = Texts(pg.rows[1]);
    EXPECT_EQ(t[0], "20002");
    EXPECT_EQ(t[1], "1000000.00");
    EXPECT_EQ(t[3], "-12.50");
    EXPECT_EQ(pg.rows[1][3].bColor, CC_BLUE);
    EXPECT_EQ(t[5], "123.46");
    EXPECT_EQ(t[13], "0.25");
    EXPECT_EQ(t[14], "3");
    EXPECT_EQ(t[15], "1.5");
    EXPECT_EQ(t[17], "");
    EXPECT_EQ(Texts(pg.rows[0])[14], "");

    CInfoList list;
    list.Fill(pg);
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        tAcc->m_arrAccount.RemoveAll();
    }
    const CInfoList::FILLRESULT r = list.Fill(BuildInfoPage(d.core, d.market, IP_FUNDS, ctx));
    EXPECT_EQ(+r.nCut, 2u);
    EXPECT_EQ(list.GetRowCount(), 0u);
}

TEST(InfoRows, TriggerAndArbitrageStateWords)
{
    struct TCase {
        BYTE mode, state, cond, reason;
        const char* word;
    } tcases[] = {
        {0, 0, CF_TRIGGER, 0, "触发监测"},
        {0, 3, CF_TRIGGER, 0, "触发报入"},
        {0, 4, CF_TRIGGER, 0, "触发成交"},
        {0, 4, CF_STOPLOSS, 0, "盈损监测"},
        {0, 4, 0, 0, ""},
        {0, 5, CF_STOPLOSS, 4, "止盈发送"},
        {0, 6, CF_STOPLOSS, 1, "追止报入"},
        {0, 0x87, CF_STOPLOSS, 2, "止损 成交"},
        {2, 14, CF_STOPLOSS, 2, "止损"},
        {2, 14 | 0x80, CF_STOPLOSS, 2, "止损"},
        {0, 0x44, CF_STOPLOSS, 0, "盈损监测 撤单"},
        {0, 13, 0, 0, "手动平仓"},
        {0, 9, 0, 0, ""},
        {1, 0, 0, 0, "移仓"},
    };
    for (const TCase& c : tcases) {
        TRIGGERORDER t = NewTriggerOrder();
        t.bMode = c.mode;
        t.bState = c.state;
        t.o.bCond = c.cond;
        t.bReason = c.reason;
        EXPECT_EQ(TriggerStateWord(t), c.word) << int(c.state);
    }
    struct ACase {
        BYTE state, reason;
        const char* word;
    } acases[] = {
        {1, 0, "触发监测"},         {4, 0, "触发成交"}, {7, 4, "止盈成交"},
        {0x87, 1, "追止成交 成交"}, {9, 0, "9"},        {0x42, 0, "触发发送 撤单"},
    };
    for (const ACase& c : acases) {
        ARBORDER a = ZeroRecord<ARBORDER>();
        a.bState = c.state;
        a.bCloseReason = c.reason;
        EXPECT_EQ(ArbStateWord(a), c.word) << int(c.state);
    }
}

TEST(InfoRows, OptionIntrinsicValueScalesTheUnderlying)
{
    TRADEOPTIONINFO o;
    o.bHasUnderlying = true;
    o.bOptionDecimals = 2; // option prices in hundredths, underlying whole
    o.bUnderDecimals = 0;
    o.nStrike = 350000; // 3500.00
    struct Case {
        bool put;
        long long under;
        std::string text;
        BYTE color;
    } cases[] = {
        {false, 3600, "100.00", CC_RED},
        {true, 3600, "-100.00", CC_BLUE},
        {false, 3500, "0.00", CC_NORMAL},
        {false, 0, "", CC_NORMAL},
    };
    for (const Case& c : cases) {
        o.bPut = c.put;
        const INFOCELL cell = IntrinsicValueCell(o, c.under);
        EXPECT_EQ(cell.strText, c.text);
        EXPECT_EQ(cell.bColor, c.color);
    }
    o.bOptionDecimals = 0;
    o.bUnderDecimals = 1; // a negative shift is not a price the cell can give
    EXPECT_EQ(IntrinsicValueCell(o, 3600).strText, "");
}

TEST(InfoList, RefillRewritesInPlaceCutsAndResorts)
{
    auto page = [](std::vector<std::pair<long, std::string>> rows) {
        INFOPAGE p;
        p.nPage = IP_FILLS;
        for (auto& r : rows) {
            p.rows.push_back({INFOCELL{0, r.second}});
            p.keys.push_back(r.first);
        }
        return p;
    };
    CInfoList list;
    CInfoList::FILLRESULT r = list.Fill(page({{0, "10"}, {1, "9"}, {2, "100"}}));
    EXPECT_EQ(+r.nAppended, 3u);
    list.Sort(0, true); // as numbers: 9, 10, 100
    EXPECT_EQ(list.Key(0), 1);
    EXPECT_EQ(list.Key(2), 2);
    r = list.Fill(page({{5, "7"}, {6, "8"}}));
    EXPECT_EQ(+r.nRewritten, 2u);
    EXPECT_EQ(+r.nCut, 1u);
    EXPECT_EQ(list.Key(0), 5);
    list.Sort(0, false);
    EXPECT_EQ(list.Key(0), 6);
    EXPECT_EQ(list.FindKey(5), 1);
    EXPECT_EQ(list.DrawnPage(), IP_FILLS);

    CInfoColumnMemory mem;
    CInfoColumnMemory::LAYOUT& l = mem.For(IP_ORDERS, 21);
    l.widths.assign(21, 60);
    l.order.assign(21, 0);
    mem.HideColumn(IP_ORDERS, 21, 4);
    mem.For(IP_FILLS, 12); // another page keeps its own
    EXPECT_EQ(mem.For(IP_ORDERS, 21).widths.size(), 21u);
    EXPECT_TRUE(mem.For(IP_ORDERS, 21).hidden[4]);
    mem.ShowAllColumns(IP_ORDERS, 21);
    EXPECT_FALSE(mem.For(IP_ORDERS, 21).hidden[4]);
    EXPECT_TRUE(mem.For(IP_ORDERS, 20).widths.empty()); // another column count empties the arrays
}

TEST(InfoList, RowsARefillLetGoOfAreWrittenOverWhole)
{
    // refills of the same rows let the page's copies go; the next build writes over them: an
    // order without a batch, stops, trail or cancel time shows none of what the row held before
    PanelDesk d;
    for (DWORD no = 1; no <= 3; ++no) {
        TRADEORDER o = d.Order(d.cu, 9, OF_SELL, 68000.5, 3);
        o.dwOrderNo = no;
        o.cStatus = 'c';
        o.dwBatch = 40 + no;
        o.bCond = CF_STOPLOSS | CF_TAKEPROFIT | CF_TRAIL;
        o.dStopLoss = 67000;
        o.dTakeProfit = 69000;
        o.dTrail = 12;
        o.dwTime = 1700000000;
        o.nCancelTime = 1700000100;
        o.bTimeCond = 2;
        d.Put(o);
    }
    CInfoList list;
    list.Fill(d.Page(IP_ORDERS));
    EXPECT_EQ(list.Fill(d.Page(IP_ORDERS)).nRewritten, 0u);
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        for (std::size_t i = 0; i < 3; ++i) {
            TRADEORDER& o = tOrd->m_arrOrder[i];
            o.bFlags = 0;
            o.cStatus = 'a';
            o.dwBatch = 0;
            o.bCond = 0;
            o.nCancelTime = 0;
            o.bTimeCond = 0;
        }
    }
    const INFOPAGE page = d.Page(IP_ORDERS);
    ASSERT_EQ(page.rows.size(), 3u);
    for (const INFOROW& row : page.rows) {
        ASSERT_EQ(row.size(), 21u);
        const std::vector<std::string> t = Texts(row);
        EXPECT_EQ(std::vector<std::string>(t.begin() + 2, t.begin() + 17),
                  (std::vector<std::string>{"在队列中", "买", "开", "68000.50", "3", "0", "0.00", "", "06:13:20", "",
                                            "", "", "", "投", ""}));
        for (std::size_t c = 0; c < row.size(); ++c)
            EXPECT_EQ(row[c].bColor, c == 2 ? CC_BLACK : c == 3 ? CC_RED : 0) << c;
    }
    EXPECT_EQ(list.Fill(INFOPAGE(page)).nRewritten, 3u);
}

TEST(InfoList, ARefillSeesAChangeOfAnyByteOfACell)
{
    // cells of every length a list shows, each byte changed in turn, beside a cell that stays
    auto page = [](const std::string& text) {
        INFOPAGE p;
        p.nPage = IP_ORDERS;
        p.rows.push_back({INFOCELL{0, "68000.00"}, INFOCELL{CC_RED, text}});
        p.keys.push_back(0);
        return p;
    };
    for (std::size_t len = 0; len <= 40; ++len) {
        std::string text;
        for (std::size_t i = 0; i < len; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        CInfoList list;
        list.Fill(page(text));
        EXPECT_EQ(list.Fill(page(text)).nRewritten, 0u) << len;
        for (std::size_t k = 0; k < len; ++k) {
            std::string changed = text;
            changed[k] = '#';
            EXPECT_EQ(list.Fill(page(changed)).nRewritten, 1u) << len << " " << k;
            EXPECT_EQ(list.Row(0)[1].strText, changed);
            list.Fill(page(text));
        }
    }
}

TEST(InfoList, ARowKeepsWhereEachCellEndsAndItsColour)
{
    // each row round its cells, and rows that hold the same bytes split or coloured otherwise
    const std::string longText(300, 'x'); // longer than a byte can count
    const std::vector<std::vector<INFOCELL>> rows = {
        {},
        {INFOCELL{0, ""}},
        {INFOCELL{0, ""}, INFOCELL{0, ""}},
        {INFOCELL{0, "ab"}, INFOCELL{0, ""}},
        {INFOCELL{0, "a"}, INFOCELL{0, "b"}},
        {INFOCELL{0, ""}, INFOCELL{0, "ab"}},
        {INFOCELL{CC_RED, "a"}, INFOCELL{0, "b"}},
        {INFOCELL{0, "a"}, INFOCELL{CC_BLUE, "b"}},
        {INFOCELL{0, longText}, INFOCELL{CC_SKY, "止损"}, INFOCELL{0, std::string(1, '\0')}},
        {INFOCELL{0, longText + "y"}, INFOCELL{CC_SKY, "止损"}, INFOCELL{0, std::string(1, '\0')}},
        // every cell coloured, one cell of five, texts past what two bytes count, more cells than
        // a byte counts
        {INFOCELL{CC_RED, "a"}, INFOCELL{CC_BLUE, "b"}, INFOCELL{CC_SKY, ""}},
        {INFOCELL{0, "a"}, INFOCELL{0, "b"}, INFOCELL{0, ""}, INFOCELL{0, "d"}, INFOCELL{CC_BLUE, "e"}},
        {INFOCELL{0, "a"}, INFOCELL{0, "b"}, INFOCELL{0, ""}, INFOCELL{CC_BLUE, "d"}, INFOCELL{0, "e"}},
        {INFOCELL{0, std::string(40000, 'p')}, INFOCELL{CC_RED, std::string(40000, 'q')}, INFOCELL{0, "r"}},
        std::vector<INFOCELL>(300, INFOCELL{CC_RED, "z"}),
        std::vector<INFOCELL>(300, INFOCELL{0, "z"}),
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const INFOROW row(rows[i]);
        ASSERT_EQ(row.size(), rows[i].size()) << i;
        for (std::size_t c = 0; c < row.size(); ++c) {
            EXPECT_EQ(row[c], rows[i][c]) << i << " " << c;
            EXPECT_EQ(row.Text(c), rows[i][c].strText) << i << " " << c;
        }
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(row == INFOROW(rows[k]), i == k) << i << " " << k;
    }
    // written over, a row holds only what it was given last
    INFOROW row(rows.back());
    row.Assign(rows[4].data(), rows[4].size());
    EXPECT_EQ(row, INFOROW(rows[4]));
    row.Assign(nullptr, 0);
    EXPECT_TRUE(row.empty());

    // the list sees each of those differences as a change of the row
    auto page = [](const std::vector<INFOCELL>& cells) {
        INFOPAGE p;
        p.nPage = IP_FILLS;
        p.rows.emplace_back(cells);
        p.keys.push_back(0);
        return p;
    };
    CInfoList list;
    list.Fill(page(rows[1]));
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(list.Fill(page(rows[i])).nRewritten, 1u) << i;
        EXPECT_EQ(list.Fill(page(rows[i])).nRewritten, 0u) << i;
    }
}

TEST(InfoList, ANewOrChangedOrderRewritesOnlyItsRow)
{
    PanelDesk d;
    auto put = [&](DWORD no) {
        TRADEORDER o = d.Order(d.cu, 9, 0, 68000, 1);
        o.dwOrderNo = no;
        o.cStatus = 'a';
        d.Put(o);
    };
    auto setStatus = [&](std::size_t record, char status) {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder[record].cStatus = status;
    };
    auto changedRows = [](const CInfoList::FILLRESULT& r) {
        std::vector<std::size_t> v;
        for (std::size_t i = 0; i < r.aChanged.size(); ++i)
            if (r.aChanged[i])
                v.push_back(i);
        return v;
    };
    for (DWORD no = 101; no <= 105; ++no)
        put(no);
    CInfoList list;
    EXPECT_EQ(changedRows(list.Fill(d.Page(IP_ORDERS))).size(), 5u);

    // a new order goes in at the top; the rows below keep their texts and are not rewritten
    put(106);
    CInfoList::FILLRESULT r = list.Fill(d.Page(IP_ORDERS));
    EXPECT_EQ(+r.nInsertedTop, 1u);
    EXPECT_EQ(+r.nRewritten, 0u);
    EXPECT_EQ(changedRows(r), std::vector<std::size_t>{0});
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Texts(list.Row(i))[0], std::to_string(106 - i));

    // an order changes its status: its row only (order 103 is the fourth, newest first)
    setStatus(2, 'c');
    r = list.Fill(d.Page(IP_ORDERS));
    EXPECT_EQ(+r.nRewritten, 1u);
    EXPECT_EQ(changedRows(r), std::vector<std::size_t>{3});
    EXPECT_EQ(Texts(list.Row(3))[2], Texts(d.Page(IP_ORDERS).rows[3])[2]);
    EXPECT_EQ(changedRows(list.Fill(d.Page(IP_ORDERS))), std::vector<std::size_t>{}); // nothing changed

    // sorted by order number: the change rewrites its row where the sort put it
    list.Sort(0, true);
    setStatus(4, 'c');
    r = list.Fill(d.Page(IP_ORDERS));
    EXPECT_EQ(changedRows(r), std::vector<std::size_t>{4});
    EXPECT_EQ(Texts(list.Row(4))[0], "105");
    put(107); // a new order sorted to the end: appended
    r = list.Fill(d.Page(IP_ORDERS));
    EXPECT_EQ(changedRows(r), std::vector<std::size_t>{6});
    EXPECT_EQ(+r.nInsertedTop, 0u);
}

TEST(InfoList, AKeptOrdersPageFormatsOnlyWhatChangedAndShowsWhatAFullBuildShows)
{
    PanelDesk d;
    auto put = [&](DWORD no, char status) {
        TRADEORDER o = d.Order(no % 2 ? d.cu : d.m, 9, no % 3 ? 0 : OF_SELL, 68000 + no, 1);
        o.dwOrderNo = no;
        o.cStatus = status;
        o.dwTime = 1700000000 + no;
        d.Put(o);
    };
    auto setStatus = [&](std::size_t record, char status) {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder[record].cStatus = status;
    };
    const char statuses[] = "acacjd";
    for (DWORD no = 1; no <= 6; ++no)
        put(no, statuses[no - 1]);

    CInfoList list, full;
    INFOREUSE reuse;
    INFOCONTEXT ctx;
    ctx.brokerNames = {"模拟期货"};
    int sortColumn = -1;
    struct Refill {
        std::size_t formatted;
        std::vector<std::size_t> changed;
    };
    // the kept list against a list given every row, built afresh
    auto refill = [&]() {
        const INFOPAGE page = BuildInfoPage(d.core, d.market, IP_ORDERS, ctx, &reuse);
        Refill out{};
        for (const INFOROW& r : page.rows)
            out.formatted += r.empty() ? 0 : 1;
        const CInfoList::FILLRESULT r = list.Fill(page);
        EXPECT_FALSE(r.bMissing);
        for (std::size_t i = 0; i < r.aChanged.size(); ++i)
            if (r.aChanged[i])
                out.changed.push_back(i);
        full = CInfoList();
        if (sortColumn >= 0)
            full.Sort(sortColumn, true);
        full.Fill(BuildInfoPage(d.core, d.market, IP_ORDERS, ctx));
        EXPECT_EQ(list.GetRowCount(), full.GetRowCount());
        for (std::size_t i = 0; i < full.GetRowCount() && i < list.GetRowCount(); ++i) {
            EXPECT_EQ(list.Key(i), full.Key(i)) << i;
            EXPECT_EQ(list.Row(i), full.Row(i)) << i;
        }
        return out;
    };
    using Rows = std::vector<std::size_t>;

    Refill r = refill();
    EXPECT_EQ(r.formatted, 6u);
    r = refill(); // nothing changed: nothing formatted, nothing written
    EXPECT_EQ(r.formatted, 0u);
    EXPECT_EQ(r.changed, Rows{});
    setStatus(2, 'c'); // the third order, fourth row newest first
    r = refill();
    EXPECT_EQ(r.formatted, 1u);
    EXPECT_EQ(r.changed, Rows{3});
    put(7, 'a'); // a new order at the top
    r = refill();
    EXPECT_EQ(r.formatted, 1u);
    EXPECT_EQ(r.changed, Rows{0});

    // "可撤" hides the orders that cannot be cancelled; back to "全部" they are formatted again
    ctx.nOrderFilter = 1;
    r = refill();
    EXPECT_EQ(r.formatted, 0u);
    EXPECT_EQ(list.GetRowCount(), 3u);
    ctx.nOrderFilter = 0;
    r = refill();
    EXPECT_EQ(r.formatted, 4u);

    // funds moving leave the rows alone; a renamed account rewrites every row's name
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        tAcc->m_arrAccount[0].dAvailable += 1000;
    }
    EXPECT_EQ(refill().formatted, 0u);
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        SetField(tAcc->m_arrAccount[0].szName, "renamed");
    }
    r = refill();
    EXPECT_EQ(r.formatted, 7u);
    EXPECT_EQ(r.changed.size(), 7u);
    EXPECT_EQ(Texts(list.Row(0))[19], "renamed");

    // sorted by status: a change moves its row where the sort puts it
    sortColumn = 2;
    list.Sort(sortColumn, true);
    setStatus(6, 'c');
    r = refill();
    EXPECT_EQ(r.formatted, 1u);
    r = refill();
    EXPECT_EQ(r.changed, Rows{});

    // a day file read again replaces the table by fewer records: the indices name other orders
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        tOrd->m_arrOrder.RemoveAll();
    }
    put(31, 'a');
    put(32, 'c');
    r = refill();
    EXPECT_EQ(r.formatted, 2u);
    EXPECT_EQ(list.GetRowCount(), 2u);
}

TEST(InfoList, AKeptOrdersPageSeesAChangeOfAnyShownFieldWhereverTheOrderStands)
{
    // a day of orders longer than a refill reads under one lock: the kept list is compared with a
    // list given every row, after each change of each field a row shows, in records at the ends and
    // on both sides of the table's run boundaries (read newest first, 1,024 records a time)
    PanelDesk d;
    constexpr std::size_t kOrders = 2500;
    for (std::size_t i = 0; i < kOrders; ++i) {
        TRADEORDER o = d.Order(i % 2 ? d.cu : d.m, 9, i % 3 ? 0 : OF_SELL, 68000 + static_cast<double>(i % 50), 1);
        o.dwOrderNo = static_cast<DWORD>(i + 1);
        o.cStatus = "acpj"[i % 4];
        o.dwTime = 1700000000 + static_cast<DWORD>(i);
        d.Put(o);
    }
    INFOCONTEXT ctx;
    ctx.brokerNames = {"模拟期货"};
    CInfoList list;
    INFOREUSE reuse;
    // the rows changed by a refill of the kept list; every row as a list given every row shows it
    auto refill = [&] {
        const CInfoList::FILLRESULT r = list.Fill(BuildInfoPage(d.core, d.market, IP_ORDERS, ctx, &reuse));
        CInfoList full;
        full.Fill(BuildInfoPage(d.core, d.market, IP_ORDERS, ctx));
        EXPECT_EQ(list.GetRowCount(), full.GetRowCount());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < full.GetRowCount() && i < list.GetRowCount(); ++i)
            wrong += list.Key(i) != full.Key(i) || !(list.Row(i) == full.Row(i));
        EXPECT_EQ(wrong, 0u);
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < r.aChanged.size(); ++i)
            if (r.aChanged[i])
                changed.push_back(i);
        return changed;
    };
    refill();
    ASSERT_EQ(list.GetRowCount(), kOrders);
    struct Change {
        const char* field;
        void (*apply)(TRADEORDER&);
    };
    const Change changes[] = {
        {"price", [](TRADEORDER& o) { o.dPrice += 1; }},
        {"status", [](TRADEORDER& o) { o.cStatus = o.cStatus == 'c' ? 'a' : 'c'; }},
        {"fill price", [](TRADEORDER& o) { o.dFillPrice += 5; }},
        {"filled", [](TRADEORDER& o) { ++o.nFilled; }},
        {"exchange number", [](TRADEORDER& o) { o.dwExchOrderNo += 7; }},
        {"cancel time", [](TRADEORDER& o) { o.nCancelTime = 1700003600; }},
        {"volume", [](TRADEORDER& o) { ++o.nVolume; }},
        {"stop loss",
         [](TRADEORDER& o) {
             o.bCond |= CF_STOPLOSS;
             o.dStopLoss += 10;
         }},
        {"trail",
         [](TRADEORDER& o) {
             o.bCond |= CF_TRAIL;
             o.dTrail += 3;
         }},
        {"batch", [](TRADEORDER& o) { o.dwBatch += 2; }},
        {"time condition", [](TRADEORDER& o) { o.bTimeCond = o.bTimeCond == 1 ? 2 : 1; }},
    };
    for (const Change& c : changes)
        for (const std::size_t record :
             {std::size_t{0}, std::size_t{451}, std::size_t{452}, std::size_t{1475}, std::size_t{1476}, kOrders - 1}) {
            SCOPED_TRACE(std::string(c.field) + " of record " + std::to_string(record));
            {
                auto tOrd = TablesOf(d.core).LockOrders();
                c.apply(tOrd->m_arrOrder[record]);
            }
            // the order's row only, where it stands newest first
            EXPECT_EQ(refill(), std::vector<std::size_t>{kOrders - 1 - record});
        }

    // the day file read again with as many orders, each another: every row is the new table's
    {
        auto tOrd = TablesOf(d.core).LockOrders();
        std::vector<TRADEORDER> v(tOrd->m_arrOrder.GetData(), tOrd->m_arrOrder.GetData() + kOrders);
        std::rotate(v.begin(), v.begin() + 1, v.end());
        tOrd->m_arrOrder.RemoveAll();
        for (const TRADEORDER& o : v)
            tOrd->m_arrOrder.Add(o);
    }
    EXPECT_EQ(refill().size(), kOrders);
    EXPECT_EQ(refill().size(), 0u);
}

// A day of orders longer than one read of the table (read newest first, 1,024 records a time), with
// the records the engine's commands look for: one sent and not yet confirmed, working ones, held ones
// and ones that never went out.
// a field of a packed record, by value
template <class T>
T Field(T v)
{
    return v;
}

struct OrdersDay : PanelDesk {
    static constexpr std::size_t kOrders = 1500, kSent = 700, kUnsent = 900, kWorking = 1100, kHeld = 1299;
    static constexpr WORD kSentSerial = 60001;
    bvtest::TempProgramDir dir;
    const std::size_t nDay; // the day's orders: the first ones of the day above
    explicit OrdersDay(std::size_t orders = kOrders) : nDay(orders)
    {
        core.m_set.strTradeDir = dir.path().string() + "/";
        core.SetTradingDay(20231115);
        for (std::size_t i = 0; i < nDay; ++i) {
            TRADEORDER o = Order(i % 2 ? cu : m, 9, i % 3 ? 0 : OF_SELL, 68000 + static_cast<double>(i % 50), 5);
            o.dwOrderNo = static_cast<DWORD>(i + 1);
            o.dwRef = static_cast<DWORD>(i + 1);
            o.cStatus = "acpj"[i % 4];
            o.nWorking = 5;
            o.dwTime = host.now - 100;
            if (i == kSent) {
                o.dwOrderNo = 0;
                o.dwRef = kSentSerial;
                o.cStatus = OrderStatus::Sent;
            }
            if (i == kUnsent || i == kUnsent + 1)
                o.cStatus = OrderStatus::NotSent;
            if (i == kWorking)
                o.cStatus = OrderStatus::Queued;
            Put(o);
        }
    }
    // the record as stored, read without noting it in the table's change log
    TRADEORDER Record(std::size_t i)
    {
        auto tOrd = TablesOf(core).LockOrders();
        return std::as_const(tOrd->m_arrOrder)[i];
    }
    CRecordArray<TRADEORDER>::LOGPLACE LogPlace()
    {
        auto tOrd = TablesOf(core).LockOrders();
        return tOrd->m_arrOrder.LogPlace();
    }
};

// Every way the engine changes an order record, each twice (the same record written again after a
// refill read it): the kept orders page then shows what a page built afresh shows. The engine's
// commands and the refills note only the records they write in the table's change log, so a refill
// redoes those alone; a change the log cannot name record by record starts the log over. Each way
// is taken on the whole day and again on a day that ends with the last record it changes, the newest.
TEST(InfoList, AKeptOrdersPageShowsWhatAFreshPageShowsAfterEveryWayTheEngineChangesAnOrder)
{
    using D = OrdersDay;
    struct Case {
        const char* name;
        bool newEpoch;    // the change starts the table's log over
        std::size_t last; // the last record it changes of those the day starts with
        std::function<void(D&, int round)> change;
        std::function<void(D&)> check; // what the change must have done, besides the rows
    };
    const Case cases[] = {
        {"a sent order confirmed, then answered filled", false, D::kSent,
         [](D& d, int round) {
             if (round == 0) {
                 TRADEORDER copy;
                 EXPECT_EQ(d.core.Book().BookOrderConfirm(9, D::kSentSerial, true, 99001, OrderStatus::Queued,
                                                          d.host.now, 0, copy),
                           CTradeBook::Confirm::Taken);
                 return;
             }
             TRADEORDER rec = d.Record(D::kSent);
             rec.cStatus = OrderStatus::Filled;
             rec.nFilled = rec.nVolume;
             rec.nWorking = 0;
             d.core.Book().BookOrderReturn(
                 0, 9, rec, true, CTradeBook::ReturnKind::Order, [](const CRecordArray<TRADEORDER>&) { return -1L; },
                 [] { return false; });
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(D::kSent).dwOrderNo), 99001u); }},
        {"a sent order left unconfirmed past its ten seconds", false, D::kSent,
         [](D& d, int round) {
             std::vector<ORDERKEY> cancel;
             d.core.CheckUnconfirmedOrders(d.host.now + 60 * round, 0, cancel);
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(D::kSent).cStatus), OrderStatus::Unconfirmed); }},
        {"a working order filled a lot at a time", false, D::kWorking,
         [](D& d, int round) {
             TRADEDEAL f = ZeroRecord<TRADEDEAL>();
             f.acc.wId = 9;
             f.dwOrderNo = static_cast<DWORD>(D::kWorking + 1);
             f.cExchange = d.Record(D::kWorking).cExchange;
             f.dPrice = 68100 + round;
             f.nOrderLeft = 3 - round;
             f.nVolume = 1;
             d.core.Book().BookFillOnOrder(9, f, OrderStatus::Partial, true, [] { return false; });
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(D::kWorking).nFilled), 3); }},
        {"a held order cancelled unsent", false, D::kHeld + 4,
         [](D& d, int round) {
             EXPECT_TRUE(d.core.CancelHeldOrder(D::kHeld + 4 * static_cast<std::size_t>(round),
                                                [](const TRADEORDER&) { return true; }));
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(D::kHeld + 4).cStatus), OrderStatus::CancelledUnsent); }},
        {"a cancel confirmed by the gateway", false, D::kWorking,
         [](D& d, int round) {
             d.host.now += static_cast<DWORD>(round + 1);
             TRADEORDER copy;
             d.core.Book().BookCancelConfirm(9, static_cast<WORD>(D::kWorking + 1), true,
                                             static_cast<WORD>(D::kWorking + 1), copy);
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(D::kWorking).nCancelTime), static_cast<LONG>(d.host.now)); }},
        {"a held cancel gone stale with its order's status", false, D::kWorking,
         [](D& d, int round) {
             auto tOrd = TablesOf(d.core).LockOrders();
             TRADEORDER& o = tOrd->m_arrOrder[D::kWorking];
             if (round == 0)
                 o.cCancelHeld = 'h';
             else
                 d.core.SetOrderStatus(o, OrderStatus::Cancelled, "test");
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(D::kWorking).cCancelHeld), 0); }},
        {"a batch assigned", false, 3, [](D& d, int round) { d.core.AssignBatch(1, 3 + static_cast<DWORD>(round)); },
         nullptr},
        {"new orders placed", false, D::kOrders - 1,
         [](D& d, int round) {
             TRADEORDER o = d.Order(d.cu, 9, OF_SELL, 69000 + round, 2);
             o.dwOrderNo = 50000 + static_cast<DWORD>(round);
             o.cStatus = OrderStatus::Queued;
             d.core.PlaceOrders({o, o}, false);
         },
         [](D& d) { EXPECT_EQ(d.Orders(), d.nDay + 4); }},
        {"a touch that changes nothing", false, 1000,
         [](D& d, int round) {
             auto tOrd = TablesOf(d.core).LockOrders();
             TRADEORDER& o = tOrd->m_arrOrder[static_cast<std::size_t>(round) * 1000];
             o.dPrice = std::as_const(o).dPrice;
         },
         nullptr},
        {"an order that never went out removed", true, D::kUnsent + 1,
         [](D& d, int) { EXPECT_TRUE(d.core.RemoveFailedOrder(D::kUnsent, "link down")); },
         [](D& d) { EXPECT_EQ(d.Orders(), d.nDay - 2); }},
        {"records written through the raw array", true, 1400,
         [](D& d, int round) {
             auto tOrd = TablesOf(d.core).LockOrders();
             TRADEORDER* a = tOrd->m_arrOrder.GetData();
             a[10 + static_cast<std::size_t>(round)].dPrice += 7;
             a[1400].nFilled += 1;
         },
         nullptr},
        {"the day's file read again", true, D::kOrders - 1,
         [](D& d, int round) {
             if (round == 0) {
                 ASSERT_TRUE(d.core.SaveDayFiles());
             }
             d.core.AssignBatch(20, 40); // changed since the file was written: the file's records come back
             d.core.LoadDayFiles();
         },
         [](D& d) { EXPECT_EQ(Field(d.Record(30).dwBatch), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> days{D::kOrders};
        if (c.last + 1 < D::kOrders)
            days.push_back(c.last + 1);
        for (const std::size_t day : days) {
            SCOPED_TRACE("a day of " + std::to_string(day) + " orders");
            OrdersDay d(day);
            INFOCONTEXT ctx;
            ctx.brokerNames = {"模拟期货"};
            CInfoList kept;
            INFOREUSE reuse;
            // a refill of the kept list, which must show what a list given a page built afresh shows
            auto refill = [&] {
                const CInfoList::FILLRESULT r = kept.Fill(BuildInfoPage(d.core, d.market, IP_ORDERS, ctx, &reuse));
                EXPECT_FALSE(r.bMissing);
                CInfoList fresh;
                fresh.Fill(BuildInfoPage(d.core, d.market, IP_ORDERS, ctx));
                EXPECT_EQ(kept.GetRowCount(), fresh.GetRowCount());
                std::size_t wrong = 0;
                for (std::size_t i = 0; i < fresh.GetRowCount() && i < kept.GetRowCount(); ++i)
                    wrong += kept.Key(i) != fresh.Key(i) || !(kept.Row(i) == fresh.Row(i));
                EXPECT_EQ(wrong, 0u);
            };
            refill();
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                const auto before = d.LogPlace();
                c.change(d, round);
                refill();
                const auto after = d.LogPlace();
                // the commands and the refills note the records they write, not every record they read
                if (!c.newEpoch) {
                    EXPECT_EQ(after.nEpoch, before.nEpoch);
                    EXPECT_LE(after.nAt - before.nAt, 8u);
                }
            }
            if (c.check)
                c.check(d);
        }
    }
}

TEST(InfoCells, TimesOfDayFollowTheZoneAcrossItsOffsetChanges)
{
    // the hours around both changes of a zone with summer time, and the market's own zone
    struct Case {
        const char* zone;
        std::time_t from;
    } cases[] = {
        {"America/New_York", 1710050400}, // 2024-03-10 06:00 UTC: clocks go forward at 07:00 UTC
        {"America/New_York", 1730613600}, // 2024-11-03 06:00 UTC: clocks go back
        {"Asia/Shanghai", 1700000000},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        for (std::time_t t = c.from - 3 * 3600; t < c.from + 3 * 3600; t += 599) {
            std::tm tm{};
            localtime_r(&t, &tm);
            char want[16];
            std::strftime(want, sizeof want, "%H:%M:%S", &tm);
            EXPECT_EQ(FormatCellTime(static_cast<DWORD>(t)), want) << c.zone << " " << t;
        }
    }
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    EXPECT_EQ(FormatCellTime(0), "");
}

TEST(InfoList, RefreshLimitFoldsBurstsIntoTheTimerAcrossTheTickWrap)
{
    for (DWORD base : {DWORD(100000), DWORD(0xFFFFFF00)}) {
        CInfoRefreshLimit lim;
        EXPECT_TRUE(lim.Allow(base, true));
        EXPECT_FALSE(lim.Allow(base + 50, true)); // too soon: left to the timer
        EXPECT_FALSE(lim.TimerDue(base + 150));   // the list is still busy
        EXPECT_TRUE(lim.TimerDue(base + 260));    // the skipped refill is made
        EXPECT_FALSE(lim.TimerDue(base + 460));   // a quiet list is left alone
        EXPECT_TRUE(lim.Allow(base + 700, true));
        EXPECT_TRUE(lim.Allow(base + 701, false)); // limit off
    }
}
