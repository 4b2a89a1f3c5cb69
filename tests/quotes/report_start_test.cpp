// The report list's start: the page measures its rows, fills its table and asks for the shown rows,
// plain or sorted on the server; what it shows and sends is what the layout pass that refills the
// table from nothing shows and sends.
#include "QuoteTables.h"
#include "market/ColumnDefs.h"
#include "platform/ui/AppFrame.h"
#include "quotes/ReportPageView.h"
#include "quotes/SpecialTable.h"
#include "quotes/core/HeaderSets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/ProgramBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Packet = std::vector<BYTE>;

struct Shown {
    std::vector<std::string> texts;
    std::vector<DWORD> times;
    int visibleRows = 0, rows = 0;
    CRect position;
};

Shown ShownBy(const CSpecialTable& t)
{
    Shown s;
    for (int i = 0; i < t.CellCount(); ++i) {
        s.texts.push_back(t.GetCellString(i % t.ColumnCount(), i / t.ColumnCount()));
        s.times.push_back(t.CellTime(i));
    }
    s.visibleRows = t.m_nVisibleRows;
    s.rows = t.RowCount();
    s.position = t.m_position;
    return s;
}

// a request without its serial number, which every request counts on
Packet WithoutSerial(Packet p)
{
    if (p.size() >= 10)
        p[8] = p[9] = 0;
    return p;
}

class ReportStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtest::InstallTables();
        dir.copyResource("duZezera.cfg");
        dir.copyResource("TblCol.cfg");
        ColumnDefs() = LoadColumnDefs("TblCol.cfg", "duZezera.cfg");
        HeaderSets().Load("duZezera.cfg");
        frame.m_bAutoDelete = false;
        ASSERT_TRUE(frame.Create(nullptr, "行情", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 700)));
    }
    void TearDown() override
    {
        frame.DestroyWindow();
        ColumnDefs() = ColumnDefList();
        HeaderSets() = CHeaderSets();
    }
    CReportPageView* Start(BYTE mode)
    {
        auto* page = new CReportPageView; // deleted with its window
        page->GiveServices(bvtest::ProgramBundle());
        page->m_fnSend = [this](BYTE* p, int n) { sent.emplace_back(p, p + n); };
        page->m_strBlockDir = "./";
        PvInfo info = CReportPageView::MarketPage(0x11);
        info.dwSubKind = (info.dwSubKind & ~0x00FF00FFu) | mode | (mode ? 7u << 16 : 0u);
        page->SetPageInfo(info);
        EXPECT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST));
        frame.RecalcLayout();
        frame.ShowWindow(SW_SHOW);
        page->OnInitialUpdate();
        frame.SetActiveView(page);
        return page;
    }

    bvtest::TempProgramDir dir;
    CFrameWnd frame;
    std::vector<Packet> sent;
};

TEST_F(ReportStart, ShowsAndAsksWhatALayoutPassFromNothingShowsAndAsks)
{
    struct Case {
        const char* what;
        BYTE mode;
        WORD lastType; // the request the start ends with
    };
    for (const Case& c : {Case{"plain", 0, 0x0300}, Case{"sorted on the server", SORT_SERVER, 0x0300}}) {
        SCOPED_TRACE(c.what);
        sent.clear();
        CReportPageView* page = Start(c.mode);
        ASSERT_NE(page->m_pTable, nullptr);
        const Shown started = ShownBy(*page->m_pTable);
        const std::vector<Packet> atStart = sent;
        ASSERT_GT(started.rows, 0);
        ASSERT_GT(page->m_nPageRows, 1);
        EXPECT_NE(started.texts[1], "") << "the first row's cells are filled";
        ASSERT_EQ(atStart.size(), 2u) << "the rows' request, then the one for the shown rows";
        EXPECT_EQ(ReadLe<WORD>(atStart.back().data()) & 0xFFF0, c.lastType);

        // the pass that measures the rows afresh and fills the table from nothing
        sent.clear();
        page->m_nPageRows = 0;
        page->RecalcLayout();
        const Shown again = ShownBy(*page->m_pTable);
        EXPECT_EQ(again.texts, started.texts);
        EXPECT_EQ(again.times, started.times);
        EXPECT_EQ(again.visibleRows, started.visibleRows);
        EXPECT_EQ(again.rows, started.rows);
        EXPECT_EQ(again.position, started.position);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(WithoutSerial(sent.back()), WithoutSerial(atStart.back()));
        page->DestroyWindow();
    }
}

} // namespace
