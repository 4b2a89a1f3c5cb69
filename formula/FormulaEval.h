// The evaluator of a compiled indicator formula: statement preparation (constants, warm-ups),
// the output lines of the formula indicator, and Calc / Evaluate / GetOperandValue over bar arrays.
//
// The blob is decoded once into index-linked nodes (Attach has already checked every offset), so
// evaluation follows plain indices; each call node owns its work series (CCallState), which keep
// what earlier calculations computed: a Calc over the newest bar only continues the recurrences.
// Calc evaluates each line a block of bars at a time, node by node over the block; recurrences
// whose count arguments do not change from bar to bar are stepped inline, every other function
// is called bar by bar as Evaluate would, so both ways give the same values.
#pragma once

#include "formula/BarRecord.h"
#include "formula/Builtin.h"
#include "formula/FormulaRecord.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
// One bar of a drawing statement (DRAWTEXT, DRAWICON, STICKLINE, PARTLINE).
struct FORMULADRAWREC {
    BYTE byFlag;
    float fValue1;
    float fValue2; // PARTLINE: the colour's integer bits
};
#pragma pack(pop)
static_assert(sizeof(FORMULADRAWREC) == 9);

// The live quote fields a formula reads (REAL_HQ(n) / DYNAINFO(n); the REAL_ words name 3..15): prices
// in yuan (divided by the price divisor), volumes in the quote's lots, the amount in yuan.
enum FormulaQuoteField : int {
    QF_PRECLOSE = 3,
    QF_OPEN = 4,
    QF_HIGH = 5,
    QF_LOW = 6,
    QF_NEW = 7,
    QF_VOL = 8,
    QF_SINGLEVOL = 9,
    QF_AMOUNT = 10,
    QF_AVERPRICE = 11,
    QF_BUY = 12,
    QF_SELL = 13,
    QF_BUYVOL = 14,
    QF_SELLVOL = 15,
    QF_OPENINT = 16, // futures: open interest
};
// The financial fields the capital table holds, by their FINANCE(n) numbers: the total and the
// circulating capital (in 10000 shares as the table keeps them; the formula reads field 7, CAPITAL, in
// shares), the earnings per share of the latest report and the net assets per share. The record's other
// values have no field of their own: the other numbers read 0.
enum FormulaFinanceField : int { FF_TOTALCAPITAL = 1, FF_CAPITAL = 7, FF_EPS = 34, FF_NETASSETS = 35 };

// The data of the main contract or of one leg of an arbitrage pair.
struct CFormulaLegData {
    const BARRECORD* pBars = nullptr; // leg 0: the bars given to Calc replace this
    int nCount = 0;
    double dDivisor = 1;      // price divisor (1 when 0)
    double dVolUnit = 1;      // volume unit (1 when 0)
    BYTE byDataKind = 0;      // 2: tick series
    double aQuote[30] = {};   // live quote fields (FormulaQuoteField)
    double aFinance[42] = {}; // financial record (FormulaFinanceField)
};

using BarFieldPtr = std::int32_t BARRECORD::*;

// out[k] = field f of p[k] divided by d, for k < len: the bits of the division, whatever way it is computed.
void DivideBarField(const BARRECORD* p, int len, BarFieldPtr f, double d, double* out);

class CFormulaEval {
public:
    enum LineKind : BYTE { LK_BYTE = 1, LK_VARIABLE = 2, LK_DRAW = 8 };
    enum AttrFlag : BYTE { LA_COLOR = 1, LA_THICK = 2, LA_STYLE = 4, LA_SIGNAL = 32 };
    enum Mode : BYTE { MODE_NORMAL = 0, MODE_FENSHITU = 1, MODE_TICK = 2, MODE_ZERO = 3 };

    struct CLine {
        int nStmt = -1;
        BYTE byKind = 0;      // LineKind bits
        BYTE byAttrFlags = 0; // AttrFlag bits
        DWORD dwColor = 0xFFFFFFFF;
        DWORD dwThick = 0; // thickness, or the signal code of a signal line
        DWORD dwStyle = 0;
        std::vector<float> aValues;        // value lines
        std::vector<BYTE> aBytes;          // signal lines
        std::vector<FORMULADRAWREC> aDraw; // drawing statements
    };

    struct CStmtInfo {
        BYTE byFlags = 0;     // 1 constant, 2 variable or line statement
        BYTE byWarmFlags = 0; // 1 a price series is used, 2 a period function is used
        int nLine = -1;       // output line that shows the statement
        double dConst = 0;
        int nWarm = 1;
    };

    // Binds a compiled blob (validated by CFormulaBlob::Attach) and prepares its statements with
    // the slots' current parameter values. False when the blob is not usable.
    bool Init(const BYTE* pBlob, std::size_t nSize);
    bool IsReady() const { return m_blob.IsAttached(); }
    const CFormulaBlob& Blob() const { return m_blob; }

    // Legs 0 (main contract) .. 5; leg 0's bars come from Calc.
    void SetLegData(int nLeg, const CFormulaLegData& d);
    // a leg's data, for its live quote to be brought up to date in place; null outside 0..5
    CFormulaLegData* LegData(int nLeg) { return nLeg >= 0 && nLeg <= 5 ? &m_aLegs[nLeg] : nullptr; }
    void SetOwnLeg(BYTE byLeg) { m_byLeg = byLeg <= 5 ? byLeg : 0; }
    // Whether a calculation reads the legs' live quote or financial fields (REAL_..., DYNAINFO,
    // FINANCE, WINNER/COST's capital, an auxiliary leg without bars): only then must a caller bring
    // them up to date before Calc.
    bool ReadsLiveQuote() const { return m_bLiveQuote || m_byLeg >= 4; }

    int ParamCount() const { return m_nParams; }
    float Param(int i) const { return i >= 0 && i < 6 ? m_afParams[i] : 0; }
    // New parameter values: statements and warm-ups are prepared again; the caller recalculates.
    void SetParams(const float* pValues, int n);
    void PrepareStatements();

    // Chooses the output lines (statements shown, and variables with a warm-up of 2 or more);
    // statements that read OPENINT are left out unless the data kind is 2. The name selects the
    // special modes ("FenShiTu", "TICK", "VOLFS", "MACD"; a leg prefix "X." is skipped).
    void SetupLines(const std::string& name, BYTE byDataKind);
    int LineCount() const { return static_cast<int>(m_aLines.size()); }
    const CLine& Line(int i) const { return m_aLines[i]; }
    // The call id of a drawing line's statement (DRAWTEXT 2500 ... PARTLINE 2503), 0 for other lines;
    // the text argument of a DRAWTEXT line (UTF-8), empty for others.
    int DrawCallId(int i) const;
    std::string DrawTextOf(int i) const;
    BYTE GetMode() const { return m_byMode; }
    // "FenShiTu" mode: set, line 1 is the moving average of the price over the first parameter's
    // number of records instead of the day's volume-weighted average
    void SetMovingAverage(bool on) { m_bMovingAverage = on; }
    bool MovingAverage() const { return m_bMovingAverage; }
    // the moving average's length: the first parameter as a whole number of records, at least one
    int MovingAverageLength() const;

    void SetBarCount(int n);
    int BarCount() const { return m_nBarCount; }

    // Fills every output line for bars [begin, end); refused when the range is not inside the bars.
    void Calc(const BARRECORD* pBars, int nBegin, int nEnd);

    double Evaluate(int nNode, int nBar);
    double GetOperandValue(int nCallNode, int k, int nBar);

    double GetSeries(int nBar, int nField, int nLeg);
    double GetBarValue(int nBar, int nLeg); // the bar's time, seconds
    double GetQuoteField(int nField, int nLeg);
    double GetStockField(int nField, int nLeg);

    // Quote tables: the value of statement nStmt's tree for live quotes, without bars. apLegs are
    // the row's security (0) and its contracts A..E (1..5), null where there is none; fnColumn gives
    // the last value of the row's formula column of a formula name (COMPOSITE), FLT_MAX for none.
    // Of the functions only MAX, MIN, POW and SIN..SQRT are computed; anything that needs bars
    // (another function, a time function, a missing leg) gives no value (FLT_MAX).
    struct CQuoteInput {
        const CFormulaLegData* apLegs[6] = {};
        std::function<double(std::string_view)> fnColumn;
    };
    double EvaluateQuote(int nStmt, const CQuoteInput& in);

    const CStmtInfo& StmtInfo(int s) const { return m_aInfo[s]; }
    int StmtCount() const { return static_cast<int>(m_aInfo.size()); }
    int MaxWarmUp() const { return m_nMaxWarm; }
    int RootNode(int s) const { return m_aStmtRoot[s]; }

private:
    struct CNode {
        WORD wKind = 0;
        WORD wId = 0; // call: function id
        int nLeft = -1, nRight = -1;
        double dNum = 0;
        DWORD dwA = 0, dwB = 0;
        int nArgFirst = 0, nArgc = 0; // call arguments in m_aArgs
        int nCall = -1;               // call: index of its CCallState
        int nWarm = 1;                // call: its warm-up
        bool bTail = false;           // call: only its own line reads it, once per bar
    };

    struct CCallCtx;
    friend struct CCallCtx;

    double EvalNode(const CNode& n, int nBar);
    // an operator node: its left child, then its right (no value in either gives none), then the
    // operator; child(node index) evaluates a child
    template <class F>
    double OperatorValue(const CNode& n, F&& child);
    double QuoteNode(const CNode& n, int nStmt, const CQuoteInput& in);
    double QuoteLeaf(const CNode& n, int nStmt, const CQuoteInput& in, bool bArgument);
    double QuoteCall(const CNode& n, int nStmt, const CQuoteInput& in);
    // The same values over bars [a, b) at once (out[0] is bar a): each node runs one tight loop
    // over the range instead of a tree walk per bar.
    void EvalRange(const CNode& n, int a, int b, double* out);
    void LeafRange(const CNode& n, int a, int b, double* out, bool bArgument);
    void VariableRange(DWORD s, int a, int b, double* out);
    void SeriesRange(const CNode& n, int a, int b, double* out);
    void CallRange(const CNode& n, int a, int b, double* out);
    void CallRangeOwn(const CNode& n, int a, int b, double* out);
    static bool SameLeaf(const CNode& x, const CNode& y);
    bool SameTree(int a, int b, int depth) const;
    void FindRepeats();
    bool ConstArg(const CNode& call, int k, double& v) const;
    // an average past its seed, stepped inline by the fused loops
    struct CRec {
        const CNode* pNode = nullptr;
        CWorkSeries* pL = nullptr;
        bool bSma = false;
        double dAlpha = 0; // EMA
        int nN = 1;        // SMA
        double dM = 1;
        double dPrev = 0; // the value of bar a - 1
    };
    bool RecPastSeed(const CNode& c, int a, CRec& r);
    void StoreRec(const CRec& r, int a, int b, const double* out);
    bool BothReadClose(const CNode& l, const CNode& r, int b) const;
    bool RecPair(const CNode& l, const CNode& r, int a, int b, double* outL, double* outR);
    bool RecChain(CLine& first, CLine& second, int a, int b);
    static bool IsLeafKind(WORD kind);
    void ApplyBinary(const CNode& n, int len, double* out, const double* r);
    static void KeepTail(CWorkSeries& L, int i0, int a, int b, const double* out);
    void MarkTailCalls();
    static bool ReadsOnlyEarlierBars(int id);
    static bool IsWindowId(int id);
    static bool IsElementwiseId(int id);
    bool ElementwiseRange(const CNode& n, int a, int b, double* out);
    void ValueLineRange(CLine& line, int a, int b);
    bool WindowFromView(const CNode& n, int N, int a, int b, double* out);
    void WindowValues(const CNode& n, int N, const double* h, int h0, int a, int b, double* out);
    const double* ArgumentView(const CNode& x, int s, int b);
    double* PushScratch();
    void PopScratch() { --m_nScratchTop; }
    struct CScratch;
    double GetOperandValueNode(const CNode& call, int k, int nBar);
    double LeafValue(const CNode& n, int nBar, bool bArgument);
    double VariableValue(DWORD s, int nBar);
    double TimeValue(int nCode, int nBar, int nLeg);
    int EffectiveLeg(DWORD dwLeg) const { return dwLeg >= 1 && dwLeg <= 5 ? static_cast<int>(dwLeg) : m_byLeg; }
    const BARRECORD* LegBar(int nBar, int nLeg);
    void Report(int nCode, int nLevel = 100);

    int WarmUpNode(int nNode, bool bArg, BYTE& flags);
    int StmtWarmUp(int s, BYTE& flags);
    bool IsConstantNode(const CNode& n, bool bArg);
    bool StmtConstant(int s);
    bool UsesSeriesNode(const CNode& n, bool bArg, DWORD code);
    bool StmtUsesSeries(int s, DWORD code);
    void CalcSpecialMode(int nBegin, int nEnd);
    void CalcMovingAverage(int nBegin, int nEnd);

    CFormulaBlob m_blob;
    std::vector<CNode> m_aNodes; // tree nodes
    std::vector<CNode> m_aArgs;  // argument nodes
    std::vector<int> m_aStmtRoot;
    std::vector<CStmtInfo> m_aInfo;
    std::vector<CCallState> m_aCalls;
    std::vector<signed char> m_aWarmDone, m_aConstDone, m_aSeriesDone; // per-statement memo marks
    std::vector<BYTE> m_aSeriesMemo;
    struct CCache {
        int nBar = -1;
        unsigned nGen = 0;
        double dValue = 0;
    };
    std::vector<CCache> m_aCache;
    struct CRangeCache {
        int a = -1, b = -1;
        unsigned nGen = 0;
        std::vector<double> v;
    };
    std::vector<CRangeCache> m_aRangeCache;      // a variable that is not drawn, over one range
    std::vector<std::vector<double>> m_aScratch; // range buffers, used as a stack
    // A buffer every element of which is written before it is read: grown without being filled.
    struct CRawBuffer {
        std::unique_ptr<double[]> p;
        int nCap = 0;
        double* Room(int n)
        {
            if (nCap < n) {
                nCap = std::max(n, 2 * nCap);
                p = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(nCap));
            }
            return p.get();
        }
    };
    // The price series a window reads, over bars [nFrom, nTo) of one calculation, the newest bar at the
    // end of the buffer: windows of several lengths over one price in a block share it, each longer
    // one adding the bars it reaches further back.
    struct CSeriesView {
        CRawBuffer buf;
        unsigned nSerial = 0;
        DWORD dwField = 0;
        int nFrom = 0, nTo = 0;
    };
    CSeriesView m_seriesView;
    CRawBuffer m_lineView; // a drawn line a window reads, at full precision
    int m_nScratchTop = 0;
    unsigned m_nGen = 1;

    float m_afParams[6] = {};
    int m_nParams = 0;
    int m_nMaxWarm = 1;
    BYTE m_byLeg = 0;
    bool m_bLiveQuote = false;    // a node reads aQuote/aFinance (see ReadsLiveQuote)
    int m_aAuxCursor[2] = {0, 0}; // legs D and E: the bar the last search found
    BYTE m_byMode = MODE_NORMAL;
    bool m_bMovingAverage = false;
    CFormulaLegData m_aLegs[6];
    std::vector<CLine> m_aLines;
    int m_nBarCount = 0;
    const BARRECORD* m_pBars = nullptr;
    int m_nBegin = 0, m_nEnd = 0;
    int m_nCurStmt = -1;                   // statement of the line being computed
    bool m_bBlockwise = false;             // Calc may take all lines a block at a time
    std::vector<int> m_aPartner;           // per line: the later line that averages it again, or -1
    std::vector<BYTE> m_aChained;          // per line: computed beside its partner in this block
    std::vector<int> m_aSameStmt;          // per statement: an earlier equal statement, or -1
    std::vector<int> m_aSameCall;          // per call state: an earlier equal window call, or -1
    std::vector<CRangeCache> m_aCallCache; // per call state: its values over the last range
    std::vector<BYTE> m_aRepeated;         // per call state: a later call repeats it
    unsigned m_nCalcSerial = 0;
};
