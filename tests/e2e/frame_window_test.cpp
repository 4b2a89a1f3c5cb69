// The frame's own window on the running program: the lists the 分析 menu opens name themselves in the
// window's caption, and a later copy of the program started while it runs brings the window to the front
// as the user left it (maximized, minimized from maximized, or a size of the user's own).
#include "app/App.h"
#include "app/PageKinds.h"
#include "market/PageRecords.h"
#include "pages/core/PageInfo.h"
#include "MenuChoice.h"
#include "StationFrame.h"
#include "tests/support/ui/DialogInput.h"

#include <QWidget>

#include <atomic>
#include <string>
#include <thread>

CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class FrameWindow : public StationFrame {
protected:
    void SetUp() override
    {
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        StationFrame::SetUp();
    }
    void Choose(const char* menu, const char* item) { ChooseMenuItem(frame->GetWidget()->window(), menu, item); }
};

TEST_F(FrameWindow, CategoryIndexListsNameTheirExchangesIndices)
{
    struct Case {
        const char* item;
        BYTE market;
        const char* title;
    };
    const Case cases[] = {
        {"　９．上证分类指数走势", 0x10, "上证指数"},
        {"１８．深证分类指数走势", 0x20, "深证指数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Choose("分析", c.item);
        ASSERT_TRUE(WaitFor([&] {
            const PvInfo r = GetViewRecord(frame->GetActiveView());
            return r.wKind == PAGE_REPORT && r.abKey[0] == c.market;
        }));
        bvtest::Settle();
        const std::string caption = frame->GetWindowText().c_str();
        const std::string tail = std::string("-") + c.title;
        EXPECT_TRUE(caption.size() >= tail.size() &&
                    caption.compare(caption.size() - tail.size(), tail.size(), tail) == 0)
            << caption;
        frame->GetWidget()->repaint();
        EXPECT_TRUE(
            bvtest::renderToPng(frame->GetWidget()->window(),
                                bvtest::screenFile(std::string("category_index_") + (c.market == 0x10 ? "sh" : "sz"))));
    }
}

TEST_F(FrameWindow, ALaterCopyBringsTheWindowBackAsTheUserLeftIt)
{
    const std::string home = dir.path().string() + "/";
    CInstanceGate gate;
    ASSERT_TRUE(gate.Acquire(home));
    ASSERT_TRUE(ListenForLaterCopies(gate, home));
    QWidget* w = frame->GetWidget()->window();
    // a later copy knocks from a process of its own: here a thread, while this one runs its events
    auto knock = [&] {
        std::atomic<bool> done{false}, answered{false};
        std::thread t([&] {
            CInstanceGate later;
            answered = later.RaiseHolder(home, 20000);
            done = true;
        });
        const bool ended = WaitFor([&] { return done.load(); }, 30000);
        t.join();
        bvtest::PumpMessages();
        return ended && answered;
    };
    struct Case {
        const char* name;
        int show; // how the window was left
        bool bMaximized;
    };
    const Case cases[] = {
        {"maximized", SW_SHOWMAXIMIZED, true},
        {"minimized from maximized", SW_MINIMIZE, true},
        {"a size of the user's own", SW_SHOWNORMAL, false},
        {"minimized from that size", SW_MINIMIZE, false},
    };
    QRect normal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.show == SW_SHOWNORMAL) {
            frame->ShowWindow(SW_SHOWNORMAL);
            w->setGeometry(40, 30, 900, 640);
        } else {
            frame->ShowWindow(c.show);
        }
        bvtest::PumpMessages();
        if (!c.bMaximized)
            normal = c.show == SW_SHOWNORMAL ? w->geometry() : normal;
        const QRect before = w->isMinimized() ? QRect() : w->geometry();
        ASSERT_TRUE(knock()) << "the running copy did not answer";
        ASSERT_TRUE(WaitFor([&] { return w->isVisible() && !w->isMinimized(); })) << "not shown again";
        EXPECT_EQ(w->isMaximized(), c.bMaximized);
        if (c.bMaximized)
            EXPECT_TRUE(before.isNull() || w->geometry() == before) << "moved or resized";
        else
            EXPECT_EQ(w->geometry(), normal) << "not the size the user left";
        EXPECT_GT(w->width(), 400);
    }
}

} // namespace
