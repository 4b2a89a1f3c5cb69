#include "platform/ui/DC.h"

#include "platform/ui/HalvesLine.h"
#include "platform/ui/PieceFill.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/SpanFill.h"
#include "platform/ui/Wnd.h"

#include <QFontMetrics>
#include <QGlyphRun>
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

// Whether a drawing's box (logical units) lies wholly inside one rectangle of a clip of many
// (device units, offset from logical ones by d): the painter then draws it unclipped, leaving the
// same pixels; its clip of many rectangles, as a push's changed cells make, costs more than the
// drawing.
bool InOnePiece(const QRegion* clip, QPoint d, const QRectF& box)
{
    if (!clip || clip->rectCount() < 2)
        return false;
    const QRect dev = box.toAlignedRect().translated(d);
    for (const QRect& piece : *clip)
        if (piece.contains(dev))
            return true;
    return false;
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

// the painter's pen for a pen of the program. A one-pixel pen is the painter's one-pixel line where
// device pixels are logical ones; on a denser device it is a line one logical pixel wide, drawn
// through the middle of the pixels with square ends (so that it covers whole logical pixels)
QPen QtPen(const CPen& p, bool bOnHalves)
{
    QPen pen(Qc(p.m_clr));
    const bool bThin = p.m_nWidth <= 1;
    pen.setWidth(bThin ? 1 : p.m_nWidth);
    pen.setCosmetic(bThin && !bOnHalves);
    const bool bDashed = p.m_nStyle != PS_SOLID && p.m_nStyle != PS_INSIDEFRAME;
    pen.setCapStyle(!bThin ? Qt::RoundCap : bOnHalves && !bDashed ? Qt::SquareCap : Qt::FlatCap);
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
} // namespace

struct CDC::State {
    CPen* pPen;
    CBrush* pBrush;
    CFont* pFont;
    COLORREF clrText, clrBk;
    int nBkMode, nRop2;
    CPoint ptCur;
    int nMapMode;
    CPoint ptVpOrg;
    CSize szWinExt, szVpExt;
};

CDC::CDC()
    : m_pPen(static_cast<CPen*>(CGdiObject::GetStockObject(BLACK_PEN))),
      m_pBrush(static_cast<CBrush*>(CGdiObject::GetStockObject(WHITE_BRUSH))),
      m_pFont(static_cast<CFont*>(CGdiObject::GetStockObject(SYSTEM_FONT)))
{}

// Glyph runs waiting to be drawn, one per colour, face and clipping in the order first drawn, with
// the ink of every text in them. A text whose ink lies inside one piece of the clip goes into an
// unclipped run: it sets the same pixels drawn without the clip, and a text that sticks out of its
// piece by a pixel leaves the others their fast way.
struct CDC::TextBatch {
    static constexpr int kMostTexts = 64; // bounds the test of a new text's ink against the others'
    struct Run {
        QRgb color;
        const CPlainText* plain;
        bool bClipped; // drawn within the painter's clip
        QList<quint32> glyphs;
        QList<QPointF> positions; // logical, absolute
    };
    std::vector<Run> runs;
    std::vector<QRectF> inks;
    QGlyphRun glyphRun;

    void Clear()
    {
        runs.clear();
        inks.clear();
    }
};

CDC::~CDC() { ReleaseDevice(); }

void CDC::BeginTextBatch()
{
    if (!m_pTextBatch)
        m_pTextBatch = std::make_unique<TextBatch>();
}

void CDC::EndTextBatch()
{
    FlushText();
    m_pTextBatch.reset();
}

void CDC::FlushText() const
{
    m_bTextWaits = false;
    if (!m_pTextBatch || m_pTextBatch->runs.empty())
        return;
    TextBatch& b = *m_pTextBatch;
    QPainter* p = m_pPainter.get();
    if (p) {
        // the inks of a batch never meet, so the unclipped runs may go first
        const bool bClipping = p->hasClipping();
        const QPen pen = p->pen();
        for (const bool bClipped : {false, true}) {
            if (bClipping)
                p->setClipping(bClipped);
            for (TextBatch::Run& r : b.runs) {
                if (r.bClipped != bClipped)
                    continue;
                p->setPen(QColor::fromRgb(r.color));
                b.glyphRun.setRawFont(r.plain->RawFont());
                b.glyphRun.setGlyphIndexes(r.glyphs);
                b.glyphRun.setPositions(r.positions);
                p->drawGlyphRun(QPointF(0, 0), b.glyphRun);
            }
        }
        b.glyphRun.setGlyphIndexes({});
        b.glyphRun.setPositions({});
        p->setPen(pen);
    }
    b.Clear();
}

void CDC::ReleaseDevice()
{
    FlushText();
    m_pTextBatch.reset();
    m_pSysClip.reset();
    m_pVisible.reset();
    if (m_pPainter && m_pPainter->isActive())
        m_pPainter->end();
    m_pPainter.reset();
    m_pImage = nullptr;
    m_pDevice = nullptr;
    m_states.clear();
}

void CDC::BeginOn(QPaintDevice* pDevice)
{
    ReleaseDevice();
    if (!pDevice)
        return;
    m_pPainter = std::make_unique<QPainter>();
    if (!m_pPainter->begin(pDevice)) {
        m_pPainter.reset();
        return;
    }
    m_pDevice = pDevice;
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setRenderHint(QPainter::TextAntialiasing, false);
    ApplyTransform();
    ApplyPen();
    ApplyBrush();
    ApplyFont();
    ApplyRop();
}

qreal CDC::Ratio() const { return m_pImage ? m_pImage->devicePixelRatio() : 1.0; }

bool CDC::ThinPenOnHalves() const { return Ratio() > 1.0; }

bool CDC::OutlinesIntoRows() const
{
    if (!m_pImage || !ThinPenOnHalves())
        return false;
    const QImage::Format f = m_pImage->format();
    const qreal ratio = m_pImage->devicePixelRatio();
    return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) &&
           ratio == std::round(ratio);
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
    // device = logical * scale + viewport origin
    return QTransform(sx, 0, 0, sy, m_ptVpOrg.x, m_ptVpOrg.y);
}

BOOL CDC::AttachImage(QImage* pImage)
{
    if (!pImage || pImage->isNull())
        return FALSE;
    BeginOn(pImage);
    m_pImage = Ready() ? pImage : nullptr;
    ApplyPen(); // a pen's shape follows the image's ratio
    ApplyRop();
    return Ready();
}

BOOL CDC::AttachDevice(QPaintDevice* pDevice)
{
    BeginOn(pDevice);
    return Ready();
}

void CDC::ApplyPen()
{
    if (!m_pPainter)
        return;
    if (!m_pPen || m_pPen->m_nStyle == PS_NULL) {
        m_pPainter->setPen(Qt::NoPen);
        return;
    }
    m_pPainter->setPen(QtPen(*m_pPen, ThinPenOnHalves()));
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
    FlushText();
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
    // a line from its top left corner, as DrawText lays one out there
    const CSize sz = GetTextExtent(s, n);
    CRect rc(x, y, x + sz.cx, y + sz.cy);
    DrawText(s, n, &rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_LEFT | DT_TOP);
    return TRUE;
}

bool CDC::DrawTextRun(LPCTSTR s, int nCount, const CRect& rc, UINT nFormat)
{
    // single lines on a transparent background, under a mapping that only shifts (the glyph run
    // is laid out at the font's own size); the painter is taken without drawing what waits, which
    // only this adds to
    QPainter* p = m_pPainter.get();
    if (!m_pFont || !s || (nFormat & (DT_CALCRECT | DT_WORDBREAK)) || !(nFormat & DT_SINGLELINE) ||
        m_nBkMode != TRANSPARENT || p->worldTransform().type() > QTransform::TxTranslate)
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
    const auto mode = p->compositionMode();
    const QRectF box(QRectOf(rc));
    if (m_pTextBatch && !bClip && mode == QPainter::CompositionMode_SourceOver) {
        TextBatch& b = *m_pTextBatch;
        const QRectF ink = plain->InkIn(box, flags, run);
        bool bMeets = static_cast<int>(b.inks.size()) >= TextBatch::kMostTexts;
        // inks are never empty: two meet where they overlap on both axes (compared in place, a
        // table asks this of every waiting text for each of its cells)
        const qreal inkL = ink.left(), inkT = ink.top(), inkR = ink.right(), inkB = ink.bottom();
        for (auto it = b.inks.rbegin(); !bMeets && it != b.inks.rend(); ++it)
            bMeets = it->left() < inkR && inkL < it->right() && it->top() < inkB && inkT < it->bottom();
        if (bMeets)
            FlushText();
        QPoint d;
        const QRegion* clip = DeviceClip(d);
        const bool bClipped = p->hasClipping() && !InOnePiece(clip, d, ink);
        const QRgb color = qRgb(GetRValue(m_clrText), GetGValue(m_clrText), GetBValue(m_clrText));
        auto r = std::find_if(b.runs.begin(), b.runs.end(), [&](const TextBatch::Run& x) {
            return x.color == color && x.plain == plain && x.bClipped == bClipped;
        });
        if (r == b.runs.end()) {
            b.runs.push_back({color, plain, bClipped, {}, {}});
            r = b.runs.end() - 1;
        }
        // the sums the painter makes of a run's position and its glyphs' offsets
        const QPointF pen = plain->PenAt(box, flags, run);
        r->glyphs.append(run.glyphs);
        for (const QPointF& at : run.positions)
            r->positions.push_back(pen + at);
        b.inks.push_back(ink);
        m_bTextWaits = true;
        return true;
    }
    FlushText();
    if (mode != QPainter::CompositionMode_SourceOver)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (bClip) {
        p->save();
        p->setClipRect(QRectOf(rc), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    QPoint d;
    const bool bWhole = !bClip && InOnePiece(DeviceClip(d), d, plain->InkIn(box, flags, run));
    if (bWhole)
        p->setClipping(false);
    const QPen pen = p->pen();
    p->setPen(Qc(m_clrText));
    plain->Draw(p, box, flags, run);
    p->setPen(pen);
    if (bWhole)
        p->setClipping(true);
    if (bClip)
        p->restore();
    if (mode != QPainter::CompositionMode_SourceOver)
        p->setCompositionMode(mode);
    return true;
}

int CDC::DrawText(LPCTSTR s, int nCount, LPRECT lpRect, UINT nFormat)
{
    if (!lpRect)
        return 0;
    if (m_pPainter && DrawTextRun(s, nCount, CRect(lpRect), nFormat))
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
    if (Ready()) {
        const POINT pts[2] = {{m_ptCur.x, m_ptCur.y}, {x, y}};
        StrokeLine(pts, 2);
    }
    m_ptCur = CPoint(x, y);
    return Ready();
}

namespace {
// a line one logical pixel wide through the middle of the pixels, from the first point's pixel up
// to the last one's, left out: the square end reaches back half a pixel, so the last point moves
// back by a step along the line's main axis
QLineF OnHalves(const POINT& a, const POINT& b, bool bLast)
{
    QPointF to(b.x + 0.5, b.y + 0.5);
    if (bLast) {
        const int dx = b.x - a.x, dy = b.y - a.y;
        const double steps = std::max(std::abs(dx), std::abs(dy));
        if (steps > 0)
            to -= QPointF(dx / steps, dy / steps);
    }
    return QLineF(QPointF(a.x + 0.5, a.y + 0.5), to);
}
} // namespace

void CDC::StrokeLine(const POINT* pts, int n)
{
    QPainter* p = Painter();
    if (p->pen().style() == Qt::NoPen)
        return;
    // segment by segment under a raster operation, so that no joint pixel is drawn twice (XOR
    // pens stay exact)
    const bool bApart = p->compositionMode() != QPainter::CompositionMode_SourceOver;
    const bool bHalves = ThinPenOnHalves() && p->pen().capStyle() == Qt::SquareCap;
    QVarLengthArray<QPointF, 64> line;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y)
            continue;
        if (!bHalves) {
            if (bApart && !line.isEmpty())
                p->drawLine(line.back(), QPointF(pts[i].x, pts[i].y)); // flat cap: the end point is not drawn
            line.append(QPointF(pts[i].x, pts[i].y));
            continue;
        }
        if (line.isEmpty()) {
            line.append(QPointF(pts[i].x + 0.5, pts[i].y + 0.5));
            continue;
        }
        int k = i - 1; // the point before, skipping repeats
        while (k > 0 && pts[k].x == pts[i].x && pts[k].y == pts[i].y)
            --k;
        if (bApart) {
            // a line one pixel long is its first pixel: a square end on no length draws nothing
            const QLineF l = OnHalves(pts[k], pts[i], true);
            if (l.p1() == l.p2())
                p->drawPoint(l.p1());
            else
                p->drawLine(l);
            line.append(QPointF(pts[i].x + 0.5, pts[i].y + 0.5));
            continue;
        }
        bool bLast = true;
        for (int j = i + 1; j < n && bLast; ++j)
            bLast = pts[j].x == pts[i].x && pts[j].y == pts[i].y;
        line.append(bLast ? OnHalves(pts[k], pts[i], true).p2() : QPointF(pts[i].x + 0.5, pts[i].y + 0.5));
    }
    if (bApart || line.size() < 2)
        return;
    if (line.size() == 2 && line[0] == line[1])
        p->drawPoint(line[0]); // one pixel long, on halves
    else if (!bHalves || !StrokeHalvesLine(*p, line.data(), static_cast<int>(line.size())))
        p->drawPolyline(line.data(), static_cast<int>(line.size()));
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
        const qreal h = ThinPenOnHalves() ? 0.5 : 0;
        Painter()->drawRect(QRectF(rc.left + h, rc.top + h, rc.Width() - 1, rc.Height() - 1));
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
    const qreal h = ThinPenOnHalves() ? 0.5 : 0;
    Painter()->drawEllipse(QRectF(rc.left + h, rc.top + h, rc.Width() - 1, rc.Height() - 1));
    return TRUE;
}

BOOL CDC::SolidPolygon(const POINT* pts, int n, COLORREF clr)
{
    if (!m_pPainter || !pts || n < 2)
        return FALSE;
    // a mark apart from every waiting text's ink (its points' box, grown by the pen's pixel) is
    // drawn without drawing the texts first, as a fill is
    int l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (int i = 1; i < n; ++i) {
        l = std::min(l, static_cast<int>(pts[i].x)), r = std::max(r, static_cast<int>(pts[i].x));
        t = std::min(t, static_cast<int>(pts[i].y)), b = std::max(b, static_cast<int>(pts[i].y));
    }
    const bool bApart = ApartFromWaitingText(QRectF(QPointF(l - 1, t - 1), QPointF(r + 2, b + 2)));
    if (!bApart)
        FlushText();
    CBrush brush(clr);
    CPen pen(PS_SOLID, 1, clr);
    CBrush* ob = SelectObject(&brush);
    CPen* op = SelectObject(&pen);
    PaintPolygon(pts, n, m_pPainter.get());
    SelectObject(ob);
    SelectObject(op);
    return TRUE;
}

BOOL CDC::Polygon(const POINT* pts, int n)
{
    if (!Ready() || !pts || n < 2)
        return FALSE;
    PaintPolygon(pts, n);
    return TRUE;
}

void CDC::PaintPolygon(const POINT* pts, int n, QPainter* p)
{
    // through the middle of the pixels where a one-pixel pen is drawn there, so that the outline
    // covers the pixels the fill's edges meet
    const qreal h = ThinPenOnHalves() ? 0.5 : 0;
    QVarLengthArray<QPointF, 16> poly;
    for (int i = 0; i < n; ++i)
        poly.append(QPointF(pts[i].x + h, pts[i].y + h));
    (p ? p : Painter())->drawPolygon(poly.data(), n, Qt::OddEvenFill);
}

BOOL CDC::Polyline(const POINT* pts, int n)
{
    if (!Ready() || !pts || n < 2)
        return FALSE;
    StrokeLine(pts, n);
    return TRUE;
}

bool CDC::ApartFromWaitingText(const QRectF& rcLogical) const
{
    if (!m_bTextWaits || !m_pTextBatch)
        return false;
    for (const QRectF& ink : m_pTextBatch->inks)
        if (ink.intersects(rcLogical))
            return false;
    return true;
}

void CDC::FillDeviceRect(const CRect& rc, COLORREF clr)
{
    CRect r(rc);
    r.NormalizeRect();
    // a fill that meets no waiting text's ink sets the same pixels before the texts as after them:
    // the texts keep waiting, so that a table's cell backgrounds and marks do not break its batch
    QPainter* p = ApartFromWaitingText(QRectF(QRectOf(r))) ? m_pPainter.get() : Painter();
    if (!p)
        return;
    const auto mode = p->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPoint d;
    const QRegion* clip = DeviceClip(d);
    if (!SpanFillRect(*p, clip, QRectOf(r), Qc(clr)) && (!clip || !FillClipPieces(*p, *clip, d, QRectOf(r), Qc(clr))))
        p->fillRect(QRectOf(r), Qc(clr));
    if (mode != QPainter::CompositionMode_SourceOver)
        p->setCompositionMode(mode);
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
    if (!lpRect || !Ready())
        return;
    CRect rc(lpRect);
    rc.NormalizeRect();
    // white under XOR turns every colour over; off images there is nothing to turn over
    if (!m_pImage)
        return;
    const auto old = Painter()->compositionMode();
    Painter()->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Painter()->fillRect(QRectOf(rc), QColor(Qt::white));
    Painter()->setCompositionMode(old);
}

QRect CDC::DevicePixels(int x, int y) const
{
    POINT p{x, y};
    LPtoDP(&p);
    const qreal r = Ratio();
    const int x0 = static_cast<int>(std::floor(p.x * r)), y0 = static_cast<int>(std::floor(p.y * r));
    return QRect(QPoint(x0, y0), QPoint(static_cast<int>(std::ceil((p.x + 1) * r)) - 1,
                                        static_cast<int>(std::ceil((p.y + 1) * r)) - 1)) &
           m_pImage->rect();
}

void CDC::DrawFocusRect(LPCRECT lpRect)
{
    if (!lpRect || !m_pImage || !Ready())
        return;
    CRect r(lpRect);
    LPtoDP(&r);
    r.NormalizeRect();
    int w = 0, h = 0;
    DeviceSize(w, h);
    r &= CRect(0, 0, w, h);
    if (r.IsRectEmpty())
        return;
    // inside the clip only: a paint of part of a window must leave the rest of its frame alone
    QRegion clip;
    if (Painter()->hasClipping()) {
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
    // every other pixel of the border inverted (with all the device pixels it covers): a second
    // call puts it back
    const qreal ratio = Ratio();
    auto flip = [&](int x, int y) {
        if (((x + y) & 1) != 0 || (!clip.isEmpty() && !clip.contains(QPoint(x, y))))
            return;
        const QRect px = QRect(QPoint(static_cast<int>(std::floor(x * ratio)), static_cast<int>(std::floor(y * ratio))),
                               QPoint(static_cast<int>(std::ceil((x + 1) * ratio)) - 1,
                                      static_cast<int>(std::ceil((y + 1) * ratio)) - 1)) &
                         m_pImage->rect();
        for (int py = px.top(); py <= px.bottom(); ++py) {
            QRgb* line = reinterpret_cast<QRgb*>(m_pImage->scanLine(py));
            for (int pxx = px.left(); pxx <= px.right(); ++pxx)
                line[pxx] ^= 0x00FFFFFF;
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
    if (m_pImage) {
        // the device pixels of the logical one, under the line raster operation
        const QRect px = DevicePixels(x, y);
        if (px.isEmpty())
            return CLR_INVALID;
        const QRgb v = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        QRgb set = v;
        for (int py = px.top(); py <= px.bottom(); ++py) {
            QRgb* line = reinterpret_cast<QRgb*>(m_pImage->scanLine(py));
            for (int pxx = px.left(); pxx <= px.right(); ++pxx) {
                set = v;
                if (m_nRop2 == R2_XORPEN)
                    set = (line[pxx] ^ v) | 0xFF000000u;
                else if (m_nRop2 == R2_NOTXORPEN)
                    set = (~(line[pxx] ^ v)) | 0xFF000000u;
                line[pxx] = set;
            }
        }
        return Cr(set);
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
    const QRect px = DevicePixels(x, y);
    if (px.isEmpty())
        return CLR_INVALID;
    return Cr(m_pImage->pixel(px.topLeft()));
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
    if (!m_pPainter || !m_pPainter->hasClipping())
        return nullptr;
    const QTransform t = m_pPainter->worldTransform();
    if (t.type() > QTransform::TxTranslate)
        return nullptr;
    d = QPoint(static_cast<int>(std::lround(t.dx())), static_cast<int>(std::lround(t.dy())));
    // tables ask for every cell: the clip is taken from the painter once
    if (!m_pVisible)
        m_pVisible = std::make_unique<QRegion>(m_pPainter->clipRegion().translated(d));
    return m_pVisible.get();
}

BOOL CDC::RectVisible(LPCRECT lpRect) const
{
    if (!lpRect || !m_pPainter)
        return FALSE;
    CRect rc(lpRect);
    rc.NormalizeRect();
    if (rc.IsRectEmpty())
        return FALSE;
    if (!m_pPainter->hasClipping())
        return TRUE;
    QPoint d;
    if (const QRegion* pieces = DeviceClip(d))
        return pieces->intersects(QRectOf(rc).translated(d));
    return m_pPainter->clipRegion().intersects(QRectOf(rc));
}

int CDC::ClipPieces(std::vector<CRect>& pieces) const
{
    pieces.clear();
    if (!m_pPainter)
        return -1;
    if (!m_pPainter->hasClipping())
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
    if (Ready() && Painter()->hasClipping()) {
        const QRect b = Painter()->clipBoundingRect().toAlignedRect();
        CRect c(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
        all &= c;
    }
    *lpRect = all;
    return all.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

std::vector<CRect> CDC::GetClipRects() const
{
    CRect box;
    GetClipBox(&box);
    std::vector<CRect> out;
    if (!Ready() || !Painter()->hasClipping() || Painter()->clipRegion().rectCount() <= 1) {
        if (!box.IsRectEmpty())
            out.push_back(box);
        return out;
    }
    for (const QRect& r : Painter()->clipRegion()) {
        CRect c(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        c &= box;
        if (!c.IsRectEmpty())
            out.push_back(c);
    }
    return out;
}

int CDC::SaveDC()
{
    m_states.push_back(State{m_pPen, m_pBrush, m_pFont, m_clrText, m_clrBk, m_nBkMode, m_nRop2, m_ptCur, m_nMapMode,
                             m_ptVpOrg, m_szWinExt, m_szVpExt});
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
    FlushText();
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
        m_ptCur = s.ptCur;
        m_nMapMode = s.nMapMode;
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
        p[i].x = static_cast<LONG>(std::lround(p[i].x * sx + m_ptVpOrg.x));
        p[i].y = static_cast<LONG>(std::lround(p[i].y * sy + m_ptVpOrg.y));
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
        p[i].x = static_cast<LONG>(std::lround((p[i].x - m_ptVpOrg.x) / (sx ? sx : 1)));
        p[i].y = static_cast<LONG>(std::lround((p[i].y - m_ptVpOrg.y) / (sy ? sy : 1)));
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
        // in logical pixels: the image has the ratio's times as many
        const QSizeF logical = m_pImage->deviceIndependentSize();
        w = static_cast<int>(std::lround(logical.width()));
        h = static_cast<int>(std::lround(logical.height()));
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
    default:
        return 0;
    }
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd)
{
    if (!pWnd)
        return;
    QImage* img = pWnd->GetBackImage();
    if (img && AttachImage(img)) {
        CRect rc;
        pWnd->GetClientRect(&rc);
        // only what needs painting is drawn: the rest of the image already shows the window
        // (a whole window is painted without a clip)
        if (pWnd->m_pPainting && !pWnd->m_pPainting->isEmpty() &&
            !Covers(*pWnd->m_pPainting, QRect(0, 0, rc.Width(), rc.Height()))) {
            m_pSysClip = std::make_unique<QRegion>(*pWnd->m_pPainting);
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
    // Nothing draws on the screen's image outside Qt's paint event: a window that paints straight
    // there takes an image of its own while it is shown (the next paint event shows what is drawn,
    // and a whole repaint lets the image go); while it is not shown the DC serves for measuring
    QWidget* w = pWnd->GetWidget();
    if (pWnd->StraightMode() && (!w || !w->isVisible())) {
        m_pScreen = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        m_pScreen->fill(0);
        m_pScreen->setDotsPerMeterX(3780);
        m_pScreen->setDotsPerMeterY(3780);
        AttachImage(m_pScreen.get());
        return;
    }
    if (AttachImage(pWnd->GetBackImage())) {
        m_bCounted = true;
        ++pWnd->m_nClientDCs;
    }
}

CClientDC::~CClientDC()
{
    ReleaseDevice();
    CWnd* p = CWnd::FromHandle(m_hWnd);
    if (p && p == m_pWnd && m_bCounted)
        --p->m_nClientDCs;
    if (p && p == m_pWnd && p->GetWidget() && !m_pScreen) {
        if (!p->m_pBlitOnly)
            p->m_pBlitOnly = std::make_unique<QRegion>();
        *p->m_pBlitOnly += p->GetWidget()->rect();
        p->GetWidget()->update();
    }
}
