// Formula categories, types and special formulas from former.cfg, the function catalogue from
// FormFun.cfg, and the category look-ups built on them.
#include "formula/FormerConfig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Category lines give a name, a code letter and a number; the type section lists type codes under
// the first category; each special formula line gives an id, then a number, a name and a
// description.
const char* kFormerCfg = "[总类]\n"
                         "技术指标=T,0\n"
                         "条件选股=X,1\n"
                         "交易系统=J,2\n"
                         "[技术指标]\n"
                         "趋势指标=10\n"
                         "超买超卖=61\n"
                         "量价指标=90\n"
                         "[SpecialFormer]\n"
                         "5001=3 VOLTICK 分笔成交量\n"
                         "5004=1 MIKE2WITHALONGNAME 麦克指标\n";

TEST(FormerConfig, ReadsCategoriesTypesAndSpecialFormulas)
{
    bvtest::TempProgramDir dir;
    CFormerConfig cfg;
    // Load reports failure while the file does not exist yet, so the same object is then reused
    // for the real load.
    EXPECT_FALSE(cfg.Load("former.cfg"));
    dir.write("former.cfg", kFormerCfg);
    ASSERT_TRUE(cfg.Load("former.cfg"));
    EXPECT_EQ(cfg.m_aCategoryNames, (std::vector<std::string>{"技术指标", "条件选股", "交易系统"}));
    EXPECT_EQ(cfg.m_aCategoryCodes, (std::vector<char>{'T', 'X', 'J'}));
    EXPECT_EQ(cfg.m_aCategoryNumbers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(cfg.m_aTypeCodes, (std::vector<int>{10, 61, 90}));
    ASSERT_EQ(cfg.m_aSpecial.size(), 2u);
    EXPECT_EQ(static_cast<DWORD>(cfg.m_aSpecial[0].dwId), 5001u);
    EXPECT_EQ(cfg.m_aSpecial[0].byNumber, 3);
    EXPECT_STREQ(cfg.m_aSpecial[0].szName, "VOLTICK");
    EXPECT_EQ(std::strlen(cfg.m_aSpecial[1].szName), 8u); // an over-long name is cut to its field

    struct Case {
        int code;
        const char* value;
        int index;
    };
    // Category numbers and type codes give their text, and any other code gives an empty text; the
    // index is the category, so 258 with no text still reports category 2.
    const Case cases[] = {{0, "技术指标", 0},  {2, "交易系统", 2}, {7, "", 0}, {10, "趋势指标", 0},
                          {61, "超买超卖", 0}, {258, "", 2},       {33, "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cfg.GetFormulaCategoryValue(c.code), c.value);
        EXPECT_EQ(cfg.GetFormulaCategoryIndex(c.code), c.index);
    }
    // Codes 0 to 8 map to themselves, 9 to 60 map to 0, 61 to 80 map to 1, and 81 and above map to
    // 8.
    const std::pair<int, int> mapped[] = {{0, 0}, {8, 8}, {9, 0}, {60, 0}, {61, 1}, {80, 1}, {81, 8}, {200, 8}};
    for (auto [code, want] : mapped)
        EXPECT_EQ(CFormerConfig::MapFormulaTypeCode(code), want) << code;
    // The position of the first match is returned, or -1 when nothing matches.
    EXPECT_EQ(CFormerConfig::FindInIntArray({4, 5, 6}, 6), 2);
    EXPECT_EQ(CFormerConfig::FindInIntArray({4, 5, 6}, 7), -1);
}

TEST(FormerConfig, FunctionCatalogueRefusesIncompleteOrOverlongEntries)
{
    bvtest::TempProgramDir dir;
    // Fields may be split by tabs or spaces: id=type, insert text, name, then description.
    dir.write(
        "FormFun.cfg",
        "[FunType]\n引用函数=\n数学函数=\n[FunName]\n2100=0\tMA(X,N)\tMA 简单移动平均\n2410=1 ABS(X) ABS 绝对值\n");
    CFormerConfig cfg;
    std::vector<std::string> errors;
    ASSERT_TRUE(cfg.LoadFunctions("FormFun.cfg", &errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(cfg.m_aFunTypes, (std::vector<std::string>{"引用函数", "数学函数"}));
    ASSERT_EQ(cfg.m_aFunctions.size(), 2u);
    EXPECT_EQ(cfg.m_aFunctions[0].wId, 2100);
    EXPECT_EQ(cfg.m_aFunctions[0].strInsert, "MA(X,N)");
    EXPECT_EQ(cfg.m_aFunctions[1].byType, 1);

    // An entry without its description is refused, with one error for the whole file.
    dir.write("FormFun.cfg", "[FunName]\n2100=0 MA(X,N) MA\n");
    EXPECT_FALSE(cfg.LoadFunctions("FormFun.cfg", &errors));
    EXPECT_EQ(errors, std::vector<std::string>{"FormFun.cfg Error!"});

    errors.clear();
    // A 17-character name is too long, and its own message comes before the file error.
    dir.write("FormFun.cfg", "[FunName]\n2100=0 MA(X,N) SEVENTEENCHARSXXX text\n");
    EXPECT_FALSE(cfg.LoadFunctions("FormFun.cfg", &errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"Former IdStr too long!", "FormFun.cfg Error!"}));
}

} // namespace
