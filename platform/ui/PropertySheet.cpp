/*
 * Builds a tabbed modal sheet whose dialog template is generated at DoModal time, sized to fit its
 * largest page, with OK and Cancel buttons below. A page is created only when its tab is first
 * chosen; PlacePages then puts every created page under the tab strip, and it runs again on each
 * resize. Tab clicks reach SetActivePage through OnNotify, where the shown page can refuse to be
 * left and the new page can refuse to be shown. After the modal loop, pages are marked as not
 * created and no page is active, so the sheet can be shown again.
 */
#include "platform/ui/PropertySheet.h"

#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"

#include <QWidget>

#include <algorithm>

namespace {
// the tabs' strip above the pages and the button row below them, in dialog units
constexpr int kTabStrip = 16, kButtons = 26, kMargin = 6;
} // namespace

CPropertySheet::CPropertySheet(const std::string& caption, CWnd* parent, int selectPage)
    : CDialog(IDD_PROPERTYSHEET, parent), m_strCaption(caption), m_nFirst(selectPage)
{}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page)
        m_pages.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int i) const
{
    return i >= 0 && i < GetPageCount() ? m_pages[static_cast<std::size_t>(i)] : nullptr;
}

CTabCtrl* CPropertySheet::Tabs() const { return static_cast<CTabCtrl*>(GetDlgItem(IDC_SHEET_TABS)); }

INT_PTR CPropertySheet::DoModal()
{
    // the sheet's template is as large as its largest page
    int cx = 120, cy = 60;
    // Pages without a registered template leave the 120 by 60 minimum unchanged.
    for (CPropertyPage* p : m_pages)
        if (const DialogTemplate* t = FindDialogTemplate(p->GetTemplateID())) {
            cx = std::max<int>(cx, t->cx);
            cy = std::max<int>(cy, t->cy);
        }
    // A largest page of 200 by 100 units gives a sheet of 212 by 154 (100 + 16 + 26 + 12).
    const int w = cx + 2 * kMargin, h = cy + kTabStrip + kButtons + 2 * kMargin;
    DialogTemplate t{"", WS_POPUP | WS_CAPTION | WS_SYSMENU, static_cast<short>(w), static_cast<short>(h), {}};
    t.Add(IDC_SHEET_TABS, "tab", "", WS_TABSTOP, kMargin, kMargin, cx, kTabStrip);
    // OK sits one button width plus a 6-unit gap left of Cancel: with w = 212, OK is at x = 88 and
    // Cancel at x = 150.
    t.Add(IDOK, "defbutton", "确定", WS_TABSTOP, w - kMargin - 2 * 56 - 6, h - kButtons + 4, 56, 16);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, w - kMargin - 56, h - kButtons + 4, 56, 16);
    // Every sheet shares IDD_PROPERTYSHEET, so each DoModal replaces that template with this
    // sheet's layout before the dialog reads it.
    RegisterDialogTemplate(IDD_PROPERTYSHEET, std::move(t));
    const INT_PTR r = CDialog::DoModal();
    // This makes the next DoModal create each page again when it is first chosen.
    for (CPropertyPage* p : m_pages)
        p->m_bMade = false;
    m_nActive = -1;
    return r;
}

BOOL CPropertySheet::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption.c_str());
    for (int i = 0; i < GetPageCount(); ++i)
        Tabs()->InsertItem(i, GetPage(i)->Caption().c_str());
    SetActivePage(m_nFirst >= 0 && m_nFirst < GetPageCount() ? m_nFirst : 0);
    return TRUE;
}

void CPropertySheet::PlacePages()
{
    // Only the top-left corner is used; the one-unit size only lets the corner go through the
    // rectangle conversion.
    const CRect area = DialogUnitsToPixels(CRect(kMargin, kMargin + kTabStrip, kMargin + 1, kMargin + kTabStrip + 1));
    for (CPropertyPage* p : m_pages)
        if (p->m_bMade)
            if (const DialogTemplate* t = FindDialogTemplate(p->GetTemplateID())) {
                const CRect size = DialogUnitsToPixels(CRect(0, 0, t->cx, t->cy));
                p->MoveWindow(area.left, area.top, size.Width(), size.Height());
            }
}

BOOL CPropertySheet::SetActivePage(int i)
{
    CPropertyPage* next = GetPage(i);
    if (!next)
        return FALSE;
    // Choosing the shown page again calls neither OnKillActive nor OnSetActive.
    if (i == m_nActive)
        return TRUE;
    if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive()) {
        // The tab strip may already show the clicked tab, so it is moved back to the page still
        // shown.
        Tabs()->SetCurSel(m_nActive);
        return FALSE;
    }
    if (!next->m_bMade) {
        if (!next->Create(next->GetTemplateID(), this))
            return FALSE;
        next->m_bMade = true;
        PlacePages();
    }
    // A page just created stays marked as made even if it refuses here, so OK and Cancel still
    // reach it.
    if (!next->OnSetActive()) {
        Tabs()->SetCurSel(m_nActive);
        return FALSE;
    }
    if (CPropertyPage* cur = GetActivePage())
        cur->ShowWindow(SW_HIDE);
    m_nActive = i;
    next->ShowWindow(SW_SHOW);
    Tabs()->SetCurSel(i);
    return TRUE;
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (wParam != IDC_SHEET_TABS || !nm || nm->code != TCN_SELCHANGE)
        return CDialog::OnNotify(wParam, lParam, pResult);
    SetActivePage(Tabs()->GetCurSel());
    *pResult = 0;
    return TRUE;
}

void CPropertySheet::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    PlacePages();
}

void CPropertySheet::OnOK()
{
    if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive())
        return;
    for (CPropertyPage* p : m_pages)
        if (p->m_bMade)
            p->OnOK();
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* p : m_pages)
        if (p->m_bMade)
            p->OnCancel();
    EndDialog(IDCANCEL);
}
