// The way from a window's image to Qt: what a paint event copies into the device equals what the
// painter's drawImage puts there, for every device the painter may reach; what a client DC drew and
// what was invalidated reach the window's place in the screen's backing store.
#include "platform/ui/DC.h"
#include "platform/ui/Wnd.h"
#include "tests/support/TestSupport.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int W = 64, H = 48;

QColor TileColour(QPoint pt, int shade)
{
    const int x = pt.x() / 7 * 7, y = pt.y() / 5 * 5;
    return QColor((x * 4 + shade) & 0xFF, (y * 5) & 0xFF, (x + y + shade) & 0xFF);
}

// tiles of different colours, so a pixel copied from the wrong place shows; a tile's shade is the
// window's data, changed together with an invalidation of the tile
class CTiled : public CWnd {
public:
    static constexpr int kCols = (W + 6) / 7, kRows = (H + 4) / 5;
    std::vector<int> m_aShades = std::vector<int>(kCols * kRows, 0);
    int m_nPaints = 0;
    CRect m_rcRaiseWhilePainting; // invalidated during the next paint

    void Change(const CRect& rc, int shade, bool bInvalidate = true)
    {
        for (int y = rc.top / 5; y <= (rc.bottom - 1) / 5 && y < kRows; ++y)
            for (int x = rc.left / 7; x <= (rc.right - 1) / 7 && x < kCols; ++x)
                m_aShades[static_cast<std::size_t>(y * kCols + x)] = shade;
        if (bInvalidate)
            InvalidateRect(&rc, FALSE);
    }
    void OnPaint() override
    {
        CPaintDC dc(this);
        ++m_nPaints;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x) {
                const QColor c = TileColour(QPoint(x * 7, y * 5), m_aShades[static_cast<std::size_t>(y * kCols + x)]);
                dc.FillSolidRect(x * 7, y * 5, 7, 5, RGB(c.red(), c.green(), c.blue()));
            }
        if (!m_rcRaiseWhilePainting.IsRectEmpty()) {
            InvalidateRect(&m_rcRaiseWhilePainting, FALSE);
            m_rcRaiseWhilePainting.SetRectEmpty();
        }
    }
};

bool SameBytes(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto n = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), n) != 0)
            return false;
    return true;
}

QImage Patterned(QImage::Format fmt)
{
    QImage img(W + 30, H + 20, fmt);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixelColor(x, y, QColor((x * 9) & 0xFF, 0x80, (y * 11) & 0xFF));
    return img;
}

TEST(PaintPath, PaintEventCopiesWhatDrawImageWould)
{
    CTiled w;
    ASSERT_TRUE(w.Create(nullptr, "tiles", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, W, H), nullptr, 0));
    w.UpdateWindow();
    // a pixel a drawing function left without its alpha byte travels as it is
    w.GetBackImage()->setPixel(3, 3, 0x00123456u);

    struct Case {
        QImage::Format fmt;
        QPoint at;
        std::vector<QRect> rects;
    };
    const std::vector<QRect> whole{QRect(0, 0, W, H)};
    const std::vector<QRect> parts{QRect(0, 0, 9, 4), QRect(20, 10, 17, 13), QRect(50, 40, 30, 30)};
    const Case cases[] = {
        {QImage::Format_RGB32, QPoint(0, 0), whole},
        {QImage::Format_RGB32, QPoint(11, 7), parts},
        {QImage::Format_RGB32, QPoint(-6, -3), whole}, // partly outside the device
        {QImage::Format_RGB32, QPoint(40, 5), parts},  // partly past its right edge
        {QImage::Format_ARGB32_Premultiplied, QPoint(5, 2), parts},
        {QImage::Format_ARGB32_Premultiplied, QPoint(0, 0), whole},
        {QImage::Format_ARGB32, QPoint(3, 3), parts},
        {QImage::Format_RGB888, QPoint(3, 3), parts},
        {QImage::Format_RGB16, QPoint(1, 2), whole},
    };
    for (const Case& c : cases) {
        QRegion rgn;
        for (const QRect& r : c.rects)
            rgn += r;
        QImage shown = Patterned(c.fmt);
        QImage expected = shown.copy();
        w.GetWidget()->render(&shown, c.at, rgn);
        {
            QPainter p(&expected);
            const QImage& back = *w.GetBackImage();
            for (const QRect& r : rgn& QRect(0, 0, W, H))
                p.drawImage(r.translated(c.at), back, r);
        }
        EXPECT_TRUE(SameBytes(shown, expected)) << "format " << c.fmt << " at " << c.at.x() << "," << c.at.y();
    }
}

// the window's place in the screen's backing store, as the last paint left it
QImage OnScreen(CWnd& w)
{
    QWidget* pw = w.GetWidget();
    QBackingStore* bs = pw->backingStore();
    if (!bs || !bs->paintDevice() || bs->paintDevice()->devType() != QInternal::Image)
        return QImage();
    const auto* store = static_cast<const QImage*>(bs->paintDevice());
    const QPoint at = pw->mapTo(pw->window(), QPoint(0, 0));
    return store->copy(QRect(at, pw->size())).convertToFormat(QImage::Format_RGB32);
}

// a plain top-level widget that child windows are created in: their place in its backing store is
// offset
struct Host {
    QWidget top;
    CWnd wnd;
    bool attached = false;
    explicit Host(QSize size)
    {
        top.resize(size);
        top.show();
        attached = wnd.Attach(&top, nullptr, 0, false) != FALSE;
    }
    ~Host() { wnd.Detach(); }
};

TEST(PaintPath, ScreenShowsTheWindowImageAfterInvalidationsAndClientDrawing)
{
    Host host(QSize(W + 40, H + 30));
    ASSERT_TRUE(host.attached);
    CTiled w;
    ASSERT_TRUE(w.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(13, 9, 13 + W, 9 + H), &host.wnd, 1));
    ASSERT_TRUE(bvtest::WaitFor([&] { return w.m_nPaints > 0 && !OnScreen(w).isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(SameBytes(OnScreen(w), *w.GetBackImage())) << "the first paint";

    // parts invalidated one by one are all painted and shown; one raised while painting comes next
    w.m_rcRaiseWhilePainting = CRect(35, 35, 42, 40);
    w.Change(w.m_rcRaiseWhilePainting, 90, false);
    const CRect parts[] = {CRect(0, 0, 7, 5), CRect(14, 5, 28, 10), CRect(56, 40, 63, 45)};
    for (const CRect& r : parts)
        w.Change(r, 90);
    const int n = w.m_nPaints;
    ASSERT_TRUE(bvtest::WaitFor([&] { return w.m_nPaints >= n + 2; }));
    QCoreApplication::processEvents();
    const QImage screen = OnScreen(w);
    EXPECT_TRUE(SameBytes(screen, *w.GetBackImage()));
    for (const QPoint pt : {QPoint(0, 0), QPoint(21, 5), QPoint(56, 40), QPoint(35, 35)})
        EXPECT_EQ(QColor(screen.pixel(pt)), TileColour(pt, 90)) << pt.x() << "," << pt.y();
    EXPECT_EQ(QColor(screen.pixel(42, 20)), TileColour(QPoint(42, 20), 0)) << "nobody invalidated this tile";

    // a client DC's drawing is copied to the screen without a paint of the window
    const int before = w.m_nPaints;
    {
        CClientDC dc(&w);
        dc.FillSolidRect(20, 20, 9, 6, RGB(255, 255, 0));
    }
    ASSERT_TRUE(bvtest::WaitFor([&] { return QColor(OnScreen(w).pixel(24, 22)) == QColor(255, 255, 0); }));
    EXPECT_EQ(w.m_nPaints, before);
    EXPECT_TRUE(SameBytes(OnScreen(w), *w.GetBackImage()));
    w.DestroyWindow();
}

// Invalidations in bursts, with whatever may come between them and Qt's paint: all of them reach
// the screen, and what nobody invalidated keeps its pixels.
TEST(PaintPath, BurstsOfInvalidationsAllReachTheScreen)
{
    Host host(QSize(2 * W + 20, H + 20));
    ASSERT_TRUE(host.attached);
    CTiled a, b;
    ASSERT_TRUE(a.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(5, 5, 5 + W, 5 + H), &host.wnd, 1));
    ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(W + 10, 5, 2 * W + 10, 5 + H), &host.wnd, 2));
    ASSERT_TRUE(bvtest::WaitFor([&] { return a.m_nPaints > 0 && b.m_nPaints > 0 && !OnScreen(a).isNull(); }));

    enum class Between { Nothing, GrabOfTheWindow, UpdateWindowOfTheOther, HiddenAndShown, InvalidatedWhileHidden };
    const Between cases[] = {Between::Nothing, Between::GrabOfTheWindow, Between::UpdateWindowOfTheOther,
                             Between::HiddenAndShown, Between::InvalidatedWhileHidden};
    int shade = 0;
    for (const Between between : cases) {
        shade += 40;
        if (between == Between::InvalidatedWhileHidden)
            a.ShowWindow(SW_HIDE);
        const QImage oldA = a.GetBackImage()->copy();
        for (int x = 0; x < W; x += 14) {
            const CRect cell(x, 10, x + 7, 15), other(x, 30, x + 7, 35);
            a.Change(cell, shade);
            b.Change(other, shade);
        }
        if (between == Between::GrabOfTheWindow)
            (void)a.GetWidget()->grab();
        if (between == Between::UpdateWindowOfTheOther)
            b.UpdateWindow();
        if (between == Between::HiddenAndShown)
            a.ShowWindow(SW_HIDE);
        if (between == Between::HiddenAndShown || between == Between::InvalidatedWhileHidden)
            a.ShowWindow(SW_SHOW);
        const QPoint cellA(7 * 4, 12), cellB(7 * 6, 32);
        ASSERT_TRUE(bvtest::WaitFor([&] {
            return QColor(OnScreen(a).pixel(cellA)) == TileColour(cellA, shade) &&
                   QColor(OnScreen(b).pixel(cellB)) == TileColour(cellB, shade);
        })) << static_cast<int>(between);
        QCoreApplication::processEvents();
        EXPECT_TRUE(SameBytes(OnScreen(a), *a.GetBackImage())) << static_cast<int>(between);
        EXPECT_TRUE(SameBytes(OnScreen(b), *b.GetBackImage())) << static_cast<int>(between);
        if (between == Between::Nothing) {
            EXPECT_EQ(QColor(OnScreen(a).pixel(7, 12)), QColor(oldA.pixel(7, 12))) << "between the cells";
            EXPECT_EQ(QColor(OnScreen(a).pixel(0, 40)), QColor(oldA.pixel(0, 40))) << "below them";
        }
    }
    a.DestroyWindow();
    b.DestroyWindow();
}

// A window painting straight into the screen that grabs itself while it paints: the grab paints
// into its own image, and the paint goes on where it was, on the screen.
class CGrabbing : public CWnd {
public:
    bool m_bGrab = false;
    QImage m_shot;
    bool PaintsStraight() const override { return true; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        dc.FillSolidRect(0, 0, W, H, RGB(0, 0, 128));
        if (m_bGrab) {
            m_bGrab = false;
            m_shot = GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        dc.FillSolidRect(10, 10, 20, 10, RGB(250, 200, 0));
    }
};

TEST(PaintPath, AWindowGrabbingItselfWhilePaintingStraightPaintsOnTheScreen)
{
    Host host(QSize(W + 40, H + 30));
    ASSERT_TRUE(host.attached);
    CGrabbing w;
    ASSERT_TRUE(w.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(13, 9, 13 + W, 9 + H), &host.wnd, 1));
    ASSERT_TRUE(bvtest::WaitFor(
        [&] { return !OnScreen(w).isNull() && QColor(OnScreen(w).pixel(15, 15)) == QColor(250, 200, 0); }));
    w.m_bGrab = true;
    w.Invalidate(FALSE);
    w.UpdateWindow();
    ASSERT_FALSE(w.m_shot.isNull());
    EXPECT_EQ(QColor(w.m_shot.pixel(15, 15)), QColor(250, 200, 0)) << "the grab's own paint";
    const QImage screen = OnScreen(w);
    EXPECT_EQ(QColor(screen.pixel(15, 15)), QColor(250, 200, 0)) << "the paint went on on the screen";
    EXPECT_EQ(QColor(screen.pixel(50, 40)), QColor(0, 0, 128));
    EXPECT_FALSE(w.KeepsImage());
    w.DestroyWindow();
}

} // namespace
