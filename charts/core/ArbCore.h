// The windowless side of the arbitrage chart: the 1317-byte arbitrage setting, the leg requests, and
// the virtual contract C made bar by bar from two legs (A and B) as their spread or ratio: the legs
// paired by bar time, the combiner, the display scale of a ratio, and the live bar of either leg.
#pragma once
#include "charts/core/KLineCore.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <cstddef>
#include <vector>

#pragma pack(push, 1)
// a leg: 7-byte key, its index in the code table, relative-contract selector (0 none, 1..6 the n-th
// month, 7 main contract, 8 product index)
struct ArbLegKey {
    BYTE abKey[7];
    SHORT nIndex;
    BYTE bSelector;
};
struct ArbSetting {
    ArbLegKey aLegs[4]; // A, B and the two auxiliary contracts
    BYTE abFutures[2];  // per leg A/B: 0 a stock leg
    BYTE bMode;         // 0 spread, else ratio
    float fMultiplier;  // of leg A, spread mode
    float fConstant;    // added to the spread, in price units
    BYTE bPeriod;
    BYTE abSaved[4];     // time of saving in the settings file
    BYTE abLayout[1261]; // region count, 15 f32 heights, 20 indicator entries of 60 bytes
};
#pragma pack(pop)
static_assert(sizeof(ArbLegKey) == 10);
static_assert(sizeof(ArbSetting) == 1317);

constexpr std::size_t ARB_LEG_REQ_SIZE = 19;
constexpr std::size_t ARB_LEG_REQ_PAIR_SIZE = 26; // leg A's first and follow-up: leg B's key after it

// the bar length the pairing compares by (seconds); 3 minutes pairs by 180 s, the custom periods by
// the 10000000 s of the setting (the dialog does not offer them)
int ArbPeriodSeconds(int period);
// the leg's AskTypes: 0x4908 (stock) or 0xC908 (futures) with the period code in the low byte
void MakeLegAskTypes(bool futures, int period, WORD& plain, WORD& first, WORD& follow);
// next serial after g with the parity of the leg (A even, B odd)
WORD NextLegSerial(WORD g, int leg);
// 19 bytes (26 with pairKey7: leg B's key after leg A's request); every byte written
std::vector<BYTE> BuildLegRequest(WORD askType, WORD serial, int count, const ArbLegKey& leg, bool futures,
                                  LONG contractIndex, const BYTE* pairKey7);
// a leg answer's type: modulo 4096 a K-line answer (0x09xx, ticks 0x09Dx excluded)
bool IsLegAnswerType(WORD t);

// the display scale and decimals of a ratio around v: above 10000 1/0, above 100 10/1, above 10
// 100/2, else 10000/4
void ChooseRatioScale(double v, int& scale, int& decimals);

// The time comparison of an A and a B bar: 0 the same bar, else the sign of A - B by the period.
int CompareArbTime(int a, int b, int period, int barSeconds);

struct ArbCoeffs {
    bool bRatio = false;
    double k0 = 1, k1 = 1, k2 = 0;
    int nScale = 0;    // C's price divisor (spread: the larger leg divisor; ratio: the chosen scale, 0 none yet)
    int nDecimals = 2; // C's decimals
};
// spread: S = max(divA, divB); k0 = S / divA * multiplier, k1 = S / divB, k2 = S * constant truncated;
// ratio: k0 = divB / divA and the scale chosen from the previous closes (0 when either is 0)
ArbCoeffs MakeArbCoeffs(const ArbSetting& s, int divA, int decA, int divB, int decB, LONG prevA, LONG prevB);
// C from an A and a B bar (time of A, results truncated toward zero). A ratio whose B price is not
// positive divides nothing: the bar stays flat at prevClose.
Bar CombineArbBar(const Bar& a, const Bar& b, const ArbCoeffs& k, LONG prevClose);

// One leg: its bars (the K-line series with its repairs, long history and live bar) and how many of
// them, counted from the newest, the merge has taken.
struct ArbLeg {
    CKLineSeries series;
    int nConsumed = 0;
    WORD wReqSeq = 0; // serial of the pending request, 0 none
    int Unmerged() const { return series.Count() - nConsumed; }
};

// The two legs and the virtual contract made of them.
class CArbCombo {
public:
    CArbCombo();
    void Reset(int period);
    // A leg answer: 1 taken, 0 not an answer for either leg (type, serial or lengths); leg receives the
    // leg it was for. A complete answer (bit 2) sets *complete.
    int TakeLegAnswer(const BYTE* p, std::size_t len, int* leg, bool* complete, std::time_t now);
    // pairs the unmerged bars of both legs, oldest first in front of C; the C bars added
    int Merge();
    // a leg's newest bar changed (a live bar): C's newest bars follow; true when C changed
    bool OnLegBarChanged(int leg, int countBefore);
    // every C bar again from the aligned legs (the mode or the coefficients changed)
    void Recombine();
    // the ratio scale from the legs' newest closes when none was chosen yet
    void EnsureRatioScale();

    ArbLeg m_legs[2];
    ArbCoeffs m_k;
    int m_nPeriod = PERIOD_DAY;
    int m_nBarSeconds = 86400;
    std::vector<Bar> m_aC, m_aA, m_aB; // C and both legs aligned, parallel
    std::string m_strLastDrop;         // why the last answer was not taken

private:
    int Compare(int a, int b) const { return CompareArbTime(a, b, m_nPeriod, m_nBarSeconds); }
    void CombineAt(std::size_t i);
};
