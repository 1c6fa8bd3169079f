// The field interrupt, the field timers and the stopwatch statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/runtime/SyncObjects.h"
#include "hal/FieldInterrupt.h"
#include "hal/FieldTimer.h"
#include "frame/runtime/Stopwatch.h"

namespace {

// Fields come only from the test.
class FieldInterruptTest : public ::testing::Test {
protected:
    void TearDown() override {
        bindFieldTimers(nullptr);
        delete CFieldInterrupt::getInstance();
        CFieldInterrupt::sFailCreate = false;
    }
};

TEST_F(FieldInterruptTest, OneInstanceAndItsDeletion) {
    ASSERT_TRUE(CFieldInterrupt::create());
    CFieldInterrupt* first = CFieldInterrupt::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(CFieldInterrupt::create());
    EXPECT_EQ(CFieldInterrupt::getInstance(), first);
    delete first;
    EXPECT_EQ(CFieldInterrupt::getInstance(), nullptr);
    CFieldInterrupt::sFailCreate = true;
    EXPECT_FALSE(CFieldInterrupt::create());
    EXPECT_EQ(CFieldInterrupt::getInstance(), nullptr);
}

TEST_F(FieldInterruptTest, BusyFieldsCountOverrunsAndLeaveTheEventAlone) {
    ASSERT_TRUE(CFieldInterrupt::create());
    CFieldInterrupt& fields = *CFieldInterrupt::getInstance();
    EXPECT_EQ(fields.enable(), 0);
    EXPECT_EQ(fields.enable(), -1);
    fields.mBusy = true;
    for (int i = 0; i < 3; ++i) fields.serviceRoutine();
    EXPECT_EQ(fields.mOverrunCount.load(), 3u);
    EXPECT_EQ(fields.getFieldCount(), 3u);
    // Two fields while idle: one wake-up that sees both.
    fields.mBusy = false;
    fields.serviceRoutine();
    fields.serviceRoutine();
    fields.waitForField();
    EXPECT_EQ(fields.getFieldCount(), 5u);
    EXPECT_EQ(CFieldInterrupt::currentFieldCount(), 5u);
    EXPECT_EQ(fields.mOverrunCount.load(), 3u);
    // disable after a field leaves nothing to wake for.
    fields.serviceRoutine();
    fields.disable();
    EXPECT_FALSE(fields.isEnabled());
}

// ---- field timers ----

std::vector<uint32_t> gFired;
void record(uint32_t first, uint32_t) { gFired.push_back(first); }

CFieldTimer* gRearmed = nullptr;
void rearmSelf(uint32_t first, uint32_t) {
    gFired.push_back(first);
    if (gRearmed) gRearmed->arm(2, false, record, 99, 0);
}

class FieldTimerTest : public FieldInterruptTest {
protected:
    void SetUp() override {
        FieldInterruptTest::SetUp();
        gFired.clear();
        ASSERT_TRUE(CFieldInterrupt::create());
        mFields = CFieldInterrupt::getInstance();
        bindFieldTimers(mFields);
        setFieldTimersActive(true);
    }
    // One field: the count goes up and the timers due then fire.
    void field() {
        mFields->serviceRoutine();
        expireFieldTimers(mFields->getFieldCount());
    }
    CFieldInterrupt* mFields = nullptr;
};

TEST_F(FieldTimerTest, SameExpiryFiresInReverseOrderOfArming) {
    CFieldTimer a, b, c;
    a.arm(2, false, record, 1, 0);
    b.arm(2, false, record, 2, 0);
    c.arm(1, false, record, 3, 0);
    EXPECT_EQ(pendingFieldTimers(), 3u);
    field();
    field();
    EXPECT_EQ(gFired, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_TRUE(a.isExpired());
    EXPECT_EQ(pendingFieldTimers(), 0u);
}

TEST_F(FieldTimerTest, RearmMovesPeriodicRepeatsCancelAndEvent) {
    CFieldTimer moved, periodic, cancelled, withEvent;
    moved.arm(1, false, record, 1, 0);
    moved.arm(3, false, record, 1, 0);  // one entry, the new expiry
    periodic.arm(1, true, record, 2, 0);
    cancelled.arm(1, false, record, 3, 0);
    cancelled.cancel();
    cancelled.cancel();  // not armed: nothing
    CEvent event;
    event.create(true);
    withEvent.setEvent(&event);
    withEvent.arm(2, false, nullptr, 0, 0);
    EXPECT_EQ(pendingFieldTimers(), 3u);
    for (int i = 0; i < 3; ++i) field();
    EXPECT_EQ(gFired, (std::vector<uint32_t>{2, 2, 2, 1}));
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(periodic.isPending());
}

TEST_F(FieldTimerTest, CallbackMayArmAndInactiveServiceFiresNothing) {
    CFieldTimer self;
    gRearmed = &self;
    self.arm(1, false, rearmSelf, 7, 0);
    field();
    gRearmed = nullptr;
    EXPECT_TRUE(self.isPending());
    setFieldTimersActive(false);
    field();
    field();
    EXPECT_EQ(gFired, (std::vector<uint32_t>{7}));
    setFieldTimersActive(true);
    field();
    EXPECT_EQ(gFired, (std::vector<uint32_t>{7, 99}));
}

TEST_F(FieldTimerTest, RebindEmptiesTheList) {
    CFieldTimer t;
    t.arm(5, false, record, 1, 0);
    bindFieldTimers(mFields);
    EXPECT_EQ(pendingFieldTimers(), 0u);
    EXPECT_FALSE(areFieldTimersActive());
    EXPECT_FALSE(t.isPending());
}

// A field source whose count the test sets.
class CountedSource : public CInterruptEvent {
public:
    int enable() override { return 0; }
    void disable() override {}
    void setCount(uint32_t count) { mFieldCount.store(count); }
};

class CountedTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFired.clear();
        bindFieldTimers(&mSource);
        setFieldTimersActive(true);
    }
    void TearDown() override { bindFieldTimers(nullptr); }
    CountedSource mSource;
};

// Expiry and list order compare field counts across the wrap of the
// 32-bit count: a timer due two fields after the wrap is neither due
// before it nor sorted behind a timer due later.
TEST_F(CountedTimerTest, ExpiryIsSafeAcrossTheWrapOfTheFieldCount) {
    mSource.setCount(0xFFFFFFFEu);
    CFieldTimer afterWrap, later;
    later.arm(10, false, record, 2, 0);     // due at 8
    afterWrap.arm(4, false, record, 1, 0);  // due at 2
    EXPECT_EQ(afterWrap.getExpiry(), 2u);
    expireFieldTimers(0xFFFFFFFFu);
    EXPECT_TRUE(gFired.empty());
    expireFieldTimers(2);
    EXPECT_EQ(gFired, (std::vector<uint32_t>{1}));
    expireFieldTimers(8);
    EXPECT_EQ(gFired, (std::vector<uint32_t>{1, 2}));
}

CFieldTimer* gZeroTimer = nullptr;
void countAndStopAfterThree(uint32_t, uint32_t) {
    gFired.push_back(0);
    if (gFired.size() >= 3 && gZeroTimer) gZeroTimer->cancel();
}

// A periodic timer of length 0 fires once per field, not again and again
// within one expiry pass.
TEST_F(CountedTimerTest, PeriodicLengthZeroFiresOncePerField) {
    mSource.setCount(100);
    CFieldTimer timer;
    gZeroTimer = &timer;
    timer.arm(0, true, countAndStopAfterThree, 0, 0);
    EXPECT_EQ(timer.getExpiry(), 101u);
    expireFieldTimers(101);
    EXPECT_EQ(gFired.size(), 1u);
    EXPECT_TRUE(timer.isPending());
    EXPECT_EQ(timer.getExpiry(), 102u);
    gZeroTimer = nullptr;
}

// The owner of a timer goes on another thread while the timer's callback
// runs: the delete waits for the callback, which still uses the owner
// (ASan reports the use after free otherwise).
struct TimerOwner {
    CFieldTimer timer;
    int value = 7;
};
std::atomic<TimerOwner*> gOwner{nullptr};
std::atomic<bool> gInCallback{false};
std::atomic<bool> gDeleting{false};
std::atomic<bool> gCallbackDone{false};
std::atomic<int> gSeenValue{0};

void slowCallback(uint32_t, uint32_t) {
    gInCallback.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gDeleting.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    for (int i = 0; i < 10000; ++i) std::this_thread::yield();
    gSeenValue.store(gOwner.load()->value);
    gCallbackDone.store(true);
}

TEST_F(CountedTimerTest, DeleteFromAnotherThreadWaitsForTheRunningCallback) {
    mSource.setCount(0);
    TimerOwner* owner = new TimerOwner();
    gOwner.store(owner);
    owner->timer.arm(1, true, slowCallback, 0, 0);
    std::thread field([] { expireFieldTimers(1); });
    // Joined also when a check gives up early (the owner is then kept for
    // the callback, which ends by its own deadline).
    struct Joined {
        std::thread& thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } joined{field};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gInCallback.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(gInCallback.load());
    gDeleting.store(true);
    delete owner;
    EXPECT_TRUE(gCallbackDone.load());
    field.join();
    EXPECT_EQ(gSeenValue.load(), 7);
    EXPECT_EQ(pendingFieldTimers(), 0u);  // the periodic timer is not re-armed
}

// ---- stopwatch statistics ----

int64_t gNow = 0;
int64_t fakeCounter() { return gNow; }

TEST(StopwatchStats, ShortestLongestAverageAndReset) {
    CStopwatch::CounterSource previous = CStopwatch::setCounterSource(&fakeCounter);
    CStopwatchStats stats;
    char text[160];
    stats.format(text, sizeof text);
    EXPECT_STREQ(text, "Avg uS, Min uS @ 0, Max uS @ 0, 0");
    stats.stop(1);  // not running: nothing
    EXPECT_EQ(stats.getCount(), 0u);
    const int64_t us = CStopwatch::microsecondsToTicks(1);
    const int64_t durations[] = {300, 100, 500};
    uint32_t field = 10;
    for (int64_t d : durations) {
        stats.start();
        gNow += d * us;
        stats.stop(field++);
    }
    stats.format(text, sizeof text);
    EXPECT_STREQ(text, "Avg      300uS, Min      100uS @ 11, Max      500uS @ 12, 3");
    stats.reset();
    EXPECT_FALSE(stats.isValid());
    EXPECT_EQ(stats.getMinTicks(), CStopwatch::microsecondsToTicks(0x7fffffff));
    EXPECT_EQ(stats.getMaxTicks(), 0);
    CStopwatch::setCounterSource(previous);
}

}  // namespace
