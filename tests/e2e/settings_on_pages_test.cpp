// The display settings of the 设置 menu and its dialogs over the pages a user has open, in the running
// program against the station: each choice changes the open page of every kind it applies to at once
// (the list, the ranking list, the nine rankings, the K-line chart, the trend, the deal tables) and
// leaves the others as they were; after 保存后退出 and a new start the pages opened again show it.
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "app/ProgramPages.h"
#include "app/SettingsDlgs.h"
#include "app/StatusBar.h"
#include "charts/TechAnalisysPageView.h"
#include "pages/DrawListTable.h"
#include "market/PageRecords.h"
#include "pages/DrawTable.h"
#include "pages/SysControl.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogCommon.h"
#include "pages/core/ProgramPaths.h"
#include "quotes/RankingTable.h"
#include "quotes/SpecialReportPageView.h"
#include "MenuChoice.h"
#include "StationFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/DialogInput.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) | 0xFF000000; }

// The page kinds a user has open, each with its road from the start list.
enum Kind { kList, kRanking, kNine, kRanked, kChart, kTrend, kDeals, kKinds };
const char* const kKindNames[kKinds] = {"list", "ranking", "nine rankings", "ranked list", "K-line", "trend", "deals"};

class SettingsOnPages : public StationFrame {
protected:
    // the station's market after the day's close whatever the hour of the run: nothing moves between
    // two pictures of a page but the setting
    static void SetUpTestSuite() { s_tClock = bvtest::MomentTime(bvtest::moment::kAfterClose); }
    static void TearDownTestSuite() { s_tClock = 0; }
    void SetUp() override
    {
        RegisterProgramPages();       // every page maker, as the executable has them
        dir.copyResource("blue.clr"); // a colour style the menu file names
        StationFrame::SetUp();
        m_start = GetViewRecord(frame->GetActiveView());
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
        SetTradeBarFactory(nullptr);
    }
    // an item of the menu bar as the user picks it: the menu opens (and fills), the item is chosen
    void Choose(const std::vector<const char*>& path)
    {
        ChooseMenuPath(frame->GetWidget()->window(), path);
        for (int k = 0; k < 4; ++k)
            PumpWaitingMessages();
    }
    bool Checked(const char* menu, const char* item)
    {
        auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
        for (QAction* a : mw->menuBar()->actions())
            if (a->menu() && a->text() == QString::fromUtf8(menu)) {
                emit a->menu()->aboutToShow();
                for (QAction* i : a->menu()->actions())
                    if (i->text() == QString::fromUtf8(item))
                        return i->isChecked();
            }
        ADD_FAILURE() << menu << " › " << item;
        return false;
    }
    CView* View() const { return frame->GetActiveView(); }
    WORD ViewKind() const { return View() ? GetViewRecord(View()).wKind : 0; }
    void Key(int qtKey)
    {
        bvtest::typeKey(View()->GetWidget(), qtKey);
        for (int k = 0; k < 5; ++k)
            PumpWaitingMessages();
    }
    // back through the page history to the list the program started with
    void Home()
    {
        for (int i = 0; i < 8 && !(Page() && GetViewRecord(Page()).wKind == m_start.wKind &&
                                   GetViewRecord(Page()).dwSubKind == m_start.dwSubKind);
             ++i)
            Key(Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }));
    }
    // the page of a kind opened by the user's road from the start list; null when it does not open
    CView* Open(Kind kind)
    {
        Home();
        switch (kind) {
        case kList:
            return Page();
        case kRanking:
            Choose({"沪深排行", "涨幅排名", "上证A股"});
            return WaitFor([&] { return Page() && Page()->m_pTable && !Page()->m_aRows.empty(); }) ? View() : nullptr;
        case kNine:
            Choose({"沪深排行", "综合排名", "上证A股"});
            return WaitFor([&] {
                auto* p = dynamic_cast<CSpecialReportPageView11*>(View());
                return p && p->List(0)->RowCount() > 0;
            })
                       ? View()
                       : nullptr;
        case kRanked:
            // End on the nine rankings steps to the first ranked list
            if (!Open(kNine))
                return nullptr;
            Key(Qt::Key_End);
            return WaitFor([&] {
                auto* p = dynamic_cast<CSpecialReportPageView*>(View());
                return p && p->Table() && p->Table()->RowCount() > 0;
            })
                       ? View()
                       : nullptr;
        case kChart:
        case kTrend:
        case kDeals:
            Choose({"分析", kind == kTrend ? "分时走势" : "日线"});
            Key(Qt::Key_Return);
            if (!WaitFor([&] { return ViewKind() == (kind == kTrend ? PAGE_TREND : PAGE_KLINE); }))
                return nullptr;
            if (kind == kChart && !WaitFor([&] {
                    auto* c = dynamic_cast<CTechAnalisysPageView*>(View());
                    return c && c->m_pChart && c->m_pChart->BarCount() > 0;
                }))
                return nullptr;
            if (kind == kDeals) {
                // the price distribution, and from there the deal list
                Key(Qt::Key_F2);
                if (!WaitFor([&] { return ViewKind() == 98; }))
                    return nullptr;
                Key(Qt::Key_F1);
                if (!WaitFor([&] { return ViewKind() == PAGE_DEALS; }))
                    return nullptr;
            }
            // the page's answers in
            for (int k = 0; k < 20; ++k)
                PumpWaitingMessages();
            return View();
        default:
            return nullptr;
        }
    }
    // the page's picture as the screen shows it
    static QImage Picture(CWnd* page)
    {
        for (int i = 0; i < 8; ++i)
            PumpWaitingMessages();
        page->GetBackImage();
        page->Invalidate(FALSE);
        page->UpdateWindow();
        return page->GetBackImage()->copy().convertToFormat(QImage::Format_RGB32);
    }
    // Horizontal strokes of one text colour at least 6 pixels long: an underline under the decimals of a
    // price; digits and signs of the tables' fonts have none that long.
    static int Underlines(const QImage& img)
    {
        const QRgb inks[] = {Rgb(SysCtrlGetColor(16)), Rgb(SysCtrlGetColor(17)), Rgb(SysCtrlGetColor(18))};
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            int run = 0;
            QRgb last = 0;
            for (int x = 0; x <= img.width(); ++x) {
                const QRgb c = x < img.width() ? line[x] | 0xFF000000 : 0;
                if (run > 0 && c == last) {
                    ++run;
                    continue;
                }
                if (run >= 6 && run <= 60)
                    ++n;
                const bool ink = std::find(std::begin(inks), std::end(inks), c) != std::end(inks);
                run = ink ? 1 : 0;
                last = c;
            }
        }
        return n;
    }
    // where two pictures differ, for the failure's message
    static std::string Difference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return "sizes differ";
        QRect box;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++n;
                    box |= QRect(x, y, 1, 1);
                }
        return std::to_string(n) + " pixels in " + std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
               std::to_string(box.width()) + "x" + std::to_string(box.height());
    }
    static int PixelsOf(const QImage& img, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                n += (line[x] | 0xFF000000) == colour;
        }
        return n;
    }
    // the first row line of the page's quote list (the list, the ranking list and the ranked list), 0 on
    // other pages
    int RowHeight() const
    {
        CSpecialTable* t = Page() ? Page()->m_pTable : nullptr;
        if (auto* p = dynamic_cast<CSpecialReportPageView*>(View()))
            t = p->Table();
        return t && !t->RowLines().empty() ? t->RowLines()[0].nWidth : 0;
    }
    // 设置 › 报价/列表间隔设置 with a row spacing typed into the dialog
    void RowSpacing(int rows)
    {
        PushDialogHandler([rows](CDialog& d) {
            d.SetDlgItemText(IDC_ROW_SPACE, std::to_string(rows).c_str());
            bvtest::ClickControl(d, IDOK);
        });
        Choose({"设置", "报价/列表间隔设置"});
    }
    void Shot(const std::string& name)
    {
        for (int i = 0; i < 5; ++i)
            PumpWaitingMessages();
        frame->GetWidget()->repaint();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name.c_str())));
    }
    // 保存后退出, and the program started again over the same folder
    void SaveAndRestart()
    {
        Home(); // the list is the page the next start opens
        SaveExitAndStart();
        m_start = GetViewRecord(frame->GetActiveView());
    }

    bvtest::PinnedClock clock{bvtest::moment::kAfterClose};
    PvInfo m_start{};
};

// Each setting of the 设置 menu that changes a picture, chosen on every kind of page open: the kinds
// whose tables or charts it governs change at once, the others stay as they were; then the pages
// opened again after 保存后退出 and a new start show the settings.
TEST_F(SettingsOnPages, EachSettingChangesTheOpenPagesItGovernsAtOnceAndAfterARestart)
{
    // which kinds each setting changes: the quote lists (the list, the ranking list and the ranked list)
    // take the row spacing, the grid rules and the alternate rows; the tables whose price columns show their
    // decimals apart (the lists and the nine rankings) the underline; the blue style's background the
    // charts and the deal tables, its rules and alternate rows the lists (the nine rankings are drawn on
    // the lists' background, which it keeps); the index bar's switch no page
    struct Setting {
        const char* name;
        std::function<void()> on, off;
        bool changes[kKinds];
        // the dialog passed once with nothing changed: what a dialog does to the page by itself (the
        // focus it hands back) is in the picture before the setting changes
        std::function<void()> unchanged = nullptr;
    };
    const Setting settings[] = {
        {"报价/列表间隔设置",
         [&] { RowSpacing(8); },
         [&] { RowSpacing(0); },
         {true, true, false, true, false, false, false},
         [&] { RowSpacing(0); }},
        {"价格小数带下画线",
         [&] {
             Choose({"设置", "价格小数带下画线"});
         },
         [&] {
             Choose({"设置", "价格小数带下画线"});
         },
         {true, true, true, true, false, false, false}},
        {"沪深证券指数条",
         [&] {
             Choose({"设置", "沪深证券指数条"});
         },
         [&] {
             Choose({"设置", "沪深证券指数条"});
         },
         {false, false, false, false, false, false, false}},
        {"奇偶行背景不同色",
         [&] {
             Choose({"设置", "奇偶行背景不同色"});
         },
         [&] {
             Choose({"设置", "奇偶行背景不同色"});
         },
         {true, true, false, true, false, false, false}},
        {"横竖光栅",
         [&] {
             Choose({"设置", "光栅", "横竖光栅"});
         },
         [&] {
             Choose({"设置", "光栅", "无光栅"});
         },
         {true, true, false, true, false, false, false}},
        {"颜色风格 蓝底",
         [&] {
             Choose({"设置", "颜色风格", "蓝底"});
         },
         [&] {
             // 读取颜色 of the shipped colours again
             PushFileDialogAnswer((std::string(ProgramPaths().strHomeDir.c_str()) + "default.clr").c_str());
             Choose({"设置", "读取颜色"});
         },
         {true, true, false, true, true, true, true}},
    };
    const int plainRow = RowHeight();
    ASSERT_GT(plainRow, 0);
    for (int k = 0; k < kKinds; ++k) {
        const Kind kind = static_cast<Kind>(k);
        CView* page = Open(kind);
        ASSERT_NE(page, nullptr) << kKindNames[k];
        for (const Setting& s : settings) {
            if (s.unchanged)
                s.unchanged();
            const QImage before = Picture(page);
            s.on();
            ASSERT_EQ(View(), page) << s.name << " on the " << kKindNames[k] << ": the page stays open";
            const QImage on = Picture(page);
            EXPECT_EQ(on != before, s.changes[k])
                << s.name << " on the " << kKindNames[k] << ": " << Difference(on, before);
            // the indices' quotes stay where they are shown, in the status bar's first panes
            EXPECT_TRUE(frame->StatusBar().IsWindowVisible()) << s.name;
            EXPECT_GT(frame->StatusBar().GetPaneText(0).GetLength(), 2) << s.name;
            if (std::string(s.name) == "报价/列表间隔设置" && s.changes[k]) {
                EXPECT_EQ(RowHeight(), plainRow + 8) << kKindNames[k] << ": the open list's rows are spaced";
                Shot(std::string("settings_row_spacing_") + std::to_string(k));
            }
            if (std::string(s.name) == "价格小数带下画线") {
                // the decimals are underlined where they change, and only there
                EXPECT_EQ(Underlines(on) > Underlines(before) + 2, s.changes[k])
                    << kKindNames[k] << ": " << Underlines(on) << " strokes on, " << Underlines(before) << " off";
                if (s.changes[k])
                    Shot(std::string("settings_price_underline_") + std::to_string(k));
            }
            s.off();
            const QImage off = Picture(page);
            EXPECT_EQ(off, before) << s.name << " off again on the " << kKindNames[k] << ": "
                                   << Difference(off, before);
        }
        EXPECT_EQ(RowHeight(), kind == kList || kind == kRanking || kind == kRanked ? plainRow : 0);
    }

    // every setting on, kept over 保存后退出 and a new start
    Choose({"设置", "颜色风格", "蓝底"});
    RowSpacing(8);
    Choose({"设置", "价格小数带下画线"});
    Choose({"设置", "沪深证券指数条"});
    ASSERT_TRUE(Checked("设置", "沪深证券指数条"));
    SaveAndRestart();
    EXPECT_TRUE(Checked("设置", "价格小数带下画线"));
    EXPECT_TRUE(Checked("设置", "沪深证券指数条"));
    const QRgb blue = Rgb(SysCtrlGetColor(1));
    EXPECT_EQ(blue, qRgb(0x00, 0x10, 0x40) | 0xFF000000) << "the blue style's background";
    for (int k = 0; k < kKinds; ++k) {
        const Kind kind = static_cast<Kind>(k);
        CView* page = Open(kind);
        ASSERT_NE(page, nullptr) << kKindNames[k] << " after the restart";
        const QImage img = Picture(page);
        if (kind == kList || kind == kRanking || kind == kRanked) {
            EXPECT_EQ(RowHeight(), plainRow + 8) << kKindNames[k] << " after the restart";
            EXPECT_GT(PixelsOf(img, Rgb(SysCtrlGetColor(82))), img.width() * 4) << kKindNames[k] << ": alternate rows";
        }
        // the page as it opened had the underlines: they go with the switch turned off
        Choose({"设置", "价格小数带下画线"});
        const int off = Underlines(Picture(page));
        Choose({"设置", "价格小数带下画线"});
        EXPECT_EQ(Underlines(img) > off + 2, settings[1].changes[k])
            << kKindNames[k] << ": " << Underlines(img) << " strokes as opened, " << off << " with the switch off";
        if (kind == kChart || kind == kTrend || kind == kDeals) {
            EXPECT_GT(PixelsOf(img, blue), img.width() * img.height() / 10) << kKindNames[k] << ": the background";
        }
        Shot(std::string("settings_restarted_") + std::to_string(k));
    }
}

// 设置 › 右栏行情: 取消 leaves the quote column out of the K-line pages opened after it, and of those
// opened after 保存后退出 and a new start; 显示 brings it back.
TEST_F(SettingsOnPages, TheRightQuoteChoiceShapesTheChartsOpenedAfterIt)
{
    auto column = [&] {
        auto* c = dynamic_cast<CTechAnalisysPageView*>(View());
        return c && c->m_pListTable && !c->m_pListTable->m_position.IsRectEmpty();
    };
    ASSERT_NE(Open(kChart), nullptr);
    ASSERT_TRUE(column()) << "shown as shipped";
    Choose({"设置", "右栏行情", "取消"});
    ASSERT_NE(Open(kChart), nullptr);
    EXPECT_FALSE(column()) << "a chart opened after 取消";
    Shot("settings_right_quote_off");
    SaveAndRestart();
    ASSERT_NE(Open(kChart), nullptr);
    EXPECT_FALSE(column()) << "after the restart";
    Choose({"设置", "右栏行情", "显示"});
    ASSERT_NE(Open(kChart), nullptr);
    EXPECT_TRUE(column()) << "a chart opened after 显示";
}

} // namespace
