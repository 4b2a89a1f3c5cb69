// A stop-loss set on a position from its 止损价 cell stays that position's, on the CTP front and on
// the trading gateway: after the peer's next positions answer (the 触发 tab and back), a partial
// close (with its answer, or its fill alone while the peer is slow to answer), a second edit of the
// cell, the program's restart or the position's close, the row names its stop, the stop's lots are
// the position's, the position has one stop, and a stop that fires closes what is held (the peer
// takes the order); a stop whose position is gone is finished.
#include "support/TradeFrame.h"
#include "ctpapi/CtpWire.h"
#include "platform/core/Clock.h"
#include "sim/gateway/GatewaySim.h"
#include "tests/support/ui/DialogInput.h"
#include "trading/StopSettings.h"
#include "trading/ui/OrderDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

enum class Then { Answer, PartialClose, PartialCloseFillOnly, SecondEdit, Closed, Restart };

struct Case {
    bool gateway;
    Then then;
    const char* name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DeskPositionStop : public tradeui::TradeFrame, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        TradeFrame::TearDown();
        bvtest::PinDefaultMoment();
    }
    // The gateway's account 20001, holding a long of 2 opened today in the station's first contract,
    // logged in through the dialog.
    CTradeBar* GatewayBar()
    {
        StartFrameForGateway();
        if (!frame || !gw.Listen())
            return nullptr;
        CGatewaySim::Position p;
        p.code = code;
        p.volume = p.today = 2;
        p.openPrice = p.last = Price(station->Market().Contracts()[0].q.nLast);
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 500000.0, {p});
        gw.SetPrice(code, p.last);
        WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2",
                                  "VuZoved.ini");
        return LogIn();
    }
    // The account logged in through the trade terminal's dialog (the front's with broker 0, the
    // gateway's with broker 1); null when it did not log in.
    CTradeBar* LogIn()
    {
        const bool gateway = GetParam().gateway;
        return LogInThroughTerminal(gateway ? 1 : 0, gateway ? "20001" : "10001", gateway ? "gwpass1" : "secret1");
    }
    // The program closed as the user closes it and started again on the same day's folder beside
    // the same peers; the account logs in again and the positions page is shown.
    void Restart()
    {
        bvtest::CloseFrame(hFrame, 10000);
        hFrame = 0;
        frame = nullptr;
        bar = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return GetParam().gateway ? !gw.LoggedIn(user) : front.Sessions(user) == 0; }, 10000));
        frame = OpenFrame();
        ASSERT_NE(frame, nullptr);
        bar = LogIn();
        ASSERT_NE(bar, nullptr);
        FitFrameToScreen();
        ASSERT_NE(ShowContractList(0), nullptr);
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        ClickTab(1);
        ASSERT_TRUE(WaitFor([&] { return Row() >= 0; }, 15000)) << bar->MessageLine();
    }
    double Price(LONG stationPrice) const
    {
        return static_cast<double>(stationPrice) / sim::SharedFutures(station->Market())[0].nDivisor;
    }
    static std::string Text(double price)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", price);
        return buf;
    }
    // What the peer holds long of the contract.
    long Held()
    {
        long n = 0;
        if (GetParam().gateway) {
            for (const CGatewaySim::Position& p : gw.PositionsOf(user))
                n += p.code == code && !p.shortSide ? static_cast<long>(p.volume) : 0;
        } else {
            for (const CThostFtdcInvestorPositionField& p : front.Positions(user))
                n += Text(p.InstrumentID) == code && p.PosiDirection == THOST_FTDC_PD_Long ? p.Position : 0;
        }
        return n;
    }
    static std::string Text(const char* field) { return field; }

    // The page's tab clicked where it is.
    void ClickTab(int page) { TradeFrame::ClickTab(bar, page); }
    // The row of the position as the positions page shows it (no refill of the test's own), -1 when none.
    int Row()
    {
        CTradeInfoDlg* l = bar->List();
        const int col = l->Column("合约");
        for (int r = 0; r < l->RowCount(); ++r)
            if (l->Cell(r, col) == code)
                return r;
        return -1;
    }
    // The position row's time of its last booking (its peer's answer or a fill), 0 without a row.
    DWORD Booked()
    {
        auto tPos = TablesOf(bar->Model().Core()).LockPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i)
            if (FieldText(tPos->m_arrPosition[i].szCode) == code && tPos->m_arrPosition[i].nLong > 0)
                return tPos->m_arrPosition[i].dwUpdate;
        return 0;
    }
    // The clock a few seconds on (a query kind goes out once every 3 seconds), then 触发 and back to
    // 查持仓: the page asks the peer for the positions; their answer is in.
    void PositionsAnswer(bool held = true)
    {
        const std::time_t at = ClockNow() + 5;
        PinClock(at);
        const int asked = PositionQueries();
        ClickTab(5);
        ClickTab(1);
        ASSERT_TRUE(WaitFor([&] { return PositionQueries() > asked; }, 15000)) << bar->MessageLine();
        if (held) {
            ASSERT_TRUE(WaitFor([&] { return Booked() >= static_cast<DWORD>(at); }, 15000)) << bar->MessageLine();
        }
        bvtest::Settle();
    }
    void HoldPositionAnswers(bool on)
    {
        if (GetParam().gateway)
            gw.SetHoldPositions(on);
        else
            front.SetHoldPositions(on);
    }
    int PositionQueries()
    {
        if (GetParam().gateway)
            return gw.Queries(0x4100);
        const auto r = front.Requests();
        return static_cast<int>(std::count(r.begin(), r.end(), ctpwire::T_ReqQryInvestorPosition));
    }
    // The position's stop cell double-clicked where it is; the stop dialog answered with its own
    // controls: 止损 ticked, the price typed, 确 认.
    struct Edit {
        bool shown = false, removeOffered = false;
        std::string shownStop;
    };
    Edit EditStop(double stop, const std::string& shot)
    {
        Edit e;
        CTradeInfoDlg* l = bar->List();
        const int row = Row();
        EXPECT_GE(row, 0);
        if (row < 0)
            return e;
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_STOPSETTING);
            e.shown = true;
            CWnd* remove = d.GetDlgItem(IDC_SS_REMOVE);
            e.removeOffered = remove && remove->IsWindowVisible();
            const int check = IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_STOPLOSS;
            if (!d.IsDlgButtonChecked(check))
                bvtest::ClickControl(d, check);
            e.shownStop = d.GetDlgItemText(IDC_SS_BOX_FIRST + CStopSettingsModel::BOX_STOPLOSS).c_str();
            bvtest::TypeInto(d, IDC_SS_BOX_FIRST + CStopSettingsModel::BOX_STOPLOSS, Text(stop));
            Shot(d.GetWidget(), shot);
            bvtest::ClickControl(d, IDOK);
        });
        EXPECT_TRUE(DoubleClickCell(l, row, "止损价"));
        return e;
    }
    // The live stops of the contract's long side.
    std::vector<TRIGGERORDER> Stops()
    {
        std::vector<TRIGGERORDER> v;
        auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
        for (std::size_t i = 0; i < tOrd->m_arrTrigger.GetSize(); ++i) {
            const TRIGGERORDER& t = tOrd->m_arrTrigger[i];
            if (!t.IsDone() && t.bMode == 2 && FieldText(t.o.szCode) == code && !t.o.IsSell())
                v.push_back(t);
        }
        return v;
    }
    // The stop the position's record names (its long side's link), or none.
    bool Linked(double stop)
    {
        auto tPos = TablesOf(bar->Model().Core()).LockPositions();
        auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i) {
            const TRADEPOSITION& p = tPos->m_arrPosition[i];
            if (FieldText(p.szCode) != code || p.nLong <= 0)
                continue;
            const SHORT link = p.nLongStop;
            if (link <= 0 || static_cast<std::size_t>(link) > tOrd->m_arrTrigger.GetSize())
                return false;
            const TRIGGERORDER& t = tOrd->m_arrTrigger[static_cast<std::size_t>(link - 1)];
            return !t.IsDone() && t.bMode == 2 && t.o.dStopLoss == stop;
        }
        return false;
    }
    // What the user sees and what watches: the row names the stop, one stop, its lots the position's.
    void ExpectTied(double stop, long lots)
    {
        const auto tied = [&] {
            const int row = Row();
            const std::vector<TRIGGERORDER> s = Stops();
            return row >= 0 && Linked(stop) && std::atof(Cell(bar->List(), row, "止损价").c_str()) == stop &&
                   Cell(bar->List(), row, "总仓") == std::to_string(lots) && s.size() == 1 && +s[0].o.nVolume == lots &&
                   static_cast<long>(s[0].o.dwSendTime) == lots;
        };
        EXPECT_TRUE(WaitFor(tied, 10000)) << [&] {
            const int row = Row();
            std::string t = "row " + std::to_string(row);
            if (row >= 0)
                t += " 止损价 '" + Cell(bar->List(), row, "止损价") + "' 总仓 " + Cell(bar->List(), row, "总仓");
            for (const TRIGGERORDER& s : Stops())
                t += " [stop " + std::to_string(s.o.dStopLoss) + " lots " + std::to_string(s.o.nVolume) + "/" +
                     std::to_string(s.o.dwSendTime) + "]";
            return t;
        }();
    }
    // The ticket from Enter on the position row, closing lots priced through the bid.
    void Close(long lots, long heldAfter)
    {
        const int row = Row();
        ASSERT_GE(row, 0);
        const std::string through = Text(Price(station->Market().Contracts()[0].q.nBid) - 50);
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            bvtest::TypeInto(d, IDC_OT_PRICE, through);
            bvtest::TypeInto(d, IDC_OT_LOTS, std::to_string(lots));
            bvtest::ClickControl(d, IDC_OT_ORDER);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        bar->List()->SelectRow(row);
        bar->SendMessage(WM_GRID_RETURN, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Held() == heldAfter; }, 15000)) << bar->MessageLine();
    }
    // The station's price falls through the stop: the stop's close reaches the peer, which takes it
    // (nothing is left held), or, with nothing held, nothing goes.
    void FallThrough(double stop, long held)
    {
        const std::size_t before = OrderCount(bar);
        const LONG divisor = sim::SharedFutures(station->Market())[0].nDivisor;
        const LONG below =
            static_cast<LONG>(std::lround(stop * divisor)) - station->Market().Contracts()[0].q.nLast / 50;
        station->Market().SetContractLast(0, below);
        if (GetParam().gateway)
            gw.SetPrice(code, Price(below));
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        if (held == 0) {
            bvtest::Settle();
            EXPECT_EQ(OrderCount(bar), before) << "a stop without its position sent an order";
            return;
        }
        EXPECT_TRUE(WaitFor([&] { return Held() == 0; }, 15000))
            << "held " << Held() << " " << bar->MessageLine() << " orders " << OrderCount(bar) - before;
        long sent = 0;
        for (std::size_t i = before; i < OrderCount(bar); ++i)
            sent += OrderAt(bar, i).nVolume;
        EXPECT_EQ(sent, held) << "the stop closes what is held";
        EXPECT_EQ(bar->MessageLine().find("平仓量超过持仓数"), std::string::npos) << bar->MessageLine();
    }

    CGatewaySim gw{kEnvelopeKey};
    CTradeBar* bar = nullptr;
    std::string user;
};

TEST_P(DeskPositionStop, TheStopStaysItsPositionsAndClosesWhatIsHeld)
{
    const Case c = GetParam();
    user = c.gateway ? "20001" : "10001";
    if (c.gateway) {
        bar = GatewayBar();
    } else {
        BarSetup s;
        s.pushMs = 0;
        bar = StartBar(s);
    }
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(0), nullptr);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    ClickTab(1);
    ASSERT_TRUE(WaitFor([&] { return Row() >= 0; }, 15000)) << bar->MessageLine();

    const double last = Price(station->Market().Contracts()[0].q.nLast);
    const double step = std::max(1.0, std::round(last / 100));
    const double first = std::round(last) - 2 * step;
    const Edit set = EditStop(first, std::string("desk_position_stop_set_") + c.name);
    ASSERT_TRUE(set.shown);
    EXPECT_FALSE(set.removeOffered) << "a position without a stop has none to remove";
    ExpectTied(first, 2);

    double stop = first;
    long held = 2;
    switch (c.then) {
    case Then::Answer:
        PositionsAnswer();
        break;
    case Then::PartialClose:
        Close(1, 1);
        held = 1;
        PositionsAnswer();
        break;
    case Then::PartialCloseFillOnly:
        // the peer is slow to answer for positions: the close's fill alone tells what is held when
        // the price goes through the stop
        HoldPositionAnswers(true);
        Close(1, 1);
        held = 1;
        break;
    case Then::SecondEdit: {
        PositionsAnswer();
        stop = first - step;
        const Edit again = EditStop(stop, std::string("desk_position_stop_again_") + c.name);
        ASSERT_TRUE(again.shown);
        EXPECT_TRUE(again.removeOffered) << "the second edit is of the position's stop";
        EXPECT_EQ(std::atof(again.shownStop.c_str()), first);
        break;
    }
    case Then::Restart:
        ASSERT_NO_FATAL_FAILURE(Restart());
        break;
    case Then::Closed:
        PinClock(ClockNow() + 11); // the stop waits ten seconds for a position to come
        Close(2, 0);
        PositionsAnswer(false);
        EXPECT_TRUE(WaitFor([&] { return Row() < 0 && Stops().empty(); }, 10000))
            << "row " << Row() << " stops " << Stops().size();
        held = 0;
        break;
    }
    if (held > 0)
        ExpectTied(stop, held);
    Shot(bar->GetWidget(), std::string("desk_position_stop_") + c.name);
    FallThrough(stop, held);
    HoldPositionAnswers(false);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, DeskPositionStop,
    ::testing::Values(Case{false, Then::Answer, "ctp_answer"}, Case{false, Then::PartialClose, "ctp_partial_close"},
                      Case{false, Then::PartialCloseFillOnly, "ctp_partial_close_fill_only"},
                      Case{false, Then::SecondEdit, "ctp_second_edit"}, Case{false, Then::Closed, "ctp_closed"},
                      Case{false, Then::Restart, "ctp_restart"}, Case{true, Then::Answer, "gateway_answer"},
                      Case{true, Then::PartialClose, "gateway_partial_close"},
                      Case{true, Then::PartialCloseFillOnly, "gateway_partial_close_fill_only"},
                      Case{true, Then::SecondEdit, "gateway_second_edit"}, Case{true, Then::Closed, "gateway_closed"},
                      Case{true, Then::Restart, "gateway_restart"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
