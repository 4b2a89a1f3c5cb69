// "指标公式编辑器": one indicator formula's name, kind, description, parameters, display settings,
// source and usage notes. "测试公式" compiles the source and reports "测试通过!" or the compiler's
// messages (the caret goes to the line of the first error); OK saves through the formula store,
// whose journal keeps the old store whole when a save fails.
#pragma once
#include "formula/FormerConfig.h"
#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"
#include "formula/ui/FormulaRichEdit.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CFormulaStore;

class CFormulaEditDlg : public CDialog, public CFormulaCompileOwner {
public:
    // kind: for a new formula (-1: 30); index: the entry edited, -1 for a new formula
    CFormulaEditDlg(CFormulaStore* store, const CFormerConfig* config, int kind, int index, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // reads the controls into the members; 0 when the source was changed, 100 when not, -1 when a
    // field cannot be read (the dialog said why)
    int GatherFields();
    // compiles the gathered source into m_formula; 0 on success
    int Compile();
    void TestFormula();
    void ShowNotes();
    void InsertFunction();
    void OnResultChanged() override;

    CFormulaRichEdit m_wndSource;
    // the lower pane: the usage notes, editable, or the compile result, read-only
    CFormulaRichEdit m_wndPane;
    CFormula m_formula; // the compiled result of the last test or save
    FORMULAHEADER m_header{};
    BYTE m_byKind = 30;
    int m_nIndex;
    std::string m_strName, m_strDesc, m_strSource, m_strNotes, m_strNotesLoaded;
    bool m_bProtect = false;
    bool m_bNotesMode = true;
    // where "FmFunExplain.Cfg" lies (the program directory's by default)
    std::string m_strExplainPath;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void LoadFields();
    void SetPane(const std::string& title, const std::string& text);
    void SetNotesMode(bool on);
    // selects line n (from 1) of the source
    void SelectSourceLine(int line);
    CFormulaStore* m_pStore;
    const CFormerConfig* m_pConfig;
};
