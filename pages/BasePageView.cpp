/*
 * A scrolling page that owns a list of drawing panels: it draws them in list order, routes mouse
 * and key input to the selection and then to every panel, and feeds them market data. Once its
 * window exists the page is subscribed to the market service. Answers come back through a
 * synchronous registered window message to each panel's OnCommData, and quote changes go through
 * ShowQuotes to every panel and then to OnQuotesShown. Mouse handling is a state machine in
 * m_nMouseMode, begun with capture on the left press and ended on release. Logical coordinates are
 * device coordinates plus the scroll position, and the layout object reaches the view through
 * callbacks bound in the constructor.
 */
#include "pages/BasePageView.h"
#include "pages/PushPacer.h"

#include "market/MarketData.h"
#include "pages/PageStyle.h"
#include "pages/DrawTable.h"
#include "pages/FrameServices.h"
#include "pages/GridCtrl.h"
#include "pages/PageCommands.h"
#include "platform/ui/App.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/DC.h"
#include "platform/ui/DialogCommon.h"
#include "platform/ui/Menu.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Print.h"

#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

IMPLEMENT_DYNCREATE(CBasePageView, CScrollView)

namespace {

// Function-key codes run consecutively from F1, so F1 + 9 is F10. F10 arrives as a system key,
// which is why WindowProc handles it.
constexpr UINT KEY_F10 = VK_F1 + 9;

// a chart panel takes drawing tools (tag 1) or is an indicator chart (tag 2 or bit 2)
bool IsChartPanel(const CDrawObj* p) { return p->m_bTag == 1 || p->m_bTag == 2 || (p->m_bTag & 0x04); }

} // namespace

// the frame the page was made for (the program's main window when it was given no frame)
CWnd* CBasePageView::MainWnd() const
{
    // The frame services may be absent or may give no window; either way the program's main window
    // is used.
    IFrameServices* s = Services().Frame();
    CWnd* f = s ? s->FrameWnd() : nullptr;
    return f ? f : AfxGetMainWnd();
}

UINT BvMessageId()
{
    // Registered once for the run, so the id is the same in every view and OnMarketAnswer and
    // WindowProc agree on it.
    static const UINT id = RegisterWindowMessage(BV_MESSAGE_NAME);
    return id;
}

// The pacer is given the view itself. The layout callbacks capture this and live in m_layout, so
// they last exactly as long as the view.
CBasePageView::CBasePageView() : m_pPushPacer(std::make_unique<CPushPacer>(*this))
{
    // The layout works in logical coordinates: the visible area it gets and the rects it
    // invalidates are converted here.
    m_layout.fnDrawRect = [this] {
        CRect r;
        GetDrawRect(&r);
        return r;
    };
    m_layout.fnRecalcLayout = [this] { return RecalcLayout(); };
    m_layout.fnInvalidate = [this](const CRect& r) {
        CRect d = r;
        LPtoDP(&d);
        InvalidateRect(&d, TRUE);
    };
    // The right-column state lives in the page's info record as a SHORT and passes through WORD
    // each way.
    m_layout.fnRightQuoteOn = [this] { return Services().Display().nTechRightHq != 0; };
    m_layout.fnGetRightState = [this] { return static_cast<WORD>(m_pvInfo.nColumnState); };
    m_layout.fnSetRightState = [this](WORD w) { m_pvInfo.nColumnState = static_cast<SHORT>(w); };
}

CBasePageView::~CBasePageView()
{
    // Unsubscribed again here in case the window never reached OnDestroy. The panels belong to the
    // view and are deleted only here, after the layout is cleared.
    Services().Market().Unsubscribe(this);
    m_layout.ClearLayout();
    for (CDrawObj* p : m_listObjects)
        delete p;
    m_listObjects.clear();
    m_listSelection.clear();
}

BOOL CBasePageView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                           CWnd* pParentWnd, UINT nID)
{
    // The border style is dropped before the window is created, and the subscription follows only
    // a successful create.
    if (!CScrollView::Create(lpszClassName, lpszWindowName, dwStyle & ~WS_BORDER, rect, pParentWnd, nID))
        return FALSE;
    // a page with a window is fed by the market-data service until the window goes
    Services().Market().Subscribe(this);
    return TRUE;
}

// ---- panels ----

void CBasePageView::AddDrawObject(CDrawObj* pObj)
{
    // The view takes ownership. Later panels draw over earlier ones and are hit first by ObjectAt,
    // which walks the list backwards.
    pObj->m_pDocument = GetDocument();
    pObj->ServeFrom(Services());
    m_listObjects.push_back(pObj);
}

void CBasePageView::AddDrawObjectHead(CDrawObj* pObj)
{
    pObj->m_pDocument = GetDocument();
    pObj->ServeFrom(Services());
    // A panel placed at the head draws beneath all the others and is hit last.
    m_listObjects.insert(m_listObjects.begin(), pObj);
}

void CBasePageView::RemoveDrawObject(CDrawObj* pObj)
{
    // Takes the panel out of both lists without deleting it; the caller owns it afterwards.
    std::erase(m_listObjects, pObj);
    std::erase(m_listSelection, pObj);
}

BOOL CBasePageView::IsSelected(const CObject* pObj) const
{
    return std::find(m_listSelection.begin(), m_listSelection.end(), pObj) != m_listSelection.end();
}

void CBasePageView::Select(CDrawObj* pObj, BOOL bAdd)
{
    if (!bAdd) {
        // Replacing the selection first notifies the view with hint 2. A null pObj then only
        // clears the selection.
        OnUpdate(nullptr, 2, nullptr);
        m_listSelection.clear();
    }
    if (pObj && !IsSelected(pObj)) {
        m_listSelection.push_back(pObj);
        pObj->InvalidateIn(this);
    }
}

void CBasePageView::Deselect(CDrawObj* pObj, BOOL bInvalidate)
{
    if (bInvalidate && pObj)
        pObj->InvalidateIn(this);
    std::erase(m_listSelection, pObj);
}

void CBasePageView::SelectWithinRect(CRect rect, BOOL bAdd)
{
    if (!bAdd)
        m_listSelection.clear();
    // The band arrives in device coordinates, but panels are tested in logical ones, in list
    // order, and nothing is repainted.
    DPtoLP(&rect);
    for (CDrawObj* p : m_listObjects)
        if (p->Intersects(rect) && !IsSelected(p))
            m_listSelection.push_back(p);
}

CDrawObj* CBasePageView::ObjectAt(CPoint point)
{
    // A one-pixel rect at the point; the topmost selectable panel that meets it is returned.
    const CRect r(point.x, point.y, point.x + 1, point.y + 1);
    for (auto it = m_listObjects.rbegin(); it != m_listObjects.rend(); ++it)
        if ((*it)->IsSelectable() && (*it)->Intersects(r))
            return *it;
    return nullptr;
}

void CBasePageView::InvalidateObject(CDrawObj* pObj)
{
    if (!pObj || !GetSafeHwnd())
        return;
    // Only the panel's redraw rect is invalidated, without erasing. Before the window exists
    // nothing happens.
    CRect r = pObj->m_rcRedraw;
    LPtoDP(&r);
    r.NormalizeRect();
    InvalidateRect(&r, FALSE);
}

void CBasePageView::RedrawObjectRects(const std::vector<CRect>& rects)
{
    if (rects.empty() || !GetSafeHwnd())
        return;
    // The device rects go into a member buffer that each call overwrites, and the pacer gets all
    // of them at once.
    std::vector<CRect>& dev = m_aInvalidRects;
    dev.clear();
    for (CRect r : rects) {
        LPtoDP(&r);
        r.NormalizeRect();
        dev.push_back(r);
    }
    m_pPushPacer->Redraw(dev.data(), static_cast<int>(dev.size()));
}

void CBasePageView::DrawAll(CDC* pDC, const CRect& clip)
{
    for (CDrawObj* p : m_listObjects)
        p->Draw(pDC, clip);
}

// ---- coordinates (screen: MM_TEXT moved by the scroll position) ----

void CBasePageView::GetDrawRect(CRect* pRect)
{
    // The client area in logical coordinates, that is, the part of the page now on screen.
    CRect r;
    GetClientRect(&r);
    DPtoLP(&r);
    *pRect = r;
}

void CBasePageView::DPtoLP(CPoint* p)
{
    // Logical is device plus the scroll position, which matches the viewport origin OnPrepareDC
    // sets for the screen.
    const CPoint s = GetScrollPosition();
    p->x += s.x;
    p->y += s.y;
}

void CBasePageView::DPtoLP(CRect* r)
{
    const CPoint s = GetScrollPosition();
    r->OffsetRect(s.x, s.y);
}

void CBasePageView::LPtoDP(CPoint* p)
{
    const CPoint s = GetScrollPosition();
    p->x -= s.x;
    p->y -= s.y;
}

void CBasePageView::LPtoDP(CRect* r)
{
    const CPoint s = GetScrollPosition();
    // The rect form normalizes after moving; DPtoLP's rect form does not.
    r->OffsetRect(-s.x, -s.y);
    r->NormalizeRect();
}

// Scrolls so that a logical rect comes into view with 16 pixels to spare. Left wins over right,
// and top over bottom, when both stick out. Example: draw right 800 and rect right 850 scroll by
// 66.
void CBasePageView::ScrollToShow(int left, int top, int right, int bottom)
{
    CRect draw;
    GetDrawRect(&draw);
    CSize by(0, 0);
    if (left < draw.left)
        by.cx = left - draw.left - 16;
    else if (right > draw.right)
        by.cx = right - draw.right + 16;
    if (top < draw.top)
        by.cy = top - draw.top - 16;
    else if (bottom > draw.bottom)
        by.cy = bottom - draw.bottom + 16;
    if (by.cx || by.cy)
        OnScrollBy(by, TRUE);
}

// ---- identity, style, fonts ----

CDrawTable* CBasePageView::FirstTable() const
{
    // the table of a report page
    for (CDrawObj* p : m_listObjects)
        if (auto* t = dynamic_cast<CDrawTable*>(p))
            return t;
    // nullptr when the page holds no table.
    return nullptr;
}

void CBasePageView::UpdateFrameTitle()
{
    CWnd* frame = MainWnd();
    if (!frame)
        return;
    // The page's caption, followed by "-" and the title when one is set.
    CString caption = PageCaption();
    if (!m_strTitle.IsEmpty()) {
        caption += "-";
        caption += m_strTitle;
    }
    frame->SetWindowText(caption.c_str());
}

BOOL CBasePageView::IsReportPage() const
{
    // Rankings count as report pages, except the nine-rankings kind.
    return m_pvInfo.wKind == PAGE_REPORT ||
           (m_pvInfo.wKind == PAGE_RANKING && m_pvInfo.dwSubKind != SUBKIND_NINE_RANKINGS);
}

void CBasePageView::ApplyTableStyle(BOOL bRedraw)
{
    // Restyles only the first table of a report page; the erasing repaint is optional.
    if (!IsReportPage() || m_listObjects.empty())
        return;
    if (auto* t = FirstTable())
        t->ApplyGridStyle(PageGridStyle());
    if (bRedraw)
        Invalidate(TRUE);
}

CFont* CBasePageView::GetPageSetting() const
{
    // The page's own font is keyed by its page id. Without one, the shared font with id 18 is
    // used.
    if (CFont* f = PageFont(PAGE_FONT_ID_BASE + m_wPageId))
        return f;
    return PageFont(18);
}

// Only top and bottom matter. One row height is held back, the rest is divided into rows, and the
// result is capped by the display's row limit and never drops below 1. Example: top 0, bottom 500
// and row height 20 give (500-20)/20 = 24 rows.
int CBasePageView::GetVisibleRowCount(int left, int top, int right, int bottom)
{
    CClientDC dc(this);
    OnPrepareDC(&dc);
    CFont* old = nullptr;
    if (CFont* f = GetPageSetting())
        old = dc.SelectObject(f);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    if (old)
        dc.SelectObject(old);
    const int h = tm.tmHeight + tm.tmExternalLeading + Services().Display().nRowSpace;
    // A row height of zero or less would make the division below meaningless, so one row is
    // reported.
    if (h <= 0)
        return 1;
    int rows = (bottom - top - h) / h;
    rows = std::min(rows, Services().Display().nMaxRows);
    return std::max(rows, 1);
}

void CBasePageView::DrawLayoutFrames(CDC* pDC, const CRect& clip)
{
    // each frame whole, cut by the DC's clip: a frame around only the part being painted would
    // show edges the frame does not have
    const CRect all(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
    CRect meet;
    // The all-covering rect uses halved int limits so its width and height still fit in int. Each
    // frame that meets the clip is drawn whole with DrawFocusRect, which inverts pixels.
    for (const CRect& r : m_layout.LayoutFrameRects(all))
        if (meet.IntersectRect(&r, &clip))
            pDC->DrawFocusRect(&r);
}

// ---- data path ----

LRESULT CBasePageView::OnBvMessage(WPARAM, LPARAM lParam)
{
    // a panel may remove others while it handles an answer: walk a copy
    const std::vector<CDrawObj*> panels = m_listObjects;
    // A panel is handed the answer only if it is still listed when its turn comes.
    for (CDrawObj* p : panels)
        if (std::find(m_listObjects.begin(), m_listObjects.end(), p) != m_listObjects.end())
            p->OnCommData(lParam, this);
    return 0;
}

void CBasePageView::OnQuotesChanged(const CQuoteChanges& changes, SecurityTableViews& views)
{
    ShowQuotes(views, changes);
}

// SendMessage delivers on the window's thread and returns only after the panels are done, so ev
// stays alive for as long as they read it through lParam.
void CBasePageView::OnMarketAnswer(const CBvEvent& ev) { SendMessage(BvMessageId(), 0, reinterpret_cast<LPARAM>(&ev)); }

void CBasePageView::ShowQuotes(SecurityTableViews& views, const CQuoteChanges& changes, bool bWholeRefresh)
{
    for (CDrawObj* p : m_listObjects) {
        // A whole refresh skips panels flagged not to refresh. OnQuotesShown follows once, after
        // all panels have seen the changes.
        if (bWholeRefresh && (p->m_wFlags & DRAWOBJ_NOREFRESH))
            continue;
        p->OnQuotesChanged(this, views, changes);
    }
    OnQuotesShown(views);
}

void CBasePageView::OnTimerTick(std::time_t now)
{
    // Only tables have highlights to expire, and each is checked against now.
    for (CDrawObj* p : m_listObjects)
        if (auto* t = dynamic_cast<CDrawTable*>(p))
            t->ExpireHighlights(now, this);
}

// ---- painting and printing ----

void CBasePageView::OnDraw(CDC* pDC)
{
    const WORD kind = m_pvInfo.wKind;
    constexpr DWORD kListBack = 87, kPageBack = 1; // colour ids
    // List-like pages and rankings use one background colour id, and other pages use another.
    const COLORREF bg = Services().Color((kind == PAGE_RANKING || IsListFamilyKind(kind)) ? kListBack : kPageBack);
    CRect draw, clip;
    // a paint DC draws on the window's own image, which reaches the screen only once painted: no
    // second buffer is needed, and only the part its clip leaves is drawn
    if (pDC->GetClipBox(&clip) == NULLREGION && !pDC->IsPrinting())
        return;
    // The order matters: the fill comes first, then the page background, then the panels in list
    // order, and the layout frames go on top.
    GetDrawRect(&draw);
    pDC->FillSolidRect(&draw, bg);
    DrawBackground(pDC);
    DrawAll(pDC, clip);
    DrawLayoutFrames(pDC, clip);
}

void CBasePageView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    // On screen, logical units are pixels and the viewport origin moves by the scroll position,
    // matching DPtoLP and LPtoDP.
    CScrollView::OnPrepareDC(pDC, pInfo);
    if (!pDC->IsPrinting()) {
        pDC->SetMapMode(MM_TEXT);
        const CPoint s = GetScrollPosition();
        pDC->SetViewportOrg(-s.x, -s.y);
        return;
    }
    // For printing, the page keeps its screen layout: a window extent derived from the paper size
    // and the screen's dots per inch is mapped onto the printer's full resolution.
    pDC->SetMapMode(MM_ANISOTROPIC);
    int cx = 0, cy = 0;
    PrintWindowExtent(pDC->GetDeviceCaps(HORZSIZE), pDC->GetDeviceCaps(VERTSIZE), ScreenDpiX(), ScreenDpiY(), cx, cy);
    pDC->SetWindowExt(cx, cy);
    pDC->SetViewportExt(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
}

void CBasePageView::PrintPreview()
{
    // The preview is bracketed by PagePrintPreview(true) and PagePrintPreview(false), and the
    // print itself is drawn in the dialog's paint request.
    PagePrintPreview(true); // the frame hides its tab bar and refuses to close meanwhile
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, GetWidget());
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested,
                     [this](QPrinter* p) { PrintViewToPrinter(this, p, m_strTitle.c_str()); });
    // an unattended run has nobody to close the preview
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        dlg.exec();
    PagePrintPreview(false);
}

// ---- view machinery ----

void CBasePageView::OnInitialUpdate()
{
    CRect rc;
    GetClientRect(&rc);
    // The scroll range starts as the client size. Until this has run, OnSize does no layout.
    SetScrollSizes(MM_TEXT, CSize(rc.Width(), rc.Height()));
    m_bScrollSizesSet = true;
}

void CBasePageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // m_bActive gates every mouse handler.
    m_bActive = bActivate ? 1 : 0;
}

void CBasePageView::OnSize(UINT nType, int cx, int cy)
{
    CScrollView::OnSize(nType, cx, cy);
    // A minimized window, or one before its first update, keeps its current layout.
    if (nType == SIZE_MINIMIZED || !m_bScrollSizesSet)
        return;
    RecalcCellRects();
    OnViewSize(cx, cy, TRUE);
}

void CBasePageView::OnSetFocus(CWnd* pOldWnd)
{
    CScrollView::OnSetFocus(pOldWnd);
    UpdateFrameTitle();
}

// Unsubscribed before the panels hear of the destroy, so no answer reaches a panel that is being
// torn down.
void CBasePageView::OnDestroy()
{
    Services().Market().Unsubscribe(this);
    for (CDrawObj* p : m_listObjects)
        p->OnViewDestroy(this);
    CScrollView::OnDestroy();
}

LRESULT CBasePageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUOTE_UPDATE) {
        // lParam 1 asks for a whole refresh, which skips panels flagged not to refresh.
        ShowQuotes(Services().Securities(), CQuoteChanges::Everything(), lParam == 1);
        return 0;
    }
    if (message == BvMessageId())
        return OnBvMessage(wParam, lParam);
    if (message == WM_PAGE_COMMAND) {
        // Only the low word of lParam is the count, matching the mask PostPageCommand applies.
        RunPageCommand(static_cast<PageCommand>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    }
    if (message == WM_SYSKEYDOWN) {
        if (wParam != KEY_F10)
            return CScrollView::WindowProc(message, wParam, lParam);
        // Panels get F10 first as a key. If none takes it, the page asks for Information once.
        if (!OnViewKey(KEY_F10, 1, 0))
            RunPageCommand(PageCommand::Information, 1);
        return 0;
    }
    return CScrollView::WindowProc(message, wParam, lParam);
}

// ---- commands ----

void CBasePageView::ApplyPageFont(CFont* font)
{
    // The font is stored under the page's id, and pages other than reports hand it to
    // OnFontChanged. A report page gives it to its first table and fixes the columns; when the
    // layout was recalculated, the table goes back to its saved place.
    SetPageFont(PAGE_FONT_ID_BASE + m_wPageId, font);
    if (!IsReportPage()) {
        OnFontChanged(font);
        return;
    }
    if (m_listObjects.empty())
        return;
    if (auto* t = FirstTable()) {
        t->SetFont(font);
        t->SetColumnsFixed(this);
        if (RecalcLayout())
            t->SetPosition(t->m_rcSaved, this);
    }
    Invalidate(TRUE);
}

void CBasePageView::ChoosePageFont()
{
    LOGFONT lf{};
    // The dialog opens on the page's current font. If the new font cannot be created, everything
    // stays as it was.
    if (CFont* cur = GetPageSetting())
        cur->GetLogFont(&lf);
    CFontDialog dlg(&lf, this);
    if (dlg.DoModal() != IDOK)
        return;
    dlg.GetCurrentFont(&lf);
    auto* font = new CFont;
    if (!font->CreateFontIndirect(&lf)) {
        delete font;
        return;
    }
    ApplyPageFont(font);
}

void CBasePageView::ChangePageFont(bool bLarger)
{
    const WORD kind = m_pvInfo.wKind;
    // Only report and news pages step their font size.
    if (!IsReportPage() && kind != PAGE_NEWS)
        return;
    CFont* cur = GetPageSetting();
    LOGFONT lf{};
    if (cur)
        cur->GetLogFont(&lf);
    // The height is taken in its negative, character-height form. When StepFontHeight gives it
    // back unchanged, no font is created.
    const int h = lf.lfHeight > 0 ? -lf.lfHeight : lf.lfHeight;
    const int nh = StepFontHeight(h, bLarger);
    if (nh == h)
        return;
    lf.lfHeight = nh;
    auto* font = new CFont;
    if (!font->CreateFontIndirect(&lf)) {
        delete font;
        return;
    }
    // as a font chosen in the dialog: the page lays its list out again, which asks for the rows it
    // now shows
    ApplyPageFont(font);
}

void CBasePageView::OnPeriodCommand(UINT id)
{
    // The default period is stored before anything else, so it changes even when the page ignores
    // the command.
    Services().Securities().nDefaultPeriod = static_cast<int>(id - ID_PERIOD_FIRST);
    const int how = PeriodReaction();
    if (how == 0)
        return;
    if (id == ID_PERIOD_FIRST) { // Tick: futures, or a stock whose type is not 0
        const STOCKCODE* rec = GetCurrentStock();
        // Tick is refused when there is no current record, or when the first key byte is below 48
        // with a low nibble of 0.
        if (!rec || (rec->abKey[0] < 48 && (rec->abKey[0] & 0x0F) == 0))
            return;
    }
    // The first two period ids, or any id on a page whose reaction is 1, are handed to the frame.
    // Other ids change this page's period directly.
    if (id <= ID_PERIOD_FIRST + 1 || how == 1) {
        if (CWnd* f = MainWnd())
            f->SendMessage(WM_PERIOD_SWITCH, 0, static_cast<LPARAM>(id));
        return;
    }
    SetPeriod(static_cast<int>(id - ID_PERIOD_FIRST));
}

void CBasePageView::OnDrawToolCommand(UINT id)
{
    if (id == ID_DRAW_STOP) {
        m_nDrawToolMode = 0;
        return;
    }
    if (id == ID_DRAW_HIDE) {
        Services().Display().bDrawingsHidden = Services().Display().bDrawingsHidden ? 0 : 1;
        // Hiding drawings also drops the tool and any drawing in progress, and showing them again
        // brings no tool back.
        if (Services().Display().bDrawingsHidden) {
            m_nDrawToolMode = 0;
            m_bDrawingInProgress = 0;
        }
        Invalidate(TRUE);
        return;
    }
    if (id == ID_DRAW_SETTINGS)
        return; // the charts' drawing settings
    if (Services().Display().bDrawingsHidden) {
        AfxMessageBox("请先取消隐藏,再选择画线工具!");
        return;
    }
    // A new tool is refused while a drawing is in progress; choosing a tool resets the in-progress
    // flag.
    if (m_bDrawingInProgress)
        return;
    m_nDrawToolMode = id;
    m_bDrawingInProgress = 0;
}

BOOL CBasePageView::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_PAGE_FONT:
        ChoosePageFont();
        return TRUE;
    case ID_PAGE_FONT_LARGER:
    case ID_PAGE_FONT_SMALLER:
        ChangePageFont(id == ID_PAGE_FONT_LARGER);
        return TRUE;
    case ID_SAVE_HEADER:
        SaveHeader();
        return TRUE;
    case ID_SAVE_HEADER_AS:
        SaveHeaderAs();
        return TRUE;
    case ID_HEADER_SETTINGS:
        HeaderSettings();
        return TRUE;
    case ID_RIGHT_COLUMN:
        m_layout.ToggleRightColumn();
        return TRUE;
    case ID_LINK_WINDOWS:
        // Linking toggles only on pages that link windows, and OnUpdateCmdUI checks the item by
        // the same rule.
        if (PageLinkWindows())
            m_bLinkOff = m_bLinkOff ? 0 : 1;
        return TRUE;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT: {
        // A printer with no name, or one whose output is not the native format, counts as no
        // printer, and a message box says so.
        QPrinter printer(QPrinter::HighResolution);
        // without a printer in the system the user is told, not left with nothing happening
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
            AfxMessageBox("没有可用的打印机, 未能打印!");
        else
            PrintViewToPrinter(this, &printer, m_strTitle.c_str());
        return TRUE;
    }
    case ID_FILE_PRINT_PREVIEW:
        PrintPreview();
        return TRUE;
    default:
        break;
    }
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        OnPeriodCommand(id);
        return TRUE;
    }
    if (id >= ID_RELATIVE_FIRST && id <= ID_RELATIVE_LAST) {
        // The relative contract's number is counted from ID_RELATIVE_BASE. When one is selected
        // and a frame exists, the frame opens it.
        if (SelectRelativeContract(static_cast<int>(id - ID_RELATIVE_BASE)) && MainWnd())
            RunFramePageCommand(Services().Frame(), PageCommand::OpenSelection);
        return TRUE;
    }
    if (id >= ID_DRAW_STOP && id <= ID_DRAW_SETTINGS) {
        OnDrawToolCommand(id);
        return TRUE;
    }
    if (id >= ID_KEY_FIRST && id <= ID_KEY_LAST) {
        static const PageCommand commands[] = {
            PageCommand::GoBack,   PageCommand::PreviousRow, PageCommand::NextRow,    PageCommand::PreviousKind,
            PageCommand::NextKind, PageCommand::ToggleChart, PageCommand::NextPeriod, PageCommand::Information};
        // Key ids index the table in order. The first, GoBack, goes straight to the frame; the
        // rest go to the focused page.
        const PageCommand c = commands[id - ID_KEY_FIRST];
        if (id == ID_KEY_FIRST) {
            if (MainWnd())
                RunFramePageCommand(Services().Frame(), c);
            return TRUE;
        }
        // the focused page (a list window's page when the list has the focus), else this one
        CWnd* target = CWnd::GetFocus();
        // A list window with the focus stands for its parent page; focus anywhere else falls back
        // to this page.
        if (dynamic_cast<CGridCtrl*>(target))
            target = target->GetParent();
        auto* page = dynamic_cast<CBasePageView*>(target);
        (page ? page : this)->RunPageCommand(c);
        return TRUE;
    }
    return FALSE;
}

BOOL CBasePageView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    if (id == ID_LINK_WINDOWS) {
        pCmdUI->SetCheck(PageLinkWindows() && !m_bLinkOff);
        return TRUE;
    }
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        // The period item that matches the stored default period is checked.
        pCmdUI->SetCheck(static_cast<UINT>(Services().Securities().nDefaultPeriod) + ID_PERIOD_FIRST == id);
        return TRUE;
    }
    if (id >= ID_RELATIVE_FIRST && id <= ID_RELATIVE_LAST) {
        pCmdUI->Enable(CanSelectRelativeContract());
        return TRUE;
    }
    if (id == ID_DRAW_HIDE) {
        pCmdUI->SetCheck(Services().Display().bDrawingsHidden != 0);
        return TRUE;
    }
    if (id >= ID_DRAW_FIRST && id <= ID_DRAW_LAST) {
        // The hide item is answered above, so only tool ids reach this check.
        pCmdUI->SetCheck(m_nDrawToolMode == id);
        return TRUE;
    }
    return CScrollView::OnUpdateCmdUI(pCmdUI);
}

// ---- mouse and keys ----

void CBasePageView::FocusRect(const CRect& r)
{
    // DrawFocusRect inverts pixels, so the same rect drawn twice disappears; that is how bands and
    // split lines are moved. The client DC gets no OnPrepareDC, so r is in device coordinates, and
    // an empty rect is skipped.
    if (r.IsRectEmpty())
        return;
    CClientDC dc(this);
    dc.DrawFocusRect(&r);
}

void CBasePageView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bActive)
        return;
    CPoint lp = point;
    DPtoLP(&lp);
    // Capture holds from here until OnLButtonUp, which releases it on every path.
    SetCapture();
    m_nButtonFlags = nFlags;
    m_ptDown = m_ptLast = point;
    m_ptLastLogical = lp;
    m_nMouseMode = MOUSE_IDLE;
    if (!m_nDrawToolMode) {
        // With no drawing tool, a press on a split line starts a split drag and nothing else.
        const int hit = m_layout.HitTestSplitLine(lp);
        if (hit) {
            m_nHitCode = hit;
            m_rcSplitLine = m_layout.SplitRect();
            CRect d = m_rcSplitLine;
            LPtoDP(&d);
            FocusRect(d);
            m_nMouseMode = MOUSE_SPLIT_LINE;
            return;
        }
    }
    CDrawObj* obj = ObjectAt(lp);
    CDrawObj* sel = SingleSelection();
    // A press on the single selected panel is tested first. A header hit starts a column drag, and
    // a hit on column 0 of a table that allows it starts a row drag.
    if (sel && obj == sel) {
        const int hit = sel->HitTest(lp.x, lp.y, this, HIT_DOWN);
        m_nHitCode = hit;
        if (sel->m_bColumnDrag) {
            if (hit & HIT_HEADER) {
                m_nDragFrom = hit & ~HIT_HEADER;
                m_nMouseMode = MOUSE_COLUMN_DRAG;
                SetCursor(LoadStandardCursor(IDC_SIZEWE));
                return;
            }
            if (hit > 0) {
                auto* t = dynamic_cast<CDrawTable*>(sel);
                if (t && CanDragRows()) {
                    int col = -1, row = -1;
                    // The hit encodes the cell index plus 1, or the index itself when the
                    // quick-order bit is set. Example: hit 5 gives cell 4; the quick-order bit
                    // with 5 gives cell 5.
                    t->CellFromIndex((hit & ~HIT_QUICK_ORDER) - ((hit & HIT_QUICK_ORDER) ? 0 : 1), col, row);
                    if (col == 0) {
                        m_nDragFrom = row;
                        m_nMouseMode = MOUSE_ROW_DRAG;
                        SetCursor(LoadStandardCursor(IDC_SIZENS));
                    }
                }
                // Any other cell hit on a column-drag panel ends the press here, whether or not a
                // drag started.
                return;
            }
        }
        if (hit)
            m_nMouseMode = MOUSE_PRESS_HIT;
    }
    CDrawObj* chart = nullptr;
    for (auto it = m_listObjects.rbegin(); it != m_listObjects.rend() && !chart; ++it)
        if (IsChartPanel(*it) && (*it)->HitTest(lp.x, lp.y, this, HIT_CHART))
            chart = *it;
    // A drawing tool over a chart panel gets the press first. If the tool takes it, the selection
    // is left alone.
    if (chart && m_nDrawToolMode && chart->OnToolMouse(lp.x, lp.y, this, nFlags))
        return;
    // A press on a panel selects it (adding to the selection with Shift) and becomes a panel move,
    // or a handle press when the panel reports a hit.
    if (m_nMouseMode == MOUSE_IDLE && obj) {
        m_nMouseMode = MOUSE_MOVE_PANELS;
        if (!IsSelected(obj))
            Select(obj, (nFlags & MK_SHIFT) != 0);
        const int hit = obj->HitTest(lp.x, lp.y, this, HIT_HOVER);
        if (hit) {
            m_nHitCode = hit;
            m_nMouseMode = MOUSE_PRESS_HIT;
        }
    }
    // Off any chart, or with a tool active, an unclaimed press starts a rubber band and clears the
    // selection unless Shift is down. On a chart without a tool, the press starts a range drag for
    // zooming.
    if (!chart || m_nDrawToolMode) {
        if (m_nMouseMode == MOUSE_IDLE) {
            if (!(nFlags & MK_SHIFT))
                Select(nullptr);
            m_nMouseMode = MOUSE_RUBBER_BAND;
        }
    } else {
        m_nMouseMode = MOUSE_RANGE_LEFT;
    }
}

void CBasePageView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bActive)
        return;
    CRect client;
    GetClientRect(&client);
    // Moves outside the client area are ignored, even while the view holds capture.
    if (!client.PtInRect(point))
        return;
    CPoint lp = point;
    DPtoLP(&lp);
    const bool captured = GetCapture() == this;
    if (captured &&
        (m_nMouseMode == MOUSE_RUBBER_BAND || m_nMouseMode == MOUSE_RANGE_LEFT || m_nMouseMode == MOUSE_RANGE_RIGHT)) {
        // The old band is inverted away and the new one drawn, both in device coordinates measured
        // from the press point.
        CRect old(m_ptDown, m_ptLast), now(m_ptDown, point);
        old.NormalizeRect();
        now.NormalizeRect();
        FocusRect(old);
        FocusRect(now);
        m_ptLast = point;
        SetCursor(LoadStandardCursor(IDC_ARROW));
        return;
    }
    if (captured && m_nMouseMode == MOUSE_SPLIT_LINE) {
        // Hit codes from SPLIT_ROW_BASE up are row lines and move vertically; the others are
        // column lines and move horizontally, each by the offset from the press point.
        const bool bRow = m_nHitCode >= SPLIT_ROW_BASE;
        CRect base = m_rcSplitLine;
        LPtoDP(&base);
        CRect old = base, now = base;
        if (bRow) {
            old.OffsetRect(0, m_ptLast.y - m_ptDown.y);
            now.OffsetRect(0, point.y - m_ptDown.y);
        } else {
            old.OffsetRect(m_ptLast.x - m_ptDown.x, 0);
            now.OffsetRect(point.x - m_ptDown.x, 0);
        }
        FocusRect(old);
        FocusRect(now);
        m_ptLast = point;
        return;
    }
    // Column and row drags show nothing until the button is released.
    if (captured && (m_nMouseMode == MOUSE_COLUMN_DRAG || m_nMouseMode == MOUSE_ROW_DRAG))
        return;
    CDrawObj* sel = SingleSelection();
    if (sel && sel->m_bHitRefresh && ObjectAt(lp) == sel)
        m_nHitCode = sel->HitTest(lp.x, lp.y, this, HIT_HOVER);
    if (captured && (m_nMouseMode == MOUSE_MOVE_PANELS || m_nMouseMode == MOUSE_PRESS_HIT)) {
        // Panels move by the logical distance since the last move, so scrolling does not distort
        // the drag. The loop walks a copy of the selection.
        const CPoint delta(lp.x - m_ptLastLogical.x, lp.y - m_ptLastLogical.y);
        for (CDrawObj* p : std::vector<CDrawObj*>(m_listSelection)) {
            if (m_nMouseMode == MOUSE_MOVE_PANELS && (p->m_wFlags & DRAWOBJ_MOVABLE)) {
                CRect r = p->m_position;
                r.OffsetRect(delta.x, delta.y);
                p->MoveTo(r, this);
            } else if (m_nMouseMode == MOUSE_PRESS_HIT && m_nHitCode && (p->m_wFlags & DRAWOBJ_HANDLES)) {
                p->MoveHandleTo(m_nHitCode, lp, this);
            }
        }
        m_ptLast = point;
        m_ptLastLogical = lp;
        HCURSOR c = LoadStandardCursor(IDC_ARROW);
        if (m_nMouseMode == MOUSE_PRESS_HIT && sel)
            if (HCURSOR h = sel->GetHandleCursor(m_nHitCode))
                c = h;
        SetCursor(c);
        return;
    }
    if (!captured) {
        // Without capture, the cursor only shows what a press would do here: a split line, a
        // handle, or the plain arrow.
        const int split = m_nDrawToolMode ? 0 : m_layout.HitTestSplitLine(lp);
        HCURSOR c = 0;
        if (split)
            c = LoadStandardCursor(split >= SPLIT_ROW_BASE ? IDC_SIZENS : IDC_SIZEWE);
        else if (sel)
            c = sel->GetHandleCursor(sel->HitTest(lp.x, lp.y, this, 0));
        SetCursor(c ? c : LoadStandardCursor(IDC_ARROW));
    }
}

bool CBasePageView::EndRangeDrag(CPoint point)
{
    // Erases the last band. A release within 5 pixels of the press, measured as x distance plus y
    // distance, counts as a click and zooms nothing. Example: press at (10,10) and release at
    // (13,12) give 5, so no zoom.
    CRect r(m_ptDown, m_ptLast);
    r.NormalizeRect();
    FocusRect(r);
    m_nMouseMode = MOUSE_IDLE;
    if (std::abs(point.x - m_ptDown.x) + std::abs(point.y - m_ptDown.y) <= 5)
        return false;
    CRect range(m_ptDown, point);
    range.NormalizeRect();
    DPtoLP(&range);
    ZoomToRange(range);
    return true;
}

void CBasePageView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bActive) {
        // An inactive view still releases any capture taken earlier.
        ReleaseCapture();
        return;
    }
    CPoint lp = point;
    DPtoLP(&lp);
    switch (m_nMouseMode) {
    case MOUSE_RANGE_LEFT:
        EndRangeDrag(point);
        break;
    case MOUSE_RUBBER_BAND: {
        CRect r(m_ptDown, m_ptLast);
        r.NormalizeRect();
        FocusRect(r);
        // Shift is read from the press, not from the release.
        SelectWithinRect(r, (m_nButtonFlags & MK_SHIFT) != 0);
        break;
    }
    case MOUSE_SPLIT_LINE: {
        const bool bRow = m_nHitCode >= SPLIT_ROW_BASE;
        CRect d = m_rcSplitLine;
        LPtoDP(&d);
        d.OffsetRect(bRow ? 0 : m_ptLast.x - m_ptDown.x, bRow ? m_ptLast.y - m_ptDown.y : 0);
        FocusRect(d);
        // The split line moves by the last tracked offset, not by the release point.
        m_layout.MoveSplitLine(m_nHitCode, bRow ? m_ptLast.y - m_ptDown.y : m_ptLast.x - m_ptDown.x);
        SetCursor(LoadStandardCursor(IDC_ARROW));
        Invalidate(TRUE);
        break;
    }
    case MOUSE_COLUMN_DRAG:
        if (CDrawObj* sel = SingleSelection()) {
            const int hit = sel->HitTest(lp.x, lp.y, this, HIT_HOVER);
            if (hit & HIT_HEADER) {
                const int to = hit & ~HIT_HEADER;
                // Released on the same header it was pressed on, the header menu opens there. On
                // another header, both column numbers must be nonzero for the column to move.
                if (to == m_nDragFrom) {
                    m_ptMenu = point;
                    m_nLastMenuId = IDR_LIST_HEADER_MENU;
                    CMenu menu;
                    if (menu.LoadMenu(IDR_LIST_HEADER_MENU))
                        if (CMenu* sub = menu.GetSubMenu(0)) {
                            PrepareContextMenu(IDR_LIST_HEADER_MENU, *sub);
                            CPoint sp = point;
                            ClientToScreen(&sp);
                            sub->TrackPopupMenu(TPM_RIGHTBUTTON, sp.x, sp.y, MainWnd() ? MainWnd() : this);
                        }
                } else if (m_nDragFrom && to) {
                    sel->MoveColumn(m_nDragFrom, to, this);
                }
            }
        }
        break;
    case MOUSE_ROW_DRAG:
        if (auto* t = dynamic_cast<CDrawTable*>(SingleSelection())) {
            const int hit = t->HitTest(lp.x, lp.y, this, HIT_HOVER);
            // Only a cell hit below the header range counts, and its cell index is the hit minus
            // 1.
            if (hit > 0 && hit < HIT_HEADER) {
                int col = -1, row = -1;
                t->CellFromIndex(hit - 1, col, row);
                MoveRow(m_nDragFrom, row);
            }
        }
        break;
    default:
        break;
    }
    if (m_nMouseMode == MOUSE_COLUMN_DRAG || m_nMouseMode == MOUSE_ROW_DRAG)
        SetCursor(LoadStandardCursor(IDC_ARROW));
    m_nMouseMode = MOUSE_IDLE;
    ReleaseCapture();
}

void CBasePageView::OnRButtonDown(UINT, CPoint point)
{
    // Pages that take no right drag ignore the press, so their release goes straight to the menu.
    if (!m_bActive || !TakesRightDrag())
        return;
    m_ptDown = m_ptLast = point;
    m_nMouseMode = MOUSE_RANGE_RIGHT;
}

void CBasePageView::OnRButtonUp(UINT, CPoint point)
{
    if (!m_bActive)
        return;
    // A right drag that zoomed shows no menu; a plain click falls through.
    if (m_nMouseMode == MOUSE_RANGE_RIGHT && EndRangeDrag(point))
        return;
    // With a tool active, a right click only cancels the tool.
    if (m_nDrawToolMode) {
        m_nDrawToolMode = 0;
        m_bDrawingInProgress = 0;
        return;
    }
    CPoint lp = point;
    DPtoLP(&lp);
    bool header = false;
    if (CDrawObj* sel = SingleSelection()) {
        const int hit = sel->HitTest(lp.x, lp.y, this, 0);
        header = (hit & HIT_HEADER) != 0;
    }
    // The menu depends on the page's popup kind and on whether the click hit the selected panel's
    // header. For a header click, the point is kept in m_ptMenu.
    const UINT id = PopupMenuId(m_bPopupMenuKind, header);
    if (header)
        m_ptMenu = point;
    m_nLastMenuId = id;
    CMenu menu;
    if (!menu.LoadMenu(id))
        return;
    if (CMenu* sub = menu.GetSubMenu(0)) {
        PrepareContextMenu(id, *sub);
        CPoint sp = point;
        ClientToScreen(&sp);
        sub->TrackPopupMenu(TPM_RIGHTBUTTON, sp.x, sp.y, MainWnd() ? MainWnd() : this);
    }
}

void CBasePageView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (!m_bActive || m_nDrawToolMode)
        return;
    CDrawObj* sel = SingleSelection();
    if (!sel)
        return;
    CPoint lp = point;
    DPtoLP(&lp);
    const int hit = sel->HitTest(lp.x, lp.y, this, HIT_DBLCLK);
    // A quick-order hit goes to the cell handler with the bit removed, and a header hit does
    // nothing.
    if (hit & HIT_QUICK_ORDER)
        sel->OnCellDoubleClick(hit & ~HIT_QUICK_ORDER, this);
    else if (!(hit & HIT_HEADER))
        sel->OnDoubleClick(hit, this);
}

BOOL CBasePageView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // The page's own wheel handling runs first, and then the view still scrolls.
    OnWheel(nFlags, zDelta, pt);
    return CScrollView::OnMouseWheel(nFlags, zDelta, pt);
}

void CBasePageView::OnWheel(UINT, short zDelta, CPoint)
{
    UINT key = 0;
    int count = 0;
    // The wheel becomes a row-up or row-down command with a count, posted so it runs after this
    // message.
    WheelToKey(zDelta, key, count);
    if (key)
        PostPageCommand(key == VK_DOWN ? PageCommand::RowsDown : PageCommand::RowsUp, static_cast<UINT>(count));
}

void CBasePageView::RunPageCommand(PageCommand c, UINT nRepCnt)
{
    // The page and its panels are asked first. The frame gets the command only when none of them
    // took it and the frame is not this window.
    if (OnPageCommand(c, nRepCnt))
        return;
    if (CWnd* f = MainWnd(); f && f != this)
        RunFramePageCommand(Services().Frame(), c);
}

BOOL CBasePageView::OnPageCommand(PageCommand c, UINT nCount)
{
    // a list window of the page that has the keyboard moves first, as a panel does
    if (auto* grid = dynamic_cast<CGridCtrl*>(CWnd::GetFocus());
        grid && grid->GetParent() == this && grid->OnPageCommand(c, nCount))
        return TRUE;
    // Then the selected panels are asked, then every panel, each loop over a copy so a handler may
    // change the lists. A selected panel can therefore be asked twice.
    for (CDrawObj* p : std::vector<CDrawObj*>(m_listSelection))
        if (p->OnPageCommand(c, nCount, this))
            return TRUE;
    for (CDrawObj* p : std::vector<CDrawObj*>(m_listObjects))
        if (p->OnPageCommand(c, nCount, this))
            return TRUE;
    return FALSE;
}

void CBasePageView::PostPageCommand(PageCommand c, UINT nRepCnt)
{
    // The count is cut to 16 bits, which WindowProc reads back with LOWORD.
    PostMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(c), static_cast<LPARAM>(nRepCnt & 0xFFFF));
}

BOOL CBasePageView::OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    for (CDrawObj* p : std::vector<CDrawObj*>(m_listSelection))
        if (p->OnKeyDown(nChar, nRepCnt, nFlags, this))
            return TRUE;
    for (CDrawObj* p : std::vector<CDrawObj*>(m_listObjects))
        if (p->OnKeyDown(nChar, nRepCnt, nFlags, this))
            return TRUE;
    return FALSE;
}

void CBasePageView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // A key that no panel takes is turned into a command when PageCommandOfKey knows it.
    if (OnViewKey(nChar, nRepCnt, nFlags))
        return;
    // a key no panel took as a key: the command it asks for, on the page and then the frame
    if (PageCommand c; PageCommandOfKey(nChar, c))
        RunPageCommand(c, nRepCnt);
}

void CBasePageView::OnChar(UINT nChar, UINT, UINT)
{
    // Typed characters go to the frame, not to the page or its panels.
    if (CWnd* f = MainWnd(); f && f != this)
        if (IFrameServices* frame = Services().Frame())
            frame->TypeOnFrame(nChar);
}
