// The report list's table panel without a page: columns from a header set (the name column first,
// the code column left out while big-order columns show, those inserted after the fourth column),
// cell rectangles with the name column frozen while the others scroll, and the row keys.
#include "QuoteTables.h"
#include "market/ColumnDefs.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"
#include "quotes/SpecialTable.h"
#include "quotes/core/CompoundFields.h"
#include "quotes/core/HeaderSets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/ProgramBundle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace qtest;

namespace {

class SpecialTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallTables();
        dir.copyResource("duZezera.cfg");
        dir.copyResource("TblCol.cfg");
        ColumnDefs() = LoadColumnDefs("TblCol.cfg", "duZezera.cfg");
        ColumnDefs().aBigOrder = {65, 66, 67};
        ASSERT_GT(ColumnDefs().aDefs.size(), 64u);
        HeaderSets().Load("duZezera.cfg");
        ASSERT_GE(HeaderSets().Count(), SYSTEM_HEADER_SETS);
    }
    void TearDown() override
    {
        ColumnDefs() = ColumnDefList();
        HeaderSets() = CHeaderSets();
        CompoundFields() = CompoundFieldStore();
    }
    static std::vector<int> Keys(const std::vector<CDrawColumn>& cols)
    {
        std::vector<int> v;
        for (const CDrawColumn& c : cols)
            v.push_back(int{c.nKeyIndex});
        return v;
    }
    bvtest::TempProgramDir dir;
};

TEST_F(SpecialTable, ColumnsFollowTheHeaderSetAndTheFlags)
{
    const int set = HeaderSets().SaveAs("测试", {64, 1, 40, 2, 5, 4, 99, 9});
    ASSERT_GE(set, 0);
    CSpecialTable t;
    t.ServeFrom(bvtest::ProgramBundle());
    t.m_nHeaderSet = static_cast<int16_t>(set);
    // the name column leads once; a number outside the catalogue is skipped
    EXPECT_EQ(Keys(t.BuildColumns(nullptr)), (std::vector<int>{40, 64, 1, 2, 5, 4, 9}));
    t.m_bFlags = SPECIAL_BIG_ORDERS;
    EXPECT_EQ(Keys(t.BuildColumns(nullptr)), (std::vector<int>{40, 1, 2, 5, 65, 66, 67, 4, 9}));
    t.m_bFlags = SPECIAL_COMPOUND;
    EXPECT_EQ(Keys(t.BuildColumns(nullptr)), (std::vector<int>{40, 1, 2, 5, 4, 9}));
    // a row's association gives its field after the fourth column, behind the big-order columns
    // when both show
    CompoundFieldAssoc a{};
    std::memcpy(a.aKeys[0].abKey,
                "\x11"
                "600000",
                7);
    std::memcpy(a.aFields[0].szFormula, "SPREAD", 6);
    a.aFields[0].wFieldId = 7;
    CompoundFields().aFmFld = {a};
    const std::vector<ReportRowKey> rows = {Row(0x11, "600036"), Row(0x11, "600000")};
    const int field = KEY_FORMULA | 7;
    EXPECT_EQ(Keys(t.BuildColumns(&rows)), (std::vector<int>{40, 1, 2, 5, field, 4, 9}));
    t.m_bFlags = SPECIAL_BIG_ORDERS | SPECIAL_COMPOUND;
    EXPECT_EQ(Keys(t.BuildColumns(&rows)), (std::vector<int>{40, 1, 2, 5, 65, 66, 67, field, 4, 9}));
    // an empty set still shows the names; a set outside the loaded ones is set 0
    const int empty = HeaderSets().SaveAs("空", {});
    t.m_bFlags = 0;
    t.m_nHeaderSet = static_cast<int16_t>(empty);
    EXPECT_EQ(Keys(t.BuildColumns(nullptr)), (std::vector<int>{40}));
    t.m_nHeaderSet = 99;
    std::vector<int> zero = {40};
    for (int n : ParseHeaderSet(HeaderSets().At(0)->strValue, static_cast<int>(ColumnDefs().aDefs.size())))
        zero.push_back(n);
    EXPECT_EQ(Keys(t.BuildColumns(nullptr)), zero);
}

TEST_F(SpecialTable, TheNameColumnStaysWhileTheOthersScroll)
{
    CSpecialTable t;
    t.ServeFrom(bvtest::ProgramBundle());
    t.m_position = CRect(0, 0, 300, 400);
    t.m_nHeaderSet = 1;
    t.SetColumns(nullptr, 10, nullptr);
    std::vector<BYTE> keys;
    for (const char* c : {"600000", "600036"}) {
        const ReportRowKey r = Row(0x11, c);
        keys.insert(keys.end(), reinterpret_cast<const BYTE*>(&r), reinterpret_cast<const BYTE*>(&r) + 10);
    }
    t.SetRows(keys.data(), 2, nullptr);
    ASSERT_GT(t.ColumnCount(), 5);
    CRect name0, c1, c2, c3;
    ASSERT_TRUE(t.GetCellRect(0, 0, name0));
    ASSERT_TRUE(t.GetCellRect(1, 0, c1));
    ASSERT_TRUE(t.GetCellRect(2, 0, c2));
    EXPECT_EQ(c1.left, name0.right);
    // one column scrolled: column 1 has no room, column 2 takes its place, the name stays
    t.m_nScrolled = 1;
    CRect n, hidden, moved;
    ASSERT_TRUE(t.GetCellRect(0, 0, n));
    EXPECT_EQ(n, name0);
    EXPECT_TRUE(t.GetCellRect(1, 0, hidden));
    EXPECT_TRUE(hidden.IsRectEmpty());
    ASSERT_TRUE(t.GetCellRect(2, 1, moved));
    EXPECT_EQ(moved.left, name0.right);
    EXPECT_GT(moved.top, n.top);
    // invalid cells have no rectangle
    CRect none;
    EXPECT_FALSE(t.GetCellRect(-1, 0, none));
    EXPECT_FALSE(t.GetCellRect(t.ColumnCount(), 0, none));
    EXPECT_FALSE(t.GetCellRect(0, 1000, none));
    // ScrollLeft back to the start; it never goes below 0
    t.ScrollLeft(nullptr);
    t.ScrollLeft(nullptr);
    EXPECT_EQ(t.m_nScrolled, 0u);
}

TEST_F(SpecialTable, KeysMoveTheCurrentRowAndLeaveTheEdgesToThePage)
{
    CSpecialTable t;
    t.ServeFrom(bvtest::ProgramBundle());
    t.m_position = CRect(0, 0, 600, 400);
    t.m_nHeaderSet = 1;
    t.SetColumns(nullptr, 10, nullptr);
    std::vector<BYTE> keys;
    for (const char* c : {"600000", "600036", "600519"}) {
        const ReportRowKey r = Row(0x11, c);
        keys.insert(keys.end(), reinterpret_cast<const BYTE*>(&r), reinterpret_cast<const BYTE*>(&r) + 10);
    }
    t.SetRows(keys.data(), 3, nullptr);
    t.m_nCurRow = 0;
    EXPECT_FALSE(t.OnPageCommand(PageCommand::RowsUp, 1, nullptr)) << "above the first row the page scrolls";
    EXPECT_TRUE(t.OnPageCommand(PageCommand::RowsDown, 2, nullptr));
    EXPECT_EQ(t.CurrentRow(), 2);
    EXPECT_FALSE(t.OnPageCommand(PageCommand::RowsDown, 1, nullptr)) << "below a short list's last row: no input row";
    EXPECT_FALSE(t.OnKeyDown(VK_LEFT, 1, 0, nullptr)) << "one group: the page scrolls sideways";
    // moving a column moves its cell texts with it
    const std::string text = t.GetCellString(2, 1);
    const int key = t.Columns()[2].nKeyIndex;
    t.MoveColumn(2, 4, nullptr);
    EXPECT_EQ(int{t.Columns()[4].nKeyIndex}, key);
    EXPECT_EQ(t.GetCellString(4, 1), text);
}

} // namespace
