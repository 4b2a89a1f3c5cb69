// Local daily history files: path, load and repair, merge, week and month bars, write-back.
#include "charts/core/KLineCore.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kMaxMissing = 500;
constexpr int kMaxRecords = 50000;

int RecordSize(BYTE market) { return market < 48 ? 40 : 28; }

std::int32_t I32(const char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void PutI32(std::string& s, std::int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// a stock record's date as a bar time: 0 for a date that is no calendar day or that a bar's 32-bit
// time cannot hold (2099 must not wrap round to 1963)
std::int32_t DayTime(std::int32_t date)
{
    const time_t t = DateToTime(date);
    if (t <= 0 || t > std::numeric_limits<std::int32_t>::max() || TimeToDate(t) != date)
        return 0;
    return static_cast<std::int32_t>(t);
}

// a bar from one file record; time 0 marks a record without a time
Bar ReadRecord(const char* r, BYTE market)
{
    Bar b{};
    if (market < 48) {
        b.nTime = DayTime(I32(r));
        b.nOpen = I32(r + 4);
        b.nHigh = I32(r + 8);
        b.nLow = I32(r + 12);
        b.nClose = I32(r + 16);
        b.nExtra = I32(r + 20); // the amount
        b.nVolume = I32(r + 24);
    } else {
        std::memcpy(&b, r, sizeof b);
        b.nTime = std::max<std::int32_t>(0, b.nTime);
    }
    return b;
}

} // namespace

std::string GetHisPath(const std::string& dataDir, const std::string& qhDataDir, const BYTE* key7, int period,
                       BYTE selector, BYTE marketFlag)
{
    const char* sub = nullptr;
    const char* ext = nullptr;
    if (period >= 0 && period < PERIOD_DAY) {
        sub = "min\\";
        ext = ".nmn";
    } else if (period == PERIOD_DAY) {
        sub = "day\\";
        ext = ".day";
    } else if (period == PERIOD_WEEK) {
        sub = "week\\";
        ext = ".wek";
    } else if (period == PERIOD_MONTH) {
        sub = "month\\";
        ext = ".mnt";
    } else {
        return {};
    }
    BYTE market = key7[0];
    char code[7] = {};
    std::memcpy(code, key7 + 1, 6);
    std::string path;
    if (market < 48) {
        path = dataDir + "data\\";
        if ((market & 0xF0) == 0x10)
            path += "shase\\";
        else if ((market & 0xF0) == 0x20)
            path += "sznse\\";
    } else {
        path = qhDataDir + "data\\";
        if (market < 0x40)
            path += "QhChn\\";
        else if (market >= 0x50 && market <= 0x53)
            path += "Hk\\";
        else
            path += "Qh\\";
        if (marketFlag & 0x02) {
            if (selector != 0) {
                code[3] = 'A';
                code[4] = '0';
                code[5] = static_cast<char>('0' + (selector - 1) % 10);
            } else {
                bool fixed = std::memcmp(code, "322", 3) == 0 || std::memcmp(code, "282", 3) == 0 ||
                             std::memcmp(code, "186", 3) == 0 || std::memcmp(code, "741", 3) == 0;
                code[3] = (fixed && (code[3] & 1)) ? '1' : '0';
            }
        }
    }
    std::size_t len = strnlen(code, 6);
    if (len == 0)
        return {};
    // a code is a path component only when it is plain letters and digits
    for (std::size_t i = 0; i < len; ++i)
        if (!std::isalnum(static_cast<unsigned char>(code[i])))
            return {};
    return path + sub + std::string(code, len) + ext;
}

int LoadLocalHis(const std::string& path, BYTE market, DWORD dayOffset, LONG prevClose, time_t now, LongHis& his,
                 std::string* msg)
{
    if (path.empty())
        return -1;
    his.bRepaired = false;
    his.nRefused = his.nDropped = 0;
    std::string data;
    if (!ReadFileBytes(path, data))
        return -1;
    const int rec = RecordSize(market);
    const long long count = static_cast<long long>(data.size()) / rec;
    if (count < 1)
        return -1;
    // records without a possible time are left out (trailing ones are simply asked again); the
    // rest in time order, one per day, the later record of a day in the file winning
    std::vector<Bar> bars;
    bars.reserve(static_cast<std::size_t>(std::min<long long>(count, kMaxRecords + 1)));
    long long undated = 0, trailing = 0;
    for (long long i = 0; i < count; ++i) {
        const Bar b = ReadRecord(data.data() + i * rec, market);
        if (b.nTime == 0) {
            ++undated;
            ++trailing;
            continue;
        }
        trailing = 0;
        bars.push_back(b);
    }
    const bool sorted = std::adjacent_find(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) {
                            return a.nTime >= b.nTime || TimeToDate(a.nTime) == TimeToDate(b.nTime);
                        }) == bars.end();
    if (!sorted) {
        std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.nTime < b.nTime; });
        std::vector<Bar> once;
        once.reserve(bars.size());
        for (const Bar& b : bars)
            if (!once.empty() && TimeToDate(once.back().nTime) == TimeToDate(b.nTime))
                once.back() = b;
            else
                once.push_back(b);
        his.nDropped = static_cast<int>(bars.size() - once.size());
        bars.swap(once);
    }
    his.nRefused = static_cast<int>(undated - trailing);
    his.bRepaired = !sorted || his.nRefused > 0;
    const long long valid = static_cast<long long>(bars.size());
    if (valid == 0) {
        RemoveFile(path);
        if (msg) {
            char buf[600];
            std::snprintf(buf, sizeof buf, "本地文件%s 存在无效记录,该文件已被删除!", path.c_str());
            *msg = buf;
        }
        return -1;
    }
    const Bar last = bars.back();
    // 64-bit: a corrupt old date or a clock far off never wraps the count
    long long missing = 10;
    if (static_cast<long long>(now) > last.nTime)
        missing = (static_cast<long long>(now) - last.nTime) * 5 / 604800 + 10;
    if (missing > kMaxMissing || valid > kMaxRecords) {
        if (msg) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "LongHis Error: LeftToReq:%lld LocalRecCnt:%lld", missing, valid);
            *msg = buf;
        }
        return -1;
    }
    const long long capacity = valid + missing + 10;
    his.aBuf.assign(static_cast<std::size_t>(capacity), Bar{});
    std::copy(bars.begin(), bars.end(), his.aBuf.begin());
    his.nLocalRecCnt = his.nLongHisCnt = static_cast<int>(valid);
    his.strPath = path;
    for (long long i = 0; i < valid; ++i) {
        Bar& b = his.aBuf[static_cast<std::size_t>(i)];
        if (market >= 48)
            b.nTime = std::max<std::int32_t>(0, static_cast<std::int32_t>(b.nTime + static_cast<long long>(dayOffset)));
        if (b.nOpen < 1)
            b.nOpen = i > 0 ? his.aBuf[static_cast<std::size_t>(i - 1)].nClose : prevClose;
        if (b.nHigh < 1)
            b.nHigh = b.nOpen;
        if (b.nLow < 1)
            b.nLow = b.nHigh;
        if (b.nClose < 1)
            b.nClose = b.nOpen;
        if (b.nVolume < 0)
            b.nVolume = 0;
        if (market < 48 && b.nExtra < 0)
            b.nExtra = 0;
    }
    return static_cast<int>(missing);
}

void AppendHisRecord(std::string& out, const Bar& b, BYTE market, DWORD dayOffset)
{
    if (market >= 48) {
        PutI32(out, static_cast<std::int32_t>(b.nTime - static_cast<long long>(dayOffset)));
        PutI32(out, b.nOpen);
        PutI32(out, b.nHigh);
        PutI32(out, b.nLow);
        PutI32(out, b.nClose);
        PutI32(out, b.nVolume);
        PutI32(out, b.nExtra);
        return;
    }
    PutI32(out, TimeToDate(b.nTime));
    PutI32(out, b.nOpen);
    PutI32(out, b.nHigh);
    PutI32(out, b.nLow);
    PutI32(out, b.nClose);
    PutI32(out, b.nExtra);
    PutI32(out, b.nVolume);
    PutI32(out, 0);
    PutI32(out, 0);
    PutI32(out, 0);
}

bool WriteLocalHis(const std::string& path, BYTE market, DWORD dayOffset, const Bar* bars, int from, int to)
{
    if (!bars || path.empty() || from < 0 || to < from)
        return false;
    std::string old;
    if (!ReadFileBytes(path, old))
        return false; // only files that exist are written
    const int rec = RecordSize(market);
    const std::size_t count = old.size() / rec;
    std::size_t keep = std::min(count, static_cast<std::size_t>(from));
    // records the file lacked before 'from' cannot be made up: write from where the file ends
    int start = static_cast<int>(keep);
    bool moved = false;
    if (from > 0 && count > 0) {
        // the last record loaded unchanged, found by its time: the file may have gained days in front
        // since it was loaded (an after-hours import), which stay
        std::string anchor;
        AppendHisRecord(anchor, bars[from - 1], market, dayOffset);
        auto timeAt = [&](std::size_t i) { return I32(old.data() + i * rec); };
        const std::int32_t t = I32(anchor.data());
        if (keep != static_cast<std::size_t>(from) || timeAt(keep - 1) != t) {
            for (std::size_t i = 0; i < count; ++i)
                if (timeAt(i) == t) {
                    keep = i + 1;
                    start = from;
                    moved = true;
                    break;
                }
        }
    }
    std::string out = old.substr(0, keep * rec);
    for (int i = start; i < to; ++i)
        AppendHisRecord(out, bars[i], market, dayOffset);
    if (moved && !out.empty()) {
        // and the days it gained behind the bars written
        const std::int32_t last = I32(out.data() + out.size() - rec);
        for (std::size_t i = keep; i < count; ++i)
            if (I32(old.data() + i * rec) > last)
                out.append(old, i * rec, rec);
    }
    return WriteFileAtomic(path, out);
}

bool MergeLongHis(LongHis& his, const Bar* bars, int n, BYTE marketFlag)
{
    if (n <= 0 || !his.Active())
        return true;
    int pos = 0;
    for (int i = his.nLocalRecCnt - 1; i >= 0; --i) {
        if (his.aBuf[static_cast<std::size_t>(i)].nTime <= bars[0].nTime) {
            // the same day is replaced by the answer, a later one follows it
            pos =
                CompareBarDay(bars[0].nTime, his.aBuf[static_cast<std::size_t>(i)].nTime, marketFlag) == 0 ? i : i + 1;
            break;
        }
    }
    int k = 0;
    while (k < n && pos < his.nLongHisCnt) {
        const Bar& h = his.aBuf[static_cast<std::size_t>(pos)];
        const Bar& r = bars[k];
        if (CompareBarDay(r.nTime, h.nTime, marketFlag) != 0 || r.nOpen != h.nOpen || r.nHigh != h.nHigh ||
            r.nLow != h.nLow || r.nClose != h.nClose || r.nVolume != h.nVolume)
            break;
        ++k;
        ++pos;
    }
    his.nLocalRecCnt = std::min(his.nLocalRecCnt, pos);
    int rest = n - k;
    if (rest <= 0)
        return true;
    if (rest >= static_cast<int>(his.aBuf.size()) - pos)
        return false;
    std::copy(bars + k, bars + n, his.aBuf.begin() + pos);
    his.nLongHisCnt = pos + rest;
    return true;
}

namespace {
// a sum that may pass the field's range (a month of a heavily traded security) stays at the bound
std::int32_t AddWithinBounds(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(a) + b,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
} // namespace

std::vector<Bar> BuildWeekMonthBars(const Bar* days, int n, int code, BYTE marketFlag)
{
    // a share's extra field is its amount, which adds up as the volume does; a contract's open interest
    // is the last day's
    const bool sumExtra = marketFlag == 0;
    std::vector<Bar> out;
    if (!days || n <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(code == 0xB0 ? n / 18 + 2 : n / 4 + 2));
    Bar g = days[0];
    time_t start = days[0].nTime;
    for (int i = 1; i < n; ++i) {
        const Bar& d = days[i];
        if (!IsSamePeriod(d.nTime, start, code)) {
            const Bar& prev = days[i - 1];
            g.nTime = prev.nTime;
            g.nClose = prev.nClose;
            if (!sumExtra)
                g.nExtra = prev.nExtra;
            out.push_back(g);
            g = d;
            start = d.nTime;
            continue;
        }
        g.nHigh = std::max(g.nHigh, d.nHigh);
        g.nLow = std::min(g.nLow, d.nLow);
        g.nVolume = AddWithinBounds(g.nVolume, d.nVolume);
        if (sumExtra)
            g.nExtra = AddWithinBounds(g.nExtra, d.nExtra);
    }
    g.nTime = days[n - 1].nTime;
    g.nClose = days[n - 1].nClose;
    if (!sumExtra)
        g.nExtra = days[n - 1].nExtra;
    out.push_back(g);
    return out;
}
