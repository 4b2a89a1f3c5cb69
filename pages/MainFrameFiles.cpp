/*
 * Reads and writes the frame's files: trading-time records, the night-variety list, settings kept
 * with their starting values, fixed-layout user files, grid column layouts and the tab lists. The
 * loaders fill one shared FrameFileTables instance. LoadTradeTimes must run before
 * LoadNightVarieties, which checks each line's record number against the night records built
 * there. Trading-time records are byte arrays with little-endian 16-bit fields at fixed offsets,
 * and MinuteToBarIndex reads them back to give each listed minute its bar index. Each saver
 * compares its bytes or values with what was read and writes only on a change.
 */
#include "pages/MainFrameFiles.h"

#include "pages/core/ProgramPaths.h"
#include "market/MarketLink.h"

#include "pages/SysControl.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// One table set for the whole program, built on first use; each loader below clears and refills
// its own part of it.
FrameFileTables& FrameTables()
{
    static FrameFileTables s_tables;
    return s_tables;
}

namespace {

// Little-endian: 480 (0x01E0) puts 0xE0 at off and 0x01 at off + 1.
void PutU16(TradeTimeRec& r, int off, int v)
{
    r[off] = static_cast<BYTE>(v & 0xFF);
    r[off + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

void PutU32(std::string& s, std::size_t off, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Reads back what PutU32 writes; the caller keeps off + 4 within the string.
DWORD GetU32(const std::string& s, std::size_t off)
{
    DWORD v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<DWORD>(static_cast<unsigned char>(s[off + i])) << (8 * i);
    return v;
}

// minutes list with their bar indices at (countOff, minutesOff, indexOff)
void PutMinutes(TradeTimeRec& r, int countOff, int minOff, int idxOff, const std::vector<std::pair<int, int>>& list)
{
    // The count is one byte, and the room for the list is fixed by the offsets the callers pass.
    // That room is ten minutes for the list at 31/32/52 and seven for the one at 72/73/87.
    r[countOff] = static_cast<BYTE>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        PutU16(r, minOff + 2 * static_cast<int>(i), list[i].first);
        PutU16(r, idxOff + 2 * static_cast<int>(i), list[i].second);
    }
}

bool ParseTradeTimeLine(const std::string& v, TradeTimeRec& r)
{
    char cls[64] = {};
    int n[4] = {};
    unsigned int x1 = 0, x2 = 0;
    int b[6] = {};
    // The fields are a class word (only its first character is kept), four minute values, two hex
    // bytes, then up to three break pairs of start and length. Fewer than seven fields is no
    // record.
    int got = std::sscanf(v.c_str(), "%63s%d%d%d%d%x%x%d%d%d%d%d%d", cls, &n[0], &n[1], &n[2], &n[3], &x1, &x2, &b[0],
                          &b[1], &b[2], &b[3], &b[4], &b[5]);
    if (got < 7)
        return false;
    // Example: "X 570 690 780 240 0 0" gives b[0] = 691 and b[1] = 780 - 691 = 89. That is a break
    // from the minute after n[1] up to n[2].
    if (got == 7) {
        // only the two sessions given: the break lies between them
        b[0] = n[1] + 1;
        b[1] = n[2] - b[0];
    }
    // minutes of the day and lengths within a day, before any arithmetic on them: a line from a
    // damaged or hand-edited file is refused as a line that does not parse
    auto inDay = [](int v) { return v >= 0 && v <= 1440; };
    for (int v : n)
        if (!inDay(v))
            return false;
    for (int v : b)
        if (!inDay(v))
            return false;
    // Bounds n[0] + n[3] + the three break lengths, the sum stored at offset 7 below, to two days.
    if (n[0] + n[3] + b[1] + b[3] + b[5] > 2 * 1440)
        return false;
    r.fill(0);
    r[0] = static_cast<BYTE>(cls[0]);
    const int open = n[0];
    PutU16(r, 1, open);
    PutU16(r, 3, n[1]);
    PutU16(r, 5, n[2]);
    PutU16(r, 9, n[3]);
    PutU16(r, 101, n[3]);
    r[11] = static_cast<BYTE>(x1 & 0xFF);
    // For class 'S' the second hex byte is dropped.
    r[12] = cls[0] == 'S' ? 0 : static_cast<BYTE>(x2 & 0xFF);
    const int offs[3][3] = {{13, 15, 17}, {19, 21, 23}, {25, 27, 29}};
    int earlier = 0, total = 0;
    for (int i = 0; i < 3; ++i) {
        const int start = b[2 * i], len = b[2 * i + 1];
        PutU16(r, offs[i][0], start);
        PutU16(r, offs[i][1], len);
        // A break whose start is 0 counts as absent: its bar-index field stays 0, though its
        // length still adds to total. In the example, 691 - 570 - 0 - 1 = 120 goes to offset 17.
        if (start != 0)
            PutU16(r, offs[i][2], start - open - earlier - 1);
        earlier += len;
        total += len;
    }
    // In the example this is 570 + 240 + 89 - 1 = 898.
    PutU16(r, 7, open + n[3] + total - 1);
    return true;
}

std::vector<int> ParseMinutes(const std::string& v, int max)
{
    std::vector<int> out;
    const char* p = v.c_str();
    int value = 0, used = 0;
    // Stops once max values are kept, at the first text that is not a number, or at the end.
    // Dropped values do not count toward max.
    while (static_cast<int>(out.size()) < max && std::sscanf(p, "%d%n", &value, &used) == 1) {
        // a minute outside the day is left out
        if (value >= 0 && value <= 1440)
            out.push_back(value);
        p += used;
    }
    return out;
}

// The fixed record that LoadTradeTimes appends after those read from the file. It has its own list
// at offsets 31/32/52 and no break blocks.
TradeTimeRec ClosingRecord()
{
    TradeTimeRec r{};
    r[0] = 'S';
    r[11] = 'G';
    PutU16(r, 1, 480);
    PutU16(r, 9, 1440);
    PutU16(r, 101, 1440);
    r[103] = 28800 & 0xFF;
    r[104] = (28800 >> 8) & 0xFF;
    PutMinutes(r, 31, 32, 52, {{480, 0}, {720, 240}, {960, 480}, {1200, 720}, {0, 960}, {240, 1200}, {480, 1440}});
    return r;
}

// One night record's values: close and length go to offsets 109 and 111, and its ImpTime and
// CareTime lists hold (minute, bar index) pairs.
struct NightDef {
    int close, length;
    std::vector<std::pair<int, int>> imp, care;
};

// Four night records, numbered 0 to 3 by the lines LoadNightVarieties reads.
const NightDef kNight[4] = {
    {150,
     330,
     {{1260, 0}, {1320, 60}, {1380, 120}, {0, 180}, {60, 240}, {540, 330}, {600, 390}, {810, 465}, {900, 555}},
     {{120, 300}, {645, 435}, {840, 495}}},
    {60,
     240,
     {{1260, 0}, {1320, 60}, {1380, 120}, {0, 180}, {540, 240}, {600, 300}, {810, 375}, {900, 465}},
     {{645, 345}, {840, 405}}},
    {1410,
     150,
     {{1260, 0}, {1320, 60}, {540, 150}, {600, 210}, {810, 285}, {900, 375}},
     {{1380, 120}, {645, 255}, {840, 315}}},
    {1380, 120, {{1260, 0}, {1320, 60}, {540, 120}, {600, 180}, {810, 255}, {900, 345}}, {{645, 225}, {840, 285}}},
};

} // namespace

int MinuteToBarIndex(const TradeTimeRec& r, int minute)
{
    // Minutes are counted from the open around the day, so a minute before the open wraps to the
    // next day.
    const int open = RecU16(r, 1);
    int idx = ((minute - open) % 1440 + 1440) % 1440;
    const int starts[3] = {RecU16(r, 13), RecU16(r, 19), RecU16(r, 25)};
    const int lens[3] = {RecU16(r, 15), RecU16(r, 21), RecU16(r, 27)};
    int off = 0;
    // Each break wholly before idx is subtracted from it, and a minute inside a break maps to the
    // bar just before it. With open 570 and one break at 691 of length 89, minute 700 gives idx
    // 130, inside the break, so the result is 121 - 0 - 1 = 120. Minute 800 gives idx 230, past
    // the break, so the result is 230 - 89 = 141.
    for (int i = 0; i < 3; ++i) {
        if (!starts[i])
            continue;
        const int s = ((starts[i] - open) % 1440 + 1440) % 1440;
        if (idx >= s + lens[i])
            off += lens[i];
        else if (idx >= s)
            return s - off - 1; // inside a break: the last bar before it
    }
    return idx - off;
}

void LoadTradeTimes(const std::string& file)
{
    FrameTables().aTradeTime.clear();
    for (const std::string& v : IniSectionValues("JyTime", file)) {
        TradeTimeRec r{};
        // Keeping the empty record holds each later record at its line's index, which the ImpTime
        // and CareTime keys name.
        ParseTradeTimeLine(v, r); // a line that does not parse stays an empty record
        FrameTables().aTradeTime.push_back(r);
    }
    // Taken before ClosingRecord is appended, so the extra sections can reach only the records
    // read from JyTime.
    const int count = static_cast<int>(FrameTables().aTradeTime.size());
    auto extra = [&](const char* section, int max, int countOff, int minOff, int idxOff) {
        std::vector<std::string> keys = IniSectionKeys(section, file), vals = IniSectionValues(section, file);
        for (std::size_t i = 0; i < keys.size() && i < vals.size(); ++i) {
            char* end = nullptr;
            long index = std::strtol(keys[i].c_str(), &end, 10);
            // Keys that are not numbers or that name no record are skipped.
            if (end == keys[i].c_str() || index < 0 || index >= count)
                continue;
            TradeTimeRec& r = FrameTables().aTradeTime[static_cast<std::size_t>(index)];
            std::vector<std::pair<int, int>> list;
            // Each minute's bar index comes from the record's own open and breaks, which its
            // JyTime line has already set.
            for (int m : ParseMinutes(vals[i], max))
                list.emplace_back(m, MinuteToBarIndex(r, m));
            PutMinutes(r, countOff, minOff, idxOff, list);
        }
    };
    extra("ImpTime", 10, 31, 32, 52);
    extra("CareTime", 7, 72, 73, 87);
    FrameTables().aTradeTime.push_back(ClosingRecord());

    FrameTables().aNightTime.assign(4, TradeTimeRec{});
    // Each night record starts as a copy of the second trading-time record. With an empty JyTime
    // section only ClosingRecord exists, so the base is an empty record.
    const TradeTimeRec base = FrameTables().aTradeTime.size() > 1 ? FrameTables().aTradeTime[1] : TradeTimeRec{};
    for (int i = 0; i < 4; ++i) {
        TradeTimeRec r = base;
        r[0] = 'N';
        PutU16(r, 107, 1260);
        PutU16(r, 109, kNight[i].close);
        PutU16(r, 111, kNight[i].length);
        PutU16(r, 113, 20);
        PutU16(r, 115, 4);
        PutU16(r, 117, 8);
        PutU16(r, 119, 16);
        // The night length is added to the copied value at offset 9.
        PutU16(r, 9, RecU16(r, 9) + kNight[i].length);
        // Clears both minute lists copied from the base (offsets 31 to 100) before writing the
        // night ones, so no day minute is left beyond a shorter night list.
        for (int b = 31; b <= 100; ++b)
            r[b] = 0;
        PutMinutes(r, 31, 32, 52, kNight[i].imp);
        PutMinutes(r, 72, 73, 87, kNight[i].care);
        FrameTables().aNightTime[static_cast<std::size_t>(i)] = r;
    }
}

void LoadNightVarieties(const std::string& file)
{
    FrameTables().aNightVarieties.clear();
    std::string bytes;
    if (!ReadFileBytes(file, bytes))
        return;
    std::size_t pos = 0;
    while (pos < bytes.size() && static_cast<int>(FrameTables().aNightVarieties.size()) < MAX_NIGHT_VARIETIES) {
        // Either line ending splits; the empty piece between CR and LF is skipped as an empty
        // line.
        std::size_t end = bytes.find_first_of("\r\n", pos);
        std::string line = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? bytes.size() : end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        unsigned int market = 0;
        char code[64] = {};
        int number = -1;
        // A line is a hex market, a code word and a night record number; lines that do not match
        // are skipped.
        if (std::sscanf(line.c_str(), "%x%63s%d", &market, code, &number) != 3)
            continue;
        // The number must name a night record; before any are built, four is the bound.
        if (number < 0 ||
            number >= static_cast<int>(FrameTables().aNightTime.empty() ? 4 : FrameTables().aNightTime.size()))
            continue;
        NightVarietyEntry e{};
        e.bMarket = static_cast<BYTE>(market & 0xFF);
        // Only the code's first three characters are copied.
        std::strncpy(e.achCode, code, 3);
        e.bNightRec = static_cast<BYTE>(number);
        FrameTables().aNightVarieties.push_back(e);
    }
}

// ---- settings

void FrameSettings::Read(const std::string& cfg, const std::string& tradeIni, const std::string& profile)
{
    auto get = [&](const char* key, int def) {
        int v = def;
        ReadIniInt("Setup", key, &v, cfg.c_str(), def);
        return v;
    };
    int v = get("行间隔", 0);
    // An out-of-range setting falls back to its default, not to the nearest bound.
    nRowSpace = v >= 0 && v <= 20 ? v : 0;
    v = get("ColSpace", 0);
    nColSpace = v >= 0 && v <= 80 ? v : 0;
    v = get("最大行数", 33);
    nMaxRows = v >= 25 && v <= 99 ? v : 33;
    bAxisWithMa = get("坐标考虑均线", 0) != 0;
    // Each setting WriteBack saves keeps its value as read in its Start twin.
    bAlertOn = bAlertOnStart = get("PredictAlertOn", 0) != 0;
    bSoundOff = bSoundOffStart = get("SoundOff", 0) != 0;
    bWtCjRefreshOff = bWtCjRefreshOffStart = get("WtCjRefreshOff", 0) != 0;
    bOptT = bOptTStart = get("Opt_T", 0) != 0;
    v = get("KsxdBar", 0);
    bKsxdBar = bKsxdBarStart = static_cast<BYTE>(v == 1 || v == 2 ? v : 0);
    v = get("持仓剩余天数", 888);
    // The default 888 stands for a missing key and, like any value of 160 or more, gives 30; a
    // negative value is kept.
    nHoldDays = v < 160 ? v : 30;
    nSelTradeWay = nSelTradeWayStart = get("SelTradeWay", 2);
    nBidAsk2WtPrice = nBidAsk2WtPriceStart = get("TaBidAsk2WtPrice", 1);
    CString s;
    strOnekeyHot = ReadIniString("System", "OnekeyHot", &s, tradeIni.c_str()) ? s.c_str() : "123479";
    strOnekeyHotStart = strOnekeyHot;
    nShfeDots = 10;
    ReadIniInt("System", "ShfeShijiaCaojiaDots", &nShfeDots, tradeIni.c_str(), 10);
    if (nShfeDots < 0)
        nShfeDots = 10;
    v = get("NewsFont", 3);
    nNewsFont = nNewsFontStart = v >= 1 && v <= 6 ? v : 3;
    // Kept only when all three numbers parse; otherwise anPeriodFlex keeps what it held.
    if (ReadIniString("Setup", "PeriodFlex", &s, cfg.c_str())) {
        unsigned int a = 0, b = 0, c = 0;
        if (std::sscanf(s.c_str(), "%u%u%u", &a, &b, &c) == 3) {
            anPeriodFlex[0] = static_cast<int>(a);
            anPeriodFlex[1] = static_cast<int>(b);
            anPeriodFlex[2] = static_cast<int>(c);
        }
    }
    std::memcpy(anPeriodFlexStart, anPeriodFlex, sizeof anPeriodFlex);
    nRightQuote = nRightQuoteStart = get("技分右栏行情", 1);
    nOncePassword = nOncePasswordStart = get("OncePassword", 0);
    nToolDraw = nToolDrawStart = static_cast<int>(GetPrivateProfileInt("System", "工具画线", 1, profile));
    nFenShiTuMa = nFenShiTuMaStart = static_cast<int>(GetPrivateProfileInt("System", "FenShiTuMa", 0, profile));
    bIndexBar = get("指数条", 0) != 0;
    fChartGap = static_cast<float>(get("图表间隔", 0));
    bF10HardNewLine = get("F10HardNewLine", 0) != 0;
}

void FrameSettings::WriteBack(const std::string& cfg, const std::string& tradeIni, const std::string& profile)
{
    // A value equal to its read-time copy is not written, so a key absent from the file stays
    // absent unless it was changed.
    auto put = [](const char* section, const char* key, int value, int start, const std::string& file) {
        if (value != start)
            WriteIniString(section, key, std::to_string(value).c_str(), file.c_str());
    };
    // The bools pass as 0 or 1.
    put("Setup", "PredictAlertOn", bAlertOn, bAlertOnStart, cfg);
    put("Setup", "SoundOff", bSoundOff, bSoundOffStart, cfg);
    put("Setup", "WtCjRefreshOff", bWtCjRefreshOff, bWtCjRefreshOffStart, cfg);
    put("Setup", "KsxdBar", bKsxdBar, bKsxdBarStart, cfg);
    put("Setup", "Opt_T", bOptT, bOptTStart, cfg);
    put("System", "工具画线", nToolDraw, nToolDrawStart, profile);
    put("System", "FenShiTuMa", nFenShiTuMa, nFenShiTuMaStart, profile);
    put("Setup", "技分右栏行情", nRightQuote, nRightQuoteStart, cfg);
    put("Setup", "OncePassword", nOncePassword, nOncePasswordStart, cfg);
    put("Setup", "NewsFont", nNewsFont, nNewsFontStart, cfg);
    put("Setup", "SelTradeWay", nSelTradeWay, nSelTradeWayStart, cfg);
    put("Setup", "TaBidAsk2WtPrice", nBidAsk2WtPrice, nBidAsk2WtPriceStart, cfg);
    if (strOnekeyHot != strOnekeyHotStart)
        WriteIniString("System", "OnekeyHot", strOnekeyHot.c_str(), tradeIni.c_str());
    if (std::memcmp(anPeriodFlex, anPeriodFlexStart, sizeof anPeriodFlex) != 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%d %d %d", anPeriodFlex[0], anPeriodFlex[1], anPeriodFlex[2]);
        WriteIniString("Setup", "PeriodFlex", buf, cfg.c_str());
    }
}

// ---- user files

void HeadRecordFile::Load(const std::string& path)
{
    // Starts from a zeroed head and no records, so a missing or short file loads as empty.
    head.assign(nHead, '\0');
    records.clear();
    loaded.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return;
    // The raw bytes are kept even for a file shorter than the head, so Save can tell whether
    // anything changed.
    loaded = bytes;
    if (bytes.size() < nHead)
        return;
    head = bytes.substr(0, nHead);
    // A trailing part shorter than a record is dropped; a zero record size reads no records.
    for (std::size_t off = nHead; nRecord && off + nRecord <= bytes.size(); off += nRecord)
        records.push_back(bytes.substr(off, nRecord));
}

std::string HeadRecordFile::Bytes() const
{
    std::string out = head;
    for (const std::string& r : records)
        out += r;
    return out;
}

bool HeadRecordFile::Save(const std::string& path) const
{
    std::string bytes = Bytes();
    // Nothing is written when the bytes match the file as read. It is also skipped when no file
    // was read and there is only a zero head to write, so an unused file is not created.
    if (bytes == loaded || (loaded.empty() && records.empty() && head.find_first_not_of('\0') == std::string::npos))
        return true;
    return WriteFileAtomic(path, bytes);
}

void GridColInfoFile::Load(const std::string& path)
{
    for (GridColLayout& l : aLayouts)
        l = GridColLayout{};
    loaded.clear();
    std::string bytes;
    // A file of 50 bytes or fewer leaves every layout at its default.
    if (!ReadFileBytes(path, bytes) || bytes.size() <= 50)
        return;
    loaded = bytes;
    std::size_t off = 0;
    for (int k = 0; k < BLOCKS; ++k) {
        // Each block is a magic word, a count n, n column orders and n widths, all 32-bit
        // little-endian. The first bad block stops the read, and the later layouts keep their
        // defaults.
        if (off + 8 > bytes.size() || GetU32(bytes, off) != MAGIC)
            break;
        DWORD n = GetU32(bytes, off + 4);
        // the count comes from the file: bound it by the grid's columns and the bytes left
        if (n > MAX_COLUMNS || off + 8 + 8ull * n > bytes.size())
            break;
        GridColLayout& l = aLayouts[k];
        for (DWORD i = 0; i < n; ++i)
            l.aOrder.push_back(GetU32(bytes, off + 8 + 4 * i));
        for (DWORD i = 0; i < n; ++i)
            l.aWidth.push_back(GetU32(bytes, off + 8 + 4 * (n + i)));
        off += 8 + 8 * n;
    }
}

std::string GridColInfoFile::Bytes() const
{
    std::string out;
    for (const GridColLayout& l : aLayouts) {
        // A layout whose two vectors differ in length is written at the shorter length, and the
        // extra entries are dropped.
        const DWORD n = static_cast<DWORD>(std::min(l.aOrder.size(), l.aWidth.size()));
        std::string b(8 + 8 * n, '\0');
        PutU32(b, 0, MAGIC);
        PutU32(b, 4, n);
        for (DWORD i = 0; i < n; ++i) {
            PutU32(b, 8 + 4 * i, l.aOrder[i]);
            PutU32(b, 8 + 4 * (n + i), l.aWidth[i]);
        }
        out += b;
    }
    return out;
}

bool GridColInfoFile::Save(const std::string& path) const
{
    std::string bytes = Bytes();
    if (bytes == loaded)
        return true;
    // Creates the folder part of the path, up to the last slash or backslash, before writing.
    std::string dir = path.substr(0, path.find_last_of("\\/") + 1);
    if (!dir.empty())
        MakeDirs(dir);
    return WriteFileAtomic(path, bytes);
}

std::array<BYTE, 27> ReadTaBaseCfg(const std::string& path)
{
    std::array<BYTE, 27> a{};
    std::string bytes;
    if (ReadFileBytes(path, bytes))
        std::memcpy(a.data(), bytes.data(), std::min<std::size_t>(27, bytes.size()));
    // A missing or short file leaves the remaining bytes zero; every byte except the one at index
    // 21 is cut to 0 or 1.
    for (int i = 0; i < 27; ++i)
        if (i != 21 && a[static_cast<std::size_t>(i)] > 1)
            a[static_cast<std::size_t>(i)] = 1;
    return a;
}

std::vector<WORD> ReadStationPartners(const std::string& profile) { return ReadStationRelations(profile); }

std::string ExchangeName(const ExchangeEntry& e) { return FieldToUtf8(e.szName, sizeof e.szName); }

std::string GetMarketName(BYTE market)
{
    // The exchange table from the settings is searched before the fixed names below; an unknown
    // market gives an empty string.
    for (const ExchangeEntry& e : FrameTables().aExchange)
        if (e.bNumber == market)
            return ExchangeName(e);
    // the lists the menus open that no settings file names: both exchanges' A shares, each one's indices
    switch (market) {
    case 0x01:
        return "沪深Ａ股";
    case 0x10:
        return "上证指数";
    case 0x20:
        return "深证指数";
    default:
        return "";
    }
}

void ReadFrameStartSettings(PROGRAMPATHS& paths, PageDisplaySettings& display, const std::string& profile,
                            const std::string& dataDir)
{
    paths.strInfoDir = GetPrivateProfileString("System", "ZqzxDir", dataDir + "Info\\", profile);
    display.bZhenzhouContrYyMm = static_cast<BYTE>(GetPrivateProfileInt("System", "ZhenzhouContrYyMm", 0, profile));
    paths.strAdQhHead.clear();
    paths.strAdQhTail.clear();
    // The head and tail texts are read only when Count is non-zero; otherwise both stay empty.
    if (GetPrivateProfileInt("AdQhgs", "Count", 0, profile) != 0) {
        paths.strAdQhHead = GetPrivateProfileString("AdQhgs", "AdHead", "", profile);
        paths.strAdQhTail = GetPrivateProfileString("AdQhgs", "AdTail", "", profile);
    }
}

std::vector<StoreFiles> ProgramStoreFiles(const std::string& home, const std::string& dataDir,
                                          const std::string& qhDataDir, const std::string& infoDir)
{
    std::vector<std::string> data;
    for (const char* ext : {"day", "nmn", "wek", "mnt", "txt"})
        data.push_back(std::string("data/*/*/*.") + ext);
    for (const char* market : {"shase", "sznse"})
        data.push_back(std::string(market) + "/info1/*.HID");
    std::vector<std::string> info = {"Fhkg*.Idx", "Fhkg*.dat"};
    for (const char* market : {"shase", "sznse"})
        for (const char* ext : {"F10", "TXT"})
            info.push_back(std::string(market) + "/Base/*." + ext);
    // the saves written together, as their readers name the files: the drawings, the ex-rights files of
    // each exchange, a stock's information texts
    std::vector<std::vector<std::string>> infoSaves = {{"FhkgSh.Idx", "FhkgSh.dat"}, {"FhkgSz.Idx", "FhkgSz.dat"}};
    for (const char* market : {"shase", "sznse"})
        infoSaves.push_back({std::string(market) + "/Base/*.F10", std::string(market) + "/Base/*.TXT"});
    // The home folder, the two data folders sharing one pattern list, and the info folder; only
    // home and info have files saved together.
    return {{home, {"*", "*/*"}, {{"TechDraw.idx", "TechDraw.dat"}}},
            {dataDir, data, {}},
            {qhDataDir, data, {}},
            {infoDir, info, infoSaves}};
}

std::vector<TabEntry> ReadTabSection(const std::string& section, const std::string& file)
{
    std::vector<TabEntry> tabs;
    for (const std::string& line : GetPrivateProfileSection(section, file)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        TabEntry t;
        // A key that is not a number gives item 0.
        t.dwItem = static_cast<DWORD>(std::strtoul(line.substr(0, eq).c_str(), nullptr, 10));
        t.strText = line.substr(eq + 1);
        // cut on a character boundary
        if (t.strText.size() > TAB_TEXT_MAX) {
            std::size_t n = TAB_TEXT_MAX;
            // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the
            // character at the limit, so a character cut in half is dropped whole. When the limit
            // falls one byte into a three-byte character, n moves back one byte to its lead byte.
            while (n > 0 && (static_cast<unsigned char>(t.strText[n]) & 0xC0) == 0x80)
                --n;
            t.strText.resize(n);
        }
        tabs.push_back(std::move(t));
    }
    return tabs;
}

std::vector<TabEntry> LoadTabs(const std::string& blkAttrFile)
{
    std::vector<TabEntry> tabs = ReadTabSection("VmTab", blkAttrFile);
    // The result is never empty: a file without tabs gives one default entry.
    if (tabs.empty())
        tabs.emplace_back();
    return tabs;
}

bool SaveTabs(const std::vector<TabEntry>& tabs, const std::string& blkAttrFile)
{
    std::vector<std::string> lines;
    for (const TabEntry& t : tabs) {
        std::string text = t.strText;
        // a line break would end the line early
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        lines.push_back(std::to_string(t.dwItem) + "=" + text);
    }
    return WritePrivateProfileSection("VmTab", lines, blkAttrFile) != FALSE;
}

int StoredTabStyle(const std::string& blkAttrFile)
{
    const std::string v = GetPrivateProfileString("System", "Tab", "", blkAttrFile);
    // -1 means no stored style; atoi gives 0 for text that is not a number.
    return v.empty() ? -1 : std::atoi(v.c_str());
}

bool ApplyTabStyle(int style, const std::string& menuCfg, const std::string& blkAttrFile)
{
    // Nothing is done when this style is already stored.
    if (style == StoredTabStyle(blkAttrFile))
        return false;
    // Style 1 takes the TabZq preset and any other style takes the TabQh preset.
    std::vector<TabEntry> preset = ReadTabSection(style == 1 ? "TabZq" : "TabQh", menuCfg);
    if (preset.empty())
        return false;
    // An empty entry is appended after the preset ones.
    preset.emplace_back();
    if (!SaveTabs(preset, blkAttrFile))
        return false;
    // The style is stored only after the tabs are saved, so a failed save leaves the old style and
    // a later call tries again.
    return WritePrivateProfileString("System", "Tab", std::to_string(style), blkAttrFile) != FALSE;
}
