// Lists the frame opens by itself, on the running frame against the station: the contract a trade
// notice hands over goes into the option list (block 88), and the two category index items of the
// analysis menu list their exchange's indices.
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "market/StockTables.h"
#include "pages/Menus.h"
#include "platform/core/Codec.h"
#include "platform/core/Message.h"
#include "platform/core/Resource.h"
#include "quotes/core/ReportRows.h"
#include "quotes/core/SortValues.h"
#include "StationFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class FrameLists : public StationFrame {
protected:
    void SetUp() override
    {
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        StationFrame::SetUp();
    }
    // an item of the menu bar as the user picks it: the menu opens (and fills), the item is chosen
    void Choose(const char* menu, const char* item)
    {
        auto* mw = qobject_cast<QMainWindow*>(frame->GetWidget()->window());
        ASSERT_NE(mw, nullptr);
        for (QAction* a : mw->menuBar()->actions())
            if (a->menu() && a->text() == QString::fromUtf8(menu)) {
                emit a->menu()->aboutToShow();
                for (QAction* i : a->menu()->actions())
                    if (i->text() == QString::fromUtf8(item)) {
                        i->trigger();
                        PumpWaitingMessages();
                        return;
                    }
            }
        FAIL() << menu << " › " << item;
    }
    static std::string NameOf(const ReportRowKey& row)
    {
        return FieldToUtf8(g_pQhInfo[row.wIndex].szName, sizeof g_pQhInfo[row.wIndex].szName);
    }
};

TEST_F(FrameLists, TradeNoticeOfKind32PutsTheContractIntoTheOptionList)
{
    auto notice = [&](const std::string& name) {
        auto block = std::make_unique<std::vector<char>>(4 + name.size() + 1, '\0');
        std::memcpy(block->data() + 4, name.data(), name.size());
        ::PostMessageWithPayload(frame->m_hWnd, WM_TRADE_NOTICE, 32, std::move(block));
    };
    notice("m2509");
    // the option list (block 88) opens with the contract first, then the options on it
    ASSERT_TRUE(WaitFor([&] {
        CReportPageView* p = Page();
        return p && p->m_dwCategoryId == 88 && p->m_aRows.size() >= 2 && p->m_aRows[0].abKey[0] >= 0x30;
    }));
    CReportPageView* p = Page();
    EXPECT_EQ(NameOf(p->m_aRows[0]), "m2509");
    EXPECT_EQ(NameOf(p->m_aRows[1]), "m2509-C-3000");
    const MenuBlockEntry* e = g_Menus.FindMenuBlockEntry(88);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->strParam.c_str()), "31 m2509");
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_option_list")));

    // a contract the tables do not know changes nothing
    notice("zz9999");
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    EXPECT_EQ(Page(), p);
    EXPECT_EQ(std::string(e->strParam.c_str()), "31 m2509");
}

TEST_F(FrameLists, CategoryIndexItemsListTheExchangesIndices)
{
    const struct {
        const char* item;
        BYTE market;
    } kItems[] = {{"　９．上证分类指数走势", 0x10}, {"１８．深证分类指数走势", 0x20}};
    for (const auto& c : kItems) {
        Choose("分析", c.item);
        ASSERT_TRUE(WaitFor([&] {
            CReportPageView* p = Page();
            return p && p->m_pvInfo.abKey[0] == c.market && !p->m_aRows.empty();
        })) << c.item;
        for (const ReportRowKey& r : Page()->m_aRows)
            EXPECT_EQ(r.abKey[0], c.market) << c.item;
        // their quotes come as for any list
        EXPECT_TRUE(WaitFor([&] { return !RowSortValue(Page()->m_aRows[0], 1).bEmpty; }, 5000)) << c.item;
    }
    for (int i = 0; i < 5; ++i)
        PumpWaitingMessages();
    frame->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("frame_lists_sz_indices")));
}

} // namespace
