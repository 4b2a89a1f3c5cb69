// Small pieces around the main frame: the tab bar that alternates page tabs with an information
// line, and the tip window's placement.
#pragma once
#include "platform/ui/AppFrame.h"

#include <ctime>
#include <string>

// The swap rules of the tab bar, apart from its window (the frame's timer drives Tick).
struct SwapBarState {
    BYTE bSwapped = 0; // the information line is shown instead of the tabs
    BYTE nMode = 0;    // 0 off, 'd' quiet mode, other values on
    std::time_t tmPosted = 0, tmShown = 0, tmLastMouse = 0;
    std::string strText;
    DWORD nTextSerial = 1, nShownSerial = 0;
    std::string strShown; // the text put into the information line

    // one tick of the frame's timer; true when the bar changed
    bool Tick(std::time_t now, bool bCursorInside);
    // a mouse move over the bar at x pixels from its left edge; true when the tabs came back
    bool MouseMove(std::time_t now, int x);
};

class CSwapBar : public CControlBar {
public:
    BOOL Create(CWnd* pParent, UINT nID);
    void Tick(std::time_t now);
    SwapBarState m_state;

protected:
    void OnPaint() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
};

// where a tip of the given size goes next to (x, y) on a screen of cx by cy
CPoint PlaceTip(int x, int y, int width, int height, int cxScreen, int cyScreen);

// The keyboard wizard's input buffer: up to 9 characters; in link mode 2 and above a text shorter
// than 7 characters is kept as a 7-byte key (code part NUL-padded).
struct KeyboardInput {
    int nLen = 0;
    char szText[10] = {};
    void Set(const char* text, int linkMode);
    void Clear();
};
extern DWORD g_dwWizardCode; // the wizard's current choice, -1 none
