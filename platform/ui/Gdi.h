// Drawing objects: pens, brushes, fonts and regions, selected into a CDC.
// Colours are COLORREF (0x00BBGGRR). Font face names of the program map to installed fonts,
// Chinese text falling back to the installed CJK font.
#pragma once
#include "platform/core/Geometry.h"
#include "platform/core/String.h"

#include <memory>

class QFont;
class QRegion;
class CDC;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

constexpr int LF_FACESIZE = 32;

#pragma pack(push, 1)
// the Windows font description as stored in files: face name in GBK bytes (UTF-8 is also accepted)
struct LOGFONT {
    LONG lfHeight; // < 0: character height; > 0: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
#pragma pack(pop)
static_assert(sizeof(LOGFONT) == 60, "LOGFONT is 60 bytes in files");
using LPLOGFONT = LOGFONT*;

constexpr UINT BS_HOLLOW = 1;

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

// stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// system colours
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
COLORREF GetSysColor(int nIndex);

class CGdiObject {
public:
    enum Kind { kNone, kPen, kBrush, kFont, kRgn };
    virtual ~CGdiObject() = default;
    Kind GetKind() const { return m_kind; }
    BOOL DeleteObject()
    {
        const BOOL was = m_bCreated;
        m_bCreated = false;
        return was;
    }
    static CGdiObject* GetStockObject(int nIndex);

protected:
    explicit CGdiObject(Kind k) : m_kind(k) {}
    Kind m_kind;
    bool m_bCreated = false;
};

class CPen : public CGdiObject {
public:
    CPen() : CGdiObject(kPen) {}
    CPen(int nPenStyle, int nWidth, COLORREF crColor) : CPen() { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_clr = 0;
};

class CBrush : public CGdiObject {
public:
    CBrush() : CGdiObject(kBrush) {}
    explicit CBrush(COLORREF crColor) : CBrush() { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateNullBrush();
    bool m_bNull = false;
    COLORREF m_clr = 0;
};

class QFontMetrics;
class CPlainText;

class CFont : public CGdiObject {
public:
    CFont();
    ~CFont() override;
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    // tenths of a point at the screen's 96 dpi (or the DC's resolution)
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) const;
    const QFont& GetQFont() const;
    // the font's metrics, made once: text drawing measures every cell with them
    const QFontMetrics& GetMetrics() const;
    // its line height, kept: asking the metrics looks the font engine up again
    int GetHeight() const;
    // number text laid out without shaping, made at first use; null when the font needs shaping
    const CPlainText* GetPlainText() const;
    LOGFONT m_lf{};

private:
    std::unique_ptr<QFont> m_pFont;
    mutable std::unique_ptr<QFontMetrics> m_pMetrics;
    mutable int m_nHeight = -1;
    mutable std::unique_ptr<CPlainText> m_pPlain;
    mutable bool m_bPlainTried = false;
};

// the installed family a face name of the program stands for (UTF-8 or GBK bytes)
CString MapFontFace(const char* lpszFace);
// builds the Qt font for a LOGFONT (height in logical units)
QFont MakeQFont(const LOGFONT& lf);

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

// a region in device units
class CRgn : public CGdiObject {
public:
    CRgn();
    ~CRgn() override;
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    void SetRectRgn(int x1, int y1, int x2, int y2);
    const QRegion& GetQRegion() const;

private:
    std::unique_ptr<QRegion> m_pRgn;
};
