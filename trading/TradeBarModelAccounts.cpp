// The account menu of the funds list: logouts, statements, passwords, the group file, the weight
// and the US-dollar summary. Every change of the account table here runs on the window thread.
#include "market/Utils.h"
#include "platform/core/Codec.h"
#include "trading/GatewayPackets.h"
#include "trading/TradeBarModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool CTradeBarModel::MenuAccountValid(std::size_t index)
{
    return index < AccountCount() && AccountAt(index).bBroker < m_login.m_arrBroker.size();
}

void CTradeBarModel::LogoutAccounts(const std::vector<WORD>& keys)
{
    if (keys.empty())
        return;
    // the links end first: a CTP session at once, a gateway account is told it leaves
    for (std::size_t i = AccountCount(); i-- > 0;) {
        const TRADEACCOUNT a = AccountAt(i);
        const WORD id = a.wKey;
        if (std::find(keys.begin(), keys.end(), id) == keys.end() || !MenuAccountValid(i))
            continue;
        ITradeSession* s = SessionOf(i);
        if (!s)
            continue;
        if (ICtpAccountSession* ctp = s->CtpAccount()) {
            ctp->MarkClosing();
            m_desk.Drop(i);
            continue;
        }
        auto* gc = dynamic_cast<CGatewayConn*>(s);
        if (!gc)
            continue;
        if (m_core.CheckLink(static_cast<WORD>(i)) == 0) {
            const WORD serial = m_core.GetTradeSerial();
            m_core.SetTradeSerial(static_cast<WORD>(serial + 1));
            const auto p = gw::BuildRequest16(0x3F00, serial, a.wSlot, a.wId);
            gc->Send(p.data(), static_cast<int>(p.size()));
            gc->FlushSendQueue();
        }
        // the link is kept until its packet is out
        m_desk.Leave(i, *gc, Now() + 1);
    }
    // then the records leave, last to first
    bool removed = false;
    std::vector<std::pair<WORD, std::string>> left;
    for (std::size_t i = AccountCount(); i-- > 0;) {
        const WORD id = AccountAt(i).wKey;
        if (std::find(keys.begin(), keys.end(), id) != keys.end() && MenuAccountValid(i)) {
            left.emplace_back(id, FieldText(AccountAt(i).szInvestor));
            RemoveAccount(i);
            removed = true;
        }
    }
    // what the message line said (a login's success above all) no longer holds
    if (removed)
        m_view.ShowMessageLine("", 0);
    // the account's trigger and stop orders keep its key and wait for it to log in again; those
    // that fired already have their orders at the front and pause nothing
    for (const auto& [key, investor] : left) {
        std::size_t waiting = 0;
        {
            auto tOrd = m_core.ReadOrders();
            const auto& t = tOrd->m_arrTrigger;
            for (std::size_t k = 0; k < t.GetSize(); ++k)
                waiting += t[k].o.acc.wId == key && t[k].IsWatching();
        }
        if (waiting)
            ShowTradeMessage("帐户" + investor + "已退出, 其" + std::to_string(waiting) +
                             "个条件单和止损单暂停, 再次登录后继续");
    }
    m_core.PostTableChange(TN_FUNDS);
}

void CTradeBarModel::LogoutCurrent()
{
    const std::size_t cur = CurrentAccount();
    if (AccountCount() == 0 || !MenuAccountValid(cur))
        return;
    const WORD id = AccountAt(cur).wKey;
    LogoutAccounts({id});
}

void CTradeBarModel::LogoutGroup()
{
    const std::size_t cur = CurrentAccount();
    if (AccountCount() == 0 || !MenuAccountValid(cur))
        return;
    const SHORT group = AccountAt(cur).nGroup;
    if (group == 0)
        return;
    std::vector<WORD> ids;
    for (std::size_t i = 0; i < AccountCount(); ++i) {
        const TRADEACCOUNT a = AccountAt(i);
        const WORD id = a.wKey;
        if (a.nGroup == group)
            ids.push_back(id);
    }
    LogoutAccounts(ids);
}

void CTradeBarModel::LogoutAll()
{
    std::vector<WORD> ids;
    for (std::size_t i = 0; i < AccountCount(); ++i) {
        const WORD id = AccountAt(i).wKey;
        ids.push_back(id);
    }
    LogoutAccounts(ids);
}

bool CTradeBarModel::QuerySettlement(std::size_t index, const std::string& day)
{
    ICtpAccountSession* ctp = MenuAccountValid(index) ? CtpAccountOf(index) : nullptr;
    if (!ctp || !ctp->LoggedInBefore())
        return false;
    // "M": the latest statement, shown rather than confirmed
    ctp->QuerySettlement(day.empty() ? "M" : day);
    return true;
}

bool CTradeBarModel::QueryCfmmcToken(std::size_t index)
{
    ICtpAccountSession* ctp = MenuAccountValid(index) ? CtpAccountOf(index) : nullptr;
    return ctp && ctp->QueryCfmmcToken() == 0;
}

std::string CTradeBarModel::PasswordTitle(UINT cmd, std::size_t index)
{
    std::string title = cmd == ID_PASSWORD_TRADE   ? "修改交易密码"
                        : cmd == ID_PASSWORD_FUNDS ? "修改资金密码"
                                                   : "修改美元资金密码";
    ICtpAccountSession* ctp = MenuAccountValid(index) ? CtpAccountOf(index) : nullptr;
    switch (ctp ? ctp->LoginFlags() & 0x0F : 0) {
    case 1:
        title += " CTP:弱密码过期，请修改密码后重新登录";
        break;
    case 2:
        title += " CTP:首次登陆，请修改密码后重新登录";
        break;
    case 4:
        title += " CTP:密码过期，请修改密码后重新登录";
        break;
    default:
        break;
    }
    return title;
}

int CTradeBarModel::ChangePassword(UINT cmd, std::size_t index, const std::string& oldPwd, const std::string& newPwd)
{
    ICtpAccountSession* ctp = MenuAccountValid(index) ? CtpAccountOf(index) : nullptr;
    if (!ctp)
        return -1;
    if (cmd != ID_PASSWORD_TRADE) {
        ctp->ChangeFundsPassword(oldPwd, newPwd, cmd == ID_PASSWORD_USD);
        return 0;
    }
    // the login password is the one the account logged in with: a wrong old one goes nowhere
    TRADEACCOUNT a = AccountAt(index);
    std::string stored = FieldText(a.szPassword);
    std::memset(a.szPassword, 0, sizeof a.szPassword);
    const bool same = stored == oldPwd;
    if (same)
        ctp->ChangeLoginPassword(stored, newPwd);
    std::fill(stored.begin(), stored.end(), '\0');
    return same ? 0 : 1;
}

void CTradeBarModel::PasswordNotChanged(std::size_t index)
{
    ICtpAccountSession* ctp = MenuAccountValid(index) ? CtpAccountOf(index) : nullptr;
    if (!ctp || (ctp->LoginFlags() & 0x0F) == 0)
        return;
    ctp->SetErrorMessage(Utf8ToGbk("未修改密码"));
    OnAccountLoginFailed(index, false);
}

void CTradeBarModel::OnNotifyChangePassword(WPARAM, LPARAM arg, const std::string&)
{
    const long ai = FindAccountBySession(arg);
    if (ai >= 0)
        m_view.AccountCommand(ID_PASSWORD_TRADE, static_cast<std::size_t>(ai));
}

bool CTradeBarModel::SaveAccountsToGroup(int n)
{
    if (n < 0 || n >= 100 || AccountCount() == 0)
        return false;
    // every account goes into the file; with n > 0 the accounts keep n as their group
    std::vector<SHORT> groups;
    for (std::size_t i = 0, count = AccountCount(); i < count; ++i) {
        const CTradeBook::ACCOUNTDONE done = m_core.Book().SetGroup(i, static_cast<SHORT>(n));
        const SHORT group = done.before.nGroup; // a packed field: copied, never bound by reference
        if (done.Found())
            groups.push_back(group);
    }
    const bool ok = SaveGroupFile(n);
    if (n == 0)
        for (std::size_t i = 0; i < groups.size(); ++i)
            m_core.Book().SetGroup(i, groups[i]);
    if (n > 0)
        m_core.PostTableChange(TN_FUNDS);
    return ok;
}

bool CTradeBarModel::SetWeight(std::size_t index, const std::string& text)
{
    if (!MenuAccountValid(index))
        return false;
    const float w = static_cast<float>(std::atof(text.c_str()));
    if (!m_core.Book().SetWeight(index, w).bChanged)
        return false;
    m_core.PostTableChange(TN_FUNDS);
    return true;
}

std::string CTradeBarModel::UsdSummary(std::size_t index)
{
    if (!MenuAccountValid(index) || !CtpAccountOf(index))
        return {};
    const TRADEACCOUNT a = AccountAt(index);
    // as the session stores them: previous deposit, deposits, withdrawals, available, withdrawable,
    // previous pledged in, previous pledged out, pledged in, pledged out, pledge balance, pledgeable
    double u[11];
    std::memcpy(u, a.adUsd, sizeof u); // the packed record's doubles are not aligned
    if (!(u[0] || u[1] || u[2] || u[3] || u[6] || u[8] || u[9] || u[10]))
        return {};
    char text[1400];
    std::snprintf(text, sizeof text,
                  "\t\t\t\t\t\t美元帐户  币种：美元\r\n%s\r\n\r\n"
                  "上次存款    \t\t%16.2f\r\n\r\n"
                  "上次货币质出\t\t%16.2f\t\t\t货币质出    \t\t%16.2f\r\n\r\n"
                  "今日入金    \t\t%16.2f\t\t\t今日出金    \t\t%16.2f\r\n\r\n"
                  "可用资金    \t\t%16.2f\t\t\t可取资金    \t\t%16.2f\r\n\r\n"
                  "上次货币质入\t\t%16.2f\t\t\t货币质入    \t\t%16.2f\r\n\r\n"
                  "货币质押余额\t\t%16.2f\t\t\t可质押货币额\t\t%16.2f\r\n\r\n",
                  std::string(100, '-').c_str(), u[0], u[6], u[8], u[1], u[2], u[3], u[4], u[5], u[7], u[9], u[10]);
    return text;
}

void CTradeBarModel::SettleStoredOrders(std::size_t i)
{
    ITradeSession* s = SessionOf(i);
    if (!s)
        return;
    if (ICtpAccountSession* ctp = s->CtpAccount())
        ctp->SettleStoredOrders();
    else if (s->GetKind() == ITradeSession::Kind::Gateway)
        m_gw.OnLinkClosed(WORD(AccountAt(i).wKey));
}
