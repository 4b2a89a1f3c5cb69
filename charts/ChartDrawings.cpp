/*
 * Keeps the user's drawings on one chart panel (lines, rays, golden levels, Gann and speed fans,
 * channels, cycles, marks and text notes) as byte records in a pool keyed by the chart's security,
 * period and panel index, and paints, places, hit-tests, drags, edits and deletes them. Each
 * anchor is stored as a bar time (a date for day and longer periods), a value and a pixel offset,
 * and PixelToDrawPoint and DrawPointToPixel convert it to and from the panel's pixels. Placement
 * is a sequence of mouse events counted in DrawToolState::nStep, with the points in
 * g_aDrawPlacePts and XOR rubber bands drawn straight on the view. Sync must run before the
 * records are used, so that they match the chart shown; Paint and DrawRubberBand call it first.
 */
#include "charts/ChartDrawings.h"

#include "pages/PageServices.h"
#include "charts/DrawChart.h"
#include "charts/DrawTextDlg.h"
#include "charts/KLineChartObj.h"
#include "pages/SysControl.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Resource.h"
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Pixel points of the figure being placed (at most three). They are shared by every panel, and
// tool.pPlacing tells which panel owns them. Paint redraws them in XOR while nStep is 2 or more.
POINT g_aDrawPlacePts[3]{};

namespace {
// Editor for text notes, replaceable through SetEditDrawTextHook; while it is null, text notes are
// neither created nor edited.
EditDrawTextFn g_pfnEditText = &RunDrawTextDlg;

// colours of the drawings
constexpr DWORD kPenColor = 134;
constexpr DWORD kLevelPen1 = 135; // 0.382 and 0.618
constexpr DWORD kLevelPen2 = 136; // 0.5, 0.191, 0.808
constexpr DWORD kMarkColor = 17;
constexpr DWORD kLabelColor = 21;
constexpr int kTol = 2; // hit tolerance in pixels

// Record bytes 0..3 hold the tool id; memcpy reads them without assuming alignment.
UINT RecTool(const std::string& r)
{
    UINT t = 0;
    std::memcpy(&t, r.data(), 4);
    return t;
}
// Record bytes 4..7 hold the bar pitch in pixels at the time the record was created or last
// edited; the stored offsets are in that unit.
float RecPitch(const std::string& r)
{
    float f = 0;
    std::memcpy(&f, r.data() + 4, 4);
    return f;
}
// Anchor i starts at byte 9 + 10*i: 4 bytes of time, 4 of value, 2 of offset. For example, anchor
// 2 occupies bytes 29..38.
DrawPoint RecPoint(const std::string& r, int i)
{
    DrawPoint p;
    const char* s = r.data() + 9 + 10 * i;
    std::memcpy(&p.dwTime, s, 4);
    std::memcpy(&p.fValue, s + 4, 4);
    std::memcpy(&p.nOffset, s + 8, 2);
    return p;
}
// Writes anchor i in the same layout that RecPoint reads; the record must already be long enough.
void PutPoint(std::string& r, int i, const DrawPoint& p)
{
    char* s = r.data() + 9 + 10 * i;
    std::memcpy(s, &p.dwTime, 4);
    std::memcpy(s + 4, &p.fValue, 4);
    std::memcpy(s + 8, &p.nOffset, 2);
}
// Reads a 32-bit field at any byte offset; text notes keep font height, colour and measured extent
// this way.
DWORD RecU32(const std::string& r, std::size_t at)
{
    DWORD v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
void PutU32(std::string& r, std::size_t at, DWORD v) { std::memcpy(r.data() + at, &v, 4); }

// anchors of a record (a text note has its one point)
int Anchors(UINT tool) { return std::max(GetToolPointCount(tool), tool == DRAW_TOOL_TEXT ? 1 : 0); }

// Tools placed by press, drag and release with two points. The test relies on the resource ids in
// each range being contiguous.
bool IsDragTool(UINT t)
{
    return (t >= ID_DRAW_SEGMENT && t <= ID_DRAW_RECT) || (t >= ID_DRAW_GOLDEN && t <= ID_DRAW_SPEED) ||
           (t >= ID_DRAW_ELLIPSE && t <= ID_DRAW_GOLDEN_VERTICALS);
}

// Bit in DrawPool().m_nToolContinuous that keeps the tool armed after a figure is made; tools
// mapped to 0 always end.
DWORD ContinuousBit(UINT tool)
{
    switch (tool) {
    case ID_DRAW_SEGMENT:
        return 1;
    case ID_DRAW_LINE:
        return 2;
    case ID_DRAW_RAY:
        return 4;
    case ID_DRAW_RECT:
        return 8;
    case ID_DRAW_ELLIPSE:
        return 16;
    case ID_DRAW_RISE_MARK:
        return 32;
    case ID_DRAW_FALL_MARK:
        return 64;
    default:
        return 0;
    }
}

// Draws one line with the DC's current pen; LineTo leaves out the end pixel.
void Line(CDC* dc, int x0, int y0, int x1, int y1)
{
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

// the figure's levels at ratios of a distance, measured from the smaller coordinate
constexpr double kLevels1[] = {0.382, 0.618};
// levels paints these in two passes: kLevels2 with kLevelPen2 first, then kLevels1 with
// kLevelPen1.
constexpr double kLevels2[] = {0.5, 0.191, 0.808};
} // namespace

// Passing null disables creating and editing text notes.
void SetEditDrawTextHook(EditDrawTextFn fn) { g_pfnEditText = fn; }

// ---- pure geometry ----

int ClipLineToRect(POINT a, POINT b, POINT through, POINT& q1, POINT& q2, CRect rc, int mode)
{
    // Widens rc so that every input point lies inside it with a 10-pixel margin; the line through
    // them then crosses the border where the intersections below look for it.
    for (const POINT& p : {a, b, through}) {
        if (p.x < rc.left)
            rc.left = p.x - 10;
        if (p.x > rc.right)
            rc.right = p.x + 10;
        if (p.y < rc.top)
            rc.top = p.y - 10;
        if (p.y > rc.bottom)
            rc.bottom = p.y + 10;
    }
    // A vertical line runs through through.x from top to bottom and counts as two points whatever
    // the mode, and so does a horizontal one; the slope formulas below would divide by zero for
    // them.
    if (a.x == b.x) {
        q1 = {through.x, rc.top};
        q2 = {through.x, rc.bottom};
        return 2;
    }
    if (a.y == b.y) {
        q1 = {rc.left, through.y};
        q2 = {rc.right, through.y};
        return 2;
    }
    // Intersections are computed on the lines one pixel inside rc, so a rounded result still
    // passes the bounds test in take.
    const CRect in(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
    // 64-bit differences keep the products in vertical and horizontal from overflowing int.
    const long long dx = b.x - a.x, dy = b.y - a.y;
    int found = 0;
    // Keeps a point only inside rc: the first goes to q1, the second to q2.
    auto take = [&](int x, int y) {
        if (x < rc.left || x > rc.right || y < rc.top || y > rc.bottom)
            return;
        (found == 0 ? q1 : q2) = {x, y};
        ++found;
    };
    // The line's y at border x, on the slope dy/dx through `through`; horizontal gives its x at
    // border y.
    auto vertical = [&](int x) { take(x, static_cast<int>((x - through.x) * dy / dx + through.y)); };
    auto horizontal = [&](int y) { take(static_cast<int>((y - through.y) * dx / dy + through.x), y); };
    // Mode 1 is a ray and skips borders behind it. With a=(0,0), b=(10,5), through=a and rc of
    // -100..100, the left edge is skipped because b lies right of a; the right edge gives (99,49),
    // found reaches 1 and the rest is skipped.
    if (found < mode && !(mode == 1 && b.x > a.x))
        vertical(in.left);
    if (found < mode && !(mode == 1 && b.x < a.x))
        vertical(in.right);
    if (found < mode && !(mode == 1 && b.y > a.y))
        horizontal(in.top);
    if (found < mode && !(mode == 1 && b.y < a.y))
        horizontal(in.bottom);
    // Returns how many crossings were found, from 0 up to mode; painters draw only when the count
    // they expect is reached.
    return found;
}

// Mirrors p along the x axis at p's own height: xl is the line's x at p.y and the result is 2*xl -
// p.x. With a=(0,0), b=(10,10) and p=(2,6), xl is 6 and the result is (10,6). A horizontal line
// mirrors in y instead.
POINT MirrorPointAcrossLine(POINT a, POINT b, POINT p)
{
    if (a.y != b.y) {
        const double xl = static_cast<double>(b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x;
        return {static_cast<LONG>(2 * xl - p.x), p.y};
    }
    return {p.x, 2 * a.y - p.y};
}

// kind 0 is a segment, accepted only within its bounding box widened by kTol; kind 1 is a ray,
// which rejects points behind a in each axis; any other kind is an unbounded line.
bool HitTestLine(int x, int y, POINT a, POINT b, int kind)
{
    if (kind == 0) {
        if (x < std::min(a.x, b.x) - kTol || x > std::max(a.x, b.x) + kTol || y < std::min(a.y, b.y) - kTol ||
            y > std::max(a.y, b.y) + kTol)
            return false;
    } else if (kind == 1) {
        if (b.x > a.x ? x < a.x - kTol : x > a.x + kTol)
            return false;
        if (b.y > a.y ? y < a.y - kTol : y > a.y + kTol)
            return false;
    }
    if (a.x == b.x) // a vertical figure is hit beside its x only
        return std::abs(a.x - x) < kTol;
    // Compares the line's y at x with the pointer's y. With a=(0,0), b=(10,5) and x=4, yl is 2:
    // y=3 hits, and y=4 misses because the difference must be below kTol.
    const int yl = static_cast<int>(static_cast<double>(b.y - a.y) / (b.x - a.x) * (x - a.x) + a.y);
    return std::abs(yl - y) < kTol;
}

namespace {
// Tests the second line of a parallel or channel: the slope of p[0]p[1] through p[2].
bool HitParallel(int x, int y, const POINT* p)
{
    if (p[0].x == p[1].x)
        return std::abs(p[2].x - x) < kTol;
    const int yl = static_cast<int>(static_cast<double>(p[1].y - p[0].y) / (p[1].x - p[0].x) * (x - p[2].x) + p[2].y);
    return std::abs(yl - y) < kTol;
}
double Dist(POINT a, POINT b) { return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y)); }
} // namespace

// ---- the chart's side ----

CChartDrawings& CDrawChart::Drawings()
{
    // Created on first use and owned by the panel, so panels that are never drawn on carry no
    // drawings object.
    if (!m_pDrawings)
        m_pDrawings = std::make_unique<CChartDrawings>(this);
    return *m_pDrawings;
}

// Fills DRAW_ENTRY_SIZE bytes: the security key at 0..6, and for chart kind 6 the pair key at
// 7..13 and the selector at 14. When market flag 0x02 is set, only the selector goes to 14. The
// period goes at 18, so each period keeps its own drawings.
void CKLineChartObj::GetDrawKey(BYTE* key) const
{
    std::memset(key, 0, DRAW_ENTRY_SIZE);
    std::memcpy(key, m_key.data(), 7);
    if (m_byChartKind == 6) {
        std::memcpy(key + 7, m_abPairKey.data(), 7);
        key[14] = m_series.m_bSelector;
    } else if (m_series.m_bMarketFlag & 0x02) {
        key[14] = m_series.m_bSelector;
    }
    key[18] = static_cast<BYTE>(m_series.m_nPeriod);
}

void CKLineChartObj::PaintDrawings(CDC* dc, CDrawChart& panel)
{
    // With no tool active, an empty state is used, and Paint then finds nothing being placed.
    static const DrawToolState none;
    panel.Drawings().Paint(dc, m_pDrawTool ? *m_pDrawTool : none);
}

// ---- files ----

CChartDrawings::~CChartDrawings() { SaveDrawings(); }

// A panel without an owning chart has no services; ServicesNotHandedOver is called in that case.
const CPageServices& CChartDrawings::PanelServices() const
{
    if (!m_pPanel || !m_pPanel->m_pOwner)
        ServicesNotHandedOver("the drawings of a panel that belongs to no chart");
    return m_pPanel->m_pOwner->Services();
}

// Takes the first DRAW_KEY_SIZE bytes of the chart's entry and writes the panel index at byte 16,
// so each panel of one chart keeps its own set. Without an owner, only the index is set.
DrawKey CChartDrawings::BuildKey() const
{
    std::array<BYTE, DRAW_ENTRY_SIZE> buf{};
    if (m_pPanel && m_pPanel->m_pOwner)
        m_pPanel->m_pOwner->GetDrawKey(buf.data());
    DrawKey key{};
    std::memcpy(key.data(), buf.data(), DRAW_KEY_SIZE);
    if (m_pPanel)
        key[16] = static_cast<BYTE>(m_pPanel->m_nIndex);
    return key;
}

// When the security, period or panel changes, the old records are saved under the old key and the
// new key's records are loaded; an unchanged key after a load costs nothing.
void CChartDrawings::Sync()
{
    const DrawKey key = BuildKey();
    if (m_bLoaded && key == m_key)
        return;
    SaveDrawings();
    m_key = key;
    LoadDrawings();
}

// A key whose first byte is 0 loads nothing, but still counts as loaded, so later saves write the
// empty list under that key.
void CChartDrawings::LoadDrawings()
{
    m_aRecords.clear();
    m_nSel = -1;
    if (m_key[0] != 0)
        PanelServices().DrawPool().LoadDrawings(m_key, m_aRecords);
    m_bLoaded = true;
}

// Saves only after a load, so a destructor running before any Sync writes nothing. The list and
// selection are cleared, and the next Sync loads again.
void CChartDrawings::SaveDrawings()
{
    if (!m_bLoaded)
        return;
    PanelServices().DrawPool().SaveDrawings(m_key, m_aRecords);
    m_aRecords.clear();
    m_nSel = -1;
    m_bLoaded = false;
}

// ---- geometry of the region ----

CRect CChartDrawings::PanelRect() const { return m_pPanel->m_rcInner; }

// Slot = (x - left - 1) / pitch + m_nFirst, clamped to the bars; offset is x minus that slot's
// left edge. With pitch 8, left 10, first 100 and x 30: 19/8 gives 2, so the bar is 102 and the
// offset is 30 - 27 = 3. Beyond the last bar, the last bar is returned with a larger offset. It
// gives -1 with no bars or a pitch of 0 or less.
int CChartDrawings::XToBarIndex(int x, int* offset) const
{
    const CDrawChart& p = *m_pPanel;
    if (offset)
        *offset = 0;
    if (p.m_fPitch <= 0 || p.m_nBarCount <= 0 || !p.m_pBars)
        return -1;
    const float xs0 = static_cast<float>(p.m_rcInner.left + 1);
    int i = static_cast<int>((x - xs0) / p.m_fPitch) + p.m_nFirst;
    i = std::max(0, std::min(i, p.m_nBarCount - 1));
    if (offset)
        *offset = x - static_cast<int>((i - p.m_nFirst) * p.m_fPitch + xs0);
    return i;
}

// Moves x to the left edge of its bar slot; with no bars it stays.
void CChartDrawings::SnapToBar(POINT& pt) const
{
    const int i = XToBarIndex(pt.x, nullptr);
    if (i >= 0)
        pt.x = static_cast<int>((i - m_pPanel->m_nFirst) * m_pPanel->m_fPitch + m_pPanel->m_rcInner.left + 1);
}

// Maps min..max linearly onto the inner height, rounding away from zero; a set m_byFlag counts
// from the top. With height 200, min 10, max 20 and v 15, t is 100 and y is bottom - 100. A flat
// range gives the bottom.
int CChartDrawings::ValueToY(float v) const
{
    const CDrawChart& p = *m_pPanel;
    if (p.m_fMax <= p.m_fMin)
        return p.m_rcInner.bottom;
    const double t =
        p.m_rcInner.Height() * (static_cast<double>(v) - p.m_fMin) / (static_cast<double>(p.m_fMax) - p.m_fMin);
    const int d = static_cast<int>(v >= p.m_fMin ? t + 0.5 : t - 0.5);
    return p.m_byFlag ? p.m_rcInner.top + d : p.m_rcInner.bottom - d;
}

// The anchor is the bar's time (its date for day and longer periods), the panel's value at the
// pixel's y, and the pixel offset from the bar's slot. It fails only when there are no bars.
bool CChartDrawings::PixelToDrawPoint(POINT px, DrawPoint& pt, float storedPitch) const
{
    int off = 0;
    const int i = XToBarIndex(px.x, &off);
    if (i < 0)
        return false;
    const CDrawChart& p = *m_pPanel;
    // bars of one time (ticks of one second): the point counts from the first of them
    for (int k = i - 1; k >= 0 && p.m_pBars[k].nTime == p.m_pBars[i].nTime; --k)
        off += static_cast<int>(p.m_fPitch);
    // Converts the offset into the stored pitch's unit (off * stored / current); creation and
    // editing pass the current pitch, so nothing changes for them.
    if (storedPitch > 0 && storedPitch != p.m_fPitch)
        off = static_cast<int>(off * storedPitch / p.m_fPitch);
    // The offset field is 16 bits, so it is clamped before the narrowing cast.
    pt.nOffset = static_cast<std::int16_t>(std::clamp(off, -32768, 32767));
    pt.dwTime =
        DatedAnchors() ? static_cast<DWORD>(TimeToDate(p.m_pBars[i].nTime)) : static_cast<DWORD>(p.m_pBars[i].nTime);
    pt.fValue = static_cast<float>(p.YToValue(px.y, p.m_byFlag != 0));
    return true;
}

// Fails when the anchor's bar is not among the loaded bars; the figure is then neither painted nor
// hit.
bool CChartDrawings::DrawPointToPixel(POINT& px, const DrawPoint& pt, float storedPitch) const
{
    const CDrawChart& p = *m_pPanel;
    if (p.m_nBarCount <= 0 || !p.m_pBars || p.m_fPitch <= 0)
        return false;
    int i = -1;
    if (DatedAnchors()) {
        // Dated anchors go through FindAnchorBar with the chart's period; others need a bar of
        // exactly that time, found by binary search over times in ascending order.
        i = FindAnchorBar(p.m_pBars, p.m_nBarCount, AnchorDate(pt.dwTime), m_pPanel->m_pOwner->m_series.m_nPeriod);
    } else {
        const auto t = static_cast<std::int32_t>(pt.dwTime);
        const Bar* end = p.m_pBars + p.m_nBarCount;
        const Bar* it = std::lower_bound(p.m_pBars, end, t, [](const Bar& b, std::int32_t v) { return b.nTime < v; });
        if (it != end && it->nTime == t)
            i = static_cast<int>(it - p.m_pBars);
    }
    if (i < 0)
        return false;
    const float pitch = storedPitch > 0 ? storedPitch : p.m_fPitch;
    // The offset is rescaled from the stored pitch to the current one: stored pitch 4 with offset
    // 6 becomes 12 pixels at pitch 8.
    px.x = static_cast<int>((i - p.m_nFirst) * p.m_fPitch + pt.nOffset * p.m_fPitch / pitch + p.m_rcInner.left + 1);
    px.y = ValueToY(pt.fValue);
    return true;
}

bool CChartDrawings::DatedAnchors() const
{
    return m_pPanel && m_pPanel->m_pOwner && m_pPanel->m_pOwner->m_series.m_nPeriod >= PERIOD_DAY;
}

// px must have room for Anchors(tool) points (callers pass three). It fails when any anchor cannot
// be placed, or when the tool has no anchors.
bool CChartDrawings::RecordPixels(const std::string& rec, POINT* px) const
{
    const UINT tool = RecTool(rec);
    const int n = Anchors(tool);
    for (int i = 0; i < n; ++i)
        if (!DrawPointToPixel(px[i], RecPoint(rec, i), RecPitch(rec)))
            return false;
    return n > 0;
}

// ---- painting ----

void CChartDrawings::PaintDrawing(CDC* dc, const POINT* px, UINT tool, int count) const
{
    const CRect rc = PanelRect();
    if (count < 1)
        return;
    const POINT p0 = px[0];
    // One-point tools reuse p0 as p1, so the shared lambdas below stay defined.
    const POINT p1 = count > 1 ? px[1] : p0;
    POINT q1{}, q2{};
    auto fullLine = [&](POINT a, POINT b, POINT through) {
        if (ClipLineToRect(a, b, through, q1, q2, rc, 2) == 2)
            Line(dc, q1.x, q1.y, q2.x, q2.y);
    };
    auto ray = [&](POINT a, POINT b) {
        if (ClipLineToRect(a, b, a, q1, q2, rc, 1) >= 1)
            Line(dc, a.x, a.y, q1.x, q1.y);
    };
    // The rectangle from p0 to p1 with its right and bottom edges drawn one pixel inside.
    auto outline = [&]() {
        const POINT r[] = {{p0.x, p0.y}, {p1.x - 1, p0.y}, {p1.x - 1, p1.y - 1}, {p0.x, p1.y - 1}, {p0.x, p0.y}};
        dc->Polyline(r, 5);
    };
    // Draws the level lines across the panel, measured from the smaller coordinate. With a=100 and
    // b=200, the first pass draws at 150, 119 and 180, and the second at 138 and 161. old keeps
    // the pen selected before the first pass, and each pass restores it before its own pen is
    // destroyed.
    auto levels = [&](bool vertical, int a, int b) {
        const int base = std::min(a, b), d = std::abs(a - b);
        CPen* old = nullptr;
        for (int pass = 0; pass < 2; ++pass) {
            CPen pen(PS_SOLID, 1, PanelServices().Color(pass == 0 ? kLevelPen2 : kLevelPen1));
            CPen* was = dc->SelectObject(&pen);
            if (!old)
                old = was;
            const double* r = pass == 0 ? kLevels2 : kLevels1;
            const int n = pass == 0 ? 3 : 2;
            for (int k = 0; k < n; ++k) {
                const int at = base + static_cast<int>(d * r[k]);
                if (vertical)
                    Line(dc, at, rc.top + 1, at, rc.bottom);
                else
                    Line(dc, rc.left + 1, at, rc.right, at);
            }
            dc->SelectObject(old);
        }
    };
    switch (tool) {
    case ID_DRAW_SEGMENT:
        Line(dc, p0.x, p0.y, p1.x, p1.y);
        break;
    case ID_DRAW_LINE:
        fullLine(p0, p1, p0);
        break;
    case ID_DRAW_RAY:
        if (ClipLineToRect(p0, p1, p0, q1, q2, rc, 1) == 1) // a ray along an axis is not drawn
            Line(dc, p0.x, p0.y, q1.x, q1.y);
        break;
    case ID_DRAW_RECT:
        outline();
        break;
    case ID_DRAW_PARALLEL:
        fullLine(p0, p1, p0);
        if (count > 2)
            fullLine(p0, p1, px[2]);
        break;
    case ID_DRAW_GOLDEN:
        Line(dc, rc.left + 1, p0.y, rc.right, p0.y);
        Line(dc, rc.left + 1, p1.y, rc.right, p1.y);
        levels(false, p0.y, p1.y);
        break;
    case ID_DRAW_GANN: {
        outline();
        const int dx = p1.x - p0.x, dy = p1.y - p0.y;
        // Rays from p0 through the bottom edge (p1.y) at 1/8, 1/4, 1/3 and 1/2 of the width,
        // through the right edge (p1.x) at the same fractions of the height, and through p1.
        const POINT through[] = {{p0.x + dx / 8, p1.y}, {p0.x + dx / 4, p1.y}, {p0.x + dx / 3, p1.y},
                                 {p0.x + dx / 2, p1.y}, {p1.x, p0.y + dy / 8}, {p1.x, p0.y + dy / 4},
                                 {p1.x, p0.y + dy / 3}, {p1.x, p0.y + dy / 2}, p1};
        for (const POINT& t : through)
            ray(p0, t);
        break;
    }
    case ID_DRAW_SPEED: {
        outline();
        const int dy = p1.y - p0.y;
        // Rays to one and two thirds of the height at p1.x; the integer division makes the second
        // exactly twice the first.
        ray(p0, POINT{p1.x, p0.y + dy / 3});
        ray(p0, POINT{p1.x, p0.y + 2 * (dy / 3)});
        ray(p0, p1);
        break;
    }
    case ID_DRAW_CHANNEL:
        fullLine(p0, p1, p0);
        if (count > 2) {
            fullLine(p0, p1, px[2]);
            // The third line is p[2] mirrored across the base, so the channel has lines on both
            // sides.
            fullLine(p0, p1, MirrorPointAcrossLine(p0, p1, px[2]));
        }
        break;
    case ID_DRAW_ELLIPSE: {
        CRect box(p0.x, p0.y, p1.x, p1.y);
        box.NormalizeRect();
        dc->Ellipse(&box);
        break;
    }
    case ID_DRAW_GOLDEN_CIRCLES: {
        // Circles around p0 with radius |p0p1| and 0.382 and 0.618 of it, rounded; radii that
        // round to 0 are skipped.
        const double d = Dist(p0, p1);
        Line(dc, p0.x, p0.y, p0.x + 1, p0.y); // the centre's one pixel
        for (const double f : {1.0, 0.382, 0.618}) {
            const int r = static_cast<int>(d * f + 0.5);
            if (r > 0)
                dc->Ellipse(p0.x - r, p0.y - r, p0.x + r, p0.y + r);
        }
        break;
    }
    case ID_DRAW_GOLDEN_VERTICALS:
        Line(dc, p0.x, rc.top + 1, p0.x, rc.bottom);
        Line(dc, p1.x, rc.top + 1, p1.x, rc.bottom);
        levels(true, p0.x, p1.x);
        break;
    case ID_DRAW_CYCLE: {
        // Vertical lines every d pixels from p0 to the right edge. A d under one bar pitch (or
        // under 1) draws nothing, which also keeps the loop from running forever when d is 0 or
        // negative.
        const int d = p1.x - p0.x;
        if (d < std::max(1, static_cast<int>(m_pPanel->m_fPitch)))
            break;
        for (int x = p0.x; x < rc.right; x += d)
            if (x > 0)
                Line(dc, x, rc.top + 2, x, rc.bottom - 2);
        break;
    }
    case ID_DRAW_FIBONACCI: {
        if (rc.right <= p0.x)
            break;
        // Lines fall at x0, x0+w, x0+2w, x0+4w, x0+7w, x0+12w..., with at most 64 lines before the
        // right edge.
        const double w = m_pPanel->m_fPitch;
        double x = p0.x, prev = 0, step = w;
        for (int k = 0; k < 64 && x < rc.right; ++k) {
            if (x > 0)
                Line(dc, static_cast<int>(x), rc.top + 2, static_cast<int>(x), rc.bottom - 2);
            x += step;
            // steps w, w, 2w, 3w, 5w ...: each the sum of the two before
            const double next = k == 0 ? w : step + prev;
            prev = step;
            step = next;
        }
        break;
    }
    case ID_DRAW_HLINE:
        // The helper point one pixel to the right makes ClipLineToRect take its horizontal branch
        // through p0; VLINE uses one pixel below for the vertical branch.
        if (ClipLineToRect(p0, POINT{p0.x + 1, p0.y}, p0, q1, q2, rc, 2) == 2)
            Line(dc, q1.x, q1.y, q2.x, q2.y);
        break;
    case ID_DRAW_VLINE:
        if (ClipLineToRect(p0, POINT{p0.x, p0.y + 1}, p0, q1, q2, rc, 2) == 2)
            Line(dc, q1.x, q1.y, q2.x, q2.y);
        break;
    default:
        break;
    }
}

// rec is not const because a text note's measured extent is written back into it for selection and
// hit testing.
void CChartDrawings::DrawDrawingLabels(CDC* dc, std::string& rec, const POINT* px) const
{
    const UINT tool = RecTool(rec);
    dc->SetBkMode(TRANSPARENT);
    if (tool == ID_DRAW_GOLDEN) {
        const CDrawChart& p = *m_pPanel;
        CFont* old = dc->SelectObject(SysCtrlGetFont(kLabelColor));
        dc->SetTextColor(PanelServices().Color(kLabelColor));
        // An axis divisor of 0 is treated as 1.
        const double div = p.m_nAxisDivisor ? p.m_nAxisDivisor : 1;
        const double a = RecPoint(rec, 0).fValue, b = RecPoint(rec, 1).fValue;
        // Labels go at the inner left edge, 12 pixels above the line, with the axis decimals and
        // the ratio appended.
        auto put = [&](int y, double v, const char* ratio) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f%s", p.m_nAxisDecimals, v / div, ratio);
            dc->TextOut(p.m_rcInner.left, y - 12, text);
        };
        put(px[0].y, a, "");
        put(px[1].y, b, "");
        // Label positions and values run from anchor 0 towards anchor 1 at each ratio.
        static const double r[] = {0.382, 0.618, 0.191, 0.808, 0.5};
        static const char* const t[] = {" 0.382", " 0.618", " 0.191", " 0.808", " 0.5"};
        for (int k = 0; k < 5; ++k)
            put(px[0].y + static_cast<int>((px[1].y - px[0].y) * r[k]), a + (b - a) * r[k], t[k]);
        dc->SelectObject(old);
    } else if (tool == ID_DRAW_RISE_MARK || tool == ID_DRAW_FALL_MARK) {
        // the rise mark points up in the rising colour, the fall mark down in the falling one
        const int x = px[0].x, y = px[0].y;
        const bool up = tool == ID_DRAW_RISE_MARK;
        // Seven-point arrow 12 pixels tall with a head 8 pixels wide; the fall mark is the same
        // arrow flipped in y.
        const POINT arrow[] = {{x, up ? y : y + 12},       {x + 4, up ? y + 5 : y + 7}, {x + 2, up ? y + 5 : y + 7},
                               {x + 2, up ? y + 12 : y},   {x - 2, up ? y + 12 : y},    {x - 2, up ? y + 5 : y + 7},
                               {x - 4, up ? y + 5 : y + 7}};
        dc->SolidPolygon(arrow, 7, PanelServices().Color(up ? 55 : 56));
    } else if (tool == DRAW_TOOL_TEXT) {
        // Byte 8 holds the text length, 19 the font height and 23 the colour, and the text starts
        // at 35. The extent is measured and stored at 27 and 31, so the text's hit box and
        // selection box exist only after it has been painted once.
        const int len = static_cast<BYTE>(rec[8]);
        CFont font;
        font.CreateFont(static_cast<int>(RecU32(rec, 19)), 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
        CFont* old = dc->SelectObject(&font);
        dc->SetTextColor(RecU32(rec, 23));
        dc->TextOut(px[0].x, px[0].y, rec.data() + 35, len);
        const CSize ext = dc->GetTextExtent(rec.data() + 35, len);
        PutU32(rec, 27, static_cast<DWORD>(ext.cx));
        PutU32(rec, 31, static_cast<DWORD>(ext.cy));
        dc->SelectObject(old);
    }
}

// Uses m_aSelPx rather than recomputing the pixels, so a second XOR pass removes the marks exactly
// where they were drawn.
void CChartDrawings::DrawSelectionMarks(CDC* dc) const
{
    if (m_nSel < 0 || m_nSel >= static_cast<int>(m_aRecords.size()))
        return;
    const std::string& rec = m_aRecords[static_cast<std::size_t>(m_nSel)];
    const UINT tool = RecTool(rec);
    // The low bit of the colour is flipped and the result kept to 24 bits before XOR drawing.
    CPen pen(PS_SOLID, 1, (PanelServices().Color(kMarkColor) ^ 1) & 0xFFFFFF);
    CPen* old = dc->SelectObject(&pen);
    const POINT* px = m_aSelPx;
    // Tools with ids below the rise mark get a 5x5 square at each anchor (and an ellipse also gets
    // its box); marks and text get a frame. This relies on the id ordering.
    if (tool < ID_DRAW_RISE_MARK) {
        if (tool == ID_DRAW_ELLIPSE) {
            CRect box(px[0].x, px[0].y, px[1].x, px[1].y);
            box.NormalizeRect();
            dc->DrawFocusRect(&box);
        }
        for (int i = 0; i < Anchors(tool); ++i)
            for (int k = 0; k < 5; ++k)
                Line(dc, px[i].x - 2 + k, px[i].y - 2, px[i].x - 2 + k, px[i].y + 3);
    } else {
        // A text frame uses the extent stored when the text was last painted; a mark's frame
        // surrounds its 12-pixel arrow.
        CRect box = tool == DRAW_TOOL_TEXT
                        ? CRect(px[0].x - 1, px[0].y - 1, px[0].x - 1 + static_cast<int>(RecU32(rec, 27)),
                                px[0].y - 1 + static_cast<int>(RecU32(rec, 31)))
                        : CRect(px[0].x - 5, px[0].y - 1, px[0].x + 5, px[0].y + 13);
        const POINT r[] = {{box.left, box.top},
                           {box.right, box.top},
                           {box.right, box.bottom},
                           {box.left, box.bottom},
                           {box.left, box.top}};
        dc->Polyline(r, 5);
    }
    dc->SelectObject(old);
}

void CChartDrawings::Paint(CDC* dc, const DrawToolState& tool)
{
    const CDrawChart& p = *m_pPanel;
    // Nothing is painted when drawings are hidden, with no bars, or with an empty inner rectangle;
    // Sync is not reached then.
    if (PanelServices().Display().bDrawingsHidden || p.m_nBarCount == 0 || p.m_rcInner.IsRectEmpty())
        return;
    Sync();
    // Only the panel that owns the placement points shows the figure in progress.
    const bool placing = tool.nTool && tool.nStep && tool.pPlacing == this;
    if (!placing && m_aRecords.empty())
        return;
    // The saved DC state is restored at the end, which undoes the clip and the XOR mode set below.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&p.m_rcInner);
    CPen pen(PS_SOLID, 1, PanelServices().Color(kPenColor));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->SelectStockObject(NULL_BRUSH);
    // The figures go over the freshly painted frame as they are: a raster operation would make the
    // painter hand every line to its worker threads. What comes and goes without a repaint (the
    // selection marks, the figure being placed) is XORed, so that drawing it again takes it away.
    PaintAllDrawings(dc);
    if (placing) {
        // Steps 2 and 3 show two points; step 4 and later show three, the third line of a parallel
        // or channel. Step 1 has only a press and shows nothing.
        const int count = tool.nStep >= 4 ? 3 : (tool.nStep >= 2 ? 2 : 0);
        dc->SetROP2(R2_XORPEN);
        if (count)
            PaintPlacing(dc, g_aDrawPlacePts, tool.nTool, count);
    }
    dc->SelectObject(oldPen);
    dc->RestoreDC(saved);
}

// Records whose anchors are not among the loaded bars are skipped. The selected record's pixels go
// to m_aSelPx, so a later XorMarks removes its marks where they were painted.
void CChartDrawings::PaintAllDrawings(CDC* dc)
{
    for (std::size_t i = 0; i < m_aRecords.size(); ++i) {
        std::string& rec = m_aRecords[i];
        POINT px[3]{};
        if (!RecordPixels(rec, px))
            continue;
        PaintDrawing(dc, px, RecTool(rec), Anchors(RecTool(rec)));
        DrawDrawingLabels(dc, rec, px);
        if (static_cast<int>(i) == m_nSel) {
            std::copy(px, px + 3, m_aSelPx);
            const int rop = dc->SetROP2(R2_XORPEN);
            DrawSelectionMarks(dc);
            dc->SetROP2(rop);
        }
    }
}

// draws once more what a client DC of the view already shows in XOR, so that it appears or goes
template <class Fn>
void CChartDrawings::XorOnView(CWnd* view, Fn&& draw)
{
    // Without a live window there is nothing to draw on, and the XOR is skipped.
    if (!view || !view->GetSafeHwnd())
        return;
    CClientDC dc(view);
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&m_pPanel->m_rcInner);
    dc.SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, PanelServices().Color(kPenColor));
    CPen* oldPen = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    draw(&dc);
    dc.SelectObject(oldPen);
    dc.RestoreDC(saved);
}

void CChartDrawings::PaintPlacing(CDC* dc, const POINT* px, UINT tool, int count) const
{
    PaintDrawing(dc, px, tool, count);
    // the ellipse is placed with the focus rectangle of its box
    if (count == 2 && tool == ID_DRAW_ELLIPSE) {
        CRect box(px[0].x, px[0].y, px[1].x, px[1].y);
        box.NormalizeRect();
        dc->DrawFocusRect(&box);
    }
}

void CChartDrawings::XorFigure(CWnd* view, const POINT* px, UINT tool, int count)
{
    XorOnView(view, [&](CDC* dc) { PaintPlacing(dc, px, tool, count); });
}

void CChartDrawings::XorMarks(CWnd* view)
{
    XorOnView(view, [&](CDC* dc) { DrawSelectionMarks(dc); });
}

// Invalidates the whole panel rectangle without erasing, so Paint redraws every record.
void CChartDrawings::Invalidate(CWnd* view) const
{
    if (view && view->GetSafeHwnd())
        view->InvalidateRect(&m_pPanel->m_rcPos, FALSE);
}

void CChartDrawings::EndTool(DrawToolState& tool, DWORD continuousBit) const
{
    // A continuous tool stays armed with step 0, so the next press starts a new figure; otherwise
    // the tool is cleared.
    if (continuousBit && (PanelServices().DrawPool().m_nToolContinuous & continuousBit)) {
        tool.nStep = 0;
        return;
    }
    tool.nTool = 0;
    tool.nStep = 0;
}

// ---- placement ----

bool CChartDrawings::CreateDrawing(CDC*, const POINT* pts, UINT tool)
{
    // Tools without anchors (the text note is created elsewhere) make no record.
    const int n = GetToolPointCount(tool);
    if (n < 1)
        return false;
    // 9 header bytes (tool, pitch, anchor count at byte 8) plus 10 bytes for each anchor.
    std::string rec(9 + 10 * static_cast<std::size_t>(n), '\0');
    PutU32(rec, 0, tool);
    const float w = m_pPanel->m_fPitch;
    std::memcpy(rec.data() + 4, &w, 4);
    rec[8] = static_cast<char>(n);
    for (int i = 0; i < n; ++i) {
        DrawPoint pt;
        // An anchor off the bars aborts creation without adding a record.
        if (!PixelToDrawPoint(pts[i], pt, w))
            return false;
        // Cycle anchors sit on their bar slots, so the offset is dropped.
        if (tool == ID_DRAW_CYCLE)
            pt.nOffset = 0;
        PutPoint(rec, i, pt);
    }
    m_aRecords.push_back(std::move(rec));
    return true;
}

bool CChartDrawings::CreateTextDrawing(CDC*, POINT p, const std::string& text, COLORREF colour, int fontHeight)
{
    if (text.empty())
        return false;
    // Text is cut to 255 bytes so its length fits byte 8.
    const std::size_t len = std::min<std::size_t>(text.size(), 255);
    // 35 header bytes (tool, pitch, length, one anchor, font height, colour, extent) plus the text
    // and one trailing zero byte.
    std::string rec(len + 36, '\0');
    PutU32(rec, 0, DRAW_TOOL_TEXT);
    const float w = m_pPanel->m_fPitch;
    std::memcpy(rec.data() + 4, &w, 4);
    rec[8] = static_cast<char>(len);
    DrawPoint pt;
    if (!PixelToDrawPoint(p, pt, w))
        return false;
    PutPoint(rec, 0, pt);
    PutU32(rec, 19, static_cast<DWORD>(fontHeight));
    PutU32(rec, 23, colour);
    std::memcpy(rec.data() + 35, text.data(), len);
    m_aRecords.push_back(std::move(rec));
    return true;
}

// Returns 0 when the point is outside the panel or there are no bars; otherwise 1, meaning the
// event belongs to the drawing tool.
int CChartDrawings::DrawRubberBand(int x, int y, CWnd* view, DrawToolState& tool, UINT flags)
{
    const POINT pt{x, y};
    if (!PanelRect().PtInRect(pt) || m_pPanel->m_nBarCount == 0)
        return 0;
    Sync();
    const UINT t = tool.nTool;
    POINT* P = g_aDrawPlacePts;
    // press is a bare press, release a bare release, and held a move with the button down; other
    // flag combinations match none of them.
    const bool press = flags == DRAW_PRESS, release = flags == DRAW_RELEASE;
    const bool held = flags == (DRAW_MOVE | DRAW_PRESS);
    // Clear-all acts on the press, resets the whole tool state and repaints.
    if (t == ID_DRAW_DELETE_ALL) {
        if (press) {
            DeleteAll();
            tool = DrawToolState{};
            Invalidate(view);
        }
        return 1;
    }
    auto created = [&](DWORD bit) {
        EndTool(tool, bit);
        Invalidate(view);
    };
    if (IsDragTool(t)) {
        // Step 1 after the press and step 2 after the first drag; the record is made on the
        // release at step 2. A click without a drag leaves step 1 and makes nothing.
        if (press && tool.nStep < 2) {
            P[0] = pt;
            tool.nStep = 1;
            tool.pPlacing = this;
        } else if (held && tool.nStep >= 1 && tool.pPlacing == this) {
            // The previous rubber band is XORed away before the new one is drawn.
            if (tool.nStep >= 2)
                XorFigure(view, P, t, 2);
            else
                tool.nStep = 2;
            P[1] = pt;
            XorFigure(view, P, t, 2);
        } else if (release && tool.nStep == 2 && tool.pPlacing == this) {
            CreateDrawing(nullptr, P, t);
            created(ContinuousBit(t));
        }
        return 1;
    }
    // The base line is placed like a drag tool; its release sets step 3. From then on every event
    // moves the third point, and a press creates the figure.
    if (t == ID_DRAW_PARALLEL || t == ID_DRAW_CHANNEL) {
        if (tool.nStep >= 3 && tool.pPlacing == this) {
            // At step 3 the two-point band is erased once and step 4 switches to three-point
            // drawing; later events erase the previous three-point band.
            if (tool.nStep == 3) {
                XorFigure(view, P, t, 2);
                tool.nStep = 4;
            } else {
                XorFigure(view, P, t, 3);
            }
            P[2] = pt;
            XorFigure(view, P, t, 3);
            if (press) {
                CreateDrawing(nullptr, P, t);
                created(0);
            }
        } else if (press && tool.nStep <= 1) {
            P[0] = pt;
            tool.nStep = 1;
            tool.pPlacing = this;
        } else if (held && (tool.nStep == 1 || tool.nStep == 2) && tool.pPlacing == this) {
            if (tool.nStep == 2)
                XorFigure(view, P, t, 2);
            else
                tool.nStep = 2;
            P[1] = pt;
            XorFigure(view, P, t, 2);
        } else if (release && tool.nStep == 2 && tool.pPlacing == this) {
            tool.nStep = 3; // the base line stays; the parallel follows the mouse
        }
        return 1;
    }
    // One bar pitch in pixels, at least 1: the shortest cycle that gets drawn or created.
    const int w = std::max(1, static_cast<int>(m_pPanel->m_fPitch));
    if (t == ID_DRAW_CYCLE) {
        POINT s = pt;
        SnapToBar(s);
        if (press && tool.nStep <= 1) {
            P[0] = s;
            tool.nStep = 1;
            tool.pPlacing = this;
        } else if (held && tool.nStep >= 1 && tool.pPlacing == this) {
            // The band exists only once the end is at least one pitch right of the start; step 2
            // is reached only then. A release before that makes nothing and leaves the tool at
            // step 1.
            if (tool.nStep > 1 && P[1].x - P[0].x >= w)
                XorFigure(view, P, t, 2);
            P[1] = s;
            if (P[1].x - P[0].x >= w) {
                XorFigure(view, P, t, 2);
                tool.nStep = std::max(tool.nStep, 2);
            }
        } else if (release && tool.nStep == 2 && tool.pPlacing == this) {
            if (std::abs(P[1].x - P[0].x) >= w)
                CreateDrawing(nullptr, P, t);
            created(0);
        }
        return 1;
    }
    // The remaining tools act on a single press at step 0 or 1.
    if (!press || tool.nStep > 1)
        return 1;
    P[0] = pt;
    tool.pPlacing = this;
    // These one-click tools end the tool after one record whatever the continuous bits; Fibonacci
    // starts on a bar slot.
    if (t == ID_DRAW_FIBONACCI || t == ID_DRAW_HLINE || t == ID_DRAW_VLINE) {
        if (t == ID_DRAW_FIBONACCI)
            SnapToBar(P[0]);
        CreateDrawing(nullptr, P, t);
        tool.nTool = 0;
        tool.nStep = 1;
        Invalidate(view);
    } else if (t == ID_DRAW_RISE_MARK || t == ID_DRAW_FALL_MARK) {
        CreateDrawing(nullptr, P, t);
        created(ContinuousBit(t));
    } else if (t == DRAW_TOOL_TEXT) {
        std::string text;
        int size = 10;
        COLORREF colour = PanelServices().Color(kLabelColor);
        // The tool ends before the editor opens. The text gets size 10 and the label colour unless
        // the editor changes them, and an empty text makes no record.
        tool.nTool = 0;
        tool.nStep = 1;
        if (g_pfnEditText && g_pfnEditText(view, text, size, colour) && !text.empty())
            CreateTextDrawing(nullptr, P[0], text, colour, size);
        Invalidate(view);
    }
    return 1;
}

// ---- hit test, selection, drag, edit, delete ----

int CChartDrawings::HitTestDrawing(int x, int y, int* part) const
{
    *part = -1;
    // Hidden drawings, points outside the panel or a panel without bars hit nothing; part stays
    // -1.
    if (PanelServices().Display().bDrawingsHidden || !PanelRect().PtInRect(POINT{x, y}) || m_pPanel->m_nBarCount == 0)
        return -1;
    const int count = static_cast<int>(m_aRecords.size());
    // The selected figure's handles are tested first, so a handle wins over any body; part is then
    // the anchor index.
    if (m_nSel >= 0 && m_nSel < count) {
        const std::string& rec = m_aRecords[static_cast<std::size_t>(m_nSel)];
        POINT px[3]{};
        if (RecTool(rec) < ID_DRAW_RISE_MARK && RecordPixels(rec, px))
            for (int i = 0; i < Anchors(RecTool(rec)); ++i)
                if (std::abs(px[i].x - x) < kTol && std::abs(px[i].y - y) < kTol) {
                    *part = i;
                    return m_nSel;
                }
    }
    // Otherwise the first record in list order whose body lies within kTol of the point is
    // returned.
    for (int k = 0; k < count; ++k) {
        const std::string& rec = m_aRecords[static_cast<std::size_t>(k)];
        POINT p[3]{};
        if (!RecordPixels(rec, p))
            continue;
        bool hit = false;
        switch (RecTool(rec)) {
        case ID_DRAW_SEGMENT:
        case ID_DRAW_RECT:
        case ID_DRAW_ELLIPSE:
            // Rectangles and ellipses are hit along the diagonal between their two anchors.
            hit = HitTestLine(x, y, p[0], p[1], 0);
            break;
        case ID_DRAW_LINE:
            hit = HitTestLine(x, y, p[0], p[1], 2);
            break;
        case ID_DRAW_RAY:
        case ID_DRAW_GANN:
        case ID_DRAW_SPEED:
            hit = HitTestLine(x, y, p[0], p[1], 1);
            break;
        case ID_DRAW_PARALLEL:
        case ID_DRAW_CHANNEL:
            hit = HitTestLine(x, y, p[0], p[1], 2) || HitParallel(x, y, p);
            break;
        case ID_DRAW_GOLDEN:
            hit = std::abs(y - p[0].y) < kTol || std::abs(y - p[1].y) < kTol;
            break;
        case ID_DRAW_GOLDEN_VERTICALS: // the golden verticals are vertical lines: their x is what a press meets
            hit = std::abs(x - p[0].x) < kTol || std::abs(x - p[1].x) < kTol;
            break;
        case ID_DRAW_GOLDEN_CIRCLES:
            // Golden circles are hit at the centre or on the outer circle only.
            hit = (std::abs(x - p[0].x) < kTol && std::abs(y - p[0].y) < kTol) ||
                  std::abs(Dist(POINT{x, y}, p[0]) - Dist(p[0], p[1])) < kTol;
            break;
        case ID_DRAW_CYCLE:
            hit = std::abs(x - p[0].x) < kTol || std::abs(x - p[1].x) < kTol;
            break;
        case ID_DRAW_FIBONACCI:
        case ID_DRAW_VLINE:
            hit = std::abs(x - p[0].x) < kTol;
            break;
        case ID_DRAW_HLINE:
            hit = std::abs(y - p[0].y) < kTol;
            break;
        case ID_DRAW_RISE_MARK:
        case ID_DRAW_FALL_MARK:
            hit = CRect(p[0].x - 4, p[0].y, p[0].x + 5, p[0].y + 12).PtInRect(POINT{x, y});
            break;
        case DRAW_TOOL_TEXT:
            // The text box is the extent stored at the last paint; before that it is empty.
            hit = CRect(p[0].x, p[0].y, p[0].x + static_cast<int>(RecU32(rec, 27)),
                        p[0].y + static_cast<int>(RecU32(rec, 31)))
                      .PtInRect(POINT{x, y});
            break;
        default:
            break;
        }
        if (hit) {
            *part = DRAW_PART_BODY;
            return k;
        }
    }
    return -1;
}

// Returns -1 when nothing is selected, 0 when the record becomes newly selected and its marks are
// drawn, and 1 when the same record is selected again.
int CChartDrawings::SelectDrawing(int x, int y, int index, int part, CWnd* view)
{
    const int old = m_nSel;
    const int count = static_cast<int>(m_aRecords.size());
    // The old marks are XORed away before the selection changes; the selection is cleared even if
    // the new one fails.
    if (old >= 0 && old < count && old != index)
        XorMarks(view);
    m_nSel = -1;
    if (index < 0 || index >= count)
        return -1;
    const std::string& rec = m_aRecords[static_cast<std::size_t>(index)];
    const UINT tool = RecTool(rec);
    if (part != DRAW_PART_BODY && (part < 0 || part >= Anchors(tool)))
        return -1;
    POINT px[3]{};
    if (!RecordPixels(rec, px))
        return -1;
    // The pixels and press point are kept so that drags move from them.
    std::copy(px, px + 3, m_aSelPx);
    m_ptLast = {x, y};
    m_nSel = index;
    m_nSelTool = tool;
    m_nHitPart = part;
    if (index != old) {
        XorMarks(view);
        return 0;
    }
    return 1;
}

void CChartDrawings::OnDrawingMouseMove(int x, int y, CWnd* view)
{
    // The list may have shrunk since the selection was made.
    if (m_nSel >= static_cast<int>(m_aRecords.size()))
        m_nSel = -1;
    if (m_nSel < 0)
        return;
    POINT pt{x, y};
    // Cycles and Fibonacci lines are snapped, so dragging moves them by whole bar slots.
    if (m_nSelTool == ID_DRAW_CYCLE || m_nSelTool == ID_DRAW_FIBONACCI)
        SnapToBar(pt);
    const int dx = pt.x - m_ptLast.x, dy = pt.y - m_ptLast.y;
    if (dx == 0 && dy == 0)
        return;
    const CDrawChart& p = *m_pPanel;
    // no anchor may leave the first bar's slot on the left
    const int firstSlot = static_cast<int>(p.m_rcInner.left + 1 - p.m_nFirst * p.m_fPitch);
    const int n = Anchors(m_nSelTool);
    POINT moved[3];
    std::copy(m_aSelPx, m_aSelPx + 3, moved);
    // A body drag moves every anchor and a handle drag only that one; if any moved anchor would
    // pass bar 0's slot, the whole move is dropped.
    for (int i = 0; i < n; ++i)
        if (m_nHitPart == DRAW_PART_BODY || m_nHitPart == i) {
            moved[i].x += dx;
            moved[i].y += dy;
            if (moved[i].x < firstSlot)
                return;
        }
    std::copy(moved, moved + 3, m_aSelPx);
    m_ptLast = pt;
    // DRAW_RELEASE lacks the text flag, so EditDrawing rewrites the anchors from m_aSelPx and
    // repaints.
    EditDrawing(view, DRAW_RELEASE);
}

void CChartDrawings::EditDrawing(CWnd* view, UINT flags)
{
    if (m_nSel < 0 || m_nSel >= static_cast<int>(m_aRecords.size()))
        return;
    std::string& rec = m_aRecords[static_cast<std::size_t>(m_nSel)];
    const UINT tool = RecTool(rec);
    // The anchors are rebuilt at the current pitch on a copy, so an anchor off the bars leaves the
    // record unchanged.
    if (!(flags & DRAW_EDIT_TEXT)) {
        const float w = m_pPanel->m_fPitch;
        std::string edited = rec;
        std::memcpy(edited.data() + 4, &w, 4);
        for (int i = 0; i < Anchors(tool); ++i) {
            DrawPoint pt;
            if (!PixelToDrawPoint(m_aSelPx[i], pt, w))
                return;
            if (tool == ID_DRAW_CYCLE)
                pt.nOffset = 0;
            PutPoint(edited, i, pt);
        }
        rec = std::move(edited);
        Invalidate(view);
        return;
    }
    // Only text notes are re-edited through the hook; a cancelled editor or an empty text leaves
    // the record as it was.
    if (tool != DRAW_TOOL_TEXT || !g_pfnEditText)
        return;
    const int len = static_cast<BYTE>(rec[8]);
    std::string text(rec.data() + 35, static_cast<std::size_t>(len));
    int size = static_cast<int>(RecU32(rec, 19));
    COLORREF colour = RecU32(rec, 23);
    if (!g_pfnEditText(view, text, size, colour) || text.empty())
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::string now(n + 36, '\0');
    // Bytes 0..18 (tool, pitch, length and anchor) are kept. The extent starts at zero until the
    // next paint measures it.
    std::memcpy(now.data(), rec.data(), 19);
    now[8] = static_cast<char>(n);
    PutU32(now, 19, static_cast<DWORD>(size));
    PutU32(now, 23, colour);
    std::memcpy(now.data() + 35, text.data(), n);
    rec = std::move(now);
    Invalidate(view);
}

// Returns 1 when a record was removed and 0 when nothing was selected; the repaint removes its
// marks.
int CChartDrawings::DeleteSelectedDrawing(CWnd* view)
{
    if (m_nSel < 0 || m_nSel >= static_cast<int>(m_aRecords.size()))
        return 0;
    m_aRecords.erase(m_aRecords.begin() + m_nSel);
    m_nSel = -1;
    Invalidate(view);
    return 1;
}

// The caller repaints; the emptied list is written to the pool at the next SaveDrawings.
void CChartDrawings::DeleteAll()
{
    m_aRecords.clear();
    m_nSel = -1;
}
