// The base of the modeless dialogs that pick securities by code: while open it borrows the frame's
// code-input dialog (the keyboard wizard), docks it at its own left edge, hands it the keys typed
// on its code controls, and receives the choice as command 33199; closing gives the wizard back
// and tells the frame (WM_USER+0x78 with its kind, | 0x1000 after OK) so the frame can destroy it.
#pragma once
#include "platform/ui/Dialog.h"

class CCodeInputDlg;

class CContractEntryDlg : public CDialog {
public:
    CContractEntryDlg(UINT nKind, UINT nIDTemplate, CWnd* pParent);
    ~CContractEntryDlg() override;

    // the modeless window
    BOOL CreateModeless();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

    // gives the wizard back: its owner and its hiding, and hides it
    virtual void DetachCodeInput();
    // true when the focus is on a control whose typing picks a security
    virtual BOOL IsContractEditFocused();

    // the wizard while docked (null otherwise)
    CCodeInputDlg* m_pCodeInput = nullptr;
    BYTE m_bShowOnOpen = 1;
    CWnd* m_pOwnerWnd = nullptr;
    UINT m_nKind = 0;

private:
    CWnd* m_pPrevOwner = nullptr;
    BYTE m_bPrevAutoHide = 1;
};
