/*
 * Edits a chart note's text, font size and colour in a modal dialog whose layout is registered in
 * code. RunDrawTextDlg seeds the dialog, runs it, and copies the three values back only when it is
 * confirmed. While it runs, the colour button and the spin control change the dialog's fields, and
 * OnOK validates them before closing.
 */
#include "charts/DrawTextDlg.h"

#include "pages/SysControl.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogCommon.h"

#include <QWidget>

#include <cstdio>

namespace {
// the note's length is one byte in its record
constexpr std::size_t kMaxText = 255;

void RegisterTemplate()
{
    // The template is registered once per id; later dialogs find it and skip the rest.
    if (FindDialogTemplate(IDD_DRAW_TEXT_DLG))
        return;
    DialogTemplate t{"画线工具-文字注释", WS_POPUP | WS_CAPTION | WS_SYSMENU, 220, 104, {}};
    t.Add(IDC_DRAW_TEXT, "edit", "", WS_TABSTOP | WS_BORDER, 7, 7, 206, 44);
    t.Add(0, "static", "字体大小", 0, 7, 60, 40, 10);
    t.Add(IDC_DRAW_FONT_SIZE, "edit", "", WS_TABSTOP | WS_BORDER, 50, 58, 30, 13);
    t.Add(IDC_DRAW_FONT_SPIN, "spin", "", 0, 81, 58, 10, 13);
    t.Add(IDC_DRAW_TEXT_COLOR, "button", "颜色", WS_TABSTOP, 110, 57, 40, 14);
    t.Add(IDC_DRAW_TEXT_SWATCH, "static", "", WS_BORDER, 156, 57, 57, 14);
    t.Add(IDOK, "defbutton", "确认", WS_TABSTOP, 157, 82, 56, 14);
    RegisterDialogTemplate(IDD_DRAW_TEXT_DLG, t);
}
} // namespace

CDrawTextDlg::CDrawTextDlg(const std::string& text, COLORREF colour, CWnd* parent)
    : CDialog(IDD_DRAW_TEXT_DLG, parent), m_strText(text.c_str()), m_clrText(colour)
{
    RegisterTemplate();
}

void CDrawTextDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_DRAW_FONT_SIZE, m_nFontSize);
    // This check runs only when data is saved from the controls, so a size outside 1..100 keeps
    // the dialog open from OnOK.
    DDV_MinMaxInt(pDX, m_nFontSize, 1, 100);
    DDX_Text(pDX, IDC_DRAW_TEXT, m_strText);
}

BOOL CDrawTextDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PaintSwatch();
    return TRUE;
}

void CDrawTextDlg::PaintSwatch()
{
    CWnd* w = GetDlgItem(IDC_DRAW_TEXT_SWATCH);
    if (!w || !w->GetWidget())
        return;
    char css[64];
    // COLORREF keeps red in its low byte, so the bytes are written in reverse order: 0x00FF8000
    // gives "#0080ff".
    std::snprintf(css, sizeof css, "background-color: #%02x%02x%02x;", m_clrText & 0xFF, (m_clrText >> 8) & 0xFF,
                  (m_clrText >> 16) & 0xFF);
    w->GetWidget()->setStyleSheet(css);
}

BOOL CDrawTextDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_DRAW_TEXT_COLOR && HIWORD(wParam) == BN_CLICKED) {
        CColorDialog dlg(m_clrText, 0, this);
        // A cancelled colour dialog keeps the old colour; the click counts as handled either way.
        if (dlg.DoModal() == IDOK) {
            m_clrText = dlg.GetColor();
            PaintSwatch();
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDrawTextDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->code != UDN_DELTAPOS || static_cast<int>(hdr->idFrom) != IDC_DRAW_FONT_SPIN)
        return FALSE;
    const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
    // the size as typed; the range is checked only when the dialog is confirmed
    CString s = GetDlgItemText(IDC_DRAW_FONT_SIZE);
    // Text that is not a number reads as 0, so a spin then gives 1 or -1.
    int now = std::atoi(s.c_str());
    // Each notification moves the size by exactly one, whatever the delta's size; a negative delta
    // adds one.
    if (delta < 0)
        ++now;
    else if (delta > 0)
        --now;
    m_nFontSize = now;
    SetDlgItemText(IDC_DRAW_FONT_SIZE, std::to_string(now).c_str());
    *pResult = 1;
    return TRUE;
}

void CDrawTextDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The check comes after UpdateData, so m_strText holds the edited text; a longer note keeps
    // the dialog open.
    if (m_strText.GetLength() > static_cast<int>(kMaxText)) {
        AfxMessageBox("文字注释最多255个字节!");
        return;
    }
    EndDialog(IDOK);
}

bool RunDrawTextDlg(CWnd* parent, std::string& text, int& fontSize, COLORREF& colour)
{
    CDrawTextDlg dlg(text, colour, parent);
    // Set before DoModal so that the initial data exchange shows it in the edit.
    dlg.m_nFontSize = fontSize;
    if (dlg.DoModal() != IDOK)
        return false;
    text = dlg.m_strText.c_str();
    fontSize = dlg.m_nFontSize;
    colour = dlg.m_clrText;
    return true;
}
