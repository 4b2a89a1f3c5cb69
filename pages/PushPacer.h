// Paces the repaints of a page's quote pushes on the display's frame. At the market's peak pushes
// come every few milliseconds, and each paint costs far more than gathering its cells. A push paints
// at once when the window painted no push for a frame; else it gathers its cells, and they are painted
// with a later push that comes half a frame or more after the first one gathered, or by the frame
// timer the first one started, whichever is first. Whatever a push changed is so on the screen within
// one display frame, painted together with the pushes around it, and a steady push stream paints on
// its own pushes without waking the program for the timer.
#pragma once
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <memory>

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

    // a push's changed rectangles (device): painted now, or gathered for a paint within the frame
    void Redraw(const CRect* pRects, int nCount);
    // one frame of the display the window shows on (no shorter than at 60 Hz, no longer than at 30 Hz)
    std::int64_t FrameMicroseconds() const;

private:
    // true where the push waits for a later paint (the frame timer runs)
    bool Waits();
    void Painted(bool bNow);

    CWnd& m_wnd;
    std::unique_ptr<QTimer> m_pTimer;  // paints what was gathered when no push does in time
    std::int64_t m_nLastPaced = -1;    // when a push was last painted (pace clock)
    std::int64_t m_nFirstWaiting = -1; // when the first push still unpainted came
};
