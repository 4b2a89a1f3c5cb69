/*
 * Reads the quote-table column list from a profile section: each numbered line becomes a packed
 * COLUMNKEY and a display ColumnDef, both kept at the same index. The big-order column numbers are
 * then parsed against how many columns were actually read. ColumnDefs() hands out one
 * function-static list, which starts empty, for a loaded result to be stored in.
 */
#include "market/ColumnDefs.h"

#include "platform/core/Profile.h"

#include <cstdio>
#include <cstdlib>

ColumnDefList& ColumnDefs()
{
    static ColumnDefList s_defs;
    return s_defs;
}

WORD MarketIdToCodeBase(int code)
{
    // Only the low byte counts, so 0x0102 gives the same base as 2 (0x6000); every other low byte
    // gives 0.
    switch (code & 0xFF) {
    case 1:
        return 0x4000;
    case 2:
        return 0x6000;
    case 3:
        return 0x8000;
    case 4:
        return 0x5000;
    default:
        return 0;
    }
}

std::vector<WORD> ParseBigOrderColumns(const std::string& text, int nColumns)
{
    std::vector<WORD> out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Any blank, comma, tab or newline ends an item; two separators in a row give an empty
        // item, which is skipped.
        const std::size_t end = text.find_first_of(" ,\t\n", i);
        const std::string item = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? text.size() : end + 1;
        if (item.empty())
            continue;
        char* stop = nullptr;
        const long n = std::strtol(item.c_str(), &stop, 10);
        // A trailing carriage return is accepted, so a value ending in CRLF still counts; any
        // other trailing character, as in "3x", drops the item.
        if (*stop != '\0' && *stop != '\r')
            continue; // not a number
        // Order and duplicates are kept as written; with nColumns 4, "3,1 x 9 3" gives 3, 1, 3
        // ("x" is no number, 9 is out of range, -1 fails the test too).
        if (n >= 0 && n < nColumns)
            out.push_back(static_cast<WORD>(n));
    }
    return out;
}

ColumnDefList LoadColumnDefs(const std::string& tblColFile, const std::string& settingsFile)
{
    ColumnDefList list;
    const std::vector<std::string> lines = GetPrivateProfileSection("报价表列", tblColFile);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t eq = lines[i].find('=');
        std::string header = lines[i].substr(0, eq);
        // A line without '=' keeps the whole line as header and an empty value, which sscanf
        // cannot read (EOF), so it ends the list.
        const std::string value = eq == std::string::npos ? std::string() : lines[i].substr(eq + 1);
        int number = -1, field = 0, display = 0;
        unsigned a1 = 0, a2 = 0, alignFlag = 0, colour = 0;
        const int got =
            std::sscanf(value.c_str(), "%d%d%x%x%x%d%x", &number, &field, &a1, &a2, &alignFlag, &display, &colour);
        // The first unreadable or out-of-sequence line is recorded and ends the list; lines after
        // it are never read, even correct ones.
        if (got < 1 || number != static_cast<int>(i)) {
            list.nBadLine = static_cast<int>(i);
            break;
        }
        COLUMNKEY k{};
        k.wField = static_cast<WORD>(field);
        k.byAttr1 = static_cast<BYTE>(a1);
        k.byAttr2 = static_cast<BYTE>(a2);
        // The fifth field packs two bytes: the low byte is the alignment code and the next byte
        // the flags, e.g. hex 802 gives align 2 and flag 8.
        k.byAlign = static_cast<BYTE>(alignFlag & 0xFF);
        k.byFlag = static_cast<BYTE>((alignFlag >> 8) & 0xFF);
        // A colour of 0 in the file means none (-1).
        k.nColor = colour == 0 ? -1 : static_cast<LONG>(colour);
        ColumnDef d;
        d.strHeader = std::move(header);
        // Example: align 2 and flag 8 give 0x0A80 | 0x6000 | 0x1000 = 0x7A80; an alignment outside
        // 1..4 adds nothing.
        d.wKind = static_cast<WORD>(0x0A80 | MarketIdToCodeBase(k.byAlign) | ((k.byFlag & 0x08) ? 0x1000 : 0));
        d.nDisplay = display;
        d.nColor = k.nColor;
        d.byFlag = k.byFlag;
        list.aKeys.push_back(k);
        list.aDefs.push_back(std::move(d));
    }
    // Parsed after the loop, so the bound is the number of columns loaded, not the number of lines
    // in the section.
    list.aBigOrder = ParseBigOrderColumns(GetPrivateProfileString("Setup", "大单抬头", "", settingsFile),
                                          static_cast<int>(list.aDefs.size()));
    return list;
}
