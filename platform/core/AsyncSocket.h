// Event-driven sockets with Winsock's notification rules, over Qt sockets on the creating thread:
// - a receive notification comes again while unread data remains and the owner has been reading;
// - a send notification comes once after connecting (or accepting) and again when the socket can
//   take more after a send would have blocked;
// - the close notification comes once, after the data that arrived before the close was announced;
//   that data can still be read (Receive returns 0 once it is all read).
#pragma once
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>

using SOCKET = std::uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

constexpr int WSAEINTR = 10004;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;

int WSAGetLastError();

class CSocketBridge;

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // type SOCK_STREAM or SOCK_DGRAM; a datagram socket is bound here (port 0: any free port)
    BOOL Create(UINT port = 0, int type = SOCK_STREAM,
                long events = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                const char* address = nullptr);
    // stream: starts connecting and returns FALSE with WSAEWOULDBLOCK; OnConnect reports the outcome.
    // datagram: sets the default peer for Send. A host name is resolved first (WSAEINVAL when unknown).
    BOOL Connect(const char* host, UINT port);
    BOOL Listen(int backlog = 5);
    // takes the next pending connection into an uncreated socket
    virtual BOOL Accept(CAsyncSocket& connected);
    BOOL AsyncSelect(long events = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE);

    // bytes taken (possibly fewer than len), or SOCKET_ERROR
    int Send(const void* buf, int len, int flags = 0);
    // bytes read, 0 after an orderly close, or SOCKET_ERROR (WSAEWOULDBLOCK when nothing is there)
    int Receive(void* buf, int len, int flags = 0);
    int SendTo(const void* buf, int len, UINT port, const char* host, int flags = 0);
    // a datagram larger than len is cut to len and reported as WSAEMSGSIZE
    int ReceiveFrom(void* buf, int len, CString& address, UINT& port, int flags = 0);

    virtual void Close();
    BOOL GetPeerName(CString& address, UINT& port) const;
    BOOL GetSockName(CString& address, UINT& port) const;
    // FIONREAD: bytes (stream) or next datagram size waiting
    BOOL IOCtl(long command, DWORD* argument);

    static int GetLastError() { return WSAGetLastError(); }
    // how long a stream connect may take before OnConnect(WSAETIMEDOUT)
    // bytes a stream socket holds unsent before Send would block
    static constexpr int kSendBufferLimit = 256 * 1024;

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    virtual void OnReceive(int errorCode) {}
    virtual void OnSend(int errorCode) {}
    virtual void OnAccept(int errorCode) {}
    virtual void OnConnect(int errorCode) {}
    virtual void OnClose(int errorCode) {}

private:
    friend class CSocketBridge;
    void releaseQt();
    std::unique_ptr<CSocketBridge, void (*)(CSocketBridge*)> m_bridge;
    std::shared_ptr<bool> m_alive;
    long m_lEvents = 0;
    int m_nType = SOCK_STREAM;
    UINT m_nBindPort = 0;
    std::string m_strBindAddress;
};
