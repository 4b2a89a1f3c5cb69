// Financial news without windows: the title record and the store of the newest 5000 titles (kept
// in this process's own memory, seeded from and written back to "news.dat"), the merge of the
// title answers, the searches, the categories of "Newsfl.cfg", the text requests and answers.
#pragma once
#include "market/ServiceAnswers.h"
#include "platform/core/WinTypes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#pragma pack(push, 1)
// the first 101 bytes travel on the wire; the version word is stamped on arrival
struct NEWSTITLE {
    char szText[82]; // GBK, NUL-padded once stored
    DWORD dwTime;
    DWORD dwId;
    BYTE bFlags; // 0x02, 0x04 list colours; 0x18 passed to the viewer
    WORD wType;
    DWORD dwLocator;
    WORD wLocator;
    BYTE abUnused[2];
    WORD wVersion;
};
#pragma pack(pop)
static_assert(sizeof(NEWSTITLE) == 103);

constexpr std::size_t NEWS_WIRE_SIZE = 101;
constexpr int NEWS_MAX_TITLES = 5000;
constexpr int NEWS_LOAD_TITLES = 3000; // loaded from the title file at most
constexpr WORD NEWS_FILL_ASK = 0x6A02;
constexpr int NEWS_PAGE_ROWS = 2000; // a news page lists at most so many titles

// Searches ids in [lo, hi] of ascending records: the index, -1 (empty range or bad input),
// -2 (below the first), -3 (above the last). Interpolates the first probe, then halves.
int SearchNewsTitles(const NEWSTITLE* base, DWORD id, int lo, int hi);

// The wire records of a title answer as stored: blanks at the end of the text become NULs, the
// text is descrambled, the version word stamped.
void AppendNewsTitles(NEWSTITLE* dest, const BYTE* records, int n, WORD version);

// A title answer (0x0A01/0x0A02) whose count and records lie inside the packet; false with the
// reason otherwise (nothing taken).
bool ParseNewsTitles(const BYTE* p, std::size_t len, WORD version, std::vector<NEWSTITLE>& out, std::string* why);

// A text answer (0x0A04/0x6A08) of the title: 1 <= length <= what arrived; descrambled piece by
// piece and ended at its last byte. False with the reason otherwise.
bool ParseNewsText(const BYTE* p, std::size_t len, const NEWSTITLE& title, std::string& gbk, std::string* why);

// "%m-%d %H:%M" immediately followed by the title text, at most 92 bytes (GBK, a double-byte
// character kept whole)
std::string NewsCaption(const NEWSTITLE& t);
// the title text (UTF-8)
std::string NewsTitleText(const NEWSTITLE& t);

// the 19-byte text request: 0x0A04 with the locators when the title came in this connection's
// version, else 0x6A08 with the id and the type
std::array<BYTE, 19> BuildNewsTextRequest(const NEWSTITLE& t, WORD currentVersion, WORD serial);
// the 26-byte title supplement request of a category between two yymmddhh times
std::array<BYTE, 26> BuildNewsFillRequest(WORD category, DWORD start, DWORD end);
// (now - start) within -2..600000 and (now - end) within -23..600000, all yymmddhh
bool NewsFillTimesValid(DWORD now, DWORD start, DWORD end);
// a time as yymmddhh
DWORD NewsHourStamp(std::time_t t);

class CNewsStore {
public:
    CNewsStore() { m_a.reserve(NEWS_MAX_TITLES); }

    // What loading the title file found: the records kept, and what was refused of it.
    struct LoadReport {
        int nKept = 0;
        int nRefused = 0;   // records with a zero or out-of-order id
        bool bTorn = false; // bytes behind the last whole record
        bool bMissing = false;
        std::string Message() const;
    };
    // the last 3000 whole records of the file (the file base then points at the first of them);
    // ids that are zero or not above the one before are refused
    LoadReport Load(const std::string& path);
    // writes the records held behind the file's first base bytes, as a new file put in place
    bool Save(const std::string& path) const;

    int Count() const { return static_cast<int>(m_a.size()); }
    const NEWSTITLE& At(int i) const { return m_a[static_cast<std::size_t>(i)]; }
    const NEWSTITLE* Data() const { return m_a.data(); }
    DWORD FileBase() const { return m_dwFileBase; }
    DWORD FirstId() const { return m_a.empty() ? 0 : m_a.front().dwId; }
    DWORD LastId() const { return m_a.empty() ? 0 : m_a.back().dwId; }
    // the index of a title, or -1
    int Find(DWORD id) const;
    void Clear()
    {
        m_a.clear();
        m_dwFileBase = 0;
    }

    // What a merge did: the oldest titles dropped (ids up to dwDroppedUpTo), and a refused part.
    struct MergeResult {
        bool bError = false;   // the answer's ids do not ascend: the rest of it was dropped
        bool bIgnored = false; // older than everything held with no room for it
        int nDropped = 0;
        DWORD dwDroppedFrom = 0, dwDroppedUpTo = 0;
        int nTaken = 0;
    };
    // stored records of one answer (ascending ids), merged: replaced, inserted or appended; the
    // oldest dropped beyond 5000
    MergeResult Merge(const std::vector<NEWSTITLE>& recs);

private:
    std::vector<NEWSTITLE> m_a; // ascending ids, oldest first
    DWORD m_dwFileBase = 0;
};

// The news categories of "Newsfl.cfg" and the menu they build.
struct NewsMenuEntry {
    std::string strName;     // UTF-8
    bool bSeparator = false; // a separator goes before it
    bool bSubmenu = false;
    int nParent = -1;   // the submenu entry it lies in, -1 at the top
    int nCategory = -1; // 1-based category; -1 for a submenu
};
class CNewsCategories {
public:
    // false when the file cannot be read
    bool Load(const std::string& path);
    bool Parse(const std::string& text);
    int Count() const { return static_cast<int>(m_aLists.size()); }
    // category 0: every type; beyond the list: none
    bool IsNewsTypeInCategory(WORD type, int category) const;
    const std::vector<NewsMenuEntry>& Menu() const { return m_aMenu; }
    // "全部财经信息", the item's text, or the submenu's name, "-" and the item's text
    std::string Title(int category) const;
    // the menu item's own text
    std::string ItemText(int category) const;

private:
    std::vector<std::vector<WORD>> m_aLists;
    std::vector<NewsMenuEntry> m_aMenu;
};

// What the news pages hear of the store: titles merged (the answer's records, in order), the
// oldest dropped, the cared category changed.
class INewsListener {
public:
    virtual ~INewsListener() = default;
    virtual void OnNewsTitles(const std::vector<NEWSTITLE>& recs, const CNewsStore::MergeResult& r) = 0;
    virtual void OnNewsCareChanged() {}
};

// The program's one store and categories (the frame fills them; pages and the viewer read them).
struct NewsState {
    std::vector<INewsListener*> aListeners; // the open news pages, in the order they opened
    void AddListener(INewsListener* l) { aListeners.push_back(l); }
    void RemoveListener(INewsListener* l)
    {
        aListeners.erase(std::remove(aListeners.begin(), aListeners.end(), l), aListeners.end());
    }
    CNewsStore store;
    CNewsCategories categories;
    int nCaredCategory = 0;
    int nCaredRead = 0;       // as the settings file held it: written back only when changed
    NEWSTITLE current{};      // the title whose text was asked last
    std::string strCaption;   // its caption (GBK)
    DWORD dwFirstPushId = 0;  // first title of the first push since start
    DWORD dwLastPushId = 0;   // last title of the latest push
    DWORD dwLatestNewsId = 0; // the frame's latest news
    std::time_t tmLatestNews = 0;
    std::string strLatestNews; // its title (UTF-8)
    BYTE bNewsState = 0;
};
NewsState& NewsData();
