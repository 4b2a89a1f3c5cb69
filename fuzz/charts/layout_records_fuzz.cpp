// Layout files as found on disk (a K-line, tick or intraday table with its default layout, or the
// arbitrage settings): every record read, a chart's layout looked up and stored back. Whatever the
// bytes, what is read stays within the slots the records have and the tables within their bounds.
#include "charts/core/ChartLayout.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(const LayoutPlan& plan, bool ok, int maxPanels, std::size_t nameBound)
{
    if (!ok && (!plan.aHeights.empty() || !plan.aEntries.empty()))
        std::abort();
    if (plan.aHeights.size() > static_cast<std::size_t>(maxPanels) || plan.aEntries.size() > kLayoutMaxEntries)
        std::abort();
    for (float h : plan.aHeights)
        if (!(h >= 0 && h <= 1))
            std::abort();
    for (const LayoutEntry& e : plan.aEntries)
        if (e.nPanel >= static_cast<int>(plan.aHeights.size()) || e.strName.empty() || e.strName.size() > nameBound ||
            e.abSettings[0] > 6 || e.abSettings[25] > 6)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 13)
        return 0;
    std::array<BYTE, 12> key;
    std::memcpy(key.data(), data, 12);
    const bool cvi = data[12] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data) + 13, size - 13);
    // the file as the frame reads it: a head, then whole records
    const std::size_t record = cvi ? kCviRecordSize : kLayoutRecordSize;
    std::string head(kLayoutBlobSize, '\0');
    std::vector<std::string> table;
    if (bytes.size() >= kLayoutBlobSize) {
        head = bytes.substr(0, kLayoutBlobSize);
        for (std::size_t off = kLayoutBlobSize; off + record <= bytes.size(); off += record)
            table.push_back(bytes.substr(off, record));
    }
    LayoutPlan plan;
    Check(plan, ParseLayoutBlob(reinterpret_cast<const BYTE*>(head.data()), head.size(), plan), kLayoutMaxPanels, 8);
    if (cvi) {
        for (const std::string& r : table)
            Check(plan, ParseCviLayout(r, plan), kCviMaxPanels, 9);
        std::array<BYTE, kCviHeadSize> def{};
        std::memcpy(def.data(), key.data(), 12);
        const int at = FindCviRecord(table, def.data());
        if (at >= static_cast<int>(table.size()))
            std::abort();
        const std::size_t before = table.size();
        const bool stored = StoreCviLayout(table, def.data(), std::vector<BYTE>(head.begin(), head.end()), 1);
        if (table.size() > std::max(before, kCviTableCap) || (stored && FindCviRecord(table, def.data()) < 0))
            std::abort();
        return 0;
    }
    for (const std::string& r : table)
        Check(plan, ParseLayoutBlob(reinterpret_cast<const BYTE*>(r.data()) + 16, r.size() - 16, plan),
              kLayoutMaxPanels, 8);
    const LayoutFind f = FindLayout(table, head, key);
    if ((f.pBlob != nullptr) != (f.nMatch >= 0) || f.nNumber >= static_cast<int>(table.size()))
        std::abort();
    if (f.pBlob)
        Check(plan, ParseLayoutBlob(f.pBlob, kLayoutBlobSize, plan), kLayoutMaxPanels, 8);
    const std::size_t before = table.size();
    const std::vector<BYTE> blob(head.begin(), head.end());
    StoreLayoutRecord(table, key, blob, {}, 7);
    if (table.size() > std::max(before, kLayoutTableCap))
        std::abort();
    return 0;
}
