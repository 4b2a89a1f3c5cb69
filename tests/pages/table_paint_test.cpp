// A table panel's paint: its grid lines, filled rather than stroked where the DC's lines and fills
// meet the same pixels, and its cells' backgrounds and marks, drawn while their texts wait, set
// every pixel a paint stroking each line and drawing each text at once sets; each kind of pixel is
// in its colour of the table's own bundle.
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
#include <map>
#include <set>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 12;
constexpr int kCols = 8;
// the colours the table paints with, by their number in the colour table
constexpr DWORD kUp = 16, kEqual = 17, kDown = 18, kHighlightText = 40, kHighlightBack = 42, kGrid = 97, kCursor = 129,
                kHeader = 22;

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
        for (int c = 0; c < kCols; ++c) {
            CDrawColumn& col = cols[static_cast<std::size_t>(c)];
            col.InitEx(c, kHeader, 0, ("列" + std::to_string(c)).c_str(),
                       COL_SHOWN | COL_GROW | (c == 2 ? COL_ARROW : 0), c < 2 ? 0 : DT_RIGHT,
                       static_cast<DWORD>(columnKeys[c].nColor));
            col.bKind = columnKeys[c].byFlag; // as the columns made from a header set
        }
        table.SetColumns(TABLE_HEADER | TABLE_CURSOR, kCols, kRows, 1, &font, 0, 0, 0, 97, cols, {}, nullptr);
        table.ApplyGridStyle(3);
        for (const bvtest::StockSeed& s : seeds) {
            std::string k = bvtest::Key(0x11, s.code, -1);
            k.resize(10, '\0');
            keys.insert(keys.end(), k.begin(), k.end());
        }
        table.SetRows(keys.data(), kRows, nullptr);
        // rising, falling and unchanged rows in turn, on an up, down or no tick
        for (int i = 0; i < kRows; ++i)
            Push(i, 1000 + 37 * i + (i % 3 == 0 ? 25 : i % 3 == 1 ? -25 : 0), i % 3);
        table.OnQuoteUpdate(nullptr, Securities());
        table.MoveCursorRow(kRows - 1, nullptr);
    }

    // a push of a row's price: the change shows highlighted until it is old
    static void Push(int row, int last, int way)
    {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", 600000 + row);
        const std::string k = bvtest::Key(0x11, code);
        const int i = SearchStockKey(Securities(), reinterpret_cast<const BYTE*>(k.data()));
        ASSERT_GE(i, 0) << code;
        static WORD stamp = 1;
        STOCKHQ& q = Securities().pStockHq[i];
        q.Slot(8) = static_cast<DWORD>(last);
        q.Slot(9) = static_cast<DWORD>(100 + row);
        q.wTick = static_cast<WORD>(way == 0 ? 0x03 : way == 1 ? 0x05 : 0x01);
        q.wStamp = ++stamp;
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

// Every pixel the table paints is in the colour its kind reads from the table's own bundle: the grid
// lines, the header's texts, the cursor row's band, each cell's text (by its mark, its column's own
// colour, or the highlight of a change), the highlight's background and the tick arrows.
TEST(TablePaint, EveryKindOfPixelHasItsColourFromTheTablesBundle)
{
    GridTable t;
    // a second push of the first rows, further up and down: those changes are highlighted
    GridTable::Push(0, 1000 + 40, 0);
    GridTable::Push(1, 1000 + 37 - 40, 1);
    t.table.OnQuoteUpdate(nullptr, Securities());
    std::map<QRgb, int> ids; // a colour's number in the bundle; -1 the image's black
    ids[0] = -1;
    for (int id = 0; id < 256; ++id)
        ids[qRgb(40 + id * 37 % 200, 60 + id * 53 % 190, 90 + id * 71 % 160) & 0xFFFFFF] = id;
    for (const bool backs : {false, true}) {
        SCOPED_TRACE(backs ? "highlight backgrounds" : "highlight texts");
        const QImage img = t.Painted(1, false, backs);
        auto inks = [&](int left, int top, int right, int bottom) {
            std::set<int> seen;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const auto it = ids.find(img.pixel(x, y) & 0xFFFFFF);
                    seen.insert(it == ids.end() ? -2 : it->second);
                }
            return seen;
        };
        const std::set<int> grid{static_cast<int>(kGrid)};
        for (int c = 0; c < kCols; ++c) {
            SCOPED_TRACE("column " + std::to_string(c));
            CRect cell;
            ASSERT_TRUE(t.table.GetCellRect(c, 0, cell));
            const int x0 = cell.left + (c > 0 ? 1 : 0); // right of the column's grid line
            EXPECT_EQ(inks(x0, 2, cell.right, cell.top), (std::set<int>{-1, static_cast<int>(kHeader)}))
                << "the header's text";
            if (c > 0) {
                EXPECT_EQ(inks(cell.left, 2, cell.left + 1, cell.top), grid) << "the column's line in the header";
            }
            const CDrawColumn& col = t.table.Columns()[static_cast<std::size_t>(c)];
            for (int r = 0; r < kRows; ++r) {
                SCOPED_TRACE("row " + std::to_string(r));
                ASSERT_TRUE(t.table.GetCellRect(c, r, cell));
                std::string text = t.table.GetCellString(c, r);
                ASSERT_FALSE(text.empty());
                if (col.bKind & 0x01) // the tick's arrow bits
                    text[0] = static_cast<char>(static_cast<BYTE>(text[0]) % 64);
                const bool lit = t.table.CellTime(t.table.IndexFromCell(c, r)) > 1;
                const int ink = lit                         ? kHighlightText
                                : col.dwColor != 0xFFFFFFFF ? static_cast<int>(col.dwColor)
                                : text[0] == '+'            ? kUp
                                : text[0] == '-'            ? kDown
                                                            : kEqual;
                std::set<int> want{lit && backs ? static_cast<int>(kHighlightBack) : -1, ink};
                if (col.wLayout & COL_ARROW && r % 3 != 2) // rows on an up or down tick
                    want.insert(r % 3 == 0 ? kUp : kDown);
                EXPECT_EQ(inks(x0, cell.top, cell.right, cell.bottom - 1), want) << text;
                if (lit && backs)
                    continue; // the highlight's background is the whole cell's
                if (c > 0) {
                    EXPECT_EQ(inks(cell.left, cell.top, cell.left + 1, cell.bottom - 1), grid) << "the column's line";
                }
                if (r + 1 < kRows) {
                    EXPECT_EQ(inks(x0, cell.bottom - 1, cell.right, cell.bottom), grid) << "the row's line";
                } else if (c > 0 && c + 1 < kCols) {
                    EXPECT_EQ(inks(x0, cell.bottom - 1, cell.right, cell.bottom),
                              std::set<int>{static_cast<int>(kCursor)})
                        << "the cursor row's band";
                }
            }
        }
    }
}
