// The price-alert windows: the alert list "条件预警" (made hidden with the frame, shown by a new
// row), the settings dialog "预警设置" over a private copy of the list, and the price dialog
// "修改预警价位" of one entry.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"
#include "quotes/core/PriceAlerts.h"

#include <string>
#include <vector>

struct STOCKCODE;

class CAlertListDlg : public CDialog {
public:
    explicit CAlertListDlg(CWnd* pOwner);
    BOOL CreateHidden();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // appends a row (shows the window first when hidden) and asks the owner for one beep
    void AddAlertRow(const AlertRow& row);
    int RowCount() const;

private:
    CWnd* m_pOwnerWnd;
};

class CPriceAlertDlg : public CDialog {
public:
    CPriceAlertDlg(PriceAlertRec& rec, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    bool m_bChanged = false;

private:
    PriceAlertRec& m_rec;
    int32_t m_nDivisor = 1;
};

class CAlertSetDlg : public CContractEntryDlg {
public:
    // opened for a security (null: none)
    CAlertSetDlg(const STOCKCODE* pOpenFor, CWnd* pParent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // the private list the dialog edits, and for each record the live record it was copied from
    // (-1: added here)
    std::vector<PriceAlertRec> m_aList;
    std::vector<int> m_aOrigin;
    // appends a security (as a choice of the code-input dialog does)
    void AddSecurity(const STOCKCODE* rec);
    void EditSelectedPrices();
    void DeleteSelected();
    void ClearList();
    // "确认" with the alert switch's state: the frame's answer to a changed list
    bool (*m_pfnAlertOn)() = nullptr;

private:
    void FillRow(int i);
    const STOCKCODE* m_pOpenFor;
};
