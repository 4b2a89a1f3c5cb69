/*
 * Runs CAsyncSocket over loopback and checks which notifications it gives and when, pumping the Qt
 * event loop through waitFor because notices only arrive while events are processed. Probe
 * subclasses the socket, records each notice name in order and, unless told not to, reads up to
 * chunk bytes per receive notice. Pair builds a listening socket on a system-chosen port, a client
 * that connects without blocking, and the accepted server end, and returns only once both ends
 * have had their first send notice. Each test then opens its own sockets and checks one behaviour:
 * repeated receive notices, close with unread data, would-block then send notice, failed connects,
 * datagrams, and an owner deleting itself inside a notice.
 */
#include "platform/core/AsyncSocket.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Polls done, processing events for up to 10 ms per pass, and returns false once more than ms
// milliseconds have passed (15 s by default); without processEvents no notice could change what
// done reads.
bool waitFor(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Records its notifications; reads at most `chunk` bytes per receive notice, as the program's links do.
class Probe : public CAsyncSocket {
public:
    std::vector<std::string> events;
    std::string received;
    int chunk = 1024;
    bool readOnNotice = true;
    // connectError and closeError stay -1 until their notice arrives, so the tests wait for a
    // value of 0 or more.
    int connectError = -1;
    int closeError = -1;
    int sendNotices = 0;
    int acceptNotices = 0;

protected:
    void OnConnect(int err) override
    {
        connectError = err;
        events.push_back("connect");
    }
    void OnSend(int) override
    {
        ++sendNotices;
        events.push_back("send");
    }
    void OnReceive(int) override
    {
        events.push_back("receive");
        if (!readOnNotice)
            return;
        // The read is capped at chunk bytes, so one notice does not drain a large message: 5000
        // bytes at 1024 take five notices (four of 1024, then 904).
        std::string buf(static_cast<std::size_t>(chunk), '\0');
        int n = Receive(buf.data(), chunk);
        if (n > 0)
            received.append(buf.data(), static_cast<std::size_t>(n));
    }
    void OnClose(int err) override
    {
        closeError = err;
        events.push_back("close");
    }
    // Accept notices are only counted, not added to events.
    void OnAccept(int) override { ++acceptNotices; }
};

struct Pair {
    Probe listener;
    Probe client;
    Probe server;
    UINT port = 0;

    void open()
    {
        // Port 0 lets the system pick a free port, read back below through GetSockName.
        ASSERT_TRUE(
            listener.Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE, "127.0.0.1"));
        ASSERT_TRUE(listener.Listen());
        CString addr;
        ASSERT_TRUE(listener.GetSockName(addr, port));
        ASSERT_NE(port, 0u);
        ASSERT_TRUE(client.Create());
        // The connect does not block: it returns false with WSAEWOULDBLOCK and completes later
        // through the connect notice.
        EXPECT_FALSE(client.Connect("127.0.0.1", port));
        EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
        // Accept is called only after the listener's accept notice and a successful connect notice
        // (error 0).
        ASSERT_TRUE(waitFor([&] { return listener.acceptNotices > 0 && client.connectError == 0; }));
        ASSERT_TRUE(listener.Accept(server));
        ASSERT_TRUE(waitFor([&] { return client.sendNotices > 0 && server.sendNotices > 0; }));
        // connect first, then the one send notice
        EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "send"}));
    }
};

} // namespace

TEST(AsyncSocket, ReceiveNoticeRepeatsWhileDataRemains)
{
    Pair p;
    p.open();
    std::string msg(5000, 'x');
    // A different last byte means a lost or reordered tail fails the comparison.
    msg[4999] = 'z';
    ASSERT_EQ(p.server.Send(msg.data(), static_cast<int>(msg.size())), 5000);
    // 1024 bytes per notice: the notice has to come back until all 5000 are read
    ASSERT_TRUE(waitFor([&] { return p.client.received.size() == 5000; }));
    EXPECT_EQ(p.client.received, msg);
    char c;
    // With everything read, Receive reports would-block rather than 0, which would mean the peer
    // closed.
    EXPECT_EQ(p.client.Receive(&c, 1), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
}

TEST(AsyncSocket, PeerClosesWithDataUnread)
{
    Pair p;
    p.open();
    // The client does not read, so the five bytes stay queued across the close.
    p.client.readOnNotice = false;
    ASSERT_EQ(p.server.Send("hello", 5), 5);
    p.server.Close();
    ASSERT_TRUE(waitFor([&] { return p.client.closeError >= 0; }));
    EXPECT_EQ(p.client.closeError, 0);
    // the data was announced before the close, and is still there
    ASSERT_GE(p.client.events.size(), 4u);
    // The first two events are connect and send from open, so the third must be the receive
    // notice.
    EXPECT_EQ(p.client.events[2], "receive");
    EXPECT_EQ(p.client.events.back(), "close");
    DWORD avail = 0;
    ASSERT_TRUE(p.client.IOCtl(FIONREAD, &avail));
    EXPECT_EQ(avail, 5u);
    char buf[16];
    EXPECT_EQ(p.client.Receive(buf, 3), 3);
    EXPECT_EQ(p.client.Receive(buf + 3, 16), 2);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Once the queued bytes are read, 0 marks the peer's orderly close.
    EXPECT_EQ(p.client.Receive(buf, 16), 0); // orderly close
    // one close notice only: a second one would have been posted before the loop settles
    bvtest::Settle();
    EXPECT_EQ(std::count(p.client.events.begin(), p.client.events.end(), "close"), 1);
}

TEST(AsyncSocket, WouldBlockThenSendNotice)
{
    Pair p;
    p.open();
    p.server.readOnNotice = false;
    // With its notices turned off the server never reads, so the client's buffers can only fill.
    p.server.AsyncSelect(0); // the peer does not read at all
    std::string block(64 * 1024, 'b');
    long long sent = 0;
    int rc = 0;
    int before = p.client.sendNotices;
    // fill the kernel buffers and our own until a send would block
    for (int round = 0; round < 2000; ++round) {
        rc = p.client.Send(block.data(), static_cast<int>(block.size()));
        if (rc == SOCKET_ERROR)
            break;
        sent += rc;
        if (round % 4 == 3)
            QCoreApplication::processEvents();
    }
    ASSERT_EQ(rc, SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
    EXPECT_GT(sent, 0);                      // the buffers took something before they filled
    EXPECT_EQ(p.client.sendNotices, before); // nothing until there is room

    // the peer drains: room comes back, and so does the send notice
    std::string got;
    ASSERT_TRUE(waitFor(
        [&] {
            char buf[65536];
            int n;
            // The server's notices are off, so it reads directly until Receive stops returning
            // data.
            while ((n = p.server.Receive(buf, sizeof buf)) > 0)
                got.append(buf, static_cast<std::size_t>(n));
            return p.client.sendNotices > before;
        },
        10000));
    EXPECT_GT(p.client.Send("x", 1), 0);
}

TEST(AsyncSocket, ConnectRefusedAndUnknownHost)
{
    // a port that was just free: nothing listens there
    UINT port = 0;
    {
        // The listener is destroyed at the end of this block, leaving its port with nothing
        // listening.
        Probe l;
        ASSERT_TRUE(l.Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE, "127.0.0.1"));
        ASSERT_TRUE(l.Listen());
        CString a;
        l.GetSockName(a, port);
    }
    QCoreApplication::processEvents();
    Probe c;
    ASSERT_TRUE(c.Create());
    EXPECT_FALSE(c.Connect("127.0.0.1", port));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(waitFor([&] { return c.connectError >= 0; }));
    EXPECT_EQ(c.connectError, WSAECONNREFUSED);
    EXPECT_EQ(c.sendNotices, 0);
    char b;
    EXPECT_EQ(c.Send(&b, 1), SOCKET_ERROR);

    Probe d;
    ASSERT_TRUE(d.Create());
    // A host name that does not resolve fails at once with WSAEINVAL instead of a later connect
    // notice.
    EXPECT_FALSE(d.Connect("no-such-host.invalid", 80));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEINVAL);
}

TEST(AsyncSocket, DatagramRoundTrip)
{
    Probe a, b;
    a.readOnNotice = b.readOnNotice = false;
    ASSERT_TRUE(a.Create(0, SOCK_DGRAM, FD_READ | FD_WRITE, "127.0.0.1"));
    ASSERT_TRUE(b.Create(0, SOCK_DGRAM, FD_READ | FD_WRITE, "127.0.0.1"));
    CString addr;
    UINT portA = 0, portB = 0;
    ASSERT_TRUE(a.GetSockName(addr, portA));
    ASSERT_TRUE(b.GetSockName(addr, portB));
    char ping[64];
    for (int i = 0; i < 64; ++i)
        ping[i] = static_cast<char>(i);
    ASSERT_EQ(a.SendTo(ping, 64, portB, "127.0.0.1"), 64);
    ASSERT_TRUE(waitFor([&] { return std::count(b.events.begin(), b.events.end(), "receive") > 0; }));
    char buf[128];
    CString from;
    UINT fromPort = 0;
    ASSERT_EQ(b.ReceiveFrom(buf, sizeof buf, from, fromPort), 64);
    EXPECT_EQ(std::memcmp(buf, ping, 64), 0);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, portA);
    // reply to the sender; a short buffer cuts the datagram and says so
    ASSERT_EQ(b.SendTo(buf, 64, fromPort, from), 64);
    ASSERT_TRUE(waitFor([&] { return std::count(a.events.begin(), a.events.end(), "receive") > 0; }));
    // A 10-byte buffer takes the first 10 bytes of the 64-byte datagram but reports WSAEMSGSIZE;
    // the rest is dropped, so the next read would block.
    EXPECT_EQ(a.ReceiveFrom(buf, 10, from, fromPort), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::memcmp(buf, ping, 10), 0);
    EXPECT_EQ(a.ReceiveFrom(buf, 10, from, fromPort), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
}

TEST(AsyncSocket, OwnerMayDeleteItselfInANotice)
{
    // Deletes itself from inside its receive notice; gone is held outside so the test can see it
    // happened.
    struct SelfDeleting : Probe {
        bool* gone;
        explicit SelfDeleting(bool* g) : gone(g) {}
        void OnReceive(int) override
        {
            *gone = true;
            delete this;
        }
    };
    Pair p;
    p.open();
    // With the listener closed the connect is refused, no receive notice comes, and the test
    // deletes the object itself.
    p.listener.Close();
    bool gone = false;
    auto* s = new SelfDeleting(&gone);
    ASSERT_TRUE(s->Create());
    s->Connect("127.0.0.1", p.port); // nothing accepts anymore: refused, no receive
    ASSERT_TRUE(waitFor([&] { return s->connectError >= 0; }));
    delete s;

    Probe l;
    ASSERT_TRUE(l.Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE, "127.0.0.1"));
    ASSERT_TRUE(l.Listen());
    CString a;
    UINT port = 0;
    l.GetSockName(a, port);
    auto* t = new SelfDeleting(&gone);
    ASSERT_TRUE(t->Create());
    t->Connect("127.0.0.1", port);
    ASSERT_TRUE(waitFor([&] { return l.acceptNotices > 0; }));
    Probe srv;
    ASSERT_TRUE(l.Accept(srv));
    ASSERT_TRUE(waitFor([&] { return srv.sendNotices > 0; }));
    // These three bytes give the client a receive notice, in which it deletes itself.
    srv.Send("abc", 3);
    ASSERT_TRUE(waitFor([&] { return gone; }));
    // no notice may reach the deleted object: what its receipt posted is handled by now
    bvtest::Settle();
}
