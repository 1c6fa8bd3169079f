#include "api/cpi/ParamTimedString.h"

#include <gtest/gtest.h>

#include "api/cpi/PIDDictionary.h"
#include "tests/api/cpi/FakeCounter.h"

namespace {

using testclock::gFakeNow;

class TimedString : public testclock::FakeCounterTest {
protected:
    uint16_t poll() { return p.buildServiceRqst(rqst, false); }

    CParamTimedString p{kPIDStatusMessage, "Ready"};
};

TEST_F(TimedString, NewParameterShowsItsDefaultAndNeverReverts)
{
    EXPECT_EQ(p.getParamName(), "StatusMessage");
    EXPECT_TRUE(p.isExpired());
    poll();
    advance(60000000);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(p.get(), "Ready");
}

TEST_F(TimedString, FallsBackAfterItsHoldTimeAndIssuesOnceMore)
{
    poll();
    p.setTimed("Saving", 2000000);
    EXPECT_GT(poll(), 0);
    advance(1999999);
    EXPECT_EQ(poll(), 0);
    advance(1);  // exactly the hold time: not yet
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(p.get(), "Saving");
    gFakeNow += 1;
    EXPECT_GT(poll(), 0);
    EXPECT_EQ(p.get(), "Ready");
    EXPECT_TRUE(p.isExpired());
    EXPECT_EQ(poll(), 0);

    // The same text again is issued again; an assignment keeps the hold.
    p.setTimed("Ready", 2000000);
    EXPECT_GT(poll(), 0);
    p.setTimed("Saved", 5000000);
    poll();
    p = "Saved again";
    EXPECT_GT(poll(), 0);
    advance(4000000);
    EXPECT_EQ(poll(), 0);
    advance(1000001);
    EXPECT_GT(poll(), 0);
    EXPECT_EQ(p.get(), "Ready");
}

TEST_F(TimedString, HugeHoldTimesNeverExpire)
{
    const int64_t holds[] = {9223372036854LL * 1000000LL, INT64_MAX};
    for (int64_t hold : holds) {
        p.setTimed("Forever", hold);
        poll();
        gFakeNow += INT64_MAX / 2;
        EXPECT_EQ(poll(), 0);
        EXPECT_EQ(p.get(), "Forever");
        gFakeNow = 1000;
    }
    EXPECT_EQ(CStopwatch::microsecondsToTicks(-5), 0);
    p.setTimed("Gone", -5);
    poll();
    gFakeNow += 1;
    poll();
    EXPECT_EQ(p.get(), "Ready");
}

TEST_F(TimedString, PanelsCannotSetIt)
{
    CPISetData data;
    data.setString("Hacked");
    EXPECT_EQ(p.setAbs(&data), 2);
    EXPECT_EQ(p.setToFactoryDefault(&data), 2);
    p.setRaw("Raw");
    EXPECT_EQ(p.get(), "Ready");

    p.setDefaultText("Idle");
    EXPECT_EQ(p.get(), "Ready");
    p.setTimed("Busy", 1);
    CParamTimedString copy(p);
    gFakeNow += 1000000;
    copy.buildServiceRqst(rqst, false);
    EXPECT_EQ(copy.get(), "Idle");
    EXPECT_EQ(p.get(), "Busy");
}

}  // namespace
