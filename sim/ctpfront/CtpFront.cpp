/*
 * Runs a simulated futures trading front on loopback. An accept thread starts one thread per
 * client link, and each of those reads frames and handles requests under the shared recursive
 * mutex m_mtx. A watch thread sends heartbeats, drops silent clients and matches working orders
 * whenever the followed live market moves. Fills go through FillLocked, which updates the order,
 * records a trade, pushes both onto the user's private stream and moves the account's position and
 * funds. Each socket write shown here takes the link's mtxSend and checks fd first, and Stop ends
 * the threads and closes every link.
 */
#include "sim/ctpfront/CtpFront.h"
#include "platform/core/Clock.h"

#include "platform/core/Codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "sim/ctpfront/FieldText.h"

using namespace ctpwire;

namespace {
using simctp::Get;
using simctp::Put;
CThostFtdcRspInfoField Info(int id, const char* msg)
{
    // The message is converted to GBK, and snprintf cuts it to the size of ErrorMsg.
    CThostFtdcRspInfoField i{};
    i.ErrorID = id;
    std::snprintf(i.ErrorMsg, sizeof i.ErrorMsg, "%s", Utf8ToGbk(msg).c_str());
    return i;
}
std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CCtpFront::CCtpFront() = default;
CCtpFront::~CCtpFront() { Stop(); }

int CCtpFront::Start(int port)
{
    m_fdListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fdListen < 0)
        return -1;
    int one = 1;
    ::setsockopt(m_fdListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof a;
    // With port 0 the kernel chooses the port, and getsockname reads it back into a so that the
    // real port can be returned.
    if (::bind(m_fdListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fdListen, 16) != 0 ||
        ::getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(m_fdListen);
        m_fdListen = -1;
        return -1;
    }
    m_nPort = ntohs(a.sin_port);
    m_bStop = false;
    m_thAccept = std::thread([this] { AcceptLoop(); });
    m_thWatch = std::thread([this] { WatchLoop(); });
    return m_nPort;
}

void CCtpFront::Stop()
{
    // exchange makes a second Stop, including the one in the destructor, return at once.
    if (m_bStop.exchange(true))
        return;
    // The accept and watch threads are joined before the listening socket closes and the links
    // drop, so no new link can appear after DropLinks has run.
    if (m_thAccept.joinable())
        m_thAccept.join();
    if (m_thWatch.joinable())
        m_thWatch.join();
    if (m_fdListen >= 0)
        ::close(m_fdListen);
    m_fdListen = -1;
    // Shutting each socket down makes ReadFrame fail in its ConnLoop, so the link threads joined
    // below can finish.
    DropLinks();
    std::vector<std::thread> th;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        th.swap(m_arrThreads);
    }
    for (auto& t : th)
        t.join();
}

void CCtpFront::AcceptLoop()
{
    while (!m_bStop) {
        pollfd p{m_fdListen, POLLIN, 0};
        // The 50 ms poll time-out lets the loop see m_bStop without waiting for a client.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->heardMs = SteadyMs();
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        // The session number is taken under m_mtx, so each link gets a distinct value.
        c->sessionId = ++m_nSession;
        m_arrConn.push_back(c);
        m_arrThreads.emplace_back([this, c] { ConnLoop(c); });
    }
}

void CCtpFront::ConnLoop(std::shared_ptr<Conn> c)
{
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        // The hello is sent under m_mtx so the flow-control values in m_hello are read whole.
        Reply(*c, T_FRONTHELLO, 0, true, nullptr, &m_hello, sizeof m_hello);
    }
    Frame f;
    c->heardMs = SteadyMs();
    while (!m_bStop && ReadFrame(c->fd, f)) {
        c->heardMs = SteadyMs();
        // Heartbeats only refresh heardMs and are neither recorded in m_arrRequests nor handled.
        if (f.h.type == T_HEARTBEAT)
            continue;
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        m_arrRequests.push_back(f.h.type);
        // A lost order is still recorded as a request but is never booked or answered.
        if (m_bLoseOrders && f.h.type == T_ReqOrderInsert)
            continue;
        if (m_bHoldPositions && f.h.type == T_ReqQryInvestorPosition) {
            // The link is held through a weak_ptr, so a link that has closed is skipped when the
            // held queries are answered.
            m_arrHeld.emplace_back(c, f);
            continue;
        }
        Handle(*c, f);
    }
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    {
        // fd becomes -1 under mtxSend, so any later Reply, Publish or heartbeat on this link skips
        // the write instead of using a closed descriptor.
        std::lock_guard<std::mutex> ls(c->mtxSend);
        ::close(c->fd);
        c->fd = -1;
    }
    m_arrConn.erase(std::remove(m_arrConn.begin(), m_arrConn.end(), c), m_arrConn.end());
}

void CCtpFront::DropLinks()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    for (auto& c : m_arrConn) {
        std::lock_guard<std::mutex> ls(c->mtxSend);
        if (c->fd >= 0)
            ::shutdown(c->fd, SHUT_RDWR);
        c->loggedIn = false;
    }
}

void CCtpFront::Reply(Conn& c, uint16_t type, int reqId, bool last, const CThostFtdcRspInfoField* info, const void* row,
                      std::size_t size)
{
    // The frame is encoded before the send lock is taken, and last sets F_LAST on it.
    std::string fr = Encode(type, reqId, last ? F_LAST : 0, 0, info, row, size);
    std::lock_guard<std::mutex> ls(c.mtxSend);
    if (c.fd >= 0)
        SendAll(c.fd, fr);
}

void CCtpFront::Error(Conn& c, uint16_t type, int reqId, int id, const char* msg, const void* row, std::size_t size)
{
    CThostFtdcRspInfoField i = Info(id, msg);
    Reply(c, type, reqId, true, &i, row, size);
}

void CCtpFront::Publish(const std::string& user, uint16_t type, const void* row, std::size_t size)
{
    // Publish reads m_mapStream and m_arrConn without locking, so it relies on its caller holding
    // m_mtx, as FillLocked's callers do. Each frame's sequence is the stream length plus one, so a
    // user's first frame is 1, and it reaches only links logged in as that user.
    auto& stream = m_mapStream[user];
    std::string fr = Encode(type, 0, F_LAST, static_cast<uint32_t>(stream.size() + 1), nullptr, row, size);
    stream.push_back(fr);
    for (auto& c : m_arrConn) {
        if (!c->loggedIn || c->user != user)
            continue;
        std::lock_guard<std::mutex> ls(c->mtxSend);
        if (c->fd >= 0)
            SendAll(c->fd, fr);
    }
}

CCtpFront::Account* CCtpFront::FindAccount(const std::string& user)
{
    auto it = m_mapAccount.find(user);
    return it == m_mapAccount.end() ? nullptr : &it->second;
}

void CCtpFront::StampTimes(char* date, char* time)
{
    // The date comes from the configured trading day, not from the clock; the time is local clock
    // time. Both buffers take 8 characters and a NUL.
    std::time_t t = ClockNow();
    std::tm tm{};
    localtime_r(&t, &tm);
    if (date)
        std::snprintf(date, 9, "%s", m_strDay.c_str());
    if (time)
        std::strftime(time, 9, "%H:%M:%S", &tm);
}

// ---- set-up and actions ----

void CCtpFront::AddAccount(const Account& a)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    Account& r = m_mapAccount[a.user] = a;
    // An account added without a funds password uses its login password for both.
    if (r.fundsPassword.empty())
        r.fundsPassword = r.password;
}
void CCtpFront::AddInstrument(const std::string& id, const Instrument& ins)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_mapInstrument[id] = ins;
}
void CCtpFront::SetTradingDay(const std::string& d)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_strDay = d;
}
void CCtpFront::SetFlowControl(int qps, int outstanding)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_hello.nQueriesPerSecond = qps;
    m_hello.nMaxOutstanding = outstanding;
}
void CCtpFront::SetReplayAll(bool b)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_bReplayAll = b;
}
void CCtpFront::SetLoseOrders(bool b)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_bLoseOrders = b;
}
void CCtpFront::SetHoldPositions(bool b)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_bHoldPositions = b;
    if (b)
        return;
    // Turning holding off answers each held query in arrival order against the books as they stand
    // now.
    for (auto& [link, f] : m_arrHeld)
        if (std::shared_ptr<Conn> c = link.lock())
            Handle(*c, f);
    m_arrHeld.clear();
}
void CCtpFront::SetNotice(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_strNotice = text;
}
void CCtpFront::SetLoginError(const std::string& user, int id, const std::string& msg)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    if (Account* a = FindAccount(user)) {
        a->loginError = id;
        a->loginErrorMsg = msg;
    }
}
std::string CCtpFront::Password(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    Account* a = FindAccount(user);
    return a ? a->password : std::string();
}
std::string CCtpFront::ConfirmedDay(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    Account* a = FindAccount(user);
    return a ? a->confirmedDay : std::string();
}
int CCtpFront::LinkCount()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    return static_cast<int>(m_arrConn.size());
}
int CCtpFront::LoginCount(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    return m_mapLogins[user];
}
std::vector<uint16_t> CCtpFront::Requests()
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    return m_arrRequests;
}

std::vector<CThostFtdcOrderField> CCtpFront::Orders(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    std::vector<CThostFtdcOrderField> out;
    for (const Order& o : m_arrOrder)
        if (o.user == user)
            out.push_back(o.f);
    return out;
}
std::vector<CThostFtdcInvestorPositionField> CCtpFront::Positions(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    Account* a = FindAccount(user);
    return a ? a->positions : std::vector<CThostFtdcInvestorPositionField>{};
}
std::vector<CThostFtdcTradeField> CCtpFront::Trades(const std::string& user)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    std::vector<CThostFtdcTradeField> out;
    for (const CThostFtdcTradeField& t : m_arrTrade)
        if (Get(t.InvestorID) == user)
            out.push_back(t);
    return out;
}

void CCtpFront::FollowMarket(std::shared_ptr<const sim::CLiveMarket> market)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    m_pLive = std::move(market);
    m_nMovesSeen = 0;
}

void CCtpFront::FollowNamedMarket(const std::string& shmName)
{
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        m_strMarketName = shmName;
    }
    m_nLookedMs = 0; // look at once
}

void CCtpFront::LookForNamedMarket()
{
    const std::int64_t now = SteadyMs();
    // The shared-memory table is checked at most once every 200 ms.
    if (now - m_nLookedMs < 200)
        return;
    m_nLookedMs = now;
    std::string name;
    std::shared_ptr<const sim::CLiveMarket> followed;
    {
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        name = m_strMarketName;
        followed = m_pLive;
    }
    // the shared memory is looked at without the front's lock: logins and orders never wait on it
    if (name.empty() || (followed && followed->IsCurrent()))
        return;
    if (auto live = sim::CLiveMarket::Open(name)) {
        FollowMarket(std::move(live));
        std::fprintf(stderr, "ctpfront: trading at the live prices of the station beside it\n");
    }
}

void CCtpFront::SetMarketPrice(const std::string& id, double price)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    // An unknown id gets an entry with default settings here, and its resting orders are matched
    // at once against the new price.
    m_mapInstrument[id].market = price;
    MatchLocked(id);
}

void CCtpFront::WatchLoop()
{
    while (!m_bStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        LookForNamedMarket();
        std::lock_guard<std::recursive_mutex> lk(m_mtx);
        BeatLocked();
        // Matching runs only when the market's move count has changed since the last pass.
        if (!m_pLive || m_pLive->Moves() == m_nMovesSeen)
            continue;
        m_nMovesSeen = m_pLive->Moves();
        // The set collects each instrument that has a working order once, so it is matched only
        // once per move.
        std::set<std::string> working;
        for (const Order& o : m_arrOrder)
            if (o.f.OrderStatus == '1' || o.f.OrderStatus == '3')
                working.insert(Get(o.f.InstrumentID));
        for (const std::string& id : working)
            MatchLocked(id);
    }
}

void CCtpFront::BeatLocked()
{
    const HEARTBEAT beat = Heartbeat();
    const std::int64_t now = SteadyMs();
    // Sends are paced by the interval, but the silence check below runs every 10 ms pass.
    const bool due = now - m_nBeatMs >= beat.nIntervalMs;
    if (due)
        m_nBeatMs = now;
    const std::string frame = Encode(T_HEARTBEAT, 0, F_LAST, 0, nullptr, nullptr, 0);
    for (auto& c : m_arrConn) {
        std::lock_guard<std::mutex> ls(c->mtxSend);
        if (c->fd < 0)
            continue;
        if (now - c->heardMs > beat.nTimeoutMs)
            ::shutdown(c->fd, SHUT_RDWR); // the client is gone without a word: its link ends
        else if (due)
            SendAll(c->fd, frame);
    }
}

sim::LIVEQUOTE CCtpFront::QuoteLocked(const std::string& id)
{
    sim::LIVEQUOTE q;
    if (m_pLive && m_pLive->Read(id, q))
        return q;
    auto it = m_mapInstrument.find(id);
    const double px = it == m_mapInstrument.end() ? 0 : it->second.market;
    // All three prices equal the instrument's own price. An unknown id gives 0, which MatchLocked
    // treats as no price, so its orders keep resting.
    return {px, px, px};
}

void CCtpFront::MatchLocked(const std::string& id, const Order* entered)
{
    const sim::LIVEQUOTE q = QuoteLocked(id);
    for (Order& o : m_arrOrder) {
        char st = o.f.OrderStatus;
        if (Get(o.f.InstrumentID) != id || (st != '1' && st != '3'))
            continue;
        bool buy = o.f.Direction == THOST_FTDC_D_Buy;
        bool any = o.f.OrderPriceType == THOST_FTDC_OPT_AnyPrice;
        const double other = buy ? q.dAsk : q.dBid; // the best price on the other side
        // A buy fills when its limit reaches the ask, for example a limit of 101 against an ask of
        // 100; an order at any price fills whenever that side has a positive price.
        if (other <= 0 || (!any && (buy ? o.f.LimitPrice < other : o.f.LimitPrice > other)))
            continue;
        // an order entered into the market takes the price it meets; the market comes to a resting
        // one at its own price
        FillLocked(o, o.f.VolumeTotal, any || &o == entered ? other : o.f.LimitPrice);
    }
}

bool CCtpFront::Fill(const std::string& user, int ref, int volume, double price)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    // The search runs from the newest order, so a reused OrderRef fills the latest order of the
    // user that has it.
    for (auto it = m_arrOrder.rbegin(); it != m_arrOrder.rend(); ++it) {
        if (it->user != user || std::atoi(it->f.OrderRef) != ref)
            continue;
        if (it->f.OrderStatus != '1' && it->f.OrderStatus != '3')
            return false;
        // The volume is capped at what remains, and zero or a negative volume still returns true
        // without filling anything.
        FillLocked(*it, std::min(volume, int(it->f.VolumeTotal)), price);
        return true;
    }
    return false;
}

void CCtpFront::FillLocked(Order& o, int volume, double price)
{
    if (volume <= 0)
        return;
    o.f.VolumeTraded += volume;
    o.f.VolumeTotal -= volume;
    // The order and the trade each take the next number from the shared m_nSeq counter.
    o.f.OrderStatus = o.f.VolumeTotal == 0 ? THOST_FTDC_OST_AllTraded : THOST_FTDC_OST_PartTradedQueueing;
    Put(o.f.StatusMsg, o.f.VolumeTotal == 0 ? "全部成交" : "部分成交");
    o.f.SequenceNo = ++m_nSeq;
    Publish(o.user, T_OnRtnOrder, &o.f, sizeof o.f);

    CThostFtdcTradeField t{};
    std::memcpy(t.BrokerID, o.f.BrokerID, sizeof t.BrokerID);
    std::memcpy(t.InvestorID, o.f.InvestorID, sizeof t.InvestorID);
    std::memcpy(t.InstrumentID, o.f.InstrumentID, sizeof t.InstrumentID);
    std::memcpy(t.OrderRef, o.f.OrderRef, sizeof t.OrderRef);
    std::memcpy(t.ExchangeID, o.f.ExchangeID, sizeof t.ExchangeID);
    // Trade ids are right-aligned in a 12-character field.
    std::snprintf(t.TradeID, sizeof t.TradeID, "%12d", ++m_nTradeId);
    t.Direction = o.f.Direction;
    std::memcpy(t.OrderSysID, o.f.OrderSysID, sizeof t.OrderSysID);
    std::memcpy(t.OrderLocalID, o.f.OrderLocalID, sizeof t.OrderLocalID);
    t.OffsetFlag = o.f.CombOffsetFlag[0];
    t.HedgeFlag = o.f.CombHedgeFlag[0];
    t.Price = price;
    t.Volume = volume;
    StampTimes(t.TradeDate, t.TradeTime);
    t.SequenceNo = ++m_nSeq;
    m_arrTrade.push_back(t);
    Publish(o.user, T_OnRtnTrade, &t, sizeof t);

    // the account's position and funds follow the fill
    Account* a = FindAccount(o.user);
    if (!a)
        return;
    // operator[] gives an instrument that was never added the default multiple and margin rate.
    const Instrument& ins = m_mapInstrument[Get(o.f.InstrumentID)];
    bool open = t.OffsetFlag == THOST_FTDC_OF_Open;
    // Buy-open and sell-close both work on the long position, while sell-open and buy-close work
    // on the short one.
    char side = (t.Direction == THOST_FTDC_D_Buy) == open ? THOST_FTDC_PD_Long : THOST_FTDC_PD_Short;
    double amount = price * volume * ins.multiple;
    CThostFtdcInvestorPositionField* p = nullptr;
    // Only positions with no yesterday part are updated, and the last match in the list wins.
    for (auto& q : a->positions)
        if (Get(q.InstrumentID) == Get(t.InstrumentID) && q.PosiDirection == side && q.YdPosition == 0)
            p = &q;
    if (open) {
        if (!p) {
            a->positions.emplace_back();
            p = &a->positions.back();
            std::memset(p, 0, sizeof *p);
            std::memcpy(p->InstrumentID, t.InstrumentID, sizeof p->InstrumentID);
            std::memcpy(p->ExchangeID, t.ExchangeID, sizeof p->ExchangeID);
            std::memcpy(p->BrokerID, t.BrokerID, sizeof p->BrokerID);
            std::memcpy(p->InvestorID, t.InvestorID, sizeof p->InvestorID);
            p->PosiDirection = side;
            p->HedgeFlag = t.HedgeFlag;
            p->PositionDate = THOST_FTDC_PSD_Today;
        }
        p->Position += volume;
        p->TodayPosition += volume;
        p->OpenCost += amount;
        p->PositionCost += amount;
        p->UseMargin += amount * ins.marginRate;
        a->currMargin += amount * ins.marginRate;
        // Opening takes only the margin out of available, and the cost is kept in the position.
        a->available -= amount * ins.marginRate;
    } else if (p && p->Position > 0) {
        int n = std::min(volume, int(p->Position));
        // Example with a multiple of 10 and a margin rate of 0.1: a long position of 3 lots
        // costing 30000 has an average of 10000. Closing 2 lots at 1100 gives an amount of 22000
        // and a profit of 2000, and it frees 2000 of margin, so available rises by 4000.
        double avg = p->PositionCost / p->Position;
        p->OpenCost -= p->OpenCost / p->Position * n;
        p->PositionCost -= avg * n;
        p->UseMargin -= avg * n * ins.marginRate;
        p->Position -= n;
        p->TodayPosition = std::max(0, p->TodayPosition - n);
        double profit = (side == THOST_FTDC_PD_Long ? 1 : -1) * (amount - avg * n);
        a->closeProfit += profit;
        a->currMargin -= avg * n * ins.marginRate;
        a->available += avg * n * ins.marginRate + profit;
    }
}

void CCtpFront::SendInstrumentStatus(const std::string& exchange, char status, const std::string& enterTime)
{
    std::lock_guard<std::recursive_mutex> lk(m_mtx);
    CThostFtdcInstrumentStatusField s{};
    Put(s.ExchangeID, exchange);
    s.InstrumentStatus = status;
    Put(s.EnterTime, enterTime);
    // Status frames carry sequence 0 and are not kept in any private stream, so a resumed link
    // does not get them again.
    std::string fr = Encode(T_OnRtnInstrumentStatus, 0, F_LAST, 0, nullptr, &s, sizeof s);
    for (auto& c : m_arrConn) {
        std::lock_guard<std::mutex> ls(c->mtxSend);
        if (c->loggedIn && c->fd >= 0)
            SendAll(c->fd, fr);
    }
}
