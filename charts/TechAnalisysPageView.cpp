#include "charts/TechAnalisysPageView.h"
#include "pages/PageServices.h"
#include "charts/core/ChartChoices.h"
#include "platform/core/Clock.h"

#include "charts/ChartDataDlg.h"
#include "charts/DrawTickTable.h"
#include "charts/TrendChartMini.h"
#include "pages/DrawIndexTable.h"
#include "pages/DrawListTable.h"
#include "pages/DrawQuoteTable.h"
#include "pages/DrawReportTable.h"

#include <ctime>

#include "pages/FrameServices.h"
#include "platform/ui/AppFrame.h"
#include "pages/MainFrameFiles.h"
#include "formula/FormulaStore.h"
#include "market/ContractLookups.h"
#include "market/MarketLink.h"
#include "market/StockTables.h"
#include "market/Utils.h"
#include "pages/BasePageView.h"
#include "pages/SysControl.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/Input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CView* CreateTechAnalysisPage(const BYTE* key7, int period) { return new CTechAnalisysPageView(key7, period); }

CTechAnalisysPageView::CTechAnalisysPageView(const BYTE* key7, int period, WORD customN)
    : CBarPageView(PAGE_KIND), m_nCustomN(customN), m_nInitialPeriod(period >= 0 ? PagePeriodOf(period) : period)
{
    std::memcpy(m_key.data(), key7, 7);
    m_key[7] = m_key[8] = 0xFF;
    if (period >= 0)
        m_bSelector = static_cast<BYTE>(PageSelectorOf(period));
    if (m_nCustomN == 0 && period >= 0)
        m_nCustomN = static_cast<WORD>(PageCustomNOf(period));
    SetInitialPeriod(period);
}

void CTechAnalisysPageView::SetInitialPeriod(int period)
{
    m_nInitialPeriod = period >= 0 ? PagePeriodOf(period) : period;
    if (IsKLinePeriod(m_nInitialPeriod))
        m_nPeriod = static_cast<BYTE>(m_nInitialPeriod);
}

namespace {
constexpr int kListLineHeight = 20;
constexpr int kRightHqHeight = 28;

// a formula saved in the store is rebuilt on every open chart
void HookFormulaBroadcast(const IFrameServices* frame)
{
    CFormulaStore* store = ChartFormulaStore(frame);
    if (!store || store->m_fnBroadcast)
        return;
    store->m_fnBroadcast = [](const std::string& name) {
        for (CTechAnalisysPageView* v : ChartChoices().aLivePages)
            if (v->m_pChart)
                v->m_pChart->OnFormulaSaved(name);
    };
}
} // namespace

CTechAnalisysPageView::~CTechAnalisysPageView()
{
    SaveChartLayout();
    std::erase(ChartChoices().aLivePages, this);
}

namespace {
// the frame's layout table of the chart's mode
HeadRecordFile* LayoutTable(IFrameServices* f, const CKLineChartObj& chart)
{
    return f ? f->UserFile(LayoutFileName(chart.Mode())) : nullptr;
}
} // namespace

void CTechAnalisysPageView::SaveChartLayout()
{
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    if (HeadRecordFile* t = LayoutTable(Services().Frame(), *m_pChart))
        m_pChart->SaveLayout(t->records, static_cast<std::uint32_t>(ClockNow()));
}

void CTechAnalisysPageView::LoadChartLayout()
{
    if (!m_pChart)
        return;
    if (HeadRecordFile* t = LayoutTable(Services().Frame(), *m_pChart))
        m_pChart->LoadLayout(t->records, t->head);
}

void CTechAnalisysPageView::ChoosePeriod()
{
    if (ChartChoices().bLoadingScreen || ChartChoices().bRestoringPage ||
        (m_nInitialPeriod >= 4 && m_nInitialPeriod <= 15)) {
        ChartChoices().bRestoringPage = 0;
        if (m_nPeriod == PERIOD_CUSTOM_MIN && m_nCustomN == 0)
            m_nCustomN = static_cast<WORD>(ChartChoices().nCustomMinutes);
        else if (m_nPeriod == PERIOD_CUSTOM_DAYS && m_nCustomN == 0)
            m_nCustomN = static_cast<WORD>(ChartChoices().nCustomDays);
    } else {
        m_nPeriod = static_cast<BYTE>(Services().Securities().nDefaultPeriod >= 4 &&
                                              Services().Securities().nDefaultPeriod <= 15
                                          ? Services().Securities().nDefaultPeriod
                                          : PERIOD_DAY);
        if (m_nPeriod == PERIOD_CUSTOM_MIN)
            m_nCustomN = static_cast<WORD>(ChartChoices().nCustomMinutes);
        else if (m_nPeriod == PERIOD_CUSTOM_DAYS)
            m_nCustomN = static_cast<WORD>(ChartChoices().nCustomDays);
    }
    if (m_nCustomN != 0 && m_nPeriod != PERIOD_CUSTOM_MIN && m_nPeriod != PERIOD_CUSTOM_DAYS)
        m_nCustomN = 0;
    SetAskTypes(m_nPeriod);
}

void CTechAnalisysPageView::SetAskTypes(int period)
{
    MakeAskTypes(m_wAskBase, period, m_wAskPlain, m_wAskFirst, m_wAskFollow);
}

void CTechAnalisysPageView::OnInitialUpdate()
{
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    if (!rec) {
        m_bNoSecurity = true;
        m_nReqState = REQ_STOPPED;
        Invalidate(FALSE);
        return;
    }
    std::memcpy(m_key.data(), key, 9);
    if (m_key[0] >= 48) {
        m_wAskBase = 0x8900;
        if (m_bSelector) {
            BYTE k10[10];
            std::memcpy(k10, m_key.data(), 9);
            k10[9] = m_bSelector;
            m_bSelector = ResolvePageContract(Services().Securities(), k10, PageContractMonth());
            std::memcpy(m_key.data(), k10, 9);
        }
    }
    ChoosePeriod();
    SaveChartLayout();
    if (std::find(ChartChoices().aLivePages.begin(), ChartChoices().aLivePages.end(), this) ==
        ChartChoices().aLivePages.end())
        ChartChoices().aLivePages.push_back(this);
    HookFormulaBroadcast(Services().Frame());
    m_chart = std::make_unique<CKLineChartObj>(this, m_key.data(), m_nPeriod, m_nCustomN);
    m_pChart = m_chart.get();
    if (const DWORD scale = VolumeScale(); scale != 1) {
        m_pChart->m_nVolScale = scale;
        m_pChart->ApplyVolDivisor();
        m_pChart->UpdatePanelScales();
    }
    m_pChart->m_series.m_bSelector = m_bSelector;
    m_pChart->m_fnSend = [this](BYTE* p, int n) {
        // the chart's own requests carry the page's next serial
        ++m_wReqSeq;
        if (n >= 10) {
            p[8] = static_cast<BYTE>(m_wReqSeq);
            p[9] = static_cast<BYTE>(m_wReqSeq >> 8);
        }
        // the day of a bar goes to the small trend, which takes only the answer to this request
        if (n >= 2 && p[0] == 0x00 && p[1] == 0x0F && m_pMini)
            m_pMini->SetRequestSerial(m_wReqSeq);
        Send(p, n);
    };
    if (m_key[0] < 48 && !TrendDays()) {
        m_pMini = std::make_unique<CTrendChartMini>(CRect(), Services(), m_key.data());
        m_pMini->m_pHost = this;
    }
    if (const int days = TrendDays())
        m_pChart->SetTrendDays(days);
    CreatePanes(m_pMini != nullptr);
    LoadChartLayout();
    StartLoading();
}

void CTechAnalisysPageView::CreatePanes(bool withMiniTrend)
{
    IFrameServices* f = Services().Frame();
    m_nRightHq = f ? f->Settings().nRightQuote : 1;
    auto add = [this](CDrawObj* o) {
        o->ServeFrom(Services());
        m_aOwnedPanes.emplace_back(o);
        m_aPanes.push_back(o);
    };
    if (m_nRightHq == 2) {
        m_pRightHq = new CDrawReportTable(CRect(), 2);
        add(m_pRightHq);
    } else {
        m_pIndexTable = new CDrawIndexTable(CRect());
        add(m_pIndexTable);
    }
    m_pListTable = new CDrawListTable(CRect());
    add(m_pListTable);
    if (withMiniTrend && m_pMini) {
        m_aPanes.push_back(m_pMini.get()); // the page owns it apart: the chart's answers feed it
    }
    m_pTickTable = new CDrawTickTable(CRect());
    m_pTickTable->m_pHost = this;
    add(m_pTickTable);
    m_pQuoteTable = std::make_unique<CDrawQuoteTable>(CRect());
    m_pQuoteTable->ServeFrom(Services());
    SetPanesSecurity(m_bSelector);
}

void CTechAnalisysPageView::SetPanesSecurity(int relative)
{
    BYTE key10[10] = {};
    std::memcpy(key10, m_key.data(), 9);
    if (m_pRightHq)
        m_pRightHq->SetCodeList(key10, 1, "RightHq", nullptr);
    if (m_pIndexTable)
        m_pIndexTable->SetRelativeMode(relative);
    for (CDrawObj* o : m_aPanes)
        if (o != m_pMini.get() && o != m_pRightHq)
            o->SetRows(key10, 1, nullptr);
    if (m_pQuoteTable) {
        m_pQuoteTable->SetRows(key10, 1, nullptr);
        m_pQuoteTable->SetupRows(nullptr, m_pChart && m_pChart->IsTrendMode() ? QUOTE_LEVEL : QUOTE_KLINE);
        m_pQuoteTable->SetSourceAndRedraw(0, nullptr);
    }
}

CDrawObj* CTechAnalisysPageView::LowerPane() const
{
    const std::size_t chosen = 2 + static_cast<std::size_t>(ChartChoices().nTechLowerPane);
    if (chosen < m_aPanes.size())
        return m_aPanes[chosen];
    return m_aPanes.size() > 2 ? m_aPanes[2] : nullptr;
}

void CTechAnalisysPageView::LayoutPanes()
{
    CDrawObj* lower = LowerPane();
    for (std::size_t i = 2; i < m_aPanes.size(); ++i)
        if (m_aPanes[i] != lower)
            m_aPanes[i]->MoveTo(CRect(), nullptr);
    if (m_aPanes.size() < 2)
        return;
    // what the page keeps at the column's foot stays clear of the panes
    CRect rc = m_rcData;
    rc.bottom = std::max(rc.top, rc.bottom - DataColumnFoot());
    const int head = m_pRightHq ? kRightHqHeight : CDrawIndexTable::WantedHeight();
    // the list keeps its lines while the lower pane still has four of its own
    const int list =
        std::min(m_pListTable->Lines() * kListLineHeight + 4, std::max(0, rc.Height() - head - 4 * kListLineHeight));
    const CRect h(rc.left, rc.top, rc.right, std::min(rc.bottom, rc.top + head));
    const CRect l(rc.left, h.bottom, rc.right, std::min(rc.bottom, h.bottom + list));
    m_aPanes[0]->MoveTo(h, nullptr);
    m_aPanes[1]->MoveTo(l, nullptr);
    if (lower)
        lower->MoveTo(CRect(rc.left, std::min(rc.bottom, l.bottom + 1), rc.right, rc.bottom), nullptr);
    m_pQuoteTable->MoveTo(l, nullptr);
}

void CTechAnalisysPageView::OnToggleMiniTrend()
{
    // the pages that keep no small trend leave the lower pane as it is
    if (TrendDays() || !m_pMini)
        return;
    CDrawObj* before = LowerPane();
    ChartChoices().nTechLowerPane = ChartChoices().nTechLowerPane == 1 ? 0 : 1;
    CDrawObj* after = LowerPane();
    if (before && after && before != after) {
        const CRect rc = before->m_position;
        before->MoveTo(CRect(), nullptr);
        after->MoveTo(rc, nullptr);
    }
    InvalidateRect(&m_rcData, FALSE);
}

bool CTechAnalisysPageView::PlaceColumns()
{
    // the right-hand setting 0 leaves the chart the whole page
    const int width = m_nRightHq == 0 || !m_pListTable ? 0 : m_pListTable->Width();
    if (!PlaceChart(width))
        return false;
    LayoutPanes();
    return true;
}

BOOL CTechAnalisysPageView::RecalcLayout()
{
    if (!m_pChart)
        return TRUE;
    if (!PlaceColumns())
        return FALSE;
    if (m_nReqState != REQ_STOPPED)
        RequestBars(m_pChart->MissingBars(), false, 0);
    Invalidate(FALSE);
    return TRUE;
}

void CTechAnalisysPageView::AskForDataAgain(bool lost)
{
    // An answer on its way is waited for, and a chart holding its bars has all it asked for: a request
    // sent again would bring the same bars once more, taken as older history. A chart that never asked,
    // or whose request went nowhere, starts over as a new security does: its local day history read
    // again, and the lost request's serial forgotten, so that only the new request's answer is taken.
    if (!m_pChart || m_nReqState == REQ_STOPPED || (m_bReqPending && !lost) ||
        (!m_bReqPending && m_pChart->BarCount() > 0))
        return;
    m_bReqPending = 0;
    const int r = std::max(m_pChart->SetContract(m_key.data()), m_pChart->MissingBars());
    if (r > 0)
        RequestBars(r, false, REQ_FIRST);
    else
        m_nReqState = REQ_STOPPED;
    Invalidate(FALSE);
}

void CTechAnalisysPageView::RequestData()
{
    if (m_bReqPending || m_nReqState == REQ_STOPPED || !m_pChart)
        return;
    const bool first = m_nReqState == REQ_FIRST;
    WORD ask = TakeAskType(FirstAskType());
    if (first && m_key[0] < 48 && (m_wAskFirst & 0xF0) == 0x90) {
        // the information marks go first: what is newer than the items the .HID file holds
        auto mark = BuildInfoMarkRequest(m_key.data(), static_cast<DWORD>(m_pChart->m_hid.nNewestDate),
                                         static_cast<WORD>(m_pChart->m_hid.nNewestTime / 100));
        Send(mark.data(), static_cast<int>(mark.size()));
    }
    const WORD serial = TakeSerial();
    if (m_pTickTable) // a first answer brings the day's last deals
        m_pTickTable->SetRequestSerial(serial);
    int count = m_nLastAsked;
    const int r = m_pChart->RequestLongHis();
    if (r == -8888) {
        m_bReqPending = 1;
        return;
    }
    if (r > 0) {
        m_pChart->ApplyLongHis();
        if (m_nPeriod == PERIOD_WEEK || m_nPeriod == PERIOD_MONTH)
            ask = DayAskType(ask);
        count = r;
    }
    m_nLastAsked = count;
    // The packet is kept: N is written when the page has one, else the last request's stays. A day
    // request shares its code with the custom days, so it goes without one (else the station would
    // answer a 日线 chart, or a 周线 chart's day history, with bars of N days).
    WORD n = 0;
    std::memcpy(&n, &m_reqKLine[19], sizeof n);
    if (m_nCustomN != 0)
        n = m_nCustomN;
    if ((ask & 0xF0) == 0x90 && m_nPeriod != PERIOD_CUSTOM_DAYS)
        n = 0;
    if (m_key[0] >= 48)
        FillKLineRequestFutures(m_reqKLine.data(), ask, serial, count, m_key[0],
                                static_cast<LONG>(m_pChart->m_nContractIndex), m_pChart->m_series.m_bSelector, n);
    else
        FillKLineRequest(m_reqKLine.data(), ask, serial, count, m_key.data(), n);
    m_pChart->m_series.AddRequest(serial);
    m_bReqPending = 1;
    Send(m_reqKLine.data(), static_cast<int>(m_reqKLine.size()));
}

void CTechAnalisysPageView::OnPageAnswer(const std::string& packet)
{
    if (!m_pChart || packet.size() < 2)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(packet.data());
    const WORD t = static_cast<WORD>(p[0] | p[1] << 8);
    if ((t & 0xFFF0) == 0x0B20) {
        // information items: merged into the chart's .HID store (tag, key and count checked there)
        m_pChart->OnCommData(p, packet.size());
        return;
    }
    if (t == 0x0F00) {
        if (m_pMini)
            m_pMini->OnAnswer(packet);
        return;
    }
    if (m_pTickTable && m_pTickTable->OnAnswer(p, packet.size(), nullptr))
        InvalidateRect(&m_rcData, FALSE);
    // a stock's first answer carries the day's minutes for the small trend
    if (m_pChart->OnCommData(p, packet.size()) && m_pMini)
        m_pMini->OnAnswer(packet);
}

void CTechAnalisysPageView::OnPageQuotes(SecurityTableViews& views)
{
    // the chart asks for the parts it changed; the right-hand column shows the newest values
    if (m_pChart)
        m_pChart->OnQuoteUpdate();
    for (CDrawObj* o : m_aPanes)
        if (o != m_pMini.get())
            o->OnQuoteUpdate(nullptr, views);
    if (m_pMini)
        m_pMini->OnQuote();
    InvalidateRect(&m_rcData, FALSE);
}

LRESULT CTechAnalisysPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // the layout goes into the frame's table while the frame still holds it
    if (message == WM_DESTROY) {
        SaveChartLayout();
        if (m_pListTable && m_nRightHq != 0)
            m_pListTable->KeepColumnWidth(m_rcData.Width());
    }
    return CBarPageView::WindowProc(message, wParam, lParam);
}

BOOL CTechAnalisysPageView::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_PERIOD_TICK || id == ID_PERIOD_TREND) {
        // Tick and 分时走势 are pages of their own, not periods of this chart: the frame switches
        // (Tick only for a contract or a security that is not an index)
        Services().Securities().nDefaultPeriod = static_cast<int>(id - ID_PERIOD_FIRST);
        if (id != ID_PERIOD_TICK || m_key[0] >= 48 || (m_key[0] & 0x0F) != 0)
            SwitchFramePage(id);
        return TRUE;
    }
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        SetPeriod(static_cast<int>(id - ID_PERIOD_FIRST));
        return TRUE;
    }
    if (OnAdjustCommand(id))
        return TRUE;
    if (id == ID_TOGGLE_MINI_TREND) {
        OnToggleMiniTrend();
        return TRUE;
    }
    if (id == ID_CHART_DATA) {
        if (m_pChart)
            ShowChartDataDlg(*m_pChart, this);
        return TRUE;
    }
    if (m_mouse.OnCommand(m_pChart, id))
        return TRUE;
    if (id == ID_LAYOUT_AS_DEFAULT) {
        // the frame writes the table's file when it closes
        if (HeadRecordFile* t = m_pChart ? LayoutTable(Services().Frame(), *m_pChart) : nullptr)
            m_pChart->StoreAsDefault(t->head);
        return TRUE;
    }
    return OnChartCommand(id) ? TRUE : FALSE;
}

int CTechAnalisysPageView::AdjustModeOf(UINT id)
{
    static const int kModes[] = {ADJUST_NONE, ADJUST_FORWARD, ADJUST_BACKWARD, ADJUST_FIXED};
    return id >= ID_ADJUST_NONE && id <= ID_ADJUST_FIXED ? kModes[id - ID_ADJUST_NONE] : -1;
}

bool CTechAnalisysPageView::OnAdjustCommand(UINT id)
{
    const int mode = AdjustModeOf(id);
    if (mode < 0)
        return false;
    if (m_pChart) {
        m_pChart->SetAdjustMode(mode);
        Invalidate(FALSE);
    }
    return true;
}

BOOL CTechAnalisysPageView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    if (id == ID_INDICATOR_OVERLAY) {
        pCmdUI->SetCheck(ChartChoices().bIndicatorOverlay ? 1 : 0);
        return TRUE;
    }
    if (m_mouse.OnUpdateCmdUI(pCmdUI))
        return TRUE;
    if (id >= ID_ADJUST_NONE && id <= ID_ADJUST_FIXED) {
        pCmdUI->SetCheck(m_pChart && m_pChart->m_nAdjustMode == AdjustModeOf(id) ? 1 : 0);
        return TRUE;
    }
    // the page carries both out itself (its chart's menu offers them too)
    if (id == ID_CHART_DATA) {
        pCmdUI->Enable(m_pChart != nullptr);
        return TRUE;
    }
    if (id == ID_TOGGLE_MINI_TREND) {
        pCmdUI->Enable(TrendDays() == 0 && m_pMini != nullptr);
        return TRUE;
    }
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        // the mark is on the period this chart shows (F8 changes it without a command)
        pCmdUI->SetCheck(id - ID_PERIOD_FIRST == m_nPeriod ? 1 : 0);
        return TRUE;
    }
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return CView::OnUpdateCmdUI(pCmdUI);
    const int n = static_cast<int>(m_pChart->m_aPanels.size());
    const int a = m_pChart->m_nActivePanel >= 0 && m_pChart->m_nActivePanel < n ? m_pChart->m_nActivePanel : n - 1;
    const CDrawChart& active = *m_pChart->m_aPanels[static_cast<std::size_t>(a)];
    if (id >= ID_PANELS_FIRST && id <= ID_PANELS_LAST) {
        pCmdUI->SetCheck(static_cast<int>(id - ID_PANELS_BASE) == n ? 1 : 0);
        return TRUE;
    }
    if (id == ID_BAR_CANDLE || id == ID_BAR_OHLC || id == ID_BAR_POINT_FIGURE) {
        const BYTE style = active.m_byUserBarStyle == 2 || active.m_byUserBarStyle == 4 ? active.m_byUserBarStyle : 1;
        pCmdUI->SetCheck(style == (id == ID_BAR_CANDLE ? 1 : id == ID_BAR_OHLC ? 2 : 4) ? 1 : 0);
        return TRUE;
    }
    if (id == ID_AXIS_INVERT || id == ID_AXIS_NORMAL) {
        pCmdUI->SetCheck((active.m_byFlag != 0) == (id == ID_AXIS_INVERT) ? 1 : 0);
        return TRUE;
    }
    if (id == ID_HISTORY_TREND) {
        pCmdUI->Enable(m_key[0] < 48 && m_pChart->m_bCursorShown && m_pChart->m_nCursor > 0);
        return TRUE;
    }
    return CView::OnUpdateCmdUI(pCmdUI);
}

BOOL CTechAnalisysPageView::OnViewKey(UINT vk)
{
    if (!m_pChart)
        return FALSE;
    const int before = m_pChart->m_nCursor;
    const bool shown = m_pChart->m_bCursorShown;
    const int first = m_pChart->m_aPanels.empty() ? 0 : m_pChart->m_aPanels.front()->m_nFirst;
    if (m_pChart->OnKeyDown(vk, CtrlHeld())) {
        if (shown && m_pChart->m_bCursorShown && !m_pChart->m_aPanels.empty() &&
            m_pChart->m_aPanels.front()->m_nFirst == first && GetWidget()) {
            // the bars stay where they are: the cross-hair moves in XOR on the back image, the titles
            // and the data column are drawn again at once
            CClientDC dc(this);
            m_pChart->DrawCrossHairAt(&dc, before);
            m_pChart->DrawTitlesNow(&dc);
            dc.FillSolidRect(&m_pChart->m_rcTimeAxis, Services().Color(1));
            m_pChart->DrawTimeAxis(&dc);
            ShowCursorData(&dc);
            m_pChart->DrawCrossHair(&dc);
        } else {
            Invalidate(FALSE);
        }
        return TRUE;
    }
    if (vk < VK_PRIOR || vk > VK_F10)
        return FALSE;
    switch (vk) {
    case VK_LEFT: // the chart stood at its first bar: older history, in blocks of the last request's size
        RequestBars(m_nLastAsked, true, 0);
        return FALSE;
    case VK_UP:   // wider bars
    case VK_DOWN: // more bars
        RequestBars(m_pChart->Zoom(vk == VK_UP ? 1 : -1), false, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CTechAnalisysPageView::OnPageCommand(PageCommand c, UINT)
{
    if (!m_pChart)
        return FALSE;
    // the deals (F1) are the frame's deals page of the security; the bars as a list are the
    // chart-data command's
    switch (c) {
    case PageCommand::Information: // the stock's information
        return Services().Frame() ? Services().Frame()->ShowF10Info(m_key.data(), this) : FALSE;
    case PageCommand::NextPeriod: { // a relative contract's continuous chart has days, weeks and months only
        int p = m_nPeriod + 1;
        if (p < 5 || p > 14)
            p = m_bSelector ? PERIOD_DAY : 5;
        else if (m_bSelector && p < PERIOD_DAY)
            p = PERIOD_DAY;
        SetPeriod(p);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void CTechAnalisysPageView::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (m_mouse.OnKeyDown(m_pChart, nChar))
        return;
    CBarPageView::OnKeyDown(nChar, 0, 0);
}

void CTechAnalisysPageView::SetPeriod(int n)
{
    const int p = n >= 4 && n <= 15 ? n : 5;
    const bool changed = p != m_nPeriod;
    m_nPeriod = static_cast<BYTE>(p);
    // a custom period reached from another one takes its own setting
    if (p == PERIOD_CUSTOM_MIN && (changed || m_nCustomN == 0))
        m_nCustomN = static_cast<WORD>(ChartChoices().nCustomMinutes);
    else if (p == PERIOD_CUSTOM_DAYS && (changed || m_nCustomN == 0))
        m_nCustomN = static_cast<WORD>(ChartChoices().nCustomDays);
    SetAskTypes(p);
    if (!m_pChart)
        return;
    SaveChartLayout();
    int r = m_pChart->SetPeriod(p, m_nCustomN);
    LoadChartLayout();
    r = std::max(r, m_pChart->MissingBars());
    if (r < 1)
        m_nReqState = REQ_STOPPED;
    else
        RequestBars(r, false, REQ_FOLLOW);
    Invalidate(FALSE);
}

bool CTechAnalisysPageView::SetPageSecurity(const BYTE* key7, int period)
{
    if (period >= 4 && period <= 15 && period != m_nPeriod) {
        m_nPeriod = static_cast<BYTE>(period);
        if (m_nCustomN != 0 && period != PERIOD_CUSTOM_MIN && period != PERIOD_CUSTOM_DAYS)
            m_nCustomN = 0;
        else if (period == PERIOD_CUSTOM_MIN) // a new custom period takes its own setting
            m_nCustomN = static_cast<WORD>(ChartChoices().nCustomMinutes);
        else if (period == PERIOD_CUSTOM_DAYS)
            m_nCustomN = static_cast<WORD>(ChartChoices().nCustomDays);
        if (m_pChart)
            m_pChart->ApplyPeriod(period, m_nCustomN);
    }
    SetSecurity(key7);
    return true;
}

void CTechAnalisysPageView::KeepInPageRecord(PvInfo& rec) const
{
    // a page whose security is unknown keeps the record it was opened with
    if (!m_pChart)
        return;
    std::memcpy(rec.abKey, m_key.data(), 7);
    std::memcpy(&rec.nIndex, m_key.data() + 7, sizeof rec.nIndex);
    rec.dwSubKind =
        static_cast<DWORD>(m_nPeriod) | static_cast<DWORD>(m_bSelector) << 8 | static_cast<DWORD>(m_nCustomN) << 16;
}

void CTechAnalisysPageView::SetSecurity(const BYTE* key7)
{
    BYTE key[9];
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    if (!FindStockRecord(Services().Securities(), key, false))
        return;
    std::memcpy(m_key.data(), key, 9);
    m_wAskBase = m_key[0] >= 48 ? 0x8900 : 0x0900;
    SetAskTypes(m_nPeriod);
    if (!m_pChart)
        return;
    SetPanesSecurity(m_bSelector);
    PlaceColumns(); // a contract's column is wider than a share's
    const int r = m_pChart->SetContract(m_key.data());
    if (m_pMini)
        m_pMini->SetStock(m_key.data());
    if (r > 0)
        RequestBars(r, false, REQ_FIRST);
    else
        m_nReqState = REQ_STOPPED;
    Invalidate(FALSE);
}

void CTechAnalisysPageView::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeFocus();
    // a click on the small trend or on a share's deals switches the lower pane; on a contract's deals it
    // shows the other columns
    if (m_pMini && m_pMini->HitTest(point.x, point.y, nullptr, 1))
        return;
    if (m_pTickTable && m_pTickTable->m_position.PtInRect(point)) {
        m_pTickTable->HitTest(point.x, point.y, nullptr, HIT_DOWN);
        InvalidateRect(&m_rcData, FALSE);
        return;
    }
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    if (m_mouse.OnLButtonDown(m_pChart, nFlags, point))
        return;
    // a press on the selected chart first; one that only changed the active region is then taken as a
    // fresh press, which moves the cursor
    int hit = m_bChartSelected ? m_pChart->HitTest(point, 0x21) : 0;
    if (hit == 0)
        hit = m_pChart->HitTest(point, 1);
    m_bChartSelected = true;
    Invalidate(FALSE);
}

void CTechAnalisysPageView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_pChart && m_mouse.OnMouseMove(m_pChart, nFlags, point))
        return;
    CBarPageView::OnMouseMove(nFlags, point);
}

void CTechAnalisysPageView::OnLButtonUp(UINT nFlags, CPoint point) { m_mouse.OnLButtonUp(m_pChart, nFlags, point); }

void CTechAnalisysPageView::OnRButtonDown(UINT nFlags, CPoint point) { m_mouse.OnRButtonDown(m_pChart, nFlags, point); }

void CTechAnalisysPageView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // a double-clicked bid or ask price of the quote list opens the order ticket on it
    if (m_pListTable && !m_pQuoteTable->IsSelectable() && m_pListTable->m_position.PtInRect(point)) {
        if (const int hit = m_pListTable->HitTest(point.x, point.y, nullptr, HIT_DBLCLK); hit & HIT_QUICK_ORDER)
            m_pListTable->OnCellDoubleClick(hit & ~HIT_QUICK_ORDER, nullptr);
        return;
    }
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    // a double click while an information tip shows lists the stock's items
    if (m_pChart->ShowInfoMine(point))
        return;
    if (m_mouse.OnLButtonDblClk(m_pChart, nFlags, point))
        return;
    m_bChartSelected = true;
    m_pChart->OnDoubleClick(m_pChart->HitTest(point, 0x81));
    Invalidate(FALSE);
}

void CTechAnalisysPageView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (!m_pChart || m_mouse.OnRButtonUp(m_pChart, nFlags, point))
        return;
    TrackChartMenu(this, *m_pChart, point);
}

void CTechAnalisysPageView::ShowCursorData(CDC* dc)
{
    CDrawQuoteTable& q = *m_pQuoteTable;
    const int n = m_pChart ? m_pChart->BarCount() : 0;
    const int at = m_pChart ? m_pChart->m_nCursor : -1;
    if (!m_pChart || !m_pChart->m_bCursorShown || at < 0 || at >= n) {
        q.m_wSource = 0;
        return;
    }
    q.m_wSource = 1;
    if (q.Layout() != QUOTE_LEVEL) {
        const auto v = m_pChart->CursorValues();
        std::array<int32_t, 10> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<int32_t>(v[i]);
        q.UpdateValues(a.data(), nullptr, dc);
        return;
    }
    // a trend's minute: its price against the reference, the day's average up to it
    const Bar* bars = m_pChart->Bars();
    const double div = m_pChart->m_nPriceDivisor ? m_pChart->m_nPriceDivisor : 1;
    const int day = TimeToDate(bars[at].nTime);
    double amount = 0, volume = 0;
    for (int i = at; i >= 0 && TimeToDate(bars[i].nTime) == day; --i) {
        amount += static_cast<double>(bars[i].nClose) * bars[i].nVolume;
        volume += bars[i].nVolume;
    }
    BYTE key10[10] = {};
    std::memcpy(key10, m_key.data(), 9);
    QuoteChartBar b{};
    b.nTime = static_cast<int32_t>(TimeToInt(bars[at].nTime, true));
    b.dPrice = bars[at].nClose / div;
    b.dAverage = volume > 0 ? amount / volume / div : b.dPrice;
    b.dReference = GetStockRefValue(Services().Securities(), key10) / div;
    b.nVolume = bars[at].nVolume;
    b.nOpenInterest = m_key[0] >= 48 ? bars[at].nExtra : 0;
    q.m_anDecimals[0] = static_cast<uint16_t>(std::max(0, static_cast<int>(m_pChart->m_nDecimals)));
    if (m_key[0] >= 48)
        if (const int idx = GetStockIndex(Services().Securities(), m_key.data());
            idx >= 0 && idx < Services().Securities().nQhCount && Services().Securities().pQhHq)
            q.m_nOiBase =
                static_cast<int32_t>(Services().Securities().pQhHq[idx].Slot(24)); // the previous open interest
    q.UpdateFromChart(b, nullptr, dc, true);
}

void CTechAnalisysPageView::DrawPage(CDC* pDC, const CRect& rc)
{
    m_pChart->m_pDrawTool = &m_mouse.m_tool;
    // a push repaints a few columns: what lies outside the paint's clip is left as it is
    CRect clip;
    if (pDC->GetClipBox(&clip) == ERROR_REGION || clip.IsRectEmpty())
        clip = rc;
    m_pChart->DrawParts(pDC, pDC->GetClipRects());
    if (CRect meet; meet.IntersectRect(&m_rcData, &clip)) {
        DrawColumnFrame(pDC, m_rcData);
        ShowCursorData(nullptr);
        for (CDrawObj* o : m_aPanes)
            if (!o->m_position.IsRectEmpty() && (o != m_pListTable || !m_pQuoteTable->IsSelectable()))
                o->Draw(pDC, clip);
        m_pQuoteTable->Draw(pDC, clip);
    }
    // the cross-hair goes on the back image in XOR, over the freshly drawn chart
    m_pChart->DrawCrossHair(pDC);
    m_mouse.PaintFeedback(pDC);
}
