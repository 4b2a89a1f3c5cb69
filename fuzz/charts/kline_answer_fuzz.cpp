// K-line answers from the wire into a chart's bars, then a live quote and the week and month bars
// built from what was taken; the bars must stay ordered as they arrived and never read past the packet.
#include "charts/core/KLineCore.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // the first byte picks the market and period; the rest is one or more packets split at 0xFE 0xFE
    CKLineSeries s;
    s.m_bMarket = (data[0] & 1) ? 0x30 : 0x11;
    s.m_bMarketFlag = (data[0] & 1) ? static_cast<BYTE>(data[0] & 0x1A) : 0;
    s.m_nPeriod = 4 + (data[0] >> 4) % 12;
    s.m_nDays = (data[0] & 4) ? 1 : 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t at = 0;
    WORD serial = 2;
    while (at <= rest.size()) {
        std::size_t end = rest.find("\xFE\xFE", at);
        if (end == std::string::npos)
            end = rest.size();
        std::string p = rest.substr(at, end - at);
        if (p.size() >= 10)
            std::memcpy(&p[8], &serial, 2);
        s.AddRequest(serial);
        int st = REQ_RUNNING;
        int n = s.TakeAnswer(reinterpret_cast<const BYTE*>(p.data()), p.size(), &st, 1'800'000'000);
        if (n > static_cast<int>(p.size() / 28))
            std::abort();
        serial = static_cast<WORD>(serial + 2);
        at = end + 2;
    }
    LiveQuote q;
    q.wStamp = 9;
    q.nOpen = q.nHigh = q.nLow = q.nLast = 1000;
    q.dwCumVol = 12345;
    q.tQuote = 1'800'000'000;
    int index = -1;
    s.UpdateLive(q, &index, nullptr);
    if (index >= s.Count())
        std::abort();
    std::vector<Bar> weeks = BuildWeekMonthBars(s.Bars(), s.Count(), 0xA0, s.m_bMarketFlag);
    if (weeks.size() > static_cast<std::size_t>(s.Count()))
        std::abort();
    return 0;
}
