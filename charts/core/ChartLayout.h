// The saved chart layouts: which indicators sit in which region and how tall each region is, per
// security and period. Three tables of 1277-byte records (K-line, tick and intraday charts), each
// with its built-in default layout, and the arbitrage settings whose records carry a layout after
// their 56-byte definition. Everything read from a record is checked: counts are clamped to the
// slots that exist, names are read within their field, and what is damaged is left out.
#pragma once
#include "platform/core/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// the layout blob: u8 region count, 15 f32 height fractions, 20 indicator entries of 60 bytes
constexpr std::size_t kLayoutBlobSize = 1261;
// a layout record: 12-byte key, u32 time of saving, the blob
constexpr std::size_t kLayoutRecordSize = 1277;
constexpr std::size_t kLayoutTableCap = 300;
constexpr int kLayoutMaxPanels = 15;
constexpr int kLayoutMaxEntries = 20;
// an arbitrage setting: 56-byte definition (legs A and B in bytes 0..19), then the blob
constexpr std::size_t kCviHeadSize = 56;
constexpr std::size_t kCviRecordSize = 1317;
constexpr std::size_t kCviTableCap = 100;
constexpr int kCviMaxPanels = 14;
constexpr std::size_t kCviTimeOffset = 52;

static_assert(kLayoutRecordSize == 16 + kLayoutBlobSize && kCviRecordSize == kCviHeadSize + kLayoutBlobSize);

// the layout table of a chart's mode and the file the frame keeps it in
enum class LayoutMode { KLine, Tick, Intraday };
LayoutMode LayoutModeFor(int period, bool intraday);
const char* LayoutFileName(LayoutMode mode);
// the indicators of each region when neither a record nor the default layout is there
const std::vector<std::string>& BuiltInLayoutNames(LayoutMode mode);

struct LayoutEntry {
    std::string strName;
    BYTE byKind = 0;
    int nPanel = 0;
    bool bMarked = false; // bit 7 of the region byte
    std::array<BYTE, 50> abSettings{};
};

struct LayoutPlan {
    std::vector<float> aHeights; // one per region; 0 where the stored fraction was not usable
    std::vector<LayoutEntry> aEntries;
};

// The blob read into a plan: the region count clamped to maxPanels, names copied within nameBound
// bytes, parameter and colour counts above 6 taken as none, entries of regions that do not exist
// left out. False when no region has a usable height.
bool ParseLayoutBlob(const BYTE* p, std::size_t n, LayoutPlan& out, int maxPanels = kLayoutMaxPanels,
                     std::size_t nameBound = 8);

// Layout keys (the security key's first 10 bytes, the market flag, the period) of one layout: the same
// non-zero period and market flag, and then for stocks (flag 0) the same security type, for contracts
// with relative months (flag bit 1) the same product (first four key bytes), any other market alike;
// two tick charts (period 0) by equal flags or both with flag bit 2.
bool LayoutKeyEqual(const BYTE* a, const BYTE* b);
// the same without the period (both non-zero)
bool LayoutKeyLike(const BYTE* a, const BYTE* b);

// A layout found for a chart: the blob to build from, its record number (-2 the default layout) and
// how it matched (0 the chart's key, 1 its key in another period, 4 the default; -1 none).
struct LayoutFind {
    const BYTE* pBlob = nullptr;
    int nNumber = -1;
    int nMatch = -1;
};
// head: the table's default layout (a blob of zeros, or one of the wrong size, is no default)
LayoutFind FindLayout(const std::vector<std::string>& table, const std::string& head, const std::array<BYTE, 12>& key);

// Stores a chart's layout: the first record of the chart's key (LayoutKeyEqual) is overwritten; without one a blob equal to the
// one the chart was built from (builtFrom, empty for none) is not stored again, a table below 300
// records grows by one and a full one replaces the record saved longest ago. False when nothing was
// written.
bool StoreLayoutRecord(std::vector<std::string>& table, const std::array<BYTE, 12>& key, const std::vector<BYTE>& blob,
                       const std::vector<BYTE>& builtFrom, std::uint32_t now);
// the default layout of a table replaced by blob; false when it is not a whole blob
bool StoreDefaultLayout(std::string& head, const std::vector<BYTE>& blob);

// The record of an arbitrage pair (legs A and B: two 10-byte halves of the definition); -1 none.
int FindCviRecord(const std::vector<std::string>& table, const BYTE* def);
// The pair's layout stored with the definition and the time of saving in the record's head: its
// record is overwritten, else one is added; false when 100 settings are held and none is the pair's.
bool StoreCviLayout(std::vector<std::string>& table, const BYTE* def, const std::vector<BYTE>& blob, std::uint32_t now);
// The layout of an arbitrage record: at most 14 regions, names up to their NUL within the first 9
// bytes; the first entry opens region 0, each further one adds to the current region or opens the
// next, any other is left out. False for no stored layout (region count 0) or nothing usable.
bool ParseCviLayout(const std::string& record, LayoutPlan& out);
