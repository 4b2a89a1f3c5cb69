// A short quote list inside a page: the securities given, with the columns of a column-header set
// (the name column first in mode 0, which also shows the header line). Drawn only while visible.
#pragma once
#include "pages/DrawTable.h"

class CDrawReportTable : public CDrawTable {
public:
    CDrawReportTable(const CRect& rect, int mode);

    // the rows (10-byte keys) with the columns of the named header set of the settings file's
    // [抬头] section (the first set when no name is given or the name is not there)
    void SetCodeList(const BYTE* keys, int count, const char* headerName, CBasePageView* pView);
    // new rows, laid out again
    void Reload(const BYTE* keys, int count, CBasePageView* pView);
    void SetVisible(bool bVisible, CBasePageView* pView);

    void Draw(CDC* pDC, const CRect& clip) override;
    BOOL IsSelectable() const override { return m_bVisible != 0; }

    BYTE m_bVisible = 1;
    int m_nMode = 0;
};
