// The indicator side of a chart region: creating indicators by name or id, computing them over the
// bars, their titles, and the painters every indicator draws its lines with.
#include "pages/FrameServices.h"
#include "pages/PageServices.h"
#include "platform/ui/Wnd.h"
#include "pages/SysControl.h"
#include "charts/DrawChart.h"
#include "charts/DrawChartFills.h"
#include "charts/ChartDrawings.h"
#include "charts/DrawLevelTable.h"
#include "charts/KLineChartObj.h"
#include "charts/LineBands.h"
#include "charts/TrendDraw.h"
#include "formula/BuiltinSar.h"
#include "formula/FormulaStore.h"
#include "formula/FunctionTable.h"
#include "formula/TechObjFormer.h"

#include <QLine>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
// Set through SetChartFormulaStore; while it is non-null, ChartFormulaStore returns it and never
// asks the frame for its formulas.
CFormulaStore* g_pChartStore = nullptr;
// Called by EditParams when the region has one indicator; while null, EditParams reports that
// nothing was edited.
EditIndicatorParamsFn g_pfnEditParams = nullptr;
// Called by EditParams with every indicator of the region when it has two or more; while null,
// EditParams returns false.
EditIndicatorListFn g_pfnEditList = nullptr;

// A value counts as a gap when it is FLT_MAX or above (so +infinity too) or NaN, since every
// comparison with NaN is false: FLT_MAX and NaN are gaps, 3.5 and -infinity are not.
bool IsGap(float v) { return !(v < FLT_MAX) || v != v; }

// pens and brushes of one painter call, restored when it ends
class CPainterState {
public:
    // Records the pen and brush selected when a painter starts; the destructor selects them back
    // on every return path, so a painter may select its own local pens and brushes freely.
    explicit CPainterState(CDC* dc) : m_dc(dc), m_pen(dc->GetCurrentPen()), m_brush(dc->GetCurrentBrush()) {}
    ~CPainterState()
    {
        m_dc->SelectObject(m_pen);
        m_dc->SelectObject(m_brush);
    }
    // Not copyable, so the restore runs exactly once, from the one object that recorded the state.
    CPainterState(const CPainterState&) = delete;
    CPainterState& operator=(const CPainterState&) = delete;

private:
    CDC* m_dc;
    CPen* m_pen;
    CBrush* m_brush;
};
} // namespace

void SetChartFormulaStore(CFormulaStore* store) { g_pChartStore = store; }

CDrawChart::~CDrawChart() = default;

void CDrawChart::DrawLevelTable(CDC* dc, const CRect& clip)
{
    const CTechAnalysisObj* mike = nullptr;
    for (auto& p : m_aIndicators)
        if (dynamic_cast<CTechAnalysisMIKE*>(p.get())) {
            mike = p.get();
            break;
        }
    // Without MIKE the table is released, so the next MIKE gets a new table whose columns are
    // measured again.
    if (!mike) {
        m_pLevelTable.reset();
        return;
    }
    // inside the plot, 10 pixels in from either side and 2 up from the bottom
    const CRect place(m_rcInner.left + 10, m_rcInner.top, m_rcInner.right - 10, m_rcInner.bottom - 2);
    // The table is created and its columns measured on this dc only once; every later call just
    // moves it to the plot's current place.
    if (!m_pLevelTable) {
        m_pLevelTable = std::make_unique<CDrawLevelTable>(place);
        m_pLevelTable->SetupColumns(dc);
    }
    m_pLevelTable->MoveTo(place);
    // The owner's title bar is used when in range, otherwise the last bar: with 100 bars and a
    // title bar of 150, bar becomes 99.
    int bar = m_pOwner ? m_pOwner->TitleBar() : m_nBarCount - 1;
    if (bar < 0 || bar >= m_nBarCount)
        bar = m_nBarCount - 1;
    // MIKE may hold fewer bars than the chart; the table is then not drawn this time.
    if (bar < 0 || bar >= mike->m_nBarCount)
        return;
    // the levels are prices in the bars' units, truncated to whole units
    auto whole = [](float v) { return std::fabs(v) < 2.0e9f ? static_cast<std::int32_t>(v) : 0; };
    std::int32_t levels[6];
    for (int l = 0; l < 6; ++l)
        levels[l] = whole(mike->Line(l, bar));
    // A zero divisor would divide the levels by zero, so it falls back to 1; with no owner the
    // table shows 2 decimals.
    const int divisor = m_pOwner && m_pOwner->m_nPriceDivisor ? m_pOwner->m_nPriceDivisor : 1;
    const int decimals = m_pOwner ? m_pOwner->m_nDecimals : 2;
    m_pLevelTable->SetLevelValues(levels, whole(mike->Line(6, bar)), divisor, decimals);
    m_pLevelTable->Draw(dc, clip, Services());
}
void SetEditIndicatorParamsHook(EditIndicatorParamsFn fn) { g_pfnEditParams = fn; }
void SetEditIndicatorListHook(EditIndicatorListFn fn) { g_pfnEditList = fn; }

// Brings the region up to date after an edit: with compute, every indicator is computed again from
// bar 0; the scale is always recalculated and the owner's view repainted at once without erasing
// its background.
void CDrawChart::RefreshAfterEdit(bool compute)
{
    if (compute) {
        // The count of computed bars is cleared before computing, so the region counts as computed
        // only once ComputeIndicators finishes.
        m_nComputedCount = 0;
        ComputeIndicators(0);
    }
    Recalc();
    if (m_pOwner && m_pOwner->m_pView) {
        m_pOwner->m_pView->Invalidate(FALSE);
        m_pOwner->m_pView->UpdateWindow();
    }
}

// Opens the editor hook that fits the number of indicators; its code 0 means nothing changed, 2
// means only a repaint is needed and any other nonzero code recomputes the indicators before
// repainting.
bool CDrawChart::EditParams()
{
    if (m_aIndicators.empty())
        return false;
    IndicatorEditContext ctx;
    ctx.pStore = ChartFormulaStore(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    // A callback the hook may call to recompute and repaint this region with the values as they
    // stand.
    ctx.fnPreview = [this] { RefreshAfterEdit(true); };
    // The average-line choice is offered only on a trend price region.
    ctx.bAverageLineOption = IsTrendPriceRegion(*this);
    int code = 0;
    if (m_aIndicators.size() < 2) {
        code = g_pfnEditParams ? g_pfnEditParams(*m_aIndicators.front(), ctx) : 0;
    } else {
        std::vector<CTechAnalysisObj*> list;
        for (auto& p : m_aIndicators)
            list.push_back(p.get());
        code = g_pfnEditList ? g_pfnEditList(list, ctx) : 0;
    }
    if (code == 0)
        return false;
    // Code 2 skips the recomputation; Recalc and the repaint still run.
    RefreshAfterEdit(code != 2);
    return true;
}

// Returns the store set by SetChartFormulaStore when there is one, else the frame's formulas; with
// neither a store nor a frame it returns null, and every creation path then gives no indicator.
CFormulaStore* ChartFormulaStore(const IFrameServices* f)
{
    if (g_pChartStore)
        return g_pChartStore;
    return f ? f->Formulas() : nullptr;
}

// ---- creation ----

IndicatorColorSource CDrawChart::IndicatorColors() const
{
    // Without an owner the source is empty; the returned function keeps a pointer to the owner's
    // services, not a copy, so it is valid only while those services are.
    if (!m_pOwner)
        return {};
    const CPageServices* services = &m_pOwner->Services();
    return [services](int id) { return services->Color(static_cast<DWORD>(id)); };
}

// Builds the two built-in names directly (the volume as id 5001, MIKE as id 5004); any other name
// is looked up in the formula store and built as a formula indicator, or null when the store or
// the name is absent.
std::unique_ptr<CTechAnalysisObj> CDrawChart::CreateIndicator(const std::string& name, const FORMERSETTINGS* settings)
{
    if (name == "VOLTICK") {
        auto v = std::make_unique<CTechAnalysisVolume>();
        v->SetColorSource(IndicatorColors());
        // The volume indicator starts from the first byte of the owner's key, or 0 without an
        // owner, in mode 1.
        v->Init(m_pOwner ? m_pOwner->m_key[0] : 0, 1);
        v->m_nId = 5001;
        return v;
    }
    if (name == "MIKE2") {
        auto m = std::make_unique<CTechAnalysisMIKE>(IndicatorColors());
        m->m_nId = 5004;
        // its window as the user set it for this period
        if (m_pOwner)
            m->LoadParams(m_pOwner->m_strPeriod.c_str());
        return m;
    }
    CFormulaStore* store = ChartFormulaStore(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    if (!store)
        return nullptr;
    // on a pair the name says the leg the formula reads ("B.MA"); a name without one reads the pair
    // itself, as the chart shows it. The formula manager's own choice of leg is left as it was.
    std::string own = name;
    // The store's leg choice is saved here and put back after the lookup on every path below, so
    // this call leaves it as it found it.
    const BYTE kept = FormerChoices().nLeg;
    // On a pair chart (kind 6) the formula reads leg 2 unless the name starts with A, B or C and a
    // dot: "B.MA" reads leg 1 and looks up "MA"; "B." alone is too short and is looked up as it
    // stands.
    if (m_pOwner && m_pOwner->m_byChartKind == 6) {
        FormerChoices().nLeg = 2;
        if (own.size() > 2 && own[1] == '.' && own[0] >= 'A' && own[0] <= 'C') {
            FormerChoices().nLeg = static_cast<BYTE>(own[0] - 'A');
            own.erase(0, 2);
        }
    }
    // 0xFFFF is the store's not-found index.
    const WORD index = store->FindFormulaByName(own);
    auto made = index == 0xFFFF ? nullptr : CreateFormulaIndicator(index, settings);
    FormerChoices().nLeg = kept;
    return made;
}

// Ids below the store's count are formula indexes; only past that are 5000 (the tower) and 5004
// (MIKE) recognised, so a store with more than 5000 formulas builds formula 5000 for id 5000. MIKE
// built here does not load the period's saved window as CreateIndicator does.
std::unique_ptr<CTechAnalysisObj> CDrawChart::CreateIndicatorById(int id)
{
    if (id < 0)
        return nullptr;
    CFormulaStore* store = ChartFormulaStore(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    if (store && id < store->GetCount())
        return CreateFormulaIndicator(id, nullptr);
    if (id == 5000) {
        auto t = std::make_unique<CTechAnalysisTow>();
        t->SetColorSource(IndicatorColors());
        t->m_nId = 5000;
        return t;
    }
    if (id == 5004) {
        auto m = std::make_unique<CTechAnalysisMIKE>(IndicatorColors());
        m->m_nId = 5004;
        return m;
    }
    return nullptr;
}

// Validates the index and the entry, describes the owner's security to the formula, initialises it
// from the store and lets the owner bind the chart's legs to it; a failure at any step gives null.
std::unique_ptr<CTechAnalysisObj> CDrawChart::CreateFormulaIndicator(int index, const FORMERSETTINGS* settings)
{
    CFormulaStore* store = ChartFormulaStore(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    if (!store || index < 0 || index >= store->GetCount())
        return nullptr;
    const FORMERINDEX& e = store->GetEntry(index);
    // pair formulas need a multi-leg chart; an entry without its own blob is never an indicator
    const bool pair = m_pOwner && m_pOwner->m_byChartKind == 6;
    // Kinds 5 and 6 are accepted only on a pair chart; an entry flagged kFormerNoBlob is refused
    // on any chart.
    if (((e.byKind == 5 || e.byKind == 6) && !pair) || (e.byAttr & kFormerNoBlob))
        return nullptr;
    FormerSecurity sec;
    if (m_pOwner) {
        // Zero divisors fall back to 1 so the formula never divides by them; without an owner the
        // security keeps its defaults.
        sec.dDivisor = m_pOwner->m_nPriceDivisor ? m_pOwner->m_nPriceDivisor : 1;
        sec.dVolUnit = m_pOwner->m_nVolDivisor ? m_pOwner->m_nVolDivisor : 1;
        sec.nDecimals = m_pOwner->m_nDecimals;
        // Copies exactly as many bytes of the owner's key as abKey holds.
        std::memcpy(sec.abKey, m_pOwner->m_key.data(), sizeof sec.abKey);
        sec.byChartKind = m_pOwner->m_byChartKind;
    }
    auto f = std::make_unique<CTechObjFormer>();
    f->SetColorSource(IndicatorColors());
    if (!f->Init(*store, index, settings, false, sec))
        return nullptr;
    if (m_pOwner && m_pOwner->m_fnBindLegs)
        m_pOwner->m_fnBindLegs(*f);
    return f;
}

// Steps from id through the first formulas, wrapping around, and returns the first one that
// builds, or null when none of them builds.
std::unique_ptr<CTechAnalysisObj> CDrawChart::CycleIndicator(int id, bool backwards)
{
    CFormulaStore* store = ChartFormulaStore(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    // the first formulas of the store, from 1 to 20 (or to the last one when there are fewer)
    const int last = store ? std::min(20, store->GetCount() - 1) : 0;
    if (last < 1)
        return nullptr;
    // At most last attempts, so a store where no id in the range builds ends the loop instead of
    // cycling forever.
    for (int tries = 0; tries < last; ++tries) {
        id += backwards ? -1 : 1;
        // Going back past 1 wraps to 19 (or to last when that is smaller); going forward past last
        // wraps to 1.
        if (id < 1)
            id = std::min(19, last);
        else if (id > last)
            id = 1;
        if (auto ind = CreateIndicatorById(id))
            return ind;
    }
    return nullptr;
}

// Mode 0 replaces every indicator with ind, but returns 0 and changes nothing when the current one
// has the same name ignoring case; any other mode appends ind. Indicators are computed only when
// bars exist, while the scale is always recalculated.
int CDrawChart::SetIndicator(std::unique_ptr<CTechAnalysisObj> ind, int mode)
{
    if (!ind)
        return 0;
    if (mode == 0 && CurrentIndicator() && strcasecmp(CurrentIndicator()->m_szName, ind->m_szName) == 0)
        return 0;
    if (mode == 0)
        m_aIndicators.clear();
    m_aIndicators.push_back(std::move(ind));
    m_nComputedCount = 0;
    if (m_pBars && m_nBarCount > 0)
        ComputeIndicators(0);
    Recalc();
    return 1;
}

// Only with all set and two or more indicators; the first indicator is kept and the others
// dropped.
void CDrawChart::RemoveIndicators(bool all)
{
    if (!all || m_aIndicators.size() < 2)
        return;
    m_aIndicators.resize(1);
    Recalc();
}

// Rebuilds every formula indicator named name from the store, and has every other formula
// indicator resolve its formula in the store again; returns 1, after recomputing, only when at
// least one was rebuilt.
int CDrawChart::RefreshFormulaIndicators(const std::string& name)
{
    CFormulaStore* store = ChartFormulaStore(m_pOwner ? m_pOwner->Services().Frame() : nullptr);
    if (!store)
        return 0;
    int done = 0;
    for (auto& ind : m_aIndicators) {
        auto* f = dynamic_cast<CTechObjFormer*>(ind.get());
        if (!f)
            continue;
        if (f->m_strFormula != name) {
            f->ResolveFormula(*store);
            continue;
        }
        // the rebuilt formula keeps what the user changed on this chart; the rest takes the
        // formula's new values
        FORMERSETTINGS keep{};
        f->GetChangedParams(keep);
        // When the rebuild fails the old indicator stays in its place.
        if (auto fresh = CreateIndicator(name, &keep)) {
            ind = std::move(fresh);
            ++done;
        }
    }
    if (done == 0)
        return 0;
    m_nComputedCount = 0;
    ComputeIndicators(0);
    Recalc();
    return 1;
}

// Sizes every indicator to the bar count and computes it from `from` to the end; with no bars each
// indicator is sized to 0. Afterwards the computed count and the first bar's time are recorded.
void CDrawChart::ComputeIndicators(int from)
{
    if (!m_pBars || m_nBarCount <= 0) {
        for (auto& ind : m_aIndicators)
            ind->SetBarCount(0);
        m_nComputedCount = 0;
        return;
    }
    // A start outside the bars computes everything from bar 0.
    if (from < 0 || from >= m_nBarCount)
        from = 0;
    for (auto& ind : m_aIndicators) {
        ind->SetBarCount(m_nBarCount);
        ind->Calc(m_pBars, from, m_nBarCount);
        // the tower stops at a broken reference: the user is told why the rest stays empty
        if (const auto* tow = dynamic_cast<const CTechAnalysisTow*>(ind.get());
            tow && !tow->m_strError.empty() && m_pOwner)
            m_pOwner->ShowSystemMessage(tow->m_strError);
    }
    m_nComputedCount = m_nBarCount;
    m_nComputedFirstTime = m_pBars[0].nTime;
}

// Appends one entry per indicator while out holds fewer than 20 entries, counting those already in
// it; at the cap it returns false, leaving the entries appended so far.
bool CDrawChart::SaveIndicatorList(std::vector<INDICATORENTRY>& out) const
{
    for (std::size_t i = 0; i < m_aIndicators.size(); ++i) {
        if (out.size() >= 20)
            return false;
        const CTechAnalysisObj& ind = *m_aIndicators[i];
        INDICATORENTRY e{};
        // The zeroed entry ends a shorter name; a name as long as szName or longer fills it
        // without a terminator.
        std::memcpy(e.szName, ind.m_szName, std::min(sizeof e.szName, std::strlen(ind.m_szName)));
        e.byKind = ind.m_byOption;
        // Low 7 bits are the region's index, the top bit marks the first indicator: index 3 gives
        // 0x83 for the first and 0x03 for the rest.
        e.byPanel = static_cast<BYTE>((m_nIndex & 0x7F) | (i == 0 ? 0x80 : 0));
        if (auto* f = dynamic_cast<const CTechObjFormer*>(&ind)) {
            FORMERSETTINGS s{};
            f->GetChangedParams(s);
            std::memcpy(e.abSettings, &s, sizeof s);
        }
        out.push_back(e);
    }
    return true;
}

// ---- ranges and drawing ----

void CDrawChart::RangeFor(const CTechAnalysisObj* ind, float* max, float* min) const
{
    // An indicator with its own scale uses its own min and max, widened by the margin percent on
    // each side: 10 to 30 at 5 percent gives m = 1, so 9 to 31. Any other indicator, or none, uses
    // the region's range divided by the indicator scale (0 counting as 1).
    if (ind && ind->m_bOwnScale) {
        ind->GetMinMax(min, max);
        if (m_bMargin && m_nMarginPct > 0) {
            const float m = (*max - *min) * m_nMarginPct * 0.01f;
            *max += m;
            *min -= m;
        }
        return;
    }
    const float s = m_fIndScale != 0 ? m_fIndScale : 1;
    *max = m_fMax / s;
    *min = m_fMin / s;
}

// Maps a value to a row of the inner plot, rounded to the nearest pixel; an empty or inverted
// range maps to the bottom. m_byFlag turns the axis so values grow downwards.
int CDrawChart::YOn(float v, float max, float min) const
{
    if (max <= min)
        return m_rcInner.bottom;
    const int h = m_rcInner.Height();
    // With top 0, bottom 100, max 50 and min 0, the value 25 gives d = 50 and y = 50.
    const int d = static_cast<int>(h * (static_cast<double>(v) - min) / (static_cast<double>(max) - min) + 0.5);
    int y = m_byFlag ? m_rcInner.top + d : m_rcInner.bottom - d;
    // A row on or past an edge is pulled in by the pen width: the value 50 above gives d = 100, y
    // = 0, moved to 0 + m_nPenWidth.
    if (y <= m_rcInner.top)
        y = m_rcInner.top + m_nPenWidth;
    if (y >= m_rcInner.bottom)
        y = m_rcInner.bottom - m_nPenWidth;
    return y;
}

// Paints each indicator by its type, the formula case tested first; an indicator holding fewer
// bars than the last visible one is not drawn at all.
void CDrawChart::DrawIndicators(CDC* dc, const CRect& clip)
{
    const int n = VisibleSpan();
    if (n <= 0)
        return;
    for (auto& p : m_aIndicators) {
        CTechAnalysisObj* ind = p.get();
        if (ind->m_nBarCount < m_nFirst + n)
            continue;
        if (auto* f = dynamic_cast<CTechObjFormer*>(ind)) {
            DrawFormula(dc, clip, *f);
            // the volume formula of a contract with open interest shows it as the volume bars would
            if (f->m_strFormula == "VOL" && ShowsOpenInterest() && !m_bOiDrawn)
                DrawOpenInterest(dc, clip, m_nFirst, m_nFirst + n);
        } else if (auto* t = dynamic_cast<CTechAnalysisTow*>(ind)) {
            // The tower records are indexed by bar, so the last visible bar must have one.
            if (static_cast<int>(t->m_aTow.size()) >= m_nFirst + n)
                DrawTowBars(dc, clip, m_nFirst, n, t->m_aTow.data());
        } else if (dynamic_cast<CTechAnalysisMIKE*>(ind)) {
            // MIKE is matched before the generic branch, so its lines never fall through to the
            // line drawing below.
            continue; // its lines are never curves: the level table shows them
        } else {
            if (auto* v = dynamic_cast<CTechAnalysisVolume*>(ind))
                DrawVolume(dc, clip, m_nFirst, m_nFirst + n, v->m_bTickMode != 0);
            // Bounded by both the line count and the stored lines; a line without a colour is
            // drawn in RGB(0,0,0).
            for (int l = 0; l < ind->m_nLineCount && l < static_cast<int>(ind->m_aLines.size()); ++l) {
                const COLORREF c = l < static_cast<int>(ind->m_aColors.size()) ? ind->m_aColors[l] : 0;
                DrawLineSeries(dc, clip, ind, 1, c, ind->m_aLines[l].data() + m_nFirst, n);
            }
        }
    }
}

// Draws each line of a formula by what its evaluation holds: variables not at all, draw calls
// through the primitive of their call, byte flags as candles or arrows, and values by the style
// set on the line.
void CDrawChart::DrawFormula(CDC* dc, const CRect& clip, const CTechObjFormer& f)
{
    const int n = VisibleSpan();
    const CFormulaEval& e = f.Eval();
    for (int i = 0; i < f.m_nLineCount; ++i) {
        const CFormulaEval::CLine& l = e.Line(i);
        const COLORREF c = f.GetLineColor(i);
        // The line's thickness is used only when marked thick, and never below 1.
        const int width = (l.byAttrFlags & CFormulaEval::LA_THICK) ? std::max<int>(1, l.dwThick) : 1;
        if (l.byKind & CFormulaEval::LK_VARIABLE)
            continue;
        if (l.byKind & CFormulaEval::LK_DRAW) {
            // Draw records are indexed by bar from 0, so the call needs m_nFirst + n of them and
            // takes the whole array with m_nFirst as the first bar.
            if (static_cast<int>(l.aDraw.size()) < m_nFirst + n)
                continue;
            const FORMULADRAWREC* recs = l.aDraw.data();
            switch (e.DrawCallId(i)) {
            case FID_DRAWTEXT:
                DrawTextAt(dc, e.DrawTextOf(i), recs, m_nFirst, n, false, c, &f);
                break;
            case FID_DRAWICON:
                DrawIconAt(dc, m_nFirst, n, recs, 1, &f);
                break;
            case FID_STICKLINE:
                // Stick lines take the candle body width and a solid fill.
                DrawStickLine(dc, clip, c, m_nFirst, n, recs, m_nBodyWidth, 0, &f);
                break;
            case FID_PARTLINE:
                DrawDotLine(dc, width, recs, m_nFirst, n, &f);
                break;
            default:
                break;
            }
            continue;
        }
        if (l.byKind & CFormulaEval::LK_BYTE) {
            if (static_cast<int>(l.aBytes.size()) < m_nFirst + n)
                continue;
            const BYTE* flags = l.aBytes.data() + m_nFirst;
            // A thickness of 64 selects candles, in the line's colour when it has one and theme
            // colour 55 otherwise; any other thickness is the arrows' style bits.
            if (l.dwThick == 64)
                DrawCandlesWhere(dc, clip, flags, n,
                                 (l.byAttrFlags & CFormulaEval::LA_COLOR) ? c : Services().Color(55));
            else
                DrawArrowsWhere(dc, clip, flags, n, static_cast<int>(l.dwThick));
            continue;
        }
        if (static_cast<int>(l.aValues.size()) < m_nFirst + n)
            continue;
        const float* s = l.aValues.data() + m_nFirst;
        // Without a style attribute the style is -1, which falls to the plain line.
        const int style = (l.byAttrFlags & CFormulaEval::LA_STYLE) ? static_cast<int>(l.dwStyle) : -1;
        switch (style) {
        case 0:
            // Style 0 draws sticks from 0 to each value in the line's colour; style 1 draws them
            // in theme colours 57 above 0 and 64 below.
            DrawScaledLine(dc, clip, &f, width, c, c, s, 0, n);
            break;
        case 1:
            DrawScaledLine(dc, clip, &f, width, Services().Color(57), Services().Color(64), s, 0, n);
            break;
        case 2:
            // Unlike its neighbours, this primitive takes the whole array and the bar range, not a
            // pointer at the first visible value.
            DrawUpDownSticks(dc, clip, m_nFirst, n, l.aValues.data(), &f);
            break;
        case 3:
        case 4:
        case 5:
            DrawCircleDots(dc, clip, &f, width, s, n, nullptr, style, c);
            break;
        case 7:
        case 8: {
            // Styles 7 and 8 scale to the visible values only; hi stays below lo when every
            // visible value is a gap, and nothing is drawn.
            float hi = -FLT_MAX, lo = FLT_MAX;
            for (int k = 0; k < n; ++k)
                if (!IsGap(s[k])) {
                    hi = std::max(hi, s[k]);
                    lo = std::min(lo, s[k]);
                }
            if (hi < lo)
                break;
            if (style == 7) {
                // The floor drops by a third of the spread but not below 0: 30 to 60 gives 20 to
                // 60, while 5 to 65 gives 0 to 65.
                lo = std::max(0.0f, lo - (hi - lo) / 3);
                DrawPolyline(dc, clip, width, c, s, n, hi, lo);
            } else {
                // Style 8 passes the visible low as the minimum, and DrawEdgeSticks leaves out
                // values equal to it, so the lowest bars show no stick.
                DrawEdgeSticks(dc, clip, std::max(1, m_nBodyWidth / 2), s, hi, lo, n, m_nFirst);
            }
            break;
        }
        default:
            DrawLineSeries(dc, clip, &f, width, c, s, n);
            break;
        }
    }
}

// Draws every indicator's title items on the title row from left onwards and returns the x just
// past them, so the next title starts there. The bar shown is the owner's title bar, else the
// cursor when set, else the last bar; one out of range falls back to the last.
int CDrawChart::DrawIndicatorTitles(CDC* dc, int left)
{
    if (m_aIndicators.empty() || m_nBarCount <= 0)
        return left;
    int bar = m_pOwner ? m_pOwner->TitleBar() : (m_nCursor >= 0 ? m_nCursor : m_nBarCount - 1);
    if (bar < 0 || bar >= m_nBarCount)
        bar = m_nBarCount - 1;
    auto width = [dc](const std::string& t) {
        return static_cast<int>(dc->GetTextExtent(t.c_str(), static_cast<int>(t.size())).cx);
    };
    int x = left;
    for (auto& ind : m_aIndicators) {
        const int dec = m_nAxisDecimals;
        auto items = ind->TitleItems(bar, ind->m_nLineCount ? 0 : 1, dec, x, width);
        // MIKE's values are in its level table: its title is its name
        if (dynamic_cast<CTechAnalysisMIKE*>(ind.get()) && items.size() > 1)
            items.resize(1);
        for (const TitleItem& it : items) {
            // Items are laid out left to right, so the first one starting past the title's right
            // edge ends this indicator's items.
            if (it.x >= m_rcTitle.right)
                break;
            dc->SetTextColor(it.color);
            CRect r(it.x, m_rcTitle.top, m_rcTitle.right, m_rcTitle.bottom);
            dc->DrawText(it.text.c_str(), static_cast<int>(it.text.size()), &r,
                         DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            // x moves to the right end of the furthest item drawn plus an 8-pixel gap, and the
            // next indicator starts its items there.
            x = std::max(x, it.x + width(it.text) + 8);
        }
    }
    return x;
}

// ---- primitives ----

void CDrawChart::DrawUpDownSticks(CDC* dc, const CRect& clip, int first, int count, const float* byBar,
                                  const CTechAnalysisObj* ind)
{
    // Draws a stick from 0 to each value, coloured by its own bar: rise when close is at or above
    // open, fall otherwise; a body one pixel wide or less is a line, a wider one a rectangle.
    float max, min;
    RangeFor(ind, &max, &min);
    CRect vis;
    if (max <= min || count <= 0 || first < 0 || first + count > m_nBarCount || !m_pBars ||
        !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen risePen(PS_SOLID, 1, Services().Color(55)), fallPen(PS_SOLID, 1, Services().Color(56));
    CBrush hollow(Services().Color(1)), solid(Services().Color(56));
    const int y0 = YOn(0, max, min);
    const int half = m_nBodyWidth / 2;
    CLineFills sticks(dc);
    // sticks filled as columns need no pens or brushes
    const bool select = m_nBodyWidth > 1 || !sticks.Fills();
    // -1 matches neither direction, so the first stick always selects its pen and brush; after
    // that they change only when the direction does.
    int dir = -1;
    for (int i = first; i < first + count; ++i) {
        // Bars outside the visible columns have no column position and are passed over.
        const int c = i - m_nFirst;
        if (c < 0 || c >= m_nVisible || IsGap(byBar[i]))
            continue;
        // m_aColX holds each column's centre: a body 5 wide (half 2) centred at 100 covers 98 to
        // 102.
        const int left = static_cast<int>(m_aColX[static_cast<std::size_t>(c)] - half);
        if (left + m_nBodyWidth < vis.left || left > vis.right)
            continue;
        const int up = m_pBars[i].nClose >= m_pBars[i].nOpen ? 1 : 0;
        if (up != dir && select) {
            dir = up;
            dc->SelectObject(up ? &risePen : &fallPen);
            dc->SelectObject(up ? &hollow : &solid);
        }
        const int y = YOn(byBar[i], max, min);
        // One-pixel sticks go through CLineFills; when it cannot fill, select is true and the
        // stroke uses the pen chosen above.
        if (m_nBodyWidth <= 1)
            sticks.Line(left, y0, left, y, up ? risePen.m_clr : fallPen.m_clr);
        else
            dc->Rectangle(left, std::min(y, y0), left + m_nBodyWidth, std::max(y, y0) + 1);
    }
}

// Draws each value as a dotted horizontal line across the plot, one pixel in every three, starting
// 2 in from the left; gaps are passed over.
void CDrawChart::DrawLevelLines(CDC* dc, const CRect& clip, const float* values, int n, COLORREF c,
                                const CTechAnalysisObj* ind)
{
    float max, min;
    RangeFor(ind, &max, &min);
    CRect vis;
    if (max <= min || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    for (int k = 0; k < n; ++k) {
        if (IsGap(values[k]))
            continue;
        const int y = YOn(values[k], max, min);
        for (int x = m_rcInner.left + 2; x < m_rcInner.right - 1; x += 3)
            dc->SetPixel(x, y, c);
    }
}

// Draws a stick from base to each non-zero value, gathered by side: up for values above base, down
// for those below; the base row is clamped inside the plot, and every stick end is pulled in by
// the pen width.
void CDrawChart::DrawScaledLine(CDC* dc, const CRect& clip, const CTechAnalysisObj* ind, int width, COLORREF up,
                                COLORREF down, const float* series, float base, int count)
{
    float max, min;
    RangeFor(ind, &max, &min);
    CRect vis;
    if (max <= min || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    const float r = max - min;
    const int h = m_rcInner.Height();
    const int y0 = m_byFlag ? m_rcInner.top + static_cast<int>(h * (base - min) / r + 0.5f)
                            : m_rcInner.bottom - static_cast<int>(h * (base - min) / r + 0.5f);
    CPainterState keep(dc);
    CPen upPen(PS_SOLID, width, up), downPen(PS_SOLID, width, down);
    // the sticks of each colour are gathered and drawn at once
    std::vector<QLine> ups, downs;
    const int yBase = std::clamp(y0, m_rcInner.top, m_rcInner.bottom);
    for (int c = 0; c < count && c < m_nVisible; ++c) {
        const float v = series[c];
        if (IsGap(v) || v == 0)
            continue;
        const int x = ColX(c);
        if (x + width < vis.left || x - width > vis.right)
            continue;
        // Rounds away from base on both sides: with h = 100 and r = 50, 12.3 gives 24.6 + 0.5, so
        // 25, and -12.3 gives -25.1, truncated to -25.
        const int d = static_cast<int>(h * (v - base) / r + (v > base ? 0.5f : -0.5f));
        int y = m_byFlag ? y0 + d : y0 - d;
        y = std::clamp(y, m_rcInner.top + m_nPenWidth, m_rcInner.bottom - m_nPenWidth);
        // the stick ends on y itself: one past it, as a line leaves out its last pixel
        const int yEnd = y + (y < yBase ? -1 : 1);
        (v > base ? ups : downs).push_back(QLine(x, yBase, x, yEnd));
    }
    CLineFills columns(dc);
    // Lines of width 1 are filled when CLineFills can fill; otherwise the side's pen is selected
    // once and each stick stroked.
    auto draw = [&](const std::vector<QLine>& lines, CPen& pen) {
        if (lines.empty())
            return;
        if (width <= 1 && columns.Fills()) {
            for (const QLine& l : lines)
                columns.Line(l.x1(), l.y1(), l.x2(), l.y2(), pen.m_clr);
            return;
        }
        dc->SelectObject(&pen);
        for (const QLine& l : lines) {
            dc->MoveTo(l.x1(), l.y1());
            dc->LineTo(l.x2(), l.y2());
        }
    };
    draw(ups, upPen);
    draw(downs, downPen);
}

void CDrawChart::DrawLineSeries(CDC* dc, const CRect& clip, const CTechAnalysisObj* ind, int width, COLORREF c,
                                const float* series, int count)
{
    float max, min;
    RangeFor(ind, &max, &min);
    DrawPolyline(dc, clip, width, c, series, count, max, min);
}

// Draws the values as polylines clipped to the visible plot, broken at every gap; a width below 1
// draws a one-pixel dotted pen. The dc's clip region is saved and restored around the drawing.
void CDrawChart::DrawPolyline(CDC* dc, const CRect& clip, int width, COLORREF c, const float* series, int count,
                              float max, float min)
{
    CRect vis;
    if (max - min == 0 || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen pen(width < 1 ? PS_DOT : PS_SOLID, std::max(1, width), c);
    dc->SelectObject(&pen);
    // inside the plot: the segment that crosses its edge stops there
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&vis);
    // each unbroken run goes out as one polyline; its last point is set as well, so that a lone
    // point shows as one pixel
    std::vector<POINT> run;
    run.reserve(static_cast<std::size_t>(std::min(count, m_nVisible)));
    auto flush = [&] {
        if (run.size() > 1)
            PolylineInBands(dc, run.data(), static_cast<int>(run.size()), vis);
        if (!run.empty())
            dc->SetPixel(run.back().x, run.back().y, c);
        run.clear();
    };
    // Columns before the first point inside the plot are skipped; once a run has started, the
    // first point past the edge is kept and ends it, so the segment crossing the edge is drawn and
    // then clipped.
    for (int k = 0; k < count && k < m_nVisible; ++k) {
        const float v = series[k];
        if (IsGap(v)) {
            flush();
            continue;
        }
        const int x = ColX(k);
        const bool inside = x >= vis.left && x < vis.right;
        if (!inside && run.empty())
            continue;
        run.push_back(POINT{x, YOn(v, max, min)});
        // a point past the edge ends the line after the segment that crosses it
        if (!inside)
            flush();
    }
    flush();
    dc->RestoreDC(saved);
}

// Draws a mark at each value: shape 3 an X, 4 a hollow circle, 5 one pixel, and any other shape a
// line joining the points and broken at gaps. The radius is half the column pitch and at least 1:
// a pitch of 9 gives 4, so marks 9 pixels across.
void CDrawChart::DrawCircleDots(CDC* dc, const CRect& clip, const CTechAnalysisObj* ind, int width, const float* series,
                                int count, const BYTE* flags, int shape, COLORREF c)
{
    float max, min;
    RangeFor(ind, &max, &min);
    CRect vis;
    if (max <= min || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    const int r = std::max(1, static_cast<int>(m_fPitch * 0.5f));
    CPen pen(PS_SOLID, std::max(1, width), c), upPen(PS_SOLID, 1, Services().Color(57)),
        downPen(PS_SOLID, 1, Services().Color(64));
    dc->SelectObject(&pen);
    // The null brush leaves the circles hollow.
    dc->SelectStockObject(NULL_BRUSH);
    bool open = false;
    for (int k = 0; k < count && k < m_nVisible; ++k) {
        if (IsGap(series[k])) {
            open = false;
            continue;
        }
        const int x = ColX(k), y = YOn(series[k], max, min);
        if (x + r < vis.left || x - r > vis.right)
            continue;
        // With flags, each mark's one-pixel pen is chosen per column: colour 57 where set, 64
        // where not.
        if (flags)
            dc->SelectObject(flags[k] ? &upPen : &downPen);
        switch (shape) {
        case 3:
            dc->MoveTo(x - r, y - r);
            dc->LineTo(x + r + 1, y + r + 1);
            dc->MoveTo(x + r, y - r);
            dc->LineTo(x - r - 1, y + r + 1);
            break;
        case 4:
            dc->Ellipse(x - r, y - r, x + r + 1, y + r + 1);
            break;
        case 5:
            dc->SetPixel(x, y, c);
            break;
        default:
            if (open)
                dc->LineTo(x, y);
            else
                dc->MoveTo(x, y);
            open = true;
            break;
        }
    }
}

// Draws a stick from the plot's edge (the bottom, or the top when the axis is turned) to each
// value, coloured by the bar's close against the previous close.
void CDrawChart::DrawEdgeSticks(CDC* dc, const CRect& clip, int half, const float* series, float max, float min,
                                int count, int first)
{
    CRect vis;
    if (max <= min || !m_pBars || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen risePen(PS_SOLID, 1, Services().Color(55)), fallPen(PS_SOLID, 1, Services().Color(56));
    dc->SelectObject(&risePen);
    const int edge = m_byFlag ? m_rcInner.top + m_nPenWidth : m_rcInner.bottom - m_nPenWidth;
    for (int k = 0; k < count && k < m_nVisible; ++k) {
        const int bar = first + k;
        // A value equal to min gets no stick, so the visible low passed in by style 8 draws
        // nothing.
        if (IsGap(series[k]) || series[k] == min || bar >= m_nBarCount)
            continue;
        // The pen is chosen before the visibility test, so an equal close keeps the colour set by
        // the bar before it even when that bar was off screen; bar 0 keeps the pen selected last,
        // rise at the start.
        if (bar > 0) {
            if (m_pBars[bar].nClose > m_pBars[bar - 1].nClose)
                dc->SelectObject(&risePen);
            else if (m_pBars[bar].nClose < m_pBars[bar - 1].nClose)
                dc->SelectObject(&fallPen);
        }
        const int x = ColX(k);
        if (x + half < vis.left || x - half > vis.right)
            continue;
        const int y = YOn(series[k], max, min);
        dc->MoveTo(x, edge);
        dc->LineTo(x, y - 1);
    }
}

// Draws the tower's bodies on the region's own price scale, not an indicator's: bit 0x80 of a
// record's flags splits the body at its reference price, rise above and fall below; otherwise bit
// 1 picks rise or fall for the whole body.
void CDrawChart::DrawTowBars(CDC* dc, const CRect& clip, int first, int count, const TOWRECORD* recs)
{
    CRect vis;
    if (m_fMax <= m_fMin || first < 0 || first + count > m_nBarCount || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen risePen(PS_SOLID, 1, Services().Color(55)), fallPen(PS_SOLID, 1, Services().Color(56));
    CBrush hollow(Services().Color(1)), solid(Services().Color(56));
    const int half = m_nBodyWidth / 2;
    for (int i = first; i < first + count; ++i) {
        const int c = i - m_nFirst;
        if (c < 0 || c >= m_nVisible)
            continue;
        const TOWRECORD& t = recs[i];
        const int left = static_cast<int>(m_aColX[static_cast<std::size_t>(c)] - half);
        const int yTop = ValueToYClamped(static_cast<float>(t.nTop));
        // One row lower so the rectangle includes the bottom row.
        const int yBottom = ValueToYClamped(static_cast<float>(t.nBottom)) + 1;
        if (!(t.byFlags & 0x80)) {
            dc->SelectObject((t.byFlags & 1) ? &risePen : &fallPen);
            dc->SelectObject((t.byFlags & 1) ? &hollow : &solid);
            dc->Rectangle(left, yTop, left + m_nBodyWidth, yBottom);
        } else {
            const int yRef = ValueToYClamped(static_cast<float>(t.nRef));
            dc->SelectObject(&risePen);
            dc->SelectObject(&hollow);
            // The rise part ends one row below yRef and the fall part starts at yRef, so the two
            // parts share that row.
            dc->Rectangle(left, yTop, left + m_nBodyWidth, yRef + 1);
            dc->SelectObject(&fallPen);
            dc->SelectObject(&solid);
            dc->Rectangle(left, yRef, left + m_nBodyWidth, yBottom);
        }
    }
}

// Draws a candle for each visible column whose flag is set, all in colour c: hollow when close is
// at or above open, filled otherwise.
void CDrawChart::DrawCandlesWhere(CDC* dc, const CRect& clip, const BYTE* flags, int count, COLORREF c)
{
    CRect vis;
    if (m_fMax <= m_fMin || !m_pBars || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen pen(PS_SOLID, 1, c);
    CBrush hollow(Services().Color(1)), solid(c);
    dc->SelectObject(&pen);
    const int half = m_nBodyWidth / 2;
    for (int k = 0; k < count && k < m_nVisible && m_nFirst + k < m_nBarCount; ++k) {
        if (!flags[k])
            continue;
        const Bar& b = m_pBars[m_nFirst + k];
        const int x = ColX(k), left = static_cast<int>(m_aColX[static_cast<std::size_t>(k)] - half);
        if (left + m_nBodyWidth < vis.left || left > vis.right)
            continue;
        dc->MoveTo(x, ValueToYClamped(static_cast<float>(b.nHigh)));
        // One row past the low, since LineTo leaves out its last pixel.
        dc->LineTo(x, ValueToYClamped(static_cast<float>(b.nLow)) + 1);
        dc->SelectObject(b.nClose >= b.nOpen ? &hollow : &solid);
        const int yO = ValueToYClamped(static_cast<float>(b.nOpen)), yC = ValueToYClamped(static_cast<float>(b.nClose));
        dc->Rectangle(left, std::min(yO, yC), left + m_nBodyWidth, std::max(yO, yC) + 1);
    }
}

// Draws an OHLC bar for each flagged column: a wick from high to low, the open tick to the left
// and the close tick to the right.
void CDrawChart::DrawOhlcBarsWhere(CDC* dc, const CRect& clip, const BYTE* flags, int count, COLORREF c)
{
    CRect vis;
    if (m_fMax <= m_fMin || !m_pBars || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen pen(PS_SOLID, 1, c);
    dc->SelectObject(&pen);
    // At least one pixel of tick on each side, even for bodies 1 pixel wide.
    const int half = std::max(1, m_nBodyWidth / 2);
    for (int k = 0; k < count && k < m_nVisible && m_nFirst + k < m_nBarCount; ++k) {
        if (!flags[k])
            continue;
        const Bar& b = m_pBars[m_nFirst + k];
        const int x = ColX(k);
        if (x + half < vis.left || x - half > vis.right)
            continue;
        dc->MoveTo(x, ValueToYClamped(static_cast<float>(b.nHigh)));
        dc->LineTo(x, ValueToYClamped(static_cast<float>(b.nLow)) + 1);
        const int yO = ValueToYClamped(static_cast<float>(b.nOpen)), yC = ValueToYClamped(static_cast<float>(b.nClose));
        // With half 3 at x = 50, the open tick covers 47 to 49 and the close tick 51 to 53; LineTo
        // leaves out each end it reaches.
        dc->MoveTo(x - half, yO);
        dc->LineTo(x, yO);
        dc->MoveTo(x + 1, yC);
        dc->LineTo(x + half + 1, yC);
    }
}

// Draws each visible bar as a column of square boxes from its low up to its high: X marks on a
// rising bar, O marks on a falling one.
void CDrawChart::DrawPointFigure(CDC* dc, const CRect& clip, int first, int end)
{
    CRect vis;
    if (!vis.IntersectRect(&m_rcInner, &clip) || m_fMax <= m_fMin || !m_pBars || first < 0 || first >= end ||
        end > m_nBarCount)
        return;
    CPainterState keep(dc);
    const COLORREF rise = Services().Color(55), fall = Services().Color(56);
    CPen risePen(PS_SOLID, 1, rise), fallPen(PS_SOLID, 1, fall);
    dc->SelectStockObject(NULL_BRUSH);
    // square boxes as wide as a candle's body, at least 3 px so an X and an O stay apart
    const int box = std::max(3, m_nBodyWidth);
    const int half = box / 2;
    const auto [c0, c1] = VisibleColumns(first, end);
    for (int c = c0; c < c1; ++c) {
        const Bar& b = m_pBars[m_nFirst + c];
        const int x = ColX(c);
        if (x + half < vis.left || x - half > vis.right)
            continue;
        const bool up = b.nClose >= b.nOpen;
        dc->SelectObject(up ? &risePen : &fallPen);
        const int yTop = ValueToYClamped(static_cast<float>(b.nHigh));
        // From y = 101 up to a high at row 80 with box 5, boxes end at 101, 96, 91, 86 and 81; the
        // last reaches row 76, above the high, since the loop stops only once y is at or above it.
        const int yBottom = ValueToYClamped(static_cast<float>(b.nLow)) + 1;
        // whole boxes from the low up; a bar shorter than one box still shows one
        for (int y = yBottom; y > yTop || y == yBottom; y -= box) {
            // Each box is cut to the visible plot, and one left under 2 pixels tall is passed
            // over.
            const int top = std::max(y - box, vis.top), bottom = std::min(y, vis.bottom);
            if (bottom - top < 2)
                continue;
            if (up) {
                dc->MoveTo(x - half, top);
                dc->LineTo(x + half + 1, bottom);
                dc->MoveTo(x + half, top);
                dc->LineTo(x - half - 1, bottom);
            } else {
                dc->Ellipse(x - half, top, x + half + 1, bottom);
            }
        }
    }
}

// Draws an arrow at each flagged bar: style bit 2 is a sell arrow above the high in colour 56,
// otherwise a buy arrow below the low in colour 55; bit 1 leaves it hollow, and bit 16 draws an
// open head on a stem instead of a filled arrow.
void CDrawChart::DrawArrowsWhere(CDC* dc, const CRect& clip, const BYTE* flags, int count, int style)
{
    CRect vis;
    if (m_fMax <= m_fMin || !m_pBars || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    const bool sell = (style & 2) != 0;
    const COLORREF c = Services().Color(sell ? 56 : 55);
    CPen pen(PS_SOLID, 1, c);
    CBrush fill(c), hollow(Services().Color(1));
    dc->SelectObject(&pen);
    dc->SelectObject((style & 1) ? &hollow : &fill);
    // A pitch of 8 or more gives half the pitch, a smaller one 4.
    const int s = m_fPitch >= 8 ? static_cast<int>(m_fPitch * 0.5f) : 4;
    for (int k = 0; k < count && k < m_nVisible && m_nFirst + k < m_nBarCount; ++k) {
        if (!flags[k])
            continue;
        const Bar& b = m_pBars[m_nFirst + k];
        const int x = ColX(k);
        if (x + s < vis.left || x - s > vis.right)
            continue;
        const int dir = sell ? -1 : 1; // the tip points at the bar: down onto a high, up onto a low
        const int tip =
            sell ? ValueToYClamped(static_cast<float>(b.nHigh)) - 2 : ValueToYClamped(static_cast<float>(b.nLow)) + 2;
        // For a buy at a low on row 200 with s = 4: tip 202, head 206, tail 210, and the stem is 2
        // to each side (w).
        const int head = tip + dir * s, tail = head + dir * s;
        const int w = std::max(1, s / 2);
        if (style & 16) {
            dc->MoveTo(x - s, head);
            dc->LineTo(x, tip);
            dc->LineTo(x + s, head);
            dc->Rectangle(x - w, std::min(head, tail), x + w + 1, std::max(head, tail) + 1);
        } else {
            POINT pts[7] = {{x, tip},      {x + s, head}, {x + w, head}, {x + w, tail},
                            {x - w, tail}, {x - w, head}, {x - s, head}};
            dc->Polygon(pts, 7);
        }
    }
}

// Writes text beside a bar at a value's row, with an arrow pointing at the bar: right of it, or
// flipped to its left when it would pass the plot's right edge. The font is restored at the end;
// the background mode and the text colour are left as set.
void CDrawChart::DrawArrowLabel(CDC* dc, int bar, float value, const std::string& text, bool arrow, COLORREF c,
                                const CTechAnalysisObj* ind)
{
    const int col = bar - m_nFirst;
    if (col < 0 || col >= m_nVisible)
        return;
    float max, min;
    RangeFor(ind, &max, &min);
    if (max <= min)
        return;
    CFont* old = dc->SelectObject(SysCtrlGetFont(21));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(c);
    const int x = ColX(col);
    int y = YOn(value, max, min);
    std::string shown = arrow ? "←" + text : text;
    CSize sz = dc->GetTextExtent(shown.c_str(), static_cast<int>(shown.size()));
    int left = x + 2;
    if (left + sz.cx > m_rcInner.right) {
        // flipped left of the bar, the arrow after the text
        shown = arrow ? text + "→" : text;
        sz = dc->GetTextExtent(shown.c_str(), static_cast<int>(shown.size()));
        left = x - 2 - sz.cx;
    }
    // Centred on the value's row, but lifted so it never runs below the plot.
    int top = y - sz.cy / 2;
    if (top + sz.cy > m_rcInner.bottom)
        top = m_rcInner.bottom - sz.cy;
    dc->TextOut(left, top, shown.c_str(), static_cast<int>(shown.size()));
    dc->SelectObject(old);
}

void CDrawChart::DrawTextAt(CDC* dc, const std::string& text, const FORMULADRAWREC* recs, int first, int count,
                            bool arrow, COLORREF c, const CTechAnalysisObj* ind)
{
    // A colour of -1 asks for the theme's colour 21.
    if (c == static_cast<COLORREF>(-1))
        c = Services().Color(21);
    for (int i = first; i < first + count; ++i)
        if (recs[i].byFlag && !IsGap(recs[i].fValue1))
            DrawArrowLabel(dc, i, recs[i].fValue1, text, arrow, c, ind);
}

// Draws one of four fixed marks, 9 pixels wide and centred on each flagged column at its first
// value: an up triangle, a down triangle, a circle or a square, by kind 1 to 4; any other kind
// draws nothing.
void CDrawChart::DrawIconAt(CDC* dc, int first, int count, const FORMULADRAWREC* recs, int kind,
                            const CTechAnalysisObj* ind)
{
    if (kind < 1 || kind > 4)
        return;
    float max, min;
    RangeFor(ind, &max, &min);
    if (max <= min)
        return;
    // four small marks drawn in place of picture icons: up and down triangles, a circle, a square
    static const COLORREF kColors[4] = {RGB(230, 40, 40), RGB(40, 190, 60), RGB(240, 200, 0), RGB(60, 140, 255)};
    CPainterState keep(dc);
    CPen pen(PS_SOLID, 1, kColors[kind - 1]);
    CBrush fill(kColors[kind - 1]);
    dc->SelectObject(&pen);
    dc->SelectObject(&fill);
    for (int i = first; i < first + count; ++i) {
        const int col = i - m_nFirst;
        if (!recs[i].byFlag || IsGap(recs[i].fValue1) || col < 0 || col >= m_nVisible)
            continue;
        const int x = ColX(col) - 4, y = YOn(recs[i].fValue1, max, min);
        if (kind == 1) {
            POINT p[3] = {{x + 4, y - 4}, {x + 8, y + 4}, {x, y + 4}};
            dc->Polygon(p, 3);
        } else if (kind == 2) {
            POINT p[3] = {{x, y - 4}, {x + 8, y - 4}, {x + 4, y + 4}};
            dc->Polygon(p, 3);
        } else if (kind == 3) {
            dc->Ellipse(x, y - 4, x + 9, y + 5);
        } else {
            dc->Rectangle(x, y - 4, x + 9, y + 5);
        }
    }
}

// Draws a rectangle between the two values of each flagged bar. A negative hollow strokes a dotted
// pen, and any non-zero one fills with the background colour (theme colour 1).
void CDrawChart::DrawStickLine(CDC* dc, const CRect& clip, COLORREF c, int first, int count, const FORMULADRAWREC* recs,
                               int width, int hollow, const CTechAnalysisObj* ind)
{
    float max, min;
    RangeFor(ind, &max, &min);
    CRect vis;
    if (max <= min || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    CPainterState keep(dc);
    CPen pen(hollow < 0 ? PS_DOT : PS_SOLID, 1, c);
    CBrush fill(c), empty(Services().Color(1));
    dc->SelectObject(&pen);
    dc->SelectObject(hollow ? &empty : &fill);
    // Width 6 gives half 3, so rectangles 7 pixels wide; any width below 4 gives 3.
    const int half = std::max(width / 2, 1);
    for (int i = first; i < first + count; ++i) {
        const int col = i - m_nFirst;
        if (!recs[i].byFlag || col < 0 || col >= m_nVisible || IsGap(recs[i].fValue1) || IsGap(recs[i].fValue2))
            continue;
        const int x = ColX(col);
        if (x + half < vis.left || x - half > vis.right)
            continue;
        const int y1 = YOn(recs[i].fValue1, max, min), y2 = YOn(recs[i].fValue2, max, min);
        dc->Rectangle(x - half, std::min(y1, y2), x + half + 1, std::max(y1, y2) + 1);
    }
}

// Joins the first values of the flagged visible bars with a line whose colour can change at each
// point; the colour travels in the bits of the record's second value.
void CDrawChart::DrawDotLine(CDC* dc, int width, const FORMULADRAWREC* recs, int first, int count,
                             const CTechAnalysisObj* ind)
{
    float max, min;
    RangeFor(ind, &max, &min);
    if (max <= min)
        return;
    CPainterState keep(dc);
    std::unique_ptr<CPen> pen;
    COLORREF penColor = 0;
    bool have = false;
    for (int i = first; i < first + count; ++i) {
        const int col = i - m_nFirst;
        // a bar without a point is passed over: the line joins the present points
        if (!recs[i].byFlag || IsGap(recs[i].fValue1) || col < 0 || col >= m_nVisible)
            continue;
        std::int32_t bits;
        std::memcpy(&bits, &recs[i].fValue2, sizeof bits);
        // Only the low 24 bits are kept as the colour.
        const COLORREF c = static_cast<COLORREF>(bits) & 0xFFFFFF;
        const int x = ColX(col), y = YOn(recs[i].fValue1, max, min);
        if (!pen || c != penColor) {
            auto next = std::make_unique<CPen>(PS_SOLID, std::max(1, width), c);
            // The new pen is selected before the old one is released, so the dc never holds a
            // destroyed pen.
            dc->SelectObject(next.get());
            pen = std::move(next);
            penColor = c;
        }
        if (have)
            dc->LineTo(x, y);
        else
            dc->MoveTo(x, y);
        // LineTo leaves out its end, so each point is set as well.
        dc->SetPixel(x, y, c);
        have = true;
    }
}

// Labels the highest high and the lowest low of the bars from first on, each only when a single
// bar reaches it; nothing is drawn when the two are equal.
void CDrawChart::DrawHighLowMarks(CDC* dc, const CRect& clip, int first, int count)
{
    CRect vis;
    if (!m_pBars || count <= 0 || first < 0 || first + count > m_nBarCount || !vis.IntersectRect(&m_rcInner, &clip))
        return;
    // A new extreme resets its count, then counts itself: highs 5, 7, 7 leave hiBar at the first 7
    // with hiN = 2, so no label.
    int hiBar = first, loBar = first, hiN = 0, loN = 0;
    for (int i = first; i < first + count; ++i) {
        if (m_pBars[i].nHigh > m_pBars[hiBar].nHigh)
            hiBar = i, hiN = 0;
        if (m_pBars[i].nHigh == m_pBars[hiBar].nHigh)
            ++hiN;
        if (m_pBars[i].nLow < m_pBars[loBar].nLow)
            loBar = i, loN = 0;
        if (m_pBars[i].nLow == m_pBars[loBar].nLow)
            ++loN;
    }
    if (m_pBars[hiBar].nHigh == m_pBars[loBar].nLow)
        return;
    // Divided the way RangeFor divides the region's range for a null indicator, so each label sits
    // on its bar's price.
    const double div = m_fIndScale != 0 ? m_fIndScale : 1;
    char buf[40];
    const COLORREF c = Services().Color(21);
    if (hiN == 1) {
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(m_nPriceDecimals, 0, 9), m_pBars[hiBar].nHigh / div);
        DrawArrowLabel(dc, hiBar, static_cast<float>(m_pBars[hiBar].nHigh / div), buf, true, c, nullptr);
    }
    if (loN == 1) {
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(m_nPriceDecimals, 0, 9), m_pBars[loBar].nLow / div);
        DrawArrowLabel(dc, loBar, static_cast<float>(m_pBars[loBar].nLow / div), buf, true, c, nullptr);
    }
}

// Reads the fixed scale of a region holding exactly one ready formula from the formula's header;
// in every other case the result keeps its defaults.
CDrawChart::FormulaScale CDrawChart::FixedFormulaScale() const
{
    FormulaScale out;
    if (m_aIndicators.size() != 1)
        return out;
    const auto* f = dynamic_cast<const CTechObjFormer*>(m_aIndicators.front().get());
    if (!f || !f->Eval().IsReady())
        return out;
    // the header is packed: its values are read by copy
    FORMULAHEADER h;
    std::memcpy(&h, &f->Eval().Blob().Header(), sizeof h);
    float lines[7];
    std::memcpy(lines, h.afRefLines, sizeof lines);
    // "#n min max": a scale of n lines; otherwise up to seven reference lines are its levels
    if (h.byHashCount >= 2 && h.byHashCount <= 7) {
        out.nRows = h.byHashCount - 1;
        out.fMin = std::min(lines[0], lines[1]);
        out.fMax = std::max(lines[0], lines[1]);
        if (!(out.fMax > out.fMin) || !std::isfinite(out.fMax) || !std::isfinite(out.fMin))
            out.nRows = 0; // a scale without extent is none
        return out;
    }
    // With no hash lines, each finite reference line among the first byRefLineCount becomes a
    // level; counts of 1 or over 7 give neither rows nor levels.
    if (h.byHashCount == 0 && h.byRefLineCount <= 7) {
        for (int i = 0; i < h.byRefLineCount; ++i)
            if (std::isfinite(lines[i]))
                out.aLevels.push_back(lines[i]);
        out.nLevels = static_cast<int>(out.aLevels.size());
    }
    return out;
}
