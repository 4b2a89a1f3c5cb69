/*
 * Keeps and parses the financial news titles and texts. Title and text answers are checked against
 * their packet length, descrambled and stored as 103-byte records. CNewsStore holds up to 5000 of
 * them in ascending id order; every search relies on that order. Load seeds the store from the
 * title file, Merge folds in answers, and Save writes the records back behind the file prefix they
 * were loaded past. CNewsCategories turns the category file into menu entries and type lists, and
 * the request builders lay out the fixed-size queries. One static NewsState shared by the frame
 * and the pages holds the store and categories.
 */
#include "pages/core/NewsStore.h"

#include "comm/BvWire.h"
#include "comm/NewsScrambler.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstring>
#include <sstream>

NewsState& NewsData()
{
    // The function-local static creates the state once on first use, and every caller shares it.
    static NewsState s_news;
    return s_news;
}

int SearchNewsTitles(const NEWSTITLE* base, DWORD id, int lo, int hi)
{
    // Both base[lo] and base[hi] are read, so hi must index a record. An empty range (hi below lo,
    // as when the store is empty) returns -1 without reading.
    if (!base || lo < 0 || hi < lo)
        return -1;
    const DWORD f = base[lo].dwId, l = base[hi].dwId;
    if (id < f)
        return -2;
    if (id > l)
        return -3;
    if (id == f)
        return lo;
    if (id == l)
        return hi;
    // the first probe where the id should lie if ids were spread evenly, kept off the middle's edges
    double p = static_cast<double>(l - id) / static_cast<double>(l - f);
    if (p < 0.4)
        p += 0.03;
    else if (p > 0.6)
        p -= 0.03;
    int probe = hi - static_cast<int>((hi - lo) * p);
    if (probe >= hi)
        probe = hi - 1;
    if (probe <= lo)
        probe = lo + 1;
    if (probe > lo && probe < hi) {
        const DWORD v = base[probe].dwId;
        if (v == id)
            return probe;
        if (v < id)
            lo = probe;
        else
            hi = probe;
    }
    // ids at lo and hi bound the id from outside
    while (hi - lo > 1) {
        const int m = lo + (hi - lo) / 2;
        const DWORD v = base[m].dwId;
        if (v == id)
            return m;
        if (v < id)
            lo = m;
        else
            hi = m;
    }
    // The range narrowed to two neighbours without a match: the id lies between the two records
    // but is not held.
    return -1;
}

void AppendNewsTitles(NEWSTITLE* dest, const BYTE* records, int n, WORD version)
{
    for (int i = 0; i < n; ++i) {
        NEWSTITLE& t = dest[i];
        // Zeroing first leaves bytes 101 and up clear, including the version word, before only the
        // wire bytes are copied over.
        std::memset(&t, 0, sizeof t);
        std::memcpy(&t, records + static_cast<std::size_t>(i) * NEWS_WIRE_SIZE, NEWS_WIRE_SIZE);
        int end = static_cast<int>(sizeof t.szText);
        while (end > 0 && (t.szText[end - 1] == ' ' || t.szText[end - 1] == '\0'))
            t.szText[--end] = '\0';
        // the text is bounded by its field: a title filling all 82 bytes has no NUL of its own
        DescrambleNewsText(t.szText, static_cast<long>(t.dwId), static_cast<long>(t.wType), 0, end);
        t.wVersion = version;
    }
}

bool ParseNewsTitles(const BYTE* p, std::size_t len, WORD version, std::vector<NEWSTITLE>& out, std::string* why)
{
    auto fail = [&](const char* s) {
        if (why)
            *why = s;
        return false;
    };
    if (!p || len < 14)
        return fail("title answer shorter than its head");
    const DWORD n = bvwire::GetU32(p + 10);
    // The count is checked by division, so a huge count cannot overflow the multiplication. For
    // example, a 216-byte answer leaves 202 bytes, which allows at most 2 records.
    if (n > (len - 14) / NEWS_WIRE_SIZE)
        return fail("title count beyond the answer");
    out.resize(n);
    if (n)
        AppendNewsTitles(out.data(), p + 14, static_cast<int>(n), version);
    return true;
}

bool ParseNewsText(const BYTE* p, std::size_t len, const NEWSTITLE& title, std::string& gbk, std::string* why)
{
    auto fail = [&](const char* s) {
        if (why)
            *why = s;
        return false;
    };
    if (!p || len < 12)
        return fail("text answer shorter than its head");
    // The length is read as signed, so values from 0x8000 up turn negative and fail the check.
    const int n = static_cast<SHORT>(bvwire::GetU16(p + 10));
    if (n < 1 || static_cast<std::size_t>(n) > len - 12)
        return fail("text length outside the answer");
    std::string s(reinterpret_cast<const char*>(p + 12), static_cast<std::size_t>(n));
    DescrambleNewsPieces(s.data(), s.size(), static_cast<long>(title.dwId), static_cast<long>(title.wType));
    // The last byte is overwritten with NUL and the text is cut at its first NUL, so the result
    // never holds an embedded NUL.
    s.back() = '\0';
    s.resize(strnlen(s.data(), s.size()));
    gbk = std::move(s);
    return true;
}

std::string NewsCaption(const NEWSTITLE& t)
{
    char stamp[32] = {};
    const std::time_t tt = static_cast<std::time_t>(t.dwTime);
    std::tm tmv{};
    localtime_r(&tt, &tmv);
    std::strftime(stamp, sizeof stamp, "%m-%d %H:%M", &tmv);
    std::string c = stamp;
    c.append(t.szText, strnlen(t.szText, sizeof t.szText));
    if (c.size() <= 92)
        return c;
    // cut at 92 bytes without splitting a double-byte character
    std::size_t i = 0;
    while (i < 92) {
        const std::size_t step = static_cast<unsigned char>(c[i]) >= 0x81 ? 2 : 1;
        // A lead byte at 91 would need bytes 91 and 92, so the cut stays at 91. A lead byte at 90
        // fits and the cut is at 92.
        if (i + step > 92)
            break;
        i += step;
    }
    c.resize(i);
    return c;
}

std::string NewsTitleText(const NEWSTITLE& t)
{
    return GbkToUtf8(std::string_view(t.szText, strnlen(t.szText, sizeof t.szText)));
}

std::array<BYTE, 19> BuildNewsTextRequest(const NEWSTITLE& t, WORD currentVersion, WORD serial)
{
    std::array<BYTE, 19> r{};
    // Titles stamped with the current version are asked for by locator; older titles are asked for
    // by id and type under the other command.
    const bool same = t.wVersion == currentVersion;
    bvwire::PutU16(&r[0], same ? NEWS_TEXT : NEWS_TEXT_OLD);
    bvwire::PutU16(&r[8], serial);
    bvwire::PutU16(&r[10], 1);
    bvwire::PutU32(&r[13], same ? t.dwLocator : t.dwId);
    bvwire::PutU16(&r[17], same ? t.wLocator : t.wType);
    return r;
}

std::array<BYTE, 26> BuildNewsFillRequest(WORD category, DWORD start, DWORD end)
{
    std::array<BYTE, 26> r{};
    bvwire::PutU16(&r[0], NEWS_FILL_ASK);
    bvwire::PutU16(&r[8], 0);
    bvwire::PutU16(&r[10], 2);
    bvwire::PutU16(&r[13], category);
    bvwire::PutU32(&r[15], start);
    bvwire::PutU32(&r[22], end);
    return r;
}

bool NewsFillTimesValid(DWORD now, DWORD start, DWORD end)
{
    const long long ds = static_cast<long long>(now) - start, de = static_cast<long long>(now) - end;
    // The differences are taken between yymmddhh numbers, not between counts of hours. For
    // example, now 24031512 and start 24031510 give 2.
    return ds >= -2 && ds <= 600000 && de >= -23 && de <= 600000;
}

DWORD NewsHourStamp(std::time_t t)
{
    std::tm tmv{};
    localtime_r(&t, &tmv);
    // For example, 12:xx on 15 March 2024 gives 24031512.
    return static_cast<DWORD>((tmv.tm_year % 100) * 1000000 + (tmv.tm_mon + 1) * 10000 + tmv.tm_mday * 100 +
                              tmv.tm_hour);
}

std::string CNewsStore::LoadReport::Message() const
{
    // A clean load, including a missing file, gives an empty message.
    if (!bTorn && nRefused == 0)
        return {};
    std::ostringstream s;
    s << "财经信息标题文件已损坏:";
    if (bTorn)
        s << " 末尾有不完整的记录;";
    if (nRefused)
        s << " " << nRefused << " 条标题编号错误;";
    s << " 已略去, 保留 " << nKept << " 条。";
    return s.str();
}

CNewsStore::LoadReport CNewsStore::Load(const std::string& path)
{
    LoadReport r;
    Clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        r.bMissing = true;
        return r;
    }
    // A partial record at the end is not read and only marks the load as torn.
    const std::size_t whole = bytes.size() / sizeof(NEWSTITLE);
    r.bTorn = whole * sizeof(NEWSTITLE) != bytes.size();
    std::size_t first = 0;
    if (whole > static_cast<std::size_t>(NEWS_LOAD_TITLES)) {
        first = whole - NEWS_LOAD_TITLES;
        // The byte offset of the first kept record is remembered so that Save keeps the older
        // bytes in front of it.
        m_dwFileBase = static_cast<DWORD>(first * sizeof(NEWSTITLE));
    }
    for (std::size_t i = first; i < whole; ++i) {
        NEWSTITLE t;
        std::memcpy(&t, bytes.data() + i * sizeof(NEWSTITLE), sizeof t);
        // ids must ascend for every search over the store; a record breaking that is refused
        if (t.dwId == 0 || (!m_a.empty() && t.dwId <= m_a.back().dwId)) {
            ++r.nRefused;
            continue;
        }
        m_a.push_back(t);
    }
    r.nKept = Count();
    return r;
}

bool CNewsStore::Save(const std::string& path) const
{
    std::string out;
    if (m_dwFileBase) {
        std::string old;
        // If the old file is unreadable or now shorter than the base, no prefix is copied and only
        // the held records are written.
        if (ReadFileBytes(path, old) && old.size() >= m_dwFileBase)
            out.assign(old, 0, m_dwFileBase);
    }
    out.append(reinterpret_cast<const char*>(m_a.data()), m_a.size() * sizeof(NEWSTITLE));
    return WriteFileAtomic(path, out);
}

int CNewsStore::Find(DWORD id) const
{
    const int r = SearchNewsTitles(m_a.data(), id, 0, Count() - 1);
    if (r >= 0)
        return r;
    // When the search misses, the records are scanned from the newest back; an id of 0 never
    // matches.
    for (int i = Count() - 1; i >= 0; --i)
        if (id != 0 && m_a[static_cast<std::size_t>(i)].dwId == id)
            return i;
    return -1;
}

CNewsStore::MergeResult CNewsStore::Merge(const std::vector<NEWSTITLE>& recs)
{
    MergeResult r;
    // the ascending part of the answer is taken; the rest is refused as the store's order needs
    std::size_t n = 0;
    while (n < recs.size() && recs[n].dwId != 0 && (n == 0 || recs[n].dwId > recs[n - 1].dwId))
        ++n;
    r.bError = n < recs.size();
    if (n == 0)
        return r;
    const DWORD firstBefore = FirstId();
    const bool wasEmpty = m_a.empty();
    // The check compares only the answer's newest id with the store's oldest. An answer lying
    // wholly below the store is refused when the store plus the answer would reach 5000.
    if (!wasEmpty && recs[n - 1].dwId < FirstId() && Count() + static_cast<int>(n) >= NEWS_MAX_TITLES) {
        r.bIgnored = true; // older than the store and no room below it
        return r;
    }
    // one pass over both ascending runs: an equal id is replaced by the new record
    std::vector<NEWSTITLE> merged;
    merged.reserve(m_a.size() + n);
    std::size_t i = 0, j = 0;
    while (i < m_a.size() || j < n) {
        if (j >= n || (i < m_a.size() && m_a[i].dwId < recs[j].dwId)) {
            merged.push_back(m_a[i++]);
        } else {
            if (i < m_a.size() && m_a[i].dwId == recs[j].dwId)
                ++i;
            merged.push_back(recs[j++]);
        }
    }
    r.nTaken = static_cast<int>(n);
    // The oldest records go first when the total passes 5000. The base is cleared because the file
    // prefix no longer lines up with the held records, so Save then writes the held records alone.
    if (merged.size() > static_cast<std::size_t>(NEWS_MAX_TITLES)) {
        const std::size_t drop = merged.size() - NEWS_MAX_TITLES;
        merged.erase(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(drop));
        m_dwFileBase = 0;
        // For example, a store holding ids 1 to 5000 that merges 5001 to 5010 drops ids 1 to 10.
        // It reports dwDroppedFrom 1, dwDroppedUpTo 10 and nDropped 10.
        if (!wasEmpty && merged.front().dwId > firstBefore) {
            r.dwDroppedFrom = firstBefore;
            r.dwDroppedUpTo = merged.front().dwId - 1;
            for (const NEWSTITLE& t : m_a)
                r.nDropped += t.dwId < merged.front().dwId ? 1 : 0;
        }
    }
    if (wasEmpty)
        m_dwFileBase = 0;
    m_a.swap(merged);
    return r;
}

bool CNewsCategories::Load(const std::string& path)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    // File text that is already valid UTF-8 is parsed as is; anything else is taken as GBK and
    // converted.
    return Parse(IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes));
}

bool CNewsCategories::Parse(const std::string& text)
{
    m_aLists.clear();
    m_aMenu.clear();
    int openSub = -1;
    std::istringstream in(text);
    std::string line;
    auto types = [](const std::string& rest) {
        std::vector<WORD> v;
        std::string num;
        // The added blank closes a trailing number. Runs longer than five digits or above 65535
        // are skipped. For example, "12,340 x70000" yields 12 and 340.
        for (char ch : rest + " ") {
            if (ch >= '0' && ch <= '9') {
                num.push_back(ch);
            } else if (!num.empty()) {
                if (num.size() <= 5 && std::stoul(num) <= 0xFFFF)
                    v.push_back(static_cast<WORD>(std::stoul(num)));
                num.clear();
            }
        }
        return v;
    };
    while (std::getline(in, line)) {
        if (line.size() > 200)
            line.resize(200);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        NewsMenuEntry e;
        std::string body = line;
        bool menuLine = false;
        // A '#' marks a top-level menu line, and "#-" also puts a separator before it. Lines
        // without '#' become items of the submenu opened last, or top-level items if none is open.
        if (body[0] == '#') {
            menuLine = true;
            body.erase(0, 1);
            if (!body.empty() && body[0] == '-') {
                e.bSeparator = true;
                body.erase(0, 1);
            }
        }
        const std::size_t blank = body.find_first_of(" \t,");
        e.strName = body.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : body.substr(blank + 1);
        if (e.strName.empty())
            continue;
        // A menu line whose rest starts with '*' opens a submenu. It gets no type list and no
        // category number.
        if (menuLine && !rest.empty() && rest[0] == '*') {
            e.bSubmenu = true;
            m_aMenu.push_back(e);
            openSub = static_cast<int>(m_aMenu.size()) - 1;
            continue;
        }
        if (menuLine)
            openSub = -1;
        e.nParent = menuLine ? -1 : openSub;
        m_aLists.push_back(types(rest));
        // Categories are numbered from 1 in the order their lines appear, matching m_aLists index
        // + 1.
        e.nCategory = static_cast<int>(m_aLists.size());
        m_aMenu.push_back(e);
    }
    return true;
}

bool CNewsCategories::IsNewsTypeInCategory(WORD type, int category) const
{
    if (category == 0)
        return true;
    if (category < 0 || category > Count())
        return false;
    const auto& l = m_aLists[static_cast<std::size_t>(category - 1)];
    return std::find(l.begin(), l.end(), type) != l.end();
}

std::string CNewsCategories::ItemText(int category) const
{
    for (const NewsMenuEntry& e : m_aMenu)
        if (e.nCategory == category && category > 0)
            return e.strName;
    return {};
}

std::string CNewsCategories::Title(int category) const
{
    if (category == 0)
        return "全部财经信息";
    for (const NewsMenuEntry& e : m_aMenu)
        if (e.nCategory == category && category > 0)
            return e.nParent >= 0 ? m_aMenu[static_cast<std::size_t>(e.nParent)].strName + "-" + e.strName : e.strName;
    return {};
}
