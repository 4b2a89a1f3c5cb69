// The flat compiled record: byte layout, relocation, and refusal of blobs that are not sound.
#include "formula/FormulaRecord.h"
#include "support/FormulaTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Copies sizeof(T) bytes from the given offset with memcpy, so unaligned fields such as the DWORD
// at 305 read without alignment or aliasing trouble; there is no bounds check, so off + sizeof(T)
// must lie inside the vector.
template <class T>
T Get(const std::vector<BYTE>& b, std::size_t off)
{
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}
// Writes v at the offset with memcpy, with the same alignment freedom and the same unchecked bound
// as Get.
template <class T>
void Put(std::vector<BYTE>& b, std::size_t off, T v)
{
    std::memcpy(b.data() + off, &v, sizeof v);
}

TEST(FormulaRecord, FlatLayoutIsByteExact)
{
    ftest::Compiled r;
    ftest::Compile(r, "X:NOT C+1,STICK;", 0);
    ASSERT_EQ(r.nResult, 0);
    const auto& b = r.blob;
    // header 329, no arguments, pool "X\0", one attribute, one statement, four nodes
    ASSERT_EQ(b.size(), 329u + 2 + 6 + 11 + 40);
    // The header tail pairs a WORD count with the DWORD offset after it: arguments 0 at 329, pool
    // 2 bytes at 329, 1 attribute at 331, 1 statement at 337, then a bare node count of 4.
    EXPECT_EQ(Get<WORD>(b, 303), 0);
    EXPECT_EQ(Get<DWORD>(b, 305), 329u);
    EXPECT_EQ(Get<WORD>(b, 309), 2);
    EXPECT_EQ(Get<DWORD>(b, 311), 329u);
    EXPECT_EQ(Get<WORD>(b, 315), 1);
    EXPECT_EQ(Get<DWORD>(b, 317), 331u);
    EXPECT_EQ(Get<WORD>(b, 321), 1);
    EXPECT_EQ(Get<DWORD>(b, 323), 337u);
    EXPECT_EQ(Get<WORD>(b, 327), 4);
    EXPECT_EQ(Get<BYTE>(b, 302), ' ');
    EXPECT_EQ(Get<float>(b, 38), FLT_MAX); // unused slot
    EXPECT_EQ(b[329], 'X');
    EXPECT_EQ(Get<WORD>(b, 331), FA_STYLE);
    // statement: root at the first node, output line, name at pool 0, attribute 0..0
    EXPECT_EQ(Get<DWORD>(b, 337), 348u);
    EXPECT_EQ(b[341], FS_OUTPUT);
    EXPECT_EQ(Get<WORD>(b, 342), 0);
    EXPECT_EQ(Get<WORD>(b, 344), 0);
    EXPECT_EQ(Get<WORD>(b, 346), 0);
    // pre-order: '+' , NOT, C ... NOT binds tighter, so (NOT C) + 1
    EXPECT_EQ(Get<WORD>(b, 348), FN_ADD);
    EXPECT_EQ(Get<DWORD>(b, 350), 358u);
    EXPECT_EQ(Get<WORD>(b, 358), FN_NOT);
    EXPECT_EQ(Get<DWORD>(b, 360), 368u);
    // NOT has one child, so its second DWORD (364) stays zero in a fresh compile.
    EXPECT_EQ(Get<DWORD>(b, 364), 0u);
    EXPECT_EQ(Get<WORD>(b, 368), FN_SERIES);
    // C occupies 368..377, so the '+' node's right operand, the number 1, starts at 378 = 368 +
    // 10.
    EXPECT_EQ(Get<DWORD>(b, 354), 378u); // right child of '+' lies after the NOT subtree
}

TEST(FormulaRecord, RelocationRoundTripsAndLeavesUnaryWordAlone)
{
    ftest::Compiled r;
    ftest::Compile(r, "A:=NOT C; B:-A*MA(C,5);", 0);
    ASSERT_EQ(r.nResult, 0);
    std::vector<BYTE> b = r.blob;
    // Finds the first statement through the statement offset at 323 and reads its root DWORD,
    // which here is the NOT node.
    const DWORD root0 = Get<DWORD>(b, Get<DWORD>(b, 323));
    // root0 + 6 is the second child word of the unary NOT; relocation must leave it as stored, as
    // the check after the round trip shows.
    Put<DWORD>(b, root0 + 6, 0xABCD1234); // the unused second word of NOT keeps whatever it holds
    // A delta of 0 succeeds and changes nothing, so the blob still equals the compile.
    ASSERT_TRUE(RelocateFormulaBlob(b.data(), b.size(), 0));
    ASSERT_TRUE(RelocateFormulaBlob(b.data(), b.size(), 0x40000000));
    // The argument offset 329 now reads as base plus offset.
    EXPECT_EQ(Get<DWORD>(b, 305), 0x40000000u + 329);
    CFormulaBlob v;
    EXPECT_FALSE(v.Attach(b.data(), b.size())); // addresses are no longer offsets
    ASSERT_TRUE(RelocateFormulaBlob(b.data(), b.size(), -0x40000000LL));
    EXPECT_EQ(Get<DWORD>(b, root0 + 6), 0xABCD1234u);
    // Clearing the poked word must make the bytes identical to the original compile, proving every
    // other address came back exactly.
    Put<DWORD>(b, root0 + 6, 0);
    EXPECT_EQ(b, r.blob);
    // The argument offset 329 minus 1000 would be negative; the call is refused and, per the next
    // line, nothing was partly rewritten.
    EXPECT_FALSE(RelocateFormulaBlob(b.data(), b.size(), -1000)); // would go below zero
    EXPECT_EQ(b, r.blob);
}

TEST(FormulaRecord, UnsoundBlobsAreRefused)
{
    ftest::Compiled r;
    ftest::Compile(r, "A:=C*2; B:MA(A,5)+REF(C,1);", 0);
    ASSERT_EQ(r.nResult, 0);
    ASSERT_TRUE(r.view.IsAttached());
    const auto& good = r.blob;
    // Locates the statement table, the first root node and the argument table in the good blob so
    // each damage below targets a real field.
    const DWORD stmts = Get<DWORD>(good, 323);
    const DWORD root0 = Get<DWORD>(good, stmts);
    const DWORD args = Get<DWORD>(good, 305);
    struct Damage {
        const char* what;
        std::function<void(std::vector<BYTE>&)> apply;
    };
    // Each lambda spoils one field of a copy; root0 + 2 and root0 + 6 are the root's two child
    // words, stmts + 4 is the first statement's kind byte, and 321 is the statement count.
    const Damage cases[] = {
        {"truncated", [](auto& b) { b.resize(b.size() - 1); }},
        {"header only", [](auto& b) { b.resize(329); }},
        {"child points at itself", [&](auto& b) { Put<DWORD>(b, root0 + 2, root0); }},
        {"child outside the blob", [&](auto& b) { Put<DWORD>(b, root0 + 6, 0x7FFFFFF0); }},
        {"root misaligned", [&](auto& b) { Put<DWORD>(b, stmts, root0 + 1); }},
        {"variable refers forward", [&](auto& b) { Put<DWORD>(b, args + 2, 5); }},
        {"argument range beyond the arguments",
         [&](auto& b) {
             // Scans byte by byte for the first call node whose word at +2 is 2100 and sets its
             // word at +6 to 40; if none matched the blob would stay sound and the case would
             // fail.
             for (std::size_t o = 329; o + 10 <= b.size(); ++o)
                 if (Get<WORD>(b, o) == FN_CALL && Get<WORD>(b, o + 2) == 2100) {
                     Put<WORD>(b, o + 6, 40);
                     break;
                 }
         }},
        {"statement count too large", [](auto& b) { Put<WORD>(b, 321, 400); }},
        {"parameter name unterminated", [](auto& b) { std::memset(b.data(), 'A', 9); }},
        {"unknown statement kind", [&](auto& b) { b[stmts + 4] = 7; }},
        {"quote field out of range",
         [&](auto& b) {
             // root0 + 10 is the node after the root; it is relabelled FN_QUOTE with 30 in its
             // first DWORD.
             Put<WORD>(b, root0 + 10, FN_QUOTE);
             Put<DWORD>(b, root0 + 12, 30);
         }},
    };
    // Each case starts from a fresh copy of the good blob, so damages never combine; Attach must
    // fail, give a reason and leave the view detached.
    for (const auto& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<BYTE> b = good;
        d.apply(b);
        CFormulaBlob v;
        std::string why;
        EXPECT_FALSE(v.Attach(b.data(), b.size(), &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(v.IsAttached());
    }
}

TEST(FormulaRecord, ParamCountStopsAtEmptyOrBlankName)
{
    FORMULAHEADER h;
    InitFormulaHeader(h);
    // A freshly initialised header has no named parameter.
    EXPECT_EQ(GetParamCount(h), 0);
    ftest::SetParam(h, 0, "N", 100, 1, 5);
    ftest::SetParam(h, 1, "M", 100, 1, 5);
    ftest::SetParam(h, 2, " ", 100, 1, 5);
    ftest::SetParam(h, 3, "K", 100, 1, 5);
    // Counting stops at slot 2's blank name, so "K" in slot 3 is never reached and the count is 2.
    EXPECT_EQ(GetParamCount(h), 2);
}

} // namespace
