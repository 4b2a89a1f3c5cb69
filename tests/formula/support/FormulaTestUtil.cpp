/*
 * Test helpers for the formula compiler. CommaDecimalLocale builds a de_DE.UTF-8 locale once with
 * localedef in a temporary directory, switches LC_NUMERIC to it and records an error message if
 * any step fails; its destructor restores the earlier LC_NUMERIC locale. SetParam fills one
 * parameter slot of a header. Compile runs CompileFormula, flattens the result into a byte blob
 * and attaches a view to it. TreeText renders one statement of that view as prefix text by
 * recursing through Node and Leaf.
 */
#include "FormulaTestUtil.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>

namespace ftest {

CommaDecimalLocale::CommaDecimalLocale()
{
    // built once per test program and removed when it ends
    struct Dir {
        std::string path;
        ~Dir()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    // A function-local static, so the locale is built once per program, and Dir's destructor
    // deletes the directory at exit; an empty path records that mkdtemp or localedef failed.
    static const Dir built{[] {
        std::string d = (std::filesystem::temp_directory_path() / "bvterm-locale-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX suffix in place, so it gets the string's writable buffer.
        if (!mkdtemp(d.data()))
            return std::string();
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + d + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0)
            return d;
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
        return std::string();
    }()};
    const std::string& dir = built.path;
    const char* prev = std::setlocale(LC_NUMERIC, nullptr);
    // Captured before the early return, so the destructor always has a locale to restore; "C" is
    // used when the query returns null.
    m_strPrevious = prev ? prev : "C";
    if (dir.empty()) {
        m_strError = "localedef could not build de_DE.UTF-8 (package locales)";
        return;
    }
    // LOCPATH is set before setlocale so the C library looks for the locale in the built
    // directory.
    setenv("LOCPATH", dir.c_str(), 1);
    // strtod("2.5") stops at the point under a comma locale and yields 2.0, so any other value
    // means the point was read as a decimal mark.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        m_strError = "de_DE.UTF-8 not usable";
    else if (std::strtod("2.5", nullptr) != 2.0)
        m_strError = "the locale reads a point as a decimal mark";
}

CommaDecimalLocale::~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, m_strPrevious.c_str()); }

void SetParam(FORMULAHEADER& h, int i, const char* name, float fMax, float fMin, float fDefault, const char* comment)
{
    FORMULAPARAM& p = h.aParams[i];
    // Zeroing the slot first keeps the size-1 strncpy copies terminated; longer names and comments
    // are cut short.
    std::memset(&p, 0, sizeof p);
    std::strncpy(p.szName, name, sizeof p.szName - 1);
    std::strncpy(p.szComment, comment, sizeof p.szComment - 1);
    p.fMax = fMax;
    p.fMin = fMin;
    p.fDefault = p.fCurrent = fDefault;
}

void Compile(Compiled& c, const std::string& text, BYTE kind, const FORMULAHEADER* params)
{
    // A null params keeps the header the formula already holds.
    if (params)
        c.formula.m_header = *params;
    c.nResult = CompileFormula(c.formula, text, kind, &c.owner);
    // The view is attached only when the compile returned 0 and Flatten succeeded; otherwise it
    // stays unattached.
    if (c.nResult == 0 && c.formula.Flatten(c.blob))
        c.view.Attach(c.blob.data(), c.blob.size());
}

static std::string Leaf(const FORMULANODE& n)
{
    char buf[64];
    switch (n.wKind) {
    case FN_NUMBER:
        std::snprintf(buf, sizeof buf, "N%.10g", n.dValue);
        break;
    case FN_VARIABLE:
        std::snprintf(buf, sizeof buf, "V%u", n.adw[0]);
        break;
    case FN_PARAM:
        std::snprintf(buf, sizeof buf, "P%u", n.adw[0]);
        break;
    case FN_STRING:
        std::snprintf(buf, sizeof buf, "T%u", n.adw[0]);
        break;
    case FN_SERIES:
        std::snprintf(buf, sizeof buf, "S%u", n.adw[0]);
        break;
    case FN_TIME:
        std::snprintf(buf, sizeof buf, "D%u", n.adw[0]);
        break;
    case FN_QUOTE:
        std::snprintf(buf, sizeof buf, "Q%u", n.adw[0]);
        break;
    case FN_FINANCE:
        std::snprintf(buf, sizeof buf, "G%u", n.adw[0]);
        break;
    case FN_INDEXMONE:
        std::snprintf(buf, sizeof buf, "IM");
        break;
    case FN_COMPOSITE:
        std::snprintf(buf, sizeof buf, "CP%u", n.adw[0]);
        break;
    default:
        std::snprintf(buf, sizeof buf, "?%u", n.wKind);
        break;
    }
    std::string s = buf;
    // Kinds numbered at or above FN_SERIES, except strings, append a nonzero second word, e.g. S4
    // with adw[1]=3 gives "S4@3".
    if (n.wKind >= FN_SERIES && n.wKind != FN_STRING && n.adw[1] != 0)
        s += "@" + std::to_string(n.adw[1]);
    return s;
}

static std::string Node(const CFormulaBlob& f, const FORMULANODE* n)
{
    if (IsBinaryFormulaOp(n->wKind))
        return "(" + std::to_string(n->wKind) + " " + Node(f, f.Left(n)) + " " + Node(f, f.Right(n)) + ")";
    if (IsUnaryFormulaOp(n->wKind))
        return "(" + std::to_string(n->wKind) + " " + Node(f, f.Left(n)) + ")";
    // Call arguments are the inclusive range wFirst..wLast, each printed as a leaf, e.g. "(F2100
    // V0 P0)"; kFormulaNone means no arguments.
    if (n->wKind == FN_CALL) {
        std::string s = "(F" + std::to_string(n->call.wId);
        if (n->call.wFirst != kFormulaNone)
            for (int i = n->call.wFirst; i <= n->call.wLast; ++i)
                s += " " + Leaf(*f.Arg(i));
        return s + ")";
    }
    return Leaf(*n);
}

std::string TreeText(const CFormulaBlob& f, int stmt) { return Node(f, f.Root(stmt)); }

} // namespace ftest
