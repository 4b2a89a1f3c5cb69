/*
 * Backs the drawing objects with Qt: pens and brushes only record style and colour, fonts turn a
 * LOGFONT into a QFont through MapFontFace and MakeQFont, and regions wrap a QRegion. MapFontFace
 * resolves a program face name to an installed family through a cached family lookup, and
 * MakeQFont sizes and weights the font from the LOGFONT. CFont keeps the built QFont and makes its
 * metrics, line height and plain-text layout on first use; CreateFontIndirect clears those so they
 * follow the current LOGFONT. Stock objects and system colours are fixed values.
 */
#include "platform/ui/Gdi.h"

#include "platform/core/Codec.h"
#include "platform/ui/DC.h"
#include "platform/ui/PlainText.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegion>

#include <cmath>
#include <cstring>
#include <map>

namespace {
const char* const kCjkFallback = "WenQuanYi Micro Hei";

bool HasFamily(const QString& f)
{
    // Remembers each queried name's answer, so the installed family list is read once per distinct
    // name; the match ignores case.
    static std::map<QString, bool> cache;
    auto it = cache.find(f);
    if (it != cache.end())
        return it->second;
    const bool has = QFontDatabase::families().contains(f, Qt::CaseInsensitive);
    cache[f] = has;
    return has;
}
} // namespace

COLORREF GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    // Any index not listed answers black.
    default:
        return RGB(0, 0, 0);
    }
}

CGdiObject* CGdiObject::GetStockObject(int nIndex)
{
    // Function statics: each stock index hands every caller the same object, living for the rest
    // of the program.
    static CBrush white(RGB(255, 255, 255)), ltgray(RGB(192, 192, 192)), gray(RGB(128, 128, 128)),
        dkgray(RGB(64, 64, 64)), black(RGB(0, 0, 0));
    static CBrush hollow;
    static CPen whitePen(PS_SOLID, 1, RGB(255, 255, 255)), blackPen(PS_SOLID, 1, 0), nullPen(PS_NULL, 0, 0);
    static CFont sysFont, fixedFont;
    static bool init = false;
    // The null brush and the two fonts need a creating call, done once on the first request; both
    // fonts are 12 pixels high and normal weight.
    if (!init) {
        init = true;
        hollow.CreateNullBrush();
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "宋体");
        sysFont.CreateFontIndirect(&lf);
        std::strcpy(lf.lfFaceName, "Courier New");
        fixedFont.CreateFontIndirect(&lf);
    }
    switch (nIndex) {
    case WHITE_BRUSH:
        return &white;
    case LTGRAY_BRUSH:
        return &ltgray;
    case GRAY_BRUSH:
        return &gray;
    case DKGRAY_BRUSH:
        return &dkgray;
    case BLACK_BRUSH:
        return &black;
    case NULL_BRUSH:
        return &hollow;
    case WHITE_PEN:
        return &whitePen;
    case BLACK_PEN:
        return &blackPen;
    case NULL_PEN:
        return &nullPen;
    case ANSI_FIXED_FONT:
        return &fixedFont;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        return &sysFont;
    default:
        // Unknown indexes give null.
        return nullptr;
    }
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // Creating cannot fail: the pen only records its settings.
    m_nStyle = nPenStyle;
    m_nWidth = nWidth < 0 ? 0 : nWidth;
    m_clr = crColor;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    m_clr = crColor;
    m_bNull = false;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateNullBrush()
{
    m_bNull = true;
    m_bCreated = true;
    return TRUE;
}

CString MapFontFace(const char* lpszFace)
{
    std::string face = lpszFace ? lpszFace : "";
    // Bytes that are not valid UTF-8 are taken as GBK and converted, so both encodings in LOGFONT
    // records reach the same name.
    if (!IsValidUtf8(face))
        face = GbkToUtf8(face);
    static const std::map<std::string, std::string> cjk = {
        {"宋体", ""},    {"新宋体", ""},      {"黑体", ""},  {"楷体", ""},  {"楷体_GB2312", ""}, {"楷体_GB321", ""},
        {"仿宋", ""},    {"仿宋_GB2312", ""}, {"隶书", ""},  {"幼圆", ""},  {"微软雅黑", ""},    {"SimSun", ""},
        {"NSimSun", ""}, {"SimHei", ""},      {"KaiTi", ""}, {"GB321", ""}, {"FangSong", ""}};
    static const std::map<std::string, std::string> latin = {{"Arial", "DejaVu Sans"},
                                                             {"Tahoma", "DejaVu Sans"},
                                                             {"Verdana", "DejaVu Sans"},
                                                             {"MS Sans Serif", "DejaVu Sans"},
                                                             {"System", "DejaVu Sans"},
                                                             {"Times New Roman", "DejaVu Serif"},
                                                             {"Courier New", "DejaVu Sans Mono"},
                                                             {"Courier", "DejaVu Sans Mono"},
                                                             {"Fixedsys", "DejaVu Sans Mono"},
                                                             {"Terminal", "DejaVu Sans Mono"}};
    // Order of choice: an installed face is used as is; an empty name or one of the listed CJK
    // names goes to the fallback family; a listed Latin name goes to its substitute when that is
    // installed; anything else also goes to the fallback.
    if (!face.empty() && HasFamily(QString::fromStdString(face)))
        return CString(face);
    if (cjk.count(face) || face.empty())
        return CString(kCjkFallback);
    auto it = latin.find(face);
    if (it != latin.end() && HasFamily(QString::fromStdString(it->second)))
        return CString(it->second);
    return CString(kCjkFallback);
}

QFont MakeQFont(const LOGFONT& lf)
{
    const std::string faceBytes(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    const CString family = MapFontFace(faceBytes.c_str());
    QFont f;
    // The fallback family is listed second so characters the first family lacks are drawn from it.
    f.setFamilies({QString::fromUtf8(family.c_str()), QString::fromLatin1(kCjkFallback)});
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    int px = 12;
    // Negative is the character height in pixels (-12 gives 12), zero keeps 12, positive is a cell
    // height scaled below.
    if (lf.lfHeight < 0) {
        px = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // a cell height includes the internal leading: scale by the family's em/cell ratio
        QFont probe(f);
        probe.setPixelSize(100);
        const int cell = QFontMetrics(probe).height();
        // Example: lfHeight 16 with a probe cell of 117 pixels at size 100 gives round(1600/117) =
        // 14 pixels.
        px = std::max(1, static_cast<int>(std::lround(lf.lfHeight * 100.0 / std::max(1, cell))));
    }
    f.setPixelSize(std::max(1, px));
    // Weight bands: 700 and up bold, 600 up demi-bold, 500 up medium, 1 to 300 light; 0 and 301 to
    // 499 stay normal, so 350 is normal and 100 is light.
    f.setWeight(lf.lfWeight >= FW_BOLD                       ? QFont::Bold
                : lf.lfWeight >= FW_SEMIBOLD                 ? QFont::DemiBold
                : lf.lfWeight >= FW_MEDIUM                   ? QFont::Medium
                : lf.lfWeight > 0 && lf.lfWeight <= FW_LIGHT ? QFont::Light
                                                             : QFont::Normal);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

CFont::CFont() : CGdiObject(kFont) {}
CFont::~CFont() = default;

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    if (!lpLogFont)
        return FALSE;
    m_lf = *lpLogFont;
    m_pFont = std::make_unique<QFont>(MakeQFont(m_lf));
    // The metrics, height and plain-text layout were derived from the previous font, so each is
    // dropped to be rebuilt from this one on next use.
    m_pMetrics.reset();
    m_nHeight = -1;
    m_pPlain.reset();
    m_bPlainTried = false;
    m_bCreated = true;
    return TRUE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    LOGFONT lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    lf.lfStrikeOut = cStrikeOut;
    lf.lfCharSet = nCharSet;
    lf.lfOutPrecision = nOutPrecision;
    lf.lfClipPrecision = nClipPrecision;
    lf.lfQuality = nQuality;
    lf.lfPitchAndFamily = nPitchAndFamily;
    // Without a face name the field stays empty, which MapFontFace sends to the fallback family.
    if (lpszFacename) {
        // a name that does not fit is cut at a character boundary
        std::strncpy(lf.lfFaceName, lpszFacename, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC)
{
    const int dpi = pDC ? pDC->GetDeviceCaps(LOGPIXELSY) : 96;
    LOGFONT lf{};
    // Tenths of a point to pixels: 120 at 96 dpi gives 12*96/72 = 16, stored as lfHeight -16.
    lf.lfHeight = -static_cast<LONG>(std::lround(nPointSize / 10.0 * dpi / 72.0));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName) {
        std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* pLogFont) const
{
    // Reports 0 for a null target or a font never created; otherwise copies the record and returns
    // its 60-byte size.
    if (!pLogFont || !m_bCreated)
        return 0;
    *pLogFont = m_lf;
    return sizeof(LOGFONT);
}

const QFont& CFont::GetQFont() const
{
    // A font never created draws with this one: an empty face at 12 pixels, built once.
    static const QFont fallback = [] {
        LOGFONT lf{};
        lf.lfHeight = -12;
        return MakeQFont(lf);
    }();
    return m_pFont ? *m_pFont : fallback;
}

const QFontMetrics& CFont::GetMetrics() const
{
    if (!m_pMetrics)
        m_pMetrics = std::make_unique<QFontMetrics>(GetQFont());
    return *m_pMetrics;
}

int CFont::GetHeight() const
{
    // -1 marks the height as not yet measured; it is filled from the cached metrics on first call.
    if (m_nHeight < 0)
        m_nHeight = GetMetrics().height();
    return m_nHeight;
}

const CPlainText* CFont::GetPlainText() const
{
    // Built only once: a layout that is not ready is dropped, and the function keeps answering
    // null until CreateFontIndirect resets the flag.
    if (!m_bPlainTried) {
        m_bPlainTried = true;
        auto p = std::make_unique<CPlainText>(GetQFont());
        if (p->IsReady())
            m_pPlain = std::move(p);
    }
    return m_pPlain.get();
}

CRgn::CRgn() : CGdiObject(kRgn), m_pRgn(std::make_unique<QRegion>()) {}
CRgn::~CRgn() = default;

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    SetRectRgn(x1, y1, x2, y2);
    m_bCreated = true;
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : FALSE; }

void CRgn::SetRectRgn(int x1, int y1, int x2, int y2)
{
    CRect rc(x1, y1, x2, y2);
    // Corners in either order make the same rectangle: (10,10,0,0) becomes a 10 by 10 region at
    // the origin.
    rc.NormalizeRect();
    *m_pRgn = QRegion(rc.left, rc.top, rc.Width(), rc.Height());
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    if (!a)
        return RGN_ERROR;
    // Both sources are copied before m_pRgn is written, so either may be this region itself; a
    // null second region acts as empty.
    const QRegion ra = *a->m_pRgn;
    const QRegion rb = b ? *b->m_pRgn : QRegion();
    switch (mode) {
    case RGN_AND:
        *m_pRgn = ra & rb;
        break;
    case RGN_OR:
        *m_pRgn = ra | rb;
        break;
    case RGN_XOR:
        *m_pRgn = ra ^ rb;
        break;
    case RGN_DIFF:
        *m_pRgn = ra - rb;
        break;
    case RGN_COPY:
        *m_pRgn = ra;
        break;
    // An unknown mode returns RGN_ERROR with this region and its created flag untouched.
    default:
        return RGN_ERROR;
    }
    m_bCreated = true;
    // The result is classed as empty, a single rectangle, or several rectangles.
    return m_pRgn->isEmpty() ? NULLREGION : (m_pRgn->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

const QRegion& CRgn::GetQRegion() const { return *m_pRgn; }
