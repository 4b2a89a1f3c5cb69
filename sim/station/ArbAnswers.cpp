#include "sim/station/ArbAnswers.h"

#include "comm/BvWire.h"
#include "sim/station/Station.h"

#include <cstring>

namespace sim {

using namespace bvwire;

bool IsArbLegRequest(WORD t) { return (t & 0x7F08) == 0x4908 && (t & 0xF0) != 0xD0; }

std::string LegAsKLineRequest(const std::string& leg)
{
    if (leg.size() < 19)
        return {};
    const WORD t = GetU16(leg.data());
    std::string q(21, '\0');
    PutU16(&q[0], static_cast<WORD>(((t & 0x8000) ? 0x8900 : 0x0900) | (t & 0xF0) | (t & 3)));
    // header, serial, count and the security: the same places in both requests; no custom N
    std::memcpy(&q[2], &leg[2], 17);
    return q;
}

void CSimStation::OnArbLegRequest(Session* s, const std::string& p)
{
    const std::string q = LegAsKLineRequest(p);
    if (q.empty())
        return;
    SubscribeAsked(s, q);
    OnKLineRequest(s, q, GetU16(p.data()));
}

} // namespace sim
