// "板块设定": the block editor. A combo of the user's blocks, the chosen block's members (securities
// picked with the keyboard wizard, which docks beside the window), relative marks for futures
// varieties, and the buttons that create, empty, delete and save blocks. Saved blocks are written
// through a new file and a rename; lists showing the block read it again.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"

#include <string>
#include <utility>
#include <vector>

class CBlockSetDlg : public CContractEntryDlg {
public:
    explicit CBlockSetDlg(CWnd* pParent);

    struct Member {
        DWORD dwHandle;
        BYTE bMark;
    };

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL IsContractEditFocused() override;
    void OnCancel() override;
    void OnOK() override { OnCancel(); }

    void LoadBlock(int i);
    void ChooseBlock(int i);
    // the wizard's choice (ID_WIZARD_CHOICE)
    void AddChosen(DWORD handle);
    void RemoveSelected();
    void SelectMember(int i);
    void OnMarkEdited();
    void ClearBlock();
    void CreateBlock();
    bool SaveBlock();
    void DeleteBlock();
    // false when the user cancelled
    bool AskSaveChanges(bool withCancel);

    std::string MemberText(const Member& m) const;
    bool IsRelativeMember(const Member& m) const;

    std::vector<std::pair<std::string, int>> m_aBlocks; // the combo: name, number
    std::vector<Member> m_aMembers;                     // the member list, in list order
    int m_nCur = -1;
    bool m_bChanged = false;
    std::string m_strDir; // folder of the block files

private:
    void Changed(bool on);
    void ShowFirstBlock();
    void RefillMembers(int select);
    bool m_bSettingMark = false;
};

// the frame's maker of the window (set by the executable's assembly)
CDialog* CreateBlockSetDlg(CWnd* pFrame);
