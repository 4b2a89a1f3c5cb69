/*
 * Builds a one-column table whose rows are its lines. For each security SetupColumns makes a name
 * line and a change line, then adds fixed field lines, each built from a header-set entry whose
 * flags carry the security index and an end-of-line bit. SetRows writes each security's display
 * name into its name line before passing the keys to the base table, so SetupColumns must come
 * first. LineLabel and ContentHeight read the lines back.
 */
#include "pages/DrawSmallTable.h"

#include "market/StockTables.h"
#include "pages/PageServices.h"
#include "pages/BasePageView.h"
#include "pages/PageStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kFontTable = 3;
// This high bit of the entry flags ends a line; the low bits hold the security index.
constexpr BYTE kLineEnd = 0x80;

// column numbers of the column catalogue
constexpr WORD kLast = 1, kChange = 2, kVolume = 4, kOpen = 6, kHigh = 7, kLow = 8, kBidVol = 12, kAskVol = 13,
               kAmount = 14, kRatio = 19, kUnchanged = 31, kAdvancing = 32, kDeclining = 33;

HeaderSetEntry Entry(WORD column, const char* name, BYTE flags)
{
    HeaderSetEntry e{};
    e.wKeyIndex = column;
    std::strncpy(e.szName, name, sizeof e.szName);
    e.bFlags = flags;
    return e;
}

} // namespace

CDrawSmallTable::CDrawSmallTable(const CRect& rect) : CDrawTable(rect)
{
    m_bShowNames = 0;
    m_bHighlight = 1;
}

void CDrawSmallTable::SetupColumns(int rows, int mode, CBasePageView* pView)
{
    // The range is 1..3 in mode 3, else 1..4, so 0 rows still builds one security.
    const int securities = std::clamp(rows, 1, mode == 3 ? 3 : 4);
    std::vector<HeaderSetEntry> entries;
    for (int i = 0; i < securities; ++i) {
        // the security's name heads its pair (set with the rows)
        entries.push_back(Entry(kLast, "", static_cast<BYTE>(i)));
        entries.push_back(Entry(kChange, "涨跌", static_cast<BYTE>(i | kLineEnd)));
    }
    for (auto [column, name] : {std::pair{kAmount, "成交总额"},
                                {kVolume, "成交手数"},
                                {kOpen, "开盘"},
                                {kHigh, "最高"},
                                {kLow, "最低"},
                                {kAskVol, "委卖手数"},
                                {kBidVol, "委买手数"},
                                {kRatio, "委比"},
                                {kAdvancing, "上涨家数"},
                                {kUnchanged, "平盘家数"},
                                {kDeclining, "下跌家数"}})
        entries.push_back(Entry(column, name, kLineEnd));
    std::vector<CDrawColumn> lines;
    BuildColumns(lines, entries.data(), static_cast<int>(entries.size()), nullptr, 22);
    CFont* font = PageFont(kFontTable);
    CDC* dc = MeasureDC();
    dc->SelectObject(font);
    // four characters name a line (an index's name too); the values take the rest
    const int label = static_cast<int>(dc->GetTextExtent("成交总额", -1).cx) + 4;
    for (CDrawColumn& l : lines) {
        l.wLayout |= COL_SHOWN;
        l.nWanted = label;
        // Clearing the high bit leaves bListFlags as the bare security index, which SetRows
        // compares with the key count.
        l.bListFlags = static_cast<BYTE>(l.bListFlags & 0x7F);
        l.dwLineStyle = 5;
    }
    std::vector<CDrawColumn> cols(1);
    // The value column is sized for ten digits plus 4 pixels.
    const int w = dc->GetTextExtent("1234567890", 10).cx + 4;
    cols[0].InitEx(-1, 22, w, "", COL_SHOWN | COL_REST, DT_RIGHT, 33);
    cols[0].nWanted = w;
    cols[0].dwLineStyle = 5;
    SetColumns(TABLE_ROW_LABELS, 1, static_cast<int>(lines.size()), 1, font, 0, 2, 2, 97, cols, lines, pView);
}

void CDrawSmallTable::SetRows(const BYTE* keys, int count, CBasePageView* pView)
{
    if (pView)
        pView->m_nSavedRightWidth = m_position.Width();
    // the name lines take the names of their securities
    for (CDrawColumn& l : m_aRowLines) {
        // Only name lines (column kLast) take names; change and field lines keep theirs.
        if (l.nKeyIndex != kLast)
            continue;
        std::string name;
        // A null key list or an index at or past count leaves the name empty.
        if (keys && l.bListFlags < count) {
            BYTE key[10];
            std::memcpy(key, keys + 10 * l.bListFlags, 10);
            SecurityTableViews& views = Services().Securities();
            if (const STOCKCODE* rec = FindStockRecord(views, key, false))
                name = GetStockDisplayName(views, rec);
        }
        // Trailing blanks are trimmed and the name capped at 30 characters, and snprintf then cuts
        // it to szName.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name.size() > 30)
            name.resize(30);
        std::snprintf(l.szName, sizeof l.szName, "%s", name.c_str());
    }
    CDrawTable::SetRows(keys, count, pView);
}

std::string CDrawSmallTable::LineLabel(int line) const
{
    // An out-of-range line gives an empty label.
    return line >= 0 && line < LineCount() ? m_aRowLines[static_cast<std::size_t>(line)].szName : "";
}

int CDrawSmallTable::ContentHeight() const
{
    // The height is the top and bottom margins plus each line's nWidth, which holds its height.
    int h = 2 * m_nMarginY;
    for (const CDrawColumn& l : m_aRowLines)
        h += l.nWidth;
    return h;
}
