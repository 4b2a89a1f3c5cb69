// Commands reached where the user looks for them: a new blank user block from the quote menu and the
// list's pop-up menu, the alert settings from the pages' pop-up menus, the external order programs
// before the trade window was ever opened, and the predefined screens of the 系统 menu.
#include "app/AlertDlgs.h"
#include "app/AlertsController.h"
#include "app/PageKinds.h"
#include "app/ScreensController.h"
#include "app/PagesController.h"
#include "charts/TechAnalisysPageView.h"
#include "pages/Menus.h"
#include "pages/TradeBarWindow.h"
#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "quotes/ReportDialogs.h"
#include "quotes/core/Blocks.h"
#include "StationFrame.h"
#include "tests/support/ui/DialogInput.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>
#include <string>
#include <vector>

CView* CreateTechAnalysisPage(const BYTE* key7, int period);
CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class FrameMenuPlaces : public StationFrame {
protected:
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        g_pfnNewBlankBlock = &NewBlankUserBlock;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
        g_pfnNewBlankBlock = nullptr;
        SetTradeBarFactory(nullptr);
    }
    // the item at the end of a way through the menu bar, each menu on the way opened; null when absent
    QAction* MenuPath(const std::vector<const char*>& way) const
    {
        auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
        QList<QAction*> acts = mw ? mw->menuBar()->actions() : QList<QAction*>();
        QAction* found = nullptr;
        for (const char* text : way) {
            found = nullptr;
            for (QAction* a : acts)
                if (a->text() == QString::fromUtf8(text))
                    found = a;
            if (!found)
                return nullptr;
            if (QMenu* m = found->menu()) {
                emit m->aboutToShow();
                acts = m->actions();
            }
        }
        return found;
    }
    void Choose(const std::vector<const char*>& way)
    {
        QAction* a = MenuPath(way);
        ASSERT_NE(a, nullptr) << way.back();
        ASSERT_TRUE(a->isEnabled()) << way.back();
        a->trigger();
        bvtest::PumpMessages();
    }
    // a right click where the point is, and the pop-up menu's item chosen
    static void RightClickChoosing(CWnd* w, CPoint at, UINT item)
    {
        PushMenuAnswer(item);
        const LPARAM lp = MAKELONG(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        w->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, lp);
        w->SendMessage(WM_RBUTTONUP, 0, lp);
        bvtest::PumpMessages();
    }
    static std::vector<std::string> FirstColumn(CWnd& dlg, int id)
    {
        std::vector<std::string> v;
        auto* l = dynamic_cast<CListCtrl*>(dlg.GetDlgItem(id));
        for (int i = 0; l && i < l->GetItemCount(); ++i)
            v.emplace_back(l->GetItemText(i, 0).c_str());
        return v;
    }
    static std::string MenuTradeFile() { return std::string(ProgramPaths().strHomeDir.c_str()) + "MenuTrade.Cfg"; }
    static std::string CodeOf(const BYTE* key) { return std::string(reinterpret_cast<const char*>(key + 1), 6); }
};

TEST_F(FrameMenuPlaces, ANewBlankBlockFromTheQuoteMenuOrTheListsMenuJoinsTheBlockMenus)
{
    auto nameIt = [](const char* name) {
        PushDialogHandler([name](CDialog& d) {
            ASSERT_EQ(d.GetTemplateID(), static_cast<UINT>(IDD_BLOCK_NAME));
            d.SetDlgItemText(IDC_BLOCK_NAME, name);
            d.OnOK();
        });
    };
    nameIt("短线");
    ASSERT_NO_FATAL_FAILURE(Choose({"行情报价", "自选板块", "新建空白自选板"}));
    const int first = GetPrivateProfileInt("UserBlock", "短线", 0, ProgramPaths().strBlkAttrCfg.c_str());
    ASSERT_GT(first, 0);
    EXPECT_TRUE(FileExists(BlockFilePath(ProgramPaths().strHomeDir.c_str(), first)));
    // the block menu lists it at once, and its item opens its (empty) list
    ASSERT_NE(MenuPath({"行情报价", "自选板块", "短线"}), nullptr);

    // the same from the list's rows
    CReportPageView* page = Page();
    ASSERT_NE(page, nullptr);
    CRect cell;
    ASSERT_TRUE(page->m_pTable->GetCellRect(1, 1, cell));
    nameIt("长线");
    RightClickChoosing(page, cell.CenterPoint(), ID_BLOCK_NEW);
    EXPECT_GT(GetPrivateProfileInt("UserBlock", "长线", 0, ProgramPaths().strBlkAttrCfg.c_str()), first);
    EXPECT_NE(MenuPath({"行情报价", "自选板块", "长线"}), nullptr);
    // a taken name is refused and makes nothing
    ClearPrompts();
    PushPromptAnswer(IDOK);
    nameIt("短线");
    ASSERT_NO_FATAL_FAILURE(Choose({"行情报价", "自选板块", "新建空白自选板"}));
    ASSERT_FALSE(GetPromptLog().empty());
    EXPECT_STREQ(GetPromptLog().back().text.c_str(), "已有同名自选板, 产生失败!");
}

TEST_F(FrameMenuPlaces, TheAlertSettingsOpenFromTheListsAndTheChartsPopupMenusForTheirSecurity)
{
    CReportPageView* page = Page();
    ASSERT_NE(page, nullptr);
    page->m_pTable->m_nCurRow = 2;
    const std::string rowCode = CodeOf(page->m_aRows[2].abKey);
    CRect cell;
    ASSERT_TRUE(page->m_pTable->GetCellRect(2, 2, cell));
    RightClickChoosing(page, cell.CenterPoint(), ID_ALERT_SETTINGS);
    CAlertSetDlg* dlg = frame->Alerts().AlertSettings();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->IsWindowVisible());
    EXPECT_EQ(FirstColumn(*dlg, IDC_ALERT_SET_ROWS), std::vector<std::string>{rowCode});
    bvtest::ClickControl(*dlg, IDCANCEL);
    bvtest::PumpMessages();
    ASSERT_EQ(frame->Alerts().AlertSettings(), nullptr);

    // the K-line page of a share: its chart's menu
    ASSERT_NO_FATAL_FAILURE(Choose({"分析", "日线"}));
    page->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()) != nullptr; }));
    CView* chart = frame->GetActiveView();
    const std::string chartCode = CodeOf(GetViewRecord(chart).abKey);
    ASSERT_FALSE(chartCode.empty());
    CRect r;
    chart->GetClientRect(&r);
    RightClickChoosing(chart, CPoint(r.Width() / 3, r.Height() / 3), ID_ALERT_SETTINGS);
    dlg = frame->Alerts().AlertSettings();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(FirstColumn(*dlg, IDC_ALERT_SET_ROWS), std::vector<std::string>{chartCode});
    bvtest::ClickControl(*dlg, IDCANCEL);
}

TEST_F(FrameMenuPlaces, TheExternalOrderProgramsAreEditedBeforeTheTradeWindowWasEverOpened)
{
    // a user with an external order program: the trade menu offers its settings
    WritePrivateProfileString("System", "外挂", "1", ProgramPaths().strProfile.c_str());
    WritePrivateProfileString("交易", "快期", "/opt/kq/run", MenuTradeFile().c_str());
    bvtest::CloseFrame(hFrame, 3000);
    SetTradeBarFactory(&CreateTradeBarWindow);
    frame = AssembleMainFrame("BrenvikVelmar", true);
    ASSERT_NE(frame, nullptr);
    bvtest::ShowFrame(frame, 1000, 700);
    hFrame = frame->m_hWnd;
    ASSERT_EQ(frame->TradeBar(), nullptr);
    ASSERT_NE(MenuPath({"交易", "快期"}), nullptr);

    bool shown = false;
    PushDialogHandler([&](CDialog& d) {
        shown = d.GetTemplateID() == IDD_ORDERPROGS;
        PushDialogHandler([](CDialog& e) {
            e.SetDlgItemText(IDC_PE_PATH, "/opt/other/run");
            e.OnOK();
        });
        bvtest::ClickControl(d, IDC_OP_ADD);
        d.OnOK();
    });
    ASSERT_NO_FATAL_FAILURE(Choose({"交易", "外挂下单程序设置"}));
    EXPECT_TRUE(shown);
    // the file and the trade menu both list the new program at once; the trade window stays hidden
    EXPECT_EQ(GetPrivateProfileKeys("交易", MenuTradeFile()), (std::vector<std::string>{"快期", "网上交易程序2"}));
    EXPECT_NE(MenuPath({"交易", "网上交易程序2"}), nullptr);
    EXPECT_NE(MenuPath({"交易", "快期"}), nullptr);
    ASSERT_NE(frame->TradeBar(), nullptr);
    EXPECT_FALSE(frame->TradeBar()->IsBarVisible());
}

TEST_F(FrameMenuPlaces, APredefinedScreenIsChosenFromTheSystemMenu)
{
    // a screen showing another list, saved as the program saves screens, listed under [Scr]
    const DWORD other = 3;
    ASSERT_NE(Page()->m_dwCategoryId, other);
    frame->SendMessage(WM_COMMAND, MenuSet().BlockIdToMenuId(other, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == other; }));
    const std::string file = std::string(ProgramPaths().strHomeDir.c_str()) + "深市一览.scr";
    ASSERT_TRUE(frame->Screens().SaveScreenFile(file));
    WritePrivateProfileString("Scr", "1", "深市一览.scr", ProgramPaths().strBlkAttrCfg.c_str());
    bvtest::CloseFrame(hFrame, 3000);
    frame = AssembleMainFrame("BrenvikVelmar", true);
    ASSERT_NE(frame, nullptr);
    bvtest::ShowFrame(frame, 1000, 700);
    hFrame = frame->m_hWnd;
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));
    ASSERT_NE(Page()->m_dwCategoryId, other);

    ASSERT_NO_FATAL_FAILURE(Choose({"系统", "单窗口", "深市一览"}));
    EXPECT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == other; }));
    EXPECT_EQ(frame->Screens().ScreenFile(), file);
}

// Where a dialog opens: centred on the window it belongs to, not at the screen's corner over the menu bar.
bool CentredOn(QWidget* dlg, QWidget* over)
{
    const QPoint d = dlg->frameGeometry().center() - over->frameGeometry().center();
    return std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2 && dlg->frameGeometry().topLeft() != QPoint(0, 0);
}

TEST_F(FrameMenuPlaces, TheChartDataListOpensCentredOnTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(Choose({"分析", "日线"}));
    Page()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()) != nullptr; }));
    CView* chart = frame->GetActiveView();
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CTechAnalisysPageView*>(chart)->m_pChart->BarCount() > 0; }));
    QRect shown;
    PushDialogHandler([&](CDialog& d) {
        shown = d.GetWidget()->frameGeometry();
        EXPECT_TRUE(CentredOn(d.GetWidget(), frame->GetWidget()->window()));
        d.OnCancel();
    });
    // F1 is the deals page there: the bars as a list come from the analysis menu
    ASSERT_NO_FATAL_FAILURE(Choose({"分析", "查看图表数据"}));
    EXPECT_FALSE(shown.isNull()) << "the data list opened";
    EXPECT_EQ(frame->GetActiveView(), chart);
}

} // namespace
