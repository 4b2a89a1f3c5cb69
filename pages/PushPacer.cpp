#include "pages/PushPacer.h"

#include "platform/core/Message.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>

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
    const std::int64_t left = m_nLastPaced + FrameMicroseconds() - s_fnClock();
    // a frame since the last paint: this push paints, with what waited (a timer late on a busy machine
    // is not waited for)
    if (left <= 0)
        return false;
    if (!m_bWaiting)
        Arm(left);
    m_bWaiting = true;
    return true;
}

void CPushPacer::Arm(std::int64_t nMicroseconds)
{
    if (!m_pTimer) {
        m_pTimer = std::make_unique<QTimer>();
        m_pTimer->setSingleShot(true);
        m_pTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_pTimer.get(), &QTimer::timeout, [this] { OnFrame(); });
    }
    m_pTimer->start(static_cast<int>(std::max<std::int64_t>(1, (nMicroseconds + 999) / 1000)));
}

void CPushPacer::OnFrame()
{
    if (!m_bWaiting || !m_wnd.GetSafeHwnd())
        return;
    // a timer may come a little early: the paint waits for the frame's end on the pace clock
    const std::int64_t left = m_nLastPaced + FrameMicroseconds() - s_fnClock();
    if (left > 0) {
        Arm(left);
        return;
    }
    CDispatchDepth d;
    Painted(m_wnd.RedrawRects(nullptr, 0));
}

// bNow false: what waited goes through Qt's next paint instead
void CPushPacer::Painted(bool bNow)
{
    if (bNow)
        m_nLastPaced = s_fnClock();
    m_bWaiting = false;
    if (m_pTimer)
        m_pTimer->stop();
}
