// Quote lists reached from the menus in the running frame against the simulated station, as the
// program assembles them: compound-field columns filled by the frame's formulas over each row's
// quote, the ranking menu's lists, which claim no order they do not have, and the share lists of
// the boards (B shares, 创业板, 科创板), empty or full, under the share headers.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "formula/FormulaStore.h"
#include "market/StockTables.h"
#include "pages/Menus.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Menu.h"
#include "quotes/DealPageMakers.h"
#include "quotes/RankingTable.h"
#include "quotes/ReportPageView.h"
#include "quotes/SpecialReportPageView.h"
#include "quotes/core/SortValues.h"
#include "quotes/core/CompoundFields.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"
#include "StationFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

CView* CreateStartReportPage();
CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class MenuLists : public StationFrame {
protected:
    MenuLists() = default;
    explicit MenuLists(const sim::StationConfig& c) : StationFrame(c) {}
    // the report list's pages by kind, and one association for the first Shanghai share: a saved
    // formula and one the store does not have
    void SetUp() override
    {
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        const sim::SimStock& st = station.Market().Stocks()[static_cast<std::size_t>(StocksOf(0x11)[0])];
        CompoundFieldAssoc a{};
        std::memcpy(a.aKeys[0].abKey, st.abRec, 7);
        std::memcpy(a.aFields[0].szFormula, "HLSPAN", 6);
        Utf8ToField("振幅价", a.aFields[0].szField, sizeof a.aFields[0].szField);
        a.aFields[0].bDecimals = 2;
        a.aFields[0].wFieldId = 7;
        std::memcpy(a.aFields[1].szFormula, "NOSUCH", 6);
        Utf8ToField("无", a.aFields[1].szField, sizeof a.aFields[1].szField);
        a.aFields[1].bDecimals = 2;
        a.aFields[1].wFieldId = 8;
        dir.write("FmFld.dat", std::string(reinterpret_cast<const char*>(&a), sizeof a));
        StationFrame::SetUp();
    }
    // the menu item of a block in a submenu; 0 when none
    static UINT ItemOf(CMenu* menu, const std::string& text)
    {
        for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i)
            if (std::string(menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).c_str()) == text)
                return menu->GetMenuItemID(i);
        return 0;
    }
    // the station's stocks of a market byte, in key order
    std::vector<int> StocksOf(BYTE market)
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < station.Market().Stocks().size(); ++i)
            if (station.Market().Stocks()[i].abRec[0] == market)
                out.push_back(static_cast<int>(i));
        return out;
    }
    // a submenu by its text; null when none
    static CMenu* SubMenu(CMenu* menu, const std::string& text)
    {
        for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i)
            if (std::string(menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).c_str()) == text)
                return menu->GetSubMenu(i);
        return nullptr;
    }
    // a list opened from its menu item, once its table stands; null when it does not open
    CReportPageView* Open(CMenu* menu, const char* item)
    {
        const UINT id = ItemOf(menu, item);
        if (id == 0)
            return nullptr;
        frame->SendMessage(WM_COMMAND, id, 0);
        PumpWaitingMessages();
        CReportPageView* p = Page();
        return p && p->m_pTable ? p : nullptr;
    }
    // the header set and each column's header text
    static std::vector<std::string> Headers(const CReportPageView* p)
    {
        std::vector<std::string> out{std::to_string(p->m_pTable->m_nHeaderSet)};
        for (const CDrawColumn& c : p->m_pTable->Columns())
            out.emplace_back(c.szName);
        return out;
    }
    void Shot(const char* name)
    {
        Page()->Invalidate();
        PumpWaitingMessages();
        EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile(name)));
    }
};

} // namespace

TEST_F(MenuLists, CompoundColumnsShowTheFormulasOverEachRowsQuote)
{
    const sim::SimStock& st = station.Market().Stocks()[static_cast<std::size_t>(StocksOf(0x11)[0])];
    CFormulaStore& store = *frame->Formulas();
    FORMULAEDIT e;
    e.strName = "HLSPAN";
    e.strSource = "S:HIGH-LOW+CLOSE;";
    InitFormulaHeader(e.header);
    e.header.chPrecision = '2';
    ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    // the Shanghai A-share list with its compound columns switched on
    CReportPageView* p = OpenCompoundList("上证A股");
    ASSERT_NE(p, nullptr);
    int col = -1, none = -1;
    const auto& cols = p->m_pTable->Columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        col = cols[i].nKeyIndex == (KEY_FORMULA | 7) ? static_cast<int>(i) : col;
        none = cols[i].nKeyIndex == (KEY_FORMULA | 8) ? static_cast<int>(i) : none;
    }
    ASSERT_GE(col, 0);
    ASSERT_GE(none, 0);
    ASSERT_EQ(std::memcmp(p->m_aRows[0].abKey, st.abRec, 7), 0);
    // the cell is the formula over the row's live quote, in yuan with the field's decimals
    auto want = [&] {
        const sim::SimQuote& q = st.q;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", (q.nHigh - q.nLow + q.nLast) / 100.0);
        return std::string(buf);
    };
    ASSERT_TRUE(WaitFor([&] { return p->m_pTable->GetCellString(col, 0).find(want()) != std::string::npos; }))
        << p->m_pTable->GetCellString(col, 0) << " want " << want();
    EXPECT_NE(p->m_pTable->GetCellString(none, 0).find("－"), std::string::npos);
    // the next row has no association: its cell shows the empty mark, no value
    EXPECT_EQ(p->m_pTable->GetCellString(col, 1).find_first_of("0123456789"), std::string::npos);
    // a push moves the quote and the cell follows
    station.PushOnce();
    ASSERT_TRUE(WaitFor([&] { return p->m_pTable->GetCellString(col, 0).find(want()) != std::string::npos; }))
        << p->m_pTable->GetCellString(col, 0) << " want " << want();
    Shot("quotes_compound_values");
}

// the market bytes of a list's rows
static std::set<BYTE> Markets(const CReportPageView* p)
{
    std::set<BYTE> m;
    for (const ReportRowKey& r : p->m_aRows)
        m.insert(r.abKey[0]);
    return m;
}

TEST_F(MenuLists, RankingMenuListsEachMarketOnceSortedByTheServer)
{
    CMenu& bar = frame->MainMenu();
    ASSERT_EQ(bar.GetMenuString(3, MF_BYPOSITION), "沪深排行");
    CMenu* rank = bar.GetSubMenu(3);
    // the letters r..w: each list sorted by the column its menu line names (our column file's numbers)
    const struct {
        const char* menu;
        int column;
    } kLists[] = {{"涨幅排名", 5}, {"振幅排名", 15}, {"总手排名", 4}, {"涨跌排名", 2}, {"最新价排名", 1}};
    for (const auto& l : kLists) {
        CMenu* sub = nullptr;
        for (int i = 0; i < rank->GetMenuItemCount(); ++i)
            if (rank->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) == l.menu)
                sub = rank->GetSubMenu(i);
        ASSERT_NE(sub, nullptr) << l.menu;
        // both exchanges' A shares once, whichever width its letter has
        int both = 0;
        for (int i = 0; i < sub->GetMenuItemCount(); ++i) {
            const std::string t = sub->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION).c_str();
            both += t == "沪深A股" || t == "沪深Ａ股";
        }
        EXPECT_EQ(both, 1) << l.menu;
        const UINT id = ItemOf(sub, "上证A股");
        ASSERT_NE(id, 0u) << l.menu;
        frame->SendMessage(WM_COMMAND, id, 0);
        ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && !Page()->m_aRows.empty(); })) << l.menu;
        CReportPageView* p = Page();
        EXPECT_EQ(p->m_bySortKey, l.column) << l.menu;
        EXPECT_EQ(Markets(p), (std::set<BYTE>{0x11})) << l.menu << ": the first exchange's A shares only";
        EXPECT_EQ(p->m_byMode & (SORT_SERVER | SORT_DESC), SORT_SERVER | SORT_DESC) << l.menu;
        // the rows come back in the server's order: the sorted field descends over the page shown
        // (the rows below it have no quotes asked for)
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto& rows = p->m_aRows;
                const std::size_t shown = std::min<std::size_t>(rows.size(), 8);
                for (std::size_t i = 0; i < shown; ++i) {
                    const SortValue a = RowSortValue({Securities(), ColumnDefs()}, rows[i], l.column);
                    if (a.bEmpty ||
                        (i > 0 && RowSortValue({Securities(), ColumnDefs()}, rows[i - 1], l.column).d < a.d))
                        return false;
                }
                return shown > 1;
            },
            4000))
            << l.menu << [&] {
                   std::string t;
                   for (std::size_t i = 0; i < p->m_aRows.size() && i < 8; ++i) {
                       const SortValue v = RowSortValue({Securities(), ColumnDefs()}, p->m_aRows[i], l.column);
                       t += " " + (v.bEmpty ? std::string("-") : std::to_string(v.d));
                   }
                   return t + " mode " + std::to_string(p->m_byMode) + " members " +
                          std::to_string(p->m_aMemberKeys.size()) + " dropped " + std::to_string(p->m_aDropped.size());
               }();
        // the frame's caption names the list
        EXPECT_NE(std::string(frame->GetWindowText().c_str()).find("上证"), std::string::npos)
            << frame->GetWindowText().c_str();
    }
    Shot("quotes_ranking_menu_list");

    // the other markets of a ranking: the second exchange's A shares, then both exchanges' together
    CMenu* up = nullptr;
    for (int i = 0; i < rank->GetMenuItemCount(); ++i)
        if (rank->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) == "涨幅排名")
            up = rank->GetSubMenu(i);
    ASSERT_NE(up, nullptr);
    const std::pair<const char*, std::set<BYTE>> kMarkets[] = {{"深证A股", {0x21}}, {"沪深A股", {0x11, 0x21}}};
    for (const auto& [item, markets] : kMarkets) {
        const UINT id = ItemOf(up, item);
        ASSERT_NE(id, 0u) << item;
        frame->SendMessage(WM_COMMAND, id, 0);
        ASSERT_TRUE(WaitFor([&] { return Page() && !Page()->m_aRows.empty() && Markets(Page()) == markets; })) << item;
    }
}

// 行情报价's share lists the station has no shares for (the B shares, 创业板, 科创板, without its boards)
// are empty lists under the share headers, as 上证A股 shows them, not under the futures headers.
TEST_F(MenuLists, EmptyShareListsKeepTheShareHeaders)
{
    CMenu& bar = frame->MainMenu();
    ASSERT_EQ(bar.GetMenuString(2, MF_BYPOSITION), "行情报价");
    CMenu* quotes = bar.GetSubMenu(2);
    CMenu* kinds = SubMenu(quotes, "沪深分类股");
    ASSERT_NE(kinds, nullptr);
    CReportPageView* a = Open(kinds, "上证A股");
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->m_aRows.empty());
    const std::vector<std::string> shares = Headers(a);
    const struct {
        CMenu* menu;
        const char* item;
    } kEmpty[] = {{kinds, "上证B股"}, {kinds, "深证B股"}, {quotes, "创业板"}, {quotes, "科创板"}};
    for (const auto& e : kEmpty) {
        CReportPageView* p = Open(e.menu, e.item);
        ASSERT_NE(p, nullptr) << e.item;
        EXPECT_TRUE(p->m_aRows.empty()) << e.item;
        EXPECT_EQ(Headers(p), shares) << e.item;
    }
    Shot("quotes_empty_share_list");
}

namespace {

// The station with its boards: B shares on both exchanges, 创业板 and 科创板 shares among the A shares.
class BoardLists : public MenuLists {
protected:
    BoardLists() : MenuLists(WithBoards()) {}
    static sim::StationConfig WithBoards()
    {
        sim::StationConfig c = DefaultConfig();
        c.market.bBoardShares = true;
        return c;
    }
    void SetUp() override
    {
        for (const DealPageMaker& m : DealPageMakers())
            RegisterPageView(m.wKind, m.pfnMake);
        MenuLists::SetUp();
    }
    void TearDown() override
    {
        MenuLists::TearDown();
        for (const DealPageMaker& m : DealPageMakers())
            RegisterPageView(m.wKind, nullptr);
    }
    // the station's securities of a market byte whose code begins with a prefix, in key order
    std::vector<std::string> StationKeys(BYTE market, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (int i : StocksOf(market)) {
            const std::string key(
                reinterpret_cast<const char*>(station.Market().Stocks()[static_cast<std::size_t>(i)].abRec), 7);
            if (key.compare(1, prefix.size(), prefix) == 0)
                out.push_back(key);
        }
        return out;
    }
    static std::vector<std::string> Keys(const std::vector<ReportRowKey>& rows)
    {
        std::vector<std::string> out;
        for (const ReportRowKey& r : rows)
            out.emplace_back(reinterpret_cast<const char*>(r.abKey), 7);
        return out;
    }
};

} // namespace

// Each board's list, opened from 行情报价 as a user opens it, holds that board's shares and no others,
// under the share headers, with the prices in the board's own units: Shanghai's B shares in dollars
// to the tenth of a cent, Shenzhen's in Hong Kong dollars to the cent.
TEST_F(BoardLists, EachBoardsListHoldsItsSharesUnderTheShareHeaders)
{
    CMenu* quotes = frame->MainMenu().GetSubMenu(2);
    CMenu* kinds = SubMenu(quotes, "沪深分类股");
    ASSERT_NE(kinds, nullptr);
    CReportPageView* a = Open(kinds, "上证A股");
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> shares = Headers(a);
    // the A-share list of a market byte holds its growth board too, the B shares stay out of it
    EXPECT_EQ(Keys(a->m_aRows), StationKeys(0x11, ""));
    const struct {
        CMenu* menu;
        const char* item;
        BYTE market;
        const char* prefix;
        double unit;
        int decimals;
    } kBoards[] = {{kinds, "上证B股", 0x12, "900", 1000, 3},
                   {kinds, "深证B股", 0x22, "200", 100, 2},
                   {quotes, "创业板", 0x21, "300", 100, 2},
                   {quotes, "科创板", 0x11, "688", 100, 2}};
    for (const auto& b : kBoards) {
        CReportPageView* p = Open(b.menu, b.item);
        ASSERT_NE(p, nullptr) << b.item;
        // the board's shares, each once, in the order of the tables
        ASSERT_EQ(p->m_aRows.size(), static_cast<std::size_t>(sim::CSimMarket::kBoardShares)) << b.item;
        EXPECT_EQ(Keys(p->m_aRows), StationKeys(b.market, b.prefix)) << b.item;
        EXPECT_EQ(Headers(p), shares) << b.item;
        // the previous close of the first row, in the board's units
        int col = -1;
        for (std::size_t i = 0; i < p->m_pTable->Columns().size(); ++i)
            if (std::string(p->m_pTable->Columns()[i].szName) == "昨收")
                col = static_cast<int>(i);
        ASSERT_GE(col, 0) << b.item;
        const int first = station.Market().FindStock(p->m_aRows[0].abKey);
        ASSERT_GE(first, 0) << b.item;
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", b.decimals,
                      station.Market().Stocks()[static_cast<std::size_t>(first)].q.nPrevClose / b.unit);
        ASSERT_TRUE(WaitFor([&] { return p->m_pTable->GetCellString(col, 0).find(text) != std::string::npos; }))
            << b.item << ": " << p->m_pTable->GetCellString(col, 0) << " want " << text;
        if (b.market == 0x12)
            Shot("quotes_board_list");
    }
}

// A ranking's B-share item lists that exchange's B shares and nothing else: the sorted list of
// 涨幅排名 and the nine lists of 综合排名.
TEST_F(BoardLists, RankingBShareItemsListOnlyThatExchangesBShares)
{
    CMenu* rank = frame->MainMenu().GetSubMenu(3);
    CMenu* up = SubMenu(rank, "涨幅排名");
    CMenu* nine = SubMenu(rank, "综合排名");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(nine, nullptr);
    const std::pair<const char*, BYTE> kItems[] = {{"上证B股", 0x12}, {"深证B股", 0x22}};
    for (const auto& [item, market] : kItems) {
        const std::vector<std::string> all = StationKeys(market, "");
        const UINT id = ItemOf(up, item);
        ASSERT_NE(id, 0u) << item;
        frame->SendMessage(WM_COMMAND, id, 0);
        // every B share of the exchange once, in the server's order
        ASSERT_TRUE(WaitFor([&] {
            CReportPageView* p = Page();
            if (!p || p->m_aRows.size() != static_cast<std::size_t>(sim::CSimMarket::kBoardShares) ||
                !(p->m_byMode & SORT_SERVER))
                return false;
            std::vector<std::string> got = Keys(p->m_aRows);
            std::sort(got.begin(), got.end());
            return got == all;
        })) << item;

        const UINT nineId = ItemOf(nine, item);
        ASSERT_NE(nineId, 0u) << item;
        frame->SendMessage(WM_COMMAND, nineId, 0);
        // each of the nine lists ranks the exchange's B shares: as many rows as it has room for, no others
        const std::size_t rows = std::min<std::size_t>(sim::CSimMarket::kBoardShares, CRankingTable::kRows);
        CSpecialReportPageView11* p9 = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            p9 = dynamic_cast<CSpecialReportPageView11*>(frame->GetActiveView());
            if (!p9 || p9->m_pvInfo.abKey[0] != market)
                return false;
            for (int i = 0; i < 9; ++i)
                if (static_cast<std::size_t>(p9->List(i)->RowCount()) != rows)
                    return false;
            return true;
        })) << item;
        for (int i = 0; i < 9; ++i)
            for (int r = 0; r < p9->List(i)->RowCount(); ++r) {
                const std::string key(reinterpret_cast<const char*>(p9->List(i)->Row(r).data()), 7);
                EXPECT_NE(std::find(all.begin(), all.end(), key), all.end())
                    << item << " " << CSpecialReportPageView11::PositionTitle(i) << " row " << r;
            }
    }
}
