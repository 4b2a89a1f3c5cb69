/*
 * Checks the logging functions against real files in a temporary program directory. Each test
 * writes through one entry point: the plain or masked line writers, the binary appenders,
 * LogTrace, the repeat counter or the size limit. It then reads the file back, splits it into
 * CRLF-terminated lines and matches each line's timestamp prefix and body. Tests that change a
 * global setting, the progress-window callback or the size limit, put it back before they end.
 */
#include "market/Log.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Splits on CRLF only and drops any tail without one, so "a\r\nb" gives just {"a"} and a
// half-written last line is never counted.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// "mm-dd hh:mm:ss, " then rest
bool Stamped(const std::string& line, const std::string& rest)
{
    const char* shape = "00-00 00:00:00, ";
    // The length check makes any extra or missing text fail before the prefix is examined. For
    // "12-31 23:59:59, x" with rest "x", the length is 16 + 1.
    if (line.size() != 16 + rest.size())
        return false;
    for (int i = 0; i < 16; ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        // A '0' in the shape demands a digit at that position, and every other shape character
        // must match exactly.
        if (shape[i] == '0' ? !digit : line[i] != shape[i])
            return false;
    }
    return line.compare(16, std::string::npos, rest) == 0;
}

} // namespace

TEST(Log, LineFormatsMaskingAndPermissions)
{
    bvtest::TempProgramDir dir;
    // Two binary bytes followed by text, so the expected lines show raw control bytes passing
    // through unescaped.
    const BYTE login[] = {0x01, 0x0A, 'u', 's', 'r', 'p', 'w', 'd', '!'};
    WriteLog(login, 5);
    // Ranges are {start, length}: {5, 3} masks bytes 5..7, and {8, 10} reaches past the 9-byte
    // buffer, so only byte 8 is masked, which gives four stars.
    WriteLogMasked(login, sizeof login, {{5, 3}, {8, 10}});
    WriteLog("connected");
    AppendBinaryLog("trade.log", login, 4);
    // {2, 7} covers bytes 2..8, all seven text bytes, which is why the line ends in seven stars
    // and holds no "pwd".
    AppendBinaryLogMasked("trade.log", login, sizeof login, {{2, 7}});
    AppendLogLine("trade.log", "text");

    auto log = Lines(dir.read("log.txt"));
    // Three lines, because the binary appenders write only to trade.log.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(Stamped(log[0], "AskType:a01, Code:\x01\x0Ausr")) << log[0];
    EXPECT_TRUE(Stamped(log[1], "AskType:a01, Code:\x01\x0Ausr****")) << log[1];
    EXPECT_TRUE(Stamped(log[2], "connected"));
    auto trade = Lines(dir.read("trade.log"));
    ASSERT_EQ(trade.size(), 3u);
    EXPECT_TRUE(Stamped(trade[0], "BinCode:\x01\x0Aus"));
    EXPECT_TRUE(Stamped(trade[1], "BinCode:\x01\x0A*******"));
    EXPECT_EQ(trade[1].find("pwd"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat(dir.file("log.txt").c_str(), &st), 0);
    // No group or other permission bits may be set on the log.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Log, TraceSkipsARepeatOnlyWhileTheProgressWindowShows)
{
    bvtest::TempProgramDir dir;
    // Static so that the captureless lambda can read it without a capture.
    static bool s_visible = false;
    g_pfnProgressWindowVisible = [] { return s_visible; };
    LogTrace(100, 330, 2, "读文件失败");
    LogTrace(100, 330, 2, "读文件失败"); // repeated, window hidden: written
    s_visible = true;
    // Of the four calls, the first, second and fourth are expected on disk: three lines.
    LogTrace(100, 330, 2, "读文件失败"); // repeated, window shown: skipped
    LogTrace(200, 330, 2, nullptr);
    // Cleared so later tests run with no progress-window callback.
    g_pfnProgressWindowVisible = nullptr;

    auto lines = Lines(dir.read("log.txt"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(", 程度:100, 位置:330/2, 读文件失败"), std::string::npos) << lines[0];
    // The null message must leave the line ending right after the position text, with no trailing
    // separator.
    EXPECT_EQ(lines[2].substr(lines[2].size() - std::string("程度:200, 位置:330/2").size()), "程度:200, 位置:330/2");
}

TEST(Log, RepeatedLinesAreCountedNotWritten)
{
    bvtest::TempProgramDir dir;
    // Only the first of the 500 is written; the other 499 are counted.
    for (int i = 0; i < 500; ++i)
        WriteLog("行情推送数据错误: 序号越界");
    // A different message closes the run, so the "499" count line comes before it.
    WriteLog("主站无应答, 断开重连");
    WriteLog("主站无应答, 断开重连");
    // Writes the pending count of the last run; the fourth expected line exists only because of
    // this call.
    FlushLogRepeats();
    std::vector<std::string> lines = Lines(dir.read("log.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Stamped(lines[0], "行情推送数据错误: 序号越界"));
    EXPECT_TRUE(Stamped(lines[1], "上一条重复 499 次"));
    EXPECT_TRUE(Stamped(lines[2], "主站无应答, 断开重连"));
    EXPECT_TRUE(Stamped(lines[3], "上一条重复 1 次"));
}

TEST(Log, FileStaysWithinItsBoundWithOneOlderCopy)
{
    bvtest::TempProgramDir dir;
    // 2000 lines of about 30 bytes each far exceed 4096 bytes, which forces several switches to a
    // new file.
    SetLogSizeLimit(4096);
    for (int i = 0; i < 2000; ++i)
        WriteLog(("distinct line " + std::to_string(i)).c_str());
    // Restores the 8 MiB limit for the tests that follow.
    SetLogSizeLimit(8u << 20);
    const std::string now = dir.read("log.txt"), older = dir.read("log.txt.1");
    EXPECT_LE(now.size(), 4096u);
    // More than 3000 bytes in the older copy shows the switch happens near the bound, not after
    // every line.
    EXPECT_GT(older.size(), 3000u);
    EXPECT_LE(older.size(), 4096u);
    // Only one older copy is kept, and each switch replaces it instead of chaining names.
    EXPECT_FALSE(dir.exists("log.txt.1.1"));
    // the newest line is in the current file, the one before the switch in the older copy
    EXPECT_NE(now.find("distinct line 1999\r\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat("log.txt", &st), 0);
    // The current file after the switches is still owner read-write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
