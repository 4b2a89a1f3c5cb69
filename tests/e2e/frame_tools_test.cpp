// The frame's tools as a user reaches them on the running frame: the tab bar's clicks and editing,
// the settings dialogs and what of them survives a restart, the watched products of the status
// bar, price alerts over real pushes, the upgrade download checked against the station's digest,
// a code typed on the news page, a walk over every menu item, and the commands placed on the
// toolbar, the pages' pop-up menus and the keys found there.
#include "platform/core/Clock.h"
#include "app/AlertsController.h"
#include "app/ToolsController.h"
#include "app/AlertDlgs.h"
#include "app/FrameBars.h"
#include "app/InfoViewDlg.h"
#include "app/PageKinds.h"
#include "app/MessageBoxDlg.h"
#include "app/SettingsDlgs.h"
#include "app/TabEditDlg.h"
#include "app/WaitDlg.h"
#include "app/WatchSettingDlg.h"
#include "market/StatusBarQuotes.h"
#include "pages/Menus.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/HttpGet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"
#include "platform/ui/Input.h"
#include "formula/ui/FormulaManagerDlg.h"
#include "pages/TradeBarWindow.h"
#include "quotes/CompoundFieldDlg.h"
#include "quotes/NewsPageView.h"
#include "quotes/ReportDialogs.h"
#include "charts/TechAnalisysPageView.h"
#include "platform/ui/Menu.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/PriceAlerts.h"
#include "StationFrame.h"
#include "tests/support/ui/DialogInput.h"
#include "program/ProgramLookups.h"

#include <QAbstractItemView>
#include <QCryptographicHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTimer>
#include <QTextBlock>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ctime>
#include <memory>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

CView* CreateNewsPage(const PvInfo& rec);
CView* CreateReportPage(const PvInfo& rec);
CView* CreateTechAnalysisPage(const BYTE* key7, int period);

namespace {

using bvtest::WaitFor;

using bvtest::ClickControl;
// a click delivered to whatever widget of the window lies under the point, as the mouse does
void ClickWhere(QWidget* w, QPoint local, bool bRight = false) { bvtest::ClickWhere(w, local, false, bRight); }
void Pump(int n = 5) { bvtest::PumpMessages(n); }

class FrameTools : public StationFrame {
protected:
    void SetUp() override
    {
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        RegisterPageView(PAGE_NEWS, &CreateNewsPage);
        m_ptCursor = QCursor::pos();
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        // the mouse goes back where the next test finds it at its start, away from the bars
        QCursor::setPos(m_ptCursor);
        // the makers a test registered as the executable does
        g_pfnCreateTechPage = nullptr;
        SetTradeBarFactory(nullptr);
        StationFrame::TearDown();
    }
    QWidget* Window() const { return frame->GetWidget()->window(); }
    QMenu* MenuTitled(const QString& title) const
    {
        auto* mw = qobject_cast<QMainWindow*>(Window());
        for (QAction* a : mw ? mw->menuBar()->actions() : QList<QAction*>())
            if (a->menu() && a->text() == title)
                return a->menu();
        return nullptr;
    }
    QAction* MenuItem(const QString& menu, const QString& text) const
    {
        QMenu* m = MenuTitled(menu);
        if (!m)
            return nullptr;
        emit m->aboutToShow();
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    void Choose(const char* menu, const char* item)
    {
        QAction* a = MenuItem(QString::fromUtf8(menu), QString::fromUtf8(item));
        ASSERT_NE(a, nullptr) << menu << " › " << item;
        a->trigger();
        Pump();
    }
    // the frame goes and comes back over the same program directory
    void Restart()
    {
        bvtest::CloseFrame(hFrame, 3000);
        ASSERT_FALSE(IsWindow(hFrame));
        frame = AssembleMainFrame("BrenvikVelmar", true);
        ASSERT_NE(frame, nullptr);
        bvtest::ShowFrame(frame, 1000, 700);
        hFrame = frame->m_hWnd;
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));
    }
    // the mouse moved to a point of the tab bar, as the user moves it there
    void PointAt(QPoint at)
    {
        QCursor::setPos(frame->TabBar()->GetWidget()->mapToGlobal(at));
        Pump();
    }
    // The user's click on tab i: the mouse goes to the tab first. Where the bar shows the information
    // line instead (a news title came while the mouse was away), the tabs come back as the mouse moves
    // more than 50 pixels into the bar; once they are shown the mouse goes to the tab and clicks there.
    void ClickTab(int i, bool bRight = false, int dx = 0)
    {
        CSwapBar* bar = frame->TabBar();
        const CRect r = bar->TabRect(i);
        const QPoint at((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2);
        PointAt(at);
        if (bar->m_state.bSwapped)
            PointAt(QPoint(std::max(at.x(), 0) + 60, at.y()));
        ASSERT_TRUE(WaitFor([&] { return !bar->m_state.bSwapped; }, 15000)) << "the tabs stay hidden";
        PointAt(at);
        ClickWhere(bar->GetWidget(), at, bRight);
    }
    QPoint m_ptCursor;
    std::string Setup(const char* key) const
    {
        return GetPrivateProfileString("Setup", key, "", ProgramPaths().strCfgFile.c_str());
    }
};

TEST_F(FrameTools, TabsSwitchTheListShowTheChoiceAndAreEditedByRightClick)
{
    CSwapBar* bar = frame->TabBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsWindowVisible());
    // the set the style chose: 上证A股 深证A股 上证指数 上证基金 期货▲ 上海期货 and one empty tab
    ASSERT_EQ(bar->Tabs().size(), 7u);
    EXPECT_EQ(bar->Tabs()[4].strText, "期货▲");
    // a news title comes while the mouse is away from the bar, as one may at any moment of a slow run:
    // the bar shows it in place of the tabs until the mouse comes
    station.PushNews(1);
    ASSERT_TRUE(WaitFor([&] { return bar->m_state.bSwapped; }, 15000));
    // each tab opens its block's list and shows selected
    const DWORD blocks[] = {1, 3, 10, 12};
    for (int i = 0; i < 4; ++i) {
        ClickTab(i);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == blocks[i]; }, 15000))
            << "tab " << i << " block " << (Page() ? Page()->m_dwCategoryId : 0) << " sel " << bar->Selected();
        EXPECT_EQ(bar->Selected(), i);
    }
    EXPECT_TRUE(bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tab_bar_selected")));
    EXPECT_TRUE(bvtest::renderToPng(Window(), bvtest::screenFile("frame_with_tab_bar")));
    // Esc goes back a list at a time, and the mark goes with the list shown
    for (int i = 2; i >= 0; --i) {
        ASSERT_NE(Page(), nullptr);
        bvtest::typeKey(Page()->GetWidget(), Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == blocks[i]; }, 15000))
            << "back to " << blocks[i] << " shows " << (Page() ? Page()->m_dwCategoryId : 0);
        EXPECT_EQ(bar->Selected(), i);
    }
    EXPECT_TRUE(bvtest::renderToPng(bar->GetWidget(), bvtest::screenFile("tab_bar_after_esc")));

    // the submenu tab: its left half opens the submenu's first list, its right half pops the
    // submenu up and opens what is chosen there
    ClickTab(4, false, -bar->TabRect(4).Width() / 4);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == 20; }, 15000));
    const DWORD dce = MenuSet().BlockIdToMenuId(21, nullptr);
    PushMenuAnswer(dce);
    ClickTab(4, false, bar->TabRect(4).Width() / 4);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == 21; }, 15000));

    // right click › 修改: the editor picks 深证基金 from 行情报价 and names the tab
    const UINT szFund = MenuSet().BlockIdToMenuId(13, nullptr);
    bool edited = false;
    PushMenuAnswer(ID_TAB_EDIT);
    PushDialogHandler([&](CDialog& d) {
        auto& e = dynamic_cast<CTabEditDlg&>(d);
        EXPECT_EQ(std::string(e.GetDlgItemText(IDC_TAB_NAME).c_str()), "深证A股");
        // the dialog's own menu bar holds the frame's three quote menus; 行情报价 › 深证基金 is the pick
        auto* menuBar = e.GetWidget()->findChild<QMenuBar*>();
        ASSERT_NE(menuBar, nullptr);
        QStringList titles;
        QMenu* quotes = nullptr;
        for (QAction* a : menuBar->actions()) {
            titles << a->text();
            if (a->text() == QStringLiteral("行情报价"))
                quotes = a->menu();
        }
        EXPECT_EQ(titles, (QStringList{"财经信息", "行情报价", "沪深排行"}));
        ASSERT_NE(quotes, nullptr);
        EXPECT_TRUE(bvtest::renderToPng(e.GetWidget(), bvtest::screenFile("tab_edit_dialog_menu_bar")));
        std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            emit m->aboutToShow(); // the items are filled as the menu opens
            for (QAction* a : m->actions()) {
                if (a->text() == QStringLiteral("深证基金") && !a->menu())
                    return a;
                if (a->menu())
                    if (QAction* in = find(a->menu()))
                        return in;
            }
            return nullptr;
        };
        QAction* fund = find(quotes);
        ASSERT_NE(fund, nullptr);
        fund->trigger();
        ASSERT_TRUE(WaitFor([&] { return std::string(e.GetDlgItemText(IDC_TAB_ITEM_TEXT).c_str()) == "深证基金"; }));
        EXPECT_EQ(e.m_dwPicked, MenuSet().MenuIdToBlockId(szFund));
        e.SetDlgItemText(IDC_TAB_NAME, "深基金");
        EXPECT_TRUE(bvtest::renderToPng(e.GetWidget(), bvtest::screenFile("tab_edit_dialog")));
        edited = true;
        ClickControl(e, IDOK);
    });
    ClickTab(1, true);
    ASSERT_TRUE(edited);
    ASSERT_EQ(bar->Tabs()[1].strText, "深基金");
    EXPECT_EQ(bar->Tabs()[1].dwItem, 13u);
    ClickTab(1);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == 13; }, 15000));

    // right click › 删除 and › 插入
    PushMenuAnswer(ID_TAB_DELETE);
    ClickTab(0, true);
    EXPECT_EQ(bar->Tabs().size(), 6u);
    EXPECT_EQ(bar->Tabs()[0].strText, "深基金");
    PushMenuAnswer(ID_TAB_INSERT);
    ClickTab(0, true);
    ASSERT_EQ(bar->Tabs().size(), 7u);
    EXPECT_EQ(bar->Tabs()[0].dwItem, 0u);

    // the last, empty tab opens the editor; given an item it gets an empty tab after it
    PushDialogHandler([&](CDialog& d) {
        auto& e = dynamic_cast<CTabEditDlg&>(d);
        e.PickCommand(MenuSet().BlockIdToMenuId(11, nullptr));
        ClickControl(e, IDOK);
    });
    ClickTab(6);
    ASSERT_EQ(bar->Tabs().size(), 8u);
    EXPECT_EQ(bar->Tabs()[6].strText, "深证指数");
    EXPECT_EQ(bar->Tabs()[7].dwItem, 0u);

    // 设置 › 选项卡 hides the bar and says so in the menu; both survive a restart
    const std::vector<TabEntry> tabs = bar->Tabs();
    Choose("设置", "选项卡");
    EXPECT_FALSE(bar->IsWindowVisible());
    EXPECT_FALSE(MenuItem("设置", "选项卡")->isChecked());
    Restart();
    EXPECT_EQ(frame->TabBar()->Tabs(), tabs);
    EXPECT_FALSE(frame->TabBar()->IsWindowVisible());
    Choose("设置", "选项卡");
    EXPECT_TRUE(frame->TabBar()->IsWindowVisible());
    EXPECT_EQ(Setup("VmTab"), "1");
}

TEST_F(FrameTools, SettingsDialogsApplyAndSurviveARestart)
{
    // 证券或期货风格: the futures style replaces the tabs by the futures set; the same style again changes nothing
    PushDialogHandler([&](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_STYLE_FUTURES));
        ClickControl(d, IDC_STYLE_SPLIT);
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("style_dialog")));
        ClickControl(d, IDOK);
    });
    Choose("设置", "证券或期货风格");
    ASSERT_FALSE(frame->TabBar()->Tabs().empty());
    EXPECT_EQ(frame->TabBar()->Tabs()[0].strText, "上海期货");
    EXPECT_EQ(GetPrivateProfileString("System", "Tab", "", ProgramPaths().strBlkAttrCfg.c_str()), "0");

    // 报价/列表间隔设置: out of range is refused with the range message and nothing stored
    PushPromptAnswer(IDOK);
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_ROW_SPACE, "21");
        ClickControl(d, IDOK);
        EXPECT_FALSE(GetPromptLog().empty());
        d.SetDlgItemText(IDC_ROW_SPACE, "4");
        d.SetDlgItemText(IDC_COL_SPACE, "12");
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("rowcol_space_dialog")));
        ClickControl(d, IDOK);
    });
    Choose("设置", "报价/列表间隔设置");
    EXPECT_EQ(Setup("行间隔"), "4");
    EXPECT_EQ(Setup("ColSpace"), "12");
    EXPECT_EQ(PageDisplay().nRowSpace, 4);

    // 报价表最大行数设置: 100 is ignored, 40 taken
    for (const char* v : {"100", "40"})
        PushDialogHandler([v](CDialog& d) {
            d.SetDlgItemText(IDC_MAX_ROWS, v);
            if (std::string(v) == "40") {
                EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("max_rows_dialog")));
            }
            ClickControl(d, IDOK);
        });
    Choose("设置", "报价表最大行数设置");
    EXPECT_EQ(frame->Settings().nMaxRows, 33);
    Choose("设置", "报价表最大行数设置");
    EXPECT_EQ(frame->Settings().nMaxRows, 40);
    EXPECT_EQ(Setup("最大行数"), "40");

    // 自定义周期设置: 1 minute is refused; 1439 taken, the spin steps the days
    ClearPrompts();
    PushPromptAnswer(IDOK);
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_CUSTOM_MINUTES, "1");
        ClickControl(d, IDOK);
        EXPECT_EQ(GetPromptLog().size(), 1u);
        d.SetDlgItemText(IDC_CUSTOM_MINUTES, "1439");
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_CUSTOM_DAYS + 100));
        ASSERT_NE(spin, nullptr);
        spin->Step(1);
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("custom_period_dialog")));
        ClickControl(d, IDOK);
    });
    Choose("设置", "自定义周期设置");
    EXPECT_EQ(frame->Settings().anPeriodFlex[0], 1439);
    EXPECT_EQ(frame->Settings().anPeriodFlex[1], 16);
    EXPECT_EQ(Setup("PeriodFlex"), "1439 16 30");

    // 关于: the client's version and the station's minimum with the contract count
    PushDialogHandler([&](CDialog& d) {
        EXPECT_EQ(std::string(d.GetDlgItemText(IDC_ABOUT_VERSION).c_str()), "版本 4.15");
        EXPECT_EQ(std::string(d.GetDlgItemText(IDC_ABOUT_MINIMUM).c_str()),
                  "最低版本要求:4.15, QhCnt=" + std::to_string(Securities().nQhCount));
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("about_dialog")));
        ClickControl(d, IDOK);
    });
    Choose("帮助", "关于");

    // 启用闪电手 shows the quick-order bar; an order without lots is refused with a word
    Choose("交易", "启用闪电手");
    CQuickOrderBar* qo = frame->QuickOrderBar();
    ASSERT_TRUE(qo->IsWindowVisible());
    ClearPrompts();
    PushPromptAnswer(IDOK);
    ClickControl(*qo, IDC_QOB_FIRST);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "请先输入下单手数!");
    EXPECT_TRUE(bvtest::renderToPng(Window(), bvtest::screenFile("frame_quick_order_bar")));

    Restart();
    EXPECT_EQ(frame->TabBar()->Tabs()[0].strText, "上海期货");
    EXPECT_EQ(frame->Settings().nRowSpace, 4);
    EXPECT_EQ(frame->Settings().nColSpace, 12);
    EXPECT_EQ(frame->Settings().nMaxRows, 40);
    EXPECT_EQ(PageDisplay().nMaxRows, 40);
    EXPECT_EQ(frame->Settings().anPeriodFlex[0], 1439);
    EXPECT_TRUE(frame->QuickOrderBar()->IsWindowVisible());
}

TEST_F(FrameTools, SystemMessagesTakeTurnsInThreeWindows)
{
    frame->ShowSystemMessage("一", "", 0);
    frame->ShowSystemMessage("二", "", 0);
    frame->ShowSystemMessage("三", "", 0);
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(frame->SystemMessageWindow(i), nullptr) << i;
        texts.push_back(frame->SystemMessageWindow(i)->Text());
        EXPECT_EQ(frame->SystemMessageWindow(i)->Title(), "系统消息");
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"一", "三", "二"}));
    // the same text again changes nothing; a fourth replaces the oldest
    frame->ShowSystemMessage("三", "", 0);
    frame->ShowSystemMessage("四", "", 0);
    int four = 0, three = 0;
    for (int i = 0; i < 3; ++i) {
        four += frame->SystemMessageWindow(i)->Text() == "四";
        three += frame->SystemMessageWindow(i)->Text() == "三";
    }
    EXPECT_EQ(four, 1);
    EXPECT_EQ(three, 1) << "the newest window stays";
    EXPECT_EQ(frame->SystemMessageWindow()->Text(), "四");
}

// A system message opens at the size of its text: one line gives a box around that line, more lines a
// taller box and a longer line a wider one, up to a largest size past which long lines wrap and the
// text scrolls.
TEST_F(FrameTools, ASystemMessageBoxIsSizedToItsText)
{
    struct Shown {
        QSize box;
        int lines = 0; // lines laid out (wrapped ones counted)
        int lineH = 0; // one line's height
        int viewH = 0; // room for the text
        bool vScroll = false, hScroll = false;
    };
    auto show = [&](const std::string& text, const char* shot) {
        frame->ShowSystemMessage(text, "", 0);
        CMessageBoxDlg* d = frame->SystemMessageWindow();
        Shown out;
        if (!d || d->Text() != text) {
            ADD_FAILURE() << "no box for " << shot;
            return out;
        }
        QCoreApplication::processEvents();
        auto* e = qobject_cast<QPlainTextEdit*>(d->GetDlgItem(IDC_MESSAGE_TEXT)->GetWidget());
        if (!e) {
            ADD_FAILURE() << "no text in " << shot;
            return out;
        }
        out.box = d->GetWidget()->size();
        for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next())
            out.lines += b.layout() ? b.layout()->lineCount() : 0;
        out.lineH = QFontMetrics(e->font()).lineSpacing();
        out.viewH = e->viewport()->height();
        out.vScroll = e->verticalScrollBar()->isVisibleTo(e);
        out.hScroll = e->horizontalScrollBar()->isVisibleTo(e);
        EXPECT_TRUE(bvtest::renderToPng(d->GetWidget(), bvtest::screenFile(shot)));
        return out;
    };
    std::string many;
    for (int i = 1; i <= 12; ++i)
        many += "第" + std::to_string(i) + "行：合约的本地日线数据已在收盘后更新完毕\n";
    std::string endless;
    for (int i = 1; i <= 300; ++i)
        endless += "第" + std::to_string(i) + "行\n";
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "很长的一行消息 ";

    const Shown one = show("合约m2509没有本地日线数据", "system_message_one_line");
    EXPECT_EQ(one.lines, 1);
    EXPECT_FALSE(one.vScroll);
    EXPECT_LT(one.viewH, 3 * one.lineH) << "empty room around the one line";

    const Shown twelve = show(many, "system_message_twelve_lines");
    EXPECT_EQ(twelve.lines, 13); // the line after the last line end too
    EXPECT_FALSE(twelve.vScroll);
    EXPECT_FALSE(twelve.hScroll);
    EXPECT_GT(twelve.box.height(), one.box.height());
    EXPECT_LT(twelve.viewH, 15 * twelve.lineH);
    EXPECT_GT(twelve.box.width(), one.box.width()) << "the longer lines widen the box";

    const Shown scrolled = show(endless, "system_message_scrolls");
    EXPECT_TRUE(scrolled.vScroll) << "three hundred lines are more than the largest box holds";
    EXPECT_LT(scrolled.box.height(), 300 * scrolled.lineH / 2);

    const Shown wrapped = show(wide, "system_message_wraps");
    EXPECT_GT(wrapped.lines, 1);
    EXPECT_FALSE(wrapped.hScroll);
    EXPECT_FALSE(wrapped.vScroll);
    EXPECT_GT(wrapped.box.width(), twelve.box.width()) << "a long line widens the box as far as it goes";
}

TEST_F(FrameTools, ACodeTypedOnTheNewsPageOpensTheSecurity)
{
    ASSERT_TRUE(WaitFor([] { return NewsData().store.Count() > 0; }, 5000));
    frame->SendMessage(WM_COMMAND, ID_NEWS_ALL, 0);
    auto* news = dynamic_cast<CNewsPageView*>(frame->GetActiveView());
    ASSERT_NE(news, nullptr);
    ASSERT_GT(news->Grid().GetRowCount(), news->Grid().GetFixedRowCount());
    // the user clicks a title, then types a code where the keys go and presses Enter
    Window()->activateWindow();
    QWidget* grid = news->Grid().GetWidget();
    ClickWhere(grid, QPoint(grid->width() / 2, 40));
    grid->setFocus(Qt::MouseFocusReason);
    Pump();
    FrameInfoView()->ShowWindow(SW_HIDE);
    const std::string code = std::string(reinterpret_cast<const char*>(Securities().pStockCode[3].abKey + 1), 6);
    for (char c : code) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        bvtest::typeKey(target, c, QString(QChar(c)));
        Pump();
    }
    ASSERT_TRUE(WaitFor([&] { return FrameCodeInput()->TypedText() == code; }, 15000)) << FrameCodeInput()->TypedText();
    bvtest::typeKey(QApplication::focusWidget(), Qt::Key_Return);
    Pump();
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() != news; }, 15000)) << "Enter stayed on the news page";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetViewRecord(frame->GetActiveView()).abKey + 1), 6), code);
    EXPECT_FALSE(FrameInfoView()->IsWindowVisible()) << "the news text opened instead of the security";
}

// A news page chosen from the menu takes the keyboard: Down walks its titles and Enter opens the
// title the walk came to, without a click into the list first.
TEST_F(FrameTools, TheNewsPageChosenFromTheMenuTakesTheKeys)
{
    ASSERT_TRUE(WaitFor([] { return NewsData().store.Count() > 2; }, 5000));
    Window()->activateWindow();
    frame->GetActiveView()->SetFocus();
    Pump();
    frame->SendMessage(WM_COMMAND, ID_NEWS_ALL, 0);
    Pump();
    auto* news = dynamic_cast<CNewsPageView*>(frame->GetActiveView());
    ASSERT_NE(news, nullptr);
    ASSERT_GT(news->Grid().GetRowCount(), news->Grid().GetFixedRowCount() + 1);
    FrameInfoView()->ShowWindow(SW_HIDE);
    QWidget* target = QApplication::focusWidget();
    ASSERT_EQ(target, news->Grid().GetWidget()) << "the keys go elsewhere";
    const int first = news->Grid().GetFocusRow();
    bvtest::typeKey(target, Qt::Key_Down);
    Pump();
    ASSERT_EQ(news->Grid().GetFocusRow(), first + 1);
    bvtest::typeKey(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return FrameInfoView()->IsWindowVisible(); }, 15000)) << "Enter opened no text";
}

// The newest title the station announces shows on the tab bar's information line while the mouse is
// away from the bar; the line's 资讯 button, clicked where it is, opens that title's text.
TEST_F(FrameTools, TheNewestTitleShowsOnTheTabBarAndItsButtonOpensItsText)
{
    CSwapBar* bar = frame->TabBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsWindowVisible());
    const DWORD before = NewsData().dwLatestNewsId;
    station.PushNews(1);
    ASSERT_TRUE(WaitFor([&] { return NewsData().dwLatestNewsId != before && NewsData().dwLatestNewsId != 0; }, 5000));
    ASSERT_FALSE(NewsData().strLatestNews.empty());
    ASSERT_TRUE(
        WaitFor([&] { return bar->m_state.bSwapped && bar->m_state.strShown == NewsData().strLatestNews; }, 5000))
        << bar->m_state.strShown;
    EXPECT_TRUE(bvtest::renderToPng(Window(), bvtest::screenFile("tab_bar_news_line")));
    FrameInfoView()->ShowWindow(SW_HIDE);
    const CPoint at = bar->NewsButtonRect().CenterPoint();
    PointAt(QPoint(at.x, at.y));
    ASSERT_TRUE(bar->m_state.bSwapped) << "the line went as the mouse came to its button";
    ClickWhere(bar->GetWidget(), QPoint(at.x, at.y));
    ASSERT_TRUE(WaitFor([] { return FrameInfoView()->IsWindowVisible(); }, 5000));
    EXPECT_NE(std::string(FrameInfoView()->GetWindowText().c_str()).find(NewsData().strLatestNews), std::string::npos)
        << FrameInfoView()->GetWindowText().c_str();
}

TEST_F(FrameTools, AnAlertFiresOncePerCrossingWithARowAndABeep)
{
    // a futures contract whose price the station sets, pushed as the station pushes
    const int c = 0;
    const std::string code = FieldToUtf8(Securities().pQhCode[c].szName, 8);
    BYTE key9[9];
    std::memcpy(key9, Securities().pQhCode[c].abKey, 7);
    const int16_t index = c;
    std::memcpy(key9 + 7, &index, 2);
    int16_t decimals = 0;
    const int divisor = GetKeyExchangeInfo(key9, &decimals, nullptr);
    ASSERT_GT(divisor, 0);
    const LONG base = station.Market().Contracts()[c].q.nLast;
    const LONG up = base + 10 * divisor, down = base - 10 * divisor;
    auto push = [&](LONG last) {
        station.Market().SetContractLast(c, last);
        station.SendPacket(station.Market().BuildPush({}, {}, {c}, {true}, static_cast<DWORD>(ClockNow())));
        ASSERT_TRUE(WaitFor([&] { return Securities().pQhHq[c].Slot(8) == static_cast<DWORD>(last); }, 15000));
        Pump();
    };
    push(base);

    // 功能 › 预警设置, 添加品种 shows the wizard beside the dialog; the contract is taken as the
    // wizard's choice hands it over (typing a code into the wizard is the watched products' road)
    Choose("功能", "预警设置");
    CAlertSetDlg* dlg = frame->Alerts().AlertSettings();
    ASSERT_NE(dlg, nullptr);
    const std::size_t before = dlg->m_aList.size();
    ClickControl(*dlg, IDC_ALERT_ADD);
    CCodeInputDlg* wiz = FrameCodeInput();
    ASSERT_TRUE(wiz->IsWindowVisible());
    wiz->m_dwChosen = 0x20000 + static_cast<DWORD>(c);
    dlg->SendMessage(WM_COMMAND, ID_WIZARD_CHOICE, 0);
    ASSERT_EQ(dlg->m_aList.size(), before + 1) << "the contract was not added";
    EXPECT_EQ(std::memcmp(dlg->m_aList.back().abKey, Securities().pQhCode[c].abKey, 7), 0);

    // 预警价格: up and down prices typed in the price dialog
    auto text = [&](LONG v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v) / divisor);
        return std::string(buf);
    };
    PushDialogHandler([&](CDialog& d) {
        d.SetDlgItemText(IDC_ALERT_UP, text(up).c_str());
        d.SetDlgItemText(IDC_ALERT_DOWN, text(down).c_str());
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("price_alert_dialog")));
        ClickControl(d, IDOK);
    });
    ClickControl(*dlg, IDC_ALERT_PRICE);
    EXPECT_EQ(LONG{dlg->m_aList.back().nUp}, up);
    EXPECT_EQ(LONG{dlg->m_aList.back().nDown}, down);
    EXPECT_TRUE(bvtest::renderToPng(dlg->GetWidget(), bvtest::screenFile("alert_settings_dialog")));
    // 确认 with the switch off asks to turn it on
    ClearPrompts();
    PushPromptAnswer(IDOK);
    ClickControl(*dlg, IDOK);
    Pump(10);
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "预警开关未打开, 打开吗?");
    ASSERT_TRUE(frame->Settings().bAlertOn);
    EXPECT_TRUE(MenuItem("功能", "预警开关")->isChecked());
    EXPECT_EQ(frame->Alerts().AlertSettings(), nullptr) << "the closed dialog goes";

    CAlertListDlg* list = frame->Alerts().AlertList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsWindowVisible());
    const int beeps = BeepCount();
    // crossing up: one row and one beep; staying above: nothing more
    push(up + divisor);
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 1; }, 15000));
    EXPECT_TRUE(list->IsWindowVisible());
    ASSERT_TRUE(WaitFor([&] { return BeepCount() == beeps + 1; }, 15000));
    push(up + 2 * divisor);
    push(up);
    EXPECT_EQ(list->RowCount(), 1);
    // back below and up again: a second row; down through the down price: a third
    push(base);
    EXPECT_EQ(list->RowCount(), 1);
    push(up);
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 2; }, 15000));
    push(down);
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 3; }, 15000));
    push(down - divisor);
    EXPECT_EQ(list->RowCount(), 3);
    ASSERT_TRUE(WaitFor([&] { return BeepCount() == beeps + 3; }, 15000));
    auto* rows = dynamic_cast<CListCtrl*>(list->GetDlgItem(IDC_ALERT_ROWS));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(std::string(rows->GetItemText(0, 1).c_str()), "价位上破");
    EXPECT_EQ(std::string(rows->GetItemText(2, 1).c_str()), "价位下破");
    EXPECT_EQ(std::string(rows->GetItemText(2, 3).c_str()), text(down));
    // each column is headed with what it holds
    auto* view = dynamic_cast<QAbstractItemView*>(rows->GetWidget());
    ASSERT_NE(view, nullptr);
    QStringList heads;
    for (int i = 0; i < 5; ++i)
        heads << view->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(heads.join('|').toStdString(), "名称|预警|时间|最新价|现手");
    list->MoveWindow(40, 40, 420, 220);
    EXPECT_TRUE(bvtest::renderToPng(list->GetWidget(), bvtest::screenFile("alert_list")));

    // the switch off hides the list; the file is written by a new file at exit and read back
    Choose("功能", "预警开关");
    EXPECT_FALSE(list->IsWindowVisible());
    Restart();
    ASSERT_FALSE(PriceAlerts().aAlerts.empty());
    EXPECT_EQ(std::memcmp(PriceAlerts().aAlerts.back().abKey, Securities().pQhCode[c].abKey, 7), 0);
    EXPECT_EQ(LONG{PriceAlerts().aAlerts.back().nUp}, up);
    EXPECT_EQ(DWORD{PriceAlerts().aAlerts.back().dwState}, 0u);
    EXPECT_FALSE(frame->Settings().bAlertOn);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir.file("PredictAlert.dat"), bytes));
    EXPECT_EQ(bytes.size() % sizeof(PriceAlertRec), 0u);
}

// a click on line i of a dialog's list control, where the line is shown
void ClickListLine(CWnd& dlg, int id, int i)
{
    auto* view = dynamic_cast<QAbstractItemView*>(dlg.GetDlgItem(id)->GetWidget());
    ASSERT_NE(view, nullptr);
    view->scrollTo(view->model()->index(i, 0));
    ClickWhere(view->viewport(), view->visualRect(view->model()->index(i, 0)).center());
}

std::vector<std::string> ListColumn(CWnd& dlg, int id, int col)
{
    std::vector<std::string> v;
    auto* l = dynamic_cast<CListCtrl*>(dlg.GetDlgItem(id));
    for (int i = 0; l && i < l->GetItemCount(); ++i)
        v.emplace_back(l->GetItemText(i, col).c_str());
    return v;
}

// 预警设置 opened again on the same page keeps one row for the page's security: confirmed twice, the
// list holds it once, and the reopened dialog selects its row.
TEST_F(FrameTools, ReopeningTheAlertSettingsKeepsOneRowForThePagesSecurity)
{
    auto* page = dynamic_cast<CBasePageView*>(frame->GetActiveView());
    ASSERT_NE(page, nullptr);
    const STOCKCODE* current = page->GetCurrentStock();
    ASSERT_NE(current, nullptr);
    auto held = [&] {
        return std::count_if(PriceAlerts().aAlerts.begin(), PriceAlerts().aAlerts.end(),
                             [&](const PriceAlertRec& a) { return std::memcmp(a.abKey, current->abKey, 7) == 0; });
    };
    for (int round = 0; round < 3; ++round) {
        Choose("功能", "预警设置");
        CAlertSetDlg* dlg = frame->Alerts().AlertSettings();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dlg->IsWindowVisible());
        const std::vector<std::string> codes = ListColumn(*dlg, IDC_ALERT_SET_ROWS, 0);
        EXPECT_EQ(codes.size(), 1u) << "opening " << round;
        CListCtrl* rows = dynamic_cast<CListCtrl*>(dlg->GetDlgItem(IDC_ALERT_SET_ROWS));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->GetNextItem(-1, LVNI_SELECTED), 0) << "opening " << round;
        ClickControl(*dlg, IDOK);
        Pump();
        EXPECT_EQ(held(), 1) << "confirmed " << round;
    }
}

TEST_F(FrameTools, AnAlertOfASecurityNoLongerListedIsShownEditedAndDeletedWithTheOthers)
{
    // the stored list: an expired contract first, then a listed one
    PriceAlertRec gone{}, listed{};
    std::memcpy(gone.abKey, Securities().pQhCode[0].abKey, 7);
    std::memcpy(gone.abKey + 1, "ZZ9901", 6);
    gone.nUp = 12345;
    gone.nDown = 678;
    std::memcpy(listed.abKey, Securities().pQhCode[1].abKey, 7);
    listed.nIndex = 1;
    listed.nUp = static_cast<int32_t>(station.Market().Contracts()[1].q.nLast) * 2;
    std::string bytes(2 * sizeof(PriceAlertRec), '\0');
    std::memcpy(&bytes[0], &gone, sizeof gone);
    std::memcpy(&bytes[sizeof gone], &listed, sizeof listed);
    ASSERT_TRUE(WriteFileAtomic(dir.file("PredictAlert.dat"), bytes));
    Restart();
    ASSERT_EQ(PriceAlerts().aAlerts.size(), 2u);

    Choose("功能", "预警设置");
    CAlertSetDlg* dlg = frame->Alerts().AlertSettings();
    ASSERT_NE(dlg, nullptr);
    // every record has its line (the dialog adds the page's security after them)
    std::vector<std::string> codes = ListColumn(*dlg, IDC_ALERT_SET_ROWS, 0);
    ASSERT_EQ(codes.size(), dlg->m_aList.size());
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], "ZZ9901");
    EXPECT_EQ(ListColumn(*dlg, IDC_ALERT_SET_ROWS, 1)[0], "(已下市)");
    EXPECT_EQ(codes[1], FieldToUtf8(reinterpret_cast<const char*>(Securities().pQhCode[1].abKey + 1), 6));
    // one added now shows too
    ClickControl(*dlg, IDC_ALERT_ADD);
    FrameCodeInput()->m_dwChosen = 0x20000 + 2;
    dlg->SendMessage(WM_COMMAND, ID_WIZARD_CHOICE, 0);
    codes = ListColumn(*dlg, IDC_ALERT_SET_ROWS, 0);
    ASSERT_EQ(codes.size(), dlg->m_aList.size());
    EXPECT_EQ(codes.back(), FieldToUtf8(reinterpret_cast<const char*>(Securities().pQhCode[2].abKey + 1), 6));
    EXPECT_TRUE(bvtest::renderToPng(dlg->GetWidget(), bvtest::screenFile("alert_settings_unlisted")));

    // its prices open in the price dialog as stored, and OK keeps them
    ClickListLine(*dlg, IDC_ALERT_SET_ROWS, 0);
    std::string shownUp, caption;
    PushDialogHandler([&](CDialog& d) {
        shownUp = d.GetDlgItemText(IDC_ALERT_UP).c_str();
        caption = d.GetWindowText().c_str();
        ClickControl(d, IDOK);
    });
    ClickControl(*dlg, IDC_ALERT_PRICE);
    EXPECT_EQ(shownUp, "12345");
    EXPECT_NE(caption.find("ZZ9901"), std::string::npos) << caption;
    EXPECT_EQ(int32_t{dlg->m_aList[0].nUp}, 12345);
    EXPECT_EQ(int32_t{dlg->m_aList[0].nDown}, 678);
    // and it is deleted like any other
    ClickListLine(*dlg, IDC_ALERT_SET_ROWS, 0);
    ClickControl(*dlg, IDC_ALERT_DELETE);
    codes = ListColumn(*dlg, IDC_ALERT_SET_ROWS, 0);
    ASSERT_EQ(codes.size(), dlg->m_aList.size());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "ZZ9901"), 0);
    ClearPrompts();
    PushPromptAnswer(IDCANCEL); // the switch stays off
    ClickControl(*dlg, IDOK);
    Pump();
    ASSERT_GE(PriceAlerts().aAlerts.size(), 2u);
    EXPECT_EQ(std::memcmp(PriceAlerts().aAlerts[0].abKey, listed.abKey, 7), 0);
    EXPECT_EQ(std::memcmp(PriceAlerts().aAlerts.back().abKey, Securities().pQhCode[2].abKey, 7), 0);
}

TEST_F(FrameTools, ConfirmingTheAlertSettingsDoesNotFireAgainAnAlertThatFiredWhileTheyWereOpen)
{
    const int c = 0;
    BYTE key9[9];
    std::memcpy(key9, Securities().pQhCode[c].abKey, 7);
    const int16_t index = c;
    std::memcpy(key9 + 7, &index, 2);
    const int divisor = GetKeyExchangeInfo(key9, nullptr, nullptr);
    const LONG base = station.Market().Contracts()[c].q.nLast;
    const LONG up = base + 10 * divisor;
    auto push = [&](LONG last) {
        station.Market().SetContractLast(c, last);
        station.SendPacket(station.Market().BuildPush({}, {}, {c}, {true}, static_cast<DWORD>(ClockNow())));
        ASSERT_TRUE(WaitFor([&] { return Securities().pQhHq[c].Slot(8) == static_cast<DWORD>(last); }, 15000));
        Pump();
    };
    // the stored alert, the switch on
    PriceAlertRec a{};
    std::memcpy(a.abKey, Securities().pQhCode[c].abKey, 7);
    a.nUp = static_cast<int32_t>(up);
    std::string bytes(sizeof a, '\0');
    std::memcpy(&bytes[0], &a, sizeof a);
    ASSERT_TRUE(WriteFileAtomic(dir.file("PredictAlert.dat"), bytes));
    Restart();
    Choose("功能", "预警开关");
    ASSERT_TRUE(frame->Settings().bAlertOn);
    push(base);
    CAlertListDlg* list = frame->Alerts().AlertList();
    ASSERT_NE(list, nullptr);

    // the settings open, the price crosses: one row
    Choose("功能", "预警设置");
    CAlertSetDlg* dlg = frame->Alerts().AlertSettings();
    ASSERT_NE(dlg, nullptr);
    push(up);
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 1; }, 15000));
    // another contract added, confirmed: the price staying above fires nothing more
    ClickControl(*dlg, IDC_ALERT_ADD);
    FrameCodeInput()->m_dwChosen = 0x20000 + 1;
    dlg->SendMessage(WM_COMMAND, ID_WIZARD_CHOICE, 0);
    ClickControl(*dlg, IDOK);
    Pump(10);
    ASSERT_EQ(frame->Alerts().AlertSettings(), nullptr);
    push(up + divisor);
    bvtest::Settle();
    EXPECT_EQ(list->RowCount(), 1) << "the alert fired again";
    // back below and up again fires as before
    push(base);
    push(up);
    EXPECT_TRUE(WaitFor([&] { return list->RowCount() == 2; }, 15000));
}

TEST_F(FrameTools, TheTradeMenusExternalProgramsStartWhereTheirCommandLinesSay)
{
    // the user's folders in the test's own directory
    const std::filesystem::path home = dir.path() / "home";
    const std::string out = (dir.path() / "ran").string();
    std::filesystem::create_directories(out);
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / ".local/share").string()));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((dir.path() / "common").string()));
    // each program notes the folder it runs in
    auto program = [&](const std::filesystem::path& at, const std::string& note) {
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at) << "#!/bin/sh\npwd > '" << out << "/" << note << "'\n";
        std::filesystem::permissions(at, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    };
    program(home / "Desktop" / "desk.exe", "desk");
    program(dir.path() / "common" / "applications" / "tool.exe", "tool");
    const std::filesystem::path own = dir.path() / "prog dir" / "run.exe";
    program(own, "run");
    std::string winOwn = own.string();
    std::replace(winOwn.begin(), winOwn.end(), '/', '\\');
    const std::string menu = dir.file("MenuTrade.Cfg");
    const std::pair<const char*, std::string> items[] = {{"短", "x"},
                                                         {"桌面", "%DeskTop%\\desk.exe"},
                                                         {"程序组", "%Programs%\\tool.exe"},
                                                         {"直接", winOwn},
                                                         {"没有", "/nowhere/none.exe"}};
    for (const auto& [name, line] : items)
        WritePrivateProfileString("交易", name, line, menu);
    Restart();

    auto ran = [&](const char* note) {
        std::string text;
        return WaitFor([&] { return ReadFileBytes(out + "/" + note, text) && !text.empty(); }, 10000) ? text
                                                                                                      : std::string();
    };
    ClearPrompts();
    Choose("交易", "短");
    EXPECT_TRUE(GetPromptLog().empty()) << "a one-character command line is tried";
    Choose("交易", "桌面");
    EXPECT_FALSE(ran("desk").empty()) << "not found in the desktop folder";
    Choose("交易", "程序组");
    EXPECT_FALSE(ran("tool").empty()) << "not found among the programs of every user";
    Choose("交易", "直接");
    EXPECT_EQ(ran("run"), std::filesystem::canonical(own.parent_path()).string() + "\n") << "not run in its own folder";
    EXPECT_TRUE(GetPromptLog().empty());
    Choose("交易", "没有");
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(std::string(GetPromptLog().back().text.c_str()), "没有 未安装!");
}

TEST_F(FrameTools, WatchedProductsChangeTheStatusBarAndSurviveARestart)
{
    // 功能 › 关注品种设置: the third product becomes a stock typed into the wizard
    Choose("功能", "关注品种设置");
    CWatchSettingDlg* dlg = frame->Alerts().WatchSettings();
    ASSERT_NE(dlg, nullptr);
    ClickControl(*dlg, IDC_WATCH_SLOT_FIRST + 2);
    EXPECT_EQ(dlg->CheckedSlot(), 2);
    const STOCKCODE& rec = Securities().pStockCode[5];
    const std::string code(reinterpret_cast<const char*>(rec.abKey + 1), 6);
    CCodeInputDlg* wiz = FrameCodeInput();
    if (!wiz->IsWindowVisible())
        wiz->ShowWindow(SW_SHOW);
    Type(wiz->m_edit.GetWidget(), code);
    bvtest::typeKey(wiz->m_edit.GetWidget(), Qt::Key_Return);
    Pump();
    EXPECT_EQ(std::string(dlg->GetDlgItemText(IDC_WATCH_CODE_FIRST + 2).c_str()), code);
    dlg->SetDlgItemText(IDC_WATCH_SHORT_FIRST + 2, "关注三");
    EXPECT_TRUE(bvtest::renderToPng(dlg->GetWidget(), bvtest::screenFile("watch_setting_dialog")));
    ClickControl(*dlg, IDOK);
    Pump(10);
    EXPECT_EQ(frame->Alerts().WatchSettings(), nullptr);
    EXPECT_EQ(std::memcmp(StatusBarQuotes().aStatusQuotes[2].abKey, rec.abKey, 7), 0);
    std::string pane;
    ASSERT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), 2, pane));
    EXPECT_NE(pane.find("关注三"), std::string::npos) << pane;
    EXPECT_TRUE(bvtest::renderToPng(Window(), bvtest::screenFile("frame_watched_products")));
    // the subscription asks for the new product
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<int> s = station.SubscribedStocks();
            return std::find(s.begin(), s.end(), 5) != s.end();
        },
        15000));
    Restart();
    EXPECT_EQ(std::memcmp(StatusBarQuotes().aStatusQuotes[2].abKey, rec.abKey, 7), 0);
}

// An HTTP server on loopback that answers every GET with the bytes it holds; the first GET, with
// trickleMs, one byte every trickleMs.
class FileServer {
public:
    explicit FileServer(std::string body, int trickleMs = 0) : m_body(std::move(body))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, trickleMs] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, trickleMs] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    ++m_nGets;
                    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                                             "\r\nConnection: close\r\n\r\n";
                    s->write(head.data(), static_cast<qint64>(head.size()));
                    if (trickleMs > 0 && m_nGets == 1) {
                        auto* t = new QTimer(s);
                        QObject::connect(t, &QTimer::timeout, s, [this, s, sent = std::size_t(0)]() mutable {
                            if (sent < m_body.size())
                                s->write(m_body.data() + sent++, 1);
                        });
                        QObject::connect(s, &QTcpSocket::disconnected, t, &QTimer::stop);
                        t->start(trickleMs);
                        return;
                    }
                    s->write(m_body.data(), static_cast<qint64>(m_body.size()));
                    s->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/VELM.exe"; }
    int Gets() const { return m_nGets; }

private:
    QTcpServer m_server;
    std::string m_body;
    int m_nGets = 0;
};

// the station announces a newer version and the digest of its installer
class UpgradeFrame : public ::testing::Test {
protected:
    void Start(const std::string& served, int trickleMs = 0)
    {
        ClearPrompts();
        dir.copyFrameResources();
        dir.copyResource("TblCol.cfg");
        dir.write("installer.bin", m_strGood);
        sim::StationConfig c;
        c.nPushMs = 0;
        c.nNewsMs = 0;
        c.market.nStocksPerType = 5;
        c.dwServerVersion = 416;
        c.strUpgradeFile = dir.file("installer.bin");
        station = std::make_unique<sim::CSimStation>(c);
        station->AddUser("demo", "demo");
        ASSERT_TRUE(station->Start());
        server = std::make_unique<FileServer>(served, trickleMs);
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station->Port()), "bvterm.ini");
        WritePrivateProfileString("System", "DeltaUpdLink", server->Url(), "bvterm.ini");
        BuildStartupPaths();
        frame = AssembleMainFrame("BrenvikVelmar", true);
        ASSERT_NE(frame, nullptr);
        bvtest::ShowFrame(frame, 900, 600);
        hFrame = frame->m_hWnd;
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 3000);
        ClearPrompts();
        ProgramPaths().strAppTitle = "";
    }
    bool Told(const std::string& part) const
    {
        for (const PromptRecord& r : GetPromptLog())
            if (std::string(r.text.c_str()).find(part) != std::string::npos)
                return true;
        return false;
    }
    void RefusedOnce(const std::string& served, const char* why)
    {
        PushPromptAnswer(IDOK);
        Start(served);
        // the connection starts the download by itself; the box shows while it runs
        ASSERT_TRUE(WaitFor([&] { return server->Gets() == 1; }, 8000));
        ASSERT_TRUE(WaitFor([&] { return Told("升级文件下载失败"); }, 8000));
        EXPECT_TRUE(Told(why));
        EXPECT_FALSE(FileExists(ProgramPaths().strExeFile.c_str()));
        EXPECT_FALSE(FileExists(std::string(ProgramPaths().strExeFile.c_str()) + ".part"));
        EXPECT_EQ(frame->Tools().DownloadState(), 0);
        EXPECT_EQ(frame->Tools().UpgradeBox(), nullptr);
        ClearPrompts();
        Reconnect(2);
        EXPECT_EQ(server->Gets(), 1);
        EXPECT_FALSE(Told("升级文件下载"));
    }
    // the station drops the link: each reconnection logs in again
    void Reconnect(int times)
    {
        for (int i = 0; i < times; ++i) {
            const int logins = station->LoginCount();
            station->DropAll();
            ASSERT_TRUE(
                WaitFor([&] { return station->LoginCount() > logins && frame->Link() && frame->Link()->IsConnected(); },
                        15000));
            // a download the connection started would run now
            EXPECT_EQ(frame->Tools().DownloadState(), 0) << "reconnection " << i;
        }
    }
    bvtest::TempProgramDir dir;
    std::string m_strGood = std::string(5000, 'V') + "installer";
    std::unique_ptr<sim::CSimStation> station;
    std::unique_ptr<FileServer> server;
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
};

// A served installer the check refuses is deleted, and the station's offer at the next connections
// fetches nothing more.
TEST_F(UpgradeFrame, ATamperedInstallerIsRefusedAndNotFetchedAgain)
{
    std::string tampered = m_strGood;
    tampered[100] = 'X';
    RefusedOnce(tampered, "校验失败");
}

TEST_F(UpgradeFrame, AnInstallerLongerThanAnnouncedIsStoppedAndNotFetchedAgain)
{
    RefusedOnce(m_strGood + std::string(200000, 'V'), "文件超过预告长度");
}

// An installer that comes a byte at a time, never stalling, is given up once the whole transfer has
// taken longer than its announced size allows at the minimum rate; 软件升级 then fetches it again.
TEST_F(UpgradeFrame, ATricklingInstallerIsGivenUpAndTheUpgradeCanBeChosenAgain)
{
    struct Restore {
        CHttpGet::Limits before = CHttpGet::DefaultLimits();
        ~Restore() { CHttpGet::SetDefaultLimits(before); }
    } restore;
    // 5009 bytes at 2000 a second and half a second more: 3 s; a byte every 20 ms would take 100 s
    CHttpGet::SetDefaultLimits({5000, 2000, 500});
    PushPromptAnswer(IDOK);
    Start(m_strGood, 20);
    ASSERT_TRUE(WaitFor([&] { return Told("升级文件下载失败"); }, 20000));
    EXPECT_TRUE(Told("下载太慢"));
    EXPECT_EQ(frame->Tools().DownloadState(), 0);
    EXPECT_EQ(frame->Tools().UpgradeBox(), nullptr);
    EXPECT_FALSE(FileExists(std::string(ProgramPaths().strExeFile.c_str()) + ".part"));
    ClearPrompts();
    PushPromptAnswer(IDOK);
    frame->SendMessage(WM_COMMAND, ID_UPGRADE, 0);
    EXPECT_EQ(frame->Tools().DownloadState(), 2);
    EXPECT_TRUE(WaitFor([&] { return server->Gets() == 2 && Told("升级文件下载完毕"); }, 8000));
}

TEST_F(UpgradeFrame, TheCheckedInstallerIsOfferedNeverRun)
{
    PushPromptAnswer(IDOK);
    Start(m_strGood);
    ASSERT_TRUE(WaitFor([&] { return Told("升级文件下载完毕"); }, 8000));
    std::string got;
    ASSERT_TRUE(ReadFileBytes(ProgramPaths().strExeFile.c_str(), got));
    EXPECT_EQ(got, m_strGood);
    EXPECT_EQ(GetPrivateProfileString("Setup", "Update", "", ProgramPaths().strCfgFile.c_str()), "1");
    // kept: the next connections leave it as it is
    ClearPrompts();
    Reconnect(2);
    EXPECT_EQ(server->Gets(), 1);
    EXPECT_FALSE(Told("升级文件下载"));
    // 帮助 › 软件升级 downloads again with the please-wait box and its progress
    ClearPrompts();
    PushPromptAnswer(IDOK);
    frame->SendMessage(WM_COMMAND, ID_UPGRADE, 0);
    ASSERT_NE(frame->Tools().UpgradeBox(), nullptr);
    EXPECT_EQ(frame->Tools().DownloadState(), 2);
    EXPECT_TRUE(bvtest::renderToPng(frame->Tools().UpgradeBox()->GetWidget(), bvtest::screenFile("upgrade_wait_box")));
    ASSERT_TRUE(WaitFor([&] { return server->Gets() == 2 && Told("升级文件下载完毕"); }, 8000));

    // the next start asks about the file not installed yet, and says where it lies: the program closes
    // for the user to run it
    bvtest::CloseFrame(hFrame, 15000);
    ClearPrompts();
    PushPromptAnswer(IDYES);
    // the program's caption, as its start names it
    ProgramPaths().strAppTitle = "BrenvikVelmar";
    frame = AssembleMainFrame("BrenvikVelmar", true);
    ASSERT_NE(frame, nullptr);
    hFrame = frame->m_hWnd;
    const std::string file = MapPath(ProgramPaths().strExeFile.c_str());
    ASSERT_TRUE(Told("发现未安装的升级文件"));
    // titled with the program's caption, not the executable's name
    EXPECT_EQ(std::string(GetPromptLog().front().caption.c_str()), "BrenvikVelmar");
    EXPECT_TRUE(Told(file));
    EXPECT_TRUE(Told("所在文件夹: " + file.substr(0, file.find_last_of('/') + 1)));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 5000));
}

// a list, one indented line each
std::string Lines(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& i : items)
        out += "\n  " + i;
    return out;
}

// Whether a menu (its submenus too) holds the command.
bool MenuHolds(CMenu* m, UINT id)
{
    for (int i = 0; m && i < m->GetMenuItemCount(); ++i)
        if (m->GetMenuItemID(i) == id || MenuHolds(m->GetSubMenu(i), id))
            return true;
    return false;
}

// The commands placed on the main menu, the pages' pop-up menus, the toolbar and the frame's keys are
// where they are placed: each pop-up menu is the one a right click where the row, the header or the
// chart is opens; each key is pressed on the page and must run its command. A command that cannot be
// reached from its place fails the walk.
TEST_F(FrameTools, EveryCommandIsReachedFromTheMenuToolbarPopupMenuOrKeyItIsPlacedOn)
{
    SetTradeBarFactory(&CreateTradeBarWindow);
    g_pfnCreateTechPage = &CreateTechAnalysisPage;
    std::vector<std::string> missing;
    auto need = [&](bool there, const std::string& place, UINT id) {
        if (!there)
            missing.push_back(place + ": " + std::to_string(id));
    };
    // the main menu, as the frame built it
    for (UINT id : {ID_CODE_FLAG, ID_BLOCK_NEW, ID_ALERT_SETTINGS, ID_ALERT_SWITCH, ID_ALERT_LIST, ID_TRADE_TERMINAL,
                    ID_ONE_KEY_SWITCH, ID_MULTI_CONTRACT, ID_HOTKEY_SETTINGS, ID_USER_BLOCK_SETTINGS})
        need(MenuHolds(&frame->MainMenu(), id), "main menu", id);

    // a right click where the point is, nothing chosen on the menu it opens
    auto rightClick = [&](CWnd* w, CPoint at) {
        PushMenuAnswer(0);
        const LPARAM lp = MAKELONG(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        w->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, lp);
        w->SendMessage(WM_RBUTTONUP, 0, lp);
        Pump();
    };
    auto holds = [&](UINT menuId, std::initializer_list<UINT> ids, const std::string& place) {
        CMenu m;
        const bool loaded = menuId && m.LoadMenu(menuId);
        for (UINT id : ids)
            need(loaded && MenuHolds(&m, id), place, id);
    };
    CReportPageView* list = Page();
    ASSERT_NE(list, nullptr);
    CRect cell, head;
    ASSERT_TRUE(list->m_pTable->GetCellRect(2, 2, cell));
    ASSERT_TRUE(list->m_pTable->GetCellRect(2, 0, head));
    head.OffsetRect(0, -head.Height());
    list->m_nLastMenuId = 0;
    rightClick(list, cell.CenterPoint());
    holds(list->m_nLastMenuId,
          {ID_ADD_TO_MAIN_BLOCK, ID_BLOCK_SAVE, ID_BLOCK_SAVE_AS, ID_BLOCK_NEW, ID_BIG_ORDER_FIELDS, ID_COMPOUND_FIELDS,
           ID_COMPOUND_ASSOC, ID_ARBITRAGE_FIRST, ID_ARBITRAGE_LAST, ID_ALERT_SETTINGS},
          "list row pop-up");
    list->m_nLastMenuId = 0;
    rightClick(list, head.CenterPoint());
    holds(list->m_nLastMenuId, {ID_SORT_DESC, ID_SORT_ASC, ID_SORT_CANCEL, ID_HEADER_SETTINGS, ID_HEADER_DEFAULT},
          "list header pop-up");
    // the toolbar's buttons, shown and enabled
    frame->OnIdleUpdateCmdUI();
    CToolBar& bar = frame->DrawBar(0);
    for (UINT id : {ID_CONNECT_SERVER, ID_PERIOD_TREND, ID_PERIOD_1MIN, ID_PERIOD_5MIN, ID_PERIOD_DAY, ID_PERIOD_WEEK,
                    ID_PERIOD_MONTH, ID_COLOR_SETTINGS, ID_BIG_ORDER_DETAIL, ID_APP_EXIT})
        need(bar.CommandToIndex(id) >= 0 && bar.IsWindowVisible(), "toolbar", id);

    // keys on the list: F6 opens the default user block, F12 the trade accounts
    auto key = [&](UINT vk) {
        Page()->SendMessage(WM_KEYDOWN, vk, 0);
        Pump();
    };
    key(VK_F6);
    need(WaitFor([&] { return Page() && Page()->m_dwCategoryId == static_cast<DWORD>(MAIN_WATCH_BLOCK); }, 15000),
         "key F6", 5000);
    ClearPrompts();
    key(VK_F12);
    need(WaitFor([&] { return frame->TradeBar() != nullptr; }, 15000), "key F12", ID_TRADE_TERMINAL);
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != Window() && t->isVisible())
            if (auto* d = dynamic_cast<CDialog*>(CWnd::FromWidget(t)))
                d->OnCancel();
    Pump();

    // the chart's menu, from a right click on the K-line page of the list's security
    ASSERT_NE(Page(), nullptr);
    frame->SendMessage(WM_COMMAND, MenuSet().BlockIdToMenuId(1, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 5000));
    Choose("分析", "日线");
    Page()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()) != nullptr; }));
    CView* chart = frame->GetActiveView();
    CRect r;
    chart->GetClientRect(&r);
    rightClick(chart, CPoint(r.Width() / 3, r.Height() / 3));
    holds(IDR_CHART_MENU, {ID_ALERT_SETTINGS, ID_CHART_DATA, ID_INDICATOR_PARAMS, ID_BAR_CANDLE, ID_TOWER_LINE},
          "chart pop-up");
    EXPECT_TRUE(missing.empty()) << "commands not reached from their place:" << Lines(missing);
}

// Items whose pages are not built yet (the category index trends): they are walked, but one of them
// that changes nothing is not yet a failure. This list empties as those pages land.
const std::vector<const char*> kItemsOfWorkInProgress = {};
// Items that put back a state the frame shows already at the walk's start: the list's default header.
const char* const kItemsAlreadyInTheirState[] = {"功能 › 恢复缺省抬头"};

bool Listed(const std::string& path, const char* const* list, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (path.rfind(list[i], 0) == 0)
            return true;
    return false;
}
bool InProgress(const std::string& path)
{
    return Listed(path, kItemsOfWorkInProgress.data(), kItemsOfWorkInProgress.size());
}

struct FrameState {
    CView* pView = nullptr;
    std::string strRecord;
    std::size_t nDialogs = 0, nPrompts = 0;
    int nFileDialogs = 0, nFontDialogs = 0;
    std::string strChecks, strBars, strTops, strFiles;
    QImage page; // what the active page shows
    bool bConnected = false;
    bool operator==(const FrameState&) const = default;
};

TEST_F(FrameTools, EveryMenuItemDoesSomething)
{
    // the windows the executable registers with the frame
    g_pfnOpenFormulaManager = &OpenFormulaManager;
    g_pfnCreateCompoundFieldDlg = &CreateCompoundFieldDialog;
    g_pfnNewBlankBlock = &NewBlankUserBlock;
    SetTradeBarFactory(&CreateTradeBarWindow);
    auto* mw = qobject_cast<QMainWindow*>(Window());
    ASSERT_NE(mw, nullptr);
    // items by the texts along their way: the menus are filled anew each time they open
    std::vector<std::vector<QString>> items;
    std::function<void(QMenu*, std::vector<QString>)> collect = [&](QMenu* m, std::vector<QString> path) {
        emit m->aboutToShow();
        std::vector<std::pair<QString, QMenu*>> subs;
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            std::vector<QString> p = path;
            p.push_back(a->text());
            if (a->menu())
                subs.emplace_back(a->text(), a->menu());
            else
                items.push_back(p);
        }
        for (auto& [text, sub] : subs) {
            std::vector<QString> p = path;
            p.push_back(text);
            collect(sub, p);
        }
    };
    for (QAction* top : mw->menuBar()->actions())
        if (top->menu())
            collect(top->menu(), {top->text()});
    // the item as the user reaches it: each menu on the way opened
    auto resolve = [&](const std::vector<QString>& path) -> QAction* {
        QMenu* m = nullptr;
        for (QAction* top : mw->menuBar()->actions())
            if (top->menu() && top->text() == path[0])
                m = top->menu();
        for (std::size_t i = 1; m && i < path.size(); ++i) {
            emit m->aboutToShow();
            QAction* found = nullptr;
            for (QAction* a : m->actions())
                if (!a->isSeparator() && a->text() == path[i]) {
                    found = a;
                    break;
                }
            if (!found)
                return nullptr;
            if (i + 1 == path.size())
                return found;
            m = found->menu();
        }
        return nullptr;
    };
    ASSERT_GT(items.size(), 60u);

    auto checks = [&] {
        std::string out;
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            emit m->aboutToShow();
            for (QAction* a : m->actions())
                if (a->menu())
                    walk(a->menu());
                else if (!a->isSeparator())
                    out += a->isChecked() ? '1' : '0';
        };
        for (QAction* top : mw->menuBar()->actions())
            if (top->menu())
                walk(top->menu());
        return out;
    };
    auto state = [&] {
        FrameState s;
        s.pView = frame->GetActiveView();
        if (s.pView) {
            const PvInfo r = GetViewRecord(s.pView);
            s.strRecord.assign(reinterpret_cast<const char*>(&r), sizeof r);
        }
        s.nDialogs = GetDialogLog().size();
        s.nPrompts = GetPromptLog().size();
        s.nFileDialogs = FileDialogsShown();
        s.nFontDialogs = FontDialogsShown();
        s.strChecks = checks();
        for (QWidget* c : mw->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            s.strBars += c->isVisible() ? '1' : '0';
        s.strBars += std::to_string(static_cast<int>(mw->windowState()));
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != mw && t->isVisible())
                s.strTops += std::to_string(reinterpret_cast<std::uintptr_t>(t)) + ";";
        for (const char* f : {"duZezera.cfg", "BlkAttr.cfg", "bvterm.ini"}) {
            std::string bytes;
            ReadFileBytes(dir.file(f), bytes);
            s.strFiles += bytes;
        }
        s.bConnected = frame->Link() && frame->Link()->IsConnected();
        if (s.pView && s.pView->GetWidget())
            s.page = s.pView->GetWidget()->grab().toImage();
        return s;
    };
    // what an item opened goes again, so that the next item starts from the frame alone on its list
    auto tidy = [&] {
        if (!Page()) {
            frame->SendMessage(WM_COMMAND, MenuSet().BlockIdToMenuId(1, nullptr), 0);
            WaitFor([&] { return Page() != nullptr; }, 15000);
        }
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != mw && t->isVisible()) {
                if (auto* d = dynamic_cast<CDialog*>(CWnd::FromWidget(t)))
                    d->OnCancel();
                else
                    t->hide();
            }
        Pump();
    };

    std::vector<std::string> idle, progressing;
    for (const std::vector<QString>& way : items) {
        std::string path;
        for (const QString& t : way)
            path += (path.empty() ? "" : " › ") + t.toStdString();
        ClearPrompts();
        tidy();
        const FrameState before = state();
        QAction* action = resolve(way);
        ASSERT_NE(action, nullptr) << path;
        if (!action->isEnabled())
            continue;
        // prompts are answered with their default; modal dialogs, menus and file dialogs end unanswered
        // the current choice of a group is shown checked and choosing it again changes nothing
        const bool current = action->isChecked();
        action->trigger();
        Pump(10);
        const FrameState after = state();
        const bool already = Listed(path, kItemsAlreadyInTheirState, std::size(kItemsAlreadyInTheirState));
        if (after == before && !current && !already)
            (InProgress(path) ? progressing : idle).push_back(path);
        // an item that toggled a state is left as it was found
        if (after.strChecks != before.strChecks && !after.bConnected == !before.bConnected) {
            if (QAction* again = resolve(way)) {
                again->trigger();
                Pump(5);
            }
        }
        if (!frame->Link()->IsConnected() && path.find("断开") != std::string::npos) {
            frame->SendMessage(WM_COMMAND, ID_CONNECT_SERVER, 0);
            WaitFor([&] { return frame->Link()->IsConnected(); }, 5000);
        }
    }
    tidy();
    g_pfnOpenFormulaManager = nullptr;
    g_pfnCreateCompoundFieldDlg = nullptr;
    g_pfnNewBlankBlock = nullptr;
    SetTradeBarFactory(nullptr);
    EXPECT_TRUE(idle.empty()) << "items that change nothing:" << Lines(idle);
    if (!progressing.empty())
        std::printf("items of work in progress that change nothing yet:%s\n", Lines(progressing).c_str());
}
} // namespace
