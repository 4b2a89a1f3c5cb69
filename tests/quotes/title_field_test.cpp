// The header settings dialog keeps a width and an alignment for each chosen column while it is
// open: they follow their column when it moves, and the stored set still holds the numbers alone.
// Deleting a set renumbers the lists and stored choices of the sets after it.
#include "app/PageArea.h"
#include "pages/core/ProgramPaths.h"
#include "platform/ui/Controls.h"
#include "quotes/ReportDialogs.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/HeaderSets.h"
#include "support/StationFrame.h"

namespace {

class TitleField : public StationFrame {};

TEST_F(TitleField, WidthAndAlignmentFollowTheirColumn)
{
    CReportPageView* page = Page();
    ASSERT_NE(page, nullptr);
    const int shown = page->m_pTable->m_nHeaderSet;
    const std::string value = HeaderSets().At(shown)->strValue;
    bool ran = false;
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = dynamic_cast<CTitleFieldDlg&>(d);
        auto* set = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_SET_COLUMNS));
        ASSERT_GE(set->GetCount(), 3);
        ASSERT_EQ(dlg.m_aEntries.size(), static_cast<std::size_t>(set->GetCount()));
        EXPECT_EQ(dlg.m_aEntries[0].wAlign, 2) << "drawn right-aligned by default";
        auto select = [&](int i) {
            set->SetCurSel(i);
            dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_SET_COLUMNS, LBN_SELCHANGE), 0);
        };
        auto checked = [&](int k) { return dynamic_cast<CButton*>(dlg.GetDlgItem(IDC_ALIGN_LEFT + k))->GetCheck(); };
        const DWORD first = dlg.m_aEntries[0].dwColumn;
        // the first column: 80 wide, centred
        select(0);
        dlg.SetDlgItemText(IDC_COLUMN_WIDTH, "80");
        dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_ALIGN_LEFT + 1, BN_CLICKED), 0);
        select(2);
        EXPECT_EQ(std::string(dlg.GetDlgItemText(IDC_COLUMN_WIDTH).c_str()), "0");
        EXPECT_EQ(checked(2), 1);
        // it moves down one place and keeps both
        select(0);
        EXPECT_EQ(std::string(dlg.GetDlgItemText(IDC_COLUMN_WIDTH).c_str()), "80");
        EXPECT_EQ(checked(1), 1);
        EXPECT_EQ(checked(2), 0);
        dlg.MoveSelected(1);
        EXPECT_EQ(dlg.m_aEntries[1].dwColumn, first);
        EXPECT_EQ(dlg.m_aEntries[1].dwWidth, 80u);
        EXPECT_EQ(dlg.m_aEntries[1].wAlign, 1);
        EXPECT_EQ(std::string(dlg.GetDlgItemText(IDC_COLUMN_WIDTH).c_str()), "80");
        // removing the entry before it leaves it in place with its values
        select(0);
        dlg.RemoveSelected();
        EXPECT_EQ(dlg.m_aEntries[0].dwColumn, first);
        EXPECT_EQ(dlg.m_aEntries[0].dwWidth, 80u);
        EXPECT_EQ(dlg.SetColumns().size(), dlg.m_aEntries.size());
        EXPECT_TRUE(bvtest::renderToPng(dlg.GetWidget(), bvtest::screenFile("quotes_title_field_width")));
        ran = true;
        PushPromptAnswer(IDNO); // "原抬头设定已经改变。\n保存吗？"
        dlg.OnOK();
    });
    page->HeaderSettings();
    EXPECT_TRUE(ran);
    EXPECT_EQ(HeaderSets().At(shown)->strValue, value) << "not saved: the set is as it was";
}

TEST_F(TitleField, DeletingASetRenumbersTheChoicesOfLaterSets)
{
    // the sets of this program directory, as a fresh start reads them (an earlier test's frame
    // loaded those of its own directory)
    HeaderSets().Load(ProgramPaths().strCfgFile.c_str());
    HeaderSets().LoadTitles(ProgramPaths().strBlkAttrCfg.c_str());
    const int a = HeaderSets().SaveAs("甲", {1, 2, 3});
    const int b = HeaderSets().SaveAs("乙", {1, 4});
    ASSERT_EQ(b, a + 1);
    ASSERT_TRUE(HeaderSets().SetBlockTitle(777, a)); // a category that chose the set to go
    ASSERT_TRUE(HeaderSets().SetBlockTitle(MAIN_WATCH_BLOCK, b));
    ASSERT_TRUE(frame->PageArea().ReplacePageView(CreateReportPage(CReportPageView::BlockPage(MAIN_WATCH_BLOCK))));
    CReportPageView* page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_pTable->m_nHeaderSet, b);

    // the settings dialog deletes set 甲, then is left with Cancel
    PushDialogHandler([&](CDialog& d) {
        auto& dlg = dynamic_cast<CTitleFieldDlg&>(d);
        dlg.ChooseSet(a);
        PushPromptAnswer(IDYES); // "甲将被删除!"
        dlg.DeleteShown();
        dlg.OnCancel();
    });
    page->HeaderSettings();

    // the list still shows 乙, now one place lower, and its stored choice says so
    ASSERT_EQ(HeaderSets().At(a)->strName, "乙");
    EXPECT_EQ(page->m_pTable->m_nHeaderSet, a);
    EXPECT_EQ(HeaderSets().TitleOf(MAIN_WATCH_BLOCK), a);
    EXPECT_EQ(GetPrivateProfileString("BlkTitle", std::to_string(MAIN_WATCH_BLOCK), "", "BlkAttr.cfg"),
              std::to_string(a));
    // the choice of the deleted set is gone rather than pointing at its successor
    EXPECT_EQ(HeaderSets().TitleOf(777), -1);
    EXPECT_EQ(GetPrivateProfileString("BlkTitle", "777", "", "BlkAttr.cfg"), "");
}

} // namespace
