// The order ticket opened from the running frame for an account that holds nothing, against the
// simulated CTP front: the 交易 menu's built-in order entry opens it on the active contract, it
// shows the lots the account's funds open at the front's margin rate, and a limit order typed
// into it reaches the front at the typed price and shows in the orders list.
#include "tests/trading/support/TradeCoreAccess.h"
#include "tests/tradeui/support/TradeFrame.h"
#include "app/WizardChoice.h"
#include "ctpapi/CtpWire.h"
#include "pages/CodeInputDlg.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/ListPickDlg.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using bvtest::WaitFor;
using tradeui::Shot;

class TicketEntryE2E : public tradeui::TradeFrame {
protected:
    // One switch of "TaBaseCfg.dat", which the frame reads at its creation.
    void TradeSwitchOn(int byte)
    {
        std::string flags(27, '\0');
        flags[static_cast<std::size_t>(byte)] = 1;
        std::ofstream(dir.path() / "TaBaseCfg.dat", std::ios::binary) << flags;
    }
    // The station's first contract typed on the ticket's contract box: the keys go on to the
    // keyboard wizard, whose Enter chooses it.
    static void TypeContract(CDialog& d)
    {
        CCodeInputDlg* wiz = FrameCodeInput();
        // the name the wizard lists the contract under
        std::string name(Securities().pQhCode[0].szName,
                         strnlen(Securities().pQhCode[0].szName, sizeof Securities().pQhCode[0].szName));
        name.erase(name.find_last_not_of(' ') + 1);
        auto key = [](char c) {
            return std::isalpha(static_cast<unsigned char>(c))
                       ? Qt::Key_A + (std::toupper(static_cast<unsigned char>(c)) - 'A')
                       : c;
        };
        d.GetWidget()->activateWindow();
        d.GotoDlgCtrl(d.GetDlgItem(IDC_OD_CONTRACT));
        PumpWaitingMessages();
        bvtest::typeKey(d.GetDlgItem(IDC_OD_CONTRACT)->GetWidget(), key(name[0]), QString(QChar(name[0])));
        PumpWaitingMessages();
        WaitFor([&] { return wiz && wiz->IsWindowVisible(); }, 15000);
        for (std::size_t i = 1; wiz && i < name.size(); ++i) {
            bvtest::typeKey(wiz->m_edit.GetWidget(), key(name[i]), QString(QChar(name[i])));
            PumpWaitingMessages();
        }
        if (wiz)
            bvtest::typeKey(wiz->m_edit.GetWidget(), Qt::Key_Return);
        PumpWaitingMessages();
    }
    // The lots an account may open in the ticket's contract: its available funds over the margin of
    // one lot at the front's rate (10 %); -1 while the quote is not known.
    static long Openable(CTradeBar* bar, const COrderTicket& k, double available)
    {
        TRADEQUOTE q{};
        if (!k.Contract().variety || !bar->Model().Core().Market().GetQuote(k.m_nContract, q))
            return -1;
        double ref = q.dPreSettle;
        if (ref * k.Contract().nScale < 1)
            ref = q.dUpper;
        const double perLot = ref * k.Contract().variety->nMultiplier * 0.1;
        return static_cast<long>(std::trunc(available / perLot));
    }
};

TEST_F(TicketEntryE2E, ALimitOrderFromTheMenuTicketOfAnAccountWithoutPositions)
{
    // the ticket focuses the direction box ("WtFocus" 6) and links its price to the same side
    WritePrivateProfileString("System", "WtFocus", "6", "VuZoved.ini");
    CTradeBar* bar = StartBar({.users = {"10001"}, .holdings = false});
    ASSERT_NE(bar, nullptr);
    FrameServices()->Settings().nBidAsk2WtPrice = 2;
    bar->SetPage(2);
    int focusAtOpen = 0, linkAtOpen = -1, linkTyped = -1;
    const std::size_t before = OrderCount(bar);
    std::string contract, chosen, openable, expectOpenable, refused;
    double typedSent = 0;
    PushDialogHandler([&](CDialog& d) {
        auto* t = dynamic_cast<COrderDlg*>(&d);
        if (!t) {
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return;
        }
        CWnd* focus = CWnd::FromWidget(d.GetWidget()->focusWidget());
        focusAtOpen = focus ? focus->GetDlgCtrlID() : 0;
        linkAtOpen = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_LINK))->GetCurSel();
        // no page shows a contract: the ticket opens empty and the contract is typed on it
        contract = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
        TypeContract(d);
        chosen = d.GetDlgItemText(IDC_OD_CONTRACT).c_str();
        WaitFor(
            [&] {
                const TRADEACCOUNT a = bar->Model().AccountAt(0);
                const long n = Openable(bar, t->Ticket(), a.dAvailable);
                if (n < 0)
                    return false;
                expectOpenable = "可开手数:" + std::to_string(n);
                openable = d.GetDlgItemText(IDC_OD_OPENABLE).c_str();
                return a.dAvailable == 1000000 && openable == expectOpenable;
            },
            120000); // the session's queries go two seconds apart: the rate's waits behind the others
        d.SetDlgItemText(IDC_OT_PRICE, "70000");
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        linkTyped = static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_LINK))->GetCurSel();
        Shot(d.GetWidget(), "ticket_entry_menu_ticket");
        // a quote push in between leaves the typed price alone
        auto stamp = [&] {
            TRADEQUOTE q{};
            bar->Model().Core().Market().GetQuote(t->Ticket().m_nContract, q);
            return q.wStamp;
        };
        const WORD stampTyped = stamp();
        station->PushOnce();
        EXPECT_TRUE(WaitFor([&] { return stamp() != stampTyped; })) << "no push reached the contract";
        bvtest::Settle();
        typedSent = std::atof(d.GetDlgItemText(IDC_OT_PRICE).c_str());
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        if (OrderCount(bar) == before) {
            refused = t->m_strLastError.empty() ? "nothing placed" : t->m_strLastError;
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
    });
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(focusAtOpen, static_cast<int>(IDC_OD_DIRECTION));
    EXPECT_EQ(linkAtOpen, 2);
    EXPECT_EQ(linkTyped, 0) << "a typed price unlinks the ticket";
    EXPECT_EQ(FrameServices()->Settings().nBidAsk2WtPrice, 0) << "the next ticket starts from the mode left";
    EXPECT_EQ(contract, "");
    EXPECT_EQ(chosen, code);
    EXPECT_EQ(openable, expectOpenable);
    EXPECT_DOUBLE_EQ(typedSent, 70000);
    ASSERT_EQ(OrderCount(bar), before + 1);
    const TRADEORDER o = OrderAt(bar, before);
    EXPECT_DOUBLE_EQ(+o.dPrice, 70000);
    EXPECT_EQ(+o.nVolume, 1);
    EXPECT_FALSE(o.IsSell());
    // the front numbers it, and the orders list shows it
    ASSERT_TRUE(WaitFor([&] { return NumberedOrders(bar) == before + 1; }, 10000));
    CTradeInfoDlg* ol = bar->OrderList();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, ol, "委托价", "70000") >= 0; }, 10000));
    EXPECT_EQ(Cell(ol, FindRow(bar, ol, "委托价", "70000"), "合约"), code);
    Shot(bar->GetWidget(), "ticket_entry_orders");
}

// The lots a ticket may open wait for the contract's margin rate: the session asks for it before the
// queries it still has to make after the login (orders, fills, notices, two seconds apart), so the
// figure comes with the next query the front answers, not after those.
TEST_F(TicketEntryE2E, TheTicketsMarginRateGoesBeforeTheSessionsOtherQueries)
{
    CTradeBar* bar = StartBar({.users = {"10001"}, .holdings = false});
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(ShowContractList(0), nullptr);
    std::size_t asked = 0;
    std::string openable, expect;
    long long ms = -1;
    PushDialogHandler([&](CDialog& d) {
        auto* t = dynamic_cast<COrderDlg*>(&d);
        asked = front.Requests().size();
        const auto opened = std::chrono::steady_clock::now();
        WaitFor(
            [&] {
                const long n = t ? Openable(bar, t->Ticket(), bar->Model().AccountAt(0).dAvailable) : -1;
                expect = "可开手数:" + std::to_string(n);
                openable = d.GetDlgItemText(IDC_OD_OPENABLE).c_str();
                return n >= 0 && openable == expect;
            },
            120000);
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened).count();
        Shot(d.GetWidget(), "ticket_entry_openable_at_once");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // the 交易 menu's ticket on the list's contract
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    EXPECT_EQ(openable, expect);
    RecordProperty("ticket_to_openable_ms", static_cast<int>(ms));
    std::printf("the ticket's openable lots came %lld ms after it opened\n", ms);
    // the front's queries from the ticket's opening to the margin rate's: at most one already on its way
    const std::vector<uint16_t> r = front.Requests();
    const auto rate = std::find(r.begin(), r.end(), ctpwire::T_ReqQryInstrumentMarginRate);
    ASSERT_NE(rate, r.end());
    std::vector<uint16_t> before;
    for (auto i = r.begin() + static_cast<std::ptrdiff_t>(std::min(asked, r.size())); i < rate; ++i)
        if (*i != ctpwire::T_ReqOrderInsert && *i != ctpwire::T_ReqOrderAction)
            before.push_back(*i);
    EXPECT_LE(before.size(), 1u) << "queries went before the ticket's margin rate";
}

TEST_F(TicketEntryE2E, TheTicketForSeveralAccountsListsWhatEachMayOpenAndClose)
{
    TradeSwitchOn(9); // "1.启用多帐户批量下单"
    CTradeBar* bar = StartBar({.users = {"10001", "10002"}});
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> rowsAtOpen, openable, closable, today;
    std::string expect;
    PushDialogHandler([&](CDialog& d) {
        auto* t = dynamic_cast<CMultiAccountOrderDlg*>(&d);
        if (!t) {
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return;
        }
        auto* list = static_cast<CListCtrl*>(d.GetDlgItem(IDC_MA_LIST));
        auto column = [&](int c) {
            std::vector<std::string> v;
            for (int r = 0; r < list->GetItemCount(); ++r)
                v.push_back(list->GetItemText(r, c).c_str());
            return v;
        };
        rowsAtOpen = column(1);
        // the contract typed on the ticket, then a sell: both accounts hold 2 long, opened today
        TypeContract(d);
        static_cast<CComboBox*>(d.GetDlgItem(IDC_OD_DIRECTION))->SetCurSel(1);
        d.SendMessage(WM_COMMAND, static_cast<WPARAM>(IDC_OD_DIRECTION | (CBN_SELCHANGE << 16)), 0);
        // each account's openable lots once the front has told each session its margin rate
        WaitFor(
            [&] {
                const long n = Openable(bar, t->Ticket(), 1000000);
                expect = std::to_string(n);
                openable = column(2);
                return n >= 0 && openable == std::vector<std::string>{expect, expect};
            },
            120000); // behind the queries of the login, two seconds apart
        closable = column(3);
        today = column(4);
        Shot(d.GetWidget(), "ticket_entry_multi_account_ticket");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // the 交易 menu's order entry
    frame->SendMessage(WM_COMMAND, ID_DBLCLICK_TRADER, 0);
    EXPECT_EQ(rowsAtOpen, (std::vector<std::string>{"10001", "10002"}));
    EXPECT_NE(expect, "0");
    EXPECT_EQ(openable, (std::vector<std::string>{expect, expect}));
    EXPECT_EQ(closable, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(today, (std::vector<std::string>{"2", "2"}));
}

TEST_F(TicketEntryE2E, ATriggerChangedOnAKeptOpenTicketKeepsItsLimitPriceAndTheTicketCloses)
{
    TradeSwitchOn(11); // "3.下单后窗口继续保留以便连续下单"
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 10000));
    const LONG last = station->Market().Contracts()[0].q.nLast;
    // a closing trigger far above the market, limit price typed: it waits
    const std::string limit = std::to_string(last - 50);
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_OT_PRICE, limit.c_str());
        d.SetDlgItemText(IDC_OT_LOTS, "1");
        d.CheckDlgButton(IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER, 1);
        d.SendMessage(WM_COMMAND, IDC_OD_CHECK_FIRST + COrderTicket::C_TRIGGER, 0);
        d.SetDlgItemText(IDC_OD_TRIGGER, std::to_string(last * 2).c_str());
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0); // kept open: closed by hand
    });
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    bar->SetPage(5);
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, l, "合约", code) >= 0; }, 5000));
    auto trigger = [&] {
        auto tOrd = TablesOf(bar->Model().Core()).LockOrders();
        return tOrd->m_arrTrigger.GetSize() == 1 ? tOrd->m_arrTrigger[0] : TRIGGERORDER{};
    };
    ASSERT_DOUBLE_EQ(+trigger().o.dPrice, std::atof(limit.c_str()));

    std::string shownPrice;
    bool ended = false;
    PushDialogHandler([&](CDialog& d) { d.SendMessage(WM_COMMAND, IDC_C3_B3, 0); }); // "修改"
    PushDialogHandler([&](CDialog& d) {
        auto* t = dynamic_cast<COrderDlg*>(&d);
        shownPrice = d.GetDlgItemText(IDC_OT_PRICE).c_str();
        d.SetDlgItemText(IDC_OD_TRIGGER, std::to_string(last * 3).c_str());
        Shot(d.GetWidget(), "ticket_entry_trigger_modify");
        d.SendMessage(WM_COMMAND, IDC_OT_ORDER, 0);
        ended = t && t->Ended();
        if (!ended)
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    l->SelectRow(FindRow(bar, l, "合约", code));
    bar->SendMessage(WM_GRID_RETURN, 0, 0);
    EXPECT_TRUE(ended) << "a changed trigger closes its ticket even when tickets stay open";
    EXPECT_DOUBLE_EQ(std::atof(shownPrice.c_str()), std::atof(limit.c_str()));
    const TRIGGERORDER tr = trigger();
    EXPECT_DOUBLE_EQ(+tr.dTrigger, static_cast<double>(last * 3));
    EXPECT_DOUBLE_EQ(+tr.o.dPrice, std::atof(limit.c_str())) << "the limit price stays the record's";
}

TEST_F(TicketEntryE2E, TheKeypadModesQuickMenuOpensTicketsAndPagesAndEscReturnsToIt)
{
    TradeSwitchOn(8); // "4.启用小键盘下单模式"
    CTradeBar* bar = StartBar({});
    ASSERT_NE(bar, nullptr);
    CQuickTradeMenuDlg* menu = bar->QuickMenu();
    ASSERT_NE(menu, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->IsWindowVisible());
    EXPECT_FALSE(bar->List()->Window()->IsWindowVisible());
    EXPECT_FALSE(bar->GetDlgItem(IDC_TB_TABS)->IsWindowVisible());
    Shot(bar->GetWidget(), "ticket_entry_quick_menu");
    QWidget* key = menu->GetDlgItem(IDC_QM_BUY)->GetWidget();

    // "2": a sell on the keypad mode's quick-order dialog
    bvtest::typeKey(key, Qt::Key_2, "2");
    ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 3; }, 5000));
    ASSERT_NE(bar->QuickOrder(), nullptr);
    EXPECT_EQ(bar->QuickOrder()->m_nDirection, 1);

    // "5": the positions, in place of the menu; Esc on the list brings the menu back
    bvtest::typeKey(key, Qt::Key_5, "5");
    ASSERT_TRUE(WaitFor([&] { return bar->ViewMode() == 1; }, 5000));
    EXPECT_EQ(bar->Page(), 1);
    EXPECT_TRUE(bar->List()->Window()->IsWindowVisible());
    EXPECT_FALSE(menu->IsWindowVisible());
    ASSERT_TRUE(WaitFor([&] { return FindRow(bar, bar->List(), "合约", code) >= 0; }, 10000));
    Shot(bar->GetWidget(), "ticket_entry_quick_positions");
    bvtest::typeKey(bar->List()->Window()->GetWidget(), Qt::Key_Escape);
    EXPECT_EQ(bar->ViewMode(), 2);
    EXPECT_TRUE(menu->IsWindowVisible());
    EXPECT_FALSE(bar->List()->Window()->IsWindowVisible());
}

TEST_F(TicketEntryE2E, ThePositionsByGroupInTheirListWindow)
{
    CTradeBar* bar = StartBar({.users = {"10001", "10002"}});
    ASSERT_NE(bar, nullptr);
    bar->SetPage(1);
    CTradeInfoDlg* l = bar->List();
    ASSERT_TRUE(
        WaitFor([&] { return FindRow(bar, l, "帐号", "10002") >= 0 && FindRow(bar, l, "帐号", "10001") >= 0; }, 15000));
    ASSERT_TRUE(bar->MenuCommand(ID_GROUP_SUMMARY));
    CListPickDlg* w = bar->GroupSummaryWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(std::string(w->GetWindowText().c_str()).rfind("持仓按组汇总", 0), 0u);
    // both accounts are of no group: one line of both long positions
    CListCtrl& list = w->List();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(std::string(list.GetItemText(0, 1).c_str()), code);
    EXPECT_EQ(std::string(list.GetItemText(0, 2).c_str()), "买");
    EXPECT_EQ(std::string(list.GetItemText(0, 3).c_str()), "4");
    EXPECT_EQ(std::string(list.GetItemText(0, 5).c_str()), "4");
    Shot(w->GetWidget(), "ticket_entry_group_summary");
}

TEST_F(TicketEntryE2E, TheMarginCentresPageIsRemovedWhenTheProgramEndsBeforeItsTime)
{
    WritePrivateProfileString("System", "MarginCenterHost", "centre.example", "VuZoved.ini");
    std::string page;
    SetBrowserOpener([&](const std::string& path) {
        page = path;
        return true;
    });
    CTradeBar::s_nMarginPageLifeMs = 600000;
    // a day not yet confirmed: the session asks for the token after the statement
    ASSERT_NE(StartBar({.settlement = true}), nullptr);
    // the token is the eleventh query, the session asking them two seconds apart and each after the
    // answer to the last: some 25 s on an idle machine, longer on a loaded one
    ASSERT_TRUE(WaitFor([&] { return !page.empty(); }, 120000));
    EXPECT_TRUE(std::filesystem::exists(page));
    bvtest::CloseFrame(hFrame, 5000);
    hFrame = 0;
    EXPECT_FALSE(std::filesystem::exists(page)) << "the token stays on disk after the program";
    SetBrowserOpener(nullptr);
    CTradeBar::s_nMarginPageLifeMs = 30000;
}

} // namespace
