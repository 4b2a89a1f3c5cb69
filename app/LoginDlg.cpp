/*
 * Runs the login dialog for one profile section. It registers its template once, lists the
 * section's stations from the NameN, AddressN and PortN keys, and keeps addresses and ports in
 * vectors parallel to the list lines. OnInitDialog makes the UDP tester over a results buffer and
 * the speed-test runner, and starts an opening test when none runs; the test's posted messages
 * pick the fastest station and close the wait box. OK and Cancel only ask a running test to stop,
 * and otherwise OK stores the selected station as 当前站. RunMarketLogin copies LoginData in, and
 * back out on OK only.
 */
#include "app/LoginDlg.h"

#include "app/ProxyDlg.h"
#include "market/Utils.h"
#include "comm/BvComm.h"
#include "platform/core/Profile.h"

#include <QWidget>

#include <iterator>

namespace {
// EndSpeedTest shows this when the test reports failure.
constexpr const char* kFirewallText =
    "“找最快主站”失败! 请检查您的防火墙设置:\r\n本系统测速还需使用比主站端口大1的UDP端口\r\n\r\n"
    "如果您的防火墙刚设置过,请重新“找最快主站”";
}

// Registers the template only once; the coordinates are dialog units. The control ids here are the
// ones MoveFocus and PreTranslateMessage look up.
void RegisterLoginDlgTemplate()
{
    if (FindDialogTemplate(IDD_LOGIN_DLG))
        return;
    RegisterDialogTemplate(
        IDD_LOGIN_DLG,
        DialogTemplate{"登录",
                       WS_POPUP | WS_CAPTION,
                       260,
                       170,
                       {{0, "static", "用户名:", 0, 10, 12, 40, 10},
                        {IDC_LOGIN_USER, "edit", "", WS_TABSTOP | ES_AUTOHSCROLL, 52, 10, 100, 12},
                        {0, "static", "密  码:", 0, 10, 30, 40, 10},
                        {IDC_LOGIN_PASSWORD, "edit", "", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 52, 28, 100, 12},
                        {IDC_LOGIN_AUTO, "check", "自动登录(保存密码)", WS_TABSTOP | BS_AUTOCHECKBOX, 10, 44, 142, 12},
                        {IDC_LOGIN_STATIONS, "list", "", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 10, 60, 142, 98},
                        {IDOK, "defbutton", "连接主站", WS_TABSTOP | WS_GROUP, 166, 10, 84, 14},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 166, 30, 84, 14},
                        {IDC_LOGIN_COMM, "button", "通讯设置", WS_TABSTOP, 166, 60, 84, 14},
                        {IDC_LOGIN_PROXY, "button", "代理服务器", WS_TABSTOP, 166, 80, 84, 14},
                        {IDC_LOGIN_FASTEST, "button", "找最快主站", WS_TABSTOP, 166, 100, 84, 14},
                        {IDC_LOGIN_DECLARE, "button", "免责声明", WS_TABSTOP, 166, 144, 84, 14}}});
}

CLoginDlg::CLoginDlg(std::string profile, std::string section, CWnd* pParent)
    : CDialog(IDD_LOGIN_DLG, pParent), m_strProfile(std::move(profile)), m_strSection(std::move(section))
{
    // The template must exist before the dialog is created from IDD_LOGIN_DLG, so the constructor
    // makes sure of it.
    RegisterLoginDlgTemplate();
}

CLoginDlg::~CLoginDlg()
{
    // the thread posts to this window and writes through m_pUdp: it ends before they go
    m_pTest.reset(); // stops only this dialog's own test and waits for it
    // The tester writes into m_aResults through m_pResults. Resetting it here, before the members
    // are destroyed, keeps that buffer alive until the tester is gone.
    m_pUdp.reset();
    m_pWait.reset();
    // the password does not outlive the dialog in memory more than needed
    m_strPassword.Empty();
}

// UpdateData(TRUE) in OnOK reads the three controls back into these members.
void CLoginDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_LOGIN_USER, m_strUserId);
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
    DDX_Check(pDX, IDC_LOGIN_AUTO, m_nAutoLogin);
}

BOOL CLoginDlg::OnInitDialog()
{
    CString caption;
    caption.Format("Velmar信息 新一代财经资讯系统 V%.2f", 4.15);
    SetWindowText(caption);
    // The stations must be loaded first, because StationCount below sizes the results buffer from
    // them.
    LoadStations();
    CDialog::OnInitDialog();
    if (CWnd* p = GetDlgItem(IDC_LOGIN_PASSWORD))
        GotoDlgCtrl(p);
    const int n = StationCount();
    // The buffer has at least one entry even with no station, so m_pResults always points at a
    // real element.
    m_aResults.assign(static_cast<std::size_t>(n > 0 ? n : 1), ST_TestSpeedResult{});
    m_pResults = m_aResults.data();
    // The tester gets the address of m_pResults rather than the buffer, together with the station
    // count and this window for its posts.
    m_pUdp = std::make_unique<CUdpTestSpeed>(&m_pResults, n, m_hWnd);
    m_pTest = std::make_unique<CSpeedTest>(m_pUdp.get(), m_hWnd);
    // IsRunning is asked of the class, not of this dialog's runner, so an opening test starts only
    // when no test runs anywhere. The wait box shows only when the test did start.
    if (CSpeedTest::IsRunning() == false && StartOpeningSpeedTest(*m_pTest, m_strProfile, m_strSection))
        ShowWaitBox();
    return FALSE; // focus set above
}

// Rebuilds the list and both vectors together, so list line i is station i. Each line shows the
// 1-based number two wide, a tab and the NameN value: station 0 reads " 1\t" followed by its name.
void CLoginDlg::LoadStations()
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LOGIN_STATIONS));
    if (!list)
        return;
    list->ResetContent();
    m_aAddress.clear();
    m_aPort.clear();
    const int count = BVStationCount(m_strProfile, m_strSection);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        CString line;
        line.Format("%2d\t", i + 1);
        line += GetPrivateProfileString(m_strSection, "Name" + n, "", m_strProfile).c_str();
        list->AddString(line);
        m_aAddress.push_back(GetPrivateProfileString(m_strSection, "Address" + n, "", m_strProfile));
        m_aPort.push_back(GetPrivateProfileInt(m_strSection, "Port" + n, 0, m_strProfile));
    }
    // a third taller than the text, so the rows are easy to pick
    list->SetItemHeight(0, 16);
    // The profile value comes back unsigned. Passing it through int32_t turns a stored -1, or the
    // default, back into -1, which selects nothing; values past the list also leave no selection.
    const int cur =
        static_cast<int>(static_cast<int32_t>(GetPrivateProfileInt(m_strSection, "当前站", -1, m_strProfile)));
    if (cur >= 0 && cur < count)
        list->SetCurSel(cur);
}

// Returns -1 when the list is missing or nothing is selected.
int CLoginDlg::SelectedStation() const
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LOGIN_STATIONS));
    return list ? list->GetCurSel() : -1;
}

// Writes 当前站 only when a line is selected and it differs from the stored value, so an unchanged
// choice does not rewrite the profile.
void CLoginDlg::StoreCurrentStation()
{
    const int sel = SelectedStation();
    if (sel < 0)
        return;
    const int cur =
        static_cast<int>(static_cast<int32_t>(GetPrivateProfileInt(m_strSection, "当前站", -1, m_strProfile)));
    if (sel != cur)
        WritePrivateProfileString(m_strSection, "当前站", std::to_string(sel), m_strProfile);
}

void CLoginDlg::OnOK()
{
    // While a test runs, OK only asks it to stop and the dialog stays open; the test's end message
    // then closes the wait box.
    if (CSpeedTest::IsRunning()) {
        CSpeedTest::RequestStop();
        return;
    }
    // A failed exchange keeps the dialog open and stores nothing.
    if (!UpdateData(TRUE))
        return;
    StoreCurrentStation();
    EndDialog(IDOK);
}

void CLoginDlg::OnCancel()
{
    // As with OK, Cancel during a test stops the test, not the dialog.
    if (CSpeedTest::IsRunning()) {
        CSpeedTest::RequestStop();
        return;
    }
    EndDialog(IDCANCEL);
}

// The runner gets every listed station's address and port in list order, so a result index is a
// list line. The wait box shows only when Start accepted the list.
bool CLoginDlg::StartSpeedTest()
{
    if (!m_pTest)
        return false;
    std::vector<SpeedStation> st;
    for (std::size_t i = 0; i < m_aAddress.size(); ++i)
        st.push_back({m_aAddress[i], m_aPort[i]});
    if (!m_pTest->Start(std::move(st)))
        return false;
    ShowWaitBox();
    return true;
}

// Replaces any earlier wait box. The 100 ms timer feeds the runner's progress into it.
void CLoginDlg::ShowWaitBox()
{
    m_pWait = std::make_unique<CWaitDlg>();
    m_pWait->Create("正在找最快主站, 请稍候...", this);
    m_pWait->ShowWindow(SW_SHOW);
    SetTimer(ID_LOGIN_WAIT_TIMER, 100);
}

void CLoginDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Progress goes to the box only while both the box and the runner exist.
    if (nIDEvent == ID_LOGIN_WAIT_TIMER && m_pWait && m_pTest)
        m_pWait->SetProgress(m_pTest->Progress());
}

// Stops the progress timer and closes the wait box; a failed test then shows the firewall hint.
void CLoginDlg::EndSpeedTest(bool ok)
{
    KillTimer(ID_LOGIN_WAIT_TIMER);
    m_pWait.reset();
    if (!ok)
        MessageBox(kFirewallText, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// Works on a copy of the tester's results. The chosen index is selected only when it is a list
// line, and it becomes 当前站 only on OK or on a communication-settings click.
void CLoginDlg::ChooseStation()
{
    if (!m_pUdp)
        return;
    std::vector<ST_TestSpeedResult> r = m_pUdp->CopyResults();
    const int best = ChooseFastestStation(r.data(), static_cast<int>(r.size()));
    if (best >= 0 && best < StationCount())
        if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LOGIN_STATIONS)))
            list->SetCurSel(best);
}

// Only button clicks are handled here. Every other notification, and any id not listed (OK and
// Cancel among them), returns FALSE.
BOOL CLoginDlg::OnCommand(WPARAM wParam, LPARAM)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_LOGIN_COMM:
        // The selection is stored before the options dialog because LoadStations reselects from
        // 当前站, and an unstored choice would otherwise be lost. When the options change, the list
        // is reloaded and the change goes back to the caller through m_bOptionsChanged.
        StoreCurrentStation();
        if (BVSetCommOptions(m_strSection.c_str(), m_hWnd)) {
            m_bOptionsChanged = true;
            LoadStations();
        }
        return TRUE;
    case IDC_LOGIN_PROXY: {
        CProxyDlg dlg(m_strProfile, this);
        dlg.DoModal();
        return TRUE;
    }
    case IDC_LOGIN_FASTEST:
        StartSpeedTest();
        return TRUE;
    case IDC_LOGIN_DECLARE:
        ShowTextFile("免责声明", "Declare.txt", 1000, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// The speed-test runner posts these two messages: the end, with success in wParam, and the results
// once they are ready.
LRESULT CLoginDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SPEEDTEST_END) {
        EndSpeedTest(wParam != 0);
        return 0;
    }
    if (message == WM_SPEEDTEST_RESULTS) {
        ChooseStation();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

CWnd* CLoginDlg::FocusedChild() const
{
    // the dialog's own focus child, which holds even while another window is active
    QWidget* w = GetWidget() ? GetWidget()->focusWidget() : nullptr;
    return w ? CWnd::FromWidget(w) : GetFocus();
}

// A control that is not in the order counts as the first, the user field. Forward adds 1 and back
// adds n-1, both modulo n, so going back from the user field (0) lands on the disclaimer button
// (8). The auto-login box is not in the cycle.
void CLoginDlg::MoveFocus(CWnd* from, bool forward)
{
    // the tab order of the template: the fields, then the buttons
    static constexpr UINT kOrder[] = {IDC_LOGIN_USER,   IDC_LOGIN_PASSWORD, IDC_LOGIN_STATIONS, IDOK,
                                      IDCANCEL,         IDC_LOGIN_COMM,     IDC_LOGIN_PROXY,    IDC_LOGIN_FASTEST,
                                      IDC_LOGIN_DECLARE};
    constexpr int n = static_cast<int>(std::size(kOrder));
    int at = 0;
    for (int i = 0; i < n; ++i)
        if (GetDlgItem(static_cast<int>(kOrder[i])) == from)
            at = i;
    const int next = (at + (forward ? 1 : n - 1)) % n;
    if (CWnd* p = GetDlgItem(static_cast<int>(kOrder[next])))
        GotoDlgCtrl(p);
}

BOOL CLoginDlg::PreTranslateMessage(MSG* pMsg)
{
    // In the user, password and station fields, Enter and Down go forward and Up goes back. Enter
    // there moves on instead of reaching the default button, and the arrows in the list move focus
    // rather than the selection. Other keys and controls take the normal path.
    if (pMsg->message == WM_KEYDOWN) {
        CWnd* focus = FocusedChild();
        const bool inField = focus && (focus == GetDlgItem(IDC_LOGIN_STATIONS) || focus == GetDlgItem(IDC_LOGIN_USER) ||
                                       focus == GetDlgItem(IDC_LOGIN_PASSWORD));
        if (inField && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_DOWN)) {
            MoveFocus(focus, true);
            return TRUE;
        }
        if (inField && pMsg->wParam == VK_UP) {
            MoveFocus(focus, false);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Runs the dialog on the "行情主站" section. On anything but OK, d is left as given. On OK, the user
// id, password, auto-login choice and whether the communication options changed are written back.
bool RunMarketLogin(const std::string& profile, CWnd* pParent, LoginData& d)
{
    CLoginDlg dlg(profile, "行情主站", pParent);
    dlg.m_strUserId = d.strUserId;
    dlg.m_strPassword = d.strPassword;
    dlg.m_nAutoLogin = d.bAutoLogin ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return false;
    d.strUserId = dlg.m_strUserId.c_str();
    d.strPassword = dlg.m_strPassword.c_str();
    d.bOptionsChanged = dlg.m_bOptionsChanged;
    d.bAutoLogin = dlg.m_nAutoLogin != 0;
    return true;
}
