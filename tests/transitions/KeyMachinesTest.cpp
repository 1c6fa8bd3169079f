#include "transitions/KeyMachines.h"

#include <gtest/gtest.h>

#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "hal/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "tests/support/TestSupport.h"
#include "transitions/TransitionElements.h"

namespace {

const CDeviceID kDID(0x0A000000u);

class KeyMix : public ::testing::Test {
protected:
    ~KeyMix() override { gReferenceRate.store(60); }

    // Runs the mix to its end: the number of steps it took.
    int runToEnd(bool up)
    {
        int steps = 0;
        while (!sm.isEOT() && steps < 1000) {
            if (up) {
                sm.doIncrement(position);
            } else {
                sm.doDecrement(position);
            }
            ++steps;
        }
        return steps;
    }
    bool inProcessParam() { return sm.getShared().getTransInProcess().get(); }

    ObjMap registry;
    CRateRegParam rate{kPIDEffectiveAutoTransRate, 0.25f, 0.0f, 999.0f};
    CParamFloat position{kPIDKeyRamp, true, 0.0f, 0.0f, 1.0f};
    CKeyMixSM sm{kDID, nullptr, registry, 0, 0};
};

struct DurationCase {
    uint32_t fieldsPerSecond;
    float seconds;
    int fields;
};

class KeyMixDuration : public KeyMix, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(KeyMixDuration, MixesLastTheRateInFieldsBothWays)
{
    const DurationCase c = GetParam();
    gReferenceRate.store(c.fieldsPerSecond);
    rate.set(c.seconds);
    rate.latchRate();
    sm.keyMix(rate, true);
    EXPECT_EQ(sm.getStateNumber(), CKeyMixShared::kInProcess);
    EXPECT_TRUE(inProcessParam());
    EXPECT_EQ(runToEnd(true), c.fields);
    EXPECT_EQ(position.get(), 1.0f);
    EXPECT_FALSE(inProcessParam());
    sm.done();
    EXPECT_EQ(sm.getStateNumber(), CKeyMixShared::kIdle);

    sm.keyMix(rate, false);
    EXPECT_EQ(runToEnd(false), c.fields);
    EXPECT_EQ(position.get(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, KeyMixDuration,
                         ::testing::Values(DurationCase{60, 0.25f, 15}, DurationCase{50, 0.25f, 13},
                                           DurationCase{60, 0.0f, 1}, DurationCase{50, 1.0f, 50}));

TEST_F(KeyMix, TheLatchedRateTimesTheMix)
{
    rate.set(1.0f);  // not latched: 0.25 s still
    sm.keyMix(rate, true);
    EXPECT_EQ(sm.getShared().mDuration, 15u);
}

TEST_F(KeyMix, CutsAndIgnoredEvents)
{
    sm.keyMix(rate, true);
    for (int i = 0; i < 3; ++i) sm.doIncrement(position);
    const float at = position.get();
    EXPECT_FLOAT_EQ(at, 3.0f / 15.0f);
    // A second mix while one runs is ignored; a cut ends it where it is.
    sm.keyMix(rate, false);
    EXPECT_EQ(sm.getShared().mCount, 3);
    sm.keyCut(false);
    EXPECT_TRUE(sm.isEOT());
    EXPECT_TRUE(sm.isInProcess());
    EXPECT_EQ(position.get(), at);
    sm.keyCut(true);
    EXPECT_TRUE(sm.isEOT());
    sm.doIncrement(position);
    EXPECT_EQ(position.get(), at);
    sm.done();
    EXPECT_FALSE(sm.isInProcess());

    // A cut from idle: one step, the parameter never on.
    sm.keyCut(true);
    EXPECT_FALSE(inProcessParam());
    EXPECT_EQ(runToEnd(true), 1);
    EXPECT_EQ(position.get(), 1.0f);
    sm.done();

    // A set from outside changes the value, not the state; done in idle
    // only clears it.
    CPISetData set(kPIDTransInProcess, kDID.getIDValue(), kSetCmdAbs, true);
    set.setBool(true);
    registry.processSetMessage(&set);
    EXPECT_TRUE(inProcessParam());
    EXPECT_FALSE(sm.isInProcess());
    sm.done();
    EXPECT_FALSE(inProcessParam());
    EXPECT_EQ(sm.getStateNumber(), CKeyMixShared::kIdle);

    // A delayed start goes into process in a switching field, position 0.
    sm.forceState(CKeyMixShared::kDelayInProcess);
    position.set(0.5f);
    sm.doIncrement(position);
    EXPECT_EQ(sm.getStateNumber(), CKeyMixShared::kInProcess);
    EXPECT_EQ(position.get(), 0.0f);
}

TEST_F(KeyMix, MonitorTracesStateChangesOnly)
{
    EXPECT_STREQ(CKeyMixShared::stateName(3), "KeyMixEOTState");
    EXPECT_STREQ(CKeyMixShared::stateName(4), "??");
    EXPECT_STREQ(CKeyMixShared::stateName(-1), "??");
    gFieldCount.store(120);
    {
        testsupport::StdoutCapture out;
        sm.setMonitor(true);
        sm.keyMix(rate, true);
        sm.keyMix(rate, true);  // no change: nothing
        EXPECT_EQ(out.text(), "FieldCnt: 120 1 :1 keyMixPressed : KeyMixIdleState -> KeyMixInProcessState\n");
    }
    {
        testsupport::StdoutCapture out;
        sm.setMonitor(false);
        sm.keyCut(true);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(sm.getStateNumber(), CKeyMixShared::kEOT);
    }
    EXPECT_NE(registry.find(kPIDTransInProcess, kDID.getIDValue(), 0), nullptr);
}

TEST(KeyActivity, Transitions)
{
    ObjMap registry;
    CKeyActivitySM sm(kDID, nullptr, registry);
    EXPECT_EQ(sm.get(), 0u);
    EXPECT_NE(registry.find(kPIDKeyActiveState, kDID.getIDValue(), 0), nullptr);

    using Event = void (CKeyActivitySM::*)();
    struct Row {
        const char* name;
        Event event;
        uint16_t from[3];  // the next value from 0, 1 and 2
    };
    const Row rows[] = {
        {"keySelected", &CKeyActivitySM::keySelected, {1, 1, 2}},
        {"keySelectedInMix", &CKeyActivitySM::keySelectedInMix, {2, 1, 2}},
        {"keyNotSelected", &CKeyActivitySM::keyNotSelected, {0, 0, 0}},
        {"keyMixPressed", &CKeyActivitySM::keyMixPressed, {0, 2, 2}},
        {"keyCutPressed", &CKeyActivitySM::keyCutPressed, {0, 2, 2}},
        {"bkgdTransEndedInBlack", &CKeyActivitySM::bkgdTransEndedInBlack, {0, 1, 1}},
        {"keyMixFinished", &CKeyActivitySM::keyMixFinished, {0, 1, 1}},
    };
    for (const Row& row : rows) {
        for (uint16_t from = 0; from < 3; ++from) {
            sm.forceState(from);
            (sm.*row.event)();
            EXPECT_EQ(sm.get(), row.from[from]) << row.name << " from " << from;
            EXPECT_EQ(sm.getCurrent()->getValue(), row.from[from]) << row.name << " from " << from;
        }
    }

    // Selected while mixing: back to 1 only by the key's own end.
    sm.forceState(0);
    sm.keySelectedInMix();
    sm.keySelected();
    EXPECT_EQ(sm.get(), 2u);

    // A set from outside: the value changes, the state stays.
    sm.forceState(0);
    CPISetData set(kPIDKeyActiveState, kDID.getIDValue(), kSetCmdAbs, true);
    set.setUInt16(2);
    registry.processSetMessage(&set);
    EXPECT_EQ(sm.get(), 2u);
    sm.keyMixFinished();  // off: ignored
    EXPECT_EQ(sm.get(), 2u);
    sm.keySelected();
    EXPECT_EQ(sm.get(), 1u);
}

TEST(PresetBlack, ArmsOnlyAtRestAndGoesThroughBlack)
{
    ObjMap registry;
    {
        CPstblkSM sm(kDID, nullptr, registry);
        EXPECT_NE(registry.find(kPIDPstBlkState, kDID.getIDValue(), 0), nullptr);
        sm.toggle(false);  // the ramp at 0.5
        EXPECT_EQ(sm.getState(), 0u);
        EXPECT_FALSE(sm.isArmed());
        sm.bkgdTransComplete();
        EXPECT_EQ(sm.getState(), 0u);
        sm.toggle(true);
        EXPECT_TRUE(sm.isArmed());
        EXPECT_EQ(sm.getState(), 1u);
        sm.bkgdTransComplete();
        EXPECT_TRUE(sm.isInBlack());
        EXPECT_EQ(sm.getState(), 3u);
        sm.bkgdTransComplete();
        EXPECT_EQ(sm.getState(), 0u);
        EXPECT_FALSE(sm.isInBlack());
        // Released at any time.
        sm.toggle(true);
        sm.toggle(false);
        EXPECT_EQ(sm.getState(), 0u);
        sm.forceState(3);
        sm.toggle(false);
        EXPECT_EQ(sm.getState(), 0u);
        // The state parameter refuses values past 3; 2 stays a value only.
        CPISetData set(kPIDPstBlkState, kDID.getIDValue(), kSetCmdAbs, true);
        set.setUInt16(2);
        registry.processSetMessage(&set);
        EXPECT_EQ(sm.getState(), 2u);
        EXPECT_FALSE(sm.isArmed() || sm.isInBlack());
        sm.forceState(2);
        EXPECT_FALSE(sm.isArmed() || sm.isInBlack());
        set.setUInt16(9);
        registry.processSetMessage(&set);
        EXPECT_EQ(sm.getState(), 3u);
    }
    EXPECT_EQ(registry.objectCount(), 0u);
}

}  // namespace
