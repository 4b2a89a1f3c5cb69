// The formula indicator's parameter dialog: its parameters within their slots' range (spin
// buttons preview the change on the chart at once), the colours of its lines, the number of lines
// its title shows, and its usage notes. OK keeps the values for this chart only, or, when asked,
// writes them into the stored formula.
#pragma once
#include "formula/FormulaRecord.h"
#include "formula/Indicator.h"
#include "pages/GridCtrl.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <string>
#include <vector>

class CFormulaStore;
class CTechObjFormer;

void RegisterIndicatorParamDlgTemplate();
// The usage notes of an indicator in a message box over owner; a fixed text when there are none.
void ShowUsageNotes(CWnd& owner, CFormulaStore* store, const std::string& name);

class CIndicatorParamDlg : public CDialog {
public:
    // index: the formula's entry in the store; values: the indicator's current parameters; colors:
    // the colours of its colourable lines (null: no colour page); owner: the indicator the spin
    // buttons and colour changes preview on (null: no preview); preview repaints its chart
    CIndicatorParamDlg(CFormulaStore* store, int index, const float values[6], std::vector<DWORD>* colors,
                       DWORD reserved, CTechObjFormer* owner, std::function<void()> preview, CWnd* parent = nullptr);

    CString m_strLineCount;
    int m_bPersonalOnly = 1;
    int m_bUseMovingAverage = 0;
    float m_afValue[6] = {};
    float m_afDefault[6] = {};
    float m_afInitial[6] = {};
    BYTE m_bChanged = 0;
    int m_nParamCount = 0;
    CGridCtrl m_wndColorGrid;
    std::vector<DWORD>* m_pColors;
    CTechObjFormer* m_pOwner;
    BYTE m_bLiveChanged = 0;
    FORMULAHEADER m_header{}; // the formula's parameter slots and line-count byte, as they will be stored
    int m_nIndex;
    CFormulaStore* m_pStore;
    DWORD m_dwReserved;
    bool m_bStoreWritten = false; // OK wrote the slots or the line count into the stored formula
    // the owner's chart offers the intraday average-line switch (a multi-day trend's price region)
    bool m_bAverageOption = false;

    // one spin-button step of parameter i (delta as the control gives it: negative raises)
    void StepParam(int i, int delta);
    // the colour chooser for line row; an accepted colour is previewed on the owner
    void EditColor(int row);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    float SlotMin(int i) const { return m_header.aParams[i].fMin; }
    float SlotMax(int i) const { return m_header.aParams[i].fMax; }
    void ShowValue(int i);
    void LineCountChanged();
    // the average-line switch applies: a "FenShiTu" owner on a chart that offers it
    bool AverageSwitchShown() const;
    // the first parameter's row (the moving average's length) shown while the switch is checked
    void ShowAverageRows();
    void AverageSwitchClicked();
    void Preview();
    std::function<void()> m_fnPreview;
    bool m_bReady = false;
};

// The chart's parameter hooks: the dialog of the indicator's kind (formula, MIKE or volume); 1 when
// something changed.
int EditIndicatorParams(CTechAnalysisObj& ind, const IndicatorEditContext& ctx);
// As EditIndicatorParams; with pending, the names of formulas written into the store are added to it
// (the caller tells the charts once it holds no indicator pointers), else the charts are told at once.
int EditIndicatorParamsPending(CTechAnalysisObj& ind, const IndicatorEditContext& ctx,
                               std::vector<std::string>* pending);
// The formula indicator's dialog; its new values and colours reach the indicator on OK (and on a
// Cancel after a preview).
int EditFormulaIndicatorParams(CTechObjFormer& f, const IndicatorEditContext& ctx, std::vector<std::string>* pending);
