/*
 * Relays TCP between clients accepted on a loopback listener and new connections to the target
 * port, all on one worker thread that the constructor starts. Run polls the listener and both ends
 * of every link every 20 ms. On accept it opens a peer connection. It passes client bytes up every
 * time, and passes peer bytes down unless the link is silent; when the link is silent it counts
 * those bytes as swallowed. m_links and m_bSilentNew are shared with SilenceOpenLinks and
 * SetSilent under m_mtx, while the counters are atomics read without the lock. The destructor
 * stops and joins the thread before closing the remaining sockets.
 */
#include "tests/support/SilentRelay.h"
#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace bvtest {

namespace {

// Loops until every byte is sent and retries on EINTR; MSG_NOSIGNAL makes a closed receiver
// produce false instead of SIGPIPE.
bool SendAll(int fd, const char* p, size_t n)
{
    while (n) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// A blocking connect that returns -1 when the target refuses; TCP_NODELAY makes small relayed
// writes go out at once.
int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

SilentRelay::SilentRelay(uint16_t target) : m_nTarget(target)
{
    uint16_t port = 0;
    m_fdListen = ListenLoopback(16, port);
    // With no listener no thread starts, so Port() stays 0.
    if (m_fdListen < 0)
        return;
    m_nPort = port;
    m_thread = std::thread([this] { Run(); });
}

SilentRelay::~SilentRelay()
{
    // Run checks the flag on each pass, and the 20 ms poll timeout bounds how long the join waits.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (const Link& l : m_links) {
        ::close(l.client);
        ::close(l.peer);
    }
    if (m_fdListen >= 0)
        ::close(m_fdListen);
}

void SilentRelay::SilenceOpenLinks()
{
    std::lock_guard<std::mutex> lk(m_mtx);
    for (Link& l : m_links)
        l.silent = true;
}

void SilentRelay::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lk(m_mtx);
    m_bSilentNew = silent;
    for (Link& l : m_links)
        l.silent = silent;
}

void SilentRelay::Run()
{
    char buf[16384];
    while (!m_bStop) {
        // The listener sits at index 0, and link k's client and peer ends sit at 2k+1 and 2k+2.
        std::vector<pollfd> fds{{m_fdListen, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lk(m_mtx);
            for (const Link& l : m_links) {
                fds.push_back({l.client, POLLIN, 0});
                fds.push_back({l.peer, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // When the target refuses, the client is closed at once, so Accepted counts only
                // links whose peer connection succeeded.
                const int peer = ConnectLoopback(m_nTarget);
                if (peer < 0) {
                    ::close(client);
                } else {
                    int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    std::lock_guard<std::mutex> lk(m_mtx);
                    // A new link takes the silence set for new links at this moment.
                    m_links.push_back({client, peer, m_bSilentNew});
                    ++m_nAccepted;
                    ++m_nOpen;
                }
            }
        }
        // the links polled are the first ones of the list: accepted ones only join at its end
        std::lock_guard<std::mutex> lk(m_mtx);
        std::vector<Link> kept;
        // Walks only the links that were polled: for example, 5 pollfds cover links 0 and 1.
        for (size_t i = 0; i + 1 < fds.size(); i += 2) {
            Link& l = m_links[i / 2];
            bool open = true;
            // Hang-up and error also lead to a recv, whose 0 or -1 result closes the link.
            if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) { // up: always passed
                const ssize_t r = ::recv(l.client, buf, sizeof buf, 0);
                open = r > 0 && SendAll(l.peer, buf, size_t(r));
            }
            if (open && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) { // down
                const ssize_t r = ::recv(l.peer, buf, sizeof buf, 0);
                // A silent link still reads and discards the peer's bytes, so the peer's sends
                // never back up; the peer's EOF still closes the link, because r must be positive.
                if (r > 0 && l.silent)
                    m_nSwallowed += r;
                else
                    open = r > 0 && SendAll(l.client, buf, size_t(r));
            }
            if (open) {
                kept.push_back(l);
            } else {
                ::close(l.client);
                ::close(l.peer);
                --m_nOpen;
            }
        }
        // Links accepted during this pass start at (fds.size()-1)/2, for example index 2 with 5
        // pollfds, and are kept unchanged so they are polled on the next pass.
        for (size_t i = (fds.size() - 1) / 2; i < m_links.size(); ++i)
            kept.push_back(m_links[i]);
        m_links.swap(kept);
    }
}

} // namespace bvtest
