// Compile and evaluation together: the input (after two bytes that choose the values of the
// parameters N and M) is compiled as a formula; a formula that compiles is evaluated over a small
// bar series, whole and then again over its last bars, as a chart does when a new bar arrives.
#include "formula/FormulaEval.h"
#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

const float kParamValues[8] = {0, 1, 3, 12, 250, 1.0e6f, 3.0e9f, -7};

const std::vector<BARRECORD>& Bars()
{
    static const std::vector<BARRECORD> bars = [] {
        std::vector<BARRECORD> b;
        unsigned seed = 7;
        int close = 10000;
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245u + 12345u;
            close += static_cast<int>(seed >> 16) % 401 - 200;
            const int hi = close + static_cast<int>(seed >> 8) % 150, lo = close - static_cast<int>(seed >> 4) % 150;
            b.push_back({1700000000 + 86400 * i, close - 30, hi, lo, close, 1000 + static_cast<int>(seed % 9000), 0});
        }
        return b;
    }();
    return bars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    CFormula f;
    FORMULAHEADER& h = f.m_header;
    std::strcpy(h.aParams[0].szName, "N");
    std::strcpy(h.aParams[1].szName, "M");
    h.aParams[0].fDefault = h.aParams[0].fCurrent = kParamValues[data[0] & 7];
    h.aParams[1].fDefault = h.aParams[1].fCurrent = kParamValues[data[1] & 7];
    h.aParams[0].fMax = h.aParams[1].fMax = 1e10f;
    std::string_view src(reinterpret_cast<const char*>(data + 2), size - 2);
    CFormulaCompileOwner owner;
    CFormulaParser parser;
    if (!parser.Create(&f, src, &owner, (data[0] & 8) ? 5 : 0))
        return 0;
    int r = parser.Parse();
    if (r == 0)
        r = parser.Cleanup();
    if (r != 0)
        return 0;
    std::vector<BYTE> blob;
    if (!f.Flatten(blob))
        std::abort();
    CFormulaEval e;
    if (!e.Init(blob.data(), blob.size()))
        std::abort(); // what compiles must load
    CFormulaLegData leg;
    leg.dDivisor = 100;
    leg.aFinance[7] = (data[1] & 8) ? 0 : 5000;
    e.SetLegData(0, leg);
    e.SetupLines("T", 0);
    const std::vector<BARRECORD>& bars = Bars();
    const int n = static_cast<int>(bars.size());
    e.SetBarCount(n);
    e.Calc(bars.data(), 0, n);
    e.Calc(bars.data(), n - 3, n);
    for (int i = 0; i < e.LineCount(); ++i) {
        const CFormulaEval::CLine& line = e.Line(i);
        // a statement's warm-up never leaves values before it
        const int warm = e.StmtInfo(line.nStmt).nWarm;
        if (warm < 1)
            std::abort();
        for (int j = 0; j < n && j < warm - 1 && j < static_cast<int>(line.aValues.size()); ++j)
            if (line.aValues[j] != kFormulaNoValue)
                std::abort();
    }
    return 0;
}
