/*
 * Lists the formula store's entries by category and serves either as the manager (new, edit,
 * delete, password, batch import) or as a picker of an indicator or a compound field. The
 * constructor registers the template and sets the title; OnInitDialog adds the list columns,
 * Layout shows the controls the mode needs, and FillTree fills the list for the first category
 * shown. A tree selection runs FillList, which rebuilds m_aRows and the list in the same order, so
 * a list item's position is its row index. A row selection runs RowSelected, which in pickers
 * shows that formula's parameters. OnOK writes changed parameters back and leaves the pick in
 * members that PickCompoundField reads after DoModal.
 */
#include "formula/ui/FormulaManagerDlg.h"

#include "formula/FormerPassword.h"
#include "formula/FormulaEditFields.h"
#include "formula/FormulaImport.h"
#include "formula/ui/FormulaEditDlg.h"
#include "formula/ui/IndicatorParamDlg.h"
#include "pages/FrameServices.h"
#include "pages/PasswordDlg.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/DialogCommon.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {
constexpr UINT kLabel = 0xFFFF;
constexpr const char* kNoPermission = "抱歉,该指标公式您无编辑权限!";
constexpr const char* kTickOnly = "抱歉,您不能在非Tick图下选择Tick专用指标!";
// A row of this kind may be picked in OnOK only when the mode carries MODE_TICK.
constexpr int kTickKind = 26;
// the list icons as words: built-in or the user's, and 锁 for a formula protected or not to be edited
const char* const kIconText[4] = {"系统", "系统 锁", "用户", "用户 锁"};

// Builds the template once per run; later calls find it registered and return. Sizes are dialog
// units, and the source controls and the compound-field controls share one row, each group shown
// by Layout according to its own mode flag.
void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_FORMULA_MANAGER))
        return;
    DialogTemplate t{"指标公式管理器 ", WS_POPUP | WS_CAPTION | WS_SYSMENU, 430, 262, {}};
    // the manager's menu as a row of buttons
    t.Add(ID_FM_NEW, "button", "新建", WS_TABSTOP, 6, 4, 44, 14);
    t.Add(ID_FM_EDIT, "button", "修改", WS_TABSTOP, 52, 4, 44, 14);
    t.Add(ID_FM_DELETE, "button", "删除", WS_TABSTOP, 98, 4, 44, 14);
    t.Add(ID_FM_PASSWORD, "button", "口令设置", WS_TABSTOP, 144, 4, 52, 14);
    t.Add(ID_FM_IMPORT, "button", "批量导入", WS_TABSTOP, 198, 4, 52, 14);
    t.Add(IDC_FM_TREE, "tree", "", WS_TABSTOP | WS_BORDER, 6, 22, 110, 196);
    t.Add(IDC_FM_LIST, "listctrl", "", WS_TABSTOP | WS_BORDER, 120, 22, 304, 196);
    t.Add(IDC_FM_PARAM_PROMPT, "static", "参数:", 0, 6, 204, 22, 10);
    // Pair i puts its label at x = 30 + 66i and its edit at 62 + 66i, so for i = 2 these are 162
    // and 194.
    for (int i = 0; i < 6; ++i) {
        t.Add(static_cast<UINT>(IDC_FM_PARAM_LABEL_FIRST + i), "static", "", 0, 30 + i * 66, 204, 30, 10);
        t.Add(static_cast<UINT>(IDC_FM_PARAM_FIRST + i), "edit", "", WS_TABSTOP, 62 + i * 66, 202, 30, 13);
    }
    t.Add(IDC_FM_SOURCE_PROMPT, "static", "数据来源:", 0, 6, 222, 40, 10);
    // WS_GROUP on the first radio starts the group of three, whose IDs run on from
    // IDC_FM_LEG_FIRST; Layout and OnOK count on that.
    t.Add(static_cast<UINT>(IDC_FM_LEG_FIRST), "radio", "合约A", WS_TABSTOP | WS_GROUP, 48, 220, 40, 13);
    t.Add(static_cast<UINT>(IDC_FM_LEG_FIRST + 1), "radio", "合约B", 0, 90, 220, 40, 13);
    t.Add(static_cast<UINT>(IDC_FM_LEG_FIRST + 2), "radio", "虚拟合约C", 0, 132, 220, 52, 13);
    t.Add(IDC_FM_DECIMALS_PROMPT, "static", "字段小数位:", 0, 6, 222, 46, 10);
    t.Add(IDC_FM_DECIMALS, "edit", "", WS_TABSTOP | WS_GROUP, 54, 220, 24, 13);
    t.Add(IDC_FM_FIELD_PROMPT, "static", "字段名:", 0, 86, 222, 30, 10);
    t.Add(IDC_FM_FIELD, "edit", "", WS_TABSTOP, 118, 220, 90, 13);
    t.Add(IDC_FM_NOTES, "button", "用法注释", WS_TABSTOP, 256, 242, 52, 14);
    t.Add(IDOK, "defbutton", "确定", WS_TABSTOP, 314, 242, 52, 14);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, 372, 242, 52, 14);
    RegisterDialogTemplate(IDD_FORMULA_MANAGER, std::move(t));
}

// A control that cannot be found is passed over.
void Show(CWnd& d, int id, bool on)
{
    if (CWnd* w = d.GetDlgItem(id))
        w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

// the run's manager password, loaded the first time it is needed, from the files of the paths given
CFormerPassword& Password(const PROGRAMPATHS& paths)
{
    // The file is reloaded when nothing is loaded yet or when the home directory gives another
    // hash file, so a changed path set never verifies against the old hash.
    CFormerPassword& p = FormerPassword();
    const std::string hashFile = std::string(paths.strHomeDir.c_str()) + "FormerPwd.sec";
    if (!p.IsLoaded() || p.HashFile() != hashFile)
        p.Load(paths.strEnterDat.c_str(), hashFile);
    return p;
}
} // namespace

// mode is either exactly MODE_MANAGER or a set of the picker flags MODE_COMPOUND, MODE_ARBITRAGE
// and MODE_TICK. Each title ends in a space because RowSelected appends the selected name to it.
CFormulaManagerDlg::CFormulaManagerDlg(CFormulaStore* store, const CFormerConfig* config, BYTE mode, CWnd* parent)
    : CDialog(IDD_FORMULA_MANAGER, parent), m_byMode(mode), m_pStore(store), m_pConfig(config)
{
    // Takes the parent's services so that Services() can give the paths and the frame later on.
    GiveServices(CServicesOfWindow(parent).Services());
    RegisterTemplate();
    m_strTitle = mode == MODE_MANAGER ? "指标公式管理器 " : (mode & MODE_COMPOUND) ? "选择复合字段 " : "选择公式指标 ";
}

BOOL CFormulaManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle.c_str());
    // Column 0 shows the icon words, 1 the name, 2 the type and 3 the description; SortBy accepts
    // only 1 and 2.
    if (CListCtrl* l = List()) {
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT);
        l->InsertColumn(0, "", LVCFMT_LEFT, 52);
        l->InsertColumn(1, "名称", LVCFMT_LEFT, 90);
        l->InsertColumn(2, "类型", LVCFMT_LEFT, 105);
        l->InsertColumn(3, "描述", LVCFMT_LEFT, 165);
    }
    // Layout runs before FillTree because FillList then re-shows or hides the source controls for
    // the chosen category.
    Layout();
    FillTree();
    return TRUE;
}

void CFormulaManagerDlg::Layout()
{
    const bool picker = m_byMode != MODE_MANAGER;
    for (UINT id : {ID_FM_NEW, ID_FM_EDIT, ID_FM_DELETE, ID_FM_PASSWORD, ID_FM_IMPORT})
        Show(*this, static_cast<int>(id), !picker);
    Show(*this, IDC_FM_PARAM_PROMPT, picker);
    for (int i = 0; i < 6; ++i) {
        Show(*this, IDC_FM_PARAM_LABEL_FIRST + i, false);
        Show(*this, IDC_FM_PARAM_FIRST + i, false);
    }
    const bool arb = (m_byMode & MODE_ARBITRAGE) != 0, compound = (m_byMode & MODE_COMPOUND) != 0;
    for (int i = 0; i < 4; ++i)
        Show(*this, IDC_FM_SOURCE_PROMPT + i, arb);
    for (int id : {IDC_FM_DECIMALS_PROMPT, IDC_FM_DECIMALS, IDC_FM_FIELD_PROMPT, IDC_FM_FIELD})
        Show(*this, id, compound);
    // nLeg is the leg chosen last time (0 to 2); any larger value checks the first radio, so nLeg
    // 5 checks IDC_FM_LEG_FIRST.
    if (arb)
        CheckRadioButton(IDC_FM_LEG_FIRST, IDC_FM_LEG_FIRST + 2,
                         IDC_FM_LEG_FIRST + (FormerChoices().nLeg <= 2 ? FormerChoices().nLeg : 0));
    if (!picker) {
        // the manager shows only the tree and the list, down to the buttons
        for (int id : {IDC_FM_TREE, IDC_FM_LIST}) {
            CWnd* w = GetDlgItem(id);
            CRect rc;
            w->GetWindowRect(&rc);
            ScreenToClient(&rc);
            // The height is converted from dialog units because MoveWindow takes pixels; the left
            // edge and width stay as they were.
            w->MoveWindow(rc.left, rc.top, rc.Width(), DialogUnitsToPixels(CRect(0, 22, 0, 236)).Height());
        }
        return;
    }
    // the pickers have no menu: tree and list move up into its place
    for (int id : {IDC_FM_TREE, IDC_FM_LIST}) {
        CWnd* w = GetDlgItem(id);
        CRect rc;
        w->GetWindowRect(&rc);
        ScreenToClient(&rc);
        // The span from 4 to 196 units leaves the parameter row at 202 uncovered.
        const CRect top = DialogUnitsToPixels(CRect(0, 4, 0, 196));
        w->MoveWindow(rc.left, top.top, rc.Width(), top.Height());
    }
}

// Manager mode shows every category, and numbers from 9 up are shown in every mode. The compound
// picker shows only 7 among the rest; other pickers hide 7, and hide 5 and 6 unless MODE_ARBITRAGE
// is set. For example, a plain indicator picker hides 5 and shows 9.
bool CFormulaManagerDlg::CategoryShown(int number) const
{
    if (m_byMode == MODE_MANAGER || number >= 9)
        return true;
    if (m_byMode & MODE_COMPOUND)
        return number == 7;
    if (number == 7)
        return false;
    if ((number == 5 || number == 6) && !(m_byMode & MODE_ARBITRAGE))
        return false;
    return true;
}

// Top items carry a category number and sub-items a type code, and either one goes to FillList as
// the category. The first category shown is expanded, selected and listed.
void CFormulaManagerDlg::FillTree()
{
    CTreeCtrl* t = Tree();
    if (!t || !m_pConfig)
        return;
    t->DeleteAllItems();
    HTREEITEM root = 0;
    for (std::size_t i = 0; i < m_pConfig->m_aCategoryNames.size(); ++i) {
        const int number = m_pConfig->m_aCategoryNumbers[i];
        if (!CategoryShown(number))
            continue;
        HTREEITEM item = t->InsertItem(m_pConfig->m_aCategoryNames[i].c_str());
        t->SetItemData(item, static_cast<DWORD_PTR>(number));
        if (!root)
            root = item;
        // the types of a category are listed under it (only the first category has a table of them)
        if (m_pConfig->m_aCategoryCodes[i] == 'T' && i == 0)
            for (std::size_t k = 0; k < m_pConfig->m_aTypeNames.size(); ++k) {
                HTREEITEM sub = t->InsertItem(m_pConfig->m_aTypeNames[k].c_str(), item);
                t->SetItemData(sub, static_cast<DWORD_PTR>(m_pConfig->m_aTypeCodes[k]));
            }
    }
    if (root) {
        t->Expand(root, TVE_EXPAND);
        t->SelectItem(root);
        FillList(static_cast<int>(t->GetItemData(root)));
    }
}

// Returns -1 when no tree item is selected.
int CFormulaManagerDlg::TreeCategory() const
{
    CTreeCtrl* t = Tree();
    HTREEITEM h = t ? t->GetSelectedItem() : 0;
    return h ? static_cast<int>(t->GetItemData(h)) : -1;
}

// Searches top items and their direct children for that value and lists the first match; returns
// false when none carries it.
bool CFormulaManagerDlg::SelectCategory(int category)
{
    CTreeCtrl* t = Tree();
    if (!t)
        return false;
    for (HTREEITEM h = t->GetRootItem(); h; h = t->GetNextSiblingItem(h)) {
        HTREEITEM found = static_cast<int>(t->GetItemData(h)) == category ? h : 0;
        for (HTREEITEM c = t->GetChildItem(h); c && !found; c = t->GetNextSiblingItem(c))
            if (static_cast<int>(t->GetItemData(c)) == category)
                found = c;
        if (found) {
            t->SelectItem(found);
            FillList(category);
            return true;
        }
    }
    return false;
}

// The category is kept so that New, Edit, Delete and Import refill the same list, and the last
// sort column is applied again. Without a store or config the list is empty.
void CFormulaManagerDlg::FillList(int category)
{
    m_nCategory = category;
    m_aRows =
        m_pStore && m_pConfig ? BuildFormulaListRows(*m_pStore, *m_pConfig, category) : std::vector<FORMULALISTROW>{};
    SortFormulaListRows(m_aRows, m_nSortColumn);
    ShowRows();
    // the data source is for the ordinary formulas of an arbitrage chart
    const bool source = (m_byMode & MODE_ARBITRAGE) && category != 5 && category != 6;
    for (int i = 0; i < 4; ++i)
        Show(*this, IDC_FM_SOURCE_PROMPT + i, source);
    // A picker whose list is empty hides the parameter row, so no earlier formula's parameters
    // stay in view.
    if (m_byMode != MODE_MANAGER && m_aRows.empty()) {
        Show(*this, IDC_FM_PARAM_PROMPT, false);
        for (int i = 0; i < 6; ++i) {
            Show(*this, IDC_FM_PARAM_LABEL_FIRST + i, false);
            Show(*this, IDC_FM_PARAM_FIRST + i, false);
        }
    }
}

// Item i is m_aRows[i], and its item data is the row's dwData. The mask keeps nIcon within the
// four entries of kIconText.
void CFormulaManagerDlg::ShowRows()
{
    CListCtrl* l = List();
    if (!l)
        return;
    l->DeleteAllItems();
    for (std::size_t i = 0; i < m_aRows.size(); ++i) {
        const FORMULALISTROW& r = m_aRows[i];
        const int at = l->InsertItem(static_cast<int>(i), kIconText[r.nIcon & 3]);
        l->SetItemText(at, 1, r.strName.c_str());
        l->SetItemText(at, 2, r.strType.c_str());
        l->SetItemText(at, 3, r.strDesc.c_str());
        l->SetItemData(at, r.dwData);
    }
}

// Selects the first row with that name and calls RowSelected directly to update the title and
// parameters; returns false when the name is gone, as after a rename.
bool CFormulaManagerDlg::SelectRow(const std::string& name)
{
    CListCtrl* l = List();
    for (std::size_t i = 0; l && i < m_aRows.size(); ++i)
        if (m_aRows[i].strName == name) {
            l->SetItemState(static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            RowSelected();
            return true;
        }
    return false;
}

// Returns -1 when nothing is selected or the list holds more items than m_aRows.
int CFormulaManagerDlg::SelectedRow() const
{
    CListCtrl* l = List();
    const int i = l ? l->GetNextItem(-1, LVNI_SELECTED) : -1;
    return i >= 0 && i < static_cast<int>(m_aRows.size()) ? i : -1;
}

// m_strSelected is the name the usage-notes button shows. Manager mode stops after the title. A
// special row has no store index, so ShowParams(-1) shows the prompt with no edits.
void CFormulaManagerDlg::RowSelected()
{
    const int i = SelectedRow();
    if (i < 0)
        return;
    const FORMULALISTROW& r = m_aRows[static_cast<std::size_t>(i)];
    m_strSelected = r.strName;
    SetWindowText((m_strTitle + r.strName).c_str());
    if (m_byMode == MODE_MANAGER)
        return;
    ShowParams(r.bSpecial ? -1 : static_cast<int>(r.dwData));
    // A kind-7 row fills the field-name edit with its description as a starting value.
    if (r.byKind == 7 && (m_byMode & MODE_COMPOUND))
        SetDlgItemText(IDC_FM_FIELD, r.strDesc.c_str());
}

// Shows at most six parameters. An fCurrent of FLT_MAX means no current value, so a default of 12
// with fCurrent FLT_MAX shows 12. m_afParam keeps what is shown for OnOK to compare.
void CFormulaManagerDlg::ShowParams(int index)
{
    const CFormulaBlob* b = index >= 0 && m_pStore ? m_pStore->GetFormula(index) : nullptr;
    m_nParamCount = b ? std::min(b->GetParamCount(), 6) : 0;
    Show(*this, IDC_FM_PARAM_PROMPT, true);
    for (int i = 0; i < 6; ++i) {
        const bool used = i < m_nParamCount;
        Show(*this, IDC_FM_PARAM_LABEL_FIRST + i, used);
        Show(*this, IDC_FM_PARAM_FIRST + i, used);
        if (!used)
            continue;
        const FORMULAPARAM& p = b->Header().aParams[i];
        m_afParam[i] = p.fCurrent == FLT_MAX ? p.fDefault : p.fCurrent;
        SetDlgItemText(IDC_FM_PARAM_LABEL_FIRST + i, ParamNameUtf8(p).c_str());
        SetDlgItemText(IDC_FM_PARAM_FIRST + i, FormulaNumberText(m_afParam[i]).c_str());
    }
}

// The sign of m_nSortColumn holds the direction: name clicks give 1, then -1, then 1, and a type
// click after -1 gives 2.
void CFormulaManagerDlg::SortBy(int column)
{
    if (column != 1 && column != 2)
        return;
    // a second click on the same column turns the order round
    m_nSortColumn = m_nSortColumn == column ? -column : column;
    SortFormulaListRows(m_aRows, m_nSortColumn);
    ShowRows();
}

BOOL CFormulaManagerDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    // A change to no selection leaves the list as it was.
    if (wParam == IDC_FM_TREE && hdr->code == TVN_SELCHANGED) {
        const int c = TreeCategory();
        if (c >= 0)
            FillList(c);
        return TRUE;
    }
    if (wParam == IDC_FM_LIST) {
        const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        if (hdr->code == NM_CLICK || hdr->code == LVN_ITEMCHANGED) {
            RowSelected();
            return TRUE;
        }
        // In pickers a double click picks and closes through OnOK, which stays open when a
        // Tick-only formula is refused.
        if (hdr->code == NM_DBLCLK) {
            RowSelected();
            if (m_byMode == MODE_MANAGER)
                EditFormula();
            else
                OnOK();
            return TRUE;
        }
        if (hdr->code == LVN_COLUMNCLICK) {
            // The column comes from the NMITEMACTIVATE cast above, read only for this
            // notification.
            SortBy(nm->iSubItem);
            return TRUE;
        }
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CFormulaManagerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    using Command = void (CFormulaManagerDlg::*)();
    // Only BN_CLICKED from these five buttons is dispatched; other commands, IDOK and IDCANCEL
    // among them, fall through to CDialog.
    static const std::pair<UINT, Command> kCommands[] = {
        {ID_FM_NEW, &CFormulaManagerDlg::NewFormula},        {ID_FM_EDIT, &CFormulaManagerDlg::EditFormula},
        {ID_FM_DELETE, &CFormulaManagerDlg::DeleteFormula},  {ID_FM_PASSWORD, &CFormulaManagerDlg::SetPassword},
        {ID_FM_IMPORT, &CFormulaManagerDlg::ImportFormulas},
    };
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED)
        for (const auto& [cmd, fn] : kCommands)
            if (cmd == id) {
                (this->*fn)();
                return TRUE;
            }
    if (id == static_cast<UINT>(IDC_FM_NOTES) && HIWORD(wParam) == BN_CLICKED) {
        // Does nothing until a row has been selected.
        if (!m_strSelected.empty())
            ShowUsageNotes(*this, m_pStore, m_strSelected);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The unlocked state lives in the shared password object, so one successful check serves later
// calls on it, and with no password set everything counts as unlocked. A cancelled or wrong entry
// returns false.
bool CFormulaManagerDlg::Unlock()
{
    CFormerPassword& pwd = Password(Services().Paths());
    if (pwd.m_bUnlocked)
        return true;
    if (!pwd.IsSet()) {
        pwd.m_bUnlocked = true;
        return true;
    }
    CPasswordDlg dlg("指标公式管理密码验证", nullptr, 1, this,
                     [&pwd](const std::string& typed) { return pwd.Verify(typed); });
    if (dlg.DoModal() == IDOK && dlg.m_bResult)
        pwd.m_bUnlocked = true;
    return pwd.m_bUnlocked;
}

// Special rows and entries without a blob or locked are refused outright; protected ones also need
// Unlock.
void CFormulaManagerDlg::EditFormula()
{
    const int row = SelectedRow();
    if (row < 0 || !m_pStore)
        return;
    const FORMULALISTROW& r = m_aRows[static_cast<std::size_t>(row)];
    const int index = static_cast<int>(r.dwData);
    if (r.bSpecial || (m_pStore->GetEntry(index).byAttr & (kFormerNoBlob | kFormerLocked))) {
        AfxMessageBox(kNoPermission);
        return;
    }
    if ((m_pStore->GetEntry(index).byAttr & kFormerProtected) && !Unlock()) {
        AfxMessageBox(kNoPermission);
        return;
    }
    // The name is copied because FillList below replaces m_aRows, which r points into.
    const std::string name = r.strName;
    CFormulaEditDlg dlg(m_pStore, m_pConfig, -1, index, this);
    dlg.DoModal();
    FillList(m_nCategory);
    // The edit dialog's index is tried first, since a save may move the entry; otherwise the old
    // name is reselected.
    SelectRow(dlg.m_nIndex >= 0 && dlg.m_nIndex < m_pStore->GetCount() ? m_pStore->GetName(dlg.m_nIndex) : name);
}

void CFormulaManagerDlg::NewFormula()
{
    if (!m_pStore)
        return;
    // The tree's current category becomes the new formula's kind.
    CFormulaEditDlg dlg(m_pStore, m_pConfig, m_nCategory, -1, this);
    const bool saved = dlg.DoModal() == IDOK;
    FillList(m_nCategory);
    if (saved && dlg.m_nIndex >= 0 && dlg.m_nIndex < m_pStore->GetCount())
        SelectRow(m_pStore->GetName(dlg.m_nIndex));
}

void CFormulaManagerDlg::DeleteFormula()
{
    const int row = SelectedRow();
    if (row < 0 || !m_pStore)
        return;
    const FORMULALISTROW& r = m_aRows[static_cast<std::size_t>(row)];
    const int index = static_cast<int>(r.dwData);
    // built-in formulas stay; so do those nobody may edit
    if (r.bSpecial || index < m_pStore->GetBuiltinCount() ||
        (m_pStore->GetEntry(index).byAttr & (kFormerNoBlob | kFormerLocked)) ||
        ((m_pStore->GetEntry(index).byAttr & kFormerProtected) && !Unlock())) {
        AfxMessageBox(kNoPermission);
        return;
    }
    if (AfxMessageBox(("确实要删除指标公式 " + r.strName + " 吗?").c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!m_pStore->DeleteFormula(index))
        AfxMessageBox("指标公式删除失败!");
    // The list is refilled even after a failed delete.
    FillList(m_nCategory);
}

void CFormulaManagerDlg::SetPassword()
{
    CFormerPassword& pwd = Password(Services().Paths());
    std::string typed;
    // Mode 0 writes the new password into typed and the old one into m_strOld. With no password
    // set, the new one is stored without any check.
    CPasswordDlg dlg("指标公式管理密码设置", &typed, 0, this);
    const bool ok = dlg.DoModal() == IDOK && dlg.m_bResult;
    // whoever changes the password must know the present one: the old password typed beside the new
    if (ok && pwd.IsSet() && !pwd.Verify(dlg.m_strOld))
        AfxMessageBox("密码不正确!");
    else if (ok && !pwd.Set(typed))
        AfxMessageBox("指标公式管理密码未能保存!");
    // Writing through a volatile pointer keeps the clearing of the typed password from being
    // dropped as dead stores.
    volatile char* p = typed.data();
    for (std::size_t i = 0; i < typed.size(); ++i)
        p[i] = 0;
}

void CFormulaManagerDlg::ImportFormulas()
{
    if (!m_pStore)
        return;
    CFileDialog dlg(TRUE, "scr", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "Text file(*.txt)|*.txt||", this);
    dlg.m_strInitialDir = Services().Paths().strHomeDir;
    if (dlg.DoModal() != IDOK || dlg.GetPathName().IsEmpty())
        return;
    FORMULAIMPORTRESULT result;
    // Collects the compiler's messages for blocks that fail to compile during import.
    CFormulaCompileOwner owner;
    // When the import itself reports failure, no messages are shown and the list is left
    // unchanged.
    if (!ImportFormulaFile(*m_pStore, dlg.GetPathName().str(), result, &owner))
        return;
    for (const std::string& m : result.aMessages) {
        // the compiler's words say why a block could not be saved
        if (m == "Translate Error!" && !owner.m_strResult.empty())
            AfxMessageBox((m + "\r\n" + owner.m_strResult).c_str());
        else
            AfxMessageBox(m.c_str());
    }
    FillList(m_nCategory);
}

void CFormulaManagerDlg::OnOK()
{
    if (m_byMode == MODE_MANAGER) {
        EndDialog(IDOK);
        return;
    }
    // Results are cleared first, so OK with no row selected returns an empty name, which
    // PickCompoundField treats as no pick.
    m_strResult.clear();
    m_pResultEntry = nullptr;
    const int row = SelectedRow();
    if (row >= 0) {
        const FORMULALISTROW& r = m_aRows[static_cast<std::size_t>(row)];
        if (r.byKind == kTickKind && !(m_byMode & MODE_TICK)) {
            AfxMessageBox(kTickOnly);
            return;
        }
        m_strResult = r.strName;
        if (!r.bSpecial && m_pStore) {
            const int index = static_cast<int>(r.dwData);
            m_pResultEntry = &m_pStore->GetEntry(index);
            const CFormulaBlob* b = m_pStore->GetFormula(index);
            if (b && !(m_pResultEntry->byAttr & kFormerNoBlob)) {
                FORMULAHEADER h;
                // The header is copied from the start of the blob and edited there, so only the
                // parameter values change.
                std::memcpy(&h, b->Data(), sizeof h);
                bool changed = false;
                for (int i = 0; i < m_nParamCount; ++i) {
                    float v = m_afParam[i];
                    // An edit that cannot be parsed keeps the value shown before.
                    if (ParseFormulaFieldNumber(GetDlgItemText(IDC_FM_PARAM_FIRST + i).str(), v))
                        m_afParam[i] = v;
                    // Compares bit patterns rather than with ==. When the stored value is FLT_MAX
                    // and the edit shows the default 12, the bits differ, so 12 is written as the
                    // current value.
                    if (std::memcmp(&h.aParams[i].fCurrent, &m_afParam[i], sizeof(float)) != 0) {
                        h.aParams[i].fCurrent = m_afParam[i];
                        changed = true;
                    }
                }
                // The name is broadcast only after a successful write and when a broadcaster is
                // set.
                if (changed && m_pStore->WriteFormulaParams(index, h) && m_pStore->m_fnBroadcast)
                    m_pStore->m_fnBroadcast(r.strName);
            }
        }
        // The last checked radio's index becomes nLeg, which Layout checks next time.
        if (m_byMode & MODE_ARBITRAGE)
            for (BYTE i = 0; i < 3; ++i)
                if (IsDlgButtonChecked(IDC_FM_LEG_FIRST + i))
                    FormerChoices().nLeg = i;
        // The raw text is kept; PickCompoundField checks the decimals.
        if (m_byMode & MODE_COMPOUND) {
            m_strDecimals = GetDlgItemText(IDC_FM_DECIMALS).str();
            m_strFieldName = GetDlgItemText(IDC_FM_FIELD).str();
        }
    }
    EndDialog(IDOK);
}

// Returns false on cancel or an empty pick. A missing frame gives a null store and config, and so
// an empty list.
bool PickCompoundField(CWnd* parent, std::string& formula, std::string& field, int& decimals,
                       std::vector<float>& params)
{
    IFrameServices* f = CServicesOfWindow(parent).Services().Frame();
    CFormulaStore* store = f ? f->Formulas() : nullptr;
    CFormulaManagerDlg dlg(store, f ? f->FormulaConfig() : nullptr, CFormulaManagerDlg::MODE_COMPOUND, parent);
    if (dlg.DoModal() != IDOK || dlg.m_strResult.empty())
        return false;
    formula = dlg.m_strResult;
    // the output shown: the field name given, else the formula's own name
    field = dlg.m_strFieldName.empty() ? dlg.m_strResult : dlg.m_strFieldName;
    char* end = nullptr;
    const long d = std::strtol(dlg.m_strDecimals.c_str(), &end, 10);
    // "3" gives 3, while "", "12", "3a" and "-1" all give 255.
    decimals = dlg.m_strDecimals.empty() || *end || d < 0 || d > 9 ? 255 : static_cast<int>(d);
    // Gives as many parameters as were shown, at most six.
    params.assign(dlg.m_afParam, dlg.m_afParam + dlg.m_nParamCount);
    return true;
}

bool EditCompoundFieldParams(CWnd* parent, const std::string& formula, std::vector<float>& params)
{
    IFrameServices* f = CServicesOfWindow(parent).Services().Frame();
    CFormulaStore* store = f ? f->Formulas() : nullptr;
    // 0xFFFF marks no store or no formula of that name, and the call then returns false.
    const WORD index = store ? store->FindFormulaByName(formula) : WORD{0xFFFF};
    if (index == 0xFFFF || !store->GetFormula(index))
        return false;
    // Up to six stored values fill the array, and the rest start at 0.
    float values[6] = {};
    for (std::size_t i = 0; i < params.size() && i < 6; ++i)
        values[i] = params[i];
    CIndicatorParamDlg dlg(store, index, values, nullptr, 0, nullptr, {}, parent);
    if (dlg.DoModal() != IDOK)
        return false;
    // The caller's params become the dialog's values only on OK.
    params.assign(dlg.m_afValue, dlg.m_afValue + dlg.m_nParamCount);
    return true;
}

// Opens the manager modally; its result is not read.
void OpenFormulaManager(CWnd* parent)
{
    IFrameServices* f = CServicesOfWindow(parent).Services().Frame();
    CFormulaManagerDlg dlg(f ? f->Formulas() : nullptr, f ? f->FormulaConfig() : nullptr,
                           CFormulaManagerDlg::MODE_MANAGER, parent);
    dlg.DoModal();
}
