// A title bar with a filled background: the charts' floating time and price labels at the cursor.
#pragma once
#include "pages/DrawObj.h"

class CDrawFilledTitle : public CDrawTitle {
public:
    CDrawFilledTitle(const CRect& rect, const char* text, CFont* pFont, UINT format)
        : CDrawTitle(rect, text, pFont, format)
    {}
    // data null hides the bar (nothing drawn, not selectable)
    void SetData(const void* data, CBasePageView* pView);
    const void* Data() const { return m_pData; }
    void Draw(CDC* pDC, const CRect& clip) override;
    BOOL IsSelectable() const override { return m_pData != nullptr; }

private:
    const void* m_pData = nullptr;
};
