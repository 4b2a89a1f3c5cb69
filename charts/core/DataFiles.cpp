// The program's market-data files: fixed paths, history paths, merge, week and month rebuild.
#include "charts/core/DataFiles.h"
#include "charts/core/DataFilesInternal.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// A function-local static, so the table exists with every path empty until InitDataPaths fills it;
// GetHisFilePath returns no path while szDataPath is still empty.
DATAFILEPATHS& DataFilePaths()
{
    static DATAFILEPATHS s_paths;
    return s_paths;
}

namespace {

std::string s_strDataDir;
bool (*s_pfnKnownSecurity)(const BYTE*) = nullptr;
bool (*s_pfnSeriesDayOffset)(BYTE, DWORD&) = nullptr;

std::int32_t I32(const char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void SetI32(char* p, std::int32_t v) { std::memcpy(p, &v, 4); }

// Sums in 64 bits and clamps to the int32 range, so summed volumes saturate instead of wrapping:
// 2,000,000,000 + 500,000,000 gives 2,147,483,647.
std::int32_t AddClamped(std::int32_t a, std::int32_t b)
{
    const std::int64_t s = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// One accumulator of the week or month rebuild, over raw file records.
struct CPeriodAcc {
    std::vector<char> rec;
    time_t ref = 0;
};

} // namespace

// Takes the string by value and returns the copy; an empty string stays empty, "C:\data" becomes
// "C:\data\", and one already ending in either slash is unchanged.
std::string EnsureSeparator(std::string dir)
{
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    return dir;
}

// Byte 0 is the market byte and is not read; the code runs from byte 1 to the first zero or byte
// 6, so a zero byte 1 gives false and "AB12" followed by zeros gives "AB12".
bool KeyCodeText(const BYTE* key7, std::string& code)
{
    code.clear();
    for (int i = 1; i <= 6 && key7[i] != 0; ++i) {
        if (!std::isalnum(key7[i]))
            return false;
        code += static_cast<char>(key7[i]);
    }
    return !code.empty();
}

// The directory part keeps its trailing separator and is created before the write; a path with no
// separator makes no directory.
bool WriteDataFile(const std::string& path, std::string_view bytes)
{
    const std::size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos && !MakeDirs(path.substr(0, cut + 1)))
        return false;
    return WriteFileAtomic(path, bytes);
}

namespace {

// a file already holding these bytes is left as it is (the week and month files are made again at every import)
bool WriteDataFileIfChanged(const std::string& path, std::string_view bytes)
{
    std::string now;
    if (ReadFileBytes(path, now) && now == bytes)
        return true;
    return WriteDataFile(path, bytes);
}

} // namespace

int InitDataPaths(const std::string& dataDir, const std::string& qhDataDir)
{
    const std::string d = EnsureSeparator(dataDir);
    s_strDataDir = d;
    DataFilePaths().szDataPath = d + "data\\";
    DataFilePaths().szSzNowPath = d + "dat\\sznow.dat";
    DataFilePaths().szShNowPath = d + "dat\\shnow.dat";
    DataFilePaths().szSzTracePath = d + "dat\\sztrace.dat";
    DataFilePaths().szShTracePath = d + "dat\\shtrace.dat";
    DataFilePaths().szSzInfoPath = d + "dat\\szinfo.dat";
    DataFilePaths().szShInfoPath = d + "dat\\shinfo.dat";
    DataFilePaths().szSzMinutePath = d + "dat\\szminute.dat";
    DataFilePaths().szShMinutePath = d + "dat\\shminute.dat";
    DataFilePaths().szSzNewsPath = d + "dat\\sznews.txt";
    DataFilePaths().szShNewsPath = d + "dat\\shnews.txt";
    DataFilePaths().szQsInfoPath = d + "data\\qsinfo\\qsxx.txt";
    DataFilePaths().szSzStockDir = d + "data\\sznse\\";
    DataFilePaths().szShStockDir = d + "data\\shase\\";
    DataFilePaths().szSzCdpPath = d + "data\\sznse\\szncdp.dat";
    DataFilePaths().szShCdpPath = d + "data\\shase\\shacdp.dat";
    DataFilePaths().strQhDataDir = qhDataDir.empty() ? d : EnsureSeparator(qhDataDir);
    return 1;
}

void SetDataFileHooks(bool (*knownSecurity)(const BYTE*), bool (*seriesDayOffset)(BYTE, DWORD&))
{
    s_pfnKnownSecurity = knownSecurity;
    s_pfnSeriesDayOffset = seriesDayOffset;
}

bool IsKnownSecurity(const BYTE* key7) { return !s_pfnKnownSecurity || s_pfnKnownSecurity(key7); }

// Zeroes offset first, so with no hook the caller sees 0 alongside false; a hook that returns
// false may still have written offset.
bool SeriesDayOffset(BYTE market, DWORD& offset)
{
    offset = 0;
    return s_pfnSeriesDayOffset && s_pfnSeriesDayOffset(market, offset);
}

std::string GetHisFilePath(const BYTE* key7, int periodCode, bool dirOnly)
{
    if (DataFilePaths().szDataPath.empty())
        return {};
    // the stock exchanges' folders only; other markets in the futures data directory
    const BYTE m = key7[0];
    // Below 0x30 only high nibble 1 or 2 passes, so market bytes 0x00-0x0F give no path; bytes
    // from 0x30 up go on to GetHisPath with the futures directory.
    if (m < 0x30 && (m & 0xF0) != 0x10 && (m & 0xF0) != 0x20)
        return {};
    if (dirOnly) {
        // Cuts the day file's path at the separator before the last one, dropping the file name
        // and the folder holding it; with no earlier separator rfind gives npos, npos + 1 wraps to
        // 0 and the result is empty.
        const std::string day = GetHisPath(s_strDataDir, DataFilePaths().strQhDataDir, key7, PERIOD_DAY, 0, 0);
        const std::size_t file = day.rfind('\\');
        return file == std::string::npos || file == 0 ? std::string() : day.substr(0, day.rfind('\\', file - 1) + 1);
    }
    // the chart's path rule: the code's period index, the code as it stands
    int period = -1;
    // Every minute code shares the one PERIOD_MIN1 file; day, week and month step from PERIOD_DAY
    // by their distance from 0x90 in units of 0x10, e.g. 0xB0 gives PERIOD_DAY + 2. A code with a
    // low nibble, such as 0x45, matches nothing.
    if (periodCode >= 0x40 && periodCode <= 0x80 && (periodCode & 0x0F) == 0)
        period = PERIOD_MIN1;
    else if (periodCode >= 0x90 && periodCode <= 0xB0 && (periodCode & 0x0F) == 0)
        period = PERIOD_DAY + (periodCode - 0x90) / 0x10;
    if (period < 0)
        return {};
    return GetHisPath(s_strDataDir, DataFilePaths().strQhDataDir, key7, period, 0, 0);
}

int ComparePeriod(time_t t1, time_t t2, int periodCode)
{
    // The coarse window in seconds: 7 days for a week, 31 for a month, otherwise the code's own
    // value; beyond it the answer needs no calendar.
    const long long span = periodCode == 0xA0 ? 604800 : periodCode == 0xB0 ? 2678400 : periodCode;
    const long long d = static_cast<long long>(t1) - t2;
    if (d > span)
        return 1;
    if (d < -span)
        return -1;
    std::tm a{};
    localtime_r(&t1, &a);
    if (periodCode == 0xA0) {
        // Sunday 00:00 of t1's week; a record from Saturday 23:00 on counts for the next week
        const long long weekStart =
            static_cast<long long>(t1) - a.tm_wday * 86400LL - a.tm_hour * 3600LL - a.tm_min * 60LL - a.tm_sec;
        if (weekStart > t2)
            return 1;
        // 601200 is 6 days 23 hours: with t1 on a Wednesday, t2 on the Monday before gives 0 and
        // t2 on Saturday 23:30 gives -1.
        if (t2 >= weekStart + 601200)
            return -1;
        return 0;
    }
    if (periodCode == 0xB0) {
        std::tm b{};
        localtime_r(&t2, &b);
        // In another calendar month, t1 at or before t2 means t2 lies after t1's month (-1),
        // otherwise before it (1).
        if (a.tm_year == b.tm_year && a.tm_mon == b.tm_mon)
            return 0;
        return d < 1 ? -1 : 1;
    }
    return 1;
}

bool RebuildWeekMonthFromDays(const BYTE* key7, std::string_view days, DWORD timeOffset)
{
    // Trailing bytes short of a whole record are ignored; with no whole record nothing is written.
    const std::size_t rs = DownloadRecordSize(key7[0]);
    const std::size_t n = days.size() / rs;
    if (n == 0)
        return false;
    const bool stock = rs == DL_STOCK_REC;
    // the summed field: volume (28-byte field 5, 40-byte field 6); a share's amount (40-byte field 5) adds
    // up too, where a contract's open interest (28-byte field 6) is the last day's
    const std::size_t sumAt = stock ? 24 : 20;
    // Stock records hold yyyymmdd and go through DateToTime; bar times get the daily offset added
    // back and are clamped at 0 so a negative sum yields no negative time.
    auto timeOf = [&](const char* r) -> time_t {
        if (stock)
            return DateToTime(I32(r));
        const long long t = static_cast<long long>(I32(r)) + timeOffset;
        return static_cast<time_t>(std::max(0LL, t));
    };
    std::string out[2];
    for (std::string& o : out)
        o.reserve(n / 4 * rs + rs);
    const int codes[2] = {0xA0, 0xB0};
    CPeriodAcc acc[2];
    const char* first = days.data();
    // Both accumulators start from day 0; the open at bytes 4..7 is never written afterwards, so
    // every period keeps its first day's open.
    for (CPeriodAcc& a : acc) {
        a.rec.assign(first, first + rs);
        a.ref = timeOf(first);
    }
    auto complete = [&](CPeriodAcc& a, const char* last) {
        std::memcpy(a.rec.data(), last, 4);           // time
        std::memcpy(a.rec.data() + 16, last + 16, 4); // close
        if (!stock)
            std::memcpy(a.rec.data() + 24, last + 24, 4); // amount or open interest of the last day
    };
    for (std::size_t i = 1; i < n; ++i) {
        const char* r = days.data() + i * rs;
        const char* prev = r - rs;
        const time_t t = timeOf(r);
        for (int k = 0; k < 2; ++k) {
            CPeriodAcc& a = acc[k];
            // A day outside the period closes it with the previous day's time and close, emits it
            // and starts the next period from this day; continue keeps that day from being added
            // twice.
            if (ComparePeriod(t, a.ref, codes[k]) != 0) {
                complete(a, prev);
                out[k].append(a.rec.data(), rs);
                a.rec.assign(r, r + rs);
                a.ref = t;
                continue;
            }
            char* p = a.rec.data();
            SetI32(p + 8, std::max(I32(p + 8), I32(r + 8)));
            SetI32(p + 12, std::min(I32(p + 12), I32(r + 12)));
            // Stocks sum both the volume at 24 and the amount at 20; bars sum only the volume at
            // 20 and leave 24 to complete.
            SetI32(p + sumAt, AddClamped(I32(p + sumAt), I32(r + sumAt)));
            if (stock)
                SetI32(p + 20, AddClamped(I32(p + 20), I32(r + 20)));
        }
    }
    // The last period of each kind is still open after the loop; with a single day both files get
    // one record equal to that day.
    const char* last = days.data() + (n - 1) * rs;
    for (int k = 0; k < 2; ++k) {
        complete(acc[k], last);
        out[k].append(acc[k].rec.data(), rs);
    }
    // The && stops at the first failure, so a failed week write leaves the month file as it was.
    return WriteDataFileIfChanged(GetHisFilePath(key7, 0xA0), out[0]) &&
           WriteDataFileIfChanged(GetHisFilePath(key7, 0xB0), out[1]);
}

bool RebuildWeekMonthFiles(const BYTE* key7, DWORD timeOffset)
{
    const std::string day = GetHisFilePath(key7, 0x90);
    std::string bytes;
    if (day.empty() || !ReadFileBytes(day, bytes))
        return false;
    return RebuildWeekMonthFromDays(key7, bytes, timeOffset);
}

bool MergeHisBytes(std::string& file, std::size_t rs, const BYTE* records, int n)
{
    if (n <= 0)
        return false;
    // the new records by time, a time given twice keeping the later record
    std::vector<const char*> fresh;
    fresh.reserve(static_cast<std::size_t>(n));
    // Pointers into records, not copies; stable_sort keeps equal times in input order so the later
    // one wins below: times 5, 3, 5' become 3, 5'.
    for (int i = 0; i < n; ++i)
        fresh.push_back(reinterpret_cast<const char*>(records) + static_cast<std::size_t>(i) * rs);
    auto earlier = [](const char* a, const char* b) { return I32(a) < I32(b); };
    if (!std::is_sorted(fresh.begin(), fresh.end(), earlier))
        std::stable_sort(fresh.begin(), fresh.end(), earlier);
    std::vector<const char*> once;
    once.reserve(fresh.size());
    for (const char* r : fresh)
        if (!once.empty() && I32(once.back()) == I32(r))
            once.back() = r;
        else
            once.push_back(r);
    const std::int32_t newFirst = I32(once.front());
    const std::int32_t newLast = I32(once.back());
    const std::size_t oldCount = file.size() / rs;
    std::string out;
    out.reserve((oldCount + once.size()) * rs);
    std::size_t i = 0;
    // Old records anywhere in newFirst..newLast are dropped, even times missing from the new set:
    // old 1..5 merged with new 3 and 6 gives 1, 2, 3 (new), 6 (new).
    for (; i < oldCount; ++i) {
        const char* r = file.data() + i * rs;
        if (I32(r) < newFirst)
            out.append(r, rs);
    }
    for (const char* r : once)
        out.append(r, rs);
    for (i = 0; i < oldCount; ++i) {
        const char* r = file.data() + i * rs;
        if (I32(r) > newLast)
            out.append(r, rs);
    }
    const bool changed = out != file;
    file.swap(out);
    return changed;
}

bool MergeIntoFile(const std::string& path, std::size_t rs, const BYTE* records, int n, std::string& merged,
                   bool& changed)
{
    changed = false;
    merged.clear();
    // False only for an empty path or a failed write; nothing to merge still counts as success.
    if (path.empty())
        return false;
    ReadFileBytes(path, merged); // a missing file merges as an empty one
    if (n <= 0 || !MergeHisBytes(merged, rs, records, n))
        return true; // nothing new: the file stays as it is
    changed = true;
    return WriteDataFile(path, merged);
}

bool MergeHisFile(const std::string& path, BYTE market, const BYTE* records, int n)
{
    std::string merged;
    bool changed = false;
    return MergeIntoFile(path, DownloadRecordSize(market), records, n, merged, changed);
}
