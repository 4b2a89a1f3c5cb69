/*
 * Builds a modal dialog that lists the configured functions, filtered by a type chosen in a second
 * list, and shows the explanation of the selected function. OnInitDialog fills the type list,
 * reads the explanation text once into m_strText, then calls FillFunctions(0). FillFunctions
 * rebuilds the function list for a type and calls ShowExplain. ShowExplain looks up the selected
 * row's function id, kept as that row's item data, in the text. OnOK stores the selected id in
 * m_wResult, or 0xFFFF when no row is selected.
 */
#include "formula/ui/InsertFuncDlg.h"

#include "formula/FunctionExplain.h"
#include "platform/ui/Controls.h"

namespace {
void RegisterTemplate()
{
    // The template is registered once per id, and later dialogs reuse it.
    if (FindDialogTemplate(IDD_INSERT_FUNC))
        return;
    RegisterDialogTemplate(
        IDD_INSERT_FUNC,
        DialogTemplate{"插入函数",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       330,
                       220,
                       {{0xFFFF, "static", "函数类型", 0, 6, 6, 80, 10},
                        {IDC_IF_TYPES, "list", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 6, 18, 80, 120},
                        {0xFFFF, "static", "函数名称", 0, 92, 6, 150, 10},
                        {IDC_IF_FUNCS, "list", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 92, 18, 232, 120},
                        {IDC_IF_EXPLAIN, "edit", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL, 6, 144, 318, 50},
                        {IDOK, "defbutton", "确定", WS_TABSTOP, 206, 200, 56, 14},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 268, 200, 56, 14}}});
}

// the list row of a catalogue entry: its name in a 16-character field, then what it does
std::string RowText(const FORMULACATALOGENTRY& f)
{
    std::string name = f.strName;
    // Shorter names are padded so that descriptions start in one column in the fixed-pitch list
    // font; for example, "ABS" gets 13 spaces. A name of 16 or more characters is kept whole and
    // pushes its description to the right.
    if (name.size() < 16)
        name.append(16 - name.size(), ' ');
    return name + " " + f.strText;
}
} // namespace

CInsertFuncDlg::CInsertFuncDlg(const CFormerConfig* config, const std::string& explainPath, CWnd* parent)
    : CDialog(IDD_INSERT_FUNC, parent), m_pConfig(config), m_strPath(explainPath)
{
    RegisterTemplate();
}

BOOL CInsertFuncDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* types = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_TYPES));
    auto* funcs = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_FUNCS));
    if (!types || !funcs)
        return TRUE;
    // Row 0 means all types and carries data 0, which FillFunctions treats as no filter.
    types->AddString("全部");
    types->SetItemData(0, 0);
    if (m_pConfig)
        for (std::size_t i = 0; i < m_pConfig->m_aFunTypes.size(); ++i) {
            const int at = types->AddString(m_pConfig->m_aFunTypes[i].c_str());
            // Each configured type carries data i+1, so the first configured type is 1;
            // FillFunctions compares this value with an entry's byType.
            types->SetItemData(at, i + 1);
        }
    types->SetCurSel(0);
    // If the font cannot be created, the list keeps its default font and the columns may not line
    // up.
    if (m_fontList.CreatePointFont(100, "Courier New"))
        funcs->SetFont(&m_fontList);
    // The text is read before FillFunctions(0) so that ShowExplain has it for the first selected
    // row.
    m_strText = ReadFunctionExplainFile(m_strPath);
    FillFunctions(0);
    return TRUE;
}

void CInsertFuncDlg::FillFunctions(int type)
{
    auto* funcs = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_FUNCS));
    // m_nType starts at -1, so the first FillFunctions(0) fills the list; picking the type already
    // shown again does nothing.
    if (!funcs || type == m_nType)
        return;
    m_nType = type;
    funcs->ResetContent();
    if (m_pConfig)
        for (const FORMULACATALOGENTRY& f : m_pConfig->m_aFunctions) {
            // Type 0 lists every entry; any other type lists only entries whose byType equals it.
            if (type != 0 && f.byType != type)
                continue;
            const int at = funcs->AddString(RowText(f).c_str());
            // The row's data is the function id, which ShowExplain, SelectFunction and OnOK read
            // back.
            funcs->SetItemData(at, f.wId);
        }
    if (funcs->GetCount() > 0)
        funcs->SetCurSel(0);
    ShowExplain();
}

void CInsertFuncDlg::ShowExplain()
{
    auto* funcs = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_FUNCS));
    // With no list or no selection (-1), the explanation box is cleared.
    const int sel = funcs ? funcs->GetCurSel() : -1;
    const std::string text =
        sel < 0 ? std::string() : FindFunctionExplain(m_strText, static_cast<WORD>(funcs->GetItemData(sel)));
    SetDlgItemText(IDC_IF_EXPLAIN, text.c_str());
}

bool CInsertFuncDlg::SelectFunction(WORD id)
{
    auto* funcs = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_FUNCS));
    // This is a linear search over the rows of the current type only, so an id that the shown type
    // filters out reports false.
    for (int i = 0; funcs && i < funcs->GetCount(); ++i)
        if (funcs->GetItemData(i) == id) {
            funcs->SetCurSel(i);
            ShowExplain();
            return true;
        }
    return false;
}

BOOL CInsertFuncDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_IF_TYPES && code == LBN_SELCHANGE) {
        auto* types = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_TYPES));
        const int sel = types ? types->GetCurSel() : -1;
        if (sel >= 0)
            FillFunctions(static_cast<int>(types->GetItemData(sel)));
        return TRUE;
    }
    if (id == IDC_IF_FUNCS && code == LBN_SELCHANGE) {
        ShowExplain();
        return TRUE;
    }
    // A double click on a function confirms it as the OK button would.
    if (id == IDC_IF_FUNCS && code == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CInsertFuncDlg::OnOK()
{
    auto* funcs = dynamic_cast<CListBox*>(GetDlgItem(IDC_IF_FUNCS));
    const int sel = funcs ? funcs->GetCurSel() : -1;
    // 0xFFFF marks no selection, for example when the chosen type has no functions.
    m_wResult = sel < 0 ? WORD{0xFFFF} : static_cast<WORD>(funcs->GetItemData(sel));
    EndDialog(IDOK);
}
