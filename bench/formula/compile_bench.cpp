// Compiling a 30-line formula (parse and flatten), as a ratio to a plain byte scan of the same
// text measured in the same run: "ratio" is compile time / scan time per formula.
#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Returns thirty statements, each ended by a newline; SHORT, LONG and MID are not functions but
// the parameter names the benchmark gives the header, so the text compiles only with them
// declared.
std::string ThirtyLines()
{
    std::string s = "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\n"
                    "DEA:EMA(DIF,MID);\n"
                    "MACD:(DIF-DEA)*2,COLORSTICK;\n"
                    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;\n"
                    "K:SMA(RSV,3,1);\n"
                    "D:SMA(K,3,1);\n"
                    "J:3*K-2*D;\n"
                    "LC:=REF(CLOSE,1);\n"
                    "RSI1:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;\n"
                    "BOLL:MA(CLOSE,20);\n"
                    "UB:BOLL+2*STD(CLOSE,20);\n"
                    "LB:BOLL-2*STD(CLOSE,20);\n"
                    "TYP:=(HIGH+LOW+CLOSE)/3;\n"
                    "CCI:(TYP-MA(TYP,14))/(0.015*AVEDEV(TYP,14));\n"
                    "OBV:SUM(IF(CLOSE>REF(CLOSE,1),VOL,IF(CLOSE<REF(CLOSE,1),-VOL,0)),0);\n"
                    "WR1:100*(HHV(HIGH,10)-CLOSE)/(HHV(HIGH,10)-LLV(LOW,10));\n"
                    "BIAS1:(CLOSE-MA(CLOSE,6))/MA(CLOSE,6)*100;\n"
                    "HD:=HIGH-REF(HIGH,1);\n"
                    "LD:=REF(LOW,1)-LOW;\n"
                    "DMP:=SUM(IF(HD>0 AND HD>LD,HD,0),14);\n"
                    "DMM:=SUM(IF(LD>0 AND LD>HD,LD,0),14);\n"
                    "MTR:=SUM(MAX(MAX(HIGH-LOW,ABS(HIGH-REF(CLOSE,1))),ABS(REF(CLOSE,1)-LOW)),14);\n"
                    "PDI:DMP*100/MTR;\n"
                    "MDI:DMM*100/MTR;\n"
                    "ADX:MA(ABS(MDI-PDI)/(MDI+PDI)*100,6);\n"
                    "ADXR:(ADX+REF(ADX,6))/2;\n"
                    "UP:CROSS(K,D),BUY;\n"
                    "DN:CROSS(D,K),SELL;\n"
                    "DRAWTEXT(UP,LOW,'B');\n"
                    "STICKLINE(CLOSE>OPEN,OPEN,CLOSE,8,0);\n";
    return s;
}

// The baseline: one pass over the bytes classifying each (what any scanner must at least do).
std::size_t ScanBytes(const std::string& s)
{
    // Counts runs of word bytes: "DIF:EMA(" gives two words, DIF and EMA, because the colon and
    // parenthesis end each run.
    std::size_t words = 0;
    bool inWord = false;
    for (unsigned char c : s) {
        // Bytes from 0x80 up count as word bytes, so a multibyte UTF-8 character stays inside one
        // word.
        bool w = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
        if (w && !inWord)
            ++words;
        inWord = w;
    }
    return words;
}

void BM_CompileThirtyLines(benchmark::State& state)
{
    const std::string text = ThirtyLines();
    // The header is built once outside the loop and copied into each fresh formula, so setup is
    // not timed.
    FORMULAHEADER h;
    InitFormulaHeader(h);
    std::strcpy(h.aParams[0].szName, "SHORT");
    std::strcpy(h.aParams[1].szName, "LONG");
    std::strcpy(h.aParams[2].szName, "MID");
    using clock = std::chrono::steady_clock;
    double compileNs = 0, scanNs = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        // The scan runs 16 times and the total is divided by 16 below, so scanNs accumulates the
        // average of one scan.
        for (int k = 0; k < 16; ++k)
            benchmark::DoNotOptimize(ScanBytes(text));
        auto t1 = clock::now();
        // A new CFormula every iteration, so each compile starts from an empty formula rather than
        // reusing the last result.
        CFormula f;
        f.m_header = h;
        int r = CompileFormula(f, text, 0, nullptr);
        std::vector<BYTE> blob;
        // Flattening is timed together with parsing, so "compile" means text to finished blob.
        f.Flatten(blob);
        benchmark::DoNotOptimize(blob.data());
        auto t2 = clock::now();
        // The check comes after t2, so the branch stays out of the timed region.
        if (r != 0)
            state.SkipWithError("the formula did not compile");
        scanNs += std::chrono::duration<double, std::nano>(t1 - t0).count() / 16;
        compileNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++n;
    }
    // Formulas compiled per second from total compile time: 1,000 iterations taking 50,000,000 ns
    // in all give 20,000.
    state.counters["formulas_per_s"] = benchmark::Counter(static_cast<double>(n) * 1e9 / compileNs);
    state.counters["ratio"] = benchmark::Counter(compileNs / scanNs);
}
BENCHMARK(BM_CompileThirtyLines);

} // namespace

BENCHMARK_MAIN();
