// What the frame's formulas read of the markets: the live quote and the capital of a security as the
// formula indicators of the charts read them, and the values of the report list's compound-field
// columns, each row's association naming a formula evaluated over the quotes of the row's contracts.
// The program's assembly (AssembleMainFrame) installs both.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

struct CFormulaLegData;

// The live quote fields and the capital of the security of a 7-byte key, as a formula reads them
// (prices in yuan, the amount in yuan, the capital in 10000 shares); false when the security is
// not in the tables (every field 0).
bool FillFormerQuote(const BYTE* key7, CFormulaLegData& leg);
// The text of compound-field column columnId for the row's security (its 10-byte row key); false when
// the row has no field of that column. A field whose formula gives no value shows " －".
bool CompoundColumnText(const BYTE* rowKey, int columnId, std::string& text);
// the contracts B..D of the row's compound-field record, resolved, at +10, +20, +30 of the block
bool CompoundColumnRefs(const BYTE* rowKey, BYTE* block46);
