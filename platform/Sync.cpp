/*
 * Builds the program's locks on recursive timed mutexes, a scoped lock that holds at most one
 * acquisition, and worker threads on std::thread. CSingleLock keeps track of whether it holds its
 * object, so repeated Lock and Unlock calls stay balanced. CWinThread runs its function once,
 * after ResumeThread. Its thread is either detached and deletes the object, or joinable for
 * WaitForExit. The exit code and finished flag are written under a mutex that the waiting side
 * also takes.
 */
#include "platform/Sync.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <chrono>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A timeout of 0 is a single attempt; INFINITE waits without limit.
BOOL lockTimed(std::recursive_timed_mutex& m, DWORD timeout)
{
    if (timeout == INFINITE) {
        m.lock();
        return TRUE;
    }
    return m.try_lock_for(std::chrono::milliseconds(timeout)) ? TRUE : FALSE;
}

} // namespace

// The name is ignored; initial ownership belongs to the constructing thread.
CMutex::CMutex(BOOL initiallyOwn, const char*)
{
    if (initiallyOwn)
        m_mutex.lock();
}

BOOL CMutex::Lock(DWORD timeout) { return lockTimed(m_mutex, timeout); }

BOOL CMutex::Unlock()
{
    m_mutex.unlock();
    return TRUE;
}

BOOL CCriticalSection::Lock(DWORD timeout) { return lockTimed(m_mutex, timeout); }

BOOL CCriticalSection::Unlock()
{
    m_mutex.unlock();
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* obj, BOOL initialLock) : m_pObject(obj)
{
    if (initialLock)
        Lock();
}

// Releases only if this object still holds its lock.
CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout)
{
    if (!m_pObject)
        return FALSE;
    if (m_bLocked)
        return TRUE; // one lock per CSingleLock: a second Lock must not need a second Unlock
    m_bLocked = m_pObject->Lock(timeout);
    return m_bLocked;
}

BOOL CSingleLock::Unlock()
{
    if (!m_pObject || !m_bLocked)
        return FALSE;
    m_bLocked = FALSE;
    return m_pObject->Unlock();
}

CWinThread::~CWinThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CWinThread::run()
{
    // Without a function the exit code is 0.
    UINT rc = m_pfnProc ? m_pfnProc(m_pParam) : 0;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_nExitCode = rc;
    m_bFinished = true;
}

// Only the first call starts a thread and returns 1; later calls return 0.
DWORD CWinThread::ResumeThread()
{
    if (m_bStarted)
        return 0;
    m_bStarted = true;
    // m_bAutoDelete is read only here, so changing it after the start has no effect.
    if (m_bAutoDelete) {
        // nobody waits for it: the thread owns the object from here on
        std::thread t([this] {
            run();
            // After this the object is gone, so callers must not touch an auto-delete thread after
            // starting it.
            delete this;
        });
        t.detach();
    } else {
        m_thread = std::thread([this] { run(); });
    }
    return 1;
}

UINT CWinThread::WaitForExit()
{
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_nExitCode;
}

bool CWinThread::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_bStarted && !m_bFinished;
}

// Priority, stack size and security are ignored. Without CREATE_SUSPENDED the thread starts at
// once with auto-delete, and the returned pointer may already be freed.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int, UINT, DWORD createFlags, void*)
{
    auto* t = new CWinThread(proc, param);
    if (!(createFlags & CREATE_SUSPENDED))
        t->ResumeThread();
    return t;
}

// The kernel thread id, through the Linux gettid system call.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

BOOL MessageBeep(UINT)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Does nothing without a widget application or on the offscreen platform; returns TRUE either
    // way.
    if (!qobject_cast<QApplication*>(app) || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return TRUE;
    // the beep belongs to the GUI thread; workers ask for it
    QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
    return TRUE;
}
