// A zoom or scroll key on the K-line page reaching the screen on a dense screen (device pixel ratio 2):
// the page of a contract in its window, 10,000 one-minute bars loaded through its own answer path, the standard
// formulas in the store; each key (Up zooms in, Left scrolls back, Down zooms out, Right scrolls on)
// goes to the page's own key handling, and its time runs from the key to the picture that shows it in
// the display server (the event loop turned until the page has painted, Qt has painted the window and
// flushed it, and a round trip to the server has come back: bench/DisplayServer.h).
// "p50_ms" is that time's median, its goal one display frame at 60 Hz.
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

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1160, kH = 700, kBars = 10000;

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
    explicit PageWindow(const BYTE* key7)
    {
        page = new TimedPage(key7, PERIOD_MIN1);
        frame.m_bAutoDelete = false;
        frame.Create(nullptr, "K线", WS_OVERLAPPEDWINDOW, CRect(0, 0, kW, kH));
        page->m_fnSend = [this](BYTE* p, int n) { sent.emplace_back(reinterpret_cast<const char*>(p), n); };
        page->GiveServices(bvtest::ProgramBundle());
        page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST);
        frame.RecalcLayout();
        frame.ShowWindow(SW_SHOW);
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

void BM_KLineKeyToScreen(benchmark::State& state)
{
    if (!ServerHasIt()) {
        state.SkipWithError("no display server (Xvfb) to time the key to");
        return;
    }
    LoadProgramLook();
    sim::CSimMarket m;
    if (!InstallSimTables(m)) {
        state.SkipWithError("tables");
        return;
    }
    QTemporaryDir dir;
    auto store = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(dir.path().toStdString() + "/"));
    SeedStandardFormulas(*store);
    SetChartFormulaStore(store.get());
    {
        PageWindow w(m.Contracts()[0].abRec); // a contract: its bars carry plain times
        TimedPage& page = *w.page;
        // the first K-line request is answered with the bars
        auto isKLine = [](const std::string& r) { return r.size() > 20 && (r[1] & 0x0F) == 0x09; };
        const auto req = std::find_if(w.sent.begin(), w.sent.end(), isKLine);
        if (!page.m_pChart || req == w.sent.end()) {
            state.SkipWithError("no K-line request");
            SetChartFormulaStore(nullptr);
            return;
        }
        page.OnPageAnswer(Answer(*req, History(kBars)));
        page.Invalidate(FALSE);
        UntilPainted(page, page.paints);
        const QImage* back = page.GetBackImage();
        if (page.m_pChart->BarCount() < kBars / 2 || !back || back->devicePixelRatio() != 2) {
            state.SkipWithError("the page shows no bars at ratio 2");
            SetChartFormulaStore(nullptr);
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
            return ms.empty()
                       ? 0.0
                       : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
        };
        state.counters["bars"] = page.m_pChart->BarCount();
        state.counters["visible"] = page.m_pChart->m_aPanels.front()->VisibleSpan();
        state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
        ReportRatio(state, "p50_ms", at(0.5), 16.7);
        ReportRatio(state, "lost", lost, 0);
        page.GetWidget()->removeEventFilter(&events);
    }
    SetChartFormulaStore(nullptr);
    FreeSecurityTables();
}
BENCHMARK(BM_KLineKeyToScreen)->Unit(benchmark::kMillisecond)->Iterations(200);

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
