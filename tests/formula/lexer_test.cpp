// The words of the formula language: longest match, keywords against identifiers, values,
// strings and comments, and the lexer's own messages with their lines.
#include "formula/FormulaLexer.h"
#include "platform/core/Codec.h"
#include "support/FormulaTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Scan {
    std::string tokens;   // "code:value" joined by blanks; value only where the token has one
    std::string messages; // "line:level:text;" per message
    std::string lines;    // line after each token
};

Scan ScanText(const std::string& gbk, const FORMULAHEADER* params = nullptr)
{
    FORMULAHEADER h;
    InitFormulaHeader(h);
    if (params)
        h = *params;
    CSymbolTable symbols;
    CFormulaLexer lexer;
    Scan out;
    lexer.Create(&symbols, h.aParams, gbk, [&](const std::string& t, int line, int level) {
        out.messages += std::to_string(line) + ":" + std::to_string(level) + ":" + t + ";";
    });
    for (int guard = 0; guard < 100; ++guard) {
        FORMULATOKENVALUE v;
        int tok = lexer.Lex(&v);
        if (tok == TK_END)
            break;
        char buf[64];
        switch (tok) {
        case TK_NUMBER:
            std::snprintf(buf, sizeof buf, "%d:%.10g", tok, v.dValue);
            break;
        case TK_IDENT:
            std::snprintf(buf, sizeof buf, "%d:%s", tok, v.pSymbol->m_strName.c_str());
            break;
        case TK_STRING:
            std::snprintf(buf, sizeof buf, "%d:%u-%u", tok, v.dwFirst, v.dwLast);
            break;
        case TK_INTEGER:
        case TK_FUNC:
        case TK_PARAM:
        case TK_SERIES:
        case TK_REALFIELD:
        case TK_TIMEFUNC:
        case TK_STYLE:
        case TK_SIGNAL:
        case TK_COLORCONST:
        case TK_THICKN:
        case TK_LEG:
            std::snprintf(buf, sizeof buf, "%d:%d", tok, v.nValue);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%d", tok);
            break;
        }
        out.tokens += (out.tokens.empty() ? "" : " ") + std::string(buf);
        out.lines += std::to_string(lexer.GetLine());
    }
    return out;
}

TEST(FormulaLexer, LongestMatchFirstRule)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1E5 1e-3 1. .5 12E 7", "1000:100000 1000:0.001 1000:1 1000:0.5 1001:12 1002:E 1001:7"},
        {"CLOSE CLOSEX MA1 TICK_ TICK_SELL TICK_BUY VOLUME",
         "1006:4 1002:CLOSEX 1002:MA1 1002:TICK_ 1006:18 1006:17 1002:VOLUME"},
        {"COLORFF0000 COLORff0000 COLOR00FF00 COLOR", "1018:255 1002:COLORff0000 1018:65280 1016"},
        {"LINETHICK0 LINETHICK9 LINE_THICK", "1002:LINETHICK0 1019:9 1012"},
        {"A.CLOSE a.CLOSE F.C", "1020:1 1006:4 1002:a 46 1006:4 1002:F 46 1006:4"},
        {"<> <= >= := : && || AND OR NOT and", "264 263 266 265 61 58 260 261 260 261 268 1002:and"},
        {"MA SMA IFF IF DRAWTEXT POW ma", "1003:2100 1003:2104 1003:2300 1003:2300 1003:2500 1003:2412 1002:ma"},
        {"DATE DRAWNULL REAL_NEW DYNAINFO FINANCE CAPITAL", "1008:1 1008:100 1007:7 1013 1014 1015"},
        {"COLORSTICK SELL SPBP COLORLIBLUE", "1010:1 1011:3 1011:39 1018:16776960"},
        {"$#.;,", "36 35 46 257 258"},
        {"99999999999", "1001:2147483647"},
    };
    for (const auto& [src, expected] : cases) {
        SCOPED_TRACE(src);
        Scan s = ScanText(src);
        EXPECT_EQ(s.tokens, expected);
        EXPECT_EQ(s.messages, "");
    }
}

TEST(FormulaLexer, StringsCommentsAndLines)
{
    Scan q = ScanText("\"\"abc\" 'x'"); // the first character after a quote is always content
    EXPECT_EQ(q.tokens, "1005:1-4 1005:8-8");

    Scan bad = ScanText("X'abc");
    EXPECT_EQ(bad.tokens, "1002:X");
    EXPECT_EQ(bad.messages, "1:2:字符串错;");

    Scan longOne = ScanText("'" + std::string(301, 'a') + "'");
    // the scan goes on after the 300 characters: the rest opens another unterminated string
    EXPECT_EQ(longOne.messages, "1:2:字符串错;1:2:字符串错;");
    Scan limit = ScanText("'" + std::string(300, 'a') + "'");
    EXPECT_EQ(limit.tokens, "1005:1-300");

    Scan c = ScanText("X //\nY\nZ"); // a newline right after // belongs to the comment and is not counted
    EXPECT_EQ(c.tokens, "1002:X 1002:Z");
    EXPECT_EQ(c.lines, "12");

    Scan crlf = ScanText("X;\r\nY;\r\n//c\r\nZ");
    EXPECT_EQ(crlf.lines, "11224");
}

TEST(FormulaLexer, MessagesAndParameters)
{
    Scan unknown = ScanText("\nma(C)");
    EXPECT_EQ(unknown.tokens, "259 40 1006:4 41");
    EXPECT_EQ(unknown.messages, "2:2:使用未知函数;");

    Scan illegal = ScanText("C!=O{");
    EXPECT_EQ(illegal.tokens, "1006:4 262 1006:1");
    EXPECT_EQ(illegal.messages, "1:1:非法字符 '0x21',跳过;1:1:非法字符 '0x7b',跳过;");

    Scan big = ScanText("1e999");
    EXPECT_EQ(big.messages, "1:2:number too big;");
    EXPECT_EQ(big.tokens.substr(0, 5), "1000:");

    FORMULAHEADER h;
    InitFormulaHeader(h);
    ftest::SetParam(h, 0, "N", 100, 1, 5);
    ftest::SetParam(h, 1, "MA", 100, 1, 5); // keyword rules come before the identifier rule
    Scan p = ScanText("N( N1 MA", &h);
    EXPECT_EQ(p.tokens, "1004:0 40 1002:N1 1003:2100");
    EXPECT_EQ(p.messages, "");

    Scan nul = ScanText(std::string("C\0D", 3)); // the text ends at the first NUL
    EXPECT_EQ(nul.tokens, "1006:4");
}

TEST(FormulaLexer, SymbolTableHashesAsSpecifiedAndKeepsOneSymbolPerName)
{
    EXPECT_EQ(CSymbolTable::Hash(""), 0);
    EXPECT_EQ(CSymbolTable::Hash("A"), 65);
    EXPECT_EQ(CSymbolTable::Hash("AB"), (65 * 2 ^ 66) % 211);
    CSymbolTable t;
    CSymbol* a = t.Insert("X");
    EXPECT_EQ(t.Insert("X"), a);
    EXPECT_NE(t.Insert("x"), a);
    EXPECT_EQ(a->m_nStmt, -1);
    std::string gbk = "\xBE\xF9"; // a GBK character: bytes taken as signed chars
    int h = CSymbolTable::Hash(gbk);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 211);
}

TEST(FormulaLexer, AGbkCharacterIsOneUnitOfANameWhateverItsTrailByte)
{
    struct Case {
        const char* source; // UTF-8; scanned as the GBK the compiler sees
        const char* name;   // the identifier expected first
        const char* rest;   // the tokens after it
        bool clean;         // no message
    };
    const Case cases[] = {
        {"區間:=H-L;", "區間", "61 1006:2 45 1006:3 257", true}, // 區 is 0x85 0x5E: its trail is '^'
        {"乘[:=1;", "乘", "61 1001:1 257", false},               // an ASCII character after a name ends it
        {"均线:C;", "均线", "58 1006:4 257", true},              // trail bytes of 0x80 and above, as before
        {"DIF甲A:C;", "DIF甲A", "58 1006:4 257", true},
        {"丂:C;", "丂", "58 1006:4 257", true}, // 0x81 0x40: the lowest GBK character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Scan s = ScanText(Utf8ToGbk(c.source));
        const std::string want = "1002:" + Utf8ToGbk(c.name);
        ASSERT_EQ(s.tokens.substr(0, want.size()), want);
        EXPECT_EQ(s.tokens.substr(want.size() + 1), c.rest);
        EXPECT_EQ(s.messages.empty(), c.clean) << s.messages;
    }
    // such a name compiles and reads back; names that compiled before keep their meaning
    const std::pair<const char*, const char*> formulas[] = {
        {"區間:=H-L;區間;", "V0"}, {"均线:=C;区:MA(均线,5);", "(F2100 V0 N5)"}, {"A:=C;A1:A*2;", "(42 V0 N2)"}};
    for (auto [text, tree] : formulas) {
        ftest::Compiled c;
        ftest::Compile(c, text);
        ASSERT_EQ(c.nResult, 0) << text << c.owner.m_strResult;
        EXPECT_EQ(ftest::TreeText(c.view, 1), tree) << text;
    }
}

TEST(FormulaLexer, NumbersReadTheSameUnderACommaDecimalLocale)
{
    const std::string text = "X:C*2.5+.75;Y:MA(C,3.7)/1.5E2;Z:1e3;";
    ftest::Compiled plain;
    ftest::Compile(plain, text);
    ASSERT_EQ(plain.nResult, 0);
    ftest::Compiled comma;
    {
        ftest::CommaDecimalLocale locale;
        ASSERT_EQ(locale.Error(), "");
        ftest::Compile(comma, text);
    }
    ASSERT_EQ(comma.nResult, 0);
    EXPECT_EQ(comma.blob, plain.blob);
    EXPECT_EQ(ftest::TreeText(plain.view, 0), "(43 (42 S4 N2.5) N0.75)");
}

} // namespace
