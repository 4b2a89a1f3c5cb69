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
    BYTE abKey[7] = {};     // the security, whose live quote and capital the formula reads (0: none)
    BYTE byChartKind = 0;   // 6: an arbitrage pair, whose legs the formula may read
};

// Fills a leg's live quote fields and financial fields (CFormulaLegData::aQuote, aFinance) from the
// security of a 7-byte key, zeroing them first; false when the security is not in the tables. The
// frame installs it: this library has no security tables, and without it those fields read 0.
using FormerQuoteSource = bool (*)(const BYTE* key7, CFormulaLegData& leg);
extern FormerQuoteSource g_pfnFormerQuoteSource;

// The choices every formula indicator is set up by. One object, FormerChoices(), used on the GUI thread.
struct CFormerChoices {
    // The leg of an arbitrage pair that an ordinary formula added to its chart is applied to: 0 合约A,
    // 1 合约B, 2 虚拟合约C (the formula manager's choice; the chart sets it from an indicator name's
    // prefix before the indicator binds).
    BYTE nLeg = 0;
    // The intraday trend's average-line switch (profile [System] "FenShiTuMa", kept by the frame): set,
    // a "FenShiTu" indicator shows the moving average of its first parameter's length in place of the
    // day's average price. An indicator takes its own copy when it is set up and when its parameters
    // are applied.
    int nFenShiTuMa = 0;
};
CFormerChoices& FormerChoices();

class CTechObjFormer : public CTechAnalysisObj {
    DECLARE_DYNCREATE(CTechObjFormer)
public:
    // Binds formula index of the store; false when it has no usable compiled form. Settings with the
    // formula's parameter count replace the parameter values; their colours replace line colours.
    // On an arbitrage pair an ordinary formula reads the leg FormerChoices().nLeg chooses and is named after
    // it ("B.MA").
    bool Init(const CFormulaStore& store, int index, const FORMERSETTINGS* settings, bool colorBase,
              const FormerSecurity& sec);
    // Leg 1..5 of an arbitrage pair (A, B, the pair C, the auxiliary D and E): its bars (legs 1-3
    // parallel to the chart's, D and E by time), divisor, volume unit and the security whose live
    // quote it reads (null: none). The bars are the chart's, kept while it lives.
    void SetLeg(int leg, const BARRECORD* bars, int count, double divisor, double volUnit, const BYTE* key7);
    // the leg the formula reads as its own: 0 the chart's security, 1..3 a leg of the pair
    BYTE OwnLeg() const { return m_byLeg; }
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
    BYTE m_bFenShiTuMa = 0;   // the copy of FormerChoices().nFenShiTuMa taken in the "FenShiTu" mode

private:
    bool Bind(const CFormulaStore& store, int index);
    // the live quotes and capital of the security and of each leg, as they are now
    void RefreshQuotes();
    // the leg read as its own, and the name that says it ("B.MA")
    void ApplyLeg(BYTE leg);
    void SetupColors();
    void TakeAverageLineSwitch();
    CFormulaEval m_eval;
    BYTE m_byLeg = 0;
    BYTE m_aLegKeys[6][7] = {}; // per leg: the security whose quote it reads (first byte 0: none)
};

// One formula column of a quote-table row.
struct FormerColumn {
    char szFormula[9] = {}; // formula name
    int nId = 0;            // column id
    BYTE byDecimals = 255;  // 255: shown as it comes
    int nParams = 0;        // parameter values stored with the column (used when the formula has as many)
    float afParams[6] = {};
    double dValue = FLT_MAX; // the last value; FLT_MAX none
};
// A quote-table row: its formula columns and the live quotes of its contracts, leg 0 the row's
// security and legs 1..5 the contracts A..E (a leg that is not there gives a formula reading it no value).
struct FormerQuoteRow {
    FormerColumn aColumns[5];
    int nColumns = 0;
    CFormulaLegData aLegs[6];
    bool abLeg[6] = {};
};
// The value formatted with decimals (255: as it comes); " －" for no value.
std::string FormatQuoteValue(bool has, double value, int decimals);
// How a quote cell shows a formula column's value (has false: no value).
using QuoteCellFormat = std::string (*)(bool has, double value, int decimals);
// The value of the row's column of that id: the value is cleared, then the formula's first written
// statement is evaluated once over the legs' quotes with the column's parameters; a reference to
// another formula column of the row (by formula name) reads that column's last value. False when the
// row has no column of that id; text is the value as format writes it with the column's decimals.
bool EvalForQuote(const CFormulaStore& store, FormerQuoteRow& row, int columnId, std::string& text,
                  QuoteCellFormat format = &FormatQuoteValue);
