// What the frame's creation loads for formulas: the shipped categories and function catalogue, the
// store in the formula directory, and the built-in count of the profile clamped and written back.
#include "formula/FormulaFiles.h"
#include "formula/FunctionTable.h"
#include "platform/core/Codec.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FormulaFiles, ShippedCategoriesAndCatalogueLoad)
{
    bvtest::TempProgramDir dir;
    CFormerConfig cfg;
    std::unique_ptr<CFormulaStore> store;
    std::vector<std::string> messages;
    EXPECT_FALSE(LoadFormulaFiles("", "bvterm.ini", cfg, store, messages));
    EXPECT_EQ(messages, std::vector<std::string>{"找不到former.cfg文件！"});

    dir.copyResource("former.cfg");
    dir.copyResource("FormFun.cfg");
    messages.clear();
    ASSERT_TRUE(LoadFormulaFiles("", "bvterm.ini", cfg, store, messages));
    EXPECT_TRUE(messages.empty());
    ASSERT_NE(store, nullptr);
    // the first start saves the standard formulas; they are the built-in ones and load in the next run
    ASSERT_EQ(store->GetCount(), 10);
    EXPECT_EQ(store->GetName(2), "MACD");
    EXPECT_EQ(GetPrivateProfileString("System", "SysTechObjCnt", "", "bvterm.ini"), "10");
    {
        std::unique_ptr<CFormulaStore> again;
        CFormerConfig cfg2;
        ASSERT_TRUE(LoadFormulaFiles("", "bvterm.ini", cfg2, again, messages));
        EXPECT_EQ(again->GetCount(), 10);
        EXPECT_EQ(again->GetBuiltinCount(), 10);
        EXPECT_NE(again->GetFormula(store->FindFormulaByName("KDJ")), nullptr);
    }
    // the categories the manager's tree shows, the first with its types
    ASSERT_EQ(cfg.m_aCategoryNumbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(cfg.m_aCategoryCodes[0], 'T');
    EXPECT_EQ(cfg.GetFormulaCategoryValue(7), "复合字段");
    EXPECT_EQ(cfg.GetFormulaCategoryValue(26), "Tick专用");
    EXPECT_EQ(cfg.m_aSpecial.size(), 3u);
    // every catalogue entry names a function of the language and inserts a call of it
    int n = 0;
    const FORMULAFUNCTION* f = GetFormulaFunctions(&n);
    ASSERT_GE(cfg.m_aFunctions.size(), 60u);
    for (const FORMULACATALOGENTRY& e : cfg.m_aFunctions) {
        SCOPED_TRACE(e.wId);
        const FORMULAFUNCTION* hit = nullptr;
        for (int i = 0; i < n; ++i)
            if (f[i].wId == e.wId && e.strName == f[i].pszName)
                hit = &f[i];
        EXPECT_NE(hit, nullptr);
        EXPECT_EQ(e.strInsert.rfind(e.strName + "(", 0), 0u);
        EXPECT_GE(e.byType, 1);
        EXPECT_LE(e.byType, cfg.m_aFunTypes.size());
    }
}

TEST(FormulaFiles, BuiltinCountIsClampedToTheFormulasAndWrittenBack)
{
    bvtest::TempProgramDir dir;
    dir.copyResource("former.cfg");
    dir.copyResource("FormFun.cfg");
    {
        CFormulaStore s(CFormulaStore::Paths::InProgramDir(""));
        s.LoadFormulaIndex();
        for (const char* name : {"MA", "VOL", "MYMA"}) {
            FORMULAEDIT e;
            e.strName = name;
            e.strSource = "X:CLOSE;";
            InitFormulaHeader(e.header);
            ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
        }
    }
    EXPECT_TRUE(dir.exists("former/former.idx")); // where the frame's paths point as well
    struct Case {
        const char* stored; // [System] "SysTechObjCnt", null for none
        int builtin;
        const char* after;
    };
    const Case cases[] = {{nullptr, 3, "3"}, {"0", 3, "3"},  {"2", 2, "2"},
                          {"3", 3, "3"},     {"99", 3, "3"}, {"-4", 3, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        dir.write("bvterm.ini", c.stored ? std::string("[System]\nSysTechObjCnt=") + c.stored + "\n" : "[System]\n");
        CFormerConfig cfg;
        std::unique_ptr<CFormulaStore> store;
        std::vector<std::string> messages;
        ASSERT_TRUE(LoadFormulaFiles("", "bvterm.ini", cfg, store, messages));
        EXPECT_EQ(store->GetCount(), 3);
        EXPECT_EQ(store->GetBuiltinCount(), c.builtin);
        EXPECT_EQ(GetPrivateProfileString("System", "SysTechObjCnt", "", "bvterm.ini"), c.after);
    }
    // a catalogue entry without all its fields stops the frame
    dir.write("FormFun.cfg", "[FunName]\n2100=1 MA(X,N) MA\n");
    CFormerConfig cfg;
    std::unique_ptr<CFormulaStore> store;
    std::vector<std::string> messages;
    EXPECT_FALSE(LoadFormulaFiles("", "bvterm.ini", cfg, store, messages));
    EXPECT_EQ(messages, std::vector<std::string>{"FormFun.cfg Error!"});
}

} // namespace
