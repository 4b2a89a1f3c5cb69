/*
 * Keeps the futures variety records in step with the contract tables. Load copies the file's whole
 * records into the service. Index points each listed month contract's wFutVariety at the record
 * whose key equals the contract's first four key bytes. Save adds records for varieties that lack
 * one, then re-indexes and rewrites the file. Records of one market stay together: a new record
 * goes after the last record of its market, and every record after it shifts. Save works on
 * whatever tables the service's views show.
 */
#include "market/FutVariety.h"

#include "market/MarketData.h"
#include "platform/core/FileIO.h"

#include <cstring>

namespace {

// The first four key bytes as one value; the insertion step below takes its low byte as the market
// byte, key[0].
DWORD VarietyKeyOf(const SecurityTableViews& s, int i) { return ReadLe<DWORD>(s.pQhCode[i].abKey); }

// Linear search; the first record with the key wins.
int FindRecord(const std::vector<FUTVARIETYREC>& records, DWORD key)
{
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].dwKey == key)
            return static_cast<int>(r);
    }
    return -1;
}

} // namespace

bool LoadFutureVarieties(CMarketData& service, const std::string& file)
{
    std::vector<FUTVARIETYREC>& records = service.FutVarieties();
    records.clear();
    std::string bytes;
    if (!ReadFileBytes(file, bytes))
        return false;
    // Integer division drops a partial record at the end; a file shorter than one record gives no
    // records but still returns true.
    std::size_t n = bytes.size() / sizeof(FUTVARIETYREC);
    records.resize(n);
    if (n > 0)
        std::memcpy(records.data(), bytes.data(), n * sizeof(FUTVARIETYREC));
    return true;
}

bool WriteFutureVarieties(CMarketData& service, const std::string& file)
{
    const std::vector<FUTVARIETYREC>& records = service.FutVarieties();
    std::string bytes(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(FUTVARIETYREC));
    return WriteFileAtomic(file, bytes);
}

void IndexFutureVarieties(CMarketData& service)
{
    const SecurityTableViews& s = service.Views();
    if (!s.pQhInfo)
        return;
    for (int i = 0; i < s.nQhCount; ++i) {
        QHINFO& qi = s.pQhInfo[i];
        // Reset first, so contracts without a record, or without the bFlags value 2, end as
        // 0xFFFF.
        qi.wFutVariety = 0xFFFF;
        if (!(qi.bFlags & 0x02))
            continue;
        int r = FindRecord(service.FutVarieties(), VarietyKeyOf(s, i));
        // 0xFFFF is the none mark, so a record at that position or beyond cannot be referenced.
        if (r >= 0 && r < 0xFFFF)
            qi.wFutVariety = static_cast<WORD>(r);
    }
}

void SaveFutureVarieties(CMarketData& service, const std::string& file)
{
    const SecurityTableViews& s = service.Views();
    std::vector<FUTVARIETYREC>& records = service.FutVarieties();
    if (records.empty() || s.nQhCount <= 0 || !s.pQhCode || !s.pQhInfo)
        return;
    // The count before adding tells afterwards whether anything was inserted.
    std::size_t start = records.size();
    for (int i = 0; i < s.nQhCount; ++i) {
        QHINFO& qi = s.pQhInfo[i];
        qi.wFutVariety = 0xFFFF;
        if (!(qi.bFlags & 0x02))
            continue;
        DWORD key = VarietyKeyOf(s, i);
        int r = FindRecord(records, key);
        if (r >= 0) {
            qi.wFutVariety = static_cast<WORD>(r);
            continue;
        }
        BYTE market = s.pQhCode[i].abKey[0];
        // No record is made for kind bit 0x40 or a market byte above 53 ('5').
        if ((qi.bKind & 0x40) || market > 53)
            continue;
        if (!s.pQhVariety || qi.wVariety >= s.nQhVariety)
            continue;
        const QHVARIETY& v = s.pQhVariety[qi.wVariety];
        if (v.bKind == 0)
            continue;
        FUTVARIETYREC rec{};
        rec.dwKey = key;
        rec.achShort[0] = qi.szName[0];
        // The second short character is kept only when it is above '9' as a signed byte, so a
        // digit, or a byte of 0x80 or more, gives 0.
        rec.achShort[1] = static_cast<int8_t>(qi.szName[1]) > 57 ? qi.szName[1] : 0;
        // a zero divisor from the station leaves the step unknown (0) instead of dividing by it
        rec.dPriceStep = v.nDivisor != 0 ? static_cast<double>(v.nPriceUnit) / v.nDivisor : 0.0;
        rec.nMultiplier = static_cast<int32_t>(v.dwMultiplier);
        rec.nDefaultLots = 1;
        std::size_t at = records.size();
        // Searches from the end for the last record of the same market and inserts after it, or at
        // the end when there is none. Later records shift, so wFutVariety values already set in
        // this loop can be stale until the re-index below.
        for (std::size_t r2 = records.size(); r2-- > 0;) {
            if (static_cast<BYTE>(records[r2].dwKey & 0xFF) == market) {
                at = r2 + 1;
                break;
            }
        }
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), rec);
    }
    if (records.size() <= start)
        return;
    // Rebuilds every index against the final positions before the file is written.
    IndexFutureVarieties(service);
    WriteFutureVarieties(service, file);
}
