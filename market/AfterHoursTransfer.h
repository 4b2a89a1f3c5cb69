// The after-hours transfer without its windows: the 0xDFFF request built from the download
// selections, the selection dates, and the stream of 0xDFFF answers (start, total, content pieces,
// end) whose pieces are stored whole as numbered files "ph<n>.tmp" in the download directory, for
// the history-data import to read at the end.
#pragma once
#include "market/ServiceAnswers.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <ctime>
#include <string>
#include <vector>

class CBvEvent;

// sub-kinds of the stream (the word at offset 2 without its bit 15)
constexpr WORD TRANSFER_START = 0x0900;
constexpr WORD TRANSFER_TOTAL = 0x0B00;
constexpr WORD TRANSFER_END = 0x0A00;
// kind words of the selection blocks
constexpr WORD SELECT_DAILY = 0x0110;
constexpr WORD SELECT_KLINE = 0x0130;
constexpr WORD SELECT_INFO = 0x0305;

// One page's choice: a 7-byte entry per chosen series (its byte first, the rest zero) or security.
struct DownloadSelection {
    WORD wKind = SELECT_KLINE;
    DWORD dwStart = 0, dwEnd = 0; // yyyymmdd
    std::vector<std::array<BYTE, 7>> aEntries;
};

// 12 + 7 n bytes; empty when there is no entry (the page sends nothing).
std::string BuildSelectionBlock(const DownloadSelection& sel);
// The daily block: the K-line page's block with its kind word made 0x0110.
std::string MakeDailyBlock(const std::string& klineBlock);
// The 0xDFFF request over the blocks in their order; empty when no block is given.
std::string BuildTransferRequest(const std::vector<std::string>& blocks);

// A selection date "%d/%d/%d" as yyyymmdd: a year before 1990, a month outside 1..12 or a day outside
// 1..31 (or no date at all) gives 19800101.
DWORD ParseSelectionDate(const std::string& text);
// Neither date after today and the start not after the end.
bool SelectionDatesValid(DWORD start, DWORD end, DWORD today);
// yyyymmdd of a time value (local)
DWORD TodayDate(std::time_t now);

// What the progress window says while a piece of a kind comes in ("未知" for a kind it does not know).
const char* TransferContentText(WORD kind);

// One step of the stream, as the frame acts on it.
struct TransferStep {
    enum Kind { NONE, STARTED, SIZED, PIECE, ENDED } eKind = NONE;
    WORD wContent = 0;    // PIECE: the content kind
    DWORD dwTotal = 0;    // SIZED: the announced total; PIECE: the piece's length
    DWORD dwReceived = 0; // PIECE: its bytes here so far
    std::string strFile;  // PIECE: the file a whole piece went to (empty while it arrives or when refused)
};

// The stream of one transfer. It is taken only while a transfer the user asked for runs: from Begin
// (the request went out) to its end or Cancel; a piece before the start or after the end, a piece too
// short for a block head, and a start or total without room for its fields are refused.
class CAfterHoursTransfer {
public:
    // the download directory (made when missing, emptied otherwise); false when it cannot be made
    bool Begin(const std::string& dir);
    void Cancel() { m_eState = IDLE; }
    bool IsRunning() const { return m_eState != IDLE; }
    bool HasStarted() const { return m_eState == STREAM; }
    const std::string& Directory() const { return m_strDir; }

    TransferStep OnEvent(const CBvEvent& ev);

    // the whole transfer so far: bytes of the finished pieces and of the one arriving
    DWORD Announced() const { return m_dwAnnounced; }
    DWORD Done() const { return m_dwDone + m_dwArriving; }
    // Done / Announced, within 0..1 whatever the station announced
    double Fraction() const;
    int PiecesStored() const { return m_nStored; }
    int PiecesRefused() const { return m_nRefused; }

private:
    enum State { IDLE, ASKED, STREAM } m_eState = IDLE;
    std::string m_strDir;
    DWORD m_dwAnnounced = 0, m_dwDone = 0, m_dwArriving = 0;
    int m_nStored = 0, m_nRefused = 0;
};

// Removes every file of a directory (not its folders); makes the directory when missing.
bool PrepareDownloadDir(const std::string& dir);
