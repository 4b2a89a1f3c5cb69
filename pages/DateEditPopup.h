// The small date-entry popup of the download dialogs: year, month and day edits between two "/"
// and a spin that moves the date a day up or down. Modeless, shown where it is asked for.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <ctime>

class CDateEditPopup : public CDialog {
public:
    CDateEditPopup();

    // a 90 x 20 window whose top-left is the screen point moved up by 2, shown at once
    BOOL CreateAt(CPoint ptScreen, CWnd* pParent);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // the date shown as a local midnight: a year outside 1970..2030 reads 1970, a month outside 1..12
    // reads 1, a day outside 1..31 reads 1
    std::time_t GetDate() const;
    void SetDate(std::time_t t);
    // one day up (+1) or down (-1) from the date shown; parts out of range take today's
    void StepDay(int delta);
    // the edits, the spin and the window together
    void EnablePopup(BOOL bEnable);

    // the shown parts with each one out of range replaced: by 1970/1/1 (bToday false) or by today's
    static std::time_t DateOf(int year, int month, int day, bool bToday, std::time_t now);

    CEdit* YearEdit() const;
    CEdit* MonthEdit() const;
    CEdit* DayEdit() const;
    CSpinButtonCtrl m_spin;

private:
    void ReadParts(int& y, int& m, int& d) const;
};
