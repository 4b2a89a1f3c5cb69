// The block settings window in the running frame: opened by the frame's commands with the keyboard
// wizard docked beside it; a new block filled by typing codes, a relative mark, saved through the
// block file and shown by an open list of that block; refused names; deleting; closing with changes.
#include "app/PageArea.h"
#include "market/Records.h"
#include "platform/ui/Controls.h"
#include "quotes/core/Blocks.h"
#include "support/StationFrame.h"

#include <cctype>
#include <functional>
#include <cstring>
#include <mutex>

namespace {

using bvtest::WaitFor;

class BlockSettings : public StationFrame {
protected:
    void Open()
    {
        frame->SendMessage(WM_COMMAND, ID_USER_BLOCK_SETTINGS, 0);
        dlg = dynamic_cast<CBlockSetDlg*>(frame->BlockSettings());
        ASSERT_NE(dlg, nullptr);
        wiz = FrameCodeInput();
        ASSERT_NE(wiz, nullptr);
    }
    QWidget* Item(int id) const { return dlg->GetDlgItem(id)->GetWidget(); }
    // a code typed on the member list goes to the wizard, whose Enter hands the choice over
    void AddByCode(const STOCKCODE* rec)
    {
        // a share by its code, a contract by the code it shows (its short name)
        const char* shown = rec->abKey[0] < 48 ? reinterpret_cast<const char*>(rec->abKey + 1) : rec->szName;
        std::string code(shown, strnlen(shown, 6));
        code.erase(code.find_last_not_of(' ') + 1);
        dlg->GetWidget()->activateWindow();
        dlg->GetDlgItem(IDC_BLOCK_MEMBERS)->SetFocus();
        PumpWaitingMessages();
        ASSERT_TRUE(dlg->IsContractEditFocused())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        Type(Item(IDC_BLOCK_MEMBERS), code.substr(0, 1));
        // the wizard searches without regard to case
        auto upper = [](std::string t) {
            for (char& c : t)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return t;
        };
        ASSERT_TRUE(WaitFor(
            [&] { return wiz->IsWindowVisible() && upper(wiz->TypedText()) == upper(code.substr(0, 1)); }, 2000));
        Type(wiz->m_edit.GetWidget(), code.substr(1));
        EXPECT_EQ(upper(wiz->TypedText()), upper(code));
        bvtest::typeKey(wiz->m_edit.GetWidget(), Qt::Key_Return);
        PumpWaitingMessages();
    }
    void SelectMember(int i)
    {
        dynamic_cast<CListBox*>(dlg->GetDlgItem(IDC_BLOCK_MEMBERS))->SetCurSel(i);
        dlg->SendMessage(WM_COMMAND, MAKELONG(IDC_BLOCK_MEMBERS, LBN_SELCHANGE), 0);
    }
    void TypeMark(const std::string& text)
    {
        dlg->SetDlgItemText(IDC_BLOCK_MARK, "");
        Type(Item(IDC_BLOCK_MARK), text);
    }
    std::string LastPrompt() const { return GetPromptLog().empty() ? "" : GetPromptLog().back().text.c_str(); }
    static std::string Attr(const std::string& section, const std::string& key)
    {
        return GetPrivateProfileString(section, key, "", "BlkAttr.cfg");
    }

    CBlockSetDlg* dlg = nullptr;
    CCodeInputDlg* wiz = nullptr;
};

TEST_F(BlockSettings, NewBlockFilledByCodesWithARelativeMarkIsSavedAndShown)
{
    Open();
    frame->SendMessage(WM_COMMAND, ID_BLOCK_SETTINGS_ADMIN, 0); // while it is open the commands make no second one
    EXPECT_EQ(frame->BlockSettings(), dlg);
    ASSERT_EQ(dlg->m_aBlocks.size(), 1u); // the shipped "自选股", loaded
    EXPECT_EQ(dlg->m_nCur, 0);
    EXPECT_EQ(wiz->m_pOwnerWnd, dlg);
    EXPECT_TRUE(wiz->IsWindowVisible());

    dlg->SetDlgItemText(IDC_BLOCK_SET_NAME, "  我的期货");
    PushPromptAnswer(IDOK);
    dlg->SendMessage(WM_COMMAND, IDC_BLOCK_CREATE, 0);
    EXPECT_EQ(LastPrompt(), "要新添加板块\"我的期货\"吗?");
    ASSERT_EQ(dlg->m_aBlocks.size(), 2u);
    EXPECT_EQ(dlg->m_nCur, 1);
    const int number = dlg->m_aBlocks[1].second;
    EXPECT_GT(number, MAIN_WATCH_BLOCK);
    EXPECT_TRUE(dlg->m_bChanged);

    // a list of the new block is open while it is edited
    ASSERT_TRUE(frame->PageArea().ReplacePageView(CreateReportPage(CReportPageView::BlockPage(number))));
    CReportPageView* list = Page();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->m_aRows.empty());

    const STOCKCODE* stock = &Securities().pStockCode[0];
    const STOCKCODE* contract = nullptr;
    for (int i = 0; i < Securities().nQhCount && !contract; ++i)
        if ((Securities().pQhInfo[i].bFlags & 0x02) && (Securities().pQhInfo[i].bKind & 0x01))
            contract = &Securities().pQhCode[i];
    ASSERT_NE(contract, nullptr);
    AddByCode(stock);
    AddByCode(contract);
    ASSERT_EQ(dlg->m_aMembers.size(), 2u);
    EXPECT_EQ(dlg->m_aMembers[0].dwHandle, HANDLE_STOCK_BASE);
    EXPECT_EQ(dlg->m_aMembers[1].dwHandle, HANDLE_QH_BASE + static_cast<DWORD>(contract - Securities().pQhCode));
    EXPECT_TRUE(wiz->TypedText().empty()) << "the wizard's input is cleared after each choice";
    // the same stock again is refused by name
    ClearPrompts();
    AddByCode(stock);
    EXPECT_EQ(dlg->m_aMembers.size(), 2u);
    EXPECT_NE(LastPrompt().find(" 已在用户自选股列表中"), std::string::npos) << LastPrompt();

    // the relative mark: only for the futures member; 30 is no mark, 25 becomes 255
    SelectMember(0);
    EXPECT_FALSE(dlg->GetDlgItem(IDC_BLOCK_MARK)->IsWindowEnabled());
    SelectMember(1);
    ASSERT_TRUE(dlg->GetDlgItem(IDC_BLOCK_MARK)->IsWindowEnabled());
    TypeMark("30");
    EXPECT_EQ(std::string(dlg->GetDlgItemText(IDC_BLOCK_MARK).c_str()), "");
    EXPECT_EQ(dlg->m_aMembers[1].bMark, 0);
    TypeMark("25");
    EXPECT_EQ(std::string(dlg->GetDlgItemText(IDC_BLOCK_MARK).c_str()), "255");
    EXPECT_EQ(dlg->m_aMembers[1].bMark, MARK_ALL);
    EXPECT_NE(std::string(dynamic_cast<CListBox*>(dlg->GetDlgItem(IDC_BLOCK_MEMBERS))->GetText(1).c_str()).find("255"),
              std::string::npos);
    EXPECT_TRUE(bvtest::renderToPng(dlg->GetWidget(), bvtest::screenFile("quotes_block_settings")));

    // saved: the names, the records (a stock by its exchange number, the variety entry with its mark)
    dlg->SendMessage(WM_COMMAND, IDC_BLOCK_STORE, 0);
    EXPECT_FALSE(dlg->m_bChanged);
    EXPECT_EQ(Attr("UserBlock", "我的期货"), std::to_string(number));
    std::vector<ReportRowKey> stored;
    ASSERT_TRUE(ReadBlockRecords(BlockFilePath(list->m_strBlockDir, number), stored));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(std::memcmp(stored[0].abKey, stock->abKey, 7), 0);
    EXPECT_EQ(int{stored[0].wIndex}, int{stock->wNumber});
    EXPECT_EQ(std::memcmp(stored[1].abKey, contract->abKey, 7), 0);
    EXPECT_EQ(int{stored[1].bMark}, MARK_ALL);
    // the open list reads the block again: the stock and the live contracts of the variety
    ASSERT_TRUE(WaitFor([&] { return list->m_aRows.size() >= 2; }, 3000));
    EXPECT_EQ(std::memcmp(list->m_aRows[0].abKey, stock->abKey, 7), 0);
    for (std::size_t i = 1; i < list->m_aRows.size(); ++i)
        EXPECT_EQ(std::memcmp(list->m_aRows[i].abKey, contract->abKey, 4), 0) << i;
    // and the editor, opened again later, lists what was saved
    dlg->ChooseBlock(0);
    dlg->ChooseBlock(1);
    ASSERT_EQ(dlg->m_aMembers.size(), 2u);
    EXPECT_EQ(int{dlg->m_aMembers[1].bMark}, MARK_ALL);

    // deleted: the name goes, the file stays, the first block is shown
    PushPromptAnswer(IDYES);
    dlg->SendMessage(WM_COMMAND, IDC_BLOCK_DELETE, 0);
    EXPECT_EQ(LastPrompt(), "我的期货将被删除!");
    EXPECT_EQ(Attr("UserBlock", "我的期货"), "");
    EXPECT_TRUE(dir.exists("blk" + std::to_string(number) + ".blk"));
    EXPECT_EQ(dlg->m_nCur, 0);
    ASSERT_EQ(dlg->m_aBlocks.size(), 1u);
}

TEST_F(BlockSettings, RefusedNamesMakeNoBlock)
{
    Open();
    struct Case {
        const char* name;
        const char* why; // a part of the message
    };
    const Case cases[] = {{"", ""},     {"a=b", "="},  {"[板块]", "["},
                          {"x;y", ";"}, {"名字 ", ""}, {"自选股", "本名字已存在"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPrompts();
        dlg->SetDlgItemText(IDC_BLOCK_SET_NAME, c.name);
        dlg->CreateBlock();
        ASSERT_EQ(GetPromptLog().size(), 1u) << "refused before the confirmation";
        EXPECT_NE(LastPrompt().find(c.why), std::string::npos) << LastPrompt();
        EXPECT_EQ(dlg->m_aBlocks.size(), 1u);
    }
}

TEST_F(BlockSettings, DeletingABlockKeepsTheFilesOwnSections)
{
    Open();
    const std::string next = Attr("System", "NewBlkId");
    // a block may be called like a section the file needs; deleting it must leave that section
    dlg->SetDlgItemText(IDC_BLOCK_SET_NAME, "System");
    PushPromptAnswer(IDOK);
    dlg->CreateBlock();
    ASSERT_EQ(dlg->m_aBlocks.size(), 2u);
    ASSERT_TRUE(dlg->SaveBlock());
    PushPromptAnswer(IDYES);
    dlg->DeleteBlock();
    EXPECT_EQ(Attr("UserBlock", "System"), "");
    EXPECT_NE(Attr("System", "NewBlkId"), "");
    EXPECT_GT(std::stoi(Attr("System", "NewBlkId")), std::stoi(next));
    EXPECT_EQ(Attr("UserBlock", "自选股"), "5000");
}

TEST_F(BlockSettings, ANewBlockAfterTheLastNumberTakesAFreeOne)
{
    WritePrivateProfileString("System", "NewBlkId", "2147483647", "BlkAttr.cfg");
    Open();
    dlg->SetDlgItemText(IDC_BLOCK_SET_NAME, "新板块");
    PushPromptAnswer(IDOK);
    dlg->CreateBlock();
    ASSERT_EQ(dlg->m_aBlocks.size(), 2u);
    EXPECT_EQ(dlg->m_aBlocks[1].second, MAIN_WATCH_BLOCK + 1);
    ASSERT_TRUE(dlg->SaveBlock());
    EXPECT_EQ(Attr("UserBlock", "新板块"), std::to_string(MAIN_WATCH_BLOCK + 1));
}

// Esc, and the window's close button (Alt+F4 asks the same): each closes the dialog the way its own
// close button does, so the wizard is the frame's again and the commands open the dialog anew.
TEST_F(BlockSettings, EveryWayOfClosingGivesTheWizardBack)
{
    // Esc where the user's keys go: the name edit and the block list take every key themselves
    auto esc = [](int control) {
        return [control](CBlockSetDlg* d) {
            d->GetWidget()->activateWindow();
            d->GetDlgItem(control)->SetFocus();
            PumpWaitingMessages();
            bvtest::typeKey(QApplication::focusWidget(), Qt::Key_Escape);
        };
    };
    const struct {
        const char* how;
        std::function<void(CBlockSetDlg*)> close;
    } ways[] = {
        {"Esc in the name edit", esc(IDC_BLOCK_SET_NAME)},
        {"Esc in the block list", esc(IDC_BLOCK_COMBO)},
        {"the window's close button", [](CBlockSetDlg* d) { d->GetWidget()->close(); }},
    };
    int code = 2;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Open();
        ASSERT_EQ(wiz->m_pOwnerWnd, dlg);
        way.close(dlg);
        ASSERT_TRUE(WaitFor([&] { return frame->BlockSettings() == nullptr; }, 3000));
        EXPECT_EQ(wiz->m_pOwnerWnd, frame);
        EXPECT_FALSE(wiz->IsWindowVisible());
        // a code typed on the page goes to the wizard, and Enter takes it
        const STOCKCODE* rec = &Securities().pStockCode[code++];
        TypeCodeAndEnter(std::string(reinterpret_cast<const char*>(rec->abKey + 1), 6));
        ASSERT_NE(Securities().pLinkStock, nullptr);
        EXPECT_EQ(std::memcmp(Securities().pLinkStock->abKey, rec->abKey, 7), 0);
        EXPECT_FALSE(wiz->IsWindowVisible());
    }
    Open();
    EXPECT_TRUE(dlg->IsWindowVisible());
}

TEST_F(BlockSettings, ClosingWithChangesAsksAndGivesTheWizardBack)
{
    Open();
    AddByCode(&Securities().pStockCode[1]);
    ASSERT_TRUE(dlg->m_bChanged);
    PushPromptAnswer(IDCANCEL);
    dlg->SendMessage(WM_COMMAND, IDC_BLOCK_CLOSE, 0);
    PumpWaitingMessages();
    EXPECT_EQ(LastPrompt(), "板块已经改变。\n保存设定吗?");
    EXPECT_EQ(frame->BlockSettings(), dlg) << "Cancel keeps it open";
    PushPromptAnswer(IDYES);
    dlg->SendMessage(WM_COMMAND, IDC_BLOCK_CLOSE, 0);
    ASSERT_TRUE(WaitFor([&] { return frame->BlockSettings() == nullptr; }, 3000));
    EXPECT_EQ(wiz->m_pOwnerWnd, frame);
    EXPECT_FALSE(wiz->IsWindowVisible());
    std::vector<ReportRowKey> stored;
    ASSERT_TRUE(ReadBlockRecords(BlockFilePath(ProgramPaths().strHomeDir.c_str(), MAIN_WATCH_BLOCK), stored));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(std::memcmp(stored.back().abKey, Securities().pStockCode[1].abKey, 7), 0);
    // the commands open it again
    frame->SendMessage(WM_COMMAND, ID_BLOCK_SETTINGS_ADMIN, 0);
    EXPECT_NE(frame->BlockSettings(), nullptr);
}

} // namespace
