// The terminal's executable: the application object over the main frame.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "app/ProgramPages.h"
#include "pages/PageDoc.h"

#include "platform/ui/Wnd.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

CView* g_pStartPage = nullptr;

// For the start-up benchmark and the tests on a display (BV_REPORT_FIRST_PAINT set): the monotonic time at which
// the start page first painted a list with rows, and the main window's size, on standard output.
class CFirstListPaint : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (m_bDone || e->type() != QEvent::Paint || !g_pStartPage || obj != g_pStartPage->GetWidget())
            return false;
        auto* list = dynamic_cast<IListPage*>(g_pStartPage);
        if (!list || list->GetListRowCount() == 0)
            return false;
        m_bDone = true;
        // after the paint event has been handled
        QTimer::singleShot(0, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const CWnd* w = AfxGetMainWnd();
            const QWidget* q = w ? w->GetWidget() : nullptr;
            std::printf("first-paint %lld %d %d\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec,
                        q ? q->width() : 0, q ? q->height() : 0);
            std::fflush(stdout);
        });
        return false;
    }
    bool m_bDone = false;
};

} // namespace

int main(int argc, char** argv)
{
    RegisterProgramPages();
    g_pfnCreateStartPage = [] { return g_pStartPage = CreateStartReportPage(); };
    // offscreen runs leave a screenshot of the main window and end by themselves
    theApp.m_fnAfterStart = [] {
        if (qEnvironmentVariableIsSet("BV_REPORT_FIRST_PAINT")) {
            static CFirstListPaint watch;
            qApp->installEventFilter(&watch);
            return;
        }
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        QString shot = qEnvironmentVariable("BV_SCREENSHOT", QStringLiteral("screenshot.png"));
        int after = qEnvironmentVariableIntValue("BV_EXIT_AFTER_MS");
        QTimer::singleShot(after > 0 ? after : 3000, [shot] {
            CWnd* w = AfxGetMainWnd();
            if (w && w->GetWidget())
                w->GetWidget()->grab().save(shot, "PNG");
            // the orderly close, without the exit question nobody is there to answer
            if (auto* f = dynamic_cast<CMainFrame*>(w))
                f->CloseWithoutAsking();
            else
                QCoreApplication::quit();
        });
    };
    return AfxWinMain(theApp, argc, argv);
}
