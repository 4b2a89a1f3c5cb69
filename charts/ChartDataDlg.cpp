/*
 * Lists a chart's records in a dialog and saves the last 100 bars as tab-separated text. Mode 2
 * shows deals, and the market flags 0x04 and 0x02 add columns. The constructor registers the
 * dialog template once and fetches the divisor and decimals used for prices. Columns and RowTexts
 * follow the same mode and flag choices, so headings match cells. ShowChartDataDlg runs the dialog
 * modally; for a tick chart it routes new deals to Update, and the dialog keeps the caller's
 * record pointer rather than a copy.
 */
#include "charts/ChartDataDlg.h"

#include "charts/core/ChartChoices.h"
#include "charts/DrawLevelTable.h"
#include "charts/KLineChartObj.h"
#include "charts/QhTickTu.h"
#include "market/StockTables.h"
#include "pages/core/Formatters.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/DialogCommon.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kButtonStrip = 28;

void RegisterChartDataTemplate()
{
    // The template is registered only on first use.
    if (FindDialogTemplate(IDD_CHART_DATA))
        return;
    RegisterDialogTemplate(IDD_CHART_DATA,
                           DialogTemplate{"成交、持仓变化、开平仓明细列表",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                          470,
                                          280,
                                          {{IDC_CD_LIST, "listctrl", "", WS_TABSTOP, 0, 0, 470, 260},
                                           {ID_CHART_DATA_EXPORT, "button", "保存", WS_TABSTOP, 356, 262, 52, 15},
                                           {IDCANCEL, "button", "关闭", WS_TABSTOP, 412, 262, 52, 15}}});
}

std::string Price(std::int32_t v, int divisor, int decimals) { return ScaledText(v, divisor, decimals); }
std::string Local(std::time_t t, const char* fmt) { return LocalTimeText(t, fmt); }

} // namespace

std::string ScaledText(std::int32_t v, int divisor, int decimals)
{
    char buf[FORMAT_BUFFER];
    FormatScaledValue(v, divisor, static_cast<int16_t>(decimals), buf);
    return buf;
}

std::string LocalTimeText(time_t t, const char* fmt)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

// Turns a market byte into a file-name prefix: below 0x20 "sh", below 0x30 "sz", 0x50..0x53 "hk",
// then the listed bytes; any other byte is written in hex, e.g. 0x7A gives "7a".
std::string ExportMarketPrefix(BYTE m)
{
    if (m < 0x20)
        return "sh";
    if (m < 0x30)
        return "sz";
    if (m >= 0x50 && m <= 0x53)
        return "hk";
    switch (m) {
    case 0x30:
        return "shfe";
    case 0x31:
        return "dce";
    case 0x32:
        return "zce";
    case 0x35:
        return "cff";
    case 0x40:
    case 0x75:
        return "lme";
    case 0x41:
        return "ny";
    case 0x42:
        return "cbot";
    case 0x46:
        return "hz";
    case 0x47:
        return "fx";
    default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", m);
        return buf;
    }
    }
}

CChartDataDlg::CChartDataDlg(const CPageServices& services, const BYTE* key7, BYTE flags, const Bar* records, int count,
                             int mode, int period, LONG timeOffset, const std::string& title, CWnd* parent)
    : CDialog(IDD_CHART_DATA, parent), CServicesOfWindow(services), m_bFlags(flags), m_pRecords(records),
      m_nCount(std::max(0, count)), m_bMode(static_cast<BYTE>(mode)), m_nPeriod(period), m_nTimeOffset(timeOffset),
      m_strTitle(title)
{
    RegisterChartDataTemplate();
    std::memcpy(m_key.data(), key7, 7);
    SHORT dec = 2;
    BYTE f = 0;
    DWORD index = 0;
    // A non-positive divisor is replaced by 1, and decimals default to 2 if the call leaves them
    // unchanged.
    const int div = GetCodeExchangeInfoEx(Services().Securities(), key7, &dec, &f, &index);
    m_nDivisor = static_cast<WORD>(div > 0 ? div : 1);
    m_nDecimals = dec;
}

std::vector<CChartDataDlg::Column> CChartDataDlg::Columns() const
{
    // Deal mode has five columns, plus two when flag 0x04 is set, or else six when flag 0x02 is
    // set. Bars show the date, the time below the day period, four prices, the volume, and the
    // holding when flag 0x02 is set.
    if (m_bMode == 2) {
        std::vector<Column> c{{"日期时间", 110}, {"最新价", 60}, {"成交", 60}, {"买卖", 40}, {"日成交", 70}};
        if (m_bFlags & 0x04) {
            c.push_back({"叫买价", 70});
            c.push_back({"叫卖价", 70});
        } else if (m_bFlags & 0x02) {
            for (Column x : {Column{"开平仓", 70}, Column{"持仓", 60}, Column{"日增仓", 60}, Column{"增仓", 50},
                             Column{"开仓", 50}, Column{"平仓", 50}})
                c.push_back(x);
        }
        return c;
    }
    std::vector<Column> c{{"日期", 90}};
    if (m_nPeriod < PERIOD_DAY)
        c.push_back({"时间", 70});
    for (const char* n : {"开盘", "最高", "最低", "收盘", "成交量"})
        c.push_back({n, 70});
    if (m_bFlags & 0x02)
        c.push_back({"持仓量", 70});
    return c;
}

double CChartDataDlg::WidthFactor() const
{
    // A negative factor narrows the window by that fraction of its width; e.g. 7 columns give
    // -0.20, so a 600-pixel window becomes 480.
    if (m_bMode == 2)
        return (m_bFlags & 0x04) ? -0.3 : ((m_bFlags & 0x02) ? 0.0 : -0.5);
    switch (Columns().size()) {
    case 8:
        return -0.15;
    case 7:
        return -0.20;
    case 6:
        return -0.25;
    default:
        return 0.0;
    }
}

std::vector<std::string> CChartDataDlg::RowTexts(int i) const
{
    std::vector<std::string> r;
    if (!m_pRecords || i < 0 || i >= m_nCount)
        return r;
    const Bar& b = m_pRecords[i];
    // The time offset applies to bars only; deal rows use the deal's own time.
    const std::time_t t = static_cast<std::time_t>(b.nTime) + m_nTimeOffset;
    if (m_bMode == 2) {
        const DEALRECORD& d = AsDeal(b);
        r.push_back(Local(static_cast<std::time_t>(d.nTime), "%m-%d %H:%M:%S"));
        r.push_back(Price(d.nPrice, m_nDivisor, m_nDecimals));
        r.push_back(std::to_string(d.nVolume));
        // a deal at the bid was a sale, one at the ask a purchase
        r.push_back(d.chSide == 'B' ? "S" : (d.chSide == 'S' ? "B" : ""));
        r.push_back(std::to_string(d.nDayVolume));
        if (m_bFlags & 0x04) {
            // With flag 0x04, these two cells format the deal's OI change and open interest as
            // prices.
            r.push_back(Price(d.nOiChange, m_nDivisor, m_nDecimals));
            r.push_back(Price(d.nOpenInterest, m_nDivisor, m_nDecimals));
        } else if (m_bFlags & 0x02) {
            // Opens are (volume + change) / 2 and closes are (volume − change) / 2, each floored
            // at 0; e.g. volume 10 and change 4 give 7 opens and 3 closes.
            const char sign = d.chSide == 'B' ? '-' : (d.chSide == 'S' ? '+' : ' ');
            const int change = d.nTickOi;
            r.push_back(CDrawLevelTable::SetDealKinds(sign, d.nVolume, change));
            r.push_back(std::to_string(d.nOpenInterest));
            r.push_back(std::to_string(d.nOiChange));
            r.push_back(std::to_string(change));
            r.push_back(std::to_string(std::max(0, (change + d.nVolume) / 2)));
            r.push_back(std::to_string(std::max(0, (d.nVolume - change) / 2)));
        }
        return r;
    }
    r.push_back(Local(t, "%Y-%m-%d"));
    if (m_nPeriod < PERIOD_DAY)
        r.push_back(Local(t, "%H:%M:%S"));
    for (std::int32_t v : {b.nOpen, b.nHigh, b.nLow, b.nClose})
        r.push_back(Price(v, m_nDivisor, m_nDecimals));
    r.push_back(std::to_string(b.nVolume));
    if (m_bFlags & 0x02)
        r.push_back(std::to_string(b.nExtra));
    return r;
}

std::string CChartDataDlg::ExportText() const
{
    std::string out;
    if (!m_pRecords)
        return out;
    // Only the last 100 records are written, records with a negative time are skipped, and lines
    // end with CR LF.
    for (int i = std::max(0, m_nCount - 100); i < m_nCount; ++i) {
        const Bar& b = m_pRecords[i];
        const std::time_t t = static_cast<std::time_t>(b.nTime) + m_nTimeOffset;
        if (t < 0)
            continue;
        out += Local(t, "%Y-%m-%d");
        if (m_nPeriod < PERIOD_DAY)
            out += "\t" + Local(t, "%H:%M:%S");
        for (std::int32_t v : {b.nOpen, b.nHigh, b.nLow, b.nClose})
            out += "\t" + Price(v, m_nDivisor, m_nDecimals);
        out += "\t" + std::to_string(b.nVolume);
        if (m_bFlags & 0x02)
            out += "\t" + std::to_string(b.nExtra);
        out += "\r\n";
    }
    return out;
}

std::string CChartDataDlg::DefaultExportName() const
{
    std::string code(reinterpret_cast<const char*>(m_key.data() + 1), 6);
    // Trailing NULs and spaces are trimmed; a code made only of them becomes empty, since npos + 1
    // wraps to 0.
    code.erase(code.find_last_not_of(std::string("\0 ", 2)) + 1);
    // a code character that could steer the path becomes '_'
    for (char& c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // The name is the data directory, the prefix, "_", the code, "_" and the chart's period title.
    return std::string(Services().Paths().strDataDir2) + ExportMarketPrefix(m_key[0]) + "_" + code + "_" + m_strTitle;
}

bool CChartDataDlg::ExportTo(const std::string& path) const
{
    // Nothing is written when there are no records or no path.
    if (m_nCount < 1 || path.empty())
        return false;
    return WriteFileAtomic(path, ExportText());
}

BOOL CChartDataDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Storing the dialog makes ShowChartDataDlg refuse a second one while it is open.
    ChartChoices().pOpenDataDlg = this;
    if (m_bMode == 4)
        SetWindowText("查看图表数据");
    const double f = WidthFactor();
    if (f != 0.0) {
        CRect wr;
        GetWindowRect(&wr);
        MoveWindow(wr.left, wr.top, wr.Width() + static_cast<int>(wr.Width() * f), wr.Height());
    }
    CListCtrl& l = List();
    l.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    int i = 0;
    for (const Column& c : Columns()) {
        l.InsertColumn(i, c.name, i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT, c.width, i);
        ++i;
    }
    AddRows(0);
    FitList();
    return TRUE;
}

void CChartDataDlg::AddRows(int from)
{
    CListCtrl& l = List();
    for (int i = std::max(0, from); i < m_nCount; ++i) {
        const std::vector<std::string> r = RowTexts(i);
        if (r.empty())
            continue;
        const int row = l.InsertItem(l.GetItemCount(), r[0].c_str());
        for (std::size_t c = 1; c < r.size(); ++c)
            l.SetItemText(row, static_cast<int>(c), r[c].c_str());
    }
}

void CChartDataDlg::Update(const Bar* records, int count, int firstNew)
{
    // A call with firstNew 0 clears the old rows and rebuilds the list; otherwise rows from
    // firstNew on are appended. The list then scrolls to the last row.
    if (m_nCount > 0 && firstNew == 0 && GetDlgItem(IDC_CD_LIST))
        List().DeleteAllItems();
    m_pRecords = records;
    m_nCount = std::max(0, count);
    if (GetDlgItem(IDC_CD_LIST)) {
        AddRows(firstNew);
        List().EnsureVisible(List().GetItemCount() - 1, FALSE);
    }
}

void CChartDataDlg::FitList()
{
    CRect rc;
    GetClientRect(&rc);
    // The list fills the client area above a 28-pixel strip, and both buttons are 80 × 22 at its
    // right end.
    if (CWnd* l = GetDlgItem(IDC_CD_LIST))
        l->MoveWindow(0, 0, rc.Width(), std::max(0, rc.Height() - kButtonStrip));
    if (CWnd* b = GetDlgItem(ID_CHART_DATA_EXPORT))
        b->MoveWindow(rc.Width() - 170, rc.Height() - kButtonStrip + 4, 80, 22);
    if (CWnd* b = GetDlgItem(IDCANCEL))
        b->MoveWindow(rc.Width() - 86, rc.Height() - kButtonStrip + 4, 80, 22);
}

void CChartDataDlg::OnSize(UINT, int, int) { FitList(); }

BOOL CChartDataDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_CHART_DATA_EXPORT) {
        if (m_nCount < 1)
            return TRUE;
        const std::string name = DefaultExportName();
        CFileDialog dlg(FALSE, "txt", name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "数据导出 (*.txt)|*.txt||",
                        this);
        dlg.m_strInitialDir = Services().Paths().strDataDir2;
        if (dlg.DoModal() != IDOK)
            return TRUE;
        const std::string path(dlg.GetPathName());
        if (!ExportTo(path))
            ShowSaveFailure("数据导出失败!", path);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

CChartDataDlg* OpenChartDataDlg() { return ChartChoices().pOpenDataDlg; }

void ShowChartDataDlg(CKLineChartObj& chart, CWnd* parent, int mode)
{
    // Nothing opens while another data dialog is open or when the chart has no bars.
    if (ChartChoices().pOpenDataDlg || chart.BarCount() < 1)
        return;
    const BYTE flags = static_cast<BYTE>(chart.m_series.m_bMarketFlag & 0x06);
    CChartDataDlg dlg(chart.Services(), chart.m_key.data(), flags, chart.Bars(), chart.BarCount(), mode,
                      chart.m_series.m_nPeriod, 0, chart.m_strPeriod, parent);
    // a tick chart hands every new deal to the open list
    CQhTickTu* tick = mode == 2 ? static_cast<CQhTickTu*>(&chart) : nullptr;
    // The callback captures the local dialog by reference, so it is cleared as soon as DoModal
    // returns, before the dialog goes out of scope.
    if (tick)
        tick->m_fnDealsChanged = [&dlg](const Bar* r, int n, int first) { dlg.Update(r, n, first); };
    dlg.DoModal();
    if (tick)
        tick->m_fnDealsChanged = nullptr;
    ChartChoices().pOpenDataDlg = nullptr;
}
