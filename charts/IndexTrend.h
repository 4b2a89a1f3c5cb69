// What the two index trend composites share beyond every composite's: their title strip and cursor
// readout, the index's scales, the index minutes answer's head and records, a push's new deal taken
// into the day (the minutes between filled first), and the price and volume handed to their panes.
#pragma once
#include "charts/TrendComposite.h"

#include <cstdint>
#include <string>

class CDrawQuoteTable;
class CDrawReportTable;
struct STOCKHQ;

// the title strip's height (its header line and the index's line)
int IndexTitleHeight();

class CIndexTrend : public CTrendComposite {
public:
    BOOL MoveTo(const CRect& rect, CBasePageView* pView) override;

    // the panels the page adds to its objects after the composite (it owns them)
    CDrawQuoteTable* m_pQuote = nullptr;
    CDrawReportTable* m_pTitle = nullptr;

protected:
    // the price and volume panes and the two tables
    explicit CIndexTrend(const CRect& rect);
    // the tables and the scales for the index; false when it has no code record
    bool SetupIndex(CBasePageView* pView, int quoteLayout);
    // the records of an index minutes answer of the page's serial, of records of the size: null (and
    // nothing to take) for another answer or a count the packet does not hold
    const BYTE* MinuteRecords(LPARAM lParam, int size, int& n, std::int32_t& high, std::int32_t& low) const;
    // takes the first n records' price and cumulative volume into the day; the minutes count hands, as
    // the index's 总手 does (each the growth of the day's hands), the records shares
    void TakeMinuteRecords(const BYTE* records, int size, int n);
    // the index's record when a push brought it a new deal within the day's minutes (its minute out)
    const STOCKHQ* NewDeal(int& minute);
    // the deal's price and volume at its minute, the minutes before it filled; the old count
    int TakeDeal(const STOCKHQ& hq, int minute);
    // the readout of a minute (the lead value a[3] where there is one); a minute outside: live again
    void Readout(int minute, std::int32_t lead, CBasePageView* pView);

private:
    // the index's shares a hand (its code record's lot)
    int m_nLot = 100;
};
