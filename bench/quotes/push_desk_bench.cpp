// The newest pushed value on the screen as the user sees it: the whole program (the application
// object's own start-up, the main frame maximised on the screen with its start page, the quote list of
// both exchanges, its tool and status bars, the news line) logged in over a real socket to the
// simulated station, which runs on a thread of its own and trades its market as a station does. Every
// 10 ms the station pushes what its market dealt and then one security the list shows at a new last
// price; each such price names its push, so the bench knows which push a paint of the list shows
// (the record the paint reads). A push's time runs from the station's send to the display server
// holding the first picture that shows it or a newer one: the paint over, the window flushed, then a
// round trip on the program's connection when its event loop would next sleep (bench/DisplayServer.h).
// The first second of pushes is left out (the list's first fills). "p50_ms" and "p99_ms" are that
// time's median and 99th percentile, their goals what a list paced on the display's frame can meet:
// one display frame at 60 Hz and two (a push just after a paint waits the rest of that frame before
// the next); "lost" counts pushes never shown. Built twice: on a
// 1600x1000 screen (quotes_push_desk_bench) and on a 3200x2000 screen at scale 2
// (quotes_push_desk_hidpi_bench), the desk's two sizes. Beside it, for reading: "bare_wakeup_p99_ms",
// a bare pair of threads passing a packet every 10 ms over a loopback socket (what the machine takes
// to wake a reader at all), and from the scheduler's count the program's thread's CPU time a second
// and its wait for a CPU a turn. BENCH_PUSH_TRACE=1 prints each widget's paints and painted pixels
// and the time split at the push's application, its paint, the flush and the server's answer, and
// the program's longest turns of work.
//
// Measured (8 cores shared, before and after the link acknowledged what it read at once, alternated,
// load 17-19): scale 1 p99 47.6 / 41.5 / 48.0 ms before, 84.5 / 10.8 / 9.3 after; scale 2 54.8 / 53.2
// / 47.5 before, 16.3 / 10.3 / 19.2 after; p90 26-36 ms before, 3-5.4 ms after. Before, a tenth of
// the pushes waited 30-38 ms between the station's send and their application: the station held each
// small packet until its last one was acknowledged, and the program's socket acknowledged late (the
// system's delayed acknowledgement). Stated limit: at scale 2, 24 runs after at load 16-20 give p99
// 10.3-97.1 ms, median 18.3, p90 3-11 ms (scale 1: median 10.8 of three). The program's thread never works long
// at a time: its longest turns from waking to sleeping are 1.9-4.1 ms; the slowest 1 % of the pushes
// wait 5-30 ms between the station's send and their application (the station's and the program's
// threads woken late on the loaded machine), then 5-10 ms to the picture, while a push takes the
// program 2-3 ms at the median and its thread 120-220 ms of CPU a second. The bare pair's p99 wake-up
// in the same runs ranged from 1 to 170 ms. perf of six timed seconds at scale 2 (load 19): the
// station's thread 47 % of the samples (its market's clock conversions), the program's thread 44 %:
// system calls 13 % (socket reads, the writes to the display server 1.8 %), the windows' event
// dispatch 9.6 % (the list's paint 2.3 %, the status bar's 1.3 %), copies 5.7 %, the hypervisor's
// interrupt enabling 6.3 %, the push's application and notices 2 %, the idle command update 1.4 %: no
// repaint wider than the change (the list's paints are its changed cells) and no timer holding a push.
// Measured again (three runs each): scale 2 p99 19.6 / 49.5 / 149 ms at load 21-36, 14.3 / 18.0 / 26.5
// at load 18-25; scale 1 18.7 / 25.0 / 33.8, then 15.1 / 17.1 / 23.5; p50 1.9-3.4 ms, the program's
// thread 119-204 ms of CPU a second. The list keeps an image of its own here (the frame's first measure
// of the screen went through it), and its paints are now paced at most once a display frame as well.
// Unpaced and paced alternated, scale 2: at load 7-11, p99 10.8 / 6.4 ms unpaced against 22.2 / 21.5
// paced, p50 3.5 / 2.2 against 11.9 / 11.4, p90 5.7 / 3.2 against 18.9 / 18.5, the thread's CPU 237 /
// 154 ms a second against 133 / 141; with twelve busy loops beside it (load 8-12), p99 30.0 / 124 /
// 46.9 / 21.0 unpaced against 48.1 / 51.8 / 59.7 / 72.1 paced, p50 3.4-5.0 against 14.5-16.1, CPU 145
// against 127 ms a second. scripts/bench, three runs at load 1-3: p99 19.4 / 20.0 / 20.6 at scale 1
// and 20.5 / 20.9 / 21.5 at scale 2 paced, where unpaced it gave 7.2 / 8.1 / 8.2 and 5.5 / 8.4 / 9.1.
// Stated limit: pacing took 8-44 % off the thread's CPU, but at a push every 10 ms and one paint a
// 16.7 ms frame the waits run 0, 6.7, 13.3, 3.3 and 10 ms over and over, so the slowest pushes wait
// 13.3 ms before their paint, flush and round trip (5-7 ms at p99): p99 lands at 19-21 ms, above the
// frame, and on the loaded machine each paint waits for a timer's wake-up as well (the bare pair's p99
// wake-up there 3.6-15.6 ms).
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/ProgramPages.h"
#include "bench/DisplayServer.h"
#include "bench/Goal.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "pages/PageDoc.h"
#include "platform/core/Profile.h"
#include "platform/ui/Wnd.h"
#include "quotes/ReportPageView.h"
#include "quotes/SpecialTable.h"
#include "sim/station/ExRightsSeed.h"
#include "sim/station/SharedMarket.h"
#include "sim/station/Station.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarm = 100;   // pushes left out: the first second
constexpr int kTimed = 1000; // pushes timed: ten seconds
constexpr int kCycle = 500;  // the tagged prices repeat after this many pushes (5 s)

std::string g_home; // the program folder

// The station on its own thread, as the station is a process of its own on the desk
struct StationThread {
    QThread thread;
    QObject* ctx = nullptr;
    sim::CSimStation* station = nullptr;
    QTimer* timer = nullptr;
    quint16 port = 0;
    pid_t tid = 0; // the station thread's
    // the tagged security in the station's market and what its pushes carry
    int stock = -1;
    BYTE market = 0;
    int indexInPart = 0;
    LONG base = 0, volume = 0, amount = 0;
    // the send time of each tagged push; `sent` published after the time is written
    std::vector<Clock::time_point> sendTimes = std::vector<Clock::time_point>(kWarm + kTimed);
    std::atomic<int> sent{0};

    template <class Fn>
    void Run(Fn&& fn)
    {
        QMetaObject::invokeMethod(ctx, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }
    bool Start(const std::string& dir)
    {
        thread.start();
        ctx = new QObject;
        ctx->moveToThread(&thread);
        Run([this, dir] {
            // the market bvstation serves (sim/station/main.cpp), its pushes driven by the timer below
            sim::StationConfig c;
            c.strDir = dir;
            c.market = sim::SharedMarketConfig();
            c.market.bCapital = true;
            c.market.bBoardShares = GetPrivateProfileInt("Market", "Boards", 0, dir + "/Station.ini") != 0;
            c.nPushMs = 0;
            tid = static_cast<pid_t>(::gettid());
            station = new sim::CSimStation(c);
            if (station->Start() && sim::SeedExRightsFiles(*station, dir + "/Info/"))
                port = station->Port();
        });
        return port != 0;
    }
    void Stop()
    {
        Run([this] {
            delete timer;
            delete station;
            delete ctx;
        });
        thread.quit();
        thread.wait();
    }
    // one security's push: a new last price (the push's tag), volume and amount, in the station's framing
    std::string TaggedPush(int seq) const
    {
        std::string p(6, '\0');
        auto u16 = [&](WORD v) { p.append(reinterpret_cast<const char*>(&v), 2); };
        auto u32 = [&](DWORD v) { p.append(reinterpret_cast<const char*>(&v), 4); };
        const WORD type = 0x0500, one = 1;
        std::memcpy(&p[0], &type, 2);
        std::memcpy(&p[2], &one, 2);
        p.push_back(static_cast<char>(0x02)); // above the previous close
        p.push_back(static_cast<char>(market));
        u16(static_cast<WORD>(indexInPart));
        u32((1u << 4) | (1u << 5) | (1u << 6));
        u32(static_cast<DWORD>(base + seq % kCycle));
        u32(static_cast<DWORD>(volume + 100 * (seq + 1)));
        u32(static_cast<DWORD>(amount + seq + 1));
        return p;
    }
    // every 10 ms: the market's due deals to every session, then the tagged push, `count` times
    void StartPushing(int count)
    {
        Run([this, count] {
            timer = new QTimer;
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, [this, count] {
                const int seq = sent.load(std::memory_order_relaxed);
                if (seq >= count) {
                    timer->stop();
                    return;
                }
                station->PushDue();
                const std::string p = TaggedPush(seq);
                sendTimes[static_cast<std::size_t>(seq)] = Clock::now();
                station->SendPacket(p);
                sent.store(seq + 1, std::memory_order_release);
            });
            timer->start(10);
        });
    }
};

StationThread* g_station = nullptr;

// the push a last price names: the newest sent push with that tag
int PushOf(DWORD last)
{
    const LONG r = static_cast<LONG>(last) - g_station->base;
    if (r < 0 || r >= kCycle)
        return -1;
    const int sent = g_station->sent.load(std::memory_order_acquire);
    int seq = sent - 1 - ((sent - 1 - r) % kCycle + kCycle) % kCycle;
    return seq >= 0 ? seq : -1;
}

// The machine's own part, measured beside the program: a bare pair of threads, one sending a small
// packet every 10 ms over a loopback socket (sent at once), the other asleep in its read; the time
// from each send to the reader holding it is what any client on this machine waits at least to be
// woken for a push, whatever it then does with it.
struct BarePair {
    int fds[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::vector<double> waits; // milliseconds, the reader's
    std::thread reader, sender;
    bool Start()
    {
        const int srv = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (srv < 0 || ::bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(srv, 1) != 0 ||
            ::getsockname(srv, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (srv >= 0)
                ::close(srv);
            return false;
        }
        fds[0] = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fds[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(srv);
            return false;
        }
        fds[1] = ::accept(srv, nullptr, nullptr);
        ::close(srv);
        const int one = 1;
        ::setsockopt(fds[0], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        reader = std::thread([this] {
            std::int64_t sent = 0;
            while (::recv(fds[1], &sent, sizeof sent, MSG_WAITALL) == static_cast<ssize_t>(sizeof sent) && sent != 0)
                waits.push_back(static_cast<double>(Clock::now().time_since_epoch().count() - sent) / 1e6);
        });
        sender = std::thread([this] {
            auto next = Clock::now();
            while (!stop.load()) {
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
                const std::int64_t now = Clock::now().time_since_epoch().count();
                if (::send(fds[0], &now, sizeof now, 0) != static_cast<ssize_t>(sizeof now))
                    break;
            }
            const std::int64_t end = 0;
            ::send(fds[0], &end, sizeof end, 0);
        });
        return true;
    }
    void Stop()
    {
        stop = true;
        if (sender.joinable())
            sender.join();
        if (reader.joinable())
            reader.join();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
};

// a thread's time on a CPU, its time waiting for one (runnable, not running) and its turns on one,
// from the scheduler's own count (/proc/<pid>/task/<tid>/schedstat)
struct SchedStat {
    double runMs = 0, waitMs = 0, turns = 0;
    static SchedStat Of(pid_t tid)
    {
        SchedStat r;
        const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            unsigned long long run = 0, wait = 0, turns = 0;
            if (std::fscanf(f, "%llu %llu %llu", &run, &wait, &turns) == 3)
                r = {static_cast<double>(run) / 1e6, static_cast<double>(wait) / 1e6, static_cast<double>(turns)};
            std::fclose(f);
        }
        return r;
    }
    SchedStat operator-(const SchedStat& o) const { return {runMs - o.runMs, waitMs - o.waitMs, turns - o.turns}; }
};

// Watches the paints of the start page: the tagged security's last price is what the paint shows
struct PaintWatch : QObject {
    int stockIndex = -1;
    QPointer<QWidget> list; // the list's window
    int painted = -1;       // the newest push a paint of the list showed
    Clock::time_point paintAt;
    std::map<std::string, int> paints;  // widgets' paints by class and size, while tracing
    std::map<std::string, double> area; // their painted area in device pixels
    double paintedArea = 0;             // all painted, in device pixels, while tracing
    bool trace = false;
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        if (trace) {
            if (auto* w = qobject_cast<QWidget*>(obj)) {
                const double dpr = w->devicePixelRatioF();
                double px = 0;
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    px += r.width() * r.height() * dpr * dpr;
                const CWnd* c = CWnd::FromWidget(w);
                char name[160];
                std::snprintf(name, sizeof name, "%s %dx%d", c ? typeid(*c).name() : w->metaObject()->className(),
                              w->width(), w->height());
                ++paints[name];
                area[name] += px;
                paintedArea += px;
            }
        }
        if (stockIndex >= 0 && list && obj == list) {
            const int seq = PushOf(Securities().pStockHq[stockIndex].Slot(8));
            if (seq > painted) {
                painted = seq;
                paintAt = Clock::now();
            }
        }
        return false;
    }
};

// turns the event loop as the program's own does (sleeping when nothing is due) until done or ms have gone
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer check, end;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(50);
    end.setSingleShot(true);
    end.start(ms);
    if (!done())
        loop.exec();
    return done();
}

void BM_DeskPushToPixelsEvery10ms(benchmark::State& state)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the pushes to");
        return;
    }
    if (!WindowManaged()) {
        // without a window manager the maximised window keeps its first small size: no list rows shown
        state.SkipWithError("no window manager (openbox) on the display server to maximise the program's window");
        return;
    }
    // logged in, the tables in, the start page's list filled and painted
    // the page the frame shows (the start page once the tables are in; a page replaced is gone)
    auto list = [] {
        auto* f = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
        return f ? dynamic_cast<CReportPageView*>(f->GetActiveView()) : nullptr;
    };
    if (!WaitFor([&] { return list() && list()->GetListRowCount() > 0 && Securities().nStockCount > 0; }, 60000)) {
        state.SkipWithError("the program did not log in and show its start list");
        return;
    }
    // settled; the start's later answers may refill the list, its rows empty until they are in (the
    // rows are read below in the same turn of the event loop as this check)
    WaitFor([] { return false; }, 1000);
    if (!WaitFor([&] { return list() && list()->m_pTable && list()->m_pTable->RowCount() > 0; }, 30000)) {
        state.SkipWithError("the start list emptied and stayed empty");
        return;
    }
    CReportPageView* page = list();
    CSpecialTable* table = page->m_pTable;
    // a share the list shows, a few rows down
    const int row = std::min(table->m_nFirstRow + std::min(3, table->m_nVisibleRows - 1), table->RowCount() - 1);
    BYTE key7[7];
    std::memcpy(key7, table->Row(row).data(), 7);
    int index = -1;
    if (key7[0] >= 48 || !FindSecurityByCode(Securities(), key7, &index) || index < 0) {
        state.SkipWithError("no share on the list's shown rows");
        return;
    }
    StationThread& st = *g_station;
    st.Run([&] {
        st.stock = st.station->Market().FindStock(key7);
        if (st.stock < 0)
            return;
        const sim::SimStock& s = st.station->Market().Stocks()[static_cast<std::size_t>(st.stock)];
        st.market = s.abRec[0];
        st.indexInPart = s.nIndexInPart;
        // a fifth above the previous close: outside the daily limit, so no deal of the market's
        // own carries one of these prices
        st.base = s.q.nPrevClose + s.q.nPrevClose / 5;
        st.volume = s.q.nVolume + 1000000;
        st.amount = s.q.nAmount + 1000000;
    });
    if (st.stock < 0) {
        state.SkipWithError("the station does not know the list's share");
        return;
    }
    PaintWatch watch;
    watch.trace = std::getenv("BENCH_PUSH_TRACE") != nullptr;
    watch.stockIndex = index;
    watch.list = page->GetWidget();
    qApp->installEventFilter(&watch);
    std::vector<double> all;
    int shownUpTo = -1;
    // while tracing: each timed push's time split at its application, its paint and the server's answer
    std::vector<Clock::time_point> applied(kWarm + kTimed);
    struct Split {
        double apply, paint, flush, server;
    };
    std::vector<Split> splits;
    CQuoteCallback onApply([&](const CQuoteChanges&) {
        const int seq = PushOf(Securities().pStockHq[index].Slot(8));
        if (seq >= 0 && applied[static_cast<std::size_t>(seq)] == Clock::time_point())
            applied[static_cast<std::size_t>(seq)] = Clock::now();
    });
    if (watch.trace)
        MarketData().Subscribe(&onApply);
    // while tracing: the program's thread's turns of work (from waking to the next sleep), the longest
    // with their wall and CPU time: work that holds pushes back shows CPU near the wall time, a thread
    // kept from a CPU shows far less
    struct Turn {
        double wallMs, cpuMs;
    };
    std::vector<Turn> turns;
    Clock::time_point wokeAt;
    double wokeCpu = 0;
    QMetaObject::Connection onWake, onBlock;
    if (watch.trace) {
        auto* d = QAbstractEventDispatcher::instance();
        onWake = QObject::connect(d, &QAbstractEventDispatcher::awake, qApp, [&] {
            wokeAt = Clock::now();
            wokeCpu = ThreadSeconds();
        });
        onBlock = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, qApp, [&] {
            if (wokeAt == Clock::time_point())
                return;
            turns.push_back({std::chrono::duration<double, std::milli>(Clock::now() - wokeAt).count(),
                             (ThreadSeconds() - wokeCpu) * 1000});
        });
    }
    // after the program's own idle work (connected before): the pictures painted are in the server
    // once a round trip after the flush has come back
    const QMetaObject::Connection onSleep =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [&] {
            if (watch.painted <= shownUpTo)
                return;
            const auto asleep = Clock::now();
            ServerHasIt();
            const auto now = Clock::now();
            auto ms = [](Clock::time_point a, Clock::time_point b) {
                return std::chrono::duration<double, std::milli>(b - a).count();
            };
            for (int s = shownUpTo + 1; s <= watch.painted; ++s) {
                if (s < kWarm)
                    continue;
                const auto sent = st.sendTimes[static_cast<std::size_t>(s)];
                all.push_back(ms(sent, now));
                const auto app = applied[static_cast<std::size_t>(s)];
                if (watch.trace && app != Clock::time_point())
                    splits.push_back(
                        {ms(sent, app), ms(app, watch.paintAt), ms(watch.paintAt, asleep), ms(asleep, now)});
            }
            shownUpTo = watch.painted;
        });
    int lost = 0;
    double wall = 0;
    BarePair bare;
    SchedStat gui, station; // over the timed pushes
    for (auto _ : state) {
        const auto t0 = Clock::now();
        st.StartPushing(kWarm + kTimed);
        WaitFor([&] { return st.sent.load() >= kWarm; }, 60000);
        const bool bareRuns = bare.Start();
        const SchedStat gui0 = SchedStat::Of(::gettid()), station0 = SchedStat::Of(st.tid);
        WaitFor([&] { return st.sent.load() >= kWarm + kTimed; }, 60000);
        gui = SchedStat::Of(::gettid()) - gui0;
        station = SchedStat::Of(st.tid) - station0;
        if (bareRuns)
            bare.Stop();
        WaitFor([&] { return shownUpTo >= kWarm + kTimed - 1; }, 200);
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        lost = kWarm + kTimed - 1 - shownUpTo;
    }
    QObject::disconnect(onSleep);
    if (watch.trace) {
        QObject::disconnect(onWake);
        QObject::disconnect(onBlock);
        std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.wallMs > b.wallMs; });
        std::fprintf(stderr, "turns of work %zu; the longest (wall / CPU ms):", turns.size());
        for (std::size_t i = 0; i < turns.size() && i < 12; ++i)
            std::fprintf(stderr, " %.1f/%.1f", turns[i].wallMs, turns[i].cpuMs);
        std::fprintf(stderr, "\n");
    }
    if (watch.trace) {
        MarketData().Unsubscribe(&onApply);
        // the splits of the slowest tenth and of the rest
        std::sort(splits.begin(), splits.end(), [](const Split& a, const Split& b) {
            return a.apply + a.paint + a.flush + a.server < b.apply + b.paint + b.flush + b.server;
        });
        const std::size_t n = splits.size();
        const struct {
            const char* name;
            std::size_t from, to;
        } parts[] = {
            {"fastest nine tenths", 0, n * 9 / 10}, {"slowest tenth", n * 9 / 10, n}, {"slowest 1 %", n * 99 / 100, n}};
        for (const auto& part : parts) {
            Split sum{};
            for (std::size_t i = part.from; i < part.to; ++i) {
                sum.apply += splits[i].apply;
                sum.paint += splits[i].paint;
                sum.flush += splits[i].flush;
                sum.server += splits[i].server;
            }
            const double k = part.to > part.from ? static_cast<double>(part.to - part.from) : 1;
            std::fprintf(stderr,
                         "%s: send to applied %.2f, to painted %.2f, to flushed %.2f, server round trip %.2f ms\n",
                         part.name, sum.apply / k, sum.paint / k, sum.flush / k, sum.server / k);
        }
    }
    qApp->removeEventFilter(&watch);
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
    if (watch.trace) {
        for (const auto& [cls, n] : watch.paints)
            std::fprintf(stderr, "paints %-60s %6d (%.1f/s) %.2f Mpx/s\n", cls.c_str(), n, n / wall,
                         watch.area[cls] / wall / 1e6);
        std::fprintf(stderr, "painted area %.1f Mpx/s\n", watch.paintedArea / wall / 1e6);
    }
    state.counters["window_managed"] = WindowManaged() ? 1 : 0;
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
    ReportRatio(state, "p50_ms", at(0.5), 1000.0 / 60);
    ReportRatio(state, "p99_ms", at(0.99), 2000.0 / 60);
    std::sort(bare.waits.begin(), bare.waits.end());
    state.counters["bare_wakeup_p99_ms"] =
        bare.waits.empty()
            ? 0.0
            : bare.waits[std::min(bare.waits.size() - 1,
                                  static_cast<std::size_t>(0.99 * static_cast<double>(bare.waits.size())))];
    ReportRatio(state, "lost", lost, 0);
    // where the threads' time went while the pushes were timed: waits for a CPU per turn on one
    state.counters["gui_cpu_ms_per_s"] = gui.runMs / (kTimed / 100.0);
    state.counters["gui_wait_ms_per_turn"] = gui.turns > 0 ? gui.waitMs / gui.turns : 0;
    state.counters["station_wait_ms_per_turn"] = station.turns > 0 ? station.waitMs / station.turns : 0;
}

BENCHMARK(BM_DeskPushToPixelsEvery10ms)->Unit(benchmark::kMillisecond)->Iterations(1);

// a time zone whose clock reads 10:10 now: inside the morning session whenever the bench runs
std::string MorningZone()
{
    const long now = static_cast<long>(std::time(nullptr) % 86400);
    const long want = 10 * 3600 + 10 * 60;
    long off = (want - now + 86400 + 43200) % 86400 - 43200; // local = utc + off
    const char sign = off < 0 ? '+' : '-';
    off = off < 0 ? -off : off;
    char tz[32];
    std::snprintf(tz, sizeof tz, "BEN%c%ld:%02ld", sign, off / 3600, off % 3600 / 60);
    return tz;
}

} // namespace

int main(int argc, char** argv)
{
    UseDeskDisplay();
    setenv("TZ", MorningZone().c_str(), 1);
    tzset();
    // the program folder: a fresh copy of the shipped resources, as the desk makes it
    char tmpl[] = "/tmp/bench_desk_XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_home = tmpl;
    std::filesystem::copy(std::string(BV_SOURCE_DIR) + "/resources", g_home, std::filesystem::copy_options::recursive);
    if (chdir(g_home.c_str()) != 0)
        return 1;
    QApplication qapp(argc, argv);
    StationThread station;
    g_station = &station;
    if (!station.Start(g_home))
        return 1;
    WritePrivateProfileString("行情主站", "Port0", std::to_string(station.port), "bvterm.ini");
    // the executable's start-up (app/main.cpp, AfxWinMain) up to its event loop
    RegisterProgramPages();
    g_pfnCreateStartPage = &CreateStartReportPage;
    theApp.m_pszExeName = "bvterm";
    theApp.m_pszAppName = theApp.m_pszExeName;
    theApp.m_pszProfileName = theApp.m_pszExeName + ".INI";
    theApp.m_nCmdShow = SW_SHOWMAXIMIZED;
    if (!theApp.InitInstance())
        return 1;
    benchmark::Initialize(&argc, argv);
    // the benchmarks run inside the program's own event loop (its idle work at every sleep)
    QTimer::singleShot(0, [] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (auto* f = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            f->CloseWithoutAsking();
        else
            QCoreApplication::quit();
    });
    theApp.Run();
    station.Stop();
    std::filesystem::remove_all(g_home);
    return 0;
}
