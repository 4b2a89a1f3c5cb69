#include "pages/PushPacer.h"

#include "platform/core/Message.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace {
std::int64_t SteadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

std::int64_t (*CPushPacer::s_fnClock)() = SteadyMicroseconds;

// Watches the top-level window's update requests: Qt delivers one on the display's next refresh
// after QWindow::requestUpdate (the compositor's frame where there is one, else the platform's
// short idle time); the widgets' own handling of it goes on after the pacer's paint.
class CPushPacer::Refresh : public QObject {
public:
    explicit Refresh(CPushPacer& pacer) : m_pacer(pacer) {}

    // asks the window the widget shows in for its next refresh; false where it is not on a screen
    bool Ask(QWidget* w)
    {
        QWindow* pWindow = w ? w->window()->windowHandle() : nullptr;
        if (!pWindow)
            return false;
        if (pWindow != m_pWindow) {
            if (m_pWindow)
                m_pWindow->removeEventFilter(this);
            m_pWindow = pWindow;
            pWindow->installEventFilter(this);
        }
        pWindow->requestUpdate();
        return true;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest && o == m_pWindow)
            m_pacer.OnRefresh();
        return false;
    }

private:
    CPushPacer& m_pacer;
    QPointer<QWindow> m_pWindow;
};

CPushPacer::CPushPacer(CWnd& wnd) : m_wnd(wnd) {}

CPushPacer::~CPushPacer() = default;

void CPushPacer::Redraw(const CRect* pRects, int nCount)
{
    if (!pRects || nCount <= 0 || !m_wnd.GetSafeHwnd())
        return;
    if (Waits()) {
        m_wnd.InvalidateRects(pRects, nCount);
        return;
    }
    Painted(m_wnd.RedrawRects(pRects, nCount));
}

std::int64_t CPushPacer::FrameMicroseconds() const
{
    const QWidget* w = m_wnd.GetWidget();
    const QScreen* s = w ? w->screen() : nullptr;
    const double hz = s ? s->refreshRate() : 0;
    if (hz <= 30)
        return 1'000'000 / 30;
    return std::max(kShortestFrameMicroseconds, static_cast<std::int64_t>(1'000'000 / hz));
}

bool CPushPacer::Waits()
{
    // only a window that paints straight into the screen's image paints a push at once
    if (m_nLastPaced < 0 || !m_wnd.PaintsStraight() || m_wnd.KeepsImage())
        return false;
    const std::int64_t frame = FrameMicroseconds();
    const std::int64_t now = s_fnClock();
    if (m_nFirstWaiting >= 0)
        return now - m_nFirstWaiting < frame / 2;
    if (now - m_nLastPaced >= frame)
        return false;
    if (!m_pRefresh)
        m_pRefresh = std::make_unique<Refresh>(*this);
    if (!m_pRefresh->Ask(m_wnd.GetWidget()))
        return false;
    m_nFirstWaiting = now;
    return true;
}

void CPushPacer::OnRefresh()
{
    if (m_nFirstWaiting < 0 || !m_wnd.GetSafeHwnd())
        return;
    CDispatchDepth d;
    Painted(m_wnd.RedrawRects(nullptr, 0));
}

// bNow false: what waited goes through Qt's next paint instead
void CPushPacer::Painted(bool bNow)
{
    if (bNow)
        m_nLastPaced = s_fnClock();
    m_nFirstWaiting = -1;
}
