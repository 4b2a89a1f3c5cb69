// The report list in the running frame against the simulated station: it is the start page after
// login, fills with the station's shares and prices, follows pushes, pages and asks for the new
// rows, sorts on the server in the station's own order, keeps malformed answers out, inserts a
// security through the station's echo, and saves blocks and header sets that load back the same.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/ScreensController.h"
#include "pages/SysControl.h"
#include "market/ScreenFile.h"
#include "app/BvSplitWnd.h"
#include "app/PageKinds.h"
#include "app/WizardChoice.h"
#include "comm/BvComm.h"
#include "formula/FormulaStore.h"
#include "market/ColumnDefs.h"
#include "market/StockTables.h"
#include "pages/core/DialogChoices.h"
#include "pages/core/FieldValues.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "quotes/ReportDialogs.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/CompoundFields.h"
#include "quotes/core/HeaderSets.h"
#include "sim/station/Station.h"
#include "support/StationFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using bvtest::WaitFor;

constexpr int COLUMN_LAST = 1;
constexpr int COLUMN_CHANGE_PCT = 5;

std::string Code(const BYTE* key) { return std::string(reinterpret_cast<const char*>(key + 1), 6); }

class ReportPage : public StationFrame {
protected:
    void SetUp() override
    {
        StationFrame::SetUp();
        if (HasFatalFailure())
            return;
        // after login the list is the start page, filled with the station's prices
        page = Page();
        ASSERT_TRUE(WaitFor([&] { return ShownLast(0) == StationLast(page->m_aRows[0].abKey); }, 5000))
            << ShownLast(0) << " vs " << StationLast(page->m_aRows[0].abKey);
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        HeaderSets() = CHeaderSets();
    }
    int ColumnOf(int key) const
    {
        for (int c = 0; c < page->m_pTable->ColumnCount(); ++c)
            if (page->m_pTable->Columns()[static_cast<std::size_t>(c)].nKeyIndex == key)
                return c;
        return -1;
    }
    // the shown last price of a visible row, without its mark and arrow bytes
    std::string ShownLast(int row) const
    {
        const int c = ColumnOf(COLUMN_LAST);
        if (c < 0 || row >= page->m_pTable->RowCount())
            return "?";
        std::string s = page->m_pTable->GetCellString(c, row);
        if (!s.empty())
            s.erase(0, 1);
        return s;
    }
    const sim::SimStock* StationStock(const BYTE* key)
    {
        for (const sim::SimStock& s : station.Market().Stocks())
            if (!std::memcmp(s.abRec, key, 7))
                return &s;
        return nullptr;
    }
    // the station's last price as the list shows a share's price: two decimals
    std::string StationLast(const BYTE* key)
    {
        const sim::SimStock* s = StationStock(key);
        if (!s)
            return "-";
        char t[32];
        std::snprintf(t, sizeof t, "%ld.%02ld", static_cast<long>(s->q.nLast / 100),
                      static_cast<long>(s->q.nLast % 100));
        return t;
    }
    void Shot(const char* name)
    {
        page->Invalidate();
        PumpWaitingMessages();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name)));
    }
    // a key on the list as the user presses it (a key that asks for a command comes to the page as it)
    void Key(UINT vk)
    {
        page->SendMessage(WM_KEYDOWN, vk, 1);
        PumpWaitingMessages();
    }

    CReportPageView* page = nullptr;
};

TEST_F(ReportPage, FillsFollowsPushesAndPages)
{
    // every A share of both exchanges, the second exchange first
    std::vector<std::string> expected;
    for (BYTE m : {BYTE(0x21), BYTE(0x11)})
        for (const sim::SimStock& s : station.Market().Stocks())
            if (s.abRec[0] == m)
                expected.push_back(Code(s.abRec));
    std::vector<std::string> shown;
    for (const ReportRowKey& r : page->m_aRows)
        shown.push_back(Code(r.abKey));
    EXPECT_EQ(shown, expected);
    const int visible = page->m_pTable->RowCount();
    ASSERT_GT(page->m_nPageRows, 5);
    ASSERT_LT(page->m_nPageRows, static_cast<int>(expected.size())) << "the list needs more than one page";
    for (int r = 0; r < visible; ++r)
        EXPECT_EQ(ShownLast(r), StationLast(page->m_aRows[static_cast<std::size_t>(r)].abKey)) << r;
    Shot("quotes_report_list");

    // a push moves the shown prices to the station's new ones
    const std::string before = StationLast(page->m_aRows[0].abKey);
    for (int i = 0; i < 20 && StationLast(page->m_aRows[0].abKey) == before; ++i)
        station.PushOnce();
    ASSERT_NE(StationLast(page->m_aRows[0].abKey), before) << "the station's price moved";
    ASSERT_TRUE(WaitFor([&] { return ShownLast(0) == StationLast(page->m_aRows[0].abKey); }, 3000)) << ShownLast(0);
    // the pushes repainted only the cells they changed; the list looks as a whole repaint draws it
    page->UpdateWindow();
    const QImage repainted = page->GetBackImage()->copy();
    page->Invalidate(FALSE);
    page->UpdateWindow();
    EXPECT_TRUE(*page->GetBackImage() == repainted);

    // Page Down shows the next rows and asks the station for them
    Key(VK_NEXT);
    EXPECT_EQ(page->m_nTopRow, page->m_nPageRows);
    const ReportRowKey next = page->m_aRows[static_cast<std::size_t>(page->m_nPageRows)];
    EXPECT_EQ(std::memcmp(page->m_pTable->Row(0).data(), &next, 10), 0);
    const int k = station.Market().FindStock(next.abKey);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<int> sub = station.SubscribedStocks();
            return std::find(sub.begin(), sub.end(), k) != sub.end() && ShownLast(0) == StationLast(next.abKey);
        },
        3000))
        << ShownLast(0);
    Shot("quotes_report_list_page2");
    // the last page, then the wrap to the first
    while (page->m_nTopRow != 0)
        Key(VK_NEXT);
    EXPECT_EQ(page->m_nTopRow, 0);
    Key(VK_PRIOR);
    EXPECT_EQ(page->m_nTopRow, ((static_cast<int>(expected.size()) - 1) / page->m_nPageRows) * page->m_nPageRows);
}

// At the frame's own size the start list is wider than its page: the column the page's edge would
// cut is left out (its place, header and rows, stays background), and Right scrolls the columns
// until it comes in whole.
TEST_F(ReportPage, AColumnThePagesEdgeWouldCutIsLeftOutUntilRightBringsItInWhole)
{
    CSpecialTable* t = page->m_pTable;
    CRect client;
    page->GetClientRect(&client);
    int edge = client.right;
    auto cellOf = [&](int c, int row) {
        CRect r;
        return t->GetCellRect(c, row, r) ? r : CRect();
    };
    auto cutColumn = [&] {
        for (int c = 1; c < t->ColumnCount(); ++c)
            if (const CRect r = cellOf(c, t->m_nFirstRow); !r.IsRectEmpty() && r.left < edge && r.right > edge)
                return c;
        return -1;
    };
    if (cutColumn() < 0) {
        // the page's edge falls between two columns: a frame a little narrower puts it inside one
        CRect f;
        frame->GetWindowRect(&f);
        frame->MoveWindow(f.left, f.top, f.Width() - 20, f.Height());
        PumpWaitingMessages();
        page->GetClientRect(&client);
        edge = client.right;
    }
    const int cut = cutColumn();
    ASSERT_GE(cut, 0) << "the list is wider than its page";
    const std::string name = t->Columns()[static_cast<std::size_t>(cut)].szName;
    auto toRgb = [](COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); };
    const QRgb back = toRgb(SysCtrlGetColor(87)), alt = toRgb(SysCtrlGetColor(82));
    // the pixels of a column's header and rows that are not the list's background, up to the page's
    // edge; the current row's band, which runs across the whole row, left aside
    auto drawnIn = [&](int c) {
        page->UpdateWindow(); // what the list asked to repaint, as the screen shows it
        const QImage img = page->GetBackImage()->copy();
        const double ratio = img.devicePixelRatio();
        const CRect first = cellOf(c, t->m_nFirstRow);
        const int band = cellOf(c, t->CurrentRow()).bottom - 1;
        std::vector<CRect> parts{
            CRect(first.left, t->m_position.top, first.right, t->m_position.top + t->m_nHeaderHeight)};
        for (int row = t->m_nFirstRow; row < t->RowCount() && row < t->m_nFirstRow + t->m_nVisibleRows; ++row)
            parts.push_back(cellOf(c, row));
        int drawn = 0;
        for (const CRect& r : parts)
            for (int y = r.top; y < r.bottom; ++y) {
                if (y == band || y == band + 1)
                    continue;
                for (int x = r.left; x < std::min<int>(r.right, edge); ++x) {
                    const QRgb px = img.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)) | 0xFF000000;
                    drawn += px != back && px != alt;
                }
            }
        return drawn;
    };
    EXPECT_EQ(drawnIn(cut), 0) << name << " is drawn cut by the page's edge";
    Shot("quotes_report_list_cut_column_left_out");

    // a row clicked, then the key pressed on the list; what the press repainted looks as a whole
    // repaint draws the list
    frame->GetWidget()->activateWindow();
    page->SetFocus();
    const CPoint at = cellOf(2, t->m_nFirstRow + 5).CenterPoint();
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        page->SendMessage(msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                          static_cast<LPARAM>(MAKELONG(static_cast<WORD>(at.x), static_cast<WORD>(at.y))));
        PumpWaitingMessages();
    }
    ASSERT_EQ(t->CurrentRow(), t->m_nFirstRow + 5);
    auto press = [&](int key) {
        page->GetBackImage(); // from here the page keeps what it paints where the test reads it
        bvtest::typeKey(page->GetWidget(), key);
        page->UpdateWindow();
        const QImage pressed = page->GetBackImage()->copy();
        page->Invalidate(FALSE);
        page->UpdateWindow();
        EXPECT_TRUE(*page->GetBackImage() == pressed) << "the columns that moved are not all drawn again";
    };
    // Right until the column fits
    for (int i = 0; i < t->ColumnCount() && cellOf(cut, t->m_nFirstRow).right > edge; ++i)
        press(Qt::Key_Right);
    const CRect in = cellOf(cut, t->m_nFirstRow);
    ASSERT_FALSE(in.IsRectEmpty()) << name;
    EXPECT_LE(in.right, edge) << name << " never comes in whole";
    EXPECT_GT(drawnIn(cut), 0) << name << " is not drawn once it fits";
    // and what the edge cuts now, if anything, is left out in its turn
    if (const int next = cutColumn(); next >= 0) {
        EXPECT_EQ(drawnIn(next), 0) << t->Columns()[static_cast<std::size_t>(next)].szName;
    }
    Shot("quotes_report_list_scrolled_right");

    // Left back to the first columns: the column is left out again
    for (int i = 0; i < t->ColumnCount() && t->m_nScrolled > 0; ++i)
        press(Qt::Key_Left);
    EXPECT_EQ(t->m_nScrolled, 0u);
    EXPECT_EQ(cutColumn(), cut);
    EXPECT_EQ(drawnIn(cut), 0) << name;
}

TEST_F(ReportPage, StockPagesStepThroughTheListAndEscComesBackToItsRow)
{
    RegisterPageView(PAGE_REPORT, &CreateReportPage);
    struct Restore {
        ~Restore() { RegisterPageView(PAGE_REPORT, nullptr); }
    } restore;
    for (int i = 0; i < 3; ++i)
        Key(VK_DOWN);
    ASSERT_EQ(page->CurrentRow(), 3);
    const std::vector<ReportRowKey> rows = page->m_aRows;
    // Enter on the row opens the security's page; the list's rows go with it
    Key(VK_RETURN);
    const PvInfo shown = GetViewRecord(frame->GetActiveView());
    ASSERT_TRUE(IsStockPageType(shown.wKind));
    EXPECT_EQ(std::memcmp(shown.abKey, rows[3].abKey, 7), 0);
    // PgDn steps to the next row of the list
    frame->SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(std::memcmp(GetViewRecord(frame->GetActiveView()).abKey, rows[4].abKey, 7), 0);
    // Esc: the list again, on the row it was left on
    frame->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->CurrentRow(), 3);
}

// The wheel over the list, given where the mouse is: a notch is a row, so three notches down move the
// current row three rows and two up bring it back two
TEST_F(ReportPage, TheWheelMovesTheCurrentRowByItsNotches)
{
    ASSERT_EQ(page->CurrentRow(), 0);
    ASSERT_GT(page->m_pTable->RowCount(), 4);
    QWidget* top = frame->GetWidget();
    const QPoint at = page->GetWidget()->mapTo(top, page->GetWidget()->rect().center());
    auto wheel = [&](int delta) {
        QWidget* under = top->childAt(at);
        ASSERT_NE(under, nullptr);
        const QPointF local = under->mapFrom(top, at);
        QWheelEvent e(local, under->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &e);
    };
    wheel(-3 * 120);
    EXPECT_TRUE(WaitFor([&] { return page->CurrentRow() == 3; }, 3000)) << page->CurrentRow();
    wheel(2 * 120);
    EXPECT_TRUE(WaitFor([&] { return page->CurrentRow() == 1; }, 3000)) << page->CurrentRow();
}

// A pane font stored out of the page-font range (a damaged or hand-made screen file) loads within it:
// the list keeps showing its rows instead of an empty area, or a crash on the most negative height.
TEST_F(ReportPage, AScreenFilesPaneFontIsKeptInThePageFontRange)
{
    RegisterPageView(PAGE_REPORT, &CreateReportPage);
    struct Restore {
        ~Restore() { RegisterPageView(PAGE_REPORT, nullptr); }
    } restore;
    const PvInfo shown = GetViewRecord(frame->GetActiveView());
    const struct {
        int32_t stored, loaded;
    } fonts[] = {{std::numeric_limits<int32_t>::min(), -41}, {-3000, -41}, {3000, -41}, {2, -9}, {-16, -16}};
    for (const auto& c : fonts) {
        SCOPED_TRACE(c.stored);
        ScreenLayout l;
        l.nWidth = 800;
        l.nHeight = 600;
        l.root.pv = shown;
        l.root.bFont = true;
        LOGFONT lf{};
        lf.lfHeight = c.stored;
        std::strcpy(lf.lfFaceName, "宋体");
        std::memcpy(l.root.abFont.data(), &lf, sizeof lf);
        dir.write("font.scr", BuildScreenFile(l));
        std::string why;
        ASSERT_TRUE(frame->Screens().LoadScreenFile(dir.file("font.scr"), &why)) << why;
        page = Page();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(frame->PageArea().ActiveLeaf(), nullptr);
        CFont* font = SysControl().GetFont(PaneFontId(frame->PageArea().ActiveLeaf()->m_wPaneCode));
        ASSERT_NE(font, nullptr);
        LOGFONT loaded{};
        font->GetLogFont(&loaded);
        EXPECT_EQ(loaded.lfHeight, c.loaded);
        ASSERT_TRUE(WaitFor([&] { return page->m_pTable && page->m_pTable->RowCount() > 0; }, 5000));
        EXPECT_GE(page->m_nPageRows, 5) << "the rows fit the page";
        if (c.stored == -3000)
            Shot("quotes_report_clamped_pane_font");
    }
}

TEST_F(ReportPage, ServerSortGivesTheStationsOrder)
{
    for (int i = 0; i < 3; ++i)
        station.PushOnce();
    ASSERT_GE(page->m_aRows.size(), 26u);
    page->Sort(ID_SORT_DESC, COLUMN_CHANGE_PCT);
    EXPECT_EQ(page->m_byMode & (SORT_SERVER | SORT_WHOLE), SORT_SERVER);
    // the order the station's own change percentages give (shares without a change last)
    struct Item {
        std::string code;
        double pct;
        bool empty;
    };
    std::vector<Item> items;
    for (const sim::SimStock& s : station.Market().Stocks())
        if (s.abRec[0] == 0x11 || s.abRec[0] == 0x21) {
            const bool empty = s.q.nPrevClose == 0 || s.q.nLast == 0;
            items.push_back({Code(s.abRec), empty ? 0 : (s.q.nLast - s.q.nPrevClose) * 100.0 / s.q.nPrevClose, empty});
        }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.empty != b.empty ? b.empty : a.pct > b.pct; });
    std::vector<std::string> want;
    for (const Item& it : items)
        want.push_back(it.code);
    auto order = [&] {
        std::vector<std::string> v;
        for (const ReportRowKey& r : page->m_aRows)
            v.push_back(Code(r.abKey));
        return v;
    };
    ASSERT_TRUE(WaitFor([&] { return order() == want; }, 3000));
    EXPECT_EQ(page->m_pTable->m_dwSortKey, static_cast<DWORD>(COLUMN_CHANGE_PCT));
    // the sorted list is asked again once 30 seconds have passed, not before
    auto asked = [&] { return std::count(station.Received().begin(), station.Received().end(), WORD(0x7005)); };
    const auto once = asked();
    page->OnTimerTick(page->m_tmLastRequest + 30);
    PumpWaitingMessages();
    EXPECT_EQ(asked(), once);
    page->OnTimerTick(page->m_tmLastRequest + 31);
    ASSERT_TRUE(WaitFor([&] { return asked() == once + 1; }, 2000));
    ASSERT_TRUE(WaitFor([&] { return order() == want; }, 3000));
    Shot("quotes_report_list_sorted");

    // malformed sorted lists for the page's own request change nothing
    const std::vector<ReportRowKey> rowsBefore = page->m_aRows;
    std::vector<std::string> textsBefore;
    for (int r = 0; r < page->m_pTable->RowCount(); ++r)
        textsBefore.push_back(ShownLast(r));
    auto answer = [&](int16_t count, std::size_t keys, std::string tail = {}) {
        std::string a(12, '\0');
        WriteLe<WORD>(&a[0], 0x7005);
        WriteLe<WORD>(&a[8], page->m_wSerial);
        WriteLe<int16_t>(&a[10], count);
        for (std::size_t i = 0; i < keys; ++i)
            a.append(reinterpret_cast<const char*>(page->m_aRows[i].abKey), 7);
        return a + tail;
    };
    std::string badFutures(7, '\0');
    badFutures[0] = 48;
    WriteLe<int16_t>(&badFutures[1], static_cast<int16_t>(Securities().nQhCount));
    const std::string bad[] = {answer(5, 4), answer(-3, 2), answer(0, 0), answer(2, 1, badFutures),
                               answer(1, 0).substr(0, 11)};
    for (const std::string& b : bad) {
        auto ev = CBvEvent::MakeData(0, b, 4, static_cast<DWORD>(b.size()), static_cast<DWORD>(b.size()));
        EXPECT_TRUE(frame->DeliverToView(page->ViewToken(), *ev));
    }
    PumpWaitingMessages();
    EXPECT_EQ(page->m_aRows.size(), rowsBefore.size());
    EXPECT_EQ(std::memcmp(page->m_aRows.data(), rowsBefore.data(), 10 * rowsBefore.size()), 0);
    for (int r = 0; r < page->m_pTable->RowCount(); ++r)
        EXPECT_EQ(ShownLast(r), textsBefore[static_cast<std::size_t>(r)]) << r;
    EXPECT_EQ(page->m_aDropped.size(), 5u) << "each malformed answer is logged once";

    // cancelling the sort gives the market order back
    page->Sort(ID_SORT_CANCEL, 0);
    EXPECT_EQ(page->m_byMode, 0);
    EXPECT_EQ(page->m_aRows[0].abKey[0], 0x21);
}

TEST_F(ReportPage, InsertionFollowsTheStationsEcho)
{
    const ReportRowKey chosen = page->m_aRows.back();
    page->m_pTable->m_nCurRow = 2;
    const ReportRowKey replaced = page->m_aRows[2];
    page->InsertChoice(chosen);
    ASSERT_TRUE(WaitFor([&] { return page->m_nInsertKind == 0; }, 3000));
    EXPECT_EQ(std::memcmp(&page->m_aRows[2], &chosen, 10), 0);
    EXPECT_NE(std::memcmp(&page->m_aRows[2], &replaced, 10), 0);
    EXPECT_EQ(page->m_byBlockState, BLOCK_CHANGED) << "the list counts as changed";

    // an echo naming a row the table does not show, or another position, changes nothing
    const std::vector<ReportRowKey> before = page->m_aRows;
    page->m_pTable->m_nCurRow = 1;
    page->m_insertRow = chosen;
    page->m_nInsertPos = 1;
    page->m_nInsertKind = 0x10;
    auto echo = [&](int position, int row) {
        std::string a(19, '\0');
        WriteLe<WORD>(&a[0], 0x0310);
        WriteLe<WORD>(&a[8], static_cast<WORD>(position));
        WriteLe<int16_t>(&a[10], static_cast<int16_t>(-row));
        auto ev = CBvEvent::MakeData(0, a, 4, 19, 19);
        frame->DeliverToView(page->ViewToken(), *ev);
        PumpWaitingMessages();
    };
    echo(InsertPositionCode(Securities(), page->m_aRows[1]), 5000);
    echo(InsertPositionCode(Securities(), page->m_aRows[1]), -7);
    echo(InsertPositionCode(Securities(), page->m_aRows[3]), 1);
    EXPECT_EQ(std::memcmp(page->m_aRows.data(), before.data(), 10 * before.size()), 0);
    echo(InsertPositionCode(Securities(), page->m_aRows[1]), 1);
    EXPECT_EQ(std::memcmp(&page->m_aRows[1], &chosen, 10), 0);

    // the keyboard wizard's Enter on an editable list puts its choice at the current row
    const ReportRowKey first = page->m_aRows.front();
    page->m_pTable->m_nCurRow = 4;
    KeyboardWizard().pChoiceCode = &Securities().pStockCode[first.wIndex];
    page->SendMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(PageCommand::OpenSelection), MAKELONG(0, 0xFFFF));
    ASSERT_TRUE(WaitFor([&] { return page->m_nInsertKind == 0; }, 3000));
    EXPECT_EQ(std::memcmp(page->m_aRows[4].abKey, first.abKey, 7), 0);
}

TEST_F(ReportPage, BlocksAndHeaderSetsLoadBackTheSame)
{
    // save the shown list as a block under a Chinese name, through the name dialog
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_BLOCK_NAME, "我的自选");
        d.OnOK();
    });
    page->SendMessage(WM_COMMAND, ID_BLOCK_SAVE_AS, 0);
    PumpWaitingMessages();
    ASSERT_EQ(page->m_strBlockName, "我的自选");
    const DWORD id = page->m_nBlockId;
    ASSERT_GT(id, 5000u);
    const std::vector<ReportRowKey> saved = page->m_aRows;

    // a new page of that block (as a later run opens it) holds the same securities
    ASSERT_TRUE(frame->PageArea().ReplacePageView(CreateReportPage(CReportPageView::BlockPage(static_cast<int>(id)))));
    page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_aRows.size(), saved.size());
    EXPECT_EQ(std::memcmp(page->m_aRows.data(), saved.data(), 10 * saved.size()), 0);
    EXPECT_EQ(page->m_byBlockState, BLOCK_SAVED);
    EXPECT_EQ(page->m_strBlockName, "我的自选");
    // a deleted row makes it changed; saving writes it
    page->m_pTable->m_nCurRow = 0;
    Key(VK_DELETE);
    EXPECT_EQ(page->m_byBlockState, BLOCK_CHANGED);
    page->SendMessage(WM_COMMAND, ID_BLOCK_SAVE, 0);
    EXPECT_EQ(ReadBlockFile(Securities(), BlockFilePath(page->m_strBlockDir, static_cast<int>(id))).size(),
              saved.size() - 1);

    // a header set saved under a new name and restored from the file gives the same columns
    page->m_pTable->MoveColumn(2, 4, page);
    std::vector<int> cols;
    for (int c = 1; c < page->m_pTable->ColumnCount(); ++c)
        cols.push_back(int{page->m_pTable->Columns()[static_cast<std::size_t>(c)].nKeyIndex});
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(IDC_HEADER_NAME, "我的抬头");
        d.OnOK();
    });
    page->SaveHeaderAs();
    const int set = page->m_pTable->m_nHeaderSet;
    ASSERT_GE(set, SYSTEM_HEADER_SETS);
    EXPECT_EQ(HeaderSets().TitleOf(id), set) << "the block remembers its set";
    CHeaderSets fresh;
    fresh.Load("duZezera.cfg");
    fresh.LoadTitles("BlkAttr.cfg");
    ASSERT_EQ(fresh.Find("我的抬头"), set);
    EXPECT_EQ(ParseHeaderSet(fresh.At(set)->strValue, static_cast<int>(ColumnDefs().aDefs.size())), cols);
    EXPECT_EQ(fresh.TitleOf(id), set);
    Shot("quotes_report_block_page");

    // the default set again: the stored choice goes from the file and from memory
    page->RestoreDefaultHeader();
    EXPECT_EQ(page->m_pTable->m_nHeaderSet, 1);
    EXPECT_EQ(HeaderSets().TitleOf(id), -1);
    fresh.LoadTitles("BlkAttr.cfg");
    EXPECT_EQ(fresh.TitleOf(id), -1);
    // a system set cannot be overwritten
    ClearPrompts();
    page->SaveHeader();
    ASSERT_FALSE(GetPromptLog().empty());
}

TEST_F(ReportPage, HeaderSettingsMakeASetAndShowIt)
{
    // in the settings dialog: a new set, two columns picked from the left, the second moved up, saved
    PushPromptAnswer(IDOK); // "要添加新抬头吗?"
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = dynamic_cast<CTitleFieldDlg&>(d);
        dlg.SetDlgItemText(IDC_NEW_SET_NAME, "短抬头");
        dlg.AddNewSet();
        auto* all = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_ALL_COLUMNS));
        ASSERT_NE(all, nullptr);
        for (int i = 0; i < all->GetCount(); ++i) {
            const int n = static_cast<int>(all->GetItemData(i));
            all->SetSel(i, n == COLUMN_LAST || n == COLUMN_CHANGE_PCT);
        }
        dlg.AddSelected();
        auto* set = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_SET_COLUMNS));
        set->SetCurSel(1);
        dlg.MoveSelected(-1);
        EXPECT_EQ(dlg.SetColumns(), (std::vector<int>{COLUMN_CHANGE_PCT, COLUMN_LAST}));
        EXPECT_TRUE(dlg.m_bChanged);
        EXPECT_TRUE(bvtest::renderToPng(dlg.GetWidget(), bvtest::screenFile("quotes_title_field_dialog")));
        dlg.SaveShown();
        dlg.OnOK();
    });
    page->HeaderSettings();
    const int set = HeaderSets().Find("短抬头");
    ASSERT_GE(set, SYSTEM_HEADER_SETS);
    EXPECT_EQ(page->m_pTable->m_nHeaderSet, set);
    std::vector<int> shown;
    for (const CDrawColumn& c : page->m_pTable->Columns())
        shown.push_back(int{c.nKeyIndex});
    EXPECT_EQ(shown, (std::vector<int>{40, COLUMN_CHANGE_PCT, COLUMN_LAST}));
    EXPECT_EQ(GetPrivateProfileString("抬头", "短抬头", "", "duZezera.cfg"), "5 1");
    Shot("quotes_report_short_header");
}

} // namespace

TEST_F(ReportPage, ContextMenusReachTheBlockAndSortCommands)
{
    // a user block besides the main one: the row menu lists it under "加入自选板"
    const int block = CreateUserBlock("短线", "BlkAttr.cfg");
    ASSERT_GT(block, MAIN_WATCH_BLOCK);
    auto click = [&](UINT msg, const CRect& r) {
        const CPoint c = r.CenterPoint();
        page->SendMessage(msg, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(c.x), static_cast<WORD>(c.y))));
        PumpWaitingMessages();
    };
    page->m_pTable->m_nCurRow = 2;
    const ReportRowKey third = page->m_aRows[2];
    CRect cell;
    ASSERT_TRUE(page->m_pTable->GetCellRect(2, 2, cell));
    PushMenuAnswer(ID_ADD_TO_BLOCK_FIRST);
    click(WM_RBUTTONDOWN, cell);
    click(WM_RBUTTONUP, cell);
    EXPECT_EQ(page->m_nLastMenuId, 253u);
    std::vector<ReportRowKey> held;
    ASSERT_TRUE(ReadBlockRecords(BlockFilePath(page->m_strBlockDir, block), held));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(std::memcmp(held[0].abKey, third.abKey, 7), 0);
    std::vector<ReportRowKey> main;
    ASSERT_TRUE(ReadBlockRecords(BlockFilePath(page->m_strBlockDir, MAIN_WATCH_BLOCK), main));
    EXPECT_TRUE(main.empty()) << "the first listed block is the one after the main block";
    // the row chosen as arbitrage contract B is where the trading side's arbitrage ticket reads it
    PushMenuAnswer(ID_ARBITRAGE_LAST);
    click(WM_RBUTTONDOWN, cell);
    click(WM_RBUTTONUP, cell);
    EXPECT_EQ(std::memcmp(DialogChoices().ArbContracts()[1], &third, 10), 0);

    // the header menu sorts by the column clicked
    const int pct = ColumnOf(COLUMN_CHANGE_PCT);
    ASSERT_GE(pct, 0);
    CRect head;
    ASSERT_TRUE(page->m_pTable->GetCellRect(pct, 0, head));
    head.OffsetRect(0, -head.Height());
    PushMenuAnswer(ID_SORT_DESC);
    click(WM_RBUTTONDOWN, head);
    click(WM_RBUTTONUP, head);
    EXPECT_EQ(page->m_nLastMenuId, 254u);
    EXPECT_EQ(page->m_pTable->m_dwSortKey, static_cast<DWORD>(COLUMN_CHANGE_PCT));
    EXPECT_NE(page->m_byMode, 0);
}

namespace {

// the start page's station with one association: the first Shanghai share shows its last price in a
// compound-field column of its own
class CompoundReportPage : public ReportPage {
protected:
    void SetUp() override
    {
        for (const sim::SimStock& s : station.Market().Stocks())
            if (s.abRec[0] == 0x11) {
                share = &s;
                break;
            }
        ASSERT_NE(share, nullptr);
        CompoundFieldAssoc a{};
        std::memcpy(a.aKeys[0].abKey, share->abRec, 7);
        std::strcpy(a.aFields[0].szFormula, "RNEW");
        Utf8ToField("现价", a.aFields[0].szField, sizeof a.aFields[0].szField);
        a.aFields[0].bDecimals = 2;
        a.aFields[0].wFieldId = 20;
        dir.write("FmFld.dat", std::string(reinterpret_cast<const char*>(&a), sizeof a));
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        ReportPage::SetUp();
    }
    void TearDown() override
    {
        ReportPage::TearDown();
        RegisterPageView(PAGE_REPORT, nullptr);
    }
    // a cell as the user reads it: without its mark and blanks
    std::string Shown(int col, int row) const
    {
        if (col < 0 || row >= page->m_pTable->RowCount())
            return "?";
        char mark = 0;
        std::string t = ShownFieldText(page->m_pTable->GetCellString(col, row), &mark);
        t.erase(0, t.find_first_not_of(' '));
        return t;
    }
    const sim::SimStock* share = nullptr;
};

} // namespace

TEST_F(CompoundReportPage, TheBigOrderSwitchKeepsTheCompoundColumnFilled)
{
    FORMULAEDIT e;
    e.strName = "RNEW";
    e.strSource = "X:REAL_NEW;";
    InitFormulaHeader(e.header);
    ASSERT_EQ(frame->Formulas()->SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    page = OpenCompoundList("上证A股");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(std::memcmp(page->m_aRows[0].abKey, share->abRec, 7), 0);
    const int field = KEY_FORMULA | 20;
    auto filled = [&] {
        const std::string last = Shown(ColumnOf(COLUMN_LAST), 0);
        return ColumnOf(field) >= 0 && !last.empty() && Shown(ColumnOf(field), 0) == last;
    };
    auto cells = [&] { return Shown(ColumnOf(COLUMN_LAST), 0) + " | " + Shown(ColumnOf(field), 0); };
    ASSERT_TRUE(WaitFor(filled)) << cells();

    // the big-order columns join the list after its fourth column, the compound column right behind them
    const std::vector<WORD>& big = ColumnDefs().aBigOrder;
    auto bigShown = [&] { return std::count_if(big.begin(), big.end(), [&](WORD b) { return ColumnOf(b) >= 0; }); };
    const auto before = bigShown();
    frame->SendMessage(WM_COMMAND, ID_BIG_ORDER_FIELDS, 0);
    PumpWaitingMessages();
    ASSERT_TRUE(page->m_pTable->m_bFlags & SPECIAL_BIG_ORDERS);
    ASSERT_GT(bigShown(), before);
    int lastBig = -1;
    for (WORD b : big)
        lastBig = std::max(lastBig, ColumnOf(b));
    EXPECT_EQ(ColumnOf(field), lastBig + 1) << cells();
    EXPECT_TRUE(WaitFor(filled)) << cells();
    Shot("quotes_report_big_orders_compound");

    // switched off again: the big-order columns go, the compound column stays filled
    frame->SendMessage(WM_COMMAND, ID_BIG_ORDER_FIELDS, 0);
    PumpWaitingMessages();
    EXPECT_EQ(bigShown(), before);
    EXPECT_TRUE(WaitFor(filled)) << cells();
}

// 大单字段 on lists of each kind: the big-order columns join a list of shares, with the station asked for
// the big orders; a list without shares (futures, funds, indices) stays as it was and asks nothing.
TEST_F(CompoundReportPage, TheBigOrderFieldsJoinOnlyAListOfShares)
{
    const std::vector<WORD>& big = ColumnDefs().aBigOrder;
    const struct {
        const char* list;
        bool shown;
    } cases[] = {{"上证A股", true}, {"上海期货", false}, {"上证基金", false}, {"上证指数", false}};
    // the station's big-order field requests so far
    auto asks = [&] { return std::count(station.Received().begin(), station.Received().end(), WORD{0x0020}); };
    for (const auto& c : cases) {
        const DWORD block = MenuSet().BlockIdByName(c.list);
        const MenuBlockEntry* entry = MenuSet().FindMenuBlockEntry(block);
        ASSERT_NE(entry, nullptr) << c.list;
        frame->SendMessage(WM_COMMAND, entry->dwCmdId, 0);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == block && Page()->m_pTable; })) << c.list;
        page = Page();
        ASSERT_TRUE(WaitFor([&] { return page->m_pTable->RowCount() > 0; })) << c.list;
        const std::vector<CDrawColumn> before = page->m_pTable->Columns();
        auto bigShown = [&] { return std::count_if(big.begin(), big.end(), [&](WORD b) { return ColumnOf(b) >= 0; }); };
        const auto bigBefore = bigShown();
        const auto asked = asks();
        frame->SendMessage(WM_COMMAND, ID_BIG_ORDER_FIELDS, 0);
        PumpWaitingMessages();
        if (!c.shown) {
            EXPECT_FALSE(page->m_pTable->m_bFlags & SPECIAL_BIG_ORDERS) << c.list;
            EXPECT_EQ(page->m_pTable->Columns().size(), before.size()) << c.list;
            EXPECT_EQ(bigShown(), bigBefore) << c.list;
            bvtest::Settle();
            EXPECT_EQ(asks(), asked) << c.list;
            Shot("quotes_report_big_orders_futures");
            continue;
        }
        EXPECT_TRUE(page->m_pTable->m_bFlags & SPECIAL_BIG_ORDERS) << c.list;
        EXPECT_GT(bigShown(), bigBefore) << c.list;
        EXPECT_TRUE(WaitFor([&] { return asks() > asked; })) << c.list;
        // and off again
        frame->SendMessage(WM_COMMAND, ID_BIG_ORDER_FIELDS, 0);
        PumpWaitingMessages();
        EXPECT_EQ(page->m_pTable->Columns().size(), before.size()) << c.list;
    }
}
