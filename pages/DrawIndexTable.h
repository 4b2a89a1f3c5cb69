// The name header of a chart page's right-hand column: the security's display name, and under it the
// code (stocks) or the contract's short name with its relative-contract mark.
#pragma once
#include "pages/DrawObj.h"

#include <string>

class CDrawIndexTable : public CDrawObj {
public:
    explicit CDrawIndexTable(const CRect& rect) : CDrawObj(rect) {}
    // the first key names the security; relative: the page's relative-contract mode (0 none)
    void SetRows(const BYTE* keys, int count, CBasePageView* pView) override;
    void SetRelativeMode(int mode) { m_nRelative = mode; }
    void Draw(CDC* pDC, const CRect& clip) override;
    const std::string& Line(int i) const { return i == 0 ? m_strName : m_strCode; }
    // the height its two lines take in the large table font
    static int WantedHeight();

private:
    std::string m_strName, m_strCode;
    int m_nRelative = 0;
};
