// Compiling formula texts: the statements, trees and attributes they produce, the exact messages
// with their lines when they are refused, and the standard indicators as the language writes them.
#include "formula/FormulaParser.h"
#include "support/FormulaTestUtil.h"

#include <gtest/gtest.h>

using ftest::Compiled;

namespace {

// "v=tree" for a compound argument's statement, "v NAME=tree" for a variable, "o NAME=tree [kind:value ...]" for an output line, joined by '|'.
std::string Describe(const CFormulaBlob& f)
{
    // Builds one '|'-joined entry per statement. FS_VARIABLE shows as "v" and every other kind as
    // "o". Unnamed statements, such as a compound function argument or a bare expression, show no
    // name.
    std::string out;
    for (int s = 0; s < f.StmtCount(); ++s) {
        const FORMULASTMT* st = f.Stmt(s);
        if (s)
            out += "|";
        out += st->byKind == FS_VARIABLE ? "v" : "o";
        std::string name = f.StmtNameUtf8(s);
        if (!name.empty())
            out += " " + name;
        out += "=" + ftest::TreeText(f, s);
        // kFormulaNone marks a statement without attributes. Otherwise its attributes are the
        // inclusive range wFirstAttr..wLastAttr, each printed as kind:value.
        if (st->wFirstAttr != kFormulaNone) {
            out += " [";
            for (int a = st->wFirstAttr; a <= st->wLastAttr; ++a)
                out += (a > st->wFirstAttr ? " " : "") + std::to_string(f.Attr(a)->wKind) + ":" +
                       std::to_string(f.Attr(a)->dwValue);
            out += "]";
        }
    }
    return out;
}

// Each named parameter gets the values 100, 1 and 5, in index order from 0.
FORMULAHEADER Params(std::initializer_list<const char*> names)
{
    FORMULAHEADER h;
    InitFormulaHeader(h);
    int i = 0;
    for (const char* n : names)
        ftest::SetParam(h, i++, n, 100, 1, 5);
    return h;
}

struct Accepted {
    const char* text;
    // Passed to Compile. Prefixed series such as A.CLOSE compile under kinds 5 and 7 and are
    // refused under 0.
    BYTE kind;
    const char* expected;
};

TEST(FormulaParser, CompilesStatementsTreesAndAttributes)
{
    // A compound function argument becomes its own unnamed variable statement just before the
    // call, as in MA(C*2,5) and MA(-C,5), while a series or number stays inline. Reassigning X
    // makes a second statement whose tree reads the first as V0. C<O<H groups from the left. After
    // "//" the line end belongs to the comment, so Y:=2 is swallowed and only X remains.
    const Accepted cases[] = {
        {"A:=CLOSE;", 0, "v A=S4"},
        {"X:=1; X:=X+1; X;", 0, "v X=N1|v X=(43 V0 N1)|o=V1"},
        {"MA(C*2,5);", 0, "v=(42 S4 N2)|o=(F2100 V0 N5)"},
        {"A:=1;B:=0;NOT A AND B;", 0, "v A=N1|v B=N0|o=(260 (268 V0) V1)"},
        {"1 OR 0 AND 0;", 0, "o=(260 (261 N1 N0) N0)"},
        {"-C*2;", 0, "o=(42 (267 S4) N2)"},
        {"C-O/2>=H;", 0, "o=(265 (45 S4 (47 S1 N2)) S2)"},
        {"C<O<H;", 0, "o=(264 (264 S4 S1) S2)"},
        {"(C+O)*2.5E1;", 0, "o=(42 (43 S4 S1) N25)"},
        {"A.CLOSE;", 5, "o=S4@1"},
        {"B.A.CLOSE+E.VOL;", 7, "o=(43 S4@2 S5@5)"},
        {"REAL_HQ(29)+FINANCE(41)+CAPITAL+REAL_NEW+DYNAINFO(0);", 0, "o=(43 (43 (43 (43 Q29 G41) G7) Q7) Q0)"},
        {"X:C,COLORSTICK,COLORRED,LINETHICK2,BUY;", 0, "o X=S4 [1010:1 1016:255 1012:2 1011:0]"},
        {"C,RGB(255,0,0),LINE_THICK(9),COLOR00FF00;", 0, "o=S4 [1016:255 1012:9 1016:65280]"},
        {"ZIG(3,5)+PEAK(1,5,1);", 0, "o=(43 (F2188 S4 N5) (F2189 S2 N5 N1))"},
        {"ZIG(7,5);", 0, "o=(F2188 N7 N5)"},
        {"BARSLASTCOUNT();", 0, "o=(F2187)"},
        {"IF(C>O,COLORRED,RGB(0,0,255));", 0, "v=(263 S4 S1)|o=(F2300 V0 N255 N16711680)"},
        {"COMPOSITE(\"SH\")+INDEX_MONE+DATE;", 0, "o=(43 (43 CP0 IM) D1)"},
        {"DRAWTEXT(C>O,L,'up');", 0, "v=(263 S4 S1)|o=(F2500 V0 S3 T0)"},
        {"X:=1; //\nY:=2;", 0, "v X=N1"},
        {"X:=1;\n;;X;", 0, "v X=N1|o=V0"},
        {"MA(-C,5);", 0, "v=(267 S4)|o=(F2100 V0 N5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compiled r;
        ftest::Compile(r, c.text, c.kind);
        // The result and the attachment are asserted, so Describe only ever reads a produced blob.
        ASSERT_EQ(r.nResult, 0) << r.owner.m_strResult;
        ASSERT_TRUE(r.view.IsAttached());
        EXPECT_EQ(Describe(r.view), c.expected);
        EXPECT_EQ(r.owner.m_strResult, "");
    }
}

TEST(FormulaParser, ParameterNamesResolveBeforeEverythingElse)
{
    // Parameter lookup comes first, so MA5 resolves to parameter P1 and the N inside MA to P0.
    FORMULAHEADER h = Params({"N", "MA5"});
    Compiled r;
    ftest::Compile(r, "MA(C,N)+MA5;", 0, &h);
    ASSERT_EQ(r.nResult, 0) << r.owner.m_strResult;
    EXPECT_EQ(Describe(r.view), "o=(43 (F2100 S4 P0) P1)");
    EXPECT_EQ(r.view.GetParamCount(), 2);

    Compiled named; // a parameter cannot name an output line
    ftest::Compile(named, "N:C;", 0, &h);
    EXPECT_NE(named.nResult, 0);
    EXPECT_EQ(named.owner.m_strResult, "错误,行号 1 : 语法错误\r\n");
}

struct Refused {
    const char* text;
    BYTE kind;
    const char* result; // exact result text
};

TEST(FormulaParser, RefusesWithExactMessagesAndLines)
{
    // Each shown message is one CRLF-ended line with its line number. A missing ')' adds its own
    // message after the syntax error. Lowercase close is an unassigned variable because keyword
    // rules match uppercase only, and A.CLOSE needs a prefixed kind.
    const Refused cases[] = {
        {"MA(CLOSE,5)", 0, "错误,行号 1 : 语法错误\r\n"},
        {"YY;", 0, "错误,行号 1 : 使用未赋值变量\r\n"},
        {"X:=1;\r\nY+X;\r\n", 0, "错误,行号 2 : 使用未赋值变量\r\n"},
        {"A.CLOSE;", 0, "错误,行号 1 : 非套利指标使用品种前缀!\r\n"},
        {"REAL_HQ(30);", 0, "错误,行号 1 : REAL_HQ参数超出范围\r\n"},
        {"FINANCE(42);", 0, "错误,行号 1 : FINANCE参数超出范围\r\n"},
        {"MA(,C);", 0, "错误,行号 1 : 函数参数错误\r\n"},
        {"C,LINE_THICK(0);", 0, "错误,行号 1 : LINE_THICK参数范围为 1..9\r\n"},
        {"C,LINE_THICK(10);", 0, "错误,行号 1 : LINE_THICK参数范围为 1..9\r\n"},
        {"SAR:SAR(0.02,4,0.2);", 0, "错误,行号 1 : 语法错误\r\n"},
        {"C<>O;", 0, "错误,行号 1 : 语法错误\r\n"},
        {"X:C#;", 0, "错误,行号 1 : 语法错误\r\n"},
        {"(C+O;", 0, "错误,行号 1 : 语法错误\r\n错误,行号 1 : 缺少')'\r\n"},
        {"MA(C,5;", 0, "错误,行号 1 : 语法错误\r\n错误,行号 1 : 缺少')'\r\n"},
        {"X:C,NODRAW;", 0, "错误,行号 1 : 语法错误\r\n"},
        // right after a recovery a second syntax error is not reported; three tokens later it is
        {"1+;+;", 0, "错误,行号 1 : 语法错误\r\n"},
        {"1+;\n2+;", 0, "错误,行号 1 : 语法错误\r\n错误,行号 2 : 语法错误\r\n"},
        {"close;", 0, "错误,行号 1 : 使用未赋值变量\r\n"},
        // three counted errors: only two are shown
        {"Y;\nZ;\nW;", 0, "错误,行号 1 : 使用未赋值变量\r\n错误,行号 2 : 使用未赋值变量\r\n"},
        {"X:C;\nDRAWTEXT(C>O,L,'abc);", 0, // the lexer's message is not counted, so both counted ones show
         "错误,行号 2 : 字符串错\r\n错误,行号 2 : 语法错误\r\n错误,行号 2 : 缺少')'\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compiled r;
        ftest::Compile(r, c.text, c.kind);
        EXPECT_NE(r.nResult, 0);
        EXPECT_EQ(r.owner.m_strResult, c.result);
        // Every refused compile sets the same result label.
        EXPECT_EQ(r.owner.m_strLabel, "编译结果");
    }
}

TEST(FormulaParser, LexicalMessagesAloneDoNotFailTheCompile)
{
    Compiled unknown; // the statement with the unknown function is dropped
    ftest::Compile(unknown, "X:=1; Y:WMA(C,5); X;", 0);
    // A lexical message alone leaves nResult at 0, although the message is still written to the
    // result text.
    EXPECT_EQ(unknown.nResult, 0);
    EXPECT_EQ(Describe(unknown.view), "v X=N1|o=V0");
    EXPECT_EQ(unknown.owner.m_strResult, "错误,行号 1 : 使用未知函数\r\n");

    Compiled illegal; // braces are not comments: a warning per brace, the text between is compiled
    ftest::Compile(illegal, "X:C;\n{X:O;}", 0);
    EXPECT_EQ(illegal.nResult, 0);
    EXPECT_EQ(Describe(illegal.view), "o X=S4|o X=S1");
    EXPECT_EQ(illegal.owner.m_strResult,
              "警告,行号 2 : 非法字符 '0x7b',跳过\r\n警告,行号 2 : 非法字符 '0x7d',跳过\r\n");

    Compiled tiny; // under three characters: refused without a word
    ftest::Compile(tiny, "C;", 0);
    EXPECT_NE(tiny.nResult, 0);
    EXPECT_EQ(tiny.owner.m_strResult, "");

    // m_bQuiet keeps the refusal but writes no message.
    Compiled quiet;
    quiet.owner.m_bQuiet = true;
    ftest::Compile(quiet, "YY;", 0);
    EXPECT_NE(quiet.nResult, 0);
    EXPECT_EQ(quiet.owner.m_strResult, "");
}

TEST(FormulaParser, StatementLimitsHold)
{
    // 345 simple assignments compile without error, and the view then holds kMaxFormulaStmts
    // statements.
    std::string many;
    for (int i = 0; i < 345; ++i)
        many += "X:=1;";
    Compiled r;
    ftest::Compile(r, many, 0);
    EXPECT_EQ(r.nResult, 0);
    EXPECT_EQ(r.view.StmtCount(), kMaxFormulaStmts);

    std::string full; // the limit reached by a compound argument is an error
    for (int i = 0; i < 340; ++i)
        full += "X:=1;";
    // MA(C*2,5) needs two statements: the compound argument and the output call.
    full += "MA(C*2,5);";
    Compiled g;
    ftest::Compile(g, full, 0);
    EXPECT_NE(g.nResult, 0);
    EXPECT_EQ(g.owner.m_strResult, "错误,行号 1 : 表达式错误\r\n");
}

TEST(FormulaParser, DeepNestingIsRefusedNotCrashed)
{
    // 5000 nested parentheses must end in the parser's stack overflow message.
    std::string deep(5000, '(');
    deep += "C";
    deep += std::string(5000, ')');
    deep += ";";
    Compiled r;
    ftest::Compile(r, deep, 0);
    EXPECT_NE(r.nResult, 0);
    EXPECT_NE(r.owner.m_strResult.find("parser stack overflow"), std::string::npos);

    std::string chain = "X:C"; // a long left-leaning chain is deep as a tree
    for (int i = 0; i < 3000; ++i)
        chain += "+1";
    chain += ";";
    Compiled c;
    ftest::Compile(c, chain, 0);
    // Only the refusal is checked here, not its message.
    EXPECT_NE(c.nResult, 0);
}

struct Indicator {
    const char* name;
    std::initializer_list<const char*> params;
    const char* text;
    const char* outputs; // names of the output lines, ';'-separated
};

TEST(FormulaParser, StandardIndicatorsCompile)
{
    const Indicator cases[] = {
        {"MACD",
         {"SHORT", "LONG", "MID"},
         "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:EMA(DIF,MID);\r\nMACD:(DIF-DEA)*2,COLORSTICK;\r\n",
         "DIF;DEA;MACD"},
        {"KDJ",
         {"N", "M1", "M2"},
         "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;",
         "K;D;J"},
        {"RSI",
         {"N1", "N2", "N3"},
         "LC:=REF(CLOSE,1);\n"
         "RSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;\n"
         "RSI2:SMA(MAX(CLOSE-LC,0),N2,1)/SMA(ABS(CLOSE-LC),N2,1)*100;\n"
         "RSI3:SMA(MAX(CLOSE-LC,0),N3,1)/SMA(ABS(CLOSE-LC),N3,1)*100;",
         "RSI1;RSI2;RSI3"},
        {"BOLL", {"M"}, "BOLL:MA(CLOSE,M);\nUB:BOLL+2*STD(CLOSE,M);\nLB:BOLL-2*STD(CLOSE,M);", "BOLL;UB;LB"},
        {"DMI",
         {"N", "MM"},
         "MTR:=SUM(MAX(MAX(HIGH-LOW,ABS(HIGH-REF(CLOSE,1))),ABS(REF(CLOSE,1)-LOW)),N);\n"
         "HD:=HIGH-REF(HIGH,1);\nLD:=REF(LOW,1)-LOW;\n"
         "DMP:=SUM(IF(HD>0 AND HD>LD,HD,0),N);\nDMM:=SUM(IF(LD>0 AND LD>HD,LD,0),N);\n"
         "PDI:DMP*100/MTR;\nMDI:DMM*100/MTR;\n"
         "ADX:MA(ABS(MDI-PDI)/(MDI+PDI)*100,MM);\nADXR:(ADX+REF(ADX,MM))/2;",
         "PDI;MDI;ADX;ADXR"},
        {"WR",
         {"N", "N1"},
         "WR1:100*(HHV(HIGH,N)-CLOSE)/(HHV(HIGH,N)-LLV(LOW,N));\n"
         "WR2:100*(HHV(HIGH,N1)-CLOSE)/(HHV(HIGH,N1)-LLV(LOW,N1));",
         "WR1;WR2"},
        {"BIAS",
         {"N1", "N2", "N3"},
         "BIAS1:(CLOSE-MA(CLOSE,N1))/MA(CLOSE,N1)*100;\nBIAS2:(CLOSE-MA(CLOSE,N2))/MA(CLOSE,N2)*100;\n"
         "BIAS3:(CLOSE-MA(CLOSE,N3))/MA(CLOSE,N3)*100;",
         "BIAS1;BIAS2;BIAS3"},
        {"CCI", {"N"}, "TYP:=(HIGH+LOW+CLOSE)/3;\nCCI:(TYP-MA(TYP,N))/(0.015*AVEDEV(TYP,N));", "CCI"},
        {"OBV", {}, "OBV:SUM(IF(CLOSE>REF(CLOSE,1),VOL,IF(CLOSE<REF(CLOSE,1),-VOL,0)),0);", "OBV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters are declared from the case's list, so names like SHORT or M1 resolve as
        // parameters, and their count must match GetParamCount. OBV declares none.
        FORMULAHEADER h = Params(c.params);
        Compiled r;
        ftest::Compile(r, c.text, 0, &h);
        ASSERT_EQ(r.nResult, 0) << r.owner.m_strResult;
        ASSERT_TRUE(r.view.IsAttached());
        EXPECT_EQ(r.owner.m_strResult, "");
        EXPECT_EQ(r.view.GetParamCount(), static_cast<int>(c.params.size()));
        std::string outs;
        // Only FS_OUTPUT statements are listed, in order, so := assignments such as RSV, LC or MTR
        // are left out of the names.
        for (int s = 0; s < r.view.StmtCount(); ++s)
            if (r.view.Stmt(s)->byKind == FS_OUTPUT)
                outs += (outs.empty() ? "" : ";") + r.view.StmtNameUtf8(s);
        EXPECT_EQ(outs, c.outputs);
    }
}

TEST(FormulaParser, ChineseNamesSurviveAsGbk)
{
    Compiled r;
    ftest::Compile(r, "均价:=(H+L)/2;\n收盘线:均价,COLORYELLOW;", 0);
    ASSERT_EQ(r.nResult, 0) << r.owner.m_strResult;
    EXPECT_EQ(r.view.StmtNameUtf8(1), "收盘线");
    // StmtNameUtf8 converts back for the comparison, while the pool keeps the raw GBK bytes, two
    // per character.
    EXPECT_EQ(r.view.PoolString(r.view.Stmt(1)->wName).size(), 6u); // three GBK characters
}

} // namespace
