/*
 * Provides three dialogs whose templates are registered together by the first dialog constructed:
 * a block name, a name for saving a header set, and the editor for a header set's columns. The
 * editor keeps the set's columns in a list box, with each item's data holding the catalogue index.
 * m_aEntries keeps width and alignment at the same positions, so every add, remove and move
 * changes both. m_bChanged tracks unsaved edits and enables the Save button. Saving passes only
 * the column indices from the list box to HeaderSets().Store. Set changes, new sets, deletions and
 * OK each ask first whether pending edits should be saved.
 */
#include "quotes/ReportDialogs.h"

#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "quotes/core/Blocks.h"
#include "market/ColumnDefs.h"
#include "platform/core/Message.h"
#include "quotes/ReportPageView.h"
#include "pages/core/ProgramPaths.h"
#include "quotes/core/HeaderSets.h"

#include <algorithm>
#include <cstdlib>

namespace {

void RegisterTemplates()
{
    // All three templates are registered together, so finding the first one means none needs
    // registering.
    if (FindDialogTemplate(IDD_BLOCK_NAME))
        return;
    RegisterDialogTemplate(IDD_BLOCK_NAME,
                           DialogTemplate{"板块名称",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          70,
                                          {{0xFFFF, "static", "板块名称(最多8个字):", 0, 10, 10, 180, 12},
                                           {IDC_BLOCK_NAME, "edit", "", WS_TABSTOP | WS_BORDER, 10, 26, 180, 14},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 40, 48, 50, 14},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 110, 48, 50, 14}}});
    RegisterDialogTemplate(IDD_HEADER_SAVE,
                           DialogTemplate{"抬头另存为",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          70,
                                          {{0xFFFF, "static", "新抬头名称:", 0, 10, 10, 180, 12},
                                           {IDC_HEADER_NAME, "edit", "", WS_TABSTOP | WS_BORDER, 10, 26, 180, 14},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 40, 48, 50, 14},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 110, 48, 50, 14}}});
    RegisterDialogTemplate(
        IDD_TITLE_FIELD,
        DialogTemplate{
            "抬头字段设置",
            WS_POPUP | WS_CAPTION | WS_SYSMENU,
            330,
            232,
            {{0xFFFF, "static", "全部字段", 0, 10, 6, 100, 10},
             {IDC_ALL_COLUMNS, "list", "", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL | LBS_EXTENDEDSEL, 10, 18, 110, 170},
             {IDC_COLUMN_ADD, "button", "  选中->", WS_TABSTOP, 126, 40, 60, 14},
             {IDC_COLUMN_REMOVE, "button", "<-移出  ", WS_TABSTOP, 126, 60, 60, 14},
             {IDC_COLUMN_UP, "button", "前移", WS_TABSTOP, 126, 90, 60, 14},
             {IDC_COLUMN_DOWN, "button", "后移", WS_TABSTOP, 126, 110, 60, 14},
             {IDC_HEADER_SETS, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST, 192, 4, 128, 14},
             {IDC_SET_COLUMNS, "list", "", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 192, 22, 128, 166},
             {0xFFFF, "static", "左   中   右", 0, 128, 134, 60, 10},
             {IDC_ALIGN_LEFT, "radio", "", WS_TABSTOP | WS_GROUP, 128, 146, 14, 12},
             {IDC_ALIGN_LEFT + 1, "radio", "", 0, 148, 146, 14, 12},
             {IDC_ALIGN_LEFT + 2, "radio", "", 0, 168, 146, 14, 12},
             {0xFFFF, "static", "宽度:", 0, 126, 166, 24, 10},
             {IDC_COLUMN_WIDTH, "edit", "", WS_TABSTOP | WS_BORDER | ES_NUMBER, 150, 164, 36, 14},
             {IDC_NEW_SET_NAME, "edit", "", WS_TABSTOP | WS_BORDER, 10, 194, 70, 14},
             {IDC_NEW_SET, "button", "增加新抬头", WS_TABSTOP, 84, 194, 56, 14},
             {IDC_DELETE_SET, "button", "删除抬头", WS_TABSTOP, 144, 194, 50, 14},
             {IDC_SAVE_SET, "button", "保存设定", WS_TABSTOP, 198, 194, 50, 14},
             {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 10, 214, 60, 14},
             {IDCANCEL, "button", "取 消", WS_TABSTOP, 260, 214, 60, 14}}});
}

// Copies the text into a std::string unchanged.
std::string Trimmed(const CString& s) { return s.c_str(); }

} // namespace

CBlockNameDlg::CBlockNameDlg(const std::string& initial, CWnd* pParent)
    : CDialog(IDD_BLOCK_NAME, pParent), m_strName(initial)
{
    RegisterTemplates();
}

BOOL CBlockNameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_BLOCK_NAME, m_strName.c_str());
    return TRUE;
}

void CBlockNameDlg::OnOK()
{
    // An invalid name shows its reason and keeps the dialog open; only a valid name replaces
    // m_strName.
    const std::string name = Trimmed(GetDlgItemText(IDC_BLOCK_NAME));
    std::string why;
    if (!IsValidBlockName(name, &why)) {
        AfxMessageBox(why.c_str());
        return; // stays open
    }
    m_strName = name;
    CDialog::OnOK();
}

// Cancel or an empty name returns false. The block is then created in the attribute config, and a
// negative id shows the reason. An empty block file is written last; a write failure is reported,
// but the block exists, so the result is still true.
bool NewBlankUserBlock(CWnd* pParent)
{
    CBlockNameDlg dlg("", pParent);
    if (dlg.DoModal() != IDOK || dlg.m_strName.empty())
        return false;
    std::string why;
    const int id =
        CreateUserBlock(dlg.m_strName, CServicesOfWindow(pParent).Services().Paths().strBlkAttrCfg.c_str(), &why);
    if (id < 0) {
        AfxMessageBox(why.c_str());
        return false;
    }
    const CPageServices& services = CServicesOfWindow(pParent).Services();
    const std::string path = BlockFilePath(services.Paths().strHomeDir.c_str(), id);
    if (!WriteBlockFile(services.Securities(), path, {}))
        ShowSaveFailure("板块文件写入失败!", path);
    return true;
}

CHeaderSaveDlg::CHeaderSaveDlg(CWnd* pParent) : CDialog(IDD_HEADER_SAVE, pParent) { RegisterTemplates(); }

BOOL CHeaderSaveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The edit takes at most 8 characters.
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_HEADER_NAME)))
        e->LimitText(8);
    return TRUE;
}

void CHeaderSaveDlg::OnOK()
{
    // An empty name returns silently with the dialog left open; a duplicate name is refused next.
    const std::string name = Trimmed(GetDlgItemText(IDC_HEADER_NAME));
    if (name.empty())
        return;
    if (HeaderSets().Find(name) >= 0) {
        AfxMessageBox("输入的抬头名与已有抬头名相同，请重新输入！");
        return;
    }
    std::string why;
    if (!IsValidBlockName(name, &why)) { // the same rules keep the settings file readable
        AfxMessageBox(why.c_str());
        return;
    }
    m_strName = name;
    CDialog::OnOK();
}

CTitleFieldDlg::CTitleFieldDlg(const CPageServices& services, int set, CWnd* pParent)
    : CDialog(IDD_TITLE_FIELD, pParent), CServicesOfWindow(services), m_nSet(set)
{
    RegisterTemplates();
}

namespace {

CListBox* List(const CWnd& w, int id) { return dynamic_cast<CListBox*>(w.GetDlgItem(id)); }
CComboBox* Combo(const CWnd& w) { return dynamic_cast<CComboBox*>(w.GetDlgItem(IDC_HEADER_SETS)); }
void Enable(const CWnd& w, int id, bool on)
{
    if (CWnd* c = w.GetDlgItem(id))
        c->EnableWindow(on);
}
int Columns(const ColumnDefList& defs) { return static_cast<int>(defs.aDefs.size()); }
std::string ColumnName(const ColumnDefList& defs, int n)
{
    // Indices outside the catalogue give an empty header.
    return n >= 0 && n < Columns(defs) ? defs.aDefs[static_cast<std::size_t>(n)].strHeader : "";
}

} // namespace

void CTitleFieldDlg::Changed(bool on)
{
    // Keeps the Save button enabled exactly while m_bChanged is set.
    m_bChanged = on;
    Enable(*this, IDC_SAVE_SET, on);
}

BOOL CTitleFieldDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CListBox* all = List(*this, IDC_ALL_COLUMNS)) {
        all->ResetContent();
        // Column 40 is left out; each item's data keeps its catalogue index, which AddSelected
        // reads back.
        for (int n = 0; n < Columns(Services().Columns()); ++n) {
            if (n == 40)
                continue; // the name column always leads
            const int i = all->AddString(ColumnName(Services().Columns(), n).c_str());
            all->SetItemData(i, static_cast<DWORD_PTR>(n));
        }
    }
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_NEW_SET_NAME)))
        e->LimitText(8);
    if (CComboBox* c = Combo(*this)) {
        c->ResetContent();
        for (int i = 0; i < HeaderSets().Count(); ++i)
            c->AddString(HeaderSets().At(i)->strName.c_str());
    }
    // An out-of-range set index falls back to set 0.
    if (m_nSet < 0 || m_nSet >= HeaderSets().Count())
        m_nSet = 0;
    if (CComboBox* c = Combo(*this))
        c->SetCurSel(m_nSet);
    LoadSet(m_nSet);
    Changed(false);
    // Delete is enabled while any header set exists.
    Enable(*this, IDC_DELETE_SET, HeaderSets().Count() > 0);
    return TRUE;
}

void CTitleFieldDlg::LoadSet(int set)
{
    CListBox* l = List(*this, IDC_SET_COLUMNS);
    if (!l)
        return;
    l->ResetContent();
    m_nSet = set;
    m_aEntries.clear();
    // m_nEditing is cleared before SelectEntry runs, so the width box is not written into the new
    // entries.
    m_nEditing = -1;
    if (const HeaderSet* h = HeaderSets().At(set))
        for (int n : ParseHeaderSet(h->strValue, Columns(Services().Columns()))) {
            const int i = l->AddString(ColumnName(Services().Columns(), n).c_str());
            l->SetItemData(i, static_cast<DWORD_PTR>(n));
            // the quote table draws every column but the name right-aligned, as wide as it needs
            m_aEntries.push_back({static_cast<DWORD>(n), 0, 2});
        }
    if (l->GetCount() > 0)
        l->SetCurSel(0);
    SelectEntry(l->GetCount() > 0 ? 0 : -1);
}

void CTitleFieldDlg::SelectEntry(int i)
{
    // The width typed for the previous entry is stored first, so switching entries keeps it.
    // Editing entry 1 with "80" typed, then choosing entry 3, sets entry 1's width to 80 and shows
    // entry 3's. Text strtoul cannot read gives 0.
    if (m_nEditing >= 0 && m_nEditing < static_cast<int>(m_aEntries.size()))
        m_aEntries[static_cast<std::size_t>(m_nEditing)].dwWidth =
            static_cast<DWORD>(std::strtoul(GetDlgItemText(IDC_COLUMN_WIDTH).c_str(), nullptr, 10));
    // An index outside m_aEntries clears the width box and every radio.
    m_nEditing = i >= 0 && i < static_cast<int>(m_aEntries.size()) ? i : -1;
    const Entry* e = m_nEditing >= 0 ? &m_aEntries[static_cast<std::size_t>(m_nEditing)] : nullptr;
    SetDlgItemText(IDC_COLUMN_WIDTH, e ? std::to_string(e->dwWidth).c_str() : "");
    for (int k = 0; k < 3; ++k)
        if (auto* b = dynamic_cast<CButton*>(GetDlgItem(IDC_ALIGN_LEFT + k)))
            b->SetCheck(e && e->wAlign == k ? 1 : 0);
}

void CTitleFieldDlg::SetAlignment(WORD align)
{
    CListBox* l = List(*this, IDC_SET_COLUMNS);
    const int i = l ? l->GetCurSel() : -1;
    // Applies to whichever entry is selected in the set list.
    if (i >= 0 && i < static_cast<int>(m_aEntries.size()))
        m_aEntries[static_cast<std::size_t>(i)].wAlign = align;
}

std::vector<int> CTitleFieldDlg::SetColumns() const
{
    std::vector<int> v;
    if (CListBox* l = List(*this, IDC_SET_COLUMNS))
        for (int i = 0; i < l->GetCount(); ++i)
            v.push_back(static_cast<int>(l->GetItemData(i)));
    return v;
}

void CTitleFieldDlg::AddSelected()
{
    CListBox* all = List(*this, IDC_ALL_COLUMNS);
    CListBox* l = List(*this, IDC_SET_COLUMNS);
    if (!all || !l)
        return;
    // Holds the list indices of every selected catalogue column.
    std::vector<int> picked(static_cast<std::size_t>(std::max(all->GetSelCount(), 0)));
    if (!picked.empty())
        all->GetSelItems(static_cast<int>(picked.size()), picked.data());
    const std::vector<int> have = SetColumns();
    for (int i : picked) {
        const int n = static_cast<int>(all->GetItemData(i));
        if (std::find(have.begin(), have.end(), n) != have.end())
            break; // adding stops at a column the set holds
        // The set list holds at most 64 columns.
        if (l->GetCount() >= 64) {
            AfxMessageBox("设置抬头增加字段出错");
            break;
        }
        const int at = l->AddString(ColumnName(Services().Columns(), n).c_str());
        l->SetItemData(at, static_cast<DWORD_PTR>(n));
        // Each added column gets width 0 and alignment 2, as LoadSet gives.
        m_aEntries.push_back({static_cast<DWORD>(n), 0, 2});
        Changed(true);
    }
}

void CTitleFieldDlg::RemoveSelected()
{
    CListBox* l = List(*this, IDC_SET_COLUMNS);
    const int i = l ? l->GetCurSel() : -1;
    if (i < 0)
        return;
    l->DeleteString(static_cast<UINT>(i));
    if (i < static_cast<int>(m_aEntries.size()))
        m_aEntries.erase(m_aEntries.begin() + i);
    m_nEditing = -1; // the edited entry went or moved up
    // After the last row is removed the selection moves up one; an empty list gives -1 and clears
    // the editor.
    l->SetCurSel(std::min(i, l->GetCount() - 1));
    SelectEntry(l->GetCurSel());
    Changed(true);
}

void CTitleFieldDlg::MoveSelected(int by)
{
    CListBox* l = List(*this, IDC_SET_COLUMNS);
    const int i = l ? l->GetCurSel() : -1;
    const int j = i + by;
    // i is -1 when the list is missing, so the check returns before l is used.
    if (i < 0 || j < 0 || j >= l->GetCount())
        return;
    const CString text = l->GetText(i);
    const DWORD_PTR data = l->GetItemData(i);
    l->DeleteString(static_cast<UINT>(i));
    l->InsertString(j, text.c_str());
    l->SetItemData(j, data);
    SelectEntry(i); // the width being edited goes with its entry
    if (j < static_cast<int>(m_aEntries.size()) && i < static_cast<int>(m_aEntries.size()))
        std::swap(m_aEntries[static_cast<std::size_t>(i)], m_aEntries[static_cast<std::size_t>(j)]);
    // Cleared so the next SelectEntry reads the width box instead of writing it into the swapped
    // entry.
    m_nEditing = -1;
    l->SetCurSel(j);
    SelectEntry(j);
    Changed(true);
}

// On failure m_bChanged stays set and Save stays enabled.
bool CTitleFieldDlg::SaveShown()
{
    if (!HeaderSets().Store(m_nSet, SetColumns()))
        return false;
    Changed(false);
    return true;
}

void CTitleFieldDlg::ChooseSet(int set)
{
    if (set == m_nSet)
        return;
    if (m_bChanged && AfxMessageBox("原抬头设定已经改变。\n保存吗?", MB_YESNO) == IDYES)
        SaveShown();
    LoadSet(set);
    Changed(false);
}

void CTitleFieldDlg::AddNewSet()
{
    const std::string name = GetDlgItemText(IDC_NEW_SET_NAME).c_str();
    if (name.empty())
        return;
    if (m_bChanged) {
        const int a = AfxMessageBox("原抬头设定已经改变。\n保存吗?", MB_YESNOCANCEL);
        // Cancel leaves the current set and its edits as they are.
        if (a == IDCANCEL)
            return;
        if (a == IDYES)
            SaveShown();
    }
    if (HeaderSets().Find(name) >= 0) {
        AfxMessageBox("本名字已存在，\n请换一个抬头名。");
        // A duplicate name clears the name box.
        SetDlgItemText(IDC_NEW_SET_NAME, "");
        return;
    }
    std::string why;
    if (!IsValidBlockName(name, &why)) {
        AfxMessageBox(why.c_str());
        return;
    }
    if (AfxMessageBox("要添加新抬头吗?", MB_OKCANCEL) != IDOK)
        return;
    // The new set starts with no columns; a negative index means it was not added.
    const int set = HeaderSets().SaveAs(name, {});
    if (set < 0)
        return;
    if (CComboBox* c = Combo(*this)) {
        c->AddString(name.c_str());
        // The combo item is selected by the set's index, so the combo's order must match the
        // sets'.
        c->SetCurSel(set);
    }
    LoadSet(set);
    Changed(false);
    Enable(*this, IDC_DELETE_SET, true);
}

void CTitleFieldDlg::DeleteShown()
{
    const HeaderSet* h = HeaderSets().At(m_nSet);
    if (!h)
        return;
    // Sets below SYSTEM_HEADER_SETS cannot be deleted.
    if (m_nSet < SYSTEM_HEADER_SETS) {
        AfxMessageBox("用户不能修改系统抬头,请另存抬头。");
        return;
    }
    if (AfxMessageBox((h->strName + "将被删除!").c_str(), MB_YESNO) != IDYES)
        return;
    const int gone = m_nSet;
    if (!HeaderSets().Remove(gone))
        return;
    // Report pages are told the removed index; the combo item at that index goes, and set 0 is
    // shown with no save prompt.
    CReportPageView::HeaderSetRemoved(gone);
    if (CComboBox* c = Combo(*this)) {
        c->DeleteString(static_cast<UINT>(gone));
        c->SetCurSel(0);
    }
    LoadSet(0);
    Changed(false);
}

BOOL CTitleFieldDlg::OnCommand(WPARAM wParam, LPARAM)
{
    // The low word holds the control id and the high word the notification code.
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
    case IDC_COLUMN_ADD:
        AddSelected();
        return TRUE;
    case IDC_COLUMN_REMOVE:
        RemoveSelected();
        return TRUE;
    case IDC_ALL_COLUMNS:
        if (code == LBN_DBLCLK)
            AddSelected();
        // Returns TRUE only for the notifications a control handles; any other code goes back
        // unhandled.
        return code == LBN_DBLCLK;
    case IDC_SET_COLUMNS:
        if (code == LBN_DBLCLK)
            RemoveSelected();
        else if (code == LBN_SELCHANGE)
            if (CListBox* l = List(*this, IDC_SET_COLUMNS))
                SelectEntry(l->GetCurSel());
        return code == LBN_DBLCLK || code == LBN_SELCHANGE;
    case IDC_ALIGN_LEFT:
    case IDC_ALIGN_LEFT + 1:
    case IDC_ALIGN_LEFT + 2:
        if (code == BN_CLICKED)
            SetAlignment(static_cast<WORD>(id - IDC_ALIGN_LEFT));
        return code == BN_CLICKED;
    case IDC_COLUMN_UP:
        MoveSelected(-1);
        return TRUE;
    case IDC_COLUMN_DOWN:
        MoveSelected(1);
        return TRUE;
    case IDC_SAVE_SET:
        SaveShown();
        return TRUE;
    case IDC_NEW_SET:
        AddNewSet();
        return TRUE;
    case IDC_DELETE_SET:
        DeleteShown();
        return TRUE;
    case IDC_HEADER_SETS:
        if (code == CBN_SELCHANGE)
            if (CComboBox* c = Combo(*this))
                ChooseSet(c->GetCurSel());
        return code == CBN_SELCHANGE;
    default:
        return FALSE;
    }
}

void CTitleFieldDlg::OnOK()
{
    SelectEntry(m_nEditing); // the width being edited is kept
    // The dialog closes whether or not the edits are saved.
    if (m_bChanged && AfxMessageBox("原抬头设定已经改变。\n保存吗？", MB_YESNO) == IDYES)
        SaveShown();
    CDialog::OnOK();
}
