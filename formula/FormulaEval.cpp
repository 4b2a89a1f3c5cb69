#include "formula/FormulaEval.h"

#include "formula/FunctionTable.h"
#include "platform/core/Codec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

// lets gcc vectorise the float conversions of these loops; clang does without being told
#if defined(__GNUC__) && !defined(__clang__)
#define BV_NO_TRAPPING_MATH __attribute__((optimize("no-trapping-math")))
#else
#define BV_NO_TRAPPING_MATH
#endif

// Loops over a range that are bound by arithmetic throughput (divisions of whole series) take the
// widest vectors the processor offers, chosen once at load time; the results are the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) &&               \
    !defined(__SANITIZE_THREAD__)
#define BV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BV_VECTOR_CLONES
#endif

namespace {

constexpr int kModuleEval = 300;
constexpr int kBlock = 1024; // bars per range step: every buffer of a line's tree stays in cache
constexpr int kModuleWarmUp = 310;

// Values beyond the float range have no drawable value; NaN stays as it is.
inline float ToFloat(double v)
{
    if (v >= static_cast<double>(FLT_MAX))
        return FLT_MAX;
    if (v <= -static_cast<double>(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(v);
}

// The value of binary operator kind over a and b (both with a value); false, with 0, for an
// operator that is not one.
inline bool BinaryValue(WORD kind, double a, double b, double& v)
{
    switch (kind) {
    case FN_ADD:
        v = a + b;
        return true;
    case FN_SUB:
        v = a - b;
        return true;
    case FN_MUL:
        v = a * b;
        return true;
    case FN_DIV:
        v = b == 0.0 ? 0 : a / b;
        return true;
    case FN_EQ:
        v = a == b ? 1 : 0;
        return true;
    case FN_GT:
        v = a > b ? 1 : 0;
        return true;
    case FN_LT:
        v = a < b ? 1 : 0;
        return true;
    case FN_GE:
        v = a >= b ? 1 : 0;
        return true;
    case FN_LE:
        v = a <= b ? 1 : 0;
        return true;
    case FN_AND:
        v = a == 1.0 && b == 1.0 ? 1 : 0;
        return true;
    case FN_OR:
        v = a == 1.0 || b == 1.0 ? 1 : 0;
        return true;
    default:
        v = 0;
        return false;
    }
}

// A price series of one live quote: the bar it would be made of now (tick series: last, bid, ask,
// volume); 0 for other series.
double QuoteSeries(const CFormulaLegData& d, DWORD series)
{
    static const std::pair<DWORD, int> kFields[] = {{1, QF_OPEN}, {2, QF_HIGH},    {3, QF_LOW},    {4, QF_NEW},
                                                    {5, QF_VOL},  {6, QF_OPENINT}, {7, QF_AMOUNT}, {16, QF_NEW},
                                                    {17, QF_BUY}, {18, QF_SELL},   {19, QF_VOL}};
    for (const auto& [code, field] : kFields)
        if (code == series)
            return d.aQuote[field];
    return 0;
}

// FINANCE(field) of a leg: the capital (field 7) in shares; the auxiliary legs D and E have no record.
double FinanceValue(const CFormulaLegData& d, int leg, DWORD field)
{
    if (leg > 3 || field >= 42)
        return 0;
    return field == FF_CAPITAL ? d.aFinance[field] * 10000 : d.aFinance[field];
}

} // namespace

// Hands a call node's arguments to the built-in functions.
struct CFormulaEval::CCallCtx {
    CFormulaEval* e;
    const CNode* n;

    double Arg(int k, int bar) { return e->GetOperandValueNode(*n, k, bar); }
    int ArgCount() const { return n->nArgc; }
    int CalcBegin() const { return e->m_nBegin; }
    int CalcEnd() const { return e->m_nEnd; }
    const BARRECORD* Bars() const { return e->m_pBars; }
    double Series(int bar, int code) { return e->GetSeries(bar, code, 0); }
    double Capital() { return e->GetStockField(7, 0); }
    double PriceDivisor() const { return e->m_aLegs[0].dDivisor; }
    void Error(int code, int level) { e->Report(code, level); }
};

// A range buffer of the scratch stack, held for one scope.
struct CFormulaEval::CScratch {
    CFormulaEval* e;
    double* p;
    explicit CScratch(CFormulaEval* pEval) : e(pEval), p(pEval->PushScratch()) {}
    ~CScratch() { e->PopScratch(); }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
};

bool CFormulaEval::Init(const BYTE* pBlob, std::size_t nSize)
{
    m_blob = CFormulaBlob();
    m_aNodes.clear();
    m_aArgs.clear();
    m_aStmtRoot.clear();
    m_aLines.clear();
    m_bLiveQuote = false;
    if (!pBlob || !m_blob.Attach(pBlob, nSize)) {
        m_blob = CFormulaBlob();
        return false;
    }
    const FORMULAHEADER& h = m_blob.Header();
    const DWORD treeStart = h.dwStmts + 11u * h.wStmtCount;
    const int nNodes = h.wNodeCount;
    auto index = [&](DWORD off) -> int {
        if (off < treeStart || (off - treeStart) % 10 != 0)
            return -1;
        const DWORD k = (off - treeStart) / 10;
        return k < static_cast<DWORD>(nNodes) ? static_cast<int>(k) : -1;
    };
    int nCalls = 0;
    auto decode = [&](const FORMULANODE& f, bool bTree) {
        CNode n;
        n.wKind = f.wKind;
        if (bTree && IsBinaryFormulaOp(f.wKind)) {
            n.nLeft = index(f.adw[0]);
            n.nRight = index(f.adw[1]);
        } else if (bTree && IsUnaryFormulaOp(f.wKind)) {
            n.nLeft = index(f.adw[0]);
        } else if (f.wKind == FN_NUMBER) {
            n.dNum = f.dValue;
        } else if (f.wKind == FN_CALL) {
            n.wId = f.call.wId;
            if (f.call.wFirst != kFormulaNone && f.call.wLast != kFormulaNone && f.call.wFirst <= f.call.wLast &&
                f.call.wLast < h.wArgCount) {
                n.nArgFirst = f.call.wFirst;
                n.nArgc = f.call.wLast - f.call.wFirst + 1;
            }
            n.nCall = nCalls++;
        } else {
            n.dwA = f.adw[0];
            n.dwB = f.adw[1];
        }
        return n;
    };
    m_aNodes.reserve(nNodes);
    for (int k = 0; k < nNodes; ++k) {
        FORMULANODE f;
        std::memcpy(&f, m_blob.Data() + treeStart + 10u * k, sizeof f);
        m_aNodes.push_back(decode(f, true));
        // an operator whose child is not a later node would loop: treat it as unknown
        CNode& n = m_aNodes.back();
        if (n.wKind < FN_NUMBER && ((n.nLeft >= 0 && n.nLeft <= k) || (n.nRight >= 0 && n.nRight <= k)))
            n.wKind = 0;
    }
    for (int k = 0; k < h.wArgCount; ++k) {
        FORMULANODE f;
        std::memcpy(&f, m_blob.Arg(k), sizeof f);
        m_aArgs.push_back(decode(f, false));
    }
    for (int s = 0; s < h.wStmtCount; ++s)
        m_aStmtRoot.push_back(index(m_blob.Stmt(s)->dwRoot));
    auto readsLive = [](const CNode& n) {
        switch (n.wKind) {
        case FN_QUOTE:
        case FN_FINANCE:
            return true;
        case FN_SERIES: // an auxiliary leg without bars answers with its live price
            return n.dwB == 4 || n.dwB == 5;
        case FN_CALL:
            return n.wId == BF_WINNER || n.wId == BF_COST; // they read the share capital
        default:
            return false;
        }
    };
    m_bLiveQuote = std::any_of(m_aNodes.begin(), m_aNodes.end(), readsLive) ||
                   std::any_of(m_aArgs.begin(), m_aArgs.end(), readsLive);
    m_aCalls.clear();
    m_aCalls.resize(nCalls);
    m_aInfo.assign(h.wStmtCount, CStmtInfo());
    m_aCache.assign(h.wStmtCount, CCache());
    m_aRangeCache.assign(h.wStmtCount, CRangeCache());
    m_nParams = m_blob.GetParamCount();
    for (int i = 0; i < 6; ++i)
        m_afParams[i] = h.aParams[i].fCurrent;
    PrepareStatements();
    return true;
}

void CFormulaEval::SetLegData(int nLeg, const CFormulaLegData& d)
{
    if (nLeg < 0 || nLeg > 5)
        return;
    m_aLegs[nLeg] = d;
    if (nLeg >= 4)
        m_aAuxCursor[nLeg - 4] = 0;
    if (m_aLegs[nLeg].dDivisor == 0)
        m_aLegs[nLeg].dDivisor = 1;
    if (m_aLegs[nLeg].dVolUnit == 0)
        m_aLegs[nLeg].dVolUnit = 1;
}

void CFormulaEval::SetParams(const float* pValues, int n)
{
    for (int i = 0; i < n && i < 6; ++i)
        m_afParams[i] = pValues[i];
    PrepareStatements();
}

void CFormulaEval::Report(int nCode, int nLevel) { FormulaShowProgress(nLevel, kModuleEval, nCode); }

// ---- statement preparation ------------------------------------------------------------------

bool CFormulaEval::IsConstantNode(const CNode& n, bool bArg)
{
    switch (n.wKind) {
    case FN_CALL:
    case FN_SERIES:
    // the live quote, the capital and another column change between calculations: a statement of them
    // is computed each time, not kept from the first
    case FN_QUOTE:
    case FN_FINANCE:
    case FN_COMPOSITE:
        return false;
    case FN_TIME:
        return n.dwA == 0 || n.dwA >= 100;
    case FN_VARIABLE:
        return n.dwA < m_aInfo.size() ? StmtConstant(static_cast<int>(n.dwA)) : true;
    default:
        break;
    }
    if (!bArg && n.wKind < FN_NUMBER) {
        if (n.nLeft >= 0 && !IsConstantNode(m_aNodes[n.nLeft], false))
            return false;
        if (n.nRight >= 0 && !IsConstantNode(m_aNodes[n.nRight], false))
            return false;
    }
    return true;
}

bool CFormulaEval::StmtConstant(int s)
{
    if (!m_aConstDone[s]) {
        m_aConstDone[s] = 1; // a statement only refers to earlier ones, so no recursion back here
        const int root = m_aStmtRoot[s];
        if (root >= 0 && IsConstantNode(m_aNodes[root], false))
            m_aInfo[s].byFlags |= 1;
    }
    return (m_aInfo[s].byFlags & 1) != 0;
}

bool CFormulaEval::UsesSeriesNode(const CNode& n, bool bArg, DWORD code)
{
    switch (n.wKind) {
    case FN_SERIES:
        return n.dwA == code;
    case FN_VARIABLE:
        return n.dwA < m_aInfo.size() && StmtUsesSeries(static_cast<int>(n.dwA), code);
    case FN_CALL:
        for (int k = 0; k < n.nArgc; ++k)
            if (UsesSeriesNode(m_aArgs[n.nArgFirst + k], true, code))
                return true;
        return false;
    default:
        break;
    }
    if (!bArg && n.wKind < FN_NUMBER) {
        if (n.nLeft >= 0 && UsesSeriesNode(m_aNodes[n.nLeft], false, code))
            return true;
        if (n.nRight >= 0 && UsesSeriesNode(m_aNodes[n.nRight], false, code))
            return true;
    }
    return false;
}

bool CFormulaEval::StmtUsesSeries(int s, DWORD code)
{
    // memo per statement for one series code at a time (SetupLines asks for OPENINT only)
    if (!m_aSeriesDone[s]) {
        m_aSeriesDone[s] = 1;
        const int root = m_aStmtRoot[s];
        m_aSeriesMemo[s] = root >= 0 && UsesSeriesNode(m_aNodes[root], false, code);
    }
    return m_aSeriesMemo[s] != 0;
}

int CFormulaEval::StmtWarmUp(int s, BYTE& flags)
{
    CStmtInfo& info = m_aInfo[s];
    if (!m_aWarmDone[s]) {
        m_aWarmDone[s] = 1;
        BYTE f = 0;
        const int root = m_aStmtRoot[s];
        info.nWarm = root >= 0 ? WarmUpNode(root, false, f) : 1;
        info.byWarmFlags = f;
    }
    flags |= info.byWarmFlags;
    return info.nWarm;
}

namespace {

int SaturatedWarm(std::int64_t w) { return static_cast<int>(std::min<std::int64_t>(w, INT_MAX)); }

} // namespace

int CFormulaEval::WarmUpNode(int nNode, bool bArg, BYTE& flags)
{
    CNode& n = bArg ? m_aArgs[nNode] : m_aNodes[nNode];
    switch (n.wKind) {
    case FN_VARIABLE:
        return n.dwA < m_aInfo.size() ? StmtWarmUp(static_cast<int>(n.dwA), flags) : 1;
    case FN_SERIES:
        flags |= 1;
        return 1;
    case FN_CALL:
        break;
    default:
        if (!bArg && n.wKind < FN_NUMBER) {
            int w = n.nLeft >= 0 ? WarmUpNode(n.nLeft, false, flags) : 1;
            if (n.nRight >= 0)
                w = std::max(w, WarmUpNode(n.nRight, false, flags));
            return w;
        }
        return 1;
    }
    auto arg = [&](int k) -> CNode* { return k < n.nArgc ? &m_aArgs[n.nArgFirst + k] : nullptr; };
    auto varWarm = [&](CNode* a) {
        return a && a->wKind == FN_VARIABLE ? WarmUpNode(static_cast<int>(a - m_aArgs.data()), true, flags) : 1;
    };
    int w = 1;
    const int id = n.wId;
    if (id == FID_CROSS) {
        w = SaturatedWarm(1 + static_cast<std::int64_t>(std::max(varWarm(arg(0)), varWarm(arg(1)))));
    } else if (id >= 2170) {
        for (int k = 0; k < n.nArgc; ++k) {
            CNode* a = arg(k);
            if (a->wKind == FN_VARIABLE)
                w = std::max(w, varWarm(a));
            else if (a->wKind == FN_SERIES)
                flags |= 1;
        }
    } else {
        flags |= 2;
        if (n.nArgc < 2) {
            FormulaShowProgress(100, kModuleWarmUp, 140);
            w = 1;
        } else {
            int period = 0;
            if (id == FID_SMA) {
                period = 2;
            } else if (id == FID_EXPMA) {
                period = 1;
            } else {
                const CNode* p = arg(1);
                double v = 0;
                if (p->wKind == FN_NUMBER)
                    v = p->dNum;
                else if (p->wKind == FN_PARAM)
                    v = p->dwA < 6 ? m_afParams[p->dwA] : 0;
                else if (p->wKind == FN_VARIABLE && p->dwA < m_aInfo.size() && StmtConstant(static_cast<int>(p->dwA)))
                    v = m_aInfo[p->dwA].dConst;
                period = std::max(TruncToInt(v), 0);
                if (id == FID_REF)
                    period = SaturatedWarm(static_cast<std::int64_t>(period) + 1);
            }
            bool bad = false;
            if (period == 0) {
                if (id >= FID_SUM && id <= FID_LLVBARS) {
                    period = 1;
                } else {
                    FormulaShowProgress(100, kModuleWarmUp, 140);
                    bad = true;
                }
            }
            if (bad) {
                w = 1;
            } else {
                const int fw = arg(0)->wKind == FN_VARIABLE ? varWarm(arg(0)) : 1;
                // a long period on a long warm-up never wraps to a short one: the line stays empty
                w = fw >= 2 ? SaturatedWarm(static_cast<std::int64_t>(period) + fw - 1) : period;
            }
        }
    }
    n.nWarm = std::max(w, 1);
    return n.nWarm;
}

void CFormulaEval::PrepareStatements()
{
    if (!IsReady())
        return;
    const int count = static_cast<int>(m_aInfo.size());
    for (CStmtInfo& info : m_aInfo) {
        info.byFlags = 2;
        info.byWarmFlags = 0;
        info.nWarm = 1;
        info.dConst = 0;
    }
    m_aConstDone.assign(count, 0);
    m_aWarmDone.assign(count, 0);
    // constants first: a period given by a constant variable needs its value
    const int cur = m_nCurStmt;
    m_nCurStmt = -1;
    ++m_nGen;
    for (int s = 0; s < count; ++s) {
        if (StmtConstant(s) && m_aStmtRoot[s] >= 0)
            m_aInfo[s].dConst = EvalNode(m_aNodes[m_aStmtRoot[s]], 0);
    }
    m_nCurStmt = cur;
    m_nMaxWarm = 1;
    for (int s = 0; s < count; ++s) {
        BYTE f = 0;
        m_nMaxWarm = std::max(m_nMaxWarm, StmtWarmUp(s, f));
    }
    // new parameters change what every work series holds
    for (CCallState& st : m_aCalls)
        st = CCallState();
}

void CFormulaEval::SetupLines(const std::string& name, BYTE byDataKind)
{
    m_aLines.clear();
    m_byMode = MODE_NORMAL;
    if (!IsReady())
        return;
    const int count = static_cast<int>(m_aInfo.size());
    m_aSeriesDone.assign(count, 0);
    m_aSeriesMemo.assign(count, 0);
    for (CStmtInfo& info : m_aInfo)
        info.nLine = -1;
    for (int s = 0; s < count; ++s) {
        const FORMULASTMT* st = m_blob.Stmt(s);
        const bool bVar = st->byKind != FS_OUTPUT;
        if (bVar && m_aInfo[s].nWarm < 2)
            continue;
        if (byDataKind != 2 && StmtUsesSeries(s, 6))
            continue;
        CLine line;
        line.nStmt = s;
        const int root = m_aStmtRoot[s];
        if (root >= 0 && m_aNodes[root].wKind == FN_CALL && m_aNodes[root].wId >= FID_DRAWTEXT) {
            line.byKind = LK_DRAW;
        } else if (bVar) {
            line.byKind = LK_VARIABLE;
        } else if (st->wFirstAttr != kFormulaNone && st->wLastAttr != kFormulaNone) {
            for (int a = st->wFirstAttr; a <= st->wLastAttr && a < m_blob.AttrCount(); ++a) {
                const FORMULAATTR* at = m_blob.Attr(a);
                switch (at->wKind) {
                case FA_STYLE:
                    line.byAttrFlags |= LA_STYLE;
                    line.dwStyle = at->dwValue;
                    break;
                case FA_SIGNAL:
                    line.byAttrFlags |= LA_SIGNAL;
                    line.dwThick = at->dwValue;
                    line.byKind |= LK_BYTE;
                    break;
                case FA_THICK:
                    line.byAttrFlags |= LA_THICK;
                    line.dwThick = at->dwValue;
                    break;
                case FA_COLOR:
                    line.byAttrFlags |= LA_COLOR;
                    line.dwColor = at->dwValue;
                    break;
                default:
                    break;
                }
            }
        }
        m_aInfo[s].nLine = static_cast<int>(m_aLines.size());
        m_aLines.push_back(std::move(line));
    }
    MarkTailCalls();
    std::string bare = name;
    if (bare.size() >= 2 && bare[1] == '.')
        bare = bare.substr(2);
    if (bare == "VOLFS" || bare == "MACD")
        m_byMode = MODE_ZERO;
    else if (bare == "FenShiTu" && m_aLines.size() >= 2)
        m_byMode = MODE_FENSHITU;
    else if (bare == "TICK" && m_aLines.size() >= 2)
        m_byMode = MODE_TICK;
    const int n = m_nBarCount;
    m_nBarCount = 0;
    SetBarCount(n);
}

// A recurrence inside a shown value line is computed once per bar and read back by others only
// through the line, so its work series needs only the newest values to continue; a call reached
// from two places keeps them all.
bool CFormulaEval::ReadsOnlyEarlierBars(int id)
{
    using namespace builtin_detail;
    switch (id) {
    case BF_EMA:
    case BF_SMA:
    case BF_MEMA:
    case BF_EXPMA:
    case BF_MA:
    case BF_SUM:
    case BF_REF:
        return true;
    default:
        // windows ending at the bar, and functions of the bar's own values
        return IsWindowId(id) || IsElementwiseId(id);
    }
}

// The window functions the range evaluation steps over the argument's history (MA and SUM apart).
bool CFormulaEval::IsWindowId(int id)
{
    using namespace builtin_detail;
    switch (id) {
    case BF_COUNT:
    case BF_HHV:
    case BF_LLV:
    case BF_AVEDEV:
    case BF_DEVSQ:
    case BF_VARP:
    case BF_VAR:
    case BF_STDP:
    case BF_STD:
        return true;
    default:
        return false;
    }
}

bool CFormulaEval::IsElementwiseId(int id)
{
    using namespace builtin_detail;
    return id == BF_MAX || id == BF_MIN || id == BF_ABS;
}

// MAX, MIN and ABS over a range: the bar-by-bar call reads every argument at every bar, so reading
// them a range at a time reads the same values; the same comparisons give the same bits.
bool CFormulaEval::ElementwiseRange(const CNode& n, int a, int b, double* out)
{
    using namespace builtin_detail;
    const int len = b - a;
    const int id = n.wId;
    if ((id == BF_MAX || id == BF_MIN) && n.nArgc == 2) {
        LeafRange(m_aArgs[n.nArgFirst], a, b, out, true);
        CScratch ys(this);
        const double* y = ys.p;
        LeafRange(m_aArgs[n.nArgFirst + 1], a, b, ys.p, true);
        if (id == BF_MAX)
            for (int k = 0; k < len; ++k)
                out[k] = out[k] < y[k] ? y[k] : out[k];
        else
            for (int k = 0; k < len; ++k)
                out[k] = out[k] > y[k] ? y[k] : out[k];
        return true;
    }
    if (id == BF_ABS && n.nArgc == 1) {
        LeafRange(m_aArgs[n.nArgFirst], a, b, out, true);
        for (int k = 0; k < len; ++k)
            out[k] = std::fabs(out[k]);
        return true;
    }
    return false;
}

void CFormulaEval::MarkTailCalls()
{
    std::vector<int> uses(m_aNodes.size(), 0);
    std::vector<int> stack;
    auto walk = [&](int root, auto&& visit) {
        stack.clear();
        if (root >= 0)
            stack.push_back(root);
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            CNode& n = m_aNodes[k];
            visit(k, n);
            if (n.wKind < FN_NUMBER) {
                if (n.nLeft >= 0)
                    stack.push_back(n.nLeft);
                if (n.nRight >= 0)
                    stack.push_back(n.nRight);
            }
        }
    };
    for (CNode& n : m_aNodes)
        n.bTail = false;
    // lines can go a block at a time when no function looks past the bar it computes (whole-range
    // functions read their argument up to the end of the calculation) and none draws
    m_bBlockwise = true;
    for (int root : m_aStmtRoot)
        walk(root, [&](int k, CNode& n) {
            ++uses[k];
            if (n.wKind == FN_CALL && !ReadsOnlyEarlierBars(n.wId))
                m_bBlockwise = false;
        });
    for (const CLine& l : m_aLines)
        if (l.byKind & LK_DRAW)
            m_bBlockwise = false;
    for (const CLine& l : m_aLines) {
        if (l.byKind & LK_DRAW)
            continue;
        walk(m_aStmtRoot[l.nStmt], [&](int k, CNode& n) {
            if (n.wKind == FN_CALL)
                n.bTail = uses[k] == 1;
        });
    }
    // a line's partner: the first later line that averages it again (computed beside it)
    m_aPartner.assign(m_aLines.size(), -1);
    m_aChained.assign(m_aLines.size(), 0);
    for (std::size_t i = 0; i < m_aLines.size(); ++i)
        for (std::size_t j = i + 1; j < m_aLines.size(); ++j) {
            const int r = m_aStmtRoot[m_aLines[j].nStmt];
            if (r < 0)
                continue;
            const CNode& n = m_aNodes[r];
            if (n.wKind != FN_CALL || (n.wId != BF_EMA && n.wId != BF_SMA && n.wId != BF_MEMA) || n.nArgc < 2)
                continue;
            const CNode& x = m_aArgs[n.nArgFirst];
            if (x.wKind == FN_VARIABLE && x.dwA == static_cast<DWORD>(m_aLines[i].nStmt)) {
                m_aPartner[i] = static_cast<int>(j);
                break;
            }
        }
    FindRepeats();
}

bool CFormulaEval::SameLeaf(const CNode& x, const CNode& y)
{
    return x.wKind == y.wKind && x.wId == y.wId && x.dwA == y.dwA && x.dwB == y.dwB &&
           std::memcmp(&x.dNum, &y.dNum, sizeof x.dNum) == 0;
}

// Whether two subtrees compute the same values (a deep tree is taken as different).
bool CFormulaEval::SameTree(int a, int b, int depth) const
{
    if (a == b)
        return true;
    if (a < 0 || b < 0 || depth > 64)
        return false;
    const CNode& x = m_aNodes[a];
    const CNode& y = m_aNodes[b];
    if (x.wKind != y.wKind || x.wId != y.wId)
        return false;
    if (x.wKind < FN_NUMBER)
        return SameTree(x.nLeft, y.nLeft, depth + 1) && SameTree(x.nRight, y.nRight, depth + 1);
    if (x.wKind != FN_CALL)
        return SameLeaf(x, y);
    if (x.nArgc != y.nArgc || x.nWarm != y.nWarm)
        return false;
    for (int k = 0; k < x.nArgc; ++k)
        if (!SameLeaf(m_aArgs[x.nArgFirst + k], m_aArgs[y.nArgFirst + k]))
            return false;
    return true;
}

// Formulas repeat themselves (LLV(LOW,N) twice in KDJ, STD(CLOSE,M) in both bands of BOLL, the
// hidden CLOSE-LC of each RSI line): a statement or a window call equal to an earlier one takes the
// earlier one's values over a range instead of computing them again.
void CFormulaEval::FindRepeats()
{
    const int nStmts = static_cast<int>(m_aStmtRoot.size());
    m_aSameStmt.assign(nStmts, -1);
    for (int s = 0; s < nStmts; ++s) {
        const CStmtInfo& is = m_aInfo[s];
        if (m_aStmtRoot[s] < 0 || (is.byFlags & 1))
            continue;
        const BYTE kind = is.nLine >= 0 ? m_aLines[is.nLine].byKind : 0;
        if (kind & LK_DRAW)
            continue;
        for (int s0 = 0; s0 < s; ++s0) {
            const CStmtInfo& i0 = m_aInfo[s0];
            const BYTE kind0 = i0.nLine >= 0 ? m_aLines[i0.nLine].byKind : 0;
            // a drawn line is read back as floats, a hidden variable at full precision: only like with like
            if (m_aStmtRoot[s0] < 0 || (i0.byFlags & 1) || (i0.nLine >= 0) != (is.nLine >= 0) || kind0 != kind ||
                i0.nWarm != is.nWarm)
                continue;
            if (SameTree(m_aStmtRoot[s0], m_aStmtRoot[s], 0)) {
                m_aSameStmt[s] = s0;
                break;
            }
        }
    }
    m_aSameCall.assign(m_aCalls.size(), -1);
    m_aCallCache.assign(m_aCalls.size(), CRangeCache());
    m_aRepeated.assign(m_aCalls.size(), 0);
    std::vector<int> calls; // call nodes in statement order
    for (int k = 0; k < static_cast<int>(m_aNodes.size()); ++k) {
        const CNode& n = m_aNodes[k];
        if (n.wKind == FN_CALL && n.nCall >= 0 && n.nCall < static_cast<int>(m_aCalls.size()) &&
            (IsWindowId(n.wId) || IsElementwiseId(n.wId) || n.wId == BF_MA || n.wId == BF_SUM || n.wId == BF_REF))
            calls.push_back(k);
    }
    for (std::size_t i = 0; i < calls.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (m_aNodes[calls[j]].nCall != m_aNodes[calls[i]].nCall && SameTree(calls[j], calls[i], 0)) {
                m_aSameCall[m_aNodes[calls[i]].nCall] = m_aNodes[calls[j]].nCall;
                m_aRepeated[m_aNodes[calls[j]].nCall] = 1;
                break;
            }
}

void CFormulaEval::SetBarCount(int n)
{
    if (n < 1) {
        for (CLine& l : m_aLines) {
            std::vector<float>().swap(l.aValues);
            std::vector<BYTE>().swap(l.aBytes);
            std::vector<FORMULADRAWREC>().swap(l.aDraw);
        }
        m_nBarCount = 0;
        return;
    }
    // room for the bars that arrive next, so a new bar does not move every line
    auto grow = [n](auto& v, auto fill) {
        if (v.capacity() < static_cast<std::size_t>(n))
            v.reserve(static_cast<std::size_t>(n) + std::max(n / 8, 1024));
        v.resize(n, fill);
    };
    for (CLine& l : m_aLines) {
        if (l.byKind & LK_DRAW)
            grow(l.aDraw, FORMULADRAWREC{0, 0, 0});
        else if (l.byKind & LK_BYTE)
            grow(l.aBytes, BYTE{0});
        else
            grow(l.aValues, FLT_MAX);
    }
    m_nBarCount = n;
}

// ---- calculation ----------------------------------------------------------------------------

void CFormulaEval::Calc(const BARRECORD* pBars, int nBegin, int nEnd)
{
    if (!IsReady() || nBegin >= nEnd || nBegin < 0 || nEnd > m_nBarCount)
        return;
    m_pBars = pBars;
    m_nBegin = nBegin;
    m_nEnd = nEnd;
    ++m_nCalcSerial;
    if (m_byMode == MODE_FENSHITU || m_byMode == MODE_TICK) {
        CalcSpecialMode(nBegin, nEnd);
        return;
    }
    for (CCallState& st : m_aCalls) {
        st.ResetTo(nBegin);
        // work series grow as the functions need them: argument copies only where earlier bars of
        // an argument are read, recurrences of shown lines not at all
    }
    if (m_bBlockwise) {
        // every line a block at a time: a line reads the block of an earlier line while it is
        // still in the cache
        for (int a = nBegin; a < nEnd; a += kBlock) {
            const int b = std::min(a + kBlock, nEnd);
            std::fill(m_aChained.begin(), m_aChained.end(), 0);
            for (std::size_t i = 0; i < m_aLines.size(); ++i) {
                if (m_aChained[i])
                    continue; // computed beside its partner
                const int j = m_aPartner[i];
                if (j > 0 && RecChain(m_aLines[i], m_aLines[j], a, b))
                    m_aChained[j] = 1;
                else
                    ValueLineRange(m_aLines[i], a, b);
            }
        }
        m_nCurStmt = -1;
        return;
    }
    for (CLine& line : m_aLines) {
        m_nCurStmt = line.nStmt;
        ++m_nGen;
        const int warm = m_aInfo[line.nStmt].nWarm;
        const int root = m_aStmtRoot[line.nStmt];
        if (root < 0)
            continue;
        const CNode& rn = m_aNodes[root];
        if (line.byKind & LK_DRAW) {
            for (int j = nBegin; j < nEnd; ++j)
                line.aDraw[j] = FORMULADRAWREC{0, 0, 0};
            for (int j = std::max(nBegin, warm - 1); j < nEnd; ++j) {
                FORMULADRAWREC& r = line.aDraw[j];
                switch (rn.wId) {
                case FID_DRAWTEXT:
                case FID_DRAWICON:
                    r.byFlag = GetOperandValueNode(rn, 0, j) == 1.0 ? 1 : 0;
                    if (r.byFlag)
                        r.fValue1 = ToFloat(GetOperandValueNode(rn, 1, j));
                    break;
                case FID_STICKLINE:
                    if (GetOperandValueNode(rn, 0, j) == 1.0) {
                        r.byFlag = 17;
                        r.fValue1 = ToFloat(GetOperandValueNode(rn, 1, j));
                        r.fValue2 = ToFloat(GetOperandValueNode(rn, 2, j));
                    }
                    break;
                case FID_PARTLINE: {
                    if (rn.nArgc < 3)
                        break;
                    const int pairs = std::min((rn.nArgc - 1) / 2, 7);
                    for (int p = 0; p < pairs; ++p) {
                        if (TruncToInt(GetOperandValueNode(rn, 2 * p + 1, j)) != 0) {
                            r.byFlag = static_cast<BYTE>(p + 1);
                            r.fValue1 = ToFloat(GetOperandValueNode(rn, 0, j));
                            const std::int32_t colour = TruncToInt(GetOperandValueNode(rn, 2 * p + 2, j));
                            std::memcpy(&r.fValue2, &colour, sizeof colour);
                            break;
                        }
                    }
                    break;
                }
                default:
                    break;
                }
            }
        } else {
            ValueLineRange(line, nBegin, nEnd);
        }
    }
    m_nCurStmt = -1;
}

// Bars [a, b) of a value or signal line; bars before the warm-up get no value. (No floating-point
// flags are read: the float conversion may clamp without branches, several bars at once.)
BV_NO_TRAPPING_MATH void CFormulaEval::ValueLineRange(CLine& line, int a, int b)
{
    m_nCurStmt = line.nStmt;
    ++m_nGen;
    const int root = m_aStmtRoot[line.nStmt];
    if (root < 0)
        return;
    const CNode& rn = m_aNodes[root];
    const bool bBytes = (line.byKind & LK_BYTE) != 0;
    if (const int s0 = m_aSameStmt[line.nStmt]; s0 >= 0 && m_aInfo[s0].nLine >= 0) {
        // the same statement was drawn earlier in this calculation: its values for these bars
        const CLine& l0 = m_aLines[m_aInfo[s0].nLine];
        if (bBytes)
            std::copy(l0.aBytes.begin() + a, l0.aBytes.begin() + b, line.aBytes.begin() + a);
        else
            std::copy(l0.aValues.begin() + a, l0.aValues.begin() + b, line.aValues.begin() + a);
        return;
    }
    const int from = std::max(a, m_aInfo[line.nStmt].nWarm - 1);
    for (int j = a; j < std::min(from, b); ++j) {
        if (bBytes)
            line.aBytes[j] = 0;
        else
            line.aValues[j] = FLT_MAX;
    }
    for (int i = from; i < b; i += kBlock) {
        const int e = std::min(i + kBlock, b);
        CScratch buf(this);
        EvalRange(rn, i, e, buf.p);
        if (bBytes) {
            BYTE* out = line.aBytes.data() + i;
            for (int k = 0; k < e - i; ++k)
                out[k] = buf.p[k] == 1.0 ? 1 : 0;
        } else {
            float* out = line.aValues.data() + i;
            const double* p = buf.p;
            constexpr double kMax = FLT_MAX;
            for (int k = 0; k < e - i; ++k) {
                // ToFloat, both sides computed
                const double v = p[k];
                const float f = static_cast<float>(v);
                out[k] = v >= kMax ? FLT_MAX : (v <= -kMax ? -FLT_MAX : f);
            }
        }
    }
}

void CFormulaEval::CalcSpecialMode(int nBegin, int nEnd)
{
    if (!m_pBars) {
        FormulaShowProgress(100, kModuleEval, 90, "m_pData==NULL!");
        return;
    }
    const double div = m_aLegs[0].dDivisor;
    std::vector<float>& l0 = m_aLines[0].aValues;
    std::vector<float>& l1 = m_aLines[1].aValues;
    if (l0.size() < static_cast<std::size_t>(nEnd) || l1.size() < static_cast<std::size_t>(nEnd))
        return;
    if (m_aLegs[0].byDataKind & 0x10) {
        // ticks of bid and ask prices keep the bid in the second field and the ask in the seventh (as
        // the tick series' buy and sell prices read them); the lines are titled Bid and Ask
        for (int j = nBegin; j < nEnd; ++j) {
            l0[j] = ToFloat(m_pBars[j].nOpen / div);
            l1[j] = ToFloat(m_pBars[j].nExtra / div);
        }
        return;
    }
    if (m_byMode == MODE_FENSHITU && m_bMovingAverage && m_nParams > 0) {
        CalcMovingAverage(nBegin, nEnd);
        return;
    }
    // the calendar day of a record; a local day changes only at a quarter hour (every zone's offset is
    // whole quarters), so one calendar lookup serves every record of a quarter hour
    std::time_t cachedQuarter = -1;
    int cachedDay = 0;
    auto dayOf = [&](int j) {
        const std::time_t t = m_pBars[j].nTime;
        const std::time_t quarter = t >= 0 ? t / 900 : -1 - (-1 - t) / 900;
        if (quarter != cachedQuarter) {
            std::tm tm{};
            localtime_r(&t, &tm);
            cachedQuarter = quarter;
            cachedDay = tm.tm_mon * 100 + tm.tm_mday;
        }
        return cachedDay;
    };
    // the average runs from the first record of the day, which may lie before nBegin
    int k = nBegin;
    while (k > 0 && dayOf(k - 1) == dayOf(k))
        --k;
    double sumV = 0, sumPV = 0;
    for (int j = k; j < nEnd; ++j) {
        const double price = m_pBars[j].nClose / div;
        const double vol = m_pBars[j].nVolume;
        double avg;
        if (j == k || dayOf(j) != dayOf(j - 1)) {
            sumV = vol;
            sumPV = price * vol;
            avg = price;
        } else {
            sumV += vol;
            sumPV += price * vol;
            avg = sumV != 0 ? sumPV / sumV : price;
        }
        if (j >= nBegin) {
            l0[j] = ToFloat(price);
            l1[j] = ToFloat(avg);
        }
    }
}

int CFormulaEval::MovingAverageLength() const
{
    const float p = m_afParams[0];
    return p >= 1 && p < 100000 ? static_cast<int>(p) : 1;
}

void CFormulaEval::CalcMovingAverage(int nBegin, int nEnd)
{
    const double div = m_aLegs[0].dDivisor;
    std::vector<float>& l0 = m_aLines[0].aValues;
    std::vector<float>& l1 = m_aLines[1].aValues;
    const int n = MovingAverageLength();
    for (int j = nBegin; j < nEnd; ++j) {
        l0[j] = ToFloat(m_pBars[j].nClose / div);
        if (j + 1 < n) {
            l1[j] = FLT_MAX; // as MA: no value before a whole window
            continue;
        }
        // each window summed afresh: a push's one-record Calc gives the bits a whole Calc gives
        double sum = 0;
        for (int k = j + 1 - n; k <= j; ++k)
            sum += m_pBars[k].nClose / div;
        l1[j] = ToFloat(sum / n);
    }
}

double CFormulaEval::Evaluate(int nNode, int nBar)
{
    if (nNode < 0 || nNode >= static_cast<int>(m_aNodes.size()))
        return 0;
    return EvalNode(m_aNodes[nNode], nBar);
}

double CFormulaEval::GetOperandValue(int nCallNode, int k, int nBar)
{
    if (nCallNode < 0 || nCallNode >= static_cast<int>(m_aNodes.size()))
        return 0;
    return GetOperandValueNode(m_aNodes[nCallNode], k, nBar);
}

double CFormulaEval::GetOperandValueNode(const CNode& call, int k, int nBar)
{
    if (k < 0 || k >= call.nArgc) {
        // past the call's last argument: nothing to read
        Report(133);
        return 0;
    }
    return LeafValue(m_aArgs[call.nArgFirst + k], nBar, true);
}

template <class F>
double CFormulaEval::OperatorValue(const CNode& n, F&& child)
{
    if (n.nLeft < 0) {
        Report(100);
        return 0;
    }
    const double a = child(n.nLeft);
    if (a == kFormulaNoValue)
        return kFormulaNoValue;
    if (n.wKind == FN_NEG)
        return -a;
    if (n.wKind == FN_NOT)
        return a == 0.0 ? 1 : 0;
    const double b = n.nRight >= 0 ? child(n.nRight) : 0.0;
    if (b == kFormulaNoValue)
        return kFormulaNoValue;
    double v = 0;
    if (!BinaryValue(n.wKind, a, b, v))
        Report(100);
    return v;
}

double CFormulaEval::EvalNode(const CNode& n, int nBar)
{
    if (n.wKind < FN_NUMBER)
        return OperatorValue(n, [&](int child) { return EvalNode(m_aNodes[child], nBar); });
    if (n.wKind == FN_CALL) {
        CCallCtx ctx{this, &n};
        return CallBuiltin(ctx, n.wId, nBar, n.nWarm, m_aCalls[n.nCall]);
    }
    return LeafValue(n, nBar, false);
}

double CFormulaEval::LeafValue(const CNode& n, int nBar, bool bArgument)
{
    switch (n.wKind) {
    case FN_NUMBER:
        return n.dNum;
    case FN_VARIABLE:
        return VariableValue(n.dwA, nBar);
    case FN_PARAM:
        return n.dwA < 6 ? m_afParams[n.dwA] : 0;
    case FN_SERIES:
        return GetSeries(nBar, static_cast<int>(n.dwA), static_cast<int>(n.dwB));
    case FN_TIME:
        if (bArgument && (n.dwA == 0 || n.dwA == 100))
            return 0;
        return TimeValue(static_cast<int>(n.dwA), nBar, static_cast<int>(n.dwB));
    case FN_QUOTE:
        return GetQuoteField(static_cast<int>(n.dwA), static_cast<int>(n.dwB));
    case FN_FINANCE:
        return GetStockField(static_cast<int>(n.dwA), static_cast<int>(n.dwB));
    default:
        if (bArgument)
            Report(135, 200);
        else
            Report(132);
        return 0;
    }
}

double CFormulaEval::VariableValue(DWORD s, int nBar)
{
    if (s >= m_aInfo.size()) {
        Report(110);
        return 0;
    }
    const CStmtInfo& info = m_aInfo[s];
    if (info.byFlags & 1)
        return info.dConst;
    if (static_cast<int>(s) < m_nCurStmt && info.nLine >= 0 && nBar >= 0 && nBar < m_nBarCount) {
        const CLine& l = m_aLines[info.nLine];
        if (l.byKind & LK_BYTE)
            return l.aBytes[nBar];
        if (!(l.byKind & LK_DRAW))
            return l.aValues[nBar];
    }
    const CRangeCache& rc = m_aRangeCache[s];
    if (rc.nGen == m_nGen && nBar >= rc.a && nBar < rc.b)
        return rc.v[nBar - rc.a];
    // not drawn: computed at full precision, once per bar and line (chains of variables that use
    // each other twice would otherwise cost exponential time)
    CCache& c = m_aCache[s];
    if (c.nGen == m_nGen && c.nBar == nBar)
        return c.dValue;
    const int root = m_aStmtRoot[s];
    const double v = root >= 0 ? EvalNode(m_aNodes[root], nBar) : 0;
    c.nGen = m_nGen;
    c.nBar = nBar;
    c.dValue = v;
    return v;
}

// ---- range evaluation -----------------------------------------------------------------------

double* CFormulaEval::PushScratch()
{
    if (m_nScratchTop == static_cast<int>(m_aScratch.size()))
        m_aScratch.emplace_back(kBlock);
    return m_aScratch[m_nScratchTop++].data();
}

void CFormulaEval::EvalRange(const CNode& n, int a, int b, double* out)
{
    const int len = b - a;
    if (n.wKind >= FN_NUMBER) {
        if (n.wKind == FN_CALL)
            CallRange(n, a, b, out);
        else
            LeafRange(n, a, b, out, false);
        return;
    }
    if (n.nLeft < 0) {
        for (int k = 0; k < len; ++k) {
            Report(100);
            out[k] = 0;
        }
        return;
    }
    constexpr double NV = kFormulaNoValue;
    if (n.wKind != FN_NEG && n.wKind != FN_NOT && n.nRight >= 0) {
        CScratch right(this);
        if (RecPair(m_aNodes[n.nLeft], m_aNodes[n.nRight], a, b, out, right.p)) {
            ApplyBinary(n, len, out, right.p);
            return;
        }
    }
    EvalRange(m_aNodes[n.nLeft], a, b, out);
    if (n.wKind == FN_NEG) {
        for (int k = 0; k < len; ++k)
            out[k] = out[k] == NV ? NV : -out[k];
        return;
    }
    if (n.wKind == FN_NOT) {
        for (int k = 0; k < len; ++k)
            out[k] = out[k] == NV ? NV : (out[k] == 0.0 ? 1 : 0);
        return;
    }
    CScratch right(this);
    double* r = right.p;
    if (n.nRight >= 0)
        EvalRange(m_aNodes[n.nRight], a, b, r);
    else
        std::fill(r, r + len, 0.0);
    ApplyBinary(n, len, out, r);
}

// Floating-point flags are never read here, so the compiler may pick between both sides of the
// no-value test without a branch and step several bars at once; the values stay the same bits.
BV_NO_TRAPPING_MATH void CFormulaEval::ApplyBinary(const CNode& n, int len, double* out, const double* r)
{
    constexpr double NV = kFormulaNoValue;
    // the no-value marker on either side gives the marker; the loops below only see real values
#define BV_RANGE_OP(expr)                                                                                              \
    for (int k = 0; k < len; ++k) {                                                                                    \
        const double x = out[k], y = r[k];                                                                             \
        out[k] = (x == NV || y == NV) ? NV : (expr);                                                                   \
    }                                                                                                                  \
    return
    switch (n.wKind) {
    case FN_ADD:
        BV_RANGE_OP(x + y);
    case FN_SUB:
        BV_RANGE_OP(x - y);
    case FN_MUL:
        BV_RANGE_OP(x * y);
    case FN_DIV:
        BV_RANGE_OP(y == 0.0 ? 0 : x / y);
    case FN_EQ:
        BV_RANGE_OP(x == y ? 1 : 0);
    case FN_GT:
        BV_RANGE_OP(x > y ? 1 : 0);
    case FN_LT:
        BV_RANGE_OP(x < y ? 1 : 0);
    case FN_GE:
        BV_RANGE_OP(x >= y ? 1 : 0);
    case FN_LE:
        BV_RANGE_OP(x <= y ? 1 : 0);
    case FN_AND:
        BV_RANGE_OP(x == 1.0 && y == 1.0 ? 1 : 0);
    case FN_OR:
        BV_RANGE_OP(x == 1.0 || y == 1.0 ? 1 : 0);
    default:
        for (int k = 0; k < len; ++k) {
            if (out[k] == NV || r[k] == NV) {
                out[k] = NV;
            } else {
                Report(100);
                out[k] = 0;
            }
        }
        return;
    }
#undef BV_RANGE_OP
}

void CFormulaEval::LeafRange(const CNode& n, int a, int b, double* out, bool bArgument)
{
    const int len = b - a;
    switch (n.wKind) {
    case FN_NUMBER:
        std::fill(out, out + len, n.dNum);
        return;
    case FN_PARAM:
        std::fill(out, out + len, n.dwA < 6 ? static_cast<double>(m_afParams[n.dwA]) : 0.0);
        return;
    case FN_VARIABLE:
        VariableRange(n.dwA, a, b, out);
        return;
    case FN_SERIES:
        SeriesRange(n, a, b, out);
        return;
    case FN_QUOTE:
        std::fill(out, out + len, GetQuoteField(static_cast<int>(n.dwA), static_cast<int>(n.dwB)));
        return;
    case FN_FINANCE:
        std::fill(out, out + len, GetStockField(static_cast<int>(n.dwA), static_cast<int>(n.dwB)));
        return;
    default:
        for (int k = 0; k < len; ++k)
            out[k] = LeafValue(n, a + k, bArgument);
        return;
    }
}

namespace {

// The divisors for which the reciprocal with one correction step gives every 32-bit integer's
// quotient exactly (each was checked against the division over all of them): the price and volume
// divisors in use. Others divide.
bool ReciprocalExact(double d) { return d == 1 || d == 10 || d == 100 || d == 1000 || d == 10000 || d == 100000; }

BV_VECTOR_CLONES void DivideField(const BARRECORD* p, int len, BarFieldPtr f, double d, double* out)
{
    for (int k = 0; k < len; ++k)
        out[k] = p[k].*f / d;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BV_FMA_DIVIDE 1
// A range of quotients is bound by the divider's throughput; the multiply and its correction take
// a fraction of that and give the same bits (the quotient rounded once, as the division rounds it).
__attribute__((target("avx2,fma"))) void DivideFieldFma(const BARRECORD* p, int len, BarFieldPtr f, double d,
                                                        double* out)
{
    const double r = 1.0 / d;
    constexpr int kChunk = 256;
    std::int32_t v[kChunk];
    for (int k0 = 0; k0 < len; k0 += kChunk) {
        // the field gathered first, so the arithmetic runs over whole vectors
        const int m = std::min(kChunk, len - k0);
        for (int k = 0; k < m; ++k)
            v[k] = p[k0 + k].*f;
        double* o = out + k0;
        for (int k = 0; k < m; ++k) {
            const double x = v[k];
            const double q = x * r;
            o[k] = std::fma(std::fma(-q, d, x), r, q);
        }
    }
}

// (the processor is asked itself: this may run among the static initialisers, before the library's)
const bool g_bFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();
#endif

} // namespace

void DivideBarField(const BARRECORD* p, int len, BarFieldPtr f, double d, double* out)
{
#ifdef BV_FMA_DIVIDE
    if (g_bFma && ReciprocalExact(d)) {
        DivideFieldFma(p, len, f, d, out);
        return;
    }
#endif
    DivideField(p, len, f, d, out);
}

void CFormulaEval::SeriesRange(const CNode& n, int a, int b, double* out)
{
    const int len = b - a;
    const int field = static_cast<int>(n.dwA);
    const int leg = EffectiveLeg(n.dwB);
    if (leg != 0 || !m_pBars || a < 0 || b > m_nBarCount) {
        for (int k = 0; k < len; ++k)
            out[k] = GetSeries(a + k, field, static_cast<int>(n.dwB));
        return;
    }
    const CFormulaLegData& d = m_aLegs[0];
    const double div = d.dDivisor, unit = d.dVolUnit;
    const bool tick = d.byDataKind == 2;
    const BARRECORD* p = m_pBars + a;
    // the same arithmetic as GetSeries, one field at a time
    auto fill = [&](auto get) {
        for (int k = 0; k < len; ++k)
            out[k] = get(p[k]);
    };
    switch (field) {
    case 1:
        DivideBarField(p, len, tick ? &BARRECORD::nClose : &BARRECORD::nOpen, div, out);
        return;
    case 2:
        DivideBarField(p, len, tick ? &BARRECORD::nClose : &BARRECORD::nHigh, div, out);
        return;
    case 3:
        DivideBarField(p, len, tick ? &BARRECORD::nClose : &BARRECORD::nLow, div, out);
        return;
    case 4:
    case 16:
        DivideBarField(p, len, &BARRECORD::nClose, div, out);
        return;
    case 5:
        DivideBarField(p, len, &BARRECORD::nVolume, unit, out);
        return;
    case 6:
        fill([&](const BARRECORD& r) { return static_cast<double>(r.nExtra); });
        return;
    case 7:
        fill([&](const BARRECORD& r) { return r.nExtra * 10000.0; });
        return;
    case 17:
        DivideBarField(p, len, &BARRECORD::nOpen, div, out);
        return;
    case 18:
        DivideBarField(p, len, &BARRECORD::nExtra, div, out);
        return;
    case 19:
        DivideBarField(p, len, &BARRECORD::nHigh, unit, out);
        return;
    default:
        std::fill(out, out + len, 0.0);
        return;
    }
}

void CFormulaEval::VariableRange(DWORD s, int a, int b, double* out)
{
    const int len = b - a;
    if (s >= m_aInfo.size()) {
        for (int k = 0; k < len; ++k)
            out[k] = VariableValue(s, a + k);
        return;
    }
    const CStmtInfo& info = m_aInfo[s];
    if (info.byFlags & 1) {
        std::fill(out, out + len, info.dConst);
        return;
    }
    if (static_cast<int>(s) < m_nCurStmt && info.nLine >= 0 && a >= 0 && b <= m_nBarCount) {
        const CLine& l = m_aLines[info.nLine];
        if (l.byKind & LK_BYTE) {
            for (int k = 0; k < len; ++k)
                out[k] = l.aBytes[a + k];
            return;
        }
        if (!(l.byKind & LK_DRAW)) {
            for (int k = 0; k < len; ++k)
                out[k] = l.aValues[a + k];
            return;
        }
    }
    // not drawn: computed once per range and line, like VariableValue's per-bar memo
    if (const int s0 = m_aSameStmt[s]; s0 >= 0 && m_aInfo[s0].nLine < 0) {
        VariableRange(static_cast<DWORD>(s0), a, b, out);
        return;
    }
    CRangeCache& rc = m_aRangeCache[s];
    if (!(rc.nGen == m_nGen && rc.a == a && rc.b == b)) {
        const int root = m_aStmtRoot[s];
        rc.nGen = 0; // not valid while it is being filled
        if (static_cast<int>(rc.v.size()) < len)
            rc.v.resize(kBlock);
        if (root >= 0) {
            CScratch buf(this);
            EvalRange(m_aNodes[root], a, b, buf.p);
            std::copy(buf.p, buf.p + len, rc.v.begin());
        } else {
            std::fill(rc.v.begin(), rc.v.begin() + len, 0.0);
        }
        rc.a = a;
        rc.b = b;
        rc.nGen = m_nGen;
    }
    std::copy(rc.v.begin(), rc.v.begin() + len, out);
}

// An exponential or simple moving average with constant counts whose recurrence has reached bar a
// past its seed, so bars from a on are the plain step from the value of bar a - 1 (the conditions of
// CallRange's inline paths).
bool CFormulaEval::RecPastSeed(const CNode& c, int a, CRec& r)
{
    if (a <= 0 || c.wKind != FN_CALL || c.nArgc < 2)
        return false;
    double dN = 0, dM = 1;
    if (!ConstArg(c, 1, dN))
        return false;
    const int N = TruncToInt(dN);
    const int W = c.nWarm;
    CWorkSeries& L = m_aCalls[c.nCall].res;
    if (N <= 0 || L.nDone != a || (!c.bTail && L.nBase > 0))
        return false;
    if (c.wId == BF_EMA) {
        if (a <= std::max(W - 1, 0) || a <= std::max(W - N, 0))
            return false;
        r.bSma = false;
        r.dAlpha = 2.0 / (N + 1);
    } else if (c.wId == BF_SMA || c.wId == BF_MEMA) {
        if (c.wId == BF_SMA && (c.nArgc < 3 || !ConstArg(c, 2, dM)))
            return false;
        if (a <= W - 1)
            return false;
        r.bSma = true;
        r.nN = N;
        r.dM = dM;
    } else {
        return false;
    }
    r.pNode = &c;
    r.pL = &L;
    r.dPrev = L.v[a - 1 - L.nBase];
    return true;
}

namespace {
// One step of a recurrence, as CallRange's inline loops take it (the same expression, so the same bits).
template <bool Sma>
inline double RecStep(double p, double x, double alpha, int N, double M)
{
    if constexpr (Sma)
        return builtin_detail::SmaStep(N, M, x, p);
    else
        return p + (x - p) * alpha;
}

// out[k] = x[k] + x[k + 1] + ... + x[k + N - 1] for k in [0, count), divided by N when average: the
// sums (or averages) of N-bar windows over consecutive bars. Each window is still added from its first
// value to its last, starting from 0, so every value has the bits of re-summing that window alone; the
// windows of a few bars at a time are added side by side (vector lanes, held in registers) rather than
// one after the other, which makes re-summing about as cheap as a running sum (whose last bits would
// differ from the re-summed value).
BV_VECTOR_CLONES void WindowSums(const double* __restrict x, int N, int count, bool average, double* __restrict out)
{
    constexpr int kLanes = 32;
    int k0 = 0;
    for (; k0 + kLanes <= count; k0 += kLanes) {
        // each sum starts as 0 + its first value (not the value itself: 0 + -0 is +0), in registers
        // rather than from an array zeroed in memory
        const double* __restrict base = x + k0;
        double acc[kLanes];
        for (int k = 0; k < kLanes; ++k)
            acc[k] = 0.0 + base[k];
        for (int j = 1; j < N; ++j)
            for (int k = 0; k < kLanes; ++k)
                acc[k] += base[j + k];
        for (int k = 0; k < kLanes; ++k)
            out[k0 + k] = average ? acc[k] / N : acc[k];
    }
    for (; k0 < count; ++k0) {
        double sum = 0;
        for (int j = 0; j < N; ++j)
            sum += x[k0 + j];
        out[k0] = average ? sum / N : sum;
    }
}
} // namespace

// The values of bars [a, b) computed by a fused loop go where CallRange would have put them.
void CFormulaEval::StoreRec(const CRec& r, int a, int b, const double* out)
{
    CWorkSeries& L = *r.pL;
    if (r.pNode->bTail) {
        KeepTail(L, a, a, b, out);
    } else {
        L.Ensure(b);
        std::copy(out, out + (b - a), L.v.data() + a);
        L.nDone = b;
    }
}

// Whether argument 0 of both calls is the same closing price of the main contract: read in the loop
// itself, its division runs beside the recurrences.
bool CFormulaEval::BothReadClose(const CNode& l, const CNode& r, int b) const
{
    const CNode& a0 = m_aArgs[l.nArgFirst];
    const CNode& a1 = m_aArgs[r.nArgFirst];
    return a0.wKind == FN_SERIES && a1.wKind == FN_SERIES && a0.dwA == a1.dwA && a0.dwB == a1.dwB &&
           (a0.dwA == 4 || a0.dwA == 16) && m_pBars && EffectiveLeg(a0.dwB) == 0 && b <= m_nBarCount;
}

// A line of one or two averages past their seeds (X:EMA(C,N); or DIF:EMA(C,S)-EMA(C,L);) followed,
// at once or further on, by a line that averages it again (DEA:EMA(DIF,M); D:SMA(K,M,1);): all the
// recurrences step in one loop over bars [a, b), so the later line's chain runs beside the earlier's
// instead of after it. The same operations in the same order as line by line, so the same bits.
// False when the pair of lines does not qualify.
BV_NO_TRAPPING_MATH bool CFormulaEval::RecChain(CLine& first, CLine& second, int a, int b)
{
    if ((first.byKind | second.byKind) & (LK_BYTE | LK_DRAW))
        return false;
    const int s1 = first.nStmt, s2 = second.nStmt;
    const int r1 = m_aStmtRoot[s1], r2 = m_aStmtRoot[s2];
    if (r1 < 0 || r2 < 0 || s1 >= s2 || m_aInfo[s1].nWarm - 1 > a || m_aInfo[s2].nWarm - 1 > a)
        return false;
    if (m_aInfo[s1].nLine < 0 || &m_aLines[m_aInfo[s1].nLine] != &first || (m_aInfo[s1].byFlags & 1))
        return false;
    const CNode& top = m_aNodes[r1];
    const CNode& rec2 = m_aNodes[r2];
    CRec q2;
    if (!rec2.bTail || !RecPastSeed(rec2, a, q2))
        return false;
    const CNode& x2 = m_aArgs[rec2.nArgFirst];
    if (x2.wKind != FN_VARIABLE || x2.dwA != static_cast<DWORD>(s1))
        return false;
    // the first line: one average, or the sum or difference of two
    CRec q0, q1;
    const bool two = top.wKind == FN_SUB || top.wKind == FN_ADD;
    if (two) {
        if (top.nLeft < 0 || top.nRight < 0 || top.nLeft == top.nRight)
            return false;
        if (!RecPastSeed(m_aNodes[top.nLeft], a, q0) || !RecPastSeed(m_aNodes[top.nRight], a, q1))
            return false;
    } else if (!RecPastSeed(top, a, q0)) {
        return false;
    }
    for (const CRec* q : {&q0, &q1})
        if ((q == &q0 || two) && !IsLeafKind(m_aArgs[q->pNode->nArgFirst].wKind))
            return false;

    m_nCurStmt = s1;
    ++m_nGen;
    const int len = b - a;
    CScratch o0(this), o1(this), o2(this), xs0(this), xs1(this);
    const bool close = two && BothReadClose(*q0.pNode, *q1.pNode, b);
    if (!close) {
        LeafRange(m_aArgs[q0.pNode->nArgFirst], a, b, xs0.p, true);
        if (two)
            LeafRange(m_aArgs[q1.pNode->nArgFirst], a, b, xs1.p, true);
    }
    float* f1 = first.aValues.data() + a;
    float* f2 = second.aValues.data() + a;
    const bool sub = top.wKind == FN_SUB;
    const BARRECORD* bar = m_pBars ? m_pBars + a : nullptr;
    const double div = m_aLegs[0].dDivisor;
    auto run = [&](auto sma0, auto sma1, auto sma2) {
        constexpr bool S0 = decltype(sma0)::value, S1 = decltype(sma1)::value, S2 = decltype(sma2)::value;
        constexpr double NV = kFormulaNoValue;
        constexpr double kMax = FLT_MAX;
        double p0 = q0.dPrev, p1 = q1.dPrev, p2 = q2.dPrev;
        const double al0 = q0.dAlpha, al1 = q1.dAlpha, al2 = q2.dAlpha;
        const int n0 = q0.nN, n1 = q1.nN, n2 = q2.nN;
        const double m0 = q0.dM, m1 = q1.dM, m2 = q2.dM;
        for (int k = 0; k < len; ++k) {
            double d;
            if (two) {
                const double x0 = close ? bar[k].nClose / div : xs0.p[k];
                const double x1 = close ? x0 : xs1.p[k];
                p0 = RecStep<S0>(p0, x0, al0, n0, m0);
                p1 = RecStep<S1>(p1, x1, al1, n1, m1);
                d = (p0 == NV || p1 == NV) ? NV : (sub ? p0 - p1 : p0 + p1);
                o1.p[k] = p1;
            } else {
                p0 = RecStep<S0>(p0, xs0.p[k], al0, n0, m0);
                d = p0;
            }
            const float fd = static_cast<float>(d);
            const float v1 = d >= kMax ? FLT_MAX : (d <= -kMax ? -FLT_MAX : fd);
            f1[k] = v1;
            p2 = RecStep<S2>(p2, static_cast<double>(v1), al2, n2, m2);
            const float fe = static_cast<float>(p2);
            f2[k] = p2 >= kMax ? FLT_MAX : (p2 <= -kMax ? -FLT_MAX : fe);
            o0.p[k] = p0;
            o2.p[k] = p2;
        }
    };
    using T = std::true_type;
    using F = std::false_type;
    // the two averages of a difference are of one kind in every formula worth the code
    if (two && q0.bSma != q1.bSma)
        return false;
    if (!q0.bSma && !q2.bSma)
        run(F{}, F{}, F{});
    else if (!q0.bSma)
        run(F{}, F{}, T{});
    else if (!q2.bSma)
        run(T{}, T{}, F{});
    else
        run(T{}, T{}, T{});
    StoreRec(q0, a, b, o0.p);
    if (two)
        StoreRec(q1, a, b, o1.p);
    StoreRec(q2, a, b, o2.p);
    m_nCurStmt = s2;
    return true;
}

// Both operands are averages past their seeds: their recurrences step side by side in one loop, so
// neither waits for the other's chain. False when the pair does not qualify.
BV_NO_TRAPPING_MATH bool CFormulaEval::RecPair(const CNode& l, const CNode& r, int a, int b, double* outL, double* outR)
{
    if (&l == &r)
        return false;
    CRec q0, q1;
    if (!RecPastSeed(l, a, q0) || !RecPastSeed(r, a, q1) || q0.bSma != q1.bSma)
        return false;
    const CNode& a0 = m_aArgs[l.nArgFirst];
    const CNode& a1 = m_aArgs[r.nArgFirst];
    if (!IsLeafKind(a0.wKind) || !IsLeafKind(a1.wKind))
        return false;
    const int len = b - a;
    const bool close = BothReadClose(l, r, b);
    // the same argument twice (EMA(CLOSE,12)-EMA(CLOSE,26)) is read once
    const bool same = a0.wKind == a1.wKind && a0.dwA == a1.dwA && a0.dwB == a1.dwB && a0.dNum == a1.dNum &&
                      (a0.wKind == FN_SERIES || a0.wKind == FN_VARIABLE);
    CScratch xs0(this), xs1(this);
    if (!close) {
        LeafRange(a0, a, b, xs0.p, true);
        if (!same)
            LeafRange(a1, a, b, xs1.p, true);
    }
    const double* x0 = xs0.p;
    const double* x1 = same ? xs0.p : xs1.p;
    const BARRECORD* bar = m_pBars ? m_pBars + a : nullptr;
    const double div = m_aLegs[0].dDivisor;
    auto run = [&](auto sma) {
        constexpr bool S = decltype(sma)::value;
        double p0 = q0.dPrev, p1 = q1.dPrev;
        for (int k = 0; k < len; ++k) {
            const double v0 = close ? bar[k].nClose / div : x0[k];
            const double v1 = close ? v0 : x1[k];
            p0 = RecStep<S>(p0, v0, q0.dAlpha, q0.nN, q0.dM);
            p1 = RecStep<S>(p1, v1, q1.dAlpha, q1.nN, q1.dM);
            outL[k] = p0;
            outR[k] = p1;
        }
    };
    if (q0.bSma)
        run(std::true_type{});
    else
        run(std::false_type{});
    StoreRec(q0, a, b, outL);
    StoreRec(q1, a, b, outR);
    return true;
}

// The leaves LeafRange reads without a per-bar call.
bool CFormulaEval::IsLeafKind(WORD kind)
{
    return kind == FN_NUMBER || kind == FN_PARAM || kind == FN_VARIABLE || kind == FN_SERIES || kind == FN_QUOTE ||
           kind == FN_FINANCE;
}

bool CFormulaEval::ConstArg(const CNode& call, int k, double& v) const
{
    if (k >= call.nArgc)
        return false;
    const CNode& n = m_aArgs[call.nArgFirst + k];
    switch (n.wKind) {
    case FN_NUMBER:
        v = n.dNum;
        return true;
    case FN_PARAM:
        v = n.dwA < 6 ? m_afParams[n.dwA] : 0;
        return true;
    case FN_VARIABLE:
        if (n.dwA < m_aInfo.size() && (m_aInfo[n.dwA].byFlags & 1)) {
            v = m_aInfo[n.dwA].dConst;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Bars [i0, b) of a recurrence were computed into out (out[0] is bar a): only the newest few go
// to the work series, enough to continue with a new bar or to compute the newest bar again.
void CFormulaEval::KeepTail(CWorkSeries& L, int i0, int a, int b, const double* out)
{
    constexpr int kTail = 8;
    // the kept values [nBase, i0) and the new [i0, b): the newest kTail of them move to the front
    const int keep = std::max(L.nBase, b - kTail);
    L.Ensure(kTail);
    double* v = L.v.data();
    if (keep < i0)
        std::copy(v + (keep - L.nBase), v + (i0 - L.nBase), v);
    const int from = std::max(keep, i0);
    std::copy(out + (from - a), out + (b - a), v + (from - keep));
    L.nBase = keep;
    L.nDone = b;
}

// Bars [a, b) of a window function past its warm-up: h[j - h0] is argument 0 at bar j, for every bar
// a window of the range reaches.
void CFormulaEval::WindowValues(const CNode& n, int N, const double* h, int h0, int a, int b, double* out)
{
    using namespace builtin_detail;
    const int id = n.wId;
    const int W = n.nWarm;
    auto each = [&](auto value) {
        for (int i = a; i < b; ++i)
            out[i - a] = value(i);
    };
    switch (id) {
    case BF_REF:
        each([&](int i) { return h[std::max(i - N, 0) - h0]; });
        break;
    case BF_SUM:
    case BF_MA: {
        // bars before full is the first whose window starts at i - N + 1; the earlier ones
        // start at the first bar (or, for SUM, at the end of the warm-up)
        const int first = id == BF_SUM ? std::max(W - 1, 0) : 0;
        const int full = static_cast<int>(std::clamp(static_cast<long long>(first) + N - 1, 0LL + a, 0LL + b));
        for (int i = a; i < full; ++i) {
            const int s = std::max(i - N + 1, first);
            out[i - a] = s <= i ? WindowValue(id, h, s - h0, i - h0) : 0.0;
        }
        if (full < b)
            WindowSums(h + (full - N + 1 - h0), N, b - full, id == BF_MA, out + (full - a));
        break;
    }
#define BV_WINDOW_CASE(fid)                                                                                            \
    case fid:                                                                                                          \
        each([&](int i) { return WindowValue(fid, h, std::max(i - N + 1, 0) - h0, i - h0); });                         \
        break
        BV_WINDOW_CASE(BF_COUNT);
        BV_WINDOW_CASE(BF_HHV);
        BV_WINDOW_CASE(BF_LLV);
        BV_WINDOW_CASE(BF_AVEDEV);
        BV_WINDOW_CASE(BF_DEVSQ);
        BV_WINDOW_CASE(BF_VARP);
        BV_WINDOW_CASE(BF_VAR);
        BV_WINDOW_CASE(BF_STDP);
        BV_WINDOW_CASE(BF_STD);
#undef BV_WINDOW_CASE
    default:
        break;
    }
}

// A window over a price of the main contract or over an earlier drawn line needs no copy of its
// argument's history: the bars and the line still hold it, so the values the windows of bars [a, b)
// reach are read from there again (the same values, so the same bits). False when the call is not
// such a window, or bar a is still in its warm-up.
bool CFormulaEval::WindowFromView(const CNode& n, int N, int a, int b, double* out)
{
    using namespace builtin_detail;
    const int id = n.wId;
    if (!(id == BF_MA || id == BF_REF || (id == BF_SUM && N > 0) || IsWindowId(id)))
        return false;
    const int lead = id == BF_REF ? N : N - 1; // the bars before a that the window of bar a reaches
    if (a + 1 < n.nWarm || a < lead)
        return false;
    const double* h = ArgumentView(m_aArgs[n.nArgFirst], a - lead, b);
    if (!h)
        return false;
    WindowValues(n, N, h, a - lead, a, b, out);
    return true;
}

// Argument x over bars [s, b) (bar s first) where it can be read again from the bars or a drawn
// line; null for any other argument. Valid until the next call.
const double* CFormulaEval::ArgumentView(const CNode& x, int s, int b)
{
    const int len = b - s;
    if (s < 0 || b > m_nBarCount || len <= 0)
        return nullptr;
    if (x.wKind == FN_SERIES) {
        if (!m_pBars || EffectiveLeg(x.dwB) != 0)
            return nullptr;
        CSeriesView& v = m_seriesView;
        const bool same = v.nSerial == m_nCalcSerial && v.dwField == x.dwA && v.nTo == b && v.buf.nCap >= len;
        if (!same) {
            // the buffer is refilled from the newest bar back (a longer window of the block later on
            // adds to its front)
            v.buf.Room(std::max(len, 2 * kBlock));
            v.nSerial = m_nCalcSerial;
            v.dwField = x.dwA;
            v.nFrom = v.nTo = b;
        }
        double* end = v.buf.p.get() + v.buf.nCap;
        if (s < v.nFrom) {
            SeriesRange(x, s, v.nFrom, end - (b - s));
            v.nFrom = s;
        }
        return end - len;
    }
    if (x.wKind == FN_VARIABLE && x.dwA < m_aInfo.size()) {
        // as VariableRange reads an earlier drawn line (and nothing else)
        const CStmtInfo& info = m_aInfo[x.dwA];
        if ((info.byFlags & 1) || static_cast<int>(x.dwA) >= m_nCurStmt || info.nLine < 0 ||
            (m_aLines[info.nLine].byKind & LK_DRAW))
            return nullptr;
        double* p = m_lineView.Room(len);
        VariableRange(x.dwA, s, b, p);
        return p;
    }
    return nullptr;
}

void CFormulaEval::CallRange(const CNode& n, int a, int b, double* out)
{
    if (n.nCall < 0 || n.nCall >= static_cast<int>(m_aSameCall.size())) {
        CallRangeOwn(n, a, b, out);
        return;
    }
    if (const int c0 = m_aSameCall[n.nCall]; c0 >= 0) {
        const CRangeCache& rc = m_aCallCache[c0];
        if (rc.nGen == m_nCalcSerial && rc.a == a && rc.b == b) {
            std::copy(rc.v.begin(), rc.v.begin() + (b - a), out);
            return;
        }
    }
    CallRangeOwn(n, a, b, out);
    if (!m_aRepeated[n.nCall])
        return;
    // kept for the equal calls further on
    CRangeCache& rc = m_aCallCache[n.nCall];
    if (static_cast<int>(rc.v.size()) < b - a)
        rc.v.resize(kBlock);
    std::copy(out, out + (b - a), rc.v.begin());
    rc.a = a;
    rc.b = b;
    rc.nGen = m_nCalcSerial;
}

void CFormulaEval::CallRangeOwn(const CNode& n, int a, int b, double* out)
{
    using namespace builtin_detail;
    CCallState& st = m_aCalls[n.nCall];
    CCallCtx ctx{this, &n};
    const int W = n.nWarm;
    const int id = n.wId;
    auto generic = [&] {
        for (int i = a; i < b; ++i)
            out[i - a] = CallBuiltin(ctx, id, i, W, st);
    };
    if (ElementwiseRange(n, a, b, out))
        return;
    double dN = 0, dM = 1;
    const bool window = IsWindowId(id);
    const bool fastId = id == BF_EMA || id == BF_SMA || id == BF_MEMA || id == BF_EXPMA || id == BF_MA ||
                        id == BF_SUM || id == BF_REF || window;
    if (!fastId || n.nArgc < 2 || !ConstArg(n, 1, dN) || (id == BF_SMA && (n.nArgc < 3 || !ConstArg(n, 2, dM)))) {
        generic();
        return;
    }
    const int N = TruncToInt(dN);
    const bool bNeedsPositive = id != BF_EXPMA && id != BF_REF && !(id == BF_SUM);
    if (N < 0 || (bNeedsPositive && N == 0)) {
        generic();
        return;
    }
    if (id == BF_EMA || id == BF_SMA || id == BF_MEMA) {
        // an average of the closing price past its seed: the price is read in the loop itself, so
        // its division runs beside the recurrence
        CRec q;
        if (BothReadClose(n, n, b) && RecPastSeed(n, a, q)) {
            const BARRECORD* bar = m_pBars + a;
            const double div = m_aLegs[0].dDivisor;
            double p = q.dPrev;
            if (q.bSma)
                for (int k = 0; k < b - a; ++k)
                    out[k] = p = RecStep<true>(p, bar[k].nClose / div, q.dAlpha, q.nN, q.dM);
            else
                for (int k = 0; k < b - a; ++k)
                    out[k] = p = RecStep<false>(p, bar[k].nClose / div, q.dAlpha, q.nN, q.dM);
            StoreRec(q, a, b, out);
            return;
        }
    }
    if (WindowFromView(n, N, a, b, out))
        return;
    CScratch xs(this);
    double* x = xs.p; // argument 0 over the range
    LeafRange(m_aArgs[n.nArgFirst], a, b, x, true);
    CWorkSeries& L = st.res;
    CWorkSeries& H = st.arg;
    // only the recurrences of shown lines keep just their newest values; the loops below index the
    // others by bar
    if (!n.bTail && L.nBase > 0)
        L.nDone = L.nBase = 0;
    // the function's own bar-by-bar path, for bars the inline step cannot take (warm-up seeds,
    // a work series that is behind)
    auto one = [&](int i) { return CallBuiltin(ctx, id, i, W, st); };
    // a recurrence past its seed: from bar i on each value follows from the one before by step, all of
    // them kept in the work series, or only its tail for a shown line
    auto runOn = [&](int i, auto step) {
        double prev = L.v[i - 1 - L.nBase];
        const int i0 = i;
        if (n.bTail) {
            for (; i < b; ++i) {
                prev = step(x[i - a], prev);
                out[i - a] = prev;
            }
            KeepTail(L, i0, a, b, out);
            return;
        }
        double* l = L.v.data();
        for (; i < b; ++i) {
            prev = step(x[i - a], prev);
            l[i] = prev;
            out[i - a] = prev;
        }
        L.nDone = b;
    };
    switch (id) {
    case BF_EMA: {
        const int last = std::max(W - 1, 0), s = std::max(W - N, 0);
        const double alpha = 2.0 / (N + 1);
        if (!n.bTail)
            L.Ensure(b);
        for (int i = a; i < b; ++i) {
            if (i == L.nDone && i > last && i > s) {
                // past the seed: the plain recurrence for the rest of the range
                runOn(i, [alpha](double v, double prev) { return prev + (v - prev) * alpha; });
                return;
            }
            double v;
            if (i + 1 < W)
                v = 0;
            else if (i < L.nDone && i >= L.nBase)
                v = L.v[i - L.nBase];
            else if (i == L.nDone && L.nBase == 0) {
                L.Ensure(i + 1);
                v = L.v[i] = EmaStep(i, s, last, alpha, x[i - a], L.v.data());
                L.nDone = i + 1;
            } else
                v = one(i);
            out[i - a] = v;
        }
        return;
    }
    case BF_SMA:
    case BF_MEMA:
    case BF_EXPMA: {
        if (!n.bTail)
            L.Ensure(b);
        for (int i = a; i < b; ++i) {
            if (id != BF_EXPMA && i == L.nDone && i > 0 && i > W - 1) {
                runOn(i, [N, dM](double v, double prev) { return SmaStep(N, dM, v, prev); });
                return;
            }
            double v;
            if (i + 1 < W)
                v = 0;
            else if (i < L.nDone && i >= L.nBase)
                v = L.v[i - L.nBase];
            else if (i == L.nDone && i > 0 && id == BF_EXPMA && L.nBase == 0) {
                L.Ensure(i + 1);
                v = L.v[i] = ExpmaStep(i, W, N, x[i - a], L.v.data());
                L.nDone = i + 1;
            } else if (i == L.nDone && i > 0 && i != W - 1 && id != BF_EXPMA && L.nBase == 0) {
                L.Ensure(i + 1);
                v = L.v[i] = SmaStep(N, dM, x[i - a], L.v[i - 1]);
                L.nDone = i + 1;
            } else
                v = one(i);
            out[i - a] = v;
        }
        return;
    }
    case BF_SUM:
        if (N == 0) {
            const int s = std::max(W - 1, 0);
            L.Ensure(b);
            for (int i = a; i < b; ++i) {
                double v;
                if (i + 1 < W)
                    v = 0;
                else if (i < L.nDone)
                    v = L.v[i];
                else if (i == L.nDone) {
                    v = L.v[i] = RunningSumStep(i, s, x[i - a], L.v.data());
                    L.nDone = i + 1;
                } else
                    v = one(i);
                out[i - a] = v;
            }
            return;
        }
        [[fallthrough]];
    default: {
        // windows over argument 0: its history is kept in the argument work series
        H.Ensure(b);
        if (H.nDone == a && a + 1 >= W) {
            // the history continues at a and every bar is past the warm-up: one loop per function
            std::copy(x, x + (b - a), H.v.data() + a);
            H.nDone = b;
            WindowValues(n, N, H.v.data(), 0, a, b, out);
            return;
        }
        for (int i = a; i < b; ++i) {
            if (i + 1 < W || H.nDone < i) {
                out[i - a] = one(i);
                continue;
            }
            if (H.nDone == i) {
                H.v[i] = x[i - a];
                H.nDone = i + 1;
            }
            const double* h = H.v.data();
            double v;
            if (id == BF_REF) {
                v = h[std::max(i - N, 0)];
            } else if (id == BF_SUM) {
                const int s = std::max({i - N + 1, 0, W - 1});
                v = s <= i ? WindowValue(BF_SUM, h, s, i) : 0;
            } else {
                v = WindowValue(id, h, std::max(i - N + 1, 0), i);
            }
            out[i - a] = v;
        }
        return;
    }
    }
}

double CFormulaEval::TimeValue(int nCode, int nBar, int nLeg)
{
    switch (nCode) {
    case 100:
        return kFormulaNoValue;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        break;
    default:
        return 0; // PERIOD, TOTALBARSCOUNT, CURRBARSCOUNT, ISLASTBAR
    }
    const BARRECORD* b = LegBar(nBar, EffectiveLeg(static_cast<DWORD>(nLeg)));
    if (!b)
        return 0;
    std::time_t t = b->nTime;
    std::tm tm{};
    localtime_r(&t, &tm);
    switch (nCode) {
    case 1:
        return tm.tm_year * 10000.0 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    case 2:
        return tm.tm_hour * 10000.0 + tm.tm_min * 100 + tm.tm_sec;
    case 3:
        return tm.tm_year + 1900;
    case 4:
        return tm.tm_mon + 1;
    case 5:
        return tm.tm_mday;
    case 6:
        return tm.tm_hour;
    case 7:
        return tm.tm_min;
    default:
        return tm.tm_wday + 1;
    }
}

// ---- one value for live quotes (quote tables) -------------------------------------------------

double CFormulaEval::EvaluateQuote(int nStmt, const CQuoteInput& in)
{
    if (nStmt < 0 || nStmt >= StmtCount() || m_aStmtRoot[nStmt] < 0)
        return kFormulaNoValue;
    return QuoteNode(m_aNodes[m_aStmtRoot[nStmt]], nStmt, in);
}

double CFormulaEval::QuoteNode(const CNode& n, int nStmt, const CQuoteInput& in)
{
    if (n.wKind < FN_NUMBER)
        return OperatorValue(n, [&](int child) { return QuoteNode(m_aNodes[child], nStmt, in); });
    if (n.wKind == FN_CALL)
        return QuoteCall(n, nStmt, in);
    return QuoteLeaf(n, nStmt, in, false);
}

double CFormulaEval::QuoteCall(const CNode& n, int nStmt, const CQuoteInput& in)
{
    const bool two = n.wId == BF_MAX || n.wId == BF_MIN || n.wId == BF_POW;
    if (!two && (n.wId < BF_SIN || n.wId > BF_SQRT))
        return kFormulaNoValue; // a function over bars has nothing to work on here
    if (n.nArgc != (two ? 2 : 1)) {
        Report(140);
        return kFormulaNoValue;
    }
    double arg[2] = {0, 0};
    for (int k = 0; k < n.nArgc; ++k) {
        arg[k] = QuoteLeaf(m_aArgs[n.nArgFirst + k], nStmt, in, true);
        if (arg[k] == kFormulaNoValue)
            return kFormulaNoValue;
    }
    double v = 0;
    PlainFunctionValue(n.wId, n.nArgc, arg[0], arg[1], v);
    return v;
}

double CFormulaEval::QuoteLeaf(const CNode& n, int nStmt, const CQuoteInput& in, bool bArgument)
{
    const int leg = n.dwB <= 5 ? static_cast<int>(n.dwB) : 0;
    switch (n.wKind) {
    case FN_NUMBER:
        return n.dNum;
    case FN_PARAM:
        return n.dwA < 6 ? m_afParams[n.dwA] : 0;
    case FN_VARIABLE: {
        // statements refer only to earlier ones: the walk ends however the blob is made
        const DWORD s = n.dwA;
        if (s >= static_cast<DWORD>(nStmt) || s >= m_aInfo.size()) {
            Report(153);
            return kFormulaNoValue;
        }
        if (m_aInfo[s].byFlags & 1)
            return m_aInfo[s].dConst;
        return EvaluateQuote(static_cast<int>(s), in);
    }
    case FN_SERIES:
    case FN_QUOTE:
    case FN_FINANCE: {
        const CFormulaLegData* d = in.apLegs[leg];
        if (!d)
            return kFormulaNoValue; // the row has no such contract
        if (n.wKind == FN_SERIES)
            return QuoteSeries(*d, n.dwA);
        if (n.wKind == FN_QUOTE)
            return n.dwA < 30 ? d->aQuote[n.dwA] : 0;
        return FinanceValue(*d, leg, n.dwA);
    }
    case FN_COMPOSITE:
        return in.fnColumn ? in.fnColumn(m_blob.PoolString(n.dwA)) : kFormulaNoValue;
    default:
        // a time function or a string: nothing of one quote answers it
        Report(bArgument ? 155 : 150);
        return kFormulaNoValue;
    }
}

// ---- data access ----------------------------------------------------------------------------

const BARRECORD* CFormulaEval::LegBar(int nBar, int nLeg)
{
    if (nBar < 0)
        return nullptr;
    if (nLeg == 0) {
        if (!m_pBars) {
            FormulaShowProgress(100, kModuleEval, 90, "m_pData==NULL!");
            return nullptr;
        }
        return nBar < m_nBarCount ? &m_pBars[nBar] : nullptr;
    }
    const CFormulaLegData& d = m_aLegs[nLeg];
    if (nLeg <= 3)
        return d.pBars && nBar < d.nCount ? &d.pBars[nBar] : nullptr;
    // auxiliary contract: its latest bar not after the main bar; bar after bar that is the bar the
    // last search found or the next one, so the search runs only on a jump
    if (!m_pBars || nBar >= m_nBarCount || !d.pBars || d.nCount <= 0)
        return nullptr;
    const std::int32_t t = m_pBars[nBar].nTime;
    int& cursor = m_aAuxCursor[nLeg - 4];
    auto fits = [&](int k) {
        return k >= 0 && k < d.nCount && d.pBars[k].nTime <= t && (k + 1 == d.nCount || d.pBars[k + 1].nTime > t);
    };
    if (fits(cursor))
        return &d.pBars[cursor];
    if (fits(cursor + 1))
        return &d.pBars[++cursor];
    const BARRECORD* end = d.pBars + d.nCount;
    const BARRECORD* it =
        std::upper_bound(d.pBars, end, t, [](std::int32_t v, const BARRECORD& b) { return v < b.nTime; });
    if (it == d.pBars) {
        Report(303, 200);
        return nullptr;
    }
    cursor = static_cast<int>(it - 1 - d.pBars);
    return it - 1;
}

double CFormulaEval::GetSeries(int nBar, int nField, int nLegWord)
{
    const int leg = EffectiveLeg(static_cast<DWORD>(nLegWord));
    const CFormulaLegData& d = m_aLegs[leg];
    if (leg >= 4 && (!d.pBars || d.nCount <= 0)) {
        FormulaShowProgress(200, kModuleEval, 0, "套利分析中缺辅助合约数据,可能是您未安装加强包");
        const bool price = (nField >= 1 && nField <= 4) || (nField >= 16 && nField <= 18);
        return price ? d.aQuote[3] : 0;
    }
    const BARRECORD* b = LegBar(nBar, leg);
    if (!b)
        return 0;
    const double div = d.dDivisor;
    const bool tick = d.byDataKind == 2;
    switch (nField) {
    case 1:
        return (tick ? b->nClose : b->nOpen) / div;
    case 2:
        return (tick ? b->nClose : b->nHigh) / div;
    case 3:
        return (tick ? b->nClose : b->nLow) / div;
    case 4:
        return b->nClose / div;
    case 5:
        return b->nVolume / d.dVolUnit;
    case 6:
        return b->nExtra;
    case 7:
        return b->nExtra * 10000.0;
    case 16:
        return b->nClose / div;
    case 17:
        return b->nOpen / div;
    case 18:
        return b->nExtra / div;
    case 19:
        return b->nHigh / d.dVolUnit;
    default:
        return 0;
    }
}

double CFormulaEval::GetBarValue(int nBar, int nLeg)
{
    const BARRECORD* b = LegBar(nBar, EffectiveLeg(static_cast<DWORD>(nLeg)));
    return b ? b->nTime : 0;
}

double CFormulaEval::GetQuoteField(int nField, int nLeg)
{
    const int leg = EffectiveLeg(static_cast<DWORD>(nLeg));
    return nField >= 0 && nField < 30 ? m_aLegs[leg].aQuote[nField] : 0;
}

double CFormulaEval::GetStockField(int nField, int nLeg)
{
    const int leg = EffectiveLeg(static_cast<DWORD>(nLeg));
    return nField < 0 ? 0 : FinanceValue(m_aLegs[leg], leg, static_cast<DWORD>(nField));
}

int CFormulaEval::DrawCallId(int i) const
{
    if (i < 0 || i >= LineCount() || !(m_aLines[i].byKind & LK_DRAW))
        return 0;
    const int root = m_aStmtRoot[m_aLines[i].nStmt];
    return root >= 0 ? m_aNodes[root].wId : 0;
}

std::string CFormulaEval::DrawTextOf(int i) const
{
    if (DrawCallId(i) != FID_DRAWTEXT)
        return {};
    const CNode& call = m_aNodes[m_aStmtRoot[m_aLines[i].nStmt]];
    if (call.nArgc < 3)
        return {};
    const CNode& a = m_aArgs[call.nArgFirst + 2];
    if (a.wKind != FN_STRING)
        return {};
    return GbkToUtf8(m_blob.PoolString(a.dwA));
}
