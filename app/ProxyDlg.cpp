/*
 * Sets up the proxy settings dialog. Its template is registered at most once. CProxyDlg reads the
 * profile's proxy record when constructed and shows it through data exchange. On OK it copies the
 * edited fields into a second record and hands both the starting and the edited record to the
 * save. Before() and Settings() expose the two records. A failed save leaves the dialog open.
 */
#include "app/ProxyDlg.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"

void RegisterProxyDlgTemplate()
{
    // The template is looked up first, so building the dialog again does not register it a second
    // time.
    if (FindDialogTemplate(IDD_PROXY_DLG))
        return;
    // The five radios form one group in this order, so DDX_Radio's index is 0 none, 1 SOCKS4, 2
    // SOCKS5, 3 HTTP/1.0, 4 HTTP/1.1; the WS_GROUP on the following static ends the group.
    RegisterDialogTemplate(
        IDD_PROXY_DLG,
        DialogTemplate{"代理服务器设置",
                       WS_POPUP | WS_CAPTION,
                       230,
                       170,
                       {{IDC_PROXY_NONE, "radio", "不通过代理服务器访问", WS_GROUP | WS_TABSTOP, 10, 8, 150, 12},
                        {IDC_PROXY_NONE + 1, "radio", "SOCKS4", 0, 10, 22, 80, 12},
                        {IDC_PROXY_NONE + 2, "radio", "SOCKS5", 0, 100, 22, 80, 12},
                        {IDC_PROXY_NONE + 3, "radio", "HTTP/1.0", 0, 10, 36, 80, 12},
                        {IDC_PROXY_HTTP11, "radio", "HTTP/1.1", 0, 100, 36, 80, 12},
                        {0, "static", "地址:", WS_GROUP, 10, 56, 40, 10},
                        {IDC_PROXY_ADDRESS, "edit", "", WS_TABSTOP | ES_AUTOHSCROLL, 56, 54, 110, 12},
                        {0, "static", "端口:", 0, 10, 74, 40, 10},
                        {IDC_PROXY_PORT, "edit", "", WS_TABSTOP | ES_NUMBER, 56, 72, 50, 12},
                        {0, "static", "用户名:", 0, 10, 92, 40, 10},
                        {IDC_PROXY_ID, "edit", "", WS_TABSTOP | ES_AUTOHSCROLL, 56, 90, 110, 12},
                        {0, "static", "密码:", 0, 10, 110, 40, 10},
                        {IDC_PROXY_PWD, "edit", "", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 56, 108, 110, 12},
                        {IDOK, "defbutton", "确定", WS_TABSTOP | WS_GROUP, 60, 140, 50, 14},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 120, 140, 50, 14}}});
}

CProxyDlg::CProxyDlg(std::string profile, CWnd* pParent)
    : CDialog(IDD_PROXY_DLG, pParent), m_strProfile(std::move(profile))
{
    // The template has to exist before the dialog window is created from IDD_PROXY_DLG.
    RegisterProxyDlgTemplate();
    m_before = ReadProxySet(m_strProfile);
    // The edited record starts as a copy, so any field of ProxySet that the dialog does not touch
    // keeps its profile value.
    m_after = m_before;
    // an unknown kind in the profile shows as "none" rather than no choice at all
    m_nKind = m_before.nUsed >= 0 && m_before.nUsed <= 4 ? m_before.nUsed : 0;
    m_strAddress = m_before.strAddress;
    m_nPort = m_before.nPort;
    m_strId = m_before.strId;
    m_strPwd = m_before.strPwd;
}

CProxyDlg::~CProxyDlg()
{
    // The password copies are cleared as the dialog goes away; m_before's string is overwritten
    // with as many zero bytes as it holds.
    m_strPwd.Empty();
    m_before.strPwd.assign(m_before.strPwd.size(), '\0');
}

void CProxyDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_PROXY_NONE, m_nKind);
    DDX_Text(pDX, IDC_PROXY_ADDRESS, m_strAddress);
    DDX_Text(pDX, IDC_PROXY_PORT, m_nPort);
    // A port outside 0..65535 makes UpdateData fail, so OnOK returns with nothing saved.
    DDV_MinMaxInt(pDX, m_nPort, 0, 65535);
    DDX_Text(pDX, IDC_PROXY_ID, m_strId);
    DDX_Text(pDX, IDC_PROXY_PWD, m_strPwd);
}

void CProxyDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // DDX_Radio gives -1 when no radio is checked, which is stored as 0.
    m_after.nUsed = m_nKind < 0 ? 0 : m_nKind;
    m_after.strAddress = m_strAddress.c_str();
    m_after.nPort = m_nPort;
    m_after.strId = m_strId.c_str();
    m_after.strPwd = m_strPwd.c_str();
    // On failure the message names the profile and the dialog stays open with the entries kept.
    if (!SaveProxySet(m_strProfile, m_before, m_after)) {
        ShowSaveFailure("代理服务器设置保存失败!", m_strProfile);
        return;
    }
    EndDialog(IDOK);
}
