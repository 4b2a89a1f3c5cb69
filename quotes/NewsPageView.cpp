/*
 * Creates the news page, whose grid rows hold only news ids. The grid receives this view as its
 * title table, and Count, IdAt, Get and KeywordHit read the shared news store. On first creation
 * the view registers as a news listener and fills rows with the newest ids of its category.
 * OnNewsTitles then removes rows of titles the store dropped and handles arriving ones. Opening a
 * row asks the frame for the text; Enter and the viewer's previous/next messages go through
 * OpenRow as well. OnDestroy and the destructor both remove the listener.
 */
#include "quotes/NewsPageView.h"
#include "pages/PageCommands.h"

#include "pages/PageServices.h"
#include "pages/CodeInputDlg.h"
#include "pages/FrameServices.h"
#include "pages/core/PageInfo.h"
#include "pages/MainFrameFiles.h"
#include "pages/SysControl.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/AppFrame.h"

#include <cstring>

CNewsPageView::CNewsPageView() = default;

CNewsPageView::~CNewsPageView() { Services().News().RemoveListener(this); }

CView* CreateNewsPage(const PvInfo& rec)
{
    auto* v = new CNewsPageView;
    v->SetPageInfo(rec);
    return v;
}

// Copies store entry i into the view record the grid reads; dwTime becomes a time_t as it stands.
void CNewsPageView::Get(int i, NewsTitleView& v) const
{
    const NEWSTITLE& t = Services().News().store.At(i);
    v.tTime = static_cast<std::time_t>(t.dwTime);
    v.strText = NewsTitleText(t);
    v.bFlags = t.bFlags;
    v.wType = t.wType;
}

// False while no category is cared for (0); otherwise true when the type belongs to that category.
bool CNewsPageView::KeywordHit(WORD type) const
{
    return Services().News().nCaredCategory != 0 &&
           Services().News().categories.IsNewsTypeInCategory(type, Services().News().nCaredCategory);
}

void CNewsPageView::ApplyLook()
{
    m_grid.m_aclrNews[0] = Services().Color(131);
    m_grid.m_aclrNews[1] = Services().Color(138);
    m_grid.m_aclrNews[2] = Services().Color(139);
    m_grid.m_aclrNews[3] = Services().Color(130);
    m_grid.m_clrText = Services().Color(97);
    m_grid.m_clrGridBack = m_grid.m_clrBack = Services().Color(87);
    // Row spacing comes from the frame's settings; without a frame the spacing is 0, giving a
    // height of 17.
    const int space = Services().Frame() ? Services().Frame()->Settings().nRowSpace : 0;
    m_grid.SetDefaultRowHeight(space + 17);
    if (m_bGridLines != Services().Display().nGridStyle) {
        m_bGridLines = Services().Display().nGridStyle;
        m_grid.SetGridLines(Services().Display().nGridStyle);
    }
}

void CNewsPageView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    if (!m_grid.GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        if (!m_grid.Create(rc, this, IDC_NEWS_GRID)) {
            AfxMessageBox("财经信息窗口创建失败!");
            return;
        }
        m_grid.m_bMode = 4;
        m_grid.m_pNewsTitles = this;
        m_grid.SetColumnCount(2);
        m_grid.SetColumnInfo(0, DT_RIGHT | DT_SINGLELINE | DT_VCENTER, 0, nullptr);
        m_grid.SetColumnInfo(1, DT_LEFT | DT_SINGLELINE | DT_VCENTER, 0, nullptr);
        // The title column starts at 10 and is stretched to the grid's width in OnSize.
        m_grid.SetColumnWidth(0, 85, FALSE);
        m_grid.SetColumnWidth(1, 10, FALSE);
        if (CFont* f = GetPageSetting())
            m_grid.SetFont(f);
        // Registration happens only in the branch that creates the grid, so the view is added
        // once.
        Services().News().AddListener(this);
    }
    ApplyLook();
    // the newest titles of the category, at most 2000, newest first
    m_grid.DeleteNonFixedRows();
    int rows = 0;
    const int cat = Category();
    // Walks the store from its last entry backwards and stops at NEWS_PAGE_ROWS matches. Each row
    // carries only the title id as its key, with empty texts.
    for (int i = Services().News().store.Count() - 1; i >= 0 && rows < NEWS_PAGE_ROWS; --i) {
        const NEWSTITLE& t = Services().News().store.At(i);
        if (!Services().News().categories.IsNewsTypeInCategory(t.wType, cat))
            continue;
        m_grid.AppendKeyedRow(t.dwId, {"", ""}, 0, 0);
        ++rows;
    }
    SetTitle(Services().News().categories.Title(cat).c_str());
    UpdateFrameTitle();
    CRect rc;
    GetClientRect(&rc);
    OnSize(0, rc.Width(), rc.Height());
    // Puts the focus on the title column of the first row when any row exists.
    if (m_grid.GetRowCount() > 0)
        m_grid.SetFocusCell(0, 1);
}

void CNewsPageView::OnSize(UINT nType, int cx, int cy)
{
    CBasePageView::OnSize(nType, cx, cy);
    if (m_grid.GetSafeHwnd() && cx > 0 && cy > 0) {
        m_grid.MoveWindow(0, 0, cx, cy);
        // The last column takes the width the time column leaves.
        m_grid.StretchLastColumn();
        // focused before its list was made: the keys belong to the list
        if (GetFocus() == this)
            m_grid.SetFocus();
    }
}

BOOL CNewsPageView::RecalcLayout()
{
    // the row spacing or the grid-line option may have changed; colours are read again
    if (m_grid.GetSafeHwnd()) {
        ApplyLook();
        m_grid.ResetScrollBarsNow();
        m_grid.Invalidate();
    }
    return TRUE;
}

void CNewsPageView::OnSetFocus(CWnd*)
{
    if (m_grid.GetSafeHwnd())
        m_grid.SetFocus();
}

void CNewsPageView::OnDestroy()
{
    Services().News().RemoveListener(this);
    // The grid's pointer back to this view is cleared before the base teardown.
    m_grid.m_pNewsTitles = nullptr;
    CBasePageView::OnDestroy();
}

bool CNewsPageView::OpenRow(int row)
{
    if (row < m_grid.GetFixedRowCount() || row >= m_grid.GetRowCount())
        return false;
    IFrameServices* f = Services().Frame();
    // Returns false without a frame or when the frame refuses the id.
    return f && f->RequestNewsText(m_grid.GetRowKey(row), this);
}

void CNewsPageView::OnNewsTitles(const std::vector<NEWSTITLE>& recs, const CNewsStore::MergeResult& r)
{
    if (!m_grid.GetSafeHwnd())
        return;
    // the oldest titles left the store: their rows go
    if (r.nDropped > 0)
        m_grid.DeleteRowsByKeyRange(r.dwDroppedFrom, r.dwDroppedUpTo + 1);
    const int cat = Category();
    // Only titles of this category that are still in the store are handled, newest record first.
    for (auto it = recs.rbegin(); it != recs.rend(); ++it)
        if (Services().News().categories.IsNewsTypeInCategory(it->wType, cat) &&
            Services().News().store.Find(it->dwId) >= 0)
            m_grid.FindKeyedRowPos(it->dwId);
    m_grid.ResetScrollBarsNow();
    m_grid.Invalidate();
}

void CNewsPageView::OnNewsCareChanged()
{
    // Only a repaint is needed, since KeywordHit reads the cared category each time it is asked.
    if (m_grid.GetSafeHwnd())
        m_grid.Invalidate();
}

LRESULT CNewsPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && wParam == IDC_NEWS_GRID) {
        const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
        if (nm && static_cast<int>(nm->hdr.code) == GVN_DBLCLK)
            OpenRow(nm->iRow);
        return 0;
    }
    if (message == WM_GRID_RETURN) {
        // a code being typed wins over the list's own Enter
        if (CCodeInputDlg* wiz = Services().Frame() ? Services().Frame()->FrameCodeInput() : nullptr;
            wiz && wiz->IsWindowVisible() && !wiz->TypedText().empty())
            return 0;
        // A negative focus row means the grid has no focused row.
        const int row = m_grid.GetFocusRow();
        if (row < 0)
            AfxMessageBox("Error: LB_ERR!");
        else
            OpenRow(row);
        return 0;
    }
    if (message == WM_NEWS_PREV_NEXT) {
        // Opens only when the focus really moved, so at either end of the list nothing opens.
        const int before = m_grid.GetFocusRow();
        m_grid.MoveFocusBy(wParam == ID_NEWS_PREV ? CGridCtrl::Move::RowUp : CGridCtrl::Move::RowDown);
        const int after = m_grid.GetFocusRow();
        if (after != before && after >= 0)
            OpenRow(after);
        return 0;
    }
    return CBasePageView::WindowProc(message, wParam, lParam);
}
