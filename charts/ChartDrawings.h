// The user's drawings on one chart region: figures anchored to bars and values (bar time, value, pixel
// offset at the stored bar pitch), so that they follow the chart when it scrolls, zooms or gets new bars.
// Placement with an XOR rubber band, painting, labels, hit tests, selection, dragging, editing and
// deleting; the records are kept per chart key in the drawing pool (pages/core/TechDrawPool.h).
#pragma once
#include "pages/core/TechDrawPool.h"
#include "platform/core/Geometry.h"

#include <string>
#include <vector>

class CDC;
class CPageServices;
class CDrawChart;
class CWnd;

constexpr int DRAW_PART_BODY = 8888;
// mouse flags of a placement event: a press, a release, a move (with the button held: 1025)
constexpr UINT DRAW_PRESS = 1;
constexpr UINT DRAW_RELEASE = 2;
constexpr UINT DRAW_MOVE = 0x400;
constexpr UINT DRAW_EDIT_TEXT = 512;

// the view's tool: the command id of the chosen tool (0 none) and the placement step (0 nothing placed,
// 1 first point, 2 rubber band shown, 3 base line of a three-point tool done, 4 third point shown)
struct DrawToolState {
    UINT nTool = 0;
    int nStep = 0;
    const class CChartDrawings* pPlacing = nullptr; // the region the figure is being placed in
};

// the text note dialog: true when confirmed; text, font size and colour in and out
using EditDrawTextFn = bool (*)(CWnd* parent, std::string& text, int& fontSize, COLORREF& colour);
void SetEditDrawTextHook(EditDrawTextFn fn);

// the three placement points shared by every region (one drawing is placed at a time)
extern POINT g_aDrawPlacePts[3];

// a 10-byte drawing point
struct DrawPoint {
    DWORD dwTime = 0;
    float fValue = 0;
    std::int16_t nOffset = 0;
};

class CChartDrawings {
public:
    explicit CChartDrawings(CDrawChart* panel) : m_pPanel(panel) {}
    ~CChartDrawings();
    CChartDrawings(const CChartDrawings&) = delete;
    CChartDrawings& operator=(const CChartDrawings&) = delete;

    // ---- files ----
    // the panel's 23-byte key: the chart's key with the panel's position at 16
    DrawKey BuildKey() const;
    // the panel's drawings follow its chart: when the key changed since they were loaded, the old ones
    // are saved under their key and the new key's are loaded
    void Sync();
    void LoadDrawings();
    // writes the drawings as the key's block and frees them
    void SaveDrawings();

    // ---- geometry ----
    // the bar under x and the pixels from its slot's left edge; -1 without bars
    int XToBarIndex(int x, int* offset) const;
    void SnapToBar(POINT& p) const;
    bool PixelToDrawPoint(POINT p, DrawPoint& pt, float storedPitch) const;
    bool DrawPointToPixel(POINT& p, const DrawPoint& pt, float storedPitch) const;
    // a chart of days or longer: the anchors name their bars by the trading date (yyyymmdd)
    bool DatedAnchors() const;
    // the pixels of every anchor of a record; false when one lies on no loaded bar
    bool RecordPixels(const std::string& rec, POINT* px) const;
    int ValueToY(float v) const;
    CRect PanelRect() const;

    // ---- placement ----
    // one placement event (flags: DRAW_PRESS, DRAW_RELEASE, DRAW_MOVE | 1 with the button held);
    // 1 handled, 0 outside the region or without bars
    int DrawRubberBand(int x, int y, CWnd* view, DrawToolState& tool, UINT flags);
    bool CreateDrawing(CDC* dc, const POINT* pts, UINT tool);
    bool CreateTextDrawing(CDC* dc, POINT p, const std::string& text, COLORREF colour, int fontHeight);

    // ---- painting ----
    // the figure of a drawing with the current pen (count: the anchors given)
    void PaintDrawing(CDC* dc, const POINT* px, UINT tool, int count) const;
    void DrawDrawingLabels(CDC* dc, std::string& rec, const POINT* px) const;
    void DrawSelectionMarks(CDC* dc) const;
    // every drawing and the figure under placement, in XOR within the region (the chart's paint)
    void Paint(CDC* dc, const DrawToolState& tool);
    void PaintAllDrawings(CDC* dc);

    // ---- hit test, selection, drag, edit, delete ----
    int HitTestDrawing(int x, int y, int* part) const;
    int SelectDrawing(int x, int y, int index, int part, CWnd* view);
    void OnDrawingMouseMove(int x, int y, CWnd* view);
    void EditDrawing(CWnd* view, UINT flags);
    int DeleteSelectedDrawing(CWnd* view);
    // a click of "全部删除" inside the region
    void DeleteAll();

    const std::vector<std::string>& Records() const { return m_aRecords; }
    std::vector<std::string>& Records() { return m_aRecords; }
    int Selected() const { return m_nSel; }
    int HitPart() const { return m_nHitPart; }

    CDrawChart* m_pPanel;
    // the services of the page the panel's chart is drawn on
    const CPageServices& PanelServices() const;

private:
    template <class Fn>
    void XorOnView(CWnd* view, Fn&& draw);
    void PaintPlacing(CDC* dc, const POINT* px, UINT tool, int count) const;
    void XorFigure(CWnd* view, const POINT* px, UINT tool, int count);
    void XorMarks(CWnd* view);
    void Invalidate(CWnd* view) const;
    void EndTool(DrawToolState& tool, DWORD continuousBit) const;

    std::vector<std::string> m_aRecords;
    int m_nSel = -1;
    POINT m_ptLast{0, 0};
    POINT m_aSelPx[3]{};
    UINT m_nSelTool = 0;
    int m_nHitPart = -1;
    DrawKey m_key{};
    bool m_bLoaded = false;
};

// pure figure geometry (window coordinates)
// where the line of direction a->b through `through` leaves rect: mode 2 both exits, mode 1 the ray
// from a towards b; the number found
int ClipLineToRect(POINT a, POINT b, POINT through, POINT& q1, POINT& q2, CRect rect, int mode);
POINT MirrorPointAcrossLine(POINT a, POINT b, POINT p);
// kind 0 segment, 1 ray, 2 line; within 2 pixels
bool HitTestLine(int x, int y, POINT a, POINT b, int kind);
