// The quick trade menu of the bar's keypad mode: shown in place of the lists, its digit keys and
// buttons choose a buy or sell ticket or a page; Esc on a list brings it back.
#pragma once
#include "platform/ui/Dialog.h"

class CTradeBar;

void RegisterQuickTradeMenuTemplate();

class CQuickTradeMenuDlg : public CDialog {
public:
    explicit CQuickTradeMenuDlg(CTradeBar& bar);
    BOOL Create(CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // A button: 1409-1416 post their digit to the bar, 1418 all accounts leave, 1419 the login.
    void OnButton(UINT id);

private:
    CTradeBar& m_bar;
};
