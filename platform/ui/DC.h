// CDC: drawing over QPainter on an image (window images, at the screen's device pixel ratio) or any
// paint device (printers). Raster operations (XOR pens, inverted rectangles, pixels) work on images.
#pragma once
#include "platform/ui/Gdi.h"
#include "platform/core/Geometry.h"
#include "platform/core/String.h"

#include <QTransform>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QImage;
class QPoint;
class QRect;
class QRegion;
class CWnd;

// DrawText flags
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// background modes
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// line raster operations
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;

// map modes
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// device capabilities
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr int ERROR_REGION = 0;

constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = 0x000F;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_ADJUST = 0x2000;

struct PAINTSTRUCT {
    BOOL fErase;
    RECT rcPaint;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // draws on an image the caller keeps alive (window images, tests), at the image's device pixel
    // ratio: coordinates stay logical, the image has ratio times their pixels
    BOOL AttachImage(QImage* pImage);
    // draws on another paint device (printer, PDF writer); dpi for the device capabilities
    BOOL AttachDevice(QPaintDevice* pDevice);
    void ReleaseDevice();
    // Single-line texts drawn as glyph runs from here on wait and are drawn together, one run per
    // colour, before anything else is drawn and at EndTextBatch: a paint of many cells makes a few
    // text calls of the painter. Texts whose ink meets a waiting text's ink draw what waits first, so
    // every pixel is set in the order the texts came.
    void BeginTextBatch();
    void EndTextBatch();
    BOOL IsPrinting() const { return m_bPrinting; }
    void SetPrinting(BOOL b) { m_bPrinting = b; }

    // selection: each returns the object selected before
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    int SelectObject(CRgn* pRgn) { return SelectClipRgn(pRgn); }
    CGdiObject* SelectStockObject(int nIndex);
    CPen* GetCurrentPen() const { return m_pPen; }
    CBrush* GetCurrentBrush() const { return m_pBrush; }

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_clrText; }
    COLORREF SetBkColor(COLORREF c);
    int SetBkMode(int nMode);
    int SetROP2(int nDrawMode);
    int GetROP2() const { return m_nRop2; }

    // text: one line at a point, or laid out in a rectangle; both drawn by the painter, a single
    // line from its shaped glyph run kept by the font
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount = -1);
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str.c_str(), str.GetLength()); }
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
    {
        return DrawText(str.c_str(), str.GetLength(), lpRect, nFormat);
    }
    CSize GetTextExtent(LPCTSTR lpszString, int nCount = -1) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str.c_str(), str.GetLength()); }
    BOOL GetTextMetrics(TEXTMETRIC* pMetrics) const;

    // lines and shapes (right and bottom edges excluded, as with Windows); a one-pixel pen covers
    // one logical pixel at any device pixel ratio
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL Polygon(const POINT* lpPoints, int nCount);
    // a polygon outlined and filled in one colour, as with a one-pixel solid pen and a solid brush
    // of that colour selected; the selected pen and brush stay
    BOOL SolidPolygon(const POINT* lpPoints, int nCount, COLORREF clr);
    BOOL Polyline(const POINT* lpPoints, int nCount);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void InvertRect(LPCRECT lpRect);
    // dotted XOR frame: drawing it twice removes it
    void DrawFocusRect(LPCRECT lpRect);
    // 3-D edges (EDGE_RAISED, EDGE_SUNKEN, ...) on the sides BF_RECT names; BF_ADJUST shrinks the rectangle
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

    // clipping (regions in device units, rectangles in logical units)
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int SelectClipRgn(CRgn* pRgn);
    int GetClipBox(LPRECT lpRect) const;
    // the rectangles of the clip region (logical units), or the clip box when it is a rectangle: a
    // window that repaints a few scattered parts draws each one alone
    std::vector<CRect> GetClipRects() const;
    // whether any part of a rectangle (logical units) lies inside the clip region
    BOOL RectVisible(LPCRECT lpRect) const;
    // for many RectVisible questions: 0 when the clip leaves everything visible, 1 with the clip's
    // pieces (logical units; none: nothing is visible), -1 when RectVisible must be asked
    int ClipPieces(std::vector<CRect>& pieces) const;

    // state
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);

    // coordinates (device units are a window's pixels at ratio 1)
    int SetMapMode(int nMapMode);
    int GetMapMode() const { return m_nMapMode; }
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_ptVpOrg; }
    CSize SetWindowExt(int cx, int cy);
    CSize SetViewportExt(int cx, int cy);
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;
    void LPtoDP(SIZE* lpSize) const;
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPRECT lpRect) const;
    void DPtoLP(SIZE* lpSize) const;

    int GetDeviceCaps(int nIndex) const;
    // where a one-pixel pen draws through the middle of the pixels (device pixel ratios above 1): a
    // line then leaves out its last point; elsewhere a vertical line leaves out its bottom row, whichever
    // way it runs
    bool ThinPenOnHalves() const;
    // where a one-pixel pen's outline may be written straight into the image's rows (a 32-bit image at
    // a whole device pixel ratio above 1): its cost follows the rows the outline crosses, not its extent
    bool OutlinesIntoRows() const;

protected:
    struct State;
    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();
    void ApplyRop();
    void ApplyTransform();
    void BeginOn(QPaintDevice* pDevice);
    // both draw the texts that wait first: whatever comes next is drawn over them
    bool Ready() const
    {
        if (m_bTextWaits)
            FlushText();
        return m_pPainter != nullptr;
    }
    QPainter* Painter() const
    {
        if (m_bTextWaits)
            FlushText();
        return m_pPainter.get();
    }
    void FlushText() const;
    QTransform OwnMapping() const; // from the mapping mode, origin and extents
    // the device's pixels per logical pixel of the screen (1 on printers, whose dpi says it)
    qreal Ratio() const;
    void DeviceSize(int& w, int& h) const;
    void FillDeviceRect(const CRect& rcLogical, COLORREF clr);
    // a single line of text drawn from the glyph run its font keeps; false leaves it to the
    // painter's own layout
    bool DrawTextRun(LPCTSTR s, int nCount, const CRect& rc, UINT nFormat);
    // the clip in device units and the logical-to-device offset; null unless clipped and unscaled
    const QRegion* DeviceClip(QPoint& offset) const;
    // an open line through the points with the selected pen, the last point left out
    void StrokeLine(const POINT* pts, int n);
    // the painter's polygon with the selected pen and brush (on p, which leaves waiting texts
    // waiting, when given)
    void PaintPolygon(const POINT* pts, int n, QPainter* p = nullptr);
    // whether texts wait and the rectangle (logical units) meets none of their ink: what is drawn
    // there may be drawn before them
    bool ApartFromWaitingText(const QRectF& rcLogical) const;
    // the device pixels of a logical one, for raster operations done by hand
    QRect DevicePixels(int x, int y) const;

    std::unique_ptr<QPainter> m_pPainter;
    struct TextBatch;
    std::unique_ptr<TextBatch> m_pTextBatch; // between BeginTextBatch and EndTextBatch
    mutable bool m_bTextWaits = false;       // texts of the batch are not drawn yet
    QImage* m_pImage = nullptr;              // when drawing on an image
    QPaintDevice* m_pDevice = nullptr;       // the device painted on
    BOOL m_bPrinting = FALSE;
    CPen* m_pPen;
    CBrush* m_pBrush;
    CFont* m_pFont;
    COLORREF m_clrText = 0;
    COLORREF m_clrBk = 0x00FFFFFF;
    int m_nBkMode = OPAQUE;
    int m_nRop2 = R2_COPYPEN;
    CPoint m_ptCur;
    int m_nMapMode = MM_TEXT;
    CPoint m_ptVpOrg;
    CSize m_szWinExt{1, 1}, m_szVpExt{1, 1};
    std::vector<State> m_states;
    std::unique_ptr<QRegion> m_pSysClip;         // a paint DC's part to paint (device units)
    mutable std::unique_ptr<QRegion> m_pVisible; // the clip in device units, taken when first asked
};

// paints a window in WM_PAINT: draws on its backing image, which the screen then shows
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    CWnd* m_pWnd;
};

// draws on a window outside WM_PAINT (cross-hairs, rubber bands): the window's own image is changed
// and the next paint event shows it without a new WM_PAINT
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    CWnd* m_pWnd;
    TOKEN32 m_hWnd;
    std::unique_ptr<QImage> m_pScreen; // a measuring image for a window not shown that keeps none
    bool m_bCounted = false;           // counted among the window's client DCs
};
using CWindowDC = CClientDC;
