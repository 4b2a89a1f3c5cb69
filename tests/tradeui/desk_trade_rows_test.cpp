// Rows of the trade pages beside the trading gateway: orders, fills and positions whose code the
// gateway sends with bytes of its own after the contract's code show on their pages, as they come
// and after a restart, and the pages keep working; the position rows of a CTP account and a gateway
// account keep their places through each account's positions answer.
#include "support/TradeFrame.h"
#include "platform/core/Clock.h"
#include "platform/core/Codec.h"
#include "sim/gateway/GatewaySim.h"

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskTradeRows : public tradeui::TradeFrame {
protected:
    void TearDown() override
    {
        TradeFrame::TearDown();
        bvtest::PinDefaultMoment();
    }
    bool Listed(CTradeBar* bar, const std::string& investor, int broker)
    {
        for (std::size_t i = 0; i < bar->Model().AccountCount(); ++i) {
            const TRADEACCOUNT a = bar->Model().AccountAt(i);
            if (FieldText(a.szInvestor) == investor && a.IsCtp() == (broker == 0))
                return (a.bLogin & 1) != 0;
        }
        return false;
    }
    // The gateway listening as the second trade server; its account 20001 holding nothing.
    void StartGateway()
    {
        ASSERT_TRUE(gw.Listen());
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0);
        WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2",
                                  "VuZoved.ini");
    }
    // The frame's trade terminal, the investor logged in through the dialog; null when it failed.
    CTradeBar* LogIn(int broker, const std::string& user, const std::string& password)
    {
        AnswerLogin(broker, user, password);
        frame->SendMessage(WM_COMMAND, ID_TRADE_TERMINAL, 0);
        CTradeBar* bar = TradeBarOf(frame->TradeBar());
        return bar && WaitFor([&] { return Listed(bar, user, broker); }, 20000) ? bar : nullptr;
    }
    // The page shown (as its tab shows it, asking the peers for its table); its list.
    static CTradeInfoDlg* ShowPage(CTradeBar* bar, int page)
    {
        bar->SetPage(page);
        PumpWaitingMessages();
        EXPECT_EQ(bar->Page(), page);
        return page == 2 ? bar->OrderList() : bar->List();
    }
    CGatewaySim gw{kEnvelopeKey};
};

// Each case: a code as the gateway sends it in the 31 bytes of its records' code field, beside
// the key of the station's first contract, and the text its rows show.
struct CodeCase {
    const char* name;
    std::string wire;  // after the key's 6-character code
    std::string shown; // after the key's code
};

TEST_F(DeskTradeRows, CodesWithBytesAfterTheContractsCodeShowOnEveryPageAsTheyComeAndAfterARestart)
{
    StartFrameForGateway(); // the frame alone, no account logged in
    ASSERT_NE(frame, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartGateway());
    CTradeBar* bar = LogIn(1, "20001", "gwpass1");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();

    const auto& k = Securities().pQhCode[0];
    const std::string key6(reinterpret_cast<const char*>(k.abKey + 1), 6);
    const std::string gbk = Utf8ToGbk("沪铜");
    const std::vector<CodeCase> cases = {
        {"ascii", "", ""},
        {"a high byte inside, as found",
         "\xC1"
         "c",
         GbkToUtf8("\xC1"
                   "c")},
        {"a high byte last", "\xC1", GbkToUtf8("\xC1")},
        {"a GBK name", gbk, "沪铜"},
        {"a UTF-8 name", "沪铜", GbkToUtf8("沪铜")},
        // 31 bytes with no terminator: a record keeps 30 of them
        {"31 bytes", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWX"},
    };
    const double price = static_cast<double>(station->Market().Contracts()[0].q.nLast) /
                         sim::SharedFutures(station->Market())[0].nDivisor;
    // each code an order of its own lots entered elsewhere and filled at once
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(gw.OrderFromElsewhere("20001", key6 + cases[i].wire, k.abKey[0], false, price,
                                          static_cast<int32_t>(i + 1)));

    // the rows of a page, each code with its lots in the page's lots column
    const auto shows = [&](int page, const char* lotsColumn) {
        CTradeInfoDlg* l = ShowPage(bar, page);
        bar->FillPage(page, true);
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            bool found = false;
            for (int r = 0; r < l->RowCount(); ++r)
                found = found || (Cell(l, r, "合约") == key6 + cases[i].shown &&
                                  Cell(l, r, lotsColumn) == std::to_string(i + 1));
            if (!found)
                missing.push_back(cases[i].name);
        }
        return missing;
    };
    const auto everyPageShows = [&](const std::string& when) {
        SCOPED_TRACE(when);
        using Missing = std::vector<std::string>;
        EXPECT_TRUE(WaitFor([&] { return shows(2, "手数").empty(); }, 15000))
            << ::testing::PrintToString(shows(2, "手数"));
        Shot(bar->GetWidget(), "desk_trade_rows_codes_orders_" + when);
        EXPECT_TRUE(WaitFor([&] { return shows(3, "成交手").empty(); }, 15000))
            << ::testing::PrintToString(shows(3, "成交手"));
        // the gateway's positions answer: a position of each code
        PinClock(ClockNow() + 5);
        ShowPage(bar, 5);
        EXPECT_TRUE(WaitFor([&] { return shows(1, "总仓").empty(); }, 15000))
            << ::testing::PrintToString(shows(1, "总仓"));
        Shot(bar->GetWidget(), "desk_trade_rows_codes_positions_" + when);
        EXPECT_EQ(shows(2, "手数"), Missing{}) << "the orders page after the others";
        // the gateway's returns of each order apply to it, a code that fills the field too
        EXPECT_FALSE(HasMessage(bar, "委托回报与原委托不一致")) << bar->MessageLine();
    };
    everyPageShows("fresh");

    // the program closed as the user closes it and started again: the day's files bring the rows back
    bvtest::CloseFrame(hFrame, 10000);
    hFrame = 0;
    frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return !gw.LoggedIn("20001"); }, 10000));
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    bar = LogIn(1, "20001", "gwpass1");
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    everyPageShows("kept");
}

// The CTP account 10001 and the gateway's account 10001, both long in the station's first contract:
// each account's positions answer in turn, many times over, leaves the rows where they were.
struct PlaceCase {
    bool ctpFirst; // the CTP account logs in first (its rows come first)
    const char* name;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class DeskPositionPlaces : public DeskTradeRows, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DeskPositionPlaces, EachAccountsPositionsAnswerLeavesEveryRowInItsPlace)
{
    StartFrameForGateway();
    ASSERT_NE(frame, nullptr);
    // the front holds a long of 2 in the contract for 10001, the gateway a long of 3
    front.AddAccount(FrontAccount("10001"));
    ASSERT_TRUE(gw.Listen());
    CGatewaySim::Position p;
    p.code = code;
    p.volume = p.today = 3;
    p.openPrice = p.last = static_cast<double>(station->Market().Contracts()[0].q.nLast) /
                           sim::SharedFutures(station->Market())[0].nDivisor;
    gw.AddAccount("10001", "gwpass1", "网关一", 20240105, 500000.0, {p});
    gw.SetPrice(code, p.last);
    WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2",
                              "VuZoved.ini");
    const bool ctpFirst = GetParam().ctpFirst;
    CTradeBar* bar = LogIn(ctpFirst ? 0 : 1, "10001", ctpFirst ? "secret1" : "gwpass1");
    ASSERT_NE(bar, nullptr);
    AnswerLogin(ctpFirst ? 1 : 0, "10001", ctpFirst ? "gwpass1" : "secret1");
    bar->GroupLogin();
    ASSERT_TRUE(WaitFor([&] { return Listed(bar, "10001", 0) && Listed(bar, "10001", 1); }, 20000))
        << bar->MessageLine();
    FitFrameToScreen();

    CTradeInfoDlg* l = ShowPage(bar, 1);
    // the rows as the page shows them: each its broker and its total
    const auto rows = [&] {
        std::vector<std::pair<std::string, std::string>> v;
        for (int r = 0; r < l->RowCount(); ++r)
            v.emplace_back(Cell(l, r, "经纪平台"), Cell(l, r, "总仓"));
        return v;
    };
    using Row = std::pair<std::string, std::string>;
    const Row ctp{"模拟CTP", "2"}, gateway{"模拟网关", "3"};
    const std::vector<Row> expected = ctpFirst ? std::vector<Row>{ctp, gateway} : std::vector<Row>{gateway, ctp};
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(1, true);
            return rows() == expected;
        },
        20000))
        << ::testing::PrintToString(rows());
    Shot(bar->GetWidget(), std::string("desk_trade_rows_places_") + GetParam().name);

    // each account's answer in turn, the way a login asks for it; the CTP front's answers are counted
    // by the rows' booking time
    const auto booked = [&](WORD accountId) {
        DWORD t = 0;
        auto tPos = TablesOf(bar->Model().Core()).LockPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i)
            if (tPos->m_arrPosition[i].acc.wId == accountId)
                t = tPos->m_arrPosition[i].dwUpdate;
        return t;
    };
    for (int round = 0; round < 3; ++round)
        for (const bool isCtp : {true, false}) {
            SCOPED_TRACE(std::to_string(round) + (isCtp ? " ctp" : " gateway"));
            const std::time_t at = ClockNow() + 5;
            PinClock(at);
            std::size_t account = 0;
            while (bar->Model().AccountAt(account).IsCtp() != isCtp)
                ++account;
            const int asked = gw.Queries(0x4100);
            bar->Model().QueryAccounts(1, true, account);
            const WORD id = bar->Model().AccountAt(account).wKey;
            ASSERT_TRUE(WaitFor([&] { return booked(id) >= static_cast<DWORD>(at); }, 15000)) << bar->MessageLine();
            if (!isCtp) {
                ASSERT_GT(gw.Queries(0x4100), asked);
            }
            bvtest::Settle();
            bar->FillPage(1, true);
            EXPECT_EQ(rows(), expected);
        }
    Shot(bar->GetWidget(), std::string("desk_trade_rows_places_after_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(LoginOrders, DeskPositionPlaces,
                         ::testing::Values(PlaceCase{true, "ctp_first"}, PlaceCase{false, "gateway_first"}),
                         [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

} // namespace
