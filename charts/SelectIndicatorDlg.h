// The indicator chooser of a chart region: the formulas of the store and the built-in MIKE levels,
// each with its description; the chosen name replaces the region's indicator.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class CFormulaStore;

class CSelectIndicatorDlg : public CDialog {
public:
    CSelectIndicatorDlg(const CFormulaStore* store, CWnd* parent = nullptr);
    void OnOK() override;
    // the names offered, in the list's order
    const std::vector<std::string>& Names() const { return m_aNames; }
    // selects the row of name; false when it is not offered
    bool Select(const std::string& name);
    std::string m_strChosen;

    BOOL OnInitDialog() override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    std::vector<std::string> m_aNames, m_aDescs;
};
