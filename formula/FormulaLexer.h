// The words of the indicator formula language: tokens, their values, and the scanner that the
// parser pulls them from. Works on the GBK bytes of the source (text ends at the first NUL).
#pragma once

#include "formula/FormulaRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Token codes the parser receives.
enum : int {
    TK_END = 0,
    TK_HASH = 35,
    TK_DOLLAR = 36,
    TK_LPAREN = 40,
    TK_RPAREN = 41,
    TK_STAR = 42,
    TK_PLUS = 43,
    TK_MINUS = 45,
    TK_DOT = 46,
    TK_SLASH = 47,
    TK_COLON = 58,
    TK_ASSIGN = 61,
    TK_SEMI = 257,
    TK_COMMA = 258,
    TK_UNKNOWNFUNC = 259,
    TK_AND = 260,
    TK_OR = 261,
    TK_EQ = 262,
    TK_GT = 263,
    TK_LT = 264,
    TK_GE = 265,
    TK_LE = 266,
    TK_NEG = 267,
    TK_NOT = 268,
    TK_NUMBER = 1000,
    TK_INTEGER = 1001,
    TK_IDENT = 1002,
    TK_FUNC = 1003,
    TK_PARAM = 1004,
    TK_STRING = 1005,
    TK_SERIES = 1006,
    TK_REALFIELD = 1007,
    TK_TIMEFUNC = 1008,
    TK_INDEXMONE = 1009,
    TK_STYLE = 1010,
    TK_SIGNAL = 1011,
    TK_LINETHICK = 1012,
    TK_REALHQ = 1013,
    TK_FINANCE = 1014,
    TK_CAPITAL = 1015,
    TK_RGB = 1016,
    TK_COMPOSITE = 1017,
    TK_COLORCONST = 1018,
    TK_THICKN = 1019,
    TK_LEG = 1020,
};

// Message levels of the compiler.
enum : int { FML_WARNING = 1, FML_ERROR = 2 };

class CSymbol {
public:
    std::string m_strName;
    CSymbol* m_pNext = nullptr;
    int m_nStmt = -1; // statement the name refers to, -1 while never assigned
};

class CSymbolTable {
public:
    static constexpr int kBuckets = 211;
    CSymbolTable() = default;
    ~CSymbolTable();
    CSymbolTable(const CSymbolTable&) = delete;
    CSymbolTable& operator=(const CSymbolTable&) = delete;
    // The symbol of that name, created (unassigned) when new.
    CSymbol* Insert(std::string_view name);
    static int Hash(std::string_view name);

private:
    CSymbol* m_apBuckets[kBuckets] = {};
};

// Value of a token. Offsets of strings are 32-bit so that no source length can wrap them.
struct FORMULATOKENVALUE {
    double dValue = 0;
    int nValue = 0;
    CSymbol* pSymbol = nullptr;
    DWORD dwFirst = 0; // string: offsets of the first and last content byte in the source
    DWORD dwLast = 0;
};

class CFormulaLexer {
public:
    // Receives each lexical message: text (UTF-8), line, level.
    using Reporter = std::function<void(const std::string&, int, int)>;

    // Binds the symbol table, the six parameter slots and the GBK source text.
    bool Create(CSymbolTable* pSymbols, const FORMULAPARAM* pParams, std::string_view source, Reporter report);
    // Next token code; its value goes to *pValue.
    int Lex(FORMULATOKENVALUE* pValue);
    int GetLine() const { return m_nLine; }
    int GetColumn() const { return m_nColumn; }
    std::string_view Source() const { return m_src; }

private:
    int Peek(std::size_t ahead = 0) const
    {
        return m_pos + ahead < m_src.size() ? static_cast<unsigned char>(m_src[m_pos + ahead]) : -1;
    }
    int Input();    // counting input: newlines advance the line
    int InputRaw(); // strings and comments: newlines are not counted
    int LexWord(FORMULATOKENVALUE* pValue);
    int LexNumber(FORMULATOKENVALUE* pValue);

    CSymbolTable* m_pSymbols = nullptr;
    const FORMULAPARAM* m_pParams = nullptr;
    std::string_view m_src;
    std::size_t m_pos = 0;
    int m_nLine = 1;
    int m_nColumn = 0;
    Reporter m_report;
};

// strtod as under the C locale, whatever locale the program runs in (errno as strtod sets it).
double ParseFormulaNumber(const char* text, char** end);

inline bool IsFormulaWordStart(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
inline bool IsFormulaWordChar(int c) { return IsFormulaWordStart(c) || (c >= '0' && c <= '9'); }
