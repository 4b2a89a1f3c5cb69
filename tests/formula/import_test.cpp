// Batch import of "#Former{" blocks into the store: parameters, display settings, notes, and the
// blocks that stop the import.
#include "formula/FormulaImport.h"
#include "support/FormulaTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A block with CRLF line ends. The header gives name, kind, description and attribute. In each
// #Param line the test reads the first number as fMax and the third as fCurrent. D, S, SE and R
// set precision, reference lines, dividers and the invert flag.
const char* kMacd = "#Former{ MACD 0 平滑异同平均线 0\r\n"
                    "#Param 3\r\n"
                    "SHORT 200 2 12 短期\r\n"
                    "LONG 200 2 26\r\n"
                    "MID 200 2 9\r\n"
                    "#Attr{\r\n"
                    "D 2\r\n"
                    "S 0 50\r\n"
                    "SE 10 20 30\r\n"
                    "R\r\n"
                    "#Attr}\r\n"
                    "#Sr{\r\n"
                    "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\n"
                    "DEA:EMA(DIF,MID);\r\n"
                    "MACD:(DIF-DEA)*2,COLORSTICK;\r\n"
                    "#Sr}\r\n"
                    "#Explain{\r\n"
                    "金叉买入\r\n"
                    "#Explain}\r\n"
                    "#Former}\r\n";

// A block with LF line ends, kind 30 and attribute 7. S#2 also sets the hash count, TK sets the
// overlay flag, and two statements share one source line.
const char* kKdj = "#Former{ KDJ 30 随机指标 7\n"
                   "#Param 1\n"
                   "N 100 1 9\n"
                   "#Attr{\n"
                   "S#2 0 100\n"
                   "TK\n"
                   "#Attr}\n"
                   "#Sr{\n"
                   "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,3,1);\n"
                   "#Sr}\n"
                   "#Explain{\n"
                   "超买超卖\n"
                   "#Explain}\n"
                   "#Former}\n";

TEST(FormulaImport, ImportsBlocksWithSettingsAndNotes)
{
    bvtest::TempProgramDir dir;
    CFormulaStore store;
    store.LoadFormulaIndex();
    std::vector<std::string> told;
    // Names are pushed in save order, so the list records which blocks were actually stored.
    store.m_fnBroadcast = [&](const std::string& n) { told.push_back(n); };
    // With no errors, the summary with the counts is the only message.
    FORMULAIMPORTRESULT r = ImportFormulaText(store, std::string(kMacd) + kKdj, nullptr);
    EXPECT_EQ(r.aMessages, std::vector<std::string>{"Translate Finish, Ok:2 Err:0"});
    EXPECT_EQ(told, (std::vector<std::string>{"MACD", "KDJ"}));

    // A second store that reads the index back shows both blocks were persisted, not just held in
    // memory.
    CFormulaStore fresh;
    ASSERT_TRUE(fresh.LoadFormulaIndex());
    ASSERT_EQ(fresh.GetCount(), 2);
    const CFormulaBlob* macd = fresh.GetFormula(0);
    ASSERT_NE(macd, nullptr);
    FORMULAHEADER h = macd->Header();
    EXPECT_EQ(GetParamCount(h), 3);
    EXPECT_STREQ(h.aParams[0].szName, "SHORT");
    EXPECT_EQ(static_cast<float>(h.aParams[0].fMax), 200.0f);
    EXPECT_EQ(static_cast<float>(h.aParams[0].fCurrent), 12.0f);
    // "D 2" is kept as the character '2', not the number 2.
    EXPECT_EQ(h.chPrecision, '2');
    EXPECT_EQ(h.byRefLineCount, 2);
    EXPECT_EQ(static_cast<float>(h.afRefLines[1]), 50.0f);
    EXPECT_EQ(h.byDividerCount, 3);
    EXPECT_EQ(h.byInvert, 1);
    std::string notes;
    ASSERT_TRUE(fresh.ReadNotes(0, notes));
    EXPECT_EQ(notes, "金叉买入");
    EXPECT_EQ(fresh.GetDescription(0), "平滑异同平均线");

    const FORMERINDEX& kdj = fresh.GetEntry(1);
    EXPECT_EQ(kdj.byKind, 30);
    EXPECT_EQ(kdj.byAttr, kFormerProtected); // only the protect bit of "7" is taken
    FORMULAHEADER k = fresh.GetFormula(1)->Header();
    EXPECT_EQ(k.byHashCount, 2);
    EXPECT_EQ(static_cast<float>(k.afRefLines[1]), 100.0f);
    EXPECT_EQ(k.byOverlay, 1);
    ASSERT_TRUE(fresh.ReadNotes(1, notes));
    EXPECT_EQ(notes, "超买超卖"); // LF line ends lose no character
    std::string src;
    ASSERT_TRUE(fresh.ReadSource(1, src));
    // The stored source starts at the first statement, with no line end before it.
    EXPECT_EQ(src.substr(0, 5), "RSV:=");
}

TEST(FormulaImport, StopsAtTheFirstBadBlockAndCountsIt)
{
    struct Case {
        const char* what;
        std::string third;
        std::vector<std::string> messages;
    };
    // Each case puts one bad block after the two good ones, with a second MACD after it. Ok:2
    // Err:1 means both earlier blocks were saved, the bad one was counted, and the trailing MACD
    // was never reached. A nine-character name and a seventeen-character comment are both refused.
    const Case cases[] = {
        {"no source", "#Former{ BAD 0\n#Former}\n", {"Error!", "Translate Finish, Ok:2 Err:1"}},
        {"header with one field",
         "#Former{ BAD\n#Sr{\nC;\n#Sr}\n#Former}\n",
         {"Error!", "Translate Finish, Ok:2 Err:1"}},
        {"seven parameters",
         "#Former{ BAD 0\n#Param 7\n#Sr{\nX:C;\n#Sr}\n#Former}\n",
         {"Error!", "Translate Finish, Ok:2 Err:1"}},
        {"name too long",
         "#Former{ NINECHARS 0\n#Sr{\nX:C;\n#Sr}\n#Former}\n",
         {"Error!", "Translate Finish, Ok:2 Err:1"}},
        {"name leaving the folder",
         "#Former{ ../evil 0\n#Sr{\nX:C;\n#Sr}\n#Former}\n",
         {"Error!", "Translate Finish, Ok:2 Err:1"}},
        {"comment too long",
         "#Former{ BAD 0\n#Param 1\nN 1 2 3 SEVENTEENCHARSXXX\n#Sr{\nX:C;\n#Sr}\n#Former}\n",
         {"Error!", "Translate Finish, Ok:2 Err:1"}},
        {"compile error",
         "#Former{ BAD 0\n#Sr{\nX:C\n#Sr}\n#Former}\n",
         {"Translate Error!", "Translate Finish, Ok:2 Err:1"}},
        {"short parameter line",
         "#Former{ OK3 0\n#Param 1\nN 1 2\n#Sr{\nX:C;\n#Sr}\n#Former}\n",
         // the list ends, the block is saved; the repeated MACD after it is a duplicate name
         {"Error!", "Translate Error!", "Translate Finish, Ok:3 Err:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bvtest::TempProgramDir dir;
        CFormulaStore store;
        store.LoadFormulaIndex();
        FORMULAIMPORTRESULT r = ImportFormulaText(store, std::string(kMacd) + kKdj + c.third + kMacd, nullptr);
        EXPECT_EQ(r.aMessages, c.messages);
        // For every case, the "../evil" name must leave no evil.sr in the program folder.
        EXPECT_FALSE(dir.exists("evil.sr"));
    }
}

TEST(FormulaImport, NumbersReadTheSameUnderACommaDecimalLocale)
{
    const std::string block = "#Former{ DEC 0 小数\n#Param 1\nN 200.5 0.5 12.5\n#Attr{\nS 0.25 50.5\nSE 1.5\n#Attr}\n"
                              "#Sr{\nX:C*N+0.5;\n#Sr}\n#Former}\n";
    // Each import uses its own temporary folder and store, and copies the saved formula's raw
    // bytes out before both go away.
    auto import = [&](std::vector<BYTE>& blob) {
        bvtest::TempProgramDir dir;
        CFormulaStore store;
        store.LoadFormulaIndex();
        FORMULAIMPORTRESULT r = ImportFormulaText(store, block, nullptr);
        EXPECT_EQ(r.aMessages, std::vector<std::string>{"Translate Finish, Ok:1 Err:0"});
        const CFormulaBlob* f = store.GetFormula(0);
        if (f)
            blob.assign(f->Data(), f->Data() + f->Size());
    };
    std::vector<BYTE> plain, comma;
    import(plain);
    {
        // The comma-decimal locale holds only inside this block; an empty Error() means it was
        // installed.
        ftest::CommaDecimalLocale locale;
        ASSERT_EQ(locale.Error(), "");
        import(comma);
    }
    ASSERT_FALSE(plain.empty());
    // Byte-identical blobs show that no number was read differently.
    EXPECT_EQ(comma, plain);
    FORMULAHEADER h;
    // The header sits at the start of the blob, so copying sizeof h bytes recovers it.
    std::memcpy(&h, plain.data(), sizeof h);
    // 12.5 is the third value of "N 200.5 0.5 12.5", 50.5 is the second of "S 0.25 50.5", and 1.5
    // is the only divider.
    EXPECT_EQ(static_cast<float>(h.aParams[0].fCurrent), 12.5f);
    EXPECT_EQ(static_cast<float>(h.afRefLines[1]), 50.5f);
    EXPECT_EQ(static_cast<float>(h.afDividers[0]), 1.5f);
}

} // namespace
