// Compiled indicator formula: the growable form the compiler fills (CFormula) and the flat,
// relocatable blob that former.con stores and the evaluator walks (CFormulaBlob).
//
// Blob layout (little-endian, packed, no padding):
//   FORMULAHEADER (329 bytes)
//   argument nodes  FORMULANODE[wArgCount]      at dwArgs
//   string pool     wPoolSize bytes             at dwPool   (NUL-terminated strings, GBK)
//   attribute items FORMULAATTR[wAttrCount]     at dwAttrs
//   statements      FORMULASTMT[wStmtCount]     at dwStmts
//   tree nodes      FORMULANODE[wNodeCount]     directly after the statements
// Every 32-bit "address" (the four array slots of the header, a statement's root, an operator's
// children) is a byte OFFSET from the start of the blob, never a host pointer, so a blob is used
// in place wherever it lies in memory and reads back from a file unchanged.
//
// Walking a blob (what the evaluator does):
//   CFormulaBlob f; if (!f.Attach(bytes, size)) -> unusable formula.
//   for s in 0..f.StmtCount()-1: const FORMULASTMT* st = f.Stmt(s); const FORMULANODE* n = f.Root(s);
//     operator (n->wKind < 1000): f.Left(n), f.Right(n) (Right is null for 267/268)
//     1000 number: n->dValue; 1002 variable: n->adw[0] = statement index (always < s);
//     1003 call: n->call.wId, arguments f.Arg(n->call.wFirst .. n->call.wLast) (0xFFFF = none);
//     1004 parameter: adw[0] slot; 1006/1008/1009/1013/1014/1017: adw[0] code, adw[1] leg 0..5.
//   f.NodeOffset(n) is a stable key for a call node (work series).
// Attach() checks every offset, count and reference, so the accessors need no further checks:
// trees are strict pre-order (a child lies after its parent), variables refer to earlier statements.
#pragma once

#include "platform/core/WinTypes.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)

struct FORMULAPARAM {
    char szName[9]; // empty or leading blank ends the parameter list
    char szComment[17];
    float fMax;
    float fMin;
    float fDefault;
    float fCurrent; // FLT_MAX when the slot is unused
};
static_assert(sizeof(FORMULAPARAM) == 42);

struct FORMULAHEADER {
    FORMULAPARAM aParams[6];
    BYTE byReserved;     // 252
    BYTE byHashCount;    // 253: count after '#' in the reference-line text, else 0
    BYTE byRefLineCount; // 254
    float afRefLines[7]; // 255
    BYTE byDividerCount; // 283
    float afDividers[4]; // 284
    BYTE byOverlay;      // 300: 0 none, 1 candlesticks, 2 bars
    BYTE byInvert;       // 301
    char chPrecision;    // 302: digit, 'P' or blank
    WORD wArgCount;      // 303
    DWORD dwArgs;        // 305
    WORD wPoolSize;      // 309
    DWORD dwPool;        // 311
    WORD wAttrCount;     // 315
    DWORD dwAttrs;       // 317
    WORD wStmtCount;     // 321
    DWORD dwStmts;       // 323
    WORD wNodeCount;     // 327
};
static_assert(sizeof(FORMULAHEADER) == 329);

struct FORMULACALL {
    WORD wId;
    WORD wFirst; // first argument index, 0xFFFF for none
    WORD wLast;  // last argument index, 0xFFFF for none
    WORD wPad;   // 0xFFFF
};

// Tree node and argument node share this layout.
struct FORMULANODE {
    WORD wKind;
    union {
        double dValue;    // 1000
        DWORD adw[2];     // operators: children offsets; leaves: code/index, leg
        FORMULACALL call; // 1003
    };
};
static_assert(sizeof(FORMULANODE) == 10);

struct FORMULAATTR {
    WORD wKind; // 1010 style, 1011 signal, 1012 thickness, 1016 colour
    DWORD dwValue;
};
static_assert(sizeof(FORMULAATTR) == 6);

struct FORMULASTMT {
    DWORD dwRoot;    // offset of the root tree node
    BYTE byKind;     // 2 variable, 10 output line
    WORD wName;      // pool offset, 0xFFFF none
    WORD wFirstAttr; // 0xFFFF none
    WORD wLastAttr;
};
static_assert(sizeof(FORMULASTMT) == 11);

#pragma pack(pop)

// Node kinds (operators below 1000 are the token codes of the operators).
enum : WORD {
    FN_MUL = 42,
    FN_ADD = 43,
    FN_SUB = 45,
    FN_DIV = 47,
    FN_AND = 260,
    FN_OR = 261,
    FN_EQ = 262,
    FN_GT = 263,
    FN_LT = 264,
    FN_GE = 265,
    FN_LE = 266,
    FN_NEG = 267,
    FN_NOT = 268,
    FN_NUMBER = 1000,
    FN_VARIABLE = 1002,
    FN_CALL = 1003,
    FN_PARAM = 1004,
    FN_STRING = 1005,
    FN_SERIES = 1006,
    FN_TIME = 1008,
    FN_INDEXMONE = 1009,
    FN_QUOTE = 1013,
    FN_FINANCE = 1014,
    FN_COMPOSITE = 1017,
};
// Attribute kinds.
enum : WORD { FA_STYLE = 1010, FA_SIGNAL = 1011, FA_THICK = 1012, FA_COLOR = 1016 };
// Statement kinds.
enum : BYTE { FS_VARIABLE = 2, FS_OUTPUT = 10 };

constexpr WORD kFormulaNone = 0xFFFF;
constexpr std::size_t kFormulaHeaderSize = sizeof(FORMULAHEADER);
// Compiler limits; a blob beyond them is refused on load as well.
constexpr int kMaxFormulaStmts = 340;
constexpr int kMaxFormulaArgs = 1300;
constexpr int kMaxFormulaAttrs = 420;
// Deepest expression tree the compiler builds (keeps every recursive walk within the stack).
constexpr int kMaxFormulaDepth = 400;

inline bool IsBinaryFormulaOp(WORD k)
{
    return k == FN_MUL || k == FN_ADD || k == FN_SUB || k == FN_DIV || (k >= FN_AND && k <= FN_LE);
}
inline bool IsUnaryFormulaOp(WORD k) { return k == FN_NEG || k == FN_NOT; }

// The empty header: slots zeroed with current FLT_MAX, precision blank, counts zero.
void InitFormulaHeader(FORMULAHEADER& h);
// Number of parameter slots in use (first empty or blank-led name ends the list).
int GetParamCount(const FORMULAHEADER& h);
// Parameter name as UTF-8 (slot text is GBK).
std::string ParamNameUtf8(const FORMULAPARAM& p);

// Growable form built by the compiler. Tree nodes refer to each other by index into m_aTree.
class CFormula {
public:
    struct Stmt {
        int nRoot = -1; // index into m_aTree
        BYTE byKind = FS_VARIABLE;
        WORD wName = kFormulaNone;
        WORD wFirstAttr = kFormulaNone;
        WORD wLastAttr = kFormulaNone;
    };
    struct TreeNode {
        FORMULANODE node{};
        int nLeft = -1; // operators only
        int nRight = -1;
        int nDepth = 1;
    };

    CFormula() { Init(); }
    void Init(); // empty record, parameters cleared
    void Free(); // drops the compiled arrays, keeps the header's settings
    int GetParamCount() const { return ::GetParamCount(m_header); }

    // The flat blob (layout above). False (blob empty) when a statement's tree is broken.
    bool Flatten(std::vector<BYTE>& blob) const;

    FORMULAHEADER m_header{};
    std::vector<FORMULANODE> m_aArgs;
    std::string m_strPool; // GBK bytes, each string NUL-terminated
    std::vector<FORMULAATTR> m_aAttrs;
    std::vector<Stmt> m_aStmts;
    std::vector<TreeNode> m_aTree;
    int m_nTreeNodes = 0; // live tree nodes
};

// Read-only view over a blob; Attach validates it completely.
class CFormulaBlob {
public:
    CFormulaBlob() = default;
    // False (and the view stays empty) when the bytes are not a sound blob; why gets the reason.
    bool Attach(const BYTE* p, std::size_t n, std::string* why = nullptr);
    // As Attach, for a blob whose owner lets the evaluator store per-call data (the warm-up in a
    // call node's last word).
    bool AttachWritable(BYTE* p, std::size_t n, std::string* why = nullptr)
    {
        bool ok = Attach(p, n, why);
        m_pWritable = ok ? p : nullptr;
        return ok;
    }
    // The writable node behind n, or null when the view is read-only.
    FORMULANODE* WritableNode(const FORMULANODE* n) const
    {
        return m_pWritable ? reinterpret_cast<FORMULANODE*>(m_pWritable + NodeOffset(n)) : nullptr;
    }
    bool IsAttached() const { return m_p != nullptr; }
    const BYTE* Data() const { return m_p; }
    std::size_t Size() const { return m_n; }

    const FORMULAHEADER& Header() const { return *reinterpret_cast<const FORMULAHEADER*>(m_p); }
    int GetParamCount() const { return ::GetParamCount(Header()); }
    int ArgCount() const { return Header().wArgCount; }
    int StmtCount() const { return Header().wStmtCount; }
    int AttrCount() const { return Header().wAttrCount; }
    int NodeCount() const { return Header().wNodeCount; }
    const FORMULANODE* Arg(int i) const { return At<FORMULANODE>(Header().dwArgs + 10u * i); }
    const FORMULAATTR* Attr(int i) const { return At<FORMULAATTR>(Header().dwAttrs + 6u * i); }
    const FORMULASTMT* Stmt(int i) const { return At<FORMULASTMT>(Header().dwStmts + 11u * i); }
    const FORMULANODE* Root(int s) const { return At<FORMULANODE>(Stmt(s)->dwRoot); }
    const FORMULANODE* Left(const FORMULANODE* op) const { return At<FORMULANODE>(op->adw[0]); }
    const FORMULANODE* Right(const FORMULANODE* op) const
    {
        return IsBinaryFormulaOp(op->wKind) ? At<FORMULANODE>(op->adw[1]) : nullptr;
    }
    DWORD NodeOffset(const FORMULANODE* n) const { return static_cast<DWORD>(reinterpret_cast<const BYTE*>(n) - m_p); }
    // Pool string at an offset (GBK bytes, as stored); empty for 0xFFFF.
    std::string_view PoolString(DWORD off) const;
    // Statement name as UTF-8, empty when unnamed.
    std::string StmtNameUtf8(int s) const;

private:
    template <class T>
    const T* At(DWORD off) const
    {
        return reinterpret_cast<const T*>(m_p + off);
    }
    const BYTE* m_p = nullptr;
    BYTE* m_pWritable = nullptr;
    std::size_t m_n = 0;
};

// Size a blob must have for the counts in its header.
std::size_t FormulaBlobSize(const FORMULAHEADER& h);
// Adds delta to every address slot of a blob (header arrays, statement roots, operator children;
// only the first child of a unary operator). Bounds-checked: false, blob untouched, when the blob
// is not laid out as a blob should be. Used to bring a blob written with another base to base 0.
bool RelocateFormulaBlob(BYTE* p, std::size_t n, std::int64_t delta);

// Messages for the main window's message line ("程度:%d, 位置:%d/%d, %s"): level, module, place code, text.
// The application installs its sink; without one the messages are dropped (headless use).
using FormulaProgressSink = std::function<void(int nLevel, int nModule, int nPlace, const std::string& text)>;
void SetFormulaProgressSink(FormulaProgressSink sink);
void FormulaShowProgress(int nLevel, int nModule, int nPlace, const std::string& text = {});
