/*
 * Builds the trade login dialog and its helper windows from templates registered in code, and
 * handles their events. CTradeLoginDlg fills the broker, station and account lists from a shared
 * CTradeLoginTables and rebuilds them when the broker changes. On login it collects the fields
 * into m_choice and passes them, with the ini path, to the tables. The soft keypad is a modal
 * dialog whose digits follow a layout chosen each time it opens; it posts each key to its owner
 * window, where ApplyKeypadKey edits the target field. The wait, settlement and text windows show
 * status or text, and the wait window reports a cancel to its owner by a posted notice.
 */
#include "trading/ui/TradeLoginDlg.h"
#include "platform/core/Clock.h"

#include "platform/core/Message.h"
#include "platform/core/MsgBox.h"
#include "trading/GroupAccounts.h"
#include "trading/ui/TradeBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>
#include <ctime>

// Every constructor and Create/Show below calls this, so any of the windows can be the first one
// opened.
void RegisterTradeLoginTemplates()
{
    // All five templates are registered together in one call, so finding the login template means
    // the others exist as well.
    if (FindDialogTemplate(IDD_TRADELOGIN))
        return;
    RegisterDialogTemplate(
        IDD_TRADELOGIN,
        DialogTemplate{"交易登录",
                       WS_POPUP | WS_CAPTION,
                       250,
                       250,
                       {{0, "static", "经纪平台", 0, 8, 10, 44, 10},
                        {IDC_TL_BROKER, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 56, 8, 186, 13},
                        {0, "static", "交易帐号", 0, 8, 28, 44, 10},
                        {IDC_TL_ACCOUNT, "combo", "", CBS_DROPDOWN | WS_TABSTOP, 56, 26, 186, 13},
                        {IDC_TL_REMEMBER_ALL, "radio", "全记住", WS_GROUP, 56, 42, 50, 10},
                        {IDC_TL_REMEMBER_ONE, "radio", "记一个", 0, 112, 42, 50, 10},
                        {IDC_TL_REMEMBER_NONE, "radio", "不记住", 0, 168, 42, 50, 10},
                        {0, "static", "交易密码", 0, 8, 60, 44, 10},
                        {IDC_TL_PASSWORD, "edit", "", ES_PASSWORD | WS_TABSTOP, 56, 58, 110, 13},
                        {IDC_TL_KEYPAD, "button", "软键盘", 0, 170, 57, 40, 14},
                        {0, "static", "动态密码", 0, 8, 78, 44, 10},
                        {IDC_TL_ONCEPWD, "edit", "", ES_PASSWORD | WS_TABSTOP, 56, 76, 110, 13},
                        {IDC_TL_ONCECHECK, "check", "使用", 0, 170, 77, 40, 10},
                        {0, "static", "交易主站", 0, 8, 96, 44, 10},
                        {IDC_TL_STATIONS, "list", "", WS_TABSTOP, 56, 94, 186, 64},
                        {0, "static", "组号(0表示不使用组登录)", 0, 8, 166, 120, 10},
                        {IDC_TL_GROUP, "edit", "0", WS_TABSTOP, 130, 164, 36, 13},
                        {IDC_TL_CLEARFLOW, "check", "CTP流清空(仅CTP异常时使用:报单总是未确认)", 0, 8, 184, 234, 10},
                        {IDOK, "defbutton", "登录", WS_TABSTOP, 30, 204, 56, 16},
                        {IDC_TL_RISK, "button", "使用软件 风险揭示", WS_TABSTOP, 96, 204, 80, 16},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 186, 204, 56, 16},
                        {0, "static", "使用提示: 双击行情买价或卖价会调出下单窗口", 0, 8, 230, 234, 10}}});
    // The keypad is a 4-column by 3-row grid of 24x16 buttons, spaced 26 across and 18 down. For
    // example, i = 5 lands at x = 4 + 1*26 = 30 and y = 4 + 1*18 = 22.
    std::vector<DialogItem> keys;
    // Grid order, row by row. The first row holds key ids 0, 1, 2 and 9. The second row holds 3,
    // 4, 5 and backspace. The third row holds 6, 7, 8 and clear. Which digit each button shows is
    // set later from the layout.
    const UINT order[12] = {IDC_KP_FIRST,     IDC_KP_FIRST + 1, IDC_KP_FIRST + 2, IDC_KP_FIRST + 9,
                            IDC_KP_FIRST + 3, IDC_KP_FIRST + 4, IDC_KP_FIRST + 5, IDC_KP_BACKSPACE,
                            IDC_KP_FIRST + 6, IDC_KP_FIRST + 7, IDC_KP_FIRST + 8, IDC_KP_CLEAR};
    for (int i = 0; i < 12; ++i)
        keys.push_back({order[i], "button", "", 0, static_cast<short>(4 + (i % 4) * 26),
                        static_cast<short>(4 + (i / 4) * 18), 24, 16});
    // The return button sits below the grid. Its IDOK makes CSoftKeypadDlg::OnOK post the closing
    // key.
    keys.push_back({IDOK, "defbutton", "返回", 0, 40, 60, 30, 14});
    RegisterDialogTemplate(IDD_SOFTKEYPAD, DialogTemplate{"软键盘", WS_POPUP | WS_CAPTION, 110, 78, keys});
    RegisterDialogTemplate(IDD_LOGINWAIT,
                           DialogTemplate{"登录上期综合平台,请等待...",
                                          WS_POPUP | WS_CAPTION,
                                          200,
                                          60,
                                          {{IDC_WAIT_STATUS, "static", "", 0, 8, 10, 184, 20},
                                           {IDCANCEL, "button", "取消交易登录", WS_TABSTOP, 64, 38, 72, 16}}});
    RegisterDialogTemplate(IDD_SETTLEMENT,
                           DialogTemplate{"结算单确认",
                                          WS_POPUP | WS_CAPTION,
                                          400,
                                          260,
                                          {{IDC_TEXT_BODY, "edit", "", ES_MULTILINE | ES_READONLY, 6, 6, 388, 222},
                                           {IDOK, "defbutton", "确认", WS_TABSTOP, 120, 236, 60, 16},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 220, 236, 60, 16}}});
    RegisterDialogTemplate(IDD_TRADETEXT,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION,
                                          360,
                                          220,
                                          {{IDC_TEXT_BODY, "edit", "", ES_MULTILINE | ES_READONLY, 6, 6, 348, 184},
                                           {IDCANCEL, "button", "关闭", WS_TABSTOP, 150, 196, 60, 16}}});
}

// ---------------------------------------------------------------- login dialog

CTradeLoginDlg::CTradeLoginDlg(CTradeLoginTables& tables, const std::string& ini, bool accountsLoggedIn,
                               const std::vector<std::pair<BYTE, std::string>>& loggedIn, CWnd* pParent)
    : CDialog(IDD_TRADELOGIN, pParent), m_t(tables), m_strIni(ini), m_bAccountsLoggedIn(accountsLoggedIn),
      m_loggedIn(loggedIn)
{
    // Lets the dialog be built even if no other window has registered the templates yet.
    RegisterTradeLoginTemplates();
}

// m_choice holds the account and both passwords read in OnOK, so it is wiped here rather than
// simply left to go out of scope.
CTradeLoginDlg::~CTradeLoginDlg() { m_choice.Wipe(); }

BOOL CTradeLoginDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // New logins default to the first of the three remember options.
    CheckRadioButton(IDC_TL_REMEMBER_ALL, IDC_TL_REMEMBER_NONE, IDC_TL_REMEMBER_ALL);
    auto* broker = static_cast<CComboBox*>(GetDlgItem(IDC_TL_BROKER));
    for (const std::string& n : m_t.m_arrBrokerName)
        broker->AddString(n.c_str());
    FillLists();
    GetDlgItem(IDC_TL_ONCEPWD)->EnableWindow(m_bOncePasswordOn);
    static_cast<CButton*>(GetDlgItem(IDC_TL_ONCECHECK))->SetCheck(m_bOncePasswordOn);
    GotoDlgCtrl(GetDlgItem(IDC_TL_PASSWORD));
    // FALSE keeps the framework from moving focus, so the password field chosen just above stays
    // focused.
    return FALSE;
}

// Rebuilds the station list and the account combo for the broker in m_t.m_nCurBroker. Both are
// cleared first, so calling this again after a broker change leaves no entries from the previous
// broker.
void CTradeLoginDlg::FillLists()
{
    const BYTE b = m_t.m_nCurBroker;
    static_cast<CComboBox*>(GetDlgItem(IDC_TL_BROKER))->SetCurSel(b);
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TL_STATIONS));
    list->ResetContent();
    int sel = 0, n = 0;
    // Each line shows the 1-based position in the list, while the item data stores the station's
    // index into m_arrStation. For example, the first station of the broker, index 7, appears as "
    // 1" and carries item data 7.
    for (int si : m_t.StationsOf(b)) {
        char line[64];
        std::snprintf(line, sizeof line, "%2d\t%s", n + 1,
                      m_t.m_arrStation[static_cast<std::size_t>(si)].Name().c_str());
        int at = list->AddString(line);
        list->SetItemData(at, static_cast<DWORD_PTR>(si));
        // The remembered station for this broker is preselected. When nothing matches, or no
        // selection is stored for this broker, the first line is selected.
        if (b < m_t.m_arrSvrSel.size() && m_t.m_arrStation[static_cast<std::size_t>(si)].Name() == m_t.m_arrSvrSel[b])
            sel = n;
        ++n;
    }
    if (n)
        list->SetCurSel(sel);
    auto* acc = static_cast<CComboBox*>(GetDlgItem(IDC_TL_ACCOUNT));
    acc->ResetContent();
    int asel = -1, k = 0;
    for (std::size_t i = 0; i < m_t.m_arrSavedId.size(); ++i) {
        // Saved accounts belonging to other brokers are skipped. k counts only the accounts added
        // to the combo, so asel is a combo index.
        if (m_t.m_arrSavedBroker[i] != b)
            continue;
        acc->AddString(m_t.m_arrSavedId[i].c_str());
        bool in = false;
        for (auto& [lb, id] : m_loggedIn)
            in = in || (lb == b && id == m_t.m_arrSavedId[i]);
        // When accounts are already logged in, the first saved account of this broker that is not
        // yet logged in is chosen. Otherwise the account remembered for this broker is chosen. For
        // example, with saved ids A and B and A already logged in, asel = 1 (B).
        if (asel < 0 &&
            (m_bAccountsLoggedIn ? !in
                                 : (b < m_t.m_arrAccountSel.size() && m_t.m_arrSavedId[i] == m_t.m_arrAccountSel[b])))
            asel = k;
        ++k;
    }
    // If nothing matched, the first account is shown. The editable combo's text is set as well as
    // its selection, so the account field reads the shown entry.
    if (k) {
        acc->SetCurSel(asel < 0 ? 0 : asel);
        acc->SetWindowText(acc->GetLBText(asel < 0 ? 0 : asel));
    } else {
        // The account field is left empty when this broker has no saved accounts.
        acc->SetWindowText("");
    }
}

BOOL CTradeLoginDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_TL_BROKER && code == CBN_SELCHANGE) {
        int sel = static_cast<CComboBox*>(GetDlgItem(IDC_TL_BROKER))->GetCurSel();
        // A negative selection, or choosing the broker that is already current, leaves the lists
        // untouched.
        if (sel >= 0 && sel != m_t.m_nCurBroker) {
            m_t.m_nCurBroker = static_cast<BYTE>(sel);
            FillLists();
        }
        return TRUE;
    }
    if (id == IDC_TL_KEYPAD && code == BN_CLICKED) {
        ShowSoftKeypad();
        return TRUE;
    }
    if (id == IDC_TL_ONCECHECK && code == BN_CLICKED) {
        // The one-time password field can be edited only while its checkbox is ticked.
        // PreTranslateMessage also reads this flag.
        m_bOncePasswordOn = static_cast<CButton*>(GetDlgItem(IDC_TL_ONCECHECK))->GetCheck() != 0;
        GetDlgItem(IDC_TL_ONCEPWD)->EnableWindow(m_bOncePasswordOn);
        return TRUE;
    }
    // Double-clicking a station logs in the same way as the login button.
    if (id == IDC_TL_STATIONS && code == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CTradeLoginDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keys posted by CSoftKeypadDlg arrive here as WM_KEYPAD_KEY, with the key code in wParam.
    if (message == WM_KEYPAD_KEY) {
        HandleSoftKeypadKey(wParam);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CTradeLoginDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        CWnd* focus = CWnd::GetFocus();
        const int id = focus ? focus->GetDlgCtrlID() : 0;
        // Enter moves on to the next field from the broker, account and, when the one-time
        // password is in use, password fields. From the password field without it, Enter falls
        // through to the default login button.
        if (pMsg->wParam == VK_RETURN &&
            (id == IDC_TL_BROKER || id == IDC_TL_ACCOUNT || (id == IDC_TL_PASSWORD && m_bOncePasswordOn))) {
            NextDlgCtrl();
            return TRUE;
        }
        // Arrow keys move between fields, except in the list and the two combos, which keep arrows
        // for changing their selection.
        if (pMsg->wParam == VK_DOWN && id != IDC_TL_STATIONS && id != IDC_TL_BROKER && id != IDC_TL_ACCOUNT) {
            NextDlgCtrl();
            return TRUE;
        }
        if (pMsg->wParam == VK_UP && id != IDC_TL_STATIONS && id != IDC_TL_BROKER && id != IDC_TL_ACCOUNT) {
            PrevDlgCtrl();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CTradeLoginDlg::ShowSoftKeypad()
{
    // Keys coming back through HandleSoftKeypadKey edit this field until the keypad posts its
    // closing key.
    m_pKeypadTarget = GetDlgItem(IDC_TL_PASSWORD);
    CRect rc;
    m_pKeypadTarget->GetWindowRect(&rc);
    // The clock value is passed to NextKeypadLayout to get the digit layout for this opening.
    // HandleSoftKeypadKey decodes keys with m_t.m_nKeypadLayout, so the two must agree.
    const int layout = m_t.NextKeypadLayout(static_cast<DWORD>(ClockNow()));
    CSoftKeypadDlg pad(rc, layout, m_hWnd);
    pad.DoModal();
}

void ApplyKeypadKey(CWnd*& target, WPARAM key, int layout, std::size_t maxChars)
{
    // The closing key returns focus to the field and drops the target. Keys arriving after that
    // are ignored, because target is null.
    if (key == 0xFFFF) {
        if (target)
            target->SetFocus();
        target = nullptr;
        return;
    }
    // Key codes above 11, other than the closing key, change nothing.
    if (!target || key > 11)
        return;
    // the digits go straight into the field; they are never logged
    std::string s = target->GetWindowText().c_str();
    // A key code is a button position, not a digit. KeypadDigit maps it through the current
    // layout. A digit is dropped once the text reaches maxChars, and backspace on empty text does
    // nothing.
    if (key <= 9 && s.size() < maxChars)
        s += CTradeLoginTables::KeypadDigit(layout, static_cast<int>(key));
    else if (key == 10 && !s.empty())
        s.pop_back();
    else if (key == 11)
        s.clear();
    target->SetWindowText(s.c_str());
    // The local copy of the field text is wiped once it has been written back.
    WipeString(s);
}

void CTradeLoginDlg::HandleSoftKeypadKey(WPARAM key)
{
    // SIZE_MAX places no length limit on the password field.
    ApplyKeypadKey(m_pKeypadTarget, key, m_t.m_nKeypadLayout, SIZE_MAX);
}

void CTradeLoginDlg::OnOK()
{
    m_choice.strAccount = GetDlgItemText(IDC_TL_ACCOUNT).c_str();
    m_choice.strPassword = GetDlgItemText(IDC_TL_PASSWORD).c_str();
    m_choice.strOncePassword = GetDlgItemText(IDC_TL_ONCEPWD).c_str();
    BOOL ok = FALSE;
    UINT g = GetDlgItemInt(IDC_TL_GROUP, &ok, FALSE);
    // The unsigned read rejects text that is not a number. Both failures keep the dialog open with
    // focus on the group field, although the account and passwords have already been copied into
    // m_choice.
    if (!ok || g > 99) {
        AfxMessageBox("请输入 0 到 99 之间的整数。");
        GotoDlgCtrl(GetDlgItem(IDC_TL_GROUP));
        return;
    }
    m_choice.nGroup = static_cast<int>(g);
    auto checked = [this](UINT id) { return static_cast<CButton*>(GetDlgItem(id))->GetCheck() != 0; };
    // The three radios form one group, so at most one of them is checked.
    m_choice.nRemember = checked(IDC_TL_REMEMBER_ALL)    ? 0
                         : checked(IDC_TL_REMEMBER_ONE)  ? 1
                         : checked(IDC_TL_REMEMBER_NONE) ? 2
                                                         : 7;
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TL_STATIONS));
    // The item data is the station index stored by FillLists, or -1 when no line is selected.
    m_choice.nStation = list->GetCurSel() < 0 ? -1 : static_cast<int>(list->GetItemData(list->GetCurSel()));
    m_choice.bClearFlow = checked(IDC_TL_CLEARFLOW);
    // The tables receive the choice before the fields are cleared and the dialog ends.
    m_t.ApplyChoice(m_choice, m_bAccountsLoggedIn, m_strIni);
    // the fields are emptied so that no copy of the password stays in the window
    SetDlgItemText(IDC_TL_PASSWORD, "");
    SetDlgItemText(IDC_TL_ONCEPWD, "");
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- keypad

CSoftKeypadDlg::CSoftKeypadDlg(const CRect& target, int layout, HWND hOwner)
    : CDialog(IDD_SOFTKEYPAD), m_rcTarget(target), m_nLayout(layout), m_hOwner(hOwner)
{
    RegisterTradeLoginTemplates();
}

BOOL CSoftKeypadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRect rc;
    GetWindowRect(&rc);
    // The keypad opens just below the top edge of the target field's screen rectangle and keeps
    // its own template size.
    MoveWindow(m_rcTarget.left, m_rcTarget.top + 23, rc.Width(), rc.Height());
    for (int k = 0; k < 10; ++k) {
        // The digit labels follow the layout passed in. This is the same layout that must later
        // decode the keys.
        char t[2] = {CTradeLoginTables::KeypadDigit(m_nLayout, k), 0};
        SetDlgItemText(IDC_KP_FIRST + static_cast<UINT>(k), t);
    }
    SetDlgItemText(IDC_KP_BACKSPACE, "←");
    SetDlgItemText(IDC_KP_CLEAR, "清空");
    return TRUE;
}

BOOL CSoftKeypadDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // The twelve grid buttons post their offset from IDC_KP_FIRST to the owner. This is the 0..11
    // code that ApplyKeypadKey expects.
    if (id >= IDC_KP_FIRST && id <= IDC_KP_FIRST + 11) {
        ::PostMessage(m_hOwner, WM_KEYPAD_KEY, id - IDC_KP_FIRST, 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The closing key is posted before the dialog ends, so the owner can restore focus and forget its
// target.
void CSoftKeypadDlg::OnOK()
{
    ::PostMessage(m_hOwner, WM_KEYPAD_KEY, 0xFFFF, 0);
    CDialog::OnOK();
}

// ---------------------------------------------------------------- login wait

CTradeLoginWaitDlg::~CTradeLoginWaitDlg()
{
    // The wait window is modeless, so its window is destroyed here if it still exists.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CTradeLoginWaitDlg::Create(const std::string& caption, const std::string& text)
{
    RegisterTradeLoginTemplates();
    // On failure no caption or status is set and the window stays hidden.
    if (!CDialog::Create(IDD_LOGINWAIT, nullptr))
        return FALSE;
    SetWindowText(caption.c_str());
    SetStatus(text);
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CTradeLoginWaitDlg::SetStatus(const std::string& text)
{
    m_strStatus = text;
    SetDlgItemText(IDC_WAIT_STATUS, text.c_str());
}

void CTradeLoginWaitDlg::OnCancel()
{
    // Cancel only hides the window. The object and its window remain, and the owner learns of the
    // cancel through the posted TN_LOGINWAITENDED notice.
    m_bState = 4;
    ::PostMessageWithObject(m_hOwner, WM_TRADE_NOTIFY, TN_LOGINWAITENDED,
                            std::make_unique<TRADENOTICE>(TRADENOTICE{TN_LOGINWAITENDED, 0, 0, {}}));
    ShowWindow(SW_HIDE);
}

// ---------------------------------------------------------------- settlement and text windows

BOOL CSettlementDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TEXT_BODY, m_strText.c_str());
    return TRUE;
}

// The text window is modeless, so its window is destroyed here if it still exists.
CTradeTextDlg::~CTradeTextDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CTradeTextDlg::Show(const std::string& title, const std::string& text)
{
    RegisterTradeLoginTemplates();
    m_strTitle = title;
    m_strText = text;
    // The window is created once and reused; later calls only replace the title and text.
    if (!GetSafeHwnd() && !CDialog::Create(IDD_TRADETEXT, nullptr))
        return FALSE;
    SetWindowText(title.c_str());
    SetDlgItemText(IDC_TEXT_BODY, text.c_str());
    // a text that comes while a dialog waits modally for it (the transfer dialog's result) opens above
    // that dialog, where the user looks, and takes the clicks; otherwise it stays a window of its own
    if (QWidget* w = GetWidget()) {
        QWidget* modal = QApplication::activeModalWidget();
        const bool above = modal && modal != w;
        // Qt applies a change of window modality only when the window is shown again. The widget
        // is therefore hidden before switching, and only when the mode actually differs.
        if ((w->windowModality() == Qt::ApplicationModal) != above) {
            w->hide();
            w->setWindowModality(above ? Qt::ApplicationModal : Qt::NonModal);
        }
    }
    ShowWindow(SW_SHOW);
    if (QWidget* w = GetWidget()) {
        w->raise();
        w->activateWindow();
    }
    return TRUE;
}

void ShowSoftKeypadFor(CWnd* field, CTradeLoginTables& layouts, HWND owner)
{
    // A null field opens no keypad.
    if (!field)
        return;
    CRect rc;
    field->GetWindowRect(&rc);
    // The layout counter in the given tables picks the digits. The same tables must then decode
    // the keys, as CPasswordKeypad does.
    CSoftKeypadDlg pad(rc, layouts.NextKeypadLayout(static_cast<DWORD>(ClockNow())), owner);
    pad.DoModal();
}
