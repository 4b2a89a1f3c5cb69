// What every test of the whole frame does around it: place and show the assembled frame, and close
// a frame a test left open, accepting the exit question.
#pragma once
#include "platform/core/Message.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Dialog.h"
#include "tests/support/TestSupport.h"

namespace bvtest {

inline void ShowFrame(CFrameWnd* f, int width, int height)
{
    f->MoveWindow(0, 0, width, height);
    f->ShowWindow(SW_SHOW);
    f->RecalcLayout();
}

inline void CloseFrame(HWND hFrame, int ms = 5000)
{
    if (!IsWindow(hFrame))
        return;
    PushDialogHandler([](CDialog& d) { d.OnOK(); }); // "退出"
    ::PostMessage(hFrame, WM_CLOSE);
    WaitFor([&] { return !IsWindow(hFrame); }, ms);
}

} // namespace bvtest
