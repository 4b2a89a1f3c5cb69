/*
 * Holds the frame's two bottom bars. SwapBarState keeps the timing rules: Post stores a line with
 * a fresh serial and a mode, and the frame's timer calls CSwapBar::Tick, which passes on whether
 * the cursor is over the bar. A mouse move over the bar can bring the tabs back. CSwapBar paints
 * either the tabs, caching their widths, or the "资讯" button and the shown line, and it hit-tests
 * clicks against the same layout. CQuickOrderBar builds its template once, keeps the lots within
 * 0..999999 through its buttons and spins, and passes order buttons to m_fnOrder.
 */
#include "app/FrameBars.h"
#include "platform/core/Clock.h"

#include "pages/SysControl.h"
#include "pages/TradeBarWindow.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cstdlib>

#include <cstring>

bool SwapBarState::Tick(std::time_t now, bool bCursorInside)
{
    // Mode 0 means no line is pending: Post sets a mode, and expiry clears it.
    if (nMode == 0)
        return false;
    // The latest text is already on show, so there is nothing to do until Post raises nTextSerial.
    if (bSwapped && nTextSerial == nShownSerial)
        return false;
    // Quiet mode waits until the mouse has rested for 8 seconds, and it keeps a line already shown
    // for at least 2 seconds. Example: posted at 100 with the last mouse move at 95, a tick at 102
    // returns false (7 < 8), and a tick at 103 goes on.
    if (nMode == 'd') {
        if (now - tmLastMouse < 8)
            return false;
        if (bSwapped && now - tmShown < 2)
            return false;
    }
    // A post older than 300 seconds ends the mode without unswapping: posted at 1000, a tick at
    // 1301 sets nMode to 0 and returns false.
    if (now - tmPosted > 300) {
        nMode = 0;
        return false;
    }
    // The bar never swaps while the cursor is over it.
    if (bCursorInside)
        return false;
    bool changed = false;
    if (!bSwapped) {
        bSwapped = 1;
        changed = true;
    }
    // Serials, not text, decide what is new, so posting the same words again still counts as a new
    // line. The serials start at 1 and 0, so the first tick after any post copies the text.
    if (nTextSerial != nShownSerial) {
        nShownSerial = nTextSerial;
        tmShown = now;
        strShown = strText;
        changed = true;
    }
    return changed;
}

void SwapBarState::Post(std::string text, std::time_t now, BYTE mode)
{
    strText = std::move(text);
    // Starts the 300-second life of the line.
    ++nTextSerial;
    tmPosted = now;
    nMode = mode;
}

bool SwapBarState::MouseMove(std::time_t now, int x)
{
    // Recorded on every move, so moving inside the first 50 pixels still delays a quiet-mode swap.
    tmLastMouse = now;
    // Only a move past x = 50 restores the tabs; within that strip the line stays, so the "资讯"
    // button can be reached.
    if (bSwapped && x > 50) {
        bSwapped = 0;
        return true;
    }
    return false;
}

BOOL CSwapBar::Create(CWnd* pParent, UINT nID)
{
    // below the page area
    m_dwBarStyle = CBRS_BOTTOM;
    // The same colour that OnPaint fills with.
    SetBackgroundColor(SysCtrlGetColor(85));
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), pParent, nID))
        return FALSE;
    // The frame lays out again so the new bar gets the space that CalcFixedLayout asks for.
    if (auto* f = GetParentFrame())
        f->RecalcLayout();
    return TRUE;
}

void CSwapBar::Tick(std::time_t now)
{
    // The timer may fire before the window exists.
    if (!m_hWnd)
        return;
    POINT pt{};
    // The cursor and the window rectangle are both in screen coordinates, so they can be compared
    // directly.
    GetCursorPos(&pt);
    CRect rc;
    GetWindowRect(&rc);
    if (m_state.Tick(now, rc.PtInRect(pt)))
        Invalidate();
}

void CSwapBar::OnMouseMove(UINT, CPoint point)
{
    if (m_state.MouseMove(ClockNow(), point.x))
        Invalidate();
}

// Asks for the whole width and 22 pixels of height.
CSize CSwapBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, 22); }

void CSwapBar::SetTabs(std::vector<TabEntry> tabs)
{
    m_aTabs = std::move(tabs);
    // A selection past the end of a shorter new tab set is dropped.
    if (m_nSelected >= static_cast<int>(m_aTabs.size()))
        m_nSelected = -1;
    if (m_hWnd)
        Invalidate();
}

void CSwapBar::SetSelected(int i)
{
    m_nSelected = i >= 0 && i < static_cast<int>(m_aTabs.size()) ? i : -1;
    if (m_hWnd)
        Invalidate();
}

namespace {
constexpr int kTabLeft = 6;
constexpr int kTabGap = 2;
constexpr int kTabPad = 16;
constexpr int kNewsButtonWidth = 40;
constexpr int kEmptyTabWidth = 40;
} // namespace

int CSwapBar::TabWidth(int i) const
{
    // The width cached at the last paint is used when it exists; 0 means the tab has not been
    // measured yet.
    if (i < static_cast<int>(m_aWidths.size()) && m_aWidths[static_cast<std::size_t>(i)] > 0)
        return m_aWidths[static_cast<std::size_t>(i)];
    // before the first paint: measured with the bar's font
    CClientDC dc(const_cast<CSwapBar*>(this));
    if (CFont* f = SysCtrlGetFont(24))
        dc.SelectObject(f);
    const std::string& t = m_aTabs[static_cast<std::size_t>(i)].strText;
    // The same formula as OnPaint, so hit-testing matches the drawing.
    return t.empty() ? kEmptyTabWidth : dc.GetTextExtent(t.c_str()).cx + kTabPad;
}

CRect CSwapBar::TabRect(int i) const
{
    CRect rc;
    GetClientRect(&rc);
    int x = kTabLeft;
    // Adds the widths and gaps of the tabs before i. Example: with widths 40 and 56, tab 2 starts
    // at 6 + 42 + 58 = 106.
    for (int k = 0; k < i && k < static_cast<int>(m_aTabs.size()); ++k)
        x += TabWidth(k) + kTabGap;
    if (i < 0 || i >= static_cast<int>(m_aTabs.size()))
        return CRect();
    return CRect(x, rc.top + 2, x + TabWidth(i), rc.bottom - 2);
}

int CSwapBar::TabAt(CPoint pt) const
{
    // While the information line is shown, no tab can be hit.
    if (m_state.bSwapped)
        return -1;
    for (int i = 0; i < static_cast<int>(m_aTabs.size()); ++i)
        if (TabRect(i).PtInRect(pt))
            return i;
    return -1;
}

CRect CSwapBar::NewsButtonRect() const
{
    CRect rc;
    GetClientRect(&rc);
    return CRect(kTabLeft, rc.top + 2, kTabLeft + kNewsButtonWidth, rc.bottom - 2);
}

void CSwapBar::OnLButtonDown(UINT, CPoint point)
{
    // When swapped, only the news button answers, and it posts the command to the frame instead of
    // calling m_fnClick.
    if (m_state.bSwapped) {
        if (NewsButtonRect().PtInRect(point))
            if (CWnd* f = GetParentFrame())
                f->PostMessage(WM_COMMAND, ID_NEWS_SHOW_LATEST, 0);
        return;
    }
    const int i = TabAt(point);
    if (i >= 0 && m_fnClick)
        m_fnClick(i, point, false);
}

void CSwapBar::OnRButtonDown(UINT, CPoint point)
{
    // No swapped check is needed here, because TabAt already returns -1 while the line is shown.
    const int i = TabAt(point);
    if (i >= 0 && m_fnClick)
        m_fnClick(i, point, true);
}

void CSwapBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, SysCtrlGetColor(85));
    dc.SetBkMode(TRANSPARENT);
    if (CFont* f = SysCtrlGetFont(24))
        dc.SelectObject(f);
    if (m_state.bSwapped) {
        CRect button = NewsButtonRect();
        dc.FillSolidRect(&button, SysCtrlGetColor(1));
        dc.Draw3dRect(&button, RGB(255, 255, 255), RGB(128, 128, 128));
        dc.SetTextColor(SysCtrlGetColor(5));
        dc.DrawText("资讯", -1, &button, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        CRect line = rc;
        line.left = button.right + kTabLeft;
        dc.SetTextColor(SysCtrlGetColor(32));
        dc.DrawText(m_state.strShown.c_str(), -1, &line, DT_SINGLELINE | DT_VCENTER);
        return;
    }
    // The widths are measured again on each paint, replacing the cache that TabWidth reads.
    m_aWidths.assign(m_aTabs.size(), 0);
    int x = kTabLeft;
    for (std::size_t i = 0; i < m_aTabs.size(); ++i) {
        const std::string& t = m_aTabs[i].strText;
        const int w = t.empty() ? kEmptyTabWidth : dc.GetTextExtent(t.c_str()).cx + kTabPad;
        m_aWidths[i] = w;
        const bool sel = static_cast<int>(i) == m_nSelected;
        // the selected tab stands out: the highlight fill, a bright frame and text
        CRect r(x, rc.top + (sel ? 0 : 2), x + w, rc.bottom - 2);
        dc.FillSolidRect(&r, sel ? SysCtrlGetColor(0x2A) : SysCtrlGetColor(1));
        if (sel) {
            CPen pen(PS_SOLID, 1, SysCtrlGetColor(0x28));
            CPen* old = dc.SelectObject(&pen);
            // Draws the left, bottom and right sides and leaves the top open. The last segment
            // ends at r.top - 1 so that the line, which stops short of its end point, still
            // reaches r.top.
            dc.MoveTo(r.left, r.top);
            dc.LineTo(r.left, r.bottom - 1);
            dc.LineTo(r.right - 1, r.bottom - 1);
            dc.LineTo(r.right - 1, r.top - 1);
            dc.SelectObject(old);
        }
        dc.SetTextColor(sel ? SysCtrlGetColor(0x28) : SysCtrlGetColor(5));
        dc.DrawText(t.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        x += w + kTabGap;
    }
}

BOOL CQuickOrderBar::Create(CWnd* pParent)
{
    m_dwBarStyle = CBRS_BOTTOM;
    // The template is built only the first time any quick-order bar is created.
    if (!FindDialogTemplate(IDD_QUICK_ORDER_BAR)) {
        DialogTemplate t{"闪电手", WS_CHILD, 480, 14, {}};
        t.Add(0, "static", "手数", 0, 4, 3, 20, 10);
        t.Add(IDC_QOB_LOTS, "edit", "", WS_BORDER | WS_TABSTOP | ES_NUMBER, 26, 1, 30, 12);
        t.Add(IDC_QOB_SPIN_FIRST, "spin", "", 0, 56, 1, 8, 12);
        // lots by 5, 20 and 50: a button adds, its spin steps
        static const char* const kAdds[3] = {"5", "20", "50"};
        for (int i = 0; i < 3; ++i) {
            // Each add button is 18 units wide, with its spin right after it; the groups start at
            // 68, 98 and 128.
            const short x = static_cast<short>(68 + 30 * i);
            t.Add(IDC_QOB_ADD_FIRST + i, "button", kAdds[i], 0, x, 1, 18, 12);
            t.Add(IDC_QOB_SPIN_FIRST + 1 + i, "spin", "", 0, static_cast<short>(x + 18), 1, 8, 12);
        }
        t.Add(IDC_QOB_HEDGE, "check", "套保", WS_TABSTOP, 160, 2, 32, 10);
        t.Add(IDC_QOB_FAK, "check", "FAK", WS_TABSTOP, 194, 2, 30, 10);
        static const char* const kButtons[6] = {"买开仓", "卖开仓", "买平仓", "卖平仓", "买平今", "卖平今"};
        for (int i = 0; i < 6; ++i)
            t.Add(IDC_QOB_FIRST + i, "button", kButtons[i], WS_TABSTOP, 228 + 42 * i, 0, 40, 14);
        RegisterDialogTemplate(IDD_QUICK_ORDER_BAR, std::move(t));
    }
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD, CRect(), pParent, IDD_QUICK_ORDER_BAR))
        return FALSE;
    // The created controls are owned by m_controls and live as long as the bar.
    CreateTemplateControls(this, *FindDialogTemplate(IDD_QUICK_ORDER_BAR), m_controls);
    // the common control's own range: its up arrow gives a negative step
    for (int i = 0; i < 4; ++i)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_QOB_SPIN_FIRST + i)))
            spin->SetRange(100, 0);
    return TRUE;
}

int CQuickOrderBar::Lots() const
{
    // atoi gives 0 for an empty or non-numeric entry, and a negative entry is raised to 0.
    const std::string t = GetDlgItemText(IDC_QOB_LOTS).c_str();
    return std::max(0, std::atoi(t.c_str()));
}

namespace {
// what the lots steps of the bar move by: every spin by one, the buttons 1260-1262 by their captions
constexpr int kAddSteps[3] = {5, 20, 50};
} // namespace

void CQuickOrderBar::StepLots(int delta)
{
    // The sum is taken in long long before clamping, so a large value cannot overflow. Example:
    // 999990 + 50 is held at 999999.
    const long long lots = static_cast<long long>(Lots()) + delta;
    SetDlgItemText(IDC_QOB_LOTS, std::to_string(std::clamp<long long>(lots, 0, 999999)).c_str());
}

BOOL CQuickOrderBar::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    // The three add buttons step by 5, 20 and 50 in caption order.
    if (id >= IDC_QOB_ADD_FIRST && id < IDC_QOB_ADD_FIRST + 3) {
        StepLots(kAddSteps[id - IDC_QOB_ADD_FIRST]);
        return TRUE;
    }
    // Only the six order buttons go past here; any other id is left unhandled.
    if (id < IDC_QOB_FIRST || id > IDC_QOB_FIRST + 5)
        return FALSE;
    const int lots = Lots();
    // With no lots, the command is consumed after the message and m_fnOrder is not called.
    if (lots <= 0) {
        AfxMessageBox("请先输入下单手数!");
        return TRUE;
    }
    BYTE options = 0;
    if (IsDlgButtonChecked(IDC_QOB_HEDGE))
        options |= QO_HEDGE;
    if (IsDlgButtonChecked(IDC_QOB_FAK))
        options |= QO_FAK;
    if (m_fnOrder)
        m_fnOrder(static_cast<UINT>(id), lots, options);
    return TRUE;
}

BOOL CQuickOrderBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
    // wParam is the id of the control that sent the notification.
    const int id = static_cast<int>(wParam);
    // Only delta-position notifications from the four lots spins are handled.
    if (!nm || nm->hdr.code != UDN_DELTAPOS || id < IDC_QOB_SPIN_FIRST || id >= IDC_QOB_SPIN_FIRST + 4)
        return FALSE;
    // the up arrow gives a negative delta
    StepLots(nm->iDelta < 0 ? 1 : -1);
    *pResult = 0;
    return TRUE;
}

CSize CQuickOrderBar::CalcFixedLayout(BOOL, BOOL)
{
    // A height of 16 dialog units, converted to pixels for the current font.
    return CSize(32767, DialogUnitsToPixels(CRect(0, 0, 0, 16)).Height());
}

void CQuickOrderBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // a dialog bar's face, as the trade bar's: its labels and boxes are drawn in the system's text colour
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
}
