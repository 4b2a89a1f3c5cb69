// Keyboard, mouse and bell state of the desktop.
#pragma once
#include "platform/core/Message.h"

// Windows virtual-key code of a Qt key (numeric pad keys give VK_NUMPADn and the pad operators)
UINT VirtualKeyFromQt(int qtKey, bool bKeypad);
// high bit set while the key is down (VK_SHIFT, VK_CONTROL, VK_MENU, mouse buttons)
SHORT GetKeyState(int nVirtKey);
// While a key message is handled, GetKeyState reports the Shift/Ctrl/Alt state that came with its
// key event (as the desktop's key state follows the message queue), not the state of this moment.
class CKeyEventState {
public:
    CKeyEventState(bool bShift, bool bCtrl, bool bAlt);
    ~CKeyEventState();
    CKeyEventState(const CKeyEventState&) = delete;
    CKeyEventState& operator=(const CKeyEventState&) = delete;

private:
    int m_nPrev;
};
BOOL GetCursorPos(POINT* pt);
void Beep(DWORD dwFreq, DWORD dwDuration);
// beeps sounded since the start (tests hear them this way)
int BeepCount();
