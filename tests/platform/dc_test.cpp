// Drawing: XOR feedback, text metrics for Chinese, clipping, state and mapping; a window painted
// through its backing image and shown on screen; text and shapes as the painter draws them, at
// device pixel ratios 1 and 2.
#include "platform/ui/DC.h"
#include "platform/ui/Wnd.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/HiDpi.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace {
QImage Canvas(int w = 60, int h = 40, QColor c = Qt::white)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

QImage Rgb(const QImage& img) { return img.convertToFormat(QImage::Format_RGB888); }

TEST(DC, XorLinesDrawnTwiceRestoreTheImage)
{
    QImage img = Canvas();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    dc.FillSolidRect(10, 10, 20, 10, RGB(200, 30, 40));
    const QImage before = Rgb(img);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* pOld = dc.SelectObject(&pen);
    dc.SetROP2(R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        // a cross-hair and a polyline whose joints must not be inverted twice
        dc.MoveTo(0, 15);
        dc.LineTo(60, 15);
        dc.MoveTo(20, 0);
        dc.LineTo(20, 40);
        const POINT pts[] = {{2, 2}, {30, 30}, {50, 5}, {58, 38}};
        dc.Polyline(pts, 4);
        if (pass == 0) {
            EXPECT_NE(Rgb(img), before);
        }
    }
    EXPECT_EQ(Rgb(img), before);
    dc.SetROP2(R2_COPYPEN);
    dc.SelectObject(pOld);

    // the focus rectangle is its own inverse too
    const CRect rc(5, 5, 40, 30);
    dc.DrawFocusRect(&rc);
    EXPECT_NE(Rgb(img), before);
    dc.DrawFocusRect(&rc);
    EXPECT_EQ(Rgb(img), before);
}

TEST(DC, LinesLeaveOutTheirEndPoint)
{
    QImage img = Canvas();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    dc.MoveTo(5, 5);
    dc.LineTo(15, 5);
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(14, 5), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(15, 5), RGB(255, 255, 255));
}

TEST(DC, ChineseTextHasExtentAndIsDrawn)
{
    QImage img = Canvas(200, 40);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "宋体");
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);
    const CSize one = dc.GetTextExtent("浦发银行");
    EXPECT_GT(one.cx, 30);
    EXPECT_GE(one.cy, 16);
    EXPECT_GT(dc.GetTextExtent("浦发银行浦发银行").cx, one.cx);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 0, 0));
    CRect rc(0, 0, 200, 40);
    dc.DrawText("浦发银行", &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            red += dc.GetPixel(x, y) == RGB(255, 0, 0);
    EXPECT_GT(red, 20);
    // DT_CALCRECT measures without drawing
    CRect calc(10, 10, 10, 10);
    const QImage before = img;
    EXPECT_GT(dc.DrawText("浦发", &calc, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_GT(calc.Width(), 0);
    EXPECT_EQ(img, before);

    // a face name stored as GBK bytes maps like its UTF-8 form
    EXPECT_EQ(MapFontFace("\xCB\xCE\xCC\xE5"), MapFontFace("宋体"));
}

TEST(DC, ClipsAndInvertsTwiceToRestore)
{
    QImage img = Canvas();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));

    // clipped: only the overlap changes; SelectClipRgn(NULL) lifts the clip
    dc.IntersectClipRect(0, 0, 5, 5);
    dc.FillSolidRect(0, 0, 60, 40, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 255, 255));
    CRect box;
    dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 5, 5));
    dc.SelectClipRgn(nullptr);
    dc.FillSolidRect(50, 30, 1, 1, RGB(9, 9, 9));
    EXPECT_EQ(dc.GetPixel(50, 30), RGB(9, 9, 9));

    // an inverted rectangle inverted again is gone
    const QImage before = Rgb(img);
    const CRect rc(2, 2, 30, 20);
    dc.InvertRect(&rc);
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(254, 253, 252));
    dc.InvertRect(&rc);
    EXPECT_EQ(Rgb(img), before);
}

TEST(DC, SaveAndRestoreBringBackObjectsAndClip)
{
    QImage img = Canvas();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* pStock = dc.GetCurrentPen();
    const int saved = dc.SaveDC();
    dc.SelectObject(&red);
    dc.SetTextColor(RGB(1, 1, 1));
    dc.IntersectClipRect(0, 0, 2, 2);
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetCurrentPen(), pStock);
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    dc.FillSolidRect(10, 10, 1, 1, RGB(7, 7, 7));
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(7, 7, 7));
    EXPECT_FALSE(dc.RestoreDC(-1)); // nothing saved any more
}

TEST(DC, AnisotropicMappingScalesLogicalUnits)
{
    QImage img = Canvas(100, 100);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(10, 10);
    dc.SetViewportExt(100, 50);
    POINT p{5, 4};
    dc.LPtoDP(&p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 20);
    dc.FillSolidRect(1, 1, 1, 1, RGB(0, 0, 0)); // device 10..20 x 5..10
    EXPECT_EQ(QColor(img.pixel(15, 7)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(21, 7)), QColor(Qt::white));
    dc.SetMapMode(MM_LOMETRIC); // 0.1 mm units, y upwards
    POINT q{254, -254};
    dc.LPtoDP(&q);
    EXPECT_EQ(q.x, 96);
    EXPECT_EQ(q.y, 96);
}

TEST(DC, EdgesShrinkTheRect)
{
    QImage img = Canvas();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));

    CRect rc(20, 5, 40, 25);
    EXPECT_TRUE(dc.DrawEdge(&rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    EXPECT_EQ(rc, CRect(22, 7, 38, 23));
    EXPECT_EQ(dc.GetPixel(20, 5), GetSysColor(COLOR_BTNSHADOW));
}

class CPainted : public CWnd {
public:
    int m_nPaints = 0;
    void OnPaint() override
    {
        CPaintDC dc(this);
        ++m_nPaints;
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(0, 0, 128));
    }
};

// paints everything it is asked to in one colour, and remembers what the paint DC said
class CPartPainted : public CWnd {
public:
    COLORREF m_clr = RGB(0, 0, 128);
    CRect m_rcPaint, m_rcClip;
    bool m_bSecondVisible = true;
    CRect m_rcRaiseWhilePainting; // invalidated during the next paint
    void OnPaint() override
    {
        CPaintDC dc(this);
        m_rcPaint = dc.m_ps.rcPaint;
        dc.GetClipBox(&m_rcClip);
        const CRect second(40, 40, 50, 50);
        m_bSecondVisible = dc.RectVisible(&second);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, m_clr);
        if (!m_rcRaiseWhilePainting.IsRectEmpty()) {
            InvalidateRect(&m_rcRaiseWhilePainting, FALSE);
            m_rcRaiseWhilePainting.SetRectEmpty();
        }
    }
};

TEST(DC, PaintDcDrawsOnlyWhatWasInvalidated)
{
    CPartPainted w;
    ASSERT_TRUE(w.Create(nullptr, "paint", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 80, 60), nullptr, 0));
    w.UpdateWindow();
    EXPECT_EQ(w.m_rcPaint, CRect(0, 0, 80, 60)) << "the first paint covers the window";
    auto at = [&](int x, int y) { return QColor(w.GetBackImage()->pixel(x, y)); };

    // two small parts: drawing reaches them alone, the rest keeps what it showed
    w.m_clr = RGB(200, 0, 0);
    const CRect a(5, 5, 15, 10), b(60, 30, 70, 50);
    w.InvalidateRect(&a, FALSE);
    w.InvalidateRect(&b, FALSE);
    w.UpdateWindow();
    EXPECT_EQ(w.m_rcPaint, CRect(5, 5, 70, 50));
    EXPECT_EQ(w.m_rcClip, CRect(5, 5, 70, 50));
    EXPECT_FALSE(w.m_bSecondVisible) << "a rectangle between the parts is outside the clip";
    EXPECT_EQ(at(5, 5), QColor(200, 0, 0));
    EXPECT_EQ(at(69, 49), QColor(200, 0, 0));
    EXPECT_EQ(at(15, 10), QColor(0, 0, 128));
    EXPECT_EQ(at(45, 45), QColor(0, 0, 128));
    EXPECT_EQ(QColor(w.GetWidget()->grab().toImage().pixel(45, 45)), QColor(0, 0, 128)) << "and the screen too";

    // a part invalidated while painting is painted next time, not lost
    w.m_clr = RGB(0, 160, 0);
    w.m_rcRaiseWhilePainting = CRect(30, 0, 40, 5);
    const CRect c(0, 50, 10, 60);
    w.InvalidateRect(&c, FALSE);
    w.UpdateWindow();
    EXPECT_EQ(at(35, 2), QColor(0, 0, 128));
    w.UpdateWindow();
    EXPECT_EQ(at(35, 2), QColor(0, 160, 0));
    EXPECT_EQ(w.m_rcPaint, CRect(30, 0, 40, 5));
    EXPECT_EQ(at(45, 45), QColor(0, 0, 128));
}

// One drawing sequence of each kind a paint mixes: pixels set straight (fills, number text,
// small shapes, a focus frame) and the painter's (lines, rectangles, shaped text, a selected clip,
// a saved and restored state), after the origin, font, pen and colours were chosen.
void DrawMixed(CDC& dc, int shade, bool bPainter)
{
    CFont font;
    font.CreatePointFont(90, "SimSun");
    dc.SetViewportOrg(3, 2);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.FillSolidRect(0, 0, 70, 50, RGB(shade, 20, 90));
    dc.SetTextColor(RGB(250, 250 - shade, 0));
    CRect num(2, 2, 60, 18);
    dc.DrawText("-12.34", -1, &num, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    const POINT tri[3] = {{10, 30}, {16, 24}, {22, 30}};
    dc.SolidPolygon(tri, 3, RGB(0, 200, shade));
    CRect frame(30, 22, 60, 40);
    dc.DrawFocusRect(&frame);
    CRect box;
    dc.GetClipBox(&box);
    dc.FillSolidRect(box.left, box.top, 2, 2, RGB(1, 2, 3)); // where the clip box says the part starts
    if (bPainter) {
        CPen pen(PS_SOLID, 1, RGB(shade, 0, 0));
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(0, 44);
        dc.LineTo(66, 36);
        dc.SaveDC();
        dc.IntersectClipRect(0, 0, 40, 50);
        dc.Rectangle(5, 34, 60, 46);
        dc.TextOut(4, 20, "行情");
        dc.RestoreDC(-1);
        dc.LineTo(66, 4);
        dc.SelectObject(old);
    }
    dc.SelectObject(oldFont);
}

class CMixed : public CWnd {
public:
    int m_nShade = 0;
    bool m_bPainter = true;
    void OnPaint() override
    {
        CPaintDC dc(this);
        DrawMixed(dc, m_nShade, m_bPainter);
    }
};

TEST(DC, APaintDcDrawsAsOneWhosePainterWasBegunFirst)
{
    // a paint DC begins its painter only when a drawing needs one: whenever that is, and whether
    // it is at all, the part painted shows what a DC drawing through its painter from the start,
    // clipped to that part, shows
    for (const bool bPainter : {false, true}) {
        CMixed w;
        ASSERT_TRUE(w.Create(nullptr, "paint", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 80, 60), nullptr, 0));
        w.m_bPainter = bPainter;
        w.UpdateWindow();
        QImage want = w.GetBackImage()->copy();
        w.m_nShade = 150;
        const CRect a(0, 0, 30, 25), b(35, 30, 75, 55);
        w.InvalidateRect(&a, FALSE);
        w.InvalidateRect(&b, FALSE);
        w.UpdateWindow();
        CDC dc;
        ASSERT_TRUE(dc.AttachImage(&want));
        CRgn ra, rb, part;
        ra.CreateRectRgnIndirect(&a);
        rb.CreateRectRgnIndirect(&b);
        part.CreateRectRgn(0, 0, 0, 0);
        part.CombineRgn(&ra, &rb, RGN_OR);
        dc.SelectClipRgn(&part);
        DrawMixed(dc, 150, bPainter);
        dc.ReleaseDevice();
        EXPECT_TRUE(*w.GetBackImage() == want)
            << (bPainter ? "with the painter's drawings" : "pixels set straight alone");
    }
}

TEST(DC, ClientDcDrawingShowsWithoutRepaintingTheWindow)
{
    CPainted w;
    ASSERT_TRUE(w.Create(nullptr, "paint", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 80, 60), nullptr, 0));
    w.UpdateWindow();
    const int n = w.m_nPaints;
    EXPECT_GE(n, 1);
    {
        CClientDC dc(&w);
        dc.FillSolidRect(10, 10, 5, 5, RGB(255, 255, 0));
    }
    w.UpdateWindow();
    EXPECT_EQ(w.m_nPaints, n); // the cross-hair style drawing survives
    const QImage shot = w.GetWidget()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(12, 12)), QColor(255, 255, 0));
    EXPECT_EQ(QColor(shot.pixel(40, 40)), QColor(0, 0, 128));
    w.Invalidate();
    w.UpdateWindow();
    EXPECT_EQ(w.m_nPaints, n + 1);
    EXPECT_EQ(QColor(w.GetWidget()->grab().toImage().pixel(12, 12)), QColor(0, 0, 128));
}
} // namespace

namespace {
// what the painter's own text layout draws for a cell, the way DrawText drew every text before
QImage QtDrawn(const CFont& font, const QString& text, const QRect& rc, int flags, QPoint org, int ratio,
               const QRegion& clip = QRegion())
{
    QImage img = Canvas(140 * ratio, 40 * ratio);
    img.setDevicePixelRatio(ratio);
    QPainter p(&img);
    if (!clip.isEmpty())
        p.setClipRegion(clip);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.translate(org);
    p.setFont(font.GetQFont());
    p.setPen(QColor(200, 0, 0));
    p.drawText(rc, flags, text);
    return img;
}
} // namespace

TEST(DC, TextIsDrawnWhereThePainterLayoutPutsItAtRatiosOneAndTwo)
{
    // the fonts tables use: the Chinese face, a Latin face mapped to another family, bold, italic, sizes;
    // underlined (the small decimals of prices) and struck out, whose lines are drawn too
    struct FontCase {
        const char* face;
        int height, weight;
        bool italic;
        BYTE underline = 0, strikeOut = 0;
    } fonts[] = {{"宋体", -12, FW_NORMAL, false},       {"宋体", -14, FW_BOLD, false},
                 {"Arial", -13, FW_NORMAL, false},      {"Arial", -13, FW_NORMAL, true},
                 {"Arial", -16, FW_BOLD, false},        {"Courier New", -12, FW_NORMAL, false},
                 {"宋体", -10, FW_NORMAL, false, 1},    {"Arial", -11, FW_NORMAL, false, 1},
                 {"Arial", -13, FW_NORMAL, false, 0, 1}};
    const char* texts[] = {"0", "12.34", "-5.67%", "+1,234", "11:30", "3/4", "\xEF\xBC\x8D", "1.27万", "3亿", "9999999",
                           " 12.5", "7 ", " 3 4 ", " ",
                           // a tick mark's stray first byte
                           "\xEB"
                           "10.42",
                           "\xE0\xEF\xBC\x8D",
                           // a tick mark's down bit on a blank, '+' and '-'
                           "`1.5", "k10.43", "m0.07",
                           // an overlong '0' is no digit
                           "\xC0\xB0"
                           "5",
                           // names and headers, shaped once
                           "浦发银行", "名称", "涨幅%", "ST*中华A", "沪深300", "Vol", "AV", "代码&名", "平安 银行",
                           // names as tables store them, after a blank; blanks at the end
                           " 浦发银行", "  测试股票", "名称 ", " ST*中华A ", "成交量",
                           "\xE2\x80\xAE"
                           "abc",
                           "é", "ﬁx"};
    struct Place {
        UINT dt;
        int qt;
    } places[] = {{DT_LEFT | DT_VCENTER, Qt::AlignLeft | Qt::AlignVCenter},
                  {DT_RIGHT | DT_VCENTER, Qt::AlignRight | Qt::AlignVCenter},
                  {DT_CENTER | DT_VCENTER, Qt::AlignHCenter | Qt::AlignVCenter},
                  {DT_CENTER | DT_BOTTOM, Qt::AlignHCenter | Qt::AlignBottom},
                  {DT_RIGHT | DT_TOP, Qt::AlignRight | Qt::AlignTop}};
    // the last one ends at the image's right and bottom edges
    const QRect rects[] = {{5, 3, 80, 18}, {6, 4, 71, 17}, {0, 0, 31, 21}, {10, 2, 9, 15}, {78, 22, 62, 18}};
    const QPoint orgs[] = {{0, 0}, {-3, 5}};
    int plain = 0;
    for (const FontCase& fc : fonts) {
        LOGFONT lf{};
        lf.lfHeight = fc.height;
        lf.lfWeight = fc.weight;
        lf.lfItalic = fc.italic;
        lf.lfUnderline = fc.underline;
        lf.lfStrikeOut = fc.strikeOut;
        std::strcpy(lf.lfFaceName, fc.face);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        plain += font.GetPlainText() != nullptr;
        for (const char* t : texts) {
            for (const Place& pl : places)
                for (const QRect& r : rects)
                    for (const QPoint& org : orgs)
                        for (const int ratio : {1, 2}) {
                            QImage img = Canvas(140 * ratio, 40 * ratio);
                            img.setDevicePixelRatio(ratio);
                            CDC dc;
                            ASSERT_TRUE(dc.AttachImage(&img));
                            dc.SetViewportOrg(org.x(), org.y());
                            dc.SelectObject(&font);
                            dc.SetBkMode(TRANSPARENT);
                            dc.SetTextColor(RGB(200, 0, 0));
                            CRect rc(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
                            dc.DrawText(t, -1, &rc, pl.dt | DT_SINGLELINE | DT_NOPREFIX);
                            dc.ReleaseDevice();
                            const QImage want =
                                QtDrawn(font, QString::fromUtf8(t), r, pl.qt | Qt::TextSingleLine, org, ratio);
                            ASSERT_EQ(Rgb(img), Rgb(want))
                                << fc.face << " " << fc.height << (fc.italic ? " italic" : "")
                                << (fc.underline ? " underlined" : "") << (fc.strikeOut ? " struck out" : "") << " '"
                                << t << "' at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                << " flags " << pl.dt << " ratio " << ratio;
                        }
            CDC measure;
            measure.SelectObject(&font);
            EXPECT_EQ(measure.GetTextExtent(t).cx,
                      QFontMetrics(font.GetQFont()).horizontalAdvance(QString::fromUtf8(t)))
                << t;
        }
    }
    EXPECT_GT(plain, 0) << "the installed faces lay numbers out without shaping";
}

namespace {
// the DC's clip: the rects of a region (device units), as a push's paint clips to its cells
void SelectClipPieces(CDC& dc, const QRegion& clip)
{
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 0, 0);
    for (const QRect& r : clip) {
        CRgn part;
        part.CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        rgn.CombineRgn(&rgn, &part, RGN_OR);
    }
    dc.SelectClipRgn(&rgn);
}
} // namespace

TEST(DC, TextAndFillsInOnePieceOfAClipOfManyDrawAsTheClippedPainterDoes)
{
    // a push's paint clips to a rectangle per changed cell: a cell's text and fill inside one of
    // them are drawn unclipped, and must leave what the clipped painter leaves; text that reaches
    // past its piece (overhangs, a piece smaller than the cell, glyphs below the line) stays clipped
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont plainFont, italic;
    ASSERT_TRUE(plainFont.CreateFontIndirect(&lf));
    lf.lfItalic = 1;
    ASSERT_TRUE(italic.CreateFontIndirect(&lf));
    const QRect cell(20, 10, 60, 18);
    const QRect pieces[] = {cell, cell.adjusted(2, 0, -2, 0), cell.adjusted(0, 3, 0, -3), cell.adjusted(-4, -4, 4, 4)};
    for (CFont* font : {&plainFont, &italic})
        for (const char* t : {"12.34", "-0.07%", "fjgy|", "浦发银行", "Wq"})
            for (const QRect& piece : pieces)
                for (const int ratio : {1, 2}) {
                    const QRegion clip = QRegion(piece) + QRegion(100, 0, 20, 20) + QRegion(0, 30, 10, 10);
                    QImage img = Canvas(140 * ratio, 40 * ratio);
                    img.setDevicePixelRatio(ratio);
                    CDC dc;
                    ASSERT_TRUE(dc.AttachImage(&img));
                    SelectClipPieces(dc, clip);
                    dc.FillSolidRect(cell.x(), cell.y(), cell.width(), cell.height(), RGB(255, 255, 255));
                    dc.SelectObject(font);
                    dc.SetBkMode(TRANSPARENT);
                    dc.SetTextColor(RGB(200, 0, 0));
                    CRect rc(cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height());
                    dc.DrawText(t, -1, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
                    dc.ReleaseDevice();
                    const QImage want =
                        QtDrawn(*font, QString::fromUtf8(t), cell,
                                Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QPoint(), ratio, clip);
                    ASSERT_EQ(Rgb(img), Rgb(want)) << "'" << t << "' piece " << piece.x() << "," << piece.y() << " "
                                                   << piece.width() << "x" << piece.height() << " ratio " << ratio;
                }
}

TEST(DC, TextsDrawnTogetherLeaveThePixelsOfTextsDrawnOneByOne)
{
    // a table's texts wait and are drawn a run per colour: texts over each other, a fill over a
    // text, a clip of many pieces and a text too wide for its cell must come out as drawn in turn
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    auto draw = [&](CDC& dc, const char* t, int x, int y, int w, COLORREF c) {
        dc.SetTextColor(c);
        CRect rc(x, y, x + w, y + 18);
        dc.DrawText(t, -1, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    };
    auto paint = [&](CDC& dc) {
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        draw(dc, "12.34", 0, 0, 60, RGB(0, 0, 255));
        draw(dc, "88.88", 2, 1, 60, RGB(255, 0, 0)); // over the first, in another colour
        draw(dc, "-0.07%", 4, 0, 60, RGB(0, 0, 255));
        draw(dc, "3456", 70, 0, 60, RGB(255, 0, 0));
        draw(dc, "浦发银行", 130, 0, 60, RGB(255, 255, 0));
        dc.FillSolidRect(100, 4, 20, 6, RGB(0, 128, 0)); // over a waiting text
        draw(dc, "5678", 70, 20, 60, RGB(255, 0, 0));
        dc.FillSolidRect(150, 20, 40, 18, RGB(0, 64, 0)); // apart from the waiting texts
        const POINT mark[] = {{120, 22}, {128, 22}, {124, 30}};
        dc.SolidPolygon(mark, 3, RGB(200, 100, 0)); // over a waiting text
        const POINT apart[] = {{170, 22}, {178, 22}, {174, 30}};
        dc.SolidPolygon(apart, 3, RGB(200, 100, 0));
        draw(dc, "9.1", 150, 20, 40, RGB(255, 255, 0));           // over the fill and mark drawn before
        draw(dc, "1234567890.12", 0, 20, 30, RGB(255, 255, 255)); // too wide: clipped to its cell
        draw(dc, "7.5", 40, 20, 40, RGB(0, 255, 255));
    };
    const QRegion clips[] = {QRegion(), QRegion(0, 0, 64, 18) + QRegion(66, 0, 70, 18) + QRegion(20, 20, 80, 18),
                             QRegion(0, 0, 40, 40) + QRegion(40, 5, 200, 10)};
    for (const QRegion& clip : clips)
        for (const int ratio : {1, 2}) {
            QImage one = Canvas(200 * ratio, 40 * ratio, Qt::black), batch = one;
            one.setDevicePixelRatio(ratio);
            batch.setDevicePixelRatio(ratio);
            {
                CDC dc;
                ASSERT_TRUE(dc.AttachImage(&one));
                if (!clip.isEmpty())
                    SelectClipPieces(dc, clip);
                paint(dc);
            }
            {
                CDC dc;
                ASSERT_TRUE(dc.AttachImage(&batch));
                if (!clip.isEmpty())
                    SelectClipPieces(dc, clip);
                dc.BeginTextBatch();
                paint(dc);
                dc.EndTextBatch();
            }
            EXPECT_TRUE(Rgb(one) == Rgb(batch)) << "clip of " << clip.rectCount() << " pieces, ratio " << ratio;
        }
}

TEST(DC, AFillAcrossSeveralPiecesOfAClipSetsWhatTheClippedPainterSets)
{
    // a page's background fill under a push's clip, one piece per changed run of cells: the fill
    // reaches into some pieces whole, some in part, some not at all, under a shifted origin
    const QRegion clip = QRegion(4, 2, 30, 8) + QRegion(40, 2, 12, 8) + QRegion(10, 20, 50, 6) + QRegion(70, 30, 5, 5);
    const CRect fill(8, 0, 48, 24); // logical
    for (const QPoint org : {QPoint(0, 0), QPoint(3, -2)})
        for (const int ratio : {1, 2}) {
            QImage img = Canvas(80 * ratio, 40 * ratio);
            img.setDevicePixelRatio(ratio);
            CDC dc;
            ASSERT_TRUE(dc.AttachImage(&img));
            SelectClipPieces(dc, clip);
            dc.SetViewportOrg(org.x(), org.y());
            dc.FillSolidRect(&fill, RGB(0, 90, 160));
            dc.ReleaseDevice();

            QImage want = Canvas(80 * ratio, 40 * ratio);
            want.setDevicePixelRatio(ratio);
            {
                QPainter p(&want);
                p.setClipRegion(clip);
                p.fillRect(QRect(fill.left, fill.top, fill.Width(), fill.Height()).translated(org), QColor(0, 90, 160));
            }
            EXPECT_EQ(Rgb(img), Rgb(want)) << "origin " << org.x() << "," << org.y() << " ratio " << ratio;
        }
}

TEST(DC, SmallSolidShapesSetWhatThePaintersOutlinedPolygonSets)
{
    // a list's tick arrows and marks: a solid shape must match the painter's outlined polygon
    // wherever it is drawn, cut by a clip of many pieces or not, at any ratio and raster operation
    struct Shape {
        const char* name;
        std::vector<POINT> pts;
    };
    const Shape shapes[] = {
        {"up arrow", {{6, 10}, {14, 10}, {10, 6}}}, {"down arrow", {{6, 7}, {14, 7}, {10, 11}}},
        {"triangle", {{3, 12}, {9, 4}, {15, 12}}},  {"diamond", {{10, 2}, {16, 8}, {10, 14}, {4, 8}}},
        {"thin", {{2, 5}, {18, 6}, {2, 7}}},
    };
    const QRegion clip = QRegion(0, 0, 11, 40) + QRegion(14, 3, 30, 6) + QRegion(50, 0, 30, 40);
    for (const Shape& shape : shapes)
        for (const QPoint at : {QPoint(0, 0), QPoint(7, 3), QPoint(33, 17), QPoint(52, 21)})
            for (const bool clipped : {false, true})
                for (const int ratio : {1, 2})
                    for (const int rop : {R2_COPYPEN, R2_XORPEN}) {
                        auto draw = [&](bool bSolid) {
                            QImage img = Canvas(80 * ratio, 40 * ratio);
                            img.setDevicePixelRatio(ratio);
                            CDC dc;
                            EXPECT_TRUE(dc.AttachImage(&img));
                            if (clipped)
                                SelectClipPieces(dc, clip);
                            dc.SetViewportOrg(at.x(), at.y());
                            dc.SetROP2(rop);
                            const COLORREF c = RGB(230, 40, 40);
                            if (bSolid) {
                                dc.SolidPolygon(shape.pts.data(), static_cast<int>(shape.pts.size()), c);
                            } else {
                                CPen pen(PS_SOLID, 1, c);
                                CBrush brush(c);
                                CPen* op = dc.SelectObject(&pen);
                                CBrush* ob = dc.SelectObject(&brush);
                                dc.Polygon(shape.pts.data(), static_cast<int>(shape.pts.size()));
                                dc.SelectObject(op);
                                dc.SelectObject(ob);
                            }
                            dc.ReleaseDevice();
                            return img;
                        };
                        // twice: a shape drawn again sets the same pixels
                        for (int pass = 0; pass < 2; ++pass)
                            ASSERT_EQ(Rgb(draw(true)), Rgb(draw(false)))
                                << shape.name << " at " << at.x() << "," << at.y() << (clipped ? " clipped" : "")
                                << " ratio " << ratio << " rop " << rop << " pass " << pass;
                    }
}

namespace {
// lines, frames, fills, shapes and marks of the kinds pages and charts draw, with one-pixel and
// wider pens, under a shifted origin and a clip
void DrawShapes(CDC& dc, bool bStraightOnly)
{
    dc.SetViewportOrg(3, -2);
    dc.FillSolidRect(2, 4, 30, 9, RGB(0, 90, 160));
    CPen thin(PS_SOLID, 1, RGB(200, 10, 20)), wide(PS_SOLID, 3, RGB(10, 150, 30));
    CBrush brush(RGB(240, 200, 0));
    CPen* oldPen = dc.SelectObject(&thin);
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.MoveTo(1, 20);
    dc.LineTo(70, 20); // a grid line
    dc.MoveTo(40, 3);
    dc.LineTo(40, 45);
    dc.LineTo(40, 46); // one pixel long
    dc.Rectangle(45, 5, 66, 18);
    const POINT steps[] = {{5, 40}, {15, 40}, {15, 30}, {30, 30}, {30, 44}};
    dc.Polyline(steps, 5);
    CRect frame(48, 24, 70, 40);
    dc.DrawFocusRect(&frame);
    dc.SetPixel(72, 3, RGB(9, 9, 9));
    CRect edge(74, 4, 90, 20);
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    dc.IntersectClipRect(0, 0, 60, 60);
    dc.Rectangle(50, 42, 80, 50); // cut by the clip
    if (!bStraightOnly) {
        const POINT chart[] = {{2, 55}, {9, 48}, {17, 53}, {26, 47}, {33, 58}};
        dc.Polyline(chart, 5);
        const POINT tri[3] = {{40, 50}, {46, 56}, {34, 56}};
        dc.SolidPolygon(tri, 3, RGB(0, 120, 200));
        dc.SelectObject(&wide);
        dc.MoveTo(2, 35);
        dc.LineTo(30, 24);
        dc.Ellipse(50, 50, 58, 58);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

QImage DrawnAt(int ratio, bool bStraightOnly)
{
    QImage img = Canvas(96 * ratio, 62 * ratio);
    img.setDevicePixelRatio(ratio);
    CDC dc;
    EXPECT_TRUE(dc.AttachImage(&img));
    DrawShapes(dc, bStraightOnly);
    dc.ReleaseDevice();
    return img;
}
} // namespace

TEST(DC, OnePixelLinesCoverWholeLogicalPixelsAtRatioTwo)
{
    // lines, frames and fills along the axes cover at ratio 2 exactly the pixels ratio 1 covers,
    // each twice as wide and high: nothing blurred, nothing moved by half a pixel
    const QImage one = DrawnAt(1, true), two = DrawnAt(2, true);
    const QImage scaled = one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(Rgb(two), Rgb(scaled));

    // slanted lines, polygons and wide pens are drawn anew at ratio 2 (finer than the ratio 1
    // picture scaled up), yet within a pixel's antialiasing of it
    const QImage all1 = DrawnAt(1, false), all2 = DrawnAt(2, false);
    const QImage up = all1.scaled(all1.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_GT(bvtest::ExpectAgreeWithinAntialiasing(all2, up, 3), 0) << "drawn at twice the pixels, not scaled up";
    ASSERT_TRUE(all2.save(bvtest::screenFile("platform_dc_shapes_ratio2.png")));
}

TEST(DC, XorDrawingTwiceRestoresTheImageAtRatioTwo)
{
    QImage img = Canvas(60 * 2, 40 * 2);
    img.setDevicePixelRatio(2);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 3, 90));
    const QImage before = img.copy();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&img));
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    dc.SelectObject(&pen);
    dc.SetROP2(R2_XORPEN);
    const POINT cross[] = {{2, 20}, {50, 20}, {50, 3}, {20, 35}, {20, 5}};
    CRect frame(5, 5, 40, 30);
    for (int k = 0; k < 2; ++k) {
        dc.Polyline(cross, 5);
        dc.DrawFocusRect(&frame);
        dc.SetPixel(55, 35, RGB(255, 0, 0));
        if (k == 0) {
            EXPECT_NE(Rgb(img), Rgb(before));
        }
    }
    EXPECT_EQ(Rgb(img), Rgb(before));
}
