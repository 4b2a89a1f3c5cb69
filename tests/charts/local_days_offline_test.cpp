// After an after-hours import the daily chart of a share works from the local files alone: with the link
// cut, it shows every downloaded day as the station holds it.
#include "charts/core/AfterHoursImport.h"
#include "charts/core/DataFiles.h"
#include "market/MarketLink.h"
#include "platform/core/FileIO.h"
#include "support/ChartFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using bvtest::WaitFor;

class LocalDaysOffline : public ChartFrame {};

} // namespace

TEST_F(LocalDaysOffline, DailyChartShowsTheImportedDaysWithTheLinkCut)
{
    const std::string hq = dir.file("hq");
    WritePrivateProfileString("System", "DataDir", hq + "\\", "bvterm.ini");
    std::filesystem::create_directories(hq);
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const int si = PlainStock();
    BYTE key[7];
    std::memcpy(key, station->Market().Stocks()[static_cast<std::size_t>(si)].abRec, 7);
    const auto days = station->KLineSeries(false, si, 0x90, 0);
    ASSERT_GT(days.size(), 500u);

    // the pieces as the download stores them: the history in two blocks, the newer one first
    const std::string tmp = dir.file("phtemp") + "\\";
    const std::size_t half = days.size() / 2;
    int n = 0;
    for (auto [from, to] : {std::pair{half, days.size()}, std::pair{std::size_t{0}, half}}) {
        CDownloadBlockWriter w(DLKIND_DAY);
        ASSERT_TRUE(w.AddKLineItem(key, reinterpret_cast<const Bar*>(days.data()) + from, static_cast<int>(to - from)));
        const std::string block = w.Take();
        MakeDirs(tmp);
        ASSERT_TRUE(WriteWholeFile(block.data(), block.size(), tmp + "ph" + std::to_string(++n) + ".tmp"));
    }
    const IMPORTRESULT r = ImportAfterHoursFiles(tmp + "*.tmp", 0);
    ASSERT_EQ(r.nItems, 2);
    ASSERT_EQ(r.nDeleted, 2);

    // the link goes down for good
    station.reset();
    ASSERT_TRUE(WaitFor([&] { return !f->Link()->IsConnected(); }));

    ASSERT_TRUE(f->OpenTechPage(key, 12));
    auto* v = dynamic_cast<CTechAnalisysPageView*>(f->GetActiveView());
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart && v->m_pChart->BarCount() > 0; }));
    const CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(static_cast<std::size_t>(c.BarCount()), days.size());
    ExpectStationDays(c, days);
    Render(v, "kline_local_days_offline.png");
}
