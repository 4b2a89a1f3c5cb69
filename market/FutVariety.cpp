#include "market/FutVariety.h"

#include "market/MarketData.h"
#include "platform/core/FileIO.h"

#include <cstring>

namespace {

DWORD VarietyKeyOf(int i) { return ReadLe<DWORD>(Securities().pQhCode[i].abKey); }

int FindRecord(DWORD key)
{
    for (std::size_t r = 0; r < MarketData().FutVarieties().size(); ++r) {
        if (MarketData().FutVarieties()[r].dwKey == key)
            return static_cast<int>(r);
    }
    return -1;
}

} // namespace

bool LoadFutureVarieties(const std::string& file)
{
    MarketData().FutVarieties().clear();
    std::string bytes;
    if (!ReadFileBytes(file, bytes))
        return false;
    std::size_t n = bytes.size() / sizeof(FUTVARIETYREC);
    MarketData().FutVarieties().resize(n);
    if (n > 0)
        std::memcpy(MarketData().FutVarieties().data(), bytes.data(), n * sizeof(FUTVARIETYREC));
    return true;
}

bool WriteFutureVarieties(const std::string& file)
{
    std::string bytes(reinterpret_cast<const char*>(MarketData().FutVarieties().data()),
                      MarketData().FutVarieties().size() * sizeof(FUTVARIETYREC));
    return WriteFileAtomic(file, bytes);
}

void IndexFutureVarieties()
{
    if (!Securities().pQhInfo)
        return;
    for (int i = 0; i < Securities().nQhCount; ++i) {
        QHINFO& qi = Securities().pQhInfo[i];
        qi.wFutVariety = 0xFFFF;
        if (!(qi.bFlags & 0x02))
            continue;
        int r = FindRecord(VarietyKeyOf(i));
        if (r >= 0 && r < 0xFFFF)
            qi.wFutVariety = static_cast<WORD>(r);
    }
}

void SaveFutureVarieties(const std::string& file)
{
    if (MarketData().FutVarieties().empty() || Securities().nQhCount <= 0 || !Securities().pQhCode ||
        !Securities().pQhInfo)
        return;
    std::size_t start = MarketData().FutVarieties().size();
    for (int i = 0; i < Securities().nQhCount; ++i) {
        QHINFO& qi = Securities().pQhInfo[i];
        qi.wFutVariety = 0xFFFF;
        if (!(qi.bFlags & 0x02))
            continue;
        DWORD key = VarietyKeyOf(i);
        int r = FindRecord(key);
        if (r >= 0) {
            qi.wFutVariety = static_cast<WORD>(r);
            continue;
        }
        BYTE market = Securities().pQhCode[i].abKey[0];
        if ((qi.bKind & 0x40) || market > 53)
            continue;
        if (!Securities().pQhVariety || qi.wVariety >= Securities().nQhVariety)
            continue;
        const QHVARIETY& v = Securities().pQhVariety[qi.wVariety];
        if (v.bKind == 0)
            continue;
        FUTVARIETYREC rec{};
        rec.dwKey = key;
        rec.achShort[0] = qi.szName[0];
        rec.achShort[1] = static_cast<int8_t>(qi.szName[1]) > 57 ? qi.szName[1] : 0;
        // a zero divisor from the station leaves the step unknown (0) instead of dividing by it
        rec.dPriceStep = v.nDivisor != 0 ? static_cast<double>(v.nPriceUnit) / v.nDivisor : 0.0;
        rec.nMultiplier = static_cast<int32_t>(v.dwMultiplier);
        rec.nDefaultLots = 1;
        std::size_t at = MarketData().FutVarieties().size();
        for (std::size_t r2 = MarketData().FutVarieties().size(); r2-- > 0;) {
            if (static_cast<BYTE>(MarketData().FutVarieties()[r2].dwKey & 0xFF) == market) {
                at = r2 + 1;
                break;
            }
        }
        MarketData().FutVarieties().insert(MarketData().FutVarieties().begin() + static_cast<std::ptrdiff_t>(at), rec);
    }
    if (MarketData().FutVarieties().size() <= start)
        return;
    IndexFutureVarieties();
    WriteFutureVarieties(file);
}
