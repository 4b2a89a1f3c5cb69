// The page views' tip window: a small popup next to the mouse with a caption and a few lines of text
// (the marks of the day charts, the information marks of the trend charts). One for the program,
// made with the frame; the chart pages find it through the frame's services and compare what it shows
// (its owner value and flag) before showing a tip again.
#pragma once
#include "platform/core/Geometry.h"
#include "platform/ui/Dialog.h"

#include <string>

class CMeasureDlg : public CDialog {
public:
    CMeasureDlg();
    ~CMeasureDlg() override;
    BOOL Create(CWnd* pParent);
    // Shows title and text (lines split at "\r\n" or "\n", UTF-8) next to the screen point (x, y): to its
    // right, or its left at the screen's right edge; above it near the bottom. The window that had the
    // focus keeps it.
    void Measure(int x, int y, const std::string& title, const std::string& text, DWORD owner, BYTE flag);
    void Hide();
    bool IsShown() const { return m_bShown != 0; }

    BYTE m_bShown = 0;
    DWORD m_nOwner = 0; // what the caller showed (its record), compared before showing again
    BYTE m_nFlag = 0;   // the caller's kind of tip (charts: 1 ex-rights, 16 information)
    int m_cxChar = 8, m_cyLine = 16;
    int m_cxScreen = 1024, m_cyScreen = 738;
    std::string m_strTitle, m_strText; // what it shows

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnOK() override {}
    void OnCancel() override { Hide(); }
};

// where a tip of the given size goes next to (x, y) on a screen of cx by cy
CPoint PlaceTip(int x, int y, int width, int height, int cxScreen, int cyScreen);
