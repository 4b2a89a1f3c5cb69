// A zoom or scroll key on the K-line page reaching the screen on a dense screen (device pixel ratio 2),
// timed twice. Each key (Up zooms in, Left scrolls back, Down zooms out, Right scrolls on) is timed
// to the picture that shows it in the display server: the page has painted, Qt has painted the window
// and flushed it, and a round trip to the server has come back (bench/DisplayServer.h).
// - BM_KLineKeyToScreen: the page of a contract in a 1160x700 window, 10,000 one-minute bars loaded
//   through its own answer path; the key goes to the page's own key handling and the event loop is
//   turned at once until the picture is in the server. "p50_ms" is that time's median.
// - BM_KLineUserKeyToScreen: as the user sees it on the desk: the window maximised on a 3200x2000
//   screen at scale 2 with a daily chart of 2,700 bars (MA, VOL, MACD), each key a real X key event
//   (press and release through the server's XTest, as a keyboard gives them, on a connection of its
//   own), the program's event loop sleeping until the server hands it the key. "p50_ms", its goal
//   one display frame at 60 Hz; beside it, for reading, "bare_p50_ms": a bare window of the same
//   size repainting itself whole on the same keys, what the server and Qt take for any key's
//   picture at this size.
// Both: the standard formulas in the store, the chart zoomed out by the page's keys to about a
// thousand bars in view.
// Measured (8 cores shared with other developers' builds, load 21-40, six runs of the same chart code):
// the user's key p50 12.0, 14.4, 15.6, 13.4, 17.3 and 18.8 ms, p90 15-39 ms; the bare window's 3.8-5.6
// ms; the handler's key 7.8-10.8 ms. scripts/bench at load 1-7, three runs twice: the user's key p50
// 11.5 / 14.3 / 15.1 and 13.4 / 13.5 / 14.7 ms, the handler's 8.4-9.8. Stated limit: at the median
// within a frame on a machine at load 1-7 and in four runs of six at 21-40, 0.6-2.1 ms over it in two. perf of the user's keys (call graphs, load 35): the
// program's paint of a key is 37 % of its samples, the chart's drawing 18.5 % of them (indicator lines
// 9 %, fills 10 %: the bars, the chart's background 2 % and the window's erase under it 1 %), the copy
// of the page's image into the window's 5 %; page faults 12 % (within the copies of the pictures);
// system calls 11.5 % (the event loop's waits, the writes to the server); the server's own copy of each
// picture into its screen is 17 % of all samples, in its process. No part dominates a key's time.
#include "bench/DisplayServer.h"
#include "program/ProgramLookups.h"
#include "bench/Goal.h"
#include "bench/ProgramLook.h"
#include "bench/SimTables.h"
#include "bench/charts/RandomBars.h"
#include "charts/KLineChartObj.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/FormulaFiles.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "platform/ui/AppFrame.h"
#include "sim/station/SimMarket.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1160, kH = 700, kBars = 10000, kDays = 2700;

// the page counting its paints: a key's picture is on the screen once the paint after it is over
struct TimedPage : CTechAnalisysPageView {
    using CTechAnalisysPageView::CTechAnalisysPageView;
    int paints = 0;

protected:
    void DrawPage(CDC* pDC, const CRect& rc) override
    {
        CTechAnalisysPageView::DrawPage(pDC, rc);
        ++paints;
    }
};

// one-minute bars, a random walk, from a few weeks before the bench's day
std::vector<Bar> History(int n) { return RandomWalkBars(n, 1796000000 / 60 * 60); }

// daily bars of the same walk, the last a few weeks before the bench's day
std::vector<Bar> DailyHistory(int n)
{
    std::vector<Bar> v = RandomWalkBars(n);
    const int first = 1796000000 / 86400 * 86400 - 86400 * n;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i].nTime = first + 86400 * static_cast<int>(i);
    return v;
}

// the answer to a K-line request (its type and serial) carrying the bars, the newest block
std::string Answer(const std::string& request, const std::vector<Bar>& bars)
{
    std::string a(12, '\0');
    WORD type = 0, serial = 0;
    std::memcpy(&type, request.data(), 2);
    std::memcpy(&serial, request.data() + 8, 2);
    type = static_cast<WORD>(type | 1);
    std::memcpy(&a[0], &type, 2);
    std::memcpy(&a[8], &serial, 2);
    const SHORT count = static_cast<SHORT>(bars.size());
    std::memcpy(&a[10], &count, 2);
    a.append(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(Bar));
    a.append(4, '\0');
    return a;
}

struct PageWindow {
    CFrameWnd frame;
    TimedPage* page;
    std::vector<std::string> sent; // the page's requests, in order
    // maximised: on the whole screen as the desk's window is; else 1160x700
    PageWindow(const BYTE* key7, BYTE period, bool maximised)
    {
        page = new TimedPage(key7, period);
        frame.m_bAutoDelete = false;
        frame.Create(nullptr, "K线", WS_OVERLAPPEDWINDOW, CRect(0, 0, kW, kH));
        page->m_fnSend = [this](BYTE* p, int n) { sent.emplace_back(reinterpret_cast<const char*>(p), n); };
        page->GiveServices(bvtest::ProgramBundle());
        page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST);
        frame.RecalcLayout();
        frame.ShowWindow(maximised ? SW_SHOWMAXIMIZED : SW_SHOW);
        page->OnInitialUpdate();
        frame.SetActiveView(page);
    }
    ~PageWindow() { frame.DestroyWindow(); }
};

// counts the paint events Qt sends a widget: the window is flushed at the end of each
struct PaintEvents : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// the event loop turned until the page has painted once more and Qt has painted the window since the
// key (its flush done), then a round trip to the display server (false: no paint within the bound)
bool UntilPainted(TimedPage& page, int before, const PaintEvents* events = nullptr, int eventsBefore = 0)
{
    const auto bound = Clock::now() + std::chrono::seconds(5);
    while (page.paints == before || (events && events->count == eventsBefore)) {
        if (Clock::now() > bound)
            return false;
        QCoreApplication::processEvents();
    }
    ServerHasIt();
    return true;
}

// The user's keyboard: key presses and releases made by the display server itself (XTest) on a
// connection of the bench's own, as a keyboard's reach the program
struct UserKeyboard {
    xcb_connection_t* c = nullptr;
    ~UserKeyboard()
    {
        if (c)
            xcb_disconnect(c);
    }
    bool Open()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return false;
        xcb_test_get_version_reply_t* v = xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr);
        const bool ok = v != nullptr;
        std::free(v);
        return ok;
    }
    // the key code the server's keyboard gives a key symbol, 0 none
    xcb_keycode_t Code(xcb_keysym_t sym)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* m = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        if (!m)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
        xcb_keycode_t code = 0;
        for (int k = 0; k < count && !code; ++k)
            for (int j = 0; j < m->keysyms_per_keycode && !code; ++j)
                if (syms[k * m->keysyms_per_keycode + j] == sym)
                    code = static_cast<xcb_keycode_t>(first + k);
        std::free(m);
        return code;
    }
    // a press and its release, sent to the server at once
    void Key(xcb_keycode_t code)
    {
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
};

// The program's event loop, sleeping when it has nothing to do, until `shown` holds at one of its
// sleeps; then a round trip to the server: the time that returns at (false: not within 5 s)
bool UntilShown(const std::function<bool()>& shown, Clock::time_point& at)
{
    QEventLoop loop;
    bool done = false;
    const QMetaObject::Connection onSleep =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done || !shown())
                return;
            ServerHasIt();
            at = Clock::now();
            done = true;
            loop.quit();
        });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(onSleep);
    return done;
}

// the window given the keyboard's focus by the window manager, as a click on it would (false: not within 5 s)
bool Focused(QWidget* w)
{
    w->window()->activateWindow();
    w->setFocus();
    const auto bound = Clock::now() + std::chrono::seconds(5);
    while (!(w->window()->windowHandle() && w->window()->windowHandle()->isExposed() &&
             QGuiApplication::focusWindow() == w->window()->windowHandle() && w->hasFocus())) {
        if (Clock::now() > bound)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// a window doing the least a key's picture takes: it paints itself whole, in another colour, on each key
struct BareWindow : QWidget {
    int paints = 0, keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override
    {
        ++keys;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), keys % 2 ? QColor(0, 0, 0) : QColor(16, 16, 40));
        ++paints;
    }
};

// the median of a sample, 0 when empty
double Median(std::vector<double> ms)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The page's world: the program's look, the tables of a simulated market and the standard formulas
struct ChartWorld {
    sim::CSimMarket m;
    QTemporaryDir dir;
    std::unique_ptr<CFormulaStore> store;
    bool ok = false;
    ChartWorld()
    {
        LoadProgramLook();
        if (!InstallSimTables(m))
            return;
        store = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(dir.path().toStdString() + "/"));
        SeedStandardFormulas(*store);
        SetChartFormulaStore(store.get());
        ok = true;
    }
    ~ChartWorld()
    {
        SetChartFormulaStore(nullptr);
        FreeSecurityTables();
    }
    // the page's first K-line request answered with the bars and painted: an error where it shows none
    // at ratio 2
    static const char* Load(PageWindow& w, const std::vector<Bar>& bars)
    {
        TimedPage& page = *w.page;
        auto isKLine = [](const std::string& r) { return r.size() > 20 && (r[1] & 0x0F) == 0x09; };
        const auto req = std::find_if(w.sent.begin(), w.sent.end(), isKLine);
        if (!page.m_pChart || req == w.sent.end())
            return "no K-line request";
        page.OnPageAnswer(Answer(*req, bars));
        page.Invalidate(FALSE);
        UntilPainted(page, page.paints);
        const QImage* back = page.GetBackImage();
        if (page.m_pChart->BarCount() < static_cast<int>(bars.size()) / 2 || !back || back->devicePixelRatio() != 2)
            return "the page shows no bars at ratio 2";
        return nullptr;
    }
};

void BM_KLineKeyToScreen(benchmark::State& state)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the key to");
        return;
    }
    ChartWorld world;
    if (!world.ok) {
        state.SkipWithError("tables");
        return;
    }
    PageWindow w(world.m.Contracts()[0].abRec, PERIOD_MIN1, false); // a contract: its bars carry plain times
    TimedPage& page = *w.page;
    if (const char* error = ChartWorld::Load(w, History(kBars))) {
        state.SkipWithError(error);
        return;
    }
    // zoomed out by the page's own key to about a thousand bars in view, as dense as a chart gets
    for (int i = 0; i < 40 && page.m_pChart->m_aPanels.front()->VisibleSpan() < 1000; ++i) {
        const int before = page.paints;
        page.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        UntilPainted(page, before);
    }
    const UINT keys[] = {VK_UP, VK_LEFT, VK_DOWN, VK_RIGHT};
    std::vector<double> ms;
    int k = 0, lost = 0;
    PaintEvents events;
    page.GetWidget()->installEventFilter(&events);
    for (auto _ : state) {
        const int before = page.paints, eventsBefore = events.count;
        const auto t0 = Clock::now();
        page.SendMessage(WM_KEYDOWN, keys[k++ % 4], 0);
        if (!UntilPainted(page, before, &events, eventsBefore)) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms.empty() ? 0.0
                          : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    state.counters["bars"] = page.m_pChart->BarCount();
    state.counters["visible"] = page.m_pChart->m_aPanels.front()->VisibleSpan();
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    ReportRatio(state, "p50_ms", at(0.5), 16.7);
    ReportRatio(state, "lost", lost, 0);
    page.GetWidget()->removeEventFilter(&events);
}
BENCHMARK(BM_KLineKeyToScreen)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_KLineUserKeyToScreen(benchmark::State& state)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the key to");
        return;
    }
    if (!WindowManaged()) {
        state.SkipWithError("no window manager (openbox) on the display server to maximise the window");
        return;
    }
    UserKeyboard keyboard;
    if (!keyboard.Open()) {
        state.SkipWithError("the display server makes no key events (XTest)");
        return;
    }
    const xcb_keycode_t codes[] = {keyboard.Code(0xff52), keyboard.Code(0xff51), keyboard.Code(0xff54),
                                   keyboard.Code(0xff53)}; // Up, Left, Down, Right
    if (std::find(std::begin(codes), std::end(codes), 0) != std::end(codes)) {
        state.SkipWithError("the server's keyboard has no arrow keys");
        return;
    }
    ChartWorld world;
    if (!world.ok) {
        state.SkipWithError("tables");
        return;
    }
    std::vector<double> ms, bare;
    int lost = 0, panels = 0, visible = 0, width = 0;
    {
        PageWindow w(world.m.Contracts()[0].abRec, PERIOD_DAY, true);
        TimedPage& page = *w.page;
        if (const char* error = ChartWorld::Load(w, DailyHistory(kDays))) {
            state.SkipWithError(error);
            return;
        }
        QWidget* widget = page.GetWidget();
        if (!Focused(widget)) {
            state.SkipWithError("the window got no keyboard focus");
            return;
        }
        PaintEvents events;
        widget->installEventFilter(&events);
        auto key = [&](xcb_keycode_t code, Clock::time_point& at) {
            const int before = page.paints, eventsBefore = events.count;
            keyboard.Key(code);
            return UntilShown([&] { return page.paints > before && events.count > eventsBefore; }, at);
        };
        Clock::time_point at;
        for (int i = 0; i < 40 && page.m_pChart->m_aPanels.front()->VisibleSpan() < 1000; ++i)
            key(codes[2], at);
        int k = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if (!key(codes[k++ % 4], at)) {
                ++lost;
                continue;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(at - t0).count());
        }
        widget->removeEventFilter(&events);
        panels = static_cast<int>(page.m_pChart->m_aPanels.size());
        visible = page.m_pChart->m_aPanels.front()->VisibleSpan();
        width = widget->width();
    }
    {
        // the bare window on the same screen and keys
        BareWindow b;
        b.showMaximized();
        if (Focused(&b)) {
            Clock::time_point at;
            for (int i = 0; i < 50; ++i) {
                const int before = b.paints;
                const auto t0 = Clock::now();
                keyboard.Key(codes[static_cast<std::size_t>(i % 4)]);
                if (UntilShown([&] { return b.paints > before; }, at) && i >= 10)
                    bare.push_back(std::chrono::duration<double, std::milli>(at - t0).count());
            }
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["panels"] = panels;
    state.counters["visible"] = visible;
    state.counters["width"] = width;
    state.counters["p90_ms"] =
        ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(0.9 * static_cast<double>(ms.size())))];
    state.counters["bare_p50_ms"] = Median(bare);
    ReportRatio(state, "p50_ms", Median(ms), 16.7);
    ReportRatio(state, "lost", lost, 0);
}
BENCHMARK(BM_KLineUserKeyToScreen)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    UseDisplayServer(3200, 2000);
    setenv("QT_SCALE_FACTOR", "2", 1); // a dense screen
    setenv("TZ", "Asia/Shanghai", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
