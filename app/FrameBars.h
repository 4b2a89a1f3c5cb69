// Small pieces around the main frame: the tab bar that alternates page tabs with an information
// line, and the quick-order bar; the tip window's placement (PlaceTip) comes with them from its dialog.
#pragma once
#include "pages/MainFrameFiles.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/MeasureDlg.h" // PlaceTip

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The swap rules of the tab bar, apart from its window (the frame's timer drives Tick).
struct SwapBarState {
    BYTE bSwapped = 0; // the information line is shown instead of the tabs
    BYTE nMode = 0;    // 0 off, 'd' quiet mode, other values on
    std::time_t tmPosted = 0, tmShown = 0, tmLastMouse = 0;
    std::string strText;
    DWORD nTextSerial = 1, nShownSerial = 0;
    std::string strShown; // the text put into the information line

    // a new information line: shown at the next ticks in that mode, for five minutes
    void Post(std::string text, std::time_t now, BYTE mode);
    // one tick of the frame's timer; true when the bar changed
    bool Tick(std::time_t now, bool bCursorInside);
    // a mouse move over the bar at x pixels from its left edge; true when the tabs came back
    bool MouseMove(std::time_t now, int x);
};

// The tab bar below the page area: one tab per menu command of the user's tab set; a click opens
// the tab's item, a right click its editing menu (the frame does both through m_fnClick).
class CSwapBar : public CControlBar {
public:
    BOOL Create(CWnd* pParent, UINT nID);
    void Tick(std::time_t now);
    void SetTabs(std::vector<TabEntry> tabs);
    const std::vector<TabEntry>& Tabs() const { return m_aTabs; }
    // the tab under a point of the bar, -1 none
    int TabAt(CPoint pt) const;
    CRect TabRect(int i) const;
    // the "资讯" button before the information line (within the 50 pixels a mouse move keeps it)
    CRect NewsButtonRect() const;
    void SetSelected(int i);
    int Selected() const { return m_nSelected; }
    SwapBarState m_state;
    // tab index, the point in the bar, right button
    std::function<void(int, CPoint, bool)> m_fnClick;

protected:
    void OnPaint() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

private:
    std::vector<TabEntry> m_aTabs;
    std::vector<int> m_aWidths; // measured when painted
    int m_nSelected = -1;
    int TabWidth(int i) const;
};

// The quick-order bar ("闪电手"): a lots edit with its spin and the "5", "20", "50" buttons with
// theirs, the check boxes "套保" and "FAK", and six buttons (buy/sell to open, to close, to close
// today); a button passes its id (1007-1012), the lots and the boxes (QO_*) on through m_fnOrder.
class CQuickOrderBar : public CControlBar {
public:
    BOOL Create(CWnd* pParent);
    // the lots typed, 0 none
    int Lots() const;
    std::function<void(UINT button, int lots, BYTE options)> m_fnOrder;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnPaint() override;

private:
    // the lots moved by delta, never below 0
    void StepLots(int delta);
    std::vector<std::unique_ptr<CWnd>> m_controls;
};
