// Ex-rights events of the stocks (dividends, bonus and capitalisation shares, rights issues): the
// exchange files FhkgSh/FhkgSz .dat with their sorted .Idx, the records a chart builds from a stock's
// block, prices adjusted forward or backward over them, the marks' tip texts, and a writer of the files
// (the after-hours data brings them; tests and the simulated station make their own).
#pragma once
#include "charts/core/KLineCore.h"

#include <cstddef>
#include <string>
#include <vector>

#pragma pack(push, 1)
// the index: one entry per stock, sorted by the 6 code characters
struct FhkgIdxEntry {
    char szCode[6];
    std::int32_t nOffset; // of the stock's block in the .dat file
    std::int16_t nEvents;
    std::int16_t nItems;
};
// a block: one byte, the events, then the items the events point into
struct FhkgEvent {
    BYTE bFlags;          // bit 7: no tip on the chart
    std::uint32_t dwDate; // yyyymmdd
    std::uint16_t wFirst; // first item
    std::int16_t nCount;  // items of this event
};
struct FhkgItem {
    BYTE bKind;   // bit 0 in shares (rights: the ratio), 1 bonus, 2 capitalisation, 4 rights issue, 5 yuan,
                  // 6 Hong Kong dollars, 7 US dollars
    float fValue; // per 10 shares
};
#pragma pack(pop)
static_assert(sizeof(FhkgIdxEntry) == 14);
static_assert(sizeof(FhkgEvent) == 9);
static_assert(sizeof(FhkgItem) == 5);

// Flags of a record: bit 0 money dividend, bit 1 rights issue, bit 2 bonus or capitalisation shares,
// bit 7 no tip. Bonus shares, rights and the dividend each keep their own value, so that an event with
// several of them (10送3配2 with a dividend) is adjusted for all of them.
struct ExRightsRec {
    BYTE bFlags = 0;
    std::int32_t nDate = 0; // yyyymmdd
    float fRatio = 0;       // bonus and capitalisation shares per share
    float fAmount = 0;      // dividend per share, scaled by the price divisor
    float fRightsRatio = 0; // rights shares per share
    float fRightsPrice = 0; // rights price, scaled by the price divisor
};

// A stock's ex-rights data: the records (one per event, in the file's order) and its raw block,
// which the tips read their items from.
struct ExRights {
    std::vector<ExRightsRec> aRecs;
    std::string strRaw;
    void Clear()
    {
        aRecs.clear();
        strRaw.clear();
    }
};

// adjustment modes of the chart menu
constexpr int ADJUST_NONE = 0, ADJUST_FORWARD = 1, ADJUST_BACKWARD = 2, ADJUST_FIXED = 4;

// The records of a block of events and items. False (out empty) when the block is shorter than its
// counts say or an event points past the items: such a stock has no ex-rights.
bool ParseExRightsBlock(const BYTE* raw, std::size_t len, int events, int items, double priceDivisor, ExRights& out);

// "FhkgSh" for a first-exchange key (market byte bit 4), "FhkgSz" for the second (bit 5), "" else
std::string FhkgStem(BYTE market);

enum class FhkgLoad { Loaded, NotStock, NoFile, NotFound, Damaged };
// Reads a stock's ex-rights from dir's files (dir ends with a separator). The index entry's offset and
// counts are checked against the .dat file; anything that does not fit loads nothing.
FhkgLoad LoadExRightsFiles(const std::string& dir, const BYTE* key7, double priceDivisor, ExRights& out);
// the index entry of a code in a whole .Idx file; false when absent
bool FindFhkgEntry(const std::string& idx, const char* code6, FhkgIdxEntry& out);

// Prices of bars [0, n) adjusted over the records: forward (modes 1 and 4: to the newest prices, 4
// only for events before 2006-07-27) or backward (mode 2: from the first bar). Volume and amount stay.
// Other modes copy the bars.
void AdjustBars(const Bar* src, int n, Bar* dst, const std::vector<ExRightsRec>& recs, int mode);
// one price adjusted over one record, as the chart does it
LONG AdjustForward(LONG p, const ExRightsRec& r);
LONG AdjustBackward(LONG p, const ExRightsRec& r);

// "yyyy-mm-dd " of yyyymmdd
std::string DateCaption(int yyyymmdd);
// The tip of record i (UTF-8): caption "除权除息:yyyy-mm-dd ", text "分红:10股送3股 ..." from its items;
// false when the block does not hold the event.
bool BuildExRightsTip(const ExRights& exr, int i, std::string& caption, std::string& text);
// index of the record dated date, -1 none
int FindExRightsRec(const ExRights& exr, int date);

// Bars tried for a mark under the mouse: the bar itself, then, with bars narrower than one unit, those
// within 3 units on either side in increasing order; -1 when found finds none. bars are 1-based.
template <class Found>
int SearchNearBar(int bar, float pitch, int count, Found found)
{
    if (bar >= 1 && bar <= count && found(bar))
        return bar;
    if (pitch >= 1.0f || pitch <= 0.0f)
        return -1;
    const int k = static_cast<int>(3.0f / pitch);
    for (int b = bar - k; b <= bar + k; ++b)
        if (b != bar && b >= 1 && b <= count && found(b))
            return b;
    return -1;
}

// ---- writing the files ----
struct FhkgItemSpec {
    BYTE bKind;
    float fValue;
};
struct FhkgEventSpec {
    BYTE bFlags = 0;
    std::uint32_t dwDate = 0;
    std::vector<FhkgItemSpec> aItems;
};
struct FhkgStockSpec {
    std::string strCode; // 6 characters
    std::vector<FhkgEventSpec> aEvents;
};
// The .dat and .Idx bytes of stocks (sorted by code here).
void BuildFhkgFiles(std::vector<FhkgStockSpec> stocks, std::string& dat, std::string& idx);
// writes dir + stem + ".Idx" / ".dat" as one (WriteFilesTogether); loading settles a write a kill cut short
bool WriteFhkgFiles(const std::string& dir, const std::string& stem, const std::vector<FhkgStockSpec>& stocks);
