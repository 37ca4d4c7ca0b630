/*
 * Tests CLinkMutex and its scoped guard CLinkLock. The holding thread may lock again and must
 * unlock once per lock. Another thread's try_lock_for times out while any hold remains and
 * succeeds after the last unlock. Counting under the lock from four threads loses nothing.
 */
#include "app/link/link_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(LinkMutexTest, RecursiveForItsHolderTimedForOthers)
{
    CLinkMutex m;
    ASSERT_TRUE(m.try_lock_for(0ms));
    ASSERT_TRUE(m.try_lock_for(0ms));  // the holder enters again
    EXPECT_TRUE(m.HeldByCurrentThread());

    bool otherGot = true;
    // The attempt has to come from a second thread, because the holder would simply enter again;
    // the 50 ms limit keeps the test from hanging.
    std::thread([&] { otherGot = m.try_lock_for(50ms); }).join();
    EXPECT_FALSE(otherGot);

    m.unlock();
    std::thread([&] { otherGot = m.try_lock_for(50ms); }).join();
    EXPECT_FALSE(otherGot);  // still held once

    m.unlock();
    EXPECT_FALSE(m.HeldByCurrentThread());
    std::thread([&] {
        otherGot = m.try_lock_for(50ms);
        if (otherGot) m.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(LinkMutexTest, WaiterGetsItWhenReleased)
{
    CLinkMutex m;
    CLinkLock held(m, 0ms);
    ASSERT_TRUE(held);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        CLinkLock lock(m, 5000ms);
        got = lock.Locked();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);
    m.unlock();  // release the guard's hold early
    waiter.join();
    EXPECT_TRUE(got);
    m.lock();  // the guard unlocks once more on leaving
}

// Counting under the mutex from several threads keeps every increment.
TEST(LinkMutexTest, ExcludesOtherThreads)
{
    CLinkMutex m;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CLinkLock outer(m, 5000ms);
                // The inner guard asks with a zero wait while outer is held, so it can only
                // succeed by re-entry; 4 threads times 2000 rounds gives 8000.
                CLinkLock inner(m, 0ms);
                if (outer && inner) ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

} // namespace
