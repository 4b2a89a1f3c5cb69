/*
 * Recursive-descent parser that turns GBK formula text, pulled token by token from CFormulaLexer,
 * into a CFormula. The result is a tree of nodes, statements whose roots index that tree,
 * contiguous argument and attribute arrays, and a pool of NUL-terminated strings. Create must run
 * before Parse, and Cleanup decides the final result once Parse reaches the end. Messages go to a
 * CFormulaCompileOwner. m_nErrFlag mutes repeated syntax errors for three shifts, and m_bAbort,
 * set when nesting overflows, ends the whole compile. CompileFormula returns 0 only for a formula
 * parsed to its end with at least one statement and no counted errors.
 */
#include "formula/FormulaParser.h"

#include "formula/FunctionTable.h"
#include "platform/core/Codec.h"

#include <cstdio>

namespace {

// Precedence for climbing, where higher binds tighter. AND/OR bind loosest, then comparisons, then
// + and -, then * and /. A result of -1 ends the operator loop in ParseExpr.
int BinaryPrec(int tok)
{
    switch (tok) {
    case TK_AND:
    case TK_OR:
        return 1;
    case TK_EQ:
    case TK_GT:
    case TK_LT:
    case TK_GE:
    case TK_LE:
        return 2;
    case TK_PLUS:
    case TK_MINUS:
        return 3;
    case TK_STAR:
    case TK_SLASH:
        return 4;
    default:
        return -1;
    }
}

// These are the node kinds that ParseArgument may place directly in a call's argument list, rather
// than computing them through a hidden statement.
bool IsLeafKind(WORD k)
{
    return k == FN_NUMBER || k == FN_VARIABLE || k == FN_PARAM || k == FN_SERIES || k == FN_TIME || k == FN_INDEXMONE ||
           k == FN_QUOTE || k == FN_FINANCE || k == FN_COMPOSITE;
}

FORMULANODE Leaf(WORD kind, DWORD a = 0, DWORD b = 0)
{
    FORMULANODE n{};
    n.wKind = kind;
    n.adw[0] = a;
    n.adw[1] = b;
    return n;
}

FORMULANODE Number(double d)
{
    FORMULANODE n{};
    n.wKind = FN_NUMBER;
    n.dValue = d;
    return n;
}

} // namespace

void CFormulaCompileOwner::ReportMessage(const std::string& text, int nLine, int nLevel)
{
    if (m_bQuiet)
        return;
    // The first message of a compile sets the label.
    if (m_strResult.empty())
        m_strLabel = "编译结果";
    m_aMessages.push_back({nLevel, nLine, text});
    char line[32];
    std::snprintf(line, sizeof line, ",行号%2d : ", nLine);
    m_strResult += nLevel == FML_WARNING ? "警告" : "错误";
    m_strResult += line;
    m_strResult += text;
    m_strResult += "\r\n";
    OnResultChanged();
}

// Resets the error state, so each Create starts a fresh compile.
bool CFormulaParser::Create(CFormula* pFormula, std::string_view sourceGbk, CFormulaCompileOwner* pOwner, BYTE byKind)
{
    m_pFormula = pFormula;
    m_pOwner = pOwner;
    m_byKind = byKind;
    m_nErrors = 0;
    m_nErrFlag = 0;
    m_bAbort = false;
    // Lexical messages go straight to the owner and bypass Error, so they are neither capped at
    // two nor counted in m_nErrors.
    return m_lexer.Create(&m_symbols, pFormula->m_header.aParams, sourceGbk,
                          [this](const std::string& text, int line, int level) {
                              if (m_pOwner)
                                  m_pOwner->ReportMessage(text, line, level);
                          });
}

void CFormulaParser::Error(const std::string& text)
{
    // only the first two counted errors are shown; later ones would mostly be echoes
    if (m_nErrors < 2 && m_pOwner)
        m_pOwner->ReportMessage(text, m_lexer.GetLine(), FML_ERROR);
    // The count rises even when the message is not shown, so Cleanup still reports failure.
    ++m_nErrors;
}

void CFormulaParser::Shift()
{
    // The value is cleared first so fields of the previous token cannot leak into the next one.
    m_val = FORMULATOKENVALUE{};
    m_tok = m_lexer.Lex(&m_val);
    // Counts down the muting window opened by SyntaxError or StatementFails.
    if (m_nErrFlag > 0)
        --m_nErrFlag;
}

CFormulaParser::Expr CFormulaParser::SyntaxError()
{
    // A message is shown only when at least three shifts have passed since the last syntax
    // failure.
    if (m_nErrFlag == 0)
        Error("语法错误");
    m_nErrFlag = 3;
    return {};
}

void CFormulaParser::Overflow()
{
    // nesting beyond what any walk of the tree may recurse into ends the compile
    char buf[48];
    std::snprintf(buf, sizeof buf, "parser stack overflow (%d)", kMaxFormulaDepth);
    Error(buf);
    m_bAbort = true;
}

CFormulaParser::Expr CFormulaParser::StatementFails()
{
    // Fails without a message, because the caller has already reported the reason or none is
    // wanted, and mutes syntax errors for the next three shifts.
    m_nErrFlag = 3;
    return {};
}

int CFormulaParser::Parse()
{
    // Primes the first token; each parse routine expects m_tok to be the token it starts on.
    m_val = FORMULATOKENVALUE{};
    m_tok = m_lexer.Lex(&m_val);
    while (!m_bAbort) {
        if (m_tok == TK_END)
            return 0;
        // Empty statements such as ";;" are skipped.
        if (m_tok == TK_SEMI) {
            Shift();
            continue;
        }
        if (ParseStatement())
            continue;
        if (m_bAbort)
            break;
        // recovery at the start of the formula: drop everything up to the next ';'
        while (m_tok != TK_SEMI) {
            if (m_tok == TK_END)
                return 1;
            m_val = FORMULATOKENVALUE{};
            m_tok = m_lexer.Lex(&m_val);
        }
        // Skips the ';' that ends the dropped statement, so parsing resumes at the next one.
        Shift();
    }
    // Reached only on abort.
    return 2;
}

int CFormulaParser::Cleanup()
{
    // A formula with no statements fails even without errors; for example, the source ";;;" gives
    // 1.
    if (m_pFormula->m_aStmts.empty())
        return 1;
    return m_nErrors > 0 ? 1 : 0;
}

int CFormulaParser::AddStatement(int root, BYTE kind)
{
    auto& st = m_pFormula->m_aStmts;
    // Past the cap, -1 is returned and nothing is added; callers turn this into a failed
    // statement.
    if (static_cast<int>(st.size()) >= kMaxFormulaStmts)
        return -1;
    CFormula::Stmt s;
    s.nRoot = root;
    s.byKind = kind;
    st.push_back(s);
    return static_cast<int>(st.size()) - 1;
}

WORD CFormulaParser::AddArgNode(const FORMULANODE& n)
{
    auto& a = m_pFormula->m_aArgs;
    if (static_cast<int>(a.size()) >= kMaxFormulaArgs)
        return kFormulaNone;
    a.push_back(n);
    return static_cast<WORD>(a.size() - 1);
}

WORD CFormulaParser::AddAttrItem(WORD kind, DWORD value)
{
    auto& a = m_pFormula->m_aAttrs;
    if (static_cast<int>(a.size()) >= kMaxFormulaAttrs)
        return kFormulaNone;
    a.push_back(FORMULAATTR{kind, value});
    return static_cast<WORD>(a.size() - 1);
}

int CFormulaParser::AddString(std::string_view bytes)
{
    std::string& pool = m_pFormula->m_strPool;
    // Example: with 65530 bytes in the pool, a 5-byte string needs 65530+5+1 = 65536 > 65535 and
    // is refused.
    if (pool.size() + bytes.size() + 1 > 0xFFFF)
        return -1; // offsets are 16-bit in the record
    int off = static_cast<int>(pool.size());
    pool.append(bytes);
    pool.push_back('\0');
    return off;
}

// Nodes are only appended, so children always have smaller indices than their parents.
int CFormulaParser::MakeNode(const FORMULANODE& n, int left, int right)
{
    auto& tree = m_pFormula->m_aTree;
    CFormula::TreeNode t;
    t.node = n;
    t.nLeft = left;
    t.nRight = right;
    int depth = 0;
    if (left >= 0)
        depth = tree[left].nDepth;
    if (right >= 0 && tree[right].nDepth > depth)
        depth = tree[right].nDepth;
    // Depth is 1 plus the deeper child, so a leaf has depth 1 and "a+b" has depth 2. Going past
    // kMaxFormulaDepth aborts the compile.
    t.nDepth = depth + 1;
    if (t.nDepth > kMaxFormulaDepth) {
        Overflow();
        return -1;
    }
    tree.push_back(t);
    ++m_pFormula->m_nTreeNodes;
    return static_cast<int>(tree.size()) - 1;
}

// ParseCall uses this to decide whether a call has an argument list or should be reported as
// missing ')'. It includes the tokens that ParseArgument handles itself: strings, colour
// constants, RGB and unknown functions.
bool CFormulaParser::IsArgumentStart(int tok) const
{
    switch (tok) {
    case TK_NUMBER:
    case TK_INTEGER:
    case TK_IDENT:
    case TK_FUNC:
    case TK_PARAM:
    case TK_STRING:
    case TK_SERIES:
    case TK_REALFIELD:
    case TK_TIMEFUNC:
    case TK_INDEXMONE:
    case TK_REALHQ:
    case TK_FINANCE:
    case TK_CAPITAL:
    case TK_RGB:
    case TK_COMPOSITE:
    case TK_COLORCONST:
    case TK_LEG:
    case TK_LPAREN:
    case TK_MINUS:
    case TK_NOT:
    case TK_UNKNOWNFUNC:
        return true;
    default:
        return false;
    }
}

// There are three forms. An identifier followed by TK_ASSIGN gives a variable statement without
// attributes. An identifier followed by ':' gives a named output. Anything else gives an unnamed
// output, optionally followed by attributes.
bool CFormulaParser::ParseStatement()
{
    int pre = -1;
    CSymbol* pName = nullptr;
    if (m_tok == TK_IDENT) {
        CSymbol* sym = m_val.pSymbol;
        Shift();
        if (m_tok == TK_ASSIGN) {
            Shift();
            Expr e = ParseExpr(0, -1);
            if (!e.bOk)
                return false;
            if (m_tok != TK_SEMI)
                return SyntaxError().bOk;
            int s = AddStatement(e.nNode, FS_VARIABLE);
            if (s < 0)
                return StatementFails().bOk;
            // the user's variable keeps its name: only the compiler's own statements are nameless
            const int off = AddString(sym->m_strName);
            if (off < 0) {
                // The statement is undone, so a failed name does not leave a nameless variable
                // behind.
                m_pFormula->m_aStmts.pop_back();
                return StatementFails().bOk;
            }
            m_pFormula->m_aStmts[static_cast<std::size_t>(s)].wName = static_cast<WORD>(off);
            sym->m_nStmt = s; // later uses see this statement; earlier ones keep theirs
            Shift();
            return true;
        }
        if (m_tok == TK_COLON) {
            Shift();
            pName = sym;
        } else {
            // The identifier has already been consumed, so it becomes the left operand passed into
            // ParseExpr, which then continues at the operator loop.
            if (sym->m_nStmt < 0) {
                Error("使用未赋值变量");
                return StatementFails().bOk;
            }
            pre = MakeNode(Leaf(FN_VARIABLE, static_cast<DWORD>(sym->m_nStmt)));
            if (pre < 0)
                return false;
        }
    }
    Expr e = ParseExpr(0, pre);
    if (!e.bOk)
        return false;
    WORD first = kFormulaNone, last = kFormulaNone;
    if (!ParseAttributes(first, last))
        return false;
    if (m_tok != TK_SEMI)
        return SyntaxError().bOk;
    int s = AddStatement(e.nNode, FS_OUTPUT);
    if (s < 0)
        return StatementFails().bOk;
    // AddString only grows the string pool, so this reference into m_aStmts stays valid.
    auto& st = m_pFormula->m_aStmts[s];
    st.wFirstAttr = first;
    st.wLastAttr = last;
    if (pName) {
        int off = AddString(pName->m_strName);
        if (off < 0) {
            m_pFormula->m_aStmts.pop_back();
            return StatementFails().bOk;
        }
        st.wName = static_cast<WORD>(off);
        pName->m_nStmt = s;
    }
    Shift();
    return true;
}

CFormulaParser::Expr CFormulaParser::ParseExpr(int minPrec, int preLeft)
{
    Expr left;
    // preLeft lets ParseStatement hand in an identifier it has already consumed.
    if (preLeft >= 0) {
        left.nNode = preLeft;
        left.bOk = true;
    } else {
        left = ParseUnary();
        if (!left.bOk)
            return {};
    }
    for (;;) {
        const int op = m_tok;
        const int prec = BinaryPrec(op);
        if (prec < 0 || prec < minPrec)
            break;
        Shift();
        // Parsing the right side at prec+1 makes operators left-associative. In "1-2-3", the inner
        // call stops at the second '-', giving (1-2)-3.
        Expr right = ParseExpr(prec + 1, -1);
        if (!right.bOk) {
            // a '(' or a call that takes the error keeps what stood left of the operator
            Expr failed;
            failed.nPartial = m_bAbort ? -1 : left.nNode;
            return failed;
        }
        // An operator node's kind is the token code itself.
        int n = MakeNode(Leaf(static_cast<WORD>(op)), left.nNode, right.nNode);
        if (n < 0)
            return {};
        left.nNode = n;
    }
    return left;
}

CFormulaParser::Expr CFormulaParser::ParseUnary()
{
    // Unary operators bind tighter than any binary one: "-a*b" becomes (NEG a)*b.
    if (m_tok != TK_MINUS && m_tok != TK_NOT)
        return ParsePrimary();
    const WORD kind = m_tok == TK_MINUS ? FN_NEG : FN_NOT;
    Shift();
    // m_nNest bounds the recursion itself, which chains like "----x" deepen, in addition to the
    // tree depth that MakeNode checks.
    if (++m_nNest > kMaxFormulaDepth) {
        Overflow();
        --m_nNest;
        return {};
    }
    Expr e = ParseUnary();
    --m_nNest;
    if (!e.bOk)
        return {};
    int n = MakeNode(Leaf(kind), e.nNode, -1);
    if (n < 0)
        return {};
    return {n, true, -1};
}

CFormulaParser::Expr CFormulaParser::ParsePrimary()
{
    FORMULANODE image{};
    switch (m_tok) {
    case TK_NUMBER:
    case TK_INTEGER: {
        // Integers and reals both become FN_NUMBER nodes holding a double.
        double d = m_tok == TK_NUMBER ? m_val.dValue : static_cast<double>(m_val.nValue);
        Shift();
        int n = MakeNode(Number(d));
        return {n, n >= 0, -1};
    }
    case TK_IDENT: {
        CSymbol* sym = m_val.pSymbol;
        Shift();
        if (sym->m_nStmt < 0) {
            Error("使用未赋值变量");
            return StatementFails();
        }
        int n = MakeNode(Leaf(FN_VARIABLE, static_cast<DWORD>(sym->m_nStmt)));
        return {n, n >= 0, -1};
    }
    case TK_PARAM: {
        DWORD slot = static_cast<DWORD>(m_val.nValue);
        Shift();
        int n = MakeNode(Leaf(FN_PARAM, slot));
        return {n, n >= 0, -1};
    }
    case TK_SERIES:
    case TK_TIMEFUNC:
    case TK_INDEXMONE:
    case TK_CAPITAL:
    case TK_REALFIELD:
    case TK_REALHQ:
    case TK_FINANCE:
    case TK_COMPOSITE:
    case TK_LEG: {
        if (!ParseDataRef(image))
            return {};
        int n = MakeNode(image);
        return {n, n >= 0, -1};
    }
    case TK_FUNC:
        return ParseCall();
    case TK_UNKNOWNFUNC:
        // the lexer has told the user; the statement is dropped
        Shift();
        return StatementFails();
    case TK_LPAREN: {
        Shift();
        if (++m_nNest > kMaxFormulaDepth) {
            Overflow();
            --m_nNest;
            return {};
        }
        Expr e = ParseExpr(0, -1);
        --m_nNest;
        // Example: in "(a+;" the '+' has no right operand. After one syntax error, the group
        // reports the missing ')' and yields a alone as a successful operand; both errors are
        // counted.
        if (!e.bOk) {
            if (m_bAbort || e.nPartial < 0)
                return {};
            Error("缺少')'");
            // Clearing the flag lets the next syntax error be reported.
            m_nErrFlag = 0;
            return {e.nPartial, true, -1};
        }
        if (m_tok == TK_RPAREN) {
            Shift();
            return e;
        }
        // Any token other than ')' after the inner expression gives both messages, but the
        // expression is kept.
        SyntaxError();
        Error("缺少')'");
        m_nErrFlag = 0;
        return e;
    }
    default:
        return SyntaxError();
    }
}

bool CFormulaParser::ParseRgb(COLORREF& out)
{
    // On entry m_tok is TK_RGB; this consumes "(int,int,int)" and leaves m_tok after the ')'.
    int c[3] = {};
    Shift();
    if (m_tok != TK_LPAREN)
        return SyntaxError().bOk;
    Shift();
    for (int i = 0; i < 3; ++i) {
        if (m_tok != TK_INTEGER)
            return SyntaxError().bOk;
        c[i] = m_val.nValue;
        Shift();
        if (m_tok != (i < 2 ? TK_COMMA : TK_RPAREN))
            return SyntaxError().bOk;
        Shift();
    }
    out = RGB(c[0], c[1], c[2]);
    return true;
}

bool CFormulaParser::ParseDataRef(FORMULANODE& out)
{
    const int tok = m_tok;
    // The value is read before any Shift, because Shift clears m_val.
    const int v = m_val.nValue;
    auto intInParens = [&](int& n) {
        Shift();
        if (m_tok != TK_LPAREN)
            return SyntaxError().bOk;
        Shift();
        if (m_tok != TK_INTEGER)
            return SyntaxError().bOk;
        n = m_val.nValue;
        Shift();
        if (m_tok != TK_RPAREN)
            return SyntaxError().bOk;
        Shift();
        return true;
    };
    // a field read by its number in parentheses, below count
    auto fieldInParens = [&](int count, const char* outOfRange, WORD kind) {
        int n = 0;
        if (!intInParens(n))
            return false;
        if (n < 0 || n >= count) {
            Error(outOfRange);
            return StatementFails().bOk;
        }
        out = Leaf(kind, static_cast<DWORD>(n));
        return true;
    };
    switch (tok) {
    case TK_LEG: {
        // A prefix is followed by another data reference, possibly another prefix, which is parsed
        // recursively.
        Shift();
        if (m_tok != TK_SERIES && m_tok != TK_TIMEFUNC && m_tok != TK_INDEXMONE && m_tok != TK_CAPITAL &&
            m_tok != TK_REALFIELD && m_tok != TK_REALHQ && m_tok != TK_FINANCE && m_tok != TK_COMPOSITE &&
            m_tok != TK_LEG)
            return SyntaxError().bOk;
        if (!ParseDataRef(out))
            return false;
        // Only formula kinds 5, 6 and 7 accept a prefix. The check runs after the inner reference
        // has been parsed, so its tokens are already consumed.
        if (m_byKind != 5 && m_byKind != 6 && m_byKind != 7) {
            Error("非套利指标使用品种前缀!");
            return StatementFails().bOk;
        }
        out.adw[1] = static_cast<DWORD>(v); // the leftmost prefix is applied last and wins
        return true;
    }
    case TK_SERIES:
        Shift();
        out = Leaf(FN_SERIES, static_cast<DWORD>(v));
        return true;
    case TK_TIMEFUNC:
        Shift();
        out = Leaf(FN_TIME, static_cast<DWORD>(v));
        return true;
    case TK_INDEXMONE:
        Shift();
        out = Leaf(FN_INDEXMONE);
        return true;
    case TK_CAPITAL:
        Shift();
        // The capital token reads finance field 7.
        out = Leaf(FN_FINANCE, 7);
        return true;
    case TK_REALFIELD:
        Shift();
        out = Leaf(FN_QUOTE, static_cast<DWORD>(v));
        return true;
    case TK_REALHQ:
        // Accepted numbers are 0..29; for example, REAL_HQ(30) is out of range.
        return fieldInParens(30, "REAL_HQ参数超出范围", FN_QUOTE);
    case TK_FINANCE:
        return fieldInParens(42, "FINANCE参数超出范围", FN_FINANCE);
    case TK_COMPOSITE: {
        Shift();
        if (m_tok != TK_LPAREN)
            return SyntaxError().bOk;
        Shift();
        if (m_tok != TK_STRING)
            return SyntaxError().bOk;
        std::string_view src = m_lexer.Source();
        // The string is cut from the source by its inclusive offsets before Shift clears m_val,
        // then copied into the pool; the leaf holds the pool offset.
        std::string_view name = src.substr(m_val.dwFirst, m_val.dwLast - m_val.dwFirst + 1);
        Shift();
        if (m_tok != TK_RPAREN)
            return SyntaxError().bOk;
        Shift();
        int off = AddString(name);
        if (off < 0)
            return StatementFails().bOk;
        out = Leaf(FN_COMPOSITE, static_cast<DWORD>(off));
        return true;
    }
    default:
        return SyntaxError().bOk;
    }
}

bool CFormulaParser::ParseArgument(FORMULANODE& out, bool& failed)
{
    failed = false;
    if (m_tok == TK_STRING) {
        std::string_view src = m_lexer.Source();
        int off = AddString(src.substr(m_val.dwFirst, m_val.dwLast - m_val.dwFirst + 1));
        Shift();
        if (off < 0)
            return StatementFails().bOk;
        out = Leaf(FN_STRING, static_cast<DWORD>(off));
        return true;
    }
    if (m_tok == TK_COLORCONST) {
        // Colour constants and RGB colours are passed as number nodes holding the colour value.
        out = Number(static_cast<double>(static_cast<DWORD>(m_val.nValue)));
        Shift();
        return true;
    }
    if (m_tok == TK_RGB) {
        COLORREF c = 0;
        if (!ParseRgb(c))
            return false;
        out = Number(static_cast<double>(c));
        return true;
    }
    Expr e = ParseExpr(0, -1);
    if (!e.bOk)
        return false;
    auto& tree = m_pFormula->m_aTree;
    const FORMULANODE& n = tree[e.nNode].node;
    // Example: in F(X+1,5), the 5 is passed as a number leaf, while X+1 becomes a hidden
    // statement.
    if (IsLeafKind(n.wKind) && (m_tok == TK_COMMA || m_tok == TK_RPAREN)) {
        out = n; // a lone leaf is passed as it is
        return true;
    }
    // a compound argument is computed by a hidden variable statement of its own
    int s = AddStatement(e.nNode, FS_VARIABLE);
    if (s < 0) {
        Error("表达式错误");
        return StatementFails().bOk;
    }
    out = Leaf(FN_VARIABLE, static_cast<DWORD>(s));
    return true;
}

CFormulaParser::Expr CFormulaParser::ParseCall()
{
    // The function id is taken from m_val before Shift clears it.
    const WORD id = static_cast<WORD>(m_val.nValue);
    Shift();
    if (m_tok != TK_LPAREN)
        return SyntaxError();
    Shift();
    if (++m_nNest > kMaxFormulaDepth) {
        Overflow();
        --m_nNest;
        return {};
    }
    // Undoes the nesting count on every return after the increment.
    struct NestGuard {
        int& n;
        ~NestGuard() { --n; }
    } guard{m_nNest};

    std::vector<FORMULANODE> args;
    auto build = [&]() -> Expr {
        // ZIG/PEAK/TROUGH: a number 0..3 as first argument names the price series
        if (id >= FID_ZIG && id <= FID_ZIGLAST && args.size() >= 2 && args[0].wKind == FN_NUMBER &&
            args[0].dValue >= 0 && args[0].dValue < 4)
            args[0] = Leaf(FN_SERIES, static_cast<DWORD>(static_cast<int>(args[0].dValue) + 1), 0);
        FORMULANODE call{};
        call.wKind = FN_CALL;
        call.call.wId = id;
        call.call.wFirst = call.call.wLast = kFormulaNone;
        call.call.wPad = kFormulaNone;
        // The arguments are pushed back to back, so wFirst..wLast is a contiguous range in
        // m_aArgs. An empty list leaves both set to kFormulaNone.
        for (std::size_t i = 0; i < args.size(); ++i) {
            WORD k = AddArgNode(args[i]);
            if (k == kFormulaNone)
                return StatementFails();
            if (i == 0)
                call.call.wFirst = k;
            call.call.wLast = k;
        }
        int n = MakeNode(call);
        return {n, n >= 0, -1};
    };
    // Reports the missing ')' and still builds the call from the arguments gathered so far, as a
    // success.
    auto recover = [&]() -> Expr {
        Error("缺少')'");
        m_nErrFlag = 0;
        return build();
    };
    if (m_tok == TK_RPAREN) {
        Shift();
        return build();
    }
    // "F(,x)" is always an error; one argument is parsed only to consume it.
    if (m_tok == TK_COMMA) {
        // a ',' after an empty list
        Shift();
        FORMULANODE a{};
        bool failed = false;
        if (!ParseArgument(a, failed))
            return {};
        Error("函数参数错误");
        return StatementFails();
    }
    // For example, "F(;" gives a syntax error and a missing ')', then an empty call.
    if (!IsArgumentStart(m_tok)) {
        SyntaxError();
        return recover();
    }
    for (;;) {
        FORMULANODE a{};
        bool failed = false;
        if (!ParseArgument(a, failed)) {
            // When the first argument fails, the call is dropped; a later failure keeps the
            // earlier arguments.
            if (m_bAbort || args.empty())
                return {};
            return recover();
        }
        args.push_back(a);
        if (m_tok == TK_COMMA) {
            Shift();
            continue;
        }
        if (m_tok == TK_RPAREN) {
            Shift();
            return build();
        }
        SyntaxError();
        return recover();
    }
}

bool CFormulaParser::ParseAttributes(WORD& first, WORD& last)
{
    // Each attribute follows a ',' after the expression. Items are appended back to back, so
    // first..last is a contiguous range in m_aAttrs.
    first = last = kFormulaNone;
    while (m_tok == TK_COMMA) {
        Shift();
        WORD kind = 0;
        DWORD value = 0;
        switch (m_tok) {
        case TK_STYLE:
            kind = FA_STYLE;
            value = static_cast<DWORD>(m_val.nValue);
            Shift();
            break;
        case TK_SIGNAL:
            kind = FA_SIGNAL;
            value = static_cast<DWORD>(m_val.nValue);
            Shift();
            break;
        case TK_COLORCONST:
            kind = FA_COLOR;
            value = static_cast<DWORD>(m_val.nValue);
            Shift();
            break;
        case TK_THICKN:
            kind = FA_THICK;
            value = static_cast<DWORD>(m_val.nValue);
            Shift();
            break;
        case TK_LINETHICK: {
            Shift();
            if (m_tok != TK_LPAREN)
                return SyntaxError().bOk;
            Shift();
            if (m_tok != TK_INTEGER)
                return SyntaxError().bOk;
            int n = m_val.nValue;
            Shift();
            if (m_tok != TK_RPAREN)
                return SyntaxError().bOk;
            Shift();
            if (n < 1 || n > 9) {
                Error("LINE_THICK参数范围为 1..9");
                return StatementFails().bOk;
            }
            // LINE_THICK(n) yields the same FA_THICK item as a thickness token.
            kind = FA_THICK;
            value = static_cast<DWORD>(n);
            break;
        }
        case TK_RGB: {
            COLORREF c = 0;
            if (!ParseRgb(c))
                return false;
            kind = FA_COLOR;
            value = c;
            break;
        }
        default:
            return SyntaxError().bOk;
        }
        WORD item = AddAttrItem(kind, value);
        if (item == kFormulaNone)
            return StatementFails().bOk;
        if (first == kFormulaNone)
            first = item;
        last = item;
    }
    return true;
}

int CompileFormula(CFormula& target, std::string_view sourceUtf8, BYTE byKind, CFormulaCompileOwner* pOwner)
{
    // Free runs before any early return.
    target.Free();
    std::string gbk = Utf8ToGbk(sourceUtf8);
    if (gbk.size() < 3)
        return 1; // too short to be a formula: no message
    CFormulaParser parser;
    if (!parser.Create(&target, gbk, pOwner, byKind))
        return 1;
    int r = parser.Parse();
    // Cleanup decides the result only when Parse has reached the end; otherwise Parse's 1 or 2
    // stands.
    if (r == 0)
        r = parser.Cleanup();
    return r;
}
