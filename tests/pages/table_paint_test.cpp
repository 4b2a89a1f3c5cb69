// A table panel's paint: its grid lines, filled rather than stroked where the DC's lines and fills
// meet the same pixels, and its cells' backgrounds and marks, drawn while their texts wait, set
// every pixel a paint stroking each line and drawing each text at once sets.
#include "InitPackets.h"
#include "market/ColumnDefs.h"
#include "market/StockTables.h"
#include "pages/DrawTable.h"
#include "pages/PageStyle.h"
#include "pages/SysControl.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 12;
constexpr int kCols = 8;

// a table of kRows securities and kCols quote columns, its grid on, its cells just changed
struct GridTable {
    CFont font;
    // the table's bundle has a colour table of its own, every colour apart from the others and from the
    // program's: what the table paints in shows which table it read
    CSysControl colours;
    const CPageServices& program = bvtest::ProgramBundle();
    CPageServices bundle{program.Market(),      program.Display(),     program.Paths(), colours,
                         program.Menus(),       program.Columns(),     program.News(),  program.DrawPool(),
                         program.FrameTables(), program.StatusQuotes()};
    CDrawTable table{CRect(3, 2, 603, 302)};
    std::vector<BYTE> keys;

    GridTable()
    {
        for (DWORD id = 0; id < 256; ++id)
            colours.m_aColors.Add(id, RGB(40 + id * 37 % 200, 60 + id * 53 % 190, 90 + id * 71 % 160));
        table.ServeFrom(bundle);
        std::vector<bvtest::StockSeed> seeds;
        for (int i = 0; i < kRows; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", 600000 + i);
            seeds.push_back({0x11, code, "测试股票", static_cast<WORD>(i), 1000 + 37 * i});
        }
        bvtest::InstallStockPacket(bvtest::StockInitPacket(seeds, kRows, 0));
        const WORD fields[kCols] = {199, 255, 8, 254, 9, 10, 5, 6};
        std::vector<COLUMNKEY> columnKeys;
        for (int c = 0; c < kCols; ++c)
            columnKeys.push_back(COLUMNKEY{fields[c], 0x11, 0, 0, static_cast<BYTE>(c == 2 ? 1 : 0), c == 1 ? 33 : -1});
        ColumnDefs().aKeys = columnKeys;
        LOGFONT lf{};
        lf.lfHeight = -14;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
        font.CreateFontIndirect(&lf);
        std::vector<CDrawColumn> cols(kCols);
        for (int c = 0; c < kCols; ++c)
            cols[static_cast<std::size_t>(c)].InitEx(c, 33, 0, ("列" + std::to_string(c)).c_str(),
                                                     COL_SHOWN | COL_GROW | (c == 2 ? COL_ARROW : 0),
                                                     c < 2 ? 0 : DT_RIGHT, static_cast<DWORD>(columnKeys[c].nColor));
        table.SetColumns(TABLE_HEADER | TABLE_CURSOR, kCols, kRows, 1, &font, 0, 0, 0, 97, cols, {}, nullptr);
        table.ApplyGridStyle(3);
        for (const bvtest::StockSeed& s : seeds) {
            std::string k = bvtest::Key(0x11, s.code, -1);
            k.resize(10, '\0');
            keys.insert(keys.end(), k.begin(), k.end());
        }
        table.SetRows(keys.data(), kRows, nullptr);
        table.OnQuoteUpdate(nullptr, Securities());
    }

    // the table painted on an image of that ratio; anisotropic: under a one-to-one mapping that
    // leaves the DC no fill for a line, so each line is stroked with its pen
    QImage Painted(int ratio, bool anisotropic, bool highlightBacks)
    {
        QImage img(620 * ratio, 320 * ratio, QImage::Format_RGB32);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::black);
        CDC dc;
        EXPECT_TRUE(dc.AttachImage(&img));
        if (anisotropic) {
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(1, 1);
            dc.SetViewportExt(1, 1);
        }
        // changed cells on highlighted backgrounds, or in highlighted text
        static BYTE s_way = 0;
        s_way = highlightBacks ? 1 : 0;
        PageStyleSource style;
        style.pbRefreshWay = &s_way;
        SetPageStyleSource(style);
        table.Draw(&dc, CRect(0, 0, 620, 320));
        SetPageStyleSource(PageStyleSource{});
        dc.ReleaseDevice();
        return img;
    }
};

} // namespace

TEST(TablePaint, GridLinesAndCellMarksSetThePixelsStrokedLinesSet)
{
    GridTable t;
    for (const int ratio : {1, 2}) {
        for (const bool backs : {false, true}) {
            const QImage filled = t.Painted(ratio, false, backs);
            const QImage stroked = t.Painted(ratio, true, backs);
            EXPECT_EQ(filled, stroked) << "ratio " << ratio << (backs ? " with highlight backgrounds" : "");
            // the grid is there: the pixel under the first column's line has the grid colour of the table's
            // own bundle
            CRect cell;
            ASSERT_TRUE(t.table.GetCellRect(1, 3, cell));
            const QColor grid = filled.pixelColor(QPoint(cell.left, cell.top + 2) * ratio);
            const COLORREF want = RGB(40 + 97 * 37 % 200, 60 + 97 * 53 % 190, 90 + 97 * 71 % 160);
            EXPECT_EQ(grid.rgb() & 0xFFFFFF,
                      static_cast<QRgb>(GetRValue(want) << 16 | GetGValue(want) << 8 | GetBValue(want)))
                << "ratio " << ratio;
        }
    }
}
