// A page with a title panel and a table panel over installed security tables: painted with the
// configured colours and fonts, refreshed by quote pushes, fed by mouse and keys, printed to PDF.
#include "platform/core/Clock.h"
#include "InitPackets.h"
#include "market/MarketLink.h"
#include "program/ProgramLookups.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "pages/BasePageView.h"
#include "pages/DrawIndexTable.h"
#include "pages/DrawListTable.h"
#include "pages/DrawTable.h"
#include "pages/GridCtrl.h"
#include "pages/PushPacer.h"
#include "pages/core/ProgramPaths.h"
#include "platform/ui/App.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Menu.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Print.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/FrameStandIn.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QBackingStore>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProcess>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace bvtest;

namespace {

LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>((static_cast<DWORD>(hi & 0xFFFF) << 16) | (lo & 0xFFFF));
}
WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>((static_cast<DWORD>(hi & 0xFFFF) << 16) | (lo & 0xFFFF));
}

// the column-key catalogue the columns below index (column number = index)
COLUMNKEY g_keys[50] = {};

void FillCatalogue()
{
    g_keys[1] = {199, 0, 0, 0, 0, 33};     // code
    g_keys[7] = {8, 0x11, 0, 0, 0x01, -1}; // last, arrow mark, colour by mark
    g_keys[9] = {9, 0x00, 0, 0, 0, 33};    // volume
    g_keys[12] = {254, 0x10, 0, 0, 0, -1}; // change, its sign against 0
    g_keys[13] = {253, 0x21, 0, 0, 0, -1}; // change %
    g_keys[40] = {255, 0, 0, 0, 0, 33};    // name
    // as the frame loads them from the column file
    ColumnDefs().aKeys.assign(g_keys, g_keys + 50);
}

// the page the next page classes are built like: a title row and a table row
class TablePage : public CBasePageView {
public:
    using CBasePageView::FocusRect;
    CDrawTitle* title = nullptr;
    CDrawTable* table = nullptr;
    std::vector<BYTE> rowKeys;
    int recalcs = 0;
    int paints = 0;
    int quotesShown = 0; // as a page kind that follows pushes itself hears them
    const SecurityTableViews* shownFrom = nullptr;

    void OnQuotesShown(SecurityTableViews& views) override
    {
        ++quotesShown;
        shownFrom = &views;
    }
    void OnDraw(CDC* pDC) override
    {
        ++paints;
        CBasePageView::OnDraw(pDC);
    }

    void OnInitialUpdate() override
    {
        CBasePageView::OnInitialUpdate();
        title = new CDrawTitle(CRect(), "沪深行情", SysCtrlGetFont(18), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        AddDrawObject(title);
        table = new CDrawTable(CRect(0, 30, 800, 400));
        table->ServeFrom(Services()); // it measures its rows with the page's settings before the page takes it
        table->m_bColumnDrag = 1;
        std::vector<CDrawColumn> cols(6);
        cols[0].InitEx(40, 33, 0, "名称", COL_SHOWN | COL_GROW, 0, 33);
        cols[1].InitEx(1, 33, 0, "代码", COL_SHOWN | COL_GROW, DT_CENTER, 33);
        cols[2].InitEx(7, 33, 0, "最新", COL_SHOWN | COL_GROW | COL_ARROW, DT_RIGHT, 0xFFFFFFFF);
        cols[3].InitEx(12, 33, 0, "涨跌", COL_SHOWN | COL_GROW, DT_RIGHT, 0xFFFFFFFF);
        cols[4].InitEx(13, 33, 0, "幅度%", COL_SHOWN | COL_GROW, DT_RIGHT, 0xFFFFFFFF);
        cols[5].InitEx(9, 33, 0, "总手", COL_SHOWN | COL_GROW, DT_RIGHT, 33);
        for (CDrawColumn& c : cols)
            c.bKind = static_cast<BYTE>(g_keys[c.nKeyIndex].byFlag);
        table->SetColumns(TABLE_HEADER | TABLE_CURSOR | TABLE_HEADER_BAR, 6, 10, 1, SysCtrlGetFont(18), 0, 0, 2, 97,
                          cols, {}, this);
        table->ApplyGridStyle(3);
        table->m_nCurRow = 0;
        AddDrawObject(table);
        const LayoutSpec col{LAYOUT_REST, 0, 0, 0.0f};
        const LayoutSpec rows[] = {{0, 30, 20, 0.0f}, {LAYOUT_REST | LAYOUT_LINE, 0, 60, 0.0f}};
        const LayoutCell cells[] = {{1, 1, 0, 0, 1, 1}, {2, 1, 0, 1, 1, 1}};
        SetLayout(1, 2, &col, rows, cells);
        table->SetRows(rowKeys.data(), static_cast<int>(rowKeys.size() / 10), this);
    }
    BOOL RecalcLayout() override
    {
        ++recalcs;
        if (title)
            title->MoveTo(GetLayoutCellRect(0, 0), nullptr);
        if (table)
            table->SetPosition(GetLayoutCellRect(0, 1), nullptr);
        Invalidate(FALSE);
        return TRUE;
    }
};

// the main window's side of the keys the page passes on
class FrameSink : public CFrameWnd {
public:
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN || message == WM_CHAR) {
            got.push_back({message, {wParam, lParam}});
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// the folder people look at the pictures in: build/screens/
std::string Screens() { return QFileInfo(screenFile("pages")).path().toStdString(); }

std::string RowKey10(BYTE market, const char* code)
{
    std::string k = Key(market, code, -1);
    k.resize(10, '\0');
    return k;
}

// the clock that paces a page's push repaints: unless a test stops it, every reading is a second
// after the last, so each push comes long after the last paint
std::int64_t g_paceNow = 0;
std::int64_t g_paceStep = 1'000'000;
std::int64_t PaceNow() { return g_paceNow += g_paceStep; }

class PageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_paceStep = 1'000'000;
        CPushPacer::s_fnClock = PaceNow;
        dir.copyResource("InitColor.cfg");
        SysControl().Load(bvtest::ProgramBundle());
        InstallStockPacket(StockInitPacket({{0x10, "000001", "上证指数", 0, 300000},
                                            {0x11, "600000", "浦发银行", 1, 1000},
                                            {0x11, "600036", "招商银行", 2, 3500},
                                            {0x11, "600519", "贵州茅台", 3, 150000}},
                                           20, 10));
        QhPacketExtras x;
        x.varieties = {Variety(0)};
        InstallQhPacket(QhInitPacket({{48, "IF2501", "沪深300指数2501", 0x02, 0x01, 1, 0, 0, 38000, "沪深300"}}, x));
        FillCatalogue();
        Push(0x11, "600000", 1050, 20000, 0x02 | 0x01);
        Push(0x11, "600036", 3400, 5000, 0x04 | 0x01);
        Push(0x11, "600519", 150000, 100, 0x01);
        Push(0x10, "000001", 310000, 9000000, 0x02);
        Securities().pQhHq[0].Slot(26) = 38000;
        Push(48, "IF2501", 38500, 1200, 0x02);

        frame.m_bAutoDelete = false; // a member of the fixture
        ASSERT_TRUE(frame.Create(nullptr, "行情", WS_OVERLAPPEDWINDOW, CRect(0, 0, 820, 460)));
        SetFrameServices(&services); // the window the page passes keys on to
        for (const auto& [m, c] : std::vector<std::pair<BYTE, const char*>>{
                 {0x11, "600000"}, {0x11, "600036"}, {0x11, "600519"}, {0x10, "000001"}, {48, "IF2501"}}) {
            const std::string k = RowKey10(m, c);
            page->rowKeys.insert(page->rowKeys.end(), k.begin(), k.end());
        }
        page->GiveServices(bvtest::ProgramBundle());
        ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST));
        frame.RecalcLayout();
        frame.ShowWindow(SW_SHOW);
        page->OnInitialUpdate();
        frame.SetActiveView(page);
        PumpWaitingMessages();
    }
    void TearDown() override
    {
        SetFrameServices(nullptr);
        frame.DestroyWindow();
        ColumnDefs().aKeys.clear();
        CPushPacer::s_fnClock = s_fnSteady;
    }
    std::int64_t (*const s_fnSteady)() = CPushPacer::s_fnClock;
    // what the quote push writes into a real-time record: the values, the tick flags, a new stamp
    static void Push(BYTE market, const char* code, int last, int volume, WORD tick)
    {
        const std::string k = Key(market, code);
        const int i = SearchStockKey(reinterpret_cast<const BYTE*>(k.data()));
        ASSERT_GE(i, 0) << code;
        static WORD stamp = 1;
        ++stamp;
        if (market >= 48) {
            QHHQ& q = Securities().pQhHq[i];
            q.Slot(8) = static_cast<DWORD>(last);
            q.Slot(9) = static_cast<DWORD>(volume);
            q.wTick = tick;
            q.wStamp = stamp;
        } else {
            STOCKHQ& s = Securities().pStockHq[i];
            s.Slot(8) = static_cast<DWORD>(last);
            s.Slot(9) = static_cast<DWORD>(volume);
            s.wTick = tick;
            s.wStamp = stamp;
        }
    }
    std::string Cell(int col, int row) { return page->table->GetCellString(col, row); }
    std::vector<std::string> AllCells()
    {
        const CDrawTable& t = *page->table;
        std::vector<std::string> all;
        for (int i = 0; i < t.CellCount(); ++i)
            all.push_back(t.GetCellString(i % t.ColumnCount(), i / t.ColumnCount()));
        return all;
    }
    // how many cells show another text than in a snapshot
    int ChangedCells(const std::vector<std::string>& before)
    {
        const std::vector<std::string> now = AllCells();
        int n = 0;
        for (std::size_t i = 0; i < before.size() && i < now.size(); ++i)
            n += before[i] != now[i];
        return n;
    }
    // the first and third rows change in their price columns; the row between them, names and codes stay
    // the page's part of the screen's image
    QImage Screen() const
    {
        QWidget* w = page->GetWidget();
        const auto* img = static_cast<const QImage*>(w->backingStore()->paintDevice());
        return img->copy(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
    }
    void PushFirstAndThirdRows()
    {
        Push(0x11, "600000", 1080, 26000, 0x02 | 0x01);
        Push(0x11, "600519", 149000, 300, 0x04 | 0x01);
        page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    }
    CPoint CellCenter(int col, int row)
    {
        CRect r;
        EXPECT_TRUE(page->table->GetCellRect(col, row, r));
        return r.CenterPoint();
    }
    void Send(UINT msg, UINT flags, CPoint p) { page->SendMessage(msg, flags, MAKELPARAM(p.x, p.y)); }
    void Click(CPoint p, UINT flags = 0)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON | flags, p);
        Send(WM_LBUTTONUP, flags, p);
    }

    TempProgramDir dir;
    FrameSink frame;
    CStandInServices services{frame};
    TablePage* page = new TablePage; // the view deletes itself with its window
};

TEST_F(PageView, TitleAndTableOverLiveRecordsRenderWithTheConfiguredColours)
{
    const CDrawTable& t = *page->table;
    EXPECT_EQ(page->Objects().size(), 2u);
    EXPECT_EQ(t.RowCount(), 5);
    EXPECT_EQ(Cell(0, 0), " 浦发银行");
    EXPECT_EQ(Cell(1, 0), "600000");
    EXPECT_EQ(Cell(2, 0), "\xAB"
                          "10.50")
        << "up arrow mark on the last price";
    EXPECT_EQ(Cell(3, 0), "+0.50");
    EXPECT_EQ(Cell(4, 0), "+5.00");
    EXPECT_EQ(Cell(2, 1), "\x6D"
                          "34.00")
        << "down arrow on '-'";
    EXPECT_EQ(Cell(1, 4), "IF2501");
    EXPECT_EQ(Cell(3, 4), "+50.0") << "futures against the settlement";
    // the first fill marks cells as set without highlighting them
    EXPECT_EQ(t.CellTime(t.IndexFromCell(2, 0)), 1u);

    const std::string png = Screens() + "/pages_table_page.png";
    ASSERT_TRUE(renderToPng(page->GetWidget(), QString::fromStdString(png)));
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    auto has = [&](COLORREF c, const CRect& in) {
        const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        for (int y = in.top; y < in.bottom && y < img.height(); ++y)
            for (int x = in.left; x < in.right && x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                    return true;
        return false;
    };
    CRect row0, row1, title = page->title->m_position;
    page->table->GetCellRect(2, 0, row0);
    page->table->GetCellRect(2, 1, row1);
    EXPECT_TRUE(has(SysCtrlGetColor(1), t.m_position)) << "page background under the table";
    EXPECT_TRUE(has(SysCtrlGetColor(16), row0)) << "a rising price in the up colour";
    EXPECT_TRUE(has(SysCtrlGetColor(18), row1)) << "a falling price in the down colour";
    EXPECT_TRUE(has(SysCtrlGetColor(COLOR_TEXT), title)) << "the title in colour 33";
    EXPECT_TRUE(has(SysCtrlGetColor(1), CRect(0, 0, 800, 30))) << "page background";
}

TEST_F(PageView, APushRepaintsItsChangedCellsAloneAndTheWindowLooksAsIfPaintedWhole)
{
    CDrawTable& t = *page->table;
    page->UpdateWindow();
    const std::vector<std::string> before = AllCells();
    PushFirstAndThirdRows();
    const int changed = ChangedCells(before);
    ASSERT_GT(changed, 1);
    PumpWaitingMessages(); // the paint the push asked for, as the event loop runs it
    EXPECT_EQ(t.LastDrawnCells(), changed) << "only the cells whose text changed are drawn again";
    const QImage partial = page->GetBackImage()->copy();

    page->Invalidate(FALSE);
    page->UpdateWindow();
    EXPECT_GT(t.LastDrawnCells(), changed);
    EXPECT_TRUE(*page->GetBackImage() == partial) << "the partly repainted window shows what a whole paint shows";
    ASSERT_TRUE(page->GetBackImage()->save(QString::fromStdString(Screens() + "/pages_table_cells_repainted.png")));
}

TEST_F(PageView, HighlightsEndingRepaintTheirCellsAloneAndTheWindowLooksAsIfPaintedWhole)
{
    CDrawTable& t = *page->table;
    page->UpdateWindow();
    const std::vector<std::string> before = AllCells();
    PushFirstAndThirdRows();
    ASSERT_GT(ChangedCells(before), 1);
    PumpWaitingMessages();
    std::vector<int> lit;
    for (int i = 0; i < t.CellCount(); ++i)
        if (t.CellTime(i) > 1)
            lit.push_back(i);
    ASSERT_FALSE(lit.empty());
    ASSERT_LT(static_cast<int>(lit.size()), t.CellCount());

    // the period passes: the cells whose highlight ends are painted again, and they alone
    MarketData().SetNow(ClockNow() + PageDisplay().nHighlightSecs + 1);
    page->OnTimerTick(MarketData().Now());
    PumpWaitingMessages();
    EXPECT_EQ(t.LastDrawnCells(), static_cast<int>(lit.size()));
    for (int i : lit)
        EXPECT_EQ(t.CellTime(i), 1u) << "cell " << i << " drawn in its own colour again";
    const QImage partial = page->GetBackImage()->copy();
    page->Invalidate(FALSE);
    page->UpdateWindow();
    MarketData().SetNow(0);
    EXPECT_GT(t.LastDrawnCells(), static_cast<int>(lit.size()));
    EXPECT_TRUE(*page->GetBackImage() == partial) << "the window shows what a whole paint shows";
    ASSERT_TRUE(partial.save(QString::fromStdString(Screens() + "/pages_table_highlights_ended.png")));

    // nothing is highlighted any more: the next tick paints nothing
    const int paints = page->paints;
    page->OnTimerTick(ClockNow() + 2 * PageDisplay().nHighlightSecs + 2);
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, paints);
}

TEST_F(PageView, APageOnTheScreenPaintsStraightIntoItAndShowsWhatAWholePaintShows)
{
    // while nothing asks for an image of its own, the page paints straight into the screen's
    // image, and a push repaints its changed cells alone there
    CDrawTable& t = *page->table;
    PumpWaitingMessages();
    ASSERT_FALSE(page->KeepsImage());
    auto screen = [&] { return Screen(); };
    const std::vector<std::string> before = AllCells();
    PushFirstAndThirdRows();
    const int changed = ChangedCells(before);
    ASSERT_GT(changed, 1);
    PumpWaitingMessages();
    EXPECT_EQ(t.LastDrawnCells(), changed);
    EXPECT_FALSE(page->KeepsImage());
    const QImage partial = screen();
    page->Invalidate(FALSE);
    page->UpdateWindow();
    EXPECT_GT(t.LastDrawnCells(), changed) << "painted whole now";
    EXPECT_TRUE(screen() == partial) << "the partly repainted screen shows what a whole paint shows";

    // a rubber band drawn with a client DC goes on an image of the page's own (nothing paints on the
    // screen's image outside a paint event) and shows on the screen; drawing it again takes it back
    page->FocusRect(CRect(20, 40, 200, 120));
    PumpWaitingMessages();
    EXPECT_TRUE(page->KeepsImage());
    EXPECT_FALSE(screen() == partial);
    page->FocusRect(CRect(20, 40, 200, 120));
    PumpWaitingMessages();
    EXPECT_TRUE(screen() == partial);
    // a whole repaint lets that image go: the page paints straight again
    page->Invalidate(FALSE);
    ASSERT_TRUE(bvtest::WaitFor([&] { return !page->KeepsImage(); }, 3000));
    EXPECT_TRUE(screen() == partial);

    // a grab paints it straight into the grab's image as well
    const QImage shot = page->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(page->KeepsImage());
    EXPECT_TRUE(shot == partial);

    // asked for its image, the page keeps one from then on, showing what the screen shows
    const QImage kept = page->GetBackImage()->copy();
    EXPECT_TRUE(page->KeepsImage());
    EXPECT_TRUE(kept == partial);
    PushFirstAndThirdRows();
    Push(0x11, "600000", 1090, 27000, 0x02 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    PumpWaitingMessages();
    EXPECT_TRUE(screen() == *page->GetBackImage()) << "the kept image reaches the screen";
}

// The station's push of one security's last price and volume (mask bits 4 and 5: slots 8 and 9).
std::string PushPacket(BYTE market, const char* code, int last, int volume)
{
    const std::string k = Key(market, code);
    int index = SearchStockKey(reinterpret_cast<const BYTE*>(k.data()));
    if (market >= 32 && market < 48)
        index -= Securities().nShCount; // the second exchange's records count from its own first
    std::string p(6, '\0');
    WriteLe<WORD>(&p[0], 0x0500);
    WriteLe<WORD>(&p[market < 48 ? 2 : 4], 1);
    std::string r(16, '\0');
    r[1] = static_cast<char>(market);
    WriteLe<WORD>(&r[2], static_cast<WORD>(index));
    WriteLe<DWORD>(&r[4], (1u << 4) | (1u << 5));
    WriteLe<DWORD>(&r[8], static_cast<DWORD>(last));
    WriteLe<DWORD>(&r[12], static_cast<DWORD>(volume));
    return p + r;
}

// A push through the market-data service refills only the rows of the securities it names; whatever
// came before it (tables replaced too), the list then shows what a refill of every row shows.
TEST_F(PageView, APushThroughTheServiceShowsWhatARefillOfEveryRowShows)
{
    CDrawTable& t = *page->table;
    auto push = [](BYTE market, const char* code, int last, int volume) {
        const std::string p = PushPacket(market, code, last, volume);
        ASSERT_TRUE(MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size()));
    };
    auto asRefilled = [&](const char* what) {
        const std::vector<std::string> pushed = AllCells();
        page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
        EXPECT_EQ(AllCells(), pushed) << what;
    };
    const std::vector<std::string> before = AllCells();
    const int shown = page->quotesShown;
    push(0x11, "600036", 3450, 5600);
    EXPECT_EQ(page->quotesShown, shown + 1) << "the page kind hears the push after its panels";
    EXPECT_EQ(Cell(2, 1), "\xAD"
                          "34.50");
    for (int c = 0; c < t.ColumnCount(); ++c)
        for (int r : {0, 2, 3, 4})
            EXPECT_EQ(Cell(c, r), before[static_cast<std::size_t>(r * t.ColumnCount() + c)]) << c << "," << r;
    asRefilled("one security named");

    // new tables (a reconnection's init data): the next push shows them in every row
    InstallStockPacket(StockInitPacket({{0x10, "000001", "上证指数", 0, 300000},
                                        {0x11, "600000", "浦发银行", 1, 1000},
                                        {0x11, "600036", "招商银行", 2, 3500},
                                        {0x11, "600519", "贵州茅台", 3, 150000}},
                                       20, 10));
    push(0x11, "600519", 152000, 500);
    EXPECT_NE(Cell(2, 0), before[2]) << "the first row shows its new, empty record";
    asRefilled("tables replaced");
}

// A page given services of its own (a second market-data service with tables of its own, its own
// display settings, its own frame) hears that service's pushes and not the program's, shows its rows
// from that service's tables (names and prices, the first fill and a push's changed rows alike), counts
// its rows by its own settings and hands the keys it leaves to its own frame; the page given nothing
// keeps the program's.
TEST_F(PageView, APageGivenItsOwnServicesReachesThemAndNotTheProgramsOnes)
{
    // the same securities at the same places, another name and price for the second row's
    CMarketData market;
    {
        const std::string packet = StockInitPacket({{0x10, "000001", "上证指数", 0, 300000},
                                                    {0x11, "600000", "浦发银行", 1, 1000},
                                                    {0x11, "600036", "另一银行", 2, 3500},
                                                    {0x11, "600519", "贵州茅台", 3, 150000}},
                                                   20, 10);
        auto set = std::make_unique<StockTableSet>();
        ASSERT_TRUE(BuildStockTables(reinterpret_cast<const BYTE*>(packet.data()), packet.size(), *set));
        InstallStockTables(market, std::move(set));
    }
    const std::string k = Key(0x11, "600036");
    const int own = SearchStockKey(market.Views(), reinterpret_cast<const BYTE*>(k.data()));
    ASSERT_GE(own, 0);
    STOCKHQ& hq = market.Views().pStockHq[own];
    hq.Slot(8) = 4210;
    hq.Slot(9) = 700;
    hq.wTick = 0x02 | 0x01;
    hq.wStamp = 7;
    ASSERT_NE(Securities().pStockCode, market.Views().pStockCode) << "tables of its own";

    PageDisplaySettings display;
    display.nMaxRows = 2;
    FrameSink ownFrame;
    ownFrame.m_bAutoDelete = false;
    ASSERT_TRUE(ownFrame.Create(nullptr, "另一框架", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    CStandInServices ownServices{ownFrame};
    CPageServices given = bvtest::ProgramBundle();
    given.SetMarket(market);
    given.SetDisplay(display);
    given.SetFrame(&ownServices);
    auto* other = new TablePage; // deletes itself with its window
    other->rowKeys = page->rowKeys;
    other->GiveServices(given);
    ASSERT_TRUE(
        other->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &frame, AFX_IDW_PANE_FIRST + 1));
    other->OnInitialUpdate();
    PumpWaitingMessages();
    auto cell = [](TablePage* p, int col, int row) { return p->table->GetCellString(col, row); };
    auto has = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };

    // the first fill reads the page's tables
    EXPECT_TRUE(has(cell(other, 0, 1), "另一银行")) << cell(other, 0, 1);
    EXPECT_TRUE(has(cell(other, 2, 1), "42.10")) << cell(other, 2, 1);
    EXPECT_TRUE(has(cell(page, 0, 1), "招商银行")) << cell(page, 0, 1);
    EXPECT_TRUE(has(cell(page, 2, 1), "34.00")) << cell(page, 2, 1);

    // the program's push is not the other page's
    const int mine = other->quotesShown, programs = page->quotesShown;
    const std::string p = PushPacket(0x11, "600036", 3450, 5600);
    ASSERT_TRUE(MarketData().ApplyPush(reinterpret_cast<const BYTE*>(p.data()), p.size()));
    EXPECT_EQ(page->quotesShown, programs + 1);
    EXPECT_EQ(page->shownFrom, &Securities());
    EXPECT_EQ(other->quotesShown, mine) << "the program's push is not the other page's";
    EXPECT_TRUE(has(cell(page, 2, 1), "34.50")) << cell(page, 2, 1);
    EXPECT_TRUE(has(cell(other, 2, 1), "42.10")) << cell(other, 2, 1);
    EXPECT_EQ(hq.Slot(8), 4210u) << "the program's push leaves the other service's tables alone";

    // its own service's push lands in its tables, and the row it changed is filled again from them
    const std::string q = PushPacket(0x11, "600036", 4330, 900);
    ASSERT_TRUE(market.ApplyPush(reinterpret_cast<const BYTE*>(q.data()), q.size()));
    EXPECT_EQ(other->quotesShown, mine + 1) << "its own service's push";
    EXPECT_EQ(other->shownFrom, &market.Views());
    EXPECT_EQ(page->quotesShown, programs + 1);
    EXPECT_EQ(hq.Slot(8), 4330u);
    const int programs600036 = SearchStockKey(reinterpret_cast<const BYTE*>(k.data()));
    ASSERT_GE(programs600036, 0);
    EXPECT_EQ(Securities().pStockHq[programs600036].Slot(8), 3450u) << "and leaves the program's tables alone";
    EXPECT_TRUE(has(cell(other, 2, 1), "43.30")) << cell(other, 2, 1);
    EXPECT_TRUE(has(cell(other, 0, 1), "另一银行")) << cell(other, 0, 1);
    EXPECT_TRUE(has(cell(page, 2, 1), "34.50")) << cell(page, 2, 1);
    const std::vector<std::string> pushed = [&] {
        std::vector<std::string> all;
        for (int i = 0; i < other->table->CellCount(); ++i)
            all.push_back(cell(other, i % other->table->ColumnCount(), i / other->table->ColumnCount()));
        return all;
    }();
    other->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    for (int i = 0; i < other->table->CellCount(); ++i)
        EXPECT_EQ(cell(other, i % other->table->ColumnCount(), i / other->table->ColumnCount()),
                  pushed[static_cast<std::size_t>(i)])
            << "a refill of every row from its own tables shows what the push showed";

    EXPECT_EQ(other->GetVisibleRowCount(0, 0, 800, 400), 2) << "its own most rows";
    EXPECT_GT(page->GetVisibleRowCount(0, 0, 800, 400), 2);

    frame.got.clear();
    other->SendMessage(WM_CHAR, '6', 1);
    ASSERT_EQ(ownFrame.got.size(), 1u);
    EXPECT_EQ(ownFrame.got[0].first, static_cast<UINT>(WM_CHAR));
    EXPECT_TRUE(frame.got.empty()) << "the program's frame";

    other->DestroyWindow(); // it leaves its service while both are there
    ownFrame.DestroyWindow();
}

TEST_F(PageView, APushOnTheScreenPaintsItsCellsAtOnceExceptUnderAnotherWindow)
{
    CDrawTable& t = *page->table;
    PumpWaitingMessages();
    ASSERT_FALSE(page->KeepsImage());
    QWidget* w = page->GetWidget();
    auto screen = [&] { return Screen(); };
    const std::vector<std::string> before = AllCells();
    const int paints = page->paints;
    PushFirstAndThirdRows(); // no event loop runs in between
    const int changed = ChangedCells(before);
    ASSERT_GT(changed, 1);
    EXPECT_EQ(page->paints, paints + 1) << "painted while the push was handled";
    EXPECT_EQ(t.LastDrawnCells(), changed);
    const QImage pushed = screen();
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, paints + 1) << "nothing is left for Qt's paint";
    page->Invalidate(FALSE);
    page->UpdateWindow();
    EXPECT_TRUE(screen() == pushed) << "the screen shows what a whole paint shows";

    // a window over a changed cell keeps its pixels: that push is painted through Qt's paint
    CRect cell;
    ASSERT_TRUE(t.GetCellRect(2, 0, cell));
    QWidget cover(w);
    cover.setAutoFillBackground(true);
    QPalette pal = cover.palette();
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    cover.setPalette(pal);
    cover.setGeometry(cell.left, cell.top, cell.Width() / 2, cell.Height());
    cover.show();
    PumpWaitingMessages();
    const QPoint under(cell.left + 2, cell.top + cell.Height() / 2);
    ASSERT_EQ(screen().pixel(under) & 0xFFFFFF, 0x010203u);
    const int covered = page->paints;
    Push(0x11, "600000", 1095, 27000, 0x02 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    EXPECT_EQ(page->paints, covered) << "not painted over the other window";
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, covered + 1);
    EXPECT_EQ(screen().pixel(under) & 0xFFFFFF, 0x010203u) << "the other window still shows";
    EXPECT_NE(Cell(2, 0), before[2]);
}

// The pacing of pushes on the display's frame, for a page that paints straight into the screen's
// image and for one that keeps an image of its own (as after a rubber band drawn over it, or the
// frame's first measure of the screen through the start page): that one paints through Qt's paint.
class PagePacing : public PageView, public ::testing::WithParamInterface<bool> {
protected:
    // the page of the case: one that keeps an image of its own after a rubber band drawn over it
    void Keep()
    {
        if (!GetParam())
            return;
        page->FocusRect(CRect(20, 40, 200, 120)); // drawn and taken back
        page->FocusRect(CRect(20, 40, 200, 120));
        PumpWaitingMessages();
        ASSERT_TRUE(page->KeepsImage());
    }
};

TEST_P(PagePacing, PushesWithinADisplayFrameOfAPaintArePaintedTogetherAtTheFramesEnd)
{
    const bool bKeeps = GetParam();
    CDrawTable& t = *page->table;
    PumpWaitingMessages();
    Keep();
    ASSERT_EQ(page->KeepsImage(), bKeeps);
    auto screen = [&] { return Screen(); };
    auto wholeLooksSame = [&](const char* when) {
        const QImage shown = screen();
        page->Invalidate(FALSE);
        page->UpdateWindow();
        EXPECT_TRUE(screen() == shown) << when << ": the screen shows what a whole paint shows";
    };
    // push repaints come on the display's frame (60 Hz offscreen); the clock stands still unless moved
    ASSERT_EQ(CPushPacer(*page).FrameMicroseconds(), 1'000'000 / 60);
    g_paceStep = 0;
    auto at = [](int us) { g_paceNow = 1'000'000'000 + us; };
    at(0);
    const int paints = page->paints;
    PushFirstAndThirdRows();
    if (!bKeeps) {
        EXPECT_EQ(page->paints, paints + 1) << "painted while the push was handled";
    }
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, paints + 1) << "the first push after a quiet frame paints at once";

    // the pushes within the frame of that paint only gather their cells, however late in the frame,
    // and the event loop paints nothing of them while the frame lasts; a paint of another part of the
    // page in between (a highlight's end, a window moved away) leaves them waiting, not lost
    const std::vector<std::string> before = AllCells();
    at(5000);
    Push(0x11, "600036", 3410, 5100, 0x02 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    at(12000);
    Push(0x10, "000001", 311000, 9100000, 0x02);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    CRect name;
    ASSERT_TRUE(t.GetCellRect(1, 1, name));
    page->InvalidateRect(&name, FALSE);
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, paints + 2) << "the other part is painted on its own";
    at(16000);
    Push(0x11, "600000", 1085, 26500, 0x02 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    EXPECT_FALSE(WaitFor([&] { return page->paints > paints + 2; }, 150));
    const int gathered = ChangedCells(before);
    ASSERT_GT(gathered, 3);

    // the frame's end on the pace clock: its timer paints them all, once
    at(1'000'000 / 60);
    EXPECT_TRUE(WaitFor([&] { return page->paints > paints + 2; }, 5000));
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, paints + 3);
    if (!bKeeps) {
        EXPECT_EQ(t.LastDrawnCells(), gathered);
    }
    EXPECT_EQ(page->KeepsImage(), bKeeps);
    wholeLooksSame("after the frame's paint");

    // a push a frame or more after a paint paints at once, with what waited: a timer late on a busy
    // machine is not waited for
    Keep();
    PumpWaitingMessages();
    at(1'000'000);
    PushFirstAndThirdRows();
    PumpWaitingMessages();
    const std::vector<std::string> last = AllCells();
    const int whole = page->paints;
    at(1'000'000 + 3000);
    Push(0x11, "600519", 148000, 400, 0x04 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    at(1'000'000 + 40000);
    Push(0x11, "600036", 3420, 5200, 0x02 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    if (!bKeeps) {
        EXPECT_EQ(page->paints, whole + 1);
        EXPECT_EQ(t.LastDrawnCells(), ChangedCells(last));
    }
    PumpWaitingMessages();
    EXPECT_EQ(page->paints, whole + 1) << "painted once, nothing left for the timer";
    EXPECT_FALSE(WaitFor([&] { return page->paints > whole + 1; }, 100));
    wholeLooksSame("after the late push");
}

// The frame's timer runs for the rest of the frame since the last paint, on the pace clock: with the
// clock at the frame's end, a push late in the frame is on the screen before a timer started after
// it, of half the way from that rest to a whole frame, comes (a timer of a whole frame comes after it).
TEST_P(PagePacing, TheFramesTimerRunsForTheRestOfTheFrameSinceThePaint)
{
    PumpWaitingMessages();
    Keep();
    ASSERT_EQ(page->KeepsImage(), GetParam());
    constexpr int kFrame = 1'000'000 / 60;
    g_paceStep = 0;
    int price = 1000;
    for (const int sincePaintUs : {16000, 12000, 9000}) {
        SCOPED_TRACE(sincePaintUs);
        const std::int64_t painted = g_paceNow += 1'000'000; // a quiet second since the last case
        const int paints = page->paints;
        Push(0x11, "600000", price += 7, 30000, 0x02 | 0x01);
        page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
        PumpWaitingMessages();
        ASSERT_EQ(page->paints, paints + 1) << "the first push after a quiet frame paints at once";

        g_paceNow = painted + sincePaintUs;
        Push(0x11, "600036", price += 7, 6000, 0x02 | 0x01);
        page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
        g_paceNow = painted + kFrame;
        const int restUs = kFrame - sincePaintUs;
        bool came = false, paintedFirst = false;
        QTimer::singleShot((restUs + kFrame) / 2 / 1000 + 1, Qt::PreciseTimer, page->GetWidget(), [&] {
            page->UpdateWindow(); // what waits for Qt's paint is painted now
            paintedFirst = page->paints == paints + 2;
            came = true;
        });
        ASSERT_TRUE(WaitFor([&] { return came; }, 5000));
        EXPECT_TRUE(paintedFirst) << "the push waited longer than the rest of the frame";
        PumpWaitingMessages();
        EXPECT_EQ(page->paints, paints + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(PageKinds, PagePacing, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return i.param ? std::string("KeepsAnImage") : std::string("PaintsStraight");
});

TEST_F(PageView, AListPaintsItsPushesAtMostOnceADisplayFrameAtAnyPace)
{
    PumpWaitingMessages();
    ASSERT_FALSE(page->KeepsImage());
    constexpr std::int64_t kFrame = 1'000'000 / 60;
    ASSERT_EQ(CPushPacer(*page).FrameMicroseconds(), kFrame);
    g_paceStep = 0;
    // pushes of the price column's rows in turn, the pace clock moved by the gap before each; no
    // event loop runs, so each paint is the push's own
    const char* const codes[] = {"600000", "600036", "600519"};
    for (const int gapUs : {500, 1000, 3000, 5000, 8000, 10000, 16000, 17000, 25000}) {
        SCOPED_TRACE(gapUs);
        std::int64_t now = g_paceNow += 1'000'000; // a quiet second since the last case
        std::vector<std::int64_t> paintedAt;
        int lastPainted = -1;
        for (int i = 0; i < 60; ++i) {
            const int paints = page->paints;
            Push(0x11, codes[i % 3], 1000 + (i * 37 + gapUs) % 900, 30000 + i, 0x02 | 0x01);
            page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
            if (page->paints > paints) {
                paintedAt.push_back(now);
                lastPainted = i;
            }
            now = g_paceNow += gapUs;
            // a push waits at most a frame: the first push a frame after the last paint paints
            if (lastPainted >= 0 && i - lastPainted > static_cast<int>(kFrame / gapUs) + 1)
                ADD_FAILURE() << "push " << i << " still waits";
        }
        ASSERT_FALSE(paintedAt.empty());
        for (std::size_t k = 1; k < paintedAt.size(); ++k)
            EXPECT_GE(paintedAt[k] - paintedAt[k - 1], kFrame) << "paint " << k;
        const std::int64_t span = 60LL * gapUs;
        EXPECT_LE(static_cast<std::int64_t>(paintedAt.size()), span / kFrame + 1);
        if (gapUs >= kFrame) {
            EXPECT_EQ(paintedAt.size(), 60u) << "a push a frame after the last paints at once";
        }
        PumpWaitingMessages();
    }
}

TEST_F(PageView, ANewPageImageIsSetWholeByItsFirstPaint)
{
    // the image of a page starts zeroed rather than filled: its first paint must set every pixel,
    // on the first show and again after a resize makes a new image
    auto unset = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(line[x]) != 0xFF;
        }
        return n;
    };
    page->UpdateWindow();
    EXPECT_EQ(unset(*page->GetBackImage()), 0);
    frame.MoveWindow(0, 0, 900, 520);
    PumpWaitingMessages();
    page->UpdateWindow();
    ASSERT_GT(page->GetBackImage()->width(), 800);
    EXPECT_EQ(unset(*page->GetBackImage()), 0);
}

TEST_F(PageView, APushHandsTheViewExactlyTheCellsThatChangedWithNeighboursJoined)
{
    CDrawTable& t = *page->table;
    const std::vector<std::string> before = AllCells();
    PushFirstAndThirdRows();
    QRegion want, got;
    for (int i = 0; i < t.CellCount(); ++i) {
        const int c = i % t.ColumnCount(), r = i / t.ColumnCount();
        CRect cell;
        if (before[static_cast<std::size_t>(i)] != t.GetCellString(c, r) && t.GetCellRect(c, r, cell))
            want += QRect(cell.left, cell.top, cell.Width(), cell.Height());
    }
    for (const CRect& r : t.LastFillRects())
        got += QRect(r.left, r.top, r.Width(), r.Height());
    ASSERT_FALSE(want.isEmpty());
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.LastFillRects().size(), 2u) << "one rect for the changed cells of each row";
}

TEST_F(PageView, APartPaintedAloneShowsWhatAWholePaintShows)
{
    CDrawTable& t = *page->table;
    page->Invalidate(FALSE);
    page->UpdateWindow();
    const QImage whole = page->GetBackImage()->copy();
    CRect a, b, c, d, e, f;
    t.GetCellRect(2, 0, a); // a price with its arrow
    t.GetCellRect(4, 1, b);
    t.GetCellRect(0, 3, c); // a name
    t.GetCellRect(5, 4, d);
    t.GetCellRect(5, 0, e); // in a's row
    t.GetCellRect(3, 3, f); // in c's row
    auto mid = [](const CRect& r) { return (r.left + r.right) / 2; };
    // each case: the rectangles invalidated together (device units, the page is not scrolled)
    const std::vector<std::vector<CRect>> cases = {
        {a},
        {CRect(a.left, a.top, mid(a), a.bottom)},              // the left half of a cell: its text cut
        {CRect(mid(a), a.top, a.right, a.bottom)},             // the arrow's half
        {CRect(a.left, a.top + 3, a.right, a.top + 4)},        // one pixel row through the text
        {a, b, c, d},                                          // cells of several rows
        {a, e, f, c},                                          // cells apart in one row
        {CRect(a.left, a.top, a.right, b.bottom), c},          // two rows of one column and another
        {CRect(b.left - 3, b.top - 2, b.left + 2, b.top + 1)}, // a corner across rows and columns
        {CRect(0, 0, 820, 460)},
        {CRect(t.m_position.left, t.m_position.top, t.m_position.right, a.top)}, // the header
        {CRect(c.left, c.top, c.left + 4, c.bottom), CRect(d.right - 4, d.top, d.right, d.bottom)},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // whatever the part showed is painted over; nothing outside it may change
        QImage* back = page->GetBackImage();
        {
            QPainter p(back);
            for (const CRect& r : cases[k])
                p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(255, 0, 255));
        }
        for (const CRect& r : cases[k])
            page->InvalidateRect(&r, FALSE);
        page->UpdateWindow();
        EXPECT_TRUE(*page->GetBackImage() == whole) << "case " << k;
    }
}

TEST_F(PageView, APushRefillsOnlyChangedRowsAndHighlightsThem)
{
    CDrawTable& t = *page->table;
    const std::string volume3 = Cell(5, 2);
    Push(0x11, "600000", 1080, 25000, 0x02 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    EXPECT_EQ(Cell(2, 0), "\xAB"
                          "10.80");
    EXPECT_EQ(Cell(5, 0), "+25000") << "stored with its mark, drawn without";
    EXPECT_EQ(Cell(5, 2), volume3);
    EXPECT_GT(t.CellTime(t.IndexFromCell(2, 0)), 1u) << "a changed cell carries its change time";
    EXPECT_EQ(t.CellTime(t.IndexFromCell(5, 2)), 1u) << "an unchanged row keeps its time";
    CRect rowRect, firstCell, lastCell;
    t.GetCellRect(0, 0, firstCell);
    t.GetCellRect(5, 0, lastCell);
    EXPECT_EQ(t.LastFillRect().top, firstCell.top);
    EXPECT_EQ(t.LastFillRect().bottom, firstCell.bottom) << "only the changed row is repainted";

    // the same stamp again changes nothing, even when the record's values moved
    Securities().pStockHq[SearchStockKey(reinterpret_cast<const BYTE*>(Key(0x11, "600000").data()))].Slot(9) = 1;
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    EXPECT_EQ(Cell(5, 0), "+25000") << "stored with its mark, drawn without";

    // with lParam 1 a panel that asks to be skipped is skipped
    t.m_wFlags |= DRAWOBJ_NOREFRESH;
    Push(0x11, "600036", 3300, 6000, 0x04 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 1);
    EXPECT_EQ(Cell(5, 1), "+5000");
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    EXPECT_EQ(Cell(5, 1), "+6000");

    // highlights end after their period; the drawing turns the time back to 1
    const std::time_t now = ClockNow();
    page->OnTimerTick(now + PageDisplay().nHighlightSecs + 1);
    QImage canvas(820, 460, QImage::Format_RGB32);
    CDC dc;
    dc.AttachImage(&canvas);
    MarketData().SetNow(now + PageDisplay().nHighlightSecs + 1);
    t.Draw(&dc, CRect(0, 0, 820, 460));
    MarketData().SetNow(0);
    EXPECT_EQ(t.CellTime(t.IndexFromCell(2, 0)), 1u);
    const std::string png = Screens() + "/pages_table_after_push.png";
    ASSERT_TRUE(renderToPng(page->GetWidget(), QString::fromStdString(png)));
}

TEST_F(PageView, CellIndexEdges)
{
    const CDrawTable& t = *page->table;
    const int n = t.CellCount();
    ASSERT_EQ(n, 6 * t.m_nVisibleRows);
    struct Edge {
        int index, col, row;
    } edges[] = {{0, 0, 0},   {5, 5, 0},    {6, 0, 1},          {n - 1, 5, n / 6 - 1},
                 {n, -1, -1}, {-1, -1, -1}, {INT32_MAX, -1, -1}};
    for (const Edge& e : edges) {
        int c = 7, r = 7;
        t.CellFromIndex(e.index, c, r);
        EXPECT_EQ(c, e.col) << e.index;
        EXPECT_EQ(r, e.row) << e.index;
    }
    EXPECT_EQ(t.IndexFromCell(6, 0), -1);
    EXPECT_EQ(t.IndexFromCell(0, n / 6), -1);
    EXPECT_EQ(t.IndexFromCell(-1, 0), -1);
    EXPECT_EQ(t.IndexFromCell(5, n / 6 - 1), n - 1);
    CRect r;
    EXPECT_FALSE(t.GetCellRect(6, 0, r));
    EXPECT_TRUE(r.IsRectEmpty());
}

// A name widens its column by its extent in the table's font: the same the first time, when the
// extent comes back for the next list, and after the font was made again at another size.
TEST(TableNames, WidenTheirColumnByTheirExtentInTheTablesFont)
{
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -16;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    const char* names[] = {" 浦发银行", "   1 贵州茅台", " ABC 2501", " 沪深300指数2501", "名", ""};
    auto wanted = [&](const std::string& name) {
        CDrawTable t(CRect(0, 0, 600, 300));
        t.ServeFrom(bvtest::ProgramBundle());
        std::vector<CDrawColumn> cols(1);
        cols[0].InitEx(40, 33, 0, "名", COL_SHOWN | COL_GROW, 0, 33);
        t.SetColumns(TABLE_HEADER, 1, 10, 1, &font, 0, 0, 2, 97, cols, {}, nullptr);
        const int before = t.Columns()[0].nWanted;
        t.SetCellText(0, 0, name, true);
        const int after = t.Columns()[0].nWanted; // by value: the column records are packed
        return std::pair<int, int>(before, after);
    };
    for (int size : {16, 16, 22}) {
        lf.lfHeight = -size;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        QImage canvas(1, 1, QImage::Format_RGB32);
        CDC dc;
        dc.AttachImage(&canvas);
        dc.SelectObject(&font);
        for (const char* name : names) {
            const auto [before, after] = wanted(name);
            const int measured = dc.GetTextExtent(name, static_cast<int>(std::strlen(name))).cx + 2;
            EXPECT_EQ(after, std::max(before, measured)) << name << " at " << size;
        }
    }
}

TEST_F(PageView, MouseAndKeysReachTheirPanels)
{
    CDrawTable* t = page->table;
    CDrawTitle* title = page->title;
    CRect titleRect = title->m_position;
    RegisterMenuResource(253, {{0, MF_POPUP, 0, "报价"}, {1, MF_STRING, 34001, "加入自选"}});
    struct Step {
        const char* what;
        std::function<void()> act;
        CDrawObj* selected;                             // the panel that holds the selection afterwards
        int currentRow;                                 // the table's current row afterwards
        std::vector<std::pair<UINT, WPARAM>> frameGets; // what the main window receives
        std::vector<PageCommand> frameRuns;             // the commands the frame is asked to run
    };
    const std::vector<Step> steps = {
        {"click on the title", [&] { Click(titleRect.CenterPoint()); }, title, 0, {}, {}},
        {"click on a table cell", [&] { Click(CellCenter(3, 2)); }, t, 2, {}, {}},
        {"down arrow goes to the selected table", [&] { page->SendMessage(WM_KEYDOWN, VK_DOWN, 1); }, t, 3, {}, {}},
        {"up arrow on row 0 wraps",
         [&] {
             Click(CellCenter(1, 0));
             page->SendMessage(WM_KEYDOWN, VK_UP, 1);
         },
         t,
         4,
         {},
         {}},
        {"a key no panel takes goes to the frame as its command",
         [&] { page->SendMessage(WM_KEYDOWN, VK_F1 + 4, 1); },
         t,
         4,
         {},
         {PageCommand::ToggleChart}},
        {"characters go to the frame", [&] { page->SendMessage(WM_CHAR, '6', 1); }, t, 4, {{WM_CHAR, '6'}}, {}},
        {"a wheel step down moves the row",
         [&] {
             page->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(10, 100));
             PumpWaitingMessages();
         },
         t,
         0,
         {},
         {}},
        {"a small wheel step does nothing",
         [&] {
             page->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 119), MAKELPARAM(10, 100));
             PumpWaitingMessages();
         },
         t,
         0,
         {},
         {}},
        {"double-click on a cell opens the row",
         [&] {
             Click(CellCenter(0, 1));
             Send(WM_LBUTTONDBLCLK, MK_LBUTTON, CellCenter(0, 1));
         },
         t,
         1,
         {},
         {PageCommand::OpenSelection}},
        {"a click on empty space clears the selection", [&] { Click(CPoint(810, 440)); }, nullptr, 1, {}, {}},
    };
    for (const Step& s : steps) {
        frame.got.clear();
        services.ClearFrameCommands();
        s.act();
        ASSERT_LE(page->Selection().size(), 1u) << s.what;
        EXPECT_EQ(page->Selection().empty() ? nullptr : page->Selection()[0], s.selected) << s.what;
        EXPECT_EQ(t->CurrentRow(), s.currentRow) << s.what;
        ASSERT_EQ(frame.got.size(), s.frameGets.size()) << s.what;
        for (std::size_t i = 0; i < s.frameGets.size(); ++i) {
            EXPECT_EQ(frame.got[i].first, s.frameGets[i].first) << s.what;
            EXPECT_EQ(frame.got[i].second.first, s.frameGets[i].second) << s.what;
            EXPECT_EQ(static_cast<DWORD>(frame.got[i].second.second), 0xFFFF0000u) << s.what;
        }
        EXPECT_EQ(services.FrameCommands(), s.frameRuns) << s.what;
        EXPECT_EQ(page->m_nMouseMode, MOUSE_IDLE) << s.what;
    }

    // the right button opens the menu of the page's popup kind; a header hit the header menu
    page->m_bPopupMenuKind = 3;
    PushMenuAnswer(0);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, CellCenter(1, 1));
    Send(WM_RBUTTONUP, 0, CellCenter(1, 1));
    EXPECT_EQ(page->m_nLastMenuId, 253u);
    Click(CellCenter(1, 1));
    CRect head;
    t->GetCellRect(2, 0, head);
    const CPoint header(head.CenterPoint().x, head.top - t->m_nHeaderHeight / 2 - 1);
    EXPECT_EQ(t->HitTest(header.x, header.y, page, 0), 2 | HIT_HEADER);
    Send(WM_RBUTTONUP, 0, header);
    EXPECT_EQ(page->m_nLastMenuId, 254u);
    // a click on a header without moving opens the header menu too
    page->m_nLastMenuId = 0;
    Click(header);
    EXPECT_EQ(page->m_nLastMenuId, 254u);

    // dragging the dotted split line between title and table moves it
    const int before = page->Layout().RowSpecs()[0].nSize;
    const CPoint line(400, before);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, line);
    EXPECT_EQ(page->m_nMouseMode, MOUSE_SPLIT_LINE);
    Send(WM_MOUSEMOVE, MK_LBUTTON, CPoint(400, before + 25));
    Send(WM_LBUTTONUP, 0, CPoint(400, before + 25));
    EXPECT_EQ(page->Layout().RowSpecs()[0].nSize, before + 25);
    EXPECT_EQ(page->title->m_position.bottom, before + 25) << "the page placed its panels again";

    // an inactive view takes no mouse input
    frame.SetActiveView(nullptr);
    const std::vector<CDrawObj*> before2 = page->Selection();
    Click(titleRect.CenterPoint());
    EXPECT_EQ(page->Selection(), before2);
    EXPECT_EQ(page->m_nMouseMode, MOUSE_IDLE);
}

// A panel that records what reaches it: the keys it is offered and the commands, taking the commands
// it is told to take.
class CCommandRecorder : public CDrawObj {
public:
    CCommandRecorder() : CDrawObj(CRect(0, 0, 1, 1)) {}
    std::vector<UINT> keys;
    std::vector<std::pair<PageCommand, UINT>> commands;
    bool takes = false;
    BOOL OnKeyDown(UINT nChar, UINT, UINT, CBasePageView*) override
    {
        keys.push_back(nChar);
        return FALSE;
    }
    BOOL OnPageCommand(PageCommand c, UINT nCount, CBasePageView*) override
    {
        commands.push_back({c, nCount});
        return takes ? TRUE : FALSE;
    }
};

// A command asked on the page, run now or posted, reaches the page's panels as that command with its
// count, never as the key of the command; one no panel takes goes on to the frame, one a panel takes
// stops there. A key the user presses comes to the panels as the key first.
TEST_F(PageView, APageCommandReachesThePanelsAsACommandNotAsItsKey)
{
    auto* rec = new CCommandRecorder;
    page->AddDrawObjectHead(rec);
    const PageCommand all[] = {
        PageCommand::OpenSelection, PageCommand::GoBack,     PageCommand::PreviousRow,   PageCommand::NextRow,
        PageCommand::PreviousKind,  PageCommand::NextKind,   PageCommand::Deals,         PageCommand::OtherDeals,
        PageCommand::ToggleChart,   PageCommand::NextPeriod, PageCommand::Information,   PageCommand::RowsUp,
        PageCommand::RowsDown,      PageCommand::UserBlock,  PageCommand::OtherExchange, PageCommand::Enlarge,
        PageCommand::TradeTerminal,
    };
    const struct {
        const char* how;
        std::function<void(PageCommand)> ask;
    } ways[] = {
        {"run", [&](PageCommand c) { page->RunPageCommand(c, 3); }},
        {"posted",
         [&](PageCommand c) {
             page->PostPageCommand(c, 3);
             PumpWaitingMessages();
         }},
    };
    for (const auto& way : ways)
        for (PageCommand c : all)
            for (bool takes : {false, true}) {
                const std::string what =
                    std::string(way.how) + " command " + std::to_string(static_cast<int>(c)) + (takes ? " taken" : "");
                rec->keys.clear();
                rec->commands.clear();
                rec->takes = takes;
                frame.got.clear();
                way.ask(c);
                EXPECT_TRUE(rec->keys.empty()) << what << ": the command came as key " << rec->keys.front();
                ASSERT_EQ(rec->commands.size(), 1u) << what;
                EXPECT_EQ(rec->commands[0].first, c) << what;
                EXPECT_EQ(rec->commands[0].second, 3u) << what;
                // the page's table takes the rows up and down (its cursor row moves); the others go on
                // to the frame as the same command, and no key reaches its window
                const bool taken = takes || c == PageCommand::RowsUp || c == PageCommand::RowsDown;
                EXPECT_TRUE(frame.got.empty()) << what;
                EXPECT_EQ(services.FrameCommands(), taken ? std::vector<PageCommand>{} : std::vector<PageCommand>{c})
                    << what;
                services.ClearFrameCommands();
            }
    // the user's key: first as the key, then, taken by no panel, as its command
    rec->keys.clear();
    rec->commands.clear();
    rec->takes = false;
    page->SendMessage(WM_KEYDOWN, VK_F1 + 7, 1);
    EXPECT_EQ(rec->keys, std::vector<UINT>{VK_F1 + 7});
    ASSERT_EQ(rec->commands.size(), 1u);
    EXPECT_EQ(rec->commands[0].first, PageCommand::NextPeriod);
}

// A list window that records the keys it is given.
class CKeyRecordingGrid : public CGridCtrl {
public:
    CKeyRecordingGrid() : CGridCtrl(60, 3, 1, 0) {}
    std::vector<UINT> keys;

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        keys.push_back(nChar);
        CGridCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
    }
};

// A list window with the keyboard on a page (the big-order and news pages): the commands that move a
// list move it as commands, asked on the page, posted to it or chosen from its key menu, and never
// reach it as keys; the others, and the keys of the user it does not move with, go on to the frame as
// their commands; a character it does not use is typed on the frame.
TEST_F(PageView, AListWindowWithTheKeyboardTakesItsMovesAsCommands)
{
    CKeyRecordingGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 400, 300), page, 0x7001));
    grid.m_bMode = 1;
    grid.SetColumnWidth(0, 100, FALSE);
    grid.SetColumnWidth(1, 100, FALSE);
    grid.SetColumnWidth(2, 100, FALSE);
    ASSERT_TRUE(bvtest::WaitFor(
        [&] {
            frame.GetWidget()->window()->activateWindow();
            grid.SetFocus();
            return CWnd::GetFocus() == &grid;
        },
        5000));
    struct Case {
        PageCommand command;
        int rows;       // the focus row from row 30: so many rows down per count (a page: the sign alone)
        int col;        // the focus column from column 1
        bool frameRuns; // the frame is asked to run it
    };
    const Case cases[] = {
        {PageCommand::RowsUp, -1, 1, false},      {PageCommand::RowsDown, 1, 1, false},
        {PageCommand::PreviousRow, -1, 1, false}, {PageCommand::NextRow, 1, 1, false},
        {PageCommand::PreviousKind, 0, 0, false}, {PageCommand::NextKind, 0, 2, false},
        {PageCommand::GoBack, 0, 1, true},        {PageCommand::Deals, 0, 1, true},
        {PageCommand::ToggleChart, 0, 1, true},   {PageCommand::NextPeriod, 0, 1, true},
        {PageCommand::Information, 0, 1, true},   {PageCommand::OpenSelection, 0, 1, true},
    };
    const struct {
        const char* how;
        UINT count;
        std::function<void(PageCommand)> ask;
    } ways[] = {
        {"run", 3, [&](PageCommand c) { page->RunPageCommand(c, 3); }},
        {"posted", 3,
         [&](PageCommand c) {
             page->PostPageCommand(c, 3);
             PumpWaitingMessages();
         }},
        {"key menu", 1,
         [&](PageCommand c) {
             static const PageCommand items[] = {
                 PageCommand::GoBack,   PageCommand::PreviousRow, PageCommand::NextRow,    PageCommand::PreviousKind,
                 PageCommand::NextKind, PageCommand::ToggleChart, PageCommand::NextPeriod, PageCommand::Information};
             for (UINT i = 0; i < std::size(items); ++i)
                 if (items[i] == c)
                     page->SendMessage(WM_COMMAND, ID_KEY_FIRST + i, 0);
         }},
    };
    for (const auto& way : ways)
        for (const Case& k : cases) {
            const bool onMenu = k.command != PageCommand::RowsUp && k.command != PageCommand::RowsDown &&
                                k.command != PageCommand::Deals && k.command != PageCommand::OpenSelection;
            if (std::string(way.how) == "key menu" && !onMenu)
                continue;
            const std::string what = std::string(way.how) + " command " + std::to_string(static_cast<int>(k.command));
            grid.SetFocusCell(30, 1);
            grid.keys.clear();
            services.ClearFrameCommands();
            frame.got.clear();
            way.ask(k.command);
            EXPECT_TRUE(grid.keys.empty()) << what << ": the list got the key " << grid.keys.front();
            // the rows move by the command's count, a page by more than a row
            const bool byRows = k.command == PageCommand::RowsUp || k.command == PageCommand::RowsDown;
            if (byRows || k.rows == 0)
                EXPECT_EQ(grid.GetFocusRow(), 30 + k.rows * static_cast<int>(way.count)) << what;
            else
                EXPECT_GT((grid.GetFocusRow() - 30) * k.rows, 1) << what << " to row " << grid.GetFocusRow();
            EXPECT_EQ(grid.GetFocusCol(), k.col) << what;
            EXPECT_EQ(services.FrameCommands(),
                      k.frameRuns ? std::vector<PageCommand>{k.command} : std::vector<PageCommand>{})
                << what;
            EXPECT_TRUE(frame.got.empty()) << what;
        }

    // the user's keys on the list: the moving ones move it, the others ask the frame for their command,
    // a character opens code entry on the frame
    const struct {
        int key;
        const char* text;
        int row;
        std::vector<PageCommand> frameRuns;
        std::vector<std::pair<UINT, WPARAM>> frameGets;
    } keys[] = {
        {Qt::Key_Down, "", 31, {}, {}},
        {Qt::Key_F1, "", 30, {PageCommand::Deals}, {}},
        {Qt::Key_F5, "", 30, {PageCommand::ToggleChart}, {}},
        {Qt::Key_Escape, "\x1b", 30, {PageCommand::GoBack}, {}},
        {Qt::Key_6, "6", 30, {}, {{WM_CHAR, '6'}}},
    };
    for (const auto& k : keys) {
        grid.SetFocusCell(30, 1);
        services.ClearFrameCommands();
        frame.got.clear();
        bvtest::typeKey(grid.GetWidget(), k.key, QString::fromLatin1(k.text));
        PumpWaitingMessages();
        EXPECT_EQ(grid.GetFocusRow(), k.row) << k.key;
        EXPECT_EQ(services.FrameCommands(), k.frameRuns) << k.key;
        ASSERT_EQ(frame.got.size(), k.frameGets.size()) << k.key;
        for (std::size_t i = 0; i < k.frameGets.size(); ++i) {
            EXPECT_EQ(frame.got[i].first, k.frameGets[i].first) << k.key;
            EXPECT_EQ(frame.got[i].second.first, k.frameGets[i].second) << k.key;
        }
    }
    grid.DestroyWindow();
}

TEST_F(PageView, PrintsToAPdfHoldingTheTableText)
{
    const std::string pdf = Screens() + "/pages_table_page.pdf";
    ASSERT_TRUE(PrintViewToPdf(page, pdf.c_str(), "行情"));
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const std::string text = p.readAllStandardOutput().toStdString();
    for (const char* want : {"沪深行情", "名称", "最新", "浦发银行", "600000", "10.50", "招商银行", "IF2501"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in:\n" << text;
}

TEST_F(PageView, CommandsOfThePage)
{
    CDrawTable* t = page->table;
    auto command = [&](UINT id) { return page->SendMessage(WM_COMMAND, id, 0); };
    // the page font one step larger on a report page: the table takes it and grows its rows
    page->m_pvInfo.wKind = 114;
    page->m_wPageId = 21;
    const int rowBefore = t->RowLines()[0].nWidth;
    LOGFONT lf{};
    page->GetPageSetting()->GetLogFont(&lf);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(command(ID_PAGE_FONT_LARGER));
    CFont* pageFont = SysCtrlGetFont(USER_FONT_ID_BASE + 21);
    ASSERT_NE(pageFont, nullptr) << "the page got its own font entry";
    LOGFONT now{};
    pageFont->GetLogFont(&now);
    EXPECT_EQ(now.lfHeight, (lf.lfHeight < 0 ? lf.lfHeight : -lf.lfHeight) - 6);
    EXPECT_EQ(t->m_pFont, pageFont);
    EXPECT_GT(int{t->RowLines()[0].nWidth}, rowBefore);
    EXPECT_EQ(Cell(0, 0), " 浦发银行") << "the texts stay";
    // on a page that is neither a report page nor kind 144 the steps do nothing
    page->m_pvInfo.wKind = 1;
    command(ID_PAGE_FONT_SMALLER);
    pageFont->GetLogFont(&now);
    EXPECT_EQ(now.lfHeight, (lf.lfHeight < 0 ? lf.lfHeight : -lf.lfHeight) - 6);

    // drawing tools: choosing, hiding, the message while hidden
    command(ID_DRAW_FIRST + 3);
    EXPECT_EQ(page->m_nDrawToolMode, ID_DRAW_FIRST + 3);
    command(ID_DRAW_HIDE);
    EXPECT_EQ(page->m_nDrawToolMode, 0u);
    ClearPrompts();
    PushPromptAnswer(IDOK);
    command(ID_DRAW_FIRST);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(std::string(GetPromptLog()[0].text.c_str()), "请先取消隐藏,再选择画线工具!");
    EXPECT_EQ(page->m_nDrawToolMode, 0u);
    command(ID_DRAW_HIDE);
    command(ID_DRAW_FIRST);
    EXPECT_EQ(page->m_nDrawToolMode, ID_DRAW_FIRST);
    // a right click while a tool is chosen only cancels the tool
    page->m_nLastMenuId = 0;
    Send(WM_RBUTTONUP, 0, CellCenter(1, 1));
    EXPECT_EQ(page->m_nDrawToolMode, 0u);
    EXPECT_EQ(page->m_nLastMenuId, 0u);

    // window linkage toggles the page's link-off bit only while linkage is on
    const BYTE link = PageDisplay().bLinkWindows;
    PageDisplay().bLinkWindows = 0;
    command(ID_LINK_WINDOWS);
    EXPECT_EQ(page->m_bLinkOff, 0);
    PageDisplay().bLinkWindows = 1;
    command(ID_LINK_WINDOWS);
    EXPECT_EQ(page->m_bLinkOff, 1);
    PageDisplay().bLinkWindows = link;

    // key commands: Esc to the frame, the others to the focus window (the page when none)
    services.ClearFrameCommands();
    command(ID_KEY_FIRST);
    EXPECT_EQ(services.FrameCommands(), std::vector<PageCommand>{PageCommand::GoBack});
}

TEST_F(PageView, FormulaColumnsTakeTheirTextFromTheFormulaSource)
{
    SetFormulaColumnSource([](const BYTE* key, int columnId, std::string& text) {
        if (columnId != 3)
            return false;
        text = std::string("F") + std::string(reinterpret_cast<const char*>(key + 1), 6);
        return true;
    });
    CDrawTable t(CRect(0, 0, 400, 200));
    t.ServeFrom(bvtest::ProgramBundle());
    std::vector<CDrawColumn> cols(3);
    cols[0].InitEx(40, 33, 0, "名称", COL_SHOWN | COL_GROW, 0, 33);
    cols[1].InitEx(KEY_FORMULA | 3, 33, 0, "公式", COL_SHOWN | COL_GROW, DT_RIGHT, 33);
    cols[2].InitEx(KEY_FORMULA | 4, 33, 0, "无", COL_SHOWN | COL_GROW, DT_RIGHT, 33);
    t.SetColumns(TABLE_HEADER, 3, 5, 1, nullptr, 0, 0, 0, 97, cols, {}, nullptr);
    t.SetRows(page->rowKeys.data(), 2, nullptr);
    SetFormulaColumnSource(nullptr);
    EXPECT_EQ(t.GetCellString(1, 0), "F600000");
    EXPECT_EQ(t.GetCellString(1, 1), "F600036");
    EXPECT_EQ(t.GetCellString(2, 0), "") << "a formula the source does not know stays empty";
}

// the quote column of the chart pages: one value column, one row line per field, labels at the left
TEST_F(PageView, RowLineTableShowsOneFieldPerLine)
{
    auto* t = new CDrawTable(CRect(600, 40, 800, 200));
    t->ServeFrom(page->Services()); // its columns are set before the page takes it
    std::vector<CDrawColumn> cols(1), lines(4);
    cols[0].InitEx(-1, 33, 120, "", COL_SHOWN | COL_GROW, DT_RIGHT, 33);
    const struct {
        int key;
        const char* name;
    } rows[] = {{7, "最新"}, {12, "涨跌"}, {13, "幅度"}, {9, "总手"}};
    for (int i = 0; i < 4; ++i) {
        lines[static_cast<std::size_t>(i)].InitEx(rows[i].key, 33, 0, rows[i].name, COL_SHOWN, DT_RIGHT,
                                                  static_cast<DWORD>(g_keys[rows[i].key].nColor));
        lines[static_cast<std::size_t>(i)].nWanted = 40; // the label column
        lines[static_cast<std::size_t>(i)].bKind = g_keys[rows[i].key].byFlag;
    }
    t->SetColumns(TABLE_ROW_LABELS, 1, 4, 1, SysCtrlGetFont(18), 0, 0, 0, 97, cols, lines, page);
    page->AddDrawObject(t);
    const std::string key = RowKey10(0x11, "600000");
    t->SetRows(reinterpret_cast<const BYTE*>(key.data()), 1, page);
    EXPECT_EQ(t->GetCellString(0, 0), "\xAB"
                                      "10.50");
    EXPECT_EQ(t->GetCellString(0, 1), "+0.50");
    EXPECT_EQ(t->GetCellString(0, 2), "+5.00");
    EXPECT_EQ(t->GetCellString(0, 3), "+20000");
    // a push reaches the lines too
    Push(0x11, "600000", 990, 21000, 0x04 | 0x01);
    page->SendMessage(WM_QUOTE_UPDATE, 0, 0);
    EXPECT_EQ(t->GetCellString(0, 0), "\x6D"
                                      "9.90");
    // the mark, then the change's own sign: the line takes the mark off for its colour and shows the sign
    EXPECT_EQ(t->GetCellString(0, 1), "--0.10");
    EXPECT_GT(t->CellTime(t->IndexFromCell(0, 0)), 1u) << "a change after the first fill is highlighted";
    // three seconds later, the highlights are over
    MarketData().SetNow(ClockNow() + PageDisplay().nHighlightSecs + 1);
    page->Invalidate();
    PumpWaitingMessages();
    ASSERT_TRUE(renderToPng(page->GetWidget(), QString::fromStdString(Screens() + "/pages_row_line_table.png")));
    MarketData().SetNow(0);
}

TEST(PageRules, FontStepsWheelAndMenusTable)
{
    struct Font {
        int h;
        bool larger;
        int want;
    } fonts[] = {{-12, true, -13}, {-40, true, -41}, {-41, true, -41},
                 {12, false, -11}, {-10, false, -9}, {-9, false, -9}};
    for (const Font& f : fonts)
        EXPECT_EQ(StepFontHeight(f.h, f.larger), f.want) << f.h;
    struct Wheel {
        short delta;
        UINT key;
        int count;
    } wheels[] = {{120, VK_UP, 1}, {-120, VK_DOWN, 1}, {119, 0, 0},
                  {-119, 0, 0},    {1200, VK_UP, 5},   {-32768, VK_DOWN, 5}};
    for (const Wheel& w : wheels) {
        UINT key = 1;
        int count = -1;
        WheelToKey(w.delta, key, count);
        EXPECT_EQ(key, w.key) << w.delta;
        EXPECT_EQ(count, w.count) << w.delta;
    }
    const std::pair<int, UINT> menus[] = {{0, 120}, {1, 209}, {2, 238},  {3, 253},  {4, 253}, {5, 303},
                                          {6, 323}, {7, 322}, {24, 351}, {25, 353}, {99, 120}};
    for (auto [kind, id] : menus)
        EXPECT_EQ(PopupMenuId(static_cast<BYTE>(kind), false), id) << kind;
    EXPECT_EQ(PopupMenuId(3, true), 254u);
    int cx = 0, cy = 0;
    PrintWindowExtent(210, 297, 96, 96, cx, cy);
    EXPECT_EQ(cx, 1190);
    EXPECT_EQ(cy, 1683);
}

// A page, a panel or a window part that was handed no bundle stops at its first read with a message
// naming it, instead of reading the program's stores behind its maker's back.
TEST(PageServices, APartHandedNoBundleStopsNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TablePage page;
    EXPECT_DEATH(page.Services(), "TablePage reads the services bundle \\(CPageServices\\) but was handed none");
    CDrawIndexTable panel(CRect(0, 0, 100, 40));
    EXPECT_DEATH(panel.Services(), "the panel CDrawIndexTable reads the services bundle");
    // a part of a panel reads its holder's, which has none yet
    CDrawListTable part(CRect(0, 0, 100, 40));
    part.ServedBy(panel);
    EXPECT_DEATH(part.Services(), "the panel CDrawIndexTable reads the services bundle");
    EXPECT_DEATH(CServicesOfWindow(nullptr).Services(), "a part made for no window reads the services bundle");
    CFrameWnd plain;
    EXPECT_DEATH(CServicesOfWindow(&plain).Services(), "a part of CFrameWnd, which keeps no bundle,");

    // handed one, each reads it
    page.GiveServices(bvtest::ProgramBundle());
    EXPECT_EQ(&page.Services().Market(), &MarketData());
    panel.ServeFrom(page.Services());
    EXPECT_EQ(&panel.Services(), &page.Services());
    EXPECT_EQ(&part.Services(), &page.Services());
    EXPECT_EQ(&CServicesOfWindow(&page).Services(), &page.Services());
    EXPECT_EQ(&CServicesOfWindow(bvtest::ProgramBundle()).Services(), &bvtest::ProgramBundle());
}

} // namespace
