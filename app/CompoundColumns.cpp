/*
 * Evaluates the formula columns a compound-field association attaches to a list row. The row's own
 * security, plus up to three related contracts, are turned into quote and finance legs by
 * FillFormerQuote. CompoundColumnText fills the columns' last values from a per-security map,
 * evaluates one column through the frame's formula store, and stores all column values back.
 * CompoundColumnRefs gives the resolved keys of the same association as a fixed block.
 */
#include "app/CompoundColumns.h"

#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "program/ProgramLookups.h"
#include "pages/FrameServices.h"
#include "pages/core/FieldValues.h"
#include "pages/core/Formatters.h"
#include "quotes/core/CompoundFields.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <map>

namespace {

// a field of the row's records as the list computes it
double FieldNumber(const FieldContext& c, WORD id)
{
    COLUMNKEY k{};
    k.wField = id;
    double d = 0;
    const int32_t v = GetFieldValue(c, k, d);
    // GetFieldValue returns FIELD_DOUBLE with the value in d, or else the integer value itself.
    return v == FIELD_DOUBLE ? d : v;
}

// A formula column's cell: as the list writes amounts ("155.000Y" above 1e8, 0 as the empty mark);
// a column without decimals shows the value as it comes.
std::string AmountCell(bool has, double value, int decimals)
{
    // Decimals 255 means the column has none. Also without a value, zero is shown as the empty
    // mark through FormatQuoteValue.
    if (!has || decimals == 255)
        return FormatQuoteValue(has && value != 0, value, decimals);
    char buf[FORMAT_BUFFER];
    FormatAmountText(value, static_cast<int16_t>(decimals), buf, false);
    return buf;
}

} // namespace

bool FillFormerQuote(const BYTE* key7, CFormulaLegData& leg)
{
    // Both arrays are cleared first, so a failed lookup leaves zeros.
    std::fill(std::begin(leg.aQuote), std::end(leg.aQuote), 0.0);
    std::fill(std::begin(leg.aFinance), std::end(leg.aFinance), 0.0);
    BYTE key[10] = {};
    // Only 7 key bytes come in; the other 3 stay zero, and the key's cached index is set to -1
    // before the context is built.
    std::memcpy(key, key7, 7);
    SetKeyCachedIndex(key, -1);
    FieldContext c;
    if (!BuildFieldContext(Securities(), key, c))
        return false;
    // A non-positive divisor counts as 1. With divisor 100, a field of 12345 becomes 123.45.
    const double div = c.nDivisor > 0 ? c.nDivisor : 1;
    double* q = leg.aQuote;
    q[QF_PRECLOSE] = (c.pCode ? c.pCode->nPrevClose : 0) / div;
    q[QF_OPEN] = FieldNumber(c, 5) / div;
    q[QF_HIGH] = FieldNumber(c, 6) / div;
    q[QF_LOW] = FieldNumber(c, 7) / div;
    q[QF_NEW] = FieldNumber(c, FIELD_LAST) / div;
    // volumes in hands, as the bars count them: REAL_VOL is the day bar's VOL
    const double lot = !c.IsFutures() && c.pCode ? LotOf(*c.pCode) : 1;
    q[QF_VOL] = FieldNumber(c, 9) / lot;
    q[QF_SINGLEVOL] = FieldNumber(c, 4) / lot;
    q[QF_AMOUNT] = FieldNumber(c, 10) * 10000; // the record counts in 10000 yuan
    q[QF_AVERPRICE] = FieldNumber(c, 246) / div;
    q[QF_BUY] = FieldNumber(c, FIELD_BID1) / div;
    q[QF_SELL] = FieldNumber(c, FIELD_ASK1) / div;
    q[QF_BUYVOL] = FieldNumber(c, 12) / lot;
    q[QF_SELLVOL] = FieldNumber(c, 18) / lot;
    // Open interest is set only for futures and is not divided.
    if (c.IsFutures())
        q[QF_OPENINT] = FieldNumber(c, 23);
    if (c.pFinance) {
        const BYTE* f = c.pFinance;
        // Four little-endian values at fixed offsets: doubles at 0 and 8, floats at 16 and 20.
        leg.aFinance[FF_TOTALCAPITAL] = ReadLe<double>(f);
        leg.aFinance[FF_CAPITAL] = ReadLe<double>(f + 8);
        leg.aFinance[FF_EPS] = ReadLe<float>(f + 16);
        leg.aFinance[FF_NETASSETS] = ReadLe<float>(f + 20);
    }
    return true;
}

bool CompoundColumnRefs(const BYTE* rowKey, BYTE* block46)
{
    // Without an association the function returns false and leaves block46 untouched.
    const CompoundFieldAssoc* a = rowKey ? FindCompoundFieldRecord(rowKey) : nullptr;
    if (!a)
        return false;
    // The layout is the row key in bytes 0 to 6, then resolved keys at 10, 20 and 30. Everything
    // else, including bytes 40 to 45, stays zero.
    std::memset(block46, 0, 46);
    std::memcpy(block46, rowKey, 7);
    for (int k = 1; k < 4; ++k) {
        BYTE key[10];
        std::memcpy(key, &a->aKeys[k], sizeof key);
        // Stops at the first empty or unresolved key; later keys are not tried.
        if (!key[0] || !ResolveRelativeContract(key))
            break;
        std::memcpy(block46 + 10 * k, key, sizeof key);
    }
    return true;
}

bool CompoundColumnText(const BYTE* rowKey, int columnId, std::string& text)
{
    const CompoundFieldAssoc* a = rowKey ? FindCompoundFieldRecord(rowKey) : nullptr;
    if (!a)
        return false;
    FormerQuoteRow row;
    for (const CompoundField& f : a->aFields) {
        // Columns are taken in order up to the first empty formula.
        if (!f.szFormula[0])
            break;
        FormerColumn& c = row.aColumns[row.nColumns++];
        std::memcpy(c.szFormula, f.szFormula, sizeof c.szFormula);
        // Only the low 12 bits are kept, and that id is what columnId is matched against.
        c.nId = f.wFieldId & 0xFFF;
        c.byDecimals = f.bDecimals;
        c.nParams = CompoundFieldParams(f, c.afParams);
    }
    // Returns false before any quote lookup when the asked column is not in the row.
    if (std::none_of(row.aColumns, row.aColumns + row.nColumns,
                     [&](const FormerColumn& c) { return c.nId == columnId; }))
        return false;
    std::array<BYTE, 7> self;
    std::memcpy(self.data(), rowKey, 7);
    constexpr std::array<double, 5> kNone{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    // Last values are kept per security, created as FLT_MAX on first sight. The reference stays
    // valid for the write-back below.
    std::array<double, 5>& last = CompoundFields().aLastValues.try_emplace(self, kNone).first->second;
    for (int i = 0; i < row.nColumns; ++i)
        row.aColumns[i].dValue = last[static_cast<std::size_t>(i)];
    // the row's own security is leg 0 and contract A; B..D as the association names them
    row.abLeg[0] = row.abLeg[1] = FillFormerQuote(rowKey, row.aLegs[0]);
    row.aLegs[1] = row.aLegs[0];
    for (int k = 1; k < 4; ++k) {
        BYTE key[10];
        std::memcpy(key, &a->aKeys[k], sizeof key);
        if (!key[0])
            break;
        // A leg is marked absent when its key does not resolve or its quote context cannot be
        // built.
        row.abLeg[k + 1] = ResolveRelativeContract(key) && FillFormerQuote(key, row.aLegs[k + 1]);
    }
    IFrameServices* frame = FrameServices();
    const CFormulaStore* store = frame ? frame->Formulas() : nullptr;
    // Without a formula store the cell is the empty mark, the call still succeeds, and the last
    // values stay unchanged.
    if (!store) {
        text = FormatQuoteValue(false, 0, 255);
        return true;
    }
    EvalForQuote(*store, row, columnId, text, &AmountCell);
    // Every column's new value is saved, not just the one asked for, and seeds the next call for
    // this security.
    for (int i = 0; i < row.nColumns; ++i)
        last[static_cast<std::size_t>(i)] = row.aColumns[i].dValue;
    return true;
}
