// The trade login dialog with its soft keypad, the login-wait window, the settlement confirmation
// and the text window of trade summaries and notices.
#pragma once
#include "pages/PasswordDlg.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "trading/TradeLogin.h"

#include <string>

// A soft keypad key into the target field: 0..9 digit positions (up to maxChars), 10 backspace,
// 11 clear; 0xFFFF (the keypad closed) gives the field the focus back and forgets it.
void ApplyKeypadKey(CWnd*& target, WPARAM key, int layout, std::size_t maxChars);
// The soft keypad beside a field, modal, with the next digit layout; its keys come to owner.
void ShowSoftKeypadFor(CWnd* field, CTradeLoginTables& layouts, HWND owner);

// The soft keypad the password dialog shows beside its edits, a new digit layout each time.
class CPasswordKeypad : public IPasswordKeypad {
public:
    void Show(CWnd* field, HWND owner) override { ShowSoftKeypadFor(field, m_layouts, owner); }
    void Apply(CWnd*& target, WPARAM key, std::size_t maxChars) override
    {
        ApplyKeypadKey(target, key, m_layouts.m_nKeypadLayout, maxChars);
    }

private:
    CTradeLoginTables m_layouts;
};

class CTradeLoginDlg : public CDialog {
public:
    CTradeLoginDlg(CTradeLoginTables& tables, const std::string& ini, bool accountsLoggedIn,
                   const std::vector<std::pair<BYTE, std::string>>& loggedIn, CWnd* pParent = nullptr);
    ~CTradeLoginDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The soft keypad for the password field (modal next to it).
    void ShowSoftKeypad();
    // A key of the keypad: 0..9 digit positions, 10 backspace, 11 clear, 0xFFFF closed.
    void HandleSoftKeypadKey(WPARAM key);

    TRADELOGINCHOICE m_choice;
    bool m_bOncePasswordOn = false;

private:
    void FillLists();
    CTradeLoginTables& m_t;
    std::string m_strIni;
    bool m_bAccountsLoggedIn;
    std::vector<std::pair<BYTE, std::string>> m_loggedIn;
    CWnd* m_pKeypadTarget = nullptr;
};

class CSoftKeypadDlg : public CDialog {
public:
    CSoftKeypadDlg(const CRect& target, int layout, HWND hOwner);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CRect m_rcTarget;
    int m_nLayout;
    HWND m_hOwner;
};

// Modeless while a login runs; its cancel ends the wait through the bar's notification.
class CTradeLoginWaitDlg : public CDialog {
public:
    CTradeLoginWaitDlg(HWND hOwner) : CDialog(IDD_LOGINWAIT), m_hOwner(hOwner) {}
    ~CTradeLoginWaitDlg() override;
    BOOL Create(const std::string& caption, const std::string& text);
    void SetStatus(const std::string& text);
    std::string Status() const { return m_strStatus; }
    void OnOK() override {}
    void OnCancel() override;
    BYTE m_bState = 0;

private:
    HWND m_hOwner;
    std::string m_strStatus;
};

// The settlement statement with "确认" and "取消".
class CSettlementDlg : public CDialog {
public:
    explicit CSettlementDlg(const std::string& text, CWnd* pParent = nullptr)
        : CDialog(IDD_SETTLEMENT, pParent), m_strText(text)
    {}
    BOOL OnInitDialog() override;

private:
    std::string m_strText;
};

// A modeless read-only text window (summaries, notices, the message digest).
class CTradeTextDlg : public CDialog {
public:
    CTradeTextDlg() : CDialog(IDD_TRADETEXT) {}
    ~CTradeTextDlg() override;
    BOOL Show(const std::string& title, const std::string& text);
    std::string Title() const { return m_strTitle; }
    std::string Text() const { return m_strText; }
    void OnOK() override { ShowWindow(SW_HIDE); }
    void OnCancel() override { ShowWindow(SW_HIDE); }

private:
    std::string m_strTitle, m_strText;
};

void RegisterTradeLoginTemplates();
