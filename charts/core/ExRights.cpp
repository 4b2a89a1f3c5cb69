/*
 * Reads one stock's ex-rights block from an exchange's paired .Idx/.dat files and turns it into
 * one ExRightsRec per event. It then applies those records to bar prices, forward or backward,
 * formats the chart tip for one event, and writes such file pairs. LoadExRightsFiles picks the
 * pair from the key's market byte, searches the index for the code, range-reads the block and
 * hands it to ParseExRightsBlock. The parser keeps the raw block in ExRights, so BuildExRightsTip
 * can reread the items later. BuildFhkgFiles lays out the same format the loader reads.
 */
#include "charts/core/ExRights.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/RowSearch.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {
// Copies sizeof(T) bytes into a local, so packed fields at any byte offset are read without an
// unaligned access.
template <class T>
T Read(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a ranged read of a file: the block of one stock out of a market's file
bool ReadRange(const std::string& path, std::uint64_t offset, std::size_t len, std::string& out)
{
    std::ifstream f(MapPath(path), std::ios::binary);
    if (!f)
        return false;
    f.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(f.tellg());
    // Written as len > size - offset rather than offset + len > size, so a huge offset or length
    // cannot wrap around; a block ending past the file's end reads nothing.
    if (offset > size || len > size - offset)
        return false;
    f.seekg(static_cast<std::streamoff>(offset));
    out.resize(len);
    return static_cast<bool>(f.read(out.data(), static_cast<std::streamsize>(len)));
}

constexpr double kPerTen = 0.1;

// an item's value as scaled for its record; false when the float field cannot hold it (a damaged file)
bool Scaled(double v, float& out)
{
    // The negated comparison also rejects NaN, since every comparison with NaN is false.
    if (!(std::fabs(v) <= FLT_MAX))
        return false;
    out = static_cast<float>(v);
    return true;
}
} // namespace

// On failure out stays empty: it is cleared first, and records are moved in only after every event
// and item has passed its checks.
bool ParseExRightsBlock(const BYTE* raw, std::size_t len, int events, int items, double priceDivisor, ExRights& out)
{
    out.Clear();
    if (!raw || events < 1 || items < 0)
        return false;
    // The layout is one leading byte, then 9-byte events, then 5-byte items; with 2 events and 3
    // items, need is 1 + 18 + 15 = 34.
    const std::size_t need =
        1 + static_cast<std::size_t>(events) * sizeof(FhkgEvent) + static_cast<std::size_t>(items) * sizeof(FhkgItem);
    if (len < need)
        return false;
    const BYTE* ev = raw + 1;
    const BYTE* it = ev + static_cast<std::size_t>(events) * sizeof(FhkgEvent);
    std::vector<ExRightsRec> recs;
    recs.reserve(static_cast<std::size_t>(events));
    for (int i = 0; i < events; ++i) {
        const FhkgEvent e = Read<FhkgEvent>(ev + static_cast<std::size_t>(i) * sizeof(FhkgEvent));
        if (e.nCount < 0 || static_cast<int>(e.wFirst) + e.nCount > items)
            return false;
        ExRightsRec r;
        r.bFlags = e.bFlags & 0x80;
        r.nDate = static_cast<std::int32_t>(e.dwDate);
        for (int k = 0; k < e.nCount; ++k) {
            const FhkgItem item = Read<FhkgItem>(it + static_cast<std::size_t>(e.wFirst + k) * sizeof(FhkgItem));
            if (!std::isfinite(item.fValue))
                return false;
            // Bit 4 marks a rights item and bit 0 one counted in shares, which picks one of four
            // fields. Shares without rights add to fRatio, so 3 bonus plus 2 capitalisation per 10
            // give 0.5. Money without rights is the dividend, shares with rights the rights ratio,
            // and money with rights the rights price.
            const bool rights = item.bKind & 0x10, shares = item.bKind & 0x01;
            const double value = item.fValue;
            float ratio = 0;
            bool sound = true;
            if (!rights && shares) {
                r.bFlags |= 0x04;
                sound = Scaled(value * kPerTen, ratio);
                r.fRatio += ratio;
            } else if (!rights) {
                r.bFlags |= 0x01;
                // With a divisor of 1000 and 2.5 per 10 shares, the dividend becomes 1000 * 2.5 *
                // 0.1 = 250 price units per share.
                sound = Scaled(priceDivisor * value * kPerTen, r.fAmount);
            } else if (shares) {
                r.bFlags |= 0x02;
                sound = Scaled(value * kPerTen, r.fRightsRatio);
            } else {
                // A rights price is already per share, so it is scaled to price units without
                // kPerTen.
                sound = Scaled(priceDivisor * value, r.fRightsPrice);
            }
            if (!sound)
                return false;
        }
        recs.push_back(r);
    }
    out.aRecs = std::move(recs);
    // Only need bytes are kept even when len is larger; BuildExRightsTip derives the item count
    // from this exact length.
    out.strRaw.assign(reinterpret_cast<const char*>(raw), need);
    return true;
}

// Values from 48 up give no stem; below that, bit 4 picks FhkgSh and bit 5 FhkgSz, so 17 gives
// FhkgSh and 33 gives FhkgSz.
std::string FhkgStem(BYTE market)
{
    if (market >= 48)
        return {};
    if (market & 0x10)
        return "FhkgSh";
    if (market & 0x20)
        return "FhkgSz";
    return {};
}

bool FindFhkgEntry(const std::string& idx, const char* code6, FhkgIdxEntry& out)
{
    const int n = static_cast<int>(idx.size() / sizeof(FhkgIdxEntry));
    const BYTE* base = reinterpret_cast<const BYTE*>(idx.data());
    // The row stride 14 equals sizeof(FhkgIdxEntry), and the code is an entry's first 6 bytes; the
    // search needs entries sorted by code, as BuildFhkgFiles writes them.
    auto codeOf = [&](int row) { return std::string_view(reinterpret_cast<const char*>(base) + row * 14, 6); };
    const std::string_view key(code6, 6);
    const int at = LowerBoundRow(0, n, key, codeOf);
    // The found row is rechecked for an exact code match, so an absent code returns false rather
    // than a neighbour's entry.
    if (at >= n || codeOf(at) != key)
        return false;
    out = Read<FhkgIdxEntry>(base + static_cast<std::size_t>(at) * sizeof(FhkgIdxEntry));
    return true;
}

FhkgLoad LoadExRightsFiles(const std::string& dir, const BYTE* key7, double priceDivisor, ExRights& out)
{
    out.Clear();
    const std::string stem = key7 ? FhkgStem(key7[0]) : std::string();
    if (stem.empty())
        return FhkgLoad::NotStock;
    // A paired write cut short is settled before the index is read, so its offsets are not taken
    // into a different .dat.
    SettleFilesTogether({dir + stem + ".Idx", dir + stem + ".dat"});
    std::string idx;
    if (!ReadFileBytes(dir + stem + ".Idx", idx))
        return FhkgLoad::NoFile;
    FhkgIdxEntry e{};
    if (!FindFhkgEntry(idx, reinterpret_cast<const char*>(key7 + 1), e))
        return FhkgLoad::NotFound;
    if (e.nOffset < 0 || e.nEvents < 1 || e.nItems < 0)
        return FhkgLoad::Damaged;
    const std::size_t len = 1 + static_cast<std::size_t>(e.nEvents) * sizeof(FhkgEvent) +
                            static_cast<std::size_t>(e.nItems) * sizeof(FhkgItem);
    std::string block;
    if (!ReadRange(dir + stem + ".dat", static_cast<std::uint64_t>(e.nOffset), len, block))
        return FhkgLoad::Damaged;
    if (!ParseExRightsBlock(reinterpret_cast<const BYTE*>(block.data()), block.size(), e.nEvents, e.nItems,
                            priceDivisor, out))
        return FhkgLoad::Damaged;
    return FhkgLoad::Loaded;
}

// Computes (p - dividend + rightsRatio * rightsPrice) / (1 + rightsRatio + shareRatio) plus 0.5.
// For example, p 1000, dividend 50 and share ratio 0.3 give 950 / 1.3 + 0.5 = 731.27 before
// TruncToInt.
LONG AdjustForward(LONG p, const ExRightsRec& r)
{
    double v = p;
    if (r.bFlags & 0x01)
        v -= r.fAmount;
    double div = 1.0;
    if (r.bFlags & 0x02) {
        v += static_cast<double>(r.fRightsRatio) * r.fRightsPrice;
        div += r.fRightsRatio;
    }
    if (r.bFlags & 0x04)
        div += r.fRatio;
    const double adjusted = v / div + 0.5;
    // an event that divides by nothing leaves the price as it was
    return std::isfinite(adjusted) ? TruncToInt(adjusted) : p;
}

// Shares multiply first, then rights add (v - rightsPrice) * rightsRatio, then the dividend is
// added back. For example, 731 with ratio 0.3 and dividend 50 gives 731 * 1.3 + 50 = 1000.3, plus
// 0.5 before TruncToInt.
LONG AdjustBackward(LONG p, const ExRightsRec& r)
{
    double v = p;
    if (r.bFlags & 0x04)
        v *= 1.0 + r.fRatio;
    if (r.bFlags & 0x02)
        v += (v - r.fRightsPrice) * r.fRightsRatio;
    if (r.bFlags & 0x01)
        v += r.fAmount;
    return std::isfinite(v) ? TruncToInt(v + 0.5) : p;
}

void AdjustBars(const Bar* src, int n, Bar* dst, const std::vector<ExRightsRec>& recs, int mode)
{
    if (n <= 0)
        return;
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(Bar));
    const bool forward = mode == ADJUST_FORWARD || mode == ADJUST_FIXED;
    if (!forward && mode != ADJUST_BACKWARD)
        return;
    // forward: the events before the reference date, oldest first (each makes the prices before it
    // comparable with those after it); backward: every event, newest first
    const std::int32_t ref = mode == ADJUST_FIXED ? 20060727 : 30060101;
    std::vector<ExRightsRec> use;
    for (const ExRightsRec& r : recs)
        if (!forward || r.nDate < ref)
            use.push_back(r);
    // stable_sort keeps the file's order among events of one date, which fixes the order in which
    // their adjustments compound.
    std::stable_sort(use.begin(), use.end(), [&](const ExRightsRec& a, const ExRightsRec& b) {
        return forward ? a.nDate < b.nDate : a.nDate > b.nDate;
    });
    if (use.empty())
        return;
    // each event's day as times, so that a bar is placed without a calendar conversion
    struct Day {
        std::time_t tStart, tEnd;
    };
    std::vector<Day> days;
    for (const ExRightsRec& r : use) {
        const std::time_t t = DateToTime(r.nDate);
        // tStart is the event day's local midnight and tEnd the next day's, taken from 36 hours
        // later so that a 23- or 25-hour daylight-saving day still lands on the next date. A date
        // DateToTime rejects gives 0, and its event is skipped below.
        days.push_back({t, t > 0 ? DayStart(t + 36 * 3600) : 0});
    }
    // forward: events after the bar, or on its day with bit 7; backward: events before it, or on its
    // day without bit 7
    for (int i = 0; i < n; ++i) {
        Bar& b = dst[i];
        const std::time_t t = b.nTime;
        for (std::size_t k = 0; k < use.size(); ++k) {
            const ExRightsRec& r = use[k];
            if (days[k].tStart <= 0)
                continue;
            const bool sameDay = t >= days[k].tStart && t < days[k].tEnd;
            // On the event's own day, forward applies only with bit 7 set and backward only with
            // it clear, so exactly one mode adjusts that bar for this event.
            const bool applies =
                sameDay ? forward == ((r.bFlags & 0x80) != 0) : (forward ? t < days[k].tStart : t >= days[k].tEnd);
            if (!applies)
                continue;
            for (LONG* p : {&b.nOpen, &b.nHigh, &b.nLow, &b.nClose})
                *p = forward ? AdjustForward(*p, r) : AdjustBackward(*p, r);
        }
    }
}

std::string DateCaption(int d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", d / 10000 % 10000, d / 100 % 100, d % 100);
    return buf;
}

int FindExRightsRec(const ExRights& exr, int date)
{
    for (std::size_t i = 0; i < exr.aRecs.size(); ++i)
        if (exr.aRecs[i].nDate == date)
            return static_cast<int>(i);
    return -1;
}

namespace {
std::string TrimmedValue(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}
} // namespace

bool BuildExRightsTip(const ExRights& exr, int i, std::string& caption, std::string& text)
{
    caption.clear();
    text.clear();
    if (i < 0 || i >= static_cast<int>(exr.aRecs.size()) || exr.strRaw.empty())
        return false;
    const BYTE* raw = reinterpret_cast<const BYTE*>(exr.strRaw.data());
    const std::size_t events = exr.aRecs.size();
    // strRaw holds exactly the parsed block, so its length recovers the item count: 34 bytes with
    // 2 events give (34 - 1 - 18) / 5 = 3 items.
    const std::size_t items = (exr.strRaw.size() - 1 - events * sizeof(FhkgEvent)) / sizeof(FhkgItem);
    const FhkgEvent e = Read<FhkgEvent>(raw + 1 + static_cast<std::size_t>(i) * sizeof(FhkgEvent));
    if (e.nCount < 0 || e.wFirst + static_cast<std::size_t>(e.nCount) > items)
        return false;
    const ExRightsRec& r = exr.aRecs[static_cast<std::size_t>(i)];
    caption = "除权除息:" + DateCaption(r.nDate);
    text = (r.bFlags & 0x01) ? "分红:" : (r.bFlags & 0x04) ? "股改:" : "配股:";
    const BYTE* it = raw + 1 + events * sizeof(FhkgEvent);
    bool first = true;
    for (int k = 0; k < e.nCount; ++k) {
        const FhkgItem item = Read<FhkgItem>(it + static_cast<std::size_t>(e.wFirst + k) * sizeof(FhkgItem));
        const std::string v = TrimmedValue(item.fValue);
        // Non-rights items start the text with 10股 once, then name their kind; an item of kind
        // 0x03 and value 3 appends 送3 and then 股 from bit 0.
        if (!(item.bKind & 0x10)) {
            if (first)
                text += "10股";
            first = false;
            if (item.bKind & 0x02)
                text += "送" + v;
            else if (item.bKind & 0x04)
                text += "转增" + v;
            else
                text += v;
        } else {
            text += (item.bKind & 0x01) ? "10股配" + v : " 配股价" + v;
        }
        // At most one unit is appended, with shares taking precedence over the currency bits; an
        // item with none of these bits gets no unit.
        if (item.bKind & 0x01)
            text += "股 ";
        else if (item.bKind & 0x20)
            text += "元 ";
        else if (item.bKind & 0x40)
            text += "港币 ";
        else if (item.bKind & 0x80)
            text += "美元 ";
    }
    return true;
}

void BuildFhkgFiles(std::vector<FhkgStockSpec> stocks, std::string& dat, std::string& idx)
{
    // stocks is a copy, so sorting here leaves the caller's list unchanged; the code order is what
    // lets FindFhkgEntry search the index.
    std::sort(stocks.begin(), stocks.end(),
              [](const FhkgStockSpec& a, const FhkgStockSpec& b) { return a.strCode < b.strCode; });
    dat.clear();
    idx.clear();
    for (const FhkgStockSpec& s : stocks) {
        FhkgIdxEntry e{};
        std::memset(e.szCode, ' ', sizeof e.szCode);
        std::memcpy(e.szCode, s.strCode.data(), std::min<std::size_t>(6, s.strCode.size()));
        e.nOffset = static_cast<std::int32_t>(dat.size());
        e.nEvents = static_cast<std::int16_t>(s.aEvents.size());
        std::string items;
        dat.push_back('\0');
        for (const FhkgEventSpec& ev : s.aEvents) {
            // wFirst counts the items already collected for this stock, so it indexes the block's
            // own item area rather than the whole file.
            FhkgEvent fe{ev.bFlags, ev.dwDate, static_cast<std::uint16_t>(items.size() / sizeof(FhkgItem)),
                         static_cast<std::int16_t>(ev.aItems.size())};
            dat.append(reinterpret_cast<const char*>(&fe), sizeof fe);
            for (const FhkgItemSpec& it : ev.aItems) {
                FhkgItem fi{it.bKind, it.fValue};
                items.append(reinterpret_cast<const char*>(&fi), sizeof fi);
            }
        }
        // Items are gathered separately and appended after all of the stock's events, giving the
        // events-then-items layout that ParseExRightsBlock expects.
        e.nItems = static_cast<std::int16_t>(items.size() / sizeof(FhkgItem));
        dat += items;
        idx.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
}

bool WriteFhkgFiles(const std::string& dir, const std::string& stem, const std::vector<FhkgStockSpec>& stocks)
{
    std::string dat, idx;
    BuildFhkgFiles(stocks, dat, idx);
    MakeDirs(dir);
    // the index with its data as one: a kill between the two would leave offsets into another data file
    return WriteFilesTogether({{dir + stem + ".Idx", idx}, {dir + stem + ".dat", dat}});
}
