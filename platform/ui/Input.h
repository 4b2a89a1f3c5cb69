// Keyboard, mouse and bell state of the desktop.
#pragma once
#include "platform/core/Message.h"

// Windows virtual-key code of a Qt key (numeric pad keys give VK_NUMPADn and the pad operators)
UINT VirtualKeyFromQt(int qtKey, bool bKeypad);
// high bit set while the key is down (VK_SHIFT, VK_CONTROL, VK_MENU, mouse buttons)
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int nVirtKey);
BOOL GetCursorPos(POINT* pt);
void Beep(DWORD dwFreq, DWORD dwDuration);
