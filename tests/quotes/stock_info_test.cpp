// F10 in the running frame against the station: on a share of the report list the station's
// information arrives, is stored in the information folder and shown in the viewer; a second F10
// shows the stored copy at once, a lost text is fetched whole again; the K-line page's F10 does the same; an answer with a bad item
// index says so and leaves the stored files as they were; a futures contract asks for nothing.
#include "app/InfoViewDlg.h"
#include "pages/core/ProgramPaths.h"
#include "pages/MainFrameFiles.h"
#include "charts/TechAnalisysPageView.h"
#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "market/StockInfoFiles.h"
#include "platform/core/FileIO.h"
#include "platform/ui/Controls.h"
#include "support/StationFrame.h"

#include <cstring>

namespace {

using bvtest::WaitFor;

class StockInfoKey : public StationFrame {
protected:
    bool ShowsItemsOf(const BYTE* key, std::size_t n) const
    {
        return FrameInfoView() && FrameInfoView()->IsWindowVisible() &&
               std::memcmp(FrameInfoView()->m_abKey, key, 7) == 0 && FrameInfoView()->m_info.aItems.size() == n;
    }
    static std::string Read(const std::string& path)
    {
        std::string s;
        ReadFileBytes(path, s);
        return s;
    }
    // F10 on a row of the list: the row's security
    const STOCKCODE* F10OnRow(int row)
    {
        CReportPageView* page = Page();
        page->m_pTable->m_nCurRow = row;
        const STOCKCODE* rec = page->GetCurrentStock();
        if (rec)
            page->SendMessage(WM_KEYDOWN, 121, 0);
        return rec;
    }
    // an answer's 72-byte head for a security: type, tag, key, item count and text length
    static std::string AnswerHead(WORD type, const BYTE* key, DWORD items, DWORD textLen)
    {
        std::string a(72, '\0');
        bvwire::PutU16(&a[0], type);
        bvwire::PutU16(&a[8], F10_TAG);
        std::memcpy(&a[10], key, 7);
        bvwire::PutU32(&a[17], items);
        bvwire::PutU32(&a[21], textLen);
        return a;
    }
    // an answer as the link receives it, carrying the token of the last request as the station echoes it
    void Deliver(std::string a)
    {
        const std::string asked = station.LastPacket(F10_ASK);
        ASSERT_GE(asked.size(), 8u);
        std::memcpy(&a[4], &asked[4], 4);
        const auto n = static_cast<DWORD>(a.size());
        frame->Link()->OnLinkMessage(0, *CBvEvent::MakeData(frame->Link()->Handle(), a, 4, n, n));
    }
};

TEST_F(StockInfoKey, ReportRowShowsTheStationsInformationAndKeepsIt)
{
    CReportPageView* page = Page();
    page->m_pTable->m_nCurRow = 2;
    const STOCKCODE* rec = page->GetCurrentStock();
    ASSERT_NE(rec, nullptr);
    ASSERT_LT(rec->abKey[0], 48);
    const std::string stem = StockInfoStem(ProgramPaths().strInfoDir, rec->abKey);
    ASSERT_FALSE(FileExists(stem + ".F10"));

    page->SendMessage(WM_KEYDOWN, 121, 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsItemsOf(rec->abKey, 3); }, 5000));
    auto* list = dynamic_cast<CListBox*>(FrameInfoView()->GetDlgItem(IDC_INFO_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_NE(std::string(list->GetText(0).c_str()).find("12-01 09:30  公司概况"), std::string::npos);
    EXPECT_NE(FrameInfoView()->m_strText.find("【公司概况】"), std::string::npos);
    // what was shown is stored
    StockInfo stored;
    ASSERT_TRUE(ReadStockInfo(ProgramPaths().strInfoDir, rec->abKey, stored));
    ASSERT_EQ(stored.aItems.size(), 3u);
    EXPECT_EQ(stored.strText, FrameInfoView()->m_info.strText);
    // another item of the list
    list->SetCurSel(2);
    FrameInfoView()->SendMessage(WM_COMMAND, MAKELONG(IDC_INFO_LIST, LBN_SELCHANGE), 0);
    EXPECT_NE(FrameInfoView()->m_strText.find("【最新提示】"), std::string::npos);
    EXPECT_TRUE(bvtest::renderToPng(FrameInfoView()->GetWidget(), bvtest::screenFile("quotes_stock_info")));

    // closed, then F10 again: the stored copy shows at once, before any answer
    FrameInfoView()->SendMessage(WM_COMMAND, IDCANCEL, 0);
    PumpWaitingMessages();
    ASSERT_FALSE(FrameInfoView()->IsWindowVisible());
    page->SendMessage(WM_KEYDOWN, 121, 1);
    EXPECT_TRUE(ShowsItemsOf(rec->abKey, 3));
    EXPECT_EQ(FrameInfoView()->m_nSelected, 2) << "the item read before stays chosen";

    // an update naming item 51 is refused with its message; the files stay
    const std::string idx = Read(stem + ".F10"), txt = Read(stem + ".TXT");
    std::string a = AnswerHead(0x0B10, rec->abKey, 1, 0);
    std::string item(80, '\0');
    bvwire::PutU32(&item[72], 2);
    a += item + std::string("\x33\x00", 2) + "xx";
    ClearPrompts();
    Deliver(a);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(std::string(GetPromptLog()[0].text.c_str()), "Error in F10 CommIdxData!");
    EXPECT_EQ(Read(stem + ".F10"), idx);
    EXPECT_EQ(Read(stem + ".TXT"), txt);

    // a lost text file: the next F10 asks for everything and both files are whole again
    ASSERT_TRUE(RemoveFile(stem + ".TXT"));
    page->SendMessage(WM_KEYDOWN, 121, 1);
    ASSERT_TRUE(WaitFor([&] { return FileExists(stem + ".TXT"); }, 5000));
    EXPECT_EQ(Read(stem + ".TXT"), txt);

    // a futures contract has no stock information
    ASSERT_GT(Securities().nQhCount, 0);
    EXPECT_EQ(ShowF10Info(frame, Securities().pQhCode[0].abKey, page), 0);
}

TEST_F(StockInfoKey, KLinePageAsksForItsStock)
{
    g_pfnCreateTechPage = &CreateTechAnalysisPage;
    const STOCKCODE* rec = &Securities().pStockCode[3];
    ASSERT_TRUE(frame->OpenTechPage(rec->abKey, 12));
    CView* v = frame->GetActiveView();
    ASSERT_NE(dynamic_cast<CTechAnalisysPageView*>(v), nullptr);
    v->SendMessage(WM_KEYDOWN, 121, 0);
    EXPECT_TRUE(WaitFor([&] { return ShowsItemsOf(rec->abKey, 3); }, 5000));
    g_pfnCreateTechPage = nullptr;
}

// Items sharing bytes of the text: the viewer's old copy of a stock, or a station's answer, that an
// update would move past the end of the text.
std::string OverlappingIndex(const std::string& head)
{
    std::string idx = head;
    const DWORD spans[3][2] = {{0, 300}, {200, 50}, {250, 50}};
    for (const auto& sp : spans) {
        std::string item(80, '\0');
        bvwire::PutU32(&item[0], 20261101);
        bvwire::PutU32(&item[4], 93000);
        item.replace(8, 4, "item");
        bvwire::PutU32(&item[72], sp[1]);
        bvwire::PutU32(&item[76], sp[0]);
        idx += item;
    }
    return idx;
}

TEST_F(StockInfoKey, OverlappingItemsAreRefusedAndADamagedCopyIsAskedForWhole)
{
    const STOCKCODE* rec = F10OnRow(1);
    ASSERT_NE(rec, nullptr);
    const std::string stem = StockInfoStem(ProgramPaths().strInfoDir, rec->abKey);
    ASSERT_TRUE(WaitFor([&] { return ShowsItemsOf(rec->abKey, 3) && FileExists(stem + ".TXT"); }, 5000));
    const std::string idx = Read(stem + ".F10"), txt = Read(stem + ".TXT");

    // a complete answer whose items overlap is not stored
    Deliver(AnswerHead(0x0B11, rec->abKey, 3, 300) + OverlappingIndex("") + std::string(300, 'x'));
    PumpWaitingMessages();
    EXPECT_EQ(Read(stem + ".F10"), idx);
    EXPECT_EQ(Read(stem + ".TXT"), txt);

    // such a copy on disk (as an older program kept it): dropped, F10 asks for everything, and the
    // station's update of every item lands on a whole copy
    ASSERT_TRUE(WriteFileAtomic(stem + ".F10", OverlappingIndex(idx.substr(0, F10_HEAD_SIZE))));
    ASSERT_TRUE(WriteFileAtomic(stem + ".TXT", std::string(300, 'x')));
    FrameInfoView()->SendMessage(WM_COMMAND, IDCANCEL, 0);
    PumpWaitingMessages();
    F10OnRow(1);
    EXPECT_FALSE(FrameInfoView()->IsWindowVisible()) << "a damaged copy is not shown";
    ASSERT_TRUE(WaitFor([&] { return ShowsItemsOf(rec->abKey, 3); }, 5000));
    EXPECT_EQ(Read(stem + ".F10"), idx);
    EXPECT_EQ(Read(stem + ".TXT"), txt);
}

TEST_F(StockInfoKey, ClosingTheViewerAfterItsPageWasReplacedIsSafe)
{
    const STOCKCODE* rec = F10OnRow(2);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsItemsOf(rec->abKey, 3); }, 5000));
    // another stock by its code: the list page that asked is replaced by the stock's page
    TypeCodeAndEnter(std::string(reinterpret_cast<const char*>(Securities().pStockCode[4].abKey + 1), 6));
    ASSERT_TRUE(WaitFor([&] { return Page() == nullptr; }, 3000));
    // Esc on the viewer: it hides, and the page it would give the focus back to is gone
    bvtest::typeKey(FrameInfoView()->GetWidget(), Qt::Key_Escape);
    PumpWaitingMessages();
    EXPECT_FALSE(FrameInfoView()->IsWindowVisible());
}

} // namespace
