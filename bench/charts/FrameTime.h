// Timing one chart frame: the wall time of a piece of work, and of the chart drawn whole into an image.
#pragma once
#include "charts/KLineChartObj.h"
#include "platform/ui/DC.h"

#include <QImage>

#include <chrono>

template <class Fn>
double Seconds(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double FrameSeconds(CKLineChartObj& c, QImage& img)
{
    return Seconds([&] {
        CDC dc;
        dc.AttachImage(&img);
        c.Draw(&dc, CRect(0, 0, img.width(), img.height()));
        dc.ReleaseDevice();
    });
}
