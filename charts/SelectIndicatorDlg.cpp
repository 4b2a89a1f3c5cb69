/*
 * Offers the formula store's indicators in a two-column list of names and descriptions and returns
 * the chosen name in m_strChosen. The constructor fills m_aNames and m_aDescs in step, so row i of
 * the list is entry i of both, and a fixed MIKE2 entry ends the list even with no store. OnOK, or
 * a double click on the list, takes the selected row. Select preselects a name, but it needs the
 * list control to exist, so it works only once the dialog is created.
 */
#include "charts/SelectIndicatorDlg.h"

#include "formula/FormulaStore.h"

#include <algorithm>

namespace {
void RegisterTemplate()
{
    // The template is registered once; every later dialog finds it and reuses it.
    if (FindDialogTemplate(IDD_SELECT_INDICATOR_DLG))
        return;
    RegisterDialogTemplate(IDD_SELECT_INDICATOR_DLG,
                           DialogTemplate{"选择指标",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          220,
                                          190,
                                          {{IDC_SELECT_LIST, "listctrl", "", WS_TABSTOP | WS_BORDER, 7, 7, 206, 156},
                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 92, 170, 56, 14},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 157, 170, 56, 14}}});
}
} // namespace

CSelectIndicatorDlg::CSelectIndicatorDlg(const CFormulaStore* store, CWnd* parent)
    : CDialog(IDD_SELECT_INDICATOR_DLG, parent)
{
    RegisterTemplate();
    // A null store gives a list with only the MIKE2 entry.
    for (int i = 0; store && i < store->GetCount(); ++i) {
        const FORMERINDEX& e = store->GetEntry(i);
        // multi-leg formulas and entries without a formula of their own never make an indicator here
        if (e.byKind == 5 || e.byKind == 6 || (e.byAttr & kFormerNoBlob) || !store->GetFormula(i))
            continue;
        m_aNames.push_back(store->GetName(i));
        m_aDescs.push_back(store->GetDescription(i));
    }
    m_aNames.push_back("MIKE2");
    m_aDescs.push_back("MIKE支撑压力");
}

BOOL CSelectIndicatorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* lc = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_SELECT_LIST));
    if (!lc)
        return TRUE;
    lc->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    lc->InsertColumn(0, "指标", LVCFMT_LEFT, 90);
    lc->InsertColumn(1, "说明", LVCFMT_LEFT, 200);
    for (std::size_t i = 0; i < m_aNames.size(); ++i) {
        lc->InsertItem(static_cast<int>(i), m_aNames[i].c_str());
        lc->SetItemText(static_cast<int>(i), 1, m_aDescs[i].c_str());
    }
    // The first row starts selected, so OK works without a click.
    if (!m_aNames.empty())
        lc->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

bool CSelectIndicatorDlg::Select(const std::string& name)
{
    auto* lc = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_SELECT_LIST));
    const auto it = std::find(m_aNames.begin(), m_aNames.end(), name);
    if (!lc || it == m_aNames.end())
        return false;
    for (int i = 0; i < lc->GetItemCount(); ++i)
        lc->SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (std::size_t i = 0; i < m_aNames.size(); ++i)
        if (m_aNames[i] == name) {
            lc->SetItemState(static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            lc->EnsureVisible(static_cast<int>(i), FALSE);
            return true;
        }
    return false;
}

void CSelectIndicatorDlg::OnOK()
{
    auto* lc = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_SELECT_LIST));
    const int i = lc ? lc->GetNextItem(-1, LVNI_SELECTED) : -1;
    // With no row selected, OK leaves the dialog open and m_strChosen unchanged.
    if (i < 0 || i >= static_cast<int>(m_aNames.size()))
        return;
    m_strChosen = m_aNames[static_cast<std::size_t>(i)];
    EndDialog(IDOK);
}

BOOL CSelectIndicatorDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Only a double click on the indicator list acts as OK; every other notification returns
    // FALSE, unhandled.
    if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(IDC_SELECT_LIST) || hdr->code != NM_DBLCLK)
        return FALSE;
    OnOK();
    *pResult = 0;
    return TRUE;
}
