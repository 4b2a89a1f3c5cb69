// A dialog bar that can be resized while docked: it keeps a docked and a floating size and draws
// a gripper along its left edge.
#pragma once
#include "platform/ui/AppFrame.h"

class CSizingDialogBar : public CDialogBar {
public:
    BOOL Create(CFrameWnd* pFrame, UINT nIDTemplate, UINT nStyle, UINT nID, BOOL bRememberSizes);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // The frame's layout asks the bar for its size; the floating state change relays out.
    CSize CalcDynamicLayout(int nLength, DWORD dwMode);
    // Never below the bar's minimum: a bar dragged flat would be gone for the rest of the run.
    void SetDockedHeight(int cy);
    int DockedHeight() const { return m_szDocked.cy; }
    bool IsFloating() const { return m_bFloating; }
    // the frame's refresh mark turns the gripper red
    bool m_bRefreshMark = false;
    int m_nMinDockedHeight = 0;

protected:
    void OnPaint() override;
    CFrameWnd* m_pFrame = nullptr;
    bool m_bFloating = false;
    COLORREF m_crHighlight = 0xFFFFFF, m_crShadow = 0x808080;
    BOOL m_bRememberSizes = TRUE;
    CSize m_szDocked, m_szFloating;
};

// the docking modes of CalcDynamicLayout
constexpr DWORD LM_STRETCH = 0x01;
constexpr DWORD LM_HORZ = 0x02;
constexpr DWORD LM_MRUWIDTH = 0x04;
constexpr DWORD LM_LENGTHY = 0x20;
constexpr DWORD LM_HORZDOCK = 0x100;
constexpr DWORD LM_VERTDOCK = 0x200;
