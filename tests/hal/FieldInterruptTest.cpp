// The field interrupt, the field timers and the stopwatch statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/SyncObjects.h"
#include "hal/FieldInterrupt.h"
#include "hal/FieldTimer.h"
#include "hal/Stopwatch.h"

namespace {

// Fields come only from the test.
class FieldInterruptTest : public ::testing::Test {
protected:
    void SetUp() override { CFieldInterrupt::sTimerSource = false; }
    void TearDown() override {
        bindFieldTimers(nullptr);
        delete CFieldInterrupt::getInstance();
        CFieldInterrupt::sTimerSource = true;
        CFieldInterrupt::sFailCreate = false;
    }
};

TEST_F(FieldInterruptTest, OneInstanceAndItsDeletion) {
    ASSERT_TRUE(CFieldInterrupt::create(0));
    CFieldInterrupt* first = CFieldInterrupt::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(CFieldInterrupt::create(0));
    EXPECT_EQ(CFieldInterrupt::getInstance(), first);
    delete first;
    EXPECT_EQ(CFieldInterrupt::getInstance(), nullptr);
    CFieldInterrupt::sFailCreate = true;
    EXPECT_FALSE(CFieldInterrupt::create(0));
    EXPECT_EQ(CFieldInterrupt::getInstance(), nullptr);
}

TEST_F(FieldInterruptTest, BusyFieldsCountOverrunsAndLeaveTheEventAlone) {
    ASSERT_TRUE(CFieldInterrupt::create(0));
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
    EXPECT_NE(fields.getTimeStamp(), 0);
    // disable after a field leaves nothing to wake for.
    fields.serviceRoutine();
    fields.disable();
    EXPECT_FALSE(fields.isEnabled());
}

TEST_F(FieldInterruptTest, TimerSourceWakesOnceAFieldAndStops) {
    CFieldInterrupt::sTimerSource = true;
    ASSERT_TRUE(CFieldInterrupt::create(0));
    CFieldInterrupt& fields = *CFieldInterrupt::getInstance();
    fields.enable();
    fields.waitForField();
    fields.waitForField();
    EXPECT_GE(fields.getFieldCount(), 2u);
    delete &fields;  // joins the source thread (ASan sees a late field)
}

TEST(FieldPeriod, FiftyAndSixty) {
    EXPECT_EQ(CFieldInterrupt::fieldPeriodNs(50), 20000000);
    EXPECT_EQ(CFieldInterrupt::fieldPeriodNs(25), 20000000);
    EXPECT_EQ(CFieldInterrupt::fieldPeriodNs(60), 16683335);
    EXPECT_EQ(CFieldInterrupt::fieldPeriodNs(30), 16683335);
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
        ASSERT_TRUE(CFieldInterrupt::create(0));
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
