/*
 * Draws and drives a scrolling table window on top of CGridModel's rows and columns. The geometry
 * code turns the model's column widths, row heights and the two scroll offsets into cell
 * rectangles. OnDraw paints the fixed blocks and then the visible rows column by column. The mouse
 * and key handlers turn input into selection, column sizing, column moves and sorting. Colours,
 * the font and row spacing come from one GridLook hook set, with system colours as fallback. The
 * Qt scroll bars mirror m_nVScroll and m_nHScroll, and the m_bInResetBars flag keeps the bars' own
 * updates from feeding back into OnScroll.
 */
#include "pages/GridCtrl.h"

#include "market/Log.h"
#include "pages/FrameServices.h"
#include "pages/PageServices.h"
#include "platform/core/Resource.h"

#include <QColor>
#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include "platform/core/RowSearch.h"

IMPLEMENT_DYNAMIC(CGridCtrl, CWnd)

GridLook& GridLookHooks()
{
    // Built once, from ProgramGridLook, on the first call; every later caller gets that same
    // object and sees changes made through the returned reference.
    static GridLook s_look = ProgramGridLook();
    return s_look;
}

namespace {
// The number of pixels on either side of a column's right edge that still counts as grabbing the
// divider.
constexpr int kResizeCapture = 3;
constexpr int kFontId = 25;

// a colour of the table; a scheme without it (and without the fallback colour) leaves the
// system colour rather than an invisible white
COLORREF Sys(DWORD id, int sysFallback = COLOR_WINDOWTEXT)
{
    // 0xFFFFFFFF marks a missing colour, both when no colour hook is set and when the hook returns
    // it. Any other value keeps only its low 24 bits, so a hook value of 0x01FF0000 draws as
    // 0xFF0000.
    const COLORREF c = GridLookHooks().pfnColor ? GridLookHooks().pfnColor(id) : 0xFFFFFFFF;
    return c == 0xFFFFFFFF ? GetSysColor(sysFallback) : (c & 0xFFFFFF);
}

// the colour-code characters of mode 8's kind-3 columns
COLORREF CodeColour(char c, COLORREF other)
{
    // Only the first character of the text is looked at; any character not listed below keeps the
    // caller's colour.
    switch (c) {
    case '1':
        return RGB(255, 0, 0);
    case '2':
        return RGB(0, 0, 255);
    case '4':
        return RGB(0, 0, 0);
    case '5':
        return RGB(0, 128, 192);
    case '6':
        return RGB(0, 64, 128);
    case '7':
        return RGB(128, 128, 0);
    default:
        return other;
    }
}
} // namespace

// The colours start as system colours, and the grid lines start as a fixed light grey; the paint
// code replaces some of them per mode through Sys.
CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols)
    : CGridModel(nRows, nCols, nFixedRows, nFixedCols)
{
    m_clrText = GetSysColor(COLOR_WINDOWTEXT);
    m_clrBack = GetSysColor(COLOR_WINDOW);
    m_clrFixedText = GetSysColor(COLOR_WINDOWTEXT);
    m_clrFixedBack = GetSysColor(COLOR_3DFACE);
    m_clrShadow = GetSysColor(COLOR_3DSHADOW);
    m_clrGridLines = RGB(192, 192, 192);
    m_clrGridBack = GetSysColor(COLOR_WINDOW);
}

CGridCtrl::~CGridCtrl()
{
    // The window may already be gone when the object is destroyed, so the handle is checked before
    // DestroyWindow is called.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle)
{
    // WS_CHILD is always added, so the grid is always a child of pParentWnd, whatever style the
    // caller passes.
    return CWnd::Create("MFCGridCtrl", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

int CGridCtrl::OnCreate(LPCREATESTRUCT)
{
    // A font set before creation, through SetGridFont or WM_SETFONT, is kept. Otherwise the hook's
    // font is used, and only when that is missing too does the grid make its own 12-unit-high
    // font.
    if (!m_pFont) {
        m_pFont = GridLookHooks().pfnFont ? GridLookHooks().pfnFont(kFontId) : nullptr;
        if (!m_pFont) {
            LOGFONT lf{};
            lf.lfHeight = -12;
            std::strcpy(lf.lfFaceName, "宋体");
            SetGridFont(lf);
        }
    }
    QWidget* w = GetWidget();
    // Both bars start hidden. ResetScrollBars shows and places them once the table's size is
    // known, and NoFocus keeps clicks on them from taking focus away from the grid.
    m_pVBar = new QScrollBar(Qt::Vertical, w);
    m_pHBar = new QScrollBar(Qt::Horizontal, w);
    m_pVBar->hide();
    m_pHBar->hide();
    m_pVBar->setFocusPolicy(Qt::NoFocus);
    m_pHBar->setFocusPolicy(Qt::NoFocus);
    // The slots hold the window handle rather than this and look the grid up again each time the
    // signal fires. While ResetScrollBars or OnScroll is setting the bars' values, the flag check
    // drops the signal.
    const HWND self = m_hWnd;
    QObject::connect(m_pVBar, &QScrollBar::valueChanged, w, [self](int v) {
        if (auto* g = dynamic_cast<CGridCtrl*>(CWnd::FromHandle(self)); g && !g->m_bInResetBars)
            g->OnScroll(true, SB_THUMBTRACK, v);
    });
    QObject::connect(m_pHBar, &QScrollBar::valueChanged, w, [self](int v) {
        if (auto* g = dynamic_cast<CGridCtrl*>(CWnd::FromHandle(self)); g && !g->m_bInResetBars)
            g->OnScroll(false, SB_THUMBTRACK, v);
    });
    // The bars have to exist before this call, because ResetScrollBars returns early without them.
    ResetScrollBars();
    return 0;
}

void CGridCtrl::SetGridFont(const LOGFONT& lf)
{
    // Assigning the unique_ptr releases any font the grid made before. m_pFont then points at the
    // new font, so a hook font is no longer used.
    m_pOwnFont = std::make_unique<CFont>();
    m_pOwnFont->CreateFontIndirect(&lf);
    m_pFont = m_pOwnFont.get();
    // The text height can change the layout, so the bars and the stretched column are worked out
    // again before the repaint.
    ResetScrollBars();
    Repaint();
}

// ---------------------------------------------------------------- geometry and scroll bars

void CGridCtrl::GetClientRect(LPRECT lpRect) const
{
    // The area for cells excludes any visible scroll bar, and the result is never narrower or
    // shorter than zero.
    CWnd::GetClientRect(lpRect);
    if (m_pVBar && m_pVBar->isVisible())
        lpRect->right = std::max(lpRect->left, lpRect->right - m_pVBar->sizeHint().width());
    if (m_pHBar && m_pHBar->isVisible())
        lpRect->bottom = std::max(lpRect->top, lpRect->bottom - m_pHBar->sizeHint().height());
}

void CGridCtrl::ResetScrollBars()
{
    // Without a window or bars, or when called again from inside itself, the offsets are only
    // clamped to their ranges.
    if (!m_hWnd || !m_pVBar || m_bInResetBars) {
        ClampScroll();
        return;
    }
    m_bInResetBars = true;
    CRect all;
    // The full client area is measured with the base-class call, because this class's
    // GetClientRect already subtracts the bars that are visible at the moment.
    CWnd::GetClientRect(&all);
    const int sbW = m_pVBar->sizeHint().width(), sbH = m_pHBar->sizeHint().height();
    bool needV = false, needH = false;
    // Each bar takes room from the other direction. A vertical bar narrows the width, which can
    // make a horizontal bar necessary, and that in turn shortens the height. The second pass
    // settles the case where the first pass's horizontal bar makes a vertical bar necessary.
    for (int pass = 0; pass < 2; ++pass) {
        const int cx = all.Width() - (needV ? sbW : 0), cy = all.Height() - (needH ? sbH : 0);
        // Only the scrolling rows are compared, with the area below the fixed rows. For example,
        // with a 300 px height, 20 px of fixed rows and 30 rows of 10 px, 300 > 280 and the
        // vertical bar is needed.
        needV = GetVirtualHeight() > cy - GetFixedRowHeight();
        // a stretched column ends at the vertical bar's strip: no sideways scrolling for it
        FitStretchedColumn(all.Width() - (needV ? sbW : 0));
        needH = GetVirtualWidth() > cx - GetFixedColumnWidth();
    }
    // The final sizes decide m_cxClient and m_cyClient through SetClientSize, and they are clamped
    // so a tiny window gives no negative size.
    const int cx = std::max(0, all.Width() - (needV ? sbW : 0)), cy = std::max(0, all.Height() - (needH ? sbH : 0));
    SetClientSize(cx, cy);
    m_pVBar->setVisible(needV);
    m_pHBar->setVisible(needH);
    if (needV) {
        m_pVBar->setGeometry(cx, 0, sbW, cy);
        // One page is the visible height below the fixed rows. It is at least 1, so Qt never gets
        // a zero page step.
        const int page = std::max(1, cy - GetFixedRowHeight());
        m_pVBar->setRange(0, GetMaxVScroll());
        m_pVBar->setPageStep(page);
        m_pVBar->setSingleStep(std::max(1, m_nRowHeight));
        m_pVBar->setValue(m_nVScroll);
    }
    if (needH) {
        m_pHBar->setGeometry(0, cy, cx, sbH);
        const int page = std::max(1, cx - GetFixedColumnWidth());
        // The horizontal range ends when the last column's right edge reaches the right side of
        // the view; for example, a virtual width of 900 and a page of 600 give a range of 0..300.
        m_pHBar->setRange(0, std::max(0, GetVirtualWidth() - page));
        m_pHBar->setPageStep(page);
        m_pHBar->setSingleStep(20);
        m_pHBar->setValue(m_nHScroll);
    }
    // The flag is cleared before Invalidate, so the bar changes made by the user from now on reach
    // OnScroll again.
    m_bInResetBars = false;
    Invalidate();
}

void CGridCtrl::OnSize(UINT, int, int) { ResetScrollBars(); }

void CGridCtrl::OnScroll(bool bVert, UINT code, int pos)
{
    // The reference changes the chosen offset directly; ClampScroll then fits it into range.
    int& v = bVert ? m_nVScroll : m_nHScroll;
    const int before = v;
    // A vertical page is never less than one row, even when the window is shorter than a row.
    const int page = bVert ? std::max(m_nRowHeight, m_cyClient - GetFixedRowHeight())
                           : std::max(1, m_cxClient - GetFixedColumnWidth());
    int line = m_nRowHeight;
    // A horizontal line step scrolls to the right edge of the first non-empty column that crosses
    // the offset. For example, with widths of 50 and 80 after the fixed columns and an offset of
    // 60, the first column ends at 50 and is skipped, the second ends at 130, so the step is 70.
    // The value 20 is used only when no column crosses the offset.
    if (!bVert) {
        // one column of non-zero size
        int x = 0;
        line = 20;
        for (int c = m_nFixedCols; c < GetColumnCount(); ++c) {
            const int w = GetColumnWidth(c);
            if (w > 0 && x + w > m_nHScroll) {
                line = std::max(1, x + w - m_nHScroll);
                break;
            }
            x += w;
        }
    }
    switch (code) {
    case SB_LINEUP:
        v -= line;
        break;
    case SB_LINEDOWN:
        v += line;
        break;
    case SB_PAGEUP:
        v -= page;
        break;
    case SB_PAGEDOWN:
        v += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        v = pos;
        break;
    case SB_TOP:
        v = 0;
        break;
    case SB_BOTTOM:
        // For SB_BOTTOM the full virtual size is used on purpose, and ClampScroll brings it back
        // down to the largest allowed offset.
        v = bVert ? GetVirtualHeight() : GetVirtualWidth();
        break;
    default:
        return;
    }
    ClampScroll();
    // A scroll that the clamp cancels, such as a line up at offset 0, changes nothing and does not
    // repaint.
    if (v == before)
        return;
    // Setting the bar's value emits valueChanged. The flag makes the slot ignore that signal so
    // OnScroll does not run again for it.
    m_bInResetBars = true;
    if (bVert && m_pVBar)
        m_pVBar->setValue(v);
    if (!bVert && m_pHBar)
        m_pHBar->setValue(v);
    m_bInResetBars = false;
    Invalidate();
}

// The x position is the sum of all earlier column widths, including hidden zero-width ones. Only
// scrolling columns are moved by the horizontal offset. For example, with fixed widths 40 and 60,
// column 2 starts at 100 minus m_nHScroll.
int CGridCtrl::ColumnLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < GetColumnCount(); ++c)
        x += GetColumnWidth(c);
    // Fixed columns keep their position, so they stay put while the rest scroll.
    return col >= m_nFixedCols ? x - m_nHScroll : x;
}

BOOL CGridCtrl::GetCellRect(int row, int col, CRect& rc) const
{
    // Rows of zero height have no rectangle and cannot be drawn or hit.
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColumnCount() || GetRowHeight(row) == 0)
        return FALSE;
    int y = 0;
    if (row < m_nFixedRows) {
        for (int r = 0; r < row; ++r)
            y += GetRowHeight(r);
    } else {
        // A scrolling row is placed below all the fixed rows and moved up by the vertical offset.
        y = GetFixedRowHeight() + RowOffset(row) - m_nVScroll;
    }
    const int x = ColumnLeft(col);
    rc = CRect(x, y, x + GetColumnWidth(col), y + GetRowHeight(row));
    // rc is set even when the result is FALSE. FALSE here means only that the cell lies wholly
    // outside the client area.
    return rc.bottom > 0 && rc.top < m_cyClient && rc.right > 0 && rc.left < m_cxClient;
}

void CGridCtrl::CellFromPoint(CPoint pt, int& row, int& col) const
{
    row = col = -1;
    // A point outside the client area, including the area of the scroll bars, hits no cell and
    // leaves both results at -1.
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_cxClient || pt.y >= m_cyClient)
        return;
    const int fixedH = GetFixedRowHeight(), fixedW = GetFixedColumnWidth();
    if (pt.y < fixedH) {
        int y = 0;
        for (int r = 0; r < m_nFixedRows; ++r) {
            y += GetRowHeight(r);
            if (pt.y < y) {
                row = r;
                break;
            }
        }
    } else if (m_nRowHeight > 0) {
        const std::vector<int>& v = VisibleRows();
        // Every scrolling row is taken to be m_nRowHeight high, which makes this a division. For
        // example, with 20 px of fixed rows, 18 px rows, a scroll of 36 and y = 50, (30 + 36) / 18
        // = 3, and the row is the fourth visible row.
        const std::size_t i = static_cast<std::size_t>((pt.y - fixedH + m_nVScroll) / m_nRowHeight);
        if (i < v.size())
            row = v[i];
    }
    int x = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        // At the first scrolling column, x jumps to the fixed block's right edge minus the scroll,
        // which matches ColumnLeft.
        if (c == m_nFixedCols)
            x = fixedW - m_nHScroll;
        const int w = GetColumnWidth(c);
        // A scrolling column is only hit right of the fixed block. A column scrolled underneath
        // the fixed columns cannot take clicks meant for them.
        if (w > 0 && pt.x >= x && pt.x < x + w && (c < m_nFixedCols || pt.x >= fixedW)) {
            col = c;
            break;
        }
        x += w;
    }
}

int CGridCtrl::ColumnDividerAt(CPoint pt) const
{
    // dividers are taken in the header only: in the rows a click near a border selects
    if (!m_bAllowColumnResize || m_nFixedRows == 0 || pt.y >= GetFixedRowHeight())
        return -1;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int right = ColumnLeft(c) + GetColumnWidth(c);
        // Columns are tested from the left, so where two dividers are within reach the leftmost
        // wins; hidden columns have no divider.
        if (GetColumnWidth(c) > 0 && std::abs(pt.x - right) <= kResizeCapture)
            return c;
    }
    return -1;
}

// ---------------------------------------------------------------- measuring

CSize CGridCtrl::GetTextExtent(const char* text) const
{
    // A 1×1 image serves only as a surface to measure on, so the measured size does not depend on
    // the window having been shown.
    QImage img(1, 1, QImage::Format_RGB32);
    CDC dc;
    dc.AttachImage(&img);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    CSize s = dc.GetTextExtent(text ? text : "");
    dc.ReleaseDevice();
    // The margin is added on both sides of the text, matching the DeflateRect by m_nMargin that
    // DrawCellImpl applies before drawing.
    s.cx += 2 * m_nMargin;
    s.cy += 2 * m_nMargin;
    return s;
}

BOOL CGridCtrl::AutoSizeColumn(int displayCol, UINT flags, BOOL bResize)
{
    if (displayCol < 0 || displayCol >= GetColumnCount())
        return FALSE;
    // In flags, bit 1 includes the fixed rows and bit 2 the other rows. 0 is taken as both, so
    // AutoSizeColumn(c) measures every row.
    if (flags == 0)
        flags = 3;
    int w = 0;
    for (int r = 0; r < GetRowCount(); ++r) {
        if ((r < m_nFixedRows && !(flags & 1)) || (r >= m_nFixedRows && !(flags & 2)))
            continue;
        CSize s = GetTextExtent(GetItemText(r, displayCol).c_str());
        const GridRowRec* rec = GetRowRec(r);
        const GridColRec* col = GetColumnRec(GetColumnId(displayCol));
        // Fixed-style cells get one extra pixel, because DrawCellImpl shrinks them by their 3D
        // edge before the text is drawn.
        if ((rec && (rec->bState & GRS_FIXED)) || (col && (col->bState & GCS_FIXED_STYLE)))
            s.cx += 1;
        w = std::max(w, static_cast<int>(s.cx));
    }
    // With no rows measured, the width set is 0.
    SetColumnWidth(displayCol, w, bResize);
    Repaint();
    return TRUE;
}

void CGridCtrl::AutoSizeTimeColumn(int arg)
{
    // The width and height of a fixed sample time text, without the margins, size the time column
    // and the rows.
    const CSize s = GetTextExtent("08-05 06:20");
    const int textW = s.cx - 2 * m_nMargin, textH = s.cy - 2 * m_nMargin;
    // An argument of 10 sets only the row height, with 6 px of spacing, and leaves the widths
    // alone.
    if (arg == 10) {
        SetDefaultRowHeight(textH + 6);
        return;
    }
    if (m_bMode == 4 && GetColumnCount() > 0)
        SetColumnWidth(0, textW + 8, FALSE);
    // The hook's extra row spacing, or 0 without a hook, is added to the text height plus 2.
    SetDefaultRowHeight((GridLookHooks().pfnRowSpace ? GridLookHooks().pfnRowSpace() : 0) + textH + 2);
}

void CGridCtrl::StretchLastColumn()
{
    int last = -1;
    for (int c = 0; c < GetColumnCount(); ++c)
        if (GetColumnWidth(c) > 0)
            last = c;
    if (last < 0)
        return;
    // The base width is recorded only when the stretched column changes. Calling this again does
    // not take an already widened width as the column's minimum.
    if (last != m_nStretchCol) {
        m_nStretchCol = last;
        m_nStretchBase = GetColumnWidth(last);
    }
    CRect rc;
    GetClientRect(&rc);
    FitStretchedColumn(rc.Width());
    ResetScrollBars();
}

// the stretched column takes what the others leave of the width, never less than its own width
void CGridCtrl::FitStretchedColumn(int width)
{
    // With no stretched column, or one that is hidden, nothing changes.
    if (m_nStretchCol < 0 || m_nStretchCol >= GetColumnCount() || GetColumnWidth(m_nStretchCol) <= 0)
        return;
    int others = 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        if (c != m_nStretchCol)
            others += GetColumnWidth(c);
    // For example, with width 500, other columns summing to 300 and a base of 120, the column gets
    // 200. With width 350 it gets max(120, 50) = 120, so the table then becomes wider than the
    // view.
    CGridModel::SetColumnWidth(m_nStretchCol, std::max(m_nStretchBase, width - others), FALSE);
}

// ---------------------------------------------------------------- drawing

void CGridCtrl::OnPaint()
{
    CPaintDC dc(this);
    if (m_bAllowDraw)
        OnDraw(&dc);
    // Rows marked for deletion while painting are removed in a later message, never during the
    // paint that found them.
    if (!m_aPendingDelete.empty())
        PostMessage(WM_GRID_CLEANUP);
}

void CGridCtrl::DeletePendingRows()
{
    std::vector<DWORD> keys;
    // Swapping first empties the member, so keys queued while these rows are being deleted go to
    // the next batch. A key that no longer has a row is skipped.
    keys.swap(m_aPendingDelete);
    for (DWORD k : keys)
        if (int r = FindRowByKey(k); r >= 0)
            DeleteRow(r);
    ResetScrollBars();
}

void CGridCtrl::OnDraw(CDC* pDC)
{
    const GridRange vis = GetVisibleNonFixedRange();
    // An owner-data grid keeps no cell texts. The owner is told the visible range before the paint
    // so it can supply them, and it is told -1s afterwards.
    if (m_bOwnerData) {
        NM_GRIDRANGE nm{
            {m_hWnd, m_nID, static_cast<UINT>(GVN_ODRANGE)}, vis.nMinRow, vis.nMinCol, vis.nMaxRow, vis.nMaxCol};
        if (CWnd* o = GetOwner())
            o->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&nm));
    }
    CRect client(0, 0, m_cxClient, m_cyClient);
    const int fixedH = GetFixedRowHeight(), fixedW = GetFixedColumnWidth();
    // the areas no cell covers
    if (m_bMode == 0) {
        pDC->FillSolidRect(0, 0, fixedW, fixedH, Sys(275, COLOR_3DFACE));
        pDC->FillSolidRect(fixedW, 0, client.Width() - fixedW, fixedH, Sys(274, COLOR_3DFACE));
        pDC->FillSolidRect(0, fixedH, fixedW, client.Height() - fixedH, Sys(273, COLOR_3DFACE));
        pDC->FillSolidRect(fixedW, fixedH, client.Width() - fixedW, client.Height() - fixedH, m_clrGridBack);
    } else {
        pDC->FillSolidRect(&client, m_clrGridBack);
    }
    if (m_pFont)
        pDC->SelectObject(m_pFont);
    // The text is drawn without a background, so the fill the cell already has shows behind it.
    pDC->SetBkMode(TRANSPARENT);
    auto cellRect = [&](int row, int col, CRect& rc) { return GetCellRect(row, col, rc); };
    // the fixed top-left block, the fixed rows, the fixed columns, then the visible cells
    for (int r = 0; r < m_nFixedRows; ++r)
        for (int c = 0; c < m_nFixedCols; ++c)
            if (CRect rc; cellRect(r, c, rc))
                DrawCell(pDC, r, c, rc);
    const std::vector<int>& rows = VisibleRows();
    // lower_bound requires VisibleRows to be in ascending order; it finds the first visible row at
    // or after the range's first row.
    const auto firstIt = std::lower_bound(rows.begin(), rows.end(), vis.nMinRow);
    auto eachVisibleRow = [&](auto fn) {
        // A negative first row means no scrolling row is visible, and nothing is called.
        if (vis.nMinRow < 0)
            return;
        for (auto it = firstIt; it != rows.end() && *it <= vis.nMaxRow; ++it)
            fn(*it);
    };
    if (vis.nMinCol >= 0) {
        // The fixed rows' scrolling part is clipped to the right of the fixed columns, so cells
        // scrolled left cannot paint over the corner block.
        pDC->IntersectClipRect(fixedW, 0, client.right, client.bottom);
        for (int r = 0; r < m_nFixedRows; ++r)
            for (int c = vis.nMinCol; c <= vis.nMaxCol; ++c)
                if (CRect rc; GetColumnWidth(c) > 0 && cellRect(r, c, rc))
                    DrawCell(pDC, r, c, rc);
        pDC->SelectClipRgn(nullptr);
    }
    // The fixed columns of the scrolling rows are clipped below the header, so a row scrolled up
    // cannot paint over it.
    pDC->IntersectClipRect(0, fixedH, client.right, client.bottom);
    eachVisibleRow([&](int r) {
        for (int c = 0; c < m_nFixedCols; ++c)
            if (CRect rc; GetColumnWidth(c) > 0 && cellRect(r, c, rc))
                DrawCell(pDC, r, c, rc);
    });
    pDC->SelectClipRgn(nullptr);
    // a text taller than its row may reach into the next one
    const bool textsFit = !m_pFont || m_pFont->GetHeight() <= m_nRowHeight;
    if (vis.nMinCol >= 0) {
        // column by column under one clip each: the texts need no clip of their own
        for (int c = vis.nMinCol; c <= vis.nMaxCol; ++c) {
            if (GetColumnWidth(c) <= 0)
                continue;
            // The column's visible part lies between the fixed block and the client's right edge;
            // a column entirely hidden under the fixed columns is skipped.
            const int left = std::max(fixedW, ColumnLeft(c)),
                      right = std::min<int>(client.right, ColumnLeft(c) + GetColumnWidth(c));
            if (left >= right)
                continue;
            pDC->IntersectClipRect(left, fixedH, right, client.bottom);
            // the rows lie one row height apart from the first visible one
            const int x = ColumnLeft(c), w = GetColumnWidth(c);
            // The rows follow one another m_nRowHeight apart, starting part-way up. For example,
            // with 18 px rows and a scroll of 40, the first visible row's top lies 4 px above the
            // fixed rows' bottom edge and is clipped.
            int y = fixedH - (m_nRowHeight > 0 ? m_nVScroll % m_nRowHeight : 0);
            // a cell whose pixels are the background still (nothing above reached into it, and the
            // fixed column's edge lies left of it) need not be filled in that colour again: down a
            // column of a big window those fills cost more than the texts
            bool reached = true; // the header's edge reaches the first row
            eachVisibleRow([&](int r) {
                // Each call's result says whether that cell's fill reached into the next row. The
                // next cell may skip its fill only when it did not, the texts fit, and the column
                // starts right of the fixed block.
                reached = DrawCellImpl(pDC, r, c, CRect(x, y, x + w, y + m_nRowHeight), true,
                                       !reached && textsFit && x > fixedW);
                y += m_nRowHeight;
            });
            pDC->SelectClipRgn(nullptr);
        }
    }
    // grid lines over the cells
    int bottom = fixedH;
    // The sum is the height of all visible rows. The part of the first row hidden by the scroll is
    // subtracted below, so the vertical lines stop at the last row's bottom.
    eachVisibleRow([&](int) { bottom += m_nRowHeight; });
    bottom = std::min<int>(client.bottom, bottom - (vis.nMinRow >= 0 ? m_nVScroll % std::max(1, m_nRowHeight) : 0));
    int right = 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        right = std::max(right, ColumnLeft(c) + GetColumnWidth(c));
    right = std::min<int>(client.right, right);
    if (m_nGridLines == 2 || m_nGridLines == 3) {
        // When no scrolling column is visible, the loop starts at the column count and draws no
        // vertical lines.
        for (int c = vis.nMinCol < 0 ? GetColumnCount() : vis.nMinCol; c <= vis.nMaxCol && c < GetColumnCount(); ++c)
            if (GetColumnWidth(c) > 0)
                pDC->FillSolidRect(ColumnLeft(c) + GetColumnWidth(c) - 1, fixedH, 1, bottom - fixedH, m_clrGridLines);
    }
    if (m_nGridLines == 1 || m_nGridLines == 3) {
        eachVisibleRow([&](int r) {
            // A row whose rectangle lies wholly above the client area still reports a rectangle,
            // and a row with a positive bottom still gets its line.
            if (CRect rc; cellRect(r, 0, rc) || rc.bottom > 0)
                pDC->FillSolidRect(fixedW, rc.bottom - 1, right - fixedW, 1, m_clrGridLines);
        });
    }
    if (m_bOwnerData) {
        NM_GRIDRANGE nm{{m_hWnd, m_nID, static_cast<UINT>(GVN_ODRANGE)}, -1, -1, -1, -1};
        if (CWnd* o = GetOwner())
            o->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&nm));
    }
}

void CGridCtrl::DrawNewsCell(CDC*, int row, int col, const CRect&, COLORREF& clrText, std::string& text, bool& skip)
{
    const DWORD key = GetRowKey(row);
    // Without a title table the row's key is queued once for deletion and the cell is left
    // undrawn; OnPaint then posts the cleanup.
    if (!m_pNewsTitles) {
        // the table is gone: the row goes, but not while the rows are being painted
        if (std::find(m_aPendingDelete.begin(), m_aPendingDelete.end(), key) == m_aPendingDelete.end())
            m_aPendingDelete.push_back(key);
        skip = true;
        return;
    }
    const INewsTitleTable& t = *m_pNewsTitles;
    const int n = t.Count();
    // the row of the id among rows [lo, hi) (ids ascend), or -1
    auto findId = [&t, key](int lo, int hi) {
        // Uses a binary search, so it needs the table's ids in ascending order.
        const int r = LowerBoundRow(lo, hi, key, [&t](int row) { return t.IdAt(row); });
        return r < hi && t.IdAt(r) == key ? r : -1;
    };
    int found = -1;
    // Rows are painted top to bottom, so the next key is usually at the cached index or next to
    // it. Only the cached row and its neighbour toward the key are read before a binary search.
    int c = m_nNewsCache;
    if (c >= 0 && c < n) {
        const DWORD idc = t.IdAt(c);
        if (idc == key) {
            found = c;
        } else {
            const int nb = key > idc ? c + 1 : c - 1;
            if (nb >= 0 && nb < n) {
                const DWORD idn = t.IdAt(nb);
                if (idn == key)
                    found = nb;
                else if ((key > idc && key < idn) || (key < idc && key > idn)) {
                    skip = true; // between two neighbours: not in the table
                    return;
                } else {
                    // When the cache sits at either end of the table and the key lies beyond it,
                    // nb is out of range and found stays -1, which takes the error path below.
                    found = key > idc ? findId(nb + 1, n) : findId(0, nb);
                }
            }
        }
    } else {
        found = findId(0, n);
    }
    if (found < 0) {
        LogTrace(100, 118, 810, "新闻标题显示时出错!");
        skip = true;
        return;
    }
    m_nNewsCache = found;
    NewsTitleView v;
    t.Get(found, v);
    // Flag 0x02 takes precedence over 0x04, and both take precedence over a keyword match; any
    // other title uses the first colour.
    clrText = (v.bFlags & 0x02)       ? m_aclrNews[1]
              : (v.bFlags & 0x04)     ? m_aclrNews[2]
              : t.KeywordHit(v.wType) ? m_aclrNews[3]
                                      : m_aclrNews[0];
    // Column 0 shows the title's time as local month-day hours:minutes, and every other column
    // shows the title's text.
    if (col == 0) {
        char buf[32] = {};
        std::tm tmv{};
        localtime_r(&v.tTime, &tmv);
        std::strftime(buf, sizeof buf, "%m-%d %H:%M", &tmv);
        text = buf;
    } else {
        text = v.strText;
    }
}

void CGridCtrl::DrawCell(CDC* pDC, int row, int col, CRect rc) { DrawCellImpl(pDC, row, col, rc, false, false); }

bool CGridCtrl::DrawCellImpl(CDC* pDC, int row, int col, CRect rc, bool bClipped, bool bOnBackground)
{
    if (rc.IsRectEmpty())
        return false;
    // The row and column records are indexed without bounds checks, so row and col must be valid
    // model indices.
    const GridRowRec& rec = m_aRowRec[static_cast<std::size_t>(row)];
    const int colId = GetColumnId(col);
    const GridColRec& colRec = m_aColRec[static_cast<std::size_t>(colId)];
    const bool fixedRow = row < m_nFixedRows,
               fixedStyle = (rec.bState & GRS_FIXED) || (colRec.bState & GCS_FIXED_STYLE);
    const bool selected = (rec.bState & GRS_SELECTED) && !fixedRow && col >= m_nNoHighlightCols;
    // An owner-data grid has no cells; a text comes only from the news table in mode 4, otherwise
    // it stays empty.
    const CGridCell* cell = m_bOwnerData ? nullptr : &Cell(row, colId);
    std::string news;
    const std::string* text = cell ? &cell->GetText() : &news;
    // A row with its own text colour number uses that scheme colour; 0 takes the default text
    // colour.
    COLORREF clrText = rec.bTextColor ? Sys(287u + rec.bTextColor) : Sys(256);
    COLORREF clrBack = m_clrGridBack;
    bool fill = true;
    switch (m_bMode) {
    case 1:
        if (fixedRow) {
            clrText = Sys(5);
            clrBack = Sys(1, COLOR_WINDOW);
        } else {
            // Data rows of mode 1 get no fill of their own and show the background, unless they
            // are selected, which turns the fill back on below.
            fill = false;
            // A leading '+' or '-' chooses the colour and is then removed from the shown text, so
            // "+1.5" shows as "1.5" in the plus colour.
            if (colRec.bKind == GCK_SIGNED && !text->empty() && ((*text)[0] == '+' || (*text)[0] == '-')) {
                clrText = (*text)[0] == '+' ? Sys(16) : Sys(18);
                news = text->substr(1);
                text = &news;
            } else {
                clrText = colRec.bKind == GCK_SIGNED ? Sys(17) : (colId == 1 ? Sys(22) : Sys(17));
            }
        }
        break;
    case 2:
        if (colId == 0 && !fixedRow) {
            // The row key's low 24 bits become the colour cell's background, and its complement
            // becomes the text colour. For example, key 0xFF8000 gives text 0x007FFF, which stays
            // readable on any background.
            clrBack = rec.dwKey & 0xFFFFFF;
            clrText = (rec.dwKey ^ 0xFFFFFF) & 0xFFFFFF;
        }
        break;
    case 4:
        if (!fixedRow) {
            bool skip = false;
            DrawNewsCell(pDC, row, col, rc, clrText, news, skip);
            // true is returned so the next row in the column does not skip its fill on the
            // assumption that this cell's area is still plain background.
            if (skip)
                return true;
            text = &news;
        }
        break;
    case 8:
        clrBack = GetSysColor(COLOR_WINDOW);
        clrText = GetSysColor(COLOR_WINDOWTEXT);
        if (fixedRow) {
            clrBack = GetSysColor(COLOR_3DFACE);
        } else if (colRec.bKind == GCK_COLOR_CODE && !text->empty()) {
            clrText = CodeColour((*text)[0], clrText);
            news = text->substr(1);
            text = &news;
        }
        if (selected)
            clrBack = (clrBack - 80) & 0xFFFFFF;
        break;
    default:
        break;
    }
    // Fixed-style cells use the fixed colours in every mode except 1 and 8, which choose their own
    // colours.
    if (fixedStyle && m_bMode != 1 && m_bMode != 8) {
        clrBack = m_clrFixedBack;
        clrText = m_clrFixedText;
    }
    // Mode 8 has already shaded its selection, and mode 2's colour cell keeps its key colour even
    // when selected.
    if (selected && m_bMode != 8 && !(m_bMode == 2 && colId == 0)) {
        if (m_bMode == 1) {
            clrBack = Sys(273, COLOR_HIGHLIGHT);
            fill = true;
        } else {
            clrBack = GetSysColor(COLOR_HIGHLIGHT);
            clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
    }
    // the fill reaches a pixel into the next row: one in another colour than the background
    const bool reachesBelow = fill && clrBack != m_clrGridBack;
    // A cell known to be plain background still skips a fill in the background colour.
    if (fill && (reachesBelow || !bOnBackground))
        pDC->FillSolidRect(rc.left, rc.top, rc.Width() + 1, rc.Height() + 1, clrBack);
    if (fixedStyle) {
        // A fixed cell in the focus row or focus column is shown sunken, but only in mode 0 with
        // m_bFixedCellHighlight set; every other fixed cell is shown raised.
        const bool focusLine = (m_nFocusRow == row || m_nFocusCol == col) && m_nFocusRow >= 0;
        if (focusLine && m_bFixedCellHighlight && m_bMode == 0) {
            CRect e = rc;
            pDC->DrawEdge(&e, BDR_SUNKENINNER, BF_RECT);
        } else {
            pDC->FillSolidRect(rc.left, rc.top, rc.Width(), 1, GetSysColor(COLOR_3DHIGHLIGHT));
            pDC->FillSolidRect(rc.left, rc.top, 1, rc.Height(), GetSysColor(COLOR_3DHIGHLIGHT));
            pDC->FillSolidRect(rc.left, rc.bottom - 1, rc.Width(), 1, GetSysColor(COLOR_3DDKSHADOW));
            pDC->FillSolidRect(rc.right - 1, rc.top, 1, rc.Height(), GetSysColor(COLOR_3DDKSHADOW));
        }
        // The edge takes one pixel on each side away from the text area.
        rc.DeflateRect(1, 1);
    }
    rc.DeflateRect(m_nMargin, 0);
    // Only the first header row of the column m_nSortCol gets the triangle, which is matched by
    // column id, so it stays with its column after the column moves.
    if (row == 0 && colId == m_nSortCol && m_nFixedRows > 0) {
        // the sort triangle at the right of the header
        const int size = std::min<int>(GetTextExtent("M").cy - 2 * m_nMargin - 4, rc.Height() - 4);
        if (size > 0) {
            const int x = rc.right - size, midY = rc.top + rc.Height() / 2;
            const int top = midY - size / 2, bot = top + size;
            // shaded on the shadow side, lit on the other, so it reads on any header colour
            const POINT up[] = {{x + size / 2, top}, {x, bot}, {x + size, bot}};
            const POINT down[] = {{x + size / 2, bot}, {x, top}, {x + size, top}};
            CPen shadow(0, 1, m_clrShadow), light(0, 1, GetSysColor(COLOR_3DHIGHLIGHT));
            CBrush fill(m_clrShadow);
            CPen* oldPen = pDC->SelectObject(&shadow);
            CBrush* oldBrush = pDC->SelectObject(&fill);
            pDC->Polygon(m_bAscending ? up : down, 3);
            pDC->SelectObject(&light);
            if (m_bAscending) {
                pDC->MoveTo(x, bot);
                pDC->LineTo(x + size, bot);
            } else {
                pDC->MoveTo(x + size / 2, bot);
                pDC->LineTo(x + size, top);
            }
            pDC->SelectObject(oldBrush);
            pDC->SelectObject(oldPen);
            // The text is kept clear of the triangle, with a 2 px gap.
            rc.right = x - 2;
        }
    }
    if (colRec.bKind == GCK_CHECK && !fixedRow) {
        // The box is centred in the cell and is at most 13 px. A text starting with '1' draws the
        // tick, and check cells never show their text.
        const int s = std::min<int>(13, rc.Height() - 2);
        CRect box(rc.left + (rc.Width() - s) / 2, rc.top + (rc.Height() - s) / 2, 0, 0);
        box.right = box.left + s;
        box.bottom = box.top + s;
        pDC->FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
        pDC->Draw3dRect(&box, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        if (!text->empty() && (*text)[0] == '1') {
            CPen pen(0, 2, GetSysColor(COLOR_WINDOWTEXT));
            CPen* old = pDC->SelectObject(&pen);
            pDC->MoveTo(box.left + 3, box.top + s / 2);
            pDC->LineTo(box.left + s / 2 - 1, box.bottom - 4);
            pDC->LineTo(box.right - 3, box.top + 3);
            pDC->SelectObject(old);
        }
        return reachesBelow;
    }
    if (text->empty())
        return reachesBelow;
    // a one-line text in a column already clipped needs no clip of its own
    UINT fmt = colRec.dwFormat;
    // DT_NOCLIP is allowed only for single-line text in a column already clipped by OnDraw,
    // because multi-line text could spill out otherwise.
    if (bClipped && (fmt & DT_SINGLELINE))
        fmt |= DT_NOCLIP;
    pDC->SetTextColor(clrText);
    pDC->DrawText(text->c_str(), static_cast<int>(text->size()), &rc, fmt);
    return reachesBelow;
}

// ---------------------------------------------------------------- the model's hooks

void CGridCtrl::RedrawRow(int) { Invalidate(); }
void CGridCtrl::Repaint() { Invalidate(); }

void CGridCtrl::Notify(int code, int row, int col)
{
    CWnd* o = GetOwner();
    if (!o)
        return;
    // The owner receives the column id, not the display position. A negative column is passed
    // through unchanged.
    NM_GRIDVIEW nm{{m_hWnd, m_nID, static_cast<UINT>(code)}, row, col >= 0 ? GetColumnId(col) : col};
    o->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&nm));
}

void CGridCtrl::PostToOwner(UINT msg, WPARAM w, LPARAM l)
{
    if (CWnd* o = GetOwner())
        o->PostMessage(msg, w, l);
}

// ---------------------------------------------------------------- input

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The low word is the scroll code and the high word the thumb position, which is used only
        // by SB_THUMBPOSITION and SB_THUMBTRACK.
        OnScroll(message == WM_VSCROLL, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS |
               (m_bHandleTab && !(GetKeyState(VK_CONTROL) & 0x8000) ? DLGC_WANTTAB : 0);
    case WM_SETFONT:
        // The sent font is copied into a font the grid makes itself, so the grid never keeps the
        // caller's font object.
        if (auto* f = reinterpret_cast<CFont*>(wParam)) {
            LOGFONT lf{};
            f->GetLogFont(&lf);
            SetGridFont(lf);
        }
        return 0;
    case WM_GRID_CLEANUP:
        DeletePendingRows();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_EDIT_SELECT_ALL && m_bEnableSelection) {
            SelectAll();
            // Select All is taken only when selection is enabled; otherwise it goes on to the base
            // class.
            return 1;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CGridCtrl::PreTranslateMessage(MSG* pMsg)
{
    // the big-order and news lists move with the arrows, PageUp and PageDown and open with Enter;
    // what another key asks of the page runs on their page as that command (a key that asks for none
    // stays theirs: its character starts code entry)
    if ((m_bMode & 0x05) && pMsg->hwnd == m_hWnd && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN)) {
        const UINT vk = static_cast<UINT>(pMsg->wParam);
        // Enter, PageUp, PageDown and the four arrows stay with the grid even when they map to a
        // page command.
        const bool own = vk == VK_RETURN || vk == VK_PRIOR || vk == VK_NEXT || (vk >= VK_LEFT && vk <= VK_DOWN);
        if (PageCommand c; !own && PageCommandOfKey(vk, c)) {
            // The count of 1 travels in the low word of the lParam.
            PostToOwner(WM_PAGE_COMMAND, static_cast<WPARAM>(c), MAKELONG(1, 0));
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CGridCtrl::MoveByKey(UINT vk) { OnKeyDown(vk, 1, 0); }

void CGridCtrl::MoveFocusBy(Move m)
{
    // While a mouse action is in progress, key moves are ignored. The bars are reset only when the
    // focus actually moved.
    if (m_nMouseMode == 0 && MoveFocus(m))
        ResetScrollBars();
}

bool CGridCtrl::OnPageCommand(PageCommand c, UINT nCount)
{
    struct CommandMove {
        PageCommand command;
        Move move;
    };
    // the list's own moves; every other command is the page's
    static constexpr CommandMove kMoves[] = {
        {PageCommand::RowsUp, Move::RowUp},       {PageCommand::RowsDown, Move::RowDown},
        {PageCommand::PreviousRow, Move::PageUp}, {PageCommand::NextRow, Move::PageDown},
        {PageCommand::PreviousKind, Move::Home},  {PageCommand::NextKind, Move::End},
    };
    for (const CommandMove& m : kMoves)
        if (m.command == c) {
            // Only the row moves repeat by the count, with a count of 0 taken as 1; the page, home
            // and end moves happen once.
            const bool byRows = c == PageCommand::RowsUp || c == PageCommand::RowsDown;
            for (UINT i = 0, n = byRows ? std::max(nCount, 1u) : 1u; i < n; ++i)
                MoveFocusBy(m.move);
            return true;
        }
    return false;
}

void CGridCtrl::OnChar(UINT nChar, UINT, UINT)
{
    // a character the big-order and news lists do not use starts code entry on the frame, as on their
    // page (through the page's bundle)
    if (!(m_bMode & 0x05))
        return;
    // The owner is reached only when it is a page with its services, and a frame is reached only
    // when one has a window.
    if (const auto* page = dynamic_cast<const CGivenServices*>(GetOwner()); page && page->HasServices())
        if (IFrameServices* f = page->Services().Frame(); f && f->FrameWnd())
            f->TypeOnFrame(nChar);
}

void CGridCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (nChar == VK_RETURN) {
        // Enter goes to the owner even during a mouse action, through a posted message rather than
        // a direct call.
        PostToOwner(WM_GRID_RETURN, 0, 0);
        return;
    }
    if (m_nMouseMode != 0)
        return;
    // OnKey receives the Shift and Ctrl states read at this moment, and the bars are reset only
    // when it reports a change.
    if (OnKey(nChar, (GetKeyState(VK_SHIFT) & 0x8000) != 0, (GetKeyState(VK_CONTROL) & 0x8000) != 0))
        ResetScrollBars();
}

void CGridCtrl::OnKillFocus(CWnd* pNewWnd)
{
    // The grid does not handle the focus loss itself. It sends it to the owner, passing the window
    // that takes the focus, or 0 when there is none.
    if (CWnd* o = GetOwner())
        o->SendMessage(WM_KILLFOCUS, pNewWnd ? pNewWnd->GetSafeHwnd() : 0, 0);
}

void CGridCtrl::OnCaptureChanged(CWnd* pWnd)
{
    // When another window takes the capture during a resize or a drag, the band is removed and the
    // grid goes back to mode 0, so no stale state remains.
    if (pWnd != this && m_nMouseMode != 0) {
        EraseBand();
        m_nMouseMode = 0;
    }
}

void CGridCtrl::EraseBand()
{
    if (m_nBandX < 0)
        return;
    CClientDC dc(this);
    CRect band(m_nBandX, 0, m_nBandX + 2, m_cyClient);
    // Inverting is its own inverse: inverting the same strip again restores the pixels. m_nBandX
    // of -1 means no band is drawn.
    dc.InvertRect(&band);
    m_nBandX = -1;
}

void CGridCtrl::OnFixedColumnClick(int row, int)
{
    if (!m_bFixedColumnSelection)
        return;
    // A click on the corner of the fixed rows selects every row; a fixed-column click selects its
    // row and focuses the first scrolling column.
    if (row < m_nFixedRows) {
        SelectAll();
        return;
    }
    Notify(GVN_SELCHANGING, row, 0);
    SelectRows(row, row);
    SetFocusCell(row, m_nFixedCols < GetColumnCount() ? m_nFixedCols : 0);
    Notify(GVN_SELCHANGED, row, 0);
}

void CGridCtrl::OnCellClick(int row, int col)
{
    // Only data rows of a check column toggle on a click; a header click never changes a check.
    if (row >= m_nFixedRows && GetColumnRec(GetColumnId(col)) && GetColumnRec(GetColumnId(col))->bKind == GCK_CHECK)
        SetCheck(row, col, !GetCheck(row, col));
}

void CGridCtrl::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    // The capture keeps moves and the release coming to the grid even outside it, until
    // OnLButtonUp releases it.
    SetCapture();
    m_ptDown = point;
    const int divider = ColumnDividerAt(point);
    if (divider >= 0) {
        // The mouse modes are 9 for a column resize, 11 for a pressed header, 12 for a dragged
        // header, 4 for a selection and 0 for none.
        m_nMouseMode = 9;
        m_nSizingCol = divider;
        SetCursor(LoadStandardCursor(IDC_SIZEWE));
        return;
    }
    int row, col;
    CellFromPoint(point, row, col);
    m_nDownRow = row;
    m_nDownCol = col;
    // A press outside every cell starts nothing, and the release then does nothing.
    if (row < 0 || col < 0) {
        m_nMouseMode = 0;
        return;
    }
    if (row < m_nFixedRows) {
        // A press on a fixed row's fixed column starts nothing.
        if (col >= m_nFixedCols) {
            m_nMouseMode = 11;
            m_nDragCol = col;
        }
        return;
    }
    if (col < m_nFixedCols) {
        OnFixedColumnClick(row, col);
        Invalidate();
        return;
    }
    m_nMouseMode = 4;
    // The selection is announced before it changes; GVN_SELCHANGED is sent only after a release on
    // the same cell.
    Notify(GVN_SELCHANGING, row, col);
    m_nSelStartRow = row;
    m_nSelStartCol = col;
    SelectRows(row, row);
    SetFocusCell(row, col);
    Invalidate();
}

void CGridCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    switch (m_nMouseMode) {
    case 9: {
        // the band follows the mouse; drawing it twice removes it
        EraseBand();
        CClientDC dc(this);
        CRect band(point.x, 0, point.x + 2, m_cyClient);
        dc.InvertRect(&band);
        m_nBandX = point.x;
        return;
    }
    case 11:
        // A header becomes a drag only after the mouse moves more than 4 px on either axis; a
        // smaller move is still a click.
        if (std::abs(point.x - m_ptDown.x) > 4 || std::abs(point.y - m_ptDown.y) > 4)
            m_nMouseMode = 12;
        return;
    case 0:
        // With no button down, the cursor shows whether a press here would start a resize.
        if (!(nFlags & MK_LBUTTON))
            SetCursor(LoadStandardCursor(ColumnDividerAt(point) >= 0 ? IDC_SIZEWE : IDC_ARROW));
        return;
    default:
        return;
    }
}

void CGridCtrl::OnLButtonUp(UINT, CPoint point)
{
    const int mode = m_nMouseMode;
    // The mode is cleared first, so the capture change that ReleaseCapture triggers finds no mode
    // to undo.
    m_nMouseMode = 0;
    if (GetCapture() == this)
        ReleaseCapture();
    if (mode == 9) {
        EraseBand();
        // A release at the press point changes no width, so a plain click on a divider does
        // nothing.
        if (point != m_ptDown && m_nSizingCol >= 0) {
            // The new width runs from the column's left edge to the release point. For example, a
            // left edge of 100 and a release at 160 give 60.
            const int w = point.x - ColumnLeft(m_nSizingCol);
            if (m_nSizingCol == m_nStretchCol)
                m_nStretchBase = std::max(1, w); // the user's width is the stretched column's own
            // The width is at least 1 pixel, unless m_bHiddenColUnhide is set, in which case 0 is
            // also allowed.
            SetColumnWidth(m_nSizingCol, std::max(m_bHiddenColUnhide ? 0 : 1, w), TRUE);
            ResetScrollBars();
        }
        m_nSizingCol = -1;
        return;
    }
    int row, col;
    CellFromPoint(point, row, col);
    if (mode == 12) {
        // a header dropped on the header of another movable column takes its place
        if (row >= 0 && row < m_nFixedRows && col >= m_nFixedCols && col != m_nDragCol)
            MoveColumn(m_nDragCol, col);
        m_nDragCol = -1;
        return;
    }
    if (mode == 11) {
        // a click on a header sorts here, or tells the owner, who keeps the rows' order itself
        if (row == m_nDownRow && col == m_nDownCol) {
            if (m_bSortOnHeaderClick)
                OnHeaderSortClick(col);
            else
                Notify(GVN_CLICK, row, col);
        }
        return;
    }
    // A selection ends in a click only when it is released on the pressed cell; then the check
    // toggle runs between the selection and click notices.
    if (mode == 4 && row == m_nDownRow && col == m_nDownCol) {
        Notify(GVN_SELCHANGED, row, col);
        OnCellClick(row, col);
        Notify(GVN_CLICK, row, col);
    }
}

void CGridCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // In modes with bit 1 or 4 set, the owner gets its own copy of the double click before the
    // grid handles it.
    if (m_bMode & 0x05)
        PostToOwner(WM_LBUTTONDBLCLK, nFlags, MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
    // A double click on a divider sizes that column to fit every row and is not reported as a cell
    // double click.
    if (const int divider = ColumnDividerAt(point); divider >= 0) {
        AutoSizeColumn(divider);
        return;
    }
    int row, col;
    CellFromPoint(point, row, col);
    if (row >= 0 && col >= 0)
        Notify(GVN_DBLCLK, row, col);
}

void CGridCtrl::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (m_bMode & 0x05)
        PostToOwner(WM_RBUTTONUP, nFlags, MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
    int row, col;
    CellFromPoint(point, row, col);
    if (row < 0 || col < 0) {
        Notify(GVN_RCLICK, -1, -1);
        return;
    }
    // A right click on a header row selects the first data row instead. The notice still carries
    // the row that was clicked.
    const int r = std::max(row, m_nFixedRows);
    // A row that is already selected keeps its selection and focus, so a right click on it does
    // not move the focus cell.
    if (r < GetRowCount() && r != m_nSelectedRow) {
        SelectRows(r, r);
        SetFocusCell(r, std::max(col, m_nFixedCols));
        Invalidate();
    }
    Notify(GVN_RCLICK, row, col);
}

BOOL CGridCtrl::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // m_nWheelLines of -1 scrolls one page per wheel notch; a delta below one notch scrolls
    // nothing.
    if (m_nWheelLines == -1) {
        for (int i = 0; i < std::abs(zDelta / WHEEL_DELTA); ++i)
            PostMessage(WM_VSCROLL, zDelta > 0 ? SB_PAGEUP : SB_PAGEDOWN);
        return TRUE;
    }
    // For example, a delta of 120 with 3 lines posts 3 line-ups, and -240 posts 6 line-downs. The
    // scrolling happens later, through WindowProc's WM_VSCROLL.
    const int lines = zDelta * m_nWheelLines / WHEEL_DELTA;
    for (int i = 0; i < std::abs(lines); ++i)
        PostMessage(WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN);
    return TRUE;
}
