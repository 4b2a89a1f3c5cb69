// A modeless text window: server notices ("主站消息"), where a new text replaces the window before it,
// and the system messages, a ring of three windows so that the last texts stay readable. Closing one
// destroys it.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

class QPlainTextEdit;

class CMessageBoxDlg : public CDialog {
public:
    // style: low 4 bits the size (1 small, 2 larger, 3 large without wrapping, 4 large),
    // bit 4 names the button "返 回"
    CMessageBoxDlg(std::string title, std::string text, int style);
    ~CMessageBoxDlg() override;
    BOOL Create(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override { DestroyWindow(); }
    void OnCancel() override { DestroyWindow(); }
    const std::string& Text() const { return m_strText; }
    const std::string& Title() const { return m_strTitle; }

private:
    // the box sized to its text: at most the style's size, at least the smallest style's width and
    // one line; a longer text wraps or scrolls
    void FitToText(CWnd& edit, QPlainTextEdit& e, const std::string& text);

    std::string m_strTitle, m_strText;
    int m_nStyle;
};
