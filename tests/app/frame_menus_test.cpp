// Menus generated from "Menu.Cfg", "BlkIdSys.cfg", "BlkAttr.cfg" and "MenuTrade.Cfg".
#include "app/App.h"
#include "app/MenusFrame.h"
#include "pages/SysControl.h"
#include "platform/core/MsgBox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.write("BlkIdSys.cfg", "[BlkId]\n上证A股=1\nAbc=2\n边界=10000\n越界=10001\n沪深分类股=100\n涨幅=200\n"
                                  "[ChkStkBlk]\n行业=@300\n[@300]\n银行=301\n大=10001\n细分=@302\n[@302]\n券商=303\n");
        dir.write("BlkAttr.cfg", "[System]\nNewBlkId=5000\n[HotKey]\n1=上证A股 61\n[UserBlock]\n自选股=5000\n");
        dir.write("MenuTrade.Cfg", "[交易]\n下单一=prog1\n下单二=prog2\n");
    }
    void Build(const std::string& quoteSection, const std::string& extra = "")
    {
        dir.write("Menu.Cfg", "[报价菜单]\n" + quoteSection +
                                  "[Stock]\n甲=1\n乙=2\n[沪深排行]\n涨幅=r\n[颜色风格]\n黑=a.clr\n" + extra);
        BuildStartupPaths();
        RegisterFrameMenuResource();
        frame = std::make_unique<CMenu>();
        ASSERT_TRUE(frame->LoadMenu(IDR_MAINFRAME));
        menus = std::make_unique<CMenuSet>();
        menus->BuildMenus(ProgramPaths(), frame.get());
    }
    void TearDown() override
    {
        if (menus)
            menus->FreeMenus(ProgramPaths());
        menus.reset();
        frame.reset();
        ClearPrompts();
    }
    CMenu* Quote() { return frame->GetSubMenu(2); }

    bvtest::TempProgramDir dir;
    std::unique_ptr<CMenu> frame;
    std::unique_ptr<CMenuSet> menus;
};

TEST_F(Menus, LineGrammarMakesItemsRecordsAndIds)
{
    Build("上证A股=A 1 x\n分=-\nabc=X p\n无空格=Ax\n期=T 子\n边界=B q\n越界=B q\n空的=T 空\n",
          "[子]\n上证A股=~ 1\n[空]\n");
    CMenu* q = Quote();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(frame->GetMenuString(2, MF_BYPOSITION), "行情报价");
    // first item: hot-key text after a tab, first generated id, parameter after the first blank
    EXPECT_EQ(q->GetMenuItemID(0), ID_QUOTE_MENU_FIRST);
    EXPECT_EQ(q->GetMenuString(0, MF_BYPOSITION), "上证A股\t61");
    const MenuBlockEntry* e = menus->FindMenuBlockEntryByKey(ID_QUOTE_MENU_FIRST);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dwBlockId, 1u);
    EXPECT_EQ(e->cKind, 'A');
    EXPECT_EQ(e->strParam, "1 x");
    EXPECT_EQ(q->GetMenuItemID(1), 0u); // separator
    // case-insensitive name, 'X' stored as 'Z'
    const MenuBlockEntry* abc = menus->FindMenuBlockEntry(2);
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->cKind, 'Z');
    // a line without a blank is ignored; a 'T' line makes a submenu from its section
    EXPECT_EQ(q->GetMenuItemID(3), static_cast<UINT>(-1));
    EXPECT_EQ(q->GetSubMenu(3)->GetMenuItemCount(), 1);
    // '~' reuses the id and text of the block's item
    EXPECT_EQ(q->GetSubMenu(3)->GetMenuItemID(0), ID_QUOTE_MENU_FIRST);
    EXPECT_EQ(q->GetSubMenu(3)->GetMenuString(0, MF_BYPOSITION), "上证A股\t61");
    // 10000 is kept, 10001 dropped; a 'T' line over an empty section gives an empty submenu
    EXPECT_NE(menus->FindMenuBlockEntry(10000), nullptr);
    EXPECT_EQ(menus->FindMenuBlockEntry(10001), nullptr);
    EXPECT_EQ(q->GetSubMenu(5)->GetMenuItemCount(), 0);
    EXPECT_EQ(menus->BlockIdToMenuId(0x40000000 | 2, nullptr), abc->dwCmdId);
    EXPECT_EQ(menus->BlockIdToMenuId(777, nullptr), 777u);
    EXPECT_EQ(menus->MenuIdToBlockId(abc->dwCmdId), 2u);
    EXPECT_TRUE(GetPromptLog().empty());
}

TEST_F(Menus, RepeatedKeyKeepsItsFirstValueAndTheItemsAfterItTheirOwn)
{
    // two separator lines under one key: the second is the same key again and is dropped as a whole,
    // so the item behind it keeps its own value instead of turning into a separator
    Build("上证A股=A 1\n分=-\nabc=X p\n分=-\n边界=B q\n");
    CMenu* q = Quote();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetMenuItemID(1), 0u); // the separator
    EXPECT_EQ(q->GetMenuString(2, MF_BYPOSITION), "abc");
    EXPECT_EQ(q->GetMenuString(3, MF_BYPOSITION), "边界");
    EXPECT_NE(q->GetMenuItemID(3), 0u);
    // keys and values pair index by index, the first occurrence winning for both
    dir.write("dup.cfg", "[S]\nA=1\nb=2\na=3\nc=4\n");
    EXPECT_EQ(IniSectionKeys("S", "dup.cfg"), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(IniSectionValues("S", "dup.cfg"), (std::vector<std::string>{"1", "2", "4"}));
}

TEST_F(Menus, UnknownBlockAndReuseWithoutItemAreReported)
{
    Build("不存在=A 1\n上证A股=~ 1\n");
    ASSERT_EQ(GetPromptLog().size(), 2u);
    EXPECT_EQ(GetPromptLog()[0].text, "Menu Init2 Fail! Not found BlkID By BlkName: 不存在");
    EXPECT_EQ(GetPromptLog()[1].text, "Menu Init Fail!");
    // the unknown name got 10000 and was kept as an item of that id
    EXPECT_NE(menus->FindMenuBlockEntry(BLOCK_ID_UNKNOWN), nullptr);
}

TEST_F(Menus, FixedPopupsUserBlocksTradeAndColourStyles)
{
    Build("上证A股=A 1\n");
    // user blocks from 34800
    CMenu* user = menus->UserBlockMenu();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetMenuItemID(0), ID_USER_BLOCK_FIRST);
    // category submenu: one item per [Stock] name with consecutive block ids from "沪深分类股"
    const MenuBlockEntry* cls = menus->FindMenuBlockEntry(101);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->cKind, 'm');
    EXPECT_EQ(cls->strParam, "2");
    // check-list menu: "@300" names the section; only nested submenus start with a 'H' summary item
    EXPECT_EQ(menus->FindMenuBlockEntry(300), nullptr);
    ASSERT_NE(menus->FindMenuBlockEntry(301), nullptr);
    EXPECT_EQ(menus->FindMenuBlockEntry(301)->cKind, 'Z');
    const MenuBlockEntry* sum = menus->FindMenuBlockEntry(302);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->cKind, 'H');
    EXPECT_EQ(sum->strText, "细分 总汇");
    EXPECT_NE(menus->FindMenuBlockEntry(303), nullptr);
    // rankings: letter 'r' ends with "沪深Ａ股"
    EXPECT_EQ(frame->GetMenuString(3, MF_BYPOSITION), "沪深排行");
    CMenu* rank = frame->GetSubMenu(3)->GetSubMenu(0);
    EXPECT_EQ(rank->GetMenuString(rank->GetMenuItemCount() - 1, MF_BYPOSITION), "沪深Ａ股");
    // trade popup at 7 with the "MenuTrade.Cfg" items from 33900
    EXPECT_EQ(frame->GetMenuString(7, MF_BYPOSITION), "交易");
    CMenu* trade = frame->GetSubMenu(7);
    EXPECT_EQ(trade->GetMenuItemID(trade->GetMenuItemCount() - 1), ID_TRADE_MENU_FIRST + 1);
    EXPECT_EQ(menus->TradeF12Command(), ID_TRADE_MENU_FIRST);
    // colour styles in the seventh popup
    CMenu* seventh = frame->GetSubMenu(6);
    CMenu* styles = seventh->GetSubMenu(seventh->GetMenuItemCount() - 1);
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->GetMenuItemID(0), ID_COLOR_STYLE_FIRST);
    EXPECT_EQ(menus->ColorStyleCount(), 1);
}

TEST_F(Menus, NewBlockIdWrittenBackOnlyWhenChanged)
{
    Build("上证A股=A 1\n");
    menus->FreeMenus(ProgramPaths());
    EXPECT_NE(dir.read("BlkAttr.cfg").find("NewBlkId=5000"), std::string::npos);
    menus->BuildMenus(ProgramPaths(), frame.get());
    menus->SetNextBlockId(5003);
    menus->FreeMenus(ProgramPaths());
    EXPECT_NE(dir.read("BlkAttr.cfg").find("NewBlkId=5003"), std::string::npos);
}

TEST_F(Menus, NoMenuFileNoGeneratedMenus)
{
    BuildStartupPaths();
    RegisterFrameMenuResource();
    CMenu m;
    ASSERT_TRUE(m.LoadMenu(IDR_MAINFRAME));
    int before = m.GetMenuItemCount();
    CMenuSet s;
    s.BuildMenus(ProgramPaths(), &m);
    EXPECT_EQ(m.GetMenuItemCount(), before);
}

} // namespace
