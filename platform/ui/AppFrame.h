// The frame window: menu bar, control bars laid out along the edges (status bar, tool bars,
// dialog bars), and the view filling the rest. Commands go to the active view first, then the
// frame; command states (menus, bars) are asked along the same route.
#pragma once
#include "platform/ui/AppView.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Wnd.h"

#include <memory>
#include <vector>

class CFrameWnd;
class QObject;

constexpr DWORD CBRS_LEFT = 0x1000;
constexpr DWORD CBRS_TOP = 0x2000;
constexpr DWORD CBRS_RIGHT = 0x4000;
constexpr DWORD CBRS_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_DISABLED = 0x0400;
constexpr UINT SBPS_STRETCH = 0x0800;
constexpr UINT SB_SETMINHEIGHT = 0x0408;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

// a bar along one edge of the frame; the frame asks it for its size when laying out
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    // the height (horizontal bars) or width (vertical bars) it needs
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle; }
    CFrameWnd* GetParentFrame() const;
    // command states of the bar's items, asked of the frame's command route
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    DWORD m_dwBarStyle = CBRS_TOP;
    int m_nFixedSize = 0;
};

// a painted status bar of panes
class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    struct Pane {
        UINT nID;
        UINT nStyle;
        int cxWidth;
        CString strText;
    };
    std::vector<Pane> m_panes;
    int m_nMinHeight = 0;
    CFont m_font;
};

// a row of command buttons
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                  CRect rcBorders = CRect(), UINT nID = AFX_IDW_TOOLBAR)
    {
        return Create(pParentWnd, dwStyle, nID);
    }
    // ID_SEPARATOR makes a gap
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    BOOL SetButtonText(int nIndex, LPCTSTR lpszText);
    int CommandToIndex(UINT nIDFind) const;
    int GetCount() const { return static_cast<int>(m_ids.size()); }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    std::vector<UINT> m_ids;
};

// a bar built from a dialog template; its controls' notifications go to the frame
class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;

protected:
    bool IsNativeControl() const override { return true; }
    std::vector<std::unique_ptr<CWnd>> m_controls;
    CSize m_sizeDefault;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = RECT{0, 0, 0, 0}, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0);
    QWidget* GetClientWidget() const override { return m_pBody; }

    BOOL SetMenu(CMenu* pMenu) override;
    // rebuilds the menu bar after the menu was changed
    void DrawMenuBar();

    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    // places the bars along the edges and the view (id AFX_IDW_PANE_FIRST) in the rest
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    void EnableDocking(DWORD dwDockStyle) {}
    // asks every bar's command states (done when the loop is idle)
    void OnIdleUpdateCmdUI();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    // frames delete themselves when their window goes, as the framework's do
    bool m_bAutoDelete = true;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    void PostNcDestroy() override;

    QWidget* m_pBody = nullptr;
    CView* m_pActiveView = nullptr;
    std::unique_ptr<QObject> m_pBodyWatcher;
};
