// "指标公式管理器": the formulas by category; new, edit (protected formulas behind the manager
// password), delete, the password itself and the import of formula text files. Opened in a picker
// mode it chooses a formula for a chart ("选择公式指标") or a compound field for the quote list
// ("选择复合字段"), with the formula's parameters.
#pragma once
#include "formula/FormerConfig.h"
#include "formula/FormulaList.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "pages/PageServices.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

// It keeps the bundle of the window that opens it (the frame, a page, a dialog of theirs); the
// editor and the parameter dialogs it opens read that bundle through it.
class CFormulaManagerDlg : public CDialog, public CGivenServices {
public:
    enum : BYTE { MODE_MANAGER = 0, MODE_PICK = 0x01, MODE_ARBITRAGE = 0x02, MODE_COMPOUND = 0x04, MODE_TICK = 0x10 };
    CFormulaManagerDlg(CFormulaStore* store, const CFormerConfig* config, BYTE mode, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // the list of a tree item's category
    void FillList(int category);
    // selects the tree item of a category (a category number or a type code); false when not shown
    bool SelectCategory(int category);
    // selects the list row of a name; false when it is not listed
    bool SelectRow(const std::string& name);
    // the commands of the manager's menu
    void NewFormula();
    void EditFormula();
    void DeleteFormula();
    void SetPassword();
    void ImportFormulas();
    void SortBy(int column);
    // editing a protected formula: the password is asked unless the run is unlocked; true when it may
    bool Unlock();

    // picker results
    float m_afParam[6] = {};
    std::string m_strResult;
    const FORMERINDEX* m_pResultEntry = nullptr;
    std::string m_strDecimals;
    std::string m_strFieldName;
    std::string m_strTitle;
    BYTE m_byMode;
    int m_nParamCount = 0;
    std::string m_strSelected;
    std::vector<FORMULALISTROW> m_aRows; // the list's rows, in its order
    int m_nCategory = -1;
    int m_nSortColumn = 0;

    CTreeCtrl* Tree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(IDC_FM_TREE)); }
    CListCtrl* List() const { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_FM_LIST)); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Layout();
    void FillTree();
    void ShowRows();
    void RowSelected();
    int SelectedRow() const;
    void ShowParams(int index);
    bool CategoryShown(int number) const;
    // the selected tree item's category (-1: none)
    int TreeCategory() const;
    CFormulaStore* m_pStore;
    const CFormerConfig* m_pConfig;
};

// The compound-field picker of the quote list: the manager in compound mode; false when cancelled
// or nothing was chosen. params gets the formula's parameter values, decimals 255 when not given.
bool PickCompoundField(CWnd* parent, std::string& formula, std::string& field, int& decimals,
                       std::vector<float>& params);
// The parameter dialog over a compound field's values; false when cancelled or the formula is gone.
bool EditCompoundFieldParams(CWnd* parent, const std::string& formula, std::vector<float>& params);
// The manager over the frame's formulas (the analysis menu's "公式管理").
void OpenFormulaManager(CWnd* parent);
