/*
 * Reads and writes the station list of a profile section under the keys "Name%d", "Address%d" and
 * "Port%d", with the count in "可选站数". The dialog reads a working copy at construction. Its list
 * box and buttons edit only that copy, refilling the list after each change. OnOK hands the copy
 * to SaveStationList and records whether anything was written. ShowCommOptions wraps the modal run
 * and turns that record into its return value.
 */
#include "app/CommOptionsDlg.h"

#include "comm/BvComm.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"

#include <cstdlib>

namespace {

void RegisterCommOptionsTemplate()
{
    if (FindDialogTemplate(IDD_COMM_OPTIONS_DLG))
        return;
    RegisterDialogTemplate(
        IDD_COMM_OPTIONS_DLG,
        DialogTemplate{"通讯设置",
                       WS_POPUP | WS_CAPTION,
                       280,
                       176,
                       {{0, "static", "行情主站:", 0, 10, 6, 80, 10},
                        {IDC_COMM_STATIONS, "list", "", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 10, 18, 160, 104},
                        {0, "static", "名称:", 0, 10, 130, 30, 10},
                        {IDC_COMM_NAME, "edit", "", WS_TABSTOP | ES_AUTOHSCROLL, 42, 128, 128, 12},
                        {0, "static", "地址:", 0, 10, 146, 30, 10},
                        {IDC_COMM_ADDRESS, "edit", "", WS_TABSTOP | ES_AUTOHSCROLL, 42, 144, 72, 12},
                        {0, "static", "端口:", 0, 117, 146, 22, 10},
                        {IDC_COMM_PORT, "edit", "", WS_TABSTOP | ES_NUMBER, 138, 144, 32, 12},
                        {IDC_COMM_ADD, "button", "增加", WS_TABSTOP, 184, 18, 86, 14},
                        {IDC_COMM_CHANGE, "button", "修改", WS_TABSTOP, 184, 38, 86, 14},
                        {IDC_COMM_DELETE, "button", "删除", WS_TABSTOP, 184, 58, 86, 14},
                        {IDOK, "defbutton", "确定", WS_TABSTOP | WS_GROUP, 184, 126, 86, 14},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 184, 144, 86, 14}}});
}

} // namespace

std::vector<StationEntry> ReadStationList(const std::string& profile, const std::string& section)
{
    std::vector<StationEntry> v;
    // BVStationCount gives the number of entries. Missing keys come back as empty strings and port
    // 0.
    const int n = BVStationCount(profile, section);
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        StationEntry e;
        e.strName = GetPrivateProfileString(section, "Name" + k, "", profile);
        e.strAddress = GetPrivateProfileString(section, "Address" + k, "", profile);
        e.nPort = static_cast<int>(GetPrivateProfileInt(section, "Port" + k, 0, profile));
        v.push_back(std::move(e));
    }
    return v;
}

bool SaveStationList(const std::string& profile, const std::string& section, const std::vector<StationEntry>& list)
{
    // The profile is read again, not the dialog's starting copy, so an unchanged list writes
    // nothing and returns false.
    const std::vector<StationEntry> before = ReadStationList(profile, section);
    if (before == list)
        return false;
    // Entries are rewritten from index 0, so the list order becomes the key numbering in the file.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string k = std::to_string(i);
        WritePrivateProfileString(section, "Name" + k, list[i].strName, profile);
        WritePrivateProfileString(section, "Address" + k, list[i].strAddress, profile);
        WritePrivateProfileString(section, "Port" + k, std::to_string(list[i].nPort), profile);
    }
    // the stations past the new end go, so no stale entry comes back when the list grows again
    for (std::size_t i = list.size(); i < before.size(); ++i) {
        // Example: with 5 stations stored and 3 kept, the keys ending in 3 and 4 are deleted.
        const std::string k = std::to_string(i);
        DeletePrivateProfileKey(section, "Name" + k, profile);
        DeletePrivateProfileKey(section, "Address" + k, profile);
        DeletePrivateProfileKey(section, "Port" + k, profile);
    }
    WritePrivateProfileString(section, "可选站数", std::to_string(list.size()), profile);
    // Read through int32_t so a stored -1 stays negative. Example: current 4 with 3 stations left
    // becomes -1, while current 2 stays 2 and now names whichever station holds index 2.
    const int cur = static_cast<int>(static_cast<int32_t>(GetPrivateProfileInt(section, "当前站", -1, profile)));
    if (cur >= static_cast<int>(list.size()))
        WritePrivateProfileString(section, "当前站", "-1", profile);
    return true;
}

CCommOptionsDlg::CCommOptionsDlg(std::string profile, std::string section, CWnd* pParent)
    : CDialog(IDD_COMM_OPTIONS_DLG, pParent), m_strProfile(std::move(profile)), m_strSection(std::move(section))
{
    RegisterCommOptionsTemplate();
    // The working copy is read once, here; the dialog edits it, and only OK writes it back.
    m_aStations = ReadStationList(m_strProfile, m_strSection);
}

BOOL CCommOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The first station is selected when any exist; otherwise there is no selection and the fields
    // stay empty.
    Fill(m_aStations.empty() ? -1 : 0);
    return TRUE;
}

void CCommOptionsDlg::Fill(int select)
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_COMM_STATIONS));
    if (!list)
        return;
    list->ResetContent();
    for (std::size_t i = 0; i < m_aStations.size(); ++i) {
        CString line;
        // Each line is the 1-based number, padded to two places, a tab and the name, such as "
        // 1\t" followed by the name.
        line.Format("%2d\t", static_cast<int>(i) + 1);
        line += m_aStations[i].strName.c_str();
        list->AddString(line);
    }
    // An out-of-range selection leaves none, and ShowSelected then clears the three fields.
    if (select >= 0 && select < list->GetCount())
        list->SetCurSel(select);
    ShowSelected();
}

void CCommOptionsDlg::ShowSelected()
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_COMM_STATIONS));
    const int i = list ? list->GetCurSel() : -1;
    const bool has = i >= 0 && i < static_cast<int>(m_aStations.size());
    SetDlgItemText(IDC_COMM_NAME, has ? m_aStations[static_cast<std::size_t>(i)].strName.c_str() : "");
    SetDlgItemText(IDC_COMM_ADDRESS, has ? m_aStations[static_cast<std::size_t>(i)].strAddress.c_str() : "");
    SetDlgItemText(IDC_COMM_PORT, has ? std::to_string(m_aStations[static_cast<std::size_t>(i)].nPort).c_str() : "");
}

bool CCommOptionsDlg::ReadFields(StationEntry& e)
{
    e.strName = GetDlgItemText(IDC_COMM_NAME).c_str();
    e.strAddress = GetDlgItemText(IDC_COMM_ADDRESS).c_str();
    const std::string port = GetDlgItemText(IDC_COMM_PORT).c_str();
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // The whole port text must parse. "80x" stops strtol at 'x' and is refused, as are 0 and
    // 70000; an empty address is refused too.
    if (e.strAddress.empty() || port.empty() || *end != 0 || p < 1 || p > 65535) {
        MessageBox("请输入主站地址和端口(1-65535)!", "通讯设置", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    e.nPort = static_cast<int>(p);
    // A station without a name takes its address as the name.
    if (e.strName.empty())
        e.strName = e.strAddress;
    return true;
}

BOOL CCommOptionsDlg::OnCommand(WPARAM wParam, LPARAM)
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_COMM_STATIONS));
    // The selection is read before the switch, so Change and Delete act on the row selected when
    // the command arrives.
    const int cur = list ? list->GetCurSel() : -1;
    switch (LOWORD(wParam)) {
    case IDC_COMM_STATIONS:
        if (HIWORD(wParam) == LBN_SELCHANGE)
            ShowSelected();
        return TRUE;
    case IDC_COMM_ADD: {
        StationEntry e;
        // At kMaxStations the add is refused silently, before the fields are read, so no message
        // box appears.
        if (static_cast<int>(m_aStations.size()) >= kMaxStations || !ReadFields(e))
            return TRUE;
        m_aStations.push_back(e);
        Fill(static_cast<int>(m_aStations.size()) - 1);
        return TRUE;
    }
    case IDC_COMM_CHANGE: {
        StationEntry e;
        if (cur < 0 || cur >= static_cast<int>(m_aStations.size()) || !ReadFields(e))
            return TRUE;
        m_aStations[static_cast<std::size_t>(cur)] = e;
        Fill(cur);
        return TRUE;
    }
    case IDC_COMM_DELETE:
        if (cur >= 0 && cur < static_cast<int>(m_aStations.size())) {
            m_aStations.erase(m_aStations.begin() + cur);
            // The selection stays on the same index, or moves back one at the end. Deleting index
            // 2 of 3 selects 1; deleting the only station gives -1 and empty fields.
            Fill(cur < static_cast<int>(m_aStations.size()) ? cur : cur - 1);
        }
        return TRUE;
    default:
        // Other commands return FALSE without being handled here.
        return FALSE;
    }
}

void CCommOptionsDlg::OnOK()
{
    // m_bChanged is set only here, so a cancelled dialog reports no change.
    m_bChanged = SaveStationList(m_strProfile, m_strSection, m_aStations);
    EndDialog(IDOK);
}

int ShowCommOptions(const char* section, DWORD hOwner)
{
    // A null section means "行情主站". The owner arrives as a DWORD and is turned into a window
    // through its HWND.
    CCommOptionsDlg dlg(ProgramPaths().strProfile.c_str(), section ? section : "行情主站",
                        CWnd::FromHandle(static_cast<HWND>(hOwner)));
    // 1 only when the user pressed OK and the save actually wrote something.
    return dlg.DoModal() == IDOK && dlg.Changed() ? 1 : 0;
}
