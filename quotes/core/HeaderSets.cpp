/*
 * Keeps the named column-header sets from the settings file's section and each category's chosen
 * set from a second file, and writes every change to the file as well as to memory. Load must run
 * before the set calls and LoadTitles before the title calls, because each stores the path that
 * later writes go to. Indexes below SYSTEM_HEADER_SETS are shielded from Save and Remove but not
 * from Store. Removing a set moves every later index down one, so the same call renumbers both the
 * stored category choices and the in-memory title table.
 */
#include "quotes/core/HeaderSets.h"

#include "platform/core/Profile.h"

#include <cstdlib>

CHeaderSets& HeaderSets()
{
    static CHeaderSets s_sets;
    return s_sets;
}

static const char SECTION[] = "抬头";

std::vector<int> ParseHeaderSet(const std::string& value, int nColumns)
{
    std::vector<int> out;
    std::size_t i = 0;
    while (i < value.size()) {
        // Runs of separators give empty items, which are skipped. For example, "3,,7 x 99" with
        // nColumns 20 gives {3, 7}: "x" stops strtol at its first character, and 99 is not below
        // 20.
        const std::size_t end = value.find_first_of(" ,\t\n", i);
        const std::string item = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? value.size() : end + 1;
        if (item.empty())
            continue;
        char* stop = nullptr;
        const long n = std::strtol(item.c_str(), &stop, 10);
        // A trailing carriage return is accepted, because only '\n' is a separator. Any other
        // leftover character, a negative number or one not below nColumns drops the item.
        if ((*stop != '\0' && *stop != '\r') || n < 0 || n >= nColumns)
            continue;
        out.push_back(static_cast<int>(n));
    }
    return out;
}

std::string JoinHeaderSet(const std::vector<int>& columns)
{
    std::string s;
    for (int c : columns) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(c);
    }
    // An empty list yields one blank rather than an empty string, and ParseHeaderSet reads that
    // blank back as no columns.
    return s.empty() ? " " : s;
}

void CHeaderSets::Load(const std::string& settingsFile)
{
    m_strFile = settingsFile;
    m_aSets.clear();
    for (const std::string& line : GetPrivateProfileSection(SECTION, settingsFile)) {
        const std::size_t eq = line.find('=');
        // Lines with no '=' or with an empty name are ignored, and the value after '=' is kept as
        // raw text.
        if (eq == std::string::npos || eq == 0)
            continue;
        m_aSets.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
}

const HeaderSet* CHeaderSets::At(int i) const
{
    return i >= 0 && i < Count() ? &m_aSets[static_cast<std::size_t>(i)] : nullptr;
}

int CHeaderSets::Find(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_aSets[static_cast<std::size_t>(i)].strName == name)
            return i;
    return -1;
}

bool CHeaderSets::Save(int index, const std::vector<int>& columns)
{
    return index >= SYSTEM_HEADER_SETS && Store(index, columns);
}

bool CHeaderSets::Store(int index, const std::vector<int>& columns)
{
    if (index < 0 || index >= Count())
        return false;
    HeaderSet& s = m_aSets[static_cast<std::size_t>(index)];
    s.strValue = JoinHeaderSet(columns);
    WritePrivateProfileString(SECTION, s.strName, s.strValue, m_strFile);
    return true;
}

int CHeaderSets::SaveAs(const std::string& name, const std::vector<int>& columns)
{
    // Names holding '=', brackets, ';' or line breaks are refused, and so are names already
    // present, so Find always has one match. The new set takes the last index.
    if (name.empty() || name.find_first_of("=[];\r\n") != std::string::npos || Find(name) >= 0)
        return -1;
    m_aSets.push_back({name, JoinHeaderSet(columns)});
    WritePrivateProfileString(SECTION, name, m_aSets.back().strValue, m_strFile);
    return Count() - 1;
}

bool CHeaderSets::Remove(int index)
{
    if (index < SYSTEM_HEADER_SETS || index >= Count())
        return false;
    DeletePrivateProfileKey(SECTION, m_aSets[static_cast<std::size_t>(index)].strName, m_strFile);
    m_aSets.erase(m_aSets.begin() + index);
    // the later sets moved down one place: the categories' choices follow them, and a choice of
    // the deleted set goes (its lists take their default again)
    if (!m_strBlkAttr.empty())
        for (const std::string& line : GetPrivateProfileSection("BlkTitle", m_strBlkAttr)) {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos || eq == 0)
                continue;
            const std::string key = line.substr(0, eq);
            // For example, when set 6 is removed, a category set to 6 loses its key, one set to 7
            // is rewritten as 6, and one set to 5 is left alone. This step runs only when
            // LoadTitles has given a path.
            const int set = std::atoi(line.c_str() + eq + 1);
            if (set == index)
                DeletePrivateProfileKey("BlkTitle", key, m_strBlkAttr);
            else if (set > index)
                WritePrivateProfileString("BlkTitle", key, std::to_string(set - 1), m_strBlkAttr);
        }
    // Entries of the removed set are pruned first, so SetAfterRemoval never yields -1 for an entry
    // that is kept.
    std::erase_if(m_aTitles, [&](const auto& e) { return e.second == index; });
    for (auto& e : m_aTitles)
        e.second = SetAfterRemoval(e.second, index);
    return true;
}

int SetAfterRemoval(int set, int removed)
{
    if (set == removed)
        return -1;
    return set > removed ? set - 1 : set;
}

void CHeaderSets::LoadTitles(const std::string& blkAttrFile)
{
    m_strBlkAttr = blkAttrFile;
    m_aTitles.clear();
    for (const std::string& line : GetPrivateProfileSection("BlkTitle", blkAttrFile)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        // strtoul reads the category from the line start and stops at '='. A value that is not a
        // number becomes set 0 through atoi.
        m_aTitles.emplace_back(static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10)),
                               std::atoi(line.c_str() + eq + 1));
    }
}

int CHeaderSets::TitleOf(DWORD category) const
{
    for (const auto& [c, s] : m_aTitles)
        if (c == category)
            return s;
    return -1;
}

bool CHeaderSets::SetBlockTitle(DWORD category, int set)
{
    // -1 is the "no choice" value that TitleOf returns, so it is accepted here and means deletion.
    if (set < -1 || set >= Count())
        return false;
    const std::string key = std::to_string(category);
    if (set == -1) {
        DeletePrivateProfileKey("BlkTitle", key, m_strBlkAttr);
        std::erase_if(m_aTitles, [&](const auto& e) { return e.first == category; });
        return true;
    }
    WritePrivateProfileString("BlkTitle", key, std::to_string(set), m_strBlkAttr);
    // The first entry for the category is updated in place; a category with no entry gets one
    // appended.
    for (auto& e : m_aTitles)
        if (e.first == category) {
            e.second = set;
            return true;
        }
    m_aTitles.emplace_back(category, set);
    return true;
}
