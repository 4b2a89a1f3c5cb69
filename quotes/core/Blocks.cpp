/*
 * Reads, writes and edits user block files and the settings file that names them. In the stored
 * records a stock's wIndex holds its number within its exchange. ReadBlockFile turns these into
 * table indices, resolves relative futures entries and expands every-contract entries.
 * ToStoredRecords turns indices back into numbers before WriteBlockFile or AddStockToBlockFile
 * writes. CreateUserBlock checks a name and then has TakeNewBlockNumber advance "NewBlkId".
 * BlockMemberHandle and BlockMemberRow convert between stored records and security handles.
 */
#include "quotes/core/Blocks.h"
#include "platform/core/Clock.h"

#include "market/Records.h"
#include "market/StockTables.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/RowSearch.h"
#include "quotes/core/CategoryRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <limits>

// For example, number 5001 gives dir + "blk5001.blk".
std::string BlockFilePath(const std::string& dir, int number) { return dir + "blk" + std::to_string(number) + ".blk"; }

bool ReadBlockRecords(const std::string& path, std::vector<ReportRowKey>& out)
{
    out.clear();
    if (!FileExists(path))
        return true;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    // With 10-byte records, a 25-byte file gives 2 records and the trailing 5 bytes are dropped.
    const std::size_t n = bytes.size() / sizeof(ReportRowKey);
    out.resize(n);
    if (n)
        std::memcpy(out.data(), bytes.data(), n * sizeof(ReportRowKey));
    return true;
}

namespace {

// the stock table index of a stock's number within its exchange
int StockIndexOfNumber(const SecurityTableViews& views, BYTE market, WORD number)
{
    // Numbers of the 0x10 market are looked up as they are, and other markets' numbers are offset
    // by 10000; for example, 600 is looked up as 10600.
    const bool first = (market & 0xF0) == 0x10;
    if (number >= 10000)
        return -1;
    const STOCKCODE* rec = GetStockByNumber(views, static_cast<int16_t>(first ? number : number + 10000));
    // A record whose market byte differs from the asked market counts as not found.
    if (!rec || std::memcmp(rec->abKey, &market, 1) != 0)
        return -1;
    return GetStockIndex(views, rec);
}

bool SameVariety(const BYTE* a, const BYTE* b) { return std::memcmp(a, b, 4) == 0; }

// An all-contracts entry: the live contracts of its variety near its place in the market's sorted
// index, at most 36. The first carries the entry's mark, so saving the list writes the entry back
// (and next time's contracts join) instead of today's contracts.
void AppendAllContracts(const SecurityTableViews& views, const ReportRowKey& entry, std::vector<ReportRowKey>& rows)
{
    if (!views.pQhCode || views.nQhCount <= 0)
        return;
    const std::vector<int> order = SortedContracts(views, entry.abKey[0]);
    const std::string variety(reinterpret_cast<const char*>(entry.abKey), 4);
    // LowerBoundRow gives the first sorted contract whose 4-byte variety is not below the entry's.
    // The scan then runs from up to 36 places before it to 36 after it, skips other varieties and
    // contracts that are not live, and stops after 36 are added.
    const int hit = LowerBoundRow(0, static_cast<int>(order.size()), variety, [&](int r) {
        return std::string(reinterpret_cast<const char*>(views.pQhCode[order[static_cast<std::size_t>(r)]].abKey), 4);
    });
    constexpr int kSpan = 36;
    const std::time_t now = ClockNow();
    int added = 0;
    for (int r = std::max(0, hit - kSpan); r <= hit + kSpan && r < static_cast<int>(order.size()) && added < kSpan;
         ++r) {
        const int i = order[static_cast<std::size_t>(r)];
        if (!SameVariety(views.pQhCode[i].abKey, entry.abKey) || !IsLiveContract(views, i, now))
            continue;
        ReportRowKey c{};
        std::memcpy(c.abKey, views.pQhCode[i].abKey, 7);
        // For a contract, wIndex is the futures table index, not a number.
        c.wIndex = static_cast<WORD>(i);
        c.bMark = added == 0 ? MARK_ALL : BYTE{0};
        rows.push_back(c);
        ++added;
    }
}

} // namespace

std::vector<ReportRowKey> ReadBlockFile(const SecurityTableViews& views, const std::string& path)
{
    std::vector<ReportRowKey> stored, rows;
    if (!ReadBlockRecords(path, stored))
        return rows;
    for (const ReportRowKey& s : stored) {
        ReportRowKey r = s;
        if (IsStockRow(s)) {
            // the number is checked against the key: a stale number finds the key by code
            int i = StockIndexOfNumber(views, s.abKey[0], s.wIndex);
            if (i < 0 || std::memcmp(views.pStockCode[i].abKey, s.abKey, 7) != 0)
                i = SearchStockKey(views, s.abKey);
            // A stock found neither by number nor by key is dropped from the rows.
            if (i < 0)
                continue;
            r.wIndex = static_cast<WORD>(i);
            // A stock row never keeps a mark.
            r.bMark = 0;
            rows.push_back(r);
            continue;
        }
        if (s.bMark == MARK_ALL) {
            AppendAllContracts(views, s, rows);
            continue;
        }
        if (s.bMark != 0) {
            BYTE k[10];
            std::memcpy(k, &s, 10);
            // The cached index in the copy is reset to -1, so ResolveRelativeContract works out
            // the contract again rather than reusing a stored one.
            SetKeyCachedIndex(k, -1);
            if (!ResolveRelativeContract(views, k))
                continue;
            int idx = -1;
            if (!FindSecurityByCode(views, k, &idx) || idx < 0)
                continue;
            // The row keeps the stored mark but takes today's contract key and index.
            std::memcpy(r.abKey, k, 7);
            r.wIndex = static_cast<WORD>(idx);
            rows.push_back(r);
            continue;
        }
        ReportRowKey found{};
        // A plain entry that MakeRow cannot build is dropped.
        if (MakeRow(views, s.abKey, found))
            rows.push_back(found);
    }
    return rows;
}

std::vector<ReportRowKey> ToStoredRecords(const SecurityTableViews& views, const std::vector<ReportRowKey>& rows)
{
    std::vector<ReportRowKey> out = rows;
    for (ReportRowKey& r : out)
        if (IsStockRow(r) && r.wIndex < views.nStockCount && views.pStockCode)
            r.wIndex = views.pStockCode[r.wIndex].wNumber;
    return out;
}

bool WriteBlockFile(const SecurityTableViews& views, const std::string& path, const std::vector<ReportRowKey>& rows)
{
    const std::vector<ReportRowKey> stored = ToStoredRecords(views, rows);
    return WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size() * sizeof(ReportRowKey)));
}

std::vector<ReportRowKey> CompactBlockRows(const std::vector<ReportRowKey>& rows)
{
    std::vector<ReportRowKey> out;
    for (const ReportRowKey& r : rows) {
        // A non-stock row without MARK_ALL is dropped when any MARK_ALL row shares its variety.
        // For example, the expanded contracts of one every-contract entry are reduced to the first
        // of them, which carries the mark.
        const bool covered =
            !IsStockRow(r) && r.bMark != MARK_ALL && std::any_of(rows.begin(), rows.end(), [&](const ReportRowKey& a) {
                return a.bMark == MARK_ALL && SameVariety(a.abKey, r.abKey);
            });
        if (!covered)
            out.push_back(r);
    }
    return out;
}

bool AddStockToBlockFile(const SecurityTableViews& views, const std::string& path, const ReportRowKey& row)
{
    std::vector<ReportRowKey> stored;
    if (!ReadBlockRecords(path, stored))
        return false;
    // The row is put into stored form first, so a stock compares with the stored records by number
    // rather than by table index.
    const ReportRowKey add = ToStoredRecords(views, {row}).front();
    for (const ReportRowKey& s : stored) {
        const bool same = add.bMark != 0 ? (s.bMark == add.bMark && SameVariety(s.abKey, add.abKey))
                                         : (s.bMark == 0 && std::memcmp(s.abKey, add.abKey, 7) == 0);
        if (same)
            return false;
    }
    // The whole file is rewritten with the new record at the end.
    stored.push_back(add);
    return WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size() * sizeof(ReportRowKey)));
}

bool IsValidBlockName(const std::string& utf8, std::string* why)
{
    auto fail = [&](const char* w) {
        if (why)
            *why = w;
        return false;
    };
    if (utf8.empty())
        return fail("板块名称不能为空");
    if (utf8.find_first_of("=[];\r\n") != std::string::npos)
        return fail("板块名称不能含有 = [ ] ; 或换行");
    // Only spaces and tabs count as blanks at the ends.
    if (utf8.front() == ' ' || utf8.back() == ' ' || utf8.front() == '\t' || utf8.back() == '\t')
        return fail("板块名称首尾不能有空格");
    // characters, not bytes: a UTF-8 lead byte starts each
    std::size_t chars = 0;
    for (unsigned char c : utf8)
        chars += (c & 0xC0) != 0x80;
    if (chars > 8)
        return fail("板块名称最多8个字");
    return true;
}

std::vector<std::pair<std::string, int>> ReadUserBlocks(const std::string& blkAttrFile)
{
    std::vector<std::pair<std::string, int>> out;
    for (const std::string& line : GetPrivateProfileSection("UserBlock", blkAttrFile)) {
        const std::size_t eq = line.find('=');
        // Lines without '=' or with an empty name are skipped; a value that is not a number reads
        // as 0 through atoi.
        if (eq == std::string::npos || eq == 0)
            continue;
        out.emplace_back(line.substr(0, eq), std::atoi(line.c_str() + eq + 1));
    }
    return out;
}

int CreateUserBlock(const std::string& name, const std::string& blkAttrFile, std::string* why)
{
    if (!IsValidBlockName(name, why))
        return -1;
    // The name is checked against existing blocks before a number is taken, so a refused name uses
    // up no number.
    for (const auto& [n, id] : ReadUserBlocks(blkAttrFile))
        if (n == name) {
            if (why)
                *why = "已有同名自选板, 产生失败!";
            return -1;
        }
    // The number is taken and written before the name goes into [UserBlock].
    const int id = TakeNewBlockNumber(blkAttrFile);
    WritePrivateProfileString("UserBlock", name, std::to_string(id), blkAttrFile);
    return id;
}

int TakeNewBlockNumber(const std::string& blkAttrFile)
{
    std::vector<int> used;
    // The count starts at MAIN_WATCH_BLOCK, so an empty file gives 5001. With NewBlkId 5003 and
    // blocks 5001 and 5007, the next number is 5008. The arithmetic is in 64 bits, so the maximum
    // int plus one does not overflow.
    std::int64_t highest = MAIN_WATCH_BLOCK;
    for (const auto& [n, id] : ReadUserBlocks(blkAttrFile)) {
        used.push_back(id);
        highest = std::max<std::int64_t>(highest, id);
    }
    const std::int64_t stored = GetPrivateProfileInt("System", "NewBlkId", MAIN_WATCH_BLOCK, blkAttrFile);
    std::int64_t id = std::max(stored, highest) + 1;
    if (id > std::numeric_limits<int>::max()) {
        // the numbers ran out at the top: the lowest one no block holds
        std::sort(used.begin(), used.end());
        // From 5001, each used number that equals id moves id up by one; for example, used numbers
        // 5001, 5002 and 5004 give 5003.
        id = MAIN_WATCH_BLOCK + 1;
        for (int u : used)
            if (u == id)
                ++id;
            else if (u > id)
                break;
    }
    // The file keeps the number taken, also after a wrap.
    WritePrivateProfileString("System", "NewBlkId", std::to_string(id), blkAttrFile);
    return static_cast<int>(id);
}

DWORD BlockMemberHandle(const SecurityTableViews& views, const ReportRowKey& s)
{
    if (IsStockRow(s)) {
        int i = StockIndexOfNumber(views, s.abKey[0], s.wIndex);
        if (i < 0 || std::memcmp(views.pStockCode[i].abKey, s.abKey, 7) != 0)
            i = SearchStockKey(views, s.abKey);
        // A stock gives HANDLE_STOCK_BASE plus its table index, found as in ReadBlockFile.
        return i < 0 ? 0 : HANDLE_STOCK_BASE + static_cast<DWORD>(i);
    }
    int idx = -1;
    // The stored key is tried first, so a relative entry whose stored contract still exists keeps
    // that contract.
    if (FindSecurityByCode(views, s.abKey, &idx) && idx >= 0)
        return HANDLE_QH_BASE + static_cast<DWORD>(idx);
    if (s.bMark == 0)
        return 0;
    // an expired contract of a relative entry: the contract the entry names today
    BYTE k[10];
    std::memcpy(k, &s, 10);
    SetKeyCachedIndex(k, -1);
    if (!ResolveRelativeContract(views, k) || !FindSecurityByCode(views, k, &idx) || idx < 0)
        return 0;
    return HANDLE_QH_BASE + static_cast<DWORD>(idx);
}

bool BlockMemberRow(const SecurityTableViews& views, DWORD handle, BYTE mark, ReportRowKey& out)
{
    const STOCKCODE* rec = GetStockByHandle(views, handle);
    if (!rec)
        return false;
    // The table index is the low 16 bits of the handle.
    out = RowOf(*rec, static_cast<int>(handle & 0xFFFF));
    // Only futures handles keep the given mark; a stock always gets 0.
    out.bMark = handle >= HANDLE_QH_BASE ? mark : 0;
    return true;
}
