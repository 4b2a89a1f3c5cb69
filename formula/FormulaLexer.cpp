/*
 * Turns formula source text into tokens for a parser: numbers, words, strings and operators, with
 * comments skipped and diagnostics sent to the reporter given at Create. Words are resolved in a
 * fixed order, and the first match wins. The order is: leg prefix, the keyword map, the
 * COLORrrggbb and LINETHICKn forms, the formula's parameters, an unknown-function check, and last
 * an identifier interned in the shared CSymbolTable. The keyword map is built once from the
 * function table and fixed word lists. Create must be called before Lex; each Lex call then
 * returns one token code and fills the matching member of the value.
 */
#include "formula/FormulaLexer.h"

#include "formula/FunctionTable.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <unordered_map>

namespace {

// A word's token code and the value placed in the token for it.
struct Keyword {
    int nToken;
    int nValue;
};

const std::unordered_map<std::string_view, Keyword>& Keywords()
{
    // Built once on first use. emplace keeps the first entry for a name, so a function-table name
    // wins over the same word in the lists below. The keys only view the names, so the function
    // table's names must outlive the map.
    static const std::unordered_map<std::string_view, Keyword> map = [] {
        std::unordered_map<std::string_view, Keyword> m;
        int n = 0;
        const FORMULAFUNCTION* f = GetFormulaFunctions(&n);
        for (int i = 0; i < n; ++i)
            m.emplace(f[i].pszName, Keyword{TK_FUNC, f[i].wId});
        const std::pair<const char*, int> timeWords[] = {{"PERIOD", 0},         {"DATE", 1},
                                                         {"TIME", 2},           {"YEAR", 3},
                                                         {"MONTH", 4},          {"DAY", 5},
                                                         {"HOUR", 6},           {"MINUTE", 7},
                                                         {"WEEKDAY", 8},        {"TOTALBARSCOUNT", 21},
                                                         {"CURRBARSCOUNT", 22}, {"ISLASTBAR", 23},
                                                         {"DRAWNULL", 100}};
        for (auto& [w, v] : timeWords)
            m.emplace(w, Keyword{TK_TIMEFUNC, v});
        const std::pair<const char*, int> series[] = {
            {"O", 1},           {"OPEN", 1},      {"H", 2},          {"HIGH", 2},       {"L", 3},       {"LOW", 3},
            {"C", 4},           {"CLOSE", 4},     {"V", 5},          {"VOL", 5},        {"OPENINT", 6}, {"AMOUNT", 7},
            {"TICK_PRICE", 16}, {"TICK_BUY", 17}, {"TICK_SELL", 18}, {"TICK_TOTAL", 19}};
        for (auto& [w, v] : series)
            m.emplace(w, Keyword{TK_SERIES, v});
        m.emplace("INDEX_MONE", Keyword{TK_INDEXMONE, 0});
        const std::pair<const char*, int> styles[] = {{"STICK", 0},     {"LINESTICK", 8},   {"COLORSTICK", 1},
                                                      {"VOLSTICK", 2},  {"UNCARE_AXIS", 7}, {"CROSSDOT", 3},
                                                      {"CIRCLEDOT", 4}, {"POINTDOT", 5},    {"ARROW", 6}};
        for (auto& [w, v] : styles)
            m.emplace(w, Keyword{TK_STYLE, v});
        const std::pair<const char*, int> colours[] = {
            {"COLORBLACK", 0x000000}, {"COLORWHITE", 0xFFFFFF},     {"COLORRED", 0x0000FF},
            {"COLORGREEN", 0x00FF00}, {"COLORBLUE", 0xFF0000},      {"COLORMAGENTA", 0xFF00FF},
            {"COLORBROWN", 0x000084}, {"COLORLIGRAY", 0xC6C6C6},    {"COLORGRAY", 0x848484},
            {"COLORCYAN", 0xFFFF00},  {"COLORLIBLUE", 0xFFFF00},    {"COLORLIGREEN", 0x8400FF},
            {"COLORLIRED", 0x8484FF}, {"COLORLIMAGENTA", 0xFF84FF}, {"COLORYELLOW", 0x00FFFF}};
        for (auto& [w, v] : colours)
            m.emplace(w, Keyword{TK_COLORCONST, v});
        m.emplace("RGB", Keyword{TK_RGB, 0});
        m.emplace("COLOR", Keyword{TK_RGB, 0});
        const std::pair<const char*, int> signals[] = {
            {"BUY", 0},  {"BK", 0},    {"BP", 1},    {"SK", 2},    {"SELL", 3},  {"SP", 3},    {"BPK", 16},
            {"SPK", 18}, {"BKSK", 40}, {"BPSP", 45}, {"SKBK", 34}, {"SPBP", 39}, {"KSTAR", 64}};
        for (auto& [w, v] : signals)
            m.emplace(w, Keyword{TK_SIGNAL, v});
        m.emplace("LINE_THICK", Keyword{TK_LINETHICK, 0});
        m.emplace("REAL_HQ", Keyword{TK_REALHQ, 0});
        m.emplace("DYNAINFO", Keyword{TK_REALHQ, 0});
        const std::pair<const char*, int> fields[] = {
            {"REAL_PRECLOSE", 3}, {"REAL_OPEN", 4},      {"REAL_HIGH", 5},    {"REAL_LOW", 6},        {"REAL_NEW", 7},
            {"REAL_VOL", 8},      {"REAL_SINGLEVOL", 9}, {"REAL_AMOUNT", 10}, {"REAL_AVERPRICE", 11}, {"REAL_BUY", 12},
            {"REAL_SELL", 13},    {"REAL_BUYVOL", 14},   {"REAL_SELLVOL", 15}};
        for (auto& [w, v] : fields)
            m.emplace(w, Keyword{TK_REALFIELD, v});
        m.emplace("FINANCE", Keyword{TK_FINANCE, 0});
        m.emplace("CAPITAL", Keyword{TK_CAPITAL, 0});
        m.emplace("COMPOSITE", Keyword{TK_COMPOSITE, 0});
        m.emplace("AND", Keyword{TK_AND, 0});
        m.emplace("OR", Keyword{TK_OR, 0});
        m.emplace("NOT", Keyword{TK_NOT, 0});
        return m;
    }();
    return map;
}

locale_t CLocale()
{
    // One C locale, created on first use and kept for the program's life, so number parsing does
    // not follow the process locale.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Only digits and uppercase A..F count; lowercase hex letters give -1.
int HexDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1); }

} // namespace

double ParseFormulaNumber(const char* text, char** end)
{
    // formula texts and import files read "2.5" the same under every locale of the user
    return strtod_l(text, end, CLocale());
}

// The table owns every symbol it created. Each bucket's chain is freed here, so pointers handed
// out by Insert end with the table.
CSymbolTable::~CSymbolTable()
{
    for (CSymbol*& head : m_apBuckets) {
        while (head) {
            CSymbol* next = head->m_pNext;
            delete head;
            head = next;
        }
    }
}

// Shift-and-xor over the bytes taken as signed. Bytes of 0x80 and above sign-extend and can make
// the value negative, so the remainder is made non-negative afterwards. For example, "AB" gives
// (65<<1)^66 = 130^66 = 192.
int CSymbolTable::Hash(std::string_view name)
{
    std::uint32_t h = 0;
    for (char c : name)
        h = (h << 1) ^ static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
    int r = static_cast<std::int32_t>(h) % kBuckets;
    return r < 0 ? -r : r;
}

// A name already present returns its existing symbol, so each name has exactly one symbol; a new
// symbol goes to the front of its bucket.
CSymbol* CSymbolTable::Insert(std::string_view name)
{
    int b = Hash(name);
    for (CSymbol* s = m_apBuckets[b]; s; s = s->m_pNext)
        if (s->m_strName == name)
            return s;
    CSymbol* s = new CSymbol;
    s->m_strName.assign(name);
    s->m_pNext = m_apBuckets[b];
    m_apBuckets[b] = s;
    return s;
}

// Keeps only pointers to the symbol table and the parameter slots and a view of the source, so all
// three must stay alive while lexing; always returns true.
bool CFormulaLexer::Create(CSymbolTable* pSymbols, const FORMULAPARAM* pParams, std::string_view source,
                           Reporter report)
{
    m_pSymbols = pSymbols;
    m_pParams = pParams;
    // the source is a NUL-terminated string: the text ends at the first NUL
    std::size_t nul = source.find('\0');
    m_src = nul == std::string_view::npos ? source : source.substr(0, nul);
    m_pos = 0;
    m_nLine = 1;
    m_nColumn = 0;
    m_report = std::move(report);
    return true;
}

// Advances one character, counting lines and columns; returns -1 at the end of the text.
int CFormulaLexer::Input()
{
    int c = Peek();
    if (c < 0)
        return -1;
    ++m_pos;
    if (c == '\n') {
        ++m_nLine;
        m_nColumn = 0;
    } else {
        ++m_nColumn;
    }
    return c;
}

// Like Input, except that a newline only resets the column and leaves m_nLine unchanged. Newlines
// read this way, inside strings and right after "//", are not counted, so later reports carry the
// earlier line number.
int CFormulaLexer::InputRaw()
{
    int c = Peek();
    if (c < 0)
        return -1;
    ++m_pos;
    m_nColumn = c == '\n' ? 0 : m_nColumn + 1;
    return c;
}

// Finds the longest number at the current position without consuming it, then consumes its
// characters with Input so the line and column stay right.
int CFormulaLexer::LexNumber(FORMULATOKENVALUE* v)
{
    const std::size_t start = m_pos;
    std::size_t i = m_pos;
    auto digit = [&](std::size_t k) { return k < m_src.size() && m_src[k] >= '0' && m_src[k] <= '9'; };
    bool real = false;
    while (digit(i))
        ++i;
    // A dot makes a real only with a digit on at least one side, so "5." and ".5" are both reals.
    if (i < m_src.size() && m_src[i] == '.' && (i > start || digit(i + 1))) {
        real = true;
        ++i;
        while (digit(i))
            ++i;
    }
    // exponent only when complete: E, optional sign, at least one digit
    if (i < m_src.size() && (m_src[i] == 'E' || m_src[i] == 'e')) {
        std::size_t k = i + 1;
        if (k < m_src.size() && (m_src[k] == '+' || m_src[k] == '-'))
            ++k;
        // When no digit follows, the E is left for the next token: "1E" lexes as integer 1 and
        // then the word E, while "2e+3" is the real 2000.
        if (digit(k)) {
            while (digit(k))
                ++k;
            i = k;
            real = true;
        }
    }
    std::string text(m_src.substr(start, i - start));
    while (m_pos < i)
        Input();
    if (real) {
        errno = 0;
        double d = ParseFormulaNumber(text.c_str(), nullptr);
        // An overflowing real is reported but still returned, as plus or minus HUGE_VAL; an
        // underflow is not reported.
        if (errno == ERANGE && (d == HUGE_VAL || d == -HUGE_VAL))
            m_report("number too big", m_nLine, FML_ERROR);
        v->dValue = d;
        return TK_NUMBER;
    }
    // saturated: an over-long literal must not overflow
    errno = 0;
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    // For example, "99999999999" becomes INT_MAX instead of wrapping.
    if (errno == ERANGE || n > INT_MAX)
        n = INT_MAX;
    v->nValue = static_cast<int>(n);
    return TK_INTEGER;
}

int CFormulaLexer::LexWord(FORMULATOKENVALUE* v)
{
    std::size_t end = m_pos;
    while (end < m_src.size()) {
        const int c = static_cast<unsigned char>(m_src[end]);
        // a GBK double-byte character is one unit, whatever its trail byte (0x40..0x7E included)
        const int t = end + 1 < m_src.size() ? static_cast<unsigned char>(m_src[end + 1]) : -1;
        // A lead byte 0x81..0xFE followed by a valid trail byte is consumed as a pair, so a trail
        // byte that looks like ASCII cannot end the word.
        if (c >= 0x81 && c <= 0xFE && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)))
            end += 2;
        else if (IsFormulaWordChar(c))
            ++end;
        else
            break;
    }
    std::string_view word = m_src.substr(m_pos, end - m_pos);
    auto consume = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            Input();
    };
    // leg prefix "A." .. "E." is longer than the one-letter word
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'E' && end < m_src.size() && m_src[end] == '.') {
        // '@' is the character just before 'A', so "A." gives 1 and "E." gives 5. Both the letter
        // and the dot are consumed.
        v->nValue = word[0] - '@';
        consume(2);
        return TK_LEG;
    }
    consume(word.size());
    auto& kw = Keywords();
    // Keywords are looked up before parameters, so a parameter named like a keyword never lexes as
    // a parameter.
    if (auto it = kw.find(word); it != kw.end()) {
        v->nValue = it->second.nValue;
        return it->second.nToken;
    }
    // COLOR followed by six uppercase hex digits in red, green, blue order; for example,
    // "COLORFF8000" gives RGB(255,128,0).
    if (word.size() == 11 && word.substr(0, 5) == "COLOR") {
        bool hex = true;
        for (std::size_t k = 5; k < 11; ++k)
            hex = hex && HexDigit(word[k]) >= 0;
        if (hex) {
            int r = HexDigit(word[5]) * 16 + HexDigit(word[6]);
            int g = HexDigit(word[7]) * 16 + HexDigit(word[8]);
            int b = HexDigit(word[9]) * 16 + HexDigit(word[10]);
            v->nValue = static_cast<int>(RGB(r, g, b));
            return TK_COLORCONST;
        }
    }
    if (word.size() == 10 && word.substr(0, 9) == "LINETHICK" && word[9] >= '1' && word[9] <= '9') {
        v->nValue = word[9] - '0';
        return TK_THICKN;
    }
    // Parameters are scanned up to the first empty name. strnlen allows a name that fills its
    // whole field without a NUL.
    for (int i = 0; i < 6 && m_pParams && m_pParams[i].szName[0] != '\0'; ++i) {
        const char* name = m_pParams[i].szName;
        if (word == std::string_view(name, strnlen(name, sizeof m_pParams[i].szName))) {
            v->nValue = i;
            return TK_PARAM;
        }
    }
    // Peek sees the character right after the word, so only "name(" with no space counts as a
    // call; "name (" becomes an identifier.
    if (Peek() == '(') {
        m_report("使用未知函数", m_nLine, FML_ERROR);
        return TK_UNKNOWNFUNC;
    }
    v->pSymbol = m_pSymbols->Insert(word);
    return TK_IDENT;
}

int CFormulaLexer::Lex(FORMULATOKENVALUE* v)
{
    for (;;) {
        int c = Peek();
        if (c < 0)
            return TK_END;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            Input();
            continue;
        }
        // A dot starts a number only when a digit follows; otherwise it becomes TK_DOT below.
        if ((c >= '0' && c <= '9') || (c == '.' && Peek(1) >= '0' && Peek(1) <= '9'))
            return LexNumber(v);
        if (IsFormulaWordStart(c))
            return LexWord(v);
        if (c == '\'' || c == '"') {
            Input();
            const DWORD first = static_cast<DWORD>(m_pos);
            int count = 0;
            // The string runs from the character after the opening quote to the next matching
            // quote, at most 300 characters, and the other quote kind may appear inside. dwFirst
            // and dwLast are inclusive source offsets: "'AB'" at offset 0 gives 1 and 2.
            if (InputRaw() >= 0) { // the first character is content even when it is the quote
                ++count;
                while (count < 300 && Peek() >= 0 && Peek() != c) {
                    InputRaw();
                    ++count;
                }
            }
            if (count >= 1 && Peek() == c) {
                v->dwFirst = first;
                v->dwLast = static_cast<DWORD>(m_pos - 1);
                InputRaw();
                return TK_STRING;
            }
            // An unterminated or over-long string is reported, and lexing resumes after the
            // characters already read; those characters are dropped.
            m_report("字符串错", m_nLine, FML_ERROR);
            continue;
        }
        if (c == '/' && Peek(1) == '/') {
            Input();
            Input();
            InputRaw(); // the character right after "//" belongs to the comment, a newline too
            while (Peek() >= 0 && Peek() != '\n')
                InputRaw();
            continue;
        }
        // The character is consumed before the switch, so any character the switch returns no
        // token for is skipped after the warning; a single '&' or '|' is handled this way.
        Input();
        const int n = Peek();
        switch (c) {
        case ':':
            if (n == '=') {
                Input();
                return TK_ASSIGN;
            }
            return TK_COLON;
        case '+':
            return TK_PLUS;
        case '-':
            return TK_MINUS;
        case '*':
            return TK_STAR;
        case '/':
            return TK_SLASH;
        case '(':
            return TK_LPAREN;
        case ')':
            return TK_RPAREN;
        case '=':
            return TK_EQ;
        case '>':
            if (n == '=') {
                Input();
                return TK_GE;
            }
            return TK_GT;
        case '<':
            if (n == '=') {
                Input();
                return TK_LE;
            }
            return TK_LT;
        case '&':
            if (n == '&') {
                Input();
                return TK_AND;
            }
            break;
        case '|':
            if (n == '|') {
                Input();
                return TK_OR;
            }
            break;
        case ',':
            return TK_COMMA;
        case '.':
            return TK_DOT;
        case '$':
            return TK_DOLLAR;
        case '#':
            return TK_HASH;
        case ';':
            return TK_SEMI;
        default:
            break;
        }
        char buf[48];
        std::snprintf(buf, sizeof buf, "非法字符 '0x%02x',跳过", static_cast<int>(static_cast<signed char>(c)));
        m_report(buf, m_nLine, FML_WARNING);
    }
}
