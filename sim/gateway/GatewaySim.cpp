/*
 * Plays the gateway's side of the trading link over Qt TCP. Each accepted socket becomes a Session
 * whose frame decoder hands complete packets to OnPacket. The first packet must be the hello;
 * later ones may be opened from the envelope, are checked for a 16-byte header and go by type to
 * the login, query, order, cancel and logout handlers. Accounts, orders, fills and prices belong
 * to the simulator and are shared by every session, but a session reaches an account only after
 * its own login list added it to loggedIn. Every reply goes through Reply, and fills update the
 * positions through ApplyFill.
 */
#include "sim/gateway/GatewaySim.h"
#include "platform/core/Clock.h"

#include "platform/core/Codec.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>

// One accepted link; it is heap-held through unique_ptr, so the raw pointers its socket lambdas
// capture stay valid while m_sessions grows.
struct CGatewaySim::Session {
    QTcpSocket* sock = nullptr;
    gw::CFrameDecoder decoder;
    // Set by the first valid hello; until then SendRawToAll and SendPacketToAll skip this link.
    bool hello = false;
    // FindByClientId searches only these, so a query or order for an account logged in on another
    // link is answered as not logged in.
    std::vector<std::string> loggedIn;               // investor ids
    std::vector<std::vector<uint8_t>> waitingLogins; // login lists held unanswered
    std::vector<WORD> waitingPositions;              // accounts whose position queries are held
};

namespace {

using gw::Get;
using gw::Put;

// Zero-filled packet with the type at offset 0 and the total length at 2. The words at 6, 8, 10
// and 16 are written only when len is at least 18, so the 8-byte status packet carries just type
// and length. Example: Packet(0x8801, 27, serial, flags, 0, id) puts serial at 6, flags at 8 and
// id at 16.
std::vector<uint8_t> Packet(WORD type, size_t len, WORD serial = 0, WORD w8 = 0, WORD w10 = 0, WORD id = 0)
{
    std::vector<uint8_t> v(len, 0);
    Put<WORD>(v, 0, type);
    Put<DWORD>(v, 2, DWORD(len));
    if (len >= 18) {
        Put<WORD>(v, 6, serial);
        Put<WORD>(v, 8, w8);
        Put<WORD>(v, 10, w10);
        Put<WORD>(v, 16, id);
    }
    return v;
}

// The GBK text follows the 18-byte header and its byte count goes at offset 12; the words at 8 and
// 10 stay zero.
std::vector<uint8_t> ErrorPacket(WORD type, WORD serial, WORD id, const std::string& utf8)
{
    std::string t = Utf8ToGbk(utf8);
    auto v = Packet(type, 18 + t.size(), serial, 0, 0, id);
    Put<WORD>(v, 12, WORD(t.size()));
    std::memcpy(&v[18], t.data(), t.size());
    return v;
}

// order and fill times go out as the records hold them: time_t seconds
DWORD Now() { return DWORD(ClockNow()); }

// exchange index (SHFE, DCE, CZCE, CFFEX, INE) -> the market byte of its contracts
constexpr BYTE kExchangeMarket[5] = {'0', '1', '2', '5', '3'};

} // namespace

CGatewaySim::CGatewaySim(const std::string& kek) : m_pServer(new QTcpServer), m_pHeartbeat(new QTimer)
{
    // The key is cut or zero-padded to 8 bytes: a 5-byte key leaves its last 3 bytes zero.
    std::memset(m_abKek, 0, 8);
    std::memcpy(m_abKek, kek.data(), std::min<size_t>(8, kek.size()));
    QObject::connect(m_pServer, &QTcpServer::newConnection, m_pServer, [this] { OnNewConnection(); });
    // Heartbeats go out unframed and unsealed; the timer runs only after SetHeartbeatMs with a
    // positive value.
    QObject::connect(m_pHeartbeat, &QTimer::timeout, m_pHeartbeat, [this] { SendRawToAll({gw::kHeartbeat}); });
}

CGatewaySim::~CGatewaySim()
{
    for (auto& s : m_sessions) {
        // Signals are cut before abort, so the disconnected handler cannot erase from m_sessions
        // while this loop walks it.
        QObject::disconnect(s->sock, nullptr, nullptr, nullptr);
        s->sock->abort();
        delete s->sock;
    }
    delete m_pHeartbeat;
    delete m_pServer;
}

bool CGatewaySim::Listen(uint16_t port, const QHostAddress& addr) { return m_pServer->listen(addr, port); }
uint16_t CGatewaySim::Port() const { return m_pServer->serverPort(); }

int CGatewaySim::Connections() const { return int(m_sessions.size()); }

void CGatewaySim::AddAccount(const std::string& investorId, const std::string& password, const std::string& name,
                             DWORD tradingDay, double available, std::vector<Position> positions)
{
    Account a;
    a.investorId = investorId;
    a.password = password;
    a.name = name;
    a.tradingDay = tradingDay;
    a.funds.dPreBalance = available;
    a.funds.dAvailable = available;
    a.funds.dEquity = available;
    a.positions = std::move(positions);
    m_accounts[investorId] = a;
}

void CGatewaySim::SetPrice(const std::string& code, double price) { m_prices[code] = price; }

void CGatewaySim::SetHeartbeatMs(int ms)
{
    // Zero or a negative value stops the heartbeat.
    if (ms > 0)
        m_pHeartbeat->start(ms);
    else
        m_pHeartbeat->stop();
}

void CGatewaySim::OnNewConnection()
{
    // Drains every pending connection, not only the one that raised the signal.
    while (QTcpSocket* sock = m_pServer->nextPendingConnection()) {
        auto s = std::make_unique<Session>();
        s->sock = sock;
        Session* sp = s.get();
        // The decoder calls OnPacket once per complete packet; one read may yield several or none.
        sp->decoder.onPacket = [this, sp](std::vector<uint8_t>&& p) { OnPacket(*sp, std::move(p)); };
        QObject::connect(sock, &QTcpSocket::readyRead, sock, [sp] {
            QByteArray b = sp->sock->readAll();
            sp->decoder.Feed(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
        });
        QObject::connect(sock, &QTcpSocket::disconnected, sock, [this, sp] {
            // Found by pointer, and nothing is done when the session is already gone.
            auto it = std::find_if(m_sessions.begin(), m_sessions.end(), [sp](auto& u) { return u.get() == sp; });
            if (it == m_sessions.end())
                return;
            (*it)->sock->deleteLater();
            m_sessions.erase(it);
        });
        m_sessions.push_back(std::move(s));
    }
}

std::vector<CGatewaySim::Position> CGatewaySim::PositionsOf(const std::string& investorId) const
{
    auto it = m_accounts.find(investorId);
    // A copy; an unknown investor gives an empty list.
    return it == m_accounts.end() ? std::vector<Position>{} : it->second.positions;
}

std::vector<GWORDERREC> CGatewaySim::OrdersOf(const std::string& investorId) const
{
    std::vector<GWORDERREC> out;
    for (const Order& o : m_orders)
        if (o.investorId == investorId)
            out.push_back(o.rec);
    return out;
}

std::size_t CGatewaySim::FillsOf(const std::string& investorId) const
{
    std::size_t n = 0;
    for (const Fill& f : m_fills)
        n += f.investorId == investorId;
    return n;
}

void CGatewaySim::DropAll()
{
    // The vector is moved out first, so m_sessions is already empty while the old sockets are torn
    // down; with their signals cut, the disconnected handler never runs for them.
    auto sessions = std::move(m_sessions);
    m_sessions.clear();
    for (auto& s : sessions) {
        QObject::disconnect(s->sock, nullptr, nullptr, nullptr);
        s->sock->abort();
        s->sock->deleteLater();
    }
}

void CGatewaySim::SendRawToAll(const std::vector<uint8_t>& bytes)
{
    // Written as given, with no frame and no envelope, and only to links past the hello.
    for (auto& s : m_sessions)
        if (s->hello)
            s->sock->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

void CGatewaySim::SendPacketToAll(const std::vector<uint8_t>& packet)
{
    for (auto& s : m_sessions)
        if (s->hello)
            Reply(*s, packet);
}

void CGatewaySim::SendExchangeStatus(BYTE exchangeIndex, BYTE state)
{
    // 8-byte packet: exchange index at offset 6 and the new state at 7.
    auto r = Packet(0x8280, 8);
    r[6] = exchangeIndex;
    r[7] = state;
    SendPacketToAll(r);
}

void CGatewaySim::Reply(Session& s, std::vector<uint8_t> packet)
{
    // The packet is sealed before it is framed, so the frame carries the sealed bytes; the
    // connection key here is fixed and the kek is the constructor's.
    if (m_bEncipher) {
        const char key[8] = {'7', '3', '1', '9', '0', '4', '2', '8'};
        packet = gw::SealEnvelope(packet.data(), packet.size(), key, m_abKek);
    }
    auto f = gw::BuildFrame(packet.data(), packet.size());
    s.sock->write(reinterpret_cast<const char*>(f.data()), qint64(f.size()));
}

void CGatewaySim::OnPacket(Session& s, std::vector<uint8_t>&& p)
{
    if (!s.hello) {
        // the first frame of a link is the hello: u8 10, two counted texts, u32 27, flags, 0, address text
        if (p.size() >= 11 && p[0] == 10) {
            s.hello = true;
            m_nHellos++;
            m_lastHello = p;
            // 31 bytes: five state bytes at 6 to 10, then five u32 times at 11, 15, 19, 23 and 27.
            auto r = Packet(0x8200, 31);
            const BYTE states[5] = {8, 8, 8, 8, 8};
            std::memcpy(&r[6], states, 5);
            DWORD now = DWORD(ClockNow());
            for (int i = 0; i < 5; i++)
                Put<DWORD>(r, 11 + 4 * i, now);
            Reply(s, r);
        } else {
            // A first frame that is not a hello is counted and dropped, and the link stays waiting
            // for a hello.
            m_nBad++;
        }
        return;
    }
    char key[8];
    // When the envelope opens, the client's connection key is kept for LastClientKey; a plain
    // packet leaves the kept key as it was.
    if (gw::OpenEnvelope(p, m_abKek, key) == gw::EnvelopeResult::Opened)
        m_strClientKey.assign(key, 8);
    if (p.size() < 16) {
        m_nBad++;
        return;
    }
    WORD type = Get<WORD>(p.data(), 0);
    DWORD len = Get<DWORD>(p.data(), 2);
    // The declared length must cover the header and fit in what arrived; handlers get len, so
    // bytes past it are ignored.
    if (len > p.size() || len < 16) {
        m_nBad++;
        return;
    }
    switch (type) {
    case 0x0100:
        HandleLoginList(s, p.data(), len);
        break;
    case 0x4000:
        // The keep-alive also counts as a funds query and is answered as one.
        m_nKeepAlives++;
        [[fallthrough]];
    case 0x4100:
    case 0x4200:
    case 0x4300:
        // For every query the account id sits at offset 14.
        HandleQuery(s, type, Get<WORD>(p.data(), 14));
        break;
    case 0x0800:
        HandleOrder(s, p.data(), len);
        break;
    case 0x0900:
        HandleCancel(s, p.data(), len);
        break;
    case 0x1100:
        // Taken without reply and without counting it as bad.
        break;
    case 0x3F00:
        HandleLogout(s, Get<WORD>(p.data(), 14));
        break;
    default:
        m_nBad++;
        break;
    }
}

// The client id is stored on the account itself, so the latest login list that names an account
// sets the id every link must use.
CGatewaySim::Account* CGatewaySim::FindByClientId(Session& s, WORD id)
{
    for (const std::string& inv : s.loggedIn) {
        auto it = m_accounts.find(inv);
        if (it != m_accounts.end() && it->second.clientId == id)
            return &it->second;
    }
    return nullptr;
}

void CGatewaySim::SetHoldLogins(bool on)
{
    m_bHoldLogins = on;
    if (on)
        return;
    for (auto& s : m_sessions) {
        // Moved out first so each session's queue is empty before the held lists are answered in
        // arrival order.
        auto lists = std::move(s->waitingLogins);
        s->waitingLogins.clear();
        for (const auto& l : lists)
            AnswerLoginList(*s, l.data(), l.size());
    }
}

void CGatewaySim::SetHoldPositions(bool on)
{
    m_bHoldPositions = on;
    if (on)
        return;
    for (auto& s : m_sessions) {
        const std::vector<WORD> ids = std::move(s->waitingPositions);
        s->waitingPositions.clear();
        for (const WORD id : ids)
            HandleQuery(*s, 0x4100, id, false);
    }
}

void CGatewaySim::HandleLoginList(Session& s, const uint8_t* p, size_t n)
{
    // Counted on arrival, held or not.
    m_nLoginLists++;
    if (m_bHoldLogins) {
        s.waitingLogins.emplace_back(p, p + n);
        return;
    }
    AnswerLoginList(s, p, n);
}

void CGatewaySim::AnswerLoginList(Session& s, const uint8_t* p, size_t n)
{
    // Layout: serial at offset 6, entry count at 10, entries from 12. Example: a count of 2 needs
    // n of at least 12 plus two entries, or the whole list is refused.
    if (n < 12)
        return;
    WORD count = Get<WORD>(p, 10);
    if (12 + size_t(count) * sizeof(GWLOGINENTRY) > n) {
        m_nBad++;
        return;
    }
    // Each entry is answered on its own; a wrong password rejects only that entry.
    for (WORD i = 0; i < count; i++) {
        GWLOGINENTRY e;
        std::memcpy(&e, p + 12 + i * sizeof e, sizeof e);
        std::string inv(e.szInvestorId, strnlen(e.szInvestorId, sizeof e.szInvestorId));
        std::string pwd(e.szPassword, strnlen(e.szPassword, sizeof e.szPassword));
        auto it = m_accounts.find(inv);
        if (it == m_accounts.end() || it->second.password != pwd) {
            Reply(s, ErrorPacket(0x8100, Get<WORD>(p, 6), e.wAccountId, "资金账号或密码错误"));
            continue;
        }
        Account& a = it->second;
        a.clientId = e.wAccountId;
        // A repeated login of the same account on this link adds no second entry.
        if (std::find(s.loggedIn.begin(), s.loggedIn.end(), inv) == s.loggedIn.end())
            s.loggedIn.push_back(inv);
        // 43 bytes: the name in GBK, cut to 8 bytes, at offset 18 and the trading day at 39.
        auto r = Packet(0x8101, 43, Get<WORD>(p, 6), 0, 0, e.wAccountId);
        std::string name = Utf8ToGbk(a.name);
        std::memcpy(&r[18], name.data(), std::min<size_t>(8, name.size()));
        Put<DWORD>(r, 39, a.tradingDay);
        Reply(s, r);
        // the account's trading codes, one an exchange: without them the client sends no order
        for (BYTE x = 0; x < 5; x++) {
            auto c = Packet(0x8401, 18, Get<WORD>(p, 6), 0, 0, e.wAccountId);
            // Market byte at offset 8 and exchange index at 9; index 3, for example, sends market
            // byte '5'.
            c[8] = kExchangeMarket[x];
            c[9] = x;
            Reply(s, c);
        }
    }
}

std::vector<uint8_t> CGatewaySim::OrderPacket(WORD type, WORD serial, const Order& o, WORD page, WORD pages)
{
    // Page and page count ride in the words at 8 and 10; a single return is page 0 of 1.
    auto r = Packet(type, 18 + sizeof(GWORDERREC), serial, page, pages, o.accountClientId);
    Put(r, 18, o.rec);
    return r;
}

void CGatewaySim::HandleQuery(Session& s, WORD type, WORD id, bool counted)
{
    // Counting comes before the hold, so a held position query is counted once, when it arrives.
    if (counted)
        m_mapQueries[type]++;
    if (type == 0x4100 && m_bHoldPositions) {
        s.waitingPositions.push_back(id);
        return;
    }
    Account* a = FindByClientId(s, id);
    if (!a) {
        // The error type is the query's high byte plus 0x8000: 0x4200 is refused with 0xC200.
        Reply(s, ErrorPacket(WORD((type & 0xFF00) + 0x8000), 0, id, "账户未登录"));
        return;
    }
    switch (type) {
    case 0x4000: {
        // Funds fit one page: page 0 of 1.
        auto r = Packet(0xC001, 18 + sizeof(GWFUNDS), 0, 0, 1, id);
        Put(r, 18, a->funds);
        Reply(s, r);
        break;
    }
    case 0x4100: {
        if (a->positions.empty()) {
            // An empty list is one header-only page with 0xFFFF and 0x8000 in the page words.
            Reply(s, Packet(0xC105, 18, 0, 0xFFFF, 0x8000, id));
            break;
        }
        WORD n = WORD(a->positions.size());
        for (WORD i = 0; i < n; i++) {
            const Position& ps = a->positions[i];
            GWPOSREC pr{};
            pr.bExchange = ps.market;
            // a code of 31 bytes fills the field without a terminator
            std::memcpy(pr.szCode, ps.code.data(), std::min(ps.code.size(), sizeof pr.szCode));
            pr.dwVolume = ps.volume;
            pr.dwToday = ps.today;
            pr.dwAvailable = ps.volume;
            pr.dOpenPrice = ps.openPrice;
            // as a gateway reports them: the market's last price and the profits against it, the
            // position being held at its opening price (the client takes its holding price from them)
            const auto price = m_prices.find(ps.code);
            // The price set by SetPrice wins when positive; otherwise the last fill price stored
            // on the position.
            pr.dLast = price != m_prices.end() && price->second > 0 ? price->second : ps.last;
            if (pr.dLast > 0 && ps.openPrice > 0) {
                const auto units = m_multipliers.find(ps.code);
                const double perLot = units != m_multipliers.end() && units->second > 0 ? units->second : 1;
                // Example: long 2 lots opened at 100, last 103, multiplier 10 gives 3 * 10 * 2 =
                // 60; the same short gives -60.
                const double move = ps.shortSide ? ps.openPrice - pr.dLast : pr.dLast - ps.openPrice;
                pr.dProfit = pr.dFloating = move * perLot * ps.volume;
            }
            pr.bBits = ps.shortSide ? 1 : 0;
            auto r = Packet(0xC105, 18 + sizeof pr, 0, i, n, id);
            Put(r, 18, pr);
            Reply(s, r);
        }
        break;
    }
    case 0x4200: {
        std::vector<const Order*> mine;
        for (const Order& o : m_orders)
            if (o.investorId == a->investorId)
                mine.push_back(&o);
        if (mine.empty()) {
            Reply(s, Packet(0xC201, 18, 0, 0xFFFF, 0x8000, id));
            break;
        }
        // Pages follow m_orders' insertion order, numbered i of the account's order count.
        for (size_t i = 0; i < mine.size(); i++)
            Reply(s, OrderPacket(0xC201, 0, *mine[i], WORD(i), WORD(mine.size())));
        break;
    }
    case 0x4300: {
        std::vector<const Fill*> mine;
        for (const Fill& f : m_fills)
            if (f.investorId == a->investorId)
                mine.push_back(&f);
        if (mine.empty()) {
            Reply(s, Packet(0xC301, 18, 0, 0xFFFF, 0x8000, id));
            break;
        }
        for (size_t i = 0; i < mine.size(); i++) {
            auto r = Packet(0xC301, 18 + sizeof(GWFILLREC), 0, WORD(i), WORD(mine.size()), id);
            Put(r, 18, mine[i]->rec);
            Reply(s, r);
        }
        break;
    }
    }
}

void CGatewaySim::HandleOrder(Session& s, const uint8_t* p, size_t n)
{
    m_nOrders++;
    // Serial at offset 6, order body from 12; the code is terminated by force before it is
    // compared or copied.
    if (n < 61) {
        m_nBad++;
        return;
    }
    WORD serial = Get<WORD>(p, 6);
    GWORDERBODY b;
    std::memcpy(&b, p + 12, sizeof b);
    b.szCode[sizeof b.szCode - 1] = 0;
    Account* a = FindByClientId(s, b.wAccountId);
    if (!a) {
        Reply(s, ErrorPacket(0x8800, serial, b.wAccountId, "账户未登录"));
        return;
    }
    if (b.nVolume <= 0) {
        Reply(s, ErrorPacket(0x8800, serial, b.wAccountId, "委托数量错误"));
        return;
    }
    // a close of more than the side holds is refused, as the exchange refuses it
    if (b.bFlags & (0x02 | 0x08)) {
        // Flag bit 0x01 means sell, 0x02 close and 0x08 close today; a sell closes the long side.
        // Example: long 3 lots, 1 of them today; a sell close-today of 2 finds 1 held and is
        // refused.
        const bool closeToday = b.bFlags & 0x08, shortSide = !(b.bFlags & 0x01);
        DWORD held = 0;
        for (const Position& q : a->positions)
            if (q.code == b.szCode && q.market == b.bExchange && q.shortSide == shortSide)
                held += closeToday ? q.today : q.volume;
        if (DWORD(b.nVolume) > held) {
            Reply(s, ErrorPacket(0x8800, serial, b.wAccountId, "平仓量超过持仓数"));
            return;
        }
    }
    Order o;
    o.accountClientId = b.wAccountId;
    o.investorId = a->investorId;
    o.rec.bExchange = b.bExchange;
    std::memcpy(o.rec.szCode, b.szCode, sizeof o.rec.szCode);
    o.rec.bFlags = b.bFlags;
    o.rec.dPrice = b.dPrice;
    o.rec.nVolume = b.nVolume;
    // Order numbers run up from 1001; the exchange number is the order number plus 900000.
    o.rec.dwOrderNo = m_dwNextOrderNo++;
    o.rec.bStatus = 'a';
    o.rec.dwTime = Now();
    o.rec.nRemaining = b.nVolume;
    o.rec.dwExchOrderNo = o.rec.dwOrderNo + 900000;
    o.rec.dwInsertTime = o.rec.dwTime;
    m_orders.push_back(o);
    // A deque keeps references to its elements across push_back, so this one stays valid for
    // SendFill and later fills.
    Order& stored = m_orders.back();

    // 27-byte confirmation: flags in the word at 8, order number at 18, status at 22, time at 23.
    auto c = Packet(0x8801, 27, serial, b.bFlags, 0, b.wAccountId);
    Put<DWORD>(c, 18, stored.rec.dwOrderNo);
    c[22] = stored.rec.bStatus;
    Put<DWORD>(c, 23, stored.rec.dwTime);
    Reply(s, c);

    auto it = m_prices.find(b.szCode);
    double market = it == m_prices.end() ? 0 : it->second;
    bool sell = b.bFlags & 1;
    // A price of 0 fills whenever a market price is known. Example with market 10.2: a buy at 10.5
    // fills, a sell at 10.5 waits; with no price set every order waits.
    bool marketable = market > 0 && (b.dPrice == 0 || (sell ? b.dPrice <= market : b.dPrice >= market));
    if (marketable)
        SendFill(s, stored);
}

void CGatewaySim::SendFill(Session& s, Order& o)
{
    auto it = m_prices.find(o.rec.szCode);
    // The order's own price wins when positive, else the market price, else 0.
    double price = o.rec.dPrice > 0 ? o.rec.dPrice : (it == m_prices.end() ? 0 : it->second);
    Fill f;
    f.investorId = o.investorId;
    f.rec.bExchange = o.rec.bExchange;
    std::memcpy(f.rec.szCode, o.rec.szCode, sizeof f.rec.szCode);
    f.rec.bFlags = o.rec.bFlags;
    f.rec.dPrice = price;
    // The whole remaining volume fills at once: there are no partial fills.
    f.rec.nVolume = o.rec.nRemaining;
    f.rec.dwTime = Now();
    f.rec.dwFillNo = m_dwNextFillNo++;
    f.rec.dwExchOrderNo = o.rec.dwExchOrderNo;
    f.rec.dwOrderNo = o.rec.dwOrderNo;
    f.rec.nRemaining = 0;
    f.rec.bStatus = 'c';
    m_fills.push_back(f);
    o.rec.nFilled = o.rec.nVolume;
    o.rec.nRemaining = 0;
    o.rec.bStatus = 'c';
    o.rec.dFillPrice = price;
    o.done = true;
    ApplyFill(o, price);
    // The fill return goes before the order return that shows the order complete.
    auto r = Packet(0x8701, 18 + sizeof(GWFILLREC), 0, 0, 0, o.accountClientId);
    Put(r, 18, f.rec);
    Reply(s, r);
    Reply(s, OrderPacket(0x8501, 0, o));
}

void CGatewaySim::ApplyFill(const Order& o, double price)
{
    auto it = m_accounts.find(o.investorId);
    if (it == m_accounts.end())
        return;
    // Here too 0x01 is sell and 0x02 or 0x08 a close.
    const bool sell = o.rec.bFlags & 0x01, close = o.rec.bFlags & (0x02 | 0x08);
    // an opening buy is a long position, an opening sell a short one; a close takes from the other side
    const bool shortSide = close ? !sell : sell;
    const DWORD lots = DWORD(o.rec.nVolume);
    std::string code(o.rec.szCode, strnlen(o.rec.szCode, sizeof o.rec.szCode));
    auto& ps = it->second.positions;
    auto p = std::find_if(ps.begin(), ps.end(), [&](const Position& q) {
        return q.code == code && q.market == o.rec.bExchange && q.shortSide == shortSide;
    });
    if (!close) {
        if (p == ps.end()) {
            Position n;
            n.code = code;
            n.market = o.rec.bExchange;
            n.shortSide = shortSide;
            ps.push_back(n);
            p = ps.end() - 1;
        }
        // Volume-weighted average: 2 lots at 100 plus 1 at 103 gives (200 + 103) / 3 = 101.
        p->openPrice = (p->openPrice * p->volume + price * lots) / (p->volume + lots);
        p->volume += lots;
        p->today += lots;
        p->last = price;
    } else if (p != ps.end()) {
        // A close takes at most what is held and never drives today below zero; an emptied
        // position is removed, and a close with no matching position changes nothing.
        const DWORD n = std::min(lots, p->volume);
        p->volume -= n;
        p->today -= std::min(p->today, n);
        p->last = price;
        if (p->volume == 0)
            ps.erase(p);
    }
}

bool CGatewaySim::OrderFromElsewhere(const std::string& investorId, const std::string& code, BYTE market, bool sell,
                                     double price, int32_t volume)
{
    // Uses the first link on which the account is logged in.
    for (auto& s : m_sessions) {
        if (std::find(s->loggedIn.begin(), s->loggedIn.end(), investorId) == s->loggedIn.end())
            continue;
        Order o;
        o.accountClientId = m_accounts[investorId].clientId;
        o.investorId = investorId;
        o.rec.bExchange = market;
        std::memcpy(o.rec.szCode, code.data(), std::min(code.size(), sizeof o.rec.szCode));
        // Only the sell bit is set, so this is always an opening order.
        o.rec.bFlags = sell ? 0x01 : 0;
        o.rec.dPrice = price;
        o.rec.nVolume = volume;
        o.rec.dwOrderNo = m_dwNextOrderNo++;
        o.rec.bStatus = 'a';
        o.rec.dwTime = Now();
        o.rec.nRemaining = volume;
        o.rec.dwExchOrderNo = o.rec.dwOrderNo + 900000;
        o.rec.dwInsertTime = o.rec.dwTime;
        m_orders.push_back(o);
        Reply(*s, OrderPacket(0x8501, 0, m_orders.back()));
        // Filled at once at its own price, whatever the market price, and the position follows
        // through ApplyFill.
        SendFill(*s, m_orders.back());
        return true;
    }
    return false;
}

bool CGatewaySim::FillWaitingOrder(DWORD orderNo)
{
    for (Order& o : m_orders) {
        // Done orders, filled or cancelled, are skipped; without a link for the account the order
        // keeps waiting and false is returned.
        if (o.rec.dwOrderNo != orderNo || o.done)
            continue;
        for (auto& s : m_sessions)
            if (std::find(s->loggedIn.begin(), s->loggedIn.end(), o.investorId) != s->loggedIn.end()) {
                SendFill(*s, o);
                return true;
            }
    }
    return false;
}

void CGatewaySim::HandleCancel(Session& s, const uint8_t* p, size_t n)
{
    m_nCancels++;
    if (n < 73) {
        m_nBad++;
        return;
    }
    WORD serial = Get<WORD>(p, 6);
    // Account id at offset 14 and order number at 65.
    WORD id = Get<WORD>(p, 14);
    DWORD orderNo = Get<DWORD>(p, 65);
    if (!m_strCancelRefusal.empty()) {
        Reply(s, ErrorPacket(0x8900, serial, id, m_strCancelRefusal));
        return;
    }
    for (Order& o : m_orders) {
        // Both the number and the client id must match, so another account's order is reported as
        // not found.
        if (o.rec.dwOrderNo != orderNo || o.accountClientId != id)
            continue;
        if (o.done) {
            Reply(s, ErrorPacket(0x8900, serial, id, "委托已完成,不能撤单"));
            return;
        }
        o.done = true;
        o.rec.bStatus = 'd';
        o.rec.dwCancelTime = Now();
        // The word at 8 carries the order number cut to 16 bits.
        Reply(s, Packet(0x8901, 18, serial, WORD(orderNo), 0, id));
        Reply(s, OrderPacket(0x8601, 0, o));
        return;
    }
    Reply(s, ErrorPacket(0x8900, serial, id, "找不到原委托"));
}

void CGatewaySim::HandleLogout(Session& s, WORD accountId)
{
    // An id not logged in on this link is ignored: no reply and no count.
    Account* a = FindByClientId(s, accountId);
    if (!a)
        return;
    ++m_nLogouts;
    std::erase(s.loggedIn, a->investorId);
    // the link served only its accounts: with none left the session ends
    if (s.loggedIn.empty() && s.sock)
        s.sock->disconnectFromHost();
}

bool CGatewaySim::LoggedIn(const std::string& investorId) const
{
    for (const auto& s : m_sessions)
        if (s->sock && s->sock->state() == QAbstractSocket::ConnectedState &&
            std::find(s->loggedIn.begin(), s->loggedIn.end(), investorId) != s->loggedIn.end())
            return true;
    return false;
}
