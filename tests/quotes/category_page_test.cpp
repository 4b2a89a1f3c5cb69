// The menu's categories in the running frame against the simulated station: each menu item opens
// the report list of its category with the rows the station's own market gives; an option list
// chosen as the option menu shows again through the menu that reads it; compound-field columns
// follow their switch per category and the association dialog opens on the current row.
#include "app/App.h"
#include "app/MainFrame.h"
#include "pages/Menus.h"
#include "app/PageKinds.h"
#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "quotes/CompoundFieldDlg.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/CategoryRows.h"
#include "quotes/core/CompoundFields.h"
#include "quotes/core/HeaderSets.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using bvtest::WaitFor;

// Skips the key's leading market byte and takes the six code characters after it, so every key
// prints the same way in expected strings.
std::string Code(const BYTE* key) { return std::string(reinterpret_cast<const char*>(key + 1), 6); }
// Reads four bytes through memcpy, in the machine's byte order, so a field at any offset of a
// record can be read without an aligned pointer.
LONG Le32(const BYTE* p)
{
    LONG v;
    std::memcpy(&v, p, 4);
    return v;
}

class CategoryPage : public ::testing::Test {
protected:
    // The order matters: files go into the temporary program directory and the station's port goes
    // into the profile before the frame is assembled. The frame is only used once the page and
    // both security tables have arrived.
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
        dir.copyResource("TblCol.cfg");
        // night-session varieties named as the station keys them
        dir.write("NightTrade.cfg", "30 117 0\n31 282 2\n");
        // an association for the main copper contract, shown as one extra column
        CompoundFieldAssoc a{};
        // The literal is split because a hex escape takes every hex digit after it, so
        // "\x30117509" would not be the byte 0x30 followed by the code.
        std::memcpy(a.aKeys[0].abKey,
                    "\x30"
                    "117509",
                    7);
        // Six bytes, with no terminator copied: the formula ends only because a{} zero-filled the
        // record.
        std::memcpy(a.aFields[0].szFormula, "SPREAD", 6);
        Utf8ToField("价差", a.aFields[0].szField, sizeof a.aFields[0].szField);
        a.aFields[0].bDecimals = 2;
        a.aFields[0].wFieldId = 7;
        // The association is written as the raw bytes of the struct, so the file's layout is
        // whatever CompoundFieldAssoc's layout is.
        dir.write("FmFld.dat", std::string(reinterpret_cast<const char*>(&a), sizeof a));
        station.AddUser("demo", "demo");
        ASSERT_TRUE(station.Start());
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station.Port()), "bvterm.ini");
        // These hooks and the report page factory stay set for the whole process, which is why
        // TearDown sets the two pointers back to null.
        g_pfnCreateStartPage = &CreateStartReportPage;
        g_pfnCreateCompoundFieldDlg = &CreateCompoundFieldDialog;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        BuildStartupPaths();
        frame = AssembleMainFrame("BrenvikVelmar", true);
        ASSERT_NE(frame, nullptr);
        bvtest::ShowFrame(frame, 1000, 700);
        hFrame = frame->m_hWnd;
        // Waits up to 8000 ms. Both the futures count and the stock count must be non-zero,
        // because the cases compare against both kinds of security.
        ASSERT_TRUE(WaitFor([&] { return Page() && Securities().nQhCount > 0 && Securities().nStockCount > 0; }, 8000));
    }
    void TearDown() override
    {
        g_pfnCreateStartPage = nullptr;
        g_pfnCreateCompoundFieldDlg = nullptr;
        if (hFrame)
            bvtest::CloseFrame(hFrame, 3000);
        // Puts the header sets back to a default object so column choices made by one test do not
        // reach the next one.
        HeaderSets() = CHeaderSets();
        ClearPrompts();
    }
    // Returns null when the active view is not a report page, and every wait on a page relies on
    // that.
    CReportPageView* Page() const { return dynamic_cast<CReportPageView*>(frame->GetActiveView()); }
    // opens the menu item of a block name; the page that shows it
    CReportPageView* Open(const std::string& name, char kind = 0)
    {
        // The loop does not stop at the first match, so the last entry with the block id (and the
        // kind, when one is given) wins. A kind of 0 accepts any kind.
        const MenuBlockEntry* e = nullptr;
        for (const auto& x : MenuSet().Entries())
            if (x->dwBlockId == MenuSet().BlockIdByName(name) && (!kind || x->cKind == kind))
                e = x.get();
        // ADD_FAILURE records the missing item without ending the test. The caller then gets null,
        // and its ASSERT_NE stops it there.
        if (!e)
            ADD_FAILURE() << "no menu item for " << name;
        if (!e)
            return nullptr;
        // The menu item is sent as a plain WM_COMMAND with the entry's command id, as a click on
        // it would be.
        frame->SendMessage(WM_COMMAND, e->dwCmdId, 0);
        const DWORD id = e->dwBlockId;
        // The page counts as shown only when it has the entry's category id and a table. The page
        // is returned even if the wait timed out, so later checks report what went wrong.
        EXPECT_TRUE(WaitFor([&] { return Page() && Page()->m_dwCategoryId == id && Page()->m_pTable; }, 3000)) << name;
        return Page();
    }
    // Joins the page's row codes with single spaces, in row order, to match the expected strings.
    static std::string Codes(const CReportPageView* p)
    {
        std::string s;
        for (const ReportRowKey& r : p->m_aRows)
            s += (s.empty() ? "" : " ") + Code(r.abKey);
        return s;
    }
    void Shot(const char* name)
    {
        // Invalidates and pumps messages so the picture holds the latest rows before it is
        // rendered.
        Page()->Invalidate();
        PumpWaitingMessages();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name)));
    }
    // the station's contracts by what a test asks of them
    const std::vector<sim::SimContract>& Contracts() const { return station.Market().Contracts(); }
    // Contracts before this index make up the first part. MainContracts looks only at them, and
    // the tests use PartA() up to the end for the second part.
    int PartA() const { return station.Market().FuturesCountA(); }
    std::string Name(const sim::SimContract& c) const { return reinterpret_cast<const char*>(c.abRec + 8); }
    // the largest open interest of each variety (market byte and three characters), in key order
    std::string MainContracts(const std::vector<std::string>& varieties = {}) const
    {
        // A std::map keyed by market byte plus variety gives key order when iterated. Using
        // best[v] inserts a null entry the first time a variety is seen, and !best[v] catches that
        // case.
        std::map<std::string, const sim::SimContract*> best;
        for (int i = 0; i < PartA(); ++i) {
            const sim::SimContract& c = Contracts()[static_cast<std::size_t>(i)];
            const std::string v(reinterpret_cast<const char*>(c.abRec), 4);
            // Strict comparison, so when open interest ties the earlier contract stays. For
            // example, 900 against 700 for copper keeps 117508.
            if (!best[v] || Le32(c.abRec + 41) > Le32(best[v]->abRec + 41))
                best[v] = &c;
        }
        std::string s;
        if (varieties.empty()) {
            for (const auto& [v, c] : best)
                s += (s.empty() ? "" : " ") + Code(c->abRec);
        } else {
            // With varieties given, the result follows their order rather than key order.
            for (const std::string& v : varieties)
                s += (s.empty() ? "" : " ") + Code(best[v]->abRec);
        }
        return s;
    }

    bvtest::TempProgramDir dir;
    // Built by a lambda that is called at once, so the member can be set up in place with no
    // pushes on a timer and 12 stocks per type. It is mutable because const helpers reach Market()
    // through it.
    mutable sim::CSimStation station{[] {
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.nStocksPerType = 12;
        return c;
    }()};
    CMainFrame* frame = nullptr;
    HWND hFrame = 0;
};

TEST_F(CategoryPage, MenuItemsShowTheirCategoriesRows)
{
    const auto& stocks = station.Market().Stocks();
    // Keeps the station's own order of stocks, while contractCodes sorts its codes.
    auto stockCodes = [&](auto keep) {
        std::string s;
        for (const sim::SimStock& st : stocks)
            if (keep(st))
                s += (s.empty() ? "" : " ") + Code(st.abRec);
        return s;
    };
    auto contractCodes = [&](int from, int to, auto keep) {
        std::vector<std::string> codes;
        for (int i = from; i < to; ++i)
            if (keep(Contracts()[static_cast<std::size_t>(i)]))
                codes.push_back(Code(Contracts()[static_cast<std::size_t>(i)].abRec));
        std::sort(codes.begin(), codes.end());
        std::string s;
        for (const std::string& c : codes)
            s += (s.empty() ? "" : " ") + c;
        return s;
    };
    const int all = static_cast<int>(Contracts().size());
    // Copper contracts of the first part: market byte 0x30 and a code starting with 117.
    const std::string copper = contractCodes(0, PartA(), [](const sim::SimContract& c) {
        return c.abRec[0] == 0x30 && !std::memcmp(c.abRec + 1, "117", 3);
    });
    // the option chain: its underlying, then the options named after it, by name
    std::vector<const sim::SimContract*> chain;
    // rfind at position 0 is a prefix test: any second-part contract whose name starts with
    // cu2509.
    for (int i = PartA(); i < all; ++i)
        if (Name(Contracts()[static_cast<std::size_t>(i)]).rfind("cu2509", 0) == 0)
            chain.push_back(&Contracts()[static_cast<std::size_t>(i)]);
    std::sort(chain.begin(), chain.end(), [&](auto* a, auto* b) { return Name(*a) < Name(*b); });
    // The expected option list starts with the underlying's code, then each chain member in name
    // order.
    std::string options = "117509";
    for (auto* c : chain)
        options += " " + Code(c->abRec);

    struct Case {
        const char* name;
        std::string rows;
        const char* shot;
    };
    const Case cases[] = {
        {"上证A股", stockCodes([](const sim::SimStock& s) { return s.abRec[0] == 0x11; }), "quotes_category_b"},
        {"沪A名称", stockCodes([](const sim::SimStock& s) { return s.abRec[0] == 0x11; }), "quotes_category_e"},
        // Shenzhen codes only: the Shanghai indices share the prefix
        {"深市00开头",
         stockCodes([](const sim::SimStock& s) { return s.abRec[0] == 0x21 && Code(s.abRec).rfind("00", 0) == 0; }),
         "quotes_category_d"},
        {"低价沪A", stockCodes([](const sim::SimStock& s) {
             // The four bytes at offset 17 of the stock record are compared as a whole number
             // against 2500.
             return Code(s.abRec).rfind("60", 0) == 0 && Le32(s.abRec + 17) < 2500;
         }),
         "quotes_category_f"},
        {"期货主力", MainContracts(), "quotes_category_A"},
        {"沪铜合约", copper, "quotes_category_B"},
        {"上期所二线", contractCodes(PartA(), all, [](const sim::SimContract& c) { return c.abRec[0] == 0x30; }),
         "quotes_category_K"},
        {"期权列表", options, "quotes_category_L"},
        {"组合列表",
         contractCodes(
             PartA(), all,
             [&](const sim::SimContract& c) { return c.abRec[0] == 0x30 && Name(c).find("SP") != std::string::npos; }),
         "quotes_category_M"},
        {"夜盘主力",
         MainContracts({std::string("\x30"
                                    "117",
                                    4),
                        std::string("\x31"
                                    "282",
                                    4)}),
         "quotes_category_N"},
        {"综合列表", MainContracts() + " " + copper, "quotes_category_G"},
    };
    for (const Case& c : cases) {
        // Guards against an empty expected list, which would let an empty page pass.
        ASSERT_FALSE(c.rows.empty()) << c.name << ": the station has securities for it";
        CReportPageView* p = Open(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Codes(p), c.rows) << c.name;
        EXPECT_EQ(p->m_byBlockState, BLOCK_FIXED) << c.name << ": a category is not edited";
        // the first row shows the station's last price
        int last = -1;
        // Keeps the last column whose key index is 1. The test needs that column to read the first
        // row's price.
        for (int k = 0; k < p->m_pTable->ColumnCount(); ++k)
            if (p->m_pTable->Columns()[static_cast<std::size_t>(k)].nKeyIndex == 1)
                last = k;
        ASSERT_GE(last, 0) << c.name;
        // A row counts as loaded once its cell has any digit. The exact text depends on the
        // pushes.
        EXPECT_TRUE(WaitFor(
            [&] {
                return p->m_pTable->RowCount() > 0 &&
                       p->m_pTable->GetCellString(last, 0).find_first_of("0123456789") != std::string::npos;
            },
            3000))
            << c.name << ": " << p->m_pTable->GetCellString(last, 0);
        Shot(c.shot);
    }

    // a list of system blocks: the blocks of its "@" section one after another
    std::vector<ReportRowKey> bank;
    // Takes the first three stocks whose market byte is 0x21.
    for (const sim::SimStock& s : stocks)
        if (s.abRec[0] == 0x21 && bank.size() < 3) {
            ReportRowKey r{};
            ASSERT_TRUE(MakeRow(Securities(), s.abRec, r));
            bank.push_back(r);
        }
    const std::string home = ProgramPaths().strHomeDir.c_str();
    // Block 301 gets all three rows and block 303 gets only the first. Read one after another they
    // give bank0 bank1 bank2 bank0, so a repeated row stays.
    ASSERT_TRUE(WriteBlockFile(Securities(), BlockFilePath(home, 301), bank));
    ASSERT_TRUE(WriteBlockFile(Securities(), BlockFilePath(home, 303), {bank[0]}));
    CReportPageView* h = Open("行业板块", 'H');
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Codes(h),
              Code(bank[0].abKey) + " " + Code(bank[1].abKey) + " " + Code(bank[2].abKey) + " " + Code(bank[0].abKey));
    Shot("quotes_category_H");
}

TEST_F(CategoryPage, AnOptionListBecomesTheOptionMenu)
{
    CReportPageView* menuList = Open("上期所期权");
    ASSERT_NE(menuList, nullptr);
    // Before any option list has been chosen, the menu that reads the setting shows nothing.
    EXPECT_TRUE(menuList->m_aRows.empty()) << "no option menu chosen yet";

    CReportPageView* p = Open("期权列表");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_bPopupMenuKind, 24) << "the option list has its own menu";
    const std::string chain = Codes(p);
    // The file's text is saved so the command that does nothing can be checked against it byte for
    // byte.
    const std::string before = dir.read("BlkAttr.cfg");
    // the combination command does nothing on the option list
    frame->SendMessage(WM_COMMAND, ID_COMBINATION_MENU, 0);
    EXPECT_EQ(dir.read("BlkAttr.cfg"), before);
    frame->SendMessage(WM_COMMAND, ID_OPTION_MENU, 0);
    // The setting holds the list's letter, then its parameter: "L" and "30 cu2509".
    EXPECT_EQ(GetPrivateProfileString("_ShOpt", "Opt", "", dir.file("BlkAttr.cfg")), "L 30 cu2509");
    EXPECT_EQ(GetPrivateProfileString("UserBlock", "自选股", "", dir.file("BlkAttr.cfg")), "5000")
        << "the rest of the file stays";

    // the menu that reads it now shows the chosen chain
    menuList = Open("上期所期权");
    ASSERT_NE(menuList, nullptr);
    EXPECT_EQ(Codes(menuList), chain);

    // the combination list chooses the combination menu, and not the option menu
    CReportPageView* comb = Open("组合列表");
    ASSERT_NE(comb, nullptr);
    EXPECT_EQ(comb->m_bPopupMenuKind, 25);
    // On the combination list the option command writes nothing: the option value read back below
    // is still the chain's.
    frame->SendMessage(WM_COMMAND, ID_OPTION_MENU, 0);
    frame->SendMessage(WM_COMMAND, ID_COMBINATION_MENU, 0);
    EXPECT_EQ(GetPrivateProfileString("_ShOpt", "Opt", "", dir.file("BlkAttr.cfg")), "L 30 cu2509");
    EXPECT_EQ(GetPrivateProfileString("_ShComb", "Comb", "", dir.file("BlkAttr.cfg")), "M 30 SP");
    CReportPageView* combMenu = Open("上期所组合");
    ASSERT_NE(combMenu, nullptr);
    // The combination menu must show the same rows as the list it was chosen from.
    EXPECT_EQ(Codes(combMenu), Codes(comb));
}

TEST_F(CategoryPage, CompoundColumnsFollowTheirSwitchAndTheDialogOpensOnTheRow)
{
    CReportPageView* p = Open("期权列表");
    ASSERT_NE(p, nullptr);
    // Each title ends with "|", so finding "价差|" matches a whole title and not just part of one.
    auto titles = [&] {
        std::string s;
        for (const CDrawColumn& c : p->m_pTable->Columns())
            s += std::string(c.szName) + "|";
        return s;
    };
    EXPECT_EQ(titles().find("价差"), std::string::npos);
    // The switch is turned on for the category of the active page only.
    frame->SendMessage(WM_COMMAND, ID_COMPOUND_FIELDS, 0);
    PumpWaitingMessages();
    EXPECT_NE(titles().find("价差|"), std::string::npos) << titles();
    // Key index 64 is the code column. The compound column takes its place.
    EXPECT_TRUE(std::none_of(p->m_pTable->Columns().begin(), p->m_pTable->Columns().end(), [](const CDrawColumn& c) {
        return c.nKeyIndex == 64;
    })) << "the code column gives way";
    Shot("quotes_category_compound");

    // another list of the same category shows them too; other categories do not
    CReportPageView* other = Open("组合列表");
    ASSERT_NE(other, nullptr);
    // A different category does not have the flag, and going back to the option list shows the
    // flag is still set there.
    EXPECT_FALSE(other->m_pTable->m_bFlags & SPECIAL_COMPOUND);
    p = Open("期权列表");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->m_pTable->m_bFlags & SPECIAL_COMPOUND);

    // the association dialog opens on the current row, which has an association
    ASSERT_EQ(Code(p->m_aRows[0].abKey), "117509");
    p->SetListRow(0);
    frame->SendMessage(WM_COMMAND, ID_COMPOUND_ASSOC, 0);
    // The dialog is created through the frame's hook, so the test waits up to 3000 ms for the
    // frame to report it.
    ASSERT_TRUE(WaitFor([&] { return frame->CompoundFieldDialog() != nullptr; }, 3000));
    CWnd* dlg = frame->CompoundFieldDialog();
    EXPECT_EQ(std::string(dlg->GetDlgItemText(IDC_CF_CODE_A).c_str()), "117509");
    EXPECT_EQ(std::string(dlg->GetDlgItemText(IDC_CF_STATE).c_str()), "修改关联");
    auto* fields = dynamic_cast<CListBox*>(dlg->GetDlgItem(IDC_CF_FIELDS));
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->GetCount(), 1);
    EXPECT_NE(std::string(fields->GetText(0).c_str()).find("价差"), std::string::npos);
    EXPECT_TRUE(bvtest::renderToPng(dlg->GetWidget(), bvtest::screenFile("quotes_compound_field_dialog")));
    // asking again leaves the open dialog as it is
    frame->SendMessage(WM_COMMAND, ID_COMPOUND_ASSOC, 0);
    PumpWaitingMessages();
    EXPECT_EQ(frame->CompoundFieldDialog(), dlg);

    // the switched categories are kept when the frame goes
    bvtest::CloseFrame(hFrame, 3000);
    hFrame = 0;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir.file("FmFldBlk.dat"), bytes));
    // Only the option category was switched on, so the stored list holds just that id.
    EXPECT_EQ(ParseCompoundBlockList(bytes), std::vector<DWORD>{CATEGORY_OPTIONS});
}

} // namespace

// The fixture's anonymous namespace is in this same file, so a test written outside it can still
// use it.
TEST_F(CategoryPage, RelativeAdditionsStoreTheMonthOrTheMainContractOfTheVariety)
{
    CReportPageView* p = Open("沪铜合约");
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->m_aRows.empty());
    p->SetListRow(0);
    ASSERT_TRUE(p->CanSelectRelativeContract()) << "the station's copper contracts keep relative months";
    const ReportRowKey row = p->m_aRows[0];
    frame->SendMessage(WM_COMMAND, ID_ADD_RELATIVE_MAIN, 0); // "主力合约加入"
    // Sending the command twice still leaves one main-contract record, which the count of two
    // checks.
    frame->SendMessage(WM_COMMAND, ID_ADD_RELATIVE_MAIN, 0); // twice: held once
    frame->SendMessage(WM_COMMAND, ID_ADD_TO_MAIN_BLOCK, 0); // "加入主自选板": the contract itself
    std::vector<ReportRowKey> held;
    ASSERT_TRUE(ReadBlockRecords(BlockFilePath(p->m_strBlockDir, MAIN_WATCH_BLOCK), held));
    // Two records: the relative main-contract entry, then the plain contract added through the
    // main block command.
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].bMark, MARK_MAIN);
    // Four bytes hold the market byte and the three variety characters, so only the variety is
    // compared, not the month.
    EXPECT_EQ(std::memcmp(held[0].abKey, row.abKey, 4), 0) << "the variety of the row";
    EXPECT_EQ(held[1].bMark, 0);
    // All seven key bytes match: the plain entry is this exact contract.
    EXPECT_EQ(std::memcmp(held[1].abKey, row.abKey, 7), 0);
}
