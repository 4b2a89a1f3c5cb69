// The program ended with an order sent and never confirmed, killed or closed as the user closes it,
// and started again on the same day's folder beside the peers that ran on: after its first login the
// order shows once, in the state its peer holds: a gateway's or front's order that the silence kept
// from the program is taken up under the peer's number, one the front never received is marked as
// not sent. A front that restarted too gives the new run its sessions again from the start: a new
// order is still confirmed on its own row.
#include "support/TradeFrame.h"
#include "ctpapi/CtpWire.h"
#include "platform/core/Clock.h"
#include "platform/core/FileIO.h"
#include "sim/gateway/GatewaySim.h"
#include "tests/support/ui/DialogInput.h"
#include "trading/ArbitrageTicket.h"
#include "trading/StopSettings.h"
#include "trading/ui/ArbitrageOrderDlg.h"
#include "trading/ui/OrderDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

enum class Peer { Gateway, FrontGotIt, FrontNeverGotIt };

class DeskRestart : public tradeui::TradeFrame {
protected:
    bool Listed(CTradeBar* bar, const std::string& investor)
    {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i)
            if (FieldText(bar->Model().AccountAt(i).szInvestor) == investor)
                return (bar->Model().AccountAt(i).bLogin & 1) != 0;
        return false;
    }
    // The frame's trade terminal, the investor logged in through the dialog; null when it failed.
    CTradeBar* LogIn(int broker, const std::string& user, const std::string& password)
    {
        AnswerLogin(broker, user, password);
        frame->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
        CTradeBar* bar = TradeBarOf(frame->TradeBar());
        return bar && WaitFor([&] { return Listed(bar, user); }, 20000) ? bar : nullptr;
    }
    // The frame on the station with the gateway's account 20001 logged in through a relay; it holds
    // a long of heldToday opened today in the station's first contract.
    CTradeBar* GatewayBar(DWORD heldToday = 0)
    {
        StartFrameForGateway();
        if (!frame || !gw.Listen())
            return nullptr;
        std::vector<CGatewaySim::Position> held;
        if (heldToday) {
            CGatewaySim::Position p;
            p.code = code;
            p.volume = p.today = heldToday;
            p.openPrice = p.last = station->Market().Contracts()[0].q.nLast /
                                   static_cast<double>(sim::SharedFutures(station->Market())[0].nDivisor);
            held.push_back(p);
        }
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0, held);
        relay = std::make_unique<bvtest::SilentRelay>(gw.Port());
        WritePrivateProfileString("TradeServers", "模拟网关",
                                  "1 127.0.0.1 " + std::to_string(relay->Port()) + " VM1 VM2", "VuZoved.ini");
        return LogIn(1, "20001", "gwpass1");
    }
    // The menu's ticket on the page's contract: a buy of 1 at the price.
    void BuyFromTheMenuTicket(const std::string& price)
    {
        PushDialogHandler([price](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            d.SetDlgItemText(IDC_OT_PRICE, price.c_str());
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    }
    // The station's best ask of its first contract, as a price of the ticket.
    std::string Ask()
    {
        const double divisor = sim::SharedFutures(station->Market())[0].nDivisor;
        return std::to_string(static_cast<long>(station->Market().Contracts()[0].q.nAsk / divisor));
    }
    // The rows of the orders page, each as its 委托号 and 状态.
    std::vector<std::pair<std::string, std::string>> OrderRows(CTradeBar* bar)
    {
        bar->SetPage(2);
        bar->FillPage(2, true);
        CTradeInfoDlg* l = bar->OrderList();
        std::vector<std::pair<std::string, std::string>> rows;
        for (int r = 0; r < l->RowCount(); ++r)
            rows.emplace_back(Cell(l, r, "委托号"), Cell(l, r, "状态"));
        return rows;
    }
    // An order of the day's order file still waiting for its first answer.
    bool StoredUnconfirmed(CTradeBar* bar)
    {
        std::string bytes;
        if (!ReadFileBytes(bar->Model().Core().DayFilePath(TT_ORDER), bytes))
            return false;
        for (std::size_t at = 0; at + sizeof(TRADEORDER) <= bytes.size(); at += sizeof(TRADEORDER)) {
            TRADEORDER o;
            std::memcpy(static_cast<void*>(&o), bytes.data() + at, sizeof o);
            if (o.dwOrderNo == 0 && (o.cStatus == OrderStatus::Sent || o.cStatus == OrderStatus::Unconfirmed))
                return true;
        }
        return false;
    }
    // The orders the day's order file holds.
    std::size_t StoredOrders(CTradeBar* bar)
    {
        std::string bytes;
        return ReadFileBytes(bar->Model().Core().DayFilePath(TT_ORDER), bytes) ? bytes.size() / sizeof(TRADEORDER) : 0;
    }
    // The trade folder's files and the trade settings as they stand, to be put back as a kill left them.
    std::map<std::filesystem::path, std::string> TradeFiles(CTradeBar* bar)
    {
        namespace fs = std::filesystem;
        std::map<fs::path, std::string> files;
        const fs::path tradeDir = bar->Model().Core().m_set.strTradeDir;
        for (const auto& e : fs::directory_iterator(tradeDir))
            if (e.is_regular_file())
                ReadFileBytes(e.path().string(), files[e.path()]);
        const fs::path ini = dir.path() / "VuZoved.ini";
        ReadFileBytes(ini.string(), files[ini]);
        return files;
    }
    void PutBack(const std::map<std::filesystem::path, std::string>& files, const std::filesystem::path& tradeDir)
    {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(tradeDir))
            if (e.is_regular_file() && !files.count(e.path()))
                fs::remove(e.path());
        for (const auto& [path, bytes] : files)
            ASSERT_TRUE(WriteFileAtomic(path.string(), bytes)) << path;
    }
    void TearDown() override
    {
        TradeFrame::TearDown();
        bvtest::PinDefaultMoment();
    }

    CGatewaySim gw{kEnvelopeKey};
};

struct Case {
    Peer peer;
    bool kill;
    const char* name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DeskRestartCases : public DeskRestart, public ::testing::WithParamInterface<Case> {};

// Bought at the ask while the peer is silent (or loses the order): the program shows it 未确认; it
// ends (killed once the minute's save wrote the order, or closed); the peer fills it meanwhile or
// never had it; started again, the first login settles it.
TEST_P(DeskRestartCases, AnOrderLeftUnconfirmedShowsOnceInItsPeersStateAfterTheRestart)
{
    const Case c = GetParam();
    const bool gateway = c.peer == Peer::Gateway;
    const std::string user = gateway ? "20001" : "10001";
    CTradeBar* bar = nullptr;
    if (gateway) {
        bar = GatewayBar();
    } else {
        BarSetup s;
        s.pushMs = 0;
        s.relayed = true;
        bar = StartBar(s);
    }
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    const std::string ask = Ask();
    if (gateway)
        gw.SetPrice(code, std::atof(ask.c_str()));

    const auto inserts = [&] {
        const auto r = front.Requests();
        return std::count(r.begin(), r.end(), ctpwire::T_ReqOrderInsert);
    };
    const auto insertsBefore = inserts();
    if (c.peer == Peer::FrontNeverGotIt)
        front.SetLoseOrders(true);
    else
        relay->SilenceOpenLinks();
    BuyFromTheMenuTicket(ask);
    switch (c.peer) {
    case Peer::Gateway:
        ASSERT_TRUE(WaitFor([&] { return gw.OrdersOf(user).size() == 1 && gw.FillsOf(user) == 1; }, 10000));
        break;
    case Peer::FrontGotIt:
        ASSERT_TRUE(WaitFor([&] { return front.Trades(user).size() == 1; }, 10000));
        break;
    case Peer::FrontNeverGotIt:
        ASSERT_TRUE(WaitFor([&] { return inserts() == insertsBefore + 1; }, 10000));
        ASSERT_TRUE(front.Orders(user).empty());
        break;
    }
    // a minute goes by: the order is unconfirmed, and the minute's save writes it
    PinClock(ClockNow() + 61);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto rows = OrderRows(bar);
            return rows.size() == 1 && rows[0].second == "未确认" && StoredUnconfirmed(bar);
        },
        10000));
    Shot(bar->GetWidget(), std::string("desk_restart_before_") + c.name);

    const std::filesystem::path tradeDir = bar->Model().Core().m_set.strTradeDir;
    const auto atKill = TradeFiles(bar);
    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return gateway ? !gw.LoggedIn(user) : front.Sessions(user) == 0; }, 10000));
    if (c.kill)
        PutBack(atKill, tradeDir);
    front.SetLoseOrders(false);

    // started again beside the same peers (the relay passes new links), the same investor logs in
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    bar = LogIn(gateway ? 1 : 0, user, gateway ? "gwpass1" : "secret1");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    std::string number = "?", state = "错单未报";
    if (gateway) {
        number = std::to_string(gw.OrdersOf(user)[0].dwOrderNo);
        state = "全部成交";
    } else if (c.peer == Peer::FrontGotIt) {
        number = std::to_string(std::atol(front.Orders(user)[0].OrderLocalID));
        state = "全部成交";
    }
    const auto settled = [&] {
        const auto rows = OrderRows(bar);
        return rows.size() == 1 && rows[0].second == state && (number == "?" || rows[0].first == number);
    };
    EXPECT_TRUE(WaitFor(settled, 20000)) << [&] {
        std::string s;
        for (const auto& [no, st] : OrderRows(bar))
            s += " [" + no + " " + st + "]";
        return s;
    }();
    // the fills page has the fill once; nothing comes after that
    if (c.peer != Peer::FrontNeverGotIt) {
        bar->SetPage(3);
        EXPECT_TRUE(WaitFor(
            [&] {
                bar->FillPage(3, true);
                return bar->List()->RowCount() == 1;
            },
            20000));
    }
    EXPECT_TRUE(settled());
    Shot(bar->GetWidget(), std::string("desk_restart_after_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Peers, DeskRestartCases,
                         ::testing::Values(Case{Peer::Gateway, true, "gateway_kill"},
                                           Case{Peer::Gateway, false, "gateway_exit"},
                                           Case{Peer::FrontGotIt, true, "front_got_it_kill"},
                                           Case{Peer::FrontGotIt, false, "front_got_it_exit"},
                                           Case{Peer::FrontNeverGotIt, true, "front_never_got_it_kill"},
                                           Case{Peer::FrontNeverGotIt, false, "front_never_got_it_exit"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The front restarted as well and knows no order of the day: it gives the new run the session the
// first run had. A new order goes on past the stored orders' references: its answers reach its own
// row, and the first run's row keeps its number.
TEST_F(DeskRestart, ANewOrderAfterTheFrontRestartedTooIsConfirmedOnItsOwnRow)
{
    BarSetup s;
    s.pushMs = 0;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    const long low = std::atol(Ask().c_str()) - 1000; // rests in the book
    BuyFromTheMenuTicket(std::to_string(low));
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto rows = OrderRows(bar);
            return rows.size() == 1 && rows[0].second == "在队列中";
        },
        10000));
    const std::string first = OrderRows(bar)[0].first;

    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    frame = nullptr;
    const int port = front.Port();
    front.Stop();
    CCtpFront again;
    CCtpFront::Account a;
    a.broker = "9999";
    a.user = "10001";
    a.password = "secret1";
    again.AddAccount(a);
    again.AddInstrument(code, {"SHFE", 5, 0.1, 72000});
    again.FollowMarket(station->LiveMarket());
    again.SetTradingDay("20240105");
    ASSERT_EQ(again.Start(port), port);

    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    bar = LogIn(0, "10001", "secret1");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    BuyFromTheMenuTicket(std::to_string(low - 10));
    ASSERT_TRUE(WaitFor([&] { return again.Orders("10001").size() == 1; }, 10000));
    // the rows by their prices: the first run's keeps its number, the new one has its own and rests
    const auto both = [&] {
        bar->SetPage(2);
        bar->FillPage(2, true);
        CTradeInfoDlg* l = bar->OrderList();
        int own = 0, old = 0;
        for (int r = 0; r < l->RowCount(); ++r) {
            const long price = std::atol(Cell(l, r, "委托价").c_str());
            const std::string no = Cell(l, r, "委托号");
            old += price == low && no == first;
            own += price == low - 10 && Cell(l, r, "状态") == "在队列中" && std::atol(no.c_str()) > 0;
        }
        return l->RowCount() == 2 && own == 1 && old == 1;
    };
    EXPECT_TRUE(WaitFor(both, 15000)) << [&] {
        std::string t;
        for (const auto& [no, st] : OrderRows(bar))
            t += " [" + no + " " + st + "]";
        return t;
    }();
    Shot(bar->GetWidget(), "desk_restart_front_restarted");
    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    again.Stop();
}

// Killed a moment after an order filled, before the minute's save wrote it, and started again beside a
// front that restarted on the day's books: it gives the new run the first run's session and lists
// that order. The listed order shows with its fill's price once its fill is in; a new order then
// gets its own key: it fills on its own row, and the listed one keeps its number.
TEST_F(DeskRestart, ANewOrderAfterAKillBesideARestartedFrontGetsItsOwnKey)
{
    BarSetup s;
    s.pushMs = 0;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    const std::string ask = Ask();
    const long low = std::atol(ask.c_str()) - 1000; // rests in the book
    BuyFromTheMenuTicket(std::to_string(low));
    ASSERT_TRUE(WaitFor([&] { return OrderRows(bar).size() == 1 && OrderRows(bar)[0].second == "在队列中"; }, 10000));
    // a minute goes by: the minute's save writes the resting order
    PinClock(ClockNow() + 61);
    ASSERT_TRUE(WaitFor([&] { return StoredOrders(bar) == 1; }, 10000));
    const std::filesystem::path tradeDir = bar->Model().Core().m_set.strTradeDir;
    const auto atKill = TradeFiles(bar);
    BuyFromTheMenuTicket(ask); // fills at once, never saved
    ASSERT_TRUE(WaitFor([&] { return front.Trades("10001").size() == 1; }, 10000));
    const std::string filledNo = std::to_string(std::atol(front.Orders("10001")[1].OrderLocalID));
    const int session = front.Orders("10001")[1].SessionID;
    const double filledAt = front.Trades("10001")[0].Price;
    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    frame = nullptr;
    PutBack(atKill, tradeDir);
    front.RestartSessions(session);

    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    bar = LogIn(0, "10001", "secret1");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    bar->SetPage(2);
    CTradeInfoDlg* l = bar->OrderList();
    // the row of the listed order as the page shows it, without a refill of the test's own
    const auto shownFilledRow = [&] {
        for (int r = 0; r < l->RowCount(); ++r)
            if (Cell(l, r, "委托号") == filledNo && Cell(l, r, "状态") == "全部成交")
                return r;
        return -1;
    };
    ASSERT_TRUE(WaitFor([&] { return shownFilledRow() >= 0; }, 20000));
    // its fill comes with the front's fill list: the row shows the price as it does
    ASSERT_TRUE(WaitFor([&] { return TablesOf(bar->Model().Core()).LockFills()->m_arrDeal.GetSize() == 1; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return std::atof(Cell(l, shownFilledRow(), "成交价").c_str()) == filledAt; }, 3000))
        << Cell(l, shownFilledRow(), "成交价");

    ASSERT_TRUE(ShowContractList());
    BuyFromTheMenuTicket(Ask());
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 3; }, 10000));
    const std::string newNo = std::to_string(std::atol(front.Orders("10001")[2].OrderLocalID));
    const auto settled = [&] {
        const auto rows = OrderRows(bar);
        int listed = 0, fresh = 0;
        for (const auto& [no, st] : rows) {
            listed += no == filledNo && st == "全部成交";
            fresh += no == newNo && st == "全部成交";
        }
        return rows.size() == 3 && listed == 1 && fresh == 1;
    };
    EXPECT_TRUE(WaitFor(settled, 15000)) << [&] {
        std::string t;
        for (const auto& [no, st] : OrderRows(bar))
            t += " [" + no + " " + st + "]";
        return t;
    }();
    // each order under its own key at the front
    std::set<std::tuple<int, int, int>> keys;
    for (const auto& f : front.Orders("10001"))
        keys.insert({int{f.FrontID}, int{f.SessionID}, std::atoi(f.OrderRef)});
    EXPECT_EQ(keys.size(), 3u);
    Shot(bar->GetWidget(), "desk_restart_front_lists_a_missed_order");
}

// The account leaves (the account menu's 退出, or the program's exit) with an order of the day sent:
// it leaves its last order reference and the trading day in the trade settings, and its next login
// on that day, beside a front that restarted and counts references from nothing, goes on 100 past it.
class DeskSavedReference : public DeskRestart, public ::testing::WithParamInterface<bool> {};

TEST_P(DeskSavedReference, TheAccountsLastReferenceIsKeptAndTheNextLoginGoesOnPastIt)
{
    const bool exit = GetParam();
    BarSetup s;
    s.pushMs = 0;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    const long low = std::atol(Ask().c_str()) - 1000; // rests in the book
    BuyFromTheMenuTicket(std::to_string(low));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000));
    const int ref = std::atoi(front.Orders("10001")[0].OrderRef);
    const std::string key = "10001_" + std::to_string(bar->Model().AccountAt(0).bBroker);
    const std::string ini = "VuZoved.ini";
    if (exit) {
        bvtest::CloseFrame(hFrame, 10000);
        hFrame = 0;
        frame = nullptr;
    } else {
        ClickFundsRow(bar, "10001", ID_ACCOUNT_LOGOUT);
        ASSERT_TRUE(WaitFor([&] { return bar->Model().AccountCount() == 0; }, 10000));
    }
    // the reference the session's counter stood at: the next one it would have given
    char saved[32];
    std::snprintf(saved, sizeof saved, "%x 20240105", static_cast<unsigned>(ref + 1));
    EXPECT_EQ(GetPrivateProfileString("AccountState", key, "", ini), saved);
    front.RestartSessions();

    if (exit) {
        frame = OpenFrame();
        ASSERT_NE(frame, nullptr);
        bar = LogIn(0, "10001", "secret1");
        ASSERT_NE(bar, nullptr);
    } else {
        // the bar's login of a further account
        const auto loggedIn = [&] {
            int n = 0;
            auto m = bar->Model().Core().ReadMessages();
            for (std::size_t i = 0; i < m->m_arrMessage.GetSize(); ++i)
                n += m->m_arrMessage.Oldest(i).strText.find("交易登录成功") != std::string::npos;
            return n;
        };
        const int before = loggedIn();
        AnswerLogin(0, "10001", "secret1");
        bar->GroupLogin();
        // the login's tables are in (its trading codes with them)
        ASSERT_TRUE(WaitFor([&] { return Listed(bar, "10001") && loggedIn() > before; }, 20000));
    }
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    BuyFromTheMenuTicket(std::to_string(low - 10));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 2; }, 10000)) << [&] {
        std::string t;
        auto m = bar->Model().Core().ReadMessages();
        for (std::size_t i = 0; i < m->m_arrMessage.GetSize(); ++i)
            t += m->m_arrMessage.Oldest(i).strText + "\n";
        return t;
    }();
    EXPECT_EQ(std::atoi(front.Orders("10001")[1].OrderRef), ref + 1 + 100);
}

INSTANTIATE_TEST_SUITE_P(Leaving, DeskSavedReference, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "exit" : "logout"; });

// A local order that decided what went to the peer within the last minute before the program was
// killed (or one that the minute's save had written since): a trigger that fired (its order filled
// or resting), one cancelled or changed on the triggers page, a position's stop that fired, an
// arbitrage order whose legs went out, a parked order sent from its page. Started again and logged
// in, with quotes that still meet the old condition, the peer holds each order once, and what was
// cancelled or changed stays so.
enum class Local { FiredFilled, FiredResting, Cancelled, Modified, PositionStop, ArbLegs, ParkedSent };

struct LocalCase {
    Local kind;
    bool saved;   // killed after the minute's save that followed the change, else before it
    bool gateway; // the gateway's account, else the front's
    std::string name;
};

void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.name; }

std::vector<LocalCase> LocalCases()
{
    const std::pair<Local, const char*> kinds[] = {
        {Local::FiredFilled, "fired_filled"}, {Local::FiredResting, "fired_resting"},
        {Local::Cancelled, "cancelled"},      {Local::Modified, "modified"},
        {Local::PositionStop, "stop_fired"},  {Local::ArbLegs, "arbitrage_sent"},
        {Local::ParkedSent, "parked_sent"}};
    std::vector<LocalCase> v;
    for (const auto& [kind, name] : kinds)
        for (bool gateway : {false, true})
            for (bool saved : {false, true})
                v.push_back({kind, saved, gateway,
                             std::string(gateway ? "gateway_" : "ctp_") + name + (saved ? "_saved" : "_unsaved")});
    return v;
}

class DeskLocalOrderRestart : public DeskRestart, public ::testing::WithParamInterface<LocalCase> {
protected:
    static std::string Text(double price)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", price);
        return buf;
    }
    double Divisor(int k) { return sim::SharedFutures(station->Market())[static_cast<std::size_t>(k)].nDivisor; }
    double Last(int k) { return station->Market().Contracts()[static_cast<std::size_t>(k)].q.nLast / Divisor(k); }
    // The station's contract moves to the price; the gateway trades there too.
    void MoveTo(int k, double price)
    {
        station->Market().SetContractLast(k, static_cast<LONG>(std::lround(price * Divisor(k))));
        gw.SetPrice(k == 0 ? code : code1, Last(k));
    }
    // The orders the peer has been sent, refused ones too.
    long Inserts()
    {
        if (GetParam().gateway)
            return gw.Orders();
        const auto r = front.Requests();
        return static_cast<long>(std::count(r.begin(), r.end(), ctpwire::T_ReqOrderInsert));
    }
    // The trigger and arbitrage tables are on disk as they stand, and every order.
    bool Clean(CTradeBar* bar)
    {
        {
            auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
            if (tOrd->m_arrTrigger.m_bDirty || tOrd->m_arrArb.m_bDirty)
                return false;
        }
        return StoredOrders(bar) == OrderCount(bar);
    }
    std::vector<TRIGGERORDER> Triggers(CTradeBar* bar)
    {
        std::vector<TRIGGERORDER> v;
        auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i)
            v.push_back(tOrd->m_arrTrigger[i]);
        return v;
    }
    std::size_t Parked(CTradeBar* bar) { return TablesOf(bar->Model().Core()).LockOrders()->m_arrParked.GetSize(); }
    // The minute goes by: its save writes the order tables.
    void MinuteSave(CTradeBar* bar)
    {
        PinClock(ClockNow() + 61);
        ASSERT_TRUE(WaitFor([&] { return Clean(bar); }, 10000));
    }
    // The page's only row selected and the bar's page button clicked where it is.
    void PageButton(CTradeBar* bar, int page, int button)
    {
        bar->SetPage(page);
        bar->FillPage(page, true);
        ASSERT_EQ(bar->List()->RowCount(), 1);
        bar->List()->SelectRow(0);
        ASSERT_TRUE(ClickControl(bar->GetDlgItem(button)));
        PumpWaitingMessages();
    }
    // The ticket on the page's contract: a buy of 1 at the limit, with a trigger at or below the
    // given price when there is one, placed (下单) or parked (预埋).
    void Ticket(const std::string& limit, const std::string& trigger, bool park)
    {
        bool placed = false;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            bvtest::TypeInto(d, IDC_OT_PRICE, limit);
            bvtest::TypeInto(d, IDC_OT_LOTS, "1");
            if (!trigger.empty()) {
                bvtest::ClickControl(d, IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER);
                bvtest::TypeInto(d, IDC_OD_TRIGGER, trigger);
            }
            bvtest::ClickControl(d, park ? IDC_OT_PARK : IDC_OT_ORDER);
            placed = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
        ASSERT_TRUE(placed);
    }
    // The position's 止损价 cell double-clicked where it is; the stop dialog gets 止损 ticked, the
    // price typed and 确 认.
    void SetPositionStop(CTradeBar* bar, double stop)
    {
        bar->SetPage(1);
        CTradeInfoDlg* l = bar->List();
        ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 15000)) << bar->MessageLine();
        const int row = FindRow(bar, l, "合约", code);
        bool shown = false;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_STOPSETTING);
            shown = true;
            const int check = IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_STOPLOSS;
            if (!d.IsDlgButtonChecked(check))
                bvtest::ClickControl(d, check);
            bvtest::TypeInto(d, IDC_SS_BOX_FIRST + CStopSettingsModel::BOX_STOPLOSS, Text(stop));
            bvtest::ClickControl(d, IDOK);
        });
        ASSERT_TRUE(DoubleClickCell(l, row, "止损价"));
        ASSERT_TRUE(shown);
    }

    std::string code1; // the station's second contract: the arbitrage order's second leg
};

TEST_P(DeskLocalOrderRestart, TheLocalOrderActsOnceAndACancelOrChangeStays)
{
    const LocalCase c = GetParam();
    const std::string user = c.gateway ? "20001" : "10001";
    CTradeBar* bar = nullptr;
    if (c.gateway) {
        bar = GatewayBar(2);
    } else {
        BarSetup s;
        s.pushMs = 0;
        bar = StartBar(s);
    }
    ASSERT_NE(bar, nullptr);
    code1.assign(Securities().pQhInfo[1].szName,
                 strnlen(Securities().pQhInfo[1].szName, sizeof Securities().pQhInfo[1].szName));
    front.AddInstrument(code1, {"SHFE", 5, 0.1, Last(1)});
    MoveTo(0, Last(0));
    MoveTo(1, Last(1));
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    const double last = Last(0), gap = std::round(last / 100);
    const std::string shot = "desk_local_order_restart_" + c.name;

    // placed, and on disk with the minute's save
    long sent = 1; // the orders it sends, once
    switch (c.kind) {
    case Local::FiredFilled:
    case Local::Cancelled:
    case Local::Modified:
        Ticket(Text(last + gap), Text(last - gap), false);
        break;
    case Local::FiredResting:
        Ticket(Text(last - 5 * gap), Text(last - gap), false);
        break;
    case Local::PositionStop:
        ASSERT_NO_FATAL_FAILURE(SetPositionStop(bar, last - gap));
        break;
    case Local::ArbLegs: {
        for (int k = 0; k < 2; ++k) {
            BYTE key[10] = {};
            std::memcpy(key, Securities().pQhCode[k].abKey, 7);
            bar->SetArbitragePair(k, key);
        }
        // the spread (first leg's ask less the second's bid) one gap below where it stands: it waits
        const auto& q = station->Market().Contracts();
        const double spread = q[0].q.nAsk / Divisor(0) - q[1].q.nBid / Divisor(1);
        bool placed = false;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ARBORDERDLG);
            bvtest::TypeInto(d, IDC_AO_BOX_FIRST + CArbTicket::C_TRIGGER, Text(spread - gap));
            bvtest::ClickControl(d, IDC_AO_ORDER);
            placed = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        bar->SetPage(7);
        ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ACTION3))); // 套利
        ASSERT_TRUE(placed);
        ASSERT_TRUE(WaitFor([&] { return TablesOf(bar->Model().Core()).LockOrders()->m_arrArb.GetSize() == 1; }, 5000))
            << bar->MessageLine();
        sent = 2;
        break;
    }
    case Local::ParkedSent:
        Ticket(Text(last + gap), "", true);
        ASSERT_TRUE(WaitFor([&] { return Parked(bar) == 1; }, 5000)) << bar->MessageLine();
        break;
    }
    if (c.kind != Local::ArbLegs && c.kind != Local::ParkedSent) {
        ASSERT_TRUE(WaitFor([&] { return Triggers(bar).size() == 1; }, 5000)) << bar->MessageLine();
    }
    ASSERT_EQ(Inserts(), 0) << "nothing went to the peer yet";
    ASSERT_NO_FATAL_FAILURE(MinuteSave(bar));

    // it acts (or the user cancels or changes it) within the next minute
    const double modified = last - 3 * gap;
    switch (c.kind) {
    case Local::FiredFilled:
    case Local::FiredResting:
    case Local::PositionStop:
    case Local::ArbLegs:
        MoveTo(0, last - 2 * gap);
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        break;
    case Local::Cancelled:
        ASSERT_NO_FATAL_FAILURE(PageButton(bar, 5, IDC_TB_ACTION2)); // 撤销
        ASSERT_TRUE(WaitFor([&] { return (Triggers(bar)[0].bState & TS_CANCELLED) != 0; }, 5000));
        sent = 0;
        // the price comes to the condition it had
        MoveTo(0, last - 2 * gap);
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        break;
    case Local::Modified: {
        bool changed = false;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            // the ticket opened from the page button is not the active window here: the box takes
            // its text as the edit gives it
            d.SetDlgItemText(IDC_OD_TRIGGER, Text(modified).c_str());
            Shot(d.GetWidget(), shot + "_ticket");
            bvtest::ClickControl(d, IDC_OT_ORDER);
            changed = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        ASSERT_NO_FATAL_FAILURE(PageButton(bar, 5, IDC_TB_ACTION1)); // 修改
        ASSERT_TRUE(changed);
        ASSERT_TRUE(WaitFor([&] { return Triggers(bar)[0].dTrigger == modified; }, 5000))
            << +Triggers(bar)[0].dTrigger << " " << bar->MessageLine();
        sent = 0;
        // the price comes to the condition it had, not to the new one
        MoveTo(0, last - 2 * gap);
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        break;
    }
    case Local::ParkedSent:
        ASSERT_NO_FATAL_FAILURE(PageButton(bar, 6, IDC_TB_ACTION1)); // 发送
        break;
    }
    ASSERT_TRUE(
        WaitFor([&] { return Inserts() == sent && NumberedOrders(bar) == static_cast<std::size_t>(sent); }, 15000))
        << Inserts() << " " << bar->MessageLine();
    if (c.saved) {
        ASSERT_NO_FATAL_FAILURE(MinuteSave(bar));
    }
    Shot(bar->GetWidget(), shot + "_before");

    // killed, started again beside the same peer, logged in
    const std::filesystem::path tradeDir = bar->Model().Core().m_set.strTradeDir;
    const auto atKill = TradeFiles(bar);
    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return c.gateway ? !gw.LoggedIn(user) : front.Sessions(user) == 0; }, 10000));
    ASSERT_NO_FATAL_FAILURE(PutBack(atKill, tradeDir));
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    bar = LogIn(c.gateway ? 1 : 0, user, c.gateway ? "gwpass1" : "secret1");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_TRUE(ShowContractList());
    // the peer's orders are listed again, numbered as the peer knows them; quotes that meet the old
    // condition come, and more after them
    ASSERT_TRUE(WaitFor(
        [&] {
            return OrderRows(bar).size() >= static_cast<std::size_t>(sent) &&
                   NumberedOrders(bar) >= static_cast<std::size_t>(sent);
        },
        20000));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SeesTheStationsPrices(bar));
    bvtest::Settle();
    EXPECT_EQ(Inserts(), sent) << "the local order acted again after the restart";
    const std::vector<TRIGGERORDER> t = Triggers(bar);
    switch (c.kind) {
    case Local::Cancelled:
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NE(t[0].bState & TS_CANCELLED, 0) << "the cancelled trigger came back";
        break;
    case Local::Modified:
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(+t[0].dTrigger, modified) << "the change was lost";
        break;
    case Local::ParkedSent:
        EXPECT_EQ(Parked(bar), 1u) << "the parked order was lost";
        break;
    default: {
        // the orders it sent still name what sent them: the trigger shows its order and a fill
        // makes the stops its order carries
        long linked = 0;
        auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrOrder.GetSize(); ++i) {
            const TRADEORDER& o = std::as_const(tOrd->m_arrOrder)[i];
            if (o.dwOrderNo == 0)
                continue;
            if (o.bLinkKind & LK_TRIGGER)
                linked += tOrd->m_arrTrigger.IsValid(o.nLinkIndex);
            else if (o.bLinkKind & LK_ARB)
                linked += tOrd->m_arrArb.IsValid(o.nLinkIndex);
        }
        EXPECT_EQ(linked, sent) << "an order came back from the peer without what sent it";
        break;
    }
    }
    Shot(bar->GetWidget(), shot + "_after");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeskLocalOrderRestart, ::testing::ValuesIn(LocalCases()),
                         [](const ::testing::TestParamInfo<LocalCase>& i) { return i.param.name; });

} // namespace
