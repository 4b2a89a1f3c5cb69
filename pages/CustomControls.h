// Small self-drawn controls of the dialogs and the trading panel: a button with its own text and
// face colours, a combo box that picks an item by one key, tab-like buttons of which one in a
// group is selected, and a flat button that lights up under the mouse.
#pragma once
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

#include <vector>

class CColorButton : public CButton {
public:
    // the caption is kept by the window itself: these buttons draw it
    void SetWindowText(LPCTSTR s) override { CWnd::SetWindowText(s); }
    CString GetWindowText() const override { return CWnd::GetWindowText(); }
    CColorButton();
    // keepMask bit 1 keeps the text colour, bit 2 the face colour; always repaints
    void SetColors(COLORREF text, COLORREF face, UINT keepMask = 0);
    COLORREF m_clrText, m_clrFace, m_clrDisabledFace, m_clr3DLight, m_clrHighlight, m_clrShadow, m_clrDarkShadow;
    bool m_bPressed = false;
    int m_nPaints = 0; // paints done, for callers that wait for the new colours on screen
    // Space and Enter click the focused button, as the desktop's own buttons do
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool m_bSpaceDown = false; // Space pressed on the button and not yet released

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override
    {
        return CWnd::CreateWidget(pParentWidget, dwStyle);
    }
    bool IsNativeControl() const override { return false; }
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};

class CHotKeyComboBox : public CComboBox {
public:
    void SetNotifyId(UINT id) { m_nNotifyId = id; }
    // one key character per item, in item order
    void SetItemKeys(const std::vector<char>& keys);
    // selects the first item whose key is the character and tells the parent; -1 when none
    int HandleKey(UINT nChar);
    UINT m_nNotifyId = 0;
    std::vector<char> m_aKeys;

protected:
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

// Templates name the combo box with item keys "hotkeycombo".
void RegisterHotKeyComboClass();

class CSelfdrawButton : public CButton {
public:
    // the caption is kept by the window itself: these buttons draw it
    void SetWindowText(LPCTSTR s) override { CWnd::SetWindowText(s); }
    CString GetWindowText() const override { return CWnd::GetWindowText(); }
    // the group shares one selected-id variable
    void SetColors(UINT* pGroupSelectedId, CFont* pFont = nullptr);
    bool IsSelected() const { return m_pGroupSelected && *m_pGroupSelected == static_cast<UINT>(GetDlgCtrlID()); }
    // this button takes the group's selection; the previous one is repainted as unselected
    void Select();
    CString m_strCaption;
    UINT* m_pGroupSelected = nullptr;
    CFont* m_pFont = nullptr;
    DWORD m_bDrawnSelected = 0;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool m_bSpaceDown = false; // Space pressed on the button and not yet released

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override
    {
        return CWnd::CreateWidget(pParentWidget, dwStyle);
    }
    bool IsNativeControl() const override { return false; }
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* pOldWnd) override { Select(); }
};

class CHoverButton : public CButton {
public:
    // the caption is kept by the window itself: these buttons draw it
    void SetWindowText(LPCTSTR s) override { CWnd::SetWindowText(s); }
    CString GetWindowText() const override { return CWnd::GetWindowText(); }
    enum State { HOT = 0, NORMAL = 1, RELEASED_HOT = 2, PRESSED = 3 };
    DWORD m_nState = NORMAL;
    BYTE m_bInside = 0, m_bEnabled = 1, m_bFlat = 1, m_bTransparent = 1;
    COLORREF m_clrNormal, m_clrHover, m_clrPressed, m_clrFace;
    CHoverButton();
    // the 10 ms timer's check: once the cursor is outside, back to normal
    void CheckCursor(bool bInside);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool m_bSpaceDown = false; // Space pressed on the button and not yet released

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override
    {
        return CWnd::CreateWidget(pParentWidget, dwStyle);
    }
    bool IsNativeControl() const override { return false; }
    void OnPaint() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    // an owner-drawn button reports a double click as BN_DOUBLECLICKED (its release clicks nothing more)
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    bool m_bDoubleClicked = false;
};
