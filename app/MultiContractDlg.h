// "多合约分析(套利分析)": edits the current arbitrage setting (contracts A and B, two auxiliary ones,
// spread or ratio, coefficients, period) and lists the saved settings; OK makes the frame open the
// arbitrage page on it.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"

#include <string>
#include <vector>

struct STOCKCODE;

class CMultiContractDlg : public CContractEntryDlg {
public:
    // saved: the saved settings (records of kCompSettingSize bytes), kept by the caller
    CMultiContractDlg(std::vector<std::string>* saved, CWnd* pParent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // the checked slot takes a security (as a choice of the code-input dialog does)
    void TakeSecurity(const STOCKCODE* rec);
    // the saved setting of a row becomes the current one
    void TakeSaved(int row);
    void DeleteSaved();
    int CheckedSlot() const;
    // the setting shown again in the controls
    void ShowSetting();

private:
    void ShowSlot(int k);
    void FillSavedList();
    std::vector<std::string>* m_pSaved;
};
