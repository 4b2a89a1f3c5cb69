// User blocks: lists of securities kept in block files blk<number>.blk (10-byte records, no header;
// a stock keeps its number within its exchange in the u16), named in "BlkAttr.cfg" [UserBlock]
// (name=number), new numbers from [System] "NewBlkId" of the same file.
#pragma once
#include "market/MarketData.h"
#include "quotes/core/ReportRows.h"

#include <string>
#include <vector>

constexpr int MAIN_WATCH_BLOCK = 5000;

// blk<number>.blk in the folder (which ends in a separator)
std::string BlockFilePath(const std::string& dir, int number);

// The records of a block file as stored; false when it cannot be read (a missing file reads as
// empty). A length that is not a multiple of 10 keeps the whole records.
bool ReadBlockRecords(const std::string& path, std::vector<ReportRowKey>& out);
// The rows of a block file against the installed tables: stock numbers become table indices, a
// main or n-th month entry resolves to its contract, an every-contract entry expands to at most 36
// contracts of its variety; entries that do not resolve are dropped.
std::vector<ReportRowKey> ReadBlockFile(const SecurityTableViews& views, const std::string& path);
// Stored form of rows (stock numbers in place of indices).
std::vector<ReportRowKey> ToStoredRecords(const SecurityTableViews& views, const std::vector<ReportRowKey>& rows);
// Writes the rows as stored records through a new file and a rename.
bool WriteBlockFile(const SecurityTableViews& views, const std::string& path, const std::vector<ReportRowKey>& rows);
// Drops rows of a variety that an every-contract entry of the same rows covers.
std::vector<ReportRowKey> CompactBlockRows(const std::vector<ReportRowKey>& rows);
// Appends a security unless the block holds it (relative entries compare market and variety, four
// bytes, with their mark); false when it was there already or the file could not be written.
bool AddStockToBlockFile(const SecurityTableViews& views, const std::string& path, const ReportRowKey& row);

// A block name the settings file can hold: 1..8 characters, none of '=', '[', ']', ';', line
// breaks, no blanks at either end. False with the reason otherwise.
bool IsValidBlockName(const std::string& utf8, std::string* why = nullptr);

// [UserBlock] of "BlkAttr.cfg": name -> number, in file order
std::vector<std::pair<std::string, int>> ReadUserBlocks(const std::string& blkAttrFile);
// A new block: the next number after [System] "NewBlkId" (5001 and up), the name written into
// [UserBlock]. -1 for a refused or taken name, with the reason.
int CreateUserBlock(const std::string& name, const std::string& blkAttrFile, std::string* why = nullptr);
// The next block number ([System] "NewBlkId" of the file, above every number [UserBlock] holds),
// taken: the file keeps the new value.
int TakeNewBlockNumber(const std::string& blkAttrFile);
// The security handle of a stored record (0x10000 + stock index, 0x20000 + futures index) as the
// block editor lists it: relative entries stay as they are (their contract as stored, or the
// contract they name today); 0 when nothing of the tables matches.
DWORD BlockMemberHandle(const SecurityTableViews& views, const ReportRowKey& stored);
// The stored row of a member: the key of its code record, the table index, the mark.
bool BlockMemberRow(const SecurityTableViews& views, DWORD handle, BYTE mark, ReportRowKey& out);
