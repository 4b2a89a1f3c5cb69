// "关注品种设置": the three securities the status bar quotes, each with a relative-contract choice
// for a relative futures contract and a short name; the frame takes them over on OK.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"

#include <array>
#include <string>

struct STOCKCODE;

// the information flags of a futures contract of the table (bit 1: it has relative months); 0 for
// anything else
BYTE ContractInfoFlags(const STOCKCODE* rec);

struct WatchedProduct {
    std::array<BYTE, 10> abKey{}; // 7-byte key, i16 table index, relative selector
    std::string strShort;         // the short name shown (UTF-8)
};

class CWatchSettingDlg : public CContractEntryDlg {
public:
    // slot: the product whose radio button starts checked (0..2, else 0)
    CWatchSettingDlg(int slot, const std::array<WatchedProduct, 3>& current, CWnd* pParent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // the checked slot takes a security (as a choice of the code-input dialog does)
    void TakeSecurity(const STOCKCODE* rec);
    int CheckedSlot() const;

    std::array<WatchedProduct, 3> m_aProducts;

private:
    void ShowSlot(int k);
    int m_nSlot;
};
