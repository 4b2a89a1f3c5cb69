// The CTP session against the simulated front on loopback: login to the first full set of tables,
// orders filled, cancelled and refused, flow-control retry, a dropped link with orders in flight,
// wrong password and a refused settlement statement.
#include "tests/trading/support/TradeCoreAccess.h"
#include "platform/core/Codec.h"
#include "ctpapi/CtpWire.h"
#include "platform/core/Profile.h"
#include "sim/ctpfront/CtpFront.h"
#include "sim/station/SharedMarket.h"
#include "tests/support/SilentRelay.h"
#include "tests/support/TestSupport.h"
#include "trading/CtpTrader.h"
#include "trading/TradeBarModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class Market : public ITradeMarket {
public:
    struct C {
        BYTE key[7];
        TRADEQUOTE q;
    };
    std::vector<C> c;
    std::vector<TRADEVARIETY> v;
    int Add(char exch, const char* code, LONG mult)
    {
        C k{};
        k.key[0] = static_cast<BYTE>(exch);
        std::memcpy(k.key + 1, code, std::min<std::size_t>(6, std::strlen(code)));
        c.push_back(k);
        TRADEVARIETY tv;
        tv.dPriceStep = 1;
        tv.nMultiplier = mult;
        v.push_back(tv);
        return static_cast<int>(c.size()) - 1;
    }
    int FindContract(BYTE* key9) override
    {
        for (std::size_t i = 0; i < c.size(); ++i)
            if (std::memcmp(c[i].key, key9, 7) == 0)
                return static_cast<int>(i);
        return -1;
    }
    bool GetQuote(int i, TRADEQUOTE& q) override
    {
        q = c[static_cast<std::size_t>(i)].q;
        return true;
    }
    int VarietyIndex(int i) override { return i; }
    const TRADEVARIETY* VarietyAt(int i) override { return &v[static_cast<std::size_t>(i)]; }
    BYTE DecimalsCode(int) override { return 2; }
};

class Host : public ITradeHost {
public:
    std::atomic<DWORD> now{1704420000};
    std::mutex mtx;
    std::vector<std::string> messages;
    std::vector<WPARAM> notes; // table notices posted to the bar
    DWORD Now() override { return now; }
    void PostNotify(WPARAM code, LPARAM) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        notes.push_back(code);
    }
    void ShowTradeMessage(const std::string& t) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        messages.push_back(t);
    }
    void PostTextMessage(const std::string& t) override { ShowTradeMessage(t); }
    bool HasMessage(const std::string& part)
    {
        std::lock_guard<std::mutex> lk(mtx);
        for (auto& m : messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};

class CtpE2e : public ::testing::Test {
protected:
    bvtest::TempProgramDir m_dir;
    void SetUp() override
    {
        Prepare(front);
        ASSERT_GT(front.Start(), 0);
        market.Add('0', "rb2405", 10);
    }
    // The account, its statement and position, the contract and the day, as every front here has them.
    static void Prepare(CCtpFront& f)
    {
        CCtpFront::Account a;
        a.broker = "9999";
        a.user = "10001";
        a.password = "secret1";
        a.fundsPassword = "fund1";
        a.settlement = {"结算单第一行\r\n", std::string(700, 'x')};
        CThostFtdcInvestorPositionField p{};
        std::strcpy(p.InstrumentID, "rb2405");
        std::strcpy(p.ExchangeID, "SHFE");
        p.PosiDirection = THOST_FTDC_PD_Long;
        p.HedgeFlag = '1';
        p.YdPosition = 2;
        p.Position = 2;
        p.PositionCost = 70000;
        p.OpenCost = 69000;
        a.positions.push_back(p);
        f.AddAccount(a);
        f.AddInstrument("rb2405", {"SHFE", 10, 0.1, 0});
        f.SetTradingDay("20240105");
    }
    void TearDown() override
    {
        trader.reset();
        front.Stop();
    }
    void Connect(const std::string& password = "secret1", CCtpFront* to = nullptr, const std::string& address = {})
    {
        TRADEACCOUNT acc = ZeroRecord<TRADEACCOUNT>();
        acc.bBroker = 1;
        acc.wId = 7;
        acc.bBrokerType = 0x80;
        SetField(acc.szInvestor, "10001");
        SetField(acc.szPassword, password.c_str());
        if (savedRef) {
            // the day and reference the account kept when it last left
            acc.dwTradingDay = 20240105;
        }
        std::size_t i;
        {
            auto tAcc = TablesOf(core).LockAccounts();
            i = tAcc->m_arrAccount.Add(acc);
        }
        CTPLOGIN l;
        l.arrFront = {address.empty() ? (to ? to : &front)->Address() : address};
        l.strBrokerID = "9999";
        l.strFlowDir = "flow/7/";
        l.nSavedOrderRef = savedRef;
        trader = std::make_unique<CCtpTrader>(l, acc, rows);
        trader->m_pSpi->m_fnRetryWait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
        TablesOf(core).LockAccounts()->m_arrAccount.SetSession(i, trader.get());
    }
    // Runs the bar's timer with a clock that moves a second per tick until the condition holds.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 8000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            host.now += 1;
            if (trader)
                trader->m_pSpi->RunNextQuery();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    bool LoginToTables()
    {
        CTPNOTICE n;
        if (!rows.WaitNotice(TN_SETTLEMENT, 5000, &n))
            return false;
        rows.AnswerSettlement(*trader->m_pSpi, true);
        return Pump([&] { return rows.WaitNotice(TN_INITDONE, 0); });
    }
    TRADEACCOUNT Account()
    {
        auto tAcc = TablesOf(core).LockAccounts();
        return tAcc->m_arrAccount[0];
    }
    long FindOrder(DWORD ref)
    {
        auto tOrd = TablesOf(core).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            if (tOrd->m_arrOrder[i].dwRef == ref)
                return static_cast<long>(i);
        return -1;
    }
    TRADEORDER OrderAt(long i)
    {
        auto tOrd = TablesOf(core).LockOrders();
        return tOrd->m_arrOrder[static_cast<std::size_t>(i)];
    }
    std::size_t Fills()
    {
        auto tFill = TablesOf(core).LockFills();
        return tFill->m_arrDeal.GetSize();
    }
    long SendBuy(double price, LONG volume, BYTE flags = 0, std::size_t contract = 0)
    {
        TRADEORDER o = NewTradeOrder();
        const BYTE* key = market.c[contract].key;
        std::memcpy(o.key, key, 7);
        o.acc.wId = 7;
        o.cExchange = static_cast<char>(key[0]);
        SetField(o.szCode,
                 std::string(reinterpret_cast<const char*>(key + 1), strnlen(reinterpret_cast<const char*>(key + 1), 6))
                     .c_str());
        o.bFlags = flags;
        o.dPrice = price;
        o.nVolume = volume;
        return core.AppendAndSendOrder(o);
    }

    // The margin rate of the test contract, as the session asks for it before an order.
    bool LoadMarginRate()
    {
        trader->m_pSpi->QueueMarginRateQuery("rb2405");
        trader->m_pSpi->ReqQryInstrumentMarginRate();
        double r = 0;
        BYTE key[7];
        std::memcpy(key, market.c[0].key, 7);
        return Pump([&] { return rows.FindMarginRate(7, key, r); });
    }
    // a funds query of the session answered: what the front sent before that answer is handled
    bool FundsAnswered()
    {
        auto funds = [&] {
            std::lock_guard<std::mutex> lk(host.mtx);
            return std::count(host.notes.begin(), host.notes.end(), WPARAM{TN_FUNDS});
        };
        const auto before = funds();
        trader->m_pSpi->ReqQryTradingAccount();
        return Pump([&] { return funds() > before; });
    }
    TRADEPOSITION Position()
    {
        auto tPos = TablesOf(core).LockPositions();
        return tPos->m_arrPosition.GetSize() ? tPos->m_arrPosition[0] : ZeroRecord<TRADEPOSITION>();
    }

    CCtpFront front;
    LONG savedRef = 0; // the reference the account kept when it last left this day, 0 none
    Market market;
    Host host;
    CTradeCore core{market, host};
    CCtpRows rows{core};
    std::unique_ptr<CCtpTrader> trader;
};

TEST_F(CtpE2e, LoginSequenceFillsFundsPositionsCodesAndRecordsTheConfirmedDay)
{
    Connect();
    CTPNOTICE n;
    ASSERT_TRUE(rows.WaitNotice(TN_SETTLEMENT, 5000, &n));
    // the block: account index, 13 bytes of the investor id, then every row of the statement
    ASSERT_GT(n.text.size(), 14u);
    EXPECT_EQ(static_cast<BYTE>(n.text[0]), 1);
    EXPECT_STREQ(n.text.c_str() + 1, "10001");
    EXPECT_EQ(GbkToUtf8(n.text.substr(14)), "结算单第一行\r\n" + std::string(700, 'x'));
    rows.AnswerSettlement(*trader->m_pSpi, true);
    ASSERT_TRUE(Pump([&] { return rows.WaitNotice(TN_INITDONE, 0); }));

    EXPECT_EQ(front.ConfirmedDay("10001"), "20240105");
    EXPECT_EQ(GetPrivateProfileInt("AccountDate", "Js10001_1", 0, rows.m_strTradeIni), 20240105u);
    TRADEACCOUNT a = Account();
    EXPECT_EQ(+a.bState, 4);
    EXPECT_EQ(+a.dwTradingDay, 20240105u);
    EXPECT_DOUBLE_EQ(+a.dAvailable, 1000000);
    EXPECT_EQ(a.abExch[0], '0');
    EXPECT_EQ(a.abExch[3], '5');
    EXPECT_EQ(FieldToUtf8(a.szName, sizeof a.szName), "模拟客户");
    {
        auto tPos = TablesOf(core).LockPositions();
        ASSERT_EQ(tPos->m_arrPosition.GetSize(), 1u);
        const TRADEPOSITION& p = tPos->m_arrPosition[0];
        EXPECT_EQ(+p.nLong, 2);
        EXPECT_DOUBLE_EQ(+p.dLongYdPrice, 70000.0 / 20);
        EXPECT_DOUBLE_EQ(+p.dLongOpen, 69000.0 / 20);
    }
    // the first login asked once: the next session on the same day confirms without asking
    trader.reset();
    rows.DrainNotices();
    Connect();
    EXPECT_TRUE(Pump([&] { return rows.WaitNotice(TN_INITDONE, 0); }));
    EXPECT_FALSE(rows.WaitNotice(TN_SETTLEMENT, 0));
}

TEST_F(CtpE2e, RefusedStatementIsNotRecordedAndIsAskedAgain)
{
    Connect();
    ASSERT_TRUE(rows.WaitNotice(TN_SETTLEMENT, 5000));
    rows.AnswerSettlement(*trader->m_pSpi, false);
    EXPECT_EQ(+Account().bState, 16);
    EXPECT_EQ(GetPrivateProfileInt("AccountDate", "Js10001_1", 0, rows.m_strTradeIni), 0u);
    EXPECT_EQ(front.ConfirmedDay("10001"), "");
    trader.reset();
    {
        auto tAcc = TablesOf(core).LockAccounts();
        tAcc->m_arrAccount.RemoveAll();
    }
    Connect();
    EXPECT_TRUE(rows.WaitNotice(TN_SETTLEMENT, 5000)); // asked again, never confirmed silently
}

TEST_F(CtpE2e, WrongPasswordFailsTheLoginWithTheFrontsText)
{
    Connect("wrong");
    EXPECT_TRUE(rows.WaitNotice(TN_LOGINFAILED, 5000));
    EXPECT_EQ(+Account().bState, 16);
    // the front's reason goes to the bar, which shows it under its own title
    CTPNOTICE refused;
    ASSERT_TRUE(rows.WaitNotice(TN_LOGINREFUSED, 5000, &refused));
    EXPECT_NE(refused.text.find("CTP:不合法的登录"), std::string::npos) << refused.text;
    EXPECT_EQ(refused.text.find("wrong"), std::string::npos);
    for (auto& m : host.messages)
        EXPECT_EQ(m.find("wrong"), std::string::npos); // the password never reaches a text
}

TEST_F(CtpE2e, PasswordChangeDemandedAtLoginAsksForTheChangeNotAFailure)
{
    front.SetLoginError("10001", 140, "首次登录必须修改密码");
    Connect();
    EXPECT_TRUE(rows.WaitNotice(TN_CHANGEPASSWORD, 5000));
    EXPECT_FALSE(rows.WaitNotice(TN_LOGINFAILED, 0));
    EXPECT_NE(+Account().bState, 16);
}

TEST_F(CtpE2e, OrderFilledInTwoPartsIsCountedOnce)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    long i = SendBuy(3500, 5);
    ASSERT_GE(i, 0);
    DWORD ref = OrderAt(i).dwRef;
    EXPECT_GT(ref, 0u);
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref)).cStatus == OrderStatus::Queued; }));
    ASSERT_TRUE(front.Fill("10001", static_cast<int>(ref), 2, 3499));
    ASSERT_TRUE(Pump([&] { return Fills() == 1; }));
    EXPECT_EQ(+OrderAt(FindOrder(ref)).cStatus, OrderStatus::Partial);
    EXPECT_EQ(+OrderAt(FindOrder(ref)).nFilled, 2);
    ASSERT_TRUE(front.Fill("10001", static_cast<int>(ref), 3, 3500));
    ASSERT_TRUE(Pump([&] { return Fills() == 2 && OrderAt(FindOrder(ref)).cStatus == OrderStatus::Filled; }));
    TRADEORDER o = OrderAt(FindOrder(ref));
    EXPECT_EQ(+o.nFilled, 5);
    EXPECT_EQ(+o.nWorking, 0);
    EXPECT_DOUBLE_EQ(+o.dFillPrice, 3500);
    {
        auto tFill = TablesOf(core).LockFills();
        EXPECT_EQ(+tFill->m_arrDeal[1].nOrderLeft, 0);
        EXPECT_EQ(tFill->m_arrDeal[0].nVolume + tFill->m_arrDeal[1].nVolume, 5);
    }
    // a fully filled order asks for the positions again: 2 old and 5 new lots merge into one line
    EXPECT_TRUE(Pump([&] {
        auto tPos = TablesOf(core).LockPositions();
        return tPos->m_arrPosition.GetSize() == 1 && tPos->m_arrPosition[0].nLong == 7 &&
               tPos->m_arrPosition[0].nLongToday == 5;
    }));
}

TEST_F(CtpE2e, CancelEndsTheOrderAndASecondCancelIsReported)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    long i = SendBuy(3400, 1);
    DWORD ref = OrderAt(i).dwRef;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref)).cStatus == OrderStatus::Queued; }));
    core.CancelOrder(CTradeCore::OrderKey(OrderAt(FindOrder(ref))), true);
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref)).cStatus == OrderStatus::Cancelled; }));
    EXPECT_NE(+OrderAt(FindOrder(ref)).nCancelTime, 0);
    // the front refuses a cancel of a finished order; the bar shows the error
    TRADEORDER o = OrderAt(FindOrder(ref));
    EXPECT_EQ(trader->m_pSpi->CancelOrder(o, '0'), 0);
    EXPECT_TRUE(Pump([&] { return host.HasMessage("撤单错误:CTP:报单已全成交或已撤销"); }));
}

TEST_F(CtpE2e, RefusedOrderLeavesTheTableWithTheFrontsText)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    std::size_t before = TablesOf(core).LockOrders()->m_arrOrder.GetSize();
    long i = SendBuy(3500, 100000); // more than the funds allow
    ASSERT_GE(i, 0);
    EXPECT_TRUE(Pump([&] {
        auto tOrd = TablesOf(core).LockOrders();
        return tOrd->m_arrOrder.GetSize() == before;
    }));
    EXPECT_TRUE(host.HasMessage("报单失败"));
    EXPECT_TRUE(host.HasMessage("CTP:资金不足"));
}

TEST_F(CtpE2e, QueriesRefusedByFlowControlAreRetried)
{
    front.SetFlowControl(1, 1);
    Connect();
    ASSERT_TRUE(LoginToTables());
    // several queries at once against one allowed per second: each goes out in the end
    CSfitTraderSpi& s = *trader->m_pSpi;
    std::atomic<int> results{0};
    std::thread a([&] { results += s.m_pApi->ReqQryInvestor(nullptr, 1) == -1; });
    a.join();
    CThostFtdcQryInvestorField q{};
    std::strcpy(q.BrokerID, "9999");
    std::strcpy(q.InvestorID, "10001");
    // the login's queries leave the window: the first query goes once there is room
    int first = -1;
    bvtest::WaitFor([&] { return (first = s.m_pApi->ReqQryTradingAccount(&q, 900)) == 0; });
    int second = s.m_pApi->ReqQryTradingAccount(&q, 901);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(second == -2 || second == -3) << second;
    // through the session: the retry waits and sends again
    {
        std::lock_guard<std::mutex> lk(s.m_mtxQuery);
        s.m_tQuerySent = 0;
        s.m_tLastQuery = 0;
    }
    rows.DrainNotices();
    EXPECT_EQ(s.ReqQryTradingAccount(), 0);
    EXPECT_EQ(results, 1);
}

TEST_F(CtpE2e, DropWithOrdersInFlightResumesWithoutCountingAFillTwice)
{
    front.SetReplayAll(true); // the front replays the whole day's stream on resume
    Connect();
    ASSERT_TRUE(LoginToTables());
    long i = SendBuy(3500, 4);
    DWORD ref = OrderAt(i).dwRef;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref)).cStatus == OrderStatus::Queued; }));
    ASSERT_TRUE(front.Fill("10001", static_cast<int>(ref), 1, 3500));
    ASSERT_TRUE(Pump([&] { return Fills() == 1; }));

    front.DropLinks();
    ASSERT_TRUE(rows.WaitNotice(TN_DISCONNECTED, 5000));
    EXPECT_EQ(trader->CheckLink(), -2);
    // fills while the link is down reach the client with the replay
    ASSERT_TRUE(front.Fill("10001", static_cast<int>(ref), 3, 3501));
    ASSERT_TRUE(Pump([&] { return trader->CheckLink() == 0 && Fills() == 2; }));
    EXPECT_TRUE(host.HasMessage("交易登录（重连）成功"));
    EXPECT_FALSE(rows.WaitNotice(TN_SETTLEMENT, 0)); // a reconnection asks for no statement
    // a refused cancel of the filled order comes back after the rest of the replay
    EXPECT_EQ(trader->m_pSpi->CancelOrder(OrderAt(FindOrder(ref)), '0'), 0);
    ASSERT_TRUE(Pump([&] { return host.HasMessage("撤单错误"); }));
    EXPECT_EQ(Fills(), 2u);
    TRADEORDER o = OrderAt(FindOrder(ref));
    EXPECT_EQ(+o.cStatus, OrderStatus::Filled); // the replayed older returns do not lower it
    EXPECT_EQ(+o.nFilled, 4);
    EXPECT_EQ(front.LoginCount("10001"), 2);
    // new orders after the resume keep growing references
    long j = SendBuy(3300, 1);
    EXPECT_GT(+OrderAt(j).dwRef, ref);
}

// Bursts of orders while the front cuts every link every half second: an order the API took
// either reached the front or is answered as never delivered (or, when it went out just before the
// cut, found missing by the order query after the re-login). At the end every order the API took
// has exactly one record, in the front's state or marked as not sent, and every fill counts once.
TEST_F(CtpE2e, OrdersAcrossLinkCutsEachEndOnceInTheFrontsState)
{
    front.SetMarketPrice("rb2405", 100); // bids at 101 fill at once, bids at 99 rest
    Connect();
    ASSERT_TRUE(LoginToTables());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextCut = start + std::chrono::milliseconds(500);
    std::size_t tried = 0, accepted = 0;
    int cuts = 0;
    while (Clock::now() - start < std::chrono::seconds(4)) {
        for (int k = 0; k < 8; ++k, ++tried)
            accepted += SendBuy(tried % 3 == 0 ? 101 : 99, 1) >= 0;
        host.now += 1;
        trader->m_pSpi->RunNextQuery();
        if (Clock::now() >= nextCut) {
            front.DropLinks();
            ++cuts;
            nextCut = Clock::now() + std::chrono::milliseconds(500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(cuts, 6);
    ASSERT_GT(accepted, 200u);
    auto settled = [&] {
        if (trader->CheckLink() != 0 || trader->m_pSpi->m_bReconcile || Fills() != front.Trades("10001").size())
            return false;
        auto tOrd = TablesOf(core).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            if (tOrd->m_arrOrder[i].cStatus == OrderStatus::Sent ||
                tOrd->m_arrOrder[i].cStatus == OrderStatus::Unconfirmed)
                return false;
        return true;
    };
    ASSERT_TRUE(Pump(settled, 30000));

    std::map<std::tuple<int, int, LONG>, CThostFtdcOrderField> atFront;
    for (const auto& f : front.Orders("10001"))
        atFront[{int{f.FrontID}, int{f.SessionID}, std::atol(f.OrderRef)}] = f;
    std::vector<TRADEORDER> table;
    {
        auto tOrd = TablesOf(core).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i)
            table.push_back(tOrd->m_arrOrder[i]);
    }
    EXPECT_EQ(table.size(), accepted); // none lost
    std::set<std::tuple<int, int, LONG>> seen;
    std::size_t notSent = 0;
    for (const TRADEORDER& o : table) {
        const std::tuple<int, int, LONG> k{static_cast<int>(o.nFrontId), static_cast<int>(o.dwSessionId),
                                           static_cast<LONG>(o.dwRef)};
        EXPECT_TRUE(seen.insert(k).second) << "doubled " << o.dwRef;
        auto it = atFront.find(k);
        if (it == atFront.end()) {
            EXPECT_EQ(+o.cStatus, OrderStatus::NotSendable) << o.dwRef;
            ++notSent;
            continue;
        }
        EXPECT_EQ(+o.cStatus, CCtpRows::MapOrderStatus(it->second.OrderStatus, it->second.SequenceNo)) << o.dwRef;
        EXPECT_EQ(+o.nFilled, int{it->second.VolumeTraded}) << o.dwRef;
    }
    EXPECT_EQ(atFront.size() + notSent, accepted); // every order the front holds is listed
    EXPECT_TRUE(host.HasMessage("报单失败") || notSent == 0);
}

// A front that stops answering while its link stays up (a relay swallows all it sends down): the
// session is warned, gives the link up at the heartbeat's time-out as a lost one, logs in again and
// settles from the front's lists the orders typed into the silence and the fill the front made there.
TEST_F(CtpE2e, AFrontThatFallsSilentIsGivenUpAndWhatHappenedInTheSilenceIsSettled)
{
    struct Beat {
        ctpwire::HEARTBEAT was = ctpwire::Heartbeat();
        Beat() { ctpwire::SetHeartbeat({200, 1000, 2500}); }
        ~Beat() { ctpwire::SetHeartbeat(was); }
    } beat;
    front.SetMarketPrice("rb2405", 100); // bids at 101 fill at once, bids at 99 rest
    bvtest::SilentRelay relay(static_cast<uint16_t>(front.Port()));
    ASSERT_NE(relay.Port(), 0);
    Connect("secret1", nullptr, "tcp://127.0.0.1:" + std::to_string(relay.Port()));
    ASSERT_TRUE(LoginToTables());

    relay.SilenceOpenLinks();
    std::vector<DWORD> refs;
    for (double price : {99.0, 101.0, 98.0}) {
        const long i = SendBuy(price, 1);
        ASSERT_GE(i, 0);
        refs.push_back(OrderAt(i).dwRef);
    }
    ASSERT_TRUE(Pump([&] { return front.Orders("10001").size() == 3 && front.Trades("10001").size() == 1; }));
    ASSERT_TRUE(rows.WaitNotice(TN_DISCONNECTED, 15000));
    EXPECT_TRUE(host.HasMessage("秒无应答"));

    // the new link passes: the session is back and the front's lists settle the silence
    ASSERT_TRUE(Pump(
        [&] {
            if (trader->CheckLink() != 0 || trader->m_pSpi->m_bReconcile || Fills() != 1)
                return false;
            for (DWORD ref : refs)
                if (FindOrder(ref) < 0 || OrderAt(FindOrder(ref)).cStatus == OrderStatus::Sent ||
                    OrderAt(FindOrder(ref)).cStatus == OrderStatus::Unconfirmed)
                    return false;
            return true;
        },
        30000));
    EXPECT_GE(relay.Accepted(), 2);
    for (const auto& f : front.Orders("10001")) {
        const long i = FindOrder(static_cast<DWORD>(std::atol(f.OrderRef)));
        ASSERT_GE(i, 0) << f.OrderRef;
        EXPECT_EQ(+OrderAt(i).cStatus, CCtpRows::MapOrderStatus(f.OrderStatus, f.SequenceNo)) << f.OrderRef;
    }
}

// The front trades at the prices of the station's table it finds by name: a station started again
// beside it makes a new table there, which the front follows; a row a killed station left half
// written holds nothing up: the order on it is still answered.
TEST_F(CtpE2e, TheFrontFollowsARestartedStationAndAHalfWrittenRowHoldsNoOrderUp)
{
    const std::string name = "/bvsim-market.test" + std::to_string(::getpid());
    const sim::CSimMarket m(sim::SharedMarketConfig());
    const sim::SHAREDCONTRACT fut = sim::SharedFutures(m).at(0);
    auto first = sim::CLiveMarket::Create(m, name);
    ASSERT_NE(first, nullptr);
    front.AddInstrument(fut.strInstrument, {fut.strExchange, fut.nMultiple, 0.1, 0});
    const std::size_t k =
        static_cast<std::size_t>(market.Add(static_cast<char>(fut.bMarket), fut.strInstrument.c_str(), fut.nMultiple));
    front.FollowNamedMarket(name);
    Connect();
    ASSERT_TRUE(LoginToTables());

    // the station is started again (the old one's table stays as it died) with the price far lower
    auto second = sim::CLiveMarket::Create(m, name);
    ASSERT_NE(second, nullptr);
    sim::SimQuote q = m.Contracts()[0].q;
    q.nAsk = q.nAsk / 2;
    q.nBid = q.nAsk - fut.nDivisor;
    q.nLast = q.nAsk;
    second->Write(0, q);
    const double ask = static_cast<double>(q.nAsk) / fut.nDivisor;
    EXPECT_FALSE(first->IsCurrent());
    const long i = SendBuy(ask, 1, 0, k);
    ASSERT_GE(i, 0);
    const DWORD ref = OrderAt(i).dwRef;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref)).cStatus == OrderStatus::Filled; }));
    ASSERT_EQ(front.Trades("10001").size(), 1u);
    EXPECT_EQ(+front.Trades("10001")[0].Price, ask);

    // the new station dies inside a write: an order on that row is answered all the same
    second->LeaveWriteUnfinished(0);
    const long j = SendBuy(ask, 1, 0, k);
    ASSERT_GE(j, 0);
    const DWORD ref2 = OrderAt(j).dwRef;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref2)).cStatus == OrderStatus::Queued; }));
    EXPECT_TRUE(FundsAnswered());
}

// Orders the front never got across a link cut are found by the order query after the re-login;
// fills that go on meanwhile ask for positions and funds, which wait behind the order and trade
// queries: the orders are marked as not sent within a few seconds however long the fills go on.
TEST_F(CtpE2e, ReconcileAfterReloginGoesBeforeTheQueriesOfSteadyFills)
{
    front.SetMarketPrice("rb2405", 100); // bids at 99 rest until the front fills them
    Connect();
    ASSERT_TRUE(LoginToTables());
    std::vector<DWORD> resting;
    for (int k = 0; k < 60; ++k)
        resting.push_back(OrderAt(SendBuy(99, 1)).dwRef);
    ASSERT_TRUE(Pump([&] { return front.Orders("10001").size() == resting.size(); }));
    auto inserts = [&] {
        auto r = front.Requests();
        return std::count(r.begin(), r.end(), ctpwire::T_ReqOrderInsert);
    };
    const auto before = inserts();
    front.SetLoseOrders(true);
    std::vector<DWORD> lost;
    for (int k = 0; k < 3; ++k)
        lost.push_back(OrderAt(SendBuy(99, 1)).dwRef);
    ASSERT_TRUE(Pump([&] { return inserts() == before + 3; })); // on the front's side of the link
    front.DropLinks();
    front.SetLoseOrders(false);
    ASSERT_TRUE(rows.WaitNotice(TN_DISCONNECTED, 5000));

    // fills go on through the cut and after the re-login: one an order, one a clock second
    std::size_t next = 0;
    auto fillOne = [&] {
        if (next >= resting.size())
            return;
        const std::size_t had = Fills();
        ASSERT_TRUE(front.Fill("10001", static_cast<int>(resting[next++]), 1, 99));
        if (trader->CheckLink() == 0)
            bvtest::WaitFor([&] { return Fills() > had; }, 2000);
    };
    for (int k = 0; k < 3; ++k)
        fillOne();
    DWORD tLogin = 0;
    auto lostMarked = [&] {
        for (DWORD ref : lost)
            if (OrderAt(FindOrder(ref)).cStatus != OrderStatus::NotSendable)
                return false;
        return true;
    };
    DWORD tMarked = 0;
    ASSERT_TRUE(Pump(
        [&] {
            if (!tLogin && trader->CheckLink() == 0)
                tLogin = host.now;
            if (tLogin && !tMarked && lostMarked())
                tMarked = host.now;
            if (tLogin && host.now - tLogin >= 40)
                return true;
            if (tLogin)
                fillOne();
            return false;
        },
        60000));
    ASSERT_GT(next, resting.size() / 2); // the fills went on all along
    EXPECT_NE(tMarked, 0u) << "still shown as sent 40 s after the re-login";
    if (tMarked) {
        EXPECT_LE(tMarked - tLogin, 8u);
    }

    // the front's requests after the second login: orders, then trades, then the fills' queries
    std::vector<uint16_t> asked;
    int logins = 0;
    for (uint16_t t : front.Requests()) {
        logins += t == ctpwire::T_ReqUserLogin;
        if (logins == 2 && (t == ctpwire::T_ReqQryOrder || t == ctpwire::T_ReqQryTrade ||
                            t == ctpwire::T_ReqQryInvestorPosition || t == ctpwire::T_ReqQryTradingAccount))
            asked.push_back(t);
    }
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], ctpwire::T_ReqQryOrder);
    EXPECT_EQ(asked[1], ctpwire::T_ReqQryTrade);
}

// Between queries the session keeps funds and positions current from its own orders and fills:
// 2 lots opened at 3500 x 10 x 0.1 freeze 7000; one fill moves half into margin and adds a lot to
// the long side; the cancel of the rest gives back the other half.
TEST_F(CtpE2e, OpeningOrderFreezesFillsAndReleasesFundsLocally)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    ASSERT_TRUE(LoadMarginRate());
    const TRADEACCOUNT a0 = Account();
    long i = SendBuy(3500, 2);
    DWORD ref = OrderAt(i).dwRef;
    ASSERT_TRUE(Pump([&] { return Account().dFrozen1 - a0.dFrozen1 > 6999; }));
    EXPECT_DOUBLE_EQ(Account().dAvailable, a0.dAvailable - 7000);

    // the funds shown move with the booking: the session asks the front nothing here
    auto fundsNotes = [&] {
        std::lock_guard<std::mutex> lk(host.mtx);
        return std::count_if(host.notes.begin(), host.notes.end(), [](WPARAM n) { return n == TN_FUNDS; });
    };
    const auto fundsBefore = fundsNotes();
    ASSERT_TRUE(front.Fill("10001", static_cast<int>(ref), 1, 3530));
    ASSERT_TRUE(Pump([&] { return Position().nLong == 3; }));
    EXPECT_GT(fundsNotes(), fundsBefore);
    TRADEACCOUNT a = Account();
    EXPECT_DOUBLE_EQ(+a.dMargin1, a0.dMargin1 + 3500);
    EXPECT_DOUBLE_EQ(+a.dFrozen1, a0.dFrozen1 + 3500);
    // 风险度 follows the margin: margin in percent of the equity
    EXPECT_NEAR(+a.fRisk, (a.dMargin1 + a.dMargin2) / a.dEquity * 100, 1e-3);
    EXPECT_GT(+a.fRisk, +a0.fRisk);
    TRADEPOSITION p = Position();
    EXPECT_EQ(+p.nLongToday, 1);
    EXPECT_DOUBLE_EQ(+p.dLongHold, (2 * 3500.0 + 3530) / 3);
    EXPECT_DOUBLE_EQ(+p.dLongTodayOpen, 3530);

    core.CancelOrder(CTradeCore::OrderKey(OrderAt(FindOrder(ref))), true);
    ASSERT_TRUE(Pump([&] { return Account().dFrozen1 - a0.dFrozen1 < 1; }));
    EXPECT_DOUBLE_EQ(Account().dAvailable, a0.dAvailable - 3500);
    // a repeated cancelled return releases nothing more: a refused second cancel comes back after it
    EXPECT_EQ(trader->m_pSpi->CancelOrder(OrderAt(FindOrder(ref)), '0'), 0);
    ASSERT_TRUE(Pump([&] { return host.HasMessage("撤单错误"); }));
    EXPECT_DOUBLE_EQ(Account().dAvailable, a0.dAvailable - 3500);
}

// Closing 1 of the 2 old long lots at 3600 against a yesterday price of 3500: the close volume is
// frozen while the order works; the fill books 1000 profit and frees 3500 of margin.
TEST_F(CtpE2e, ClosingFillBooksProfitAndFreesMargin)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    ASSERT_TRUE(LoadMarginRate());
    const TRADEACCOUNT a0 = Account();
    long i = SendBuy(3600, 1, OF_SELL | OF_CLOSE);
    ASSERT_GE(i, 0);
    DWORD ref = OrderAt(i).dwRef;
    ASSERT_TRUE(Pump([&] { return Position().nLongFrozen == 1; }));
    EXPECT_EQ(+Position().nLongTodayFrozen, 0); // an SHFE close of old lots leaves today's part alone
    EXPECT_DOUBLE_EQ(Account().dAvailable, a0.dAvailable);

    ASSERT_TRUE(front.Fill("10001", static_cast<int>(ref), 1, 3600));
    ASSERT_TRUE(Pump([&] { return Account().dCloseProfit - a0.dCloseProfit > 999; }));
    TRADEACCOUNT a = Account();
    EXPECT_DOUBLE_EQ(+a.dCloseProfit, a0.dCloseProfit + 1000);
    EXPECT_DOUBLE_EQ(+a.dEquity, a0.dEquity + 1000);
    EXPECT_DOUBLE_EQ(+a.dAvailable, a0.dAvailable + 1000 + 3500);
    EXPECT_DOUBLE_EQ(+a.dMargin1, a0.dMargin1 - 3500);
}

} // namespace

TEST_F(CtpE2e, LoginProgressTextsReachTheWaitWindowOfThisAccountOnly)
{
    rows.OpenLoginWait(1, "10001", 0);
    Connect();
    ASSERT_TRUE(LoginToTables());
    EXPECT_EQ(rows.LoginWaitTexts(), (std::vector<std::string>{"查询投资者成功", "查询交易编码成功", "查询资金账户成功",
                                                               "请求查询持仓......"}));
    // a window opened for another investor shows nothing of this session
    rows.OpenLoginWait(1, "10002", 0);
    // the funds answer's text would be shown by the time a later answer comes
    ASSERT_TRUE(FundsAnswered());
    ASSERT_TRUE(FundsAnswered());
    EXPECT_TRUE(rows.LoginWaitTexts().empty());
}

TEST_F(CtpE2e, BankBalanceTransfersAndTransferListWithPasswordsTakenOnce)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    ASSERT_TRUE(Pump([&] { return trader->m_pSpi->BankAccounts().size() == 1; })); // the disabled bank is left out
    CSfitTraderSpi& spi = *trader->m_pSpi;
    auto answer = [&](WPARAM code, std::string& text) {
        CTPNOTICE n;
        bool ok = Pump([&] { return rows.WaitNotice(code, 0, &n); });
        text = n.text;
        return ok;
    };
    std::string text;

    // no selection: nothing is sent (its answer would come before the next one's)
    spi.ReqQueryBankAccountMoneyByFuture();

    rows.SetBankSelection(0, "fund1", "bank1", 0);
    spi.ReqQueryBankAccountMoneyByFuture();
    ASSERT_TRUE(answer(TN_BANKBALANCE, text));
    EXPECT_FALSE(rows.WaitNotice(TN_BANKBALANCE, 0));
    EXPECT_EQ(text, "银行帐号：             6222000010001\r\n银行可用余额：                 50000.00\r\n"
                    "银行可取余额：                 50000.00\r\n币种：                 CNY\r\n");
    CTPBANKSELECTION sel;
    ASSERT_TRUE(rows.GetBankSelection(sel, false));
    EXPECT_EQ(sel.szFundsPassword[0], 0); // the entered passwords served that request only
    EXPECT_EQ(sel.szBankPassword[0], 0);

    rows.SetBankSelection(0, "fund1", "bank1", 1000);
    spi.ReqFromBankToFutureByFuture();
    ASSERT_TRUE(answer(TN_BANKTOFUTURE, text));
    EXPECT_EQ(text, "银行帐号：             6222000010001\r\n转帐金额：                      1000.00\r\n"
                    "币种：                 CNY\r\n\r\n");

    rows.SetBankSelection(0, "fund1", "bank1", 5e6);
    spi.ReqFromFutureToBankByFuture();
    ASSERT_TRUE(answer(TN_FUTURETOBANK, text));
    EXPECT_EQ(text.rfind("转帐不成功!\r\n银行帐号：", 0), 0u) << text;
    EXPECT_NE(text.find("CTP:资金不足"), std::string::npos);

    // a wrong funds password is an error answer: reported, and no result text
    rows.SetBankSelection(0, "wrong", "bank1", 10);
    spi.ReqFromFutureToBankByFuture();
    ASSERT_TRUE(Pump([&] { return host.HasMessage("代码12"); }));

    // out-of-range bank index: nothing is sent
    rows.SetBankSelection(1, "fund1", "bank1", 10);
    spi.ReqQryTransferSerial();

    rows.SetBankSelection(0, "", "", 0);
    spi.ReqQryTransferSerial();
    ASSERT_TRUE(answer(TN_TRANSFERLIST, text));
    // what the two before would have brought came ahead of this answer
    EXPECT_FALSE(rows.WaitNotice(TN_FUTURETOBANK, 0));
    EXPECT_FALSE(rows.WaitNotice(TN_TRANSFERLIST, 0));
    std::string first = "银行帐号:6222000010001 期货流水:1 银行=>期货转帐 金额:1000.00￥ 成功   20240105 ";
    std::string second = "银行帐号:6222000010001 期货流水:2 期货=>银行转帐 金额:5000000.00￥ 失败   20240105 ";
    EXPECT_EQ(text.rfind(first, 0), 0u) << text;
    std::size_t end1 = text.find("\r\n\r\n");
    ASSERT_NE(end1, std::string::npos);
    EXPECT_EQ(text.compare(end1 + 4, second.size(), second), 0) << text;
    EXPECT_EQ(text.size() - text.rfind("CTP:资金不足\r\n\r\n"), std::strlen("CTP:资金不足\r\n\r\n"));

    rows.EndBankSelection();
    spi.ReqQryTransferSerial();
    ASSERT_TRUE(FundsAnswered());
    EXPECT_FALSE(rows.WaitNotice(TN_TRANSFERLIST, 0));
}

TEST_F(CtpE2e, ExerciseDeclarationRoundTripsItsFlagsAndIsCancelled)
{
    Connect();
    ASSERT_TRUE(LoginToTables());
    CSfitTraderSpi& spi = *trader->m_pSpi;
    auto exec = [&](const char* code, BYTE flags, LONG volume) {
        EXECORDER e = ZeroRecord<EXECORDER>();
        std::memcpy(e.key, market.c[0].key, 7);
        e.wId = 7;
        SetField(e.szCode, code);
        e.bFlags = flags;
        e.nVolume = volume;
        auto tExec = TablesOf(core).LockExec();
        std::size_t i = tExec->m_arrExec.Add(e);
        EXPECT_EQ(spi.ReqExecOrderInsert(tExec->m_arrExec[i]), 0);
        return i;
    };
    auto at = [&](std::size_t i) {
        auto tExec = TablesOf(core).LockExec();
        return tExec->m_arrExec[i];
    };
    auto count = [&] {
        auto tExec = TablesOf(core).LockExec();
        return tExec->m_arrExec.GetSize();
    };

    // the flags travel as offset, hedge and action fields and come back as the same flags;
    // on this exchange a plain close goes as '4', which comes back without the close bit
    struct Case {
        BYTE sent, back;
        const char* text;
    };
    for (const Case& c : {Case{0x48, 0x48, "执行宣告通知: rb2405 投机 2手 执行 等待执行"},
                          Case{0x04, 0x04, "执行宣告通知: rb2405 保值 2手 放弃 等待执行"}}) {
        std::size_t i = exec("rb2405", c.sent, 2);
        ASSERT_TRUE(Pump([&] { return at(i).cResult == 'n'; })) << +c.sent;
        EXPECT_EQ(+at(i).bFlags, +c.back);
        // the message follows the record's update on the API thread
        EXPECT_TRUE(Pump([&] { return host.HasMessage(c.text); }, 2000)) << c.text;
        EXPECT_EQ(count(), i + 1); // the return updated the record, no second one
    }
    EXPECT_EQ(+at(1).nRef, at(0).nRef + 1);
    EXPECT_EQ(+at(0).nFrontId, spi.m_nFrontID.load());

    {
        auto tExec = TablesOf(core).LockExec();
        EXPECT_EQ(spi.ReqExecOrderAction(tExec->m_arrExec[0]), 0);
        EXPECT_EQ(tExec->m_arrExec[0].cSendStatus, 'f');
    }
    ASSERT_TRUE(Pump([&] { return at(0).cResult == 'c'; }));
    EXPECT_NE(+at(0).dwActionTime, 0u);
    EXPECT_TRUE(Pump([&] { return host.HasMessage("执行 已经撤消"); }, 2000));
    // a second cancel of the same declaration is refused by the front and reported
    {
        auto tExec = TablesOf(core).LockExec();
        spi.ReqExecOrderAction(tExec->m_arrExec[0]);
    }
    EXPECT_TRUE(Pump([&] { return host.HasMessage("代码90"); }));

    // a return for a contract the market does not know is reported and not stored
    std::size_t n = count();
    EXPECT_EQ(spi.ReqExecOrderInsert(*std::make_unique<EXECORDER>(ZeroRecord<EXECORDER>())), 0);
    EXPECT_TRUE(Pump([&] { return host.HasMessage("找不到对应的Velmar代码"); }));
    EXPECT_EQ(count(), n);
}

// The program restarts within the day against a front that restarted too (its sessions count from
// 1 again and it knows no order of the day): the new order's returns land on the new record only,
// never on the earlier run's record that the day files brought back.
TEST_F(CtpE2e, RestartWithinTheDayNewOrderConfirmationLandsOnTheNewRecordOnly)
{
    core.m_set.strTradeDir = m_dir.path().string() + "/";
    core.SetTradingDay(20240105);
    Connect();
    ASSERT_TRUE(LoginToTables());
    long i = SendBuy(3400, 1); // waits in the book
    ASSERT_GE(i, 0);
    const DWORD ref1 = OrderAt(i).dwRef;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(ref1)).cStatus == OrderStatus::Queued; }));
    const TRADEORDER first = OrderAt(FindOrder(ref1));

    // the program ends without a word about its order reference; the day files keep the order
    trader.reset();
    ASSERT_TRUE(core.SaveDayFiles());
    front.Stop();
    {
        auto tAcc = TablesOf(core).LockAccounts();
        tAcc->m_arrAccount.RemoveAll();
    }
    core.LoadDayFiles();
    ASSERT_GE(FindOrder(ref1), 0);

    CCtpFront again;
    Prepare(again);
    ASSERT_GT(again.Start(), 0);
    rows.DrainNotices();
    Connect("secret1", &again);
    // the day's statement was confirmed in the first run: the login goes straight to the tables
    ASSERT_TRUE(Pump([&] { return rows.WaitNotice(TN_INITDONE, 0); }));
    long j = SendBuy(3300, 1);
    ASSERT_GE(j, 0);
    const DWORD ref2 = OrderAt(j).dwRef;
    EXPECT_NE(ref2, ref1);
    ASSERT_TRUE(Pump([&] {
        long k = FindOrder(ref2);
        return k >= 0 && OrderAt(k).cStatus == OrderStatus::Queued;
    }));
    const TRADEORDER old = OrderAt(FindOrder(ref1));
    EXPECT_EQ(+old.dwOrderNo, +first.dwOrderNo);
    EXPECT_DOUBLE_EQ(+old.dPrice, 3400);
    EXPECT_EQ(+old.nSeqNo, +first.nSeqNo);
    const TRADEORDER fresh = OrderAt(FindOrder(ref2));
    EXPECT_DOUBLE_EQ(+fresh.dPrice, 3300);
    EXPECT_NE(+fresh.dwOrderNo, 0u);
    trader.reset();
    again.Stop();
}

struct RestartCase {
    bool filled; // the order the files missed was filled before the kill, else it rests
    const char* name;
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
class CtpE2eFrontRestart : public CtpE2e, public ::testing::WithParamInterface<RestartCase> {};

// The program is killed a moment after an order left, before a save wrote it, and starts again beside
// a front that restarted on the day's books: the front gives the new run the session the first run
// had, reports a MaxOrderRef of nothing entered since, and lists the order. A new order goes on past
// every reference the front listed for its session: it is confirmed and filled on its own record,
// and the listed order keeps its own.
TEST_P(CtpE2eFrontRestart, ANewOrderGoesPastTheOrdersTheFrontListsForItsSession)
{
    const RestartCase c = GetParam();
    core.m_set.strTradeDir = m_dir.path().string() + "/";
    core.SetTradingDay(20240105);
    front.SetMarketPrice("rb2405", 100); // bids at 101 fill at once, bids at 99 rest
    Connect();
    ASSERT_TRUE(LoginToTables());
    const long a = SendBuy(99, 1);
    ASSERT_GE(a, 0);
    const DWORD refA = OrderAt(a).dwRef;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(refA)).cStatus == OrderStatus::Queued; }));
    ASSERT_TRUE(core.SaveDayFiles()); // the minute's save
    const long b = SendBuy(c.filled ? 101 : 99, 1);
    ASSERT_GE(b, 0);
    const DWORD refB = OrderAt(b).dwRef;
    const char stateB = c.filled ? OrderStatus::Filled : OrderStatus::Queued;
    ASSERT_TRUE(Pump([&] { return OrderAt(FindOrder(refB)).cStatus == stateB; }));
    const TRADEORDER listed = OrderAt(FindOrder(refB));
    const int session = trader->m_pSpi->m_nSessionID;

    // killed: no word of its reference, and the files hold the first order only
    trader.reset();
    {
        auto tAcc = TablesOf(core).LockAccounts();
        tAcc->m_arrAccount.RemoveAll();
    }
    core.LoadDayFiles();
    ASSERT_LT(FindOrder(refB), 0);
    front.RestartSessions(session);
    rows.DrainNotices();
    Connect();
    ASSERT_TRUE(Pump([&] { return rows.WaitNotice(TN_INITDONE, 0); }));
    ASSERT_EQ(trader->m_pSpi->m_nSessionID, session);
    // the front's lists are in
    ASSERT_TRUE(Pump([&] {
        const long k = FindOrder(refB);
        return k >= 0 && OrderAt(k).cStatus == stateB && Fills() == (c.filled ? 1u : 0u);
    }));

    const long n = SendBuy(101, 1);
    ASSERT_GE(n, 0);
    EXPECT_GT(+OrderAt(n).dwRef, refB);
    EXPECT_TRUE(Pump([&] {
        const TRADEORDER o = OrderAt(n);
        return o.cStatus == OrderStatus::Filled && o.nFilled == 1 && o.dFillPrice > 0 && o.dwOrderNo != 0;
    })) << OrderAt(n).cStatus;
    const TRADEORDER old = OrderAt(FindOrder(refB));
    EXPECT_EQ(+old.dwOrderNo, +listed.dwOrderNo);
    EXPECT_EQ(+old.cStatus, stateB);
    EXPECT_EQ(+old.nFilled, +listed.nFilled);
    // the front holds three orders, each under its own key
    std::set<std::tuple<int, int, int>> keys;
    for (const auto& f : front.Orders("10001"))
        keys.insert({int{f.FrontID}, int{f.SessionID}, std::atoi(f.OrderRef)});
    EXPECT_EQ(keys.size(), 3u);
    trader.reset();
}

INSTANTIATE_TEST_SUITE_P(Listed, CtpE2eFrontRestart,
                         ::testing::Values(RestartCase{true, "filled"}, RestartCase{false, "resting"}),
                         [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

// The account left with references near the counter's end and logs in again to a front that gives
// it its session again (it restarted on the day's books): each new order goes past every reference
// the session used, under a key of its own, from the reference the account kept and from the day's
// orders alike.
TEST_F(CtpE2e, AReloginNearTheReferencesEndGivesEveryNewOrderItsOwnKey)
{
    front.SetMarketPrice("rb2405", 100); // bids at 99 rest
    savedRef = kMaxOrderRef - 30;        // a day that went this far
    Connect();
    ASSERT_TRUE(LoginToTables());
    std::vector<DWORD> refs;
    for (int k = 0; k < 2; ++k) {
        const long i = SendBuy(99, 1);
        ASSERT_GE(i, 0);
        refs.push_back(OrderAt(i).dwRef);
    }
    ASSERT_TRUE(Pump([&] { return front.Orders("10001").size() == 2; }));
    const int session = trader->m_pSpi->m_nSessionID;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // the account leaves, keeping its reference; the front restarts and gives the session again
        savedRef = trader->OrderRefToKeep();
        trader.reset();
        {
            auto tAcc = TablesOf(core).LockAccounts();
            tAcc->m_arrAccount.RemoveAll();
        }
        front.RestartSessions(session);
        rows.DrainNotices();
        Connect();
        ASSERT_TRUE(Pump([&] { return rows.WaitNotice(TN_INITDONE, 0); }));
        ASSERT_EQ(trader->m_pSpi->m_nSessionID, session);
        const long n = SendBuy(99, 1);
        ASSERT_GE(n, 0);
        const DWORD ref = OrderAt(n).dwRef;
        EXPECT_GT(ref, *std::max_element(refs.begin(), refs.end())) << "a reference the session already gave out";
        refs.push_back(ref);
        ASSERT_TRUE(Pump([&] { return front.Orders("10001").size() == refs.size(); }));
    }
    std::set<std::tuple<int, int, int>> keys;
    for (const auto& f : front.Orders("10001"))
        keys.insert({int{f.FrontID}, int{f.SessionID}, std::atoi(f.OrderRef)});
    EXPECT_EQ(keys.size(), refs.size()) << "two orders share a key at the front";
    EXPECT_EQ(refs.size(), 4u);
    trader.reset();
}

// The bar's timer asks whether a session marked trading active; a refused login marks it from the
// CTP thread while the timer keeps ticking on this one.
TEST_F(CtpE2e, RefusedLoginWhileTheBarsTimerTicks)
{
    struct View : ITradeBarView {
    } view;
    CTradeBarModel bar(market, view, m_dir.path().string() + "/");
    DWORD now = 1704420000;
    bar.m_fnNow = [&now] { return now; };
    TRADEACCOUNT acc = ZeroRecord<TRADEACCOUNT>();
    acc.bBroker = 1;
    acc.wId = 7;
    acc.bBrokerType = 0x80;
    SetField(acc.szInvestor, "10001");
    SetField(acc.szPassword, "wrong");
    std::size_t i;
    {
        auto tAcc = TablesOf(bar.Core()).LockAccounts();
        i = tAcc->m_arrAccount.Add(acc);
    }
    CTPLOGIN l;
    l.arrFront = {front.Address()};
    l.strBrokerID = "9999";
    l.strFlowDir = "flow/7/";
    auto session = std::make_unique<CCtpTrader>(l, acc, bar.Rows());
    {
        auto tAcc = TablesOf(bar.Core()).LockAccounts();
        tAcc->m_arrAccount.SetSession(i, session.get());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    bool failed = false;
    while (!failed && std::chrono::steady_clock::now() < end) {
        bar.OnTimer(now);
        failed = bar.Rows().WaitNotice(TN_LOGINFAILED, 1);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(static_cast<int>(bar.Rows().m_bTradingActive), TA_LOGINFAILED);
    session.reset();
}
