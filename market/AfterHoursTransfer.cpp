/*
 * Builds the after-hours download request from each page's selection and follows the station's
 * answer stream with a small state machine. BuildSelectionBlock lays out one page's choice,
 * MakeDailyBlock derives a daily block from a K-line one, and BuildTransferRequest joins the
 * non-empty blocks behind a 10-byte head. CAfterHoursTransfer::Begin empties the download
 * directory and moves to ASKED. OnEvent then needs a complete start answer to enter STREAM. After
 * that, totals size the progress and each complete content piece goes to its own numbered file,
 * until a complete end answer returns the state to IDLE.
 */
#include "market/AfterHoursTransfer.h"

#include "comm/BvComm.h"
#include "comm/BvWire.h"
#include "market/Utils.h"
#include "platform/core/FileIO.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

// the block head of a content piece: AskHeader and its item count
constexpr std::size_t kPieceHead = 10;

// Rejects years before 1990 and months or days outside their 1-based ranges; ParseSelectionDate
// falls back on its default date when this fails.
bool ValidDate(int y, int m, int d) { return y >= 1990 && m >= 1 && m <= 12 && d >= 1 && d <= 31; }

} // namespace

std::string BuildSelectionBlock(const DownloadSelection& sel)
{
    // An empty selection yields no block, and the entry count must fit the u16 written at offset
    // 10, so more than 65535 entries also yields nothing.
    if (sel.aEntries.empty() || sel.aEntries.size() > 0xFFFF)
        return {};
    // Layout: kind u16 at 0, start u32 at 2, end u32 at 6, count u16 at 10, then 7 bytes per
    // entry; three entries give 12 + 21 = 33 bytes.
    std::string b(12 + 7 * sel.aEntries.size(), '\0');
    bvwire::PutU16(&b[0], sel.wKind);
    bvwire::PutU32(&b[2], sel.dwStart);
    bvwire::PutU32(&b[6], sel.dwEnd);
    bvwire::PutU16(&b[10], static_cast<WORD>(sel.aEntries.size()));
    for (std::size_t i = 0; i < sel.aEntries.size(); ++i)
        std::copy(sel.aEntries[i].begin(), sel.aEntries[i].end(), b.begin() + 12 + 7 * static_cast<long>(i));
    return b;
}

std::string MakeDailyBlock(const std::string& klineBlock)
{
    // Anything shorter than the 12-byte selection head is not a K-line block, so no daily block is
    // made from it.
    if (klineBlock.size() < 12)
        return {};
    std::string b = klineBlock;
    // Only the first two bytes, the kind word, change; dates, count and entries are copied as they
    // stand.
    b[0] = 16;
    b[1] = 1;
    return b;
}

std::string BuildTransferRequest(const std::vector<std::string>& blocks)
{
    // A 10-byte head with the request code at 0, a fixed word at 2 and the block count at 8,
    // filled in once the blocks are counted; bytes 4..7 stay zero.
    std::string r(10, '\0');
    bvwire::PutU16(&r[0], TRANSFER_ASK);
    bvwire::PutU16(&r[2], 0x4000);
    WORD n = 0;
    for (const std::string& b : blocks)
        if (!b.empty()) {
            r += b;
            ++n;
        }
    if (n == 0)
        return {};
    bvwire::PutU16(&r[8], n);
    return r;
}

DWORD ParseSelectionDate(const std::string& text)
{
    int y = 0, m = 0, d = 0;
    // Fewer than three numbers or any part out of range gives the fallback; otherwise y*10000 +
    // m*100 + d keeps the yyyymmdd digits in order.
    if (std::sscanf(text.c_str(), "%d/%d/%d", &y, &m, &d) != 3 || !ValidDate(y, m, d))
        return 19800101;
    return static_cast<DWORD>(y * 10000 + m * 100 + d);
}

// yyyymmdd values compare as plain integers in calendar order, so these three comparisons are
// enough.
bool SelectionDatesValid(DWORD start, DWORD end, DWORD today) { return start <= today && end <= today && start <= end; }

DWORD TodayDate(std::time_t now)
{
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below.
    localtime_r(&now, &tm);
    return static_cast<DWORD>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

const char* TransferContentText(WORD kind)
{
    switch (kind) {
    case 0x0110:
    case 0x0120:
        return "日线数据...";
    case 0x0130:
        return "5分钟数据...";
    case 0x0140:
        return "15分钟数据...";
    case 0x0150:
        return "30分钟数据...";
    case 0x0160:
        return "60分钟数据...";
    case 0x0170:
        return "120分钟数据...";
    case 0x0180:
        return "周线数据...";
    case 0x0190:
        return "月线数据...";
    case 0x0301:
        return "上海证交所信息...";
    case 0x0302:
        return "深圳证交所信息...";
    case 0x0303:
        return "券商信息2...";
    case 0x0304:
        return "券商信息...";
    case 0x0305:
        return "个股资料...";
    case 0x0306:
        return "其他资料...";
    default:
        break;
    }
    // A kind not listed falls back on its high byte; a 0x01xx or 0x03xx kind outside the list
    // gives an empty text.
    switch (kind & 0xFF00) {
    case 0x0200:
        return "历史分时数据...";
    case 0x0800:
        return "新程序...";
    case 0x0100:
    case 0x0300:
        return "";
    default:
        return "未知";
    }
}

bool PrepareDownloadDir(const std::string& dir)
{
    // Existence is checked on the mapped path, while MakeDirs receives the unmapped name.
    QDir d(QString::fromStdString(MapPath(dir)));
    if (!d.exists())
        return MakeDirs(dir);
    // Only files are removed, hidden and system ones included; subfolders stay, and a failed
    // removal does not change the true result.
    for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(f.absoluteFilePath());
    return true;
}

bool CAfterHoursTransfer::Begin(const std::string& dir)
{
    m_strDir = dir;
    // A separator is appended so file names can be joined onto the directory; an empty directory
    // string stays empty.
    if (!m_strDir.empty() && m_strDir.back() != '\\' && m_strDir.back() != '/')
        m_strDir += '\\';
    // Counters are cleared before the directory is prepared, so a failed Begin also leaves zeroed
    // progress.
    m_dwAnnounced = m_dwDone = m_dwArriving = 0;
    m_nStored = m_nRefused = 0;
    if (!PrepareDownloadDir(m_strDir)) {
        m_eState = IDLE;
        return false;
    }
    // In ASKED only a start answer is acted on; pieces are ignored until then.
    m_eState = ASKED;
    return true;
}

double CAfterHoursTransfer::Fraction() const
{
    if (m_dwAnnounced == 0)
        return 0;
    // Clamped because Done can exceed the announced total: 1200 bytes done of 1000 announced gives
    // 1.0.
    return std::min(1.0, static_cast<double>(Done()) / m_dwAnnounced);
}

TransferStep CAfterHoursTransfer::OnEvent(const CBvEvent& ev)
{
    TransferStep step;
    const std::string& pk = ev.strPacket;
    if (ev.Code() != BVE_DATA || pk.size() < 4 || bvwire::GetU16(pk.data()) != TRANSFER_ASK || m_eState == IDLE)
        return step;
    const WORD word = bvwire::GetU16(pk.data() + 2);
    // Bit 15 marks an answer; the low 15 bits select start, total, end or a content kind.
    if (!(word & 0x8000))
        return step;
    const WORD sub = word & 0x7FFF;
    // Control answers act only when complete, while content pieces report progress on every
    // partial event too.
    const bool complete = ev.State() == BV_PACKET_COMPLETE;
    if (sub == TRANSFER_START) {
        if (complete) {
            // a second start replaces the window; the pieces stored so far stay
            m_eState = STREAM;
            m_dwAnnounced = m_dwDone = m_dwArriving = 0;
            step.eKind = TransferStep::STARTED;
        }
        return step;
    }
    if (m_eState != STREAM)
        return step; // nothing before the start
    if (sub == TRANSFER_END) {
        if (complete) {
            m_eState = IDLE;
            m_dwArriving = 0;
            step.eKind = TransferStep::ENDED;
        }
        return step;
    }
    if (sub == TRANSFER_TOTAL) {
        if (complete && pk.size() >= 12) {
            m_dwAnnounced = bvwire::GetU32(pk.data() + 8);
            step.eKind = TransferStep::SIZED;
            step.dwTotal = m_dwAnnounced;
        }
        return step;
    }
    // Content kinds lie below the start code, so any other value at or above it is dropped.
    if (sub >= TRANSFER_START)
        return step;
    step.eKind = TransferStep::PIECE;
    step.wContent = sub;
    step.dwTotal = ev.Total();
    // Received is clamped to Total so a piece never reports more than its own length.
    step.dwReceived = std::min(ev.Received(), ev.Total());
    if (!complete) {
        // The bytes still arriving count in Done at once; they are dropped again when the piece
        // completes or the stream ends.
        m_dwArriving = step.dwReceived;
        return step;
    }
    m_dwArriving = 0;
    // a whole piece is a block of the import: its head must be there and its length the one announced
    if (pk.size() < kPieceHead || pk.size() != ev.Total()) {
        ++m_nRefused;
        return step;
    }
    // Done counts the piece even when the write below fails, so Fraction follows bytes received
    // rather than files stored.
    m_dwDone += static_cast<DWORD>(pk.size());
    // The whole piece goes through WriteFileAtomic to a numbered file in the download directory;
    // strFile gets the name only on success.
    std::string name = MakeNumberedFileName(m_strDir, "ph", "tmp");
    if (WriteFileAtomic(name, pk)) {
        ++m_nStored;
        step.strFile = std::move(name);
    } else {
        ++m_nRefused;
    }
    return step;
}
