// Small helpers shared by the formula compiler and store tests.
#pragma once

#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"

#include <string>
#include <vector>

namespace ftest {

// Sets parameter slot i (name, comment, max, min, default; current = default).
void SetParam(FORMULAHEADER& h, int i, const char* name, float fMax, float fMin, float fDefault,
              const char* comment = "");

struct Compiled {
    int nResult = -1;
    CFormulaCompileOwner owner;
    CFormula formula;
    std::vector<BYTE> blob;
    CFormulaBlob view; // attached when the compile succeeded and the blob validated
};

// Compiles UTF-8 text with the given parameters; flattens and attaches the blob on success.
void Compile(Compiled& c, const std::string& text, BYTE kind = 0, const FORMULAHEADER* params = nullptr);

// Renders a statement's tree as prefix text: "(+ (S4) (N2))", variables as "(V0)", calls "(F2100 ...)".
std::string TreeText(const CFormulaBlob& f, int stmt);

// Switches LC_NUMERIC to a locale whose decimal mark is a comma (built once with localedef into a
// temporary directory); the returned guard switches back. Empty message on success.
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    const std::string& Error() const { return m_strError; }

private:
    std::string m_strPrevious;
    std::string m_strError;
};

} // namespace ftest
