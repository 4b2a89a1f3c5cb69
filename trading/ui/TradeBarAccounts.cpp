// The trade bar's account menu (the funds list's menu): the dialogs of its commands over the
// model's account operations.
#include "platform/core/Clock.h"
#include "market/Utils.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "trading/CtpTrader.h"
#include "trading/GroupAccounts.h"
#include "trading/ui/BankTransferDlg.h"
#include "trading/ui/InputDialogs.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/SettlementDateDlg.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeLoginDlg.h"

#include <cstdio>
#include <ctime>

// Looks up the id in a table of single ids and inclusive id ranges, each tied to one handler. An
// id that matches no entry returns false, so the caller can handle it elsewhere. Any id that
// matches refills the shown page afterwards, whether or not its handler ran.
bool CTradeBar::OnAccountMenu(UINT id)
{
    using Handler = void (CTradeBar::*)(UINT, std::size_t);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_ACCOUNT_LOGOUT, ID_TRADE_EXIT_ALL, &CTradeBar::OnLogoutCommand},
        {ID_SETTLEMENT_LATEST, ID_SETTLEMENT_BY_DATE, &CTradeBar::OnSettlementCommand},
        {ID_CFMMC_TOKEN, &CTradeBar::OnCfmmcCommand},
        {ID_PASSWORD_USD, ID_PASSWORD_TRADE, &CTradeBar::OnPasswordCommand},
        {ID_ACCOUNTS_SAVE, &CTradeBar::OnAccountsSaveCommand},
        {ID_FUNDS_EDIT_WEIGHT, &CTradeBar::OnWeightCommand},
        {ID_BANK_TRANSFER, &CTradeBar::OnBankTransferCommand},
        {ID_FUNDS_ACCOUNT_ROW, &CTradeBar::OnUsdCommand},
    };
    const Handler fn = FindIdHandler(kCommands, id);
    if (!fn)
        return false;
    const std::size_t cur = m_pModel->CurrentAccount();
    // every command but the exit of all and the save acts on a valid current account, silently
    // doing nothing without one
    const bool valid = m_pModel->AccountCount() > 0 && m_pModel->MenuAccountValid(cur);
    if (valid || id == ID_TRADE_EXIT_ALL || id == ID_ACCOUNTS_SAVE)
        (this->*fn)(id, cur);
    FillPage(m_pModel->Lists().ShownPage(), true);
    return true;
}

// Runs a menu command on an account chosen by index. An index past the account count is ignored;
// otherwise that account becomes current and the command goes through OnAccountMenu with all of
// its checks.
void CTradeBar::AccountCommand(UINT id, std::size_t account)
{
    if (account >= m_pModel->AccountCount())
        return;
    m_pModel->SelectAccount(account);
    OnAccountMenu(id);
}

void CTradeBar::OnLogoutCommand(UINT id, std::size_t)
{
    // The range runs from ID_ACCOUNT_LOGOUT to ID_TRADE_EXIT_ALL: the single account, then the
    // group, and every other id in the range logs out all accounts.
    if (id == ID_ACCOUNT_LOGOUT)
        m_pModel->LogoutCurrent();
    else if (id == ID_GROUP_LOGOUT)
        m_pModel->LogoutGroup();
    else
        m_pModel->LogoutAll();
    // Selects again whatever index the model now reports as current, so the selection is applied
    // anew after the logout changed the accounts.
    m_pModel->SelectAccount(m_pModel->CurrentAccount());
}

void CTradeBar::OnSettlementCommand(UINT id, std::size_t cur)
{
    // The latest statement is asked for with an empty date; the other settlement id first picks a
    // day in a dialog.
    if (id == ID_SETTLEMENT_LATEST) {
        m_pModel->QuerySettlement(cur, std::string());
        return;
    }
    CSettlementDateDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    // a day ahead has no statement yet; the front's clock may run up to two hours ahead of ours
    if (dlg.m_tDate >= ClockNow() + 7200)
        return;
    // The chosen day, in local time, goes to the query as eight digits: year, month, day.
    std::tm tm{};
    localtime_r(&dlg.m_tDate, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    m_pModel->QuerySettlement(cur, day);
}

void CTradeBar::OnCfmmcCommand(UINT, std::size_t cur)
{
    // the centre's page opens on the host the settings name: without one the token is not asked for
    if (GetPrivateProfileString("System", "MarginCenterHost", "", m_pModel->TradeIni()).empty()) {
        ShowMessageLine("未设置保证金监控中心地址(MarginCenterHost), 无法打开CFMMC结算单", 0x0000FF);
        return;
    }
    m_pModel->QueryCfmmcToken(cur);
}

void CTradeBar::OnPasswordCommand(UINT id, std::size_t cur)
{
    // Only an account with a CTP session gets the password dialog.
    if (!m_pModel->CtpAccountOf(cur))
        return;
    std::string newPwd;
    CPasswordKeypad keypad;
    CPasswordDlg dlg(m_pModel->PasswordTitle(id, cur), &newPwd, 0, this);
    dlg.m_pKeypad = &keypad;
    bool changed = false;
    // Both the OK and the dialog's own result must hold; a model return of 1 is the case the
    // wrong-old-password box reports.
    if (dlg.DoModal() == IDOK && dlg.m_bResult) {
        changed = m_pModel->ChangePassword(id, cur, dlg.m_strOld, newPwd) != 1;
        if (!changed)
            AfxMessageBox("原交易密码错误, 密码未修改!");
    }
    // a login that waits for the change ends as with Cancel when nothing was changed
    if (!changed)
        m_pModel->PasswordNotChanged(cur);
    // The new password is wiped on every path past the CTP check, whether it was sent or not.
    WipeString(newPwd);
}

void CTradeBar::OnAccountsSaveCommand(UINT, std::size_t)
{
    if (m_pModel->AccountCount() == 0)
        return;
    CTradeConfirmDlg dlg("提示:加密保存,但不保证不被破解", "组号", 1, this);
    // Group numbers 0 to 99 are accepted; a cancel or any other number saves nothing.
    if (dlg.DoModal() != IDOK || dlg.m_nNumber < 0 || dlg.m_nNumber >= 100)
        return;
    m_pModel->SaveAccountsToGroup(static_cast<int>(dlg.m_nNumber));
}

void CTradeBar::OnWeightCommand(UINT, std::size_t cur)
{
    const TRADEACCOUNT a = m_pModel->AccountAt(cur);
    char caption[64];
    std::snprintf(caption, sizeof caption, "帐户%s 权数输入", FieldText(a.szInvestor).c_str());
    CTradeConfirmDlg dlg(caption, "权数:", 0, this);
    dlg.m_bTextMode = true;
    dlg.m_strHint = "提示:可带小数";
    // The box starts at the current weight as trimmed price text, and the model parses whatever
    // text the user leaves in it.
    dlg.m_strText = FormatPriceTrim(a.fWeight);
    if (dlg.DoModal() == IDOK)
        m_pModel->SetWeight(cur, dlg.m_strText);
}

void CTradeBar::OnBankTransferCommand(UINT, std::size_t cur)
{
    const TRADEACCOUNT a = m_pModel->AccountAt(cur);
    ICtpAccountSession* ctp = m_pModel->CtpAccountOf(cur);
    // A set m_pBankDlg means a transfer dialog is already running, so a second one is not stacked
    // on it.
    if (!a.IsCtp() || !ctp || m_pBankDlg)
        return;
    std::vector<BANKACCOUNT> banks = ctp->BankAccounts();
    // the bank list arrives with the login's queries
    const DWORD now = m_pModel->Now();
    const DWORD login = ctp->LoginTime();
    // An empty bank list is refused while the login time is unset or less than 20 has passed since
    // it on the model's clock; after that, an empty list still opens the dialog.
    if (banks.empty() && (login == 0 || now - login < 20)) {
        AfxMessageBox("Velmar交易师还在传送初始化数据, 请在20秒后进行银期转帐!");
        return;
    }
    CBankTransferDlg dlg(*m_pModel, FieldText(a.szInvestor), std::move(banks), this);
    // m_pBankDlg points at this stack dialog only while it runs modal, so BankDialog() reaches it
    // then and is null again after it closes.
    m_pBankDlg = &dlg;
    m_pModel->BankDialogOpened(a.wKey);
    dlg.DoModal();
    m_pModel->BankDialogClosed();
    m_pBankDlg = nullptr;
    FocusVisiblePage();
}

void CTradeBar::OnUsdCommand(UINT, std::size_t cur)
{
    // An empty summary shows nothing.
    const std::string text = m_pModel->UsdSummary(cur);
    if (!text.empty())
        ShowSystemMessage(text, "美元帐户", 19);
}
