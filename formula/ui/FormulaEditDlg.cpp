/*
 * Edits one formula of the store in a modal dialog whose template is built in code once. Opening
 * loads the entry's name, kind, parameter slots, display settings, source and notes into the
 * controls. Testing and OK gather them back through GatherFields, which must run before Compile or
 * SaveFormula because it fills m_header and m_strSource and clears earlier results. The lower pane
 * is shared: in notes mode it holds the user's editable notes, otherwise it shows compile results
 * read-only. A new formula has index -1.
 */
#include "formula/ui/FormulaEditDlg.h"

#include "formula/FormulaEditFields.h"
#include "formula/FormulaStore.h"
#include "formula/ui/InsertFuncDlg.h"
#include "pages/PageServices.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

#include <cfloat>
#include <cstring>

namespace {
// One id shared by every static label that no code addresses.
constexpr UINT kLabel = 0xFFFF;
constexpr int kRows = 6;
const char* const kRowMarks[kRows] = {"①", "②", "③", "④", "⑤", "⑥"};
// field j of parameter row i
int ParamId(int row, int field) { return IDC_FE_PARAM_FIRST + 5 * row + field; }

void RegisterTemplate()
{
    // Registers the template only once; later dialogs reuse it. Coordinates are dialog units, and
    // OnInitDialog converts the same rectangles for its custom controls.
    if (FindDialogTemplate(IDD_FORMULA_EDIT))
        return;
    DialogTemplate t{"指标公式编辑器", WS_POPUP | WS_CAPTION | WS_SYSMENU, 440, 340, {}};
    t.Add(kLabel, "static", "名称", 0, 6, 8, 20, 10);
    t.Add(IDC_FE_NAME, "edit", "", WS_TABSTOP, 28, 6, 52, 13);
    t.Add(IDC_FE_PROTECT, "check", "加密", WS_TABSTOP, 86, 6, 32, 13);
    t.Add(IDC_FE_EXTRA, "edit", "", WS_TABSTOP, 120, 6, 26, 13);
    t.Add(kLabel, "static", "类型", 0, 152, 8, 20, 10);
    t.Add(IDC_FE_KIND, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST, 174, 6, 84, 13);
    t.Add(kLabel, "static", "描述", 0, 264, 8, 20, 10);
    t.Add(IDC_FE_DESC, "edit", "", WS_TABSTOP, 286, 6, 148, 13);
    // parameter rows: three on the left, three on the right
    for (int half = 0; half < 2; ++half) {
        // The right half starts 218 units further over.
        const int x0 = 6 + half * 218;
        t.Add(kLabel, "static", "参数ID", 0, x0 + 12, 24, 40, 10);
        t.Add(kLabel, "static", "最大", 0, x0 + 54, 24, 32, 10);
        t.Add(kLabel, "static", "最小", 0, x0 + 88, 24, 32, 10);
        t.Add(kLabel, "static", "缺省", 0, x0 + 122, 24, 32, 10);
        t.Add(kLabel, "static", "注释", 0, x0 + 156, 24, 50, 10);
        for (int r = 0; r < 3; ++r) {
            const int row = half * 3 + r, y = 36 + r * 16;
            t.Add(kLabel, "static", kRowMarks[row], 0, x0, y + 2, 10, 10);
            t.Add(static_cast<UINT>(ParamId(row, 0)), "edit", "", WS_TABSTOP, x0 + 12, y, 40, 13);
            // Fields 1 to 3 sit at x0 + 54, 88 and 122, under their labels.
            for (int f = 1; f <= 3; ++f)
                t.Add(static_cast<UINT>(ParamId(row, f)), "edit", "", WS_TABSTOP, x0 + 20 + 34 * f, y, 32, 13);
            t.Add(static_cast<UINT>(ParamId(row, 4)), "edit", "", WS_TABSTOP, x0 + 156, y, 54, 13);
        }
    }
    t.Add(IDC_FE_REFLINES_LABEL, "static", "坐标线,最多7条  (可:#条数 最小 最大刻度)", 0, 6, 88, 210, 10);
    t.Add(IDC_FE_REFLINES, "edit", "", WS_TABSTOP, 6, 99, 210, 13);
    t.Add(IDC_FE_DIVIDERS_LABEL, "static", "额外Y轴分界,最多4条(空自动,空格隔开,上同)", 0, 224, 88, 210, 10);
    t.Add(IDC_FE_DIVIDERS, "edit", "", WS_TABSTOP, 224, 99, 210, 13);
    t.Add(IDC_FE_OVERLAY_LABEL, "static", "叠加图型指标:", 0, 6, 120, 56, 10);
    // The three radios have consecutive ids, so LoadFields and GatherFields map radio i to overlay
    // value i.
    t.Add(static_cast<UINT>(IDC_FE_OVERLAY_NONE), "radio", "不叠加", WS_TABSTOP | WS_GROUP, 62, 118, 40, 13);
    t.Add(static_cast<UINT>(IDC_FE_OVERLAY_NONE + 1), "radio", "蜡烛线", 0, 104, 118, 40, 13);
    t.Add(static_cast<UINT>(IDC_FE_OVERLAY_NONE + 2), "radio", "美国线", 0, 146, 118, 40, 13);
    t.Add(IDC_FE_PRECISION_LABEL, "static", "纵向刻度小数位数(P同价格,空自动)", 0, 192, 120, 142, 10);
    t.Add(IDC_FE_PRECISION, "edit", "", WS_TABSTOP | WS_GROUP, 334, 118, 20, 13);
    t.Add(IDC_FE_INVERT, "check", "纵向反转显示", WS_TABSTOP, 362, 118, 72, 13);
    // A placeholder for the source editor, which replaces it in OnInitDialog.
    t.Add(IDC_FE_SOURCE, "custom", "", 0, 6, 136, 428, 112);
    t.Add(kLabel, "static", "公式源代码↑", 0, 6, 252, 60, 10);
    t.Add(IDC_FE_INSERT, "button", "插入函数", WS_TABSTOP, 262, 250, 54, 14);
    t.Add(IDC_FE_TEST, "button", "测试公式", WS_TABSTOP, 320, 250, 54, 14);
    t.Add(IDC_FE_NOTES, "button", "用法注释", WS_TABSTOP, 378, 250, 56, 14);
    t.Add(IDC_FE_RESULT_TITLE, "static", "提示信息", 0, 6, 266, 120, 10);
    t.Add(IDC_FE_RESULT, "custom", "", 0, 6, 278, 428, 38);
    t.Add(IDOK, "defbutton", "确定", WS_TABSTOP, 320, 322, 54, 14);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, 378, 322, 56, 14);
    RegisterDialogTemplate(IDD_FORMULA_EDIT, std::move(t));
}

std::string Text(const CWnd& w, int id) { return w.GetDlgItemText(id).str(); }
std::string Trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    // Input that is all whitespace gives an empty string.
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
} // namespace

CFormulaEditDlg::CFormulaEditDlg(CFormulaStore* store, const CFormerConfig* config, int kind, int index, CWnd* parent)
    : CDialog(IDD_FORMULA_EDIT, parent), m_nIndex(index), m_pStore(store), m_pConfig(config)
{
    RegisterTemplate();
    InitFormulaHeader(m_header);
    // the notes of the functions, in the home folder of the bundle of the window that opens it
    m_strExplainPath =
        std::string(CServicesOfWindow(parent).Services().Paths().strHomeDir.c_str()) + "FmFunExplain.Cfg";
    // A missing store or an out-of-range index makes a new formula. Its index becomes -1, and its
    // kind comes from the argument, or 30 when the argument is negative.
    const bool exists = store && index >= 0 && index < store->GetCount();
    if (!exists) {
        m_nIndex = -1;
        m_byKind = static_cast<BYTE>(kind < 0 ? 30 : kind);
        return;
    }
    m_byKind = store->GetEntry(index).byKind;
    // the parameter slots and display settings of the formula as the run uses it
    if (const CFormulaBlob* b = store->GetFormula(index))
        std::memcpy(&m_header, b->Data(), offsetof(FORMULAHEADER, wArgCount));
}

void CFormulaEditDlg::SetPane(const std::string& title, const std::string& text)
{
    SetDlgItemText(IDC_FE_RESULT_TITLE, title.c_str());
    SetDlgItemText(IDC_FE_RESULT, text.c_str());
}

void CFormulaEditDlg::SetNotesMode(bool on)
{
    // the notes are the user's to write; a compile result is the program's
    m_bNotesMode = on;
    m_wndPane.SetReadOnly(!on);
}

void CFormulaEditDlg::OnResultChanged() { SetDlgItemText(IDC_FE_RESULT, m_strResult.c_str()); }

BOOL CFormulaEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // the source control takes the place the template keeps for it
    if (CWnd* slot = GetDlgItem(IDC_FE_SOURCE)) {
        slot->ShowWindow(SW_HIDE);
        slot->SetDlgCtrlID(0);
    }
    m_wndSource.Create(ES_MULTILINE | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER,
                       DialogUnitsToPixels(CRect(6, 136, 434, 248)), this, IDC_FE_SOURCE);
    // the lower pane likewise: usage notes or the compile result
    if (CWnd* slot = GetDlgItem(IDC_FE_RESULT)) {
        slot->ShowWindow(SW_HIDE);
        slot->SetDlgCtrlID(0);
    }
    m_wndPane.Create(ES_MULTILINE | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER,
                     DialogUnitsToPixels(CRect(6, 278, 434, 316)), this, IDC_FE_RESULT);
    // Only edit controls get limits; the cast skips anything else.
    auto limit = [this](int id, int n) {
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id)))
            e->LimitText(n);
    };
    limit(IDC_FE_NAME, 8);
    limit(IDC_FE_DESC, 20);
    limit(IDC_FE_REFLINES, 40);
    limit(IDC_FE_DIVIDERS, 30);
    // Precision takes one character: a digit, 'P' or nothing.
    limit(IDC_FE_PRECISION, 1);
    for (int r = 0; r < kRows; ++r) {
        limit(ParamId(r, 0), 8);
        limit(ParamId(r, 4), 16);
    }
    LoadFields();
    return TRUE;
}

void CFormulaEditDlg::LoadFields()
{
    auto* kinds = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FE_KIND));
    if (kinds && m_pConfig) {
        // the categories, the types of the first one beneath it
        for (std::size_t i = 0; i < m_pConfig->m_aCategoryNames.size(); ++i) {
            int at = kinds->AddString(m_pConfig->m_aCategoryNames[i].c_str());
            kinds->SetItemData(at, static_cast<DWORD_PTR>(m_pConfig->m_aCategoryNumbers[i]));
            if (i != 0)
                continue;
            for (std::size_t t = 0; t < m_pConfig->m_aTypeNames.size(); ++t) {
                at = kinds->AddString(("　" + m_pConfig->m_aTypeNames[t]).c_str());
                kinds->SetItemData(at, static_cast<DWORD_PTR>(m_pConfig->m_aTypeCodes[t]));
            }
        }
        int pick = -1, near = -1;
        for (int i = 0; i < kinds->GetCount(); ++i) {
            const int code = static_cast<int>(kinds->GetItemData(i));
            if (code == m_byKind)
                pick = i;
            if (near < 0 && code == CFormerConfig::MapFormulaTypeCode(m_byKind))
                near = i;
        }
        // The exact code is selected if present, else the first item with the mapped code, else
        // item 0.
        kinds->SetCurSel(pick >= 0 ? pick : near >= 0 ? near : 0);
    }
    // For a new formula, the name, description and protect flag keep their member values.
    if (m_nIndex >= 0) {
        m_strName = m_pStore->GetName(m_nIndex);
        m_strDesc = m_pStore->GetDescription(m_nIndex);
        m_bProtect = (m_pStore->GetEntry(m_nIndex).byAttr & kFormerProtected) != 0;
    }
    SetDlgItemText(IDC_FE_NAME, m_strName.c_str());
    SetDlgItemText(IDC_FE_DESC, m_strDesc.c_str());
    CheckDlgButton(IDC_FE_PROTECT, m_bProtect ? 1 : 0);
    // the arbitrage spreads draw on their own axis: no overlay, precision or axis settings
    const bool spread = m_byKind == 7;
    for (int id : {IDC_FE_OVERLAY_LABEL, IDC_FE_OVERLAY_NONE, IDC_FE_OVERLAY_NONE + 1, IDC_FE_OVERLAY_NONE + 2,
                   IDC_FE_PRECISION_LABEL, IDC_FE_PRECISION, IDC_FE_DIVIDERS, IDC_FE_REFLINES_LABEL,
                   IDC_FE_DIVIDERS_LABEL, IDC_FE_INVERT, IDC_FE_REFLINES})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(spread ? SW_HIDE : SW_SHOW);
    // An overlay value above 2 shows as no overlay.
    CheckRadioButton(IDC_FE_OVERLAY_NONE, IDC_FE_OVERLAY_NONE + 2,
                     IDC_FE_OVERLAY_NONE + (m_header.byOverlay <= 2 ? m_header.byOverlay : 0));
    CheckDlgButton(IDC_FE_INVERT, m_header.byInvert ? 1 : 0);
    const char p = m_header.chPrecision;
    SetDlgItemText(IDC_FE_PRECISION, p && p != ' ' ? std::string(1, p).c_str() : "");
    SetDlgItemText(IDC_FE_REFLINES, FormatRefLineText(m_header).c_str());
    SetDlgItemText(IDC_FE_DIVIDERS, FormatDividerText(m_header).c_str());
    for (int r = 0; r < kRows; ++r) {
        const FORMULAPARAM& s = m_header.aParams[r];
        // A slot counts as used when its name starts with neither 0 nor a space; the rows of
        // unused slots are left blank.
        const bool used = s.szName[0] != 0 && s.szName[0] != ' ';
        SetDlgItemText(ParamId(r, 0), used ? ParamNameUtf8(s).c_str() : "");
        SetDlgItemText(ParamId(r, 1), used ? FormulaNumberText(s.fMax).c_str() : "");
        SetDlgItemText(ParamId(r, 2), used ? FormulaNumberText(s.fMin).c_str() : "");
        SetDlgItemText(ParamId(r, 3), used ? FormulaNumberText(s.fDefault).c_str() : "");
        SetDlgItemText(ParamId(r, 4), used ? FieldToUtf8(s.szComment, sizeof s.szComment).c_str() : "");
    }
    if (m_nIndex >= 0) {
        m_pStore->ReadSource(m_nIndex, m_strSource);
        // The loaded notes are kept apart, so OnOK can tell whether the user changed them.
        m_pStore->ReadNotes(m_nIndex, m_strNotesLoaded);
        m_strNotes = m_strNotesLoaded;
    }
    m_wndSource.SetText(m_strSource);
    // The dialog opens in notes mode, with the notes in the lower pane.
    SetNotesMode(true);
    SetPane("用法注释", m_strNotes);
}

int CFormulaEditDlg::GatherFields()
{
    // Notes are read from the pane only while it shows them. Leaving notes mode then keeps compile
    // results from being taken as notes.
    if (m_bNotesMode) {
        m_strNotes = Text(*this, IDC_FE_RESULT);
        SetNotesMode(false);
    }
    m_strName = Trim(Text(*this, IDC_FE_NAME));
    m_strDesc = CutUtf8AtGbkBytes(Trim(Text(*this, IDC_FE_DESC)), 20);
    m_bProtect = IsDlgButtonChecked(IDC_FE_PROTECT) != 0;
    if (auto* kinds = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FE_KIND)); kinds && kinds->GetCurSel() >= 0)
        m_byKind = static_cast<BYTE>(kinds->GetItemData(kinds->GetCurSel()));
    // The last checked radio wins; with none checked the value is 0.
    m_header.byOverlay = 0;
    for (BYTE i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(IDC_FE_OVERLAY_NONE + i))
            m_header.byOverlay = i;
    m_header.byInvert = IsDlgButtonChecked(IDC_FE_INVERT) ? 1 : 0;
    const std::string precision = Text(*this, IDC_FE_PRECISION);
    // An empty precision is stored as a space, which LoadFields shows as empty and UpdatePrecision
    // treats as automatic.
    m_header.chPrecision = precision.empty() ? ' ' : precision[0];
    for (int r = 0; r < kRows; ++r) {
        FORMULAPARAM& s = m_header.aParams[r];
        const std::string name = CutUtf8AtGbkBytes(Trim(Text(*this, ParamId(r, 0))), 8);
        // Each slot is cleared with fCurrent set to FLT_MAX, so a row with a blank name stays
        // empty. A filled row sets its current value to its default.
        std::memset(&s, 0, sizeof s);
        s.fCurrent = FLT_MAX;
        if (name.empty())
            continue;
        float v[3] = {};
        for (int f = 0; f < 3; ++f)
            if (!ParseFormulaFieldNumber(Trim(Text(*this, ParamId(r, f + 1))), v[f])) {
                AfxMessageBox(("参数 " + name + " 的最大、最小和缺省值须是数字!").c_str());
                if (CWnd* w = GetDlgItem(ParamId(r, f + 1)))
                    w->SetFocus();
                // -1 means a parameter field is not a number; the focus is already on that field.
                return -1;
            }
        Utf8ToField(name, s.szName, sizeof s.szName);
        Utf8ToField(CutUtf8AtGbkBytes(Trim(Text(*this, ParamId(r, 4))), 16), s.szComment, sizeof s.szComment);
        s.fMax = v[0];
        s.fMin = v[1];
        s.fDefault = s.fCurrent = v[2];
    }
    ParseRefLineText(Text(*this, IDC_FE_REFLINES), m_header);
    ParseDividerText(Text(*this, IDC_FE_DIVIDERS), m_header);
    m_strResult.clear();
    m_strLabel.clear();
    m_aMessages.clear();
    m_strSource = m_wndSource.GetWindowText().str();
    // 0 means the source was edited. 100 means it was not, and TestFormula then skips the compile.
    return m_wndSource.GetModify() ? 0 : 100;
}

int CFormulaEditDlg::Compile()
{
    m_formula.Init();
    m_formula.m_header = m_header;
    // Sources shorter than 3 characters, as the edit control counts them, are rejected with result
    // 1.
    if (EditTextLength(m_strSource) < 3) {
        ReportMessage("公式源代码太短!", 1, FML_ERROR);
        return 1;
    }
    return CompileFormula(m_formula, m_strSource, m_byKind, this);
}

void CFormulaEditDlg::SelectSourceLine(int line)
{
    const std::string text = m_wndSource.GetWindowText().str();
    std::size_t a = 0;
    for (int n = 1; n < line && a != std::string::npos; ++n) {
        a = text.find('\n', a);
        if (a != std::string::npos)
            ++a;
    }
    if (a == std::string::npos)
        return;
    std::size_t b = text.find('\n', a);
    if (b == std::string::npos)
        b = text.size();
    // Offsets are measured with EditTextLength, so the selection matches the control's own count
    // of text.
    const int from = EditTextLength(text.substr(0, a));
    m_wndSource.SetSel(from, from + EditTextLength(text.substr(a, b - a)));
}

void CFormulaEditDlg::TestFormula()
{
    int r = GatherFields();
    if (r < 0)
        return;
    // Compiles only when the source changed. On errors the first error's line is selected in the
    // source.
    if (r == 0)
        r = Compile();
    SetDlgItemText(IDC_FE_RESULT_TITLE, "测试结果");
    if (r == 0) {
        m_strResult += "测试通过!";
        OnResultChanged();
    } else if (r == 100) {
        SetDlgItemText(IDC_FE_RESULT, "公式未改变!");
    } else {
        OnResultChanged();
        for (const Message& m : m_aMessages)
            if (m.nLevel == FML_ERROR) {
                SelectSourceLine(m.nLine);
                break;
            }
    }
}

void CFormulaEditDlg::ShowNotes()
{
    // Switching back restores m_strNotes, which GatherFields saved before the pane showed results.
    if (!m_bNotesMode)
        SetPane("用法注释", m_strNotes);
    SetNotesMode(true);
}

void CFormulaEditDlg::InsertFunction()
{
    CInsertFuncDlg dlg(m_pConfig, m_strExplainPath, this);
    // Nothing is inserted on cancel, on a 0xFFFF result, without a config, or when no catalog
    // entry has that id.
    if (dlg.DoModal() != IDOK || dlg.m_wResult == 0xFFFF || !m_pConfig)
        return;
    for (const FORMULACATALOGENTRY& f : m_pConfig->m_aFunctions)
        if (f.wId == dlg.m_wResult) {
            m_wndSource.InsertText(f.strInsert.c_str(), FALSE);
            return;
        }
}

BOOL CFormulaEditDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Source edits go to the editor first; unhandled commands, OK and Cancel among them, go to the
    // base dialog.
    if (id == IDC_FE_SOURCE && code == EN_CHANGE) {
        m_wndSource.OnTextChanged();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_FE_TEST) {
        TestFormula();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_FE_NOTES) {
        ShowNotes();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_FE_INSERT) {
        InsertFunction();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CFormulaEditDlg::OnOK()
{
    if (!m_pStore)
        return;
    // The checks run in this order: gathering, which may fail, then the name rule, then a name
    // already owned by another entry.
    int how = GatherFields();
    if (how < 0)
        return;
    if (!IsValidFormulaName(m_strName)) {
        AfxMessageBox("指标名称须为1至8个字符,不能含有路径符号!");
        return;
    }
    const WORD other = m_pStore->FindFormulaByName(m_strName);
    // Finding its own name is allowed, so the formula keeps its own name when saved.
    if (other != 0xFFFF && other != m_nIndex) {
        SetPane("测试结果", "指标ID重复: 已有名为 " + m_strName + " 的指标公式!");
        return;
    }
    // a new formula is always compiled and written whole
    if (m_nIndex < 0)
        how = CFormulaStore::SAVE_SOURCE;
    FORMULAEDIT e;
    e.nIndex = m_nIndex;
    e.byKind = m_byKind;
    // Other attribute bits of the entry are kept; only the protected bit follows the checkbox.
    const BYTE kept = m_nIndex >= 0 ? static_cast<BYTE>(m_pStore->GetEntry(m_nIndex).byAttr & ~kFormerProtected) : 0;
    e.byAttr = static_cast<BYTE>(kept | (m_bProtect ? kFormerProtected : 0));
    e.strName = m_strName;
    e.strDesc = m_strDesc;
    e.strSource = m_strSource;
    e.strNotes = m_strNotes;
    e.bNotesChanged = m_strNotes != m_strNotesLoaded;
    e.header = m_header;
    SetDlgItemText(IDC_FE_RESULT_TITLE, "测试结果");
    const int r = m_pStore->SaveFormula(e, how, this);
    // Both 0 and 100 count as saved.
    if (r != 0 && r != 100) {
        // A message already in the result stays; the generic text appears only when the result is
        // empty.
        if (m_strResult.empty()) {
            m_strResult = "公式未能保存!";
            OnResultChanged();
        }
        // the files could not be written: the user is told which and why
        if (!m_pStore->WriteFailure().empty())
            MessageBox(m_pStore->WriteFailure().c_str(), kSaveFailedCaption, MB_OK | MB_ICONERROR);
        for (const Message& m : m_aMessages)
            if (m.nLevel == FML_ERROR) {
                SelectSourceLine(m.nLine);
                break;
            }
        return;
    }
    // The index is looked up again by name, so after a new formula is saved m_nIndex names the
    // entry that now holds it.
    m_wndSource.SetModify(FALSE);
    m_nIndex = m_pStore->FindFormulaByName(m_strName);
    EndDialog(IDOK);
}
