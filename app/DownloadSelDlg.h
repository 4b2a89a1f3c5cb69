// One page of the download settings: the categories, the futures series, the own list of securities
// and, on the K-line page, the dates and the daily and five-minute options. It gives its part of the
// transfer request as a selection block.
#pragma once
#include "market/AfterHoursTransfer.h"
#include "market/Records.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CDownloadSelDlg : public CDialog {
public:
    // bKLine: the daily / five-minute page (kind 0x0130); otherwise the security-information page (0x0305)
    explicit CDownloadSelDlg(bool bKLine);
    ~CDownloadSelDlg() override;
    // made as a child of the settings dialog at a place in its client area
    BOOL CreatePage(CWnd* pParent, const CRect& rc);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    bool IsKLinePage() const { return m_bKLine; }
    // a security joins the own list; false ("已在用户自选股列表中" told) when it is there already
    bool AddOwn(const STOCKCODE* rec);
    // the page's block (empty when it chose nothing); false after "输入的日期不对！" when the dates are wrong
    bool CollectSelection(std::string& block, DWORD today);
    bool WantsDaily() const;
    bool WantsFiveMinutes() const;
    // the own list in "duZezera.cfg" [五分钟设置] or [个股资料设置], "code=name" per line
    void SaveOwnList() const;
    const char* Section() const { return m_bKLine ? "五分钟设置" : "个股资料设置"; }

private:
    void LoadOwnList();
    bool m_bKLine;
};

// the market byte a category box stands for (0 for a box that is none)
BYTE CategoryMarket(int id);
