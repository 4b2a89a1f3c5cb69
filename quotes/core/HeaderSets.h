// Column-header sets: named lists of column numbers in the settings file's [抬头] section (the
// first five are the system's), and the per-category choice in "BlkAttr.cfg" [BlkTitle] with its
// in-memory table.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

constexpr int SYSTEM_HEADER_SETS = 5;

struct HeaderSet {
    std::string strName;
    std::string strValue; // column numbers separated by blanks
};

// Splits a set's value at " ,\t\n" into the column numbers below nColumns.
std::vector<int> ParseHeaderSet(const std::string& value, int nColumns);
std::string JoinHeaderSet(const std::vector<int>& columns);

// A set's index after set `removed` was deleted: -1 for that set itself.
int SetAfterRemoval(int set, int removed);

class CHeaderSets {
public:
    void Load(const std::string& settingsFile);
    int Count() const { return static_cast<int>(m_aSets.size()); }
    const HeaderSet* At(int i) const;
    int Find(const std::string& name) const;
    // writes the set's columns; false for a system set or an index outside the sets
    bool Save(int index, const std::vector<int>& columns);
    // the settings dialog's save: any set, the system ones too
    bool Store(int index, const std::vector<int>& columns);
    // a new named set with the columns; -1 when the name is empty or taken
    int SaveAs(const std::string& name, const std::vector<int>& columns);
    // deletes a user set; the stored category choices are renumbered (those of this set dropped)
    bool Remove(int index);

    // the [BlkTitle] choice of a category: -1 none
    void LoadTitles(const std::string& blkAttrFile);
    int TitleOf(DWORD category) const;
    // set -1 removes the stored choice, from the file and from memory; false for a set outside -1..Count-1
    bool SetBlockTitle(DWORD category, int set);
    std::size_t TitleEntries() const { return m_aTitles.size(); }

private:
    std::string m_strFile, m_strBlkAttr;
    std::vector<HeaderSet> m_aSets;
    std::vector<std::pair<DWORD, int>> m_aTitles;
};

// the program's header sets (GUI thread)
CHeaderSets& HeaderSets();
