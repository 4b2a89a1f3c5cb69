// The option self-close (self-hedge) application: lots, hedge kind and self-close kind of the
// active page's option for the current account.
#pragma once
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>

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
