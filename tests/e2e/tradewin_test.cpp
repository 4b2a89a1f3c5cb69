// The trade windows in the running frame against the simulated CTP front: the road of one order
// from a position row through the order dialog to the orders, fills and positions pages; stops set
// on the position in the stop dialog and fired once by a quote push from the station; the same
// road with a cancel (asked through the confirmation dialog) and with an order the front refuses.
// Every panel page and dialog is rendered to build/screens/.
#include "tests/trading/support/TradeCoreAccess.h"
#include "app/App.h"
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "pages/TradeBarWindow.h"
#include "app/WizardChoice.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"
#include "sim/ctpfront/CtpFront.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/tradeui/support/TradeFrame.h"
#include "trading/AppTradeMarket.h"
#include "trading/CtpTrader.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/SelfHedgeDlg.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

namespace {

using bvtest::WaitFor;

using tradeui::Shot;

class TradeWindowsE2E : public tradeui::TradeFrame {
protected:
    CTradeBar* LoggedInBar(bool settlement = false) { return StartBar({.settlement = settlement}); }

    // A double click on a cell of the list, as the mouse gives it.
    void DoubleClick(CTradeInfoDlg* l, int row, int col)
    {
        CGridCtrl& g = l->Grid();
        int display = 0;
        for (int c = 0; c < g.GetColumnCount(); ++c)
            if (g.GetColumnId(c) == col)
                display = c;
        g.EnsureVisible(row + 1, display);
        CRect rc;
        ASSERT_TRUE(g.GetCellRect(row + 1, display, rc));
        const CPoint pt = rc.CenterPoint();
        g.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(pt.x, pt.y));
        g.SendMessage(WM_LBUTTONUP, 0, MAKELONG(pt.x, pt.y));
        g.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELONG(pt.x, pt.y));
    }
    long MessageCount(CTradeBar* bar, const std::string& part)
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tMsg = t.LockMessages();
        long n = 0;
        for (std::size_t i = 0; i < tMsg->m_arrMessage.GetSize(); ++i)
            n += tMsg->m_arrMessage.Oldest(i).strText.find(part) != std::string::npos;
        return n;
    }
    // The order dialog answered: direction, offset, price and lots typed, then the order button.
    void AnswerOrderDialog(int direction, int offset, const char* price, const char* lots, const std::string& png,
                           std::string* contractShown = nullptr, std::string* lotsShown = nullptr)
    {
        PushDialogHandler([=](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            if (contractShown)
                *contractShown = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
            if (lotsShown)
                *lotsShown = d.GetDlgItemText(IDC_OT_LOTS).c_str();
            if (direction >= 0) {
                static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION))->SetCurSel(direction);
                d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_OD_DIRECTION | (CBN_SELCHANGE << 16)), 0);
            }
            if (offset >= 0) {
                static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_OFFSET))->SetCurSel(offset);
                d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_OD_OFFSET | (CBN_SELCHANGE << 16)), 0);
            }
            d.SetDlgItemText(IDC_OT_PRICE, price);
            d.SetDlgItemText(IDC_OT_LOTS, lots);
            if (!png.empty())
                Shot(d.GetWidget(), png);
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        });
    }
};

TEST_F(TradeWindowsE2E, OneOrderFromAPositionRowThenStopsFiredByAQuotePush)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    int row = FindRow(bar, l, "合约", code);
    EXPECT_EQ(Cell(l, row, "总仓"), "2");
    // before the contract's first quote the last price is blank, never a price of 0
    EXPECT_NE(Cell(l, row, "最新价"), "0");
    ExpectGridShowsRows(l);
    Shot(bar->GetWidget(), "tradewin_positions");

    // Enter on the position row opens the ticket preset to close it; one lot goes, priced through the
    // market's bid so that it fills at once however the pushes move the market meanwhile
    std::string shownContract, shownLots;
    const std::string through = std::to_string(station->Market().Contracts()[0].q.nBid - 500);
    AnswerOrderDialog(-1, -1, through.c_str(), "1", "order_dialog", &shownContract, &shownLots);
    l->SelectRow(row);
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_EQ(shownContract, code);
    ASSERT_NE(TablesOf(bar->Model().Core()).LockOrders()->m_arrOrder.GetSize(), 0u);
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        // packed records: the fields are read through copies
        const TRADEORDER o = tOrd->m_arrOrder[tOrd->m_arrOrder.GetSize() - 1];
        const LONG volume = o.nVolume;
        EXPECT_EQ(volume, 1);
        EXPECT_NE(o.bFlags & OF_SELL, 0) << "closing a long sells";
    }

    // its return and fill in the orders and fills pages, the position down to 1
    bar->SetPage(2);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->OrderList(), "成交手", "1") >= 0; }, 15000))
        << bar->MessageLine();
    ExpectGridShowsRows(bar->OrderList());
    Shot(bar->GetWidget(), "tradewin_orders");
    bar->SetPage(3);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    EXPECT_EQ(Cell(l, FindRow(bar, l, "合约", code), "成交手"), "1");
    Shot(bar->GetWidget(), "tradewin_fills");
    bar->SetPage(1);
    ASSERT_TRUE(WaitFor(
        [&] {
            row = FindRow(bar, l, "合约", code);
            return row >= 0 && Cell(l, row, "总仓") == "1" && !Cell(l, row, "最新价").empty();
        },
        15000))
        << "total " << Cell(l, row, "总仓") << " today " << Cell(l, row, "今仓") << " last '" << Cell(l, row, "最新价")
        << "' " << bar->MessageLine();

    // stops on the position from its stop column, the market's price on the row: the default stop-loss
    // below it
    bool stopShown = false;
    std::string stopText;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_STOPSETTING);
        stopShown = true;
        // the account's name reads as the front gave it
        EXPECT_NE(std::string(d.GetDlgItemText(IDC_SS_TEXT).c_str()).find("10001 模拟客户"), std::string::npos);
        d.CheckDlgButton(IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_STOPLOSS, 1);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>((IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_STOPLOSS)), 0);
        stopText = d.GetDlgItemText(IDC_SS_BOX_FIRST + CStopSettingsModel::BOX_STOPLOSS).c_str();
        d.CheckDlgButton(IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_TAKEPROFIT, 0);
        d.CheckDlgButton(IDC_SS_CHECK_FIRST + CStopSettingsModel::BOX_TRAIL, 0);
        Shot(d.GetWidget(), "stop_dialog");
        d.OnOK();
    });
    DoubleClick(l, row, l->Column("止损价"));
    ASSERT_TRUE(stopShown);
    const double stop = std::atof(stopText.c_str());
    EXPECT_GT(stop, 60000) << stopText;
    EXPECT_LT(stop, static_cast<double>(station->Market().Contracts()[0].q.nLast)) << stopText;
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        ASSERT_EQ(tOrd->m_arrTrigger.GetSize(), 1u);
        const TRIGGERORDER tr = tOrd->m_arrTrigger[0];
        const double stopLoss = tr.o.dStopLoss;
        EXPECT_NE(tr.o.bCond & CF_STOPLOSS, 0);
        EXPECT_DOUBLE_EQ(stopLoss, stop);
    }
    Shot(bar->GetWidget(), "tradewin_positions_stop");

    // the station's price falls through the stop: the close goes once, the position is flat
    const std::size_t before = OrderCount(bar);
    const LONG last = station->Market().Contracts()[0].q.nLast;
    station->Market().SetContractLast(0, last - last / 20);
    station->PushOnce();
    auto state = [&] {
        auto& t = TablesOf(bar->Model().Core());
        auto tOrd = t.LockOrders();
        const TRIGGERORDER& tr = tOrd->m_arrTrigger[0];
        BYTE key9[9] = {};
        std::memcpy(key9, tr.o.key, 7);
        TRADEQUOTE q{};
        const int c = bar->Model().Core().Market().FindContract(key9);
        bar->Model().Core().Market().GetQuote(c, q);
        return "state " + std::to_string(tr.bState) + " stop " + std::to_string(tr.o.dStopLoss) + " cond " +
               std::to_string(tr.o.bCond) + " mode " + std::to_string(tr.bMode) + " last " + std::to_string(q.dLast) +
               " contract " + std::to_string(c) + " station " + std::to_string(last);
    };
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) < 0; }, 20000))
        << bar->MessageLine() << " " << state();
    // more pushes below the stop send nothing more: each is seen by the triggers before the count
    auto stamp = [&] {
        auto& core = bar->Model().Core();
        BYTE key9[9] = {};
        std::memcpy(key9, TablesOf(core).LockOrders()->m_arrTrigger[0].o.key, 7);
        TRADEQUOTE q{};
        core.Market().GetQuote(core.Market().FindContract(key9), q);
        return q.wStamp;
    };
    for (int i = 0; i < 3; ++i) {
        const WORD seen = stamp();
        station->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return stamp() != seen; })) << i;
        bvtest::Settle();
    }
    EXPECT_EQ(OrderCount(bar), before + 1);
    bar->SetPage(5);
    bar->FillPage(5, true);
    Shot(bar->GetWidget(), "tradewin_triggers");
}

TEST_F(TradeWindowsE2E, ACancelAskedInTheConfirmationAndARefusedOrder)
{
    // the margin-monitoring centre's token after the login opens the centre's page in the browser
    WritePrivateProfileString("System", "MarginCenterHost", "centre.example", "VuZoved.ini");
    std::string pagePath, pageText;
    int pageMode = 0;
    SetBrowserOpener([&](const std::string& path) {
        pagePath = path;
        std::ifstream f(path, std::ios::binary);
        pageText.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        pageMode = static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::all);
        return true;
    });
    CTradeBar::s_nMarginPageLifeMs = 500;
    // a day not yet confirmed: the session asks for the token after the statement
    CTradeBar* bar = LoggedInBar(true);
    ASSERT_NE(bar, nullptr);
    // the token is the eleventh query, the session asking them two seconds apart and each after the
    // answer to the last: some 25 s on an idle machine, longer on a loaded one
    ASSERT_TRUE(WaitFor([&] { return !pagePath.empty(); }, 120000));
    EXPECT_NE(pageText.find("https://centre.example/loginByKey.do"), std::string::npos) << pageText;
    EXPECT_NE(pageText.find("SIMTOKEN"), std::string::npos);
    EXPECT_EQ(pageMode, 0600);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(pagePath); }, 5000)) << "the token's page stays";
    SetBrowserOpener(nullptr);
    bar->Model().Core().m_set.bCancelConfirm = true;
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));

    // a buy to open below the market rests at the front
    AnswerOrderDialog(0, 0, "70000", "1", "order_dialog_open");
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    bar->SetPage(2);
    CTradeInfoDlg* ol = bar->OrderList();
    ASSERT_TRUE(WaitFor(
        [&] { return FindRow(bar, ol, "委托价", "70000.0") >= 0 || FindRow(bar, ol, "委托价", "70000") >= 0; }, 15000))
        << bar->MessageLine();
    int row = FindRow(bar, ol, "委托价", "70000.0");
    if (row < 0)
        row = FindRow(bar, ol, "委托价", "70000");
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(2, true);
            return !Cell(ol, row, "委托号").empty() && Cell(ol, row, "委托号") != "0";
        },
        10000));

    // Enter on the order cancels it after the confirmation
    std::string asked;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_CONFIRM3);
        asked = d.GetDlgItemText(IDC_C3_TEXT).c_str();
        Shot(d.GetWidget(), "trade_confirm");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ol->SelectRow(row);
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_NE(asked.find("委托号"), std::string::npos) << asked;
    ASSERT_TRUE(WaitFor(
        [&] {
            bar->FillPage(2, true);
            return Cell(ol, row, "状态").find("撤") != std::string::npos;
        },
        15000))
        << Cell(ol, row, "状态");
    Shot(bar->GetWidget(), "tradewin_orders_cancelled");

    // an order the front refuses: its text reaches the message line
    bar->SetPage(1);
    AnswerOrderDialog(0, 0, "72000", "100000", "");
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return MessageCount(bar, "资金不足") >= 1; }, 15000)) << bar->MessageLine();
    Shot(bar->GetWidget(), "tradewin_refused");

    // two presses of numpad minus on the two-list page cancel what still rests
    bar->Model().Core().m_set.bCancelConfirm = false;
    AnswerOrderDialog(0, 0, "70001", "1", "");
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    bar->SetPage(4);
    ASSERT_TRUE(WaitFor(
        [&] {
            const int r = FindRow(bar, ol, "委托价", "70001");
            return r >= 0 && !Cell(ol, r, "委托号").empty() && Cell(ol, r, "委托号") != "0";
        },
        15000))
        << bar->MessageLine() << " rows " << ol->RowCount();
    for (int press = 0; press < 2; ++press)
        ::PostMessage(ol->Window()->m_hWnd, WM_KEYDOWN, VK_SUBTRACT, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            const int r = FindRow(bar, ol, "委托价", "70001");
            return r >= 0 && Cell(ol, r, "状态").find("撤") != std::string::npos;
        },
        15000))
        << Cell(ol, FindRow(bar, ol, "委托价", "70001"), "状态");
    Shot(bar->GetWidget(), "tradewin_twolists");
    bar->SetPage(0);
    bar->FillPage(0, true);
    Shot(bar->GetWidget(), "tradewin_funds");
}

TEST_F(TradeWindowsE2E, ATicketKeptOpenAfterAnOrderTakesAContractTypedThroughTheWizard)
{
    // the trade desk's switch that keeps the order window open for the next order
    {
        std::string flags(27, '\0');
        flags[11] = 1;
        std::ofstream(dir.path() / "TaBaseCfg.dat", std::ios::binary) << flags;
    }
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(Securities().nQhCount, 2);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    CCodeInputDlg* wiz = FrameCodeInput();
    ASSERT_NE(wiz, nullptr);
    CWnd* const wizOwner = wiz->m_pOwnerWnd;
    // another contract, typed by the name the wizard lists it under
    std::string other(Securities().pQhCode[1].szName,
                      strnlen(Securities().pQhCode[1].szName, sizeof Securities().pQhCode[1].szName));
    other.erase(other.find_last_not_of(' ') + 1);
    ASSERT_FALSE(other.empty());
    auto type = [](QWidget* target, const std::string& text) {
        for (char c : text) {
            const int key = std::isalpha(static_cast<unsigned char>(c))
                                ? Qt::Key_A + (std::toupper(static_cast<unsigned char>(c)) - 'A')
                                : c;
            bvtest::typeKey(target, key, QString(QChar(c)));
            PumpWaitingMessages();
        }
    };
    auto upper = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    const std::size_t ordersBefore = OrderCount(bar);
    bool keptOpen = false, wizardShown = false, wizardDocked = false, wizardHidden = false;
    std::size_t ordersWhileOpen = 0;
    int contract = -1;
    std::string box, price, quote, expectPrice, expectQuote;
    PushDialogHandler([&](CDialog& d) {
        auto* t = dynamic_cast<COrderDlg*>(&d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(wiz->m_pOwnerWnd, &d) << "the wizard is the ticket's while it is open";
        EXPECT_FALSE(wiz->IsWindowVisible()) << "it comes up only when a code is typed";
        // one lot closed: the ticket stays for the next order
        d.SetDlgItemText(IDC_OT_PRICE, "72000");
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        keptOpen = d.IsWindowVisible();
        ordersWhileOpen = OrderCount(bar);

        // the price linked to the opposite side of the quote
        static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_LINK))->SetCurSel(1);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_OD_LINK | (CBN_SELCHANGE << 16)), 0);
        // a code typed on the contract box opens the wizard docked at the ticket's left edge
        d.GetWidget()->activateWindow();
        d.GotoDlgCtrl(d.GetDlgItem(IDC_OD_CONTRACT));
        PumpWaitingMessages();
        type(d.GetDlgItem(IDC_OD_CONTRACT)->GetWidget(), other.substr(0, 1));
        wizardShown = WaitFor(
            [&] { return wiz->IsWindowVisible() && upper(wiz->TypedText()) == upper(other.substr(0, 1)); }, 3000);
        CRect rd, rw;
        d.GetWindowRect(&rd);
        wiz->GetWindowRect(&rw);
        // beside the ticket's left edge (the frames' few pixels aside)
        wizardDocked = std::abs(rw.right - rd.left) <= 8 && std::abs(rw.top - rd.top) <= 8 && rw.left < rd.left;
        type(wiz->m_edit.GetWidget(), other.substr(1));
        Shot(wiz->GetWidget(), "order_dialog_wizard");
        bvtest::typeKey(wiz->m_edit.GetWidget(), Qt::Key_Return);
        PumpWaitingMessages();
        contract = t->Ticket().m_nContract;
        box = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
        // the new contract's quote is asked for; the ticket follows the pushes that bring it
        WaitFor(
            [&] {
                TRADEQUOTE q{};
                if (!bar->Model().Core().Market().GetQuote(1, q) || q.dBid1 <= 0 || q.dAsk1 <= 0)
                    return false;
                const TICKETQUOTE tq = TicketQuoteOf(q);
                const BYTE dec = t->Ticket().Contract().bDecimals;
                // closing a long sells: the linked price is the bid
                expectPrice = FormatBoxPrice(tq.dBid, dec);
                expectQuote = "卖 " + FormatBoxPrice(tq.dAsk, dec) + "  买 " + expectPrice;
                price = d.GetDlgItemText(IDC_OT_PRICE).c_str();
                quote = "卖 " + std::string(d.GetDlgItemText(IDC_OD_ASK).c_str()) + "  买 " +
                        std::string(d.GetDlgItemText(IDC_OD_BID).c_str());
                return price == expectPrice && quote.rfind(expectQuote, 0) == 0;
            },
            10000);
        wizardHidden = !wiz->IsWindowVisible();
        Shot(d.GetWidget(), "order_dialog_typed_contract");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);

    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(ordersWhileOpen, ordersBefore + 1);
    EXPECT_TRUE(wizardShown);
    EXPECT_TRUE(wizardDocked);
    EXPECT_EQ(contract, 1);
    BYTE key7[7];
    std::string otherCode;
    ASSERT_TRUE(bar->Model().Core().Market().ContractByIndex(1, key7, otherCode));
    EXPECT_EQ(box, otherCode);
    EXPECT_NE(box, code);
    ASSERT_FALSE(expectPrice.empty());
    EXPECT_EQ(price, expectPrice);
    EXPECT_NE(quote.find(expectQuote), std::string::npos) << quote;
    EXPECT_TRUE(wizardHidden);
    // closed: the wizard is the frame's again
    EXPECT_EQ(bar->OrderDialog(), nullptr);
    EXPECT_EQ(wiz->m_pOwnerWnd, wizOwner);
    EXPECT_FALSE(wiz->IsWindowVisible());
}

TEST_F(TradeWindowsE2E, SelfCloseRequestsListedFromTheFrontAndOneCancelled)
{
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    TRADEPOSITION position;
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tPos = t.LockPositions();
        ASSERT_GT(tPos->m_arrPosition.GetSize(), 0u);
        position = tPos->m_arrPosition[0];
    }
    // a quick self-close request of two lots, then the query from the panel's menu
    bar->SendOptionSelfClose(position, false, 0, 2);
    ASSERT_TRUE(bar->MenuCommand(ID_SELF_CLOSE_QUERY));
    CSelfCloseListDlg* list = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            list = bar->SelfCloseList();
            return list && list->IsWindowVisible() && list->List().GetItemCount() == 1;
        },
        120000)) // behind the queries of the login, two seconds apart
        << bar->MessageLine();
    auto cell = [&](int c) { return std::string(list->List().GetItemText(0, c).c_str()); };
    EXPECT_EQ(cell(0), code);
    EXPECT_EQ(cell(1), "2");
    EXPECT_EQ(cell(2), "投机");
    EXPECT_EQ(cell(3), "期权自对冲");
    EXPECT_EQ(cell(4), "已经接受");
    EXPECT_EQ(cell(5), "没有执行");
    EXPECT_EQ(cell(6).size(), 8u) << cell(6);
    EXPECT_TRUE(cell(7).empty());
    EXPECT_NE(std::string(list->GetWindowText().c_str()).find("帐号 10001"), std::string::npos);
    Shot(list->GetWidget(), "tradewin_selfclose_list");

    // a double click on the row cancels it after the confirmation; the next query shows it so
    std::string asked;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_CONFIRM3);
        asked = d.GetDlgItemText(IDC_C3_TEXT).c_str();
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    NMITEMACTIVATE nm{};
    nm.hdr.idFrom = IDC_LISTPICK_LIST;
    nm.hdr.code = NM_DBLCLK;
    nm.iItem = 0;
    list->SendMessage(WM_NOTIFY, IDC_LISTPICK_LIST, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(asked, "帐号: 10001\n合约: " + code + ", 手数: 2, 投机, 期权自对冲");
    ASSERT_TRUE(bar->MenuCommand(ID_SELF_CLOSE_QUERY));
    ASSERT_TRUE(WaitFor([&] { return list->List().GetItemCount() == 1 && cell(5) == "已经取消"; }, 15000)) << cell(5);
    EXPECT_EQ(cell(7).size(), 8u);
    EXPECT_EQ(bar->Model().SessionOf(0)->SelfCloseRecords().size(), 1u) << "a query replaces the account's list";
}

TEST_F(TradeWindowsE2E, AnOptionPositionExercisedFromItsRowAndTheFrontsReturnShown)
{
    // a long call of the station's options, held since yesterday
    std::string option;
    seed = [&](CCtpFront::Account& a) {
        for (int i = 0; i < Securities().nQhCount && option.empty(); ++i) {
            TRADEOPTIONINFO info;
            if (AppOptionInfo(Securities(), i, info) && !info.bPut && info.bHasUnderlying)
                option.assign(reinterpret_cast<const char*>(Securities().pQhCode[i].abKey + 1),
                              strnlen(reinterpret_cast<const char*>(Securities().pQhCode[i].abKey + 1), 6));
        }
        if (option.empty())
            return;
        CThostFtdcInvestorPositionField p{};
        std::strncpy(p.InstrumentID, option.c_str(), sizeof p.InstrumentID - 1);
        std::strcpy(p.ExchangeID, "SHFE");
        p.PosiDirection = THOST_FTDC_PD_Long;
        p.HedgeFlag = '1';
        p.PositionDate = THOST_FTDC_PSD_History;
        p.YdPosition = 3;
        p.Position = 3;
        p.PositionCost = 1500;
        p.OpenCost = 1500;
        a.positions.push_back(p);
        front.AddInstrument(option, {"SHFE", 10, 1, 500});
    };
    CTradeBar* bar = LoggedInBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(option.empty()) << "the station lists no call with its underlying";
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", option) >= 0; }, 10000));
    const int row = FindRow(bar, l, "合约", option);
    EXPECT_FALSE(Cell(l, row, "到期日").empty());

    // a double click on its option columns asks what to declare; "执行" exercises the three lots
    std::string asked;
    PushDialogHandler([&](CDialog& d) {
        ASSERT_EQ(d.GetTemplateID(), IDD_CONFIRM3);
        asked = d.GetDlgItemText(IDC_C3_TEXT).c_str();
        Shot(d.GetWidget(), "tradewin_exercise_confirm");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(l, row, l->Column("操作"));
    EXPECT_NE(asked.find("昨仓:3"), std::string::npos) << asked;
    ASSERT_TRUE(WaitFor(
        [&] {
            auto& t = TablesOf(bar->Model().Core());
            auto tExec = t.LockExec();
            return tExec->m_arrExec.GetSize() == 1 && tExec->m_arrExec[0].cResult == 'n';
        },
        15000))
        << bar->MessageLine();
    {
        auto& t = TablesOf(bar->Model().Core());
        auto tExec = t.LockExec();
        const EXECORDER e = tExec->m_arrExec[0];
        EXPECT_EQ(FieldText(e.szCode), option);
        EXPECT_EQ(+e.nVolume, 3);
    }
    // the front's return reaches the trade messages
    ASSERT_TRUE(WaitFor([&] { return MessageCount(bar, "执行宣告通知: " + option) >= 1; }, 10000))
        << bar->MessageLine();
    Shot(bar->GetWidget(), "tradewin_exercise");
}

} // namespace
