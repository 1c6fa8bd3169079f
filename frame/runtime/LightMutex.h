// A mutex for locks taken on the panel message path: an uncontended lock
// and unlock are one atomic operation each, inline. A thread that finds it
// held sleeps; the unlock that finds a sleeper wakes one. A BasicLockable
// (std::lock_guard, std::unique_lock, std::condition_variable_any).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class CLightMutex {
public:
    CLightMutex() = default;
    CLightMutex(const CLightMutex&) = delete;
    CLightMutex& operator=(const CLightMutex&) = delete;

    void lock() {
        int expected = kFree;
        if (!mState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended();
    }
    bool try_lock() {
        int expected = kFree;
        return mState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() {
        if (mState.exchange(kFree, std::memory_order_release) == kWaitedFor) wakeOne();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    // Held, and someone may sleep for it: its unlock wakes one.
    static constexpr int kWaitedFor = 2;

    void lockContended() {
        std::unique_lock<std::mutex> guard(mSleep);
        // Marked waited-for before the sleep, under mSleep: the unlock that
        // sees the mark takes mSleep to wake, so it cannot come between the
        // look and the sleep. A woken thread takes the lock still marked,
        // since others may sleep behind it.
        while (mState.exchange(kWaitedFor, std::memory_order_acquire) != kFree) mWake.wait(guard);
    }
    void wakeOne() {
        std::lock_guard<std::mutex> guard(mSleep);
        mWake.notify_one();
    }

    std::atomic<int> mState{kFree};
    std::mutex mSleep;
    std::condition_variable mWake;
};
