// The one password dialog the trading windows and the formula manager share: change mode asks for
// the old password and a new one twice; check mode asks for one password and tells whether it
// matched. The texts typed are wiped from the edits once read, and from the dialog when it goes.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <cstddef>
#include <functional>
#include <string>

// A soft keypad lent to the dialog by the side that has one (the trading side's): shown beside an
// edit, its keys then typed into that edit.
class IPasswordKeypad {
public:
    // modal beside field; its keys come to owner as WM_KEYPAD_KEY
    virtual void Show(CWnd* field, HWND owner) = 0;
    // one key of the keypad into target (0xFFFF: the keypad closed, target forgotten)
    virtual void Apply(CWnd*& target, WPARAM key, std::size_t maxChars) = 0;

protected:
    ~IPasswordKeypad() = default;
};

class CPasswordDlg : public CDialog {
public:
    // verifyOnly non-zero: OK compares the entry with *password (or asks check, when given, so that
    // a password kept only as a hash can be verified), sets m_bResult on a match and closes with
    // IDOK either way. verifyOnly 0: OK compares the new entry with its confirmation; different:
    // "两次密码输入不一致!" and the dialog stays; equal: *password takes it, m_strOld the old
    // password typed, m_bResult is set, IDOK.
    CPasswordDlg(const std::string& title, std::string* password, int verifyOnly, CWnd* parent = nullptr,
                 std::function<bool(const std::string&)> check = {});
    ~CPasswordDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    bool m_bResult = false;
    std::string m_strOld; // change mode: the old password as typed
    // the soft keypad behind the buttons beside the edits; without one the buttons are not shown
    IPasswordKeypad* m_pKeypad = nullptr;
    static constexpr int kMaxChars = 19;

private:
    std::string m_strTitle;
    std::string* m_pPassword;
    int m_nVerifyOnly;
    std::function<bool(const std::string&)> m_fnCheck;
    CWnd* m_pKeypadTarget = nullptr;
};
