/*
 * Implements the trade bar docked at the bottom of the frame: it builds its controls from a
 * registered dialog template, shows eight tab pages over two info lists, and passes data work to
 * CTradeBarModel, row actions to CTradeInfoActions and one-key orders to COneKeyOrders.
 * CTradeBarWindow sets the bar's options and then calls Create, which reads the profile and shows
 * page 0. Button commands, grid notifications and popup menus are dispatched through tables keyed
 * by control or command ID, act on the shown page, and end in FillPage. A 200 ms timer drives the
 * model and the one-key strip. Calls from other threads are answered from a cached visibility flag
 * or posted back to the window.
 */
#include "trading/ui/TradeBar.h"
#include "pages/core/DialogChoices.h"
#include "platform/core/Clock.h"

#include "platform/core/Message.h"
#include "pages/ContractEntryDlg.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/TradeBarWindow.h"
#include "pages/core/ProgramPaths.h"
#include "market/InstallKey.h"
#include "market/QuotePush.h"
#include "market/StockTables.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/core/Tick.h"
#include "platform/ui/DialogCommon.h"
#include "pages/BasePageView.h"
#include "pages/CurrentSecurity.h"
#include "platform/core/Codec.h"
#include "trading/AppTradeMarket.h"
#include "trading/CtpTrader.h"
#include "trading/ExecOrders.h"
#include "trading/Reprice.h"
#include "trading/ui/ArbitrageOrderDlg.h"
#include "trading/ui/InputDialogs.h"
#include "pages/ListPickDlg.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"
#include "trading/ui/SelfHedgeDlg.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ctime>

namespace {

// Tab captions, indexed by page number: SetPage accepts 0 to 7, which are the positions of these
// entries and the rows of kButtons.
const char* const kTabs[8] = {"帐户资金", "查持仓", "查委托", "查成交", "双表", "触发", "预埋", "套利"};
// captions of the page buttons 1, 2, 3, 4 per page; empty = hidden
const char* const kButtons[8][4] = {{"多帐户", "刷新", "转帐", "退出"}, {"平仓", "刷新", "", ""},
                                    {"全撤", "刷新", "", ""},           {"", "刷新", "", ""},
                                    {"全撤", "刷新", "", ""},           {"修改", "撤销", "市价平", "手动平"},
                                    {"发送", "撤销", "", ""},           {"修改", "撤销", "套利", ""}};
// Column b of kButtons labels kButtonIds[b]; Relabel depends on these two tables keeping the same
// order.
const UINT kButtonIds[4] = {IDC_TB_ACTION1, IDC_TB_ACTION2, IDC_TB_ACTION3, IDC_TB_ACTION4};

} // namespace

// Adds the trade bar's dialog template once, so a second Create reuses it. The coordinates here
// are only starting values: LayoutControls moves every control in pixels on each resize.
void RegisterTradeTemplates()
{
    RegisterTradeLoginTemplates();
    if (FindDialogTemplate(IDD_TRADEBAR))
        return;
    RegisterDialogTemplate(IDD_TRADEBAR,
                           DialogTemplate{"交易管理",
                                          WS_CHILD,
                                          600,
                                          167,
                                          {{IDC_TB_TABS, "tab", "", 0, 8, 4, 580, 140},
                                           {IDC_TB_MESSAGE, "static", "", 0, 8, 150, 580, 12},
                                           {IDC_TB_ACTION1, "button", "", 0, 300, 4, 40, 12},
                                           {IDC_TB_ACTION2, "button", "", 0, 344, 4, 40, 12},
                                           {IDC_TB_SETUP, "button", "设置", 0, 388, 4, 40, 12},
                                           {IDC_TB_ACTION3, "button", "", 0, 432, 4, 40, 12},
                                           {IDC_TB_ACTION4, "button", "", 0, 476, 4, 40, 12},
                                           {IDC_TB_ACCOUNT, "static", "", SS_RIGHT | SS_CENTERIMAGE, 520, 6, 70, 10},
                                           {IDC_TB_ONEKEY, "check", "一键", 0, 230, 5, 30, 10},
                                           {IDC_TB_ONEKEY_NAME, "static", "", SS_CENTERIMAGE, 262, 6, 40, 10},
                                           {IDC_TB_ONEKEY_BUY, "button", "", 0, 100, 4, 50, 12},
                                           {IDC_TB_SPIN_BUY, "spin", "", 0, 150, 4, 8, 12},
                                           {IDC_TB_ONEKEY_SELL, "button", "", 0, 160, 4, 50, 12},
                                           {IDC_TB_SPIN_SELL, "spin", "", 0, 210, 4, 8, 12},
                                           {IDC_TB_ONEKEY_MODE, "button", "对价", 0, 220, 4, 24, 12},
                                           {IDC_TB_ONEKEY_OVER, "check", "超", 0, 246, 5, 20, 10},
                                           {IDC_TB_VOLUME, "edit", "1", 0, 280, 4, 16, 12},
                                           {IDC_TB_ALL, "radio", "全部", WS_GROUP, 160, 5, 26, 10},
                                           {IDC_TB_CANCELLABLE, "radio", "可撤", 0, 186, 5, 26, 10},
                                           {IDC_TB_DONE, "radio", "不可撤", 0, 212, 5, 32, 10}}});
}

// Returns the configured home directory as it is stored; only when that is empty does it use the
// working directory with a '/' added.
static std::string ProgramDir(const PROGRAMPATHS& paths)
{
    std::string h = paths.strHomeDir.c_str();
    return h.empty() ? QDir::currentPath().toStdString() + "/" : h;
}

// the accounts' CTP sessions log in through the CTP library
CTradeBar::CTradeBar(ITradeMarket& market, const CPageServices& services)
    : CGivenServices(services),
      m_pModel(std::make_unique<CTradeBarModel>(market, *this, ProgramDir(services.Paths()), CtpSessionFactory()))
{}

// Builds the same model around an existing trade core rather than a market; CTradeBarWindow uses
// this constructor.
CTradeBar::CTradeBar(CTradeCore& core, const CPageServices& services)
    : CGivenServices(services),
      m_pModel(std::make_unique<CTradeBarModel>(core, *this, ProgramDir(services.Paths()), CtpSessionFactory()))
{}

// The lists are detached first, so the model no longer refills grids that are being destroyed. The
// timer is killed only while a window exists. The dialogs, including the wait dialog built on the
// model's notify handle, are released before the model itself.
CTradeBar::~CTradeBar()
{
    if (m_pModel)
        m_pModel->AttachLists(nullptr, nullptr);
    if (GetSafeHwnd())
        KillTimer(TRADE_TIMER_ID);
    m_pWait.reset();
    m_pText.reset();
    m_pSelfCloseList.reset();
    m_pQuickMenu.reset();
    m_pQuickOrder.reset();
    m_pGroupSummary.reset();
    m_pModel.reset();
}

BOOL CTradeBar::Create(CFrameWnd* pFrame)
{
    RegisterTradeTemplates();
    // The bar docks at the bottom under a fixed ID; TRUE asks the sizing bar to remember its
    // docked and floating sizes.
    if (!CSizingDialogBar::Create(pFrame, IDD_TRADEBAR, WS_CHILD | CBRS_BOTTOM, 0xE820, TRUE))
        return FALSE;
    SetWindowText("交易管理");
    // the top edge dragged down stops where a saved height would still be taken
    m_nMinDockedHeight = 130;
    // the bar paints its own face; what the frame's colour scheme gives its pages is not meant here
    QWidget* w = GetWidget();
    w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
    pal.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    // Both grids share m_columnMemory, which records hidden columns per page, so a page's hidden
    // columns follow it whichever grid shows it. The model gets both grids so that its Refill can
    // write into them.
    m_pList = std::make_unique<CTradeInfoDlg>(this, IDC_TB_LIST, m_columnMemory);
    m_pOrderList = std::make_unique<CTradeInfoDlg>(this, IDC_TB_ORDERLIST, m_columnMemory);
    m_pModel->AttachLists(m_pList.get(), m_pOrderList.get());
    m_pActions = std::make_unique<CTradeInfoActions>(m_pModel->Core(), *this);
    m_pOneKey = std::make_unique<COneKeyOrders>(m_pModel->Core());
    // A symmetric range; OnNotify reads only each step's iDelta, not the spin's position.
    for (UINT id : {IDC_TB_SPIN_BUY, IDC_TB_SPIN_SELL})
        static_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(id)))->SetRange32(-1000, 1000);
    auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(IDC_TB_TABS));
    // A failed model init still returns TRUE, so the bar exists but has no tabs and no shown page,
    // and the timer is never started. The colour 0x0000FF comes out as "#FF0000" in
    // ShowMessageLine.
    if (!m_pModel->Init()) {
        ShowMessageLine("Error in VuZoved.ini", 0x0000FF);
        return TRUE;
    }
    CheckRadioButton(IDC_TB_ALL, IDC_TB_DONE, IDC_TB_ALL);
    for (int i = 0; i < 8; ++i)
        tabs->InsertItem(i, kTabs[i]);
    // A missing key gives 250. A saved 120 becomes 150. A saved 900 on a frame client 700 high
    // becomes 250.
    int h = static_cast<int>(GetPrivateProfileInt("System", "TaHeigt", 250, m_pModel->TradeIni()));
    if (h < 130)
        h = 150;
    // a height saved under a taller frame would leave the frame no room for its pages
    CRect client;
    pFrame->GetClientRect(&client);
    if (client.Height() > 0 && h > client.Height())
        h = 250;
    SetDockedHeight(h);
    // A ratio is taken only if strictly between 0.1 and 0.9; otherwise the default stays. Setting
    // the saved copy equal means SaveListRatio writes nothing unless a splitter drag changes the
    // ratio.
    double r = std::atof(GetPrivateProfileString("System", "Cof2ListsTrade", "", m_pModel->TradeIni()).c_str());
    if (r > 0.1 && r < 0.9)
        m_dListRatio = r;
    m_dListRatioSaved = m_dListRatio;
    // The settings are copied, changed in the copy and written back as a whole.
    TRADEBARSETTINGS set = m_pModel->Settings();
    set.nWtFocus = static_cast<int>(GetPrivateProfileInt("System", "WtFocus", 0, m_pModel->TradeIni()));
    m_pModel->SetSettings(set);
    // over-price ticks of the one-key orders; a value above 100 counts as none
    for (auto [key, target] : {std::pair<const char*, int*>{"PriceMoreDots", &m_pOneKey->m_set.nPriceMoreDots},
                               std::pair<const char*, int*>{"GuajiaMoreDots", &m_pOneKey->m_set.nGuajiaMoreDots}}) {
        // Negative values count as none as well: -3 and 150 both give 0, and 5 stays 5.
        const int v = static_cast<int>(GetPrivateProfileInt("System", key, 0, m_pModel->TradeIni()));
        *target = v < 0 || v > 100 ? 0 : v;
    }
    // Must come after the tabs are inserted and both lists exist, because Relabel and
    // LayoutControls use them. SetPage returns early when the page is already shown, so this
    // relies on no page being shown yet.
    SetPage(0);
    // the colour buttons of the one-key strip: buy in red, sell in blue
    GetDlgItem(IDC_TB_ONEKEY_BUY)->GetWidget()->setStyleSheet("color: #FF0000");
    GetDlgItem(IDC_TB_ONEKEY_SELL)->GetWidget()->setStyleSheet("color: #0000FF");
    // the keypad mode: the quick menu in place of the tabs and lists
    if (m_bQuickMode)
        SetQuickMode(true);
    // The timer drives OnTimer every 200 ms: model housekeeping, delayed refills and the one-key
    // strip.
    if (m_bOwnTimer)
        SetTimer(TRADE_TIMER_ID, 200);
    return TRUE;
}

// page indexes kButtons directly, so it must be 0 to 7. An empty caption hides its button: page 1
// shows 平仓 and 刷新 and hides the third and fourth buttons.
void CTradeBar::Relabel(int page)
{
    for (int b = 0; b < 4; ++b) {
        CWnd* w = GetDlgItem(static_cast<int>(kButtonIds[b]));
        w->SetWindowText(kButtons[page][b]);
        w->ShowWindow(*kButtons[page][b] ? SW_SHOW : SW_HIDE);
    }
    // The filter radios are first shown for the order pages, then hidden again at the end of this
    // method while the mouse strip takes their place on the row.
    const bool orders = page == IP_ORDERS || page == IP_TWOLIST;
    for (UINT id : {IDC_TB_ALL, IDC_TB_CANCELLABLE, IDC_TB_DONE})
        GetDlgItem(static_cast<int>(id))->ShowWindow(orders ? SW_SHOW : SW_HIDE);
    // the one-key switch belongs to the order pages; the keyboard's hot keys must not order from
    // another page, so with them it is turned off there (the mouse strip only hides)
    auto* oneKey = static_cast<CButton*>(GetDlgItem(IDC_TB_ONEKEY));
    if (!orders && m_pOneKey->m_set.bKeyboard)
        oneKey->SetCheck(0);
    oneKey->ShowWindow(orders ? SW_SHOW : SW_HIDE);
    // Read after the possible uncheck above, so leaving the order pages in keyboard mode hides the
    // strip as well.
    const bool strip = orders && oneKey->GetCheck();
    for (UINT id : {IDC_TB_ONEKEY_NAME, IDC_TB_VOLUME, IDC_TB_ONEKEY_OVER})
        GetDlgItem(static_cast<int>(id))->ShowWindow(strip ? SW_SHOW : SW_HIDE);
    // the mouse strip: price buttons and the price mode; the spins only for prices set by hand
    const bool mouse = strip && !m_pOneKey->m_set.bKeyboard;
    for (UINT id : {IDC_TB_ONEKEY_BUY, IDC_TB_ONEKEY_SELL, IDC_TB_ONEKEY_MODE})
        GetDlgItem(static_cast<int>(id))->ShowWindow(mouse ? SW_SHOW : SW_HIDE);
    for (UINT id : {IDC_TB_SPIN_BUY, IDC_TB_SPIN_SELL})
        GetDlgItem(static_cast<int>(id))->ShowWindow(mouse && m_pOneKey->m_nMode == 0 ? SW_SHOW : SW_HIDE);
    // Example: an order page with one-key checked and keyboard mode off makes mouse true, so the
    // radios are hidden.
    for (UINT id : {IDC_TB_ALL, IDC_TB_CANCELLABLE, IDC_TB_DONE})
        GetDlgItem(static_cast<int>(id))->ShowWindow(orders && !mouse ? SW_SHOW : SW_HIDE);
}

// False when the control does not exist yet, as well as when it is unchecked.
bool CTradeBar::OneKeyOn() const
{
    auto* oneKey = static_cast<CButton*>(GetDlgItem(IDC_TB_ONEKEY));
    return oneKey && oneKey->GetCheck() != 0;
}

// Does nothing when the box already has the requested state, so it avoids a relayout.
void CTradeBar::SetOneKey(bool on)
{
    auto* oneKey = static_cast<CButton*>(GetDlgItem(IDC_TB_ONEKEY));
    if (!oneKey || OneKeyOn() == on)
        return;
    oneKey->SetCheck(on ? 1 : 0);
    // before a page is shown the box only keeps the switch; the first page lays the strip out by it
    if (m_pModel->Lists().ShownPage() >= 0)
        OnOneKeyToggle(IDC_TB_ONEKEY, m_pModel->Lists().ShownPage());
}

// Fills the caller's buffer of at least 9 bytes: the 7 key bytes followed by the 2-byte number. It
// returns that buffer, or nullptr when there is no frame, active view or security.
const BYTE* CTradeBar::ActiveKey(BYTE* key9) const
{
    // the security of the page the user is looking at, a list's or a chart's
    const STOCKCODE* s = m_pFrame ? CurrentStockOf(m_pFrame->GetActiveView()) : nullptr;
    if (!s)
        return nullptr;
    std::memcpy(key9, s->abKey, 7);
    std::memcpy(key9 + 7, &s->wNumber, 2);
    return key9;
}

// Asks COneKeyOrders for the strip's state for the active security. When the contract changes, it
// writes the name, default lots and cleared prices and may request a margin rate. Price fields are
// written only when the view carries prices. It does nothing while one-key is off or the window is
// missing.
void CTradeBar::RefreshOneKeyStrip()
{
    if (!m_pOneKey || !GetSafeHwnd() || !OneKeyOn())
        return;
    BYTE key9[9] = {};
    const ONEKEYSTRIPVIEW v = m_pOneKey->Refresh(ActiveKey(key9));
    if (v.bContractChanged) {
        std::string name;
        if (v.bHasContract) {
            BYTE k[9];
            // A local copy of the strip's 9-byte key, used both for the contract lookup and for
            // the exchange test below.
            std::memcpy(k, m_pOneKey->StripKey(), 9);
            const int c = m_pModel->Core().Market().FindContract(k);
            if (c >= 0 && Services().Securities().pQhInfo && c < Services().Securities().nQhCount)
                name = GbkToUtf8(std::string_view(Services().Securities().pQhInfo[c].szName,
                                                  strnlen(Services().Securities().pQhInfo[c].szName, 30)));
            if (name.empty())
                name = v.strCode;
            SetDlgItemText(IDC_TB_VOLUME, std::to_string(v.nDefaultLots).c_str());
            // the margin rate of a new contract is asked for the current CTP account
            const std::size_t cur = m_pModel->CurrentAccount();
            if (c >= 0 && cur < m_pModel->AccountCount()) {
                const TRADEACCOUNT a = m_pModel->AccountAt(cur);
                double rate = 0;
                // The key's first byte is searched for among the account's 5 exchange bytes; the
                // request is made only for CTP accounts that list that exchange.
                if (a.IsCtp() && std::memchr(a.abExch, k[0], 5))
                    m_pModel->Margins().RequestMarginRate(cur, c, rate);
            }
        }
        SetDlgItemText(IDC_TB_ONEKEY_NAME, name.c_str());
        // a page that names no contract leaves no prices of the one before to order at
        if (!v.bHasContract) {
            SetDlgItemText(IDC_TB_ONEKEY_BUY, "");
            SetDlgItemText(IDC_TB_ONEKEY_SELL, "");
        }
    }
    // a field is written only when its text changes: a typed price is not disturbed for nothing
    auto write = [this](UINT id, const std::string& text) {
        if (std::string(GetDlgItemText(static_cast<int>(id)).c_str()) != text)
            SetDlgItemText(static_cast<int>(id), text.c_str());
    };
    if (v.bPrices) {
        write(IDC_TB_ONEKEY_BUY, v.strBuy);
        write(IDC_TB_ONEKEY_SELL, v.strSell);
    }
}

// Codes 1 and 2 come from the price buttons and use the strip's contract, or null when it has
// none. Any other code uses the active page's security. A nonzero result forces a refill of the
// shown page.
int CTradeBar::OneKeyOrder(int keyCode)
{
    BYTE key9[9] = {};
    const BYTE* key =
        keyCode == 1 || keyCode == 2 ? (m_pOneKey->HasContract() ? m_pOneKey->StripKey() : nullptr) : ActiveKey(key9);
    const int n =
        m_pOneKey->OneKeyOrder(keyCode, key, m_pModel->CurrentAccount(), GetDlgItemText(IDC_TB_VOLUME).c_str(),
                               GetDlgItemText(IDC_TB_ONEKEY_BUY).c_str(), GetDlgItemText(IDC_TB_ONEKEY_SELL).c_str());
    if (n)
        FillPage(m_pModel->Lists().ShownPage(), true);
    return n;
}

// Steps the price mode round modulo kOneKeyPriceModes, so the last mode wraps back to 0. A relabel
// and relayout follow because the spins are shown only in mode 0.
void CTradeBar::OnOneKeyMode()
{
    const int old = m_pOneKey->m_nMode;
    m_pOneKey->m_nMode = (old + 1) % kOneKeyPriceModes;
    SetDlgItemText(IDC_TB_ONEKEY_MODE, OneKeyModeLabel(m_pOneKey->m_nMode));
    Relabel(m_pModel->Lists().ShownPage());
    LayoutControls();
    RefreshOneKeyStrip();
}

// Returns true when the key is consumed. Esc, '/' and numpad minus are consumed on both key-down
// and key-up, so the frame sees neither half, but they act only on key-down. Digits that are not
// hot keys pass through.
bool CTradeBar::OnListKey(UINT message, UINT vk)
{
    if (message != WM_KEYDOWN && message != WM_KEYUP)
        return false;
    const bool down = message == WM_KEYDOWN;
    // taken so they do not reach the frame; in the keypad mode they go back to the quick menu
    if (vk == VK_ESCAPE || vk == VK_DIVIDE || vk == VK_OEM_2) {
        if (down && m_pQuickMenu && IsBarVisible())
            ShowQuickMenu();
        return true;
    }
    if (vk == VK_SUBTRACT) {
        // numpad minus twice within 3 seconds on the two-list page cancels every cancellable order
        if (down && m_pModel->Lists().ShownPage() == IP_TWOLIST) {
            m_pActions->MinusPressed(m_pModel->Now());
            FillPage(4, true);
        }
        return true;
    }
    // Both the top-row digits and the numpad digits count; OneKeyHotkeyNumber returns 0 for a key
    // that m_strOnekeyHot does not list.
    const bool digit = (vk >= '0' && vk <= '9') || (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9);
    if (!digit)
        return false;
    const int n = OneKeyHotkeyNumber(m_strOnekeyHot, static_cast<int>(vk));
    if (!n)
        return false;
    // the hot keys place orders only in keyboard one-key mode
    if (down && OneKeyOn() && m_pOneKey->m_set.bKeyboard)
        OneKeyOrder('0' + n);
    return true;
}

// Ignores out-of-range pages and the page already shown. Relabel comes first so Shown() in
// LayoutControls sees the new set of controls, and SetShownPage comes before the layout so the
// split or single layout follows the new page. The combined page queries with code 1 here, while
// its refresh button uses 4.
void CTradeBar::SetPage(int page)
{
    if (page < 0 || page > 7 || page == m_pModel->Lists().ShownPage())
        return;
    Relabel(page);
    const int old = m_pModel->Lists().ShownPage();
    m_pModel->Lists().SetShownPage(page);
    static_cast<CTabCtrl*>(GetDlgItem(IDC_TB_TABS))->SetCurSel(page);
    if (old == IP_TWOLIST || page == IP_TWOLIST || old < 0)
        LayoutControls();
    else
        LayoutControls();
    FillPage(page);
    m_pModel->QueryAccounts(page == IP_TWOLIST ? 1 : page, false, 0xFFFF);
}

INFOCONTEXT CTradeBar::InfoContext() const { return m_pModel->ListContext(); }

// the model refills the lists it was given; the bar asks after a change of its own (page, filter, sort, layout)
void CTradeBar::FillPage(int page, bool forced) { m_pModel->Lists().Refill(page, forced); }

// Example: a docked client of 800×250 deflates to (3,3,797,247). The left edge becomes 3+12=15,
// giving a list area of (15,35,794,217), with 32 pixels above it for the top row and 30 below it
// for the message line.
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

// Returns early until the tabs and lists exist or while the client is empty. The tabs are placed
// twice: first at full width, then narrowed once the top row has taken its space from the right.
void CTradeBar::LayoutControls()
{
    CWnd* tabs = GetDlgItem(IDC_TB_TABS);
    CRect rc;
    GetClientRect(&rc);
    if (!tabs || !m_pList || rc.IsRectEmpty())
        return;
    rc.DeflateRect(3, 3);
    const int left = rc.left + (IsFloating() ? 2 : 12);
    // the strip of tabs only: the lists lie on the bar itself, so the pixel between the two lists of
    // the combined page is the bar's and its splitter takes the mouse there
    tabs->MoveWindow(left, rc.top + 8, rc.right - left, ListArea().top - rc.top - 8);
    GetDlgItem(IDC_TB_MESSAGE)->MoveWindow(left + 2, rc.bottom - 20, rc.right - left - 5, 18);
    CRect area = ListArea();
    const int page = m_pModel->Lists().ShownPage();
    // Example: an area starting at 15 with width 779 and ratio 0.5 puts the splitter at
    // 15+389=404. The left list ends at 404 and the right one starts at 405, so pixel 404 belongs
    // to the bar and HitTestSplitter matches it exactly.
    if (page == IP_TWOLIST) {
        m_nSplitter = area.left + static_cast<int>(area.Width() * m_dListRatio);
        m_pList->Place(CRect(area.left, area.top, m_nSplitter, area.bottom), true);
        m_pOrderList->Place(CRect(m_nSplitter + 1, area.top, area.right, area.bottom), true);
    } else if (page == IP_ORDERS) {
        m_pList->Place(area, false);
        m_pOrderList->Place(area, true);
    } else {
        m_pList->Place(area, true);
        m_pOrderList->Place(area, false);
    }
    // View mode 2, the quick menu, and mode 3, the quick-order form, cover the list area and hide
    // both lists. Any other mode leaves the lists as the page placed them.
    if (m_pQuickMenu) {
        if (m_nViewMode == 2) {
            m_pList->Place(area, false);
            m_pOrderList->Place(area, false);
        }
        // below the top row: over it the menu would take the clicks of 设置, 转帐 and 退出
        m_pQuickMenu->MoveWindow(area.left, area.top, area.Width(), area.Height());
        m_pQuickMenu->ShowWindow(m_nViewMode == 2 ? SW_SHOW : SW_HIDE);
    }
    if (m_pQuickOrder) {
        if (m_nViewMode == 3) {
            m_pList->Place(area, false);
            m_pOrderList->Place(area, false);
        }
        m_pQuickOrder->MoveWindow(area.left, area.top, area.Width(), area.Height());
        m_pQuickOrder->ShowWindow(m_nViewMode == 3 ? SW_SHOW : SW_HIDE);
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
    // The setup button keeps its slot even when it is hidden; the page buttons take slots only
    // while shown.
    for (int id : {IDC_TB_SETUP, IDC_TB_ACTION2, IDC_TB_ACTION1, IDC_TB_ACTION3, IDC_TB_ACTION4})
        if (Shown(id) || id == IDC_TB_SETUP)
            place(id, 60);
    for (int id : {IDC_TB_DONE, IDC_TB_CANCELLABLE, IDC_TB_ALL})
        if (Shown(id))
            place(id, id == IDC_TB_DONE ? 64 : 52);
    // the one-key strip, right to left: lots, contract, over-price box, price mode, the two prices
    // with their spins, the switch
    const std::pair<UINT, int> strip[] = {{IDC_TB_VOLUME, 32},      {IDC_TB_ONEKEY_NAME, 56}, {IDC_TB_ONEKEY_OVER, 30},
                                          {IDC_TB_ONEKEY_MODE, 36}, {IDC_TB_SPIN_SELL, 14},   {IDC_TB_ONEKEY_SELL, 70},
                                          {IDC_TB_SPIN_BUY, 14},    {IDC_TB_ONEKEY_BUY, 70},  {IDC_TB_ONEKEY, 46}};
    // Each spin is listed before its price, so the spin sits further right. Adding 3 back leaves a
    // 1-pixel gap instead of 4 before the price button.
    for (const auto& [id, w] : strip)
        if (Shown(static_cast<int>(id))) {
            place(static_cast<int>(id), w);
            // a spin sits right beside its price
            if (id == IDC_TB_SPIN_SELL || id == IDC_TB_SPIN_BUY)
                x += 3;
        }
    // the tabs end where the top row begins: on a narrow frame they scroll rather than lie under it
    tabs->MoveWindow(left, rc.top + 8, std::max(0, x - left), ListArea().top - rc.top - 8);
}

void CTradeBar::OnSize(UINT nType, int cx, int cy)
{
    // The base class runs first so that the client rect used by the layout already has the new
    // size.
    CSizingDialogBar::OnSize(nType, cx, cy);
    LayoutControls();
}

// Returns 1 for the splitter pixel below y 24, 10 for the top 3 pixels while docked, and 0
// otherwise. These codes are also the values of m_nTracking.
int CTradeBar::HitTestSplitter(int x, int y) const
{
    // m_nSplitter is in the bar's client coordinates already (the gripper included): the pixel
    // between the two lists
    if (x == m_nSplitter && y > 24)
        return 1;
    if (!IsFloating() && y < 3)
        return 10;
    return 0;
}

// The splitter counts only on the combined page. Elsewhere, a hit on a stale m_nSplitter pixel is
// filtered down to the top-edge code alone. Capturing the mouse keeps the moves and the release
// coming to the bar while dragging outside it.
void CTradeBar::OnLButtonDown(UINT, CPoint pt)
{
    int hit = m_pModel->Lists().ShownPage() == IP_TWOLIST ? HitTestSplitter(pt.x, pt.y) : 0;
    if (!hit && !IsFloating())
        hit = HitTestSplitter(pt.x, pt.y) == 10 ? 10 : 0;
    if (hit) {
        m_nTracking = hit;
        SetCapture();
        ::SetCursor(LoadStandardCursor((hit == 1 ? IDC_SIZEWE : IDC_SIZENS)));
        if (hit == 1)
            MoveTrackingLine(pt.x);
    }
}

// The line is created once as a child of the bar's widget, so Qt deletes it with that widget.
// Being transparent for mouse events, it leaves the drag's moves with the bar. For a client 250
// high the line is 197 pixels tall, starting at y 28.
void CTradeBar::MoveTrackingLine(int x)
{
    // the line lies over the lists while the splitter is dragged: a window of its own above them
    if (!m_pTrackLine) {
        m_pTrackLine = new QWidget(GetWidget());
        m_pTrackLine->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pTrackLine->setAutoFillBackground(true);
        QPalette pal = m_pTrackLine->palette();
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        m_pTrackLine->setPalette(pal);
    }
    CRect rc;
    GetClientRect(&rc);
    m_pTrackLine->setGeometry(x, 28, 2, std::max(0, rc.Height() - 25 - 28));
    m_pTrackLine->raise();
    m_pTrackLine->show();
}

// Without a drag this only sets the hover cursor. During a height drag nothing moves until the
// button is released.
void CTradeBar::OnMouseMove(UINT, CPoint pt)
{
    if (!m_nTracking) {
        int hit = HitTestSplitter(pt.x, pt.y);
        ::SetCursor(LoadStandardCursor((hit == 1 ? IDC_SIZEWE : hit == 10 ? IDC_SIZENS : IDC_ARROW)));
    } else if (m_nTracking == 1) {
        MoveTrackingLine(pt.x);
    }
}

// The drop must be more than 60 pixels from the client's left edge and from the list area's right
// edge, or the ratio stays as it was. Example: area left 15 and width 779 with a drop at 404 gives
// 389/779≈0.499.
void CTradeBar::OnLButtonUp(UINT, CPoint pt)
{
    const int mode = m_nTracking;
    if (!mode)
        return;
    m_nTracking = 0;
    ::ReleaseCapture();
    if (m_pTrackLine)
        m_pTrackLine->hide();
    CRect area = ListArea();
    if (mode == 1 && area.Width() > 0 && pt.x > 60 && area.right - pt.x > 60) {
        const int pos = pt.x;
        m_dListRatio = static_cast<double>(pos - area.left) / area.Width();
        LayoutControls();
    } else if (mode == 10) {
        // pt.y is relative to the bar's top, so dragging above the bar gives a negative value:
        // height 250 released at y=-40 gives 290, and released at y=50 gives 200. The raw
        // difference goes to SetDockedHeight.
        SetDockedHeight(DockedHeight() - pt.y);
    }
}

// The message line's rect is taken in screen coordinates, converted to the bar's client and grown
// 4 pixels up and down, so a double-click just beside the text still opens the digest.
void CTradeBar::OnLButtonDblClk(UINT, CPoint pt)
{
    CRect rc;
    GetDlgItem(IDC_TB_MESSAGE)->GetWindowRect(&rc);
    ScreenToClient(&rc);
    rc.InflateRect(0, 4);
    if (rc.PtInRect(pt))
        ShowMessageDigest();
}

// Writes only while a window exists and only when the ratio differs from the one loaded or last
// saved. "%f" gives six decimals, such as 0.499358, which the range check in Create accepts on the
// next load.
void CTradeBar::SaveListRatio()
{
    if (!GetSafeHwnd() || m_dListRatio == m_dListRatioSaved)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%f", m_dListRatio);
    WritePrivateProfileString("System", "Cof2ListsTrade", text, m_pModel->TradeIni());
    m_dListRatioSaved = m_dListRatio;
}

// The digest is built as of the model's current time.
void CTradeBar::ShowMessageDigest() { ShowSystemMessage(m_pModel->MessageDigest(m_pModel->Now()), "交易信息汇总", 0); }

// IsBarVisible is called for its side effect: on the GUI thread it refreshes the cached flag that
// the CTP threads read. The bitwise | runs TimerDue on both lists even when the first is already
// due.
void CTradeBar::OnTimer(UINT_PTR id)
{
    if (id != TRADE_TIMER_ID)
        return;
    IsBarVisible();
    m_pModel->OnTimer(m_pModel->Now());
    // refills the limit held back, once the lists have been quiet for a while
    const DWORD now = GetTickCount();
    const int page = m_pModel->Lists().ShownPage();
    if (m_pList && (m_pList->TimerDue(now) | m_pOrderList->TimerDue(now)))
        FillPage(page, true);
    // the strip follows the active page's contract even without quotes
    RefreshOneKeyStrip();
    // the status bar's trading icon
    if (IFrameServices* f = Services().Frame())
        f->SetCtpLoggedIn(m_pModel->CtpLoggedIn());
}

// Acts according to the shown page. Funds opens the group login. Positions acts on the selected
// row as a single click. The order pages cancel all orders. Parked marks the checked rows and then
// sends the selected one. Triggers and arbitrage modify their selected row with code 2.
void CTradeBar::OnAction1(UINT, int page)
{
    if (page == IP_FUNDS) {
        GroupLogin();
    } else if (page == IP_POSITIONS && m_pList->SelectedRow() >= 0) {
        RowAction(m_pList.get(), m_pList->SelectedRow(), -1, false);
    } else if (page == IP_ORDERS || page == IP_TWOLIST) {
        m_pActions->CancelAll();
    } else if (page == IP_PARKED && m_pList->SelectedRow() >= 0) {
        m_pActions->MarkParkedRows(m_pList->CheckedKeys());
        m_pActions->ParkedAction(m_pList->Key(m_pList->SelectedRow()), 0);
    } else if ((page == IP_TRIGGERS || page == IP_ARBS) && m_pList->SelectedRow() >= 0) {
        // "修改"
        const long key = m_pList->Key(m_pList->SelectedRow());
        if (page == IP_TRIGGERS)
            m_pActions->TriggerAction(key, 2);
        else
            m_pActions->ArbAction(key, 2);
    }
}

// On pages 5 to 7 with a selection it cancels with code 1; on pages 0 to 4 it forces a new query.
// In every case the shown page is refilled.
void CTradeBar::OnAction2(UINT, int page)
{
    if (page >= 5 && m_pList->SelectedRow() >= 0) {
        // "撤销" on the trigger, parked and arbitrage pages
        const long key = m_pList->Key(m_pList->SelectedRow());
        if (page == IP_TRIGGERS)
            m_pActions->TriggerAction(key, 1);
        else if (page == IP_PARKED)
            m_pActions->ParkedAction(key, 1);
        else
            m_pActions->ArbAction(key, 1);
    } else if (page >= 0 && page <= 4) {
        m_pModel->QueryAccounts(page == IP_TWOLIST ? 4 : page, true, 0xFFFF);
    }
    FillPage(page);
}

void CTradeBar::OnAction3Or4(UINT id, int page)
{
    // Posted rather than handled here, so the transfer or exit command comes back through
    // OnCommand from the message loop after this handler returns.
    if (page == IP_FUNDS) { // "转帐" and "退出"
        PostMessage(WM_COMMAND, id == IDC_TB_ACTION3 ? ID_BANK_TRANSFER : ID_TRADE_EXIT_ALL, 0);
        return;
    }
    // A leg from the shared choices is copied only when its first byte is set; otherwise the pair
    // remembered from the last time is kept. An empty leg is passed as null, which makes
    // OpenArbitrageDialog show its hint.
    if (page == IP_ARBS && id == IDC_TB_ACTION3) { // "套利": a new arbitrage order on the chosen pair
        // the pair last chosen in the quote lists or the status bar
        for (int k = 0; k < 2; ++k)
            if (DialogChoices().ArbContracts()[k][0])
                std::memcpy(m_abArbPair[k], DialogChoices().ArbContracts()[k], 10);
        OpenArbitrageDialog(m_abArbPair[0][0] ? m_abArbPair[0] : nullptr, m_abArbPair[1][0] ? m_abArbPair[1] : nullptr);
    }
    // The menu command ID itself is the action code that TriggerAction receives, as it is in
    // OnTriggerClose.
    if (page == IP_TRIGGERS && m_pList->SelectedRow() >= 0)
        m_pActions->TriggerAction(
            m_pList->Key(m_pList->SelectedRow()),
            static_cast<int>(id == IDC_TB_ACTION3 ? ID_TRIGGER_CLOSE_AT_MARKET : ID_TRIGGER_CLOSE_BY_HAND));
    FillPage(page);
}

// Relabels for the page it was given, which OnCommand passes as the shown page.
void CTradeBar::OnOneKeyToggle(UINT, int page)
{
    Relabel(page);
    LayoutControls();
    RefreshOneKeyStrip();
}

// 1 means buy and 2 sell; both codes order the strip's contract, not the active page's security.
void CTradeBar::OnOneKeyPrice(UINT id, int) { OneKeyOrder(id == IDC_TB_ONEKEY_BUY ? 1 : 2); }

void CTradeBar::OnOneKeyModeButton(UINT, int) { OnOneKeyMode(); }

void CTradeBar::OnOneKeyOver(UINT, int)
{
    m_pOneKey->m_bOverPrice = static_cast<CButton*>(GetDlgItem(IDC_TB_ONEKEY_OVER))->GetCheck() != 0;
    RefreshOneKeyStrip();
}

// The filter is the offset from IDC_TB_ALL, so this relies on the three radio IDs being
// consecutive: ALL is 0, CANCELLABLE 1 and DONE 2.
void CTradeBar::OnOrderFilterButton(UINT id, int page)
{
    m_pModel->Lists().SetOrderFilter(static_cast<int>(id - IDC_TB_ALL));
    FillPage(page);
}

// The control table is tried first, and each handler gets the command ID and the shown page. Then
// come the account menu and finally the list's popup-menu commands, including those that
// TrackPopupMenu sends back here.
BOOL CTradeBar::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    using Handler = void (CTradeBar::*)(UINT, int);
    static constexpr IdHandler<Handler> kControls[] = {
        {IDC_TB_ACTION1, &CTradeBar::OnAction1},
        {IDC_TB_ACTION2, &CTradeBar::OnAction2},
        {IDC_TB_ACTION3, IDC_TB_ACTION4, &CTradeBar::OnAction3Or4},
        {IDC_TB_ONEKEY, &CTradeBar::OnOneKeyToggle},
        {IDC_TB_ONEKEY_BUY, IDC_TB_ONEKEY_SELL, &CTradeBar::OnOneKeyPrice},
        {IDC_TB_ONEKEY_MODE, &CTradeBar::OnOneKeyModeButton},
        {IDC_TB_ONEKEY_OVER, &CTradeBar::OnOneKeyOver},
        {IDC_TB_ALL, IDC_TB_DONE, &CTradeBar::OnOrderFilterButton},
        {IDC_TB_SETUP, &CTradeBar::OnSetupButton},
        {IDC_TB_ACCOUNT, &CTradeBar::OnNextAccount},
    };
    if (CallIdHandler(kControls, this, id, id, m_pModel->Lists().ShownPage()))
        return TRUE;
    if (OnAccountMenu(id))
        return TRUE;
    return MenuCommand(id) ? TRUE : FALSE;
}

BOOL CTradeBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Spin receives the field's current text and rewrites it by the step; the field is written
    // back only when Spin reports a change.
    if ((wParam == IDC_TB_SPIN_BUY || wParam == IDC_TB_SPIN_SELL) && nm && nm->code == UDN_DELTAPOS && m_pOneKey) {
        const bool sell = wParam == IDC_TB_SPIN_SELL;
        const UINT field = sell ? IDC_TB_ONEKEY_SELL : IDC_TB_ONEKEY_BUY;
        std::string text = GetDlgItemText(static_cast<int>(field)).c_str();
        if (m_pOneKey->Spin(sell, reinterpret_cast<NMUPDOWN*>(lParam)->iDelta, text))
            SetDlgItemText(static_cast<int>(field), text.c_str());
        *pResult = 0;
        return TRUE;
    }
    if ((wParam == IDC_TB_LIST || wParam == IDC_TB_ORDERLIST) && nm && m_pList) {
        CTradeInfoDlg* l = wParam == IDC_TB_LIST ? m_pList.get() : m_pOrderList.get();
        const auto* g = reinterpret_cast<NM_GRIDVIEW*>(lParam);
        const int code = static_cast<int>(nm->code);
        // the grid names the column by its place in the page, wherever the user has moved it
        const int column = g->iColumn;
        // Grid row 0 is the header, so data row r is iRow-1, and a double-click on the header does
        // nothing.
        if (code == GVN_DBLCLK && g->iRow >= 1) {
            RowAction(l, g->iRow - 1, column, true);
        } else if (code == GVN_CLICK && g->iRow == 0 && column >= 0) {
            // a header click sorts; a second click on the same column turns the order round
            m_bSortedAscending = m_pSortedList == l && m_nSortedColumn == column ? !m_bSortedAscending : true;
            m_pSortedList = l;
            m_nSortedColumn = column;
            l->Sort(column, m_bSortedAscending);
        } else if (code == GVN_SELCHANGED && l->Page() == IP_FUNDS && g->iRow >= 1) {
            // FundsSelectionChanged maps the row's key to an account index in cur and reports
            // whether it differs; only then are the current account and the account label updated.
            WORD cur = static_cast<WORD>(m_pModel->CurrentAccount());
            if (FundsSelectionChanged(l->Key(g->iRow - 1), m_pModel->AccountCount(), cur)) {
                m_pModel->SetCurrentAccount(cur);
                ShowCurrentAccount(FieldText(m_pModel->AccountAt(cur).szInvestor));
            }
        } else if (code == GVN_RCLICK) {
            // The clicked row is selected and m_pMenuList and m_nMenuColumn are stored first, so
            // the command that TrackPopupMenu sends back through OnCommand and MenuCommand acts on
            // this list, row and column. An item with ID 0 becomes a separator.
            const int menu = InfoContextMenu(l->Page(), g->iRow == 0);
            if (menu) {
                if (g->iRow >= 1)
                    l->SelectRow(g->iRow - 1);
                // the account menu acts on the account right-clicked
                WORD cur = static_cast<WORD>(m_pModel->CurrentAccount());
                if (l->Page() == IP_FUNDS && g->iRow >= 1 &&
                    FundsSelectionChanged(l->Key(g->iRow - 1), m_pModel->AccountCount(), cur))
                    m_pModel->SelectAccount(cur);
                m_pMenuList = l;
                m_nMenuColumn = g->iColumn;
                CMenu m;
                m.CreatePopupMenu();
                for (const INFOMENUITEM& it : InfoMenuItems(menu))
                    m.AppendMenu(it.nId ? MF_STRING : MF_SEPARATOR, it.nId, it.pszText);
                CPoint pt;
                ::GetCursorPos(&pt);
                m.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
            }
        }
        *pResult = 0;
        return TRUE;
    }
    if (wParam == IDC_TB_TABS && nm && nm->code == TCN_SELCHANGE) {
        // The tab's new selection is the page number, since tab i was inserted for page i.
        SetPage(static_cast<CTabCtrl*>(GetDlgItem(IDC_TB_TABS))->GetCurSel());
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

// Handles the bar's own messages. WM_TRADE_SHOWBAR arrives here when ShowBar is called from
// another thread, so the frame call runs on the window thread.
LRESULT CTradeBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TRADE_SHOWBAR:
        ShowBar();
        return 0;
    case WM_GRID_RETURN: {
        // Enter on the focused list acts on its selected row
        CTradeInfoDlg* l = m_pModel->Lists().ShownPage() == IP_ORDERS ? m_pOrderList.get() : m_pList.get();
        if (m_pModel->Lists().ShownPage() == IP_TWOLIST && m_pOrderList && CWnd::GetFocus() == m_pOrderList->Window())
            l = m_pOrderList.get();
        if (l && l->SelectedRow() >= 0)
            RowAction(l, l->SelectedRow(), -1, false);
        return 0;
    }
    case WM_MARGIN_QUERY:
        m_pModel->Margins().OnMarginQuery(static_cast<DWORD>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_QUICK_KEY:
        OnQuickKey(static_cast<UINT>(wParam));
        return 0;
    default:
        return CSizingDialogBar::WindowProc(message, wParam, lParam);
    }
}

// Only key messages addressed to one of the two list windows are offered to OnListKey; anything it
// does not consume goes on to the base class.
BOOL CTradeBar::PreTranslateMessage(MSG* pMsg)
{
    // the panel's keys on its lists: hot keys, Esc and "/", numpad minus
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && m_pList &&
        (pMsg->hwnd == m_pList->Window()->m_hWnd || pMsg->hwnd == m_pOrderList->Window()->m_hWnd) &&
        OnListKey(pMsg->message, static_cast<UINT>(pMsg->wParam)))
        return TRUE;
    return CSizingDialogBar::PreTranslateMessage(pMsg);
}

// Accounts with bit 0 of bLogin set are handed over as broker and investor pairs, and a non-empty
// list tells the dialog that some accounts are logged in. The choice is wiped whether the dialog
// was confirmed or not. With no accounts left, step 120 with argument 0 hides the bar.
void CTradeBar::GroupLogin()
{
    std::vector<std::pair<BYTE, std::string>> in;
    for (std::size_t i = 0; i < m_pModel->AccountCount(); ++i) {
        TRADEACCOUNT a = m_pModel->AccountAt(i);
        if (a.bLogin & 1)
            in.emplace_back(a.bBroker, FieldText(a.szInvestor));
    }
    CTradeLoginDlg dlg(m_pModel->LoginTables(), m_pModel->TradeIni(), !in.empty(), in);
    if (dlg.DoModal() == IDOK)
        m_pModel->GroupLogin(dlg.m_choice);
    dlg.m_choice.Wipe();
    if (m_pModel->AccountCount() == 0)
        PostFrameStep(120, 0);
    FocusVisiblePage();
}

// Reads the chosen file in binary. The loop checks the size before each 4096-byte read, so at most
// 1,052,671 bytes arrive when the size is one byte short of 1 MiB. The text is wiped after the
// import, and an empty failure string counts as success.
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

bool CTradeBar::OnOrderDialogOk(const ORDERDLGVALUES& d) { return m_pModel->Orders().OnOrderDialogOk(d); }

// The core goes first so the strip and the dialogs refresh from the updated data. The quick-order
// form is refreshed only while it is the shown view (mode 3).
void CTradeBar::OnQuotePush()
{
    m_pModel->Core().OnQuotePush();
    // the strip's prices follow the market in every mode but the one set by hand
    if (m_pOneKey && !m_pOneKey->m_set.bKeyboard && m_pOneKey->m_nMode != 0)
        RefreshOneKeyStrip();
    if (m_pOrderDlg && m_pOrderDlg->GetSafeHwnd())
        m_pOrderDlg->RefreshQuote();
    if (m_pArbDlg && m_pArbDlg->GetSafeHwnd())
        m_pArbDlg->RefreshQuote();
    if (m_pQuickOrder && m_nViewMode == 3)
        m_pQuickOrder->RefreshQuote();
}

// The dialog edits the names and paths in place. When both are unchanged it returns false and
// writes nothing; otherwise the section is rewritten pair by pair, up to the shorter of the two
// lists.
bool CTradeBar::EditOrderPrograms(const std::string& menuFile)
{
    std::vector<std::string> names = GetPrivateProfileKeys("交易", menuFile), paths;
    for (const std::string& n : names)
        paths.push_back(GetPrivateProfileString("交易", n, "", menuFile));
    const std::vector<std::string> oldNames = names, oldPaths = paths;
    COrderProgDlg dlg(names, paths, this);
    dlg.DoModal();
    if (names == oldNames && paths == oldPaths)
        return false;
    DeletePrivateProfileSection("交易", menuFile);
    for (std::size_t i = 0; i < names.size() && i < paths.size(); ++i)
        WritePrivateProfileString("交易", names[i], paths[i], menuFile);
    return true;
}

// Refuses while a ticket or arbitrage dialog is open or no account exists. Each leg's first 9
// bytes are looked up, and a first byte of zero counts as not found. A failing first leg stops the
// loop before the second is tried. Found legs are added as extra quote keys before quotes are
// resubscribed.
void CTradeBar::OpenArbitrageDialog(const BYTE* keyA, const BYTE* keyB)
{
    if (m_pOrderDlg || m_pArbDlg || m_pModel->AccountCount() == 0)
        return;
    BYTE k[2][10] = {};
    bool found = keyA && keyB;
    for (int i = 0; i < 2 && found; ++i) {
        std::memcpy(k[i], i ? keyB : keyA, 10);
        BYTE key9[9];
        std::memcpy(key9, k[i], 9);
        found = key9[0] != 0 && m_pModel->Core().Market().FindContract(key9) >= 0;
        std::memcpy(k[i], key9, 9);
        if (found)
            m_pModel->Core().Market().AddExtraQuoteKey(k[i]);
    }
    if (!found) {
        ShowMessageLine("请先指定套利合约(通过行情报价窗口弹出菜单选定)", 0x0000FF);
        return;
    }
    if (ArbLegsSame(k[0], k[1])) {
        ShowMessageLine(kArbSameLegs, 0x0000FF);
        return;
    }
    m_pModel->Core().Market().ResubscribeQuotes();
    CArbitrageOrderDlg dlg(
        *m_pModel, static_cast<int>(m_pModel->CurrentAccount()), k[0], k[1],
        [this](const ORDERDLGVALUES& v) { return OnOrderDialogOk(v); }, this);
    // Points at the stack dialog only for the length of DoModal, so that OnQuotePush can refresh
    // its quotes; it is cleared as soon as the dialog closes.
    m_pArbDlg = &dlg;
    dlg.DoModal();
    m_pArbDlg = nullptr;
    FillPage(m_pModel->Lists().ShownPage(), true);
    FocusVisiblePage();
}

// Only one ticket at a time. The account comes from the preset's reference; when that is not found
// (0xFFFF) the current account is used, or -1 when there are none. The multi-account dialog does
// not take this index.
void CTradeBar::OpenOrderDialog(const TRADEORDER& preset)
{
    if (m_pOrderDlg)
        return; // one ticket at a time
    // the preset's account by its reference: the row hint first, then the key
    ACCOUNTREF ref = preset.acc;
    const WORD found = m_pModel->Core().FindAccountById(ref);
    int account = found == 0xFFFF ? -1 : static_cast<int>(found);
    if (account < 0 && m_pModel->AccountCount() > 0)
        account = static_cast<int>(m_pModel->CurrentAccount());
    auto ok = [this](const ORDERDLGVALUES& v) { return OnOrderDialogOk(v); };
    if (m_bMultiAccountOrders) {
        CMultiAccountOrderDlg dlg(*m_pModel, preset, ok, this);
        m_pOrderDlg = &dlg;
        dlg.DoModal();
    } else {
        COrderDlg dlg(*m_pModel, preset, account, ok, this);
        m_pOrderDlg = &dlg;
        dlg.DoModal();
    }
    m_pOrderDlg = nullptr;
    FocusVisiblePage();
}

// Fails with a message when no account is logged in. The cleared order's first 9 bytes take the
// active security's key, but only when its first byte is at least 48. The account reference pairs
// the current index with that account's key.
bool CTradeBar::TicketPreset(TRADEORDER& o)
{
    if (m_pModel->AccountCount() == 0) {
        ShowMessageLine("没有登录的交易帐户!", 0x0000FF);
        return false;
    }
    o = TRADEORDER{};
    BYTE key9[9] = {};
    if (ActiveKey(key9) && key9[0] >= 48)
        std::memcpy(&o, key9, 9);
    const std::size_t cur = m_pModel->CurrentAccount();
    if (cur < m_pModel->AccountCount())
        o.acc = ACCOUNTREF{static_cast<WORD>(cur), m_pModel->AccountAt(cur).wKey};
    return true;
}

void CTradeBar::OpenOrderTicket(int direction)
{
    TRADEORDER o;
    if (!TicketPreset(o))
        return;
    if (direction)
        o.bFlags |= OF_SELL;
    OpenOrderDialog(o);
}

// Six buttons in pairs starting at IDC_QOB_FIRST: offset 0 buy open, 1 sell open, 2 buy close, 3
// sell close, 4 buy close-today, 5 sell close-today. Example: offset 3 gives OF_SELL and OF_CLOSE.
// Lots below 1 and buttons out of range are ignored.
void CTradeBar::QuickOrderEntry(UINT button, int lots, BYTE options)
{
    if (button < static_cast<UINT>(IDC_QOB_FIRST) || button > static_cast<UINT>(IDC_QOB_FIRST + 5) || lots < 1)
        return;
    TRADEORDER o;
    if (!TicketPreset(o))
        return;
    // the buttons in pairs, buy then sell: to open, to close, to close today
    const UINT k = button - IDC_QOB_FIRST;
    if (k & 1)
        o.bFlags |= OF_SELL;
    if (k >= 4)
        o.bFlags |= OF_CLOSETODAY;
    else if (k >= 2)
        o.bFlags |= OF_CLOSE;
    if (options & QO_HEDGE)
        o.bFlags |= OF_HEDGE;
    if (options & QO_FAK)
        o.bTimeCond = 1;
    o.nVolume = lots;
    OpenOrderDialog(o);
}

void CTradeBar::OnQuickKey(UINT vk)
{
    if (vk == VK_TAB) {
        if (CView* v = m_pFrame ? m_pFrame->GetActiveView() : nullptr)
            v->SetFocus();
        return;
    }
    // either keyboard
    const UINT ch = vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9 ? '0' + (vk - VK_NUMPAD0) : vk;
    if (vk == VK_ESCAPE) {
        if (m_pQuickMenu)
            ShowQuickMenu();
        return;
    }
    if (ch == '1' || ch == '2') {
        // the keypad mode starts the order on its quick-order dialog
        if (m_pQuickOrder)
            ShowQuickOrder(ch == '2' ? 1 : 0);
        else
            OpenOrderTicket(ch == '2' ? 1 : 0);
        FocusVisiblePage();
        return;
    }
    // Keys 3 to 8 pick a page: '3' orders with filter 1 (cancellable), '4' trades, '5' positions,
    // '6' orders with filter 0 (all), '8' funds. Other keys do nothing.
    static constexpr struct {
        UINT ch;
        int page;
        int filter; // the orders filter, -1 unchanged
    } kPages[] = {{'3', 2, 1}, {'4', 3, -1}, {'5', 1, -1}, {'6', 2, 0}, {'8', 0, -1}};
    for (const auto& k : kPages) {
        if (k.ch != ch)
            continue;
        if (k.filter >= 0 && k.filter != m_pModel->Lists().OrderFilter()) {
            m_pModel->Lists().SetOrderFilter(k.filter);
            CheckRadioButton(IDC_TB_ALL, IDC_TB_DONE, IDC_TB_ALL + static_cast<UINT>(k.filter));
        }
        // Mode 1 makes LayoutControls hide the quick menu and the quick-order form. For the page
        // already shown the refill is forced, because SetPage would return without doing anything.
        m_nViewMode = 1;
        if (m_pModel->Lists().ShownPage() == k.page)
            FillPage(k.page, true);
        else
            SetPage(k.page);
        LayoutControls();
        FocusVisiblePage();
        return;
    }
}

void CTradeBar::ShowQuickMenu()
{
    // Mode 2 shows the quick menu over the list area; FocusVisiblePage then gives it the keyboard.
    m_nViewMode = 2;
    LayoutControls();
    FocusVisiblePage();
}

void CTradeBar::OrderDialogMarginsArrived()
{
    if (m_pOrderDlg && m_pOrderDlg->GetSafeHwnd())
        m_pOrderDlg->OnMarginsArrived();
    if (m_pQuickOrder && m_pQuickOrder->GetSafeHwnd())
        m_pQuickOrder->OnMarginsArrived();
}

// Ignores rows out of range. On the funds page only a double-click acts, by posting the command
// that FundsDoubleClickCommand names (0 means none). On the parked page the checked rows are
// marked first. The shown page is always refilled at the end.
void CTradeBar::RowAction(CTradeInfoDlg* l, int row, int column, bool dblClick)
{
    if (!l || row < 0 || row >= l->RowCount())
        return;
    l->SelectRow(row);
    const INFOCONTEXT ctx = InfoContext();
    const int page = l->Page();
    if (page == IP_FUNDS) {
        if (dblClick) {
            const UINT cmd = FundsDoubleClickCommand(column, l->Key(row), m_pModel->AccountCount());
            if (cmd)
                PostMessage(WM_COMMAND, cmd, 0);
        }
        return;
    }
    if (page == IP_PARKED)
        m_pActions->MarkParkedRows(l->CheckedKeys());
    const InfoActionResult r = m_pActions->OnListAction(page, l->RowRef(row), column, dblClick, ctx);
    if (r == InfoActionResult::GroupSummary)
        MenuCommand(ID_GROUP_SUMMARY);
    FillPage(m_pModel->Lists().ShownPage(), true);
}

void CTradeBar::OnCancelAll(UINT, CTradeInfoDlg&, const INFOROWREF&, long) { m_pActions->CancelAll(); }

void CTradeBar::OnCancelBatch(UINT, CTradeInfoDlg&, const INFOROWREF& ref, long) { m_pActions->CancelBatch(ref); }

void CTradeBar::OnCancelGroup(UINT, CTradeInfoDlg&, const INFOROWREF& ref, long) { m_pActions->CancelGroup(ref); }

void CTradeBar::OnRepriceBatch(UINT, CTradeInfoDlg&, const INFOROWREF& ref, long) { m_pActions->RepriceBatch(ref); }

// SetOrderFilter turns the menu command into a filter and reports whether it changed; only then
// are the lists and the radios updated to match.
void CTradeBar::OnOrderFilter(UINT id, CTradeInfoDlg&, const INFOROWREF&, long)
{
    int filter = m_pModel->Lists().OrderFilter();
    if (m_pActions->SetOrderFilter(static_cast<int>(id), filter)) {
        m_pModel->Lists().SetOrderFilter(filter);
        CheckRadioButton(IDC_TB_ALL, IDC_TB_DONE, IDC_TB_ALL + static_cast<UINT>(filter));
    }
}

void CTradeBar::OnRollPosition(UINT, CTradeInfoDlg&, const INFOROWREF& ref, long) { m_pActions->Roll(ref); }

// 0xFFFF is passed as the account when none is logged in; the command ID tells the action whether
// to request or to query.
void CTradeBar::OnSelfClose(UINT id, CTradeInfoDlg&, const INFOROWREF&, long)
{
    WORD cur = static_cast<WORD>(m_pModel->CurrentAccount());
    if (m_pModel->AccountCount() == 0)
        cur = 0xFFFF;
    m_pActions->OptionSelfClose(static_cast<int>(id), cur);
}

void CTradeBar::OnQuickSelfHedge(UINT, CTradeInfoDlg&, const INFOROWREF& ref, long)
{
    m_pActions->QuickSelfHedge(ref, InfoContext());
}

// Needs at least two accounts. The modeless dialog is created once and reused, and a failed
// creation leaves it unset so the next call tries again. Each line puts lots in the buy or sell
// column by side, today's lots only when nonzero and the hold price only when positive.
void CTradeBar::OnGroupSummary(UINT, CTradeInfoDlg&, const INFOROWREF&, long)
{
    if (m_pModel->AccountCount() < 2)
        return;
    if (!m_pGroupSummary) {
        m_pGroupSummary = std::make_unique<CListPickDlg>();
        if (!m_pGroupSummary->Create(IDD_LISTPICK, nullptr)) {
            m_pGroupSummary.reset();
            return;
        }
    }
    static const std::vector<CListPickDlg::Column> kColumns = {
        {"组", 48, LVCFMT_LEFT},         {"合约", 70, LVCFMT_LEFT},       {"买卖", 48, LVCFMT_LEFT},
        {"买持仓", 70, LVCFMT_RIGHT},    {"卖持仓", 70, LVCFMT_RIGHT},    {"今买仓", 70, LVCFMT_RIGHT},
        {"今卖仓", 70, LVCFMT_RIGHT},    {"盯市盈亏", 120, LVCFMT_RIGHT}, {"浮动盈亏", 120, LVCFMT_RIGHT},
        {"持仓均价", 100, LVCFMT_RIGHT}, {"开仓均价", 100, LVCFMT_RIGHT}, {"最新价", 100, LVCFMT_RIGHT}};
    std::vector<std::vector<std::string>> rows;
    auto num = [](const char* f, double v) {
        char b[64];
        std::snprintf(b, sizeof b, f, v);
        return std::string(b);
    };
    for (const GROUPSUMMARYLINE& g : m_pActions->GroupSummary()) {
        std::vector<std::string> r(kColumns.size());
        r[0] = std::to_string(g.nGroup);
        r[1] = g.strCode;
        r[2] = g.bSell ? "　卖" : "买";
        r[g.bSell ? 4 : 3] = std::to_string(g.nVolume);
        if (g.nToday)
            r[g.bSell ? 6 : 5] = std::to_string(g.nToday);
        r[7] = num("%.0f", g.dMarkProfit);
        r[8] = num("%.0f", g.dFloatProfit);
        if (g.dHoldPrice > 0)
            r[9] = num("%.2f", g.dHoldPrice);
        r[10] = num("%.2f", g.dOpenPrice);
        r[11] = num("%g", g.dLast);
        rows.push_back(std::move(r));
    }
    char title[96];
    const std::time_t t = ClockNow();
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(title, sizeof title, "持仓按组汇总            查询时间 %H:%M:%S ", &tm);
    m_pGroupSummary->Fill(title, kColumns, rows);
    m_pGroupSummary->ShowWindow(SW_SHOW);
}

void CTradeBar::OnTriggerClose(UINT id, CTradeInfoDlg&, const INFOROWREF&, long key)
{
    m_pActions->TriggerAction(key, static_cast<int>(id));
}

// Command ID_ORDER_CANCEL gives mode 1 and the modify command gives mode 2. Pages other than
// orders, triggers and arbitrage are ignored.
void CTradeBar::OnRowCancelOrModify(UINT id, CTradeInfoDlg& l, const INFOROWREF& ref, long key)
{
    // cancel the row's order, or re-price / modify it
    const int mode = id == ID_ORDER_CANCEL ? 1 : 2;
    if (l.Page() == IP_ORDERS)
        m_pActions->OrderAction(ref, -1, mode);
    else if (l.Page() == IP_TRIGGERS)
        m_pActions->TriggerAction(key, mode);
    else if (l.Page() == IP_ARBS)
        m_pActions->ArbAction(key, mode);
}

// m_nMenuColumn is the grid position of the right-clicked header. The memory records the hidden
// column for the page, and the grid hides it at once.
void CTradeBar::OnHideColumn(UINT, CTradeInfoDlg& l, const INFOROWREF&, long)
{
    // the column the menu was opened on
    if (m_nMenuColumn < 0)
        return;
    const std::size_t n = static_cast<std::size_t>(l.Grid().GetColumnCount());
    m_columnMemory.HideColumn(l.Page(), n, m_nMenuColumn);
    l.Grid().ShowColumn(m_nMenuColumn, FALSE);
    l.Grid().Invalidate();
}

void CTradeBar::OnShowAllColumns(UINT, CTradeInfoDlg& l, const INFOROWREF&, long)
{
    const std::size_t n = static_cast<std::size_t>(l.Grid().GetColumnCount());
    m_columnMemory.ShowAllColumns(l.Page(), n);
    l.Grid().ShowColumn(0, TRUE);
    l.Grid().Invalidate();
}

// Acts on the list the popup menu was opened on, otherwise on the shown page's list. m_pMenuList
// is cleared at once so a later command from another source does not reuse it. With no selection
// the row reference is empty and the key is -1. A refill happens only for a handled command.
bool CTradeBar::MenuCommand(UINT id)
{
    CTradeInfoDlg* l =
        m_pMenuList ? m_pMenuList : (m_pModel->Lists().ShownPage() == IP_ORDERS ? m_pOrderList.get() : m_pList.get());
    m_pMenuList = nullptr;
    if (!l || !m_pActions)
        return false;
    using Handler = void (CTradeBar::*)(UINT, CTradeInfoDlg&, const INFOROWREF&, long);
    static constexpr IdHandler<Handler> kMenuCommands[] = {
        {ID_CANCEL_ALL, &CTradeBar::OnCancelAll},
        {ID_CANCEL_BATCH, &CTradeBar::OnCancelBatch},
        {ID_CANCEL_GROUP, &CTradeBar::OnCancelGroup},
        {ID_REPRICE_BATCH, &CTradeBar::OnRepriceBatch},
        {ID_FILTER_ALL_ORDERS, ID_FILTER_DONE, &CTradeBar::OnOrderFilter},
        {ID_ROLL_POSITION, &CTradeBar::OnRollPosition},
        {ID_SELF_CLOSE_REQUEST, &CTradeBar::OnSelfClose},
        {ID_SELF_CLOSE_QUERY, &CTradeBar::OnSelfClose},
        {ID_QUICK_SELF_HEDGE, &CTradeBar::OnQuickSelfHedge},
        {ID_GROUP_SUMMARY, &CTradeBar::OnGroupSummary},
        {ID_TRIGGER_CLOSE_BY_HAND, ID_TRIGGER_CLOSE_AT_MARKET, &CTradeBar::OnTriggerClose},
        {ID_ORDER_CANCEL, ID_ORDER_MODIFY, &CTradeBar::OnRowCancelOrModify},
        {ID_HIDE_COLUMN, &CTradeBar::OnHideColumn},
        {ID_SHOW_ALL_COLUMNS, &CTradeBar::OnShowAllColumns},
    };
    const int row = l->SelectedRow();
    const INFOROWREF ref = row >= 0 ? l->RowRef(row) : INFOROWREF{};
    const long key = row >= 0 ? l->Key(row) : -1;
    if (!CallIdHandler(kMenuCommands, this, id, id, *l, ref, key))
        return false;
    FillPage(m_pModel->Lists().ShownPage(), true);
    return true;
}

// ---------------------------------------------------------------- ITradeInfoBar

void CTradeBar::CancelOrdersBy(int group, DWORD batch) { m_pModel->Orders().CancelAllOrders(batch, group); }

// CRepricer drives the work and calls back twice. The first callback asks for the range of order
// numbers, clamps negatives to 0 and aborts on cancel. The second asks for each order's new price
// and whether only a cancel was chosen.
void CTradeBar::RepriceFailedOrders(DWORD batch, const TRADEORDER& order, std::size_t index)
{
    CRepricer r(m_pModel->Core());
    r.Run(
        batch, order, index,
        [this](DWORD& first, DWORD& last) {
            // "补批号": the first and the last order number of the range
            CTradeInputDlg dlg(this);
            dlg.m_strCaption = "补批号";
            dlg.m_astrLabel[0] = "起始委托号";
            dlg.m_astrLabel[1] = "最末委托号";
            dlg.m_anValue[0] = static_cast<long>(first);
            dlg.m_anValue[1] = static_cast<long>(last);
            if (dlg.DoModal() != IDOK)
                return false;
            first = dlg.m_anValue[0] < 0 ? 0 : static_cast<DWORD>(dlg.m_anValue[0]);
            last = dlg.m_anValue[1] < 0 ? 0 : static_cast<DWORD>(dlg.m_anValue[1]);
            return true;
        },
        [this](const REPRICEASK& ask, REPRICEANSWER& answer) {
            CTradeConfirmDlg dlg(ask.strCaption, ask.strLabel, 0, this);
            dlg.m_bTextMode = true;
            dlg.m_strText = ask.strPrice;
            dlg.m_strHint = ask.strHint;
            dlg.m_bShowCancelOrder = ask.bShowCancel;
            if (dlg.DoModal() != IDOK)
                return false;
            answer.strPrice = dlg.m_strText;
            answer.bCancelOnly = dlg.m_bCancelPressed;
            return true;
        });
    FillPage(m_pModel->Lists().ShownPage(), true);
}

void CTradeBar::QuickClose(const TRADEORDER& order)
{
    if (m_pOneKey->QuickClose(order))
        FillPage(m_pModel->Lists().ShownPage(), true);
}

void CTradeBar::ExecuteTrigger(std::size_t index, int) { m_pModel->Orders().ExecuteTrigger(index, true); }

// The braces end the life of the orders handle before the modal dialog opens. Triggers whose state
// is 64 or more are not offered, and neither is one whose account can no longer be found.
void CTradeBar::OpenTriggerModifyDialog(std::size_t index)
{
    if (m_pOrderDlg)
        return; // one ticket at a time
    TRIGGERORDER t;
    {
        CTradeCore& core = m_pModel->Core();
        auto tOrd = core.ReadOrders();
        if (index >= tOrd->m_arrTrigger.GetSize() || tOrd->m_arrTrigger[index].bState >= 64)
            return;
        t = tOrd->m_arrTrigger[index];
        core.MarkDirty(TT_TRIGGER);
    }
    ACCOUNTREF ref = t.o.acc;
    const WORD account = m_pModel->Core().FindAccountById(ref);
    if (account == kNoAccount)
        return;
    COrderDlg dlg(
        *m_pModel, t.o, account, [this](const ORDERDLGVALUES& v) { return OnOrderDialogOk(v); }, this);
    dlg.ModifyTrigger(index, t);
    m_pOrderDlg = &dlg;
    dlg.DoModal();
    m_pOrderDlg = nullptr;
    FillPage(m_pModel->Lists().ShownPage(), true);
    FocusVisiblePage();
}

// Like the trigger version, but for arbitrage orders, which are refused while another dialog is
// open, when no account exists or when the order is done.
void CTradeBar::OpenArbModifyDialog(std::size_t index)
{
    if (m_pOrderDlg || m_pArbDlg || m_pModel->AccountCount() == 0)
        return;
    ARBORDER a;
    {
        CTradeCore& core = m_pModel->Core();
        auto tOrd = core.ReadOrders();
        if (index >= tOrd->m_arrArb.GetSize() || tOrd->m_arrArb[index].IsDone())
            return;
        a = tOrd->m_arrArb[index];
        core.MarkDirty(TT_ARB);
    }
    ACCOUNTREF ref = a.acc;
    const WORD account = m_pModel->Core().FindAccountById(ref);
    if (account == kNoAccount)
        return;
    CArbitrageOrderDlg dlg(
        *m_pModel, account, nullptr, nullptr, [this](const ORDERDLGVALUES& v) { return OnOrderDialogOk(v); }, this);
    dlg.ModifyArb(index, a);
    m_pArbDlg = &dlg;
    dlg.DoModal();
    m_pArbDlg = nullptr;
    FillPage(m_pModel->Lists().ShownPage(), true);
    FocusVisiblePage();
}

void CTradeBar::SendExecOrder(const TRADEPOSITION& position, int code)
{
    m_pModel->Core().SendExecOrder(position, code);
}

// Requires a CTP session for the account and an active security with a first byte of at least 48.
// The contract must lie inside the info table, with bit 0x02 of bKind set and a variety index
// below the count of the table that bit 0x40 selects. SelfCloseChoice turns the dialog's answers
// into the hedge and flag characters, or refuses.
void CTradeBar::OptionSelfCloseDialog(WORD account)
{
    // a CTP account and an option on the active page
    ITradeSession* session = m_pModel->CtpSessionOf(account);
    BYTE key9[9] = {};
    if (!session || !ActiveKey(key9) || key9[0] < 48)
        return;
    const int c = m_pModel->Core().Market().FindContract(key9);
    if (c < 0 || !Services().Securities().pQhInfo || c >= Services().Securities().nQhCount)
        return;
    const QHINFO qi = Services().Securities().pQhInfo[c];
    const bool second = (qi.bKind & 0x40) != 0;
    if (!(qi.bKind & 0x02) ||
        qi.wVariety >= (second ? Services().Securities().nQhVariety2 : Services().Securities().nQhVariety))
        return;
    BYTE key7[7];
    std::string code;
    if (!m_pModel->Core().Market().ContractByIndex(c, key7, code))
        return;
    const std::string name = GbkToUtf8(std::string_view(qi.szName, strnlen(qi.szName, sizeof qi.szName)));
    COptionSelfHedgeDlg dlg(FieldText(m_pModel->AccountAt(account).szInvestor), name.empty() ? code : name, this);
    if (dlg.DoModal() != IDOK)
        return;
    char hedge = '1', flag = '1';
    if (SelfCloseChoice(dlg.m_nLots, dlg.m_nHedge, dlg.m_nType, hedge, flag))
        session->InsertSelfClose(code, static_cast<LONG>(dlg.m_nLots), hedge, flag);
}

void CTradeBar::QueryOptionSelfClose(WORD account)
{
    // the list is shown when the session's answer arrives
    if (ITradeSession* session = m_pModel->CtpSessionOf(account))
        session->QuerySelfClose();
}

// Uses the first account whose key matches. The key and the investor are stored so that a later
// cancel from the list finds the same account. The list dialog is created once, with its cancel
// callback bound to this bar.
void CTradeBar::ShowOptionSelfCloseList(WORD accountId)
{
    ITradeSession* session = nullptr;
    std::string investor;
    for (std::size_t i = 0; i < m_pModel->AccountCount() && !session; ++i)
        if (m_pModel->AccountAt(i).wKey == accountId) {
            session = m_pModel->CtpSessionOf(i);
            investor = FieldText(m_pModel->AccountAt(i).szInvestor);
        }
    if (!session)
        return;
    m_wSelfCloseAccount = accountId;
    m_strSelfCloseInvestor = investor;
    if (!m_pSelfCloseList) {
        m_pSelfCloseList = std::make_unique<CSelfCloseListDlg>();
        if (!m_pSelfCloseList->Create(IDD_LISTPICK, nullptr)) {
            m_pSelfCloseList.reset();
            return;
        }
        m_pSelfCloseList->m_fnCancel = [this](std::size_t index) { CancelOptionSelfClose(index); };
    }
    char now[16];
    const std::time_t t = ClockNow();
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(now, sizeof now, "%H:%M:%S", &tm);
    m_pSelfCloseList->Fill(investor, now, session->SelfCloseRecords());
    m_pSelfCloseList->ShowWindow(SW_SHOW);
}

// Both the key and the investor must match, and the records are read again so that a stale index
// is refused. Confirm3 returns 1 for the first button, "撤销".
void CTradeBar::CancelOptionSelfClose(std::size_t index)
{
    // the account the list was shown for, found again: it may have logged out since
    ITradeSession* session = nullptr;
    for (std::size_t i = 0; i < m_pModel->AccountCount() && !session; ++i) {
        const TRADEACCOUNT a = m_pModel->AccountAt(i);
        if (a.wKey == m_wSelfCloseAccount && FieldText(a.szInvestor) == m_strSelfCloseInvestor)
            session = m_pModel->CtpSessionOf(i);
    }
    if (!session)
        return;
    const std::vector<SELFCLOSE> records = session->SelfCloseRecords();
    if (index >= records.size())
        return;
    const SELFCLOSE& s = records[index];
    char text[256];
    const int volume = s.nVolume;
    std::snprintf(text, sizeof text, "帐号: %s\r\n合约: %s, 手数: %d, %s, %s", m_strSelfCloseInvestor.c_str(),
                  FieldText(s.szCode).c_str(), volume, HedgeFlagText(s.cHedge), SelfCloseFlagText(s.cSelfClose));
    if (Confirm3("期权自对冲报单撤销确认", text, "撤销", "", "") == 1)
        session->CancelSelfClose(index);
}

// The flag character is '3' for the sell side and '1' otherwise.
void CTradeBar::SendOptionSelfClose(const TRADEPOSITION& position, bool sellSide, WORD account, LONG volume)
{
    // only a CTP session takes self-close requests
    if (ITradeSession* session = m_pModel->CtpSessionOf(account))
        session->InsertSelfClose(FieldText(position.szCode), volume, SelfCloseHedgeFlag(position.bHedge),
                                 sellSide ? '3' : '1');
}

// Collects the contracts of the given contract's product. The product row sits at the same offset
// in pQhProductRows as the product does in pQhProduct. At most 24 entries and bCount are read, and
// a zero index after the first entry or an index out of range ends the list.
std::vector<ROLLCANDIDATE> CTradeBar::ProductContracts(int contract)
{
    std::vector<ROLLCANDIDATE> out;
    if (contract < 0 || contract >= Services().Securities().nQhCount || !Services().Securities().pQhCode ||
        !Services().Securities().pQhInfo)
        return out;
    const BYTE* key = Services().Securities().pQhCode[contract].abKey;
    const QHPRODUCT* prod = FindQhProduct(Services().Securities(), key);
    if (!prod || !Services().Securities().pQhProductRows)
        return out;
    auto add = [&out, this](int c) {
        ROLLCANDIDATE r;
        r.nContract = c;
        const QHINFO& qi = Services().Securities().pQhInfo[c];
        r.strName = GbkToUtf8(std::string_view(qi.szName, strnlen(qi.szName, sizeof qi.szName)));
        if (r.strName.empty()) {
            // With no name, the code bytes after the key's first byte stand in, up to 6 of them.
            const char* code = reinterpret_cast<const char*>(Services().Securities().pQhCode[c].abKey + 1);
            r.strName.assign(code, strnlen(code, 6));
        }
        // the exchange variety says whether the contract is traded at all
        const QHVARIETY* vt =
            (qi.bKind & 0x40) ? Services().Securities().pQhVariety2 : Services().Securities().pQhVariety;
        const int n = (qi.bKind & 0x40) ? Services().Securities().nQhVariety2 : Services().Securities().nQhVariety;
        r.bTradable = vt && qi.wVariety < n && vt[qi.wVariety].bKind != 0;
        out.push_back(std::move(r));
    };
    const QHPRODUCTROW& row = Services().Securities().pQhProductRows[prod - Services().Securities().pQhProduct];
    int last = -1;
    for (int i = 0; i < 24 && i < row.bCount; ++i) {
        const int c = row.awIndex[i];
        if ((i > 0 && c == 0) || c >= Services().Securities().nQhCount)
            break;
        add(c);
        last = c;
    }
    // a product whose contract range follows its list offers the contracts after the last one too
    if ((prod->bFlags & 0x10) && last >= 0)
        for (int c = last + 1; c < Services().Securities().nQhCount &&
                               std::memcmp(Services().Securities().pQhCode[c].abKey, prod->abCode, 4) == 0;
             ++c)
            add(c);
    return out;
}

bool CTradeBar::RunStopDialog(CStopSettingsModel& model)
{
    CStopLossSettingDlg dlg(model, this);
    return dlg.DoModal() == IDOK;
}

int CTradeBar::Confirm3(const std::string& title, const std::string& text, const std::string& b1, const std::string& b3,
                        const std::string& b4)
{
    CConfirm3Dlg dlg(title, text, b1, b3, b4, this);
    return dlg.Run();
}

// Only the first button counts as yes. A call from any thread other than the widget's gets 0
// without a dialog being shown.
int CTradeBar::Confirm3(const std::string& title, const std::string& text, const std::string& button)
{
    // only the window thread shows a dialog; a question from another thread is not taken as consent
    if (GetWidget() && QThread::currentThread() != GetWidget()->thread())
        return 0;
    return Confirm3(title, text, button, std::string(), std::string()) == 1 ? 1 : 0;
}

int CTradeBar::Ask(const TRADEQUESTION& question)
{
    const QUESTIONWORDS w = WordQuestion(question);
    return Confirm3(w.title, w.text, w.button);
}

void CTradeBar::OpenMarginCenter(const std::string& form)
{
    // the centre's host is the user's setting; the scheme and the login path are fixed
    const std::string host = GetPrivateProfileString("System", "MarginCenterHost", "", m_pModel->TradeIni());
    if (host.empty())
        return; // no centre configured: the token is not used
    if (host.find_first_of("/?#@ \\") != std::string::npos) {
        ShowMessageLine("保证金监控中心地址有误 (MarginCenterHost)", 0x0000FF);
        return;
    }
    // the program's paths keep the profile's separators; the file layer takes forward ones
    std::string dir = m_pModel->TradeDir();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (!OpenMarginCenterPage(dir, "https://" + host + "/loginByKey.do", form, s_nMarginPageLifeMs))
        ShowMessageLine("无法打开保证金监控中心", 0x0000FF);
}

bool CTradeBar::AskNumber(const std::string& caption, const std::string& label, const std::string& text, long& value)
{
    CTradeConfirmDlg dlg(caption, label, value, this);
    dlg.m_strHint = text;
    if (dlg.DoModal() != IDOK)
        return false;
    value = dlg.m_nNumber;
    return true;
}

// An empty list returns -1 without a dialog. The shared index is set to SELECT_LIST_FIRST only
// while the dialog runs and is reset to 0 afterwards.
int CTradeBar::SelectFromList(const std::string& title, const std::vector<std::string>& items)
{
    if (items.empty())
        return -1;
    CSelectListDlg dlg(title, items, this);
    DialogChoices().nSelectListIndex = SELECT_LIST_FIRST;
    const int chosen = dlg.DoModal() == IDOK ? dlg.m_nSelected : -1;
    DialogChoices().nSelectListIndex = 0;
    return chosen;
}

void CTradeBar::MessageBox(const std::string& text) { AfxMessageBox(text.c_str()); }

void CTradeBar::PostFrame(UINT msg, WPARAM w, LPARAM l)
{
    if (m_pFrame)
        m_pFrame->PostMessage(msg, w, l);
}

std::string CTradeBar::MessageLine() const
{
    CWnd* w = GetDlgItem(IDC_TB_MESSAGE);
    return w ? std::string(w->GetWindowText().c_str()) : std::string();
}

// ---------------------------------------------------------------- ITradeBarView

void CTradeBar::ShowMessageLine(const std::string& text, COLORREF color)
{
    // A COLORREF keeps red in its low byte, so 0x0000FF becomes "#FF0000" and 0xFF0000 becomes
    // "#0000FF". The colour is applied only when the control is a QLabel.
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
        m_pFrame->PostMessage(WM_BEEP_REQUEST, 330, 100);
}

// The account key goes in the high 16 bits of wParam, so key 5 is posted as 0x50000. TN_POSITIONS
// selects the positions message and any other code the funds message.
void CTradeBar::AccountDataChanged(WPARAM code, WORD accountKey)
{
    // the open ticket and the keypad form reload their lots and funds when they are their account's
    const UINT msg = code == TN_POSITIONS ? WM_OD_POSITIONS : WM_OD_FUNDS;
    if (m_pOrderDlg && m_pOrderDlg->GetSafeHwnd())
        m_pOrderDlg->PostMessage(msg, static_cast<WPARAM>(accountKey) << 16, 0);
    if (CQuickOrderDlg* q = m_pQuickOrder.get(); q && q->GetSafeHwnd())
        q->PostMessage(msg, static_cast<WPARAM>(accountKey) << 16, 0);
}

bool CTradeBar::IsBarVisible()
{
    // the CTP threads ask too: they get what the GUI thread saw last
    if (!GetWidget() || QThread::currentThread() != GetWidget()->thread())
        return m_bVisible.load();
    // On the GUI thread every call recomputes the flag and stores it in the atomic that other
    // threads read.
    m_bVisible = GetSafeHwnd() && IsWindowVisible();
    return m_bVisible.load();
}

void CTradeBar::ShowBar()
{
    // From another thread the request is posted to the bar's own window and carried out when
    // WindowProc receives it; without a window it is dropped.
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
    // The text dialog is created on first use and reused for later messages.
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
    // Step 120 with argument 0 hides the bar, but only when no account is logged in; argument 3
    // shows it. Every other combination does nothing.
    if (step == 120 && arg == 0 && m_pFrame && m_pModel->AccountCount() == 0)
        m_pFrame->ShowControlBar(this, FALSE, FALSE);
    else if (step == 120 && arg == 3)
        ShowBar();
}

void CTradeBar::OpenLoginWait(const std::string& caption, const std::string& text)
{
    // Each call replaces the previous wait dialog, and resetting the unique_ptr destroys the old
    // one.
    m_pWait = std::make_unique<CTradeLoginWaitDlg>(m_pModel->NotifyHandle());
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

// The quick menu takes the focus in mode 2 and the quick-order form keeps its own in mode 3.
// Otherwise the shown page's list gets it, but only while it is visible.
void CTradeBar::FocusVisiblePage()
{
    if (!IsBarVisible())
        return;
    if (m_pQuickMenu && m_nViewMode == 2) {
        m_pQuickMenu->SetFocus();
        return;
    }
    if (m_pQuickOrder && m_nViewMode == 3)
        return; // the quick-order dialog keeps its own focus
    ITradeList* l = m_pModel->Lists().ShownPage() == IP_ORDERS ? m_pOrderList.get() : m_pList.get();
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

// Owns the bar for the frame. The constructor's order matters: options such as the hot keys and
// the quick mode must be set before Create reads them, ApplyTaBase runs after the controls exist,
// and the bar starts hidden. The first TakeTradingExchanges result is discarded here; only
// OnQuotesPushed acts on it.
class CTradeBarWindow : public ITradeBarWindow {
public:
    CTradeBarWindow(IFrameServices& frame, CTradeCore& core, const CPageServices& services)
        : m_frame(frame), m_bar(core, services)
    {
        frame.ForwardTradeHost(&m_bar.Model().Host());
        m_bar.Model().SetFileKey(g_abInstallKey);
        TRADEBARSETTINGS set = m_bar.Model().Settings();
        set.nPosRemainDays = frame.Settings().nHoldDays;
        m_bar.Model().SetSettings(set);
        m_bar.m_strOnekeyHot = frame.Settings().strOnekeyHot;
        m_bar.m_bQuickMode = frame.TaBase()[8] != 0;
        m_bar.Create(frame.FrameWnd());
        m_bar.ApplyTaBase(frame.TaBase());
        frame.FrameWnd()->ShowControlBar(&m_bar, FALSE, FALSE);
        // the push watches for exchanges that trade before their status says so
        m_bar.Services().Market().Push().bTradeStateWatch = true;
        TakeTradingExchanges();
    }
    // Turns the watch off, shuts down (Shutdown returns early if it has already run) and clears
    // the forwarded host last.
    ~CTradeBarWindow() override
    {
        m_bar.Services().Market().Push().bTradeStateWatch = false;
        Shutdown();
        m_frame.ForwardTradeHost(nullptr);
    }
    bool IsBarVisible() override { return m_bar.IsBarVisible(); }
    void ShowBar(bool show) override { m_frame.FrameWnd()->ShowControlBar(&m_bar, show, FALSE); }
    bool AnyAccountLoggedIn() override
    {
        for (std::size_t i = 0; i < m_bar.Model().AccountCount(); ++i)
            if (m_bar.Model().AccountAt(i).bLogin & 1)
                return true;
        return false;
    }
    void StartLogin() override { m_bar.GroupLogin(); }
    void ImportGroupAccounts() override { m_bar.ImportGroupAccounts(); }
    void OnQuotesPushed() override
    {
        m_bar.OnQuotePush();
        // an exchange whose contracts trade outside its breaks is trading, whatever its status said
        const BYTE seen = TakeTradingExchanges();
        for (BYTE x = 0; x < 5; ++x)
            if (seen & (1u << x))
                m_bar.Model().Core().ShowExchangeStatus(x, ES_SESSIONOPEN, CTradeCore::ESS_QUOTES);
    }
    void OpenOrderTicket() override
    {
        if (AnyAccountLoggedIn())
            m_bar.OpenOrderTicket(0);
    }
    void QuickOrderEntry(UINT button, int lots, BYTE options) override
    {
        if (AnyAccountLoggedIn())
            m_bar.QuickOrderEntry(button, lots, options);
    }
    void QuickOrderFromQuote(int side, const BYTE* rowKey10, int flag) override
    {
        m_bar.QuickOrderFromQuote(side, rowKey10, flag);
    }
    void OpenSettings() override { m_bar.OpenSettings("Velmar交易师设置"); }
    bool OneKeyOn() override { return m_bar.GetSafeHwnd() && m_bar.OneKeyOn(); }
    void SetOneKey(bool on) override
    {
        if (m_bar.GetSafeHwnd())
            m_bar.SetOneKey(on);
    }
    bool EditOrderPrograms() override
    {
        return m_bar.EditOrderPrograms(std::string(m_bar.Services().Paths().strHomeDir.c_str()) + "MenuTrade.Cfg");
    }
    // False once shut down; otherwise the model decides whether the exit may go ahead.
    bool PrepareClose() override { return !m_bShut && m_bar.Model().PrepareExit(); }
    // Runs once. A docked height of 100 or less is not saved, the list ratio is saved only if it
    // changed, and the model shuts down last.
    void Shutdown() override
    {
        if (m_bShut)
            return;
        m_bShut = true;
        RemoveMarginCenterPages();
        if (m_bar.GetSafeHwnd() && m_bar.DockedHeight() > 100)
            WritePrivateProfileString("System", "TaHeigt", std::to_string(m_bar.DockedHeight()),
                                      m_bar.Model().TradeIni());
        m_bar.SaveListRatio();
        m_bar.Model().Shutdown();
    }
    CTradeBar& Bar() { return m_bar; }

private:
    // Declared before m_bar, so it is already set when m_bar is built and the constructor body
    // uses both.
    IFrameServices& m_frame;
    CTradeBar m_bar;
    bool m_bShut = false;
};

} // namespace

// Without a trade core no window is created and the caller gets null.
std::unique_ptr<ITradeBarWindow> CreateTradeBarWindow(IFrameServices& frame, const CPageServices& services)
{
    CTradeCore* core = frame.TradeCore();
    if (!core)
        return nullptr;
    return std::make_unique<CTradeBarWindow>(frame, *core, services);
}

// dynamic_cast gives null for any other ITradeBarWindow implementation, and so does this function.
CTradeBar* TradeBarOf(ITradeBarWindow* w)
{
    auto* t = dynamic_cast<CTradeBarWindow*>(w);
    return t ? &t->Bar() : nullptr;
}
