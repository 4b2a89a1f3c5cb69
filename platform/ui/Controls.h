// The standard controls over Qt widgets. Each tells its owner what the user did with WM_COMMAND
// notifications (BN_CLICKED, EN_CHANGE, CBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK, STN_CLICKED)
// or WM_NOTIFY (list control clicks). Changes made by the program do not notify, except text
// set into an edit (EN_CHANGE), as with Windows.
#pragma once
#include "platform/ui/Wnd.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

using DWORD_PTR = std::uintptr_t;
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// button styles
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_NOTIFY = 0x4000; // the button tells its parent when it takes and loses the focus
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;
// edit styles
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_NUMBER = 0x2000;
// static styles
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200; // text centred vertically
// combo styles
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;
// list box styles
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_MULTIPLESEL = 0x8;
constexpr DWORD LBS_EXTENDEDSEL = 0x800;
// list control
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr DWORD LVS_EX_GRIDLINES = 0x1;
constexpr DWORD LVS_EX_CHECKBOXES = 0x4;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
constexpr UINT LVIS_FOCUSED = 0x1;
constexpr UINT LVIS_SELECTED = 0x2;
constexpr UINT LVNI_ALL = 0x0;
constexpr UINT LVNI_SELECTED = 0x2;

class CButton : public CWnd {
public:
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCheck() const;
    void SetCheck(int nCheck);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetWindowText(LPCTSTR lpszString) override;
    CString GetWindowText() const override;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
};

class CEdit : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void LimitText(int nChars = 0);
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    void SetWindowText(LPCTSTR lpszString) override;
    CString GetWindowText() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
};

class CStatic : public CWnd {
public:
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetWindowText(LPCTSTR lpszString) override;
    CString GetWindowText() const override;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCTSTR lpszString);
    int InsertString(int nIndex, LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetLBText(int nIndex, CString& rString) const;
    CString GetLBText(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCTSTR lpszString);
    void LimitText(int nMaxChars);
    // tells the parent CBN_SETFOCUS and CBN_KILLFOCUS
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // the text shown: the edit's text for a drop-down, the selected item's for a drop list
    void SetWindowText(LPCTSTR lpszString) override;
    CString GetWindowText() const override;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
};

class CListBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCTSTR lpszItem);
    int InsertString(int nIndex, LPCTSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetText(int nIndex, CString& rString) const;
    CString GetText(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, int* rgIndex) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    bool m_bSilent = false;
    friend struct CListBoxSilence;
};

// report-view list control
class CListCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const;
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    int InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    int GetNextItem(int nItem, UINT nFlags) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL GetCheck(int nItem) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    DWORD m_dwExStyle = 0;
    bool m_bSilent = false;
};

// up-down arrows; each click asks the owner first (WM_NOTIFY UDN_DELTAPOS with NMUPDOWN: a
// non-zero answer refuses the step), then moves the position within the range
constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;

class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    int SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const { return CWnd::FromHandle(m_hBuddy); }
    // one step as a click on an arrow makes it (+1 up/right, -1 down/left)
    void Step(int nDelta);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    HWND m_hBuddy = 0;
};

// a date picker with a calendar drop-down; a user's change notifies the owner with WM_NOTIFY
// DTN_DATETIMECHANGE (a change made by SetTime does not)
constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(-759);

class CDateTimeCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // local midnight of the shown day
    BOOL GetTime(time_t& t) const;
    BOOL SetTime(time_t t);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
};

struct TCITEM {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    char* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;

// tabs; a user's change of tab notifies the owner with WM_NOTIFY TCN_SELCHANGE, a right click NM_RCLICK
class CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int InsertItem(int nItem, LPCTSTR lpszItem, LPARAM lParam = 0);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int nItem);
    CString GetItemText(int nItem) const;
    BOOL SetItemText(int nItem, LPCTSTR lpszText);
    LPARAM GetItemData(int nItem) const;
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    // the tab under a client point, or -1
    int HitTest(POINT pt) const;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
};

// a tree of text items (a category tree); items are handles that stay valid until deleted. A user's
// change of the selected item notifies the owner with WM_NOTIFY TVN_SELCHANGED, a double click NM_DBLCLK
using HTREEITEM = std::uintptr_t;
constexpr HTREEITEM TVI_ROOT = 0;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_COLLAPSE = 0x0001;

class CTreeCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT);
    BOOL DeleteAllItems();
    int GetCount() const;
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM hItem);
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    bool m_bSilent = false;
};

// makes the control a dialog template names by its class
std::unique_ptr<CWnd> CreateControlByClass(const char* lpszClass, DWORD& dwStyle);
// A class name of the program's own for templates: its controls are made by make (a control class
// derived from one of the layer's, as a window class registered with the system would be).
void RegisterControlClass(const std::string& name, std::unique_ptr<CWnd> (*make)());
