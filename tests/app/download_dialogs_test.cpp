// The download dialogs as the user works them: the settings dialog's list, search and own lists
// (kept in the settings file), its two pages and the date check, the request its OK builds; the
// progress window's modes, counters and two-step cancel; the directory picker's walk.
#include "app/BrowseDirDlg.h"
#include "app/DownloadProgressDlg.h"
#include "app/DownloadSetDlg.h"
#include "comm/BvWire.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "InitPackets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/DialogInput.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QWidget>

#include <functional>
#include <string>

using namespace bvtest;

namespace {

// a handler that stops half way still ends its dialog, so that a failure never leaves a test waiting
std::function<void(CDialog&)> Ending(std::function<void(CDialog&)> body)
{
    return [body](CDialog& d) {
        body(d);
        if (::testing::Test::HasFatalFailure())
            d.EndDialog(IDCANCEL);
    };
}

bool Told(const char* text)
{
    for (const PromptRecord& r : GetPromptLog())
        if (std::string(r.text.c_str()).find(text) != std::string::npos)
            return true;
    return false;
}

class DownloadDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.write("duZezera.cfg", "[Setup]\n");
        ProgramPaths().strHomeDir = (dir.path().string() + "/").c_str();
        ProgramPaths().strCfgFile = dir.file("duZezera.cfg").c_str();
        InstallStockPacket(StockInitPacket({{0x10, "000001", "上证指数", 0, 3000},
                                            {0x11, "600000", "浦发银行", 1, 1000},
                                            {0x11, "600004", "白云机场", 2, 1200},
                                            {0x21, "000002", "万科A", 4, 800},
                                            {0x21, "000001", "平安银行", 3, 1100}},
                                           20, 10));
    }
    void TearDown() override
    {
        FreeSecurityTables();
        ClearPrompts();
    }
    TempProgramDir dir;
};

TEST_F(DownloadDialogs, TheSettingsBuildTheRequestFromWhatWasClicked)
{
    std::string request;
    PushDialogHandler(Ending([&](CDialog& d) {
        auto& set = dynamic_cast<CDownloadSetDlg&>(d);
        set.m_dwToday = 20240628;
        auto* all = dynamic_cast<CListBox*>(set.GetDlgItem(IDC_DL_ALL_LIST));
        ASSERT_NE(all, nullptr);
        // by code: stocks whose market byte has bit 0 (not the index)
        ASSERT_EQ(all->GetCount(), 4);
        // the search selects the first line that starts with what was typed
        ClickControl(set, IDC_DL_SEARCH);
        TypeText(set.GetDlgItem(IDC_DL_SEARCH)->GetWidget(), "6000");
        ASSERT_GE(all->GetCurSel(), 0);
        EXPECT_EQ(std::string(all->GetText(all->GetCurSel()).c_str()).substr(0, 6), "600000");
        DoubleClickLine(set, IDC_DL_ALL_LIST, all->GetCurSel());
        // 平安银行 shares its code with the first exchange's index: the own list keeps the share
        DoubleClickLine(set, IDC_DL_ALL_LIST, 0);
        CDownloadSelDlg* kline = set.Page(0);
        auto* own = dynamic_cast<CListBox*>(kline->GetDlgItem(IDC_DL_OWN_LIST));
        ASSERT_EQ(own->GetCount(), 2);
        EXPECT_TRUE(kline->IsDlgButtonChecked(IDC_DL_OWN));
        DoubleClickLine(set, IDC_DL_ALL_LIST, 0);
        EXPECT_TRUE(Told("已在用户自选股列表中"));
        EXPECT_EQ(own->GetCount(), 2);
        ClickControl(*kline, IDC_DL_SZ_A);
        ClickControl(*kline, IDC_DL_FIVEMIN);
        EXPECT_TRUE(renderToPng(set.GetWidget(), screenFile("download_settings_kline")));

        // a start after the end is refused and the dialog stays
        TypeInto(*kline, IDC_DL_START, "2024/06/10");
        TypeInto(*kline, IDC_DL_END, "2024/06/01");
        ClickControl(set, IDOK);
        EXPECT_TRUE(Told("输入的日期不对！"));
        EXPECT_TRUE(set.IsWindowVisible());
        TypeInto(*kline, IDC_DL_END, "2024/06/28");

        // the information page: no dates, no period options
        ClickControl(set, IDC_DL_PAGE_INFO);
        EXPECT_EQ(set.CurrentPage(), 1);
        CDownloadSelDlg* info = set.Page(1);
        EXPECT_FALSE(info->GetDlgItem(IDC_DL_START)->IsWindowVisible());
        EXPECT_FALSE(info->GetDlgItem(IDC_DL_DAILY)->IsWindowVisible());
        ClickControl(*info, IDC_DL_SH_INDEX);
        EXPECT_TRUE(renderToPng(set.GetWidget(), screenFile("download_settings_info")));
        ClickControl(set, IDOK);
        request = set.m_strRequest;
    }));
    CDownloadSetDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK);

    auto entry = [](BYTE m, const char* code) {
        std::string e(7, '\0');
        e[0] = static_cast<char>(m);
        std::memcpy(&e[1], code, std::strlen(code));
        return e;
    };
    std::string kline(12, '\0');
    bvwire::PutU16(&kline[0], 0x0130);
    bvwire::PutU32(&kline[2], 20240610);
    bvwire::PutU32(&kline[6], 20240628);
    bvwire::PutU16(&kline[10], 3);
    kline += entry(0x21, "") + entry(0x11, "600000") + entry(0x21, "000001");
    std::string daily = kline;
    bvwire::PutU16(&daily[0], 0x0110);
    std::string info(12, '\0');
    bvwire::PutU16(&info[0], 0x0305);
    bvwire::PutU16(&info[10], 1);
    info += entry(0x10, "");
    std::string want(10, '\0');
    bvwire::PutU16(&want[0], 0xDFFF);
    bvwire::PutU16(&want[2], 0x4000);
    bvwire::PutU16(&want[8], 3);
    EXPECT_EQ(request, want + daily + kline + info);

    // the own list comes back with the next dialog, from the settings file
    EXPECT_EQ(GetPrivateProfileSection("五分钟设置", dir.file("duZezera.cfg")).size(), 2u);
    PushDialogHandler(Ending([&](CDialog& d) {
        auto& set = dynamic_cast<CDownloadSetDlg&>(d);
        auto* own = dynamic_cast<CListBox*>(set.Page(0)->GetDlgItem(IDC_DL_OWN_LIST));
        EXPECT_EQ(own->GetCount(), 2);
        // a double click takes a security off the own list
        DoubleClickLine(*set.Page(0), IDC_DL_OWN_LIST, 0);
        EXPECT_EQ(own->GetCount(), 1);
        set.OnCancel();
    }));
    CDownloadSetDlg again;
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(DownloadDialogs, ProgressWindowModesCountersAndCancel)
{
    CDownloadProgressDlg w;
    int cancels = 0;
    w.m_fnCancel = [&] { ++cancels; };
    ASSERT_TRUE(w.Create());
    w.ShowWindow(SW_SHOW);
    PumpMessages();
    EXPECT_STREQ(w.GetDlgItemText(IDC_DL_STATE).c_str(), "等候接收盘后数据");
    w.SetMode(1);
    w.ShowPiece(0x0110, 3, 40000, 10000, 0.4);
    PumpMessages();
    EXPECT_STREQ(w.GetWindowText().c_str(), "盘后数据下载");
    EXPECT_STREQ(w.GetDlgItemText(IDC_DL_LABEL_FIRST).c_str(), "正在传输");
    EXPECT_STREQ(w.GetDlgItemText(IDC_DL_STATE).c_str(), "3");
    EXPECT_STREQ(w.GetDlgItemText(IDC_DL_CONTENT).c_str(), "日线数据...");
    EXPECT_STREQ(w.GetDlgItemText(IDC_DL_TOTAL).c_str(), "40000");
    EXPECT_STREQ(w.GetDlgItemText(IDC_DL_DONE).c_str(), "10000");
    EXPECT_DOUBLE_EQ(w.PieceFraction(), 0.25);
    EXPECT_DOUBLE_EQ(w.WholeFraction(), 0.4);
    EXPECT_TRUE(renderToPng(w.GetWidget(), screenFile("download_progress_window")));

    // the first press stops the transfer and the button closes the window after it
    ClickControl(w, IDCANCEL);
    EXPECT_EQ(cancels, 1);
    EXPECT_STREQ(w.GetDlgItemText(IDCANCEL).c_str(), "关闭");
    EXPECT_FALSE(w.IsClosedByUser());
    ClickControl(w, IDCANCEL);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(w.IsClosedByUser());

    CDownloadProgressDlg c;
    ASSERT_TRUE(c.Create());
    c.ShowWindow(SW_SHOW);
    c.ShowConversion(0x8110, "600000", 5000, 2500);
    PumpMessages();
    EXPECT_STREQ(c.GetWindowText().c_str(), "盘后数据转档");
    EXPECT_STREQ(c.GetDlgItemText(IDC_DL_LABEL_FIRST + 4).c_str(), "现在已处理");
    EXPECT_STREQ(c.GetDlgItemText(IDC_DL_STATE).c_str(), "600000");
    EXPECT_DOUBLE_EQ(c.PieceFraction(), 0.5);
    EXPECT_TRUE(renderToPng(c.GetWidget(), screenFile("download_conversion_window")));
    // during the conversion one press closes the window, which stops the import
    ClickControl(c, IDCANCEL);
    EXPECT_TRUE(c.IsClosedByUser());
}

TEST_F(DownloadDialogs, TheDirectoryPickerWalksFoldersAndReturnsThePath)
{
    dir.write("picks/alpha/one.txt", "x");
    dir.write("picks/beta/two.txt", "x");
    const std::string root = dir.file("picks");
    std::string chosen;
    PushDialogHandler(Ending([&](CDialog& d) {
        auto& b = dynamic_cast<CBrowseDirDlg&>(d);
        auto* list = dynamic_cast<CListBox*>(b.GetDlgItem(IDC_BROWSE_LIST));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::string(b.GetDlgItemText(IDC_BROWSE_PATH).c_str()), root + "/");
        EXPECT_STREQ(list->GetText(0).c_str(), "[..]");
        const int alpha = list->FindStringExact(0, "[alpha]");
        ASSERT_GE(alpha, 0);
        EXPECT_GE(list->FindStringExact(0, "[-/-]"), 0); // the drive
        EXPECT_TRUE(renderToPng(b.GetWidget(), screenFile("browse_dir")));
        DoubleClickLine(b, IDC_BROWSE_LIST, alpha);
        EXPECT_EQ(b.Path(), root + "/alpha/");
        DoubleClickLine(b, IDC_BROWSE_LIST, 0); // up
        EXPECT_EQ(b.Path(), root + "/");
        DoubleClickLine(b, IDC_BROWSE_LIST, list->FindStringExact(0, "[beta]"));
        ClickControl(b, IDOK);
        chosen = b.Path();
    }));
    CBrowseDirDlg dlg(root);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(chosen, root + "/beta/");
}

} // namespace
