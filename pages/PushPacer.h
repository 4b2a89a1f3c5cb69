// Paces the repaints of a page's quote pushes on the display's frame. At the market's peak pushes
// come every few milliseconds, and each paint costs far more than gathering its cells, while the
// screen shows one picture a frame. A push paints when the window painted no push for a frame (at
// once where the window paints straight into the screen's image, else through Qt's next paint);
// else the pacer keeps the push's cells, and they are painted one frame after that paint, by a timer
// of the remaining time. So a window paints its pushes at most once a display frame, and whatever a
// push changed is on the screen within a frame of the paint before it. The cells wait in the pacer,
// not in the window's invalid region: a window that keeps an image of its own paints all its invalid
// region into that image on any paint of Qt's and shows only what Qt asked for.
#pragma once
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

class CPushPacer {
public:
    // the frame of a display at 60 Hz, the shortest the pacer paints at
    static constexpr std::int64_t kShortestFrameMicroseconds = 1'000'000 / 60;
    // the steady clock (microseconds) that paces the pushes; tests may pin it
    static std::int64_t (*s_fnClock)();

    explicit CPushPacer(CWnd& wnd);
    ~CPushPacer();
    CPushPacer(const CPushPacer&) = delete;
    CPushPacer& operator=(const CPushPacer&) = delete;

    // a push's changed rectangles (device): painted now, or kept for the paint a frame after the last
    void Redraw(const CRect* pRects, int nCount);
    // one frame of the display the window shows on (no shorter than at 60 Hz, no longer than at 30 Hz)
    std::int64_t FrameMicroseconds() const;

private:
    // true where the push waits for the frame's paint (its timer set)
    bool Waits();
    // the frame's timer came: paints what waits once the frame is over, else waits on
    void OnFrame();
    // sets the frame's timer to come in that many microseconds (at least a millisecond, rounded up)
    void Arm(std::int64_t nMicroseconds);
    // the rectangles painted now or handed to Qt's next paint: either is the frame's one paint
    void Paint(const CRect* pRects, int nCount);
    // the cells that waited, painted and given up
    void PaintWaiting();

    CWnd& m_wnd;
    std::unique_ptr<QTimer> m_pTimer; // the frame's paint of what waits
    std::int64_t m_nLastPaced = -1;   // when a push was last painted (pace clock)
    std::vector<CRect> m_waiting;     // the cells of the pushes waiting for the frame's paint
};
