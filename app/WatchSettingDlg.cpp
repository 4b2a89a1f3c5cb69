/*
 * Edits three watched securities in a dialog template built in code, with one row per slot: a
 * radio button, code and name labels, a relative-contract combo and a short-name edit. The dialog
 * works on its own copy, m_aProducts. A security chosen in the code-input dialog
 * (ID_WIZARD_CHOICE) or passed to TakeSecurity goes into the checked slot. OnOK then reads back
 * the short names and the relative selectors. Every lookup in the security tables runs under
 * SecurityTablesMutex.
 */
#include "app/WatchSettingDlg.h"

#include "program/ProgramLookups.h"
#include "pages/CodeInputDlg.h"
#include "platform/core/Codec.h"
#include "platform/ui/Controls.h"

#include <cstring>
#include <mutex>

namespace {

void RegisterWatchTemplate()
{
    if (FindDialogTemplate(IDD_WATCH_SETTING))
        return;
    DialogTemplate t{"关注品种设置", WS_POPUP | WS_CAPTION | WS_SYSMENU, 300, 120, {}};
    t.Add(0, "static", "代码", 0, 70, 6, 50, 10);
    t.Add(0, "static", "名称", 0, 124, 6, 60, 10);
    t.Add(0, "static", "相对合约", 0, 188, 6, 40, 10);
    t.Add(0, "static", "简称", 0, 244, 6, 40, 10);
    static const char* const kSlots[3] = {"关注品种1", "关注品种2", "关注品种3"};
    for (int k = 0; k < 3; ++k) {
        // The rows sit 22 dialog units apart, at y = 20, 42 and 64.
        const int y = 20 + 22 * k;
        t.Add(IDC_WATCH_SLOT_FIRST + k, "radio", kSlots[k], WS_TABSTOP | (k == 0 ? WS_GROUP : 0), 6, y, 60, 12);
        t.Add(IDC_WATCH_CODE_FIRST + k, "static", "", 0, 70, y + 2, 50, 10);
        t.Add(IDC_WATCH_NAME_FIRST + k, "static", "", 0, 124, y + 2, 60, 10);
        t.Add(IDC_WATCH_RELATIVE_FIRST + k, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 188, y, 50, 14);
        t.Add(IDC_WATCH_SHORT_FIRST + k, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 244, y, 50, 12);
    }
    t.Add(IDOK, "defbutton", "确定", WS_TABSTOP | WS_GROUP, 170, 96, 60, 16);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, 234, 96, 60, 16);
    RegisterDialogTemplate(IDD_WATCH_SETTING, std::move(t));
}

// a futures contract that stands for "the n-th listed month" of its product
bool IsRelativeFutures(const STOCKCODE* rec) { return (ContractInfoFlags(rec) & 0x02) != 0; }

} // namespace

BYTE ContractInfoFlags(const STOCKCODE* rec)
{
    // Returns 0 unless rec points into the futures code array; its offset there then indexes the
    // parallel info array.
    if (!rec || rec->abKey[0] < 48 || !Securities().pQhCode || !Securities().pQhInfo || rec < Securities().pQhCode ||
        rec >= Securities().pQhCode + Securities().nQhCount)
        return 0;
    return Securities().pQhInfo[rec - Securities().pQhCode].bFlags;
}

CWatchSettingDlg::CWatchSettingDlg(int slot, const std::array<WatchedProduct, 3>& current, CWnd* pParent)
    : CContractEntryDlg(KIND_WATCH_SETTING, IDD_WATCH_SETTING, pParent), m_aProducts(current),
      m_nSlot(slot >= 0 && slot <= 2 ? slot : 0)
{
    RegisterWatchTemplate();
}

int CWatchSettingDlg::CheckedSlot() const
{
    const int id = GetCheckedRadioButton(IDC_WATCH_SLOT_FIRST, IDC_WATCH_SLOT_FIRST + 2);
    // When no radio button is checked (id 0), the slot given to the constructor is used.
    return id ? id - IDC_WATCH_SLOT_FIRST : m_nSlot;
}

BOOL CWatchSettingDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    CheckRadioButton(IDC_WATCH_SLOT_FIRST, IDC_WATCH_SLOT_FIRST + 2, IDC_WATCH_SLOT_FIRST + m_nSlot);
    for (int k = 0; k < 3; ++k) {
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WATCH_RELATIVE_FIRST + k))) {
            // Item 0 is "否" and items 1 to 6 are "C1" to "C6", so a combo index equals the
            // selector byte abKey[9].
            c->AddString("否");
            for (int n = 1; n <= 6; ++n)
                c->AddString(("C" + std::to_string(n)).c_str());
        }
        ShowSlot(k);
    }
    return TRUE;
}

void CWatchSettingDlg::ShowSlot(int k)
{
    WatchedProduct& p = m_aProducts[static_cast<std::size_t>(k)];
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    BYTE key9[9];
    // The lookup uses the first 9 bytes (the key and the table index); the selector in byte 9 is
    // left out.
    std::memcpy(key9, p.abKey.data(), 9);
    const STOCKCODE* rec = FindStockRecord(key9, false);
    SetDlgItemText(IDC_WATCH_CODE_FIRST + k,
                   rec ? FieldToUtf8(reinterpret_cast<const char*>(rec->abKey + 1), 6).c_str() : "");
    SetDlgItemText(IDC_WATCH_NAME_FIRST + k, rec ? FieldToUtf8(rec->szName, sizeof rec->szName).c_str() : "");
    SetDlgItemText(IDC_WATCH_SHORT_FIRST + k, p.strShort.c_str());
    auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WATCH_RELATIVE_FIRST + k));
    if (!c)
        return;
    const bool relative = IsRelativeFutures(rec);
    // A selector above 6 has no combo item, so it is reset to 0; a contract that is not relative
    // always shows "否".
    if (p.abKey[9] > 6)
        p.abKey[9] = 0;
    c->EnableWindow(relative);
    c->SetCurSel(relative ? p.abKey[9] : 0);
}

void CWatchSettingDlg::TakeSecurity(const STOCKCODE* rec)
{
    if (!rec)
        return;
    const int k = CheckedSlot();
    WatchedProduct& p = m_aProducts[static_cast<std::size_t>(k)];
    // Clearing all 10 bytes first drops the old index and selector before the new 7-byte key is
    // copied in.
    p.abKey.fill(0);
    std::memcpy(p.abKey.data(), rec->abKey, 7);
    {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        const int16_t index = static_cast<int16_t>(GetStockIndex(rec));
        // The table index is stored in bytes 7 and 8 in native byte order.
        std::memcpy(p.abKey.data() + 7, &index, 2);
    }
    p.strShort = FieldToUtf8(rec->szName, sizeof rec->szName);
    ShowSlot(k);
    if (m_pCodeInput)
        m_pCodeInput->SetInputText("");
}

BOOL CWatchSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != ID_WIZARD_CHOICE)
        return FALSE;
    // Only a choice with no lParam and a chosen value of at least 0x10000 is taken; the command is
    // still reported as handled.
    if (lParam == 0 && m_pCodeInput && m_pCodeInput->m_dwChosen >= 0x10000) {
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        TakeSecurity(GetStockByHandle(m_pCodeInput->m_dwChosen));
    }
    return TRUE;
}

void CWatchSettingDlg::OnOK()
{
    for (int k = 0; k < 3; ++k) {
        WatchedProduct& p = m_aProducts[static_cast<std::size_t>(k)];
        // The short name is read even for a slot whose key finds no record.
        p.strShort = GetDlgItemText(IDC_WATCH_SHORT_FIRST + k).c_str();
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        BYTE key9[9];
        std::memcpy(key9, p.abKey.data(), 9);
        const STOCKCODE* rec = FindStockRecord(key9, false);
        if (!rec)
            continue;
        auto* c = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WATCH_RELATIVE_FIRST + k));
        const int sel = c ? c->GetCurSel() : -1;
        // The selector is kept only for a relative contract with a "C" item chosen: "C3" gives 3,
        // and anything else gives 0.
        p.abKey[9] = IsRelativeFutures(rec) && sel > 0 ? static_cast<BYTE>(sel) : 0;
    }
    // The base OnOK runs last, so m_aProducts is complete when the dialog closes.
    CContractEntryDlg::OnOK();
}
