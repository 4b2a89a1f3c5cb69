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
#include "trading/ui/OrderDlg.h"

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

// the gateway's envelope key, the program's setting
constexpr const char* kEnvelopeKey = "K3y-8chr";

enum class Peer { Gateway, FrontGotIt, FrontNeverGotIt };

class DeskRestart : public tradeui::TradeFrame {
protected:
    // Answers the next login dialog with the broker of that index (0 the front, 1 the gateway).
    static void AnswerLogin(int broker, const std::string& user, const std::string& password)
    {
        tradeui::AnswerBrokerLogin(broker, user, password);
    }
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
    // The frame on the station with the gateway's account 20001 logged in through a relay.
    CTradeBar* GatewayBar()
    {
        WritePrivateProfileString("TradeGateway", "EnvelopeKey", kEnvelopeKey, "VuZoved.ini");
        BarSetup s;
        s.pushMs = 0;
        s.users = {};
        StartBar(s);
        if (!frame || !gw.Listen())
            return nullptr;
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0);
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

} // namespace
