/*
 * Paints and drives three self-drawn buttons and a combo box that picks an item by one key. The
 * colour button draws its face, a two-ring bevel that sinks while pressed, its caption and a focus
 * frame. The tab-like buttons share one selected-id variable, so selecting one repaints the
 * previous one. The hover button starts a 10 ms timer on entry to notice when the cursor leaves.
 * All three buttons send Enter and Space through one helper, each with its own m_bSpaceDown, so a
 * key click behaves like a mouse click.
 */
#include "pages/CustomControls.h"

#include "platform/core/Resource.h"
#include "platform/ui/DC.h"

#include <cstring>

namespace {

// Draws a one-pixel frame on the inside of r. The top and left lines take tl, then the bottom and
// right lines take br. Because they are drawn last, the top-right and bottom-left corner pixels
// end up in br; for r = (0,0,10,5) the lines are y=0, x=0, y=4 and x=9.
void Edge(CDC& dc, const CRect& r, COLORREF tl, COLORREF br)
{
    dc.FillSolidRect(r.left, r.top, r.Width(), 1, tl);
    dc.FillSolidRect(r.left, r.top, 1, r.Height(), tl);
    dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
    dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
}

} // namespace

// ---- CColorButton

CColorButton::CColorButton()
    : m_clrText(GetSysColor(COLOR_BTNTEXT)), m_clrFace(GetSysColor(COLOR_BTNFACE)),
      m_clrDisabledFace(GetSysColor(COLOR_BTNFACE)), m_clr3DLight(GetSysColor(COLOR_3DLIGHT)),
      m_clrHighlight(GetSysColor(COLOR_BTNHIGHLIGHT)), m_clrShadow(GetSysColor(COLOR_BTNSHADOW)),
      m_clrDarkShadow(GetSysColor(COLOR_3DDKSHADOW))
{}

// Bit 1 of keepMask keeps the text colour and bit 2 keeps the face colour. The disabled face is
// re-read from the system colour on every call, whatever the mask.
void CColorButton::SetColors(COLORREF text, COLORREF face, UINT keepMask)
{
    if (!(keepMask & 1))
        m_clrText = text;
    if (!(keepMask & 2))
        m_clrFace = face;
    m_clrDisabledFace = GetSysColor(COLOR_BTNFACE);
    // A call made before the window exists only stores the colours; the first paint shows them.
    if (m_hWnd)
        Invalidate();
}

void CColorButton::OnPaint()
{
    // Counted before any drawing, so every paint request that reaches here is counted.
    ++m_nPaints;
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const bool enabled = IsWindowEnabled();
    const bool focused = GetFocus() == this;
    dc.FillSolidRect(&rc, enabled ? m_clrFace : m_clrDisabledFace);
    CRect in = rc;
    // Pressed: a dark outer ring and a shadow inner ring give a sunken face. Otherwise a focused
    // button gives its outer pixel to a black ring, and the raised two-ring bevel moves one pixel
    // inwards.
    if (m_bPressed) {
        Edge(dc, rc, m_clrDarkShadow, m_clrDarkShadow);
        in.DeflateRect(1, 1);
        Edge(dc, in, m_clrShadow, m_clrShadow);
    } else {
        if (focused) {
            Edge(dc, rc, RGB(0, 0, 0), RGB(0, 0, 0));
            in.DeflateRect(1, 1);
        }
        Edge(dc, in, m_clrHighlight, m_clrDarkShadow);
        CRect in2 = in;
        in2.DeflateRect(1, 1);
        Edge(dc, in2, m_clr3DLight, m_clrShadow);
    }
    CString text = GetWindowText();
    if (text.GetLength() > 511)
        text = text.Left(511);
    dc.SetBkMode(TRANSPARENT);
    CRect tr = rc;
    // The caption sits one pixel below centre. Disabled text gets a white copy one pixel right and
    // down under grey text. Pressed text moves one more pixel right and down, like the bevel.
    tr.OffsetRect(0, 1);
    const UINT fmt = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (!enabled) {
        CRect sh = tr;
        sh.OffsetRect(1, 1);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.DrawText(text, &sh, fmt);
        dc.SetTextColor(0x808080);
        dc.DrawText(text, &tr, fmt);
    } else {
        if (m_bPressed)
            tr.OffsetRect(1, 1);
        dc.SetTextColor(m_clrText);
        dc.DrawText(text, &tr, fmt);
    }
    if (focused) {
        CRect f = rc;
        // The focus frame lies 4 pixels inside the client edge, inside both bevel rings.
        f.DeflateRect(4, 4);
        CBrush b(RGB(0, 0, 0));
        dc.FrameRect(&f, &b);
    }
}

namespace {
// A focused button's keys: Enter clicks it at once; Space presses it and clicks it when released.
// press(true/false) shows the button pressed or released; click sends its notification. True when
// the key was the button's.
template <class Press, class Click>
bool ButtonKey(const MSG* pMsg, bool& bSpaceDown, Press press, Click click)
{
    // Any other message, or a null one, is left to the caller's own handling.
    if (!pMsg || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP))
        return false;
    // Enter is taken on both key-down and key-up, so its release reaches no one else, but it
    // clicks only on key-down.
    if (pMsg->wParam == VK_RETURN) {
        if (pMsg->message == WM_KEYDOWN)
            click();
        return true;
    }
    if (pMsg->wParam != VK_SPACE)
        return false;
    // Auto-repeated key-downs find bSpaceDown already set and change nothing. A key-up with no
    // matching key-down here (Space pressed on another control) is swallowed without a click.
    if (pMsg->message == WM_KEYDOWN) {
        if (!bSpaceDown) {
            bSpaceDown = true;
            press(true);
        }
    } else if (bSpaceDown) {
        bSpaceDown = false;
        press(false);
        click();
    }
    return true;
}
} // namespace

BOOL CColorButton::PreTranslateMessage(MSG* pMsg)
{
    const auto press = [this](bool bDown) {
        m_bPressed = bDown;
        Invalidate();
    };
    if (ButtonKey(pMsg, m_bSpaceDown, press, [this] { NotifyParent(BN_CLICKED); }))
        return TRUE;
    return CButton::PreTranslateMessage(pMsg);
}

void CColorButton::OnLButtonDown(UINT, CPoint)
{
    m_bPressed = true;
    SetCapture();
    Invalidate();
}

void CColorButton::OnLButtonUp(UINT, CPoint point)
{
    const bool was = m_bPressed;
    m_bPressed = false;
    ReleaseCapture();
    Invalidate();
    CRect rc;
    GetClientRect(&rc);
    if (was && rc.PtInRect(point))
        NotifyParent(BN_CLICKED);
}

// ---- CHotKeyComboBox

void CHotKeyComboBox::SetItemKeys(const std::vector<char>& keys) { m_aKeys = keys; }

// Scans the keys in item order, so with duplicate keys only the first item can be picked. The key
// is compared as an unsigned char so that characters above 127 still match nChar.
int CHotKeyComboBox::HandleKey(UINT nChar)
{
    for (std::size_t i = 0; i < m_aKeys.size(); ++i) {
        if (static_cast<unsigned char>(m_aKeys[i]) != nChar)
            continue;
        // The change is then posted as CBN_SELCHANGE under m_nNotifyId, not the control's own ID,
        // so the parent handles it after the current message. That ID is 0 until SetNotifyId.
        SetCurSel(static_cast<int>(i));
        if (CWnd* p = GetParent())
            p->PostMessage(WM_COMMAND, m_nNotifyId | (static_cast<WPARAM>(CBN_SELCHANGE) << 16),
                           static_cast<LPARAM>(m_hWnd));
        return static_cast<int>(i);
    }
    return -1;
}

void CHotKeyComboBox::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    HandleKey(nChar);
    // The default combo handling still runs after a matching key.
    CComboBox::OnChar(nChar, nRepCnt, nFlags);
}

void RegisterHotKeyComboClass()
{
    // Dialog templates that name the class "hotkeycombo" get a CHotKeyComboBox from this factory.
    RegisterControlClass("hotkeycombo", [] { return std::unique_ptr<CWnd>(std::make_unique<CHotKeyComboBox>()); });
}

// ---- CSelfdrawButton

void CSelfdrawButton::SetColors(UINT* pGroupSelectedId, CFont* pFont)
{
    // OnPaint draws this copy, so the caption shown is the one the window had at this call.
    m_strCaption = GetWindowText();
    m_pGroupSelected = pGroupSelectedId;
    m_pFont = pFont;
}

void CSelfdrawButton::Select()
{
    // A button with no group variable neither selects nor repaints.
    if (!m_pGroupSelected)
        return;
    const UINT self = static_cast<UINT>(GetDlgCtrlID());
    if (*m_pGroupSelected != self) {
        // the previous member of the group is drawn as an open tab no longer
        if (CWnd* parent = GetParent())
            if (CWnd* prev = parent->GetDlgItem(static_cast<int>(*m_pGroupSelected)))
                prev->Invalidate();
        *m_pGroupSelected = self;
    }
    Invalidate();
}

BOOL CSelfdrawButton::PreTranslateMessage(MSG* pMsg)
{
    const auto click = [this] {
        Select();
        NotifyParent(BN_CLICKED);
    };
    // Space shows no pressed state on these tabs; both Enter and the Space release select the tab
    // and then notify.
    if (ButtonKey(
            pMsg, m_bSpaceDown, [](bool) {}, click))
        return TRUE;
    return CButton::PreTranslateMessage(pMsg);
}

void CSelfdrawButton::OnLButtonDown(UINT, CPoint)
{
    // A tab answers on the press itself and does not wait for the release.
    Select();
    NotifyParent(BN_CLICKED);
}

void CSelfdrawButton::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const bool sel = IsSelected();
    // Grey face, black frame, white left and top highlights and a grey right shadow.
    dc.FillSolidRect(&rc, 0xC0C0C0);
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(&rc, &black);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(m_strCaption, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const COLORREF white = RGB(255, 255, 255), grey = 0x808080;
    dc.FillSolidRect(rc.left + 1, rc.top + 2, 2, rc.Height() - 4, white);
    dc.FillSolidRect(rc.left + 1, rc.top + 1, rc.Width() - 3, 2, white);
    dc.FillSolidRect(rc.right - 3, rc.top + 2, 2, rc.Height() - 4, grey);
    if (sel) {
        dc.FillSolidRect(rc.left + 3, rc.bottom - 1, rc.Width() - 6, 1, 0xC0C0C0);
        dc.SetPixel(rc.left, rc.bottom - 1, white);
        dc.SetPixel(rc.right - 1, rc.bottom - 1, white);
    } else {
        dc.FillSolidRect(rc.left, rc.bottom - 3, rc.Width(), 1, RGB(0, 0, 0));
        dc.FillSolidRect(rc.left, rc.bottom - 2, rc.Width(), 2, white);
    }
    m_bDrawnSelected = sel;
}

// ---- CHoverButton

CHoverButton::CHoverButton()
    : m_clrNormal(GetSysColor(COLOR_WINDOWTEXT)), m_clrHover(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrPressed(GetSysColor(COLOR_WINDOWTEXT)), m_clrFace(GetSysColor(COLOR_BTNFACE))
{}

void CHoverButton::OnMouseMove(UINT nFlags, CPoint)
{
    // Nothing happens while a mouse button is held, once the cursor is already inside, or while
    // the last paint found the button disabled. Only the first move inside lights it and starts
    // the timer.
    if ((nFlags & (MK_LBUTTON | MK_RBUTTON)) || m_bInside || !m_bEnabled)
        return;
    m_bInside = 1;
    m_nState = HOT;
    Invalidate();
    SetTimer(ID_HOVER_TIMER, 10);
}

void CHoverButton::CheckCursor(bool bInside)
{
    // Acts only on the first check that finds the cursor outside after an entry; later checks
    // return at once.
    if (bInside || !m_bInside)
        return;
    if (m_hWnd)
        KillTimer(ID_HOVER_TIMER);
    m_nState = NORMAL;
    m_bInside = 0;
    if (m_hWnd)
        Invalidate();
}

void CHoverButton::OnTimer(UINT_PTR id)
{
    if (id != 1)
        return;
    POINT pt{};
    // The cursor position and the window rectangle are both in screen coordinates, so no mapping
    // is needed.
    GetCursorPos(&pt);
    CRect rc;
    GetWindowRect(&rc);
    CheckCursor(rc.PtInRect(pt));
}

void CHoverButton::OnLButtonDown(UINT, CPoint)
{
    m_nState = PRESSED;
    Invalidate();
}

void CHoverButton::OnLButtonUp(UINT, CPoint point)
{
    m_nState = RELEASED_HOT;
    Invalidate();
    // For a double click the messages come as down, up (click), double-click, up. That last up is
    // skipped, so one BN_CLICKED and one BN_DOUBLECLICKED are sent.
    if (m_bDoubleClicked) {
        m_bDoubleClicked = false;
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point))
        NotifyParent(BN_CLICKED);
}

void CHoverButton::OnLButtonDblClk(UINT, CPoint)
{
    m_nState = PRESSED;
    m_bDoubleClicked = true;
    Invalidate();
    NotifyParent(BN_DOUBLECLICKED);
}

BOOL CHoverButton::PreTranslateMessage(MSG* pMsg)
{
    const auto press = [this](bool bDown) {
        // Releasing the key returns to the lit state if the cursor is still inside, otherwise to
        // normal.
        m_nState = bDown ? PRESSED : (m_bInside ? RELEASED_HOT : NORMAL);
        Invalidate();
    };
    // m_bEnabled is the value set by the last paint; while disabled, keys go to the base class.
    if (m_bEnabled && ButtonKey(pMsg, m_bSpaceDown, press, [this] { NotifyParent(BN_CLICKED); }))
        return TRUE;
    return CButton::PreTranslateMessage(pMsg);
}

void CHoverButton::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    m_bEnabled = IsWindowEnabled() ? 1 : 0;
    // A disabled button is drawn as NORMAL whatever state it holds.
    const DWORD state = m_bEnabled ? m_nState : static_cast<DWORD>(NORMAL);
    if (!m_bTransparent)
        dc.FillSolidRect(&rc, m_clrFace);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // A button that is not flat always shows the raised edge, even when pressed. A flat button
    // shows a raised edge when lit, a sunken edge when pressed, and none when normal.
    if (!m_bFlat || state == HOT || state == RELEASED_HOT)
        Edge(dc, rc, light, shadow);
    else if (state == PRESSED)
        Edge(dc, rc, shadow, light);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(!m_bEnabled                               ? GetSysColor(COLOR_GRAYTEXT)
                    : (state == HOT || state == RELEASED_HOT) ? m_clrHover
                                                              : m_clrNormal);
    CRect tr = rc;
    if (state == PRESSED)
        tr.OffsetRect(1, 1);
    dc.DrawText(GetWindowText(), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
