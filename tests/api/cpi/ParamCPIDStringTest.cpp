#include "api/cpi/ParamCPIDString.h"

#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "tests/api/cpi/FakeCounter.h"

namespace {

using testclock::gFakeNow;

class CPIDString : public testclock::FakeCounterTest {
protected:
    uint16_t poll(CParamCPIDString& p) { return p.buildServiceRqst(rqst, false); }

    CParamCPIDString p{kPIDStatusMessage, true, ""};
};

TEST_F(CPIDString, NewElementShowsItsDefaultUntilSetAndIsReadOnly)
{
    EXPECT_EQ(p.getParamName(), "StatusMessage");
    EXPECT_TRUE(p.isExpired());
    EXPECT_EQ(p.getDisplayMicroseconds(), 10000000);
    advance(60000000);
    EXPECT_EQ(poll(p), 0);
    CPISetData set(kPIDStatusMessage, 0, kSetCmdAbs, true);
    set.setString("panel");
    EXPECT_EQ(p.setAbs(&set), 2);
    EXPECT_EQ(p.get(), "");
}

TEST_F(CPIDString, DisplayTimeRunsFromTheLastSet)
{
    // A text without a display time of its own lasts the initial 10 s.
    p.setText("Saving");
    EXPECT_GT(poll(p), 0);
    advance(10000000);
    EXPECT_EQ(poll(p), 0);
    EXPECT_EQ(p.get(), "Saving");
    gFakeNow += 1;
    EXPECT_GT(poll(p), 0);
    EXPECT_EQ(p.get(), "");
    EXPECT_TRUE(p.isExpired());

    // A display time stays for later texts; the same text is issued again.
    p.setForCPID("ACCESS DENIED", 30000000);
    EXPECT_GT(poll(p), 0);
    p.setForCPID("ACCESS DENIED", 30000000);
    EXPECT_GT(poll(p), 0);
    advance(20000000);
    p.setText("Again");
    advance(29000000);
    EXPECT_GT(poll(p), 0);
    EXPECT_EQ(p.get(), "Again");
    advance(1000001);
    EXPECT_GT(poll(p), 0);
    EXPECT_EQ(p.get(), "");

    // A copy takes the display time and flags.
    p.setForCPID("Copied", 5000000);
    CParamCPIDString copy(p);
    EXPECT_EQ(copy.get(), "Copied");
    EXPECT_EQ(copy.getDisplayMicroseconds(), 5000000);
    EXPECT_FALSE(copy.isExpired());
    EXPECT_EQ(copy.getPID(), kPIDStatusMessage);
    EXPECT_NE(copy.isReadOnly(), 0u);
}

}  // namespace
