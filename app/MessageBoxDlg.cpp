#include "app/MessageBoxDlg.h"

#include "platform/ui/Controls.h"

#include <QPlainTextEdit>

namespace {

// one template per size; the text fills the window above the button strip
UINT TemplateFor(int style)
{
    const int size = style & 0x0F;
    const UINT id = IDD_MESSAGE_BOX_DLG * 10 + static_cast<UINT>(size);
    if (FindDialogTemplate(id))
        return id;
    short cx = 220, cy = 140;
    if (size == 1) {
        cx = 160;
        cy = 90;
    } else if (size == 2) {
        cx = 280;
        cy = 200;
    } else if (size >= 3) {
        cx = 320;
        cy = 240;
    }
    DWORD edit = WS_VSCROLL | ES_MULTILINE | ES_READONLY | WS_TABSTOP;
    if (size == 3)
        edit |= WS_HSCROLL;
    const char* ok = (style & 0x10) ? "返 回" : "确定";
    RegisterDialogTemplate(id,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          cx,
                                          cy,
                                          {{IDC_MESSAGE_TEXT, "edit", "", edit, 0, 0, cx, static_cast<short>(cy - 16)},
                                           {IDOK, "button", ok, WS_TABSTOP, static_cast<short>(cx / 2 - 20),
                                            static_cast<short>(cy - 14), 40, 12}}});
    return id;
}

} // namespace

CMessageBoxDlg::CMessageBoxDlg(std::string title, std::string text, int style)
    : CDialog(TemplateFor(style)), m_strTitle(std::move(title)), m_strText(std::move(text)), m_nStyle(style)
{}

CMessageBoxDlg::~CMessageBoxDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CMessageBoxDlg::Create(CWnd* pParent) { return CDialog::Create(TemplateFor(m_nStyle), pParent); }

BOOL CMessageBoxDlg::OnInitDialog()
{
    SetWindowText(m_strTitle.c_str());
    // the text as it came, with its line ends made uniform
    std::string t;
    for (std::size_t i = 0; i < m_strText.size(); ++i)
        if (m_strText[i] != '\r')
            t.push_back(m_strText[i]);
    SetDlgItemText(IDC_MESSAGE_TEXT, t.c_str());
    // lines wrap at the window's width, except in the size that keeps them whole
    if (CWnd* w = GetDlgItem(IDC_MESSAGE_TEXT))
        if (auto* e = qobject_cast<QPlainTextEdit*>(w->GetWidget())) {
            const bool keep = (m_nStyle & 0x0F) == 3;
            e->setLineWrapMode(keep ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            e->setHorizontalScrollBarPolicy(keep ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        }
    return CDialog::OnInitDialog();
}
