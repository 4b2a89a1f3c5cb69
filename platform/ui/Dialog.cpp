/*
 * Builds dialog windows from templates registered by id, runs them modal or modeless, and moves
 * values between controls and members. DoModal and Create both go through CreateFromTemplate:
 * CWnd::Create calls back into CreateWidget, then the controls are made and WM_INITDIALOG reaches
 * OnInitDialog, which loads the controls with UpdateData(FALSE). OK and Cancel arrive as
 * WM_COMMAND, from keys, buttons or Qt's own close, and end in EndDialog, which quits the modal
 * loop or hides a modeless window. Handlers queued with PushDialogHandler answer modal dialogs in
 * the order they were pushed. The DDX functions read or write one control each, and a failed check
 * throws CUserException, which UpdateData catches.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/App.h"
#include "platform/ui/Menu.h"

#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>

namespace {
// Qt closes a dialog on its own (Esc that no control took): that goes the way of the dialog's Cancel,
// so every way of closing runs the class's OnCancel
class CQtDialog : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog::reject is not called, so Qt neither hides nor closes the widget itself; the posted
    // IDCANCEL goes through WindowProc to OnCancel, and a widget with no CWnd ignores the close.
    void reject() override
    {
        if (CWnd* w = CWnd::FromWidget(this))
            w->PostMessage(WM_COMMAND, IDCANCEL, 0);
    }
};

// The map is built on the first call, so a registration that runs before any other use still finds
// it constructed.
std::map<UINT, DialogTemplate>& Templates()
{
    static std::map<UINT, DialogTemplate> t;
    return t;
}
// Each DoModal takes at most one handler from the front, so handlers answer dialogs in the order
// they were pushed.
std::deque<std::function<void(CDialog&)>> g_handlers;
// DoModal appends the template id before creating the window, so a dialog whose creation fails is
// logged too.
std::vector<UINT> g_dialogLog;
} // namespace

// Registering an id a second time replaces the earlier template.
void RegisterDialogTemplate(UINT nIDTemplate, DialogTemplate tmpl) { Templates()[nIDTemplate] = std::move(tmpl); }

const DialogTemplate* FindDialogTemplate(UINT nIDTemplate)
{
    auto it = Templates().find(nIDTemplate);
    // The pointer stays valid while other ids are registered, but re-registering this id changes
    // what it points to.
    return it == Templates().end() ? nullptr : &it->second;
}

CRect DialogUnitsToPixels(const CRect& rc)
{
    // Both axes scale by 1.5 with integer division. For example, 100 units gives 150 pixels, and 7
    // gives 42/4 = 10 horizontally and 84/8 = 10 vertically.
    return CRect(rc.left * 6 / 4, rc.top * 12 / 8, rc.right * 6 / 4, rc.bottom * 12 / 8);
}

void PushDialogHandler(std::function<void(CDialog&)> handler) { g_handlers.push_back(std::move(handler)); }
const std::vector<UINT>& GetDialogLog() { return g_dialogLog; }

IMPLEMENT_DYNAMIC(CDialog, CWnd)

void CreateTemplateControls(CWnd* pParent, const DialogTemplate& t, std::vector<std::unique_ptr<CWnd>>& controls)
{
    for (const DialogItem& it : t.items) {
        // every control is shown; a disabled one too
        DWORD s = it.dwStyle | WS_CHILD | WS_VISIBLE;
        std::unique_ptr<CWnd> c = CreateControlByClass(it.lpszClass, s);
        const CRect rc = DialogUnitsToPixels(CRect(it.x, it.y, it.x + it.cx, it.y + it.cy));
        // A control whose Create fails is dropped here and destroyed, and the rest are still made.
        if (!c->Create(nullptr, it.lpszText, s, rc, pParent, it.nID))
            continue;
        // A button whose low four style bits are 7 is treated as a group box and lowered beneath
        // its sibling widgets.
        if ((s & 0xF) == 0x7 && dynamic_cast<CButton*>(c.get()))
            c->GetWidget()->lower(); // group boxes stay behind the controls they frame
        controls.push_back(std::move(c));
    }
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog()
{
    // Quitting lets a running exec in DoModal return.
    if (m_pLoop)
        m_pLoop->quit();
    if (GetWidget()) {
        // the controls' widgets go with the dialog's
        for (auto& c : m_controls)
            (void)c->Detach();
        DestroyWindow();
    }
}

QWidget* CDialog::CreateWidget(QWidget* parent, DWORD style)
{
    if (style & WS_CHILD)
        return new QWidget(parent); // a caption-less page inside another window
    // a window of its own that stays above the window that opened it
    auto* d = new CQtDialog(DialogOwnerWidget(m_pCreateOwner));
    d->setModal(false);
    return d;
}

BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd)
{
    const DialogTemplate* t = FindDialogTemplate(m_nIDTemplate);
    if (!t)
        return FALSE;
    const CRect size = DialogUnitsToPixels(CRect(0, 0, t->cx, t->cy));
    // WS_VISIBLE is removed so nothing shows before sizing and control creation. Create shows the
    // window afterwards when the template asks for it, and DoModal always shows it.
    const DWORD style = t->dwStyle & ~WS_VISIBLE;
    CWnd* pParent = pParentWnd ? pParentWnd : m_pParentWnd;
    m_pCreateOwner = pParent;
    const BOOL created = CWnd::Create(nullptr, t->lpszCaption, style, CRect(0, 0, 0, 0), pParent, 0);
    m_pCreateOwner = nullptr;
    if (!created)
        return FALSE;
    // The window is created with an empty rectangle and given its size only here.
    GetWidget()->resize(size.Width(), size.Height());
    // Any controls from an earlier creation are destroyed before the template's set is made again.
    m_controls.clear();
    CreateTemplateControls(this, *t, m_controls);
    // OnInitDialog's TRUE and FALSE both count as success; only a negative result fails creation.
    return SendMessage(WM_INITDIALOG, 0, 0) >= 0;
}

BOOL CDialog::SetMenu(CMenu* pMenu)
{
    CWnd::SetMenu(pMenu);
    QWidget* w = GetWidget();
    if (!w)
        return FALSE;
    // Searching by object name among direct children lets repeated calls refill one bar instead of
    // stacking several. With a null menu the bar is deleted, which does nothing when there is
    // none.
    auto* bar = w->findChild<QMenuBar*>(QStringLiteral("dialogMenuBar"), Qt::FindDirectChildrenOnly);
    if (!pMenu) {
        delete bar;
        return TRUE;
    }
    if (!bar) {
        bar = new QMenuBar(w);
        bar->setObjectName(QStringLiteral("dialogMenuBar"));
    }
    CMenu::FillMenuBar(bar, pMenu->GetSafeHmenu(), this);
    bar->setGeometry(0, 0, w->width(), bar->sizeHint().height());
    bar->show();
    return TRUE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    // Commands with no control and notification 0 come from PreTranslateMessage, CQtDialog::reject
    // and menus. Ids that OnCommand does not take and that are neither OK nor Cancel are consumed
    // here and never reach CWnd::WindowProc.
    if (message == WM_COMMAND && lParam == 0 && HIWORD(wParam) == 0) {
        // menu and keyboard OK/Cancel; a class that handles the id itself comes first
        if (OnCommand(wParam, lParam))
            return 0;
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return 0;
        }
        return 0;
    }
    // Button clicks follow the same order: the class first, then OK or Cancel. Any other unhandled
    // click is consumed as well.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        if (OnCommand(wParam, lParam))
            return 0;
        if (LOWORD(wParam) == IDOK)
            OnOK();
        else if (LOWORD(wParam) == IDCANCEL)
            OnCancel();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return FALSE;
    if (pMsg->wParam == VK_ESCAPE) {
        // Posting rather than sending makes OnCancel or OnOK run after the current key event has
        // finished.
        PostMessage(WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        // Enter in a multi-line edit is text
        CWnd* pFocus = GetFocus();
        // Returning FALSE lets Enter reach the multi-line edit as a line break.
        if (auto* e = dynamic_cast<CEdit*>(pFocus); e && (e->GetStyle() & ES_MULTILINE))
            return FALSE;
        PostMessage(WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // When validation fails the dialog stays open, and Fail has already moved focus to the control
    // at fault.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    // A modal dialog ended before its loop exists only sets the flags, and DoModal checks m_bEnded
    // before entering exec. A modeless dialog is hidden, not destroyed.
    if (m_pLoop)
        m_pLoop->quit();
    else if (!m_bModal && GetWidget())
        ShowWindow(SW_HIDE);
}

INT_PTR CDialog::DoModal()
{
    m_bModal = true;
    m_bEnded = false;
    // The result is IDCANCEL unless something calls EndDialog with another value.
    m_nResult = IDCANCEL;
    g_dialogLog.push_back(m_nIDTemplate);
    if (!CreateFromTemplate(m_pParentWnd)) {
        m_bModal = false;
        return -1;
    }
    // The handle is kept so later steps can tell whether the window still belongs to this object
    // after a handler or OnInitDialog has destroyed it.
    const HWND hSelf = m_hWnd;
    // OnInitDialog may already have called EndDialog.
    if (!m_bEnded) {
        if (!g_handlers.empty()) {
            auto handler = std::move(g_handlers.front());
            g_handlers.pop_front();
            // The handler runs on the first turn of the event loop after exec starts. With the
            // widget as context, it is dropped if the widget goes away first.
            QTimer::singleShot(0, GetWidget(), [this, hSelf, handler] {
                if (CWnd::FromHandle(hSelf) == this)
                    handler(*this);
            });
        } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            m_nResult = IDCANCEL; // nobody to answer: as if cancelled
            m_bEnded = true;
        }
    }
    if (!m_bEnded) {
        GetWidget()->setWindowModality(Qt::ApplicationModal);
        ShowWindow(SW_SHOW);
        QEventLoop loop;
        m_pLoop = &loop;
        // This check is repeated because an EndDialog between ShowWindow and setting m_pLoop only
        // sets the flag, and exec would then wait for a quit that never comes.
        if (!m_bEnded)
            loop.exec(QEventLoop::DialogExec);
        m_pLoop = nullptr;
    }
    const int result = m_nResult;
    // The controls and window are destroyed only if the handle still maps to this object.
    if (CWnd::FromHandle(hSelf) == this) {
        for (auto& c : m_controls)
            c->DestroyWindow();
        m_controls.clear();
        DestroyWindow();
    }
    m_bModal = false;
    return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    m_bModal = false;
    if (!CreateFromTemplate(pParentWnd))
        return FALSE;
    const DialogTemplate* t = FindDialogTemplate(nIDTemplate);
    // The template's WS_VISIBLE is honoured only for modeless dialogs.
    if (t && (t->dwStyle & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* p)
{
    if (p)
        p->SetFocus();
}

void CDialog::NextDlgCtrl()
{
    if (GetWidget())
        if (QWidget* f = GetWidget()->focusWidget())
            f->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

void CDialog::PrevDlgCtrl()
{
    if (GetWidget())
        if (QWidget* f = GetWidget()->focusWidget())
            f->previousInFocusChain()->setFocus(Qt::BacktabFocusReason);
}

// ---- data exchange
CWnd* CDataExchange::PrepareCtrl(int nIDC)
{
    // The id is recorded so that Fail, including one raised by a DDV check after this DDX call,
    // returns focus to this control.
    m_idLastControl = nIDC;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
}

void CDataExchange::Fail()
{
    // back to the control at fault, then the exchange stops
    if (CWnd* p = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_idLastControl) : nullptr) {
        p->SetFocus();
        if (auto* e = dynamic_cast<CEdit*>(p))
            e->SetSel(0, -1);
    }
    throw CUserException{};
}

namespace {
// The text is trimmed, and all of it must parse. " 42 " gives 42, while "42x", an empty text or an
// overflow setting ERANGE give false.
bool ParseLong(const CString& text, long long& v)
{
    CString s(text);
    s.Trim();
    if (s.IsEmpty())
        return false;
    errno = 0;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ParseDouble(const CString& text, double& v)
{
    CString s(text);
    s.Trim();
    if (s.IsEmpty())
        return false;
    errno = 0;
    char* end = nullptr;
    // strtod also accepts forms such as "1e3", which gives 1000.
    v = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == '\0';
}

template <class T>
void TextInt(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi)
{
    CWnd* p = pDX->PrepareCtrl(nIDC);
    if (!p)
        return;
    if (!pDX->m_bSaveAndValidate) {
        CString s;
        s.Format("%lld", static_cast<long long>(value));
        p->SetWindowText(s);
        return;
    }
    long long v = 0;
    // One range check covers every integer type. For UINT, "-1" fails because it is below 0, and
    // 4294967296 fails because it exceeds UINT32_MAX. The message is the same whether parsing or
    // the range failed.
    if (!ParseLong(p->GetWindowText(), v) || v < lo || v > hi) {
        AfxMessageBox("请输入一个整数。", MB_OK | MB_ICONEXCLAMATION);
        // Fail throws, so value is not assigned after a failure.
        pDX->Fail();
    }
    value = static_cast<T>(v);
}

void RangeFail(CDataExchange* pDX, const CString& msg)
{
    AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}
} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    CWnd* p = pDX->PrepareCtrl(nIDC);
    if (!p)
        return;
    if (pDX->m_bSaveAndValidate)
        value = p->GetWindowText();
    else
        p->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { TextInt(pDX, nIDC, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { TextInt(pDX, nIDC, value, 0, UINT32_MAX); }
// long is limited to the 32-bit range even where long is wider.
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { TextInt(pDX, nIDC, value, INT32_MIN, INT32_MAX); }

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    CWnd* p = pDX->PrepareCtrl(nIDC);
    if (!p)
        return;
    if (!pDX->m_bSaveAndValidate) {
        CString s;
        // With %.15g, 0.1 is shown as "0.1" rather than with binary noise.
        s.Format("%.15g", value);
        p->SetWindowText(s);
        return;
    }
    double v = 0;
    if (!ParseDouble(p->GetWindowText(), v)) {
        AfxMessageBox("请输入一个数字。", MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = v;
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    double d = value;
    if (!pDX->m_bSaveAndValidate) {
        CWnd* p = pDX->PrepareCtrl(nIDC);
        if (p) {
            CString s;
            // Seven significant digits suit float, so 0.1f is shown as "0.1".
            s.Format("%.7g", d);
            p->SetWindowText(s);
        }
        return;
    }
    // A failure in the double overload throws, leaving value unchanged.
    DDX_Text(pDX, nIDC, d);
    value = static_cast<float>(d);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    auto* b = dynamic_cast<CButton*>(pDX->PrepareCtrl(nIDC));
    if (!b)
        return;
    if (pDX->m_bSaveAndValidate)
        value = b->GetCheck();
    else
        b->SetCheck(value);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* first = pDX->PrepareCtrl(nIDC);
    if (!first || !first->GetParent())
        return;
    // The group starts at control nIDC in its parent's child order and ends before the next child
    // with WS_GROUP. Non-buttons are skipped and take no index. For example, with three buttons
    // and the second checked, saving gives 1. If none is checked the result is -1, and if several
    // are checked the last one wins.
    const auto& kids = first->GetParent()->GetChildren();
    std::size_t i = 0;
    while (i < kids.size() && kids[i] != first)
        ++i;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (std::size_t j = i; j < kids.size(); ++j) {
        if (j > i && (kids[j]->GetStyle() & WS_GROUP))
            break;
        auto* b = dynamic_cast<CButton*>(kids[j]);
        if (!b)
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (b->GetCheck())
                value = index;
        } else {
            b->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
        }
        ++index;
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // The range is checked only when saving. On failure, focus returns to the control of the
    // preceding DDX call.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        CString s;
        s.Format("请输入一个介于 %d 和 %d 之间的整数。", minVal, maxVal);
        RangeFail(pDX, s);
    }
}
