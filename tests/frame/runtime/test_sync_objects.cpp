#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "frame/runtime/SyncObjects.h"

namespace {

TEST(SyncObjects, WaitsAnswerAsTheirObjectIs) {
    CEvent autoEvent;
    ASSERT_TRUE(autoEvent.create(false));
    CEvent never;  // not created: the platform has no object for it
    CMutex mutex(false, nullptr);
    CSemaphore lock(1, 1, nullptr);

    EXPECT_FALSE(autoEvent.wait(0));  // unsignalled
    EXPECT_FALSE(never.wait(0));
    EXPECT_FALSE(never.wait(INFINITE));  // a failed creation answers at once
    EXPECT_TRUE(never.release(1, nullptr));  // an event's release answers true
    EXPECT_TRUE(autoEvent.unlock());
    EXPECT_FALSE(autoEvent.wait(0));  // unlock does not signal an event
    autoEvent.set();
    EXPECT_TRUE(autoEvent.wait(0));
    EXPECT_FALSE(autoEvent.wait(0));  // automatic reset

    // A (1, 1) semaphore used as a lock.
    EXPECT_TRUE(lock.wait(0));
    std::atomic<bool> other{true};
    std::thread([&] { other = lock.wait(30); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(lock.unlock());
    std::thread([&] { other = lock.wait(30); }).join();
    EXPECT_TRUE(other);
    EXPECT_TRUE(lock.unlock());
    EXPECT_FALSE(lock.release(1, nullptr));  // over the maximum

    // A recursive mutex held twice needs two releases.
    EXPECT_TRUE(mutex.wait(0));
    EXPECT_TRUE(mutex.wait(0));
    EXPECT_TRUE(mutex.unlock());
    std::thread([&] { other = mutex.wait(0); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(mutex.unlock());
    EXPECT_FALSE(mutex.unlock());
}

TEST(SyncObjects, NamedObjectsAreOneObject) {
    CMutex a(false, "SyncObjectsTestMutex");
    CMutex b(false, "SyncObjectsTestMutex");
    ASSERT_TRUE(a.wait(0));
    std::atomic<bool> got{true};
    std::thread([&] { got = b.wait(0); }).join();
    EXPECT_FALSE(got);
    a.unlock();
    EXPECT_STREQ(b.getName(), "SyncObjectsTestMutex");
}

// Not before its time-out, and not far beyond it either (the bound leaves
// room for a loaded machine, not for a wait that ignores its time-out).
TEST(SyncObjects, TimedWaitReturnsAfterItsTimeout) {
    CEvent e;
    e.create(true);
    CSemaphore empty(0, 1, nullptr);
    for (CSyncObject* object : {static_cast<CSyncObject*>(&e), static_cast<CSyncObject*>(&empty)}) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(object->wait(100));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(ms, 100);
        EXPECT_LT(ms, 3000);
    }
}

TEST(SyncObjects, GuardUnlocksOnlyWhatItTook) {
    CMutex m(false, nullptr);
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        m.wait(INFINITE);
        holding = true;
        while (!release) std::this_thread::yield();
        m.unlock();
    });
    while (!holding) std::this_thread::yield();
    {
        CSyncGuard g(m, 10);
        EXPECT_FALSE(g.locked());
    }  // must not release the holder's lock
    std::atomic<bool> got{true};
    std::thread([&] { got = m.wait(0); }).join();
    EXPECT_FALSE(got);
    release = true;
    holder.join();
    CSyncGuard g(m, 0);
    EXPECT_TRUE(g.locked());
}

TEST(SyncObjects, ColourConversionMutexExists) {
    EXPECT_NE(gBsh2yuvMutex.getHandle(), nullptr);
    EXPECT_STREQ(gBsh2yuvMutex.getName(), "bsh2yuvMutex");
}

}  // namespace
