// The option self-close (self-hedge) application: lots, hedge kind and self-close kind of the
// active page's option for the current account; and the list of an account's self-close requests.
#pragma once
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include "trading/SelfClose.h"

#include <functional>
#include <string>
#include <vector>

constexpr UINT IDD_OPTIONSELFHEDGE = 355;
constexpr UINT IDC_SH_ACCOUNT = 1442, IDC_SH_CONTRACT = 1443, IDC_SH_LOTS = 1038, IDC_SH_HEDGE_FIRST = 1357,
               IDC_SH_TYPE_FIRST = 1354;

class COptionSelfHedgeDlg : public CDialog {
public:
    COptionSelfHedgeDlg(const std::string& account, const std::string& contract, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    long m_nLots = 0;
    int m_nHedge = 0; // 0 speculation, 1 hedge, 2 arbitrage, 3 market maker
    int m_nType = 0;  // 0 option self-close, 1 the exercised side's futures, 2 market maker's reserve

private:
    std::string m_strAccount, m_strContract;
};

constexpr UINT IDD_SELFCLOSELIST = 348, IDC_SCL_LIST = 1006;

// The self-close requests of one account, refilled at every query; a double click on a row asks
// the owner to cancel that request (by its index in the session's list).
class CSelfCloseListDlg : public CDialog {
public:
    explicit CSelfCloseListDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override {}
    // The list anew: the title with the investor and the time, one row per record.
    void Fill(const std::string& investor, const std::string& time, const std::vector<SELFCLOSE>& records);
    CListCtrl& List() { return *static_cast<CListCtrl*>(GetDlgItem(IDC_SCL_LIST)); }
    std::function<void(std::size_t index)> m_fnCancel;
};
