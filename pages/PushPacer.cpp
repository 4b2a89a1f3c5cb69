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
        m_waiting.insert(m_waiting.end(), pRects, pRects + nCount);
        return;
    }
    if (m_waiting.empty()) {
        Paint(pRects, nCount);
        return;
    }
    // the frame's timer is late: this push paints with what waited
    m_waiting.insert(m_waiting.end(), pRects, pRects + nCount);
    PaintWaiting();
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
    if (m_nLastPaced < 0)
        return false;
    const std::int64_t left = m_nLastPaced + FrameMicroseconds() - s_fnClock();
    // a frame since the last paint: this push paints, with what waited (a timer late on a busy machine
    // is not waited for)
    if (left <= 0)
        return false;
    if (m_waiting.empty())
        Arm(left);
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
    if (m_waiting.empty() || !m_wnd.GetSafeHwnd())
        return;
    // a timer may come a little early: the paint waits for the frame's end on the pace clock
    const std::int64_t left = m_nLastPaced + FrameMicroseconds() - s_fnClock();
    if (left > 0) {
        Arm(left);
        return;
    }
    CDispatchDepth d;
    PaintWaiting();
}

void CPushPacer::PaintWaiting()
{
    std::vector<CRect> waiting;
    waiting.swap(m_waiting);
    Paint(waiting.data(), static_cast<int>(waiting.size()));
}

void CPushPacer::Paint(const CRect* pRects, int nCount)
{
    if (m_pTimer)
        m_pTimer->stop();
    m_wnd.RedrawRects(pRects, nCount);
    m_nLastPaced = s_fnClock();
}
