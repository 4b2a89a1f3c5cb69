// The station speed test's datagram side: the program's test thread sends its 64-byte probes to
// each station's port + 1 through m_pSocket; the replies are read on the GUI thread, matched to
// the probes sent, and fill the program's result records; each counted reply posts
// WM_SPEEDTEST_RESULTS to the dialog.
#pragma once
#include "comm/BvComm.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"

#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <vector>

class QSocketNotifier;

// The probe as the test thread lays it out; the rest of the 64 bytes stays zero.
constexpr int kSpeedProbeSize = 64;
// A reply echoes the probe's first 14 bytes, then u32 station limit (0 none), u32 station load.
constexpr int kSpeedReplySize = 22;

// A datagram socket whose SendTo may be called from any thread.
class CSpeedSocket {
public:
    CSpeedSocket();
    ~CSpeedSocket();
    CSpeedSocket(const CSpeedSocket&) = delete;
    CSpeedSocket& operator=(const CSpeedSocket&) = delete;

    // bytes sent, or -1 (unknown host, socket not open). A probe is remembered so that only the
    // probed station's answer to it is counted.
    int SendTo(const void* buf, int len, UINT port, const char* host);
    bool IsOpen() const { return m_fd >= 0; }
    UINT LocalPort() const;

private:
    friend class CUdpTestSpeed;
    struct Probe {
        DWORD dwTick;
        sockaddr_in to;
    };
    int m_fd = -1;
    mutable std::mutex m_lock;
    std::map<std::pair<DWORD, WORD>, Probe> m_probes; // (station, pass) -> what was sent
};

class CUdpTestSpeed {
public:
    // ppResults: where the program keeps its array of nStations records; hDlg gets the results message
    CUdpTestSpeed(ST_TestSpeedResult** ppResults, int nStations, HWND hDlg);
    virtual ~CUdpTestSpeed();
    CUdpTestSpeed(const CUdpTestSpeed&) = delete;
    CUdpTestSpeed& operator=(const CUdpTestSpeed&) = delete;

    // zeroes the records and forgets earlier probes (called by the test thread as it starts)
    void ResetResults();
    // the records as they stand, read under the lock the reply handling writes under
    std::vector<ST_TestSpeedResult> CopyResults() const;
    int StationCount() const { return m_nStations; }
    // datagrams read from the socket so far, replies or not (tests)
    int DatagramsRead() const { return m_nDatagrams; }

    CSpeedSocket* m_pSocket;

private:
    void OnReadable();
    void TakeReply(const BYTE* p, int n, const sockaddr_in& from);

    ST_TestSpeedResult** m_ppResults;
    int m_nStations;
    HWND m_hDlg;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    int m_nDatagrams = 0; // GUI thread
};
