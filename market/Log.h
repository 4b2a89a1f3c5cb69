// The program's log "log.txt" in the program directory: appended, created owner-only when missing,
// a line equal to the one before counted rather than written again, the file bounded in size;
// each line stamped "%.2d-%.2d %.2d:%.2d:%.2d, " (month, day, hour, minute, second) and ended by CR LF.
// Packets that carry a password are logged through the masked variants, never raw.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

// A byte range [offset, offset + length) of a packet to be replaced by '*' in the log.
using LogMask = std::pair<int, int>;

// Packet line: "AskType:%x, Code:" (AskType = u16 at offset 0) followed by the len raw bytes.
void WriteLog(const BYTE* packet, int len);
void WriteLogMasked(const BYTE* packet, int len, const std::vector<LogMask>& masks);
// Text line: the stamp and the text.
void WriteLog(const char* text);
// Text line into another file.
void AppendLogLine(const std::string& file, const char* text);
// Raw line "BinCode:" and the bytes.
void AppendBinaryLog(const std::string& file, const BYTE* data, int len);
void AppendBinaryLogMasked(const std::string& file, const BYTE* data, int len, const std::vector<LogMask>& masks);

// "程度:%d, 位置:%d/%d, %s" (without ", %s" when text is null), skipped when the previous call wrote
// the same three numbers and the progress window (asked through g_pfnProgressWindowVisible) is visible.
void LogTrace(int level, int pos, int total, const char* text);
extern bool (*g_pfnProgressWindowVisible)();

// The log's bound: a file that would grow past it is kept as the one older copy (name + ".1") and
// a new file starts. 8 MB unless set.
void SetLogSizeLimit(std::size_t bytes);
// Writes the counts of lines still being repeated (at the end of the run).
void FlushLogRepeats();

// The log's file name.
inline const char* LogFileName() { return "log.txt"; }
