/*
 * Appends stamped text, packet and binary lines to log files and collapses repeated lines into a
 * count. All writers meet in AppendLine. It holds g_logMutex, keeps the last body and its repeat
 * count per mapped path, and hands the finished text to WriteRaw. WriteRaw rolls the file over at
 * the size limit and then appends. Packet lines get their AskType header and can have byte ranges
 * starred out through Masked. LogTrace drops a repeated progress line while the progress window
 * shows.
 */
#include "market/Log.h"
#include "platform/core/Clock.h"

#include "platform/core/FileIO.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// While this is null, LogTrace never skips a line.
bool (*g_pfnProgressWindowVisible)() = nullptr;

namespace {

// Guards the repeat map, the size limit and LogTrace's remembered numbers.
std::mutex g_logMutex;

std::string Stamp()
{
    time_t now = ClockNow();
    struct tm t {};
    // tm_mon counts from 0, hence the +1 below.
    localtime_r(&now, &t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.2d-%.2d %.2d:%.2d:%.2d, ", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return buf;
}

// 8 << 20 is 8388608 bytes.
std::size_t g_nLogLimit = 8u << 20;

// one line of one file as last written, and how often it came again since
struct Repeat {
    std::string strBody;
    long nCount = 0;
};
std::map<std::string, Repeat>& Repeats()
{
    static std::map<std::string, Repeat> m;
    return m;
}

std::string CountLine(long n) { return Stamp() + "上一条重复 " + std::to_string(n) + " 次"; }

void WriteRaw(const std::string& path, const std::string& out)
{
    // kept to its bound: a full file becomes the one older copy and a new one starts
    struct stat st {};
    // A missing file fails stat and skips the rollover. A file of 8388600 bytes taking a 20-byte
    // line exceeds the default limit, so it becomes the ".1" copy and the line starts a fresh
    // file.
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) + out.size() > g_nLogLimit) {
        const std::string old = path + ".1";
        std::rename(path.c_str(), old.c_str());
    }
    // O_APPEND puts every write at the current end; mode 0600 applies only when the file is
    // created.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* p = out.data();
    std::size_t left = out.size();
    // Partial writes are continued. An error or a zero-byte write ends the loop, and the rest of
    // the line is dropped.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Appends one line; the file is created owner-only since packets in it may name accounts. A line
// equal to the one before (stamp aside) is counted instead of written: a fault that repeats with
// every packet shows once, with its count when something else comes (and every 10000 times).
void AppendLine(const std::string& file, const std::string& stamp, const std::string& body)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string path = MapPath(file);
    Repeat& r = Repeats()[path];
    // An empty body is never counted as a repeat.
    if (!body.empty() && body == r.strBody) {
        // On the 10000th repeat the count line is written and the count restarts. strBody stays,
        // so further copies keep being counted.
        if (++r.nCount % 10000 == 0) {
            WriteRaw(path, CountLine(r.nCount) + "\r\n");
            r.nCount = 0;
        }
        return;
    }
    std::string out;
    // A pending count is written ahead of the new line, so the file reads as the repeated line,
    // its count, then the new line.
    if (r.nCount > 0)
        out = CountLine(r.nCount) + "\r\n";
    out += stamp + body + "\r\n";
    r.strBody = body;
    r.nCount = 0;
    WriteRaw(path, out);
}

std::string Masked(const BYTE* data, int len, const std::vector<LogMask>& masks)
{
    std::string bytes;
    if (data && len > 0)
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    for (const auto& [off, n] : masks) {
        // Ranges are clipped to the packet: for an 8-byte packet, a mask of (4, 6) stars bytes 4
        // to 7, and a negative offset starts at 0.
        for (int i = off < 0 ? 0 : off; i < off + n && i < len; ++i)
            bytes[static_cast<std::size_t>(i)] = '*';
    }
    return bytes;
}

void PacketLine(const BYTE* packet, int len, const std::vector<LogMask>& masks)
{
    // AskType is read little-endian: bytes 0x00 0x05 print as "500". Packets under two bytes show
    // 0.
    unsigned askType = (packet && len >= 2) ? static_cast<unsigned>(packet[0] | (packet[1] << 8)) : 0;
    char head[48];
    std::snprintf(head, sizeof head, "AskType:%x, Code:", askType);
    AppendLine(LogFileName(), Stamp(), head + Masked(packet, len, masks));
}

} // namespace

void WriteLog(const BYTE* packet, int len) { PacketLine(packet, len, {}); }

void WriteLogMasked(const BYTE* packet, int len, const std::vector<LogMask>& masks) { PacketLine(packet, len, masks); }

void WriteLog(const char* text) { AppendLine(LogFileName(), Stamp(), text ? text : ""); }

void AppendLogLine(const std::string& file, const char* text) { AppendLine(file, Stamp(), text ? text : ""); }

void SetLogSizeLimit(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Limits below 1024 bytes are raised to 1024.
    g_nLogLimit = bytes < 1024 ? 1024 : bytes;
}

void FlushLogRepeats()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (auto& [path, r] : Repeats()) {
        if (r.nCount > 0)
            WriteRaw(path, CountLine(r.nCount) + "\r\n");
        r.nCount = 0;
        // Clearing the body means the next line after a flush is never taken for a repeat.
        r.strBody.clear();
    }
}

void AppendBinaryLog(const std::string& file, const BYTE* data, int len)
{
    AppendLine(file, Stamp(), "BinCode:" + Masked(data, len, {}));
}

void AppendBinaryLogMasked(const std::string& file, const BYTE* data, int len, const std::vector<LogMask>& masks)
{
    AppendLine(file, Stamp(), "BinCode:" + Masked(data, len, masks));
}

void LogTrace(int level, int pos, int total, const char* text)
{
    // Remembered across calls. s_bAny keeps the very first call from matching the initial -1s.
    static int s_last[3] = {-1, -1, -1};
    static bool s_bAny = false;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        bool same = s_bAny && s_last[0] == level && s_last[1] == pos && s_last[2] == total;
        s_last[0] = level;
        s_last[1] = pos;
        s_last[2] = total;
        s_bAny = true;
        // The lock is released before WriteLog below, which takes the same non-recursive mutex
        // again.
        if (same && g_pfnProgressWindowVisible && g_pfnProgressWindowVisible())
            return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "程度:%d, 位置:%d/%d", level, pos, total);
    std::string line = buf;
    if (text) {
        line += ", ";
        line += text;
    }
    WriteLog(line.c_str());
}
