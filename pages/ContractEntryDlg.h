// The base of the dialogs that pick securities by code: while open it borrows the frame's
// code-input dialog (the keyboard wizard), docks it at its own left edge, hands it the keys typed
// on its code controls, and receives the choice as ID_WIZARD_CHOICE; closing gives the wizard back
// and tells the owner (WM_STARTUP_STEP with its kind, | STEP_FLAG after OK) so the owner can destroy it.
#pragma once
#include "pages/PageServices.h"
#include "pages/core/DialogChoices.h"
#include "platform/ui/Dialog.h"

class CCodeInputDlg;

class CContractEntryDlg : public CDialog, public CGivenServices {
public:
    CContractEntryDlg(UINT nKind, UINT nIDTemplate, CWnd* pParent);
    ~CContractEntryDlg() override;

    // the modeless window
    BOOL CreateModeless();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

    // gives the wizard back: its owner, its filter and its hiding, and hides it
    virtual void DetachCodeInput();
    // true when the focus is on a control whose typing picks a security
    virtual BOOL IsContractEditFocused();

    // the wizard while docked (null otherwise)
    CCodeInputDlg* m_pCodeInput = nullptr;
    BYTE m_bShowExtra = 0; // the wizard's control 1120 is shown while docked
    BYTE m_bShowOnOpen = 1;
    CWnd* m_pOwnerWnd = nullptr;
    UINT m_nInputMode = 0; // the wizard's filter while docked (0 keeps its own)
    int m_nPosSlot = -1;   // 0..2: the place is remembered in that slot
    BYTE m_byOptions = 0;  // bit 0: stays open after OK when the keep-open switch is on
    UINT m_nKind = 0;

protected:
    void OnDestroy() override;

private:
    CWnd* m_pPrevOwner = nullptr;
    BYTE m_bPrevAutoHide = 1;
    UINT m_nPrevMode = 0;
    QWidget* m_pPrevParentWidget = nullptr;
    bool m_bReparented = false;
};
