// The station speed test: probes from the test thread to in-process stations on loopback, the
// replies matched to their probes, the end and results messages, and the choice of the station.
#include "market/SpeedTest.h"
#include "comm/BvWire.h"
#include "platform/ui/Wnd.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using bvtest::WaitFor;

class CDialogStandIn : public CWnd {
public:
    std::vector<WPARAM> ends;
    int results = 0;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_SPEEDTEST_END) {
            ends.push_back(w);
            return 0;
        }
        if (msg == WM_SPEEDTEST_RESULTS) {
            ++results;
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
};

ST_TestSpeedResult Rec(SHORT replies, LONG limit, LONG load, double time)
{
    ST_TestSpeedResult r{};
    r.nReplies = replies;
    r.nLimit = limit;
    r.nLoad = load;
    r.dTime = time;
    return r;
}

TEST(ChooseFastestStation, RulesOfTheChoice)
{
    struct Case {
        const char* what;
        std::vector<ST_TestSpeedResult> recs;
        int expect;
    };
    const std::vector<Case> cases = {
        {"nobody answered", {Rec(0, 0, 0, 0), Rec(0, 0, 0, 0)}, -1},
        {"least time", {Rec(10, 0, 50, 30), Rec(10, 0, 50, 20), Rec(10, 0, 50, 25)}, 1},
        {"silent station with time 0 is not taken", {Rec(0, 0, 0, 0), Rec(3, 0, 5, 40)}, 1},
        {"full station skipped", {Rec(10, 100, 100, 10), Rec(10, 0, 90, 30)}, 1},
        {"limit above load is usable", {Rec(10, 101, 100, 10), Rec(10, 0, 90, 30)}, 0},
        {"within 1.05 and lighter replaces", {Rec(10, 0, 80, 100), Rec(10, 0, 20, 104)}, 1},
        {"1.05 or more does not", {Rec(10, 0, 80, 100), Rec(10, 0, 20, 105)}, 0},
        {"within but heavier does not", {Rec(10, 0, 80, 100), Rec(10, 0, 90, 101)}, 0},
        {"last lighter one wins", {Rec(10, 0, 80, 100), Rec(10, 0, 10, 101), Rec(10, 0, 30, 102)}, 2},
        {"full lighter one is not taken", {Rec(10, 0, 80, 100), Rec(10, 20, 20, 101)}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseFastestStation(c.recs.data(), static_cast<int>(c.recs.size())), c.expect) << c.what;
    EXPECT_EQ(ChooseFastestStation(nullptr, 3), -1);
}

quint16 ClosedPort()
{
    // a port nothing listens on, TCP nor UDP (+1)
    for (int i = 0; i < 50; ++i) {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        quint16 p = s.serverPort();
        s.close();
        QUdpSocket u;
        if (u.bind(QHostAddress::LocalHost, static_cast<quint16>(p + 1)))
            return p;
    }
    return 0;
}

class SpeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create(nullptr, "login", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
        ASSERT_EQ(g_nSpeedTestState.load(), kSpeedIdle);
    }
    std::unique_ptr<sim::CSimStation> NewStation(LONG limit, LONG load)
    {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.nLimit = limit;
        c.nLoad = load;
        auto s = std::make_unique<sim::CSimStation>(c);
        EXPECT_TRUE(s->Start());
        return s;
    }
    CDialogStandIn dlg;
    std::vector<ST_TestSpeedResult> results;
    ST_TestSpeedResult* pResults = nullptr;
};

TEST_F(SpeedTest, LiveStationAnswersStalledAndAbsentOnesDoNot)
{
    auto live = NewStation(0, 7);
    auto stalled = NewStation(0, 1);
    stalled->SetStall(true);
    quint16 absent = ClosedPort();
    ASSERT_NE(absent, 0);
    results.assign(3, Rec(5, 5, 5, 5)); // stale figures: the test starts from zero
    pResults = results.data();
    CUdpTestSpeed udp(&pResults, 3, dlg.GetSafeHwnd());
    CSpeedTest test(&udp, dlg.GetSafeHwnd());
    test.m_nProbeGapMs = 2;
    ASSERT_TRUE(test.Start({{"127.0.0.1", stalled->Port()}, {"localhost", live->Port()}, {"127.0.0.1", absent}}));
    // one test at a time
    CSpeedTest other(&udp, dlg.GetSafeHwnd());
    EXPECT_FALSE(other.Start({{"127.0.0.1", live->Port()}}));

    ASSERT_TRUE(WaitFor([&] { return !dlg.ends.empty(); }));
    EXPECT_EQ(dlg.ends, std::vector<WPARAM>{1});
    // every probe has reached both stations and every counted reply told the dialog
    ASSERT_TRUE(WaitFor([&] {
        return udp.CopyResults()[1].nReplies == 10 && dlg.results == 10 && stalled->UdpCount() == 10 &&
               live->UdpCount() == 10;
    }));
    auto r = udp.CopyResults();
    EXPECT_EQ(stalled->UdpCount(), 10);
    EXPECT_EQ(live->UdpCount(), 10);
    EXPECT_EQ(+r[0].nReplies, 0);
    EXPECT_EQ(+r[2].nReplies, 0);
    EXPECT_EQ(+r[1].nLimit, 0);
    EXPECT_EQ(+r[1].nLoad, 7);
    EXPECT_GE(+r[1].dTime, 0.0);
    EXPECT_LT(+r[1].dTime, 4000.0);
    EXPECT_EQ(dlg.results, 10);
    EXPECT_EQ(ChooseFastestStation(r.data(), 3), 1);
    EXPECT_EQ(std::memcmp(&r[1], &results[1], sizeof r[1]), 0); // filled in the program's own array
    test.Wait();
    EXPECT_EQ(g_nSpeedTestState.load(), kSpeedIdle);
}

TEST_F(SpeedTest, OnlyTheProbedStationsFirstAnswerCounts)
{
    // a station stand-in that answers half the probes twice; the other half get only replies that must not count
    QUdpSocket station, stranger;
    quint16 port = 0;
    for (int i = 0; i < 50 && !port; ++i) {
        quint16 p = ClosedPort();
        if (p && station.bind(QHostAddress::LocalHost, static_cast<quint16>(p + 1)))
            port = p;
    }
    ASSERT_NE(port, 0);
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    int probes = 0, sent = 0; // probes taken, datagrams sent back for them
    QObject::connect(&station, &QUdpSocket::readyRead, [&] {
        while (station.hasPendingDatagrams()) {
            QNetworkDatagram d = station.receiveDatagram();
            QByteArray in = d.data();
            ++probes;
            EXPECT_EQ(in.size(), kSpeedProbeSize);
            // past the stamped fields the probe is zero
            EXPECT_EQ(in.mid(14), QByteArray(kSpeedProbeSize - 14, '\0'));
            std::string out(in.constData(), 14);
            bvwire::AppendU32(out, 0);
            bvwire::AppendU32(out, 3);
            std::string forged = out;
            bvwire::PutU32(&forged[10], bvwire::GetU32(&forged[10]) + 1);
            bvwire::PutU32(&forged[0], ~bvwire::GetU32(&forged[10]));
            if (bvwire::GetU16(&out[8]) % 2) {
                // odd passes: the station answers, twice
                for (int k = 0; k < 2; ++k, ++sent)
                    station.writeDatagram(out.data(), static_cast<qint64>(out.size()), d.senderAddress(),
                                          d.senderPort());
            } else {
                // even passes: only a stranger's echo and a reply with another stamp come
                stranger.writeDatagram(out.data(), static_cast<qint64>(out.size()), d.senderAddress(), d.senderPort());
                station.writeDatagram(forged.data(), static_cast<qint64>(forged.size()), d.senderAddress(),
                                      d.senderPort());
                sent += 2;
            }
            // too short to be a reply
            station.writeDatagram(out.data(), 20, d.senderAddress(), d.senderPort());
            ++sent;
        }
    });
    results.assign(1, {});
    pResults = results.data();
    CUdpTestSpeed udp(&pResults, 1, dlg.GetSafeHwnd());
    CSpeedTest test(&udp, dlg.GetSafeHwnd());
    test.m_nProbeGapMs = 2;
    ASSERT_TRUE(test.Start({{"127.0.0.1", port}}));
    // everything sent back has been read, and what counted has told the dialog
    ASSERT_TRUE(WaitFor([&] { return !dlg.ends.empty() && probes == 10 && udp.DatagramsRead() == sent; }));
    PumpWaitingMessages();
    auto r = udp.CopyResults();
    EXPECT_EQ(+r[0].nReplies, 5);
    EXPECT_EQ(+r[0].nLoad, 3);
    EXPECT_EQ(dlg.results, 5);
}

TEST_F(SpeedTest, RefusedWithoutStationsStoppedEarlyAndFailedWhenTooSlow)
{
    results.assign(1, {});
    pResults = results.data();
    CUdpTestSpeed udp(&pResults, 1, dlg.GetSafeHwnd());
    {
        CSpeedTest test(&udp, dlg.GetSafeHwnd());
        EXPECT_FALSE(test.Start({}));
        EXPECT_EQ(g_nSpeedTestState.load(), kSpeedIdle);
        // more stations than the result records hold
        EXPECT_FALSE(test.Start({{"127.0.0.1", 2000}, {"127.0.0.1", 2002}}));
    }
    auto live = NewStation(0, 1);
    {
        CSpeedTest test(&udp, dlg.GetSafeHwnd());
        test.m_nProbeGapMs = 50;
        ASSERT_TRUE(test.Start({{"127.0.0.1", live->Port()}}));
        CSpeedTest::RequestStop();
        ASSERT_TRUE(WaitFor([&] { return !dlg.ends.empty(); }));
        EXPECT_EQ(dlg.ends.back(), 1u);
        // the bar moved once for every probe sent: each one has reached the station
        ASSERT_TRUE(WaitFor([&] { return live->UdpCount() == std::lround(test.Progress() * 10); }));
        EXPECT_LT(live->UdpCount(), 10);
    }
    {
        CSpeedTest test(&udp, dlg.GetSafeHwnd());
        test.m_nProbeGapMs = 3;
        test.m_dwFirstPassLimitMs = 0; // any first pass is too slow
        ASSERT_TRUE(test.Start({{"127.0.0.1", live->Port()}}));
        ASSERT_TRUE(WaitFor([&] { return dlg.ends.size() == 2; }));
        EXPECT_EQ(dlg.ends.back(), 0u);
        test.Wait();
        EXPECT_EQ(g_nSpeedTestState.load(), kSpeedIdle);
    }
}

TEST_F(SpeedTest, AnEndedTestGoingAwayLeavesTheNextOneRunning)
{
    auto live = NewStation(0, 2);
    results.assign(1, {});
    pResults = results.data();
    CUdpTestSpeed udp(&pResults, 1, dlg.GetSafeHwnd());
    auto first = std::make_unique<CSpeedTest>(&udp, dlg.GetSafeHwnd());
    first->m_nProbeGapMs = 1;
    ASSERT_TRUE(first->Start({{"127.0.0.1", live->Port()}}));
    ASSERT_TRUE(WaitFor([&] { return !dlg.ends.empty(); }));
    // the first thread may still be sleeping out its end when the next test starts
    CSpeedTest next(&udp, dlg.GetSafeHwnd());
    next.m_nProbeGapMs = 20;
    ASSERT_TRUE(next.Start({{"127.0.0.1", live->Port()}}));
    first.reset();
    ASSERT_TRUE(WaitFor([&] { return dlg.ends.size() == 2; }));
    EXPECT_EQ(dlg.ends[1], 1u);
    next.Wait();
    EXPECT_EQ(live->UdpCount(), 20);
}

TEST_F(SpeedTest, OpeningTestRunsOnceOverTheProfilesStations)
{
    bvtest::TempProgramDir dir;
    auto live = NewStation(0, 2);
    dir.write("app.ini", "[行情主站]\n可选站数=0\nTestSpeed=-1\n");
    results.assign(2, {});
    pResults = results.data();
    CUdpTestSpeed udp(&pResults, 2, dlg.GetSafeHwnd());
    CSpeedTest test(&udp, dlg.GetSafeHwnd());
    test.m_nProbeGapMs = 1;
    // no stations: nothing starts and the opening test stays due
    EXPECT_FALSE(StartOpeningSpeedTest(test, "app.ini", "行情主站"));
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("行情主站", "TestSpeed", 0, "app.ini")), -1);

    dir.write("app.ini",
              "[行情主站]\n可选站数=2\nTestSpeed=-1\nAddress0=127.0.0.1\nPort0=65535\nAddress1=127.0.0.1\nPort1=" +
                  std::to_string(live->Port()) + "\n");
    auto stations = ReadSpeedStations("app.ini", "行情主站");
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[1].nPort, live->Port());
    ASSERT_TRUE(StartOpeningSpeedTest(test, "app.ini", "行情主站"));
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("行情主站", "TestSpeed", 0, "app.ini")), 1);
    ASSERT_TRUE(WaitFor([&] { return !dlg.ends.empty(); }));
    test.Wait();
    EXPECT_FALSE(StartOpeningSpeedTest(test, "app.ini", "行情主站"));
    // a station whose port + 1 is no port is skipped; the other one answers
    ASSERT_TRUE(WaitFor([&] { return udp.CopyResults()[1].nReplies == 10; }));
    EXPECT_EQ(+udp.CopyResults()[0].nReplies, 0);
}

} // namespace
