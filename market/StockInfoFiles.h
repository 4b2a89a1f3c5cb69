// A stock's local company information: an index file (".F10": a 49-byte head, then 80-byte items)
// and a text file (".TXT": every item's text one after another) under the information folder; the
// request for items newer than the newest held, and the server's answer, which replaces both files
// or updates single items. Every length and index of an answer is checked before it is used.
#pragma once
#include "market/ServiceAnswers.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr WORD F10_TAG = 0x71F1;
constexpr std::size_t F10_HEAD_SIZE = 49;
constexpr std::size_t F10_ANSWER_HEAD = 72;
constexpr int F10_LAST_INDEX = 50;
constexpr DWORD INFO_WHOLE_TEXT = 0xFFFFFFFF; // an item offset that stands for the whole text

#pragma pack(push, 1)
struct InfoItem {
    DWORD dwDate;
    DWORD dwTime;
    char szTitle[64];
    DWORD dwLength;
    DWORD dwOffset;
};
#pragma pack(pop)
static_assert(sizeof(InfoItem) == 80);

struct StockInfo {
    std::string strHead; // the index file's head, F10_HEAD_SIZE bytes
    std::vector<InfoItem> aItems;
    std::string strText;
};

// "<dir>shase\Base\<code>" for first-exchange securities (market high nibble 1), "sznse" otherwise;
// the extensions ".F10" and ".TXT" follow
std::string StockInfoStem(const std::string& infoDir, const BYTE* key7);

// Reads both files (a save a kill cut short is settled first); false when the index cannot be read. A missing text reads as empty (*textRead
// tells which).
bool ReadStockInfo(const std::string& infoDir, const BYTE* key7, StockInfo& out, bool* textRead = nullptr);
// Every item's text lies inside the text and no two items share bytes (a copy that an update can
// work on).
bool StockInfoIsWhole(const StockInfo& info);
// Removes both files of a stock (a damaged copy, asked for again whole).
void RemoveStockInfo(const std::string& infoDir, const BYTE* key7);
// The text of an item, cut to what the text holds.
std::string ItemText(const StockInfo& info, const InfoItem& item);
// The newest item: the largest date, and the largest time among that date's items; 0, 0 without items.
void NewestItem(const StockInfo& info, DWORD& date, DWORD& time);
// The 26-byte request for the items newer than date/time (the time goes as hhmm).
std::array<BYTE, 26> BuildStockInfoRequest(const BYTE* key7, DWORD date, DWORD time);

struct StockInfoAnswer {
    enum Result {
        IGNORED,      // not a stock-information answer of ours
        MALFORMED,    // its lengths do not hold together: dropped
        BAD_INDEX,    // an update names an item outside 0..50: nothing written
        NO_LOCAL,     // an update without a readable local copy: dropped
        WRITE_FAILED, // the result could not be stored (the old files stay); it is still shown
        STORED
    } result = IGNORED;
    std::string strWhy; // for the log
    BYTE abKey[7] = {}; // the security
    DWORD dwOwner = 0;  // the token the request carried
    StockInfo info;     // what the files hold now (or would, when writing failed)
};

// Applies an answer to the files under infoDir (both files replaced as one). version is the server's version word, stored in
// the index head.
StockInfoAnswer SaveStockInfoAnswer(const std::string& infoDir, const BYTE* packet, std::size_t len, WORD version);
