// The API object of the stand-in: one thread connects to the registered fronts in turn, reads
// frames and calls the callbacks; requests are queued from any thread and a writer thread of
// its own puts them on the socket, so a caller never waits on the network. Queries are counted
// against the limits the front announced when the link came up.
#include "ctpapi/CtpWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReconnectWait = std::chrono::milliseconds(300);

class CTraderApiImpl final : public CThostFtdcTraderApi {
public:
    explicit CTraderApiImpl(const char* flow) : m_strFlow(flow ? flow : "") {}

    void Release() override
    {
        {
            std::lock_guard<std::mutex> lk(m_mtxSend);
            m_bStop = true;
            if (m_fd >= 0)
                ::shutdown(m_fd, SHUT_RDWR);
        }
        m_cv.notify_all();
        m_cvOut.notify_all();
        m_cvWriter.notify_all();
        if (m_writer.joinable())
            m_writer.join();
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id()) {
                // released from inside a callback: the thread ends on its own and frees the object
                m_bSelfDelete = true;
                m_thread.detach();
                return;
            }
            m_thread.join();
        }
        delete this;
    }

    void Init() override
    {
        if (!m_thread.joinable()) {
            m_writer = std::thread([this] { Write(); });
            m_thread = std::thread([this] { Run(); });
        }
    }
    int Join() override
    {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
        return 0;
    }
    const char* GetTradingDay() override
    {
        std::lock_guard<std::mutex> lk(m_mtxDay);
        std::memcpy(m_szDayOut, m_szDay, sizeof m_szDay);
        return m_szDayOut;
    }
    void RegisterFront(char* addr) override
    {
        if (addr)
            m_arrFront.emplace_back(addr);
    }
    void RegisterNameServer(char* addr) override
    {
        // a name server answers with a front; the stand-in's name servers are fronts themselves
        if (addr) {
            for (const std::string& s : m_arrFront)
                if (s == addr)
                    return;
            m_arrFront.emplace_back(addr);
        }
    }
    void RegisterFensUserInfo(CThostFtdcFensUserInfoField*) override {}
    void RegisterSpi(CThostFtdcTraderSpi* spi) override { m_pSpi = spi; }
    void SubscribePrivateTopic(THOST_TE_RESUME_TYPE t) override { m_nPrivateType = t; }
    void SubscribePublicTopic(THOST_TE_RESUME_TYPE t) override { m_nPublicType = t; }

#define CTP_IMPL_REQ(name, field, kind)                                                                                \
    int name(field* p, int id) override { return Send(ctpwire::T_##name, p, sizeof(field), id); }
    CTP_REQUESTS(CTP_IMPL_REQ)
#undef CTP_IMPL_REQ

private:
    ~CTraderApiImpl() override
    {
        for (std::string& f : m_dqOut)
            explicit_bzero(f.data(), f.size());
        for (std::string& f : m_dqUndelivered)
            explicit_bzero(f.data(), f.size());
    }

    // The writer: sends the queued frames in order on the link they were queued for. A frame of a
    // link that went down, or one the socket did not take whole, never reached the front: it is
    // kept for the reader, which answers it when it closes that link.
    void Write()
    {
        std::unique_lock<std::mutex> lk(m_mtxOut);
        for (;;) {
            m_cvOut.wait(lk, [this] { return m_bStop.load() || !m_dqOut.empty(); });
            if (m_bStop)
                return;
            std::string frame = std::move(m_dqOut.front());
            const uint64_t link = m_dqLink.front();
            m_dqOut.pop_front();
            m_dqLink.pop_front();
            m_bWriting = true;
            lk.unlock();
            bool sent = false;
            {
                // the descriptor stays open while it is written to (the reader closes it under
                // m_mtxFd); the request lock is not held, so callers never wait on the socket
                std::lock_guard<std::mutex> lf(m_mtxFd);
                int fd = -1;
                {
                    std::lock_guard<std::mutex> ls(m_mtxSend);
                    if (link == m_nLink)
                        fd = m_fd;
                }
                sent = fd >= 0 && ctpwire::SendAll(fd, frame);
                if (fd >= 0 && !sent)
                    ::shutdown(fd, SHUT_RDWR); // the reader sees the link go down
            }
            lk.lock();
            if (sent)
                explicit_bzero(frame.data(), frame.size());
            else
                m_dqUndelivered.push_back(std::move(frame));
            m_bWriting = false;
            m_cvWriter.notify_all();
        }
    }

    // The frames of a link that is gone and that the front never received: the ones still queued
    // for it and the ones the writer could not send. Called once the link number moved on, so no
    // frame of that link is queued after it; waits for a frame the writer has in hand.
    std::vector<std::string> TakeUndelivered(uint64_t link)
    {
        std::vector<std::string> out;
        std::unique_lock<std::mutex> lk(m_mtxOut);
        m_cvWriter.wait(lk, [this] { return !m_bWriting || m_bStop.load(); });
        for (std::string& f : m_dqUndelivered)
            out.push_back(std::move(f));
        m_dqUndelivered.clear();
        for (std::size_t i = 0; i < m_dqOut.size();) {
            if (m_dqLink[i] == link) {
                out.push_back(std::move(m_dqOut[i]));
                m_dqOut.erase(m_dqOut.begin() + static_cast<std::ptrdiff_t>(i));
                m_dqLink.erase(m_dqLink.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        return out;
    }

    // Answers a request the front never saw, as the front answers a refused one; an order insert
    // is not answered, as the vendor's library leaves it: the caller's order query after the
    // re-login finds it missing, and an error answer to an insert means a refused order.
    void ReportUndelivered(std::string& frame)
    {
        ctpwire::Frame f;
        const bool ok = frame.size() > 4 && ctpwire::Decode(std::string_view(frame).substr(4), f);
        explicit_bzero(frame.data(), frame.size());
        if (!ok || !m_pSpi || f.h.type == ctpwire::T_ReqOrderInsert || f.h.type == ctpwire::T_HEARTBEAT) {
            explicit_bzero(f.row.data(), f.row.size());
            return;
        }
        CThostFtdcRspInfoField info{};
        info.ErrorID = ctpwire::kErrNotDelivered;
        // "CTP:连接断开,请求未送达" in the API's text encoding
        std::strncpy(info.ErrorMsg, "CTP:\xc1\xac\xbd\xd3\xb6\xcf\xbf\xaa,\xc7\xeb\xc7\xf3\xce\xb4\xcb\xcd\xb4\xef",
                     sizeof info.ErrorMsg - 1);
        void* row = f.row.empty() ? nullptr : f.row.data();
        if (f.h.type == ctpwire::T_ReqOrderAction && row)
            m_pSpi->OnRspOrderAction(static_cast<CThostFtdcInputOrderActionField*>(row), &info, f.h.reqId, true);
        else
            m_pSpi->OnRspError(&info, f.h.reqId, true);
        explicit_bzero(f.row.data(), f.row.size());
    }

    int Send(uint16_t type, const void* p, std::size_t size, int id)
    {
        if (!p)
            return -1;
        std::string frame = ctpwire::Encode(type, id, 0, 0, nullptr, p, size);
        // requests carry passwords: the copy is wiped before its memory is given back
        struct Wipe {
            std::string& s;
            ~Wipe() { explicit_bzero(s.data(), s.size()); }
        } wipe{frame};
        std::lock_guard<std::mutex> lk(m_mtxSend);
        if (m_fd < 0 || m_bStop)
            return -1;
        if (ctpwire::IsQuery(type)) {
            std::lock_guard<std::mutex> lf(m_mtxFlow);
            std::size_t outstanding = 0;
            for (auto& [rid, n] : m_mapOutstanding)
                outstanding += static_cast<std::size_t>(n);
            if (m_hello.nMaxOutstanding > 0 && outstanding >= static_cast<std::size_t>(m_hello.nMaxOutstanding))
                return -2;
            auto now = Clock::now();
            while (!m_dqSent.empty() && now - m_dqSent.front() >= std::chrono::seconds(1))
                m_dqSent.pop_front();
            if (m_hello.nQueriesPerSecond > 0 && m_dqSent.size() >= static_cast<std::size_t>(m_hello.nQueriesPerSecond))
                return -3;
            m_dqSent.push_back(now);
            ++m_mapOutstanding[id];
        }
        {
            std::lock_guard<std::mutex> lo(m_mtxOut);
            m_dqOut.push_back(frame);
            m_dqLink.push_back(m_nLink);
        }
        m_cvOut.notify_one();
        return 0;
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lk(m_mtxSend);
        m_cv.wait_for(lk, kReconnectWait, [this] { return m_bStop.load(); });
    }

    void Run()
    {
        std::size_t next = 0;
        while (!m_bStop) {
            if (m_arrFront.empty()) {
                Wait();
                continue;
            }
            const std::string& addr = m_arrFront[next++ % m_arrFront.size()];
            int fd = ctpwire::ConnectFront(addr);
            if (fd < 0) {
                Wait();
                continue;
            }
            // the hello is whole within the heartbeat's time-out, however its bytes come
            const auto helloBy = Clock::now() + std::chrono::milliseconds(ctpwire::Heartbeat().nTimeoutMs);
            ctpwire::Frame hello;
            ctpwire::CFrameReader reader;
            if (ctpwire::ReadFrameBy(reader, fd, hello, helloBy) != 1 || hello.h.type != ctpwire::T_FRONTHELLO ||
                hello.row.size() != sizeof(ctpwire::FRONTHELLO)) {
                ::close(fd);
                Wait();
                continue;
            }
            ctpwire::RESUME r{};
            r.nLastPrivateSeq = m_nLastPrivateSeq;
            r.bPrivateType = static_cast<uint8_t>(m_nPrivateType);
            r.bPublicType = static_cast<uint8_t>(m_nPublicType);
            {
                std::lock_guard<std::mutex> lk(m_mtxSend);
                if (m_bStop) {
                    ::close(fd);
                    break;
                }
                {
                    std::lock_guard<std::mutex> lf(m_mtxFlow);
                    std::memcpy(&m_hello, hello.row.data(), sizeof m_hello);
                    m_mapOutstanding.clear();
                    m_dqSent.clear();
                }
                if (!ctpwire::SendAll(fd, ctpwire::Encode(ctpwire::T_RESUME, 0, 0, 0, nullptr, &r, sizeof r))) {
                    ::close(fd);
                    continue;
                }
                m_fd = fd;
                ++m_nLink;
            }
            if (m_pSpi)
                m_pSpi->OnFrontConnected();
            const int reason = ReadLink(fd, reader);
            uint64_t gone;
            {
                // a write blocked on this link ends with the shutdown; none is in flight once
                // both locks are held
                ::shutdown(fd, SHUT_RDWR);
                std::lock_guard<std::mutex> lf(m_mtxFd);
                std::lock_guard<std::mutex> lk(m_mtxSend);
                m_fd = -1;
                gone = m_nLink++;
                ::close(fd);
            }
            if (!m_bStop) {
                // what the front never received is answered while the session is still the
                // one that sent it, before the disconnection
                std::vector<std::string> lost = TakeUndelivered(gone);
                for (std::string& fr : lost)
                    ReportUndelivered(fr);
            }
            if (!m_bStop && m_pSpi)
                m_pSpi->OnFrontDisconnected(reason);
            if (!m_bStop)
                Wait();
        }
        if (m_bSelfDelete)
            delete this;
    }

    // Reads and dispatches the link's frames and keeps its heartbeat: one goes out every interval,
    // a front silent past the warning time is reported, one silent past the time-out is given up.
    // Only a whole frame is word from the front: one that comes a byte at a time has the time-out
    // as a whole, and the heartbeat goes on while it comes. Returns why the link ended.
    int ReadLink(int fd, ctpwire::CFrameReader& reader)
    {
        const ctpwire::HEARTBEAT beat = ctpwire::Heartbeat();
        const auto interval = std::chrono::milliseconds(beat.nIntervalMs);
        const auto warnAfter = std::chrono::milliseconds(beat.nWarnMs);
        const auto timeout = std::chrono::milliseconds(beat.nTimeoutMs);
        auto heard = Clock::now(), beaten = heard;
        bool warned = false;
        ctpwire::Frame f;
        while (!m_bStop) {
            const auto now = Clock::now();
            if (now - beaten >= interval) {
                beaten = now;
                QueueFrame(ctpwire::Encode(ctpwire::T_HEARTBEAT, 0, ctpwire::F_LAST, 0, nullptr, nullptr, 0));
            }
            const auto silent = now - heard;
            if (silent >= timeout)
                return ctpwire::kReasonHeartbeatTimeout;
            if (silent >= warnAfter && !warned) {
                warned = true;
                if (m_pSpi)
                    m_pSpi->OnHeartBeatWarning(
                        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(silent).count()));
            }
            const auto next = std::min({beaten + interval, heard + (warned ? timeout : warnAfter)});
            const int wait = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 1, 1000));
            const int r = reader.Read(fd, f, wait);
            if (r < 0)
                return ctpwire::kReasonReadFailed;
            if (r == 0)
                continue;
            warned = false;
            if (f.h.type != ctpwire::T_HEARTBEAT)
                Dispatch(f);
            // the time the callbacks took is not the front's silence: what it sent meanwhile waits
            heard = Clock::now();
        }
        return ctpwire::kReasonReadFailed;
    }

    // A frame of the API's own (the heartbeat) for the link up now.
    void QueueFrame(std::string frame)
    {
        std::lock_guard<std::mutex> lk(m_mtxSend);
        if (m_fd < 0 || m_bStop)
            return;
        {
            std::lock_guard<std::mutex> lo(m_mtxOut);
            m_dqOut.push_back(std::move(frame));
            m_dqLink.push_back(m_nLink);
        }
        m_cvOut.notify_one();
    }

    void Answered(int id, bool last)
    {
        if (!last)
            return;
        std::lock_guard<std::mutex> lf(m_mtxFlow);
        auto it = m_mapOutstanding.find(id);
        if (it != m_mapOutstanding.end() && --it->second <= 0)
            m_mapOutstanding.erase(it);
    }

    void Dispatch(ctpwire::Frame& f)
    {
        CThostFtdcTraderSpi* spi = m_pSpi;
        CThostFtdcRspInfoField* info = f.bInfo ? &f.info : nullptr;
        bool last = (f.h.flags & ctpwire::F_LAST) != 0;
        void* row = f.row.empty() ? nullptr : f.row.data();
        if (f.h.type > ctpwire::T_RSP_BEFORE && f.h.type < ctpwire::T_RSP_END)
            Answered(f.h.reqId, last);
        if (f.h.type == ctpwire::T_OnRspUserLogin && row && (!info || info->ErrorID == 0)) {
            std::lock_guard<std::mutex> lk(m_mtxDay);
            std::memcpy(m_szDay, static_cast<CThostFtdcRspUserLoginField*>(row)->TradingDay, sizeof m_szDay);
            m_szDay[sizeof m_szDay - 1] = 0;
        }
        if (ctpwire::IsPrivateReturn(f.h.type) && f.h.seq > m_nLastPrivateSeq)
            m_nLastPrivateSeq = f.h.seq;
        if (!spi)
            return;
        switch (f.h.type) {
        case ctpwire::T_RSPERROR:
            Answered(f.h.reqId, last);
            spi->OnRspError(info, f.h.reqId, last);
            break;
#define CTP_DISP_RSP(name, field)                                                                                      \
    case ctpwire::T_##name:                                                                                            \
        spi->name(static_cast<field*>(row), info, f.h.reqId, last);                                                    \
        break;
            CTP_RESPONSES(CTP_DISP_RSP)
#undef CTP_DISP_RSP
#define CTP_DISP_RTN(name, field, stream)                                                                              \
    case ctpwire::T_##name:                                                                                            \
        if (row)                                                                                                       \
            spi->name(static_cast<field*>(row));                                                                       \
        break;
            CTP_RETURNS(CTP_DISP_RTN)
#undef CTP_DISP_RTN
#define CTP_DISP_ERR(name, field)                                                                                      \
    case ctpwire::T_##name:                                                                                            \
        if (row)                                                                                                       \
            spi->name(static_cast<field*>(row), info);                                                                 \
        break;
            CTP_ERRRETURNS(CTP_DISP_ERR)
#undef CTP_DISP_ERR
        default:
            break; // a type the API does not deliver
        }
    }

    std::string m_strFlow;
    std::vector<std::string> m_arrFront;
    CThostFtdcTraderSpi* m_pSpi = nullptr;
    THOST_TE_RESUME_TYPE m_nPrivateType = THOST_TERT_RESUME;
    THOST_TE_RESUME_TYPE m_nPublicType = THOST_TERT_RESUME;
    std::thread m_thread;
    std::thread m_writer;
    std::mutex m_mtxFd; // held by the writer while it writes, and by the reader to close
    std::mutex m_mtxOut;
    std::condition_variable m_cvOut;
    std::deque<std::string> m_dqOut;
    std::deque<uint64_t> m_dqLink;
    std::deque<std::string> m_dqUndelivered; // under m_mtxOut: frames the front never received
    bool m_bWriting = false;                 // under m_mtxOut: the writer has a frame in hand
    std::condition_variable m_cvWriter;
    uint64_t m_nLink = 0; // under m_mtxSend: which link a queued frame belongs to
    std::atomic<bool> m_bStop{false};
    bool m_bSelfDelete = false;
    std::mutex m_mtxSend;
    std::condition_variable m_cv;
    int m_fd = -1;
    std::mutex m_mtxFlow;
    ctpwire::FRONTHELLO m_hello{};
    std::map<int, int> m_mapOutstanding;
    std::deque<Clock::time_point> m_dqSent;
    uint32_t m_nLastPrivateSeq = 0; // API thread only
    std::mutex m_mtxDay;
    char m_szDay[9] = {};
    char m_szDayOut[9] = {};
};

} // namespace

CThostFtdcTraderApi* CThostFtdcTraderApi::CreateFtdcTraderApi(const char* pszFlowPath)
{
    return new CTraderApiImpl(pszFlowPath);
}
