// Panels: every piece of a page (title, table, chart region) is a CDrawObj kept in the page view's
// panel list. The base gives the geometry (position, minimum size, eight handles) and the
// operations through which the view routes paint, data, keys and mouse; CDrawTitle is one line
// of text in a rectangle.
#pragma once
#include "pages/PageCommands.h"
#include "platform/core/AppRuntime.h"
#include "platform/core/Geometry.h"
#include "platform/core/String.h"
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <vector>

class CBasePageView;
class CPageServices;
class CQuoteChanges;
struct SecurityTableViews;
class CDC;
class CDocument;
class CFont;

// panel flags
constexpr WORD DRAWOBJ_HANDLES = 0x01;
constexpr WORD DRAWOBJ_MOVABLE = 0x02;
constexpr WORD DRAWOBJ_NOHIT = 0x08;
constexpr WORD DRAWOBJ_FILL = 0x40;
constexpr WORD DRAWOBJ_NOREFRESH = 0x80;
// hit-test flags the view passes
constexpr int HIT_HOVER = 1;
constexpr int HIT_DOWN = 0x21;
constexpr int HIT_DBLCLK = 0x81;
constexpr int HIT_CHART = 215;
// colour id of titles and plain text
constexpr DWORD COLOR_TEXT = 33;

class CDrawObj : public CObject {
    DECLARE_DYNCREATE(CDrawObj)
public:
    CDrawObj() : CDrawObj(CRect(0, 0, 0, 0)) {}
    explicit CDrawObj(const CRect& rect);
    ~CDrawObj() override = default;

    // 26 bytes: position (4 x i32), min size (2 x i32), flags (u16)
    virtual void Serialize(std::vector<BYTE>& out) const;
    // reads the 26 bytes back; FALSE when too short
    BOOL Load(const BYTE* data, std::size_t len, CDocument* pDoc);

    virtual int GetHandleCount() const { return 8; }
    virtual CPoint GetHandle(int n) const;
    virtual HCURSOR GetHandleCursor(int n) const;
    virtual void OnCommData(LPARAM lParam, CBasePageView* pView) {}
    // shows its securities again from the table views it is handed (the page's, or a push's)
    virtual void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) {}
    // a quote push: the securities it changed and the views of the service that applied it; a panel
    // that cannot tell its rows apart shows all again
    virtual void OnQuotesChanged(CBasePageView* pView, SecurityTableViews& views, const CQuoteChanges&)
    {
        OnQuoteUpdate(pView, views);
    }
    virtual void SetRows(const BYTE* keys, int count, CBasePageView* pView) {}
    virtual void Draw(CDC* pDC, const CRect& clip) {}
    virtual void SetSize(CSize size, CBasePageView* pView);
    virtual BOOL MoveTo(const CRect& rect, CBasePageView* pView);
    virtual int HitTest(int x, int y, CBasePageView* pView, int flags);
    virtual BOOL OnToolMouse(int x, int y, CBasePageView* pView, UINT flags) { return FALSE; }
    virtual BOOL Intersects(const CRect& rect) const;
    virtual void MoveHandleTo(int n, CPoint point, CBasePageView* pView);
    virtual void OnDoubleClick(int hit, CBasePageView* pView) {}
    virtual void Remove() { delete this; }
    // a key the user pressed on the page; the keys that ask for a page command come as that command
    // (OnPageCommand) when no panel took them as keys
    virtual BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags, CBasePageView* pView) { return FALSE; }
    // a page command on the page (nCount: how many rows, 0 as 1): TRUE when the panel carried it out
    virtual BOOL OnPageCommand(PageCommand c, UINT nCount, CBasePageView* pView) { return FALSE; }
    virtual void MoveColumn(int from, int to, CBasePageView* pView) {}
    virtual void OnCellDoubleClick(int code, CBasePageView* pView) {}
    virtual void OnViewDestroy(CBasePageView* pView) {}
    virtual BOOL IsSelectable() const { return TRUE; }

    void InvalidateIn(CBasePageView* pView);
    // the services of the page that took the panel, or of the panel that holds it
    const CPageServices& Services() const;
    // a page hands its own bundle to the panels it takes; it outlives them
    void ServeFrom(const CPageServices& services) { m_pServices = &services; }
    // a panel made as a part of another (a chart's quote table) reads the bundle of its holder, which
    // outlives it
    void ServedBy(const CDrawObj& holder) { m_pHolder = &holder; }
    // the handle square in logical units (6 device pixels)
    CRect GetHandleRect(int n, CBasePageView* pView) const;
    // prices with the panel's sign rule (format byte bit 3)
    void FormatPrice(int32_t value, int32_t ref, int32_t divisor, int16_t decimals, char* out) const;

    CRect m_rcRedraw;
    CSize m_sizeMin{0, 0};
    DWORD m_dwReserved = 0;
    CRect m_rcSaved;
    CRect m_position;
    WORD m_wFlags = 0;
    CDocument* m_pDocument = nullptr;
    BYTE m_bHitRefresh = 0;
    BYTE m_bFormat = 0;
    BYTE m_bSpare = 0;
    BYTE m_bTag = 0;
    BYTE m_bColumnDrag = 0;

private:
    const CPageServices* m_pServices = nullptr;
    const CDrawObj* m_pHolder = nullptr;
};

class CDrawTitle : public CDrawObj {
    DECLARE_DYNCREATE(CDrawTitle)
public:
    CDrawTitle() = default;
    CDrawTitle(const CRect& rect, const char* text, CFont* pFont, UINT format);
    void SetText(const char* text, CBasePageView* pView);
    const CString& GetText() const { return m_strText; }
    void Draw(CDC* pDC, const CRect& clip) override;

    CString m_strText;
    UINT m_nFormat = 0;
    CFont* m_pFont = nullptr; // null: the DC's font
};
