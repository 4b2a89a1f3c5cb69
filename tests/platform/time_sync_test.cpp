#include "platform/Sync.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <atomic>

// tests run with TZ=Asia/Shanghai (UTC+8, no daylight saving)
TEST(CTime, LocalConversions)
{
    CTime t(2024, 2, 29, 9, 30, 5);
    EXPECT_EQ(t.GetTime(), 1709170205);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 9);
    EXPECT_EQ(t.GetMinute(), 30);
    EXPECT_EQ(t.GetSecond(), 5);
    EXPECT_EQ(t.GetDayOfWeek(), 5); // Thursday, 1 = Sunday
    EXPECT_EQ(t.Format("%Y%m%d %H:%M:%S"), "20240229 09:30:05");
    EXPECT_EQ(t.FormatGmt("%H"), "01");
    EXPECT_EQ(CTime(0).Format("%Y-%m-%d %H"), "1970-01-01 08");

    CTime next = t + CTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(next.Format("%m%d"), "0301");
    EXPECT_EQ((next - t).GetTotalSeconds(), 86400);
    EXPECT_EQ(CTime(2024, 1, 32, 0, 0, 0).Format("%m%d"), "0201"); // fields roll over
    CTimeSpan span(0, 25, 61, 1);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 1);
    EXPECT_TRUE(t < next);
    EXPECT_EQ(t.Format(""), "");
}

TEST(Sync, MutexIsRecursiveAndSingleLockReleases)
{
    CMutex m;
    {
        CSingleLock outer(&m, TRUE);
        EXPECT_TRUE(outer.IsLocked());
        CSingleLock inner(&m);
        EXPECT_TRUE(inner.Lock()); // same thread enters again
        EXPECT_TRUE(inner.Lock()); // a second Lock on one CSingleLock takes nothing more
        std::atomic<int> got{-1};
        std::thread other([&] { got = m.Lock(20); });
        other.join();
        EXPECT_EQ(got, FALSE);
        inner.Unlock();
        EXPECT_FALSE(inner.IsLocked());
    }
    // every hold released: another thread can take it now
    std::atomic<int> got{-1};
    std::thread other([&] {
        got = m.Lock(1000);
        if (got)
            m.Unlock();
    });
    other.join();
    EXPECT_EQ(got, TRUE);
}

namespace {
UINT addOne(void* p)
{
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    return 7;
}
} // namespace

TEST(Sync, WorkerThreads)
{
    std::atomic<int> n{0};
    CWinThread* t = AfxBeginThread(addOne, &n, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    EXPECT_EQ(t->WaitForExit(), 7u);
    EXPECT_EQ(n, 1);
    delete t;

    AfxBeginThread(addOne, &n); // deletes itself
    for (int i = 0; i < 200 && n < 2; ++i)
        Sleep(5);
    EXPECT_EQ(n, 2);
    Sleep(20); // let it finish deleting itself before leak checking
    EXPECT_TRUE(MessageBeep(0));
}
