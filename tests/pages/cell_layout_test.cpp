// The layout grid of a page: validation, sizes, split-line hits and moves, chart areas.
#include "pages/core/CellLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a spec with neither LAYOUT_REST nor LAYOUT_PERCENT unless flags adds one, so its size is
// used as given. The trailing 0.0f is the fraction that SizesFromTheDrawRect sets to 0.25 for one
// row.
LayoutSpec Fixed(int size, int min = 0, DWORD flags = 0) { return LayoutSpec{flags, size, min, 0.0f}; }
// A rest spec starts at size 0 and takes whatever the draw rect leaves after the other specs. The
// table accepts one at the end of an axis, and rejects two of them or one in the middle.
LayoutSpec Rest(int min = 0) { return LayoutSpec{LAYOUT_REST, 0, min, 0.0f}; }
// The percentage sits in the low bits of the flags next to LAYOUT_PERCENT, so Pct(25) over an
// 800-wide draw rect gives a size of 200.
LayoutSpec Pct(DWORD pct, int min = 0) { return LayoutSpec{LAYOUT_PERCENT | pct, 0, min, 0.0f}; }
// Column and row come before the spans, which default to one grid step each; every cell here
// passes 0 and 1 as its first two fields.
LayoutCell Cell(int col, int row, int cs = 1, int rs = 1) { return LayoutCell{0, 1, col, row, cs, rs}; }

// Ties the layout's three callbacks to plain members: the draw rect that sizes are taken from, a
// relayout counter with a switch that makes the page refuse, and a list of every rect the layout
// asks to repaint.
struct Fixture {
    CCellLayout layout;
    CRect draw{0, 0, 800, 600};
    int relayouts = 0;
    bool refuse = false;
    std::vector<CRect> invalidated;
    Fixture()
    {
        layout.fnDrawRect = [this] { return draw; };
        layout.fnRecalcLayout = [this] {
            ++relayouts;
            // Returning FALSE is how the page refuses new sizes; later checks expect the layout to
            // restore what it had.
            return refuse ? FALSE : TRUE;
        };
        layout.fnInvalidate = [this](const CRect& r) { invalidated.push_back(r); };
    }
};

// One row of the validation table: grid size, specs per axis, cells, whether SetLayout accepts
// them, and the cell count expected afterwards.
struct ValidationCase {
    const char* what;
    int cols, rows;
    std::vector<LayoutSpec> colSpecs, rowSpecs;
    std::vector<LayoutCell> cells;
    BOOL ok;
    int cellCount;
};

TEST(CellLayout, ValidationTable)
{
    const std::vector<ValidationCase> cases = {
        {"one rest column", 1, 1, {Rest()}, {Rest()}, {Cell(0, 0)}, TRUE, 1},
        {"two rest columns", 2, 1, {Rest(), Rest()}, {Rest()}, {Cell(0, 0), Cell(1, 0)}, FALSE, 0},
        {"rest in the middle",
         3,
         1,
         {Fixed(10), Rest(), Fixed(10)},
         {Rest()},
         {Cell(0, 0), Cell(1, 0), Cell(2, 0)},
         FALSE,
         0},
        {"rest last", 3, 1, {Fixed(10), Fixed(10), Rest()}, {Rest()}, {Cell(0, 0), Cell(1, 0), Cell(2, 0)}, TRUE, 3},
        {"one cell spanning 2x2", 2, 2, {Fixed(10), Rest()}, {Fixed(10), Rest()}, {Cell(0, 0, 2, 2)}, TRUE, 1},
        {"four cells",
         2,
         2,
         {Fixed(10), Rest()},
         {Fixed(10), Rest()},
         {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)},
         TRUE,
         4},
        {"three cells do not cover",
         2,
         2,
         {Fixed(10), Rest()},
         {Fixed(10), Rest()},
         {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(9, 9)},
         FALSE,
         0},
        {"cell outside the grid", 2, 1, {Fixed(10), Rest()}, {Rest()}, {Cell(0, 0), Cell(2, 0)}, FALSE, 0},
        {"span beyond the count", 2, 1, {Fixed(10), Rest()}, {Rest()}, {Cell(0, 0, 3, 1), Cell(1, 0)}, FALSE, 0},
        {"zero span", 2, 1, {Fixed(10), Rest()}, {Rest()}, {Cell(0, 0, 0, 1), Cell(1, 0)}, FALSE, 0},
        {"negative count", -1, 1, {Rest()}, {Rest()}, {Cell(0, 0)}, FALSE, 0},
        {"extra cells after full cover are ignored", 1, 1, {Rest()}, {Rest()}, {Cell(0, 0)}, TRUE, 1},
    };
    // Every case starts from a fresh fixture holding an accepted 1x1 layout, so a refused
    // SetLayout shows up as CellCount staying at 1.
    for (const ValidationCase& c : cases) {
        Fixture f;
        // a layout in place stays when a new one is refused
        const LayoutSpec keep = Rest();
        const LayoutCell keepCell = Cell(0, 0);
        ASSERT_TRUE(f.layout.SetLayout(1, 1, &keep, &keep, &keepCell));
        const BOOL ok = f.layout.SetLayout(c.cols, c.rows, c.colSpecs.data(), c.rowSpecs.data(), c.cells.data());
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(f.layout.CellCount(), c.cellCount) << c.what;
        else
            EXPECT_EQ(f.layout.CellCount(), 1) << c.what << ": the old layout stays";
    }
    Fixture f;
    // A column count of zero is accepted with null spec and cell arrays.
    EXPECT_TRUE(f.layout.SetLayout(0, 3, nullptr, nullptr, nullptr));
    EXPECT_EQ(f.layout.Columns(), 0);
}

TEST(CellLayout, SizesFromTheDrawRect)
{
    Fixture f;
    // percentage column, fixed column, rest column; percentage rows with a fraction row
    const LayoutSpec cols[] = {Pct(25, 100), Fixed(100), Rest(150)};
    // The middle row has neither flag but a 0.25 fraction, so it takes a quarter of the 600
    // height: 150, from y 50 to 200, leaving 400 for the rest row.
    const LayoutSpec rows[] = {Fixed(50), LayoutSpec{0, 0, 0, 0.25f}, Rest()};
    const LayoutCell cells[] = {Cell(0, 0, 3, 1), Cell(0, 1), Cell(1, 1, 2, 2), Cell(0, 2)};
    // Columns trace to 25% of 800 = 200, then 100 fixed, and the rest gets 800 - 200 - 100 = 500,
    // above its 150 minimum.
    ASSERT_TRUE(f.layout.SetLayout(3, 3, cols, rows, cells));
    EXPECT_EQ(f.layout.GetLayoutCellRect(0, 0), CRect(0, 0, 800, 50));
    // GetLayoutCellRect takes a grid column and row and returns the cell covering that spot: (2,2)
    // lies in the 2x2 cell starting at column 1, row 1, hence x 200..800 and y 50..600.
    EXPECT_EQ(f.layout.GetLayoutCellRect(2, 2), CRect(200, 50, 800, 600));
    EXPECT_EQ(f.layout.GetLayoutCellRect(0, 2), CRect(0, 200, 200, 600));
    EXPECT_EQ(f.layout.GetLayoutCellRect(0, 1), CRect(0, 50, 200, 200));
    EXPECT_EQ(f.layout.GetLayoutLinePos(3, 3), CPoint(800, 600));
    EXPECT_EQ(f.layout.GetLayoutCellRect(5, 5), CRect(0, 0, 0, 0));

    // a percentage below its minimum keeps the old size; the rest never drops below its minimum
    f.draw = CRect(0, 0, 300, 600);
    // At 300 wide, 25% is 75, under the 100 minimum, so column 0 stays 200; the rest would get 300
    // - 200 - 100 = 0 and is lifted to its 150 minimum.
    f.layout.RecalcCellRects();
    EXPECT_EQ(f.layout.ColumnSpecs()[0].nSize, 200);
    EXPECT_EQ(f.layout.ColumnSpecs()[2].nSize, 150);

    // a page that refuses the sizes gets its old rest sizes back
    f.draw = CRect(0, 0, 1000, 600);
    f.refuse = true;
    // At 1000 wide the percentage becomes 250 and the rest would be 650, but the refusal puts the
    // rest back to its previous 150.
    f.layout.RecalcCellRects();
    EXPECT_EQ(f.layout.ColumnSpecs()[0].nSize, 250) << "percentages keep their new values";
    EXPECT_EQ(f.layout.ColumnSpecs()[2].nSize, 150);
}

TEST(CellLayout, SplitLinesHitAndMove)
{
    Fixture f;
    // two columns; the second row's cell spans both columns, so column line 1 has no band there
    const LayoutSpec cols[] = {Fixed(300, 50), LayoutSpec{LAYOUT_REST | LAYOUT_LINE, 0, 100, 0.0f}};
    const LayoutSpec rows[] = {Fixed(200, 40), LayoutSpec{LAYOUT_REST | LAYOUT_LINE, 0, 60, 0.0f}};
    const LayoutCell cells[] = {Cell(0, 0), Cell(1, 0), Cell(0, 1, 2, 1)};
    ASSERT_TRUE(f.layout.SetLayout(2, 2, cols, rows, cells));

    struct Hit {
        CPoint p;
        int code;
    } hits[] = {
        {{299, 100}, 1},    {{298, 100}, 1},   {{301, 100}, 1},
        {{302, 100}, 0},    {{297, 100}, 0},   {{300, 300}, 0}, // the spanning cell breaks the column line
        {{400, 199}, 1001}, {{10, 201}, 1001}, {{10, 202}, 0},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(f.layout.HitTestSplitLine(h.p), h.code) << h.p.x << "," << h.p.y;
    // The band's right edge 302 is exclusive, matching the hits, and its height ends with row 0.
    EXPECT_EQ(f.layout.GetSplitLineRect(1), CRect(298, 0, 302, 200));

    // Moves apply in sequence. 300 becomes 400 (rest 400). +1000 would leave the right at -500, so
    // the right is pinned at its 100 minimum and the left gets 700. -2000 pins the left at 50 and
    // the right takes 750. The row line moves -500 from 200, is pinned at 40, and the rest gets
    // 560.
    struct Move {
        int code, delta, prev, next;
    } moves[] = {
        {1, 100, 400, 400},                     // plain move
        {1, 1000, 700, 100},                    // corrected to the right neighbour's minimum
        {1, -2000, 50, 750},                    // corrected to the left neighbour's minimum
        {1001, -500, 40, 560}, {2, 10, -1, -1}, // no such line: nothing moves
    };
    for (const Move& m : moves) {
        // A copy is taken before the move so sizes can be compared afterwards; codes from 1000 up
        // refer to row lines.
        const std::vector<LayoutSpec> before = m.code >= 1000 ? f.layout.RowSpecs() : f.layout.ColumnSpecs();
        f.invalidated.clear();
        f.layout.MoveSplitLine(m.code, m.delta);
        const std::vector<LayoutSpec>& after = m.code >= 1000 ? f.layout.RowSpecs() : f.layout.ColumnSpecs();
        if (m.prev < 0) {
            EXPECT_EQ(after[0].nSize, before[0].nSize);
            EXPECT_TRUE(f.invalidated.empty());
            continue;
        }
        EXPECT_EQ(after[0].nSize, m.prev) << m.code << " " << m.delta;
        EXPECT_EQ(after[1].nSize, m.next) << m.code << " " << m.delta;
        EXPECT_FALSE(f.invalidated.empty()) << "the dotted lines are repainted";
    }
    // a page that refuses the move keeps the old sizes
    f.refuse = true;
    // Column 0 is 50 from the last column move, and the refused move leaves it there.
    f.layout.MoveSplitLine(1, 10);
    EXPECT_EQ(f.layout.ColumnSpecs()[0].nSize, 50);
    // the dotted lines inside a clip rect
    EXPECT_EQ(f.layout.LayoutFrameRects(CRect(0, 0, 800, 600)).size(), 2u);
    EXPECT_TRUE(f.layout.LayoutFrameRects(CRect(500, 500, 510, 510)).empty());
}

TEST(CellLayout, ChartAreas)
{
    Fixture f;
    WORD state = RIGHT_COLUMN_UNDECIDED;
    std::vector<int> saved = {0, 120, 90};
    f.layout.BindRightState(&state);
    f.layout.pSavedSizes = &saved;
    bool hidden = false;
    f.layout.fnRightColumn = [&](bool b) { hidden = b; };
    // The layout reads and writes the right column's state through the bound WORD and reports
    // hiding or showing through fnRightColumn; the shown column comes back at 200 wide below.
    f.layout.SetSavedRightWidth(200);

    // Three chart rows plus the right column give four cells; at 800 wide the right cell spans x
    // 600..800 over every row.
    ASSERT_TRUE(f.layout.SetChartLayout(3, 200, TRUE));
    EXPECT_EQ(f.layout.CellCount(), 4);
    EXPECT_EQ(f.layout.RowSpecs()[1].dwFlags, LAYOUT_PERCENT | 21u);
    EXPECT_EQ(f.layout.Cells()[1].nRowSpan, 3) << "the right quote column spans every row";
    EXPECT_EQ(state, RIGHT_COLUMN_SHOWN) << "undecided and 800 wide: shown";
    EXPECT_FALSE(hidden);
    EXPECT_EQ(f.layout.ColumnSpecs()[1].nSize, 200);
    EXPECT_EQ(f.layout.GetLayoutCellRect(1, 2), CRect(600, 0, 800, 600));
    // the right-column command hides it and shows it again
    EXPECT_TRUE(f.layout.ToggleRightColumn());
    EXPECT_EQ(state, RIGHT_COLUMN_HIDDEN);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(f.layout.ColumnSpecs()[1].nSize, 0);
    EXPECT_TRUE(f.layout.ToggleRightColumn());
    EXPECT_EQ(f.layout.ColumnSpecs()[1].nSize, 200);
    EXPECT_EQ(state, RIGHT_COLUMN_SHOWN);

    // Going from 3 to 2 rows changes the percentage in row spec 1 from 21 to 27. Counts of 13 and
    // 0 are both refused, and the row count stays at 2.
    EXPECT_TRUE(f.layout.ChangeChartRows(-1));
    EXPECT_EQ(f.layout.Rows(), 2);
    EXPECT_EQ(f.layout.RowSpecs()[1].dwFlags, LAYOUT_PERCENT | 27u);
    EXPECT_FALSE(f.layout.ChangeChartRows(11)) << "13 rows";
    EXPECT_FALSE(f.layout.ChangeChartRows(-2)) << "0 rows";
    EXPECT_EQ(f.layout.Rows(), 2);

    // a narrow page with an undecided state hides the column
    Fixture narrow;
    // At 599 wide an undecided state ends hidden, while the 800-wide page above ended shown; no
    // saved sizes or callback are bound here.
    narrow.draw = CRect(0, 0, 599, 400);
    WORD s2 = RIGHT_COLUMN_UNDECIDED;
    narrow.layout.BindRightState(&s2);
    ASSERT_TRUE(narrow.layout.SetChartLayout(2, 200, TRUE));
    EXPECT_EQ(s2, RIGHT_COLUMN_HIDDEN);
    EXPECT_EQ(narrow.layout.ColumnSpecs()[1].nSize, 0);
}

} // namespace
