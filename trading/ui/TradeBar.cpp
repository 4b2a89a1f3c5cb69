#include "trading/ui/TradeBar.h"

#include "platform/core/Message.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/StatusBar.h"
#include "app/TradeBarWindow.h"
#include "app/TradeDesk.h"
#include "market/InstallKey.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/DialogCommon.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include <cstring>
#include <fstream>
#include <ctime>

namespace {

constexpr UINT TRADE_TIMER_ID = 200;

const char* const kTabs[8] = {"帐户资金", "查持仓", "查委托", "查成交", "双表", "触发", "预埋", "套利"};
// captions of buttons 1390, 1391, 1393, 1394 per page; empty = hidden
const char* const kButtons[8][4] = {{"多帐户", "刷新", "转帐", "退出"}, {"平仓", "刷新", "", ""},
                                    {"全撤", "刷新", "", ""},           {"", "刷新", "", ""},
                                    {"全撤", "刷新", "", ""},           {"修改", "撤销", "市价平", "手动平"},
                                    {"发送", "撤销", "", ""},           {"修改", "撤销", "套利", ""}};
const UINT kButtonIds[4] = {1390, 1391, 1393, 1394};

// The platform's list control as a trade list.
class CTradeListCtrl : public ITradeList {
public:
    CTradeListCtrl(CWnd* parent, UINT id)
    {
        m_ctl.Create(WS_CHILD | WS_TABSTOP, CRect(0, 0, 100, 100), parent, id);
        m_ctl.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    }
    void Fill(const TRADEPAGE& p) override
    {
        if (m_columns != p.columns) {
            while (m_ctl.GetColumnCount() > 0)
                m_ctl.DeleteColumn(0);
            for (std::size_t c = 0; c < p.columns.size(); ++c)
                m_ctl.InsertColumn(static_cast<int>(c), p.columns[c].c_str(), LVCFMT_LEFT, p.widths[c]);
            m_columns = p.columns;
        }
        m_ctl.DeleteAllItems();
        for (std::size_t r = 0; r < p.rows.size(); ++r) {
            int at = m_ctl.InsertItem(static_cast<int>(r), p.rows[r][0].c_str());
            for (std::size_t c = 1; c < p.rows[r].size(); ++c)
                m_ctl.SetItemText(at, static_cast<int>(c), p.rows[r][c].c_str());
            m_ctl.SetItemData(at, static_cast<DWORD_PTR>(p.keys[r]));
        }
    }
    void Place(const CRect& rc, bool show) override
    {
        m_ctl.MoveWindow(&rc);
        m_ctl.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    CWnd* Window() override { return &m_ctl; }
    int RowCount() const override { return m_ctl.GetItemCount(); }
    std::string Cell(int row, int col) const override { return m_ctl.GetItemText(row, col).c_str(); }

private:
    CListCtrl m_ctl;
    std::vector<std::string> m_columns;
};

} // namespace

void RegisterTradeTemplates()
{
    RegisterTradeLoginTemplates();
    if (FindDialogTemplate(IDD_TRADEBAR))
        return;
    RegisterDialogTemplate(IDD_TRADEBAR, DialogTemplate{"交易管理",
                                                        WS_CHILD,
                                                        600,
                                                        167,
                                                        {{IDC_TB_TABS, "tab", "", 0, 8, 4, 580, 140},
                                                         {IDC_TB_MESSAGE, "static", "", 0, 8, 150, 580, 12},
                                                         {1390, "button", "", 0, 300, 4, 40, 12},
                                                         {1391, "button", "", 0, 344, 4, 40, 12},
                                                         {1392, "button", "设置", 0, 388, 4, 40, 12},
                                                         {1393, "button", "", 0, 432, 4, 40, 12},
                                                         {1394, "button", "", 0, 476, 4, 40, 12},
                                                         {IDC_TB_ACCOUNT, "static", "", SS_RIGHT, 520, 6, 70, 10},
                                                         {IDC_TB_ONEKEY, "check", "一键", 0, 230, 5, 30, 10},
                                                         {1400, "static", "手数", 0, 262, 6, 18, 10},
                                                         {IDC_TB_VOLUME, "edit", "1", 0, 280, 4, 16, 12},
                                                         {IDC_TB_ALL, "radio", "全部", WS_GROUP, 160, 5, 26, 10},
                                                         {IDC_TB_CANCELLABLE, "radio", "可撤", 0, 186, 5, 26, 10},
                                                         {IDC_TB_DONE, "radio", "不可撤", 0, 212, 5, 32, 10}}});
}

static std::string ProgramDir()
{
    std::string h = g_strHomeDir.c_str();
    return h.empty() ? QDir::currentPath().toStdString() + "/" : h;
}

CTradeBar::CTradeBar(ITradeMarket& market) : m_pModel(std::make_unique<CTradeBarModel>(market, *this, ProgramDir())) {}

CTradeBar::CTradeBar(CTradeCore& core) : m_pModel(std::make_unique<CTradeBarModel>(core, *this, ProgramDir())) {}

CTradeBar::~CTradeBar()
{
    if (GetSafeHwnd())
        KillTimer(TRADE_TIMER_ID);
    m_pWait.reset();
    m_pText.reset();
    m_pModel.reset();
}

BOOL CTradeBar::Create(CFrameWnd* pFrame)
{
    RegisterTradeTemplates();
    if (!CSizingDialogBar::Create(pFrame, IDD_TRADEBAR, WS_CHILD | CBRS_BOTTOM, 0xE820, TRUE))
        return FALSE;
    SetWindowText("交易管理");
    // the bar paints its own face; what the frame's colour scheme gives its pages is not meant here
    QWidget* w = GetWidget();
    w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
    pal.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    m_pList = std::make_unique<CTradeListCtrl>(this, 1500);
    m_pOrderList = std::make_unique<CTradeListCtrl>(this, 1501);
    auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(IDC_TB_TABS));
    if (!m_pModel->Init()) {
        ShowMessageLine("Error in VuZoved.ini", 0x0000FF);
        return TRUE;
    }
    CheckRadioButton(IDC_TB_ALL, IDC_TB_DONE, IDC_TB_ALL);
    for (int i = 0; i < 8; ++i)
        tabs->InsertItem(i, kTabs[i]);
    int h = static_cast<int>(GetPrivateProfileInt("System", "TaHeigt", 250, m_pModel->m_strTradeIni));
    if (h < 130)
        h = 150;
    SetDockedHeight(h);
    double r = std::atof(GetPrivateProfileString("System", "Cof2ListsTrade", "", m_pModel->m_strTradeIni).c_str());
    if (r > 0.1 && r < 0.9)
        m_dListRatio = r;
    SetPage(0);
    if (m_bOwnTimer)
        SetTimer(TRADE_TIMER_ID, 200);
    return TRUE;
}

void CTradeBar::Relabel(int page)
{
    for (int b = 0; b < 4; ++b) {
        CWnd* w = GetDlgItem(static_cast<int>(kButtonIds[b]));
        w->SetWindowText(kButtons[page][b]);
        w->ShowWindow(*kButtons[page][b] ? SW_SHOW : SW_HIDE);
    }
    const bool orders = page == 2 || page == 4;
    for (UINT id : {IDC_TB_ALL, IDC_TB_CANCELLABLE, IDC_TB_DONE})
        GetDlgItem(static_cast<int>(id))->ShowWindow(orders ? SW_SHOW : SW_HIDE);
    // the one-key switch belongs to the order pages; elsewhere it is turned off
    auto* oneKey = static_cast<CButton*>(GetDlgItem(IDC_TB_ONEKEY));
    if (!orders)
        oneKey->SetCheck(0);
    oneKey->ShowWindow(orders ? SW_SHOW : SW_HIDE);
    const bool strip = orders && oneKey->GetCheck();
    for (UINT id : {1400u, IDC_TB_VOLUME})
        GetDlgItem(static_cast<int>(id))->ShowWindow(strip ? SW_SHOW : SW_HIDE);
}

void CTradeBar::SetPage(int page)
{
    if (page < 0 || page > 7 || page == m_pModel->m_nTradePage)
        return;
    Relabel(page);
    const int old = m_pModel->m_nTradePage;
    m_pModel->m_nTradePage = page;
    m_pModel->Rows().m_nTradePage = page;
    static_cast<CTabCtrl*>(GetDlgItem(IDC_TB_TABS))->SetCurSel(page);
    if (old == 4 || page == 4 || old < 0)
        LayoutControls();
    else
        LayoutControls();
    FillPage(page);
    m_pModel->QueryAccounts(page == 4 ? 1 : page, false, 0xFFFF);
}

void CTradeBar::FillPage(int page)
{
    if (!m_pList)
        return;
    if (page == 4) {
        m_pList->Fill(BuildTradePage(m_pModel->Core().m_t, 1));
        m_pOrderList->Fill(BuildTradePage(m_pModel->Core().m_t, 2, m_nOrderFilter));
    } else if (page == 2) {
        m_pOrderList->Fill(BuildTradePage(m_pModel->Core().m_t, 2, m_nOrderFilter));
    } else if (page >= 0) {
        m_pList->Fill(BuildTradePage(m_pModel->Core().m_t, page));
    }
}

CRect CTradeBar::ListArea() const
{
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(3, 3);
    const int left = rc.left + (IsFloating() ? 2 : 12);
    return CRect(left, rc.top + 32, rc.right - 3, rc.bottom - 30);
}

// a control not hidden by the page (the bar itself may be hidden just now)
bool CTradeBar::Shown(int id) const
{
    CWnd* w = GetDlgItem(id);
    return w && w->GetWidget() && !w->GetWidget()->isHidden();
}

void CTradeBar::LayoutControls()
{
    CWnd* tabs = GetDlgItem(IDC_TB_TABS);
    CRect rc;
    GetClientRect(&rc);
    if (!tabs || !m_pList || rc.IsRectEmpty())
        return;
    rc.DeflateRect(3, 3);
    const int left = rc.left + (IsFloating() ? 2 : 12);
    tabs->MoveWindow(left, rc.top + 8, rc.right - left, rc.Height() - 6 - 24);
    GetDlgItem(IDC_TB_MESSAGE)->MoveWindow(left + 2, rc.bottom - 20, rc.right - left - 5, 18);
    CRect area = ListArea();
    const int page = m_pModel->m_nTradePage;
    if (page == 4) {
        m_nSplitter = area.left + static_cast<int>(area.Width() * m_dListRatio);
        m_pList->Place(CRect(area.left, area.top, m_nSplitter, area.bottom), true);
        m_pOrderList->Place(CRect(m_nSplitter + 1, area.top, area.right, area.bottom), true);
    } else if (page == 2) {
        m_pList->Place(area, false);
        m_pOrderList->Place(area, true);
    } else {
        m_pList->Place(area, true);
        m_pOrderList->Place(area, false);
    }
    // the top row, from the right edge leftwards
    int x = rc.right - 4;
    auto place = [&](int id, int w) {
        CWnd* c = GetDlgItem(id);
        if (!c)
            return;
        x -= w;
        c->MoveWindow(x, rc.top + 4, w, 22);
        x -= 4;
    };
    place(IDC_TB_ACCOUNT, 120);
    for (int id : {1392, 1391, 1390, 1393, 1394})
        if (Shown(id) || id == 1392)
            place(id, 60);
    for (int id : {IDC_TB_DONE, IDC_TB_CANCELLABLE, IDC_TB_ALL})
        place(id, id == IDC_TB_DONE ? 64 : 52);
    for (int id : {static_cast<int>(IDC_TB_VOLUME), 1400, static_cast<int>(IDC_TB_ONEKEY)})
        if (Shown(id))
            place(id, id == IDC_TB_VOLUME ? 36 : id == 1400 ? 32 : 52);
}

void CTradeBar::OnSize(UINT nType, int cx, int cy)
{
    CSizingDialogBar::OnSize(nType, cx, cy);
    LayoutControls();
}

int CTradeBar::HitTestSplitter(int x, int y) const
{
    if (x == m_nSplitter + (IsFloating() ? 6 : 15) && y > 24)
        return 1;
    if (!IsFloating() && y < 3)
        return 10;
    return 0;
}

void CTradeBar::OnLButtonDown(UINT, CPoint pt)
{
    int hit = m_pModel->m_nTradePage == 4 ? HitTestSplitter(pt.x, pt.y) : 0;
    if (!hit && !IsFloating())
        hit = HitTestSplitter(pt.x, pt.y) == 10 ? 10 : 0;
    if (hit) {
        m_nTracking = hit;
        SetCapture();
        ::SetCursor(LoadStandardCursor((hit == 1 ? IDC_SIZEWE : IDC_SIZENS)));
    }
}

void CTradeBar::OnMouseMove(UINT, CPoint pt)
{
    if (!m_nTracking) {
        int hit = HitTestSplitter(pt.x, pt.y);
        ::SetCursor(LoadStandardCursor((hit == 1 ? IDC_SIZEWE : hit == 10 ? IDC_SIZENS : IDC_ARROW)));
    }
}

void CTradeBar::OnLButtonUp(UINT, CPoint pt)
{
    const int mode = m_nTracking;
    if (!mode)
        return;
    m_nTracking = 0;
    ::ReleaseCapture();
    CRect area = ListArea();
    if (mode == 1 && area.Width() > 0 && pt.x > 60 && area.right - pt.x > 60) {
        const int pos = pt.x - (IsFloating() ? 6 : 15);
        m_dListRatio = static_cast<double>(pos - area.left) / area.Width();
        LayoutControls();
    } else if (mode == 10) {
        SetDockedHeight(DockedHeight() - pt.y);
    }
}

void CTradeBar::OnLButtonDblClk(UINT, CPoint pt)
{
    CRect rc;
    GetDlgItem(IDC_TB_MESSAGE)->GetWindowRect(&rc);
    ScreenToClient(&rc);
    rc.InflateRect(0, 4);
    if (rc.PtInRect(pt))
        ShowMessageDigest();
}

void CTradeBar::ShowMessageDigest() { ShowSystemMessage(m_pModel->MessageDigest(m_pModel->Now()), "交易信息汇总", 0); }

void CTradeBar::OnTimer(UINT_PTR id)
{
    if (id != TRADE_TIMER_ID)
        return;
    IsBarVisible();
    m_pModel->OnTimer(m_pModel->Now());
    // the status bar's trading icon
    g_bCtpLoggedIn = m_pModel->m_bLoggedIn;
}

BOOL CTradeBar::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    const int page = m_pModel->m_nTradePage;
    switch (id) {
    case 1390:
        if (page == 0)
            GroupLogin();
        else if (page == 2 || page == 4)
            m_pModel->CancelAllOrders(0, 0);
        return TRUE;
    case 1391:
        if (page >= 0 && page <= 4)
            m_pModel->QueryAccounts(page == 4 ? 4 : page, true, 0xFFFF);
        FillPage(page);
        return TRUE;
    case IDC_TB_ONEKEY:
        Relabel(page);
        LayoutControls();
        return TRUE;
    case IDC_TB_ALL:
    case IDC_TB_CANCELLABLE:
    case IDC_TB_DONE:
        m_nOrderFilter = static_cast<int>(id - IDC_TB_ALL);
        FillPage(page);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CTradeBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (wParam == IDC_TB_TABS && nm && nm->code == TCN_SELCHANGE) {
        SetPage(static_cast<CTabCtrl*>(GetDlgItem(IDC_TB_TABS))->GetCurSel());
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

LRESULT CTradeBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TRADE_NOTIFY:
        m_pModel->OnPostedNotify(wParam, lParam);
        return 0;
    case WM_GW_CONNECTED:
    case WM_GW_CLOSED:
        m_pModel->OnGatewayMessage(message, static_cast<DWORD>(wParam));
        return 0;
    case WM_TRADE_SHOWBAR:
        ShowBar();
        return 0;
    case WM_MARGIN_QUERY:
        m_pModel->OnMarginQuery(static_cast<DWORD>(wParam), static_cast<int>(lParam));
        return 0;
    default:
        return CSizingDialogBar::WindowProc(message, wParam, lParam);
    }
}

void CTradeBar::GroupLogin()
{
    std::vector<std::pair<BYTE, std::string>> in;
    for (std::size_t i = 0; i < m_pModel->AccountCount(); ++i) {
        TRADEACCOUNT a = m_pModel->AccountAt(i);
        if (a.bLogin & 1)
            in.emplace_back(a.bBroker, FieldText(a.szInvestor));
    }
    CTradeLoginDlg dlg(m_pModel->m_login, m_pModel->m_strTradeIni, !in.empty(), in);
    if (dlg.DoModal() == IDOK)
        m_pModel->GroupLogin(dlg.m_choice);
    dlg.m_choice.Wipe();
    if (m_pModel->AccountCount() == 0)
        PostFrameStep(120, 0);
    FocusVisiblePage();
}

void CTradeBar::ImportGroupAccounts()
{
    if (!GetSafeHwnd())
        return;
    CFileDialog dlg(TRUE, "txt", nullptr, OFN_HIDEREADONLY, "组帐户信息导入 (*.txt)|*.txt||", this);
    if (dlg.DoModal() != IDOK)
        return;
    std::string text;
    {
        std::ifstream f(QDir::fromNativeSeparators(dlg.GetPathName().c_str()).toStdString(), std::ios::binary);
        char buf[4096];
        while (f && text.size() < (1u << 20)) {
            f.read(buf, sizeof buf);
            text.append(buf, static_cast<std::size_t>(f.gcount()));
        }
    }
    std::string failed = m_pModel->ImportGroupAccounts(text);
    WipeString(text);
    if (!failed.empty()) {
        AfxMessageBox(failed.c_str());
        return;
    }
    AfxMessageBox("\t建议组帐户信息文件存放在U盘, 小心保存。\r\n\r\n组帐户信息导入成功。\r\n\r\n"
                  "请马上登录该组, 再覆盖保存。请马上就做!!!");
}

bool CTradeBar::OnOrderDialogOk(const ORDERDLGVALUES& d) { return m_pModel->OnOrderDialogOk(d); }

std::string CTradeBar::MessageLine() const
{
    CWnd* w = GetDlgItem(IDC_TB_MESSAGE);
    return w ? std::string(w->GetWindowText().c_str()) : std::string();
}

// ---------------------------------------------------------------- ITradeBarView

void CTradeBar::PostToBar(WPARAM code, LPARAM arg)
{
    if (m_hWnd)
        ::PostMessage(m_hWnd, WM_TRADE_NOTIFY, code, arg);
}

void CTradeBar::PostGatewayToBar(UINT msg, DWORD key)
{
    if (m_hWnd)
        ::PostMessage(m_hWnd, msg, key, 0);
}

void CTradeBar::ShowMessageLine(const std::string& text, COLORREF color)
{
    CWnd* w = GetDlgItem(IDC_TB_MESSAGE);
    if (!w)
        return;
    w->SetWindowText(text.c_str());
    if (auto* l = qobject_cast<QLabel*>(w->GetWidget()))
        l->setStyleSheet(QString("color: #%1%2%3")
                             .arg(color & 0xFF, 2, 16, QChar('0'))
                             .arg((color >> 8) & 0xFF, 2, 16, QChar('0'))
                             .arg((color >> 16) & 0xFF, 2, 16, QChar('0')));
}

void CTradeBar::Beep()
{
    if (m_pFrame)
        m_pFrame->PostMessage(0x48D, 330, 100);
}

void CTradeBar::RefillPage(int page)
{
    const int shown = m_pModel->m_nTradePage;
    if (shown == page || (shown == 4 && (page == 1 || page == 2)))
        FillPage(shown);
}

bool CTradeBar::IsBarVisible()
{
    // the CTP threads ask too: they get what the GUI thread saw last
    if (!GetWidget() || QThread::currentThread() != GetWidget()->thread())
        return m_bVisible.load();
    m_bVisible = GetSafeHwnd() && IsWindowVisible();
    return m_bVisible.load();
}

void CTradeBar::ShowBar()
{
    if (GetWidget() && QThread::currentThread() != GetWidget()->thread()) {
        if (m_hWnd)
            ::PostMessage(m_hWnd, WM_TRADE_SHOWBAR, 0, 0);
        return;
    }
    if (m_pFrame)
        m_pFrame->ShowControlBar(this, TRUE, FALSE);
}

void CTradeBar::ShowFrameText(const std::string& text) {}

void CTradeBar::ShowSystemMessage(const std::string& text, const std::string& title, int)
{
    if (!m_pText)
        m_pText = std::make_unique<CTradeTextDlg>();
    m_pText->Show(title, text);
}

int CTradeBar::AskSettlement(const std::string& statement)
{
    CSettlementDlg dlg(statement, this);
    return dlg.DoModal() == IDOK ? 1 : 0;
}

void CTradeBar::PostFrameStep(int step, int arg)
{
    if (step == 120 && arg == 0 && m_pFrame && m_pModel->AccountCount() == 0)
        m_pFrame->ShowControlBar(this, FALSE, FALSE);
    else if (step == 120 && arg == 3)
        ShowBar();
}

void CTradeBar::OpenLoginWait(const std::string& caption, const std::string& text)
{
    m_pWait = std::make_unique<CTradeLoginWaitDlg>(m_hWnd);
    m_pWait->Create(caption, text);
}

void CTradeBar::CloseLoginWait() { m_pWait.reset(); }

bool CTradeBar::LoginWaitOpen() { return m_pWait && m_pWait->GetSafeHwnd() && m_pWait->IsWindowVisible(); }

void CTradeBar::SetLoginWaitText(const std::string& text)
{
    if (m_pWait)
        m_pWait->SetStatus(text);
}

void CTradeBar::ShowCurrentAccount(const std::string& name) { SetDlgItemText(IDC_TB_ACCOUNT, name.c_str()); }

void CTradeBar::FocusVisiblePage()
{
    if (!IsBarVisible())
        return;
    ITradeList* l = m_pModel->m_nTradePage == 2 ? m_pOrderList.get() : m_pList.get();
    if (l && l->Window()->IsWindowVisible())
        l->Window()->SetFocus();
}

void CTradeBar::CloseMainFrame()
{
    if (m_pFrame)
        m_pFrame->PostMessage(WM_CLOSE);
}

// ---------------------------------------------------------------- the frame's trade bar

namespace {

class CTradeBarWindow : public ITradeBarWindow {
public:
    explicit CTradeBarWindow(CMainFrame& frame) : m_frame(frame), m_desk(*frame.TradeDesk()), m_bar(m_desk.m_core)
    {
        m_desk.m_host.SetForward(&m_bar.Model().Host());
        std::memcpy(m_bar.Model().m_abFileKey, g_abInstallKey, 8);
        m_bar.Model().m_set.nPosRemainDays = frame.Settings().nHoldDays;
        m_bar.Create(&frame);
        frame.ShowControlBar(&m_bar, FALSE, FALSE);
    }
    ~CTradeBarWindow() override
    {
        Shutdown();
        m_desk.m_host.SetForward(nullptr);
    }
    bool IsBarVisible() override { return m_bar.IsBarVisible(); }
    void ShowBar(bool show) override { m_frame.ShowControlBar(&m_bar, show, FALSE); }
    bool AnyAccountLoggedIn() override
    {
        for (std::size_t i = 0; i < m_bar.Model().AccountCount(); ++i)
            if (m_bar.Model().AccountAt(i).bLogin & 1)
                return true;
        return false;
    }
    void StartLogin() override { m_bar.GroupLogin(); }
    void ImportGroupAccounts() override { m_bar.ImportGroupAccounts(); }
    void Shutdown() override
    {
        if (m_bShut)
            return;
        m_bShut = true;
        if (m_bar.GetSafeHwnd() && m_bar.DockedHeight() > 100)
            WritePrivateProfileString("System", "TaHeigt", std::to_string(m_bar.DockedHeight()),
                                      m_bar.Model().m_strTradeIni);
        m_bar.Model().Shutdown();
    }
    CTradeBar& Bar() { return m_bar; }

private:
    CMainFrame& m_frame;
    CTradeDesk& m_desk;
    CTradeBar m_bar;
    bool m_bShut = false;
};

} // namespace

std::unique_ptr<ITradeBarWindow> CreateTradeBarWindow(CMainFrame& frame)
{
    if (!frame.TradeDesk())
        return nullptr;
    return std::make_unique<CTradeBarWindow>(frame);
}

CTradeBar* TradeBarOf(ITradeBarWindow* w)
{
    auto* t = dynamic_cast<CTradeBarWindow*>(w);
    return t ? &t->Bar() : nullptr;
}
