// "画线工具-文字注释": the text of a note on a chart, its font size (1..100, checked when confirmed) and
// its colour, shown in a swatch.
#pragma once
#include "platform/ui/Dialog.h"

#include <string>

class CDrawTextDlg : public CDialog {
public:
    CDrawTextDlg(const std::string& text, COLORREF colour, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_nFontSize = 10;
    CString m_strText;
    COLORREF m_clrText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void PaintSwatch();
};

// runs the dialog on a note: true when it was confirmed (the values then hold the dialog's)
bool RunDrawTextDlg(CWnd* parent, std::string& text, int& fontSize, COLORREF& colour);
