// The master list of quote-table columns from "TblCol.cfg" [报价表列]: one line per column, in
// column order, the header text as key and "number field attr1 attr2 align|flag<<8 display colour"
// as value; and the big-order list's columns from the settings file.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
struct COLUMNKEY {
    WORD wField; // field id shown by the column
    BYTE byAttr1;
    BYTE byAttr2;
    BYTE byAlign; // 1..4, other values none
    BYTE byFlag;  // bit 3: the kind word's 0x1000
    LONG nColor;  // -1 none
};
static_assert(sizeof(COLUMNKEY) == 10);
#pragma pack(pop)

struct ColumnDef {
    std::string strHeader;
    WORD wKind = 0; // 0x0A80 | alignment base | 0x1000 with flag bit 3
    int nDisplay = 0;
    LONG nColor = -1;
    BYTE byFlag = 0;
};

struct ColumnDefList {
    std::vector<COLUMNKEY> aKeys; // by column number
    std::vector<ColumnDef> aDefs; // by column number
    std::vector<WORD> aBigOrder;  // column numbers of the big-order list
    int nBadLine = -1;            // the line whose column number is not its position (-1 none)
};

// The alignment base of an alignment code: 1 -> 0x4000, 2 -> 0x6000, 3 -> 0x8000, 4 -> 0x5000.
WORD MarketIdToCodeBase(int code);
// Reads the list; reading stops at a line whose number is not its position (the columns before
// it stay). A line with fewer fields takes 0 for the missing ones.
ColumnDefList LoadColumnDefs(const std::string& tblColFile, const std::string& settingsFile);
// "大单抬头": numbers separated by blanks, commas, tabs or newlines, each below nColumns.
std::vector<WORD> ParseBigOrderColumns(const std::string& text, int nColumns);

// the program's column list, loaded by the frame at creation (GUI thread)
ColumnDefList& ColumnDefs();
