/*
 * Asks for one day with a date picker that starts at the current clock time. On confirm, it stores
 * the picked time in m_tDate for the caller. The template is registered once and shared by every
 * instance.
 */
#include "trading/ui/SettlementDateDlg.h"
#include "market/Utils.h"
#include "platform/core/Clock.h"

#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"

#include <QDateEdit>

namespace {
void RegisterSettlementDateTemplate()
{
    if (FindDialogTemplate(IDD_SETTLEMENTDATE))
        return;
    RegisterDialogTemplate(IDD_SETTLEMENTDATE,
                           DialogTemplate{"按日期查阅结算单",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          160,
                                          70,
                                          {{0, "static", "结算日期", 0, 10, 14, 40, 10},
                                           {IDC_SD_DATE, "datetime", "", WS_TABSTOP, 54, 10, 96, 16},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP, 14, 44, 56, 16},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 90, 44, 56, 16}}});
}
} // namespace

CSettlementDateDlg::CSettlementDateDlg(CWnd* parent) : CDialog(IDD_SETTLEMENTDATE, parent)
{
    RegisterSettlementDateTemplate();
}

BOOL CSettlementDateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* p = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(IDC_SD_DATE))) {
        p->SetTime(ClockNow());
        p->SetFocus();
    }
    // FALSE because focus was already set on the picker when it exists.
    return FALSE;
}

QDateEdit* CSettlementDateDlg::Picker()
{
    CWnd* p = GetDlgItem(IDC_SD_DATE);
    // Null when the control is missing or its widget is not a QDateEdit.
    return p ? qobject_cast<QDateEdit*>(p->GetWidget()) : nullptr;
}

void CSettlementDateDlg::OnOK()
{
    auto* p = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(IDC_SD_DATE));
    std::time_t t = 0;
    // A missing picker or a failed read falls back to the start of the current day rather than
    // leaving 0.
    m_tDate = p && p->GetTime(t) ? t : TimeToDayStart(ClockNow());
    EndDialog(IDOK);
}
