// A TCP relay on loopback between a client and its peer, for links that stay up while the peer says
// nothing: it passes both ways until told to go silent, then keeps the link open and swallows all
// the peer sends down to the client (a hung, overloaded or half-open peer). Its own thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bvtest {

class SilentRelay {
public:
    explicit SilentRelay(uint16_t target);
    ~SilentRelay();
    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    // the port clients connect to; 0 when it could not listen
    uint16_t Port() const { return m_nPort; }
    // the links open now pass nothing down from here on; later links pass as before
    void SilenceOpenLinks();
    // every link, open or later, passes nothing down (true) or everything again (false)
    void SetSilent(bool silent);
    int Accepted() const { return m_nAccepted; }
    int OpenLinks() const { return m_nOpen; }
    // bytes swallowed on their way down
    long Swallowed() const { return m_nSwallowed; }

private:
    struct Link {
        int client = -1, peer = -1;
        bool silent = false;
    };
    void Run();

    uint16_t m_nTarget;
    uint16_t m_nPort = 0;
    int m_fdListen = -1;
    std::mutex m_mtx; // the links' silence
    std::vector<Link> m_links;
    bool m_bSilentNew = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nAccepted{0}, m_nOpen{0};
    std::atomic<long> m_nSwallowed{0};
    std::thread m_thread;
};

} // namespace bvtest
