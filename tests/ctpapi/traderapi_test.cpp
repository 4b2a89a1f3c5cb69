// The trader API stand-in and the session's requests: a request never waits on the network (the
// API queues it for its own writer), a refused query is never waited for on the API's callback
// thread, and the session's callbacks that report to the user (token form, quote and cancel
// errors).
#include "tests/trading/support/TradeCoreAccess.h"
#include "ctpapi/CtpWire.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestSupport.h"
#include "trading/CtpTrader.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A front that sends its hello and then never reads: whatever the API writes fills the socket.
class DeafFront {
public:
    DeafFront()
    {
        m_fd = bvtest::ListenLoopback(4, m_port);
        m_thread = std::thread([this] {
            int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            ctpwire::FRONTHELLO h{};
            ctpwire::SendAll(c, ctpwire::Encode(ctpwire::T_FRONTHELLO, 0, 0, 0, nullptr, &h, sizeof h));
            std::unique_lock<std::mutex> lk(m_mtx);
            m_conn = c;
            m_cv.notify_all();
            m_cv.wait(lk, [this] { return m_bEnd; });
            ::close(c);
        });
    }
    ~DeafFront()
    {
        {
            std::lock_guard<std::mutex> lk(m_mtx);
            m_bEnd = true;
        }
        m_cv.notify_all();
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lk(m_mtx);
        return m_cv.wait_for(lk, std::chrono::seconds(5), [this] { return m_conn >= 0; });
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1, m_conn = -1;
    uint16_t m_port = 0;
    bool m_bEnd = false;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::thread m_thread;
};

class QuietSpi : public CThostFtdcTraderSpi {
public:
    std::atomic<int> connected{0};
    void OnFrontConnected() override { ++connected; }
};

// The proxy part the session writes after each front address is read back as written, and a part
// that cannot be read never leads to the front directly.
TEST(TraderApi, FrontAddressesCarryTheSessionsProxy)
{
    CTPLOGIN l;
    l.strProxyHost = "10.0.0.9";
    l.nProxyPort = 1080;
    const struct {
        int type;
        const char* user;
        const char* password;
        int version;
    } kCases[] = {{0, "", "", 0}, {1, "", "", 4}, {2, "", "", 5}, {2, "u", "p:w@d", 5}, {3, "u", "p", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        l.nProxyType = c.type;
        l.strProxyUser = c.user;
        l.strProxyPassword = c.password;
        ctpwire::FRONTPROXY p;
        ASSERT_TRUE(ctpwire::ParseFrontProxy("tcp://127.0.0.1:17001" + CCtpTrader::ProxySuffix(l), p));
        EXPECT_EQ(p.nVersion, c.version);
        if (c.version) {
            EXPECT_EQ(p.strUser, c.user);
            EXPECT_EQ(p.strPassword, c.password);
            EXPECT_EQ(p.strHost, "10.0.0.9");
            EXPECT_EQ(p.nPort, 1080);
        }
    }
    DeafFront front;
    const std::string direct = "tcp://127.0.0.1:" + std::to_string(front.Port());
    for (const char* bad : {" http://127.0.0.1:8080", " sock5://:@127.0.0.1:0", " sock4://127.0.0.1"}) {
        SCOPED_TRACE(bad);
        ctpwire::FRONTPROXY p;
        EXPECT_FALSE(ctpwire::ParseFrontProxy(direct + bad, p));
        EXPECT_EQ(ctpwire::ConnectFront(direct + bad), -1);
    }
}

TEST(TraderApi, RequestsNeverWaitOnTheNetwork)
{
    DeafFront front;
    bvtest::TempProgramDir dir;
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::CreateFtdcTraderApi("");
    QuietSpi spi;
    api->RegisterSpi(&spi);
    std::string addr = "tcp://127.0.0.1:" + std::to_string(front.Port());
    api->RegisterFront(addr.data());
    api->Init();
    ASSERT_TRUE(front.WaitConnected());
    for (int k = 0; k < 500 && !spi.connected; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(spi.connected, 1);

    // far more than the socket buffers hold: a caller that wrote itself would block here
    auto sent = std::async(std::launch::async, [api] {
        CThostFtdcInputOrderField f{};
        std::strcpy(f.InstrumentID, "rb2405");
        int refused = 0;
        for (int k = 0; k < 40000; ++k)
            refused += api->ReqOrderInsert(&f, k + 1) != 0;
        return refused;
    });
    const bool returned = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned);
    if (returned) {
        EXPECT_EQ(sent.get(), 0);
    }
    api->Release(); // ends the writer blocked on the deaf front, and the reader
    if (!returned)
        sent.wait();
}

// A front that sends its bytes one at a time, a gap apart: from its hello on, or after a whole hello
// the endless body of a frame. It reads what the API sends meanwhile, counting the heartbeats, and
// notes when the API gives the first link up; later links are taken and left alone.
class DripFront {
public:
    DripFront(bool dripHello, std::chrono::milliseconds gap) : m_bDripHello(dripHello), m_gap(gap)
    {
        m_fd = bvtest::ListenLoopback(4, m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~DripFront()
    {
        m_bEnd = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
        for (int c : m_later)
            ::close(c);
    }
    int Port() const { return m_port; }
    bool Closed() const { return m_bClosed; }
    int Beats() const { return m_nBeats; }
    int Sent() const { return m_nSent; }

private:
    void Serve()
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        ctpwire::FRONTHELLO h{};
        const std::string hello = ctpwire::Encode(ctpwire::T_FRONTHELLO, 0, 0, 0, nullptr, &h, sizeof h);
        if (!m_bDripHello)
            ctpwire::SendAll(c, hello);
        // a frame whose length promises far more than ever comes
        std::string drip = m_bDripHello ? hello : std::string("\x00\x00\x01\x00", 4) + std::string(1 << 16, 'x');
        std::string in;
        for (std::size_t at = 0; !m_bEnd && !m_bClosed && at < drip.size(); ++at) {
            ::send(c, drip.data() + at, 1, MSG_NOSIGNAL);
            ++m_nSent;
            const auto next = std::chrono::steady_clock::now() + m_gap;
            while (!m_bEnd && !m_bClosed && std::chrono::steady_clock::now() < next) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                char buf[4096];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    m_bClosed = true;
                    break;
                }
                in.append(buf, static_cast<std::size_t>(n));
                ctpwire::Frame f;
                while (in.size() >= 4) {
                    uint32_t len = 0;
                    std::memcpy(&len, in.data(), 4);
                    if (in.size() < 4 + len)
                        break;
                    if (ctpwire::Decode(std::string_view(in).substr(4, len), f) && f.h.type == ctpwire::T_HEARTBEAT)
                        ++m_nBeats;
                    in.erase(0, 4 + len);
                }
            }
        }
        ::close(c);
        // the API's next links: taken, never answered
        while (!m_bEnd) {
            const int more = ::accept(m_fd, nullptr, nullptr);
            if (more < 0)
                return;
            m_later.push_back(more);
        }
    }

    bool m_bDripHello;
    std::chrono::milliseconds m_gap;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_bEnd{false}, m_bClosed{false};
    std::atomic<int> m_nBeats{0}, m_nSent{0};
    std::vector<int> m_later;
    std::thread m_thread;
};

class LinkSpi : public CThostFtdcTraderSpi {
public:
    std::atomic<int> connected{0}, reason{0};
    void OnFrontConnected() override { ++connected; }
    void OnFrontDisconnected(int r) override { reason = r; }
};

// A front that sends its hello or a frame a byte at a time, each byte well within the time-out, is
// given up once the frame is not whole within the time-out; the heartbeat goes on while it comes.
TEST(TraderApi, AFrameThatComesAByteAtATimeHasTheTimeOutAsAWhole)
{
    struct Beat {
        ctpwire::HEARTBEAT was = ctpwire::Heartbeat();
        Beat() { ctpwire::SetHeartbeat({200, 1000, 2500}); }
        ~Beat() { ctpwire::SetHeartbeat(was); }
    } beat;
    for (const bool dripHello : {false, true}) {
        SCOPED_TRACE(dripHello ? "the hello" : "a frame after the hello");
        DripFront front(dripHello, std::chrono::milliseconds(300));
        CThostFtdcTraderApi* api = CThostFtdcTraderApi::CreateFtdcTraderApi("");
        LinkSpi spi;
        api->RegisterSpi(&spi);
        std::string addr = "tcp://127.0.0.1:" + std::to_string(front.Port());
        api->RegisterFront(addr.data());
        const auto start = std::chrono::steady_clock::now();
        api->Init();
        // the hello alone would take 8 s and the frame far longer: the time-out is 2.5 s
        EXPECT_TRUE(bvtest::WaitFor([&] { return front.Closed(); }, 20000));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(6)) << front.Sent() << " bytes sent";
        if (dripHello) {
            EXPECT_EQ(spi.connected, 0);
        } else {
            EXPECT_EQ(spi.connected, 1);
            EXPECT_TRUE(bvtest::WaitFor([&] { return spi.reason != 0; }, 5000));
            EXPECT_EQ(spi.reason, ctpwire::kReasonHeartbeatTimeout);
            // one every 200 ms while the frame came: far more than a few
            EXPECT_GE(front.Beats(), 5);
        }
        api->Release();
    }
}

// An API whose queries are refused a few times by flow control.
class RefusingApi : public CThostFtdcTraderApi {
public:
    std::atomic<int> refusals{3};
    std::atomic<int> queries{0};
    void Release() override {}
    void Init() override {}
    int Join() override { return 0; }
    const char* GetTradingDay() override { return "20240105"; }
    void RegisterFront(char*) override {}
    void RegisterNameServer(char*) override {}
    void RegisterFensUserInfo(CThostFtdcFensUserInfoField*) override {}
    void RegisterSpi(CThostFtdcTraderSpi*) override {}
    void SubscribePrivateTopic(THOST_TE_RESUME_TYPE) override {}
    void SubscribePublicTopic(THOST_TE_RESUME_TYPE) override {}
#define BV_REQ(name, field, kind)                                                                                      \
    int name(field*, int) override { return Answer(#kind[0] == 'Q'); }
    CTP_REQUESTS(BV_REQ)
#undef BV_REQ
    int Answer(bool query)
    {
        if (!query)
            return 0;
        ++queries;
        return refusals-- > 0 ? -3 : 0;
    }
};

class Market : public ITradeMarket {
public:
    int FindContract(BYTE*) override { return -1; }
    bool GetQuote(int, TRADEQUOTE&) override { return false; }
    int VarietyIndex(int) override { return -1; }
    const TRADEVARIETY* VarietyAt(int) override { return nullptr; }
    BYTE DecimalsCode(int) override { return 2; }
};

class Host : public ITradeHost {
public:
    DWORD now = 1704420000;
    std::mutex mtx;
    std::vector<std::string> messages;
    DWORD Now() override { return now; }
    void ShowTradeMessage(const std::string& t) override
    {
        std::lock_guard<std::mutex> lk(mtx);
        messages.push_back(t);
    }
    bool Said(const std::string& part)
    {
        std::lock_guard<std::mutex> lk(mtx);
        for (auto& m : messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};

struct Session : ::testing::Test {
    Market market;
    Host host;
    CTradeCore core{market, host};
    CCtpRows rows{core};
    RefusingApi api;
    std::unique_ptr<CSfitTraderSpi> spi;
    void SetUp() override
    {
        TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
        a.bBroker = 1;
        a.wId = 7;
        a.bBrokerType = 0x80;
        SetField(a.szInvestor, "10001");
        {
            auto tAcc = TablesOf(core).LockAccounts();
            tAcc->m_arrAccount.Add(a);
        }
        CTPLOGIN l;
        l.strBrokerID = "9999";
        spi = std::make_unique<CSfitTraderSpi>(&api, l, a, rows);
    }
};

TEST_F(Session, RefusedQueryIsNeverWaitedForOnTheCallbackThread)
{
    int waits = 0;
    spi->m_fnRetryWait = [&] { ++waits; };
    spi->OnFrontConnected(); // this thread now stands for the API's callback thread
    EXPECT_EQ(spi->ReqQryInvestor(), 0);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(api.queries, 1);
    {
        std::lock_guard<std::mutex> lk(spi->m_mtxQuery);
        EXPECT_TRUE(spi->m_dwPending & PQ_INVESTOR); // the scheduler sends it again
        EXPECT_EQ(spi->m_tQuerySent, 0u);
    }

    // from another thread the retry waits and tries again, as before
    host.now += 5;
    std::thread gui([&] { EXPECT_EQ(spi->ReqQryTradingCode(), 0); });
    gui.join();
    EXPECT_EQ(waits, 2);
}

TEST_F(Session, MarginCentreFormOnlyForATokenAskedForAndEncoded)
{
    CThostFtdcCFMMCTradingAccountTokenField t{};
    std::strcpy(t.ParticipantID, "0123_ab");
    std::strcpy(t.AccountID, "10001&x=1");
    t.KeyID = 3;
    std::strcpy(t.Token, "a b=c");

    spi->OnRtnCFMMCTradingAccountToken(&t); // not asked for
    EXPECT_FALSE(rows.WaitNotice(TN_MARGINCENTRE, 0));

    spi->m_tTokenQuery = host.now;
    host.now += 601; // too late
    spi->OnRtnCFMMCTradingAccountToken(&t);
    EXPECT_FALSE(rows.WaitNotice(TN_MARGINCENTRE, 0));

    spi->m_tTokenQuery = host.now;
    host.now += 600;
    spi->OnRtnCFMMCTradingAccountToken(&t);
    CTPNOTICE n;
    ASSERT_TRUE(rows.WaitNotice(TN_MARGINCENTRE, 0, &n));
    EXPECT_EQ(n.text, "companyID=0123&userid=10001%26x%3D1&keyid=3&passwd=a%20b%3Dc"
                      "&pcompinfo=BV&productinfo=VM&productversion=V3.80.0");
    // a second one for the same question is not taken
    spi->OnRtnCFMMCTradingAccountToken(&t);
    EXPECT_FALSE(rows.WaitNotice(TN_MARGINCENTRE, 0));
}

// An error answer to an order insert is a refusal whatever its code (0x1001 included, which the
// front may send as any other): the order leaves the table with one "报单失败".
TEST_F(Session, EveryErrorAnswerToAnInsertRefusesTheOrder)
{
    spi->m_nFrontID = 3;
    spi->m_nSessionID = 300;
    for (const int code : {31, 0x1001}) {
        SCOPED_TRACE(code);
        TRADEORDER o = ZeroRecord<TRADEORDER>();
        o.acc.wId = 7;
        o.cExchange = '0';
        SetField(o.szCode, "rb2405");
        o.nVolume = 1;
        o.dwRef = static_cast<DWORD>(code);
        o.nFrontId = 3;
        o.dwSessionId = 300;
        o.cStatus = OrderStatus::Sent;
        TablesOf(core).LockOrders()->m_arrOrder.Add(o);
        CThostFtdcInputOrderField f{};
        std::snprintf(f.OrderRef, sizeof f.OrderRef, "%d", code);
        CThostFtdcRspInfoField info{};
        info.ErrorID = code;
        std::strcpy(info.ErrorMsg, "CTP:refused");
        spi->OnRspOrderInsert(&f, &info, 1, true);
        EXPECT_EQ(TablesOf(core).LockOrders()->m_arrOrder.GetSize(), 0u);
        EXPECT_TRUE(host.Said("报单失败"));
        host.messages.clear();
    }
}

TEST_F(Session, QuoteRequestAndCancelErrorsAreReported)
{
    CThostFtdcRspInfoField info{};
    info.ErrorID = 51;
    std::strcpy(info.ErrorMsg, "quote refused");
    spi->OnRspForQuoteInsert(nullptr, &info, 1, true);
    EXPECT_TRUE(host.Said("错误: 代码51, quote refused"));

    info.ErrorID = 52;
    std::strcpy(info.ErrorMsg, "exchange refused quote");
    CThostFtdcInputForQuoteField q{};
    spi->OnErrRtnForQuoteInsert(&q, &info);
    EXPECT_TRUE(host.Said("exchange refused quote"));

    info.ErrorID = 26;
    std::strcpy(info.ErrorMsg, "already done");
    CThostFtdcOrderActionField a{};
    spi->OnErrRtnOrderAction(&a, &info);
    EXPECT_TRUE(host.Said("撤单错误:already done"));
}

} // namespace
