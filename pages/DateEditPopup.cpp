/*
 * A small pop-up edits a date as year / month / day fields, with a spin control that moves it one
 * day at a time. Its template is registered once, and OnInitDialog lays the controls out in pixels
 * and fills them with the clock's date. GetDate turns the fields into a time_t, and StepDay reads
 * the fields, shifts them a day and writes them back through SetDate.
 */
#include "pages/DateEditPopup.h"
#include "platform/core/Clock.h"

#include <cstdio>
#include <cstdlib>

namespace {

void RegisterDateEditTemplate()
{
    // Registered only when absent, so every constructor can call this.
    if (FindDialogTemplate(IDD_DATE_EDIT))
        return;
    // placed in pixels by OnInitDialog
    RegisterDialogTemplate(
        IDD_DATE_EDIT, DialogTemplate{"",
                                      WS_POPUP,
                                      60,
                                      14,
                                      {{IDC_DATE_YEAR, "edit", "", WS_TABSTOP | ES_NUMBER | ES_CENTER, 0, 0, 20, 14},
                                       {IDC_DATE_SLASH1, "edit", "/", ES_READONLY | ES_CENTER, 20, 0, 4, 14},
                                       {IDC_DATE_MONTH, "edit", "", WS_TABSTOP | ES_NUMBER | ES_CENTER, 24, 0, 10, 14},
                                       {IDC_DATE_SLASH2, "edit", "/", ES_READONLY | ES_CENTER, 34, 0, 4, 14},
                                       {IDC_DATE_DAY, "edit", "", WS_TABSTOP | ES_NUMBER | ES_CENTER, 38, 0, 10, 14}}});
}

std::tm Local(std::time_t t)
{
    std::tm tm{};
    // The reentrant localtime: the result goes into this local tm rather than a shared buffer.
    localtime_r(&t, &tm);
    return tm;
}

// atoi gives 0 for empty or non-numeric text, which DateOf treats as out of range.
int NumberOf(const CEdit* e) { return e ? std::atoi(e->GetWindowText().c_str()) : 0; }

} // namespace

CDateEditPopup::CDateEditPopup() : CDialog(IDD_DATE_EDIT, nullptr) { RegisterDateEditTemplate(); }

BOOL CDateEditPopup::CreateAt(CPoint ptScreen, CWnd* pParent)
{
    if (!Create(IDD_DATE_EDIT, pParent))
        return FALSE;
    // 90 x 20 pixels, placed 2 pixels above the given point.
    MoveWindow(ptScreen.x, ptScreen.y - 2, 90, 20);
    ShowWindow(SW_SHOW);
    return TRUE;
}

CEdit* CDateEditPopup::YearEdit() const { return dynamic_cast<CEdit*>(GetDlgItem(IDC_DATE_YEAR)); }
CEdit* CDateEditPopup::MonthEdit() const { return dynamic_cast<CEdit*>(GetDlgItem(IDC_DATE_MONTH)); }
CEdit* CDateEditPopup::DayEdit() const { return dynamic_cast<CEdit*>(GetDlgItem(IDC_DATE_DAY)); }

BOOL CDateEditPopup::OnInitDialog()
{
    CDialog::OnInitDialog();
    // year, "/", month, "/", day and the spin across the 90 x 20 window
    static const int kLeft[5] = {0, 30, 36, 54, 60}, kWidth[5] = {30, 6, 18, 6, 18};
    static const UINT kIds[5] = {IDC_DATE_YEAR, IDC_DATE_SLASH1, IDC_DATE_MONTH, IDC_DATE_SLASH2, IDC_DATE_DAY};
    for (int i = 0; i < 5; ++i)
        if (CWnd* w = GetDlgItem(kIds[i]))
            w->MoveWindow(kLeft[i], 0, kWidth[i], 20);
    YearEdit()->LimitText(4);
    MonthEdit()->LimitText(2);
    DayEdit()->LimitText(2);
    m_spin.Create(WS_CHILD | WS_VISIBLE, CRect(78, 0, 90, 20), this, IDC_DATE_SPIN);
    // The range is kept for the control's own use; only the sign of each step is read.
    m_spin.SetRange32(-1000, 1000);
    SetDate(ClockNow());
    return TRUE;
}

std::time_t CDateEditPopup::DateOf(int year, int month, int day, bool bToday, std::time_t now)
{
    const std::tm today = Local(now);
    // A part out of range becomes today's part when bToday is set, else 1970, January or 1 (year 0
    // → 1970). A day valid in range but past the month's end is carried over by mktime: 2024/2/31
    // becomes 2 March.
    if (year < 1970 || year > 2030)
        year = bToday ? today.tm_year + 1900 : 1970;
    if (month < 1 || month > 12)
        month = bToday ? today.tm_mon + 1 : 1;
    if (day < 1 || day > 31)
        day = bToday ? today.tm_mday : 1;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // -1 lets mktime decide whether daylight saving applies to that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void CDateEditPopup::ReadParts(int& y, int& m, int& d) const
{
    y = NumberOf(YearEdit());
    m = NumberOf(MonthEdit());
    d = NumberOf(DayEdit());
}

std::time_t CDateEditPopup::GetDate() const
{
    int y, m, d;
    ReadParts(y, m, d);
    return DateOf(y, m, d, false, ClockNow());
}

void CDateEditPopup::SetDate(std::time_t t)
{
    const std::tm tm = Local(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", tm.tm_year + 1900);
    YearEdit()->SetWindowText(buf);
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_mon + 1);
    MonthEdit()->SetWindowText(buf);
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_mday);
    DayEdit()->SetWindowText(buf);
}

void CDateEditPopup::StepDay(int delta)
{
    int y, m, d;
    // Empty fields count as today's. Example: 2024/03/31 with delta -1 → that midnight + 12 h − 24
    // h = noon on the 30th, shown as 2024/03/30.
    ReadParts(y, m, d);
    // noon keeps a day's step a day across a change of clock
    const std::time_t t = DateOf(y, m, d, true, ClockNow()) + 43200 + delta * 86400LL;
    SetDate(t);
}

void CDateEditPopup::EnablePopup(BOOL bEnable)
{
    for (CWnd* w : {static_cast<CWnd*>(YearEdit()), static_cast<CWnd*>(MonthEdit()), static_cast<CWnd*>(DayEdit()),
                    static_cast<CWnd*>(&m_spin)})
        if (w)
            w->EnableWindow(bEnable);
    // The dialog window itself is disabled after its fields and spin.
    EnableWindow(bEnable);
}

LRESULT CDateEditPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && wParam == IDC_DATE_SPIN) {
        const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Only a nonzero UDN_DELTAPOS counts, and any size of delta moves just one day.
        if (nm && static_cast<int>(nm->hdr.code) == static_cast<int>(UDN_DELTAPOS) && nm->iDelta != 0)
            StepDay(nm->iDelta > 0 ? 1 : -1);
        return 1; // the spin keeps no position of its own
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
