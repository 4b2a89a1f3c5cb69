// What the data-file code and the after-hours import share inside the chart core.
#pragma once
#include "charts/core/DownloadBlock.h"

#include <string>
#include <string_view>

std::string EnsureSeparator(std::string dir);
// the key's code (bytes 1-6 up to a zero); false when it is empty or holds anything but letters and digits
bool KeyCodeText(const BYTE* key7, std::string& code);
// a whole file through a new file and a rename, its directory made first
bool WriteDataFile(const std::string& path, std::string_view bytes);
// Merges n records of rs bytes into file (bytes of whole records); true when the result differs.
bool MergeHisBytes(std::string& file, std::size_t rs, const BYTE* records, int n);
// Reads path (missing: empty), merges, writes when changed; merged receives the file's bytes after it.
bool MergeIntoFile(const std::string& path, std::size_t rs, const BYTE* records, int n, std::string& merged,
                   bool& changed);
// the .wek and .mnt files from the day file's bytes
bool RebuildWeekMonthFromDays(const BYTE* key7, std::string_view days, DWORD timeOffset);
