/*
 * Runs a simulated quote station on the local host: a TCP server whose sessions send framed
 * requests, and a UDP socket on the next port that answers load probes. The market object supplies
 * securities, quotes and the deal tape, and the K-line generator draws its bars of the trading day
 * from that same tape. Each session keeps sets of the stocks and contracts it follows, plus the
 * ones already sent whole, so pushes send a full record once and changes after that. Start must
 * run before any traffic. Each push tick first turns the day, then picks the securities due, steps
 * them, and builds the pushes.
 */
#include "sim/station/Station.h"
#include "sim/station/StationSession.h"
#include "sim/station/TickAnswers.h"

#include "comm/BvWire.h"
#include "sim/station/DealAnswers.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sstream>

namespace sim {

using namespace bvwire;

// The market is built from cfg.market, the live peer is created over it, and the K-line generator
// is seeded with the market's seed and current clock.
CSimStation::CSimStation(const StationConfig& cfg)
    : m_cfg(cfg), m_market(cfg.market), m_pLive(CLiveMarket::Create(m_market, cfg.strLiveShm)),
      m_kline(cfg.market.nSeed, m_market.Now())
{
    // The market only borrows this pointer, and m_pLive keeps ownership of it.
    m_market.SetLive(m_pLive.get());
    // the trading day's bars are the tape's, so that K-lines, minutes and pushes agree
    m_kline.SetTape(&m_market.Tape(), [this] { return m_market.Now(); });
    LoadUsers();
}

// Signals are cut before abort so the disconnected handler cannot queue an erase that would reach
// a destroyed station; the sockets are then deleted directly instead of through deleteLater.
CSimStation::~CSimStation()
{
    for (auto& [sock, s] : m_sessions) {
        sock->disconnect();
        sock->abort();
        delete sock;
    }
    m_sessions.clear();
}

void CSimStation::LoadUsers()
{
    // "Station.ini" in the station's directory: [Users] id=password, [Operators] id=1
    std::string text;
    // Lines lose a trailing '\r' so CRLF files parse. A key is split at its first '=', so a
    // password may itself contain '='. Keys are not trimmed. A later duplicate overwrites an
    // earlier one, and an id listed only under [Operators] still gets an entry, with an empty
    // password.
    if (!m_cfg.strDir.empty() && ReadFileBytes(m_cfg.strDir + "/Station.ini", text)) {
        std::istringstream in(text);
        std::string line, section;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string k = line.substr(0, eq), v = line.substr(eq + 1);
            if (section == "Users")
                m_users[k].strPassword = v;
            else if (section == "Operators")
                m_users[k].bOperator = v == "1";
        }
    }
    // The demo account exists only when the file is absent or yields no entries.
    if (m_users.empty())
        m_users["demo"].strPassword = "demo";
}

// Replaces any existing entry for the id whole.
void CSimStation::AddUser(const std::string& id, const std::string& password, bool isOperator)
{
    m_users[id] = User{password, isOperator};
}

bool CSimStation::Start()
{
    m_pServer = new QTcpServer(this);
    m_pUdp = new QUdpSocket(this);
    // The UDP socket must bind the TCP port plus one. With nPort 0 the system picks the TCP port,
    // so a taken UDP port is retried with a fresh pair, up to 20 times. With a fixed nPort the
    // first failure is final.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!m_pServer->listen(QHostAddress::LocalHost, m_cfg.nPort))
            return false;
        m_nPort = m_pServer->serverPort();
        if (m_pUdp->bind(QHostAddress::LocalHost, static_cast<quint16>(m_nPort + 1)))
            break;
        m_pServer->close();
        if (m_cfg.nPort != 0)
            return false;
        m_nPort = 0;
    }
    // Stays 0 when all 20 attempts failed.
    if (!m_nPort)
        return false;
    connect(m_pServer, &QTcpServer::newConnection, this, [this] { OnNewConnection(); });
    connect(m_pUdp, &QUdpSocket::readyRead, this, [this] { OnUdp(); });
    m_pPushTimer = new QTimer(this);
    connect(m_pPushTimer, &QTimer::timeout, this, [this] { PushDue(); });
    // With nPushMs of 0 or less the timer exists but never starts.
    if (m_cfg.nPushMs > 0)
        m_pPushTimer->start(m_cfg.nPushMs);
    if (m_cfg.nNewsMs > 0) {
        auto* news = new QTimer(this);
        connect(news, &QTimer::timeout, this, [this] { PushNews(); });
        news->start(m_cfg.nNewsMs);
    }
    return true;
}

void CSimStation::OnNewConnection()
{
    // Drains every pending connection. The session is owned by m_sessions, keyed by its socket,
    // and the raw pointer captured below stays valid until that entry is erased.
    while (QTcpSocket* sock = m_pServer->nextPendingConnection()) {
        ++m_nConnections;
        auto s = std::make_unique<Session>();
        s->sock = sock;
        Session* raw = s.get();
        m_sessions[sock] = std::move(s);
        connect(sock, &QTcpSocket::readyRead, this, [this, raw] { OnRead(raw); });
        // the session may be inside its own handler when the socket closes: forget it afterwards
        connect(sock, &QTcpSocket::disconnected, this, [this, sock] {
            // Transfer state is dropped at once, but the session is erased through a queued call,
            // so a handler still on the stack keeps a live Session. The find makes a second queued
            // run harmless.
            m_transfers.erase(sock);
            QMetaObject::invokeMethod(
                this,
                [this, sock] {
                    auto it = m_sessions.find(sock);
                    if (it != m_sessions.end()) {
                        m_sessions.erase(it);
                        sock->deleteLater();
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

void CSimStation::OnRead(Session* s)
{
    QByteArray b = s->sock->readAll();
    // While stalled, bytes are counted and dropped without ever reaching the frame reader, so they
    // are lost to framing as well.
    if (m_bStall) {
        m_nSwallowed += static_cast<std::size_t>(b.size());
        return;
    }
    s->reader.Feed(b.constData(), static_cast<std::size_t>(b.size()));
    std::string p;
    for (;;) {
        auto r = s->reader.Next(p);
        // A broken frame ends the connection; the session is erased later by the disconnected
        // handler.
        if (r == CFrameReader::Broken) {
            s->sock->abort();
            return;
        }
        if (r == CFrameReader::NeedMore)
            return;
        OnPacket(s, p);
        // Stops once a handler has closed the socket, so the packets left in the buffer are not
        // answered.
        if (s->sock->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void CSimStation::Send(Session* s, const std::string& packet)
{
    std::string f = Frame(packet);
    // When the transfer hold takes the frame, it is not written here.
    if (HoldDuringTransfer(s->sock, f))
        return;
    s->sock->write(f.data(), static_cast<qint64>(f.size()));
}

// Ids match the tape's: a stock's index, or 100000 plus a contract's index. An out-of-range index
// yields no bars.
std::vector<SimBar> CSimStation::KLineSeries(bool futures, int index, int code, int n)
{
    if (futures) {
        if (index < 0 || index >= static_cast<int>(m_market.Contracts().size()))
            return {};
        const auto& q = m_market.Contracts()[static_cast<std::size_t>(index)].q;
        return m_kline.Series(100000 + index, q.nPrevClose, code, n, q.nOpenInterest);
    }
    if (index < 0 || index >= static_cast<int>(m_market.Stocks().size()))
        return {};
    // A stock's base price is the u32 at offset 17 of its code record.
    LONG base = static_cast<LONG>(GetU32(m_market.Stocks()[static_cast<std::size_t>(index)].abRec + 17));
    return m_kline.Series(index, base, code, n);
}

void CSimStation::OnKLineRequest(Session* s, const std::string& p, WORD legType)
{
    if (p.size() < 21)
        return;
    // The request layout: type at 0, page at 2, tag at 4, serial at 8, and the count negated at 10
    // (a field of 0xFF88 reads as SHORT -120, so count is 120). The key is at 12 for a stock, or a
    // contract index at 13; n is at 19. Bit 0x8000 marks futures, and the period is t & 0xF0.
    const WORD t = GetU16(p.data());
    const bool futures = (t & 0x8000) != 0;
    const WORD serial = GetU16(&p[8]);
    const int count = -static_cast<SHORT>(GetU16(&p[10]));
    const WORD n = GetU16(&p[19]);
    const int code = t & 0xF0;
    int index = -1;
    if (futures)
        index = static_cast<int>(static_cast<LONG>(GetU32(&p[13])));
    else
        index = m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
    KLineAsk ask{t, serial, count, n, 0, GetU16(&p[2])};
    // n reaches the series only for periods 0x30 and 0x90; the others pass 0.
    std::vector<SimBar> bars = KLineSeries(futures, index, code, (code == 0x30 || code == 0x90) ? n : 0);
    // A request with bit 0 (a first request, or the one after a period change) asks for the block that
    // ends at the newest bar; one without asks for the block before the last one this view was sent for
    // the security and period.
    std::string key = std::to_string(GetU32(&p[4])) + "/" + std::to_string(GetU16(&p[2])) + "/" +
                      std::to_string(futures) + "/" + std::to_string(index) + "/" + std::to_string(code) + "/" +
                      std::to_string(n);
    // The key separates each view (tag and page), security, period and n. back counts the bars
    // already sent, measured from the newest.
    std::size_t& back = s->klineBack[key];
    if (t & 1)
        back = 0;
    const std::size_t total = bars.size();
    // Clamped in case the series has shrunk since the last request.
    back = std::min(back, total);
    // Example: with 500 bars, back 0 and count 120, take is 120, end 500 and begin 380. The next
    // request without bit 0 has back 120 and gets bars 260..379. At back 480 it gets only 20,
    // begin reaches 0, and flag 4 marks the oldest block.
    const std::size_t take = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0, total - back);
    const std::size_t end = total - back, begin = end - take;
    // A leg answer takes legType with its low three bits cleared; otherwise the request type with
    // its low nibble cleared. Bit 1 then marks the newest block and bit 4 the oldest.
    WORD at = static_cast<WORD>(legType ? legType & 0xFFF8 : t & 0xFFF0);
    const bool newest = back == 0;
    if (newest)
        at |= 1;
    if (begin == 0)
        at |= 4;
    std::string a(12, '\0');
    PutU16(&a[0], at);
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    PutU16(&a[8], serial);
    PutU16(&a[10], static_cast<WORD>(take));
    for (std::size_t i = begin; i < end; ++i) {
        SimBar b = bars[i];
        // Futures bars keep their raw time; only stock bars are repacked.
        if (!futures) {
            // stock bar times go out packed: yyyymmdd for days and longer, mmddhhmm for minutes
            std::time_t tt = b.nTime;
            std::tm tm{};
            localtime_r(&tt, &tm);
            b.nTime = code >= 0x90 ? (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday
                                   : (tm.tm_mon + 1) * 1000000 + tm.tm_mday * 10000 + tm.tm_hour * 100 + tm.tm_min;
        }
        a.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    // Only the newest block carries the day's volume from the quote (and the amount for stocks).
    // An index out of range writes zeros.
    if (newest) {
        const SimQuote* q = nullptr;
        if (futures && index >= 0 && index < static_cast<int>(m_market.Contracts().size()))
            q = &m_market.Contracts()[static_cast<std::size_t>(index)].q;
        else if (!futures && index >= 0 && index < static_cast<int>(m_market.Stocks().size()))
            q = &m_market.Stocks()[static_cast<std::size_t>(index)].q;
        AppendU32(a, q ? static_cast<DWORD>(q->nVolume) : 0);
        if (!futures)
            AppendU32(a, q ? static_cast<DWORD>(q->nAmount) : 0);
        // Both low request bits set and no leg type: the stock's first answer, with bit 1 added.
        if (!futures && (t & 3) == 3 && !legType) {
            // a stock's first answer carries the day's minutes for the page's small trend
            PutU16(&a[0], static_cast<WORD>(GetU16(a.data()) | 2));
            AppendFirstAnswerMinutes(m_market, index, a);
        }
        if (t == 0x8913) {
            // the first answer keeps both low bits of its request: its ticks follow (22 + 28n)
            PutU16(&a[0], static_cast<WORD>(GetU16(a.data()) | 2));
            AppendTickTail(a, index);
        }
    }
    // Advanced after answering, so the next request without bit 0 continues further back.
    back += take;
    ask.nAnswered = static_cast<int>(take);
    m_aKLineAsks.push_back(ask);
    Send(s, a);
}

namespace {
// the 18-byte tick record: stocks a u16 bar index with 0x2000 at the bid and 0x4000 at the ask and a
// cumulative volume (the reader differences them), others a side character and a byte and the deal's
// volume; then u32 price, i32 volume, i32 time, i32 open-interest change (a contract's deal's, in lots
// of lot; none for stocks)
void AppendTicks(std::string& a, const std::vector<SimDeal>& ticks, BYTE market, LONG cumBefore, LONG lot = 1)
{
    // cum starts at the volume dealt before the first tick, so a stock's ticks carry the running
    // day volume that the reader differences.
    LONG cum = cumBefore;
    for (const SimDeal& d : ticks) {
        cum += d.nVolume;
        // A market byte below 48 is a stock: a u16 minute index with side flags. Other markets get
        // a '+', '-' or ' ' side character and a zero byte.
        if (market < 48) {
            const int idx = CSimTape::MinuteIndex(market, static_cast<std::time_t>(d.tTime));
            AppendU16(a, static_cast<WORD>(idx | (d.chSide == 'S' ? 0x2000 : 0) | (d.chSide == 'B' ? 0x4000 : 0)));
        } else {
            a.push_back(d.chSide == 'S' ? '-' : (d.chSide == 'B' ? '+' : ' '));
            a.push_back('\0');
        }
        AppendU32(a, static_cast<DWORD>(d.nPrice));
        AppendU32(a, static_cast<DWORD>(market < 48 ? cum : d.nVolume));
        AppendU32(a, static_cast<DWORD>(d.tTime));
        // Stocks carry no open-interest change; a contract's deal gives it in lots of lot.
        AppendU32(a, static_cast<DWORD>(market < 48 ? 0 : DealOiChange(d, lot)));
    }
}
// The tick block always has room for this many 18-byte records.
constexpr int kTicks = 11;
} // namespace

void CSimStation::OnMinuteRequest(Session* s, const std::string& p)
{
    // 0x0401 {price, cumulative volume}, 0x0403 the same with buy and sell, both after 11 ticks;
    // 0x0402 {buy, sell} from offset 12. Volumes in shares, buy and sell cumulative. A request that names
    // no known stock gets an empty answer.
    if (p.size() < 10)
        return;
    const WORD t = GetU16(p.data());
    // A key needs 19 bytes. Without one, or for an unknown stock, the index is -1 and the answer
    // has no minutes and no ticks.
    const int index = p.size() >= 19 ? m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12])) : -1;
    std::vector<SimMinute> minutes;
    std::vector<SimDeal> ticks;
    LONG cumBefore = 0;
    const std::time_t now = m_market.Now();
    const BYTE market = index >= 0 ? static_cast<BYTE>(p[12]) : 0;
    if (index >= 0) {
        CSimTape& tape = m_market.Tape();
        minutes = tape.Minutes(CSimMarket::StockId(index), now);
        // cumBefore is the day's total deal volume less the volume of the ticks sent. For example,
        // 10000 for the day and 1200 in the ticks gives 8800, so the first tick reports 8800 plus
        // its own volume.
        ticks = tape.Ticks(CSimMarket::StockId(index), now, kTicks);
        for (const SimDeal& d : tape.Deals(CSimMarket::StockId(index), now))
            cumBefore += d.nVolume;
        for (const SimDeal& d : ticks)
            cumBefore -= d.nVolume;
    }
    // minute 0 is the opening call (9:30): the first deal's price, no volume yet; the tape's minutes,
    // each labelled by its end, follow from minute 1
    if (!minutes.empty()) {
        // The inserted opening minute keeps the first minute's open as its price, with every
        // volume zeroed.
        SimMinute open = minutes.front();
        open.nClose = open.nOpen;
        open.nCumVolume = 0;
        open.nBuy = open.nSell = 0;
        minutes.insert(minutes.begin(), open);
    }
    std::string a(12, '\0');
    PutU16(&a[0], t);
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    std::memcpy(&a[8], &p[8], 2);
    // The count includes the inserted opening minute.
    PutU16(&a[10], static_cast<WORD>(minutes.size()));
    if (t != 0x0402) {
        AppendTicks(a, ticks, market, cumBefore);
        // The tick block is forced to exactly 11 records (198 bytes), zero-filled when fewer, so
        // the minutes always start at offset 210.
        a.resize(12 + kTicks * 18, '\0');
    }
    LONG buy = 0, sell = 0;
    // Buy and sell are running sums of each minute's figures. Minutes of 5/3 and 7/2 go out as 5/3
    // and then 12/5.
    for (const SimMinute& m : minutes) {
        buy += m.nBuy;
        sell += m.nSell;
        if (t != 0x0402) {
            AppendU32(a, static_cast<DWORD>(m.nClose));
            AppendU32(a, static_cast<DWORD>(m.nCumVolume));
        }
        // Any type other than 0x0401 gets the buy and sell pair; 0x0403 gets both pairs per
        // minute.
        if (t != 0x0401) {
            AppendU32(a, static_cast<DWORD>(buy));
            AppendU32(a, static_cast<DWORD>(sell));
        }
    }
    Send(s, a);
}

void CSimStation::SubscribeAsked(Session* s, const std::string& p)
{
    // a page that asks for a security's minutes or bars follows its quotes: it is pushed from now on
    if (p.size() < 17)
        return;
    // A market byte below 48 is a stock key at offset 12; anything else is a contract index at
    // offset 13.
    if (static_cast<BYTE>(p[12]) < 48) {
        if (p.size() < 19)
            return;
        const int k = m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
        if (k >= 0) {
            // The security enters both the page's set and the push set, so PushDue covers it from
            // now on.
            s->pageStocks.insert(k);
            s->stocks.insert(k);
        }
        return;
    }
    const LONG idx = static_cast<LONG>(GetU32(&p[13]));
    if (idx >= 0 && idx < static_cast<LONG>(m_market.Contracts().size())) {
        s->pageContracts.insert(static_cast<int>(idx));
        s->contracts.insert(static_cast<int>(idx));
    }
}

void CSimStation::SendAskedRecord(Session* s, const std::string& p)
{
    // a page shows its security's quote beside its bars or minutes now, not only at the next push tick
    // (after the close, or with the timer off, there may be none)
    if (p.size() < 17 || m_bStall)
        return;
    const auto now = static_cast<DWORD>(m_market.Now());
    if (static_cast<BYTE>(p[12]) < 48) {
        const int k = p.size() < 19 ? -1 : m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
        // The insert succeeds only the first time, so each session gets this whole record once per
        // security; later pages rely on the pushes.
        if (k >= 0 && s->sentStocks.insert(k).second)
            Send(s, m_market.BuildPush({k}, {true}, {}, {}, now));
        return;
    }
    const LONG idx = static_cast<LONG>(GetU32(&p[13]));
    if (idx >= 0 && idx < static_cast<LONG>(m_market.Contracts().size()) &&
        s->sentContracts.insert(static_cast<int>(idx)).second)
        Send(s, m_market.BuildPush({}, {}, {static_cast<int>(idx)}, {true}, now));
}

void CSimStation::AppendTickTail(std::string& a, LONG index)
{
    // after the day's volume: the amount, a u16 tick count and the newest ticks (at 22 + 28n)
    std::vector<SimDeal> ticks;
    SimDaySummary day;
    LONG lot = 1;
    // An index out of range leaves no ticks, a zero summary and market 48, so the ticks use the
    // non-stock form.
    if (index >= 0 && index < static_cast<LONG>(m_market.Contracts().size())) {
        const int id = CSimMarket::ContractId(static_cast<int>(index));
        ticks = m_market.Tape().Ticks(id, m_market.Now(), kTicks);
        day = m_market.Tape().Summary(id, m_market.Now());
        if (const CSimTape::Security* sec = m_market.Tape().Find(id))
            lot = sec->nLot;
    }
    // The amount goes out as the value divided by 10000: 123456789 gives 12345.
    AppendU32(a, static_cast<DWORD>(day.nValue / 10000));
    AppendU16(a, static_cast<WORD>(ticks.size()));
    const BYTE market = index >= 0 && index < static_cast<LONG>(m_market.Contracts().size())
                            ? m_market.Contracts()[static_cast<std::size_t>(index)].abRec[0]
                            : 48;
    AppendTicks(a, ticks, market, 0, lot);
}

void CSimStation::OnMinuteTickRequest(Session* s, const std::string& p)
{
    // the stock analysis page's form: a contract's minutes of the trading day as one-minute bars, the
    // day's volume, then the tail of the K-line answer
    if (p.size() < 18)
        return;
    // The contract index is read at offset 13, as in the K-line request.
    const LONG index = static_cast<LONG>(GetU32(&p[13]));
    std::vector<SimMinute> minutes;
    SimDaySummary day;
    LONG oi = 0;
    if (index >= 0 && index < static_cast<LONG>(m_market.Contracts().size())) {
        const int id = CSimMarket::ContractId(static_cast<int>(index));
        minutes = m_market.Tape().Minutes(id, m_market.Now());
        day = m_market.Tape().Summary(id, m_market.Now());
        oi = m_market.Contracts()[static_cast<std::size_t>(index)].q.nOpenInterest;
    }
    // Capped so the count fits a signed 16-bit field.
    if (minutes.size() > 32767)
        minutes.resize(32767);
    std::string a(12, '\0');
    // The answer is always typed 0x8913, whatever the request type, so its layout matches the
    // K-line first answer: bars, then volume, then the tick tail.
    PutU16(&a[0], 0x8913);
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    std::memcpy(&a[8], &p[8], 2);
    PutU16(&a[10], static_cast<WORD>(minutes.size()));
    for (const SimMinute& m : minutes) {
        // Every bar carries the contract's current open interest.
        SimBar b{static_cast<std::int32_t>(m.tTime), m.nOpen, m.nHigh, m.nLow, m.nClose, m.nVolume, oi};
        a.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    AppendU32(a, static_cast<DWORD>(day.nVolume));
    AppendTickTail(a, index);
    Send(s, a);
}

void CSimStation::OnInfoMarkRequest(Session* s, const std::string& p)
{
    // Answers only a request carrying 0x72F2 at offset 8 and a known stock.
    if (p.size() < 26 || GetU16(&p[8]) != 0x72F2)
        return;
    int index = m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
    if (index < 0)
        return;
    // three marks on days of the security's history
    std::vector<SimBar> days = KLineSeries(false, index, 0x90, 0);
    std::string a(72, '\0');
    PutU16(&a[0], 0x0B21);
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    PutU16(&a[8], 0x72F2);
    std::memcpy(&a[10], &p[12], 7);
    int count = 0;
    // Marks fall 200, 40 and 5 daily bars before the newest. A history too short for one skips
    // that mark, so the count is the number actually written.
    for (std::size_t back : {200u, 40u, 5u}) { // oldest first, as the client keeps them
        if (back >= days.size())
            continue;
        std::time_t tt = days[days.size() - 1 - back].nTime;
        std::tm tm{};
        localtime_r(&tt, &tm);
        std::string r(80, '\0');
        PutU32(&r[0], static_cast<DWORD>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday));
        PutU32(&r[4], 93000);
        std::string text = Utf8ToGbk("公司公告 " + std::to_string(count + 1));
        // The title is cut at 63 bytes, so at least one zero byte follows it in its 64-byte field.
        std::memcpy(&r[8], text.data(), std::min<std::size_t>(text.size(), 63));
        PutU32(&r[72], 120); // the item's text: its length and offset for the viewer's request
        // The texts are taken to lie back to back, 120 bytes each, in the order of the marks.
        PutU32(&r[76], static_cast<DWORD>(count * 120));
        a += r;
        ++count;
    }
    // The count sits after the 7-byte key copied to offset 10.
    PutU32(&a[17], static_cast<DWORD>(count));
    Send(s, a);
}

void CSimStation::OnUdp()
{
    while (m_pUdp->hasPendingDatagrams()) {
        QNetworkDatagram d = m_pUdp->receiveDatagram();
        QByteArray in = d.data();
        // A datagram shorter than 14 bytes is neither counted nor answered; while stalled, one is
        // counted but gets no reply.
        if (in.size() < 14)
            continue;
        ++m_nUdp;
        if (m_bStall)
            continue;
        // The reply echoes the first 14 bytes and adds the configured limit and load.
        std::string out(in.constData(), 14);
        AppendU32(out, static_cast<DWORD>(m_cfg.nLimit));
        AppendU32(out, static_cast<DWORD>(m_cfg.nLoad));
        m_pUdp->writeDatagram(out.data(), static_cast<qint64>(out.size()), d.senderAddress(),
                              static_cast<quint16>(d.senderPort()));
    }
}

void CSimStation::DropAll()
{
    // The sockets are collected first; the sessions themselves are erased later by the queued
    // disconnected handler, not here.
    std::vector<QTcpSocket*> socks;
    for (auto& [sock, s] : m_sessions)
        socks.push_back(sock);
    for (QTcpSocket* sock : socks)
        sock->abort();
}

void CSimStation::SendPacket(const std::string& packet)
{
    // Only logged-in sessions receive it, framed and subject to the transfer hold.
    for (auto& [sock, s] : m_sessions)
        if (s->bLoggedIn)
            Send(s.get(), packet);
}

void CSimStation::SendBytes(const std::string& bytes)
{
    // The bytes are written raw, with no framing and no transfer hold.
    for (auto& [sock, s] : m_sessions)
        if (s->bLoggedIn)
            sock->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void CSimStation::SendServerText(const std::string& utf8)
{
    std::string g = Utf8ToGbk(utf8);
    // A 14-byte header typed 0x0C00 with the GBK text length at offset 10, followed by the text.
    std::string p(14, '\0');
    PutU16(&p[0], 0x0C00);
    PutU32(&p[10], static_cast<DWORD>(g.size()));
    p += g;
    SendPacket(p);
}

void CSimStation::PushNews(int n)
{
    // The next item is taken even while stalled, so an item published then is never sent.
    if (std::string a = m_news.PublishNext(n); !a.empty() && !m_bStall)
        SendPacket(a);
}

void CSimStation::TurnDay()
{
    std::vector<int> stocks, contracts;
    // True only when the tables' date moved; the lists gain the securities that turned.
    const bool tables = m_market.TurnDay(stocks, contracts);
    if (!tables && stocks.empty() && contracts.empty())
        return;
    const std::set<int> turnedS(stocks.begin(), stocks.end()), turnedC(contracts.begin(), contracts.end());
    const DWORD now = static_cast<DWORD>(m_market.Now());
    for (auto& [sock, s] : m_sessions) {
        if (!s->bLoggedIn)
            continue;
        // A new date resends the whole stock init to every logged-in session.
        if (tables)
            Send(s.get(), m_market.BuildStockInit());
        // whole records: nothing of the day before stays in them
        std::vector<int> vs, vc;
        for (int i : s->stocks)
            if (turnedS.count(i)) {
                vs.push_back(i);
                // The turned records go out whole and count as sent, so the next push sends only
                // changes.
                s->sentStocks.insert(i);
            }
        for (int i : s->contracts)
            if (turnedC.count(i)) {
                vc.push_back(i);
                s->sentContracts.insert(i);
            }
        if (!vs.empty() || !vc.empty())
            Send(s.get(), m_market.BuildPush(vs, std::vector<bool>(vs.size(), true), vc,
                                             std::vector<bool>(vc.size(), true), now));
    }
}

void CSimStation::PushDue()
{
    if (m_bStall)
        return;
    // The day is turned before stepping, so the deals below fall into the new day.
    TurnDay();
    // a market's rhythm: a security is pushed when it traded, each on average every few seconds,
    // some rarely, none outside its sessions
    std::set<int> stocks, contracts;
    for (auto& [sock, s] : m_sessions)
        if (s->bLoggedIn) {
            stocks.insert(s->stocks.begin(), s->stocks.end());
            contracts.insert(s->contracts.begin(), s->contracts.end());
            // A session following big deals makes every stock a candidate.
            for (int i = 0; s->bigDeals.bOn && i < static_cast<int>(m_market.Stocks().size()); ++i)
                stocks.insert(i);
        }
    AddIndexMembers(stocks);
    std::vector<int> ds, dc;
    // Securities are stepped once for all sessions, so every session sees the same deal.
    m_market.DueNow({stocks.begin(), stocks.end()}, {contracts.begin(), contracts.end()}, ds, dc);
    m_market.Step(ds, dc);
    const std::set<int> dueS(ds.begin(), ds.end()), dueC(dc.begin(), dc.end());
    const DWORD now = static_cast<DWORD>(m_market.Now());
    for (auto& [sock, s] : m_sessions) {
        if (!s->bLoggedIn)
            continue;
        std::vector<int> vs, vc;
        std::vector<bool> fs, fc;
        // what traded, and what the session subscribed since the last tick: its whole record at once,
        // also outside the sessions
        for (int i : s->stocks)
            if (dueS.count(i) || !s->sentStocks.count(i)) {
                vs.push_back(i);
                // true only on the first send, which asks BuildPush for the whole record; later
                // sends are changes.
                fs.push_back(s->sentStocks.insert(i).second);
            }
        for (int i : s->contracts)
            if (dueC.count(i) || !s->sentContracts.count(i)) {
                vc.push_back(i);
                fc.push_back(s->sentContracts.insert(i).second);
            }
        if (!vs.empty() || !vc.empty())
            Send(s.get(), m_market.BuildPush(vs, fs, vc, fc, now));
        // Each session's big-deal state decides which new deals it still has to receive.
        if (std::string a = CDealAnswers(m_market).PushNew(s->bigDeals); !a.empty())
            Send(s.get(), a);
    }
}

void CSimStation::PushOnce()
{
    if (m_bStall)
        return;
    TurnDay();
    // The push time is taken before stepping.
    DWORD now = static_cast<DWORD>(m_market.Now());
    for (auto& [sock, s] : m_sessions) {
        if (!s->bLoggedIn)
            continue;
        // exactly what the session subscribed to; a session following big deals sees the whole market trade
        if (s->stocks.empty() && s->contracts.empty() && !s->bigDeals.bOn)
            continue;
        std::vector<int> vs(s->stocks.begin(), s->stocks.end()), vc(s->contracts.begin(), s->contracts.end());
        // Stepping happens per session here, so a security followed by two sessions deals twice in
        // one call.
        m_market.Step(vs, vc);
        for (int i = 0; s->bigDeals.bOn && i < static_cast<int>(m_market.Stocks().size()); ++i)
            if (!s->stocks.count(i))
                m_market.Step({i}, {});
        std::vector<bool> fs, fc;
        for (int i : vs)
            fs.push_back(s->sentStocks.insert(i).second);
        for (int i : vc)
            fc.push_back(s->sentContracts.insert(i).second);
        if (!vs.empty() || !vc.empty())
            Send(s.get(), m_market.BuildPush(vs, fs, vc, fc, now));
        if (std::string a = CDealAnswers(m_market).PushNew(s->bigDeals); !a.empty())
            Send(s.get(), a);
    }
}

void CSimStation::PushPreOpen(int contract)
{
    m_market.PreOpen(contract);
    const DWORD now = static_cast<DWORD>(m_market.Now());
    for (auto& [sock, s] : m_sessions)
        if (s->bLoggedIn && s->contracts.count(contract))
            Send(s.get(), m_market.BuildPush({}, {}, {contract}, {!s->sentContracts.count(contract)}, now));
}

void CSimStation::OnReportQuoteRequest(Session* s, const std::string& p)
{
    if (p.size() < 12)
        return;
    const WORD page = GetU16(&p[2]);
    const DWORD tag = GetU32(&p[4]);
    const int n = static_cast<SHORT>(GetU16(&p[10]));
    std::vector<int> vs, vc;
    // Entries are 7 bytes from offset 12. The loop stops at the count or at the end of the packet,
    // and a negative count reads nothing; three entries need 33 bytes.
    for (int i = 0; i < n && 12 + 7 * (i + 1) <= static_cast<int>(p.size()); ++i) {
        const BYTE* e = reinterpret_cast<const BYTE*>(&p[12 + 7 * i]);
        if (e[0] < 48) {
            const int k = m_market.FindStock(e);
            if (k >= 0) {
                s->stocks.insert(k);
                vs.push_back(k);
            }
        } else {
            const LONG idx = static_cast<LONG>(GetU32(e + 1));
            if (idx >= 0 && idx < static_cast<LONG>(m_market.Contracts().size())) {
                s->contracts.insert(idx);
                vc.push_back(static_cast<int>(idx));
            }
        }
    }
    // the acknowledgement echoes the header and the serial; the asked quotes follow as a push of
    // whole records, also for those sent before: a list shown again takes its rows as they are now,
    // not as the change since it last saw them
    std::string a(12, '\0');
    // The acknowledgement echoes the type, page, tag and serial, and is sent even when no entry
    // matched.
    PutU16(&a[0], GetU16(p.data()));
    PutU16(&a[2], page);
    PutU32(&a[4], tag);
    std::memcpy(&a[8], &p[8], 2);
    Send(s, a);
    if (vs.empty() && vc.empty())
        return;
    for (int i : vs)
        s->sentStocks.insert(i);
    for (int i : vc)
        s->sentContracts.insert(i);
    Send(s, m_market.BuildPush(vs, std::vector<bool>(vs.size(), true), vc, std::vector<bool>(vc.size(), true),
                               static_cast<DWORD>(m_market.Now())));
}

// Builds the sort value for a key. empty marks a value without meaning, which sorts last in either
// direction.
static double StationSortValue(const SimQuote& q, int key, bool& empty)
{
    empty = false;
    switch (key) {
    case 1:
        return q.nLast;
    case 2:
        // With no last price the change is 0, but it still sorts as a value.
        return q.nLast ? q.nLast - q.nPrevClose : 0;
    case 4:
        return q.nVolume;
    case 5:
        // change percent; a security without a previous close has none
        if (q.nPrevClose == 0 || q.nLast == 0) {
            empty = true;
            return 0;
        }
        // Example: last 1050 and previous close 1000 give 5.0.
        return (q.nLast - q.nPrevClose) * 100.0 / q.nPrevClose;
    case 6:
        return q.nOpen;
    case 7:
        return q.nHigh;
    case 8:
        return q.nLow;
    case 10:
        return q.nBid;
    case 11:
        return q.nAsk;
    case 14:
        return q.nAmount;
    case 15:
        // amplitude: the day's range over the previous close
        if (q.nPrevClose == 0 || q.nHigh == 0) {
            empty = true;
            return 0;
        }
        // Example: high 1080, low 990 and previous close 1000 give 9.0.
        return (q.nHigh - q.nLow) * 100.0 / q.nPrevClose;
    default:
        empty = true;
        return 0;
    }
}

void CSimStation::OnSortedListRequest(Session* s, const std::string& p)
{
    if (p.size() < 19)
        return;
    const WORD page = GetU16(&p[2]);
    const DWORD tag = GetU32(&p[4]);
    const WORD type = GetU16(p.data());
    const int key = type & 0xFF;
    const bool ascending = (type & 0x0100) != 0;
    // The member count is the field less one, and the 7-byte member keys start at offset 19.
    const int m = static_cast<SHORT>(GetU16(&p[10])) - 1;
    if (m < 0 || 19 + 7 * static_cast<std::size_t>(m) > p.size())
        return;
    // the members: a whole market, a market and a code prefix, any market and a prefix, or a key
    auto member = [&](const BYTE* rec) {
        for (int i = 0; i < m; ++i) {
            const BYTE* k = reinterpret_cast<const BYTE*>(&p[19 + 7 * i]);
            // a market byte below 0x10 is a security type over both exchanges
            const bool market =
                k[0] == 0 || k[0] == rec[0] || (k[0] < 0x10 && (rec[0] == (0x10 | k[0]) || rec[0] == (0x20 | k[0])));
            if (!market)
                continue;
            // The code prefix is the key's code with trailing zeros dropped. An all-zero code
            // gives length 0, which matches every security of the market.
            int len = 6;
            while (len > 0 && k[len] == 0)
                --len;
            if (std::memcmp(k + 1, rec + 1, static_cast<std::size_t>(len)) == 0)
                return true;
        }
        return false;
    };
    struct Item {
        std::string key7;
        double v;
        bool empty;
    };
    std::vector<Item> items;
    for (const SimStock& st : m_market.Stocks())
        if (member(st.abRec)) {
            bool empty = false;
            const double v = StationSortValue(st.q, key, empty);
            items.push_back({std::string(reinterpret_cast<const char*>(st.abRec), 7), v, empty});
        }
    for (const SimContract& c : m_market.Contracts())
        if (member(c.abRec)) {
            bool empty = false;
            const double v = StationSortValue(c.q, key, empty);
            std::string k(7, '\0');
            k[0] = static_cast<char>(c.abRec[0]);
            // A contract's key is its market byte, then its u16 index, then zeros.
            PutU16(&k[1], static_cast<WORD>(c.nIndex));
            items.push_back({k, v, empty});
        }
    // The stable sort keeps table order among equal values; the empty values go last.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.empty != b.empty)
            return b.empty;
        return ascending ? a.v < b.v : a.v > b.v;
    });
    if (items.size() > 30000)
        items.resize(30000);
    std::string a(12, '\0');
    PutU16(&a[0], type);
    PutU16(&a[2], page);
    PutU32(&a[4], tag);
    std::memcpy(&a[8], &p[8], 2);
    PutU16(&a[10], static_cast<WORD>(items.size()));
    for (const Item& it : items)
        a += it.key7;
    Send(s, a);
}

int CSimStation::SessionCount() const
{
    int n = 0;
    // Only logged-in sessions count.
    for (auto& [sock, s] : m_sessions)
        n += s->bLoggedIn ? 1 : 0;
    return n;
}

std::vector<int> CSimStation::SubscribedContracts() const
{
    std::set<int> all;
    // Covers every session, logged in or not.
    for (auto& [sock, s] : m_sessions)
        all.insert(s->contracts.begin(), s->contracts.end());
    return {all.begin(), all.end()};
}

std::vector<int> CSimStation::SubscribedStocks() const
{
    std::set<int> all;
    for (auto& [sock, s] : m_sessions)
        all.insert(s->stocks.begin(), s->stocks.end());
    return {all.begin(), all.end()};
}

void CSimStation::OnStockInfoRequest(Session* s, const std::string& p)
{
    // Answers only a request carrying 0x71F1 at offset 8 and a known stock.
    if (p.size() < 26 || GetU16(&p[8]) != 0x71F1)
        return;
    const int index = m_market.FindStock(reinterpret_cast<const BYTE*>(&p[12]));
    if (index < 0)
        return;
    const SimStock& st = m_market.Stocks()[static_cast<std::size_t>(index)];
    const std::string code(reinterpret_cast<const char*>(st.abRec + 1), 6);
    // The name is the 8 GBK bytes at offset 7 of the code record.
    const std::string name = GbkToUtf8(std::string(reinterpret_cast<const char*>(st.abRec + 7), 8).c_str());
    struct Seeded {
        DWORD date, time;
        const char* title;
        std::string text;
    };
    // a small information set per stock, the same on every run
    const std::vector<Seeded> set = {
        {20261201, 93000, "公司概况",
         "【公司概况】\r\n公司名称：" + name + "股份有限公司\r\n证券代码：" + code +
             "\r\n主营业务：证券市场模拟数据服务。\r\n"},
        {20261205, 150000, "财务分析",
         "【财务分析】\r\n每股收益：0." + code.substr(4) + " 元\r\n净资产收益率：" + code.substr(3, 1) + ".5%\r\n"},
        {20261208, 91500, "最新提示", "【最新提示】\r\n" + name + "本周无停牌安排。\r\n"},
    };
    const DWORD askDate = GetU32(&p[19]);
    const DWORD askTime = GetU16(&p[23]);
    // A request date of 0 asks for the whole set and is answered with 0x0B11. Otherwise it is
    // answered with 0x0B10 and only the items newer than the date and time the client holds.
    const bool whole = askDate == 0;
    std::string items, targets, texts;
    DWORD count = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const Seeded& e = set[i];
        // The item's time is hhmmss and the asked time hhmm. On the same date, 150000 compares as
        // 1500 against an asked 1500, so that item is skipped.
        if (!whole && (e.date < askDate || (e.date == askDate && e.time / 100 <= askTime)))
            continue; // the client holds it
        const std::string text = Utf8ToGbk(e.text);
        std::string item(80, '\0');
        PutU32(&item[0], e.date);
        PutU32(&item[4], e.time);
        const std::string title = Utf8ToGbk(e.title);
        std::memcpy(&item[8], title.data(), std::min<std::size_t>(title.size(), 63));
        PutU32(&item[72], static_cast<DWORD>(text.size()));
        // The text's length and offset are taken within the concatenated texts that end the
        // answer.
        PutU32(&item[76], static_cast<DWORD>(texts.size()));
        items += item;
        const WORD slot = static_cast<WORD>(i);
        // Each sent item's index in the set, appended only to incremental answers.
        targets.append(reinterpret_cast<const char*>(&slot), 2);
        texts += text;
        ++count;
    }
    std::string a(72, '\0');
    PutU16(&a[0], whole ? 0x0B11 : 0x0B10);
    PutU16(&a[2], GetU16(&p[2]));
    PutU32(&a[4], GetU32(&p[4]));
    PutU16(&a[8], 0x71F1);
    std::memcpy(&a[10], &p[12], 7);
    PutU32(&a[17], count);
    // After the count comes the total text length; then the items, the targets when incremental,
    // and the texts.
    PutU32(&a[21], static_cast<DWORD>(texts.size()));
    a += items;
    if (!whole)
        a += targets;
    a += texts;
    Send(s, a);
}

} // namespace sim
