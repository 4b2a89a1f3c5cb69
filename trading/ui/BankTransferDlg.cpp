/*
 * Runs the transfer dialog for a futures account's bank accounts: choosing an account, a currency,
 * two passwords (each of which can be typed on a soft keypad) and an amount. Each of the four
 * request buttons places the chosen account index, both passwords and the amount in the model's
 * rows through SetBankSelection, then notifies the model with the button's id. The destructor
 * always calls EndBankSelection. Enter, Up and Down are taken over, so that they move between
 * controls and run a request button once.
 */
#include "trading/ui/BankTransferDlg.h"

#include "platform/core/Codec.h"
#include "trading/GroupAccounts.h"
#include "trading/SmallDialogs.h"
#include "trading/TradeBarModel.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QWidget>

#include <cstdlib>
#include <cstring>

void RegisterBankTransferTemplate()
{
    // Each construction calls this, but the template is built only once.
    if (FindDialogTemplate(IDD_BANKTRANSFER))
        return;
    RegisterDialogTemplate(
        IDD_BANKTRANSFER,
        DialogTemplate{"银期转帐",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       250,
                       170,
                       {{0, "static", "选择银行帐号", 0, 10, 12, 60, 10},
                        {IDC_BANK_ACCOUNTS, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 74, 9, 166, 13},
                        {0, "static", "币种选择", 0, 10, 30, 60, 10},
                        {IDC_BANK_CURRENCY, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 74, 27, 70, 13},
                        {0, "static", "资金帐户密码", 0, 10, 48, 60, 10},
                        {IDC_BANK_FUNDS_PWD, "edit", "", ES_PASSWORD | WS_TABSTOP, 74, 46, 100, 13},
                        {IDC_BANK_KEYPAD_FUNDS, "button", "…", 0, 178, 46, 16, 13},
                        {0, "static", "银行帐户密码", 0, 10, 66, 60, 10},
                        {IDC_BANK_BANK_PWD, "edit", "", ES_PASSWORD | WS_TABSTOP, 74, 64, 100, 13},
                        {IDC_BANK_KEYPAD_BANK, "button", "…", 0, 178, 64, 16, 13},
                        {0, "static", "转帐金额", 0, 10, 84, 60, 10},
                        {IDC_BANK_AMOUNT, "edit", "", WS_TABSTOP, 74, 82, 100, 13},
                        {IDC_BANK_BALANCE, "button", "查询银行帐户", WS_TABSTOP, 10, 106, 110, 16},
                        {IDC_BANK_TRANSFERS, "button", "查询转帐明细", WS_TABSTOP, 130, 106, 110, 16},
                        {IDC_BANK_TO_BANK, "button", "转帐: 期货=>银行", WS_TABSTOP, 10, 126, 110, 16},
                        {IDC_BANK_TO_FUTURES, "button", "转帐: 银行=>期货", WS_TABSTOP, 130, 126, 110, 16},
                        {IDOK, "button", "登录", WS_TABSTOP, 40, 148, 60, 16},
                        {IDCANCEL, "button", "返回", WS_TABSTOP, 150, 148, 60, 16}}});
}

CBankTransferDlg::CBankTransferDlg(CTradeBarModel& model, const std::string& investor,
                                   std::vector<BANKACCOUNT> accounts, CWnd* parent)
    : CDialog(IDD_BANKTRANSFER, parent), m_model(model), m_strInvestor(investor), m_accounts(std::move(accounts))
{
    RegisterBankTransferTemplate();
    RegisterTradeLoginTemplates();
}

// This runs when the dialog is destroyed, whether or not any request was made.
CBankTransferDlg::~CBankTransferDlg() { m_model.Rows().EndBankSelection(); }

BOOL CBankTransferDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(("银期转帐  期货帐户:" + m_strInvestor).c_str());
    // Both password boxes share the length cap that keypad input is held to in WindowProc.
    for (UINT id : {IDC_BANK_FUNDS_PWD, IDC_BANK_BANK_PWD})
        static_cast<CEdit*>(GetDlgItem(static_cast<int>(id)))->LimitText(kPasswordMaxChars);
    auto* currency = static_cast<CComboBox*>(GetDlgItem(IDC_BANK_CURRENCY));
    currency->AddString("人民币");
    currency->AddString("美元");
    currency->SetCurSel(0);
    auto* banks = static_cast<CComboBox*>(GetDlgItem(IDC_BANK_ACCOUNTS));
    for (const BANKACCOUNT& b : m_accounts) {
        // The bank fields are bounded with strnlen, so a field that fills its array without a
        // terminator still reads only its own bytes. The name is converted from GBK to UTF-8 for
        // display.
        const std::string name =
            GbkToUtf8(std::string_view(b.bank.BankName, strnlen(b.bank.BankName, sizeof b.bank.BankName)));
        const std::string number(b.szBankAccount, strnlen(b.szBankAccount, sizeof b.szBankAccount));
        banks->AddString(BankAccountLine(name, number, b.bDollar != 0).c_str());
    }
    // The first account is preselected and the currency is matched to it. With no accounts,
    // nothing is selected and requests do nothing.
    if (!m_accounts.empty()) {
        banks->SetCurSel(0);
        OnAccountChosen();
    }
    return TRUE;
}

void CBankTransferDlg::OnAccountChosen()
{
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_BANK_ACCOUNTS))->GetCurSel();
    // Currency item 1 is used for accounts flagged as dollar accounts, and item 0 for all others.
    if (sel >= 0 && sel < static_cast<int>(m_accounts.size()))
        static_cast<CComboBox*>(GetDlgItem(IDC_BANK_CURRENCY))
            ->SetCurSel(m_accounts[static_cast<std::size_t>(sel)].bDollar ? 1 : 0);
}

void CBankTransferDlg::OnRequest(UINT id)
{
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_BANK_ACCOUNTS))->GetCurSel();
    // Without a valid account selection, nothing is sent.
    if (sel < 0 || sel >= static_cast<int>(m_accounts.size()))
        return;
    std::string funds = GetDlgItemText(IDC_BANK_FUNDS_PWD).c_str(), bank = GetDlgItemText(IDC_BANK_BANK_PWD).c_str();
    // Non-numeric text gives an amount of 0.
    const double amount = std::atof(GetDlgItemText(IDC_BANK_AMOUNT).c_str());
    m_model.Rows().SetBankSelection(sel, funds, bank, amount);
    // Only these local copies are wiped. The text in the edit boxes remains.
    WipeString(funds);
    WipeString(bank);
    // The button id tells the model which of the four requests to run.
    m_model.OnTradeNotify(TN_BANKCOMMAND, static_cast<LPARAM>(id));
}

BOOL CBankTransferDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Every id in this range is treated as a request button.
    if (id >= IDC_BANK_BALANCE && id <= IDC_BANK_TO_FUTURES) {
        OnRequest(id);
        return TRUE;
    }
    if (id == IDC_BANK_ACCOUNTS && code == CBN_SELCHANGE) {
        OnAccountChosen();
        return TRUE;
    }
    if (id == IDC_BANK_KEYPAD_FUNDS || id == IDC_BANK_KEYPAD_BANK) {
        // The target is remembered, because keypad keys arrive later as separate messages handled
        // in WindowProc.
        m_pKeypadTarget =
            GetDlgItem(static_cast<int>(id == IDC_BANK_KEYPAD_FUNDS ? IDC_BANK_FUNDS_PWD : IDC_BANK_BANK_PWD));
        ShowSoftKeypadFor(m_pKeypadTarget, m_keypad, m_hWnd);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CBankTransferDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_KEYPAD_KEY)
        return CDialog::WindowProc(message, wParam, lParam);
    // Each keypad key edits the remembered box, using the keypad's current layout and the same
    // length cap as typing.
    ApplyKeypadKey(m_pKeypadTarget, wParam, m_keypad.m_nKeypadLayout, static_cast<std::size_t>(kPasswordMaxChars));
    return 0;
}

BOOL CBankTransferDlg::PreTranslateMessage(MSG* pMsg)
{
    // Only Enter, Up and Down, going down or up, are handled here.
    if ((pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP) ||
        (pMsg->wParam != VK_RETURN && pMsg->wParam != VK_UP && pMsg->wParam != VK_DOWN))
        return CDialog::PreTranslateMessage(pMsg);
    const bool down = pMsg->message == WM_KEYDOWN;
    // The focused control is found through the Qt widget's focus, and 0 is used when nothing has
    // focus.
    CWnd* focus = GetWidget() ? CWnd::FromWidget(GetWidget()->focusWidget()) : nullptr;
    const UINT id = focus ? static_cast<UINT>(focus->GetDlgCtrlID()) : 0;
    if (pMsg->wParam == VK_RETURN) {
        // a request button runs once, on the key going down; its key-up and the button's own
        // handling of Enter are taken here
        if (id >= IDC_BANK_BALANCE && id <= IDC_BANK_TO_FUTURES) {
            if (down)
                OnRequest(id);
            return TRUE;
        }
        // Enter on the login or return button keeps its usual handling.
        if (id == IDOK || id == IDCANCEL)
            return CDialog::PreTranslateMessage(pMsg);
    }
    // Enter elsewhere and Down go to the next control, Up to the one before
    if (down)
        (pMsg->wParam == VK_UP) ? PrevDlgCtrl() : NextDlgCtrl();
    // Both the key-down and the key-up are consumed, so the move happens once for each press.
    return TRUE;
}
