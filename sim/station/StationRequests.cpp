// The station's answers by request type: the login, then a table of exact types, then the rules that
// match a range of types, tried in order.
#include "sim/station/ArbAnswers.h"
#include "sim/station/DealAnswers.h"
#include "sim/station/News.h"
#include "sim/station/Station.h"
#include "sim/station/StationSession.h"
#include "sim/station/TickAnswers.h"
#include "sim/station/TrendMarks.h"
#include "sim/station/Upgrade.h"

#include "comm/BvWire.h"
#include "platform/core/Codec.h"

#include <cstring>

namespace sim {

using namespace bvwire;

void CSimStation::OnPacket(Session* s, const std::string& p)
{
    const WORD t = GetU16(p.data());
    m_aReceived.push_back(t);
    m_aLastPacket[t] = p;
    if (!s->bLoggedIn) {
        OnLogin(s, p);
        return;
    }
    if (p.size() < 8)
        return;
    using Handler = void (CSimStation::*)(Session*, const std::string&);
    struct Entry {
        WORD type;
        Handler fn;
    };
    static const Entry kHandlers[] = {
        {kAlive, &CSimStation::OnAliveRequest},         {0x0101, &CSimStation::OnStockInitRequest},
        {0x0111, &CSimStation::OnStockInitRequest},     {0x8101, &CSimStation::OnFuturesInitRequest},
        {0x0340, &CSimStation::OnSubscriptionRequest},  {0x5000, &CSimStation::OnPanesReleased},
        {0x0001, &CSimStation::OnBigOrderLevel},        {0x0C00, &CSimStation::OnNoticeRequest},
        {0x0300, &CSimStation::OnReportQuoteRequest},   {0x0308, &CSimStation::OnReportQuoteRequest},
        {0x03A0, &CSimStation::OnReportQuoteRequest},   {0x03A8, &CSimStation::OnReportQuoteRequest},
        {0x0310, &CSimStation::OnInsertionRequest},     {0x0311, &CSimStation::OnInsertionRequest},
        {0x0401, &CSimStation::OnStockAnalysisRequest}, {0x0402, &CSimStation::OnStockAnalysisRequest},
        {0x0403, &CSimStation::OnStockAnalysisRequest}, {0x0600, &CSimStation::OnIndexRequest},
        {0x0601, &CSimStation::OnIndexRequest},         {0x0602, &CSimStation::OnIndexRequest},
        {0x0603, &CSimStation::OnIndexRequest},         {0x0700, &CSimStation::OnIndexRequest},
        {0x0D00, &CSimStation::OnIndexRequest},         {0x8913, &CSimStation::OnContractAnalysisRequest},
        {0x0B10, &CSimStation::OnStockInfoRequest},     {0xDFFF, &CSimStation::OnTransferRequest},
    };
    for (const Entry& e : kHandlers)
        if (e.type == t)
            return (this->*e.fn)(s, p);
    // types that share a handler by range or mask; the first rule that matches answers
    struct Rule {
        bool (*matches)(WORD);
        Handler fn;
    };
    static const Rule kRules[] = {
        {&IsArbLegRequest, &CSimStation::OnArbLegRequest},
        {&CDealAnswers::Handles, &CSimStation::OnDealRequest},
        {[](WORD type) { return (type & 0xF800) == 0x7000; }, &CSimStation::OnSortedListRequest},
        {&IsTickOrPastDayRequest, &CSimStation::OnTickOrPastDayRequest},
        {[](WORD type) { return (type & 0x7F00) == 0x0900 && (type & 0xF0) != 0xD0; },
         &CSimStation::OnPlainKLineRequest},
        {[](WORD type) { return (type & 0xFFF0) == 0x0B20; }, &CSimStation::OnInfoMarkRequest},
        {[](WORD type) { return (type & 0xFFF0) == 0x0B30; }, &CSimStation::OnTrendMarkRequest},
        {&CSimNews::Handles, &CSimStation::OnNewsRequest},
        {[](WORD type) { return type <= 0x9000; }, &CSimStation::OnOtherPageRequest},
    };
    for (const Rule& r : kRules)
        if (r.matches(t))
            return (this->*r.fn)(s, p);
}

void CSimStation::OnLogin(Session* s, const std::string& p)
{
    if (GetU16(p.data()) != kLogin || p.size() < kLoginSize) {
        s->sock->abort();
        return;
    }
    std::string user = FieldToUtf8(&p[14], 32);
    std::string pwd = FieldToUtf8(&p[46], 32);
    auto it = m_users.find(user);
    bool ok = it != m_users.end() && it->second.strPassword == pwd;
    std::string a(kLoginAnswerHead, '\0');
    PutU16(&a[0], kLoginAnswer);
    PutU32(&a[8], ok ? 0 : 1);
    PutU16(&a[12], 1);
    PutU32(&a[14], m_cfg.dwServerVersion);
    PutU32(&a[18], m_cfg.dwMinVersion);
    std::string text = ok ? std::string() : Utf8ToGbk("用户名或密码错误!");
    PutU16(&a[22], static_cast<WORD>(text.size()));
    a += text;
    if (ok)
        a += UpgradeDigestTail(m_cfg);
    Send(s, a);
    if (!ok) {
        s->sock->flush();
        s->sock->disconnectFromHost();
        return;
    }
    ++m_nLogins;
    s->bLoggedIn = true;
    s->strUser = user;
    s->bOperator = it->second.bOperator;
}

void CSimStation::OnAliveRequest(Session* s, const std::string&)
{
    ++m_nAlive;
    std::string a(8, '\0');
    PutU16(&a[0], kAliveAnswer);
    Send(s, a);
}

void CSimStation::OnStockInitRequest(Session* s, const std::string& p)
{
    if (m_bAnswerInit)
        Send(s, m_market.BuildStockInit(GetU16(&p[2]), GetU32(&p[4])));
}

void CSimStation::OnFuturesInitRequest(Session* s, const std::string& p)
{
    if (m_bAnswerInit)
        Send(s, m_market.BuildFuturesInit(GetU16(&p[2]), GetU32(&p[4])));
}

// the status bar's three entries and the care list: what the session's pushes carry
void CSimStation::OnSubscriptionRequest(Session* s, const std::string& p)
{
    if (p.size() < 12)
        return;
    const BYTE mask = static_cast<BYTE>(p[8]);
    const int careCount = static_cast<BYTE>(p[9]) - 3;
    const int n = static_cast<SHORT>(GetU16(&p[10]));
    if (n < 0 || 12 + 7 * static_cast<std::size_t>(n) > p.size())
        return;
    // an item as a stock index, or a futures index + 0x100000; -1 unknown
    auto item = [&](int i) {
        const BYTE* e = reinterpret_cast<const BYTE*>(&p[12 + 7 * i]);
        if (e[0] < 48)
            return m_market.FindStock(e);
        LONG idx = static_cast<LONG>(GetU32(e + 1));
        return idx >= 0 && idx < static_cast<LONG>(m_market.Contracts().size()) ? 0x100000 + idx : -1;
    };
    int next = 0;
    for (int k = 0; k < 3 && next < n; ++k)
        if (mask & (1u << k))
            s->aStatus[k] = item(next++);
    // the care list travels whole behind the changed entries; a request without it keeps it
    if (n - next == careCount && careCount >= 0) {
        s->careStocks.clear();
        s->careContracts.clear();
        for (int i = next; i < n; ++i) {
            int v = item(i);
            if (v >= 0x100000)
                s->careContracts.insert(v - 0x100000);
            else if (v >= 0)
                s->careStocks.insert(v);
        }
    }
    s->stocks = s->careStocks;
    s->contracts = s->careContracts;
    s->stocks.insert(s->pageStocks.begin(), s->pageStocks.end());
    s->contracts.insert(s->pageContracts.begin(), s->pageContracts.end());
    for (int v : s->aStatus) {
        if (v >= 0x100000)
            s->contracts.insert(v - 0x100000);
        else if (v >= 0)
            s->stocks.insert(v);
    }
    ++m_nSubscriptions;
}

// panes the client closed: their codes, or 333 with no codes when the whole screen went
void CSimStation::OnPanesReleased(Session*, const std::string& p)
{
    if (p.size() < 12)
        return;
    const std::size_t n = GetU16(&p[10]);
    if (GetU16(&p[8]) == 333 && n == 0) {
        m_aReleasedPanes.push_back(333);
        return;
    }
    for (std::size_t i = 0; i < n && 12 + 2 * (i + 1) <= p.size(); ++i)
        m_aReleasedPanes.push_back(GetU16(&p[12 + 2 * i]));
}

// the big-order level the client's big-order sums follow; no answer
void CSimStation::OnBigOrderLevel(Session* s, const std::string& p)
{
    if (p.size() >= 19 && static_cast<BYTE>(p[10]) == 1)
        s->bigDeals.nLevel = m_nBigOrderLevel = static_cast<BYTE>(p[13]);
}

// a notice is broadcast only for a session whose user the station knows as operator
void CSimStation::OnNoticeRequest(Session* s, const std::string& p)
{
    if (!s->bOperator || p.size() < 13)
        return;
    std::size_t len1 = GetU16(&p[10]);
    if (12 + len1 > p.size())
        return;
    std::string text = GbkToUtf8(std::string_view(p).substr(12, len1));
    m_aNotices.push_back(text);
    SendServerText(text);
}

// the insertion is echoed as asked: position code and row at 8..11, the security after
void CSimStation::OnInsertionRequest(Session* s, const std::string& p)
{
    if (p.size() >= 19)
        Send(s, p.substr(0, 19));
}

void CSimStation::OnStockAnalysisRequest(Session* s, const std::string& p)
{
    SubscribeAsked(s, p);
    OnMinuteRequest(s, p);
    SendAskedRecord(s, p);
}

void CSimStation::OnContractAnalysisRequest(Session* s, const std::string& p)
{
    SubscribeAsked(s, p);
    // the stock analysis page's 18-byte form; the chart's 21-byte K-line request is answered as
    // K-lines, with the same tail
    if (p.size() < 21)
        OnMinuteTickRequest(s, p);
    else
        OnKLineRequest(s, p);
    SendAskedRecord(s, p);
}

void CSimStation::OnTransferRequest(Session* s, const std::string& p) { SendTransfer(s->sock, p); }

void CSimStation::OnDealRequest(Session* s, const std::string& p)
{
    const WORD t = GetU16(p.data());
    if (t == 0x0201 || t == 0x0202)
        SubscribeAsked(s, p);
    std::vector<int> ranked;
    for (const std::string& a : CDealAnswers(m_market).Answer(p, s->bigDeals, &ranked))
        Send(s, a);
    s->pageStocks.insert(ranked.begin(), ranked.end());
    s->stocks.insert(ranked.begin(), ranked.end());
}

// a request that names nothing the station knows gets the echo the other page requests get
void CSimStation::OnTickOrPastDayRequest(Session* s, const std::string& p)
{
    std::string a = AnswerTickOrPastDay(m_market, p);
    if (a.empty()) {
        OnOtherPageRequest(s, p);
        return;
    }
    SubscribeAsked(s, p);
    Send(s, a);
}

void CSimStation::OnPlainKLineRequest(Session* s, const std::string& p)
{
    SubscribeAsked(s, p);
    OnKLineRequest(s, p);
    SendAskedRecord(s, p);
}

void CSimStation::OnTrendMarkRequest(Session* s, const std::string& p)
{
    if (std::string a = BuildTrendMarkAnswer(p, m_market); !a.empty())
        Send(s, a);
}

void CSimStation::OnNewsRequest(Session* s, const std::string& p)
{
    if (std::string a = m_news.Answer(p); !a.empty())
        Send(s, a);
}

// page requests: a small answer that echoes the header, so answers find their requester
void CSimStation::OnOtherPageRequest(Session* s, const std::string& p)
{
    std::string a(16, '\0');
    PutU16(&a[0], GetU16(p.data()));
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    if (p.size() >= 10)
        std::memcpy(&a[8], &p[8], 2);
    Send(s, a);
}

} // namespace sim
