// The logic of the small trade dialogs: the password dialog's check, the three-button confirmation's
// buttons and results, the order-program list, and the margin-monitoring centre's login form.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

// ---- password dialog ----
// OK of the password dialog. Change mode (checkMode false): the new password and its confirmation
// must agree ("两次密码输入不一致!" and the dialog stays, result false); then the new password goes to
// target. Check mode: matched tells whether the typed text equals target; the dialog ends either way.
// Returns whether the dialog ends.
bool PasswordDialogOk(bool checkMode, const std::string& typed, const std::string& confirm, std::string& target,
                      bool& matched, std::string& error);
// Every password edit takes at most 19 characters.
constexpr int kPasswordMaxChars = 19;

// ---- input dialogs ----
// A whole number typed into an input box (blanks around it allowed); false for anything else or a
// value beyond 32 bits.
bool ParseWholeNumber(const std::string& text, long& value);

// ---- three-button confirmation ----
struct CONFIRM3BUTTONS {
    bool bButton3 = false; // "确认2" shown
    bool bButton4 = false; // "确认3" shown
};
// Buttons 3 and 4 show only with a caption.
CONFIRM3BUTTONS Confirm3Buttons(const std::string& caption3, const std::string& caption4);
// The result of a pressed button: 1 for button 1, 2 for button 3, 4 for button 4, 0 for "返 回" or closing.
int Confirm3Result(int buttonId);

// ---- order programs ----
// The caller's program names and paths, in the same order, changed in place.
class COrderProgList {
public:
    COrderProgList(std::vector<std::string>& names, std::vector<std::string>& paths) : m_names(names), m_paths(paths) {}
    // The name proposed for a new program.
    std::string ProposedName() const;
    // The new line's index, or -1 when the name is empty.
    int Add(const std::string& name, const std::string& path);
    // false when the name is empty or the line does not exist.
    bool Modify(int index, const std::string& name, const std::string& path);
    // The selection after the removal: the same position, the first line when the last one went,
    // -1 when none is left.
    int Remove(int index);

private:
    std::vector<std::string>& m_names;
    std::vector<std::string>& m_paths;
};

// ---- bank-futures transfer ----
// A bank account's line in the transfer dialog: the bank's name, then (with a number) the number
// as "***" and its last 6 characters when longer than 6, and the currency.
std::string BankAccountLine(const std::string& bankName, const std::string& number, bool dollar);

// ---- margin-monitoring centre ----
// application/x-www-form-urlencoded value: every byte but letters, digits and "-._*" percent-encoded,
// a blank as '+', so a value can never add or change a field of the form.
std::string FormUrlEncode(const std::string& value);
// The centre's login form with each value encoded.
std::string BuildMarginCenterForm(const std::string& companyId, const std::string& userId, int keyId,
                                  const std::string& token);
// The form's fields decoded back (name, value), in order.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& form);
// A page that posts the form to the centre's login address when the user's browser opens it.
std::string MarginCenterPostPage(const std::string& url, const std::string& form);

// The page carries the login token: it is written owner-only into dir, opened by the caller, and
// removed with RemoveMarginCenterPage once the browser has read it. Empty on failure.
std::string WriteMarginCenterPage(const std::string& dir, const std::string& page);
void RemoveMarginCenterPage(const std::string& path);
