// "按日期查阅结算单": the day whose settlement statement the account menu asks for (today at first).
#pragma once
#include "platform/ui/Dialog.h"

#include <ctime>

class QDateEdit;

class CSettlementDateDlg : public CDialog {
public:
    explicit CSettlementDateDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // the chosen day at 00:00 local time
    std::time_t m_tDate = 0;
    // the picker's widget, for a test's hands
    QDateEdit* Picker();
};
