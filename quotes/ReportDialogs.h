// The report list's small dialogs: the block name, the name of a new header set, and the header
// settings (the columns of each set).
#pragma once
#include "pages/PageServices.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

// "板块名称": refuses names the settings file cannot hold, and names over 8 characters
class CBlockNameDlg : public CDialog {
public:
    explicit CBlockNameDlg(const std::string& initial, CWnd* pParent = nullptr);
    std::string m_strName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// "生成空白默认自选板": a new empty user block under a name asked for; true when one was made
bool NewBlankUserBlock(CWnd* pParent);

// "抬头另存为": a name no set has yet
class CHeaderSaveDlg : public CDialog {
public:
    explicit CHeaderSaveDlg(CWnd* pParent = nullptr);
    std::string m_strName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// "抬头字段设置": every column on the left, the shown set's columns on the right; columns are added,
// removed and moved, sets are chosen, added, deleted and saved; OK gives the shown set
class CTitleFieldDlg : public CDialog, private CServicesOfWindow {
public:
    CTitleFieldDlg(const CPageServices& services, int set, CWnd* pParent = nullptr);
    int m_nSet;
    bool m_bChanged = false;
    // the shown set's columns, in list order
    std::vector<int> SetColumns() const;
    // a chosen column's width and alignment (0 left, 1 centre, 2 right), kept while the dialog is
    // open; the stored set holds the column numbers only
    struct Entry {
        DWORD dwColumn;
        DWORD dwWidth;
        WORD wAlign;
    };
    std::vector<Entry> m_aEntries; // in list order
    int m_nEditing = -1;           // the entry the width edit belongs to
    // the set list's selection moved to item i: the edited width is kept, i's width and alignment shown
    void SelectEntry(int i);
    void SetAlignment(WORD align);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void LoadSet(int set);
    void AddSelected();
    void RemoveSelected();
    void MoveSelected(int by);
    bool SaveShown();
    void AddNewSet();
    void DeleteShown();
    void ChooseSet(int set);

private:
    void Changed(bool on);
};
