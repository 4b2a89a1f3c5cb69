/*
 * Exercises the file layer inside a bvtest::TempProgramDir, where the tests' relative paths
 * resolve, with backslashes and slashes reaching the same file. CFile open modes, seeks, short
 * reads, truncation and the throwing constructor come first, then Rename, Remove and GetStatus.
 * CStdioFile line reading and appending by seeking to the end follow, then CFileFind wildcard
 * patterns that match without regard to case. Each test builds its own directory, writing and
 * reading files through the helper, so no test depends on another's files.
 */
#include "platform/File.h"
#include "platform/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CFile, RecordFileOpenModes)
{
    bvtest::TempProgramDir dir;
    MakeDirs("data");
    CFile f;
    CFileException e;
    // Without modeCreate a missing file is not made: Open returns FALSE and records fileNotFound
    // in the exception object passed in.
    EXPECT_FALSE(f.Open("data\\rec.dat", CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);

    ASSERT_TRUE(f.Open("data\\rec.dat", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    ASSERT_TRUE(f.Write("0123456789", 10));
    EXPECT_EQ(f.GetLength(), 10u);
    f.Close();

    // without truncation: seek and overwrite in place
    ASSERT_TRUE(f.Open("data\\rec.dat", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
    // Seek returns the new position, counted from the end here: 10 - 3 = 7.
    EXPECT_EQ(f.Seek(-3, CFile::end), 7);
    ASSERT_TRUE(f.Write("ab", 2));
    // Writing two bytes from 7 leaves the position at 9, overwriting "78" with "ab".
    EXPECT_EQ(f.GetPosition(), 9u);
    // From 9, a move of -100 would land at -91, before the start, so Seek returns -1.
    EXPECT_EQ(f.Seek(-100, CFile::current), -1); // before the start is refused
    f.SeekToBegin();
    // The buffer is zeroed because Read does not terminate the text, and EXPECT_STREQ needs a
    // terminator after the 10 bytes.
    char buf[32] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 10u); // short read at the end
    EXPECT_STREQ(buf, "0123456ab9");
    // SetLength cuts the file to "0123", which the read-back after Close confirms.
    ASSERT_TRUE(f.SetLength(4));
    EXPECT_EQ(f.GetLength(), 4u);
    f.Close();
    EXPECT_EQ(dir.read("data/rec.dat"), "0123");

    // create truncates
    ASSERT_TRUE(f.Open("data/rec.dat", CFile::modeCreate | CFile::modeWrite));
    f.Close();
    EXPECT_EQ(dir.read("data/rec.dat"), "");

    // The constructor reports failure by throwing, where Open returns FALSE; the directory "nope"
    // does not exist.
    EXPECT_THROW(CFile("nope\\x.dat", CFile::modeRead), CFileException);
    EXPECT_FALSE(f.Open("data", CFile::modeRead)); // a directory is not a file
}

TEST(CFile, RenameNeverReplacesAndRemoveIsQuiet)
{
    bvtest::TempProgramDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    // Rename refuses an existing target, and "b" keeps its own contents.
    EXPECT_FALSE(CFile::Rename("a", "b"));
    EXPECT_EQ(dir.read("b"), "B");
    EXPECT_TRUE(CFile::Rename("a", "c"));
    EXPECT_EQ(dir.read("c"), "A");
    EXPECT_TRUE(CFile::Remove("c"));
    // A second Remove of the same name returns FALSE rather than throwing.
    EXPECT_FALSE(CFile::Remove("c"));
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus("b", st));
    EXPECT_EQ(st.m_size, 1u);
    EXPECT_FALSE(CFile::GetStatus("c", st));
}

TEST(CStdioFile, LinesWithEitherEnding)
{
    bvtest::TempProgramDir dir;
    // The text mixes "\r\n", "\n", an empty line and a last line with no ending.
    dir.write("t.txt", "one\r\ntwo\n\nlast");
    CStdioFile f;
    ASSERT_TRUE(f.Open("t.txt", CFile::modeRead));
    std::vector<std::string> lines;
    CString line;
    while (f.ReadString(line))
        lines.push_back(line.str());
    // Both endings are stripped, the empty line comes back as "", and the unterminated last line
    // is still returned.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    f.SeekToBegin();
    char buf[8];
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    // The buffer form keeps the line ending and hands back "\r\n" as a single "\n".
    EXPECT_STREQ(buf, "one\n");
    f.Close();

    // a log opened without truncation is appended to
    for (const char* s : {"a\n", "b\n"}) {
        // Each pass opens a fresh CStdioFile, closed when it goes out of scope; modeNoTruncate
        // keeps the earlier line, and SeekToEnd makes the write land after it.
        CStdioFile log;
        ASSERT_TRUE(log.Open("log.txt", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
        log.SeekToEnd();
        ASSERT_TRUE(log.WriteString(s));
    }
    EXPECT_EQ(dir.read("log.txt"), "a\nb\n");
}

TEST(CFileFind, PatternsMatchWithoutCase)
{
    bvtest::TempProgramDir dir;
    MakeDirs("former/sub");
    for (const char* n : {"former/A.SR", "former/b.sr", "former/c.srx", "former/readme", "x.CLR", "y.clr", "z.txt"})
        dir.write(n, "12345");

    // FindNextFile returns FALSE on the last entry, but that entry is still current, so the path
    // is taken after each call and the last match is not lost.
    auto scan = [](const char* pattern) {
        std::vector<std::string> out;
        CFileFind ff;
        BOOL more = ff.FindFile(pattern);
        while (more) {
            more = ff.FindNextFile();
            // GetFilePath keeps the separator the pattern used, so "former\\*.sr" yields
            // backslashes and "former/?.S*" yields slashes.
            out.push_back(ff.GetFilePath().str());
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(scan("*.clr"), (V{"x.CLR", "y.clr"}));
    EXPECT_EQ(scan("former\\*.sr"), (V{"former\\A.SR", "former\\b.sr"}));
    EXPECT_EQ(scan("former/?.S*"), (V{"former/A.SR", "former/b.sr", "former/c.srx"}));
    // All five entries of "former" count: A.SR, b.sr, c.srx, readme and the directory sub.
    EXPECT_EQ(scan("former\\*.*").size(), 5u); // "*.*" takes names without a dot too
    EXPECT_EQ(scan("former\\README"), (V{"former\\readme"}));
    EXPECT_EQ(scan("missing\\*.sr"), V{});

    CFileFind ff;
    // Only the directory "sub" starts with "s", so the search finds it as its single entry.
    ASSERT_TRUE(ff.FindFile("former\\s*"));
    EXPECT_FALSE(ff.FindNextFile()); // the only entry is still valid
    EXPECT_TRUE(ff.IsDirectory());
    EXPECT_EQ(ff.GetFileName(), "sub");
    ASSERT_TRUE(ff.FindFile("x.clr"));
    ff.FindNextFile();
    EXPECT_EQ(ff.GetLength(), 5u);
    EXPECT_EQ(ff.GetFileTitle(), "x");
}
