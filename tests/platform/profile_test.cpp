/*
 * Runs the profile functions against files in a fresh bvtest::TempProgramDir per test, addressing
 * them by the same bare names the helper writes. Reads are checked for case-insensitive section
 * and key matching, trimming, first match winning and defaults. Writes are checked for keeping
 * comments, line ends, key spellings, GBK encoding and bytes on lines they do not change, and for
 * refusing text that would break the line structure. Other tests check rereading after outside
 * changes, concurrent writers in one file and the owner-only mode of the registry file.
 */
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

// Each line sets a trap: a padded value with trailing non-digits, a duplicate key in another case,
// a commented-out key, an empty value, a UTF-8 section, and a second section whose name differs
// only in case.
const char* kFixture = "; leading comment\r\n"
                       "[System]\r\n"
                       "  Count = 12abc \r\n"
                       "count=99\r\n"
                       ";Count=5\r\n"
                       "Name=  hello world  \r\n"
                       "Neg=-7\r\n"
                       "NoDigits=abc\r\n"
                       "Empty=\r\n"
                       "[股票]\r\n"
                       "代码=600000\r\n"
                       "Key=中文\r\n"
                       "[system]\r\n"
                       "Late=1\r\n";

} // namespace

TEST(Profile, ReadsFollowWindowsRules)
{
    bvtest::TempProgramDir dir;
    dir.write("a.ini", kFixture);
    struct Case {
        const char* section;
        const char* key;
        const char* expect;
    } cases[] = {
        {"System", "Count", "12abc"}, // trimmed, first of duplicates wins
        {"SYSTEM", "count", "12abc"}, // case-insensitive
        {"System", "Name", "hello world"},
        {"System", "Empty", ""},
        {"System", "Late", "dflt"}, // a repeated section is not searched
        {"System", "Missing", "dflt"},
        {"Nope", "Count", "dflt"},
        {"股票", "代码", "600000"},
        {"股票", "key", "中文"},
        {"股", "代码", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", "a.ini"), c.expect) << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileString("System", "Count", "dflt", "missing.ini"), "dflt");

    // The integer read takes the leading digits, so "12abc" gives 12; with no leading digits or an
    // empty value the default 5 is returned.
    EXPECT_EQ(GetPrivateProfileInt("System", "Count", 5, "a.ini"), 12u);
    // The result is unsigned, so -7 is checked through a cast back to int.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("System", "Neg", 5, "a.ini")), -7);
    EXPECT_EQ(GetPrivateProfileInt("System", "NoDigits", 5, "a.ini"), 5u);
    EXPECT_EQ(GetPrivateProfileInt("System", "Empty", 5, "a.ini"), 5u);
    EXPECT_EQ(GetPrivateProfileInt("System", "Missing", 5, "missing.ini"), 5u);

    // Only keys of the first matching section, in file order: the duplicate count, the commented
    // Count and Late are absent.
    EXPECT_EQ(GetPrivateProfileKeys("system", "a.ini"),
              (std::vector<std::string>{"Count", "Name", "Neg", "NoDigits", "Empty"}));
    EXPECT_EQ(GetPrivateProfileSection("股票", "a.ini"), (std::vector<std::string>{"代码=600000", "Key=中文"}));
    // The repeated section appears once, under the spelling it has first.
    EXPECT_EQ(GetPrivateProfileSectionNames("a.ini"), (std::vector<std::string>{"System", "股票"}));
}

TEST(Profile, WritesKeepOrderCommentsAndLineEnds)
{
    bvtest::TempProgramDir dir;
    dir.write("a.ini", kFixture);
    // Matched case-insensitively, the existing line is rewritten and keeps the file's spelling
    // "Name".
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "NAME", "x", "a.ini"));
    ASSERT_TRUE(WritePrivateProfileString("System", "Added", "1", "a.ini"));
    ASSERT_TRUE(WritePrivateProfileString("新", "k", "v", "a.ini"));
    std::string text = dir.read("a.ini");
    EXPECT_NE(text.find("; leading comment\r\n[System]\r\n"), std::string::npos);
    EXPECT_NE(text.find("Name=x\r\n"), std::string::npos);                  // key keeps its spelling
    // A new key lands right after the last key of the first System section, before the next
    // header, with the file's CRLF.
    EXPECT_NE(text.find("Empty=\r\nAdded=1\r\n[股票]"), std::string::npos); // after the section's last key
    EXPECT_NE(text.find(";Count=5\r\n"), std::string::npos);
    // A missing section is appended at the end of the file.
    EXPECT_TRUE(text.ends_with("Late=1\r\n[新]\r\nk=v\r\n")) << text;
    EXPECT_EQ(GetPrivateProfileString("System", "name", "", "a.ini"), "x");

    ASSERT_TRUE(DeletePrivateProfileKey("system", "count", "a.ini"));
    // Deleting removes only the first count, so the duplicate "count=99" now answers the lookup.
    EXPECT_EQ(GetPrivateProfileString("System", "Count", "d", "a.ini"), "99"); // the duplicate surfaces
    ASSERT_TRUE(DeletePrivateProfileSection("SYSTEM", "a.ini"));
    EXPECT_EQ(GetPrivateProfileString("System", "Late", "d", "a.ini"), "d");
    // Neither System section remains, while the comment above the first one survives.
    EXPECT_EQ(GetPrivateProfileSectionNames("a.ini"), (std::vector<std::string>{"股票", "新"}));
    EXPECT_NE(dir.read("a.ini").find("; leading comment"), std::string::npos);

    // text that would break the line structure is refused, the file untouched
    std::string before = dir.read("a.ini");
    // A value holding a line break, a key holding '=' and a section name holding ']' are each
    // refused, and the file stays byte for byte the same.
    EXPECT_FALSE(WritePrivateProfileString("新", "k", "v\r\n[System]\r\nLate=2", "a.ini"));
    EXPECT_FALSE(WritePrivateProfileString("新", "a=b", "v", "a.ini"));
    EXPECT_FALSE(WritePrivateProfileString("x]y", "k", "v", "a.ini"));
    EXPECT_EQ(dir.read("a.ini"), before);

    // deleting from a file that does not exist creates nothing
    EXPECT_FALSE(DeletePrivateProfileKey("s", "k", "none.ini"));
    EXPECT_FALSE(dir.exists("none.ini"));
    // writing creates the file, through a Windows-style path
    MakeDirs("sub");
    // The backslash path reaches sub/new.ini; a file created from nothing gets bare LF line ends.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "sub\\new.ini"));
    EXPECT_EQ(dir.read("sub/new.ini"), "[S]\nk=v\n");
}

TEST(Profile, GbkFileStaysGbk)
{
    bvtest::TempProgramDir dir;
    // The file holds GBK bytes, while the calls take and return UTF-8 text.
    dir.write("g.ini", Utf8ToGbk("[账户]\r\n名称=张三\r\n"));
    EXPECT_EQ(GetPrivateProfileString("账户", "名称", "", "g.ini"), "张三");
    ASSERT_TRUE(WritePrivateProfileString("账户", "状态", "正常", "g.ini"));
    std::string bytes = dir.read("g.ini");
    // The added line is written in GBK like the rest, so the file is still not valid UTF-8.
    EXPECT_FALSE(IsValidUtf8(bytes));
    EXPECT_EQ(bytes, Utf8ToGbk("[账户]\r\n名称=张三\r\n状态=正常\r\n"));
    EXPECT_EQ(GetPrivateProfileString("账户", "状态", "", "g.ini"), "正常");
}

TEST(Profile, UntouchedLinesKeepTheirBytes)
{
    bvtest::TempProgramDir dir;
    // not valid GBK in places, mixed line ends, no final line end: none of it is ours to change
    std::string other = Utf8ToGbk("[其他]") + "\r\nbad=\x81\x20\xFF\n";
    std::string keyLine = " " + Utf8ToGbk("名称") + "\x80 = old\r\n";
    dir.write("g.ini", other + "[S]\r\n" + keyLine + "x=1");
    ASSERT_TRUE(WritePrivateProfileString("S", "y", "2", "g.ini"));
    // The unterminated last line gets a CRLF before the new key is appended; every other byte,
    // including the invalid sequences and the LF-only line, is kept.
    EXPECT_EQ(dir.read("g.ini"), other + "[S]\r\n" + keyLine + "x=1\r\ny=2\r\n");
    // a changed value keeps its key bytes
    std::vector<std::string> keys = GetPrivateProfileKeys("S", "g.ini");
    ASSERT_EQ(keys.size(), 3u);
    // The key comes back as GetPrivateProfileKeys returned it, so its odd bytes can be used to
    // address the line.
    ASSERT_TRUE(WritePrivateProfileString("S", keys[0], "新", "g.ini"));
    // The key bytes and the space before '=' stay; the value is written in GBK straight after '='.
    EXPECT_EQ(dir.read("g.ini"),
              other + "[S]\r\n " + Utf8ToGbk("名称") + "\x80 =" + Utf8ToGbk("新") + "\r\nx=1\r\ny=2\r\n");
    EXPECT_EQ(GetPrivateProfileString("S", keys[0], "", "g.ini"), "新");
}

TEST(Profile, SeesChangesMadeBehindItsBack)
{
    bvtest::TempProgramDir dir;
    dir.write("c.ini", "[a]\nk=1\n");
    EXPECT_EQ(GetPrivateProfileString("a", "k", "", "c.ini"), "1");
    dir.write("c.ini", "[a]\nk=22\n"); // rewritten by someone else, different size
    // Each read sees the file as it is now, not the contents an earlier read found.
    EXPECT_EQ(GetPrivateProfileString("a", "k", "", "c.ini"), "22");
    RemoveFile("c.ini");
    EXPECT_EQ(GetPrivateProfileString("a", "k", "gone", "c.ini"), "gone");
}

TEST(Profile, ConcurrentWritersLoseNothing)
{
    bvtest::TempProgramDir dir;
    std::vector<std::thread> ts;
    // Four threads write ten keys each into their own sections of one file; each section ending
    // with ten keys shows that no write overwrote another's.
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                WritePrivateProfileString("T" + std::to_string(t), "k" + std::to_string(i), std::to_string(i), "m.ini");
        });
    for (auto& th : ts)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(GetPrivateProfileKeys("T" + std::to_string(t), "m.ini").size(), 10u);
}

TEST(Profile, RegistryIsOwnerOnly)
{
    bvtest::TempProgramDir dir;
    std::string file = dir.file("cfg/bvterm/registry.ini");
    ::setenv("BV_REGISTRY_FILE", file.c_str(), 1);
    EXPECT_EQ(RegistryFilePath(), file);
    EXPECT_EQ(RegGetString("Software\\Microsoft\\Windows\\DispFont", "Kerro", "none"), "none");
    ASSERT_TRUE(RegSetString("Software\\Microsoft\\Windows\\DispFont", "Kerro", "abc123"));
    // Key path and value name match regardless of case.
    EXPECT_EQ(RegGetString("software\\microsoft\\windows\\dispfont", "kerro", ""), "abc123");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The permission bits must be exactly 0600, readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unsetenv("BV_REGISTRY_FILE");
}
