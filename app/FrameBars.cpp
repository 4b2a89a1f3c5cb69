#include "app/FrameBars.h"

#include "pages/SysControl.h"
#include "platform/ui/DC.h"

#include <cstring>

DWORD g_dwWizardCode = static_cast<DWORD>(-1);

bool SwapBarState::Tick(std::time_t now, bool bCursorInside)
{
    if (nMode == 0)
        return false;
    if (bSwapped && nTextSerial == nShownSerial)
        return false;
    if (nMode == 'd') {
        if (now - tmLastMouse < 8)
            return false;
        if (bSwapped && now - tmShown < 2)
            return false;
    }
    if (now - tmPosted > 300) {
        nMode = 0;
        return false;
    }
    if (bCursorInside)
        return false;
    bool changed = false;
    if (!bSwapped) {
        bSwapped = 1;
        changed = true;
    }
    if (nTextSerial != nShownSerial) {
        nShownSerial = nTextSerial;
        tmShown = now;
        strShown = strText;
        changed = true;
    }
    return changed;
}

bool SwapBarState::MouseMove(std::time_t now, int x)
{
    tmLastMouse = now;
    if (bSwapped && x > 50) {
        bSwapped = 0;
        return true;
    }
    return false;
}

BOOL CSwapBar::Create(CWnd* pParent, UINT nID)
{
    m_dwBarStyle = CBRS_TOP;
    SetBackgroundColor(SysCtrlGetColor(85));
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), pParent, nID))
        return FALSE;
    if (auto* f = GetParentFrame())
        f->RecalcLayout();
    return TRUE;
}

void CSwapBar::Tick(std::time_t now)
{
    if (!m_hWnd)
        return;
    POINT pt{};
    GetCursorPos(&pt);
    CRect rc;
    GetWindowRect(&rc);
    if (m_state.Tick(now, rc.PtInRect(pt)))
        Invalidate();
}

void CSwapBar::OnMouseMove(UINT, CPoint point)
{
    if (m_state.MouseMove(std::time(nullptr), point.x))
        Invalidate();
}

CSize CSwapBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, 22); }

void CSwapBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, SysCtrlGetColor(85));
    dc.SetBkMode(TRANSPARENT);
    if (CFont* f = SysCtrlGetFont(24))
        dc.SelectObject(f);
    rc.DeflateRect(6, 0);
    if (m_state.bSwapped) {
        dc.SetTextColor(SysCtrlGetColor(32));
        dc.DrawText(("资讯  " + m_state.strShown).c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER);
        return;
    }
    // the page tabs
    static const char* const tabs[] = {"沪深A股", "上证A股", "深证A股", "上海期货", "大连商品", "郑州商品"};
    int x = rc.left;
    for (const char* t : tabs) {
        int w = dc.GetTextExtent(t).cx + 16;
        CRect r(x, rc.top + 2, x + w, rc.bottom - 2);
        dc.FillSolidRect(&r, SysCtrlGetColor(1));
        dc.SetTextColor(SysCtrlGetColor(5));
        dc.DrawText(t, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        x += w + 2;
    }
}

CPoint PlaceTip(int x, int y, int width, int height, int cxScreen, int cyScreen)
{
    int left = x + 10;
    if (x + 10 + width > cxScreen)
        left = x - 10 - width;
    int top = y;
    if (y + height > cyScreen)
        top = y - height;
    return CPoint(left, top);
}

void KeyboardInput::Set(const char* text, int linkMode)
{
    const int len = text ? static_cast<int>(std::strlen(text)) : 0;
    nLen = len;
    std::memset(szText, 0, sizeof szText);
    if (len > 9) {
        nLen = 9;
        std::memcpy(szText, text, 9);
    } else if (linkMode >= 2 && len < 7) {
        std::memcpy(szText, text, static_cast<std::size_t>(len)); // the rest of the 7 bytes stays 0
    } else if (len > 0) {
        std::memcpy(szText, text, static_cast<std::size_t>(len));
    }
}

void KeyboardInput::Clear()
{
    g_dwWizardCode = static_cast<DWORD>(-1);
    nLen = 0;
    std::memset(szText, 0, sizeof szText);
}
