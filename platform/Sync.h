// Locks, worker threads, sleeping and beeps.
// The mutexes are recursive for the owning thread, as the program's nested lock chains expect.
#pragma once
#include "platform/WinTypes.h"

#include <mutex>
#include <thread>

constexpr DWORD INFINITE = 0xFFFFFFFF;

class CSyncObject {
public:
    virtual ~CSyncObject() = default;
    // true when acquired within the timeout (milliseconds, INFINITE waits for ever)
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

class CMutex : public CSyncObject {
public:
    explicit CMutex(BOOL initiallyOwn = FALSE, const char* name = nullptr);
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;

private:
    std::recursive_timed_mutex m_mutex;
};

class CCriticalSection : public CSyncObject {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;

private:
    std::recursive_timed_mutex m_mutex;
};

// Holds one lock on a sync object; releases it when it goes out of scope.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* obj, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bLocked; }

private:
    CSyncObject* m_pObject;
    BOOL m_bLocked = FALSE;
};

using AFX_THREADPROC = UINT (*)(void* param);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr int THREAD_PRIORITY_NORMAL = 0;

// A worker thread. With m_bAutoDelete (the default) the object deletes itself when the function
// returns; start suspended and clear m_bAutoDelete to wait for it with WaitForExit.
class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, void* param) : m_pfnProc(proc), m_pParam(param) {}
    ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    DWORD ResumeThread();
    // waits for the function to return; its exit code
    UINT WaitForExit();
    bool IsRunning() const;

    BOOL m_bAutoDelete = TRUE;

private:
    void run();
    AFX_THREADPROC m_pfnProc;
    void* m_pParam;
    std::thread m_thread;
    bool m_bStarted = false;
    UINT m_nExitCode = 0;
    mutable std::mutex m_stateMutex;
    bool m_bFinished = false;
};

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);

DWORD GetCurrentThreadId();
void Sleep(DWORD ms);

// The desktop beep (Beep(freq, ms) is declared with the window messages); nothing without a screen.
// Safe from any thread.
BOOL MessageBeep(UINT type);
