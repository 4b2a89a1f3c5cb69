/*
 * Edits the user's blocks: named lists of securities, each with a number, whose names and numbers
 * come from the attribute file and whose members come from a block file found by that number. The
 * combo's items and m_aBlocks share indices, m_nCur is the block being shown (-1 for none),
 * m_aMembers holds its members as edited, and m_bChanged flags edits not yet written. Members are
 * added through the code-input chooser (ID_WIZARD_CHOICE) and removed from the list. SaveBlock
 * writes the block file and its UserBlock entry, rebuilds the user-block menu and tells the frame.
 * Switching, creating and closing first offer to save.
 */
#include "quotes/BlockSetDlg.h"

#include "pages/CodeInputDlg.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/Menus.h"
#include "pages/core/ProgramPaths.h"
#include "market/Records.h"
#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "quotes/core/Blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The template is registered only once; later dialogs find it already there and return.
void RegisterBlockSetTemplate()
{
    if (FindDialogTemplate(IDD_BLOCK_SET))
        return;
    RegisterDialogTemplate(
        IDD_BLOCK_SET,
        DialogTemplate{
            "板块设定",
            WS_POPUP | WS_CAPTION | WS_SYSMENU,
            300,
            226,
            {{0xFFFF, "static", "当前板块:", 0, 8, 8, 44, 10},
             {IDC_BLOCK_COMBO, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST, 54, 6, 120, 14},
             {IDC_BLOCK_MEMBERS, "list", "", WS_TABSTOP | WS_BORDER | LBS_NOTIFY | WS_VSCROLL, 8, 24, 166, 192},
             {0xFFFF, "static", "板块名称:", 0, 184, 8, 100, 10},
             {IDC_BLOCK_SET_NAME, "edit", "", WS_TABSTOP | WS_BORDER, 184, 20, 60, 14},
             {IDC_BLOCK_CREATE, "button", "新建确认", WS_TABSTOP, 248, 20, 46, 14},
             {IDC_BLOCK_CLEAR, "button", "清空当前板块", WS_TABSTOP, 184, 44, 110, 14},
             {IDC_BLOCK_DELETE, "button", "删除当前板块", WS_TABSTOP, 184, 62, 110, 14},
             {IDC_BLOCK_STORE, "button", "保存当前板块", WS_TABSTOP, 184, 80, 110, 14},
             {0xFFFF, "static", "相对合约标记:", 0, 184, 106, 64, 10},
             {IDC_BLOCK_MARK, "edit", "", WS_TABSTOP | WS_BORDER | ES_NUMBER, 250, 104, 44, 14},
             {0xFFFF, "static", "注:空为非相对合约", 0, 184, 122, 110, 10},
             {0xFFFF, "static", "255 为全部合约", 0, 184, 134, 110, 10},
             {0xFFFF, "static", "240 为主力合约", 0, 184, 146, 110, 10},
             {IDC_BLOCK_CLOSE, "button", "关闭", WS_TABSTOP, 184, 202, 52, 14},
             {IDCANCEL, "button", "返回", WS_TABSTOP, 242, 202, 52, 14}}});
}

void Enable(CWnd& w, int id, bool on)
{
    // A missing control is skipped without error.
    if (CWnd* c = w.GetDlgItem(id))
        c->EnableWindow(on);
}

// dynamic_cast gives null when the item is missing or is not a list box, so every caller checks
// the result.
CListBox* Members(CWnd& w) { return dynamic_cast<CListBox*>(w.GetDlgItem(IDC_BLOCK_MEMBERS)); }
CComboBox* Combo(CWnd& w) { return dynamic_cast<CComboBox*>(w.GetDlgItem(IDC_BLOCK_COMBO)); }

std::string Attr(const PROGRAMPATHS& paths) { return paths.strBlkAttrCfg.c_str(); }

// sections of the attribute file that are not a block's own, whatever a block is called
bool IsReservedSection(const std::string& name)
{
    static const char* const kOwn[] = {"System", "UserBlock", "BlkTitle", "Scr"};
    for (const char* s : kOwn)
        if (name == s)
            return true;
    // Names are compared exactly, so a block that differs from these only in letter case is not
    // reserved.
    return !name.empty() && name[0] == '_'; // the option and combination sections
}

// Any mark outside 1 to 24 and the two special marks is written to the file as 0 by SaveBlock.
bool ValidMark(int v) { return (v >= 1 && v <= 24) || v == MARK_MAIN || v == MARK_ALL; }

} // namespace

CBlockSetDlg::CBlockSetDlg(CWnd* pParent) : CContractEntryDlg(KIND_BLOCK_SETTINGS, IDD_BLOCK_SET, pParent)
{
    // The template is registered before CreateModeless looks it up; m_strDir is the directory the
    // block files are read from and written to.
    RegisterBlockSetTemplate();
    m_strDir = Services().Paths().strHomeDir.c_str();
}

CDialog* CreateBlockSetDlg(CWnd* pFrame)
{
    auto* d = new CBlockSetDlg(pFrame);
    // The dialog is shown only when creation succeeds, but it is returned either way.
    if (d->CreateModeless())
        d->ShowWindow(SW_SHOW);
    return d;
}

void CBlockSetDlg::Changed(bool on)
{
    m_bChanged = on;
    // Store stays disabled while nothing is changed or no block is current.
    Enable(*this, IDC_BLOCK_STORE, on && m_nCur >= 0);
}

BOOL CBlockSetDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    // Block names are limited to 8 characters and marks to 3 digits.
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_BLOCK_SET_NAME)))
        e->LimitText(8);
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_BLOCK_MARK)))
        e->LimitText(3);
    // The combo is filled in m_aBlocks order, so a combo index is a block index: ChooseBlock and
    // DeleteBlock rely on this.
    m_aBlocks = ReadUserBlocks(Attr(Services().Paths()));
    if (CComboBox* c = Combo(*this)) {
        c->ResetContent();
        for (const auto& [name, number] : m_aBlocks)
            c->AddString(name.c_str());
    }
    // Create is enabled once the name has text (EN_CHANGE), and the mark field only when a
    // relative member is selected.
    Enable(*this, IDC_BLOCK_CREATE, false);
    Enable(*this, IDC_BLOCK_MARK, false);
    Changed(false);
    ShowFirstBlock();
    return TRUE;
}

// the first block, or with none the buttons that need one switched off
void CBlockSetDlg::ShowFirstBlock()
{
    if (!m_aBlocks.empty()) {
        if (CComboBox* c = Combo(*this))
            c->SetCurSel(0);
        LoadBlock(0);
    } else {
        m_nCur = -1;
        Enable(*this, IDC_BLOCK_CLEAR, false);
        Enable(*this, IDC_BLOCK_DELETE, false);
    }
}

bool CBlockSetDlg::IsRelativeMember(const Member& m) const
{
    if (m.dwHandle < HANDLE_QH_BASE)
        return false;
    // Handles at or above HANDLE_QH_BASE index pQhInfo; with no table, or an index at or past
    // nQhCount, the member is not relative, and otherwise flag bit 0x02 decides.
    const DWORD i = m.dwHandle - HANDLE_QH_BASE;
    return Services().Securities().pQhInfo && i < static_cast<DWORD>(Services().Securities().nQhCount) &&
           (Services().Securities().pQhInfo[i].bFlags & 0x02);
}

std::string CBlockSetDlg::MemberText(const Member& m) const
{
    // The lock is held while rec is used, since it points into the security tables.
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    const STOCKCODE* rec = GetStockByHandle(Services().Securities(), m.dwHandle);
    if (!rec)
        return std::string();
    // Up to 6 code characters from the byte after the first key byte, stopping at a NUL, then a
    // tab and the name; a member with mark 12 reads "code\tname    12".
    const char* code = reinterpret_cast<const char*>(rec->abKey + 1);
    std::string s(code, strnlen(code, 6));
    s += '\t';
    s += FieldToUtf8(rec->szName, sizeof rec->szName);
    if (m.bMark)
        s += "    " + std::to_string(m.bMark);
    return s;
}

void CBlockSetDlg::RefillMembers(int select)
{
    CListBox* l = Members(*this);
    if (!l)
        return;
    l->ResetContent();
    for (const Member& m : m_aMembers) {
        const int i = l->AddString(MemberText(m).c_str());
        l->SetItemData(i, m.dwHandle);
    }
    // The selection is clamped to the last row: select 5 with 3 members gives 2, an empty list
    // gives -1, and -1 stays -1, which selects nothing.
    SelectMember(select < static_cast<int>(m_aMembers.size()) ? select : static_cast<int>(m_aMembers.size()) - 1);
}

void CBlockSetDlg::LoadBlock(int i)
{
    m_aMembers.clear();
    m_nCur = i;
    // An index out of range leaves no current block and an empty list.
    if (i < 0 || i >= static_cast<int>(m_aBlocks.size())) {
        m_nCur = -1;
        RefillMembers(-1);
        return;
    }
    std::vector<ReportRowKey> stored;
    // Stored rows for which BlockMemberHandle gives 0 are dropped; stock rows keep no mark.
    ReadBlockRecords(BlockFilePath(m_strDir, m_aBlocks[static_cast<std::size_t>(i)].second), stored);
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        for (const ReportRowKey& r : stored)
            if (const DWORD h = BlockMemberHandle(Services().Securities(), r))
                m_aMembers.push_back({h, IsStockRow(r) ? BYTE(0) : r.bMark});
    }
    RefillMembers(m_aMembers.empty() ? -1 : 0);
    Enable(*this, IDC_BLOCK_CLEAR, !m_aMembers.empty());
    // Delete is enabled for an empty block as well; Clear only when there are members.
    Enable(*this, IDC_BLOCK_DELETE, true);
}

bool CBlockSetDlg::AskSaveChanges(bool withCancel)
{
    // With no unsaved edits or no current block, the caller goes ahead without a prompt.
    if (!m_bChanged || m_nCur < 0)
        return true;
    const int a = AfxMessageBox("板块已经改变。\n保存设定吗?", withCancel ? MB_YESNOCANCEL : MB_YESNO);
    // Cancel, offered only with withCancel, returns false so the caller stops; No returns true
    // without saving.
    if (a == IDCANCEL)
        return false;
    if (a == IDYES)
        SaveBlock();
    return true;
}

void CBlockSetDlg::ChooseBlock(int i)
{
    if (i == m_nCur)
        return;
    // No cancel is offered here: the edits are either saved or dropped, and the chosen block is
    // loaded in both cases.
    if (m_bChanged && m_nCur >= 0 && AfxMessageBox("板块已经改变。\n保存设定吗？", MB_YESNO) == IDYES)
        SaveBlock();
    Changed(false);
    LoadBlock(i);
}

void CBlockSetDlg::AddChosen(DWORD handle)
{
    if (m_nCur < 0) {
        AfxMessageBox("当前还没有选定板块");
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        // Only handles at or above HANDLE_STOCK_BASE that have a record are accepted; any other
        // handle returns at once and leaves the code input's text as it is.
        if (handle < HANDLE_STOCK_BASE || !GetStockByHandle(Services().Securities(), handle))
            return;
    }
    const auto have =
        std::find_if(m_aMembers.begin(), m_aMembers.end(), [&](const Member& m) { return m.dwHandle == handle; });
    // A duplicate only brings a message; in both cases the code input is cleared afterwards.
    if (have != m_aMembers.end()) {
        AfxMessageBox((MemberText({handle, 0}) + " 已在用户自选股列表中").c_str());
    } else {
        m_aMembers.push_back({handle, 0});
        RefillMembers(static_cast<int>(m_aMembers.size()) - 1);
        Enable(*this, IDC_BLOCK_CLEAR, true);
        Changed(true);
    }
    if (m_pCodeInput)
        m_pCodeInput->SetInputText("");
}

void CBlockSetDlg::RemoveSelected()
{
    CListBox* l = Members(*this);
    const int i = l ? l->GetCurSel() : -1;
    // Pressing with no member selected only beeps.
    if (i < 0 || i >= static_cast<int>(m_aMembers.size())) {
        if (IFrameServices* f = Services().Frame())
            f->RequestBeep();
        return;
    }
    m_aMembers.erase(m_aMembers.begin() + i);
    // The row that moves up into position i is selected, or the last row when the removed row was
    // the last.
    RefillMembers(i);
    Changed(true);
}

void CBlockSetDlg::SelectMember(int i)
{
    CListBox* l = Members(*this);
    if (l && i >= 0)
        l->SetCurSel(i);
    const bool relative =
        i >= 0 && i < static_cast<int>(m_aMembers.size()) && IsRelativeMember(m_aMembers[static_cast<std::size_t>(i)]);
    Enable(*this, IDC_BLOCK_MARK, relative);
    // m_bSettingMark makes OnMarkEdited ignore the EN_CHANGE that SetDlgItemText raises, so
    // showing a mark never counts as an edit.
    m_bSettingMark = true;
    const BYTE mark = relative ? m_aMembers[static_cast<std::size_t>(i)].bMark : 0;
    SetDlgItemText(IDC_BLOCK_MARK, mark ? std::to_string(mark).c_str() : "");
    m_bSettingMark = false;
}

void CBlockSetDlg::OnMarkEdited()
{
    if (m_bSettingMark)
        return;
    CListBox* l = Members(*this);
    const int i = l ? l->GetCurSel() : -1;
    if (i < 0 || i >= static_cast<int>(m_aMembers.size()) || !IsRelativeMember(m_aMembers[static_cast<std::size_t>(i)]))
        return;
    const std::string text = GetDlgItemText(IDC_BLOCK_MARK).c_str();
    int v = text.empty() ? 0 : std::atoi(text.c_str());
    // Accepted values are empty (mark 0), 1 to 25, MARK_MAIN and MARK_ALL; "30", for example, is
    // cleared and stored as 0.
    if (!text.empty() && (v < 1 || v > 25) && v != MARK_MAIN && v != MARK_ALL) {
        // no such mark: cleared with a beep
        m_bSettingMark = true;
        SetDlgItemText(IDC_BLOCK_MARK, "");
        m_bSettingMark = false;
        if (IFrameServices* f = Services().Frame())
            f->RequestBeep();
        v = 0;
    } else if (v == 25) {
        v = MARK_ALL;
        m_bSettingMark = true;
        SetDlgItemText(IDC_BLOCK_MARK, "255");
        m_bSettingMark = false;
    }
    Member& m = m_aMembers[static_cast<std::size_t>(i)];
    // An unchanged mark leaves the list and the changed flag alone.
    if (m.bMark == static_cast<BYTE>(v))
        return;
    m.bMark = static_cast<BYTE>(v);
    // Only this row is rebuilt so that its text shows the new mark, and the selection is then
    // restored to it.
    l->DeleteString(static_cast<UINT>(i));
    l->InsertString(i, MemberText(m).c_str());
    l->SetItemData(i, m.dwHandle);
    l->SetCurSel(i);
    Changed(true);
}

void CBlockSetDlg::ClearBlock()
{
    if (AfxMessageBox("一定要删除本板块所有被选合约(或股票、品种)吗？", MB_YESNO) != IDYES)
        return;
    // Only the members in memory are cleared; the file changes on the next save.
    m_aMembers.clear();
    RefillMembers(-1);
    Changed(true);
}

void CBlockSetDlg::CreateBlock()
{
    if (!AskSaveChanges(true))
        return;
    std::string name = GetDlgItemText(IDC_BLOCK_SET_NAME).c_str();
    // Leading spaces are removed and trailing spaces are kept.
    name.erase(0, name.find_first_not_of(' '));
    // Names are checked against the file first and against m_aBlocks later, because a block
    // created but not yet saved has no UserBlock entry.
    for (const auto& [n, number] : ReadUserBlocks(Attr(Services().Paths())))
        if (n == name) {
            AfxMessageBox("本名字已存在，\n请换一个板块名。");
            return;
        }
    std::string why;
    if (!IsValidBlockName(name, &why)) {
        AfxMessageBox(why.c_str());
        return;
    }
    if (AfxMessageBox(("要新添加板块\"" + name + "\"吗?").c_str(), MB_OKCANCEL) != IDOK)
        return;
    if (std::any_of(m_aBlocks.begin(), m_aBlocks.end(), [&](const auto& b) { return b.first == name; })) {
        AfxMessageBox((name + "已经存在!").c_str());
        return;
    }
    // The combo string is added as well so that indices stay aligned with m_aBlocks.
    m_aBlocks.emplace_back(name, TakeNewBlockNumber(Attr(Services().Paths())));
    const int i = static_cast<int>(m_aBlocks.size()) - 1;
    if (CComboBox* c = Combo(*this)) {
        c->AddString(name.c_str());
        c->SetCurSel(i);
    }
    m_nCur = i;
    m_aMembers.clear();
    RefillMembers(-1);
    Enable(*this, IDC_BLOCK_DELETE, true);
    Changed(true); // the next save writes the new block
}

bool CBlockSetDlg::SaveBlock()
{
    if (m_nCur < 0 || m_nCur >= static_cast<int>(m_aBlocks.size()))
        return false;
    const auto& [name, number] = m_aBlocks[static_cast<std::size_t>(m_nCur)];
    std::vector<ReportRowKey> rows;
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        for (const Member& m : m_aMembers) {
            ReportRowKey r{};
            // Members that BlockMemberRow rejects are left out of the file.
            if (BlockMemberRow(Services().Securities(), m.dwHandle, ValidMark(m.bMark) ? m.bMark : 0, r))
                rows.push_back(r);
        }
        const std::string path = BlockFilePath(m_strDir, number);
        // On a failed write the edits stay flagged, so Store remains enabled.
        if (!WriteBlockFile(Services().Securities(), path, rows)) {
            ShowSaveFailure("Open file error!", path);
            return false;
        }
    }
    // The UserBlock entry is written only after the block file was written.
    WritePrivateProfileString("UserBlock", name, std::to_string(number), Attr(Services().Paths()));
    Changed(false);
    Services().Menus().RebuildUserBlockMenu(Services().Paths());
    if (IFrameServices* f = Services().Frame())
        f->PostStartupStep(STEP_BLOCK_CHANGED, number);
    return true;
}

void CBlockSetDlg::DeleteBlock()
{
    if (m_nCur < 0 || m_nCur >= static_cast<int>(m_aBlocks.size()))
        return;
    // The name is copied because the erase below would otherwise leave it dangling.
    const std::string name = m_aBlocks[static_cast<std::size_t>(m_nCur)].first;
    if (AfxMessageBox((name + "将被删除!").c_str(), MB_YESNO) != IDYES)
        return;
    m_aMembers.clear();
    RefillMembers(-1);
    if (CComboBox* c = Combo(*this))
        c->DeleteString(static_cast<UINT>(m_nCur));
    m_aBlocks.erase(m_aBlocks.begin() + m_nCur);
    DeletePrivateProfileKey("UserBlock", name, Attr(Services().Paths()));
    // the block's own section; never one the file needs for itself, whatever the block was called
    if (!IsReservedSection(name))
        DeletePrivateProfileSection(name, Attr(Services().Paths()));
    // Any unsaved edits to the deleted block are dropped without a prompt.
    Changed(false);
    ShowFirstBlock();
    Services().Menus().RebuildUserBlockMenu(Services().Paths());
}

BOOL CBlockSetDlg::IsContractEditFocused()
{
    // typing on the member list picks a security
    CWnd* f = GetFocus();
    return f && f == GetDlgItem(IDC_BLOCK_MEMBERS);
}

BOOL CBlockSetDlg::PreTranslateMessage(MSG* pMsg)
{
    const UINT m = pMsg->message;
    CWnd* f = GetFocus();
    if (f &&
        (f == GetDlgItem(IDC_BLOCK_SET_NAME) || f == GetDlgItem(IDC_BLOCK_MARK) || f == GetDlgItem(IDC_BLOCK_COMBO)))
        return FALSE; // every key is the control's
    // Arrow and page keys are left to the list for moving the selection; Delete removes a member
    // on key-down, and both its down and up are swallowed.
    if ((m == WM_KEYDOWN || m == WM_KEYUP) && f && f == GetDlgItem(IDC_BLOCK_MEMBERS)) {
        const UINT vk = static_cast<UINT>(pMsg->wParam);
        if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT)
            return FALSE;
        if (vk == VK_DELETE) {
            if (m == WM_KEYDOWN)
                RemoveSelected();
            return TRUE;
        }
    }
    return CContractEntryDlg::PreTranslateMessage(pMsg);
}

BOOL CBlockSetDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
    case ID_WIZARD_CHOICE:
        // A choice is taken only with lParam 0, from the code input's m_dwChosen.
        if (lParam == 0 && m_pCodeInput)
            AddChosen(m_pCodeInput->m_dwChosen);
        return TRUE;
    case IDC_BLOCK_COMBO:
        if (code == CBN_SELCHANGE)
            if (CComboBox* c = Combo(*this))
                ChooseBlock(c->GetCurSel());
        // Other combo notifications report as unhandled and do not reach the base class.
        return code == CBN_SELCHANGE;
    case IDC_BLOCK_MEMBERS:
        if (code == LBN_DBLCLK)
            RemoveSelected();
        else if (code == LBN_SELCHANGE)
            if (CListBox* l = Members(*this))
                SelectMember(l->GetCurSel());
        return code == LBN_DBLCLK || code == LBN_SELCHANGE;
    case IDC_BLOCK_MARK:
        if (code == EN_CHANGE)
            OnMarkEdited();
        return code == EN_CHANGE;
    case IDC_BLOCK_SET_NAME:
        if (code == EN_CHANGE)
            Enable(*this, IDC_BLOCK_CREATE, !GetDlgItemText(IDC_BLOCK_SET_NAME).IsEmpty());
        return code == EN_CHANGE;
    case IDC_BLOCK_CREATE:
        CreateBlock();
        return TRUE;
    case IDC_BLOCK_CLEAR:
        ClearBlock();
        return TRUE;
    case IDC_BLOCK_DELETE:
        DeleteBlock();
        return TRUE;
    case IDC_BLOCK_STORE:
        SaveBlock();
        return TRUE;
    case IDC_BLOCK_CLOSE:
        // Close takes the same path as Return, including the save prompt.
        OnCancel();
        return TRUE;
    default:
        return CContractEntryDlg::OnCommand(wParam, lParam);
    }
}

void CBlockSetDlg::OnCancel()
{
    // Cancel in the prompt keeps the dialog open with its edits.
    if (!AskSaveChanges(true))
        return; // stays open
    CContractEntryDlg::OnCancel();
}
