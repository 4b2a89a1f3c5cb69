/*
 * Runs the frame's page area, a nested split-window tree whose leaves each show one page view,
 * together with the PageAreaState it shares with that tree (services, activation callback, pane
 * packet sender, document, enlarged flag). An application-wide event filter makes the pane that
 * gets a click, key or focus the active one. SwitchPage is the common path: it pushes the outgoing
 * page onto the leaf's history, carries a quote list's rows into stock pages, replaces the leaf's
 * view, restores a list's state when going back, and shows the blank page when setup fails. The
 * key and command handlers work out a new PvInfo and hand it to SwitchPage. m_bGoBack is raised
 * only around the calls that return to a page or re-lay out lists.
 */
#include "app/PageArea.h"

#include "app/BvSplitWnd.h"
#include "app/PageKinds.h"
#include "app/WizardChoice.h"
#include "market/PageCommands.h"
#include "pages/BasePageView.h"
#include "pages/CodeInputDlg.h"
#include "pages/FrameServices.h"
#include "pages/Menus.h"
#include "pages/PageServices.h"
#include "pages/PageDoc.h"
#include "pages/PageStyle.h"
#include "pages/core/PageInfo.h"
#include "platform/core/MsgBox.h"
#include "program/ProgramLookups.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

// the key and cached index of a code record as a 9-byte key
void Key9Of(const SecurityTableViews& t, const STOCKCODE* rec, BYTE* key9)
{
    // The 9-byte key is the 7 key bytes followed by the record's 2-byte index in its table. Rows,
    // PvInfo::nIndex and OnEnterKey read it back in that layout.
    std::memcpy(key9, rec->abKey, 7);
    SHORT idx = -1;
    // A first key byte of 48 or more looks for the record in the pQhCode table, anything lower in
    // the pStockCode table. The index stays -1 when the pointer lies outside the chosen table.
    if (rec->abKey[0] >= 48) {
        if (t.pQhCode && rec >= t.pQhCode && rec < t.pQhCode + t.nQhCount)
            idx = static_cast<SHORT>(rec - t.pQhCode);
    } else if (t.pStockCode && rec >= t.pStockCode && rec < t.pStockCode + t.nStockCount) {
        idx = static_cast<SHORT>(rec - t.pStockCode);
    }
    // The SHORT is copied in host byte order, and every reader copies it back with memcpy.
    std::memcpy(key9 + 7, &idx, 2);
}

} // namespace

// Sees the input of the whole program before its window does: a press of a mouse button, a key or the
// keyboard arriving anywhere inside a pane makes that pane active first, so that what the input runs
// (Esc, a menu's page command, a list's double click) acts on the pane the user is working in. A
// window on a page (a list covering the news page, the big-order grid) takes the input itself, and
// the page never sees it.
class CPageArea::CInputWatcher : public QObject {
public:
    // The filter covers every object in the application for as long as the watcher lives. Detach
    // resets the watcher, so OnInput cannot run after the area has let go.
    explicit CInputWatcher(CPageArea& area) : m_area(area) { qApp->installEventFilter(this); }
    ~CInputWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // input comes to widgets only; an event another thread posted to a message target is not
        // looked at (it came through Qt's posted-event queue, a hand-over the thread sanitizer cannot see)
        if (!o->isWidgetType())
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::FocusIn:
            // FocusIn is included so that focus reaching a pane by Tab, with no click, also
            // activates it.
            m_area.OnInput(static_cast<QWidget*>(o));
            break;
        default:
            break;
        }
        // Always false, so the event still reaches its target after the pane has been activated.
        return false;
    }

private:
    CPageArea& m_area;
};

CPageArea::CPageArea(CFrameWnd& frame, const CPageServices& services)
    : m_frame(frame), m_services(services), m_pState(std::make_shared<PageAreaState>())
{
    m_pState->pServices = &services;
    // The tree calls this through the shared state. A null view deactivates the area.
    m_pState->fnActivate = [this](CView* v) {
        if (v)
            Activate(v);
        else
            Deactivate();
    };
}

CPageArea::~CPageArea() { Detach(); }

// The state is shared with the split tree. Its callbacks and pointers are cleared so that the tree
// finds nulls instead of an area that has gone.
void CPageArea::Detach()
{
    m_pWatcher.reset();
    m_pState->fnSendPanePacket = nullptr;
    m_pState->fnActivate = nullptr;
    m_pState->pDocument = nullptr;
    m_pState->pServices = nullptr;
}

void CPageArea::SetPanePacketSender(std::function<void(const std::string&)> send)
{
    m_pState->fnSendPanePacket = std::move(send);
}

bool CPageArea::Create(UINT nID)
{
    PvInfo blank = FreshPvInfo();
    blank.wKind = PAGE_BLANK;
    m_pSplitWnd = CBvSplitWnd::CreateNested(&m_frame, blank, nID, m_pState);
    if (!m_pSplitWnd)
        return false;
    // The handle is kept so that Top() can check the tree's window still belongs to the same
    // object.
    m_hSplitWnd = m_pSplitWnd->GetSafeHwnd();
    m_pWatcher = std::make_unique<CInputWatcher>(*this);
    // The first child's view becomes the active pane after creation.
    Activate(Top()->Children().front()->GetView());
    return true;
}

// Returns null once the handle no longer maps to m_pSplitWnd, which guards every use of the tree.
CBvSplitWnd* CPageArea::Top() const
{
    // the tree goes with the frame's window, before the frame lets the area go
    return m_pSplitWnd && CWnd::FromHandle(m_hSplitWnd) == m_pSplitWnd ? m_pSplitWnd : nullptr;
}

bool CPageArea::IsEnlarged() const { return m_pState->bEnlarged; }

// ---- the active pane ----

CView* CPageArea::ActiveView() const { return m_frame.GetActiveView(); }

CBvSplitWnd* CPageArea::ActiveLeaf() const
{
    // While enlarged, the view has been moved under Top and out of its leaf, so the remembered
    // pane is returned instead.
    if (m_pState->bEnlarged && m_pEnlargedPane)
        return m_pEnlargedPane;
    return Top() ? Top()->LeafOfView(ActiveView()) : nullptr;
}

bool CPageArea::IsPaneView(const CView* v) const
{
    if (!v || !Top())
        return false;
    if (m_pState->bEnlarged && v == m_pEnlargedView)
        return true;
    // A pane view is the view of the leaf that is its parent. Windows opened on a page fail this
    // test and never become the active pane.
    auto* leaf = dynamic_cast<CBvSplitWnd*>(v->GetParent());
    return leaf && leaf->IsLeaf() && leaf->GetView() == v;
}

void CPageArea::Activate(CView* v, bool bFocus)
{
    if (!IsPaneView(v))
        return;
    // The frame title changes only when the active pane changes. Focus may still be set when the
    // pane stays the same.
    if (v != ActiveView()) {
        m_frame.SetActiveView(v);
        // the caption names the page of the active pane
        if (auto* page = dynamic_cast<CBasePageView*>(v))
            page->UpdateFrameTitle();
        else if (auto* sink = dynamic_cast<IPageSink*>(v))
            sink->SetTitleByViewKind();
    }
    if (bFocus)
        FocusActiveView();
}

void CPageArea::Deactivate() { m_frame.SetActiveView(nullptr, FALSE); }

void CPageArea::FocusActiveView()
{
    CView* v = ActiveView();
    if (!v || !v->GetWidget() || !m_frame.GetWidget())
        return;
    // No focus is taken while focus is in another top-level window, such as an open dialog.
    if (QWidget* f = QApplication::focusWidget(); f && f->window() != m_frame.GetWidget()->window())
        return;
    v->SetFocus();
}

CView* CPageArea::PaneViewOf(const QWidget* w) const
{
    // Widgets outside the tree are rejected at once. Otherwise the walk up the parents stops at
    // the first pane view, so a control inside a page resolves to that page.
    if (!w || !Top() || !Top()->GetWidget() || !Top()->GetWidget()->isAncestorOf(w))
        return nullptr;
    for (CWnd* p = CWnd::FromWidget(w); p; p = p->GetParent())
        if (auto* v = dynamic_cast<CView*>(p); v && IsPaneView(v))
            return v;
    return nullptr;
}

void CPageArea::OnInput(QWidget* w)
{
    if (CView* v = PaneViewOf(w); v && v != ActiveView())
        Activate(v);
}

WORD CPageArea::PaneCodeOf(HWND view) const
{
    // The enlarged view's parent is Top, not its leaf, so the parent walk below would miss its
    // pane code.
    if (m_pState->bEnlarged && m_pEnlargedPane && m_pEnlargedView && CWnd::FromHandle(view) == m_pEnlargedView)
        return m_pEnlargedPane->m_wPaneCode;
    for (CWnd* w = CWnd::FromHandle(view); w; w = w->GetParent())
        if (auto* leaf = dynamic_cast<CBvSplitWnd*>(w); leaf && leaf->IsLeaf())
            return leaf->m_wPaneCode;
    // 0 when the window lies in no leaf.
    return 0;
}

std::vector<CView*> CPageArea::Views() const
{
    std::vector<CView*> views;
    if (m_pState->pDocument)
        views = m_pState->pDocument->GetViews();
    return views;
}

// ---- pages and history ----

void CPageArea::SetPvInfo(CView* pView)
{
    // The enlarged view is no longer under its leaf, so the remembered pane is used as a fallback.
    CBvSplitWnd* leaf = Top() ? Top()->LeafOfView(pView) : nullptr;
    if (!leaf && pView == m_pEnlargedView)
        leaf = m_pEnlargedPane;
    if (!leaf)
        return;
    PaneInfo* p = leaf->GetPaneInfo();
    const PvInfo rec = GetViewRecord(pView);
    // A history already over kMaxPaneHistory is reported and left as it is.
    if (p->history.Count() > kMaxPaneHistory) {
        AfxMessageBox("Bv Error : in SetPvInfo(), m_nCntPvInfo bigger than MaxCntPvInfo!");
        return;
    }
    if (!p->history.Push(rec))
        return;
    // the list's state and row come back with it
    if (auto* list = dynamic_cast<IListPage*>(pView);
        list && (rec.wKind == PAGE_REPORT || (rec.wKind == PAGE_RANKING && rec.dwSubKind != SUBKIND_NINE_RANKINGS))) {
        p->dwSavedState = list->GetListState();
        p->nSavedRow = static_cast<SHORT>(list->GetListRow());
    }
}

bool CPageArea::PopPvInfo(PaneInfo* pPane) { return pPane && pPane->history.Pop(m_pvCurrent); }

bool CPageArea::SwitchPage(const PvInfo* pRec)
{
    // With a null pRec the page shown is m_pvCurrent, which GoBack has filled through PopPvInfo.
    if (pRec)
        m_pvCurrent = *pRec;
    PvInfo rec = m_pvCurrent;
    CView* v = ActiveView();
    CBvSplitWnd* leaf = ActiveLeaf();
    if (!leaf)
        return false;
    PaneInfo* p = leaf->GetPaneInfo();
    // With no view, the leaf's pvShown stands for the page being left.
    const PvInfo shown = v ? GetViewRecord(v) : p->pvShown;
    if (!IsStockPageType(rec.wKind)) {
        // leaving the stock pages lets the carried rows go
        if (!m_bGoBack && IsStockPageType(shown.wKind)) {
            p->aRows.clear();
            p->strSecond.clear();
        }
    } else {
        NormalisePageKind(rec);
        // a stock page opened from the quote list steps through its rows
        if (auto* list = dynamic_cast<IListPage*>(v); list && IsListPageType(shown.wKind)) {
            std::vector<std::array<BYTE, 10>> rows;
            BYTE state = 0xFF;
            std::string second;
            if (list->TakeCarriedRows(rows, state, second)) {
                p->aRows = std::move(rows);
                p->bState = state;
                p->strSecond = std::move(second);
            }
        }
        // The row whose 7 key bytes match the new security becomes current. If none matches,
        // nCurRow keeps its old value.
        if (!p->aRows.empty()) {
            for (std::size_t i = 0; i < p->aRows.size(); ++i)
                if (std::memcmp(p->aRows[i].data(), rec.abKey, 7) == 0) {
                    p->nCurRow = static_cast<int>(i);
                    break;
                }
        }
    }
    // An unknown page kind returns false before anything is pushed or replaced.
    if (!GetPageRuntimeClass(rec))
        return false;
    // Going back must not push the page being left, or the history would never shrink.
    if (!m_bGoBack && v)
        SetPvInfo(v);
    CView* nv = leaf->ReplaceView(rec);
    if (!nv)
        return false;
    Activate(nv);
    auto* list = dynamic_cast<IListPage*>(nv);
    const bool ranking = rec.wKind == PAGE_RANKING && rec.dwSubKind != SUBKIND_NINE_RANKINGS;
    // The list state is set before OnInitialUpdate. A report gets its carried rows back, and
    // without rows its bState is reset to 0xFF. The pane's copies are cleared either way.
    if (m_bGoBack && list && (rec.wKind == PAGE_REPORT || ranking)) {
        // the list comes back as it was left
        list->SetListState(p->dwSavedState);
        if (rec.wKind == PAGE_REPORT) {
            if (!p->aRows.empty())
                list->GiveCarriedRows(std::move(p->aRows), std::move(p->strSecond));
            else
                p->bState = 0xFF;
            p->aRows.clear();
            p->strSecond.clear();
        }
    }
    nv->OnInitialUpdate();
    if (auto* sink = dynamic_cast<IPageSink*>(nv); sink && sink->PageSetupFailed()) {
        // the page's security is unknown: the blank page takes its place
        m_pvCurrent = PvInfo{};
        m_pvCurrent.wKind = PAGE_BLANK;
        if (CView* b = leaf->ReplaceView(m_pvCurrent)) {
            Activate(b);
            b->OnInitialUpdate();
        }
        return true;
    }
    if (m_bGoBack && list && (rec.wKind == PAGE_REPORT || ranking)) {
        // Read as signed, 0xFF is -1 and means no state, so only a positive state is applied.
        if (static_cast<signed char>(p->bState) > 0)
            list->SetCarriedState(p->bState);
        // The saved row is applied only if it lies within the list's current row count.
        if (p->nSavedRow < list->GetListRowCount())
            list->SetListRow(p->nSavedRow);
    }
    if (auto* page = dynamic_cast<CBasePageView*>(nv)) {
        page->UpdateFrameTitle();
        page->RecalcLayout();
    } else if (auto* sink = dynamic_cast<IPageSink*>(nv); !sink || !sink->SetTitleByViewKind()) {
        m_frame.SetWindowText(PageCaption()); // no title of its own: no earlier page's stays
    }
    nv->PostMessage(WM_QUOTE_UPDATE, 0, 1);
    if (leaf->GetWidget())
        nv->SetFocus();
    // fnPageShown receives the record of the page now shown.
    if (fnPageShown)
        fnPageShown(GetViewRecord(nv));
    return true;
}

bool CPageArea::ReplacePageView(CView* v)
{
    CBvSplitWnd* leaf = ActiveLeaf();
    // The view is owned from here on: it is deleted if there is no leaf to place it in.
    if (!v || !leaf) {
        delete v;
        return false;
    }
    // A view that is not a CBasePageView is placed with a fresh record.
    const PvInfo rec = dynamic_cast<CBasePageView*>(v) ? dynamic_cast<CBasePageView*>(v)->m_pvInfo : FreshPvInfo();
    if (CView* old = ActiveView())
        SetPvInfo(old);
    CView* nv = leaf->PlaceView(v, rec);
    if (!nv)
        return false;
    Activate(nv);
    nv->OnInitialUpdate();
    nv->PostMessage(WM_QUOTE_UPDATE, 0, 1);
    // the page it replaced may have had the keyboard: PageDown works without a click
    FocusActiveView();
    return true;
}

void CPageArea::RelayoutListPages()
{
    m_bGoBack = true;
    // the pages whose lists take the row spacing: the report, ranking, news and big-order pages; a
    // chart keeps its layout
    auto spaced = [](WORD kind) {
        return kind == PAGE_REPORT || kind == PAGE_RANKING || kind == PAGE_NEWS || kind == PAGE_BIG_ORDERS;
    };
    for (CView* v : Views())
        if (auto* page = dynamic_cast<CBasePageView*>(v); page && spaced(page->m_pvInfo.wKind)) {
            CRect rc;
            page->GetClientRect(&rc);
            page->RecalcLayout();
            // The page is laid out again for its current client size and repainted with the new
            // row spacing.
            page->OnViewSize(rc.Width(), rc.Height(), TRUE);
            page->Invalidate();
        }
    m_bGoBack = false;
}

// ---- the page commands ----

void CPageArea::GoBack()
{
    // While the code-input box is visible, Esc clears the input instead of going back.
    if (CCodeInputDlg* d = ::FrameCodeInput(); d && d->IsWindowVisible()) {
        ClearKeyboardInput();
        return;
    }
    CBvSplitWnd* leaf = ActiveLeaf();
    if (!leaf || !PopPvInfo(leaf->GetPaneInfo()))
        return;
    // Raised for this one SwitchPage, so the page being left is not pushed and the list state is
    // restored.
    m_bGoBack = true;
    SwitchPage(nullptr);
    m_bGoBack = false;
}

void CPageArea::StepLinkedRow(UINT vk)
{
    CView* v = ActiveView();
    CBvSplitWnd* leaf = ActiveLeaf();
    if (!v || !leaf)
        return;
    PvInfo rec = GetViewRecord(v);
    PaneInfo* p = leaf->GetPaneInfo();
    if (!IsStockPageType(rec.wKind) || p->aRows.empty())
        return;
    // StepCarriedRow gives the next row index for the key. That row's first 7 bytes become the key
    // and the following 2 bytes the index, the same layout as Key9Of.
    const int next = StepCarriedRow(p->nCurRow, static_cast<int>(p->aRows.size()), vk);
    std::memcpy(rec.abKey, p->aRows[static_cast<std::size_t>(next)].data(), 7);
    std::memcpy(&rec.nIndex, p->aRows[static_cast<std::size_t>(next)].data() + 7, 2);
    p->nCurRow = next;
    SwitchPage(&rec);
}

bool CPageArea::OnEnterKey()
{
    CView* v = ActiveView();
    SecurityTableViews& t = m_services.Securities();
    int choiceType = 0;
    // A choice made in the wizard replaces the linked security and sets the link mode.
    if (const STOCKCODE* chosen = WizardEnterChoice(choiceType)) {
        // the list passed the wizard's Enter on after linking its own row
        t.pLinkStock = chosen;
        KeyboardWizard().nLinkMode = choiceType;
    }
    const STOCKCODE* linked = t.pLinkStock;
    auto done = [] {
        KeyboardWizard().nLinkMode = 0;
        ClearKeyboardInput();
    };
    // done clears the link mode and the keyboard input on every path, so the next Enter starts
    // afresh.
    if (!v || !linked) {
        done();
        return false;
    }
    BYTE key9[9];
    Key9Of(t, linked, key9);
    SHORT idx;
    std::memcpy(&idx, key9 + 7, 2);
    // A negative index means the security lies in neither table.
    if (idx < 0) {
        done();
        return false;
    }
    const PvInfo shown = GetViewRecord(v);
    PvInfo rec;
    // The link mode is read here, before done clears it.
    const bool go = DecideEnterPage(shown, key9, KeyboardWizard().nLinkMode, t.nDefaultPeriod, rec);
    done();
    if (!go)
        return false;
    // window linkage: from a quote list, the chart pages of the other panes follow the security
    if (m_services.Display().bLinkWindows && !m_pState->bEnlarged && shown.wKind == PAGE_REPORT && Top()) {
        std::vector<CBvSplitWnd*> leaves;
        Top()->CollectLeaves(leaves);
        bool followed = false;
        for (CBvSplitWnd* leaf : leaves) {
            CView* other = leaf->GetView();
            if (!other || other == v)
                continue;
            PvInfo r = GetViewRecord(other);
            const bool chart = r.wKind == PAGE_KLINE || r.wKind == PAGE_INDEX_KLINE || r.wKind == PAGE_FUTURES_KLINE ||
                               r.wKind == PAGE_TICK;
            auto* page = dynamic_cast<CBasePageView*>(other);
            if (!chart || (page && page->m_bLinkOff))
                continue;
            followed = true;
            std::memcpy(r.abKey, key9, 7);
            std::memcpy(&r.nIndex, key9 + 7, 2);
            // Each following pane is activated first, because SwitchPage works on the active leaf.
            Activate(other);
            SwitchPage(&r);
        }
        // When any pane followed, the list page itself is not switched and rec goes unused.
        if (followed) {
            // the list stays the active pane, with the keyboard
            if (CBvSplitWnd* own = Top()->LeafOfView(v); own && own->GetView()) {
                Activate(own->GetView());
                own->GetView()->SetFocus();
            }
            return true;
        }
    }
    return SwitchPage(&rec);
}

void CPageArea::OnPeriodSwitch(LPARAM command)
{
    CView* v = ActiveView();
    if (!v)
        return;
    const PvInfo shown = GetViewRecord(v);
    // The kind of the security's overview page, from its key, is passed along for the decision.
    const WORD overview = static_cast<WORD>(GetSecurityPageKindByCode(shown.abKey));
    PvInfo rec;
    if (DecidePeriodPage(shown, static_cast<UINT>(command), overview, rec))
        SwitchPage(&rec);
}

void CPageArea::OpenIndexPage(WORD kind)
{
    const STOCKCODE* index = GetIndexSecurityForBoard(kind);
    if (!index) {
        // the station lists no such index: said, rather than a command that does nothing
        AfxMessageBox("行情中没有该指数!");
        return;
    }
    PvInfo rec = FreshPvInfo();
    rec.wKind = kind;
    BYTE key9[9];
    Key9Of(m_services.Securities(), index, key9);
    std::memcpy(rec.abKey, key9, 7);
    std::memcpy(&rec.nIndex, key9 + 7, 2);
    SwitchPage(&rec);
}

void CPageArea::OnEnlarge()
{
    if (m_pState->bEnlarged) {
        RestoreEnlarged();
        return;
    }
    CView* v = ActiveView();
    if (!v || !Top() || Top()->Children().empty())
        return;
    std::vector<CBvSplitWnd*> leaves;
    Top()->CollectLeaves(leaves);
    CBvSplitWnd* leaf = Top()->LeafOfView(v);
    // Enlarging needs at least two leaves and an active view that sits in one of them.
    if (!leaf || leaves.size() < 2)
        return;
    m_pState->bEnlarged = true;
    m_pEnlargedPane = leaf;
    m_pEnlargedView = v;
    // the page goes over the whole area; the tree waits hidden underneath
    Top()->Children().front()->ShowWindow(SW_HIDE);
    v->SetParent(Top());
    CRect rc;
    Top()->GetClientRect(&rc);
    Top()->SetPaneSizes({0, Top()->IsRowsLayout() ? rc.Height() : rc.Width()});
    v->SetFocus();
}

void CPageArea::RestoreEnlarged()
{
    if (!m_pState->bEnlarged)
        return;
    m_pState->bEnlarged = false;
    CView* v = m_pEnlargedView;
    m_pEnlargedView = nullptr;
    // The view goes back to its leaf only if its handle still maps to the same object.
    if (v && m_pEnlargedPane && CWnd::FromHandle(v->m_hWnd) == v) {
        v->SetParent(m_pEnlargedPane);
        v->ShowWindow(SW_SHOW);
    }
    if (Top() && !Top()->Children().empty())
        Top()->Children().front()->ShowWindow(SW_SHOW);
    m_pEnlargedPane = nullptr;
    if (v)
        v->SetFocus();
}

bool CPageArea::OnPageKey(UINT vk)
{
    PageCommand c;
    // Returns false when the key maps to no command, so the key goes on to the page.
    return PageCommandOfKey(vk, c) && RunPageCommand(c);
}

bool CPageArea::RunPageCommand(PageCommand c)
{
    CView* v = ActiveView();
    const PvInfo shown = v ? GetViewRecord(v) : FreshPvInfo();
    SecurityTableViews& t = m_services.Securities();
    PvInfo rec;
    switch (c) {
    case PageCommand::OpenSelection:
        return OnEnterKey();
    case PageCommand::GoBack:
        GoBack();
        return true;
    case PageCommand::PreviousRow:
    case PageCommand::NextRow:
        // NextRow steps with VK_NEXT and PreviousRow with VK_PRIOR.
        StepLinkedRow(c == PageCommand::NextRow ? VK_NEXT : VK_PRIOR);
        return true;
    case PageCommand::NextKind:
    case PageCommand::PreviousKind:
        rec = shown;
        if (v && CyclePageRecord(rec, c == PageCommand::NextKind))
            SwitchPage(&rec);
        return true;
    case PageCommand::Deals:
    case PageCommand::OtherDeals: {
        BYTE key9[9];
        const BYTE* linked = nullptr;
        // Without a linked security, null is passed as the key.
        if (t.pLinkStock) {
            Key9Of(t, t.pLinkStock, key9);
            linked = key9;
        }
        bool used = false;
        if (v && DecideDealPage(shown, c == PageCommand::OtherDeals, KeyboardWizard().nLinkMode, linked, rec, used)) {
            // used means the decision consumed the link mode, so it is cleared.
            if (used)
                KeyboardWizard().nLinkMode = 0;
            SwitchPage(&rec);
        }
        return true;
    }
    case PageCommand::ToggleChart:
        if (v && DecideChartToggle(shown, static_cast<WORD>(GetSecurityPageKindByCode(shown.abKey)), rec))
            SwitchPage(&rec);
        return true;
    case PageCommand::UserBlock: {
        // the quote list of the default user block, through its menu item
        MenuBlockEntry* e = nullptr;
        // Menus looks up the menu command for block id 5000, and it is posted only when an entry
        // was found.
        const DWORD cmd = m_services.Menus().BlockIdToMenuId(5000, &e);
        if (e)
            m_frame.PostMessage(WM_COMMAND, cmd, 0);
        return true;
    }
    case PageCommand::OtherExchange:
        if (const WORD kind = OtherExchangeKind(shown.wKind); kind && v)
            OpenIndexPage(kind);
        return true;
    case PageCommand::Enlarge:
        OnEnlarge();
        return true;
    case PageCommand::TradeTerminal:
        // The configured F12 command is preferred; 0 falls back to ID_TRADE_TERMINAL.
        m_frame.PostMessage(
            WM_COMMAND, m_services.Menus().TradeF12Command() ? m_services.Menus().TradeF12Command() : ID_TRADE_TERMINAL,
            0);
        return true;
    case PageCommand::NextPeriod:
    case PageCommand::Information:
    case PageCommand::RowsUp:
    case PageCommand::RowsDown:
        // These return false so that the page handles them itself.
        break; // the pages' own
    }
    return false;
}
