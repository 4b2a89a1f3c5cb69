// The blank page of the document: only the background colour (id 1).
#pragma once
#include "platform/ui/AppView.h"

class CBlankView : public CView {
public:
    static constexpr WORD PAGE_KIND = 2;
    void OnDraw(CDC* pDC) override;
};
