// The password dialog the formula manager and the trading windows share: verify mode asks for one
// password and tells whether it matched; change mode asks for a new one twice. The texts typed are
// cleared from the edits once read.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

class CPasswordDlg : public CDialog {
public:
    // verifyOnly 1: OK compares the entry with *password (or asks check, when given, so that a
    // password kept only as a hash can be verified), sets m_bResult on a match and closes with IDOK
    // either way. verifyOnly 0: OK compares the new entry with its confirmation; different:
    // "两次密码输入不一致!" and the dialog stays; equal: *password takes it, m_bResult is set, IDOK.
    CPasswordDlg(const std::string& title, std::string* password, int verifyOnly, CWnd* parent = nullptr,
                 std::function<bool(const std::string&)> check = {});
    BOOL OnInitDialog() override;
    void OnOK() override;

    bool m_bResult = false;
    static constexpr int kMaxChars = 19;

private:
    std::string m_strTitle;
    std::string* m_pPassword;
    int m_nVerifyOnly;
    std::function<bool(const std::string&)> m_fnCheck;
};
