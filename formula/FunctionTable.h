// The built-in function names of the formula language with their ids (what the evaluator
// dispatches on) and the argument counts they take. The lexer recognises exactly these names.
#pragma once

#include "platform/core/WinTypes.h"

#include <string_view>

struct FORMULAFUNCTION {
    const char* pszName;
    WORD wId;
    BYTE byMinArgs;
    BYTE byMaxArgs;
    const char* pszUsage;   // the call as written, null for a second name of an id
    const char* pszExplain; // what it computes (UTF-8), null for a second name of an id
};

// The whole table, in id order (IF and IFF share 2300).
const FORMULAFUNCTION* GetFormulaFunctions(int* pnCount);
// The entry of a name (exact, case-sensitive), or null.
const FORMULAFUNCTION* FindFormulaFunction(std::string_view name);
// The first name of an id, or null.
const char* FormulaFunctionName(WORD wId);

// Function ids the compiler and the evaluator treat specially.
enum : WORD {
    FID_MA = 2100,
    FID_EMA = 2101,
    FID_SMA = 2104,
    FID_REF = 2106,
    FID_EXPMA = 2107,
    FID_SUM = 2120,
    FID_LLVBARS = 2125,
    FID_SAR = 2126,
    FID_ZIG = 2188,
    FID_ZIGLAST = 2199,
    FID_CROSS = 2200,
    FID_DRAWTEXT = 2500,
    FID_DRAWICON = 2501,
    FID_STICKLINE = 2502,
    FID_PARTLINE = 2503,
};
