// Orders from the quote side in the running frame against the simulated CTP front: a double click
// on the ask (bid) of a futures row of the report list opens the ticket on that contract as a buy
// (sell) at that price, and the order it sends is the front's; an option's row asks for a quote
// instead; a ticket opened for an account sends to that account when two share an account number,
// and a price double-clicked after a click on the second one's funds row opens its ticket.
// The stock analysis page's quote column orders the same way. The front fills them at the live
// market the list shows.
#include "app/PageArea.h"
#include "charts/StockAnalisysPageView.h"
#include "charts/TechAnalisysPageView.h"
#include "pages/DrawListTable.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/ReportRows.h"
#include "support/TradeFrame.h"
#include "trading/ui/OrderDlg.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class DeskQuoteOrders : public tradeui::TradeFrame {
protected:
    // A double click on the row's bid (side 1) or ask (side 0) cell, given to the widget under the
    // point as the mouse gives it.
    bool DoubleClickPrice(CReportPageView* page, int side)
    {
        CSpecialTable& t = *page->m_pTable;
        int col = -1;
        for (int c = 0; c < t.ColumnCount() && col < 0; ++c)
            if (t.QuickOrderSide(c) == side)
                col = c;
        CRect cell;
        if (col < 0 || !t.GetCellRect(col, 0, cell))
            return false;
        return ClickWhereTheMouseIs(page->GetWidget(), QPoint(cell.CenterPoint().x, cell.CenterPoint().y), false, true);
    }
    // The middle of where a quote column draws a price (field 11 the first bid, 17 the first ask): the
    // points its own hit test names; (-1, -1) when it draws none.
    static CPoint PriceCellCentre(CDrawListTable& list, WORD field, CBasePageView* page)
    {
        const int entry = list.EntryOfField(field);
        const CRect area = list.m_position;
        CRect cell(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = area.top; entry >= 0 && y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (list.HitTest(x, y, page, 0) == (entry | HIT_QUICK_ORDER))
                    cell = CRect(std::min<int>(cell.left, x), std::min<int>(cell.top, y), std::max<int>(cell.right, x),
                                 std::max<int>(cell.bottom, y));
        return cell.left <= cell.right ? cell.CenterPoint() : CPoint(-1, -1);
    }
    // Once the page's contract is pushed, a double click in the middle of the column's first bid (field
    // 11) or ask (17) opens the ticket at that price: the bid sells, the ask buys.
    void OrderFromTheQuoteColumn(CTradeBar* bar, CView* page, CDrawListTable& list, CBasePageView* hitView, WORD field,
                                 const std::string& shot)
    {
        // the page shows the station's last push and no other is on its way: the price read here is the
        // one under the mouse when it clicks
        ASSERT_TRUE(SeesTheStationsPrices(bar));
        PumpWaitingMessages();
        const CPoint at = PriceCellCentre(list, field, hitView);
        ASSERT_GE(at.x, 0);
        const int side = field == 11 ? 1 : 0;
        const double price = QuotePrice(bar, 0, side);
        Ticket t;
        ReadTicket(t, [shot](CDialog& d) {
            Shot(d.GetWidget(), "desk_ticket_from_" + shot);
            d.OnCancel();
        });
        Shot(frame->GetWidget(), "desk_" + shot + "_contract");
        ASSERT_TRUE(ClickWhereTheMouseIs(page->GetWidget(), QPoint(at.x, at.y), false, true));
        EXPECT_EQ(t.contract, code);
        EXPECT_EQ(t.direction, side);
        EXPECT_NEAR(std::atof(t.price.c_str()), price, 1e-6);
    }
    // What the ticket shows when it opens, then what the test does with it.
    struct Ticket {
        std::string contract, price;
        int direction = -1; // 0 buy, 1 sell
    };
    static void ReadTicket(Ticket& t, std::function<void(CDialog&)> then)
    {
        PushDialogHandler([&t, then](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), IDD_ORDERDLG);
            t.contract = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
            t.direction = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION))->GetCurSel();
            t.price = d.GetDlgItemText(IDC_OT_PRICE).c_str();
            then(d);
        });
    }
    double QuotePrice(CTradeBar* bar, int contract, int side)
    {
        BYTE k[9] = {};
        std::memcpy(k, Securities().pQhCode[contract].abKey, 7);
        ITradeMarket& m = bar->Model().Core().Market();
        TRADEQUOTE q;
        m.GetQuote(m.FindContract(k), q);
        return side ? q.dBid1 : q.dAsk1;
    }
    // The bar on a station that moves only when the test says, and the list of its first contract
    // showing the station's prices; nullptr when either fails.
    CReportPageView* ListAtTheStationsPrices(CTradeBar*& bar)
    {
        bar = StartBar({0});
        CReportPageView* page = bar ? ShowContractList(0) : nullptr;
        return page && SeesTheStationsPrices(bar) ? page : nullptr;
    }
    // A double click on the list's bid (side 1) or ask (side 0) opens the ticket; it orders the lots
    // at the limit.
    bool OrderFromTheList(CReportPageView* page, int side, long limit, const char* lots)
    {
        Ticket t;
        ReadTicket(t, [limit, lots](CDialog& d) {
            d.SetDlgItemText(IDC_OT_PRICE, std::to_string(limit).c_str());
            d.SetDlgItemText(IDC_OT_LOTS, lots);
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        });
        return DoubleClickPrice(page, side);
    }
};

TEST_F(DeskQuoteOrders, APriceDoubleClickedInTheListOpensTheTicketAtItAndTheOrderReachesTheFront)
{
    CTradeBar* bar = StartBar({0});
    ASSERT_NE(bar, nullptr);
    CReportPageView* page = ShowContractList(0);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return QuotePrice(bar, 0, 0) > 0 && QuotePrice(bar, 0, 1) > 0; }, 5000));
    struct Case {
        int side;
        int direction; // what the ticket shows: 0 buy, 1 sell
        bool sell;
        const char* png;
    } cases[] = {{1, 1, true, "desk_ticket_from_bid"}, {0, 0, false, "desk_ticket_from_ask"}};
    int buyRef = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        const double price = QuotePrice(bar, 0, c.side);
        Ticket t;
        ReadTicket(t, [&](CDialog& d) {
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            Shot(d.GetWidget(), c.png);
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        });
        const std::size_t before = front.Orders("10001").size();
        ASSERT_TRUE(DoubleClickPrice(page, c.side));
        EXPECT_EQ(t.contract, code);
        EXPECT_EQ(t.direction, c.direction);
        EXPECT_NEAR(std::atof(t.price.c_str()), price, 1e-6);
        ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == before + 1; }, 10000));
        const CThostFtdcOrderField o = front.Orders("10001").back();
        EXPECT_EQ(std::string(o.InstrumentID), code);
        EXPECT_EQ(o.Direction, c.sell ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy);
        EXPECT_NEAR(o.LimitPrice, price, 1e-6);
        buyRef = std::atoi(o.OrderRef);
    }
    // the buy (the last) fills at the front's market (now, or when the front fills it): the orders
    // list shows it traded, and the fills list has it
    front.Fill("10001", buyRef, 1, QuotePrice(bar, 0, 0));
    bar->SetPage(2);
    ASSERT_TRUE(WaitFor(
        [&] {
            return FindRow(bar, bar->OrderList(), "委托号", std::to_string(buyRef), "状态", "全部成交") >= 0 ||
                   FindRow(bar, bar->OrderList(), "买卖", "买", "状态", "全部成交") >= 0;
        },
        10000));
    Shot(bar->GetWidget(), "desk_orders_after_quote_order");
    ASSERT_FALSE(front.Trades("10001").empty());
    bar->SetPage(3);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->List(), "合约", code) >= 0; }, 10000));
}

TEST_F(DeskQuoteOrders, TheAskDoubleClickedInTheStockPagesQuoteColumnOpensTheTicketAtIt)
{
    CTradeBar* bar = StartBar({0});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen(); // the quote column lies at the frame's right edge
    PvInfo rec{};
    rec.wKind = PAGE_TICK;
    rec.dwSubKind = '0';
    std::memcpy(rec.abKey, Securities().pQhCode[0].abKey, 7);
    rec.nIndex = 0;
    ASSERT_TRUE(frame->PageArea().ReplacePageView(CreateStockAnalysisPage(rec)));
    auto* page = dynamic_cast<CStockAnalisysPageView*>(frame->GetActiveView());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->Drawable());
    OrderFromTheQuoteColumn(bar, page, *page->m_pListTable, page, 17, "stock_page");
}

TEST_F(DeskQuoteOrders, TheBidDoubleClickedInTheKLinePagesQuoteColumnOpensTheTicketAtIt)
{
    CTradeBar* bar = StartBar({0});
    ASSERT_NE(bar, nullptr);
    FitFrameToScreen(); // the quote column lies at the frame's right edge
    ASSERT_TRUE(frame->PageArea().ReplacePageView(CreateTechAnalysisPage(Securities().pQhCode[0].abKey, PERIOD_DAY)));
    auto* page = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return page->m_pListTable && page->m_pChart && page->m_pChart->BarCount() > 0; }));
    // the page is no panel page: its column's hit test takes no view
    OrderFromTheQuoteColumn(bar, page, *page->m_pListTable, nullptr, 11, "kline_page");
}

TEST_F(DeskQuoteOrders, AnOptionsPriceAsksForAQuoteOnlyWhenTheUserSaysYes)
{
    CTradeBar* bar = StartBar({0});
    ASSERT_NE(bar, nullptr);
    int option = -1;
    for (int c = 0; c < Securities().nQhCount && option < 0; ++c)
        if ((Securities().pQhInfo[c].bKind & 0x02) && Securities().pQhCode[c].abKey[0] == '0')
            option = c;
    ASSERT_GE(option, 0);
    const std::string name(Securities().pQhInfo[option].szName, strnlen(Securities().pQhInfo[option].szName, 30));
    CReportPageView* page = ShowContractList(option);
    ASSERT_NE(page, nullptr);
    for (int answer : {IDNO, IDCANCEL, IDYES}) {
        PushPromptAnswer(answer);
        ASSERT_TRUE(DoubleClickPrice(page, 0));
    }
    ASSERT_TRUE(WaitFor([&] { return !front.ForQuotes("10001").empty(); }, 10000));
    EXPECT_EQ(front.ForQuotes("10001"), std::vector<std::string>{name}) << "no and cancel send nothing";
    EXPECT_EQ(bar->OrderDialog(), nullptr);
}

TEST_F(DeskQuoteOrders, ATicketOpenedForTheSecondOfTwoAccountsWithOneNumberSendsToIt)
{
    // logged in with 不记住: both accounts carry account number 0
    BarSetup s;
    s.pushMs = 0;
    s.users = {"10001", "10002"};
    s.rememberNone = true;
    CTradeBar* bar = StartBar(s);
    ASSERT_NE(bar, nullptr);
    const WORD id0 = bar->Model().AccountAt(0).wId, id1 = bar->Model().AccountAt(1).wId;
    ASSERT_EQ(id0, id1);
    const char* users[] = {"10001", "10002"};
    for (WORD row : {WORD(1), WORD(0)}) {
        SCOPED_TRACE(users[row]);
        TRADEORDER preset{};
        std::memcpy(&preset, Securities().pQhCode[0].abKey, 7);
        preset.acc = ACCOUNTREF{row, bar->Model().AccountAt(row).wKey};
        PushDialogHandler([](CDialog& d) {
            d.SetDlgItemText(IDC_OT_PRICE, "72000");
            d.SetDlgItemText(IDC_OT_LOTS, "1");
            d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        });
        bar->OpenOrderDialog(preset);
        ASSERT_TRUE(WaitFor([&] { return front.Orders(users[row]).size() == 1; }, 10000));
    }
    EXPECT_EQ(front.Orders("10001").size(), 1u);
    EXPECT_EQ(front.Orders("10002").size(), 1u);
    // the second account's funds row clicked: a price double-clicked in the list opens its ticket
    FitFrameToScreen();
    ClickFundsRow(bar, "10002");
    CReportPageView* page = ShowContractList(0);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return QuotePrice(bar, 0, 0) > 0; }, 5000));
    std::string account;
    Ticket t;
    ReadTicket(t, [&](CDialog& d) {
        {
            // the account item reads "id-name@server"
            const std::string item = d.GetDlgItemText(IDC_OD_ACCOUNT).c_str();
            account = item.substr(0, item.find('-'));
        }
        d.OnCancel();
    });
    ASSERT_TRUE(DoubleClickPrice(page, 0));
    EXPECT_EQ(t.contract, code);
    EXPECT_EQ(account, "10002");
}

// The front trades at the market the list shows: a ticket from the bid priced below it sells at
// once at the bid, one from the ask priced above it buys at once at the ask.
TEST_F(DeskQuoteOrders, AMarketableTicketFillsAtTheLivePriceItMeets)
{
    CTradeBar* bar = nullptr;
    CReportPageView* page = ListAtTheStationsPrices(bar);
    ASSERT_NE(page, nullptr);
    for (int side : {1, 0}) {
        SCOPED_TRACE(side ? "sell from the bid" : "buy from the ask");
        const double market = QuotePrice(bar, 0, side);
        // five ticks past the market: the order takes what the market offers, not its own price
        const long limit = static_cast<long>(market) + (side ? -50 : 50);
        const std::size_t before = front.Trades("10001").size();
        ASSERT_TRUE(OrderFromTheList(page, side, limit, "1"));
        ASSERT_TRUE(WaitFor([&] { return front.Trades("10001").size() == before + 1; }, 10000));
        const CThostFtdcTradeField fill = front.Trades("10001").back();
        EXPECT_EQ(fill.Direction, side ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy);
        EXPECT_NEAR(fill.Price, market, 1e-6);
        EXPECT_NEAR(front.Orders("10001").back().LimitPrice, static_cast<double>(limit), 1e-6);
    }
    bar->SetPage(2);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->OrderList(), "买卖", "买", "状态", "全部成交") >= 0; }, 10000));
    Shot(bar->GetWidget(), "desk_marketable_orders_filled");
}

// A buy below the ask waits at the front while the market stays above it, and fills at its own
// price once the market comes down through it; the orders list then shows it traded.
TEST_F(DeskQuoteOrders, ARestingBuyFillsAtItsPriceWhenTheMarketComesDownThroughIt)
{
    CTradeBar* bar = nullptr;
    CReportPageView* page = ListAtTheStationsPrices(bar);
    ASSERT_NE(page, nullptr);
    const long limit = static_cast<long>(QuotePrice(bar, 0, 0)) - 30; // three ticks below the ask
    ASSERT_TRUE(OrderFromTheList(page, 0, limit, "2"));
    ASSERT_TRUE(WaitFor([&] { return front.Orders("10001").size() == 1; }, 10000));
    EXPECT_EQ(front.Orders("10001")[0].OrderStatus, THOST_FTDC_OST_NoTradeQueueing);
    bar->SetPage(2);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->OrderList(), "买卖", "买", "状态", "在队列中") >= 0; }, 10000));

    // the market trades down to well below the order (a push moves it up to two ticks more)
    const int divisor = sim::SharedFutures(station->Market())[0].nDivisor;
    station->Market().SetContractLast(0, static_cast<LONG>((limit - 60) * divisor));
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return front.Trades("10001").size() == 1; }, 10000));
    const CThostFtdcTradeField fill = front.Trades("10001")[0];
    EXPECT_EQ(fill.Direction, THOST_FTDC_D_Buy);
    EXPECT_EQ(+fill.Volume, 2);
    EXPECT_NEAR(fill.Price, static_cast<double>(limit), 1e-6) << "a resting order fills at its own price";
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->OrderList(), "买卖", "买", "状态", "全部成交") >= 0; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return QuotePrice(bar, 0, 0) < static_cast<double>(limit); }, 10000))
        << "the list shows the market that filled it";
    Shot(bar->GetWidget(), "desk_resting_buy_filled");
}

// The first double click on the list's ask right after the trade login (its dialog, then the
// statement confirmed) opens the ticket, not the contract's chart: the mouse moves there and double
// clicks as soon as the statement's window has gone.
TEST_F(DeskQuoteOrders, TheFirstDoubleClickRightAfterTheLoginAndItsStatementOpensTheTicket)
{
    CReportPageView* page = nullptr;
    CTradeBar* bar = StartBar({.pushMs = 0, .settlement = true, .beforeLogin = [&] {
                                   FitFrameToScreen();
                                   page = ShowContractList(0);
                               }});
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(page, nullptr);
    auto statementDone = [] {
        const std::vector<UINT>& log = GetDialogLog();
        return std::find(log.begin(), log.end(), UINT(IDD_SETTLEMENT)) != log.end() &&
               QApplication::activeModalWidget() == nullptr;
    };
    ASSERT_TRUE(WaitFor(statementDone, 20000));
    Ticket t;
    ReadTicket(t, [](CDialog& d) {
        Shot(d.GetWidget(), "desk_ticket_right_after_login");
        d.OnCancel();
    });
    CSpecialTable& table = *page->m_pTable;
    int col = -1;
    for (int c = 0; c < table.ColumnCount() && col < 0; ++c)
        if (table.QuickOrderSide(c) == 0)
            col = c;
    CRect cell;
    ASSERT_TRUE(col >= 0 && table.GetCellRect(col, 0, cell));
    const QPoint at(cell.CenterPoint().x, cell.CenterPoint().y);
    // the mouse comes to the cell, then double clicks
    QWidget* w = page->GetWidget();
    QWidget* under = QApplication::widgetAt(w->mapToGlobal(at));
    ASSERT_NE(under, nullptr);
    QMouseEvent move(QEvent::MouseMove, under->mapFromGlobal(w->mapToGlobal(at)), w->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(under, &move);
    ASSERT_TRUE(ClickWhereTheMouseIs(w, at, false, true));
    bvtest::Settle();
    EXPECT_EQ(t.contract, code) << "no ticket opened";
    EXPECT_EQ(t.direction, 0);
    EXPECT_EQ(frame->GetActiveView(), page) << "another page took the list's place";
    Shot(frame->GetWidget(), "desk_after_login_double_click");
}

} // namespace
