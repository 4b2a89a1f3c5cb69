#include "platform/ui/DC.h"

#include "platform/ui/PlainText.h"
#include "platform/ui/Wnd.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
QColor Qc(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF Cr(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

QString Text(LPCTSTR s, int n)
{
    if (!s)
        return QString();
    return n < 0 ? QString::fromUtf8(s) : QString::fromUtf8(s, n);
}

QRect QRectOf(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// one colour into the pixels of a 32-bit image, in [left, right) x [top, bottom) cut by a piece of the
// clip (or by itself when there is no clip), on pixels already taken from the image: a table's clip has
// a piece per changed cell, and most fills meet one of them
inline void FillPixelsIn(uchar* bits, qsizetype bpl, int left, int top, int right, int bottom, const QRect& piece,
                         QRgb c)
{
    left = std::max(left, piece.left());
    top = std::max(top, piece.top());
    right = std::min(right, piece.left() + piece.width());
    bottom = std::min(bottom, piece.top() + piece.height());
    if (left >= right)
        return;
    for (int y = top; y < bottom; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(bits + y * bpl) + left, right - left, c);
}

// whether a region covers the whole of a rect (its rects never overlap)
bool Covers(const QRegion& rgn, const QRect& all)
{
    qint64 area = 0;
    for (const QRect& r : rgn) {
        const QRect in = r & all;
        area += static_cast<qint64>(in.width()) * in.height();
    }
    return area == static_cast<qint64>(all.width()) * all.height();
}

// how a pen outlines a shape, as far as the pixels it sets go (its colour aside)
struct PenShape {
    bool pen = false; // false: no outline
    qreal width = 0;
    Qt::PenCapStyle cap = Qt::SquareCap;
    Qt::PenJoinStyle join = Qt::BevelJoin;
    bool cosmetic = false;
    bool operator==(const PenShape& o) const
    {
        return pen == o.pen && (!pen || (width == o.width && cap == o.cap && join == o.join && cosmetic == o.cosmetic));
    }
};

PenShape ShapeOf(const QPen& pen)
{
    if (pen.style() == Qt::NoPen)
        return {};
    return {true, pen.widthF(), pen.capStyle(), pen.joinStyle(), pen.isCosmetic()};
}

// the pixels a polygon sets, as the painter rasterises it at whole-pixel positions: rows of spans
// from the first point
struct PolygonPixels {
    std::vector<QPoint> shape; // the points from the first one
    PenShape pen;
    bool brush = false;
    bool usable = false; // false when the painter's pixels are not all-or-nothing
    QRect box;           // from the first point, every pixel the shape may touch
    struct Span {
        int y, x0, x1;
    };
    std::vector<Span> spans;
};

// the pixels of a shape drawn with a solid pen of this shape (or none), with or without a solid brush
const PolygonPixels* PixelsOf(const POINT* pts, int n, const PenShape& pen, bool bBrush)
{
    thread_local std::vector<PolygonPixels> cache;
    for (const PolygonPixels& k : cache) {
        if (static_cast<int>(k.shape.size()) != n || k.brush != bBrush || !(k.pen == pen))
            continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = k.shape[static_cast<std::size_t>(i)] == QPoint(pts[i].x - pts[0].x, pts[i].y - pts[0].y);
        if (same)
            return &k;
    }
    if (cache.size() >= 64)
        cache.clear();
    PolygonPixels k;
    k.pen = pen;
    k.brush = bBrush;
    QPolygon poly;
    for (int i = 0; i < n; ++i) {
        k.shape.emplace_back(pts[i].x - pts[0].x, pts[i].y - pts[0].y);
        poly << k.shape.back();
    }
    const int margin = static_cast<int>(std::ceil(pen.pen ? pen.width : 0)) + 2;
    k.box = poly.boundingRect().adjusted(-margin, -margin, margin, margin);
    if (k.box.width() <= 64 && k.box.height() <= 64) {
        QImage probe(k.box.size(), QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::transparent);
        QPainter p(&probe);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen white(QBrush(Qt::white), pen.width, Qt::SolidLine, pen.cap, pen.join);
        white.setCosmetic(pen.cosmetic);
        p.setPen(pen.pen ? white : QPen(Qt::NoPen));
        p.setBrush(bBrush ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
        p.drawPolygon(poly.translated(-k.box.topLeft()), Qt::OddEvenFill);
        p.end();
        k.usable = true;
        for (int y = 0; y < probe.height() && k.usable; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
            for (int x = 0; x < probe.width(); ++x) {
                const int a = qAlpha(line[x]);
                if (a != 0 && a != 255) {
                    k.usable = false;
                    break;
                }
                if (a == 0)
                    continue;
                if (!k.spans.empty() && k.spans.back().y == y + k.box.top() && k.spans.back().x1 == x + k.box.left())
                    ++k.spans.back().x1;
                else
                    k.spans.push_back({y + k.box.top(), x + k.box.left(), x + k.box.left() + 1});
            }
        }
    }
    cache.push_back(std::move(k));
    return &cache.back();
}

// sets a shape's pixels in one opaque colour at a device position, cut by the clip (device units,
// null: none); false when the painter must draw it
bool SetPolygonPixels(QImage* img, const POINT* pts, int n, const PenShape& pen, bool bBrush, QRgb rgb, QPoint d,
                      const QRegion* clip)
{
    const PolygonPixels* k = PixelsOf(pts, n, pen, bBrush);
    if (!k->usable)
        return false;
    const QPoint at(pts[0].x + d.x(), pts[0].y + d.y());
    const QRect box = k->box.translated(at);
    // wholly inside the image and the clip's bounds, so that nothing the painter clips by lines
    // can move a pixel
    if (!img->rect().contains(box) || (clip && !clip->boundingRect().contains(box)))
        return false;
    const QRgb c = 0xFF000000u | (rgb & 0xFFFFFFu);
    QVarLengthArray<QRect, 8> near; // the pieces of the clip the shape meets
    if (clip) {
        const int l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
        for (const QRect& piece : *clip)
            if (piece.left() <= r && l <= piece.right() && piece.top() <= b && t <= piece.bottom())
                near.append(piece);
    } else {
        near.append(box);
    }
    uchar* bits = img->bits();
    const qsizetype bpl = img->bytesPerLine();
    for (const PolygonPixels::Span& sp : k->spans)
        for (const QRect& piece : near)
            FillPixelsIn(bits, bpl, at.x() + sp.x0, at.y() + sp.y, at.x() + sp.x1, at.y() + sp.y + 1, piece, c);
    return true;
}

// the painter's pen for a pen of the program
QPen QtPen(const CPen& p)
{
    QPen pen(Qc(p.m_clr));
    const bool bThin = p.m_nWidth <= 1;
    pen.setWidth(bThin ? 1 : p.m_nWidth);
    pen.setCosmetic(bThin);
    pen.setCapStyle(bThin ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (p.m_nStyle) {
    case PS_DASH:
        pen.setStyle(Qt::DashLine);
        break;
    case PS_DOT:
        pen.setStyle(Qt::DotLine);
        break;
    case PS_DASHDOT:
        pen.setStyle(Qt::DashDotLine);
        break;
    case PS_DASHDOTDOT:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    return pen;
}

// angle of a point around the centre, in degrees counter-clockwise from 3 o'clock
double AngleOf(double cx, double cy, int x, int y) { return std::atan2(-(y - cy), x - cx) * 180.0 / M_PI; }
} // namespace

struct CDC::State {
    CPen* pPen;
    CBrush* pBrush;
    CFont* pFont;
    COLORREF clrText, clrBk;
    int nBkMode, nRop2;
    UINT nTextAlign;
    CPoint ptCur;
    int nMapMode;
    CPoint ptWinOrg, ptVpOrg;
    CSize szWinExt, szVpExt;
};

CDC::CDC()
    : m_pPen(static_cast<CPen*>(CGdiObject::GetStockObject(BLACK_PEN))),
      m_pBrush(static_cast<CBrush*>(CGdiObject::GetStockObject(WHITE_BRUSH))),
      m_pFont(static_cast<CFont*>(CGdiObject::GetStockObject(SYSTEM_FONT)))
{}

CDC::~CDC() { ReleaseDevice(); }

void CDC::ReleaseDevice()
{
    m_pSysClip.reset();
    m_pVisible.reset();
    if (m_pPainter && m_pPainter->isActive())
        m_pPainter->end();
    m_pPainter.reset();
    m_bDeferred = false;
    m_pImage = nullptr;
    m_pDevice = nullptr;
    m_states.clear();
}

void CDC::BeginOn(QPaintDevice* pDevice, bool bDeferred)
{
    ReleaseDevice();
    if (!pDevice)
        return;
    m_pDevice = pDevice;
    if (bDeferred) {
        m_bDeferred = true;
        return;
    }
    m_pPainter = std::make_unique<QPainter>();
    if (!m_pPainter->begin(pDevice)) {
        m_pPainter.reset();
        m_pDevice = nullptr;
        return;
    }
    SetUpPainter();
}

void CDC::SetUpPainter()
{
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setRenderHint(QPainter::TextAntialiasing, false);
    ApplyTransform();
    ApplyPen();
    ApplyBrush();
    ApplyFont();
    ApplyRop();
}

QPainter* CDC::Painter() const
{
    if (!m_pPainter && m_bDeferred) {
        // everything selected so far, and the part being painted, as if it had been begun first;
        // a painter the device refuses stays inactive (its calls do nothing)
        m_bDeferred = false;
        m_pPainter = std::make_unique<QPainter>();
        if (m_pPainter->begin(m_pDevice)) {
            auto* self = const_cast<CDC*>(this);
            if (m_pSysClip)
                m_pPainter->setClipRegion(*m_pSysClip, Qt::ReplaceClip);
            self->SetUpPainter();
        }
    }
    return m_pPainter.get();
}

QTransform CDC::Mapping() const { return m_pPainter ? m_pPainter->worldTransform() : OwnMapping(); }

bool CDC::Shift(QPointF& s) const
{
    if (!m_pPainter && m_nMapMode == MM_TEXT) { // what OwnMapping() gives, without a transform
        s = QPointF(m_ptVpOrg.x - m_ptWinOrg.x, m_ptVpOrg.y - m_ptWinOrg.y);
        return true;
    }
    const QTransform t = Mapping();
    if (t.type() > QTransform::TxTranslate)
        return false;
    s = QPointF(t.dx(), t.dy());
    return true;
}

QTransform CDC::OwnMapping() const
{
    double sx = 1, sy = 1;
    if (m_nMapMode != MM_TEXT) {
        sx = static_cast<double>(m_szVpExt.cx) / (m_szWinExt.cx ? m_szWinExt.cx : 1);
        sy = static_cast<double>(m_szVpExt.cy) / (m_szWinExt.cy ? m_szWinExt.cy : 1);
        if (m_nMapMode == MM_ISOTROPIC) {
            const double s = std::min(std::fabs(sx), std::fabs(sy));
            sx = sx < 0 ? -s : s;
            sy = sy < 0 ? -s : s;
        }
    }
    // device = (logical - window origin) * scale + viewport origin
    return QTransform(sx, 0, 0, sy, m_ptVpOrg.x - m_ptWinOrg.x * sx, m_ptVpOrg.y - m_ptWinOrg.y * sy);
}

bool CDC::Clipping() const { return m_pPainter ? m_pPainter->hasClipping() : m_pSysClip != nullptr; }

bool CDC::ComposesOver() const
{
    if (m_pPainter)
        return m_pPainter->compositionMode() == QPainter::CompositionMode_SourceOver;
    return !m_pImage || (m_nRop2 != R2_XORPEN && m_nRop2 != R2_NOTXORPEN && m_nRop2 != R2_NOT);
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    ReleaseDevice();
    m_bMemoryDC = true;
    m_pBitmap = nullptr;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    ReleaseDevice();
    m_pBitmap = nullptr;
    return TRUE;
}

BOOL CDC::AttachImage(QImage* pImage, bool bDeferred)
{
    if (!pImage || pImage->isNull())
        return FALSE;
    BeginOn(pImage, bDeferred);
    m_pImage = Ready() ? pImage : nullptr;
    return Ready();
}

BOOL CDC::AttachDevice(QPaintDevice* pDevice)
{
    BeginOn(pDevice);
    return m_pPainter != nullptr;
}

void CDC::ApplyPen()
{
    if (!m_pPainter)
        return;
    if (!m_pPen || m_pPen->m_nStyle == PS_NULL) {
        m_pPainter->setPen(Qt::NoPen);
        return;
    }
    m_pPainter->setPen(QtPen(*m_pPen));
}

void CDC::ApplyBrush()
{
    if (!m_pPainter)
        return;
    if (!m_pBrush || m_pBrush->m_bNull)
        m_pPainter->setBrush(Qt::NoBrush);
    else
        m_pPainter->setBrush(QBrush(Qc(m_pBrush->m_clr)));
}

void CDC::ApplyFont()
{
    if (m_pPainter && m_pFont)
        m_pPainter->setFont(m_pFont->GetQFont());
}

void CDC::ApplyRop()
{
    if (!m_pPainter)
        return;
    // raster operations exist only on images; elsewhere lines are simply drawn
    if (!m_pImage) {
        m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    switch (m_nRop2) {
    case R2_XORPEN:
        m_pPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case R2_NOTXORPEN:
        m_pPainter->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    case R2_NOT:
        m_pPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    default:
        m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
}

void CDC::ApplyTransform()
{
    if (!m_pPainter)
        return;
    m_pPainter->setWorldTransform(OwnMapping());
}

CPen* CDC::SelectObject(CPen* pPen)
{
    CPen* pOld = m_pPen;
    if (pPen) {
        m_pPen = pPen;
        ApplyPen();
    }
    return pOld;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    CBrush* pOld = m_pBrush;
    if (pBrush) {
        m_pBrush = pBrush;
        ApplyBrush();
    }
    return pOld;
}

CFont* CDC::SelectObject(CFont* pFont)
{
    CFont* pOld = m_pFont;
    if (pFont) {
        m_pFont = pFont;
        ApplyFont();
    }
    return pOld;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    CBitmap* pOld = m_pBitmap;
    m_pBitmap = pBitmap;
    if (pBitmap && pBitmap->GetImage())
        AttachImage(pBitmap->GetImage());
    else
        ReleaseDevice();
    return pOld;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    CGdiObject* p = CGdiObject::GetStockObject(nIndex);
    if (!p)
        return nullptr;
    switch (p->GetKind()) {
    case CGdiObject::kPen:
        return SelectObject(static_cast<CPen*>(p));
    case CGdiObject::kBrush:
        return SelectObject(static_cast<CBrush*>(p));
    case CGdiObject::kFont:
        return SelectObject(static_cast<CFont*>(p));
    default:
        return nullptr;
    }
}

COLORREF CDC::SetTextColor(COLORREF c)
{
    const COLORREF old = m_clrText;
    m_clrText = c;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF c)
{
    const COLORREF old = m_clrBk;
    m_clrBk = c;
    return old;
}

int CDC::SetBkMode(int nMode)
{
    const int old = m_nBkMode;
    m_nBkMode = nMode;
    return old;
}

int CDC::SetROP2(int nDrawMode)
{
    const int old = m_nRop2;
    m_nRop2 = nDrawMode;
    ApplyRop();
    return old;
}

UINT CDC::SetTextAlign(UINT nFlags)
{
    const UINT old = m_nTextAlign;
    m_nTextAlign = nFlags;
    return old;
}

CSize CDC::GetTextExtent(LPCTSTR s, int n) const
{
    static const QFontMetrics s_defaultMetrics{QFont()};
    const QFontMetrics& fm = m_pFont ? m_pFont->GetMetrics() : s_defaultMetrics;
    if (const CPlainText* plain = m_pFont && s ? m_pFont->GetPlainText() : nullptr) {
        const int len = n < 0 ? static_cast<int>(std::strlen(s)) : n;
        qreal width = 0;
        thread_local CPlainText::Run run;
        if (plain->Width(s, len, width))
            return CSize(static_cast<int>(std::lround(width)), m_pFont->GetHeight());
        if (plain->LayoutAny(s, len, run))
            return CSize(static_cast<int>(std::lround(run.width)), m_pFont->GetHeight());
    }
    return CSize(fm.horizontalAdvance(Text(s, n)), fm.height());
}

BOOL CDC::GetTextExtentPoint32(LPCTSTR s, int n, SIZE* pSize) const
{
    if (!pSize)
        return FALSE;
    *pSize = GetTextExtent(s, n);
    return TRUE;
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return FALSE;
    const QFont f = m_pFont ? m_pFont->GetQFont() : QFont();
    const QFontMetrics fm(f);
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmInternalLeading = std::max(0, fm.height() - std::max(1, f.pixelSize()));
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    // copy out of the packed record: a conditional over two fields would bind a misaligned reference
    const LONG weight = m_pFont ? static_cast<LONG>(m_pFont->m_lf.lfWeight) : 0;
    tm->tmWeight = weight ? weight : FW_NORMAL;
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR s, int n)
{
    if (!Ready())
        return FALSE;
    const QString t = Text(s, n);
    const QFontMetrics fm(Painter()->font());
    const int w = fm.horizontalAdvance(t);
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (m_nTextAlign & TA_RIGHT)
        x -= w;
    if ((m_nTextAlign & TA_BASELINE) == TA_BASELINE)
        y -= fm.ascent();
    else if (m_nTextAlign & TA_BOTTOM)
        y -= fm.height();
    // text is not subject to the line raster operation
    const auto mode = Painter()->compositionMode();
    Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_nBkMode == OPAQUE)
        Painter()->fillRect(QRect(x, y, w, fm.height()), Qc(m_clrBk));
    const QPen oldPen = Painter()->pen();
    Painter()->setPen(Qc(m_clrText));
    Painter()->drawText(QPoint(x, y + fm.ascent()), t);
    Painter()->setPen(oldPen);
    Painter()->setCompositionMode(mode);
    return TRUE;
}

bool CDC::DrawPlainText(LPCTSTR s, int nCount, const CRect& rc, UINT nFormat)
{
    // single lines of number characters or of text shaped once, on a transparent background, no scaling
    if (!m_pFont || !s || (nFormat & (DT_CALCRECT | DT_WORDBREAK)) || !(nFormat & DT_SINGLELINE) ||
        m_nBkMode != TRANSPARENT)
        return false;
    QPointF shift;
    if (!Shift(shift))
        return false;
    const CPlainText* plain = m_pFont->GetPlainText();
    if (!plain)
        return false;
    thread_local CPlainText::Run run;
    if (!plain->LayoutAny(s, nCount, run))
        return false;
    const int width = static_cast<int>(std::lround(run.width));
    if ((nFormat & DT_END_ELLIPSIS) && width > rc.Width())
        return false;
    int flags = (nFormat & DT_CENTER) ? Qt::AlignHCenter : (nFormat & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (nFormat & DT_VCENTER) ? Qt::AlignVCenter : (nFormat & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    const bool bFits = width <= rc.Width() && m_pFont->GetHeight() <= rc.Height();
    const bool bClip = !(nFormat & DT_NOCLIP) && !bFits;
    // on an image the glyphs are written straight into its pixels, inside the clip
    if (m_pImage && (!m_pPainter || m_pPainter->opacity() == 1.0) && shift.x() == std::floor(shift.x()) &&
        shift.y() == std::floor(shift.y())) {
        QPoint d(static_cast<int>(shift.x()), static_cast<int>(shift.y()));
        const QRect whole = m_pImage->rect();
        const QRegion* clip = DeviceClip(d);
        const std::span<const QRect> pieces =
            clip ? std::span<const QRect>(clip->begin(), clip->end()) : std::span<const QRect>(&whole, 1);
        const QRect cut = QRectOf(rc).translated(d);
        if (plain->Blit(m_pImage, d, QRectF(QRectOf(rc)), flags, run, Qc(m_clrText).rgb() & 0xFFFFFFu, pieces,
                        bClip ? &cut : nullptr))
            return true;
    }
    const auto mode = Painter()->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (bClip) {
        Painter()->save();
        Painter()->setClipRect(QRectOf(rc), Painter()->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    const QPen pen = Painter()->pen();
    Painter()->setPen(Qc(m_clrText));
    plain->Draw(Painter(), QRectF(QRectOf(rc)), flags, run);
    Painter()->setPen(pen);
    if (bClip)
        Painter()->restore();
    if (mode != QPainter::CompositionMode_SourceOver)
        Painter()->setCompositionMode(mode);
    return true;
}

int CDC::DrawText(LPCTSTR s, int nCount, LPRECT lpRect, UINT nFormat)
{
    if (!lpRect)
        return 0;
    if (Ready() && DrawPlainText(s, nCount, CRect(lpRect), nFormat))
        return m_pFont->GetHeight();
    QString t = Text(s, nCount);
    if (!(nFormat & DT_NOPREFIX)) {
        // '&' marks a mnemonic and is not drawn; "&&" draws one '&'
        QString o;
        for (int i = 0; i < t.size(); ++i) {
            if (t[i] == '&') {
                if (i + 1 < t.size() && t[i + 1] == '&')
                    o += '&', ++i;
                continue;
            }
            o += t[i];
        }
        t = o;
    }
    const bool bSingle = (nFormat & DT_SINGLELINE) != 0;
    if (bSingle) {
        t.replace(QLatin1String("\r\n"), QLatin1String(" "));
        t.replace('\n', ' ');
        t.replace('\r', ' ');
    }
    if (nFormat & DT_EXPANDTABS)
        t.replace('\t', QLatin1String("        "));
    static const QFontMetrics s_defaultMetrics{QFont()};
    const QFontMetrics& fm = m_pFont ? m_pFont->GetMetrics() : s_defaultMetrics;
    CRect rc(lpRect);
    int flags = 0;
    flags |= (nFormat & DT_CENTER) ? Qt::AlignHCenter : (nFormat & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (bSingle)
        flags |= (nFormat & DT_VCENTER) ? Qt::AlignVCenter : (nFormat & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
        flags |= Qt::AlignTop;
    if ((nFormat & DT_WORDBREAK) && !bSingle)
        flags |= Qt::TextWordWrap;
    if (bSingle)
        flags |= Qt::TextSingleLine;
    if ((nFormat & DT_END_ELLIPSIS) && bSingle)
        t = fm.elidedText(t, Qt::ElideRight, std::max(0, rc.Width()));

    QRect bound;
    if (bSingle)
        bound = QRect(0, 0, fm.horizontalAdvance(t), fm.height());
    else
        bound = fm.boundingRect(QRect(0, 0, (nFormat & DT_WORDBREAK) ? std::max(1, rc.Width()) : 100000, 1000000),
                                flags & ~(Qt::AlignHCenter | Qt::AlignRight), t);
    if (nFormat & DT_CALCRECT) {
        lpRect->right = lpRect->left + bound.width();
        lpRect->bottom = lpRect->top + bound.height();
        return bound.height();
    }
    if (!Ready())
        return bound.height();
    const auto mode = Painter()->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // text that fits its rectangle needs no clip (most table cells): no painter state to save
    const bool bClip = !(nFormat & DT_NOCLIP) && (bound.width() > rc.Width() || bound.height() > rc.Height());
    if (bClip) {
        Painter()->save();
        Painter()->setClipRect(QRectOf(rc), Painter()->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    if (m_nBkMode == OPAQUE) {
        QRect br = Painter()->boundingRect(QRectOf(rc), flags, t);
        Painter()->fillRect(br, Qc(m_clrBk));
    }
    // the text colour is not the DC's pen: lines drawn later keep the selected pen
    const QPen pen = Painter()->pen();
    Painter()->setPen(Qc(m_clrText));
    Painter()->drawText(QRectOf(rc), flags, t);
    Painter()->setPen(pen);
    if (bClip)
        Painter()->restore();
    if (mode != QPainter::CompositionMode_SourceOver)
        Painter()->setCompositionMode(mode);
    return bound.height();
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_ptCur;
    m_ptCur = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    if (Ready() && !(x == m_ptCur.x && y == m_ptCur.y))
        Painter()->drawLine(m_ptCur.x, m_ptCur.y, x, y); // flat cap: the end point is not drawn
    m_ptCur = CPoint(x, y);
    return Ready();
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!Ready())
        return FALSE;
    CRect rc(x1, y1, x2, y2);
    rc.NormalizeRect();
    const bool bNullPen = !m_pPen || m_pPen->m_nStyle == PS_NULL;
    // with no pen the filled area is one pixel smaller, as with Windows
    if (bNullPen) {
        if (m_pBrush && !m_pBrush->m_bNull)
            Painter()->fillRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), Painter()->brush());
        return TRUE;
    }
    if (rc.Width() < 1 || rc.Height() < 1)
        return TRUE;
    const int pw = m_pPen->m_nWidth <= 1 ? 1 : m_pPen->m_nWidth;
    if (pw == 1) {
        if (m_pBrush && !m_pBrush->m_bNull && rc.Width() > 2 && rc.Height() > 2)
            Painter()->fillRect(QRect(rc.left + 1, rc.top + 1, rc.Width() - 2, rc.Height() - 2), Painter()->brush());
        Painter()->save();
        Painter()->setBrush(Qt::NoBrush);
        QPen pen = Painter()->pen();
        pen.setCapStyle(Qt::SquareCap);
        Painter()->setPen(pen);
        Painter()->drawRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
        Painter()->restore();
    } else {
        Painter()->drawRect(QRectF(rc.left + pw / 2.0, rc.top + pw / 2.0, rc.Width() - pw, rc.Height() - pw));
    }
    return TRUE;
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    if (!Ready())
        return FALSE;
    CRect rc(x1, y1, x2, y2);
    rc.NormalizeRect();
    Painter()->drawEllipse(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    return TRUE;
}

bool CDC::DirectTarget(QPoint& d, const QRegion*& clip) const
{
    if (!Ready() || !m_pImage || m_pImage->format() != QImage::Format_RGB32 || !m_pImage->isDetached() ||
        (m_pPainter && (m_pPainter->opacity() != 1.0 || m_pPainter->viewTransformEnabled())))
        return false;
    QPointF s;
    if (!Shift(s) || s.x() != std::floor(s.x()) || s.y() != std::floor(s.y()))
        return false;
    d = QPoint(static_cast<int>(s.x()), static_cast<int>(s.y()));
    clip = nullptr;
    if (Clipping()) {
        QPoint dc;
        clip = DeviceClip(dc);
        if (!clip || dc != d)
            return false;
    }
    return true;
}

bool CDC::DirectPolygon(const POINT* pts, int n)
{
    // small shapes of one opaque colour (tick arrows, marks) drawn again and again: the painter's
    // pixels for the shape are taken once and set straight, which is what the painter would set
    const QPen& pen = Painter()->pen();
    const QBrush& brush = Painter()->brush();
    const bool bPen = pen.style() != Qt::NoPen, bBrush = brush.style() != Qt::NoBrush;
    if ((!bPen && !bBrush) || (bPen && (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern)) ||
        (bBrush && brush.style() != Qt::SolidPattern))
        return false;
    const QColor c = bPen ? pen.color() : brush.color();
    if (c.alpha() != 255 || (bPen && bBrush && brush.color() != c))
        return false;
    return DirectShape(pts, n, pen, bBrush, c.rgb());
}

bool CDC::DirectShape(const POINT* pts, int n, const QPen& pen, bool bBrush, unsigned rgb)
{
    QPoint d;
    const QRegion* clip = nullptr;
    return n <= 8 && ComposesOver() && (!m_pPainter || !m_pPainter->testRenderHint(QPainter::Antialiasing)) &&
           DirectTarget(d, clip) && SetPolygonPixels(m_pImage, pts, n, ShapeOf(pen), bBrush, rgb, d, clip);
}

BOOL CDC::SolidPolygon(const POINT* pts, int n, COLORREF clr)
{
    if (!Ready() || !pts || n < 2)
        return FALSE;
    // what the selection below gives the painter: a one-pixel solid pen and a solid brush, both of
    // the colour; set straight without selecting them where the painter would set the same
    static const QPen s_thin = QtPen(CPen(PS_SOLID, 1, 0));
    if (DirectShape(pts, n, s_thin, true, Qc(clr).rgb()))
        return TRUE;
    // the direct attempt with this selection would fail the same way: straight to the painter
    CBrush brush(clr);
    CPen pen(PS_SOLID, 1, clr);
    CBrush* ob = SelectObject(&brush);
    CPen* op = SelectObject(&pen);
    PaintPolygon(pts, n);
    SelectObject(ob);
    SelectObject(op);
    return TRUE;
}

BOOL CDC::Polygon(const POINT* pts, int n)
{
    if (!Ready() || !pts || n < 2)
        return FALSE;
    if (!DirectPolygon(pts, n))
        PaintPolygon(pts, n);
    return TRUE;
}

void CDC::PaintPolygon(const POINT* pts, int n)
{
    QPolygon poly;
    for (int i = 0; i < n; ++i)
        poly << QPoint(pts[i].x, pts[i].y);
    Painter()->drawPolygon(poly, Qt::OddEvenFill);
}

BOOL CDC::Polyline(const POINT* pts, int n)
{
    if (!Ready() || !pts || n < 2)
        return FALSE;
    // segment by segment so that no joint pixel is drawn twice (XOR pens stay exact)
    for (int i = 1; i < n; ++i)
        if (pts[i].x != pts[i - 1].x || pts[i].y != pts[i - 1].y)
            Painter()->drawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    if (!Ready())
        return FALSE;
    CRect rc(x1, y1, x2, y2);
    rc.NormalizeRect();
    const double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    const double a1 = AngleOf(cx, cy, x3, y3), a2 = AngleOf(cx, cy, x4, y4);
    double span = a2 - a1;
    while (span <= 0)
        span += 360;
    Painter()->drawArc(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), static_cast<int>(std::lround(a1 * 16)),
                       static_cast<int>(std::lround(span * 16)));
    return TRUE;
}

BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    if (!Ready())
        return FALSE;
    CRect rc(x1, y1, x2, y2);
    rc.NormalizeRect();
    const double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    const double a1 = AngleOf(cx, cy, x3, y3), a2 = AngleOf(cx, cy, x4, y4);
    double span = a2 - a1;
    while (span <= 0)
        span += 360;
    Painter()->drawPie(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), static_cast<int>(std::lround(a1 * 16)),
                       static_cast<int>(std::lround(span * 16)));
    return TRUE;
}

BOOL CDC::AngleArc(int x, int y, int r, float fStart, float fSweep)
{
    if (!Ready())
        return FALSE;
    const double a = fStart * M_PI / 180.0;
    const int sx = x + static_cast<int>(std::lround(r * std::cos(a)));
    const int sy = y - static_cast<int>(std::lround(r * std::sin(a)));
    LineTo(sx, sy);
    Painter()->drawArc(QRect(x - r, y - r, 2 * r, 2 * r), static_cast<int>(std::lround(fStart * 16)),
                       static_cast<int>(std::lround(fSweep * 16)));
    const double b = (fStart + fSweep) * M_PI / 180.0;
    m_ptCur =
        CPoint(x + static_cast<int>(std::lround(r * std::cos(b))), y - static_cast<int>(std::lround(r * std::sin(b))));
    return TRUE;
}

void CDC::FillDeviceRect(const CRect& rc, COLORREF clr)
{
    if (!Ready())
        return;
    CRect r(rc);
    r.NormalizeRect();
    // an opaque colour in whole pixels: set straight, inside the clip
    QPoint d;
    const QRegion* clip = nullptr;
    if (DirectTarget(d, clip)) {
        const QRect want = QRectOf(r).translated(d) & m_pImage->rect();
        const QRgb c = 0xFF000000u | (Qc(clr).rgb() & 0xFFFFFFu);
        uchar* bits = m_pImage->bits();
        const qsizetype bpl = m_pImage->bytesPerLine();
        const auto fill = [&](const QRect& piece) {
            FillPixelsIn(bits, bpl, want.left(), want.top(), want.left() + want.width(), want.top() + want.height(),
                         piece, c);
        };
        if (!clip)
            fill(want);
        else if (!want.isEmpty() && clip->boundingRect().intersects(want))
            for (const QRect& piece : *clip)
                fill(piece);
        return;
    }
    const auto mode = Painter()->compositionMode();
    Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter()->fillRect(QRectOf(r), Qc(clr));
    Painter()->setCompositionMode(mode);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // like the framework's: the background colour becomes the fill colour
    m_clrBk = clr;
    if (lpRect)
        FillDeviceRect(CRect(lpRect), clr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    const CRect rc(x, y, x + cx, y + cy);
    FillSolidRect(&rc, clr);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (!lpRect || !pBrush || pBrush->m_bNull)
        return;
    FillDeviceRect(CRect(lpRect), pBrush->m_clr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (!lpRect || !pBrush || pBrush->m_bNull)
        return;
    const CRect r(lpRect);
    if (r.IsRectEmpty())
        return;
    FillDeviceRect(CRect(r.left, r.top, r.right, r.top + 1), pBrush->m_clr);
    FillDeviceRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), pBrush->m_clr);
    FillDeviceRect(CRect(r.left, r.top, r.left + 1, r.bottom), pBrush->m_clr);
    FillDeviceRect(CRect(r.right - 1, r.top, r.right, r.bottom), pBrush->m_clr);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    if (r)
        Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

void CDC::InvertRect(LPCRECT lpRect)
{
    if (lpRect)
        PatBlt(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, DSTINVERT);
}

void CDC::DrawFocusRect(LPCRECT lpRect)
{
    if (!lpRect || !m_pImage || !Ready())
        return;
    CRect r(lpRect);
    LPtoDP(&r);
    r.NormalizeRect();
    r &= CRect(0, 0, m_pImage->width(), m_pImage->height());
    if (r.IsRectEmpty())
        return;
    // inside the clip only: a paint of part of a window must leave the rest of its frame alone
    QRegion clip;
    if (Clipping()) {
        QPoint d;
        if (const QRegion* dev = DeviceClip(d))
            clip = *dev;
        else
            clip = Painter()->worldTransform().map(Painter()->clipRegion());
        if (!clip.intersects(QRectOf(r)))
            return;
        if ((QRegion(QRectOf(r)) - clip).isEmpty())
            clip = QRegion();
    }
    // every other pixel of the border inverted: a second call puts it back
    auto flip = [&](int x, int y) {
        if (((x + y) & 1) == 0 && (clip.isEmpty() || clip.contains(QPoint(x, y)))) {
            QRgb* line = reinterpret_cast<QRgb*>(m_pImage->scanLine(y));
            line[x] ^= 0x00FFFFFF;
        }
    };
    for (int x = r.left; x < r.right; ++x) {
        flip(x, r.top);
        if (r.bottom - 1 != r.top)
            flip(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        flip(r.left, y);
        if (r.right - 1 != r.left)
            flip(r.right - 1, y);
    }
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return DrawIconEx(x, y, hIcon, 0, 0); }

BOOL CDC::DrawIconEx(int x, int y, HICON hIcon, int cx, int cy)
{
    const QImage* img = GetIconImage(hIcon);
    if (!Ready() || !img)
        return FALSE;
    const auto mode = Painter()->compositionMode();
    Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter()->drawImage(QRect(x, y, cx > 0 ? cx : img->width(), cy > 0 ? cy : img->height()), *img);
    Painter()->setCompositionMode(mode);
    return TRUE;
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags)
{
    if (!lpRect)
        return FALSE;
    CRect rc(lpRect);
    // one pixel line per border, outer then inner, on the sides asked for
    auto border = [&](COLORREF tl, COLORREF br) {
        if (nFlags & BF_TOP)
            FillDeviceRect(CRect(rc.left, rc.top, rc.right, rc.top + 1), tl);
        if (nFlags & BF_LEFT)
            FillDeviceRect(CRect(rc.left, rc.top, rc.left + 1, rc.bottom), tl);
        if (nFlags & BF_BOTTOM)
            FillDeviceRect(CRect(rc.left, rc.bottom - 1, rc.right, rc.bottom), br);
        if (nFlags & BF_RIGHT)
            FillDeviceRect(CRect(rc.right - 1, rc.top, rc.right, rc.bottom), br);
        if (nFlags & BF_TOP)
            ++rc.top;
        if (nFlags & BF_LEFT)
            ++rc.left;
        if (nFlags & BF_BOTTOM)
            --rc.bottom;
        if (nFlags & BF_RIGHT)
            --rc.right;
    };
    if (nEdge & BDR_RAISEDOUTER)
        border(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (nEdge & BDR_SUNKENOUTER)
        border(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (nEdge & BDR_RAISEDINNER)
        border(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (nEdge & BDR_SUNKENINNER)
        border(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    if (nFlags & BF_MIDDLE)
        FillDeviceRect(rc, GetSysColor(COLOR_BTNFACE));
    if (nFlags & BF_ADJUST)
        *lpRect = rc;
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    if (!Ready())
        return CLR_INVALID;
    if (Painter()->hasClipping() && !Painter()->clipRegion().contains(QPoint(x, y)))
        return CLR_INVALID;
    POINT p{x, y};
    LPtoDP(&p);
    if (m_pImage) {
        if (p.x < 0 || p.y < 0 || p.x >= m_pImage->width() || p.y >= m_pImage->height())
            return CLR_INVALID;
        QRgb* line = reinterpret_cast<QRgb*>(m_pImage->scanLine(p.y));
        QRgb v = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        if (m_nRop2 == R2_XORPEN)
            v = (line[p.x] ^ v) | 0xFF000000u;
        else if (m_nRop2 == R2_NOTXORPEN)
            v = (~(line[p.x] ^ v)) | 0xFF000000u;
        line[p.x] = v;
        return Cr(v);
    }
    Painter()->save();
    Painter()->setPen(Qc(c));
    Painter()->drawPoint(x, y);
    Painter()->restore();
    return c;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_pImage)
        return CLR_INVALID;
    POINT p{x, y};
    LPtoDP(&p);
    if (p.x < 0 || p.y < 0 || p.x >= m_pImage->width() || p.y >= m_pImage->height())
        return CLR_INVALID;
    return Cr(m_pImage->pixel(p.x, p.y));
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* pSrc, int xs, int ys, int ws, int hs, DWORD rop)
{
    if (!Ready())
        return FALSE;
    if (!pSrc || rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS)
        return PatBlt(x, y, w, h, rop);
    if (!pSrc->m_pImage)
        return FALSE;
    CRect src(xs, ys, xs + ws, ys + hs);
    pSrc->LPtoDP(&src);
    src.NormalizeRect();
    QImage srcImg = pSrc->m_pImage->copy(QRectOf(src)); // a copy: the source may be this very image
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    if (m_pImage) {
        switch (rop) {
        case SRCINVERT:
            mode = QPainter::RasterOp_SourceXorDestination;
            break;
        case SRCAND:
            mode = QPainter::RasterOp_SourceAndDestination;
            break;
        case SRCPAINT:
            mode = QPainter::RasterOp_SourceOrDestination;
            break;
        default:
            break;
        }
    }
    const auto old = Painter()->compositionMode();
    Painter()->setCompositionMode(mode);
    Painter()->drawImage(QRect(x, y, w, h), srcImg);
    Painter()->setCompositionMode(old);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* pSrc, int xs, int ys, DWORD rop)
{
    return StretchBlt(x, y, w, h, pSrc, xs, ys, w, h, rop);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop)
{
    if (!Ready())
        return FALSE;
    CRect rc(x, y, x + w, y + h);
    rc.NormalizeRect();
    const auto old = Painter()->compositionMode();
    QColor c = m_pBrush && !m_pBrush->m_bNull ? Qc(m_pBrush->m_clr) : QColor(Qt::white);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case BLACKNESS:
        c = Qt::black;
        break;
    case WHITENESS:
        c = Qt::white;
        break;
    case DSTINVERT:
        c = Qt::white;
        mode = m_pImage ? QPainter::RasterOp_SourceXorDestination : mode;
        break;
    case PATINVERT:
        mode = m_pImage ? QPainter::RasterOp_SourceXorDestination : mode;
        break;
    default:
        break;
    }
    Painter()->setCompositionMode(mode);
    Painter()->fillRect(QRectOf(rc), c);
    Painter()->setCompositionMode(old);
    return TRUE;
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    if (!Ready())
        return ERROR_REGION;
    CRect rc(x1, y1, x2, y2);
    rc.NormalizeRect();
    Painter()->setClipRect(QRectOf(rc), Painter()->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    m_pVisible.reset();
    return Painter()->clipRegion().isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2)
{
    if (!Ready())
        return ERROR_REGION;
    CRect rc(x1, y1, x2, y2);
    rc.NormalizeRect();
    QRegion cur;
    if (Painter()->hasClipping()) {
        cur = Painter()->clipRegion();
    } else {
        CRect all;
        int w = 0, h = 0;
        DeviceSize(w, h);
        all = CRect(0, 0, w, h);
        DPtoLP(&all);
        all.NormalizeRect();
        cur = QRegion(QRectOf(all));
    }
    cur -= QRegion(QRectOf(rc));
    Painter()->setClipRegion(cur, Qt::ReplaceClip);
    m_pVisible.reset();
    return cur.isEmpty() ? NULLREGION : COMPLEXREGION;
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    if (!Ready())
        return ERROR_REGION;
    m_pVisible.reset();
    if (!pRgn && !m_pSysClip) {
        Painter()->setClipping(false);
        return SIMPLEREGION;
    }
    // regions are in device units; a paint DC never draws outside the part being painted
    QRegion rgn = pRgn ? pRgn->GetQRegion() : *m_pSysClip;
    if (pRgn && m_pSysClip)
        rgn &= *m_pSysClip;
    const QTransform t = Painter()->worldTransform();
    Painter()->resetTransform();
    Painter()->setClipRegion(rgn, Qt::ReplaceClip);
    Painter()->setWorldTransform(t);
    return rgn.isEmpty() ? NULLREGION : (rgn.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION);
}

const QRegion* CDC::DeviceClip(QPoint& d) const
{
    if (!Ready() || !Clipping())
        return nullptr;
    QPointF s;
    if (!Shift(s))
        return nullptr;
    d = QPoint(static_cast<int>(std::lround(s.x())), static_cast<int>(std::lround(s.y())));
    // tables ask for every cell: the clip is taken from the painter once (a painter not begun yet
    // clips to the part being painted alone)
    if (!m_pVisible)
        m_pVisible = std::make_unique<QRegion>(m_pPainter ? m_pPainter->clipRegion().translated(d) : *m_pSysClip);
    return m_pVisible.get();
}

BOOL CDC::RectVisible(LPCRECT lpRect) const
{
    if (!lpRect || !Ready())
        return FALSE;
    CRect rc(lpRect);
    rc.NormalizeRect();
    if (rc.IsRectEmpty())
        return FALSE;
    if (!Clipping())
        return TRUE;
    QPoint d;
    if (const QRegion* pieces = DeviceClip(d))
        return pieces->intersects(QRectOf(rc).translated(d));
    return Painter()->clipRegion().intersects(QRectOf(rc));
}

int CDC::ClipPieces(std::vector<CRect>& pieces) const
{
    pieces.clear();
    if (!Ready())
        return -1;
    if (!Clipping())
        return 0;
    QPoint d;
    const QRegion* clip = DeviceClip(d);
    if (!clip)
        return -1;
    for (const QRect& r : *clip)
        pieces.emplace_back(r.left() - d.x(), r.top() - d.y(), r.left() + r.width() - d.x(),
                            r.top() + r.height() - d.y());
    return 1;
}

int CDC::GetClipBox(LPRECT lpRect) const
{
    if (!lpRect)
        return ERROR_REGION;
    int w = 0, h = 0;
    DeviceSize(w, h);
    CRect all(0, 0, w, h);
    DPtoLP(&all);
    all.NormalizeRect();
    if (Ready() && Clipping()) {
        QPoint d;
        const QRegion* dev = m_pPainter ? nullptr : DeviceClip(d);
        const QRect b = dev ? dev->boundingRect().translated(-d) : Painter()->clipBoundingRect().toAlignedRect();
        CRect c(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
        all &= c;
    }
    *lpRect = all;
    return all.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

BOOL CDC::PtVisible(int x, int y) const
{
    CRect rc;
    GetClipBox(&rc);
    return rc.PtInRect(CPoint(x, y));
}

int CDC::SaveDC()
{
    m_states.push_back(State{m_pPen, m_pBrush, m_pFont, m_clrText, m_clrBk, m_nBkMode, m_nRop2, m_nTextAlign, m_ptCur,
                             m_nMapMode, m_ptWinOrg, m_ptVpOrg, m_szWinExt, m_szVpExt});
    if (Ready())
        Painter()->save();
    return static_cast<int>(m_states.size());
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    const int n = static_cast<int>(m_states.size());
    const int target = nSavedDC < 0 ? n + nSavedDC + 1 : nSavedDC; // the level to return to
    if (target < 1 || target > n)
        return FALSE;
    m_pVisible.reset();
    while (static_cast<int>(m_states.size()) >= target) {
        const State s = m_states.back();
        m_states.pop_back();
        if (m_pPainter)
            m_pPainter->restore();
        m_pPen = s.pPen;
        m_pBrush = s.pBrush;
        m_pFont = s.pFont;
        m_clrText = s.clrText;
        m_clrBk = s.clrBk;
        m_nBkMode = s.nBkMode;
        m_nRop2 = s.nRop2;
        m_nTextAlign = s.nTextAlign;
        m_ptCur = s.ptCur;
        m_nMapMode = s.nMapMode;
        m_ptWinOrg = s.ptWinOrg;
        m_ptVpOrg = s.ptVpOrg;
        m_szWinExt = s.szWinExt;
        m_szVpExt = s.szVpExt;
    }
    ApplyPen();
    ApplyBrush();
    ApplyFont();
    ApplyRop();
    ApplyTransform();
    return TRUE;
}

int CDC::SetMapMode(int nMapMode)
{
    const int old = m_nMapMode;
    m_nMapMode = nMapMode;
    const int dx = GetDeviceCaps(LOGPIXELSX), dy = GetDeviceCaps(LOGPIXELSY);
    int unitsPerInch = 0;
    switch (nMapMode) {
    case MM_LOMETRIC:
        unitsPerInch = 254;
        break;
    case MM_HIMETRIC:
        unitsPerInch = 2540;
        break;
    case MM_LOENGLISH:
        unitsPerInch = 100;
        break;
    case MM_HIENGLISH:
        unitsPerInch = 1000;
        break;
    case MM_TWIPS:
        unitsPerInch = 1440;
        break;
    default:
        break;
    }
    if (unitsPerInch) {
        // fixed scales: y grows upwards
        m_szWinExt = CSize(unitsPerInch, unitsPerInch);
        m_szVpExt = CSize(dx, -dy);
    } else if (nMapMode == MM_TEXT) {
        m_szWinExt = CSize(1, 1);
        m_szVpExt = CSize(1, 1);
    }
    ApplyTransform();
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    const CPoint old = m_ptWinOrg;
    m_ptWinOrg = CPoint(x, y);
    ApplyTransform();
    return old;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = m_ptVpOrg;
    m_ptVpOrg = CPoint(x, y);
    ApplyTransform();
    return old;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    const CSize old = m_szWinExt;
    if (m_nMapMode == MM_ANISOTROPIC || m_nMapMode == MM_ISOTROPIC) {
        m_szWinExt = CSize(cx ? cx : 1, cy ? cy : 1);
        ApplyTransform();
    }
    return old;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    const CSize old = m_szVpExt;
    if (m_nMapMode == MM_ANISOTROPIC || m_nMapMode == MM_ISOTROPIC) {
        m_szVpExt = CSize(cx ? cx : 1, cy ? cy : 1);
        ApplyTransform();
    }
    return old;
}

namespace {
double Scale(int vp, int win) { return win ? static_cast<double>(vp) / win : 1.0; }
} // namespace

void CDC::LPtoDP(LPPOINT p, int n) const
{
    const bool bText = m_nMapMode == MM_TEXT;
    const double sx = bText ? 1 : Scale(m_szVpExt.cx, m_szWinExt.cx),
                 sy = bText ? 1 : Scale(m_szVpExt.cy, m_szWinExt.cy);
    for (int i = 0; p && i < n; ++i) {
        p[i].x = static_cast<LONG>(std::lround((p[i].x - m_ptWinOrg.x) * sx + m_ptVpOrg.x));
        p[i].y = static_cast<LONG>(std::lround((p[i].y - m_ptWinOrg.y) * sy + m_ptVpOrg.y));
    }
}

void CDC::LPtoDP(LPRECT r) const
{
    if (!r)
        return;
    LPtoDP(reinterpret_cast<LPPOINT>(r), 2);
    // a y-up mapping would turn the rectangle over: device rectangles come out normalised
    CRect n(r);
    n.NormalizeRect();
    *r = n;
}

void CDC::LPtoDP(SIZE* s) const
{
    if (!s || m_nMapMode == MM_TEXT)
        return;
    s->cx = static_cast<LONG>(std::lround(std::fabs(s->cx * Scale(m_szVpExt.cx, m_szWinExt.cx))));
    s->cy = static_cast<LONG>(std::lround(std::fabs(s->cy * Scale(m_szVpExt.cy, m_szWinExt.cy))));
}

void CDC::DPtoLP(LPPOINT p, int n) const
{
    const bool bText = m_nMapMode == MM_TEXT;
    const double sx = bText ? 1 : Scale(m_szVpExt.cx, m_szWinExt.cx),
                 sy = bText ? 1 : Scale(m_szVpExt.cy, m_szWinExt.cy);
    for (int i = 0; p && i < n; ++i) {
        p[i].x = static_cast<LONG>(std::lround((p[i].x - m_ptVpOrg.x) / (sx ? sx : 1) + m_ptWinOrg.x));
        p[i].y = static_cast<LONG>(std::lround((p[i].y - m_ptVpOrg.y) / (sy ? sy : 1) + m_ptWinOrg.y));
    }
}

void CDC::DPtoLP(LPRECT r) const
{
    if (r)
        DPtoLP(reinterpret_cast<LPPOINT>(r), 2);
}

void CDC::DPtoLP(SIZE* s) const
{
    if (!s || m_nMapMode == MM_TEXT)
        return;
    const double sx = Scale(m_szVpExt.cx, m_szWinExt.cx), sy = Scale(m_szVpExt.cy, m_szWinExt.cy);
    s->cx = static_cast<LONG>(std::lround(std::fabs(s->cx / (sx ? sx : 1))));
    s->cy = static_cast<LONG>(std::lround(std::fabs(s->cy / (sy ? sy : 1))));
}

void CDC::DeviceSize(int& w, int& h) const
{
    w = h = 0;
    if (m_pImage) {
        w = m_pImage->width();
        h = m_pImage->height();
    } else if (m_pDevice) {
        w = m_pDevice->width();
        h = m_pDevice->height();
    }
}

int CDC::GetDeviceCaps(int nIndex) const
{
    int w = 0, h = 0;
    DeviceSize(w, h);
    // screens and images are laid out at 96 dpi; printers report their own resolution
    const int dpiX = (m_pDevice && !m_pImage) ? m_pDevice->logicalDpiX() : 96;
    const int dpiY = (m_pDevice && !m_pImage) ? m_pDevice->logicalDpiY() : 96;
    switch (nIndex) {
    case LOGPIXELSX:
        return dpiX;
    case LOGPIXELSY:
        return dpiY;
    case HORZRES:
    case PHYSICALWIDTH:
        return w;
    case VERTRES:
    case PHYSICALHEIGHT:
        return h;
    case HORZSIZE:
        return static_cast<int>(std::lround(w * 25.4 / dpiX));
    case VERTSIZE:
        return static_cast<int>(std::lround(h * 25.4 / dpiY));
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    default:
        return 0;
    }
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd)
{
    if (!pWnd)
        return;
    QImage* img = pWnd->GetBackImage();
    // most paints only set pixels straight (fills, number text, marks): the painter is begun when a
    // drawing first needs it
    if (img && AttachImage(img, true)) {
        CRect rc;
        pWnd->GetClientRect(&rc);
        // only what needs painting is drawn: the rest of the image already shows the window
        // (a whole window is painted without a clip)
        if (pWnd->m_pPainting && !pWnd->m_pPainting->isEmpty() && !Covers(*pWnd->m_pPainting, img->rect())) {
            m_pSysClip = std::make_unique<QRegion>(*pWnd->m_pPainting);
            if (m_pPainter)
                m_pPainter->setClipRegion(*m_pSysClip, Qt::ReplaceClip);
            // the clip in device units is the part itself, until a clip is selected
            m_pVisible = std::make_unique<QRegion>(*m_pSysClip);
            const QRect b = m_pSysClip->boundingRect();
            rc &= CRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
        }
        m_ps.rcPaint = rc;
        m_ps.fErase = TRUE;
        pWnd->WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)), 0);
    }
}

CPaintDC::~CPaintDC() { ReleaseDevice(); }

CClientDC::CClientDC(CWnd* pWnd) : m_pWnd(pWnd), m_hWnd(pWnd ? pWnd->GetSafeHwnd() : 0)
{
    if (!pWnd)
        return;
    // a window painting straight into the screen's image is drawn on there; while the screen has
    // no image of it (not shown yet) there is nothing to draw on, and the DC serves for measuring
    if (pWnd->StraightMode()) {
        m_pScreen = std::make_unique<QImage>();
        if (!pWnd->ScreenView(*m_pScreen)) {
            *m_pScreen = QImage(1, 1, QImage::Format_RGB32);
            m_pScreen->fill(0);
            m_pScreen->setDotsPerMeterX(3780);
            m_pScreen->setDotsPerMeterY(3780);
        }
        AttachImage(m_pScreen.get());
        return;
    }
    AttachImage(pWnd->GetBackImage());
}

CClientDC::~CClientDC()
{
    ReleaseDevice();
    CWnd* p = CWnd::FromHandle(m_hWnd);
    if (p && p == m_pWnd && p->GetWidget()) {
        if (!p->m_pBlitOnly)
            p->m_pBlitOnly = std::make_unique<QRegion>();
        *p->m_pBlitOnly += p->GetWidget()->rect();
        p->GetWidget()->update();
    }
}
