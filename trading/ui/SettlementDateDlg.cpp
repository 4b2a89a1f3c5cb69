#include "trading/ui/SettlementDateDlg.h"

#include "platform/core/Resource.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QWidget>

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
                                           {IDC_SD_DATE, "custom", "", WS_TABSTOP, 54, 10, 96, 16},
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
    // the picker fills the template's place for it
    if (CWnd* host = GetDlgItem(IDC_SD_DATE); host && host->GetWidget()) {
        auto* lay = new QHBoxLayout(host->GetWidget());
        lay->setContentsMargins(0, 0, 0, 0);
        m_pPicker = new QDateEdit(QDate::currentDate(), host->GetWidget());
        m_pPicker->setCalendarPopup(true);
        m_pPicker->setDisplayFormat("yyyy-MM-dd");
        lay->addWidget(m_pPicker);
        m_pPicker->setFocus();
    }
    return FALSE;
}

void CSettlementDateDlg::OnOK()
{
    const QDate d = m_pPicker ? m_pPicker->date() : QDate::currentDate();
    m_tDate = static_cast<std::time_t>(d.startOfDay().toSecsSinceEpoch());
    EndDialog(IDOK);
}
