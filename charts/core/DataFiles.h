// The program's market-data files: the fixed paths under the data directory, the history file of a
// security by market and period code, and the week and month files rebuilt from a day file.
// Every file is replaced by writing a new one and renaming it (never rewritten in place), and a path is
// built from a security code only when the code is letters and digits.
#pragma once
#include "charts/core/KLineCore.h"

#include <string>

// The fixed paths, each the data directory followed by its relative path (Windows separators).
struct DATAFILEPATHS {
    std::string szDataPath;     // data\ (the folder)
    std::string szSzNowPath;    // dat\sznow.dat
    std::string szShNowPath;    // dat\shnow.dat
    std::string szSzTracePath;  // dat\sztrace.dat
    std::string szShTracePath;  // dat\shtrace.dat
    std::string szSzInfoPath;   // dat\szinfo.dat
    std::string szShInfoPath;   // dat\shinfo.dat
    std::string szSzMinutePath; // dat\szminute.dat
    std::string szShMinutePath; // dat\shminute.dat
    std::string szSzNewsPath;   // dat\sznews.txt (information kind 0x302)
    std::string szShNewsPath;   // dat\shnews.txt (0x301)
    std::string szQsInfoPath;   // data\qsinfo\qsxx.txt (0x304; 0x303 writes qsxx2.txt)
    std::string szSzStockDir;   // data\sznse\ (market bytes 0x20-0x2F)
    std::string szShStockDir;   // data\shase\ (market bytes 0x10-0x1F)
    std::string szSzCdpPath;    // data\sznse\szncdp.dat
    std::string szShCdpPath;    // data\shase\shacdp.dat
    // the futures data directory (histories of market bytes 0x30 and up)
    std::string strQhDataDir;
};
// the table InitDataPaths builds (GUI thread)
DATAFILEPATHS& DataFilePaths();

// Builds the table from the data directory and the futures data directory (both ending with a separator;
// an empty futures directory means the data directory). Returns 1.
int InitDataPaths(const std::string& dataDir, const std::string& qhDataDir);

// What the file code asks of the rest of the program, set once at start-up (null: not asked).
// knownSecurity: the key is in the code tables (the import writes files of known securities only).
// seriesDayOffset: the daily time offset of a futures market's group; false when the market has none.
void SetDataFileHooks(bool (*knownSecurity)(const BYTE* key7), bool (*seriesDayOffset)(BYTE market, DWORD& offset));
bool IsKnownSecurity(const BYTE* key7);
bool SeriesDayOffset(BYTE market, DWORD& offset);

// The history file of a security for a period code (0x40..0x80 minute file .nmn, 0x90 .day, 0xA0 .wek,
// 0xB0 .mnt); with dirOnly its market's directory. Empty for another period code, a market byte below 0x30
// of neither exchange, or a code that is not 1-6 letters and digits.
std::string GetHisFilePath(const BYTE* key7, int periodCode, bool dirOnly = false);

// 0 when t2 lies in the week (0xA0; weeks start Sunday 00:00) or month (0xB0) of t1, else 1 when t2 lies
// before that period and -1 when after it. Any other code: non-zero.
int ComparePeriod(time_t t1, time_t t2, int periodCode);

// Rewrites the .wek and .mnt files of a security from its .day file: one record per week and month,
// the period's first open, its high and low, the last day's time and close (bars: also the last day's
// extra), the summed volume; a stock record keeps its first day's amount. timeOffset is added to a bar
// file's times to find their calendar day. false when the day file is empty or a file cannot be written.
bool RebuildWeekMonthFiles(const BYTE* key7, DWORD timeOffset);

// Merges records (n x the record size of the key's market, ascending by time) into a history file:
// the old records before the first new one, the new records, the old records after the last new one.
// New records out of order are sorted first and a time given twice keeps its later record. The file
// ends with the merged records (a new file renamed over the old). false when it cannot be written.
bool MergeHisFile(const std::string& path, BYTE market, const BYTE* records, int n);
