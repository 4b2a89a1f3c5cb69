/*
 * Converts the reference-line and divider fields of a formula header between editor text and
 * FORMULAHEADER numbers. Text is split into whitespace-separated words, and each word must parse
 * entirely as an in-range float. The format functions write numbers with "%g", so six significant
 * digits survive a round trip.
 */
#include "formula/FormulaEditFields.h"

#include "formula/FormulaLexer.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

std::vector<std::string> FormulaFieldWords(std::string_view text)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

namespace {
// the leading numbers of words (from first), at most max, as a scanner reading "%f" after "%f" takes them
int Numbers(const std::vector<std::string>& w, std::size_t first, int max, float* out)
{
    int n = 0;
    for (std::size_t i = first; i < w.size() && n < max; ++i) {
        // Reading stops at the first word that is not a number. Example: "1 2 x 3" yields two
        // numbers.
        if (!ParseFormulaFieldNumber(w[i], out[n]))
            break;
        ++n;
    }
    return n;
}
} // namespace

bool ParseFormulaFieldNumber(std::string_view text, float& out)
{
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double d = ParseFormulaNumber(s.c_str(), &end);
    // Rejected cases include an empty parse, trailing characters such as "1.5x", and magnitudes
    // beyond float, such as 1e39.
    if (end == s.c_str() || *end != 0 || errno == ERANGE || d > FLT_MAX || d < -FLT_MAX)
        return false;
    out = static_cast<float>(d);
    return true;
}

std::string FormulaNumberText(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

void ParseRefLineText(std::string_view text, FORMULAHEADER& h)
{
    // Both counts are cleared first, so empty or unreadable text leaves no lines of either kind.
    h.byHashCount = 0;
    h.byRefLineCount = 0;
    const std::vector<std::string> w = FormulaFieldWords(text);
    if (w.empty())
        return;
    float v[7] = {};
    // Words from operator>> are never empty, so w[0][0] exists.
    if (w[0][0] == '#') {
        // the count may stand apart from the '#' ("# 5") or with it ("#5")
        std::string count = w[0].substr(1);
        std::size_t next = 1;
        if (count.empty() && w.size() > 1) {
            count = w[1];
            next = 2;
        }
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        // The count must be a whole integer from 0 to 7. Example: "#9 1 2" gives 0, so neither
        // kind of line is set.
        h.byHashCount = static_cast<BYTE>(end != count.c_str() && *end == 0 && n >= 0 && n <= 7 ? n : 0);
        if (h.byHashCount != 0 && Numbers(w, next, 2, v) == 2) {
            h.afRefLines[0] = v[0];
            h.afRefLines[1] = v[1];
        } else if (h.byHashCount != 0) {
            h.byHashCount = 0; // a scale without its two ends is none
        }
        return;
    }
    // Without '#', up to seven leading numbers become plain reference lines. Example: "10 20 x"
    // gives two lines.
    const int n = Numbers(w, 0, 7, v);
    for (int i = 0; i < n; ++i)
        h.afRefLines[i] = v[i];
    h.byRefLineCount = static_cast<BYTE>(n);
}

std::string FormatRefLineText(const FORMULAHEADER& h)
{
    // The hash form takes precedence. A count above 7 falls through to the plain list.
    if (h.byHashCount != 0 && h.byHashCount <= 7)
        return "#" + std::to_string(h.byHashCount) + " " + FormulaNumberText(h.afRefLines[0]) + " " +
               FormulaNumberText(h.afRefLines[1]);
    std::string out;
    for (int i = 0; i < std::min<int>(h.byRefLineCount, 7); ++i)
        out += (out.empty() ? "" : " ") + FormulaNumberText(h.afRefLines[i]);
    return out;
}

void ParseDividerText(std::string_view text, FORMULAHEADER& h)
{
    float v[4] = {};
    // Up to four leading numbers are read, and any words after a non-number are ignored.
    const int n = Numbers(FormulaFieldWords(text), 0, 4, v);
    for (int i = 0; i < n; ++i)
        h.afDividers[i] = v[i];
    h.byDividerCount = static_cast<BYTE>(n);
}

std::string FormatDividerText(const FORMULAHEADER& h)
{
    std::string out;
    for (int i = 0; i < std::min<int>(h.byDividerCount, 4); ++i)
        out += (out.empty() ? "" : " ") + FormulaNumberText(h.afDividers[i]);
    return out;
}
