// Small lookups over the futures tables that pages of several subsystems call: a contract's name, the
// code characters of a contract key from a typed code, and the main contract of a product. Each reads
// the tables of the views it is given.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

struct SecurityTableViews;

// The 30-character name of futures info record `index` (GBK, trailing blanks and NULs dropped); 1, or 0
// when the index lies outside the table.
int GetContractName(const SecurityTableViews& views, int index, std::string& out);
// The daily time offset of futures contract `index`: the u32 at byte 9 of its group record (the seconds a
// trading day starts before midnight, the night session's), 0 when its group number names no record.
DWORD GetContractDayOffset(const SecurityTableViews& views, int index);
// Code characters 1..6 of key from a typed code ("cu605" -> "117605" on market '0'); key[0] is the
// market byte the caller set. A code without letters, with more than two, or shorter than three
// characters leaves the key unchanged (false).
bool MakeFuturesKey(BYTE* key, const char* code);
// The main contract of the product of key9 (its first four key bytes): of the contracts whose month
// lies at or after now (yyyymm), the one with the largest open interest, else the larger volume. The
// winner's key (and cached index) goes into key9; false when there is no candidate (key unchanged).
bool ChooseMainContract(const SecurityTableViews& views, BYTE* key9, int yyyymm);
// A page's contract from its record's key and relative selector (key10[9]: 1..6 the n-th active month,
// 7 the main contract, 8 the product index): the relative contract resolved into a real one, the main
// contract chosen for 7 and 8 (products with relative contracts). Returns the selector the page keeps
// (0 when resolving failed); key10[9] is 0 afterwards.
BYTE ResolvePageContract(const SecurityTableViews& views, BYTE* key10, int yyyymm);
