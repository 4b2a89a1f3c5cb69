/*
 * Builds and sorts the rows the formula manager shows for one category. Rows come from the store's
 * entries first, in store order, and then from the configuration's special formulas. Each row
 * keeps what is needed to find its source again: the store index, or the special formula's id with
 * bSpecial set. Sorting is a separate call and uses stable sorts, so rows with equal keys keep the
 * order they were built in.
 */
#include "formula/FormulaList.h"

#include "platform/core/Codec.h"

#include <algorithm>

bool FormulaInCategory(int kind, int category)
{
    // A kind matches when it equals the category, or when the configuration's type-code mapping of
    // it equals the category.
    return kind == category || CFormerConfig::MapFormulaTypeCode(kind) == category;
}

std::vector<FORMULALISTROW> BuildFormulaListRows(const CFormulaStore& store, const CFormerConfig& config, int category)
{
    std::vector<FORMULALISTROW> rows;
    for (int i = 0; i < store.GetCount(); ++i) {
        const FORMERINDEX& e = store.GetEntry(i);
        if (!FormulaInCategory(e.byKind, category))
            continue;
        FORMULALISTROW r;
        const bool builtin = i < store.GetBuiltinCount();
        // Entries below GetBuiltinCount are built-in (base 0) and the rest are user formulas (base
        // 2); a nonzero byAttr adds 1, so a user formula with attributes gets icon 3.
        r.nIcon = (builtin ? 0 : 2) + (e.byAttr != 0 ? 1 : 0);
        r.strName = store.GetName(i);
        r.strType = config.GetFormulaCategoryValue(e.byKind);
        r.strDesc = store.GetDescription(i);
        r.dwData = static_cast<DWORD>(i);
        r.byKind = e.byKind;
        rows.push_back(std::move(r));
    }
    for (const SPECIALFORMER& s : config.m_aSpecial) {
        if (!FormulaInCategory(s.byNumber, category))
            continue;
        FORMULALISTROW r;
        // Special formulas always get icon 1, whatever their attributes.
        r.nIcon = 1;
        r.strName = FieldToUtf8(s.szName, sizeof s.szName);
        r.strType = config.GetFormulaCategoryValue(s.byNumber);
        r.strDesc = FieldToUtf8(s.szText, sizeof s.szText);
        r.dwData = s.dwId;
        r.bSpecial = true;
        r.byKind = s.byNumber;
        rows.push_back(std::move(r));
    }
    return rows;
}

void SortFormulaListRows(std::vector<FORMULALISTROW>& rows, int column)
{
    // The sign gives the direction and the magnitude gives the column; for example, -1 sorts by
    // name descending.
    const bool down = column < 0;
    const int c = down ? -column : column;
    if (c == 1)
        std::stable_sort(rows.begin(), rows.end(), [down](const FORMULALISTROW& a, const FORMULALISTROW& b) {
            // Names are converted back to GBK on every comparison, so the order follows GBK byte
            // values, not UTF-8 ones.
            const std::string x = Utf8ToGbk(a.strName), y = Utf8ToGbk(b.strName);
            return down ? y < x : x < y;
        });
    else if (c == 2)
        std::stable_sort(rows.begin(), rows.end(), [down](const FORMULALISTROW& a, const FORMULALISTROW& b) {
            return down ? b.byKind < a.byKind : a.byKind < b.byKind;
        });
}
