/*
 * Maps a chart's period to a layout mode, a file name and built-in indicator names, and reads and
 * writes layout blobs: a panel-count byte, float panel heights from offset 1, and 60-byte
 * indicator entries from offset 61. A layout table holds records of a 12-byte key, a save time at
 * offset 12 and the blob at offset 16. FindLayout looks for a record whose key equals the given
 * one, then for one of the same market, then falls back to the stored default blob. The CVI
 * records keep their own head before the blob, and their entries must open regions in order.
 */
#include "charts/core/ChartLayout.h"

#include <algorithm>
#include <cstring>

// The intraday flag outranks the period, so LayoutModeFor(0, true) is Intraday and not Tick.
LayoutMode LayoutModeFor(int period, bool intraday)
{
    if (intraday)
        return LayoutMode::Intraday;
    return period == 0 ? LayoutMode::Tick : LayoutMode::KLine;
}

const char* LayoutFileName(LayoutMode mode)
{
    switch (mode) {
    case LayoutMode::Tick:
        return "TorTick.dat";
    case LayoutMode::Intraday:
        return "TorZoushi.dat";
    default:
        return "TorPanhou.dat";
    }
}

const std::vector<std::string>& BuiltInLayoutNames(LayoutMode mode)
{
    static const std::vector<std::string> kKLine{"MA", "VOL", "MACD"};
    static const std::vector<std::string> kTick{"TICK", "VOLTICK", "MACD"};
    static const std::vector<std::string> kIntraday{"FenShiTu", "VOLFS", "MACD"};
    return mode == LayoutMode::Tick ? kTick : mode == LayoutMode::Intraday ? kIntraday : kKLine;
}

namespace {

// The name is the first nameBound bytes or fewer, up to the first NUL. Byte 9 packs the panel in
// its low 7 bits and the mark in its top bit.
LayoutEntry ReadEntry(const BYTE* e, std::size_t nameBound)
{
    LayoutEntry out;
    // the name field need not end in a NUL: it is read within its bytes only
    const char* name = reinterpret_cast<const char*>(e);
    out.strName.assign(name, strnlen(name, nameBound));
    out.byKind = e[8];
    out.nPanel = e[9] & 0x7F;
    out.bMarked = (e[9] & 0x80) != 0;
    std::memcpy(out.abSettings.data(), e + 10, out.abSettings.size());
    // a count past the six slots is damage: such values are not taken
    if (out.abSettings[0] > 6)
        out.abSettings[0] = 0;
    if (out.abSettings[25] > 6)
        out.abSettings[25] = 0;
    return out;
}

// An invalid height stays 0 in its slot, so slot i still belongs to panel i. For example, heights
// 0.6, NaN and 0.4 give {0.6, 0, 0.4}, a sum of 1.0, and true. The read fails only when no height
// is valid.
bool ReadHeights(const BYTE* p, int panels, LayoutPlan& out)
{
    out.aHeights.assign(static_cast<std::size_t>(panels), 0);
    float sum = 0;
    for (int i = 0; i < panels; ++i) {
        float f;
        std::memcpy(&f, p + 1 + 4 * i, 4);
        // NaN, negative or more than the whole: not a height
        if (f > 0 && f <= 1) {
            out.aHeights[static_cast<std::size_t>(i)] = f;
            sum += f;
        }
    }
    return sum > 0;
}

// A record too short to hold the time reads as 0, so eviction treats it as the oldest.
std::uint32_t SavedAt(const std::string& r, std::size_t offset)
{
    std::uint32_t t = 0;
    if (r.size() >= offset + 4)
        std::memcpy(&t, r.data() + offset, 4);
    return t;
}

} // namespace

namespace {
// Byte 10 is a flag byte that must match. With flag 0, the low nibbles of byte 0 are compared.
// With bit value 2 set, the first four bytes must match. Any other equal flags match without
// further checks.
bool SameMarket(const BYTE* a, const BYTE* b)
{
    if (a[10] != b[10])
        return false;
    if (a[10] == 0)
        return (a[0] & 0x0F) == (b[0] & 0x0F);
    if (a[10] & 2)
        return std::memcmp(a, b, 4) == 0;
    return true;
}
} // namespace

// Two keys whose byte 11 is 0 are equal when their flag bytes are equal or both have bit value 4
// set. A key with byte 11 at 0 never equals one whose byte 11 is nonzero.
bool LayoutKeyEqual(const BYTE* a, const BYTE* b)
{
    if (a[11] == 0 || b[11] == 0)
        return a[11] == 0 && b[11] == 0 && (a[10] == b[10] || ((a[10] & 4) && (b[10] & 4)));
    return a[11] == b[11] && SameMarket(a, b);
}

// Unlike LayoutKeyEqual, the value of byte 11 is ignored here; it only has to be nonzero in both
// keys.
bool LayoutKeyLike(const BYTE* a, const BYTE* b) { return a[11] != 0 && b[11] != 0 && SameMarket(a, b); }

// out is reset first, so a failed parse leaves an empty plan. For example, with p[0] = 9 and
// maxPanels = 4, four panels are read.
bool ParseLayoutBlob(const BYTE* p, std::size_t n, LayoutPlan& out, int maxPanels, std::size_t nameBound)
{
    out = LayoutPlan{};
    if (!p || n < kLayoutBlobSize)
        return false;
    // a count beyond the height slots is damage: only the slots that exist are read
    const int panels = std::min<int>(p[0], std::min(maxPanels, kLayoutMaxPanels));
    if (panels < 1 || !ReadHeights(p, panels, out)) {
        out = LayoutPlan{};
        return false;
    }
    // Reading stops at the first entry whose first byte is 0. An entry on a panel that does not
    // exist is skipped, but the entries after it are still read.
    for (int i = 0; i < kLayoutMaxEntries; ++i) {
        const BYTE* e = p + 61 + 60 * i;
        if (e[0] == 0)
            break;
        LayoutEntry entry = ReadEntry(e, nameBound);
        if (entry.nPanel < panels)
            out.aEntries.push_back(std::move(entry));
    }
    return true;
}

// nMatch is 0 for an equal key, which is returned at once, 1 for the first record of the same
// market, and 4 for the default head at index -2. The returned pointers point into the strings of
// table or head.
LayoutFind FindLayout(const std::vector<std::string>& table, const std::string& head, const std::array<BYTE, 12>& key)
{
    LayoutFind found;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& r = table[i];
        if (r.size() != kLayoutRecordSize)
            continue;
        const BYTE* rec = reinterpret_cast<const BYTE*>(r.data());
        if (LayoutKeyEqual(rec, key.data()))
            return {rec + 16, static_cast<int>(i), 0};
        if (found.nMatch < 0 && LayoutKeyLike(rec, key.data()))
            found = {rec + 16, static_cast<int>(i), 1};
    }
    if (found.nMatch >= 0)
        return found;
    if (head.size() == kLayoutBlobSize && head[0] != 0)
        return {reinterpret_cast<const BYTE*>(head.data()), -2, 4};
    return {};
}

// Returns true only when the table changed. An equal-keyed record is overwritten unless its blob
// is identical. A blob equal to builtFrom adds no new record. A full table overwrites its oldest
// record; on a tie, the lowest index goes.
bool StoreLayoutRecord(std::vector<std::string>& table, const std::array<BYTE, 12>& key, const std::vector<BYTE>& blob,
                       const std::vector<BYTE>& builtFrom, std::uint32_t now)
{
    if (blob.size() != kLayoutBlobSize)
        return false;
    std::string rec(kLayoutRecordSize, '\0');
    std::memcpy(rec.data(), key.data(), 12);
    std::memcpy(rec.data() + 12, &now, 4);
    std::memcpy(rec.data() + 16, blob.data(), blob.size());
    for (std::string& r : table) {
        if (r.size() == kLayoutRecordSize && LayoutKeyEqual(reinterpret_cast<const BYTE*>(r.data()), key.data())) {
            // an unchanged layout keeps its record as it is
            if (std::memcmp(r.data() + 16, blob.data(), blob.size()) == 0)
                return false;
            r = rec;
            return true;
        }
    }
    if (builtFrom == blob)
        return false;
    if (table.size() < kLayoutTableCap) {
        table.push_back(rec);
        return true;
    }
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < table.size(); ++i)
        if (SavedAt(table[i], 12) < SavedAt(table[oldest], 12))
            oldest = i;
    table[oldest] = rec;
    return true;
}

// A first byte of 0 is refused, which matches FindLayout's test for a usable head.
bool StoreDefaultLayout(std::string& head, const std::vector<BYTE>& blob)
{
    if (blob.size() != kLayoutBlobSize || blob[0] == 0)
        return false;
    head.assign(reinterpret_cast<const char*>(blob.data()), blob.size());
    return true;
}

// A record matches when its first 20 bytes equal def's, compared as two 10-byte pieces.
int FindCviRecord(const std::vector<std::string>& table, const BYTE* def)
{
    if (!def)
        return -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& r = table[i];
        if (r.size() == kCviRecordSize && std::memcmp(r.data(), def, 10) == 0 &&
            std::memcmp(r.data() + 10, def + 10, 10) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Unlike StoreLayoutRecord, a full table refuses a new record rather than evicting one.
bool StoreCviLayout(std::vector<std::string>& table, const BYTE* def, const std::vector<BYTE>& blob, std::uint32_t now)
{
    if (!def || blob.size() != kLayoutBlobSize)
        return false;
    std::string rec(kCviRecordSize, '\0');
    std::memcpy(rec.data(), def, kCviHeadSize);
    std::memcpy(rec.data() + kCviTimeOffset, &now, 4);
    std::memcpy(rec.data() + kCviHeadSize, blob.data(), blob.size());
    const int at = FindCviRecord(table, def);
    if (at >= 0) {
        table[static_cast<std::size_t>(at)] = rec;
        return true;
    }
    if (table.size() >= kCviTableCap)
        return false;
    table.push_back(rec);
    return true;
}

bool ParseCviLayout(const std::string& record, LayoutPlan& out)
{
    out = LayoutPlan{};
    if (record.size() != kCviRecordSize)
        return false;
    const BYTE* p = reinterpret_cast<const BYTE*>(record.data()) + kCviHeadSize;
    const int panels = std::min<int>(p[0], kCviMaxPanels);
    if (panels < 1 || !ReadHeights(p, panels, out)) {
        out = LayoutPlan{};
        return false;
    }
    // regions are opened in order: the first entry opens region 0, a later one stays in the current
    // region or opens the next; anything else is left out
    int current = -1;
    for (int i = 0; i < kLayoutMaxEntries; ++i) {
        const BYTE* e = p + 61 + 60 * i;
        if (e[0] == 0)
            break;
        LayoutEntry entry = ReadEntry(e, 9);
        // For example, entries on panels 0, 0, 2 and 1 keep both 0s, skip the 2 (it is neither
        // current + 1 nor the current region), then the 1 opens region 1.
        const bool opens = entry.nPanel == current + 1 && entry.nPanel < panels;
        if (!opens && (current < 0 || entry.nPanel != current))
            continue;
        current = entry.nPanel;
        out.aEntries.push_back(std::move(entry));
    }
    return true;
}
