// The list of a chart region's indicators when it holds two or more: each with its parameters;
// a row's parameter dialog opens on a double click or "参数设置", its usage notes on "用法注释".
#pragma once
#include "formula/Indicator.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class CMultiIndicatorDlg : public CDialog {
public:
    CMultiIndicatorDlg(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx,
                       CWnd* parent = nullptr);

    // the parameter dialog of row i; its row shows the new parameters after a change
    void EditRow(int i);
    void ShowNotes(int i);
    // 0 nothing changed, 1 something changed (the region computes again)
    int m_nChangeCode = 0;
    // formulas written into the store while the dialog ran (told to the charts after it closed)
    std::vector<std::string> m_aSavedFormulas;

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void FillRow(int i);
    int Selected() const;
    std::vector<CTechAnalysisObj*> m_aList;
    IndicatorEditContext m_ctx;
};

// The chart's list hook: the dialog over a region's indicators.
int EditIndicatorList(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx);
