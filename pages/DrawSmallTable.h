// The market-overview pages' small table: the last price and change of up to four indices, each
// headed by its name, then the first one's amount, volume, open, high, low, bid and ask volumes,
// bid-ask ratio and its exchange's advancing, unchanged and declining counts, one field a line.
#pragma once
#include "pages/DrawTable.h"

class CDrawSmallTable : public CDrawTable {
public:
    explicit CDrawSmallTable(const CRect& rect);

    // the lines for 3 securities in mode 3, else for 4 (no more than the rows given)
    void SetupColumns(int rows, int mode, CBasePageView* pView);
    // the securities (10-byte keys): their names head their lines; the panel's width becomes the
    // view's right-hand column width
    void SetRows(const BYTE* keys, int count, CBasePageView* pView) override;
    // the label of a line
    std::string LineLabel(int line) const;
    int LineCount() const { return static_cast<int>(m_aRowLines.size()); }
    // the height its lines take
    int ContentHeight() const;
};
