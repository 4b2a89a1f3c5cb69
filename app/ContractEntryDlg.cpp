/*
 * Lets the code-entry dialogs borrow the frame's code-input wizard. On opening, a dialog takes the
 * wizard, saves its owner and auto-hide flag, and docks it against its own left edge. Key presses
 * on the code controls are forwarded to the wizard's edit. OK or Cancel restores the saved owner
 * and flag, hides both windows and posts WM_STARTUP_STEP to the owner. DetachCodeInput runs on OK,
 * on Cancel and in the destructor, and it clears m_pCodeInput first, so a second call does
 * nothing.
 */
#include "app/ContractEntryDlg.h"

#include "app/CodeInputDlg.h"
#include "app/StatusBar.h"
#include "app/WizardChoice.h"
#include "platform/ui/App.h"

// With no parent, the main window becomes the owner that receives the close message.
CContractEntryDlg::CContractEntryDlg(UINT nKind, UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_pOwnerWnd(pParent ? pParent : AfxGetMainWnd()), m_nKind(nKind)
{}

CContractEntryDlg::~CContractEntryDlg() { DetachCodeInput(); }

BOOL CContractEntryDlg::CreateModeless() { return CreateFromTemplate(m_pOwnerWnd); }

BOOL CContractEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CCodeInputDlg* d = FrameCodeInput();
    // Only a wizard that has a window is borrowed. Otherwise m_pCodeInput stays null, and docking
    // and key forwarding are skipped.
    if (d && d->GetSafeHwnd()) {
        // the last dialog opened takes the wizard
        m_pCodeInput = d;
        m_pPrevOwner = d->m_pOwnerWnd;
        m_bPrevAutoHide = d->m_bAutoHide;
        d->m_pOwnerWnd = this;
        d->m_bAutoHide = 0; // it stays beside this dialog while focus moves between them
    }
    CRect rc;
    GetWindowRect(&rc);
    // The dialog goes to x 300, y 60 at its own size. The wizard then goes to x 300 minus its
    // width, so its right edge meets this dialog's left edge: a wizard 180 wide lands at x 120.
    MoveWindow(300, 60, rc.Width(), rc.Height());
    if (m_pCodeInput) {
        CRect me;
        m_pCodeInput->GetWindowRect(&me);
        m_pCodeInput->MoveWindow(300 - me.Width(), 60, me.Width(), me.Height());
        if (m_bShowOnOpen)
            m_pCodeInput->ShowInput(SW_SHOW);
    }
    return TRUE;
}

void CContractEntryDlg::DetachCodeInput()
{
    CCodeInputDlg* d = m_pCodeInput;
    m_pCodeInput = nullptr;
    // The wizard is given back only while it is still the frame's wizard, still has a window and
    // still names this dialog its owner. If a later dialog has taken it, that dialog's borrowing
    // is left alone.
    if (!d || FrameCodeInput() != d || !d->GetSafeHwnd() || d->m_pOwnerWnd != this)
        return;
    d->m_pOwnerWnd = m_pPrevOwner;
    d->m_bAutoHide = m_bPrevAutoHide;
    d->ShowWindow(SW_HIDE);
}

BOOL CContractEntryDlg::IsContractEditFocused()
{
    CWnd* f = GetFocus();
    // Controls 1295 through 1298 count as code controls; focus anywhere else lets keys take the
    // normal dialog path.
    for (int id = 1295; id <= 1298; ++id)
        if (f && f == GetDlgItem(id))
            return TRUE;
    return FALSE;
}

BOOL CContractEntryDlg::PreTranslateMessage(MSG* pMsg)
{
    const UINT m = pMsg->message;
    if (m != WM_KEYDOWN && m != WM_KEYUP)
        return CDialog::PreTranslateMessage(pMsg);
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    // Escape and Enter are swallowed on both down and up, so the keyboard never closes the dialog;
    // only its buttons do.
    if (vk == VK_ESCAPE || vk == VK_RETURN)
        return TRUE;
    if (vk == VK_TAB || vk == VK_SPACE || !IsContractEditFocused())
        return CDialog::PreTranslateMessage(pMsg);
    // the key goes to the wizard's text: its character starts (or continues) the search there
    UINT ch = 0;
    // Only letters and digits are forwarded, with numpad digits mapped to '0'..'9'. Other keys on
    // a code control are swallowed without reaching it.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        ch = vk;
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        ch = '0' + (vk - VK_NUMPAD0);
    // Only the key-down is forwarded. The key-up is consumed as well, so the control sees neither
    // half.
    if (m == WM_KEYDOWN && ch && m_pCodeInput) {
        m_pCodeInput->ShowInput(SW_SHOW);
        m_pCodeInput->m_edit.PostMessage(WM_CHAR, ch, SYNTHETIC_KEY);
    }
    return TRUE;
}

void CContractEntryDlg::OnOK()
{
    DetachCodeInput();
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(WM_STARTUP_STEP, m_nKind | 0x1000, 0);
    ShowWindow(SW_HIDE);
}

void CContractEntryDlg::OnCancel()
{
    DetachCodeInput();
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(WM_STARTUP_STEP, m_nKind, 0);
    ShowWindow(SW_HIDE);
}
