// The order tickets' keys in the running frame against the simulated CTP front, each key pressed on
// the control that has the focus: Enter on an order button or Cancel acts as that button, anywhere
// else it moves on as Tab does and sends nothing; left and right step the value boxes; up moves back
// as Shift+Tab and down on as Tab, leaving the values alone. The table runs on the ticket of one
// account, the ticket of several accounts and the spread ticket, each row on a fresh ticket. The hint
// line follows the focus round the ticket.
#include "support/TradeFrame.h"
#include "tests/support/ui/DialogInput.h"
#include "trading/ui/ArbitrageOrderDlg.h"
#include "trading/ui/OrderDlg.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

enum Kind { SINGLE = 1, MULTI = 2, SPREAD = 4 };
constexpr int CLOSED = 0; // the ticket is gone

struct KeyCase {
    const char* name;
    int kinds;
    int tick;   // the condition ticked (its check box clicked) before the key, 0 none
    int focus;  // the control that has the focus
    int key;    // the key pressed on it
    int after;  // the control that has the focus afterwards, CLOSED when the ticket is gone
    int box;    // the value box whose text is looked at, 0 none
    int steps;  // how the key changed it: steps of the box up (+) or down (-)
    int placed; // orders (one per account), triggers, parked and spread orders the key placed
    const char* lots = "5";
    int offset = 0; // the offset key typed on 开平 first ('2' 平仓: 反手 shows), 0 none
};

constexpr int OD_TRIGGER = IDC_OD_CHECK_FIRST, OD_STOPLOSS = IDC_OD_CHECK_FIRST + 1;
constexpr int AO_STOPLOSS = IDC_AO_CHECK_FIRST + 1;

// (focused control × key) → the focus afterwards, the field's value, what was placed
const KeyCase kCases[] = {
    // Enter in a box moves on and sends nothing
    {"Enter in the price moves on to the lots", SINGLE | MULTI, 0, IDC_OT_PRICE, Qt::Key_Return, IDC_OT_LOTS,
     IDC_OT_PRICE, 0, 0},
    {"Enter in the lots moves on", SINGLE | MULTI, 0, IDC_OT_LOTS, Qt::Key_Return, IDC_OD_TIMECOND, IDC_OT_LOTS, 0, 0},
    {"Enter in the trigger price moves on to 止损", SINGLE | MULTI, OD_TRIGGER, IDC_OD_TRIGGER, Qt::Key_Return,
     OD_STOPLOSS, IDC_OD_TRIGGER, 0, 0},
    {"Enter in the stop-loss price moves on to 止盈", SINGLE | MULTI, OD_STOPLOSS, IDC_OD_STOPLOSS, Qt::Key_Return,
     IDC_OD_CHECK_FIRST + 2, IDC_OD_STOPLOSS, 0, 0},
    {"keypad Enter in the price moves on", SINGLE, 0, IDC_OT_PRICE, Qt::Key_Enter, IDC_OT_LOTS, IDC_OT_PRICE, 0, 0},
    {"Enter on the direction moves on to the offset", SINGLE | MULTI, 0, IDC_OD_DIRECTION, Qt::Key_Return,
     IDC_OD_OFFSET, 0, 0, 0},
    {"Enter on the accounts box moves on", MULTI, 0, IDC_OD_ACCOUNT, Qt::Key_Return, IDC_OD_CONTRACT, 0, 0, 0},
    // left and right step the value boxes
    {"Right steps the price up", SINGLE | MULTI, 0, IDC_OT_PRICE, Qt::Key_Right, IDC_OT_PRICE, IDC_OT_PRICE, 1, 0},
    {"Left steps the price down", SINGLE | MULTI, 0, IDC_OT_PRICE, Qt::Key_Left, IDC_OT_PRICE, IDC_OT_PRICE, -1, 0},
    {"Right steps the lots up", SINGLE | MULTI, 0, IDC_OT_LOTS, Qt::Key_Right, IDC_OT_LOTS, IDC_OT_LOTS, 1, 0},
    {"Left steps the lots down", SINGLE | MULTI, 0, IDC_OT_LOTS, Qt::Key_Left, IDC_OT_LOTS, IDC_OT_LOTS, -1, 0},
    {"Left on one lot stays at one", SINGLE, 0, IDC_OT_LOTS, Qt::Key_Left, IDC_OT_LOTS, IDC_OT_LOTS, 0, 0, "1"},
    {"Left steps the trigger price down", SINGLE | MULTI, OD_TRIGGER, IDC_OD_TRIGGER, Qt::Key_Left, IDC_OD_TRIGGER,
     IDC_OD_TRIGGER, -1, 0},
    {"Right steps the stop-loss up", SINGLE, OD_STOPLOSS, IDC_OD_STOPLOSS, Qt::Key_Right, IDC_OD_STOPLOSS,
     IDC_OD_STOPLOSS, 1, 0},
    // up and down move between the controls and step nothing
    {"Up in the price moves back", SINGLE | MULTI, 0, IDC_OT_PRICE, Qt::Key_Up, IDC_OD_LINK, IDC_OT_PRICE, 0, 0},
    {"Down in the price moves on", SINGLE | MULTI, 0, IDC_OT_PRICE, Qt::Key_Down, IDC_OT_LOTS, IDC_OT_PRICE, 0, 0},
    {"Down in the lots moves on", SINGLE, 0, IDC_OT_LOTS, Qt::Key_Down, IDC_OD_TIMECOND, IDC_OT_LOTS, 0, 0},
    {"Up in the trigger price moves back", SINGLE, OD_TRIGGER, IDC_OD_TRIGGER, Qt::Key_Up, IDC_OD_COMPARE,
     IDC_OD_TRIGGER, 0, 0},
    {"Down on the direction moves on", SINGLE, 0, IDC_OD_DIRECTION, Qt::Key_Down, IDC_OD_OFFSET, 0, 0, 0},
    // Enter on the buttons acts as the button
    {"Enter on 下单 sends", SINGLE | MULTI, 0, IDC_OT_ORDER, Qt::Key_Return, CLOSED, 0, 0, 1},
    {"Enter on 预埋 parks", SINGLE, 0, IDC_OT_PARK, Qt::Key_Return, CLOSED, 0, 0, 1},
    // 反手 shows on a close: Enter on it sends the close (the opening follows its fill)
    {"Enter on 反手 sends the close", SINGLE | MULTI, 0, IDC_OT_REVERSE, Qt::Key_Return, CLOSED, 0, 0, 1, "1", '2'},
    {"Enter on 取消 cancels", SINGLE | MULTI, 0, IDCANCEL, Qt::Key_Return, CLOSED, 0, 0, 0},
    {"Esc in the price cancels", SINGLE, 0, IDC_OT_PRICE, Qt::Key_Escape, CLOSED, 0, 0, 0},
    // the spread ticket: units, spread and the conditions on the spread
    {"Enter in the units moves on to the spread", SPREAD, 0, IDC_AO_UNITS, Qt::Key_Return, IDC_AO_SPREAD, IDC_AO_UNITS,
     0, 0},
    {"Enter in the trigger spread moves on to 止损", SPREAD, 0, IDC_AO_BOX_FIRST, Qt::Key_Return, AO_STOPLOSS,
     IDC_AO_BOX_FIRST, 0, 0},
    {"Right steps the units up", SPREAD, 0, IDC_AO_UNITS, Qt::Key_Right, IDC_AO_UNITS, IDC_AO_UNITS, 1, 0},
    {"Left steps the spread down", SPREAD, 0, IDC_AO_SPREAD, Qt::Key_Left, IDC_AO_SPREAD, IDC_AO_SPREAD, -1, 0},
    {"Right steps the stop-loss spread up", SPREAD, AO_STOPLOSS, IDC_AO_BOX_FIRST + 1, Qt::Key_Right,
     IDC_AO_BOX_FIRST + 1, IDC_AO_BOX_FIRST + 1, 1, 0},
    {"Up in the units moves back", SPREAD, 0, IDC_AO_UNITS, Qt::Key_Up, IDC_AO_LINK, IDC_AO_UNITS, 0, 0},
    {"Down in the spread moves on", SPREAD, 0, IDC_AO_SPREAD, Qt::Key_Down, IDC_AO_CHECK_FIRST, IDC_AO_SPREAD, 0, 0},
    {"Enter on 下单 places the spread order", SPREAD, 0, IDC_AO_ORDER, Qt::Key_Return, CLOSED, 0, 0, 1},
    {"Enter on 取消 cancels the spread ticket", SPREAD, 0, IDCANCEL, Qt::Key_Return, CLOSED, 0, 0, 0},
};

// What one row found.
struct Found {
    int focusBefore = -1, after = -1;
    std::string before, value;
    double step = 0;
};

class DeskTicketKeys : public tradeui::TradeFrame {
protected:
    // Everything the keys could have placed: orders (one per account), triggers and parked orders; on
    // the spread ticket its records (whose trigger may send the legs at once).
    std::size_t Placed(CTradeBar* bar, Kind kind)
    {
        auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
        if (kind == SPREAD)
            return tOrd->m_arrArb.GetSize();
        return tOrd->m_arrOrder.GetSize() + tOrd->m_arrTrigger.GetSize() + tOrd->m_arrParked.GetSize();
    }
    static int Focused()
    {
        CWnd* f = CWnd::FromWidget(QApplication::focusWidget());
        return f ? f->GetDlgCtrlID() : -1;
    }
    // The row on the open ticket: the prices and lots typed, the condition ticked where it is, the
    // focus put on the control and the key pressed on whatever has the focus.
    static void PressOnTicket(CDialog& d, const KeyCase& c, double step, Found& f, const std::string& price)
    {
        const bool spread = c.kinds == SPREAD;
        if (!spread) {
            if (c.offset) {
                CWnd* off = d.GetDlgItem(IDC_OD_OFFSET);
                d.GotoDlgCtrl(off);
                bvtest::typeKey(off->GetWidget(), Qt::Key_0 + (c.offset - '0'), QString(QChar(c.offset)));
                bvtest::PumpMessages();
                ASSERT_TRUE(d.GetDlgItem(c.focus)->IsWindowVisible()) << c.name;
            }
            bvtest::TypeInto(d, IDC_OT_PRICE, price);
            bvtest::TypeInto(d, IDC_OT_LOTS, c.lots);
        } else {
            bvtest::TypeInto(d, IDC_AO_UNITS, "2");
        }
        if (c.tick) {
            // a click on the box's tick mark
            QWidget* check = d.GetDlgItem(c.tick)->GetWidget();
            bvtest::ClickWhere(check, QPoint(check->height() / 2, check->height() / 2));
            ASSERT_TRUE(d.IsDlgButtonChecked(c.tick)) << c.name;
        }
        CWnd* target = d.GetDlgItem(c.focus);
        ASSERT_NE(target, nullptr) << c.name;
        d.GotoDlgCtrl(target);
        bvtest::PumpMessages();
        f.focusBefore = Focused();
        f.step = step;
        if (c.box)
            f.before = d.GetDlgItemText(c.box).c_str();
        bvtest::typeKey(QApplication::focusWidget(), c.key);
        bvtest::PumpMessages();
        bvtest::Settle();
        auto* t = dynamic_cast<COrderDlg*>(&d);
        auto* a = dynamic_cast<CArbitrageOrderDlg*>(&d);
        const bool open = !(t ? t->Ended() : a && a->Ended());
        f.after = open ? Focused() : CLOSED;
        if (open && c.box)
            f.value = d.GetDlgItemText(c.box).c_str();
        if (open)
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    }
    // Runs the table's rows of one ticket kind, each on a ticket opened as the user opens it.
    void RunRows(CTradeBar* bar, Kind kind, const std::function<void()>& open)
    {
        const double last =
            station->Market().Contracts()[0].q.nLast / double(sim::SharedFutures(station->Market())[0].nDivisor);
        // a sell far above the market rests at the front
        const std::string price = FormatBoxPrice(std::round(last * 1.05), 0);
        for (const KeyCase& c : kCases) {
            if (!(c.kinds & kind))
                continue;
            SCOPED_TRACE(c.name);
            Found f;
            const std::size_t before = Placed(bar, kind);
            PushDialogHandler([&](CDialog& d) {
                double step = 1;
                Shot(d.GetWidget(), "ticket_keys_open");
                if (auto* t = dynamic_cast<COrderDlg*>(&d)) {
                    // a sell ticket
                    CWnd* dir = d.GetDlgItem(IDC_OD_DIRECTION);
                    d.GotoDlgCtrl(dir);
                    bvtest::typeKey(dir->GetWidget(), Qt::Key_3, "3");
                    bvtest::PumpMessages();
                    step = t->Ticket().Contract().dStep;
                } else if (auto* a = dynamic_cast<CArbitrageOrderDlg*>(&d)) {
                    // the legs' quotes come with the next push after the ticket asked for them
                    auto shown = [&] { return !d.GetDlgItemText(IDC_AO_BUYSPREAD).IsEmpty(); };
                    for (int push = 0; push < 10 && !shown(); ++push) {
                        station->PushOnce();
                        WaitFor(shown, 1000);
                    }
                    EXPECT_TRUE(shown());
                    step = a->Ticket().Step();
                } else {
                    ADD_FAILURE() << "not a ticket: " << d.GetTemplateID();
                    d.SendMessage(WM_COMMAND, IDCANCEL, 0);
                    return;
                }
                PressOnTicket(d, c, step, f, price);
            });
            open();
            EXPECT_EQ(f.focusBefore, c.focus) << "the control did not take the focus";
            EXPECT_EQ(f.after, c.after);
            if (c.box && c.after != CLOSED) {
                const bool lots = c.box == IDC_OT_LOTS || c.box == IDC_AO_UNITS;
                const double expect = std::atof(f.before.c_str()) + c.steps * (lots ? 1.0 : f.step);
                EXPECT_NEAR(std::atof(f.value.c_str()), expect, 1e-9) << "from " << f.before << " to " << f.value;
            }
            const std::size_t placed = Placed(bar, kind) - before;
            const std::size_t accounts = kind == MULTI ? 2 : 1;
            EXPECT_EQ(placed, static_cast<std::size_t>(c.placed) * (c.placed && kind == MULTI ? accounts : 1));
        }
    }
    // The focus taken round the ticket with Tab from the lots box back to it: at every stop the hint
    // line speaks of the control that has the focus (a box or a choice its hint, a button or a check
    // box an empty line), never of the one before it.
    void WalkTheHints(Kind kind)
    {
        struct Stop {
            int id;
            std::string hint;
        };
        std::vector<Stop> stops;
        PushDialogHandler([&](CDialog& d) {
            d.GotoDlgCtrl(d.GetDlgItem(IDC_OT_LOTS));
            bvtest::PumpMessages();
            for (int k = 0; k < 80; ++k) {
                bvtest::typeKey(QApplication::focusWidget(), Qt::Key_Tab);
                bvtest::PumpMessages();
                stops.push_back({Focused(), d.GetDlgItemText(IDC_OD_HINT).c_str()});
                if (stops.back().id == IDC_OD_CHECK_FIRST)
                    Shot(d.GetWidget(), kind == MULTI ? "ticket_hint_check_multi" : "ticket_hint_check");
                if (stops.back().id == IDC_OT_LOTS)
                    break;
            }
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
        const std::map<int, std::string> hints = {
            {IDC_OD_DIRECTION, "1.买 3.卖  或 ←→键切换"},
            {IDC_OD_OFFSET, "1.开仓 2.平仓 3.平今仓  或 ←→键切换"},
            {IDC_OD_CONTRACT, "合约输入框出现时, Esc键取消该框"},
            {IDC_OT_LOTS, "←→键调整手数,或点击可开手数/可平"},
            {IDC_OT_PRICE, "←→键调整,或点击买价/卖价/涨停/跌停"},
            {IDC_OD_ACCOUNT, kind == MULTI ? "0:全部帐户 1..99:分组 帐号尾串:单客户" : ""},
        };
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.back().id, IDC_OT_LOTS) << "Tab did not come round to the lots";
        std::set<int> seen;
        for (const Stop& s : stops) {
            seen.insert(s.id);
            const auto it = hints.find(s.id);
            EXPECT_EQ(s.hint, it == hints.end() ? std::string() : it->second) << "the focus on " << s.id;
        }
        for (const int id :
             {static_cast<int>(IDC_OD_DIRECTION), static_cast<int>(IDC_OD_OFFSET), IDC_OT_PRICE,
              static_cast<int>(IDC_OD_HEDGE), static_cast<int>(IDC_OD_CHECK_FIRST), IDC_OT_ORDER, IDCANCEL})
            EXPECT_TRUE(seen.count(id)) << id << " never took the focus";
    }
    // The bar logged in on the station's prices, the quote list of its first contract active; two
    // accounts and the ticket of several accounts switched on for MULTI.
    CTradeBar* BarOnTheList(Kind kind)
    {
        if (kind == MULTI)
            TradeSwitchOn(9); // "1.启用多帐户批量下单"
        CTradeBar* bar =
            StartBar(kind == MULTI ? BarSetup{.pushMs = 0, .users = {"10001", "10002"}} : BarSetup{.pushMs = 0});
        return bar && ShowContractList(0) && SeesTheStationsPrices(bar) ? bar : nullptr;
    }
    void TradeSwitchOn(int byte)
    {
        std::string flags(27, '\0');
        flags[static_cast<std::size_t>(byte)] = 1;
        std::ofstream(dir.path() / "TaBaseCfg.dat", std::ios::binary) << flags;
    }
};

TEST_F(DeskTicketKeys, OnTheTicketOfOneAccount)
{
    CTradeBar* bar = BarOnTheList(SINGLE);
    ASSERT_NE(bar, nullptr);
    RunRows(bar, SINGLE, [&] { frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0); });
}

TEST_F(DeskTicketKeys, OnTheTicketOfSeveralAccounts)
{
    CTradeBar* bar = BarOnTheList(MULTI);
    ASSERT_NE(bar, nullptr);
    RunRows(bar, MULTI, [&] { frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0); });
}

TEST_F(DeskTicketKeys, TheHintLineFollowsTheFocusOnTheTicketOfOneAccount)
{
    ASSERT_NE(BarOnTheList(SINGLE), nullptr);
    WalkTheHints(SINGLE);
}

TEST_F(DeskTicketKeys, TheHintLineFollowsTheFocusOnTheTicketOfSeveralAccounts)
{
    ASSERT_NE(BarOnTheList(MULTI), nullptr);
    WalkTheHints(MULTI);
}

TEST_F(DeskTicketKeys, OnTheSpreadTicket)
{
    CTradeBar* bar = StartBar({.pushMs = 0});
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(Securities().nQhCount, 2);
    for (int k = 0; k < 2; ++k) {
        BYTE key[10] = {};
        std::memcpy(key, Securities().pQhCode[k].abKey, 7);
        bar->SetArbitragePair(k, key);
    }
    ASSERT_TRUE(SeesTheStationsPrices(bar));
    bar->SetPage(7);
    RunRows(bar, SPREAD, [&] { bar->SendMessage(WM_COMMAND, IDC_TB_ACTION3, 0); });
}

} // namespace
