// The interval statistics of a range of bars marked on a K-line chart: times, open, close, high, low,
// volume, amount, weighted average, change, amplitude, periods and turnover or open-interest change;
// the ends movable by date on daily charts, "区间放大" asking the chart to zoom to the range.
#pragma once
#include "pages/PageServices.h"
#include "charts/core/IntervalStat.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <map>
#include <string>

class CKLineChartObj;

class CIntervalStatDlg : public CDialog, private CServicesOfWindow {
public:
    // granularity 16 intraday bars, 1 daily and longer; services: the bundle of the chart it is opened on
    CIntervalStatDlg(const CPageServices& services, int granularity, const BYTE* key7, int first, int last,
                     const Bar* bars, int count, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // the statistics over [first, last] into the value texts (and the controls when they exist)
    void Compute(int first, int last);
    // a picked start (1303) or end (1304) date moves that end of the range
    void OnDateChange(UINT id);

    // the texts shown, by control id
    std::map<UINT, std::string> m_aText;
    time_t m_tStart = 0, m_tEnd = 0;
    bool m_bZoom = false;
    int m_nFirst = 0, m_nLast = 0;
    int m_nGranularity = 1;
    bool m_bOpenInterest = false, m_bStock = false;
    int m_nDivisor = 1, m_nDecimals = 2;
    double m_fCapital = 0; // the stock's share capital (its turnover base), 0 none
    const Bar* m_pBars = nullptr;
    int m_nCount = 0;
    LONG m_nTimeOffset = 0;

private:
    void Show();
};

// The range drag's end on a K-line chart: the statistics of bars [first, last] modally; "区间放大"
// zooms the chart to the dialog's range. Nothing on a multi-day trend chart or an empty range.
void OpenIntervalStat(CKLineChartObj& chart, int first, int last, CWnd* parent);
// The chart shows bars [first, last] across its main region's width (at least 5 bars; a multi-day trend
// chart stays as it is); returns the number of bars of the range.
int ZoomChartToRange(CKLineChartObj& chart, int first, int last);
