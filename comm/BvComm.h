// The market-data communication library: connection to a station over TCP, packets framed by
// a u32 length, events reported to the owning window as "BV Message" records.
// All calls are made on the GUI thread; events arrive later through the poster, from the event loop.
#pragma once
#include "platform/core/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

#pragma pack(push, 1)
// Connection parameters. Pointer and handle slots hold tokens (see BVMakeToken).
struct BV_CONNECT_PARAM {
    TOKEN32 tSection;  // +0  std::string: station-list section of the profile ("行情主站")
    TOKEN32 tProtocol; // +4  std::string: "TCP/IP"
    TOKEN32 tUserId;   // +8  std::string: user id (UTF-8)
    TOKEN32 tPassword; // +12 std::string: password (UTF-8)
    WORD wKind;        // +16 11
    DWORD hWnd;        // +18 window token of the receiver of the events
    TOKEN32 tHandle;   // +22 DWORD: where the library stores the connection handle (0 = not connected)
    DWORD dwVersion;   // +26 client version
};
static_assert(sizeof(BV_CONNECT_PARAM) == 30);

// Event record (lParam of "BV Message"); the layout of abData depends on dwCode.
struct BV_EVENT {
    DWORD dwReserved; // +0
    DWORD dwCode;     // +4
    DWORD dwHandle;   // +8
    BYTE abData[17];  // +12
};
static_assert(sizeof(BV_EVENT) == 29);

// One station's speed-test figures, filled by the library.
struct ST_TestSpeedResult {
    BYTE abReserved[4]; // +0
    SHORT nReplies;     // +4
    BYTE abPad[2];      // +6
    LONG nLimit;        // +8  0: no limit
    LONG nLoad;         // +12
    double dTime;       // +16 mean answer time, ms
    BYTE bPad;          // +24
};
static_assert(sizeof(ST_TestSpeedResult) == 25);
#pragma pack(pop)

enum : DWORD {
    BVE_FAILED = 1,
    BVE_DROPPED = 2,
    BVE_CONNECTING = 4,
    BVE_CONNECTED = 8,
    BVE_DATA = 0x10,
    BVE_CLOSEALL = 0x40,
    BVE_PROGRESS = 0x80,
    BVE_IDLE = 0x100,
};
constexpr DWORD BV_PACKET_COMPLETE = 4;
constexpr DWORD BV_PACKET_PARTIAL = 2;
constexpr DWORD BV_CLIENT_VERSION = 415;

// An event as delivered: the record plus what its pointer slots name. The slots hold tokens
// that resolve to strPacket / strText while the event lives.
class CBvEvent {
public:
    CBvEvent();
    ~CBvEvent();
    CBvEvent(const CBvEvent&) = delete;
    CBvEvent& operator=(const CBvEvent&) = delete;

    BV_EVENT rec{};
    std::string strPacket; // data: the packet (complete), or its first bytes (still arriving)
    std::string strText;   // failed / progress: text (UTF-8), empty for none

    DWORD Code() const { return rec.dwCode; }
    DWORD Handle() const { return rec.dwHandle; }
    // data events
    DWORD State() const;
    DWORD Total() const;
    DWORD Received() const;
    // connected events
    WORD ConnWord() const;
    DWORD ServerVersion() const;
    DWORD MinVersion() const;

    // fills the record for each kind (used by the library and by tests that feed a handler)
    static std::shared_ptr<CBvEvent> MakeData(DWORD handle, std::string packet, DWORD state, DWORD total,
                                              DWORD received);
    static std::shared_ptr<CBvEvent> MakeSimple(DWORD code, DWORD handle, std::string text = {});
    static std::shared_ptr<CBvEvent> MakeConnected(DWORD handle, WORD w, DWORD server, DWORD minimum);

private:
    void Bind();
    TOKEN32 m_tPacket = 0;
    TOKEN32 m_tText = 0;
};

// Token registry of the library's pointer slots: a live object gets a 32-bit token; a released
// token finds nothing.
TOKEN32 BVMakeToken(void* p);
void* BVTokenGet(TOKEN32 t);
void BVReleaseToken(TOKEN32 t);

// Where events go: called on the GUI thread from the event loop, never inside a BV* call.
// wParam is 0, or 0xa8 for an event that only refreshes the exchange time.
using BvPostFn = std::function<void(DWORD hWnd, WPARAM wParam, std::shared_ptr<CBvEvent> ev)>;
void BVSetPoster(BvPostFn fn);

// The number of stations of the profile's station list ("可选站数"), bounded: a count from a damaged
// or hostile profile never sizes a table or a loop beyond kMaxStations.
constexpr int kMaxStations = 256;
int BVStationCount(const std::string& profile, const std::string& section);

int BVDllInit(const char* profilePath);
int BVConnect(BV_CONNECT_PARAM* param);
int BVSendData(DWORD handle, const void* packet, int length);
int BVSendAliveSign();
int BVDisconnect(DWORD handle);
int BVCloseAll(DWORD hWnd);
// The options dialog is the frame's to show (BVSetOptionsDialog); without one nothing changes.
int BVSetCommOptions(const char* section, DWORD hDlg);
void BVSetOptionsDialog(std::function<int(const char* section, DWORD hDlg)> fn);
// How long a station may take to answer the login before the attempt fails (ms; default 30000).
void BVSetLoginTimeout(int ms);
