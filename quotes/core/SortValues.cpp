#include "quotes/core/SortValues.h"

#include "market/StockTables.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

constexpr int COLUMN_NAME = 40;
constexpr int COLUMN_CODE = 64;

BYTE SortModeFor(int key, BYTE dir)
{
    if (key == 0 || key == 3 || key == 30)
        return 0;
    const bool local = key == 31 || key == 35 || key == COLUMN_NAME || key == COLUMN_CODE || (key >= 54 && key <= 60);
    return static_cast<BYTE>(dir | (local ? SORT_LOCAL : SORT_SERVER));
}

SortValue RowSortValue(const ReportRowKey& row, int column)
{
    SortValue v;
    const COLUMNKEY* k = ColumnKeyAt(column);
    if (!k)
        return v;
    BYTE key[10];
    std::memcpy(key, &row, 10);
    FieldContext ctx;
    if (!BuildFieldContext(key, ctx))
        return v;
    // the shown text decides emptiness, so a row sorts where its cell says it stands
    std::string text = FormatFieldText(ctx, *k, false, false);
    if (!text.empty())
        text.erase(0, 1); // the mark byte
    const auto blank = text.find_first_not_of(' ');
    if (blank == std::string::npos || text.find(EMPTY_MARK + 1) != std::string::npos || text.substr(blank) == "-")
        return v;
    double d = 0;
    const int32_t i = GetFieldValue(ctx, *k, d);
    if (i != FIELD_DOUBLE)
        d = i;
    if (!std::isfinite(d))
        return v;
    v.d = d;
    v.bEmpty = false;
    return v;
}

namespace {

const STOCKCODE* RecordOf(const ReportRowKey& r)
{
    if (IsStockRow(r))
        return r.wIndex < g_nStockCount ? &g_pStockCode[r.wIndex] : nullptr;
    return r.wIndex < g_nQhCount ? &g_pQhCode[r.wIndex] : nullptr;
}

int CompareNames(const ReportRowKey& a, const ReportRowKey& b)
{
    const STOCKCODE* ra = RecordOf(a);
    const STOCKCODE* rb = RecordOf(b);
    if (!ra || !rb)
        return ra ? -1 : (rb ? 1 : 0);
    for (int i = 0; i < 8; ++i) {
        const auto ca = static_cast<unsigned char>(ra->szName[i]);
        const auto cb = static_cast<unsigned char>(rb->szName[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            break;
    }
    return 0;
}

int CompareValues(const SortValue& a, const SortValue& b, BYTE mode)
{
    // empty cells stay at the end in both directions
    if (a.bEmpty || b.bEmpty)
        return a.bEmpty == b.bEmpty ? 0 : (a.bEmpty ? 1 : -1);
    if (a.d == b.d)
        return 0;
    const int r = a.d < b.d ? -1 : 1;
    return (mode & SORT_DESC) ? -r : r;
}

} // namespace

int CompareRows(const ReportRowKey& a, const ReportRowKey& b, int column, BYTE mode)
{
    int r = 0;
    if (column == COLUMN_NAME)
        r = CompareNames(a, b);
    else if (column == COLUMN_CODE)
        r = std::memcmp(a.abKey, b.abKey, 7) < 0 ? -1 : (std::memcmp(a.abKey, b.abKey, 7) > 0 ? 1 : 0);
    else
        return CompareValues(RowSortValue(a, column), RowSortValue(b, column), mode);
    return (mode & SORT_DESC) ? -r : r;
}

void SortRows(std::vector<ReportRowKey>& rows, int column, BYTE mode)
{
    if (column == COLUMN_NAME || column == COLUMN_CODE) {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const ReportRowKey& a, const ReportRowKey& b) { return CompareRows(a, b, column, mode) < 0; });
        return;
    }
    std::vector<std::pair<SortValue, ReportRowKey>> tmp;
    tmp.reserve(rows.size());
    for (const ReportRowKey& r : rows)
        tmp.emplace_back(RowSortValue(r, column), r);
    std::stable_sort(tmp.begin(), tmp.end(),
                     [&](const auto& a, const auto& b) { return CompareValues(a.first, b.first, mode) < 0; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = tmp[i].second;
}
