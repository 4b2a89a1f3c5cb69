// The selection list the trading side opens (template 213 "请选择"): lines from the caller, an
// optional caption; the first line shown chosen comes from a process-wide index that OK writes back.
#pragma once
#include "pages/core/DialogChoices.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

// OK gives the chosen line's position in m_nSelected (-1 with no line chosen) and the shared index.
class CSelectListDlg : public CDialog {
public:
    CSelectListDlg(const std::string& title, const std::vector<std::string>& items, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int m_nSelected = -1;

private:
    std::string m_strTitle;
    std::vector<std::string> m_items;
};
