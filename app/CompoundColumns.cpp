#include "app/CompoundColumns.h"

#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "quotes/core/CompoundFields.h"

#include <cstring>

namespace {

// the row's live quote as the formula reads it; false when the security or its record is unknown
bool QuoteOf(const BYTE* rowKey, FormerQuote& q)
{
    BYTE key[9];
    std::memcpy(key, rowKey, 9);
    const STOCKCODE* rec = FindStockRecord(key, false);
    const int i = KeyCachedIndex(key);
    if (!rec || i < 0)
        return false;
    auto take = [&q](const auto& hq) {
        q.dOpen = static_cast<LONG>(hq.Slot(5));
        q.dHigh = static_cast<LONG>(hq.Slot(6));
        q.dLow = static_cast<LONG>(hq.Slot(7));
        q.dClose = static_cast<LONG>(hq.Slot(8));
        q.dVolume = hq.Slot(9);
    };
    if (key[0] >= 48) {
        if (!g_pQhHq || i >= g_nQhCount)
            return false;
        int16_t dec = 2;
        BYTE flags = 0;
        DWORD index = 0;
        const int div = GetCodeExchangeInfoEx(key, &dec, &flags, &index);
        q.dDivisor = div > 0 ? div : 1;
        take(g_pQhHq[i]);
        q.dOpenInt = static_cast<LONG>(g_pQhHq[i].Slot(23));
        return true;
    }
    if (!g_pStockHq || i >= g_nStockCount)
        return false;
    const int unit = GetSessionWordB(key[0]);
    q.dDivisor = unit > 0 ? unit : 1000;
    take(g_pStockHq[i]);
    q.dAmount = g_pStockHq[i].Slot(10);
    return true;
}

} // namespace

bool CompoundColumnText(const BYTE* rowKey, int columnId, std::string& text)
{
    const CompoundFieldAssoc* a = rowKey ? FindCompoundFieldRecord(rowKey) : nullptr;
    if (!a)
        return false;
    for (const CompoundField& f : a->aFields) {
        if (!f.szFormula[0])
            break;
        if ((f.wFieldId & 0xFFF) != columnId)
            continue;
        IFrameServices* frame = FrameServices();
        const CFormulaStore* store = frame ? frame->Formulas() : nullptr;
        FormerQuote q;
        double v = 0;
        const bool has = store && QuoteOf(rowKey, q) &&
                         EvalForQuote(*store, std::string(f.szFormula, strnlen(f.szFormula, sizeof f.szFormula)), q, v);
        text = FormatQuoteValue(has, v, f.bDecimals);
        return true;
    }
    return false;
}
