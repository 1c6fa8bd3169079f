// Another thread that holds an aux bus's entry lock, for the cases of a call
// that meets a bus held elsewhere: the aux bus's own and the still-store
// input's, whose bus is an aux bus.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "features/me/FrFeatureAuxVVKBus.h"

namespace bustest {

// Another thread holds a bus's entry lock from the construction until
// letGo, or until the case ends (an assertion's return too). beforeLeaving,
// when given, runs on that thread as it lets go, the lock still held: a
// change under way that ends with the hold.
class EntryHeldElsewhere {
public:
    explicit EntryHeldElsewhere(CFrFeatureAuxVVKBus::CEntryLock& lock, std::function<void()> beforeLeaving = {})
        : mBeforeLeaving(std::move(beforeLeaving)), mHolder([this, &lock] {
              const bool held = lock.enter();
              EXPECT_TRUE(held);
              mPhase = 1;
              while (mPhase.load() != 2) std::this_thread::yield();
              if (!held) return;
              if (mBeforeLeaving) mBeforeLeaving();
              lock.leave();
          }) {
        while (mPhase.load() != 1) std::this_thread::yield();
    }
    ~EntryHeldElsewhere() { letGo(); }
    EntryHeldElsewhere(const EntryHeldElsewhere&) = delete;
    EntryHeldElsewhere& operator=(const EntryHeldElsewhere&) = delete;
    void letGo() {
        if (!mHolder.joinable()) return;
        mPhase = 2;
        mHolder.join();
    }

private:
    std::atomic<int> mPhase{0};
    const std::function<void()> mBeforeLeaving;
    std::thread mHolder;
};

}  // namespace bustest
