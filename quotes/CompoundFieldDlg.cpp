/*
 * Edits the compound-field associations stored in CompoundFields().aFmFld, where each entry holds
 * four contract keys (slots A to D) and up to five formula fields. The dialog works on a copy in
 * m_aKeys and m_aFields. OnInitDialog fills slot A from CompoundFields().CompoundFieldKey and
 * shows the stored association that matches it, if there is one. Choosing another association, or
 * pressing OK, goes through SaveCurrent, which asks the user before copying the working copy back.
 * Deletions act on the stored vector directly. On OK or cancel, when m_bChanged is set, Detach
 * rewrites the frame's "FmFld.dat" records from that vector.
 */
#include "quotes/CompoundFieldDlg.h"

#include "market/StockTables.h"
#include "pages/CodeInputDlg.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Controls.h"

#include <cstdio>
#include <cstring>
#include <memory>

// These stay null until the program installs them; while null, AddField and EditField return
// without doing anything.
PickCompoundFieldFn g_pfnPickCompoundField = nullptr;
EditCompoundParamsFn g_pfnEditCompoundParams = nullptr;

namespace {
constexpr int kSlots = 4;
constexpr int kFields = 5;
// Each combo holds "否" at index 0 and C1..C12 at 1..12, so the item appended only to slot A's
// combo lands at index 13.
constexpr int kAllContracts = 13; // the "全部合约" item of contract A's combo

// The template is built only once; a later dialog finds it registered and reuses it. Slot rows sit
// at y = 8 + i*16, so slot D's row is at 56, above the list headers at 74.
void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_COMPOUND_FIELD))
        return;
    DialogTemplate t{"行情表复合字段关联设置(常用于套利)", WS_POPUP | WS_CAPTION | WS_SYSMENU, 340, 236, {}};
    const char* const names[kSlots] = {"合约A", "合约B", "合约C", "合约D"};
    for (int i = 0; i < kSlots; ++i) {
        const int y = 8 + i * 16;
        t.Add(static_cast<UINT>(IDC_CF_SLOT_FIRST + i), "radio", names[i], WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 8, y,
              36, 13);
        t.Add(static_cast<UINT>(IDC_CF_CODE_FIRST + i), "static", "", 0, 48, y + 2, 40, 10);
        t.Add(static_cast<UINT>(IDC_CF_NAME_FIRST + i), "static", "", 0, 90, y + 2, 70, 10);
        t.Add(static_cast<UINT>(IDC_CF_RELATIVE_FIRST + i), "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST, 162, y, 54, 13);
    }
    t.Add(IDC_CF_STATE, "static", "", 0, 226, 10, 100, 12);
    t.Add(0xFFFF, "static", "公式ID  字段名  小数位", 0, 8, 74, 150, 10);
    t.Add(IDC_CF_FIELDS, "list", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 8, 86, 156, 100);
    t.Add(0xFFFF, "static", "记录号  合约A  代码  相对合约", 0, 176, 74, 150, 10);
    t.Add(IDC_CF_ASSOCS, "list", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 176, 86, 156, 100);
    t.Add(IDC_CF_ADD_FIELD, "button", "增加字段", WS_TABSTOP, 8, 190, 50, 14);
    t.Add(IDC_CF_EDIT_PARAMS, "button", "修改参数", WS_TABSTOP, 61, 190, 50, 14);
    t.Add(IDC_CF_REMOVE_FIELD, "button", "删除字段", WS_TABSTOP, 114, 190, 50, 14);
    t.Add(IDC_CF_DELETE_ASSOC, "button", "删除当前关联", WS_TABSTOP, 176, 190, 76, 14);
    t.Add(IDC_CF_DELETE_ALL, "button", "删除全部关联", WS_TABSTOP, 256, 190, 76, 14);
    t.Add(IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 110, 214, 56, 14);
    t.Add(IDCANCEL, "button", "取 消", WS_TABSTOP, 176, 214, 56, 14);
    RegisterDialogTemplate(IDD_COMPOUND_FIELD, std::move(t));
}

// name and code of a key as the tables know them
void Describe(SecurityTableViews& views, const ReportRowKey& k, std::string& code, std::string& name)
{
    // The first key byte is skipped: the code is the up-to-6 bytes after it, stopped at the first
    // NUL. The name stays empty when the lookup fails.
    code.assign(reinterpret_cast<const char*>(k.abKey + 1), strnlen(reinterpret_cast<const char*>(k.abKey + 1), 6));
    name.clear();
    if (const STOCKCODE* rec = FindSecurityByCode(views, k.abKey))
        name = GetStockDisplayName(views, rec);
}

// a futures contract that has relative months (its selector means something)
bool IsRelativeContract(const SecurityTableViews& views, const ReportRowKey& k)
{
    int index = -1;
    // Returns false for an empty key, a first byte below 48, or an unknown code. Otherwise it
    // tests flag bit 0x02 of the futures info at the found index, guarded against a null table and
    // an index out of range.
    if (!k.abKey[0] || k.abKey[0] < 48 || !FindSecurityByCode(views, k.abKey, &index))
        return false;
    return views.pQhInfo && index >= 0 && index < views.nQhCount && (views.pQhInfo[index].bFlags & 0x02);
}

// Compares only the bytes before wFieldId in all five entries, empty ones included, so two sets
// that differ only in their field ids count as the same.
bool SameFields(const CompoundField* a, const CompoundField* b)
{
    for (int i = 0; i < kFields; ++i)
        if (std::memcmp(&a[i], &b[i], offsetof(CompoundField, wFieldId)) != 0)
            return false;
    return true;
}

std::string FieldRow(const CompoundField& f)
{
    // 255 means no decimals were given and shows as a blank column.
    const std::string decimals = f.bDecimals == 255 ? "" : std::to_string(f.bDecimals);
    return FieldToUtf8(f.szFormula, sizeof f.szFormula) + "  " + FieldToUtf8(f.szField, sizeof f.szField) + "  " +
           decimals;
}

std::vector<float> Params(const CompoundField& f)
{
    // The stored count is capped at 6, so a corrupt bParams cannot read past abParams.
    std::vector<float> v(std::min<BYTE>(f.bParams, 6));
    if (!v.empty())
        std::memcpy(v.data(), f.abParams, v.size() * sizeof(float));
    return v;
}

void SetParams(CompoundField& f, const std::vector<float>& v)
{
    f.bParams = static_cast<BYTE>(std::min<std::size_t>(v.size(), 6));
    // Zeroing first keeps values from an earlier, longer list out of the unused entries; lists
    // longer than 6 are cut to 6.
    std::memset(f.abParams, 0, sizeof f.abParams);
    if (f.bParams) // a formula without parameters hands over an empty list
        std::memcpy(f.abParams, v.data(), f.bParams * sizeof(float));
}
} // namespace

CCompoundFieldDlg::CCompoundFieldDlg(CWnd* parent) : CContractEntryDlg(KIND_COMPOUND_FIELD, IDD_COMPOUND_FIELD, parent)
{
    // Registration happens here, before CreateModeless builds the window from IDD_COMPOUND_FIELD.
    RegisterTemplate();
}

BOOL CCompoundFieldDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    for (int i = 0; i < kSlots; ++i)
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CF_RELATIVE_FIRST + i))) {
            c->AddString("否");
            for (int m = 1; m <= 12; ++m)
                c->AddString(("C" + std::to_string(m)).c_str());
            if (i == 0)
                c->AddString("全部合约");
        }
    FillAssociations();
    // contract A from the list's current row
    m_aKeys[0] = CompoundFields().CompoundFieldKey;
    // Only the code of the list row is kept: the mark is dropped before the lookup and the
    // display.
    m_aKeys[0].bMark = 0;
    // The shared key is reset so that a later opening does not start from the same row.
    CompoundFields().CompoundFieldKey = ReportRowKey{};
    m_nCurrent = -1;
    // The loop never runs for an empty key. The first stored association whose contract A matches
    // wins.
    for (std::size_t i = 0; m_aKeys[0].abKey[0] && i < CompoundFields().aFmFld.size(); ++i)
        if (CompareAssocKey(CompoundFields().aFmFld[i].aKeys[0], m_aKeys[0].abKey)) {
            m_nCurrent = static_cast<int>(i);
            break;
        }
    if (m_nCurrent >= 0) {
        ShowAssociation(m_nCurrent);
    } else {
        SetDlgItemText(IDC_CF_STATE, "新产生关联");
        for (int i = 0; i < kSlots; ++i)
            ShowSlot(i);
        ShowFields();
    }
    // Slot B is checked, so the first wizard choice fills B and keeps the contract A taken from
    // the list.
    CheckRadioButton(IDC_CF_SLOT_FIRST, IDC_CF_SLOT_FIRST + 3, IDC_CF_SLOT_FIRST + 1);
    return TRUE;
}

void CCompoundFieldDlg::FillAssociations()
{
    auto* assocs = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_ASSOCS));
    if (!assocs)
        return;
    assocs->ResetContent();
    for (std::size_t i = 0; i < CompoundFields().aFmFld.size(); ++i) {
        const ReportRowKey& k = CompoundFields().aFmFld[i].aKeys[0];
        std::string c, n;
        Describe(Services().Securities(), k, c, n);
        char relative[16] = "";
        if (k.bMark == MARK_ALL)
            std::snprintf(relative, sizeof relative, "全部合约");
        else if (k.bMark)
            std::snprintf(relative, sizeof relative, "C%d", int(k.bMark));
        // Rows are numbered from 1; a zero mark leaves the relative column blank.
        assocs->AddString((std::to_string(i + 1) + "  " + n + "  " + c + "  " + relative).c_str());
    }
}

void CCompoundFieldDlg::ShowAssociation(int i)
{
    m_nCurrent = i;
    const CompoundFieldAssoc& a = CompoundFields().aFmFld[static_cast<std::size_t>(i)];
    // Working copies, so edits do not touch the stored entry until SaveCurrent copies them back.
    std::memcpy(m_aKeys, a.aKeys, sizeof m_aKeys);
    std::memcpy(m_aFields, a.aFields, sizeof m_aFields);
    SetDlgItemText(IDC_CF_STATE, "修改关联");
    if (auto* assocs = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_ASSOCS)))
        assocs->SetCurSel(i);
    for (int s = 0; s < kSlots; ++s)
        ShowSlot(s);
    ShowFields();
}

void CCompoundFieldDlg::ShowSlot(int i)
{
    // A reference: the mark clean-up below rewrites the working key itself, not only the display.
    ReportRowKey& k = m_aKeys[i];
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CF_RELATIVE_FIRST + i));
    std::string code, name;
    if (k.abKey[0])
        Describe(Services().Securities(), k, code, name);
    // Any slot with an empty or unknown code shows blanks and has its combo emptied and disabled.
    if (!k.abKey[0] || !FindSecurityByCode(Services().Securities(), k.abKey)) {
        SetDlgItemText(IDC_CF_CODE_FIRST + i, "");
        SetDlgItemText(IDC_CF_NAME_FIRST + i, "");
        if (combo) {
            combo->SetCurSel(-1);
            combo->EnableWindow(FALSE);
        }
        return;
    }
    SetDlgItemText(IDC_CF_CODE_FIRST + i, code.c_str());
    SetDlgItemText(IDC_CF_NAME_FIRST + i, name.c_str());
    const bool relative = IsRelativeContract(Services().Securities(), k);
    // The mark is reset to 0 when the contract has no relative months, when it is above 6 and not
    // MARK_ALL, or when it is MARK_ALL outside slot A. For example, mark 9 in slot B becomes 0 and
    // the combo shows "否".
    if (!relative || (k.bMark > 6 && k.bMark != MARK_ALL) || (k.bMark == MARK_ALL && i != 0))
        k.bMark = 0;
    if (combo) {
        combo->EnableWindow(relative);
        // MARK_ALL maps to combo index 13; other marks are used directly as the index.
        combo->SetCurSel(k.bMark == MARK_ALL ? kAllContracts : k.bMark);
    }
}

void CCompoundFieldDlg::ShowFields()
{
    auto* fields = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_FIELDS));
    if (!fields)
        return;
    fields->ResetContent();
    for (const CompoundField& f : m_aFields) {
        // Fields are kept packed at the front, so the first empty formula ends the list.
        if (!f.szFormula[0])
            break;
        fields->AddString(FieldRow(f).c_str());
    }
}

int CCompoundFieldDlg::FieldCount() const
{
    int n = 0;
    // Counts leading non-empty formulas, which relies on RemoveField keeping the array packed.
    while (n < kFields && m_aFields[n].szFormula[0])
        ++n;
    return n;
}

int CCompoundFieldDlg::CheckedSlot() const
{
    for (int i = 0; i < kSlots; ++i)
        if (IsDlgButtonChecked(IDC_CF_SLOT_FIRST + i))
            return i;
    // With no radio checked, slot A is used.
    return 0;
}

void CCompoundFieldDlg::ChooseSecurity(DWORD handle)
{
    // Handles below 0x10000 are ignored.
    if (handle < 0x10000)
        return;
    const STOCKCODE* rec = GetStockByHandle(Services().Securities(), handle);
    if (!rec)
        return;
    const int slot = CheckedSlot();
    ReportRowKey& k = m_aKeys[slot];
    std::memcpy(k.abKey, rec->abKey, 7);
    // The low 16 bits of the handle become the key's index; SaveCurrent later replaces it with the
    // lookup index.
    k.wIndex = static_cast<WORD>(handle & 0xFFFF);
    k.bMark = 0;
    ShowSlot(slot);
    if (m_pCodeInput)
        m_pCodeInput->SetInputText("");
    // Moves the check to the next slot so that successive choices fill B, C, D; it stays on D.
    if (slot < kSlots - 1)
        CheckRadioButton(IDC_CF_SLOT_FIRST, IDC_CF_SLOT_FIRST + 3, IDC_CF_SLOT_FIRST + slot + 1);
}

void CCompoundFieldDlg::ClearSlot()
{
    const int slot = CheckedSlot();
    m_aKeys[slot] = ReportRowKey{};
    ShowSlot(slot);
}

void CCompoundFieldDlg::AddField()
{
    const int n = FieldCount();
    if (n >= kFields) {
        // At most five fields (kFields) are allowed.
        AfxMessageBox("一个合约的复合字段不超过5个");
        return;
    }
    std::string formula, field;
    int decimals = 255;
    std::vector<float> params;
    if (!g_pfnPickCompoundField || !g_pfnPickCompoundField(this, formula, field, decimals, params))
        return;
    CompoundField& f = m_aFields[n];
    f = CompoundField{};
    // The formula is cut to 8 GBK bytes and the field to 15 before conversion into the fixed
    // buffers.
    Utf8ToField(CutUtf8AtGbkBytes(formula, 8), f.szFormula, sizeof f.szFormula);
    Utf8ToField(CutUtf8AtGbkBytes(field, 15), f.szField, sizeof f.szField);
    // Out-of-range decimals become 255; for example, -1 or 300 are both stored as "none".
    f.bDecimals = static_cast<BYTE>(decimals < 0 || decimals > 254 ? 255 : decimals);
    SetParams(f, params);
    ShowFields();
}

void CCompoundFieldDlg::EditField(int i)
{
    if (i < 0 || i >= FieldCount() || !g_pfnEditCompoundParams)
        return;
    CompoundField& f = m_aFields[i];
    std::vector<float> params = Params(f);
    if (!g_pfnEditCompoundParams(this, FieldToUtf8(f.szFormula, sizeof f.szFormula), params))
        return;
    SetParams(f, params);
    // the association shown takes the values at once when it is the stored one
    if (m_nCurrent >= 0 && m_nCurrent < static_cast<int>(CompoundFields().aFmFld.size()) &&
        std::memcmp(CompoundFields().aFmFld[static_cast<std::size_t>(m_nCurrent)].aKeys, m_aKeys, sizeof m_aKeys) == 0)
        SetParams(CompoundFields().aFmFld[static_cast<std::size_t>(m_nCurrent)].aFields[i], params);
    m_bChanged = true;
}

void CCompoundFieldDlg::RemoveField(int i)
{
    const int n = FieldCount();
    if (i < 0 || i >= n)
        return;
    // Later fields shift down one place and the last slot is zeroed; for example, with three
    // fields, removing 0 moves fields 1 and 2 into 0 and 1.
    for (int k = i; k + 1 < kFields; ++k)
        m_aFields[k] = m_aFields[k + 1];
    m_aFields[kFields - 1] = CompoundField{};
    ShowFields();
}

bool CCompoundFieldDlg::SaveCurrent()
{
    // slots A..D up to the first that is empty or unknown; the rest are cleared
    int stop = kSlots;
    // Example: A and B are known and C is empty, so stop is 2 and C and D are both cleared, even
    // if D held a contract. Each kept key's wIndex is refreshed from the lookup.
    for (int i = 0; i < kSlots; ++i) {
        ReportRowKey& k = m_aKeys[i];
        int index = -1;
        if (!k.abKey[0] || !FindSecurityByCode(Services().Securities(), k.abKey, &index)) {
            stop = i;
            break;
        }
        k.wIndex = static_cast<WORD>(index);
        if (IsRelativeContract(Services().Securities(), k)) {
            auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CF_RELATIVE_FIRST + i));
            const int sel = c ? c->GetCurSel() : -1;
            // The combo decides the mark: no selection gives 0, index 13 on slot A gives MARK_ALL,
            // and any other index becomes the mark number.
            k.bMark = sel < 0 ? 0 : (i == 0 && sel == kAllContracts) ? MARK_ALL : static_cast<BYTE>(sel);
        } else {
            k.bMark = 0;
        }
    }
    for (int i = stop; i < kSlots; ++i) {
        m_aKeys[i] = ReportRowKey{};
        ShowSlot(i);
    }
    // Without contract A or without a field there is nothing to save, and the user is not asked.
    if (stop == 0 || FieldCount() == 0)
        return false;
    if (m_nCurrent >= 0 && m_nCurrent < static_cast<int>(CompoundFields().aFmFld.size())) {
        const CompoundFieldAssoc& a = CompoundFields().aFmFld[static_cast<std::size_t>(m_nCurrent)];
        // No change since it was stored, so there is no prompt and nothing is written.
        if (std::memcmp(a.aKeys, m_aKeys, sizeof m_aKeys) == 0 && SameFields(a.aFields, m_aFields))
            return false;
    }
    // If the user declines, the working copy stays on screen unsaved.
    if (AfxMessageBox("复合字段关联设置已经改变。\n保存设定吗?", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // A new association, or a stale index, is appended at the end of the vector.
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(CompoundFields().aFmFld.size())) {
        CompoundFields().aFmFld.push_back(CompoundFieldAssoc{});
        m_nCurrent = static_cast<int>(CompoundFields().aFmFld.size()) - 1;
    }
    CompoundFieldAssoc& a = CompoundFields().aFmFld[static_cast<std::size_t>(m_nCurrent)];
    std::memcpy(a.aKeys, m_aKeys, sizeof m_aKeys);
    std::memcpy(a.aFields, m_aFields, sizeof m_aFields);
    AssignFieldIds(a, CompoundFields().aFmFld);
    // Copied back so the working fields carry the ids that AssignFieldIds gave.
    std::memcpy(m_aFields, a.aFields, sizeof m_aFields);
    m_bChanged = true;
    FillAssociations();
    if (auto* assocs = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_ASSOCS)))
        assocs->SetCurSel(m_nCurrent);
    SetDlgItemText(IDC_CF_STATE, "修改关联");
    return true;
}

void CCompoundFieldDlg::SelectAssociation(int i)
{
    // Reselecting the shown association does nothing.
    if (i < 0 || i >= static_cast<int>(CompoundFields().aFmFld.size()) || i == m_nCurrent)
        return;
    // SaveCurrent can only append, so the index i chosen before it still names the same entry.
    SaveCurrent();
    ShowAssociation(i);
}

void CCompoundFieldDlg::DeleteCurrent()
{
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(CompoundFields().aFmFld.size()))
        return;
    // Erased from the stored vector at once; cancel keeps the erasure as well.
    CompoundFields().aFmFld.erase(CompoundFields().aFmFld.begin() + m_nCurrent);
    ClearShown();
}

void CCompoundFieldDlg::ClearShown()
{
    // Marks a change so Detach rewrites the file after deletions.
    m_bChanged = true;
    std::memset(m_aKeys, 0, sizeof m_aKeys);
    std::memset(m_aFields, 0, sizeof m_aFields);
    m_nCurrent = -1;
    FillAssociations();
    for (int s = 0; s < kSlots; ++s)
        ShowSlot(s);
    ShowFields();
    SetDlgItemText(IDC_CF_STATE, "新产生关联");
}

void CCompoundFieldDlg::DeleteAll()
{
    CompoundFields().aFmFld.clear();
    ClearShown();
}

void CCompoundFieldDlg::Detach()
{
    // Nothing is written when nothing changed or there is no frame.
    if (!m_bChanged)
        return;
    IFrameServices* frame = Services().Frame();
    if (!frame)
        return;
    // the frame writes the file when it goes, and only when it changed
    if (HeadRecordFile* f = frame->UserFile("FmFld.dat")) {
        // Every record is replaced by the raw bytes of one association, in vector order.
        f->records.clear();
        for (const CompoundFieldAssoc& a : CompoundFields().aFmFld)
            f->records.emplace_back(reinterpret_cast<const char*>(&a), sizeof a);
    }
    frame->PostStartupStep(STEP_EXTRA_QUOTES, 0);
    // Cleared so that a second call writes nothing.
    m_bChanged = false;
}

void CCompoundFieldDlg::OnOK()
{
    // May ask the user to save before the file is written.
    SaveCurrent();
    Detach();
    CContractEntryDlg::OnOK();
}

void CCompoundFieldDlg::OnCancel()
{
    // deletions made are kept: they were made on the associations themselves
    Detach();
    CContractEntryDlg::OnCancel();
}

BOOL CCompoundFieldDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    auto* fields = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_FIELDS));
    // The field selection is read before dispatch, for the double-click and the edit and remove
    // buttons.
    const int field = fields ? fields->GetCurSel() : -1;
    if (id == static_cast<int>(ID_WIZARD_CHOICE)) {
        // Only a choice with lParam 0 is taken; the chosen handle is read from the wizard.
        if (lParam == 0 && m_pCodeInput)
            ChooseSecurity(m_pCodeInput->m_dwChosen);
        return TRUE;
    }
    if (id == IDC_CF_ASSOCS && code == LBN_SELCHANGE) {
        auto* assocs = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_ASSOCS));
        SelectAssociation(assocs ? assocs->GetCurSel() : -1);
        return TRUE;
    }
    if (id == IDC_CF_FIELDS && code == LBN_DBLCLK) {
        EditField(field);
        return TRUE;
    }
    // Notifications other than button clicks that were not handled above go to the base class.
    if (code != BN_CLICKED)
        return CContractEntryDlg::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_CF_ADD_FIELD:
        AddField();
        return TRUE;
    case IDC_CF_EDIT_PARAMS:
        EditField(field);
        return TRUE;
    case IDC_CF_REMOVE_FIELD:
        RemoveField(field);
        return TRUE;
    case IDC_CF_DELETE_ASSOC:
        DeleteCurrent();
        return TRUE;
    case IDC_CF_DELETE_ALL:
        DeleteAll();
        return TRUE;
    default:
        return CContractEntryDlg::OnCommand(wParam, lParam);
    }
}

LRESULT CCompoundFieldDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The wizard's input being emptied clears the checked slot.
    if (message == WM_CODE_INPUT_EMPTY) {
        ClearSlot();
        return 0;
    }
    return CContractEntryDlg::WindowProc(message, wParam, lParam);
}

CWnd* CreateCompoundFieldDialog(CWnd* owner)
{
    // opened for the frame: it reads the frame's bundle
    auto dlg = std::make_unique<CCompoundFieldDlg>(owner);
    // On failure unique_ptr deletes the dialog. On success, release passes ownership to the
    // caller.
    if (!dlg->CreateModeless())
        return nullptr;
    dlg->ShowWindow(SW_SHOW);
    return dlg.release();
}
