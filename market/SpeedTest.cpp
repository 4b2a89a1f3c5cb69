/*
 * Runs a UDP speed test over the quote stations on a worker thread and picks a station from the
 * results. One global state, shared by every CSpeedTest, goes from idle to starting in Start, from
 * starting to running in Run, and back to idle when Run ends. RequestStop turns starting or
 * running into stop, which the loops check between probes. Run sends ten passes of probes,
 * advances the progress and posts WM_SPEEDTEST_END to the dialog.
 */
#include "market/SpeedTest.h"

#include "comm/BvComm.h"

#include "comm/BvWire.h"
#include "platform/core/Profile.h"
#include "platform/core/Tick.h"

#include <chrono>
#include <cstring>

// Only one test can run at a time across all dialogs, since Start claims the test by moving this
// state from idle.
std::atomic<BYTE> g_nSpeedTestState{kSpeedIdle};

CSpeedTest::CSpeedTest(CUdpTestSpeed* pTest, HWND hDlg) : m_pTest(pTest), m_hDlg(hDlg) {}

CSpeedTest::~CSpeedTest()
{
    if (m_thread.joinable()) {
        // only our own test is stopped: another dialog's may be running once ours has ended
        if (m_bActive.load())
            RequestStop();
        m_thread.join();
    }
}

bool CSpeedTest::Start(std::vector<SpeedStation> stations)
{
    if (!m_pTest || stations.empty() || static_cast<int>(stations.size()) > m_pTest->StationCount())
        return false;
    BYTE idle = kSpeedIdle;
    // The claim comes before the old thread is joined, so a second Start fails at once while any
    // test is starting or running.
    if (!g_nSpeedTestState.compare_exchange_strong(idle, kSpeedStarting))
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous test of this dialog has ended; its thread only sleeps out
    m_dProgress = 0;
    m_bActive = true;
    m_thread = std::thread([this, s = std::move(stations)]() mutable { Run(std::move(s)); });
    return true;
}

void CSpeedTest::RequestStop()
{
    BYTE running = kSpeedRunning;
    if (!g_nSpeedTestState.compare_exchange_strong(running, kSpeedStop)) {
        BYTE starting = kSpeedStarting;
        g_nSpeedTestState.compare_exchange_strong(starting, kSpeedStop);
    }
}

void CSpeedTest::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CSpeedTest::Run(std::vector<SpeedStation> stations)
{
    // a stop asked before the thread got going is kept
    BYTE starting = kSpeedStarting;
    g_nSpeedTestState.compare_exchange_strong(starting, kSpeedRunning);
    m_pTest->ResetResults();
    // Each of the 10 passes sends one probe per station, so progress climbs to 1.0 over a full
    // run. With 4 stations the step is 0.025 over 40 probes; on reaching 1.0 the progress wraps to
    // 0.
    const double step = 0.1 / static_cast<double>(stations.size());
    bool failed = false;
    for (WORD pass = 1; pass <= 10 && g_nSpeedTestState.load() != kSpeedStop; ++pass) {
        DWORD passStart = GetTickCount();
        for (std::size_t i = 0; i < stations.size() && g_nSpeedTestState.load() != kSpeedStop; ++i) {
            BYTE probe[kSpeedProbeSize] = {};
            DWORD tick = GetTickCount();
            // The probe carries the send tick twice, once bitwise inverted, together with the
            // station's index and the pass number. It goes to the station's port plus 1.
            bvwire::PutU32(probe + 0, ~tick);
            bvwire::PutU32(probe + 4, static_cast<DWORD>(i));
            bvwire::PutU16(probe + 8, pass);
            bvwire::PutU32(probe + 10, tick);
            m_pTest->m_pSocket->SendTo(probe, kSpeedProbeSize, stations[i].nPort + 1, stations[i].strAddress.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nProbeGapMs));
            double p = m_dProgress.load() + step;
            m_dProgress = p >= 1.0 - 1e-9 ? 0.0 : p;
        }
        // Only the first pass is timed: if it overruns the limit, the test ends and reports
        // failure. A test that was stopped still reports success (wParam 1).
        if (pass == 1 && GetTickCount() - passStart > m_dwFirstPassLimitMs) {
            failed = true;
            break;
        }
    }
    m_bActive = false;
    g_nSpeedTestState = kSpeedIdle;
    if (m_hDlg)
        PostMessage(m_hDlg, WM_SPEEDTEST_END, failed ? 0 : 1, 0);
    // The thread sleeps on after the state is back to idle, so a destructor or Start that joins it
    // waits up to this long.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int ChooseFastestStation(const ST_TestSpeedResult* results, int count)
{
    if (!results)
        return -1;
    auto usable = [&](int i) {
        const ST_TestSpeedResult& r = results[i];
        // A station is usable when it replied and, if its limit is nonzero, its load stays under
        // that limit.
        return r.nReplies > 0 && (r.nLimit == 0 || r.nLimit > r.nLoad);
    };
    int best = -1;
    for (int i = 0; i < count; ++i)
        if (usable(i) && (best < 0 || results[i].dTime < results[best].dTime))
            best = i;
    if (best < 0)
        return -1;
    int choice = best;
    // Among usable stations within 5% of the fastest time, one with less load than the fastest
    // replaces it. Each is compared with the fastest, not with the current choice, so the last
    // such index wins. For example, times 100, 104, 103 with loads 50, 30, 40 pick index 2.
    for (int i = 0; i < count; ++i)
        if (i != best && usable(i) && results[i].dTime < 1.05 * results[best].dTime &&
            results[i].nLoad < results[best].nLoad)
            choice = i;
    return choice;
}

std::vector<SpeedStation> ReadSpeedStations(const std::string& profile, const std::string& section)
{
    const int count = BVStationCount(profile, section);
    std::vector<SpeedStation> out;
    for (int i = 0; i < count; ++i) {
        SpeedStation s;
        s.strAddress = GetPrivateProfileString(section, "Address" + std::to_string(i), "", profile);
        s.nPort = GetPrivateProfileInt(section, "Port" + std::to_string(i), 0, profile);
        out.push_back(std::move(s));
    }
    return out;
}

bool StartOpeningSpeedTest(CSpeedTest& test, const std::string& profile, const std::string& section)
{
    // The test runs only while the TestSpeed key is absent. The 1 is written only after a
    // successful Start, so every later opening skips the test.
    if (static_cast<int>(GetPrivateProfileInt(section, "TestSpeed", -1, profile)) != -1)
        return false;
    if (!test.Start(ReadSpeedStations(profile, section)))
        return false;
    WritePrivateProfileString(section, "TestSpeed", "1", profile);
    return true;
}
