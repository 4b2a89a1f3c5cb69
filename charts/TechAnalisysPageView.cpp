#include "charts/TechAnalisysPageView.h"
#include "platform/core/Clock.h"

#include "charts/ChartDataDlg.h"
#include "charts/TrendChartMini.h"

#include <ctime>

#include "pages/FrameServices.h"
#include "platform/ui/AppFrame.h"
#include "pages/MainFrameFiles.h"
#include "formula/FormulaStore.h"
#include "market/ContractLookups.h"
#include "market/MarketLink.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/Input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int g_nCustomMinutes = 10;
int g_nCustomDays = 2;
BYTE g_bLoadingScreen = 0;
BYTE g_bRestoringPage = 0;

CView* CreateTechAnalysisPage(const BYTE* key7, int period) { return new CTechAnalisysPageView(key7, period); }

CTechAnalisysPageView::CTechAnalisysPageView(const BYTE* key7, int period, WORD customN)
    : CBarPageView(PAGE_KIND), m_nCustomN(customN), m_nInitialPeriod(period >= 0 ? period & 0xFF : period)
{
    std::memcpy(m_key.data(), key7, 7);
    m_key[7] = m_key[8] = 0xFF;
    if (period > 0xFF)
        m_bSelector = static_cast<BYTE>(period >> 8);
    period = m_nInitialPeriod;
    if (period >= 4 && period <= 15)
        m_nPeriod = static_cast<BYTE>(period);
}

namespace {
constexpr int kMiniTrendMinHeight = 80;
std::vector<CTechAnalisysPageView*> g_aLivePages;

// a formula saved in the store is rebuilt on every open chart
void HookFormulaBroadcast()
{
    CFormulaStore* store = ChartFormulaStore();
    if (!store || store->m_fnBroadcast)
        return;
    store->m_fnBroadcast = [](const std::string& name) {
        for (CTechAnalisysPageView* v : g_aLivePages)
            if (v->m_pChart)
                v->m_pChart->OnFormulaSaved(name);
    };
}
} // namespace

CTechAnalisysPageView::~CTechAnalisysPageView()
{
    SaveChartLayout();
    std::erase(g_aLivePages, this);
}

namespace {
// the frame's layout table of the chart's mode
HeadRecordFile* LayoutTable(const CKLineChartObj& chart)
{
    IFrameServices* f = FrameServices();
    return f ? f->UserFile(LayoutFileName(chart.Mode())) : nullptr;
}
} // namespace

void CTechAnalisysPageView::SaveChartLayout()
{
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    if (HeadRecordFile* t = LayoutTable(*m_pChart))
        m_pChart->SaveLayout(t->records, static_cast<std::uint32_t>(ClockNow()));
}

void CTechAnalisysPageView::LoadChartLayout()
{
    if (!m_pChart)
        return;
    if (HeadRecordFile* t = LayoutTable(*m_pChart))
        m_pChart->LoadLayout(t->records, t->head);
}

void CTechAnalisysPageView::ChoosePeriod()
{
    if (g_bLoadingScreen || g_bRestoringPage || (m_nInitialPeriod >= 4 && m_nInitialPeriod <= 15)) {
        g_bRestoringPage = 0;
        if (m_nPeriod == PERIOD_CUSTOM_MIN && m_nCustomN == 0)
            m_nCustomN = static_cast<WORD>(g_nCustomMinutes);
        else if (m_nPeriod == PERIOD_CUSTOM_DAYS && m_nCustomN == 0)
            m_nCustomN = static_cast<WORD>(g_nCustomDays);
    } else {
        m_nPeriod = static_cast<BYTE>(g_nDefaultPeriod >= 4 && g_nDefaultPeriod <= 15 ? g_nDefaultPeriod : PERIOD_DAY);
        if (m_nPeriod == PERIOD_CUSTOM_MIN)
            m_nCustomN = static_cast<WORD>(g_nCustomMinutes);
        else if (m_nPeriod == PERIOD_CUSTOM_DAYS)
            m_nCustomN = static_cast<WORD>(g_nCustomDays);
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
    const STOCKCODE* rec = FindStockRecord(key, false);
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
            m_bSelector = ResolvePageContract(k10, PageContractMonth());
            std::memcpy(m_key.data(), k10, 9);
        }
    }
    m_panes.SetSecurity(m_key.data());
    m_panes.OnQuoteUpdate();
    ChoosePeriod();
    SaveChartLayout();
    if (std::find(g_aLivePages.begin(), g_aLivePages.end(), this) == g_aLivePages.end())
        g_aLivePages.push_back(this);
    HookFormulaBroadcast();
    m_chart = std::make_unique<CKLineChartObj>(this, m_key.data(), m_nPeriod, m_nCustomN);
    m_pChart = m_chart.get();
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
        m_pMini = std::make_unique<CTrendChartMini>(CRect(), m_key.data());
        m_pMini->m_pHost = this;
    }
    if (const int days = TrendDays())
        m_pChart->SetTrendDays(days);
    LoadChartLayout();
    StartLoading();
}

bool CTechAnalisysPageView::PlaceColumns()
{
    if (!PlaceChart(CTechRightPanes::ColumnWidth(m_key.data())))
        return false;
    m_panes.Layout(m_rcData);
    return true;
}

BOOL CTechAnalisysPageView::RecalcLayout()
{
    if (!m_pChart)
        return TRUE;
    if (!PlaceColumns())
        return FALSE;
    if (m_pMini) { // the lower part of the data column, never over its quote lines
        const int top = std::max(m_panes.m_rcQuote.bottom, m_rcData.bottom - m_rcData.Height() * 2 / 5);
        // too short to carry a price and a volume axis: the deals keep the room
        const bool room = m_rcData.bottom - top >= kMiniTrendMinHeight;
        m_pMini->MoveTo(room ? CRect(m_rcData.left + 1, top, m_rcData.right, m_rcData.bottom)
                             : CRect(m_rcData.left, m_rcData.bottom, m_rcData.right, m_rcData.bottom),
                        nullptr);
    }
    if (m_nReqState != REQ_STOPPED)
        RequestBars(m_pChart->MissingBars(), false, 0);
    Invalidate(FALSE);
    return TRUE;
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
    // N rides along for the custom periods only, so that a later day request is never read as custom
    const WORD n = (m_nPeriod == PERIOD_CUSTOM_MIN || m_nPeriod == PERIOD_CUSTOM_DAYS) ? m_nCustomN : 0;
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
    // a stock's first answer carries the day's minutes for the small trend
    if (m_pChart->OnCommData(p, packet.size()) && m_pMini)
        m_pMini->OnAnswer(packet);
}

void CTechAnalisysPageView::OnPageQuotes()
{
    // the chart asks for the parts it changed; the right-hand column shows the newest values
    const bool chart = m_pChart && m_pChart->OnQuoteUpdate();
    if (m_panes.OnQuoteUpdate() || chart)
        InvalidateRect(&m_rcData, FALSE);
    if (m_pMini)
        m_pMini->OnQuote();
}

LRESULT CTechAnalisysPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // the layout goes into the frame's table while the frame still holds it
    if (message == WM_DESTROY)
        SaveChartLayout();
    return CBarPageView::WindowProc(message, wParam, lParam);
}

BOOL CTechAnalisysPageView::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_PERIOD_TICK || id == ID_PERIOD_TREND) {
        // Tick and 分时走势 are pages of their own, not periods of this chart: the frame switches
        // (Tick only for a contract or a security that is not an index)
        g_nDefaultPeriod = static_cast<int>(id - ID_PERIOD_FIRST);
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
    if (id == ID_CHART_DATA) {
        if (m_pChart)
            ShowChartDataDlg(*m_pChart, this);
        return TRUE;
    }
    if (m_mouse.OnCommand(m_pChart, id))
        return TRUE;
    if (id == ID_LAYOUT_AS_DEFAULT) {
        // the frame writes the table's file when it closes
        if (HeadRecordFile* t = m_pChart ? LayoutTable(*m_pChart) : nullptr)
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
        pCmdUI->SetCheck(g_bIndicatorOverlay ? 1 : 0);
        return TRUE;
    }
    if (m_mouse.OnUpdateCmdUI(pCmdUI))
        return TRUE;
    if (id >= ID_ADJUST_NONE && id <= ID_ADJUST_FIXED) {
        pCmdUI->SetCheck(m_pChart && m_pChart->m_nAdjustMode == AdjustModeOf(id) ? 1 : 0);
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
    if (id == ID_BAR_CANDLE || id == ID_BAR_OHLC) {
        pCmdUI->SetCheck((active.m_byUserBarStyle == 2) == (id == ID_BAR_OHLC) ? 1 : 0);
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

BOOL CTechAnalisysPageView::OnViewKey(UINT ch)
{
    if (!m_pChart)
        return FALSE;
    const int before = m_pChart->m_nCursor;
    const bool shown = m_pChart->m_bCursorShown;
    const int first = m_pChart->m_aPanels.empty() ? 0 : m_pChart->m_aPanels.front()->m_nFirst;
    if (m_pChart->OnKeyDown(ch, CtrlHeld())) {
        if (shown && m_pChart->m_bCursorShown && !m_pChart->m_aPanels.empty() &&
            m_pChart->m_aPanels.front()->m_nFirst == first && GetWidget()) {
            // the bars stay where they are: the cross-hair moves in XOR on the back image, the titles
            // and the data column are drawn again at once
            CClientDC dc(this);
            m_pChart->DrawCrossHairAt(&dc, before);
            m_pChart->DrawTitlesNow(&dc);
            dc.FillSolidRect(&m_pChart->m_rcTimeAxis, SysCtrlGetColor(1));
            m_pChart->DrawTimeAxis(&dc);
            DrawDataColumn(&dc, m_rcData);
            m_pChart->DrawCrossHair(&dc);
        } else {
            Invalidate(FALSE);
        }
        return TRUE;
    }
    if (ch < 33 || ch > 121)
        return FALSE;
    switch (ch) {
    case 37: // the chart stood at its first bar: older history, in blocks of the last request's size
        RequestBars(m_nLastAsked, true, 0);
        return FALSE;
    case 38: // up: wider bars
    case 40: // down: more bars
        RequestBars(m_pChart->Zoom(ch == 38 ? 1 : -1), false, 0);
        return FALSE;
    case 112: // F1: the bars as a list
        ShowChartDataDlg(*m_pChart, this);
        return TRUE;
    case 121: // F10: the stock's information
        return FrameServices() ? FrameServices()->ShowF10Info(m_key.data(), this) : FALSE;
    case 119: { // F8: next period; a relative contract's continuous chart has days, weeks and months only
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
        m_nCustomN = static_cast<WORD>(g_nCustomMinutes);
    else if (p == PERIOD_CUSTOM_DAYS && (changed || m_nCustomN == 0))
        m_nCustomN = static_cast<WORD>(g_nCustomDays);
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
            m_nCustomN = static_cast<WORD>(g_nCustomMinutes);
        else if (period == PERIOD_CUSTOM_DAYS)
            m_nCustomN = static_cast<WORD>(g_nCustomDays);
        if (m_pChart)
            m_pChart->ApplyPeriod(period, m_nCustomN);
    }
    SetSecurity(key7);
    return true;
}

void CTechAnalisysPageView::SetSecurity(const BYTE* key7)
{
    BYTE key[9];
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    if (!FindStockRecord(key, false))
        return;
    std::memcpy(m_key.data(), key, 9);
    m_wAskBase = m_key[0] >= 48 ? 0x8900 : 0x0900;
    SetAskTypes(m_nPeriod);
    m_panes.SetSecurity(m_key.data());
    m_panes.OnQuoteUpdate();
    if (!m_pChart)
        return;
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
    // a click on the small trend switches the lower pane
    if (m_pMini && m_pMini->HitTest(point.x, point.y, nullptr, 1))
        return;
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

void CTechAnalisysPageView::DrawDataColumn(CDC* dc, const CRect& rc)
{
    DrawColumnFrame(dc, rc);
    if (!m_pChart || m_pChart->BarCount() == 0)
        return;
    auto v = m_pChart->CursorValues();
    const double d = m_pChart->m_nPriceDivisor ? m_pChart->m_nPriceDivisor : 1;
    const int dec = m_pChart->m_nDecimals;
    const int at =
        m_pChart->m_bCursorShown && m_pChart->m_nCursor >= 0 ? m_pChart->m_nCursor : m_pChart->BarCount() - 1;
    const COLORREF plain = SysCtrlGetColor(80);
    std::vector<std::pair<std::string, COLORREF>> lines;
    lines.emplace_back(m_pChart->GetBarTimeText(at), plain);
    char buf[64];
    static const char* const kPrices[] = {"开盘", "最高", "最低", "收盘"};
    for (int i = 1; i <= 4; ++i) {
        std::snprintf(buf, sizeof buf, "%s %.*f", kPrices[i - 1], dec, v[static_cast<std::size_t>(i)] / d);
        lines.emplace_back(buf, PriceColor(v[static_cast<std::size_t>(i)], v[8]));
    }
    std::snprintf(buf, sizeof buf, "成交量 %ld", static_cast<long>(v[6]));
    lines.emplace_back(buf, plain);
    if (m_key[0] < 48)
        std::snprintf(buf, sizeof buf, "成交额 %ld", static_cast<long>(v[5]));
    else
        std::snprintf(buf, sizeof buf, "持仓 %ld", static_cast<long>(v[7]));
    lines.emplace_back(buf, plain);
    const double chg = v[8] ? (v[4] - v[8]) * 100.0 / v[8] : 0;
    std::snprintf(buf, sizeof buf, "涨幅 %+.2f%%", chg);
    lines.emplace_back(buf, plain);
    DrawColumnLines(dc, rc, lines);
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
        if (m_pChart->m_bCursorShown)
            DrawDataColumn(pDC, m_rcData);
        else
            m_panes.Draw(pDC, clip);
    }
    if (m_pMini)
        m_pMini->Draw(pDC, rc);
    // the cross-hair goes on the back image in XOR, over the freshly drawn chart
    m_pChart->DrawCrossHair(pDC);
    m_mouse.PaintFeedback(pDC);
}
