/*
 * Builds three price-alert dialogs on registered templates: a list that gains one row per fired
 * alert, a settings dialog over a private copy of the live alert list, and a per-record dialog for
 * the up and down break prices. The settings dialog copies PriceAlerts().aAlerts into m_aList and
 * keeps in m_aOrigin each row's live index (-1 when added here). On OK it hands both to
 * MergeAlertEdits together with the live list as it stands then. Prices are scaled integers, shown
 * and parsed with the divisor and decimals GetKeyExchangeInfo gives for the record's 9-byte key,
 * under SecurityTablesMutex.
 */
#include "app/AlertDlgs.h"

#include "program/ProgramLookups.h"
#include "pages/CodeInputDlg.h"
#include "pages/core/Formatters.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Registers all three templates on the first call; the check on the alert-list template alone
// makes every later call return at once, so any dialog's constructor may call it.
void RegisterAlertTemplates()
{
    if (FindDialogTemplate(IDD_ALERT_LIST))
        return;
    RegisterDialogTemplate(IDD_ALERT_LIST,
                           DialogTemplate{"条件预警",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          220,
                                          120,
                                          {{IDC_ALERT_ROWS, "listctrl", "", WS_BORDER | WS_TABSTOP, 4, 4, 212, 112}}});
    RegisterDialogTemplate(IDD_ALERT_SET,
                           DialogTemplate{"预警设置",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          280,
                                          190,
                                          {{IDC_ALERT_SET_ROWS, "listctrl", "", WS_BORDER | WS_TABSTOP, 4, 4, 272, 140},
                                           {0, "static", "相对合约(空为非相对合约):", 0, 4, 150, 100, 10},
                                           {IDC_ALERT_UP + 100, "edit", "", WS_BORDER | WS_DISABLED, 106, 148, 30, 12},
                                           {IDC_ALERT_ADD, "button", "添加品种", WS_TABSTOP, 4, 168, 42, 16},
                                           {IDC_ALERT_DELETE, "button", "删除品种", WS_TABSTOP, 50, 168, 42, 16},
                                           {IDC_ALERT_PRICE, "button", "预警价格", WS_TABSTOP, 96, 168, 42, 16},
                                           {IDC_ALERT_CLEAR, "button", "清空列表", WS_TABSTOP, 142, 168, 42, 16},
                                           {IDOK, "defbutton", "确认", WS_TABSTOP, 190, 168, 40, 16},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 234, 168, 40, 16}}});
    // Its IDC_ALERT_UP and IDC_ALERT_DOWN edits are the ones CPriceAlertDlg fills in OnInitDialog
    // and reads back in OnOK.
    RegisterDialogTemplate(
        IDD_PRICE_ALERT,
        DialogTemplate{"修改预警价位",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       200,
                       100,
                       {{0, "static", "上破价", 0, 10, 10, 40, 10},
                        {IDC_ALERT_UP, "edit", "", WS_BORDER | WS_TABSTOP, 60, 8, 80, 12},
                        {0, "static", "下破价", 0, 10, 28, 40, 10},
                        {IDC_ALERT_DOWN, "edit", "", WS_BORDER | WS_TABSTOP, 60, 26, 80, 12},
                        {0, "static", "当最新价上穿上破价或下穿下破价时预警, 0或空表示不启用", 0, 10, 44, 180, 20},
                        {IDOK, "defbutton", "确定", WS_TABSTOP, 60, 76, 60, 16},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 130, 76, 60, 16}}});
}

// Null when the control is missing or is not a list control; each caller checks for null before
// use.
CListCtrl* List(CWnd& w, int id) { return dynamic_cast<CListCtrl*>(w.GetDlgItem(id)); }

// FormatScaledValue writes into the stack buffer, and the text is copied into the returned string
// before the buffer goes out of scope.
std::string Price(int32_t v, int32_t divisor, int16_t decimals)
{
    char buf[FORMAT_BUFFER];
    FormatScaledValue(v, divisor, decimals, buf);
    return buf;
}

// the 9-byte key of an alert record
void Key9(const PriceAlertRec& a, BYTE* key9)
{
    // The 7 key bytes come first, then the raw bytes of nIndex, which is the layout
    // FindStockRecord and GetKeyExchangeInfo are given.
    std::memcpy(key9, a.abKey, 7);
    std::memcpy(key9 + 7, &a.nIndex, 2);
}

// the code of a key whose security the tables no longer list (an expired contract), and its mark
std::string KeyCode(const BYTE* key) { return FieldToUtf8(reinterpret_cast<const char*>(key + 1), 6); }
// Shown in place of a name wherever FindStockRecord finds no record for the key.
constexpr const char* kNotListed = "(已下市)";

} // namespace

// ---- CAlertListDlg

CAlertListDlg::CAlertListDlg(CWnd* pOwner) : CDialog(IDD_ALERT_LIST, pOwner), m_pOwnerWnd(pOwner)
{
    // Create looks the template up by IDD_ALERT_LIST, so the templates are registered here, before
    // CreateHidden can run.
    RegisterAlertTemplates();
}

// The window is created modeless and hidden at once; AddAlertRow shows it when the first row
// arrives. FALSE means creation failed, and the controller then drops the dialog.
BOOL CAlertListDlg::CreateHidden()
{
    if (!Create(IDD_ALERT_LIST, m_pOwnerWnd))
        return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CAlertListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CListCtrl* l = List(*this, IDC_ALERT_ROWS)) {
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT);
        const int widths[5] = {60, 66, 50, 70, 60};
        // headed, so that a row reads without knowing the columns' order
        static const char* const heads[5] = {"名称", "预警", "时间", "最新价", "现手"};
        // Columns 3 and 4, the latest price and current volume, are right-aligned as numbers.
        for (int i = 0; i < 5; ++i)
            l->InsertColumn(i, heads[i], i >= 3 ? LVCFMT_RIGHT : LVCFMT_LEFT, widths[i]);
    }
    return TRUE;
}

BOOL CAlertListDlg::PreTranslateMessage(MSG* pMsg)
{
    // typing works as in the main window: keys go on to the owner
    const bool key =
        pMsg && ((pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSKEYUP && pMsg->message != WM_CHAR) ||
                 pMsg->message == WM_HOTKEY);
    // WM_CHAR is left out of the forwarded set and goes through the dialog's own handling. Posting
    // returns at once, and TRUE stops the dialog from handling the key as well.
    if (key && m_pOwnerWnd) {
        m_pOwnerWnd->PostMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CAlertListDlg::AddAlertRow(const AlertRow& row)
{
    CListCtrl* l = List(*this, IDC_ALERT_ROWS);
    if (!l)
        return;
    if (!IsWindowVisible())
        ShowWindow(SW_SHOW);
    // Columns 0 and 2 to 4 come from astrText. astrText[1] is never read: the kind column comes
    // from nKind (1 up-break, 2 down-break, anything else blank).
    const int i = l->InsertItem(l->GetItemCount(), row.astrText[0].c_str());
    l->SetItemText(i, 1, row.nKind == 1 ? "价位上破" : row.nKind == 2 ? "价位下破" : "");
    for (int c = 2; c < 5; ++c)
        l->SetItemText(i, c, row.astrText[c].c_str());
    // The item data keeps row.dwItem for whoever reads the list later.
    l->SetItemData(i, row.dwItem);
    l->EnsureVisible(i, FALSE);
    // One beep request is posted per row, so a batch of three fired alerts asks for three beeps.
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(WM_BEEP_REQUEST, 330, 100);
}

int CAlertListDlg::RowCount() const
{
    // GetDlgItem is non-const, hence the const_cast; a missing list control counts as 0 rows.
    auto* l = dynamic_cast<CListCtrl*>(const_cast<CAlertListDlg*>(this)->GetDlgItem(IDC_ALERT_ROWS));
    return l ? l->GetItemCount() : 0;
}

// ---- CPriceAlertDlg

CPriceAlertDlg::CPriceAlertDlg(PriceAlertRec& rec, CWnd* pParent) : CDialog(IDD_PRICE_ALERT, pParent), m_rec(rec)
{
    RegisterAlertTemplates();
}

BOOL CPriceAlertDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    BYTE key9[9];
    Key9(m_rec, key9);
    int16_t decimals = 0;
    // The lock is held to the end of the method, covering FindStockRecord and the record pointer
    // used in the title.
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    m_nDivisor = GetKeyExchangeInfo(key9, &decimals, nullptr);
    // A nonpositive divisor falls back to 1, so display and OnOK's parsing share a positive scale.
    if (m_nDivisor <= 0)
        m_nDivisor = 1;
    // a security no longer listed keeps its prices in the unit they were stored in: shown and read
    // back alike, so that OK never clears them
    const STOCKCODE* rec = FindStockRecord(key9, false);
    SetWindowText(("修改预警价位 " + KeyCode(m_rec.abKey) + " " +
                   (rec ? FieldToUtf8(rec->szName, sizeof rec->szName) : std::string(kNotListed)))
                      .c_str());
    // Zero means the side is not enabled, so its edit stays empty; for example, nUp 0 with nDown
    // set fills only the lower edit.
    if (m_rec.nUp)
        SetDlgItemText(IDC_ALERT_UP, Price(m_rec.nUp, m_nDivisor, decimals).c_str());
    if (m_rec.nDown)
        SetDlgItemText(IDC_ALERT_DOWN, Price(m_rec.nDown, m_nDivisor, decimals).c_str());
    return TRUE;
}

void CPriceAlertDlg::OnOK()
{
    // Both edits are parsed with the divisor kept from OnInitDialog. m_rec refers to the caller's
    // record, so changes land in place. m_bChanged turns true only when a parsed value differs
    // from the stored one.
    const int32_t up = ParseAlertPrice(GetDlgItemText(IDC_ALERT_UP).c_str(), m_nDivisor);
    const int32_t down = ParseAlertPrice(GetDlgItemText(IDC_ALERT_DOWN).c_str(), m_nDivisor);
    if (up != m_rec.nUp) {
        m_rec.nUp = up;
        m_bChanged = true;
    }
    if (down != m_rec.nDown) {
        m_rec.nDown = down;
        m_bChanged = true;
    }
    CDialog::OnOK();
}

// ---- CAlertSetDlg

CAlertSetDlg::CAlertSetDlg(const STOCKCODE* pOpenFor, CWnd* pParent)
    : CContractEntryDlg(KIND_ALERT_SET, IDD_ALERT_SET, pParent), m_pOpenFor(pOpenFor)
{
    RegisterAlertTemplates();
    // the list is the dialog's face: the wizard comes with "添加品种"
    m_bShowOnOpen = 0;
}

BOOL CAlertSetDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    if (CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS)) {
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT);
        l->InsertColumn(0, "代码", LVCFMT_LEFT, 60);
        l->InsertColumn(1, "名称", LVCFMT_LEFT, 80);
        l->InsertColumn(2, "昨收(昨结算)", LVCFMT_RIGHT, 92);
        l->InsertColumn(3, "上破价", LVCFMT_RIGHT, 80);
        l->InsertColumn(4, "下破价", LVCFMT_RIGHT, 80);
    }
    // The copy is taken at open. Origins start as 0,1,2,… (three alerts give 0,1,2), and rows
    // added later get -1. Rows are filled in order, so each FillRow call takes the append branch.
    m_aList = PriceAlerts().aAlerts;
    m_aOrigin.resize(m_aList.size());
    for (std::size_t i = 0; i < m_aOrigin.size(); ++i)
        m_aOrigin[i] = static_cast<int>(i);
    for (int i = 0; i < static_cast<int>(m_aList.size()); ++i)
        FillRow(i);
    if (m_pOpenFor) {
        // reopened on a security the list holds already: its row is selected, not added once more
        const auto same = std::find_if(m_aList.begin(), m_aList.end(), [&](const PriceAlertRec& a) {
            // Only the 7 key bytes are compared, not nIndex, so a security is matched by key
            // alone.
            return std::memcmp(a.abKey, m_pOpenFor->abKey, 7) == 0;
        });
        // A security not yet listed is appended and selected; one already listed is scrolled to
        // and selected.
        if (same == m_aList.end())
            AddSecurity(m_pOpenFor);
        else if (CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS)) {
            const int i = static_cast<int>(same - m_aList.begin());
            l->EnsureVisible(i, FALSE);
            l->SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    return TRUE;
}

void CAlertSetDlg::FillRow(int i)
{
    CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS);
    // i may equal the item count, which appends a row; a larger i, or one past m_aList, is
    // ignored. With 3 rows, FillRow(3) inserts, FillRow(1) rewrites row 1, and FillRow(5) does
    // nothing.
    if (!l || i > l->GetItemCount() || i >= static_cast<int>(m_aList.size()))
        return;
    PriceAlertRec& a = m_aList[static_cast<std::size_t>(i)];
    BYTE key9[9];
    Key9(a, key9);
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    // a record whose security is no longer listed still has its row (its code and a mark), so that
    // it and every record after it can be seen, edited and deleted
    const STOCKCODE* rec = FindStockRecord(key9, false);
    int16_t decimals = 0;
    int32_t divisor = GetKeyExchangeInfo(key9, &decimals, nullptr);
    // Same fallback as the price dialog, so the row's prices use the scale that dialog will parse
    // with.
    if (divisor <= 0)
        divisor = 1;
    const std::string code = KeyCode(a.abKey);
    const int row = i == l->GetItemCount() ? l->InsertItem(i, code.c_str()) : i;
    l->SetItemText(row, 0, code.c_str());
    // the name the lists show: an option's or a combination's lies in its contract information
    l->SetItemText(row, 1, rec ? GetStockDisplayName(rec) : kNotListed);
    l->SetItemText(row, 2, rec ? Price(rec->nPrevClose, divisor, decimals).c_str() : "");
    // Both break prices are formatted even when zero, whereas the price dialog leaves a zero side
    // blank.
    l->SetItemText(row, 3, Price(a.nUp, divisor, decimals).c_str());
    l->SetItemText(row, 4, Price(a.nDown, divisor, decimals).c_str());
}

void CAlertSetDlg::AddSecurity(const STOCKCODE* rec)
{
    if (!rec)
        return;
    // Zero-initialised, so both break prices start at 0, which means not enabled.
    PriceAlertRec a{};
    std::memcpy(a.abKey, rec->abKey, 7);
    {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        // The index is narrowed to int16_t to fit the key's last two bytes; it is read under the
        // tables' lock.
        a.nIndex = static_cast<int16_t>(GetStockIndex(rec));
    }
    m_aList.push_back(a);
    // -1 marks the record as added in this dialog; m_aOrigin stays parallel to m_aList.
    m_aOrigin.push_back(-1);
    const int i = static_cast<int>(m_aList.size()) - 1;
    FillRow(i);
    if (CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS)) {
        // the new row is the one selected
        for (int k = l->GetNextItem(-1, LVNI_SELECTED); k >= 0; k = l->GetNextItem(k, LVNI_SELECTED))
            l->SetItemState(k, 0, LVIS_SELECTED | LVIS_FOCUSED);
        l->EnsureVisible(i, FALSE);
        l->SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // The code-input text is cleared after each add, so the next entry starts empty.
    if (m_pCodeInput)
        m_pCodeInput->SetInputText("");
}

// The first selected row is edited in place through a CPriceAlertDlg bound to m_aList[i]. Cancel
// leaves the record as it was, since only OnOK writes it, and the row is refilled only when a
// price changed.
void CAlertSetDlg::EditSelectedPrices()
{
    CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS);
    const int i = l ? l->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (i < 0 || i >= static_cast<int>(m_aList.size()))
        return;
    CPriceAlertDlg dlg(m_aList[static_cast<std::size_t>(i)], this);
    if (dlg.DoModal() == IDOK && dlg.m_bChanged)
        FillRow(i);
}

void CAlertSetDlg::DeleteSelected()
{
    CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS);
    const int i = l ? l->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (i < 0 || i >= static_cast<int>(m_aList.size()))
        return;
    l->SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // The record and its origin are removed at the same index, keeping the two vectors parallel.
    m_aList.erase(m_aList.begin() + i);
    if (static_cast<std::size_t>(i) < m_aOrigin.size())
        m_aOrigin.erase(m_aOrigin.begin() + i);
    // rows refilled from the list keep rows and records in step
    l->DeleteAllItems();
    for (int k = 0; k < static_cast<int>(m_aList.size()); ++k)
        FillRow(k);
    const int n = l->GetItemCount();
    if (n > 0) {
        // Selection moves to the row that took the deleted row's place, or to the new last row:
        // deleting index 4 of 5 selects index 3.
        const int sel = i < n ? i : n - 1;
        l->SetItemState(sel, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

void CAlertSetDlg::ClearList()
{
    // Both vectors are emptied, so OK then hands the merge an empty list.
    m_aList.clear();
    m_aOrigin.clear();
    if (CListCtrl* l = List(*this, IDC_ALERT_SET_ROWS))
        l->DeleteAllItems();
}

BOOL CAlertSetDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_WIZARD_CHOICE:
        // Only a choice with lParam 0 and m_dwChosen of at least 0x10000 is looked up as a
        // security. Any other choice is consumed without adding.
        if (lParam == 0 && m_pCodeInput && m_pCodeInput->m_dwChosen >= 0x10000) {
            std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
            AddSecurity(GetStockByHandle(m_pCodeInput->m_dwChosen));
        }
        return TRUE;
    case IDC_ALERT_ADD:
        // The add button toggles the code-input window; hiding it gives focus back to the dialog.
        if (m_pCodeInput) {
            if (!m_pCodeInput->IsWindowVisible()) {
                m_pCodeInput->ShowWindow(SW_SHOW);
                m_pCodeInput->SetFocus();
            } else {
                m_pCodeInput->ShowWindow(SW_HIDE);
                SetFocus();
            }
        }
        return TRUE;
    case IDC_ALERT_DELETE:
        DeleteSelected();
        return TRUE;
    case IDC_ALERT_PRICE:
        EditSelectedPrices();
        return TRUE;
    case IDC_ALERT_CLEAR:
        ClearList();
        return TRUE;
    default:
        // Ids not handled here return FALSE to the caller.
        return FALSE;
    }
}

BOOL CAlertSetDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // A double-click on the settings list opens the price dialog for the selected row; every other
    // notification goes to the base class.
    if (static_cast<int>(wParam) == IDC_ALERT_SET_ROWS && hdr && hdr->code == NM_DBLCLK) {
        EditSelectedPrices();
        *pResult = 0;
        return TRUE;
    }
    return CContractEntryDlg::OnNotify(wParam, lParam, pResult);
}

void CAlertSetDlg::OnOK()
{
    // the live list's edge states are what the pushes since the dialog opened left: they are kept,
    // so an alert that fired meanwhile does not fire again
    bool same = false;
    // The merge gets the edited list, each row's origin and the current live list. It sets same
    // when the result equals the live list, and then nothing is written.
    std::vector<PriceAlertRec> merged = MergeAlertEdits(m_aList, m_aOrigin, PriceAlerts().aAlerts, &same);
    if (!same) {
        PriceAlerts().aAlerts = std::move(merged);
        // bDirty marks the live list as changed since it was loaded.
        PriceAlerts().bDirty = 1;
        CWnd* owner = m_pOwnerWnd;
        // With the switch on, the owner reruns the extra-quotes step so the subscription takes in
        // the new keys. With it off and alerts present, the user is asked, and OK posts
        // ID_ALERT_SWITCH to the owner.
        const bool on = m_pfnAlertOn && m_pfnAlertOn();
        if (on) {
            if (owner)
                owner->PostMessage(WM_STARTUP_STEP, STEP_EXTRA_QUOTES, 0);
        } else if (!m_aList.empty() && AfxMessageBox("预警开关未打开, 打开吗?", MB_OKCANCEL) == IDOK && owner) {
            owner->PostMessage(WM_COMMAND, ID_ALERT_SWITCH, 0);
        }
    }
    // The base OnOK runs whether or not anything changed.
    CContractEntryDlg::OnOK();
}
