// The page area: a tree of splitter windows. A leaf holds one page view, a pane code that its
// view's requests carry, and the pane's page history; a split holds its children in one row or one
// column. Splitting a leaf that cannot take a column itself wraps it in a new split or lets its
// parent grow; a split left with one child is folded into its parent.
#pragma once
#include "market/PageRecords.h"
#include "market/ScreenFile.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppView.h"
#include "platform/ui/Splitter.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;

constexpr int kMaxSplitCells = 15;

// What the splitters of one page area share with the frame that made it.
class CPageServices;

struct PageAreaState {
    CDocument* pDocument = nullptr;                           // the document the views belong to
    const CPageServices* pServices = nullptr;                 // what every page placed here is given
    std::function<void(const std::string&)> fnSendPanePacket; // how the pane codes released reach the server
    bool bDeferInitialUpdate = false; // while set, a view made in a pane waits for its initial update (screen loading)
    bool bEnlarged = false;           // F11: one page fills the page area; its pane waits underneath
    std::function<void(CView*)> fnActivate; // the area's active pane becomes the pane of the view (null: none)
};

// one leaf pane's page state
struct PaneInfo {
    CPaneHistory history;                    // list pages Esc returns to
    std::vector<std::array<BYTE, 10>> aRows; // the quote list's rows carried into stock pages
    int nCurRow = 0;
    BYTE bState = 0xFF;             // the report's state byte
    DWORD dwSavedState = 0;         // the report or ranking page's state word
    SHORT nSavedRow = 0;            // its table's current row
    std::string strSecond;          // the report's second list, handed over as it is
    PvInfo pvShown = FreshPvInfo(); // the record of the view shown
};

class CBvSplitWnd : public CSplitterWnd {
    DECLARE_DYNAMIC(CBvSplitWnd)
public:
    CBvSplitWnd();
    ~CBvSplitWnd() override;

    // The top of the tree inside the frame (pane id nID) with one leaf that shows rec's page; every
    // node of the tree shares area.
    static CBvSplitWnd* CreateNested(CWnd* pParent, const PvInfo& rec, UINT nID, std::shared_ptr<PageAreaState> area);
    // one node with one cell, sharing the state of the area it is made in; a leaf takes the next pane
    // code and its page state
    static CBvSplitWnd* CreatePane(CWnd* pParent, UINT nID, bool bLeaf, bool bRows,
                                   std::shared_ptr<PageAreaState> area);

    bool IsLeaf() const { return m_bLeaf != 0; }
    CView* GetView() const { return m_pView; }
    PaneInfo* GetPaneInfo() const { return m_pPaneInfo.get(); }
    CBvSplitWnd* ParentSplit() const;
    const std::vector<CBvSplitWnd*>& Children() const { return m_aChildren; }

    // leaf: shows rec's page in place of the view shown (the old view leaves the document and
    // goes); null, with the old view gone too, when no view could be made
    CView* ReplaceView(const PvInfo& rec);
    // the same with a view made elsewhere (not yet created as a window)
    CView* PlaceView(CView* pView, const PvInfo& rec);
    // Adds a column (a row) right of (below) this pane; the new leaf shows the blank page. cxBefore:
    // how much of this node's width stays left of the new column. Returns the new leaf or null.
    CBvSplitWnd* SplitColumn(int cxBefore);
    CBvSplitWnd* SplitRow(int cyBefore);
    // removes child col (row) with everything under it
    void DeleteColumn(int col);
    void DeleteRow(int row);
    // tells the server that every pane code under this node is gone
    void ReleasePaneCodes();
    void CollectLeaves(std::vector<CBvSplitWnd*>& out);
    CBvSplitWnd* LeafOfView(CView* pView);
    // hit code of a point in this node (client coordinates); 0 while a page fills the area
    int HitTest(CPoint pt) const override;
    HCURSOR SetSplitCursor(int ht) override;
    // a leaf frames its page: the active page in the active pane's colour
    void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;

    // the tree as a screen-file model (sizes are the current ones)
    ScreenNode SaveLayout() const;
    // builds the children of this (emptied) node from a checked model; leaves whose page kind has
    // no view are left out
    void LoadLayout(const ScreenNode& node, double scaleY, double scaleX, int depth);
    // destroys every child
    void RemoveAllChildren();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // the user's splitting: a drag from the page area's right (bottom) strip adds a column (row)
    // beside (under) the pane where the mouse is let go; a bar dragged onto the next bar or the
    // area's edge removes the pane it squeezed away
    void OnEdgeStripDrag(bool bRow, CPoint ptRelease) override;
    void OnBarMoved() override;

    BYTE m_bLeaf = 1;
    std::vector<CBvSplitWnd*> m_aChildren;
    WORD m_wPaneCode = 0;
    std::unique_ptr<PaneInfo> m_pPaneInfo;
    CView* m_pView = nullptr;
    std::shared_ptr<PageAreaState> m_pArea; // never null

protected:
    void PostNcDestroy() override;
    void OnDestroy() override;

private:
    void Activate(CView* v);
    CBvSplitWnd* AddCell(bool bRows, int before, int knownSize = 0);
    CBvSplitWnd* WrapInSplit(bool bRows);
    void RemoveChild(int index);
    void OnCollapseChild(CBvSplitWnd* node);
    void RelayoutUp();
};
// the pane font of a leaf, by its pane code (0x10000 + code in the colour and font table)
constexpr DWORD PaneFontId(WORD code) { return 0x10000u + code; }
