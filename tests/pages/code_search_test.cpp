// The code-input search over 30,000 securities: codes, stock suffixes, futures months, pinyin
// initials of Chinese names, the shortest match first, filters, and input that is empty or too long.
#include "pages/core/GridModel.h"
#include "tests/pages/support/SecurityRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

class CodeSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table = new bvfix::SecurityTable(bvfix::MakeSecurities()); }
    static void TearDownTestSuite()
    {
        delete table;
        table = nullptr;
    }
    void SetUp() override
    {
        grid.SetFixedRowCount(0);
        table->Fill(grid);
        grid.SetClientSize(220, 400);
        // the keyboard functions come after the securities, as in the program
        for (const char* c : {"01", "02", "05"}) {
            const std::vector<std::string> t = {c, "", "功能"};
            const int row = grid.AppendKeyedRow(0x100004EFu + static_cast<DWORD>(std::atoi(c)), t, 5, 0);
            grid.SetKeyedRow(row, grid.GetRowKey(row), t, 5, 0, 0);
        }
        ASSERT_EQ(grid.GetRowCount(), 30003);
    }
    std::set<std::string> Shown() const
    {
        std::set<std::string> s;
        for (int r = 0; r < grid.GetRowCount(); ++r)
            if (!(grid.GetItemState(r) & (GRS_FILTERED | GRS_EXCLUDED)))
                s.insert(grid.GetItemText(r, 0));
        return s;
    }
    int RowOf(const std::string& code) const
    {
        for (int r = 0; r < grid.GetRowCount(); ++r)
            if (grid.GetItemText(r, 0) == code)
                return r;
        return -1;
    }
    static bvfix::SecurityTable* table;
    CGridModel grid;
};
bvfix::SecurityTable* CodeSearch::table = nullptr;

TEST_F(CodeSearch, TypedTextsGiveTheirRows)
{
    struct Case {
        const char* typed;
        const char* best;                // code of the winning row, "" none
        std::vector<std::string> shown;  // rows that must be among the matches
        std::vector<std::string> hidden; // rows that must not
        int count;                       // number of matches, -1 not checked
    };
    const Case cases[] = {
        {"600000", "600000", {"600000"}, {"600001"}, 1},
        // every code starting with 600, and the stock codes that end with it
        {"600", "600000", {"600123", "600999", "001600", "301600", "601600"}, {"601601", "a2501"}, 1000 + 26},
        {"1398", "601398", {"601398", "001398", "301398"}, {"601399"}, 3},
        {"PFYH", "600000", {"600000"}, {"601398"}, 1},
        {"GSYH", "601398", {"601398"}, {"600000"}, 1},
        {"WKA", "000002", {"000002"}, {}, 1},
        // a product's letters and a month find the contracts of that month
        {"CU09", "cu2509", {"cu2509", "cu2609"}, {"cu2510", "c2509"}, 2},
        // one letter then digits: every product starting with it; the shorter code wins
        {"A01", "a2501", {"a2501", "a2601", "ag2501", "ag2601"}, {"a2502", "c2501"}, 4},
        {"IF2506", "IF2506", {"IF2506"}, {"IF2606"}, 1},
        {"IF06", "IF2506", {"IF2506", "IF2606"}, {"IF2505"}, 2},
        // the keyboard function is shorter than any code ending in 01
        {"01", "01", {"01", "600001", "000101"}, {"02", "a2501"}, -1},
        {"ZZZZ", "", {}, {"600000", "01"}, 0},
        // longer than every text: nothing, and no comparison before a text's start
        {"60000060000060000060000060000", "", {}, {"600000"}, 0},
    };
    for (const Case& c : cases) {
        const int best = grid.FilterRows(c.typed, 0);
        EXPECT_EQ(best < 0 ? std::string() : grid.GetItemText(best, 0), c.best) << c.typed;
        const std::set<std::string> shown = Shown();
        for (const std::string& s : c.shown)
            EXPECT_TRUE(shown.count(s)) << c.typed << " should show " << s;
        for (const std::string& s : c.hidden)
            EXPECT_FALSE(shown.count(s)) << c.typed << " should hide " << s;
        if (c.count >= 0) {
            EXPECT_EQ(static_cast<int>(shown.size()), c.count) << c.typed;
        }
        if (best >= 0) {
            EXPECT_EQ(grid.GetFirstSelectableRow(), best) << c.typed << ": the winner is selected";
            EXPECT_EQ(grid.GetFocusRow(), best) << c.typed;
            // it is brought near the top: one row above it stays in view
            const auto range = grid.GetVisibleNonFixedRange();
            EXPECT_LE(range.nMinRow, best) << c.typed;
            EXPECT_GE(range.nMaxRow, best) << c.typed;
        }
    }
}

// The search decides most rows from what it keeps of their texts; the rows it shows and the winner
// are still those the row test gives row by row, for texts cut from codes' starts and ends and from
// initials, products and months, in upper and lower case, and texts nothing matches.
TEST_F(CodeSearch, EveryTypedTextShowsExactlyTheRowsTheRowTestMatches)
{
    const std::vector<std::string> block = {"", "ZXG", "ZXG自选"};
    const int b = grid.AppendKeyedRow(0x10000000 + 2029, block, 5, 0);
    grid.SetKeyedRow(b, grid.GetRowKey(b), block, 5, 0, GRM_CODE_ON_NAME);
    std::vector<std::string> typed = {"CU09", "A01", "IF06", "01", "ZXG", "ZX", "ZZZZ", "6", "60", "6000", "60000"};
    auto upper = [](std::string s) {
        for (char& c : s)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        return s;
    };
    for (int r = 0; r < grid.GetRowCount(); r += 1999) {
        const std::string code = upper(grid.GetItemText(r, 0)), ini = grid.GetItemText(r, 1);
        for (std::size_t k = 1; k <= 6 && k <= code.size(); ++k) {
            typed.push_back(code.substr(0, k));
            typed.push_back(code.substr(code.size() - k));
        }
        if (!ini.empty())
            typed.push_back(ini.substr(0, std::min<std::size_t>(ini.size(), 3)));
    }
    for (const std::string& t : typed) {
        int want = -1, wantLen = 0x7FFFFFFF, wrong = 0, firstWrong = -1;
        std::vector<bool> match(static_cast<std::size_t>(grid.GetRowCount()));
        for (int r = 0; r < grid.GetRowCount(); ++r) {
            const int len = CodeMatchLength(*grid.GetRowRec(r), *grid.GetCell(r, 0), *grid.GetCell(r, 1),
                                            *grid.GetCell(r, 2), t, table);
            match[static_cast<std::size_t>(r)] = len >= 0;
            if (len >= 0 && len < wantLen) {
                wantLen = len;
                want = r;
            }
        }
        const int best = grid.FilterRows(t.c_str(), 0);
        for (int r = 0; r < grid.GetRowCount(); ++r) {
            const bool shown = (grid.GetItemState(r) & GRS_FILTERED) == 0;
            if (shown != match[static_cast<std::size_t>(r)] && wrong++ == 0)
                firstWrong = r;
        }
        EXPECT_EQ(wrong, 0) << t << ": first at row " << firstWrong << " "
                            << (firstWrong >= 0 ? grid.GetItemText(firstWrong, 0) : std::string());
        EXPECT_EQ(best, want) << t;
    }
}

TEST_F(CodeSearch, EmptyTextShowsEverythingAndDoesNotScroll)
{
    grid.FilterRows("600", 0);
    grid.m_nVScroll = 200;
    EXPECT_EQ(grid.FilterRows("", 0), 0);
    EXPECT_EQ(static_cast<int>(Shown().size()), grid.GetRowCount() - 0);
    EXPECT_EQ(grid.m_nVScroll, 200);
    EXPECT_EQ(grid.GetVirtualHeight(), grid.GetRowCount() * grid.GetDefaultRowHeight());
}

TEST_F(CodeSearch, FiltersAndTheFuturesOnlyModeNarrowTheRows)
{
    // the stock filter: futures rows are passed over
    grid.ShowRowsByKeyRange(0x10000, 0x20000, 0);
    EXPECT_EQ(grid.FilterRows("A01", 0), -1);
    EXPECT_EQ(grid.GetItemText(grid.FilterRows("600000", 0), 0), "600000");
    // futures markets only
    grid.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF);
    const BYTE futures[] = {48, 49, 50, 51, 52, 53};
    grid.ShowRowsByMarkets(futures, 6);
    EXPECT_EQ(grid.GetItemText(grid.FilterRows("CU09", 0), 0), "cu2509");
    grid.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF);

    // the relative-contract mode looks at futures contracts only (other rows keep their state), and
    // one letter looks only at one-letter products
    grid.FilterRows("", 0);
    const int best = grid.FilterRows("C", 0x02);
    EXPECT_EQ(grid.GetItemText(best, 0), "c2501");
    const std::set<std::string> shown = Shown();
    EXPECT_TRUE(shown.count("c2612"));
    EXPECT_FALSE(shown.count("a2501")) << "looked at, did not match";
    EXPECT_TRUE(shown.count("600000")) << "not looked at";
}

TEST_F(CodeSearch, NameFirstRowsAndRowsWithoutInitials)
{
    // a user block is found by its name; a row without a code searches no initials
    const std::vector<std::string> block = {"", "ZXG", "ZXG自选"};
    const int b = grid.AppendKeyedRow(0x10000000 + 2029, block, 5, 0);
    grid.SetKeyedRow(b, grid.GetRowKey(b), block, 5, 0, GRM_CODE_ON_NAME);
    EXPECT_EQ(grid.GetRowRec(b)->bMatch, GRM_CODE_ON_NAME | GRM_NO_INITIALS);
    EXPECT_EQ(grid.FilterRows("ZXG", 0), b);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(grid.FilterRows("ZXH", 0), -1);
}

} // namespace
