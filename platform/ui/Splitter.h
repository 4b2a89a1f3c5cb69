// A splitter window: its child windows lie side by side in one row or stacked in one column, with
// bars between them that the user drags to share the space. Children join in creation order and
// can be moved to another place; sizes are read and set per child.
#pragma once
#include "platform/ui/Wnd.h"

#include <memory>
#include <vector>

class QObject;

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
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

    // width of the bars between children
    int m_cxSplitterGap = 5;
    int m_nEdgeStrip = 0;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    bool m_bRows = false;
    std::unique_ptr<QObject> m_pStripFilter;
};
