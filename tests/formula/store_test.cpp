// The formula store on disk: save, fresh load, rename, delete, protect, built-in formulas, and
// index or content files that are torn or damaged.
#include "formula/FormulaEval.h"
#include "formula/FormulaStore.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "support/FormulaTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// One record per call of the progress sink: level, module, place and message text.
struct Progress {
    int level, module, place;
    std::string text;
};

class FormulaStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every store in the test reports through this sink into m_log; TearDown removes it so no
        // later store calls into a destroyed fixture.
        SetFormulaProgressSink([this](int l, int m, int p, const std::string& t) { m_log.push_back({l, m, p, t}); });
    }
    void TearDown() override { SetFormulaProgressSink(nullptr); }

    // Matches a record at the given place from the store module; an empty text matches any message
    // at that place.
    bool Logged(int place, const std::string& text = {}) const
    {
        for (const auto& p : m_log)
            if (p.place == place && p.module == kFormerStoreModule && (text.empty() || p.text == text))
                return true;
        return false;
    }

    // Builds an edit with description name + "说明" and a fresh header; parameter i gets current
    // value 6 + i, so KDJ's second parameter M1 holds 7.
    static FORMULAEDIT Edit(const char* name, const char* source, std::initializer_list<const char*> params = {})
    {
        FORMULAEDIT e;
        e.strName = name;
        e.strDesc = std::string(name) + "说明";
        e.strSource = source;
        InitFormulaHeader(e.header);
        int i = 0;
        for (const char* p : params) {
            ftest::SetParam(e.header, i, p, 100, 1, static_cast<float>(6 + i));
            ++i;
        }
        return e;
    }

    // A store with MACD, KDJ (protected, with notes) and BOLL written by a first run.
    void WriteThree()
    {
        // Saved in this order, a fresh load holds MACD, KDJ and BOLL as entries 0, 1 and 2.
        CFormulaStore s;
        s.LoadFormulaIndex();
        FORMULAEDIT macd =
            Edit("MACD", "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*2,COLORSTICK;",
                 {"SHORT", "LONG", "MID"});
        FORMULAEDIT kdj =
            Edit("KDJ",
                 "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;",
                 {"N", "M1", "M2"});
        // KDJ is saved protected with notes; bNotesChanged must be set for the notes text to be
        // written.
        kdj.byAttr = kFormerProtected;
        kdj.strNotes = "随机指标用法";
        kdj.bNotesChanged = true;
        FORMULAEDIT boll = Edit("BOLL", "BOLL:MA(CLOSE,M);\nUB:BOLL+2*STD(CLOSE,M);\nLB:BOLL-2*STD(CLOSE,M);", {"M"});
        ASSERT_EQ(s.SaveFormula(macd, CFormulaStore::SAVE_SOURCE, nullptr), 0);
        ASSERT_EQ(s.SaveFormula(kdj, CFormulaStore::SAVE_SOURCE, nullptr), 0);
        ASSERT_EQ(s.SaveFormula(boll, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    }

    // Joins the names of the output statements with ';'; a null blob gives an empty string.
    static std::string Outputs(const CFormulaBlob* f)
    {
        std::string out;
        for (int s = 0; f && s < f->StmtCount(); ++s)
            if (f->Stmt(s)->byKind == FS_OUTPUT)
                out += (out.empty() ? "" : ";") + f->StmtNameUtf8(s);
        return out;
    }

    bvtest::TempProgramDir m_dir;
    std::vector<Progress> m_log;
};

TEST_F(FormulaStoreTest, SavedFormulasLoadInAFreshRun)
{
    {
        // a program folder without a store yet: nothing to load, and nothing wrong
        CFormulaStore s;
        // No store yet: the load returns false without logging a failure at place 580.
        EXPECT_FALSE(s.LoadFormulaIndex());
        EXPECT_FALSE(Logged(580));
        // an index that is there but cannot be read is told
        ASSERT_TRUE(MakeDirs(m_dir.file("former/former.idx")));
        CFormulaStore unreadable;
        EXPECT_FALSE(unreadable.LoadFormulaIndex());
        EXPECT_TRUE(Logged(580, "打开文件former.idx失败!"));
        // Removing the unreadable path lets the first save below create a proper index.
        std::filesystem::remove(m_dir.file("former/former.idx"));
        std::vector<std::string> told;
        // The broadcast hook receives the name of each formula that is saved.
        s.m_fnBroadcast = [&](const std::string& n) { told.push_back(n); };
        FORMULAEDIT e = Edit("均线", "MA1:MA(CLOSE,N);", {"N"});
        ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
        EXPECT_EQ(told, std::vector<std::string>{"均线"});
        // An unprotected source is written as plain GBK converted from the UTF-8 edit text.
        EXPECT_EQ(m_dir.read("former/均线.sr"), Utf8ToGbk("MA1:MA(CLOSE,N);")); // plain GBK text
    }
    WriteThree();
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    EXPECT_FALSE(s.IsDamaged());
    // Four entries: the earlier 均线 at 0, then MACD, KDJ and BOLL, which puts KDJ at 2.
    ASSERT_EQ(s.GetCount(), 4);
    EXPECT_EQ(s.FindFormulaByName("KDJ"), 2);
    // 0xFFFF is the not-found value of FindFormulaByName.
    EXPECT_EQ(s.FindFormulaByName("KDJX"), 0xFFFF);
    EXPECT_EQ(s.GetDescription(2), "KDJ说明");
    EXPECT_EQ(Outputs(s.GetFormula(1)), "DIF;DEA;MACD");
    EXPECT_EQ(Outputs(s.GetFormula(2)), "K;D;J");
    EXPECT_EQ(s.GetFormula(2)->GetParamCount(), 3);
    EXPECT_EQ(static_cast<float>(s.GetFormula(2)->Header().aParams[1].fCurrent), 7.0f);
    std::string notes, title;
    ASSERT_TRUE(s.GetUsageNotes("KDJ", notes, title));
    EXPECT_EQ(notes, "随机指标用法");
    EXPECT_EQ(title, "KDJ 指标用法注释");
    // the stored index entry is laid out as 48 bytes with blob offsets and a zero base
    std::string idx = m_dir.read("former/former.idx");
    ASSERT_EQ(idx.size(), 4u * 48);
    FORMERINDEX e2;
    std::memcpy(&e2, idx.data() + 2 * 48, 48);
    EXPECT_EQ(e2.byAttr, kFormerProtected);
    EXPECT_EQ(std::string(e2.szName), "KDJ");
    // On disk the blob is stored as offsets, so the base is 0, the formula field is 0 and the size
    // equals the loaded blob's size.
    EXPECT_EQ(static_cast<DWORD>(e2.dwBase), 0u);
    EXPECT_EQ(static_cast<DWORD>(e2.dwFormula), 0u);
    EXPECT_EQ(static_cast<std::size_t>(e2.dwSize), s.GetFormula(2)->Size());
}

TEST_F(FormulaStoreTest, ProtectedSourceIsMaskedAndFollowsTheProtectBox)
{
    WriteThree();
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    // Only the first entry counts as built in; KDJ (1) and BOLL (2) belong to the user.
    s.SetBuiltinCount(1); // MACD is built in, the others are the user's
    const std::string text =
        "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;";
    // The protected source file has the same length as the text but different bytes.
    std::string raw = m_dir.read("former/KDJ.sr");
    ASSERT_EQ(raw.size(), text.size());
    EXPECT_NE(raw, text);
    // Masking is a byte-wise XOR with 0x55, so applying it again gives back the text.
    for (char& c : raw)
        c = static_cast<char>(c ^ 0x55);
    EXPECT_EQ(raw, text);
    std::string src;
    // ReadSource undoes the mask itself.
    ASSERT_TRUE(s.ReadSource(1, src));
    EXPECT_EQ(src, text);

    // A settings-only save with an empty source and the blob's own header changes only the protect
    // attribute.
    FORMULAEDIT e = Edit("KDJ", "");
    e.nIndex = 1;
    e.header = s.GetFormula(1)->Header();
    e.byAttr = 0; // unprotect: the file becomes plain text
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), 0);
    // With protection cleared the source file is rewritten as plain text.
    EXPECT_EQ(m_dir.read("former/KDJ.sr"), text);
    e.byAttr = kFormerProtected;
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), 0);
    EXPECT_NE(m_dir.read("former/KDJ.sr"), text);
    CFormulaStore again;
    again.LoadFormulaIndex();
    ASSERT_TRUE(again.ReadSource(1, src));
    EXPECT_EQ(src, text);
}

TEST_F(FormulaStoreTest, RenameMovesSideFilesAndNeverOverwritesUnasked)
{
    WriteThree();
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    s.SetBuiltinCount(1);
    // Saving entry 1 under a new name renames its side files; the old .sr and .exp are gone and
    // the new .exp exists.
    FORMULAEDIT e = Edit("KDJ2", "");
    e.nIndex = 1;
    e.byAttr = kFormerProtected;
    e.header = s.GetFormula(1)->Header();
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), 0);
    EXPECT_FALSE(m_dir.exists("former/KDJ.sr"));
    EXPECT_FALSE(m_dir.exists("former/KDJ.exp"));
    EXPECT_TRUE(m_dir.exists("former/KDJ2.exp"));
    {
        CFormulaStore fresh;
        fresh.LoadFormulaIndex();
        EXPECT_EQ(fresh.FindFormulaByName("KDJ2"), 1);
        EXPECT_EQ(fresh.FindFormulaByName("KDJ"), 0xFFFF);
        std::string src;
        // After the rename the source is still masked and ReadSource still unmasks it.
        ASSERT_TRUE(fresh.ReadSource(1, src)); // still protected, still readable
        EXPECT_EQ(src.substr(0, 5), "RSV:=");
    }
    // onto another formula's name: refused unless confirmed, nothing touched
    const std::string bollSource = m_dir.read("former/BOLL.sr");
    e.strName = "BOLL";
    // Without a confirm hook, taking another formula's name is refused, logged at place 300, and
    // both formulas and files stay as they were.
    EXPECT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), -1);
    EXPECT_TRUE(Logged(300, "指标ID重复"));
    EXPECT_EQ(s.FindFormulaByName("BOLL"), 2);
    EXPECT_EQ(m_dir.read("former/BOLL.sr"), bollSource);
    EXPECT_TRUE(m_dir.exists("former/KDJ2.sr"));
    // onto a file that no formula owns: refused unless confirmed
    m_dir.write("former/OLD.sr", "keep me");
    e.strName = "OLD";
    EXPECT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), -1);
    EXPECT_TRUE(Logged(300, "公式源文件改名失败!"));
    EXPECT_EQ(m_dir.read("former/OLD.sr"), "keep me");
    // confirmed: the other formula is replaced
    std::vector<std::string> asked;
    // The hook records each question and agrees to it.
    s.m_fnConfirm = [&](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    e.strName = "BOLL";
    // Confirmed once, BOLL is replaced by the renamed KDJ, so three entries become two and the
    // name BOLL now yields K;D;J.
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_EQ(Outputs(s.GetFormula(s.FindFormulaByName("BOLL"))), "K;D;J");
}

TEST_F(FormulaStoreTest, UnsafeOrDuplicateNamesAreRefused)
{
    CFormulaStore s;
    s.LoadFormulaIndex();
    // Refused: path separators, parent references, leading or trailing blanks, a colon, the empty
    // name and names too long for the 9-byte name field with its terminator; nine ASCII letters
    // and five Chinese characters are too long.
    for (const char* bad : {"../x", "..", "a/b", "a\\b", " a", "a ", "a:b", "ABCDEFGHI", "五个汉字字", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(s.SaveFormula(Edit(bad, "X:CLOSE;"), CFormulaStore::SAVE_SOURCE, nullptr), -1);
    }
    EXPECT_EQ(s.GetCount(), 0);
    // The refused "../x" left no file outside the formula directory.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "x.sr"));
    // Four Chinese characters fit, and a second formula of that name is refused as a duplicate.
    ASSERT_EQ(s.SaveFormula(Edit("四个汉字", "X:CLOSE;"), CFormulaStore::SAVE_SOURCE, nullptr), 0);
    EXPECT_EQ(s.SaveFormula(Edit("四个汉字", "Y:OPEN;"), CFormulaStore::SAVE_SOURCE, nullptr), -1);
    EXPECT_TRUE(Logged(300, "指标ID重复"));
    EXPECT_EQ(s.GetCount(), 1);

    CFormulaCompileOwner owner; // a compile error is returned and nothing is stored
    EXPECT_NE(s.SaveFormula(Edit("BAD", "X:CLOSE"), CFormulaStore::SAVE_SOURCE, &owner), 0);
    EXPECT_EQ(owner.m_strResult, "错误,行号 1 : 语法错误\r\n");
    EXPECT_EQ(s.FindFormulaByName("BAD"), 0xFFFF);
}

TEST_F(FormulaStoreTest, NamesFromTheIndexNeverReachOutsideTheFormulaDirectory)
{
    WriteThree();
    std::string idx = m_dir.read("former/former.idx");
    // The name field starts at byte 2 of an entry and is 9 bytes long; entry 1, KDJ, is renamed
    // "../x".
    std::memcpy(idx.data() + 48 + 2, "../x\0\0\0\0\0", 9); // KDJ's entry, as a damaged or hostile file may name it
    m_dir.write("former/former.idx", idx);
    // Decoy files outside the formula directory that the store must never read or remove.
    m_dir.write("x.sr", "not a formula's");
    m_dir.write("x.exp", "nor this");
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    s.SetBuiltinCount(1);
    std::string text;
    // The unsound name is never turned into a path, so neither source nor notes can be read.
    EXPECT_FALSE(s.ReadSource(1, text));
    EXPECT_FALSE(s.ReadNotes(1, text));
    FORMULAEDIT e = Edit("KDJ", "");
    e.nIndex = 1;
    e.header = s.GetFormula(1)->Header();
    e.strNotes = "新注释";
    e.bNotesChanged = true;
    s.m_fnConfirm = [](const std::string&) { return true; };               // KDJ's old files belong to no formula now
    // The settings save gives the entry the sound name KDJ; it writes notes but no source, so only
    // the notes can be read afterwards.
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), 0); // renamed to a sound name
    EXPECT_FALSE(s.ReadSource(1, text));
    ASSERT_TRUE(s.ReadNotes(1, text));
    EXPECT_EQ(text, "新注释");
    EXPECT_EQ(s.GetName(1), "KDJ");
    // Deleting the entry leaves the decoys outside the directory untouched.
    ASSERT_TRUE(s.DeleteFormula(1));
    EXPECT_EQ(m_dir.read("x.sr"), "not a formula's");
    EXPECT_EQ(m_dir.read("x.exp"), "nor this");
}

TEST_F(FormulaStoreTest, GrowingAndDeletingKeepsTheOthersIntact)
{
    WriteThree();
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    s.SetBuiltinCount(1);
    // Keeps BOLL's bytes to check that a later grown save moves them intact.
    const std::vector<BYTE> boll(s.GetFormula(2)->Data(), s.GetFormula(2)->Data() + s.GetFormula(2)->Size());
    const CFormulaBlob* oldMacd = s.GetFormula(0);
    const BYTE* oldBytes = oldMacd->Data();
    FORMULAEDIT e =
        Edit("MACD", "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*2,COLORSTICK;\nZERO:0;",
             {"SHORT", "LONG", "MID"});
    e.nIndex = 0;
    // With every entry built in, saving MACD's source keeps the stored blob, and only this run's
    // memory uses the new compile with ZERO.
    s.SetBuiltinCount(3); // every formula built in: the stored blob stays, the run uses the new compile
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    EXPECT_EQ(Outputs(s.GetFormula(0)), "DIF;DEA;MACD;ZERO");
    // The old blob stays readable; its first byte is the 'S' of the parameter name SHORT.
    EXPECT_EQ(oldBytes[0], 'S'); // the blob a chart may still hold is not freed
    {
        CFormulaStore fresh;
        fresh.LoadFormulaIndex();
        EXPECT_EQ(Outputs(fresh.GetFormula(0)), "DIF;DEA;MACD");
    }
    // As a user formula KDJ's grown blob is stored, and BOLL after it moves in the content file
    // yet loads byte-identical.
    s.SetBuiltinCount(1); // now a user formula: the grown blob is stored, the later ones move
    e.nIndex = 1;
    e.strName = "KDJ";
    e.byAttr = kFormerProtected;
    e.strSource = "K:SMA(CLOSE,SHORT,1);\nD:SMA(K,MID,1);\nJ:3*K-2*D;\nJJ:J*2;\nJJJ:JJ*2;";
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    {
        CFormulaStore fresh;
        ASSERT_TRUE(fresh.LoadFormulaIndex());
        EXPECT_EQ(Outputs(fresh.GetFormula(1)), "K;D;J;JJ;JJJ");
        ASSERT_NE(fresh.GetFormula(2), nullptr);
        EXPECT_EQ(
            std::vector<BYTE>(fresh.GetFormula(2)->Data(), fresh.GetFormula(2)->Data() + fresh.GetFormula(2)->Size()),
            boll);
    }
    // Built-in entry 0 cannot be deleted.
    EXPECT_FALSE(s.DeleteFormula(0)); // built in
    const CFormulaBlob* held = s.GetFormula(1);
    ASSERT_TRUE(s.DeleteFormula(1));
    // A deleted formula's blob held by a caller stays valid for this run.
    EXPECT_EQ(Outputs(held), "K;D;J;JJ;JJJ"); // what a chart still holds stays readable
    EXPECT_FALSE(m_dir.exists("former/KDJ.sr"));
    EXPECT_FALSE(m_dir.exists("former/KDJ.exp"));
    CFormulaStore fresh;
    ASSERT_TRUE(fresh.LoadFormulaIndex());
    ASSERT_EQ(fresh.GetCount(), 2);
    // Deletion shifts the later entries, so BOLL is found by name.
    EXPECT_EQ(Outputs(fresh.GetFormula(fresh.FindFormulaByName("BOLL"))), "BOLL;UB;LB");
}

TEST_F(FormulaStoreTest, ParametersWrittenIntoTheBlobSurviveARestart)
{
    WriteThree();
    CFormulaStore s;
    s.LoadFormulaIndex();
    FORMULAHEADER h = s.GetFormula(2)->Header();
    h.aParams[0].fCurrent = 26;
    // WriteFormulaParams stores the changed current value into BOLL's stored blob.
    ASSERT_TRUE(s.WriteFormulaParams(2, h));
    // a settings-only save stores the display bytes, the precision character included
    FORMULAEDIT e = Edit("MACD", "");
    e.nIndex = 0;
    e.header = s.GetFormula(0)->Header();
    // The precision character and the invert flag go to disk through a settings-only save.
    e.header.chPrecision = '3';
    e.header.byInvert = 1;
    ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr), 0);
    EXPECT_EQ(s.GetFormula(0)->Header().chPrecision, '3');
    CFormulaStore fresh;
    fresh.LoadFormulaIndex();
    EXPECT_EQ(static_cast<float>(fresh.GetFormula(2)->Header().aParams[0].fCurrent), 26.0f);
    EXPECT_EQ(Outputs(fresh.GetFormula(2)), "BOLL;UB;LB");
    EXPECT_EQ(fresh.GetFormula(0)->Header().chPrecision, '3');
    EXPECT_EQ(fresh.GetFormula(0)->Header().byInvert, 1);
    EXPECT_EQ(fresh.GetName(0), "MACD");
}

TEST_F(FormulaStoreTest, DamagedAndUnusualStoresKeepEveryEntryInItsPlace)
{
    WriteThree();
    const std::string idx = m_dir.read("former/former.idx");
    const std::string con = m_dir.read("former/former.con");
    // Reads and writes whole 48-byte entries of an index image.
    auto entry = [](const std::string& bytes, int i) {
        FORMERINDEX e;
        std::memcpy(&e, bytes.data() + i * 48, 48);
        return e;
    };
    auto setEntry = [](std::string& bytes, int i, const FORMERINDEX& e) { std::memcpy(bytes.data() + i * 48, &e, 48); };
    const FORMERINDEX kdj = entry(idx, 1);
    // KDJ's blob as written, cut from the content file by its offset and size.
    const std::string kdjBlob = con.substr(kdj.dwOffset, kdj.dwSize);
    struct Case {
        const char* what;
        std::function<void(std::string& idx, std::string& con)> damage;
        std::vector<std::string> names; // entries in order, "!" before a damaged one
    };
    const Case cases[] = {
        {"torn last entry", [](std::string& i, std::string&) { i.resize(i.size() - 10); }, {"MACD", "KDJ"}},
        {"offset beyond the content",
         [&](std::string& i, std::string&) {
             FORMERINDEX e = entry(i, 1);
             e.dwOffset = 0xFFFFFF00;
             setEntry(i, 1, e);
         },
         {"MACD", "!KDJ", "BOLL"}},
        {"damaged middle entry",
         [&](std::string&, std::string& c) {
             // Every byte after KDJ's 329-byte header becomes 0xA5, leaving the header intact.
             for (std::size_t k = 329; k < kdj.dwSize; ++k)
                 c[kdj.dwOffset + k] = static_cast<char>(0xA5);
         },
         {"MACD", "!KDJ", "BOLL"}},
        {"unterminated name",
         [](std::string& i, std::string&) { std::memset(i.data() + 2, 'Z', 9); },
         {"!ZZZZZZZZZ", "KDJ", "BOLL"}},
        {"truncated content", [](std::string&, std::string& c) { c.resize(c.size() - 5); }, {"MACD", "KDJ", "!BOLL"}},
        {"two entries over the same bytes",
         [&](std::string& i, std::string&) {
             FORMERINDEX e = entry(i, 2);
             e.dwOffset = kdj.dwOffset;
             e.dwSize = kdj.dwSize;
             setEntry(i, 2, e);
         },
         {"MACD", "KDJ", "!BOLL"}},
        {"the second over the same bytes at another base",
         [&](std::string& i, std::string&) {
             // relocating this one in place would rewrite the bytes of KDJ, accepted before it
             FORMERINDEX e = entry(i, 2);
             e.dwOffset = kdj.dwOffset;
             e.dwSize = kdj.dwSize;
             e.dwBase = 0x10;
             setEntry(i, 2, e);
         },
         {"MACD", "KDJ", "!BOLL"}},
        {"overlapping by a part",
         [&](std::string& i, std::string&) {
             FORMERINDEX e = entry(i, 2);
             // BOLL starts 20 bytes before KDJ's end, so the two share 20 bytes.
             e.dwOffset = kdj.dwOffset + kdj.dwSize - 20;
             setEntry(i, 2, e);
         },
         {"MACD", "KDJ", "!BOLL"}},
        {"no blob in the content file",
         [&](std::string& i, std::string&) {
             FORMERINDEX e = entry(i, 0);
             // An entry flagged as having no blob loads with no formula yet is not damaged; the
             // expected names mark it "-".
             e.byAttr = kFormerNoBlob;
             setEntry(i, 0, e);
         },
         {"-MACD", "KDJ", "BOLL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string di = idx, dc = con;
        c.damage(di, dc);
        // The whole directory is rebuilt so no file from an earlier case remains.
        std::filesystem::remove_all(m_dir.path() / "former");
        m_dir.write("former/former.idx", di);
        m_dir.write("former/former.con", dc);
        m_log.clear();
        auto names = [](const CFormulaStore& s) {
            std::vector<std::string> out;
            for (int i = 0; i < s.GetCount(); ++i) {
                const bool damaged = s.IsDamagedEntry(i);
                // An entry lacks a formula exactly when it is damaged or flagged as having no
                // blob.
                EXPECT_EQ(s.GetFormula(i) == nullptr, damaged || (s.GetEntry(i).byAttr & kFormerNoBlob)) << i;
                out.push_back((damaged ? "!" : (s.GetEntry(i).byAttr & kFormerNoBlob) ? "-" : "") + s.GetName(i));
            }
            return out;
        };
        {
            CFormulaStore s;
            ASSERT_TRUE(s.LoadFormulaIndex());
            EXPECT_EQ(names(s), c.names);
            // The store counts as damaged when an entry was lost (fewer than 3) or any entry is
            // marked "!".
            EXPECT_EQ(s.IsDamaged(), c.names.size() < 3 || std::any_of(c.names.begin(), c.names.end(),
                                                                       [](auto& n) { return n[0] == '!'; }));
            // the formula accepted first is read as it was written, whatever came after it
            const WORD k = s.FindFormulaByName("KDJ");
            if (k != 0xFFFF && !s.IsDamagedEntry(k)) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetFormula(k)->Data()), s.GetFormula(k)->Size()),
                          kdjBlob);
            }
            // built-in status is positional: the entries after a damaged one stay where they were
            s.SetBuiltinCount(2);
            ASSERT_EQ(s.SaveFormula(Edit("NEW", "X:CLOSE;"), CFormulaStore::SAVE_SOURCE, nullptr), 0);
        }
        CFormulaStore fresh;
        ASSERT_TRUE(fresh.LoadFormulaIndex());
        std::vector<std::string> want = c.names;
        want.push_back("NEW");
        EXPECT_EQ(names(fresh), want);
        // a damaged entry is written back as it was read, but for where its bytes now lie
        const std::string again = m_dir.read("former/former.idx");
        const std::string againCon = m_dir.read("former/former.con");
        for (int i = 0; i < static_cast<int>(c.names.size()); ++i) {
            if (c.names[i][0] != '!')
                continue;
            FORMERINDEX before = entry(di, i), after = entry(again, i);
            // The first 32 bytes, size and base are written back unchanged; only the offset may
            // differ.
            EXPECT_EQ(std::memcmp(&before, &after, 32), 0);
            EXPECT_EQ(static_cast<DWORD>(before.dwSize), static_cast<DWORD>(after.dwSize));
            EXPECT_EQ(static_cast<DWORD>(before.dwBase), static_cast<DWORD>(after.dwBase));
            // When the old offset lay inside the content, the bytes it could reach are carried
            // over; with the partial overlap only the 20 shared bytes stay common.
            if (before.dwOffset < dc.size()) {
                // one that shares bytes with another keeps sharing them; what followed them moved on
                const std::size_t have = std::string_view(c.what) == "overlapping by a part"
                                             ? 20
                                             : std::min<std::size_t>(before.dwSize, dc.size() - before.dwOffset);
                EXPECT_EQ(againCon.substr(after.dwOffset, have), dc.substr(before.dwOffset, have));
            }
        }
    }
}

// Fails the n-th file operation of a save; with bCrash every later one too, as when the program
// dies there.
class FaultyOps : public CFormulaFileOps {
public:
    // nFailAt below 0 never fails; nCount counts every write, rename and remove, failed ones too.
    int nFailAt = -1;
    bool bCrash = false;
    int nCount = 0;
    // A failed Step skips the real operation through the short-circuit &&.
    bool Write(const std::string& p, std::string_view b) override { return Step() && CFormulaFileOps::Write(p, b); }
    bool Rename(const std::string& f, const std::string& t) override { return Step() && CFormulaFileOps::Rename(f, t); }
    bool Remove(const std::string& p) override { return Step() && CFormulaFileOps::Remove(p); }

private:
    bool Step()
    {
        const int k = nCount++;
        // Without bCrash only operation nFailAt fails; with it, every operation from nFailAt on
        // fails, e.g. nFailAt 2 lets 0 and 1 through and fails 2, 3 and the rest.
        return nFailAt < 0 || (bCrash ? k < nFailAt : k != nFailAt);
    }
};

// Every entry with its blob, and every side file of the formula directory.
std::string StoreState(const CFormulaStore& s, bool withFiles)
{
    std::string out;
    for (int i = 0; i < s.GetCount(); ++i) {
        const FORMERINDEX& e = s.GetEntry(i);
        out += s.GetName(i) + "|" + s.GetDescription(i) + "|" + std::to_string(e.byKind) + "|" +
               std::to_string(e.byAttr) + "|";
        // Entries with no formula add nothing after their attribute field.
        if (const CFormulaBlob* f = s.GetFormula(i))
            out.append(reinterpret_cast<const char*>(f->Data()), f->Size());
        out += "\n";
    }
    if (withFiles) {
        std::vector<std::string> names;
        for (const auto& d : std::filesystem::directory_iterator(MapPath(s.GetPaths().strDir))) {
            const std::string n = d.path().filename().string();
            // Only .sr and .exp files are listed, sorted so the string does not depend on
            // directory order.
            if (n.size() > 3 && (n.ends_with(".sr") || n.ends_with(".exp")))
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string bytes;
            ReadFileBytes(s.GetPaths().strDir + n, bytes);
            out += n + "=" + bytes + "\n";
        }
    }
    return out;
}

// Source and notes of every entry as the store reads them.
std::string StoreTexts(const CFormulaStore& s)
{
    std::string out;
    for (int i = 0; i < s.GetCount(); ++i) {
        // Each text starts as "-" before the read into it.
        std::string src = "-", notes = "-";
        s.ReadSource(i, src);
        s.ReadNotes(i, notes);
        out += s.GetName(i) + ":" + src + ":" + notes + "\n";
    }
    return out;
}

TEST_F(FormulaStoreTest, AFailureAtAnyWriteOrRenameLeavesTheOldStoreOrTheNewOneWhole)
{
    WriteThree();
    std::map<std::string, std::string> original;
    // A snapshot of every file in the formula directory, restored before each run.
    for (const auto& d : std::filesystem::directory_iterator(m_dir.path() / "former"))
        original[d.path().filename().string()] = m_dir.read("former/" + d.path().filename().string());
    auto reset = [&] {
        std::filesystem::remove_all(m_dir.path() / "former");
        for (const auto& [n, b] : original)
            m_dir.write("former/" + n, b);
    };
    struct Case {
        const char* what;
        std::function<bool(CFormulaStore&)> save;
    };
    const Case cases[] = {
        {"a new formula with notes",
         [](CFormulaStore& s) {
             FORMULAEDIT e = Edit("NEW", "X:MA(CLOSE,N);", {"N"});
             e.strNotes = "用法";
             e.bNotesChanged = true;
             return s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr) == 0;
         }},
        {"a grown formula renamed",
         [](CFormulaStore& s) {
             FORMULAEDIT e = Edit("KDJ2", "K:SMA(CLOSE,N,1);\nD:SMA(K,M1,1);\nJ:3*K-2*D;\nJJ:J*2;", {"N", "M1"});
             e.nIndex = 1;
             e.byAttr = kFormerProtected;
             return s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr) == 0;
         }},
        {"settings with a rename",
         [](CFormulaStore& s) {
             FORMULAEDIT e = Edit("BOLL2", "");
             e.nIndex = 2;
             e.header = s.GetFormula(2)->Header();
             e.header.chPrecision = '2';
             return s.SaveFormula(e, CFormulaStore::SAVE_SETTINGS, nullptr) == 0;
         }},
        {"parameters",
         [](CFormulaStore& s) {
             FORMULAHEADER h = s.GetFormula(0)->Header();
             h.aParams[0].fCurrent = 9;
             return s.WriteFormulaParams(0, h);
         }},
        {"a deletion", [](CFormulaStore& s) { return s.DeleteFormula(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        std::string before, after, beforeMem, afterMem, beforeTexts, afterTexts;
        int ops = 0;
        {
            CFormulaStore s;
            ASSERT_TRUE(s.LoadFormulaIndex());
            s.SetBuiltinCount(1);
            before = StoreState(s, true);
            beforeMem = StoreState(s, false);
            beforeTexts = StoreTexts(s);
            // A first run with no failure counts the operations the save needs.
            auto counting = std::make_shared<FaultyOps>();
            s.SetFileOps(counting);
            ASSERT_TRUE(c.save(s));
            ops = counting->nCount;
            afterMem = StoreState(s, false);
            afterTexts = StoreTexts(s);
            CFormulaStore fresh;
            fresh.LoadFormulaIndex();
            after = StoreState(fresh, true);
        }
        // The save must change the files and take at least 6 operations for the sweep to be
        // meaningful.
        ASSERT_NE(before, after);
        ASSERT_GE(ops, 6);
        for (bool crash : {false, true}) {
            // Each operation is failed once alone and once with every later one, as if the program
            // died there.
            for (int k = 0; k < ops; ++k) {
                SCOPED_TRACE(std::string(crash ? "dies at operation " : "fails operation ") + std::to_string(k));
                reset();
                bool saved = false;
                {
                    CFormulaStore s;
                    ASSERT_TRUE(s.LoadFormulaIndex());
                    s.SetBuiltinCount(1);
                    auto faulty = std::make_shared<FaultyOps>();
                    faulty->nFailAt = k;
                    faulty->bCrash = crash;
                    s.SetFileOps(faulty);
                    saved = c.save(s);
                    // what the run holds is what the save reported
                    EXPECT_EQ(StoreState(s, false), saved ? afterMem : beforeMem);
                    EXPECT_EQ(StoreTexts(s), saved ? afterTexts : beforeTexts);
                }
                CFormulaStore next;
                ASSERT_TRUE(next.LoadFormulaIndex());
                // The next load sees the old store or the new one whole, never damaged and with no
                // journal file left.
                EXPECT_EQ(StoreState(next, true), saved ? after : before);
                EXPECT_FALSE(next.IsDamaged());
                EXPECT_FALSE(m_dir.exists("former/former.jnl"));
            }
        }
    }
}

TEST_F(FormulaStoreTest, WhatTheNextStartWouldRefuseIsNotSaved)
{
    WriteThree();
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    const std::string idx = m_dir.read("former/former.idx"), con = m_dir.read("former/former.con");
    FORMULAEDIT dividers = Edit("BOLL", "");
    dividers.nIndex = 2;
    dividers.header = s.GetFormula(2)->Header();
    // 0xFF dividers exceeds the 4 the limits test accepts.
    dividers.header.byDividerCount = 0xFF;
    FORMULAEDIT longName = Edit("NEW", "X:CLOSE;", {"N"});
    // The 9 'N's fill the name field with no terminator.
    std::memset(longName.header.aParams[0].szName, 'N', 9); // no room left for its terminator
    FORMULAEDIT longComment = Edit("MACD", "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);", {"SHORT", "LONG"});
    longComment.nIndex = 0;
    // 17 comment characters, one more than the 16 that load in the limits test.
    std::memset(longComment.header.aParams[1].szComment, 'c', 17);
    for (FORMULAEDIT* e : {&dividers, &longName, &longComment}) {
        SCOPED_TRACE(e->strName);
        m_log.clear();
        const int how = e == &dividers ? CFormulaStore::SAVE_SETTINGS : CFormulaStore::SAVE_SOURCE;
        // Dividers are changed by a settings save; the other two by a source save.
        EXPECT_EQ(s.SaveFormula(*e, how, nullptr), -1);
        // Each refusal is logged at place 630, and neither the index nor the content file changes.
        EXPECT_TRUE(Logged(630, "指标公式数据有误,未保存!"));
        EXPECT_EQ(m_dir.read("former/former.idx"), idx);
        EXPECT_EQ(m_dir.read("former/former.con"), con);
    }
    // The refused settings did not reach the blob in memory, and the refused new formula was not
    // added.
    EXPECT_EQ(s.GetFormula(2)->Header().byDividerCount, 0);
    EXPECT_EQ(s.FindFormulaByName("NEW"), 0xFFFF);
    FORMULAEDIT display = Edit("KDJ", "");
    display.nIndex = 1;
    display.byAttr = kFormerProtected;
    display.header = s.GetFormula(1)->Header();
    // A '#' count of 8 exceeds the 7 that load, so this save is refused.
    display.header.byHashCount = 8;
    EXPECT_EQ(s.SaveFormula(display, CFormulaStore::SAVE_SETTINGS, nullptr), -1);
    display.header.byHashCount = 2;
    display.header.byRefLineCount = 0xEE; // not read when the reference lines are given by '#'
    EXPECT_EQ(s.SaveFormula(display, CFormulaStore::SAVE_SETTINGS, nullptr), 0);
    CFormulaStore fresh;
    ASSERT_TRUE(fresh.LoadFormulaIndex());
    EXPECT_FALSE(fresh.IsDamaged());
    // The ignored reference-line count is stored and reloaded as given.
    EXPECT_EQ(fresh.GetFormula(1)->Header().byRefLineCount, 0xEE);
}

TEST_F(FormulaStoreTest, BlobWrittenWithAnotherBaseLoadsAsOffsets)
{
    WriteThree();
    std::string idx = m_dir.read("former/former.idx");
    std::string con = m_dir.read("former/former.con");
    FORMERINDEX e;
    std::memcpy(&e, idx.data() + 48, 48);
    const DWORD off = e.dwOffset, size = e.dwSize;
    // KDJ's blob is rewritten in the content file as addresses at base 0x400000 and the entry
    // records that base; loading must turn them back into offsets.
    ASSERT_TRUE(RelocateFormulaBlob(reinterpret_cast<BYTE*>(con.data()) + off, size, 0x00400000));
    e.dwBase = 0x00400000;
    std::memcpy(idx.data() + 48, &e, 48);
    m_dir.write("former/former.idx", idx);
    m_dir.write("former/former.con", con);
    CFormulaStore s;
    ASSERT_TRUE(s.LoadFormulaIndex());
    EXPECT_FALSE(s.IsDamaged());
    EXPECT_EQ(Outputs(s.GetFormula(1)), "K;D;J");
}

// Blobs as the original program wrote them: stored with the base address they had in its memory,
// the zig-zag family's numeric first argument keeping the upper half of the number's bits in the
// leg word, reference-line counts left over when the lines are given by '#'.
TEST_F(FormulaStoreTest, FilesOfTheOriginalLayoutLoadAndEvaluateAsOurs)
{
    struct Case {
        const char* source;
        double number; // the numeric first argument of the zig-zag call, or 0
        BYTE byHash, byRefLines;
    };
    const Case cases[] = {
        {"Z:ZIG(3,10);", 3, 0, 0},
        {"P:PEAK(1,5,1);\nT:TROUGHBARS(2,5,1);", 1, 0, 0},
        {"Z:ZIG(2.5,N);", 2.5, 2, 0xC8},
        {"M:MA(CLOSE,N);", 0, 3, 0x07},
    };
    std::vector<BARRECORD> bars;
    // 60 synthetic daily bars whose closes rise and fall along a sine wave plus a slow trend.
    for (int i = 0; i < 60; ++i) {
        const int c = 1000 + static_cast<int>(300 * std::sin(i * 0.37)) + 7 * i;
        bars.push_back({1700000000 + 86400 * i, c - 5, c + 20, c - 30, c, 100 + i, 0});
    }
    // Concatenates the values of all lines; an empty result means Init refused the blob.
    auto evaluate = [&](const CFormulaBlob& f) {
        CFormulaEval e;
        std::vector<float> out;
        if (!e.Init(f.Data(), f.Size()))
            return out;
        e.SetupLines("T", 0);
        e.SetBarCount(static_cast<int>(bars.size()));
        e.Calc(bars.data(), 0, static_cast<int>(bars.size()));
        for (int l = 0; l < e.LineCount(); ++l)
            out.insert(out.end(), e.Line(l).aValues.begin(), e.Line(l).aValues.end());
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        FORMULAHEADER h;
        InitFormulaHeader(h);
        ftest::SetParam(h, 0, "N", 100, 1, 10);
        h.byHashCount = c.byHash;
        h.byRefLineCount = c.byRefLines;
        ftest::Compiled ours;
        ftest::Compile(ours, c.source, 0, &h);
        ASSERT_TRUE(ours.view.IsAttached());
        const std::vector<float> want = evaluate(ours.view);
        ASSERT_FALSE(want.empty());
        // the original's blob: leg word from the number, addresses from its memory
        std::vector<BYTE> blob = ours.blob;
        FORMULAHEADER bh;
        std::memcpy(&bh, blob.data(), sizeof bh);
        // Walks the argument table, 10 bytes per entry from dwArgs; for series-kind arguments with
        // a number, the upper 32 bits of the double go into adw[1], e.g. 3.0 (0x4008000000000000)
        // gives 0x40080000.
        for (int a = 0; a < bh.wArgCount; ++a) {
            FORMULANODE n;
            std::memcpy(&n, blob.data() + bh.dwArgs + 10 * a, 10);
            if (n.wKind == FN_SERIES && c.number != 0) {
                std::uint64_t bits;
                std::memcpy(&bits, &c.number, 8);
                n.adw[1] = static_cast<DWORD>(bits >> 32);
                std::memcpy(blob.data() + bh.dwArgs + 10 * a, &n, 10);
            }
        }
        const DWORD base = 0x00A31F40;
        // Turns every offset into an address at this base and records it as the entry's base.
        ASSERT_TRUE(RelocateFormulaBlob(blob.data(), blob.size(), base));
        FORMERINDEX e{};
        std::strcpy(e.szName, "ORIG");
        e.dwSize = static_cast<DWORD>(blob.size());
        e.dwBase = base;
        e.dwFormula = 0x00B00000; // a pointer of the original's run, meaningless here
        m_dir.write("former/former.idx", std::string(reinterpret_cast<const char*>(&e), sizeof e));
        m_dir.write("former/former.con", std::string(blob.begin(), blob.end()));
        {
            CFormulaStore s;
            ASSERT_TRUE(s.LoadFormulaIndex());
            EXPECT_FALSE(s.IsDamaged());
            ASSERT_NE(s.GetFormula(0), nullptr);
            // The loaded blob must evaluate exactly like the fresh compile.
            EXPECT_EQ(evaluate(*s.GetFormula(0)), want);
            // saved again, it is written with offsets (base 0), which the original relocates as well
            ASSERT_EQ(s.SaveFormula(Edit("NEW", "X:CLOSE;"), CFormulaStore::SAVE_SOURCE, nullptr), 0);
        }
        FORMERINDEX back;
        std::memcpy(&back, m_dir.read("former/former.idx").data(), 48);
        // Saving again writes the entry with base 0 and formula field 0.
        EXPECT_EQ(static_cast<DWORD>(back.dwBase), 0u);
        EXPECT_EQ(static_cast<DWORD>(back.dwFormula), 0u);
        CFormulaStore again;
        ASSERT_TRUE(again.LoadFormulaIndex());
        ASSERT_NE(again.GetFormula(0), nullptr);
        EXPECT_EQ(evaluate(*again.GetFormula(0)), want);
    }
}

TEST_F(FormulaStoreTest, CountsAtTheirLimitsLoadAndOneBeyondIsKeptUnusable)
{
    // a blob of n output lines, each the number i, with a header changed by the case
    auto blobOf = [](int statements, int args, const std::function<void(FORMULAHEADER&)>& header) {
        // Builds a formula directly: statement i is an output whose root is a number node holding
        // i, plus the requested count of number argument nodes, then flattens it.
        CFormula f;
        header(f.m_header);
        for (int i = 0; i < statements; ++i) {
            CFormula::TreeNode t;
            t.node.wKind = FN_NUMBER;
            t.node.dValue = i;
            f.m_aTree.push_back(t);
            CFormula::Stmt st;
            st.nRoot = i;
            st.byKind = FS_OUTPUT;
            f.m_aStmts.push_back(st);
        }
        for (int i = 0; i < args; ++i) {
            FORMULANODE a{};
            a.wKind = FN_NUMBER;
            f.m_aArgs.push_back(a);
        }
        std::vector<BYTE> blob;
        EXPECT_TRUE(f.Flatten(blob));
        return blob;
    };
    auto none = [](FORMULAHEADER&) {};
    struct Case {
        const char* what;
        std::vector<BYTE> blob;
        bool loads;
    };
    const Case cases[] = {
        {"340 statements", blobOf(340, 0, none), true},
        {"341 statements", blobOf(341, 0, none), false},
        {"1300 argument nodes", blobOf(1, 1300, none), true},
        {"1301 argument nodes", blobOf(1, 1301, none), false},
        {"six parameters of 8 characters",
         blobOf(1, 0,
                [](FORMULAHEADER& h) {
                    for (int i = 0; i < 6; ++i)
                        ftest::SetParam(h, i, ("PARAMNO" + std::to_string(i)).c_str(), 9, 0, 1, "sixteen chars...");
                }),
         true},
        {"7 reference lines, 4 dividers",
         blobOf(1, 0,
                [](FORMULAHEADER& h) {
                    h.byRefLineCount = 7;
                    h.byDividerCount = 4;
                }),
         true},
        {"8 reference lines", blobOf(1, 0, [](FORMULAHEADER& h) { h.byRefLineCount = 8; }), false},
        {"'#' with 7 lines and any count beside",
         blobOf(1, 0,
                [](FORMULAHEADER& h) {
                    h.byHashCount = 7;
                    h.byRefLineCount = 0xFF;
                }),
         true},
        {"'#' with 8 lines", blobOf(1, 0, [](FORMULAHEADER& h) { h.byHashCount = 8; }), false},
        {"5 dividers", blobOf(1, 0, [](FORMULAHEADER& h) { h.byDividerCount = 5; }), false},
    };
    std::string idx, con;
    for (const auto& c : cases) {
        FORMERINDEX e{};
        // Entries are named F0, F1, … by position, each blob following the previous in the content
        // file.
        std::snprintf(e.szName, sizeof e.szName, "F%zu", idx.size() / 48);
        e.dwOffset = static_cast<DWORD>(con.size());
        e.dwSize = static_cast<DWORD>(c.blob.size());
        idx.append(reinterpret_cast<const char*>(&e), sizeof e);
        con.append(c.blob.begin(), c.blob.end());
    }
    m_dir.write("former/former.idx", idx);
    m_dir.write("former/former.con", con);
    for (int run = 0; run < 2; ++run) {
        CFormulaStore s;
        ASSERT_TRUE(s.LoadFormulaIndex());
        // The second run also holds NEW, saved by the first.
        ASSERT_EQ(s.GetCount(), static_cast<int>(std::size(cases)) + run);
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(s.GetFormula(i) != nullptr, cases[i].loads);
            // A count over its limit keeps the entry in place as damaged rather than dropping it.
            EXPECT_EQ(s.IsDamagedEntry(i), !cases[i].loads);
        }
        // written back: the same entries in the same places the next time
        if (run == 0) {
            ASSERT_EQ(s.SaveFormula(Edit("NEW", "X:CLOSE;"), CFormulaStore::SAVE_SOURCE, nullptr), 0);
        }
    }
}

TEST_F(FormulaStoreTest, EmptyIndexLoadsNothingAndBuiltinCountIsClamped)
{
    // An empty index returns false and is logged at place 590.
    m_dir.write("former/former.idx", "");
    m_dir.write("former/former.con", "");
    CFormulaStore s;
    EXPECT_FALSE(s.LoadFormulaIndex());
    EXPECT_TRUE(Logged(590, "former.idx空!"));
    EXPECT_EQ(s.FindFormulaByName("MACD"), 0xFFFF);

    WriteThree();
    // With the content file removed, all three entries load in their places, none with a formula.
    std::filesystem::remove(m_dir.path() / "former/former.con");
    CFormulaStore noContent;
    noContent.LoadFormulaIndex();
    EXPECT_TRUE(Logged(600, "打开文件former.con失败!"));
    EXPECT_EQ(noContent.GetCount(), 3); // every entry kept in its place, none usable
    EXPECT_EQ(noContent.GetFormula(0), nullptr);
    // A count above the entry count becomes 3; 0 leaves it at 3; 2 is kept as given.
    noContent.SetBuiltinCount(99);
    EXPECT_EQ(noContent.GetBuiltinCount(), 3);
    noContent.SetBuiltinCount(0);
    EXPECT_EQ(noContent.GetBuiltinCount(), 3);
    noContent.SetBuiltinCount(2);
    EXPECT_EQ(noContent.GetBuiltinCount(), 2);
}

} // namespace
