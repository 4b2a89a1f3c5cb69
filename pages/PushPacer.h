// Paces the repaints of a page's quote pushes on the display's frame. At the market's peak pushes
// come every few milliseconds, and each paint costs far more than gathering its cells. A push paints
// at once when the window painted no push for a frame; else it gathers its cells, and they are painted
// with a later push that comes half a frame or more after the first one gathered, or on the display's
// next refresh (the window's update request) the first one asked for, whichever is first. Whatever a
// push changed is so on the screen within one display frame, painted together with the pushes around
// it; a refresh comes when the display wants the picture, where a timer of a frame's length slips
// past it on a busy machine.
#pragma once
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <memory>

class QObject;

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
    class Refresh;
    // true where the push waits for a later paint (a refresh is asked for)
    bool Waits();
    // the display's refresh came: paints what waits
    void OnRefresh();
    void Painted(bool bNow);

    CWnd& m_wnd;
    std::unique_ptr<Refresh> m_pRefresh; // hears the window's refreshes; asks for the next one
    std::int64_t m_nLastPaced = -1;      // when a push was last painted (pace clock)
    std::int64_t m_nFirstWaiting = -1;   // when the first push still unpainted came
};
