// The option self-close (self-hedge) application: lots, hedge kind and self-close kind of the
// active page's option for the current account; and the list of an account's self-close requests.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include "trading/SelfClose.h"

#include <functional>
#include <string>
#include <vector>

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
    CListCtrl& List() { return *static_cast<CListCtrl*>(GetDlgItem(IDC_LISTPICK_LIST)); }
    std::function<void(std::size_t index)> m_fnCancel;
};
