/*
 * Parses a text of "#Former{" ... "#Former}" blocks and saves each one as a formula through the
 * store's import save path. ImportFormulaText walks the blocks in order and hands each to
 * ImportBlock. ImportBlock reads the head line, the first #Param line and the parameter lines
 * after it, then the #Attr, #Sr and #Explain sections, and fills one FORMULAEDIT. The run stops at
 * the first block that fails, and blocks before it stay saved. One FORMULAIMPORTRESULT gathers
 * messages and saved names, and the names are broadcast only after the loop.
 */
#include "formula/FormulaImport.h"
#include "formula/FormulaEditFields.h"
#include "formula/FormulaLexer.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Accepts any text that begins with a number in the C locale, so "2.5x" reads as 2.5. It fails,
// leaving out untouched, when nothing was read, when the parse hit ERANGE, or when the value lies
// outside the float range.
bool ToFloat(const std::string& s, float& out)
{
    char* end = nullptr;
    errno = 0;
    double d = ParseFormulaNumber(s.c_str(), &end);
    if (end == s.c_str() || errno == ERANGE || d > FLT_MAX || d < -FLT_MAX)
        return false;
    out = static_cast<float>(d);
    return true;
}

// Limits on names and comments count GBK bytes: a two-character Chinese text counts 4 here, while
// its UTF-8 form has 6 bytes.
std::size_t GbkLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

// The text of a "#Tag{" ... "#Tag}" section, from the line after the opening tag; npos when absent.
bool Section(std::string_view block, const char* tag, std::string_view& out, bool& malformed)
{
    // A missing opening tag returns false with malformed clear; a missing closing tag after it
    // returns false with malformed set. The content runs from after the first newline following
    // the opening tag to just before the closing tag, so it keeps its final line end. Text on the
    // tag's own line is ignored, and a section with no newline before its closing tag is empty.
    const std::string open = std::string("#") + tag + "{", close = std::string("#") + tag + "}";
    malformed = false;
    out = {};
    std::size_t a = block.find(open);
    if (a == std::string_view::npos)
        return false;
    std::size_t b = block.find(close, a);
    if (b == std::string_view::npos) {
        malformed = true;
        return false;
    }
    std::size_t nl = block.find('\n', a);
    if (nl != std::string_view::npos && nl < b)
        out = block.substr(nl + 1, b - nl - 1);
    return true;
}

// Splits on '\n' and drops one trailing '\r' per line; a final line end adds no empty last line,
// and empty input yields no lines.
std::vector<std::string_view> Lines(std::string_view s)
{
    std::vector<std::string_view> out;
    while (!s.empty()) {
        std::size_t nl = s.find('\n');
        std::string_view line = s.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos)
            break;
        s.remove_prefix(nl + 1);
    }
    return out;
}

void ApplyAttr(std::string_view line, FORMULAHEADER& h)
{
    std::vector<std::string> w = FormulaFieldWords(line);
    if (w.empty())
        return;
    const std::string& k = w[0];
    // Reads the words after the key as floats into dst and returns how many were read. It stops at
    // the first word that is not a number or after max values, so "S 20 80 x 50" reads 2.
    auto numbers = [&](std::size_t max, float* dst) {
        std::size_t n = 0;
        for (std::size_t i = 1; i < w.size() && n < max; ++i) {
            float f = 0;
            if (!ToFloat(w[i], f))
                break;
            std::memcpy(dst + n, &f, sizeof f);
            ++n;
        }
        return n;
    };
    // Zeroed so that the slots beyond those read are copied into the header arrays as 0.
    float vals[7] = {};
    // The first letter of the first word selects the field. C sets byReserved, D takes the next
    // word's first character as precision, and R sets byInvert. T makes byOverlay 1 for "TK" or
    // "Tk" and 2 otherwise. S fills dividers or reference lines, and every other letter is
    // ignored.
    switch (k[0]) {
    case 'C':
        h.byReserved = ' ';
        break;
    case 'D':
        if (w.size() > 1)
            h.chPrecision = w[1][0];
        break;
    case 'R':
        h.byInvert = 1;
        break;
    case 'T':
        h.byOverlay = (k.size() > 1 && (k[1] == 'K' || k[1] == 'k')) ? 1 : 2;
        break;
    case 'S':
        if (k.size() > 1 && k[1] == 'E') {
            std::size_t n = numbers(4, vals);
            std::memcpy(h.afDividers, vals, sizeof h.afDividers);
            h.byDividerCount = static_cast<BYTE>(n);
        } else if (k.size() > 1 && k[1] == '#') {
            int c = std::atoi(k.c_str() + 2);
            h.byHashCount = static_cast<BYTE>(c >= 0 && c <= 7 ? c : 0);
            if (h.byHashCount != 0) {
                numbers(2, vals);
                std::memcpy(h.afRefLines, vals, 2 * sizeof(float));
            }
        } else {
            // A plain S line replaces up to seven reference lines and clears a hash count set by
            // an earlier S# line, so whichever of the two comes later wins.
            std::size_t n = numbers(7, vals);
            std::memcpy(h.afRefLines, vals, sizeof h.afRefLines);
            h.byRefLineCount = static_cast<BYTE>(n);
            h.byHashCount = 0;
        }
        break;
    default:
        break;
    }
}

enum class Block { Ok, FormatError, SaveError };

// The head line holds the name, a decimal kind of 0..255, an optional description of at most 20
// GBK bytes and an optional hexadecimal attribute. Any failed check returns FormatError before
// anything is saved.
Block ImportBlock(CFormulaStore& store, std::string_view block, CFormulaCompileOwner* pOwner, FORMULAIMPORTRESULT& r)
{
    FORMULAEDIT e;
    InitFormulaHeader(e.header);
    std::vector<std::string_view> lines = Lines(block);
    std::vector<std::string> head = lines.empty() ? std::vector<std::string>{} : FormulaFieldWords(lines[0]);
    char* end = nullptr;
    if (head.size() < 2)
        return Block::FormatError;
    long kind = std::strtol(head[1].c_str(), &end, 10);
    if (end == head[1].c_str() || kind < 0 || kind > 255)
        return Block::FormatError;
    e.strName = head[0];
    e.byKind = static_cast<BYTE>(kind);
    if (head.size() > 2)
        e.strDesc = head[2];
    if (head.size() > 3) {
        // only the protect bit is taken: the other bits describe where the blob lives
        e.byAttr = static_cast<BYTE>(std::strtoul(head[3].c_str(), nullptr, 16) & kFormerProtected);
    }
    if (!IsValidFormulaName(e.strName) || GbkLength(e.strDesc) > 20)
        return Block::FormatError;

    // Only the first line starting with "#Param" is read. Its count (0..6) gives how many
    // following lines hold parameters, each written as "name max min default [comment]".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].substr(0, 6) != "#Param")
            continue;
        std::vector<std::string> w = FormulaFieldWords(lines[i].substr(6));
        int count = w.empty() ? 0 : std::atoi(w[0].c_str());
        if (count < 0 || count > 6)
            return Block::FormatError;
        for (int p = 0; p < count; ++p) {
            std::vector<std::string> f =
                i + 1 + p < lines.size() ? FormulaFieldWords(lines[i + 1 + p]) : std::vector<std::string>{};
            float v[3] = {};
            // A parameter line with fewer than four words or a bad number, or a line missing past
            // the end, adds "Error!" and ends the parameter list. The block is still saved, with
            // the parameters read before that line.
            if (f.size() < 4 || !ToFloat(f[1], v[0]) || !ToFloat(f[2], v[1]) || !ToFloat(f[3], v[2])) {
                r.aMessages.push_back("Error!");
                break;
            }
            const std::string comment = f.size() > 4 ? f[4] : std::string();
            if (GbkLength(f[0]) > 8 || GbkLength(comment) > 16)
                return Block::FormatError;
            FORMULAPARAM& slot = e.header.aParams[p];
            Utf8ToField(f[0], slot.szName, sizeof slot.szName);
            Utf8ToField(comment, slot.szComment, sizeof slot.szComment);
            // The line gives the maximum before the minimum.
            slot.fMax = v[0];
            slot.fMin = v[1];
            slot.fDefault = slot.fCurrent = v[2];
        }
        break;
    }
    // #Attr and #Explain are optional and #Sr is required; in every case an opening tag without
    // its closing tag fails the block.
    std::string_view part;
    bool malformed = false;
    if (Section(block, "Attr", part, malformed))
        for (std::string_view line : Lines(part))
            ApplyAttr(line, e.header);
    if (malformed)
        return Block::FormatError;
    if (!Section(block, "Sr", part, malformed))
        return Block::FormatError;
    e.strSource = std::string(part);
    if (Section(block, "Explain", part, malformed)) {
        std::string notes(part);
        // the line end before the closing tag is not part of the notes
        if (!notes.empty() && notes.back() == '\n')
            notes.pop_back();
        if (!notes.empty() && notes.back() == '\r')
            notes.pop_back();
        e.strNotes = notes;
        // Set only when an #Explain section was found; blocks without one leave the flag as
        // initialised.
        e.bNotesChanged = true;
    }
    if (malformed)
        return Block::FormatError;
    // Any nonzero result from the save counts as SaveError, which the caller reports as "Translate
    // Error!".
    if (store.SaveFormula(e, CFormulaStore::SAVE_IMPORT, pOwner) != 0)
        return Block::SaveError;
    r.aImported.push_back(e.strName);
    return Block::Ok;
}

} // namespace

FORMULAIMPORTRESULT ImportFormulaText(CFormulaStore& store, std::string_view text, CFormulaCompileOwner* pOwner)
{
    FORMULAIMPORTRESULT r;
    std::size_t pos = 0;
    for (;;) {
        // Each search starts after the previous closing tag, so text between blocks is ignored. 8
        // is the length of both "#Former{" and "#Former}".
        std::size_t a = text.find("#Former{", pos);
        if (a == std::string_view::npos)
            break;
        std::size_t b = text.find("#Former}", a);
        if (b == std::string_view::npos) {
            // a block that never ends is a damaged file, not the end of one
            r.aMessages.push_back("Error!");
            r.nErr = 1;
            break;
        }
        std::string_view block = text.substr(a + 8, b - a - 8);
        pos = b + 8;
        Block res = ImportBlock(store, block, pOwner, r);
        if (res == Block::Ok) {
            ++r.nOk;
            continue;
        }
        // nErr is never above 1 because the first failing block ends the run. For example, three
        // blocks whose second is malformed give "Ok:1 Err:1", and the third is never read.
        r.aMessages.push_back(res == Block::FormatError ? "Error!" : "Translate Error!");
        r.nErr = 1;
        break;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "Translate Finish, Ok:%d Err:%d", r.nOk, r.nErr);
    r.aMessages.push_back(buf);
    // charts showing an imported formula reload it once the whole import is done
    if (store.m_fnBroadcast)
        for (const std::string& n : r.aImported)
            store.m_fnBroadcast(n);
    return r;
}

bool ImportFormulaFile(CFormulaStore& store, const std::string& path, FORMULAIMPORTRESULT& result,
                       CFormulaCompileOwner* pOwner)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    // Text that is not valid UTF-8 is taken as GBK and converted, so a file imports the same way
    // in either encoding.
    if (!IsValidUtf8(bytes))
        bytes = GbkToUtf8(bytes);
    result = ImportFormulaText(store, bytes, pOwner);
    return true;
}
