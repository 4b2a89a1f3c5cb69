// "行情表复合字段关联设置(常用于套利)": associates contract A (or every contract of its variety) with
// up to three further contracts and up to five formula fields, each picked with the formula
// manager and edited with the indicator parameter dialog. Securities are chosen with the keyboard
// wizard docked at the dialog's side. The associations become the report list's extra columns.
#pragma once
#include "pages/ContractEntryDlg.h"
#include "platform/core/Resource.h"
#include "quotes/core/CompoundFields.h"

#include <string>
#include <vector>

// The formula library's pickers, installed by the program: the compound-field picker (formula,
// the output shown, decimals 255 when not given, the parameter values) and the parameter dialog
// over a field's values. Without them "增加字段" and the parameter editing do nothing.
using PickCompoundFieldFn = bool (*)(CWnd* parent, std::string& formula, std::string& field, int& decimals,
                                     std::vector<float>& params);
using EditCompoundParamsFn = bool (*)(CWnd* parent, const std::string& formula, std::vector<float>& params);
extern PickCompoundFieldFn g_pfnPickCompoundField;
extern EditCompoundParamsFn g_pfnEditCompoundParams;

class CCompoundFieldDlg : public CContractEntryDlg {
public:
    explicit CCompoundFieldDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // a security chosen for the checked slot (a security handle)
    void ChooseSecurity(DWORD handle);
    void ClearSlot();
    void AddField();
    void EditField(int i);
    void RemoveField(int i);
    // makes association i current, saving the one shown first
    void SelectAssociation(int i);
    void DeleteCurrent();
    void DeleteAll();
    // saves the association shown when it changed and the user agrees; true when it was saved
    bool SaveCurrent();
    int FieldCount() const;

    // the association shown (-1: a new one for contract A)
    int m_nCurrent = -1;
    ReportRowKey m_aKeys[4]{};
    CompoundField m_aFields[5]{};
    bool m_bChanged = false;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int CheckedSlot() const;
    void ShowSlot(int i);
    void ShowFields();
    void FillAssociations();
    void ShowAssociation(int i);
    // no association shown: slots, fields and the list as a new one starts (a change to keep)
    void ClearShown();
    void Detach();
};

// The modeless dialog, shown, without a parent window, owned by the frame window that opens it; null
// when it cannot be made. The frame keeps it (start-up step 270).
CWnd* CreateCompoundFieldDialog(CWnd* owner);
