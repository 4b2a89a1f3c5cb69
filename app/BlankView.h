// The blank page of the document (page kind 2): the background colour (id 1) and the program's
// title in a title panel at the top.
#pragma once
#include "market/PageRecords.h"
#include "pages/BasePageView.h"

class CDrawTitle;

class CBlankView : public CBasePageView {
    DECLARE_DYNCREATE(CBlankView)
public:
    static constexpr WORD PAGE_KIND = PAGE_BLANK;
    CBlankView();
    void OnInitialUpdate() override;
    BOOL RecalcLayout() override;
    CDrawTitle* Title() const { return m_pTitle; }

private:
    CDrawTitle* m_pTitle = nullptr;

protected:
    // typing on the page goes to the frame, which opens the keyboard wizard
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};
