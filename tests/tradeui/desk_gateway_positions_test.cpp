// A position of the trading gateway's account on the positions page, through its own fills: a close of
// part of it and an opening that adds to it, on the long and the short side. The row keeps the
// gateway's word at every answer (the fill's and 刷新's): 持仓均价 the price the position is held at,
// 盯市盈亏 and 浮动盈亏 what is held at the market's last price, never blank while it moved, and
// never the price of the last fill.
#include "support/TradeFrame.h"
#include "platform/core/Clock.h"
#include "sim/gateway/GatewaySim.h"
#include "tests/support/ui/DialogInput.h"
#include "trading/ui/OrderDlg.h"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

struct Case {
    bool shortSide;
    bool close; // a close of one lot (平今仓), else an opening of one more
    const char* name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DeskGatewayPositions : public tradeui::TradeFrame, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        TradeFrame::TearDown();
        bvtest::PinDefaultMoment();
    }
    // The gateway's account 20001 holding 2 lots opened today at open, the market at last; logged in
    // through the dialog.
    CTradeBar* GatewayBar(double open, double last, int multiple)
    {
        CGatewaySim::Position p;
        p.code = code;
        p.shortSide = GetParam().shortSide;
        p.volume = p.today = 2;
        p.openPrice = open;
        p.last = last;
        gw.AddAccount("20001", "gwpass1", "网关一", 20240105, 5000000.0, {p});
        gw.SetPrice(code, last);
        gw.SetMultiplier(code, multiple);
        WritePrivateProfileString("TradeServers", "模拟网关", "1 127.0.0.1 " + std::to_string(gw.Port()) + " VM1 VM2",
                                  "VuZoved.ini");
        return LogInThroughTerminal(1, "20001", "gwpass1");
    }
    // What the peer holds of the contract on the case's side.
    long Held()
    {
        long n = 0;
        for (const CGatewaySim::Position& p : gw.PositionsOf("20001"))
            n += p.code == code && p.shortSide == GetParam().shortSide ? static_cast<long>(p.volume) : 0;
        return n;
    }
    // The ticket on the quote list's contract: the side and offset typed on their choices, the price and
    // one lot typed, 下单 clicked.
    void Trade(bool sell, char offset, double price)
    {
        PushDialogHandler([&](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            for (const auto& [id, key] : {std::pair{IDC_OD_DIRECTION, sell ? '3' : '1'}, {IDC_OD_OFFSET, offset}}) {
                CWnd* box = d.GetDlgItem(id);
                d.GotoDlgCtrl(box);
                bvtest::typeKey(box->GetWidget(), Qt::Key_0 + (key - '0'), QString(QChar(key)));
                bvtest::PumpMessages();
            }
            bvtest::TypeInto(d, IDC_OT_PRICE, Text(price));
            bvtest::TypeInto(d, IDC_OT_LOTS, "1");
            bvtest::ClickControl(d, IDC_OT_ORDER);
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnCancel();
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    }
    static std::string Text(double v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", v);
        return buf;
    }
    // The row shows the position: its lots, held at hold, its profits at the market's last price.
    void ExpectRow(long lots, double hold, double last, int multiple, const char* when)
    {
        const double profit = (GetParam().shortSide ? hold - last : last - hold) * multiple * lots;
        CTradeInfoDlg* l = bar->List();
        auto row = [&] {
            for (int r = 0; r < l->RowCount(); ++r)
                if (Cell(l, r, "合约") == code)
                    return r;
            return -1;
        };
        auto shown = [&] {
            const int r = row();
            return r >= 0 && Cell(l, r, "总仓") == std::to_string(lots) &&
                   std::fabs(std::atof(Cell(l, r, "持仓均价").c_str()) - hold) < 1e-6 &&
                   std::fabs(std::atof(Cell(l, r, "盯市盈亏").c_str()) - profit) < 0.5 &&
                   std::fabs(std::atof(Cell(l, r, "浮动盈亏").c_str()) - profit) < 0.5;
        };
        EXPECT_TRUE(WaitFor(shown, 15000))
            << when << ": expected " << lots << " lots held at " << hold << ", profit " << profit
            << "; the row: " << [&] {
                   const int r = row();
                   if (r < 0)
                       return std::string("none");
                   return "总仓 " + Cell(l, r, "总仓") + " 持仓均价 '" + Cell(l, r, "持仓均价") + "' 盯市盈亏 '" +
                          Cell(l, r, "盯市盈亏") + "' 浮动盈亏 '" + Cell(l, r, "浮动盈亏") + "'";
               }();
    }
    CGatewaySim gw{kEnvelopeKey};
    CTradeBar* bar = nullptr;
};

TEST_P(DeskGatewayPositions, TheRowKeepsItsHoldingPriceAndProfitsThroughItsFills)
{
    const Case c = GetParam();
    StartFrameForGateway();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(gw.Listen());
    const sim::SHAREDCONTRACT shared = sim::SharedFutures(station->Market())[0];
    const double last = static_cast<double>(station->Market().Contracts()[0].q.nLast) / shared.nDivisor;
    // held 30 below the market long (30 above short): a profit of 30 a unit
    const double sign = c.shortSide ? -1 : 1;
    const double open = last - sign * 30;
    bar = GatewayBar(open, last, shared.nMultiple);
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen();
    ASSERT_NE(ShowContractList(0), nullptr);
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    ClickTab(bar, 1);
    ExpectRow(2, open, last, shared.nMultiple, "the login's answer");

    // a query kind goes out once every 3 seconds: the fill's answer is asked for at once
    PinClock(ClockNow() + 5);
    double hold = open;
    long lots = 3;
    if (c.close) {
        // one lot closed through the market (the gateway fills it at its price)
        Trade(!c.shortSide, '3', last - sign * 60);
        lots = 1;
    } else {
        // one more lot opened 150 beyond the holding price: held at the average of the three
        const double price = open + sign * 150;
        Trade(c.shortSide, '1', price);
        hold = (2 * open + price) / 3;
    }
    ASSERT_TRUE(WaitFor([&] { return Held() == lots; }, 15000)) << bar->MessageLine();
    ExpectRow(lots, hold, last, shared.nMultiple, "the fill's answer");
    Shot(bar->GetWidget(), std::string("desk_gateway_positions_") + c.name);

    // 刷新 asks again: the same word
    PinClock(ClockNow() + 5);
    const int asked = gw.Queries(0x4100);
    ASSERT_TRUE(ClickControl(bar->GetDlgItem(IDC_TB_ACTION2)));
    ASSERT_TRUE(WaitFor([&] { return gw.Queries(0x4100) > asked; }, 15000)) << bar->MessageLine();
    bvtest::Settle();
    ExpectRow(lots, hold, last, shared.nMultiple, "after 刷新");
}

INSTANTIATE_TEST_SUITE_P(Fills, DeskGatewayPositions,
                         ::testing::Values(Case{false, true, "long_partial_close"},
                                           Case{true, true, "short_partial_close"}, Case{false, false, "long_added"},
                                           Case{true, false, "short_added"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
