// The grid window: each drawing mode rendered (PNGs under build/screens/), header clicks, column
// sizing and header drag with the mouse, check boxes, keys, the owner's notifications and
// posted messages, and news rows that lose their table being removed after the paint.
#include "pages/GridCtrl.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

class OwnerWnd : public CWnd {
public:
    std::vector<std::tuple<int, int, int>> notes; // code, row, column id
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> msgs;
    std::vector<std::vector<int>> ranges; // owner-data ranges asked for
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        if (m == WM_NOTIFY) {
            const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(l);
            if (static_cast<int>(nm->hdr.code) != GVN_ODRANGE) {
                notes.emplace_back(static_cast<int>(nm->hdr.code), nm->iRow, nm->iColumn);
            } else {
                const auto* r = reinterpret_cast<const NM_GRIDRANGE*>(l);
                ranges.push_back({r->iMinRow, r->iMinCol, r->iMaxRow, r->iMaxCol});
            }
            return 0;
        }
        if (m == WM_USER + 0x78 || m == WM_USER + 0x7C || m == WM_KEYDOWN || m == WM_LBUTTONDBLCLK ||
            m == WM_KILLFOCUS || m == WM_PAGE_COMMAND)
            msgs.emplace_back(m, w, l);
        return CWnd::WindowProc(m, w, l);
    }
    bool Posted(UINT m, WPARAM w) const
    {
        for (const auto& [mm, ww, ll] : msgs)
            if (mm == m && ww == w)
                return true;
        return false;
    }
    bool Noted(int code) const
    {
        for (const auto& n : notes)
            if (std::get<0>(n) == code)
                return true;
        return false;
    }
};

class NewsTable : public INewsTitleTable {
public:
    std::vector<std::pair<DWORD, NewsTitleView>> items;
    int Count() const override { return static_cast<int>(items.size()); }
    DWORD IdAt(int i) const override { return items[static_cast<std::size_t>(i)].first; }
    void Get(int i, NewsTitleView& v) const override { v = items[static_cast<std::size_t>(i)].second; }
    bool KeywordHit(WORD type) const override { return type == 7; }
};

// the colour table the program would give the grids
COLORREF TestColour(DWORD id)
{
    switch (id) {
    case 1:
        return RGB(0, 0, 0);
    case 5:
        return RGB(255, 255, 255);
    case 16:
        return RGB(255, 80, 80);
    case 17:
        return RGB(200, 200, 200);
    case 18:
        return RGB(0, 220, 0);
    case 22:
        return RGB(255, 255, 0);
    case 256:
        return RGB(32, 32, 32);
    case 0x100 + 0x10:
        return RGB(0, 0, 128);
    default:
        return 0xFFFFFFFF;
    }
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
}

class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        GridLookHooks().pfnColor = TestColour;
        ASSERT_TRUE(owner.Create(nullptr, "grid", WS_OVERLAPPED, CRect(0, 0, 520, 300), nullptr, 0));
    }
    void TearDown() override
    {
        grid.DestroyWindow();
        owner.DestroyWindow();
        GridLookHooks() = GridLook{};
    }
    // a header row and rows of texts; the grid fills the owner
    void Make(BYTE mode, const std::vector<std::vector<std::string>>& rows, int cols = 4)
    {
        grid.m_bMode = mode;
        grid.SetColumnCount(cols);
        grid.SetFixedRowCount(1);
        ASSERT_TRUE(grid.Create(CRect(0, 0, 500, 280), &owner, 77));
        for (int c = 0; c < cols; ++c)
            grid.SetColumnWidth(c, c == 1 ? 150 : 100);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r == 0) {
                for (int c = 0; c < cols && c < static_cast<int>(rows[0].size()); ++c)
                    grid.SetItemText(0, c, rows[0][static_cast<std::size_t>(c)]);
                continue;
            }
            grid.AppendKeyedRow(static_cast<DWORD>(0x10000 + r), rows[r], 0, 0);
        }
        grid.ResetScrollBarsNow();
    }
    QImage Shot(const std::string& png)
    {
        grid.Invalidate();
        EXPECT_TRUE(bvtest::renderToPng(grid.GetWidget(), bvtest::screenFile(png)));
        return grid.GetWidget()->grab().toImage();
    }
    static int CountColour(const QImage& img, const CRect& rc, COLORREF c)
    {
        int n = 0;
        const QColor want(GetRValue(c), GetGValue(c), GetBValue(c));
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                n += img.pixelColor(x, y) == want ? 1 : 0;
        return n;
    }
    CRect Cell(int row, int col)
    {
        CRect rc;
        EXPECT_TRUE(grid.GetCellRect(row, col, rc)) << row << "," << col;
        return rc;
    }
    void Click(int row, int col, bool dbl = false)
    {
        const CRect rc = Cell(row, col);
        bvtest::clickAt(grid.GetWidget(), rc.left + rc.Width() / 2, rc.top + rc.Height() / 2, dbl);
        Pump();
    }
    void Key(int qtKey)
    {
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier), up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QApplication::sendEvent(grid.GetWidget(), &down);
        QApplication::sendEvent(grid.GetWidget(), &up);
        Pump();
    }
    void Drag(CPoint from, CPoint to)
    {
        QWidget* w = grid.GetWidget();
        auto send = [w](QEvent::Type t, CPoint p, Qt::MouseButtons held) {
            QMouseEvent e(t, QPointF(p.x, p.y), w->mapToGlobal(QPointF(p.x, p.y)), Qt::LeftButton, held,
                          Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        Pump();
    }

    bvtest::TempProgramDir dir;
    OwnerWnd owner;
    CGridCtrl grid;
};

const std::vector<std::vector<std::string>> kStocks = {
    {"代码", "名称", "现价", "涨幅"},         {"600000", "浦发银行", "8.12", "+1.25"},
    {"601398", "工商银行", "5.40", "-0.37"},  {"000002", "万科Ａ", "9.80", "+0.10"},
    {"300750", "宁德时代", "180.5", "-2.10"}, {"601988", "中国银行", "3.95", "0.00"},
};

TEST_F(GridWindow, ModeZeroDrawsSelectionFixedRowAndSortTriangle)
{
    Make(0, kStocks);
    grid.m_bSortOnHeaderClick = true;
    Click(0, 1); // sort by name, ascending (GBK order)
    EXPECT_EQ(grid.GetItemText(1, 1), "工商银行");
    Click(3, 2);
    const QImage img = Shot("grid_mode_0");
    // the selected row is drawn in the highlight colour, the header in the fixed-cell colour
    EXPECT_GT(CountColour(img, Cell(3, 0), GetSysColor(COLOR_HIGHLIGHT)), Cell(3, 0).Width() * 8);
    EXPECT_GT(CountColour(img, Cell(0, 0), GetSysColor(COLOR_3DFACE)), Cell(0, 0).Width() * 8);
    EXPECT_EQ(CountColour(img, Cell(2, 0), GetSysColor(COLOR_HIGHLIGHT)), 0);
}

// A body cell that keeps the background is not filled again: nothing drawn above it may show in it,
// neither the selected row's fill nor the header's, each of which reaches a pixel into the row below.
TEST_F(GridWindow, CellsLeftOnTheBackgroundShowNothingOfTheSelectedRowOrTheHeaderAbove)
{
    Make(0, kStocks);
    grid.m_clrGridBack = RGB(250, 250, 240);
    Click(2, 2);
    const QImage img = Shot("grid_background_cells");
    const CRect selected = Cell(2, 0), below = Cell(3, 0), first = Cell(1, 0);
    ASSERT_GT(CountColour(img, selected, GetSysColor(COLOR_HIGHLIGHT)), selected.Width() * 8);
    ASSERT_EQ(below.top, selected.bottom);
    const int right = Cell(3, 3).right;
    // the first pixel row of the row under the selection, and of the first row under the header
    for (const CRect& edge : {CRect(0, below.top, right, below.top + 1), CRect(0, first.top, right, first.top + 1)}) {
        EXPECT_EQ(CountColour(img, edge, GetSysColor(COLOR_HIGHLIGHT)), 0) << edge.top;
        EXPECT_EQ(CountColour(img, edge, GetSysColor(COLOR_3DFACE)), 0) << edge.top;
        EXPECT_GT(CountColour(img, edge, grid.m_clrGridBack), edge.Width() / 2) << edge.top;
    }
}

TEST_F(GridWindow, ModeOneColoursSignedValuesWithoutTheirSign)
{
    // the big-order page shows the grid on its page background
    grid.m_clrGridBack = TestColour(1);
    grid.m_clrGridLines = RGB(64, 64, 64);
    Make(1, kStocks);
    grid.SetColumnInfo(3, 0, GCK_SIGNED, nullptr);
    const QImage img = Shot("grid_mode_1");
    const COLORREF up = TestColour(16), down = TestColour(18);
    ASSERT_NE(up, down);
    EXPECT_GT(CountColour(img, Cell(1, 3), up), 0); // "+1.25"
    EXPECT_EQ(CountColour(img, Cell(1, 3), down), 0);
    EXPECT_GT(CountColour(img, Cell(2, 3), down), 0); // "-0.37"
    EXPECT_EQ(CountColour(img, Cell(2, 3), up), 0);
    // the same text drawn with its sign is wider than what the grid drew
    CRect r1 = Cell(1, 3);
    int right = r1.left;
    for (int y = r1.top; y < r1.bottom; ++y)
        for (int x = r1.left; x < r1.right; ++x)
            if (img.pixelColor(x, y) == QColor(GetRValue(up), GetGValue(up), GetBValue(up)))
                right = std::max(right, x);
    EXPECT_LT(right - r1.left, grid.GetTextExtent("+1.25").cx - 2 * grid.m_nMargin);
    // a key other than the moving ones asks the owner for its command, as a command; the grid does not
    // act on it
    grid.SetFocusCell(1, 0);
    Key(Qt::Key_F5);
    Key(Qt::Key_Down);
    EXPECT_TRUE(owner.Posted(WM_PAGE_COMMAND, static_cast<WPARAM>(PageCommand::ToggleChart)));
    EXPECT_FALSE(owner.Posted(WM_KEYDOWN, VK_F1 + 4));
    EXPECT_FALSE(owner.Posted(WM_KEYDOWN, VK_DOWN));
    EXPECT_EQ(grid.GetFocusRow(), 2);
}

// A list whose last column fills the window, as the news page keeps it: rows that come after the
// stretch bring the vertical bar, and the column then ends at the bar's strip, so moving down a row
// never slides the list sideways; with the rows gone again it fills the whole width.
TEST_F(GridWindow, StretchedLastColumnEndsAtTheScrollBarAsRowsArrive)
{
    Make(0, kStocks);
    grid.StretchLastColumn();
    CRect all;
    grid.CWnd::GetClientRect(&all);
    EXPECT_EQ(Cell(1, 3).left, 350);
    EXPECT_EQ(Cell(1, 3).right, all.right);
    for (int r = 0; r < 40; ++r)
        grid.AppendKeyedRow(static_cast<DWORD>(0x20000 + r), {"600000", "浦发银行", "8.12", "+1.25"}, 0, 0);
    grid.ResetScrollBarsNow();
    const int width = grid.m_cxClient; // left of the vertical bar
    ASSERT_LT(width, all.right);
    grid.SetFocusCell(1, 3);
    Key(Qt::Key_Down);
    ASSERT_EQ(grid.GetFocusRow(), 2);
    EXPECT_EQ(Cell(2, 3).left, 350);
    EXPECT_EQ(Cell(2, 3).right, width);
    EXPECT_EQ(Cell(2, 0).left, 0);
    grid.DeleteNonFixedRows();
    grid.ResetScrollBarsNow();
    EXPECT_EQ(grid.GetColumnWidth(3), all.Width() - 350);
}

// Moving to the end of a list taller than its window scrolls by whole rows: the top row in view
// starts right under the header, whatever the window's height, and the last row shows whole.
TEST_F(GridWindow, ScrolledListKeepsItsTopRowWholeUnderTheHeader)
{
    Make(1, kStocks);
    for (int r = 0; r < 40; ++r)
        grid.AppendKeyedRow(static_cast<DWORD>(0x20000 + r), {"14:30", "沪A13", "28.74", "1040S"}, 0, 0);
    for (int height : {280, 271, 263}) {
        SCOPED_TRACE(height);
        grid.MoveWindow(0, 0, 500, height);
        grid.ResetScrollBarsNow();
        grid.SetFocusCell(1, 0);
        for (int k = 0; k < 6 && grid.GetFocusRow() < grid.GetRowCount() - 1; ++k)
            Key(Qt::Key_PageDown);
        ASSERT_EQ(grid.GetFocusRow(), grid.GetRowCount() - 1);
        const GridRange shown = grid.GetVisibleNonFixedRange();
        EXPECT_EQ(Cell(shown.nMinRow, 0).top, Cell(0, 0).bottom);
        EXPECT_LE(Cell(grid.GetRowCount() - 1, 0).bottom, grid.m_cyClient);
    }
}

TEST_F(GridWindow, ModeTwoPaintsEachKeyAsItsColour)
{
    grid.m_nNoHighlightCols = 1;
    Make(2, {{"", ""}}, 2);
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    int n = 1;
    for (COLORREF c : colours)
        grid.AppendKeyedRow(c, {std::to_string(n++), "颜色"}, 0, 0);
    grid.SetFixedRowCount(0);
    grid.DeleteRow(0);
    grid.SelectRows(1, 1);
    const QImage img = Shot("grid_mode_2");
    for (int r = 0; r < 4; ++r) {
        const CRect rc = Cell(r, 0);
        EXPECT_GT(CountColour(img, rc, colours[r]), rc.Width() * rc.Height() / 2) << r;
        // the number is written in the complement colour
        EXPECT_GT(CountColour(img, rc, colours[r] ^ 0xFFFFFF), 0) << r;
    }
}

TEST_F(GridWindow, ModeFourShowsNewsTitlesAndDropsRowsOnlyAfterPainting)
{
    NewsTable news;
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 7;
    t.tm_mday = 5;
    t.tm_hour = 6;
    t.tm_min = 20;
    const std::time_t when = std::mktime(&t);
    news.items = {{101, {when, "央行开展逆回购操作", 0, 0}},
                  {105, {when, "沪指收涨", 0x02, 0}},
                  {107, {when, "期货夜盘", 0, 7}},
                  {110, {when, "两市成交额", 0x04, 0}}};
    grid.m_pNewsTitles = &news;
    grid.m_aclrNews[0] = RGB(200, 200, 200);
    Make(4, {{"时间", "标题"}}, 2);
    for (DWORD id : {110u, 107u, 105u, 104u, 101u})
        grid.FindKeyedRowPos(id);
    grid.AutoSizeTimeColumn(0);
    grid.StretchLastColumn();
    grid.ResetScrollBarsNow();
    const QImage img = Shot("grid_mode_4");
    EXPECT_GT(CountColour(img, Cell(3, 1), grid.m_aclrNews[1]), 0) << "flag 0x02";
    EXPECT_GT(CountColour(img, Cell(2, 1), grid.m_aclrNews[3]), 0) << "keyword";
    EXPECT_GT(CountColour(img, Cell(1, 1), grid.m_aclrNews[2]), 0) << "flag 0x04";
    EXPECT_EQ(CountColour(img, Cell(4, 1), grid.m_aclrNews[0]), 0) << "104 is not in the table";
    EXPECT_GT(CountColour(img, Cell(5, 0), grid.m_aclrNews[0]), 0);

    // the table goes away: the rows stay while they are painted and go afterwards
    grid.m_pNewsTitles = nullptr;
    Shot("grid_mode_4_gone");
    EXPECT_EQ(grid.GetRowCount(), 6);
    Pump();
    EXPECT_EQ(grid.GetRowCount(), 1);
}

TEST_F(GridWindow, ModeEightTakesColourCodesAndModeSixteenDrawsAsModeZero)
{
    Make(8,
         {{"合约", "方向", "价格"},
          {"cu2509", "1买入", "78000"},
          {"a2601", "2卖出", "4100"},
          {"IF2506", "5开仓", "3900"}},
         3);
    grid.SetColumnInfo(1, 0, GCK_COLOR_CODE, nullptr);
    const QImage img = Shot("grid_mode_8");
    EXPECT_GT(CountColour(img, Cell(1, 1), RGB(255, 0, 0)), 0);
    EXPECT_GT(CountColour(img, Cell(2, 1), RGB(0, 0, 255)), 0);
    EXPECT_GT(CountColour(img, Cell(3, 1), RGB(0, 128, 192)), 0);
    grid.DestroyWindow();

    CGridCtrl list;
    list.m_bMode = 16;
    list.SetColumnCount(3);
    ASSERT_TRUE(list.Create(CRect(0, 0, 240, 200), &owner, 78));
    list.SetGridLines(0);
    list.SetColumnWidth(0, 60);
    list.SetColumnWidth(1, 0);
    list.StretchLastColumn();
    for (const auto& r : kStocks)
        list.AppendKeyedRow(0x10000, {r[0], "", r[1]}, 0, 0);
    list.SelectRows(2, 2);
    list.ResetScrollBarsNow();
    EXPECT_EQ(list.GetColumnWidth(2), 240 - 60);
    EXPECT_TRUE(bvtest::renderToPng(list.GetWidget(), bvtest::screenFile("grid_mode_16")));
    const QImage img16 = list.GetWidget()->grab().toImage();
    CRect rc;
    ASSERT_TRUE(list.GetCellRect(2, 2, rc));
    EXPECT_GT(CountColour(img16, rc, GetSysColor(COLOR_HIGHLIGHT)), rc.Width() * 8);
}

TEST_F(GridWindow, MouseSortsSizesAndReordersAndTellsTheOwner)
{
    Make(0, kStocks);
    grid.m_bSortOnHeaderClick = true;
    grid.SetColumnInfo(3, 0, GCK_CHECK, nullptr);
    // three clicks on one header: ascending, descending, cleared with the message to the owner
    Click(0, 0);
    EXPECT_EQ(grid.GetItemText(1, 0), "000002");
    EXPECT_EQ(grid.GetRowKey(1), 0x10003u) << "the key travels with its row";
    Click(0, 0);
    EXPECT_EQ(grid.GetItemText(1, 0), "601988");
    EXPECT_FALSE(owner.Posted(WM_USER + 0x78, 300));
    Click(0, 0);
    EXPECT_EQ(grid.GetSortColumn(), -1);
    EXPECT_EQ(grid.GetItemText(1, 0), "601988");
    EXPECT_TRUE(owner.Posted(WM_USER + 0x78, 300));

    // a click on a cell: selection changing, row, changed, click; the column as its id
    owner.notes.clear();
    Click(2, 1);
    ASSERT_GE(owner.notes.size(), 3u);
    EXPECT_EQ(std::get<0>(owner.notes.front()), GVN_SELCHANGING);
    EXPECT_EQ(owner.notes.back(), std::make_tuple(GVN_CLICK, 2, 1));
    EXPECT_TRUE(owner.Noted(GVN_SELCHANGED));
    EXPECT_EQ(grid.GetFirstSelectableRow(), 2);
    Click(2, 1, true);
    EXPECT_EQ(owner.notes.back(), std::make_tuple(GVN_DBLCLK, 2, 1));

    // a check-box cell toggles on each click
    grid.SetCheck(4, 3, FALSE);
    Click(4, 3);
    EXPECT_EQ(grid.GetItemText(4, 3), "1");
    Click(4, 3);
    EXPECT_EQ(grid.GetItemText(4, 3), "0");

    // sizing: drag the divider right of column 0 by 40 pixels
    const CRect h0 = Cell(0, 0);
    Drag(CPoint(h0.right, h0.top + 5), CPoint(h0.right + 40, h0.top + 5));
    EXPECT_EQ(grid.GetColumnWidth(0), 140);

    // drag the header of column 2 onto column 1: the columns change places, the cells follow
    const std::string before = grid.GetItemText(1, 2);
    const CRect h2 = Cell(0, 2), h1 = Cell(0, 1);
    Drag(CPoint(h2.left + 20, h2.top + 5), CPoint(h1.left + 20, h1.top + 5));
    EXPECT_EQ(grid.GetColumnOrder(), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(grid.GetItemText(1, 1), before);

    // Return goes to the owner; the wheel scrolls three rows a notch
    Key(Qt::Key_Return);
    EXPECT_TRUE(owner.Posted(WM_USER + 0x7C, 0));
    for (int i = 0; i < 40; ++i)
        grid.AppendKeyedRow(0x20000 + static_cast<DWORD>(i), {"c" + std::to_string(i), "n", "1", "0"}, 0, 0);
    grid.ResetScrollBarsNow();
    QWheelEvent wheel(QPointF(50, 50), grid.GetWidget()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.GetWidget(), &wheel);
    Pump();
    EXPECT_EQ(grid.GetScrollPosV(), 3 * grid.GetDefaultRowHeight());
    Shot("grid_mode_0_scrolled");
}

TEST_F(GridWindow, OwnerDataGridAsksItsOwnerForTheRangeItDraws)
{
    grid.m_bOwnerData = true;
    grid.SetColumnCount(20);
    grid.SetRowCount(1000);
    grid.SetFixedRowCount(1);
    ASSERT_TRUE(grid.Create(CRect(0, 0, 500, 280), &owner, 79));
    grid.ResetScrollBarsNow();
    EXPECT_FALSE(grid.SetItemText(5, 0, "x")) << "no cells are kept";
    EXPECT_FALSE(grid.SetItemState(5, 0, GRS_SELECTED));
    grid.m_nVScroll = 100 * grid.GetDefaultRowHeight();
    grid.ClampScroll();
    owner.ranges.clear();
    Shot("grid_owner_data");
    ASSERT_GE(owner.ranges.size(), 2u);
    const std::vector<int>& first = owner.ranges.front();
    EXPECT_EQ(first[0], 101) << "the first row under the header at that scroll position";
    EXPECT_EQ(first[1], 0);
    EXPECT_GE(first[2], 101 + 10);
    EXPECT_LE(first[2], 101 + 14);
    EXPECT_EQ(first[3], 6) << "six columns of 80 and the start of the seventh";
    EXPECT_EQ(owner.ranges[1], (std::vector<int>{-1, -1, -1, -1}));
}

} // namespace
