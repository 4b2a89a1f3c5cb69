#include "charts/QhTickPageView.h"

#include "charts/TechAnalisysPageView.h"

#include "charts/ChartDataDlg.h"
#include "charts/DrawLevelTable.h"
#include "formula/FormulaFiles.h"
#include "market/ContractLookups.h"
#include "market/MarketLink.h"
#include "market/PageRecords.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/SysControl.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Input.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
constexpr int kDataColumnWidth = 150;
} // namespace

CView* CreateQhTickPage(const PvInfo& rec)
{
    return new CQhTickPageView(rec.abKey, static_cast<BYTE>((rec.dwSubKind >> 8) & 0xFF));
}

CQhTickPageView::CQhTickPageView(const BYTE* key7, BYTE selector)
{
    std::memcpy(m_key.data(), key7, 7);
    m_key[7] = m_key[8] = 0xFF;
    m_key[9] = selector <= 8 ? selector : 0;
}

CQhTickPageView::~CQhTickPageView() = default;

int CQhTickPageView::OnCreate(LPCREATESTRUCT)
{
    if (CWnd* w = this; w->GetWidget())
        w->GetWidget()->setFocusPolicy(Qt::StrongFocus);
    return 0;
}

void CQhTickPageView::Send(BYTE* packet, int len) { SendChartPageRequest(m_fnSend, this, PAGE_KIND, packet, len); }

void CQhTickPageView::SetTickAskTypes() { MakeTickAskTypes(m_key[0] >= 48, m_wAskPlain, m_wAskFirst, m_wAskFollow); }

void CQhTickPageView::OnInitialUpdate()
{
    BYTE key[10];
    std::memcpy(key, m_key.data(), 10);
    if (!FindStockRecord(key, false)) {
        m_bNoSecurity = true;
        m_nReqState = REQ_STOPPED;
        Invalidate(FALSE);
        return;
    }
    // a relative page shows the real contract it stands for (the main one: the product's busiest month)
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    ResolvePageContract(key, (tm.tm_year + 1900) * 100 + tm.tm_mon + 1);
    std::memcpy(m_key.data(), key, 10);
    const int idx = KeyCachedIndex(key);
    m_bFlags = (m_key[0] >= 48 && g_pQhInfo && idx >= 0 && idx < g_nQhCount) ? g_pQhInfo[idx].bFlags : 0;
    m_bMenuKind = static_cast<BYTE>(((m_bFlags & 2) | 12) / 2);
    SetTickAskTypes();
    // the price region's formula, for a store that has none yet
    if (CFormulaStore* store = ChartFormulaStore())
        EnsureTickFormula(*store);
    m_pChart = std::make_unique<CQhTickTu>(this, m_key.data(), m_bFlags);
    m_pChart->m_fnSend = [this](BYTE* p, int n) { Send(p, n); };
    StartLoading();
}

void CQhTickPageView::StartLoading()
{
    if (!m_pChart)
        return;
    m_pChart->m_pLoadState = &m_nReqState;
    m_nReqState = REQ_FIRST;
    m_bReqPending = 0;
    RecalcLayout();
}

BOOL CQhTickPageView::RecalcLayout()
{
    if (!m_pChart)
        return TRUE;
    CRect rc;
    GetClientRect(&rc);
    CRect chart(rc.left, rc.top, std::max(rc.left, rc.right - kDataColumnWidth), rc.bottom);
    if (chart.Height() <= 0 || chart.Width() <= 0)
        return FALSE;
    m_rcData = CRect(chart.right, rc.top, rc.right, rc.bottom);
    m_pChart->MoveTo(chart);
    if (m_nReqState != REQ_STOPPED)
        RequestBars(m_pChart->MissingBars(), false, 0);
    Invalidate(FALSE);
    return TRUE;
}

void CQhTickPageView::OnSize(UINT, int, int) { RecalcLayout(); }

void CQhTickPageView::RequestBars(int count, bool checkHeld, int newState)
{
    if (TakeBarRequest(m_nReqState, m_bReqPending, m_nLastAsked, m_pChart ? &m_pChart->m_series : nullptr, count,
                       checkHeld, newState))
        RequestData();
}

void CQhTickPageView::RequestData()
{
    if (m_bReqPending || m_nReqState == REQ_STOPPED || !m_pChart)
        return;
    WORD ask = m_wAskPlain;
    if (m_nReqState == REQ_FIRST) {
        ask = m_wAskFirst;
        m_nReqState = REQ_RUNNING;
    } else if (m_nReqState == REQ_FOLLOW) {
        ask = m_wAskFollow;
        m_nReqState = REQ_RUNNING;
    }
    const WORD serial = NextEvenSerial(g_wReqSerial);
    g_wReqSerial = serial;
    m_wReqSeq = serial;
    auto req = BuildTickRequest(ask, serial, m_nLastAsked, m_key.data(), static_cast<LONG>(m_pChart->m_nContractIndex));
    m_pChart->AddRequest(serial);
    m_bReqPending = 1;
    Send(req.data(), static_cast<int>(req.size()));
}

void CQhTickPageView::OnPageAnswer(const std::string& packet)
{
    if (!m_pChart)
        return;
    if (m_pChart->OnTickAnswer(reinterpret_cast<const BYTE*>(packet.data()), packet.size()) < 0)
        return;
    m_bReqPending = 0;
    Invalidate(FALSE);
}

void CQhTickPageView::OnPageQuotes()
{
    if (m_pChart && m_pChart->OnTickQuote())
        Invalidate(FALSE);
}

bool CQhTickPageView::SetPageSecurity(const BYTE* key7, int)
{
    BYTE key[10]{};
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    if (!FindStockRecord(key, false))
        return true;
    std::memcpy(m_key.data(), key, 10);
    const int idx = KeyCachedIndex(key);
    m_bFlags = (m_key[0] >= 48 && g_pQhInfo && idx >= 0 && idx < g_nQhCount) ? g_pQhInfo[idx].bFlags : 0;
    SetTickAskTypes();
    if (!m_pChart)
        return true;
    m_pChart->Reset(m_key.data(), m_bFlags);
    m_bReqPending = 0;
    m_nReqState = REQ_FIRST;
    RequestBars(m_pChart->MissingBars(), false, REQ_FIRST);
    Invalidate(FALSE);
    return true;
}

LRESULT CQhTickPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUOTE_UPDATE) {
        OnPageQuotes();
        return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
}

BOOL CQhTickPageView::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_CHART_DATA) {
        ShowDataList();
        return TRUE;
    }
    if (id >= ID_RELATIVE_FIRST && id <= ID_RELATIVE_LAST) {
        if (SelectRelativeContract(static_cast<int>(id - ID_RELATIVE_BASE)))
            if (IFrameServices* fs = FrameServices(); fs && fs->FrameWnd())
                fs->FrameWnd()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
        return TRUE;
    }
    // the period commands do nothing on this page
    if (id >= ID_PERIOD_FIRST && id <= ID_PERIOD_LAST && id != ID_PERIOD_TREND)
        return TRUE;
    if (id == ID_PERIOD_TREND) {
        if (IFrameServices* fs = FrameServices(); fs && fs->FrameWnd())
            fs->FrameWnd()->SendMessage(WM_PERIOD_SWITCH, 0, static_cast<LPARAM>(id));
        return TRUE;
    }
    if (m_pChart && m_pChart->OnCommand(id)) {
        RecalcLayout();
        return TRUE;
    }
    return FALSE;
}

BOOL CQhTickPageView::CanSelectRelativeContract() const
{
    if (m_key[0] < 48)
        return FALSE;
    const int idx = KeyCachedIndex(m_key.data());
    return g_pQhInfo && idx >= 0 && idx < g_nQhCount && (g_pQhInfo[idx].bFlags & 2) ? TRUE : FALSE;
}

BOOL CQhTickPageView::SelectRelativeContract(int n)
{
    if (!CanSelectRelativeContract())
        return FALSE;
    g_pLinkStock = &g_pQhCode[KeyCachedIndex(m_key.data())];
    if (IFrameServices* fs = FrameServices())
        fs->SetLinkMode(n + 3);
    return TRUE;
}

void CQhTickPageView::ShowDataList()
{
    if (m_pChart)
        ShowChartDataDlg(*m_pChart, this, 2);
}

BOOL CQhTickPageView::OnViewKey(UINT ch)
{
    if (!m_pChart)
        return FALSE;
    const int first = m_pChart->m_aPanels.empty() ? 0 : m_pChart->m_aPanels.front()->m_nFirst;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (m_pChart->OnKeyDown(ch, ctrl)) {
        Invalidate(FALSE);
        return TRUE;
    }
    if (ch < 37 || ch > 121)
        return FALSE;
    switch (ch) {
    case 37: // at the first deal: the block before it
        if (!m_pChart->m_aPanels.empty() && m_pChart->m_aPanels.front()->m_nFirst == first)
            RequestBars(m_nLastAsked, true, REQ_FOLLOW);
        return TRUE;
    case 38:
    case 40:
        RequestBars(m_pChart->Zoom(ch == 38 ? 1 : -1), false, 0);
        Invalidate(FALSE);
        return TRUE;
    case 112: // F1: the deals as a list
        ShowDataList();
        return TRUE;
    case 121: // F10: a stock's information; nothing more for a contract
        if (m_key[0] < 48 && FrameServices())
            FrameServices()->ShowF10Info(m_key.data(), this);
        return TRUE;
    default:
        return FALSE;
    }
}

void CQhTickPageView::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!OnViewKey(nChar))
        if (CFrameWnd* f = GetParentFrame())
            f->SendMessage(WM_KEYDOWN, nChar, 0);
}

void CQhTickPageView::OnChar(UINT nChar, UINT, UINT)
{
    if (CFrameWnd* f = GetParentFrame())
        f->SendMessage(WM_CHAR, nChar, 0);
}

void CQhTickPageView::OnLButtonDown(UINT, CPoint point)
{
    if (CWnd* w = this; w->GetWidget())
        w->GetWidget()->setFocus();
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    m_pChart->HitTest(point, 1);
    Invalidate(FALSE);
}

void CQhTickPageView::OnLButtonDblClk(UINT, CPoint point)
{
    if (!m_pChart || m_pChart->m_aPanels.empty())
        return;
    m_pChart->HitTest(point, 0x81);
    Invalidate(FALSE);
}

void CQhTickPageView::OnMouseMove(UINT nFlags, CPoint point)
{
    if ((nFlags & MK_LBUTTON) && m_pChart && m_pChart->MoveHandleTo(point))
        Invalidate(FALSE);
}

void CQhTickPageView::DrawDealColumn(CDC* dc, const CRect& rc)
{
    dc->FillSolidRect(&rc, SysCtrlGetColor(1));
    CPen pen(PS_SOLID, 1, SysCtrlGetColor(96));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.left, rc.bottom);
    dc->SelectObject(oldPen);
    if (!m_pChart || m_pChart->DealCount() == 0)
        return;
    const int n = m_pChart->DealCount();
    const int at =
        m_pChart->m_bCursorShown && m_pChart->m_nCursor >= 0 && m_pChart->m_nCursor < n ? m_pChart->m_nCursor : n - 1;
    const DEALRECORD& d = AsDeal(m_pChart->Deals()[static_cast<std::size_t>(at)]);
    const double div = m_pChart->m_nPriceDivisor ? m_pChart->m_nPriceDivisor : 1;
    const int dec = m_pChart->m_nDecimals;
    const std::time_t t = d.nTime;
    std::tm tm{};
    localtime_r(&t, &tm);
    const LONG ref = m_pChart->m_series.m_nPrevClose;
    std::vector<std::pair<std::string, COLORREF>> lines;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    lines.emplace_back(buf, SysCtrlGetColor(80));
    std::snprintf(buf, sizeof buf, "价格 %.*f", dec, d.nPrice / div);
    lines.emplace_back(buf, d.nPrice > ref ? SysCtrlGetColor(55)
                                           : (d.nPrice < ref ? SysCtrlGetColor(56) : SysCtrlGetColor(80)));
    std::snprintf(buf, sizeof buf, "现手 %ld %s", static_cast<long>(d.nVolume),
                  d.chSide == 'B' ? "S" : (d.chSide == 'S' ? "B" : ""));
    lines.emplace_back(buf, SysCtrlGetColor(80));
    std::snprintf(buf, sizeof buf, "总手 %ld", static_cast<long>(d.nDayVolume));
    lines.emplace_back(buf, SysCtrlGetColor(80));
    if (m_key[0] >= 48) {
        std::snprintf(buf, sizeof buf, "持仓 %ld", static_cast<long>(d.nOpenInterest));
        lines.emplace_back(buf, SysCtrlGetColor(80));
        std::snprintf(buf, sizeof buf, "日增仓 %+ld", static_cast<long>(d.nOiChange));
        lines.emplace_back(buf, SysCtrlGetColor(80));
        std::snprintf(buf, sizeof buf, "增仓 %+d", d.nTickOi);
        lines.emplace_back(buf, SysCtrlGetColor(80));
        const char sign = d.chSide == 'B' ? '-' : (d.chSide == 'S' ? '+' : ' ');
        lines.emplace_back(CDrawLevelTable::SetDealKinds(sign, d.nVolume, d.nTickOi, true), SysCtrlGetColor(80));
    }
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    dc->SetBkMode(TRANSPARENT);
    TEXTMETRIC tmx{};
    dc->GetTextMetrics(&tmx);
    const int lh = tmx.tmHeight + tmx.tmExternalLeading + 4;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        dc->SetTextColor(lines[i].second);
        const int top = rc.top + 24 + static_cast<int>(i) * lh;
        CRect r(rc.left + 6, top, rc.right - 4, top + lh);
        dc->DrawText(lines[i].first.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->SelectObject(oldFont);
}

void CQhTickPageView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    if (!m_pChart) {
        pDC->FillSolidRect(&rc, SysCtrlGetColor(1));
        return;
    }
    m_pChart->Draw(pDC, rc);
    DrawDealColumn(pDC, m_rcData);
    m_pChart->DrawCrossHair(pDC);
}
