// The arbitrage chart: the virtual contract C of two legs (A - B, or A / B after F5) in the K-line
// chart's regions, with the indicators computed on C. The legs' bars, their pairing and C live in the
// windowless CArbCombo; this chart holds C as its bars and shows the pair in its title.
#pragma once
#include "charts/KLineChartObj.h"
#include "charts/core/ArbCore.h"

#include <array>
#include <string>

class CQhTechCompTu : public CKLineChartObj {
public:
    // def: the page's arbitrage setting (kept by the page)
    CQhTechCompTu(CWnd* view, ArbSetting* def);
    // the legs' day files get the days the answers added
    ~CQhTechCompTu();

    // The legs of the setting: divisors, decimals, coefficients, empty bars, the third and fourth
    // legs' day history. False (nothing shown) when leg A or leg B is not in the code tables.
    bool SetLegs();
    // a formula indicator reads the pair's legs: A, B and C parallel to the chart's bars, the third
    // and fourth legs' days by time
    void BindLegs(CTechObjFormer& f) const;
    // a leg answer: 1 taken (the merge has run when no leg is pending), 0 not for this chart
    int OnLegAnswer(const BYTE* p, std::size_t len, int* leg, bool* complete);
    // the quote pushes on both legs; true when C changed
    bool OnLegQuotes();
    // F5: spread <-> ratio over the same aligned legs
    void ToggleMode();
    // a new period: the bars the regions need (0 when unchanged)
    int SetArbPeriod(int period);
    // the title: "A与B 套利分析 虚拟合约C为差价"
    std::string ArbTitle() const;
    // the name a leg shows: its short name, or for a relative contract the product and 主力/指数/Cn
    static std::string LegName(const SecurityTableViews& views, const ArbLegKey& leg);

    ArbSetting* m_pDef;
    CArbCombo m_combo;
    std::array<int, 2> m_aDivisor{1, 1};
    std::array<int, 2> m_aDecimals{2, 2};
    std::array<DWORD, 2> m_aContract{0, 0}; // futures legs: the contract index the requests carry
    std::array<LONG, 2> m_aPrevClose{0, 0};
    bool m_bLegBAnswered = false;
    // the third and fourth legs: their local day history only
    std::array<LongHis, 2> m_aAux;
    std::array<int, 2> m_aAuxDivisor{1, 1};

private:
    // C's divisor and decimals to the regions, then the bars
    void ShowCombo(int prepended);
    void ApplyCoeffs();
    // the regions C.MA, RATIO and SPREAD; a region whose formula the store lacks keeps the K-line
    // chart's own, and the system message says so
    void DefaultRegions();
    void LoadAuxLegs();
};
