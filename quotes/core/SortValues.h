// Sorting the report list: which column keys sort on the client, which on the server, the value a
// row sorts by (the value its cell shows), and the comparison of two rows.
#pragma once
#include "market/ColumnDefs.h"
#include "market/MarketData.h"
#include "quotes/core/ReportRows.h"

#include <vector>

// The mode after a sort command: key 0, 3 and 30 cannot sort (0); names, codes and a few others
// sort on the client (| SORT_LOCAL); the rest on the server (| SORT_SERVER). dir SORT_DESC / SORT_ASC.
BYTE SortModeFor(int key, BYTE dir);

// What a row sorts by in a column: the value the cell shows. bEmpty when the cell shows the empty
// mark (no quote yet, a zero divisor, a row outside the column's restriction): such rows sort last.
struct SortValue {
    double d = 0;
    bool bEmpty = true;
};
// the security tables and the column catalogue a sort reads (those of the list's page)
struct SortSource {
    SecurityTableViews& views;
    const ColumnDefList& columns;
};
SortValue RowSortValue(const SortSource& src, const ReportRowKey& row, int column);

// -1, 0, 1: names and codes bytewise, others by value; a descending mode reverses a non-zero result.
int CompareRows(const SortSource& src, const ReportRowKey& a, const ReportRowKey& b, int column, BYTE mode);
// A stable sort of the rows by the column (values taken once per row).
void SortRows(const SortSource& src, std::vector<ReportRowKey>& rows, int column, BYTE mode);
