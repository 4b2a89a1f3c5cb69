/*
 * Sends speed-test probes over one IPv4 datagram socket and turns the matching replies into
 * per-station records. CSpeedSocket::SendTo, which may run on the test thread, remembers each
 * probe under its lock, keyed by station and pass. When the notifier fires, CUdpTestSpeed reads
 * the socket and checks each reply against the remembered probe. It then updates that station's
 * averaged time, limit and load under the same lock. ResetResults clears probes and records before
 * a run, and CopyResults takes a snapshot.
 */
#include "comm/UdpTestSpeed.h"

#include "comm/BvWire.h"
#include "platform/core/Tick.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Resolve(const char* host, UINT port, sockaddr_in& out)
{
    if (!host || !*host || port == 0 || port > 0xFFFF)
        return false;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address needs no lookup; otherwise the first IPv4 result of getaddrinfo is taken.
    if (inet_pton(AF_INET, host, &out.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

} // namespace

CSpeedSocket::CSpeedSocket()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Binding to any address with port 0 lets the system pick the local port that LocalPort
    // reports; on failure the socket stays closed and IsOpen is false.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CSpeedSocket::~CSpeedSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UINT CSpeedSocket::LocalPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

int CSpeedSocket::SendTo(const void* buf, int len, UINT port, const char* host)
{
    sockaddr_in to{};
    if (m_fd < 0 || !buf || len <= 0 || !Resolve(host, port, to))
        return -1;
    // Only a probe long enough to hold station (+4), pass (+8) and tick stamp (+10) is remembered;
    // sending the same station and pass again replaces the earlier stamp and address.
    if (len >= 14) {
        const BYTE* p = static_cast<const BYTE*>(buf);
        std::lock_guard<std::mutex> lk(m_lock);
        m_probes[{bvwire::GetU32(p + 4), bvwire::GetU16(p + 8)}] = Probe{bvwire::GetU32(p + 10), to};
    }
    ssize_t n = ::sendto(m_fd, buf, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n < 0 ? -1 : static_cast<int>(n);
}

CUdpTestSpeed::CUdpTestSpeed(ST_TestSpeedResult** ppResults, int nStations, HWND hDlg)
    : m_pSocket(new CSpeedSocket), m_ppResults(ppResults), m_nStations(nStations > 0 ? nStations : 0), m_hDlg(hDlg)
{
    if (m_pSocket->IsOpen()) {
        // Without an open socket there is no notifier, so no replies are ever read.
        m_pNotifier = std::make_unique<QSocketNotifier>(m_pSocket->m_fd, QSocketNotifier::Read);
        QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    }
}

CUdpTestSpeed::~CUdpTestSpeed()
{
    // The notifier goes before the socket closes the descriptor it watches.
    m_pNotifier.reset();
    delete m_pSocket;
}

void CUdpTestSpeed::ResetResults()
{
    std::lock_guard<std::mutex> lk(m_pSocket->m_lock);
    // Clearing the probes makes any answer still on its way from an earlier run find no match.
    m_pSocket->m_probes.clear();
    if (m_ppResults && *m_ppResults && m_nStations > 0)
        std::memset(*m_ppResults, 0, sizeof(ST_TestSpeedResult) * static_cast<std::size_t>(m_nStations));
}

std::vector<ST_TestSpeedResult> CUdpTestSpeed::CopyResults() const
{
    std::lock_guard<std::mutex> lk(m_pSocket->m_lock);
    if (!m_ppResults || !*m_ppResults)
        return {};
    return std::vector<ST_TestSpeedResult>(*m_ppResults, *m_ppResults + m_nStations);
}

void CUdpTestSpeed::OnReadable()
{
    BYTE buf[512];
    // The socket is nonblocking, so the loop drains every queued datagram and ends when recvfrom
    // fails with nothing left; a datagram longer than 512 bytes is cut short.
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_pSocket->m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            break;
        ++m_nDatagrams;
        // Only replies from an IPv4 sender with a full address are taken.
        if (len == sizeof from && from.sin_family == AF_INET)
            TakeReply(buf, static_cast<int>(n), from);
    }
}

void CUdpTestSpeed::TakeReply(const BYTE* p, int n, const sockaddr_in& from)
{
    if (n < kSpeedReplySize)
        return;
    DWORD notTick = bvwire::GetU32(p), station = bvwire::GetU32(p + 4), tick = bvwire::GetU32(p + 10);
    WORD pass = bvwire::GetU16(p + 8);
    // The first word must be the bitwise NOT of the tick stamp, and the station number must index
    // the records.
    if (notTick != ~tick || station >= static_cast<DWORD>(m_nStations))
        return;
    DWORD now = GetTickCount();
    {
        std::lock_guard<std::mutex> lk(m_pSocket->m_lock);
        auto& probes = m_pSocket->m_probes;
        auto it = probes.find({station, pass});
        // only the probed station may answer, once, with the probe's own stamp
        if (it == probes.end() || it->second.dwTick != tick || it->second.to.sin_addr.s_addr != from.sin_addr.s_addr ||
            it->second.to.sin_port != from.sin_port)
            return;
        // Erasing the probe means a repeated reply to it is not counted again.
        probes.erase(it);
        if (!m_ppResults || !*m_ppResults)
            return;
        ST_TestSpeedResult& r = (*m_ppResults)[station];
        // Unsigned subtraction gives the right span even across a tick wrap: tick 0xFFFFFFF0 and
        // now 0x10 give 32 ms.
        double ms = static_cast<double>(static_cast<DWORD>(now - tick));
        // The count is capped so the SHORT never overflows; past the cap a reply changes nothing
        // and posts nothing.
        if (r.nReplies == 0x7FFF)
            return;
        int replies = r.nReplies + 1;
        // A running mean: 10 ms over 2 replies and a new 16 ms give (20 + 16) / 3 = 12 ms.
        r.dTime = (r.dTime * r.nReplies + ms) / replies;
        r.nReplies = static_cast<SHORT>(replies);
        // Limit and load are those of the latest counted reply.
        r.nLimit = static_cast<LONG>(bvwire::GetU32(p + 14));
        r.nLoad = static_cast<LONG>(bvwire::GetU32(p + 18));
    }
    // The dialog is told after the lock is released, once per counted reply.
    if (m_hDlg)
        PostMessage(m_hDlg, WM_SPEEDTEST_RESULTS, 0, 0);
}
