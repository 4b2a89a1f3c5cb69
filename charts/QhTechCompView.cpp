/*
 * Hosts the arbitrage chart as a page: it owns the ArbSetting the chart points to, fetches both
 * legs' bars from the market service and draws a quote table of C, A and B at the cursor. Requests
 * go out per leg, one at a time. RequestLegBars sets each leg's count, RequestData sends only for
 * legs with nothing pending, and OnPageAnswer passes each answer to the chart and, once neither
 * leg waits, asks for the rest until the requested bars have arrived or the pair counts as
 * finished (m_nCombined 3). The setting comes from a restored block or the dialog choices and its
 * layout from Cvi.dat, where the destructor stores it back. Mouse and key input goes first to
 * m_mouse, then to the chart, then to the base page.
 */
#include "charts/QhTechCompView.h"
#include "pages/core/DialogChoices.h"
#include "platform/core/Clock.h"

#include "charts/core/ChartLayout.h"
#include "market/ContractLookups.h"
#include "market/MarketData.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "pages/ContractEntryDlg.h"
#include "pages/DrawQuoteTable.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/Input.h"

#include <algorithm>
#include <cstring>
#include <ctime>

// The setting is saved and restored as raw bytes, so its size must match the stored record size.
static_assert(sizeof(ArbSetting) == kCompSettingSize);

CView* CreateQhTechCompPage(const PvInfo&) { return new CQhTechCompView; }

CQhTechCompView::CQhTechCompView() : CChartPageView(PAGE_KIND) {}

CQhTechCompView::~CQhTechCompView() { StoreSetting(); }

// Copies the setting and puts the chart's current layout blob into abLayout when the blob has
// exactly that size; otherwise the setting's own layout stays.
std::string CQhTechCompView::SaveSettingsBlock() const
{
    ArbSetting s = m_def;
    if (m_pChart) {
        const std::vector<BYTE> blob = m_pChart->BuildLayoutBlob();
        if (blob.size() == sizeof s.abLayout)
            std::memcpy(s.abLayout, blob.data(), blob.size());
    }
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

void CQhTechCompView::RestoreSettingsBlock(const std::string& block)
{
    // A block of any other size is ignored, and OnInitialUpdate then takes the dialog's current
    // setting.
    if (block.size() != sizeof m_def)
        return;
    std::memcpy(&m_def, block.data(), sizeof m_def);
    m_bRestored = true;
}

// Nothing is stored without a chart, for a page whose leg was not found, or without the frame. The
// bytes past kCviHeadSize go as the layout blob, together with the whole block and the current
// time.
void CQhTechCompView::StoreSetting()
{
    IFrameServices* f = Services().Frame();
    if (!m_pChart || m_bNoSecurity || !f)
        return;
    if (HeadRecordFile* t = f->UserFile("Cvi.dat")) {
        const std::string s = SaveSettingsBlock();
        std::vector<BYTE> blob(s.begin() + static_cast<std::ptrdiff_t>(kCviHeadSize), s.end());
        StoreCviLayout(t->records, reinterpret_cast<const BYTE*>(s.data()), blob,
                       static_cast<std::uint32_t>(ClockNow()));
    }
}

// Fills the leg's three request types for the period by whether it is a futures leg; RequestData
// sends [0] normally, [1] in REQ_FIRST and [2] in REQ_FOLLOW.
void CQhTechCompView::SetLegAskTypes(int period, int leg)
{
    auto& a = m_awAsk[static_cast<std::size_t>(leg)];
    MakeLegAskTypes(m_def.aLegs[leg].abKey[0] >= 48, period, a[0], a[1], a[2]);
}

void CQhTechCompView::OnInitialUpdate()
{
    if (!m_bRestored) {
        // a fresh page takes the current setting; its contracts are then chosen anew
        std::memcpy(&m_def, DialogChoices().abCompSetting, sizeof m_def);
        std::memset(DialogChoices().abCompSetting, 0, sizeof m_def.aLegs);
    }
    // A period outside 5..14 falls back to the day period.
    if (m_def.bPeriod < 5 || m_def.bPeriod > 14)
        m_def.bPeriod = PERIOD_DAY;
    const int month = PageContractMonth();
    for (int k = 0; k < 2; ++k) {
        ArbLegKey& leg = m_def.aLegs[k];
        BYTE key[10];
        std::memcpy(key, &leg, 10);
        key[7] = key[8] = 0xFF;
        // A leg missing from the tables ends set-up with m_bNoSecurity, before any chart is made,
        // so the handlers that check m_pChart do nothing.
        if (!FindStockRecord(Services().Securities(), key, false)) {
            m_bNoSecurity = true;
            Invalidate(FALSE);
            return;
        }
        // a relative contract is shown as the real contract it stands for now; the setting keeps the choice
        const BYTE selector = leg.bSelector;
        if (key[0] >= 48 && selector) {
            key[9] = selector;
            ResolvePageContract(Services().Securities(), key, month);
        }
        // The resolved key's first seven bytes become the leg's key and bytes 7 and 8 its nIndex;
        // the selector is put back so the setting keeps the relative choice.
        std::memcpy(leg.abKey, key, 7);
        std::memcpy(&leg.nIndex, key + 7, 2);
        leg.bSelector = selector;
    }
    // without regions of its own the pair's saved layout, else the default for arbitrage pages
    if (m_def.abLayout[0] == 0)
        if (IFrameServices* f = Services().Frame())
            if (HeadRecordFile* t = f->UserFile("Cvi.dat")) {
                // A matching record's layout starts kCviHeadSize bytes in, as StoreSetting writes
                // it; the file's head serves only when it is layout-sized and its first byte is
                // non-zero.
                const int at = FindCviRecord(t->records, reinterpret_cast<const BYTE*>(&m_def));
                if (at >= 0)
                    std::memcpy(m_def.abLayout, t->records[static_cast<std::size_t>(at)].data() + kCviHeadSize,
                                sizeof m_def.abLayout);
                else if (t->head.size() == sizeof m_def.abLayout && t->head[0] != 0)
                    std::memcpy(m_def.abLayout, t->head.data(), sizeof m_def.abLayout);
            }
    // The chart keeps a pointer to m_def, so the setting must outlive it; its constructor's
    // SetLegs already fills the futures flags and contract indices used below.
    m_pChart = std::make_unique<CQhTechCompTu>(this, &m_def);
    m_pCursorTable = std::make_unique<CDrawQuoteTable>(CRect(0, 0, 0, 0));
    m_pCursorTable->ServeFrom(Services());
    BYTE keyA[10] = {};
    std::memcpy(keyA, m_def.aLegs[0].abKey, 7);
    keyA[7] = keyA[8] = 0xFF;
    m_pCursorTable->SetKey(keyA);
    m_pCursorTable->m_bKind = m_pChart->m_series.m_bMarketFlag;
    m_pCursorTable->SetupRows(nullptr, QUOTE_THREE);
    // Both legs start in REQ_FIRST so their first request uses the first ask type; RecalcLayout
    // then sends it once the view has a size.
    for (int k = 0; k < 2; ++k) {
        SetLegAskTypes(m_def.bPeriod, k);
        m_anReqState[static_cast<std::size_t>(k)] = REQ_FIRST;
    }
    m_nCombined = 0;
    RecalcLayout();
}

BOOL CQhTechCompView::RecalcLayout()
{
    if (!m_pChart)
        return TRUE;
    CRect rc;
    GetClientRect(&rc);
    // An empty client area returns FALSE with nothing sized or asked. Bars are requested only
    // while neither leg is REQ_STOPPED, for what the chart's new size misses.
    if (rc.Width() <= 0 || rc.Height() <= 0)
        return FALSE;
    m_pChart->MoveTo(rc);
    if (m_anReqState[0] != REQ_STOPPED && m_anReqState[1] != REQ_STOPPED)
        RequestLegBars(m_pChart->MissingBars(), true);
    Invalidate(FALSE);
    return TRUE;
}

void CQhTechCompView::RequestLegBars(int count, bool reset)
{
    if (count < 1 || m_nCombined == 3 || !m_pChart)
        return;
    if (reset) {
        m_nRequested = count;
        m_nReceived = 0;
    }
    for (int k = 0; k < 2; ++k) {
        // Each leg asks 100 bars more than count, less what it already holds unmerged. With count
        // 200 and 120 unmerged, need is 300 and the count is -180; with 350 unmerged the leg asks
        // nothing. The negative sign marks a count that RequestData sends.
        const int need = count + 100;
        const int unmerged = m_pChart->m_combo.m_legs[k].Unmerged();
        if (unmerged >= need) {
            m_anReqCount[static_cast<std::size_t>(k)] = 0;
            m_abNothingToAsk[static_cast<std::size_t>(k)] = 1;
        } else {
            m_anReqCount[static_cast<std::size_t>(k)] = -(need - std::max(unmerged, 0));
            m_abNothingToAsk[static_cast<std::size_t>(k)] = 0;
        }
    }
    RequestData();
}

void CQhTechCompView::RequestData()
{
    if (!m_pChart)
        return;
    CArbCombo& c = m_pChart->m_combo;
    for (int k = 0; k < 2; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (m_abNothingToAsk[i])
            continue;
        // one request per leg at a time: its answer decides what comes next
        if (c.m_legs[k].wReqSeq != 0)
            continue;
        // The plain type goes out unless the leg's state picks the first or follow type, which
        // moves the leg to REQ_RUNNING; a stopped leg's count becomes 0, so it sends nothing.
        const auto& ask = m_awAsk[i];
        WORD t = ask[0];
        int count = m_anReqCount[i];
        if (m_anReqState[i] == REQ_STOPPED) {
            count = 0;
        } else if (m_anReqState[i] == REQ_FIRST) {
            t = ask[1];
            m_anReqState[i] = REQ_RUNNING;
        } else if (m_anReqState[i] == REQ_FOLLOW) {
            t = ask[2];
            m_anReqState[i] = REQ_RUNNING;
        }
        // The leg is marked as asked before sending, so later calls send nothing for it until
        // RequestLegBars sets a count again.
        m_abNothingToAsk[i] = 1;
        if (count >= 0)
            continue;
        // the leg's local day file first: only the days it lacks are asked (weeks and months as days)
        const int his = m_pChart->RequestLongHisOf(c.m_legs[k].series, m_def.aLegs[k].abKey);
        // A result of -8888 sends nothing for this leg. A positive result rebuilds the series from
        // the file and replaces the count, so only the days the file lacks are asked.
        if (his == -8888)
            continue;
        if (his > 0) {
            c.m_legs[k].series.RebuildFromLongHis();
            if (m_def.bPeriod == PERIOD_WEEK || m_def.bPeriod == PERIOD_MONTH)
                t = static_cast<WORD>((t & 0xFF0F) | 0x90);
            count = -his;
        }
        // The serial is kept in wReqSeq and in the series, so the answer can be matched and no
        // second request goes out before it.
        const WORD serial = Services().Market().NextRequestSerial([k](WORD last) { return NextLegSerial(last, k); });
        c.m_legs[k].wReqSeq = serial;
        c.m_legs[k].series.AddRequest(serial);
        const ArbLegKey& leg = m_def.aLegs[k];
        const bool futures = leg.abKey[0] >= 48;
        // leg A's request that ends at the newest bar names leg B as well
        const BYTE* pair = k == 0 && (t & 1) ? m_def.aLegs[1].abKey : nullptr;
        // The request carries -count, a positive number of bars.
        std::vector<BYTE> p =
            BuildLegRequest(t, serial, -count, leg, futures, static_cast<LONG>(m_pChart->m_aContract[i]), pair);
        Send(p.data(), static_cast<int>(p.size()));
    }
}

void CQhTechCompView::AskForDataAgain(bool lost)
{
    if (!m_pChart || m_nCombined == 3)
        return;
    const CArbCombo& c = m_pChart->m_combo;
    const bool waiting = c.m_legs[0].wReqSeq != 0 || c.m_legs[1].wReqSeq != 0;
    // Starts over only when a request was lost, or when nothing is pending and the chart still has
    // no bars.
    if ((waiting && !lost) || (!waiting && m_pChart->BarCount() > 0))
        return;
    // the legs start over as a new pair does: their day files read again, the lost serials forgotten
    m_pChart->SetLegs();
    for (int k = 0; k < 2; ++k) {
        SetLegAskTypes(m_def.bPeriod, k);
        m_anReqState[static_cast<std::size_t>(k)] = REQ_FIRST;
        m_anReqCount[static_cast<std::size_t>(k)] = 0;
    }
    m_nCombined = 0;
    RequestLegBars(m_pChart->MissingBars(), true);
    Invalidate(FALSE);
}

void CQhTechCompView::OnPageAnswer(const std::string& packet)
{
    if (!m_pChart)
        return;
    const int before = m_pChart->BarCount();
    int leg = -1;
    bool complete = false;
    if (!m_pChart->OnLegAnswer(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), &leg, &complete))
        return;
    // a leg whose day file holds the older days is complete with this answer
    if (complete || (m_def.bPeriod >= PERIOD_DAY && m_pChart->m_combo.m_legs[leg].series.m_his.Active()))
        m_anReqState[static_cast<std::size_t>(leg)] = REQ_STOPPED;
    // The leg's count is cleared, so it asks nothing more until RequestLegBars sets a new one.
    m_anReqCount[static_cast<std::size_t>(leg)] = 0;
    Invalidate(FALSE);
    const CArbCombo& c = m_pChart->m_combo;
    if (c.m_legs[0].wReqSeq != 0 || c.m_legs[1].wReqSeq != 0)
        return;
    // Received bars are counted only after both legs have answered, as the growth of the chart's
    // bars over this answer.
    m_nReceived += m_pChart->BarCount() - before;
    const bool doneA = m_anReqState[0] == REQ_STOPPED, doneB = m_anReqState[1] == REQ_STOPPED;
    // The pair counts as finished when A is stopped and B is stopped too or still holds unmerged
    // bars, or when B is stopped and A holds unmerged bars; after that RequestLegBars and
    // AskForDataAgain return at once.
    if ((doneA && (doneB || c.m_legs[1].Unmerged() > 0)) || (doneB && c.m_legs[0].Unmerged() > 0))
        m_nCombined = 3;
    // Otherwise the shortfall is asked without resetting the tally: 300 requested and 220 received
    // asks for 80 more.
    if (m_nReceived < m_nRequested && m_nCombined != 3)
        RequestLegBars(m_nRequested - m_nReceived, false);
}

void CQhTechCompView::OnPageQuotes(SecurityTableViews&)
{
    if (m_pChart && m_pChart->OnLegQuotes())
        Invalidate(FALSE);
}

void CQhTechCompView::SetPeriod(int n)
{
    if (!m_pChart || n < 5 || n > 14 || n == m_def.bPeriod)
        return;
    // A relative leg allows only the day period and longer.
    if ((m_def.aLegs[0].bSelector || m_def.aLegs[1].bSelector) && n < PERIOD_DAY) {
        AfxMessageBox("相对合约连续图 周期只能选日、月、周!");
        return;
    }
    const int r = m_pChart->SetArbPeriod(n);
    // Both legs move to REQ_FOLLOW so their next request uses the follow type, and the bars the
    // chart now misses are asked with a fresh tally.
    for (int k = 0; k < 2; ++k) {
        SetLegAskTypes(n, k);
        m_anReqState[static_cast<std::size_t>(k)] = REQ_FOLLOW;
    }
    m_nCombined = 0;
    RequestLegBars(r, true);
    Invalidate(FALSE);
}

BOOL CQhTechCompView::OnViewKey(UINT ch)
{
    if (!m_pChart)
        return FALSE;
    // Only keys the chart refuses reach the switch, and those still return FALSE after any
    // request.
    if (m_pChart->OnKeyDown(ch, CtrlHeld())) {
        Invalidate(FALSE);
        return TRUE;
    }
    switch (ch) {
    case VK_LEFT: // at the first bar: older history in blocks of the last request's size
        RequestLegBars(std::max(m_nRequested, 100), true);
        return FALSE;
    case VK_UP:
    case VK_DOWN:
        // Zoom returns the bars the new scale needs.
        RequestLegBars(m_pChart->Zoom(ch == VK_UP ? 1 : -1), true);
        Invalidate(FALSE);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CQhTechCompView::OnPageCommand(PageCommand c, UINT)
{
    if (!m_pChart)
        return FALSE;
    switch (c) {
    case PageCommand::ToggleChart: // the legs' chart and the spread's in turn
        m_pChart->ToggleMode();
        Invalidate(FALSE);
        return TRUE;
    case PageCommand::NextPeriod: { // the next period the arbitrage page offers
        // An unknown period goes to 5, and 14 wraps to 5; a relative leg then lifts any period
        // below PERIOD_DAY to PERIOD_DAY.
        static const int kCycle[] = {5, 7, 8, 9, 10, 11, 12, 13, 14};
        int next = 5;
        for (std::size_t i = 0; i < std::size(kCycle); ++i)
            if (kCycle[i] == m_def.bPeriod)
                next = kCycle[(i + 1) % std::size(kCycle)];
        if ((m_def.aLegs[0].bSelector || m_def.aLegs[1].bSelector) && next < PERIOD_DAY)
            next = PERIOD_DAY;
        SetPeriod(next);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void CQhTechCompView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // The mouse router gets the release first; the chart menu opens only when the router does not
    // take it.
    if (!m_pChart || m_mouse.OnRButtonUp(m_pChart.get(), nFlags, point))
        return;
    TrackChartMenu(this, *m_pChart, point);
}

void CQhTechCompView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_mouse.OnKeyDown(m_pChart.get(), nChar))
        return;
    CChartPageView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CQhTechCompView::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeFocus();
    // Clicks are ignored while the chart has no regions.
    if (!m_pChart || m_pChart->m_aPanels.empty() || m_mouse.OnLButtonDown(m_pChart.get(), nFlags, point))
        return;
    CChartPageView::OnLButtonDown(nFlags, point);
}

void CQhTechCompView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (!m_pChart || m_pChart->m_aPanels.empty() || m_mouse.OnLButtonDblClk(m_pChart.get(), nFlags, point))
        return;
    m_pChart->OnDoubleClick(m_pChart->HitTest(point, 0x81));
    Invalidate(FALSE);
}

void CQhTechCompView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_pChart && m_mouse.OnMouseMove(m_pChart.get(), nFlags, point))
        return;
    CChartPageView::OnMouseMove(nFlags, point);
}

void CQhTechCompView::OnLButtonUp(UINT nFlags, CPoint point) { m_mouse.OnLButtonUp(m_pChart.get(), nFlags, point); }

void CQhTechCompView::OnRButtonDown(UINT nFlags, CPoint point) { m_mouse.OnRButtonDown(m_pChart.get(), nFlags, point); }

BOOL CQhTechCompView::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    // Period menu ids map to periods by their offset from ID_PERIOD_FIRST; SetPeriod rejects any
    // outside 5..14.
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST) {
        SetPeriod(static_cast<int>(id - ID_PERIOD_FIRST));
        return TRUE;
    }
    if (m_mouse.OnCommand(m_pChart.get(), id))
        return TRUE;
    return OnChartCommand(id) ? TRUE : FALSE;
}

BOOL CQhTechCompView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    if (m_mouse.OnUpdateCmdUI(pCmdUI))
        return TRUE;
    return CChartPageView::OnUpdateCmdUI(pCmdUI);
}

void CQhTechCompView::DrawPage(CDC* pDC, const CRect&)
{
    // The order puts the cursor table over the regions and the cross hair and the mouse feedback
    // over both.
    m_pChart->m_pDrawTool = &m_mouse.m_tool;
    m_pChart->DrawParts(pDC, pDC->GetClipRects());
    DrawCursorTable(pDC);
    m_pChart->DrawCrossHair(pDC);
    m_mouse.PaintFeedback(pDC);
}

void CQhTechCompView::DrawCursorTable(CDC* pDC)
{
    const CQhTechCompTu& c = *m_pChart;
    const CArbCombo& k = c.m_combo;
    const int at = c.m_nCursor;
    // The table is hidden when the cursor is off, outside C, when A or B is not as long as C, or
    // when there are no regions; these checks ensure the three bars read below exist.
    if (!m_pCursorTable || !c.m_bCursorShown || at < 0 || at >= static_cast<int>(k.m_aC.size()) ||
        k.m_aA.size() != k.m_aC.size() || k.m_aB.size() != k.m_aC.size() || c.m_aPanels.empty()) {
        if (m_pCursorTable)
            m_pCursorTable->SetSourceAndRedraw(0, nullptr);
        return;
    }
    CDrawQuoteTable& t = *m_pCursorTable;
    // Divisors are clamped into 1..32767 to fit int16, and negative decimals become 0.
    t.m_anDivisor = {static_cast<int16_t>(std::clamp<int>(c.m_nPriceDivisor, 1, 0x7FFF)),
                     static_cast<int16_t>(std::clamp(c.m_aDivisor[0], 1, 0x7FFF)),
                     static_cast<int16_t>(std::clamp(c.m_aDivisor[1], 1, 0x7FFF))};
    t.m_anDecimals = {static_cast<uint16_t>(std::max<int>(c.m_nDecimals, 0)),
                      static_cast<uint16_t>(std::max(c.m_aDecimals[0], 0)),
                      static_cast<uint16_t>(std::max(c.m_aDecimals[1], 0))};
    const auto i = static_cast<std::size_t>(at);
    const Bar* bars[3] = {&k.m_aC[i], &k.m_aA[i], &k.m_aB[i]};
    std::int32_t a[15] = {};
    // Day periods and longer show the date. Shorter periods show the date's last four digits times
    // 10000 plus hour*100+minute, so a date ending 0315 at 14:30 gives 3151430.
    a[0] = c.m_series.m_nPeriod >= PERIOD_DAY ? TimeToDate(bars[0]->nTime) : TimeToDate(bars[0]->nTime) % 10000 * 10000;
    if (c.m_series.m_nPeriod < PERIOD_DAY) {
        const std::time_t when = bars[0]->nTime;
        std::tm tm{};
        localtime_r(&when, &tm);
        a[0] += tm.tm_hour * 100 + tm.tm_min;
    }
    // The order is C, A, B: opens at 1-3, highs 4-6, lows 7-9, closes 10-12, then A's and B's
    // volumes at 13 and 14, since C has no volume.
    for (int s = 0; s < 3; ++s) {
        a[1 + s] = bars[s]->nOpen;
        a[4 + s] = bars[s]->nHigh;
        a[7 + s] = bars[s]->nLow;
        a[10 + s] = bars[s]->nClose;
    }
    a[13] = bars[1]->nVolume;
    a[14] = bars[2]->nVolume;
    // over the price region's top left corner, as high as its lines
    const CRect& inner = c.m_aPanels.front()->m_rcInner;
    // The table is placed over the full height to measure its last cell, then shrunk to that
    // cell's bottom plus 3, never past the region; its width is the region's less 4, at most 320.
    const int width = std::min(320, std::max(0, static_cast<int>(inner.Width()) - 4));
    t.MoveTo(CRect(inner.left + 2, inner.top + 2, inner.left + 2 + width, inner.bottom), nullptr);
    const int height = t.QuoteCellRect(t.QuoteCellCount() - 1).bottom - (inner.top + 2) + 3;
    t.MoveTo(CRect(inner.left + 2, inner.top + 2, inner.left + 2 + width,
                   std::min<int>(inner.bottom, inner.top + 2 + height)),
             nullptr);
    t.UpdateValues(a, nullptr, nullptr);
    t.SetSourceAndRedraw(1, nullptr);
    t.Draw(pDC, t.m_position);
}
