#include "platform/core/Array.h"
#include "platform/core/String.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CString, SlicesClampOutOfRange)
{
    CString s("abcdef");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(99), "abcdef");
    EXPECT_EQ(s.Mid(4), "ef");
    EXPECT_EQ(s.Mid(1, 3), "bcd");
    EXPECT_EQ(s.Mid(5, 10), "f");
    EXPECT_EQ(s.Mid(10), "");
    EXPECT_EQ(s.Mid(-3, 2), "ab");
}

TEST(CString, FindReplaceRemove)
{
    CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.FindOneOf("cb"), 2);

    EXPECT_EQ(s.Replace(".", "::"), 2);
    EXPECT_EQ(s, "a::b::c");
    // replacement containing the pattern must not loop
    EXPECT_EQ(s.Replace("a", "aa"), 1);
    EXPECT_EQ(s, "aa::b::c");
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
    s.MakeLower();
    EXPECT_EQ(s, "中文ab");

    CString t("xx--yy--");
    t.TrimRight('-');
    EXPECT_EQ(t, "xx--yy");
    t.TrimLeft("x");
    EXPECT_EQ(t, "--yy");
    t.Trim("-y");
    EXPECT_EQ(t, "");

    EXPECT_EQ(CString("ABC中").CompareNoCase("abc中"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("b").Compare("a"), 0);
}

TEST(CString, FormatLongOutputAndAppend)
{
    CString s;
    s.Format("%s-%05d-%.2f", "x", 42, 1.5);
    EXPECT_EQ(s, "x-00042-1.50");
    std::string big(1000, 'q');
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 1002);
    EXPECT_EQ(s.Right(2), "q>");
    s.AppendFormat("%d", 7);
    EXPECT_EQ(s.Right(3), "q>7");
}

TEST(CString, Tokenize)
{
    CString s(",,a,,bc;d,");
    std::vector<std::string> got;
    int pos = 0;
    for (CString tok = s.Tokenize(",;", pos); pos != -1; tok = s.Tokenize(",;", pos))
        got.push_back(tok.str());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "bc", "d"}));
}

TEST(CString, BufferAccessAndOperators)
{
    CString s;
    char* p = s.GetBuffer(16);
    std::strcpy(p, "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    CString t = "<" + s + '>' + std::string("!");
    EXPECT_EQ(t, "<hello>!");
    EXPECT_EQ(t[1], 'h');
    EXPECT_EQ(t.GetAt(99), '\0');
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_NE(t, "x");
}

TEST(CArray, DefaultGrowthIsEighthClampedToFourAnd1024)
{
    CDWordArray a;
    std::vector<int> caps;
    int last = -1;
    for (DWORD i = 0; i < 20000; ++i) {
        a.Add(i);
        if (a.GetCapacity() != last) {
            last = a.GetCapacity();
            caps.push_back(last);
        }
    }
    // first allocation holds one; small arrays grow by 4
    ASSERT_GE(caps.size(), 5u);
    EXPECT_EQ(caps[0], 1);
    EXPECT_EQ(caps[1], 5);
    EXPECT_EQ(caps[2], 9);
    for (std::size_t k = 1; k < caps.size(); ++k) {
        int sizeAtGrow = caps[k - 1]; // array was full when it grew
        int expectStep = std::clamp(sizeAtGrow / 8, 4, 1024);
        EXPECT_EQ(caps[k] - caps[k - 1], expectStep) << "at capacity " << caps[k - 1];
    }
    EXPECT_EQ(caps.back() - caps[caps.size() - 2], 1024);
    for (DWORD i = 0; i < 20000; ++i)
        ASSERT_EQ(a[static_cast<int>(i)], i);
}

TEST(CArray, ExplicitGrowByAndSetSize)
{
    CWordArray a;
    a.SetSize(0, 100);
    a.Add(1);
    EXPECT_EQ(a.GetCapacity(), 100);
    a.SetSize(150);
    EXPECT_EQ(a.GetCapacity(), 200);
    EXPECT_EQ(a[149], 0); // new elements are zeroed
    a.SetSize(0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CArray, InsertRemoveAppendCopy)
{
    CStringArray a;
    a.Add("a");
    a.Add("d");
    a.InsertAt(1, "b");
    a.InsertAt(2, "c");
    a.InsertAt(6, "z"); // past the end grows with empty strings
    ASSERT_EQ(a.GetSize(), 7);
    EXPECT_EQ(a[0] + a[1] + a[2] + a[3], "abcd");
    EXPECT_TRUE(a[4].IsEmpty());
    a.RemoveAt(4, 99);
    EXPECT_EQ(a.GetSize(), 4);
    a.RemoveAt(0);
    EXPECT_EQ(a[0], "b");

    CStringArray b;
    b.Copy(a);
    EXPECT_EQ(b.Append(a), 3);
    EXPECT_EQ(b.GetSize(), 6);
    b.Append(b); // self-append doubles
    EXPECT_EQ(b.GetSize(), 12);
    EXPECT_EQ(b[11], "d");
    b.Add(b[0]); // argument inside the array being grown
    EXPECT_EQ(b[12], "b");

    b.GetAt(0) += "!"; // writes through, not into a copy
    EXPECT_EQ(b[0], "b!");

    CStringArray c;
    c.Add("x");
    c.InsertAt(0, &a);
    EXPECT_EQ(c.GetSize(), 4);
    EXPECT_EQ(c[0] + c[3], "bx");
}
