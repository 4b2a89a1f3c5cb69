// What the front keeps for the trading desk's account menu: statements of earlier days, a login
// refused until the password changes, US-dollar funds, quote requests, its sessions by user, and a
// restart that keeps the day's books.
#include "sim/ctpfront/CtpFront.h"

#include "sim/ctpfront/FieldText.h"

using simctp::Put;

bool CCtpFront::RefuseForPasswordState(Conn& c, const Account& a, int reqId, const void* row, std::size_t size)
{
    // the error codes a front gives for each state; the link may then only change the password
    static const struct {
        int state, error;
        const char* text;
    } kStates[] = {{1, 131, "CTP:弱密码已过期"}, {2, 140, "CTP:首次登录必须修改密码"}, {4, 141, "CTP:密码已过期"}};
    for (const auto& s : kStates)
        if (a.passwordState & s.state) {
            c.user = a.user;
            c.mustChangePassword = true;
            Error(c, ctpwire::T_OnRspUserLogin, reqId, s.error, s.text, row, size);
            return true;
        }
    return false;
}

std::vector<CThostFtdcSettlementInfoField> CCtpFront::SettlementRows(const Account& a, const std::string& day)
{
    std::vector<std::string> texts;
    if (day.empty() || day == m_strDay) {
        texts = a.settlement;
    } else if (auto it = a.settlementByDay.find(day); it != a.settlementByDay.end()) {
        texts.push_back(it->second);
    }
    std::vector<CThostFtdcSettlementInfoField> rows;
    for (const std::string& text : texts)
        for (std::size_t p = 0; p < text.size(); p += 500) {
            CThostFtdcSettlementInfoField s{};
            Put(s.TradingDay, day.empty() ? m_strDay : day);
            Put(s.InvestorID, a.user);
            s.SequenceNo = static_cast<int>(rows.size()) + 1;
            Put(s.Content, text.substr(p, 500));
            rows.push_back(s);
        }
    return rows;
}

std::vector<std::string> CCtpFront::ForQuotes(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    std::vector<std::string> out;
    for (const auto& [u, instrument] : m_arrForQuote)
        if (u == user)
            out.push_back(instrument);
    return out;
}

int CCtpFront::Sessions(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    int n = 0;
    for (const auto& c : m_arrConn)
        n += c->loggedIn && c->fd >= 0 && c->user == user;
    return n;
}

double CCtpFront::Available(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    Account* a = FindAccount(user);
    return a ? a->available : 0;
}

std::string CCtpFront::FundsPassword(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    Account* a = FindAccount(user);
    return a ? a->fundsPassword : std::string();
}

void CCtpFront::RestartSessions(int firstSession)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    DropLinks();
    m_nSession = firstSession - 1;
    m_nRefsFrom = m_arrOrder.size();
}
