// The after-hours download on the assembled frame against the station, as the user drives it:
// 系统 › 盘后数据下载, the settings clicked, the progress window with both bars, the import into the
// local day files (read here byte for byte against the station's own bars), a cancel halfway, a
// second download over the first, an import cut short finished by the next download, requests held
// back while the window is open, and a stream whose pieces are out of order, short, under a lying
// total or named with path characters.
#include "platform/core/Clock.h"
#include "app/App.h"
#include "app/DownloadController.h"
#include "app/DownloadProgressDlg.h"
#include "app/DownloadSetDlg.h"
#include "app/MainFrame.h"
#include "app/MessageBoxDlg.h"
#include "comm/BvWire.h"
#include "market/AfterHoursTransfer.h"
#include "market/StockTables.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/DialogInput.h"
#include "tests/support/ui/FrameHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using bvtest::ClickControl;
using bvtest::TypeInto;
using bvtest::WaitFor;

void Pump(int n = 5) { bvtest::PumpMessages(n); }

DWORD DaysBack(int n) { return TodayDate(ClockNow() - static_cast<std::time_t>(n) * 86400); }

std::string DateText(DWORD d)
{
    char b[16];
    std::snprintf(b, sizeof b, "%04u/%02u/%02u", d / 10000, d / 100 % 100, d % 100);
    return b;
}

// one 40-byte stock day record as a test reads it
struct DayRec {
    std::int32_t date, open, high, low, close, amount, volume;
    bool operator==(const DayRec&) const = default;
};

std::vector<DayRec> ReadDayFile(const std::string& path)
{
    std::string bytes;
    std::vector<DayRec> out;
    if (!ReadFileBytes(path, bytes))
        return out;
    for (std::size_t at = 0; at + 40 <= bytes.size(); at += 40) {
        DayRec r{};
        std::memcpy(&r, bytes.data() + at, sizeof r);
        out.push_back(r);
    }
    EXPECT_EQ(bytes.size() % 40, 0u) << path;
    return out;
}

class AfterHours : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        station.AddUser("demo", "demo");
        station.SetTransferPause(5);
        ASSERT_TRUE(station.Start());
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station.Port()), "bvterm.ini");
        BuildStartupPaths();
        frame = AssembleMainFrame("BrenvikVelmar", true);
        ASSERT_NE(frame, nullptr);
        bvtest::ShowFrame(frame, 1000, 700);
        hFrame = frame->m_hWnd;
        ASSERT_TRUE(WaitFor([&] { return frame->Link()->IsConnected() && Securities().nStockCount > 0; }, 8000));
        // the station's newest day moves with its tape: the downloads end the day before
        yesterday = DaysBack(1);
    }
    void TearDown() override
    {
        bvtest::CloseFrame(hFrame, 3000);
        ClearPrompts();
    }
    static sim::StationConfig Config()
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.nNewsMs = 0;
        c.market.nStocksPerType = 4;
        return c;
    }
    void Choose(const char* menu, const char* item)
    {
        auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
        ASSERT_NE(mw, nullptr);
        for (QAction* top : mw->menuBar()->actions())
            if (top->menu() && top->text() == QString::fromUtf8(menu)) {
                emit top->menu()->aboutToShow();
                for (QAction* a : top->menu()->actions())
                    if (a->text() == QString::fromUtf8(item)) {
                        a->trigger();
                        Pump();
                        return;
                    }
            }
        FAIL() << menu << " › " << item;
    }
    // 系统 › 盘后数据下载 with the A-share boxes of both exchanges and the dates typed; true when the
    // dialog took them
    bool StartDownload(DWORD from, DWORD to, const char* png = nullptr)
    {
        bool shown = false;
        PushDialogHandler([&](CDialog& d) {
            Fill(d, from, to, png, shown);
            if (::testing::Test::HasFatalFailure())
                d.EndDialog(IDCANCEL); // a fill that stopped half way never leaves the test waiting
        });
        Choose("系统", "盘后数据下载");
        return shown;
    }
    void Fill(CDialog& d, DWORD from, DWORD to, const char* png, bool& shown)
    {
        {
            auto* set = dynamic_cast<CDownloadSetDlg*>(&d);
            ASSERT_NE(set, nullptr);
            shown = true;
            CDownloadSelDlg* page = set->Page(0);
            ClickControl(*page, IDC_DL_SH_A);
            ClickControl(*page, IDC_DL_SZ_A);
            TypeInto(*page, IDC_DL_START, DateText(from));
            TypeInto(*page, IDC_DL_END, DateText(to));
            if (m_bInfo) {
                ClickControl(*set, IDC_DL_PAGE_INFO);
                ClickControl(*set->Page(1), IDC_DL_SH_A);
            }
            if (m_bAutoCut)
                ClickControl(*set, IDC_DL_AUTOCUT);
            if (png) {
                EXPECT_TRUE(bvtest::renderToPng(set->GetWidget(), bvtest::screenFile(png)));
            }
            ClickControl(*set, IDOK);
        }
    }
    bool WaitForImport(int ms = 20000)
    {
        return WaitFor(
            [&] {
                return frame->Download().Transfer() && !frame->Download().Transfer()->IsRunning() &&
                       !frame->Download().Window();
            },
            ms);
    }
    // the A shares of the station and the days of each it has in a range, as it answers K-lines
    std::map<std::string, std::vector<DayRec>> StationDays(DWORD from, DWORD to)
    {
        std::map<std::string, std::vector<DayRec>> out;
        const auto& stocks = station.Market().Stocks();
        for (std::size_t i = 0; i < stocks.size(); ++i) {
            const BYTE m = stocks[i].abRec[0];
            if (m != 0x11 && m != 0x21)
                continue;
            const std::string path = std::string(m == 0x11 ? "data/shase/day/" : "data/sznse/day/") +
                                     std::string(reinterpret_cast<const char*>(stocks[i].abRec + 1), 6) + ".day";
            std::vector<DayRec>& days = out[path];
            for (const sim::SimBar& b : station.KLineSeries(false, static_cast<int>(i), 0x90, 0)) {
                const DWORD date = TodayDate(b.nTime);
                if (date >= from && date <= to)
                    days.push_back(
                        {static_cast<std::int32_t>(date), b.nOpen, b.nHigh, b.nLow, b.nClose, b.nExtra, b.nVolume});
            }
        }
        return out;
    }
    std::string DataFile(const std::string& rel) const { return std::string(ProgramPaths().strDataDir.c_str()) + rel; }

    bvtest::TempProgramDir dir;
    sim::CSimStation station{Config()};
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
    DWORD yesterday = 0;
    bool m_bInfo = false;    // the information page's 上证Ａ股 box as well
    bool m_bAutoCut = false; // "自动断开连接" ticked
};

TEST_F(AfterHours, EveryShareDaysReachTheLocalFilesAndASecondDownloadMerges)
{
    const DWORD from = DaysBack(365), older = DaysBack(730);
    // the station's days as they stand before the push below moves its newest bar
    const std::map<std::string, std::vector<DayRec>> want = StationDays(older, yesterday);
    station.SetTransferPause(50);
    ASSERT_TRUE(StartDownload(from, yesterday, "download_settings"));
    // the request reaches the station through its event loop
    ASSERT_TRUE(WaitFor([&] { return station.LastPacket(TRANSFER_ASK).size() >= 10; }, 8000));
    const std::string asked = station.LastPacket(TRANSFER_ASK);
    EXPECT_EQ(bvwire::GetU16(&asked[8]), 1u); // the daily block alone

    // the progress window with both bars moving while the pieces come
    ASSERT_TRUE(
        WaitFor([&] { return frame->Download().Window() && frame->Download().Window()->PieceFraction() > 0; }, 8000));
    // a push due while a piece is half sent waits behind the stream instead of cutting into it
    station.PushOnce();
    double whole = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            CDownloadProgressDlg* w = frame->Download().Window();
            if (w && w->WholeFraction() > 0 && w->WholeFraction() < 1 && whole == 0) {
                whole = w->WholeFraction();
                EXPECT_TRUE(bvtest::renderToPng(w->GetWidget(), bvtest::screenFile("download_progress")));
            }
            return !w || whole > 0;
        },
        8000));
    ASSERT_TRUE(WaitForImport());
    EXPECT_FALSE(frame->IsDownloadWindowOpen());
    // the end is told where the progress window was
    ASSERT_TRUE(
        WaitFor([&] { return frame->SystemMessageWindow() && frame->SystemMessageWindow()->IsWindowVisible(); }));
    EXPECT_EQ(frame->SystemMessageWindow()->Text().rfind("盘后数据下载完毕。\n已转入 ", 0), 0u)
        << frame->SystemMessageWindow()->Text();

    for (const auto& [path, days] : want) {
        std::vector<DayRec> recent;
        for (const DayRec& d : days)
            if (static_cast<DWORD>(d.date) >= from)
                recent.push_back(d);
        ASSERT_FALSE(recent.empty()) << path;
        EXPECT_EQ(ReadDayFile(DataFile(path)), recent) << path;
    }
    EXPECT_TRUE(QDir(QString::fromStdString(MapPath(std::string(ProgramPaths().strHomeDir.c_str()) + "phtemp")))
                    .entryList(QDir::Files)
                    .isEmpty()); // every piece imported and gone

    // a second download reaching further back: the older days join, none twice
    ASSERT_TRUE(StartDownload(older, DaysBack(300)));
    ASSERT_TRUE(WaitFor([&] { return frame->Download().Window() != nullptr; }, 8000));
    ASSERT_TRUE(WaitForImport());
    for (const auto& [path, days] : want)
        EXPECT_EQ(ReadDayFile(DataFile(path)), days) << path;
}

TEST_F(AfterHours, CancellingHalfwayLeavesTheEarlierFilesWholeAndRequestsWaitMeanwhile)
{
    const DWORD from = DaysBack(365);
    ASSERT_TRUE(StartDownload(from, yesterday));
    ASSERT_TRUE(WaitForImport());
    std::map<std::string, std::string> before;
    for (const auto& [path, days] : StationDays(from, yesterday))
        ASSERT_TRUE(ReadFileBytes(DataFile(path), before[path])) << path;

    // a long transfer, slowly: the window holds every other request back
    station.SetTransferPause(150);
    ASSERT_TRUE(StartDownload(20160101, yesterday));
    ASSERT_TRUE(WaitFor(
        [&] { return frame->Download().Window() && frame->Download().Window()->WholeFraction() > 0.05; }, 15000));
    EXPECT_TRUE(frame->IsDownloadWindowOpen());
    const std::size_t seen = station.Received().size();
    std::string ask(16, '\0');
    bvwire::PutU16(&ask[0], 0x0A02);
    frame->SendRequest(reinterpret_cast<BYTE*>(ask.data()), static_cast<int>(ask.size()), 0, 0);
    Pump(20);

    // cancel: the link drops and the button says "关闭"; nothing of the half transfer is imported
    CDownloadProgressDlg* w = frame->Download().Window();
    ClickControl(*w, IDCANCEL);
    EXPECT_STREQ(w->GetDlgItemText(IDCANCEL).c_str(), "关闭");
    ASSERT_TRUE(WaitFor([&] { return !frame->Link()->IsConnected(); }, 5000));
    EXPECT_TRUE(frame->IsDownloadWindowOpen());
    EXPECT_EQ(station.Received().size(), seen); // the request above never left
    ClickControl(*w, IDCANCEL);
    EXPECT_FALSE(frame->IsDownloadWindowOpen());
    for (const auto& [path, bytes] : before) {
        std::string now;
        ASSERT_TRUE(ReadFileBytes(DataFile(path), now));
        EXPECT_EQ(now, bytes) << path;
    }
}

TEST_F(AfterHours, ADropEndsTheTransferAndTheReconnectionIsNotHeldBack)
{
    station.SetTransferPause(150);
    ASSERT_TRUE(StartDownload(20160101, yesterday));
    ASSERT_TRUE(WaitFor(
        [&] { return frame->Download().Window() && frame->Download().Window()->WholeFraction() > 0.02; }, 15000));
    const int logins = station.LoginCount();
    const std::size_t seen = station.Received().size();
    station.DropAll();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsDownloadWindowOpen(); }, 5000));
    EXPECT_FALSE(frame->Download().Transfer()->IsRunning());
    // the reconnection logs in again and its init request goes out
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<WORD>& r = station.Received();
            return station.LoginCount() > logins && std::any_of(r.begin() + static_cast<long>(seen), r.end(),
                                                                [](WORD t) { return t == 0x0101 || t == 0x0111; });
        },
        20000));
    EXPECT_TRUE(QDir(QString::fromStdString(MapPath(DataFile("data/shase/day")))).entryList(QDir::Files).isEmpty());
}

// The window closed while the pieces are converted stops the import; the next download imports what
// was left before its own pieces replace them.
TEST_F(AfterHours, PiecesLeftByAnImportCutShortGoInWithTheNextDownload)
{
    const DWORD recent = DaysBack(30), from = DaysBack(365), to = DaysBack(200);
    // the user closes the window as soon as the conversion shows in it
    bool closed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        CDownloadProgressDlg* w = frame->Download().Window();
        if (!closed && w && w->Mode() == 2 && w->IsWindowVisible()) {
            closed = true;
            ClickControl(*w, IDCANCEL);
        }
    });
    watch.start(0);
    ASSERT_TRUE(StartDownload(recent, yesterday));
    ASSERT_TRUE(WaitForImport());
    watch.stop();
    ASSERT_TRUE(closed);
    const std::map<std::string, std::vector<DayRec>> want = StationDays(recent, yesterday);
    int partial = 0;
    for (const auto& [path, days] : want)
        partial += ReadDayFile(DataFile(path)) != days;
    ASSERT_GT(partial, 0); // the import stopped with securities left

    ASSERT_TRUE(StartDownload(from, to));
    ASSERT_TRUE(WaitFor([&] { return frame->Download().Window() != nullptr; }, 8000));
    ASSERT_TRUE(WaitForImport());
    const std::map<std::string, std::vector<DayRec>> older = StationDays(from, to);
    for (const auto& [path, days] : want) {
        std::vector<DayRec> both = older.at(path);
        both.insert(both.end(), days.begin(), days.end());
        EXPECT_EQ(ReadDayFile(DataFile(path)), both) << path;
    }
}

TEST_F(AfterHours, SecurityTextsComeWithTheDaysAndAutoCutDropsTheLinkAtTheEnd)
{
    m_bInfo = m_bAutoCut = true;
    ASSERT_TRUE(StartDownload(DaysBack(30), yesterday));
    // the request reaches the station through its event loop
    ASSERT_TRUE(WaitFor([&] { return station.LastPacket(TRANSFER_ASK).size() >= 10; }, 8000));
    const std::string asked = station.LastPacket(TRANSFER_ASK);
    EXPECT_EQ(bvwire::GetU16(&asked[8]), 2u); // the daily block and the information block
    ASSERT_TRUE(WaitForImport());
    EXPECT_TRUE(WaitFor([&] { return !frame->Link()->IsConnected(); }, 5000));
    EXPECT_EQ(GetPrivateProfileInt("System", "AutoCut", 0, dir.file("duZezera.ini")), 1u);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(DataFile("data/shase/base/600000.txt"), text));
    EXPECT_NE(text.find("600000"), std::string::npos);
    EXPECT_FALSE(FileExists(DataFile("data/sznse/base/000001.txt"))); // not chosen on that page
}

// pieces out of order, a short piece, a total that lies and a code with path characters, through
// the link: the frame takes what is sound, imports it and writes nothing outside its data files
TEST_F(AfterHours, AMalformedStreamIsTakenOnlyWhereItIsSound)
{
    auto head = [](WORD sub) {
        std::string p(8, '\0');
        bvwire::PutU16(&p[0], TRANSFER_ASK);
        bvwire::PutU16(&p[2], static_cast<WORD>(0x8000 | sub));
        return p;
    };
    auto dayBlock = [&](const BYTE* key, DWORD date) {
        std::string p = head(0x0110);
        bvwire::AppendU16(p, 1);
        p.append(reinterpret_cast<const char*>(key), 7);
        bvwire::AppendU16(p, 1);
        const std::int32_t rec[10] = {static_cast<std::int32_t>(date), 100, 120, 90, 110, 5000, 70, 0, 0, 0};
        p.append(reinterpret_cast<const char*>(rec), sizeof rec);
        return p;
    };
    const BYTE good[7] = {0x11, '6', '0', '0', '0', '0', '0'};
    const BYTE evil[7] = {0x11, '.', '.', '/', '.', '.', '/'};
    std::string total = head(0x0B00);
    bvwire::AppendU32(total, 7); // far below what comes
    station.SetTransferStream([&](const std::string&) {
        return std::vector<std::string>{dayBlock(good, 20200102),
                                        head(0x0900),
                                        total,
                                        head(0x0110).substr(0, 6),
                                        dayBlock(evil, 20200103),
                                        dayBlock(good, 20200106),
                                        head(0x0A00),
                                        dayBlock(good, 20200107)};
    });
    ASSERT_TRUE(StartDownload(20200101, 20200110));
    ASSERT_TRUE(WaitForImport());
    Pump(20);
    const std::vector<DayRec> days = ReadDayFile(DataFile("data/shase/day/600000.day"));
    ASSERT_EQ(days.size(), 1u); // the piece before the start and the one after the end are not taken
    EXPECT_EQ(days[0].date, 20200106);
    EXPECT_FALSE(FileExists(DataFile("data/shase/day/.day")));
    EXPECT_FALSE(FileExists(DataFile("data/.day")));
    EXPECT_FALSE(FileExists(dir.file(".day")));
    EXPECT_EQ(frame->Download().Transfer()->PiecesStored(), 2);
}

} // namespace
