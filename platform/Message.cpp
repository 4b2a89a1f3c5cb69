/*
 * Posts window messages as Qt events to one dispatcher object that lives on the application
 * thread. The dispatcher delivers each message through the pre-translate tree and then to the
 * target window's WindowProc. SendMessage calls WindowProc directly on the GUI thread, and from
 * any other thread it blocks until the dispatcher has run the call there. While a posted message
 * is delivered, g_pCurrentMsg points at it, so GetMessageTime returns its post time.
 * PumpWaitingMessages flushes deferred deletes only while g_nWndDispatchDepth is zero. Registered
 * message ids, the Qt-to-virtual-key mapping, key state queries and the quit flag round out the
 * file.
 */
#include "platform/Message.h"

#include "platform/Wnd.h"
#include "platform/WndHook.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
// A private event type, so the dispatcher can tell posted messages apart from Qt's own events.
const QEvent::Type kPostedType = static_cast<QEvent::Type>(QEvent::User + 0x77);

struct CPostedMessage : QEvent {
    CPostedMessage(MSG m, MsgPayloadPtr p) : QEvent(kPostedType), msg(m), payload(std::move(p)) {}
    MSG msg;
    MsgPayloadPtr payload; // freed with the event, whether delivered or dropped
};

// Null outside delivery; each delivery saves and restores the previous value, so nested deliveries
// unwind correctly.
const MSG* g_pCurrentMsg = nullptr;

class CDispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != kPostedType)
            return QObject::event(e);
        auto* pm = static_cast<CPostedMessage*>(e);
        // The handle is resolved at delivery time, not at post time, because the window may have
        // been destroyed in between.
        CWnd* pWnd = CWnd::FromHandle(pm->msg.hwnd);
        if (!pWnd)
            return true; // the window went away: drop
        // The walk gets a mutable copy and may change its hwnd, which is why the window is looked
        // up again before WindowProc.
        MSG m = pm->msg;
        CDispatchDepth d;
        const MSG* pPrev = g_pCurrentMsg;
        g_pCurrentMsg = &m;
        // Only when the walk returns false does the message reach WindowProc, and then it goes to
        // whatever window m.hwnd names afterwards, if that window still exists.
        if (!WalkPreTranslateTree(pWnd, &m)) {
            if ((pWnd = CWnd::FromHandle(m.hwnd)) != nullptr)
                pWnd->WindowProc(m.message, m.wParam, m.lParam);
        }
        g_pCurrentMsg = pPrev;
        return true;
    }
};

std::mutex g_mtxDispatcher;
CDispatcher* g_pDispatcher = nullptr;

// Created lazily under the mutex and moved to the application thread, so event() runs there no
// matter which thread posts first. Returns null while no QCoreApplication exists.
CDispatcher* Dispatcher()
{
    std::lock_guard<std::mutex> lock(g_mtxDispatcher);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!g_pDispatcher) {
        g_pDispatcher = new CDispatcher;
        if (g_pDispatcher->thread() != app->thread())
            g_pDispatcher->moveToThread(app->thread());
        // gone with the application object
        QObject::connect(app, &QObject::destroyed, [] {
            // Cleanup takes the same mutex, so a concurrent Dispatcher() call cannot hand out the
            // object being deleted.
            std::lock_guard<std::mutex> l(g_mtxDispatcher);
            delete g_pDispatcher;
            g_pDispatcher = nullptr;
        });
    }
    return g_pDispatcher;
}

// Handles that are not live window tokens are refused. The post time is milliseconds since the
// epoch, truncated to DWORD. Qt owns the event from here, and the payload is freed together with
// it.
BOOL Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, MsgPayloadPtr payload)
{
    if (!TokenLookup(hWnd, TokenKind::Window))
        return FALSE;
    CDispatcher* d = Dispatcher();
    if (!d)
        return FALSE;
    MSG m{hWnd, message, wParam, lParam, static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch()), {0, 0}};
    QCoreApplication::postEvent(d, new CPostedMessage(m, std::move(payload)));
    return TRUE;
}
// A do-nothing deleter for posts that carry no payload.
void NoDelete(void*) {}
} // namespace

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(hWnd, message, wParam, lParam, MsgPayloadPtr(nullptr, NoDelete));
}

BOOL PostMessageWithPayload(HWND hWnd, UINT message, WPARAM wParam, std::unique_ptr<std::vector<char>> payload)
{
    if (!payload)
        return Post(hWnd, message, wParam, 0, MsgPayloadPtr(nullptr, NoDelete));
    // lParam is the first byte; the vector itself goes with the message
    const LPARAM lParam = reinterpret_cast<LPARAM>(payload->data());
    // The deleter restores the vector type that the type-erased pointer lost.
    MsgPayloadPtr p(payload.release(), [](void* v) { delete static_cast<std::vector<char>*>(v); });
    return Post(hWnd, message, wParam, lParam, std::move(p));
}

BOOL PostMessageWithObject(HWND hWnd, UINT message, WPARAM wParam, MsgPayloadPtr payload)
{
    // The receiver sees the object's address in lParam; the object lives until the event is
    // destroyed after delivery.
    const LPARAM lParam = reinterpret_cast<LPARAM>(payload.get());
    return Post(hWnd, message, wParam, lParam, std::move(payload));
}

// Returns 0 when there is no dispatcher, when the handle is not a window, or when the window is
// gone by the time the call runs. With no application object the call runs directly on the
// caller's thread.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        CDispatcher* d = Dispatcher();
        LRESULT r = 0;
        // Capturing by reference works because the blocking connection keeps this stack frame
        // alive until the lambda has finished.
        if (d && TokenLookup(hWnd, TokenKind::Window))
            QMetaObject::invokeMethod(
                d,
                [&] {
                    if (CWnd* p = CWnd::FromHandle(hWnd)) {
                        CDispatchDepth dd;
                        r = p->WindowProc(message, wParam, lParam);
                    }
                },
                Qt::BlockingQueuedConnection);
        return r;
    }
    CWnd* p = CWnd::FromHandle(hWnd);
    if (!p)
        return 0;
    CDispatchDepth dd;
    return p->WindowProc(message, wParam, lParam);
}

// The same name always gets the same id, and a null name counts as the empty string. New names get
// consecutive ids: the first 0xC000, the second 0xC001.
UINT RegisterWindowMessage(const char* lpszName)
{
    static std::mutex mtx;
    static std::unordered_map<std::string, UINT> ids;
    std::lock_guard<std::mutex> lock(mtx);
    const std::string name = lpszName ? lpszName : "";
    auto it = ids.find(name);
    if (it != ids.end())
        return it->second;
    // When the map already holds 0x4000 names, the id would be 0x10000, so 0 is returned and the
    // name is not stored.
    const UINT id = 0xC000 + static_cast<UINT>(ids.size());
    if (id > 0xFFFF)
        return 0;
    ids.emplace(name, id);
    return id;
}

BOOL IsWindow(HWND hWnd) { return TokenLookup(hWnd, TokenKind::Window) != nullptr; }

// Returns 0 for keys it does not know. For digits and letters, Qt's key codes equal the
// ASCII-based virtual keys, so they pass through unchanged. Example: Key_7 gives VK_NUMPAD0+7 on
// the keypad and 0x37 elsewhere.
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
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<UINT>(k);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<UINT>(k);
    // Key_F5 gives VK_F1+4.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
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
    // The shifted and unshifted characters of one physical key share a code, so Key_Colon and
    // Key_Semicolon both give VK_OEM_1. Off the keypad, Key_Plus gives VK_OEM_PLUS rather than
    // VK_ADD.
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

// Only shift, control, alt and the left and right mouse buttons are tracked; every other key reads
// as up. Down sets just the high bit 0x8000, never a toggle bit. The state is queried live, not as
// of the message being handled.
SHORT GetKeyState(int nVirtKey)
{
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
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
    return bDown ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int nVirtKey) { return GetKeyState(nVirtKey); }

BOOL GetCursorPos(POINT* pt)
{
    if (!pt)
        return FALSE;
    const QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

// Both branches give milliseconds since the epoch, truncated to DWORD.
DWORD GetMessageTime()
{
    return g_pCurrentMsg ? g_pCurrentMsg->time : static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch());
}

namespace {
// The code here only ever sets this flag.
std::atomic<bool> g_bQuitPosted{false};
} // namespace

void SetQuitPosted(int) { g_bQuitPosted = true; }
BOOL IsQuitPosted() { return g_bQuitPosted.load(); }

// Deferred deletes run only when no window dispatch is under way, so an object is not freed under
// a WindowProc that is still running. Returns FALSE once quit has been posted.
BOOL PumpWaitingMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (g_nWndDispatchDepth == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !g_bQuitPosted.load();
}

const MSG* GetCurrentMessage() { return g_pCurrentMsg; }

void Beep(DWORD dwFreq, DWORD dwDuration)
{
    // no tone generator: the system bell stands in for any frequency
    QApplication::beep();
}
