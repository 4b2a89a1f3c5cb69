/*
 * Provides five small dialogs: the style choice, the row and column spacing, the report's maximum
 * rows, the custom chart periods and the about box. Constructing any of them registers all five
 * templates. The spacing, row and period dialogs move their public members through data exchange,
 * with range checks that keep the dialog open on bad input. The style dialog reads its radios on
 * OK, and the about box fills its two lines at init. Callers set the values through the
 * constructor and read the public members after DoModal.
 */
#include "app/SettingsDlgs.h"

#include "market/MarketLink.h"
#include "platform/ui/Controls.h"

#include <cstdio>

namespace {

constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCaption = WS_POPUP | WS_CAPTION | WS_SYSMENU;

void RegisterTemplates()
{
    // All five templates are registered together, so finding the style template means the rest are
    // there.
    if (FindDialogTemplate(IDD_STYLE_DLG))
        return;
    // The WS_GROUP on the 单窗口 radio starts a second radio group, so each pair of choices is
    // checked independently.
    RegisterDialogTemplate(
        IDD_STYLE_DLG,
        DialogTemplate{
            "风格选择",
            kCaption,
            250,
            150,
            {{0, "group", "选项卡", 0, 8, 6, 234, 46},
             {IDC_STYLE_FUTURES, "radio", "期货风格(期货、外盘选项卡靠前)", WS_TABSTOP | WS_GROUP, 16, 18, 220, 12},
             {IDC_STYLE_STOCKS, "radio", "证券风格(证券选项卡靠前)", 0, 16, 34, 220, 12},
             {0, "group", "窗口", WS_GROUP, 8, 58, 234, 46},
             {IDC_STYLE_SINGLE, "radio", "单窗口风格(国内证券传统风格)", WS_TABSTOP | WS_GROUP, 16, 70, 220, 12},
             {IDC_STYLE_SPLIT, "radio", "屏幕切分多窗口风格(国际资讯终端常用风格)", 0, 16, 86, 220, 12},
             {IDOK, "defbutton", "确定", WS_TABSTOP | WS_GROUP, 110, 124, 60, 16},
             {IDCANCEL, "button", "取消", WS_TABSTOP, 180, 124, 60, 16}}});
    // The ranges in the labels match the DDV checks in CRowColSpaceDlg.
    RegisterDialogTemplate(IDD_ROWCOL_SPACE,
                           DialogTemplate{"报价表/信息列表行列间隔设置",
                                          kCaption,
                                          200,
                                          90,
                                          {{0, "static", "行间隔(0-20):", 0, 10, 12, 80, 10},
                                           {IDC_ROW_SPACE, "edit", "", kEdit, 100, 10, 50, 12},
                                           {0, "static", "列间隔(0-80):", 0, 10, 32, 80, 10},
                                           {IDC_COL_SPACE, "edit", "", kEdit, 100, 30, 50, 12},
                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 60, 64, 60, 16},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 130, 64, 60, 16}}});
    // This dialog has no range check of its own; any integer goes back to the caller.
    RegisterDialogTemplate(IDD_MAX_ROWS, DialogTemplate{"报价表最大行数设置",
                                                        kCaption,
                                                        180,
                                                        70,
                                                        {{0, "static", "最大行数", 0, 10, 12, 60, 10},
                                                         {IDC_MAX_ROWS, "edit", "", kEdit, 80, 10, 50, 12},
                                                         {IDOK, "defbutton", "确定", WS_TABSTOP, 40, 44, 60, 16},
                                                         {IDCANCEL, "button", "取消", WS_TABSTOP, 110, 44, 60, 16}}});
    // Each spin has the id of its edit plus 100, which BindSpin relies on; UDS_SETBUDDYINT writes
    // the spin's position into the edit as text.
    RegisterDialogTemplate(
        IDD_CUSTOM_PERIOD,
        DialogTemplate{
            "自定义周期设置",
            kCaption,
            250,
            140,
            {{0, "static", "自定义分钟(2-1439):", 0, 10, 12, 100, 10},
             {IDC_CUSTOM_MINUTES, "edit", "", kEdit, 120, 10, 50, 12},
             {IDC_CUSTOM_MINUTES + 100, "spin", "", UDS_SETBUDDYINT | UDS_ARROWKEYS, 172, 10, 10, 12},
             {0, "static", "自定义日数(2-366):", 0, 10, 30, 100, 10},
             {IDC_CUSTOM_DAYS, "edit", "", kEdit, 120, 28, 50, 12},
             {IDC_CUSTOM_DAYS + 100, "spin", "", UDS_SETBUDDYINT | UDS_ARROWKEYS, 172, 28, 10, 12},
             {0, "static", "自定义秒数(2-120):", 0, 10, 48, 100, 10},
             {IDC_CUSTOM_SECONDS, "edit", "", kEdit, 120, 46, 50, 12},
             {IDC_CUSTOM_SECONDS + 100, "spin", "", UDS_SETBUDDYINT | UDS_ARROWKEYS, 172, 46, 10, 12},
             {0, "static", "分钟周期大于5时最好为5的倍数; 修改后需重新调入图表才能使用新周期.", 0, 10, 68, 232, 20},
             {IDOK, "defbutton", "确定", WS_TABSTOP, 110, 114, 60, 16},
             {IDCANCEL, "button", "取消", WS_TABSTOP, 180, 114, 60, 16}}});
    // Both statics start empty and are filled in CAboutDlg::OnInitDialog.
    RegisterDialogTemplate(IDD_ABOUT, DialogTemplate{"关于",
                                                     kCaption,
                                                     200,
                                                     80,
                                                     {{IDC_ABOUT_VERSION, "static", "", 0, 10, 10, 180, 12},
                                                      {IDC_ABOUT_MINIMUM, "static", "", 0, 10, 28, 180, 12},
                                                      {IDOK, "defbutton", "确定", WS_TABSTOP, 130, 56, 60, 16}}});
}

// the spin button beside an edit steps it within the edit's range
void BindSpin(CDialog* d, int editId, int lower, int upper, int value)
{
    // Without a spin control at editId+100 the function returns, and the edit still works on its
    // own.
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(d->GetDlgItem(editId + 100));
    if (!spin)
        return;
    spin->SetBuddy(d->GetDlgItem(editId));
    spin->SetRange32(lower, upper);
    spin->SetPos(value);
}

} // namespace

// The template registration runs before DoModal creates the window from IDD_STYLE_DLG.
CStyleDlg::CStyleDlg(CWnd* pParent) : CDialog(IDD_STYLE_DLG, pParent) { RegisterTemplates(); }

BOOL CStyleDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // both groups start at their first choice
    CheckRadioButton(IDC_STYLE_FUTURES, IDC_STYLE_STOCKS, IDC_STYLE_FUTURES);
    CheckRadioButton(IDC_STYLE_SINGLE, IDC_STYLE_SPLIT, IDC_STYLE_SINGLE);
    return TRUE;
}

void CStyleDlg::OnOK()
{
    // Each style is 1 only when its second radio is checked, and 0 otherwise.
    m_nTabStyle = IsDlgButtonChecked(IDC_STYLE_STOCKS) ? 1 : 0;
    m_nWindowStyle = IsDlgButtonChecked(IDC_STYLE_SPLIT) ? 1 : 0;
    // The values are read before the base OnOK, which ends the dialog.
    CDialog::OnOK();
}

CRowColSpaceDlg::CRowColSpaceDlg(int rowSpace, int colSpace, CWnd* pParent)
    : CDialog(IDD_ROWCOL_SPACE, pParent), m_nRowSpace(rowSpace), m_nColSpace(colSpace)
{
    RegisterTemplates();
}

void CRowColSpaceDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_ROW_SPACE, m_nRowSpace);
    // A value outside its range fails UpdateData, so OK leaves the dialog open.
    DDV_MinMaxInt(pDX, m_nRowSpace, 0, 20);
    DDX_Text(pDX, IDC_COL_SPACE, m_nColSpace);
    DDV_MinMaxInt(pDX, m_nColSpace, 0, 80);
}

CMaxRowsDlg::CMaxRowsDlg(int rows, CWnd* pParent) : CDialog(IDD_MAX_ROWS, pParent), m_nRows(rows)
{
    RegisterTemplates();
}

// The row count is not checked here; the caller keeps or drops the value.
void CMaxRowsDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_MAX_ROWS, m_nRows); }

CCustomPeriodDlg::CCustomPeriodDlg(int minutes, int days, int seconds, CWnd* pParent)
    : CDialog(IDD_CUSTOM_PERIOD, pParent), m_nMinutes(minutes), m_nDays(days), m_nSeconds(seconds)
{
    RegisterTemplates();
}

BOOL CCustomPeriodDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The spins exist only after the base OnInitDialog, and start at the values given to the
    // constructor.
    BindSpin(this, IDC_CUSTOM_MINUTES, 2, 1439, m_nMinutes);
    BindSpin(this, IDC_CUSTOM_DAYS, 2, 366, m_nDays);
    BindSpin(this, IDC_CUSTOM_SECONDS, 2, 120, m_nSeconds);
    return TRUE;
}

void CCustomPeriodDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_CUSTOM_MINUTES, m_nMinutes);
    // The checks use the same bounds as the spins, so typed text outside them is still rejected.
    DDV_MinMaxInt(pDX, m_nMinutes, 2, 1439);
    DDX_Text(pDX, IDC_CUSTOM_DAYS, m_nDays);
    DDV_MinMaxInt(pDX, m_nDays, 2, 366);
    DDX_Text(pDX, IDC_CUSTOM_SECONDS, m_nSeconds);
    DDV_MinMaxInt(pDX, m_nSeconds, 2, 120);
}

CAboutDlg::CAboutDlg(DWORD minVersion, int futuresCount, CWnd* pParent)
    : CDialog(IDD_ABOUT, pParent), m_dwMinVersion(minVersion), m_nFutures(futuresCount)
{
    RegisterTemplates();
}

std::string CAboutDlg::VersionText()
{
    char buf[64];
    // The version number is shown with two decimals, for example 312 as "版本 3.12"; snprintf cuts
    // anything past the 64-byte buffer.
    std::snprintf(buf, sizeof buf, "版本 %.2f", BV_CLIENT_VERSION / 100.0);
    return buf;
}

std::string CAboutDlg::MinimumText(DWORD minVersion, int futuresCount)
{
    char buf[96];
    // A minVersion of 250 with 40 contracts gives "最低版本要求:2.50, QhCnt=40".
    std::snprintf(buf, sizeof buf, "最低版本要求:%.2f, QhCnt=%d", minVersion / 100.0, futuresCount);
    return buf;
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ABOUT_VERSION, VersionText().c_str());
    SetDlgItemText(IDC_ABOUT_MINIMUM, MinimumText(m_dwMinVersion, m_nFutures).c_str());
    return TRUE;
}
