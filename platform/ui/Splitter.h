// A splitter window: its child windows lie side by side in one row or stacked in one column, with
// bars between them that the user drags to share the space. Children join in creation order and
// can be moved to another place; sizes are read and set per child. The bars and the border around a
// one-cell splitter are drawn by OnDrawSplitter; the cursor over a bar or an edge strip is the one
// SetSplitCursor gives for the hit code of HitTest.
#pragma once
#include "platform/ui/Wnd.h"

#include <memory>
#include <vector>

class QObject;

class CDC;

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

    CSplitterWnd() = default;
    ~CSplitterWnd() override;

    // bRows: children stacked in one column, else side by side in one row
    BOOL Create(CWnd* pParentWnd, bool bRows, DWORD dwStyle, UINT nID);
    void SetRowsLayout(bool bRows);
    bool IsRowsLayout() const { return m_bRows; }
    // height (rows) or width (columns) of each child, in order
    std::vector<int> GetPaneSizes() const;
    void SetPaneSizes(const std::vector<int>& sizes);
    // moves a child window to a place among the children
    void PlaceChild(CWnd* pChild, int index);
    // places the children now rather than when the loop is next idle
    void RecalcLayout();

    // strips of this width along the right and bottom edge: dragging from one asks for a new
    // column (or row) where the mouse is let go (OnEdgeStripDrag)
    void EnableEdgeStrips(int width);
    virtual void OnEdgeStripDrag(bool bRow, CPoint ptRelease) {}
    // a bar was dragged by the user
    virtual void OnBarMoved() {}

    // draws a bar (its rectangle in the bar's own coordinates) or the border of the cell (this
    // window's client rectangle): standard face, highlight and shadow
    virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);
    // hit code of a point of this window (0 nothing, 1/2 the new-row/new-column strip, 101+r a row
    // bar, 201+c a column bar); a press on a bar whose code is 0 does not move it
    virtual int HitTest(CPoint pt) const;
    // the cursor shown for a hit code
    virtual HCURSOR SetSplitCursor(int ht);
    // a frame of this width around the cell (one-cell splitters), drawn by OnDrawSplitter
    void SetBorder(int cx);
    // the bars and the border drawn anew (the active pane changed)
    void RedrawSplitter();

    // width of the bars between children
    int m_cxSplitterGap = 5;
    int m_nEdgeStrip = 0;
    int m_cxBorder = 0;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    bool m_bRows = false;
    std::unique_ptr<QObject> m_pStripFilter;
};
