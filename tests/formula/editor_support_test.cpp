// What the formula editor, the insert-function dialog and the formula manager rest on without a
// window: the reference-line and divider texts, the explanation file written from the function
// table, the manager password kept as a hash (and moved out of "Enter.dat"), the manager's rows per
// category, and an import file that is cut off.
#include "formula/FormerPassword.h"
#include "formula/FormulaEditFields.h"
#include "formula/FormulaFiles.h"
#include "formula/FormulaImport.h"
#include "formula/FormulaList.h"
#include "formula/FunctionExplain.h"
#include "formula/FunctionTable.h"
#include "platform/core/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(FormulaEditFields, ReferenceLineAndDividerTextsReadAsTheEditorGathersThem)
{
    struct Case {
        const char* text;
        int hash, count;
        std::vector<float> values;
        const char* shown; // the text the editor shows for what was read
    };
    const Case cases[] = {
        {"", 0, 0, {}, ""},
        {"#5 0 100", 5, 0, {0, 100}, "#5 0 100"},
        {"# 5 -10 10", 5, 0, {-10, 10}, "#5 -10 10"},
        {"20 50 80", 0, 3, {20, 50, 80}, "20 50 80"},
        {"1 2 3 4 5 6 7 8", 0, 7, {1, 2, 3, 4, 5, 6, 7}, "1 2 3 4 5 6 7"},
        {"#9 0 100", 0, 0, {}, ""}, // a count beyond 7 is none
        {"#5", 0, 0, {}, ""},       // a scale without its ends is none
        {"30 x 70", 0, 1, {30}, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FORMULAHEADER h;
        InitFormulaHeader(h);
        ParseRefLineText(c.text, h);
        EXPECT_EQ(h.byHashCount, c.hash);
        EXPECT_EQ(h.byRefLineCount, c.count);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(h.afRefLines[i], c.values[i]);
        EXPECT_EQ(FormatRefLineText(h), c.shown);
    }
    FORMULAHEADER h;
    InitFormulaHeader(h);
    ParseDividerText("10 20.5 30 40 50", h);
    EXPECT_EQ(h.byDividerCount, 4);
    EXPECT_EQ(FormatDividerText(h), "10 20.5 30 40");
    ParseDividerText("", h);
    EXPECT_EQ(h.byDividerCount, 0);
}

TEST(FunctionExplain, ShippedFileIsTheOneTheFunctionTableWrites)
{
    const std::string path = bvtest::sourceDir() + "/resources/FmFunExplain.Cfg";
    const std::string want = BuildFunctionExplainFile();
    if (std::getenv("BV_WRITE_FUNEXPLAIN")) {
        ASSERT_TRUE(WriteFileAtomic(path, want));
    }
    std::string shipped;
    ASSERT_TRUE(ReadFileBytes(path, shipped));
    EXPECT_EQ(shipped, want) << "resources/FmFunExplain.Cfg is written from the function table: run this test with "
                                "BV_WRITE_FUNEXPLAIN=1";

    // every function the catalogue offers is explained, starting with how it is called
    bvtest::TempProgramDir dir;
    dir.copyResource("FormFun.cfg");
    CFormerConfig cfg;
    ASSERT_TRUE(cfg.LoadFunctions("FormFun.cfg"));
    ASSERT_FALSE(cfg.m_aFunctions.empty());
    for (const FORMULACATALOGENTRY& f : cfg.m_aFunctions) {
        SCOPED_TRACE(f.strName);
        const std::string text = FindFunctionExplain(shipped, f.wId);
        EXPECT_EQ(text.rfind(f.strName + "(", 0), 0u) << text;
        EXPECT_NE(text.find("\r\n"), std::string::npos);
    }
    // a second name of an id shares the first one's text
    EXPECT_NE(FindFunctionExplain(shipped, 2300).find("IFF"), std::string::npos);
}

TEST(FunctionExplain, TagsOutOfOrderOrMissingGiveNothingAndLongTextsAreCut)
{
    EXPECT_EQ(FindFunctionExplain("#Fun02100{\r\nMA\r\n#Fun02100}", 2100), "MA\r\n");
    EXPECT_EQ(FindFunctionExplain("#Fun02100{\nMA\n#Fun02100}", 2100), "MA\n"); // a file saved with LF only
    EXPECT_EQ(FindFunctionExplain("#Fun02100}\r\n#Fun02100{\r\nMA", 2100), ""); // the close before the open
    EXPECT_EQ(FindFunctionExplain("#Fun02100{\r\nMA", 2100), "");
    EXPECT_EQ(FindFunctionExplain("#Fun02101{\r\nEMA\r\n#Fun02101}", 2100), "");
    std::string many;
    for (int i = 0; i < 500; ++i)
        many += "均";
    const std::string cut = FindFunctionExplain("#Fun00007{\r\n" + many + "\r\n#Fun00007}", 7);
    EXPECT_EQ(cut, many.substr(0, 399 * 3)) << "399 characters, none cut in half";
}

TEST(FormerPassword, LegacyPasswordMovesIntoTheHashAndLeavesTheLoginPasswordAlone)
{
    bvtest::TempProgramDir dir;
    // the login password "abc" at 0 and a one-character manager password at 20: 22 bytes in all
    std::string bytes(22, '\0');
    for (int i = 0; i < 3; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(~"abc"[i]);
    bytes[20] = static_cast<char>(~'x');
    dir.write("Enter.dat", bytes);

    CFormerPassword pwd;
    pwd.Load("Enter.dat", "FormerPwd.sec");
    ASSERT_TRUE(pwd.IsSet()) << "a one-character password is read";
    EXPECT_TRUE(pwd.Verify("x"));
    EXPECT_FALSE(pwd.Verify("y"));
    EXPECT_FALSE(pwd.Verify(""));
    const std::string after = dir.read("Enter.dat");
    EXPECT_EQ(after.substr(0, 20), bytes.substr(0, 20));
    EXPECT_EQ(after.substr(20), std::string(2, '\0'));
    EXPECT_EQ(dir.read("FormerPwd.sec").rfind("$argon2", 0), 0u) << "a salted hash, not the text";

    // the next run finds it in the hash
    CFormerPassword next;
    next.Load("Enter.dat", "FormerPwd.sec");
    EXPECT_TRUE(next.Verify("x"));
    ASSERT_TRUE(next.Set("secret"));
    CFormerPassword third;
    third.Load("Enter.dat", "FormerPwd.sec");
    EXPECT_FALSE(third.Verify("x"));
    EXPECT_TRUE(third.Verify("secret"));
    ASSERT_TRUE(third.Set(""));
    EXPECT_FALSE(dir.exists("FormerPwd.sec"));
    CFormerPassword none;
    none.Load("Enter.dat", "FormerPwd.sec");
    EXPECT_FALSE(none.IsSet());
}

TEST(FormulaList, RowsOfACategoryWithTheirIconsAndOrder)
{
    bvtest::TempProgramDir dir;
    dir.copyResource("former.cfg");
    CFormerConfig cfg;
    ASSERT_TRUE(cfg.Load("former.cfg"));
    CFormulaStore store;
    store.LoadFormulaIndex();
    ASSERT_EQ(SeedStandardFormulas(store), 10);
    store.SetBuiltinCount(10);
    auto save = [&](const char* name, BYTE kind, BYTE attr) {
        FORMULAEDIT e;
        e.strName = name;
        e.byKind = kind;
        e.byAttr = attr;
        e.strSource = "X:CLOSE;";
        InitFormulaHeader(e.header);
        ASSERT_EQ(store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    };
    save("TREND", 10, 0);
    save("SECRET", 10, kFormerProtected);
    save("SPREAD", 7, 0);

    // the first category holds its types' formulas too, then the special formulas of its types
    const auto all = BuildFormulaListRows(store, cfg, 0);
    ASSERT_EQ(all.size(), 15u); // ten standard, two of type 10, then the three special formulas
    EXPECT_EQ(all[0].nIcon, 0);
    EXPECT_EQ(all[10].strName, "TREND");
    EXPECT_EQ(all[10].nIcon, 2);
    EXPECT_EQ(all[10].strType, "趋势指标");
    EXPECT_EQ(all[11].nIcon, 3);
    EXPECT_TRUE(all[12].bSpecial);
    EXPECT_EQ(all[12].dwData, 5000u);

    // a type lists only its own (MACD is filed under 趋势指标 among the standard ones)
    auto trend = BuildFormulaListRows(store, cfg, 10);
    std::vector<std::string> names;
    for (const auto& r : trend)
        names.push_back(r.strName);
    EXPECT_EQ(names, (std::vector<std::string>{"MACD", "TREND", "SECRET", "Tow"}));
    SortFormulaListRows(trend, -1);
    EXPECT_EQ(trend[0].strName, "Tow");
    EXPECT_EQ(trend[2].strName, "SECRET");
    EXPECT_EQ(BuildFormulaListRows(store, cfg, 7).size(), 1u);
}

TEST(FormulaImport, AFileCutInsideABlockIsRefusedAndKeepsWhatWasThere)
{
    bvtest::TempProgramDir dir;
    CFormulaStore store;
    store.LoadFormulaIndex();
    const std::string good = "#Former{ GOOD 0\n#Sr{\nX:CLOSE;\n#Sr}\n#Former}\n";
    ASSERT_EQ(ImportFormulaText(store, good, nullptr).nOk, 1);
    const FORMULAIMPORTRESULT r = ImportFormulaText(store, "#Former{ CUT 0\n#Sr{\nX:OPEN;\n", nullptr);
    EXPECT_EQ(r.aMessages, (std::vector<std::string>{"Error!", "Translate Finish, Ok:0 Err:1"}));
    EXPECT_EQ(store.GetCount(), 1);
    std::string src;
    ASSERT_TRUE(store.ReadSource(0, src));
    EXPECT_EQ(src, "X:CLOSE;\n");
}

} // namespace
