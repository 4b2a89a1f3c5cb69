// The grid's model without a window: rows around fixed rows, the saved column order, the sort
// cycle with the row records, GBK name order, check boxes, keyboard moves over hidden rows, the
// keyed rows and the bounded text copy.
#include "pages/core/GridModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// a model that records what it tells its window
class RecordingGrid : public CGridModel {
public:
    using CGridModel::CGridModel;
    struct Note {
        int code, row, col;
    };
    std::vector<Note> notes;
    std::vector<std::pair<UINT, WPARAM>> posted;

protected:
    void Notify(int code, int row, int col) override { notes.push_back({code, row, col}); }
    void PostToOwner(UINT msg, WPARAM w, LPARAM) override { posted.emplace_back(msg, w); }
};

std::vector<std::string> Column(const CGridModel& g, int col)
{
    std::vector<std::string> v;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
        v.push_back(g.GetItemText(r, col));
    return v;
}

std::vector<DWORD> Keys(const CGridModel& g)
{
    std::vector<DWORD> v;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
        v.push_back(g.GetRowKey(r));
    return v;
}

TEST(GridModel, InsertAndDeleteAroundFixedRows)
{
    struct Case {
        const char* what;
        bool insert;
        int pos;
        int result; // row inserted, or 1/0 for a delete
        int fixedAfter;
        int focusAfter; // focus starts on row 3
        int rowsAfter;
    };
    // 5 rows, 2 of them fixed
    const Case cases[] = {
        {"append", true, -1, 5, 2, 3, 6},
        {"insert at the first non-fixed row moves the focus down", true, 2, 2, 2, 4, 6},
        {"insert below the focus leaves it", true, 4, 4, 2, 3, 6},
        {"insert into the fixed rows is refused", true, 1, -1, 2, 3, 5},
        {"insert past the end is refused", true, 5, -1, 2, 3, 5},
        {"delete a fixed row lowers the fixed count and moves the focus up", false, 0, 1, 1, 2, 4},
        {"delete the focus row forgets the focus", false, 3, 1, 2, -1, 4},
        {"delete below the focus leaves it", false, 4, 1, 2, 3, 4},
        {"delete outside the rows does nothing", false, 5, 0, 2, 3, 5},
    };
    for (const Case& c : cases) {
        CGridModel g(5, 2, 2, 0);
        g.SetFocusCell(3, 1);
        const int r = c.insert ? g.InsertRow("x", c.pos) : g.DeleteRow(c.pos);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(g.GetFixedRowCount(), c.fixedAfter) << c.what;
        EXPECT_EQ(g.GetFocusRow(), c.focusAfter) << c.what;
        EXPECT_EQ(g.GetRowCount(), c.rowsAfter) << c.what;
        if (c.insert && r >= 0) {
            EXPECT_EQ(g.GetItemText(r, 0), "x") << c.what;
            EXPECT_EQ(g.GetRowKey(r), 0u) << c.what;
        }
    }
    // a grid without columns gets one with its first row
    CGridModel empty;
    EXPECT_EQ(empty.InsertRow("first"), 0);
    EXPECT_EQ(empty.GetColumnCount(), 1);
    EXPECT_EQ(empty.GetItemText(0, 0), "first");
}

TEST(GridModel, SavedColumnOrderIsAdoptedOnlyWhenItIsAPermutation)
{
    struct Case {
        const char* what;
        std::vector<DWORD> order, widths;
        std::vector<int> expected;
        bool arraysEmptied;
        int width1;
    };
    const Case cases[] = {
        {"valid", {2, 0, 3, 1}, {10, 20, 30, 40}, {2, 0, 3, 1}, false, 20},
        {"short", {1, 0}, {5, 6}, {0, 1, 2, 3}, true, 80},
        {"duplicate", {0, 1, 1, 2}, {10, 20, 30, 40}, {0, 1, 2, 3}, true, 20},
        {"out of range", {0, 1, 2, 99}, {10, 20, 30, 40}, {0, 1, 2, 3}, true, 20},
        {"huge width is bounded", {0, 1, 2, 3}, {10, 0xFFFFFFF0u, 30, 40}, {0, 1, 2, 3}, false, 32767},
    };
    for (const Case& c : cases) {
        CGridModel g(3, 4, 1, 0);
        BYTE dirty = 0;
        std::vector<DWORD> order = c.order, widths = c.widths;
        g.SetColumnOrder(&dirty, &order, &widths);
        EXPECT_EQ(g.GetColumnOrder(), c.expected) << c.what;
        EXPECT_EQ(order.empty(), c.arraysEmptied) << c.what;
        EXPECT_EQ(
            g.GetColumnWidth(static_cast<int>(std::find(c.expected.begin(), c.expected.end(), 1) - c.expected.begin())),
            c.width1)
            << c.what;
    }
    // clearing the grid hands a changed layout back and marks it dirty
    CGridModel g(3, 4, 1, 0);
    BYTE dirty = 0;
    std::vector<DWORD> order, widths;
    g.SetColumnOrder(&dirty, &order, &widths);
    ASSERT_TRUE(g.MoveColumn(3, 0));
    g.SetColumnWidth(0, 33);
    g.DeleteAllItems();
    EXPECT_EQ(order, (std::vector<DWORD>{3, 0, 1, 2}));
    EXPECT_EQ(widths, (std::vector<DWORD>{80, 80, 80, 33}));
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(g.GetColumnCount(), 0);
}

TEST(GridModel, HeaderClicksSortUpDownThenClearWithTheRowRecordsTravelling)
{
    RecordingGrid g(1, 2, 1, 0);
    const std::vector<std::pair<const char*, DWORD>> rows = {{"30", 0x30}, {"10", 0x10}, {"20", 0x20}, {"05", 0x05}};
    for (const auto& [t, k] : rows) {
        const int r = g.AppendKeyedRow(k, {t, std::string("n") + t}, static_cast<BYTE>(k), 0);
        g.SetItemState(r, 0, GRS_READONLY);
    }
    g.SetFocusCell(2, 0);
    g.SelectRows(2, 2);

    g.OnHeaderSortClick(0);
    EXPECT_EQ(Column(g, 0), (std::vector<std::string>{"05", "10", "20", "30"}));
    EXPECT_EQ(Keys(g), (std::vector<DWORD>{0x05, 0x10, 0x20, 0x30}));
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"n05", "n10", "n20", "n30"}));
    for (int r = 1; r < g.GetRowCount(); ++r) {
        EXPECT_EQ(g.GetRowRec(r)->bTextColor, static_cast<BYTE>(g.GetRowKey(r))) << r;
        EXPECT_EQ(g.GetItemState(r), GRS_READONLY) << "selection and focus are cleared, other bits travel";
    }
    EXPECT_EQ(g.GetSortColumn(), 0);
    EXPECT_TRUE(g.GetSortAscending());

    g.OnHeaderSortClick(0);
    EXPECT_EQ(Keys(g), (std::vector<DWORD>{0x30, 0x20, 0x10, 0x05}));
    EXPECT_FALSE(g.GetSortAscending());
    EXPECT_TRUE(g.posted.empty());

    g.OnHeaderSortClick(0);
    EXPECT_EQ(Keys(g), (std::vector<DWORD>{0x30, 0x20, 0x10, 0x05})) << "the rows stay as they are";
    EXPECT_EQ(g.GetSortColumn(), -1);
    ASSERT_EQ(g.posted.size(), 1u);
    EXPECT_EQ(g.posted[0], (std::pair<UINT, WPARAM>{WM_USER + 0x78, 300}));

    // another column starts its own cycle ascending; Resort repeats the last sort
    g.OnHeaderSortClick(1);
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"n05", "n10", "n20", "n30"}));
    g.SetItemText(1, 1, "n99");
    g.Resort();
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"n10", "n20", "n30", "n99"}));
    // the header row itself never moves
    EXPECT_EQ(g.GetRowKey(0), 0u);
}

TEST(GridModel, ChineseNamesSortInGbkOrder)
{
    // GBK orders the common characters by their reading: gong, pu, wan, zhong; UTF-8 would not
    CGridModel g(0, 1, 0, 0);
    for (const char* n : {"中国银行", "浦发银行", "万科Ａ", "工商银行", ""})
        g.InsertRow(n);
    g.SortItems(0, TRUE);
    EXPECT_EQ(Column(g, 0), (std::vector<std::string>{"", "工商银行", "浦发银行", "万科Ａ", "中国银行"}));
    g.SortItems(0, FALSE);
    EXPECT_EQ(Column(g, 0), (std::vector<std::string>{"中国银行", "万科Ａ", "浦发银行", "工商银行", ""}));
    // an owner's compare function takes over
    g.SetCompareFunction([](const CGridCell* a, const CGridCell* b, LPARAM) {
        return static_cast<int>(a->GetText().size()) - static_cast<int>(b->GetText().size());
    });
    g.SortItems(0, TRUE);
    EXPECT_EQ(g.GetItemText(0, 0), "");
    EXPECT_EQ(g.GetItemText(1, 0), "万科Ａ");
}

TEST(GridModel, CheckBoxesToggleOnlyInCheckColumnsOfNonFixedRows)
{
    CGridModel g(3, 2, 1, 0);
    g.SetColumnInfo(1, 0, GCK_CHECK, "选");
    struct Case {
        int row, col;
        BOOL on;
        BOOL result;
        const char* text;
    } cases[] = {
        {1, 1, TRUE, TRUE, "1"}, {1, 1, FALSE, TRUE, "0"},
        {2, 1, TRUE, TRUE, "1"}, {0, 1, TRUE, FALSE, "选"}, // the header keeps its title
        {1, 0, TRUE, FALSE, ""},                            // not a check-box column
        {9, 1, TRUE, FALSE, ""},                            // no such row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.SetCheck(c.row, c.col, c.on), c.result) << c.row << "," << c.col;
        EXPECT_EQ(g.GetItemText(c.row, c.col), c.text) << c.row << "," << c.col;
        EXPECT_EQ(g.GetCheck(c.row, c.col), c.result && c.on) << c.row << "," << c.col;
    }
}

TEST(GridModel, KeyboardMovesStepOverHiddenRows)
{
    RecordingGrid g(10, 3, 1, 1);
    g.SetClientSize(300, 20 * 5); // the header and four rows
    g.SetItemState(3, 0, GRS_FILTERED);
    g.SetItemState(4, 0, GRS_EXCLUDED);
    g.SetItemState(9, 0, GRS_FILTERED);
    g.SetFocusCell(2, 1);
    struct Case {
        UINT vk;
        bool ctrl;
        int row, col;
    };
    const Case moves[] = {
        {0x28, false, 5, 1},                      // down: over 3 and 4
        {0x26, false, 2, 1},                      // up: back over them
        {0x26, false, 1, 1},                      // up stops at the first non-fixed row
        {0x26, false, 1, 1}, {0x27, false, 1, 2}, // right
        {0x27, false, 1, 2},                      // no column further right
        {0x25, false, 1, 1},                      // left stops before the fixed column
        {0x25, false, 1, 1}, {0x23, true, 8, 2},  // ctrl+end: last visible row (9 is hidden), last column
        {0x24, true, 1, 1},                       // ctrl+home
        {0x22, false, 5, 1}, // page down: the view moves by the two rows left, the focus with it (over 3, 4)
    };
    for (const Case& m : moves) {
        g.OnKey(m.vk, false, m.ctrl);
        EXPECT_EQ(g.GetFocusRow(), m.row) << "key " << m.vk;
        EXPECT_EQ(g.GetFocusCol(), m.col) << "key " << m.vk;
        EXPECT_EQ(g.GetItemState(g.GetFocusRow()) & (GRS_FOCUSED | GRS_SELECTED), GRS_FOCUSED | GRS_SELECTED);
    }
    // only the focus row holds the focus bit; hidden rows take no height
    int focused = 0;
    for (int r = 0; r < g.GetRowCount(); ++r)
        focused += (g.GetItemState(r) & GRS_FOCUSED) ? 1 : 0;
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(g.GetRowHeight(3), 0);
    EXPECT_EQ(g.GetVirtualHeight(), 6 * 20);
    // every move told the owner before and after, and the row change
    g.notes.clear();
    g.OnKey(0x28, false, false);
    ASSERT_EQ(g.notes.size(), 3u);
    EXPECT_EQ(g.notes[0].code, GVN_SELCHANGING);
    EXPECT_EQ(g.notes[1].code, GVN_ROWCHANGED);
    EXPECT_EQ(g.notes[2].code, GVN_SELCHANGED);
    EXPECT_EQ(g.notes[2].row, 6);
}

TEST(GridModel, GetItemTextWritesAtMostSizeBytes)
{
    CGridModel g(1, 1, 0, 0);
    g.SetItemText(0, 0, "600000");
    struct Case {
        int size;
        int result;
        const char* text;
    } cases[] = {{1, 0, ""}, {4, 3, "600"}, {7, 6, "600000"}, {20, 6, "600000"}, {0, -1, nullptr}};
    for (const Case& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(g.GetItemText(0, 0, buf, c.size), c.result) << c.size;
        if (c.text) {
            EXPECT_STREQ(buf, c.text);
        }
        for (int i = std::max(c.size, 0); i < 32; ++i)
            ASSERT_EQ(buf[i], '#') << "byte " << i << " written with size " << c.size;
    }
}

TEST(GridModel, KeyedRowsKeepDescendingOrderAndRangesDelete)
{
    CGridModel g(0, 2, 0, 0);
    for (DWORD k : {30u, 20u, 10u, 25u, 20u, 40u, 5u, 15u})
        EXPECT_GE(g.FindKeyedRowPos(k), 0);
    EXPECT_EQ(Keys(g), (std::vector<DWORD>{40, 30, 25, 20, 15, 10, 5}));
    EXPECT_EQ(g.FindKeyedRowPos(20), 3);
    EXPECT_EQ(g.GetRowCount(), 7) << "a repeated key is found, not inserted";

    EXPECT_EQ(g.GetRowKey(-1), 0xFFFFFFFFu);
    EXPECT_EQ(g.GetRowKey(7), 0xFFFFFFFFu);
    EXPECT_EQ(g.SetRowKey(7, 1), -1);

    CGridModel s(1, 3, 1, 0);
    const DWORD keys[] = {0x10000, 0x20001, 0x10005, 0x20000, 0x30000, 0x10000001};
    for (DWORD k : keys)
        s.AppendKeyedRow(k, {"c", "i", "n"}, 0, 0);
    s.SetFocusCell(5, 0); // key 0x30000
    EXPECT_EQ(s.DeleteRowsByKeyRange(0x20000, 0x30000), 2);
    EXPECT_EQ(Keys(s), (std::vector<DWORD>{0x10000, 0x10005, 0x30000, 0x10000001}));
    EXPECT_EQ(s.GetFocusRow(), 3) << "the focus follows its row";
    EXPECT_EQ(s.FindRowByKey(0x30000), 3);
    EXPECT_EQ(s.UpdateRowByKey(2, 0x10005, "新名", 3, 0), 2);
    EXPECT_EQ(s.GetItemText(2, 2), "新名");
    EXPECT_EQ(s.UpdateRowByKey(2, 0x77, "x", 0, 0), -1);

    // the 50-byte field form reads no further than each field
    char fields[150];
    std::memset(fields, 'z', sizeof fields);
    std::strcpy(fields, "600000");
    std::strcpy(fields + 50, "PFYH");
    EXPECT_EQ(s.InsertRowAt(1, 0x10009, fields, 0, 0), 1);
    EXPECT_EQ(s.GetItemText(1, 0), "600000");
    EXPECT_EQ(s.GetItemText(1, 1), "PFYH");
    EXPECT_EQ(s.GetItemText(1, 2), std::string(49, 'z'));
}

TEST(GridModel, RangeAndMarketFiltersExcludeRows)
{
    struct Markets : ISecurityLookup {
        bool Lookup(DWORD h, SecurityFacts& f) const override
        {
            if (h >= 0x30000)
                return false;
            f.bMarket = h >= 0x20000 ? static_cast<BYTE>(48 + (h & 7)) : 0x11;
            return true;
        }
    } markets;
    CGridModel g(0, 3, 0, 0);
    g.SetSecurityLookup(&markets);
    for (DWORD k : {0x1000u, 0x10000u, 0x10001u, 0x20000u, 0x20003u, 0x10000005u})
        g.AppendKeyedRow(k, {"c", "", "n"}, 0, 0);
    auto shown = [&] {
        std::vector<DWORD> v;
        for (int r = 0; r < g.GetRowCount(); ++r)
            if (!(g.GetItemState(r) & GRS_EXCLUDED))
                v.push_back(g.GetRowKey(r));
        return v;
    };
    EXPECT_EQ(g.ShowRowsByKeyRange(0x10000, 0x20000, 0), 1);
    EXPECT_EQ(shown(), (std::vector<DWORD>{0x10000, 0x10001}));
    EXPECT_EQ(g.ShowRowsByKeyRange(0x20000, 0xFFFFFFFF, 0x10000), 3);
    EXPECT_EQ(shown(), (std::vector<DWORD>{0x1000, 0x20000, 0x20003, 0x10000005}));
    const BYTE fut[] = {51};
    EXPECT_EQ(g.ShowRowsByMarkets(fut, 1), 4);
    EXPECT_EQ(shown(), (std::vector<DWORD>{0x1000, 0x20003, 0x10000005})) << "rows that are no security stay";
    const BYTE sh[] = {0x11};
    EXPECT_EQ(g.ShowRowsByMarkets(sh, 1), 1) << "the first stock (handle 0x10000) is filtered like the others";
    EXPECT_EQ(shown(), (std::vector<DWORD>{0x1000, 0x10000, 0x10001, 0x10000005}));
    g.m_bSecuritiesOnly = 1;
    EXPECT_EQ(g.ShowRowsByMarkets(fut, 1), 4);
    EXPECT_EQ(shown(), (std::vector<DWORD>{0x20003}));
    EXPECT_EQ(g.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF), 1);
    EXPECT_EQ(shown(), (std::vector<DWORD>{0x1000, 0x10000, 0x10001, 0x20000, 0x20003})) << "commands stay out";
    EXPECT_EQ(g.GetVirtualHeight(), 5 * 20);
}

// The owner keeps the rows' texts: "r<row>c<column id>" for every row below the header.
class RowTexts : public IGridRowSource {
public:
    void GetRowCellText(int row, int colId, std::string& text) const override
    {
        text = "r" + std::to_string(row) + "c" + std::to_string(colId);
    }
};

TEST(GridModel, RowsOfARowSourceAreReadFromItWhileTheHeaderStaysInTheGrid)
{
    RowTexts texts;
    CGridModel g(4, 3, 1, 0);
    for (int c = 0; c < 3; ++c)
        g.SetItemText(0, c, "h" + std::to_string(c));
    g.SetItemText(2, 1, "dropped");
    g.SetRowSource(&texts);
    auto header = [&] { return g.GetItemText(0, 0) + g.GetItemText(0, 1) + g.GetItemText(0, 2); };
    EXPECT_EQ(header(), "h0h1h2");
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"r1c1", "r2c1", "r3c1"}));

    // the rows change in number around the header: it keeps its texts, the rows read the source
    struct Step {
        const char* what;
        std::function<void()> act;
        int rows;
    };
    const Step steps[] = {
        {"a row put in at the top", [&] { g.InsertRow("ignored", 1); }, 5},
        {"a row appended", [&] { g.InsertRow("ignored"); }, 6},
        {"rows added", [&] { g.SetRowCount(30); }, 30},
        {"a row deleted", [&] { g.DeleteRow(1); }, 29},
        {"rows cut", [&] { g.SetRowCount(3); }, 3},
        {"every row deleted", [&] { g.DeleteNonFixedRows(); }, 1},
        {"rows again", [&] { g.SetRowCount(40000); }, 40000},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(g.GetRowCount(), s.rows) << s.what;
        EXPECT_EQ(header(), "h0h1h2") << s.what;
        if (s.rows > 1) {
            EXPECT_EQ(g.GetItemText(s.rows - 1, 2), "r" + std::to_string(s.rows - 1) + "c2") << s.what;
        }
    }

    // a moved column reads its own column id
    ASSERT_TRUE(g.MoveColumn(2, 0));
    EXPECT_EQ(g.GetItemText(5, 0), "r5c2");
    EXPECT_EQ(g.GetItemText(0, 0), "h2");
    // two rows read at once, as a comparison does, each keep their text
    const CGridModel& read = g;
    const CGridCell* a = read.GetCell(7, 1);
    const CGridCell* b = read.GetCell(8, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetText() + "/" + b->GetText(), "r7c0/r8c0");

    // the rows' texts are the owner's: writes to them are refused, the grid does not sort them
    EXPECT_FALSE(g.SetItemText(3, 0, "x"));
    EXPECT_FALSE(g.SetItem({3, 0, 1, "x"}));
    EXPECT_FALSE(g.SortItems(0, TRUE));
    EXPECT_EQ(g.GetItemText(3, 0), "r3c2");
    EXPECT_TRUE(g.SetItemText(0, 1, "H0"));
    EXPECT_EQ(g.GetItemText(0, 1), "H0");
    // the code filter over rows without cells of their own finds nothing and reads nothing past them
    EXPECT_EQ(g.FilterRows("R1", 0), -1);

    // given back to the grid, the rows hold cells again, empty
    g.SetRowSource(nullptr);
    EXPECT_EQ(g.GetItemText(3, 0), "");
    EXPECT_TRUE(g.SetItemText(3, 0, "kept"));
    EXPECT_EQ(g.GetItemText(3, 0), "kept");
    EXPECT_EQ(g.GetItemText(0, 0), "h2");
}

} // namespace
