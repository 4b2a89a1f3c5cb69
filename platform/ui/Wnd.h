// CWnd: a window with one message procedure, backed by a Qt widget.
// Qt input, paint, size, focus and close events become the standard messages and go through
// WindowProc, which calls the On... handlers. Handles are tokens (see Message.h).
#pragma once
#include "platform/core/AppRuntime.h"
#include "platform/core/Geometry.h"
#include "platform/core/Message.h"
#include "platform/ui/Input.h"
#include "platform/core/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QWidget;
class QImage;
class QRect;
class QRegion;
class QTimer;
class CWndHook;
class CDC;
class CMenu;
class CCmdUI;

// window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

struct CREATESTRUCT {
    HWND hwndParent;
    UINT id;
    int cy;
    int cx;
    int y;
    int x;
    DWORD style;
    const char* lpszName;
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CWnd : public CMsgTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // the live window of a handle, or nullptr
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromWidget(const QWidget* pWidget);

    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    QWidget* GetWidget() const { return m_pWidget; }
    // the widget children are placed in (a frame's central area, a dialog's body)
    virtual QWidget* GetClientWidget() const { return m_pWidget; }

    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID);
    virtual BOOL DestroyWindow();
    // takes an existing widget (controls of dialogs, widgets built elsewhere)
    BOOL Attach(QWidget* pWidget, CWnd* pParent, UINT nID, bool bOwnWidget);
    // lets go of the widget without destroying it
    QWidget* Detach();

    // the message procedure and the pump's hook
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // a posted message is offered to PreTranslateMessage of the window and its parents first
    BOOL PreDispatch(MSG* pMsg) override;
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // TRUE swallows the message; called for queued input from the target window up its parents
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // id of a child window
    int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
    void SetDlgCtrlID(int nID) { m_nID = static_cast<UINT>(nID); }

    // tree
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pNewParent);
    CWnd* GetOwner() const { return m_pOwner ? m_pOwner : GetParent(); }
    void SetOwner(CWnd* pOwner) { m_pOwner = pOwner; }
    CWnd* GetDlgItem(int nID) const;
    const std::vector<CWnd*>& GetChildren() const { return m_children; }

    // visibility and state
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    // a top-level window shown as an icon only / filling the screen
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL SetForegroundWindow();

    // geometry: a child's window rectangle is in screen coordinates, as with Windows
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    virtual void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;

    // painting
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    // invalidates the rectangles and paints what is invalid now: straight into the screen's image
    // where the window paints there and nothing else shows in it, else through the next paint as
    // InvalidateRect does; TRUE where painted at once. No rectangles: what is invalid already.
    BOOL RedrawRects(const CRect* pRects, int nCount);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    void RedrawWindow()
    {
        Invalidate();
        UpdateWindow();
    }
    // the window's backing image, at the screen's device pixel ratio: paint and client DCs draw
    // here, the screen shows it
    QImage* GetBackImage();
    // true where a whole WM_PAINT sets every pixel of the client area itself: a new backing image
    // is then not filled with the background first (it is zeroed, never left undefined)
    virtual bool PaintsWholeClient() const { return false; }
    // true where the window may paint straight into the screen's image while it keeps no image of
    // its own: it draws nothing that must outlive a repaint (no XOR marks kept across paints). It
    // keeps an image from the first time one is asked for (a grab, GetBackImage, a client DC on a
    // window not on the screen) and paints as other windows from then on.
    virtual bool PaintsStraight() const { return false; }
    // the window has an image of its own (else it paints straight into the screen's)
    bool KeepsImage() const { return m_pBack != nullptr; }
    // painted with this colour before WM_PAINT when the window is erased
    void SetBackgroundColor(COLORREF clr) { m_clrBackground = clr; }

    // focus and capture
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // text
    virtual void SetWindowText(LPCTSTR lpszString);
    virtual CString GetWindowText() const;
    void GetWindowText(CString& rString) const { rString = GetWindowText(); }
    void SetFont(const class CFont* pFont, BOOL bRedraw = TRUE);

    // dialog-item helpers (also used by CDialog)
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    CString GetDlgItemText(int nID) const;
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck);
    int GetCheckedRadioButton(int nIDFirst, int nIDLast) const;

    // timers: WM_TIMER with the id through the message procedure
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    DWORD GetStyle() const { return m_dwStyle; }

    virtual BOOL SetMenu(CMenu* pMenu);
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = 0);

    // command-UI routing: fills the state of a command (menus, bars); TRUE when handled
    virtual BOOL OnUpdateCmdUI(CCmdUI* pCmdUI);

    // sends a control notification (WM_COMMAND) to the owner
    void NotifyParent(UINT nCode);
    void NotifyParentNm(UINT nCode, NMHDR* pHdr = nullptr);

    // called by the hook; not for general use
    void HookWidgetGone();
    bool DispatchQtEvent(QWidget* pWidget, void* pEvent);

protected:
    // the widget this class shows itself as; the default is a plain painted widget
    virtual QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle);
    // native controls paint themselves; plain windows paint through the backing image
    virtual bool IsNativeControl() const { return false; }
    // after the window is gone; frames and views delete themselves here
    virtual void PostNcDestroy() {}

    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct) { return 0; }
    virtual void OnDestroy() {}
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnSize(UINT nType, int cx, int cy) {}
    virtual void OnMove(int x, int y) {}
    virtual void OnTimer(UINT_PTR nIDEvent) {}
    virtual void OnLButtonDown(UINT nFlags, CPoint point) {}
    virtual void OnLButtonUp(UINT nFlags, CPoint point) {}
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point) {}
    virtual void OnRButtonDown(UINT nFlags, CPoint point) {}
    virtual void OnRButtonUp(UINT nFlags, CPoint point) {}
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point) {}
    virtual void OnMouseMove(UINT nFlags, CPoint point) {}
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) { return FALSE; }
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    virtual void OnSetFocus(CWnd* pOldWnd) {}
    virtual void OnKillFocus(CWnd* pNewWnd) {}
    virtual void OnCaptureChanged(CWnd* pWnd) {}
    // WM_COMMAND: LOWORD(wParam) the id, HIWORD the notification, lParam the control's handle
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam) { return FALSE; }
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) { return FALSE; }
    virtual void OnClose();
    virtual void OnShowWindow(BOOL bShow, UINT nStatus) {}

    QWidget* m_pWidget = nullptr;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    CWnd* m_pParent = nullptr;
    CWnd* m_pOwner = nullptr;
    CMenu* m_pMenu = nullptr;
    std::vector<CWnd*> m_children;
    std::unique_ptr<QImage> m_pBack;
    COLORREF m_clrBackground = 0x00FFFFFF;

private:
    friend class CPaintDC;
    friend class CClientDC;
    friend class CWndHook;
    void ReleaseWidget(bool bDelete);
    void PaintFromQt(void* pPaintEvent);
    // runs WM_PAINT for a region (the whole window when the image was never painted)
    void PaintRegion(const class QRegion& rgn);
    // runs WM_PAINT for a paint event straight into the screen's image, when the event paints
    // into a 32-bit raster image at a whole-pixel offset; false leaves it to the window's image
    bool PaintStraight(const class QPaintEvent& e);
    bool StraightMode() const { return !m_pBack && PaintsStraight(); }
    // paints what is invalid now, through Qt's paint event (straight into the screen's image), where
    // the window paints there and nothing else shows in it; false (nothing done) elsewhere
    bool PaintInvalidNow();
    // WM_PAINT for a region, straight into the screen's image under the window
    void PaintOn(QImage& view, QRegion need);
    // all of the window is invalid and no client DC drew since the last paint
    bool WholeRepaintDue() const;
    // the window's part of an image as an image of its own, kept while it stays where it is: its
    // paint engine, costly to set up, serves every paint
    QImage& KeptPart(QImage& dst, const QRect& at);
    // whether nothing but this window shows in a region of it
    bool ShowsAlone(const QRegion& rgn) const;
    void AddChild(CWnd* p);
    void RemoveChild(CWnd* p);

    CWndHook* m_pHook = nullptr;
    bool m_bOwnWidget = false;
    bool m_bBackValid = false;
    bool m_bDestroying = false;
    std::unique_ptr<class QRegion> m_pInvalid;  // asked for by Invalidate: OnPaint must run
    std::unique_ptr<class QRegion> m_pBlitOnly; // changed by a client DC: only copy to the screen
    std::unique_ptr<class QRegion> m_pPainting; // what the running WM_PAINT is for: its paint DC clips to it
    int m_nClientDCs = 0;                       // client DCs drawing on the window's image now
    QImage* m_pStraight = nullptr;              // the screen's image under the window while a straight paint runs
    std::unique_ptr<QImage> m_pKeptPart;        // the last such image, kept with its paint engine
    std::map<UINT_PTR, QTimer*> m_timers;
};

BOOL ReleaseCapture();

// cursors: a handle names a cursor shape
using HCURSOR = TOKEN32;
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;
constexpr UINT IDC_UPARROW = 32516;
constexpr UINT IDC_SIZENWSE = 32642;
constexpr UINT IDC_SIZENESW = 32643;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_SIZEALL = 32646;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_HAND = 32649;
// a standard cursor, or one of the program's own that RegisterCursorLook gave a look; any other id
// falls back to the arrow
HCURSOR LoadStandardCursor(UINT nID);
// the program's own cursor nID looks like the standard one (its image is the program's choice)
void RegisterCursorLook(UINT nID, UINT nStandardID);
// shows a cursor over a widget that is no window of its own (a splitter's bar or strip)
void ApplyCursor(QWidget* pWidget, HCURSOR hCursor);
// shows the cursor over the window under the mouse (or the capturing window); returns the previous
HCURSOR SetCursor(HCURSOR hCursor);
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};

// the pump's view of queued messages: pre-translation from the target up, then the procedure
BOOL WalkPreTranslateTree(CWnd* pTarget, MSG* pMsg);
