// The monitor access guard between threads of one process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "settings/cmonitoraccessguard.h"

// The mutex belongs to a thread and counts its levels, so a second guard on the owning thread gets
// it at once.
TEST(MonitorAccessGuard, NestedGuardOnOneThreadDoesNotWait)
{
    CMonitorAccessGuard outer;
    ASSERT_TRUE(outer.Owned());
    {
        CMonitorAccessGuard inner;  // would never return if it waited for outer
        EXPECT_TRUE(inner.Owned());
    }
    // The inner guard released its own level only.
    bool otherGot = true;
    // The probe needs its own thread, since this one would simply enter the mutex again. It tries
    // once instead of waiting, because outer is still held and join would never return.
    std::thread([&] {
        CNamedMutex mx;
        ASSERT_TRUE(mx.Create(CMutexLock::kMutexName));
        otherGot = mx.Lock(CNamedMutex::kTryOnce) == CNamedMutex::LockResult::Granted;
        if (otherGot) {
            mx.Unlock();
        }
    }).join();
    EXPECT_FALSE(otherGot);
}

TEST(MonitorAccessGuard, GuardsOnTwoThreadsNeverOverlap)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                CMonitorAccessGuard guard;
                // fetch_add returns the count before the addition, so anything but 0 means another
                // thread is inside its guard now.
                if (inside.fetch_add(1) != 0) {
                    ++overlaps;
                }
                // Gives the other threads a chance to run while the guard is held, which makes a
                // missing exclusion likely to show.
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
}
