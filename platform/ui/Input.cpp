/*
 * Translates Qt key codes to Windows virtual-key codes and answers key-state, cursor and bell
 * calls from Qt's application state. GetKeyState reads Shift, Ctrl and Alt from the keyboard at
 * the moment of the call, unless a CKeyEventState is alive. In that case it reads the modifiers
 * stored in g_nKeyEventMods. Each CKeyEventState saves the value it replaces and puts it back when
 * destroyed, so nested ones must end in reverse order of creation, as scoped objects do. Mouse
 * buttons always come from Qt's current state. Beep rings the system bell and counts each call for
 * BeepCount.
 */
#include "platform/ui/Input.h"

#include <QApplication>

#include <atomic>
#include <QCursor>
#include <QGuiApplication>

// Keypad digits and operators are handled first; any other keypad key falls through to the
// main-keyboard table below. For example, Key_7 from the pad gives VK_NUMPAD0 + 7. Keys with no
// entry give 0.
UINT VirtualKeyFromQt(int k, bool bKeypad)
{
    if (bKeypad) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return VK_NUMPAD0 + static_cast<UINT>(k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return VK_DECIMAL;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Enter:
            return VK_RETURN;
        default:
            break;
        }
    }
    // Qt's digit and letter codes are their ASCII values, and so are the virtual-key codes for '0'
    // to '9' and 'A' to 'Z'. Key_A is 0x41 either way, so these are passed through unchanged.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<UINT>(k);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<UINT>(k);
    // F1 to F24 are consecutive in both code sets, so Key_F5 gives VK_F1 + 4.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Shift+Tab arrives from Qt as Backtab; it is the same physical key.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    // Each punctuation key is named by both of its characters (shifted and unshifted), and both
    // map to the one code for that key.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    default:
        return 0;
    }
}

namespace {
// -1: no key event in hand; else bits 1 Shift, 2 Ctrl, 4 Alt of the key event being handled
int g_nKeyEventMods = -1;
} // namespace

// Keeping the previous value lets a key handler run inside another one and restore the outer
// event's modifiers when it ends.
CKeyEventState::CKeyEventState(bool bShift, bool bCtrl, bool bAlt) : m_nPrev(g_nKeyEventMods)
{
    // Packs the flags into the bits read by GetKeyState; Shift with Alt gives 1 | 4 = 5.
    g_nKeyEventMods = (bShift ? 1 : 0) | (bCtrl ? 2 : 0) | (bAlt ? 4 : 0);
}

CKeyEventState::~CKeyEventState() { g_nKeyEventMods = m_nPrev; }

// Only Shift, Ctrl, Alt and the left and right mouse buttons are reported; every other key reads
// as up.
SHORT GetKeyState(int nVirtKey)
{
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    // A value of zero or more means a key event is being handled, so its own modifiers replace the
    // live ones.
    if (g_nKeyEventMods >= 0) {
        mods = {};
        if (g_nKeyEventMods & 1)
            mods |= Qt::ShiftModifier;
        if (g_nKeyEventMods & 2)
            mods |= Qt::ControlModifier;
        if (g_nKeyEventMods & 4)
            mods |= Qt::AltModifier;
    }
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    bool bDown = false;
    switch (static_cast<UINT>(nVirtKey)) {
    case VK_SHIFT:
        bDown = mods & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        bDown = mods & Qt::ControlModifier;
        break;
    case VK_MENU:
        bDown = mods & Qt::AltModifier;
        break;
    case VK_LBUTTON:
        bDown = buttons & Qt::LeftButton;
        break;
    case VK_RBUTTON:
        bDown = buttons & Qt::RightButton;
        break;
    default:
        break;
    }
    // The high bit is set when the key is down, so callers may test either `< 0` or `& 0x8000`.
    return bDown ? static_cast<SHORT>(0x8000) : 0;
}

// A null pointer returns FALSE and writes nothing; otherwise the point is the cursor's global
// screen position from Qt.
BOOL GetCursorPos(POINT* pt)
{
    if (!pt)
        return FALSE;
    const QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

namespace {
// Atomic, so beeps sounded from any thread are counted.
std::atomic<int> g_nBeeps{0};
}

void Beep(DWORD dwFreq, DWORD dwDuration)
{
    // no tone generator: the system bell stands in for any frequency
    ++g_nBeeps;
    QApplication::beep();
}

int BeepCount() { return g_nBeeps.load(); }
