/*
 * Edits the shared arbitrage setting in DialogChoices().abCompSetting. The setting holds four legs
 * of ten bytes: seven key bytes, a 16-bit table index, then a relative byte (0 for none, 1 to 6
 * for C1 to C6). After the legs come the flags of A and B, the mode byte, the k1 and k2 floats and
 * the period byte. TakeSecurity fills the checked slot, TakeSaved copies in a whole saved record,
 * ShowSetting redraws every control from the bytes, and OnOK writes the controls back and checks
 * them before the base dialog closes.
 */
#include "app/MultiContractDlg.h"

#include "app/WatchSettingDlg.h"

#include "program/ProgramLookups.h"
#include "pages/CodeInputDlg.h"
#include "pages/core/DialogChoices.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// the setting's fields the dialog edits (the rest belongs to the arbitrage chart)
constexpr std::size_t kFlagsAt = 40, kModeAt = 42, kK1At = 43, kK2At = 47, kPeriodAt = 51;

// the period radio buttons and the periods they stand for
struct PeriodRadio {
    int id;
    BYTE period;
};
// The template pairs these entries in order with its nine labels. So 日, 周 and 月 store 12, 13 and
// 14, the only periods OnOK accepts when A or B is relative.
constexpr PeriodRadio kPeriods[] = {
    {IDC_MC_PERIOD_1MIN, 5},     {IDC_MC_PERIOD_5MIN, 7},      {IDC_MC_PERIOD_5MIN + 1, 8},
    {IDC_MC_PERIOD_5MIN + 2, 9}, {IDC_MC_PERIOD_5MIN + 3, 10}, {IDC_MC_PERIOD_5MIN + 4, 11},
    {IDC_MC_PERIOD_DAY, 12},     {IDC_MC_PERIOD_DAY + 1, 13},  {IDC_MC_PERIOD_DAY + 2, 14}};

void RegisterMultiContractTemplate()
{
    if (FindDialogTemplate(IDD_MULTI_CONTRACT))
        return;
    DialogTemplate t{"多合约分析(套利分析)", WS_POPUP | WS_CAPTION | WS_SYSMENU, 400, 262, {}};
    t.Add(0, "static", "代码", 0, 56, 6, 50, 10);
    t.Add(0, "static", "名称", 0, 110, 6, 70, 10);
    t.Add(0, "static", "相对合约", 0, 186, 6, 50, 10);
    static const char* const kSlots[4] = {"合约A", "合约B", "合约D", "合约E"};
    // Slot rows sit 18 units apart, so k = 2 (合约D) lies at y = 56. Only the first radio starts a
    // group, so the four slot radios form one set.
    for (int k = 0; k < 4; ++k) {
        const int y = 20 + 18 * k;
        t.Add(IDC_MC_SLOT_FIRST + k, "radio", kSlots[k], WS_TABSTOP | (k == 0 ? WS_GROUP : 0), 6, y, 46, 12);
        t.Add(IDC_MC_CODE_FIRST + k, "static", "", 0, 56, y + 2, 50, 10);
        t.Add(IDC_MC_NAME_FIRST + k, "static", "", 0, 110, y + 2, 72, 10);
        t.Add(IDC_MC_RELATIVE_FIRST + k, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 186, y, 50, 14);
    }
    t.Add(IDC_MC_RATIO, "radio", "比价", WS_TABSTOP | WS_GROUP, 246, 20, 140, 12);
    t.Add(IDC_MC_SPREAD, "radio", "差价 (分析中可通过F5切换)", WS_TABSTOP, 246, 36, 150, 12);
    t.Add(0, "static", "k1", 0, 246, 58, 14, 10);
    t.Add(IDC_MC_K1, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 262, 56, 60, 12);
    t.Add(0, "static", "k2", 0, 246, 74, 14, 10);
    t.Add(IDC_MC_K2, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 262, 72, 60, 12);
    t.Add(0, "static", "周期", 0, 6, 96, 40, 10);
    static const char* const kLabels[9] = {"分钟即时", "5分钟", "15分钟", "30分钟", "60分钟",
                                           "120分钟",  "日",    "周",     "月"};
    // The period radios fill rows of five, 64 units apart. For example, i = 6 (日) lands at x = 6 +
    // 64 = 70 and y = 108 + 14 = 122.
    for (int i = 0; i < 9; ++i)
        t.Add(kPeriods[i].id, "radio", kLabels[i], WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 6 + (i % 5) * 64,
              108 + (i / 5) * 14, 60, 12);
    t.Add(0, "static", "经典套利记录", 0, 6, 140, 80, 10);
    t.Add(IDC_MC_SAVED, "listctrl", "", WS_BORDER | WS_TABSTOP, 6, 152, 388, 84);
    t.Add(IDC_MC_DELETE, "button", "删除套利记录", WS_TABSTOP | WS_GROUP, 6, 242, 70, 16);
    t.Add(IDOK, "defbutton", "确定", WS_TABSTOP, 270, 242, 60, 16);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, 334, 242, 60, 16);
    RegisterDialogTemplate(IDD_MULTI_CONTRACT, std::move(t));
}

// Looks a leg up by the first seven of its ten bytes, with 0xFF in the last two bytes of the
// nine-byte key. Every caller here holds SecurityTablesMutex around it.
const STOCKCODE* FindLeg(const BYTE* key10)
{
    BYTE key9[9];
    std::memcpy(key9, key10, 7);
    key9[7] = key9[8] = 0xFF;
    return FindStockRecord(key9, false);
}

std::string LegCode(const BYTE* key10) { return FieldToUtf8(reinterpret_cast<const char*>(key10 + 1), 6); }

CListCtrl* SavedList(CWnd& w) { return dynamic_cast<CListCtrl*>(w.GetDlgItem(IDC_MC_SAVED)); }

} // namespace

// The saved vector stays the caller's and may be null. With null, the list stays empty and
// TakeSaved and DeleteSaved do nothing.
CMultiContractDlg::CMultiContractDlg(std::vector<std::string>* saved, CWnd* pParent)
    : CContractEntryDlg(KIND_MULTI_CONTRACT, IDD_MULTI_CONTRACT, pParent), m_pSaved(saved)
{
    RegisterMultiContractTemplate();
    m_nPosSlot = 1;
}

int CMultiContractDlg::CheckedSlot() const
{
    const int id = GetCheckedRadioButton(IDC_MC_SLOT_FIRST, IDC_MC_SLOT_FIRST + 3);
    // An id of 0, which means no slot radio is checked, maps to slot A.
    return id ? id - IDC_MC_SLOT_FIRST : 0;
}

BOOL CMultiContractDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    if (CListCtrl* l = SavedList(*this)) {
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT);
        l->InsertColumn(0, "序号", LVCFMT_LEFT, 40);
        l->InsertColumn(1, "合约A", LVCFMT_LEFT, 120);
        l->InsertColumn(2, "相对", LVCFMT_LEFT, 40);
        l->InsertColumn(3, "合约B", LVCFMT_LEFT, 120);
        l->InsertColumn(4, "相对", LVCFMT_LEFT, 40);
    }
    // Each combo's index equals the relative byte: entry 0 is 否 and entries 1 to 6 are C1 to C6.
    // So SetCurSel(leg[9]) and GetCurSel in OnOK need no translation.
    for (int k = 0; k < 4; ++k)
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MC_RELATIVE_FIRST + k))) {
            c->AddString("否");
            for (int n = 1; n <= 6; ++n)
                c->AddString(("C" + std::to_string(n)).c_str());
        }
    FillSavedList();
    CheckRadioButton(IDC_MC_SLOT_FIRST, IDC_MC_SLOT_FIRST + 3, IDC_MC_SLOT_FIRST);
    ShowSetting();
    return TRUE;
}

void CMultiContractDlg::FillSavedList()
{
    CListCtrl* l = SavedList(*this);
    if (!l || !m_pSaved)
        return;
    l->DeleteAllItems();
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    for (std::size_t i = 0; i < m_pSaved->size(); ++i) {
        const BYTE* r = reinterpret_cast<const BYTE*>((*m_pSaved)[i].data());
        // A record too short for two legs gets no row. The 序号 column still shows the vector
        // position i + 1, so numbering skips it.
        if ((*m_pSaved)[i].size() < 20)
            continue;
        const int row = l->InsertItem(l->GetItemCount(), std::to_string(i + 1).c_str());
        for (int k = 0; k < 2; ++k) {
            const BYTE* leg = r + 10 * k;
            const STOCKCODE* rec = FindLeg(leg);
            const std::string name = rec ? FieldToUtf8(rec->szName, sizeof rec->szName) : LegCode(leg);
            l->SetItemText(row, 1 + 2 * k, name.c_str());
            l->SetItemText(row, 2 + 2 * k, leg[9] >= 1 && leg[9] <= 6 ? ("C" + std::to_string(leg[9])).c_str() : "");
        }
    }
}

void CMultiContractDlg::ShowSlot(int k)
{
    BYTE* leg = DialogChoices().abCompSetting + 10 * k;
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const STOCKCODE* rec = FindLeg(leg);
    SetDlgItemText(IDC_MC_CODE_FIRST + k, rec ? LegCode(rec->abKey).c_str() : "");
    SetDlgItemText(IDC_MC_NAME_FIRST + k, rec ? FieldToUtf8(rec->szName, sizeof rec->szName).c_str() : "");
    // The relative byte is repaired in place: with no record, or a value of 7 or more, it becomes
    // 0. This keeps the combo index within 0 to 6.
    if (!rec || leg[9] >= 7)
        leg[9] = 0;
    if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MC_RELATIVE_FIRST + k))) {
        c->EnableWindow((ContractInfoFlags(rec) & 0x02) != 0);
        c->SetCurSel(leg[9]);
    }
}

void CMultiContractDlg::ShowSetting()
{
    for (int k = 0; k < 4; ++k)
        ShowSlot(k);
    CheckRadioButton(IDC_MC_RATIO, IDC_MC_SPREAD,
                     DialogChoices().abCompSetting[kModeAt] ? IDC_MC_RATIO : IDC_MC_SPREAD);
    float k1 = 0, k2 = 0;
    std::memcpy(&k1, DialogChoices().abCompSetting + kK1At, 4);
    std::memcpy(&k2, DialogChoices().abCompSetting + kK2At, 4);
    // a setting never edited multiplies A by 1
    if (k1 == 0 || !std::isfinite(k1))
        k1 = 1;
    if (!std::isfinite(k2))
        k2 = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", k1);
    SetDlgItemText(IDC_MC_K1, buf);
    std::snprintf(buf, sizeof buf, "%g", k2);
    SetDlgItemText(IDC_MC_K2, buf);
    // a setting never edited shows days, which OK takes without a choice as well
    int id = DialogChoices().abCompSetting[kPeriodAt] == 0 ? IDC_MC_PERIOD_DAY : 0;
    // A nonzero period byte that is not in the table leaves every period radio unchecked. OnOK
    // then stores 12.
    for (const PeriodRadio& p : kPeriods)
        if (p.period == DialogChoices().abCompSetting[kPeriodAt])
            id = p.id;
    for (const PeriodRadio& p : kPeriods)
        CheckDlgButton(p.id, p.id == id ? 1 : 0);
}

void CMultiContractDlg::TakeSecurity(const STOCKCODE* rec)
{
    if (!rec)
        return;
    const int k = CheckedSlot();
    BYTE* leg = DialogChoices().abCompSetting + 10 * k;
    // Clearing all ten bytes also resets the slot's relative choice to 0. Next come the key and
    // the table index, narrowed to 16 bits.
    std::memset(leg, 0, 10);
    std::memcpy(leg, rec->abKey, 7);
    {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        const int16_t index = static_cast<int16_t>(GetStockIndex(rec));
        std::memcpy(leg + 7, &index, 2);
    }
    ShowSlot(k);
    if (m_pCodeInput)
        m_pCodeInput->SetInputText("");
    // the next contract is typed next
    CheckRadioButton(IDC_MC_SLOT_FIRST, IDC_MC_SLOT_FIRST + 3, IDC_MC_SLOT_FIRST + (k + 1) % 4);
}

void CMultiContractDlg::TakeSaved(int row)
{
    if (!m_pSaved || row < 0 || row >= static_cast<int>(m_pSaved->size()))
        return;
    const std::string& r = (*m_pSaved)[static_cast<std::size_t>(row)];
    // The record must be exactly kCompSettingSize bytes. It then replaces the whole setting,
    // including mode, coefficients and period.
    if (r.size() != static_cast<std::size_t>(kCompSettingSize))
        return;
    std::memcpy(DialogChoices().abCompSetting, r.data(), r.size());
    ShowSetting();
}

void CMultiContractDlg::DeleteSaved()
{
    CListCtrl* l = SavedList(*this);
    const int row = l ? l->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (!m_pSaved || row < 0 || row >= static_cast<int>(m_pSaved->size()))
        return;
    m_pSaved->erase(m_pSaved->begin() + row);
    // Only the four legs are cleared; mode, coefficients and period stay as they were.
    std::memset(DialogChoices().abCompSetting, 0, 40);
    FillSavedList();
    CheckRadioButton(IDC_MC_SLOT_FIRST, IDC_MC_SLOT_FIRST + 3, IDC_MC_SLOT_FIRST);
    ShowSetting();
}

BOOL CMultiContractDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_WIZARD_CHOICE) {
        // A choice is taken only with lParam 0 and a chosen handle of at least 0x10000.
        // TakeSecurity locks the recursive mutex again while it is already held here.
        if (lParam == 0 && m_pCodeInput && m_pCodeInput->m_dwChosen >= 0x10000) {
            std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
            TakeSecurity(GetStockByHandle(m_pCodeInput->m_dwChosen));
        }
        return TRUE;
    }
    if (id == static_cast<UINT>(IDC_MC_DELETE)) {
        DeleteSaved();
        return TRUE;
    }
    return FALSE;
}

BOOL CMultiContractDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (static_cast<int>(wParam) == IDC_MC_SAVED && hdr && (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK)) {
        CListCtrl* l = SavedList(*this);
        TakeSaved(l ? l->GetNextItem(-1, LVNI_SELECTED) : -1);
        *pResult = 0;
        // A double click goes straight to the base OnOK, so the checks of this class's OnOK do not
        // run for it.
        if (hdr->code == NM_DBLCLK)
            CContractEntryDlg::OnOK();
        return TRUE;
    }
    return CContractEntryDlg::OnNotify(wParam, lParam, pResult);
}

// Checks stop at the first failure, but bytes already written stay. For example, a refused period
// leaves the new flags, relative bytes, mode and coefficients in the setting.
void CMultiContractDlg::OnOK()
{
    // the frame's beep for a setting that cannot be taken
    auto Beep = [this] {
        if (m_pOwnerWnd)
            m_pOwnerWnd->PostMessage(WM_BEEP_REQUEST, 330, 100);
    };
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    bool relative = false;
    for (int k = 0; k < 4; ++k) {
        BYTE* leg = DialogChoices().abCompSetting + 10 * k;
        const STOCKCODE* rec = FindLeg(leg);
        // A and B must resolve to a record; D and E may stay empty.
        if (k < 2 && !rec) {
            AfxMessageBox("合约代码输入有误");
            Beep();
            return;
        }
        const BYTE flags = ContractInfoFlags(rec);
        if (k < 2)
            DialogChoices().abCompSetting[kFlagsAt + k] = flags;
        auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MC_RELATIVE_FIRST + k));
        const int sel = c ? c->GetCurSel() : 0;
        // A contract whose flags allow a relative choice (bit 0x02) needs a combo selection. With
        // none, OK only beeps.
        if ((flags & 0x02) && sel < 0) {
            Beep();
            return;
        }
        // For example, selection 3 stores 3 (C3), while 否 or a contract without bit 0x02 stores 0.
        // Only A and B decide whether the setting counts as relative.
        leg[9] = (flags & 0x02) && sel > 0 ? static_cast<BYTE>(sel) : 0;
        relative = relative || (k < 2 && leg[9] != 0);
    }
    DialogChoices().abCompSetting[kModeAt] = IsDlgButtonChecked(IDC_MC_RATIO) ? 1 : 0;
    // Text that strtof cannot parse gives 0. ShowSetting later displays a k1 of 0 as 1.
    const float k1 = std::strtof(GetDlgItemText(IDC_MC_K1).c_str(), nullptr);
    const float k2 = std::strtof(GetDlgItemText(IDC_MC_K2).c_str(), nullptr);
    std::memcpy(DialogChoices().abCompSetting + kK1At, &k1, 4);
    std::memcpy(DialogChoices().abCompSetting + kK2At, &k2, 4);
    BYTE period = 12;
    for (const PeriodRadio& p : kPeriods)
        if (IsDlgButtonChecked(p.id))
            period = p.period;
    // A relative A or B refuses a period below 12. For example, 5分钟 stores 7 and is refused, while
    // 日, 周 and 月 pass.
    if (relative && period < 12) {
        AfxMessageBox("相对合约连续图 周期只能选日、月、周!");
        return;
    }
    DialogChoices().abCompSetting[kPeriodAt] = period;
    CContractEntryDlg::OnOK();
}
