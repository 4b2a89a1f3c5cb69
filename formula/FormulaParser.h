// Compiler of indicator formulas: source text -> CFormula (growable form), with the compile
// messages written into the owner's result text as the editor shows them.
#pragma once

#include "formula/FormulaLexer.h"
#include "formula/FormulaRecord.h"

#include <string>
#include <string_view>
#include <vector>

// Receives the messages of one compile: the editor's result label and pane, or the importer.
class CFormulaCompileOwner {
public:
    struct Message {
        int nLevel; // FML_WARNING or FML_ERROR
        int nLine;
        std::string strText;
    };
    virtual ~CFormulaCompileOwner() = default;
    // Writes one message line; nothing when quiet.
    void ReportMessage(const std::string& text, int nLine, int nLevel);
    // Called after every change of the result text (a dialog shows it).
    virtual void OnResultChanged() {}

    bool m_bQuiet = false;
    std::string m_strLabel;  // "编译结果" once anything was written
    std::string m_strResult; // "错误,行号 1 : 语法错误\r\n" ...
    std::vector<Message> m_aMessages;
};

class CFormulaParser {
public:
    CFormulaParser() = default;
    CFormulaParser(const CFormulaParser&) = delete;
    CFormulaParser& operator=(const CFormulaParser&) = delete;

    // Binds the target, the GBK source, the owner (may be null: messages are dropped) and the kind.
    bool Create(CFormula* pFormula, std::string_view sourceGbk, CFormulaCompileOwner* pOwner, BYTE byKind);
    // 0 when the input was accepted, non-zero when the parse was aborted.
    int Parse();
    // 1 when no statement was produced or an error was counted, else 0.
    int Cleanup();
    int GetErrorCount() const { return m_nErrors; }

private:
    struct Expr {
        int nNode = -1; // tree node index, -1 none
        bool bOk = false;
        int nPartial = -1; // on failure: the expression a '(' or call can still take
    };
    enum class Fail { Syntax, Statement };

    void Error(const std::string& text);
    void Shift();
    Expr SyntaxError();
    Expr StatementFails();
    void Overflow();
    bool Parsing() const { return !m_bAbort; }

    bool ParseStatement();
    Expr ParseExpr(int minPrec, int preLeft);
    Expr ParseUnary();
    Expr ParsePrimary();
    Expr ParseCall();
    bool ParseDataRef(FORMULANODE& out);
    bool ParseRgb(COLORREF& out);
    bool ParseAttributes(WORD& first, WORD& last);
    bool ParseArgument(FORMULANODE& out, bool& failed);
    bool IsArgumentStart(int tok) const;

    int AddStatement(int root, BYTE kind);
    WORD AddArgNode(const FORMULANODE& n);
    WORD AddAttrItem(WORD kind, DWORD value);
    int AddString(std::string_view bytes);
    int MakeNode(const FORMULANODE& n, int left = -1, int right = -1);
    int MakeLeafNode(int tok, const FORMULATOKENVALUE& v, FORMULANODE& image, bool& ok);

    CFormula* m_pFormula = nullptr;
    CFormulaCompileOwner* m_pOwner = nullptr;
    BYTE m_byKind = 0;
    CSymbolTable m_symbols;
    CFormulaLexer m_lexer;
    int m_tok = TK_END;
    FORMULATOKENVALUE m_val;
    int m_nErrors = 0;
    int m_nErrFlag = 0; // tokens still to shift before a syntax error is reported again
    int m_nNest = 0;
    bool m_bAbort = false;
};

// The whole compile as the editor and the importer run it: clears the target's compiled arrays
// (its header settings and parameter slots stay), compiles the UTF-8 source. 0 = success.
int CompileFormula(CFormula& target, std::string_view sourceUtf8, BYTE byKind, CFormulaCompileOwner* pOwner);
