// The after-hours import: downloaded blocks into the local data files.
#include "charts/core/AfterHoursImport.h"
#include "charts/core/DataFiles.h"
#include "charts/core/DataFilesInternal.h"
#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>
#include <vector>

namespace {

// names in the order of the first number in them (ph2 before ph10), then by name
bool NumberedBefore(const std::string& a, const std::string& b)
{
    auto number = [](const std::string& s) {
        const std::size_t i = s.find_first_of("0123456789");
        if (i == std::string::npos)
            return std::pair<std::size_t, std::string>{0, std::string()};
        std::size_t j = s.find_first_not_of('0', i);
        const std::size_t end = s.find_first_not_of("0123456789", i);
        if (j == std::string::npos || j >= end)
            j = end;
        return std::pair<std::size_t, std::string>{end - j, s.substr(j, end - j)};
    };
    const auto na = number(a);
    const auto nb = number(b);
    if (na != nb)
        return na < nb;
    return a < b;
}

void SetProgressCode(DLPROGRESS& p, const BYTE* key7)
{
    std::memset(p.szCode, 0, sizeof p.szCode);
    for (int i = 0; i < 6 && key7[i + 1] != 0; ++i) {
        const BYTE c = key7[i + 1];
        p.szCode[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
}

} // namespace

std::string GetInfoFilePath(const BYTE* key7, WORD kind)
{
    if (DataFilePaths().szDataPath.empty())
        return {};
    switch (kind) {
    case DLKIND_NEWS_SH:
        return DataFilePaths().szShNewsPath;
    case DLKIND_NEWS_SZ:
        return DataFilePaths().szSzNewsPath;
    case DLKIND_BROKER2: {
        std::string p = DataFilePaths().szQsInfoPath;
        return p.substr(0, p.rfind('.')) + "2.txt";
    }
    case DLKIND_BROKER:
        return DataFilePaths().szQsInfoPath;
    case DLKIND_STOCK_BASE: {
        const BYTE m = key7[0];
        std::string code;
        if (m >= 0x30 || !KeyCodeText(key7, code))
            return {};
        if ((m & 0xF0) == 0x10)
            return DataFilePaths().szShStockDir + "base\\" + code + ".txt";
        if ((m & 0xF0) == 0x20)
            return DataFilePaths().szSzStockDir + "base\\" + code + ".txt";
        return {};
    }
    default:
        return {};
    }
}

void CAfterHoursImport::Report(WPARAM wParam)
{
    if (m_hProgress && IsWindow(m_hProgress))
        SendMessage(m_hProgress, WM_IMPORT_PROGRESS, wParam, reinterpret_cast<LPARAM>(&m_progress));
}

bool CAfterHoursImport::GoOn()
{
    // the quit request stays posted: the program still ends once the import has stopped
    if (!PumpWaitingMessages())
        return false;
    return !m_hProgress || IsWindow(m_hProgress);
}

bool CAfterHoursImport::EachItem(const BYTE* block, std::size_t total, WORD type,
                                 const std::function<bool(const DLITEM&)>& take)
{
    CDownloadBlockReader rd(block, total);
    m_progress.nTotal = static_cast<std::int32_t>(std::min<std::size_t>(total, 0x7FFFFFFF));
    m_progress.nDone = 0;
    std::memset(m_progress.szCode, 0, sizeof m_progress.szCode);
    Report(type);
    DLITEM it;
    while (rd.Next(it)) {
        SetProgressCode(m_progress, it.pKey);
        Report(0);
        if (take(it))
            ++m_result.nItems;
        else
            ++m_result.nRefused;
        m_progress.nDone = static_cast<std::int32_t>(std::min<std::size_t>(rd.Offset() - DL_BLOCK_HEAD, 0x7FFFFFFF));
        Report(0);
        if (!GoOn()) {
            m_result.bStopped = true;
            break;
        }
    }
    return FinishBlock(rd);
}

bool CAfterHoursImport::MergeHisRecords(const BYTE* block, std::size_t total, WORD type)
{
    const int period = DownloadKindPeriodCode(type);
    std::string merged;
    return EachItem(block, total, type, [&](const DLITEM& it) {
        const BYTE market = it.pKey[0];
        const std::string path = IsKnownSecurity(it.pKey) ? GetHisFilePath(it.pKey, period) : std::string();
        bool changed = false;
        if (path.empty() || !MergeIntoFile(path, DownloadRecordSize(market), it.pData, it.nRecords, merged, changed))
            return false;
        // the week and month files are made again from the day file even when it did not change: a kill
        // between the day file and them leaves them behind it, and the import done again mends them; a
        // market without its group's offset is left
        DWORD offset = 0;
        if (period == 0x90 && !merged.empty() && (market < 0x30 || SeriesDayOffset(market, offset)))
            RebuildWeekMonthFromDays(it.pKey, merged, offset);
        return true;
    });
}

bool CAfterHoursImport::SaveInfoTexts(const BYTE* block, std::size_t total, WORD type)
{
    return EachItem(block, total, type, [&](const DLITEM& it) {
        // a stock's own text only for a listed stock
        const bool listed = type != DLKIND_STOCK_BASE || IsKnownSecurity(it.pKey);
        const std::string path = listed ? GetInfoFilePath(it.pKey, type) : std::string();
        return !path.empty() &&
               WriteDataFile(path, std::string_view(reinterpret_cast<const char*>(it.pData), it.nDataLen));
    });
}

bool CAfterHoursImport::FinishBlock(const CDownloadBlockReader& rd)
{
    // stopped with items left: the block stays to be imported again
    if (m_result.bStopped && !rd.Cut() && rd.ItemsRead() < rd.DeclaredCount())
        return false;
    if (rd.Cut())
        ++m_result.nCutBlocks;
    if (m_progress.nDone < m_progress.nTotal) {
        m_progress.nDone = m_progress.nTotal;
        Report(0);
    }
    return true;
}

bool CAfterHoursImport::ImportBlock(const BYTE* block, std::size_t len)
{
    CDownloadBlockReader rd(block, len);
    if (!rd.Valid())
        return true; // not an importable block
    const WORD kind = rd.Kind();
    if (DownloadKindPeriodCode(kind) != 0)
        return MergeHisRecords(block, len, kind);
    if (kind >= DLKIND_NEWS_SH && kind <= DLKIND_STOCK_BASE)
        return SaveInfoTexts(block, len, kind);
    return true; // another kind: nothing imports it
}

namespace {

// the messages run between items may ask for an import again: the running one takes the files
bool s_bRunning = false;

// in a transfer's directory from its end until every piece is imported: pieces beside it are whole and
// wait for an import a kill or a stop cut short, those without it are a cancelled transfer's
std::string PiecesMarkPath(const std::string& dir) { return dir + "import.run"; }

} // namespace

int CAfterHoursImport::ImportFiles(const std::string& pattern)
{
    if (s_bRunning)
        return 0;
    s_bRunning = true;
    struct CDone {
        ~CDone() { s_bRunning = false; }
    } done;
    const std::size_t cut = pattern.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::vector<std::string> names;
    std::error_code ec;
    const std::string mapped = MapPath(dir.empty() ? std::string(".") : dir);
    for (std::filesystem::directory_iterator i(mapped, ec), end; !ec && i != end; i.increment(ec)) {
        std::error_code fec;
        if (!i->is_regular_file(fec))
            continue;
        const std::string name = i->path().filename().string();
        if (fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NumberedBefore);
    m_result.nFiles += static_cast<int>(names.size());
    int deleted = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (m_result.bStopped) {
            m_result.nKept += static_cast<int>(names.size() - i);
            break;
        }
        const std::string path = dir + names[i];
        std::string bytes;
        if (!ReadFileBytes(path, bytes)) {
            ++m_result.nKept;
            continue;
        }
        if (!bytes.empty() && !ImportBlock(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size())) {
            ++m_result.nKept;
            continue;
        }
        if (RemoveFile(path)) {
            ++m_result.nDeleted;
            ++deleted;
        } else {
            ++m_result.nKept;
        }
    }
    return deleted;
}

bool ImportDownloadBlock(const BYTE* block, std::size_t len, HWND hProgress)
{
    CAfterHoursImport imp(hProgress);
    return imp.ImportBlock(block, len);
}

IMPORTRESULT ImportAfterHoursFiles(const std::string& pattern, HWND hProgress)
{
    CAfterHoursImport imp(hProgress);
    imp.ImportFiles(pattern);
    return imp.Result();
}

void MarkTransferEnded(const std::string& dir)
{
    const std::string mark = PiecesMarkPath(dir);
    if (!FileExists(mark))
        WriteFileAtomic(mark, {});
}

IMPORTRESULT ImportTransferPieces(const std::string& dir, HWND hProgress)
{
    if (s_bRunning)
        return {};
    MarkTransferEnded(dir);
    IMPORTRESULT r = ImportAfterHoursFiles(dir + "*.tmp", hProgress);
    if (!r.bStopped)
        RemoveFile(PiecesMarkPath(dir));
    return r;
}

bool ImportLeftPieces(const std::string& dir)
{
    if (s_bRunning)
        return false; // the running import still reads the folder
    return !FileExists(PiecesMarkPath(dir)) || !ImportTransferPieces(dir, 0).bStopped;
}

bool WriteWholeFile(const void* buffer, std::size_t size, const std::string& path)
{
    if (path.empty() || (size > 0 && !buffer))
        return false;
    return WriteFileAtomic(path, std::string_view(static_cast<const char*>(buffer), size));
}
