// The chart data list: the bars of a K-line chart or the deals of a tick chart as rows of a list, the
// bars exportable as tab-separated text (the last 100), the deals following the tick chart live.
#pragma once
#include "pages/PageServices.h"
#include "charts/core/KLineCore.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class CKLineChartObj;

class CChartDataDlg : public CDialog, private CServicesOfWindow {
public:
    // flags: 0x02 the security has open interest, 0x04 the deals carry bid and ask; mode 4 bars, 2 deals;
    // services: the bundle of the chart it is opened on
    CChartDataDlg(const CPageServices& services, const BYTE* key7, BYTE flags, const Bar* records, int count, int mode,
                  int period, LONG timeOffset, const std::string& title, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    // deal mode: the tick chart's records after a change; first new index 0 replaces every row
    void Update(const Bar* records, int count, int firstNew);
    // the export to a path chosen already; false when nothing was written
    bool ExportTo(const std::string& path) const;
    // the file name offered for the export: data directory, market prefix, code and the period title
    std::string DefaultExportName() const;

    CListCtrl& List() { return *static_cast<CListCtrl*>(GetDlgItem(IDC_CD_LIST)); }

    // ---- what the rows and the file hold (without a window) ----
    struct Column {
        const char* name;
        int width;
    };
    std::vector<Column> Columns() const;
    // the window's width change for the columns (a fraction of its width; 0 none)
    double WidthFactor() const;
    std::vector<std::string> RowTexts(int i) const;
    // the export's lines (CR LF each) of the last 100 records
    std::string ExportText() const;

    std::array<BYTE, 7> m_key{};
    BYTE m_bFlags = 0;
    const Bar* m_pRecords = nullptr;
    int m_nCount = 0;
    WORD m_nDivisor = 1;
    SHORT m_nDecimals = 2;
    BYTE m_bMode = 4;
    int m_nPeriod = PERIOD_DAY;
    LONG m_nTimeOffset = 0;
    std::string m_strTitle;

private:
    void AddRows(int from);
    void FitList();
};

// a scaled price as the lists show it (the security's divisor and decimals)
std::string ScaledText(std::int32_t v, int divisor, int decimals);
// a time in the local calendar through a strftime format
std::string LocalTimeText(time_t t, const char* fmt);
// the export file's market prefix: "sh", "sz", "hk", "shfe", "dce", "zce", "cff", "lme", "ny", "cbot",
// "hz", "fx", else the market byte in hexadecimal
std::string ExportMarketPrefix(BYTE market);
// Opens the list over a chart's bars (a tick chart's deals with mode 2) modally; nothing without
// records or while a list is open.
void ShowChartDataDlg(CKLineChartObj& chart, CWnd* parent, int mode = 4);
// the list open now (null when none): the tick chart feeds it new deals
CChartDataDlg* OpenChartDataDlg();
