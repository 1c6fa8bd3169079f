/*
 * Checks that CLightMutex keeps threads apart under contention and that its unlocks wake sleepers.
 * Four threads first share one plain counter, which is exact only if no two increments overlap.
 * Then two threads are parked on a held lock, and both must finish after a single unlock from
 * outside.
 */
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/LightMutex.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(LightMutex, ExcludesAndWakesEverySleeper) {
    CLightMutex lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<CLightMutex> guard(lock);
                ++counter;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 80000);

    // Held while two threads fall asleep on it: the unlock wakes one, and
    // that one's unlock the other.
    lock.lock();
    std::atomic<int> ids[2] = {{0}, {0}};
    for (int t = 0; t < 2; ++t)
        threads[size_t(t)] = std::thread([&, t] {
            ids[t] = testsupport::currentThreadId();
            std::lock_guard<CLightMutex> guard(lock);
            ++counter;
        });
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return ids[t] != 0; }));
        // Both must be blocked before the unlock below; a late thread would find the lock free and
        // need no wake.
        ASSERT_TRUE(testsupport::waitUntilBlocked(ids[t]));
    }
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(counter, 80002);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

}  // namespace
