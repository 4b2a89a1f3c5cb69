// The formula indicator: one compiled formula of the store, its lines computed by the evaluator over
// the chart's bars, its value range, title line and parameters. The chart panel draws it (each line by
// its kind and style through the panel's painters); nothing here paints.
#pragma once
#include "formula/FormulaEval.h"
#include "formula/Indicator.h"

#include <string>

class CFormulaStore;

#pragma pack(push, 1)
// The changed parameters and the user-coloured lines of one formula indicator, as a chart layout
// keeps them: count + six values, then count + six colours.
struct FORMERSETTINGS {
    BYTE byParams;
    float afParams[6];
    BYTE byColors;
    DWORD adwColors[6];
};
#pragma pack(pop)
static_assert(sizeof(FORMERSETTINGS) == 50);

// What the formula reads of the security it is computed for.
struct FormerSecurity {
    double dDivisor = 1000; // price divisor
    double dVolUnit = 1;    // volume unit
    int nDecimals = 2;      // price decimals
    BYTE byDataKind = 0;    // 2: tick series; bit 4: ticks of bid and ask prices
};

// The intraday trend's average-line switch (profile [System] "FenShiTuMa", kept by the frame): set,
// a "FenShiTu" indicator shows the moving average of its first parameter's length in place of the
// day's average price. An indicator takes its own copy when it is set up and when its parameters are
// applied.
extern int g_nFenShiTuMa;

class CTechObjFormer : public CTechAnalysisObj {
    DECLARE_DYNCREATE(CTechObjFormer)
public:
    // Binds formula index of the store; false when it has no usable compiled form. Settings with the
    // formula's parameter count replace the parameter values; their colours replace line colours.
    bool Init(const CFormulaStore& store, int index, const FORMERSETTINGS* settings, bool colorBase,
              const FormerSecurity& sec);
    // The formula found again by name after the store changed; false when it is gone or unusable.
    bool ResolveFormula(const CFormulaStore& store);
    void UpdatePrecision(const FormerSecurity& sec);

    void Free() override;
    void SetBarCount(int n) override;
    void CalcRange(const BARRECORD* bars, int begin, int end, int reset) override;
    int MaxParam() const override { return m_eval.MaxWarmUp(); }
    // [begin, end) of the bars; a call for the newest bar only continues the evaluator's series
    void Calc(const BARRECORD* bars, int begin, int end) override;
    std::vector<TitleItem> TitleItems(int bar, int divisor, int decimals, int left,
                                      const std::function<int(const std::string&)>& textWidth) const override;

    void GetChangedParams(FORMERSETTINGS& out) const;
    // new values: statements prepared again and every bar computed again
    void SetParamsAndRecalc(const float* values, int n);
    void ApplyColors(const DWORD* colors, int n);
    COLORREF GetLineColor(int line) const;
    // true when the line is a drawn value line (not a variable, not a drawing statement or signal)
    bool IsValueLine(int line) const;
    float LineValue(int line, int bar) const;
    std::string LineTitle(int line) const;
    // the first two lines' values at a bar (FLT_MAX where missing)
    void GetLineValueAt(int bar, float out[2]) const;

    // a "FenShiTu" indicator, whose average line the switch above chooses
    bool HasAverageLineSwitch() const { return m_eval.GetMode() == CFormulaEval::MODE_FENSHITU; }
    // its copy of the switch is set: line 1 is the moving average
    bool ShowsMovingAverage() const { return HasAverageLineSwitch() && m_bFenShiTuMa; }

    const CFormulaEval& Eval() const { return m_eval; }
    bool HasFixedScale() const;
    int m_nFormula = -1;
    BYTE m_byKind = 0;
    BYTE m_byOverlay = 0;
    BYTE m_bColorBase = 0;
    int m_nDecimals = 2;
    FormerSecurity m_sec;
    std::vector<DWORD> m_aLineColors; // per line: explicit colour, or 0xFFFFFFFF for the table's
    const BARRECORD* m_pBars = nullptr;
    int m_nCalcEnd = 0;
    std::string m_strFormula; // the formula's name in the store
    BYTE m_bFenShiTuMa = 0;   // the copy of g_nFenShiTuMa taken in the "FenShiTu" mode

private:
    bool Bind(const CFormulaStore& store, int index);
    void SetupColors();
    void TakeAverageLineSwitch();
    CFormulaEval m_eval;
};

// One formula column of a quote row: the value of the formula's first statement for the security's
// live quote (prices scaled by the divisor, the amount in units of 10000 as the quote holds it).
struct FormerQuote {
    double dOpen = 0, dHigh = 0, dLow = 0, dClose = 0, dVolume = 0, dAmount = 0, dOpenInt = 0;
    double dDivisor = 1000;
};
// False (value untouched) when the formula is missing, unusable or has no value for the quote.
bool EvalForQuote(const CFormulaStore& store, const std::string& formulaName, const FormerQuote& q, double& value);
// The value formatted with decimals (255: as it comes); " －" for no value.
std::string FormatQuoteValue(bool has, double value, int decimals);
