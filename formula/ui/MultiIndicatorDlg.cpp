/*
 * Shows a list control with one row per indicator, giving its name and parameters, and opens the
 * parameter editor or the usage notes for the selected row. EditRow runs the pending parameter
 * editor, which collects saved formula names into m_aSavedFormulas. On a change, EditRow sets
 * m_nChangeCode, refreshes the row and calls the preview hook. EditIndicatorList runs the dialog
 * modally, broadcasts each saved formula name through the store only after the dialog closes, and
 * then returns the change code.
 */
#include "formula/ui/MultiIndicatorDlg.h"

#include "formula/FormulaStore.h"
#include "formula/ui/IndicatorParamDlg.h"
#include "platform/ui/App.h"

#include <cstdio>

namespace {
void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_MULTI_INDICATOR_DLG))
        return;
    RegisterDialogTemplate(IDD_MULTI_INDICATOR_DLG,
                           DialogTemplate{"多重指标 用法,颜色,参数",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          260,
                                          150,
                                          {{IDC_MULTI_LIST, "listctrl", "", WS_TABSTOP | WS_BORDER, 7, 7, 180, 136},
                                           {IDC_MULTI_PARAMS, "button", "参数设置", WS_TABSTOP, 196, 7, 56, 14},
                                           {IDC_MULTI_NOTES, "button", "用法注释", WS_TABSTOP, 196, 27, 56, 14},
                                           {IDOK, "defbutton", "关闭", WS_TABSTOP, 196, 129, 56, 14}}});
}

std::string ParamsText(const CTechAnalysisObj& ind)
{
    std::string s;
    char buf[32];
    // An indicator with no integer parameters is shown by its float values; otherwise the integer
    // parameters are listed, stopping where m_aParams runs out.
    const bool floats = ind.m_aParams.empty();
    // At most six values are shown; for example, integers {12,26,9} with a count of 3 give
    // "12,26,9".
    for (int i = 0; i < ind.m_nParamCount && i < 6; ++i) {
        if (floats)
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ind.m_aParamValues[i]));
        else if (i < static_cast<int>(ind.m_aParams.size()))
            std::snprintf(buf, sizeof buf, "%d", ind.m_aParams[static_cast<std::size_t>(i)]);
        else
            break;
        // A comma goes before every value except the first.
        s += (s.empty() ? "" : ",") + std::string(buf);
    }
    return s;
}
} // namespace

CMultiIndicatorDlg::CMultiIndicatorDlg(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx,
                                       CWnd* parent)
    : CDialog(IDD_MULTI_INDICATOR_DLG, parent), m_aList(list), m_ctx(ctx)
{
    RegisterTemplate();
}

BOOL CMultiIndicatorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* lc = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_MULTI_LIST));
    if (!lc)
        return TRUE;
    lc->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    lc->InsertColumn(0, "指标", LVCFMT_LEFT, 90);
    lc->InsertColumn(1, "参数", LVCFMT_LEFT, 150);
    for (std::size_t i = 0; i < m_aList.size(); ++i) {
        // Row i stands for m_aList[i], and FillRow and EditRow rely on this index match.
        lc->InsertItem(static_cast<int>(i), m_aList[i]->m_szName);
        FillRow(static_cast<int>(i));
    }
    // Selecting the first row lets the buttons act before any click.
    if (!m_aList.empty())
        lc->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

void CMultiIndicatorDlg::FillRow(int i)
{
    if (auto* lc = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_MULTI_LIST)))
        lc->SetItemText(i, 1, ParamsText(*m_aList[static_cast<std::size_t>(i)]).c_str());
}

int CMultiIndicatorDlg::Selected() const
{
    auto* lc = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_MULTI_LIST));
    // Returns -1 when no row is selected; EditRow and ShowNotes drop it through their range
    // checks.
    return lc ? lc->GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CMultiIndicatorDlg::EditRow(int i)
{
    if (i < 0 || i >= static_cast<int>(m_aList.size()))
        return;
    // A zero result means nothing changed, so the change code, the row and the preview are left
    // alone.
    if (EditIndicatorParamsPending(*m_aList[static_cast<std::size_t>(i)], m_ctx, &m_aSavedFormulas) == 0)
        return;
    m_nChangeCode = 1;
    // EditRow is public and may run without a window, so the row is refreshed only when the list
    // exists.
    if (GetSafeHwnd())
        FillRow(i);
    // The preview hook is optional.
    if (m_ctx.fnPreview)
        m_ctx.fnPreview();
}

void CMultiIndicatorDlg::ShowNotes(int i)
{
    if (i < 0 || i >= static_cast<int>(m_aList.size()))
        return;
    ShowUsageNotes(*this, m_ctx.pStore, m_aList[static_cast<std::size_t>(i)]->m_szName);
}

BOOL CMultiIndicatorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_MULTI_PARAMS) {
        EditRow(Selected());
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_MULTI_NOTES) {
        ShowNotes(Selected());
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CMultiIndicatorDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Only double clicks on the list are handled; other notifications return FALSE as unhandled.
    if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(IDC_MULTI_LIST) || hdr->code != NM_DBLCLK)
        return FALSE;
    // A double click edits the selected row, just as the parameter button does.
    EditRow(Selected());
    *pResult = 0;
    return TRUE;
}

int EditIndicatorList(const std::vector<CTechAnalysisObj*>& list, const IndicatorEditContext& ctx)
{
    CMultiIndicatorDlg dlg(list, ctx, AfxGetMainWnd());
    // The DoModal result is not checked: the change code and saved formulas count however the
    // dialog closed.
    dlg.DoModal();
    // the list's pointers are not used past this point: the charts may now build the formulas again
    if (ctx.pStore && ctx.pStore->m_fnBroadcast)
        for (const std::string& name : dlg.m_aSavedFormulas)
            ctx.pStore->m_fnBroadcast(name);
    // Returns 0 when no edit changed anything and 1 after any change.
    return dlg.m_nChangeCode;
}
