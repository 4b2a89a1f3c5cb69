// The directory picker (" 浏 览 目 录"): a list of the drives and of the folders of the current path,
// which a double click enters (the parent entry goes up, a drive goes to its root); OK returns the path.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CBrowseDirDlg : public CDialog {
public:
    explicit CBrowseDirDlg(std::string start = {}, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    // the current path, ending with a separator
    const std::string& Path() const { return m_strPath; }
    // enters the list's line i as a double click does
    void Choose(int i);

private:
    void Fill();
    std::string m_strPath;
};
