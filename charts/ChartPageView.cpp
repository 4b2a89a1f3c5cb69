/*
 * Shared plumbing for the chart pages. It builds a contract month from the clock, registers the
 * chart's context menu once as a template and shows it, posting the chosen command back.
 * CChartPageView subscribes to market answers for its lifetime and routes keys first to the view,
 * then to page commands, then to the frame. It sends requests through a hook or through the frame,
 * and it sets the frame caption. CBarPageView keeps the bar request state (m_nReqState,
 * m_bReqPending), which StartLoading resets, TakeAskType advances and AskForDataAgain restarts. It
 * also splits the client area into the chart and a data column on the right.
 */
#include "charts/ChartPageView.h"
#include "pages/PageCommands.h"
#include "pages/PageServices.h"
#include "platform/core/Clock.h"

#include "charts/KLineChartObj.h"
#include "comm/BvComm.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "pages/FrameServices.h"
#include "pages/PageStyle.h"
#include "pages/SysControl.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <ctime>

int PageContractMonth()
{
    const std::time_t now = ClockNow();
    std::tm tm{};
    localtime_r(&now, &tm);
    // Gives yyyymm from the local time, with tm_mon counted from 0. For example, tm_mon 11 gives
    // month 12 in the last two digits.
    return (tm.tm_year + 1900) * 100 + tm.tm_mon + 1;
}

// ---- the chart menu ----

void AppendPanelCountMenu(std::vector<MenuTemplateItem>& items, int level, int count)
{
    // menu resources keep their texts by pointer
    static const char* const texts[] = {"1 幅图", "2 幅图", "3 幅图", "4 幅图", "5 幅图", "6 幅图", "7 幅图", "8 幅图"};
    // The count is clamped to between 1 and the width of the panel id range. The items get ids
    // ID_PANELS_BASE + 1 up to ID_PANELS_BASE + count, labelled in order.
    count = std::clamp(count, 1, static_cast<int>(ID_PANELS_LAST - ID_PANELS_BASE));
    items.push_back({level, MF_POPUP, 0, "图区数"});
    for (int n = 1; n <= count; ++n)
        items.push_back({level + 1, MF_STRING, static_cast<UINT>(ID_PANELS_BASE + n), texts[n - 1]});
}

void AppendRelativeMonthsMenu(std::vector<MenuTemplateItem>& items, int level)
{
    // One item per id from ID_RELATIVE_FIRST through ID_RELATIVE_LAST inclusive, each labelled by
    // its position in this table.
    static const char* const months[] = {"C1", "C2", "C3", "C4", "C5", "C6", "主力合约", "品种指数"};
    items.push_back({level, MF_POPUP, 0, "相对月份图表"});
    for (UINT i = 0; i <= ID_RELATIVE_LAST - ID_RELATIVE_FIRST; ++i)
        items.push_back({level + 1, MF_STRING, ID_RELATIVE_FIRST + i, months[i]});
}

void RegisterChartMenu()
{
    // The static flag means the template is built and registered only on the first call; later
    // calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<MenuTemplateItem> items = {
        {0, MF_POPUP, 0, "图表"},
        {1, MF_STRING, ID_HISTORY_TREND, "历史小分时图"},
        {1, MF_POPUP, 0, "复权"},
        {2, MF_STRING, ID_ADJUST_NONE, "还原"},
        {2, MF_STRING, ID_ADJUST_FORWARD, "向前复权"},
        {2, MF_STRING, ID_ADJUST_BACKWARD, "向后复权"},
        {2, MF_STRING, ID_ADJUST_FIXED, "高级复权"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, ID_INDICATOR_MA, "MA移动平均线"},
        {1, MF_STRING, ID_INDICATOR_VOL, "VOL成交持仓指标"},
        {1, MF_STRING, ID_TOWER_LINE, "宝塔线"},
        {1, MF_STRING, ID_SELECT_INDICATOR, "选择指标 专家指示"},
        {1, MF_STRING, ID_EXPERT_INDICATOR, "专家指示"},
        {1, MF_STRING, ID_SECOND_AXIS_INDICATOR, "第二坐标选择指标"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_POPUP, 0, "主图类型"},
        {2, MF_STRING, ID_BAR_CANDLE, "蜡烛线"},
        {2, MF_STRING, ID_BAR_OHLC, "美国线"},
        {2, MF_STRING, ID_BAR_POINT_FIGURE, "ＯＸ图"},
    };
    // Items carry their nesting level, and each popup's items follow it at the next level. The
    // region-count submenu is placed between the chart type entries and the axis entries.
    AppendPanelCountMenu(items, 1, 8);
    items.insert(items.end(), {
                                  {1, MF_STRING, ID_AXIS_INVERT, "坐标反转"},
                                  {1, MF_STRING, ID_AXIS_NORMAL, "坐标反转恢复"},
                                  {1, MF_SEPARATOR, 0, nullptr},
                                  {1, MF_STRING, ID_INDICATOR_PARAMS, "参数设置,颜色设置"},
                                  {1, MF_STRING, ID_REMOVE_EXPERT, "删除专家指示"},
                                  {1, MF_STRING, ID_REMOVE_OVERLAYS, "删除叠加指标/指示"},
                                  {1, MF_STRING, ID_INDICATOR_OVERLAY, "指标叠加开关"},
                                  {1, MF_SEPARATOR, 0, nullptr},
                                  {1, MF_STRING, ID_LAYOUT_AS_DEFAULT, "图表属性存为缺省"},
                                  {1, MF_STRING, ID_CHART_DATA, "查看图表数据"},
                                  {1, MF_SEPARATOR, 0, nullptr},
                                  {1, MF_STRING, ID_ALERT_SETTINGS, "预警设置"},
                              });
    RegisterMenuResource(IDR_CHART_MENU, std::move(items));
}

void TrackChartMenu(CWnd* view, CKLineChartObj& chart, CPoint point, UINT menuId)
{
    // the menu's commands act on the region under the mouse
    chart.HitPanel(point);
    RegisterChartMenu();
    CMenu menu;
    if (!menu.LoadMenu(menuId))
        return;
    CMenu* sub = menu.GetSubMenu(0);
    if (!sub)
        return;
    CPoint sp = point;
    // TrackPopupMenu needs screen coordinates, so the client point is converted first.
    view->ClientToScreen(&sp);
    // TPM_RETURNCMD returns the chosen id instead of sending it. A value of 0 means the menu was
    // dismissed without a choice.
    const UINT id = static_cast<UINT>(sub->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, sp.x, sp.y, view));
    if (!id)
        return;
    // the frame's own commands on the menu go to the frame, which hands the page the rest
    auto* page = dynamic_cast<CView*>(view);
    // Only a CView has a parent frame. For any other window, or without a frame, the command is
    // posted to the view itself, after the menu has closed.
    CWnd* frame = page ? page->GetParentFrame() : nullptr;
    (id == ID_ALERT_SETTINGS && frame ? frame : view)->PostMessage(WM_COMMAND, id, 0);
}

// ---- every chart page ----

int CChartPageView::OnCreate(LPCREATESTRUCT)
{
    // the page takes its answers and keys itself
    if (CWnd* w = this; w->GetWidget())
        w->GetWidget()->setFocusPolicy(Qt::StrongFocus);
    // Subscribing sends market answers to OnMarketAnswer, which hands their packet to
    // OnPageAnswer.
    Services().Market().Subscribe(this);
    return 0;
}

void CChartPageView::OnDestroy()
{
    Services().Market().Unsubscribe(this);
    CView::OnDestroy();
}

CChartPageView::~CChartPageView() { Services().Market().Unsubscribe(this); }

void CChartPageView::OnMarketAnswer(const CBvEvent& ev) { OnPageAnswer(ev.strPacket); }

void CChartPageView::TakeFocus()
{
    if (CWnd* w = this; w->GetWidget())
        w->GetWidget()->setFocus();
}

// The high bit of GetKeyState is set while the key is down.
bool CChartPageView::CtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

void CChartPageView::Send(BYTE* packet, int len)
{
    // An installed send hook takes precedence over the frame. Without either, the packet is not
    // sent.
    if (m_fnSend) {
        m_fnSend(packet, len);
        return;
    }
    if (IFrameServices* f = Services().Frame())
        f->SendRequest(packet, len, m_hWnd, m_wPageKind);
}

void CChartPageView::SwitchFramePage(UINT id) const
{
    // SendMessage delivers the switch synchronously, with the target id in lParam.
    if (IFrameServices* fs = Services().Frame(); fs && fs->FrameWnd())
        fs->FrameWnd()->SendMessage(WM_PERIOD_SWITCH, 0, static_cast<LPARAM>(id));
}

bool CChartPageView::OnChartCommand(UINT id)
{
    CKLineChartObj* chart = ChartObj();
    if (!chart || !chart->OnCommand(id))
        return false;
    // Layout is recalculated only when the chart accepted the command, and before the repaint, so
    // the repaint uses the new region sizes.
    RecalcLayout();
    Invalidate(FALSE);
    return true;
}

LRESULT CChartPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUOTE_UPDATE) {
        OnPageQuotes(Services().Securities());
        return 0;
    }
    if (message == WM_PAGE_COMMAND) {
        // a command the chart or the wizard asks of the page, after the asking handler returned
        RunPageCommand(static_cast<PageCommand>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
}

void CChartPageView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    if (!ChartObj()) {
        // Without a chart the page is filled with service colour 1.
        pDC->FillSolidRect(&rc, Services().Color(1));
        return;
    }
    DrawPage(pDC, rc);
}

void CChartPageView::OnSize(UINT, int, int) { RecalcLayout(); }

bool CChartPageView::SetTitleByViewKind()
{
    IFrameServices* fs = Services().Frame();
    CWnd* frame = fs ? fs->FrameWnd() : nullptr;
    if (!frame)
        return false;
    std::string caption = PageCaption();
    // The view kind's title is appended after a dash only when it is non-empty. Without a frame
    // nothing is set and the call returns false.
    if (const char* title = ViewKindTitle(); title && *title)
        caption += std::string("-") + title;
    frame->SetWindowText(caption.c_str());
    return true;
}

void CChartPageView::OnSetFocus(CWnd* pOldWnd)
{
    CView::OnSetFocus(pOldWnd);
    SetTitleByViewKind();
}

void CChartPageView::OnKeyDown(UINT nChar, UINT, UINT)
{
    // a key the chart did not take: the command it asks for, on the page and then the frame
    if (OnViewKey(nChar))
        return;
    if (PageCommand c; PageCommandOfKey(nChar, c))
        RunPageCommand(c, 1);
}

void CChartPageView::RunPageCommand(PageCommand c, UINT nCount)
{
    // The frame gets the command only when the page declined it and sits in a frame.
    if (!OnPageCommand(c, nCount) && GetParentFrame())
        RunFramePageCommand(Services().Frame(), c);
}

void CChartPageView::OnChar(UINT nChar, UINT, UINT)
{
    if (IFrameServices* f = Services().Frame(); f && GetParentFrame())
        f->TypeOnFrame(nChar);
}

void CChartPageView::OnLButtonDown(UINT, CPoint point)
{
    // Focus is taken first so that later keys reach this page.
    TakeFocus();
    CKLineChartObj* chart = ChartObj();
    if (!chart || chart->m_aPanels.empty())
        return;
    chart->HitTest(point, 1);
    Invalidate(FALSE);
}

void CChartPageView::OnMouseMove(UINT nFlags, CPoint point)
{
    // The chart reports whether a handle moved. The page is repainted only then, and only while
    // the left button is held.
    if (CKLineChartObj* chart = ChartObj(); (nFlags & MK_LBUTTON) && chart && chart->MoveHandleTo(point))
        Invalidate(FALSE);
}

// ---- the pages of one security ----

const STOCKCODE* CBarPageView::GetCurrentStock()
{
    BYTE key[9];
    // The first 9 bytes of the page key serve as the lookup key for the security's record.
    std::memcpy(key, m_key.data(), sizeof key);
    return FindStockRecord(Services().Securities(), key, false);
}

void CBarPageView::AskForDataAgain(bool lost)
{
    const CKLineChartObj* chart = ChartObj();
    // Nothing is done when there is no chart or loading is stopped. A pending request is redone
    // only when it was lost, and with nothing pending a new request is made only while the chart
    // has no bars.
    if (!chart || m_nReqState == REQ_STOPPED || (m_bReqPending && !lost) || (!m_bReqPending && chart->BarCount() > 0))
        return;
    m_bReqPending = 0;
    StartOver();
    Invalidate(FALSE);
}

void CBarPageView::StartLoading()
{
    CKLineChartObj* chart = ChartObj();
    if (!chart)
        return;
    // The chart holds a pointer to this page's request state, so both read and change the same
    // value. REQ_FIRST makes the next TakeAskType return its first-request type.
    chart->m_pLoadState = &m_nReqState;
    m_nReqState = REQ_FIRST;
    m_bReqPending = 0;
    RecalcLayout();
}

void CBarPageView::RequestBars(int count, bool checkHeld, int newState)
{
    CKLineChartObj* chart = ChartObj();
    // TakeBarRequest decides, from the state, the pending flag and the last count asked, whether a
    // request goes out. Without a chart it gets a null series.
    if (TakeBarRequest(m_nReqState, m_bReqPending, m_nLastAsked, chart ? &chart->m_series : nullptr, count, checkHeld,
                       newState))
        RequestData();
}

WORD CBarPageView::TakeAskType(WORD first)
{
    // REQ_FIRST yields `first` and REQ_FOLLOW yields m_wAskFollow, and both move the state to
    // REQ_RUNNING. Once running, each call yields m_wAskPlain.
    WORD ask = m_wAskPlain;
    if (m_nReqState == REQ_FIRST) {
        ask = first;
        m_nReqState = REQ_RUNNING;
    } else if (m_nReqState == REQ_FOLLOW) {
        ask = m_wAskFollow;
        m_nReqState = REQ_RUNNING;
    }
    return ask;
}

WORD CBarPageView::TakeSerial()
{
    const WORD serial = Services().Market().NextRequestSerial(NextEvenSerial);
    // The serial just taken is kept in m_wReqSeq.
    m_wReqSeq = serial;
    return serial;
}

bool CBarPageView::PlaceChart(int column)
{
    CRect rc;
    GetClientRect(&rc);
    // The chart takes the client width minus the column, but never less than zero. For example, a
    // client 800 wide with a 200 column gives a chart from 0 to 600 and a data column from 600 to
    // 800.
    CRect chart(rc.left, rc.top, std::max(rc.left, rc.right - column), rc.bottom);
    // When the column leaves no width or height for the chart, nothing is moved and m_rcData keeps
    // its previous value.
    if (chart.Height() <= 0 || chart.Width() <= 0)
        return false;
    m_rcData = CRect(chart.right, rc.top, rc.right, rc.bottom);
    ChartObj()->MoveTo(chart);
    return true;
}

void CBarPageView::DrawColumnFrame(CDC* dc, const CRect& rc) const
{
    // The column is filled with colour 1 and edged on its left by a one-pixel line in colour 96.
    // The previous pen is restored afterwards.
    dc->FillSolidRect(&rc, Services().Color(1));
    CPen pen(PS_SOLID, 1, Services().Color(96));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.left, rc.bottom);
    dc->SelectObject(oldPen);
}
