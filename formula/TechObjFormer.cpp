/*
 * Runs one compiled formula of the store as a chart indicator. Init binds it through Bind, picks
 * the leg it reads, takes saved parameter values and colours, and sets up precision, lines and
 * colours in that order. Calc then runs the evaluator over windows of bars, CalcRange derives the
 * value range the panel scales by, and TitleItems builds the title texts. ResolveFormula binds
 * again by name after the store changes, keeping the changed parameters, colours, leg, bar count
 * and computed span. The shared choices object and the quote-source hook serve every indicator,
 * and EvalForQuote evaluates a formula once for a quote-table cell.
 */
#include "formula/TechObjFormer.h"

#include "formula/FormulaStore.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

IMPLEMENT_DYNCREATE(CTechObjFormer, CTechAnalysisObj)

FormerQuoteSource g_pfnFormerQuoteSource = nullptr;

// A function-local static: it is built on the first call, and every caller gets the same object.
CFormerChoices& FormerChoices()
{
    static CFormerChoices s_choices;
    return s_choices;
}

namespace {
// Marks a line that has no explicit colour in m_aLineColors. GetChangedParams treats any other
// value there as a user colour.
constexpr DWORD kNoColor = 0xFFFFFFFF;
} // namespace

// Copies the global switch only in the FenShiTu mode, so in other modes the flag stays 0 and the
// evaluator's moving average stays off. Init and SetParamsAndRecalc call it, so a later change of
// the global takes effect only at those points.
void CTechObjFormer::TakeAverageLineSwitch()
{
    m_bFenShiTuMa = HasAverageLineSwitch() && FormerChoices().nFenShiTuMa ? 1 : 0;
    m_eval.SetMovingAverage(m_bFenShiTuMa != 0);
}

// The index is range-checked before the store is touched. On any failure m_nFormula, m_byKind and
// m_strFormula are left unchanged.
bool CTechObjFormer::Bind(const CFormulaStore& store, int index)
{
    if (index < 0 || index >= store.GetCount())
        return false;
    const CFormulaBlob* f = store.GetFormula(index);
    if (!f || !f->IsAttached() || !m_eval.Init(f->Data(), f->Size()))
        return false;
    m_nFormula = index;
    m_byKind = store.GetEntry(index).byKind;
    m_strFormula = store.GetName(index);
    return true;
}

bool CTechObjFormer::Init(const CFormulaStore& store, int index, const FORMERSETTINGS* settings, bool colorBase,
                          const FormerSecurity& sec)
{
    // Free comes first, so a second Init drops the colour overrides, the computed end and the bar
    // pointer of the earlier binding.
    Free();
    if (!Bind(store, index))
        return false;
    // an ordinary formula on a pair is applied to the chosen leg; a pair formula reads the pair itself
    const bool onLeg = sec.byChartKind == 6 && m_byKind != 5 && m_byKind != 6;
    // On a pair chart, nLeg 0, 1 or 2 gives leg 1, 2 or 3, and any value of 3 or above gives leg
    // 1. Everywhere else the leg is 0, the chart's own security. For example, nLeg 1 gives leg 2,
    // named "B." plus the formula's name.
    ApplyLeg(onLeg ? (FormerChoices().nLeg >= 3 ? 1 : FormerChoices().nLeg + 1) : 0);
    m_nId = static_cast<DWORD>(index);
    m_bColorBase = colorBase ? 1 : 0;
    const FORMULAHEADER& h = m_eval.Blob().Header();
    m_byOverlay = h.byOverlay;
    m_nParamCount = m_eval.ParamCount();
    // Slots past the formula's parameter count are zeroed, so LineTitle and GetChangedParams never
    // read stale values.
    for (int i = 0; i < 6; ++i)
        m_aParamValues[i] = i < m_nParamCount ? m_eval.Param(i) : 0;
    // Saved values apply only when their count equals the formula's. Otherwise the compiled values
    // stay and SetParams is not called.
    if (settings && settings->byParams == m_nParamCount && m_nParamCount > 0) {
        for (int i = 0; i < m_nParamCount; ++i)
            m_aParamValues[i] = settings->afParams[i];
        m_eval.SetParams(m_aParamValues, m_nParamCount);
    }
    // Must run before SetupLines: it stores sec in m_sec, and the lines are set up with m_sec's
    // byDataKind.
    UpdatePrecision(sec);
    m_eval.SetupLines(m_strFormula, m_sec.byDataKind);
    TakeAverageLineSwitch();
    m_nLineCount = m_eval.LineCount();
    // Default colours must exist before ApplyColors overrides them, and SetupColors sizes its
    // arrays from m_nLineCount.
    SetupColors();
    if (settings) {
        // the record is packed: its colours are copied out before they are read
        DWORD colors[6];
        std::memcpy(colors, reinterpret_cast<const BYTE*>(settings) + offsetof(FORMERSETTINGS, adwColors),
                    sizeof colors);
        // At most six saved colours are applied, whatever byColors says.
        ApplyColors(colors, std::min<int>(settings->byColors, 6));
    }
    return true;
}

bool CTechObjFormer::ResolveFormula(const CFormulaStore& store)
{
    const WORD index = store.FindFormulaByName(m_strFormula);
    if (index == 0xFFFF || !store.GetFormula(index))
        return false;
    // Everything that must outlive the next Init is captured first. Init calls Free, which clears
    // m_pBars and m_nCalcEnd, and binding again takes the leg from the current choice.
    FORMERSETTINGS keep{};
    GetChangedParams(keep);
    const int bars = m_nBarCount;
    const BARRECORD* data = m_pBars;
    const int end = m_nCalcEnd;
    const BYTE leg = m_byLeg;
    if (!Init(store, index, &keep, m_bColorBase != 0, m_sec))
        return false;
    ApplyLeg(leg); // the leg it was bound to, whatever leg the chart chooses now
    SetBarCount(bars);
    // Recomputes the whole span [0, end) that was computed before, over the bars of the earlier
    // binding.
    if (data && end > 0)
        Calc(data, 0, end);
    return true;
}

void CTechObjFormer::UpdatePrecision(const FormerSecurity& sec)
{
    m_sec = sec;
    // A zero divisor or volume unit becomes 1, so values divided by them stay finite.
    if (m_sec.dVolUnit == 0)
        m_sec.dVolUnit = 1;
    if (m_sec.dDivisor == 0)
        m_sec.dDivisor = 1;
    // A digit in the header gives that many decimals ('3' gives 3). 'P', or an overlaid formula,
    // takes the security's price decimals. Anything else, including a blank or no compiled
    // formula, gives 2.
    const char p = m_eval.IsReady() ? m_eval.Blob().Header().chPrecision : ' ';
    if (p >= '0' && p <= '9')
        m_nDecimals = p - '0';
    else if (p == 'P' || m_byOverlay)
        m_nDecimals = sec.nDecimals;
    else
        m_nDecimals = 2;
    if (m_eval.IsReady()) {
        CFormulaLegData leg;
        leg.dDivisor = m_sec.dDivisor;
        leg.dVolUnit = m_sec.dVolUnit;
        leg.byDataKind = m_sec.byDataKind;
        // Leg 0 is the chart's own security; SetLeg fills legs 1 to 5.
        m_eval.SetLegData(0, leg);
    }
    // The key is kept for RefreshQuotes, which skips any leg whose key starts with 0.
    std::memcpy(m_aLegKeys[0], m_sec.abKey, sizeof m_aLegKeys[0]);
}

void CTechObjFormer::ApplyLeg(BYTE leg)
{
    m_byLeg = leg;
    m_eval.SetOwnLeg(leg);
    // Leg 2 with formula MA gives "B.MA". The name is cut to fit m_szName, and the last byte is
    // kept 0.
    const std::string name = leg ? std::string(1, static_cast<char>('A' + leg - 1)) + "." + m_strFormula : m_strFormula;
    std::memset(m_szName, 0, sizeof m_szName);
    std::strncpy(m_szName, name.c_str(), sizeof m_szName - 1);
}

void CTechObjFormer::SetLeg(int leg, const BARRECORD* bars, int count, double divisor, double volUnit, const BYTE* key7)
{
    // Legs outside 1 to 5 are ignored; UpdatePrecision sets leg 0.
    if (leg < 1 || leg > 5)
        return;
    CFormulaLegData d;
    d.pBars = bars;
    // A null bars pointer forces a count of 0, and a negative count becomes 0.
    d.nCount = bars ? std::max(count, 0) : 0;
    d.dDivisor = divisor;
    d.dVolUnit = volUnit;
    m_eval.SetLegData(leg, d);
    // The key is cleared first, so a null key7 leaves the leg with no quote to read.
    std::memset(m_aLegKeys[leg], 0, sizeof m_aLegKeys[leg]);
    if (key7)
        std::memcpy(m_aLegKeys[leg], key7, sizeof m_aLegKeys[leg]);
}

void CTechObjFormer::RefreshQuotes()
{
    // most formulas read only bars: looking up six legs' quotes on every new bar would be wasted
    if (!g_pfnFormerQuoteSource || !m_eval.ReadsLiveQuote())
        return;
    // Leg 0 is included. The hook refills each keyed leg's quote fields, zeroing them first.
    for (int leg = 0; leg < 6; ++leg)
        if (m_aLegKeys[leg][0])
            g_pfnFormerQuoteSource(m_aLegKeys[leg], *m_eval.LegData(leg));
}

void CTechObjFormer::SetupColors()
{
    // Lines with a colour attribute keep it in both arrays. Other non-variable lines take
    // successive table colours from 144 when m_bColorBase is set, or from 49 otherwise; two
    // uncoloured lines get 49 and 50. Variables keep 0 and use no table index. Only explicitly
    // coloured lines leave kNoColor in m_aLineColors.
    m_aLineColors.assign(static_cast<std::size_t>(m_nLineCount), kNoColor);
    m_aColors.assign(static_cast<std::size_t>(m_nLineCount), 0);
    int next = m_bColorBase ? 144 : 49;
    for (int i = 0; i < m_nLineCount; ++i) {
        const CFormulaEval::CLine& l = m_eval.Line(i);
        if (l.byAttrFlags & CFormulaEval::LA_COLOR) {
            m_aLineColors[i] = l.dwColor;
            m_aColors[i] = l.dwColor;
        } else if (!(l.byKind & CFormulaEval::LK_VARIABLE)) {
            m_aColors[i] = IndicatorColor(next++);
        }
    }
}

void CTechObjFormer::ApplyColors(const DWORD* colors, int n)
{
    // Colours are used in order by non-variable lines only, the same order GetChangedParams writes
    // them in. A colour equal to the current one is not recorded as explicit, so a saved default
    // stays a default.
    int k = 0;
    for (int i = 0; i < m_nLineCount && k < n; ++i) {
        if (m_eval.Line(i).byKind & CFormulaEval::LK_VARIABLE)
            continue;
        const DWORD c = colors[k++];
        if (c != GetLineColor(i)) {
            m_aLineColors[i] = c;
            m_aColors[i] = c;
        }
    }
}

COLORREF CTechObjFormer::GetLineColor(int line) const
{
    // A line out of range gives 0.
    if (line < 0 || line >= m_nLineCount)
        return 0;
    return m_aColors[line];
}

void CTechObjFormer::Free()
{
    CTechAnalysisObj::Free();
    m_aLineColors.clear();
    // Clearing these stops SetParamsAndRecalc from recomputing over the bars of an earlier
    // binding.
    m_nCalcEnd = 0;
    m_pBars = nullptr;
}

void CTechObjFormer::SetBarCount(int n)
{
    // n below 1 empties the series and resets the range. An unchanged n does nothing. A smaller n
    // cuts m_nCalcEnd (end 500 with n 300 gives 300), so a later recalculation stays within the
    // bars.
    if (n < 1) {
        m_eval.SetBarCount(0);
        m_nBarCount = 0;
        m_nCalcEnd = 0;
        ResetRange();
        return;
    }
    if (n != m_nBarCount) {
        m_eval.SetBarCount(n);
        m_nBarCount = n;
        m_nCalcEnd = std::min(m_nCalcEnd, n);
    }
}

void CTechObjFormer::Calc(const BARRECORD* bars, int begin, int end)
{
    if (!bars || !ValidWindow(begin, end))
        return;
    // m_pBars is kept for SetParamsAndRecalc. Quotes are refreshed before evaluation, so the
    // formula reads current live values.
    m_pBars = bars;
    RefreshQuotes();
    m_eval.Calc(bars, begin, end);
    // The end only grows, so a call for the newest bar alone does not shrink the span recomputed
    // later.
    m_nCalcEnd = std::max(m_nCalcEnd, end);
}

bool CTechObjFormer::IsValueLine(int line) const
{
    if (line < 0 || line >= m_nLineCount)
        return false;
    const CFormulaEval::CLine& l = m_eval.Line(line);
    // Only kind 0 counts; any kind flag excludes the line.
    return l.byKind == 0;
}

float CTechObjFormer::LineValue(int line, int bar) const
{
    if (line < 0 || line >= m_nLineCount || bar < 0 || bar >= m_nBarCount)
        return kNoValue;
    const auto& v = m_eval.Line(line).aValues;
    // A bar past the line's computed values reads as missing.
    return bar < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(bar)] : kNoValue;
}

void CTechObjFormer::GetLineValueAt(int bar, float out[2]) const
{
    out[0] = LineValue(0, bar);
    out[1] = LineValue(1, bar);
}

bool CTechObjFormer::HasFixedScale() const { return m_eval.IsReady() && m_eval.Blob().Header().byRefLineCount >= 2; }

void CTechObjFormer::CalcRange(const BARRECORD* bars, int begin, int end, int reset)
{
    // With no bars the range is reset and nothing is scanned. A zero reset extends the range kept
    // from earlier calls; take skips the missing marker and NaN.
    if (m_nBarCount == 0) {
        ResetRange();
        return;
    }
    if (!ValidWindow(begin, end))
        return;
    if (reset)
        ResetRange();
    auto take = [&](float v) {
        if (v >= kNoValue || v != v)
            return;
        m_fMax = std::max(m_fMax, v);
        m_fMin = std::min(m_fMin, v);
    };
    if (m_byOverlay && bars) {
        // the price bars of the chart share the scale of an overlaid formula
        for (int b = begin; b < end; ++b) {
            // Stored prices are divided by the divisor: a high of 12345 with divisor 1000
            // contributes 12.345.
            take(static_cast<float>(bars[b].nHigh / m_sec.dDivisor));
            take(static_cast<float>(bars[b].nLow / m_sec.dDivisor));
        }
    }
    for (int i = 0; i < m_nLineCount; ++i) {
        const CFormulaEval::CLine& l = m_eval.Line(i);
        if (l.byKind & CFormulaEval::LK_DRAW) {
            // Drawing lines contribute only flagged bars, and they contribute their second value
            // only for draw call 2502.
            const bool stick = m_eval.DrawCallId(i) == 2502;
            for (int b = begin; b < end && b < static_cast<int>(l.aDraw.size()); ++b) {
                if (!l.aDraw[b].byFlag)
                    continue;
                take(l.aDraw[b].fValue1);
                if (stick)
                    take(l.aDraw[b].fValue2);
            }
            continue;
        }
        // Other non-value kinds, and lines with style 7, are left out of the range.
        if (l.byKind != 0 || ((l.byAttrFlags & CFormulaEval::LA_STYLE) && l.dwStyle == 7))
            continue;
        // the same test as take(), without branches: the visible bars are scanned at every push
        const float* v = l.aValues.data();
        const int stop = std::min(end, static_cast<int>(l.aValues.size()));
        float hi = m_fMax, lo = m_fMin;
        for (int b = begin; b < stop; ++b) {
            const float x = v[b];
            const bool ok = x < kNoValue; // false for the no-value marker and NaN
            hi = ok && x > hi ? x : hi;
            lo = ok && x < lo ? x : lo;
        }
        m_fMax = hi;
        m_fMin = lo;
        // A line with style 2 pulls a positive minimum down to 0, so values from 3 to 8 give a
        // range of 0 to 8.
        if ((l.byAttrFlags & CFormulaEval::LA_STYLE) && l.dwStyle == 2 && m_fMin > 0)
            m_fMin = 0;
    }
    // A range whose maximum is below its minimum gets none of the adjustments below.
    if (m_fMax < m_fMin)
        return;
    // In zero mode the range always reaches across 0: a minimum of 2 and maximum of 10 become
    // -0.05 and 10, and -10 to -2 becomes -10 to 0.05.
    if (m_eval.GetMode() == CFormulaEval::MODE_ZERO) {
        if (m_fMin > 0)
            m_fMin = -m_fMax * 0.005f;
        if (m_fMax < 0)
            m_fMax = -m_fMin * 0.005f;
    }
    // A flat range is widened so the scale has height: 0 becomes 0 to 1, and 5 becomes 4.975 to 5.
    // For -4 the minimum becomes -3.98, which the swap turns into -4 to -3.98.
    if (m_fMax == m_fMin) {
        if (m_fMax == 0)
            m_fMax = 1;
        else
            m_fMin = m_fMax * 0.995f;
        // a flat negative line keeps its range the right way round
        if (m_fMin > m_fMax)
            std::swap(m_fMin, m_fMax);
    }
}

std::string CTechObjFormer::LineTitle(int line) const
{
    if (line < 0 || line >= m_nLineCount)
        return {};
    // A name such as MA_1 has its suffix replaced by parameter 1's value: MA_1 with 5 gives MA5.
    // Anything after the digit is dropped. A slot past the parameter count prints 0, and a digit
    // outside 1 to 6 leaves the name as it is.
    std::string name = m_eval.Blob().StmtNameUtf8(m_eval.Line(line).nStmt);
    const std::size_t u = name.find('_');
    if (u != std::string::npos && u + 1 < name.size() && name[u + 1] >= '1' && name[u + 1] <= '6') {
        const int p = name[u + 1] - '1';
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", p < m_nParamCount ? m_aParamValues[p] : 0.0f);
        name = name.substr(0, u) + buf;
    }
    return name;
}

std::vector<TitleItem> CTechObjFormer::TitleItems(int bar, int, int, int left,
                                                  const std::function<int(const std::string&)>& textWidth) const
{
    // The first item is the name with its parameters, such as "MA(5,10)". Then each value line
    // adds "name:value" in its colour, and x advances by the measured width plus 10 after the head
    // or 8 after each value.
    std::vector<TitleItem> items;
    if (bar < 0 || bar >= m_nBarCount)
        return items;
    int x = left;
    std::string head = m_szName;
    // the trend's parameter is the moving average's length: without it the parameter has no use
    if (m_nParamCount > 0 && (!HasAverageLineSwitch() || m_bFenShiTuMa)) {
        head += "(";
        for (int i = 0; i < m_nParamCount; ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%g", i ? "," : "", static_cast<double>(m_aParamValues[i]));
            head += buf;
        }
        head += ")";
    }
    items.push_back({head, IndicatorColor(80), x});
    x += textWidth(head) + 10;
    // the header's line count is a digit; a blank (or nothing) shows every line
    const BYTE lc = m_eval.Blob().Header().byReserved;
    // A header byte of '3' shows the first three value lines. A skipped line still counts toward
    // the limit, because shown grows before the checks.
    const int limit = lc >= '1' && lc <= '9' ? lc - '0' : 0;
    int shown = 0;
    for (int i = 0; i < m_nLineCount; ++i) {
        if (!IsValueLine(i))
            continue;
        if (limit > 0 && shown >= limit)
            break;
        ++shown;
        const float v = LineValue(i, bar);
        std::string name = LineTitle(i);
        // a tick series of bid and ask prices: the two lines are those prices
        if (m_eval.GetMode() == CFormulaEval::MODE_TICK && (m_sec.byDataKind & 0x10)) {
            if (name == "Price")
                name = "Bid";
            else if (name == "Average")
                name = "Ask";
        }
        if (i == 1 && ShowsMovingAverage()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "MA%d", m_eval.MovingAverageLength());
            name = buf;
        }
        // A line with no value at this bar, or a name of 21 bytes or more, gets no item.
        if (v >= kNoValue || name.size() >= 21)
            continue;
        const std::string text = name + ":" + FormatFixedValue(static_cast<double>(v), m_nDecimals);
        items.push_back({text, GetLineColor(i), x});
        x += textWidth(text) + 8;
    }
    return items;
}

void CTechObjFormer::GetChangedParams(FORMERSETTINGS& out) const
{
    // Counts stay 0 unless something changed, and Init then keeps the defaults. Parameters are
    // written only when one differs from the compiled current value.
    std::memset(&out, 0, sizeof out);
    bool changed = false;
    const FORMULAHEADER& h = m_eval.Blob().Header();
    for (int i = 0; i < m_nParamCount; ++i)
        changed = changed || m_aParamValues[i] != h.aParams[i].fCurrent;
    if (changed) {
        out.byParams = static_cast<BYTE>(m_nParamCount);
        for (int i = 0; i < m_nParamCount; ++i)
            out.afParams[i] = m_aParamValues[i];
    }
    bool coloured = false;
    int k = 0;
    DWORD colors[6] = {};
    // Every non-variable line's colour, up to six, is written, explicit or default, in the order
    // ApplyColors reads them. They are written only when at least one line has an explicit colour.
    for (int i = 0; i < m_nLineCount && k < 6; ++i) {
        if (m_eval.Line(i).byKind & CFormulaEval::LK_VARIABLE)
            continue;
        coloured = coloured || m_aLineColors[i] != kNoColor;
        colors[k++] = GetLineColor(i);
    }
    if (coloured) {
        out.byColors = static_cast<BYTE>(k);
        std::memcpy(out.adwColors, colors, sizeof colors);
    }
}

void CTechObjFormer::SetParamsAndRecalc(const float* values, int n)
{
    // Values past the parameter count are ignored, and the whole array goes to the evaluator. Bars
    // are recomputed over [0, m_nCalcEnd) only when some were computed before.
    n = std::min(n, m_nParamCount);
    for (int i = 0; i < n; ++i)
        m_aParamValues[i] = values[i];
    m_eval.SetParams(m_aParamValues, m_nParamCount);
    TakeAverageLineSwitch();
    if (m_pBars && m_nCalcEnd > 0) {
        RefreshQuotes();
        m_eval.Calc(m_pBars, 0, m_nCalcEnd);
    }
}

bool EvalForQuote(const CFormulaStore& store, FormerQuoteRow& row, int columnId, std::string& text,
                  QuoteCellFormat format)
{
    // Only the first nColumns, clamped to 0 to 5, are searched.
    const int n = std::clamp(row.nColumns, 0, 5);
    FormerColumn* col =
        std::find_if(row.aColumns, row.aColumns + n, [&](const FormerColumn& c) { return c.nId == columnId; });
    if (col == row.aColumns + n)
        return false;
    // Value and text are cleared first, so every later early return leaves the cell with no value
    // and still returns true.
    col->dValue = kNoValue;
    text = format(false, 0, col->byDecimals);
    // The name field may have no terminator, so at most its size is read.
    const WORD index =
        store.FindFormulaByName(std::string(col->szFormula, strnlen(col->szFormula, sizeof col->szFormula)));
    const CFormulaBlob* f = index == 0xFFFF ? nullptr : store.GetFormula(index);
    CFormulaEval eval;
    if (!f || !eval.Init(f->Data(), f->Size()) || eval.StmtCount() < 1)
        return true;
    // Stored parameters apply only when their count matches the formula's.
    if (col->nParams > 0 && col->nParams == eval.ParamCount())
        eval.SetParams(col->afParams, col->nParams);
    CFormulaEval::CQuoteInput in;
    for (int leg = 0; leg < 6; ++leg)
        in.apLegs[leg] = row.abLeg[leg] ? &row.aLegs[leg] : nullptr;
    // Reads a sibling column's dValue as it stands now, matched by formula name. A name with no
    // matching column gives kNoValue.
    in.fnColumn = [&row, n](std::string_view name) {
        for (int i = 0; i < n; ++i)
            if (name == std::string_view(row.aColumns[i].szFormula, strnlen(row.aColumns[i].szFormula, 9)))
                return row.aColumns[i].dValue;
        return static_cast<double>(kNoValue);
    };
    // the formula's first statement as written: the compiler's own nameless statements that hold
    // compound arguments come before the statement they belong to, the user's variables carry their
    // names. A formula compiled before variables were named stores all of them nameless: there a
    // leading variable is the compiler's when a call takes it as an argument, as the column read it then.
    const CFormulaBlob& blob = eval.Blob();
    bool named = false;
    for (int i = 0; i < eval.StmtCount() && !named; ++i)
        named = blob.Stmt(i)->byKind == FS_VARIABLE && blob.Stmt(i)->wName != kFormulaNone;
    std::vector<bool> argument(static_cast<std::size_t>(eval.StmtCount()), false);
    if (!named)
        for (int i = 0; i < blob.ArgCount(); ++i)
            if (const FORMULANODE* a = blob.Arg(i); a->wKind == FN_VARIABLE && a->adw[0] < argument.size())
                argument[a->adw[0]] = true;
    auto compilers = [&](int i) {
        return named ? blob.Stmt(i)->wName == kFormulaNone : static_cast<bool>(argument[static_cast<std::size_t>(i)]);
    };
    int first = 0;
    // With nameless compiler statements v0 and v1 followed by the user's first statement, first
    // becomes 2. If every statement is skipped, statement 0 is evaluated.
    while (first < eval.StmtCount() && blob.Stmt(first)->byKind == FS_VARIABLE && compilers(first))
        ++first;
    const double v = eval.EvaluateQuote(first < eval.StmtCount() ? first : 0, in);
    // Values not strictly between -kNoValue and kNoValue, NaN included, stay as no value.
    if (!(v < kNoValue) || !(v > -static_cast<double>(kNoValue)))
        return true;
    col->dValue = v;
    text = format(true, v, col->byDecimals);
    return true;
}

std::string FormatQuoteValue(bool has, double value, int decimals)
{
    if (!has)
        return " －";
    // 255 decimals falls through to %g, so 12.5 prints as "12.5".
    if (decimals != 255)
        return FormatFixedValue(value, decimals);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}
