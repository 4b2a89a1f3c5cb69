// The report list the quote benchmarks open: 5,000 securities of one market installed from init data,
// the column catalogue, a quote push of given securities, the list's window, its shown rows.
#pragma once

#include "InitPackets.h"
#include "market/ColumnDefs.h"
#include "market/Records.h"
#include "platform/ui/AppFrame.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/HeaderSets.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace report_list {

using Clock = std::chrono::steady_clock;
constexpr int ROWS = 5000;
constexpr int W = 1000, H = 700;

inline std::string g_initPacket;

inline void Catalogue()
{
    const std::string res = std::string(BV_SOURCE_DIR) + "/resources/";
    ColumnDefs() = LoadColumnDefs(res + "TblCol.cfg", res + "duZezera.cfg");
    HeaderSets().Load(res + "duZezera.cfg");
}

inline void InstallInit()
{
    if (g_initPacket.empty()) {
        std::vector<bvtest::StockSeed> seeds;
        for (int i = 0; i < ROWS; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", 600000 + i);
            seeds.push_back({0x11, code, "测试股票", static_cast<WORD>(i), 1000 + i % 300});
        }
        g_initPacket = bvtest::StockInitPacket(seeds, ROWS, 0);
    }
    bvtest::InstallStockPacket(g_initPacket);
}

// a push of the given securities, every one with a new last price, volume and amount
inline std::string Push(const std::vector<int>& rows, int tick)
{
    const int n = static_cast<int>(rows.size());
    std::string p(6, '\0');
    WriteLe<WORD>(&p[0], 0x0500);
    WriteLe<WORD>(&p[2], static_cast<WORD>(n));
    auto u32 = [&](DWORD v) { p.append(reinterpret_cast<const char*>(&v), 4); };
    for (int k = 0; k < n; ++k) {
        const int i = rows[static_cast<std::size_t>(k)];
        p.push_back(static_cast<char>(0x02));
        p.push_back(static_cast<char>(0x11));
        const WORD idx = static_cast<WORD>(i);
        p.append(reinterpret_cast<const char*>(&idx), 2);
        u32((1u << 4) | (1u << 5) | (1u << 6));
        u32(static_cast<DWORD>(1000 + i % 300 + tick % 17));
        u32(static_cast<DWORD>(100 * tick + i));
        u32(static_cast<DWORD>(1000 * tick + i));
    }
    return p;
}

struct ListWindow {
    CFrameWnd frame;
    CReportPageView* page;
    explicit ListWindow(CReportPageView* pPage = new CReportPageView) : page(pPage)
    {
        frame.m_bAutoDelete = false;
        frame.Create(nullptr, "行情", WS_OVERLAPPEDWINDOW, CRect(0, 0, W, H));
        page->m_fnSend = [](BYTE*, int) {};
        page->m_strBlockDir = "./";
        page->SetPageInfo(CReportPageView::MarketPage(0x11));
        page->GiveServices(bvtest::ProgramBundle());
        page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST);
        frame.RecalcLayout();
        frame.ShowWindow(SW_SHOW);
        page->OnInitialUpdate();
        frame.SetActiveView(page);
    }
    ~ListWindow() { frame.DestroyWindow(); }
};

// The event loop's turn after a push, as the running program takes it: whatever the push left for
// Qt's paint (a page on the screen has painted its changed cells already) is painted and shown.
inline void PaintPending() { QCoreApplication::processEvents(); }

// the rows the list shows (the page's visible rows; the market page lists the securities in order)
inline std::vector<int> ShownRows(const ListWindow& w)
{
    std::vector<int> rows;
    for (int r = 0; r < w.page->m_pTable->m_nVisibleRows && r < ROWS; ++r)
        rows.push_back(w.page->m_nTopRow + r);
    return rows;
}

} // namespace report_list
