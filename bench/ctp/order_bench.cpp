// An order sent through the trader API to the simulated front and its return back, against a bare
// loopback TCP round trip of the same size measured in the same run.
#include "ctpapi/CtpApi.h"
#include "sim/ctpfront/CtpFront.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits on the API thread's callbacks: the login, then each order's first return.
class CBenchSpi : public CThostFtdcTraderSpi {
public:
    // Must be set before Init, because OnFrontConnected sends the login through it from the API
    // thread.
    CThostFtdcTraderApi* m_pApi = nullptr;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bLoggedIn = false;
    // The highest OrderRef seen in any order return. Refs only grow, so waiting for it to reach
    // the ref just sent covers that order's return, and repeated returns for an earlier order
    // never move it back.
    int m_nLastRef = 0;

    // Logs in with the same broker, user and password the bench gives the front's account. It runs
    // on every connect, so a reconnect logs in again.
    void OnFrontConnected() override
    {
        CThostFtdcReqUserLoginField f{};
        std::strcpy(f.BrokerID, "9999");
        std::strcpy(f.UserID, "10001");
        std::strcpy(f.Password, "bench");
        m_pApi->ReqUserLogin(&f, 1);
    }
    void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField* info, int, bool) override
    {
        std::lock_guard<std::mutex> lk(m_mtx);
        // A response with no error info counts as a successful login.
        m_bLoggedIn = !info || info->ErrorID == 0;
        m_cv.notify_all();
    }
    void OnRtnOrder(CThostFtdcOrderField* p) override
    {
        std::lock_guard<std::mutex> lk(m_mtx);
        // atoi gives 0 for a non-numeric ref, which leaves the maximum unchanged.
        m_nLastRef = std::max(m_nLastRef, std::atoi(p->OrderRef));
        m_cv.notify_all();
    }
    // Checks the predicate under m_mtx, so it may read the flags the callbacks set. After 5 s it
    // gives up and returns the predicate's last value.
    template <class P>
    bool Wait(P pred)
    {
        std::unique_lock<std::mutex> lk(m_mtx);
        return m_cv.wait_for(lk, std::chrono::seconds(5), pred);
    }
};

// Nearest rank over size-1, rounded. With 2000 samples, q=0.5 gives index 1000 and q=0.99 gives
// 1979.51, which truncates to 1979. The vector is taken by value, so the caller's order of samples
// is left as it was.
double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// A TCP recv may return fewer bytes than asked for, so it loops. It is false once the peer closes
// (recv returns 0) or on an error.
bool ReadFull(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// A loopback TCP echo peer: the baseline is the cost of the network path alone.
class CEcho {
public:
    int m_fdListen = -1, m_fdClient = -1;
    std::thread m_th;
    std::size_t m_nSize;
    // The port is left zero so the kernel picks a free one. getsockname reads that port back into
    // a, which the client then connects to. connect completes from the listen queue even before
    // the thread accepts.
    explicit CEcho(std::size_t size) : m_nSize(size)
    {
        m_fdListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fdListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fdListen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&a), &len);
        // Serves the single client, echoing fixed m_nSize blocks until a read fails.
        m_th = std::thread([this] {
            int fd = ::accept(m_fdListen, nullptr, nullptr);
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::vector<char> buf(m_nSize);
            while (ReadFull(fd, buf.data(), buf.size()))
                if (::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(buf.size()))
                    break;
            ::close(fd);
        });
        m_fdClient = ::socket(AF_INET, SOCK_STREAM, 0);
        // No Nagle delay, so each small block is sent at once rather than held back.
        int one = 1;
        ::setsockopt(m_fdClient, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::connect(m_fdClient, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Shutting the client down makes the echo thread's recv return 0, so its loop ends before
    // join.
    ~CEcho()
    {
        ::shutdown(m_fdClient, SHUT_RDWR);
        ::close(m_fdClient);
        m_th.join();
        ::close(m_fdListen);
    }
    // The echo overwrites buf with the same bytes and size.
    bool RoundTrip(std::vector<char>& buf)
    {
        return ::send(m_fdClient, buf.data(), buf.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(buf.size()) &&
               ReadFull(m_fdClient, buf.data(), buf.size());
    }
};

void BM_OrderToReturn(benchmark::State& state)
{
    CCtpFront front;
    CCtpFront::Account acc;
    acc.broker = "9999";
    acc.user = "10001";
    acc.password = "bench";
    // So large that funds never refuse one of the 2000 orders.
    acc.available = 1e12;
    front.AddAccount(acc);
    front.AddInstrument("rb2405", {"SHFE", 10, 0.1, 0}); // no market price: every order rests
    if (front.Start() <= 0) {
        state.SkipWithError("front did not start");
        return;
    }
    CBenchSpi spi;
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::CreateFtdcTraderApi("");
    spi.m_pApi = api;
    api->RegisterSpi(&spi);
    api->SubscribePrivateTopic(THOST_TERT_QUICK);
    api->SubscribePublicTopic(THOST_TERT_QUICK);
    // Kept in a string because RegisterFront takes a non-const char*.
    std::string addr = front.Address();
    api->RegisterFront(addr.data());
    api->Init();
    if (!spi.Wait([&] { return spi.m_bLoggedIn; })) {
        state.SkipWithError("no login");
        api->Release();
        front.Stop();
        return;
    }

    // The baseline moves as many bytes as one order field.
    CEcho echo(sizeof(CThostFtdcInputOrderField));
    std::vector<char> buf(sizeof(CThostFtdcInputOrderField), 'x');
    std::vector<double> order, tcp;
    int ref = 0;
    for (auto _ : state) {
        CThostFtdcInputOrderField f{};
        std::strcpy(f.BrokerID, "9999");
        std::strcpy(f.InvestorID, "10001");
        std::strcpy(f.InstrumentID, "rb2405");
        std::snprintf(f.OrderRef, sizeof f.OrderRef, "%d", ++ref);
        f.Direction = THOST_FTDC_D_Buy;
        f.CombOffsetFlag[0] = THOST_FTDC_OF_Open;
        f.CombHedgeFlag[0] = '1';
        f.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
        f.LimitPrice = 3000;
        f.VolumeTotalOriginal = 1;
        f.TimeCondition = THOST_FTDC_TC_GFD;
        f.VolumeCondition = THOST_FTDC_VC_AV;
        f.MinVolume = 1;
        f.ContingentCondition = THOST_FTDC_CC_Immediately;
        f.ForceCloseReason = THOST_FTDC_FCC_NotForceClose;

        // The order's time runs from the request until a return with this ref arrives. The echo is
        // timed right after it, so both samples see the same moment's load.
        auto t0 = Clock::now();
        // Request IDs start at 2, after the login's 1. On a failure the loop stops and the samples
        // taken so far are reported.
        if (api->ReqOrderInsert(&f, ref + 1) != 0 || !spi.Wait([&] { return spi.m_nLastRef >= ref; })) {
            state.SkipWithError("order return missing");
            break;
        }
        auto t1 = Clock::now();
        if (!echo.RoundTrip(buf)) {
            state.SkipWithError("echo failed");
            break;
        }
        auto t2 = Clock::now();
        order.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        tcp.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    double om = Percentile(order, 0.5), tm = Percentile(tcp, 0.5);
    state.counters["order_median_us"] = om;
    state.counters["order_p99_us"] = Percentile(order, 0.99);
    state.counters["tcp_median_us"] = tm;
    state.counters["tcp_p99_us"] = Percentile(tcp, 0.99);
    // For example, an order median of 60 us against a TCP median of 20 us gives 3. It is 0 when
    // there are no TCP samples.
    state.counters["ratio"] = tm > 0 ? om / tm : 0;
    // The API is released before the front it is connected to is stopped.
    api->Release();
    front.Stop();
}
// A fixed count: resting orders accumulate in the front, so the figure stays comparable run to run.
BENCHMARK(BM_OrderToReturn)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
