// The blank page of the document: only the background colour (id 1).
#pragma once
#include "platform/ui/AppView.h"

class CBlankView : public CView {
public:
    static constexpr WORD PAGE_KIND = 2;
    void OnDraw(CDC* pDC) override;

protected:
    // typing on the page goes to the frame, which opens the keyboard wizard
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};
