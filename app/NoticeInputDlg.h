// The notice and opinion input dialog: a text for the station (at most 5000 bytes, read from or saved
// to a text file) and, in the operator's form, the user it is for (empty for every user). "发 送"
// takes both texts and closes with OK; the caller sends them.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CNoticeInputDlg : public CDialog {
public:
    // bOperator 0: "用户意见输入" without the user id; otherwise "通知消息输入" with it
    explicit CNoticeInputDlg(int bOperator, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::string m_strText; // UTF-8
    std::string m_strUser;

private:
    void ReadFile();
    void SaveFile();

    int m_bOperator;
};

// The longest file the dialog reads (a file of this size or more is refused).
constexpr std::size_t kNoticeFileLimit = 5001;
