#include "pages/ContractEntryDlg.h"

#include "pages/CodeInputDlg.h"
#include "pages/FrameServices.h"
#include "pages/core/DialogChoices.h"
#include "platform/ui/App.h"

#include <QWidget>

CContractEntryDlg::CContractEntryDlg(UINT nKind, UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_pOwnerWnd(pParent ? pParent : AfxGetMainWnd()), m_nKind(nKind)
{
    // the services of the window that opens it (a page, the frame)
    if (const auto* owner = dynamic_cast<const CGivenServices*>(m_pOwnerWnd))
        GiveServices(owner->Services());
}

CContractEntryDlg::~CContractEntryDlg() { CContractEntryDlg::DetachCodeInput(); }

BOOL CContractEntryDlg::CreateModeless() { return CreateFromTemplate(m_pOwnerWnd); }

BOOL CContractEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CCodeInputDlg* d = Services().Frame() ? Services().Frame()->FrameCodeInput() : nullptr;
    if (d && d->GetSafeHwnd()) {
        // the last dialog opened takes the wizard
        m_pCodeInput = d;
        m_pPrevOwner = d->m_pOwnerWnd;
        m_bPrevAutoHide = d->m_bAutoHide;
        m_nPrevMode = d->m_nFilterCmd;
        d->m_pOwnerWnd = this;
        d->m_bAutoHide = 0; // it stays beside this dialog while focus moves between them
        if (m_nInputMode && m_nInputMode != d->m_nFilterCmd)
            d->SetMarketFilter(m_nInputMode);
        if (m_bShowExtra)
            if (CWnd* extra = d->GetDlgItem(IDC_CODE_EMPTY))
                extra->ShowWindow(SW_SHOW);
        QWidget* w = d->GetWidget();
        if (IsModal() && w && w->isWindow()) {
            // a modal dialog blocks every other window: the wizard becomes its own pop-up while
            // docked so that it can still be clicked and typed into
            m_pPrevParentWidget = w->parentWidget();
            const Qt::WindowFlags flags = w->windowFlags();
            const bool visible = w->isVisible();
            w->setParent(GetWidget(), flags);
            if (visible)
                w->show();
            m_bReparented = true;
        }
    }
    CRect rc;
    GetWindowRect(&rc);
    int left = 300, top = 60;
    if (m_nPosSlot >= 0 && m_nPosSlot < 3 &&
        DialogChoices().aContractEntryPos[m_nPosSlot].nIDTemplate == GetTemplateID()) {
        left = DialogChoices().aContractEntryPos[m_nPosSlot].nLeft;
        top = DialogChoices().aContractEntryPos[m_nPosSlot].nTop;
    }
    MoveWindow(left, top, rc.Width(), rc.Height());
    if (m_pCodeInput) {
        CRect me;
        m_pCodeInput->GetWindowRect(&me);
        m_pCodeInput->MoveWindow(left - me.Width(), top, me.Width(), me.Height());
        if (m_bShowOnOpen)
            m_pCodeInput->ShowInput(SW_SHOW);
    }
    return TRUE;
}

void CContractEntryDlg::DetachCodeInput()
{
    if (m_nPosSlot >= 0 && m_nPosSlot < 3 && GetSafeHwnd()) {
        CRect rc;
        GetWindowRect(&rc);
        DialogChoices().aContractEntryPos[m_nPosSlot] = {GetTemplateID(), rc.left, rc.top};
    }
    CCodeInputDlg* d = m_pCodeInput;
    m_pCodeInput = nullptr;
    const bool reparented = m_bReparented;
    m_bReparented = false;
    if (!d || !Services().Frame() || Services().Frame()->FrameCodeInput() != d || !d->GetSafeHwnd())
        return;
    if (reparented) {
        // given back whoever owns it now: it must not go with this dialog's window
        const bool visible = d->IsWindowVisible() && d->m_pOwnerWnd != this;
        if (QWidget* w = d->GetWidget())
            w->setParent(m_pPrevParentWidget, w->windowFlags());
        if (visible)
            d->ShowWindow(SW_SHOW);
    }
    if (d->m_pOwnerWnd != this)
        return;
    d->ShowWindow(SW_HIDE);
    d->m_pOwnerWnd = m_pPrevOwner;
    d->m_bAutoHide = m_bPrevAutoHide;
    if (m_nInputMode && m_nPrevMode && d->m_nFilterCmd != m_nPrevMode)
        d->SetMarketFilter(m_nPrevMode);
    if (m_bShowExtra) {
        if (CWnd* extra = d->GetDlgItem(IDC_CODE_EMPTY))
            extra->ShowWindow(SW_HIDE);
        m_bShowExtra = 0;
    }
}

void CContractEntryDlg::OnDestroy()
{
    // the wizard may be a child of this window's widget: it leaves before the widget goes
    DetachCodeInput();
    CDialog::OnDestroy();
}

BOOL CContractEntryDlg::IsContractEditFocused()
{
    CWnd* f = GetFocus();
    for (int id = IDC_CONTRACT_EDIT_FIRST; id <= IDC_CONTRACT_EDIT_LAST; ++id)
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
    if (vk == VK_ESCAPE || vk == VK_RETURN)
        return TRUE;
    if (vk == VK_TAB || vk == VK_SPACE || !IsContractEditFocused())
        return CDialog::PreTranslateMessage(pMsg);
    // the key goes to the wizard's text: its character starts (or continues) the search there
    UINT ch = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        ch = vk;
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        ch = '0' + (vk - VK_NUMPAD0);
    if (m == WM_KEYDOWN && ch && m_pCodeInput) {
        m_pCodeInput->ShowInput(SW_SHOW);
        m_pCodeInput->TypeChar(ch);
    }
    return TRUE;
}

void CContractEntryDlg::OnOK()
{
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(WM_STARTUP_STEP, m_nKind | STEP_FLAG, 0);
    if (DialogChoices().bKeepOrderDlgOpen && (m_byOptions & 1))
        return; // stays for the next order
    DetachCodeInput();
    CDialog::OnOK();
}

void CContractEntryDlg::OnCancel()
{
    DetachCodeInput();
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(WM_STARTUP_STEP, m_nKind, 0);
    CDialog::OnCancel();
}
