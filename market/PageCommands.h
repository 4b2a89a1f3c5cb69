// The page decisions of the frame's keys and menu commands, apart from any window: the End/Home
// page cycles, the deal and price-distribution keys, the chart/trend toggle, the other exchange's
// overview page, the quote-list and ranking menu commands, page titles, and the requests the page
// area sends (the big-order level, released pane codes).
#pragma once
#include "market/PageRecords.h"
#include "platform/core/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// End (forward) or Home (back) on an overview page (first exchange 20..23, second 33..36) or a
// ranking page (sub-kinds 64, 65, 66, 67, 72, 73, 74). False when the page has no cycle or Home
// is already on the first overview page.
bool CyclePageRecord(PvInfo& rec, bool bForward);

// F1 (bPriceTable false) and F2 (true) from the page shown. On a report page only a linked
// security chosen with link mode 4 opens (its key9 is given, else null); the caller clears the link
// mode when linkedUsed comes back true.
bool DecideDealPage(const PvInfo& shown, bool bPriceTable, int linkMode, const BYTE* linkedKey9, PvInfo& out,
                    bool& linkedUsed);

// F5: between a chart and the trend page. overviewKind is the overview page of the index shown
// (for 611).
bool DecideChartToggle(const PvInfo& shown, WORD overviewKind, PvInfo& out);

// F7: the same overview page of the other exchange (16 <-> 29 ... 23 <-> 36); 0 for any other kind.
WORD OtherExchangeKind(WORD kind);

// a generated quote or ranking menu item
struct MenuPageEntry {
    DWORD dwCmdId = 0;
    DWORD dwParam = 0; // block or list id
    char cKind = 0;    // the line's letter
    std::string strText;
};
// The page record a quote or ranking menu command opens; false for a letter that opens nothing.
// sortColumn: -1, or the column the list is sorted by (the sort table's column wins).
bool DecideMenuPage(const MenuPageEntry& e, const std::function<int(DWORD)>& sortTableColumn, PvInfo& out,
                    int& sortColumn);

// name of a ranking page's sub-kind ("" for others)
std::string RankingName(DWORD subKind);
// The title of a quote list (114) or ranking page (272); empty for other kinds. marketName gives
// a market's name; menuText the menu text of the entry whose parameter is given ("" none).
std::string BuildPageTitle(const PvInfo& rec, const std::function<std::string(BYTE)>& marketName,
                           const std::function<std::string(DWORD)>& menuText);

// the 19-byte request that sets the big-order level
std::string BuildBigOrderLevelRequest(WORD serial, BYTE level);
// the server forgets these pane codes (12 + 2n bytes)
std::string BuildPaneReleasePacket(const std::vector<WORD>& codes);
// the server forgets every pane: the whole page area was replaced
std::string BuildAllPanesReleasedPacket();

// pane codes of the leaf panes: from 16 upward, back to 16 after 0xFFFF
extern WORD g_wNextPaneCode;
WORD TakePaneCode();
void ResetPaneCodes();

// Where a point lies on a split node of the page area, as the splitter's hit codes: 0 nothing,
// 1 the new-row strip, 2 the new-column strip, 3 both, 101 + r a row bar, 201 + c a column bar,
// 301 + c + 15 r a crossing. Coordinates are the node's client coordinates.
struct SplitGeometry {
    int nWidth = 0, nHeight = 0; // inner client area
    std::vector<int> aColWidths; // one entry per column (one column: the whole width)
    std::vector<int> aRowHeights;
    int nGap = 5; // bar width
    int nMaxCols = 15, nMaxRows = 15;
    int nAreaRight = 0, nAreaBottom = 0; // right and bottom edge of the whole page area
    bool bEnlarged = false;              // a page fills the area: the bars rest
};
int SplitHitTest(const SplitGeometry& g, int x, int y);
// The width (or height) of a new column added at the right end: clientSize less the gap and what
// lies before; within 10 of the last column's size, or below 10, half of the last column. -1 when
// it does not fit.
int NewSplitSize(int before, int clientSize, int lastSize, int gap);
