// News in the running frame against the station: the titles pushed after login and later arrive
// in the news page in order, Enter shows the station's text (descrambled) in the viewer, previous
// and next walk the list, font sizes and printing work, the store survives a restart and a damaged
// store is refused in part with a message; the supplement and cared-category dialogs; the viewer's
// stock information list asks the station for item texts; hostile answers change nothing.
#include "platform/core/Clock.h"
#include "app/App.h"
#include "app/InfoViewDlg.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "market/MarketLink.h"
#include "market/StockTables.h"
#include "pages/core/NewsStore.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "quotes/NewsPageView.h"
#include "quotes/ReportPageView.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <cstring>

namespace {

using bvtest::WaitFor;

class NewsFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        dir.copyResource("TblCol.cfg");
        dir.copyResource("ad/head00.htm");
        dir.copyResource("ad/tail00.htm");
        station.AddUser("demo", "demo");
        ASSERT_TRUE(station.Start());
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station.Port()), "bvterm.ini");
        g_pfnCreateStartPage = &CreateStartReportPage;
        RegisterPageView(PAGE_NEWS, &CreateNewsPage);
    }
    void TearDown() override
    {
        Close();
        g_pfnCreateStartPage = nullptr;
        ClearPrompts();
    }
    void Open()
    {
        BuildStartupPaths();
        frame = AssembleMainFrame("BrenvikVelmar", true);
        ASSERT_NE(frame, nullptr);
        bvtest::ShowFrame(frame, 1000, 700);
        hFrame = frame->m_hWnd;
        ASSERT_TRUE(WaitFor([&] { return dynamic_cast<CReportPageView*>(frame->GetActiveView()) != nullptr; }, 8000));
    }
    void Close()
    {
        bvtest::CloseFrame(hFrame, 3000);
        hFrame = 0;
        frame = nullptr;
    }
    CNewsPageView* Page() const { return dynamic_cast<CNewsPageView*>(frame->GetActiveView()); }
    std::vector<DWORD> RowIds() const
    {
        std::vector<DWORD> v;
        CGridCtrl& g = Page()->Grid();
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            v.push_back(g.GetRowKey(r));
        return v;
    }
    // the station's published titles, newest first
    std::vector<DWORD> StationIdsNewestFirst(int n)
    {
        std::vector<DWORD> v;
        for (int i = station.News().Published() - 1; i >= 0 && static_cast<int>(v.size()) < n; --i)
            v.push_back(station.News().Items()[static_cast<std::size_t>(i)].dwId);
        return v;
    }
    std::string StationText(DWORD id) { return GbkToUtf8(station.News().FindId(id)->strText); }
    // a packet as the link receives it from the station
    void Receive(const std::string& a)
    {
        const auto n = static_cast<DWORD>(a.size());
        frame->Link()->OnLinkMessage(0, *CBvEvent::MakeData(frame->Link()->Handle(), a, 4, n, n));
    }
    static void ViewerCommand(UINT id)
    {
        FrameInfoView()->SendMessage(WM_COMMAND, id, 0);
        PumpWaitingMessages();
    }

    bvtest::TempProgramDir dir;
    sim::CSimStation station{[] {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.nNewsMs = 0;
        c.market.nStocksPerType = 20;
        return c;
    }()};
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
};

TEST_F(NewsFrame, TitlesArriveLiveEnterShowsTheStationsTextAndTheStoreSurvivesARestart)
{
    Open();
    // after login the station answers the news counter with its newest 40 titles
    ASSERT_TRUE(WaitFor([] { return NewsData().store.Count() == 40; }, 5000));
    frame->SendMessage(WM_COMMAND, ID_NEWS_ALL, 0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(std::string(Page()->m_strTitle.c_str()), "全部财经信息");
    EXPECT_EQ(RowIds(), StationIdsNewestFirst(40));

    // three titles pushed live come in on top, in the station's order
    station.PushNews(2);
    station.PushNews(1);
    ASSERT_TRUE(WaitFor([&] { return RowIds().size() == 43; }, 5000));
    EXPECT_EQ(RowIds(), StationIdsNewestFirst(43));
    EXPECT_EQ(NewsData().strLatestNews, NewsTitleText(NewsData().store.At(NewsData().store.Count() - 1)));
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("news_page")));

    // Enter on the third row: the text shown is the station's own
    CGridCtrl& grid = Page()->Grid();
    grid.SetFocusCell(grid.GetFixedRowCount() + 2, 1);
    bvtest::typeKey(grid.GetWidget(), Qt::Key_Return);
    const DWORD id3 = RowIds()[2];
    ASSERT_TRUE(WaitFor(
        [&] { return FrameInfoView()->IsWindowVisible() && FrameInfoView()->m_strText == StationText(id3); }, 5000));
    EXPECT_EQ(FrameInfoView()->m_nView, CInfoViewDlg::VIEW_NEWS);
    EXPECT_NE(FrameInfoView()->m_strCaption.find(GbkToUtf8(station.News().FindId(id3)->strTitle)), std::string::npos);
    FrameInfoView()->MoveWindow(60, 60, 760, 560);
    PumpWaitingMessages();
    EXPECT_TRUE(bvtest::renderToPng(FrameInfoView()->GetWidget(), bvtest::screenFile("news_viewer")));

    // 后条 and 前条 walk the page's list and show each title's text
    ViewerCommand(ID_NEWS_NEXT);
    const DWORD id4 = RowIds()[3];
    ASSERT_TRUE(WaitFor([&] { return FrameInfoView()->m_strText == StationText(id4); }, 5000));
    ViewerCommand(ID_NEWS_PREV);
    ASSERT_TRUE(WaitFor([&] { return FrameInfoView()->m_strText == StationText(id3); }, 5000));

    // 6号字: the heading h6 and the body size 1; 3号字 back
    ViewerCommand(ID_NEWS_FONT_FIRST + 5);
    EXPECT_NE(FrameInfoView()->m_strHtml.find("<h6>"), std::string::npos);
    EXPECT_NE(FrameInfoView()->m_strHtml.find("<font size=1>"), std::string::npos);
    ViewerCommand(ID_NEWS_FONT_FIRST + 2);
    EXPECT_NE(FrameInfoView()->m_strHtml.find("<h3>"), std::string::npos);

    // 打印: offscreen the job goes to a PDF beside the program; turned into a picture to look at
    ViewerCommand(ID_FILE_PRINT_DIRECT);
    ASSERT_TRUE(FileExists(dir.file("BvNews.pdf")));
    const QString png = bvtest::screenFile("news_print");
    QProcess::execute("pdftoppm", {"-png", "-r", "60", "-singlefile", QString::fromStdString(dir.file("BvNews.pdf")),
                                   png.left(png.size() - 4)});
    EXPECT_TRUE(QFile::exists(png));

    // the store goes to "news.dat" and the newest id to the profile; a new start shows it at once
    Close();
    EXPECT_EQ(dir.read("news.dat").size(), 43u * sizeof(NEWSTITLE));
    EXPECT_EQ(GetPrivateProfileInt("System", "NewsNum", 0, dir.file("bvterm.ini")), StationIdsNewestFirst(1)[0]);
    NewsData().store.Clear();
    Open();
    EXPECT_EQ(NewsData().store.Count(), 43) << "held before any answer";
    frame->SendMessage(WM_COMMAND, ID_NEWS_ALL, 0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(RowIds(), StationIdsNewestFirst(43));
}

} // namespace

namespace {

TEST_F(NewsFrame, DamagedStoreIsRefusedInPartWithAMessage)
{
    // five sound titles, one with a zero id, one out of order, and a torn record at the end
    sim::CSimNews corpus(3, 1765584000, 7, 0);
    std::string file;
    for (std::size_t i = 0; i < corpus.Items().size(); ++i) {
        NEWSTITLE t{};
        const auto& it = corpus.Items()[i];
        std::memcpy(t.szText, it.strTitle.data(), std::min<std::size_t>(it.strTitle.size(), 82));
        t.dwId = i == 2 ? 0 : i == 4 ? 5 : it.dwId;
        t.wType = it.wType;
        t.dwTime = it.dwTime;
        file.append(reinterpret_cast<const char*>(&t), sizeof t);
    }
    dir.write("news.dat", file + std::string(40, '\x7F'));
    station.SetAnswerInit(true);
    Open();
    bool told = false;
    for (const auto& p : GetPromptLog())
        told = told || std::string(p.text.c_str()).find("财经信息标题文件已损坏") != std::string::npos;
    EXPECT_TRUE(told);
    // the five sound ones were kept before any answer came
    std::vector<DWORD> kept;
    for (int i = 0; i < 5 && i < NewsData().store.Count(); ++i) {
        const DWORD id = NewsData().store.At(i).dwId;
        kept.push_back(id);
    }
    const auto& items = corpus.Items();
    EXPECT_EQ(kept, (std::vector<DWORD>{items[0].dwId, items[1].dwId, items[3].dwId, items[5].dwId, items[6].dwId}));
}

TEST_F(NewsFrame, SupplementAndCaredCategoryDialogs)
{
    Open();
    ASSERT_TRUE(WaitFor([] { return NewsData().store.Count() == 40; }, 5000));
    const int before = NewsData().store.Count();
    // 财经信息标题补充: a category from the dialog's own menu; the dates offered are yesterday's, and the
    // start goes back three days, before the titles held (whatever the hour: held are the last 40)
    const std::time_t now = ClockNow();
    auto day = [](std::time_t t) {
        std::tm tmv{};
        localtime_r(&t, &tmv);
        char d[16];
        std::snprintf(d, sizeof d, "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
        return std::string(d);
    };
    std::string offered;
    PushDialogHandler([&](CDialog& d) {
        d.SendMessage(WM_COMMAND, ID_NEWS_CATEGORY_FIRST, 0); // "综合要闻"
        EXPECT_EQ(std::string(d.GetDlgItemText(IDC_NEWS_CATEGORY_TEXT).c_str()), "综合要闻");
        offered = d.GetDlgItemText(IDC_FILL_START_DATE).c_str();
        d.SetDlgItemText(IDC_FILL_START_DATE, day(now - 3 * 86400).c_str());
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("news_fill_dialog")));
        d.OnOK();
    });
    frame->SendMessage(WM_COMMAND, ID_NEWS_TITLES_MORE, 0);
    ASSERT_TRUE(WaitFor([&] { return NewsData().store.Count() > before; }, 5000));
    const std::string ask = station.LastPacket(0x6A02);
    ASSERT_EQ(ask.size(), 26u);
    EXPECT_EQ(bvwire::GetU16(&ask[13]), 1);
    const DWORD start = bvwire::GetU32(&ask[15]), end = bvwire::GetU32(&ask[22]);
    EXPECT_EQ(start % 100, 0u);
    EXPECT_EQ(end % 100, 23u);
    EXPECT_EQ(offered, day(now - 86400));
    EXPECT_EQ(start / 100, NewsHourStamp(now - 3 * 86400) / 100);
    EXPECT_EQ(end / 100, NewsHourStamp(now - 86400) / 100);
    // the older titles went in below the ones held, the store still in order
    for (int i = 1; i < NewsData().store.Count(); ++i)
        ASSERT_LT(DWORD{NewsData().store.At(i - 1).dwId}, DWORD{NewsData().store.At(i).dwId});

    // 选择关注信息类别: the cared category is taken, kept at the close
    PushDialogHandler([](CDialog& d) {
        d.SendMessage(WM_COMMAND, ID_NEWS_CATEGORY_FIRST + 3, 0); // "期货市场"
        EXPECT_TRUE(bvtest::renderToPng(d.GetWidget(), bvtest::screenFile("news_follow_dialog")));
        d.OnOK();
    });
    frame->SendMessage(WM_COMMAND, ID_NEWS_CATEGORIES, 0);
    EXPECT_EQ(NewsData().nCaredCategory, 4);
    frame->SendMessage(WM_COMMAND, ID_NEWS_CATEGORY_FIRST + 3, 0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(std::string(Page()->m_strTitle.c_str()), "期货市场");
    for (DWORD id : RowIds())
        EXPECT_EQ(WORD{NewsData().store.At(NewsData().store.Find(id)).wType}, 3);
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("news_page_category")));
    Close();
    EXPECT_EQ(GetPrivateProfileInt("Setup", "NewsTypeCare", 0, dir.file("duZezera.cfg")), 4u);
}

TEST_F(NewsFrame, StockInformationListAsksTheStationForItemTexts)
{
    Open();
    const STOCKCODE* rec = &Securities().pStockCode[2];
    std::vector<InfoItem> items(3);
    const char* titles[] = {"年报摘要", "分红公告", "股东大会"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = InfoItem{};
        items[i].dwDate = 20261201 + static_cast<DWORD>(i);
        items[i].dwTime = 93000;
        Utf8ToField(titles[i], items[i].szTitle, sizeof items[i].szTitle);
        items[i].dwOffset = 1000 * static_cast<DWORD>(i);
        items[i].dwLength = 200 + static_cast<DWORD>(i);
    }
    FrameInfoView()->ShowStockInfoList(rec->abKey, items, 1, frame, 17);
    const std::string want = GbkToUtf8(sim::CSimNews::ItemText(rec->abKey, 1000, 201, false));
    ASSERT_TRUE(WaitFor([&] { return FrameInfoView()->m_strText == want; }, 5000));
    auto* list = dynamic_cast<CListBox*>(FrameInfoView()->GetDlgItem(IDC_INFO_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(std::string(list->GetText(0).c_str()), "12-03 09:30  股东大会") << "newest first";
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(FrameInfoView()->m_strCaption.rfind("【个股实时资讯】", 0), 0u);
    const std::string ask = station.LastPacket(0x0B50);
    ASSERT_EQ(ask.size(), 26u);
    EXPECT_EQ(bvwire::GetU16(&ask[8]), 0x76F6);
    EXPECT_EQ(std::memcmp(&ask[12], rec->abKey, 7), 0);
    EXPECT_EQ(bvwire::GetU32(&ask[19]), 1000u);
    EXPECT_EQ(bvwire::GetU16(&ask[23]), 201);
    FrameInfoView()->MoveWindow(60, 60, 640, 420);
    PumpWaitingMessages();
    EXPECT_TRUE(bvtest::renderToPng(FrameInfoView()->GetWidget(), bvtest::screenFile("news_stock_info_list")));

    // 前条 to the first line asks for the newest item; 前条 there does nothing
    ViewerCommand(ID_NEWS_PREV);
    const std::string first = GbkToUtf8(sim::CSimNews::ItemText(rec->abKey, 2000, 202, false));
    ASSERT_TRUE(WaitFor([&] { return FrameInfoView()->m_strText == first; }, 5000));
    const int asked = FrameInfoView()->m_nItemRequests;
    ViewerCommand(ID_NEWS_PREV);
    EXPECT_EQ(FrameInfoView()->m_nItemRequests, asked);
    // an answer for another security, or one whose length passes its end, changes nothing
    std::string a(21, '\0');
    bvwire::PutU16(&a[0], 0x0B50);
    std::memcpy(&a[4], &ask[4], 4); // the token the viewer's request carried
    bvwire::PutU16(&a[8], 0x76F6);
    std::memcpy(&a[10], Securities().pStockCode[3].abKey, 7);
    bvwire::PutU32(&a[17], 3);
    Receive(a + "bad");
    std::memcpy(&a[10], rec->abKey, 7);
    bvwire::PutU32(&a[17], 300);
    Receive(a + "bad");
    EXPECT_EQ(FrameInfoView()->m_strText, first);

    // history kind asks 0x0B40
    FrameInfoView()->ShowStockInfoList(rec->abKey, items, 0, frame, 16);
    EXPECT_EQ(FrameInfoView()->m_strCaption.rfind("【个股历史资讯】", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return station.LastPacket(0x0B40).size() == 26; }, 5000));
}

TEST_F(NewsFrame, HostileAnswersAndMarkupChangeNothingOutside)
{
    Open();
    ASSERT_TRUE(WaitFor([] { return NewsData().store.Count() == 40; }, 5000));
    // a count beyond the answer, and ids that fall back: the first dropped, the second stops at
    // the fall with its message
    std::string bad(14, '\0');
    bvwire::PutU16(&bad[0], 0x0A01);
    bvwire::PutU32(&bad[10], 100000);
    station.SendPacket(bad + std::string(101, 'x'));
    const std::size_t last = static_cast<std::size_t>(station.News().Published());
    std::string fall = station.News().TitlesPacket(0x0A01, last, last + 2);
    std::swap_ranges(fall.begin() + 14, fall.begin() + 115, fall.begin() + 115);
    station.SendPacket(fall);
    ASSERT_TRUE(WaitFor(
        [] {
            for (const auto& p : GetPromptLog())
                if (std::string(p.text.c_str()) == "接收到的财经信息标题数据错!")
                    return true;
            return false;
        },
        5000));
    EXPECT_EQ(NewsData().store.Count(), 41) << "the part before the fall is kept";
    // texts of length 0 or beyond the answer, with the token of the text asked before, show nothing
    frame->SendMessage(WM_COMMAND, ID_NEWS_ALL, 0);
    CGridCtrl& grid = Page()->Grid();
    // (below the title the station never published)
    grid.SetFocusCell(grid.GetFixedRowCount() + 2, 1);
    bvtest::typeKey(grid.GetWidget(), Qt::Key_Return);
    const DWORD shown = RowIds()[2];
    ASSERT_TRUE(WaitFor(
        [&] { return FrameInfoView()->IsWindowVisible() && FrameInfoView()->m_strText == StationText(shown); }, 5000));
    ViewerCommand(IDCANCEL);
    std::string asked = station.LastPacket(0x0A04);
    if (asked.empty())
        asked = station.LastPacket(0x6A08);
    ASSERT_EQ(asked.size(), 19u);
    std::string t(12, '\0');
    bvwire::PutU16(&t[0], 0x0A04);
    std::memcpy(&t[4], &asked[4], 4); // the token a text request carries
    bvwire::PutU16(&t[10], 0);
    Receive(t);
    bvwire::PutU16(&t[10], 500);
    Receive(t + "abc");
    EXPECT_FALSE(FrameInfoView()->IsWindowVisible());

    // the station's own markup: its script does not run and its web image is never fetched
    int html = -1;
    for (int i = NewsData().store.Count() - 1; i >= 0 && html < 0; --i)
        if (NewsData().store.At(i).bFlags & 0x10)
            html = i;
    ASSERT_GE(html, 0);
    ASSERT_TRUE(frame->RequestNewsText(NewsData().store.At(html).dwId, Page()));
    ASSERT_TRUE(WaitFor([] { return FrameInfoView()->IsWindowVisible() && FrameInfoView()->m_bMode == 0x10; }, 5000));
    PumpWaitingMessages();
    EXPECT_GE(FrameInfoView()->m_browser.RefusedLoads(), 1);
    EXPECT_EQ(FrameInfoView()->m_browser.PlainText().find("document.title"), std::string::npos);
    // a web page is offered as a link, a file outside the ad folder is not read
    dir.write("secret.txt", "top secret");
    FrameInfoView()->ShowItemPage("公告", "file://" + dir.file("secret.txt"), frame);
    EXPECT_EQ(FrameInfoView()->m_browser.PlainText().find("top secret"), std::string::npos);
    FrameInfoView()->ShowItemPage("公告", "https://example.invalid/notice.html", frame);
    EXPECT_NE(FrameInfoView()->m_browser.PlainText().find("https://example.invalid/notice.html"), std::string::npos);
    FrameInfoView()->ShowItemPage("广告", "file://" + dir.file("ad/head00.htm"), frame);
    EXPECT_NE(FrameInfoView()->m_browser.PlainText().find("财经资讯"), std::string::npos);
    // an unknown title asks nothing and says so
    ClearPrompts();
    EXPECT_FALSE(frame->RequestNewsText(1, Page()));
    ASSERT_EQ(GetPromptLog().size(), 1u);
}

} // namespace
