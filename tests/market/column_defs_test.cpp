// Quote-table column definitions read from "TblCol.cfg".
#include "market/ColumnDefs.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each line's first number is its position. nColor takes the last field, where 0 yields -1 and
// "ff" yields 255. Alignment code 5 adds nothing to the 0x0A80 base. The big-order columns "0,
// 2,,7" keep only 0 and 2, which are below the three defined columns.
TEST(ColumnDefs, LinesBecomeKeysAndColumns)
{
    bvtest::TempProgramDir dir;
    dir.write("TblCol.cfg", "[报价表列]\n代码=0 199 0 0 1 6 0\n名称=1 255 1 2 0803 8 ff\n最新=2 3 0 0 5 7 0\n");
    dir.write("duZezera.cfg", "[Setup]\n大单抬头=0, 2,,7\n");
    const ColumnDefList l = LoadColumnDefs("TblCol.cfg", "duZezera.cfg");
    EXPECT_EQ(l.nBadLine, -1);
    ASSERT_EQ(l.aDefs.size(), 3u);
    EXPECT_EQ(l.aDefs[1].strHeader, "名称");
    EXPECT_EQ(l.aKeys[1].wField, 255);
    EXPECT_EQ(l.aKeys[1].byAttr2, 2);
    EXPECT_EQ(l.aKeys[1].byAlign, 3);
    EXPECT_EQ(l.aKeys[1].byFlag, 8);
    EXPECT_EQ(l.aDefs[1].wKind, 0x0A80 | 0x8000 | 0x1000);
    EXPECT_EQ(l.aDefs[1].nColor, 255);
    EXPECT_EQ(l.aDefs[0].wKind, 0x0A80 | 0x4000);
    EXPECT_EQ(l.aDefs[0].nColor, -1);    // 0 means none
    EXPECT_EQ(l.aDefs[2].wKind, 0x0A80); // alignment code 5 has no base
    EXPECT_EQ(l.aBigOrder, (std::vector<WORD>{0, 2}));
}

// The third line gives position 3 at index 2, so reading stops there, nBadLine is 2 and the two
// earlier columns are kept. A line whose values are not numbers reports index 0.
TEST(ColumnDefs, ReadingStopsAtALineOutOfItsPosition)
{
    bvtest::TempProgramDir dir;
    dir.write("TblCol.cfg",
              "[报价表列]\n代码=0 199 0 0 1 6 0\n名称=1 255 0 0 1 8 0\n最新=3 3 0 0 1 7 0\n涨跌=3 4 0 0 1 7 0\n");
    const ColumnDefList l = LoadColumnDefs("TblCol.cfg", "duZezera.cfg");
    EXPECT_EQ(l.nBadLine, 2);
    EXPECT_EQ(l.aDefs.size(), 2u);
    dir.write("TblCol.cfg", "[报价表列]\n代码=zero\n");
    EXPECT_EQ(LoadColumnDefs("TblCol.cfg", "duZezera.cfg").nBadLine, 0);
}

TEST(ColumnDefs, BigOrderColumnsBelowTheCount)
{
    // Tokens may be split by commas or whitespace. Empty and non-numeric tokens are skipped, and
    // only values below the count survive, so 7 is dropped with a count of 6.
    EXPECT_EQ(ParseBigOrderColumns("0,5,,7", 6), (std::vector<WORD>{0, 5}));
    EXPECT_EQ(ParseBigOrderColumns("1\t2\n3 x 4", 10), (std::vector<WORD>{1, 2, 3, 4}));
    // Negative and overflowing numbers are dropped as well.
    EXPECT_EQ(ParseBigOrderColumns("-1 99999999999", 10), (std::vector<WORD>{}));
    EXPECT_TRUE(ParseBigOrderColumns("", 10).empty());
}

} // namespace
