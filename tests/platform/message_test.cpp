// Posting, sending, timers and the token registry behind window handles.
#include "platform/core/Message.h"
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {
// Window that records every message at or above WM_APP, or at or above 0xC000 where registered
// message ids start, and every timer id, so the tests can check order, payload, thread and timer
// firing after the queue has been pumped.
class CRecorder : public CWnd {
public:
    struct Rec {
        UINT msg;
        WPARAM w;
        std::string bytes;
        // True when the handler ran on the application's main thread, the thread the tests expect
        // delivery on.
        bool bGuiThread;
    };
    std::vector<Rec> m_recs;
    std::vector<UINT_PTR> m_timers;
    // Only this id reads its LPARAM as a NUL-terminated string; other ids keep bytes empty.
    UINT m_nPayloadMsg = WM_APP + 2;
    // Recorded messages return WPARAM doubled, so a send of 21 yields 42 and proves that the
    // result comes from this procedure; anything else goes to the base procedure.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg >= WM_APP || msg >= 0xC000) {
            std::string bytes;
            if (msg == m_nPayloadMsg && l)
                bytes = reinterpret_cast<const char*>(l);
            m_recs.push_back(Rec{msg, w, bytes, QThread::currentThread() == qApp->thread()});
            return static_cast<LRESULT>(w * 2);
        }
        return CWnd::WindowProc(msg, w, l);
    }
    void OnTimer(UINT_PTR id) override { m_timers.push_back(id); }
};

// Pumps waiting messages until done() holds or ms milliseconds (15000 by default) pass; the last
// check runs after the loop, so a condition met on the final pump still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        PumpWaitingMessages();
    return done();
}

// Copies the string together with its terminating NUL, so the handler can read the payload as a C
// string.
std::unique_ptr<std::vector<char>> Bytes(const char* s)
{
    return std::make_unique<std::vector<char>>(s, s + std::strlen(s) + 1);
}

TEST(Message, PostedFromOtherThreadsArriveInOrderOnTheGuiThread)
{
    CRecorder w;
    ASSERT_TRUE(w.Create(nullptr, "rec", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    const HWND h = w.GetSafeHwnd();
    std::thread t1([h] {
        for (WPARAM i = 0; i < 200; ++i)
            PostMessage(h, WM_APP + 1, i, 0);
    });
    // Joining first means all 200 posts are queued before any pumping, so the loop below checks
    // the queue's order and not a race with the poster.
    t1.join();
    ASSERT_TRUE(WaitFor([&] { return w.m_recs.size() == 200; }));
    for (std::size_t i = 0; i < w.m_recs.size(); ++i) {
        EXPECT_EQ(w.m_recs[i].w, i);
        EXPECT_TRUE(w.m_recs[i].bGuiThread);
    }
}

TEST(Message, PayloadIsReadableWhileHandledAndFreedWhenDropped)
{
    auto* w = new CRecorder;
    ASSERT_TRUE(w->Create(nullptr, "rec", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    const HWND h = w->GetSafeHwnd();
    // The payload has to be readable while the message is handled, so the recorded bytes equal the
    // posted text.
    EXPECT_TRUE(PostMessageWithPayload(h, w->m_nPayloadMsg, 1, Bytes("first")));
    ASSERT_TRUE(WaitFor([&] { return w->m_recs.size() == 1; }));
    EXPECT_EQ(w->m_recs[0].bytes, "first");

    // queued, then the window goes away before delivery: dropped, and the bytes freed (LSan checks)
    EXPECT_TRUE(PostMessageWithPayload(h, w->m_nPayloadMsg, 2, Bytes("second")));
    EXPECT_TRUE(PostMessageWithObject(h, WM_APP + 3, 0, std::make_unique<std::string>("object")));
    // The two posts above are still queued when the window is destroyed and deleted; the pumps
    // that follow run the queue against a handle with no window behind it.
    w->DestroyWindow();
    delete w;
    PumpWaitingMessages();
    PumpWaitingMessages();
    // a stale handle refuses new posts and their payload is freed at once
    EXPECT_FALSE(PostMessageWithPayload(h, WM_APP + 2, 3, Bytes("third")));
    EXPECT_FALSE(IsWindow(h));
    // A send to a stale handle returns 0, not the doubled WPARAM.
    EXPECT_EQ(SendMessage(h, WM_APP + 1, 5, 0), 0);
}

TEST(Message, SendIsSynchronousFromAnyThread)
{
    CRecorder w;
    ASSERT_TRUE(w.Create(nullptr, "rec", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    // A send from the GUI thread is handled before it returns, so exactly one record exists
    // straight after.
    EXPECT_EQ(w.SendMessage(WM_APP + 1, 21, 0), 42);
    ASSERT_EQ(w.m_recs.size(), 1u);

    std::atomic<LRESULT> r{0};
    const HWND h = w.GetSafeHwnd();
    // The worker's send gets its result only once the GUI thread handles it; WaitFor keeps pumping
    // until r reads 100, which is 50 doubled.
    std::thread t([&] { r = SendMessage(h, WM_APP + 1, 50, 0); });
    ASSERT_TRUE(WaitFor([&] { return r.load() == 100; }));
    t.join();
    EXPECT_TRUE(w.m_recs.back().bGuiThread);
}

TEST(Message, TimersFireThroughTheProcedureAndStop)
{
    CRecorder w;
    ASSERT_TRUE(w.Create(nullptr, "rec", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(w.SetTimer(200, 5), 200u);
    ASSERT_TRUE(WaitFor([&] { return w.m_timers.size() >= 2; }));
    EXPECT_EQ(w.m_timers[0], 200u);
    // The second kill of the same id returns false, since the timer is already gone.
    EXPECT_TRUE(w.KillTimer(200));
    EXPECT_FALSE(w.KillTimer(200));
    PumpWaitingMessages();
    const std::size_t n = w.m_timers.size();
    // a second timer of the same period firing twice: the first would have fired meanwhile
    EXPECT_EQ(w.SetTimer(201, 5), 201u);
    ASSERT_TRUE(WaitFor([&] { return std::count(w.m_timers.begin(), w.m_timers.end(), 201u) >= 2; }));
    EXPECT_TRUE(w.KillTimer(201));
    // Timer 201 fired at least twice with the same 5 ms period, and the count of 200 is unchanged,
    // so the killed timer no longer fires.
    EXPECT_EQ(std::count(w.m_timers.begin(), w.m_timers.end(), 200u), static_cast<std::ptrdiff_t>(n));
}

TEST(Message, RegisteredIdsAreStableAndDistinct)
{
    const UINT a = RegisterWindowMessage("BV Message");
    const UINT b = RegisterWindowMessage("Other Message");
    EXPECT_GE(a, 0xC000u);
    EXPECT_GE(b, 0xC000u);
    EXPECT_NE(a, b);
    // Registering the same name again returns the id it got the first time.
    EXPECT_EQ(RegisterWindowMessage("BV Message"), a);
}

TEST(Token, StaleTokensFindNothingAndAreNeverReused)
{
    int x = 0, y = 0;
    const TOKEN32 t1 = TokenRegister(&x, TokenKind::Tag);
    EXPECT_EQ(TokenLookup(t1, TokenKind::Tag), &x);
    // A lookup under a different kind returns null even though the token is live.
    EXPECT_EQ(TokenLookup(t1, TokenKind::Window), nullptr); // another kind
    TokenRelease(t1);
    EXPECT_EQ(TokenLookup(t1), nullptr);
    const TOKEN32 t2 = TokenRegister(&y, TokenKind::Tag);
    // A new registration after a release never gets the released value, so a stale copy of t1
    // keeps finding nothing.
    EXPECT_NE(t1, t2);
    EXPECT_EQ(TokenLookup(0), nullptr);
    // the communication library's slots share the registry: a release of their kind never drops a
    // view's token
    const TOKEN32 t3 = TokenRegister(&x, TokenKind::View);
    // A release under the wrong kind leaves the token in place; only the release under View
    // removes it.
    TokenRelease(t3, TokenKind::Tag);
    EXPECT_EQ(TokenLookup(t3, TokenKind::View), &x);
    TokenRelease(t3, TokenKind::View);
    EXPECT_EQ(TokenLookup(t3), nullptr);
    TokenRelease(t2);
}

class CKeyFilter : public CWnd {
public:
    std::vector<UINT> m_keys;
    // Runs before OnKeyDown: returning TRUE drops the key, and a changed wParam is what the
    // handler then receives.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // swallows Escape, turns Enter into Tab
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE)
            return TRUE;
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
            pMsg->wParam = VK_TAB;
        return FALSE;
    }
    void OnKeyDown(UINT nChar, UINT, UINT) override { m_keys.push_back(nChar); }
};

TEST(Message, PostedKeysPassThroughPreTranslation)
{
    CKeyFilter w;
    ASSERT_TRUE(w.Create(nullptr, "keys", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    w.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0xFFFF0000);
    w.PostMessage(WM_KEYDOWN, VK_RETURN, 0xFFFF0000);
    w.PostMessage(WM_KEYDOWN, 'A', 0xFFFF0000);
    // Three keys are posted but only two arrive: Escape is swallowed, Return arrives as Tab and
    // 'A' passes unchanged.
    ASSERT_TRUE(WaitFor([&] { return w.m_keys.size() == 2; }));
    EXPECT_EQ(w.m_keys, (std::vector<UINT>{VK_TAB, 'A'}));
}

TEST(Message, KeypadDigitsMapToNumpadCodes)
{
    // The second argument marks a keypad key: keypad 5 becomes VK_NUMPAD0 + 5, while the same key
    // off the keypad stays the character '5'.
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_5, true), VK_NUMPAD0 + 5);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_5, false), static_cast<UINT>('5'));
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Asterisk, true), VK_MULTIPLY);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Slash, false), VK_OEM_2);
}
} // namespace
