// The CTP session's SOCKS5 dialogue with a proxy that answers the user/password step with a reply of
// another version than 1: the front is never reached through it.
#include "ctpapi/CtpWire.h"
#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

bool ReadExact(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// answers the method choice with user/password, the credentials with authReply, and a CONNECT with a
// success
class Socks5Script {
public:
    explicit Socks5Script(std::string authReply) : m_strAuthReply(std::move(authReply))
    {
        m_fd = bvtest::ListenLoopback(1, m_nPort);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[512];
            // methods {5, 2, 0, 2}, then {1, ulen, user, plen, password}, then a CONNECT
            if (ReadExact(c, buf, 4) && ctpwire::SendAll(c, std::string("\x05\x02", 2)) && ReadExact(c, buf, 2) &&
                ReadExact(c, buf + 2, static_cast<unsigned char>(buf[1]) + 1) &&
                ReadExact(c, buf, static_cast<unsigned char>(buf[2 + static_cast<unsigned char>(buf[1])])) &&
                ctpwire::SendAll(c, m_strAuthReply) && ReadExact(c, buf, 4))
                ctpwire::SendAll(c, std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10));
            ::close(c);
        });
    }
    ~Socks5Script()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int Port() const { return m_nPort; }

private:
    std::string m_strAuthReply;
    int m_fd = -1;
    uint16_t m_nPort = 0;
    std::thread m_thread;
};

TEST(CtpFrontProxy, AUserPasswordReplyOfAnotherVersionIsRefused)
{
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "version 1" : "version 5");
        Socks5Script proxy(sound ? std::string("\x01\x00", 2) : std::string("\x05\x00", 2));
        const int fd =
            ctpwire::ConnectFront("tcp://127.0.0.1:17001 socks5://u:p@127.0.0.1:" + std::to_string(proxy.Port()));
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(fd >= 0, sound);
    }
}

} // namespace
