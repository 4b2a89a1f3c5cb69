// Paces the repaints of a page's quote pushes. At the market's peak pushes come every few
// milliseconds, and each paint costs far more than gathering its cells: a window that painted a push
// less than a frame (1/30 s) ago gathers the next pushes' cells, and the first push a frame or more
// after that paint paints them all, or, when none comes, a timer half a frame later does. Changing
// numbers are so painted at most 30 times a second, more than anyone reads them.
#pragma once
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <memory>

class QTimer;

class CPushPacer {
public:
    static constexpr std::int64_t kFrameMicroseconds = 1'000'000 / 30;
    // the steady clock (microseconds) that paces the pushes; tests may pin it
    static std::int64_t (*s_fnClock)();

    explicit CPushPacer(CWnd& wnd);
    ~CPushPacer();
    CPushPacer(const CPushPacer&) = delete;
    CPushPacer& operator=(const CPushPacer&) = delete;

    // a push's changed rectangles (device): painted now, or gathered for the frame's paint
    void Redraw(const CRect* pRects, int nCount);

private:
    // true where the push waits for the next frame (the frame timer runs)
    bool WaitsForFrame();
    void Painted(bool bNow);

    CWnd& m_wnd;
    std::unique_ptr<QTimer> m_pTimer; // paints what was gathered when no later push does
    std::int64_t m_nLastPaced = -1;   // when a push was last painted at once (pace clock)
};
