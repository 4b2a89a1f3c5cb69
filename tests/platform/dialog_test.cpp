// Modal dialogs answered by test handlers, data exchange with range checks, prompts from a queue,
// control notifications and menus answered in tests.
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogCommon.h"
#include "platform/ui/Menu.h"
#include "platform/core/MsgBox.h"

#include <QAbstractButton>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {
// Template id under which RegisterTestDialog stores the layout; CGroupDlg hands it to CDialog, and
// the combo test passes it to Create.
constexpr UINT kDlg = 9001;
// The radio ids are consecutive, and the tests pass kRadio1 and kRadio2 as a first-to-last range
// to GetCheckedRadioButton and CheckRadioButton.
constexpr int kEdit = 1001, kCheck = 1002, kCombo = 1003, kRadio1 = 1004, kRadio2 = 1005;

// Each dialog test calls this first, so the template is registered whatever order the tests run
// in.
void RegisterTestDialog()
{
    // Caption, style, width and height, then each control as id, class, text, style, x, y, width
    // and height. WS_GROUP on radio A opens a group that radio B joins, and WS_GROUP on the OK
    // button starts the next one; the auto-radio test relies on A and B sharing a group.
    RegisterDialogTemplate(kDlg, DialogTemplate{"分组",
                                                WS_POPUP | WS_CAPTION,
                                                200,
                                                120,
                                                {{kEdit, "edit", "", WS_TABSTOP, 10, 10, 60, 12},
                                                 {kCheck, "check", "显示", WS_TABSTOP, 10, 30, 60, 12},
                                                 {kCombo, "combo", "", CBS_DROPDOWNLIST, 10, 50, 60, 80},
                                                 {kRadio1, "radio", "A", WS_GROUP, 10, 70, 30, 12},
                                                 {kRadio2, "radio", "B", 0, 50, 70, 30, 12},
                                                 {IDOK, "defbutton", "确定", WS_GROUP, 100, 100, 40, 14},
                                                 {IDCANCEL, "button", "取消", 0, 150, 100, 40, 14}}});
}

class CGroupDlg : public CDialog {
public:
    CGroupDlg() : CDialog(kDlg) {}
    // Shown as "5" in the edit; DoDataExchange allows only 0 to 99 when reading it back.
    int m_nGroup = 5;
    int m_bShow = 1;
    // Zero-based index within the radio group, so the starting value 1 checks radio B.
    int m_nKind = 1;
    // Counts EN_CHANGE notifications from the edit, raised each time its text is set.
    int m_nChanges = 0;
    // The DDV check follows the DDX_Text of the same member, so a value read out of range fails
    // the exchange. The first test shows that failure raises one prompt and keeps the dialog open.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kEdit, m_nGroup);
        DDV_MinMaxInt(pDX, m_nGroup, 0, 99);
        DDX_Check(pDX, kCheck, m_bShow);
        DDX_Radio(pDX, kRadio1, m_nKind);
    }
    // The combo entries are added before the base call. SetItemData(1, 42) tags the second entry,
    // which the combo test reads back as 42.
    BOOL OnInitDialog() override
    {
        auto* c = static_cast<CComboBox*>(GetDlgItem(kCombo));
        c->AddString("上证");
        c->AddString("深证");
        c->SetItemData(1, 42);
        return CDialog::OnInitDialog();
    }
    // Returns FALSE for every command, so only the counting happens here and the dialog's own
    // handling is left as it is.
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        if (LOWORD(w) == kEdit && HIWORD(w) == EN_CHANGE)
            ++m_nChanges;
        return FALSE;
    }
};

// The queued handler runs inside DoModal while the dialog is shown. A first OK with 120 is
// refused; a second with 12, the check cleared and radio A checked is accepted and written back to
// the members.
TEST(Dialog, ModalExchangeKeepsTheDialogOpenOnARangeError)
{
    RegisterTestDialog();
    // The prompt log is cleared so that it holds only the one prompt the range error raises.
    ClearPrompts();
    CGroupDlg dlg;
    int attempts = 0;
    PushDialogHandler([&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(kEdit), CString("5")); // filled from the members
        EXPECT_EQ(d.IsDlgButtonChecked(kCheck), 1u);
        // m_nKind is 1, so the second button of the group, kRadio2, is checked.
        EXPECT_EQ(d.GetCheckedRadioButton(kRadio1, kRadio2), kRadio2);
        d.SetDlgItemText(kEdit, "120");
        // 120 is above 99, so the exchange fails, the prompt is logged and the dialog stays
        // visible.
        d.OnOK(); // refused: out of range, the dialog stays
        ++attempts;
        EXPECT_TRUE(d.IsWindowVisible());
        d.SetDlgItemText(kEdit, "12");
        d.CheckDlgButton(kCheck, 0);
        // Checking kRadio1 in the range kRadio1 to kRadio2 gives index 0 on the way back.
        d.CheckRadioButton(kRadio1, kRadio2, kRadio1);
        d.OnOK();
        ++attempts;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(dlg.m_nGroup, 12);
    EXPECT_EQ(dlg.m_bShow, 0);
    EXPECT_EQ(dlg.m_nKind, 0);
    // At least two, because "120" and "12" were each set into the edit.
    EXPECT_GE(dlg.m_nChanges, 2); // text set into an edit notifies EN_CHANGE
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(GetPromptLog()[0].text, CString("请输入一个介于 0 和 99 之间的整数。"));
    EXPECT_FALSE(dlg.GetSafeHwnd()); // gone after DoModal
}

TEST(Dialog, UnansweredModalDialogCancelsAndNonNumbersAreRefused)
{
    RegisterTestDialog();
    ClearPrompts();
    CGroupDlg dlg;
    // With no handler queued, DoModal returns IDCANCEL at once and adds no prompt.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL); // offscreen with no handler: never blocks
    PushDialogHandler([](CDialog& d) {
        d.SetDlgItemText(kEdit, "12abc");
        // "12abc" is not a whole integer, so reading fails, one prompt is logged and m_nGroup
        // keeps 5.
        EXPECT_FALSE(d.UpdateData(TRUE));
        d.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nGroup, 5);
    ASSERT_EQ(GetPromptLog().size(), 1u);
}

TEST(Dialog, ComboItemsAndAutoRadioGroups)
{
    RegisterTestDialog();
    CGroupDlg dlg;
    // Created modeless from the same template, so OnInitDialog has filled the combo and
    // DestroyWindow must end it.
    ASSERT_TRUE(dlg.Create(kDlg));
    auto* c = static_cast<CComboBox*>(dlg.GetDlgItem(kCombo));
    EXPECT_EQ(c->GetCount(), 2);
    // No entry is selected until SetCurSel, which returns the index it selected.
    EXPECT_EQ(c->GetCurSel(), CB_ERR);
    EXPECT_EQ(c->SetCurSel(1), 1);
    EXPECT_EQ(c->GetItemData(1), 42u);
    EXPECT_EQ(c->GetLBText(1), CString("深证"));
    EXPECT_EQ(c->GetWindowText(), CString("深证"));
    // A start of -1 searches the whole list from the top.
    EXPECT_EQ(c->FindStringExact(-1, "上证"), 0);
    auto* r1 = static_cast<CButton*>(dlg.GetDlgItem(kRadio1));
    auto* r2 = static_cast<CButton*>(dlg.GetDlgItem(kRadio2));
    r1->SetCheck(BST_CHECKED);
    // a user click on B checks B and clears A
    static_cast<QAbstractButton*>(r2->GetWidget())->click();
    EXPECT_EQ(r1->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(r2->GetCheck(), BST_CHECKED);
    dlg.DestroyWindow();
}

// One IDNO is queued. The first prompt takes it, and later prompts fall back to their default
// button: Yes for MB_YESNO, the third button (Cancel) under MB_DEFBUTTON3, and OK for MB_OK. The
// log keeps all four, with their captions.
TEST(Prompt, AnswersComeFromTheQueueThenTheDefaultButton)
{
    ClearPrompts();
    PushPromptAnswer(IDNO);
    EXPECT_EQ(AfxMessageBox("删除?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("删除?", MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("删除?", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "连接失败", "连接主站", MB_OK | MB_ICONHAND), IDOK);
    ASSERT_EQ(GetPromptLog().size(), 4u);
    EXPECT_EQ(GetPromptLog()[3].caption, CString("连接主站"));
}

// Records every notification code it receives. For UDN_DELTAPOS it refuses a step whose target,
// iPos + iDelta, exceeds m_nRefuseAbove. The default of 1000 lets every step in a small range
// through.
class CSpinOwner : public CWnd {
public:
    std::vector<UINT> m_codes;
    int m_nRefuseAbove = 1000;
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT* pResult) override
    {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        m_codes.push_back(hdr->code);
        if (hdr->code == UDN_DELTAPOS) {
            // NMUPDOWN begins with an NMHDR, so the same pointer is read again as the up-down
            // notification.
            const auto* ud = reinterpret_cast<const NMUPDOWN*>(l);
            *pResult = ud->iPos + ud->iDelta > m_nRefuseAbove; // refuse the step
        }
        return TRUE;
    }
};

TEST(Controls, SpinStepsAskTheOwnerAndStayInRange)
{
    CSpinOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_VISIBLE, CRect(0, 0, 40, 20), &owner, 1370));
    CSpinButtonCtrl spin;
    // UDS_SETBUDDYINT makes the spin write its position into the buddy edit, which shows "2" after
    // SetPos.
    ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT, CRect(40, 0, 56, 20), &owner, 1371));
    spin.SetBuddy(&buddy);
    spin.SetRange32(0, 3);
    spin.SetPos(2);
    EXPECT_EQ(buddy.GetWindowText(), CString("2"));
    spin.Step(1);
    // The range is 0 to 3 and the first step reached 3, so this step leaves the position at 3.
    spin.Step(1); // at the top: stays
    EXPECT_EQ(spin.GetPos(), 3);
    owner.m_nRefuseAbove = 1;
    // The target is 3 - 1 = 2, which is above 1, so the owner's OnNotify sets *pResult and the
    // position and buddy text stay at 3.
    spin.Step(-1); // 2: refused by the owner
    EXPECT_EQ(spin.GetPos(), 3);
    EXPECT_EQ(buddy.GetWindowText(), CString("3"));
    EXPECT_EQ(owner.m_codes.size(), 3u);
}

// CSpinOwner is reused only to record codes. SetCurSel from code returns the previous index, 0,
// and sends nothing; a change made through the tab bar sends TCN_SELCHANGE.
TEST(Controls, TabsNotifyOnlyTheUsersChangesAndCopyTextSafely)
{
    CSpinOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0));
    CTabCtrl tab;
    ASSERT_TRUE(tab.Create(WS_VISIBLE, CRect(0, 0, 300, 24), &owner, 1182));
    tab.InsertItem(0, "自选股", 7);
    tab.InsertItem(1, "上证A股", 8);
    EXPECT_EQ(tab.SetCurSel(1), 0);
    EXPECT_TRUE(owner.m_codes.empty());
    char buf[5];
    // The fields follow the TCITEM order: mask, state, state mask, text buffer, its size, image
    // and lParam. With a 5-byte buffer the text is cut to 4 bytes plus the terminator.
    TCITEM item{TCIF_TEXT | TCIF_PARAM, 0, 0, buf, sizeof buf, 0, 0};
    ASSERT_TRUE(tab.GetItem(1, &item));
    // lParam is the 8 given as the third argument of InsertItem.
    EXPECT_EQ(item.lParam, 8);
    EXPECT_EQ(std::strlen(buf), 4u);                            // cut to the buffer, terminated
    static_cast<QTabBar*>(tab.GetWidget())->setCurrentIndex(0); // as a click does
    EXPECT_EQ(owner.m_codes, std::vector<UINT>{TCN_SELCHANGE});
}

TEST(Controls, CommonDialogsAnswerFromTheQueue)
{
    // A save dialog with default extension "txt", initial name "导出" and a filter whose pairs are
    // separated by "|".
    CFileDialog save(FALSE, "txt", "导出", OFN_OVERWRITEPROMPT, "文本文件 (*.txt)|*.txt||");
    EXPECT_EQ(save.DoModal(), IDCANCEL); // offscreen, nothing queued
    PushFileDialogAnswer("/tmp/报表");
    EXPECT_EQ(save.DoModal(), IDOK);
    // The queued name had no extension, so the default "txt" was added.
    EXPECT_EQ(save.GetPathName(), CString("/tmp/报表.txt"));
    EXPECT_EQ(save.GetFileExt(), CString("txt"));
    // The initial colour is RGB(1, 2, 3); the queued answer replaces it when DoModal returns IDOK.
    CColorDialog color(RGB(1, 2, 3));
    PushColorDialogAnswer(RGB(255, 0, 0));
    EXPECT_EQ(color.DoModal(), IDOK);
    EXPECT_EQ(color.GetColor(), RGB(255, 0, 0));
}

// Records command ids and, through OnUpdateCmdUI, disables 35002 and checks 35001, which
// TrackPopupMenu applies before taking a choice.
class COwner : public CWnd {
public:
    std::vector<UINT> m_cmds;
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        m_cmds.push_back(LOWORD(w));
        return TRUE;
    }
    BOOL OnUpdateCmdUI(CCmdUI* p) override
    {
        if (p->m_nID == 35002)
            p->Enable(FALSE);
        if (p->m_nID == 35001)
            p->SetCheck(1);
        return TRUE;
    }
};

TEST(Menu, ItemsMoveBetweenMenusAndTrackedChoicesArriveAsCommands)
{
    CMenu bar, popup;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 35001, "日线\tF8");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, 35002, "周线");
    // Detach passes the popup's handle to the bar, so the popup CMenu no longer owns it.
    bar.AppendMenu(MF_POPUP, popup.Detach(), "分析");
    // Inserted at position 0, the "系统" item moves the popup to position 1.
    bar.InsertMenu(0, MF_BYPOSITION | MF_STRING, 34000, "系统");
    EXPECT_EQ(bar.GetMenuItemCount(), 2);
    // An item that opens a popup has no command id, so GetMenuItemID returns -1.
    EXPECT_EQ(bar.GetMenuItemID(1), static_cast<UINT>(-1));
    CMenu* sub = bar.GetSubMenu(1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetMenuItemCount(), 3);
    EXPECT_EQ(bar.GetMenuString(35001, MF_BYCOMMAND), CString("日线\tF8"));
    // CheckMenuItem returns the item's previous state, here unchecked.
    EXPECT_EQ(bar.CheckMenuItem(35002, MF_CHECKED), 0u);
    EXPECT_EQ(bar.GetMenuState(35002, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    // a popup removed from the bar lives on and can be put elsewhere
    const HMENU hSub = sub->m_hMenu;
    // RemoveMenu takes the item off the bar and leaves the popup itself in place, still holding
    // its three items.
    EXPECT_TRUE(bar.RemoveMenu(1, MF_BYPOSITION));
    CMenu other;
    other.CreatePopupMenu();
    EXPECT_TRUE(other.AppendMenu(MF_POPUP, hSub, "分析"));
    EXPECT_EQ(other.GetSubMenu(0)->GetMenuItemCount(), 3);

    COwner owner;
    ASSERT_TRUE(owner.Create(nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    CMenu* track = CMenu::FromHandle(hSub);
    PushMenuAnswer(35002); // disabled by the command route: nothing chosen
    // 35002 is disabled by the owner's update route, so the queued answer chooses nothing and
    // TPM_RETURNCMD returns 0.
    EXPECT_EQ(track->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0);
    EXPECT_EQ(track->GetMenuState(35001, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    PushMenuAnswer(35001);
    // Without TPM_RETURNCMD the choice is sent to the owner as a command, delivered only when
    // PumpWaitingMessages runs.
    EXPECT_TRUE(track->TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, &owner));
    EXPECT_EQ(track->TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, &owner), FALSE); // offscreen: dismissed
    PumpWaitingMessages();
    // Only 35001 arrives: the disabled choice and the dismissed third menu sent no command.
    EXPECT_EQ(owner.m_cmds, std::vector<UINT>{35001});
}
} // namespace
