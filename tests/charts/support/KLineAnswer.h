// A K-line answer as the station sends it to a view: the request's type and serial, the page kind,
// the view, the bars, and the two trailing words.
#pragma once
#include "charts/TechAnalisysPageView.h"
#include "comm/BvWire.h"
#include "sim/station/SimKLine.h"

#include <string>
#include <vector>

inline std::string KLinePacket(WORD type, WORD serial, TOKEN32 view, const std::vector<sim::SimBar>& bars)
{
    std::string a(12, '\0');
    bvwire::PutU16(&a[0], type);
    bvwire::PutU16(&a[2], CTechAnalisysPageView::PAGE_KIND);
    bvwire::PutU32(&a[4], view);
    bvwire::PutU16(&a[8], serial);
    bvwire::PutU16(&a[10], static_cast<WORD>(bars.size()));
    for (const sim::SimBar& b : bars)
        a.append(reinterpret_cast<const char*>(&b), sizeof b);
    bvwire::AppendU32(a, 1);
    bvwire::AppendU32(a, 1);
    return a;
}
