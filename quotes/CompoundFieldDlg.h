// "行情表复合字段关联设置(常用于套利)": the association dialog as far as the report list reaches it:
// it opens on the list's current row as contract A, says whether that contract has an association
// yet, and lists every association with the fields of the current one.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

class CCompoundFieldDlg : public CDialog {
public:
    CCompoundFieldDlg();
    BOOL OnInitDialog() override;
    // the association shown (-1: a new one for contract A)
    int m_nCurrent = -1;
};

// The modeless dialog, shown, without a parent window; null when it cannot be made. The frame keeps
// it (start-up step 270).
CWnd* CreateCompoundFieldDialog();
