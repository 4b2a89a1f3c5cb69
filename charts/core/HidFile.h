// A stock's information items on its day chart: the .HID file (info1\<code>.HID under the exchange's
// data folder) that keeps them between runs, and the station's 0x0B2x answer merged into it.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// an information item: date, time and a GBK title that need not end in a NUL (read with a bound)
struct HidRecord {
    std::int32_t nDate; // yyyymmdd
    std::int32_t nTime; // hhmmss
    char szText[72];
};
#pragma pack(pop)
static_assert(sizeof(HidRecord) == 80);

constexpr std::size_t HID_HEAD_SIZE = 49;   // u16 server version, 47 bytes of the answer's head
constexpr std::size_t HID_ANSWER_HEAD = 72; // records of the 0x0B2x answer start here
constexpr WORD HID_ANSWER_TAG = 0x72F2;

struct HidStore {
    std::string strHead; // HID_HEAD_SIZE bytes once something was stored
    std::vector<HidRecord> aRecs;
    std::int32_t nNewestDate = 0, nNewestTime = 0;
    void Clear() { *this = HidStore{}; }
};

// data dir + "shase\" (market high nibble 1) or "sznse\" + "info1\" + code + ".HID"; empty when a code
// character is not a letter or a digit
std::string HidPath(const std::string& dataDir, const BYTE* key7);
// Loads a file (shorter than head plus one record: nothing); false when nothing was read.
bool LoadHidFile(const std::string& path, HidStore& out);
// the newest record's date and time (0, 0 without records)
void FindNewestHid(HidStore& s);
// Takes a 0x0B2x answer for key7: -1 when it is not ours (tag, key, or a count the packet does not
// hold); else the number of records held afterwards. A full list (AskType bit 0) replaces the held
// records; an increment keeps the held ones older than its first record and appends its own.
int MergeHidAnswer(HidStore& s, const BYTE* p, std::size_t len, const BYTE* key7, WORD serverVersion);
// head and records through a new file and a rename (the folders are made); false on failure
bool SaveHidFile(const std::string& path, const HidStore& s);
// index of the first record dated date, -1 none
int FindHidRecord(const HidStore& s, int date);
// a record's title as GBK bytes, bounded by its field
std::string HidRecordText(const HidRecord& r);
