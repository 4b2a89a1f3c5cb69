// Transport of the trader API stand-in: length-prefixed binary frames over TCP carrying the field
// records as they are laid out. Shared by the API and the simulated front.
//   u32 length of what follows | u16 type | i32 request id | u8 flags | u32 private sequence
//   | RspInfo (85 bytes, when flag 2) | row (its record size exactly, or nothing for "no row")
#pragma once
#include "ctpapi/CtpApi.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ctpwire {

// ErrorID of the answer the API gives a request it accepted but could not put on the link (the link
// went down first): the front never saw it. An order action is answered through its own response
// callback, anything else but an order insert through OnRspError, before OnFrontDisconnected; an
// order insert gets no answer, as with the vendor's library. The published API has no such code:
// the trading side reads it as any other error.
constexpr int kErrNotDelivered = 0x1001;

enum : uint16_t {
#define CTP_ENUM_REQ(name, field, kind) T_##name,
    T_REQ_BEFORE = 0,
    CTP_REQUESTS(CTP_ENUM_REQ) T_REQ_END,
#undef CTP_ENUM_REQ
};
enum : uint16_t {
    T_RSP_BEFORE = 199,
#define CTP_ENUM_RSP(name, field) T_##name,
    CTP_RESPONSES(CTP_ENUM_RSP) T_RSP_END,
#undef CTP_ENUM_RSP
};
enum : uint16_t {
    T_RTN_BEFORE = 399,
#define CTP_ENUM_RTN(name, field, stream) T_##name,
    CTP_RETURNS(CTP_ENUM_RTN) T_RTN_END,
#undef CTP_ENUM_RTN
};
enum : uint16_t {
    T_ERR_BEFORE = 499,
#define CTP_ENUM_ERR(name, field) T_##name,
    CTP_ERRRETURNS(CTP_ENUM_ERR) T_ERR_END,
#undef CTP_ENUM_ERR
};
enum : uint16_t {
    T_FRONTHELLO = 900, // front -> API: flow-control limits
    T_RESUME = 901,     // API -> front: where the private stream resumes
    T_RSPERROR = 902,   // front -> API: OnRspError
    T_HEARTBEAT = 903,  // either way, no row: the sender is alive
};

// The link's heartbeat, milliseconds: each side sends one every interval; a side that has heard
// nothing for the warning time is warned (the API's OnHeartBeatWarning), and past the time-out gives
// the link up as lost (the API with reason kHeartbeatTimeout). One setting for the process, so that
// a test shortens both ends at once.
struct HEARTBEAT {
    int nIntervalMs = 5000;
    int nWarnMs = 15000;
    int nTimeoutMs = 30000;
};
HEARTBEAT Heartbeat();
void SetHeartbeat(const HEARTBEAT& h);
// OnFrontDisconnected's reasons: the link failed, or the front said nothing past the time-out
constexpr int kReasonReadFailed = 0x1001;
constexpr int kReasonHeartbeatTimeout = 0x2001;

enum : uint8_t { F_LAST = 1, F_RSPINFO = 2 };

#pragma pack(push, 1)
struct FRAMEHDR {
    uint32_t len;
    uint16_t type;
    int32_t reqId;
    uint8_t flags;
    uint32_t seq;
};
static_assert(sizeof(FRAMEHDR) == 15);

struct FRONTHELLO {
    int32_t nQueriesPerSecond; // 0 = unlimited
    int32_t nMaxOutstanding;   // queries awaiting their last answer; 0 = unlimited
};

struct RESUME {
    uint32_t nLastPrivateSeq; // last private-stream message the API delivered
    uint8_t bPrivateType;     // THOST_TE_RESUME_TYPE
    uint8_t bPublicType;
};
#pragma pack(pop)

// Frames larger than this are refused as damaged.
constexpr uint32_t kMaxFrame = 1u << 20;

// Record size of a frame type; -1 for an unknown type.
int RowSize(uint16_t type);
bool IsQuery(uint16_t type);
bool IsPrivateReturn(uint16_t type);

std::string Encode(uint16_t type, int32_t reqId, uint8_t flags, uint32_t seq, const CThostFtdcRspInfoField* info,
                   const void* row, std::size_t rowSize);

struct Frame {
    FRAMEHDR h{};
    bool bInfo = false;
    CThostFtdcRspInfoField info{};
    std::string row; // empty = no row
};
// Checks a received body (after the length) against its type; false for a damaged frame.
bool Decode(std::string_view body, Frame& f);

// Blocking socket helpers (loopback transport).
int ConnectTcp(const std::string& host, int port);
bool SendAll(int fd, std::string_view data);
// Reads one frame; false on close, error or a damaged frame.
bool ReadFrame(int fd, Frame& f);
// Gathers a link's frames as their bytes come, never waiting inside one: a reader that keeps a clock
// (the heartbeat, a frame's deadline) goes on with it while a frame is only partly there.
class CFrameReader {
public:
    // Waits up to waitMs for bytes and takes what came: 1 when a whole frame is in f, 0 when none is
    // whole yet, -1 on close, error or a damaged frame.
    int Read(int fd, Frame& f, int waitMs);

private:
    static constexpr std::size_t kReadChunk = 64 * 1024;
    int Take(Frame& f);
    // bytes come and not yet taken, from m_at: a read is made only when no whole frame is held, so
    // they are never more than a frame and one read
    std::string m_buf;
    std::size_t m_at = 0;
};
// Reads one frame through the link's reader that must be whole by the deadline: 1 when it is, 0 when
// the deadline passed first, -1 on close, error or a damaged frame. What came after it stays with
// the reader.
int ReadFrameBy(CFrameReader& reader, int fd, Frame& f, std::chrono::steady_clock::time_point deadline);
// "tcp://host:port[ proxy...]" -> host and port; false when it cannot be read.
bool ParseFrontAddress(const std::string& addr, std::string& host, int& port);

// The proxy part of a front address: " sock4://user:password@host:port" or " sock5://..." (the
// "socks4"/"socks5" spellings too). nVersion 0 when the address names none.
struct FRONTPROXY {
    int nVersion = 0; // 4 or 5
    std::string strUser, strPassword, strHost;
    int nPort = 0;
};
// false when a proxy part is there but cannot be read.
bool ParseFrontProxy(const std::string& addr, FRONTPROXY& proxy);
// Connects to the front an address names, through its proxy when it names one (never around it);
// -1 when the address cannot be read, the connection fails or the proxy refuses.
int ConnectFront(const std::string& addr);

} // namespace ctpwire
