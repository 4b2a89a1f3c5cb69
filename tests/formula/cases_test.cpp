// Inputs found by fuzzing the store's load and the compile-and-evaluate path, kept with the result
// each must give. Store files: a little-endian u16 length of the index, the index, the content.
// Formula files: two bytes that choose parameter values (unused here), then the formula text.
#include "formula/FormulaEval.h"
#include "formula/FormulaStore.h"
#include "support/FormulaTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string CaseFile(const std::string& name)
{
    std::ifstream in(bvtest::sourceDir() + "/tests/formula/cases/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Blob(const CFormulaBlob* f)
{
    return f ? std::string(reinterpret_cast<const char*>(f->Data()), f->Size()) : "";
}

TEST(FormulaCases, EntriesOverTheBytesOfAnAcceptedOneAreRefusedWhole)
{
    struct Case {
        const char* file;
        int refused; // the entry refused for sharing bytes
        int owner;   // the entry whose bytes they are, accepted before it
    };
    const Case cases[] = {{"store-shared-bytes-other-base.bin", 3, 1}, {"store-shared-bytes-wrapping-base.bin", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = CaseFile(c.file);
        ASSERT_GT(bytes.size(), 2u);
        const std::size_t n = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
        const std::string idx = bytes.substr(2, n), con = bytes.substr(2 + n);
        FORMERINDEX owner;
        std::memcpy(&owner, idx.data() + 48 * c.owner, 48);
        const std::string ownerBytes = con.substr(owner.dwOffset, owner.dwSize);
        bvtest::TempProgramDir dir;
        dir.write("former/former.idx", idx);
        dir.write("former/former.con", con);
        {
            CFormulaStore s;
            ASSERT_TRUE(s.LoadFormulaIndex());
            ASSERT_EQ(s.GetCount(), static_cast<int>(n / 48));
            EXPECT_TRUE(s.IsDamagedEntry(c.refused));
            EXPECT_EQ(s.GetFormula(c.refused), nullptr);
            // the owner is read as it was written: nothing relocated its bytes after it was accepted
            EXPECT_EQ(Blob(s.GetFormula(c.owner)), ownerBytes);
            for (int i = 0; i < s.GetCount(); ++i) {
                if (i != c.refused) {
                    EXPECT_NE(s.GetFormula(i), nullptr) << i;
                }
            }
            FORMULAEDIT e;
            e.strName = "NEW";
            e.strSource = "X:CLOSE;";
            InitFormulaHeader(e.header);
            ASSERT_EQ(s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
        }
        CFormulaStore again;
        ASSERT_TRUE(again.LoadFormulaIndex());
        EXPECT_TRUE(again.IsDamagedEntry(c.refused));
        EXPECT_EQ(Blob(again.GetFormula(c.owner)), ownerBytes);
    }
}

TEST(FormulaCases, AWarmUpBeyondTheIntRangeLeavesTheLineEmpty)
{
    const std::string bytes = CaseFile("eval-warmup-overflow.bin");
    ASSERT_GT(bytes.size(), 2u);
    ftest::Compiled c;
    ftest::Compile(c, bytes.substr(2));
    ASSERT_EQ(c.nResult, 0) << c.owner.m_strResult;
    CFormulaEval e;
    ASSERT_TRUE(e.Init(c.blob.data(), c.blob.size()));
    e.SetupLines("T", 0);
    std::vector<BARRECORD> bars;
    for (int i = 0; i < 30; ++i)
        bars.push_back({1700000000 + 86400 * i, 1000, 1100, 900, 1000 + i, 100, 0});
    e.SetBarCount(30);
    e.Calc(bars.data(), 0, 30);
    bool found = false;
    for (int l = 0; l < e.LineCount(); ++l) {
        if (c.view.StmtNameUtf8(e.Line(l).nStmt) != "X")
            continue;
        found = true;
        EXPECT_EQ(e.StmtInfo(e.Line(l).nStmt).nWarm, INT_MAX);
        for (float v : e.Line(l).aValues)
            EXPECT_EQ(v, FLT_MAX);
    }
    EXPECT_TRUE(found);
}

} // namespace
