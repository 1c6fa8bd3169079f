/*
 * Drives a CTransLeverArm the way panels and the field task do, and checks where each lever, its
 * status and the driven position end up. A panel set only places a target in the entry of its
 * control point. updateLevers, given the current ramp position, then moves the entries and picks
 * the one that drives, which getLeverPosition and isLeverStarted report. A control point must be
 * opened through the connection listeners before its lever can be set. The last test makes these
 * calls from two threads at once.
 */
#include "transitions/TransLeverArm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PISetData.h"
#include "transitions/RampMachines.h"

namespace {

const CDeviceID kDID(0x12000010u);

class LeverArm : public ::testing::Test {
protected:
    // The smoothing period is a global that outlives the fixture, so it is put to 3 at both ends;
    // the expected steps below count on that value.
    LeverArm() { gLeverArmSmoothingPeriod.store(3); }
    ~LeverArm() override { gLeverArmSmoothingPeriod.store(3); }

    // The opening comes first because it creates the lever entry for cp. The enable set is then
    // routed by PID and device ID, and mControlPoint picks the lever it applies to.
    void connect(int16_t cp, bool enabled)
    {
        listeners.notifyConnectionOpened(uint16_t(cp));
        CPISetData set(kPIDLeverArmEnable, kDID.getIDValue(), kSetCmdAbs, true);
        set.setBool(enabled);
        set.mControlPoint = uint16_t(cp);
        registry.processSetMessage(&set);
    }
    // Calls the parameter directly instead of going through the registry. Any command other than
    // kSetCmdAbs ends up in setRel.
    uint16_t send(int16_t cp, float value, uint32_t command = kSetCmdAbs)
    {
        CPISetData set(kPIDLeverArm, kDID.getIDValue(), command, true);
        set.setFloat(value);
        set.mControlPoint = uint16_t(cp);
        return command == kSetCmdAbs ? arm.getLeverParam().setAbs(&set) : arm.getLeverParam().setRel(&set);
    }
    // Dereferences the looked-up entry, so cp has to be connected first.
    CLeverEntry& entry(int16_t cp) { return *arm.getLeverParam().elementForCPID(cp); }
    uint16_t status(int16_t cp) { return arm.getRampStatusParam().elementForCPID(cp)->get(); }

    // Declaration order matters: each member is built after the ones it is handed, and arm is
    // destroyed before the registry and listeners it was given.
    CMutex cpidMutex{false, nullptr};
    CConnectionListenerRegistry listeners{cpidMutex};
    ObjMap registry;
    CTransLeverArm arm{kDID, registry, &listeners};
};

TEST_F(LeverArm, SmoothsAFollowedLeverOverThePeriod)
{
    connect(3, true);
    // Tracking makes this a followed lever, and each walk below gets the lever's own value as the
    // ramp position. A target of 0.6 over a period of 3 gives steps of 0.2; the fourth walk shows
    // that it stops at the target.
    EXPECT_TRUE(arm.setTracking(0.0f));
    send(3, 0.6f);
    EXPECT_EQ(entry(3).get(), 0.0f);  // the set alone moves nothing
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.6f};
    for (float e : expected) {
        arm.updateLevers(entry(3).get());
        EXPECT_FLOAT_EQ(entry(3).get(), e);
    }
    EXPECT_FLOAT_EQ(arm.getLeverPosition(), 0.6f);
    EXPECT_FALSE(arm.isLeverStarted());
}

TEST_F(LeverArm, AStandingLeverJumpsAndReportsStartedAndTheTopIsAtOnce)
{
    connect(3, true);
    // Without setTracking the lever is not followed, so one walk takes it from 0 to 0.6.
    send(3, 0.6f);
    arm.updateLevers(0.0f);
    EXPECT_EQ(entry(3).get(), 0.6f);
    EXPECT_TRUE(arm.isLeverStarted());
    EXPECT_EQ(arm.getLeverPosition(), 0.6f);
    arm.updateLevers(0.6f);
    EXPECT_FALSE(arm.isLeverStarted());

    send(3, 1.0f);
    arm.updateLevers(0.6f);
    EXPECT_EQ(entry(3).get(), 1.0f);
    EXPECT_EQ(arm.getLeverPosition(), 1.0f);
    arm.resetTopLevers();
    EXPECT_EQ(entry(3).get(), 0.0f);
}

TEST_F(LeverArm, TheLowestEnabledMovingLeverDrives)
{
    connect(7, true);
    connect(5, true);
    connect(2, false);
    send(2, 0.3f);
    send(5, 0.5f);
    send(7, 0.9f);
    arm.updateLevers(0.0f);
    EXPECT_EQ(arm.getLeverPosition(), 0.5f);
    EXPECT_TRUE(arm.isLeverStarted());
    // The disabled one moved too and keeps its status; 7 was resynchronised.
    EXPECT_EQ(entry(2).get(), 0.3f);
    // Status compares the lever with the ramp position passed in: 0.3 against 0.0.
    EXPECT_EQ(status(2), CLeverArmParam::kAbove);
    EXPECT_FALSE(entry(7).mTracking);

    // The ramp at 0.5 and lever 5 standing: 7 drives now. In sync, below,
    // above.
    arm.updateLevers(0.5f);
    EXPECT_EQ(arm.getLeverPosition(), 0.9f);
    EXPECT_EQ(status(5), CLeverArmParam::kInSync);
    EXPECT_EQ(status(2), CLeverArmParam::kBelow);
    EXPECT_EQ(status(7), CLeverArmParam::kAbove);
}

TEST_F(LeverArm, BadSetsAndReconnects)
{
    connect(4, true);
    // A sender without an entry: 3, nothing changed.
    EXPECT_EQ(send(9, 0.5f), 3);
    EXPECT_EQ(arm.getLeverParam().getCopyCount(), 1u);

    struct Case {
        float sent;
        uint16_t result;
        float target;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The order of the cases counts: NaN is refused and must leave the 0.25 of the case before it,
    // while the infinities and 1.5 or -0.5 are clamped to the nearer end and still return 1.
    for (const Case& c : {Case{0.25f, 0, 0.25f}, Case{std::nanf(""), 1, 0.25f}, Case{inf, 1, 1.0f},
                          Case{-inf, 1, 0.0f}, Case{1.5f, 1, 1.0f}, Case{-0.5f, 1, 0.0f}}) {
        EXPECT_EQ(send(4, c.sent), c.result) << c.sent;
        EXPECT_EQ(entry(4).mTarget, c.target) << c.sent;
    }
    // Relative sets add up within 0-1.
    send(4, 0.7f, kSetCmdRel);
    // The last case left the target at 0, so the sum would be 1.4 and is held at 1.0.
    send(4, 0.7f, kSetCmdRel);
    EXPECT_EQ(entry(4).mTarget, 1.0f);
    for (int i = 0; i < 4; ++i) arm.updateLevers(0.0f);
    EXPECT_EQ(entry(4).get(), 1.0f);

    // A reconnect starts from 0.
    listeners.notifyConnectionClosed(4);
    EXPECT_FALSE(arm.getLeverParam().hasCopy(4));
    listeners.notifyConnectionOpened(4);
    EXPECT_EQ(entry(4).get(), 0.0f);
    EXPECT_EQ(entry(4).mTarget, 0.0f);
    EXPECT_FALSE(entry(4).mTracking);
    EXPECT_EQ(entry(4).mCountdown, 0);
}

TEST_F(LeverArm, TheParametersAreRegisteredForPanels)
{
    EXPECT_EQ(registry.find(kPIDLeverArm, kDID.getIDValue(), 0), &arm.getLeverParam());
    EXPECT_EQ(registry.find(kPIDLeverArmEnable, kDID.getIDValue(), 0), &arm.getEnableParam());
    EXPECT_EQ(registry.find(kPIDMainRampStatus, kDID.getIDValue(), 0), &arm.getRampStatusParam());
    connect(6, true);
    CPISetData set(kPIDLeverArm, kDID.getIDValue(), kSetCmdAbs, true);
    set.setFloat(0.4f);
    set.mControlPoint = 6;
    EXPECT_EQ(registry.processSetMessage(&set), 0);
    EXPECT_EQ(entry(6).mTarget, 0.4f);
    EXPECT_STREQ(arm.getName(), "CTransLeverArm");
}

// Panels come and go and send while the field task walks the levers.
TEST(LeverArmThreads, ConnectsAndSetsDuringTheFieldWalk)
{
    CMutex cpidMutex(false, nullptr);
    CConnectionListenerRegistry listeners(cpidMutex);
    ObjMap registry;
    CTransLeverArm arm(kDID, registry, &listeners);
    std::atomic<bool> stop{false};
    std::thread panels([&] {
        for (int round = 0; round < 300; ++round) {
            // From the second round on, the odd control points are still open here, so this also
            // covers opening one twice.
            for (uint16_t cp = 0; cp < 8; ++cp) listeners.notifyConnectionOpened(cp);
            for (uint16_t cp = 0; cp < 8; ++cp) {
                CPISetData set(kPIDLeverArm, kDID.getIDValue(), kSetCmdAbs, true);
                set.setFloat(float(round % 10) / 10.0f);
                set.mControlPoint = cp;
                registry.processSetMessage(&set);
            }
            for (uint16_t cp = 0; cp < 8; cp += 2) listeners.notifyConnectionClosed(cp);
        }
        stop.store(true);
    });
    float ramp = 0.0f;
    int fields = 0;
    // The second condition guarantees at least one walk even if the panel thread finishes first.
    while (!stop.load() || fields == 0) {
        arm.updateLevers(ramp);
        ramp = arm.getLeverPosition();
        arm.resetTopLevers();
        ++fields;
    }
    panels.join();
    EXPECT_GE(ramp, 0.0f);
    EXPECT_LE(ramp, 1.0f);
    // Each round closes 0, 2, 4 and 6, so 1, 3, 5 and 7 remain. The count is only settled after
    // the join.
    EXPECT_EQ(arm.getLeverParam().getCopyCount(), 4u);
}

}  // namespace
