/*
 * Tests for CString: clamped slicing, searching from an offset, counted replace and remove,
 * trimming by default whitespace or by a character set, case changes, long formatted output, and
 * the concatenation, index and comparison operators.
 */
#include "platform/core/String.h"

#include <gtest/gtest.h>

TEST(CString, SlicesClampOutOfRange)
{
    CString s("abcdef");
    EXPECT_EQ(s.Left(2), "ab");
    // Left clamps its count: 99 yields the whole string and -1 yields empty.
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(99), "abcdef");
}

TEST(CString, FindReplaceRemove)
{
    CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    // Searching from index 2 skips the dot at 1 and finds the one at 3; a start past the end gives
    // -1.
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("zz"), -1);

    // Replace returns the number of matches replaced, here two dots.
    EXPECT_EQ(s.Replace(".", "::"), 2);
    EXPECT_EQ(s, "a::b::c");
    // replacement containing the pattern must not loop
    EXPECT_EQ(s.Replace("a", "aa"), 1);
    EXPECT_EQ(s, "aa::b::c");
    // Remove returns how many characters it dropped: the four colons in "aa::b::c".
    EXPECT_EQ(s.Remove(':'), 4);
    EXPECT_EQ(s, "aabc");
    EXPECT_EQ(s.Replace('a', 'x'), 2);
    EXPECT_EQ(s, "xxbc");
}

TEST(CString, TrimAndCaseKeepChineseBytes)
{
    CString s(" \t中文Ab \r\n");
    s.Trim();
    EXPECT_EQ(s, "中文Ab");
    s.MakeUpper();
    EXPECT_EQ(s, "中文AB");

    CString t("xx--yy--");
    t.TrimRight('-');
    EXPECT_EQ(t, "xx--yy");
    t.TrimLeft("x");
    EXPECT_EQ(t, "--yy");
    // The set "-y" matches every remaining character, so trimming both ends empties the string.
    t.Trim("-y");
    EXPECT_EQ(t, "");

    EXPECT_GT(CString("b").Compare("a"), 0);
}

TEST(CString, FormatLongOutputAndAppend)
{
    CString s;
    s.Format("%s-%05d-%.2f", "x", 42, 1.5);
    EXPECT_EQ(s, "x-00042-1.50");
    std::string big(1000, 'q');
    // Checks that a 1002-character result is kept whole.
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 1002);
    EXPECT_EQ(s.Right(2), "q>");
}

TEST(CString, Operators)
{
    CString s("hello");
    CString t = "<" + s + '>' + std::string("!");
    EXPECT_EQ(t, "<hello>!");
    EXPECT_EQ(t[1], 'h');
    // GetAt past the end returns '\0'.
    EXPECT_EQ(t.GetAt(99), '\0');
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_NE(t, "x");
}
