// What a user reaches on the running frame with the keyboard and the mouse: the start page takes the
// keys at once, the keyboard wizard's Enter puts a code into a user block or opens the chosen
// security from a list, every period is offered in the menu and the toolbar with its mark, dialogs
// stay above the window that opened them, and Qt's own dialogs speak Chinese.
#include "app/CommOptionsDlg.h"
#include "app/MultiContractDlg.h"
#include "app/PagesController.h"
#include "app/PageKinds.h"
#include "charts/TechAnalisysPageView.h"
#include "pages/PageStyle.h"
#include "pages/core/DialogChoices.h"
#include "pages/core/ProgramPaths.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Resource.h"
#include "platform/core/Codec.h"
#include "StationFrame.h"
#include "tests/support/ui/DialogInput.h"
#include "program/ProgramLookups.h"

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <cstring>
#include <string>

// the chart library's page makers, registered as the executable registers them
CView* CreateTechAnalysisPage(const BYTE* key7, int period);
CView* CreateTechZoushiPage(const PvInfo& rec);
CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class FrameRoads : public StationFrame {
protected:
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
    }
    QWidget* FrameWindow() const { return frame->GetWidget()->window(); }
    // where the keys go: the focus, when it is in one of our windows
    QWidget* KeyTarget() const
    {
        QWidget* f = QApplication::focusWidget();
        CCodeInputDlg* d = FrameCodeInput();
        const bool ours =
            f && (f->window() == FrameWindow() || (d && d->GetWidget() && f->window() == d->GetWidget()->window()));
        return ours ? f : nullptr;
    }
    void Key(int qtKey, const QString& text = QString())
    {
        QWidget* t = KeyTarget();
        ASSERT_NE(t, nullptr) << "nothing of ours has the keyboard";
        bvtest::typeKey(t, qtKey, text);
        for (int i = 0; i < 3; ++i)
            PumpWaitingMessages();
    }
    void TypeCode(const std::string& code)
    {
        for (char c : code)
            Key(c, QString(QChar(c)));
    }
    // the user clicks into the list, as after looking elsewhere
    void ClickPage()
    {
        FrameWindow()->activateWindow();
        PumpWaitingMessages();
        QWidget* w = frame->GetActiveView()->GetWidget();
        bvtest::clickAt(w, w->width() / 2, w->height() - 20);
        // a click focuses the page on a desktop; the offscreen platform leaves that to the test
        w->setFocus(Qt::MouseFocusReason);
        PumpWaitingMessages();
    }
    std::string ShownCode() const
    {
        const PvInfo r = GetViewRecord(frame->GetActiveView());
        return std::string(reinterpret_cast<const char*>(r.abKey + 1), 6).c_str();
    }
    QMenu* MenuTitled(const QString& title) const
    {
        auto* mw = qobject_cast<QMainWindow*>(FrameWindow());
        if (!mw)
            return nullptr;
        for (QAction* a : mw->menuBar()->actions())
            if (a->menu() && a->text() == title)
                return a->menu();
        return nullptr;
    }
    // the menu's items as the user sees them on opening it
    QAction* MenuItem(QMenu* m, const QString& text) const
    {
        emit m->aboutToShow();
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // a menu item chosen as the user chooses it
    void Choose(const char* menu, const char* item)
    {
        QMenu* m = MenuTitled(QString::fromUtf8(menu));
        ASSERT_NE(m, nullptr) << menu;
        QAction* a = MenuItem(m, QString::fromUtf8(item));
        ASSERT_NE(a, nullptr) << menu << " › " << item;
        a->trigger();
        PumpWaitingMessages();
    }
    QToolBar* MainToolBar() const
    {
        for (QToolBar* t : FrameWindow()->findChildren<QToolBar*>())
            for (QAction* a : t->actions())
                if (a->text() == QStringLiteral("分时"))
                    return t;
        return nullptr;
    }
    // the main toolbar's button of that text clicked where it is; its action (null: no such button)
    QAction* ClickToolButton(const QString& text) const
    {
        QToolBar* bar = MainToolBar();
        QAction* act = nullptr;
        for (QAction* a : bar ? bar->actions() : QList<QAction*>())
            if (a->text() == text)
                act = a;
        QWidget* button = act ? bar->widgetForAction(act) : nullptr;
        if (!button)
            return nullptr;
        bvtest::clickAt(button, button->width() / 2, button->height() / 2);
        return act;
    }
};

TEST_F(FrameRoads, TheStartPageTakesTheKeysWithoutAClick)
{
    // the window manager activates the new window; nobody clicks
    FrameWindow()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == FrameWindow(); }, 3000));
    CReportPageView* list = Page();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(static_cast<int>(list->m_aRows.size()), list->m_nPageRows) << "the list must be longer than a page";
    ASSERT_NE(KeyTarget(), nullptr);
    EXPECT_EQ(CWnd::FromWidget(KeyTarget()), static_cast<CWnd*>(list));
    const int top = list->m_nTopRow;
    Key(Qt::Key_PageDown);
    EXPECT_GT(list->m_nTopRow, top) << "PageDown reached the list";
}

TEST_F(FrameRoads, WizardEnterPutsTheCodeIntoAUserBlockAndOpensTheChoiceFromAList)
{
    // on a list that is no block, Enter opens the typed security, not the list's current row
    ClickPage();
    CReportPageView* market = Page();
    ASSERT_EQ(market->m_byBlockState, 255);
    TypeCode("600005");
    ASSERT_TRUE(WaitFor([&] { return FrameCodeInput()->TypedText() == "600005"; }, 3000))
        << FrameCodeInput()->TypedText();
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Page() != market; }, 3000)) << "Enter opened nothing";
    EXPECT_EQ(ShownCode(), "600005");

    // F6: the default user block; Enter puts the typed code into it and the page stays
    ClickPage();
    Key(Qt::Key_F6);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_nBlockId == 5000; }, 3000));
    CReportPageView* block = Page();
    EXPECT_EQ(block->m_byBlockState, 0);
    ClickPage();
    TypeCode("600003");
    ASSERT_TRUE(WaitFor([&] { return FrameCodeInput()->TypedText() == "600003"; }, 3000));
    Key(Qt::Key_Return);
    WaitFor([&] { return Page() != block || !block->m_aRows.empty(); }, 3000);
    ASSERT_EQ(Page(), block) << "Enter left the block for another page";
    ASSERT_FALSE(block->m_aRows.empty()) << "the block stayed empty";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->m_aRows[0].abKey + 1), 6), "600003");
    EXPECT_FALSE(FrameCodeInput()->IsWindowVisible());
}

TEST_F(FrameRoads, EveryPeriodIsOfferedWithItsMark)
{
    QMenu* analysis = MenuTitled(QStringLiteral("分析"));
    ASSERT_NE(analysis, nullptr);
    const char* const periods[] = {"分时走势", "Tick",      "1分钟线", "3分钟线", "5分钟线", "15分钟线",    "30分钟线",
                                   "60分钟线", "120分钟线", "日线",    "周线",    "月线",    "自定义分钟线"};
    for (const char* p : periods)
        EXPECT_NE(MenuItem(analysis, QString::fromUtf8(p)), nullptr) << p;
    QToolBar* bar = MainToolBar();
    ASSERT_NE(bar, nullptr);
    for (const char* p : {"5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线", "月线"}) {
        bool found = false;
        for (QAction* a : bar->actions())
            found = found || a->text() == QString::fromUtf8(p);
        EXPECT_TRUE(found) << p;
    }

    // 日线 on the list: the mark moves to 日线, and Enter then opens the list's security as a daily chart
    ClickPage();
    QAction* day = MenuItem(analysis, QStringLiteral("日线"));
    ASSERT_NE(day, nullptr);
    day->trigger();
    auto marked = [&] {
        QStringList on;
        emit analysis->aboutToShow();
        for (QAction* a : analysis->actions())
            if (a->isChecked())
                on << a->text();
        return on.join(',').toStdString();
    };
    ASSERT_TRUE(WaitFor([&] { return marked() == "日线"; }, 3000)) << marked();
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return GetViewRecord(frame->GetActiveView()).wKind == PAGE_KLINE; }, 3000))
        << GetViewRecord(frame->GetActiveView()).wKind;
    EXPECT_EQ(marked(), "日线");

    // the toolbar's 周线, clicked where it is: the chart turns weekly and both marks follow
    QAction* week = ClickToolButton(QStringLiteral("周线"));
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(WaitFor([&] { return marked() == "周线"; }, 3000)) << marked();
    frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(week->isChecked());
    // the weekly bars arrive: the chart holds what the station answered to its weekly request
    auto* chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(WaitFor([&] {
        const auto& asks = station.KLineAsks();
        return !asks.empty() && (asks.back().wAskType & 0xF0) == 0xA0 && asks.back().nAnswered > 0 && chart->m_pChart &&
               chart->m_pChart->BarCount() >= asks.back().nAnswered;
    }));
    EXPECT_TRUE(bvtest::renderToPng(FrameWindow(), bvtest::screenFile("frame_week_chart_marked")));
}

// A chart page names itself in the frame's caption; back on the list its title comes back.
TEST_F(FrameRoads, AChartPageNamesItselfInTheCaption)
{
    auto caption = [&] { return std::string(frame->GetWindowText().c_str()); };
    auto shown = [&] { return GetViewRecord(frame->GetActiveView()).wKind; };
    const std::string listCaption = caption();
    ClickPage();
    Choose("分析", "日线");
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return shown() == PAGE_KLINE; }, 3000)) << shown();
    EXPECT_EQ(caption(), std::string(PageCaption()) + "-技术分析");
    Key(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return shown() == PAGE_REPORT; }, 3000)) << shown();
    EXPECT_EQ(caption(), listCaption);
}

// The trend of a list's row: F5 toggles chart and trend, so on the list it does nothing and the row's
// chart (Enter) comes first; the trend names itself in the caption
TEST_F(FrameRoads, TheTrendOfAListsRowNamesItselfInTheCaption)
{
    auto shown = [&] { return GetViewRecord(frame->GetActiveView()).wKind; };
    ASSERT_EQ(shown(), PAGE_REPORT);
    ClickPage();
    CView* list = frame->GetActiveView();
    Key(Qt::Key_F5);
    bvtest::Settle();
    EXPECT_EQ(frame->GetActiveView(), list);
    Choose("分析", "日线"); // Enter opens the row's chart of the chosen period
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return shown() == PAGE_KLINE; }, 3000)) << shown();
    ClickPage();
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return shown() == PAGE_TREND; }, 3000)) << shown();
    EXPECT_EQ(std::string(frame->GetWindowText().c_str()), std::string(PageCaption()) + "-分时走势");
    auto* trend = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(WaitFor([&] { return trend->m_pChart && trend->m_pChart->BarCount() > 0; }));
    EXPECT_TRUE(bvtest::renderToPng(FrameWindow(), bvtest::screenFile("frame_trend_by_f5")));
}

TEST_F(FrameRoads, PeriodCommandsLeaveTheTrendReachedByF5ForThatPeriodsChart)
{
    auto shown = [&] { return GetViewRecord(frame->GetActiveView()); };
    auto onChart = [&](int period) {
        auto* v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return v && shown().wKind == PAGE_KLINE && v->m_nPeriod == period;
    };
    auto toTrend = [&] {
        ClickPage();
        Key(Qt::Key_F5);
        ASSERT_TRUE(WaitFor([&] { return shown().wKind == PAGE_TREND; }, 3000)) << shown().wKind;
    };
    // the list's security as a daily chart, then F5: its trend
    ClickPage();
    Choose("分析", "日线");
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return onChart(PERIOD_DAY); }, 3000)) << shown().wKind;
    const std::string code = ShownCode();
    toTrend();

    // the toolbar's 5分钟, clicked where it is: the five-minute chart of the same security
    QAction* five = ClickToolButton(QStringLiteral("5分钟"));
    ASSERT_NE(five, nullptr);
    ASSERT_TRUE(WaitFor([&] { return onChart(7); }, 3000)) << shown().wKind;
    EXPECT_EQ(ShownCode(), code);
    frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(five->isChecked());

    // 分析 › 周线 on the trend: the weekly chart
    toTrend();
    Choose("分析", "周线");
    ASSERT_TRUE(WaitFor([&] { return onChart(13); }, 3000)) << shown().wKind;

    // F8 on the trend: the first period of the chart's cycle, one-minute bars
    toTrend();
    Key(Qt::Key_F8);
    ASSERT_TRUE(WaitFor([&] { return onChart(5); }, 3000)) << shown().wKind;
    EXPECT_EQ(ShownCode(), code);

    // 分时走势 on the trend leaves it where it is
    toTrend();
    CView* trend = frame->GetActiveView();
    Choose("分析", "分时走势");
    bvtest::Settle();
    EXPECT_EQ(frame->GetActiveView(), trend);
}

TEST_F(FrameRoads, TheWizardFindsAnIndicatorByNameAndEnterPutsItOnTheChart)
{
    // a daily chart of the list's security
    ClickPage();
    Choose("分析", "日线");
    Key(Qt::Key_Return);
    auto* chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
    ASSERT_TRUE(WaitFor([&] {
        chart = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return chart && chart->m_pChart && chart->m_pChart->BarCount() > 0;
    }));
    auto macds = [&] {
        int n = 0;
        for (const auto& panel : chart->m_pChart->m_aPanels)
            for (const auto& ind : panel->m_aIndicators)
                n += std::string(ind->m_szName) == "MACD";
        return n;
    };
    const int before = macds();

    // MACD typed on the chart: the wizard lists the indicator, and Enter adds it
    ClickPage();
    TypeCode("MACD");
    CCodeInputDlg* wiz = FrameCodeInput();
    ASSERT_TRUE(WaitFor([&] { return wiz->TypedText() == "MACD"; }, 3000)) << wiz->TypedText();
    const int row = wiz->m_grid.GetFirstSelectableRow();
    ASSERT_GE(row, 0) << "the wizard lists nothing for MACD";
    EXPECT_EQ(wiz->m_grid.GetItemText(row, 0), "MACD");
    EXPECT_TRUE(bvtest::renderToPng(wiz->GetWidget(), bvtest::screenFile("wizard_indicator_by_name")));
    Key(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return macds() == before + 1; }, 3000)) << "MACD was not added";
    EXPECT_FALSE(wiz->IsWindowVisible());
}

TEST_F(FrameRoads, TheMultiContractAnalysisLeavesTheWizardWhole)
{
    CCodeInputDlg* wiz = FrameCodeInput();
    auto shown = [&] {
        int n = 0;
        for (int r = wiz->m_grid.GetFixedRowCount(); r < wiz->m_grid.GetRowCount(); ++r)
            n += !(wiz->m_grid.GetItemState(r) & (GRS_FILTERED | GRS_EXCLUDED));
        return n;
    };
    auto typeInWizard = [&](const std::string& text) {
        // a click into its edit box; the offscreen platform leaves activating and focusing to the test
        QWidget* edit = wiz->m_edit.GetWidget();
        bvtest::ClickWhere(edit, QPoint(8, edit->height() / 2));
        edit->window()->activateWindow();
        edit->setFocus(Qt::MouseFocusReason);
        PumpWaitingMessages();
        TypeCode(text);
        ASSERT_TRUE(WaitFor([&] { return wiz->TypedText() == text; }, 3000)) << wiz->TypedText();
    };
    // 分析 › 多合约分析: contract A typed into the docked wizard and taken with Enter
    Choose("分析", "多合约分析");
    CMultiContractDlg* dlg = frame->Pages().MultiContractDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(WaitFor([&] { return wiz->IsWindowVisible(); }, 3000));
    typeInWizard("cu09");
    Key(Qt::Key_Return);
    int cu09 = -1;
    for (int i = 0; i < Securities().nQhCount; ++i)
        if (FieldToUtf8(Securities().pQhCode[i].szName, 8) == "cu2509")
            cu09 = i;
    ASSERT_GE(cu09, 0);
    ASSERT_EQ(std::memcmp(DialogChoices().ArbContracts()[0], Securities().pQhCode[cu09].abKey, 7), 0)
        << "contract A was not taken";
    // contract B is typed next: the wizard still lists what matches
    typeInWizard("cu");
    EXPECT_GT(shown(), 1) << "the wizard lists nothing after contract A";
    // 取消, then a code typed on the list: the wizard opens it
    bvtest::ClickControl(*dlg, IDCANCEL);
    PumpWaitingMessages();
    ASSERT_TRUE(WaitFor([&] { return frame->Pages().MultiContractDialog() == nullptr; }, 3000));
    ClickPage();
    TypeCode("600005");
    ASSERT_TRUE(WaitFor([&] { return wiz->TypedText() == "600005"; }, 3000)) << wiz->TypedText();
    EXPECT_EQ(shown(), 1);
    Key(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return ShownCode() == "600005"; }, 3000)) << ShownCode();
}

TEST_F(FrameRoads, TheCurrentDealsVolumeIsTheLastDealsAfterComingBackToTheList)
{
    ClickPage();
    CReportPageView* list = Page();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->m_aRows.empty());
    const ReportRowKey row = list->m_aRows[static_cast<std::size_t>(list->m_nTopRow)];
    const int k = station.Market().FindStock(row.abKey);
    ASSERT_GE(k, 0);
    const STOCKCODE* rec = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        BYTE key9[9] = {};
        std::memcpy(key9, row.abKey, 7);
        rec = FindStockRecord(key9, false);
    }
    ASSERT_NE(rec, nullptr);
    const STOCKHQ& hq = Securities().pStockHq[GetStockIndex(rec)];
    const auto& q = station.Market().Stocks()[static_cast<std::size_t>(k)].q;
    // a deal pushed while the list is shown
    station.Market().Step({k}, {});
    station.SendPacket(station.Market().BuildPush({k}, {false}, {}, {}, static_cast<DWORD>(ClockNow())));
    ASSERT_TRUE(WaitFor([&] { return hq.Slot(9) == static_cast<DWORD>(q.nVolume); }, 3000));
    EXPECT_EQ(hq.Slot(4), static_cast<DWORD>(q.nDealVolume));

    // away on the security's own page (Enter), where the list's row hears nothing; deals go on
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() != list; }, 3000));
    for (int i = 0; i < 3; ++i)
        station.Market().Step({k}, {});
    const DWORD away = static_cast<DWORD>(q.nVolume) - hq.Slot(9);
    ASSERT_NE(away, static_cast<DWORD>(q.nDealVolume));
    // back with Esc: the list asks for its rows again; 现手 is the last deal's, not what traded meanwhile
    Key(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CReportPageView*>(frame->GetActiveView()) != nullptr; }, 3000));
    ASSERT_TRUE(WaitFor([&] { return hq.Slot(9) == static_cast<DWORD>(q.nVolume); }, 3000));
    EXPECT_EQ(hq.Slot(4), static_cast<DWORD>(q.nDealVolume)) << "the volume traded while away: " << away;
}

TEST_F(FrameRoads, DialogsStayAboveTheWindowThatOpenedThem)
{
    // 功能 › 自选板块设定, chosen from the menu
    QMenu* tools = MenuTitled(QStringLiteral("功能"));
    ASSERT_NE(tools, nullptr);
    QAction* blocks = MenuItem(tools, QStringLiteral("自选板块设定"));
    ASSERT_NE(blocks, nullptr);
    blocks->trigger();
    QDialog* dlg = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w);
                    d && d->isVisible() && dynamic_cast<CBlockSetDlg*>(CWnd::FromWidget(d)))
                    dlg = d;
            return dlg != nullptr;
        },
        3000));
    EXPECT_EQ(dlg->parentWidget(), FrameWindow()) << "a dialog without its frame goes behind it on a click";
    ASSERT_NE(dlg->windowHandle(), nullptr);
    EXPECT_EQ(dlg->windowHandle()->transientParent(), FrameWindow()->windowHandle());
    EXPECT_TRUE(bvtest::renderToPng(dlg, bvtest::screenFile("frame_block_settings_over_frame")));
}

TEST_F(FrameRoads, AUsersOpinionReachesTheStation)
{
    // 帮助 › 用户意见: the user's form of the notice dialog (no user id); 发 送 sends the text
    QMenu* help = MenuTitled(QStringLiteral("帮助"));
    ASSERT_NE(help, nullptr);
    QAction* item = MenuItem(help, QStringLiteral("用户意见"));
    ASSERT_NE(item, nullptr);
    bool shown = false;
    PushDialogHandler([&](CDialog& d) {
        shown = true;
        EXPECT_EQ(std::string(d.GetWindowText().c_str()), "用户意见输入");
        CWnd* user = d.GetDlgItem(IDC_NOTICE_USER);
        ASSERT_NE(user, nullptr);
        EXPECT_FALSE(user->IsWindowVisible());
        d.SetDlgItemText(IDC_NOTICE_TEXT, "行情很快, 谢谢");
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("notice_input_dialog")));
        d.OnOK();
    });
    item->trigger();
    for (int i = 0; i < 3; ++i)
        PumpWaitingMessages();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(WaitFor([&] { return !station.LastPacket(0x0C00).empty(); }));
    const std::string p = station.LastPacket(0x0C00);
    const std::string text = Utf8ToGbk("行情很快, 谢谢");
    ASSERT_EQ(p.size(), 12 + text.size() + 1);
    EXPECT_EQ(static_cast<BYTE>(p[10]) | static_cast<BYTE>(p[11]) << 8, static_cast<int>(text.size()));
    EXPECT_EQ(p.substr(12, text.size()), text);

    // nothing typed: nothing sent
    const std::size_t before = station.Received().size();
    PushDialogHandler([](CDialog& d) { d.OnOK(); });
    item->trigger();
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    int notices = 0;
    for (std::size_t i = before; i < station.Received().size(); ++i)
        notices += station.Received()[i] == 0x0C00;
    EXPECT_EQ(notices, 0);
}

TEST_F(FrameRoads, SystemSettingsAndWindowItemsDoWhatTheySay)
{
    QMenu* system = MenuTitled(QStringLiteral("系统"));
    QMenu* window = MenuTitled(QStringLiteral("窗口"));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(window, nullptr);
    auto choose = [&](QMenu* m, const char* text) {
        QAction* a = MenuItem(m, QString::fromUtf8(text));
        ASSERT_NE(a, nullptr) << text;
        ASSERT_TRUE(a->isEnabled()) << text;
        a->trigger();
        for (int i = 0; i < 3; ++i)
            PumpWaitingMessages();
    };

    // 通讯设置: the link's station list, a station added and kept in the profile
    bool commShown = false;
    PushDialogHandler([&](CDialog& d) {
        commShown = true;
        d.SetDlgItemText(IDC_COMM_NAME, "备用站");
        d.SetDlgItemText(IDC_COMM_ADDRESS, "127.0.0.1");
        d.SetDlgItemText(IDC_COMM_PORT, "7709");
        d.SendMessage(WM_COMMAND, MAKELONG(IDC_COMM_ADD, BN_CLICKED), 0);
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("comm_options_dialog")));
        d.OnOK();
    });
    const int before = static_cast<int>(GetPrivateProfileInt("行情主站", "可选站数", 0, "bvterm.ini"));
    choose(system, "１．通讯设置");
    EXPECT_TRUE(commShown);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("行情主站", "可选站数", 0, "bvterm.ini")), before + 1);
    EXPECT_EQ(GetPrivateProfileString("行情主站", "Name" + std::to_string(before), "", "bvterm.ini"), "备用站");
    EXPECT_EQ(GetPrivateProfileInt("行情主站", "Port" + std::to_string(before), 0, "bvterm.ini"), 7709u);

    // 设置代理服务器: the proxy dialog
    PushDialogHandler([](CDialog& d) { d.OnCancel(); });
    const std::size_t shown = GetDialogLog().size();
    choose(system, "设置代理服务器");
    ASSERT_GT(GetDialogLog().size(), shown);
    EXPECT_EQ(GetDialogLog().back(), IDD_PROXY_DLG);

    // 打印 with no printer in the system says so instead of doing nothing
    ClearPrompts();
    choose(system, "打印");
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(GetPromptLog()[0].text, "没有可用的打印机, 未能打印!");

    // 屏幕划分 has no action of its own: it is offered as unavailable
    QAction* split = MenuItem(system, QStringLiteral("屏幕划分"));
    ASSERT_NE(split, nullptr);
    EXPECT_FALSE(split->isEnabled());

    // 状态栏 hides and shows the status bar, with its mark
    ASSERT_TRUE(frame->StatusBar().IsWindowVisible());
    EXPECT_TRUE(MenuItem(window, QStringLiteral("状态栏"))->isChecked());
    choose(window, "状态栏");
    EXPECT_FALSE(frame->StatusBar().IsWindowVisible());
    EXPECT_FALSE(MenuItem(window, QStringLiteral("状态栏"))->isChecked());
    EXPECT_TRUE(bvtest::renderToPng(FrameWindow(), bvtest::screenFile("frame_without_status_bar")));
    choose(window, "状态栏");
    EXPECT_TRUE(frame->StatusBar().IsWindowVisible());
}

TEST_F(FrameRoads, PriceDecimalsUnderlinedChangeTheList)
{
    QMenu* settings = MenuTitled(QStringLiteral("设置"));
    ASSERT_NE(settings, nullptr);
    QWidget* list = Page()->GetWidget();
    auto shot = [&] {
        list->repaint();
        return list->grab().toImage();
    };
    // no fading highlight between the pictures: only the option changes them
    const int highlight = PageDisplay().nHighlightSecs;
    PageDisplay().nHighlightSecs = 0;
    PageDisplay().bPriceUnderline = 0;
    const QImage plain = shot();
    // the menu is filled anew each time it opens: its item is looked up each time
    auto underline = [&] { return MenuItem(settings, QStringLiteral("价格小数带下画线")); };
    ASSERT_NE(underline(), nullptr);
    underline()->trigger();
    PumpWaitingMessages();
    EXPECT_TRUE(underline()->isChecked());
    const QImage underlined = shot();
    EXPECT_NE(plain, underlined) << "the prices look the same with the option on";
    EXPECT_TRUE(bvtest::renderToPng(list, bvtest::screenFile("report_price_decimals_underlined")));
    underline()->trigger();
    PumpWaitingMessages();
    EXPECT_EQ(shot(), plain);
    PageDisplay().nHighlightSecs = highlight;
}

TEST_F(FrameRoads, QtDialogsSpeakChinese)
{
    // the file dialogs' own words, as the assembled program translates them
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Look in:");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:").toStdString(), "File &name:");
}

} // namespace
