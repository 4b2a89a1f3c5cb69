// The market-data link's own options dialog ("通讯设置"): the station list of a profile section
// (name, address and port of each station), edited in place and written back on OK. The link shows
// it through BVSetCommOptions, from the login dialog and from the frame's menu.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

struct StationEntry {
    std::string strName, strAddress;
    int nPort = 0;
    bool operator==(const StationEntry&) const = default;
};

// the stations of [section] ("可选站数", "Name%d", "Address%d", "Port%d")
std::vector<StationEntry> ReadStationList(const std::string& profile, const std::string& section);
// writes the list when it differs from what the profile holds; the current station ("当前站") is
// kept when it still exists, else cleared; true when something was written
bool SaveStationList(const std::string& profile, const std::string& section, const std::vector<StationEntry>& list);

class CCommOptionsDlg : public CDialog {
public:
    CCommOptionsDlg(std::string profile, std::string section, CWnd* pParent = nullptr);

    const std::vector<StationEntry>& Stations() const { return m_aStations; }
    // what OK saved: true when the station list changed
    bool Changed() const { return m_bChanged; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Fill(int select);
    void ShowSelected();
    bool ReadFields(StationEntry& e);

    std::string m_strProfile, m_strSection;
    std::vector<StationEntry> m_aStations;
    bool m_bChanged = false;
};

// the dialog behind BVSetCommOptions: non-zero when the station list changed
int ShowCommOptions(const char* section, DWORD hOwner);
