/*
 * Decides whether a sort column runs on the client or the server, and sorts report rows on the
 * client. Name and code columns compare the security record's name or the row key's leading bytes
 * directly. Every other column compares the double that the row's cell resolves to through the
 * page's field context, and rows with no value are kept last in either direction. SortRows works
 * out each row's value once before a stable sort, while CompareRows works out both values again on
 * every call.
 */
#include "quotes/core/SortValues.h"

#include "market/MarketData.h"
#include "pages/core/FieldValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

constexpr int COLUMN_NAME = 40;
constexpr int COLUMN_CODE = 64;

// Example: key 40 with SORT_DESC gives SORT_DESC | SORT_LOCAL, key 5 gives dir | SORT_SERVER, and
// key 3 gives 0 whatever dir is.
BYTE SortModeFor(int key, BYTE dir)
{
    if (key == 0 || key == 3 || key == 30)
        return 0;
    const bool local = key == 31 || key == 35 || key == COLUMN_NAME || key == COLUMN_CODE || (key >= 54 && key <= 60);
    return static_cast<BYTE>(dir | (local ? SORT_LOCAL : SORT_SERVER));
}

namespace {

// a row the column's access byte leaves out shows nothing
bool OutsideRestriction(const ReportRowKey& row, const COLUMNKEY& k)
{
    const BYTE a = k.byAttr2;
    // Stock rows are hidden only when the byte is non-zero with its high bit clear. Other rows use
    // the low seven bits, where 0 shows the row, 1 hides rows whose first key byte is 0x40 or
    // more, 2 hides unmarked rows and any other value hides every row.
    if (IsStockRow(row))
        return a != 0 && !(a & 0x80);
    switch (a & 0x7F) {
    case 0:
        return false;
    case 1:
        return row.abKey[0] >= 0x40;
    case 2:
        return row.bMark == 0;
    default:
        return true;
    }
}

// the values that have nothing to show: no divisor, or no deal to measure from
bool NoValue(const FieldContext& ctx, WORD field)
{
    const int32_t last = static_cast<int32_t>(FieldSlot(ctx, 8));
    // stocks divide by the previous close, other rows by their reference price
    const int32_t divisor = ctx.IsFutures() ? ctx.nRefPrice : (ctx.pCode ? ctx.pCode->nPrevClose : 0);
    // Fields 253 and 254 need both a divisor and a last value, 187 and 188 need slot 9, and 247 is
    // always empty on futures rows.
    switch (field) {
    case 242:
        return divisor == 0;
    case 253:
    case 254:
        return divisor == 0 || last == 0;
    case 187:
    case 188:
        return FieldSlot(ctx, 9) == 0;
    case 247:
        return !ctx.pCode || ctx.pCode->nVolBase == 0 || ctx.IsFutures();
    default:
        return false;
    }
}

} // namespace

SortValue RowSortValue(const SortSource& src, const ReportRowKey& row, int column)
{
    SortValue v;
    const COLUMNKEY* k = ColumnKeyAt(src.columns, column);
    if (!k || OutsideRestriction(row, *k))
        return v;
    BYTE key[10];
    // The first 10 bytes of the row are the key BuildFieldContext looks the security up by.
    std::memcpy(key, &row, 10);
    FieldContext ctx;
    if (!BuildFieldContext(src.views, key, ctx) || NoValue(ctx, k->wField))
        return v;
    // the value the cell shows, scale aside (the scale does not change the order)
    double d = 0;
    // GetFieldValue returns FIELD_DOUBLE when it wrote d; any other return is itself the integer
    // value.
    const int32_t i = GetFieldValue(ctx, *k, d);
    if (i != FIELD_DOUBLE)
        d = i;
    // NaN or an infinity counts as empty, which keeps the comparison a strict ordering.
    if (!std::isfinite(d))
        return v;
    v.d = d;
    v.bEmpty = false;
    return v;
}

namespace {

const STOCKCODE* RecordOf(const SecurityTableViews& views, const ReportRowKey& r)
{
    if (IsStockRow(r))
        return r.wIndex < views.nStockCount ? &views.pStockCode[r.wIndex] : nullptr;
    return r.wIndex < views.nQhCount ? &views.pQhCode[r.wIndex] : nullptr;
}

int CompareNames(const SecurityTableViews& views, const ReportRowKey& a, const ReportRowKey& b)
{
    const STOCKCODE* ra = RecordOf(views, a);
    const STOCKCODE* rb = RecordOf(views, b);
    // A row whose record index is out of range sorts after one that has a record.
    if (!ra || !rb)
        return ra ? -1 : (rb ? 1 : 0);
    // At most 8 name bytes are compared as unsigned, and the loop stops at a NUL both names share.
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

int CompareRows(const SortSource& src, const ReportRowKey& a, const ReportRowKey& b, int column, BYTE mode)
{
    int r = 0;
    if (column == COLUMN_NAME)
        r = CompareNames(src.views, a, b);
    else if (column == COLUMN_CODE)
        r = std::memcmp(a.abKey, b.abKey, 7) < 0 ? -1 : (std::memcmp(a.abKey, b.abKey, 7) > 0 ? 1 : 0);
    else
        return CompareValues(RowSortValue(src, a, column), RowSortValue(src, b, column), mode);
    return (mode & SORT_DESC) ? -r : r;
}

void SortRows(const SortSource& src, std::vector<ReportRowKey>& rows, int column, BYTE mode)
{
    if (column == COLUMN_NAME || column == COLUMN_CODE) {
        std::stable_sort(rows.begin(), rows.end(), [&](const ReportRowKey& a, const ReportRowKey& b) {
            return CompareRows(src, a, b, column, mode) < 0;
        });
        return;
    }
    // Each value is paired with its row so it is computed once, and the stable sort keeps rows
    // with equal values in their previous order before they are copied back.
    std::vector<std::pair<SortValue, ReportRowKey>> tmp;
    tmp.reserve(rows.size());
    for (const ReportRowKey& r : rows)
        tmp.emplace_back(RowSortValue(src, r, column), r);
    std::stable_sort(tmp.begin(), tmp.end(),
                     [&](const auto& a, const auto& b) { return CompareValues(a.first, b.first, mode) < 0; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = tmp[i].second;
}
