// Values read back from day files: a record whose values are out of range is reported and left out,
// and records each in range whose volumes add up past 2^31 are summed without wrapping, at every
// place the engine does arithmetic on them (closable volumes, cancel packets, arbitrage legs, prices
// shown in texts). Each input here once ran into undefined behaviour.
#include "tests/trading/support/TradeCoreAccess.h"
#include "support/TradeFakes.h"
#include "tests/support/TestSupport.h"
#include "trading/StopSettings.h"
#include "trading/TradeLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

using namespace tfake;

namespace {

template <class T>
std::string Bytes(T v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
T Le(const std::string& s, std::size_t at)
{
    T v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}
template <class T>
std::string Raw(const T& r)
{
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

constexpr LONG kIntMax = std::numeric_limits<LONG>::max();
constexpr LONG kIntMin = std::numeric_limits<LONG>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct DayValues : ::testing::Test {
    bvtest::TempProgramDir dir;
    Desk d;
    int rb = d.market.Add('0', "rb2405", 1.0, 10);
    int ru = d.market.Add('0', "ru2405", 5.0, 10);

    void SetUp() override
    {
        d.core.m_set.strTradeDir = dir.path().string() + "/";
        d.core.SetTradingDay(20231115);
    }
    TRADEORDER Close(LONG volume)
    {
        TRADEORDER o = d.Order(rb, 7, OF_SELL | OF_CLOSE, 3500, volume);
        o.cStatus = OrderStatus::Queued;
        o.dwOrderNo = 500;
        return o;
    }
    TRADEDEAL Fill(DWORD no, LONG volume)
    {
        TRADEDEAL x = ZeroRecord<TRADEDEAL>();
        std::memcpy(x.key, d.market.c[static_cast<std::size_t>(rb)].key, 7);
        x.acc.wId = 7;
        x.cExchange = '0';
        SetField(x.szCode, "rb2405");
        x.dPrice = 3500;
        x.nVolume = volume;
        x.dwFillNo = no;
        return x;
    }
};

// One file of two records: the first sound, the second with the given fields overwritten.
struct BadRecord {
    const char* name;
    const char* suffix;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::string>> fields;
};

const std::size_t kLeg1 = offsetof(ARBORDER, leg) + sizeof(ARBLEG);

const BadRecord kBadRecords[] = {
    {"order open lots wrap",
     "Wt",
     200,
     {{offsetof(TRADEORDER, nVolume), Bytes(kIntMax)}, {offsetof(TRADEORDER, nFilled), Bytes(LONG{-1})}}},
    {"order filled at the least LONG", "Wt", 200, {{offsetof(TRADEORDER, nFilled), Bytes(kIntMin)}}},
    {"order working beyond any lots", "Wt", 200, {{offsetof(TRADEORDER, nWorking), Bytes(LONG{kMaxLots + 1})}}},
    {"order price 1e164 shown whole",
     "Wt",
     200,
     {{offsetof(TRADEORDER, dPrice), Bytes(1e164)}, {offsetof(TRADEORDER, bDecimals), std::string(1, '\0')}}},
    {"order price NaN", "Wt", 200, {{offsetof(TRADEORDER, dPrice), Bytes(kNaN)}}},
    {"order stop-loss infinite", "Wt", 200, {{offsetof(TRADEORDER, dStopLoss), Bytes(-kInf)}}},
    {"order new price 1e164", "Wt", 200, {{offsetof(TRADEORDER, dNewPrice), Bytes(1e164)}}},
    {"parked order volume at the least LONG", "Ymd", 200, {{offsetof(TRADEORDER, nVolume), Bytes(kIntMin)}}},
    {"position long near 2^31", "Cc", 291, {{offsetof(TRADEPOSITION, nLong), Bytes(LONG{0x7FFFFFF0})}}},
    {"position frozen at the least LONG", "Cc", 291, {{offsetof(TRADEPOSITION, nLongFrozen), Bytes(kIntMin)}}},
    {"position short today beyond any lots",
     "Cc",
     291,
     {{offsetof(TRADEPOSITION, nShortToday), Bytes(LONG{-kMaxLots - 1})}}},
    {"position open price infinite", "Cc", 291, {{offsetof(TRADEPOSITION, dLongOpen), Bytes(kInf)}}},
    {"fill volume near 2^31", "Cj", 84, {{offsetof(TRADEDEAL, nVolume), Bytes(kIntMax)}}},
    {"fill price NaN", "Cj", 84, {{offsetof(TRADEDEAL, dPrice), Bytes(kNaN)}}},
    {"position stop volume past 2^31",
     "Cf",
     237,
     {{offsetof(TRIGGERORDER, bMode), std::string(1, '\2')},
      {offsetof(TRADEORDER, dwSendTime), Bytes(DWORD{0x80000000})}}},
    {"position stop today volume at the least LONG",
     "Cf",
     237,
     {{offsetof(TRIGGERORDER, bMode), std::string(1, '\2')}, {offsetof(TRADEORDER, nCancelTime), Bytes(kIntMin)}}},
    {"trigger price NaN", "Cf", 237, {{offsetof(TRIGGERORDER, dTrigger), Bytes(kNaN)}}},
    {"trigger volume near 2^31", "Cf", 237, {{offsetof(TRADEORDER, nVolume), Bytes(kIntMax)}}},
    {"arbitrage lots times units past 2^31",
     "Taoli",
     298,
     {{offsetof(ARBORDER, nUnits), Bytes(LONG{100000})}, {kLeg1 + offsetof(ARBLEG, nLots), Bytes(SHORT{30000})}}},
    {"arbitrage negative units", "Taoli", 298, {{offsetof(ARBORDER, nUnits), Bytes(LONG{-3})}}},
    {"arbitrage negative lots", "Taoli", 298, {{kLeg1 + offsetof(ARBLEG, nLots), Bytes(SHORT{-1})}}},
    {"arbitrage fill price NaN", "Taoli", 298, {{offsetof(ARBORDER, adOpenFill), Bytes(kNaN)}}},
    {"exercise volume near 2^31", "Exec", 90, {{offsetof(EXECORDER, nVolume), Bytes(kIntMax)}}},
};

std::size_t TableSize(CTradeCore& c, const std::string& suffix)
{
    auto& t = TablesOf(c);
    if (suffix == "Wt")
        return t.LockOrders()->m_arrOrder.GetSize();
    if (suffix == "Ymd")
        return t.LockOrders()->m_arrParked.GetSize();
    if (suffix == "Cc")
        return t.LockPositions()->m_arrPosition.GetSize();
    if (suffix == "Cj")
        return t.LockFills()->m_arrDeal.GetSize();
    if (suffix == "Cf")
        return t.LockOrders()->m_arrTrigger.GetSize();
    if (suffix == "Taoli")
        return t.LockOrders()->m_arrArb.GetSize();
    return t.LockExec()->m_arrExec.GetSize();
}

TEST_F(DayValues, RecordsOutOfRangeAreReportedAndLeftOut)
{
    for (const BadRecord& c : kBadRecords) {
        SCOPED_TRACE(c.name);
        // the sound record is one the program writes: zero with a code, and a watchable price
        std::string file(2 * c.size, '\0');
        std::memcpy(&file[15], "rb2405", 6);
        for (const auto& [at, bytes] : c.fields)
            file.replace(c.size + at, bytes.size(), bytes);
        const std::string name = std::string("20231115") + c.suffix;
        dir.write(name, file);

        d.host.messages.clear();
        auto damaged = d.core.LoadDayFiles();
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_EQ(damaged[0], dir.file(name));
        EXPECT_EQ(TableSize(d.core, c.suffix), 1u);
        ASSERT_EQ(d.host.messages.size(), 1u);
        EXPECT_EQ(d.host.messages[0], "交易日文件" + name + "有1条记录数值越界, 已略去");
        // the stored file is left as it was
        EXPECT_EQ(dir.read(name), file);
        std::filesystem::remove(dir.file(name));
    }
}

TEST_F(DayValues, LinkedTablesHoldNoMoreThanA16BitIndexNames)
{
    // orders name their trigger or arbitrage record by a 16-bit index; a table the load cuts leaves
    // room for the run's own new records
    for (auto [suffix, size] : {std::pair<std::string, std::size_t>{"Cf", 237}, {"Taoli", 298}}) {
        SCOPED_TRACE(suffix);
        const std::string name = "20231115" + suffix;
        dir.write(name, std::string((0x7FFF + 1) * size, '\0'));
        d.host.messages.clear();
        EXPECT_EQ(d.core.LoadDayFiles().size(), 1u);
        EXPECT_EQ(TableSize(d.core, suffix), 0x7FFFu - 1000);
        ASSERT_EQ(d.host.messages.size(), 1u);
        EXPECT_EQ(d.host.messages[0], "交易日文件" + name + "超过32767条记录, 其余1001条本次略去, 文件中照旧保留");
        std::filesystem::remove(dir.file(name));
    }
}

// Every road that adds a trigger or spread record stops where a 16-bit link ends and says so: the
// ticket's trigger and spread orders, the stops a filled order makes and those set in the stop dialog.
// The last record a link can name is still added and linked.
TEST_F(DayValues, EveryRoadThatAddsALinkedRecordStopsWhereALinkEnds)
{
    d.AddAccount(7, true);
    DWORD orderNo = 1;
    // a filled buy of rb at 3500, with a stop-loss 10 below when it asks for one
    const auto filled = [&](bool withStops) {
        TRADEORDER o = d.Order(rb, 7, 0, 3500, 1);
        o.cStatus = 'c';
        o.nFilled = 1;
        o.nWorking = 0;
        o.dFillPrice = 3500;
        o.dwOrderNo = orderNo++;
        if (withStops) {
            o.bCond = CF_DISTANCE | CF_STOPLOSS;
            o.dStopLossDist = -10;
        }
        return o;
    };
    struct Road {
        const char* name;
        bool arb;
        std::function<bool()> add; // true when the record was added and, for an order, linked
    };
    const Road roads[] = {
        {"the ticket's trigger", false,
         [&] {
             TRIGGERORDER t = NewTriggerOrder();
             t.o = d.Order(rb, 7, 0, 3400, 1);
             t.o.bCond = CF_TRIGGER;
             t.dTrigger = 3401;
             return d.core.AddTrigger(t);
         }},
        {"the spread ticket", true,
         [&] {
             ARBORDER a;
             std::memset(&a, 0, sizeof a);
             return d.core.AddArbOrder(a);
         }},
        {"the stops of a fill", false,
         [&] {
             const std::size_t i = d.Put(filled(true));
             d.core.OnTradeRecord(i);
             return (d.At(i).bLinkKind & LK_STOPMADE) != 0 && d.At(i).nRelated == 0x7FFE;
         }},
        {"the stop dialog", false,
         [&] {
             const TRADEORDER o = filled(false);
             const std::size_t i = d.Put(o);
             const int n = d.core.EditStops(static_cast<long>(i), o, false, [](CStopSettingsModel& m) {
                 m.m_abChecked[CStopSettingsModel::BOX_STOPLOSS] = true;
                 m.m_astrBox[CStopSettingsModel::BOX_STOPLOSS] = "3490";
                 std::string e;
                 return m.Accept(e);
             });
             return n == 0x7FFE && d.At(i).nRelated == 0x7FFE;
         }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            tOrd->m_arrTrigger.RemoveAll();
            tOrd->m_arrArb.RemoveAll();
            TRIGGERORDER t = NewTriggerOrder();
            t.bState = TS_CANCELLED;
            ARBORDER a;
            std::memset(&a, 0, sizeof a);
            for (std::size_t k = 0; k + 1 < kMaxLinkedRecords; ++k)
                r.arb ? void(tOrd->m_arrArb.Add(a)) : void(tOrd->m_arrTrigger.Add(t));
        }
        const auto size = [&] {
            auto tOrd = TablesOf(d.core).LockOrders();
            return r.arb ? tOrd->m_arrArb.GetSize() : tOrd->m_arrTrigger.GetSize();
        };
        d.host.messages.clear();
        EXPECT_TRUE(r.add()) << "the last place a link names";
        EXPECT_EQ(size(), 0x7FFFu);
        EXPECT_TRUE(d.host.messages.empty()) << testing::PrintToString(d.host.messages);
        r.add();
        EXPECT_EQ(size(), 0x7FFFu) << "a record past what a link names";
        ASSERT_EQ(d.host.messages.size(), 1u);
        EXPECT_NE(d.host.messages[0].find("已达32767条"), std::string::npos) << d.host.messages[0];
    }
}

TEST_F(DayValues, VolumesInRangeThatAddUpPast2To31AreNotWrapped)
{
    // a gateway account: its closable volumes sum the day's fills and working closes
    WORD acc = d.AddAccount(7, false);
    TRADEPOSITION p = ZeroRecord<TRADEPOSITION>();
    std::memcpy(p.key, d.market.c[static_cast<std::size_t>(rb)].key, 7);
    p.acc.wId = 7;
    p.cExchange = '0';
    SetField(p.szCode, "rb2405");
    p.nLong = kMaxLots;
    p.nLongToday = 1;
    p.dLongOpen = p.dLongHold = 3500;
    std::string cc = Raw(p), cj, wt;
    for (DWORD i = 1; i <= 30; ++i) {
        cj += Raw(Fill(i, kMaxLots));
        wt += Raw(Close(kMaxLots));
    }
    dir.write("20231115Cc", cc);
    dir.write("20231115Cj", cj);
    dir.write("20231115Wt", wt);
    EXPECT_TRUE(d.core.LoadDayFiles().empty());

    LONG l, s, lt, st;
    ASSERT_TRUE(d.core.GetPositionVolumes(acc, p.key, l, s, lt, st, 0));
    // thirty fills of the most lots there can be leave the most lots there can be, and the working
    // closes of all of them freeze all of it
    EXPECT_EQ(l, 0);
    {
        auto tPos = TablesOf(d.core).LockPositions();
        const TRADEPOSITION& q = tPos->m_arrPosition[0];
        EXPECT_EQ(+q.nLong, kMaxLots);
        EXPECT_EQ(+q.nLongFrozen, kMaxLots);
        EXPECT_EQ(+q.dLongOpen, 3500);
    }

    // a cancel of one of them carries its open lots as they are
    d.core.CancelOrder(d.KeyAt(0), true);
    ASSERT_EQ(d.gateway.packets.size(), 1u);
    EXPECT_EQ(Le<LONG>(d.gateway.packets[0], 61), kMaxLots);
}

TEST_F(DayValues, PositionStopStoredAtTheEndOfTimeWaitsForItsPosition)
{
    // the store time plus the grace period passes 2^32: the stop is not finished at once
    TRIGGERORDER t = NewTriggerOrder();
    t.o = d.Order(rb, 7, 0, 0, 2);
    t.o.bCond = CF_STOPLOSS;
    t.o.dStopLoss = 3400;
    t.bMode = 2;
    t.bState = TS_WATCHING;
    t.dwStoreTime = 0xFFFFFFF8;
    dir.write("20231115Cf", Raw(t));
    EXPECT_TRUE(d.core.LoadDayFiles().empty());
    d.core.Book().EndPositionsAnswer(7); // the peer holds no position
    d.core.OnTradeDataChanged(0, 7, false);
    auto tOrd = TablesOf(d.core).LockOrders();
    EXPECT_FALSE(tOrd->m_arrTrigger[0].IsDone());
}

// Records that come from the wire or the order dialogs rather than from a file.

TEST_F(DayValues, CancelOfAnOrderWhoseOpenLotsWouldWrapIsRefused)
{
    d.AddAccount(7, false);
    TRADEORDER o = Close(kIntMax);
    o.nFilled = -1;
    std::size_t i = d.Put(o);
    d.core.CancelOrder(d.KeyAt(i), false);
    EXPECT_TRUE(d.gateway.packets.empty());
    ASSERT_EQ(d.host.texts.size(), 1u);
    EXPECT_EQ(d.host.texts[0], "委托手数无效, 无法撤单!");
    // the packet builder never puts a wrapped volume on the wire either
    EXPECT_EQ(Le<LONG>(CTradeCore::BuildCancelPacket(o, 1, 2), 61), 0);
}

TEST_F(DayValues, PricesBeyondAnIntAreShownWithoutACast)
{
    struct Case {
        double price;
        BYTE decimals;
        const char* shown;
    };
    char e164[400];
    std::snprintf(e164, sizeof e164, "%.0f", 1e164);
    const Case cases[] = {
        {3500, 0, "3500"},
        {-2147483647.0, 0, "-2147483647"},
        {2147483648.0, 0, "2147483648"},
        {-3e9, 0, "-3000000000"},
        {1e164, 0, nullptr},
        {kNaN, 0, "-"},
        {kInf, 0, "-"},
        {kNaN, 2, "-"},
        {-kInf, 2, "-"},
        {3512.5, 1, "3512.5"},
    };
    WORD acc = d.AddAccount(7, false);
    TRADEACCOUNT a;
    {
        auto tAcc = TablesOf(d.core).LockAccounts();
        a = tAcc->m_arrAccount[acc];
    }
    for (const Case& c : cases) {
        TRADEORDER o = d.Order(rb, 7, 0, c.price, 1);
        o.bDecimals = c.decimals;
        std::string text = OrderQuestionText(o, &a, false, {});
        std::string shown = c.shown ? c.shown : e164;
        EXPECT_NE(text.find("价格: " + shown + "\r\n"), std::string::npos) << c.price << "\n" << text;
        EXPECT_NE(d.core.FormatFillText(o, "报单失败", 0, "").find(" " + shown + " "), std::string::npos) << c.price;
    }
}

TEST_F(DayValues, ArbitrageLegWhoseLotsTimesUnitsWrapSendsNothing)
{
    d.AddAccount(7, false);
    int ru2 = d.market.Add('0', "ru2409", 5.0, 10);
    struct Case {
        SHORT lots0, lots1;
        LONG units;
    };
    const Case cases[] = {
        {1, 30000, 100000}, // leg 1: 3e9 lots
        {-1, 1, 2},         // leg 0 negative
        {32767, 32767, kIntMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        ARBORDER a = ZeroRecord<ARBORDER>();
        a.acc.wId = 7;
        const int legs[2] = {ru, ru2};
        for (int k = 0; k < 2; ++k) {
            std::memcpy(a.leg[k].key, d.market.c[static_cast<std::size_t>(legs[k])].key, 7);
            SetField(a.leg[k].szCode, d.market.c[static_cast<std::size_t>(legs[k])].code.c_str());
        }
        a.leg[0].nLots = c.lots0;
        a.leg[1].nLots = c.lots1;
        a.nUnits = c.units;
        std::size_t i;
        {
            auto tOrd = TablesOf(d.core).LockOrders();
            i = tOrd->m_arrArb.Add(a);
        }
        d.market.Quote(ru, 12000, 11995, 12005, 11000, 13000);
        d.market.Quote(ru2, 12100, 12095, 12105, 11000, 13000);
        d.host.messages.clear();
        d.core.OnQuotePush();
        EXPECT_EQ(d.Orders(), 0u);
        EXPECT_TRUE(d.gateway.packets.empty());
        ASSERT_EQ(d.host.messages.size(), 1u);
        EXPECT_EQ(d.host.messages[0], "套利单手数无效, 未发送委托, 已撤销");
        auto tOrd = TablesOf(d.core).LockOrders();
        EXPECT_TRUE(tOrd->m_arrArb[i].IsDone());
    }
}

} // namespace
