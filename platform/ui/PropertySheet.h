// A modal sheet of pages under tabs with OK and Cancel, over the dialog layer: each page is a
// caption-less child dialog of its own template, made when its tab is first chosen. OK asks the
// shown page to let go (its data exchange must pass), then every page made takes OnOK; Cancel
// gives every page made OnCancel.
#pragma once
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class CTabCtrl;

class CPropertyPage : public CDialog {
public:
    CPropertyPage(UINT nIDTemplate, const std::string& caption) : CDialog(nIDTemplate), m_strCaption(caption) {}
    const std::string& Caption() const { return m_strCaption; }
    bool IsMade() const { return m_bMade; }
    // the page is shown; false keeps the tab where it was
    virtual BOOL OnSetActive() { return TRUE; }
    // the page is left (another tab or OK): false keeps it shown; the default exchanges its data
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }
    // the sheet's OK and Cancel reach every page that was made
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    std::string m_strCaption;
    bool m_bMade = false;
};

class CPropertySheet : public CDialog {
public:
    explicit CPropertySheet(const std::string& caption, CWnd* parent = nullptr, int selectPage = 0);
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int i) const;
    CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
    int GetActiveIndex() const { return m_nActive; }
    // shows page i (made when needed); false when the shown page keeps the focus or i is no page
    BOOL SetActivePage(int i);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT nType, int cx, int cy) override;

private:
    CTabCtrl* Tabs() const;
    void PlacePages();
    std::string m_strCaption;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = -1;
    int m_nFirst;
};
