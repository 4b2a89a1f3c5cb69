// The date picker as a user works it: a click on a field of the date, then the arrow keys step that
// field round its range, the date stays a valid one, and the owner hears of every step.
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "tests/support/ui/DialogInput.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <ctime>

namespace {
constexpr UINT kDlg = 9101;
constexpr int kPicker = 1001;

time_t Day(int y, int m, int d)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class CPickDlg : public CDialog {
public:
    CPickDlg() : CDialog(kDlg)
    {
        if (!FindDialogTemplate(kDlg))
            RegisterDialogTemplate(kDlg, DialogTemplate{"日期",
                                                        WS_POPUP | WS_CAPTION,
                                                        160,
                                                        40,
                                                        {{kPicker, "datetime", "", WS_TABSTOP, 10, 10, 90, 14},
                                                         {IDOK, "defbutton", "确定", WS_TABSTOP, 110, 20, 40, 14}}});
    }
    int m_nChanges = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == DTN_DATETIMECHANGE)
            ++m_nChanges;
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

TEST(DatePicker, UpAndDownStepTheClickedFieldRoundItsRangeAndKeepTheDateValid)
{
    enum { YEAR = 0, MONTH = 5, DAY = 8 }; // where each field begins in "yyyy-MM-dd"
    struct Case {
        const char* what;
        int field;
        int key;
        time_t from, to;
    };
    const Case cases[] = {
        {"down on the day", DAY, Qt::Key_Down, Day(2026, 3, 31), Day(2026, 3, 30)},
        {"up on the day", DAY, Qt::Key_Up, Day(2026, 3, 30), Day(2026, 3, 31)},
        {"up on the last day wraps in its month", DAY, Qt::Key_Up, Day(2026, 3, 31), Day(2026, 3, 1)},
        {"down on the first day wraps in its month", DAY, Qt::Key_Down, Day(2026, 2, 1), Day(2026, 2, 28)},
        {"down on the month clamps the day", MONTH, Qt::Key_Down, Day(2026, 3, 31), Day(2026, 2, 28)},
        {"up on the month into a leap February", MONTH, Qt::Key_Up, Day(2028, 1, 31), Day(2028, 2, 29)},
        {"up on December wraps in its year", MONTH, Qt::Key_Up, Day(2026, 12, 31), Day(2026, 1, 31)},
        {"up on the year off 29 February", YEAR, Qt::Key_Up, Day(2028, 2, 29), Day(2029, 2, 28)},
        {"down on the year", YEAR, Qt::Key_Down, Day(2026, 12, 13), Day(2025, 12, 13)},
    };
    CPickDlg dlg;
    PushDialogHandler([&](CDialog& d) {
        auto* p = dynamic_cast<CDateTimeCtrl*>(d.GetDlgItem(kPicker));
        ASSERT_NE(p, nullptr);
        // the window is active before the user's first click, as on a desktop
        d.GetWidget()->activateWindow();
        bvtest::PumpMessages();
        for (const Case& c : cases) {
            p->SetTime(c.from);
            bvtest::ClickDateField(*p, c.field);
            const int before = dlg.m_nChanges;
            bvtest::typeKey(nullptr, c.key); // to the widget with the focus
            bvtest::PumpMessages();
            time_t shown = 0;
            EXPECT_TRUE(p->GetTime(shown));
            EXPECT_EQ(shown, c.to) << c.what;
            EXPECT_EQ(dlg.m_nChanges, before + 1) << c.what << ": the owner hears of the step";
        }
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
}

} // namespace
