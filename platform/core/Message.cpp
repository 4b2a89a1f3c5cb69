/*
 * Delivers window messages over the Qt event loop: a handle is resolved through the token table to
 * a CMsgTarget, whose WindowProc runs at once (SendMessage) or later from a posted event. A posted
 * message becomes a private event, together with any owned payload, and is queued to one
 * dispatcher object on the application thread, so posted messages run there in posting order. The
 * handle is resolved again at delivery, so a target gone by then drops the message and its payload
 * is freed with the event.
 */
#include "platform/core/Message.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <mutex>
#include <unordered_map>

// Nesting count kept by CDispatchDepth around each handler call; PumpWaitingMessages flushes
// deferred deletes only while it is zero.
int g_nWndDispatchDepth = 0;

CMsgTarget* CMsgTarget::FromHandle(HWND hWnd) { return TokenLookupAs<CMsgTarget>(hWnd, TokenKind::Window); }

#if defined(__SANITIZE_THREAD__)
// Qt's event queue hands a posted message from its sender's thread to the window thread under its
// own lock, inside a library the thread sanitizer does not see into: the hand-over is told to it.
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define BV_TSAN_ACQUIRE(p) __tsan_acquire(p)
#define BV_TSAN_RELEASE(p) __tsan_release(p)
#else
#define BV_TSAN_ACQUIRE(p) ((void)(p))
#define BV_TSAN_RELEASE(p) ((void)(p))
#endif

namespace {
const QEvent::Type kPostedType = static_cast<QEvent::Type>(QEvent::User + 0x77);

struct CPostedMessage : QEvent {
    CPostedMessage(MSG m, MsgPayloadPtr p) : QEvent(kPostedType), msg(m), payload(std::move(p)) {}
    MSG msg;
    MsgPayloadPtr payload; // freed with the event, whether delivered or dropped
};

class CDispatcher : public QObject {
public:
    // Re-resolves the handle at delivery. PreDispatch may consume the message or rewrite the
    // copy's hwnd, so the target is looked up once more from m before WindowProc runs.
    bool event(QEvent* e) override
    {
        // Pairs with the release in Post, so the sanitizer orders the event's fields across
        // threads.
        BV_TSAN_ACQUIRE(e);
        if (e->type() != kPostedType)
            return QObject::event(e);
        auto* pm = static_cast<CPostedMessage*>(e);
        CMsgTarget* pTarget = CMsgTarget::FromHandle(pm->msg.hwnd);
        if (!pTarget)
            return true; // the receiver went away: drop
        MSG m = pm->msg;
        CDispatchDepth d;
        if (!pTarget->PreDispatch(&m)) {
            if ((pTarget = CMsgTarget::FromHandle(m.hwnd)) != nullptr)
                pTarget->WindowProc(m.message, m.wParam, m.lParam);
        }
        return true;
    }
};

std::mutex g_mtxDispatcher;
CDispatcher* g_pDispatcher = nullptr;

// Creates the one dispatcher lazily under the mutex and moves it to the application's thread.
// Returns null when no QCoreApplication exists, and is reset when the application object is
// destroyed.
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
            std::lock_guard<std::mutex> l(g_mtxDispatcher);
            delete g_pDispatcher;
            g_pDispatcher = nullptr;
        });
    }
    return g_pDispatcher;
}

// A handle that is not live now queues nothing; the time stamp is wall-clock milliseconds cut to
// 32 bits.
BOOL Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, MsgPayloadPtr payload)
{
    if (!TokenLookup(hWnd, TokenKind::Window))
        return FALSE;
    CDispatcher* d = Dispatcher();
    if (!d)
        return FALSE;
    MSG m{hWnd, message, wParam, lParam, static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch()), {0, 0}};
    auto* ev = new CPostedMessage(m, std::move(payload));
    BV_TSAN_RELEASE(ev);
    QCoreApplication::postEvent(d, ev);
    return TRUE;
}
// Deleter for an empty payload, since MsgPayloadPtr needs a function even when it holds null.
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
    MsgPayloadPtr p(payload.release(), [](void* v) { delete static_cast<std::vector<char>*>(v); });
    return Post(hWnd, message, wParam, lParam, std::move(p));
}

BOOL PostMessageWithObject(HWND hWnd, UINT message, WPARAM wParam, MsgPayloadPtr payload)
{
    // The address is read before the move; a null payload posts lParam 0.
    const LPARAM lParam = reinterpret_cast<LPARAM>(payload.get());
    return Post(hWnd, message, wParam, lParam, std::move(payload));
}

// Off the application thread, the call is queued to the dispatcher with a blocking connection, so
// the caller waits while r is filled by reference. The handle is checked again inside, as the
// window may die meanwhile. Otherwise WindowProc runs directly, and a dead handle gives 0.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        CDispatcher* d = Dispatcher();
        LRESULT r = 0;
        if (d && TokenLookup(hWnd, TokenKind::Window))
            QMetaObject::invokeMethod(
                d,
                [&] {
                    if (CMsgTarget* p = CMsgTarget::FromHandle(hWnd)) {
                        CDispatchDepth dd;
                        r = p->WindowProc(message, wParam, lParam);
                    }
                },
                Qt::BlockingQueuedConnection);
        return r;
    }
    CMsgTarget* p = CMsgTarget::FromHandle(hWnd);
    if (!p)
        return 0;
    CDispatchDepth dd;
    return p->WindowProc(message, wParam, lParam);
}

UINT RegisterWindowMessage(const char* lpszName)
{
    static std::mutex mtx;
    static std::unordered_map<std::string, UINT> ids;
    std::lock_guard<std::mutex> lock(mtx);
    const std::string name = lpszName ? lpszName : "";
    auto it = ids.find(name);
    if (it != ids.end())
        return it->second;
    // Ids follow registration order: the first name gets 0xC000, the second 0xC001. Once 0x4000
    // names are stored, a new name gets 0 and is not stored.
    const UINT id = 0xC000 + static_cast<UINT>(ids.size());
    if (id > 0xFFFF)
        return 0;
    ids.emplace(name, id);
    return id;
}

BOOL IsWindow(HWND hWnd) { return TokenLookup(hWnd, TokenKind::Window) != nullptr; }

namespace {
std::atomic<bool> g_bQuitPosted{false};
} // namespace

void SetQuitPosted(int) { g_bQuitPosted = true; }

BOOL PumpWaitingMessages()
{
    // Posted events run first, then all other pending ones. The explicit flush of deferred deletes
    // is skipped while any handler is on the stack, so a widget is not freed under its own
    // handler.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (g_nWndDispatchDepth == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !g_bQuitPosted.load();
}
