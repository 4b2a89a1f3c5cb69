/*
 * Builds and edits the page area as a tree of splitter nodes. A leaf holds one page view and a
 * pane code; an inner node holds child nodes in rows or in columns. Every node of one tree shares
 * a single PageAreaState: the activation hook, services, document, packet sender and enlarged and
 * deferral flags. Splitting adds a blank leaf to a node already running that way, or first wraps
 * the node in a new split. Dropping a zero-size cell, collapsing a one-child node and destroying a
 * replaced view are posted and finished in WindowProc. Every change ends in RelayoutUp, and
 * SaveLayout and LoadLayout turn the tree into ScreenNode records and back.
 */
#include "app/BvSplitWnd.h"

#include "app/PageKinds.h"
#include "pages/SysControl.h"
#include "market/PageCommands.h"
#include "pages/BasePageView.h"
#include "pages/PageDoc.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/DC.h"

#include <QWidget>

#include <algorithm>

IMPLEMENT_DYNAMIC(CBvSplitWnd, CSplitterWnd)

namespace {
// This is the width in pixels of the strips along the area's right and bottom edges that are
// dragged to split. A release inside the last kEdgeStrip pixels is ignored.
constexpr int kEdgeStrip = 4;
// Every leaf gets this border, which OnDrawSplitter paints as two 1-pixel frames on the active
// pane.
constexpr int kPaneBorder = 2;

// Climbs the parent chain to the nearest frame window, or returns null when the node is not inside
// one.
CFrameWnd* FrameOf(CWnd* w)
{
    for (CWnd* p = w; p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p))
            return f;
    return nullptr;
}

// Returns true when node is w itself or one of its ancestors; a null w gives false.
bool IsUnder(CWnd* w, CWnd* node)
{
    for (CWnd* p = w; p; p = p->GetParent())
        if (p == node)
            return true;
    return false;
}
} // namespace

// The 5-pixel gap also enters the size arithmetic: AddCell adds it per cell when moving an offset
// into the parent and subtracts it from the shrunk cell.
CBvSplitWnd::CBvSplitWnd() { m_cxSplitterGap = 5; }

void CBvSplitWnd::Activate(CView* v)
{
    // the page area decides; a tree made without one (its own tests) tells the frame itself
    if (m_pArea->fnActivate)
        m_pArea->fnActivate(v);
    else if (CFrameWnd* f = FrameOf(this))
        f->SetActiveView(v, v != nullptr);
}

CBvSplitWnd::~CBvSplitWnd() = default;

// Nodes are heap-allocated in CreatePane and free themselves once their window is gone. Callers
// therefore destroy the window instead of deleting the node.
void CBvSplitWnd::PostNcDestroy() { delete this; }

void CBvSplitWnd::OnDestroy()
{
    // the windows under this node go with it
    m_aChildren.clear();
    m_pView = nullptr;
}

// Makes a node that shares area, or a fresh PageAreaState when none is given. A leaf takes a new
// pane code and an empty PaneInfo before its window exists. If window creation fails, the node is
// deleted and null is returned.
CBvSplitWnd* CBvSplitWnd::CreatePane(CWnd* pParent, UINT nID, bool bLeaf, bool bRows,
                                     std::shared_ptr<PageAreaState> area)
{
    auto* n = new CBvSplitWnd;
    n->m_pArea = area ? std::move(area) : std::make_shared<PageAreaState>();
    n->m_bLeaf = bLeaf ? 1 : 0;
    if (bLeaf) {
        n->m_wPaneCode = TakePaneCode();
        n->m_pPaneInfo = std::make_unique<PaneInfo>();
    }
    if (!n->Create(pParent, bRows, WS_CHILD | WS_VISIBLE, nID)) {
        delete n;
        return nullptr;
    }
    if (bLeaf)
        n->SetBorder(kPaneBorder);
    return n;
}

// Builds the starting tree: a top node holding one leaf that shows rec, with edge strips turned
// on. If the leaf or its view fails, destroying the top window takes the leaf with it.
CBvSplitWnd* CBvSplitWnd::CreateNested(CWnd* pParent, const PvInfo& rec, UINT nID, std::shared_ptr<PageAreaState> area)
{
    CBvSplitWnd* top = CreatePane(pParent, nID, false, false, std::move(area));
    if (!top)
        return nullptr;
    CBvSplitWnd* leaf = CreatePane(top, ID_FIRST_PANE, true, false, top->m_pArea);
    if (!leaf || !leaf->ReplaceView(rec)) {
        top->DestroyWindow();
        return nullptr;
    }
    top->m_aChildren.push_back(leaf);
    top->EnableEdgeStrips(kEdgeStrip);
    return top;
}

// Returns null for the top node, whose parent is not a splitter node.
CBvSplitWnd* CBvSplitWnd::ParentSplit() const { return dynamic_cast<CBvSplitWnd*>(GetParent()); }

CView* CBvSplitWnd::ReplaceView(const PvInfo& rec)
{
    if (!m_bLeaf)
        return nullptr;
    // A page kind without a maker yields null, and the leaf keeps its current view.
    PageViewMaker make = GetPageRuntimeClass(rec);
    if (!make)
        return nullptr;
    return PlaceView(make(rec), rec);
}

CView* CBvSplitWnd::PlaceView(CView* v, const PvInfo& rec)
{
    if (!m_bLeaf || !v)
        return nullptr;
    // The page gets its record, and the leaf's pane code as its page id, before its window exists.
    if (auto* page = dynamic_cast<CBasePageView*>(v)) {
        page->SetPageInfo(rec);
        page->m_wPageId = m_wPaneCode;
    }
    if (auto* given = dynamic_cast<CGivenServices*>(v); given && m_pArea->pServices)
        given->GiveServices(*m_pArea->pServices);
    if (!v->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), this, ID_FIRST_PANE))
        return nullptr; // a view whose creation failed has gone with its window
    CView* old = m_pView;
    m_pView = v;
    m_pPaneInfo->pvShown = rec;
    if (old) {
        // the new view is told it is active: its mouse and menu handling wait for that
        if (CFrameWnd* f = FrameOf(this); f && f->GetActiveView() == old)
            Activate(v);
        if (CDocument* d = old->GetDocument()) {
            // Auto-delete is switched off while the old view leaves its document, so removing the
            // last view does not delete the document; the flag is then restored.
            const bool autoDelete = d->m_bAutoDelete;
            d->m_bAutoDelete = false;
            d->RemoveView(old);
            d->m_bAutoDelete = autoDelete;
        }
        // The old view is hidden and moved off ID_FIRST_PANE so the pane slot holds only the new
        // view. Its window is destroyed later through WM_DROP_OLD_VIEW rather than during this
        // call.
        old->ShowWindow(SW_HIDE);
        old->SetDlgCtrlID(ID_FIRST_PANE + 1);
        ::PostMessage(m_hWnd, WM_DROP_OLD_VIEW, 0, static_cast<LPARAM>(old->m_hWnd));
    }
    // The new view joins the shared document after the old one has left it.
    if (m_pArea->pDocument)
        m_pArea->pDocument->AddView(v);
    RelayoutUp();
    return v;
}

void CBvSplitWnd::RelayoutUp()
{
    // a splitter bounds its size by its children's: every node up to the top takes the change,
    // and the frame places the top again
    CBvSplitWnd* top = this;
    for (CBvSplitWnd* n = this; n; n = n->ParentSplit()) {
        n->RecalcLayout();
        top = n;
    }
    if (CFrameWnd* f = FrameOf(this))
        f->RecalcLayout();
    // panes that moved or changed size paint themselves anew
    std::vector<CBvSplitWnd*> leaves;
    top->CollectLeaves(leaves);
    for (CBvSplitWnd* l : leaves)
        if (CView* v = l->GetView()) {
            if (auto* page = dynamic_cast<CBasePageView*>(v))
                page->RecalcLayout();
            v->Invalidate();
        }
}

// Puts a new split node in this node's place under its parent and moves this node into it as its
// only child. The parent's pane sizes are kept, so a leaf at index 1 of three columns becomes
// child 0 of a new node of the same width at index 1. Returns null when there is no parent or the
// parent does not list this node.
CBvSplitWnd* CBvSplitWnd::WrapInSplit(bool bRows)
{
    CBvSplitWnd* parent = ParentSplit();
    if (!parent)
        return nullptr;
    auto it = std::find(parent->m_aChildren.begin(), parent->m_aChildren.end(), this);
    if (it == parent->m_aChildren.end())
        return nullptr;
    const int index = static_cast<int>(it - parent->m_aChildren.begin());
    // The parent's sizes are read before the swap and put back after the relayout, so the wrap
    // does not move any bar.
    const std::vector<int> sizes = parent->GetPaneSizes();
    CRect rc;
    GetClientRect(&rc);
    // The new node takes this node's control id, so the parent places it in the same slot.
    CBvSplitWnd* w = CreatePane(parent, static_cast<UINT>(GetDlgCtrlID()), false, bRows, m_pArea);
    if (!w)
        return nullptr;
    parent->PlaceChild(w, index);
    parent->m_aChildren[static_cast<std::size_t>(index)] = w;
    SetParent(w);
    // Inside the new node, this node is the first pane.
    SetDlgCtrlID(ID_FIRST_PANE);
    w->m_aChildren.push_back(this);
    w->MoveWindow(0, 0, rc.Width(), rc.Height());
    w->RelayoutUp();
    parent->SetPaneSizes(sizes);
    return w;
}

// Adds a blank leaf at the end, cut from the last cell at offset before. A node takes it only when
// it is not a leaf and has one cell or already runs the wanted way. Otherwise the request climbs
// to a multi-cell parent running that way, or the node is wrapped in a new split. knownSize is
// used when the node has no size yet.
CBvSplitWnd* CBvSplitWnd::AddCell(bool bRows, int before, int knownSize)
{
    const int count = static_cast<int>(m_aChildren.size());
    const bool canTake = !m_bLeaf && (count == 1 || IsRowsLayout() == bRows);
    if (!canTake) {
        CBvSplitWnd* parent = ParentSplit();
        if (parent && parent->m_aChildren.size() > 1 && parent->IsRowsLayout() == bRows) {
            // the parent already runs this way: it grows at its end
            std::vector<int> sizes = parent->GetPaneSizes();
            // The offset is moved into the parent's frame by adding every cell but the last plus
            // one gap each. Sizes {200, 300, 150} with before 40 give 40 + 205 + 305 = 550.
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
                before += sizes[i] + m_cxSplitterGap;
            return parent->AddCell(bRows, before);
        }
        if (parent) {
            // the new node is laid out later: it takes this node's size now
            CRect own;
            GetClientRect(&own);
            CBvSplitWnd* w = WrapInSplit(bRows);
            return w ? w->AddCell(bRows, before, bRows ? own.Height() : own.Width()) : nullptr;
        }
        AfxMessageBox(bRows ? "意外错误:m_nCols>1 && SplitRow!" : "意外错误:m_nRows>1 && SplitColumn!");
        return nullptr;
    }
    // A node holds at most kMaxSplitCells cells; beyond that nothing is added.
    if (count >= kMaxSplitCells)
        return nullptr;
    CRect rc;
    GetClientRect(&rc);
    int client = bRows ? rc.Height() : rc.Width();
    // A node not yet laid out reports no size, so the wrapped node's size, passed as knownSize,
    // stands in.
    if (client <= 0)
        client = knownSize;
    std::vector<int> sizes = GetPaneSizes();
    if (count == 1)
        sizes = {client}; // one cell has the whole node, whichever way it ran
    if (sizes.empty())
        return nullptr;
    // The new cell's size comes from the offset, the whole length, the last cell and the gap;
    // below 1, no cell is added.
    const int newSize = NewSplitSize(before, client, sizes.back(), m_cxSplitterGap);
    if (newSize < 1)
        return nullptr;
    SetRowsLayout(bRows);
    // Children in rows are numbered in steps of 16 from ID_FIRST_PANE and children in columns in
    // steps of 1. The third cell (count 2) gets +32 in rows or +2 in columns.
    const UINT id = static_cast<UINT>(ID_FIRST_PANE + (bRows ? count * 16 : count));
    CBvSplitWnd* leaf = CreatePane(this, id, true, false, m_pArea);
    if (!leaf)
        return nullptr;
    PvInfo blank = FreshPvInfo();
    blank.wKind = PAGE_BLANK;
    CView* v = leaf->ReplaceView(blank);
    if (!v) {
        leaf->DestroyWindow();
        return nullptr;
    }
    m_aChildren.push_back(leaf);
    // The last cell gives up the new cell plus one gap but keeps at least 1. A last cell of 400
    // with a new cell of 150 leaves 245.
    sizes.back() = std::max(1, sizes.back() - newSize - m_cxSplitterGap);
    sizes.push_back(newSize);
    RelayoutUp();
    SetPaneSizes(sizes);
    // While a screen is being loaded, the loader runs the initial update; otherwise the new page
    // is updated here and then made active.
    if (!m_pArea->bDeferInitialUpdate)
        v->OnInitialUpdate();
    Activate(v);
    return leaf;
}

CBvSplitWnd* CBvSplitWnd::SplitColumn(int cxBefore) { return AddCell(false, cxBefore); }
CBvSplitWnd* CBvSplitWnd::SplitRow(int cyBefore) { return AddCell(true, cyBefore); }

void CBvSplitWnd::RemoveChild(int index)
{
    if (index < 0 || index >= static_cast<int>(m_aChildren.size()))
        return;
    CBvSplitWnd* child = m_aChildren[static_cast<std::size_t>(index)];
    // The pane codes of every leaf under the child go out in one release packet before its windows
    // are destroyed.
    child->ReleasePaneCodes();
    if (CFrameWnd* f = FrameOf(this); f && IsUnder(f->GetActiveView(), child)) {
        // the pane before it (or the first) becomes active
        CBvSplitWnd* next = m_aChildren[static_cast<std::size_t>(index > 0 ? index - 1 : (index + 1))];
        std::vector<CBvSplitWnd*> leaves;
        if (next != child)
            next->CollectLeaves(leaves);
        Activate(leaves.empty() ? nullptr : leaves.front()->GetView());
    }
    m_aChildren.erase(m_aChildren.begin() + index);
    child->DestroyWindow();
    RelayoutUp();
    // A node left with one cell asks its parent, by a posted message, to put that cell in its
    // place.
    if (m_aChildren.size() == 1)
        if (CBvSplitWnd* parent = ParentSplit())
            ::PostMessage(parent->m_hWnd, WM_COLLAPSE_CHILD, 0, static_cast<LPARAM>(m_hWnd));
}

// A multi-cell node laid out in rows refuses to lose a column and shows a message; a one-cell node
// may be emptied either way.
void CBvSplitWnd::DeleteColumn(int col)
{
    if (m_bLeaf)
        return;
    if (IsRowsLayout() && m_aChildren.size() > 1) {
        AfxMessageBox("意外错误:m_nRows>1 && DeleteColumn!");
        return;
    }
    RemoveChild(col);
}

// A multi-cell node laid out in columns refuses to lose a row and shows a message; a one-cell node
// may be emptied either way.
void CBvSplitWnd::DeleteRow(int row)
{
    if (m_bLeaf)
        return;
    if (!IsRowsLayout() && m_aChildren.size() > 1) {
        AfxMessageBox("意外错误:m_nCols>1 && DeleteRow!");
        return;
    }
    RemoveChild(row);
}

// Replaces node, which must be a direct child with exactly one child, by that grandchild, keeping
// node's slot, control id and the pane sizes. The grandchild is reparented before node is
// destroyed, so it survives.
void CBvSplitWnd::OnCollapseChild(CBvSplitWnd* node)
{
    auto it = std::find(m_aChildren.begin(), m_aChildren.end(), node);
    if (it == m_aChildren.end() || node->m_aChildren.size() != 1)
        return;
    const int index = static_cast<int>(it - m_aChildren.begin());
    const std::vector<int> sizes = GetPaneSizes();
    CBvSplitWnd* only = node->m_aChildren.front();
    // Node's list is emptied first, so it no longer refers to the cell that moves up.
    node->m_aChildren.clear();
    only->SetParent(this);
    only->SetDlgCtrlID(node->GetDlgCtrlID());
    PlaceChild(only, index);
    m_aChildren[static_cast<std::size_t>(index)] = only;
    node->DestroyWindow();
    RelayoutUp();
    SetPaneSizes(sizes);
}

void CBvSplitWnd::CollectLeaves(std::vector<CBvSplitWnd*>& out)
{
    if (m_bLeaf) {
        out.push_back(this);
        return;
    }
    for (CBvSplitWnd* c : m_aChildren)
        c->CollectLeaves(out);
}

CBvSplitWnd* CBvSplitWnd::LeafOfView(CView* pView)
{
    std::vector<CBvSplitWnd*> leaves;
    CollectLeaves(leaves);
    for (CBvSplitWnd* l : leaves)
        if (l->m_pView == pView)
            return l;
    return nullptr;
}

// Collects the pane code of every leaf under this node into one release packet. Nothing is sent
// when the area has no packet sender.
void CBvSplitWnd::ReleasePaneCodes()
{
    std::vector<CBvSplitWnd*> leaves;
    CollectLeaves(leaves);
    if (leaves.empty())
        return;
    std::vector<WORD> codes;
    for (CBvSplitWnd* l : leaves)
        codes.push_back(l->m_wPaneCode);
    if (m_pArea->fnSendPanePacket)
        m_pArea->fnSendPanePacket(BuildPaneReleasePacket(codes));
}

// Describes this node to SplitHitTest. A leaf or one-cell node is one full cell, and a multi-cell
// node gives its sizes as column widths or row heights. nAreaRight and nAreaBottom are the top
// node's far edges measured from this node's origin, so the area's edge strips are found from any
// node.
int CBvSplitWnd::HitTest(CPoint pt) const
{
    SplitGeometry g;
    CRect rc;
    GetClientRect(&rc);
    g.nWidth = rc.Width();
    g.nHeight = rc.Height();
    const std::vector<int> sizes = m_bLeaf ? std::vector<int>{} : GetPaneSizes();
    const bool rows = !m_bLeaf && IsRowsLayout() && m_aChildren.size() > 1;
    g.aColWidths = rows || sizes.empty() ? std::vector<int>{g.nWidth} : sizes;
    g.aRowHeights = !rows || sizes.empty() ? std::vector<int>{g.nHeight} : sizes;
    g.nGap = m_cxSplitterGap;
    g.bEnlarged = m_pArea->bEnlarged;
    // the edges of the whole page area in this node's coordinates
    const CBvSplitWnd* top = this;
    while (const CBvSplitWnd* p = top->ParentSplit())
        top = p;
    g.nAreaRight = g.nWidth;
    g.nAreaBottom = g.nHeight;
    // For example, with this node at x 300 in the window and the top node at x 0 with width 800,
    // nAreaRight becomes 500.
    if (GetWidget() && top->GetWidget()) {
        const QPoint o = GetWidget()->mapTo(top->GetWidget()->window(), QPoint(0, 0));
        const QPoint t = top->GetWidget()->mapTo(top->GetWidget()->window(), QPoint(0, 0));
        g.nAreaRight = t.x() + top->GetWidget()->width() - o.x();
        g.nAreaBottom = t.y() + top->GetWidget()->height() - o.y();
    }
    return SplitHitTest(g, pt.x, pt.y);
}

// Maps hit codes to cursor ids. Codes 1 and 2 get a new-row or new-column look, and a different
// one when this multi-cell node already runs the other way. Codes 101–115 get the row bar, 201–215
// the column bar, and 3 and 301–525 the both-ways look; anything else is the arrow.
HCURSOR CBvSplitWnd::SetSplitCursor(int ht)
{
    // the program's own cursors: images of its choice, the standard sizing looks
    static const bool registered = [] {
        RegisterCursorLook(IDC_SPLIT_NEW_ROW, IDC_SIZENS);
        RegisterCursorLook(IDC_SPLIT_NEW_ROW_COLS, IDC_SIZENS);
        RegisterCursorLook(IDC_SPLIT_NEW_COL, IDC_SIZEWE);
        RegisterCursorLook(IDC_SPLIT_NEW_COL_ROWS, IDC_SIZEWE);
        RegisterCursorLook(IDC_SPLIT_ROW_BAR, IDC_SIZENS);
        RegisterCursorLook(IDC_SPLIT_COLUMN_BAR, IDC_SIZEWE);
        RegisterCursorLook(IDC_SPLIT_BOTH, IDC_SIZEALL);
        return true;
    }();
    (void)registered;
    const bool split = !m_bLeaf && m_aChildren.size() > 1;
    UINT id = IDC_ARROW;
    if (ht == 1)
        id = split && !IsRowsLayout() ? IDC_SPLIT_NEW_ROW_COLS : IDC_SPLIT_NEW_ROW;
    else if (ht == 2)
        id = split && IsRowsLayout() ? IDC_SPLIT_NEW_COL_ROWS : IDC_SPLIT_NEW_COL;
    else if (ht >= 101 && ht <= 115)
        id = IDC_SPLIT_ROW_BAR;
    else if (ht >= 201 && ht <= 215)
        id = IDC_SPLIT_COLUMN_BAR;
    else if (ht == 3 || (ht >= 301 && ht <= 525))
        id = IDC_SPLIT_BOTH;
    return LoadStandardCursor(id);
}

void CBvSplitWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    CFrameWnd* f = FrameOf(this);
    if (pDC && nType == splitBorder && m_bLeaf && m_pView && f && f->GetActiveView() == m_pView) {
        // the active pane: two 1-pixel frames
        const COLORREF c = SysCtrlGetColor(CLR_ACTIVE_PANE_FRAME);
        CRect r = rect;
        pDC->Draw3dRect(&r, c, c);
        r.DeflateRect(1, 1);
        pDC->Draw3dRect(&r, c, c);
        return;
    }
    CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
}

// A leaf records its pane code and its current view's record, or the last shown record when it has
// no view. It keeps a settings block only for multi-chart pages and only when the block is exactly
// kScreenBlockSize bytes, plus its pane font when one is set. An inner node records its direction,
// its sizes and each child in order.
ScreenNode CBvSplitWnd::SaveLayout() const
{
    ScreenNode n;
    if (m_bLeaf) {
        n.bLeaf = true;
        n.wPaneCode = m_wPaneCode;
        n.pv = m_pView ? GetViewRecord(m_pView) : m_pPaneInfo->pvShown;
        if (auto* arb = dynamic_cast<ISettingsBlockPage*>(m_pView); arb && n.pv.wKind == PAGE_MULTI_CHART)
            n.strBlock = arb->SaveSettingsBlock();
        else if (n.pv.wKind == PAGE_MULTI_CHART &&
                 m_pPaneInfo->strSecond.size() == static_cast<std::size_t>(kScreenBlockSize))
            n.strBlock = m_pPaneInfo->strSecond;
        if (n.strBlock.size() != static_cast<std::size_t>(kScreenBlockSize))
            n.strBlock.clear();
        if (CFont* f = SysControl().GetFont(PaneFontId(m_wPaneCode))) {
            LOGFONT lf{};
            if (f->GetLogFont(&lf)) {
                n.bFont = true;
                std::memcpy(n.abFont.data(), &lf, sizeof lf);
            }
        }
        return n;
    }
    n.bLeaf = false;
    // A one-cell node is saved as columns, whatever its layout.
    n.bRows = IsRowsLayout() && m_aChildren.size() > 1;
    for (int s : GetPaneSizes())
        n.aSizes.push_back(s);
    for (const CBvSplitWnd* c : m_aChildren)
        n.aChildren.push_back(c->SaveLayout());
    return n;
}

// Appends the node described by node as the next child of this node. Sizes are scaled by scaleY
// for rows and scaleX for columns. A child that fails to load is skipped and adds no size, so
// sizes stay aligned with the children actually present. An inner node that ends up empty is
// removed again, and below kScreenMaxDepth inner nodes are not built.
void CBvSplitWnd::LoadLayout(const ScreenNode& node, double scaleY, double scaleX, int depth)
{
    const int index = static_cast<int>(m_aChildren.size());
    // The child id uses the same rows-by-16, columns-by-1 scheme as AddCell.
    const UINT id = static_cast<UINT>(ID_FIRST_PANE + (IsRowsLayout() ? index * 16 : index));
    if (node.bLeaf) {
        if (!GetPageRuntimeClass(node.pv))
            return; // no page for that kind: the pane is left out, and so is its font
        CBvSplitWnd* leaf = CreatePane(this, id, true, false, m_pArea);
        if (!leaf)
            return;
        if (!leaf->ReplaceView(node.pv)) {
            leaf->DestroyWindow();
            return;
        }
        if (node.bFont) {
            LOGFONT lf;
            std::memcpy(&lf, node.abFont.data(), sizeof lf);
            // SysControl receives the font when it is created; if creation fails, the font is
            // deleted here.
            auto* f = new CFont;
            if (f->CreateFontIndirect(&lf))
                SysControl().SetFont(PaneFontId(leaf->m_wPaneCode), f);
            else
                delete f;
        }
        if (!node.strBlock.empty()) {
            leaf->m_pPaneInfo->strSecond = node.strBlock;
            // the page starts from its own setting (its initial update comes after the whole screen)
            if (auto* arb = dynamic_cast<ISettingsBlockPage*>(leaf->GetView()))
                arb->RestoreSettingsBlock(node.strBlock);
        }
        m_aChildren.push_back(leaf);
        leaf->RelayoutUp();
        return;
    }
    if (depth > kScreenMaxDepth)
        return;
    CBvSplitWnd* split = CreatePane(this, id, false, node.bRows, m_pArea);
    if (!split)
        return;
    m_aChildren.push_back(split);
    std::vector<int> sizes;
    for (std::size_t i = 0; i < node.aChildren.size(); ++i) {
        const std::size_t before = split->m_aChildren.size();
        split->LoadLayout(node.aChildren[i], scaleY, scaleX, depth + 1);
        // A size missing from the record counts as 1 before scaling.
        if (split->m_aChildren.size() > before)
            sizes.push_back(ScaleScreenSize(i < node.aSizes.size() ? node.aSizes[i] : 1, node.bRows ? scaleY : scaleX));
    }
    if (split->m_aChildren.empty()) {
        m_aChildren.pop_back();
        split->DestroyWindow();
        return;
    }
    split->RelayoutUp();
    split->SetPaneSizes(sizes);
}

// The list is swapped out first, so destroying a child never touches the list being walked.
void CBvSplitWnd::RemoveAllChildren()
{
    std::vector<CBvSplitWnd*> children;
    children.swap(m_aChildren);
    for (CBvSplitWnd* c : children)
        c->DestroyWindow();
}

// When a drag from the bottom or right strip is released, finds the leaf under the point whose far
// edge reaches that strip and splits it at the offset inside the leaf. A release at y 300 in a
// leaf whose top is 120 splits a row at 180.
void CBvSplitWnd::OnEdgeStripDrag(bool bRow, CPoint pt)
{
    if (m_pArea->bEnlarged)
        return; // the bars rest while a page fills the area
    CRect area;
    GetClientRect(&area);
    if ((bRow ? pt.y : pt.x) >= (bRow ? area.Height() : area.Width()) - kEdgeStrip)
        return; // let go on the strip itself: nothing to split
    std::vector<CBvSplitWnd*> leaves;
    CollectLeaves(leaves);
    for (CBvSplitWnd* leaf : leaves) {
        if (!leaf->GetWidget() || !GetWidget())
            continue;
        const QPoint o = leaf->GetWidget()->mapTo(GetWidget(), QPoint(0, 0));
        const QRect r(o, leaf->GetWidget()->size());
        // the pane on the release line, at the strip's end of the area
        const bool onLine = bRow ? (pt.x >= r.left() && pt.x <= r.right() && pt.y >= r.top() &&
                                    r.bottom() >= area.Height() - kEdgeStrip - 2)
                                 : (pt.y >= r.top() && pt.y <= r.bottom() && pt.x >= r.left() &&
                                    r.right() >= area.Width() - kEdgeStrip - 2);
        if (!onLine || (bRow ? pt.y < r.top() : pt.x < r.left()))
            continue;
        if (bRow)
            leaf->SplitRow(pt.y - r.top());
        else
            leaf->SplitColumn(pt.x - r.left());
        return;
    }
}

void CBvSplitWnd::OnBarMoved()
{
    // A bar dragged until a cell has zero size removes that cell. Only the first such cell is
    // handled, and its removal is posted so it runs after the drag handling.
    if (m_bLeaf || m_aChildren.size() < 2)
        return;
    const std::vector<int> sizes = GetPaneSizes();
    for (std::size_t i = 0; i < sizes.size() && i < m_aChildren.size(); ++i)
        if (sizes[i] == 0) {
            ::PostMessage(m_hWnd, WM_DROP_PANE, i, 0);
            return;
        }
}

LRESULT CBvSplitWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROP_PANE) {
        const int index = static_cast<int>(wParam);
        const std::vector<int> sizes = GetPaneSizes();
        // The size is checked again on arrival, since the bars may have moved after the message
        // was posted.
        if (!m_bLeaf && m_aChildren.size() > 1 && index < static_cast<int>(sizes.size()) && sizes[index] == 0) {
            if (IsRowsLayout())
                DeleteRow(index);
            else
                DeleteColumn(index);
        }
        return 0;
    }
    if (message == WM_COLLAPSE_CHILD) {
        if (auto* node = dynamic_cast<CBvSplitWnd*>(CWnd::FromHandle(static_cast<HWND>(lParam))))
            OnCollapseChild(node);
        return 0;
    }
    if (message == WM_DROP_OLD_VIEW) {
        // A view that is current again in this pane is not destroyed.
        if (CWnd* old = CWnd::FromHandle(static_cast<HWND>(lParam)); old && old != m_pView)
            old->DestroyWindow();
        return 0;
    }
    return CSplitterWnd::WindowProc(message, wParam, lParam);
}
