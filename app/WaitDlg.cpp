/*
 * Builds two small modeless boxes from dialog templates that are registered in memory. Each
 * template is registered only once, since FindDialogTemplate is checked first. Each box makes its
 * CProgressStrip child in OnInitDialog, at the same dialog-unit rectangle under the text. The
 * connect box cancels in two steps: first it asks the owner to disconnect, then it only hides and
 * reports that the user closed it.
 */
#include "app/WaitDlg.h"

#include "platform/core/Resource.h"
#include "platform/ui/DC.h"

void RegisterWaitDlgTemplate()
{
    if (FindDialogTemplate(IDD_WAIT_DLG))
        return;
    RegisterDialogTemplate(IDD_WAIT_DLG, DialogTemplate{"请稍候",
                                                        WS_POPUP | WS_CAPTION,
                                                        200,
                                                        62,
                                                        {{IDC_WAIT_TEXT, "static", "", 0, 8, 8, 184, 12},
                                                         {IDCANCEL, "button", "隐藏", WS_TABSTOP, 80, 42, 40, 14}}});
}

static void RegisterConnectDlgTemplate()
{
    if (FindDialogTemplate(IDD_CONNECT_DLG))
        return;
    RegisterDialogTemplate(IDD_CONNECT_DLG, DialogTemplate{"连接到主站",
                                                           WS_POPUP | WS_CAPTION,
                                                           200,
                                                           62,
                                                           {{IDC_CONNECT_TEXT, "static", "", 0, 8, 8, 184, 12},
                                                            {IDCANCEL, "button", "取消", WS_TABSTOP, 80, 42, 40, 14}}});
}

CConnectDlg::~CConnectDlg()
{
    // The bar child is destroyed before the dialog itself.
    if (m_bar.GetSafeHwnd())
        m_bar.DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CConnectDlg::Create(const char* text, bool bProgress, HWND hOwner)
{
    RegisterConnectDlgTemplate();
    m_strText = text;
    m_bProgress = bProgress;
    m_hOwner = hOwner;
    // No parent window is given; the owner handle is used only to post the disconnect command.
    return CDialog::Create(IDD_CONNECT_DLG, nullptr);
}

BOOL CConnectDlg::OnInitDialog()
{
    SetDlgItemText(IDC_CONNECT_TEXT, m_strText);
    // The bar starts hidden unless bProgress is set; the first SetProgress call shows it.
    m_bar.Create(nullptr, nullptr, WS_CHILD | (m_bProgress ? WS_VISIBLE : 0),
                 DialogUnitsToPixels(CRect(8, 24, 192, 34)), this, IDC_CONNECT_PROGRESS);
    return CDialog::OnInitDialog();
}

void CConnectDlg::SetText(const char* text) { SetDlgItemText(IDC_CONNECT_TEXT, text); }

void CConnectDlg::SetProgress(double f)
{
    if (!m_bProgress) {
        m_bProgress = true;
        m_bar.ShowWindow(SW_SHOW);
    }
    m_bar.SetFraction(f);
}

void CConnectDlg::OnCancel()
{
    // The first press marks the box cancelled, relabels the button and posts the disconnect. Any
    // later press sets m_bClosed and hides the box, which is never destroyed here.
    if (!m_bCancelled) {
        m_bCancelled = true;
        SetDlgItemText(IDCANCEL, "关闭");
        if (m_hOwner)
            ::PostMessage(m_hOwner, WM_COMMAND, ID_DISCONNECT_SERVER, 0);
        return;
    }
    m_bClosed = true;
    ShowWindow(SW_HIDE);
}

void CProgressStrip::SetFraction(double f)
{
    // The negated test also maps NaN to 0; values above 1 become 1, and an unchanged value skips
    // the repaint.
    if (!(f >= 0))
        f = 0;
    if (f > 1)
        f = 1;
    if (f == m_dFraction)
        return;
    m_dFraction = f;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CProgressStrip::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    CRect bar = rc;
    // The blue width is the client width times the fraction: 200 px at 0.25 gives 50 px, and 0
    // leaves the strip all white.
    bar.right = rc.left + static_cast<int>(rc.Width() * m_dFraction);
    if (bar.right > bar.left)
        dc.FillSolidRect(&bar, RGB(0, 0, 255));
}

CWaitDlg::~CWaitDlg()
{
    if (m_bar.GetSafeHwnd())
        m_bar.DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CWaitDlg::Create(const char* text, CWnd* pParent)
{
    RegisterWaitDlgTemplate();
    m_strText = text;
    return CDialog::Create(IDD_WAIT_DLG, pParent);
}

BOOL CWaitDlg::OnInitDialog()
{
    SetDlgItemText(IDC_WAIT_TEXT, m_strText);
    m_bar.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, DialogUnitsToPixels(CRect(8, 24, 192, 34)), this,
                 IDC_WAIT_PROGRESS);
    return CDialog::OnInitDialog();
}

void CWaitDlg::SetProgress(double f) { m_bar.SetFraction(f); }
