/*
 * Keeps chart indicators' parameters, per-bar line values, colours and the value range of the
 * visible bars, stores parameter lists in a profile file, and implements the volume, MIKE and
 * tower indicators. An indicator is set up by Init (directly or from a derived Init or
 * constructor), may take stored parameters through LoadParams, is sized by SetBarCount, filled by
 * Calc over a bar window and measured by CalcRange. Calc and CalcRange do nothing when the window
 * leaves [0, m_nBarCount). kNoValue marks a bar without a value, which ranges and titles pass
 * over.
 */
#include "formula/Indicator.h"

#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
std::string g_strSettings = "duZezera.cfg";

// Copies at most N-1 bytes and always ends with a zero, so longer text is cut: a 40-character name
// keeps 38 in m_szName[39]. Null copies as empty.
template <std::size_t N>
void CopyText(char (&dst)[N], const char* src)
{
    std::strncpy(dst, src ? src : "", N - 1);
    dst[N - 1] = 0;
}
} // namespace

void SetIndicatorSettingsFile(const std::string& path) { g_strSettings = path; }
const std::string& IndicatorSettingsFile() { return g_strSettings; }

bool ReadIndicatorParams(const std::string& name, const std::string& periodKey, std::vector<int>& out)
{
    // The "\x01" default tells a missing entry from one that is present but empty; an empty value
    // returns true with an empty list.
    const std::string v = GetPrivateProfileString(name, periodKey, "\x01", g_strSettings);
    if (v == "\x01")
        return false;
    out.clear();
    // Splits on ';' and reads each item with atoi: "5;10;" gives 5 and 10, an empty or non-numeric
    // item in the middle gives 0, and blank text after the last ';' adds nothing.
    std::size_t i = 0;
    while (i < v.size()) {
        const std::size_t end = v.find(';', i);
        const std::string item = v.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (end == std::string::npos && item.find_first_not_of(" \t") == std::string::npos)
            break; // nothing after the last ';'
        out.push_back(std::atoi(item.c_str()));
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return true;
}

bool WriteIndicatorParams(const std::string& name, const std::string& periodKey, const std::vector<int>& values)
{
    std::string v;
    for (int x : values)
        v += std::to_string(x) + ";";
    return WritePrivateProfileString(name, periodKey, v, g_strSettings) != FALSE;
}

IMPLEMENT_DYNCREATE(CTechAnalysisObj, CObject)

CTechAnalysisObj::CTechAnalysisObj() = default;
CTechAnalysisObj::~CTechAnalysisObj() = default;

void CTechAnalysisObj::Free()
{
    m_aParams.clear();
    m_aColors.clear();
    m_aLevels.clear();
    m_aLines.clear();
    m_nParamCount = 0;
    m_nLineCount = 0;
    m_nBarCount = 0;
    ResetRange();
}

void CTechAnalysisObj::Init(const char* name, int nParams, int nLines, int nLevels)
{
    Free();
    CopyText(m_szName, name);
    if (nParams > 0) {
        m_aParams.assign(nParams, 0);
        m_nParamCount = nParams;
    }
    if (nLines > 0) {
        m_nLineCount = nLines;
        // Lines start empty and get their length from SetBarCount; line i takes colour id 49+i, so
        // two lines take 49 and 50.
        m_aLines.assign(nLines, {});
        m_aColors.resize(nLines);
        for (int i = 0; i < nLines; ++i)
            m_aColors[i] = IndicatorColor(49 + i);
    }
    if (nLevels > 0)
        m_aLevels.assign(nLevels, 0.0F);
    CopyText(m_szPeriodKey, "日线");
}

void CTechAnalysisObj::LoadParams(const char* periodKey)
{
    std::vector<int> v;
    if (!ReadIndicatorParams(m_szName, periodKey, v))
        return;
    // Stored values fill parameters from the first; extra values are dropped and missing ones keep
    // their value, so a stored "7;" changes only the first of two.
    for (int i = 0; i < m_nParamCount && i < static_cast<int>(v.size()); ++i)
        m_aParams[i] = v[i];
    CopyText(m_szPeriodKey, periodKey);
}

void CTechAnalysisObj::SetBarCount(int n)
{
    if (n < 1) {
        for (auto& l : m_aLines)
            l.clear();
        m_nBarCount = 0;
        ResetRange();
        return;
    }
    if (n == m_nBarCount)
        return;
    // values past the old count stay unset (no value) until the next Calc
    for (auto& l : m_aLines)
        l.resize(n, kNoValue);
    m_nBarCount = n;
}

void CTechAnalysisObj::CalcRange(const BARRECORD*, int begin, int end, int reset)
{
    // Without bars the range is reset to empty (max -FLT_MAX, min FLT_MAX); a window outside the
    // bars leaves the range as it was.
    if (m_nBarCount == 0) {
        ResetRange();
        return;
    }
    if (!ValidWindow(begin, end))
        return;
    if (reset)
        ResetRange();
    for (const auto& l : m_aLines) {
        if (static_cast<int>(l.size()) < end)
            continue;
        for (int b = begin; b < end; ++b) {
            const float v = l[b];
            if (v >= kNoValue)
                continue;
            m_fMax = std::max(m_fMax, v);
            m_fMin = std::min(m_fMin, v);
        }
    }
    // At least one value was seen and all were equal: the range is widened so it has height, e.g.
    // all 0 gives 0 to 1 and all 8 gives 4 to 8.
    if (m_fMax != -FLT_MAX && m_fMax == m_fMin) {
        if (m_fMax == 0)
            m_fMax = 1.0F;
        else
            m_fMin = m_fMax * 0.5F;
    }
}

int CTechAnalysisObj::MaxParam() const
{
    int m = 0;
    for (int i = 0; i < m_nParamCount; ++i)
        m = std::max(m, m_aParams[i]);
    return m;
}

float CTechAnalysisObj::Line(int line, int bar) const
{
    if (line < 0 || line >= static_cast<int>(m_aLines.size()) || bar < 0 ||
        bar >= static_cast<int>(m_aLines[line].size()))
        return kNoValue;
    return m_aLines[line][bar];
}

std::string FormatFixedValue(double value, int decimals)
{
    char buf[64];
    // Decimals outside 0..9 are clamped; -0.0004 with 3 decimals prints "-0.000" and is returned
    // as "0.000".
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 9), value);
    // printf keeps the sign of a small negative that rounds to nothing ("-0.000")
    if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1))
        return buf + 1;
    return buf;
}

std::vector<TitleItem> CTechAnalysisObj::TitleItems(int bar, int divisor, int decimals, int left,
                                                    const std::function<int(const std::string&)>& textWidth) const
{
    std::vector<TitleItem> items;
    if (bar < 0 || bar >= m_nBarCount)
        return items;
    int x = left;
    if (m_nLineCount != 0) {
        items.push_back({m_szName, IndicatorColor(80), x});
        x += textWidth(m_szName) + 10;
    }
    std::vector<std::string> names;
    const std::string all = m_szLineNames;
    // Splits m_szLineNames on ';' without an empty tail, so "5PMA;10PMA;" gives two names, while
    // ";X" gives an empty first name whose line is then skipped.
    for (std::size_t i = 0; i <= all.size();) {
        const std::size_t end = all.find(';', i);
        if (end == std::string::npos) {
            if (i < all.size())
                names.push_back(all.substr(i));
            break;
        }
        names.push_back(all.substr(i, end - i));
        i = end + 1;
    }
    const int dec = std::clamp(decimals, 0, 9);
    // Lines beyond the names get no title; a line with an empty name adds nothing and takes no
    // room.
    for (int i = 0; i < m_nLineCount && i < static_cast<int>(names.size()); ++i) {
        if (names[i].empty())
            continue;
        const COLORREF c = i < static_cast<int>(m_aColors.size()) ? m_aColors[i] : 0;
        items.push_back({names[i], c, x});
        x += textWidth(names[i]) + 10;
        const float v = Line(i, bar);
        double shown = v;
        if (divisor != 0)
            shown /= divisor;
        const std::string text = FormatFixedValue(shown, dec);
        if (v < kNoValue)
            items.push_back({text, c, x});
        x += textWidth(text) + 10; // a missing value still takes its place
    }
    return items;
}

// ---- volume ----

IMPLEMENT_DYNCREATE(CTechAnalysisVolume, CTechAnalysisObj)

void CTechAnalysisVolume::Init(BYTE option, BYTE tickMode)
{
    m_byOption = option;
    m_bTickMode = tickMode;
    m_dwStyle = 18;
    // Tick mode gets no parameters or lines; otherwise two averages of 5 and 10 bars.
    if (tickMode) {
        CTechAnalysisObj::Init("VOLTICK", 0, 0, 0);
    } else {
        if (option & 0x04)
            m_dwStyle = 65535; // volume bars hidden
        CTechAnalysisObj::Init("VOL", 2, 2, 0);
        SetParamsFrom({5, 10}, 2);
        CopyText(m_szLineNames, "5PMA;10PMA");
    }
    m_fMin = 0;
}

// Needs n within the sizes of values, m_aParams and m_aColors; {5, 10} gives the names
// "5PMA;10PMA;", and line i takes colour id 50+i, one above the base Init's 49+i.
void CTechAnalysisVolume::SetParamsFrom(const std::vector<int>& values, int n)
{
    m_szLineNames[0] = 0;
    std::string names;
    for (int i = 0; i < n; ++i) {
        m_aParams[i] = values[i];
        names += std::to_string(values[i]) + "PMA;";
        m_aColors[i] = IndicatorColor(50 + i);
    }
    CopyText(m_szLineNames, names.c_str());
}

void CTechAnalysisVolume::LoadParams(const char* periodKey)
{
    std::vector<int> v;
    if (!ReadIndicatorParams(m_szName, periodKey, v))
        return;
    int n = static_cast<int>(v.size());
    // Only the first two values are checked for zero: "0;5;" gives no averages, "5;0;" one, while
    // "5;10;0;" keeps three, the last with period 0, which Calc leaves alone.
    if (n > 0 && v[0] == 0)
        n = 0; // a zero ends the list
    else if (n > 1 && v[1] == 0)
        n = 1;
    n = std::min(n, 64);
    // A list no longer than the present parameters shrinks the arrays in place; a longer one
    // re-runs Init for n parameters and lines, then restores the bar count so the new lines get
    // their length.
    if (n <= m_nParamCount) {
        m_nParamCount = m_nLineCount = n;
        m_aParams.resize(n);
        m_aLines.resize(n);
        m_aColors.resize(n);
        SetParamsFrom(v, n);
    } else {
        const int bars = m_nBarCount;
        // The name is copied out first because Init copies into m_szName from the pointer it gets.
        const std::string name = m_szName;
        CTechAnalysisObj::Init(name.c_str(), n, n, 0);
        m_fMin = 0;
        SetParamsFrom(v, n);
        SetBarCount(bars);
    }
    CopyText(m_szPeriodKey, periodKey);
}

void CTechAnalysisVolume::Calc(const BARRECORD* bars, int begin, int end)
{
    if (!bars || !ValidWindow(begin, end))
        return;
    for (int i = 0; i < m_nLineCount && i < static_cast<int>(m_aLines.size()); ++i) {
        const int n = m_aParams[i];
        auto& line = m_aLines[i];
        if (n <= 0 || static_cast<int>(line.size()) < end)
            continue;
        for (int b = begin; b < end; ++b) {
            // Simple mean of the n volumes ending at bar b: with n=5, bars 0 to 3 get no value and
            // bar 4 averages bars 0 to 4. Each bar re-sums its n volumes.
            if (b < n - 1) {
                line[b] = kNoValue;
                continue;
            }
            double sum = 0;
            for (int k = b - n + 1; k <= b; ++k)
                sum += bars[k].nVolume;
            line[b] = static_cast<float>(sum / n);
        }
    }
}

void CTechAnalysisVolume::CalcRange(const BARRECORD* bars, int begin, int end, int reset)
{
    if (m_nBarCount == 0) {
        m_fMax = -FLT_MAX;
        m_fMin = 0;
        return;
    }
    if (!bars || !ValidWindow(begin, end))
        return;
    if (reset) {
        m_fMax = -FLT_MAX;
        m_fMin = 0;
    }
    // Only raw volumes enter the range, and min restarts at 0 rather than FLT_MAX, so the floor
    // stays at zero unless a volume is negative.
    for (int b = begin; b < end; ++b) {
        const float v = static_cast<float>(bars[b].nVolume);
        m_fMax = std::max(m_fMax, v);
        m_fMin = std::min(m_fMin, v);
    }
}

// ---- MIKE ----

IMPLEMENT_DYNCREATE(CTechAnalysisMIKE, CTechAnalysisObj)

CTechAnalysisMIKE::CTechAnalysisMIKE(IndicatorColorSource colors)
{
    // The colour source is set before Init so the seven lines take colour ids 49 to 55; the one
    // parameter defaults to 25.
    SetColorSource(std::move(colors));
    m_dwStyle = 32;
    CTechAnalysisObj::Init("MIKE2", 1, 7, 0);
    m_aParams[0] = 25;
    CopyText(m_szLineNames, "MIKE2");
}

void CTechAnalysisMIKE::Calc(const BARRECORD* bars, int begin, int end)
{
    if (!bars || !ValidWindow(begin, end) || m_aParams.empty() || m_aParams[0] < 1)
        return;
    for (const auto& l : m_aLines)
        if (static_cast<int>(l.size()) < end)
            return;
    const int n = m_aParams[0];
    for (int i = begin; i < end; ++i) {
        // The first n bars lack a full window and get 0 on every line, not kNoValue.
        if (i < n) {
            for (auto& l : m_aLines)
                l[i] = 0;
            continue;
        }
        // integer products as the levels have always been computed; wide enough not to overflow
        std::int64_t hh = INT32_MIN, ll = INT32_MAX;
        long double s = 0;
        // The window is the n bars before i, not bar i itself; s sums H+L+C times a float near one
        // third, so s/N is close to the mean of (H+L+C)/3.
        for (int k = i - n; k < i; ++k) {
            hh = std::max<std::int64_t>(hh, bars[k].nHigh);
            ll = std::min<std::int64_t>(ll, bars[k].nLow);
            const std::int64_t hlc = std::int64_t(bars[k].nHigh) + bars[k].nLow + bars[k].nClose;
            s += static_cast<long double>(hlc) * 0.33333334F;
        }
        const long double N = n;
        const std::int64_t span = (hh - ll) * n;
        m_aLines[0][i] = static_cast<float>((2 * s - N * ll) / N);
        m_aLines[1][i] = static_cast<float>((span + s) / N);
        m_aLines[2][i] = static_cast<float>(((2 * hh - ll) * n) / n);
        m_aLines[3][i] = static_cast<float>((s - (N * hh - s)) / N);
        m_aLines[4][i] = static_cast<float>((s - span) / N);
        m_aLines[5][i] = static_cast<float>(((2 * ll - hh) * n) / n);
        m_aLines[6][i] = static_cast<float>(bars[i].nClose);
    }
}

// ---- tower ----

IMPLEMENT_DYNCREATE(CTechAnalysisTow, CTechAnalysisObj)

CTechAnalysisTow::CTechAnalysisTow()
{
    m_dwStyle = 26;
    CTechAnalysisObj::Init("Tow", 0, 0, 0);
    m_byMainStyle = 3;
}

void CTechAnalysisTow::SetBarCount(int n)
{
    // m_aTow follows the bar count: new records are zero and a count below one empties it.
    if (n < 1)
        m_aTow.clear();
    else
        m_aTow.resize(n, TOWRECORD{});
    CTechAnalysisObj::SetBarCount(n);
}

void CTechAnalysisTow::CalcRange(const BARRECORD*, int begin, int end, int reset)
{
    if (m_nBarCount == 0 || m_aTow.empty()) {
        ResetRange();
        return;
    }
    if (!ValidWindow(begin, end) || static_cast<int>(m_aTow.size()) < end)
        return;
    if (reset)
        ResetRange();
    for (int b = begin; b < end; ++b) {
        m_fMax = std::max(m_fMax, static_cast<float>(m_aTow[b].nTop));
        m_fMin = std::min(m_fMin, static_cast<float>(m_aTow[b].nBottom));
    }
}

void CTechAnalysisTow::Calc(const BARRECORD* bars, int begin, int end)
{
    // Each record is built from the one before, so a window starting at begin > 0 needs records up
    // to begin-1 already computed.
    if (!bars || !ValidWindow(begin, end) || static_cast<int>(m_aTow.size()) < end)
        return;
    m_strError.clear();
    for (int i = begin; i < end; ++i) {
        TOWRECORD& r = m_aTow[i];
        r.byFlags = 0;
        const std::int32_t c = bars[i].nClose;
        // The first bar's block runs from open to close; a close at or above the open marks it
        // rising (flags 3).
        if (i == 0) {
            if (bars[0].nOpen > c) {
                r.nTop = bars[0].nOpen;
                r.nBottom = c;
            } else {
                r.nBottom = bars[0].nOpen;
                r.nTop = c;
                r.byFlags = 3;
            }
            r.nRef = 0;
            continue;
        }
        const TOWRECORD& p = m_aTow[i - 1];
        // The reference block is the previous bar when that one reversed, else the bar its nRef
        // names; an index outside the bars sets m_strError and leaves the later records untouched.
        const std::int32_t j = (p.byFlags & 0x80) ? i - 1 : p.nRef;
        if (j < 0 || j >= m_nBarCount) {
            m_strError = "CTechAnalysisTow TOW_Rev Error!";
            return;
        }
        const TOWRECORD& rj = m_aTow[j];
        std::int32_t hi, lo;
        if (rj.byFlags & 0x80) {
            hi = (rj.byFlags & 1) ? rj.nTop : rj.nRef;
            lo = (rj.byFlags & 1) ? rj.nRef : rj.nBottom;
        } else {
            hi = rj.nTop;
            lo = rj.nBottom;
        }
        const std::int32_t nearEnd = (p.byFlags & 1) ? p.nTop : p.nBottom;
        // A close below the reference low makes a block from the end the previous block finished
        // on down to the close; off a rising reference this is a reversal storing the reference
        // low as nRef, otherwise nRef is this bar. The next branch mirrors it upward.
        if (c < lo) {
            r.nTop = nearEnd;
            r.nBottom = c;
            if (rj.byFlags & 1) {
                r.nRef = lo;
                r.byFlags |= 0x80;
            } else {
                r.nRef = i;
            }
        } else if (c > hi) {
            r.byFlags = 3;
            r.nTop = c;
            r.nBottom = nearEnd;
            if (!(rj.byFlags & 1)) {
                r.nRef = hi;
                r.byFlags |= 0x80;
            } else {
                r.nRef = i;
            }
        } else {
            // Inside the reference range the rising bit is kept, 0x80 and 0x02 are cleared and the
            // reference carries over; the block then stretches to the close, setting 0x02 when the
            // close becomes its top.
            r.byFlags = p.byFlags & ~(0x80 | 0x02);
            r.nRef = (p.byFlags & 0x80) ? i - 1 : p.nRef;
            const std::int32_t t = p.nTop, b = p.nBottom;
            if (c > t) {
                r.nTop = c;
                r.nBottom = (p.byFlags & 3) ? t : b;
                r.byFlags |= 0x02;
            } else if (c < b) {
                r.nTop = ((p.byFlags & 3) == 3) ? t : b;
                r.nBottom = c;
            } else if (p.byFlags & 2) {
                r.nTop = t;
                r.nBottom = c;
            } else {
                r.nTop = c;
                r.nBottom = b;
                r.byFlags |= 0x02;
            }
        }
    }
}
