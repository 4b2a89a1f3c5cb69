// The program's second start: with the init caches of the first, the report list of the cached
// tables shows before the station has answered, and the station's answer keeps its rows.
#include "StationFrame.h"

#include "market/MarketLink.h"
#include "program/ProgramLookups.h"
#include "platform/core/FileIO.h"

#include <algorithm>

namespace {

using StartFromCache = StationFrame;

bool AskedForQuotesSince(const sim::CSimStation& s, std::size_t seen)
{
    const auto& rx = s.Received();
    return std::any_of(rx.begin() + static_cast<long>(seen), rx.end(),
                       [](WORD t) { return t == 0x0300 || t == 0x0308 || t == 0x03A0 || t == 0x03A8; });
}

TEST_F(StartFromCache, SecondStartShowsTheCachedListBeforeTheStationAnswers)
{
    const int stocks = Securities().nStockCount;
    frame->Link()->InitData().FlushCacheWrites();
    ASSERT_TRUE(FileExists("VidaVozo0.dat") && FileExists("VidaVozo1.dat"));
    bvtest::CloseFrame(hFrame, 3000);
    ASSERT_FALSE(IsWindow(hFrame));
    // a new process: no tables yet, and a station that keeps its tables back
    FreeSecurityTables();
    station.SetAnswerInit(false);
    frame = AssembleMainFrame("BrenvikVelmar", true);
    ASSERT_NE(frame, nullptr);
    bvtest::ShowFrame(frame, 1000, 700);
    hFrame = frame->m_hWnd;
    ASSERT_TRUE(bvtest::WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));
    EXPECT_EQ(Securities().nStockCount, stocks);
    ASSERT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("start_from_cache")));

    // the station's tables come late: the unchanged table keeps its records and the list asks for
    // its quotes again
    ASSERT_TRUE(bvtest::WaitFor([&] { return frame->Link() && frame->Link()->IsConnected(); }));
    const STOCKCODE* codes = Securities().pStockCode;
    const std::size_t seen = station.Received().size();
    station.SendPacket(station.Market().BuildStockInit());
    station.SendPacket(station.Market().BuildFuturesInit());
    ASSERT_TRUE(bvtest::WaitFor([&] { return AskedForQuotesSince(station, seen); }, 5000));
    EXPECT_FALSE(frame->Link()->InitData().m_bWantStock);
    EXPECT_EQ(Securities().pStockCode, codes);
    EXPECT_GT(Page()->m_pTable->RowCount(), 0);
}

} // namespace
