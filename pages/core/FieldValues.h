// Field ids and their values: what a table column shows for a row's security. A field id names a
// 32-bit slot of the real-time record or a value computed from several slots; the column-key
// catalogue (column numbers) maps a column to its field id, and the two numberings never mix.
#pragma once
#include "market/ColumnDefs.h"
#include "market/MarketData.h"
#include "market/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>

// a column-key record (COLUMNKEY): field id; byAttr1 the unit flags (bit 0 compare with the
// reference; high nibble 0x10 price, 0x20 percent, 0x40 lots); byAttr2 the access byte (0 every
// row, 1..127 futures only: 1 markets below 64, 2 relative contracts); byAlign the layout bits
// code; byFlag the kind byte (bit 0 tick arrow mark, bit 1 no highlight, bit 2 drop "+", bit 3
// deal side); nColor the colour id of the cells

// the catalogue the columns index (filled from the column file)
// the column-key record of a column number in the column definitions; null outside them
const COLUMNKEY* ColumnKeyAt(const ColumnDefList& defs, int column);

// the result that says the double holds the value
constexpr int32_t FIELD_DOUBLE = INT32_MIN;

constexpr WORD FIELD_TIME = 1;
constexpr WORD FIELD_LAST = 8;
constexpr WORD FIELD_BID1 = 11;
constexpr WORD FIELD_ASK1 = 17;
constexpr WORD FIELD_PREV_CLOSE = 32;
constexpr WORD FIELD_OPTION_EXPIRY = 128;
constexpr WORD FIELD_OPTION_VALUE = 129;
constexpr WORD FIELD_CODE = 199;
constexpr WORD FIELD_CHANGE_PERCENT = 253; // 涨%: the change against the reference in percent
constexpr WORD FIELD_CHANGE = 254;         // 涨跌: the change against the reference
constexpr WORD FIELD_NAME = 255;

// one row's records while its cells are filled
struct FieldContext {
    SecurityTableViews* pViews = nullptr; // the tables the records were found in
    const BYTE* pKey = nullptr;           // 7-byte security key
    const STOCKCODE* pCode = nullptr;
    const STOCKHQ* pStockHq = nullptr; // stocks
    const QHHQ* pQhHq = nullptr;       // futures
    const QHINFO* pQhInfo = nullptr;   // futures (may be null)
    const QHVARIETY* pVariety = nullptr;
    const QHINFO* pUnderInfo = nullptr; // option underlying
    const QHHQ* pUnderHq = nullptr;
    const BYTE* pFinance = nullptr; // 33-byte financial record of a stock
    int32_t nRefPrice = 0;
    int nDivisor = 1; // price divisor
    int16_t nDecimals = 0;
    int nSessionWord = 1; // session-table word of a stock's type (average price)
    BYTE Market() const { return pKey ? pKey[0] : (pCode ? pCode->abKey[0] : 0); }
    bool IsFutures() const { return Market() >= 48; }
    WORD Stamp() const { return pQhHq ? pQhHq->wStamp : (pStockHq ? pStockHq->wStamp : 0); }
    WORD Tick() const { return pQhHq ? pQhHq->wTick : (pStockHq ? pStockHq->wTick : 0); }
};

// Fills the context of the security of a 10-byte row key from the tables of the views (the key's
// cached index is repaired); false when the security is not there.
bool BuildFieldContext(SecurityTableViews& views, BYTE* rowKey, FieldContext& ctx);
// The same in two steps, for a fill that passes over rows whose records did not change: the records
// alone (what says whether the row changed), then the rest of the context.
bool FindFieldRecords(SecurityTableViews& views, BYTE* rowKey, FieldContext& ctx);
void CompleteFieldContext(SecurityTableViews& views, FieldContext& ctx);
// 32-bit slot n of the row's real-time record (0 when out of range)
DWORD FieldSlot(const FieldContext& ctx, int n);

// A field whose value is a difference or a ratio of one (委差, 委比, 增仓, 涨跌, 幅度, 买卖差): it has a
// sign of its own, which its text and colour show in every table.
bool FieldHasOwnSign(WORD id);

// The value of the column's field id for the row: an integer, or FIELD_DOUBLE with the double set
// (0.0 when a ratio has no divisor). The double is set to 0 first.
int32_t GetFieldValue(const FieldContext& ctx, const COLUMNKEY& col, double& value);

// The text of one cell as the fill writes it, its first byte the mark byte (Part of the drawing:
// bits 0x80 / 0x40 ask for an arrow). bSignedPrices: the panel formats prices with their own sign.
// bTenThousands: amount columns in units of 10 000. Returns the text (UTF-8).
std::string FormatFieldText(const FieldContext& ctx, const COLUMNKEY& col, bool bSignedPrices, bool bTenThousands);
// A cell text as shown: without its leading mark byte ('+', '-' or ' ', arrow bits aside) when it has
// one; *mark gets the mark (' ' for a text without one). Ratios of their own carry no mark: their first
// digit stays.
std::string ShownFieldText(const std::string& text, char* mark);
