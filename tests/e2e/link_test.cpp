// The client's link (login, init data and cache, push, dispatch, reconnection) against the
// simulated station on loopback, offscreen, with the timer's clock driven by the tests.
#include "market/CareList.h"
#include "market/InitData.h"
#include "market/Log.h"
#include "market/MarketData.h"
#include "market/MarketLink.h"
#include "market/QuotePush.h"
#include "market/ServiceAnswers.h"
#include "market/StockTables.h"
#include "market/StatusBarQuotes.h"
#include "program/ProgramLookups.h"
#include "comm/BvWire.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/core/Secret.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

using bvtest::WaitFor;

// views that asked: each takes its answers from the market-data service under its token, and counts them
class FakeViews {
public:
    int& operator[](TOKEN32 t)
    {
        auto& p = m_views[t];
        if (!p)
            p = std::make_unique<Probe>(t);
        return p->n;
    }
    void erase(TOKEN32 t) { m_views.erase(t); }
    bool empty() const { return m_views.empty(); }

private:
    struct Probe : IQuoteSubscriber {
        explicit Probe(TOKEN32 tok) : t(tok) { MarketData().Subscribe(this); }
        ~Probe() override { MarketData().Unsubscribe(this); }
        void OnQuotesChanged(const CQuoteChanges&, SecurityTableViews&) override {}
        TOKEN32 SubscriberToken() const override { return t; }
        void OnMarketAnswer(const CBvEvent&) override { ++n; }
        TOKEN32 t;
        int n = 0;
    };
    std::map<TOKEN32, std::unique_ptr<Probe>> m_views;
};

struct TestHost : ILinkHost, IQuoteSubscriber {
    TestHost()
    {
        MarketData().Subscribe(this);
        transfer.Claim(TRANSFER_ASK);
    }
    ~TestHost() override { MarketData().Unsubscribe(this); }
    LoginData login;
    bool bLoginOk = true;
    int nDialogs = 0;
    std::vector<std::string> messages, serverTexts;
    std::vector<int> steps;
    int nPushes = 0;
    FakeViews views; // live views and the answers each got
    bool bDownloadOpen = false;

    DWORD WindowToken() override { return 77; }
    bool RunLoginDialog(LoginData& d) override
    {
        ++nDialogs;
        if (!bLoginOk)
            return false;
        d = login;
        return true;
    }
    void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        messages.push_back(text);
        return false;
    }
    void PostStep(int s) override { steps.push_back(s); }
    bool IsDownloadWindowOpen() override { return bDownloadOpen; }
    void ShowServerMessage(const std::string&, const std::string& text, int) override { serverTexts.push_back(text); }
    void OnQuotesChanged(const CQuoteChanges&, SecurityTableViews&) override { ++nPushes; }
    // the progress of an after-hours transfer still arriving, as the service hands it to its taker
    int nTransferProgress = 0;
    CAnswerTaker transfer{MarketData(),
                          [this](const CBvEvent& ev) { nTransferProgress += ev.State() == BV_PACKET_PARTIAL; }};
    // pauses are recorded; the tests wait a tenth of a second at most
    std::vector<int> pauses;
    std::size_t nQueued = 0, nRan = 0; // the attempts queued, and those that have run
    void RunLater(int ms, std::function<void()> fn) override
    {
        pauses.push_back(ms);
        ++nQueued;
        QTimer::singleShot(std::min(ms, 100), [this, fn = std::move(fn)] {
            ++nRan;
            fn();
        });
    }
};

class LinkE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeSecurityTables();
        a = StartStation();
        ASSERT_TRUE(a);
        WriteProfile({a->Port()}, "");
        ASSERT_EQ(BVDllInit("bvterm.ini"), 1);
        MakeLink();
        host.login = {"u1", "pw1", false};
        MarketData().SetNow(1000);
        // the user's configuration folder of this test (the registry store and the secret key)
        if (const char* r = std::getenv("BV_REGISTRY_FILE"))
            strRegistry = r;
        ::setenv("BV_REGISTRY_FILE", (cfgDir.path() + "/registry.ini").toStdString().c_str(), 1);
    }
    void TearDown() override
    {
        SetQuoteResubscribeHandler(nullptr);
        {
            std::lock_guard<std::recursive_mutex> lk(ExtraQuoteKeysMutex());
            ExtraQuoteKeys().clear();
        }
        std::memset(StatusBarQuotes().aStatusQuotes, 0, sizeof StatusBarQuotes().aStatusQuotes);
        BVCloseAll(77);
        bvtest::Settle();
        BVSetPoster(nullptr);
        link.reset();
        FreeSecurityTables();
        if (strRegistry.empty())
            ::unsetenv("BV_REGISTRY_FILE");
        else
            ::setenv("BV_REGISTRY_FILE", strRegistry.c_str(), 1);
    }
    std::unique_ptr<sim::CSimStation> StartStation(quint16 port = 0)
    {
        sim::StationConfig c;
        c.nPort = port;
        c.nPushMs = 0;
        auto s = std::make_unique<sim::CSimStation>(c);
        s->AddUser("u1", "pw1");
        s->AddUser("op", "oppw", true);
        if (!s->Start())
            return nullptr;
        return s;
    }
    void WriteProfile(const std::vector<quint16>& ports, const std::string& extra)
    {
        std::string p = "[行情主站]\n可选站数=" + std::to_string(ports.size()) + "\n当前站=0\nManualPwd=1\n";
        for (std::size_t i = 0; i < ports.size(); ++i)
            p += "Name" + std::to_string(i) + "=站" + std::to_string(i) + "\nAddress" + std::to_string(i) +
                 "=127.0.0.1\nPort" + std::to_string(i) + "=" + std::to_string(ports[i]) + "\n";
        dir.write("bvterm.ini", p + extra);
    }
    void MakeLink()
    {
        link = std::make_unique<CMarketLink>(MarketData(), StatusBarQuotes(), &host, "bvterm.ini");
        link->LoadStationRelations();
        BVSetPoster([this](DWORD, WPARAM w, std::shared_ptr<CBvEvent> ev) {
            if (link)
                link->OnBvMessage(w, *ev);
        });
    }
    bool LoginAndInit()
    {
        link->OnConnectServer();
        const bool in = WaitFor([&] {
            return Securities().nStockCount > 0 && Securities().nQhCount > 0 && !link->InitData().m_bWantStock;
        });
        link->InitData().FlushCacheWrites();
        return in;
    }
    // A request the station answers, and its answer: what the link sent before it has reached the
    // station, and what the station sent before its answer has been taken by the link.
    void RoundTrip()
    {
        host.views[999] = 0;
        std::string req(12, '\0');
        bvwire::PutU16(&req[0], 0x0401);
        link->SendRequest(reinterpret_cast<BYTE*>(req.data()), 12, 999, 16);
        ASSERT_TRUE(WaitFor([&] { return host.views[999] == 1; }));
        host.views.erase(999);
    }
    // every reconnection attempt queued so far has had its turn
    void AttemptsRun()
    {
        ASSERT_TRUE(WaitFor([&] { return host.nRan >= host.nQueued; }));
    }

    bvtest::TempProgramDir dir;
    QTemporaryDir cfgDir;
    std::string strRegistry;
    std::unique_ptr<sim::CSimStation> a;
    TestHost host;
    std::unique_ptr<CMarketLink> link;
};

int IndexOfName(const char* name)
{
    for (int i = 0; i < Securities().nQhCount; ++i)
        if (!std::strncmp(Securities().pQhInfo[i].szName, name, 30))
            return i;
    return -1;
}

} // namespace

TEST_F(LinkE2E, LoginWithRightPasswordLoadsBothTablesAndCachesThem)
{
    ASSERT_TRUE(LoginAndInit());
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(Securities().nStockCount, static_cast<int>(a->Market().Stocks().size()));
    EXPECT_EQ(Securities().nQhCount, static_cast<int>(a->Market().Contracts().size()));
    const auto& rx = a->Received();
    EXPECT_NE(std::find(rx.begin(), rx.end(), 0x0101), rx.end());
    EXPECT_NE(std::find(rx.begin(), rx.end(), 0x8101), rx.end());
    EXPECT_NE(std::find(host.steps.begin(), host.steps.end(), 1), host.steps.end());
    // caches are the answers byte for byte
    EXPECT_EQ(dir.read("VidaVozo0.dat"), a->Market().BuildStockInit());
    EXPECT_EQ(dir.read("VidaVozo1.dat"), a->Market().BuildFuturesInit());
    // without auto-login the password is not kept
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "");
    // options find their underlying contract by name prefix; one without a listed underlying stays -1
    int call = IndexOfName("cu2509-C-72000"), put = IndexOfName("cu2509-P-72000"), meal = IndexOfName("m2509-C-3000");
    ASSERT_GE(call, 0);
    EXPECT_EQ(Securities().pQhInfo[call].nProduct, IndexOfName("cu2509"));
    EXPECT_EQ(Securities().pQhInfo[put].nProduct, IndexOfName("cu2509"));
    EXPECT_EQ(Securities().pQhInfo[meal].nProduct, IndexOfName("m2509"));
    EXPECT_EQ(Securities().pQhInfo[IndexOfName("cu2599-C-1")].nProduct, -1);
}

TEST_F(LinkE2E, WrongPasswordShowsTheStationsTextAndStaysOffline)
{
    host.login = {"u1", "nope", false};
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages.back(), "用户名或密码错误!");
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->Handle(), 0u);
    EXPECT_EQ(Securities().nStockCount, 0);
}

TEST_F(LinkE2E, StoredPasswordLogsInWithoutDialogAndAsksOnlyForChanges)
{
    host.login.bAutoLogin = true;
    ASSERT_TRUE(LoginAndInit());
    STOCKCODE* before = Securities().pStockCode;
    Securities().pStockHq[2].Slot(8) = 4242;
    link->OnDisconnect();
    ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
    EXPECT_EQ(link->ReconnectState(), 1); // the user's own disconnect: no reconnection
    WritePrivateProfileString("行情主站", "ManualPwd", "0", "bvterm.ini");
    std::size_t seen = a->Received().size();
    host.nDialogs = 0;
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor(
        [&] { return link->IsConnected() && !link->InitData().m_bWantStock && !link->InitData().m_bWantFutures; }));
    EXPECT_EQ(host.nDialogs, 0);
    std::vector<WORD> later(a->Received().begin() + static_cast<long>(seen), a->Received().end());
    EXPECT_NE(std::find(later.begin(), later.end(), 0x0111), later.end());
    // an unchanged table keeps its records, handles and real-time values
    EXPECT_EQ(Securities().pStockCode, before);
    EXPECT_EQ(Securities().pStockHq[2].Slot(8), 4242u);
}

TEST_F(LinkE2E, InitTimeoutReplaysTheCacheThenReconnectsAskingForChanges)
{
    ASSERT_TRUE(LoginAndInit());
    int stocks = Securities().nStockCount;
    link->OnDisconnect();
    ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
    link.reset();
    FreeSecurityTables();
    MakeLink();
    a->SetAnswerInit(false);
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return link->IsConnected(); }));
    ASSERT_NE(link->InitRequestTime(), 0);
    link->OnTimer(MarketData().Now() + 80);
    EXPECT_EQ(Securities().nStockCount, 0); // not yet
    std::size_t seen = a->Received().size();
    link->OnTimer(MarketData().Now() + 1);
    EXPECT_EQ(Securities().nStockCount, stocks);
    EXPECT_GT(Securities().nQhCount, 0);
    // the drop reconnects by itself and then asks only for changes
    ASSERT_TRUE(WaitFor([&] { return a->Received().size() > seen + 1 && link->IsConnected(); }));
    ASSERT_TRUE(WaitFor([&] {
        return std::find(a->Received().begin() + static_cast<long>(seen), a->Received().end(), 0x0111) !=
               a->Received().end();
    }));
}

// The frame's start: the first login takes the tables of the caches before the station answers
TEST_F(LinkE2E, FirstLoginShowsTheCachedTablesAtOnceAndTakesTheAnswerWhenItComes)
{
    ASSERT_TRUE(LoginAndInit());
    const int stocks = Securities().nStockCount, contracts = Securities().nQhCount;
    link->OnDisconnect();
    ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
    // a new start of the program: no tables, a station that is slow to answer
    link.reset();
    FreeSecurityTables();
    MakeLink();
    link->SetCachedTablesFirst(true);
    host.steps.clear();
    a->SetAnswerInit(false);
    const std::size_t seen = a->Received().size();
    link->OnConnectServer();
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(Securities().nStockCount, stocks);
    EXPECT_EQ(Securities().nQhCount, contracts);
    EXPECT_EQ(host.steps, std::vector<int>{static_cast<int>(STEP_START_SCREEN)});
    // the station is asked for the changes since the cached stamp
    ASSERT_TRUE(WaitFor([&] {
        return std::find(a->Received().begin() + static_cast<long>(seen), a->Received().end(), 0x0111) !=
               a->Received().end();
    }));
    STOCKCODE* codes = Securities().pStockCode;
    Securities().pStockHq[2].Slot(8) = 4242;
    a->SendPacket(a->Market().BuildStockInit());
    a->SendPacket(a->Market().BuildFuturesInit());
    ASSERT_TRUE(WaitFor([&] { return !link->InitData().m_bWantStock && !link->InitData().m_bWantFutures; }));
    // the unchanged table keeps its records; the pages ask again
    EXPECT_EQ(Securities().pStockCode, codes);
    EXPECT_EQ(Securities().pStockHq[2].Slot(8), 4242u);
    EXPECT_NE(std::find(host.steps.begin(), host.steps.end(), STEP_TABLES_RENEWED), host.steps.end());
}

TEST_F(LinkE2E, FirstLoginWithoutSoundCachesWaitsForTheStation)
{
    ASSERT_TRUE(LoginAndInit());
    const std::string stockCache = dir.read("VidaVozo0.dat");
    struct Case {
        const char* what;
        std::string stock; // empty: no file
        bool futures;
    };
    const Case cases[] = {
        {"stock cache cut short", stockCache.substr(0, 600), true},
        {"no futures cache", stockCache, false},
        {"no stock cache", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link->OnDisconnect();
        ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
        link.reset();
        FreeSecurityTables();
        RemoveFile("VidaVozo0.dat");
        if (!c.stock.empty())
            dir.write("VidaVozo0.dat", c.stock);
        if (!c.futures)
            RemoveFile("VidaVozo1.dat");
        MakeLink();
        link->SetCachedTablesFirst(true);
        host.steps.clear();
        link->OnConnectServer();
        EXPECT_EQ(Securities().nStockCount, 0);
        EXPECT_TRUE(host.steps.empty());
        // the station's tables start the program as without a cache
        ASSERT_TRUE(WaitFor([&] {
            return Securities().nStockCount > 0 && Securities().nQhCount > 0 && !link->InitData().m_bWantStock;
        }));
        EXPECT_NE(std::find(host.steps.begin(), host.steps.end(), STEP_START_SCREEN), host.steps.end());
    }
}

TEST_F(LinkE2E, StationThatNeverSendsTablesOnTheFirstConnectionEndsInAReconnection)
{
    // a fresh start: no timer tick has come yet when the first connection asks for its tables
    link.reset();
    MarketData().SetNow(0);
    MakeLink();
    a->SetAnswerInit(false);
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return link->IsConnected(); }));
    ASSERT_NE(link->InitRequestTime(), 0);
    const std::time_t t0 = MarketData().Now();
    link->OnTimer(t0 + 80);
    EXPECT_TRUE(link->IsConnected());
    link->OnTimer(t0 + 81);
    // no cache: the link drops and comes back by itself, asking again
    ASSERT_TRUE(WaitFor([&] { return a->LoginCount() == 2 && link->IsConnected(); }));
    EXPECT_EQ(Securities().nStockCount, 0);
    EXPECT_FALSE(FileExists("VidaVozo0.dat"));
    EXPECT_NE(link->InitRequestTime(), 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(LinkE2E, StationSilentAfterTheKeepAliveCountsAsDropped)
{
    ASSERT_TRUE(LoginAndInit());
    const std::time_t t0 = MarketData().Now();
    // a live station answers the keep-alive: the link stays
    link->OnTimer(t0 + 71);
    ASSERT_TRUE(WaitFor([&] { return a->AliveCount() == 1; }));
    RoundTrip(); // the answer to the keep-alive is in
    link->OnTimer(t0 + 71 + 31);
    EXPECT_TRUE(link->IsConnected());
    // a frozen one takes it and says nothing
    a->SetStall(true);
    const std::size_t swallowed = a->SwallowedBytes();
    link->OnTimer(t0 + 71 + 31 + 71);
    ASSERT_TRUE(WaitFor([&] { return a->SwallowedBytes() > swallowed; }));
    EXPECT_EQ(a->AliveCount(), 1); // swallowed unseen
    a->SetStall(false);            // the keep-alive was swallowed; the reconnection's login will not be
    link->OnTimer(t0 + 71 + 31 + 71 + 30);
    EXPECT_TRUE(link->IsConnected());
    link->OnTimer(t0 + 71 + 31 + 71 + 31);
    // dropped and back again by itself
    ASSERT_TRUE(WaitFor([&] { return a->LoginCount() == 2 && link->IsConnected(); }));
    EXPECT_NE(std::find(host.steps.begin(), host.steps.end(), 2), host.steps.end());
}

TEST_F(LinkE2E, StationRestartedSeveralTimesIsReachedAgainWithoutAQuestion)
{
    ASSERT_TRUE(LoginAndInit());
    const quint16 port = a->Port();
    for (int round = 0; round < 3; ++round) {
        host.pauses.clear();
        a.reset(); // the station goes away with its sessions
        ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
        // a few attempts fail while the station is away
        ASSERT_TRUE(WaitFor([&] { return host.pauses.size() >= 4; })) << round;
        EXPECT_EQ(link->ReconnectState(), 100) << round;
        a = StartStation(port);
        ASSERT_TRUE(a) << round;
        ASSERT_TRUE(WaitFor([&] { return link->IsConnected() && a->LoginCount() == 1; }, 5000)) << round;
        // the pauses between the attempts grew, up to a minute
        ASSERT_GE(host.pauses.size(), 3u) << round;
        for (std::size_t i = 2; i < host.pauses.size(); ++i) {
            EXPECT_GE(host.pauses[i], host.pauses[i - 1]) << round;
            EXPECT_LE(host.pauses[i], 60000) << round;
        }
    }
    EXPECT_TRUE(host.messages.empty());
    // the user's disconnect ends it for good, even with an attempt queued
    a.reset();
    ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
    link->OnDisconnect();
    a = StartStation(port);
    AttemptsRun(); // an attempt queued before the disconnect has had its turn, and connected nothing
    ASSERT_TRUE(WaitFor([&] { return link->Handle() == 0; }));
    EXPECT_EQ(a->LoginCount(), 0);
    EXPECT_EQ(link->ReconnectState(), 1);
}

TEST_F(LinkE2E, KeepAliveAfterSeventySecondsWithoutExchange)
{
    ASSERT_TRUE(LoginAndInit());
    const std::time_t t0 = MarketData().Now();
    link->OnTimer(t0 + 70);
    link->OnTimer(t0 + 70);
    RoundTrip(); // what the link sent before the request is at the station now
    EXPECT_EQ(a->AliveCount(), 0) << "a keep-alive went after only 70 s";
    // the round trip was an exchange at t0 + 70
    const std::time_t t1 = t0 + 70;
    link->OnTimer(t1 + 71);
    EXPECT_TRUE(WaitFor([&] { return a->AliveCount() == 1; }));
    link->OnTimer(t1 + 71);
    RoundTrip();
    EXPECT_EQ(a->AliveCount(), 1) << "one keep-alive a quiet spell";
}

TEST_F(LinkE2E, PushesWriteTheSubscribedRecords)
{
    ASSERT_TRUE(LoginAndInit());
    int stockIdx = 3; // a first-exchange stock
    std::vector<CareEntry> care(2);
    std::memcpy(care[0].abKey, Securities().pStockCode[stockIdx].abKey, 7);
    care[1].abKey[0] = Securities().pQhCode[2].abKey[0];
    care[1].nIndex = 2;
    std::string sub = BuildSubscription(0, 2, care);
    link->SendRequest(reinterpret_cast<BYTE*>(sub.data()), static_cast<int>(sub.size()), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !a->SubscribedStocks().empty(); }));
    for (int k = 0; k < 3; ++k) {
        int before = host.nPushes;
        a->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return host.nPushes > before; }));
    }
    const auto& q = a->Market().Stocks()[stockIdx].q;
    EXPECT_EQ(static_cast<LONG>(Securities().pStockHq[stockIdx].Slot(8)), q.nLast);
    EXPECT_EQ(static_cast<LONG>(Securities().pStockHq[stockIdx].Slot(9)), q.nVolume);
    EXPECT_NE(Securities().pStockHq[stockIdx].wStamp, 0);
    EXPECT_EQ(Securities().pStockHq[stockIdx].Slot(2) + Securities().pStockHq[stockIdx].Slot(3),
              static_cast<DWORD>(q.nVolume));
    const auto& fq = a->Market().Contracts()[2].q;
    EXPECT_EQ(static_cast<LONG>(Securities().pQhHq[2].Slot(8)), fq.nLast);
    EXPECT_EQ(static_cast<LONG>(Securities().pQhHq[2].Slot(23)), fq.nOpenInterest);
    EXPECT_EQ(Securities().pStockHq[5].wStamp, 0); // not subscribed, not pushed
}

TEST_F(LinkE2E, DropReconnectsToThePartnerStation)
{
    auto b = StartStation();
    ASSERT_TRUE(b);
    WriteProfile({a->Port(), b->Port()}, "[SvrRelate]\nRelateCnt=1\n0=0 1\n");
    link->LoadStationRelations();
    ASSERT_TRUE(LoginAndInit());
    a->DropAll();
    ASSERT_TRUE(WaitFor([&] { return b->SessionCount() == 1 && link->IsConnected(); }));
    EXPECT_EQ(link->CurrentStation(), 1);
    EXPECT_NE(std::find(host.steps.begin(), host.steps.end(), 2), host.steps.end());
    // the user's own disconnect does not come back
    link->OnDisconnect();
    ASSERT_TRUE(WaitFor([&] { return b->SessionCount() == 0; }));
    AttemptsRun();
    ASSERT_TRUE(WaitFor([&] { return link->Handle() == 0; }));
    bvtest::Settle();
    EXPECT_EQ(a->SessionCount() + b->SessionCount(), 0);
}

TEST_F(LinkE2E, MalformedPacketsChangeNothingAndKeepTheLink)
{
    ASSERT_TRUE(LoginAndInit());
    std::string codes(reinterpret_cast<const char*>(Securities().pStockCode),
                      Securities().nStockCount * sizeof(STOCKCODE));
    std::string hq(reinterpret_cast<const char*>(Securities().pStockHq), Securities().nStockCount * sizeof(STOCKHQ));
    std::string qh(reinterpret_cast<const char*>(Securities().pQhInfo), Securities().nQhCount * sizeof(QHINFO));

    std::string push = a->Market().BuildPush({1}, {true}, {}, {}, 1);
    std::string badIndex = push;
    bvwire::PutU16(&badIndex[8], 999);
    std::string lyingText(14, '\0');
    bvwire::PutU16(&lyingText[0], 0x0C00);
    bvwire::PutU32(&lyingText[10], 4000); // says 4000 bytes, carries 3
    lyingText += "abc";
    std::string unknown(12, '\0');
    bvwire::PutU16(&unknown[0], 0x9500);
    std::string cutInit = a->Market().BuildStockInit().substr(0, 600);
    std::string cutFut = a->Market().BuildFuturesInit();
    cutFut.resize(cutFut.size() - 5);
    for (const std::string& bad : {push.substr(0, push.size() - 3), badIndex, lyingText, unknown, cutInit, cutFut})
        a->SendPacket(bad);
    // a good packet behind them shows the bad ones were all handled
    a->SendServerText("好");
    ASSERT_TRUE(WaitFor([&] { return !host.serverTexts.empty(); }));
    EXPECT_EQ(host.serverTexts.size(), 1u);
    EXPECT_EQ(host.nPushes, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Securities().pStockCode),
                          Securities().nStockCount * sizeof(STOCKCODE)),
              codes);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(Securities().pStockHq), Securities().nStockCount * sizeof(STOCKHQ)),
        hq);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Securities().pQhInfo), Securities().nQhCount * sizeof(QHINFO)),
              qh);
    EXPECT_TRUE(link->IsConnected());
    // a cut cache is never written over the good one
    EXPECT_EQ(dir.read("VidaVozo0.dat"), a->Market().BuildStockInit());
    std::string log = dir.read("log.txt");
    EXPECT_NE(log.find("0x0102"), std::string::npos);
    EXPECT_NE(log.find("行情推送数据错误"), std::string::npos);

    // a frame length that cannot be true breaks the stream: the link drops and comes back
    std::string lying(4, '\xFF');
    a->SendBytes(lying + "junk");
    ASSERT_TRUE(WaitFor([&] { return a->LoginCount() == 2 && link->IsConnected(); }));
    // so does a length that cannot be true of the type it stands before
    std::string wrongType;
    bvwire::AppendU32(wrongType, 1000000);
    bvwire::AppendU16(wrongType, 0xA000);
    a->SendBytes(wrongType + "junk");
    ASSERT_TRUE(WaitFor([&] { return a->LoginCount() == 3 && link->IsConnected(); }));
}

// A stream out of step on a length its type allows (a frame cut short by a station or proxy fault, then
// a length read from the middle of other data) yields no packet however much arrives: the link counts
// as silent, and is dropped and logged in again within the quiet-link time.
TEST_F(LinkE2E, StreamOutOfStepOnAPlausibleLengthIsDroppedAndLoggedInAgain)
{
    ASSERT_TRUE(LoginAndInit());
    const std::time_t t0 = MarketData().Now();
    std::string cut;
    bvwire::AppendU32(cut, 2000000);
    bvwire::AppendU16(cut, 0xDFFF);
    cut += std::string(100, '\0');
    a->SendBytes(cut);
    // the station goes on sending (the keep-alive's answer and a notice among it), all of it read into
    // that length, the progress of which the link reports
    link->OnTimer(t0 + 71);
    ASSERT_TRUE(WaitFor([&] { return a->AliveCount() == 1; }));
    a->SendServerText("好");
    a->SendBytes(std::string(40000, '\x11'));
    ASSERT_TRUE(WaitFor([&] { return host.nTransferProgress >= 1; }));
    EXPECT_TRUE(host.serverTexts.empty());
    link->OnTimer(t0 + 71 + 30);
    EXPECT_TRUE(link->IsConnected());
    link->OnTimer(t0 + 71 + 31);
    ASSERT_TRUE(WaitFor([&] { return a->LoginCount() == 2 && link->IsConnected(); }));
    EXPECT_NE(dir.read("log.txt").find("主站无应答"), std::string::npos);
}

TEST_F(LinkE2E, AnswerForAViewClosedMeanwhileFindsNothing)
{
    ASSERT_TRUE(LoginAndInit());
    host.views[501] = 0;
    std::string req(12, '\0');
    bvwire::PutU16(&req[0], 0x0401);
    link->SendRequest(reinterpret_cast<BYTE*>(req.data()), 12, 501, 16);
    ASSERT_TRUE(WaitFor([&] { return host.views[501] == 1; }));
    link->SendRequest(reinterpret_cast<BYTE*>(req.data()), 12, 501, 16);
    host.views.erase(501); // closed before its answer comes
    std::size_t n = a->Received().size();
    ASSERT_TRUE(WaitFor([&] { return a->Received().size() > n; }));
    RoundTrip(); // the closed view's answer came before this one
    EXPECT_TRUE(host.views.empty());
    // nothing goes out while the after-hours download window is open, nor later
    host.bDownloadOpen = true;
    n = a->Received().size();
    link->SendRequest(reinterpret_cast<BYTE*>(req.data()), 12, 0, 0);
    host.bDownloadOpen = false;
    RoundTrip();
    EXPECT_EQ(a->Received().size(), n + 1);
}

// What no page asked for reaches the taker of the part that asked, through the service: a stock
// information answer by the token its request carried, a pushed news title by the claim on its type;
// a taker gone takes its claim with it.
TEST_F(LinkE2E, AnswersOfNoPageGoToTheTakerThatAskedOrClaimed)
{
    ASSERT_TRUE(LoginAndInit());
    std::vector<std::string> info, titles;
    CAnswerTaker infoTaker(MarketData(), [&](const CBvEvent& ev) { info.push_back(ev.strPacket); });
    auto titleTaker =
        std::make_unique<CAnswerTaker>(MarketData(), [&](const CBvEvent& ev) { titles.push_back(ev.strPacket); });
    titleTaker->Claim(NEWS_TITLES_PUSH);
    std::string f10(72, '\0');
    bvwire::PutU16(&f10[0], F10_ASK | 1);
    bvwire::PutU32(&f10[4], infoTaker.SubscriberToken());
    std::string push(14, '\0');
    bvwire::PutU16(&push[0], NEWS_TITLES_PUSH);
    a->SendPacket(f10);
    a->SendPacket(push);
    ASSERT_TRUE(WaitFor([&] { return info.size() == 1 && titles.size() == 1; }));
    EXPECT_EQ(info[0], f10);

    titleTaker.reset();
    EXPECT_EQ(MarketData().AnswerClaim(NEWS_TITLES_PUSH), 0u);
    a->SendPacket(push);
    std::string unaddressed = f10;
    bvwire::PutU32(&unaddressed[4], 0);
    a->SendPacket(unaddressed);
    // the stream keeps its order: once this one is in, the two before it found nobody
    a->SendPacket(f10);
    ASSERT_TRUE(WaitFor([&] { return info.size() == 2; }));
    EXPECT_EQ(titles.size(), 1u);
}

TEST_F(LinkE2E, OperatorNoticeIsBroadcastOnlyForTheStationsOperator)
{
    ASSERT_TRUE(LoginAndInit());
    EXPECT_TRUE(link->SendUserNotice("闭市通知", "", 0));
    std::size_t n = a->Received().size();
    ASSERT_TRUE(WaitFor([&] { return a->Received().size() > n; }));
    EXPECT_TRUE(a->Notices().empty()); // u1 is no operator: the station ignores it

    link->OnDisconnect();
    ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
    host.login = {"op", "oppw", false};
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return link->IsConnected(); }));
    EXPECT_TRUE(link->SendUserNotice("闭市通知", "", 0));
    ASSERT_TRUE(WaitFor([&] { return !host.serverTexts.empty(); }));
    EXPECT_EQ(host.serverTexts.back(), "闭市通知");
}

TEST_F(LinkE2E, SubscriptionFollowsInitDataAndTheStationPushesOnlyIt)
{
    // the watched securities of the settings: a share, an index and the copper main contract
    dir.write("duZezera.cfg", "[Setup]\n[CarePz]\n0=11 600003  0\n1=10 000001  0\n2=30 117000 240\n");
    ASSERT_EQ(LoadCarePz(StatusBarQuotes(), "duZezera.cfg"), 3);
    ASSERT_TRUE(LoginAndInit());
    ASSERT_TRUE(WaitFor([&] { return a->SubscriptionCount() >= 1; }));
    const auto& m = a->Market();
    auto stockAt = [&](const char* code) {
        for (int i = 0; i < static_cast<int>(m.Stocks().size()); ++i)
            if (!std::memcmp(m.Stocks()[i].abRec + 1, code, 6))
                return i;
        return -1;
    };
    const int share = stockAt("600003"), index = stockAt("000001");
    ASSERT_GE(share, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(a->SubscribedStocks(), (std::vector<int>{index, share}));
    // the main contract is the one with the most open interest: cu2509, the third month
    const int cuMain = IndexOfName("cu2509");
    ASSERT_GE(cuMain, 0);
    EXPECT_EQ(a->SubscribedContracts(), (std::vector<int>{cuMain}));
    for (int k = 0; k < 3; ++k) {
        int before = host.nPushes;
        a->PushOnce();
        ASSERT_TRUE(WaitFor([&] { return host.nPushes > before; }));
    }
    // pushed: exactly the subscribed records
    for (int i = 0; i < Securities().nStockCount; ++i)
        EXPECT_EQ(Securities().pStockHq[i].wStamp != 0, i == share || i == index) << i;
    for (int i = 0; i < Securities().nQhCount; ++i)
        EXPECT_EQ(Securities().pQhHq[i].wStamp != 0, i == cuMain) << i;
    // and the three panes show them, the main contract under its own code
    std::string text;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(FormatStatusQuoteText(StatusBarQuotes(), Securities(), k, text)) << k;
    EXPECT_EQ(static_cast<int32_t>(Securities().pStockHq[share].Slot(8)), m.Stocks()[share].q.nLast);

    // the trading side adds a contract from its own thread and asks for the subscription again
    host.steps.clear();
    SetQuoteResubscribeHandler([this] { QTimer::singleShot(0, qApp, [this] { link->SendCareList(2); }); });
    const int al = IndexOfName("al2508");
    ASSERT_GE(al, 0);
    std::thread t([al] {
        BYTE key[10] = {};
        std::memcpy(key, Securities().pQhCode[al].abKey, 7);
        key[7] = 0xFF;
        key[8] = 0xFF;
        EXPECT_EQ(AddExtraQuoteKey(Securities(), key), 1);
        EXPECT_EQ(AddExtraQuoteKey(Securities(), key), 0); // once only
        RequestQuoteResubscribe();
    });
    t.join();
    ASSERT_TRUE(WaitFor([&] { return a->SubscribedContracts().size() == 2; }));
    EXPECT_EQ(a->SubscribedContracts(), (std::vector<int>{std::min(cuMain, al), std::max(cuMain, al)}));
    // a new connection subscribes again by itself
    a->DropAll();
    ASSERT_TRUE(WaitFor([&] { return a->LoginCount() == 2 && a->SessionCount() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return a->SubscribedStocks().size() == 2 && a->SubscribedContracts().size() == 2; }));
}

namespace {

// every file below a folder that holds the text as typed or complemented byte by byte
std::vector<std::string> FilesHolding(const std::string& root, const std::string& secret)
{
    std::string inverted;
    for (char c : secret)
        inverted.push_back(static_cast<char>(~static_cast<unsigned char>(c)));
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos || bytes.find(inverted) != std::string::npos)
            out.push_back(e.path().string());
    }
    return out;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

TEST_F(LinkE2E, PasswordsAreKeptOnlyForAutoLoginAndNeverInClear)
{
    const std::string cfg = cfgDir.path().toStdString();
    struct Case {
        bool bAutoLogin;
        const char* saved; // what a later start finds
    } cases[] = {{false, ""}, {true, "pw1"}};
    for (const Case& c : cases) {
        host.login.bAutoLogin = c.bAutoLogin;
        ASSERT_TRUE(LoginAndInit()) << c.bAutoLogin;
        EXPECT_EQ(FilesHolding(dir.path().string(), "pw1"), std::vector<std::string>{}) << c.bAutoLogin;
        EXPECT_EQ(FilesHolding(cfg, "pw1"), std::vector<std::string>{}) << c.bAutoLogin;
        EXPECT_EQ(CMarketLink::ReadEnterPassword(), c.saved) << c.bAutoLogin;
        EXPECT_EQ(GetPrivateProfileInt("行情主站", "ManualPwd", 1, "bvterm.ini"), c.bAutoLogin ? 0u : 1u);
        link->OnDisconnect();
        ASSERT_TRUE(WaitFor([&] { return !link->IsConnected(); }));
        FreeSecurityTables();
    }
    EXPECT_EQ(ModeOf("Enter.sec"), 0600u);
    EXPECT_EQ(ModeOf(SecretKeyFilePath()), 0600u);
    // turning auto-login off again forgets the password
    WritePrivateProfileString("行情主站", "ManualPwd", "1", "bvterm.ini");
    host.login.bAutoLogin = false;
    ASSERT_TRUE(LoginAndInit());
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "");
    EXPECT_FALSE(FileExists("Enter.sec"));

    // a password saved the old way is read once, moved under protection and wiped; the bytes from
    // offset 20 on stay as they were
    std::string legacy(30, '\0');
    const std::string old = "demo";
    for (std::size_t i = 0; i < old.size(); ++i)
        legacy[i] = static_cast<char>(~static_cast<unsigned char>(old[i]));
    legacy.replace(20, 3, "\x11\x22\x33");
    dir.write("Enter.dat", legacy);
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "demo");
    std::string after = dir.read("Enter.dat");
    EXPECT_EQ(after.substr(0, 20), std::string(20, '\0'));
    EXPECT_EQ(after.substr(20), legacy.substr(20));
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "demo");
    EXPECT_EQ(FilesHolding(dir.path().string(), "demo"), std::vector<std::string>{});

    // the proxy password: an old profile's clear value is read once and rewritten protected
    WritePrivateProfileString("ProxySet", "PWD", "proxy-secret", "bvterm.ini");
    EXPECT_EQ(ReadProxySet("bvterm.ini").strPwd, "proxy-secret");
    EXPECT_EQ(FilesHolding(dir.path().string(), "proxy-secret"), std::vector<std::string>{});
    ProxySet before = ReadProxySet("bvterm.ini"), next = before;
    next.strPwd = "another-one";
    ASSERT_TRUE(SaveProxySet("bvterm.ini", before, next));
    EXPECT_EQ(ReadProxySet("bvterm.ini").strPwd, "another-one");
    EXPECT_EQ(FilesHolding(dir.path().string(), "another-one"), std::vector<std::string>{});
    EXPECT_EQ(ModeOf("bvterm.ini"), 0600u);
    // a protected value from another user's key is no password at all
    std::filesystem::remove(SecretKeyFilePath());
    EXPECT_EQ(ReadProxySet("bvterm.ini").strPwd, "");
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "");
}

TEST_F(LinkE2E, StationThatNeverSendsTablesForTenMinutesKeepsTheLogSmall)
{
    a->SetAnswerInit(false);
    link->OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return link->IsConnected(); }));
    // a push every second that cannot be applied without tables
    const std::string push = a->Market().BuildPush({1}, {true}, {}, {}, 1);
    const std::time_t t0 = MarketData().Now();
    for (int sec = 1; sec <= 600; ++sec) {
        a->SendPacket(push);
        link->OnTimer(t0 + sec);
        bvtest::Settle();
    }
    FlushLogRepeats();
    const std::string log = dir.read("log.txt");
    EXPECT_LT(log.size(), 4096u);
    EXPECT_NE(log.find("行情推送数据错误"), std::string::npos);
    EXPECT_NE(log.find("上一条重复"), std::string::npos);
    // the link went on trying for its tables all the while
    EXPECT_GE(a->LoginCount(), 5);
    EXPECT_EQ(Securities().nStockCount, 0);
}

TEST_F(LinkE2E, AFuturesLegAnswerPassesOnlyForItsPendingRequest)
{
    ASSERT_TRUE(LoginAndInit());
    host.views[601] = 0;
    host.views[602] = 0;
    // a futures leg asks 0xC99B; its answer comes back above 0x9000 and reaches the view
    auto leg = [&](WORD serial) {
        std::string req(19, '\0');
        bvwire::PutU16(&req[0], 0xC99B);
        bvwire::PutU16(&req[8], serial);
        bvwire::PutU16(&req[10], static_cast<WORD>(-10));
        req[12] = static_cast<char>(Securities().pQhCode[0].abKey[0]);
        link->SendRequest(reinterpret_cast<BYTE*>(req.data()), 19, 601, 16);
    };
    leg(40);
    ASSERT_TRUE(WaitFor([&] { return host.views[601] == 1; }));
    auto answer = [&](WORD type, WORD serial, DWORD view) {
        std::string a(16, '\0');
        bvwire::PutU16(&a[0], type);
        bvwire::PutU32(&a[4], view);
        bvwire::PutU16(&a[8], serial);
        return a;
    };
    // the station's packets come in order: a push sent after a packet is taken after it
    const std::string push = a->Market().BuildPush({1}, {true}, {}, {}, 1);
    auto settle = [&] {
        const int before = host.nPushes;
        a->SendPacket(push);
        ASSERT_TRUE(WaitFor([&] { return host.nPushes > before; }));
    };
    a->SetStall(true);
    const std::size_t swallowed = a->SwallowedBytes();
    leg(42); // pending: the station says nothing
    ASSERT_TRUE(WaitFor([&] { return a->SwallowedBytes() > swallowed; }));
    struct Case {
        const char* what;
        std::string packet;
    } const cases[] = {
        {"the serial answered already", answer(0xC99D, 40, 601)},
        {"a serial never asked", answer(0xC99D, 44, 601)},
        {"another view", answer(0xC99D, 42, 602)},
        {"a tick answer", answer(0xC9D1, 42, 601)},
        {"no K-line at all", answer(0xCA01, 42, 601)},
    };
    for (const Case& k : cases) {
        a->SendPacket(k.packet);
        settle();
        EXPECT_EQ(host.views[601], 1) << k.what;
        EXPECT_EQ(host.views[602], 0) << k.what;
    }
    // the pending one passes, once
    a->SendPacket(answer(0xC99D, 42, 601));
    ASSERT_TRUE(WaitFor([&] { return host.views[601] == 2; }));
    a->SendPacket(answer(0xC99D, 42, 601));
    settle();
    EXPECT_EQ(host.views[601], 2);
}
