// Small shared helpers: typed key comparison and searches over sorted fixed-size record tables,
// fixed-length string copies, thousands separators, date and time conversions, numbered file names.
// Time values are 64-bit (time_t) inside the program; file and wire widths stay as the records give them.
#pragma once
#include "platform/core/WinTypes.h"

#include <ctime>
#include <string>

// Key type codes of CompareKey.
enum : int {
    KEY_U32_DESC = -9,
    KEY_DOUBLE = -8,
    KEY_FLOAT = -7,
    KEY_U16 = -6,
    KEY_I16 = -5,
    KEY_U32 = -4, // also -2
    KEY_I32 = -3, // also -1
};

// 1 when a sorts after b, -1 before, 0 equal. n > 0 compares byte strings of at most n bytes
// (each ends at its first 0 byte; only the shorter length is compared, so a prefix is equal).
// Code 0 and codes below -9 always compare equal.
int CompareKey(const void* a, const void* b, int type);

// A sorted table of fixed-size records: the search range is [nLow, nHigh] (nHigh -1 when empty).
struct SortTable {
    const void* pBase = nullptr;
    int16_t nRecSize = 0;
    int16_t nKeyOffset = 0;
    int16_t nKeyType = 0;
    int16_t nLow = 0;
    int16_t nHigh = -1;
};

// Index of a record whose key equals key, or -1 (also for a null table or an empty range).
int BinarySearchRecord(const SortTable* t, const void* key);

// Where key belongs: returns the index and sets *pFlag to 0 (an equal record is at the index),
// 1 (insert before the index) or 2 (append after the last record; the index is one past it).
// -1 when the range is invalid.
// An empty table (low 0, high -1) gives 0 with flag 2.
int FindInsertPosition(const SortTable* t, const void* key, int* pFlag);

// dir + "\" when missing + prefix + number [+ "." + ext]: a name that does not exist yet.
// The number comes from a counter of the program's run that never hands out a number twice.
std::string MakeNumberedFileName(const std::string& dir, const std::string& prefix, const std::string& ext);

// Copies n bytes of src without its trailing blanks and terminates (dst holds n + 1 bytes).
void CopyTrimRight(char* dst, const char* src, int n);
// Copies src up to its first 0 byte within n, fills with blanks to n, terminates at n (dst holds n + 1).
void CopyPadBlanks(char* dst, const char* src, int n);
// Copies the whole of src when it is shorter than n, else n bytes; terminates; returns the count copied.
int CopyMax(char* dst, const char* src, int n);

void InsertChar(std::string& text, char c);
// Groups the integer digits by three from the right and the decimals by three from the point;
// a leading '-' is kept in front.
void InsertThousandsSeparators(std::string& number, char sep);

inline int ClampNonNegative(int v) { return v < 0 ? 0 : v; }

// Local midnight of the day of t; 0 for values below 22118401.
time_t TimeToDayStart(time_t t);
// yyyymmdd of the local time t, or with bMonthDayTime mmddhhmm.
int TimeToInt(time_t t, bool bMonthDayTime = false);
// mmddhhmm when the year part is below 1900 (the year of today, or the last one when the month lies ahead),
// else yyyymmdd at local midnight. A month outside 1..12 or a day outside 1..31 becomes 1.
time_t IntToCTime(int value);
// The same with "today" given, for callers that pin the clock.
time_t IntToCTimeAt(int value, time_t now);

// Short name of an exchange by its exchange character ('0', '1', '2', '3', '5'); "" for others.
const char* GetExchangeValue(char exchange);

// 10^n for decimals codes 1..4 (low byte), else 1.
int PriceDecimalsToScale(int decimalsCode);

// "%.2f" without a trailing "0" / "00" and a dangling "." (texts of at least 4 characters).
std::string FormatPriceTrim(float v);

void DeleteFileQuietly(const std::string& path);

// Hardware address of the local adapter that holds the IPv4 address ip, as upper-case hex pairs
// without separators; a single blank when no adapter holds it.
std::string GetMacAddress(const std::string& ip);

// The frame's shared system-message window; set by the frame, ShowTextFile hands its text to it.
extern void (*g_pfnShowSystemMessage)(const char* text, const char* title, int flag);
// Reads a text file (at most maxSize bytes) and shows it with title in the system-message window;
// 1, or 0 after a message box ("打开文件失败!", "文件太长!", "没有足够的内存!").
int ShowTextFile(const char* title, const std::string& path, long maxSize, int flag);
