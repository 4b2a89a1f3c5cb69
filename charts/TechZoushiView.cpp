#include "charts/TechZoushiView.h"

#include "charts/core/ChartChoices.h"
#include "charts/core/TrendCore.h"
#include "market/Log.h"
#include "market/StockTables.h"

#include "market/PageRecords.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
void RegisterTrendMenu()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<MenuTemplateItem> items = {
        {0, MF_POPUP, 0, "分时走势"},
        {1, MF_STRING, ID_SHOW_DAYS_FIRST, "当日分时图"},
        {1, MF_STRING, ID_SHOW_DAYS_BASE + 2, "2日分时图"},
        {1, MF_STRING, ID_SHOW_DAYS_BASE + 3, "3日分时图"},
        {1, MF_STRING, ID_SHOW_DAYS_BASE + 4, "4日分时图"},
        {1, MF_STRING, ID_SHOW_DAYS_LAST, "5日分时图"},
        {1, MF_SEPARATOR, 0, nullptr},
    };
    AppendPanelCountMenu(items, 1, 4);
    AppendRelativeMonthsMenu(items, 1);
    items.insert(items.end(), {
                                  {1, MF_STRING, ID_INDICATOR_PARAMS, "参数设置,颜色设置"},
                                  {1, MF_STRING, ID_LAYOUT_AS_DEFAULT, "图表属性存为缺省"},
                                  {1, MF_SEPARATOR, 0, nullptr},
                                  {1, MF_STRING, ID_ALERT_SETTINGS, "预警设置"},
                              });
    RegisterMenuResource(IDR_TREND_MENU, std::move(items));
}
} // namespace

CView* CreateTechZoushiPage(const PvInfo& rec)
{
    auto* v = new CTechZoushiView(rec.abKey);
    // a page record of a relative contract shows the contract it stands for today, looked up in the
    // tables the page is given once it is placed
    const int selector = static_cast<int>(rec.dwSubKind >> 8 & 0xFF);
    if (rec.abKey[0] >= 48 && selector >= 1 && selector <= 8)
        v->m_byRecordSelector = static_cast<BYTE>(selector);
    return v;
}

std::string CTechZoushiView::RelativeMark(int selector)
{
    if (selector >= 1 && selector <= 6)
        return " C" + std::to_string(selector);
    return selector == 7 ? " 主力" : selector == 8 ? " 指数" : "";
}

BOOL CTechZoushiView::CanSelectRelativeContract() const
{
    if (m_key[0] < 48 || !Services().Securities().pQhInfo)
        return FALSE;
    const int idx = GetStockIndex(Services().Securities(), m_key.data());
    return idx >= 0 && idx < Services().Securities().nQhCount && (Services().Securities().pQhInfo[idx].bFlags & 0x02)
               ? TRUE
               : FALSE;
}

BOOL CTechZoushiView::SelectRelativeContract(int n)
{
    if (!CanSelectRelativeContract() || n < 1 || n > 8)
        return FALSE;
    BYTE key[10];
    std::memcpy(key, m_key.data(), 9);
    key[9] = static_cast<BYTE>(n);
    if (!ResolveRelativeContract(Services().Securities(), key))
        return FALSE;
    m_bySelector = static_cast<BYTE>(n);
    SetSecurity(key);
    if (m_pChart)
        m_pChart->m_strTitleCode += RelativeMark(n);
    SetPanesSecurity(n);
    return TRUE;
}

CTechZoushiView::CTechZoushiView(const BYTE* key7) : CTechAnalisysPageView(key7, 5) {}

int CTechZoushiView::TrendDays() const { return std::clamp(ChartChoices().nTrendDays, 1, 5); }

void CTechZoushiView::OnInitialUpdate()
{
    if (m_byRecordSelector) {
        BYTE key[10];
        std::memcpy(key, m_key.data(), 9);
        key[9] = m_byRecordSelector;
        if (ResolveRelativeContract(Services().Securities(), key)) {
            std::memcpy(m_key.data(), key, 7);
            m_bySelector = m_byRecordSelector;
        }
        m_byRecordSelector = 0;
    }
    CTechAnalisysPageView::OnInitialUpdate();
    if (m_pChart && m_bySelector) {
        m_pChart->m_strTitleCode += RelativeMark(m_bySelector);
        SetPanesSecurity(m_bySelector);
    }
}

void CTechZoushiView::AskForDataAgain(bool lost)
{
    CTechAnalisysPageView::AskForDataAgain(lost);
    if (!m_pChart || !m_bySelector)
        return;
    const std::string mark = RelativeMark(m_bySelector);
    const std::string& title = m_pChart->m_strTitleCode;
    if (title.size() < mark.size() || title.compare(title.size() - mark.size(), mark.size(), mark) != 0)
        m_pChart->m_strTitleCode += mark;
}

void CTechZoushiView::KeepInPageRecord(PvInfo& rec) const
{
    if (!m_pChart)
        return;
    std::memcpy(rec.abKey, m_key.data(), 7);
    std::memcpy(&rec.nIndex, m_key.data() + 7, sizeof rec.nIndex);
    rec.dwSubKind = (rec.dwSubKind & 0xFF) | static_cast<DWORD>(m_bySelector) << 8;
}

bool CTechZoushiView::SetPageSecurity(const BYTE* key7, int)
{
    m_bySelector = 0; // a security chosen elsewhere is itself
    SetSecurity(key7);
    return true;
}

void CTechZoushiView::LeaveForPeriod(UINT id)
{
    if (id == ID_PERIOD_TICK && m_key[0] < 48 && (m_key[0] & 0x0F) == 0)
        return;
    Services().Securities().nDefaultPeriod = static_cast<int>(id - ID_PERIOD_FIRST);
    SwitchFramePage(id);
}

BOOL CTechZoushiView::OnPageCommand(PageCommand c, UINT nCount)
{
    // the next period steps on from the trend to the first period of the K-line cycle (a relative
    // contract's continuous chart has days and longer only)
    if (c == PageCommand::NextPeriod) {
        LeaveForPeriod(m_bySelector ? ID_PERIOD_DAY : ID_PERIOD_1MIN);
        return TRUE;
    }
    return CTechAnalisysPageView::OnPageCommand(c, nCount);
}

BOOL CTechZoushiView::OnViewKey(UINT ch)
{
    // Left (older bars) and Up/Down (days) were the base's; on this page they stay here
    return CTechAnalisysPageView::OnViewKey(ch) || ch == 37 || ch == 38 || ch == 40;
}

void CTechZoushiView::OnShowDays(UINT id)
{
    const int days = static_cast<int>(id - ID_SHOW_DAYS_BASE);
    if (days < 1 || days > 5)
        return;
    ChartChoices().nTrendDays = days;
    if (!m_pChart || !m_pChart->IsTrendMode())
        return;
    const int before = m_pChart->m_series.m_nDays;
    if (days == before)
        return;
    m_pChart->m_series.m_nDays = days;
    if (days < before) {
        m_pChart->SetVisibleDays();
        return;
    }
    const int n = m_pChart->FitBars();
    if (n > 0)
        RequestBars(n, false, 0);
}

void CTechZoushiView::OnPageAnswer(const std::string& packet)
{
    // a contract's first one-minute answer carries the day's ticks behind its bars: an answer whose
    // lengths do not hold together is dropped whole, with a line in the log
    if (packet.size() >= 2) {
        WORD t = 0;
        std::memcpy(&t, packet.data(), 2);
        MinuteTickAnswer a;
        std::string why;
        if ((t & 0xFFF3) == 0x8913) {
            if (!ParseMinuteTickAnswer(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), a, &why)) {
                WriteLog(("trend answer dropped: " + why).c_str());
                return;
            }
        }
    }
    const int before = m_pChart ? m_pChart->BarCount() : 0;
    CTechAnalisysPageView::OnPageAnswer(packet);
    // days still missing (holidays, a short first answer): ask on until the history ends
    if (m_pChart && m_pChart->BarCount() > before && before > 0)
        if (const int n = m_pChart->FitBars(); n > 0)
            RequestBars(n, true, 0);
}

BOOL CTechZoushiView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id >= ID_SHOW_DAYS_FIRST && id <= ID_SHOW_DAYS_LAST) {
        OnShowDays(id);
        Invalidate(FALSE);
        return TRUE;
    }
    // a period is a chart of its own: the frame leaves the trend for it (Tick only for a contract or
    // a security that is not an index); 分时走势 is this page
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        if (id != ID_PERIOD_TREND)
            LeaveForPeriod(id);
        return TRUE;
    }
    if (id >= ID_RELATIVE_FIRST && id <= ID_RELATIVE_LAST) {
        SelectRelativeContract(static_cast<int>(id - ID_RELATIVE_BASE));
        return TRUE;
    }
    return CTechAnalisysPageView::OnCommand(wParam, lParam);
}

BOOL CTechZoushiView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    if (id >= ID_SHOW_DAYS_FIRST && id <= ID_SHOW_DAYS_LAST) {
        pCmdUI->SetCheck(id == static_cast<UINT>(ID_SHOW_DAYS_BASE + ChartChoices().nTrendDays) ? 1 : 0);
        return TRUE;
    }
    if (id >= ID_RELATIVE_FIRST && id <= ID_RELATIVE_LAST) {
        pCmdUI->Enable(CanSelectRelativeContract());
        pCmdUI->SetCheck(id == ID_RELATIVE_BASE + m_bySelector ? 1 : 0);
        return TRUE;
    }
    // the chart's one-minute bars are the trend's, not the "1分钟" period: the trend button is the one
    // checked
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        pCmdUI->SetCheck(id == ID_PERIOD_TREND ? 1 : 0);
        return TRUE;
    }
    return CTechAnalisysPageView::OnUpdateCmdUI(pCmdUI);
}

void CTechZoushiView::OnRButtonUp(UINT, CPoint point)
{
    if (!m_pChart)
        return;
    RegisterTrendMenu();
    TrackChartMenu(this, *m_pChart, point, IDR_TREND_MENU);
}
