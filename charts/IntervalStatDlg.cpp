/*
 * Shows statistics for a range of chart bars in a modal dialog and can zoom the chart to that
 * range. OpenIntervalStat orders and clamps the two bar indices and builds the dialog over the
 * chart's bars. When the dialog ends with IDOK and the zoom flag set, it calls ZoomChartToRange
 * with the dialog's final range. The constructor picks the price divisor and decimals, plus the
 * share capital for a stock or the open-interest flag for a contract. OnInitDialog and every
 * picker change run Compute, which fills a map of texts keyed by control id, and Show writes that
 * map to the controls.
 */
#include "charts/IntervalStatDlg.h"

#include "charts/ChartDataDlg.h"
#include "charts/KLineChartObj.h"
#include "market/StockTables.h"
#include "pages/core/Formatters.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void RegisterIntervalStatTemplate()
{
    if (FindDialogTemplate(IDD_INTERVAL_STAT))
        return;
    DialogTemplate t{"区间统计", WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 196, {}};
    struct Row {
        const char* label;
        UINT id;
        UINT labelId;
    };
    const Row rows[] = {{"开盘价", IDC_IS_OPEN, 0},
                        {"收盘价", IDC_IS_CLOSE, 0},
                        {"最高价", IDC_IS_HIGH, 0},
                        {"最低价", IDC_IS_LOW, 0},
                        {"成交量", IDC_IS_VOLUME, 0},
                        {"成交额", IDC_IS_AMOUNT, 0},
                        {"加权均价", IDC_IS_AVERAGE, 0},
                        {"涨幅", IDC_IS_CHANGE, 0},
                        {"震幅", IDC_IS_AMPLITUDE, 0},
                        {"周期数", IDC_IS_PERIODS, 0},
                        {"换手率", IDC_IS_TURNOVER, IDC_IS_TURNOVER_LABEL}};
    t.Add(0, "static", "起始时间", 0, 8, 8, 50, 12);
    t.Add(IDC_IS_START, "datetime", "", WS_TABSTOP, 62, 6, 90, 14);
    // Each text static takes the same place as its date picker, and OnInitDialog shows only one of
    // each pair.
    t.Add(IDC_IS_START_TEXT, "static", "", 0, 62, 8, 130, 12);
    t.Add(0, "static", "终止时间", 0, 8, 24, 50, 12);
    t.Add(IDC_IS_END, "datetime", "", WS_TABSTOP, 62, 22, 90, 14);
    t.Add(IDC_IS_END_TEXT, "static", "", 0, 62, 24, 130, 12);
    // Eleven rows of 12 units starting at y 42 end at y 174, so the two buttons sit at y 180.
    int y = 42;
    for (const Row& r : rows) {
        // Only the turnover row's label has an id, which lets OnInitDialog rename it for
        // contracts.
        t.Add(r.labelId, "static", r.label, 0, 8, y, 50, 12);
        t.Add(r.id, "static", "", 0, 62, y, 130, 12);
        y += 12;
    }
    t.Add(IDC_IS_ZOOM, "button", "区间放大", WS_TABSTOP, 40, y + 6, 56, 16);
    t.Add(IDCANCEL, "button", "返回", WS_TABSTOP, 104, y + 6, 56, 16);
    RegisterDialogTemplate(IDD_INTERVAL_STAT, t);
}

std::string Scaled(std::int32_t v, int divisor, int decimals) { return ScaledText(v, divisor, decimals); }

std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string TimeText(time_t t, const char* fmt) { return LocalTimeText(t, fmt); }

} // namespace

CIntervalStatDlg::CIntervalStatDlg(const CPageServices& services, int granularity, const BYTE* key7, int first,
                                   int last, const Bar* bars, int count, CWnd* parent)
    : CDialog(IDD_INTERVAL_STAT, parent), CServicesOfWindow(services), m_nFirst(first), m_nLast(last),
      m_nGranularity(granularity), m_pBars(bars), m_nCount(count)
{
    RegisterIntervalStatTemplate();
    BYTE key[9];
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    // A first key byte below 48 marks a stock. A stock's divisor comes from the session word and
    // its decimals from the code record (2 without one), while a contract's come from its exchange
    // info; either divisor is at least 1.
    m_bStock = key7[0] < 48;
    if (m_bStock) {
        m_nDecimals = rec ? GetPriceDecimals(rec) : 2;
        m_nDivisor = std::max(1, GetSessionWordB(Services().Securities(), key7[0]));
        // the exchange's capital table at the code record's number
        const STOCKCAPITAL* table =
            (key7[0] & 0xF0) == 0x10 ? Services().Securities().aShCapital : Services().Securities().aSzCapital;
        const int n =
            (key7[0] & 0xF0) == 0x10 ? Services().Securities().nShCapital : Services().Securities().nSzCapital;
        // The capital is only taken when a record and a table exist and the record's number is
        // inside the table's count. A capital of 0 later shows the turnover as 0.00%.
        if (rec && table && rec->wNumber < n)
            m_fCapital = table[rec->wNumber].dCapital;
    } else {
        SHORT dec = 2;
        BYTE flags = 0;
        DWORD index = 0;
        m_nDivisor = std::max(1, GetCodeExchangeInfoEx(Services().Securities(), key7, &dec, &flags, &index));
        m_nDecimals = dec;
        // Bit 0x02 of the exchange flags puts the open-interest change in the turnover row's
        // place.
        m_bOpenInterest = (flags & 0x02) != 0;
    }
}

void CIntervalStatDlg::Compute(int first, int last)
{
    IntervalStats s;
    if (!ComputeIntervalStats(m_pBars, m_nCount, first, last, m_bStock, m_bOpenInterest, m_nDivisor, s)) {
        // nothing to show: the dialog ends
        if (GetSafeHwnd())
            EndDialog(IDOK);
        return;
    }
    // The range is stored only after its statistics succeed, so m_nFirst and m_nLast hold the
    // range that OpenIntervalStat zooms to.
    m_nFirst = first;
    m_nLast = last;
    // A granularity above 15 shows the times as text down to the minute. Otherwise the bar times
    // plus m_nTimeOffset go to the date pickers in Show.
    if (m_nGranularity > 15) {
        m_tStart = m_pBars[first].nTime;
        m_tEnd = m_pBars[last].nTime;
        m_aText[IDC_IS_START_TEXT] = TimeText(m_tStart, "%y/%m/%d %H:%M");
        m_aText[IDC_IS_END_TEXT] = TimeText(m_tEnd, "%y/%m/%d %H:%M");
    } else {
        m_tStart = m_pBars[first].nTime + m_nTimeOffset;
        m_tEnd = m_pBars[last].nTime + m_nTimeOffset;
    }
    m_aText[IDC_IS_PERIODS] = std::to_string(s.nPeriods);
    m_aText[IDC_IS_OPEN] = Scaled(s.nOpen, m_nDivisor, m_nDecimals);
    m_aText[IDC_IS_HIGH] = Scaled(s.nHigh, m_nDivisor, m_nDecimals);
    m_aText[IDC_IS_LOW] = Scaled(s.nLow, m_nDivisor, m_nDecimals);
    m_aText[IDC_IS_CLOSE] = Scaled(s.nClose, m_nDivisor, m_nDecimals);
    m_aText[IDC_IS_VOLUME] = Fixed(s.fVolume, 0);
    m_aText[IDC_IS_AMOUNT] = Fixed(s.fAmount, 0);
    m_aText[IDC_IS_AVERAGE] = Fixed(s.fAverage, m_nDecimals);
    // an open of 0 has no percentage
    const double diff = static_cast<double>(s.nClose) - s.nOpen;
    // With an open of 1000, a close of 1100, a divisor of 100 and 2 decimals, this reads "1.00
    // 10.00%".
    m_aText[IDC_IS_CHANGE] = Fixed(diff / m_nDivisor, m_nDecimals) + " " +
                             (s.nOpen != 0 ? Fixed(100.0 / s.nOpen * diff, 2) + "%" : std::string("-"));
    // With a high of 1200, a low of 950 and an open of 1000, the amplitude reads 25.00%.
    m_aText[IDC_IS_AMPLITUDE] =
        s.nOpen != 0 ? Fixed((static_cast<double>(s.nHigh) - s.nLow) * 100.0 / s.nOpen, 2) + "%" : std::string("-");
    if (m_bOpenInterest)
        m_aText[IDC_IS_TURNOVER] = std::to_string(s.nOiChange);
    else
        m_aText[IDC_IS_TURNOVER] = Fixed(m_fCapital != 0 ? s.fVolume / m_fCapital : 0.0, 2) + "%";
    Show();
}

void CIntervalStatDlg::Show()
{
    // Before the window exists nothing is written; OnInitDialog runs Compute again and so fills
    // the controls then.
    if (!GetSafeHwnd())
        return;
    for (const auto& [id, text] : m_aText)
        SetDlgItemText(static_cast<int>(id), text.c_str());
    if (m_nGranularity <= 15) {
        if (auto* p = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(IDC_IS_START)))
            p->SetTime(m_tStart);
        if (auto* p = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(IDC_IS_END)))
            p->SetTime(m_tEnd);
    }
}

BOOL CIntervalStatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const bool intraday = m_nGranularity > 15;
    // intraday ranges show their times as text in the pickers' places
    for (UINT id : {IDC_IS_START, IDC_IS_END})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->ShowWindow(intraday ? SW_HIDE : SW_SHOW);
    for (UINT id : {IDC_IS_START_TEXT, IDC_IS_END_TEXT})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->ShowWindow(intraday ? SW_SHOW : SW_HIDE);
    if (m_bOpenInterest)
        SetDlgItemText(IDC_IS_TURNOVER_LABEL, "持仓变化");
    Compute(m_nFirst, m_nLast);
    return TRUE;
}

void CIntervalStatDlg::OnDateChange(UINT id)
{
    if (m_nGranularity > 15)
        return;
    auto* p = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(static_cast<int>(id)));
    time_t picked = 0;
    if (!p || !p->GetTime(picked))
        return;
    // Removing the offset puts the picked time back on the bars' time scale. A negative bar index
    // from DateToBarIndex leaves the range unchanged.
    const time_t at = picked - m_nTimeOffset;
    int bar = DateToBarIndex(m_pBars, m_nCount, at);
    if (bar < 0)
        return;
    // a day stepped back onto one without a bar takes the bar before it: the next bar would put the
    // picker back on the day it left, and the step back would never happen
    const time_t shown = id == IDC_IS_START ? m_tStart : m_tEnd;
    if (TimeToDate(picked) < TimeToDate(shown) && bar > 0 && TimeToDate(m_pBars[bar].nTime) > TimeToDate(at))
        --bar;
    if (id == IDC_IS_START)
        Compute(bar, m_nLast);
    else
        Compute(m_nFirst, bar);
}

LRESULT CIntervalStatDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Picker changes arrive as WM_NOTIFY with DTN_DATETIMECHANGE. They are handled here and not
    // passed on to CDialog.
    if (message == WM_NOTIFY && lParam) {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (h->code == DTN_DATETIMECHANGE && (h->idFrom == IDC_IS_START || h->idFrom == IDC_IS_END)) {
            OnDateChange(static_cast<UINT>(h->idFrom));
            return 0;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CIntervalStatDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_IS_ZOOM) {
        // The zoom only sets a flag and ends the dialog with IDOK; OpenIntervalStat reads m_bZoom
        // after DoModal returns.
        m_bZoom = true;
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

int ZoomChartToRange(CKLineChartObj& chart, int first, int last)
{
    const int n = last - first + 1;
    // Nothing changes in trend mode, for fewer than 5 bars, with no panels, or with a range
    // outside the bars. The bar count is returned in every case.
    if (chart.IsTrendMode() || n < 5 || chart.m_aPanels.empty() || first < 0 || last >= chart.BarCount())
        return n;
    // The pitch fills the first panel's inner width less 2 with the range: a width of 402 over 20
    // bars gives 20. It is then clamped to kMinPitch..kMaxPitch.
    const float pitch = static_cast<float>(chart.m_aPanels.front()->m_rcInner.Width() - 2) / static_cast<float>(n);
    chart.m_fBarWidth = std::clamp(pitch, kMinPitch, kMaxPitch);
    for (auto& p : chart.m_aPanels) {
        p->SetBarWidth(chart.m_fBarWidth);
        p->ScrollTo(first);
    }
    chart.LayoutPanels();
    // Each panel is scrolled to the first bar both before and after LayoutPanels, so the range
    // start holds whatever the layout does.
    for (auto& p : chart.m_aPanels)
        p->ScrollTo(first);
    if (chart.m_pView)
        chart.m_pView->Invalidate(FALSE);
    return n;
}

void OpenIntervalStat(CKLineChartObj& chart, int first, int last, CWnd* parent)
{
    if (chart.IsTrendMode() || chart.BarCount() < 1)
        return;
    // The indices are ordered and clamped to the bars: first 50 and last 10 on a 30-bar chart give
    // a = 10 and b = 29.
    const int a = std::clamp(std::min(first, last), 0, chart.BarCount() - 1);
    const int b = std::clamp(std::max(first, last), 0, chart.BarCount() - 1);
    // A granularity of 16 for periods shorter than a day, or 1 otherwise, decides whether the
    // dialog shows its times as text or through the date pickers.
    CIntervalStatDlg dlg(chart.Services(), chart.m_series.m_nPeriod < PERIOD_DAY ? 16 : 1, chart.m_key.data(), a, b,
                         chart.Bars(), chart.BarCount(), parent);
    if (dlg.DoModal() == IDOK && dlg.m_bZoom)
        ZoomChartToRange(chart, dlg.m_nFirst, dlg.m_nLast);
}
