// The station speed test of the login dialog: a thread of its own sends ten passes of one probe
// per station (to the station's port + 1) through the library's datagram socket and posts
// WM_SPEEDTEST_END to the dialog when it is done; the library posts WM_SPEEDTEST_RESULTS as
// replies come in, upon which the dialog chooses the fastest station.
#pragma once
#include "comm/UdpTestSpeed.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// 0 idle, 1 starting, 2 running, 4 stop requested; one test at a time in the whole program
enum : BYTE { kSpeedIdle = 0, kSpeedStarting = 1, kSpeedRunning = 2, kSpeedStop = 4 };
extern std::atomic<BYTE> g_nSpeedTestState;

struct SpeedStation {
    std::string strAddress;
    UINT nPort = 0; // the station's TCP port; probes go to the next one
};

class CSpeedTest {
public:
    // hDlg receives WM_SPEEDTEST_END; pTest must outlive the test (the destructor waits for it)
    CSpeedTest(CUdpTestSpeed* pTest, HWND hDlg);
    ~CSpeedTest();
    CSpeedTest(const CSpeedTest&) = delete;
    CSpeedTest& operator=(const CSpeedTest&) = delete;

    // false while another test runs, and without stations (nothing to divide the progress by)
    bool Start(std::vector<SpeedStation> stations);
    // asks the running test to end its passes (OK or Cancel of the dialog while a test runs)
    static void RequestStop();
    static bool IsRunning() { return g_nSpeedTestState.load() != kSpeedIdle; }
    // the wait box's bar, 0..1
    double Progress() const { return m_dProgress.load(); }
    // waits for the thread (the dialog's end)
    void Wait();

    // time between two probes, and the first pass's limit beyond which the test fails (ms)
    int m_nProbeGapMs = 10;
    DWORD m_dwFirstPassLimitMs = 4000;

private:
    void Run(std::vector<SpeedStation> stations);

    CUdpTestSpeed* m_pTest;
    HWND m_hDlg;
    std::atomic<double> m_dProgress{0};
    std::atomic<bool> m_bActive{false}; // this object's test has not ended yet
    std::thread m_thread;
};

// The stations of the profile's list (section "行情主站": "可选站数", "Address%d", "Port%d"), in list order.
std::vector<SpeedStation> ReadSpeedStations(const std::string& profile, const std::string& section);
// The test the login dialog runs as it opens: only while "TestSpeed" is -1, which becomes 1 once
// the test has started. False when no test was started.
bool StartOpeningSpeedTest(CSpeedTest& test, const std::string& profile, const std::string& section);

// The station to take from the figures: among stations that answered and are not full (no limit,
// or a limit above the load) the least answer time; then a station whose time is under 1.05 times
// that and whose load is below the fastest one's takes its place (the last such one).
// -1 when no station qualifies.
int ChooseFastestStation(const ST_TestSpeedResult* results, int count);
