#include "pages/PushPacer.h"

#include "platform/core/Message.h"

#include <QTimer>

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
    if (WaitsForFrame()) {
        m_wnd.InvalidateRects(pRects, nCount);
        return;
    }
    Painted(m_wnd.RedrawRects(pRects, nCount));
}

bool CPushPacer::WaitsForFrame()
{
    // only a window that paints straight into the screen's image paints a push at once
    if (m_nLastPaced < 0 || !m_wnd.PaintsStraight() || m_wnd.KeepsImage())
        return false;
    const std::int64_t frame = kFrameMicroseconds;
    const std::int64_t since = s_fnClock() - m_nLastPaced;
    if (since >= frame)
        return false;
    if (!m_pTimer) {
        m_pTimer = std::make_unique<QTimer>();
        m_pTimer->setSingleShot(true);
        m_pTimer->setTimerType(Qt::PreciseTimer);
        const HWND h = m_wnd.GetSafeHwnd();
        QObject::connect(m_pTimer.get(), &QTimer::timeout, [this, h] {
            CDispatchDepth d;
            if (CWnd::FromHandle(h) == &m_wnd)
                Painted(m_wnd.RedrawRects(nullptr, 0));
        });
    }
    // half a frame after the frame is over: a push stream faster than the frames paints on its
    // own pushes (the first a frame or more after the last paint) and never wakes the program for this
    if (!m_pTimer->isActive())
        m_pTimer->start(static_cast<int>((frame + frame / 2 - since + 999) / 1000));
    return true;
}

void CPushPacer::Painted(bool bNow)
{
    if (!bNow)
        return;
    m_nLastPaced = s_fnClock();
    if (m_pTimer && m_pTimer->isActive())
        m_pTimer->stop();
}
