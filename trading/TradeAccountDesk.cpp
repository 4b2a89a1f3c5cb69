/*
 * Owns the trade accounts' sessions and tells the engine's account table which one each account
 * uses. ConnectAccount builds a CTP login or a gateway link. ConnectCtp and ConnectGateway move
 * ownership into m_arrOwned and then hand the engine a raw pointer. Drop and Leave take the
 * pointer away from the engine first, then move the session to m_arrRetired or m_arrLeaving, which
 * OnSecond empties. m_strTradeIni is set by ConnectAccount and read by Drop to save a CTP
 * session's order reference and trading day.
 */
#include "trading/TradeAccountDesk.h"
#include "trading/GatewayConn.h"
#include "trading/GroupAccounts.h"
#include "trading/TradeCore.h"
#include "trading/TradeLogin.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

std::string Native(std::string s)
{
    // "a\b\" becomes "a/b/".
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A text as one file-name part: letters and digits stay, every other byte is written "%hh", so no
// name climbs out of its folder or names another ("/", "\\" and "." are all encoded).
std::string FileNamePart(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        // The c < 0x80 test keeps only ASCII letters and digits whatever the locale; "88/01"
        // becomes "88%2F01". hex holds '%', two digits and the terminator.
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The CTP flow folder of an account: a remembered account's number; an account without one is named
// by its broker and investor, which stay the same from run to run, so the streams a session resumes
// are always its own.
std::string FlowFolder(const TRADEACCOUNT& a, const std::string& brokerId)
{
    // An account numbered 12 gives "12/"; broker "B1" with investor "X2" gives "B1_X2/".
    if (a.wId != 0)
        return std::to_string(a.wId) + "/";
    return FileNamePart(brokerId) + "_" + FileNamePart(FieldText(a.szInvestor)) + "/";
}

} // namespace

ITradeSession* CTradeAccountDesk::SessionOf(std::size_t i)
{
    auto tAcc = m_core.ReadAccounts();
    return tAcc->m_arrAccount.Session(i);
}

ITradeSession* CTradeAccountDesk::CtpSessionOf(std::size_t i)
{
    ITradeSession* s = SessionOf(i);
    // A gateway account's session gives null here.
    return s && s->GetKind() == ITradeSession::Kind::Ctp ? s : nullptr;
}

ICtpAccountSession* CTradeAccountDesk::CtpAccountOf(std::size_t i)
{
    ITradeSession* s = SessionOf(i);
    return s ? s->CtpAccount() : nullptr;
}

long CTradeAccountDesk::FindAccountBySession(LPARAM token)
{
    auto tAcc = m_core.ReadAccounts();
    auto& a = tAcc->m_arrAccount;
    // This is a linear scan; a token whose session was dropped matches nothing and gives -1.
    for (std::size_t i = 0; i < a.GetSize(); ++i) {
        ICtpAccountSession* ctp = a.Session(i) ? a.Session(i)->CtpAccount() : nullptr;
        if (ctp && static_cast<LPARAM>(ctp->SessionToken()) == token)
            return static_cast<long>(i);
    }
    return -1;
}

void CTradeAccountDesk::ConnectCtp(std::size_t i, const CTPLOGIN& login, const TRADEACCOUNT& account, CCtpRows& rows)
{
    std::unique_ptr<ITradeSession> t = m_sessions.MakeCtpSession(login, account, rows);
    ITradeSession* s = t.get();
    // Ownership is stored before the engine gets the pointer. Moving the unique_ptr does not move
    // the session, so the pointer stays valid.
    m_arrOwned.push_back(std::move(t));
    m_core.SetAccountSession(i, s);
}

CGatewayConn& CTradeAccountDesk::ConnectGateway(std::size_t i, std::unique_ptr<CGatewayConn> link)
{
    CGatewayConn* raw = link.get();
    m_arrOwned.push_back(std::move(link));
    m_core.SetAccountSession(i, raw);
    return *raw;
}

std::unique_ptr<ITradeSession> CTradeAccountDesk::Release(const ITradeSession* s)
{
    // Sessions are matched by address; a session the desk does not own gives null, and nothing
    // changes.
    for (auto it = m_arrOwned.begin(); it != m_arrOwned.end(); ++it)
        if (it->get() == s) {
            std::unique_ptr<ITradeSession> p = std::move(*it);
            m_arrOwned.erase(it);
            return p;
        }
    return nullptr;
}

namespace {
// The saved state's key of an account: its investor and broker index.
std::string AccountStateKey(const TRADEACCOUNT& a) { return FieldText(a.szInvestor) + "_" + std::to_string(a.bBroker); }
} // namespace

void CTradeAccountDesk::Drop(std::size_t i)
{
    // SetAccountSession returns the session it replaces; when the account had none, there is
    // nothing to save or retire.
    ITradeSession* s = m_core.SetAccountSession(i, nullptr);
    if (!s)
        return;
    if (ICtpAccountSession* ctp = s->CtpAccount(); ctp && !m_strTradeIni.empty()) {
        const LONG ref = ctp->OrderRefToKeep();
        const int day = ctp->TradingDay();
        // The state is saved only when both values are positive and a trade settings file is
        // known. A reference of 26 on day 7 is stored as "1a 7".
        if (ref > 0 && day > 0) {
            char value[32];
            std::snprintf(value, sizeof value, "%x %d", static_cast<unsigned>(ref), day);
            WritePrivateProfileString("AccountState", AccountStateKey(m_core.AccountAt(i)), value, m_strTradeIni);
        }
    }
    if (auto* gc = dynamic_cast<CGatewayConn*>(s)) {
        gc->m_bRetired = 1;
        gc->m_wAccountId = 0xFFFF;
        // Reset runs while the link is still owned; deletion waits until m_arrRetired is cleared.
        gc->Reset();
    }
    // deleted at the next timer tick, never inside the call that reported it
    if (auto p = Release(s))
        m_arrRetired.push_back(std::move(p));
}

void CTradeAccountDesk::Leave(std::size_t i, CGatewayConn& link, DWORD closeAt)
{
    // nothing the link brings reaches an account now
    link.m_bRetired = 1;
    link.m_wAccountId = 0xFFFF;
    m_core.SetAccountSession(i, nullptr);
    if (auto p = Release(&link))
        m_arrLeaving.emplace_back(std::move(p), closeAt);
}

void CTradeAccountDesk::OnSecond(DWORD now)
{
    m_arrRetired.clear();
    // A link with closeAt 100 is deleted at the first tick with now ≥ 100.
    std::erase_if(m_arrLeaving, [now](const auto& l) { return now >= l.second; });
}

void CTradeAccountDesk::CloseLeft()
{
    m_arrRetired.clear();
    m_arrLeaving.clear();
}

void CTradeAccountDesk::CloseAll()
{
    // sessions go before the tables their callbacks write
    for (std::size_t i = 0, n = m_core.ReadAccounts()->m_arrAccount.GetSize(); i < n; ++i)
        m_core.SetAccountSession(i, nullptr);
    // The engine already holds no pointers here, so deleting the sessions leaves nothing dangling.
    m_arrOwned.clear();
    CloseLeft();
}

std::vector<std::string> CTradeAccountDesk::StationFronts(const TRADESTATION& s, const std::string& tradeIni)
{
    std::vector<std::string> out;
    for (const std::string& line : GetPrivateProfileSection(s.Name(), tradeIni)) {
        std::size_t eq = line.find('=');
        // "f1=abc" gives "abc", a line without '=' is kept whole, and empty values are skipped.
        std::string v = eq == std::string::npos ? line : line.substr(eq + 1);
        if (!v.empty())
            out.push_back(v);
    }
    return out;
}

void CTradeAccountDesk::ConnectAccount(std::size_t i, const ACCOUNTLOGINSETUP& setup)
{
    TRADEACCOUNT a = m_core.AccountAt(i);
    // On a bad station the method returns before the settings file changes or the old session is
    // dropped.
    if (a.nStation < 0 || static_cast<std::size_t>(a.nStation) >= setup.pTables->m_arrStation.size())
        return;
    const TRADESTATION& st = setup.pTables->m_arrStation[static_cast<std::size_t>(a.nStation)];
    // The settings file is set before Drop, so the old session's order reference and day go into
    // this file and are read back just below.
    m_strTradeIni = setup.strTradeIni;
    Drop(i);
    if (a.IsCtp()) {
        CTPLOGIN l;
        std::string state = GetPrivateProfileString("AccountState", AccountStateKey(a), "", setup.strTradeIni);
        unsigned ref = 0;
        int day = 0;
        // Malformed or missing state leaves the saved reference and day unset.
        if (!state.empty() && std::sscanf(state.c_str(), "%x%d", &ref, &day) == 2) {
            m_core.Book().SetTradingDay(i, static_cast<DWORD>(day));
            // the session compares the saved day with its login's: it is given the record as it now is
            a.dwTradingDay = static_cast<DWORD>(day);
            l.nSavedOrderRef = static_cast<LONG>(ref);
        }
        l.arrFront = StationFronts(st, setup.strTradeIni);
        // With a broker index past the table, the broker ID and auth code stay empty, and so does
        // the broker part of the flow folder.
        if (a.bBroker < setup.pTables->m_arrBroker.size()) {
            l.strBrokerID = FieldText(setup.pTables->m_arrBroker[a.bBroker].szBrokerId);
            l.strAuthCode = FieldText(setup.pTables->m_arrBroker[a.bBroker].szAuthCode);
        }
        l.strFlowDir = Native(setup.strTradeDir2) + FlowFolder(a, l.strBrokerID);
        MakeOwnerOnlyDir(l.strFlowDir);
        l.bClearFlow = setup.bClearFlow;
        l.bGroupImported = setup.bGroupImported;
        ProxySet p = setup.fnProxy();
        // Types 1 and 2 go to the session as they are; 0 means no proxy; 3 and above only produce
        // the message.
        if (p.nUsed == 1 || p.nUsed == 2) {
            l.nProxyType = p.nUsed;
            l.strProxyHost = p.strAddress;
            l.nProxyPort = p.nPort;
            l.strProxyUser = p.strId;
            l.strProxyPassword = p.strPwd;
        } else if (p.nUsed >= 3) {
            // the trader library goes through SOCKS only: the user learns this account goes around the proxy
            setup.fnMessage("CTP帐户" + FieldText(a.szInvestor) + "不支持HTTP代理, 直接连接交易前置");
        }
        ConnectCtp(i, l, a, *setup.pRows);
        // The copies of the proxy password and account password are wiped once the session has
        // been made from them.
        WipeString(l.strProxyPassword);
        std::memset(a.szPassword, 0, sizeof a.szPassword);
        return;
    }
    auto c = std::make_unique<CGatewayConn>();
    c->m_pOwner = setup.pOwner;
    c->m_wStation = static_cast<WORD>(a.nStation);
    c->m_strText1 = FieldText(st.szText1);
    c->m_strText2 = FieldText(st.szText2);
    c->m_bAcct1 = a.bBroker;
    c->m_bAcct2 = 0;
    c->m_wHint = a.wSlot;
    c->m_wAccountId = a.wKey;
    c->m_fnNow = setup.fnNow;
    std::memcpy(c->m_abEnvelopeKey, setup.abEnvelopeKey, sizeof setup.abEnvelopeKey);
    c->m_timeouts = setup.timeouts;
    ProxySet p = setup.fnProxy();
    if (p.nUsed > 0)
        c->m_proxy = gw::ProxySettings{p.nUsed >= 3 ? gw::kProxyHttp : p.nUsed, p.strAddress,
                                       static_cast<uint16_t>(p.nPort), p.strId, p.strPwd};
    CGatewayConn& link = ConnectGateway(i, std::move(c));
    std::memset(a.szPassword, 0, sizeof a.szPassword);
    // The link is given to the account before Connect is called.
    link.Connect(FieldText(st.szAddress), static_cast<uint16_t>(st.dwPort));
}
