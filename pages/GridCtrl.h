// CGridCtrl: the program's one spreadsheet-like list window over the grid model
// (pages/core/GridModel.h): draws the cells in the grid's modes, scrolls, selects with mouse
// and keys, sizes columns with a band, reorders them by dragging a header, sorts on a header
// click and tells its owner through WM_NOTIFY and posted messages.
#pragma once
#include "pages/PageCommands.h"
#include "pages/core/GridModel.h"
#include "platform/core/Resource.h"
#include "platform/ui/DC.h"
#include "platform/ui/Wnd.h"

#include <ctime>
#include <memory>
#include <string>

class QScrollBar;

// scroll-bar requests (LOWORD of WM_VSCROLL / WM_HSCROLL)
constexpr UINT SB_LINEUP = 0, SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1, SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2, SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3, SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6, SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7, SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTCHARS = 0x0080;

// the payload of the grid's WM_NOTIFY
struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow;
    int iColumn;
};
// owner-data mode: the range about to be drawn (four -1 at the end)
struct NM_GRIDRANGE {
    NMHDR hdr;
    int iMinRow, iMinCol, iMaxRow, iMaxCol;
};

// The news titles a mode-4 grid shows, kept in ascending id order by the news store.
struct NewsTitleView {
    std::time_t tTime = 0;
    std::string strText;
    BYTE bFlags = 0; // 0x02, 0x04: the two news colours
    WORD wType = 0;
};
class INewsTitleTable {
public:
    virtual ~INewsTitleTable() = default;
    virtual int Count() const = 0;
    virtual DWORD IdAt(int i) const = 0;
    virtual void Get(int i, NewsTitleView& v) const = 0;
    // the title's type lies in the chosen keyword category
    virtual bool KeywordHit(WORD type) const { return false; }
};

// Where every grid takes its colours (colour-table ids; 0xFFFFFFFF for an id the table lacks),
// its font (id 25) and the row-spacing setting: the program's colour table and settings unless a test
// points them elsewhere. Without them a grid draws in the system colours and a font of its own.
struct GridLook {
    COLORREF (*pfnColor)(DWORD id) = nullptr;
    CFont* (*pfnFont)(DWORD id) = nullptr;
    int (*pfnRowSpace)() = nullptr;
};
// the look every grid draws by (GUI thread); it starts as ProgramGridLook()
GridLook& GridLookHooks();
// the program's colour table, font 25 and row-spacing setting (pages/SysControl)
GridLook ProgramGridLook();

class CGridCtrl : public CWnd, public CGridModel {
    DECLARE_DYNAMIC(CGridCtrl)
public:
    CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    ~CGridCtrl() override;

    BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP);

    // widths from the cells' extents over the fixed rows (flag 1) and/or the others (flag 2; 0: both)
    BOOL AutoSizeColumn(int displayCol, UINT flags = 0, BOOL bResize = TRUE);
    void AutoSizeTimeColumn(int arg);
    // the last shown column fills the width left of the vertical scroll bar, and keeps filling it as
    // rows come and go and the bar shows or hides
    void StretchLastColumn();
    // the extent of a text in the grid font plus twice the margin
    CSize GetTextExtent(const char* text) const;
    CFont* GetGridFont() const { return m_pFont; }
    void SetGridFont(const LOGFONT& lf);

    // draws the whole client (painting, printing, benchmarks)
    virtual void OnDraw(CDC* pDC);
    void DrawCell(CDC* pDC, int row, int col, CRect rc);
    // cell rectangle in client coordinates; FALSE when not on screen
    BOOL GetCellRect(int row, int col, CRect& rc) const;
    // the cell under a client point; row or column -1 outside
    void CellFromPoint(CPoint pt, int& row, int& col) const;

    // colours
    COLORREF m_clrText, m_clrBack, m_clrFixedText, m_clrFixedBack, m_clrShadow, m_clrGridLines, m_clrGridBack;
    COLORREF m_aclrNews[4] = {0, 0x0000FF, 0xFF0000, 0x008000}; // normal, flag 0x02, flag 0x04, keyword
    COLORREF m_clrTitleTipBack = 0xFF000000, m_clrTitleTipText = 0xFF000000;
    const INewsTitleTable* m_pNewsTitles = nullptr;
    int m_nWheelLines = 3;

    // the scroll offsets in rows (tests and owners)
    int GetScrollPosV() const { return m_nVScroll; }
    void GetClientRect(LPRECT lpRect) const override;
    // recomputes the scroll bars from the sizes now (after filling rows)
    void ResetScrollBarsNow() { ResetScrollBars(); }
    // moves the focus as the key does (the arrows, PageUp, PageDown)
    void MoveByKey(UINT vk);
    // a move of the focus asked for without a key
    void MoveFocusBy(Move m);
    // a page command that moves the list (rows by the count, a page, its ends); false for the others
    bool OnPageCommand(PageCommand c, UINT nCount);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT nType, int cx, int cy) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnCaptureChanged(CWnd* pWnd) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

    // a check-box column toggles between "0" and "1"
    virtual void OnCellClick(int row, int col);
    virtual void OnFixedColumnClick(int row, int col);

    // the model's hooks
    void ResetScrollBars() override;
    void RedrawRow(int row) override;
    void Repaint() override;
    void Notify(int code, int row, int col) override;
    void PostToOwner(UINT msg, WPARAM w, LPARAM l) override;

    void OnScroll(bool bVert, UINT code, int pos);
    // bClipped: the column is clipped already, a one-line text needs no clip of its own
    // true when its fill reached into the row below in another colour than the background; a cell
    // bOnBackground lies on pixels of the background still, which it need not fill again
    bool DrawCellImpl(CDC* pDC, int row, int col, CRect rc, bool bClipped, bool bOnBackground);
    void DrawNewsCell(CDC* pDC, int row, int col, const CRect& rc, COLORREF& clrText, std::string& text, bool& skip);
    int ColumnLeft(int col) const;
    // a column divider within the capture range of x, or -1
    int ColumnDividerAt(CPoint pt) const;
    void EraseBand();
    void DeletePendingRows();

    CFont* m_pFont = nullptr;
    std::unique_ptr<CFont> m_pOwnFont;
    QScrollBar* m_pVBar = nullptr;
    QScrollBar* m_pHBar = nullptr;
    bool m_bInResetBars = false;
    int m_nStretchCol = -1; // the stretched column, -1 none
    int m_nStretchBase = 0; // its width before the stretch
    void FitStretchedColumn(int width);
    int m_nMouseMode = 0;
    CPoint m_ptDown;
    int m_nDownRow = -1, m_nDownCol = -1;
    int m_nDragCol = -1;
    int m_nSizingCol = -1;
    int m_nBandX = -1;
    int m_nNewsCache = -1;
    std::vector<DWORD> m_aPendingDelete; // news rows whose table went away, removed after painting
};
