/*
 * Builds, checks and moves the flat formula blob. CFormula::Flatten lays the growable arrays out
 * in blob order and copies each statement's tree in pre-order, turning tree indexes into byte
 * offsets. CFormulaBlob::Attach checks a blob in that same order (TreeCheck expects every child at
 * the very next node slot), so the accessors can read it without further checks.
 * RelocateFormulaBlob checks every stored offset before it shifts any of them by one delta. The
 * progress sink is one process-wide callback guarded by a mutex.
 */
#include "formula/FormulaRecord.h"

#include "platform/core/Codec.h"

#include <mutex>

namespace {

// Call ids of the zig-zag family, an inclusive range; used only by the argument exception in
// TreeCheck::Visit.
constexpr WORD kZigFirst = 2188, kZigLast = 2199;
std::mutex g_sinkLock;
// The installed sink; empty until SetFormulaProgressSink runs, and read or written only under
// g_sinkLock.
FormulaProgressSink g_sink;

// Leaf kinds that carry a leg in adw[1]; LeafSound requires that leg to be 0..5 for each of them.
bool IsDataRefKind(WORD k)
{
    return k == FN_SERIES || k == FN_TIME || k == FN_INDEXMONE || k == FN_QUOTE || k == FN_FINANCE || k == FN_COMPOSITE;
}

// Checks one leaf (tree leaf or argument) of statement s.
bool LeafSound(const FORMULANODE& n, int s, std::size_t poolSize, bool isArg, std::string& why)
{
    // s is the index of the statement that holds the leaf, so a variable may only name statements
    // 0..s-1; e.g. statement 3 may read variables 0, 1 and 2, which rules out cycles and forward
    // reads. Strings pass only as call arguments, never as tree leaves.
    switch (n.wKind) {
    case FN_NUMBER:
        return true;
    case FN_VARIABLE:
        if (n.adw[0] >= static_cast<DWORD>(s)) {
            why = "variable refers to a later statement";
            return false;
        }
        return true;
    case FN_PARAM:
        // The header has six parameter slots (aParams), so the index must be 0..5.
        if (n.adw[0] >= 6) {
            why = "parameter index out of range";
            return false;
        }
        return true;
    case FN_STRING:
        if (!isArg || n.adw[0] >= poolSize) {
            why = "string outside the pool";
            return false;
        }
        return true;
    case FN_COMPOSITE:
        if (n.adw[0] >= poolSize) {
            why = "composite name outside the pool";
            return false;
        }
        // break rather than return: the data-reference kinds still go through the leg check after
        // the switch.
        break;
    case FN_QUOTE:
        if (n.adw[0] >= 30) {
            why = "quote field out of range";
            return false;
        }
        break;
    case FN_FINANCE:
        if (n.adw[0] >= 42) {
            why = "finance field out of range";
            return false;
        }
        break;
    case FN_SERIES:
    case FN_TIME:
    case FN_INDEXMONE:
        break;
    default:
        why = "unknown node kind";
        return false;
    }
    if (IsDataRefKind(n.wKind) && n.adw[1] > 5) {
        why = "leg out of range";
        return false;
    }
    return true;
}

// Walks a blob's node area in exactly the order Flatten writes it: next is the index of the node
// the walk must meet next, and every child offset has to equal that slot. Each node is therefore
// reached once, a child always lies after its parent, and no two parents share a child. Attach
// runs it over all statements and then requires next to equal the node count.
struct TreeCheck {
    const BYTE* p;
    DWORD nodeBase;
    int nodeCount;
    int next = 0;
    std::size_t poolSize;
    int argCount;
    std::string why;

    bool ExpectChild(DWORD off)
    {
        // Offsets are absolute within the blob; e.g. with nodeBase 400 and next 2 only offset 420
        // passes, while 410 (the wrong node) and 425 (not on a slot boundary) fail.
        if (off < nodeBase || (off - nodeBase) % 10 != 0 || static_cast<int>((off - nodeBase) / 10) != next) {
            why = "tree node out of order";
            return false;
        }
        return true;
    }

    bool Visit(int s, int depth)
    {
        // Checked before the read, so a malformed tree can never make the memcpy below read past
        // the node area.
        if (next >= nodeCount) {
            why = "tree runs past the node area";
            return false;
        }
        if (depth > kMaxFormulaDepth) {
            why = "tree too deep";
            return false;
        }
        // Copied into a local, so reading the packed 10-byte record needs no alignment.
        FORMULANODE n;
        std::memcpy(&n, p + nodeBase + 10u * next, sizeof n);
        ++next;
        // The left subtree is walked completely before the right child is checked, because in
        // pre-order the right child's slot is the one after the last node of the left subtree.
        if (IsBinaryFormulaOp(n.wKind)) {
            if (!ExpectChild(n.adw[0]) || !Visit(s, depth + 1))
                return false;
            return ExpectChild(n.adw[1]) && Visit(s, depth + 1);
        }
        if (IsUnaryFormulaOp(n.wKind))
            return ExpectChild(n.adw[0]) && Visit(s, depth + 1);
        if (n.wKind == FN_CALL) {
            WORD f = n.call.wFirst, l = n.call.wLast;
            // A call without arguments has both indexes 0xFFFF. A single 0xFFFF fails the range
            // test below, since Attach has already limited the argument count to 1300.
            if (f == kFormulaNone && l == kFormulaNone)
                return true;
            if (f > l || l >= argCount) {
                why = "call arguments out of range";
                return false;
            }
            for (int i = f; i <= l; ++i) {
                FORMULANODE a;
                // dwArgs is already known to equal the header size here, because Attach checks the
                // array addresses before it walks any tree.
                std::memcpy(&a, p + reinterpret_cast<const FORMULAHEADER*>(p)->dwArgs + 10u * i, sizeof a);
                // A number made the price series of the zig-zag family keeps the upper half of the
                // number's bits where a leg would be (never 1..5): it reads the own security.
                if (i == f && l > f && a.wKind == FN_SERIES && n.call.wId >= kZigFirst && n.call.wId <= kZigLast &&
                    a.adw[1] > 5)
                    a.adw[1] = 0;
                // The leg is cleared on the local copy only, so the blob's bytes are unchanged.
                // The exception covers only the first argument of a call that has at least two.
                if (!LeafSound(a, s, poolSize, true, why))
                    return false;
            }
            return true;
        }
        // Anything that is neither an operator nor a call is a tree leaf, where a string is
        // refused.
        return LeafSound(n, s, poolSize, false, why);
    }
};

} // namespace

// Zeroing first leaves every count and address at 0, so a fresh header describes a blob with no
// arrays.
void InitFormulaHeader(FORMULAHEADER& h)
{
    std::memset(&h, 0, sizeof h);
    // FLT_MAX in fCurrent marks each slot as unused.
    for (auto& prm : h.aParams)
        prm.fCurrent = FLT_MAX;
    h.chPrecision = ' ';
}

int GetParamCount(const FORMULAHEADER& h)
{
    int n = 0;
    // Stops at the first slot whose name is empty or starts with a blank, even if later slots hold
    // names; e.g. names "N", "M", "", "X" give 2.
    while (n < 6 && h.aParams[n].szName[0] != '\0' && h.aParams[n].szName[0] != ' ')
        ++n;
    return n;
}

std::string ParamNameUtf8(const FORMULAPARAM& p) { return FieldToUtf8(p.szName, sizeof p.szName); }

void CFormula::Init()
{
    InitFormulaHeader(m_header);
    Free();
}

void CFormula::Free()
{
    m_aArgs.clear();
    m_strPool.clear();
    m_aAttrs.clear();
    m_aStmts.clear();
    m_aTree.clear();
    m_nTreeNodes = 0;
    // Only the array counts and addresses are reset; the parameters and display settings in
    // m_header survive, so a recompile keeps them.
    m_header.wArgCount = m_header.wPoolSize = m_header.wAttrCount = m_header.wStmtCount = m_header.wNodeCount = 0;
    m_header.dwArgs = m_header.dwPool = m_header.dwAttrs = m_header.dwStmts = 0;
}

std::size_t FormulaBlobSize(const FORMULAHEADER& h)
{
    // Sum of the six sections; e.g. 2 arguments, an 8-byte pool, 1 attribute, 1 statement and 3
    // nodes give 329 + 20 + 8 + 6 + 11 + 30 = 404 bytes.
    return kFormulaHeaderSize + 10u * h.wArgCount + h.wPoolSize + 6u * h.wAttrCount + 11u * h.wStmtCount +
           10u * h.wNodeCount;
}

bool CFormula::Flatten(std::vector<BYTE>& blob) const
{
    blob.clear();
    // Each count goes into a 16-bit header field, so an array with more than 0xFFFF items cannot
    // be written.
    if (m_aArgs.size() > 0xFFFF || m_strPool.size() > 0xFFFF || m_aAttrs.size() > 0xFFFF || m_aStmts.size() > 0xFFFF)
        return false;
    // Pre-order copy of every statement's tree; children are fixed up as they are placed, so no
    // child can be left without a copy.
    std::vector<FORMULANODE> nodes;
    std::vector<DWORD> roots;
    // Starts from the growable header, so parameters and display settings are copied unchanged;
    // only the count and address fields are recomputed.
    FORMULAHEADER h = m_header;
    h.wArgCount = static_cast<WORD>(m_aArgs.size());
    h.dwArgs = static_cast<DWORD>(kFormulaHeaderSize);
    h.wPoolSize = static_cast<WORD>(m_strPool.size());
    h.dwPool = h.dwArgs + 10u * h.wArgCount;
    h.wAttrCount = static_cast<WORD>(m_aAttrs.size());
    h.dwAttrs = h.dwPool + h.wPoolSize;
    h.wStmtCount = static_cast<WORD>(m_aStmts.size());
    h.dwStmts = h.dwAttrs + 6u * h.wAttrCount;
    // Tree nodes have no address slot in the header; they start right after the statements.
    const DWORD nodeBase = h.dwStmts + 11u * h.wStmtCount;
    bool ok = true;
    // place copies node idx and returns its blob offset. The parent is pushed before its children
    // are placed, so parents precede children and children follow left then right, the order
    // TreeCheck demands. It fails on a bad index, on depth beyond kMaxFormulaDepth or when the
    // 16-bit node count fills up. Nodes that no statement reaches are never copied.
    std::function<DWORD(int, int)> place = [&](int idx, int depth) -> DWORD {
        if (idx < 0 || idx >= static_cast<int>(m_aTree.size()) || depth > kMaxFormulaDepth || nodes.size() >= 0xFFFF) {
            ok = false;
            return 0;
        }
        const TreeNode& t = m_aTree[idx];
        DWORD self = nodeBase + 10u * static_cast<DWORD>(nodes.size());
        std::size_t slot = nodes.size();
        nodes.push_back(t.node);
        if (IsBinaryFormulaOp(t.node.wKind)) {
            DWORD l = place(t.nLeft, depth + 1);
            DWORD r = place(t.nRight, depth + 1);
            // Written through the slot index rather than a reference, because the recursive
            // push_back may have moved the vector's storage.
            nodes[slot].adw[0] = l;
            nodes[slot].adw[1] = r;
        } else if (IsUnaryFormulaOp(t.node.wKind)) {
            DWORD c = place(t.nLeft, depth + 1);
            nodes[slot].adw[0] = c;
            // The unused second word of a unary operator is zeroed.
            nodes[slot].adw[1] = 0;
        }
        return self;
    };
    for (const Stmt& s : m_aStmts) {
        // Each root offset is kept for the statement records written below.
        roots.push_back(place(s.nRoot, 1));
        if (!ok)
            return false;
    }
    h.wNodeCount = static_cast<WORD>(nodes.size());
    // Sized from the final counts, so every memcpy below lands inside the buffer.
    blob.resize(FormulaBlobSize(h));
    BYTE* p = blob.data();
    std::memcpy(p, &h, sizeof h);
    if (!m_aArgs.empty())
        std::memcpy(p + h.dwArgs, m_aArgs.data(), 10u * m_aArgs.size());
    if (!m_strPool.empty())
        std::memcpy(p + h.dwPool, m_strPool.data(), m_strPool.size());
    if (!m_aAttrs.empty())
        std::memcpy(p + h.dwAttrs, m_aAttrs.data(), 6u * m_aAttrs.size());
    for (std::size_t i = 0; i < m_aStmts.size(); ++i) {
        // Built field by field from the growable Stmt, with the root now a blob offset instead of
        // a tree index.
        FORMULASTMT st{roots[i], m_aStmts[i].byKind, m_aStmts[i].wName, m_aStmts[i].wFirstAttr, m_aStmts[i].wLastAttr};
        std::memcpy(p + h.dwStmts + 11u * i, &st, sizeof st);
    }
    if (!nodes.empty())
        std::memcpy(p + nodeBase, nodes.data(), 10u * nodes.size());
    return true;
}

bool CFormulaBlob::Attach(const BYTE* p, std::size_t n, std::string* why)
{
    // The view is emptied first, so any failure below leaves it detached and without a writable
    // pointer.
    m_p = nullptr;
    m_pWritable = nullptr;
    m_n = 0;
    auto fail = [&](const char* r) {
        if (why)
            *why = r;
        return false;
    };
    if (!p || n < kFormulaHeaderSize)
        return fail("blob shorter than its header");
    FORMULAHEADER h;
    std::memcpy(&h, p, sizeof h);
    // Every section must fit exactly; counts that disagree with the byte length are refused before
    // any offset is used.
    if (FormulaBlobSize(h) != n)
        return fail("blob size disagrees with its counts");
    // The addresses must be the base-0 positions the counts imply, so a blob written with another
    // base has to go through RelocateFormulaBlob before it can attach.
    if (h.dwArgs != kFormulaHeaderSize || h.dwPool != h.dwArgs + 10u * h.wArgCount ||
        h.dwAttrs != h.dwPool + h.wPoolSize || h.dwStmts != h.dwAttrs + 6u * h.wAttrCount)
        return fail("array addresses out of place");
    if (h.wStmtCount > kMaxFormulaStmts || h.wArgCount > kMaxFormulaArgs || h.wAttrCount > kMaxFormulaAttrs)
        return fail("counts beyond the compiler's limits");
    // the reference-line count is read only when the lines are not given by '#'
    if (h.byHashCount > 7 || (h.byHashCount == 0 && h.byRefLineCount > 7) || h.byDividerCount > 4)
        return fail("display counts out of range");
    // Both text fields of every slot must contain a NUL, so string reads stay inside their fields.
    for (const auto& prm : h.aParams)
        if (std::memchr(prm.szName, 0, sizeof prm.szName) == nullptr ||
            std::memchr(prm.szComment, 0, sizeof prm.szComment) == nullptr)
            return fail("parameter text not terminated");
    // A final NUL bounds the strlen in PoolString for any offset inside the pool.
    if (h.wPoolSize > 0 && p[h.dwPool + h.wPoolSize - 1] != 0)
        return fail("string pool not terminated");
    for (int i = 0; i < h.wAttrCount; ++i) {
        FORMULAATTR a;
        std::memcpy(&a, p + h.dwAttrs + 6u * i, sizeof a);
        if (a.wKind != FA_STYLE && a.wKind != FA_SIGNAL && a.wKind != FA_THICK && a.wKind != FA_COLOR)
            return fail("unknown attribute kind");
    }
    // One walker serves all statements and its next carries over, so the trees must lie one after
    // another in statement order.
    TreeCheck tc{p, static_cast<DWORD>(h.dwStmts + 11u * h.wStmtCount), h.wNodeCount, 0, h.wPoolSize, h.wArgCount, {}};
    for (int s = 0; s < h.wStmtCount; ++s) {
        FORMULASTMT st;
        std::memcpy(&st, p + h.dwStmts + 11u * s, sizeof st);
        if (st.byKind != FS_VARIABLE && st.byKind != FS_OUTPUT)
            return fail("unknown statement kind");
        // kFormulaNone means unnamed; any other name must start inside the pool.
        if (st.wName != kFormulaNone && st.wName >= h.wPoolSize)
            return fail("statement name outside the pool");
        if (!((st.wFirstAttr == kFormulaNone && st.wLastAttr == kFormulaNone) ||
              (st.wFirstAttr <= st.wLastAttr && st.wLastAttr < h.wAttrCount)))
            return fail("statement attributes out of range");
        // The root must be the very next node slot; e.g. statement 1's root lies directly after
        // the last node of statement 0's tree.
        if (!tc.ExpectChild(st.dwRoot) || !tc.Visit(s, 1)) {
            if (why)
                *why = tc.why;
            return false;
        }
    }
    // Nodes left over after the last tree would be unreachable by the evaluator, so they make the
    // blob unsound.
    if (tc.next != h.wNodeCount)
        return fail("tree nodes belong to no statement");
    // m_pWritable stays null here; only AttachWritable sets it.
    m_p = p;
    m_n = n;
    return true;
}

std::string_view CFormulaBlob::PoolString(DWORD off) const
{
    const FORMULAHEADER& h = Header();
    // Also gives an empty string for 0xFFFF, because the pool size is at most 0xFFFF.
    if (off >= h.wPoolSize)
        return {};
    const char* s = reinterpret_cast<const char*>(m_p + h.dwPool + off);
    return std::string_view(s, std::strlen(s)); // pool ends with NUL (checked on attach)
}

std::string CFormulaBlob::StmtNameUtf8(int s) const { return GbkToUtf8(PoolString(Stmt(s)->wName)); }

bool RelocateFormulaBlob(BYTE* p, std::size_t n, std::int64_t delta)
{
    if (!p || n < kFormulaHeaderSize)
        return false;
    FORMULAHEADER h;
    std::memcpy(&h, p, sizeof h);
    if (FormulaBlobSize(h) != n)
        return false;
    // the arrays must lie where the counts put them once moved
    auto moved = [&](DWORD v) { return static_cast<std::int64_t>(v) + delta; };
    const std::int64_t args = moved(h.dwArgs), pool = moved(h.dwPool), attrs = moved(h.dwAttrs),
                       stmts = moved(h.dwStmts);
    // base is where the blob's first byte sits in the moved address space. E.g. a blob written at
    // 0x1000 has dwArgs 0x1000 + 329, and delta -0x1000 gives args 329 and base 0.
    const std::int64_t base = args - static_cast<std::int64_t>(kFormulaHeaderSize);
    // The sections must follow each other exactly as the counts say, whatever the base.
    if (pool != args + 10 * h.wArgCount || attrs != pool + h.wPoolSize || stmts != attrs + 6 * h.wAttrCount)
        return false;
    auto fits = [](std::int64_t v) { return v >= 0 && v <= 0xFFFFFFFFLL; };
    if (!fits(args) || !fits(stmts + 11 * h.wStmtCount + 10 * h.wNodeCount))
        return false;
    // base is where the blob starts in the moved address space; node slots are read from the bytes
    const std::int64_t nodeStart = stmts + 11 * h.wStmtCount;
    auto toSlot = [&](std::int64_t addr) { return addr - base; };
    std::vector<std::pair<std::size_t, DWORD>> writes;
    // True when a moved address is the start of a node slot; e.g. with the node area at byte 400
    // of the blob, base+400 and base+410 pass and base+405 does not.
    auto inNodes = [&](std::int64_t addr) {
        std::int64_t off = toSlot(addr) - (nodeStart - base);
        return off >= 0 && off % 10 == 0 && off / 10 < h.wNodeCount;
    };
    for (int s = 0; s < h.wStmtCount; ++s) {
        // Positions inside the buffer come from differences of stored addresses, which the delta
        // does not change.
        std::size_t at = h.dwStmts - h.dwArgs + kFormulaHeaderSize + 11u * s; // byte position in the blob
        DWORD root;
        std::memcpy(&root, p + at, 4);
        if (!fits(moved(root)) || !inNodes(moved(root)))
            return false;
        // Writes are only collected here and applied after every address has passed, so a refused
        // blob is left as it was.
        writes.push_back({at, static_cast<DWORD>(moved(root))});
    }
    const std::size_t nodePos = static_cast<std::size_t>(nodeStart - base);
    for (int i = 0; i < h.wNodeCount; ++i) {
        std::size_t at = nodePos + 10u * i;
        FORMULANODE nd;
        std::memcpy(&nd, p + at, sizeof nd);
        // Leaves and calls keep codes, not offsets, in adw and are left alone.
        int children = IsBinaryFormulaOp(nd.wKind) ? 2 : IsUnaryFormulaOp(nd.wKind) ? 1 : 0;
        for (int c = 0; c < children; ++c) {
            if (!fits(moved(nd.adw[c])) || !inNodes(moved(nd.adw[c])))
                return false;
            // adw starts at byte 2, after the 2-byte kind, so child c is at +2 + 4c.
            writes.push_back({at + 2 + 4u * c, static_cast<DWORD>(moved(nd.adw[c]))});
        }
    }
    for (auto [at, v] : writes)
        std::memcpy(p + at, &v, 4);
    DWORD hv[4] = {static_cast<DWORD>(args), static_cast<DWORD>(pool), static_cast<DWORD>(attrs),
                   static_cast<DWORD>(stmts)};
    // These are the byte positions of dwArgs, dwPool, dwAttrs and dwStmts in the packed header, as
    // its field comments give them.
    std::memcpy(p + 305, &hv[0], 4);
    std::memcpy(p + 311, &hv[1], 4);
    std::memcpy(p + 317, &hv[2], 4);
    std::memcpy(p + 323, &hv[3], 4);
    return true;
}

void SetFormulaProgressSink(FormulaProgressSink sink)
{
    std::lock_guard<std::mutex> g(g_sinkLock);
    g_sink = std::move(sink);
}

void FormulaShowProgress(int nLevel, int nModule, int nPlace, const std::string& text)
{
    // The sink is copied under the lock and run after the lock is released, so a sink may itself
    // call SetFormulaProgressSink without blocking on g_sinkLock.
    FormulaProgressSink s;
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        s = g_sink;
    }
    if (s)
        s(nLevel, nModule, nPlace, text);
}
