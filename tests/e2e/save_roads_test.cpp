// Every road that saves a file for the user, taken as the user takes it on the running frame: the name a
// save dialog offers saves where it says, and a save that cannot be written tells the user so in a titled
// message naming the file and the reason. A file the user names goes below a plain file (no folder there,
// for every user, root included); a save into the program's own folder meets the folder made unchangeable
// (no file can be made or replaced in it, root included).
#include "app/NoticeInputDlg.h"
#include "app/PageKinds.h"
#include "charts/ChartDataDlg.h"
#include "charts/KLineChartObj.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/ui/FormulaEditDlg.h"
#include "formula/ui/FormulaManagerDlg.h"
#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogCommon.h"
#include "platform/ui/Menu.h"
#include "MenuChoice.h"
#include "StationFrame.h"
#include "tests/support/ui/DialogInput.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

CView* CreateReportPage(const PvInfo& rec);
CView* CreateTechZoushiPage(const PvInfo& rec);
bool NewBlankUserBlock(CWnd* pParent);

namespace {

using bvtest::WaitFor;

// a folder in which nothing can be made, renamed or removed while it lives (the file system's immutable flag)
class UnchangeableFolder {
public:
    explicit UnchangeableFolder(std::string dir) : m_strDir(std::move(dir)) { m_bOn = Set(true); }
    ~UnchangeableFolder()
    {
        if (m_bOn)
            Set(false);
    }
    UnchangeableFolder(const UnchangeableFolder&) = delete;
    UnchangeableFolder& operator=(const UnchangeableFolder&) = delete;
    bool On() const { return m_bOn; }

private:
    bool Set(bool on) const
    {
        const int fd = ::open(m_strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::string m_strDir;
    bool m_bOn = false;
};

class SaveRoads : public StationFrame {
public:
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        g_pfnOpenFormulaManager = &OpenFormulaManager;
        g_pfnNewBlankBlock = &NewBlankUserBlock;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        RegisterPageView(PAGE_TREND, &CreateTechZoushiPage);
        Securities().nDefaultPeriod = 12;
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnOpenFormulaManager = nullptr;
        g_pfnNewBlankBlock = nullptr;
        g_pfnCreateTechPage = nullptr;
        Securities().nDefaultPeriod = 0;
    }
    void Choose(const char* menu, const char* item) { ChooseMenuItem(frame->GetWidget()->window(), menu, item); }
    CTechAnalisysPageView* Chart() const { return dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView()); }
    // a right click on the page shown, a third into it, choosing the pop-up menu's item
    void RightClickChoosing(UINT item)
    {
        PushMenuAnswer(item);
        QWidget* w = frame->GetActiveView()->GetWidget();
        bvtest::ClickWhere(w, QPoint(w->width() / 3, w->height() / 3), false, true);
        bvtest::PumpMessages();
    }

    // 系统 › 退出, 保存后退出 in the question, and the program started again on its folder: the start
    // screen is then the screen file the save dialog offers
    void SaveExitAndStart()
    {
        PushDialogHandler([](CDialog& d) { bvtest::ClickControl(d, IDC_EXIT_SAVE); });
        Choose("系统", "退出");
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(hFrame); }, 8000)) << "the frame did not close";
        frame = MakeFrame(true);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));
    }
    // 600000's daily chart, typed on the list and chosen from 分析
    void OpenDaily()
    {
        TypeCodeAndEnter("600000");
        Choose("分析", "日线");
        ASSERT_TRUE(WaitFor([&] { return Chart() && Chart()->m_pChart && Chart()->m_pChart->BarCount() > 0; }, 8000))
            << "no daily chart with bars";
    }
    // the chart's right-click menu › 查看图表数据, and 保存 in the list it opens
    void ExportChartData()
    {
        PushDialogHandler([](CDialog& d) {
            bvtest::ClickControl(d, ID_CHART_DATA_EXPORT);
            d.EndDialog(IDCANCEL);
        });
        RightClickChoosing(ID_CHART_DATA);
    }
    // 帮助 › 用户意见, a text typed and 保 存
    void SaveNoticeText()
    {
        PushDialogHandler([](CDialog& d) {
            d.SetDlgItemText(IDC_NOTICE_TEXT, "行情很快");
            bvtest::ClickControl(d, IDC_NOTICE_SAVE);
            d.EndDialog(IDCANCEL);
        });
        Choose("帮助", "用户意见");
    }
    // the 上证A股 list from its menu entry
    void OpenList()
    {
        const DWORD block = MenuSet().BlockIdByName("上证A股");
        const MenuBlockEntry* entry = MenuSet().FindMenuBlockEntry(block);
        ASSERT_NE(entry, nullptr);
        frame->SendMessage(WM_COMMAND, entry->dwCmdId, 0);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == block && Page()->m_pTable; }));
    }
    // the list's right-click menu › 新建空白自选板 under a new name
    void NewBlankBlock()
    {
        static int n = 0;
        const std::string name = "存板" + std::to_string(++n);
        PushDialogHandler([name](CDialog& d) {
            d.SetDlgItemText(IDC_BLOCK_NAME, name.c_str());
            d.OnOK();
        });
        RightClickChoosing(ID_BLOCK_NEW);
    }
    // 系统 › 设置代理服务器, a new address and 确定
    void SetProxyAddress()
    {
        static int n = 0;
        const std::string address = "10.0.0." + std::to_string(++n);
        PushDialogHandler([address](CDialog& d) {
            d.SetDlgItemText(IDC_PROXY_ADDRESS, address.c_str());
            d.OnOK();
            d.EndDialog(IDCANCEL); // a refused save leaves the dialog open
        });
        Choose("系统", "设置代理服务器");
    }
    // 公式管理, 新建 under 趋势指标: a formula typed and 确定
    void NewFormula()
    {
        static int n = 0;
        const std::string name = "SAVE" + std::to_string(++n);
        bool ran = false;
        PushDialogHandler([&](CDialog& d) {
            auto& m = dynamic_cast<CFormulaManagerDlg&>(d);
            ASSERT_TRUE(m.SelectCategory(10)) << "趋势指标 under 技术指标";
            PushDialogHandler([&](CDialog& f) {
                auto& e = dynamic_cast<CFormulaEditDlg&>(f);
                Type(e.GetDlgItem(IDC_FE_NAME)->GetWidget(), name);
                e.m_wndSource.SetFocus();
                Type(e.m_wndSource.GetWidget(), "A:MA(CLOSE,5);");
                e.OnOK();
                if (e.GetSafeHwnd() && e.IsWindowVisible())
                    e.EndDialog(IDCANCEL); // a refused save keeps the editor open
            });
            m.SendMessage(WM_COMMAND, MAKELONG(ID_FM_NEW, BN_CLICKED), 0);
            ran = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnOK();
        });
        Choose("分析", "公式管理");
        EXPECT_TRUE(ran) << "no formula manager";
    }
};

struct Road {
    const char* name;
    // the save dialog's own extension, and whether it offers a name; null: the road writes into the
    // program's folder (or lock, below it) and asks for no file
    const char* ext;
    bool bOffersName;
    const char* lock;
    std::function<void(SaveRoads&)> prepare;
    std::function<void(SaveRoads&)> save;
};

std::vector<Road> Roads()
{
    return {
        {"系统 › 保存当前屏幕", "scr", true, "", [](SaveRoads& t) { t.SaveExitAndStart(); },
         [](SaveRoads& t) { t.Choose("系统", "保存当前屏幕"); }},
        {"查看图表数据 › 保存", "txt", true, "", [](SaveRoads& t) { t.OpenDaily(); },
         [](SaveRoads& t) { t.ExportChartData(); }},
        {"设置 › 另存颜色", "clr", false, "", nullptr, [](SaveRoads& t) { t.Choose("设置", "另存颜色"); }},
        {"帮助 › 用户意见 › 保 存", "txt", false, "", nullptr, [](SaveRoads& t) { t.SaveNoticeText(); }},
        {"新建空白自选板", nullptr, false, "", [](SaveRoads& t) { t.OpenList(); },
         [](SaveRoads& t) { t.NewBlankBlock(); }},
        {"系统 › 设置代理服务器", nullptr, false, "", nullptr, [](SaveRoads& t) { t.SetProxyAddress(); }},
        // the formula folder is made by the first formula saved
        {"公式管理 › 新建", nullptr, false, "former", [](SaveRoads& t) { t.NewFormula(); },
         [](SaveRoads& t) { t.NewFormula(); }},
    };
}

TEST_F(SaveRoads, TheOfferedNameSavesWhereItSaysAndASaveThatCannotBeWrittenSaysWhy)
{
    // a plain file where a folder should be: nothing can be written below it
    dir.write("plain.txt", "x");
    const std::string home = dir.path().string();
    for (const Road& r : Roads()) {
        SCOPED_TRACE(r.name);
        if (r.prepare)
            r.prepare(*this);
        if (HasFatalFailure())
            return;

        if (r.bOffersName) {
            ClearPrompts();
            const int before = FileDialogsShown();
            PushFileDialogOffered();
            r.save(*this);
            ASSERT_EQ(FileDialogsShown(), before + 1) << "no save dialog";
            const std::string offer = LastFileDialogOffer().c_str();
            EXPECT_EQ(offer.find('\\'), std::string::npos) << offer;
            std::filesystem::path file(offer);
            if (!file.has_extension())
                file += std::string(".") + r.ext;
            std::error_code ec;
            EXPECT_TRUE(std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) > 0)
                << "nothing saved at the offered " << offer;
            EXPECT_TRUE(GetPromptLog().empty()) << GetPromptLog().front().text.c_str();
        }

        ClearPrompts();
        std::string where, why;
        if (r.ext) {
            where = dir.file("plain.txt") + "/saved." + r.ext;
            why = "原因: 路径中有一段不是文件夹";
            PushFileDialogAnswer(where.c_str());
            r.save(*this);
            EXPECT_FALSE(std::filesystem::exists(where));
        } else {
            const std::string folder = *r.lock ? home + "/" + r.lock : home;
            UnchangeableFolder locked(folder);
            if (!locked.On()) {
                ADD_FAILURE() << "the file system keeps no unchangeable flag here: the road is not tried";
                continue;
            }
            where = folder + "/";
            why = "原因: 没有写入的权限";
            r.save(*this);
        }
        // the road's own message among what was said (other saves may fail beside it)
        const PromptRecord* said = nullptr;
        for (const PromptRecord& p : GetPromptLog())
            if (std::string(p.text.c_str()).find(where) != std::string::npos)
                said = &p;
        if (!said) {
            ADD_FAILURE() << "no message named " << where
                          << " (last said: " << (GetPromptLog().empty() ? "" : GetPromptLog().back().text.c_str())
                          << ")";
            continue;
        }
        const std::string text = said->text.c_str();
        EXPECT_FALSE(said->caption.IsEmpty()) << "untitled: " << text;
        EXPECT_NE(text.find(why), std::string::npos) << text;
    }
}

} // namespace
