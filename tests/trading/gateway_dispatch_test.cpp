// Gateway replies applied to the trade tables: account checks, login, funds, order confirmation and
// returns, fills (also before their confirmation), positions.
#include "tests/trading/support/TradeCoreAccess.h"
#include "trading/GatewayDispatch.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/TradeFakes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a zero-filled packet of len bytes with a header in host byte order: the type at 0, the
// total length as a DWORD at 2, the serial at 6, two words at 8 and 10, and the account id at 16.
// Bytes 12 to 15 and 17 stay zero unless the caller writes them. The error tests put a text length
// at 12. len must be at least 18, or the copy to offset 16 runs past the vector.
Bytes Pkt(WORD type, size_t len, WORD serial = 0, WORD w8 = 0, WORD w10 = 0, WORD id = 9)
{
    Bytes v(len, 0);
    std::memcpy(&v[0], &type, 2);
    DWORD l = DWORD(len);
    std::memcpy(&v[2], &l, 4);
    std::memcpy(&v[6], &serial, 2);
    std::memcpy(&v[8], &w8, 2);
    std::memcpy(&v[10], &w10, 2);
    std::memcpy(&v[16], &id, 2);
    return v;
}

// Copies the raw bytes of x at offset off with memcpy, so no alignment is needed. The caller must
// keep off + sizeof(T) within the packet. A GWFILLREC put at 18 in an 84-byte Fill packet must
// therefore fit in 66 bytes.
template <class T>
void Put(Bytes& v, size_t off, T x)
{
    std::memcpy(&v[off], &x, sizeof x);
}

// One contract, rb2605 on exchange '0', is added with 1.0 and 10. One account, id 9 and investor
// 10001, is bound to conn. The dispatcher under test reads and writes the core's locked tables.
class GatewayDispatch : public ::testing::Test {
protected:
    tfake::Market market;
    tfake::Host host;
    CTradeCore core{market, host};
    CGatewayConn conn;
    CGatewayDispatch disp{core};
    // Each entry is an account id, a market byte and an order number posted through
    // m_fnPostReplay. Nothing replays by itself: a test runs OnReplayPacket when it chooses.
    std::vector<std::tuple<WORD, BYTE, DWORD>> replays;
    // Account id 9 sits in the upper 16 bits. Delivering with 7u << 16 instead finds no account.
    DWORD key = 9u << 16;

    void SetUp() override
    {
        market.Add('0', "rb2605", 1.0, 10);
        TRADEACCOUNT a{};
        a.wId = 9;
        std::strcpy(a.szInvestor, "10001");
        TablesOf(core).LockAccounts()->m_arrAccount.Add(a, &conn);
        conn.m_wAccountId = 9;
        disp.m_fnPostReplay = [this](WORD id, BYTE m, DWORD n) { replays.emplace_back(id, m, n); };
    }

    // A k of 0 means the fixture key, so a literal key of 0 cannot be delivered. The result is the
    // dispatcher's answer: true when it keeps the packet, as for a fill that arrives before its
    // order is confirmed.
    bool Deliver(const Bytes& p, DWORD k = 0)
    {
        GWHOLDER h;
        h.packet = p;
        return disp.OnTradePacket(k ? k : key, h);
    }

    // The order is in Sent state, and dwRef holds the serial a confirmation must carry at offset 6
    // to be matched to it. The return value is the order's index in the table.
    size_t AddSentOrder(WORD serial, int volume)
    {
        TRADEORDER o = NewTradeOrder();
        o.acc.wId = 9;
        o.cExchange = '0';
        std::strcpy(o.szCode, "rb2605");
        o.nVolume = volume;
        o.cStatus = OrderStatus::Sent;
        o.dwRef = serial;
        return TablesOf(core).LockOrders()->m_arrOrder.Add(o);
    }

    // A 27-byte 0x8801 packet: the order number at 18, the status byte at 22, and a fixed DWORD at
    // 23 that fills the record to its end. Status 'a' is the default.
    Bytes Confirm(WORD serial, DWORD orderNo, char status = 'a')
    {
        Bytes c = Pkt(0x8801, 27, serial);
        Put<DWORD>(c, 18, orderNo);
        c[22] = BYTE(status);
        Put<DWORD>(c, 23, 93000);
        return c;
    }

    Bytes Fill(DWORD orderNo, DWORD fillNo, int volume, int remaining)
    {
        Bytes f = Pkt(0x8701, 84);
        GWFILLREC r{};
        r.bExchange = '0';
        std::strcpy(r.szCode, "rb2605");
        r.dPrice = 3500;
        r.nVolume = volume;
        r.dwFillNo = fillNo;
        r.dwOrderNo = orderNo;
        r.nRemaining = remaining;
        // The fill's status follows the remaining volume: 0 remaining gives 'c', anything else
        // gives 'p'.
        r.bStatus = remaining == 0 ? 'c' : 'p';
        Put(f, 18, r);
        return f;
    }

    // Returns a copy taken under the lock, so the lock is released before the assertions run.
    TRADEORDER Order(size_t i) { return TablesOf(core).LockOrders()->m_arrOrder[i]; }
};

TEST_F(GatewayDispatch, AccountChecksLoginAndTradingCode)
{
    Bytes login = Pkt(0x8101, 43);
    std::memcpy(&login[18], "NAME1234", 8);
    Put<DWORD>(login, 39, 20160101);
    // a reply naming another account id is dropped
    Bytes other = login;
    // Only the low byte of the account id at 16 changes, from 9 to 8.
    other[16] = 8;
    EXPECT_FALSE(Deliver(other));
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].dwTradingDay, 0u);
    // an unknown key finds no account
    EXPECT_FALSE(Deliver(login, 7u << 16));
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].dwTradingDay, 0u);

    EXPECT_FALSE(Deliver(login));
    // The packet carries 20160101, yet the account is expected to end with 20170308, not the
    // packet's day.
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].dwTradingDay, 20170308u); // an older day is raised
    EXPECT_STREQ(TablesOf(core).LockAccounts()->m_arrAccount[0].szName, "NAME1234");

    // On a little-endian host, 0x0203 puts 0x03 in byte 8 and 0x02 in byte 9, so exchange index 2
    // gets 3.
    Bytes code = Pkt(0x8400, 18, 0, 0x0203); // market byte 3 for exchange index 2
    Deliver(code);
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].abExch[2], 3);
    Bytes bad = Pkt(0x8400, 18, 0, 0x0703); // exchange index 7 is refused
    Deliver(bad);
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].abExch[7], 0);
}

TEST_F(GatewayDispatch, FundsAndRisk)
{
    // Expected risk for each set of margins and equity. The first row fits (100 + 50) / 1000 as a
    // percentage, giving 15. The rows with zero equity expect 0 and 999 with the plain rule.
    // dAvailable is expected to be copied as 777 in every row.
    struct Case {
        bool formula;
        double m1, m2, equity;
        float risk;
    } cases[] = {{false, 100, 50, 1000, 15.0f},
                 {false, 1, 0.5, 0, 0.0f},
                 {false, 10, 0, 0, 999.0f},
                 {true, 100, 100, 1000, 5.0f},
                 {true, 0, 0, 1000, 10.0f}};
    // All cases write the same account, so each delivery overwrites the previous case's values.
    for (auto c : cases) {
        disp.m_bRiskFormula = c.formula;
        Bytes p = Pkt(0xC001, 119);
        GWFUNDS f{};
        f.dAvailable = 777;
        f.dMargin1 = c.m1;
        f.dMargin2 = c.m2;
        f.dEquity = c.equity;
        Put(p, 18, f);
        Deliver(p);
        // The lock lives only for this iteration and is released before the next Deliver.
        auto tAcc = TablesOf(core).LockAccounts();
        const TRADEACCOUNT& a = tAcc->m_arrAccount[0];
        EXPECT_DOUBLE_EQ(+a.dAvailable, 777);
        EXPECT_FLOAT_EQ(+a.fRisk, c.risk) << c.formula << " " << c.m1 << " " << c.equity;
    }
}

TEST_F(GatewayDispatch, ConfirmationThenFill)
{
    size_t i = AddSentOrder(41, 2);
    // The serial 40 matches no order's dwRef of 41. The order number stays 0, and the host's last
    // message must contain the not-found text.
    Deliver(Confirm(40, 1001)); // another serial: no order
    EXPECT_EQ(+Order(i).dwOrderNo, 0u);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().find("找不到原委托单"), std::string::npos);

    Deliver(Confirm(41, 1001));
    EXPECT_EQ(+Order(i).dwOrderNo, 1001u);
    EXPECT_EQ(Order(i).cStatus, 'a');

    Deliver(Fill(1001, 5001, 2, 0));
    EXPECT_EQ(+Order(i).nFilled, 2);
    EXPECT_EQ(+Order(i).nWorking, 0);
    EXPECT_EQ(+Order(i).cStatus, 'c');
    ASSERT_EQ(TablesOf(core).LockFills()->m_arrDeal.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(core).LockFills()->m_arrDeal[0].dwFillNo, 5001u);
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].dwLastFillNo, 5001u);
    // the same fill again (a query page) overwrites instead of adding
    Bytes page = Fill(1001, 5001, 2, 0);
    // Byte 0 becomes 0x01 and byte 1 becomes 0xC3, so the type is now 0xC301. The record is the
    // same, and fill 5001 must replace the stored row rather than add a second one.
    page[0] = 0x01;
    page[1] = 0xC3;
    Deliver(page);
    EXPECT_EQ(TablesOf(core).LockFills()->m_arrDeal.GetSize(), 1u);

    // an error confirmation marks the order erroneous and shows the text
    size_t j = AddSentOrder(42, 1);
    // A 22-byte 0x8800 packet with serial 42: the text length 4 at 12 and the text itself at 18 to
    // 21.
    Bytes err = Pkt(0x8800, 22, 42);
    Put<WORD>(err, 12, 4);
    std::memcpy(&err[18], "nope", 4);
    Deliver(err);
    EXPECT_EQ(+Order(j).cStatus, 'X');
    EXPECT_EQ(host.messages.back(), "nope");
}

TEST_F(GatewayDispatch, FillBeforeConfirmationIsReplayedWithinTwentySeconds)
{
    size_t i = AddSentOrder(41, 2);
    // Order 1001 is not yet confirmed, so the fill is held. It does not reach the fill table until
    // its confirmation arrives.
    EXPECT_TRUE(Deliver(Fill(1001, 5001, 2, 0))); // kept: an order of the account is unconfirmed
    EXPECT_EQ(disp.PendingCount(), 1u);
    EXPECT_EQ(TablesOf(core).LockFills()->m_arrDeal.GetSize(), 0u);

    // 19 seconds pass. The confirmation below is expected to post exactly one replay, which the
    // test then runs itself.
    host.now += 19;
    Deliver(Confirm(41, 1001));
    ASSERT_EQ(replays.size(), 1u);
    auto [id, market, no] = replays[0];
    disp.OnReplayPacket(id, market, no);
    EXPECT_EQ(disp.PendingCount(), 0u);
    EXPECT_EQ(+Order(i).nFilled, 2);
    EXPECT_EQ(TablesOf(core).LockFills()->m_arrDeal.GetSize(), 1u);

    // a second order whose confirmation comes too late: its fill is dropped
    AddSentOrder(43, 1);
    EXPECT_TRUE(Deliver(Fill(1002, 5002, 1, 0)));
    // 20 seconds pass, and the held fill is expected to be dropped. The replay run by hand adds
    // nothing, so the fill table still has one row.
    host.now += 20;
    Deliver(Confirm(43, 1002));
    disp.OnReplayPacket(9, '0', 1002);
    EXPECT_EQ(disp.PendingCount(), 0u);
    EXPECT_EQ(TablesOf(core).LockFills()->m_arrDeal.GetSize(), 1u);
}

TEST_F(GatewayDispatch, OrderReturnsMatchUpdateOrAppend)
{
    size_t i = AddSentOrder(41, 2);
    Deliver(Confirm(41, 1001));
    GWORDERREC r{};
    r.bExchange = '0';
    std::strcpy(r.szCode, "rb2605");
    r.nVolume = 2;
    r.dwOrderNo = 1001;
    r.bStatus = 'd';
    Bytes cancelRet = Pkt(0x8601, 100);
    Put(cancelRet, 18, r);
    Deliver(cancelRet);
    EXPECT_EQ(+Order(i).cStatus, 'd');

    // same number, other contract: a mismatch message and no change
    GWORDERREC other = r;
    std::strcpy(other.szCode, "ag2606");
    other.bStatus = 'a';
    Bytes mism = Pkt(0x8601, 100);
    Put(mism, 18, other);
    Deliver(mism);
    EXPECT_EQ(+Order(i).cStatus, 'd');
    EXPECT_NE(host.messages.back().find("不一致"), std::string::npos);

    // an order the desk does not know (placed elsewhere) is added, its contract resolved
    GWORDERREC fresh = r;
    fresh.dwOrderNo = 2002;
    fresh.bStatus = 'a';
    // The packet type is 0xC201 with 1 in the word at 10. The record's order number 2002 matches
    // nothing in the table, so a second order is expected to be appended.
    Bytes page = Pkt(0xC201, 100, 0, 0, 1);
    Put(page, 18, fresh);
    Deliver(page);
    ASSERT_EQ(TablesOf(core).LockOrders()->m_arrOrder.GetSize(), 2u);
    EXPECT_EQ(+Order(1).dwOrderNo, 2002u);
    // Contract index 0 is the only one added in SetUp, and key[0] is its exchange byte '0'.
    EXPECT_EQ(+Order(1).wIndex, 0);
    EXPECT_EQ(Order(1).key[0], '0');
}

TEST_F(GatewayDispatch, PositionPages)
{
    // The row layout as the test writes it: the exchange at 18, the code at 19, the volume at 50,
    // 1 at 54, vol - 1 at 58, the profit at 74, the price at 90, and a side byte at 98 where 1
    // means short. The word at 8 takes the page argument.
    auto Pos = [](WORD page, bool shortSide, DWORD vol, double profit) {
        Bytes p = Pkt(0xC105, 99, 0, page, 2);
        p[18] = '0';
        std::memcpy(&p[19], "rb2605", 6);
        Put<DWORD>(p, 50, vol);
        Put<DWORD>(p, 54, 1);
        Put<DWORD>(p, 58, vol - 1);
        Put<double>(p, 74, profit);
        Put<double>(p, 90, 3500.0);
        p[98] = shortSide ? 1 : 0;
        return p;
    };
    Deliver(Pos(0, false, 3, 300.0));
    Deliver(Pos(1, true, 2, 200.0));
    ASSERT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 2u);
    TRADEPOSITION l = TablesOf(core).LockPositions()->m_arrPosition[0],
                  s = TablesOf(core).LockPositions()->m_arrPosition[1];
    EXPECT_EQ(+l.nLong, 3);
    EXPECT_EQ(+l.nLongToday, 1);
    EXPECT_EQ(+l.nLongFrozen, 1);
    // Traced for the long row: 3500 - 300 / 10 / 3 gives 3490. For the short row: 3500 + 200 / 10
    // / 2 gives 3510. The expected frozen count of 1 equals 3 minus the 2 written at 58.
    EXPECT_DOUBLE_EQ(+l.dLongHold, 3500.0 - 300.0 / 10 / 3);
    EXPECT_EQ(+s.nShort, 2);
    EXPECT_DOUBLE_EQ(+s.dShortHold, 3500.0 + 200.0 / 10 / 2);
    // a new first page replaces the account's positions
    Deliver(Pos(0, false, 5, 0.0));
    ASSERT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].nLong, 5);
    // "no records" clears them all
    Deliver(Pkt(0xC105, 18, 0, 0xFFFF, 0x8000));
    EXPECT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 0u);
}

TEST_F(GatewayDispatch, LiveFillReachesThePositionOnceAndIsAnnounced)
{
    size_t i = AddSentOrder(41, 2);
    Deliver(Confirm(41, 1001));
    // Earlier messages are cleared so the announcement check below sees only this fill's messages.
    host.messages.clear();
    Deliver(Fill(1001, 5001, 2, 0));
    ASSERT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].nLong, 2);
    EXPECT_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].nLongToday, 2);
    EXPECT_DOUBLE_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].dLongOpen, 3500.0);
    bool announced = false;
    for (const std::string& m : host.messages)
        announced = announced || (m.rfind("成交回报", 0) == 0 && m.find("成交2手") != std::string::npos);
    EXPECT_TRUE(announced);
    EXPECT_EQ(+Order(i).nFilled, 2);
    // the contract is now held: its quotes are asked for
    ASSERT_FALSE(market.extraKeys.empty());
    // The first 7 characters are the exchange byte followed by the code, the same form as the
    // contract key.
    EXPECT_EQ(market.extraKeys.back().substr(0, 7), std::string("0rb2605"));

    // the same fill again (a query page) and a recompute count it once
    Bytes page = Fill(1001, 5001, 2, 0);
    page[0] = 0x01;
    page[1] = 0xC3;
    Deliver(page);
    LONG l, sh, lt, st;
    // The outputs are discarded. The call stands for a recompute, after which nLong must still be
    // 2, not 4.
    core.GetPositionVolumes(0, TablesOf(core).LockPositions()->m_arrPosition[0].key, l, sh, lt, st);
    EXPECT_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].nLong, 2);

    // the gateway's own position rows then hold the fill: a second live fill adds to them
    Bytes pos = Pkt(0xC105, 99, 0, 0, 1);
    pos[18] = '0';
    std::memcpy(&pos[19], "rb2605", 6);
    Put<DWORD>(pos, 50, 2);
    Put<DWORD>(pos, 54, 2);
    Put<DWORD>(pos, 58, 2);
    Put<double>(pos, 66, 3500.0);
    Put<double>(pos, 90, 3500.0);
    Deliver(pos);
    ASSERT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 1u);
    AddSentOrder(42, 1);
    Deliver(Confirm(42, 1002));
    Deliver(Fill(1002, 5002, 1, 0));
    ASSERT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].nLong, 3);
}

TEST_F(GatewayDispatch, RefusedCancelIsShownRefusedAndTheOrderKeepsWorking)
{
    size_t i = AddSentOrder(41, 2);
    Deliver(Confirm(41, 1001));
    {
        auto tOrd = TablesOf(core).LockOrders();
        tOrd->m_arrOrder[i].cStatus = OrderStatus::CancelSent;
        // A cancel is in flight with serial 57. The refusal below carries 57 as its serial and
        // 1001 in the word at 8.
        tOrd->m_arrOrder[i].dwRef = 57; // the cancel's serial
    }
    Bytes err = Pkt(0x8900, 26, 57, WORD(1001));
    Put<WORD>(err, 12, 8);
    std::memcpy(&err[18], "too late", 8);
    Deliver(err);
    // The refused cancel puts the order back to Queued, and the host message starts with the
    // refusal prefix followed by the gateway's text.
    EXPECT_EQ(Order(i).cStatus, OrderStatus::Queued);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().rfind("撤单被拒绝", 0), 0u);
    EXPECT_NE(host.messages.back().find("too late"), std::string::npos);
}

TEST_F(GatewayDispatch, LoginFundsAndPositionFieldsAsTheRecordsDefineThem)
{
    // a refused login names the investor
    Bytes bad = Pkt(0x8100, 23);
    Put<WORD>(bad, 12, 5);
    std::memcpy(&bad[18], "wrong", 5);
    Deliver(bad);
    ASSERT_FALSE(host.messages.empty());
    // The message is the investor 10001, then fixed text, then the gateway's reason.
    EXPECT_EQ(host.messages.back(), "10001登录失败:wrong");

    // funds stamp the account's funds time
    host.now = 1700000123;
    Bytes funds = Pkt(0xC001, 119);
    Deliver(funds);
    EXPECT_EQ(+TablesOf(core).LockAccounts()->m_arrAccount[0].dwLastAlive, 1700000123u);

    // the hedge bit keeps the order flag's value
    Bytes pos = Pkt(0xC105, 99, 0, 0, 1);
    pos[18] = '0';
    std::memcpy(&pos[19], "rb2605", 6);
    Put<DWORD>(pos, 50, 1);
    Put<DWORD>(pos, 58, 1);
    // The value 4 in the side byte is expected to come out as OF_HEDGE in bHedge.
    pos[98] = 4;
    Deliver(pos);
    ASSERT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 1u);
    EXPECT_EQ(+TablesOf(core).LockPositions()->m_arrPosition[0].bHedge, OF_HEDGE);
}

TEST_F(GatewayDispatch, LoginSwitchesTheDayFilesToTheGatewaysTradingDay)
{
    bvtest::TempProgramDir dir;
    core.m_set.strTradeDir = dir.path().string() + "/";
    // yesterday's desk holds an order; today's file holds another
    core.SetTradingDay(20231115);
    AddSentOrder(41, 2);
    host.now = 1700000000;
    {
        TRADEORDER o = NewTradeOrder();
        o.acc.wId = 9;
        o.cExchange = '0';
        o.dwOrderNo = 777;
        o.dwTime = host.now;
        // The file's content is the raw bytes of one TRADEORDER, the form the core is expected to
        // load on a day switch.
        std::string bytes(reinterpret_cast<const char*>(&o), sizeof o);
        std::FILE* f = std::fopen(dir.file("20231116Wt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Bytes login = Pkt(0x8101, 43);
    Put<DWORD>(login, 39, 20231116);
    Deliver(login);
    EXPECT_EQ(core.GetTradingDay(), 20231116u);
    // After the login with 20231116, the table holds only the order from that day's file. The
    // earlier day's order is gone.
    ASSERT_EQ(TablesOf(core).LockOrders()->m_arrOrder.GetSize(), 1u);
    EXPECT_EQ(+Order(0).dwOrderNo, 777u);
}

TEST_F(GatewayDispatch, PeerVolumesOutOfRangeAreRefused)
{
    size_t i = AddSentOrder(41, 5);
    Deliver(Confirm(41, 1001));
    struct Case {
        const char* what;
        int32_t volume, remaining;
    } cases[] = {{"fill volume INT_MIN", INT32_MIN, -1},
                 {"negative fill volume", -3, 2},
                 {"remaining INT_MIN", 1, INT32_MIN},
                 {"fill volume past the lot bound", kPeerMaxLots + 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        Deliver(Fill(1001, 5001, c.volume, c.remaining));
        EXPECT_EQ(+Order(i).nFilled, 0);
        EXPECT_EQ(+Order(i).nWorking, 0);
        EXPECT_EQ(TablesOf(core).LockFills()->m_arrDeal.GetSize(), 0u);
        EXPECT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 0u);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_NE(host.messages.back().find("不合理"), std::string::npos);
    }
    // an order return with a negative filled volume changes nothing
    GWORDERREC r{};
    r.bExchange = '0';
    std::strcpy(r.szCode, "rb2605");
    r.nVolume = 5;
    r.dwOrderNo = 1001;
    r.bStatus = 'p';
    // With a filled volume of -7, the return is ignored and the order keeps its confirmed status
    // 'a'.
    r.nFilled = -7;
    Bytes ret = Pkt(0x8501, 100);
    Put(ret, 18, r);
    Deliver(ret);
    EXPECT_EQ(Order(i).cStatus, 'a');
    // a position row past 2^31 lots is refused
    Bytes pos = Pkt(0xC105, 99, 0, 0, 1);
    pos[18] = '0';
    std::memcpy(&pos[19], "rb2605", 6);
    // 0x80000001 exceeds INT32_MAX when read as a lot count, so no position row may be created.
    Put<DWORD>(pos, 50, 0x80000001u);
    Deliver(pos);
    EXPECT_EQ(TablesOf(core).LockPositions()->m_arrPosition.GetSize(), 0u);
}

} // namespace
